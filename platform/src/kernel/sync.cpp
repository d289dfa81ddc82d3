// Events, mutexes, semaphores, the waiting engine, critical sections, sleeping, clocks, the
// interlocked operations and the runtime's random generator.
//
// Every waitable object keeps its state under one process-wide lock (SyncLock); a waiting
// thread registers a Waiter with the objects it waits on and is woken by NotifyWaiters. Named
// objects keep their state in a shared segment (named.h) guarded by its own robust mutex,
// always taken after SyncLock; waits that include them also poll (see waitable.h).
#include <pthread.h>
#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <ctime>

#include "kernel/handles_internal.h"
#include "kernel/named.h"
#include "kernel/waitable.h"
#include "platform/crt.h"
#include "platform/handles.h"
#include "platform/sync.h"

namespace pf {

// The mutex is allocated once and never destroyed, because a thread can still end while the
// process exits, and the destructor of its owned-mutex list locks it then.
std::mutex& SyncLock() {
  static std::mutex* lock = new std::mutex;  // lives for the whole process
  return *lock;
}

// Call with SyncLock held. A wait-any may name the same object twice; the waiter is then listed
// twice.
void Waitable::AddWaiter(Waiter* w) { waiters_.push_back(w); }

// Erases one entry per call, so a wait that registered twice with one object must also remove
// itself twice, as the loop over the objects in WaitForWaitables does. A waiter that is not listed
// is ignored.
void Waitable::RemoveWaiter(Waiter* w) {
  auto it = std::find(waiters_.begin(), waiters_.end(), w);
  if (it != waiters_.end()) waiters_.erase(it);
}

// Call with SyncLock held. It grants nothing and leaves the list as it is: every waiter wakes,
// retries TryOnce under the lock, and goes back to sleep if another took the object first. With
// three threads waiting on an auto-reset event, one Set wakes all three and the first to run
// consumes the signal.
void Waitable::NotifyWaiters() {
  for (Waiter* w : waiters_) {
    w->woken = true;
    w->cv.notify_one();
  }
}

namespace {
// The object of type T behind a handle; null (and ERROR_INVALID_HANDLE set) otherwise.
template <class T>
std::shared_ptr<T> LookupTyped(HANDLE h) {
  auto obj = Lookup<T>(h);
  if (!obj) SetLastError(ERROR_INVALID_HANDLE);
  return obj;
}
}  // namespace

std::shared_ptr<Waitable> LookupWaitable(HANDLE h) { return LookupTyped<Waitable>(h); }

namespace {

// One attempt to satisfy the wait, made with SyncLock held. WAIT_TIMEOUT here means "not now", and
// the caller decides whether to sleep and try again. Wait-any takes the first object that grants;
// wait-all takes every object or leaves none taken.
DWORD TryOnce(const std::vector<std::shared_ptr<Waitable>>& objects,
              const std::vector<uint64_t>& snapshots, bool waitAll) {
  const size_t n = objects.size();
  if (!waitAll) {
    for (size_t i = 0; i < n; i++) {
      Grant g = objects[i]->TryAcquire(snapshots[i]);
      // The index travels in the result: an abandoned mutex at index 2 gives WAIT_ABANDONED_0 + 2.
      // Objects after it are left untouched.
      if (g != Grant::kNone)
        return (g == Grant::kAbandoned ? WAIT_ABANDONED_0 : WAIT_OBJECT_0) + static_cast<DWORD>(i);
    }
    return WAIT_TIMEOUT;
  }
  // Looks at every object before taking any, so that a wait-all which cannot succeed yet consumes
  // nothing. kNoPulse means that a pulse does not satisfy a wait-all; an event has to be
  // signalled.
  for (size_t i = 0; i < n; i++)
    if (!objects[i]->IsReady(kNoPulse)) return WAIT_TIMEOUT;
  // The array has a fixed size; WaitForWaitables refuses a larger n before it gets here.
  Grant grants[MAXIMUM_WAIT_OBJECTS];
  for (size_t i = 0; i < n; i++) {
    grants[i] = objects[i]->TryAcquire(kNoPulse);
    if (grants[i] == Grant::kNone) {
      // Another process took it between the check and now: give back what was taken.
      for (size_t j = i; j-- > 0;) objects[j]->Undo(grants[j]);
      return WAIT_TIMEOUT;
    }
  }
  // Everything is acquired by now. If several mutexes were abandoned, the lowest index is the one
  // reported.
  for (size_t i = 0; i < n; i++)
    if (grants[i] == Grant::kAbandoned) return WAIT_ABANDONED_0 + static_cast<DWORD>(i);
  return WAIT_OBJECT_0;
}

}  // namespace

// The common path of all waits: check the objects, then under SyncLock try, sleep and try again
// until the objects are granted or the time is up. The vector's shared pointers keep each object
// alive while the thread sleeps, even if its handle is closed meanwhile.
DWORD WaitForWaitables(const std::vector<std::shared_ptr<Waitable>>& objects, bool waitAll,
                       DWORD milliseconds) {
  const size_t n = objects.size();
  if (n == 0 || n > MAXIMUM_WAIT_OBJECTS) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return WAIT_FAILED;
  }
  for (size_t i = 0; i < n; i++) {
    if (!objects[i]) {
      SetLastError(ERROR_INVALID_HANDLE);
      return WAIT_FAILED;
    }
    // A wait-all on the same object twice is refused: an auto-reset event, for one, could not be
    // taken twice from a single signal. Wait-any accepts duplicates, since it takes one object at
    // most.
    if (waitAll)
      for (size_t j = 0; j < i; j++)
        if (objects[j] == objects[i]) {
          SetLastError(ERROR_INVALID_PARAMETER);
          return WAIT_FAILED;
        }
  }
  using Clock = std::chrono::steady_clock;
  // Decided on the caller's value, before scaling replaces it. For an infinite wait the deadline
  // below is a mere placeholder that the loop does not consult.
  const bool infinite = milliseconds == INFINITE;
  milliseconds = ScaledMilliseconds(milliseconds);
  const auto deadline = Clock::now() + std::chrono::milliseconds(infinite ? 0 : milliseconds);

