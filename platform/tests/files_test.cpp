// Files, folders, finding and file times, checked against the Linux file system and glibc's
// calendar functions.
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "child_process.h"
#include "kernel/file_io.h"
#include "kernel/files_internal.h"
#include "kernel/handles_internal.h"
#include "kernel/paths_internal.h"
#include "platform/filecopy.h"
#include "test_folder.h"
#include "wait_until.h"
#include "windows.h"

namespace files_test {  // one unity batch may hold several test files

namespace {

// A fresh folder per test, known by its Linux path and its suite path.
class Files : public pftest::FolderTest {
 protected:
  void SetUp() override { MakeFolder("files"); }

  static void Put(const std::string& linuxPath, const std::string& data) {
    std::ofstream(linuxPath, std::ios::binary) << data;
  }
  static std::string Get(const std::string& linuxPath) {
    std::ifstream in(linuxPath, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  static bool Exists(const std::string& linuxPath) {
    struct stat st;
    return lstat(linuxPath.c_str(), &st) == 0;
  }
};

HANDLE Open(const std::string& path, DWORD access, DWORD share, DWORD disp, DWORD flags = 0) {
  return CreateFileA(path.c_str(), access, share, nullptr, disp, flags, nullptr);
}

TEST_F(Files, CreationDispositions) {
  struct Case {
    DWORD disp;
    bool exists;
    bool ok;
    DWORD error;        // last error after the call
    const char* after;  // contents afterwards ("" = empty, null = no file)
  } cases[] = {
      {CREATE_NEW, false, true, ERROR_SUCCESS, ""},
      {CREATE_NEW, true, false, ERROR_FILE_EXISTS, "old"},
      {CREATE_ALWAYS, false, true, ERROR_SUCCESS, ""},
      {CREATE_ALWAYS, true, true, ERROR_ALREADY_EXISTS, ""},
      {OPEN_EXISTING, false, false, ERROR_FILE_NOT_FOUND, nullptr},
      {OPEN_EXISTING, true, true, ERROR_SUCCESS, "old"},
      {OPEN_ALWAYS, false, true, ERROR_SUCCESS, ""},
      {OPEN_ALWAYS, true, true, ERROR_ALREADY_EXISTS, "old"},
      {TRUNCATE_EXISTING, false, false, ERROR_FILE_NOT_FOUND, nullptr},
      {TRUNCATE_EXISTING, true, true, ERROR_SUCCESS, ""},
  };
  int i = 0;
  for (auto& c : cases) {
    std::string name = "d" + std::to_string(i++) + ".bin";
    if (c.exists) Put(L(name), "old");
    SetLastError(0xDEAD);
    HANDLE h = Open(S(name), GENERIC_READ | GENERIC_WRITE, 0, c.disp);
    EXPECT_EQ(h != INVALID_HANDLE_VALUE, c.ok) << c.disp << " exists=" << c.exists;
    EXPECT_EQ(GetLastError(), c.error) << c.disp << " exists=" << c.exists;
    if (h != INVALID_HANDLE_VALUE) {
      EXPECT_TRUE(CloseHandle(h));
    }
    if (c.after) {
      EXPECT_EQ(Get(L(name)), c.after) << c.disp;
    } else {
      EXPECT_FALSE(Exists(L(name))) << c.disp;
    }
  }
  // Bad arguments and missing folders.
  SetLastError(0);
  EXPECT_EQ(Open(S("x.bin"), GENERIC_READ, 0, 0), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_PARAMETER);
  EXPECT_EQ(Open(S("x.bin"), GENERIC_READ, 0, TRUNCATE_EXISTING), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_PARAMETER);
  EXPECT_EQ(Open(S("nodir\\x.bin"), GENERIC_WRITE, 0, CREATE_ALWAYS), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_PATH_NOT_FOUND);
  EXPECT_EQ(Open(S("nodir\\x.bin"), GENERIC_READ, 0, OPEN_EXISTING), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_PATH_NOT_FOUND);
  // A folder opens only with FILE_FLAG_BACKUP_SEMANTICS.
  EXPECT_EQ(Open(suite_, GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_ACCESS_DENIED);
  HANDLE dir =
      Open(suite_, GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS);
  ASSERT_NE(dir, INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetFileType(dir), (DWORD)FILE_TYPE_DISK);
  CloseHandle(dir);
}

TEST_F(Files, FifoNeverHangsAnOpen) {
  ASSERT_EQ(mkfifo(L("pipe").c_str(), 0600), 0);
  HANDLE h = Open(S("pipe"), GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetFileType(h), (DWORD)FILE_TYPE_PIPE);
  char c;
  DWORD n = 1;
  EXPECT_TRUE(ReadFile(h, &c, 1, &n, nullptr));  // no writer: the end at once
  EXPECT_EQ(n, 0u);
  CloseHandle(h);
  EXPECT_EQ(Open(S("pipe"), GENERIC_WRITE, 0, OPEN_EXISTING), INVALID_HANDLE_VALUE);
}

TEST_F(Files, ShareModesBetweenHandles) {
  const DWORD R = GENERIC_READ, W = GENERIC_WRITE;
  const DWORD SR = FILE_SHARE_READ, SW = FILE_SHARE_WRITE, SD = FILE_SHARE_DELETE;
  struct Case {
    DWORD access1, share1, access2, share2;
    bool ok;
  } cases[] = {
      {R, SR, R, SR, true},
      {R, 0, R, SR | SW, false},   // the first denies readers
      {R, SR, W, SR | SW, false},  // the first denies writers
      {R, SR | SW, W, SR | SW, true},
      {W, SR, R, SR, false},  // the second must let the first write
      {W, SR, R, SR | SW, true},
      {R | W, SR | SW, R | W, SR | SW, true},
      {R, 0, 0, 0, true},  // attribute-only opens never clash
      {0, 0, R | W, 0, true},
      {R, SR, DELETE, SR, false},  // delete access needs FILE_SHARE_DELETE
      {R, SR | SD, DELETE, SR, true},
  };
  Put(L("s.bin"), "data");
  for (auto& c : cases) {
    HANDLE a = Open(S("s.bin"), c.access1, c.share1, OPEN_EXISTING);
    ASSERT_NE(a, INVALID_HANDLE_VALUE);
    SetLastError(0);
    HANDLE b = Open(S("s.bin"), c.access2, c.share2, OPEN_EXISTING);
    EXPECT_EQ(b != INVALID_HANDLE_VALUE, c.ok)
        << std::hex << c.access1 << "/" << c.share1 << " then " << c.access2 << "/" << c.share2;
    if (!c.ok) {
      EXPECT_EQ(GetLastError(), (DWORD)ERROR_SHARING_VIOLATION);
    }
    if (b != INVALID_HANDLE_VALUE) CloseHandle(b);
    CloseHandle(a);
  }
  // A refused CREATE_ALWAYS truncates nothing; a closed handle no longer blocks.
  HANDLE a = Open(S("s.bin"), R, SR, OPEN_EXISTING);
  EXPECT_EQ(Open(S("s.bin"), W, SR | SW, CREATE_ALWAYS), INVALID_HANDLE_VALUE);
  EXPECT_EQ(Get(L("s.bin")), "data");
  // Delete and rename respect FILE_SHARE_DELETE.
  EXPECT_FALSE(DeleteFileA(S("s.bin").c_str()));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_SHARING_VIOLATION);
  EXPECT_FALSE(MoveFileA(S("s.bin").c_str(), S("t.bin").c_str()));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_SHARING_VIOLATION);
  CloseHandle(a);
  HANDLE b = Open(S("s.bin"), W, SR | SW, CREATE_ALWAYS);
  ASSERT_NE(b, INVALID_HANDLE_VALUE);
  CloseHandle(b);
  HANDLE d = Open(S("s.bin"), R, SR | SD, OPEN_EXISTING);
  EXPECT_TRUE(DeleteFileA(S("s.bin").c_str()));
  CloseHandle(d);
  EXPECT_FALSE(Exists(L("s.bin")));
}

// Holds a file open (suite path, access, share) until killed; writes the marker file once open.
PF_CHILD(hold_file) {
  HANDLE h =
      CreateFileA(args.at(0).c_str(), static_cast<DWORD>(std::stoul(args.at(1))),
                  static_cast<DWORD>(std::stoul(args.at(2))), nullptr, OPEN_EXISTING, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) return 1;
  std::ofstream(args.at(3)) << "open";
  for (;;) pause();
}

// Waits (bounded) for a file that another process writes.
bool AwaitFile(const std::string& linuxPath) {
  struct stat st;
  return pftest::WaitUntil([&] { return stat(linuxPath.c_str(), &st) == 0; }, linuxPath.c_str());
}

TEST_F(Files, ShareModesBetweenProcesses) {
  Put(L("shared.bin"), "data");
  Put(L("open.bin"), "data");
  const std::string shared = S("shared.bin"), open = S("open.bin");
  // Another process holds one file for reading, denying writers and deleters, and the other
  // for writing with every share.
  auto a = pftest::ChildProcess::Start(
      "hold_file",
      {shared, std::to_string(GENERIC_READ), std::to_string(FILE_SHARE_READ), L("ready-a")});
  auto b = pftest::ChildProcess::Start(
      "hold_file",
      {open, std::to_string(GENERIC_WRITE),
       std::to_string(FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE), L("ready-b")});
  ASSERT_TRUE(AwaitFile(L("ready-a")));
  ASSERT_TRUE(AwaitFile(L("ready-b")));

  HANDLE h = Open(shared, GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING);
  EXPECT_NE(h, INVALID_HANDLE_VALUE);  // readers may share
  CloseHandle(h);
  SetLastError(0);
  EXPECT_EQ(Open(shared, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING),
            INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_SHARING_VIOLATION);
  EXPECT_EQ(Open(shared, GENERIC_READ, FILE_SHARE_WRITE, CREATE_ALWAYS), INVALID_HANDLE_VALUE);
  EXPECT_EQ(Get(L("shared.bin")), "data");  // nothing truncated
  EXPECT_FALSE(DeleteFileA(shared.c_str()));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_SHARING_VIOLATION);
  // The writer elsewhere keeps out opens that deny writing, not those that allow it.
  EXPECT_EQ(Open(open, GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_SHARING_VIOLATION);
  h = Open(open, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING);
  EXPECT_NE(h, INVALID_HANDLE_VALUE);
  CloseHandle(h);
  EXPECT_TRUE(DeleteFileA(open.c_str()));  // it shares deleting

  // When the holder dies its share locks go with it.
  a.Kill();
  a.Wait();
  h = Open(shared, GENERIC_WRITE, 0, OPEN_EXISTING);
  EXPECT_NE(h, INVALID_HANDLE_VALUE);
  CloseHandle(h);
  EXPECT_TRUE(DeleteFileA(shared.c_str()));
  b.Kill();
  b.Wait();
}

TEST_F(Files, ShiftJisNamesWithBackslashTrailBytes) {
  // "表" = 0x95 0x5C, "ソ" = 0x83 0x5C: the trail byte is '\' but no separator.
  const std::string folder = S("\x95\x5C");
  const std::string file = folder + "\\\x83\x5C\x95\x5C.txt";
  ASSERT_TRUE(CreateDirectoryA(folder.c_str(), nullptr));
  HANDLE h = Open(file, GENERIC_WRITE, 0, CREATE_NEW);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  DWORD n = 0;
  ASSERT_TRUE(WriteFile(h, "kanji", 5, &n, nullptr));
  CloseHandle(h);
  // On disk the names are UTF-8.
  EXPECT_EQ(Get(L("\xE8\xA1\xA8/\xE3\x82\xBD\xE8\xA1\xA8.txt")), "kanji");

  WIN32_FIND_DATAA fd;
  HANDLE f = FindFirstFileA((folder + "\\*.txt").c_str(), &fd);
  ASSERT_NE(f, INVALID_HANDLE_VALUE);
  EXPECT_STREQ(fd.cFileName, "\x83\x5C\x95\x5C.txt");
  EXPECT_EQ(fd.nFileSizeLow, 5u);
  EXPECT_EQ(fd.dwFileAttributes, (DWORD)FILE_ATTRIBUTE_ARCHIVE);
  EXPECT_FALSE(FindNextFileA(f, &fd));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_NO_MORE_FILES);
  EXPECT_TRUE(FindClose(f));
  // A '?' takes the double-byte character whole.
  f = FindFirstFileA((folder + "\\?\x95\x5C.txt").c_str(), &fd);
  ASSERT_NE(f, INVALID_HANDLE_VALUE);
  FindClose(f);
  EXPECT_EQ(FindFirstFileA((folder + "\\??\x95\x5C.txt").c_str(), &fd), INVALID_HANDLE_VALUE);

