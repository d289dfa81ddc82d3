// File mappings: memory shared through a named segment (shm_open, see named.h), an unnamed
// memfd, or an open file; views over them with mmap.
//
// A view keeps its mapping object alive, so a process that closed its handle but still has a
// view stays a holder of the name, as on the platform.
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <map>

#include "kernel/handles_internal.h"
#include "kernel/named.h"
#include "platform/handles.h"
#include "platform/memory.h"
#include "platform/sync.h"

namespace pf {
namespace {

// Implements creating, opening, mapping, flushing and querying file mappings on top of POSIX
// descriptors. The create and open calls reduce each source to a MappingObject, which holds a
// descriptor, a base offset, a size and a protection, and hand out a handle to it. MapViewOfFileEx
// turns such a handle into an mmap and records the result in one process-wide table keyed by base
// address. Unmapping, flushing and VirtualQuery work from that table alone, under its lock, and
// need no mapping handle.
constexpr uint64_t kGranularity = 65536;  // the platform's allocation granularity

// The fields are set once by the constructor and have no setters, so views and handles on several
// threads can read them without a lock.
class MappingObject : public KernelObject {
 public:
  MappingObject(int fd, bool ownsFd, uint64_t base, uint64_t size, DWORD protect,
                std::shared_ptr<SharedSegment> seg)
      : fd_(fd),
        ownsFd_(ownsFd),
        base_(base),
        size_(size),
        protect_(protect),
        seg_(std::move(seg)) {}
  // A named mapping passes ownsFd as false because its descriptor came from the segment. Closing
  // it here would pull it from under the segment object that seg_ shares.
  ~MappingObject() override {
    if (ownsFd_ && fd_ >= 0) close(fd_);
  }
  // A copy would close the same descriptor a second time, perhaps after the number had been
  // reused.
  MappingObject(const MappingObject&) = delete;
  MappingObject& operator=(const MappingObject&) = delete;

  int fd() const { return fd_; }
  // Zero for files and memfds. Named mappings start at SharedSegment::kDataOffset, so view offset
  // 0 never exposes what lies before it; mmap needs the sum of base and view offset to be
  // page-aligned.
  uint64_t base() const { return base_; }  // file offset of the mapping's first byte
  uint64_t size() const { return size_; }
  DWORD protect() const { return protect_; }