  // Held until the return except while sleeping on the condition variable, which releases it
  // atomically. No notification in this process can therefore slip in between a failed attempt and
  // the sleep.
  std::unique_lock<std::mutex> lk(SyncLock());
  std::vector<uint64_t> snapshots(n);
  bool poll = false;
  for (size_t i = 0; i < n; i++) {
    // Taken once, before the first attempt, and kept for the whole wait. With a snapshot of 4, a
    // PulseEvent during any of the sleeps raises the count to 5 and still releases this wait after
    // the thread wakes.
    snapshots[i] = waitAll ? kNoPulse : objects[i]->BeginWait();
    // One named object makes the whole wait poll: another process changes the shared state without
    // being able to reach the Waiter registered here.
    poll = poll || objects[i]->NeedsPolling();
  }
  Waiter waiter;
  bool registered = false;
  auto backoff = std::chrono::milliseconds(1);
  DWORD result;
  for (;;) {
    // The attempt comes before the time check, so a timeout of 0 still takes a ready object, and a
    // wait whose deadline passed during the sleep gets one last try.
    result = TryOnce(objects, snapshots, waitAll);
    if (result != WAIT_TIMEOUT || milliseconds == 0) break;
    auto now = Clock::now();
    if (!infinite && now >= deadline) break;
    if (!registered) {
      // Registered on the first sleep and kept through later rounds; a wait granted at once does
      // not touch the lists.
      for (auto& o : objects) o->AddWaiter(&waiter);
      registered = true;
    }
    // Cleared before each sleep. Left true from an earlier wake-up, it would satisfy the predicate
    // at once and turn the loop into a spin.
    waiter.woken = false;
    auto woken = [&waiter] { return waiter.woken; };
    if (poll) {
      // Successive sleeps last at most 1, 2, 4, 8, then 10 ms each, cut short at the deadline. A
      // notification from this process ends one early.
      auto until = now + backoff;
      if (!infinite && deadline < until) until = deadline;
      backoff = std::min(backoff * 2, std::chrono::milliseconds(10));
      waiter.cv.wait_until(lk, until, woken);
    } else if (infinite) {
      waiter.cv.wait(lk, woken);
    } else {
      waiter.cv.wait_until(lk, deadline, woken);
    }
  }
  // The waiter lives on this stack frame, so its pointers must leave every list before the
  // function returns, while SyncLock is still held.
  if (registered)
    for (auto& o : objects) o->RemoveWaiter(&waiter);
  return result;
}

namespace {

// Locks a named object's segment for the scope (nothing for an unnamed object).
class SegmentGuard {
 public:
  // Take it after SyncLock, never before: the opposite order in another thread could deadlock. The
  // pointer is borrowed, so the object must outlive the guard.
  explicit SegmentGuard(SharedSegment* seg) : seg_(seg) {
    if (seg_) seg_->Lock();
  }
  ~SegmentGuard() {
    if (seg_) seg_->Unlock();
  }
  SegmentGuard(const SegmentGuard&) = delete;
  SegmentGuard& operator=(const SegmentGuard&) = delete;

 private:
  SharedSegment* seg_;
};

// State of an unnamed object in this process, or of a named one in its segment.
class SyncObject : public Waitable {
 public:
  // A null segment makes the object unnamed, with its state in local_. With a segment, S() leads
  // to the shared state and local_ goes unused.
  explicit SyncObject(std::shared_ptr<SharedSegment> seg) : seg_(std::move(seg)) {
    local_ = SharedState{};
  }
  bool NeedsPolling() const override { return seg_ != nullptr; }

