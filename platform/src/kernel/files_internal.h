// Shared pieces of the file functions (files.cpp, find.cpp, filetime.cpp): file times,
// attributes, wildcard matches, the failure convention, and handles on descriptors the layer
// opened itself. Not part of the layer's public interface.
#pragma once

#include <sys/stat.h>

#include <cerrno>
#include <cstdint>
#include <functional>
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

// The byte of the file-sharing locks (files.cpp) that an open denying others to delete the file
// holds, shared, on its open file description.
constexpr off_t kShareDenyDeleteByte = (static_cast<off_t>(1) << 62) + 5;

// Whether the file at `path` (Linux; `st` its own status, not a link's) may be replaced by
// another file renamed over it, by the rules DeleteFileA and MoveFileExA keep: ERROR_ACCESS_DENIED
// for a folder or a read-only file, ERROR_SHARING_VIOLATION while an open of this process or
// of another denies deleting it, else ERROR_SUCCESS. The opens of `own` (a handle of the
// caller's on that file, or null) do not count.
DWORD ReplaceRefused(const std::string& path, const struct stat& st, HANDLE own);

// A change of the name of a file (a rename over it, a rename away, a delete) held together with
// its last check, as Windows does both at once. While held, on the regular file now at the
// name: the lock an open with delete access takes (an open that denies deleting waits for it
// or is refused, see CreateFileA) and the locks that keep other changes of the file's name
// out (see files.cpp). Acquire checks, with those held, the opens of the file as
// ReplaceRefused does (the read-only attribute is the caller's) and that the name still names
// the locked file; ERROR_SUCCESS then holds until Release or the end of the object. Nothing
// is held for a name that names no regular file (a missing file, a link, a folder: the rules
// for those are the caller's). A change under way elsewhere is waited for while its process
// runs; a replacement's whose process is stopped is revoked (`temporary`, the number of the
// caller's own temporary beside the name, TemporaryName, tells others which file to delete to
// revoke it; 0 for a change that has none: a delete or a rename cannot be revoked), and a
// holder that cannot be revoked or seen refuses the change with ERROR_SHARING_VIOLATION after
// about a second.
class NameChange {
 public:
  NameChange() = default;
  NameChange(const NameChange&) = delete;
  NameChange& operator=(const NameChange&) = delete;
  ~NameChange() { Release(); }

  // `path` is a Linux path (a final link is not followed); `own` as for ReplaceRefused.
  // `named`, when given, is called once the locks are taken and before the others' are looked
  // for (a replacement names its temporary there); an error it gives is Acquire's.
  DWORD Acquire(const std::string& path, HANDLE own, unsigned temporary = 0,
                const std::function<DWORD()>& named = {});
  void Release();
  // The locked file (device and inode; zero when nothing is held).
  dev_t dev() const { return dev_; }
  ino_t ino() const { return ino_; }
  int fd() const { return fd_; }
  // Whether the locked file is the one Acquire's `own` handle has open.
  bool holdsOwn() const { return fd_ >= 0 && holdsOwn_; }
  // Whether no file was at the name (then nothing is held, and a rename must not replace one
  // that comes meanwhile: RenameOver).
  bool absent() const { return absent_; }

 private:
  bool absent_ = false;
  bool holdsOwn_ = false;
  int fd_ = -1;
  bool ownFd_ = false;       // fd_ is ours to close (else the caller's handle's)
  bool tookDelete_ = false;  // the delete-access lock was taken here
  bool inTurn_ = false;      // this process's turn on the file (turnDev_, turnIno_) is held
  dev_t turnDev_ = 0;
  ino_t turnIno_ = 0;
  off_t mark_ = 0;
  dev_t dev_ = 0;
  ino_t ino_ = 0;
};

// The name of the replacement temporary number `number` of process `pid` (in its own PID
// namespace) for the file `name` in `folder`: "<folder>/.<name>.<pid>-<number>.tmp~".
std::string TemporaryName(const std::string& folder, std::string_view name, pid_t pid,
                          unsigned number);
// Numbers of temporaries run from 1 to kLastTemporaryNumber: a holder's mark carries the
// number in kTemporaryNumberBits.
constexpr unsigned kTemporaryNumberBits = 18;
constexpr unsigned kLastTemporaryNumber = (1u << kTemporaryNumberBits) - 1;

// rename(from, to) after `change` was acquired on `to`: when no file was there, only while
// still none is (RenameNoReplace: EEXIST when one came meanwhile, acquire again and retry).
// 0 or the errno.
int RenameOver(const std::string& from, const std::string& to, const NameChange& change);
// rename(from, to) that never replaces what is at `to` (EEXIST); on a file system without
// RENAME_NOREPLACE, a plain rename once `to` was seen free. 0 or the errno.
int RenameNoReplace(const std::string& from, const std::string& to);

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
