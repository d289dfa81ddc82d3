// Threads (CreateThread and the runtime's _beginthreadex / _beginthread) and thread-local
// storage.
//
// Each thread is a detached POSIX thread; its handle's object is signalled when the thread
// function returns or the thread calls ExitThread (which unwinds the stack). Before that, the
// mutexes the thread still owns are abandoned. Threads are never killed: TerminateThread
// refuses, as the suite stops its threads cooperatively.
#include <pthread.h>

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <memory>
#include <vector>

#include "kernel/handles_internal.h"
#include "kernel/waitable.h"
#include "platform/handles.h"
#include "platform/sync.h"

namespace pf {
namespace {

// Runs Windows-style threads on POSIX threads and keeps thread-local slots. A start call puts its
// routine in a StartInfo, StartThread creates the handle and the POSIX thread, and ThreadMain
// publishes the thread id, waits out a suspended start and calls the routine. Ending, by return or
// through EndThread, reaches ThreadEnd, which stores the exit code and wakes the waiters.
// SyncLock() guards the state threads share about each other, apart from the atomic priority. The
// slots have a lock of their own for allocation, and generation numbers decide whether a thread's
// stored value still counts.
class ThreadObject : public Waitable {
 public:
  bool IsReady(uint64_t) override { return done; }
  // Acquiring consumes nothing: done stays true, so later waits on an ended thread succeed too and
  // no Undo is needed.
  Grant TryAcquire(uint64_t) override { return done ? Grant::kAcquired : Grant::kNone; }

  // Guarded by SyncLock().
  bool done = false;
  // Stays STILL_ACTIVE until ThreadEnd stores the real code, which is what GetExitCodeThread
  // reports for a running thread.
  DWORD exitCode = STILL_ACTIVE;
  bool started = false;
  DWORD tid = 0;
  // Holds a thread back only before its routine begins: ThreadMain waits for zero once and does
  // not look again.
  DWORD suspendCount = 0;
  std::condition_variable stateChanged;  // start and resume, waited on with SyncLock()
  HANDLE autoCloseHandle = nullptr;      // _beginthread: the handle closes itself at the end

