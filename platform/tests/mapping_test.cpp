// File mappings: named shared memory between processes, views and offsets, file-backed
// mappings.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

#include "child_process.h"
#include "kernel/handles_internal.h"
#include "kernel/named.h"
#include "windows.h"

namespace mapping_test {  // one unity batch may hold several test files

namespace {

constexpr DWORD kGuard = 30000;  // only a guard against a hang
// 200000 is 3 * 65536 + 3392, so the last valid view offset is 196608, with 3392 bytes behind it.
constexpr DWORD kSize = 200000;  // more than three 64 KiB granules

// The process id keeps test runs going on at the same time apart. A child has another id, so it
// must be given the finished name as an argument instead of building it again.
std::string UniqueName(const char* label) {
  return std::string("pf-map-") + label + "-" + std::to_string(getpid());
}

// Looks for the backing object directly in the file system, so a test can see whether a name is
// really gone and not just refused by the API. The key is appended right after the folder, so it
// has to bring its own leading slash.
bool ShmExists(const std::string& name) {
  return access(("/dev/shm" + pf::SharedKeyForName(name.c_str())).c_str(), F_OK) == 0;
}

// args: mapping name, done-event name. Reads the parent's text, answers at offset 65536.
PF_CHILD(mapping_reader) {
  // Creating a name that exists still gives a usable handle, and only the last error tells the
  // difference. Each failing step returns its own exit code, so the parent's check of the code
  // shows where the child stopped.
  HANDLE again =
      CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 4096, args[0].c_str());
  if (!again || GetLastError() != ERROR_ALREADY_EXISTS) return 2;
  HANDLE m = OpenFileMappingA(FILE_MAP_ALL_ACCESS, FALSE, args[0].c_str());
  if (!m) return 3;
  auto* p = static_cast<char*>(MapViewOfFile(m, FILE_MAP_ALL_ACCESS, 0, 0, 0));
  if (!p) return 4;
  if (strcmp(p, "画像を渡す") != 0) return 5;
  // The existing mapping keeps its own size: the 4096 asked for above does not matter.
  auto* tail = static_cast<char*>(MapViewOfFile(again, FILE_MAP_READ, 0, 0, 0));
  // Reads byte 199999 through the handle that asked for only 4096 bytes, which works only if the
  // view covers the original size.
  if (!tail || tail[kSize - 1] != 'Z') return 6;
  strcpy(p + 65536, "受け取った");
  // Views and handles are released before the event is set, and the parent also waits for the
  // exit, so the parent is the last holder when it checks the name.
  UnmapViewOfFile(tail);
  UnmapViewOfFile(p);
  CloseHandle(again);
  CloseHandle(m);
  HANDLE done = OpenEventA(EVENT_MODIFY_STATE, FALSE, args[1].c_str());
  if (!done) return 7;
  SetEvent(done);
  return 0;
}

TEST(Mappings, HandedToAnotherProcessAndBack) {
  std::string name = UniqueName("handover");
  std::string doneName = UniqueName("handover-done");
  // A stale error is planted so that the zero below shows that creating a new mapping resets it.
  // Callers tell a new mapping from an existing one by this value.
  SetLastError(1234);
  HANDLE m =
      CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, kSize, name.c_str());
  ASSERT_TRUE(m);
  EXPECT_EQ(GetLastError(), 0u);
  // Must exist before the child starts, as the child only opens it by name.
  HANDLE done = CreateEventA(nullptr, TRUE, FALSE, doneName.c_str());
  auto* p = static_cast<char*>(MapViewOfFile(m, FILE_MAP_WRITE, 0, 0, 0));
  ASSERT_TRUE(p);
  EXPECT_EQ(p[100], 0);  // page-file memory starts zeroed
  strcpy(p, "画像を渡す");
  // The last byte of the mapping, which the child reads back through its second handle to prove
  // the size.
  p[kSize - 1] = 'Z';
  auto child = pftest::ChildProcess::Start("mapping_reader", {name, doneName});
  EXPECT_EQ(WaitForSingleObject(done, kGuard), WAIT_OBJECT_0);
  EXPECT_EQ(child.Wait(), 0);
  EXPECT_STREQ(p + 65536, "受け取った");
  EXPECT_TRUE(UnmapViewOfFile(p));
  // With the view gone and the child finished, the open handle alone keeps the name alive.
  EXPECT_TRUE(ShmExists(name));
  CloseHandle(m);
  CloseHandle(done);
  EXPECT_FALSE(ShmExists(name));  // the last holder is gone
  SetLastError(0);
  EXPECT_EQ(OpenFileMappingA(FILE_MAP_READ, FALSE, name.c_str()), nullptr);
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_FILE_NOT_FOUND);
}

