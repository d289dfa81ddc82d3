// Window helpers: default procedures, rectangles, placing windows, messages to owners and
// dialog procedures, flicker-free texts, scroll bars, progress bars, the cursor, popup menus
// with the menu-loop flag, and the wheel scroll lines.
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "uikit.h"

namespace {

// Process-wide; callers touch them from the user-interface thread, atomics keep stray
// readers on other threads well-defined.
std::atomic<int> g_menuLoop{0};
// The 3 is what kqGetWheelScrollLines answers while no read of the system setting has succeeded;
// after that it holds the last number read.
std::atomic<int> g_wheelLines{3};
// Non-zero only after a successful read, so the starting 3 is never taken for a cached setting.
std::atomic<int> g_wheelLinesValid{0};

// kqSwap lives in basekit, which links uikit (the downward edge); this upward call is
// resolved at run time.
void Swap4(void* a, void* b) {
  using SwapFn = void (*)(int, void*, void*);
  // The lookup runs once, on the first call, and its result is kept for the life of the process. A
  // null result is kept too, and the byte copy below then does the swap from that call on.
  static SwapFn swap = reinterpret_cast<SwapFn>(PfFindSiblingProc("basekit", "kqSwap"));
  if (swap != nullptr) {
    swap(4, a, b);
    return;
  }
  BYTE t[4];
  std::memcpy(t, a, 4);
  std::memcpy(a, b, 4);
  std::memcpy(b, t, 4);
}

// The buffer takes 7 characters and the terminator, one more than "#32770" needs. A longer class
// name that begins the same way is cut to 7 characters, so n is 7 and it does not match.
bool IsDialogWindow(HWND window) {
  char name[8] = {0};
  int n = GetClassNameA(window, name, sizeof name);
  return n == 6 && lstrcmpiA(name, "#32770") == 0;
}

// Handles what both default procedures share. *done tells the caller whether the result is final;
// when it is false the returned 0 means nothing and the message must go on to the platform.
LRESULT CommonProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam, bool mdi, bool* done) {
  *done = true;
  if (message == WM_SIZE) {
    // An id of -1 may be held as the 16-bit 0xFFFF or as a full -1. These are different ints, so
    // both are tried.
    HWND child = GetDlgItem(window, 0xFFFF);
    if (child == nullptr) child = GetDlgItem(window, -1);
    if (child != nullptr) {
      // WM_SIZE packs the new client width into the low word of lParam and the height into the
      // high word, so the child is made to fill the client area.
      SetWindowPos(child, nullptr, 0, 0, LOWORD(lParam), HIWORD(lParam),
                   SWP_NOACTIVATE | SWP_NOZORDER);
    }
    // The plain variant passes WM_SIZE on as well; both answer 0.
    if (!mdi) DefWindowProcA(window, message, wParam, lParam);
    return 0;
  }
  if (message == WM_CLOSE) {
    // The window is asked first and a zero answer keeps it open. The message counts as handled
    // either way, because DefWindowProcA would destroy the window on WM_CLOSE regardless of the
    // answer.
    if (SendMessageA(window, WM_QUERYENDSESSION, 1, 0) != 0) DestroyWindow(window);
    return 0;
  }
  *done = false;
  return 0;
}

}  // namespace

PF_EXTERN_C PF_API LRESULT kqDefWindowProc(HWND window, UINT message, WPARAM wParam,
                                           LPARAM lParam) {
  bool done = false;
  LRESULT r = CommonProc(window, message, wParam, lParam, false, &done);
  if (done) return r;
  return DefWindowProcA(window, message, wParam, lParam);
}

PF_EXTERN_C PF_API LRESULT kqDefMDIChildProc(HWND window, UINT message, WPARAM wParam,
                                             LPARAM lParam) {
  bool done = false;
  LRESULT r = CommonProc(window, message, wParam, lParam, true, &done);
  if (done) return r;
  // The platform has no MDI: the plain default procedure stands for the MDI child's.
  return DefWindowProcA(window, message, wParam, lParam);
}

PF_EXTERN_C PF_API HINSTANCE kqGetInstance(HWND window) {
  return reinterpret_cast<HINSTANCE>(GetWindowLongPtrA(window, GWLP_HINSTANCE));
}

PF_EXTERN_C PF_API HWND kqGetOwner(HWND window) {
  if (window == nullptr) return nullptr;
  // The style decides: a child window answers with its parent, any other window with its owner,
  // which may be null.
  if (GetWindowLongA(window, GWL_STYLE) & WS_CHILD) return GetParent(window);
  return GetWindow(window, GW_OWNER);
}

