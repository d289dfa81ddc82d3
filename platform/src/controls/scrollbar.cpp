// The SCROLLBAR class and the scroll bars of ordinary windows (WS_HSCROLL / WS_VSCROLL).
// Each bar keeps range, page, position, track position and disabled arrows; positions are
// clamped to nMin .. nMax - max(nPage - 1, 0). A window's standard bars start with the range
// 0..100, a scroll bar control with an empty range (0..0), as on the platform. The control
// turns clicks and keys into WM_HSCROLL / WM_VSCROLL (SB_* codes) to its parent, which moves
// the position itself.
#include <algorithm>
#include <map>
#include <mutex>

#include "controls/controls_internal.h"

namespace pf {
namespace ctl {
namespace {

// One record serves both the control and a window's own bars. After Clamp, min <= max, page is at
// most max - min + 1 and pos lies in min..MaxPos. trackPos is where a dragged thumb stands; it is
// separate from pos because the owner decides whether pos follows.
struct Bar {
  int min = 0;
  int max = 0;
  UINT page = 0;
  int pos = 0;
  int trackPos = 0;
  UINT disabled = ESB_ENABLE_BOTH;
};

// The last page has to end at max, so 0..100 with a page of 10 stops at 100 - 9 = 91. Pages of 0
// and 1 both allow max itself. The result never falls below min, which Clamp needs for its bounds.
int MaxPos(const Bar& b) {
  int top = b.max - std::max<int>(static_cast<int>(b.page) - 1, 0);
  return std::max(b.min, top);
}

// The order matters: max is raised to min first, so the range holds at least one value, then the
// page is cut to that range, and only then the position, whose upper limit depends on both. For
// 0..9 with a page of 20 and position 5, the page becomes 10 and the position 0.
void Clamp(Bar& b) {
  if (b.max < b.min) b.max = b.min;
  long long range = static_cast<long long>(b.max) - b.min + 1;
  if (static_cast<long long>(b.page) > range) b.page = static_cast<UINT>(range);
  b.pos = std::clamp(b.pos, b.min, MaxPos(b));
}

// Applies `si`; returns the new position.
int Apply(Bar& b, const SCROLLINFO* si) {
  if (si->fMask & SIF_RANGE) {
    b.min = si->nMin;
    b.max = si->nMax;
  }
  if (si->fMask & SIF_PAGE) b.page = si->nPage;
  if (si->fMask & SIF_POS) b.pos = si->nPos;
  // Clamped once after all the fields are in, so a call that sets a new range and position
  // together is judged by the new range and not the old.
  Clamp(b);
  return b.pos;
}

void Fill(const Bar& b, SCROLLINFO* si) {
  if (si->fMask & SIF_RANGE) {
    si->nMin = b.min;
    si->nMax = b.max;
  }
  if (si->fMask & SIF_PAGE) si->nPage = b.page;
  if (si->fMask & SIF_POS) si->nPos = b.pos;
  if (si->fMask & SIF_TRACKPOS) si->nTrackPos = b.trackPos;
}

// False when a page covers the whole range: 0..9 needs a bar with a page of 9 but not with 10. A
// page of 0 still needs one as long as max is above min. LayOut drops the thumb and SetScrollInfo
// hides the bar on this answer.
bool Needed(const Bar& b) {
  return b.max > b.min && static_cast<long long>(b.page) <= static_cast<long long>(b.max) - b.min;
}

// ---- the bars of ordinary windows (kept by handle; handles are never reused) --------------
std::mutex g_lock;
// Indexed by SB_HORZ (0) and SB_VERT (1), so nBar has to be one of those two. Read and written
// only under g_lock.
std::map<HWND, Bar> g_bars[2];

// Answers a copy, so a change lasts only once it is handed to StoreBar. A window with no stored
// bar gets the defaults, and reading does not create an entry.
Bar WindowBar(HWND hwnd, int nBar) {
  std::lock_guard<std::mutex> g(g_lock);
  auto& m = g_bars[nBar];
  auto it = m.find(hwnd);
  if (it != m.end()) return it->second;
  Bar b;
  b.max = 100;
  return b;
}

// Updating a known bar skips the search for dead windows; that sweep over both maps runs only when
// an entry is added, which keeps them from growing with windows long closed.
void StoreBar(HWND hwnd, int nBar, const Bar& b) {
  std::lock_guard<std::mutex> g(g_lock);
  auto& m = g_bars[nBar];
  auto it = m.find(hwnd);
  if (it != m.end()) {
    it->second = b;
    return;
  }
  // A new bar: first forget the bars of windows that are gone.
  for (auto& bars : g_bars)
    for (auto k = bars.begin(); k != bars.end();)
      k = IsWindow(k->first) ? std::next(k) : bars.erase(k);
  m[hwnd] = b;
}

// ---- the control ---------------------------------------------------------------------------
struct Control {
  Bar bar;
  // True from the button press until the release or the loss of the capture. Both clear it before
  // the closing notifications go out, so these are sent once.
  bool tracking = false;
  int part = -1;  // SB_* code being held, SB_THUMBTRACK while dragging the thumb
  int dragOffset = 0;
  bool focus = false;
};

bool Vertical(HWND hwnd) { return (GetWindowLongA(hwnd, GWL_STYLE) & SBS_VERT) != 0; }

struct Geometry {
  int length;  // along the bar
  int arrow;   // arrow button size
  int thumbStart, thumbSize;
};

// The parts of a bar `length` long and `thick` across.
Geometry LayOut(int length, int thick, const Bar& b) {
  Geometry g{};
  g.length = length;
  g.arrow = std::min(thick, g.length / 2);
  int track = g.length - 2 * g.arrow;
  long long range = static_cast<long long>(b.max) - b.min + 1;
  // No track or nothing to scroll: a thumb size of 0 tells PartOf and Paint that only the arrows
  // exist.
  if (track <= 0 || range <= 0 || !Needed(b)) {
    g.thumbStart = g.arrow;
    g.thumbSize = 0;
    return g;
  }
  // A bar 200 long and 16 thick has arrows of 16 and a track of 168. With 0..100 and a page of 10
  // the thumb is 168 * 10 / 101 = 16. Without a page it starts from the bar's thickness.
  int size = b.page ? static_cast<int>(track * static_cast<long long>(b.page) / range) : thick;
  size = std::clamp(size, std::min(8, track), track);
  int span = MaxPos(b) - b.min;
  // In the same bar MaxPos is 91, so position 50 lands at (168 - 16) * 50 / 91 = 83 along the
  // track and the thumb starts at 99. The largest position puts the thumb's end against the far
  // arrow.
  int at = span > 0
               ? static_cast<int>(static_cast<long long>(track - size) * (b.pos - b.min) / span)
               : 0;
  g.thumbStart = g.arrow + at;
  g.thumbSize = size;
  return g;
}

// The part of a bar at `at` along it: an SB_* code, SB_THUMBTRACK on the thumb, -1 for none.
int PartOf(const Geometry& g, int at) {
  if (at < g.arrow) return SB_LINEUP;
  if (at >= g.length - g.arrow) return SB_LINEDOWN;
  if (g.thumbSize == 0) return -1;
  if (at < g.thumbStart) return SB_PAGEUP;
  if (at >= g.thumbStart + g.thumbSize) return SB_PAGEDOWN;
  return SB_THUMBTRACK;
}

// The position the thumb shows when its start is at `thumbStart`.
int ThumbPos(const Geometry& g, const Bar& b, int thumbStart) {
  // The inverse of LayOut: track is the room in which the thumb's start can move. In a bar of 200
  // with arrows and thumb of 16 that is 152, and a start of 99 gives (83 * 91 + 76) / 152 = 50.
  int track = g.length - 2 * g.arrow - g.thumbSize;
  int span = MaxPos(b) - b.min;
  if (track <= 0) return b.min;
  int at = std::clamp(thumbStart - g.arrow, 0, track);
  // Adding track / 2 rounds to the nearest position. LayOut rounds down, so plain division here
  // would answer 49 for the thumb that position 50 had placed.
  return b.min + static_cast<int>((static_cast<long long>(at) * span + track / 2) / track);
}

// Whether an arrow's part is switched off by EnableScrollBar.
bool ArrowOff(const Bar& b, int part) {
  return (part == SB_LINEUP && (b.disabled & ESB_DISABLE_LTUP)) ||
         (part == SB_LINEDOWN && (b.disabled & ESB_DISABLE_RTDN));
}

// Held arrows and track parts repeat: first after this delay, then at the shorter one.
constexpr UINT kRepeatTimer = 0x5C01;
constexpr UINT kFirstDelay = 250, kRepeatDelay = 50;

Geometry Measure(HWND hwnd, const Bar& b) {
  RECT rc;
  GetClientRect(hwnd, &rc);
  bool v = Vertical(hwnd);
  return LayOut(v ? rc.bottom : rc.right, v ? rc.right : rc.bottom, b);
}

// The message has room for only 16 bits of the position. A parent with a larger range reads
// trackPos through SIF_TRACKPOS, so a thumb move stores it before calling this.
void Send(HWND hwnd, int code, int pos) {
  HWND parent = GetParent(hwnd);
  if (!parent) return;
  SendMessageA(parent, Vertical(hwnd) ? WM_VSCROLL : WM_HSCROLL,
               MAKEWPARAM(code, static_cast<WORD>(pos)), reinterpret_cast<LPARAM>(hwnd));
}

void Paint(HWND hwnd, Control* c) {
  PAINTSTRUCT ps;
  HDC hdc = BeginPaint(hwnd, &ps);
  if (!hdc) {
    EndPaint(hwnd, &ps);
    return;
  }
  RECT rc;
  GetClientRect(hwnd, &rc);
  HBRUSH br = ControlBrush(hwnd, hdc, WM_CTLCOLORSCROLLBAR, -1);
  FillRect(hdc, &rc, br);
  bool v = Vertical(hwnd);
  Geometry g = Measure(hwnd, c->bar);
  bool enabled = IsWindowEnabled(hwnd) != FALSE;
  RECT a1 = v ? RECT{0, 0, rc.right, g.arrow} : RECT{0, 0, g.arrow, rc.bottom};
  RECT a2 = v ? RECT{0, g.length - g.arrow, rc.right, g.length}
              : RECT{g.length - g.arrow, 0, g.length, rc.bottom};
  UINT off1 = (!enabled || (c->bar.disabled & ESB_DISABLE_LTUP)) ? DFCS_INACTIVE : 0;
  UINT off2 = (!enabled || (c->bar.disabled & ESB_DISABLE_RTDN)) ? DFCS_INACTIVE : 0;
  DrawFrameControl(hdc, &a1, DFC_SCROLL, (v ? DFCS_SCROLLUP : DFCS_SCROLLLEFT) | off1);
  DrawFrameControl(hdc, &a2, DFC_SCROLL, (v ? DFCS_SCROLLDOWN : DFCS_SCROLLRIGHT) | off2);
  // A disabled control, or one with nothing to scroll, shows no thumb. The thumb is drawn at pos
  // and not at trackPos, so it follows a drag only when the parent sets the position.
  if (g.thumbSize > 0 && enabled) {
    RECT t = v ? RECT{0, g.thumbStart, rc.right, g.thumbStart + g.thumbSize}
               : RECT{g.thumbStart, 0, g.thumbStart + g.thumbSize, rc.bottom};
    DrawFrameControl(hdc, &t, DFC_BUTTON, DFCS_BUTTONPUSH);
  }
  EndPaint(hwnd, &ps);
}

int PartAt(HWND hwnd, Control* c, int at) { return PartOf(Measure(hwnd, c->bar), at); }

int PosFromThumb(HWND hwnd, Control* c, int thumbStart) {
  return ThumbPos(Measure(hwnd, c->bar), c->bar, thumbStart);
}

// Where the cursor is along the control now.
int CursorAlong(HWND hwnd) {
  POINT p;
  GetCursorPos(&p);
  ScreenToClient(hwnd, &p);
  return Vertical(hwnd) ? p.y : p.x;
}

LRESULT CALLBACK ScrollBarProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  Control* c = Record<Control>(hwnd);
  LRESULT lifetime = 0;
  if (RecordLifetime(hwnd, msg, wp, lp, c, &lifetime)) return lifetime;
  switch (msg) {
    case WM_GETDLGCODE:
      return DLGC_WANTARROWS;
    case SBM_SETPOS: {
      int old = c->bar.pos;
      c->bar.pos = static_cast<int>(wp);
      Clamp(c->bar);
      if (lp) InvalidateRect(hwnd, nullptr, TRUE);
      return old;
    }
    case SBM_GETPOS:
      return c->bar.pos;
    case SBM_SETRANGE:
    case SBM_SETRANGEREDRAW: {
      int old = c->bar.pos;
      c->bar.min = static_cast<int>(wp);
      c->bar.max = static_cast<int>(lp);
      Clamp(c->bar);
      if (msg == SBM_SETRANGEREDRAW) InvalidateRect(hwnd, nullptr, TRUE);
      return old;
    }
    case SBM_GETRANGE:
      if (wp) *reinterpret_cast<int*>(wp) = c->bar.min;
      if (lp) *reinterpret_cast<int*>(lp) = c->bar.max;
      return 0;
    case SBM_ENABLE_ARROWS:
      c->bar.disabled = static_cast<UINT>(wp) & ESB_DISABLE_BOTH;
      InvalidateRect(hwnd, nullptr, TRUE);
      return TRUE;
    case SBM_SETSCROLLINFO: {
      auto* si = reinterpret_cast<const SCROLLINFO*>(lp);
      if (!si) return c->bar.pos;
      int pos = Apply(c->bar, si);
      if (wp) InvalidateRect(hwnd, nullptr, TRUE);
      return pos;
    }
    case SBM_GETSCROLLINFO: {
      auto* si = reinterpret_cast<SCROLLINFO*>(lp);
      if (!si) return FALSE;
      Fill(c->bar, si);
      return TRUE;
    }
    case WM_ENABLE:
      InvalidateRect(hwnd, nullptr, TRUE);
      return 0;
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
      c->focus = msg == WM_SETFOCUS;
      return 0;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
      int at = Vertical(hwnd) ? GET_Y_LPARAM(lp) : GET_X_LPARAM(lp);
      int part = PartAt(hwnd, c, at);
      if (part < 0) return 0;
      if (ArrowOff(c->bar, part)) return 0;
      SetCapture(hwnd);
      c->tracking = true;
      c->part = part;
      if (part == SB_THUMBTRACK) {
        c->dragOffset = at - Measure(hwnd, c->bar).thumbStart;
        c->bar.trackPos = c->bar.pos;
      } else {
        Send(hwnd, part, 0);
        SetTimer(hwnd, kRepeatTimer, kFirstDelay, nullptr);
      }
      return 0;
    }
    case WM_TIMER:
      if (wp != kRepeatTimer) return DefWindowProcA(hwnd, msg, wp, lp);
      // Held on an arrow or the track: the step repeats while the cursor stays on that part
      // (the track stops once the thumb has come to the cursor).
      if (!c->tracking || c->part == SB_THUMBTRACK) {
        KillTimer(hwnd, kRepeatTimer);
      } else {
        // Measured anew at each tick, since the parent may have moved the thumb. A cursor off the
        // part only pauses the repeat: the timer goes on, and stepping resumes when the cursor
        // comes back.
        if (PartAt(hwnd, c, CursorAlong(hwnd)) == c->part) Send(hwnd, c->part, 0);
        // SetTimer with an id already in use replaces that timer, which is how the first tick
        // switches from the long delay to the short one.
        SetTimer(hwnd, kRepeatTimer, kRepeatDelay, nullptr);
      }
      return 0;
    case WM_CAPTURECHANGED:
      // Another window has taken the capture, so the release may never arrive here: the drag ends
      // with the same closing messages as a button-up.
      if (c->tracking && reinterpret_cast<HWND>(lp) != hwnd) {
        c->tracking = false;
        KillTimer(hwnd, kRepeatTimer);
        if (c->part == SB_THUMBTRACK) Send(hwnd, SB_THUMBPOSITION, c->bar.trackPos);
        Send(hwnd, SB_ENDSCROLL, 0);
        c->part = -1;
      }
      return 0;
    case WM_MOUSEMOVE:
      if (c->tracking && c->part == SB_THUMBTRACK) {
        int at = Vertical(hwnd) ? GET_Y_LPARAM(lp) : GET_X_LPARAM(lp);
        int pos = PosFromThumb(hwnd, c, at - c->dragOffset);
        if (pos != c->bar.trackPos) {
          c->bar.trackPos = pos;
          Send(hwnd, SB_THUMBTRACK, pos);
        }
      }
      return 0;
    case WM_LBUTTONUP:
      if (c->tracking) {
        // Cleared before ReleaseCapture, which sends WM_CAPTURECHANGED at once; with tracking
        // still set, that case would send the closing messages as well.
        c->tracking = false;
        KillTimer(hwnd, kRepeatTimer);
        ReleaseCapture();
        if (c->part == SB_THUMBTRACK) Send(hwnd, SB_THUMBPOSITION, c->bar.trackPos);
        Send(hwnd, SB_ENDSCROLL, 0);
        c->part = -1;
      }
      return 0;
    case WM_KEYDOWN: {
      int code;
      switch (wp) {
        case VK_UP:
        case VK_LEFT:
          code = SB_LINEUP;
          break;
        case VK_DOWN:
        case VK_RIGHT:
          code = SB_LINEDOWN;
          break;
        case VK_PRIOR:
          code = SB_PAGEUP;
          break;
        case VK_NEXT:
          code = SB_PAGEDOWN;
          break;
        case VK_HOME:
          code = SB_TOP;
          break;
        case VK_END:
          code = SB_BOTTOM;
          break;
        default:
          return 0;
      }
      Send(hwnd, code, 0);
      return 0;
    }
    case WM_KEYUP:
      if (wp == VK_UP || wp == VK_DOWN || wp == VK_LEFT || wp == VK_RIGHT || wp == VK_PRIOR ||
          wp == VK_NEXT || wp == VK_HOME || wp == VK_END)
        Send(hwnd, SB_ENDSCROLL, 0);
      return 0;
    case WM_PAINT:
      Paint(hwnd, c);
      return 0;
    case WM_ERASEBKGND:
      return 1;
    default:
      return DefWindowProcA(hwnd, msg, wp, lp);
  }
}

// Changing the style bit alone does not alter the frame; SWP_FRAMECHANGED makes the window work
// out its non-client area again, and the client area can change size with it.
void ShowWindowBar(HWND hwnd, int nBar, bool show) {
  DWORD flag = nBar == SB_HORZ ? WS_HSCROLL : WS_VSCROLL;
  LONG style = GetWindowLongA(hwnd, GWL_STYLE);
  LONG want = show ? (style | static_cast<LONG>(flag)) : (style & ~static_cast<LONG>(flag));
  if (want == style) return;
  SetWindowLongA(hwnd, GWL_STYLE, want);
  SetWindowPos(hwnd, nullptr, 0, 0, 0, 0,
               SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
}

// The standard bar `nBar` of `hwnd` in screen coordinates, beside the client area.
RECT WindowBarRect(HWND hwnd, int nBar) {
  RECT cr{};
  GetClientRect(hwnd, &cr);
  MapWindowPoints(hwnd, nullptr, reinterpret_cast<POINT*>(&cr), 2);
  if (nBar == SB_VERT)
    return RECT{cr.right, cr.top, cr.right + GetSystemMetrics(SM_CXVSCROLL), cr.bottom};
  return RECT{cr.left, cr.bottom, cr.right, cr.bottom + GetSystemMetrics(SM_CYHSCROLL)};
}

// Redraws the frame (where the standard bars are) after a change of a bar: at once on the
// window's own thread, else when that thread next takes its messages (never waiting for it).
void RedrawFrame(HWND hwnd) {
  if (!IsWindowVisible(hwnd)) return;
  if (GetWindowThreadProcessId(hwnd, nullptr) == GetCurrentThreadId())
    SendMessageA(hwnd, WM_NCPAINT, 1, 0);
  else
    PostMessageA(hwnd, WM_NCPAINT, 1, 0);
}

}  // namespace

void RegisterScrollBarClass() {
  RegisterControlClass("SCROLLBAR", ScrollBarProc, CS_HREDRAW | CS_VREDRAW);
}

}  // namespace ctl