  // Reopened by the name the search gave.
  h = Open(folder + "\\" + fd.cFileName, GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  char buf[8] = {};
  ASSERT_TRUE(ReadFile(h, buf, sizeof buf, &n, nullptr));
  EXPECT_EQ(std::string(buf, n), "kanji");
  CloseHandle(h);
  char full[MAX_PATH];
  LPSTR part = nullptr;
  ASSERT_GT(GetFullPathNameA(file.c_str(), MAX_PATH, full, &part), 0u);
  EXPECT_EQ(std::string(full), file);
  EXPECT_STREQ(part, "\x83\x5C\x95\x5C.txt");
  EXPECT_TRUE(DeleteFileA(file.c_str()));
  EXPECT_TRUE(RemoveDirectoryA(folder.c_str()));
}

TEST_F(Files, CaseInsensitiveFallbackOnOpen) {
  ASSERT_EQ(mkdir(L("Album").c_str(), 0700), 0);
  Put(L("Album/Photo.BMP"), "BM");
  HANDLE h = Open(S("ALBUM\\photo.bmp"), GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  char buf[4];
  DWORD n;
  ASSERT_TRUE(ReadFile(h, buf, 4, &n, nullptr));
  EXPECT_EQ(std::string(buf, n), "BM");
  CloseHandle(h);
  // Writing through another spelling reaches the same file rather than a twin.
  h = Open(S("album\\PHOTO.bmp"), GENERIC_WRITE, 0, CREATE_ALWAYS);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_ALREADY_EXISTS);
  WriteFile(h, "new", 3, &n, nullptr);
  CloseHandle(h);
  EXPECT_EQ(Get(L("Album/Photo.BMP")), "new");
  EXPECT_FALSE(Exists(L("Album/PHOTO.bmp")));
  EXPECT_NE(GetFileAttributesA(S("ALBUM\\PHOTO.BMP").c_str()), INVALID_FILE_ATTRIBUTES);
  // A new file keeps the spelling it was given, in the folder found case-insensitively.
  h = Open(S("ALBUM\\New.txt"), GENERIC_WRITE, 0, CREATE_NEW);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  CloseHandle(h);
  EXPECT_TRUE(Exists(L("Album/New.txt")));
  // A change of case only is a rename.
  EXPECT_TRUE(MoveFileA(S("album\\new.TXT").c_str(), S("Album\\NEW.TXT").c_str()));
  EXPECT_TRUE(Exists(L("Album/NEW.TXT")));
  EXPECT_FALSE(Exists(L("Album/New.txt")));
}

TEST(FindPattern, Wildcards) {
  struct {
    const char* pattern;
    const char* name;
    bool match;
  } cases[] = {
      {"*", "a.txt", true},
      {"*.*", "noext", true},
      {"*.*", ".", true},
      {"*.txt", "A.TXT", true},
      {"*.txt", "a.txt.bak", false},
      {"*.txt", "txt", false},
      {"a?c", "abc", true},
      {"a?c", "ac", false},
      {"a?c",
       "a\x95\x5C"
       "c",
       true},  // one double-byte character
      {"a??c",
       "a\x95\x5C"
       "c",
       false},
      {"*\x95\x5C*", "x\x95\x5Cy", true},
      {"*\\*", "x\x95\x5Cy", false},      // the trail byte is no '\' character
      {"\x83\x61*", "\x83\x41x", false},  // trail bytes are not case-folded
      {"ABC*", "abcdef", true},
      {"*c", "abcabc", true},
      {"a*b*c", "aXbYbZc", true},
      {"a*b*c", "aXbYbZ", false},
      {"abc.*", "abc", true},  // a trailing ".*" also matches no extension
      {"abc.*", "abc.d", true},
      {"abc.*", "abcd", false},
      {"*.", "noext", true},  // a trailing "." asks for no extension
      {"*.", "a.b", false},
      {"photo?.bmp", "PHOTO1.BMP", true},
  };
  for (auto& c : cases)
    EXPECT_EQ(pf::MatchPattern(c.pattern, c.name), c.match) << c.pattern << " ~ " << c.name;
}

TEST_F(Files, FindFirstNextOverAFolder) {
  for (const char* n : {"b.bmp", "A.BMP", "c.txt", ".hidden", "noext"}) Put(L(n), "12345");
  ASSERT_EQ(mkdir(L("Sub").c_str(), 0700), 0);
  auto list = [&](const std::string& pattern) {
    std::vector<std::string> names;
    WIN32_FIND_DATAA fd;
    HANDLE f = FindFirstFileA(pattern.c_str(), &fd);
    if (f == INVALID_HANDLE_VALUE) return names;
    do names.push_back(fd.cFileName);
    while (FindNextFileA(f, &fd));
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_NO_MORE_FILES);
    FindClose(f);
    return names;
  };
  using V = std::vector<std::string>;
  // Sub-folders report "." and ".." first, then names in the volume's (upper-case) order.
  EXPECT_EQ(list(S("*.*")), (V{".", "..", ".hidden", "A.BMP", "b.bmp", "c.txt", "noext", "Sub"}));
  EXPECT_EQ(list(S("*.bmp")), (V{"A.BMP", "b.bmp"}));
  EXPECT_EQ(list(S("?.*")), (V{".", "..", "A.BMP", "b.bmp", "c.txt"}));  // "." fits "?"
  EXPECT_EQ(list(S("SUB")), (V{"Sub"}));
  EXPECT_EQ(list(S("Sub\\*")), (V{".", ".."}));
  EXPECT_EQ(list(S("*.")), (V{".", "..", "noext", "Sub"}));

  WIN32_FIND_DATAA fd;
  SetLastError(0);
  EXPECT_EQ(FindFirstFileA(S("*.gif").c_str(), &fd), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(FindFirstFileA(S("missing\\*").c_str(), &fd), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_PATH_NOT_FOUND);
  HANDLE f = FindFirstFileA(S("Sub").c_str(), &fd);
  ASSERT_NE(f, INVALID_HANDLE_VALUE);
  EXPECT_EQ(fd.dwFileAttributes, (DWORD)FILE_ATTRIBUTE_DIRECTORY);
  EXPECT_EQ(fd.cAlternateFileName[0], 0);
  FindClose(f);
  f = FindFirstFileA(S(".hidden").c_str(), &fd);
  ASSERT_NE(f, INVALID_HANDLE_VALUE);
  EXPECT_EQ(fd.dwFileAttributes, (DWORD)(FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE));
  EXPECT_EQ(fd.nFileSizeLow, 5u);
  EXPECT_FALSE(FindClose(reinterpret_cast<HANDLE>(0x7)));

  // At a drive root there is no "." or "..".
  ASSERT_TRUE(PfSetDrive('Q', linux_.c_str()));
  EXPECT_EQ(list("Q:\\*.bmp"), (V{"A.BMP", "b.bmp"}));
  V root = list("Q:\\*");
  EXPECT_EQ(root.front(), ".hidden");
  EXPECT_EQ(list("Q:\\Sub\\*"), (V{".", ".."}));
  PfSetDrive('Q', nullptr);
}

TEST_F(Files, ReadWriteSeekAndSize) {
  HANDLE h = Open(S("rw.bin"), GENERIC_READ | GENERIC_WRITE, 0, CREATE_ALWAYS);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  DWORD n = 0;
  ASSERT_TRUE(WriteFile(h, "0123456789", 10, &n, nullptr));
  EXPECT_EQ(n, 10u);
  EXPECT_EQ(SetFilePointer(h, 0, nullptr, FILE_CURRENT), 10u);
  EXPECT_EQ(SetFilePointer(h, -4, nullptr, FILE_END), 6u);
  char buf[16] = {};
  ASSERT_TRUE(ReadFile(h, buf, 16, &n, nullptr));
  EXPECT_EQ(std::string(buf, n), "6789");
  ASSERT_TRUE(ReadFile(h, buf, 16, &n, nullptr));  // end of file: TRUE with 0 bytes
  EXPECT_EQ(n, 0u);
  EXPECT_EQ(GetFileSize(h, nullptr), 10u);

  // Negative positions fail and leave the pointer alone.
  SetLastError(0);
  EXPECT_EQ(SetFilePointer(h, -11, nullptr, FILE_END), INVALID_SET_FILE_POINTER);
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_NEGATIVE_SEEK);
  EXPECT_EQ(SetFilePointer(h, 0, nullptr, FILE_CURRENT), 10u);
  // With a high part the distance is 64 bits; a low part of 0xFFFFFFFF is valid then.
  LONG high = 0;
  SetLastError(77);
  EXPECT_EQ(SetFilePointer(h, -1, &high, FILE_BEGIN), INVALID_SET_FILE_POINTER);
  EXPECT_EQ(GetLastError(), (DWORD)NO_ERROR);
  EXPECT_EQ(high, 0);
  high = 1;
  EXPECT_EQ(SetFilePointer(h, 5, &high, FILE_BEGIN), 5u);
  EXPECT_EQ(high, 1);
  LARGE_INTEGER pos, zero;
  zero.QuadPart = 0;
  ASSERT_TRUE(SetFilePointerEx(h, zero, &pos, FILE_CURRENT));
  EXPECT_EQ(pos.QuadPart, 0x100000005LL);
  // Without a high part a position beyond 4 GiB - 2 cannot be reached.
  EXPECT_EQ(SetFilePointer(h, 0, nullptr, FILE_BEGIN), 0u);
  EXPECT_EQ(SetFilePointer(h, -1, nullptr, FILE_BEGIN), INVALID_SET_FILE_POINTER);
  EXPECT_NE(GetLastError(), (DWORD)NO_ERROR);

  // Truncate and extend at the pointer; writes past the end fill with zeros.
  EXPECT_EQ(SetFilePointer(h, 4, nullptr, FILE_BEGIN), 4u);
  ASSERT_TRUE(SetEndOfFile(h));
  EXPECT_EQ(GetFileSize(h, nullptr), 4u);
  EXPECT_EQ(SetFilePointer(h, 6, nullptr, FILE_BEGIN), 6u);
  ASSERT_TRUE(WriteFile(h, "x", 1, &n, nullptr));
  LARGE_INTEGER size;
  ASSERT_TRUE(GetFileSizeEx(h, &size));
  EXPECT_EQ(size.QuadPart, 7);
  EXPECT_TRUE(FlushFileBuffers(h));
  // Overlapped offsets read in place and move the pointer past the data.
  OVERLAPPED ov{};
  ov.Offset = 2;
  ASSERT_TRUE(ReadFile(h, buf, 3, &n, &ov));
  EXPECT_EQ(std::string(buf, 3), std::string("23\0", 3));
  EXPECT_EQ(SetFilePointer(h, 0, nullptr, FILE_CURRENT), 5u);
  ov.Offset = 100;
  EXPECT_FALSE(ReadFile(h, buf, 3, &n, &ov));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_HANDLE_EOF);
  CloseHandle(h);
  EXPECT_EQ(Get(L("rw.bin")), std::string("0123\0\0x", 7));

  // Access rights of the handle are enforced.
  h = Open(S("rw.bin"), GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING);
  EXPECT_FALSE(WriteFile(h, "y", 1, &n, nullptr));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_ACCESS_DENIED);
  EXPECT_FALSE(SetEndOfFile(h));
  CloseHandle(h);
  EXPECT_FALSE(CloseHandle(h));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_HANDLE);
  EXPECT_FALSE(ReadFile(h, buf, 1, &n, nullptr));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_HANDLE);
}

TEST_F(Files, ByteRangeLocks) {
  Put(L("lock.bin"), std::string(100, 'a'));
  HANDLE a = Open(S("lock.bin"), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                  OPEN_EXISTING);
  HANDLE b = Open(S("lock.bin"), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                  OPEN_EXISTING);
  ASSERT_TRUE(LockFile(a, 10, 0, 10, 0));
  EXPECT_FALSE(LockFile(b, 15, 0, 10, 0));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_LOCK_VIOLATION);
  EXPECT_FALSE(LockFile(a, 19, 0, 1, 0));  // overlapping locks of one handle clash too
  EXPECT_TRUE(LockFile(b, 20, 0, 10, 0));
  char buf[8];
  DWORD n;
  EXPECT_EQ(SetFilePointer(b, 12, nullptr, FILE_BEGIN), 12u);
  EXPECT_FALSE(ReadFile(b, buf, 4, &n, nullptr));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_LOCK_VIOLATION);
  EXPECT_EQ(SetFilePointer(a, 12, nullptr, FILE_BEGIN), 12u);
  EXPECT_TRUE(ReadFile(a, buf, 4, &n, nullptr));  // the owner may
  EXPECT_FALSE(UnlockFile(b, 10, 0, 10, 0));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_NOT_LOCKED);
  EXPECT_TRUE(UnlockFile(a, 10, 0, 10, 0));
  EXPECT_TRUE(ReadFile(b, buf, 4, &n, nullptr));
  CloseHandle(b);  // closing drops its locks
  EXPECT_TRUE(LockFile(a, 20, 0, 10, 0));
  CloseHandle(a);
}

