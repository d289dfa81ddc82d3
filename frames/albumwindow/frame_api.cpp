// The shared API handler of the frames' messages 0x6E00-0x6FFF.
#include "frame_internal.h"

namespace albumwindow {
LRESULT ApiHandler(HWND, UINT, WPARAM, LPARAM) { return 0; }
}  // namespace albumwindow
