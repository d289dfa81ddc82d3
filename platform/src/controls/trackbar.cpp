// The track bar ("msctls_trackbar32"): a thumb on a channel between the range's ends (the
// minimum at the left, or at the top with TBS_VERT). Messages that set the position notify
// nobody; the control's own moves (keys, a click on the channel that pages toward the click
// and repeats while held, dragging the thumb) reach the parent as WM_HSCROLL / WM_VSCROLL
// with the TB_* codes, then TB_ENDTRACK when the key or button is released.
#include <algorithm>

#include "controls/controls_internal.h"

namespace pf {
namespace ctl {
namespace {

// Larger than half of kThumb, so at the ends of the range the thumb still lies inside the control:
// centred on 8 it covers 3 to 13.
constexpr int kMargin = 8;  // from the ends of the control to the ends of the channel
constexpr int kThumb = 10;  // the thumb's size along the channel
constexpr UINT_PTR kRepeatTimer = 1;
// Milliseconds: a held channel waits 400 after the first page, then pages again every 100.
constexpr UINT kRepeatFirst = 400, kRepeatNext = 100;

// The position stays between min and max because each write to it goes through Clamp, including
// the one after a range change.
struct Track : CommonState {
  int min = 0, max = 100, pos = 0;
  int page = 20, line = 1, ticFreq = 1;
  bool dragging = false;
  // How far from the thumb's centre it was gripped, along the axis; without it the thumb would
  // jump to centre itself under the pointer.
  int dragOffset = 0;
  // -1 means no paging; both page codes are positive, so the tests elsewhere ask for >= 0.
  int pageCode = -1;  // TB_PAGEUP / TB_PAGEDOWN while the channel is held
  POINT held{};
  bool focus = false;
};

bool Vertical(HWND hwnd) { return (Style(hwnd) & TBS_VERT) != 0; }

// Takes a long long so that a position plus or minus a page cannot overflow before it is limited.
// With max below min the range shrinks to min alone (min 10, max 5 gives 10), which also keeps
// std::clamp's bounds in order.
int Clamp(const Track* t, long long v) {
  return static_cast<int>(std::clamp<long long>(v, t->min, std::max(t->min, t->max)));
}

// The channel along the control, in the axis of movement: [from, to].
void Channel(HWND hwnd, int& from, int& to) {
  RECT rc;
  GetClientRect(hwnd, &rc);
  int length = Vertical(hwnd) ? rc.bottom : rc.right;
  from = kMargin;
  // A control shorter than both margins gets an empty channel, never a reversed one.
  to = std::max(from, length - kMargin);
}

// Scales a position to the pixel of the thumb's centre. A control 116 long has a channel from 8 to
// 108, so position 50 of 0..200 falls at 8 + 100 * 50 / 200 = 33. An empty range puts the thumb at
// the start.
int Coordinate(HWND hwnd, const Track* t, int pos) {
  int from, to;
  Channel(hwnd, from, to);
  long long span = static_cast<long long>(t->max) - t->min;
  if (span <= 0) return from;
  return from + static_cast<int>((to - from) * (static_cast<long long>(pos) - t->min) / span);
}

// The inverse of Coordinate, rounded to the nearest position by adding half the channel before
// dividing. On a channel from 8 to 108 with the range 0..10, pixel 33 gives (25 * 10 + 50) / 100 =
// 3. Pixels beyond the channel clamp to the nearer end.
int PositionAt(HWND hwnd, const Track* t, int at) {
  int from, to;
  Channel(hwnd, from, to);
  long long span = static_cast<long long>(t->max) - t->min;
  if (to <= from || span <= 0) return t->min;
  long long v = (static_cast<long long>(at - from) * span + (to - from) / 2) / (to - from);
  return Clamp(t, t->min + v);
}

RECT ThumbRect(HWND hwnd, const Track* t) {
  RECT rc;
  GetClientRect(hwnd, &rc);
  int c = Coordinate(hwnd, t, t->pos);
  if (Vertical(hwnd)) return RECT{4, c - kThumb / 2, rc.right - 4, c + kThumb / 2};
  return RECT{c - kThumb / 2, 4, c + kThumb / 2, rc.bottom - 4};
}

RECT ChannelRect(HWND hwnd) {
  RECT rc;
  GetClientRect(hwnd, &rc);
  int from, to;
  Channel(hwnd, from, to);
  if (Vertical(hwnd)) return RECT{rc.right / 2 - 2, from, rc.right / 2 + 2, to};
  return RECT{from, rc.bottom / 2 - 2, to, rc.bottom / 2 + 2};
}

// The position shares wParam with the code, so just its low 16 bits travel; the full value is
// available through TBM_GETPOS.
void Notify(HWND hwnd, int code, int pos = 0) {
  SendMessageA(GetParent(hwnd), Vertical(hwnd) ? WM_VSCROLL : WM_HSCROLL,
               MAKEWPARAM(code, static_cast<WORD>(pos)), reinterpret_cast<LPARAM>(hwnd));
}

// A move of the control's own: the new position, then the notification.
void Move(HWND hwnd, Track* t, int code, long long to) {
  int pos = Clamp(t, to);
  if (pos != t->pos) {
    // Stored before the notification, so a parent that answers it with TBM_GETPOS reads the new
    // position.
    t->pos = pos;
    InvalidateRect(hwnd, nullptr, TRUE);
  }
  // Sent even when the position stayed put, as for an arrow key at the end of the range. The thumb
  // codes alone carry a position.
  Notify(hwnd, code, code == TB_THUMBTRACK || code == TB_THUMBPOSITION ? pos : 0);
}

// One page toward the held point of the channel; false once the thumb has reached it.
bool PageTowardHeld(HWND hwnd, Track* t) {
  // The thumb is measured afresh on each call because the last page moved it. The direction was
  // fixed at the press, so a pointer that crosses to the other side of the thumb stops the paging
  // instead of reversing it.
  RECT thumb = ThumbRect(hwnd, t);
  int at = Vertical(hwnd) ? t->held.y : t->held.x;
  int lo = Vertical(hwnd) ? thumb.top : thumb.left,
      hi = Vertical(hwnd) ? thumb.bottom : thumb.right;
  if (t->pageCode == TB_PAGEUP && at < lo) {
    Move(hwnd, t, TB_PAGEUP, static_cast<long long>(t->pos) - t->page);
    return true;
  }
  // The thumb's far edge is exclusive, hence >= here against < on the near side.
  if (t->pageCode == TB_PAGEDOWN && at >= hi) {
    Move(hwnd, t, TB_PAGEDOWN, static_cast<long long>(t->pos) + t->page);
    return true;
  }
  return false;
}

void Paint(HWND hwnd, Track* t) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(hwnd, &ps);
  if (!dc) {
    EndPaint(hwnd, &ps);
    return;
  }
  RECT rc;
  GetClientRect(hwnd, &rc);
  // The whole background is filled here, since WM_ERASEBKGND claims to have erased and draws
  // nothing.
  FillRect(dc, &rc, ControlBrush(hwnd, dc, WM_CTLCOLORSTATIC, COLOR_BTNFACE));
  RECT channel = ChannelRect(hwnd);
  DrawEdge(dc, &channel, EDGE_SUNKEN, BF_RECT);
  DWORD style = Style(hwnd);
  if ((style & TBS_AUTOTICKS) && !(style & TBS_NOTICKS) && t->ticFreq > 0 && t->max > t->min) {
    HBRUSH ink = GetSysColorBrush(COLOR_BTNTEXT);
    // A long long counter, because a step past a max near INT_MAX would overflow an int and the
    // loop would not end.
    for (long long v = t->min; v <= t->max; v += t->ticFreq) {
      int c = Coordinate(hwnd, t, static_cast<int>(v));
      RECT tick = Vertical(hwnd) ? RECT{rc.right - 3, c, rc.right - 1, c + 1}
                                 : RECT{c, rc.bottom - 3, c + 1, rc.bottom - 1};
      FillRect(dc, &tick, ink);
    }
  }
  RECT thumb = ThumbRect(hwnd, t);
  DrawEdge(dc, &thumb, EDGE_RAISED, BF_RECT | BF_MIDDLE);
  if (t->focus) DrawFocusRect(dc, &rc);
  EndPaint(hwnd, &ps);
}

LRESULT CALLBACK TrackProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  Track* t = Record<Track>(hwnd);
  LRESULT lifetime = 0;
  // RecordLifetime and then CommonMessage may claim a message; what either claims does not reach
  // the switch.
  if (RecordLifetime(hwnd, msg, wp, lp, t, &lifetime)) return lifetime;
  LRESULT result = 0;
  if (t && CommonMessage(hwnd, *t, msg, wp, lp, &result)) return result;
  switch (msg) {
    case WM_GETDLGCODE:
      return DLGC_WANTARROWS;
    case TBM_GETPOS:
      return t->pos;
    case TBM_GETRANGEMIN:
      return t->min;
    case TBM_GETRANGEMAX:
      return t->max;
    case TBM_SETPOS:
      // wParam is the redraw flag: when it is zero the position changes and the screen waits for a
      // later paint.
      t->pos = Clamp(t, static_cast<int>(lp));
      if (wp) InvalidateRect(hwnd, nullptr, TRUE);
      return 0;
    case TBM_SETRANGE:
    case TBM_SETRANGEMIN:
    case TBM_SETRANGEMAX:
      // TBM_SETRANGE packs both ends into lParam as signed 16-bit words (0xFFF6 is -10); the two
      // single-end messages use lParam as a full int.
      if (msg != TBM_SETRANGEMAX)
        t->min = msg == TBM_SETRANGE ? static_cast<short>(LOWORD(lp)) : static_cast<int>(lp);
      if (msg != TBM_SETRANGEMIN)
        t->max = msg == TBM_SETRANGE ? static_cast<short>(HIWORD(lp)) : static_cast<int>(lp);
      // The old position may lie outside the new range.
      t->pos = Clamp(t, t->pos);
      if (wp) InvalidateRect(hwnd, nullptr, TRUE);
      return 0;
    case TBM_SETPAGESIZE: {
      int old = t->page;
      t->page = static_cast<int>(lp);
      return old;
    }
    case TBM_GETPAGESIZE:
      return t->page;
    case TBM_SETLINESIZE: {
      int old = t->line;
      t->line = static_cast<int>(lp);
      return old;
    }
    case TBM_GETLINESIZE:
      return t->line;
    case TBM_SETTICFREQ:
      t->ticFreq = static_cast<int>(wp);
      InvalidateRect(hwnd, nullptr, TRUE);
      return 0;
    case TBM_GETTHUMBRECT:
    case TBM_GETCHANNELRECT:
      if (auto* out = reinterpret_cast<RECT*>(lp))
        *out = msg == TBM_GETTHUMBRECT ? ThumbRect(hwnd, t) : ChannelRect(hwnd);
      return 0;
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
      t->focus = msg == WM_SETFOCUS;
      InvalidateRect(hwnd, nullptr, TRUE);
      return 0;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
      SetFocus(hwnd);
      POINT pt{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)};
      RECT thumb = ThumbRect(hwnd, t);
      // With the capture, moves and the release arrive even when the pointer has left the control.
      SetCapture(hwnd);
      if (PtInRect(&thumb, pt)) {
        t->dragging = true;
        // Centre at 33, pressed at 36: the offset is 3, so a pointer at 56 later asks for the
        // position at 53.
        t->dragOffset = Vertical(hwnd) ? pt.y - Coordinate(hwnd, t, t->pos)
                                       : pt.x - Coordinate(hwnd, t, t->pos);
        return 0;
      }
      t->held = pt;
      int at = Vertical(hwnd) ? pt.y : pt.x;
      // A press beside the thumb across the axis also lands here: it counts as TB_PAGEDOWN, but
      // PageTowardHeld then finds nothing to do and no timer starts.
      t->pageCode = at < (Vertical(hwnd) ? thumb.top : thumb.left) ? TB_PAGEUP : TB_PAGEDOWN;
      if (PageTowardHeld(hwnd, t)) SetTimer(hwnd, kRepeatTimer, kRepeatFirst, nullptr);
      return 0;
    }
    case WM_TIMER:
      if (wp == kRepeatTimer) {
        // Setting the timer again under the same id replaces the long first delay with the short
        // one.
        if (t->pageCode >= 0 && PageTowardHeld(hwnd, t))
          SetTimer(hwnd, kRepeatTimer, kRepeatNext, nullptr);
        else
          KillTimer(hwnd, kRepeatTimer);
      }
      return 0;
    case WM_MOUSEMOVE:
      if (t->dragging) {
        int at = (Vertical(hwnd) ? GET_Y_LPARAM(lp) : GET_X_LPARAM(lp)) - t->dragOffset;
        int pos = PositionAt(hwnd, t, at);
        // Many pixels can map to one position, so the parent hears of a drag when the position
        // changes, not at each mouse move.
        if (pos != t->pos) Move(hwnd, t, TB_THUMBTRACK, pos);
      } else if (t->pageCode >= 0) {
        t->held = POINT{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)};
      }
      return 0;
    case WM_LBUTTONUP:
    case WM_CAPTURECHANGED: {
      // The state is copied and cleared before ReleaseCapture, which sends WM_CAPTURECHANGED back
      // into this case at once. That nested pass finds nothing active and stays silent, so the
      // parent gets one TB_ENDTRACK. Losing the capture to another window ends a drag the same
      // way.
      bool wasDragging = t->dragging, wasPaging = t->pageCode >= 0;
      t->dragging = false;
      t->pageCode = -1;
      KillTimer(hwnd, kRepeatTimer);
      if (msg == WM_LBUTTONUP && GetCapture() == hwnd) ReleaseCapture();
      if (wasDragging) Notify(hwnd, TB_THUMBPOSITION, t->pos);
      if (wasDragging || wasPaging) Notify(hwnd, TB_ENDTRACK);
      return 0;
    }
    case WM_KEYDOWN: {
      // Wide enough for any line or page size; Move limits the result to the range.
      long long pos = t->pos;
      int code;
      switch (wp) {
        case VK_LEFT:
        case VK_UP:
          code = TB_LINEUP, pos -= t->line;
          break;
        case VK_RIGHT:
        case VK_DOWN:
          code = TB_LINEDOWN, pos += t->line;
          break;
        case VK_PRIOR:
          code = TB_PAGEUP, pos -= t->page;
          break;
        case VK_NEXT:
          code = TB_PAGEDOWN, pos += t->page;
          break;
        case VK_HOME:
          code = TB_TOP, pos = t->min;
          break;
        case VK_END:
          code = TB_BOTTOM, pos = t->max;
          break;
        default:
          return DefWindowProcA(hwnd, msg, wp, lp);
      }
      Move(hwnd, t, code, pos);
      return 0;
    }
    case WM_KEYUP:
      // The same keys as in WM_KEYDOWN, so TB_ENDTRACK follows just the keys that moved the thumb.
      if (wp == VK_LEFT || wp == VK_UP || wp == VK_RIGHT || wp == VK_DOWN || wp == VK_PRIOR ||
          wp == VK_NEXT || wp == VK_HOME || wp == VK_END)
        Notify(hwnd, TB_ENDTRACK);
      return 0;
    case WM_PAINT:
      Paint(hwnd, t);
      return 0;
    case WM_ERASEBKGND:
      return 1;
    default:
      return DefWindowProcA(hwnd, msg, wp, lp);
  }
}

}  // namespace

void RegisterTrackBarClass() {
  // The thumb and channel are computed from the client size, so a resize must repaint everything.
  // CS_DBLCLKS turns a quick second press into WM_LBUTTONDBLCLK, which the procedure treats as
  // another press.
  RegisterCommonClass(TRACKBAR_CLASSA, TrackProc, CS_HREDRAW | CS_VREDRAW | CS_DBLCLKS);
}

}  // namespace ctl
}  // namespace pf
