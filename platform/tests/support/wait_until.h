// Bounded waits of tests on state that another thread or process changes.
//
//   pftest::WaitUntil([&] { return ready.load(); }, "the worker's window");
//
// The predicate is checked every fraction of a millisecond, or, where a look itself costs more
// (one that runs a tool, asks the X server or reads a file), after a pause of twice what the
// last look took (at most 50 ms): a wait then takes at most a third of a core, and leaves the
// rest to the work it waits for. Past the limit the running test
// fails with a message naming what it waited for, and WaitUntil returns false: a worker that
// dies before setting its flag fails the test instead of hanging the run. Usable from worker
// threads too (GoogleTest records their failures). The limit is only a guard against a hang: a
// test asserts on the result, never on the time taken.
#pragma once

#include <gtest/gtest.h>
#include <time.h>

#include <algorithm>

namespace pftest {

inline long long MonotonicNs() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<long long>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}
inline long long MonotonicMs() { return MonotonicNs() / 1000000; }

template <class Predicate>
bool WaitUntil(Predicate done, const char* what, long long limitMs = 120000) {
  const long long end = MonotonicMs() + limitMs;
  for (;;) {
    const long long before = MonotonicNs();
    if (done()) return true;
    const long long took = MonotonicNs() - before;
    if (MonotonicMs() > end) {
      ADD_FAILURE() << "gave up after " << limitMs << " ms waiting for " << what;
      return false;
    }
    const long long pauseNs = std::min(std::max(2 * took, 200000LL), 50000000LL);
    const timespec pause = {static_cast<time_t>(pauseNs / 1000000000),
                            static_cast<long>(pauseNs % 1000000000)};
    nanosleep(&pause, nullptr);
  }
}

}  // namespace pftest
