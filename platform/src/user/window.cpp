// Windows: text and identity, menus, relations (parents, owners, z-order neighbours), properties.
#include <algorithm>
#include <cstring>

#include "kernel/codepage_internal.h"
#include "user/winsys.h"

#ifndef ERROR_CONTROL_ID_NOT_FOUND
// Fallback for headers that lack this Win32 code; GetDlgItem reports it when no child has the id.
#define ERROR_CONTROL_ID_NOT_FOUND 1421L
#endif

namespace pf {
namespace win {

// max counts the terminator, so max 5 leaves room for 4 bytes. Longer text is cut at the length
// SjisCutLength gives, which must not exceed limit or the terminator would land outside the
// buffer. The result is the number of bytes copied without the terminator; a null buffer or a max
// of zero or less yields 0 and writes nothing.
int CopyText(const std::string& text, LPSTR buf, int max) {
  if (!buf || max <= 0) return 0;
  size_t limit = static_cast<size_t>(max - 1);
  size_t n = text.size() <= limit ? text.size() : SjisCutLength(text, limit);
  memcpy(buf, text.data(), n);
  buf[n] = 0;
  return static_cast<int>(n);
}

// Also false for a handle that Find doesn't know, so callers go on to the stored text or the
// session record. The lock is released on return, which lets them call Send without it.
bool SameThread(HWND hwnd) {
  Guard g;
  Window* w = Find(hwnd);
  return w && w->tid == CurrentQueue(g)->tid;
}

}  // namespace win
}  // namespace pf

using namespace pf::win;

// ---- text and identity ------------------------------------------------------------------------
PF_EXTERN_C PF_API BOOL SetWindowTextA(HWND hWnd, LPCSTR lpString) try {
  {
    // The inner block ends the lock before Send, because the window procedure runs arbitrary code
    // and must not do so under it.
    Guard g;
    if (!FindOrFail(hWnd)) return FALSE;
  }
  return Send(hWnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(lpString)) ? TRUE : FALSE;
}
PF_BOUNDARY(FALSE)

PF_EXTERN_C PF_API int GetWindowTextA(HWND hWnd, LPSTR lpString, int nMaxCount) try {
  // Emptied first so that the caller sees an empty string on the paths that fail.
  if (lpString && nMaxCount > 0) lpString[0] = 0;
  // A window of the calling thread is asked by message, so its procedure can supply the text. For
  // a window of another thread the stored text is copied and no message is sent, so the call
  // doesn't wait for that thread.
  if (SameThread(hWnd))
    return static_cast<int>(Send(hWnd, WM_GETTEXT, static_cast<WPARAM>(std::max(nMaxCount, 0)),
                                 reinterpret_cast<LPARAM>(lpString)));
  Guard g;
  Window* w = Find(hWnd);
  pf::session::WindowRecord r;
  if (!w) return RemoteRecord(hWnd, &r) ? CopyText(r.title, lpString, nMaxCount) : 0;
  return CopyText(w->text, lpString, nMaxCount);
}
PF_BOUNDARY(0)

PF_EXTERN_C PF_API int GetWindowTextLengthA(HWND hWnd) try {
  // Same split as in GetWindowTextA, so the length comes from the same source as the text.
  if (SameThread(hWnd)) return static_cast<int>(Send(hWnd, WM_GETTEXTLENGTH, 0, 0));
  Guard g;
  Window* w = Find(hWnd);
  pf::session::WindowRecord r;
  if (!w) return RemoteRecord(hWnd, &r) ? static_cast<int>(strlen(r.title)) : 0;
  return static_cast<int>(w->text.size());
}
PF_BOUNDARY(0)

PF_EXTERN_C PF_API DWORD GetWindowThreadProcessId(HWND hWnd, LPDWORD lpdwProcessId) try {
  Guard g;
  Window* w = Find(hWnd);
  if (!w) {
    pf::session::WindowRecord r;
    if (!RemoteRecord(hWnd, &r)) return 0;
    if (lpdwProcessId) *lpdwProcessId = static_cast<DWORD>(r.pid);
    return r.tid;
  }
  if (lpdwProcessId) *lpdwProcessId = GetCurrentProcessId();
  return w->tid;
}
PF_BOUNDARY(0)

PF_EXTERN_C PF_API int GetDlgCtrlID(HWND hWnd) try {
  Guard g;
  Window* w = FindOrFail(hWnd);
  // The id is set at creation only for WS_CHILD windows; for the others that argument was a menu.
  if (!w || !(w->style & WS_CHILD)) return 0;
  return static_cast<int>(w->id);
}
PF_BOUNDARY(0)