 protected:
  // For a named object the reference points into memory other processes write, so use it only
  // inside a SegmentGuard. SyncLock alone covers the local state.
  SharedState& S() { return seg_ ? seg_->State() : local_; }
  std::shared_ptr<SharedSegment> seg_;
  SharedState local_;
};

class MutexObject;

// The mutexes the calling thread owns, abandoned when it ends.
struct OwnedMutexes {
  // Holds one entry per owned mutex, however deep its recursion. The shared pointer keeps an owned
  // mutex alive after its last handle is closed, until it is released or abandoned.
  std::vector<std::shared_ptr<MutexObject>> list;
  ~OwnedMutexes() { AbandonOwnedMutexes(); }
};
// Each thread sees its own list, which is why a mutex has to be taken, freed and undone on the
// owning thread.
thread_local OwnedMutexes t_owned;

// The process id, asked of the kernel once (and again in a forked child): ownership checks run
// on every wait.
std::atomic<int32_t> g_selfPid{0};
// Runs in the child after a fork. Without it the child would keep the parent's id and pass for the
// owner of mutexes the parent holds.
void ForgetSelfPid() { g_selfPid.store(0, std::memory_order_relaxed); }
int32_t SelfPid() {
  // Relaxed order is enough: threads that race here store the same value, and no other data
  // depends on it. Zero stands for "not asked yet".
  int32_t pid = g_selfPid.load(std::memory_order_relaxed);
  if (pid == 0) {
    // The static initializer registers the fork handler once, before the id is first stored.
    static const bool once = (pthread_atfork(nullptr, nullptr, &ForgetSelfPid), true);
    (void)once;
    pid = static_cast<int32_t>(getpid());
    g_selfPid.store(pid, std::memory_order_relaxed);
  }
  return pid;
}
int32_t SelfTid() { return static_cast<int32_t>(GetCurrentThreadId()); }

// Ownership is the pair of process and thread id plus a recursion count. A named mutex also keeps
// the segment's robust owner mutex locked for as long as it is owned, so that the death of its
// owner shows up as EOWNERDEAD at the next try-lock. Instances must be held by a shared_ptr, since
// acquiring calls shared_from_this.
class MutexObject : public SyncObject, public std::enable_shared_from_this<MutexObject> {
 public:
  using SyncObject::SyncObject;

  bool IsReady(uint64_t) override {
    SegmentGuard g(seg_.get());
    SharedState& st = S();
    if (OwnedByMe(st)) return true;
    if (!seg_) return st.ownerTid == 0;
    // A probe: the owner mutex is locked to see whether it is free and unlocked again below. The
    // segment guard keeps other processes' attempts out meanwhile.
    int rc = pthread_mutex_trylock(seg_->OwnerMutex());
    // The probe uses up the one EOWNERDEAD report, so the fact is stored in the shared state for
    // the TryAcquire that follows. pthread_mutex_consistent must come before the unlock, or the
    // robust mutex becomes unusable for good.
    if (rc == EOWNERDEAD) {
      pthread_mutex_consistent(seg_->OwnerMutex());
      MarkAbandoned(st);
      rc = 0;
    }
    if (rc != 0) return false;
    pthread_mutex_unlock(seg_->OwnerMutex());
    return true;
  }

  Grant TryAcquire(uint64_t) override {
    SegmentGuard g(seg_.get());
    SharedState& st = S();
    if (OwnedByMe(st)) {
      // The owner may take it again without waiting. Two waits give a recursion of 2 and need two
      // releases; the thread's list is not extended.
      st.recursion++;
      return Grant::kAcquired;
    }
    if (seg_) {
      int rc = pthread_mutex_trylock(seg_->OwnerMutex());
      if (rc == EOWNERDEAD) {
        // The owning thread or process died holding it.
        pthread_mutex_consistent(seg_->OwnerMutex());
        st.abandoned = 1;
        rc = 0;
      }
      if (rc != 0) return Grant::kNone;
    } else if (st.ownerTid != 0) {
      return Grant::kNone;
    }
    // Overwrites whatever a dead owner left in these fields.
    st.ownerPid = SelfPid();
    st.ownerTid = SelfTid();
    st.recursion = 1;
    // Read before it is cleared, so abandonment is reported to one new owner and not to those
    // after it. The flag may come from just above, or from an earlier IsReady, Abandon or Undo.
    bool abandoned = st.abandoned != 0;
    st.abandoned = 0;
    t_owned.list.push_back(shared_from_this());
    return abandoned ? Grant::kAbandoned : Grant::kAcquired;
  }

  // Reverses one TryAcquire and must run on the thread that made it. Waiters need no notification:
  // TryOnce runs under SyncLock throughout, so no other thread here saw the mutex taken.
  void Undo(Grant g) override {
    SegmentGuard guard(seg_.get());
    SharedState& st = S();
    if (!OwnedByMe(st)) return;
    if (--st.recursion == 0) {
      Free(st);
      // The acquire cleared the flag, so it is put back for the next owner to learn of the
      // abandonment.
      if (g == Grant::kAbandoned) st.abandoned = 1;
    }
  }

  // Takes ownership for a new mutex created with bInitialOwner (SyncLock held).
  void TakeInitialOwnership() {
    // Does not lock the owner mutex: for a named mutex CreateMutexA's init has done so already.
    // What init could not do, lacking the object, is the entry in the thread's list.
    SegmentGuard g(seg_.get());
    SharedState& st = S();
    st.ownerPid = SelfPid();
    st.ownerTid = SelfTid();
    st.recursion = 1;
    t_owned.list.push_back(shared_from_this());
  }

  // ReleaseMutex (SyncLock held).
  bool Release() {
    {
      // The inner scope unlocks the segment before the waiters are notified. Taken twice, the
      // mutex goes from 2 to 1 on the first release and stays owned; the waiters woken then find
      // it taken and sleep again.
      SegmentGuard g(seg_.get());
      SharedState& st = S();
      if (!OwnedByMe(st)) return false;
      if (--st.recursion == 0) Free(st);
    }
    NotifyWaiters();
    return true;
  }

  // The owning thread ends without releasing (SyncLock held).
  void Abandon() {
    {
      // Gives up all recursion levels at once, unlike Release. Does nothing if the calling thread
      // is not the owner.
      SegmentGuard g(seg_.get());
      SharedState& st = S();
      if (!OwnedByMe(st)) return;
      Free(st);
      // Set while the segment guard is still held, so that no other process can acquire the freed
      // mutex without seeing the flag.
      st.abandoned = 1;
    }
    NotifyWaiters();
  }

