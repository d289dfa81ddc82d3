// Windows: the window table, classes, creation and destruction, longs, text, relations,
// geometry, visibility, focus and activation, capture, enumeration, properties, metrics and
// the default window procedure.
#include <algorithm>
#include <cstring>
#include <ctime>

#include "platform/menus.h"
#include "user/user_internal.h"

#ifndef ERROR_CONTROL_ID_NOT_FOUND
#define ERROR_CONTROL_ID_NOT_FOUND 1421L
#endif

namespace pf {
namespace win {

// ---- the system and its lock ----------------------------------------------------------------
System& Sys() {
  static System* sys = [] {
    auto* s = new System;  // lives for the whole process
    auto d = std::make_shared<Window>();
    d->handle = s->nextHandle;
    s->nextHandle += 2;
    d->desktop = true;
    d->style = WS_VISIBLE | WS_CLIPCHILDREN | WS_CLIPSIBLINGS;
    d->rect = d->client = {0, 0, s->screen.width, s->screen.height};
    s->desktop = d->handle;
    s->windows.emplace(d->handle, d);
    return s;
  }();
  return *sys;
}

Guard::Guard() : lock_(Sys().lock) {}
Guard::~Guard() = default;
void Guard::lock() { lock_.lock(); }
void Guard::unlock() { lock_.unlock(); }
// The window-system lock may be held while the sync lock is taken (never the other way:
// QueueWaitable reads only atomics).
void Guard::Wake(const std::shared_ptr<ThreadQueue>& q, DWORD bits) {
  if (!q) return;
  q->changed |= bits;
  q->changedBits.store(q->changed);
  q->wakeBits.store(QueueBits(*q));
  q->cv.notify_all();
  if (q->msgWaiters.load() > 0) {
    std::lock_guard<std::mutex> s(SyncLock());
    for (auto* w : q->waitables) w->NotifyWaiters();
  }
}

Window* Find(HWND hwnd) {
  auto& s = Sys();
  auto it = s.windows.find(FromHwnd(hwnd));
  if (it == s.windows.end() || !hwnd) return nullptr;
  return it->second.get();
}
Window* FindOrFail(HWND hwnd) {
  Window* w = Find(hwnd);
  if (!w) SetLastError(ERROR_INVALID_WINDOW_HANDLE);
  return w;
}
std::shared_ptr<Window> FindShared(HWND hwnd) {
  auto& s = Sys();
  auto it = s.windows.find(FromHwnd(hwnd));
  if (it == s.windows.end() || !hwnd) return nullptr;
  return it->second;
}

DWORD Now() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<DWORD>(static_cast<uint64_t>(ts.tv_sec) * 1000u +
                            static_cast<uint64_t>(ts.tv_nsec) / 1000000u);
}

PfScreenInfo Screen() {
  auto& s = Sys();
  std::lock_guard<std::mutex> l(s.screenLock);
  return s.screen;
}

std::string Fold(const char* s) { return s ? SjisFoldCase(s) : std::string(); }

std::vector<uint32_t>& SiblingList(Window* w) {
  auto& s = Sys();
  if (w->parent) return Find(ToHwnd(w->parent))->children;
  return w->messageOnly ? s.messageOnly : s.topLevel;
}

bool IsVisibleChain(Window* w) {
  while (w) {
    if (!(w->style & WS_VISIBLE)) return false;
    if (!w->parent) return true;
    w = Find(ToHwnd(w->parent));
  }
  return false;
}

Window* Root(Window* w) {
  while (w && w->parent) w = Find(ToHwnd(w->parent));
  return w;
}

POINT ClientOriginScreen(Window* w) {
  POINT p{0, 0};
  while (w) {
    p.x += w->client.left;
    p.y += w->client.top;
    w = w->parent ? Find(ToHwnd(w->parent)) : nullptr;
  }
  return p;
}

static POINT ParentOriginScreen(Window* w) {
  if (!w->parent) return POINT{0, 0};
  return ClientOriginScreen(Find(ToHwnd(w->parent)));
}

RECT WindowRectScreen(Window* w) {
  POINT o = ParentOriginScreen(w);
  return RECT{w->rect.left + o.x, w->rect.top + o.y, w->rect.right + o.x, w->rect.bottom + o.y};
}
RECT ClientRectScreen(Window* w) {
  POINT o = ParentOriginScreen(w);
  return RECT{w->client.left + o.x, w->client.top + o.y, w->client.right + o.x,
              w->client.bottom + o.y};
}

ATOM AtomOf(const std::string& folded, bool add) {
  auto& s = Sys();
  auto it = s.atoms.find(folded);
  if (it != s.atoms.end()) return it->second;
  if (!add || s.nextAtom == 0xFFFF) return 0;
  ATOM a = s.nextAtom++;
  s.atoms.emplace(folded, a);
  return a;
}
std::string AtomName(ATOM a) {
  for (auto& [name, atom] : Sys().atoms)
    if (atom == a) return name;
  return std::string();
}

// Classic-look frame metrics.
namespace metrics {
constexpr int kBorder = 1, kDlgFrame = 3, kFrame = 4, kEdge = 2, kCaption = 19, kSmCaption = 15,
              kMenu = 19, kScroll = 16;
}

RECT FrameInsets(DWORD style, DWORD exStyle, bool menuBar) {
  using namespace metrics;
  RECT r{0, 0, 0, 0};
  int frame = 0;
  if (style & WS_THICKFRAME)
    frame = kFrame;
  else if ((style & WS_DLGFRAME) || (exStyle & WS_EX_DLGMODALFRAME))
    frame = kDlgFrame;
  else if (style & WS_BORDER)
    frame = kBorder;
  r.left = r.top = r.right = r.bottom = frame;
  if ((style & WS_CAPTION) == WS_CAPTION)
    r.top += (exStyle & WS_EX_TOOLWINDOW) ? kSmCaption : kCaption;
  if (menuBar) r.top += kMenu;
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

static bool HasMenuBar(Window* w) { return !(w->style & WS_CHILD) && w->menu != nullptr; }

}  // namespace win
}  // namespace pf

using namespace pf::win;

// ---- classes ----------------------------------------------------------------------------------
namespace {

std::shared_ptr<WindowClass> FindClass(LPCSTR name, HINSTANCE inst, bool exactOnly = false) {
  auto& s = Sys();
  std::string folded;
  if (IS_INTRESOURCE(name)) {
    folded = AtomName(static_cast<ATOM>(reinterpret_cast<uintptr_t>(name)));
    if (folded.empty()) return nullptr;
  } else {
    if (!name) return nullptr;
    folded = Fold(name);
  }
  std::shared_ptr<WindowClass> global, any;
  for (auto& c : s.classes) {
    if (c->folded != folded) continue;
    if (!(c->style & CS_GLOBALCLASS) && c->instance == inst) return c;
    if ((c->style & CS_GLOBALCLASS) && !global) global = c;
    if (!any) any = c;
  }
  if (global) return global;
  return exactOnly ? nullptr : any;
}

ATOM Register(const WNDCLASSEXA& wc) {
  if (!wc.lpszClassName || IS_INTRESOURCE(wc.lpszClassName) || !*wc.lpszClassName ||
      wc.cbClsExtra < 0 || wc.cbWndExtra < 0 || wc.cbClsExtra > 40000 ||
      wc.cbWndExtra > 40000 || !wc.lpfnWndProc) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  Guard g;
  auto& s = Sys();
  std::string folded = Fold(wc.lpszClassName);
  bool global = (wc.style & CS_GLOBALCLASS) != 0;
  for (auto& c : s.classes) {
    if (c->folded != folded) continue;
    bool cglobal = (c->style & CS_GLOBALCLASS) != 0;
    if ((global && cglobal) || (!global && !cglobal && c->instance == wc.hInstance)) {
      SetLastError(ERROR_CLASS_ALREADY_EXISTS);
      return 0;
    }
  }
  ATOM atom = AtomOf(folded, true);
  if (!atom) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return 0;
  }
  auto c = std::make_shared<WindowClass>();
  c->atom = atom;
  c->name = wc.lpszClassName;
  c->folded = folded;
  c->style = wc.style;
  c->proc = wc.lpfnWndProc;
  c->clsExtra = wc.cbClsExtra;
  c->wndExtra = wc.cbWndExtra;
  c->instance = wc.hInstance;
  c->icon = wc.hIcon;
  c->iconSmall = wc.hIconSm;
  c->cursor = wc.hCursor;
  c->background = wc.hbrBackground;
  if (IS_INTRESOURCE(wc.lpszMenuName)) {
    c->menuName = wc.lpszMenuName;
  } else {
    c->menuNameText = wc.lpszMenuName;
    c->menuName = c->menuNameText.c_str();
  }
  c->extra.assign(static_cast<size_t>(wc.cbClsExtra), 0);
  s.classes.push_back(c);
  return atom;
}

void FillClassInfo(const WindowClass& c, WNDCLASSEXA* wc) {
  wc->style = c.style;
  wc->lpfnWndProc = c.proc;
  wc->cbClsExtra = c.clsExtra;
  wc->cbWndExtra = c.wndExtra;
  wc->hInstance = c.instance;
  wc->hIcon = c.icon;
  wc->hCursor = c.cursor;
  wc->hbrBackground = c.background;
  wc->lpszMenuName = c.menuName;
  wc->lpszClassName = c.name.c_str();  // valid while the class is registered
  wc->hIconSm = c.iconSmall;
}

}  // namespace

