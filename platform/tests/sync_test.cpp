// Events, mutexes, semaphores, the wait functions, named objects across processes,
// critical sections, clocks, interlocked operations and the runtime's random generator.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "child_process.h"
#include "kernel/named.h"
#include "kernel/waitable.h"
#include "platform/crt.h"
#include "wait_until.h"
#include "windows.h"

namespace sync_test {  // one unity batch may hold several test files

namespace {

// Upper bound for waits that must end; only a guard against a hang, never a timing check.
constexpr DWORD kGuard = 30000;

// The process id keeps parallel test runs apart. The same label gives the same name again within
// one process, but a child would build a different one, so the tests pass names to children as
// arguments.
std::string UniqueName(const char* label) {
  return std::string("pf-sync-") + label + "-" + std::to_string(getpid());
}

// Blocks until `count` threads wait on the object behind `h`.
void AwaitWaiters(HANDLE h, size_t count) {
  // Looked up once, before polling. The lookup fails for a handle that is not waitable, and the
  // assertion then leaves this helper without waiting.
  auto obj = pf::LookupWaitable(h);
  ASSERT_TRUE(obj);
  pftest::WaitUntil(
      [&] {
        // Waiters come and go on other threads, so the count is read under the lock that the wait
        // functions share.
        std::lock_guard<std::mutex> g(pf::SyncLock());
        return obj->WaiterCount() >= count;
      },
      "the waiters");
}

// Owns one HANDLE and closes it at the end of the scope, also when an ASSERT leaves the test
// early. A null handle from a failed create is skipped. Since each destructor closes, a HANDLE
// must not be given to two of these.
struct Handle {
  HANDLE h;
  explicit Handle(HANDLE v) : h(v) {}
  ~Handle() {
    if (h) CloseHandle(h);
  }
  operator HANDLE() const { return h; }
};

// ---- events ------------------------------------------------------------------------------

TEST(Events, ManualAndAutoReset) {
  // first and second are the results of two zero-timeout waits right after creation.
  struct Case {
    BOOL manual, initial;
    DWORD first, second;
  } cases[] = {
      {TRUE, TRUE, WAIT_OBJECT_0, WAIT_OBJECT_0},  // manual: stays signalled
      {FALSE, TRUE, WAIT_OBJECT_0, WAIT_TIMEOUT},  // auto: one wait consumes it
      {TRUE, FALSE, WAIT_TIMEOUT, WAIT_TIMEOUT},
      {FALSE, FALSE, WAIT_TIMEOUT, WAIT_TIMEOUT},
  };
  for (auto& c : cases) {
    // A stale error code is planted so that the 0 checked below must come from CreateEventA
    // itself, which reports a new object that way.
    SetLastError(1234);
    Handle e(CreateEventA(nullptr, c.manual, c.initial, nullptr));
    ASSERT_TRUE(e.h);
    EXPECT_EQ(GetLastError(), 0u);
    EXPECT_EQ(WaitForSingleObject(e, 0), c.first) << c.manual << c.initial;
    EXPECT_EQ(WaitForSingleObject(e, 0), c.second) << c.manual << c.initial;
    EXPECT_TRUE(SetEvent(e));
    EXPECT_EQ(WaitForSingleObject(e, 0), WAIT_OBJECT_0);
    // A manual event remains set for this second wait, while the auto event was used up by the
    // first. The ResetEvent that follows therefore matters just for the manual one.
    EXPECT_EQ(WaitForSingleObject(e, 0), c.manual ? WAIT_OBJECT_0 : WAIT_TIMEOUT);
    EXPECT_TRUE(ResetEvent(e));
    EXPECT_EQ(WaitForSingleObject(e, 0), WAIT_TIMEOUT);
  }
}

TEST(Events, SetWakesBlockedWaiters) {
  Handle e(CreateEventA(nullptr, TRUE, FALSE, nullptr));
  std::atomic<int> released{0};
  std::vector<std::thread> threads;
  for (int i = 0; i < 3; i++)
    threads.emplace_back([&] {
      if (WaitForSingleObject(e, INFINITE) == WAIT_OBJECT_0) released++;
    });
  // Setting the event before the threads block would also release them, as it is manual, but would
  // not test the waking of blocked threads.
  AwaitWaiters(e, 3);
  SetEvent(e);
  for (auto& t : threads) t.join();
  EXPECT_EQ(released, 3);
}

// A pulse frees both waiters of a manual event but one of an auto event. The auto case therefore
// needs a second pulse before its threads can be joined with a count of 2.
TEST(Events, PulseReleasesCurrentWaitersAndResets) {
  for (BOOL manual : {TRUE, FALSE}) {
    Handle e(CreateEventA(nullptr, manual, FALSE, nullptr));
    std::atomic<int> released{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < 2; i++)
      threads.emplace_back([&] {
        if (WaitForSingleObject(e, kGuard) == WAIT_OBJECT_0) released++;
      });
    // A pulse leaves no signal behind, so a thread that arrived after it would miss it. Both must
    // be blocked first.
    AwaitWaiters(e, 2);
    EXPECT_TRUE(PulseEvent(e));
    EXPECT_EQ(WaitForSingleObject(e, 0), WAIT_TIMEOUT);  // left reset
    if (!manual) {
      // Exactly one waiter was released; the other is still waiting for the next pulse.
      pftest::WaitUntil([&] { return released >= 1; }, "the released waiter");
      {
        // The released thread has already counted itself, so one remaining waiter shows that the
        // pulse did not free the other.
        std::lock_guard<std::mutex> g(pf::SyncLock());
        EXPECT_EQ(pf::LookupWaitable(e)->WaiterCount(), 1u);
      }
      EXPECT_EQ(released, 1);
      // Without this pulse the second thread would time out after kGuard and released would stay
      // at 1.
      PulseEvent(e);
    }
    for (auto& t : threads) t.join();
    EXPECT_EQ(released, 2) << manual;
  }
}

TEST(Events, PulseWithoutWaitersDoesNothing) {
  Handle e(CreateEventA(nullptr, FALSE, FALSE, nullptr));
  // With nobody waiting the pulse is lost: it is not stored for the next wait, as SetEvent would
  // do.
  PulseEvent(e);
  EXPECT_EQ(WaitForSingleObject(e, 0), WAIT_TIMEOUT);
  Handle m(CreateEventA(nullptr, TRUE, TRUE, nullptr));
  PulseEvent(m);  // a signalled event is reset
  EXPECT_EQ(WaitForSingleObject(m, 0), WAIT_TIMEOUT);
}

TEST(Events, WrongHandleKinds) {
  // A valid handle of the wrong kind must give the same error as a handle that does not exist.
  Handle m(CreateMutexA(nullptr, FALSE, nullptr));
  SetLastError(0);
  EXPECT_FALSE(SetEvent(m));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_HANDLE);
  EXPECT_FALSE(SetEvent(nullptr));
  EXPECT_FALSE(ReleaseMutex(reinterpret_cast<HANDLE>(0x7777770)));
  EXPECT_EQ(WaitForSingleObject(reinterpret_cast<HANDLE>(0x7777770), 0), WAIT_FAILED);
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_HANDLE);
  // Created signalled, so a wait that still reached the object would succeed instead of failing.
  HANDLE closed = CreateEventA(nullptr, TRUE, TRUE, nullptr);
  CloseHandle(closed);
  EXPECT_EQ(WaitForSingleObject(closed, 0), WAIT_FAILED);
}

