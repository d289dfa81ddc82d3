// Per-control state of the look, cache and painting code that the compatible control record
// (OverviewControl) does not hold.
#pragma once

#include <atomic>

struct PaintState {
  // The thumb-tracking flag: scroll-bar steps and mouse scrolling set it, SB_ENDSCROLL clears
  // it; the drawing reads it.
  unsigned char thumbTracking = 0;
  // A stream read error met off the control's thread: the item index + 1 (0 = none) and the
  // error code; the box is shown on the control's thread at its next draw.
  std::atomic<int> pendingReadError{0};
  std::atomic<unsigned> pendingReadErrorCode{0};
};