PF_EXTERN_C PF_API ATOM RegisterClassExA(const WNDCLASSEXA* lpwcx) {
  if (!lpwcx || lpwcx->cbSize != sizeof(WNDCLASSEXA)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  return Register(*lpwcx);
}

PF_EXTERN_C PF_API ATOM RegisterClassA(const WNDCLASSA* wc) {
  if (!wc) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  WNDCLASSEXA ex{sizeof(WNDCLASSEXA), wc->style, wc->lpfnWndProc, wc->cbClsExtra, wc->cbWndExtra,
                 wc->hInstance, wc->hIcon, wc->hCursor, wc->hbrBackground, wc->lpszMenuName,
                 wc->lpszClassName, nullptr};
  return Register(ex);
}

PF_EXTERN_C PF_API BOOL UnregisterClassA(LPCSTR lpClassName, HINSTANCE hInstance) {
  Guard g;
  auto c = FindClass(lpClassName, hInstance, true);
  if (!c) {
    SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
    return FALSE;
  }
  if (c->windows > 0) {
    SetLastError(ERROR_CLASS_HAS_WINDOWS);
    return FALSE;
  }
  auto& v = Sys().classes;
  v.erase(std::remove(v.begin(), v.end(), c), v.end());
  return TRUE;
}

PF_EXTERN_C PF_API BOOL GetClassInfoExA(HINSTANCE hInstance, LPCSTR lpszClass,
                                        LPWNDCLASSEXA lpwcx) {
  Guard g;
  auto c = FindClass(lpszClass, hInstance);
  if (!c || !lpwcx) {
    SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
    return FALSE;
  }
  FillClassInfo(*c, lpwcx);
  return c->atom;
}

PF_EXTERN_C PF_API BOOL GetClassInfoA(HINSTANCE hInstance, LPCSTR lpClassName,
                                      LPWNDCLASSA lpWndClass) {
  WNDCLASSEXA ex{};
  BOOL r = GetClassInfoExA(hInstance, lpClassName, &ex);
  if (!r || !lpWndClass) return r;
  *lpWndClass = WNDCLASSA{ex.style, ex.lpfnWndProc, ex.cbClsExtra, ex.cbWndExtra, ex.hInstance,
                          ex.hIcon, ex.hCursor, ex.hbrBackground, ex.lpszMenuName,
                          ex.lpszClassName};
  return r;
}

PF_EXTERN_C PF_API int GetClassNameA(HWND hWnd, LPSTR lpClassName, int nMaxCount) {
  Guard g;
  Window* w = FindOrFail(hWnd);
  if (!w || !lpClassName || nMaxCount <= 0) return 0;
  std::string name = w->desktop ? "#32769" : w->cls->name;
  size_t n = std::min(name.size(), static_cast<size_t>(nMaxCount - 1));
  memcpy(lpClassName, name.data(), n);
  lpClassName[n] = 0;
  return static_cast<int>(n);
}

namespace {
bool ClassLong(HWND hWnd, int index, bool set, LONG_PTR value, size_t width, ULONG_PTR* old) {
  Guard g;
  Window* w = FindOrFail(hWnd);
  if (!w) return false;
  if (w->desktop) {
    SetLastError(ERROR_ACCESS_DENIED);
    return false;
  }
  WindowClass& c = *w->cls;
  if (index >= 0) {
    if (static_cast<size_t>(index) + width > c.extra.size()) {
      SetLastError(ERROR_INVALID_INDEX);
      return false;
    }
    ULONG_PTR v = 0;
    memcpy(&v, c.extra.data() + index, width);
    *old = v;
    if (set) memcpy(c.extra.data() + index, &value, width);
    return true;
  }
  switch (index) {
    case GCL_STYLE: *old = c.style; if (set) c.style = static_cast<UINT>(value); return true;
    case GCL_CBWNDEXTRA: *old = static_cast<ULONG_PTR>(c.wndExtra); if (set) c.wndExtra = static_cast<int>(value); return true;
    case GCL_CBCLSEXTRA: *old = static_cast<ULONG_PTR>(c.clsExtra); return true;
    case GCW_ATOM: *old = c.atom; return true;
    case GCLP_MENUNAME: *old = reinterpret_cast<ULONG_PTR>(c.menuName); return !set;
    case GCLP_HBRBACKGROUND: *old = reinterpret_cast<ULONG_PTR>(c.background); if (set) c.background = reinterpret_cast<HBRUSH>(value); return true;
    case GCLP_HCURSOR: *old = reinterpret_cast<ULONG_PTR>(c.cursor); if (set) c.cursor = reinterpret_cast<HCURSOR>(value); return true;
    case GCLP_HICON: *old = reinterpret_cast<ULONG_PTR>(c.icon); if (set) c.icon = reinterpret_cast<HICON>(value); return true;
    case GCLP_HICONSM: *old = reinterpret_cast<ULONG_PTR>(c.iconSmall); if (set) c.iconSmall = reinterpret_cast<HICON>(value); return true;
    case GCLP_HMODULE: *old = reinterpret_cast<ULONG_PTR>(c.instance); if (set) c.instance = reinterpret_cast<HINSTANCE>(value); return true;
    case GCLP_WNDPROC: *old = reinterpret_cast<ULONG_PTR>(c.proc); if (set && value) c.proc = reinterpret_cast<WNDPROC>(value); return true;
    default: SetLastError(ERROR_INVALID_INDEX); return false;
  }
}
}  // namespace

PF_EXTERN_C PF_API ULONG_PTR GetClassLongPtrA(HWND hWnd, int nIndex) {
  ULONG_PTR v = 0;
  return ClassLong(hWnd, nIndex, false, 0, sizeof(LONG_PTR), &v) ? v : 0;
}
PF_EXTERN_C PF_API ULONG_PTR SetClassLongPtrA(HWND hWnd, int nIndex, LONG_PTR dwNewLong) {
  ULONG_PTR v = 0;
  return ClassLong(hWnd, nIndex, true, dwNewLong, sizeof(LONG_PTR), &v) ? v : 0;
}
PF_EXTERN_C PF_API DWORD GetClassLongA(HWND hWnd, int nIndex) {
  ULONG_PTR v = 0;
  return ClassLong(hWnd, nIndex, false, 0, sizeof(LONG), &v) ? static_cast<DWORD>(v) : 0;
}
PF_EXTERN_C PF_API DWORD SetClassLongA(HWND hWnd, int nIndex, LONG dwNewLong) {
  ULONG_PTR v = 0;
  return ClassLong(hWnd, nIndex, true, dwNewLong, sizeof(LONG), &v) ? static_cast<DWORD>(v) : 0;
}

// ---- creation ---------------------------------------------------------------------------------
namespace {

void SendParentNotify(HWND hwnd, UINT event) {
  HWND cur = hwnd;
  for (;;) {
    HWND parent;
    LONG_PTR id;
    {
      Guard g;
      Window* w = Find(cur);
      if (!w || !(w->style & WS_CHILD) || (w->exStyle & WS_EX_NOPARENTNOTIFY) || !w->parent)
        return;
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
    w->queue->paint.erase(w->handle);
    if (w->queue->focus == w->handle) w->queue->focus = 0;
    if (w->queue->active == w->handle) w->queue->active = 0;
    // Input still queued for it is dropped on retrieval (stale handle).
  }
  if (s.foreground == w->handle) s.foreground = 0;
  if (s.capture == w->handle) s.capture = 0;
  for (auto& [h, o] : s.windows)
    if (o->owner == w->handle) o->owner = 0;
  if (w->cls) w->cls->windows--;
  w->props.clear();
  w->update.clear();
  s.windows.erase(w->handle);
}

void Destroy(HWND hwnd);

LRESULT NcCalcSize(HWND hwnd, RECT* r) {
  return Send(hwnd, WM_NCCALCSIZE, FALSE, reinterpret_cast<LPARAM>(r));
}

// Fills the default tracking limits for a frame of this style and lets the window adjust them.
MINMAXINFO QueryMinMaxInfo(HWND hwnd, DWORD style, DWORD exStyle) {
  MINMAXINFO mmi{};
  RECT ins = FrameInsets(style, exStyle, false);
  PfScreenInfo scr;
  PfGetScreen(&scr);
  mmi.ptMaxSize = {scr.width + ins.left + ins.right, scr.height + ins.top + ins.bottom};
  mmi.ptMaxPosition = {-ins.left, -ins.top};
  mmi.ptMinTrackSize = {GetSystemMetrics(SM_CXMINTRACK), GetSystemMetrics(SM_CYMINTRACK)};
  mmi.ptMaxTrackSize = {GetSystemMetrics(SM_CXMAXTRACK), GetSystemMetrics(SM_CYMAXTRACK)};
  Send(hwnd, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&mmi));
  return mmi;
}

}  // namespace

namespace pf {
namespace win {

void ForgetThreadWindows(Guard& g, const std::shared_ptr<ThreadQueue>& q) {
  auto& s = Sys();
  std::vector<uint32_t> mine;
  for (auto& [h, w] : s.windows)
    if (w->queue == q) mine.push_back(h);
  // Children before parents so that every parent still exists while its children go.
  std::sort(mine.begin(), mine.end(), [](uint32_t a, uint32_t b) { return a > b; });
  for (uint32_t h : mine) {
    auto it = s.windows.find(h);
    if (it == s.windows.end()) continue;
    auto keep = it->second;
    // Children of other threads under a parent of this thread become orphans: unlink them.
    for (uint32_t c : std::vector<uint32_t>(keep->children)) {
      auto ci = s.windows.find(c);
      if (ci != s.windows.end() && ci->second->queue != q) {
        ci->second->parent = 0;
        ci->second->style &= ~WS_VISIBLE;
        s.topLevel.push_back(c);
      }
    }
    keep->children.clear();
    if (keep->parent && !s.windows.count(keep->parent)) keep->parent = 0;
    Unlink(g, keep.get());
  }
}

}  // namespace win
}  // namespace pf

PF_EXTERN_C PF_API HWND CreateWindowExA(DWORD dwExStyle, LPCSTR lpClassName, LPCSTR lpWindowName,
                                        DWORD dwStyle, int X, int Y, int nWidth, int nHeight,
                                        HWND hWndParent, HMENU hMenu, HINSTANCE hInstance,
                                        LPVOID lpParam) {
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
    if (child) {
      parent = messageOnly ? nullptr : Find(hWndParent);
      if (!parent) {
        SetLastError(hWndParent ? ERROR_INVALID_WINDOW_HANDLE : ERROR_TLW_WITH_WSCHILD);
        return nullptr;
      }
    } else if (hWndParent && !messageOnly) {
      Window* o = Find(hWndParent);
      if (!o) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return nullptr;
      }
      o = Root(o);
      if (o && !o->desktop) ownerHwnd = ToHwnd(o->handle);
    }
    if (parent && parent->desktop) parent = nullptr;  // a "child" of the desktop is top-level
    auto q = CurrentQueue(g);
    auto w = std::make_shared<Window>();
    w->handle = s.nextHandle;
    s.nextHandle += 2;
    w->cls = cls;
    cls->windows++;
    w->queue = q;
    w->tid = q->tid;
    w->parent = parent ? parent->handle : 0;
    w->owner = FromHwnd(ownerHwnd);
    w->style = dwStyle & ~WS_VISIBLE;
    w->exStyle = dwExStyle;
    w->proc = cls->proc;
    w->instance = hInstance;
    w->messageOnly = messageOnly && !parent;
    if (child)
      w->id = reinterpret_cast<LONG_PTR>(hMenu);
    else
      w->menu = hMenu;
    w->extra.assign(static_cast<size_t>(cls->wndExtra), 0);
    // Default places and sizes.
    int x = X, y = Y, cx = nWidth, cy = nHeight;
    if (!child) {
      PfScreenInfo scr = Screen();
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
    s.windows.emplace(w->handle, w);
    if (parent) {
      parent->children.push_back(w->handle);  // bottom of the siblings
      parentHwnd = ToHwnd(parent->handle);
    } else if (w->messageOnly) {
      s.messageOnly.insert(s.messageOnly.begin(), w->handle);
    } else {
      // On top of the other top-level windows, below the topmost ones unless it is one.
      auto it = s.topLevel.begin();
      if (!(dwExStyle & WS_EX_TOPMOST))
        while (it != s.topLevel.end() && Find(ToHwnd(*it)) &&
               (Find(ToHwnd(*it))->exStyle & WS_EX_TOPMOST))
          ++it;
      s.topLevel.insert(it, w->handle);
    }
  }

  CREATESTRUCTA cs{lpParam, hInstance, hMenu, parentHwnd ? parentHwnd : ownerHwnd,
                   0, 0, 0, 0, static_cast<LONG>(dwStyle), lpWindowName, lpClassName, dwExStyle};
  {
    Guard g;
    Window* w = Find(hwnd);
    cs.x = w->rect.left;
    cs.y = w->rect.top;
    cs.cx = w->rect.right - w->rect.left;
    cs.cy = w->rect.bottom - w->rect.top;
  }
  // Sizeable and overlapped top-level windows learn their tracking limits first.
  if (!child && ((dwStyle & WS_THICKFRAME) || !(dwStyle & WS_POPUP))) {
    MINMAXINFO mmi = QueryMinMaxInfo(hwnd, dwStyle, dwExStyle);
    if (dwStyle & WS_THICKFRAME) {
      cs.cx = std::clamp<int>(cs.cx, mmi.ptMinTrackSize.x, std::max(mmi.ptMinTrackSize.x, mmi.ptMaxTrackSize.x));
      cs.cy = std::clamp<int>(cs.cy, mmi.ptMinTrackSize.y, std::max(mmi.ptMinTrackSize.y, mmi.ptMaxTrackSize.y));
      Guard g;
      if (Window* w = Find(hwnd)) {
        w->rect.right = w->rect.left + cs.cx;
        w->rect.bottom = w->rect.top + cs.cy;
        w->client = w->normal = w->rect;
      }
    }
  }

  if (!Send(hwnd, WM_NCCREATE, 0, reinterpret_cast<LPARAM>(&cs))) {
    Send(hwnd, WM_NCDESTROY, 0, 0);
    Guard g;
    if (Window* w = Find(hwnd)) Unlink(g, w);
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
  if (Send(hwnd, WM_CREATE, 0, reinterpret_cast<LPARAM>(&cs)) == -1) {
    if (IsWindow(hwnd)) Destroy(hwnd);
    SetLastError(ERROR_GEN_FAILURE);
    return nullptr;
  }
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

// ---- destruction ------------------------------------------------------------------------------
namespace {

void DestroyTree(HWND hwnd) {
  Send(hwnd, WM_DESTROY, 0, 0);
  std::vector<uint32_t> kids;
  {
    Guard g;
    Window* w = Find(hwnd);
    if (!w) return;
    kids = w->children;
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
    for (uint32_t h : s.topLevel) {
      Window* o = Find(ToHwnd(h));
      if (o && o->owner == w->handle && o->tid == w->tid && !o->destroying) owned.push_back(h);
    }
    if (s.capture) {
      Window* c = Find(ToHwnd(s.capture));
      for (Window* p = c; p; p = p->parent ? Find(ToHwnd(p->parent)) : nullptr)
        if (p == w) capture = ToHwnd(s.capture);
    }
  }
  for (uint32_t h : owned) DestroyWindow(ToHwnd(h));
  if (capture) ReleaseCapture();
  // Focus inside a window that goes away: nobody keeps it.
  {
    Guard g;
    Window* w = Find(hwnd);
    if (!w) return;
    auto q = w->queue;
    if (q && q->focus) {
      for (Window* p = Find(ToHwnd(q->focus)); p; p = p->parent ? Find(ToHwnd(p->parent)) : nullptr)
        if (p == w) {
          q->focus = 0;
          break;
        }
    }
  }
  bool wasActive;
  {
    Guard g;
    Window* w = Find(hwnd);
    wasActive = w && w->queue && w->queue->active == w->handle;
  }
  if (wasActive) ActivateOther(hwnd);
  DestroyTree(hwnd);
}

}  // namespace

PF_EXTERN_C PF_API BOOL DestroyWindow(HWND hWnd) {
  {
    Guard g;
    Window* w = FindOrFail(hWnd);
    if (!w) return FALSE;
    if (w->desktop || w->tid != CurrentQueue(g)->tid) {
      SetLastError(ERROR_ACCESS_DENIED);
      return FALSE;
    }
    if (w->destroying) return TRUE;
  }
  Destroy(hWnd);
  return TRUE;
}

PF_EXTERN_C PF_API BOOL IsWindow(HWND hWnd) {
  Guard g;
  return Find(hWnd) ? TRUE : FALSE;
}

// ---- window longs -----------------------------------------------------------------------------
namespace {

enum class LongWidth { k16 = 2, k32 = 4, kPtr = 8 };

bool ExtraAccess(Window* w, int index, size_t width, bool set, LONG_PTR value, LONG_PTR* old) {
  if (index < 0 || static_cast<size_t>(index) + width > w->extra.size()) {
    SetLastError(ERROR_INVALID_INDEX);
    return false;
  }
  int64_t v = 0;
  if (width == 2) {
    int16_t t;
    memcpy(&t, w->extra.data() + index, 2);
    v = static_cast<uint16_t>(t);
  } else if (width == 4) {
    int32_t t;
    memcpy(&t, w->extra.data() + index, 4);
    v = t;
  } else {
    memcpy(&v, w->extra.data() + index, 8);
  }
  *old = static_cast<LONG_PTR>(v);
  if (set) {
    if (width == 2) {
      uint16_t t = static_cast<uint16_t>(value);
      memcpy(w->extra.data() + index, &t, 2);
    } else if (width == 4) {
      int32_t t = static_cast<int32_t>(value);
      memcpy(w->extra.data() + index, &t, 4);
    } else {
      memcpy(w->extra.data() + index, &value, 8);
    }
  }
  return true;
}

LONG_PTR GetLong(HWND hwnd, int index, size_t width) {
  Guard g;
  Window* w = FindOrFail(hwnd);
  if (!w) return 0;
  if (index >= 0) {
    LONG_PTR v = 0;
    SetLastError(0);
    return ExtraAccess(w, index, width, false, 0, &v) ? v : 0;
  }
  bool narrow = width != 8;
  switch (index) {
    case GWL_STYLE: return static_cast<LONG>(w->style);
    case GWL_EXSTYLE: return static_cast<LONG>(w->exStyle);
    case GWLP_ID: return narrow ? static_cast<LONG>(w->id) : w->id;
    case GWLP_USERDATA: return narrow ? static_cast<LONG>(w->userData) : w->userData;
    case GWLP_WNDPROC:
      if (!narrow) return reinterpret_cast<LONG_PTR>(w->proc);
      break;
    case GWLP_HINSTANCE:
      if (!narrow) return reinterpret_cast<LONG_PTR>(w->instance);
      break;
    case GWLP_HWNDPARENT:
      if (!narrow)
        return reinterpret_cast<LONG_PTR>(ToHwnd(w->parent ? w->parent : w->owner));
      break;
    default: break;
  }
  SetLastError(ERROR_INVALID_INDEX);
  return 0;
}

LONG_PTR SetStyle(HWND hwnd, int index, DWORD value) {
  STYLESTRUCT ss{};
  {
    Guard g;
    Window* w = FindOrFail(hwnd);
    if (!w) return 0;
    ss.styleOld = index == GWL_STYLE ? w->style : w->exStyle;
  }
  ss.styleNew = value;
  Send(hwnd, WM_STYLECHANGING, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&ss));
  {
    Guard g;
    Window* w = FindOrFail(hwnd);
    if (!w) return 0;
    if (index == GWL_STYLE) {
      // WS_VISIBLE keeps following ShowWindow; the rest is taken as given.
      w->style = ss.styleNew;
    } else {
      w->exStyle = ss.styleNew;
    }
  }
  Send(hwnd, WM_STYLECHANGED, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&ss));
  return static_cast<LONG>(ss.styleOld);
}

LONG_PTR SetLong(HWND hwnd, int index, LONG_PTR value, size_t width) {
  if (index == GWL_STYLE || index == GWL_EXSTYLE)
    return SetStyle(hwnd, index, static_cast<DWORD>(value));
  Guard g;
  Window* w = FindOrFail(hwnd);
  if (!w) return 0;
  if (w->desktop) {
    SetLastError(ERROR_ACCESS_DENIED);
    return 0;
  }
  LONG_PTR old = 0;
  if (index >= 0) {
    SetLastError(0);
    return ExtraAccess(w, index, width, true, value, &old) ? old : 0;
  }
  bool narrow = width != 8;
  switch (index) {
    case GWLP_ID:
      old = w->id;
      w->id = narrow ? static_cast<LONG>(value) : value;
      return narrow ? static_cast<LONG>(old) : old;
    case GWLP_USERDATA:
      old = w->userData;
      w->userData = narrow ? static_cast<LONG>(value) : value;
      return narrow ? static_cast<LONG>(old) : old;
    case GWLP_WNDPROC:
      if (narrow || !value) break;
      old = reinterpret_cast<LONG_PTR>(w->proc);
      w->proc = reinterpret_cast<WNDPROC>(value);
      return old;
    case GWLP_HINSTANCE:
      if (narrow) break;
      old = reinterpret_cast<LONG_PTR>(w->instance);
      w->instance = reinterpret_cast<HINSTANCE>(value);
      return old;
    case GWLP_HWNDPARENT: {
      if (narrow) break;
      if (w->parent) {  // a child's parent changes only through SetParent
        old = reinterpret_cast<LONG_PTR>(ToHwnd(w->parent));
        return old;
      }
      old = reinterpret_cast<LONG_PTR>(ToHwnd(w->owner));
      Window* o = value ? Find(reinterpret_cast<HWND>(value)) : nullptr;
      o = Root(o);
      w->owner = (o && !o->desktop && o != w) ? o->handle : 0;
      return old;
    }
    default: break;
  }
  SetLastError(ERROR_INVALID_INDEX);
  return 0;
}

}  // namespace