// ---- mutexes -----------------------------------------------------------------------------

DWORD WaitFromOtherThread(HANDLE h, DWORD ms) {
  DWORD r = 0;
  // A mutex belongs to a thread, and its owner can take it again at any time. Whether it is free
  // for others can therefore be seen only from a second thread.
  std::thread t([&] {
    r = WaitForSingleObject(h, ms);
    // Whatever was taken is given back, so the probe leaves the mutex free and does not abandon it
    // when its thread ends.
    if (r == WAIT_OBJECT_0 || r == WAIT_ABANDONED) ReleaseMutex(h);
  });
  t.join();
  return r;
}

TEST(Mutexes, OwnerRecursionAndRelease) {
  // Created owned, which counts as the first level. Two waits raise it to 3, so two releases still
  // leave it owned and the third frees it.
  Handle m(CreateMutexA(nullptr, TRUE, nullptr));
  ASSERT_TRUE(m.h);
  EXPECT_EQ(WaitForSingleObject(m, 0), WAIT_OBJECT_0);  // recursion 2
  EXPECT_EQ(WaitForSingleObject(m, 0), WAIT_OBJECT_0);  // recursion 3
  EXPECT_EQ(WaitFromOtherThread(m, 0), WAIT_TIMEOUT);
  EXPECT_TRUE(ReleaseMutex(m));
  EXPECT_TRUE(ReleaseMutex(m));
  EXPECT_EQ(WaitFromOtherThread(m, 0), WAIT_TIMEOUT);
  EXPECT_TRUE(ReleaseMutex(m));
  EXPECT_EQ(WaitFromOtherThread(m, 0), WAIT_OBJECT_0);
  SetLastError(0);
  EXPECT_FALSE(ReleaseMutex(m));  // no longer owned
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_NOT_OWNER);
}

TEST(Mutexes, ReleaseByNonOwnerFails) {
  Handle m(CreateMutexA(nullptr, TRUE, nullptr));
  BOOL ok = TRUE;
  DWORD err = 0;
  std::thread t([&] {
    ok = ReleaseMutex(m);
    // The last error is kept per thread, so it has to be read here and not after the join.
    err = GetLastError();
  });
  t.join();
  EXPECT_FALSE(ok);
  EXPECT_EQ(err, (DWORD)ERROR_NOT_OWNER);
  EXPECT_TRUE(ReleaseMutex(m));
}

