// Drag and drop with other programs (XDND version 5). Every top-level X window of the layer is
// XdndAware; a source's drop of text/uri-list is accepted (copy) where the window under the
// pointer or one of its ancestors has WS_EX_ACCEPTFILES, and arrives there as WM_DROPFILES at
// the drop point (only local files; see transfer.h). DoDragDrop leaving the suite's windows
// becomes an XDND source of text/uri-list offering copy and link, until the button is
// released or the pointer is back over the suite's windows.
#include <X11/Xatom.h>

#include <mutex>
#include <utility>
#include <string>
#include <vector>

#include "display/selection.h"
#include "display/transfer.h"
#include "user/backend.h"
#include "windows.h"

namespace pfx {
namespace {

constexpr long kVersion = 5;

void Send(Window to, Window about, const char* type, long l1, long l2, long l3, long l4) {
  XEvent e{};
  e.xclient.type = ClientMessage;
  e.xclient.display = display();
  e.xclient.window = to;
  e.xclient.message_type = atom(type);
  e.xclient.format = 32;
  e.xclient.data.l[0] = long(about);
  e.xclient.data.l[1] = l1;
  e.xclient.data.l[2] = l2;
  e.xclient.data.l[3] = l3;
  e.xclient.data.l[4] = l4;
  XSendEvent(display(), to, False, NoEventMask, &e);
  XFlush(display());
}

// ---- target ----------------------------------------------------------------------------------

// The drag over one of our windows (event thread only).
struct Incoming {
  Window source = 0;
  bool uris = false;      // the source offers text/uri-list
  HWND target = nullptr;  // the accepting window under the pointer
  POINT at{};             // screen
};
Incoming g_in;

HWND AcceptingAt(POINT pt) {
  for (HWND w = WindowFromPoint(pt); w; w = GetAncestor(w, GA_PARENT))
    if (GetWindowLongA(w, GWL_EXSTYLE) & WS_EX_ACCEPTFILES) return IsWindowEnabled(w) ? w : nullptr;
  return nullptr;
}

bool OffersUris(const XClientMessageEvent& m) {
  Atom want = atom("text/uri-list");
  if (!(m.data.l[1] & 1))
    return m.data.l[2] == long(want) || m.data.l[3] == long(want) || m.data.l[4] == long(want);
  for (long a : get_longs(Window(m.data.l[0]), atom("XdndTypeList"), XA_ATOM, 256))
    if (a == long(want)) return true;
  return false;
}

void OnDrop(const XClientMessageEvent& m) {
  Window source = Window(m.data.l[0]);
  bool done = false;
  if (source == g_in.source && g_in.target && IsWindow(g_in.target)) {
    std::vector<uint8_t> data;
    Atom type;
    std::vector<std::string> paths;
    if (read_selection(atom("XdndSelection"), atom("text/uri-list"), Time(m.data.l[2]), &data,
                       &type) &&
        PathsFromUriList(std::string_view(reinterpret_cast<const char*>(data.data()), data.size()),
                         &paths)) {
      // The layer's cursor is where the drop happened (the source held the pointer during
      // the drag): the receiver places its drop menu and insertion point there.
      PfInjectMouseMove(g_in.at.x, g_in.at.y, GetTickCount());
      POINT pt = g_in.at;
      ScreenToClient(g_in.target, &pt);
      if (HGLOBAL drop = DropFilesFromPaths(paths, pt)) {
        done = PostMessageA(g_in.target, WM_DROPFILES, reinterpret_cast<WPARAM>(drop), 0) != 0;
        if (!done) GlobalFree(drop);
      }
    }
  }
  Send(source, m.window, "XdndFinished", done ? 1 : 0, done ? long(atom("XdndActionCopy")) : 0, 0,
       0);
  g_in = Incoming{};
}

bool OnTargetMessage(const XClientMessageEvent& m) {
  if (m.message_type == atom("XdndEnter")) {
    g_in = Incoming{};
    g_in.source = Window(m.data.l[0]);
    g_in.uris = (m.data.l[1] >> 24) >= 3 && OffersUris(m);
  } else if (m.message_type == atom("XdndPosition")) {
    if (Window(m.data.l[0]) != g_in.source) return true;
    g_in.at = POINT{int((m.data.l[2] >> 16) & 0xFFFF), int(m.data.l[2] & 0xFFFF)};
    g_in.target = g_in.uris ? AcceptingAt(g_in.at) : nullptr;
    bool ok = g_in.target != nullptr;
    // Bit 1: every move is reported (no rectangle of the same answer).
    Send(g_in.source, m.window, "XdndStatus", (ok ? 1 : 0) | 2, 0, 0,
         ok ? long(atom("XdndActionCopy")) : 0);
  } else if (m.message_type == atom("XdndLeave")) {
    g_in = Incoming{};
  } else if (m.message_type == atom("XdndDrop")) {
    OnDrop(m);
  } else {
    return false;
  }
  return true;
}

// ---- source ----------------------------------------------------------------------------------

// What the target under the pointer last answered (written on the event thread).
struct Outgoing {
  std::mutex lock;
  Window target = 0;
  bool accepted = false, finished = false, finishedOk = false;
  Atom action = None;
};
Outgoing& Out() {
  static Outgoing* o = new Outgoing;
  return *o;
}

bool OnSourceMessage(const XClientMessageEvent& m) {
  bool status = m.message_type == atom("XdndStatus");
  if (!status && m.message_type != atom("XdndFinished")) return false;
  Outgoing& o = Out();
  std::lock_guard<std::mutex> g(o.lock);
  if (Window(m.data.l[0]) != o.target) return true;
  if (status) {
    o.accepted = (m.data.l[1] & 1) != 0;
    o.action = Atom(m.data.l[4]);
  } else {
    o.finished = true;
    o.finishedOk = (m.data.l[1] & 1) != 0;
    if (o.finishedOk && m.data.l[2]) o.action = Atom(m.data.l[2]);
  }
  return true;
}

// The XdndAware version of `w` (0: not aware).
long AwareVersion(Window w) {
  auto v = get_longs(w, atom("XdndAware"), XA_ATOM, 1);
  return v.empty() ? 0 : v[0];
}

// The XDND-aware window at root point (x, y), from the top-level down, with its version.
Window AwareAt(int x, int y, long* version) {
  Display* d = display();
  Window root = DefaultRootWindow(d), w = root, child = 0;
  int cx, cy;
  for (int depth = 0; depth < 16; ++depth) {
    if (!XTranslateCoordinates(d, root, w, x, y, &cx, &cy, &child) || child == None) break;
    w = child;
    if ((*version = AwareVersion(w)) >= 3) return w;
  }
  *version = 0;
  return None;
}

DWORD EffectOf(Atom action, DWORD allowed) {
  if (action == atom("XdndActionLink") && (allowed & DROPEFFECT_LINK)) return DROPEFFECT_LINK;
  if (action == atom("XdndActionMove") && (allowed & DROPEFFECT_MOVE)) return DROPEFFECT_MOVE;
  return (allowed & DROPEFFECT_COPY) ? DROPEFFECT_COPY : DROPEFFECT_NONE;
}

// The drag outside the suite's windows, from the pointer's grab on the root window until the
// button is released (dropped on the target there, if it accepted) or the pointer comes back
// over one of the layer's windows (kDragBack, the button still held).
DWORD DragOutside(const char* uri_list, DWORD allowed) {
  Display* d = display();
  Window self = selection_window(), root = DefaultRootWindow(d);
  if (!(allowed & (DROPEFFECT_COPY | DROPEFFECT_LINK))) return DROPEFFECT_NONE;
  Atom action = atom((allowed & DROPEFFECT_COPY) ? "XdndActionCopy" : "XdndActionLink");
  set_drag_offer(uri_list);
  Time time = last_event_time();
  XSetSelectionOwner(d, atom("XdndSelection"), self, time);
  XGrabPointer(d, root, False, ButtonReleaseMask | PointerMotionMask, GrabModeAsync, GrabModeAsync,
               None, None, CurrentTime);
  XFlush(d);
  Outgoing& o = Out();
  Window target = None;
  long version = 0;
  int lastX = -1, lastY = -1;
  unsigned held = 0;
  DWORD effect = DROPEFFECT_NONE;
  for (;;) {
    Window r, c;
    int x, y, wx, wy;
    unsigned int mask = 0;
    if (!XQueryPointer(d, root, &r, &c, &x, &y, &wx, &wy, &mask)) break;
    if (!(mask & (Button1Mask | Button2Mask | Button3Mask))) {  // released: drop or leave
      bool accepted;
      {
        std::lock_guard<std::mutex> g(o.lock);
        accepted = o.accepted;
      }
      if (target && accepted) {
        Send(target, self, "XdndDrop", 0, long(time), 0, 0);
        DWORD since = GetTickCount();
        bool finished = false;
        while (!finished && GetTickCount() - since < DWORD(kTransferTimeoutMs)) {
          XEvent ev;
          wait_event([](XEvent&, void*) { return false; }, nullptr, &ev, 20);
          std::lock_guard<std::mutex> g(o.lock);
          finished = o.finished;
          if (finished && o.finishedOk) effect = EffectOf(o.action, allowed);
        }
      } else if (target) {
        Send(target, self, "XdndLeave", 0, 0, 0, 0);
      }
      // The release went to the root's grab: the layer's buttons are let go of here.
      PfInjectMouseMove(x, y, GetTickCount());
      for (auto [bit, vk] : {std::pair{Button1Mask, VK_LBUTTON}, std::pair{Button2Mask, VK_MBUTTON},
                             std::pair{Button3Mask, VK_RBUTTON}})
        if (held & bit) PfInjectMouseButton(vk, FALSE, GetTickCount());
      break;
    }
    held = mask;
    if (x != lastX || y != lastY) {
      lastX = x;
      lastY = y;
      long v = 0;
      Window now = AwareAt(x, y, &v);
      bool back = now && hwnd_of(now);
      if (now != target || back) {
        if (target) Send(target, self, "XdndLeave", 0, 0, 0, 0);
        target = back ? None : now;
        version = std::min(v, kVersion);
        {
          std::lock_guard<std::mutex> g(o.lock);
          o.target = target;
          o.accepted = o.finished = o.finishedOk = false;
          o.action = None;
        }
        if (back) {
          effect = pf::win::kDragBack;
          break;
        }
        if (target)
          Send(target, self, "XdndEnter", version << 24, long(atom("text/uri-list")), 0, 0);
      }
      if (target)
        Send(target, self, "XdndPosition", 0, (long(x) << 16) | (y & 0xFFFF), long(time),
             long(action));
    }
    XEvent ev;
    wait_event([](XEvent&, void*) { return false; }, nullptr, &ev, 20);  // serves meanwhile
  }
  regrab();  // the layer's capture again (the button's window while it is held)
  set_drag_offer(std::string());
  if (effect == pf::win::kDragBack) PfInjectMouseMove(lastX, lastY, GetTickCount());
  std::lock_guard<std::mutex> g(o.lock);
  o.target = 0;
  return effect;
}

bool Filter(XEvent& ev) {
  if (ev.type == MapNotify && hwnd_of(ev.xmap.window)) {
    long v = kVersion;
    XChangeProperty(display(), ev.xmap.window, atom("XdndAware"), XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(&v), 1);
    return false;
  }
  if (ev.type != ClientMessage) return false;
  return OnSourceMessage(ev.xclient) || OnTargetMessage(ev.xclient);
}

}  // namespace

void init_xdnd(pf::win::Backend* table) {
  add_event_filter(Filter);
  table->drag_outside = DragOutside;
}

}  // namespace pfx
