// The slide show on an X server of the test's own: a full-screen window with the cursor
// hidden (as the server shows it, read through XFixes), the slide centred on black.
#include <commctrl.h>
#include <gtest/gtest.h>
#include <stdio.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xfixes.h>

#include <string>

#include "child_process.h"
#include "message_pump.h"
#include "slidereel.h"
#include "slidereel_internal.h"
#include "xvfb.h"

namespace slidereel_x11_test {  // one unity batch may hold several test files

namespace {

// The X window that carries the layer's handle `hwnd` (_PF_HWND), among the root's children
// and theirs.
Window XWindowOf(Display* x, HWND hwnd) {
  const Atom tag = XInternAtom(x, "_PF_HWND", False);
  Window root = DefaultRootWindow(x), parent, *top = nullptr;
  unsigned n = 0;
  XQueryTree(x, root, &root, &parent, &top, &n);
  Window found = 0;
  for (unsigned i = 0; i < n && !found; ++i) {
    Window* kids = nullptr;
    unsigned k = 0;
    Window candidates[64];
    unsigned count = 0;
    candidates[count++] = top[i];
    if (XQueryTree(x, top[i], &root, &parent, &kids, &k))
      for (unsigned j = 0; j < k && count < 64; ++j) candidates[count++] = kids[j];
    for (unsigned j = 0; j < count && !found; ++j) {
      Atom type;
      int format;
      unsigned long items, after;
      unsigned char* data = nullptr;
      if (XGetWindowProperty(x, candidates[j], tag, 0, 1, False, XA_CARDINAL, &type, &format,
                             &items, &after, &data) == Success &&
          data && items == 1 &&
          *reinterpret_cast<unsigned long*>(data) == reinterpret_cast<uintptr_t>(hwnd))
        found = candidates[j];
      if (data) XFree(data);
    }
    if (kids) XFree(kids);
  }
  if (top) XFree(top);
  return found;
}

std::string Output(const std::string& command) {
  std::string out;
  if (FILE* p = popen(command.c_str(), "r")) {
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, p)) > 0) out.append(buffer, n);
    pclose(p);
  }
  return out;
}

// Whether the cursor the server shows now has a visible pixel (XFixes gives the image with
// its alpha; an empty cursor is transparent throughout). False when XFixes gives none.
bool CursorVisible(Display* x, bool* known) {
  XFixesCursorImage* img = XFixesGetCursorImage(x);
  *known = img != nullptr;
  if (!img) return false;
  bool visible = false;
  for (size_t i = 0, n = size_t(img->width) * img->height; i < n && !visible; ++i)
    visible = (img->pixels[i] >> 24) != 0;
  XFree(img);
  return visible;
}

std::string g_path;
SlideItem g_item{};

LRESULT CALLBACK OwnerProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg != WM_NOTIFY) return DefWindowProcA(hwnd, msg, wParam, lParam);
  const auto* hdr = reinterpret_cast<const NMHDR*>(lParam);
  if (hdr->code != SSN_NEEDSLIDE) return 0;
  g_item = SlideItem{};
  g_item.size = SLIDEITEM_SIZE;
  g_item.imageType = 1;
  g_item.fileName = g_path.c_str();
  g_item.captionLength = -1;
  SendMessageA(hdr->hwndFrom, SSM_SHOWSLIDE, 0, reinterpret_cast<LPARAM>(&g_item));
  return 1;
}