TEST(Mutexes, ThreadEndAbandons) {
  Handle m(CreateMutexA(nullptr, FALSE, nullptr));
  std::thread t([&] {
    EXPECT_EQ(WaitForSingleObject(m, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(m, 0), WAIT_OBJECT_0);  // owned twice, released never
  });
  t.join();
  // The new owner starts at level 1, whatever level the ended thread had reached. The next wait
  // makes it 2, hence the two releases.
  EXPECT_EQ(WaitForSingleObject(m, 0), WAIT_ABANDONED);
  EXPECT_EQ(WaitForSingleObject(m, 0), WAIT_OBJECT_0);  // this thread owns it now
  EXPECT_TRUE(ReleaseMutex(m));
  EXPECT_TRUE(ReleaseMutex(m));
  EXPECT_EQ(WaitFromOtherThread(m, 0), WAIT_OBJECT_0);  // abandonment is told once
}

TEST(Mutexes, BlockedWaiterGetsItOnRelease) {
  Handle m(CreateMutexA(nullptr, TRUE, nullptr));
  DWORD r = 0;
  std::thread t([&] {
    r = WaitForSingleObject(m, INFINITE);
    ReleaseMutex(m);
  });
  // Makes sure the thread is blocked, so that the release has to hand the mutex to a waiter.
  AwaitWaiters(m, 1);
  ReleaseMutex(m);
  t.join();
  EXPECT_EQ(r, WAIT_OBJECT_0);
}

// ---- semaphores --------------------------------------------------------------------------

TEST(Semaphores, CountsAndLimits) {
  // Count 2 of at most 3. Two waits bring it to 0, releasing 3 fills it, the refused releases
  // leave it at 3, and one more wait takes it to 2, the previous count reported at the end.
  Handle s(CreateSemaphoreA(nullptr, 2, 3, nullptr));
  ASSERT_TRUE(s.h);
  EXPECT_EQ(WaitForSingleObject(s, 0), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(s, 0), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(s, 0), WAIT_TIMEOUT);
  LONG previous = -1;
  EXPECT_TRUE(ReleaseSemaphore(s, 3, &previous));
  EXPECT_EQ(previous, 0);
  SetLastError(0);
  EXPECT_FALSE(ReleaseSemaphore(s, 1, &previous));  // past the maximum: count unchanged
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_TOO_MANY_POSTS);
  // A release count must be at least 1; zero and negative counts are refused.
  EXPECT_FALSE(ReleaseSemaphore(s, 0, nullptr));
  EXPECT_FALSE(ReleaseSemaphore(s, -1, nullptr));
  EXPECT_EQ(WaitForSingleObject(s, 0), WAIT_OBJECT_0);
  EXPECT_TRUE(ReleaseSemaphore(s, 1, &previous));
  EXPECT_EQ(previous, 2);

  // The maximum must be at least 1 and the initial count must lie between 0 and the maximum. Each
  // pair breaks one of these rules or both.
  struct {
    LONG initial, maximum;
  } bad[] = {{0, 0}, {-1, 2}, {3, 2}, {0, -5}};
  for (auto& b : bad) {
    SetLastError(0);
    EXPECT_EQ(CreateSemaphoreA(nullptr, b.initial, b.maximum, nullptr), nullptr);
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_PARAMETER);
  }
}

// ---- WaitForMultipleObjects --------------------------------------------------------------

TEST(WaitMultiple, AnyAndAllWithZeroTimeout) {
  // objects: 0 manual event (state varies), 1 auto event, 2 semaphore, 3 mutex
  struct Case {
    // The first three fields set the starting state, all chooses wait-all, and expected is the
    // result of one zero-timeout wait. The mutex starts free in every row, so a wait for any
    // object cannot time out.
    bool manualSet, autoSet;
    LONG semCount;
    BOOL all;
    DWORD expected;
  } cases[] = {
      {false, false, 0, FALSE, WAIT_OBJECT_0 + 3},  // only the free mutex
      {true, true, 1, FALSE, WAIT_OBJECT_0 + 0},    // lowest index wins
      {false, true, 1, FALSE, WAIT_OBJECT_0 + 1},  {false, false, 1, FALSE, WAIT_OBJECT_0 + 2},
      {true, true, 1, TRUE, WAIT_OBJECT_0},        {true, false, 1, TRUE, WAIT_TIMEOUT},
      {true, true, 0, TRUE, WAIT_TIMEOUT},
  };
  // Fresh objects for each row, because a successful wait changes the state of what it takes.
  for (auto& c : cases) {
    Handle manual(CreateEventA(nullptr, TRUE, c.manualSet, nullptr));
    Handle autoe(CreateEventA(nullptr, FALSE, c.autoSet, nullptr));
    Handle sem(CreateSemaphoreA(nullptr, c.semCount, 5, nullptr));
    Handle mutex(CreateMutexA(nullptr, FALSE, nullptr));
    HANDLE hs[] = {manual, autoe, sem, mutex};
    DWORD r = WaitForMultipleObjects(4, hs, c.all, 0);
    // Prints the index of the failing row.
    EXPECT_EQ(r, c.expected) << &c - cases;
    if (c.all && r == WAIT_TIMEOUT) {
      // A failed wait-all took nothing.
      EXPECT_EQ(WaitForSingleObject(autoe, 0), c.autoSet ? WAIT_OBJECT_0 : WAIT_TIMEOUT);
      EXPECT_EQ(WaitForSingleObject(sem, 0), c.semCount ? WAIT_OBJECT_0 : WAIT_TIMEOUT);
      // Asked from another thread, since this one could enter the mutex again even if the failed
      // wait had taken it.
      EXPECT_EQ(WaitFromOtherThread(mutex, 0), WAIT_OBJECT_0);
    }
    if (c.all && r == WAIT_OBJECT_0) {
      // A wait-all took everything: the auto event and the semaphore unit are consumed and
      // the mutex is ours.
      EXPECT_EQ(WaitForSingleObject(autoe, 0), WAIT_TIMEOUT);
      EXPECT_EQ(WaitForSingleObject(sem, 0), WAIT_TIMEOUT);
      EXPECT_EQ(WaitFromOtherThread(mutex, 0), WAIT_TIMEOUT);
      EXPECT_TRUE(ReleaseMutex(mutex));
    }
    // Here the wait for any object took the mutex, so it is released before its handle is closed.
    if (r == WAIT_OBJECT_0 + 3) {
      EXPECT_TRUE(ReleaseMutex(mutex));
    }
  }
}

