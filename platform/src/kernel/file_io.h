// Whole files read and written by the layer's own code: descriptor reads and writes (paths.cpp),
// a regular file read whole (replace.cpp), the sweep of replacements' temporaries
// (temporaries.cpp), and the atomic replacement of a file's contents (replace.h, included
// here for its many callers). Not part of the layer's public interface.
#pragma once

#include <sys/stat.h>

#include <functional>
#include <string>
#include <string_view>

#include "kernel/replace.h"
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
// Removes from `folder` (Linux) the replacement temporaries of any name (".<name>.<pid>-<n>.tmp~")
// that no live writer keeps (the keep lock: CreateKeptFile, files_internal.h, defined in
// temporaries.cpp); how many it removed. The process id in the
// name only makes it unique.
unsigned RemoveStaleTemporariesOfAnyName(const std::string& folder);

}  // namespace pf