 private:
  // The process id is compared too, because the state of a named mutex is shared and a thread id
  // alone does not tell which process owns it.
  static bool OwnedByMe(const SharedState& st) {
    return st.ownerTid == SelfTid() && st.ownerPid == SelfPid();
  }
  // Clears the dead owner's ids as well, so that a later thread given the same ids is not taken
  // for the owner.
  static void MarkAbandoned(SharedState& st) {
    st.abandoned = 1;
    st.ownerPid = st.ownerTid = 0;
    st.recursion = 0;
  }
  // Gives the mutex up (segment guard held); the caller is the owner.
  void Free(SharedState& st) {
    // A robust mutex has to be unlocked by the thread that locked it, and the list below is the
    // calling thread's, so both steps rely on running as the owner.
    st.ownerPid = st.ownerTid = 0;
    st.recursion = 0;
    if (seg_) pthread_mutex_unlock(seg_->OwnerMutex());
    auto& list = t_owned.list;
    for (auto it = list.begin(); it != list.end(); ++it)
      if (it->get() == this) {
        // Drops a reference to this very object. The callers hold their own shared pointer, so it
        // survives the rest of the method.
        list.erase(it);
        break;
      }
  }
};

// A signal is a lasting flag, but a pulse leaves the event unsignalled before any waiter has run.
// Pulses are therefore counted: a waiter compares the count with its snapshot from BeginWait, and
// pulseClaimed records that an auto-reset event's pulse has been taken.
class EventObject : public SyncObject {
 public:
  using SyncObject::SyncObject;
  // For unnamed events, before a handle exists; hence no lock. Named ones are filled in by the
  // init function in CreateEventA.
  void InitLocal(bool manual, bool initial) {
    local_.manualReset = manual;
    local_.signalled = initial;
  }

  uint64_t BeginWait() override {
    SegmentGuard g(seg_.get());
    return S().pulseCount;
  }
  // Must accept the same cases as TryAcquire, without consuming anything.
  bool IsReady(uint64_t snapshot) override {
    SegmentGuard g(seg_.get());
    SharedState& st = S();
    if (st.signalled) return true;
    return snapshot != kNoPulse && st.pulseCount > snapshot &&
           (st.manualReset || st.pulseClaimed < st.pulseCount);
  }
  Grant TryAcquire(uint64_t snapshot) override {
    SegmentGuard g(seg_.get());
    SharedState& st = S();
    if (st.signalled) {
      if (!st.manualReset) st.signalled = 0;
      return Grant::kAcquired;
    }
    // A pulse that came while this wait was under way releases it (one waiter for an
    // auto-reset event).
    if (snapshot != kNoPulse && st.pulseCount > snapshot) {
      // A manual-reset pulse claims nothing, so it releases every wait that began before it and
      // retries after it.
      if (st.manualReset) return Grant::kAcquired;
      // With a snapshot of 3, one pulse makes the count 4. The first waiter finds 3 claimed, sets
      // it to 4 and is released; the next finds 4 claimed and goes on waiting. A wait that begins
      // later has a snapshot of 4 and is not released.
      if (st.pulseClaimed < st.pulseCount) {
        st.pulseClaimed = st.pulseCount;
        return Grant::kAcquired;
      }
    }
    return Grant::kNone;
  }
  // Reached from a wait-all, which passes kNoPulse, so the grant came from the signalled flag and
  // setting it again restores the event. A manual-reset event lost nothing when it was acquired.
  void Undo(Grant) override {
    SegmentGuard g(seg_.get());
    if (!S().manualReset) S().signalled = 1;
  }