// An abandoned mutex is reported with its own index in both modes. The rest covers arguments that
// are refused before any waiting: an invalid handle, duplicates in a wait-all, and counts outside
// 1 to MAXIMUM_WAIT_OBJECTS.
TEST(WaitMultiple, AbandonedIndexAndFailures) {
  Handle e(CreateEventA(nullptr, TRUE, FALSE, nullptr));
  Handle m(CreateMutexA(nullptr, FALSE, nullptr));
  std::thread([&] { WaitForSingleObject(m, 0); }).join();  // abandoned by its thread
  HANDLE hs[] = {e, m};
  EXPECT_EQ(WaitForMultipleObjects(2, hs, FALSE, 0), WAIT_ABANDONED_0 + 1);
  ReleaseMutex(m);
  // The report is given once per abandonment, so another thread has to end owning the mutex again
  // for the wait-all case.
  std::thread([&] { WaitForSingleObject(m, 0); }).join();
  SetEvent(e);
  EXPECT_EQ(WaitForMultipleObjects(2, hs, TRUE, 0), WAIT_ABANDONED_0 + 1);
  ReleaseMutex(m);

  // e is signalled and comes first, yet the call fails: all handles are checked before a result is
  // chosen.
  HANDLE bad[] = {e, reinterpret_cast<HANDLE>(0x12340)};
  SetLastError(0);
  EXPECT_EQ(WaitForMultipleObjects(2, bad, FALSE, 0), WAIT_FAILED);
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_HANDLE);
  // The same object twice is accepted when waiting for any, but not when waiting for all.
  HANDLE twice[] = {e, e};
  EXPECT_EQ(WaitForMultipleObjects(2, twice, FALSE, 0), WAIT_OBJECT_0);
  SetLastError(0);
  EXPECT_EQ(WaitForMultipleObjects(2, twice, TRUE, 0), WAIT_FAILED);
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_PARAMETER);
  std::vector<HANDLE> many(MAXIMUM_WAIT_OBJECTS + 1, e.h);
  EXPECT_EQ(WaitForMultipleObjects(0, many.data(), FALSE, 0), WAIT_FAILED);
  EXPECT_EQ(WaitForMultipleObjects(MAXIMUM_WAIT_OBJECTS + 1, many.data(), FALSE, 0), WAIT_FAILED);
  // The largest allowed count works. The handles are all the same, which is why this must be a
  // wait for any.
  EXPECT_EQ(WaitForMultipleObjects(MAXIMUM_WAIT_OBJECTS, many.data(), FALSE, 0), WAIT_OBJECT_0);
}

TEST(WaitMultiple, WaitAllCompletesWhenTheLastObjectArrives) {
  // The auto event is ready from the start and the semaphore is not, so the wait-all has to block
  // while half of its condition holds.
  Handle a(CreateEventA(nullptr, FALSE, TRUE, nullptr));
  Handle b(CreateSemaphoreA(nullptr, 0, 1, nullptr));
  HANDLE hs[] = {a, b};
  DWORD r = 0;
  std::thread t([&] { r = WaitForMultipleObjects(2, hs, TRUE, kGuard); });
  AwaitWaiters(b, 1);
  // Taking the event here proves that a blocked wait-all reserves nothing. It is set again below,
  // or the waiter could never finish.
  EXPECT_EQ(WaitForSingleObject(a, 0), WAIT_OBJECT_0);  // the waiter did not take it
  SetEvent(a);
  ReleaseSemaphore(b, 1, nullptr);
  t.join();
  EXPECT_EQ(r, WAIT_OBJECT_0);
  // Both signals were used up together by the completed wait.
  EXPECT_EQ(WaitForSingleObject(a, 0), WAIT_TIMEOUT);
  EXPECT_EQ(WaitForSingleObject(b, 0), WAIT_TIMEOUT);
}

TEST(WaitMultiple, TimesOut) {
  Handle e(CreateEventA(nullptr, TRUE, FALSE, nullptr));
  HANDLE hs[] = {e};
  // The event is never set, so these two waits run through the real timeout path instead of the
  // immediate check for 0.
  EXPECT_EQ(WaitForMultipleObjects(1, hs, FALSE, 20), WAIT_TIMEOUT);
  EXPECT_EQ(WaitForSingleObject(e, 1), WAIT_TIMEOUT);
}

TEST(WaitMultiple, SignalObjectAndWait) {
  Handle m(CreateMutexA(nullptr, TRUE, nullptr));
  // Manual and set, so it satisfies the wait in both calls that use it.
  Handle e(CreateEventA(nullptr, TRUE, TRUE, nullptr));
  EXPECT_EQ(SignalObjectAndWait(m, e, 0, FALSE), WAIT_OBJECT_0);
  EXPECT_EQ(WaitFromOtherThread(m, 0), WAIT_OBJECT_0);  // it was released
  SetLastError(0);
  // The signalling half fails first and the wait is not attempted; otherwise the set event would
  // have given WAIT_OBJECT_0.
  EXPECT_EQ(SignalObjectAndWait(m, e, 0, FALSE), WAIT_FAILED);  // not the owner
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_NOT_OWNER);
  Handle s(CreateSemaphoreA(nullptr, 0, 1, nullptr));
  // The semaphore starts at 0, so this succeeds only because the signal comes before the wait and
  // supplies the unit it takes.
  EXPECT_EQ(SignalObjectAndWait(s, s, 0, FALSE), WAIT_OBJECT_0);
}

// ---- named objects in one process ----------------------------------------------------------

TEST(NamedObjects, SameNameSameObject) {
  std::string name = UniqueName("same");
  SetLastError(1234);
  Handle a(CreateMutexA(nullptr, TRUE, name.c_str()));
  ASSERT_TRUE(a.h);
  EXPECT_EQ(GetLastError(), 0u);
  Handle b(CreateMutexA(nullptr, TRUE, name.c_str()));  // bInitialOwner ignored: exists
  ASSERT_TRUE(b.h);
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_ALREADY_EXISTS);
  // The prefix is not part of the identity: the name with Global and the bare name reach the same
  // mutex.
  std::string global = "Global\\" + name;
  Handle c(OpenMutexA(SYNCHRONIZE, FALSE, global.c_str()));
  ASSERT_TRUE(c.h);
  EXPECT_TRUE(ReleaseMutex(b));  // owned once, through any handle
  SetLastError(0);
  // One release was enough, so the second CreateMutexA added no ownership level. Ownership belongs
  // to the thread and the object, not to the handle used.
  EXPECT_FALSE(ReleaseMutex(c));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_NOT_OWNER);
  EXPECT_EQ(WaitFromOtherThread(c, 0), WAIT_OBJECT_0);
}

