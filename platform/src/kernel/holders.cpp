// Lock holders told by proof: a record lock names its process, /proc and the freezer of its
// control group tell whether it can run.
#include "kernel/holders.h"

#include <errno.h>
#include <fcntl.h>
#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <stdio.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace pf {

struct flock LockRequest(short type, off_t at, off_t len) {
  struct flock fl {};
  fl.l_type = type;
  fl.l_whence = SEEK_SET;
  fl.l_start = at;
  fl.l_len = len;
  return fl;
}

namespace {

// A process's record lock on byte `at` (F_UNLCK lets go).
bool SetMark(int fd, off_t at, short type) {
  struct flock fl = LockRequest(type, at);
  for (;;) {
    if (fcntl(fd, F_SETLK, &fl) == 0) return true;
    if (errno != EINTR) return false;
  }
}

// The keeper of the marks: a thread of this process with a descriptor table of its own. A
// record lock belongs to the table of the thread that took it and is let go when a descriptor
// of its file in that table closes; the keeper's table holds only its own descriptors of the
// marked files, which nothing else closes, so an open and close of a marked file by any other
// thread leaves the mark. The kernel names the lock by the keeper's process (its thread group)
// all the same, and the lock goes when the process ends, execs or is killed. A forked child
// has no keeper thread and starts its own.
struct MarkMessage {
  int op;  // 1: mark, 2: let go
  off_t at;
  dev_t dev;
  ino_t ino;
};

struct Keeper {
  std::mutex lock;     // one request at a time
  pid_t process = 0;   // the process the keeper below serves (0: none started)
  int sock = -1;       // this side of the keeper's socket pair
  bool works = false;  // false: marks are taken on the caller's descriptor (no keeper here)
};
Keeper& TheKeeper() {
  static Keeper* k = new Keeper;
  return *k;
}

bool SendAll(int sock, const void* data, size_t size, int fd) {
  struct iovec iov = {const_cast<void*>(data), size};
  struct msghdr msg {};
  msg.msg_iov = &iov;
  msg.msg_iovlen = 1;
  alignas(struct cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
  if (fd >= 0) {
    msg.msg_control = control;
    msg.msg_controllen = sizeof control;
    struct cmsghdr* c = CMSG_FIRSTHDR(&msg);
    c->cmsg_level = SOL_SOCKET;
    c->cmsg_type = SCM_RIGHTS;
    c->cmsg_len = CMSG_LEN(sizeof(int));
    memcpy(CMSG_DATA(c), &fd, sizeof fd);
  }
  for (;;) {
    const ssize_t n = sendmsg(sock, &msg, MSG_NOSIGNAL);
    if (n == static_cast<ssize_t>(size)) return true;
    if (n < 0 && errno == EINTR) continue;
    return false;
  }
}

// Receives one message of `size` bytes (and the descriptor it carries, else -1 in *fd).
bool ReceiveAll(int sock, void* data, size_t size, int* fd) {
  struct iovec iov = {data, size};
  struct msghdr msg {};
  msg.msg_iov = &iov;
  msg.msg_iovlen = 1;
  alignas(struct cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
  msg.msg_control = control;
  msg.msg_controllen = sizeof control;
  if (fd) *fd = -1;
  for (;;) {
    const ssize_t n = recvmsg(sock, &msg, MSG_CMSG_CLOEXEC);
    if (n < 0 && errno == EINTR) continue;
    if (n != static_cast<ssize_t>(size)) return false;
    break;
  }
  for (struct cmsghdr* c = CMSG_FIRSTHDR(&msg); c; c = CMSG_NXTHDR(&msg, c))
    if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SCM_RIGHTS) {
      int got;
      memcpy(&got, CMSG_DATA(c), sizeof got);
      if (fd && *fd < 0)
        *fd = got;
      else
        close(got);
    }
  return true;
}

void* KeepMarks(void* arg) {
  const int sock = static_cast<int>(reinterpret_cast<intptr_t>(arg));
  // A table of its own holding only the socket: the copies of the process's descriptors go.
  int ready = close_range(static_cast<unsigned>(sock) + 1, ~0u, CLOSE_RANGE_UNSHARE) == 0 &&
                      (sock == 0 || close_range(0, static_cast<unsigned>(sock) - 1, 0) == 0)
                  ? 0
                  : errno;
  SendAll(sock, &ready, sizeof ready, -1);
  if (ready != 0) return nullptr;
  struct Held {
    std::vector<int> fds;  // closed together: a close lets go of every mark on the file
    std::vector<off_t> marks;
  };
  std::map<std::pair<dev_t, ino_t>, Held> held;
  for (;;) {
    MarkMessage m;
    int fd = -1;
    if (!ReceiveAll(sock, &m, sizeof m, &fd)) break;  // the process's side is gone
    int answer = 0;
    const auto key = std::make_pair(m.dev, m.ino);
    if (m.op == 1) {
      Held& h = held[key];
      if (fd < 0 || !SetMark(fd, m.at, F_RDLCK)) answer = fd < 0 ? EBADF : errno;
      if (fd >= 0) h.fds.push_back(fd);
      if (answer == 0) h.marks.push_back(m.at);
      if (h.marks.empty()) {
        for (int f : h.fds) close(f);
        held.erase(key);
      }
    } else {
      if (fd >= 0) close(fd);
      auto it = held.find(key);
      if (it != held.end()) {
        Held& h = it->second;
        for (size_t i = 0; i < h.marks.size(); ++i)
          if (h.marks[i] == m.at) {
            SetMark(h.fds.front(), m.at, F_UNLCK);
            h.marks.erase(h.marks.begin() + static_cast<long>(i));
            break;
          }
        if (h.marks.empty()) {
          for (int f : h.fds) close(f);
          held.erase(it);
        }
      }
    }
    if (!SendAll(sock, &answer, sizeof answer, -1)) break;
  }
  for (auto& [key, h] : held)
    for (int f : h.fds) close(f);
  close(sock);
  return nullptr;
}

// Starts the keeper of this process (the caller holds k.lock).
void StartKeeper(Keeper& k) {
  static bool forks = [] {
    // A child forked while another thread asks the keeper finds the lock free.
    return pthread_atfork([] { TheKeeper().lock.lock(); }, [] { TheKeeper().lock.unlock(); },
                          [] { TheKeeper().lock.unlock(); }) == 0;
  }();
  (void)forks;
  if (k.sock >= 0) close(k.sock);  // a forked child's copy of its parent's side
  k.sock = -1;
  k.works = false;
  k.process = getpid();
  int pair[2];
  if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, pair) != 0) return;
  // The keeper takes no signal of the program's.
  sigset_t all, old;
  sigfillset(&all);
  pthread_sigmask(SIG_SETMASK, &all, &old);
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
  pthread_attr_setstacksize(&attr, 256 * 1024);
  pthread_t thread;
  const bool started = pthread_create(&thread, &attr, KeepMarks,
                                      reinterpret_cast<void*>(static_cast<intptr_t>(pair[1]))) == 0;
  pthread_attr_destroy(&attr);
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
  if (!started) {
    close(pair[0]);
    close(pair[1]);
    return;
  }
  int ready = -1;
  const bool answered = ReceiveAll(pair[0], &ready, sizeof ready, nullptr);
  close(pair[1]);  // the keeper's table has its own copy by now
  if (answered && ready == 0) {
    k.sock = pair[0];
    k.works = true;
  } else {
    close(pair[0]);
  }
}

