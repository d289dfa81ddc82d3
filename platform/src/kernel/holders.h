// Who holds a lock, told by proof rather than by how long it has held it. A holder marks a
// lock byte of a file with a lock tied to its process (a POSIX record lock, which the kernel
// names by process id in the asking process's own PID namespace and drops when the process
// ends); another process asks whether that holder is running, stopped (SIGSTOP, a debugger),
// frozen (the freezer of its control group: docker pause, systemctl freeze), out of view or
// gone. Not part of the layer's public interface.
#pragma once

#include <fcntl.h>
#include <stdint.h>
#include <sys/types.h>

#include <string>

namespace pf {

// A record lock request (struct flock) of `type` on `len` bytes from `at`, for F_GETLK,
// F_SETLK, F_OFD_GETLK, F_OFD_SETLK.
struct flock LockRequest(short type, off_t at, off_t len = 1);
// Locks of an open file description on a range of a file: they go with that open (its last
// descriptor's close), never with the process. False when refused; F_UNLCK lets go.
bool LockRange(int fd, off_t at, off_t len, short type);
// Whether another open of the file locks byte `at`; `unknown` is the answer when the kernel
// does not say.
bool LockedByOthers(int fd, off_t at, bool unknown);

// The whole of a small text file of /proc or of a control group (at most about 1 MiB read):
// false when it cannot be opened.
bool ReadProcText(const std::string& path, std::string& out);
// Calls `line` with each line of `text`, without its '\n', until it answers false; false when
// it did.
template <class Line>
bool ForEachLine(const std::string& text, Line line) {
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string::npos) end = text.size();
    if (!line(text.substr(pos, end - pos))) return false;
    pos = end + 1;
  }
  return true;
}

// Where this process sees the control group hierarchies (/proc/self/mountinfo): the version 2
// hierarchy's mount point and root, and the version 1 freezer hierarchy's; empty where one is
// not mounted.
struct GroupMount {
  std::string point, root;
};
void GroupMounts(GroupMount* unified, GroupMount* freezer);

enum class HolderState {
  kNone,     // no process holds the mark (it ended, or let go)
  kRunning,  // a process holds it and can run
  kStopped,  // a process holds it and cannot run until continued or thawed (stopped, frozen)
  kUnknown,  // held by a process this one cannot see (another PID namespace's, or one that
             // /proc does not show: mounted with hidepid, another user's)
};

// Marks byte `at` of the open file `fd` as held by this process (a shared record lock). The
// mark is taken by the process's keeper of marks, a thread with a descriptor table of its own
// (holders.cpp), on its own descriptor of the file: it goes with the process or with
// UnmarkHolder, never with a close of another descriptor of the file by any thread of the
// process. The keeper's descriptor is a copy of `fd` (the same open, whose own locks last as
// long): let the mark go before closing `fd`. It keeps the copies of a file until every mark
// on it is let go; callers take one mark per file at a time (name changes take turns on a
// file). (Where no keeper can be started it is taken on `fd`, and then a close of any
// descriptor of the file by this process lets it go.) A marking process sees its own marks
// as another process's would: HolderOf names it running.
bool MarkHolder(int fd, off_t at);
void UnmarkHolder(int fd, off_t at);
// The process that marked byte `at` of the file open on `fd`: kRunning also for this process's
// own mark, and when the marking process is gone just now (looked at again, the mark is gone).
HolderState HolderOf(int fd, off_t at);
// How the process `pid` (of this PID namespace) stands, judged by /proc/<pid>/stat (T and t:
// stopped) and the freezer of its control group (/proc/<pid>/cgroup, then "frozen 1" in
// cgroup.events, or FROZEN in freezer.state): kStopped when it cannot run, kRunning when it
// can (sleeping on a slow disk, 'D', included), kUnknown when /proc has no entry for a process
// that exists (hidepid), kNone when it is gone. The judgement the session registry's name lock
// shares with the name change's.
HolderState ProcessState(pid_t pid);
// Whether ProcessState(pid) is kStopped.
bool ProcessStopped(pid_t pid);

// The one wait for a lock whose holder is told by proof (the name changes, namechange.cpp;
// the session registry's name lock): the waiter waits while the holder runs, however long,
// and gives up once the holder has not been seen running (stopped, frozen, out of view) for
// about a second. Between looks it pauses, each pause longer than the last up to 2 ms, with a
// random part of its own so that two waiters do not meet again.
class HolderWait {
 public:
  static constexpr int64_t kGiveUpNs = 1000000000;
  static constexpr long kLongestPauseNs = 2000000;
  // After a look at the holder: false when it is time to give up (not seen running since
  // kGiveUpNs ago); a holder seen running starts the count again.
  bool Saw(bool running);
  // The pause before the next look.
  void Pause();

 private:
  long pauseNs_ = 20000;
  int64_t unseenSince_ = -1;  // since when the holder was not seen running (CLOCK_MONOTONIC)
};

}  // namespace pf