  // SetEvent / ResetEvent / PulseEvent (SyncLock held).
  void Set() {
    {
      SegmentGuard g(seg_.get());
      // A flag and not a count: setting an auto-reset event twice before anyone waits releases one
      // waiter.
      S().signalled = 1;
    }
    NotifyWaiters();
  }
  void Reset() {
    SegmentGuard g(seg_.get());
    S().signalled = 0;
  }
  void Pulse() {
    {
      SegmentGuard g(seg_.get());
      // Both changes happen under one guard, so waits under way find a higher count while those
      // that start later find neither a signal nor a new pulse.
      S().pulseCount++;
      S().signalled = 0;
    }
    NotifyWaiters();
  }
};

// Holds 0 to maxCount units; each successful wait takes one. No owner is recorded, so any thread
// may release.
class SemaphoreObject : public SyncObject {
 public:
  using SyncObject::SyncObject;
  void InitLocal(LONG initial, LONG maximum) {
    local_.count = initial;
    local_.maxCount = maximum;
  }
  bool IsReady(uint64_t) override {
    SegmentGuard g(seg_.get());
    return S().count > 0;
  }
  Grant TryAcquire(uint64_t) override {
    SegmentGuard g(seg_.get());
    if (S().count <= 0) return Grant::kNone;
    S().count--;
    return Grant::kAcquired;
  }
  void Undo(Grant) override {
    SegmentGuard g(seg_.get());
    S().count++;
  }
  // ReleaseSemaphore (SyncLock held): ERROR_TOO_MANY_POSTS past the maximum.
  DWORD Release(LONG n, LONG* previous) {
    {
      // Several waiters can be satisfied by one call, so all are woken and each takes a unit if
      // one is left.
      SegmentGuard g(seg_.get());
      SharedState& st = S();
      // Added in 64 bits, so a count near the LONG limit cannot wrap and pass the test. With a
      // count of 3, a maximum of 5 and n of 3, 6 exceeds 5: the count stays 3 and *previous is not
      // written.
      if (static_cast<int64_t>(st.count) + n > st.maxCount) return ERROR_TOO_MANY_POSTS;
      if (previous) *previous = st.count;
      st.count += n;
    }
    NotifyWaiters();
    return ERROR_SUCCESS;
  }
};

// Null and the empty string both mean "no name": the create functions then make an unnamed object,
// while OpenNamed refuses.
bool HasName(LPCSTR name) { return name && *name; }

HANDLE HandleFor(std::shared_ptr<KernelObject> obj) {
  // On null the last error is left as the failed create or open set it.
  return obj ? NewHandle(std::move(obj)) : nullptr;
}

// The object of type T over a named object's segment. Not make_shared: a weak pointer of the
// named table would keep the object's memory.
template <class T>
std::shared_ptr<T> Over(std::shared_ptr<SharedSegment> seg) {
  return std::shared_ptr<T>(new T(std::move(seg)));
}

// Creates the named object `name` of type T, or opens it when it exists (the last error is
// then ERROR_ALREADY_EXISTS); `init` fills the state of a new one.
template <class T>
std::shared_ptr<T> CreateNamed(LPCSTR name, SharedKind kind,
                               const std::function<void(SharedState&, pthread_mutex_t*)>& init,
                               bool* created) {
  return CreateOrOpenNamed<T>(name, kind, true, 0, init, Over<T>, created);
}

// OpenEventA, OpenMutexA, OpenSemaphoreA: a handle to the existing named object of type T.
template <class T>
HANDLE OpenNamed(LPCSTR name, SharedKind kind) {
  if (!HasName(name)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  bool created = false;
  // Nothing is created here, so there is no init function and the created flag is not looked at.
  return HandleFor(CreateOrOpenNamed<T>(name, kind, false, 0, nullptr, Over<T>, &created));
}

}  // namespace

void AbandonOwnedMutexes() {
  // Declared outside the locked block: these references keep the mutexes alive through Abandon and
  // are dropped after SyncLock is released.
  std::vector<std::shared_ptr<MutexObject>> owned;
  {
    std::lock_guard<std::mutex> g(SyncLock());
    owned = t_owned.list;  // Abandon() removes each entry from the list
    for (auto& m : owned) m->Abandon();
    // Also drops entries Abandon passed over, such as those a forked child inherited but does not
    // own.
    t_owned.list.clear();
  }
  // The objects may be destroyed here, outside SyncLock.
}

}  // namespace pf

using pf::EventObject;
using pf::MutexObject;
using pf::SemaphoreObject;

// ---- events ----------------------------------------------------------------------------

PF_EXTERN_C PF_API HANDLE CreateEventA(LPSECURITY_ATTRIBUTES, BOOL bManualReset, BOOL bInitialState,
                                       LPCSTR lpName) try {
  if (!pf::HasName(lpName)) {
    auto e = std::make_shared<EventObject>(nullptr);
    // The state is complete before NewHandle makes the event reachable from other threads.
    e->InitLocal(bManualReset != 0, bInitialState != 0);
    // Clears any earlier error, so that a caller testing for ERROR_ALREADY_EXISTS is not misled.
    SetLastError(ERROR_SUCCESS);
    return pf::NewHandle(e);
  }
  bool created = false;
  auto e = pf::CreateNamed<EventObject>(
      lpName, pf::SharedKind::kEvent,
      [&](pf::SharedState& st, pthread_mutex_t*) {
        // Runs for a new event alone; opening an existing one keeps its reset mode and state,
        // whatever the arguments say.
        st.manualReset = bManualReset != 0;
        st.signalled = bInitialState != 0;
      },
      &created);
  return pf::HandleFor(e);  // keeps the last error the create set
}
PF_BOUNDARY(nullptr)

PF_EXTERN_C PF_API HANDLE OpenEventA(DWORD, BOOL, LPCSTR lpName) try {
  return pf::OpenNamed<EventObject>(lpName, pf::SharedKind::kEvent);
}
PF_BOUNDARY(nullptr)

namespace {
// SetEvent, ResetEvent, PulseEvent: `change` applied to the event under SyncLock.
BOOL ChangeEvent(HANDLE hEvent, void (EventObject::*change)()) {
  // Declared before the lock guard and so destroyed after it: if this is the last reference, the
  // event goes away outside SyncLock.
  auto e = pf::LookupTyped<EventObject>(hEvent);
  if (!e) return FALSE;
  std::lock_guard<std::mutex> g(pf::SyncLock());
  (*e.*change)();
  return TRUE;
}
}  // namespace

PF_EXTERN_C PF_API BOOL SetEvent(HANDLE hEvent) { return ChangeEvent(hEvent, &EventObject::Set); }
PF_EXTERN_C PF_API BOOL ResetEvent(HANDLE hEvent) try {
  return ChangeEvent(hEvent, &EventObject::Reset);
}
PF_BOUNDARY(FALSE)
PF_EXTERN_C PF_API BOOL PulseEvent(HANDLE hEvent) try {
  return ChangeEvent(hEvent, &EventObject::Pulse);
}
PF_BOUNDARY(FALSE)

// ---- mutexes ---------------------------------------------------------------------------