TEST(NamedObjects, NamesAreCaseSensitiveAndKindsApart) {
  std::string name = UniqueName("kind");
  Handle e(CreateEventA(nullptr, TRUE, FALSE, name.c_str()));
  ASSERT_TRUE(e.h);
  std::string upper = name;
  for (auto& ch : upper) ch = static_cast<char>(toupper(static_cast<unsigned char>(ch)));
  SetLastError(0);
  // A name that differs only in case finds nothing.
  EXPECT_EQ(OpenEventA(EVENT_ALL_ACCESS, FALSE, upper.c_str()), nullptr);
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_FILE_NOT_FOUND);
  SetLastError(0);
  // All kinds share one set of names. Creating or opening another kind under a taken name fails
  // with ERROR_INVALID_HANDLE, not with "already exists" or "not found".
  EXPECT_EQ(CreateMutexA(nullptr, FALSE, name.c_str()), nullptr);
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_HANDLE);
  EXPECT_EQ(CreateSemaphoreA(nullptr, 0, 1, name.c_str()), nullptr);
  EXPECT_EQ(OpenMutexA(SYNCHRONIZE, FALSE, name.c_str()), nullptr);
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_HANDLE);
  EXPECT_EQ(
      CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 4096, name.c_str()),
      nullptr);
  Handle e2(OpenEventA(EVENT_ALL_ACCESS, FALSE, ("Local\\" + name).c_str()));
  ASSERT_TRUE(e2.h);
  // Set through the Local handle and seen through the bare-name handle, which shows that both mean
  // one object.
  SetEvent(e2);
  EXPECT_EQ(WaitForSingleObject(e, 0), WAIT_OBJECT_0);
}

TEST(NamedObjects, ShiftJisNames) {
  const char* name = "表示ソフト排他";  // trail bytes 0x5C inside the name
  Handle a(CreateSemaphoreA(nullptr, 1, 1, name));
  ASSERT_TRUE(a.h);
  Handle b(OpenSemaphoreA(SEMAPHORE_ALL_ACCESS, FALSE, name));
  ASSERT_TRUE(b.h);
  // The single unit taken through b is gone for a, so both handles reach one semaphore. A
  // backslash byte inside a character must not be read as the end of a prefix.
  EXPECT_EQ(WaitForSingleObject(b, 0), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(a, 0), WAIT_TIMEOUT);
}

TEST(NamedObjects, ObjectEndsWithItsLastHandle) {
  std::string name = UniqueName("last");
  HANDLE e = CreateEventA(nullptr, TRUE, TRUE, name.c_str());
  ASSERT_TRUE(e);
  std::string key = pf::SharedKeyForName(name.c_str());
  // The object's shared state is a file under /dev/shm named by its key; its presence shows
  // directly whether the object still exists.
  EXPECT_EQ(access(("/dev/shm" + key).c_str(), F_OK), 0);
  CloseHandle(e);
  EXPECT_NE(access(("/dev/shm" + key).c_str(), F_OK), 0);
  SetLastError(0);
  EXPECT_EQ(OpenEventA(EVENT_ALL_ACCESS, FALSE, name.c_str()), nullptr);
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_FILE_NOT_FOUND);
  Handle again(CreateEventA(nullptr, TRUE, FALSE, name.c_str()));
  // 0 and not ERROR_ALREADY_EXISTS: the name was free again. The first event was created set and
  // this one is not, so the wait below also tells them apart.
  EXPECT_EQ(GetLastError(), 0u);
  EXPECT_EQ(WaitForSingleObject(again, 0), WAIT_TIMEOUT);  // a new object, new state
}

// A name lives as long as a handle to its object: names of closed objects (an overview
// control's mutexes, named after a window that never comes again) leave nothing behind.
TEST(NamedObjects, NameGoesWithTheLastHandle) {
  using Make = HANDLE (*)(const char*);
  // One creation function per kind, so that the same steps run for each. Calling make again with a
  // name in use opens the existing object.
  const struct {
    const char* kind;
    Make make;
  } kKinds[] = {
      {"mutex", [](const char* n) { return CreateMutexA(nullptr, FALSE, n); }},
      {"event", [](const char* n) { return CreateEventA(nullptr, TRUE, FALSE, n); }},
      {"semaphore", [](const char* n) { return CreateSemaphoreA(nullptr, 0, 1, n); }},
      {"mapping",
       [](const char* n) {
         return CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 4096, n);
       }},
  };
  constexpr int kCount = 40;
  for (const auto& k : kKinds) {
    SCOPED_TRACE(k.kind);
    // Compared with a starting value, since other named objects may be alive in this process.
    const size_t before = pf::NamedObjectCount();
    std::vector<HANDLE> handles;
    for (int i = 0; i < kCount; ++i) {
      std::string name = UniqueName(k.kind) + "-" + std::to_string(i);
      handles.push_back(k.make(name.c_str()));
      ASSERT_TRUE(handles.back());
    }
    EXPECT_EQ(pf::NamedObjectCount(), before + kCount);
    // A second handle to the first object keeps its name when the first handle closes.
    std::string first = UniqueName(k.kind) + "-0";
    HANDLE second = k.make(first.c_str());
    ASSERT_TRUE(second);
    // Confirms that second was opened on the first object. Of the 40 names, this one alone must
    // outlive the loop that closes the handles.
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_ALREADY_EXISTS);
    for (HANDLE h : handles) CloseHandle(h);
    EXPECT_EQ(pf::NamedObjectCount(), before + 1);
    CloseHandle(second);
    EXPECT_EQ(pf::NamedObjectCount(), before);
  }
}

