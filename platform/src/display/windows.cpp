// Top-level windows as X windows: creation, the window manager's properties (ICCCM, EWMH),
// geometry both ways, presenting the layer's pixels (MIT-SHM or XPutImage), Expose, focus,
// the manager's requests (close, ping, minimise), moving and sizing through the manager, and
// the work area.
//
// An X window covers its layer window's whole rectangle (the layer draws its own frame and
// asks the manager for none); where a manager frames it anyway, positions are translated by
// _NET_FRAME_EXTENTS. What the display asks of a window (geometry, state, activation, ping)
// is noted on the event thread and carried out on the window's own thread at its next flush,
// which a posted WM_NULL brings about.
//
// A window made the child of another process's window (the screen saver's preview) is an X
// child window of that window's top-level X window (found by the _PF_HWND property every X
// window of the layer carries): the server moves it with its parent, whose moves this process
// watches (StructureNotify) to keep the layer's rectangle, and destroys it with its parent,
// upon which the layer's window is destroyed too.
#include "gdi/gdi_internal.h"
#include "kernel/codepage_internal.h"
#include "session/session_internal.h"
#include "user/backend.h"
#include "user/winsys.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <unistd.h>

#include <cstring>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "display/x11_internal.h"

namespace pfx {
namespace {

namespace win = pf::win;

// ICCCM WM_STATE values and EWMH message arguments.
constexpr long kNetWmStateRemove = 0, kNetWmStateAdd = 1;
constexpr long kMoveResizeMove = 8;

struct Image {
  XImage* img = nullptr;
  XShmSegmentInfo shm{};
  bool shared = false;
};

struct XWin {
  ::Window xid = 0;
  DWORD tid = 0;
  XIC ic = nullptr;
  RECT rect{};  // where the X window is (screen), as last asked for or reported
  bool mapped = false;
  bool minimized = false;
  bool maximized = false;
  std::vector<Atom> states;  // _NET_WM_STATE asked for (besides hidden and maximised)
  std::string title;
  HICON icon = nullptr;
  ::Window transientFor = 0;
  ::Window parentX = 0;  // another process's X window this one is a child of
  RECT extents{};        // _NET_FRAME_EXTENTS (left, top, right, bottom)
  Image image;
  // Asked for by the display, carried out on the window's thread.
  bool wantRect = false, wantMinimize = false, wantMaximize = false, wantRestore = false,
       wantActivate = false, wantDeactivate = false, wantPing = false, wantDestroy = false,
       woken = false;
  RECT wanted{};
  XClientMessageEvent ping{};
};

std::mutex g_winLock;  // order: g_winLock, then the GDI lock, then Xlib's
std::unordered_map<HWND, XWin> g_wins;
std::unordered_map<::Window, HWND> g_byX;
bool g_shmAvailable = false, g_useShm = false;
Cursor g_cursor = 0;  // the cursor the layer set last (define_cursor), given to new windows too
GC g_gc = nullptr;

Display* D() { return display(); }

XWin* Lookup(HWND h) {
  auto it = g_wins.find(h);
  return it == g_wins.end() ? nullptr : &it->second;
}

// ---- properties -------------------------------------------------------------------------------
void SetAtoms(::Window w, const char* prop, const std::vector<Atom>& v) {
  XChangeProperty(D(), w, atom(prop), XA_ATOM, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(v.data()), int(v.size()));
}

void SetCardinals(::Window w, const char* prop, const std::vector<long>& v) {
  XChangeProperty(D(), w, atom(prop), XA_CARDINAL, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(v.data()), int(v.size()));
}

// Whether an EWMH window manager runs (_NET_SUPPORTING_WM_CHECK names a live window).
bool ManagerRunning() {
  ::Window root = DefaultRootWindow(D());
  auto check = get_longs(root, atom("_NET_SUPPORTING_WM_CHECK"), XA_WINDOW, 1);
  if (check.empty() || !check[0]) return false;
  auto self = get_longs(::Window(check[0]), atom("_NET_SUPPORTING_WM_CHECK"), XA_WINDOW, 1);
  return !self.empty() && self[0] == check[0];
}

// Whether a running window manager says it supports `feature` (_NET_SUPPORTED).
bool Supported(const char* feature) {
  if (!ManagerRunning()) return false;
  ::Window root = DefaultRootWindow(D());
  Atom want = atom(feature);
  for (long a : get_longs(root, atom("_NET_SUPPORTED"), XA_ATOM, 4096))
    if (Atom(a) == want) return true;
  return false;
}

// A client message about `w` to the root window, as EWMH requests are sent.
void SendToRoot(::Window w, const char* type, long l0, long l1, long l2, long l3, long l4) {
  XEvent e{};
  e.xclient.type = ClientMessage;
  e.xclient.window = w;
  e.xclient.message_type = atom(type);
  e.xclient.format = 32;
  long l[5] = {l0, l1, l2, l3, l4};
  for (int i = 0; i < 5; ++i) e.xclient.data.l[i] = l[i];
  XSendEvent(D(), DefaultRootWindow(D()), False, SubstructureRedirectMask | SubstructureNotifyMask,
             &e);
}

void SetTitle(::Window w, const std::string& sjis) {
  std::string utf8 = pf::SjisToUtf8Lossy(sjis);
  XChangeProperty(D(), w, atom("_NET_WM_NAME"), atom("UTF8_STRING"), 8, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(utf8.data()), int(utf8.size()));
  XTextProperty tp{};
  char* list[] = {const_cast<char*>(utf8.c_str())};
  if (Xutf8TextListToTextProperty(D(), list, 1, XStdICCTextStyle, &tp) >= Success) {
    XSetWMName(D(), w, &tp);
    XSetWMIconName(D(), w, &tp);
    XFree(tp.value);
  }
}

// _NET_WM_ICON: width, height, then ARGB rows of the icon's pixels.
void SetIcon(::Window w, HICON icon) {
  if (!icon) {
    XDeleteProperty(D(), w, atom("_NET_WM_ICON"));
    return;
  }
  ICONINFO ii{};
  if (!GetIconInfo(icon, &ii)) return;
  BITMAP bm{};
  GetObjectA(ii.hbmMask, sizeof bm, &bm);
  int width = bm.bmWidth, height = ii.hbmColor ? bm.bmHeight : bm.bmHeight / 2;
  if (width > 0 && height > 0 && width <= 256 && height <= 256) {
    size_t n = size_t(width) * height;
    std::vector<uint32_t> color(n), mask(size_t(width) * bm.bmHeight);
    BITMAPINFO bi{};
    bi.bmiHeader = {sizeof(BITMAPINFOHEADER), width, -height, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    HDC dc = GetDC(nullptr);
    if (ii.hbmColor) GetDIBits(dc, ii.hbmColor, 0, UINT(height), color.data(), &bi, 0);
    bi.bmiHeader.biHeight = -bm.bmHeight;
    GetDIBits(dc, ii.hbmMask, 0, UINT(bm.bmHeight), mask.data(), &bi, 0);
    ReleaseDC(nullptr, dc);
    if (!ii.hbmColor) std::copy(mask.begin() + n, mask.end(), color.begin());
    std::vector<long> prop{width, height};
    prop.reserve(2 + n);
    for (size_t i = 0; i < n; ++i) {
      bool transparent = (mask[i] & 0xFFFFFF) != 0;
      prop.push_back(transparent ? 0 : long(0xFF000000u | (color[i] & 0xFFFFFF)));
    }
    SetCardinals(w, "_NET_WM_ICON", prop);
  }
  if (ii.hbmColor) DeleteObject(ii.hbmColor);
  if (ii.hbmMask) DeleteObject(ii.hbmMask);
}

// What the core knows of a top-level window, read before the backend's lock is taken.
struct State {
  RECT rect{};
  DWORD style = 0, ex = 0;
  bool visible = false, minimized = false, maximized = false, modal = false;
  bool destroying = false;  // its X window went already (window_destroyed)
  std::string title, cls;
  HICON icon = nullptr;
  HWND owner = nullptr;
  uint32_t foreignParent = 0;  // another process's window this one is a child of
  DWORD tid = 0;
  MINMAXINFO mmi{};
  std::vector<HWND> zorder;  // the layer's top-level windows, topmost first
};

State ReadState(HWND h, bool withHints) {
  State s;
  GetWindowRect(h, &s.rect);
  s.style = DWORD(GetWindowLongA(h, GWL_STYLE));
  s.ex = DWORD(GetWindowLongA(h, GWL_EXSTYLE));
  s.visible = (s.style & WS_VISIBLE) != 0;
  s.minimized = (s.style & WS_MINIMIZE) != 0;
  s.maximized = (s.style & WS_MAXIMIZE) != 0;
  char text[512];
  int n = GetWindowTextA(h, text, sizeof text);
  s.title.assign(text, size_t(std::max(n, 0)));
  n = GetClassNameA(h, text, sizeof text);
  s.cls.assign(text, size_t(std::max(n, 0)));
  s.owner = GetWindow(h, GW_OWNER);
  s.modal = s.owner && !IsWindowEnabled(s.owner);
  s.tid = GetWindowThreadProcessId(h, nullptr);
  {
    win::Guard g;
    if (win::Window* w = win::Find(h)) {
      s.destroying = w->destroying;
      s.foreignParent = w->foreignParent;
      s.icon = w->icons[0] ? w->icons[0] : w->icons[1];
      if (!s.icon && w->cls) s.icon = w->cls->icon ? w->cls->icon : w->cls->iconSmall;
    }
    for (uint32_t t : win::Sys().topLevel) s.zorder.push_back(win::ToHwnd(t));
  }
  if (withHints && (s.style & WS_THICKFRAME)) s.mmi = win::QueryMinMaxInfo(h, s.style, s.ex);
  return s;
}

// Menus, tooltips and drop-down lists: shown over everything, outside the manager's hands.
bool IsTransient(const State& s) {
  if (s.cls == "#32768" || s.cls == "tooltips_class32" || s.cls == "ComboLBox") return true;
  return (s.style & WS_POPUP) && (s.style & WS_CAPTION) != WS_CAPTION &&
         (s.ex & WS_EX_TOOLWINDOW) && (s.ex & WS_EX_TOPMOST);
}

bool CoversScreen(const RECT& r) {
  return r.left <= 0 && r.top <= 0 && r.right >= DisplayWidth(D(), DefaultScreen(D())) &&
         r.bottom >= DisplayHeight(D(), DefaultScreen(D()));
}

// The _NET_WM_STATE atoms of a window's styles (besides hidden and maximised).
std::vector<Atom> StatesOf(const State& s) {
  std::vector<Atom> v;
  if (s.modal) v.push_back(atom("_NET_WM_STATE_MODAL"));
  if (s.ex & WS_EX_TOPMOST) {
    if ((s.style & WS_POPUP) && (s.style & WS_CAPTION) != WS_CAPTION && CoversScreen(s.rect))
      v.push_back(atom("_NET_WM_STATE_FULLSCREEN"));
    v.push_back(atom("_NET_WM_STATE_ABOVE"));
  }
  return v;
}

void SetNormalHints(const XWin& x, const State& s) {
  XSizeHints* h = XAllocSizeHints();
  h->flags = PPosition | PSize | PWinGravity | PMinSize | PMaxSize;
  h->x = s.rect.left;
  h->y = s.rect.top;
  h->width = s.rect.right - s.rect.left;
  h->height = s.rect.bottom - s.rect.top;
  h->win_gravity = NorthWestGravity;
  if (s.style & WS_THICKFRAME) {
    h->min_width = std::max<int>(1, s.mmi.ptMinTrackSize.x);
    h->min_height = std::max<int>(1, s.mmi.ptMinTrackSize.y);
    h->max_width = std::max<int>(h->min_width, s.mmi.ptMaxTrackSize.x);
    h->max_height = std::max<int>(h->min_height, s.mmi.ptMaxTrackSize.y);
  } else {  // a fixed frame: the size the layer gives it
    h->min_width = h->max_width = std::max(1, h->width);
    h->min_height = h->max_height = std::max(1, h->height);
  }
  XSetWMNormalHints(D(), x.xid, h);
  XFree(h);
}

// The X window of another process's window `handle`: that of its top-level window, found
// among the root's children and their children (a manager's frames) by _PF_HWND.
::Window ForeignXWindow(uint32_t handle) {
  pf::session::WindowRecord r;
  for (int depth = 0; depth < 64 && pf::session::Lookup(handle, &r) && r.parent; ++depth)
    handle = r.parent;
  std::vector<::Window> level{DefaultRootWindow(D())};
  for (int depth = 0; depth < 3 && !level.empty(); ++depth) {
    std::vector<::Window> next;
    for (::Window w : level) {
      ::Window root, parent, *children = nullptr;
      unsigned n = 0;
      if (!XQueryTree(D(), w, &root, &parent, &children, &n)) continue;
      for (unsigned i = 0; i < n; ++i) {
        auto v = get_longs(children[i], atom("_PF_HWND"), XA_CARDINAL, 1);
        if (!v.empty() && uint32_t(v[0]) == handle) {
          ::Window found = children[i];
          XFree(children);
          return found;
        }
        next.push_back(children[i]);
      }
      if (children) XFree(children);
    }
    level = std::move(next);
  }
  return 0;
}

// Where the X window of `x` goes for the layer's rectangle `r` (screen): in its parent's
// coordinates for a child of another process's window, else through the manager's frame.
POINT XPosition(const XWin& x, const RECT& r) {
  POINT p{r.left - x.extents.left, r.top - x.extents.top};
  ::Window child;
  if (x.parentX)
    XTranslateCoordinates(D(), DefaultRootWindow(D()), x.parentX, r.left, r.top, &p.x, &p.y,
                          &child);
  return p;
}

void Create(HWND hwnd, XWin& x, const State& s) {
  bool transient = IsTransient(s);
  XSetWindowAttributes a{};
  a.override_redirect = transient ? True : False;
  a.bit_gravity = NorthWestGravity;
  a.background_pixmap = 0;  // None: nothing drawn before the layer's pixels
  a.event_mask = ExposureMask | StructureNotifyMask | KeyPressMask | KeyReleaseMask |
                 ButtonPressMask | ButtonReleaseMask | PointerMotionMask | FocusChangeMask |
                 PropertyChangeMask;
  int w = std::max<int>(1, s.rect.right - s.rect.left),
      h = std::max<int>(1, s.rect.bottom - s.rect.top);
  x.parentX = s.foreignParent ? ForeignXWindow(s.foreignParent) : 0;
  if (x.parentX) XSelectInput(D(), x.parentX, StructureNotifyMask);  // its moves
  POINT at = XPosition(x, s.rect);
  a.cursor = g_cursor;  // a window made while the cursor is hidden hides it too
  x.xid =
      XCreateWindow(D(), x.parentX ? x.parentX : DefaultRootWindow(D()), at.x, at.y, unsigned(w),
                    unsigned(h), 0, CopyFromParent, InputOutput, CopyFromParent,
                    CWOverrideRedirect | CWBitGravity | CWBackPixmap | CWEventMask | CWCursor, &a);
  SetCardinals(x.xid, "_PF_HWND", {long(reinterpret_cast<uintptr_t>(hwnd))});
  x.rect = s.rect;
  x.tid = s.tid;
  g_byX[x.xid] = hwnd;
  // Who we are: class, machine and process (for pings and for killing a hung program).
  char host[256] = {};
  gethostname(host, sizeof host - 1);
  XTextProperty machine{};
  char* hosts[] = {host};
  if (XStringListToTextProperty(hosts, 1, &machine)) {
    XSetWMClientMachine(D(), x.xid, &machine);
    XFree(machine.value);
  }
  SetCardinals(x.xid, "_NET_WM_PID", {long(getpid())});
  std::string program = "imagesuite";
  char exe[4096];
  if (ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1); n > 0) {
    exe[n] = 0;
    program = std::strrchr(exe, '/') ? std::strrchr(exe, '/') + 1 : exe;
  }
  std::string cls = pf::SjisToUtf8Lossy(s.cls);
  XClassHint ch{const_cast<char*>(program.c_str()), const_cast<char*>(cls.c_str())};
  XSetClassHint(D(), x.xid, &ch);
  Atom protocols[] = {atom("WM_DELETE_WINDOW"), atom("_NET_WM_PING")};
  XSetWMProtocols(D(), x.xid, protocols, 2);
  XWMHints wmh{};
  wmh.flags = InputHint | StateHint;
  wmh.input = True;
  wmh.initial_state = s.minimized ? IconicState : NormalState;
  XSetWMHints(D(), x.xid, &wmh);
  // The layer draws the frame: no decorations from the manager (Motif hints, flags = 2).
  long motif[5] = {2, 0, 0, 0, 0};
  XChangeProperty(D(), x.xid, atom("_MOTIF_WM_HINTS"), atom("_MOTIF_WM_HINTS"), 32, PropModeReplace,
                  reinterpret_cast<unsigned char*>(motif), 5);
  const char* type = "_NET_WM_WINDOW_TYPE_NORMAL";
  if (s.cls == "#32768")
    type = "_NET_WM_WINDOW_TYPE_POPUP_MENU";
  else if (s.cls == "tooltips_class32")
    type = "_NET_WM_WINDOW_TYPE_TOOLTIP";
  else if (s.cls == "ComboLBox")
    type = "_NET_WM_WINDOW_TYPE_DROPDOWN_MENU";
  else if (s.ex & WS_EX_TOOLWINDOW)
    type = "_NET_WM_WINDOW_TYPE_UTILITY";
  else if (s.owner || s.cls == "#32770" || (s.style & WS_DLGFRAME) == WS_DLGFRAME)
    type = (s.style & WS_CAPTION) == WS_CAPTION || s.cls == "#32770" ? "_NET_WM_WINDOW_TYPE_DIALOG"
                                                                     : "_NET_WM_WINDOW_TYPE_NORMAL";
  SetAtoms(x.xid, "_NET_WM_WINDOW_TYPE", {atom(type)});
  SetNormalHints(x, s);
  request_ic(x.xid);
}

void FreeImage(Image& im) {
  if (!im.img) return;
  if (im.shared) {
    XShmDetach(D(), &im.shm);
    XSync(D(), False);
    shmdt(im.shm.shmaddr);
  }
  XDestroyImage(im.img);
  im = Image{};
}

// A shared image of w x h for MIT-SHM presents (kept per window, renewed on resize).
bool EnsureImage(Image& im, int w, int h) {
  if (im.img && im.img->width == w && im.img->height == h) return true;
  FreeImage(im);
  Visual* v = DefaultVisual(D(), DefaultScreen(D()));
  int depth = DefaultDepth(D(), DefaultScreen(D()));
  im.img =
      XShmCreateImage(D(), v, unsigned(depth), ZPixmap, nullptr, &im.shm, unsigned(w), unsigned(h));
  if (!im.img) return false;
  im.shm.shmid =
      shmget(IPC_PRIVATE, size_t(im.img->bytes_per_line) * im.img->height, IPC_CREAT | 0600);
  if (im.shm.shmid < 0) {
    XDestroyImage(im.img);
    im = Image{};
    return false;
  }
  im.shm.shmaddr = im.img->data = static_cast<char*>(shmat(im.shm.shmid, nullptr, 0));
  im.shm.readOnly = True;
  bool ok = im.shm.shmaddr != reinterpret_cast<char*>(-1) && XShmAttach(D(), &im.shm);
  XSync(D(), False);
  shmctl(im.shm.shmid, IPC_RMID, nullptr);  // goes once both sides have detached
  if (!ok) {
    if (im.shm.shmaddr != reinterpret_cast<char*>(-1)) shmdt(im.shm.shmaddr);
    im.img->data = nullptr;
    XDestroyImage(im.img);
    im = Image{};
    return false;
  }
  im.shared = true;
  return true;
}

// A surface's pixels in a shared segment the server reads directly (no copy per present).
struct Segment {
  XShmSegmentInfo info{};
  bool attached = false;
  ~Segment() {
    if (attached) {
      XShmDetach(D(), &info);
      XSync(D(), False);
    }
    if (info.shmaddr) shmdt(info.shmaddr);
  }
};

std::shared_ptr<void> SharedSurface(size_t bytes, uint8_t** bits) {
  int id = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
  if (id < 0) return nullptr;
  void* addr = shmat(id, nullptr, 0);
  auto seg = std::make_shared<Segment>();
  seg->info.shmid = id;
  seg->info.readOnly = True;
  if (addr != reinterpret_cast<void*>(-1)) seg->info.shmaddr = static_cast<char*>(addr);
  seg->attached = seg->info.shmaddr && XShmAttach(D(), &seg->info);
  XSync(D(), False);
  shmctl(id, IPC_RMID, nullptr);  // goes once both sides have detached
  if (!seg->attached) return nullptr;
  *bits = static_cast<uint8_t*>(addr);
  return seg;
}

struct PresentJob {
  XWin* x;
  RECT r;  // window coordinates; empty: the damage
  bool done;
};

// Copies part of the layer's pixels to the X window (called under the GDI lock).
void PresentPixels(pf::gdi::Bitmap& b, const RECT& damage, void* ctx) {
  auto* job = static_cast<PresentJob*>(ctx);
  RECT r = job->r.right > job->r.left ? job->r : damage;
  r = RECT{std::max<LONG>(r.left, 0), std::max<LONG>(r.top, 0), std::min<LONG>(r.right, b.width),
           std::min<LONG>(r.bottom, b.height)};
  if (r.right <= r.left || r.bottom <= r.top) return;
  int w = r.right - r.left, h = r.bottom - r.top;
  XWin& x = *job->x;
  Visual* v = DefaultVisual(D(), DefaultScreen(D()));
  int depth = DefaultDepth(D(), DefaultScreen(D()));
  if (g_useShm && b.external) {  // the surface is shared: the server reads it in place
    auto* seg = static_cast<Segment*>(b.external.get());
    XImage* img = XShmCreateImage(D(), v, unsigned(depth), ZPixmap, seg->info.shmaddr, &seg->info,
                                  unsigned(b.width), unsigned(b.height));
    if (!img) return;
    XShmPutImage(D(), x.xid, g_gc, img, r.left, r.top, r.left, r.top, unsigned(w), unsigned(h),
                 False);
    XSync(D(), False);  // read before the layer draws again
    img->data = nullptr;
    XDestroyImage(img);
  } else if (g_useShm && EnsureImage(x.image, b.width, b.height)) {
    XImage* img = x.image.img;
    for (int y = r.top; y < r.bottom; ++y)
      std::memcpy(img->data + size_t(y) * img->bytes_per_line + size_t(r.left) * 4,
                  b.Row(y) + size_t(r.left) * 4, size_t(w) * 4);
    XShmPutImage(D(), x.xid, g_gc, img, r.left, r.top, r.left, r.top, unsigned(w), unsigned(h),
                 False);
    XSync(D(), False);  // the server has read the segment before it is written again
  } else {
    XImage* img =
        XCreateImage(D(), v, unsigned(depth), ZPixmap, 0, reinterpret_cast<char*>(b.Row(0)),
                     unsigned(b.width), unsigned(b.height), 32, int(b.stride));
    if (!img) return;
    XPutImage(D(), x.xid, g_gc, img, r.left, r.top, r.left, r.top, unsigned(w), unsigned(h));
    img->data = nullptr;  // the layer's
    XDestroyImage(img);
    XFlush(D());
  }
  job->done = true;
}

void PresentLocked(HWND h, XWin& x, const RECT* r) {
  if (!x.mapped) return;
  PresentJob job{&x, r ? *r : RECT{0, 0, 0, 0}, false};
  pf::gdi::WithSurface(h, r == nullptr, PresentPixels, &job);
}

// Wakes the window's thread so that its flush carries out what the display asked.
void Wake(HWND h, XWin& x) {
  if (x.woken) return;
  x.woken = true;
  PostMessageA(h, WM_NULL, 0, 0);
}

// ---- the backend table's window entries ---------------------------------------------------------
void WindowChanged(HWND h, UINT flags) {
  bool fresh;
  {
    std::lock_guard<std::mutex> l(g_winLock);
    fresh = Lookup(h) == nullptr;
  }
  State s = ReadState(h, fresh || (flags & SWP_FRAMECHANGED));
  std::lock_guard<std::mutex> l(g_winLock);
  XWin& x = g_wins[h];
  if (!x.xid) {
    if (!IsWindow(h) || s.destroying) {
      g_wins.erase(h);
      return;
    }
    Create(h, x, s);
  } else if (flags & SWP_FRAMECHANGED) {
    SetNormalHints(x, s);
  }
  if (s.title != x.title || !x.title.size()) {
    x.title = s.title;
    SetTitle(x.xid, s.title);
  }
  if (s.icon != x.icon) {
    x.icon = s.icon;
    SetIcon(x.xid, s.icon);
  }
  ::Window owner = 0;
  if (s.owner)
    if (XWin* o = Lookup(s.owner)) owner = o->xid;
  if (owner != x.transientFor) {
    x.transientFor = owner;
    if (owner)
      XSetTransientForHint(D(), x.xid, owner);
    else
      XDeleteProperty(D(), x.xid, XA_WM_TRANSIENT_FOR);
  }
  std::vector<Atom> states = StatesOf(s);
  if (states != x.states) {
    if (x.mapped)
      for (Atom a : {atom("_NET_WM_STATE_MODAL"), atom("_NET_WM_STATE_FULLSCREEN"),
                     atom("_NET_WM_STATE_ABOVE")}) {
        bool want = std::find(states.begin(), states.end(), a) != states.end();
        bool had = std::find(x.states.begin(), x.states.end(), a) != x.states.end();
        if (want != had)
          SendToRoot(x.xid, "_NET_WM_STATE", want ? kNetWmStateAdd : kNetWmStateRemove, long(a), 0,
                     1, 0);
      }
    else
      SetAtoms(x.xid, "_NET_WM_STATE", states);
    x.states = states;
  }
  // Maximised or restored: the manager is told before the geometry changes, so that the place
  // it keeps for its own restore is the window's place from before maximising.
  if (x.mapped && s.visible && !s.minimized && !x.minimized && s.maximized != x.maximized) {
    SendToRoot(x.xid, "_NET_WM_STATE", s.maximized ? kNetWmStateAdd : kNetWmStateRemove,
               long(atom("_NET_WM_STATE_MAXIMIZED_VERT")),
               long(atom("_NET_WM_STATE_MAXIMIZED_HORZ")), 1, 0);
    x.maximized = s.maximized;
  }
  // Geometry (a minimised window keeps its place on the display).
  if (!s.minimized && memcmp(&s.rect, &x.rect, sizeof(RECT)) != 0) {
    int w = std::max<int>(1, s.rect.right - s.rect.left),
        hgt = std::max<int>(1, s.rect.bottom - s.rect.top);
    POINT at = XPosition(x, s.rect);
    XMoveResizeWindow(D(), x.xid, at.x, at.y, unsigned(w), unsigned(hgt));
    x.rect = s.rect;
  }
  // Visibility and state.
  if (s.visible && !x.mapped) {
    if (s.maximized)
      SetAtoms(x.xid, "_NET_WM_STATE", [&] {
        auto v = states;
        v.push_back(atom("_NET_WM_STATE_MAXIMIZED_VERT"));
        v.push_back(atom("_NET_WM_STATE_MAXIMIZED_HORZ"));
        return v;
      }());
    XMapWindow(D(), x.xid);
    x.mapped = true;
    x.minimized = s.minimized;
    x.maximized = s.maximized;
  } else if (!s.visible && x.mapped) {
    XWithdrawWindow(D(), x.xid, DefaultScreen(D()));
    x.mapped = false;
  } else if (x.mapped) {
    // Without a manager nobody keeps icons: a minimised window leaves the screen.
    bool managed = ManagerRunning();
    if (s.minimized && !x.minimized) {
      if (managed)
        XIconifyWindow(D(), x.xid, DefaultScreen(D()));
      else
        XUnmapWindow(D(), x.xid);
    }
    if (!s.minimized && x.minimized) XMapRaised(D(), x.xid);
    // A minimised window keeps the manager's maximised state: the manager brings it back
    // maximised when it restores the window, as the layer's restore of a window minimised
    // from maximised does. Only a window shown again in another state changes it.
    if (!s.minimized && s.maximized != x.maximized) {
      SendToRoot(x.xid, "_NET_WM_STATE", s.maximized ? kNetWmStateAdd : kNetWmStateRemove,
                 long(atom("_NET_WM_STATE_MAXIMIZED_VERT")),
                 long(atom("_NET_WM_STATE_MAXIMIZED_HORZ")), 1, 0);
      x.maximized = s.maximized;
    }
    x.minimized = s.minimized;
  }
  // Stacking: the layer's order of its mapped windows, topmost first.
  // Stacking: just below the window above it in the layer's order (through the manager's
  // frames where there is one), or on top.
  if (!(flags & SWP_NOZORDER) && x.mapped) {
    ::Window above = 0;
    for (HWND t : s.zorder) {
      if (t == h) break;
      if (XWin* o = Lookup(t); o && o->mapped && !o->parentX) above = o->xid;
    }
    if (above && !x.parentX) {
      XWindowChanges ch{};
      ch.sibling = above;
      ch.stack_mode = Below;
      XReconfigureWMWindow(D(), x.xid, DefaultScreen(D()), CWSibling | CWStackMode, &ch);
    } else {
      XRaiseWindow(D(), x.xid);
    }
  }
  XFlush(D());
}

void WindowDestroyed(HWND h) {
  std::lock_guard<std::mutex> l(g_winLock);
  XWin* x = Lookup(h);
  if (!x) return;
  FreeImage(x->image);
  destroy_ic(x->ic);
  g_byX.erase(x->xid);
  XDestroyWindow(D(), x->xid);
  XFlush(D());
  g_wins.erase(h);
}

// Carries out what the display asked of the calling thread's windows, then presents.
void Flush() {
  DWORD me = GetCurrentThreadId();
  struct Todo {
    HWND h;
    XWin asked;
  };
  std::vector<Todo> todo;
  {
    std::lock_guard<std::mutex> l(g_winLock);
    for (auto& [h, x] : g_wins) {
      if (x.tid != me || !x.woken) continue;
      todo.push_back({h, x});
      x.wantRect = x.wantMinimize = x.wantMaximize = x.wantRestore = x.wantActivate =
          x.wantDeactivate = x.wantPing = x.wantDestroy = x.woken = false;
    }
  }
  for (auto& t : todo) {
    const XWin& a = t.asked;
    if (a.wantDestroy) {  // its parent's X window went, and took this one with it
      DestroyWindow(t.h);
      continue;
    }
    if (a.wantMinimize) ShowWindow(t.h, SW_MINIMIZE);
    if (a.wantMaximize) ShowWindow(t.h, SW_MAXIMIZE);
    if (a.wantRestore) ShowWindow(t.h, SW_RESTORE);
    if (a.wantRect)
      SetWindowPos(t.h, nullptr, a.wanted.left, a.wanted.top, a.wanted.right - a.wanted.left,
                   a.wanted.bottom - a.wanted.top, SWP_NOZORDER | SWP_NOACTIVATE);
    if (a.wantActivate && IsWindow(t.h)) {
      // The manager may focus a window that a modal dialog or box has disabled (the owner it
      // goes back to when a box closes, even after the next dialog opened): the dialog is the
      // active window, and the manager is asked to focus it.
      HWND target = win::ActivationTarget(t.h);
      if (target != t.h) {
        if (GetActiveWindow() != target) SetForegroundWindow(target);
      } else if (GetActiveWindow() != t.h) {
        win::Activate(t.h, WA_ACTIVE);
      }
    }
    if (a.wantDeactivate && GetActiveWindow() == t.h) win::Activate(nullptr, WA_INACTIVE);
    if (a.wantPing) {  // this thread answers: the program is not hung
      XEvent e{};
      e.xclient = a.ping;
      e.xclient.window = DefaultRootWindow(D());
      XSendEvent(D(), e.xclient.window, False, SubstructureRedirectMask | SubstructureNotifyMask,
                 &e);
    }
  }
  std::lock_guard<std::mutex> l(g_winLock);
  for (auto& [h, x] : g_wins) PresentLocked(h, x, nullptr);
}

void SetForeground(HWND top) {
  std::lock_guard<std::mutex> l(g_winLock);
  XWin* x = Lookup(top);
  if (!x || !x->mapped) return;
  if (Supported("_NET_ACTIVE_WINDOW")) {
    SendToRoot(x->xid, "_NET_ACTIVE_WINDOW", 1, long(last_event_time()), 0, 0, 0);
  } else {
    XRaiseWindow(D(), x->xid);
    XSetInputFocus(D(), x->xid, RevertToParent, CurrentTime);
  }
  XFlush(D());
}

bool MoveSize(HWND top, WPARAM sc, POINT at) {
  static const long kDirection[9] = {kMoveResizeMove, 7, 3, 1, 0, 2, 5, 6, 4};
  std::lock_guard<std::mutex> l(g_winLock);
  XWin* x = Lookup(top);
  if (!x || !x->mapped || !Supported("_NET_WM_MOVERESIZE")) return false;
  bool move = (sc & 0xFFF0) == SC_MOVE;
  size_t edge = move ? 0 : std::min<size_t>(sc & 0x0F, 8);
  if (!move && !edge) edge = WMSZ_BOTTOMRIGHT;
  // The manager is asked only while the button is really down on the display: a move asked
  // for after the release would follow the pointer with no button held. Else the layer's own
  // loop plays what is queued.
  ::Window root, child;
  int rx, ry, wx, wy;
  unsigned mask = 0;
  if (!XQueryPointer(D(), x->xid, &root, &child, &rx, &ry, &wx, &wy, &mask) ||
      !(mask & Button1Mask))
    return false;
  XUngrabPointer(D(), CurrentTime);  // the manager takes the pointer from here
  SendToRoot(x->xid, "_NET_WM_MOVERESIZE", at.x, at.y, kDirection[edge], 1, 1);
  XFlush(D());
  // The button's release goes to the manager: the layer lets go of it now.
  win::Guard g;
  win::Sys().asyncKeys[VK_LBUTTON] &= 0x7F;
  win::Sys().syncKeys[VK_LBUTTON] &= 0x7F;
  return true;
}

bool WorkArea(RECT* area) {
  auto v = get_longs(DefaultRootWindow(D()), atom("_NET_WORKAREA"), XA_CARDINAL, 4);
  if (v.size() < 4 || v[2] <= 0 || v[3] <= 0) return false;
  *area = RECT{LONG(v[0]), LONG(v[1]), LONG(v[0] + v[2]), LONG(v[1] + v[3])};
  return true;
}

// Where the X window is on the screen now (through any frame of the manager's).
bool RootPosition(::Window w, int* x, int* y) {
  ::Window child;
  return XTranslateCoordinates(D(), w, DefaultRootWindow(D()), 0, 0, x, y, &child);
}

// A child of another process's window follows its parent: the layer's rectangle is moved
// to where the X window is now.
void NoteRootPosition(HWND h, XWin& x) {
  int rx, ry;
  if (!RootPosition(x.xid, &rx, &ry) || (rx == x.rect.left && ry == x.rect.top)) return;
  x.rect = RECT{rx, ry, rx + x.rect.right - x.rect.left, ry + x.rect.bottom - x.rect.top};
  x.wanted = x.rect;
  x.wantRect = true;
  Wake(h, x);
}

}  // namespace

Window xwindow_of(HWND top) {
  std::lock_guard<std::mutex> l(g_winLock);
  XWin* x = Lookup(top);
  return x ? x->xid : 0;
}

HWND hwnd_of(Window w) {
  std::lock_guard<std::mutex> l(g_winLock);
  auto it = g_byX.find(w);
  return it == g_byX.end() ? nullptr : it->second;
}

bool set_ic(Window w, XIC ic) {
  std::lock_guard<std::mutex> l(g_winLock);
  auto it = g_byX.find(w);
  if (it == g_byX.end()) return false;
  XWin& x = g_wins[it->second];
  if (x.ic) return false;
  x.ic = ic;
  return true;
}

XIC ic_of(Window w) {
  std::lock_guard<std::mutex> l(g_winLock);
  auto it = g_byX.find(w);
  return it == g_byX.end() ? nullptr : g_wins[it->second].ic;
}

bool use_shm(bool on) {
  std::lock_guard<std::mutex> l(g_winLock);
  g_useShm = on && g_shmAvailable;
  return g_useShm;
}

void present(HWND top, const RECT& r) {
  std::lock_guard<std::mutex> l(g_winLock);
  if (XWin* x = Lookup(top)) PresentLocked(top, *x, &r);
}

void define_cursor(Cursor c) {
  std::lock_guard<std::mutex> l(g_winLock);
  g_cursor = c;
  for (auto& [h, x] : g_wins) XDefineCursor(D(), x.xid, c);
  XFlush(D());
}

void handle_window_event(XEvent& ev) {
  std::lock_guard<std::mutex> l(g_winLock);
  auto it = g_byX.find(ev.xany.window);
  if (it == g_byX.end()) {
    // Another process's X window with children of ours moved: they moved with it.
    if (ev.type == ConfigureNotify)
      for (auto& [h, x] : g_wins)
        if (x.parentX == ev.xany.window) NoteRootPosition(h, x);
    return;
  }
  HWND h = it->second;
  XWin& x = g_wins[h];
  switch (ev.type) {
    case Expose: {
      RECT r{ev.xexpose.x, ev.xexpose.y, ev.xexpose.x + ev.xexpose.width,
             ev.xexpose.y + ev.xexpose.height};
      PresentLocked(h, x, &r);
      break;
    }
    case ConfigureNotify: {
      int rx = ev.xconfigure.x, ry = ev.xconfigure.y;
      if (!ev.xconfigure.send_event && !RootPosition(x.xid, &rx, &ry)) break;
      RECT r{rx, ry, rx + ev.xconfigure.width, ry + ev.xconfigure.height};
      if (x.minimized || memcmp(&r, &x.rect, sizeof r) == 0) break;
      x.rect = r;
      x.wanted = r;
      x.wantRect = true;
      Wake(h, x);
      break;
    }
    case DestroyNotify:  // not by the layer (it forgets the window first): with its parent
      x.wantDestroy = true;
      Wake(h, x);
      break;
    case PropertyNotify:
      if (ev.xproperty.atom == atom("_NET_FRAME_EXTENTS")) {
        auto v = get_longs(x.xid, ev.xproperty.atom, XA_CARDINAL, 4);
        if (v.size() == 4) x.extents = RECT{LONG(v[0]), LONG(v[2]), LONG(v[1]), LONG(v[3])};
      } else if (ev.xproperty.atom == atom("_NET_WM_STATE")) {
        // Maximised or restored by the manager (its button, a key, a pager).
        int axes = 0;
        for (long a : get_longs(x.xid, ev.xproperty.atom, XA_ATOM, 64))
          axes += Atom(a) == atom("_NET_WM_STATE_MAXIMIZED_VERT") ||
                  Atom(a) == atom("_NET_WM_STATE_MAXIMIZED_HORZ");
        bool maximized = axes == 2;
        if (maximized != x.maximized && x.mapped && !x.minimized) {
          x.maximized = maximized;
          (maximized ? x.wantMaximize : x.wantRestore) = true;
          Wake(h, x);
        }
      } else if (ev.xproperty.atom == atom("WM_STATE")) {
        auto v = get_longs(x.xid, ev.xproperty.atom, ev.xproperty.atom, 1);
        bool iconic = !v.empty() && v[0] == IconicState;
        if (iconic != x.minimized && x.mapped) {
          x.minimized = iconic;
          (iconic ? x.wantMinimize : x.wantRestore) = true;
          Wake(h, x);
        }
      }
      break;
    case ClientMessage:
      if (ev.xclient.message_type == atom("WM_PROTOCOLS")) {
        Atom what = Atom(ev.xclient.data.l[0]);
        if (what == atom("WM_DELETE_WINDOW")) {
          PostMessageA(h, WM_SYSCOMMAND, SC_CLOSE, 0);
        } else if (what == atom("_NET_WM_PING")) {
          x.ping = ev.xclient;
          x.wantPing = true;
          Wake(h, x);
        }
      }
      break;
    case FocusIn:
    case FocusOut:
      if (ev.xfocus.detail == NotifyInferior || ev.xfocus.detail == NotifyPointer ||
          ev.xfocus.mode == NotifyGrab || ev.xfocus.mode == NotifyUngrab)
        break;
      focus_ic(x.ic, ev.type == FocusIn);
      (ev.type == FocusIn ? x.wantActivate : x.wantDeactivate) = true;
      (ev.type == FocusIn ? x.wantDeactivate : x.wantActivate) = false;
      Wake(h, x);
      break;
    default:
      break;
  }
}

void init_windows(pf::win::Backend* t) {
  int major, minor;
  Bool pixmaps;
  g_shmAvailable = XShmQueryVersion(D(), &major, &minor, &pixmaps) != 0;
  g_useShm = g_shmAvailable;
  if (g_shmAvailable) pf::gdi::SetSurfaceMemory(SharedSurface);
  g_gc = XCreateGC(D(), DefaultRootWindow(D()), 0, nullptr);
  t->window_changed = WindowChanged;
  t->window_destroyed = WindowDestroyed;
  t->flush = Flush;
  t->set_foreground = SetForeground;
  t->move_size = MoveSize;
  t->work_area = WorkArea;
}

std::vector<long> get_longs(::Window w, Atom prop, Atom type, long count) {
  Atom actual;
  int format;
  unsigned long n = 0, after;
  unsigned char* data = nullptr;
  std::vector<long> out;
  if (XGetWindowProperty(D(), w, prop, 0, count, False, type, &actual, &format, &n, &after,
                         &data) == Success &&
      format == 32 && data)
    out.assign(reinterpret_cast<long*>(data), reinterpret_cast<long*>(data) + n);
  if (data) XFree(data);
  return out;
}

}  // namespace pfx