PF_EXTERN_C PF_API HANDLE CreateMutexA(LPSECURITY_ATTRIBUTES, BOOL bInitialOwner,
                                       LPCSTR lpName) try {
  if (!pf::HasName(lpName)) {
    auto m = std::make_shared<MutexObject>(nullptr);
    // Ownership is taken before the handle exists, so no other thread can get in first.
    if (bInitialOwner) {
      std::lock_guard<std::mutex> g(pf::SyncLock());
      m->TakeInitialOwnership();
    }
    SetLastError(ERROR_SUCCESS);
    return pf::NewHandle(m);
  }
  bool created = false;
  auto m = pf::CreateNamed<MutexObject>(
      lpName, pf::SharedKind::kMutex,
      [&](pf::SharedState& st, pthread_mutex_t* owner) {
        // A fresh robust mutex nobody else can see yet: taking it cannot fail. (The owner
        // mutex is only ever try-locked: a waiting thread polls it and never blocks on it.)
        if (!bInitialOwner) return;
        pthread_mutex_trylock(owner);
        st.ownerPid = static_cast<int32_t>(getpid());
        st.ownerTid = static_cast<int32_t>(GetCurrentThreadId());
        st.recursion = 1;
      },
      &created);
  // Opening an existing mutex does not give ownership, even when bInitialOwner is set; the caller
  // sees ERROR_ALREADY_EXISTS and has to wait for it.
  if (m && created && bInitialOwner) {
    std::lock_guard<std::mutex> g(pf::SyncLock());
    m->TakeInitialOwnership();
  }
  return pf::HandleFor(m);  // keeps the last error the create set
}
PF_BOUNDARY(nullptr)

PF_EXTERN_C PF_API HANDLE OpenMutexA(DWORD, BOOL, LPCSTR lpName) try {
  return pf::OpenNamed<MutexObject>(lpName, pf::SharedKind::kMutex);
}
PF_BOUNDARY(nullptr)

PF_EXTERN_C PF_API BOOL ReleaseMutex(HANDLE hMutex) try {
  auto m = pf::LookupTyped<MutexObject>(hMutex);
  if (!m) return FALSE;
  std::lock_guard<std::mutex> g(pf::SyncLock());
  if (!m->Release()) {
    SetLastError(ERROR_NOT_OWNER);
    return FALSE;
  }
  return TRUE;
}
PF_BOUNDARY(FALSE)

// ---- semaphores ------------------------------------------------------------------------

PF_EXTERN_C PF_API HANDLE CreateSemaphoreA(LPSECURITY_ATTRIBUTES, LONG lInitialCount,
                                           LONG lMaximumCount, LPCSTR lpName) try {
  // Checked for named and unnamed semaphores alike, before anything is created. An initial count
  // of 0 is valid: waits then block until the first release.
  if (lMaximumCount <= 0 || lInitialCount < 0 || lInitialCount > lMaximumCount) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  if (!pf::HasName(lpName)) {
    auto s = std::make_shared<SemaphoreObject>(nullptr);
    s->InitLocal(lInitialCount, lMaximumCount);
    SetLastError(ERROR_SUCCESS);
    return pf::NewHandle(s);
  }
  bool created = false;
  auto s = pf::CreateNamed<SemaphoreObject>(
      lpName, pf::SharedKind::kSemaphore,
      [&](pf::SharedState& st, pthread_mutex_t*) {
        st.count = lInitialCount;
        st.maxCount = lMaximumCount;
      },
      &created);
  return pf::HandleFor(s);  // keeps the last error the create set
}
PF_BOUNDARY(nullptr)

PF_EXTERN_C PF_API HANDLE OpenSemaphoreA(DWORD, BOOL, LPCSTR lpName) try {
  return pf::OpenNamed<SemaphoreObject>(lpName, pf::SharedKind::kSemaphore);
}
PF_BOUNDARY(nullptr)

PF_EXTERN_C PF_API BOOL ReleaseSemaphore(HANDLE hSemaphore, LONG lReleaseCount,
                                         LPLONG lpPreviousCount) try {
  auto s = pf::LookupTyped<SemaphoreObject>(hSemaphore);
  if (!s) return FALSE;
  if (lReleaseCount <= 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::lock_guard<std::mutex> g(pf::SyncLock());
  DWORD err = s->Release(lReleaseCount, lpPreviousCount);
  if (err) {
    SetLastError(err);
    return FALSE;
  }
  return TRUE;
}
PF_BOUNDARY(FALSE)

// ---- waiting ---------------------------------------------------------------------------

PF_EXTERN_C PF_API DWORD WaitForSingleObject(HANDLE hHandle, DWORD dwMilliseconds) try {
  auto w = pf::LookupWaitable(hHandle);
  if (!w) return WAIT_FAILED;
  return pf::WaitForWaitables({w}, false, dwMilliseconds);
}
PF_BOUNDARY(WAIT_FAILED)

PF_EXTERN_C PF_API DWORD WaitForMultipleObjects(DWORD nCount, const HANDLE* lpHandles,
                                                BOOL bWaitAll, DWORD dwMilliseconds) try {
  if (nCount == 0 || nCount > MAXIMUM_WAIT_OBJECTS || !lpHandles) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return WAIT_FAILED;
  }
  std::vector<std::shared_ptr<pf::Waitable>> objects;
  objects.reserve(nCount);
  for (DWORD i = 0; i < nCount; i++) {
    auto w = pf::LookupWaitable(lpHandles[i]);
    // One bad handle fails the call before any object is taken; the lookup has set the last error.
    if (!w) return WAIT_FAILED;
    objects.push_back(std::move(w));
  }
  return pf::WaitForWaitables(objects, bWaitAll != 0, dwMilliseconds);
}
PF_BOUNDARY(WAIT_FAILED)

