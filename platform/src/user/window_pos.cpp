// Window positions: z-order, SetWindowPos, ShowWindow, placement, visibility and state.
#include <algorithm>

#include "user/backend.h"
#include "user/winsys.h"
#include "windows.h"

namespace pf {
namespace win {

namespace {
// Carries out changes to a window's position, size, stacking, visibility and minimised or
// maximised state. ShowWindow, MoveWindow and SetWindowPlacement work out what is wanted and leave
// the change to SetWindowPos. That call copies the old state under a Guard, lets the window's
// handlers adjust the request without it, then looks the window up again and stores the result.
// Repainting, activation and the notice to the backend follow. Stacking is the order of a sibling
// list with the front window first, which Place edits.
void Place(Window* w, HWND after) {
  auto& list = SiblingList(w);
  // Taken out first so that the handle is in the list only once. A window placed after itself is
  // then not found below and goes to the front.
  list.erase(std::remove(list.begin(), list.end(), w->handle), list.end());
  if (after == HWND_BOTTOM) {
    list.push_back(w->handle);
    return;
  }
  if (after == HWND_TOP || after == HWND_TOPMOST || after == HWND_NOTOPMOST) {
    auto it = list.begin();
    // The caller must have set WS_EX_TOPMOST already. With T1 and T2 topmost in the list T1, T2,
    // A, raising an ordinary B gives T1, T2, B, A.
    if (!w->parent && !(w->exStyle & WS_EX_TOPMOST))  // below the topmost group
      while (it != list.end() && Find(ToHwnd(*it)) && (Find(ToHwnd(*it))->exStyle & WS_EX_TOPMOST))
        ++it;
    list.insert(it, w->handle);
    return;
  }
  // Placing C after A in A, B, C gives A, C, B. A handle that is not a sibling puts the window at
  // the front.
  auto it = std::find(list.begin(), list.end(), FromHwnd(after));
  if (it == list.end())
    list.insert(list.begin(), w->handle);
  else
    list.insert(it + 1, w->handle);
}
}  // namespace

// Paints the frames of the visible descendants of a window that has just appeared: at once on
// their own thread, else when that thread next takes its messages (never waiting for it).
void PaintChildFrames(HWND hwnd) {
  for (HWND c = GetWindow(hwnd, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
    // Skipping a hidden child also skips everything below it.
    if (!IsWindowVisible(c)) continue;
    if (SameThread(c))
      SendMessageA(c, WM_NCPAINT, 1, 0);
    else
      PostMessageA(c, WM_NCPAINT, 1, 0);
    PaintChildFrames(c);
  }
}

// Changes the list first, then passes the new order on. It takes a Window pointer, so the caller
// must hold the Guard.
void ZOrder(Window* w, HWND after) {
  Place(w, after);
  RestackWindow(w);
}

}  // namespace win
}  // namespace pf

using namespace pf::win;

PF_EXTERN_C PF_API BOOL SetWindowPos(HWND hWnd, HWND hWndInsertAfter, int X, int Y, int cx, int cy,
                                     UINT uFlags) try {
  LRESULT remote;
  pf::session::Request r;
  r.op = pf::session::Op::kSetPos;
  // Handles travel as 32 bits, so HWND_TOPMOST (-1) is sent as 0xFFFFFFFF.
  r.after = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(hWndInsertAfter));
  r.x = X;
  r.y = Y;
  r.cx = cx;
  r.cy = cy;
  r.flags = uFlags;
  if (ForwardToOwner(hWnd, r, &remote)) return remote ? TRUE : FALSE;
  // These two bits are results worked out further down, so whatever the caller passed in them is
  // dropped.
  WINDOWPOS wp{hWnd, hWndInsertAfter, X, Y, cx, cy, uFlags & ~(kNoClientSize | kNoClientMove)};
  RECT oldRect, oldClient;
  bool wasVisible, child, top;
  DWORD clsStyle;
  {
    Guard g;
    Window* w = FindOrFail(hWnd);
    if (!w) return FALSE;
    if (w->desktop) {
      SetLastError(ERROR_ACCESS_DENIED);
      return FALSE;
    }
    // Copied now because the handlers called below may change the window, and the repaint
    // decisions need the state from before the call.
    oldRect = w->rect;
    oldClient = w->client;
    wasVisible = (w->style & WS_VISIBLE) != 0;
    child = (w->style & WS_CHILD) != 0;
    top = !child || w->foreignParent;  // a child of another process's window is on its own
    clsStyle = w->cls->style;
    // Filling in the current position and size gives the handlers and the code below a complete
    // rectangle whatever the flags say.
    if (uFlags & SWP_NOMOVE) {
      wp.x = oldRect.left;
      wp.y = oldRect.top;
    }
    if (uFlags & SWP_NOSIZE) {
      wp.cx = oldRect.right - oldRect.left;
      wp.cy = oldRect.bottom - oldRect.top;
    }
    // Showing a visible window or hiding a hidden one is no change, so the flag is dropped before
    // the handler sees it.
    if (wasVisible) wp.flags &= ~SWP_SHOWWINDOW;
    if (!wasVisible) wp.flags &= ~SWP_HIDEWINDOW;
    if (child) wp.flags |= SWP_NOACTIVATE;
  }
  // The handler may rewrite position, size, order and flags in wp, so everything below reads wp
  // and not the arguments.
  if (!(wp.flags & SWP_NOSENDCHANGING))
    Send(hWnd, WM_WINDOWPOSCHANGING, 0, reinterpret_cast<LPARAM>(&wp));
  // Checked after the message because the handler can write a negative size too.
  if (wp.cx < 0) wp.cx = 0;
  if (wp.cy < 0) wp.cy = 0;
  RECT newRect{wp.x, wp.y, wp.x + wp.cx, wp.y + wp.cy};
  bool sized = (newRect.right - newRect.left) != (oldRect.right - oldRect.left) ||
               (newRect.bottom - newRect.top) != (oldRect.bottom - oldRect.top);
  RECT newClient;
  if (sized || (wp.flags & SWP_FRAMECHANGED)) {
    // The window gets its new rectangle, old rectangle and old client area, and answers by leaving
    // the new client area in the first slot.
    NCCALCSIZE_PARAMS p{};
    p.rgrc[0] = newRect;
    p.rgrc[1] = oldRect;
    p.rgrc[2] = oldClient;
    p.lppos = &wp;
    Send(hWnd, WM_NCCALCSIZE, TRUE, reinterpret_cast<LPARAM>(&p));
    newClient = p.rgrc[0];
  } else {
    // A pure move shifts the client area with the window and needs no WM_NCCALCSIZE: from 10,10 to
    // 30,15 both edges move by 20 and 5.
    LONG dx = newRect.left - oldRect.left, dy = newRect.top - oldRect.top;
    newClient =
        RECT{oldClient.left + dx, oldClient.top + dy, oldClient.right + dx, oldClient.bottom + dy};
  }
  bool nowVisible;
  HWND parent = nullptr;
  {
    Guard g;
    // The handlers ran without the Guard and may have destroyed the window.
    Window* w = FindOrFail(hWnd);
    if (!w) return FALSE;
    w->rect = newRect;
    w->client = newClient;
    // The rectangle to restore to follows the window only while it is in its normal state. A
    // minimised or maximised rectangle must not overwrite it.
    if (!(w->style & (WS_MINIMIZE | WS_MAXIMIZE))) w->normal = newRect;
    if (!(wp.flags & SWP_NOZORDER)) {
      // The topmost bit has to change before ZOrder, because Place reads it to find the window's
      // group.
      if (!w->parent && wp.hwndInsertAfter == HWND_TOPMOST) w->exStyle |= WS_EX_TOPMOST;
      if (!w->parent && wp.hwndInsertAfter == HWND_NOTOPMOST) w->exStyle &= ~WS_EX_TOPMOST;
      ZOrder(w, wp.hwndInsertAfter);
    }
    if (wp.flags & SWP_SHOWWINDOW) w->style |= WS_VISIBLE;
    if (wp.flags & SWP_HIDEWINDOW) w->style &= ~WS_VISIBLE;
    PublishWindow(w);
    nowVisible = (w->style & WS_VISIBLE) != 0;
    if (w->parent) parent = ToHwnd(w->parent);
    // Tells the WM_WINDOWPOSCHANGED handler and the repaint code below that the client area kept
    // its size.
    if ((newClient.right - newClient.left) == (oldClient.right - oldClient.left) &&
        (newClient.bottom - newClient.top) == (oldClient.bottom - oldClient.top))
      wp.flags |= kNoClientSize;
    if (newClient.left == oldClient.left && newClient.top == oldClient.top)
      wp.flags |= kNoClientMove;
  }
  // Repainting: a window that appears is painted whole with its children; a resized one where it
  // grew (or whole with CS_HREDRAW/CS_VREDRAW); a moved child whole; the parent where a child left.
  if (!(wp.flags & SWP_NOREDRAW)) {
    LONG ow = oldClient.right - oldClient.left, oh = oldClient.bottom - oldClient.top;
    LONG nw = newClient.right - newClient.left, nh = newClient.bottom - newClient.top;
    bool moved = !(wp.flags & kNoClientMove);
    if (nowVisible && !wasVisible) {
      // Everything in it appears with it, children of a WS_CLIPCHILDREN window too.
      RedrawWindow(hWnd, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
    } else if (nowVisible &&
               ((wp.flags & SWP_FRAMECHANGED) || (child && moved) ||
                ((clsStyle & CS_HREDRAW) && nw != ow) || ((clsStyle & CS_VREDRAW) && nh != oh))) {
      InvalidateRect(hWnd, nullptr, TRUE);
    } else if (nowVisible) {
      // Only the new strips are invalidated. Growing from 100x50 to 120x70 marks 100,0,120,70 and
      // 0,50,120,70.
      if (nw > ow) {
        RECT r{ow, 0, nw, nh};
        InvalidateRect(hWnd, &r, TRUE);
      }
      if (nh > oh) {
        RECT r{0, oh, nw, nh};
        InvalidateRect(hWnd, &r, TRUE);
      }
    }
    // A child that was visible and has moved, changed size or gone may uncover part of its parent.
    if (parent && wasVisible && (!nowVisible || moved || sized)) {
      RECT r = oldRect;
      if (nowVisible) {
        // Only where the window no longer is matters; the bounding rectangle is enough.
        RECT both = Intersect(oldRect, newRect);
        // If the new rectangle covers the old one, nothing is uncovered: with old 10,10,50,50 and
        // new 0,0,60,60 the overlap equals the old one and r is emptied.
        if (!Empty(both) && both.left == oldRect.left && both.right == oldRect.right &&
            both.top == oldRect.top && both.bottom == oldRect.bottom)
          r = RECT{0, 0, 0, 0};
      }
      if (!Empty(r)) {
        // The parent's client coordinates: the rectangle is in them already.
        InvalidateRect(parent, &r, TRUE);
      }
    }
  }
  // As on the platform: activation, then the frame, then WM_WINDOWPOSCHANGED.
  if (!child && !(wp.flags & SWP_NOACTIVATE) && nowVisible && SameThread(hWnd))
    Activate(hWnd, WA_ACTIVE);
  // IsWindowVisible also looks at the ancestors. A window shown inside a hidden parent is not
  // painted now; PaintChildFrames reaches it when the parent appears.
  if (nowVisible && !(wp.flags & SWP_NOREDRAW) &&
      (!wasVisible || sized || (wp.flags & SWP_FRAMECHANGED)) && IsWindowVisible(hWnd)) {
    Send(hWnd, WM_NCPAINT, 1, 0);
    // The children appear with it: their frames too, which may have changed while hidden
    // (a list that got its scroll bar when it was filled).
    if (!wasVisible) PaintChildFrames(hWnd);
  }
  // Sent on every successful call, even if nothing moved; the flags in wp tell the handler what
  // changed.
  Send(hWnd, WM_WINDOWPOSCHANGED, 0, reinterpret_cast<LPARAM>(&wp));
  // A top-level window that was just hidden must not stay active.
  if (!child && wasVisible && !nowVisible) ActivateOther(hWnd);
  const Backend* b = GetBackend();
  // Ordinary children are not reported, only windows that stand on their own. The flags are the
  // final ones, after the handlers' edits.
  if (top && b && b->window_changed) b->window_changed(hWnd, wp.flags);
  return TRUE;
}
PF_BOUNDARY(FALSE)

PF_EXTERN_C PF_API BOOL MoveWindow(HWND hWnd, int X, int Y, int nWidth, int nHeight,
                                   BOOL bRepaint) try {
  // The null handle is unused because SWP_NOZORDER is set.
  return SetWindowPos(hWnd, nullptr, X, Y, nWidth, nHeight,
                      SWP_NOZORDER | SWP_NOACTIVATE | (bRepaint ? 0 : SWP_NOREDRAW));
}
PF_BOUNDARY(FALSE)

PF_EXTERN_C PF_API BOOL ShowWindow(HWND hWnd, int nCmdShow) try {
  LRESULT remote;
  pf::session::Request r;
  r.op = pf::session::Op::kShow;
  r.flags = static_cast<uint32_t>(nCmdShow);
  if (ForwardToOwner(hWnd, r, &remote)) return remote ? TRUE : FALSE;
  bool wasVisible, child, minimized, maximized, restoreMaximized;
  RECT normal;
  DWORD style, exStyle;
  bool menuBar;
  {
    Guard g;
    Window* w = FindOrFail(hWnd);
    if (!w || w->desktop) return FALSE;
    wasVisible = (w->style & WS_VISIBLE) != 0;
    child = (w->style & WS_CHILD) != 0;
    minimized = (w->style & WS_MINIMIZE) != 0;
    maximized = (w->style & WS_MAXIMIZE) != 0;
    // The flag counts only while the window is minimised; a stale value from earlier is ignored.
    restoreMaximized = minimized && w->restoreMaximized;
    normal = w->normal;
    style = w->style;
    exStyle = w->exStyle;
    menuBar = HasMenuBar(w);
  }
  // By default the rectangle stays as it is; a change of state further down clears both flags and
  // supplies a new one.
  UINT flags = SWP_NOSIZE | SWP_NOMOVE;
  bool show = true;
  enum { kKeep, kMin, kMax, kRestore } state = kKeep;
  // A restore of a window minimised from maximised maximises it again; the next restore brings
  // back its normal rectangle.
  const auto restored = restoreMaximized ? kMax : kRestore;
  switch (nCmdShow) {
    case SW_HIDE:
      // Hiding a hidden window ends here, before any message is sent.
      if (!wasVisible) return FALSE;
      show = false;
      flags |= SWP_HIDEWINDOW | SWP_NOACTIVATE | SWP_NOZORDER;
      break;
    case SW_SHOWMINNOACTIVE:
    case SW_MINIMIZE:
    case SW_FORCEMINIMIZE:
      flags |= SWP_NOACTIVATE;
      [[fallthrough]];
    case SW_SHOWMINIMIZED:
      // A window already minimised is only shown, so its saved state is not written again.
      state = minimized ? kKeep : kMin;
      flags |= SWP_SHOWWINDOW;
      break;
    case SW_SHOWMAXIMIZED:
      state = maximized ? kKeep : kMax;
      flags |= SWP_SHOWWINDOW;
      break;
    case SW_SHOWNA:
    case SW_SHOWNOACTIVATE:
      // SW_SHOWNA keeps order and state. SW_SHOWNOACTIVATE raises the window and also restores it
      // if it was minimised or maximised.
      flags |= SWP_SHOWWINDOW | SWP_NOACTIVATE | (nCmdShow == SW_SHOWNA ? SWP_NOZORDER : 0);
      if (nCmdShow == SW_SHOWNOACTIVATE && (minimized || maximized)) state = restored;
      break;
    case SW_SHOW:
      flags |= SWP_SHOWWINDOW;
      break;
    case SW_SHOWNORMAL:
    case SW_SHOWDEFAULT:
    case SW_RESTORE:
    // An unknown command acts like SW_SHOWNORMAL.
    default:
      flags |= SWP_SHOWWINDOW;
      if (minimized || maximized) state = restored;
      break;
  }
  // Showing or hiding a child leaves both activation and the order of its siblings alone.
  if (child) flags |= SWP_NOACTIVATE | SWP_NOZORDER;
  // Sent only when visibility really changes, and before it does.
  if (show != wasVisible) Send(hWnd, WM_SHOWWINDOW, show ? TRUE : FALSE, 0);
  if (!IsWindow(hWnd)) return wasVisible;
  // A child that disappears with the focus inside hands the focus to its parent.
  if (!show && child) {
    HWND parent = nullptr;
    {
      Guard g;
      Window* w = Find(hWnd);
      auto q = w ? w->queue : nullptr;
      // Only the parent's handle leaves the Guard, since SetFocus sends messages.
      if (q && q->focus && IsWithin(Find(ToHwnd(q->focus)), w)) parent = ToHwnd(w->parent);
    }
    if (parent && SameThread(hWnd)) SetFocus(parent);
  }
  int x = 0, y = 0, cx = 0, cy = 0;
  if (state != kKeep) {
    flags &= ~(SWP_NOSIZE | SWP_NOMOVE);
    // The frame flag forces WM_NCCALCSIZE even if the size happens to stay the same, since the
    // frame depends on the state.
    flags |= SWP_FRAMECHANGED | kStateChange;
    Guard g;
    Window* w = Find(hWnd);
    if (!w) return wasVisible;
    // Saved only when leaving the normal state. A window at 10,10,210,110 that is maximised and
    // then minimised still has that rectangle here.
    if (!(w->style & (WS_MINIMIZE | WS_MAXIMIZE))) w->normal = w->rect;
    normal = w->normal;
    RECT target = normal;
    if (state == kMin) {
      // Must be read before the next line clears WS_MAXIMIZE, or a later restore would forget that
      // the window was maximised.
      w->restoreMaximized = (w->style & WS_MAXIMIZE) != 0;
      // The state bits are set before SetWindowPos runs, which keeps it from storing the parked
      // rectangle as the normal one.
      w->style = (w->style & ~WS_MAXIMIZE) | WS_MINIMIZE;
      // Minimised windows are parked far off the screen; at 160x24 the rectangle ends at
      // -31840,-31976.
      target = RECT{-32000, -32000, -32000 + GetSystemMetrics(SM_CXMINIMIZED),
                    -32000 + GetSystemMetrics(SM_CYMINIMIZED)};
    } else if (state == kMax) {
      w->style = (w->style & ~WS_MINIMIZE) | WS_MAXIMIZE;
      RECT area = WorkArea();
      // A child fills its parent's client area instead of the work area, starting at 0,0 because
      // its rectangle is in the parent's client coordinates.
      if (Window* p = Parent(w))
        area = RECT{0, 0, p->client.right - p->client.left, p->client.bottom - p->client.top};
      RECT ins = FrameInsets(style & ~(WS_VSCROLL | WS_HSCROLL), exStyle, menuBar);
      // The frame, not the caption or the menu bar, lies outside the area.
      LONG frameTop = ins.left;
      // For an 800x600 area and insets of 4 at left, right and bottom, the target is
      // -4,-4,804,604.
      target = RECT{area.left - ins.left, area.top - frameTop, area.right + ins.right,
                    area.bottom + ins.bottom};
    } else {
      w->style &= ~(WS_MINIMIZE | WS_MAXIMIZE);
    }
    x = target.left;
    y = target.top;
    cx = target.right - target.left;
    cy = target.bottom - target.top;
  }
  // Visibility, z-order, activation and painting all happen in there; HWND_TOP has no effect when
  // SWP_NOZORDER is set.
  SetWindowPos(hWnd, HWND_TOP, x, y, cx, cy, flags);
  // The window is still visible to SetWindowPos, so that call does not pass activation on; it is
  // done here.
  if (state == kMin && !child) ActivateOther(hWnd);
  // Reports whether the window was visible before, not whether the call worked.
  return wasVisible ? TRUE : FALSE;
}
PF_BOUNDARY(FALSE)

PF_EXTERN_C PF_API BOOL GetWindowPlacement(HWND hWnd, WINDOWPLACEMENT* lpwndpl) try {
  Guard g;
  Window* w = FindOrFail(hWnd);
  if (!w || !lpwndpl) return FALSE;
  lpwndpl->length = sizeof(WINDOWPLACEMENT);
  lpwndpl->flags =
      (w->style & WS_MINIMIZE) && w->restoreMaximized ? UINT(WPF_RESTORETOMAXIMIZED) : 0u;
  // Minimised is tested first and decides alone; a maximised state to return to is reported
  // through the flags.
  lpwndpl->showCmd = (w->style & WS_MINIMIZE)   ? SW_SHOWMINIMIZED
                     : (w->style & WS_MAXIMIZE) ? SW_SHOWMAXIMIZED
                                                : SW_SHOWNORMAL;
  lpwndpl->ptMinPosition = POINT{-1, -1};
  lpwndpl->ptMaxPosition = POINT{-1, -1};
  // A minimised or maximised window reports the rectangle it will restore to, not where it is now.
  lpwndpl->rcNormalPosition = (w->style & (WS_MINIMIZE | WS_MAXIMIZE)) ? w->normal : w->rect;
  return TRUE;
}
PF_BOUNDARY(FALSE)

PF_EXTERN_C PF_API BOOL SetWindowPlacement(HWND hWnd, const WINDOWPLACEMENT* lpwndpl) try {
  // The caller must fill in length; any other value is refused before the window is touched.
  if (!lpwndpl || lpwndpl->length != sizeof(WINDOWPLACEMENT)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  bool iconicOrZoomed;
  {
    Guard g;
    Window* w = FindOrFail(hWnd);
    if (!w) return FALSE;
    iconicOrZoomed = (w->style & (WS_MINIMIZE | WS_MAXIMIZE)) != 0;
    // For a minimised or maximised window this only sets where a later restore will put it.
    w->normal = lpwndpl->rcNormalPosition;
  }
  const RECT& r = lpwndpl->rcNormalPosition;
  if (!iconicOrZoomed)
    SetWindowPos(hWnd, nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top,
                 SWP_NOZORDER | SWP_NOACTIVATE);
  UINT cmd = lpwndpl->showCmd;
  if (cmd == SW_SHOWNORMAL && iconicOrZoomed) cmd = SW_RESTORE;
  // Runs after the move, so a window being minimised or maximised from the normal state saves the
  // new rectangle as its normal one.
  ShowWindow(hWnd, static_cast<int>(cmd));
  // A minimised placement may ask that the next restore maximise.
  if (cmd == SW_SHOWMINIMIZED && (lpwndpl->flags & WPF_RESTORETOMAXIMIZED)) {
    Guard g;
    // Has to follow ShowWindow, which sets this flag from the window's own earlier state when it
    // minimises.
    if (Window* w = Find(hWnd)) w->restoreMaximized = (w->style & WS_MINIMIZE) != 0;
  }
  return TRUE;
}
PF_BOUNDARY(FALSE)

namespace {
// The style of a window of this process or of another one (0 for a stale handle).
DWORD StyleOf(HWND hwnd, bool chain) {
  Guard g;
  // With chain set, WS_VISIBLE is removed if an ancestor is hidden. Another process's window gives
  // its recorded style without that check.
  if (Window* w = Find(hwnd))
    return chain && !IsVisibleChain(w) ? (w->style & ~WS_VISIBLE) : w->style;
  pf::session::WindowRecord r;
  return RemoteRecord(hwnd, &r) ? r.style : 0;
}
}  // namespace

PF_EXTERN_C PF_API BOOL IsWindowVisible(HWND hWnd) try {
  return (StyleOf(hWnd, true) & WS_VISIBLE) ? TRUE : FALSE;
}
PF_BOUNDARY(FALSE)
PF_EXTERN_C PF_API BOOL IsIconic(HWND hWnd) try {
  // Reads the window's own bit: a child of a minimised window is not itself minimised.
  return (StyleOf(hWnd, false) & WS_MINIMIZE) ? TRUE : FALSE;
}
PF_BOUNDARY(FALSE)
PF_EXTERN_C PF_API BOOL IsZoomed(HWND hWnd) try {
  return (StyleOf(hWnd, false) & WS_MAXIMIZE) ? TRUE : FALSE;
}
PF_BOUNDARY(FALSE)
