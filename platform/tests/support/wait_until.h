// Bounded waits of tests on state that another thread or process changes.
//
//   pftest::WaitUntil([&] { return ready.load(); }, "the worker's window");
//
// The predicate is checked every fraction of a millisecond. Past the limit the running test
// fails with a message naming what it waited for, and WaitUntil returns false: a worker that
// dies before setting its flag fails the test instead of hanging the run. Usable from worker
// threads too (GoogleTest records their failures). The limit is only a guard against a hang: a
// test asserts on the result, never on the time taken.
#pragma once

#include <gtest/gtest.h>
#include <time.h>

namespace pftest {

inline long long MonotonicMs() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<long long>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

template <class Predicate>
bool WaitUntil(Predicate done, const char* what, long long limitMs = 120000) {
  const long long end = MonotonicMs() + limitMs;
  const timespec pause = {0, 200000};
  while (!done()) {
    if (MonotonicMs() > end) {
      ADD_FAILURE() << "gave up after " << limitMs << " ms waiting for " << what;
      return false;
    }
    nanosleep(&pause, nullptr);
  }
  return true;
}

}  // namespace pftest