PF_EXTERN_C PF_API int kqGetWindowID(HWND window) { return GetDlgCtrlID(window); }

PF_EXTERN_C PF_API int kqGetWindowRect(HWND window, RECT* rect) {
  if (rect == nullptr || !GetWindowRect(window, rect)) return 0;
  if (GetWindowLongA(window, GWL_STYLE) & WS_CHILD) {
    // A child's rectangle is turned from screen coordinates into its parent's client coordinates,
    // the system SetWindowPos expects for it. The RECT is passed as two points, its top left and
    // bottom right corners.
    MapWindowPoints(nullptr, GetParent(window), reinterpret_cast<POINT*>(rect), 2);
  }
  return 1;
}

// Puts the edges in order and reports what was swapped: bit 1 for left and right, bit 2 for top
// and bottom. {30, 5, 10, 20} becomes {10, 5, 30, 20} and returns 1. A null rect returns 0, the
// same as one already in order.
PF_EXTERN_C PF_API int kqAdjustWindowRect(RECT* rect) {
  int flags = 0;
  if (rect == nullptr) return 0;
  if (rect->right - rect->left < 0) {
    Swap4(&rect->left, &rect->right);
    flags |= 1;
  }
  if (rect->top - rect->bottom > 0) {
    Swap4(&rect->top, &rect->bottom);
    flags |= 2;
  }
  return flags;
}

// Bits 1 and 2 centre or right-align horizontally, bits 4 and 8 centre or bottom-align vertically;
// without them the window goes to the reference's left or top edge. Centring wins if both bits of
// a pair are set. For a reference from 100 to 500 and a window 200 wide, x is 200 centred and 300
// right-aligned.
PF_EXTERN_C PF_API int kqLayoutWindow(HWND window, HWND reference, int flags, int activate) {
  int screenW = GetSystemMetrics(SM_CXFULLSCREEN);
  int screenH = GetSystemMetrics(SM_CYFULLSCREEN);
  RECT ref = {0, 0, screenW, screenH};
  if (reference != nullptr && reference != GetDesktopWindow()) GetWindowRect(reference, &ref);
  RECT own = {0, 0, 0, 0};
  GetWindowRect(window, &own);
  int w = own.right - own.left, h = own.bottom - own.top;
  POINT p = {ref.left, ref.top};
  if (flags & 1) {
    p.x = ref.left + (ref.right - ref.left - w) / 2;
  } else if (flags & 2) {
    p.x = ref.right - w;
  }
  if (flags & 4) {
    p.y = ref.top + (ref.bottom - ref.top - h) / 2;
  } else if (flags & 8) {
    p.y = ref.bottom - h;
  }
  if (GetWindowLongA(window, GWL_STYLE) & WS_CHILD) {
    // A child is placed in its parent's client coordinates, so the screen limits below do not
    // apply to it.
    ScreenToClient(GetParent(window), &p);
  } else {
    // The right and bottom limits come before the left and top ones, so a window larger than the
    // screen ends at 0 with its top left corner visible. With a width of 1000 on a screen of 800,
    // x becomes -200 and then 0.
    if (p.x + w > screenW) p.x = screenW - w;
    if (p.y + h > screenH) p.y = screenH - h;
    if (p.x < 0) p.x = 0;
    if (p.y < 0) p.y = 0;
  }
  SetWindowPos(window, nullptr, p.x, p.y, 0, 0,
               SWP_NOSIZE | SWP_NOZORDER | (activate ? 0 : SWP_NOACTIVATE));
  return 1;
}

// Only an overhang at the right or bottom moves the window: with a limit of 1288, a window from
// 1000 to 1400 moves to 888. SWP_NOREDRAW leaves any repainting to the caller.
PF_EXTERN_C PF_API int kqAdjustWindowPos(HWND window) {
  int limitW = GetSystemMetrics(SM_CXMAXIMIZED);
  int limitH = GetSystemMetrics(SM_CYMAXIMIZED);
  RECT r = {0, 0, 0, 0};
  GetWindowRect(window, &r);
  int w = r.right - r.left, h = r.bottom - r.top;
  int x = r.left, y = r.top;
  if (r.right > limitW) {
    x = limitW - w;
    if (x < 0) x = 0;
  }
  if (r.bottom > limitH) {
    y = limitH - h;
    if (y < 0) y = 0;
  }
  SetWindowPos(window, nullptr, x, y, 0, 0,
               SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOREDRAW);
  return 1;
}