// Asks the keeper; false with errno when it refused, -1 in *answered when there is no keeper.
bool AskKeeper(int fd, off_t at, int op, bool* answered) {
  *answered = false;
  struct stat st;
  if (fstat(fd, &st) != 0) return false;
  Keeper& k = TheKeeper();
  std::lock_guard<std::mutex> g(k.lock);
  if (k.process != getpid()) {
    if (op != 1) return true;  // nothing marked through a keeper in this process
    StartKeeper(k);
  }
  if (!k.works) return false;
  MarkMessage m{op, at, st.st_dev, st.st_ino};
  int answer = 0;
  if (!SendAll(k.sock, &m, sizeof m, op == 1 ? fd : -1) ||
      !ReceiveAll(k.sock, &answer, sizeof answer, nullptr)) {
    k.works = false;  // the keeper is gone (it cannot be while the process runs)
    return false;
  }
  *answered = true;
  errno = answer;
  return answer == 0;
}

// The file of group `path` (as /proc/<pid>/cgroup gives it) under a mount of its hierarchy.
std::string GroupFile(const GroupMount& m, const std::string& path, const char* file) {
  std::string rest = path;
  if (m.root != "/" && rest.compare(0, m.root.size(), m.root) == 0)
    rest = rest.substr(m.root.size());
  if (rest == "/") rest.clear();
  return m.point + rest + "/" + file;
}