PF_EXTERN_C PF_API HWND GetDlgItem(HWND hDlg, int nIDDlgItem) try {
  Guard g;
  Window* w = FindOrFail(hDlg);
  if (!w) return nullptr;
  // Looks at direct children only, in list order, so the first one wins when two share an id.
  for (uint32_t c : w->children) {
    Window* k = Find(ToHwnd(c));
    if (k && static_cast<int>(k->id) == nIDDlgItem) return ToHwnd(c);
  }
  SetLastError(ERROR_CONTROL_ID_NOT_FOUND);
  return nullptr;
}
PF_BOUNDARY(nullptr)

PF_EXTERN_C PF_API HMENU GetMenu(HWND hWnd) try {
  Guard g;
  Window* w = FindOrFail(hWnd);
  // For a child window the creation argument that could have been a menu was stored as its id, so
  // there is none to return.
  if (!w || (w->style & WS_CHILD)) return nullptr;
  return w->menu;
}
PF_BOUNDARY(nullptr)

PF_EXTERN_C PF_API BOOL SetMenu(HWND hWnd, HMENU hMenu) try {
  {
    Guard g;
    Window* w = FindOrFail(hWnd);
    if (!w) return FALSE;
    if (w->style & WS_CHILD) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return FALSE;
    }
    // The previous menu is replaced, not destroyed; it remains the caller's to deal with. The
    // current one is destroyed with the window in DestroyTree.
    w->menu = hMenu;
  }
  // Done after the lock is released. SWP_FRAMECHANGED has the frame worked out again, since a menu
  // bar takes space from the client area.
  SetWindowPos(hWnd, nullptr, 0, 0, 0, 0,
               SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
  return TRUE;
}
PF_BOUNDARY(FALSE)

// ---- relations --------------------------------------------------------------------------------
PF_EXTERN_C PF_API HWND GetParent(HWND hWnd) try {
  Guard g;
  Window* w = FindOrFail(hWnd);
  if (!w) return nullptr;
  // WS_CHILD is tested first, so a window with both bits reports its parent. A window with neither
  // bit gets null even when it has an owner.
  if (w->style & WS_CHILD) return ToHwnd(w->parent);
  if (w->style & WS_POPUP) return ToHwnd(w->owner);
  return nullptr;
}
PF_BOUNDARY(nullptr)

PF_EXTERN_C PF_API HWND GetAncestor(HWND hwnd, UINT gaFlags) try {
  Guard g;
  auto& s = Sys();
  Window* w = FindOrFail(hwnd);
  if (!w || w->desktop) return nullptr;
  switch (gaFlags) {
    case GA_PARENT:
      // A top-level window reports the desktop as its parent, while a message-only window without
      // a parent reports none.
      return ToHwnd(w->parent ? w->parent : (w->messageOnly ? 0 : s.desktop));
    case GA_ROOT:
      return ToHwnd(Root(w)->handle);
    case GA_ROOTOWNER: {
      Window* r = Root(w);
      // Alternates between owner and root: the owner may itself be a child by now, so its root is
      // taken before the next owner is looked up. An owner that no longer resolves ends the climb
      // at the last window found.
      while (r->owner) {
        Window* o = Find(ToHwnd(r->owner));
        if (!o) break;
        r = Root(o);
      }
      return ToHwnd(r->handle);
    }
    default:
      SetLastError(ERROR_INVALID_PARAMETER);
      return nullptr;
  }
}
PF_BOUNDARY(nullptr)