TEST(SlideShowOnX11, FullScreenWithTheCursorHiddenAndTheSlideCentredOnBlack) {
  pftest::Xvfb& server = pftest::Xvfb::Get();
  ASSERT_TRUE(server.ok());
  ASSERT_TRUE(server.StartManager());
  // A 200 x 100 red picture.
  const std::string folder = pftest::TestDataFolder();
  ASSERT_EQ(
      system(("/usr/bin/python3 -c 'from PIL import Image; Image.new(\"RGB\", (200, 100), (255, 0, "
              "0)).save(\"" +
              folder + "/red.bmp\")'")
                 .c_str()),
      0);
  char path[MAX_PATH];
  ASSERT_TRUE(PfFromLinuxPath((folder + "/red.bmp").c_str(), path, sizeof path));
  g_path = path;
  // The pointer at the screen's centre, where the show will be; the cursor shows there.
  Display* x = server.connection();
  const int w = GetSystemMetrics(SM_CXSCREEN), h = GetSystemMetrics(SM_CYSCREEN);
  XWarpPointer(x, None, DefaultRootWindow(x), 0, 0, 0, 0, w / 2, h / 2);
  XSync(x, False);
  bool known = false;
  EXPECT_TRUE(pftest::WaitUntil([&] { return CursorVisible(x, &known); }, "a visible cursor"));
  ASSERT_TRUE(known);
  ASSERT_TRUE(LoadLibraryA("slidereel"));
  WNDCLASSA wc{};
  wc.lpfnWndProc = OwnerProc;
  wc.lpszClassName = "SlideOwnerX11";
  RegisterClassA(&wc);
  HWND owner = CreateWindowExA(0, "SlideOwnerX11", "", WS_OVERLAPPED, 0, 0, 100, 100, nullptr,
                               nullptr, nullptr, nullptr);
  HWND show = kqImageSlideShow(owner, 10, 0, nullptr, 0, 600000, nullptr, nullptr);
  ASSERT_TRUE(show);
  auto* d = reinterpret_cast<slidereel::SlideShowWindowData*>(GetWindowLongPtrA(show, 0));
  ASSERT_TRUE(pftest::PumpMessagesUntil(
      [&] { return d->shown && d->header && !slidereel::DrawThreadRuns(d); }));
  Window xw = 0;
  ASSERT_TRUE(pftest::WaitUntil([&] { return (xw = XWindowOf(x, show)) != 0; }, "the X window"));
  char id[32];
  snprintf(id, sizeof id, "0x%lx", xw);
  const std::string state = Output(std::string("xprop -id ") + id + " _NET_WM_STATE");
  EXPECT_NE(state.find("_NET_WM_STATE_FULLSCREEN"), std::string::npos) << state;
  // The cursor is hidden while the show runs (the display count is below 0), and shown again
  // when it ends.
  EXPECT_EQ(ShowCursor(TRUE), 0);
  EXPECT_EQ(ShowCursor(FALSE), -1);
  // ... and the server shows no cursor over the show: its window has an empty one.
  EXPECT_TRUE(pftest::PumpMessagesUntil([&] { return !CursorVisible(x, &known); }, 30000));
  EXPECT_TRUE(known);
  // The screen: red at the centre, black in the corners around the slide.
  XImage* shot = nullptr;
  // The finished wipe reaches the X server without any help from outside.
  EXPECT_TRUE(pftest::PumpMessagesUntil([&] {
    if (shot) XDestroyImage(shot);
    shot = XGetImage(x, DefaultRootWindow(x), 0, 0, w, h, AllPlanes, ZPixmap);
    return shot && (XGetPixel(shot, w / 2, h / 2) & 0xFFFFFF) == 0xFF0000u;
  }));
  ASSERT_TRUE(shot);
  EXPECT_EQ(XGetPixel(shot, w / 2, h / 2) & 0xFFFFFF, 0xFF0000u);
  EXPECT_EQ(XGetPixel(shot, w / 2 - 95, h / 2 - 45) & 0xFFFFFF, 0xFF0000u);
  EXPECT_EQ(XGetPixel(shot, w / 2 - 110, h / 2) & 0xFFFFFF, 0u);
  EXPECT_EQ(XGetPixel(shot, w / 2, h / 2 + 60) & 0xFFFFFF, 0u);
  EXPECT_EQ(XGetPixel(shot, 5, 5) & 0xFFFFFF, 0u);
  XDestroyImage(shot);
  DestroyWindow(show);
  EXPECT_EQ(ShowCursor(TRUE), 1);
  ShowCursor(FALSE);
  // With the show gone the cursor shows again.
  EXPECT_TRUE(pftest::PumpMessagesUntil([&] { return CursorVisible(x, &known); }, 30000));
  DestroyWindow(owner);
}

}  // namespace

}  // namespace slidereel_x11_test