// args: mapping name, ready-event name. Creates the mapping and hangs until killed.
PF_CHILD(mapping_holder) {
  HANDLE m =
      CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 4096, args[0].c_str());
  // The last error must be 0: this process has to be the creator, not a second opener.
  if (!m || GetLastError() != 0) return 2;
  auto* p = static_cast<char*>(MapViewOfFile(m, FILE_MAP_WRITE, 0, 0, 0));
  strcpy(p, "held");
  HANDLE ready = OpenEventA(EVENT_MODIFY_STATE, FALSE, args[1].c_str());
  SetEvent(ready);
  // An unnamed event that nothing sets, so the wait ends only when the process is killed, with the
  // handle and the view still open.
  HANDLE never = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  WaitForSingleObject(never, INFINITE);
  return 0;
}

TEST(Mappings, ExistsWhileAnotherProcessHoldsItAndNotAfterItsDeath) {
  std::string name = UniqueName("holder");
  std::string readyName = UniqueName("holder-ready");
  HANDLE ready = CreateEventA(nullptr, TRUE, FALSE, readyName.c_str());
  auto child = pftest::ChildProcess::Start("mapping_holder", {name, readyName});
  // Once this is signalled the child has already written its text, so the read below cannot come
  // too early.
  ASSERT_EQ(WaitForSingleObject(ready, kGuard), WAIT_OBJECT_0);
  HANDLE m =
      CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 4096, name.c_str());
  ASSERT_TRUE(m);
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_ALREADY_EXISTS);
  auto* p = static_cast<char*>(MapViewOfFile(m, FILE_MAP_READ, 0, 0, 0));
  EXPECT_STREQ(p, "held");
  UnmapViewOfFile(p);
  // The parent drops its own hold, leaving the child as the only holder.
  CloseHandle(m);
  EXPECT_TRUE(ShmExists(name));  // the child still holds it
  child.Kill();
  // Waits until the killed process is really gone, since the lookup below depends on its death.
  child.Wait();
  // The killed holder never let go; its entry is pruned and the name is made anew.
  SetLastError(0);
  EXPECT_EQ(OpenFileMappingA(FILE_MAP_READ, FALSE, name.c_str()), nullptr);
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_FILE_NOT_FOUND);
  EXPECT_FALSE(ShmExists(name));
  // Error 0 and a zero first byte show a fresh mapping; the old one would report that it exists
  // and still read "held".
  m = CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 4096, name.c_str());
  ASSERT_TRUE(m);
  EXPECT_EQ(GetLastError(), 0u);
  p = static_cast<char*>(MapViewOfFile(m, FILE_MAP_READ, 0, 0, 0));
  EXPECT_EQ(p[0], 0);
  UnmapViewOfFile(p);
  CloseHandle(m);
  CloseHandle(ready);
}