// A range of one file copied into another: the source's pointer stays, the target's moves
// past the bytes, the end of the source shortens the copy, access and other opens' locks are
// checked.
TEST_F(Files, CopyFileBytesBetweenOpenFiles) {
  std::string data;
  for (int i = 0; i < 3000; ++i) data += static_cast<char>('a' + i % 26 + i / 26 % 3);
  Put(L("from.bin"), data);
  HANDLE from = Open(S("from.bin"), GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING);
  HANDLE to = Open(S("to.bin"), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                   CREATE_ALWAYS);
  ASSERT_NE(from, INVALID_HANDLE_VALUE);
  ASSERT_NE(to, INVALID_HANDLE_VALUE);
  DWORD n = 0;
  ASSERT_TRUE(WriteFile(to, "xy", 2, &n, nullptr));
  EXPECT_EQ(SetFilePointer(from, 7, nullptr, FILE_BEGIN), 7u);
  ASSERT_TRUE(PfCopyFileBytes(from, 100, 1000, to, &n));
  EXPECT_EQ(n, 1000u);
  EXPECT_EQ(SetFilePointer(from, 0, nullptr, FILE_CURRENT), 7u);
  EXPECT_EQ(SetFilePointer(to, 0, nullptr, FILE_CURRENT), 1002u);
  ASSERT_TRUE(PfCopyFileBytes(from, 2500, 1000, to, &n));  // 500 bytes are left
  EXPECT_EQ(n, 500u);
  ASSERT_TRUE(PfCopyFileBytes(from, 4000, 10, to, &n));
  EXPECT_EQ(n, 0u);
  EXPECT_EQ(Get(L("to.bin")), "xy" + data.substr(100, 1000) + data.substr(2500));

  // The target needs write access, the source read access.
  EXPECT_FALSE(PfCopyFileBytes(to, 0, 10, from, &n));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_ACCESS_DENIED);
  // Bytes another open has locked are neither written nor read.
  HANDLE other = Open(S("to.bin"), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                      OPEN_EXISTING);
  ASSERT_TRUE(LockFile(other, 1502, 0, 10, 0));
  EXPECT_FALSE(PfCopyFileBytes(from, 0, 20, to, &n));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_LOCK_VIOLATION);
  EXPECT_EQ(n, 0u);
  EXPECT_EQ(Get(L("to.bin")).size(), 1502u);
  ASSERT_TRUE(UnlockFile(other, 1502, 0, 10, 0));
  CloseHandle(from);
  HANDLE source = Open(S("from.bin"), GENERIC_READ | GENERIC_WRITE,
                       FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING);
  ASSERT_NE(source, INVALID_HANDLE_VALUE);
  ASSERT_TRUE(LockFile(source, 5, 0, 5, 0));
  HANDLE reader =
      Open(S("from.bin"), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING);
  ASSERT_NE(reader, INVALID_HANDLE_VALUE);
  EXPECT_FALSE(PfCopyFileBytes(reader, 0, 20, to, &n));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_LOCK_VIOLATION);
  CloseHandle(reader);
  CloseHandle(source);
  CloseHandle(other);
  CloseHandle(to);
}

// Locks bytes 0-9 of a file (suite path) until killed; writes the marker file once locked.
PF_CHILD(lock_bytes) {
  HANDLE h = CreateFileA(args.at(0).c_str(), GENERIC_READ | GENERIC_WRITE,
                         FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE || !LockFile(h, 0, 0, 10, 0)) return 1;
  std::ofstream(args.at(1)) << "locked";
  for (;;) pause();
}

TEST_F(Files, ByteRangeLocksBetweenProcesses) {
  Put(L("plock.bin"), std::string(100, 'a'));
  auto child = pftest::ChildProcess::Start("lock_bytes", {S("plock.bin"), L("locked")});
  ASSERT_TRUE(AwaitFile(L("locked")));
  HANDLE h = Open(S("plock.bin"), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                  OPEN_EXISTING);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  EXPECT_FALSE(LockFile(h, 5, 0, 10, 0));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_LOCK_VIOLATION);
  EXPECT_TRUE(LockFile(h, 10, 0, 10, 0));
  child.Kill();
  child.Wait();
  EXPECT_TRUE(LockFile(h, 0, 0, 10, 0));
  CloseHandle(h);
}

TEST_F(Files, DeleteOnClose) {
  HANDLE h = Open(S("gone.tmp"), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_DELETE | FILE_SHARE_READ,
                  CREATE_NEW, FILE_FLAG_DELETE_ON_CLOSE);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  EXPECT_TRUE(Exists(L("gone.tmp")));
  // A second handle without FILE_SHARE_DELETE is refused; one with it keeps the file alive.
  EXPECT_EQ(Open(S("gone.tmp"), GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING),
            INVALID_HANDLE_VALUE);
  HANDLE h2 = Open(S("gone.tmp"), GENERIC_READ,
                   FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, OPEN_EXISTING);
  ASSERT_NE(h2, INVALID_HANDLE_VALUE);
  CloseHandle(h);
  EXPECT_TRUE(Exists(L("gone.tmp")));
  CloseHandle(h2);
  EXPECT_FALSE(Exists(L("gone.tmp")));
}

TEST_F(Files, AttributesAndReadOnly) {
  Put(L("ro.txt"), "keep");
  std::string ro = S("ro.txt");
  EXPECT_EQ(GetFileAttributesA(ro.c_str()), (DWORD)FILE_ATTRIBUTE_ARCHIVE);
  ASSERT_TRUE(SetFileAttributesA(ro.c_str(), FILE_ATTRIBUTE_READONLY));
  EXPECT_EQ(GetFileAttributesA(ro.c_str()),
            (DWORD)(FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_ARCHIVE));
  struct stat st;
  ASSERT_EQ(stat(L("ro.txt").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0222, 0u);
  // Refused even for root, which Linux would let write.
  EXPECT_EQ(Open(ro, GENERIC_WRITE, 0, OPEN_EXISTING), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_ACCESS_DENIED);
  EXPECT_EQ(Open(ro, GENERIC_READ, 0, CREATE_ALWAYS), INVALID_HANDLE_VALUE);
  EXPECT_FALSE(DeleteFileA(ro.c_str()));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_ACCESS_DENIED);
  HANDLE h = Open(ro, GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  CloseHandle(h);
  // Copies keep the attribute; clearing it makes the file writable again.
  ASSERT_TRUE(CopyFileA(ro.c_str(), S("ro2.txt").c_str(), TRUE));
  EXPECT_TRUE(GetFileAttributesA(S("ro2.txt").c_str()) & FILE_ATTRIBUTE_READONLY);
  EXPECT_FALSE(CopyFileA(S("ro2.txt").c_str(), ro.c_str(), FALSE));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_ACCESS_DENIED);
  ASSERT_TRUE(SetFileAttributesA(ro.c_str(), FILE_ATTRIBUTE_NORMAL));
  EXPECT_EQ(GetFileAttributesA(ro.c_str()), (DWORD)FILE_ATTRIBUTE_ARCHIVE);
  EXPECT_TRUE(DeleteFileA(ro.c_str()));
  // A new file created read-only is writable through its own handle.
  h = Open(S("new-ro.txt"), GENERIC_WRITE, 0, CREATE_NEW, FILE_ATTRIBUTE_READONLY);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  DWORD n;
  EXPECT_TRUE(WriteFile(h, "ok", 2, &n, nullptr));
  CloseHandle(h);
  EXPECT_TRUE(GetFileAttributesA(S("new-ro.txt").c_str()) & FILE_ATTRIBUTE_READONLY);

  // Folders, hidden names, missing names.
  EXPECT_EQ(GetFileAttributesA(suite_.c_str()), (DWORD)FILE_ATTRIBUTE_DIRECTORY);
  Put(L(".dot"), "");
  EXPECT_TRUE(GetFileAttributesA(S(".dot").c_str()) & FILE_ATTRIBUTE_HIDDEN);
  EXPECT_EQ(GetFileAttributesA(S("none").c_str()), INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(GetFileAttributesA(S("none\\x").c_str()), INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_PATH_NOT_FOUND);
  WIN32_FILE_ATTRIBUTE_DATA data;
  Put(L("sized"), std::string(1234, 'z'));
  ASSERT_TRUE(GetFileAttributesExA(S("sized").c_str(), GetFileExInfoStandard, &data));
  EXPECT_EQ(data.nFileSizeLow, 1234u);
  EXPECT_EQ(data.dwFileAttributes, (DWORD)FILE_ATTRIBUTE_ARCHIVE);
}

TEST_F(Files, FoldersCopyMoveDelete) {
  EXPECT_TRUE(CreateDirectoryA(S("d").c_str(), nullptr));
  EXPECT_FALSE(CreateDirectoryA(S("d").c_str(), nullptr));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_ALREADY_EXISTS);
  EXPECT_FALSE(CreateDirectoryA(S("x\\y").c_str(), nullptr));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_PATH_NOT_FOUND);
  Put(L("d/f"), "1");
  EXPECT_FALSE(RemoveDirectoryA(S("d").c_str()));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_DIR_NOT_EMPTY);
  EXPECT_FALSE(RemoveDirectoryA(S("d\\f").c_str()));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_DIRECTORY);
  EXPECT_FALSE(DeleteFileA(S("d").c_str()));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_ACCESS_DENIED);
  EXPECT_FALSE(DeleteFileA(S("nothing").c_str()));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_FILE_NOT_FOUND);

  // Copy: fail-if-exists, overwrite, the write time comes along.
  Put(L("src"), "source");
  Put(L("dst"), "older");
  EXPECT_FALSE(CopyFileA(S("src").c_str(), S("dst").c_str(), TRUE));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_FILE_EXISTS);
  EXPECT_EQ(Get(L("dst")), "older");
  struct timespec times[2] = {{0, UTIME_OMIT}, {1000000000, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, L("src").c_str(), times, 0), 0);
  EXPECT_TRUE(CopyFileA(S("src").c_str(), S("dst").c_str(), FALSE));
  EXPECT_EQ(Get(L("dst")), "source");
  struct stat st;
  ASSERT_EQ(stat(L("dst").c_str(), &st), 0);
  EXPECT_EQ(st.st_mtim.tv_sec, 1000000000);
  EXPECT_FALSE(CopyFileA(S("missing").c_str(), S("dst2").c_str(), FALSE));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_FILE_NOT_FOUND);
  EXPECT_FALSE(CopyFileA(S("src").c_str(), S("src").c_str(), FALSE));  // onto itself
  EXPECT_EQ(Get(L("src")), "source");

  // A template folder passes on its permission bits.
  ASSERT_EQ(mkdir(L("templ").c_str(), 0750), 0);
  ASSERT_EQ(chmod(L("templ").c_str(), 0750), 0);
  EXPECT_TRUE(CreateDirectoryExA(S("templ").c_str(), S("fromtempl").c_str(), nullptr));
  ASSERT_EQ(stat(L("fromtempl").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0750u);
  EXPECT_FALSE(CreateDirectoryExA(S("src").c_str(), S("x2").c_str(), nullptr));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_DIRECTORY);
  EXPECT_FALSE(CreateDirectoryExA(S("none").c_str(), S("x3").c_str(), nullptr));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_FILE_NOT_FOUND);
  EXPECT_TRUE(CreateDirectoryExA(nullptr, S("x4").c_str(), nullptr));

  // Move: refuses an existing target unless asked to replace it.
  EXPECT_FALSE(MoveFileA(S("src").c_str(), S("dst").c_str()));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_ALREADY_EXISTS);
  EXPECT_TRUE(MoveFileExA(S("src").c_str(), S("dst").c_str(), MOVEFILE_REPLACE_EXISTING));
  EXPECT_FALSE(Exists(L("src")));
  EXPECT_EQ(Get(L("dst")), "source");
  EXPECT_TRUE(MoveFileA(S("d").c_str(), S("e").c_str()));  // folders move too
  EXPECT_EQ(Get(L("e/f")), "1");
  EXPECT_FALSE(MoveFileExA(S("dst").c_str(), S("e").c_str(), MOVEFILE_REPLACE_EXISTING));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_ACCESS_DENIED);
  EXPECT_FALSE(MoveFileExA(S("dst").c_str(), S("z").c_str(), MOVEFILE_DELAY_UNTIL_REBOOT));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_PARAMETER);
}