  // Atomic because the priority functions read and write it without SyncLock(). The value is
  // recorded and read back, not passed to the scheduler.
  std::atomic<int> priority{THREAD_PRIORITY_NORMAL};
};

// Selects which of the three function pointers in StartInfo is set; the other two are null.
enum class StartKind { kWinApi, kRuntimeEx, kRuntime };

// StartThread copies this to the heap. ThreadMain owns the copy once the thread exists; if
// creation fails, StartThread deletes it.
struct StartInfo {
  std::shared_ptr<ThreadObject> obj;
  StartKind kind;
  LPTHREAD_START_ROUTINE winapi;
  unsigned(WINAPI* runtimeEx)(void*);
  void(CDECL* runtime)(void*);
  void* arg;
};

// Null on threads the layer did not start, which is how the priority functions know to use
// t_priority instead.
thread_local std::shared_ptr<ThreadObject> t_self;
// Carries the code from the routine's return or EndThread to ThreadEnd, which publishes it.
thread_local DWORD t_exitCode = 0;
thread_local int t_priority = THREAD_PRIORITY_NORMAL;  // threads the layer did not start

// Runs when the thread ends, by return or by ExitThread's unwinding.
struct ThreadEnd {
  std::shared_ptr<ThreadObject> obj;
  ~ThreadEnd() {
    // Must come before done is set, so that whoever wakes on the thread's handle finds its mutexes
    // already given up.
    AbandonOwnedMutexes();
    HANDLE autoClose = nullptr;
    {
      std::lock_guard<std::mutex> g(SyncLock());
      // Code and done change under one lock hold, so a waiter that sees the thread finished also
      // reads its final code.
      obj->exitCode = t_exitCode;
      obj->done = true;
      obj->NotifyWaiters();
      autoClose = obj->autoCloseHandle;
    }
    // Closed after SyncLock() is released; the obj member keeps the object alive even if this was
    // its last handle.
    if (autoClose) CloseHandleEntry(autoClose);
    t_self.reset();
  }
};

void* ThreadMain(void* p) {
  std::unique_ptr<StartInfo> info(static_cast<StartInfo*>(p));
  auto obj = info->obj;
  t_self = obj;
  {
    std::unique_lock<std::mutex> lk(SyncLock());
    obj->tid = GetCurrentThreadId();
    obj->started = true;
    // Announced before the suspend wait. In the other order a CREATE_SUSPENDED start would hang:
    // StartThread would wait for started while its caller had no handle to resume.
    obj->stateChanged.notify_all();
    obj->stateChanged.wait(lk, [&] { return obj->suspendCount == 0; });
  }
  // Built before the routine is called, so that its destructor runs both on a normal return and
  // when pthread_exit unwinds this frame.
  ThreadEnd end{obj};
  // A kRuntime routine returns nothing, so this zero is its exit code unless it ends through
  // EndThread with another.
  t_exitCode = 0;
  switch (info->kind) {
    case StartKind::kWinApi:
      t_exitCode = info->winapi(info->arg);
      break;
    case StartKind::kRuntimeEx:
      t_exitCode = info->runtimeEx(info->arg);
      break;
    case StartKind::kRuntime:
      info->runtime(info->arg);
      break;
  }
  return nullptr;
}

// Starts a thread; returns its handle and id, or null with the last error set.
HANDLE StartThread(StartInfo proto, DWORD flags, DWORD* threadId, bool autoClose) {
  auto obj = std::make_shared<ThreadObject>();
  obj->suspendCount = (flags & CREATE_SUSPENDED) ? 1 : 0;
  HANDLE h = NewHandle(obj);
  // Set before the thread exists, so even a routine that ends at once finds the handle to close.
  if (autoClose) obj->autoCloseHandle = h;
  auto* info = new StartInfo(proto);
  info->obj = obj;
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
  pthread_t thread;
  int rc = pthread_create(&thread, &attr, ThreadMain, info);
  pthread_attr_destroy(&attr);
  if (rc != 0) {
    // ThreadMain never ran, so both the StartInfo and the handle are still this function's to
    // release.
    delete info;
    CloseHandleEntry(h);
    // EAGAIN from pthread_create means a lack of resources, so it is reported as ENOMEM.
    SetErrorFromErrno(rc == EAGAIN ? ENOMEM : rc);
    return nullptr;
  }
  {
    // The thread's id is its Linux thread id, known once it runs.
    std::unique_lock<std::mutex> lk(SyncLock());
    // The predicate covers a thread that started before this wait as well as spurious wakeups. A
    // suspended thread passes this point too, as it sets started first.
    obj->stateChanged.wait(lk, [&] { return obj->started; });
    if (threadId) *threadId = obj->tid;
  }
  return h;
}

// Callers deal with GetCurrentThread() before coming here, where a null result already has the
// last error set.
std::shared_ptr<ThreadObject> LookupThread(HANDLE h) {
  auto t = Lookup<ThreadObject>(h);
  if (!t) SetLastError(ERROR_INVALID_HANDLE);
  return t;
}

// Accepts -2 to 2 plus the two outliers -15 and 15, so 3 is refused.
bool ValidPriority(int p) {
  return (p >= THREAD_PRIORITY_LOWEST && p <= THREAD_PRIORITY_HIGHEST) ||
         p == THREAD_PRIORITY_IDLE || p == THREAD_PRIORITY_TIME_CRITICAL;
}

// The code is stored first because ThreadEnd reads it during the unwinding.
[[noreturn]] void EndThread(DWORD code) {
  t_exitCode = code;
  pthread_exit(nullptr);  // unwinds the stack, so ThreadEnd and other destructors run
}

}  // namespace
}  // namespace pf

using pf::StartInfo;
using pf::StartKind;

// The security attributes and the stack size are ignored. The id pointer may be null.
PF_EXTERN_C PF_API HANDLE CreateThread(LPSECURITY_ATTRIBUTES, SIZE_T,
                                       LPTHREAD_START_ROUTINE lpStartAddress, LPVOID lpParameter,
                                       DWORD dwCreationFlags, LPDWORD lpThreadId) try {
  if (!lpStartAddress) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  StartInfo info{nullptr, StartKind::kWinApi, lpStartAddress, nullptr, nullptr, lpParameter};
  return pf::StartThread(info, dwCreationFlags, lpThreadId, false);
}
PF_BOUNDARY(nullptr)

