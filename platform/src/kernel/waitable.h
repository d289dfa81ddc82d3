// Objects that the wait functions can wait on, and the waiting engine behind
// WaitForSingleObject / WaitForMultipleObjects. Not part of the layer's public interface.
//
// How to make something waitable (for example a thread's message queue, so that
// MsgWaitForMultipleObjects can wait on handles plus the queue):
//   1. Derive from pf::Waitable and implement IsReady / TryAcquire (and Undo if TryAcquire
//      consumes something). They are always called with pf::SyncLock() held, so the object's
//      state must be guarded by that lock (objects of other processes add their own lock).
//   2. Whenever the state changes so that a wait may now succeed, call NotifyWaiters() with
//      pf::SyncLock() held: every thread currently waiting on the object wakes and re-checks.
//   3. Wait with pf::WaitForWaitables(objects, waitAll, timeout): the result is WAIT_OBJECT_0 + i,
//      WAIT_ABANDONED_0 + i or WAIT_TIMEOUT, as WaitForMultipleObjects gives it. Resolve handles
//      with pf::LookupWaitable.
// Objects whose state can change without a NotifyWaiters in this process (shared with other
// processes) return true from NeedsPolling(); a wait that includes one re-checks every
// 1..10 ms (doubling back-off) besides waking on local notifications.
#pragma once

#include <condition_variable>
#include <memory>
#include <mutex>
#include <vector>

#include "kernel/handles_internal.h"

namespace pf {

// The one lock that guards the state of every waitable object of this process.
std::mutex& SyncLock();

// A thread blocked in a wait: registered with each object it waits on.
struct Waiter {
  std::condition_variable cv;  // waited on with SyncLock()
  bool woken = false;
};

enum class Grant { kNone, kAcquired, kAbandoned };

// Snapshot value meaning "this wait does not take pulses" (wait-all waits).
constexpr uint64_t kNoPulse = ~uint64_t{0};

class Waitable : public KernelObject {
 public:
  // Called once when a wait starts (SyncLock held); the value comes back to IsReady and
  // TryAcquire (an event records its pulse count so that a later PulseEvent releases it).
  virtual uint64_t BeginWait() { return 0; }
  // Would a wait be satisfied now? Changes nothing visible (SyncLock held).
  virtual bool IsReady(uint64_t snapshot) = 0;
  // Satisfies a wait if possible: consumes an auto-reset signal, a semaphore unit, or takes
  // a mutex (SyncLock held).
  virtual Grant TryAcquire(uint64_t snapshot) = 0;
  // Gives back what TryAcquire took (a wait-all that could not take every object).
  virtual void Undo(Grant) {}
  // True when the object's state may change in another process.
  virtual bool NeedsPolling() const { return false; }

  void AddWaiter(Waiter* w);
  void RemoveWaiter(Waiter* w);
  // Wakes every waiter registered now (SyncLock held).
  void NotifyWaiters();
  // Threads blocked on the object now (SyncLock held; tests).
  size_t WaiterCount() const { return waiters_.size(); }

 private:
  std::vector<Waiter*> waiters_;
};

// The waitable object behind a handle; null (and ERROR_INVALID_HANDLE set) otherwise.
std::shared_ptr<Waitable> LookupWaitable(HANDLE h);

// The engine of the wait functions (the calling thread must not hold SyncLock()).
// WAIT_FAILED with ERROR_INVALID_PARAMETER for no objects, more than MAXIMUM_WAIT_OBJECTS,
// or the same object twice in a wait-all.
DWORD WaitForWaitables(const std::vector<std::shared_ptr<Waitable>>& objects, bool waitAll,
                       DWORD milliseconds);

// Gives up, as abandoned, every mutex the calling thread still owns (its end is near).
// Threads started by the layer call it before their handle is signalled; other threads do
// it from a thread-local destructor.
void AbandonOwnedMutexes();

}  // namespace pf