PF_EXTERN_C PF_API LONG GetWindowLongA(HWND hWnd, int nIndex) {
  return static_cast<LONG>(GetLong(hWnd, nIndex, 4));
}
PF_EXTERN_C PF_API LONG SetWindowLongA(HWND hWnd, int nIndex, LONG dwNewLong) {
  return static_cast<LONG>(SetLong(hWnd, nIndex, dwNewLong, 4));
}
PF_EXTERN_C PF_API LONG_PTR GetWindowLongPtrA(HWND hWnd, int nIndex) {
  return GetLong(hWnd, nIndex, 8);
}
PF_EXTERN_C PF_API LONG_PTR SetWindowLongPtrA(HWND hWnd, int nIndex, LONG_PTR dwNewLong) {
  return SetLong(hWnd, nIndex, dwNewLong, 8);
}
PF_EXTERN_C PF_API WORD GetWindowWord(HWND hWnd, int nIndex) {
  if (nIndex < 0) {
    SetLastError(ERROR_INVALID_INDEX);
    return 0;
  }
  return static_cast<WORD>(GetLong(hWnd, nIndex, 2));
}
PF_EXTERN_C PF_API WORD SetWindowWord(HWND hWnd, int nIndex, WORD wNewWord) {
  if (nIndex < 0) {
    SetLastError(ERROR_INVALID_INDEX);
    return 0;
  }
  return static_cast<WORD>(SetLong(hWnd, nIndex, wNewWord, 2));
}

PF_EXTERN_C PF_API LRESULT CallWindowProcA(WNDPROC lpPrevWndFunc, HWND hWnd, UINT Msg,
                                           WPARAM wParam, LPARAM lParam) {
  if (!lpPrevWndFunc) return 0;
  return lpPrevWndFunc(hWnd, Msg, wParam, lParam);
}