PF_EXTERN_C PF_API DWORD ResumeThread(HANDLE hThread) try {
  if (hThread == GetCurrentThread()) return 0;
  auto t = pf::LookupThread(hThread);
  if (!t) return static_cast<DWORD>(-1);
  std::lock_guard<std::mutex> g(pf::SyncLock());
  DWORD previous = t->suspendCount;
  // Testing for zero first keeps the unsigned count from wrapping. A thread created suspended goes
  // from 1 to 0, wakes and yields 1; a second call yields 0 and changes nothing.
  if (t->suspendCount > 0 && --t->suspendCount == 0) t->stateChanged.notify_all();
  return previous;
}
PF_BOUNDARY(-1)

PF_EXTERN_C PF_API void ExitThread(DWORD dwExitCode) { pf::EndThread(dwExitCode); }

PF_EXTERN_C PF_API BOOL GetExitCodeThread(HANDLE hThread, LPDWORD lpExitCode) try {
  if (!lpExitCode) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // Answered without a lookup, since the calling thread is running by definition.
  if (hThread == GetCurrentThread()) {
    *lpExitCode = STILL_ACTIVE;
    return TRUE;
  }
  auto t = pf::LookupThread(hThread);
  if (!t) return FALSE;
  std::lock_guard<std::mutex> g(pf::SyncLock());
  *lpExitCode = t->exitCode;
  return TRUE;
}
PF_BOUNDARY(FALSE)

PF_EXTERN_C PF_API BOOL TerminateThread(HANDLE hThread, DWORD) try {
  SetLastError(ERROR_NOT_SUPPORTED);
  return FALSE;
}
PF_BOUNDARY(FALSE)