TEST(NamedObjects, OneNamespacePerDataFolder) {
  std::string name = UniqueName("folder");
  Handle e(CreateEventA(nullptr, TRUE, FALSE, name.c_str()));
  std::string original = pftest::TestDataFolder();
  std::string other = original + "/other-install";
  // Names are kept apart by data folder, so under another folder the event must not be found
  // although e still holds it open.
  setenv("IMAGESUITE_DATA", other.c_str(), 1);
  // The folder is cached, so a changed variable has no effect until the cache is reset. The same
  // applies when it is put back.
  PfResetEnvironmentCache();
  SetLastError(0);
  HANDLE elsewhere = OpenEventA(SYNCHRONIZE, FALSE, name.c_str());
  // Read at once, because restoring the environment could change the last error.
  DWORD err = GetLastError();
  // Restored before the checks, so the lookup below and later tests use the original folder again.
  setenv("IMAGESUITE_DATA", original.c_str(), 1);
  PfResetEnvironmentCache();
  EXPECT_EQ(elsewhere, nullptr);
  EXPECT_EQ(err, (DWORD)ERROR_FILE_NOT_FOUND);
  Handle again(OpenEventA(SYNCHRONIZE, FALSE, name.c_str()));
  EXPECT_TRUE(again.h);
}

TEST(NamedObjects, MixedWithUnnamedInOneWait) {
  Handle named(CreateSemaphoreA(nullptr, 0, 2, UniqueName("mixed").c_str()));
  Handle local(CreateEventA(nullptr, FALSE, FALSE, nullptr));
  HANDLE hs[] = {local, named};
  EXPECT_EQ(WaitForMultipleObjects(2, hs, FALSE, 0), WAIT_TIMEOUT);
  DWORD r = 0;
  std::thread t([&] { r = WaitForMultipleObjects(2, hs, TRUE, kGuard); });
  AwaitWaiters(local, 1);
  // The semaphore alone does not complete the wait-all; the event set next does. Both are used up,
  // so the final wait for any times out.
  ReleaseSemaphore(named, 1, nullptr);
  SetEvent(local);
  t.join();
  EXPECT_EQ(r, WAIT_OBJECT_0);
  EXPECT_EQ(WaitForMultipleObjects(2, hs, FALSE, 0), WAIT_TIMEOUT);
}

// ---- named objects across processes ------------------------------------------------------

// args: mutex name, ready-event name, then "hang" (wait for ever) or "exit" (return owning)
PF_CHILD(own_mutex) {
  // The parent created the mutex already, so the request for initial ownership has no effect and
  // the child must still wait for it. If the mutex is new, the names do not match and the child
  // gives up with code 2.
  HANDLE m = CreateMutexA(nullptr, TRUE, args[0].c_str());
  if (!m || GetLastError() != ERROR_ALREADY_EXISTS) return 2;
  if (WaitForSingleObject(m, kGuard) != WAIT_OBJECT_0) return 4;
  HANDLE ready = OpenEventA(EVENT_MODIFY_STATE, FALSE, args[1].c_str());
  if (!ready) return 3;
  // Signalled only once the mutex is owned, so the parent can rely on that as soon as its wait
  // returns.
  SetEvent(ready);
  if (args[2] == "hang") {
    HANDLE never = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    // Nothing sets this event; the child stays here until the parent kills it.
    WaitForSingleObject(never, INFINITE);
  }
  return 0;  // ends still owning the mutex
}

// Covers both ways for an owner to vanish, killed and ended normally without a release. Either way
// exactly one waiter in this process must be told WAIT_ABANDONED.
TEST(CrossProcess, MutexOwnerDeathAbandons) {
  for (std::string how : {"hang", "exit"}) {
    std::string mutexName = UniqueName(("mutex-" + how).c_str());
    std::string readyName = UniqueName(("ready-" + how).c_str());
    Handle ready(CreateEventA(nullptr, TRUE, FALSE, readyName.c_str()));
    Handle m(CreateMutexA(nullptr, FALSE, mutexName.c_str()));
    ASSERT_TRUE(m.h);
    auto child = pftest::ChildProcess::Start("own_mutex", {mutexName, readyName, how});
    ASSERT_EQ(WaitForSingleObject(ready, kGuard), WAIT_OBJECT_0);
    DWORD r = 0;
    std::thread waiter([&] {
      r = WaitForSingleObject(m, kGuard);  // the second process waits...
      if (r == WAIT_ABANDONED) {
        EXPECT_EQ(WaitForSingleObject(m, 0), WAIT_OBJECT_0);  // ...then owns it
        // Two releases, for the abandoned wait and for the second wait. One alone would leave the
        // mutex with this thread, whose end would abandon it again.
        ReleaseMutex(m);
        ReleaseMutex(m);
      }
    });
    if (how == "hang") {
      // Checked just for the hanging child, because the other one may already have ended and given
      // up the mutex.
      EXPECT_EQ(WaitFromOtherThread(m, 0), WAIT_TIMEOUT);
      child.Kill();
    }
    // A child killed by a signal is reported as 128 plus the signal number, here 137 for SIGKILL.
    EXPECT_EQ(child.Wait(), how == "hang" ? 128 + 9 : 0);
    waiter.join();
    EXPECT_EQ(r, WAIT_ABANDONED) << how;
    EXPECT_EQ(WaitForSingleObject(m, 0), WAIT_OBJECT_0) << how;  // told once
    ReleaseMutex(m);
  }
}