TEST_F(Files, TempFoldersAndNames) {
  char buf[MAX_PATH];
  DWORD len = GetTempPathA(MAX_PATH, buf);
  ASSERT_GT(len, 0u);
  std::string temp(buf, len);
  EXPECT_EQ(temp, pf::ToSuitePath(pftest::TestDataFolder() + "/Temp") + "\\");
  EXPECT_EQ(GetTempPathA(3, buf), len + 1);  // too small: the size needed
  EXPECT_EQ(GetTempPathA(0, nullptr), len + 1);

  std::set<std::string> names;
  // "<temp>\pic<1-4 upper-case hex digits>.tmp"
  auto wellFormed = [&](const std::string& n) {
    if (n.compare(0, temp.size() + 3, temp + "pic") != 0) return false;
    if (n.size() < temp.size() + 8 || n.compare(n.size() - 4, 4, ".tmp") != 0) return false;
    std::string hex = n.substr(temp.size() + 3, n.size() - temp.size() - 7);
    return !hex.empty() && hex.size() <= 4 &&
           hex.find_first_not_of("0123456789ABCDEF") == std::string::npos;
  };
  for (int i = 0; i < 300; ++i) {
    char name[MAX_PATH];
    UINT u = GetTempFileNameA(temp.c_str(), "picture", 0, name);
    ASSERT_NE(u, 0u);
    EXPECT_TRUE(wellFormed(name)) << name;
    EXPECT_TRUE(names.insert(name).second) << "repeated " << name;
    EXPECT_NE(GetFileAttributesA(name), INVALID_FILE_ATTRIBUTES);  // created
  }
  // A given number only forms the name.
  char name[MAX_PATH];
  EXPECT_EQ(GetTempFileNameA(suite_.c_str(), "ab", 0x1A2B, name), 0x1A2Bu);
  EXPECT_EQ(std::string(name), suite_ + "\\ab1A2B.tmp");
  EXPECT_EQ(GetFileAttributesA(name), INVALID_FILE_ATTRIBUTES);
  // A double-byte prefix character is never cut in half.
  EXPECT_EQ(GetTempFileNameA(suite_.c_str(), "a\x95\x5C\x95\x5C", 1, name), 1u);
  EXPECT_EQ(std::string(name), suite_ +
                                   "\\a\x95\x5C"
                                   "1.tmp");
  EXPECT_EQ(GetTempFileNameA(S("missing").c_str(), "x", 0, name), 0u);
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_DIRECTORY);
}

PF_CHILD(temp_names) {
  char temp[MAX_PATH], name[MAX_PATH];
  GetTempPathA(MAX_PATH, temp);
  std::string all;
  for (int i = 0; i < 100; ++i) {
    if (!GetTempFileNameA(temp, "mp", 0, name)) return 1;
    all += std::string(name) + "\n";
  }
  std::ofstream(pftest::TestDataFolder() + "/names-" + args.at(0)) << all;
  return 0;
}

TEST_F(Files, TempNamesAreUniqueAcrossProcesses) {
  auto a = pftest::ChildProcess::Start("temp_names", {"a"});
  auto b = pftest::ChildProcess::Start("temp_names", {"b"});
  ASSERT_EQ(a.Wait(), 0);
  ASSERT_EQ(b.Wait(), 0);
  std::set<std::string> names;
  for (const char* which : {"a", "b"}) {
    std::istringstream in(Get(pftest::TestDataFolder() + "/names-" + which));
    for (std::string line; std::getline(in, line);) EXPECT_TRUE(names.insert(line).second) << line;
  }
  EXPECT_EQ(names.size(), 200u);
}

PF_CHILD(exit_at_once) { return 0; }

// What the child below marks once its replacement stands just before its rename.
const std::vector<std::string>* g_stayMarks = nullptr;

// A replacement that stays just before its rename, its new file named beside the target: it
// marks that it is there (the marker file holds what it was asked to put there) and waits for
// its process to be killed.
void StayBeforeRename(pf::ReplaceStage stage) {
  if (stage != pf::ReplaceStage::kBeforeRename || !g_stayMarks) return;
  const auto& args = *g_stayMarks;
  std::ofstream(args.at(1) + ".part") << args.at(2);
  rename((args.at(1) + ".part").c_str(), args.at(1).c_str());  // whole when seen
  for (;;) pause();
}

// Keeps temporaries as a live program does (suite folder, marker file): a name made by
// GetTempFileNameA, written and closed (kept by name), and a replacement of "kept.ini" just
// before its rename.
PF_CHILD(keep_temporaries) {
  char name[MAX_PATH];
  if (!GetTempFileNameA(args.at(0).c_str(), "THV", 0, name)) return 1;
  HANDLE h = CreateFileA(name, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  DWORD done = 0;
  if (h == INVALID_HANDLE_VALUE || !WriteFile(h, "picture", 7, &done, nullptr)) return 2;
  CloseHandle(h);
  const std::vector<std::string> marks = {args.at(0), args.at(1), name};
  g_stayMarks = &marks;
  pf::SetReplaceHook(&StayBeforeRename);
  PfReplaceFileContents((args.at(0) + "\\kept.ini").c_str(), "partial", 7, FALSE);
  return 3;
}

// The names in a folder that match a predicate.
template <class Match>
std::vector<std::string> NamesIn(const std::string& folder, Match match) {
  std::vector<std::string> names;
  if (DIR* d = opendir(folder.c_str())) {
    while (dirent* e = readdir(d))
      if (match(std::string(e->d_name))) names.emplace_back(e->d_name);
    closedir(d);
  }
  return names;
}

bool IsTemporaryOf(const std::string& entry, const std::string& name) {
  return entry.size() > name.size() + 6 &&
         entry.compare(0, name.size() + 2, "." + name + ".") == 0 &&
         entry.compare(entry.size() - 5, 5, ".tmp~") == 0;
}

// Temporaries that no live process keeps are removed, whatever process id their names hold;
// those a live process keeps (made by GetTempFileNameA, a replacement under way, an open that
// denies deleting, here or in another process) and other files stay.
TEST_F(Files, StaleTemporariesAreThoseNoLiveProcessKeeps) {
  auto gone = pftest::ChildProcess::Start("exit_at_once");
  const std::string dead = std::to_string(gone.pid());
  ASSERT_EQ(gone.Wait(), 0);
  Put(L("THV2B.tmp"), "held by another process");
  auto holder = pftest::ChildProcess::Start(
      "hold_file", {S("THV2B.tmp"), std::to_string(GENERIC_READ | GENERIC_WRITE), "0", L("ready")});
  ASSERT_TRUE(AwaitFile(L("ready")));
  auto keeper = pftest::ChildProcess::Start("keep_temporaries", {suite_, L("kept")});
  ASSERT_TRUE(AwaitFile(L("kept")));
  std::string keptName;
  ASSERT_TRUE(pf::ResolvePath(Get(L("kept")).c_str(), keptName));
  keptName = keptName.substr(keptName.rfind('/') + 1);
  const auto keptReplacement =
      NamesIn(linux_, [](const std::string& e) { return IsTemporaryOf(e, "kept.ini"); });
  ASSERT_EQ(keptReplacement.size(), 1u);
  char ownName[MAX_PATH];
  ASSERT_NE(GetTempFileNameA(suite_.c_str(), "THV", 0, ownName), 0u);
  std::string own;
  ASSERT_TRUE(pf::ResolvePath(ownName, own));
  own = own.substr(own.rfind('/') + 1);

  const std::string live = std::to_string(holder.pid()), self = std::to_string(getpid());
  struct Case {
    std::string name;
    bool removed;
  };
  const Case cases[] = {
      {".design.ini." + dead + "-1.tmp~", true},  // a writer's scratch in the layer's form
      {".THV1.tmp." + dead + "-12.tmp~", true},   // a replacement of a temporary
      {".a.b." + dead + "-3.tmp~", true},
      {".design.ini." + live + "-1.tmp~", true},  // the process ids in names tell nothing
      {".design.ini." + self + "-2.tmp~", true},
      {"THV1A2.tmp", true},  // nobody keeps it
      {"thvf00d.TMP", true},
      {keptName, false},            // kept by another process for its name
      {keptReplacement[0], false},  // a replacement under way in another process
      {own, false},                 // kept here
      {"THV2B.tmp", false},         // held by another process
      {"THV3C.tmp", false},         // held here
      {".design.ini.tmp~", false},  // other names
      {"." + dead + "-1.tmp~", false},
      {".x." + dead + "-.tmp~", false},
      {".x.-1.tmp~", false},
      {".x.12a-1.tmp~", false},
      {"design.ini." + dead + "-1.tmp~", false},
      {".x." + dead + "-1.tmp", false},
      {"THVnotes.tmp", false},
      {"THV.tmp", false},
      {"THV12345.tmp", false},
      {"THV12.txt", false},
      {"ABC12.tmp", false},
      {"notes.txt", false},
  };
  for (const Case& c : cases)
    if (!Exists(L(c.name))) Put(L(c.name), "x");
  HANDLE here = Open(S("THV3C.tmp"), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, OPEN_EXISTING);
  ASSERT_NE(here, INVALID_HANDLE_VALUE);
  int removals = 0;
  for (const Case& c : cases) removals += c.removed;
  EXPECT_EQ(PfRemoveStaleTemporaries(suite_.c_str(), "THV"), UINT(removals));
  for (const Case& c : cases) EXPECT_EQ(Exists(L(c.name)), !c.removed) << c.name;
  EXPECT_EQ(Get(L(keptName)), "picture");
  CloseHandle(here);

  // Once the keeper is gone what it kept is abandoned; what this process keeps stays until it
  // deletes it.
  keeper.Kill();
  keeper.Wait();
  EXPECT_EQ(PfRemoveStaleTemporaries(suite_.c_str(), "THV"), 3u);  // and THV3C, held no more
  EXPECT_FALSE(Exists(L(keptName)));
  EXPECT_FALSE(Exists(L(keptReplacement[0])));
  EXPECT_FALSE(Exists(L("kept.ini")));
  EXPECT_TRUE(Exists(L(own)));
  EXPECT_TRUE(DeleteFileA(ownName));
  holder.Kill();
  holder.Wait();

  // Without a prefix only the layer's own temporaries are looked at.
  Put(L("THV4D.tmp"), "x");
  Put(L(".y." + dead + "-1.tmp~"), "x");
  EXPECT_EQ(PfRemoveStaleTemporaries((suite_ + "\\").c_str(), nullptr), 1u);
  EXPECT_TRUE(Exists(L("THV4D.tmp")));
  EXPECT_FALSE(Exists(L(".y." + dead + "-1.tmp~")));
  EXPECT_EQ(PfRemoveStaleTemporaries(S("missing").c_str(), "THV"), 0u);
}

// A name kept by GetTempFileNameA stays kept when a replacement of this process puts a new
// file at it (the profile functions write that way); a file deleted by other means is let go.
TEST_F(Files, AKeptNameStaysKeptThroughItsReplacements) {
  char name[MAX_PATH];
  ASSERT_NE(GetTempFileNameA(suite_.c_str(), "THV", 0, name), 0u);
  ASSERT_TRUE(WritePrivateProfileStringA("Design", "Key", "1", name));
  ASSERT_TRUE(PfReplaceFileContents(name, "[Design]\r\nKey=2\r\n", 17, FALSE));
  EXPECT_EQ(PfRemoveStaleTemporaries(suite_.c_str(), "THV"), 0u);
  char value[8] = {};
  GetPrivateProfileStringA("Design", "Key", "", value, sizeof value, name);
  EXPECT_STREQ(value, "2");
  EXPECT_TRUE(DeleteFileA(name));
}

// A kept name's file that leaves the name (moved to a final name, or replaced by a move) is
// kept no more: its descriptor goes, so that a program naming and moving thousands of files
// runs out of none.
TEST_F(Files, AKeptFileMovedAwayIsKeptNoMore) {
  auto open = [] {
    int n = 0;
    if (DIR* d = opendir("/proc/self/fd")) {
      while (readdir(d)) ++n;
      closedir(d);
    }
    return n;
  };
  const int before = open();
  for (int i = 0; i < 300; ++i) {
    char name[MAX_PATH];
    ASSERT_NE(GetTempFileNameA(suite_.c_str(), "THV", 0, name), 0u);
    const std::string final = S("final" + std::to_string(i % 2) + ".bmp");
    ASSERT_TRUE(MoveFileExA(name, final.c_str(), MOVEFILE_REPLACE_EXISTING)) << i;
  }
  EXPECT_LT(open(), before + 16);
  // A replacement by a move of one kept name over another lets both go.
  char a[MAX_PATH], b[MAX_PATH];
  ASSERT_NE(GetTempFileNameA(suite_.c_str(), "THV", 0, a), 0u);
  ASSERT_NE(GetTempFileNameA(suite_.c_str(), "THV", 0, b), 0u);
  ASSERT_TRUE(MoveFileExA(a, b, MOVEFILE_REPLACE_EXISTING));
  EXPECT_LT(open(), before + 16);
  EXPECT_TRUE(DeleteFileA(b));
}

// The writer of a replacement in another PID namespace, whose process id names no process
// here (the id of a process that is gone): its temporary is kept while it writes.
TEST_F(Files, AReplacementInAnotherPidNamespaceIsKeptWhileItWrites) {
  if (access("/usr/bin/unshare", X_OK) != 0 || geteuid() != 0)
    GTEST_SKIP() << "needs unshare and root for a PID namespace";
  auto gone = pftest::ChildProcess::Start("exit_at_once");
  const pid_t dead = gone.pid();
  ASSERT_EQ(gone.Wait(), 0);
  // In the namespace the shell is process 1; the writer it starts gets the id `dead`.
  char self[4096];
  const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  ASSERT_GT(n, 0);
  self[n] = 0;
  const std::string script =
      "echo " + std::to_string(dead - 1) + " > /proc/sys/kernel/ns_last_pid && \"$0\" \"$@\"";
  std::vector<std::string> argv_s = {
      "unshare", "--pid",  "--fork", "--mount-proc", "--kill-child",
      "/bin/sh", "-c",     script,   self,           "--pf-child=keep_temporaries",
      suite_,    L("kept")};
  std::vector<char*> argv;
  for (auto& a : argv_s) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t ns = -1;
  ASSERT_EQ(posix_spawn(&ns, "/usr/bin/unshare", nullptr, nullptr, argv.data(), environ), 0);
  const bool started = AwaitFile(L("kept"));
  const auto temporaries =
      NamesIn(linux_, [](const std::string& e) { return IsTemporaryOf(e, "kept.ini"); });
  const std::string expected = temporaries.empty() ? "" : temporaries[0];
  if (started) {
    ASSERT_EQ(temporaries.size(), 1u);
    EXPECT_EQ(expected.rfind(".kept.ini." + std::to_string(dead) + "-", 0), 0u) << expected;
    EXPECT_EQ(PfRemoveStaleTemporaries(suite_.c_str(), "THV"), 0u);
    EXPECT_TRUE(Exists(L(expected)));
  }
  kill(ns, SIGKILL);
  waitpid(ns, nullptr, 0);
  // Gone with its namespace, its temporaries are abandoned.
  EXPECT_TRUE(pftest::WaitUntil(
      [&] {
        PfRemoveStaleTemporaries(suite_.c_str(), "THV");
        return !Exists(L(expected));
      },
      "the sweep of the gone writer's temporary"));
  EXPECT_TRUE(
      NamesIn(linux_, [](const std::string& e) { return e.compare(0, 3, "THV") == 0; }).empty());
}

// Sets the process's umask for a scope.
class ScopedUmask {
 public:
  explicit ScopedUmask(mode_t mask) : old_(umask(mask)) {}
  ~ScopedUmask() { umask(old_); }

 private:
  mode_t old_;
};

mode_t ModeOf(const std::string& linuxPath) {
  struct stat st;
  return stat(linuxPath.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

TEST_F(Files, NewFilesGetTheirKindsMode) {
  for (mode_t mask : {022, 077}) {
    ScopedUmask scoped(mask);
    std::string tag = std::to_string(mask);
    char name[MAX_PATH];
    ASSERT_NE(GetTempFileNameA(suite_.c_str(), "t", 0, name), 0u);
    std::string temp;
    ASSERT_TRUE(pf::ResolvePath(name, temp));
    EXPECT_EQ(ModeOf(temp), 0600u) << tag;
    ASSERT_TRUE(PfReplaceFileContents(S("user" + tag).c_str(), "u", 1, TRUE));
    EXPECT_EQ(ModeOf(L("user" + tag)), 0666u & ~mask) << tag;
    ASSERT_TRUE(PfReplaceFileContents(S("own" + tag).c_str(), "o", 1, FALSE));
    EXPECT_EQ(ModeOf(L("own" + tag)), 0600u) << tag;
  }
}

TEST_F(Files, ReplacingKeepsTheModeAndLeavesNothingBehind) {
  Put(L("album.dat"), "old contents");
  ASSERT_EQ(chmod(L("album.dat").c_str(), 0640), 0);
  const char data[] = "new\0bytes";
  ASSERT_TRUE(PfReplaceFileContents(S("ALBUM.DAT").c_str(), data, sizeof data, TRUE));
  EXPECT_EQ(Get(L("album.dat")), std::string(data, sizeof data));
  EXPECT_EQ(ModeOf(L("album.dat")), 0640u);
  ASSERT_TRUE(PfReplaceFileContents(S("album.dat").c_str(), nullptr, 0, TRUE));
  EXPECT_EQ(Get(L("album.dat")), "");

  // A failure (a folder in the way, a missing folder) leaves what was there and no temporary.
  ASSERT_EQ(mkdir(L("folder").c_str(), 0700), 0);
  Put(L("folder/inside"), "kept");
  SetLastError(0);
  EXPECT_FALSE(PfReplaceFileContents(S("folder").c_str(), "x", 1, TRUE));
  EXPECT_NE(GetLastError(), (DWORD)ERROR_SUCCESS);
  EXPECT_EQ(Get(L("folder/inside")), "kept");
  EXPECT_FALSE(PfReplaceFileContents(S("missing\\file").c_str(), "x", 1, TRUE));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_PATH_NOT_FOUND);
  EXPECT_FALSE(PfReplaceFileContents(nullptr, "x", 1, TRUE));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_PARAMETER);
  std::vector<std::string> names;
  DIR* d = opendir(linux_.c_str());
  ASSERT_NE(d, nullptr);
  while (dirent* e = readdir(d))
    if (strcmp(e->d_name, ".") && strcmp(e->d_name, "..")) names.push_back(e->d_name);
  closedir(d);
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"album.dat", "folder"}));
}

