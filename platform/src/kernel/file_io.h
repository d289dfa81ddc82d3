// Whole files read and written by the layer's own code: descriptor reads and writes (paths.cpp),
// a regular file read whole and the atomic replacement of a file's contents (replace.cpp).
// Not part of the layer's public interface.
#pragma once

#include <sys/stat.h>

#include <functional>
#include <string>
#include <string_view>

#include "platform/types.h"

namespace pf {

// Writes all of `bytes` to fd, retrying short writes and EINTR; false with errno set on failure.
bool WriteAll(int fd, std::string_view bytes);
// Appends what fd holds from its position to its end to `out`, retrying EINTR. Returns 0, the
// errno of a failed read, or EFBIG when `out` would grow past `cap` bytes.
int ReadAll(int fd, size_t cap, std::string& out);
// Reads a whole regular file, opened without blocking (a FIFO or a device never hangs the
// caller) and checked on the open descriptor. Returns 0 (and the file's status in *status
// when asked), ENOENT when the path names no regular file (missing, a folder, a FIFO, a
// device), EFBIG for a file larger than `cap`, or the errno of a failed open or read.
int ReadRegularFile(const std::string& path, size_t cap, std::string& out,
                    struct stat* status = nullptr);
// What ReplaceFileContents writes: a user's file (pictures, albums), new ones 0666 minus the
// umask, or one of the suite's own (ini, registry), new ones 0600.
enum class FileKind { kUser, kSuite };
// Replaces the file at `path` (Linux) with `bytes` atomically: a temporary file
// ".<name>.<pid>-<n>.tmp~" beside it (mode 0600), written, synced, given the old file's mode
// (a new file its kind's), renamed over the name, then the folder synced. A final symbolic
// link is followed: the file it names is replaced and the link stays (a dangling link is
// replaced itself; a link that cannot be followed, a loop or a name too long, refuses with
// the reason). The rules of MoveFileExA hold: a read-only file or a folder is refused with
// ERROR_ACCESS_DENIED, a file that an open (of any process) holds without sharing delete with
// ERROR_SHARING_VIOLATION, checked before the write and again just before the rename.
// Temporaries of the same name that no live writer keeps are removed first; the writer keeps
// its own locked until its rename, and fails (the old file as it was) when it is gone.
// ERROR_SUCCESS, or the error (ERROR_PATH_NOT_FOUND for a missing folder) with the old file
// as it was and no temporary.
DWORD ReplaceFileContents(const std::string& path, std::string_view bytes, FileKind kind);
// Removes from `folder` (Linux) the replacement temporaries of any name (".<name>.<pid>-<n>.tmp~")
// that no live writer keeps (see CreateKeptFile); how many it removed. The process id in the
// name only makes it unique.
unsigned RemoveStaleTemporariesOfAnyName(const std::string& folder);
// The same for the temporaries of the one file `name` in `folder` (temporaries.cpp).
void RemoveStaleTemporariesOf(const std::string& folder, std::string_view name);
// ReplaceFileContents with the contents written through a handle (read and write, others may
// read) on the temporary: `write` answers ERROR_SUCCESS or the error that gives the
// replacement up. The opens of `own` (the caller's handle on the file replaced, or null) do
// not keep the file from being replaced. With `kept`, a replacement that succeeds gives there
// a handle (read access, others may read) on the file it put at `path`, at its start; it
// stays that file whatever replaces the name afterwards.
DWORD ReplaceFileStreaming(const std::string& path, FileKind kind,
                           const std::function<DWORD(HANDLE)>& write, HANDLE own, HANDLE* kept);

}  // namespace pf
