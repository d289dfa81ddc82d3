// The session folder and the shared registry: handles, registered names, window records and
// the foreground window, in one file mapped by every process of the session.
//
// No process waits here on another one, but to add a registered name new to the session:
//   - Members. Each process holds a lock of its own on one byte of the file, its process
//     slot's (a lock of an open file description: it ends with the process, in whatever PID
//     namespace the asker and the holder live). A member lives while its byte is locked; the
//     slot's generation, moved on by each process that takes the slot, tells its records from
//     those of the slot's earlier members. Nothing is read from /proc for that.
//   - Window records. A record is written only by the process that claimed it (a
//     compare-and-swap of the record's claim word, from free or from a member that ended) when
//     it made the window. It
//     keeps two copies: the writer fills the one readers do not use and then turns to it; a
//     reader copies the current one and keeps it when the turn did not move meanwhile. A writer
//     stopped in the middle of a write leaves the current copy whole, and no record ever has two
//     writers.
//   - The handle index: one word per handle (a handle's place is fixed by its bits) naming the
//     record that holds it, set by a compare-and-swap when the window is made (a handle whose
//     word names a live record of another handle is not used: its maker takes the next one), so
//     a look-up by handle reads one word and one record whatever the number of windows. Each
//     write moves the word's sequence on, so no stale word is taken for a current one.
//   - The counters (handles, z-order, the clipboard's sequence) and the foreground window are
//     single words, changed atomically.
//   - Registered names never change once counted: readers read the names below the count
//     without a lock. A new name is added under the name lock, a lock of an open file
//     description on byte 0 of the file, whose holder marks byte 1 (kernel/holders.h). A
//     process that wants it waits while its holder runs; while the holder is stopped or cannot
//     be seen, it waits about a second more and then gives up (ERROR_TIMEOUT). The lock is never
//     taken from its holder, so no two writers ever add a name at once.
// Within a process, the records and the name lock are kept by a mutex of their own each.
//
// A table that is full (members, windows, names, handles) refuses what would need one more
// entry with ERROR_NOT_ENOUGH_MEMORY; nothing falls back to the process's own numbering while a
// session is there.
//
// A child forked without exec is no member: it closes its copies of the registry's descriptor
// (whose locks are its parent's) and of the channel's sockets, and starts afresh when it needs
// the session.
#include <errno.h>
#include <fcntl.h>
#include <pthread.h>
#include <stdlib.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <set>
#include <unordered_map>

#include "kernel/holders.h"
#include "kernel/paths_internal.h"
#include "platform/window.h"
#include "session/session_internal.h"

