// The screen saver's suspension and the root window's background.
#include "platform/types.h"  // before Xlib

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/scrnsaver.h>

#include <cstring>
#include <vector>

#include "display/x11_internal.h"
#include "user/backend.h"

namespace pfx {
namespace {

bool SuspendScreenSaver(bool suspend) {
  Display* d = display();
  int event, error;
  if (!XScreenSaverQueryExtension(d, &event, &error)) return false;
  XScreenSaverSuspend(d, suspend ? True : False);  // ends with the connection at the latest
  XFlush(d);
  return true;
}

// As root-setting tools do: the pixmap lives on after the process through a connection of its
// own closed with RetainPermanent; the previous such pixmap's client is killed to free it.
bool SetRootBackground(const uint32_t* pixels, int width, int height) {
  Display* d = XOpenDisplay(nullptr);
  if (!d) return false;
  int screen = DefaultScreen(d);
  Window root = RootWindow(d, screen);
  int depth = DefaultDepth(d, screen);
  Atom rootId = XInternAtom(d, "_XROOTPMAP_ID", False);
  Atom esetId = XInternAtom(d, "ESETROOT_PMAP_ID", False);
  Pixmap pm = XCreatePixmap(d, root, unsigned(width), unsigned(height), unsigned(depth));
  std::vector<uint32_t> copy(pixels, pixels + size_t(width) * height);
  XImage* img = XCreateImage(d, DefaultVisual(d, screen), unsigned(depth), ZPixmap, 0,
                             reinterpret_cast<char*>(copy.data()), unsigned(width),
                             unsigned(height), 32, width * 4);
  if (!img) {
    XCloseDisplay(d);
    return false;
  }
  GC gc = XCreateGC(d, pm, 0, nullptr);
  XPutImage(d, pm, gc, img, 0, 0, 0, 0, unsigned(width), unsigned(height));
  XFreeGC(d, gc);
  img->data = nullptr;  // the pixels belong to `copy`
  XDestroyImage(img);
  // The pixmap the last root-setting tool left, freed with its client.
  Atom type;
  int format;
  unsigned long items, after;
  unsigned char* data = nullptr;
  if (XGetWindowProperty(d, root, esetId, 0, 1, False, XA_PIXMAP, &type, &format, &items, &after,
                         &data) == Success &&
      type == XA_PIXMAP && format == 32 && items == 1 && data)
    XKillClient(d, *reinterpret_cast<Pixmap*>(data));
  if (data) XFree(data);
  XChangeProperty(d, root, rootId, XA_PIXMAP, 32, PropModeReplace,
                  reinterpret_cast<unsigned char*>(&pm), 1);
  XChangeProperty(d, root, esetId, XA_PIXMAP, 32, PropModeReplace,
                  reinterpret_cast<unsigned char*>(&pm), 1);
  XSetWindowBackgroundPixmap(d, root, pm);
  XClearWindow(d, root);
  XSetCloseDownMode(d, RetainPermanent);
  XCloseDisplay(d);
  return true;
}

}  // namespace

void init_desktop(pf::win::Backend* table) {
  table->suspend_screensaver = SuspendScreenSaver;
  table->set_root_background = SetRootBackground;
}

}  // namespace pfx
