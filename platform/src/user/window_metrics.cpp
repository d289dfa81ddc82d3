// Metrics: frame sizes, tracking limits, GetSystemMetrics, AdjustWindowRect, the screen.
#include <algorithm>

#include "user/backend.h"
#include "user/winsys.h"

namespace pf {
namespace win {

// Computes the sizes that the rest of the window code lays out with. FrameThickness feeds
// FrameInsets, which gives the distance from the window's edge to its client area and is used for
// both AdjustWindowRectEx and the maximised size. Screen() supplies the display size, WorkArea
// narrows it to what the backend reports, and GetSystemMetrics answers from these and from fixed
// values. PfSetScreen replaces the screen description and resizes the desktop window with it.
int FrameThickness(DWORD style, DWORD exStyle) {
  using namespace metrics;
  // The first match wins. WS_CAPTION contains both WS_BORDER and WS_DLGFRAME, so a captioned
  // window without WS_THICKFRAME gets the dialog frame.
  if (style & WS_THICKFRAME) return kFrame;
  if ((style & WS_DLGFRAME) || (exStyle & WS_EX_DLGMODALFRAME)) return kDlgFrame;
  if (style & WS_BORDER) return kBorder;
  return 0;
}

// The result holds four widths, not coordinates. A sizable window with caption and menu has kFrame
// on three sides and kFrame + kCaption + kMenu on top.
RECT FrameInsets(DWORD style, DWORD exStyle, bool menuBar) {
  using namespace metrics;
  int frame = FrameThickness(style, exStyle);
  RECT r{frame, frame, frame, frame};
  // WS_CAPTION is two bits, so both must be tested; a plain & would also match a window with only
  // WS_BORDER.
  if ((style & WS_CAPTION) == WS_CAPTION)
    r.top += (exStyle & WS_EX_TOOLWINDOW) ? kSmCaption : kCaption;
  if (menuBar) r.top += kMenu;
  // The two edge styles add up when both are set, and apply to all four sides.
  int edge = 0;
  if (exStyle & WS_EX_CLIENTEDGE) edge += kEdge;
  if (exStyle & WS_EX_STATICEDGE) edge += kBorder;
  r.left += edge;
  r.top += edge;
  r.right += edge;
  r.bottom += edge;
  if (style & WS_VSCROLL) r.right += kScroll;
  if (style & WS_HSCROLL) r.bottom += kScroll;
  return r;
}

// The backend's area is clipped to the screen: 900x560 at the origin on an 800x600 screen gives
// 800x560. Without a backend answer, or if nothing is left after clipping, the whole screen is
// used.
RECT WorkArea() {
  PfScreenInfo scr = Screen();
  RECT screen{0, 0, scr.width, scr.height}, area;
  const Backend* b = GetBackend();
  if (b && b->work_area && b->work_area(&area)) {
    area = Intersect(area, screen);
    if (!Empty(area)) return area;
  }
  return screen;
}

// Fills in the defaults, then lets the window change them through WM_GETMINMAXINFO. The answer is
// returned unchecked; ClampTrackSize copes with limits that contradict each other.
MINMAXINFO QueryMinMaxInfo(HWND hwnd, DWORD style, DWORD exStyle) {
  MINMAXINFO mmi{};
  RECT ins = FrameInsets(style, exStyle, false);
  RECT work = WorkArea();
  // The frame hangs over the edges of the work area: with side insets of 4 and a work area 800
  // wide from 0, the width is 808 at x -4.
  mmi.ptMaxSize = {work.right - work.left + ins.left + ins.right,
                   work.bottom - work.top + ins.top + ins.bottom};
  mmi.ptMaxPosition = {work.left - ins.left, work.top - ins.top};
  mmi.ptMinTrackSize = {GetSystemMetrics(SM_CXMINTRACK), GetSystemMetrics(SM_CYMINTRACK)};
  mmi.ptMaxTrackSize = {GetSystemMetrics(SM_CXMAXTRACK), GetSystemMetrics(SM_CYMAXTRACK)};
  Send(hwnd, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&mmi));
  return mmi;
}

// The minimum wins over a smaller maximum: with limits 200 and 100, a width of 150 becomes 200.
// Raising the upper limit is needed because std::clamp is undefined when the limits are reversed.
void ClampTrackSize(const MINMAXINFO& mmi, int* cx, int* cy) {
  const POINT &lo = mmi.ptMinTrackSize, &hi = mmi.ptMaxTrackSize;
  *cx = std::clamp<int>(*cx, lo.x, std::max(lo.x, hi.x));
  *cy = std::clamp<int>(*cy, lo.y, std::max(lo.y, hi.y));
}

}  // namespace win
}  // namespace pf

using namespace pf::win;

PF_EXTERN_C PF_API BOOL AdjustWindowRectEx(LPRECT lpRect, DWORD dwStyle, BOOL bMenu,
                                           DWORD dwExStyle) try {
  if (!lpRect) return FALSE;
  // The scroll bars are part of the client area here, as on the platform.
  RECT ins = FrameInsets(dwStyle & ~(WS_VSCROLL | WS_HSCROLL), dwExStyle, bMenu != FALSE);
  // Grows a client rectangle into a window rectangle. With insets 4, 23, 4, 4 the rectangle
  // 0,0,100,50 becomes -4,-23,104,54.
  lpRect->left -= ins.left;
  lpRect->top -= ins.top;
  lpRect->right += ins.right;
  lpRect->bottom += ins.bottom;
  return TRUE;
}
PF_BOUNDARY(FALSE)

PF_EXTERN_C PF_API BOOL AdjustWindowRect(LPRECT lpRect, DWORD dwStyle, BOOL bMenu) try {
  return AdjustWindowRectEx(lpRect, dwStyle, bMenu, 0);
}
PF_BOUNDARY(FALSE)

