// Pumping the calling thread's message queue in tests: what it holds now (Pump), or until a
// condition holds while worker threads run (PumpMessagesUntil).
//
//   pftest::Pump();
//   EXPECT_TRUE(pftest::PumpMessagesUntil([&] { return done.load(); }));
//
// Messages are translated and dispatched as a message loop would; the predicate is checked
// after each message and whenever the queue is idle (at least every few milliseconds, so that
// state changed by workers without a message is noticed). A WM_QUIT seen while pumping is
// posted again (so the caller's own loop still ends) and the pump returns. The timeout is only a
// bound against a hang: a test asserts on the result, never on the time taken.
#pragma once

#include "wait_until.h"
#include "windows.h"

namespace pftest {

// Translates and dispatches every message the calling thread's queue holds now, as a message
// loop would (a WM_QUIT among them is taken away like any other).
inline void Pump() {
  MSG msg;
  while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
  }
}

template <class Predicate>
bool PumpMessagesUntil(Predicate done, DWORD timeoutMs = 120000) {
  long long end = MonotonicMs() + timeoutMs;
  for (;;) {
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
      if (msg.message == WM_QUIT) {
        PostQuitMessage(static_cast<int>(msg.wParam));
        return done();
      }
      TranslateMessage(&msg);
      DispatchMessageA(&msg);
      if (done()) return true;
    }
    if (done()) return true;
    long long left = end - MonotonicMs();
    if (left <= 0) return done();
    MsgWaitForMultipleObjects(0, nullptr, FALSE, static_cast<DWORD>(left < 5 ? left : 5),
                              QS_ALLINPUT);
  }
}

}  // namespace pftest