TEST_F(Files, TheSweepRemovesOnlyTemporariesNoWriterKeeps) {
  pid_t gone = fork();
  ASSERT_GE(gone, 0);
  if (gone == 0) _exit(0);
  ASSERT_EQ(waitpid(gone, nullptr, 0), gone);
  auto temp = [&](const std::string& target, pid_t pid) {
    return L("." + target + "." + std::to_string(pid) + "-7.tmp~");
  };
  // A writer of the same file in another process, in the middle of its write.
  auto keeper = pftest::ChildProcess::Start("keep_temporaries", {suite_, L("kept")});
  ASSERT_TRUE(AwaitFile(L("kept")));
  const auto kept =
      NamesIn(linux_, [](const std::string& e) { return IsTemporaryOf(e, "kept.ini"); });
  ASSERT_EQ(kept.size(), 1u);
  std::string stale = temp("kept.ini", gone), own = temp("kept.ini", getpid()),
              parent = temp("kept.ini", getppid()), other = temp("other.bmp", gone),
              unlike = L(".kept.ini.x" + std::to_string(gone) + "-7.tmp~");
  for (const auto& path : {stale, own, parent, other, unlike}) Put(path, "partial");
  // A replacement of kept.ini takes the temporaries of kept.ini that no writer keeps; those of
  // other files stay for the sweep.
  ASSERT_TRUE(PfReplaceFileContents(S("kept.ini").c_str(), "BM", 2, TRUE));
  EXPECT_EQ(Get(L("kept.ini")), "BM");
  for (const auto& path : {stale, own, parent}) EXPECT_FALSE(Exists(path)) << path;
  for (const auto& path : {L(kept[0]), other, unlike}) EXPECT_TRUE(Exists(path)) << path;
  EXPECT_EQ(PfRemoveStaleTemporaries(suite_.c_str(), nullptr), 1u);
  EXPECT_FALSE(Exists(other));
  for (const auto& path : {L(kept[0]), unlike}) EXPECT_TRUE(Exists(path)) << path;
  keeper.Kill();
  keeper.Wait();
}

void DieBeforeRename(pf::ReplaceStage stage) {
  if (stage == pf::ReplaceStage::kBeforeRename) raise(SIGKILL);
}

// Replaces args[0] (suite path) and is killed just before its rename, its temporary named.
PF_CHILD(killed_before_rename) {
  pf::SetReplaceHook(&DieBeforeRename);
  PfReplaceFileContents(args.at(0).c_str(), "lost", 4, TRUE);
  return 1;
}

// A writer killed between naming its temporary and its rename leaves the temporary; the next
// replacement of that file removes it, in a folder of few files and in a crowded one (whose
// names are followed rather than listed each time), while a live writer's temporary and
// another file's stay.
TEST_F(Files, TheNextReplacementRemovesAKilledWritersTemporary) {
  for (int others : {0, 400}) {
    SCOPED_TRACE(std::to_string(others) + " other files");
    const std::string folder = "dead" + std::to_string(others);
    ASSERT_EQ(mkdir(L(folder).c_str(), 0700), 0);
    for (int i = 0; i < others; ++i) Put(L(folder + "/other" + std::to_string(i) + ".jpg"), "x");
    const std::string target = folder + "/picture.bmp";
    Put(L(target), "old");
    // Looked at once before the writer comes: a crowded folder's names are followed from here.
    ASSERT_TRUE(PfReplaceFileContents(S(target).c_str(), "first", 5, TRUE));
    auto killed = pftest::ChildProcess::Start("killed_before_rename", {S(target)});
    EXPECT_EQ(killed.Wait(), 128 + SIGKILL);
    auto left =
        NamesIn(L(folder), [](const std::string& e) { return IsTemporaryOf(e, "picture.bmp"); });
    ASSERT_EQ(left.size(), 1u);
    auto keeper = pftest::ChildProcess::Start("keep_temporaries", {S(folder), L(folder + "/kept")});
    ASSERT_TRUE(AwaitFile(L(folder + "/kept")));
    const auto kept =
        NamesIn(L(folder), [](const std::string& e) { return IsTemporaryOf(e, "kept.ini"); });
    ASSERT_EQ(kept.size(), 1u);
    const std::string another = L(folder + "/.another.bmp.1-1.tmp~");
    Put(another, "partial");
    ASSERT_TRUE(PfReplaceFileContents(S(target).c_str(), "second", 6, TRUE));
    EXPECT_EQ(Get(L(target)), "second");
    EXPECT_FALSE(Exists(L(folder + "/" + left[0])));
    EXPECT_TRUE(Exists(L(folder + "/" + kept[0])));
    EXPECT_TRUE(Exists(another));
    keeper.Kill();
    keeper.Wait();
  }
}

// What a streaming writer does: writes its pieces, or gives up with an error (0: without
// setting one).
struct StreamWriter {
  std::vector<std::string> pieces;
  DWORD error = ERROR_SUCCESS;
  bool giveUp = false;
  static BOOL CALLBACK Write(HANDLE file, LPVOID context) {
    auto* w = static_cast<StreamWriter*>(context);
    for (const auto& piece : w->pieces) {
      DWORD done = 0;
      if (!WriteFile(file, piece.data(), static_cast<DWORD>(piece.size()), &done, nullptr))
        return FALSE;
    }
    if (!w->giveUp) return TRUE;
    SetLastError(w->error);
    return FALSE;
  }
};

// What the child below marks once its replacement has put its file in place.
std::string g_renamedMark;

void StopAfterRename(pf::ReplaceStage stage) {
  if (stage != pf::ReplaceStage::kAfterRename) return;
  std::ofstream(g_renamedMark) << "renamed";
  raise(SIGSTOP);
}

