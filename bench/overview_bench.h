// Helpers of the bench programs that drive overview controls: a monotonic clock, a message
// pump with a deadline, and whether every item of a control has its thumbnail stored.
#pragma once

#include <time.h>

#include <windows.h>

#include "core.h"
#include "thumbgrid.h"

namespace overviewbench {

inline double Now() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return t.tv_sec + t.tv_nsec * 1e-9;
}

// Dispatches messages until `done` holds (at most 10 minutes).
template <class Done>
bool PumpUntil(Done done) {
  const double end = Now() + 600;
  while (!done()) {
    if (Now() > end) return false;
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
    if (!done()) MsgWaitForMultipleObjects(0, nullptr, FALSE, 2, QS_ALLINPUT);
  }
  return true;
}

inline OverviewControl* Record(HWND window) {
  return reinterpret_cast<OverviewControl*>(GetWindowLongPtrA(window, 0));
}

// Every item of the control has its thumbnail in the stream.
inline bool Built(HWND window) {
  ControlLock lock(window, OVMUTEX_IMAGE);
  const OverviewControl* c = Record(window);
  for (int i = 0; i < c->itemCount; ++i)
    if (c->items[i]->storedSize == 0) return false;
  return c->itemCount > 0;
}

}  // namespace overviewbench
