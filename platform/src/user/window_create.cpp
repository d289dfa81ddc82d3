// Window creation and destruction, and the release of the windows of a thread that ends.
#include <algorithm>

#include "platform/menus.h"
#include "user/backend.h"
#include "user/winsys.h"

using namespace pf::win;

// ---- creation ---------------------------------------------------------------------------------
namespace {

// Climbs from the window towards its top-level ancestor and tells each parent on the way. It stops
// at the first window that is not a child or has WS_EX_NOPARENTNOTIFY. hwnd and its id stay those
// of the original window at each level.
void SendParentNotify(HWND hwnd, UINT event) {
  HWND cur = hwnd;
  for (;;) {
    HWND parent;
    LONG_PTR id;
    {
      // Looked up afresh on each round, as the handler just called may have destroyed or moved
      // windows. The lock ends before Send.
      Guard g;
      Window* w = Find(cur);
      if (!w || !(w->style & WS_CHILD) || (w->exStyle & WS_EX_NOPARENTNOTIFY) || !w->parent) return;
      parent = ToHwnd(w->parent);
      id = Find(hwnd) ? Find(hwnd)->id : 0;
    }
    Send(parent, WM_PARENTNOTIFY, MAKEWPARAM(event, static_cast<WORD>(id)),
         reinterpret_cast<LPARAM>(hwnd));
    cur = parent;
  }
}

// Removes a window from every table (lock held). Its object lives on while referenced.
void Unlink(Guard& g, Window* w) {
  auto& s = Sys();
  auto& list = SiblingList(w);
  list.erase(std::remove(list.begin(), list.end(), w->handle), list.end());
  RemoveWindowTimers(w);
  if (w->queue) {
    // The queue must not go on naming a dead handle as its focus, its active window or one waiting
    // to be painted.
    w->queue->paint.erase(w->handle);
    if (w->queue->focus == w->handle) w->queue->focus = 0;
    if (w->queue->active == w->handle) w->queue->active = 0;
    // Messages posted to it go with it; input still queued for it is dropped on retrieval
    // (stale handle).
    const HWND hwnd = ToHwnd(w->handle);
    auto& posted = w->queue->posted;
    posted.erase(std::remove_if(posted.begin(), posted.end(),
                                [hwnd](const MSG& m) { return m.hwnd == hwnd; }),
                 posted.end());
  }
  if (s.foreground == w->handle) s.foreground = 0;
  if (s.capture == w->handle) s.capture = 0;
  WithdrawWindow(w);
  // Owned windows survive, but without an owner, so a walk up the owner chain never meets this
  // handle.
  for (auto& [h, o] : s.windows)
    if (o->owner == w->handle) o->owner = 0;
  // Matches the increment in CreateWindowExA; at zero the class can be unregistered.
  if (w->cls) w->cls->windows--;
  w->props.clear();
  w->update.clear();
  // The slot can hold a different handle, so it is cleared only when it is this window's.
  System::Found& slot = s.SlotOf(w->handle);
  if (slot.handle == w->handle) slot = {};
  // May drop the last reference, so w must not be used after this unless the caller holds a
  // shared_ptr of its own.
  s.windows.erase(w->handle);
}

void Destroy(HWND hwnd);

// With FALSE the message carries one RECT: the window rectangle goes in and the procedure leaves
// the client rectangle in it.
LRESULT NcCalcSize(HWND hwnd, RECT* r) {
  return Send(hwnd, WM_NCCALCSIZE, FALSE, reinterpret_cast<LPARAM>(r));
}

}  // namespace

namespace pf {
namespace win {

void ForgetThreadWindows(Guard& g, const std::shared_ptr<ThreadQueue>& q) {
  auto& s = Sys();
  // Handles are gathered first because Unlink erases from s.windows, which would upset a loop over
  // it. No messages are sent here, unlike in DestroyTree.
  std::vector<uint32_t> mine;
  for (auto& [h, w] : s.windows)
    if (w->queue == q) mine.push_back(h);
  // Children before parents so that every parent still exists while its children go.
  std::sort(mine.begin(), mine.end(), [](uint32_t a, uint32_t b) { return a > b; });
  for (uint32_t h : mine) {
    auto it = s.windows.find(h);
    if (it == s.windows.end()) continue;
    // Keeps the object alive past the erase in Unlink.
    auto keep = it->second;
    // Children of other threads under a parent of this thread become orphans: unlink them.
    for (uint32_t c : std::vector<uint32_t>(keep->children)) {
      auto ci = s.windows.find(c);
      if (ci != s.windows.end() && ci->second->queue != q) {
        // The orphan goes on as a hidden top-level window at the bottom of the list, as its own
        // thread may still be using it.
        ci->second->parent = 0;
        ci->second->style &= ~WS_VISIBLE;
        s.topLevel.push_back(c);
      }
    }
    keep->children.clear();
    // Cleared before Unlink asks for the sibling list, which a parent that is gone can't provide.
    if (keep->parent && !s.windows.count(keep->parent)) keep->parent = 0;
    Unlink(g, keep.get());
  }
}

}  // namespace win
}  // namespace pf

