// Shared pieces of the file functions (files.cpp, find.cpp, filetime.cpp): file times,
// attributes, wildcard matches, the failure convention, and handles on descriptors the layer
// opened itself. Not part of the layer's public interface.
#pragma once

#include <sys/stat.h>

#include <cerrno>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "kernel/handles_internal.h"
#include "platform/files.h"
#include "platform/handles.h"

namespace pf {

// 100 ns ticks between 1601-01-01 and 1970-01-01.
constexpr int64_t kEpochDelta = 116444736000000000LL;

inline FILETIME ToFileTime(uint64_t ticks) {
  FILETIME ft;
  ft.dwLowDateTime = static_cast<DWORD>(ticks);
  ft.dwHighDateTime = static_cast<DWORD>(ticks >> 32);
  return ft;
}
inline uint64_t Ticks(const FILETIME& ft) {
  return (static_cast<uint64_t>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
}
// A Linux time to a FILETIME (times before 1601 clamp to 0).
FILETIME TimespecToFileTime(const struct timespec& ts);
struct timespec FileTimeToTimespec(const FILETIME& ft);

// Creation, access and write times of a file (creation = birth time where known).
void StatTimes(int dirfd, const char* path, const struct stat& st, FILETIME* creation,
               FILETIME* access, FILETIME* write);

// The attributes reported for a Linux file of that name and status.
DWORD AttributesOf(const std::string& name, const struct stat& st);

// The last component of a Linux path.
std::string BaseName(const std::string& linuxPath);

// The error for a path that does not exist: ERROR_FILE_NOT_FOUND when its folder exists,
// else ERROR_PATH_NOT_FOUND.
DWORD MissingError(const std::string& linuxPath);

// The platform's wildcard match of one Shift-JIS name ('*', '?', "*.*", trailing ".*"/".").
bool MatchPattern(std::string_view pattern, std::string_view name);

// True when the suite path ends with a separator ('\' or '/', never a trail byte).
bool EndsWithSeparator(LPCSTR suitePath);

// The one way a file function fails: sets the last error and gives the function's failure
// value (`return Fail(ERROR_FILE_EXISTS, INVALID_HANDLE_VALUE);`, FALSE when none is given).
template <class T = BOOL>
T Fail(DWORD error, T failed = T{}) {
  SetLastError(error);
  return failed;
}
// The same with the error of the current errno.
template <class T = BOOL>
T FailErrno(T failed = T{}) {
  return Fail(ErrnoToError(errno), failed);
}

// A handle on a regular file that the layer opened itself: `fd` (opened for reading, and for
// writing when `access` has GENERIC_WRITE) is taken over, and closed on failure. The share
// modes of the file's other handles are checked and `share` is held against later opens, as
// CreateFileA does. INVALID_HANDLE_VALUE with the last error on failure.
HANDLE HandleOfDescriptor(int fd, const std::string& path, DWORD access, DWORD share);

// The lock bytes of a file, far beyond any data. LockFile's ranges keep below kShareBase (a
// range that reaches it is refused, files.cpp); from it on, the share bytes of the file-sharing
// locks (files.cpp: an open takes the "use" byte of each right it uses and the "deny" byte of
// each it denies), the change byte a name change holds while under way (namechange.cpp), the
// keep byte of a kept temporary (temporaries.cpp), and from kTokenBase the marks of the name
// changes' holders (namechange.cpp).
constexpr off_t kShareBase = static_cast<off_t>(1) << 62;
constexpr off_t UseByte(int right) { return kShareBase + right; }       // 0 read, 1 write,
constexpr off_t DenyByte(int right) { return kShareBase + 3 + right; }  // 2 delete
constexpr off_t kShareBytes = 6;
// The byte an open denying others to delete the file holds, shared, on its open file
// description.
constexpr off_t kShareDenyDeleteByte = DenyByte(2);
constexpr off_t kChangeByte = kShareBase + 6;
constexpr off_t kKeepByte = kShareBase + 7;
constexpr off_t kTokenBase = kShareBase + (static_cast<off_t>(1) << 58);

// Whether the file at `path` (Linux; `st` its own status, not a link's) may be replaced by
// another file renamed over it, by the rules DeleteFileA and MoveFileExA keep: ERROR_ACCESS_DENIED
// for a folder or a read-only file, ERROR_SHARING_VIOLATION while an open of this process or
// of another denies deleting it, else ERROR_SUCCESS. The opens of `own` (a handle of the
// caller's on that file, or null) do not count.
DWORD ReplaceRefused(const std::string& path, const struct stat& st, HANDLE own);

// A handle of this process on a file, as a name change on that file sees it: `owner` (null for
// no handle) tells its opens from the others', `alive` keeps the handle's descriptors open.
struct OwnOpen {
  const void* owner = nullptr;
  std::shared_ptr<void> alive;
  dev_t dev = 0;
  ino_t ino = 0;
  int shareFd = -1;      // the descriptor holding its share locks, or -1
  bool deletes = false;  // opened with delete access
};
OwnOpen OwnOpenOf(HANDLE h);
// Whether an open of this process on the file (device and inode), other than the handle
// `except` names (OwnOpen::owner, or null), denies deleting it (has data or delete access and
// does not share delete). The other processes' opens are seen through kShareDenyDeleteByte.
bool OpenHereDeniesDelete(dev_t dev, ino_t ino, const void* except);

// The name changes held with their checks (NameChange, RenameOver, RenameNoReplace):
// namechange.h.

// The name of the replacement temporary number `number` of process `pid` (in its own PID
// namespace) for the file `name` in `folder`: "<folder>/.<name>.<pid>-<number>.tmp~". Made
// and recognised in temporaries.cpp only.
std::string TemporaryName(const std::string& folder, std::string_view name, pid_t pid,
                          unsigned number);
// Whether `entry`, a name in a folder, is a replacement temporary's name as TemporaryName
// makes them (a process id of 1 to 9 digits); the name of the file it replaces in *target
// (when given).
bool IsTemporaryName(std::string_view entry, std::string* target);
// Numbers of temporaries run from 1 to kLastTemporaryNumber: a holder's mark carries the
// number in kTemporaryNumberBits.
constexpr unsigned kTemporaryNumberBits = 18;
constexpr unsigned kLastTemporaryNumber = (1u << kTemporaryNumberBits) - 1;

// Temporaries kept alive. A file this process keeps (a name GetTempFileNameA made, a
// replacement's temporary while it is written) carries a shared lock on a byte reserved for
// it, held by a descriptor of this process: the lock ends with the process, in any PID
// namespace, so a sweep can tell an abandoned temporary from a live one without process ids.
// Keeps the file open on `fd` (a descriptor of the file that may be locked for reading);
// false when the lock cannot be taken.
bool HoldKeepLock(int fd);
// Whether a descriptor other than `fd`'s own description holds the keep lock on its file.
bool KeptElsewhere(int fd);
// The process's own list of files kept for their names (GetTempFileNameA): `fd` is taken
// over; ForgetKept drops (and closes) the entry of a file, KeepInstead moves the entry of
// the file `was` to the one open on `fd` (a replacement put it at the same name).
void RememberKept(int fd);
void ForgetKept(dev_t dev, ino_t ino);
void KeepInstead(dev_t dev, ino_t ino, int fd);
// Creates the new empty file `path` (Linux) in `folder` (mode 0600, read and write) holding
// the keep lock from before the name exists where the file system allows (else at once
// after); the descriptor, or -1 with errno (EEXIST: the name is taken).
int CreateKeptFile(const std::string& folder, const std::string& path);
// Creates a new file without a name in `folder` (mode 0600, read and write, holding the keep
// lock; linkat through /proc/self/fd names it); -1 with errno where the file system has no
// unnamed files.
int CreateUnnamedKeptFile(const std::string& folder);
// Creates the new empty file `path` (mode 0600, read and write) with its name from the start,
// holding the keep lock at once after: for file systems without unnamed files.
int CreateNamedKeptFile(const std::string& path);
// The sweep's delete: removes the regular file `path` unless a process keeps it or the rules
// of DeleteFileA keep it (read-only, an open that denies deleting). True when removed.
bool RemoveIfAbandoned(const std::string& path);
// Removes the temporaries of `name` in `folder` (".<name>.<pid>-<n>.tmp~", whoever's) that no
// live process keeps, as RemoveIfAbandoned does: what a writer killed before its rename left.
// The number removed.
unsigned RemoveAbandonedTemporariesOf(const std::string& folder, const std::string& name);

}  // namespace pf
