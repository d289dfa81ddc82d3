// Window rectangles, coordinate mapping, the window at a point, finding and enumerating.
#include <algorithm>

#include "kernel/codepage_internal.h"
#include "user/winsys.h"
#include "windows.h"

using namespace pf::win;

// ---- rectangles and coordinates --------------------------------------------------------------
PF_EXTERN_C PF_API BOOL GetWindowRect(HWND hWnd, LPRECT lpRect) try {
  Guard g;
  Window* w = Find(hWnd);
  pf::session::WindowRecord r;
  // A handle this process doesn't own falls back to the session's record. `r` is filled just when
  // `w` is null, so the choice below must test `w` in the same way.
  if (!w && !RemoteRecord(hWnd, &r)) return FALSE;
  if (!lpRect) return FALSE;
  *lpRect = w ? WindowRectScreen(w) : r.rect;
  return TRUE;
}
PF_BOUNDARY(FALSE)

PF_EXTERN_C PF_API BOOL GetClientRect(HWND hWnd, LPRECT lpRect) try {
  Guard g;
  Window* w = Find(hWnd);
  pf::session::WindowRecord r;  // another process's window: its client area as it last told
  if (!w && !RemoteRecord(hWnd, &r)) return FALSE;
  if (!lpRect) return FALSE;
  // The stored client area carries a position, which the result drops: {4, 23, 204, 123} comes
  // back as {0, 0, 200, 100}. An inverted area gives a width or height of 0 rather than a negative
  // one.
  const RECT& client = w ? w->client : r.client;
  *lpRect = RECT{0, 0, std::max(0, static_cast<int>(client.right - client.left)),
                 std::max(0, static_cast<int>(client.bottom - client.top))};
  return TRUE;
}
PF_BOUNDARY(FALSE)

PF_EXTERN_C PF_API BOOL ClientToScreen(HWND hWnd, LPPOINT lpPoint) try {
  Guard g;
  // Unlike the two rectangle queries above, this has no fallback to a session record, so a window
  // of another process fails here.
  Window* w = FindOrFail(hWnd);
  if (!w || !lpPoint) return FALSE;
  POINT o = ClientOriginScreen(w);
  lpPoint->x += o.x;
  lpPoint->y += o.y;
  return TRUE;
}
PF_BOUNDARY(FALSE)

PF_EXTERN_C PF_API BOOL ScreenToClient(HWND hWnd, LPPOINT lpPoint) try {
  Guard g;
  Window* w = FindOrFail(hWnd);
  if (!w || !lpPoint) return FALSE;
  POINT o = ClientOriginScreen(w);
  lpPoint->x -= o.x;
  lpPoint->y -= o.y;
  return TRUE;
}
PF_BOUNDARY(FALSE)

PF_EXTERN_C PF_API int MapWindowPoints(HWND hWndFrom, HWND hWndTo, LPPOINT lpPoints,
                                       UINT cPoints) try {
  Guard g;
  // A null handle or the desktop leaves its origin at 0,0, which makes that side plain screen
  // coordinates.
  POINT from{0, 0}, to{0, 0};
  if (hWndFrom && hWndFrom != GetDesktopWindow()) {
    Window* w = FindOrFail(hWndFrom);
    // Both windows are resolved before the loop, so a failed lookup leaves the caller's points
    // untouched.
    if (!w) return 0;
    from = ClientOriginScreen(w);
  }
  if (hWndTo && hWndTo != GetDesktopWindow()) {
    Window* w = FindOrFail(hWndTo);
    if (!w) return 0;
    to = ClientOriginScreen(w);
  }
  // One offset serves all points. With origins at (100,50) and (30,20) it is (70,30), so the point
  // (5,5) becomes (75,35).
  LONG dx = from.x - to.x, dy = from.y - to.y;
  for (UINT i = 0; lpPoints && i < cPoints; i++) {
    lpPoints[i].x += dx;
    lpPoints[i].y += dy;
  }
  // Two windows with the same origin also return 0, so the cleared error code is what tells that
  // success from a failure.
  SetLastError(0);
  return MAKELONG(static_cast<WORD>(dx), static_cast<WORD>(dy));
}
PF_BOUNDARY(0)