PF_EXTERN_C PF_API HWND CreateWindowExA(DWORD dwExStyle, LPCSTR lpClassName, LPCSTR lpWindowName,
                                        DWORD dwStyle, int X, int Y, int nWidth, int nHeight,
                                        HWND hWndParent, HMENU hMenu, HINSTANCE hInstance,
                                        LPVOID lpParam) try {
  GetBackend();  // a display, when there is one, is opened before the first window
  HWND hwnd;
  bool visible = (dwStyle & WS_VISIBLE) != 0;
  bool child = (dwStyle & WS_CHILD) != 0;
  HWND parentHwnd = nullptr, ownerHwnd = nullptr;
  {
    Guard g;
    auto& s = Sys();
    auto cls = FindClass(lpClassName, hInstance);
    if (!cls) {
      SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
      return nullptr;
    }
    bool messageOnly = hWndParent == HWND_MESSAGE;
    Window* parent = nullptr;
    pf::session::WindowRecord foreign;  // a parent in another process
    if (child && !messageOnly && !Find(hWndParent) && RemoteRecord(hWndParent, &foreign)) {
      // The caller's position is relative to the foreign parent's client area, so it is turned
      // into screen coordinates: X 10 under a client area that starts at 200 becomes 210.
      if (X != CW_USEDEFAULT) {  // this process keeps it as a top-level window
        X += foreign.client.left;
        Y += foreign.client.top;
      }
    } else if (child) {
      parent = messageOnly ? nullptr : Find(hWndParent);
      if (!parent) {
        // Tells a bad parent handle from a child style with no parent at all.
        SetLastError(hWndParent ? ERROR_INVALID_WINDOW_HANDLE : ERROR_TLW_WITH_WSCHILD);
        return nullptr;
      }
    } else if (hWndParent && !messageOnly) {
      Window* o = Find(hWndParent);
      if (!o) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return nullptr;
      }
      // An owner is always a top-level window: if a child is given, its root is used. The desktop
      // never becomes an owner.
      o = Root(o);
      if (o && !o->desktop) ownerHwnd = ToHwnd(o->handle);
    }
    if (parent && parent->desktop) parent = nullptr;  // a "child" of the desktop is top-level
    const uint32_t handle = NewWindowHandle(!(messageOnly && !parent));
    if (!handle) return nullptr;
    auto q = CurrentQueue(g);
    auto w = std::make_shared<Window>();
    w->handle = handle;
    w->cls = cls;
    // From here on the class can't be unregistered; Unlink takes the count back.
    cls->windows++;
    w->queue = q;
    w->tid = q->tid;
    w->parent = parent ? parent->handle : 0;
    w->owner = FromHwnd(ownerHwnd);
    // The window stays hidden through the creation messages; ShowWindow at the end makes it
    // visible if that was asked for.
    w->style = dwStyle & ~WS_VISIBLE;
    w->exStyle = dwExStyle;
    w->proc = cls->proc;
    w->instance = hInstance;
    w->messageOnly = messageOnly && !parent;
    w->foreignParent = foreign.handle;
    // One argument with two meanings: the id of a child window, the menu of any other.
    if (child)
      w->id = reinterpret_cast<LONG_PTR>(hMenu);
    else
      w->menu = hMenu;
    w->extra.assign(static_cast<size_t>(cls->wndExtra), 0);
    // Default places and sizes.
    int x = X, y = Y, cx = nWidth, cy = nHeight;
    if (!child) {
      PfScreenInfo scr = Screen();
      // A default x sets both coordinates and ignores the given y; the width does the same for the
      // height. On a 1024 by 768 screen the default size is 768 by 576.
      if (x == CW_USEDEFAULT) x = y = 0;
      if (cx == CW_USEDEFAULT) {
        cx = scr.width * 3 / 4;
        cy = scr.height * 3 / 4;
      }
    } else {
      if (x == CW_USEDEFAULT) x = y = 0;
      if (cx == CW_USEDEFAULT) cx = cy = 0;
    }
    if (cx < 0) cx = 0;
    if (cy < 0) cy = 0;
    w->rect = RECT{x, y, x + cx, y + cy};
    w->client = w->rect;
    w->normal = w->rect;
    hwnd = ToHwnd(w->handle);
    // From here Find resolves the handle, which the messages sent below depend on.
    s.windows.emplace(w->handle, w);
    if (parent) {
      parent->children.push_back(w->handle);  // bottom of the siblings
      parentHwnd = ToHwnd(parent->handle);
      PublishWindow(w.get());
    } else if (w->messageOnly) {
      s.messageOnly.insert(s.messageOnly.begin(), w->handle);
    } else {
      ZOrder(w.get(), HWND_TOP);  // below the topmost windows unless it is one
    }
  }

  CREATESTRUCTA cs{lpParam,     hInstance, hMenu, parentHwnd ? parentHwnd : ownerHwnd, 0,
                   0,           0,         0,     static_cast<LONG>(dwStyle),          lpWindowName,
                   lpClassName, dwExStyle};
  {
    Guard g;
    Window* w = Find(hwnd);
    // Taken from the window rather than the arguments, so the procedure sees the defaults already
    // worked out.
    cs.x = w->rect.left;
    cs.y = w->rect.top;
    cs.cx = w->rect.right - w->rect.left;
    cs.cy = w->rect.bottom - w->rect.top;
  }
  // Sizeable and overlapped top-level windows learn their tracking limits first.
  if (!child && ((dwStyle & WS_THICKFRAME) || !(dwStyle & WS_POPUP))) {
    MINMAXINFO mmi = QueryMinMaxInfo(hwnd, dwStyle, dwExStyle);
    // Overlapped windows without a sizing border are asked as well, but the limits are applied
    // only to those with one.
    if (dwStyle & WS_THICKFRAME) {
      ClampTrackSize(mmi, &cs.cx, &cs.cy);
      Guard g;
      if (Window* w = Find(hwnd)) {
        w->rect.right = w->rect.left + cs.cx;
        w->rect.bottom = w->rect.top + cs.cy;
        w->client = w->normal = w->rect;
      }
    }
  }

  // A refusal here skips WM_DESTROY and goes straight to WM_NCDESTROY and Unlink. Find is asked
  // again because the procedure may already have removed the window.
  if (!Send(hwnd, WM_NCCREATE, 0, reinterpret_cast<LPARAM>(&cs))) {
    Send(hwnd, WM_NCDESTROY, 0, 0);
    Guard g;
    if (Window* w = Find(hwnd)) Unlink(g, w);
    // Set last, so that nothing the handlers or the cleanup did replaces it.
    SetLastError(ERROR_GEN_FAILURE);
    return nullptr;
  }
  RECT r;
  {
    Guard g;
    Window* w = Find(hwnd);
    if (!w) return nullptr;
    r = w->rect;
  }
  NcCalcSize(hwnd, &r);
  {
    Guard g;
    Window* w = Find(hwnd);
    if (!w) return nullptr;
    w->client = r;
  }
  // By now the procedure may have created children, so the full Destroy is used rather than Unlink
  // alone.
  if (Send(hwnd, WM_CREATE, 0, reinterpret_cast<LPARAM>(&cs)) == -1) {
    if (IsWindow(hwnd)) Destroy(hwnd);
    SetLastError(ERROR_GEN_FAILURE);
    return nullptr;
  }
  // Each message may have destroyed the window, hence the repeated checks through to the end of
  // the function.
  if (!IsWindow(hwnd)) return nullptr;
  {
    RECT c;
    LPARAM pos;
    {
      Guard g;
      Window* w = Find(hwnd);
      c = w->client;
      pos = MAKELPARAM(c.left, c.top);
    }
    Send(hwnd, WM_SIZE, SIZE_RESTORED, MAKELPARAM(c.right - c.left, c.bottom - c.top));
    Send(hwnd, WM_MOVE, 0, pos);
  }
  // The state bits are taken off first so that ShowWindow starts from a restored window and makes
  // the change itself. WS_MINIMIZE wins when both are set.
  if (dwStyle & (WS_MAXIMIZE | WS_MINIMIZE)) {
    {
      Guard g;
      if (Window* w = Find(hwnd)) w->style &= ~(WS_MAXIMIZE | WS_MINIMIZE);
    }
    ShowWindow(hwnd, (dwStyle & WS_MINIMIZE) ? SW_SHOWMINNOACTIVE : SW_SHOWMAXIMIZED);
    if (!visible) {
      Guard g;
      if (Window* w = Find(hwnd)) w->style &= ~WS_VISIBLE;
    }
  }
  if (child) SendParentNotify(hwnd, WM_CREATE);
  if (!IsWindow(hwnd)) return nullptr;
  if (visible) ShowWindow(hwnd, SW_SHOW);
  return IsWindow(hwnd) ? hwnd : nullptr;
}
PF_BOUNDARY(nullptr)

