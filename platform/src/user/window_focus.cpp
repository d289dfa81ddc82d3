// Focus, activation, the foreground window, mouse capture and enabling windows.
#include "user/backend.h"
#include "user/winsys.h"

using namespace pf::win;

// Moves the keyboard focus, the active and foreground windows and the mouse capture between
// windows, and switches windows between enabled and disabled. Active and focus live in a thread's
// queue, while foreground and capture live in the state shared through Sys(). State is changed
// under a Guard, the handles are copied out, and messages go out after the Guard has ended. A
// handler may destroy windows or move the focus, so code that goes on after a Send or Activate
// looks the window up again. SetFocus calls Activate when the target's root is not active, and
// Activate(nullptr) calls SetFocus(nullptr) to drop the focus.
PF_EXTERN_C PF_API HWND GetFocus(void) try {
  Guard g;
  return ToHwnd(CurrentQueue(g)->focus);
}
PF_BOUNDARY(nullptr)

PF_EXTERN_C PF_API HWND SetFocus(HWND hWnd) try {
  HWND top = nullptr;
  if (hWnd) {
    Guard g;
    Window* w = FindOrFail(hWnd);
    if (!w) return nullptr;
    auto q = CurrentQueue(g);
    // Only windows of the calling thread can take the focus, because the focus is stored in that
    // thread's queue.
    if (w->tid != q->tid || w->desktop) {
      SetLastError(ERROR_ACCESS_DENIED);
      return nullptr;
    }
    // Focusing a control in an inactive dialog activates the dialog first, outside this Guard
    // because activation sends messages.
    Window* r = Root(w);
    if (r->handle != q->active) top = ToHwnd(r->handle);
  }
  if (top) {
    Activate(top, WA_ACTIVE);
    // A handler run by the activation may have destroyed the target.
    if (!IsWindow(hWnd)) return nullptr;
  }
  HWND old;
  {
    Guard g;
    auto q = CurrentQueue(g);
    old = ToHwnd(q->focus);
    // The focus is read again after activation, whose handlers may already have put it on hWnd;
    // then no message is due.
    if (old == hWnd) return old;
    // The new focus is stored before WM_KILLFOCUS is sent, so a handler calling GetFocus sees the
    // new window.
    q->focus = FromHwnd(hWnd);
    if (!Find(old)) old = nullptr;
  }
  if (old) Send(old, WM_KILLFOCUS, reinterpret_cast<WPARAM>(hWnd), 0);
  bool still;
  {
    Guard g;
    // The WM_KILLFOCUS handler may have moved the focus elsewhere or destroyed hWnd. WM_SETFOCUS
    // is sent only if neither happened.
    still = hWnd && CurrentQueue(g)->focus == FromHwnd(hWnd) && Find(hWnd);
  }
  if (still) Send(hWnd, WM_SETFOCUS, reinterpret_cast<WPARAM>(old), 0);
  return old;
}
PF_BOUNDARY(nullptr)