// Saves args[0] (suite form) as the album save does, keeping a handle on the new file, and
// stops itself just after the rename, before it has taken that handle from the replacement;
// args[1] (Linux) is made then.
PF_CHILD(save_and_stop_after_rename) {
  g_renamedMark = args.at(1);
  pf::SetReplaceHook(&StopAfterRename);
  HANDLE kept = nullptr;
  StreamWriter writer{{"saved by the child"}};
  if (!PfReplaceFileStream(args.at(0).c_str(), StreamWriter::Write, &writer, TRUE, nullptr, &kept))
    return 1;
  CloseHandle(kept);
  return 0;
}

// A save stopped between its rename and its taking the new file holds the new file already:
// another program can neither replace it nor delete it meanwhile.
TEST_F(Files, ASaveStoppedJustAfterItsRenameHoldsTheNewFileAlready) {
  Put(L("album.alb"), "before");
  auto saver =
      pftest::ChildProcess::Start("save_and_stop_after_rename", {S("album.alb"), L("renamed")});
  ASSERT_TRUE(AwaitFile(L("renamed")));
  ASSERT_TRUE(pftest::WaitUntil([&] { return saver.Stopped(); }, "the saver's stop"));
  EXPECT_EQ(Get(L("album.alb")), "saved by the child");
  EXPECT_FALSE(PfReplaceFileContents(S("album.alb").c_str(), "other", 5, TRUE));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_SHARING_VIOLATION));
  EXPECT_FALSE(DeleteFileA(S("album.alb").c_str()));
  EXPECT_EQ(Get(L("album.alb")), "saved by the child");
  kill(saver.pid(), SIGCONT);
  EXPECT_EQ(saver.Wait(), 0);
  EXPECT_TRUE(PfReplaceFileContents(S("album.alb").c_str(), "other", 5, TRUE));
}

std::string ReadHandle(HANDLE file) {
  std::string out;
  char buffer[64];
  DWORD got = 0;
  while (ReadFile(file, buffer, sizeof buffer, &got, nullptr) && got) out.append(buffer, got);
  return out;
}

TEST_F(Files, StreamedReplacementWritesInPiecesAndKeepsTheFileItPutInPlace) {
  Put(L("album.alb"), "old contents");
  ASSERT_EQ(chmod(L("album.alb").c_str(), 0640), 0);
  StreamWriter writer{{"first ", "", "second"}};
  HANDLE kept = nullptr;
  ASSERT_TRUE(PfReplaceFileStream(S("album.alb").c_str(), StreamWriter::Write, &writer, TRUE,
                                  nullptr, &kept));
  ASSERT_NE(kept, nullptr);
  ASSERT_NE(kept, INVALID_HANDLE_VALUE);
  EXPECT_EQ(Get(L("album.alb")), "first second");
  EXPECT_EQ(ModeOf(L("album.alb")), 0640u);
  // The kept handle reads, lets others read, and refuses writers as a shared read does.
  HANDLE reader = Open(S("album.alb"), GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING);
  EXPECT_NE(reader, INVALID_HANDLE_VALUE);
  CloseHandle(reader);
  EXPECT_EQ(Open(S("album.alb"), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING),
            INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_SHARING_VIOLATION);
  // The kept handle does not share deleting: the layer's replacements keep off the name while
  // it is open. Another program's file put at the name leaves the kept handle on its file.
  SetLastError(0);
  EXPECT_FALSE(PfReplaceFileContents(S("album.alb").c_str(), "other", 5, TRUE));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_SHARING_VIOLATION);
  Put(L("outside"), "other");
  ASSERT_EQ(rename(L("outside").c_str(), L("album.alb").c_str()), 0);
  EXPECT_EQ(ReadHandle(kept), "first second");
  EXPECT_TRUE(CloseHandle(kept));
  EXPECT_EQ(Get(L("album.alb")), "other");

  // Without a handle asked for, nothing stays open.
  const size_t handles = pf::OpenHandleCount();
  StreamWriter plain{{"plain"}};
  ASSERT_TRUE(PfReplaceFileStream(S("new.alb").c_str(), StreamWriter::Write, &plain, TRUE, nullptr,
                                  nullptr));
  EXPECT_EQ(Get(L("new.alb")), "plain");
  EXPECT_EQ(pf::OpenHandleCount(), handles);
}

TEST_F(Files, StreamedReplacementThatFailsLeavesTheOldFileAndSaysWhy) {
  Put(L("album.alb"), "old contents");
  const struct {
    const char* name;
    const char* target;
    bool giveUp;
    DWORD writerError, error;
  } cases[] = {
      {"writer's own error", "album.alb", true, ERROR_DISK_FULL, ERROR_DISK_FULL},
      {"writer without an error", "album.alb", true, ERROR_SUCCESS, ERROR_WRITE_FAULT},
      {"missing folder", "missing\\album.alb", false, ERROR_SUCCESS, ERROR_PATH_NOT_FOUND},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    StreamWriter writer{{"partial"}, c.writerError, c.giveUp};
    HANDLE kept = INVALID_HANDLE_VALUE;
    SetLastError(ERROR_SUCCESS);
    EXPECT_FALSE(PfReplaceFileStream(S(c.target).c_str(), StreamWriter::Write, &writer, TRUE,
                                     nullptr, &kept));
    EXPECT_EQ(GetLastError(), c.error);
    EXPECT_EQ(kept, nullptr);
    EXPECT_EQ(Get(L("album.alb")), "old contents");
  }
  EXPECT_FALSE(
      PfReplaceFileStream(S("album.alb").c_str(), nullptr, nullptr, TRUE, nullptr, nullptr));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_PARAMETER);
  std::vector<std::string> names;
  DIR* d = opendir(linux_.c_str());
  ASSERT_NE(d, nullptr);
  while (dirent* e = readdir(d))
    if (strcmp(e->d_name, ".") && strcmp(e->d_name, "..")) names.push_back(e->d_name);
  closedir(d);
  EXPECT_EQ(names, (std::vector<std::string>{"album.alb"}));
}

// The names of a folder (Linux), sorted, without "." and "..".
std::vector<std::string> NamesIn(const std::string& folder) {
  std::vector<std::string> names;
  if (DIR* d = opendir(folder.c_str())) {
    while (dirent* e = readdir(d))
      if (strcmp(e->d_name, ".") && strcmp(e->d_name, "..")) names.push_back(e->d_name);
    closedir(d);
  }
  std::sort(names.begin(), names.end());
  return names;
}

// Replacing a file keeps the share rules of MoveFileExA between processes: a file that another
// process holds without sharing delete is replaced neither whole nor streamed
// (ERROR_SHARING_VIOLATION, nothing written, no temporary left); one held sharing delete is.
TEST_F(Files, ReplacementKeepsTheShareRulesBetweenProcesses) {
  const struct {
    const char* name;
    DWORD access, share;
    bool replaced;
  } holders[] = {
      {"reader.alb", GENERIC_READ, FILE_SHARE_READ, false},
      {"writer.alb", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, false},
      {"sharing.alb", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, true},
  };
  std::vector<pftest::ChildProcess> children;
  for (const auto& h : holders) {
    Put(L(h.name), "held");
    children.push_back(pftest::ChildProcess::Start(
        "hold_file", {S(h.name), std::to_string(h.access), std::to_string(h.share),
                      L(std::string(h.name) + ".ready")}));
  }
  for (const auto& h : holders) ASSERT_TRUE(AwaitFile(L(std::string(h.name) + ".ready")));
  Put(L("other.alb"), "other");
  for (const auto& h : holders) {
    SCOPED_TRACE(h.name);
    if (!h.replaced) {
      SetLastError(0);
      EXPECT_FALSE(
          MoveFileExA(S("other.alb").c_str(), S(h.name).c_str(), MOVEFILE_REPLACE_EXISTING));
      EXPECT_EQ(GetLastError(), (DWORD)ERROR_SHARING_VIOLATION);
    }
    SetLastError(0);
    EXPECT_EQ(PfReplaceFileContents(S(h.name).c_str(), "whole", 5, TRUE) != FALSE, h.replaced);
    if (!h.replaced) {
      EXPECT_EQ(GetLastError(), (DWORD)ERROR_SHARING_VIOLATION);
    }
    StreamWriter writer{{"streamed"}};
    HANDLE kept = nullptr;
    SetLastError(0);
    EXPECT_EQ(PfReplaceFileStream(S(h.name).c_str(), StreamWriter::Write, &writer, TRUE, nullptr,
                                  &kept) != FALSE,
              h.replaced);
    if (!h.replaced) {
      EXPECT_EQ(GetLastError(), (DWORD)ERROR_SHARING_VIOLATION);
    }
    if (kept) CloseHandle(kept);
    EXPECT_EQ(Get(L(h.name)), h.replaced ? "streamed" : "held");
  }
  for (auto& c : children) {
    c.Kill();
    c.Wait();
  }
  EXPECT_EQ(NamesIn(linux_),
            (std::vector<std::string>{"other.alb", "reader.alb", "reader.alb.ready", "sharing.alb",
                                      "sharing.alb.ready", "writer.alb", "writer.alb.ready"}));
}

// What a streaming writer that opens the file it replaces does: writes, then opens the target
// for reading without sharing delete, as another holder would while the new file is written.
struct OpeningWriter {
  std::string target;
  HANDLE opened = INVALID_HANDLE_VALUE;
  static BOOL CALLBACK Write(HANDLE file, LPVOID context) {
    auto* w = static_cast<OpeningWriter*>(context);
    DWORD done = 0;
    if (!WriteFile(file, "late", 4, &done, nullptr)) return FALSE;
    w->opened = CreateFileA(w->target.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                            OPEN_EXISTING, 0, nullptr);
    return TRUE;
  }
};

// The caller's own handle on the file it replaces does not keep it from being replaced; any
// other open does (another handle of the same process, a handle given that is on another file,
// a holder that comes while the new contents are written).
// Opens the file (suite path) for reading, sharing only reading, again and again until the
// flag file exists; each time, before letting go, checks that the name still names the file it
// holds. Writes "<opens> <held files replaced>" to the result file.
PF_CHILD(open_while_replaced) {
  const std::string path = args.at(0), done = args.at(1), result = args.at(2);
  long opens = 0, replacedWhileHeld = 0;
  struct stat st;
  while (stat(done.c_str(), &st) != 0) {
    HANDLE h = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0,
                           nullptr);
    if (h == INVALID_HANDLE_VALUE) {
      if (GetLastError() != ERROR_SHARING_VIOLATION) return 1;
      continue;
    }
    ++opens;
    char buffer[64];
    DWORD got = 0;
    ReadFile(h, buffer, sizeof buffer, &got, nullptr);
    HANDLE named =
        CreateFileA(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, 0, nullptr);
    BY_HANDLE_FILE_INFORMATION a{}, b{};
    if (named == INVALID_HANDLE_VALUE || !GetFileInformationByHandle(h, &a) ||
        !GetFileInformationByHandle(named, &b) || a.nFileIndexLow != b.nFileIndexLow ||
        a.nFileIndexHigh != b.nFileIndexHigh || a.dwVolumeSerialNumber != b.dwVolumeSerialNumber)
      ++replacedWhileHeld;
    if (named != INVALID_HANDLE_VALUE) CloseHandle(named);
    CloseHandle(h);
    if (opens == 1) std::ofstream(result + ".started") << "";
  }
  std::ofstream(result) << opens << " " << replacedWhileHeld;
  return 0;
}

// A process replacing a file and one opening it without sharing delete: every replacement is
// refused with ERROR_SHARING_VIOLATION or happens while no open holds the file, as Windows
// does the check and the rename in one step.
TEST_F(Files, AReplacementNeverReplacesAFileHeldWithoutDeleteSharing) {
  Put(L("album.alb"), "0");
  auto opener =
      pftest::ChildProcess::Start("open_while_replaced", {S("album.alb"), L("done"), L("result")});
  ASSERT_TRUE(AwaitFile(L("result.started")));
  int replaced = 0;
  for (int i = 1; i <= 400; ++i) {
    const std::string text = std::to_string(i);
    SetLastError(0);
    BOOL ok;
    if (i % 2) {
      ok = PfReplaceFileContents(S("album.alb").c_str(), text.data(), DWORD(text.size()), TRUE);
    } else {
      StreamWriter writer{{text}};
      ok = PfReplaceFileStream(S("album.alb").c_str(), StreamWriter::Write, &writer, TRUE, nullptr,
                               nullptr);
    }
    if (ok) {
      ++replaced;
    } else {
      ASSERT_EQ(GetLastError(), (DWORD)ERROR_SHARING_VIOLATION) << i;
    }
  }
  Put(L("done"), "");
  ASSERT_EQ(opener.Wait(), 0);
  long opens = -1, replacedWhileHeld = -1;
  std::istringstream(Get(L("result"))) >> opens >> replacedWhileHeld;
  EXPECT_GT(opens, 0);
  EXPECT_EQ(replacedWhileHeld, 0) << "of " << opens << " opens; " << replaced << " replacements";
}

