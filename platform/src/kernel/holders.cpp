// Lock holders told by proof: a record lock names its process, /proc tells whether it is stopped.
#include "kernel/holders.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

namespace pf {

namespace {

// A lock request of `type` on `len` bytes from `at`.
struct flock Request(short type, off_t at, off_t len = 1) {
  struct flock fl {};
  fl.l_type = type;
  fl.l_whence = SEEK_SET;
  fl.l_start = at;
  fl.l_len = len;
  return fl;
}

// A process's record lock on byte `at` (F_UNLCK lets go).
bool SetMark(int fd, off_t at, short type) {
  struct flock fl = Request(type, at);
  return fcntl(fd, F_SETLK, &fl) == 0;
}

}  // namespace

bool LockRange(int fd, off_t at, off_t len, short type) {
  struct flock fl = Request(type, at, len);
  for (;;) {
    if (fcntl(fd, F_OFD_SETLK, &fl) == 0) return true;
    if (errno != EINTR) return false;
  }
}

bool LockedByOthers(int fd, off_t at, bool unknown) {
  struct flock fl = Request(F_WRLCK, at);
  if (fcntl(fd, F_OFD_GETLK, &fl) != 0) return unknown;
  return fl.l_type != F_UNLCK;
}

bool MarkHolder(int fd, off_t at) { return SetMark(fd, at, F_RDLCK); }

void UnmarkHolder(int fd, off_t at) { SetMark(fd, at, F_UNLCK); }

HolderState HolderOf(int fd, off_t at) {
  struct flock fl = Request(F_WRLCK, at);
  if (fcntl(fd, F_GETLK, &fl) != 0) return HolderState::kUnknown;
  if (fl.l_type == F_UNLCK) return HolderState::kNone;
  // The kernel gives the holder's id in this namespace, 0 when it is out of view (and -1 for
  // a lock of an open file description, which names no process).
  if (fl.l_pid <= 0) return HolderState::kUnknown;
  return ProcessStopped(fl.l_pid) ? HolderState::kStopped : HolderState::kRunning;
}

bool ProcessStopped(pid_t pid) {
  char path[64];
  snprintf(path, sizeof path, "/proc/%d/stat", static_cast<int>(pid));
  const int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  char buf[512];
  const ssize_t n = read(fd, buf, sizeof buf - 1);
  close(fd);
  if (n <= 0) return false;
  buf[n] = 0;
  const char* p = strrchr(buf, ')');  // the command name may hold blanks and parentheses
  // 'T': stopped by a signal; 't': stopped by a tracer.
  return p && p[1] == ' ' && (p[2] == 'T' || p[2] == 't');
}

}  // namespace pf