// ---- windows at a point ----------------------------------------------------------------------
namespace {
bool Skipped(const std::vector<uint32_t>* skip, uint32_t h) {
  return skip && std::find(skip->begin(), skip->end(), h) != skip->end();
}

// The deepest window at a screen point, honouring flags (lock held).
Window* ChildAt(Window* parent, POINT screen, bool skipInvisible, bool skipDisabled,
                const std::vector<uint32_t>* skip) {
  // The first child that contains the point wins, so the list has to run from the topmost window
  // down. This looks one level deep; WindowAtPoint repeats it to descend.
  for (uint32_t h : parent->children) {
    Window* c = Find(ToHwnd(h));
    if (!c || Skipped(skip, h)) continue;
    if (skipInvisible && !(c->style & WS_VISIBLE)) continue;
    if (!Contains(WindowRectScreen(c), screen)) continue;
    // A disabled child still covers its siblings: the search stops and the parent takes the point.
    // WindowAtPoint reads getting its own window back as the end of the descent.
    if (skipDisabled && (c->style & WS_DISABLED)) return parent;
    return c;
  }
  return nullptr;
}

// A group box: a button of the BS_GROUPBOX type (lock held).
bool IsGroupBox(Window* w) {
  // Both names are folded, so "BUTTON" matches as well. The low four bits of the style hold the
  // button type, hence a comparison with the mask instead of a bit test.
  return w->cls && pf::SjisFoldCase(w->cls->name) == pf::SjisFoldCase("button") &&
         (w->style & 0x0F) == BS_GROUPBOX;
}
}  // namespace

namespace pf {
namespace win {
// Call with the lock held, and use the returned pointer only while it stays held.
Window* WindowAtPoint(POINT screen, const std::vector<uint32_t>* skip) {
  auto& s = Sys();
  Window* top = nullptr;
  for (uint32_t h : s.topLevel) {
    Window* w = Find(ToHwnd(h));
    if (w && !Skipped(skip, h) && (w->style & WS_VISIBLE) && Contains(w->rect, screen)) {
      top = w;
      break;
    }
  }
  if (!top) return nullptr;
  Window* cur = top;
  // A disabled top-level window is returned without looking at its children; WindowFromPoint turns
  // that into null.
  if (cur->style & WS_DISABLED) return cur;
  for (;;) {
    // A point on the frame or a scroll bar belongs to the window itself, even if a child's
    // rectangle reaches under it.
    if (!Contains(ClientRectScreen(cur), screen)) return cur;
    Window* c = ChildAt(cur, screen, true, true, skip);
    if (!c || c == cur) return cur;
    cur = c;
  }
}

HWND HitWindowAtPoint(POINT screen) {
  // Each transparent answer adds one handle and restarts the search from the top, so the next pass
  // finds a sibling beneath or the parent.
  std::vector<uint32_t> skip;
  for (;;) {
    HWND hwnd;
    bool ask;
    {
      // The lock covers just the lookup. The message below runs a window procedure, so the handle
      // and the decision to ask are copied out first.
      Guard g;
      Window* w = WindowAtPoint(screen, &skip);
      if (!w) return nullptr;
      hwnd = ToHwnd(w->handle);
      // Windows of the calling thread are asked where the point is on them; one that answers
      // HTTRANSPARENT is looked through to the window beneath.
      ask = w->tid == GetCurrentThreadId() && (w->style & WS_CHILD);
    }
    if (!ask ||
        SendMessageA(hwnd, WM_NCHITTEST, 0, MAKELPARAM(screen.x, screen.y)) != HTTRANSPARENT)
      return hwnd;
    skip.push_back(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(hwnd)));
  }
}
}  // namespace win
}  // namespace pf

PF_EXTERN_C PF_API HWND WindowFromPoint(POINT Point) try {
  // Runs before the guard is taken because it may send WM_NCHITTEST. The window can be gone by the
  // time it returns, so the handle is looked up again.
  HWND hwnd = HitWindowAtPoint(Point);
  Guard g;
  Window* w = Find(hwnd);
  if (!w || (w->style & WS_DISABLED)) return nullptr;
  return hwnd;
}
PF_BOUNDARY(nullptr)