PF_EXTERN_C PF_API LRESULT kqSendMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  auto proc = reinterpret_cast<DLGPROC>(GetWindowLongPtrA(window, DWLP_DLGPROC));
  // The class is checked before the call because in other windows the bytes at DWLP_DLGPROC can
  // hold anything. The direct call returns the dialog procedure's own value, where SendMessageA
  // would return what DefDlgProc makes of it.
  if (proc != nullptr && IsDialogWindow(window)) return proc(window, message, wParam, lParam);
  return SendMessageA(window, message, wParam, lParam);
}

PF_EXTERN_C PF_API LRESULT kqSendOwner(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  HWND owner = kqGetOwner(window);
  if (owner == nullptr) return 0;
  return kqSendMessage(owner, message, wParam, lParam);
}

PF_EXTERN_C PF_API BOOL kqPostOwner(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  HWND owner = kqGetOwner(window);
  if (owner == nullptr) return 0;
  // A posted message goes through the owner's queue and window procedure; the direct call to a
  // dialog procedure is made only by kqSendOwner.
  return PostMessageA(owner, message, wParam, lParam);
}

PF_EXTERN_C PF_API HWND kqGetOverlappedWindow(HWND window) {
  if (window == nullptr) return nullptr;
  HWND w = window;
  // Climbs parents until a window without WS_CHILD is reached. Owners are not followed, so a popup
  // is its own answer.
  while (w != nullptr && (GetWindowLongA(w, GWL_STYLE) & WS_CHILD)) {
    HWND parent = GetParent(w);
    if (parent == nullptr) break;
    w = parent;
  }
  return w;
}

PF_EXTERN_C PF_API int kqSetWindowText(HWND window, LPCSTR text) {
  int newLen = text != nullptr ? static_cast<int>(std::strlen(text)) : 0;
  int oldLen = GetWindowTextLengthA(window);
  // Differing lengths already prove a change, so the current text is read only when the lengths
  // match. Identical text is not set again, which avoids the repaint that causes flicker.
  if (newLen != oldLen) return SetWindowTextA(window, text != nullptr ? text : "") ? 1 : 0;
  if (newLen == 0) return 1;
  char* current = nullptr;
  if (!kqAlloc(window, oldLen + 1, &current)) return 0;
  GetWindowTextA(window, current, oldLen + 1);
  int result = 1;
  if (std::memcmp(current, text, static_cast<size_t>(newLen)) != 0) {
    result = SetWindowTextA(window, text) ? 1 : 0;
  }
  kqFree(current);
  return result;
}

PF_EXTERN_C PF_API int kqSetScrollBar(HWND window, int bar, int pos, int page, int min, int max,
                                      int disableNoScroll) {
  int oldMin = 0, oldMax = 0;
  // The old range must be read before SetScrollRange replaces it. GetScrollInfo below already sees
  // the new one, so the saved limits are put back into si for the final comparison.
  BOOL haveRange = GetScrollRange(window, bar, &oldMin, &oldMax);
  SetScrollRange(window, bar, min, max, FALSE);
  SCROLLINFO si;
  std::memset(&si, 0, sizeof si);
  si.cbSize = sizeof si;
  si.fMask = SIF_ALL;
  if (!GetScrollInfo(window, bar, &si)) return 0;
  if (haveRange) {
    si.nMin = oldMin;
    si.nMax = oldMax;
  }
  SCROLLINFO set;
  std::memset(&set, 0, sizeof set);
  set.cbSize = sizeof set;
  set.fMask = SIF_PAGE | SIF_POS | (disableNoScroll ? SIF_DISABLENOSCROLL : 0);
  // The platform counts both ends of the range, so 0 to 10 is 11 units. A page of 10 is raised to
  // 11 here, which leaves nothing to scroll.
  if (page == max - min) page = max - min + 1;
  set.nPage = static_cast<UINT>(page);
  set.nPos = pos;
  SetScrollInfo(window, bar, &set, TRUE);
  if (page < max - min) ShowScrollBar(window, bar, TRUE);
  // Both arrows are enabled first; otherwise one disabled by an earlier call would stay so after
  // the position has left that end.
  EnableScrollBar(window, static_cast<UINT>(bar), ESB_ENABLE_BOTH);
  UINT arrows = 0;
  if (pos <= min) arrows |= ESB_DISABLE_LTUP;
  if (pos + page >= max) arrows |= ESB_DISABLE_RTDN;
  if (arrows != 0) EnableScrollBar(window, static_cast<UINT>(bar), arrows);
  // Answers 1 if the range, page or position differs from before the call. The page is compared
  // after the adjustment above, as that is the value stored.
  return (si.nMin != min || si.nMax != max || static_cast<int>(si.nPage) != page || si.nPos != pos)
             ? 1
             : 0;
}

