// The overview frame's window procedure.
#include "frame_internal.h"

namespace albumwindow {
LRESULT OverviewFrameProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return DefWindowProcA(window, message, wParam, lParam);
}
}  // namespace albumwindow
