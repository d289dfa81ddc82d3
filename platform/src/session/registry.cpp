// The session folder and the shared registry: handles, registered names, window records and
// the foreground window, in one file mapped by every process of the session.
#include <errno.h>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <set>
#include <unordered_map>

#include "kernel/paths_internal.h"
#include "platform/window.h"
#include "session/session_internal.h"

namespace pf {
namespace session {
namespace {

constexpr uint32_t kMagic = 0x53455333;  // layout version 3
constexpr uint32_t kFirstHandle = 0x00010040;
constexpr uint32_t kHandleBlock = 64;
constexpr size_t kMaxWindows = 4096;
constexpr size_t kMaxAtoms = 4096;
constexpr size_t kMaxProcs = 256;

struct ProcSlot {
  int32_t pid;
  uint64_t start;  // start time in clock ticks since boot (tells a reused pid apart)
};
struct AtomSlot {        // id 0xC000 + its index
  char name[kNameSize];  // folded
};
struct Shared {
  uint32_t magic;
  pthread_mutex_t lock;
  uint32_t nextHandle;
  uint32_t foreground;
  double topZ;
  uint64_t clipboardSeq;
  uint32_t atomCount;
  ProcSlot procs[kMaxProcs];
  AtomSlot atoms[kMaxAtoms];
  WindowRecord windows[kMaxWindows];  // handle 0: free
};

// Start time of a process from /proc/<pid>/stat (0 when it is gone or a zombie).
uint64_t StartTime(pid_t pid) {
  char path[64];
  snprintf(path, sizeof path, "/proc/%d/stat", static_cast<int>(pid));
  int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return 0;
  char buf[1024];
  ssize_t n = read(fd, buf, sizeof buf - 1);
  close(fd);
  if (n <= 0) return 0;
  buf[n] = 0;
  const char* p = strrchr(buf, ')');  // the command name may hold blanks and parentheses
  if (!p || p[1] != ' ') return 0;
  if (p[2] == 'Z' || p[2] == 'X') return 0;
  // Fields after the name: state is field 3, start time field 22.
  int field = 2;
  for (const char* q = p + 1; *q; q++) {
    if (*q != ' ') continue;
    if (++field == 22) return strtoull(q + 1, nullptr, 10);
  }
  return 0;
}

struct State {
  bool tried = false;
  bool joined = false;
  std::string folder;
  Shared* shared = nullptr;
  pid_t self = 0;
  uint64_t selfStart = 0;
  std::unordered_map<uint32_t, size_t> mine;  // own handle -> record index
  std::set<ATOM> known;                       // atoms this process has seen named
};
State& St() {
  static State* s = new State;  // lives for the whole process
  return *s;
}
std::mutex& JoinLock() {
  static std::mutex* m = new std::mutex;
  return *m;
}

// The registry lock; a holder that died leaves the records as they were (every write of a
// record is a plain copy, so a torn one is at worst a stale record that is overwritten).
class Locked {
 public:
  explicit Locked(Shared* s) : s_(s) {
    if (pthread_mutex_lock(&s_->lock) == EOWNERDEAD) pthread_mutex_consistent(&s_->lock);
  }
  ~Locked() { pthread_mutex_unlock(&s_->lock); }