TEST(Mappings, ViewsAtOffsets) {
  HANDLE m = CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, kSize,
                                UniqueName("offsets").c_str());
  ASSERT_TRUE(m);
  auto* whole = static_cast<unsigned char*>(MapViewOfFile(m, FILE_MAP_ALL_ACCESS, 0, 0, 0));
  ASSERT_TRUE(whole);
  for (DWORD i = 0; i < kSize; i++) whole[i] = static_cast<unsigned char>(i * 7);
  // Offset 131072 is two granules of 65536, and the view is limited to 100 bytes.
  auto* second = static_cast<unsigned char*>(MapViewOfFile(m, FILE_MAP_READ, 0, 131072, 100));
  ASSERT_TRUE(second);
  EXPECT_EQ(memcmp(second, whole + 131072, 100), 0);
  // A length of 0 maps from the offset to the end. Index 10 here is therefore byte 65536 + 10 =
  // 65546 of the whole view.
  auto* rest = static_cast<unsigned char*>(MapViewOfFile(m, FILE_MAP_WRITE, 0, 65536, 0));
  ASSERT_TRUE(rest);
  rest[10] = 0xEE;  // the same memory through another view
  EXPECT_EQ(whole[65546], 0xEE);
  // Flushing accepts an address inside a view, and a length of 0 stands for the rest of it.
  EXPECT_TRUE(FlushViewOfFile(rest + 10, 1));
  EXPECT_TRUE(FlushViewOfFile(whole, 0));

  // The requests that must fail. The last has a valid offset, but 196608 + 10000 = 206608 runs
  // past the 200000 bytes of the mapping.
  struct {
    DWORD offset;
    SIZE_T bytes;
    DWORD error;
  } bad[] = {
      {4096, 0, ERROR_MAPPED_ALIGNMENT},  // not a multiple of 64 KiB
      {262144, 0, ERROR_ACCESS_DENIED},   // past the end
      {196608, 10000, ERROR_ACCESS_DENIED},
  };
  for (auto& b : bad) {
    SetLastError(0);
    EXPECT_EQ(MapViewOfFile(m, FILE_MAP_READ, 0, b.offset, b.bytes), nullptr) << b.offset;
    EXPECT_EQ(GetLastError(), b.error) << b.offset;
  }
  SetLastError(0);
  // Unmapping takes only the exact start of a view, unlike flushing.
  EXPECT_FALSE(UnmapViewOfFile(whole + 1));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_ADDRESS);
  // An ordinary variable lies in no view, so there is nothing to flush.
  EXPECT_FALSE(FlushViewOfFile(&kSize, 0));
  EXPECT_TRUE(UnmapViewOfFile(rest));
  EXPECT_TRUE(UnmapViewOfFile(second));
  EXPECT_TRUE(UnmapViewOfFile(whole));
  // The first call already removed the view, so the same address is refused the second time.
  EXPECT_FALSE(UnmapViewOfFile(whole));
  CloseHandle(m);
}

TEST(Mappings, ViewOutlivesHandleAndCopyOnWrite) {
  HANDLE m = CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 65536, nullptr);
  ASSERT_TRUE(m);
  auto* shared = static_cast<char*>(MapViewOfFile(m, FILE_MAP_WRITE, 0, 0, 0));
  auto* copy = static_cast<char*>(MapViewOfFile(m, FILE_MAP_COPY, 0, 0, 0));
  ASSERT_TRUE(shared && copy);
  // From here on only the two views keep the memory alive.
  CloseHandle(m);
  strcpy(shared, "shared");
  EXPECT_STREQ(copy, "shared");  // an untouched copy page still shows the mapping
  // The order matters: the shared text has to be seen through the copy before this write, which
  // gives the copy its own page and cuts it off from the mapping.
  strcpy(copy, "private");
  EXPECT_STREQ(shared, "shared");
  UnmapViewOfFile(copy);
  UnmapViewOfFile(shared);
}

TEST(Mappings, ProtectionAndArguments) {
  HANDLE ro = CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READONLY, 0, 4096, nullptr);
  ASSERT_TRUE(ro);
  SetLastError(0);
  // A view cannot ask for more access than the mapping was created with; reading the same mapping
  // still works.
  EXPECT_EQ(MapViewOfFile(ro, FILE_MAP_WRITE, 0, 0, 0), nullptr);
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_ACCESS_DENIED);
  void* v = MapViewOfFile(ro, FILE_MAP_READ, 0, 0, 0);
  EXPECT_TRUE(v);
  UnmapViewOfFile(v);
  CloseHandle(ro);

  SetLastError(0);
  // Without a file there is no length to take over, so a size of 0 is an error here, while a
  // file-backed mapping accepts it.
  EXPECT_EQ(CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 0, nullptr),
            nullptr);
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_PARAMETER);
  EXPECT_EQ(CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, 0x77, 0, 4096, nullptr), nullptr);
  HANDLE e = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  SetLastError(0);
  // A valid handle of the wrong kind: an event is neither a mapping to view nor a file to map.
  EXPECT_EQ(MapViewOfFile(e, FILE_MAP_READ, 0, 0, 0), nullptr);
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_HANDLE);
  EXPECT_EQ(CreateFileMappingA(e, nullptr, PAGE_READWRITE, 0, 0, nullptr), nullptr);
  // A timeout, not a failure, shows that the refused calls left the event usable and unsignalled.
  EXPECT_EQ(WaitForSingleObject(e, 0), WAIT_TIMEOUT);
  CloseHandle(e);
}