// ---- destruction ------------------------------------------------------------------------------
namespace {

// Sends WM_DESTROY from the parent down and WM_NCDESTROY from the children up, so a parent still
// exists while its children are taken apart.
void DestroyTree(HWND hwnd) {
  Send(hwnd, WM_DESTROY, 0, 0);
  std::vector<uint32_t> kids;
  {
    Guard g;
    Window* w = Find(hwnd);
    if (!w) return;
    // A copy, because each child removes itself from w->children as it goes.
    kids = w->children;
    // Marked before any of them is handled, so a DestroyWindow call from a handler returns TRUE
    // instead of starting a second teardown.
    for (uint32_t k : kids)
      if (Window* c = Find(ToHwnd(k))) c->destroying = true;
  }
  for (uint32_t k : kids)
    if (IsWindow(ToHwnd(k))) DestroyTree(ToHwnd(k));
  Send(hwnd, WM_NCDESTROY, 0, 0);
  HMENU menu = nullptr;
  {
    Guard g;
    if (Window* w = Find(hwnd)) {
      if (!(w->style & WS_CHILD)) menu = w->menu;  // a child's "menu" is its id
      Unlink(g, w);
    }
  }
  // The menu bar goes with its window (the menu area has its own lock).
  if (menu && IsMenu(menu)) DestroyMenu(menu);
}

void Destroy(HWND hwnd) {
  bool child, visible;
  {
    Guard g;
    Window* w = Find(hwnd);
    if (!w) return;
    w->destroying = true;
    child = (w->style & WS_CHILD) != 0;
    visible = (w->style & WS_VISIBLE) != 0;
  }
  // Sent while the window still exists, so the parents can still query it.
  if (child) SendParentNotify(hwnd, WM_DESTROY);
  if (visible && IsWindow(hwnd)) {
    if (child)
      ShowWindow(hwnd, SW_HIDE);
    else
      SetWindowPos(hwnd, nullptr, 0, 0, 0, 0,
                   SWP_HIDEWINDOW | SWP_NOACTIVATE | SWP_NOZORDER | SWP_NOMOVE | SWP_NOSIZE);
  }
  // Owned windows of this thread go first; others merely lose their owner.
  std::vector<uint32_t> owned;
  HWND capture = nullptr;
  {
    Guard g;
    auto& s = Sys();
    Window* w = Find(hwnd);
    if (!w) return;
    // Collected first and destroyed after the lock is released, as each DestroyWindow call changes
    // s.topLevel. Windows of other threads are left out because DestroyWindow refuses them.
    for (uint32_t h : s.topLevel) {
      Window* o = Find(ToHwnd(h));
      if (o && o->owner == w->handle && o->tid == w->tid && !o->destroying) owned.push_back(h);
    }
    // Covers capture held by a descendant as well as by the window itself.
    if (s.capture && IsWithin(Find(ToHwnd(s.capture)), w)) capture = ToHwnd(s.capture);
  }
  for (uint32_t h : owned) DestroyWindow(ToHwnd(h));
  if (capture) ReleaseCapture();
  // Focus inside a window that goes away: nobody keeps it.
  {
    Guard g;
    Window* w = Find(hwnd);
    if (!w) return;
    auto q = w->queue;
    // Cleared without a message to the window that had the focus.
    if (q && q->focus && IsWithin(Find(ToHwnd(q->focus)), w)) q->focus = 0;
  }
  ActivateOther(hwnd);
  DestroyTree(hwnd);
}

}  // namespace