// Whether the freezer of the process's control group holds it frozen (proof that it cannot
// run until thawed): "frozen 1" in a version 2 group's cgroup.events, FROZEN in a version 1
// group's freezer.state.
bool ProcessFrozen(pid_t pid) {
  std::string groups;
  if (!ReadProcText("/proc/" + std::to_string(pid) + "/cgroup", groups)) return false;
  GroupMount unified, freezer;
  bool looked = false;
  return !ForEachLine(groups, [&](const std::string& line) {
    // "hierarchy-id:controllers:path"
    const size_t a = line.find(':'), b = a == std::string::npos ? a : line.find(':', a + 1);
    if (b == std::string::npos) return true;
    const std::string controllers = line.substr(a + 1, b - a - 1), path = line.substr(b + 1);
    const bool v2 = line.compare(0, a, "0") == 0 && controllers.empty();
    const bool v1 = ("," + controllers + ",").find(",freezer,") != std::string::npos;
    if (!v1 && !v2) return true;
    if (!looked) {
      GroupMounts(&unified, &freezer);
      looked = true;
    }
    std::string state;
    if (v2 && !unified.point.empty() &&
        ReadProcText(GroupFile(unified, path, "cgroup.events"), state) &&
        ("\n" + state).find("\nfrozen 1\n") != std::string::npos)
      return false;  // frozen: looked no further
    if (v1 && !freezer.point.empty() &&
        ReadProcText(GroupFile(freezer, path, "freezer.state"), state) &&
        state.compare(0, 6, "FROZEN") == 0)
      return false;
    return true;
  });
}

}  // namespace

void GroupMounts(GroupMount* unified, GroupMount* freezer) {
  std::string table;
  if (!ReadProcText("/proc/self/mountinfo", table)) return;
  ForEachLine(table, [&](const std::string& line) {
    // "id parent major:minor root point options [fields] - type source super-options"
    std::vector<std::string> f;
    for (size_t p = 0; p < line.size();) {
      size_t q = line.find(' ', p);
      if (q == std::string::npos) q = line.size();
      f.push_back(line.substr(p, q - p));
      p = q + 1;
    }
    size_t dash = 0;
    while (dash < f.size() && f[dash] != "-") ++dash;
    if (f.size() < 5 || dash + 3 > f.size()) return true;
    const std::string& type = f[dash + 1];
    if (type == "cgroup2" && unified->point.empty()) {
      *unified = {f[4], f[3]};
    } else if (type == "cgroup" && freezer->point.empty()) {
      const std::string& options = f[dash + 3];
      if (("," + options + ",").find(",freezer,") != std::string::npos) *freezer = {f[4], f[3]};
    }
    return true;
  });
}

bool ReadProcText(const std::string& path, std::string& out) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  out.clear();
  char buf[4096];
  for (;;) {
    const ssize_t n = read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    out.append(buf, static_cast<size_t>(n));
    if (out.size() > (1u << 20)) break;
  }
  close(fd);
  return true;
}