// ---- text and identity ------------------------------------------------------------------------
namespace {
// Copies at most max-1 bytes without splitting a double-byte character; returns the count.
int CopyText(const std::string& text, LPSTR buf, int max) {
  if (!buf || max <= 0) return 0;
  size_t limit = static_cast<size_t>(max - 1), n = 0;
  while (n < text.size()) {
    size_t step = (pf::IsSjisLead(static_cast<unsigned char>(text[n])) && n + 1 < text.size()) ? 2 : 1;
    if (n + step > limit) break;
    n += step;
  }
  memcpy(buf, text.data(), n);
  buf[n] = 0;
  return static_cast<int>(n);
}
bool SameThread(HWND hwnd) {
  Guard g;
  Window* w = Find(hwnd);
  return w && w->tid == CurrentQueue(g)->tid;
}
}  // namespace

PF_EXTERN_C PF_API BOOL SetWindowTextA(HWND hWnd, LPCSTR lpString) {
  {
    Guard g;
    if (!FindOrFail(hWnd)) return FALSE;
  }
  return Send(hWnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(lpString)) ? TRUE : FALSE;
}

PF_EXTERN_C PF_API int GetWindowTextA(HWND hWnd, LPSTR lpString, int nMaxCount) {
  if (lpString && nMaxCount > 0) lpString[0] = 0;
  if (SameThread(hWnd))
    return static_cast<int>(Send(hWnd, WM_GETTEXT, static_cast<WPARAM>(std::max(nMaxCount, 0)),
                                 reinterpret_cast<LPARAM>(lpString)));
  Guard g;
  Window* w = FindOrFail(hWnd);
  if (!w) return 0;
  return CopyText(w->text, lpString, nMaxCount);
}

PF_EXTERN_C PF_API int GetWindowTextLengthA(HWND hWnd) {
  if (SameThread(hWnd)) return static_cast<int>(Send(hWnd, WM_GETTEXTLENGTH, 0, 0));
  Guard g;
  Window* w = FindOrFail(hWnd);
  return w ? static_cast<int>(w->text.size()) : 0;
}

PF_EXTERN_C PF_API DWORD GetWindowThreadProcessId(HWND hWnd, LPDWORD lpdwProcessId) {
  Guard g;
  Window* w = FindOrFail(hWnd);
  if (!w) return 0;
  if (lpdwProcessId) *lpdwProcessId = GetCurrentProcessId();
  return w->tid;
}

PF_EXTERN_C PF_API int GetDlgCtrlID(HWND hWnd) {
  Guard g;
  Window* w = FindOrFail(hWnd);
  if (!w || !(w->style & WS_CHILD)) return 0;
  return static_cast<int>(w->id);
}

PF_EXTERN_C PF_API HWND GetDlgItem(HWND hDlg, int nIDDlgItem) {
  Guard g;
  Window* w = FindOrFail(hDlg);
  if (!w) return nullptr;
  for (uint32_t c : w->children) {
    Window* k = Find(ToHwnd(c));
    if (k && static_cast<int>(k->id) == nIDDlgItem) return ToHwnd(c);
  }
  SetLastError(ERROR_CONTROL_ID_NOT_FOUND);
  return nullptr;
}

PF_EXTERN_C PF_API HMENU GetMenu(HWND hWnd) {
  Guard g;
  Window* w = FindOrFail(hWnd);
  if (!w || (w->style & WS_CHILD)) return nullptr;
  return w->menu;
}

PF_EXTERN_C PF_API BOOL SetMenu(HWND hWnd, HMENU hMenu) {
  {
    Guard g;
    Window* w = FindOrFail(hWnd);
    if (!w) return FALSE;
    if (w->style & WS_CHILD) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return FALSE;
    }
    w->menu = hMenu;
  }
  SetWindowPos(hWnd, nullptr, 0, 0, 0, 0,
               SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
  return TRUE;
}

// ---- relations --------------------------------------------------------------------------------
PF_EXTERN_C PF_API HWND GetParent(HWND hWnd) {
  Guard g;
  Window* w = FindOrFail(hWnd);
  if (!w) return nullptr;
  if (w->style & WS_CHILD) return ToHwnd(w->parent);
  if (w->style & WS_POPUP) return ToHwnd(w->owner);
  return nullptr;
}

PF_EXTERN_C PF_API HWND GetAncestor(HWND hwnd, UINT gaFlags) {
  Guard g;
  auto& s = Sys();
  Window* w = FindOrFail(hwnd);
  if (!w || w->desktop) return nullptr;
  switch (gaFlags) {
    case GA_PARENT: return ToHwnd(w->parent ? w->parent : (w->messageOnly ? 0 : s.desktop));
    case GA_ROOT: return ToHwnd(Root(w)->handle);
    case GA_ROOTOWNER: {
      Window* r = Root(w);
      while (r->owner) {
        Window* o = Find(ToHwnd(r->owner));
        if (!o) break;
        r = Root(o);
      }
      return ToHwnd(r->handle);
    }
    default: SetLastError(ERROR_INVALID_PARAMETER); return nullptr;
  }
}

PF_EXTERN_C PF_API HWND SetParent(HWND hWndChild, HWND hWndNewParent) {
  HWND old;
  {
    Guard g;
    auto& s = Sys();
    Window* w = FindOrFail(hWndChild);
    if (!w || w->desktop) return nullptr;
    Window* np = hWndNewParent ? FindOrFail(hWndNewParent) : Find(ToHwnd(s.desktop));
    if (!np) return nullptr;
    for (Window* p = np; p; p = p->parent ? Find(ToHwnd(p->parent)) : nullptr)
      if (p == w) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
      }
    old = ToHwnd(w->parent ? w->parent : s.desktop);
    RECT scr = WindowRectScreen(w);
    RECT cscr = ClientRectScreen(w);
    auto& list = SiblingList(w);
    list.erase(std::remove(list.begin(), list.end(), w->handle), list.end());
    if (np->desktop) {
      w->parent = 0;
      w->messageOnly = false;
      s.topLevel.insert(s.topLevel.begin(), w->handle);
    } else {
      w->parent = np->handle;
      w->owner = 0;
      np->children.insert(np->children.begin(), w->handle);
    }
    // Keep the window where it is on the screen.
    POINT o = ParentOriginScreen(w);
    w->rect = RECT{scr.left - o.x, scr.top - o.y, scr.right - o.x, scr.bottom - o.y};
    w->client = RECT{cscr.left - o.x, cscr.top - o.y, cscr.right - o.x, cscr.bottom - o.y};
  }
  InvalidateRect(hWndChild, nullptr, TRUE);
  return old;
}

PF_EXTERN_C PF_API HWND GetWindow(HWND hWnd, UINT uCmd) {
  Guard g;
  auto& s = Sys();
  Window* w = FindOrFail(hWnd);
  if (!w) return nullptr;
  switch (uCmd) {
    case GW_CHILD: {
      auto& kids = w->desktop ? s.topLevel : w->children;
      return kids.empty() ? nullptr : ToHwnd(kids.front());
    }
    case GW_OWNER: return ToHwnd(w->owner);
    case GW_HWNDFIRST:
    case GW_HWNDLAST:
    case GW_HWNDNEXT:
    case GW_HWNDPREV: {
      if (w->desktop) return nullptr;
      auto& list = SiblingList(w);
      if (list.empty()) return nullptr;
      if (uCmd == GW_HWNDFIRST) return ToHwnd(list.front());
      if (uCmd == GW_HWNDLAST) return ToHwnd(list.back());
      auto it = std::find(list.begin(), list.end(), w->handle);
      if (it == list.end()) return nullptr;
      if (uCmd == GW_HWNDNEXT) return ++it == list.end() ? nullptr : ToHwnd(*it);
      return it == list.begin() ? nullptr : ToHwnd(*--it);
    }
    case GW_ENABLEDPOPUP: {
      for (uint32_t h : s.topLevel) {
        Window* o = Find(ToHwnd(h));
        if (o && o->owner == w->handle && (o->style & WS_VISIBLE) && !(o->style & WS_DISABLED))
          return ToHwnd(h);
      }
      return nullptr;
    }
    default: SetLastError(ERROR_INVALID_PARAMETER); return nullptr;
  }
}

PF_EXTERN_C PF_API HWND GetTopWindow(HWND hWnd) {
  return GetWindow(hWnd ? hWnd : GetDesktopWindow(), GW_CHILD);
}
PF_EXTERN_C PF_API HWND GetNextWindow(HWND hWnd, UINT wCmd) { return GetWindow(hWnd, wCmd); }

PF_EXTERN_C PF_API BOOL IsChild(HWND hWndParent, HWND hWnd) {
  Guard g;
  Window* w = Find(hWnd);
  uint32_t p = FromHwnd(hWndParent);
  while (w && (w->style & WS_CHILD) && w->parent) {
    if (w->parent == p) return TRUE;
    w = Find(ToHwnd(w->parent));
  }
  return FALSE;
}

PF_EXTERN_C PF_API HWND GetDesktopWindow(void) { return ToHwnd(Sys().desktop); }