namespace pf {
namespace win {

// Makes the root of hwnd active in the calling thread's queue and brings it to the foreground;
// null leaves the thread with no active window. All state is settled under the Guard first, then
// the messages go out, losers before the winner.
void Activate(HWND hwnd, int how) {
  HWND old, prevFg = nullptr;
  std::vector<HWND> appLose, appGain;
  DWORD myTid, otherTid = 0;
  {
    Guard g;
    auto& s = Sys();
    auto q = CurrentQueue(g);
    myTid = q->tid;
    Window* w = hwnd ? Find(hwnd) : nullptr;
    // A stale handle or another thread's window is ignored without an error, so callers that must
    // report one check beforehand.
    if (hwnd && (!w || w->tid != q->tid)) return;
    if (w) w = Root(w);
    hwnd = w ? ToHwnd(w->handle) : nullptr;
    old = ToHwnd(q->active);
    // Being active is not enough to stop here: an active window that is not the foreground one
    // still goes on and gets WM_ACTIVATE again.
    if (old == hwnd && (!hwnd || s.foreground == w->handle)) return;
    if (!Find(old)) old = nullptr;
    q->active = FromHwnd(hwnd);
    Window* fg = Find(ToHwnd(s.foreground));
    if (hwnd) {
      if (fg && fg->tid != q->tid) {
        prevFg = ToHwnd(fg->handle);
        otherTid = fg->tid;
        // Collects the top-level windows of both threads for WM_ACTIVATEAPP. If thread 1 owns A
        // and B and thread 2 activates C, A and B are told FALSE and C is told TRUE.
        for (uint32_t h : s.topLevel) {
          Window* t = Find(ToHwnd(h));
          if (!t) continue;
          if (t->tid == otherTid) appLose.push_back(ToHwnd(h));
          if (t->tid == q->tid) appGain.push_back(ToHwnd(h));
        }
        if (fg->queue) {
          fg->queue->active = 0;
          fg->queue->focus = 0;
        }
      }
      s.foreground = w->handle;
      pf::session::SetForeground(w->handle);
      ZOrder(w, HWND_TOP);
    } else if (fg && fg->handle == FromHwnd(old)) {
      s.foreground = 0;
      // Cleared only if the session still names this window, so a foreground set meanwhile by
      // another process stays.
      if (pf::session::Foreground() == fg->handle) pf::session::SetForeground(0);
    }
  }
  // On a palette display the window about to be active may realise its palette first.
  if (hwnd && hwnd != old && Screen().paletteDisplay) Send(hwnd, WM_QUERYNEWPALETTE, 0, 0);
  if (prevFg) {
    Send(prevFg, WM_NCACTIVATE, FALSE, 0);
    Send(prevFg, WM_ACTIVATE, MAKEWPARAM(WA_INACTIVE, 0), reinterpret_cast<LPARAM>(hwnd));
    // Each side is told the other's thread: the losers get this thread's id, the gainers the id of
    // the thread that lost the foreground.
    for (HWND h : appLose) Send(h, WM_ACTIVATEAPP, FALSE, static_cast<LPARAM>(myTid));
    for (HWND h : appGain) Send(h, WM_ACTIVATEAPP, TRUE, static_cast<LPARAM>(otherTid));
  }
  if (old && old != hwnd) {
    Send(old, WM_NCACTIVATE, FALSE, 0);
    // The high word tells the handler whether the window is minimised.
    Send(old, WM_ACTIVATE, MAKEWPARAM(WA_INACTIVE, IsIconic(old) ? 1 : 0),
         reinterpret_cast<LPARAM>(hwnd));
  }
  if (hwnd) {
    Send(hwnd, WM_NCACTIVATE, TRUE, 0);
    // No focus is set on this path; that is left to the handling of WM_ACTIVATE.
    Send(hwnd, WM_ACTIVATE, MAKEWPARAM(how, IsIconic(hwnd) ? 1 : 0), reinterpret_cast<LPARAM>(old));
  } else {
    // Nothing active: nothing keeps the focus.
    HWND f;
    {
      Guard g;
      auto q = CurrentQueue(g);
      f = ToHwnd(q->focus);
    }
    if (f) SetFocus(nullptr);
  }
}

// Finds the window that should come forward in place of hwnd. With a disabled frame owning a
// disabled dialog that owns an enabled box, the walk goes frame, dialog, box and returns the box.
// If it finds no enabled window, hwnd comes back unchanged. The depth limit ends the walk even if
// owners form a loop.
HWND ActivationTarget(HWND hwnd) {
  Guard g;
  auto& s = Sys();
  Window* w = Root(Find(hwnd));
  if (!w) return hwnd;
  // Owned windows are top-level; the walk ends at the first window that can take input.
  for (size_t depth = 0; (w->style & WS_DISABLED) && depth < s.topLevel.size(); ++depth) {
    Window* next = nullptr;
    for (uint32_t h : s.topLevel) {
      Window* o = Find(ToHwnd(h));
      if (!o || o == w || o->owner != w->handle || o->destroying || !(o->style & WS_VISIBLE))
        continue;
      // An enabled owned window wins at once; otherwise the first disabled one is followed, as it
      // may own an enabled one.
      if (!(o->style & WS_DISABLED)) {
        next = o;
        break;
      }
      if (!next) next = o;
    }
    if (!next) break;
    w = next;
  }
  return (w->style & WS_DISABLED) ? hwnd : ToHwnd(w->handle);
}

// Passes activation on when hwnd is hidden or minimised, and does nothing unless hwnd is the
// active window of its queue. The owner is tried first, then the top-level list from the front;
// with no candidate, nothing stays active.
void ActivateOther(HWND hwnd) {
  HWND next = nullptr;
  {
    Guard g;
    auto& s = Sys();
    Window* w = Find(hwnd);
    if (!w || !w->queue || w->queue->active != w->handle) return;
    auto usable = [&](Window* c) {
      // The thread must match because Activate ignores windows of other threads.
      return c && c != w && !c->destroying && (c->style & WS_VISIBLE) &&
             !(c->style & WS_DISABLED) && !(c->style & WS_MINIMIZE) && c->tid == w->tid;
    };
    Window* o = Find(ToHwnd(w->owner));
    if (usable(o)) next = ToHwnd(o->handle);
    for (size_t i = 0; !next && i < s.topLevel.size(); i++) {
      Window* c = Find(ToHwnd(s.topLevel[i]));
      if (usable(c)) next = ToHwnd(c->handle);
    }
  }
  Activate(next, WA_ACTIVE);
}

}  // namespace win
}  // namespace pf