bool LockRange(int fd, off_t at, off_t len, short type) {
  struct flock fl = LockRequest(type, at, len);
  for (;;) {
    if (fcntl(fd, F_OFD_SETLK, &fl) == 0) return true;
    if (errno != EINTR) return false;
  }
}

bool LockedByOthers(int fd, off_t at, bool unknown) {
  struct flock fl = LockRequest(F_WRLCK, at);
  if (fcntl(fd, F_OFD_GETLK, &fl) != 0) return unknown;
  return fl.l_type != F_UNLCK;
}

bool MarkHolder(int fd, off_t at) {
  bool answered;
  if (AskKeeper(fd, at, 1, &answered)) return true;
  if (answered) return false;
  return SetMark(fd, at, F_RDLCK);  // no keeper here: on the caller's descriptor
}

void UnmarkHolder(int fd, off_t at) {
  bool answered;
  AskKeeper(fd, at, 2, &answered);
  if (!answered) SetMark(fd, at, F_UNLCK);
}

HolderState HolderOf(int fd, off_t at) {
  struct flock fl = LockRequest(F_WRLCK, at);
  if (fcntl(fd, F_GETLK, &fl) != 0) return HolderState::kUnknown;
  if (fl.l_type == F_UNLCK) return HolderState::kNone;
  // The kernel gives the holder's id in this namespace, 0 when it is out of view (and -1 for
  // a lock of an open file description, which names no process).
  if (fl.l_pid <= 0) return HolderState::kUnknown;
  const HolderState state = ProcessState(fl.l_pid);
  return state == HolderState::kNone ? HolderState::kRunning : state;  // gone just now: again
}

HolderState ProcessState(pid_t pid) {
  if (pid <= 0) return HolderState::kUnknown;
  char path[64];
  snprintf(path, sizeof path, "/proc/%d/stat", static_cast<int>(pid));
  const int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    // No entry: gone, or hidden (/proc mounted with hidepid, another user's process).
    if (kill(pid, 0) != 0 && errno == ESRCH) return HolderState::kNone;
    return HolderState::kUnknown;
  }
  char buf[512];
  const ssize_t n = read(fd, buf, sizeof buf - 1);
  close(fd);
  if (n <= 0) return HolderState::kNone;
  buf[n] = 0;
  const char* p = strrchr(buf, ')');  // the command name may hold blanks and parentheses
  if (!p || p[1] != ' ') return HolderState::kUnknown;
  // 'T': stopped by a signal; 't': stopped by a tracer.
  if (p[2] == 'T' || p[2] == 't') return HolderState::kStopped;
  // A frozen process sleeps ('D' or 'S'): the freezer of its group says so.
  if (p[2] != 'R' && ProcessFrozen(pid)) return HolderState::kStopped;
  return HolderState::kRunning;
}

bool ProcessStopped(pid_t pid) { return ProcessState(pid) == HolderState::kStopped; }

namespace {
int64_t MonotonicNs() {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return int64_t(t.tv_sec) * 1000000000 + t.tv_nsec;
}
}  // namespace

bool HolderWait::Saw(bool running) {
  if (running) {
    unseenSince_ = -1;
  } else if (unseenSince_ < 0) {
    unseenSince_ = MonotonicNs();
  } else if (MonotonicNs() - unseenSince_ > kGiveUpNs) {
    return false;
  }
  return true;
}

void HolderWait::Pause() {
  static std::atomic<unsigned> seed{static_cast<unsigned>(getpid())};
  const unsigned r = seed.fetch_add(2654435761u) * 2246822519u;
  struct timespec pause = {0,
                           pauseNs_ / 2 + static_cast<long>(r % static_cast<unsigned>(pauseNs_))};
  nanosleep(&pause, nullptr);
  pauseNs_ = std::min(pauseNs_ * 2, kLongestPauseNs);
}

}  // namespace pf