 private:
  int fd_;
  bool ownsFd_;
  uint64_t base_;
  uint64_t size_;
  DWORD protect_;
  std::shared_ptr<SharedSegment> seg_;  // named mappings: keeps this process a holder
};

struct View {
  // Length in bytes as mapped, not rounded to pages; VirtualQuery does the rounding itself.
  size_t length;
  std::shared_ptr<MappingObject> mapping;
  DWORD protect;  // PAGE_READONLY, PAGE_READWRITE or PAGE_WRITECOPY
};

struct ViewTable {
  std::mutex lock;
  std::map<uintptr_t, View> views;  // by base address
};

ViewTable& Views() {
  static ViewTable* t = new ViewTable;  // lives for the whole process
  return *t;
}

// Copy-on-write protections count as not writable: they may sit on a file opened for reading, and
// they never grow it.
bool Writable(DWORD protect) {
  return protect == PAGE_READWRITE || protect == PAGE_EXECUTE_READWRITE;
}

// Compares the whole value, so exactly one protection must be given; two of them combined match no
// case and are refused.
bool ValidProtect(DWORD protect) {
  switch (protect) {
    case PAGE_READONLY:
    case PAGE_READWRITE:
    case PAGE_WRITECOPY:
    case PAGE_EXECUTE_READ:
    case PAGE_EXECUTE_READWRITE:
    case PAGE_EXECUTE_WRITECOPY:
      return true;
    default:
      return false;
  }
}

// Size and protection come from the segment's shared state, read under its lock, so a process that
// opens an existing name gets the values stored there and not those of its own call.
std::shared_ptr<MappingObject> MakeShared(std::shared_ptr<SharedSegment> seg) {
  seg->Lock();
  uint64_t size = seg->State().mappingSize;
  DWORD protect = seg->State().protect;
  seg->Unlock();
  // Fetched before the constructor call because argument order is unspecified there:
  // std::move(seg) could empty the pointer first.
  int fd = seg->Fd();
  // Not make_shared: a weak pointer of the named table would keep the object's memory.
  return std::shared_ptr<MappingObject>(
      new MappingObject(fd, false, SharedSegment::kDataOffset, size, protect, std::move(seg)));
}

HANDLE CreateFileBacked(HANDLE hFile, DWORD protect, uint64_t size, LPCSTR name) {
  auto file = LookupHandle(hFile);
  int fileFd = file ? file->PosixFd() : -1;
  if (fileFd < 0) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  int fileMode = fcntl(fileFd, F_GETFL);
  // O_RDONLY is zero and cannot be tested as a bit, hence the mask with O_ACCMODE.
  if (Writable(protect) && fileMode >= 0 && (fileMode & O_ACCMODE) == O_RDONLY) {
    SetLastError(ERROR_ACCESS_DENIED);  // a writable mapping of a file opened for reading
    return nullptr;
  }
  struct stat st;
  if (fstat(fileFd, &st) != 0) {
    SetErrorFromErrno(errno);
    return nullptr;
  }
  uint64_t fileSize = static_cast<uint64_t>(st.st_size);
  // Zero asks for the file's current length. The second test must follow, since only an empty file
  // can still leave zero.
  if (size == 0) size = fileSize;
  if (size == 0) {
    SetLastError(ERROR_FILE_INVALID);  // an empty file cannot be mapped
    return nullptr;
  }
  // With a 1000-byte file and a request for 4096, PAGE_READWRITE extends the file to 4096 with
  // zeros, while PAGE_READONLY fails.
  if (size > fileSize) {
    // A writable mapping larger than its file grows the file, as on the platform.
    if (!Writable(protect)) {
      SetLastError(ERROR_NOT_ENOUGH_MEMORY);
      return nullptr;
    }
    if (ftruncate(fileFd, static_cast<off_t>(size)) != 0) {
      SetErrorFromErrno(errno);
      return nullptr;
    }
  }
  int fd = fcntl(fileFd, F_DUPFD_CLOEXEC, 0);  // the mapping outlives the file handle
  if (fd < 0) {
    SetErrorFromErrno(errno);
    return nullptr;
  }
  // Not make_shared: a weak pointer of the named table would keep the object's memory.
  auto obj = std::shared_ptr<MappingObject>(new MappingObject(fd, true, 0, size, protect, nullptr));
  if (name && *name) {
    // Visible under its name in this process only.
    std::string key = SharedKeyForName(name);
    if (key.empty()) return nullptr;
    // Held from the lookup through RegisterNamed, so two threads cannot both find the name absent
    // and register it twice.
    std::lock_guard<std::mutex> g(NamedTableLock());
    if (auto existing = FindNamed(key)) {
      auto m = std::dynamic_pointer_cast<MappingObject>(existing);
      if (!m) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
      }
      // The caller gets the existing mapping with its own size and protection. The object built
      // above is dropped on return, which closes its duplicated descriptor.
      HANDLE h = NewHandle(m);
      SetLastError(ERROR_ALREADY_EXISTS);
      return h;
    }
    RegisterNamed(key, obj);
  }
  HANDLE h = NewHandle(obj);
  SetLastError(ERROR_SUCCESS);
  return h;
}

}  // namespace
}  // namespace pf

using pf::MappingObject;