// The delete by name of a file one holds: only while the name names it, and no rename or
// delete of another comes between.
TEST_F(Files, DeletingAHeldFileByName) {
  HANDLE h = Open(S("new.alb"), GENERIC_READ, FILE_SHARE_READ, CREATE_NEW);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  EXPECT_TRUE(PfDeleteHeldFile(S("new.alb").c_str(), h));  // its own share mode does not count
  EXPECT_FALSE(Exists(L("new.alb")));
  CloseHandle(h);

  Put(L("held.alb"), "");
  h = Open(S("held.alb"), GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING);
  HANDLE other = Open(S("held.alb"), GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING);
  ASSERT_NE(other, INVALID_HANDLE_VALUE);
  SetLastError(0);
  EXPECT_FALSE(PfDeleteHeldFile(S("held.alb").c_str(), h));  // another open's share mode does
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_SHARING_VIOLATION);
  CloseHandle(other);
  // Another file put at the name stays.
  Put(L("another.alb"), "another program's album");
  ASSERT_EQ(rename(L("another.alb").c_str(), L("held.alb").c_str()), 0);
  SetLastError(0);
  EXPECT_FALSE(PfDeleteHeldFile(S("held.alb").c_str(), h));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(Get(L("held.alb")), "another program's album");
  CloseHandle(h);
}

TEST_F(Files, StreamedReplacementDiscountsOnlyTheCallersOwnHandle) {
  Put(L("album.alb"), "old");
  Put(L("else.alb"), "else");
  HANDLE own = Open(S("album.alb"), GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING);
  HANDLE elsewhere = Open(S("else.alb"), GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING);
  ASSERT_NE(own, INVALID_HANDLE_VALUE);
  ASSERT_NE(elsewhere, INVALID_HANDLE_VALUE);
  StreamWriter writer{{"new"}};
  for (HANDLE given : {HANDLE(nullptr), elsewhere}) {
    SetLastError(0);
    EXPECT_FALSE(PfReplaceFileStream(S("album.alb").c_str(), StreamWriter::Write, &writer, TRUE,
                                     given, nullptr));
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_SHARING_VIOLATION);
  }
  HANDLE second = Open(S("album.alb"), GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING);
  ASSERT_NE(second, INVALID_HANDLE_VALUE);
  SetLastError(0);
  EXPECT_FALSE(PfReplaceFileStream(S("album.alb").c_str(), StreamWriter::Write, &writer, TRUE, own,
                                   nullptr));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_SHARING_VIOLATION);
  CloseHandle(second);
  EXPECT_EQ(Get(L("album.alb")), "old");
  ASSERT_TRUE(PfReplaceFileStream(S("album.alb").c_str(), StreamWriter::Write, &writer, TRUE, own,
                                  nullptr));
  EXPECT_EQ(Get(L("album.alb")), "new");
  EXPECT_EQ(ReadHandle(own), "old");  // the caller's handle stays on the file it had
  CloseHandle(own);
  CloseHandle(elsewhere);

  OpeningWriter late{S("album.alb")};
  SetLastError(0);
  EXPECT_FALSE(PfReplaceFileStream(S("album.alb").c_str(), OpeningWriter::Write, &late, TRUE,
                                   nullptr, nullptr));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_SHARING_VIOLATION);
  ASSERT_NE(late.opened, INVALID_HANDLE_VALUE);
  CloseHandle(late.opened);
  EXPECT_EQ(Get(L("album.alb")), "new");
  EXPECT_EQ(NamesIn(linux_), (std::vector<std::string>{"album.alb", "else.alb"}));
}

// A read-only file (no write bits, also for root) is refused by every replacement as
// DeleteFileA and MoveFileExA refuse it (ERROR_ACCESS_DENIED), also through a link; made
// writable again it is replaced.
TEST_F(Files, ReplacementRefusesReadOnlyFiles) {
  Put(L("ro.alb"), "kept");
  Put(L("other.alb"), "other");
  ASSERT_EQ(chmod(L("ro.alb").c_str(), 0444), 0);
  ASSERT_EQ(symlink("ro.alb", L("link.alb").c_str()), 0);
  SetLastError(0);
  EXPECT_FALSE(DeleteFileA(S("ro.alb").c_str()));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_ACCESS_DENIED);
  SetLastError(0);
  EXPECT_FALSE(MoveFileExA(S("other.alb").c_str(), S("ro.alb").c_str(), MOVEFILE_REPLACE_EXISTING));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_ACCESS_DENIED);
  for (const char* name : {"ro.alb", "link.alb"}) {
    SCOPED_TRACE(name);
    SetLastError(0);
    EXPECT_FALSE(PfReplaceFileContents(S(name).c_str(), "new", 3, TRUE));
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_ACCESS_DENIED);
    StreamWriter writer{{"new"}};
    SetLastError(0);
    EXPECT_FALSE(
        PfReplaceFileStream(S(name).c_str(), StreamWriter::Write, &writer, TRUE, nullptr, nullptr));
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_ACCESS_DENIED);
  }
  EXPECT_EQ(Get(L("ro.alb")), "kept");
  EXPECT_EQ(ModeOf(L("ro.alb")), 0444u);
  ASSERT_TRUE(SetFileAttributesA(S("ro.alb").c_str(), FILE_ATTRIBUTE_NORMAL));
  ASSERT_TRUE(PfReplaceFileContents(S("link.alb").c_str(), "new", 3, TRUE));
  EXPECT_EQ(Get(L("ro.alb")), "new");
  EXPECT_EQ(NamesIn(linux_), (std::vector<std::string>{"link.alb", "other.alb", "ro.alb"}));
}

// A replacement through a symbolic link writes the file the link names, whatever the length
// of its name (here longer than MAX_PATH), and the link stays; the ini writer does the same. A
// link that cannot be followed (a loop) is refused and stays as it was; a dangling link is
// replaced itself.
TEST_F(Files, ReplacementFollowsAFinalLink) {
  std::string deep;
  for (char c = 'a'; c < 'g'; ++c) {
    deep += std::string(50, c) + "/";
    ASSERT_EQ(mkdir(L(deep).c_str(), 0700), 0);
  }
  const std::string target = L(deep + "target.alb");
  ASSERT_GT(target.size(), size_t{MAX_PATH});
  Put(target, "old");
  ASSERT_EQ(chmod(target.c_str(), 0640), 0);
  ASSERT_EQ(symlink(target.c_str(), L("link.alb").c_str()), 0);
  ASSERT_EQ(symlink("link.alb", L("chain.alb").c_str()), 0);
  auto isLink = [&](const std::string& name) {
    struct stat st;
    return lstat(L(name).c_str(), &st) == 0 && S_ISLNK(st.st_mode);
  };
  ASSERT_TRUE(PfReplaceFileContents(S("link.alb").c_str(), "whole", 5, TRUE));
  EXPECT_EQ(Get(target), "whole");
  StreamWriter writer{{"streamed"}};
  HANDLE kept = nullptr;
  ASSERT_TRUE(PfReplaceFileStream(S("chain.alb").c_str(), StreamWriter::Write, &writer, TRUE,
                                  nullptr, &kept));
  EXPECT_EQ(ReadHandle(kept), "streamed");
  CloseHandle(kept);
  EXPECT_EQ(Get(target), "streamed");
  EXPECT_EQ(ModeOf(target), 0640u);
  EXPECT_TRUE(isLink("link.alb"));
  EXPECT_TRUE(isLink("chain.alb"));
  EXPECT_EQ(NamesIn(L(deep)), (std::vector<std::string>{"target.alb"}));

  Put(L("real.ini"), "[s]\r\nk=1\r\n");
  ASSERT_EQ(symlink("real.ini", L("link.ini").c_str()), 0);
  ASSERT_TRUE(WritePrivateProfileStringA("s", "k", "2", S("link.ini").c_str()));
  EXPECT_TRUE(isLink("link.ini"));
  EXPECT_NE(Get(L("real.ini")).find("k=2"), std::string::npos);

  ASSERT_EQ(symlink("loop-b", L("loop-a").c_str()), 0);
  ASSERT_EQ(symlink("loop-a", L("loop-b").c_str()), 0);
  SetLastError(0);
  EXPECT_FALSE(PfReplaceFileContents(S("loop-a").c_str(), "x", 1, TRUE));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_CANT_RESOLVE_FILENAME);
  SetLastError(0);
  EXPECT_FALSE(PfReplaceFileStream(S("loop-b").c_str(), StreamWriter::Write, &writer, TRUE, nullptr,
                                   nullptr));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_CANT_RESOLVE_FILENAME);
  EXPECT_TRUE(isLink("loop-a"));
  EXPECT_TRUE(isLink("loop-b"));

  ASSERT_EQ(symlink("missing.alb", L("dangling.alb").c_str()), 0);
  ASSERT_TRUE(PfReplaceFileContents(S("dangling.alb").c_str(), "made", 4, TRUE));
  EXPECT_FALSE(isLink("dangling.alb"));
  EXPECT_EQ(Get(L("dangling.alb")), "made");
  EXPECT_EQ(NamesIn(linux_),
            (std::vector<std::string>{std::string(50, 'a'), "chain.alb", "dangling.alb", "link.alb",
                                      "link.ini", "loop-a", "loop-b", "real.ini"}));
}

TEST_F(Files, FullPathsAndFolders) {
  char saved[MAX_PATH];
  ASSERT_GT(GetCurrentDirectoryA(MAX_PATH, saved), 0u);
  ASSERT_TRUE(SetCurrentDirectoryA(suite_.c_str()));
  char cur[MAX_PATH];
  ASSERT_EQ(GetCurrentDirectoryA(MAX_PATH, cur), suite_.size());
  EXPECT_EQ(std::string(cur), suite_);
  EXPECT_EQ(GetCurrentDirectoryA(2, cur), suite_.size() + 1);

  struct {
    std::string in, out, part;
  } cases[] = {
      {"a.txt", suite_ + "\\a.txt", "a.txt"},
      {"sub\\..\\b.txt", suite_ + "\\b.txt", "b.txt"},
      {".\\x\\.\\y", suite_ + "\\x\\y", "y"},
      {"C:\\a\\b\\..\\c", "C:\\a\\c", "c"},
      {"C:/a//b/", "C:\\a\\b\\", ""},
      {"C:\\..\\..", "C:\\", ""},
      {"\\top\\f", "C:\\top\\f", "f"},
      {"C:rel", suite_ + "\\rel", "rel"},
      {"D:\\x\\\x95\x5C", "D:\\x\\\x95\x5C", "\x95\x5C"},
  };
  for (auto& c : cases) {
    char out[MAX_PATH];
    LPSTR part = reinterpret_cast<LPSTR>(1);
    DWORD n = GetFullPathNameA(c.in.c_str(), MAX_PATH, out, &part);
    EXPECT_EQ(std::string(out, n), c.out) << c.in;
    if (c.part.empty()) {
      EXPECT_EQ(part, nullptr) << c.in;
    } else {
      EXPECT_STREQ(part, c.part.c_str()) << c.in;
    }
  }
  char small[4];
  EXPECT_EQ(GetFullPathNameA("a.txt", 4, small, nullptr), suite_.size() + 7);
  EXPECT_FALSE(SetCurrentDirectoryA(S("nowhere").c_str()));
  ASSERT_TRUE(SetCurrentDirectoryA(saved));

  char win[MAX_PATH], sys[MAX_PATH];
  ASSERT_GT(GetWindowsDirectoryA(win, MAX_PATH), 0u);
  ASSERT_GT(GetSystemDirectoryA(sys, MAX_PATH), 0u);
  EXPECT_EQ(std::string(win), pf::ToSuitePath(pftest::TestDataFolder() + "/Windows"));
  EXPECT_EQ(std::string(sys), std::string(win) + "\\System");
  EXPECT_EQ(GetFileAttributesA(sys), (DWORD)FILE_ATTRIBUTE_DIRECTORY);
  EXPECT_EQ(GetWindowsDirectoryA(win, 1), strlen(win) + 1);

  char shortName[MAX_PATH];
  EXPECT_EQ(GetShortPathNameA(sys, shortName, MAX_PATH), strlen(sys));
  EXPECT_STREQ(shortName, sys);
  EXPECT_EQ(GetLongPathNameA(S("missing").c_str(), shortName, MAX_PATH), 0u);
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_FILE_NOT_FOUND);
}