// ---- metrics and the virtual screen -----------------------------------------------------------
PF_EXTERN_C PF_API int GetSystemMetrics(int nIndex) try {
  using namespace metrics;
  GetBackend();  // the display, when there is one, gives the screen
  PfScreenInfo scr = Screen();
  switch (nIndex) {
    case SM_CXSCREEN:
    case SM_CXVIRTUALSCREEN:
      return scr.width;
    case SM_CYSCREEN:
    case SM_CYVIRTUALSCREEN:
      return scr.height;
    case SM_CXFULLSCREEN: {
      RECT work = WorkArea();
      return work.right - work.left;
    }
    case SM_CYFULLSCREEN: {
      RECT work = WorkArea();
      // The caption comes off the height because this metric is the client area of a full-screen
      // window.
      return work.bottom - work.top - kCaption;
    }
    case SM_XVIRTUALSCREEN:
    case SM_YVIRTUALSCREEN:
      // There is one monitor, so the virtual screen is the screen itself and starts at 0,0.
      return 0;
    case SM_CXVSCROLL:
    case SM_CYHSCROLL:
    case SM_CYVSCROLL:
    case SM_CXHSCROLL:
    case SM_CYVTHUMB:
    case SM_CXHTHUMB:
      return kScroll;
    case SM_CYCAPTION:
      return kCaption;
    case SM_CXBORDER:
    case SM_CYBORDER:
      return kBorder;
    case SM_CXDLGFRAME:
    case SM_CYDLGFRAME:
      return kDlgFrame;
    case SM_CXFRAME:
    case SM_CYFRAME:
      return kFrame;
    case SM_CXEDGE:
    case SM_CYEDGE:
      return kEdge;
    case SM_CXICON:
    case SM_CYICON:
    case SM_CXCURSOR:
    case SM_CYCURSOR:
      return 32;
    case SM_CXSMICON:
    case SM_CYSMICON:
      return 16;
    case SM_CYMENU:
      return kMenu;
    case SM_CYSMCAPTION:
      return kSmCaption;
    case SM_CXSIZE:
    case SM_CYSIZE:
    case SM_CXMENUSIZE:
    case SM_CYMENUSIZE:
      return 18;
    case SM_CXSMSIZE:
      return 12;
    case SM_CYSMSIZE:
      return 14;
    case SM_CXMIN:
    case SM_CXMINTRACK:
      return 112;
    case SM_CYMIN:
    case SM_CYMINTRACK:
      return 27;
    case SM_CXMAXTRACK:
      // Larger than the screen, so a window can be sized until its frame lies outside on both
      // sides.
      return scr.width + 2 * kFrame + 4;
    case SM_CYMAXTRACK:
      return scr.height + 2 * kFrame + 4;
    case SM_CXMAXIMIZED: {
      RECT work = WorkArea();
      // Uses the sizable frame's thickness, whatever style a given window has.
      return work.right - work.left + 2 * kFrame;
    }
    case SM_CYMAXIMIZED: {
      RECT work = WorkArea();
      return work.bottom - work.top + 2 * kFrame;
    }
    case SM_CXMINIMIZED:
    case SM_CXMINSPACING:
      return 160;
    case SM_CYMINIMIZED:
    case SM_CYMINSPACING:
      return 24;
    case SM_CXICONSPACING:
    case SM_CYICONSPACING:
      return 75;
    case SM_CXDOUBLECLK:
    case SM_CYDOUBLECLK:
    case SM_CXDRAG:
    case SM_CYDRAG:
      return 4;
    case SM_CXMENUCHECK:
    case SM_CYMENUCHECK:
      return 13;
    case SM_CXFOCUSBORDER:
    case SM_CYFOCUSBORDER:
      return 1;
    case SM_MOUSEPRESENT:
    case SM_MOUSEWHEELPRESENT:
    case SM_DBCSENABLED:
    case SM_CMONITORS:
    case SM_SAMEDISPLAYFORMAT:
    case SM_IMMENABLED:
      // Serves both as a yes and as a count: there is one monitor.
      return 1;
    case SM_CMOUSEBUTTONS:
      return 3;
    default:
      // An unknown index gives 0 and sets no error, so it looks the same as a metric whose value
      // is 0.
      return 0;
  }
}
PF_BOUNDARY(0)

PF_EXTERN_C PF_API BOOL PfSetScreen(int width, int height, int bitsPerPixel,
                                    BOOL paletteDisplay) try {
  // Checked before any state changes, so a refused call leaves the old screen in place. A palette
  // display needs a depth of 8 bits or less.
  if (width <= 0 || height <= 0 || width > 32767 || height > 32767 ||
      (bitsPerPixel != 1 && bitsPerPixel != 4 && bitsPerPixel != 8 && bitsPerPixel != 15 &&
       bitsPerPixel != 16 && bitsPerPixel != 24 && bitsPerPixel != 32) ||
      (paletteDisplay && bitsPerPixel > 8)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  Guard g;
  auto& s = Sys();
  {
    // screenLock is taken inside the Guard; code that needs both must keep this order or risk a
    // deadlock.
    std::lock_guard<std::mutex> l(s.screenLock);
    s.screen = PfScreenInfo{width, height, bitsPerPixel, paletteDisplay ? TRUE : FALSE};
  }
  // The desktop window has no frame, so its window and client rectangles are both the full screen.
  if (Window* d = Find(ToHwnd(s.desktop))) d->rect = d->client = RECT{0, 0, width, height};
  return TRUE;
}
PF_BOUNDARY(FALSE)

PF_EXTERN_C PF_API void PfGetScreen(PfScreenInfo* info) try {
  if (info) *info = Screen();
}
PF_BOUNDARY_VOID