 private:
  Shared* s_;
};

bool PrivateFolder(const std::string& path) {
  if (mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) return false;
  struct stat st;
  if (lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
  return st.st_uid == getuid() && (st.st_mode & 077) == 0;
}

std::string ChooseFolder() {
  if (const char* e = getenv("IMAGESUITE_SESSION"); e && *e) return e;
  if (const char* x = getenv("XDG_RUNTIME_DIR"); x && *x == '/')
    return std::string(x) + "/imagesuite";
  return DataSubfolder("Temp") + "/session";
}

bool Alive(pid_t pid, uint64_t start) { return start != 0 && StartTime(pid) == start; }

// Removes the records of processes that ended (lock held).
void SweepLocked(Shared* s) {
  for (auto& p : s->procs) {
    if (!p.pid || Alive(p.pid, p.start)) continue;
    for (auto& w : s->windows)
      if (w.handle && w.pid == p.pid) w.handle = 0;
    if (s->foreground && std::none_of(std::begin(s->windows), std::end(s->windows),
                                      [&](auto& w) { return w.handle == s->foreground; }))
      s->foreground = 0;
    std::string sock = St().folder + "/" + std::to_string(p.pid) + ".sock";
    unlink(sock.c_str());
    p = ProcSlot{};
  }
}

void Leave() {
  auto& st = St();
  if (!st.joined) return;
  {
    Locked l(st.shared);
    for (auto& w : st.shared->windows)
      if (w.handle && w.pid == st.self) w.handle = 0;
    for (auto& p : st.shared->procs)
      if (p.pid == st.self) p = ProcSlot{};
  }
  std::string sock = st.folder + "/" + std::to_string(st.self) + ".sock";
  unlink(sock.c_str());
}

Shared* MapRegistry(const std::string& folder) {
  std::string path = folder + "/registry";
  int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return nullptr;
  struct stat st;
  if (flock(fd, LOCK_EX) != 0 || fstat(fd, &st) != 0 || st.st_uid != getuid()) {
    close(fd);
    return nullptr;
  }
  bool fresh = static_cast<size_t>(st.st_size) < sizeof(Shared);
  if (fresh && ftruncate(fd, sizeof(Shared)) != 0) {
    close(fd);
    return nullptr;
  }
  void* p = mmap(nullptr, sizeof(Shared), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  if (p == MAP_FAILED) {
    close(fd);
    return nullptr;
  }
  auto* s = static_cast<Shared*>(p);
  if (fresh || s->magic != kMagic) {
    // The mapping's bytes are the record: zero them as bytes (its members' initialisers never
    // run on shared memory; every field is set below or is zero when free).
    memset(static_cast<void*>(s), 0, sizeof(Shared));
    pthread_mutexattr_t a;
    pthread_mutexattr_init(&a);
    pthread_mutexattr_setpshared(&a, PTHREAD_PROCESS_SHARED);
    pthread_mutexattr_setrobust(&a, PTHREAD_MUTEX_ROBUST);
    pthread_mutex_init(&s->lock, &a);
    pthread_mutexattr_destroy(&a);
    s->nextHandle = kFirstHandle;
    s->topZ = 1;
    s->magic = kMagic;
  }
  flock(fd, LOCK_UN);
  close(fd);
  return s;
}

// Starts the channel's listener (channel.cpp).
}  // namespace
bool StartListener();
namespace {

bool JoinNow() {
  auto& st = St();
  st.folder = ChooseFolder();
  while (st.folder.size() > 1 && st.folder.back() == '/') st.folder.pop_back();
  if (st.folder.empty() || !PrivateFolder(st.folder)) return false;
  st.shared = MapRegistry(st.folder);
  if (!st.shared) return false;
  st.self = getpid();
  st.selfStart = StartTime(st.self);
  {
    Locked l(st.shared);
    SweepLocked(st.shared);
    ProcSlot* free = nullptr;
    for (auto& p : st.shared->procs)
      if (!p.pid) {
        free = &p;
        break;
      }
    if (!free) return false;
    *free = ProcSlot{st.self, st.selfStart};
  }
  if (!StartListener()) {
    Leave();
    return false;
  }
  st.joined = true;
  atexit(Leave);
  return true;
}

size_t FreeIndex(Shared* s) {
  for (size_t i = 0; i < kMaxWindows; i++)
    if (!s->windows[i].handle) return i;
  return kMaxWindows;
}

bool ProcAlive(Shared* s, pid_t pid) {
  for (auto& p : s->procs)
    if (p.pid == pid) return pid == St().self || Alive(p.pid, p.start);
  return false;
}

// A record as read from the mapping, which every process of the user may write: its texts end
// within their fields.
WindowRecord Checked(const WindowRecord& w) {
  WindowRecord r = w;
  r.cls[kNameSize - 1] = 0;
  r.title[kNameSize - 1] = 0;
  return r;
}

std::string_view AtomText(const AtomSlot& a) { return {a.name, strnlen(a.name, kNameSize)}; }

bool ZAbove(const WindowRecord& a, const WindowRecord& b) {
  bool ta = a.exStyle & WS_EX_TOPMOST, tb = b.exStyle & WS_EX_TOPMOST;
  if (ta != tb) return ta;
  return a.z > b.z;
}

// Records that pass `keep`, of live processes (sweeping the dead ones), topmost first.
template <class Keep>
std::vector<WindowRecord> Collect(Keep keep) {
  std::vector<WindowRecord> v;
  if (!Joined()) return v;
  Shared* s = St().shared;
  Locked l(s);
  std::vector<pid_t> dead;
  for (auto& p : s->procs)
    if (p.pid && p.pid != St().self && !Alive(p.pid, p.start)) dead.push_back(p.pid);
  if (!dead.empty()) SweepLocked(s);
  for (auto& w : s->windows)
    if (w.handle && keep(w)) v.push_back(Checked(w));
  std::stable_sort(v.begin(), v.end(), ZAbove);
  return v;
}

}  // namespace

bool Joined() {
  auto& st = St();
  std::lock_guard<std::mutex> g(JoinLock());
  if (!st.tried) {
    st.tried = true;
    JoinNow();
  }
  return st.joined;
}

pid_t Self() { return St().self; }
const std::string& Folder() { return St().folder; }

bool HandleBlock(uint32_t* first, uint32_t* count) {
  if (!Joined()) return false;
  Shared* s = St().shared;
  Locked l(s);
  if (s->nextHandle >= 0x80000000u - 2 * kHandleBlock) return false;
  *first = s->nextHandle;
  *count = kHandleBlock;
  s->nextHandle += 2 * kHandleBlock;
  return true;
}

ATOM Atom(const std::string& folded, bool add) {
  if (folded.size() >= kNameSize || !Joined()) return 0;
  Shared* s = St().shared;
  Locked l(s);
  uint32_t count = std::min<uint32_t>(s->atomCount, kMaxAtoms);
  for (uint32_t i = 0; i < count; i++)
    if (AtomText(s->atoms[i]) == folded) return static_cast<ATOM>(0xC000 + i);
  if (!add || count >= kMaxAtoms) return 0;
  memcpy(s->atoms[count].name, folded.c_str(), folded.size() + 1);
  s->atomCount = count + 1;
  return static_cast<ATOM>(0xC000 + count);
}

std::string AtomName(ATOM atom) {
  if (atom < 0xC000 || !Joined()) return std::string();
  Shared* s = St().shared;
  Locked l(s);
  uint32_t i = atom - 0xC000u;
  return i < std::min<uint32_t>(s->atomCount, kMaxAtoms) ? std::string(AtomText(s->atoms[i]))
                                                         : std::string();
}

double RaiseZ() {
  if (!Joined()) return 0;
  Shared* s = St().shared;
  Locked l(s);
  return s->topZ += 1;
}

void Publish(const WindowRecord& record) {
  if (!Joined()) return;
  auto& st = St();
  Locked l(st.shared);
  auto it = st.mine.find(record.handle);
  size_t i = it != st.mine.end() ? it->second : FreeIndex(st.shared);
  if (i == kMaxWindows) return;  // full: the window stays known to its own process only
  st.shared->windows[i] = record;
  st.shared->windows[i].pid = st.self;
  st.mine[record.handle] = i;
}

void Withdraw(uint32_t handle) {
  auto& st = St();
  if (!st.joined) return;
  Locked l(st.shared);
  auto it = st.mine.find(handle);
  if (it == st.mine.end()) return;
  st.shared->windows[it->second].handle = 0;
  st.mine.erase(it);
  if (st.shared->foreground == handle) st.shared->foreground = 0;
}

bool Lookup(uint32_t handle, WindowRecord* out) {
  if (!handle || !Joined()) return false;
  Shared* s = St().shared;
  Locked l(s);
  for (auto& w : s->windows) {
    if (w.handle != handle || w.pid == St().self) continue;
    if (!ProcAlive(s, w.pid)) {
      SweepLocked(s);
      return false;
    }
    *out = Checked(w);
    return true;
  }
  return false;
}

std::vector<WindowRecord> TopLevels() {
  return Collect([](const WindowRecord& w) { return w.parent == 0; });
}

std::vector<WindowRecord> ChildrenOf(uint32_t parent) {
  pid_t self = St().self;
  return Collect([=](const WindowRecord& w) { return w.parent == parent && w.pid != self; });
}

uint32_t Foreground() {
  if (!Joined()) return 0;
  Shared* s = St().shared;
  Locked l(s);
  return s->foreground;
}

void SetForeground(uint32_t handle) {
  if (!Joined()) return;
  Shared* s = St().shared;
  Locked l(s);
  s->foreground = handle;
}

uint64_t ClipboardSequence() {
  if (!Joined()) return 0;
  Shared* s = St().shared;
  Locked l(s);
  return s->clipboardSeq;
}

uint64_t BumpClipboardSequence() {
  if (!Joined()) return 0;
  Shared* s = St().shared;
  Locked l(s);
  return ++s->clipboardSeq;
}

void Forget(pid_t pid) {
  if (!Joined() || pid == St().self) return;
  Shared* s = St().shared;
  Locked l(s);
  for (auto& p : s->procs)
    if (p.pid == pid && !Alive(p.pid, p.start)) SweepLocked(s);
}

}  // namespace session
}  // namespace pf
