// Shared pieces of the file functions (files.cpp, find.cpp, filetime.cpp): file times,
// attributes, wildcard matches, the failure convention, and handles on descriptors the layer
// opened itself. Not part of the layer's public interface.
#pragma once

#include <sys/stat.h>

#include <cerrno>
#include <cstdint>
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

// Whether the file at `path` (Linux; `st` its own status, not a link's) may be replaced by
// another file renamed over it, by the rules DeleteFileA and MoveFileExA keep: ERROR_ACCESS_DENIED
// for a folder or a read-only file, ERROR_SHARING_VIOLATION while an open of this process or
// of another denies deleting it, else ERROR_SUCCESS. The opens of `own` (a handle of the
// caller's on that file, or null) do not count.
DWORD ReplaceRefused(const std::string& path, const struct stat& st, HANDLE own);

}  // namespace pf