PF_EXTERN_C PF_API BOOL SetThreadPriority(HANDLE hThread, int nPriority) try {
  if (!pf::ValidPriority(nPriority)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (hThread == GetCurrentThread()) {
    if (pf::t_self)
      pf::t_self->priority = nPriority;
    else
      pf::t_priority = nPriority;
    return TRUE;
  }
  auto t = pf::LookupThread(hThread);
  if (!t) return FALSE;
  t->priority = nPriority;
  return TRUE;
}
PF_BOUNDARY(FALSE)

PF_EXTERN_C PF_API int GetThreadPriority(HANDLE hThread) try {
  if (hThread == GetCurrentThread())
    return pf::t_self ? pf::t_self->priority.load() : pf::t_priority;
  auto t = pf::LookupThread(hThread);
  if (!t) return THREAD_PRIORITY_ERROR_RETURN;
  return t->priority;
}
PF_BOUNDARY(0)

PF_EXTERN_C PF_API uintptr_t _beginthreadex(void*, unsigned, unsigned(WINAPI* start_address)(void*),
                                            void* arglist, unsigned initflag,
                                            unsigned* thrdaddr) try {
  // The runtime calls report failure through errno, and their failure values differ: 0 here, -1
  // from _beginthread.
  if (!start_address) {
    errno = EINVAL;
    return 0;
  }
  StartInfo info{nullptr, StartKind::kRuntimeEx, nullptr, start_address, nullptr, arglist};
  DWORD id = 0;
  HANDLE h = pf::StartThread(info, initflag, &id, false);
  if (!h) {
    errno = EAGAIN;
    return 0;
  }
  if (thrdaddr) *thrdaddr = id;
  return reinterpret_cast<uintptr_t>(h);
}
PF_BOUNDARY(0)

PF_EXTERN_C PF_API void _endthreadex(unsigned retval) { pf::EndThread(retval); }

// The caller must not close the returned handle, because ThreadEnd does so. The stack size is
// ignored.
PF_EXTERN_C PF_API uintptr_t _beginthread(void(CDECL* start_address)(void*), unsigned,
                                          void* arglist) try {
  if (!start_address) {
    errno = EINVAL;
    return static_cast<uintptr_t>(-1);
  }
  StartInfo info{nullptr, StartKind::kRuntime, nullptr, nullptr, start_address, arglist};
  HANDLE h = pf::StartThread(info, 0, nullptr, true);
  if (!h) {
    errno = EAGAIN;
    return static_cast<uintptr_t>(-1);
  }
  return reinterpret_cast<uintptr_t>(h);
}
PF_BOUNDARY(-1)

PF_EXTERN_C PF_API void _endthread(void) { pf::EndThread(0); }

// ---- thread-local storage ------------------------------------------------------------------
//
// A slot's generation is odd while it is allocated; a thread's value counts only while the
// generation it was stored under is the slot's current one, so a freed and reallocated slot
// reads as zero in every thread.

namespace pf {
namespace {

constexpr DWORD kTlsSlots = 1088;

struct TlsSlots {
  std::mutex lock;  // allocation and freeing
  // Starts at zero, meaning free. Allocating gives 1, freeing 2, allocating again 3, so a value
  // stored under 1 no longer matches.
  std::atomic<uint64_t> generation[kTlsSlots];
};

TlsSlots& Slots() {
  static TlsSlots* slots = new TlsSlots();  // lives for the whole process
  return *slots;
}

struct TlsEntry {
  uint64_t generation;
  void* value;
};
// Touched only by its own thread, so it needs no lock; it grows when TlsSetValue first reaches an
// index.
thread_local std::vector<TlsEntry> t_tls;

// Takes no lock, so reading and setting values stay cheap. The generation is written out for
// comparison, but left untouched when the index is out of range.
bool SlotInUse(DWORD index, uint64_t* generation) {
  if (index >= kTlsSlots) return false;
  uint64_t g = Slots().generation[index].load(std::memory_order_acquire);
  *generation = g;
  return (g & 1) != 0;
}

}  // namespace
}  // namespace pf

PF_EXTERN_C PF_API DWORD TlsAlloc(void) try {
  auto& s = pf::Slots();
  std::lock_guard<std::mutex> g(s.lock);
  for (DWORD i = 0; i < pf::kTlsSlots; i++) {
    // Relaxed is enough because writers hold the lock; the release store below pairs with the
    // acquire load in SlotInUse.
    uint64_t gen = s.generation[i].load(std::memory_order_relaxed);
    if ((gen & 1) == 0) {
      s.generation[i].store(gen + 1, std::memory_order_release);
      return i;
    }
  }
  SetLastError(ERROR_NO_MORE_ITEMS);
  return TLS_OUT_OF_INDEXES;
}
PF_BOUNDARY(TLS_OUT_OF_INDEXES)

PF_EXTERN_C PF_API LPVOID TlsGetValue(DWORD dwTlsIndex) try {
  uint64_t gen;
  if (!pf::SlotInUse(dwTlsIndex, &gen)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  // Null is also a valid stored value, so the cleared last error is what tells it from a failure.
  SetLastError(ERROR_SUCCESS);
  if (dwTlsIndex >= pf::t_tls.size()) return nullptr;
  const pf::TlsEntry& e = pf::t_tls[dwTlsIndex];
  return e.generation == gen ? e.value : nullptr;
}
PF_BOUNDARY(nullptr)

PF_EXTERN_C PF_API BOOL TlsSetValue(DWORD dwTlsIndex, LPVOID lpTlsValue) try {
  uint64_t gen;
  if (!pf::SlotInUse(dwTlsIndex, &gen)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // Filler entries carry generation 0, which is even and can never equal an allocated slot's odd
  // one. Setting index 5 first makes six entries, and 0 to 4 read as null.
  if (dwTlsIndex >= pf::t_tls.size()) pf::t_tls.resize(dwTlsIndex + 1, pf::TlsEntry{0, nullptr});
  pf::t_tls[dwTlsIndex] = pf::TlsEntry{gen, lpTlsValue};
  return TRUE;
}
PF_BOUNDARY(FALSE)

PF_EXTERN_C PF_API BOOL TlsFree(DWORD dwTlsIndex) try {
  auto& s = pf::Slots();
  std::lock_guard<std::mutex> g(s.lock);
  uint64_t gen;
  // Checked under the lock, so two threads freeing one slot cannot both succeed.
  if (!pf::SlotInUse(dwTlsIndex, &gen)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // Turns the generation even. Values other threads stored stay in their vectors but stop
  // matching; nothing is called to release what they point to.
  s.generation[dwTlsIndex].store(gen + 1, std::memory_order_release);
  return TRUE;
}
PF_BOUNDARY(FALSE)