PF_EXTERN_C PF_API HWND ChildWindowFromPointEx(HWND hwnd, POINT pt, UINT flags) try {
  Guard g;
  Window* w = FindOrFail(hwnd);
  if (!w) return nullptr;
  // Children are compared in screen coordinates, so the client point is shifted by the client
  // origin: (10,10) with the origin at (100,50) tests (110,60).
  POINT o = ClientOriginScreen(w);
  POINT scr{pt.x + o.x, pt.y + o.y};
  RECT client{o.x, o.y, o.x + (w->client.right - w->client.left),
              o.y + (w->client.bottom - w->client.top)};
  if (!w->desktop && !Contains(client, scr)) return nullptr;
  auto& kids = w->desktop ? Sys().topLevel : w->children;
  for (uint32_t h : kids) {
    Window* c = Find(ToHwnd(h));
    if (!c) continue;
    if ((flags & CWP_SKIPINVISIBLE) && !(c->style & WS_VISIBLE)) continue;
    // A skipped child uncovers the sibling beneath it, whereas ChildAt lets a disabled child stop
    // the search.
    if ((flags & CWP_SKIPDISABLED) && (c->style & WS_DISABLED)) continue;
    if ((flags & CWP_SKIPTRANSPARENT) && (c->exStyle & WS_EX_TRANSPARENT)) continue;
    // A group box only frames its controls: the point goes to what lies beneath it.
    if (IsGroupBox(c)) continue;
    if (Contains(WindowRectScreen(c), scr)) return ToHwnd(h);
  }
  // The point is in the client area but on no eligible child, so the window itself is the answer.
  // Grandchildren aren't searched.
  return hwnd;
}
PF_BOUNDARY(nullptr)

PF_EXTERN_C PF_API HWND ChildWindowFromPoint(HWND hWndParent, POINT Point) try {
  return ChildWindowFromPointEx(hWndParent, Point, CWP_ALL);
}
PF_BOUNDARY(nullptr)

// ---- finding and enumerating ------------------------------------------------------------------
namespace {
// A window's class and title against FindWindowExA's (null: any).
bool Matches(const std::string& cls, const std::string& text, LPCSTR wantClass, LPCSTR title) {
  if (wantClass) {
    // An atom is a small number in place of a string pointer and must not be read as text, so it
    // is turned into its class name first.
    std::string folded = IS_INTRESOURCE(wantClass)
                             ? AtomName(static_cast<ATOM>(reinterpret_cast<uintptr_t>(wantClass)))
                             : Fold(wantClass);
    if (pf::SjisFoldCase(cls) != folded) return false;
  }
  // The whole title has to match, ignoring case; part of a title isn't enough.
  return !title || Fold(title) == pf::SjisFoldCase(text);
}

// The windows FindWindowExA looks through, in z-order: the session's top-level windows, the
// message-only ones, a window's children (those of a window of another process are its
// process's windows made children of it).
struct Candidate {
  uint32_t handle;
  std::string cls, text;
};
// Call with the lock held. The names are copied into the result, so matching no longer touches the
// windows or records.
std::vector<Candidate> CandidatesOf(HWND parent) {
  std::vector<Candidate> v;
  auto& s = Sys();
  auto local = [&](const std::vector<uint32_t>& list) {
    for (uint32_t h : list)
      if (Window* w = Find(ToHwnd(h)); w && w->cls) v.push_back({h, w->cls->name, w->text});
  };
  // A record of a window living in this process takes its class and title from the window itself;
  // the recorded texts serve for windows of other processes.
  auto records = [&](const std::vector<pf::session::WindowRecord>& list) {
    for (auto& r : list)
      if (Window* w = Find(ToHwnd(r.handle)); w && w->cls)
        v.push_back({r.handle, w->cls->name, w->text});
      else if (!w)
        v.push_back({r.handle, r.cls, r.title});
  };
  bool top = !parent || parent == ToHwnd(s.desktop);
  if (top) {
    records(pf::session::TopLevels());
    // These go after the recorded windows. The handle check keeps a window that has a record from
    // being listed twice.
    for (uint32_t h : s.topLevel)  // windows without a record
      if (!Find(ToHwnd(h))->foreignParent &&
          std::none_of(v.begin(), v.end(), [h](auto& c) { return c.handle == h; }))
        local({h});
  } else if (parent == HWND_MESSAGE) {
    local(s.messageOnly);
  } else if (Window* p = Find(parent)) {
    local(p->children);
    records(pf::session::ChildrenOf(p->handle));
  } else {
    pf::session::WindowRecord r;
    if (RemoteRecord(parent, &r)) records(pf::session::ChildrenOf(r.handle));
  }
  return v;
}
}  // namespace