PF_EXTERN_C PF_API HWND SetParent(HWND hWndChild, HWND hWndNewParent) try {
  HWND old;
  {
    Guard g;
    auto& s = Sys();
    Window* w = FindOrFail(hWndChild);
    if (!w || w->desktop) return nullptr;
    Window* np = hWndNewParent ? FindOrFail(hWndNewParent) : Find(ToHwnd(s.desktop));
    if (!np) return nullptr;
    // A new parent that is the window itself or lies inside it would close a loop in the parent
    // chain, and walks up that chain would not end.
    if (IsWithin(np, w)) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return nullptr;
    }
    old = ToHwnd(w->parent ? w->parent : s.desktop);
    // Both rectangles are taken in screen coordinates before the links change, because w->rect and
    // w->client are relative to the old parent.
    RECT scr = WindowRectScreen(w);
    RECT cscr = ClientRectScreen(w);
    // The list depends on the current parent, so the window has to leave it before w->parent is
    // changed.
    auto& list = SiblingList(w);
    list.erase(std::remove(list.begin(), list.end(), w->handle), list.end());
    if (np->desktop) {
      w->parent = 0;
      w->messageOnly = false;
      s.topLevel.insert(s.topLevel.begin(), w->handle);
    } else {
      w->parent = np->handle;
      w->owner = 0;
      // The front of the list is the top of the z-order; a newly created child is added at the
      // back instead.
      np->children.insert(np->children.begin(), w->handle);
    }
    // Keep the window where it is on the screen.
    POINT o = ParentOriginScreen(w);
    // ParentOriginScreen now answers for the new parent. A window at screen left 300 under a
    // parent whose origin is 250 gets a left of 50, and so stays where it was.
    w->rect = RECT{scr.left - o.x, scr.top - o.y, scr.right - o.x, scr.bottom - o.y};
    w->client = RECT{cscr.left - o.x, cscr.top - o.y, cscr.right - o.x, cscr.bottom - o.y};
    if (w->parent)
      PublishWindow(w);
    else
      RestackWindow(w);
  }
  // Runs after the block above has released the lock.
  InvalidateRect(hWndChild, nullptr, TRUE);
  return old;
}
PF_BOUNDARY(nullptr)

namespace {
// GetWindow on a window of another process: its owner, its children in this process or
// another, its place among the session's top-level windows.
HWND RemoteGetWindow(HWND hwnd, UINT cmd) {
  pf::session::WindowRecord r;
  if (!RemoteRecord(hwnd, &r)) return nullptr;
  switch (cmd) {
    case GW_OWNER:
      return ToHwnd(r.owner);
    case GW_CHILD: {
      auto kids = pf::session::ChildrenOf(r.handle);
      return kids.empty() ? nullptr : ToHwnd(kids.front().handle);
    }
    default:
      return nullptr;
  }
}

// The z-order neighbour of `hwnd` in `list` for GW_HWNDFIRST/LAST/NEXT/PREV.
template <class List, class Key>
HWND Neighbour(const List& list, Key key, UINT cmd) {
  // First and last don't need the key to be in the list; next and previous do, and return null
  // without it. In the list 7, 5, 9 the next of 5 is 9 and the previous is 7, while the next of 9
  // and the previous of 7 are null.
  if (list.empty()) return nullptr;
  if (cmd == GW_HWNDFIRST) return ToHwnd(list.front());
  if (cmd == GW_HWNDLAST) return ToHwnd(list.back());
  auto it = std::find(list.begin(), list.end(), key);
  if (it == list.end()) return nullptr;
  if (cmd == GW_HWNDNEXT) return ++it == list.end() ? nullptr : ToHwnd(*it);
  return it == list.begin() ? nullptr : ToHwnd(*--it);
}
}  // namespace

PF_EXTERN_C PF_API HWND GetWindow(HWND hWnd, UINT uCmd) try {
  Guard g;
  auto& s = Sys();
  Window* w = Find(hWnd);
  bool zCmd =
      uCmd == GW_HWNDFIRST || uCmd == GW_HWNDLAST || uCmd == GW_HWNDNEXT || uCmd == GW_HWNDPREV;
  if (!w) {
    pf::session::WindowRecord r;
    // A top-level window of another process is placed by the session-wide list. One that has a
    // parent falls through to RemoteGetWindow, which returns null for the z-order commands.
    if (zCmd && RemoteRecord(hWnd, &r) && !r.parent) {
      std::vector<uint32_t> list;
      for (HWND h : SessionTopLevelsLocked()) list.push_back(FromHwnd(h));
      return Neighbour(list, r.handle, uCmd);
    }
    return RemoteGetWindow(hWnd, uCmd);
  }
  switch (uCmd) {
    case GW_CHILD: {
      // The desktop's children are the top-level windows of the whole session, not just those of
      // this process.
      if (w->desktop) {
        auto all = SessionTopLevelsLocked();
        return all.empty() ? nullptr : all.front();
      }
      // Children known to this process come first; the session is asked only when there are none.
      if (!w->children.empty()) return ToHwnd(w->children.front());
      auto kids = pf::session::ChildrenOf(w->handle);  // windows of other processes
      return kids.empty() ? nullptr : ToHwnd(kids.front().handle);
    }
    case GW_OWNER:
      return ToHwnd(w->owner);
    case GW_HWNDFIRST:
    case GW_HWNDLAST:
    case GW_HWNDNEXT:
    case GW_HWNDPREV: {
      if (w->desktop) return nullptr;
      // Neighbours of a top-level window may belong to other processes, so the session list is
      // used. Children and message-only windows stay within their own sibling list.
      if (!w->parent && !w->messageOnly) {
        std::vector<uint32_t> list;
        for (HWND h : SessionTopLevelsLocked()) list.push_back(FromHwnd(h));
        return Neighbour(list, w->handle, uCmd);
      }
      return Neighbour(SiblingList(w), w->handle, uCmd);
    }
    case GW_ENABLEDPOPUP: {
      // Returns the first visible, enabled window in list order that this window owns directly;
      // popups owned by those popups don't count.
      for (uint32_t h : s.topLevel) {
        Window* o = Find(ToHwnd(h));
        if (o && o->owner == w->handle && (o->style & WS_VISIBLE) && !(o->style & WS_DISABLED))
          return ToHwnd(h);
      }
      return nullptr;
    }
    default:
      SetLastError(ERROR_INVALID_PARAMETER);
      return nullptr;
  }
}
PF_BOUNDARY(nullptr)