PF_EXTERN_C PF_API HWND GetActiveWindow(void) try {
  Guard g;
  return ToHwnd(CurrentQueue(g)->active);
}
PF_BOUNDARY(nullptr)

PF_EXTERN_C PF_API HWND SetActiveWindow(HWND hWnd) try {
  HWND old = GetActiveWindow();
  if (hWnd) {
    Guard g;
    Window* w = FindOrFail(hWnd);
    if (!w) return nullptr;
    // Refused here with an error, since Activate would return without one.
    if (w->tid != CurrentQueue(g)->tid) {
      SetLastError(ERROR_ACCESS_DENIED);
      return nullptr;
    }
  }
  Activate(hWnd, WA_ACTIVE);
  return old;
}
PF_BOUNDARY(nullptr)

PF_EXTERN_C PF_API HWND GetForegroundWindow(void) try {
  Guard g;
  if (uint32_t f = pf::session::Foreground()) return ToHwnd(f);  // the session's, when it has one
  return ToHwnd(Sys().foreground);
}
PF_BOUNDARY(nullptr)

PF_EXTERN_C PF_API BOOL SetForegroundWindow(HWND hWnd) try {
  LRESULT remote;
  pf::session::Request r;
  r.op = pf::session::Op::kForeground;
  // For a window owned by another process the request goes to that process, and its answer is the
  // result.
  if (ForwardToOwner(hWnd, r, &remote)) return remote ? TRUE : FALSE;
  // A window under a modal dialog or box cannot take the keyboard: the dialog comes forward.
  hWnd = ActivationTarget(hWnd);
  DWORD tid;
  {
    Guard g;
    Window* w = FindOrFail(hWnd);
    if (!w || w->desktop) return FALSE;
    tid = w->tid;
    if (tid != CurrentQueue(g)->tid) {
      // Another thread's window: it becomes the foreground window and that thread's active one.
      Window* r = Root(w);
      // Only the records and the z-order change for another thread's window; no activation
      // messages are sent from here.
      Sys().foreground = r->handle;
      pf::session::SetForeground(r->handle);
      ZOrder(r, HWND_TOP);
      if (r->queue) r->queue->active = r->handle;
      hWnd = ToHwnd(r->handle);
    }
  }
  if (tid == GetCurrentThreadId()) Activate(hWnd, WA_ACTIVE);
  {
    Guard g;
    // Activate returns early, without telling the session, when the window is already active and
    // in the foreground here. Setting it again takes the foreground back from another process.
    if (Window* w = Root(Find(hWnd))) pf::session::SetForeground(w->handle);
  }
  const Backend* b = GetBackend();
  if (b && b->set_foreground) b->set_foreground(GetAncestor(hWnd, GA_ROOT));
  return TRUE;
}
PF_BOUNDARY(FALSE)

