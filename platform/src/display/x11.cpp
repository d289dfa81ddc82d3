// The X11 display backend: the connection, atoms, the event thread with its filters and
// waiters, the backend table, and the pointer and bell (capture grab, confined grab, warp,
// cursors). Windows are in windows.cpp, keyboard and mouse input in input.cpp.
#include "user/backend.h"
#include "user/winsys.h"
#include "windows.h"

#include <X11/XKBlib.h>
#include <X11/Xcursor/Xcursor.h>
#include <X11/Xutil.h>
#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "display/selection.h"
#include "display/x11_internal.h"

namespace pfx {
namespace {

Display* g_dpy = nullptr;
std::atomic<std::thread::id> g_eventThread;
std::mutex g_lock;  // atoms, filters, waiters, the time base
std::condition_variable g_waitCv;
std::unordered_map<std::string, Atom> g_atoms;
std::vector<bool (*)(XEvent&)> g_filters;
struct Waiter {
  bool (*match)(XEvent&, void*);
  void* ctx;
  XEvent* out;
  bool done;
};
std::vector<Waiter*> g_waiters;
// Work for the event thread, and the window of ours its wake-up events are sent to.
std::mutex g_taskLock;
std::deque<std::function<void()>> g_tasks;
::Window g_taskWindow = 0;
Atom g_taskAtom = 0;
Time g_lastTime = 0;
bool g_haveBase = false;
unsigned long g_timeBase = 0;  // layer time = server time + base (both wrap at 32 bits)

int OnXError(Display* dpy, XErrorEvent* e) {
  // Races with windows that went away are expected; anything else is reported.
  if (e->error_code != BadWindow) {
    char text[128];
    XGetErrorText(dpy, e->error_code, text, sizeof text);
    std::fprintf(stderr, "platformx11: X error %s (request %d.%d)\n", text, e->request_code,
                 e->minor_code);
  }
  return 0;
}

std::atomic<bool> g_exiting{false};
// Held by the event thread while it hands an event on. The process's end takes it for good
// before the backend's tables are destroyed, so that no event is handled with them gone.
std::mutex g_dispatching;

void Exiting() {
  g_exiting = true;
  g_dispatching.lock();  // never released: the event thread stops before its next event
}

// The connection broke. While the process ends (the server may go first) the thread that
// noticed waits for the end; otherwise the program cannot go on without its display.
int OnIoError(Display*) {
  if (g_exiting)
    for (;;) pause();
  std::fprintf(stderr, "platformx11: the display connection was lost\n");
  _exit(1);
}

Time EventTime(const XEvent& ev) {
  switch (ev.type) {
    case KeyPress:
    case KeyRelease:
      return ev.xkey.time;
    case ButtonPress:
    case ButtonRelease:
      return ev.xbutton.time;
    case MotionNotify:
      return ev.xmotion.time;
    case EnterNotify:
    case LeaveNotify:
      return ev.xcrossing.time;
    case PropertyNotify:
      return ev.xproperty.time;
    case SelectionClear:
      return ev.xselectionclear.time;
    default:
      return 0;
  }
}

void RunTasks() {
  for (;;) {
    std::function<void()> task;
    {
      std::lock_guard<std::mutex> l(g_taskLock);
      if (g_tasks.empty()) return;
      task = std::move(g_tasks.front());
      g_tasks.pop_front();
    }
    task();
  }
}

// Hands one event on: filters, waiters, then the backend's own handling. The work other
// threads handed over is done first.
void Dispatch(XEvent& ev) {
  RunTasks();
  if (ev.type == ClientMessage && ev.xclient.window == g_taskWindow) return;
  if (Time t = EventTime(ev)) {
    std::lock_guard<std::mutex> l(g_lock);
    g_lastTime = t;
  }
  if (XFilterEvent(&ev, 0)) return;  // the input method's
  std::vector<bool (*)(XEvent&)> filters;
  {
    std::lock_guard<std::mutex> l(g_lock);
    filters = g_filters;
    for (Waiter* w : g_waiters)
      if (!w->done && w->match(ev, w->ctx)) {
        *w->out = ev;
        w->done = true;
        g_waitCv.notify_all();
        return;
      }
  }
  for (auto f : filters)
    if (f(ev)) return;
  handle_window_event(ev);
  handle_input_event(ev);
}

void EventLoop() {
  g_eventThread = std::this_thread::get_id();
  for (;;) {
    XEvent ev;
    XNextEvent(g_dpy, &ev);
    std::lock_guard<std::mutex> l(g_dispatching);
    Dispatch(ev);
  }
}

// ---- pointer ----------------------------------------------------------------------------------
std::mutex g_pointerLock;
::Window g_confine = 0;  // ClipCursor's confining window
bool g_clipped = false;
HWND g_capture = nullptr;
std::map<HCURSOR, Cursor> g_cursors;
Cursor g_empty = 0;

constexpr long kPointerMask = ButtonPressMask | ButtonReleaseMask | PointerMotionMask;

::Window g_pressed = 0;  // the X window that holds the buttons (its last ButtonPress)

// The grab the layer's state asks for: confined while ClipCursor holds, else to the capture
// window while there is one (pointer lock held). A capture window that is not on the screen
// (DoDragDrop's tracking window) cannot be grabbed: the X window holding the button is.
void Regrab() {
  XUngrabPointer(g_dpy, CurrentTime);
  ::Window capture = g_capture ? xwindow_of(GetAncestor(g_capture, GA_ROOT)) : 0;
  ::Window confine = g_clipped ? g_confine : 0;
  auto grab = [&](::Window w) {
    return w && XGrabPointer(g_dpy, w, True, kPointerMask, GrabModeAsync, GrabModeAsync, confine, 0,
                             CurrentTime) == GrabSuccess;
  };
  if (!grab(capture ? capture : confine) && g_capture) grab(g_pressed);
  XFlush(g_dpy);
}

void SetCapture(HWND hwnd) {
  std::lock_guard<std::mutex> l(g_pointerLock);
  g_capture = hwnd;
  Regrab();
}

void ClipCursor(const RECT* r) {
  std::lock_guard<std::mutex> l(g_pointerLock);
  g_clipped = r != nullptr;
  if (r) {
    ::Window root = DefaultRootWindow(g_dpy);
    if (!g_confine) {
      XSetWindowAttributes a{};
      a.override_redirect = True;
      g_confine = XCreateWindow(g_dpy, root, 0, 0, 1, 1, 0, 0, InputOnly, CopyFromParent,
                                CWOverrideRedirect, &a);
    }
    XMoveResizeWindow(g_dpy, g_confine, r->left, r->top, unsigned(r->right - r->left),
                      unsigned(r->bottom - r->top));
    XMapWindow(g_dpy, g_confine);
    XLowerWindow(g_dpy, g_confine);
  } else if (g_confine) {
    XUnmapWindow(g_dpy, g_confine);
  }
  Regrab();
}

void WarpCursor(int x, int y) {
  XWarpPointer(g_dpy, 0, DefaultRootWindow(g_dpy), 0, 0, 0, 0, x, y);
  XFlush(g_dpy);
}

// The theme's name of a standard cursor, null for the others.
const char* ThemeName(HCURSOR c) {
  static const struct {
    LPCSTR id;
    const char* name;
  } kStandard[] = {
      {IDC_ARROW, "left_ptr"},
      {IDC_IBEAM, "xterm"},
      {IDC_WAIT, "watch"},
      {IDC_SIZEALL, "fleur"},
      {IDC_SIZEWE, "sb_h_double_arrow"},
      {IDC_SIZENS, "sb_v_double_arrow"},
      {IDC_NO, "crossed_circle"},
  };
  for (auto& s : kStandard)
    if (LoadCursorA(nullptr, s.id) == c) return s.name;
  return nullptr;
}

// An Xcursor from the cursor's own pixels and hot spot: the AND mask's set bits are
// transparent, except where the colour inverts the screen (shown black).
Cursor FromPixels(HCURSOR c) {
  ICONINFO ii{};
  if (!GetIconInfo(c, &ii)) return 0;
  BITMAP bm{};
  GetObjectA(ii.hbmMask, sizeof bm, &bm);
  int w = bm.bmWidth, h = ii.hbmColor ? bm.bmHeight : bm.bmHeight / 2;
  Cursor cursor = 0;
  if (w > 0 && h > 0 && w <= 256 && h <= 256) {
    BITMAPINFO bi{};
    bi.bmiHeader = {sizeof(BITMAPINFOHEADER), w, -h, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    std::vector<uint32_t> color(size_t(w) * h), mask(size_t(w) * h);
    HDC dc = GetDC(nullptr);
    if (ii.hbmColor) GetDIBits(dc, ii.hbmColor, 0, UINT(h), color.data(), &bi, DIB_RGB_COLORS);
    bi.bmiHeader.biHeight = -bm.bmHeight;
    std::vector<uint32_t> maskAll(size_t(w) * bm.bmHeight);
    GetDIBits(dc, ii.hbmMask, 0, UINT(bm.bmHeight), maskAll.data(), &bi, DIB_RGB_COLORS);
    ReleaseDC(nullptr, dc);
    std::copy(maskAll.begin(), maskAll.begin() + mask.size(), mask.begin());
    if (!ii.hbmColor)  // monochrome: the XOR half below the AND half
      std::copy(maskAll.begin() + mask.size(), maskAll.end(), color.begin());
    XcursorImage* img = XcursorImageCreate(w, h);
    img->xhot = std::min<unsigned>(ii.xHotspot, unsigned(w - 1));
    img->yhot = std::min<unsigned>(ii.yHotspot, unsigned(h - 1));
    for (size_t i = 0; i < color.size(); ++i) {
      uint32_t rgb = color[i] & 0xFFFFFF;
      bool keep = (mask[i] & 0xFFFFFF) != 0;
      img->pixels[i] = keep ? (rgb ? 0xFF000000u : 0) : (0xFF000000u | rgb);
    }
    cursor = XcursorImageLoadCursor(g_dpy, img);
    XcursorImageDestroy(img);
  }
  if (ii.hbmColor) DeleteObject(ii.hbmColor);
  if (ii.hbmMask) DeleteObject(ii.hbmMask);
  return cursor;
}

Cursor CursorOf(HCURSOR c) {
  auto it = g_cursors.find(c);
  if (it != g_cursors.end()) return it->second;
  Cursor x = 0;
  if (const char* name = ThemeName(c)) {
    x = XcursorLibraryLoadCursor(g_dpy, name);
    if (!x) x = XCreateFontCursor(g_dpy, 68);  // XC_left_ptr
  } else {
    x = FromPixels(c);
  }
  g_cursors[c] = x;
  return x;
}

void SetCursor(HCURSOR c, BOOL shown) {
  Cursor x = 0;
  {
    std::lock_guard<std::mutex> l(g_pointerLock);
    if (!shown) {
      if (!g_empty) {
        char none = 0;
        Pixmap p = XCreateBitmapFromData(g_dpy, DefaultRootWindow(g_dpy), &none, 1, 1);
        XColor black{};
        g_empty = XCreatePixmapCursor(g_dpy, p, p, &black, &black, 0, 0);
        XFreePixmap(g_dpy, p);
      }
      x = g_empty;
    } else if (c) {
      x = CursorOf(c);
    }
  }
  define_cursor(x);
}

void Beep() {
  XBell(g_dpy, 0);
  XFlush(g_dpy);
}

}  // namespace

Display* display() { return g_dpy; }

void note_button(const XButtonEvent& b) {
  if (b.button < Button1 || b.button > Button3) return;  // the wheel holds nothing
  std::lock_guard<std::mutex> l(g_pointerLock);
  // `state` is from before the event: the buttons still held after a release are the others.
  unsigned held =
      b.state & (Button1Mask | Button2Mask | Button3Mask) & ~(Button1Mask << (b.button - 1));
  if (b.type == ButtonPress)
    g_pressed = b.window;
  else if (!held)
    g_pressed = 0;
}

void regrab() {
  std::lock_guard<std::mutex> l(g_pointerLock);
  Regrab();
}

Atom atom(const char* name) {
  std::lock_guard<std::mutex> l(g_lock);
  auto it = g_atoms.find(name);
  if (it != g_atoms.end()) return it->second;
  Atom a = XInternAtom(g_dpy, name, False);
  g_atoms[name] = a;
  return a;
}

Time last_event_time() {
  std::lock_guard<std::mutex> l(g_lock);
  return g_lastTime;
}

unsigned long layer_time(Time t) {
  std::lock_guard<std::mutex> l(g_lock);
  if (!g_haveBase) {
    g_timeBase = (pf::win::Now() - t) & 0xFFFFFFFFu;
    g_haveBase = true;
  }
  return (t + g_timeBase) & 0xFFFFFFFFu;
}

void add_event_filter(bool (*filter)(XEvent&)) {
  std::lock_guard<std::mutex> l(g_lock);
  g_filters.push_back(filter);
}

bool wait_event(bool (*match)(XEvent&, void*), void* ctx, XEvent* out, int timeout_ms) {
  using Clock = std::chrono::steady_clock;
  auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
  if (std::this_thread::get_id() == g_eventThread) {
    // On the event thread itself (a filter waiting): read and hand on events here.
    int fd = ConnectionNumber(g_dpy);
    for (;;) {
      while (XPending(g_dpy)) {
        XEvent ev;
        XNextEvent(g_dpy, &ev);
        if (match(ev, ctx)) {
          *out = ev;
          return true;
        }
        Dispatch(ev);
      }
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
      if (left.count() <= 0) return false;
      pollfd p{fd, POLLIN, 0};
      poll(&p, 1, int(left.count()));
    }
  }
  Waiter w{match, ctx, out, false};
  std::unique_lock<std::mutex> l(g_lock);
  g_waiters.push_back(&w);
  l.unlock();
  XFlush(g_dpy);
  l.lock();
  while (!w.done && Clock::now() < deadline) {
    // Messages sent to this thread meanwhile are served (the event thread may be waiting for
    // one of them).
    l.unlock();
    MSG m;
    PeekMessageA(&m, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
    l.lock();
    g_waitCv.wait_until(l, std::min(deadline, Clock::now() + std::chrono::milliseconds(10)),
                        [&] { return w.done; });
  }
  g_waiters.erase(std::find(g_waiters.begin(), g_waiters.end(), &w));
  return w.done;
}

void on_event_thread(std::function<void()> task) {
  {
    std::lock_guard<std::mutex> l(g_taskLock);
    g_tasks.push_back(std::move(task));
  }
  // An event through the server wakes the event thread (also one blocked in XNextEvent).
  XEvent wake{};
  wake.xclient.type = ClientMessage;
  wake.xclient.window = g_taskWindow;
  wake.xclient.message_type = g_taskAtom;
  wake.xclient.format = 32;
  XSendEvent(g_dpy, g_taskWindow, False, NoEventMask, &wake);
  XFlush(g_dpy);
}

}  // namespace pfx

extern "C" bool PfDisplayBackendInit(pf::win::Backend* t) {
  using namespace pfx;
  if (!XInitThreads()) return false;
  g_dpy = XOpenDisplay(nullptr);
  if (!g_dpy) return false;
  // The layer's pixels are 0x00RRGGBB words: the screen must take them as they are.
  Visual* v = DefaultVisual(g_dpy, DefaultScreen(g_dpy));
  int depth = DefaultDepth(g_dpy, DefaultScreen(g_dpy));
  if ((depth != 24 && depth != 32) || v->red_mask != 0xFF0000 || v->green_mask != 0xFF00 ||
      v->blue_mask != 0xFF || ImageByteOrder(g_dpy) != LSBFirst) {
    std::fprintf(stderr, "platformx11: the screen is not 24-bit true colour\n");
    XCloseDisplay(g_dpy);
    g_dpy = nullptr;
    return false;
  }
  XSetErrorHandler(OnXError);
  XSetIOErrorHandler(OnIoError);
  std::atexit(Exiting);
  XkbSetDetectableAutoRepeat(g_dpy, True, nullptr);
  XSetWindowAttributes never{};
  never.override_redirect = True;
  g_taskWindow = XCreateWindow(g_dpy, DefaultRootWindow(g_dpy), -1, -1, 1, 1, 0, 0, InputOnly,
                               CopyFromParent, CWOverrideRedirect, &never);
  g_taskAtom = atom("PF_EVENT_THREAD_TASK");
  PfScreenInfo scr{};
  PfGetScreen(&scr);
  PfSetScreen(DisplayWidth(g_dpy, DefaultScreen(g_dpy)), DisplayHeight(g_dpy, DefaultScreen(g_dpy)),
              scr.bitsPerPixel, scr.paletteDisplay);
  init_windows(t);
  init_input();
  init_selection(t);
  init_xdnd(t);
  init_desktop(t);
  t->set_capture = SetCapture;
  t->clip_cursor = ClipCursor;
  t->warp_cursor = WarpCursor;
  t->set_cursor = SetCursor;
  t->beep = Beep;
  t->caret_moved = caret_moved;
  std::thread(EventLoop).detach();
  return true;
}
