// Threads: handles, exit codes, suspension, the runtime's thread starts, priorities and
// thread-local storage.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "windows.h"

namespace threads_test {  // one unity batch may hold several test files

namespace {

// Milliseconds, passed to the waits that are expected to succeed. Waits with 0 are polls that must
// not block.
constexpr DWORD kGuard = 30000;  // only a guard against a hang

// Shared between a test and its thread. The event is manual-reset, so one SetEvent lets later
// waits through as well. The thread holds a pointer to this block, so a test waits for the thread
// before the gate leaves scope and closes the event.
struct Gate {
  HANDLE go = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  std::atomic<DWORD> seenId{0};
  std::atomic<int> runs{0};
  ~Gate() { CloseHandle(go); }
};

// Stores its id and counts the run before it waits, so a test can keep it alive at a known point
// and read both once it has ended.
DWORD WINAPI GatedThread(LPVOID p) {
  auto* g = static_cast<Gate*>(p);
  g->seenId = GetCurrentThreadId();
  g->runs++;
  WaitForSingleObject(g->go, kGuard);
  return 42;
}

TEST(Threads, HandleExitCodeAndId) {
  Gate gate;
  DWORD id = 0;
  HANDLE t = CreateThread(nullptr, 0, GatedThread, &gate, 0, &id);
  ASSERT_TRUE(t);
  EXPECT_NE(id, 0u);
  DWORD code = 0;
  ASSERT_TRUE(GetExitCodeThread(t, &code));
  // The gate is still shut, so the thread cannot have finished: STILL_ACTIVE and the timed-out
  // poll do not depend on timing.
  EXPECT_EQ(code, (DWORD)STILL_ACTIVE);
  EXPECT_EQ(WaitForSingleObject(t, 0), WAIT_TIMEOUT);
  SetEvent(gate.go);
  EXPECT_EQ(WaitForSingleObject(t, kGuard), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(t, 0), WAIT_OBJECT_0);  // stays signalled
  ASSERT_TRUE(GetExitCodeThread(t, &code));
  EXPECT_EQ(code, 42u);
  // Compared only after the wait for the thread, because before that it may not have stored its id
  // yet.
  EXPECT_EQ(gate.seenId, id);
  EXPECT_NE(id, GetCurrentThreadId());
  EXPECT_TRUE(CloseHandle(t));
  // The handle is closed now, so the query has to fail instead of repeating the 42.
  EXPECT_FALSE(GetExitCodeThread(t, &code));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_HANDLE);
}

TEST(Threads, CreateSuspendedRunsAfterResume) {
  Gate gate;
  // With the gate open beforehand, the suspension alone holds the thread back.
  SetEvent(gate.go);
  HANDLE t = CreateThread(nullptr, 0, GatedThread, &gate, CREATE_SUSPENDED, nullptr);
  ASSERT_TRUE(t);
  EXPECT_EQ(WaitForSingleObject(t, 0), WAIT_TIMEOUT);
  EXPECT_EQ(gate.runs, 0);  // it cannot have started
  // The result is the suspend count before the call: 1 here, 0 once the thread is no longer
  // suspended, and -1 on failure.
  EXPECT_EQ(ResumeThread(t), 1u);
  EXPECT_EQ(WaitForSingleObject(t, kGuard), WAIT_OBJECT_0);
  EXPECT_EQ(gate.runs, 1);
  EXPECT_EQ(ResumeThread(t), 0u);
  EXPECT_EQ(ResumeThread(nullptr), (DWORD)-1);
  CloseHandle(t);
}

// The destructor is the probe: it reports that its frame was unwound. A null pointer keeps it
// silent.
struct Flag {
  bool* set;
  ~Flag() {
    if (set) *set = true;
  }
};

// Called two frames below the thread function, so the exit has to pass through Middle and
// ExitingThread.
void Inner() { ExitThread(7); }
void Middle() {
  Flag inner{nullptr};
  Inner();
}

DWORD WINAPI ExitingThread(LPVOID p) {
  Flag f{static_cast<bool*>(p)};
  Middle();
  return 1;  // never reached
}

TEST(Threads, ExitThreadUnwinds) {
  bool destroyed = false;
  HANDLE t = CreateThread(nullptr, 0, ExitingThread, &destroyed, 0, nullptr);
  ASSERT_EQ(WaitForSingleObject(t, kGuard), WAIT_OBJECT_0);
  DWORD code = 0;
  GetExitCodeThread(t, &code);
  EXPECT_EQ(code, 7u);
  // True only if ExitThread ran the destructors on its way out. The code 7 shows that the return
  // of 1 was not reached.
  EXPECT_TRUE(destroyed);
  CloseHandle(t);
}

// Ends in one of two ways: null returns 99, otherwise p points to the code handed to _endthreadex.
unsigned WINAPI RuntimeThread(void* p) {
  if (p) _endthreadex(*static_cast<unsigned*>(p));
  return 99;
}

TEST(Threads, RuntimeThreadStarts) {
  unsigned id = 0;
  uintptr_t h = _beginthreadex(nullptr, 0, RuntimeThread, nullptr, 0, &id);
  ASSERT_NE(h, 0u);
  EXPECT_NE(id, 0u);
  HANDLE t = reinterpret_cast<HANDLE>(h);
  ASSERT_EQ(WaitForSingleObject(t, kGuard), WAIT_OBJECT_0);
  DWORD code = 0;
  GetExitCodeThread(t, &code);
  EXPECT_EQ(code, 99u);
  CloseHandle(t);

  unsigned endCode = 1234;
  h = _beginthreadex(nullptr, 0, RuntimeThread, &endCode, CREATE_SUSPENDED, nullptr);
  t = reinterpret_cast<HANDLE>(h);
  EXPECT_EQ(ResumeThread(t), 1u);
  ASSERT_EQ(WaitForSingleObject(t, kGuard), WAIT_OBJECT_0);
  GetExitCodeThread(t, &code);
  EXPECT_EQ(code, 1234u);
  CloseHandle(t);
  EXPECT_EQ(_beginthreadex(nullptr, 0, nullptr, nullptr, 0, nullptr), 0u);
}

struct Simple {
  HANDLE done;
  int value;
};

void CDECL SimpleThread(void* p) {
  auto* s = static_cast<Simple*>(p);
  // Stored before the event is set, so the test reads 5 after its wait.
  s->value = 5;
  SetEvent(s->done);
  _endthread();
}

TEST(Threads, RuntimeSimpleThread) {
  Simple s{CreateEventA(nullptr, TRUE, FALSE, nullptr), 0};
  uintptr_t h = _beginthread(SimpleThread, 0, &s);
  ASSERT_NE(h, static_cast<uintptr_t>(-1));
  // Waits on its own event, not on h: the runtime closes the handle of a _beginthread thread when
  // it ends.
  ASSERT_EQ(WaitForSingleObject(s.done, kGuard), WAIT_OBJECT_0);
  EXPECT_EQ(s.value, 5);
  CloseHandle(s.done);
  // Failure is -1 here, where _beginthreadex gives 0.
  EXPECT_EQ(_beginthread(nullptr, 0, nullptr), static_cast<uintptr_t>(-1));
}

// The pointer itself carries the number, so the threads share no memory.
DWORD WINAPI ReturnParam(LPVOID p) { return static_cast<DWORD>(reinterpret_cast<uintptr_t>(p)); }

TEST(Threads, WaitForAllThreads) {
  HANDLE ts[8];
  for (int i = 0; i < 8; i++)
    ts[i] = CreateThread(nullptr, 0, ReturnParam, reinterpret_cast<LPVOID>(uintptr_t(100 + i)), 0,
                         nullptr);
  EXPECT_EQ(WaitForMultipleObjects(8, ts, TRUE, kGuard), WAIT_OBJECT_0);
  for (int i = 0; i < 8; i++) {
    DWORD code = 0;
    GetExitCodeThread(ts[i], &code);
    // Codes 100 to 107 follow the handle order, so a mixed-up handle would show.
    EXPECT_EQ(code, static_cast<DWORD>(100 + i));
    CloseHandle(ts[i]);
  }
}

TEST(Threads, PriorityKeptTerminateRefused) {
  Gate gate;
  HANDLE t = CreateThread(nullptr, 0, GatedThread, &gate, 0, nullptr);
  EXPECT_EQ(GetThreadPriority(t), THREAD_PRIORITY_NORMAL);
  EXPECT_TRUE(SetThreadPriority(t, THREAD_PRIORITY_BELOW_NORMAL));
  EXPECT_EQ(GetThreadPriority(t), THREAD_PRIORITY_BELOW_NORMAL);
  EXPECT_FALSE(SetThreadPriority(t, 5));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_PARAMETER);
  EXPECT_TRUE(SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_IDLE));
  EXPECT_EQ(GetThreadPriority(GetCurrentThread()), THREAD_PRIORITY_IDLE);
  // Puts the test's own thread back to normal, as code after this test may run on it.
  SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_NORMAL);
  EXPECT_EQ(GetThreadPriority(nullptr), THREAD_PRIORITY_ERROR_RETURN);

  SetLastError(0);
  // After the refusal the thread must still be running and end with its own 42, not 3.
  EXPECT_FALSE(TerminateThread(t, 3));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_NOT_SUPPORTED);
  EXPECT_EQ(WaitForSingleObject(t, 0), WAIT_TIMEOUT);  // still running
  SetEvent(gate.go);
  EXPECT_EQ(WaitForSingleObject(t, kGuard), WAIT_OBJECT_0);
  DWORD code = 0;
  GetExitCodeThread(t, &code);
  EXPECT_EQ(code, 42u);
  CloseHandle(t);
}