namespace pf {
namespace session {
namespace {

constexpr uint32_t kMagic = 0x53455335;  // layout version 5
constexpr uint32_t kFirstHandle = 0x00010040;
constexpr uint32_t kHandleBlock = 64;
constexpr size_t kMaxWindows = kMaxWindowRecords;
constexpr size_t kMaxAtoms = kMaxNames;
constexpr size_t kMaxProcs = kMaxMembers;
constexpr size_t kIndexSize = 65536;  // handle index words (a power of two)
// Locked bytes of the registry file (locks only; the bytes' contents are the record's).
constexpr off_t kNameLockByte = 0;
constexpr off_t kNameMarkByte = 1;
constexpr off_t kSlotBytes = kFirstSlotByte;  // + the process slot

// A member's tag: its process slot + 1 in the high half, the slot's generation in the low one.
using Tag = uint64_t;
constexpr Tag MakeTag(size_t slot, uint32_t gen) { return (Tag(slot) + 1) << 32 | gen; }

struct ProcSlot {
  uint32_t gen;     // moved on by each process that takes the slot
  uint32_t unused;  // (keeps the socket word aligned)
  uint64_t socket;  // the tag of the member whose socket may still be there; 0: none
};
struct AtomSlot {        // id 0xC000 + its index
  char name[kNameSize];  // folded
};
struct Entry {
  Tag owner;  // the member that wrote it; 0: free
  WindowRecord record;
};
struct WindowSlot {
  Tag claim;        // the member that may write it; 0: free
  uint32_t handle;  // the window its claimer made it for (its index word names it)
  uint32_t turn;    // copies[turn & 1] is the current copy
  Entry copies[2];
};
// Every word that more than one process changes is read and written atomically (Atomic()).
struct Shared {
  uint32_t magic;
  uint32_t nextHandle;
  uint64_t foreground;  // (record index + 1) << 32 | handle; index 0: a window without record
  uint64_t topZ;        // the bits of a double
  uint64_t clipboardSeq;
  uint32_t atomCount;
  ProcSlot procs[kMaxProcs];
  AtomSlot atoms[kMaxAtoms];
  WindowSlot windows[kMaxWindows];
  uint64_t index[kIndexSize];  // sequence << 32 | (record index + 1); 0 in the low half: none
};

template <class T>
std::atomic_ref<T> Atomic(T& word) {
  static_assert(std::atomic_ref<T>::is_always_lock_free);
  return std::atomic_ref<T>(word);
}

std::atomic<void (*)(TestPoint)> g_testHook{nullptr};
void TestHook(TestPoint point) {
  if (auto hook = g_testHook.load()) hook(point);
}

struct State {
  bool tried = false;
  bool joined = false;
  bool full = false;  // the last try found every process slot taken
  bool left = false;  // records no longer written (the process is ending)
  std::string folder;
  Shared* shared = nullptr;
  int fd = -1;  // the registry file, open for the process's life (its locks live on it)
  pid_t self = 0;
  size_t slot = 0;
  Tag tag = 0;
  std::unordered_map<uint32_t, size_t> mine;  // own handle -> record index
  std::mutex join;
  std::mutex records;        // this process's writes and reads of window records, and its `mine`
  std::mutex name;           // the name lock within this process (the file's byte lock is the
                             // process's, not the thread's)
  State* parents = nullptr;  // in a child forked without exec: its parent's, left as they were
};
// Lives for the whole process; a child forked without exec starts with a new one (the
// parent's locks may be held by threads the child does not have).
State*& StatePointer() {
  static State* s = new State;
  return s;
}
State& St() { return *StatePointer(); }
std::mutex& JoinLock() { return St().join; }
std::mutex& RecordLock() { return St().records; }
std::mutex& NameMutex() { return St().name; }

// ---- byte locks of the registry file -----------------------------------------------------------

// Which members live, asked once per slot within one look at the records.
class Members {
 public:
  bool Live(Tag tag) {
    auto& st = St();
    if (!tag) return false;
    if (tag == st.tag) return true;
    size_t slot = (tag >> 32) - 1;
    if (slot >= kMaxProcs) return false;
    int8_t& locked = locked_[slot];
    if (!locked)
      locked = LockedByOthers(st.fd, kSlotBytes + static_cast<off_t>(slot), true) ? 1 : -1;
    // The generation is read after the byte was seen locked: a process takes a slot only after
    // moving its generation on, so a record of the slot's ended member is never taken for one
    // of the new member's.
    return locked > 0 && Atomic(St().shared->procs[slot].gen).load() == static_cast<uint32_t>(tag);
  }

 private:
  int8_t locked_[kMaxProcs] = {};
};

// ---- the name lock ---------------------------------------------------------------------------

// Taken through the kernel's one wait for a holder told by proof (HolderWait, holders.h).
class NameLock {
 public:
  NameLock() : held_(Acquire()) {}
  ~NameLock() {
    if (!held_) return;
    UnmarkHolder(St().fd, kNameMarkByte);
    LockRange(St().fd, kNameLockByte, 1, F_UNLCK);
    NameMutex().unlock();
  }
  NameLock(const NameLock&) = delete;
  NameLock& operator=(const NameLock&) = delete;
  bool held() const { return held_; }