namespace win {

void WindowScrollThumb(HWND hwnd, int nBar, int length, int thick, int* start, int* size) {
  ctl::Geometry g = ctl::LayOut(length, thick, ctl::WindowBar(hwnd, nBar));
  *start = g.thumbStart;
  *size = g.thumbSize;
}

// Runs its own message loop from the press until the button goes up, the capture is lost or
// WM_QUIT arrives, and returns only then. Handlers called through send can change the bar
// meanwhile, so it is read again from WindowBar at each move and tick. `screen` is the point of
// the press in screen coordinates.
void TrackWindowScrollBar(HWND hwnd, int nBar, POINT screen) {
  using namespace ctl;
  bool v = nBar == SB_VERT;
  RECT bar = WindowBarRect(hwnd, nBar);
  int length = v ? bar.bottom - bar.top : bar.right - bar.left;
  int thick = v ? bar.right - bar.left : bar.bottom - bar.top;
  auto along = [&](POINT p) { return v ? p.y - bar.top : p.x - bar.left; };
  Bar b = WindowBar(hwnd, nBar);
  Geometry g = LayOut(length, thick, b);
  int part = PartOf(g, along(screen));
  if (part < 0 || ArrowOff(b, part) || !IsWindowEnabled(hwnd)) return;
  UINT msg = v ? WM_VSCROLL : WM_HSCROLL;
  auto send = [&](int code, int pos) {
    // lParam is 0 for a window's own bars; the control passes its handle there, which lets the
    // receiver tell them apart.
    SendMessageA(hwnd, msg, MAKEWPARAM(code, static_cast<WORD>(pos)), 0);
  };
  int dragOffset = 0;
  SetCapture(hwnd);
  if (part == SB_THUMBTRACK) {
    dragOffset = along(screen) - g.thumbStart;
    b.trackPos = b.pos;
    StoreBar(hwnd, nBar, b);
  } else {
    send(part, 0);
    SetTimer(hwnd, kRepeatTimer, kFirstDelay, nullptr);
  }
  POINT cursor = screen;
  MSG m;
  while (GetCapture() == hwnd) {
    if (!PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
      // Nothing queued and the button up: released where the window did not see it.
      if (!(GetAsyncKeyState(VK_LBUTTON) & 0x8000)) break;
      // Waits at most 100 ms, so the button is looked at again even when no message comes.
      MsgWaitForMultipleObjects(0, nullptr, FALSE, 100, QS_ALLINPUT);
      continue;
    }
    if (m.message == WM_QUIT) {
      // The loop has taken WM_QUIT off the queue; posting it again lets the caller's message loop
      // see it and end.
      PostQuitMessage(static_cast<int>(m.wParam));
      break;
    }
    // The release may have been queued before the capture, as a non-client message.
    if (m.message == WM_LBUTTONUP || m.message == WM_NCLBUTTONUP) break;
    if (m.message == WM_MOUSEMOVE || m.message == WM_NCMOUSEMOVE) {
      cursor = m.pt;
      if (part != SB_THUMBTRACK) continue;
      Bar now = WindowBar(hwnd, nBar);
      Geometry ng = LayOut(length, thick, now);
      int pos = ThumbPos(ng, now, along(cursor) - dragOffset);
      if (pos != now.trackPos) {
        // Written to a fresh copy and stored before send: the handler can then read the full
        // trackPos, and a position it set earlier is kept.
        now.trackPos = pos;
        StoreBar(hwnd, nBar, now);
        send(SB_THUMBTRACK, pos);
      }
      continue;
    }
    if (m.message == WM_TIMER && m.hwnd == hwnd && m.wParam == kRepeatTimer) {
      Bar now = WindowBar(hwnd, nBar);
      // A step goes out only while the cursor is still on the same part and inside the bar. A
      // handler may switch off an arrow when it reaches the end of its range, hence the second
      // look at ArrowOff.
      if (PartOf(LayOut(length, thick, now), along(cursor)) == part && PtInRect(&bar, cursor) &&
          !ArrowOff(now, part))
        send(part, 0);
      SetTimer(hwnd, kRepeatTimer, kRepeatDelay, nullptr);
      continue;
    }
    // Other input waits for the end of the drag; everything else goes on as usual.
    if ((m.message >= WM_MOUSEFIRST && m.message <= WM_MOUSELAST) ||
        (m.message >= WM_NCMOUSEMOVE && m.message <= WM_NCMBUTTONDBLCLK) ||
        (m.message >= WM_KEYFIRST && m.message <= WM_KEYLAST))
      continue;
    TranslateMessage(&m);
    DispatchMessageA(&m);
  }
  KillTimer(hwnd, kRepeatTimer);
  if (GetCapture() == hwnd) ReleaseCapture();
  // A handler may have destroyed the window during the loop.
  if (!IsWindow(hwnd)) return;
  if (part == SB_THUMBTRACK) send(SB_THUMBPOSITION, WindowBar(hwnd, nBar).trackPos);
  send(SB_ENDSCROLL, 0);
}

}  // namespace win
}  // namespace pf