TEST_F(Files, DrivesAndFreeSpace) {
  EXPECT_EQ(GetLogicalDrives() & (1u << 2), 1u << 2);
  EXPECT_EQ(GetLogicalDrives() & (1u << 16), 0u);
  ASSERT_TRUE(PfSetDrive('Q', linux_.c_str()));
  EXPECT_EQ(GetLogicalDrives() & (1u << 16), 1u << 16);
  EXPECT_EQ(GetDriveTypeA("Q:\\"), (UINT)DRIVE_FIXED);
  PfSetDrive('Q', nullptr);
  EXPECT_EQ(GetDriveTypeA("Q:\\"), (UINT)DRIVE_NO_ROOT_DIR);
  EXPECT_EQ(GetDriveTypeA("C:\\"), (UINT)DRIVE_FIXED);

  DWORD spc, bps, freeClusters, total;
  ASSERT_TRUE(GetDiskFreeSpaceA(suite_.c_str(), &spc, &bps, &freeClusters, &total));
  EXPECT_EQ(bps, 512u);
  EXPECT_GE(total, freeClusters);
  ULARGE_INTEGER avail, totalBytes, freeBytes;
  ASSERT_TRUE(GetDiskFreeSpaceExA(suite_.c_str(), &avail, &totalBytes, &freeBytes));
  struct statvfs vfs;
  ASSERT_EQ(statvfs(linux_.c_str(), &vfs), 0);
  EXPECT_EQ(totalBytes.QuadPart, (ULONGLONG)vfs.f_blocks * vfs.f_frsize);
  EXPECT_GE(freeBytes.QuadPart, avail.QuadPart);
  EXPECT_FALSE(GetDiskFreeSpaceExA(S("missing").c_str(), &avail, nullptr, nullptr));
}

TEST_F(Files, SixteenBitFileFunctions) {
  HFILE f = _lcreat(S("old.dat").c_str(), 0);
  ASSERT_NE(f, HFILE_ERROR);
  EXPECT_EQ(_lwrite(f, "abcdef", 6), 6u);
  EXPECT_EQ(_llseek(f, 2, FILE_BEGIN), 2);
  char buf[8];
  EXPECT_EQ(_lread(f, buf, 8), 4u);
  EXPECT_EQ(std::string(buf, 4), "cdef");
  EXPECT_EQ(_lclose(f), 0);
  f = _lopen(S("old.dat").c_str(), OF_READ | OF_SHARE_EXCLUSIVE);
  ASSERT_NE(f, HFILE_ERROR);
  EXPECT_EQ(_lopen(S("old.dat").c_str(), OF_READ | OF_SHARE_DENY_NONE), HFILE_ERROR);
  EXPECT_EQ(_lwrite(f, "x", 1), (UINT)HFILE_ERROR);
  EXPECT_EQ(_lclose(f), 0);
  EXPECT_EQ(_lopen(S("none.dat").c_str(), OF_READ), HFILE_ERROR);
}

// ---- times ------------------------------------------------------------------------------

FILETIME Ft(uint64_t ticks) {
  FILETIME ft;
  ft.dwLowDateTime = static_cast<DWORD>(ticks);
  ft.dwHighDateTime = static_cast<DWORD>(ticks >> 32);
  return ft;
}
uint64_t Ticks(const FILETIME& ft) {
  return (static_cast<uint64_t>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
}

TEST(FileTimes, SystemTimeAgreesWithGlibc) {
  // Known points first.
  SYSTEMTIME st;
  FILETIME ft = Ft(0);
  ASSERT_TRUE(FileTimeToSystemTime(&ft, &st));
  EXPECT_EQ(st.wYear, 1601);
  EXPECT_EQ(st.wMonth, 1);
  EXPECT_EQ(st.wDay, 1);
  EXPECT_EQ(st.wDayOfWeek, 1);  // a Monday
  ft = Ft(116444736000000000ULL);
  ASSERT_TRUE(FileTimeToSystemTime(&ft, &st));
  EXPECT_EQ(st.wYear, 1970);
  EXPECT_EQ(st.wDayOfWeek, 4);  // a Thursday
  // Then a spread of instants between 1901 and 2200 against gmtime_r.
  uint64_t seed = 12345;
  for (int i = 0; i < 5000; ++i) {
    seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
    int64_t secs = -2145916800LL + static_cast<int64_t>((seed >> 20) % 9467280000ULL);
    unsigned ms = static_cast<unsigned>(seed % 1000);
    time_t t = static_cast<time_t>(secs);
    struct tm tm;
    ASSERT_TRUE(gmtime_r(&t, &tm));
    uint64_t ticks = static_cast<uint64_t>(secs + 11644473600LL) * 10000000ULL + ms * 10000ULL;
    ft = Ft(ticks);
    ASSERT_TRUE(FileTimeToSystemTime(&ft, &st));
    ASSERT_EQ(st.wYear, tm.tm_year + 1900);
    ASSERT_EQ(st.wMonth, tm.tm_mon + 1);
    ASSERT_EQ(st.wDay, tm.tm_mday);
    ASSERT_EQ(st.wDayOfWeek, tm.tm_wday);
    ASSERT_EQ(st.wHour, tm.tm_hour);
    ASSERT_EQ(st.wMinute, tm.tm_min);
    ASSERT_EQ(st.wSecond, tm.tm_sec);
    ASSERT_EQ(st.wMilliseconds, ms);
    FILETIME back;
    ASSERT_TRUE(SystemTimeToFileTime(&st, &back));
    ASSERT_EQ(Ticks(back), ticks);
  }
  // Fields out of range are refused.
  SYSTEMTIME bad = {2001, 2, 0, 29, 0, 0, 0, 0};
  EXPECT_FALSE(SystemTimeToFileTime(&bad, &ft));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_PARAMETER);
  SYSTEMTIME leap = {2000, 2, 0, 29, 23, 59, 59, 999};
  EXPECT_TRUE(SystemTimeToFileTime(&leap, &ft));
  ft = Ft(0x8000000000000000ULL);
  EXPECT_FALSE(FileTimeToSystemTime(&ft, &st));
}

TEST(FileTimes, FixedClockLocalTimeAndDosTimes) {
  const char* oldTz = getenv("TZ");
  std::string saved = oldTz ? oldTz : "";
  setenv("TZ", "JST-9", 1);
  tzset();
  SYSTEMTIME fixed = {2024, 2, 0, 29, 22, 30, 15, 250};
  FILETIME now;
  ASSERT_TRUE(SystemTimeToFileTime(&fixed, &now));
  PfSetFixedTime(&now);
  SYSTEMTIME st;
  GetSystemTime(&st);
  EXPECT_EQ(st.wYear, 2024);
  EXPECT_EQ(st.wDay, 29);
  EXPECT_EQ(st.wHour, 22);
  EXPECT_EQ(st.wDayOfWeek, 4);  // a Thursday
  GetLocalTime(&st);            // nine hours later: 1 March
  EXPECT_EQ(st.wMonth, 3);
  EXPECT_EQ(st.wDay, 1);
  EXPECT_EQ(st.wHour, 7);
  EXPECT_EQ(st.wMilliseconds, 250);
  FILETIME sys, local, back;
  GetSystemTimeAsFileTime(&sys);
  EXPECT_EQ(Ticks(sys), Ticks(now));
  ASSERT_TRUE(FileTimeToLocalFileTime(&sys, &local));
  EXPECT_EQ(Ticks(local) - Ticks(sys), 9ULL * 3600 * 10000000);
  ASSERT_TRUE(LocalFileTimeToFileTime(&local, &back));
  EXPECT_EQ(Ticks(back), Ticks(sys));
  EXPECT_EQ(CompareFileTime(&sys, &local), -1);
  EXPECT_EQ(CompareFileTime(&local, &sys), 1);
  EXPECT_EQ(CompareFileTime(&sys, &back), 0);

  // FAT date/time: 2024-03-01 07:30:15 -> seconds rounded down to even.
  WORD date, time;
  ASSERT_TRUE(FileTimeToDosDateTime(&local, &date, &time));
  EXPECT_EQ(date, ((2024 - 1980) << 9) | (3 << 5) | 1);
  EXPECT_EQ(time, (7 << 11) | (30 << 5) | 7);
  FILETIME dos;
  ASSERT_TRUE(DosDateTimeToFileTime(date, time, &dos));
  ASSERT_TRUE(FileTimeToSystemTime(&dos, &st));
  EXPECT_EQ(st.wSecond, 14);
  EXPECT_EQ(st.wMilliseconds, 0);
  SYSTEMTIME early = {1979, 12, 0, 31, 0, 0, 0, 0};
  FILETIME e;
  ASSERT_TRUE(SystemTimeToFileTime(&early, &e));
  EXPECT_FALSE(FileTimeToDosDateTime(&e, &date, &time));
  EXPECT_FALSE(DosDateTimeToFileTime((44 << 9) | (13 << 5) | 1, 0, &dos));  // month 13

  PfSetFixedTime(nullptr);
  FILETIME real;
  GetSystemTimeAsFileTime(&real);
  EXPECT_GT(Ticks(real), Ticks(now));
  if (oldTz)
    setenv("TZ", saved.c_str(), 1);
  else
    unsetenv("TZ");
  tzset();
}

TEST_F(Files, FileTimesRoundTripThroughHandles) {
  HANDLE h = Open(S("t.bin"), GENERIC_READ | GENERIC_WRITE, 0, CREATE_ALWAYS);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  SYSTEMTIME when = {2003, 7, 0, 14, 9, 8, 7, 600};
  FILETIME write, access, got[3];
  ASSERT_TRUE(SystemTimeToFileTime(&when, &write));
  access = Ft(Ticks(write) + 1234567);
  ASSERT_TRUE(SetFileTime(h, nullptr, &access, &write));
  ASSERT_TRUE(GetFileTime(h, &got[0], &got[1], &got[2]));
  EXPECT_EQ(Ticks(got[1]), Ticks(access));
  EXPECT_EQ(Ticks(got[2]), Ticks(write));
  // A null or zero time leaves that one alone.
  FILETIME zero = Ft(0);
  ASSERT_TRUE(SetFileTime(h, nullptr, &zero, nullptr));
  ASSERT_TRUE(GetFileTime(h, nullptr, &got[1], &got[2]));
  EXPECT_EQ(Ticks(got[1]), Ticks(access));
  EXPECT_EQ(Ticks(got[2]), Ticks(write));
  CloseHandle(h);
  // Linux sees the same instant.
  struct stat st;
  ASSERT_EQ(stat(L("t.bin").c_str(), &st), 0);
  EXPECT_EQ(static_cast<int64_t>(st.st_mtim.tv_sec) * 10000000 + st.st_mtim.tv_nsec / 100 +
                116444736000000000LL,
            static_cast<int64_t>(Ticks(write)));
  WIN32_FIND_DATAA fd;
  HANDLE f = FindFirstFileA(S("t.bin").c_str(), &fd);
  ASSERT_NE(f, INVALID_HANDLE_VALUE);
  EXPECT_EQ(Ticks(fd.ftLastWriteTime), Ticks(write));
  FindClose(f);
  // The information of an open file agrees with stat.
  h = Open(S("t.bin"), GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING);
  BY_HANDLE_FILE_INFORMATION info;
  ASSERT_TRUE(GetFileInformationByHandle(h, &info));
  EXPECT_EQ(info.dwFileAttributes, (DWORD)FILE_ATTRIBUTE_ARCHIVE);
  EXPECT_EQ(Ticks(info.ftLastWriteTime), Ticks(write));
  EXPECT_EQ(info.nFileSizeLow, 0u);
  EXPECT_EQ(info.nNumberOfLinks, 1u);
  EXPECT_EQ((static_cast<uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow,
            static_cast<uint64_t>(st.st_ino));
  CloseHandle(h);
  // Setting times needs write access.
  h = Open(S("t.bin"), GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING);
  EXPECT_FALSE(SetFileTime(h, nullptr, nullptr, &write));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_ACCESS_DENIED);
  CloseHandle(h);
}

}  // namespace

}  // namespace files_test