PF_EXTERN_C PF_API HANDLE CreateFileMappingA(HANDLE hFile, LPSECURITY_ATTRIBUTES, DWORD flProtect,
                                             DWORD dwMaximumSizeHigh, DWORD dwMaximumSizeLow,
                                             LPCSTR lpName) try {
  // The protection is in the low byte; section flags such as SEC_COMMIT lie above it and are
  // ignored.
  DWORD protect = flProtect & 0xFF;
  if (!pf::ValidProtect(protect)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  uint64_t size = (static_cast<uint64_t>(dwMaximumSizeHigh) << 32) | dwMaximumSizeLow;
  // Must come before the size check, because zero is a legal size only when there is a file to
  // take it from.
  if (hFile != INVALID_HANDLE_VALUE) return pf::CreateFileBacked(hFile, protect, size, lpName);
  if (size == 0 || size > (uint64_t{1} << 46)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  if (!lpName || !*lpName) {
    int fd = memfd_create("pf-mapping", MFD_CLOEXEC);
    if (fd < 0 || ftruncate(fd, static_cast<off_t>(size)) != 0) {
      // Saved first, as close may overwrite errno.
      int err = errno;
      if (fd >= 0) close(fd);
      pf::SetErrorFromErrno(err == EFBIG ? ENOMEM : err);
      return nullptr;
    }
    HANDLE h = pf::NewHandle(std::make_shared<MappingObject>(fd, true, 0, size, protect, nullptr));
    SetLastError(ERROR_SUCCESS);
    return h;
  }
  bool created = false;
  auto m = pf::CreateOrOpenNamed<MappingObject>(
      lpName, pf::SharedKind::kMapping, true, size,
      [&](pf::SharedState& st, pthread_mutex_t*) {
        st.mappingSize = size;
        st.protect = protect;
      },
      pf::MakeShared, &created);
  if (!m) return nullptr;
  // Kept across NewHandle, so that the caller sees the status left by CreateOrOpenNamed.
  DWORD err = GetLastError();
  HANDLE h = pf::NewHandle(m);
  SetLastError(err);
  return h;
}
PF_BOUNDARY(nullptr)

PF_EXTERN_C PF_API HANDLE OpenFileMappingA(DWORD, BOOL, LPCSTR lpName) try {
  if (!lpName || !*lpName) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  bool created = false;
  // Passes no size and no initialiser: MakeShared takes both values from the segment. The
  // requested access is ignored here and checked when a view is mapped.
  auto m = pf::CreateOrOpenNamed<MappingObject>(lpName, pf::SharedKind::kMapping, false, 0, nullptr,
                                                pf::MakeShared, &created);
  return m ? pf::NewHandle(m) : nullptr;
}
PF_BOUNDARY(nullptr)

PF_EXTERN_C PF_API LPVOID MapViewOfFileEx(HANDLE hFileMappingObject, DWORD dwDesiredAccess,
                                          DWORD dwFileOffsetHigh, DWORD dwFileOffsetLow,
                                          SIZE_T dwNumberOfBytesToMap, LPVOID lpBaseAddress) try {
  auto m = pf::Lookup<MappingObject>(hFileMappingObject);
  if (!m) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  uint64_t offset = (static_cast<uint64_t>(dwFileOffsetHigh) << 32) | dwFileOffsetLow;
  if (offset % pf::kGranularity != 0 ||
      reinterpret_cast<uintptr_t>(lpBaseAddress) % pf::kGranularity != 0) {
    SetLastError(ERROR_MAPPED_ALIGNMENT);
    return nullptr;
  }
  // The offset is tested first, so the subtraction cannot wrap. With size 100000 and offset 65536,
  // 34464 bytes remain: a request for 34465 fails, and zero maps all 34464.
  if (offset >= m->size() || dwNumberOfBytesToMap > m->size() - offset) {
    SetLastError(ERROR_ACCESS_DENIED);  // beyond the end of the mapping
    return nullptr;
  }
  size_t length = dwNumberOfBytesToMap ? dwNumberOfBytesToMap : m->size() - offset;

  int prot = 0;
  int flags = MAP_SHARED;
  // FILE_MAP_ALL_ACCESS includes the FILE_MAP_COPY bit; without the exclusion a full-access view
  // would become private and its writes would never reach the mapping.
  bool copy = (dwDesiredAccess & FILE_MAP_COPY) != 0 && dwDesiredAccess != FILE_MAP_ALL_ACCESS;
  if (copy) {
    prot = PROT_READ | PROT_WRITE;
    flags = MAP_PRIVATE;
  } else if (dwDesiredAccess & FILE_MAP_WRITE) {
    if (m->protect() == PAGE_WRITECOPY || m->protect() == PAGE_EXECUTE_WRITECOPY) {
      flags = MAP_PRIVATE;  // writes to a copy-on-write mapping stay private
    } else if (!pf::Writable(m->protect())) {
      SetLastError(ERROR_ACCESS_DENIED);
      return nullptr;
    }
    prot = PROT_READ | PROT_WRITE;
  } else if (dwDesiredAccess & (FILE_MAP_READ | FILE_MAP_EXECUTE)) {
    prot = PROT_READ;
  } else {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  // Makes mmap fail when the range is occupied, where plain MAP_FIXED would silently replace what
  // is mapped there.
  if (lpBaseAddress) flags |= MAP_FIXED_NOREPLACE;
  void* p =
      mmap(lpBaseAddress, length, prot, flags, m->fd(), static_cast<off_t>(m->base() + offset));
  if (p == MAP_FAILED) {
    SetLastError(errno == EACCES ? ERROR_ACCESS_DENIED
                 : lpBaseAddress ? ERROR_INVALID_ADDRESS
                                 : ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  // Such kernels take the address as a mere hint, so a view placed elsewhere has to be undone.
  if (lpBaseAddress && p != lpBaseAddress) {  // kernels without MAP_FIXED_NOREPLACE
    munmap(p, length);
    SetLastError(ERROR_INVALID_ADDRESS);
    return nullptr;
  }
  auto& t = pf::Views();
  std::lock_guard<std::mutex> g(t.lock);
  const DWORD viewProtect = copy                  ? PAGE_WRITECOPY
                            : (prot & PROT_WRITE) ? PAGE_READWRITE
                                                  : PAGE_READONLY;
  t.views[reinterpret_cast<uintptr_t>(p)] = pf::View{length, m, viewProtect};
  return p;
}
PF_BOUNDARY(nullptr)

PF_EXTERN_C PF_API LPVOID MapViewOfFile(HANDLE hFileMappingObject, DWORD dwDesiredAccess,
                                        DWORD dwFileOffsetHigh, DWORD dwFileOffsetLow,
                                        SIZE_T dwNumberOfBytesToMap) try {
  return MapViewOfFileEx(hFileMappingObject, dwDesiredAccess, dwFileOffsetHigh, dwFileOffsetLow,
                         dwNumberOfBytesToMap, nullptr);
}
PF_BOUNDARY(nullptr)

PF_EXTERN_C PF_API BOOL UnmapViewOfFile(LPCVOID lpBaseAddress) try {
  std::shared_ptr<MappingObject> keep;  // released after the table lock
  {
    auto& t = pf::Views();
    std::lock_guard<std::mutex> g(t.lock);
    // Only the exact base address matches; a pointer into the middle of a view is refused.
    auto it = t.views.find(reinterpret_cast<uintptr_t>(lpBaseAddress));
    if (it == t.views.end()) {
      SetLastError(ERROR_INVALID_ADDRESS);
      return FALSE;
    }
    // Unmapping and erasing share one lock hold. Another thread's mmap may reuse the address at
    // once, but its table entry has to wait, so the erase cannot remove the new view.
    munmap(const_cast<void*>(lpBaseAddress), it->second.length);
    keep = std::move(it->second.mapping);
    t.views.erase(it);
  }
  return TRUE;
}
PF_BOUNDARY(FALSE)

PF_EXTERN_C PF_API BOOL FlushViewOfFile(LPCVOID lpBaseAddress, SIZE_T dwNumberOfBytesToFlush) try {
  auto& t = pf::Views();
  // Held through msync, so UnmapViewOfFile cannot remove the view meanwhile; other calls on the
  // table wait for the write to finish.
  std::lock_guard<std::mutex> g(t.lock);
  uintptr_t addr = reinterpret_cast<uintptr_t>(lpBaseAddress);
  // Finds the first view that starts above addr. The one before it is the only view that can
  // contain addr, and begin() means there is none.
  auto it = t.views.upper_bound(addr);
  if (it == t.views.begin()) {
    SetLastError(ERROR_INVALID_ADDRESS);
    return FALSE;
  }
  --it;
  uintptr_t viewEnd = it->first + it->second.length;
  if (addr >= viewEnd) {
    SetLastError(ERROR_INVALID_ADDRESS);
    return FALSE;
  }
  // Compares against the remaining length, so a huge count cannot overflow the addition; a range
  // past the view's end is cut to it.
  uintptr_t end = dwNumberOfBytesToFlush == 0 || dwNumberOfBytesToFlush > viewEnd - addr
                      ? viewEnd
                      : addr + dwNumberOfBytesToFlush;
  uintptr_t page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
  // msync requires a page-aligned start: with 4 KiB pages, 0x20123 becomes 0x20000.
  uintptr_t start = addr & ~(page - 1);
  if (msync(reinterpret_cast<void*>(start), end - start, MS_SYNC) != 0) {
    pf::SetErrorFromErrno(errno);
    return FALSE;
  }
  return TRUE;
}
PF_BOUNDARY(FALSE)

PF_EXTERN_C PF_API SIZE_T VirtualQuery(LPCVOID lpAddress, PMEMORY_BASIC_INFORMATION lpBuffer,
                                       SIZE_T dwLength) try {
  if (lpBuffer == nullptr || dwLength < sizeof(MEMORY_BASIC_INFORMATION)) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  auto& t = pf::Views();
  std::lock_guard<std::mutex> g(t.lock);
  uintptr_t addr = reinterpret_cast<uintptr_t>(lpAddress);
  auto it = t.views.upper_bound(addr);
  // The begin() test must stay first, as std::prev is invalid there. Addresses outside the
  // recorded views, heap blocks included, end here.
  if (it == t.views.begin() || addr >= std::prev(it)->first + std::prev(it)->second.length) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  --it;
  uintptr_t page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
  // The region runs from the queried page, not the view's base, to the view's end rounded up. For
  // a 5000-byte view at 0x10000 with 4 KiB pages, a query at 0x11010 gives BaseAddress 0x11000,
  // AllocationBase 0x10000 and RegionSize 0x1000.
  uintptr_t start = addr & ~(page - 1);
  uintptr_t end = (it->first + it->second.length + page - 1) & ~(page - 1);
  *lpBuffer = MEMORY_BASIC_INFORMATION{};
  lpBuffer->BaseAddress = reinterpret_cast<PVOID>(start);
  lpBuffer->AllocationBase = reinterpret_cast<PVOID>(it->first);
  lpBuffer->AllocationProtect = it->second.protect;
  lpBuffer->RegionSize = end - start;
  lpBuffer->State = MEM_COMMIT;
  lpBuffer->Protect = it->second.protect;
  lpBuffer->Type = MEM_MAPPED;
  return sizeof(MEMORY_BASIC_INFORMATION);
}
PF_BOUNDARY(0)