PF_EXTERN_C PF_API BOOL BringWindowToTop(HWND hWnd) {
  return SetWindowPos(hWnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
}

// ---- geometry ---------------------------------------------------------------------------------
PF_EXTERN_C PF_API BOOL GetWindowRect(HWND hWnd, LPRECT lpRect) {
  Guard g;
  Window* w = FindOrFail(hWnd);
  if (!w || !lpRect) return FALSE;
  *lpRect = WindowRectScreen(w);
  return TRUE;
}

PF_EXTERN_C PF_API BOOL GetClientRect(HWND hWnd, LPRECT lpRect) {
  Guard g;
  Window* w = FindOrFail(hWnd);
  if (!w || !lpRect) return FALSE;
  *lpRect = RECT{0, 0, std::max(0, static_cast<int>(w->client.right - w->client.left)),
                 std::max(0, static_cast<int>(w->client.bottom - w->client.top))};
  return TRUE;
}

PF_EXTERN_C PF_API BOOL ClientToScreen(HWND hWnd, LPPOINT lpPoint) {
  Guard g;
  Window* w = FindOrFail(hWnd);
  if (!w || !lpPoint) return FALSE;
  POINT o = ClientOriginScreen(w);
  lpPoint->x += o.x;
  lpPoint->y += o.y;
  return TRUE;
}

PF_EXTERN_C PF_API BOOL ScreenToClient(HWND hWnd, LPPOINT lpPoint) {
  Guard g;
  Window* w = FindOrFail(hWnd);
  if (!w || !lpPoint) return FALSE;
  POINT o = ClientOriginScreen(w);
  lpPoint->x -= o.x;
  lpPoint->y -= o.y;
  return TRUE;
}

PF_EXTERN_C PF_API int MapWindowPoints(HWND hWndFrom, HWND hWndTo, LPPOINT lpPoints,
                                       UINT cPoints) {
  Guard g;
  POINT from{0, 0}, to{0, 0};
  if (hWndFrom && hWndFrom != GetDesktopWindow()) {
    Window* w = FindOrFail(hWndFrom);
    if (!w) return 0;
    from = ClientOriginScreen(w);
  }
  if (hWndTo && hWndTo != GetDesktopWindow()) {
    Window* w = FindOrFail(hWndTo);
    if (!w) return 0;
    to = ClientOriginScreen(w);
  }
  LONG dx = from.x - to.x, dy = from.y - to.y;
  for (UINT i = 0; lpPoints && i < cPoints; i++) {
    lpPoints[i].x += dx;
    lpPoints[i].y += dy;
  }
  SetLastError(0);
  return MAKELONG(static_cast<WORD>(dx), static_cast<WORD>(dy));
}

PF_EXTERN_C PF_API BOOL AdjustWindowRectEx(LPRECT lpRect, DWORD dwStyle, BOOL bMenu,
                                           DWORD dwExStyle) {
  if (!lpRect) return FALSE;
  // The scroll bars are part of the client area here, as on the platform.
  RECT ins = FrameInsets(dwStyle & ~(WS_VSCROLL | WS_HSCROLL), dwExStyle, bMenu != FALSE);
  lpRect->left -= ins.left;
  lpRect->top -= ins.top;
  lpRect->right += ins.right;
  lpRect->bottom += ins.bottom;
  return TRUE;
}

PF_EXTERN_C PF_API BOOL AdjustWindowRect(LPRECT lpRect, DWORD dwStyle, BOOL bMenu) {
  return AdjustWindowRectEx(lpRect, dwStyle, bMenu, 0);
}

namespace {
constexpr UINT kNoClientSize = 0x0800;  // internal WINDOWPOS flags: the client did not change
constexpr UINT kNoClientMove = 0x1000;
constexpr UINT kStateChange = 0x8000;   // internal: minimise/maximise/restore

void ZOrder(Window* w, HWND after) {
  auto& list = SiblingList(w);
  list.erase(std::remove(list.begin(), list.end(), w->handle), list.end());
  if (after == HWND_BOTTOM) {
    list.push_back(w->handle);
    return;
  }
  if (after == HWND_TOP || after == HWND_TOPMOST || after == HWND_NOTOPMOST) {
    auto it = list.begin();
    if (!w->parent && !(w->exStyle & WS_EX_TOPMOST))  // below the topmost group
      while (it != list.end() && Find(ToHwnd(*it)) && (Find(ToHwnd(*it))->exStyle & WS_EX_TOPMOST)) ++it;
    list.insert(it, w->handle);
    return;
  }
  auto it = std::find(list.begin(), list.end(), FromHwnd(after));
  if (it == list.end())
    list.insert(list.begin(), w->handle);
  else
    list.insert(it + 1, w->handle);
}

}  // namespace

PF_EXTERN_C PF_API BOOL SetWindowPos(HWND hWnd, HWND hWndInsertAfter, int X, int Y, int cx, int cy,
                                     UINT uFlags) {
  WINDOWPOS wp{hWnd, hWndInsertAfter, X, Y, cx, cy, uFlags & ~(kNoClientSize | kNoClientMove)};
  RECT oldRect, oldClient;
  bool wasVisible, child;
  DWORD clsStyle;
  {
    Guard g;
    Window* w = FindOrFail(hWnd);
    if (!w) return FALSE;
    if (w->desktop) {
      SetLastError(ERROR_ACCESS_DENIED);
      return FALSE;
    }
    oldRect = w->rect;
    oldClient = w->client;
    wasVisible = (w->style & WS_VISIBLE) != 0;
    child = (w->style & WS_CHILD) != 0;
    clsStyle = w->cls->style;
    if (uFlags & SWP_NOMOVE) {
      wp.x = oldRect.left;
      wp.y = oldRect.top;
    }
    if (uFlags & SWP_NOSIZE) {
      wp.cx = oldRect.right - oldRect.left;
      wp.cy = oldRect.bottom - oldRect.top;
    }
    if (wasVisible) wp.flags &= ~SWP_SHOWWINDOW;
    if (!wasVisible) wp.flags &= ~SWP_HIDEWINDOW;
    if (child) wp.flags |= SWP_NOACTIVATE;
  }
  if (!(wp.flags & SWP_NOSENDCHANGING))
    Send(hWnd, WM_WINDOWPOSCHANGING, 0, reinterpret_cast<LPARAM>(&wp));
  if (wp.cx < 0) wp.cx = 0;
  if (wp.cy < 0) wp.cy = 0;
  RECT newRect{wp.x, wp.y, wp.x + wp.cx, wp.y + wp.cy};
  bool sized = (newRect.right - newRect.left) != (oldRect.right - oldRect.left) ||
               (newRect.bottom - newRect.top) != (oldRect.bottom - oldRect.top);
  RECT newClient;
  if (sized || (wp.flags & SWP_FRAMECHANGED)) {
    NCCALCSIZE_PARAMS p{};
    p.rgrc[0] = newRect;
    p.rgrc[1] = oldRect;
    p.rgrc[2] = oldClient;
    p.lppos = &wp;
    Send(hWnd, WM_NCCALCSIZE, TRUE, reinterpret_cast<LPARAM>(&p));
    newClient = p.rgrc[0];
  } else {
    LONG dx = newRect.left - oldRect.left, dy = newRect.top - oldRect.top;
    newClient = RECT{oldClient.left + dx, oldClient.top + dy, oldClient.right + dx,
                     oldClient.bottom + dy};
  }
  bool nowVisible;
  HWND parent = nullptr;
  {
    Guard g;
    Window* w = FindOrFail(hWnd);
    if (!w) return FALSE;
    w->rect = newRect;
    w->client = newClient;
    if (!(w->style & (WS_MINIMIZE | WS_MAXIMIZE))) w->normal = newRect;
    if (!(wp.flags & SWP_NOZORDER)) {
      if (!w->parent && wp.hwndInsertAfter == HWND_TOPMOST) w->exStyle |= WS_EX_TOPMOST;
      if (!w->parent && wp.hwndInsertAfter == HWND_NOTOPMOST) w->exStyle &= ~WS_EX_TOPMOST;
      ZOrder(w, wp.hwndInsertAfter);
    }
    if (wp.flags & SWP_SHOWWINDOW) w->style |= WS_VISIBLE;
    if (wp.flags & SWP_HIDEWINDOW) w->style &= ~WS_VISIBLE;
    nowVisible = (w->style & WS_VISIBLE) != 0;
    if (w->parent) parent = ToHwnd(w->parent);
    if ((newClient.right - newClient.left) == (oldClient.right - oldClient.left) &&
        (newClient.bottom - newClient.top) == (oldClient.bottom - oldClient.top))
      wp.flags |= kNoClientSize;
    if (newClient.left == oldClient.left && newClient.top == oldClient.top)
      wp.flags |= kNoClientMove;
  }
  // Repainting: a window that appears is painted whole; a resized one where it grew (or
  // whole with CS_HREDRAW/CS_VREDRAW); a moved child whole; the parent where a child left.
  if (!(wp.flags & SWP_NOREDRAW)) {
    LONG ow = oldClient.right - oldClient.left, oh = oldClient.bottom - oldClient.top;
    LONG nw = newClient.right - newClient.left, nh = newClient.bottom - newClient.top;
    bool moved = !(wp.flags & kNoClientMove);
    if (nowVisible && (!wasVisible || (wp.flags & SWP_FRAMECHANGED) || (child && moved) ||
                       ((clsStyle & CS_HREDRAW) && nw != ow) ||
                       ((clsStyle & CS_VREDRAW) && nh != oh))) {
      InvalidateRect(hWnd, nullptr, TRUE);
    } else if (nowVisible) {
      if (nw > ow) {
        RECT r{ow, 0, nw, nh};
        InvalidateRect(hWnd, &r, TRUE);
      }
      if (nh > oh) {
        RECT r{0, oh, nw, nh};
        InvalidateRect(hWnd, &r, TRUE);
      }
    }
    if (parent && wasVisible && (!nowVisible || moved || sized)) {
      RECT r = oldRect;
      if (nowVisible) {
        // Only where the window no longer is matters; the bounding rectangle is enough.
        RECT both = Intersect(oldRect, newRect);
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
  if (!child && !(wp.flags & SWP_NOACTIVATE) && nowVisible && SameThread(hWnd)) Activate(hWnd, WA_ACTIVE);
  if (nowVisible && !(wp.flags & SWP_NOREDRAW) &&
      (!wasVisible || sized || (wp.flags & SWP_FRAMECHANGED)) && IsWindowVisible(hWnd))
    Send(hWnd, WM_NCPAINT, 1, 0);
  Send(hWnd, WM_WINDOWPOSCHANGED, 0, reinterpret_cast<LPARAM>(&wp));
  if (!child && wasVisible && !nowVisible) {
    bool active;
    {
      Guard g;
      Window* w = Find(hWnd);
      active = w && w->queue && w->queue->active == w->handle;
    }
    if (active) ActivateOther(hWnd);
  }
  return TRUE;
}

PF_EXTERN_C PF_API BOOL MoveWindow(HWND hWnd, int X, int Y, int nWidth, int nHeight,
                                   BOOL bRepaint) {
  return SetWindowPos(hWnd, nullptr, X, Y, nWidth, nHeight,
                      SWP_NOZORDER | SWP_NOACTIVATE | (bRepaint ? 0 : SWP_NOREDRAW));
}

PF_EXTERN_C PF_API BOOL ShowWindow(HWND hWnd, int nCmdShow) {
  bool wasVisible, child, minimized, maximized;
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
    normal = w->normal;
    style = w->style;
    exStyle = w->exStyle;
    menuBar = HasMenuBar(w);
  }
  UINT flags = SWP_NOSIZE | SWP_NOMOVE;
  bool show = true;
  enum { kKeep, kMin, kMax, kRestore } state = kKeep;
  switch (nCmdShow) {
    case SW_HIDE:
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
      state = minimized ? kKeep : kMin;
      flags |= SWP_SHOWWINDOW;
      break;
    case SW_SHOWMAXIMIZED:
      state = maximized ? kKeep : kMax;
      flags |= SWP_SHOWWINDOW;
      break;
    case SW_SHOWNA:
    case SW_SHOWNOACTIVATE:
      flags |= SWP_SHOWWINDOW | SWP_NOACTIVATE | (nCmdShow == SW_SHOWNA ? SWP_NOZORDER : 0);
      if (nCmdShow == SW_SHOWNOACTIVATE && (minimized || maximized)) state = kRestore;
      break;
    case SW_SHOW:
      flags |= SWP_SHOWWINDOW;
      break;
    case SW_SHOWNORMAL:
    case SW_SHOWDEFAULT:
    case SW_RESTORE:
    default:
      flags |= SWP_SHOWWINDOW;
      if (minimized || maximized) state = kRestore;
      break;
  }
  if (child) flags |= SWP_NOACTIVATE | SWP_NOZORDER;
  if (show != wasVisible) Send(hWnd, WM_SHOWWINDOW, show ? TRUE : FALSE, 0);
  if (!IsWindow(hWnd)) return wasVisible;
  // A child that disappears with the focus inside hands the focus to its parent.
  if (!show && child) {
    HWND parent = nullptr;
    {
      Guard g;
      Window* w = Find(hWnd);
      auto q = w ? w->queue : nullptr;
      if (q && q->focus) {
        for (Window* p = Find(ToHwnd(q->focus)); p; p = p->parent ? Find(ToHwnd(p->parent)) : nullptr)
          if (p == w) {
            parent = ToHwnd(w->parent);
            break;
          }
      }
    }
    if (parent && SameThread(hWnd)) SetFocus(parent);
  }
  int x = 0, y = 0, cx = 0, cy = 0;
  if (state != kKeep) {
    flags &= ~(SWP_NOSIZE | SWP_NOMOVE);
    flags |= SWP_FRAMECHANGED | kStateChange;
    Guard g;
    Window* w = Find(hWnd);
    if (!w) return wasVisible;
    if (!(w->style & (WS_MINIMIZE | WS_MAXIMIZE))) w->normal = w->rect;
    normal = w->normal;
    RECT target = normal;
    if (state == kMin) {
      w->style = (w->style & ~WS_MAXIMIZE) | WS_MINIMIZE;
      target = RECT{-32000, -32000, -32000 + GetSystemMetrics(SM_CXMINIMIZED),
                    -32000 + GetSystemMetrics(SM_CYMINIMIZED)};
    } else if (state == kMax) {
      w->style = (w->style & ~WS_MINIMIZE) | WS_MAXIMIZE;
      PfScreenInfo scr = Screen();
      RECT area{0, 0, scr.width, scr.height};
      if (Window* p = w->parent ? Find(ToHwnd(w->parent)) : nullptr)
        area = RECT{0, 0, p->client.right - p->client.left, p->client.bottom - p->client.top};
      RECT ins = FrameInsets(style & ~(WS_VSCROLL | WS_HSCROLL), exStyle, menuBar);
      // The frame, not the caption or the menu bar, lies outside the area.
      LONG frameTop = ins.left;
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
  SetWindowPos(hWnd, HWND_TOP, x, y, cx, cy, flags);
  if (state == kMin && !child) {
    bool active;
    {
      Guard g;
      Window* w = Find(hWnd);
      active = w && w->queue && w->queue->active == w->handle;
    }
    if (active) ActivateOther(hWnd);
  }
  return wasVisible ? TRUE : FALSE;
}

PF_EXTERN_C PF_API BOOL GetWindowPlacement(HWND hWnd, WINDOWPLACEMENT* lpwndpl) {
  Guard g;
  Window* w = FindOrFail(hWnd);
  if (!w || !lpwndpl) return FALSE;
  lpwndpl->length = sizeof(WINDOWPLACEMENT);
  lpwndpl->flags = 0;
  lpwndpl->showCmd = (w->style & WS_MINIMIZE)   ? SW_SHOWMINIMIZED
                     : (w->style & WS_MAXIMIZE) ? SW_SHOWMAXIMIZED
                                                : SW_SHOWNORMAL;
  lpwndpl->ptMinPosition = POINT{-1, -1};
  lpwndpl->ptMaxPosition = POINT{-1, -1};
  lpwndpl->rcNormalPosition = (w->style & (WS_MINIMIZE | WS_MAXIMIZE)) ? w->normal : w->rect;
  return TRUE;
}

PF_EXTERN_C PF_API BOOL SetWindowPlacement(HWND hWnd, const WINDOWPLACEMENT* lpwndpl) {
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
    w->normal = lpwndpl->rcNormalPosition;
  }
  const RECT& r = lpwndpl->rcNormalPosition;
  if (!iconicOrZoomed)
    SetWindowPos(hWnd, nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top,
                 SWP_NOZORDER | SWP_NOACTIVATE);
  UINT cmd = lpwndpl->showCmd;
  if (cmd == SW_SHOWNORMAL && iconicOrZoomed) cmd = SW_RESTORE;
  ShowWindow(hWnd, static_cast<int>(cmd));
  return TRUE;
}

PF_EXTERN_C PF_API BOOL IsWindowVisible(HWND hWnd) {
  Guard g;
  Window* w = Find(hWnd);
  return w && IsVisibleChain(w) ? TRUE : FALSE;
}
PF_EXTERN_C PF_API BOOL IsIconic(HWND hWnd) {
  Guard g;
  Window* w = Find(hWnd);
  return w && (w->style & WS_MINIMIZE) ? TRUE : FALSE;
}
PF_EXTERN_C PF_API BOOL IsZoomed(HWND hWnd) {
  Guard g;
  Window* w = Find(hWnd);
  return w && (w->style & WS_MAXIMIZE) ? TRUE : FALSE;
}

PF_EXTERN_C PF_API BOOL EnableWindow(HWND hWnd, BOOL bEnable) {
  bool wasDisabled, focusInside = false;
  {
    Guard g;
    Window* w = FindOrFail(hWnd);
    if (!w) return FALSE;
    wasDisabled = (w->style & WS_DISABLED) != 0;
    if (bEnable)
      w->style &= ~WS_DISABLED;
    else
      w->style |= WS_DISABLED;
    if (!bEnable && w->queue && w->queue->focus) {
      for (Window* p = Find(ToHwnd(w->queue->focus)); p; p = p->parent ? Find(ToHwnd(p->parent)) : nullptr)
        if (p == w) focusInside = true;
    }
  }
  if (wasDisabled == !bEnable) return wasDisabled ? TRUE : FALSE;
  if (!bEnable) {
    if (focusInside && SameThread(hWnd)) SetFocus(nullptr);
    HWND cap = GetCapture();
    if (cap == hWnd) ReleaseCapture();
  }
  Send(hWnd, WM_ENABLE, bEnable ? TRUE : FALSE, 0);
  return wasDisabled ? TRUE : FALSE;
}

PF_EXTERN_C PF_API BOOL IsWindowEnabled(HWND hWnd) {
  Guard g;
  Window* w = Find(hWnd);
  return w && !(w->style & WS_DISABLED) ? TRUE : FALSE;
}

namespace {
bool Contains(const RECT& r, POINT p) {
  return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom;
}
// The deepest window at a screen point, honouring flags (lock held).
Window* ChildAt(Window* parent, POINT screen, bool skipInvisible, bool skipDisabled) {
  for (uint32_t h : parent->children) {
    Window* c = Find(ToHwnd(h));
    if (!c) continue;
    if (skipInvisible && !(c->style & WS_VISIBLE)) continue;
    if (!Contains(WindowRectScreen(c), screen)) continue;
    if (skipDisabled && (c->style & WS_DISABLED)) return parent;
    return c;
  }
  return nullptr;
}
}  // namespace

namespace pf {
namespace win {
// The window that mouse input at `screen` goes to (lock held): the topmost visible window,
// then its visible enabled children. Null when nothing is there.
Window* WindowAtPoint(POINT screen) {
  auto& s = Sys();
  Window* top = nullptr;
  for (uint32_t h : s.topLevel) {
    Window* w = Find(ToHwnd(h));
    if (w && (w->style & WS_VISIBLE) && Contains(w->rect, screen)) {
      top = w;
      break;
    }
  }
  if (!top) return nullptr;
  Window* cur = top;
  if (cur->style & WS_DISABLED) return cur;
  for (;;) {
    if (!Contains(ClientRectScreen(cur), screen)) return cur;
    Window* c = ChildAt(cur, screen, true, true);
    if (!c || c == cur) return cur;
    cur = c;
  }
}
}  // namespace win
}  // namespace pf

PF_EXTERN_C PF_API HWND WindowFromPoint(POINT Point) {
  Guard g;
  Window* w = WindowAtPoint(Point);
  if (!w || (w->style & WS_DISABLED)) return nullptr;
  return ToHwnd(w->handle);
}

PF_EXTERN_C PF_API HWND ChildWindowFromPointEx(HWND hwnd, POINT pt, UINT flags) {
  Guard g;
  Window* w = FindOrFail(hwnd);
  if (!w) return nullptr;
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
    if ((flags & CWP_SKIPDISABLED) && (c->style & WS_DISABLED)) continue;
    if ((flags & CWP_SKIPTRANSPARENT) && (c->exStyle & WS_EX_TRANSPARENT)) continue;
    if (Contains(WindowRectScreen(c), scr)) return ToHwnd(h);
  }
  return hwnd;
}

PF_EXTERN_C PF_API HWND ChildWindowFromPoint(HWND hWndParent, POINT Point) {
  return ChildWindowFromPointEx(hWndParent, Point, CWP_ALL);
}

// ---- focus, activation, capture ---------------------------------------------------------------
PF_EXTERN_C PF_API HWND GetFocus(void) {
  Guard g;
  return ToHwnd(CurrentQueue(g)->focus);
}

PF_EXTERN_C PF_API HWND SetFocus(HWND hWnd) {
  HWND top = nullptr;
  if (hWnd) {
    Guard g;
    Window* w = FindOrFail(hWnd);
    if (!w) return nullptr;
    auto q = CurrentQueue(g);
    if (w->tid != q->tid || w->desktop) {
      SetLastError(ERROR_ACCESS_DENIED);
      return nullptr;
    }
    Window* r = Root(w);
    if (r->handle != q->active) top = ToHwnd(r->handle);
  }
  if (top) {
    Activate(top, WA_ACTIVE);
    if (!IsWindow(hWnd)) return nullptr;
  }
  HWND old;
  {
    Guard g;
    auto q = CurrentQueue(g);
    old = ToHwnd(q->focus);
    if (old == hWnd) return old;
    q->focus = FromHwnd(hWnd);
    if (!Find(old)) old = nullptr;
  }
  if (old) Send(old, WM_KILLFOCUS, reinterpret_cast<WPARAM>(hWnd), 0);
  bool still;
  {
    Guard g;
    still = hWnd && CurrentQueue(g)->focus == FromHwnd(hWnd) && Find(hWnd);
  }
  if (still) Send(hWnd, WM_SETFOCUS, reinterpret_cast<WPARAM>(old), 0);
  return old;
}

namespace pf {
namespace win {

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
    if (hwnd && (!w || w->tid != q->tid)) return;
    if (w) w = Root(w);
    hwnd = w ? ToHwnd(w->handle) : nullptr;
    old = ToHwnd(q->active);
    if (old == hwnd && (!hwnd || s.foreground == w->handle)) return;
    if (!Find(old)) old = nullptr;
    q->active = FromHwnd(hwnd);
    Window* fg = Find(ToHwnd(s.foreground));
    if (hwnd) {
      if (fg && fg->tid != q->tid) {
        prevFg = ToHwnd(fg->handle);
        otherTid = fg->tid;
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
      ZOrder(w, HWND_TOP);
    } else if (fg && fg->handle == FromHwnd(old)) {
      s.foreground = 0;
    }
  }
  // On a palette display the window about to be active may realise its palette first.
  if (hwnd && hwnd != old && Screen().paletteDisplay) Send(hwnd, WM_QUERYNEWPALETTE, 0, 0);
  if (prevFg) {
    Send(prevFg, WM_NCACTIVATE, FALSE, 0);
    Send(prevFg, WM_ACTIVATE, MAKEWPARAM(WA_INACTIVE, 0), reinterpret_cast<LPARAM>(hwnd));
    for (HWND h : appLose) Send(h, WM_ACTIVATEAPP, FALSE, static_cast<LPARAM>(myTid));
    for (HWND h : appGain) Send(h, WM_ACTIVATEAPP, TRUE, static_cast<LPARAM>(otherTid));
  }
  if (old && old != hwnd) {
    Send(old, WM_NCACTIVATE, FALSE, 0);
    Send(old, WM_ACTIVATE, MAKEWPARAM(WA_INACTIVE, IsIconic(old) ? 1 : 0),
         reinterpret_cast<LPARAM>(hwnd));
  }
  if (hwnd) {
    Send(hwnd, WM_NCACTIVATE, TRUE, 0);
    Send(hwnd, WM_ACTIVATE, MAKEWPARAM(how, IsIconic(hwnd) ? 1 : 0),
         reinterpret_cast<LPARAM>(old));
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

void ActivateOther(HWND hwnd) {
  HWND next = nullptr;
  {
    Guard g;
    auto& s = Sys();
    Window* w = Find(hwnd);
    if (!w) return;
    auto usable = [&](Window* c) {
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

PF_EXTERN_C PF_API HWND GetActiveWindow(void) {
  Guard g;
  return ToHwnd(CurrentQueue(g)->active);
}

PF_EXTERN_C PF_API HWND SetActiveWindow(HWND hWnd) {
  HWND old = GetActiveWindow();
  if (hWnd) {
    Guard g;
    Window* w = FindOrFail(hWnd);
    if (!w) return nullptr;
    if (w->tid != CurrentQueue(g)->tid) {
      SetLastError(ERROR_ACCESS_DENIED);
      return nullptr;
    }
  }
  Activate(hWnd, WA_ACTIVE);
  return old;
}

PF_EXTERN_C PF_API HWND GetForegroundWindow(void) {
  Guard g;
  return ToHwnd(Sys().foreground);
}

PF_EXTERN_C PF_API BOOL SetForegroundWindow(HWND hWnd) {
  DWORD tid;
  {
    Guard g;
    Window* w = FindOrFail(hWnd);
    if (!w || w->desktop) return FALSE;
    tid = w->tid;
    if (tid != CurrentQueue(g)->tid) {
      // Another thread's window: it becomes the foreground window and that thread's active one.
      Window* r = Root(w);
      Sys().foreground = r->handle;
      ZOrder(r, HWND_TOP);
      if (r->queue) r->queue->active = r->handle;
      return TRUE;
    }
  }
  Activate(hWnd, WA_ACTIVE);
  return TRUE;
}

PF_EXTERN_C PF_API HWND GetCapture(void) {
  Guard g;
  auto& s = Sys();
  Window* w = Find(ToHwnd(s.capture));
  if (!w || w->tid != CurrentQueue(g)->tid) return nullptr;
  return ToHwnd(s.capture);
}

PF_EXTERN_C PF_API HWND SetCapture(HWND hWnd) {
  HWND old;
  {
    Guard g;
    auto& s = Sys();
    Window* w = FindOrFail(hWnd);
    if (!w) return nullptr;
    old = ToHwnd(s.capture);
    if (!Find(old)) old = nullptr;
    s.capture = w->handle;
  }
  if (old && old != hWnd) Send(old, WM_CAPTURECHANGED, 0, reinterpret_cast<LPARAM>(hWnd));
  return old;
}

PF_EXTERN_C PF_API BOOL ReleaseCapture(void) {
  HWND old;
  {
    Guard g;
    auto& s = Sys();
    old = ToHwnd(s.capture);
    s.capture = 0;
    if (!Find(old)) old = nullptr;
  }
  if (old) Send(old, WM_CAPTURECHANGED, 0, 0);
  return TRUE;
}

// ---- finding and enumerating ------------------------------------------------------------------
namespace {
bool Matches(Window* w, LPCSTR cls, LPCSTR title) {
  if (cls) {
    std::string folded =
        IS_INTRESOURCE(cls) ? AtomName(static_cast<ATOM>(reinterpret_cast<uintptr_t>(cls))) : Fold(cls);
    if (!w->cls || w->cls->folded != folded) return false;
  }
  if (title && Fold(title) != pf::SjisFoldCase(w->text)) return false;
  return true;
}
}  // namespace

PF_EXTERN_C PF_API HWND FindWindowExA(HWND hWndParent, HWND hWndChildAfter, LPCSTR lpszClass,
                                      LPCSTR lpszWindow) {
  Guard g;
  auto& s = Sys();
  std::vector<uint32_t>* list;
  if (!hWndParent || hWndParent == ToHwnd(s.desktop)) {
    list = &s.topLevel;
  } else if (hWndParent == HWND_MESSAGE) {
    list = &s.messageOnly;
  } else {
    Window* p = FindOrFail(hWndParent);
    if (!p) return nullptr;
    list = &p->children;
  }
  auto it = list->begin();
  if (hWndChildAfter) {
    it = std::find(list->begin(), list->end(), FromHwnd(hWndChildAfter));
    if (it == list->end()) return nullptr;
    ++it;
  }
  for (; it != list->end(); ++it) {
    Window* w = Find(ToHwnd(*it));
    if (w && Matches(w, lpszClass, lpszWindow)) return ToHwnd(*it);
  }
  SetLastError(ERROR_FILE_NOT_FOUND);
  return nullptr;
}

PF_EXTERN_C PF_API HWND FindWindowA(LPCSTR lpClassName, LPCSTR lpWindowName) {
  return FindWindowExA(nullptr, nullptr, lpClassName, lpWindowName);
}

PF_EXTERN_C PF_API BOOL EnumWindows(WNDENUMPROC lpEnumFunc, LPARAM lParam) {
  std::vector<uint32_t> list;
  {
    Guard g;
    list = Sys().topLevel;
  }
  for (uint32_t h : list)
    if (IsWindow(ToHwnd(h)) && !lpEnumFunc(ToHwnd(h), lParam)) return FALSE;
  return TRUE;
}

namespace {
bool EnumDescendants(HWND parent, WNDENUMPROC fn, LPARAM lp) {
  std::vector<uint32_t> kids;
  {
    Guard g;
    Window* w = Find(parent);
    if (!w) return true;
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

PF_EXTERN_C PF_API BOOL EnumChildWindows(HWND hWndParent, WNDENUMPROC lpEnumFunc, LPARAM lParam) {
  if (!hWndParent) return EnumWindows(lpEnumFunc, lParam);
  return EnumDescendants(hWndParent, lpEnumFunc, lParam) ? TRUE : FALSE;
}

PF_EXTERN_C PF_API BOOL EnumThreadWindows(DWORD dwThreadId, WNDENUMPROC lpfn, LPARAM lParam) {
  std::vector<uint32_t> list;
  {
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

// ---- properties -------------------------------------------------------------------------------
namespace {
std::string PropKey(LPCSTR name) {
  if (IS_INTRESOURCE(name)) return "#" + std::to_string(reinterpret_cast<uintptr_t>(name));
  return "$" + Fold(name);
}
}  // namespace

PF_EXTERN_C PF_API BOOL SetPropA(HWND hWnd, LPCSTR lpString, HANDLE hData) {
  Guard g;
  Window* w = FindOrFail(hWnd);
  if (!w || !lpString) return FALSE;
  w->props[PropKey(lpString)] = hData;
  return TRUE;
}

PF_EXTERN_C PF_API HANDLE GetPropA(HWND hWnd, LPCSTR lpString) {
  Guard g;
  Window* w = FindOrFail(hWnd);
  if (!w || !lpString) return nullptr;
  auto it = w->props.find(PropKey(lpString));
  return it == w->props.end() ? nullptr : it->second;
}

PF_EXTERN_C PF_API HANDLE RemovePropA(HWND hWnd, LPCSTR lpString) {
  Guard g;
  Window* w = FindOrFail(hWnd);
  if (!w || !lpString) return nullptr;
  auto it = w->props.find(PropKey(lpString));
  if (it == w->props.end()) return nullptr;
  HANDLE h = it->second;
  w->props.erase(it);
  return h;
}

// ---- metrics and the virtual screen -----------------------------------------------------------
PF_EXTERN_C PF_API int GetSystemMetrics(int nIndex) {
  using namespace pf::win::metrics;
  PfScreenInfo scr = Screen();
  switch (nIndex) {
    case SM_CXSCREEN: case SM_CXVIRTUALSCREEN: case SM_CXFULLSCREEN: return scr.width;
    case SM_CYSCREEN: case SM_CYVIRTUALSCREEN: return scr.height;
    case SM_CYFULLSCREEN: return scr.height - kCaption;
    case SM_XVIRTUALSCREEN: case SM_YVIRTUALSCREEN: return 0;
    case SM_CXVSCROLL: case SM_CYHSCROLL: case SM_CYVSCROLL: case SM_CXHSCROLL:
    case SM_CYVTHUMB: case SM_CXHTHUMB: return kScroll;
    case SM_CYCAPTION: return kCaption;
    case SM_CXBORDER: case SM_CYBORDER: return kBorder;
    case SM_CXDLGFRAME: case SM_CYDLGFRAME: return kDlgFrame;
    case SM_CXFRAME: case SM_CYFRAME: return kFrame;
    case SM_CXEDGE: case SM_CYEDGE: return kEdge;
    case SM_CXICON: case SM_CYICON: case SM_CXCURSOR: case SM_CYCURSOR: return 32;
    case SM_CXSMICON: case SM_CYSMICON: return 16;
    case SM_CYMENU: return kMenu;
    case SM_CYSMCAPTION: return kSmCaption;
    case SM_CXSIZE: case SM_CYSIZE: case SM_CXMENUSIZE: case SM_CYMENUSIZE: return 18;
    case SM_CXSMSIZE: return 12;
    case SM_CYSMSIZE: return 14;
    case SM_CXMIN: case SM_CXMINTRACK: return 112;
    case SM_CYMIN: case SM_CYMINTRACK: return 27;
    case SM_CXMAXTRACK: return scr.width + 2 * kFrame + 4;
    case SM_CYMAXTRACK: return scr.height + 2 * kFrame + 4;
    case SM_CXMAXIMIZED: return scr.width + 2 * kFrame;
    case SM_CYMAXIMIZED: return scr.height + 2 * kFrame;
    case SM_CXMINIMIZED: case SM_CXMINSPACING: return 160;
    case SM_CYMINIMIZED: case SM_CYMINSPACING: return 24;
    case SM_CXICONSPACING: case SM_CYICONSPACING: return 75;
    case SM_CXDOUBLECLK: case SM_CYDOUBLECLK: case SM_CXDRAG: case SM_CYDRAG: return 4;
    case SM_CXMENUCHECK: case SM_CYMENUCHECK: return 13;
    case SM_CXFOCUSBORDER: case SM_CYFOCUSBORDER: return 1;
    case SM_MOUSEPRESENT: case SM_MOUSEWHEELPRESENT: case SM_DBCSENABLED: case SM_CMONITORS:
    case SM_SAMEDISPLAYFORMAT: case SM_IMMENABLED: return 1;
    case SM_CMOUSEBUTTONS: return 3;
    default: return 0;
  }
}

PF_EXTERN_C PF_API BOOL PfSetScreen(int width, int height, int bitsPerPixel, BOOL paletteDisplay) {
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
    std::lock_guard<std::mutex> l(s.screenLock);
    s.screen = PfScreenInfo{width, height, bitsPerPixel, paletteDisplay ? TRUE : FALSE};
  }
  if (Window* d = Find(ToHwnd(s.desktop))) d->rect = d->client = RECT{0, 0, width, height};
  return TRUE;
}

PF_EXTERN_C PF_API void PfGetScreen(PfScreenInfo* info) {
  if (info) *info = Screen();
}

// ---- the default window procedure -------------------------------------------------------------
namespace {

LRESULT HitTest(HWND hwnd, POINT pt) {
  Guard g;
  Window* w = Find(hwnd);
  if (!w) return HTNOWHERE;
  RECT wr = WindowRectScreen(w);
  if (!Contains(wr, pt)) return HTNOWHERE;
  RECT cr = ClientRectScreen(w);
  if (Contains(cr, pt)) return HTCLIENT;
  if (w->style & WS_MINIMIZE) return HTCAPTION;
  using namespace metrics;
  int frame = (w->style & WS_THICKFRAME) ? kFrame
              : ((w->style & WS_DLGFRAME) || (w->exStyle & WS_EX_DLGMODALFRAME)) ? kDlgFrame
              : (w->style & WS_BORDER) ? kBorder : 0;
  if (w->style & WS_THICKFRAME) {
    bool l = pt.x < wr.left + frame, r = pt.x >= wr.right - frame;
    bool t = pt.y < wr.top + frame, b = pt.y >= wr.bottom - frame;
    if (t && l) return HTTOPLEFT;
    if (t && r) return HTTOPRIGHT;
    if (b && l) return HTBOTTOMLEFT;
    if (b && r) return HTBOTTOMRIGHT;
    if (l) return HTLEFT;
    if (r) return HTRIGHT;
    if (t) return HTTOP;
    if (b) return HTBOTTOM;
  } else if (pt.x < wr.left + frame || pt.x >= wr.right - frame || pt.y < wr.top + frame ||
             pt.y >= wr.bottom - frame) {
    return HTBORDER;
  }
  int y = wr.top + frame;
  if ((w->style & WS_CAPTION) == WS_CAPTION) {
    int ch = (w->exStyle & WS_EX_TOOLWINDOW) ? kSmCaption : kCaption;
    if (pt.y < y + ch) {
      if ((w->style & WS_SYSMENU) && pt.x >= wr.right - frame - 18) return HTCLOSE;
      if ((w->style & WS_SYSMENU) && pt.x < wr.left + frame + 18) return HTSYSMENU;
      return HTCAPTION;
    }
    y += ch;
  }
  if (HasMenuBar(w) && pt.y < y + kMenu) return HTMENU;
  if ((w->style & WS_VSCROLL) && pt.x >= cr.right && pt.y < cr.bottom) return HTVSCROLL;
  if ((w->style & WS_HSCROLL) && pt.y >= cr.bottom && pt.x < cr.right) return HTHSCROLL;
  if ((w->style & WS_VSCROLL) && (w->style & WS_HSCROLL)) return HTSIZE;
  return HTBORDER;
}

bool ParentOf(HWND hwnd, HWND* parent) {
  Guard g;
  Window* w = Find(hwnd);
  if (!w || !(w->style & WS_CHILD) || !w->parent) return false;
  *parent = ToHwnd(w->parent);
  return true;
}

LRESULT MinMaxClamp(HWND hwnd, WINDOWPOS* wp) {
  DWORD style, exStyle;
  bool child;
  {
    Guard g;
    Window* w = Find(hwnd);
    if (!w) return 0;
    style = w->style;
    exStyle = w->exStyle;
    child = (style & WS_CHILD) != 0;
  }
  if ((wp->flags & SWP_NOSIZE) || child || (style & (WS_MINIMIZE | WS_MAXIMIZE)) ||
      (wp->flags & kStateChange) || !(style & WS_THICKFRAME))
    return 0;
  MINMAXINFO mmi = QueryMinMaxInfo(hwnd, style, exStyle);
  wp->cx = std::clamp<int>(wp->cx, mmi.ptMinTrackSize.x, std::max(mmi.ptMinTrackSize.x, mmi.ptMaxTrackSize.x));
  wp->cy = std::clamp<int>(wp->cy, mmi.ptMinTrackSize.y, std::max(mmi.ptMinTrackSize.y, mmi.ptMaxTrackSize.y));
  return 0;
}

}  // namespace

PF_EXTERN_C PF_API LRESULT DefWindowProcA(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam) {
  switch (Msg) {
    case WM_NCCREATE: {
      auto* cs = reinterpret_cast<CREATESTRUCTA*>(lParam);
      if (cs && cs->lpszName && !IS_INTRESOURCE(cs->lpszName)) {
        Guard g;
        if (Window* w = Find(hWnd)) w->text = cs->lpszName;
      }
      return TRUE;
    }
    case WM_NCCALCSIZE: {
      RECT* r = reinterpret_cast<RECT*>(lParam);
      if (!r) return 0;
      DWORD style, exStyle;
      bool menuBar;
      {
        Guard g;
        Window* w = Find(hWnd);
        if (!w) return 0;
        style = w->style;
        exStyle = w->exStyle;
        menuBar = HasMenuBar(w);
      }
      if (style & WS_MINIMIZE) {
        r->right = r->left;
        r->bottom = r->top;
        return 0;
      }
      RECT ins = FrameInsets(style, exStyle, menuBar);
      r->left += ins.left;
      r->top += ins.top;
      r->right -= ins.right;
      r->bottom -= ins.bottom;
      if (r->right < r->left) r->right = r->left;
      if (r->bottom < r->top) r->bottom = r->top;
      return 0;
    }
    case WM_NCHITTEST:
      return HitTest(hWnd, POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
    case WM_NCACTIVATE: return TRUE;
    case WM_NCPAINT: {
      const PaintProvider* p = GetPaintProvider();
      if (p && p->paintFrame) p->paintFrame(hWnd, reinterpret_cast<HRGN>(wParam));
      return 0;
    }
    case WM_SETTEXT: {
      Guard g;
      Window* w = Find(hWnd);
      if (!w) return FALSE;
      LPCSTR s = reinterpret_cast<LPCSTR>(lParam);
      w->text = s ? s : "";
      return TRUE;
    }
    case WM_GETTEXT: {
      Guard g;
      Window* w = Find(hWnd);
      if (!w) return 0;
      return CopyText(w->text, reinterpret_cast<LPSTR>(lParam), static_cast<int>(std::min<WPARAM>(wParam, 0x7FFFFFFF)));
    }
    case WM_GETTEXTLENGTH: {
      Guard g;
      Window* w = Find(hWnd);
      return w ? static_cast<LRESULT>(w->text.size()) : 0;
    }
    case WM_CLOSE: DestroyWindow(hWnd); return 0;
    case WM_SYSCOMMAND:
      switch (wParam & 0xFFF0) {
        case SC_CLOSE: Send(hWnd, WM_CLOSE, 0, 0); break;
        case SC_MINIMIZE: ShowWindow(hWnd, SW_MINIMIZE); break;
        case SC_MAXIMIZE: ShowWindow(hWnd, SW_MAXIMIZE); break;
        case SC_RESTORE: ShowWindow(hWnd, SW_RESTORE); break;
        default: break;
      }
      return 0;
    case WM_SYSKEYDOWN:
      if (wParam == VK_F4 && (lParam & (1 << 29))) {
        HWND top = GetAncestor(hWnd, GA_ROOT);
        if (top) Send(top, WM_SYSCOMMAND, SC_CLOSE, 0);
      }
      return 0;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      BeginPaint(hWnd, &ps);
      EndPaint(hWnd, &ps);
      return 0;
    }
    case WM_ERASEBKGND: {
      HBRUSH brush;
      {
        Guard g;
        Window* w = Find(hWnd);
        if (!w || !w->cls) return 0;
        brush = w->cls->background;
      }
      if (!brush) return 0;
      const PaintProvider* p = GetPaintProvider();
      if (p && p->eraseBackground)
        return p->eraseBackground(hWnd, reinterpret_cast<HDC>(wParam), brush);
      return 1;
    }
    case WM_WINDOWPOSCHANGING:
      return MinMaxClamp(hWnd, reinterpret_cast<WINDOWPOS*>(lParam));
    case WM_WINDOWPOSCHANGED: {
      auto* wp = reinterpret_cast<WINDOWPOS*>(lParam);
      if (!wp) return 0;
      RECT c;
      DWORD style;
      {
        Guard g;
        Window* w = Find(hWnd);
        if (!w) return 0;
        c = w->client;
        style = w->style;
      }
      if (!(wp->flags & kNoClientMove)) Send(hWnd, WM_MOVE, 0, MAKELPARAM(c.left, c.top));
      if (!(wp->flags & kNoClientSize) || (wp->flags & kStateChange)) {
        WPARAM kind = (style & WS_MINIMIZE) ? SIZE_MINIMIZED
                      : (style & WS_MAXIMIZE) ? SIZE_MAXIMIZED : SIZE_RESTORED;
        Send(hWnd, WM_SIZE, kind, MAKELPARAM(c.right - c.left, c.bottom - c.top));
      }
      return 0;
    }
    case WM_ACTIVATE:
      if (LOWORD(wParam) != WA_INACTIVE && !HIWORD(wParam)) SetFocus(hWnd);
      return 0;
    case WM_MOUSEACTIVATE: {
      HWND parent;
      if (ParentOf(hWnd, &parent)) {
        LRESULT r = Send(parent, WM_MOUSEACTIVATE, wParam, lParam);
        if (r) return r;
      }
      return MA_ACTIVATE;
    }
    case WM_SETCURSOR: {
      HWND parent;
      if (ParentOf(hWnd, &parent) && Send(parent, WM_SETCURSOR, wParam, lParam)) return TRUE;
      if (LOWORD(lParam) == HTCLIENT) {
        HCURSOR c = nullptr;
        {
          Guard g;
          Window* w = Find(hWnd);
          if (w && w->cls) c = w->cls->cursor;
        }
        if (c) {
          SetCursor(c);
          return TRUE;
        }
      }
      return FALSE;
    }
    case WM_MOUSEWHEEL:
    case WM_CONTEXTMENU: {
      HWND parent;
      if (ParentOf(hWnd, &parent)) return Send(parent, Msg, wParam, lParam);
      return 0;
    }
    case WM_CANCELMODE:
      if (GetCapture() == hWnd) ReleaseCapture();
      return 0;
    case WM_QUERYENDSESSION:
    case WM_QUERYOPEN:
      return TRUE;
    default:
      return 0;
  }
}