PF_EXTERN_C PF_API HWND GetTopWindow(HWND hWnd) try {
  return GetWindow(hWnd ? hWnd : GetDesktopWindow(), GW_CHILD);
}
PF_BOUNDARY(nullptr)
PF_EXTERN_C PF_API HWND GetNextWindow(HWND hWnd, UINT wCmd) { return GetWindow(hWnd, wCmd); }

PF_EXTERN_C PF_API BOOL IsChild(HWND hWndParent, HWND hWnd) try {
  Guard g;
  Window* w = Find(hWnd);
  uint32_t p = FromHwnd(hWndParent);
  // Every step up needs WS_CHILD, so a popup is not a child of its owner. The test starts at the
  // parent, so a window is not its own child.
  while (w && (w->style & WS_CHILD) && w->parent) {
    if (w->parent == p) return TRUE;
    w = Parent(w);
  }
  return FALSE;
}
PF_BOUNDARY(FALSE)

PF_EXTERN_C PF_API HWND GetDesktopWindow(void) { return ToHwnd(Sys().desktop); }

PF_EXTERN_C PF_API BOOL BringWindowToTop(HWND hWnd) try {
  return SetWindowPos(hWnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
}
PF_BOUNDARY(FALSE)

// ---- properties -------------------------------------------------------------------------------
namespace {
// The prefix keeps the two kinds of name apart: the integer 49 becomes #49, while the string 49
// starts with a dollar sign. String names pass through Fold, so names that fold alike share one
// entry.
std::string PropKey(LPCSTR name) {
  if (IS_INTRESOURCE(name)) return "#" + std::to_string(reinterpret_cast<uintptr_t>(name));
  return "$" + Fold(name);
}
}  // namespace

PF_EXTERN_C PF_API BOOL SetPropA(HWND hWnd, LPCSTR lpString, HANDLE hData) try {
  Guard g;
  Window* w = FindOrFail(hWnd);
  // A null name would count as an integer resource in PropKey and become #0, so it is turned away
  // here.
  if (!w || !lpString) return FALSE;
  // Replaces a value already stored under the name. Only the handle is kept; the window never
  // frees what it refers to, not even when Unlink clears the table.
  w->props[PropKey(lpString)] = hData;
  return TRUE;
}
PF_BOUNDARY(FALSE)

PF_EXTERN_C PF_API HANDLE GetPropA(HWND hWnd, LPCSTR lpString) try {
  Guard g;
  Window* w = FindOrFail(hWnd);
  if (!w || !lpString) return nullptr;
  auto it = w->props.find(PropKey(lpString));
  // A property stored as null can't be told from a missing one.
  return it == w->props.end() ? nullptr : it->second;
}
PF_BOUNDARY(nullptr)

PF_EXTERN_C PF_API HANDLE RemovePropA(HWND hWnd, LPCSTR lpString) try {
  Guard g;
  Window* w = FindOrFail(hWnd);
  if (!w || !lpString) return nullptr;
  auto it = w->props.find(PropKey(lpString));
  if (it == w->props.end()) return nullptr;
  // Copied out first, because erase invalidates the iterator.
  HANDLE h = it->second;
  w->props.erase(it);
  return h;
}
PF_BOUNDARY(nullptr)