// args: mutex name, ready-event name, go-event name
PF_CHILD(pass_mutex) {
  HANDLE m = OpenMutexA(SYNCHRONIZE, FALSE, args[0].c_str());
  HANDLE ready = OpenEventA(EVENT_MODIFY_STATE, FALSE, args[1].c_str());
  HANDLE go = OpenEventA(SYNCHRONIZE, FALSE, args[2].c_str());
  if (!m || !ready || !go) return 2;
  if (WaitForSingleObject(m, kGuard) != WAIT_OBJECT_0) return 3;
  // The child holds the mutex from before this signal until go arrives, so the parent's check in
  // between must time out.
  SetEvent(ready);
  if (WaitForSingleObject(go, kGuard) != WAIT_OBJECT_0) return 4;
  if (!ReleaseMutex(m)) return 5;
  return 0;
}

TEST(CrossProcess, MutexReleasedNormally) {
  std::string names[] = {UniqueName("pm"), UniqueName("pm-ready"), UniqueName("pm-go")};
  Handle m(CreateMutexA(nullptr, FALSE, names[0].c_str()));
  Handle ready(CreateEventA(nullptr, TRUE, FALSE, names[1].c_str()));
  Handle go(CreateEventA(nullptr, TRUE, FALSE, names[2].c_str()));
  auto child = pftest::ChildProcess::Start("pass_mutex", {names[0], names[1], names[2]});
  ASSERT_EQ(WaitForSingleObject(ready, kGuard), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(m, 0), WAIT_TIMEOUT);
  SetEvent(go);
  // WAIT_OBJECT_0 and not WAIT_ABANDONED: a mutex released before its process ended is an ordinary
  // free one.
  EXPECT_EQ(WaitForSingleObject(m, kGuard), WAIT_OBJECT_0);
  EXPECT_EQ(child.Wait(), 0);
  ReleaseMutex(m);
}

// args: start-event name, done-event name, semaphore name
PF_CHILD(event_echo) {
  HANDLE start = OpenEventA(SYNCHRONIZE, FALSE, args[0].c_str());
  // The parent made these objects first, so both create calls open the existing ones, and the
  // count of 0 given for the semaphore is ignored.
  HANDLE done = CreateEventA(nullptr, TRUE, FALSE, args[1].c_str());
  HANDLE sem = CreateSemaphoreA(nullptr, 0, 10, args[2].c_str());
  if (!start || !done || !sem) return 2;
  // This is the error code of the last create call, so it speaks for the semaphore.
  if (GetLastError() != ERROR_ALREADY_EXISTS) return 3;
  if (WaitForSingleObject(start, kGuard) != WAIT_OBJECT_0) return 4;
  if (WaitForSingleObject(start, 0) != WAIT_TIMEOUT) return 5;  // auto reset, consumed
  LONG previous = -1;
  // The parent created the semaphore with 1 unit. Seeing 1 here shows that the count is shared,
  // and the release makes it 4.
  if (!ReleaseSemaphore(sem, 3, &previous) || previous != 1) return 6;
  SetEvent(done);
  return 0;
}

TEST(CrossProcess, EventsAndSemaphores) {
  std::string names[] = {UniqueName("ev-start"), UniqueName("ev-done"), UniqueName("ev-sem")};
  Handle start(CreateEventA(nullptr, FALSE, FALSE, names[0].c_str()));
  Handle done(CreateEventA(nullptr, TRUE, FALSE, names[1].c_str()));
  Handle sem(CreateSemaphoreA(nullptr, 1, 10, names[2].c_str()));
  Handle local(CreateEventA(nullptr, TRUE, FALSE, nullptr));
  auto child = pftest::ChildProcess::Start("event_echo", {names[0], names[1], names[2]});
  // This may come before the child has opened the event. An auto event stays set until a wait
  // takes it, so no signal is lost.
  SetEvent(start);
  HANDLE hs[] = {local, done};  // an unnamed and a named object in one wait
  EXPECT_EQ(WaitForMultipleObjects(2, hs, FALSE, kGuard), WAIT_OBJECT_0 + 1);
  EXPECT_EQ(child.Wait(), 0);
  LONG previous = -1;
  EXPECT_TRUE(ReleaseSemaphore(sem, 1, &previous));
  EXPECT_EQ(previous, 4);  // the first unit and the child's three, seen across processes
}

// ---- critical sections ---------------------------------------------------------------------

TEST(CriticalSections, Recursion) {
  CRITICAL_SECTION cs;
  InitializeCriticalSection(&cs);
  EnterCriticalSection(&cs);
  EnterCriticalSection(&cs);
  // The owner's try succeeds and adds a third level, which needs its own leave. After two leaves
  // the section is still held, and after the third another thread can enter.
  EXPECT_TRUE(TryEnterCriticalSection(&cs));
  // Tries from a new thread, since the owner would always get in, and leaves again if it
  // succeeded.
  auto otherTries = [&] {
    BOOL got = FALSE;
    std::thread t([&] {
      got = TryEnterCriticalSection(&cs);
      if (got) LeaveCriticalSection(&cs);
    });
    t.join();
    return got;
  };
  EXPECT_FALSE(otherTries());
  LeaveCriticalSection(&cs);
  LeaveCriticalSection(&cs);
  EXPECT_FALSE(otherTries());
  LeaveCriticalSection(&cs);
  EXPECT_TRUE(otherTries());
  DeleteCriticalSection(&cs);
}