using namespace pf::ctl;

PF_EXTERN_C PF_API int SetScrollInfo(HWND hwnd, int nBar, LPCSCROLLINFO lpsi, BOOL redraw) try {
  if (!IsWindow(hwnd) || !lpsi) {
    SetLastError(IsWindow(hwnd) ? ERROR_INVALID_PARAMETER : ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  if (nBar == SB_CTL)
    return static_cast<int>(
        SendMessageA(hwnd, SBM_SETSCROLLINFO, redraw, reinterpret_cast<LPARAM>(lpsi)));
  if (nBar != SB_HORZ && nBar != SB_VERT) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  Bar b = WindowBar(hwnd, nBar);
  int pos = Apply(b, lpsi);
  // Stored before the bar is shown or hidden, because that can resize the client area and a
  // WM_SIZE handler may ask for these values.
  StoreBar(hwnd, nBar, b);
  // Only a new range or page can change whether a bar is needed; a call that moves just the
  // position leaves visibility alone. With SIF_DISABLENOSCROLL the bar is shown even with nothing
  // to scroll.
  if (lpsi->fMask & (SIF_RANGE | SIF_PAGE)) {
    if (Needed(b) || (lpsi->fMask & SIF_DISABLENOSCROLL))
      ShowWindowBar(hwnd, nBar, true);
    else
      ShowWindowBar(hwnd, nBar, false);
  }
  if (redraw) RedrawFrame(hwnd);
  return pos;
}
PF_BOUNDARY(0)

PF_EXTERN_C PF_API BOOL GetScrollInfo(HWND hwnd, int nBar, LPSCROLLINFO lpsi) try {
  if (!IsWindow(hwnd) || !lpsi) return FALSE;
  if (nBar == SB_CTL)
    return SendMessageA(hwnd, SBM_GETSCROLLINFO, 0, reinterpret_cast<LPARAM>(lpsi)) != 0;
  if (nBar != SB_HORZ && nBar != SB_VERT) return FALSE;
  Fill(WindowBar(hwnd, nBar), lpsi);
  return TRUE;
}
PF_BOUNDARY(FALSE)

PF_EXTERN_C PF_API int SetScrollPos(HWND hWnd, int nBar, int nPos, BOOL bRedraw) try {
  if (nBar == SB_CTL) return static_cast<int>(SendMessageA(hWnd, SBM_SETPOS, nPos, bRedraw));
  if (!IsWindow(hWnd) || (nBar != SB_HORZ && nBar != SB_VERT)) return 0;
  Bar b = WindowBar(hWnd, nBar);
  int old = b.pos;
  b.pos = nPos;
  Clamp(b);
  StoreBar(hWnd, nBar, b);
  // Compared after clamping, so asking for a place past the end while already there draws nothing.
  if (bRedraw && b.pos != old) RedrawFrame(hWnd);
  return old;
}
PF_BOUNDARY(0)

PF_EXTERN_C PF_API int GetScrollPos(HWND hWnd, int nBar) try {
  if (nBar == SB_CTL) return static_cast<int>(SendMessageA(hWnd, SBM_GETPOS, 0, 0));
  if (!IsWindow(hWnd) || (nBar != SB_HORZ && nBar != SB_VERT)) return 0;
  return WindowBar(hWnd, nBar).pos;
}
PF_BOUNDARY(0)

PF_EXTERN_C PF_API BOOL SetScrollRange(HWND hWnd, int nBar, int nMinPos, int nMaxPos,
                                       BOOL bRedraw) try {
  SCROLLINFO si{sizeof si, SIF_RANGE, nMinPos, nMaxPos, 0, 0, 0};
  if (!IsWindow(hWnd)) return FALSE;
  if (nBar == SB_CTL) {
    SendMessageA(hWnd, bRedraw ? SBM_SETRANGEREDRAW : SBM_SETRANGE, nMinPos, nMaxPos);
    return TRUE;
  }
  // Going through SetScrollInfo also fits page and position to the new range and shows or hides
  // the bar.
  SetScrollInfo(hWnd, nBar, &si, bRedraw);
  return TRUE;
}
PF_BOUNDARY(FALSE)

PF_EXTERN_C PF_API BOOL GetScrollRange(HWND hWnd, int nBar, LPINT lpMinPos, LPINT lpMaxPos) try {
  SCROLLINFO si{sizeof si, SIF_RANGE, 0, 0, 0, 0, 0};
  // GetScrollInfo checks the window and nBar; when it fails, neither output is written.
  if (!GetScrollInfo(hWnd, nBar, &si)) return FALSE;
  if (lpMinPos) *lpMinPos = si.nMin;
  if (lpMaxPos) *lpMaxPos = si.nMax;
  return TRUE;
}
PF_BOUNDARY(FALSE)

PF_EXTERN_C PF_API BOOL ShowScrollBar(HWND hWnd, int wBar, BOOL bShow) try {
  if (!IsWindow(hWnd)) return FALSE;
  if (wBar == SB_CTL) {
    ShowWindow(hWnd, bShow ? SW_SHOW : SW_HIDE);
    return TRUE;
  }
  // Only the style changes; the stored range, page and position stay, and a later SetScrollInfo
  // with a range or page decides visibility afresh.
  if (wBar == SB_HORZ || wBar == SB_BOTH) ShowWindowBar(hWnd, SB_HORZ, bShow != FALSE);
  if (wBar == SB_VERT || wBar == SB_BOTH) ShowWindowBar(hWnd, SB_VERT, bShow != FALSE);
  return TRUE;
}
PF_BOUNDARY(FALSE)

PF_EXTERN_C PF_API BOOL EnableScrollBar(HWND hWnd, UINT wSBflags, UINT wArrows) try {
  if (!IsWindow(hWnd)) return FALSE;
  if (wSBflags == SB_CTL) {
    SendMessageA(hWnd, SBM_ENABLE_ARROWS, wArrows, 0);
    return TRUE;
  }
  for (int bar = SB_HORZ; bar <= SB_VERT; ++bar) {
    // SB_HORZ and SB_VERT are 0 and 1, so the loop index is also the bar's number; SB_BOTH lets
    // both through.
    if (wSBflags != SB_BOTH && static_cast<int>(wSBflags) != bar) continue;
    Bar b = WindowBar(hWnd, bar);
    b.disabled = wArrows & ESB_DISABLE_BOTH;
    StoreBar(hWnd, bar, b);
  }
  return TRUE;
}
PF_BOUNDARY(FALSE)
