// The channel between the processes of a session: a listening Unix socket per process, one
// serving thread per connection (a connection carries the requests of one thread of another
// process, one at a time), and the calling side that waits for an answer while it serves the
// messages sent to its own thread.
//
// Every socket of the channel is kept in one set: a child forked without exec closes its
// copies, so that a connection or the listener of a process that ended is not held open by
// its child (whose peers would wait for an answer that never comes).
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <map>
#include <mutex>
#include <set>
#include <thread>

#include "session/session_internal.h"
#include "user/winsys.h"

namespace pf {
namespace session {
namespace {

constexpr uint32_t kWireMagic = 0x50465331;

// The channel's sockets. The lock is held only to make or close one and note it (never while
// waiting), and across a fork.
std::mutex& SocketLock() {
  static auto* m = new std::mutex;
  return *m;
}
std::set<int>& Sockets() {
  static auto* s = new std::set<int>;
  return *s;
}
int NewSocket() {
  std::lock_guard<std::mutex> g(SocketLock());
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd >= 0) Sockets().insert(fd);
  return fd;
}
void CloseSocket(int fd) {
  std::lock_guard<std::mutex> g(SocketLock());
  Sockets().erase(fd);
  close(fd);
}

struct WireHead {
  uint32_t magic;
  uint32_t op;
  uint32_t hwnd;
  uint32_t msg;
  uint32_t flags;
  uint32_t timeout;
  uint64_t wParam;
  int64_t lParam;
  int32_t x, y, cx, cy;
  uint32_t after;
  uint32_t dataSize;
};

static_assert(sizeof(WireHead) == kHeadSize, "wire head");

bool ReadExact(int fd, void* buf, size_t size) {
  auto* p = static_cast<char*>(buf);
  while (size) {
    ssize_t n = read(fd, p, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    p += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

bool WriteExact(int fd, const void* buf, size_t size) {
  auto* p = static_cast<const char*>(buf);
  while (size) {
    ssize_t n = send(fd, p, size, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    p += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

bool FillAddress(const std::string& path, sockaddr_un* a) {
  memset(a, 0, sizeof *a);
  a->sun_family = AF_UNIX;
  if (path.size() >= sizeof a->sun_path) return false;
  memcpy(a->sun_path, path.c_str(), path.size() + 1);
  return true;
}

// Serves one connection until the peer closes it.
void Serve(int fd, pid_t peer) {
  for (;;) {
    WireHead head;
    if (!ReadExact(fd, &head, sizeof head)) break;
    Request r;
    uint32_t dataSize = 0;
    if (!DecodeHead(&head, sizeof head, &r, &dataSize)) break;
    r.data.resize(dataSize);
    if (dataSize && !ReadExact(fd, r.data.data(), dataSize)) break;
    Reply reply = win::ServeRequest(peer, r);
    if (r.op != Op::kNotify && !WriteExact(fd, &reply, sizeof reply)) break;
  }
  CloseSocket(fd);
}

// The listener does not block: a connection is accepted and noted under the lock.
void Listen(int listener) {
  for (;;) {
    pollfd p{listener, POLLIN, 0};
    if (poll(&p, 1, -1) < 0 && errno != EINTR) return;
    int fd;
    {
      std::lock_guard<std::mutex> g(SocketLock());
      fd = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd >= 0) Sockets().insert(fd);
    }
    if (fd < 0) {
      if (errno == EINTR || errno == ECONNABORTED || errno == EAGAIN) continue;
      return;
    }
    ucred cred{};
    socklen_t len = sizeof cred;
    if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0 || cred.uid != getuid()) {
      CloseSocket(fd);
      continue;
    }
    std::thread(Serve, fd, cred.pid).detach();
  }
}

// The calling thread's connections to other processes, by member.
struct Connections {
  std::map<uint64_t, int> fds;
  ~Connections() {
    for (auto& [member, fd] : fds) CloseSocket(fd);
  }
  int Get(uint64_t member) {
    auto it = fds.find(member);
    if (it != fds.end()) return it->second;
    sockaddr_un a;
    if (!FillAddress(SocketPath(member), &a)) return -1;
    int fd = NewSocket();
    if (fd < 0) return -1;
    if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
      CloseSocket(fd);
      return -1;
    }
    fds[member] = fd;
    return fd;
  }
  void Drop(uint64_t member) {
    auto it = fds.find(member);
    if (it == fds.end()) return;
    CloseSocket(it->second);
    fds.erase(it);
  }
};
thread_local Connections t_connections;

}  // namespace

bool StartListener() {
  sockaddr_un a;
  std::string path = SocketPath(SelfMember());
  if (!FillAddress(path, &a)) return false;
  int fd = NewSocket();
  if (fd < 0) return false;
  unlink(path.c_str());
  if (fcntl(fd, F_SETFL, O_NONBLOCK) != 0 ||
      bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(fd, 64) != 0) {
    CloseSocket(fd);
    return false;
  }
  std::thread(Listen, fd).detach();
  return true;
}

void BeforeFork() { SocketLock().lock(); }
void AfterForkInParent() { SocketLock().unlock(); }
void ChannelAfterForkInChild() {
  for (int fd : Sockets()) close(fd);
  Sockets().clear();
  t_connections.fds.clear();  // closed above
  SocketLock().unlock();      // taken by BeforeFork in this thread
}

std::string Encode(const Request& r) {
  WireHead h{kWireMagic, static_cast<uint32_t>(r.op),
             r.hwnd,     r.msg,
             r.flags,    r.timeout,
             r.wParam,   r.lParam,
             r.x,        r.y,
             r.cx,       r.cy,
             r.after,    static_cast<uint32_t>(r.data.size())};
  std::string out(reinterpret_cast<const char*>(&h), sizeof h);
  out += r.data;
  return out;
}

bool DecodeHead(const void* bytes, size_t size, Request* out, uint32_t* dataSize) {
  WireHead h;
  if (size != sizeof h) return false;
  memcpy(&h, bytes, sizeof h);
  if (h.magic != kWireMagic || h.op < static_cast<uint32_t>(Op::kSend) ||
      h.op > static_cast<uint32_t>(Op::kForeground) || h.dataSize > kMaxData)
    return false;
  out->op = static_cast<Op>(h.op);
  out->hwnd = h.hwnd;
  out->msg = h.msg;
  out->flags = h.flags;
  out->timeout = h.timeout;
  out->wParam = h.wParam;
  out->lParam = h.lParam;
  out->x = h.x;
  out->y = h.y;
  out->cx = h.cx;
  out->cy = h.cy;
  out->after = h.after;
  *dataSize = h.dataSize;
  return true;
}

bool Call(uint64_t member, const Request& request, Reply* reply) {
  *reply = Reply{};
  if (!member || member == SelfMember()) return false;
  std::string bytes = Encode(request);
  int fd = t_connections.Get(member);
  if (fd >= 0 && !WriteExact(fd, bytes.data(), bytes.size())) {
    // A connection kept from an earlier call may lead to a process that ended since: once more
    // afresh.
    t_connections.Drop(member);
    fd = t_connections.Get(member);
    if (fd >= 0 && !WriteExact(fd, bytes.data(), bytes.size())) fd = -1;
  }
  if (fd < 0) {
    t_connections.Drop(member);
    Forget(member);  // nobody listens: the process ended
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return false;
  }
  if (request.op == Op::kNotify) {
    reply->ok = 1;
    return true;
  }
  using Clock = std::chrono::steady_clock;
  bool bounded = request.timeout != INFINITE;
  auto deadline = Clock::now() + std::chrono::milliseconds(bounded ? request.timeout : 0);
  bool serve = !(request.flags & SMTO_BLOCK);
  int wake = serve ? win::WakeFd() : -1;
  for (;;) {
    if (serve) win::ServeSent();
    int ms = -1;
    if (bounded) {
      auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
      ms = left > 0 ? static_cast<int>(left) : 0;
    }
    pollfd p[2] = {{fd, POLLIN, 0}, {wake, POLLIN, 0}};
    int n = poll(p, wake >= 0 ? 2 : 1, ms);
    if (n < 0 && errno == EINTR) continue;
    if (n == 0) {  // timed out: the answer, if one still comes, goes with the connection
      t_connections.Drop(member);
      SetLastError(ERROR_TIMEOUT);
      return false;
    }
    if (n > 0 && p[1].revents & POLLIN) {
      uint64_t count;
      (void)!read(wake, &count, sizeof count);
    }
    if (n > 0 && p[0].revents & (POLLIN | POLLHUP | POLLERR)) {
      if (ReadExact(fd, reply, sizeof *reply)) {
        if (!reply->ok) SetLastError(reply->error);
        return reply->ok != 0;
      }
      // The receiver ended while it handled the request.
      t_connections.Drop(member);
      Forget(member);
      *reply = Reply{};
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return false;
    }
  }
}

bool AllowedFromOtherProcess(UINT msg, bool classAllows) {
  switch (msg) {
    case WM_NULL:
    case WM_CLOSE:
    case WM_COMMAND:
    case WM_SYSCOMMAND:
    case WM_DROPFILES:
    case WM_SETTINGCHANGE:
      return true;
    default:
      return classAllows;
  }
}

}  // namespace session
}  // namespace pf
