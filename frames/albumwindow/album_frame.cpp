// The album frame's window procedure.
#include "frame_internal.h"

namespace albumwindow {
LRESULT AlbumFrameProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return OverviewFrameProc(window, message, wParam, lParam);
}
}  // namespace albumwindow