TEST(CriticalSections, MutualExclusion) {
  CRITICAL_SECTION cs;
  InitializeCriticalSection(&cs);
  // A plain variable on purpose: without the lock, increments would be lost and the total would
  // fall short of 4 x 5000.
  long counter = 0;
  std::vector<std::thread> threads;
  for (int i = 0; i < 4; i++)
    threads.emplace_back([&] {
      for (int j = 0; j < 5000; j++) {
        EnterCriticalSection(&cs);
        // Entering twice checks that the inner leave does not let another thread in while the
        // outer level is held.
        EnterCriticalSection(&cs);
        counter++;
        LeaveCriticalSection(&cs);
        LeaveCriticalSection(&cs);
      }
    });
  for (auto& t : threads) t.join();
  EXPECT_EQ(counter, 20000);
  DeleteCriticalSection(&cs);
}

// ---- interlocked -----------------------------------------------------------------------------

TEST(Interlocked, ResultsAndAtomicity) {
  LONG volatile v = 5;
  // Increment and decrement return the new value, while the exchange functions and
  // InterlockedExchangeAdd return the old one.
  EXPECT_EQ(InterlockedIncrement(&v), 6);
  EXPECT_EQ(InterlockedDecrement(&v), 5);
  EXPECT_EQ(InterlockedExchange(&v, 9), 5);
  EXPECT_EQ(InterlockedCompareExchange(&v, 1, 8), 9);  // no match: unchanged
  EXPECT_EQ(v, 9);
  EXPECT_EQ(InterlockedCompareExchange(&v, 1, 9), 9);
  EXPECT_EQ(v, 1);
  EXPECT_EQ(InterlockedExchangeAdd(&v, 10), 1);
  EXPECT_EQ(v, 11);
  LONG volatile wrap = 0x7FFFFFFF;
  // Wraps from the largest to the smallest LONG.
  EXPECT_EQ(InterlockedIncrement(&wrap), (LONG)0x80000000);
  int a = 0, b = 0;
  PVOID volatile p = &a;
  EXPECT_EQ(InterlockedExchangePointer(&p, &b), &a);
  // p holds &b, so comparing with &a changes nothing and returns &b. The next call matches and
  // stores &a.
  EXPECT_EQ(InterlockedCompareExchangePointer(&p, &a, &a), &b);
  EXPECT_EQ(p, &b);
  EXPECT_EQ(InterlockedCompareExchangePointer(&p, &a, &b), &b);
  EXPECT_EQ(p, &a);

  LONG volatile counter = 0;
  std::vector<std::thread> threads;
  for (int i = 0; i < 4; i++)
    threads.emplace_back([&] {
      for (int j = 0; j < 10000; j++) InterlockedIncrement(&counter);
    });
  for (auto& t : threads) t.join();
  EXPECT_EQ(counter, 40000);
}

// ---- clocks ----------------------------------------------------------------------------------

TEST(Clocks, TickCountsAreTimeSinceBoot) {
  double uptime = 0;
  std::ifstream("/proc/uptime") >> uptime;  // seconds since boot, by the kernel
  ULONGLONG t64 = GetTickCount64();
  DWORD t32 = GetTickCount();
  // A wide margin of 5 seconds, because the two clocks are read one after the other.
  EXPECT_NEAR(static_cast<double>(t64) / 1000.0, uptime, 5.0);
  // t32 was read after t64. The unsigned subtraction gives the small difference even if the 32-bit
  // count wrapped to 0 between the reads.
  EXPECT_LE(static_cast<DWORD>(t32 - static_cast<DWORD>(t64)), 1000u);  // the low 32 bits
  EXPECT_LE(t64, GetTickCount64());
  LARGE_INTEGER f, c1, c2;
  ASSERT_TRUE(QueryPerformanceFrequency(&f));
  // The counter runs at 10 MHz, so one tick is 100 ns.
  EXPECT_EQ(f.QuadPart, 10000000);
  ASSERT_TRUE(QueryPerformanceCounter(&c1));
  ASSERT_TRUE(QueryPerformanceCounter(&c2));
  EXPECT_LE(c1.QuadPart, c2.QuadPart);
  // 0 means that the full time has passed and no queued call interrupted the sleep.
  EXPECT_EQ(SleepEx(0, TRUE), 0u);
  Sleep(0);
}

// ---- the runtime's rand ------------------------------------------------------------------------

TEST(Rand, PlatformSequencePerThread) {
  EXPECT_EQ(RAND_MAX, 0x7FFF);
  // Published first values of the platform runtime's generator from seed 1 (independently
  // recomputed with Python for the seed 12345 row).
  const int seed1[] = {41, 18467, 6334, 26500, 19169, 15724, 11478, 29358, 26962, 24464};
  const int seed12345[] = {7584, 19164, 25795, 22125, 5828};
  std::thread([&] {  // a fresh thread starts from seed 1
    for (int v : seed1) EXPECT_EQ(rand(), v);
    srand(12345);
    for (int v : seed12345) EXPECT_EQ(rand(), v);
    // Seeding again with 1 must restart the sequence, so the state depends on nothing but the
    // seed.
    srand(1);
    for (int v : seed1) EXPECT_EQ(rand(), v);
  })
      .join();
  srand(77);
  int mine = rand();
  std::thread([&] { EXPECT_EQ(rand(), 41); }).join();  // other threads are not disturbed
  srand(77);
  // The same seed gives the same first value, with another thread having drawn from its own
  // sequence in between.
  EXPECT_EQ(rand(), mine);
  int (*viaStd)(void) = &std::rand;  // the std:: spelling reaches the same generator
  // Comparing addresses proves that it is the same function, where equal results could be chance.
  EXPECT_EQ(viaStd, &pf_rand);
}

}  // namespace

}  // namespace sync_test