PF_EXTERN_C PF_API DWORD SignalObjectAndWait(HANDLE hObjectToSignal, HANDLE hObjectToWaitOn,
                                             DWORD dwMilliseconds, BOOL) try {
  // Looked up before anything is signalled, so that a bad wait handle leaves the other object
  // unchanged.
  auto target = pf::LookupWaitable(hObjectToWaitOn);
  if (!target) return WAIT_FAILED;
  auto obj = pf::LookupHandle(hObjectToSignal);
  if (auto e = std::dynamic_pointer_cast<EventObject>(obj)) {
    SetEvent(hObjectToSignal);
  } else if (auto m = std::dynamic_pointer_cast<MutexObject>(obj)) {
    if (!ReleaseMutex(hObjectToSignal)) return WAIT_FAILED;
  } else if (auto s = std::dynamic_pointer_cast<SemaphoreObject>(obj)) {
    // Releases a single unit. If the semaphore is at its maximum, or a mutex above is not owned by
    // the caller, the function fails without waiting.
    if (!ReleaseSemaphore(hObjectToSignal, 1, nullptr)) return WAIT_FAILED;
  } else {
    SetLastError(ERROR_INVALID_HANDLE);
    return WAIT_FAILED;
  }
  // Signalling and waiting are separate steps, with SyncLock free in between.
  return pf::WaitForWaitables({target}, false, dwMilliseconds);
}
PF_BOUNDARY(WAIT_FAILED)

// ---- critical sections -----------------------------------------------------------------

static_assert(sizeof(pthread_mutex_t) <= sizeof(((CRITICAL_SECTION*)nullptr)->pfLock),
              "the recursive mutex fits the critical section");
static_assert(alignof(pthread_mutex_t) <= alignof(ULONG_PTR), "alignment of the mutex");

namespace {
// The pthread mutex lives in the critical section's own storage, so the structure must not be
// moved or copied while in use. The assertions above check its size and alignment.
pthread_mutex_t* CsMutex(LPCRITICAL_SECTION cs) {
  return reinterpret_cast<pthread_mutex_t*>(cs->pfLock);
}
}  // namespace

PF_EXTERN_C PF_API void InitializeCriticalSection(LPCRITICAL_SECTION cs) try {
  pthread_mutexattr_t a;
  pthread_mutexattr_init(&a);
  // Recursive, so that a thread inside the section can enter again instead of deadlocking on
  // itself.
  pthread_mutexattr_settype(&a, PTHREAD_MUTEX_RECURSIVE);
  pthread_mutex_init(CsMutex(cs), &a);
  pthread_mutexattr_destroy(&a);
  cs->pfOwningThread = 0;
  cs->pfRecursionCount = 0;
}
PF_BOUNDARY_VOID

PF_EXTERN_C PF_API void EnterCriticalSection(LPCRITICAL_SECTION cs) try {
  pthread_mutex_lock(CsMutex(cs));
  // Owner and count are written while the mutex is held. Entering twice gives a count of 2,
  // matching the two locks of the recursive mutex.
  cs->pfOwningThread = GetCurrentThreadId();
  cs->pfRecursionCount++;
}
PF_BOUNDARY_VOID

PF_EXTERN_C PF_API BOOL TryEnterCriticalSection(LPCRITICAL_SECTION cs) try {
  if (pthread_mutex_trylock(CsMutex(cs)) != 0) return FALSE;
  cs->pfOwningThread = GetCurrentThreadId();
  cs->pfRecursionCount++;
  return TRUE;
}
PF_BOUNDARY(FALSE)

PF_EXTERN_C PF_API void LeaveCriticalSection(LPCRITICAL_SECTION cs) try {
  if (cs->pfOwningThread != GetCurrentThreadId()) return;  // not entered by this thread
  // Done before the unlock: afterwards another thread may have entered, and these writes would
  // overwrite its owner and count.
  if (--cs->pfRecursionCount == 0) cs->pfOwningThread = 0;
  pthread_mutex_unlock(CsMutex(cs));
}
PF_BOUNDARY_VOID

PF_EXTERN_C PF_API void DeleteCriticalSection(LPCRITICAL_SECTION cs) try {
  pthread_mutex_destroy(CsMutex(cs));
  cs->pfOwningThread = 0;
  cs->pfRecursionCount = 0;
}
PF_BOUNDARY_VOID

// ---- time ------------------------------------------------------------------------------

PF_EXTERN_C PF_API void Sleep(DWORD dwMilliseconds) try {
  if (dwMilliseconds == 0) {
    sched_yield();
    return;
  }
  if (dwMilliseconds == INFINITE) {
    // pause returns after each handled signal, hence the loop.
    for (;;) pause();
  }
  dwMilliseconds = pf::ScaledMilliseconds(dwMilliseconds);
  struct timespec ts;
  // 2500 ms becomes 2 s and 500,000,000 ns, which keeps tv_nsec below one second as nanosleep
  // requires.
  ts.tv_sec = dwMilliseconds / 1000;
  ts.tv_nsec = static_cast<long>(dwMilliseconds % 1000) * 1000000L;
  // An interrupted nanosleep stores the time left in ts, so the next round sleeps the remainder
  // and not the full time again.
  while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
  }
}
PF_BOUNDARY_VOID