PF_EXTERN_C PF_API int kqDrawProgress(HWND window, const RECT* rect, int current, int total,
                                      COLORREF colour, int flags) {
  if (rect == nullptr) return 0;
  if ((current < 0 && total > 0) || (current > 0 && total < 0)) return 0;
  // Widened to long long because the magnitude of INT_MIN does not fit an int. The clamp keeps the
  // fraction at or below 1, so the bar stays inside rect.
  if (std::abs(static_cast<long long>(current)) > std::abs(static_cast<long long>(total))) {
    current = total;
  }
  HDC dc = GetDC(window);
  if (dc == nullptr) return 0;
  RECT bar = *rect;
  // With a total of 0 the bar keeps the full rectangle and counts as complete. Otherwise it is cut
  // to the fraction, rounded down: 1 of 3 over 100 pixels draws 33. Bit 2 makes it grow downwards
  // instead of to the right.
  if (total != 0) {
    // Same signs: the fraction is positive, so negative pairs draw as their magnitudes.
    double fraction = static_cast<double>(current) / static_cast<double>(total);
    if (flags & 2) {
      bar.bottom = rect->top + static_cast<int>(std::trunc(fraction * (rect->bottom - rect->top)));
    } else {
      bar.right = rect->left + static_cast<int>(std::trunc(fraction * (rect->right - rect->left)));
    }
  }
  HBRUSH brush = CreateSolidBrush(colour);
  if (bar.right > bar.left && bar.bottom > bar.top) FillRect(dc, &bar, brush);
  DeleteObject(brush);
  // With bit 1, a completed bar is invalidated with its background, so the next paint clears it.
  if ((flags & 1) &&
      std::abs(static_cast<long long>(current)) >= std::abs(static_cast<long long>(total))) {
    InvalidateRect(window, rect, TRUE);
  }
  ReleaseDC(window, dc);
  return 1;
}

PF_EXTERN_C PF_API BOOL kqAlarm(UINT type) { return MessageBeep(type); }

PF_EXTERN_C PF_API LRESULT kqResumeCursor(HWND window) {
  POINT p;
  if (!GetCursorPos(&p)) return 0;
  if (window == nullptr) {
    window = WindowFromPoint(p);
    if (window == nullptr) return 0;
  }
  ScreenToClient(window, &p);
  // A made-up mouse move makes the window choose its cursor again without the mouse moving. x is
  // masked to 16 bits because a negative one would overwrite y: (-1, 5) packs as 0x0005FFFF.
  return SendMessageA(window, WM_MOUSEMOVE, 0,
                      static_cast<LPARAM>((static_cast<DWORD>(p.y) << 16) | (p.x & 0xFFFF)));
}

PF_EXTERN_C PF_API int kqTrackPopupMenu(HMENU menu, int x, int y, HWND owner) {
  g_menuLoop = 1;
  BOOL chosen = TrackPopupMenu(menu, TPM_RETURNCMD | TPM_RIGHTBUTTON, x, y, 0, owner, nullptr);
  g_menuLoop = 0;
  // TPM_RETURNCMD makes the call return the chosen command instead of sending it, with 0 for none.
  // The low 16 bits are sign-extended, so 0xFFF0 comes back as -16.
  return static_cast<short>(chosen & 0xFFFF);
}

PF_EXTERN_C PF_API int kqSetMenuLoop(int flag) {
  g_menuLoop = flag;
  return flag;
}

PF_EXTERN_C PF_API int kqIsMenuLoop(void) { return g_menuLoop; }

PF_EXTERN_C PF_API int kqGetWheelScrollLines(int useCache) {
  if (useCache == 1 && g_wheelLinesValid) return g_wheelLines;
  // Cleared before the query, so after a failure the last number is returned but the next call
  // asks the system again.
  g_wheelLinesValid = 0;
  // No wheel-mouse driver window exists here: the lines come from the system setting.
  UINT lines = 0;
  if (SystemParametersInfoA(SPI_GETWHEELSCROLLLINES, 0, &lines, 0)) {
    // The setting for scrolling a page at a time, WHEEL_PAGESCROLL, is the largest UINT and comes
    // out as -1, so callers must not treat the result as a plain count.
    g_wheelLines = static_cast<int>(lines);
    g_wheelLinesValid = 1;
  }
  return g_wheelLines;
}