TEST(ThreadLocalStorage, PerThreadValuesAndReuse) {
  DWORD slot = TlsAlloc();
  ASSERT_NE(slot, TLS_OUT_OF_INDEXES);
  // A null value is legal, so the last error is what tells it from a failure. The 77 proves that
  // success clears it.
  SetLastError(77);
  EXPECT_EQ(TlsGetValue(slot), nullptr);
  EXPECT_EQ(GetLastError(), 0u);  // cleared on success
  int a = 0, b = 0;
  EXPECT_TRUE(TlsSetValue(slot, &a));
  // The new thread sees null although &a is stored, and its &b must not replace &a. The join puts
  // its calls before the check that follows.
  std::thread([&] {
    EXPECT_EQ(TlsGetValue(slot), nullptr);
    TlsSetValue(slot, &b);
    EXPECT_EQ(TlsGetValue(slot), &b);
  }).join();
  EXPECT_EQ(TlsGetValue(slot), &a);
  EXPECT_TRUE(TlsFree(slot));
  EXPECT_FALSE(TlsFree(slot));
  SetLastError(0);
  EXPECT_EQ(TlsGetValue(slot), nullptr);
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_PARAMETER);
  EXPECT_FALSE(TlsSetValue(slot, &a));
  DWORD again = TlsAlloc();
  EXPECT_EQ(again, slot);                  // the lowest free slot comes back...
  EXPECT_EQ(TlsGetValue(again), nullptr);  // ...zero, whatever was stored before
  EXPECT_FALSE(TlsSetValue(100000, &a));
  TlsFree(again);
}

}  // namespace

}  // namespace threads_test