PF_EXTERN_C PF_API HWND GetCapture(void) try {
  Guard g;
  auto& s = Sys();
  Window* w = Find(ToHwnd(s.capture));
  // The capture is a single shared value, but a thread sees it only when the window is its own.
  if (!w || w->tid != CurrentQueue(g)->tid) return nullptr;
  return ToHwnd(s.capture);
}
PF_BOUNDARY(nullptr)

PF_EXTERN_C PF_API HWND SetCapture(HWND hWnd) try {
  HWND old;
  {
    Guard g;
    auto& s = Sys();
    Window* w = FindOrFail(hWnd);
    if (!w) return nullptr;
    old = ToHwnd(s.capture);
    if (!Find(old)) old = nullptr;
    // Stored before WM_CAPTURECHANGED goes out, so the handler of the losing window already sees
    // the new owner.
    s.capture = w->handle;
  }
  const Backend* b = GetBackend();
  if (b && b->set_capture) b->set_capture(hWnd);
  if (old && old != hWnd) Send(old, WM_CAPTURECHANGED, 0, reinterpret_cast<LPARAM>(hWnd));
  return old;
}
PF_BOUNDARY(nullptr)

PF_EXTERN_C PF_API BOOL ReleaseCapture(void) try {
  HWND old;
  {
    Guard g;
    auto& s = Sys();
    old = ToHwnd(s.capture);
    // Cleared before the message, so a WM_CAPTURECHANGED handler that calls ReleaseCapture again
    // finds nothing to release and does not recurse.
    s.capture = 0;
    if (!Find(old)) old = nullptr;
  }
  const Backend* b = GetBackend();
  if (b && b->set_capture) b->set_capture(nullptr);
  if (old) Send(old, WM_CAPTURECHANGED, 0, 0);
  return TRUE;
}
PF_BOUNDARY(FALSE)

PF_EXTERN_C PF_API BOOL EnableWindow(HWND hWnd, BOOL bEnable) try {
  bool wasDisabled, focusInside = false;
  {
    Guard g;
    Window* w = FindOrFail(hWnd);
    if (!w) return FALSE;
    // The result of the call is this earlier state, not success: TRUE means the window was
    // disabled.
    wasDisabled = (w->style & WS_DISABLED) != 0;
    if (bEnable)
      w->style &= ~WS_DISABLED;
    else
      w->style |= WS_DISABLED;
    PublishWindow(w);
    if (!bEnable && w->queue && w->queue->focus)
      focusInside = IsWithin(Find(ToHwnd(w->queue->focus)), w);
  }
  // Nothing changed, so no WM_ENABLE. Enabling an enabled window compares false with false and
  // returns FALSE.
  if (wasDisabled == !bEnable) return wasDisabled ? TRUE : FALSE;
  if (!bEnable) {
    // SetFocus works on the calling thread's queue, so it can clear the focus only for a window of
    // this thread.
    if (focusInside && SameThread(hWnd)) SetFocus(nullptr);
    HWND cap = GetCapture();
    if (cap == hWnd) ReleaseCapture();
  }
  Send(hWnd, WM_ENABLE, bEnable ? TRUE : FALSE, 0);
  return wasDisabled ? TRUE : FALSE;
}
PF_BOUNDARY(FALSE)

PF_EXTERN_C PF_API BOOL IsWindowEnabled(HWND hWnd) try {
  Guard g;
  Window* w = Find(hWnd);
  // Looks at the window's own bit only: a child of a disabled parent still counts as enabled. A
  // stale handle gives FALSE.
  return w && !(w->style & WS_DISABLED) ? TRUE : FALSE;
}
PF_BOUNDARY(FALSE)
