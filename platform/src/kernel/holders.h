// Who holds a lock, told by proof rather than by how long it has held it. A holder marks a
// lock byte of a file with a lock tied to its process (a POSIX record lock, which the kernel
// names by process id in the asking process's own PID namespace and drops when the process
// ends); another process asks whether that holder is running, stopped (SIGSTOP, a debugger)
// or gone. Not part of the layer's public interface.
#pragma once

#include <sys/types.h>

namespace pf {

// Locks of an open file description on a range of a file: they go with that open (its last
// descriptor's close), never with the process. False when refused; F_UNLCK lets go.
bool LockRange(int fd, off_t at, off_t len, short type);
// Whether another open of the file locks byte `at`; `unknown` is the answer when the kernel
// does not say.
bool LockedByOthers(int fd, off_t at, bool unknown);

enum class HolderState {
  kNone,     // no process holds the mark (it ended, or let go)
  kRunning,  // a process holds it and is not stopped
  kStopped,  // a process holds it and is stopped: it cannot let go until it is continued
  kUnknown,  // held by a process this one cannot see (another PID namespace's, out of view)
};

// Marks byte `at` of the open file `fd` as held by this process (a shared record lock). The
// mark goes with the process, with UnmarkHolder, and (a rule of record locks) when this process
// closes any descriptor of the same file: keep the file open on one descriptor while marked.
bool MarkHolder(int fd, off_t at);
void UnmarkHolder(int fd, off_t at);
// The process that marked byte `at` of the file open on `fd`, other than this one.
HolderState HolderOf(int fd, off_t at);
// Whether the process `pid` (of this PID namespace) is stopped; false when it runs or is gone.
bool ProcessStopped(pid_t pid);

}  // namespace pf