 private:
  static bool Acquire() {
    const int fd = St().fd;
    HolderWait wait;
    for (;;) {
      // Another thread of this process that has the mutex holds the lock or asks for it once;
      // it runs, or gives up as this one would.
      if (NameMutex().try_lock()) {
        if (LockRange(fd, kNameLockByte, 1, F_WRLCK)) {
          MarkHolder(fd, kNameMarkByte);
          return true;
        }
        NameMutex().unlock();
        // Looked at outside every lock: /proc may be slow.
        if (!wait.Saw(HolderOf(fd, kNameMarkByte) == HolderState::kRunning)) return false;
      }
      wait.Pause();
    }
  }
  bool held_;
};

// ---- window records --------------------------------------------------------------------------

// The current copy of a record, whole.
void ReadEntry(WindowSlot& w, Entry* out) {
  for (;;) {
    const uint32_t turn = Atomic(w.turn).load(std::memory_order_acquire);
    memcpy(static_cast<void*>(out), &w.copies[turn & 1], sizeof *out);
    std::atomic_thread_fence(std::memory_order_acquire);
    if (Atomic(w.turn).load(std::memory_order_relaxed) == turn) return;
  }
}

// Writes a record this process claimed (RecordLock held).
void WriteEntry(WindowSlot& w, const Entry& e) {
  const uint32_t turn = Atomic(w.turn).load(std::memory_order_relaxed);
  // The turn moved on by the last write comes before this write's bytes, for a reader still
  // copying the copy this write fills.
  std::atomic_thread_fence(std::memory_order_release);
  memcpy(static_cast<void*>(&w.copies[(turn + 1) & 1]), &e, sizeof e);
  TestHook(TestPoint::kRecordHalfWritten);
  Atomic(w.turn).store(turn + 1, std::memory_order_release);
}

// A record nobody live may write, claimed for this process (RecordLock held); kMaxWindows when
// every record is taken.
size_t ClaimRecord(Shared* s) {
  Members members;
  for (size_t i = 0; i < kMaxWindows; i++) {
    Tag c = Atomic(s->windows[i].claim).load();
    if (c == St().tag || (c && members.Live(c))) continue;
    if (Atomic(s->windows[i].claim).compare_exchange_strong(c, St().tag)) return i;
  }
  return kMaxWindows;
}

// The record at `i` when a live member of the session wrote it (RecordLock held); with a
// `handle`, only when it is that window's (the members are asked about that record alone).
bool LiveRecord(Shared* s, size_t i, Members& members, WindowRecord* out, uint32_t handle = 0) {
  WindowSlot& w = s->windows[i];
  Tag claim = Atomic(w.claim).load();
  if (!claim) return false;
  Entry e;
  ReadEntry(w, &e);
  if (!e.record.handle || (handle && e.record.handle != handle)) return false;
  if (!members.Live(claim) || !members.Live(e.owner)) return false;  // its member ended
  *out = e.record;
  out->member = e.owner;
  out->cls[kNameSize - 1] = 0;    // every process of the user may write the mapping:
  out->title[kNameSize - 1] = 0;  // the texts end within their fields
  return true;
}

size_t IndexOf(uint32_t handle) { return (handle >> 1) & (kIndexSize - 1); }

// The record the index names for `handle`; kMaxWindows when none.
size_t Indexed(Shared* s, uint32_t handle) {
  const uint32_t low = static_cast<uint32_t>(Atomic(s->index[IndexOf(handle)]).load());
  return low && low <= kMaxWindows ? low - 1 : kMaxWindows;
}

// Points the index word of `handle` at record `i`, claimed by this process with its handle
// word set (RecordLock held): false when a live record of another window holds the word. Each
// turn asks the members afresh: a slot seen free may have a new member since.
bool IndexRecord(Shared* s, size_t i, uint32_t handle) {
  auto word = Atomic(s->index[IndexOf(handle)]);
  uint64_t cur = word.load();
  for (;;) {
    const uint32_t low = static_cast<uint32_t>(cur);
    if (low && low <= kMaxWindows && low - 1 != i) {
      WindowSlot& other = s->windows[low - 1];
      const uint32_t h = Atomic(other.handle).load();
      Members members;
      if (h && IndexOf(h) == IndexOf(handle) && members.Live(Atomic(other.claim).load()))
        return false;
    }
    if (word.compare_exchange_strong(cur, ((cur >> 32) + 1) << 32 | (i + 1))) return true;
  }
}

void WithdrawAt(Shared* s, size_t i) {
  WindowSlot& w = s->windows[i];
  WriteEntry(w, Entry{});
  if (const uint32_t handle = Atomic(w.handle).load()) {
    auto word = Atomic(s->index[IndexOf(handle)]);
    uint64_t cur = word.load();
    while (static_cast<uint32_t>(cur) == i + 1 &&
           !word.compare_exchange_strong(cur, ((cur >> 32) + 1) << 32)) {
    }
  }
  Atomic(w.handle).store(0);
  Atomic(w.claim).store(0);
}

// ---- joining -----------------------------------------------------------------------------------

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

// Removes the sockets that members which ended left behind. A slot's socket word is read
// before its byte is asked about: a member that takes the slot sets the word after locking.
void SweepSockets(Shared* s) {
  auto& st = St();
  for (size_t p = 0; p < kMaxProcs; p++) {
    if (p == st.slot) continue;
    uint64_t socket = Atomic(s->procs[p].socket).load();
    if (!socket || LockedByOthers(st.fd, kSlotBytes + static_cast<off_t>(p), true)) continue;
    if (Atomic(s->procs[p].socket).compare_exchange_strong(socket, 0))
      unlink(SocketPath(socket).c_str());
  }
}

void Leave() {
  auto& st = St();
  if (!st.joined) return;
  {
    std::lock_guard<std::mutex> g(RecordLock());
    if (st.left) return;
    for (auto& [handle, i] : st.mine) WithdrawAt(st.shared, i);
    st.mine.clear();
    st.left = true;
  }
  uint64_t socket = st.tag;
  if (Atomic(st.shared->procs[st.slot].socket).compare_exchange_strong(socket, 0))
    unlink(SocketPath(st.tag).c_str());
  LockRange(st.fd, kSlotBytes + static_cast<off_t>(st.slot), 1, F_UNLCK);
}

enum class Mapped { kYes, kNo, kBusy, kFull };

Mapped MapRegistry(const std::string& folder) {
  auto& st = St();
  std::string path = folder + "/registry";
  int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return Mapped::kNo;
  struct stat info;
  if (fstat(fd, &info) != 0 || info.st_uid != getuid() ||
      (static_cast<size_t>(info.st_size) < sizeof(Shared) && ftruncate(fd, sizeof(Shared)) != 0)) {
    close(fd);
    return Mapped::kNo;
  }
  void* p = mmap(nullptr, sizeof(Shared), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  if (p == MAP_FAILED) {
    close(fd);
    return Mapped::kNo;
  }
  auto* s = static_cast<Shared*>(p);
  st.fd = fd;
  st.shared = s;
  if (Atomic(s->magic).load() == kMagic) return Mapped::kYes;
  NameLock lock;
  if (!lock.held()) {  // the holder is stopped: perhaps while it lays the file out
    munmap(p, sizeof(Shared));
    close(fd);
    st.fd = -1;
    st.shared = nullptr;
    return Mapped::kBusy;
  }
  if (Atomic(s->magic).load() != kMagic) {
    // A new file, or another layout's: the mapping's bytes are the record (its members'
    // initialisers never run on shared memory; every field is set below or is zero when free).
    memset(static_cast<void*>(s), 0, sizeof(Shared));
    s->nextHandle = kFirstHandle;
    s->topZ = std::bit_cast<uint64_t>(1.0);
    Atomic(s->magic).store(kMagic);
  }
  return Mapped::kYes;
}

// Takes a free process slot: one whose byte no open of the file locks.
bool TakeSlot(Shared* s) {
  auto& st = St();
  for (size_t p = 0; p < kMaxProcs; p++) {
    const off_t at = kSlotBytes + static_cast<off_t>(p);
    uint32_t gen = Atomic(s->procs[p].gen).load();
    if (LockedByOthers(st.fd, at, true)) continue;
    // The records of the slot's last member stop counting before the byte is locked again. The
    // generation was read before the byte was seen free: when another process took the slot
    // meanwhile, it moved the generation on, and this one leaves it.
    if (!Atomic(s->procs[p].gen).compare_exchange_strong(gen, gen + 1)) continue;
    if (!LockRange(st.fd, at, 1, F_WRLCK)) continue;
    st.slot = p;
    st.tag = MakeTag(p, Atomic(s->procs[p].gen).fetch_add(1) + 1);
    // The socket the slot's last member left, if nobody swept it; this member's is named
    // before it is made.
    if (uint64_t old = Atomic(s->procs[p].socket).exchange(st.tag)) unlink(SocketPath(old).c_str());
    return true;
  }
  return false;
}

// Starts the channel's listener (channel.cpp).
}  // namespace
bool StartListener();
namespace {

void AfterForkInChild();

Mapped JoinNow() {
  auto& st = St();
  if (!st.shared) {  // mapped already when an earlier try found the session full
    st.folder = ChooseFolder();
    while (st.folder.size() > 1 && st.folder.back() == '/') st.folder.pop_back();
    if (st.folder.empty() || !PrivateFolder(st.folder)) return Mapped::kNo;
    if (Mapped m = MapRegistry(st.folder); m != Mapped::kYes) return m;
  }
  st.self = getpid();
  if (!TakeSlot(st.shared)) return Mapped::kFull;
  SweepSockets(st.shared);
  st.joined = true;
  if (!StartListener()) {
    Leave();
    st.joined = false;
    return Mapped::kNo;
  }
  static const bool once = [] {
    atexit(Leave);
    pthread_atfork(BeforeFork, AfterForkInParent, AfterForkInChild);
    return true;
  }();
  (void)once;
  return Mapped::kYes;
}

// A child forked without exec: its parent's membership is not its own.
void AfterForkInChild() {
  State* old = StatePointer();
  if (old->shared) munmap(old->shared, sizeof(Shared));
  if (old->fd >= 0) close(old->fd);  // the locks on the file are its parent's
  State* fresh = new State;
  fresh->parents = old;
  StatePointer() = fresh;
  ChannelAfterForkInChild();
}

// Records that pass `keep`, of live processes (this one's too when `own`), topmost first.
template <class Keep>
std::vector<WindowRecord> Collect(bool own, Keep keep) {
  std::vector<WindowRecord> v;
  if (!Joined()) return v;
  Shared* s = St().shared;
  std::lock_guard<std::mutex> g(RecordLock());
  Members members;
  std::set<uint32_t> seen;  // a record that moved while it was read shows once
  for (size_t i = 0; i < kMaxWindows; i++) {
    WindowRecord r;
    if (!own && Atomic(s->windows[i].claim).load() == St().tag) continue;
    if (LiveRecord(s, i, members, &r) && keep(r) && seen.insert(r.handle).second) v.push_back(r);
  }
  std::stable_sort(v.begin(), v.end(), [](const WindowRecord& a, const WindowRecord& b) {
    bool ta = a.exStyle & WS_EX_TOPMOST, tb = b.exStyle & WS_EX_TOPMOST;
    if (ta != tb) return ta;
    return a.z > b.z;
  });
  return v;
}

// The index of the live record of `handle` (RecordLock held); kMaxWindows when none. One word
// of the index and one record are read.
size_t FindRecord(Shared* s, uint32_t handle, bool others, WindowRecord* out) {
  if (!handle) return kMaxWindows;
  const size_t i = Indexed(s, handle);
  if (i == kMaxWindows || (others && Atomic(s->windows[i].claim).load() == St().tag))
    return kMaxWindows;
  Members members;
  return LiveRecord(s, i, members, out, handle) ? i : kMaxWindows;
}

std::string_view AtomText(const AtomSlot& a) { return {a.name, strnlen(a.name, kNameSize)}; }

}  // namespace

void SetTestHook(void (*hook)(TestPoint)) { g_testHook.store(hook); }

bool Joined() {
  auto& st = St();
  std::lock_guard<std::mutex> g(JoinLock());
  if (!st.tried) {
    // A registry being laid out by a stopped process, or a session without a free process
    // slot, is asked for again at the next call.
    const Mapped m = JoinNow();
    st.tried = m != Mapped::kBusy && m != Mapped::kFull;
    st.full = m == Mapped::kFull;
  }
  return st.joined;
}

bool NoRoom() {
  if (Joined()) return false;
  std::lock_guard<std::mutex> g(JoinLock());
  return St().full;
}

uint64_t SelfMember() { return St().tag; }

pid_t Self() { return St().self; }
const std::string& Folder() { return St().folder; }

std::string SocketPath(uint64_t member) {
  return St().folder + "/" + std::to_string((member >> 32) - 1) + "-" +
         std::to_string(static_cast<uint32_t>(member)) + ".sock";
}

bool HandleBlock(uint32_t* first, uint32_t* count) {
  if (!Joined()) return false;
  auto next = Atomic(St().shared->nextHandle);
  uint32_t at = next.load();
  do {
    if (at < kFirstHandle || at >= 0x80000000u - 2 * kHandleBlock) return false;
  } while (!next.compare_exchange_weak(at, at + 2 * kHandleBlock));
  *first = at;
  *count = kHandleBlock;
  return true;
}

ATOM Atom(const std::string& folded, bool add) {
  if (folded.size() >= kNameSize || !Joined()) return 0;
  Shared* s = St().shared;
  uint32_t count = std::min<uint32_t>(Atomic(s->atomCount).load(), kMaxAtoms);
  for (uint32_t i = 0; i < count; i++)
    if (AtomText(s->atoms[i]) == folded) return static_cast<ATOM>(0xC000 + i);
  if (!add) return 0;
  NameLock lock;
  if (!lock.held()) {
    SetLastError(ERROR_TIMEOUT);
    return 0;
  }
  TestHook(TestPoint::kNameLocked);
  const uint32_t now = std::min<uint32_t>(Atomic(s->atomCount).load(), kMaxAtoms);
  for (uint32_t i = count; i < now; i++)  // added meanwhile
    if (AtomText(s->atoms[i]) == folded) return static_cast<ATOM>(0xC000 + i);
  if (now >= kMaxAtoms) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return 0;
  }
  // What an adder that ended left past the count is overwritten.
  memset(s->atoms[now].name, 0, kNameSize);
  memcpy(s->atoms[now].name, folded.data(), folded.size());
  Atomic(s->atomCount).store(now + 1);
  return static_cast<ATOM>(0xC000 + now);
}

std::string AtomName(ATOM atom) {
  if (atom < 0xC000 || !Joined()) return std::string();
  Shared* s = St().shared;
  uint32_t i = atom - 0xC000u;
  return i < std::min<uint32_t>(Atomic(s->atomCount).load(), kMaxAtoms)
             ? std::string(AtomText(s->atoms[i]))
             : std::string();
}

double RaiseZ() {
  if (!Joined()) return 0;
  auto top = Atomic(St().shared->topZ);
  uint64_t bits = top.load();
  double z;
  do {
    z = std::bit_cast<double>(bits) + 1;
  } while (!top.compare_exchange_weak(bits, std::bit_cast<uint64_t>(z)));
  return z;
}

Reserved Reserve(uint32_t handle) {
  if (!Joined()) return NoRoom() ? Reserved::kFull : Reserved::kNoSession;
  auto& st = St();
  std::lock_guard<std::mutex> g(RecordLock());
  if (st.left) return Reserved::kNoSession;
  if (st.mine.count(handle)) return Reserved::kYes;
  Shared* s = st.shared;
  const size_t i = ClaimRecord(s);
  if (i == kMaxWindows) return Reserved::kFull;
  Atomic(s->windows[i].handle).store(handle);
  if (!IndexRecord(s, i, handle)) {
    Atomic(s->windows[i].handle).store(0);
    Atomic(s->windows[i].claim).store(0);
    return Reserved::kHandleTaken;
  }
  st.mine[handle] = i;
  return Reserved::kYes;
}

void Publish(const WindowRecord& record) {
  if (!Joined()) return;
  auto& st = St();
  std::lock_guard<std::mutex> g(RecordLock());
  if (st.left) return;
  auto it = st.mine.find(record.handle);
  if (it == st.mine.end()) return;  // a window made before this process joined (a forked child)
  Entry e{st.tag, record};
  e.record.pid = st.self;
  WriteEntry(st.shared->windows[it->second], e);
}

void Withdraw(uint32_t handle) {
  auto& st = St();
  if (!st.joined) return;
  std::lock_guard<std::mutex> g(RecordLock());
  auto it = st.mine.find(handle);
  if (it == st.mine.end()) return;
  auto foreground = Atomic(st.shared->foreground);
  for (uint64_t fg = foreground.load(); static_cast<uint32_t>(fg) == handle;)
    if (foreground.compare_exchange_weak(fg, 0)) break;
  if (!st.left) WithdrawAt(st.shared, it->second);
  st.mine.erase(it);
}

bool Lookup(uint32_t handle, WindowRecord* out) {
  if (!handle || !Joined()) return false;
  std::lock_guard<std::mutex> g(RecordLock());
  WindowRecord r;
  if (FindRecord(St().shared, handle, true, &r) == kMaxWindows) return false;
  *out = r;
  return true;
}

std::vector<WindowRecord> TopLevels() {
  return Collect(true, [](const WindowRecord& w) { return w.parent == 0; });
}

std::vector<WindowRecord> ChildrenOf(uint32_t parent) {
  return Collect(false, [=](const WindowRecord& w) { return w.parent == parent; });
}

uint32_t Foreground() {
  if (!Joined()) return 0;
  Shared* s = St().shared;
  const uint64_t fg = Atomic(s->foreground).load();
  const uint32_t handle = static_cast<uint32_t>(fg);
  const size_t i = (fg >> 32) - 1;
  if (!fg || !(fg >> 32) || i >= kMaxWindows) return handle;
  std::lock_guard<std::mutex> g(RecordLock());
  Members members;
  WindowRecord r;
  return LiveRecord(s, i, members, &r, handle) ? handle : 0;
}

void SetForeground(uint32_t handle) {
  if (!Joined()) return;
  auto& st = St();
  size_t i = kMaxWindows;
  if (handle) {
    std::lock_guard<std::mutex> g(RecordLock());
    auto it = st.mine.find(handle);
    WindowRecord r;
    i = it != st.mine.end() ? it->second : FindRecord(st.shared, handle, false, &r);
  }
  Atomic(st.shared->foreground).store((i < kMaxWindows ? (uint64_t(i) + 1) << 32 : 0) | handle);
}

uint64_t ClipboardSequence() {
  if (!Joined()) return 0;
  return Atomic(St().shared->clipboardSeq).load();
}

uint64_t BumpClipboardSequence() {
  if (!Joined()) return 0;
  return Atomic(St().shared->clipboardSeq).fetch_add(1) + 1;
}

void Forget(uint64_t member) {
  if (!Joined() || member == St().tag) return;
  SweepSockets(St().shared);  // its records count for nothing since it ended
}

}  // namespace session
}  // namespace pf
