// The kernel-object handle table and the per-thread last error.
#include <cerrno>
#include <mutex>
#include <unordered_map>

#include "kernel/handles_internal.h"
#include "kernel/named.h"

namespace pf {
namespace {

// lock guards the map and next, and also the handleCount of the objects, which is changed and read
// in this file only while it is held.
struct HandleTable {
  std::mutex lock;
  std::unordered_map<uintptr_t, std::shared_ptr<KernelObject>> objects;
  // Values run 0x1000, 0x1004 and so on. The counter only goes up, so a closed handle's value is
  // not handed out again for another object.
  uintptr_t next = 0x1000;
};

HandleTable& Table() {
  // Not deleted, so code running during process exit, such as static destructors, can still use
  // handles.
  static HandleTable* table = new HandleTable;  // lives for the whole process
  return *table;
}

}  // namespace

HANDLE NewHandle(std::shared_ptr<KernelObject> obj) {
  auto& t = Table();
  std::lock_guard<std::mutex> g(t.lock);
  uintptr_t value = t.next;
  t.next += 4;
  // Must come before the move below, which empties obj. This counts handles, apart from the
  // shared_ptr's own references.
  ++obj->handleCount;
  t.objects.emplace(value, std::move(obj));
  return reinterpret_cast<HANDLE>(value);
}

std::shared_ptr<KernelObject> LookupHandle(HANDLE h) {
  auto& t = Table();
  std::lock_guard<std::mutex> g(t.lock);
  auto it = t.objects.find(reinterpret_cast<uintptr_t>(h));
  if (it == t.objects.end()) return nullptr;
  // The returned copy keeps the object alive even if another thread closes the handle meanwhile. A
  // failed lookup sets no last error; that is left to the caller.
  return it->second;
}

bool CloseHandleEntry(HANDLE h) {
  // Declared outside the locked block, so if this is the final reference the object is destroyed
  // after the lock is released.
  std::shared_ptr<KernelObject> obj;
  bool last;
  {
    auto& t = Table();
    std::lock_guard<std::mutex> g(t.lock);
    auto it = t.objects.find(reinterpret_cast<uintptr_t>(h));
    if (it == t.objects.end()) {
      SetLastError(ERROR_INVALID_HANDLE);
      return false;
    }
    obj = std::move(it->second);
    t.objects.erase(it);
    // DuplicateHandle gives several handles one object: only the last close is the end.
    last = --obj->handleCount == 0;
  }
  // Runs unlocked: the mutex is not recursive, so an OnLastClose that used the handle functions
  // would otherwise deadlock. obj still holds the object while ForgetNamed gets its address.
  if (last) {
    obj->OnLastClose();
    ForgetNamed(obj.get());
  }
  return true;
}

size_t HandleCountOf(const KernelObject& obj) {
  auto& t = Table();
  std::lock_guard<std::mutex> g(t.lock);
  return obj.handleCount;
}

size_t OpenHandleCount() {
  auto& t = Table();
  std::lock_guard<std::mutex> g(t.lock);
  // Counts handles, not objects: a duplicated object counts once for each of its handles.
  return t.objects.size();
}

DWORD ErrnoToError(int err) {
  switch (err) {
    case 0:
      return ERROR_SUCCESS;
    case ENOENT:
      // Given even when the folder is what is missing; MissingError is the function that tells the
      // two apart.
      return ERROR_FILE_NOT_FOUND;
    case ENOTDIR:
      return ERROR_PATH_NOT_FOUND;
    case EACCES:
    case EPERM:
    case EROFS:
      return ERROR_ACCESS_DENIED;
    case EEXIST:
      // A caller that wants ERROR_FILE_EXISTS has to set it itself, since FailErrno reports this
      // one.
      return ERROR_ALREADY_EXISTS;
    case ENOTEMPTY:
      return ERROR_DIR_NOT_EMPTY;
    case EISDIR:
      return ERROR_ACCESS_DENIED;
    case ENOSPC:
      return ERROR_DISK_FULL;
    case EMFILE:
    case ENFILE:
      return ERROR_TOO_MANY_OPEN_FILES;
    case ENOMEM:
      return ERROR_NOT_ENOUGH_MEMORY;
    case EBADF:
      return ERROR_INVALID_HANDLE;
    case EINVAL:
      return ERROR_INVALID_PARAMETER;
    case ENAMETOOLONG:
      return ERROR_FILENAME_EXCED_RANGE;
    case EXDEV:
      return ERROR_NOT_SAME_DEVICE;
    case EBUSY:
      return ERROR_BUSY;
    case ETIMEDOUT:
      return ERROR_TIMEOUT;
    case ELOOP:
      return ERROR_CANT_RESOLVE_FILENAME;
    case EIO:
      return ERROR_GEN_FAILURE;
    default:
      return ERROR_GEN_FAILURE;
  }
}

DWORD SetErrorFromErrno(int err) {
  DWORD e = ErrnoToError(err);
  SetLastError(e);
  return e;
}

}  // namespace pf

namespace {
// Each thread starts at 0 and sees only the errors set on it.
thread_local DWORD t_lastError = 0;
}

PF_EXTERN_C PF_API DWORD GetLastError(void) { return t_lastError; }
PF_EXTERN_C PF_API void SetLastError(DWORD dwErrCode) { t_lastError = dwErrCode; }

#include <sys/syscall.h>
#include <unistd.h>

#include "platform/handles.h"

PF_EXTERN_C PF_API BOOL CloseHandle(HANDLE hObject) try {
  return pf::CloseHandleEntry(hObject) ? TRUE : FALSE;
}
PF_BOUNDARY(FALSE)

PF_EXTERN_C PF_API BOOL DuplicateHandle(HANDLE hSourceProcess, HANDLE hSource,
                                        HANDLE hTargetProcess, LPHANDLE lpTarget,
                                        DWORD dwDesiredAccess, BOOL bInheritHandle,
                                        DWORD dwOptions) try {
  // Both processes must be the GetCurrentProcess value; duplicating into or out of another process
  // is refused.
  if (hSourceProcess != GetCurrentProcess() || hTargetProcess != GetCurrentProcess()) {
    SetLastError(ERROR_NOT_SUPPORTED);
    return FALSE;
  }
  auto obj = pf::LookupHandle(hSource);
  if (!obj || !lpTarget) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  *lpTarget = pf::NewHandle(obj);
  // The new handle already exists, so the count goes 1, 2, 1 and OnLastClose does not run.
  if (dwOptions & DUPLICATE_CLOSE_SOURCE) pf::CloseHandleEntry(hSource);
  return TRUE;
}
PF_BOUNDARY(FALSE)

PF_EXTERN_C PF_API HANDLE GetCurrentProcess(void) { return reinterpret_cast<HANDLE>(-1); }
PF_EXTERN_C PF_API HANDLE GetCurrentThread(void) { return reinterpret_cast<HANDLE>(-2); }
PF_EXTERN_C PF_API DWORD GetCurrentProcessId(void) { return static_cast<DWORD>(getpid()); }
PF_EXTERN_C PF_API DWORD GetCurrentThreadId(void) try {
  // The system call is made once per thread and its result kept.
  static thread_local DWORD id = static_cast<DWORD>(syscall(SYS_gettid));
  return id;
}
PF_BOUNDARY(0)