PF_EXTERN_C PF_API BOOL DestroyWindow(HWND hWnd) try {
  bool top;
  {
    Guard g;
    Window* w = FindOrFail(hWnd);
    if (!w) return FALSE;
    // A window can be destroyed only by the thread that created it, whose queue and message
    // handling the teardown uses.
    if (w->desktop || w->tid != CurrentQueue(g)->tid) {
      SetLastError(ERROR_ACCESS_DENIED);
      return FALSE;
    }
    // A nested call made while the window is being torn down counts as success and does nothing
    // more.
    if (w->destroying) return TRUE;
    top = !w->parent && !w->messageOnly;
  }
  const Backend* b = GetBackend();
  // Comes before Destroy, while the handle still resolves. Child and message-only windows are not
  // reported to the backend.
  if (top && b && b->window_destroyed) b->window_destroyed(hWnd);
  Destroy(hWnd);
  return TRUE;
}
PF_BOUNDARY(FALSE)

PF_EXTERN_C PF_API BOOL IsWindow(HWND hWnd) try {
  Guard g;
  pf::session::WindowRecord r;
  // A window of another process counts as well, so a TRUE result doesn't mean that Find will
  // return it.
  return Find(hWnd) || RemoteRecord(hWnd, &r) ? TRUE : FALSE;
}
PF_BOUNDARY(FALSE)