TEST(Mappings, MapAtAGivenAddress) {
  HANDLE m = CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 65536, nullptr);
  // Find a free, 64 KiB-aligned address: reserve a larger range, pick inside it, free it.
  void* range = mmap(nullptr, 3 * 65536, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  ASSERT_NE(range, MAP_FAILED);
  // Rounds up to the next multiple of 65536: 0x12341000 becomes 0x12350000. That skips at most
  // 65535 bytes, so more than two of the three reserved granules remain for the 65536-byte view.
  auto base = (reinterpret_cast<uintptr_t>(range) + 0xFFFF) & ~uintptr_t{0xFFFF};
  // The reservation has to go first, because an occupied address is refused, as the second call
  // below shows.
  munmap(range, 3 * 65536);
  void* at = MapViewOfFileEx(m, FILE_MAP_WRITE, 0, 0, 0, reinterpret_cast<void*>(base));
  ASSERT_EQ(at, reinterpret_cast<void*>(base));
  SetLastError(0);
  EXPECT_EQ(MapViewOfFileEx(m, FILE_MAP_WRITE, 0, 0, 0, at), nullptr);  // taken
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_ADDRESS);
  UnmapViewOfFile(at);
  CloseHandle(m);
}

// A handle whose object is an open Linux file, as the file functions give one.
struct FakeFile : pf::KernelObject {
  // Owned by this object, whose destructor closes it; the tests never close the descriptor
  // themselves.
  int fd;
  explicit FakeFile(int f) : fd(f) {}
  ~FakeFile() override { close(fd); }
  int PosixFd() const override { return fd; }
};

TEST(Mappings, FileBacked) {
  std::string path = pftest::TestDataFolder() + "/mapped.bin";
  { std::ofstream(path, std::ios::binary) << "0123456789"; }
  int fd = open(path.c_str(), O_RDWR);
  ASSERT_GE(fd, 0);
  // The descriptor now belongs to the handle's object and stays open as long as something holds
  // that object.
  HANDLE file = pf::NewHandle(std::make_shared<FakeFile>(fd));
  // A size of 0 takes the file's own length, here 10 bytes.
  HANDLE m = CreateFileMappingA(file, nullptr, PAGE_READWRITE, 0, 0, nullptr);
  ASSERT_TRUE(m);
  CloseHandle(file);  // the mapping keeps the file
  auto* p = static_cast<char*>(MapViewOfFile(m, FILE_MAP_WRITE, 0, 0, 0));
  ASSERT_TRUE(p);
  // Built with an explicit length, since the file's text has no terminator of its own.
  EXPECT_EQ(std::string(p, 10), "0123456789");
  p[3] = 'X';
  EXPECT_TRUE(FlushViewOfFile(p, 10));
  UnmapViewOfFile(p);
  CloseHandle(m);
  // Read back through a separate stream after everything is closed, so the change must have
  // reached the file and not only the view.
  std::ifstream in(path, std::ios::binary);
  std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(content, "012X456789");

  // A writable mapping larger than the file grows it; an empty file cannot be mapped.
  fd = open(path.c_str(), O_RDWR);
  file = pf::NewHandle(std::make_shared<FakeFile>(fd));
  m = CreateFileMappingA(file, nullptr, PAGE_READWRITE, 0, 100, nullptr);
  ASSERT_TRUE(m);
  // The descriptor can still be used here because the file handle is kept open; the length has
  // gone from 10 to 100.
  EXPECT_EQ(lseek(fd, 0, SEEK_END), 100);
  CloseHandle(m);
  // Emptied only after the mapping is closed. With size 0 the mapping would take the file's
  // length, and that is now 0.
  EXPECT_EQ(ftruncate(fd, 0), 0);
  SetLastError(0);
  EXPECT_EQ(CreateFileMappingA(file, nullptr, PAGE_READONLY, 0, 0, nullptr), nullptr);
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_FILE_INVALID);
  CloseHandle(file);
}