PF_EXTERN_C PF_API DWORD SleepEx(DWORD dwMilliseconds, BOOL) try {
  Sleep(dwMilliseconds);
  return 0;
}
PF_BOUNDARY(0)

namespace {
uint64_t BootTimeNs() {
  struct timespec ts;
  // This clock also counts time the system spent suspended, unlike CLOCK_MONOTONIC.
  clock_gettime(CLOCK_BOOTTIME, &ts);
  return static_cast<uint64_t>(ts.tv_sec) * 1000000000ull + static_cast<uint64_t>(ts.tv_nsec);
}
}  // namespace

PF_EXTERN_C PF_API ULONGLONG GetTickCount64(void) { return BootTimeNs() / 1000000ull; }
// Keeps the low 32 bits, which wrap to 0 after about 49.7 days. An unsigned difference of two
// readings stays right across one wrap.
PF_EXTERN_C PF_API DWORD GetTickCount(void) { return static_cast<DWORD>(GetTickCount64()); }

PF_EXTERN_C PF_API BOOL QueryPerformanceCounter(LARGE_INTEGER* lpPerformanceCount) try {
  if (!lpPerformanceCount) return FALSE;
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  // Counts units of 100 ns: 3 s and 250 ns give 30,000,002. The unit must agree with the
  // 10,000,000 per second that QueryPerformanceFrequency reports.
  lpPerformanceCount->QuadPart =
      static_cast<LONGLONG>(ts.tv_sec) * 10000000LL + static_cast<LONGLONG>(ts.tv_nsec / 100);
  return TRUE;
}
PF_BOUNDARY(FALSE)

PF_EXTERN_C PF_API BOOL QueryPerformanceFrequency(LARGE_INTEGER* lpFrequency) try {
  if (!lpFrequency) return FALSE;
  lpFrequency->QuadPart = 10000000LL;
  return TRUE;
}
PF_BOUNDARY(FALSE)

// ---- interlocked operations ------------------------------------------------------------

PF_EXTERN_C PF_API LONG InterlockedIncrement(LONG volatile* Addend) try {
  // Returns the new value, whereas InterlockedExchangeAdd returns the old one.
  return __atomic_add_fetch(Addend, 1, __ATOMIC_SEQ_CST);
}
PF_BOUNDARY(0)
PF_EXTERN_C PF_API LONG InterlockedDecrement(LONG volatile* Addend) try {
  return __atomic_sub_fetch(Addend, 1, __ATOMIC_SEQ_CST);
}
PF_BOUNDARY(0)
PF_EXTERN_C PF_API LONG InterlockedExchange(LONG volatile* Target, LONG Value) try {
  return __atomic_exchange_n(Target, Value, __ATOMIC_SEQ_CST);
}
PF_BOUNDARY(0)
PF_EXTERN_C PF_API LONG InterlockedCompareExchange(LONG volatile* Destination, LONG Exchange,
                                                   LONG Comperand) try {
  // When the values differ, the builtin writes the one it found into Comperand. With 5 stored and
  // a comperand of 3, the 5 stays and is returned. The false asks for the strong form, which does
  // not fail without a real difference.
  __atomic_compare_exchange_n(Destination, &Comperand, Exchange, false, __ATOMIC_SEQ_CST,
                              __ATOMIC_SEQ_CST);
  return Comperand;  // the value found, whether or not it was replaced
}
PF_BOUNDARY(0)
PF_EXTERN_C PF_API LONG InterlockedExchangeAdd(LONG volatile* Addend, LONG Value) try {
  return __atomic_fetch_add(Addend, Value, __ATOMIC_SEQ_CST);
}
PF_BOUNDARY(0)
PF_EXTERN_C PF_API PVOID InterlockedExchangePointer(PVOID volatile* Target, PVOID Value) try {
  return __atomic_exchange_n(Target, Value, __ATOMIC_SEQ_CST);
}
PF_BOUNDARY(nullptr)
PF_EXTERN_C PF_API PVOID InterlockedCompareExchangePointer(PVOID volatile* Destination,
                                                           PVOID Exchange, PVOID Comperand) try {
  __atomic_compare_exchange_n(Destination, &Comperand, Exchange, false, __ATOMIC_SEQ_CST,
                              __ATOMIC_SEQ_CST);
  return Comperand;
}
PF_BOUNDARY(nullptr)

// ---- the runtime's random generator ----------------------------------------------------

namespace {
// Each thread has its own sequence, starting from 1 until it calls pf_srand, so seeding one thread
// does not affect the others.
thread_local uint32_t t_randState = 1;
}

PF_EXTERN_C PF_API int pf_rand(void) try {
  // Unsigned arithmetic wraps modulo 2^32, which the generator relies on. From state 1 the new
  // state is 2,745,024; shifted right by 16 bits it gives 41, the first number returned. Results
  // lie between 0 and 32767.
  t_randState = t_randState * 214013u + 2531011u;
  return static_cast<int>((t_randState >> 16) & 0x7FFF);
}
PF_BOUNDARY(0)

PF_EXTERN_C PF_API void pf_srand(unsigned int seed) { t_randState = seed; }
