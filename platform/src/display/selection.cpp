// The clipboard as the X selection CLIPBOARD (ICCCM). When the process's clipboard gets new
// data the backend takes the selection and serves TARGETS, TIMESTAMP, UTF8_STRING and
// text/plain;charset=utf-8 (CF_TEXT), image/png and image/bmp (CF_DIB, CF_BITMAP), text/uri-list
// and x-special/gnome-copied-files (CF_HDROP), large replies in INCR steps. When another
// program owns it, opening or asking the clipboard reads that program's offer into the same
// formats (once per offer, by its TIMESTAMP): text without a Shift-JIS form is refused with a
// beep. At exit the offer goes to a clipboard manager when one runs (SAVE_TARGETS).
#include "display/selection.h"

#include <X11/Xatom.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "display/transfer.h"
#include "shell/shell_internal.h"
#include "user/backend.h"
#include "windows.h"

namespace pfx {
namespace {

Window g_window = 0;
constexpr size_t kChunk = 256 * 1024;  // above this a reply goes in INCR steps

// What this process offers on CLIPBOARD (read and written under `lock`).
struct Offer {
  std::mutex lock;
  bool owned = false;
  Time since = CurrentTime;
  bool hasText = false;
  std::string text;                    // UTF-8
  std::vector<uint8_t> dib, png, bmp;  // PNG and BMP made from the DIB when first asked
  std::string uris;
  std::string dragUris;  // XdndSelection while dragging
};
Offer& Offered() {
  static Offer* o = new Offer;
  return *o;
}

// A reply going out in INCR steps (event thread only).
struct Outgoing {
  Window requestor;
  Atom property, type;
  std::vector<uint8_t> data;
  size_t done = 0;
  DWORD since;  // the last step (GetTickCount)
};
std::vector<Outgoing> g_outgoing;

thread_local bool t_busy = false;  // importing or exporting: the clipboard calls come back
struct Busy {
  Busy() { t_busy = true; }
  ~Busy() { t_busy = false; }
};

std::vector<uint8_t> Bytes(const std::string& s) {
  return std::vector<uint8_t>(s.begin(), s.end());
}

std::vector<uint8_t> Longs(const std::vector<long>& v) {
  std::vector<uint8_t> b(v.size() * sizeof(long));
  if (!v.empty()) memcpy(b.data(), v.data(), b.size());
  return b;
}

// The reply to `target` of `selection` from the offer: its type, format and bytes (format 32
// as longs, as Xlib takes them). False when not offered.
bool Reply(Atom selection, Atom target, Atom* type, int* format, std::vector<uint8_t>* out) {
  Offer& o = Offered();
  std::lock_guard<std::mutex> g(o.lock);
  *format = 8;
  *type = target;
  if (selection == atom("XdndSelection")) {
    if (o.dragUris.empty() || target != atom("text/uri-list")) return false;
    *out = Bytes(o.dragUris);
    return true;
  }
  if (!o.owned) return false;
  bool image = !o.dib.empty(), files = !o.uris.empty();
  if (target == atom("TARGETS")) {
    std::vector<long> t = {long(atom("TARGETS")), long(atom("TIMESTAMP"))};
    if (o.hasText) {
      t.push_back(long(atom("UTF8_STRING")));
      t.push_back(long(atom("text/plain;charset=utf-8")));
    }
    if (image) {
      t.push_back(long(atom("image/png")));
      t.push_back(long(atom("image/bmp")));
    }
    if (files) {
      t.push_back(long(atom("text/uri-list")));
      t.push_back(long(atom("x-special/gnome-copied-files")));
    }
    *type = XA_ATOM;
    *format = 32;
    *out = Longs(t);
    return true;
  }
  if (target == atom("TIMESTAMP")) {
    *type = XA_INTEGER;
    *format = 32;
    *out = Longs({long(o.since)});
    return true;
  }
  if (o.hasText && (target == atom("UTF8_STRING") || target == atom("text/plain;charset=utf-8"))) {
    *out = Bytes(o.text);
    return true;
  }
  if (image && target == atom("image/png")) {
    if (o.png.empty() && !PngFromDib(o.dib.data(), o.dib.size(), &o.png)) return false;
    *out = o.png;
    return true;
  }
  if (image && target == atom("image/bmp")) {
    if (o.bmp.empty() && !BmpFromDib(o.dib.data(), o.dib.size(), &o.bmp)) return false;
    *out = o.bmp;
    return true;
  }
  if (files && target == atom("text/uri-list")) {
    *out = Bytes(o.uris);
    return true;
  }
  if (files && target == atom("x-special/gnome-copied-files")) {
    std::string body = "copy\n";  // the action line, then the URIs one a line
    for (char c : o.uris)
      if (c != '\r') body.push_back(c);
    while (body.back() == '\n') body.pop_back();
    *out = Bytes(body);
    return true;
  }
  return false;
}

void OnRequest(const XSelectionRequestEvent& r) {
  Display* d = display();
  XEvent reply{};
  reply.xselection.type = SelectionNotify;
  reply.xselection.display = d;
  reply.xselection.requestor = r.requestor;
  reply.xselection.selection = r.selection;
  reply.xselection.target = r.target;
  reply.xselection.time = r.time;
  reply.xselection.property = None;
  Atom property = r.property != None ? r.property : r.target;  // obsolete requestors
  Atom type;
  int format;
  std::vector<uint8_t> data;
  if (Reply(r.selection, r.target, &type, &format, &data)) {
    if (format == 8 && data.size() > kChunk) {
      XSelectInput(d, r.requestor, PropertyChangeMask);
      long size = long(data.size());
      XChangeProperty(d, r.requestor, property, atom("INCR"), 32, PropModeReplace,
                      reinterpret_cast<unsigned char*>(&size), 1);
      g_outgoing.push_back(
          Outgoing{r.requestor, property, type, std::move(data), 0, GetTickCount()});
    } else {
      int n = format == 32 ? int(data.size() / sizeof(long)) : int(data.size());
      XChangeProperty(d, r.requestor, property, type, format, PropModeReplace, data.data(), n);
    }
    reply.xselection.property = property;
  }
  XSendEvent(d, r.requestor, False, NoEventMask, &reply);
  XFlush(d);
}

// The requestor deleted the last step: the next one (an empty one ends the transfer).
bool OnPropertyDeleted(const XPropertyEvent& p) {
  DWORD now = GetTickCount();
  bool ours = false;
  for (auto it = g_outgoing.begin(); it != g_outgoing.end();) {
    if (now - it->since > DWORD(kTransferTimeoutMs)) {  // the requestor went quiet
      it = g_outgoing.erase(it);
      continue;
    }
    if (it->requestor != p.window || it->property != p.atom || p.state != PropertyDelete) {
      ++it;
      continue;
    }
    ours = true;
    size_t n = std::min(kChunk, it->data.size() - it->done);
    XChangeProperty(display(), p.window, p.atom, it->type, 8, PropModeReplace,
                    it->data.data() + it->done, int(n));
    XFlush(display());
    it->done += n;
    it->since = now;
    if (n == 0)
      it = g_outgoing.erase(it);
    else
      ++it;
  }
  return ours;
}

bool Filter(XEvent& ev) {
  switch (ev.type) {
    case SelectionRequest:
      if (ev.xselectionrequest.owner != g_window) return false;
      OnRequest(ev.xselectionrequest);
      return true;
    case SelectionClear:
      if (ev.xselectionclear.window != g_window) return false;
      if (ev.xselectionclear.selection == atom("CLIPBOARD")) {
        Offer& o = Offered();
        std::lock_guard<std::mutex> g(o.lock);
        o.owned = false;
      }
      return true;
    case PropertyNotify:
      return ev.xproperty.window != g_window && OnPropertyDeleted(ev.xproperty);
    default:
      return false;
  }
}

struct NotifyWait {
  Atom selection, target;
};

bool IsNotify(XEvent& ev, void* ctx) {
  auto* w = static_cast<NotifyWait*>(ctx);
  return ev.type == SelectionNotify && ev.xselection.requestor == g_window &&
         ev.xselection.selection == w->selection && ev.xselection.target == w->target;
}

bool IsNewValue(XEvent& ev, void* ctx) {
  return ev.type == PropertyNotify && ev.xproperty.window == g_window &&
         ev.xproperty.atom == *static_cast<Atom*>(ctx) && ev.xproperty.state == PropertyNewValue;
}

// The property `prop` of our window: its type and bytes (format 8, or format 32 as longs),
// deleted once read. False when it is absent or too large.
bool TakeProperty(Atom prop, Atom* type, int* format, std::vector<uint8_t>* out) {
  Atom t = None;
  int f = 0;
  unsigned long n = 0, after = 0;
  unsigned char* p = nullptr;
  if (XGetWindowProperty(display(), g_window, prop, 0, long(kMaxTransferBytes / 4), True,
                         AnyPropertyType, &t, &f, &n, &after, &p) != Success)
    return false;
  bool ok = t != None && after == 0 && (f == 8 || f == 32);
  if (ok) {
    size_t unit = f == 32 ? sizeof(long) : 1;
    out->assign(p, p + n * unit);
    *type = t;
    *format = f;
  }
  if (p) XFree(p);
  return ok;
}

bool PropertyThere(Atom prop) {
  Atom t = None;
  int f = 0;
  unsigned long n = 0, after = 0;
  unsigned char* p = nullptr;
  XGetWindowProperty(display(), g_window, prop, 0, 0, False, AnyPropertyType, &t, &f, &n, &after,
                     &p);
  if (p) XFree(p);
  return t != None;
}

// The steps of an INCR reply, each within the time bound, together within the size bound.
bool ReadIncr(Atom prop, Atom* type, std::vector<uint8_t>* data) {
  data->clear();
  DWORD since = GetTickCount();
  while (GetTickCount() - since < DWORD(kTransferTimeoutMs)) {
    if (PropertyThere(prop)) {
      std::vector<uint8_t> step;
      int format;
      if (!TakeProperty(prop, type, &format, &step) || format != 8) return false;
      XFlush(display());
      if (step.empty()) return true;
      if (data->size() + step.size() > kMaxTransferBytes) return false;
      data->insert(data->end(), step.begin(), step.end());
      since = GetTickCount();
      continue;
    }
    XEvent ev;
    wait_event(IsNewValue, &prop, &ev, 50);
  }
  return false;
}

}  // namespace

Window selection_window() { return g_window; }

bool read_selection(Atom selection, Atom target, Time time, std::vector<uint8_t>* data,
                    Atom* type) {
  Display* d = display();
  Atom prop = atom("PF_SELECTION");
  XDeleteProperty(d, g_window, prop);
  XConvertSelection(d, selection, target, prop, g_window, time);
  NotifyWait w{selection, target};
  DWORD since = GetTickCount();
  bool arrived = false;
  while (!arrived && GetTickCount() - since < DWORD(kTransferTimeoutMs)) {
    XEvent ev;
    if (wait_event(IsNotify, &w, &ev, 100)) {
      if (ev.xselection.property == None) return false;  // refused
      arrived = true;
    } else {
      arrived = PropertyThere(prop);  // the notice may have passed before we waited
    }
  }
  int format;
  if (!arrived || !TakeProperty(prop, type, &format, data)) return false;
  XFlush(d);
  if (*type == atom("INCR")) return ReadIncr(prop, type, data);
  return true;
}

void set_drag_offer(const std::string& uri_list) {
  Offer& o = Offered();
  std::lock_guard<std::mutex> g(o.lock);
  o.dragUris = uri_list;
}

namespace {

// The data of the process's clipboard as it now is, offered on CLIPBOARD.
void ClipboardOwned() {
  if (t_busy) return;
  Busy busy;
  std::string text, uris;
  bool hasText = false;
  std::vector<uint8_t> dib;
  if (!OpenClipboard(nullptr)) return;
  auto bytes = [](HANDLE h) {
    std::string_view v;
    if (const void* p = h ? GlobalLock(h) : nullptr)
      v = {static_cast<const char*>(p), GlobalSize(h)};
    return v;
  };
  if (HANDLE h = GetClipboardData(CF_TEXT)) {
    hasText = Utf8FromSjis(bytes(h), &text);
    GlobalUnlock(h);
  }
  if (HANDLE h = GetClipboardData(CF_DIB)) {
    std::string_view v = bytes(h);
    dib.assign(v.begin(), v.end());
    GlobalUnlock(h);
  }
  if (HANDLE h = GetClipboardData(CF_HDROP)) uris = pf::shell::UriListOfDrop(static_cast<HDROP>(h));
  CloseClipboard();
  Offer& o = Offered();
  Time now = last_event_time();
  {
    std::lock_guard<std::mutex> g(o.lock);
    o.owned = true;
    o.since = now;
    o.hasText = hasText;
    o.text = std::move(text);
    o.dib = std::move(dib);
    o.png.clear();
    o.bmp.clear();
    o.uris = std::move(uris);
  }
  XSetSelectionOwner(display(), atom("CLIPBOARD"), g_window, now);
  XFlush(display());
}

// The offer last read in: its owner and time (an offer is read once).
std::mutex g_importLock;
Window g_importedOwner = 0;
long g_importedTime = 0;

bool ClipboardImport() {
  if (t_busy || !g_window) return false;
  Display* d = display();
  Atom clipboard = atom("CLIPBOARD");
  Window owner = XGetSelectionOwner(d, clipboard);
  if (owner == None || owner == g_window) return false;
  Busy busy;
  Time t = last_event_time();
  std::vector<uint8_t> data;
  Atom type;
  long stamp = 0;
  if (read_selection(clipboard, atom("TIMESTAMP"), t, &data, &type) && data.size() >= sizeof(long))
    memcpy(&stamp, data.data(), sizeof(long));
  {
    std::lock_guard<std::mutex> g(g_importLock);
    if (stamp != 0 && owner == g_importedOwner && stamp == g_importedTime) return false;
  }
  std::vector<Atom> targets;
  if (read_selection(clipboard, atom("TARGETS"), t, &data, &type) && type == XA_ATOM)
    for (size_t i = 0; i + sizeof(long) <= data.size(); i += sizeof(long)) {
      long a;
      memcpy(&a, data.data() + i, sizeof a);
      targets.push_back(Atom(a));
    }
  auto offered = [&](const char* name) {
    return std::find(targets.begin(), targets.end(), atom(name)) != targets.end();
  };
  auto read = [&](const char* name) {
    return offered(name) && read_selection(clipboard, atom(name), t, &data, &type);
  };
  auto view = [&] {
    return std::string_view(reinterpret_cast<const char*>(data.data()), data.size());
  };
  std::string text;
  bool hasText = false, refused = false;
  if (read("UTF8_STRING") || read("text/plain;charset=utf-8")) {
    hasText = SjisFromUtf8(view(), &text);
    refused = !hasText;
  }
  std::vector<uint8_t> dib;
  if (!(read("image/png") && DibFromPng(view(), &dib)) &&
      !(read("image/bmp") && DibFromBmp(view(), &dib)))
    dib.clear();
  std::vector<std::string> paths;
  if (read("text/uri-list")) {
    PathsFromUriList(view(), &paths);
  } else if (read("x-special/gnome-copied-files")) {
    std::string_view v = view();
    size_t nl = v.find('\n');  // the action line
    PathsFromUriList(nl == std::string_view::npos ? std::string_view() : v.substr(nl + 1), &paths);
  }
  // The clipboard now holds the other program's offer (or nothing of it).
  HWND holder =
      CreateWindowExA(0, "STATIC", "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
  if (holder && OpenClipboard(holder)) {
    EmptyClipboard();
    if (hasText) {
      HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, text.size() + 1);
      if (char* p = static_cast<char*>(GlobalLock(h))) {
        memcpy(p, text.c_str(), text.size() + 1);
        GlobalUnlock(h);
        if (!SetClipboardData(CF_TEXT, h)) GlobalFree(h);
      }
    }
    if (!dib.empty()) {
      HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, dib.size());
      if (void* p = GlobalLock(h)) {
        memcpy(p, dib.data(), dib.size());
        GlobalUnlock(h);
        if (!SetClipboardData(CF_DIB, h)) GlobalFree(h);
      }
    }
    if (HGLOBAL h = paths.empty() ? nullptr : DropFilesFromPaths(paths, POINT{0, 0}))
      if (!SetClipboardData(CF_HDROP, h)) GlobalFree(h);
    CloseClipboard();
  }
  if (holder) DestroyWindow(holder);
  if (refused) MessageBeep(0);  // text the suite cannot hold
  std::lock_guard<std::mutex> g(g_importLock);
  g_importedOwner = owner;
  g_importedTime = stamp;
  return true;
}

// At exit: a clipboard manager (when one runs) takes a copy of what this process offers.
void SaveToManager() {
  Display* d = display();
  if (!d || !g_window) return;
  {
    Offer& o = Offered();
    std::lock_guard<std::mutex> g(o.lock);
    if (!o.owned) return;
  }
  Atom manager = atom("CLIPBOARD_MANAGER");
  if (XGetSelectionOwner(d, manager) == None ||
      XGetSelectionOwner(d, atom("CLIPBOARD")) != g_window)
    return;
  std::vector<uint8_t> data;
  Atom type;
  read_selection(manager, atom("SAVE_TARGETS"), last_event_time(), &data, &type);
}

}  // namespace

void init_selection(pf::win::Backend* table) {
  Display* d = display();
  XSetWindowAttributes a{};
  a.event_mask = PropertyChangeMask;
  g_window = XCreateWindow(d, DefaultRootWindow(d), -10, -10, 1, 1, 0, 0, InputOnly, CopyFromParent,
                           CWEventMask, &a);
  add_event_filter(Filter);
  table->clipboard_owned = ClipboardOwned;
  table->clipboard_import = ClipboardImport;
  std::atexit(SaveToManager);
}

}  // namespace pfx