TEST(Mappings, OfAFileOpenedByCreateFile) {
  std::string suitePath = pftest::TestDataFolder() + "/viewed.bin";
  HANDLE f = CreateFileA(suitePath.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(f, INVALID_HANDLE_VALUE);
  DWORD written = 0;
  ASSERT_TRUE(WriteFile(f, "abcdef", 6, &written, nullptr));
  HANDLE m = CreateFileMappingA(f, nullptr, PAGE_READONLY, 0, 0, nullptr);
  ASSERT_TRUE(m);
  // Closed before the view is made, so the mapping alone has to keep the file reachable.
  CloseHandle(f);
  auto* p = static_cast<const char*>(MapViewOfFile(m, FILE_MAP_READ, 0, 0, 0));
  ASSERT_TRUE(p);
  EXPECT_EQ(std::string(p, 6), "abcdef");
  UnmapViewOfFile(p);
  CloseHandle(m);

  f = CreateFileA(suitePath.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                  FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(f, INVALID_HANDLE_VALUE);
  SetLastError(0);
  // The handle was opened for reading only, so a writable mapping asks for more than it allows.
  EXPECT_EQ(CreateFileMappingA(f, nullptr, PAGE_READWRITE, 0, 0, nullptr), nullptr);
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_ACCESS_DENIED);
  CloseHandle(f);
}

}  // namespace

TEST(Mappings, VirtualQueryDescribesTheViewHoldingAnAddress) {
  HANDLE m = CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, kSize, nullptr);
  ASSERT_TRUE(m);
  auto* whole = static_cast<char*>(MapViewOfFile(m, FILE_MAP_ALL_ACCESS, 0, 0, 0));
  auto* tail = static_cast<char*>(MapViewOfFile(m, FILE_MAP_READ, 0, 131072, 0));
  ASSERT_TRUE(whole && tail);
  const SIZE_T page = static_cast<SIZE_T>(sysconf(_SC_PAGESIZE));
  // Regions are counted in whole pages. With 4096-byte pages 200000 bytes round up to 49 pages, or
  // 200704.
  const SIZE_T wholePages = (kSize + page - 1) / page * page;
  // The region runs from the page holding the address to the end of its view. An address in the
  // second page thus loses one page, and the last byte leaves a single page. The tail view holds
  // 200000 - 131072 = 68928 bytes, which is 17 pages of 4096.
  struct {
    const char* address;
    const char* base;
    SIZE_T region;
    DWORD protect;
  } cases[] = {
      {whole, whole, wholePages, PAGE_READWRITE},
      {whole + page + 5, whole, wholePages - page, PAGE_READWRITE},
      {whole + kSize - 1, whole, page, PAGE_READWRITE},
      {tail, tail, (kSize - 131072 + page - 1) / page * page, PAGE_READONLY},
  };
  for (const auto& c : cases) {
    MEMORY_BASIC_INFORMATION info{};
    ASSERT_EQ(VirtualQuery(c.address, &info, sizeof info), sizeof info);
    EXPECT_EQ(info.AllocationBase, c.base);
    // The reported base is rounded down to a page even when the address asked for is not aligned,
    // as with whole + page + 5.
    EXPECT_EQ(reinterpret_cast<uintptr_t>(info.BaseAddress) % page, 0u);
    EXPECT_EQ(info.RegionSize, c.region);
    EXPECT_EQ(info.Protect, c.protect);
    EXPECT_EQ(info.State, (DWORD)MEM_COMMIT);
    EXPECT_EQ(info.Type, (DWORD)MEM_MAPPED);
  }
  MEMORY_BASIC_INFORMATION info{};
  SetLastError(0);
  // The structure itself is on the stack, so its address belongs to no view.
  EXPECT_EQ(VirtualQuery(&info, &info, sizeof info), 0u);  // not in a view
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_PARAMETER);
  // One byte too few for the structure is refused, even though the address is a good one.
  EXPECT_EQ(VirtualQuery(whole, &info, sizeof info - 1), 0u);
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_INSUFFICIENT_BUFFER);
  UnmapViewOfFile(tail);
  UnmapViewOfFile(whole);
  SetLastError(0);
  EXPECT_EQ(VirtualQuery(whole, &info, sizeof info), 0u);  // unmapped
  CloseHandle(m);
}

}  // namespace mapping_test