PF_EXTERN_C PF_API HWND FindWindowExA(HWND hWndParent, HWND hWndChildAfter, LPCSTR lpszClass,
                                      LPCSTR lpszWindow) try {
  if (hWndParent != HWND_MESSAGE && pf::session::NoRoom()) {  // the session's windows unseen
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  Guard g;
  auto& s = Sys();
  // An unknown parent ends the search here, before a list is built.
  if (hWndParent && hWndParent != ToHwnd(s.desktop) && hWndParent != HWND_MESSAGE &&
      !Find(hWndParent)) {
    pf::session::WindowRecord r;
    if (!RemoteRecord(hWndParent, &r)) return nullptr;
  }
  auto list = CandidatesOf(hWndParent);
  auto it = list.begin();
  // The search resumes behind this window, so passing each result back in walks through all
  // matches: after A in A, B, C it starts at B. A window that isn't in the list gives null.
  if (hWndChildAfter) {
    it = std::find_if(list.begin(), list.end(),
                      [&](auto& c) { return c.handle == FromHwnd(hWndChildAfter); });
    if (it == list.end()) return nullptr;
    ++it;
  }
  for (; it != list.end(); ++it)
    if (Matches(it->cls, it->text, lpszClass, lpszWindow)) return ToHwnd(it->handle);
  SetLastError(ERROR_FILE_NOT_FOUND);
  return nullptr;
}
PF_BOUNDARY(nullptr)

PF_EXTERN_C PF_API HWND FindWindowA(LPCSTR lpClassName, LPCSTR lpWindowName) try {
  return FindWindowExA(nullptr, nullptr, lpClassName, lpWindowName);
}
PF_BOUNDARY(nullptr)

PF_EXTERN_C PF_API BOOL EnumWindows(WNDENUMPROC lpEnumFunc, LPARAM lParam) try {
  if (pf::session::NoRoom()) {  // the session's windows unseen
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return FALSE;
  }
  // The callback may destroy windows later in the list, so each handle is checked again just
  // before its turn.
  for (HWND h : SessionTopLevels())
    if (IsWindow(h) && !lpEnumFunc(h, lParam)) return FALSE;
  return TRUE;
}
PF_BOUNDARY(FALSE)

namespace {
// Visits each window before its own children. A false from the callback travels up through every
// level and ends the whole walk.
bool EnumDescendants(HWND parent, WNDENUMPROC fn, LPARAM lp) {
  std::vector<uint32_t> kids;
  {
    Guard g;
    Window* w = Find(parent);
    // The callback may have destroyed the window just reported; that counts as an empty branch,
    // and its siblings still get their turn.
    if (!w) return true;
    // Copied so that the callbacks run without the lock and may change the live list.
    kids = w->desktop ? Sys().topLevel : w->children;
  }
  for (uint32_t h : kids) {
    if (!IsWindow(ToHwnd(h))) continue;
    if (!fn(ToHwnd(h), lp)) return false;
    if (!EnumDescendants(ToHwnd(h), fn, lp)) return false;
  }
  return true;
}
}  // namespace

PF_EXTERN_C PF_API BOOL EnumChildWindows(HWND hWndParent, WNDENUMPROC lpEnumFunc,
                                         LPARAM lParam) try {
  // A null parent reports top-level windows without their children, while the desktop's handle
  // goes through EnumDescendants and reports both.
  if (!hWndParent) return EnumWindows(lpEnumFunc, lParam);
  return EnumDescendants(hWndParent, lpEnumFunc, lParam) ? TRUE : FALSE;
}
PF_BOUNDARY(FALSE)

PF_EXTERN_C PF_API BOOL EnumThreadWindows(DWORD dwThreadId, WNDENUMPROC lpfn, LPARAM lParam) try {
  std::vector<uint32_t> list;
  {
    // The handles are gathered under the lock and reported after it is released. A thread without
    // top-level windows here gives TRUE with no callback.
    Guard g;
    for (uint32_t h : Sys().topLevel) {
      Window* w = Find(ToHwnd(h));
      if (w && w->tid == dwThreadId) list.push_back(h);
    }
  }
  for (uint32_t h : list)
    if (IsWindow(ToHwnd(h)) && !lpfn(ToHwnd(h), lParam)) return FALSE;
  return TRUE;
}
PF_BOUNDARY(FALSE)
