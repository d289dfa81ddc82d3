// The X11 display backend under Xvfb, with and without a window manager (openbox): pixels
// checked against xwd through ImageMagick, the manager's properties against xprop, input
// from xdotool, moving through the caption.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include <X11/Xutil.h>
#include <X11/extensions/Xfixes.h>

#include "child_process.h"
#include "display/x11_internal.h"
#include "message_pump.h"
#include "windows.h"
#include "xvfb.h"

namespace x11_test {  // one unity batch may hold several test files

namespace {

using pftest::PumpMessagesUntil;

struct Record {
  UINT msg;
  WPARAM wParam;
  LPARAM lParam;
};
std::vector<Record> g_log;
int g_paints = 0;

LRESULT CALLBACK Proc(HWND h, UINT m, WPARAM w, LPARAM l) {
  switch (m) {
    case WM_PAINT: {
      ++g_paints;
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(h, &ps);
      RECT rc;
      GetClientRect(h, &rc);
      // Bands of colour and a diagonal line: any shift or channel swap shows.
      for (int i = 0; i < 4; ++i) {
        static const COLORREF kColors[] = {RGB(255, 0, 0), RGB(0, 200, 0), RGB(0, 0, 255),
                                           RGB(250, 240, 10)};
        RECT band{rc.right * i / 4, 0, rc.right * (i + 1) / 4, rc.bottom};
        HBRUSH b = CreateSolidBrush(kColors[i]);
        FillRect(dc, &band, b);
        DeleteObject(b);
      }
      MoveToEx(dc, 0, 0, nullptr);
      LineTo(dc, rc.right, rc.bottom);
      EndPaint(h, &ps);
      return 0;
    }
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDOWN:
    case WM_MOUSEWHEEL:
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
    case WM_CHAR:
    case WM_IME_CHAR:
    case WM_MOVE:
    case WM_SIZE:
    case WM_SYSCOMMAND:
    case WM_VSCROLL:
    case WM_HSCROLL:
      g_log.push_back({m, w, l});
      break;
    default:
      break;
  }
  return DefWindowProcA(h, m, w, l);
}

std::string Output(const std::string& cmd) {
  std::string out;
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return out;
  char buf[65536];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  pclose(p);
  return out;
}

// UTF-8 text for the tools (the suite's own literals are Shift-JIS).
std::string Utf8(const char8_t* s) { return reinterpret_cast<const char*>(s); }

std::string Hex(unsigned long v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "0x%lx", v);
  return buf;
}

class X11Test : public testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    auto& x = pftest::Xvfb::Get();
    ASSERT_TRUE(x.ok()) << "Xvfb did not start";
    if (GetParam()) {
      ASSERT_TRUE(x.StartManager());
    }
    WNDCLASSA wc{};
    wc.style = CS_DBLCLKS;
    wc.lpfnWndProc = Proc;
    wc.lpszClassName = "X11Probe";
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
    RegisterClassA(&wc);
    g_log.clear();
    g_paints = 0;
  }
  void TearDown() override {
    for (HWND h : windows_) DestroyWindow(h);
    PumpMessagesUntil([] { return false; }, 50);
  }

  HWND Open(const char* title, DWORD style, int x, int y, int w, int h, HWND owner = nullptr,
            DWORD ex = 0) {
    HWND hwnd =
        CreateWindowExA(ex, "X11Probe", title, style, x, y, w, h, owner, nullptr, nullptr, nullptr);
    windows_.push_back(hwnd);
    ShowWindow(hwnd, SW_SHOW);
    UpdateWindow(hwnd);
    WaitViewable(hwnd);
    return hwnd;
  }

  // Pumps until the X window is on the screen and the layer's pixels were presented.
  void WaitViewable(HWND hwnd) {
    Display* d = pfx::display();
    ASSERT_NE(d, nullptr) << "the layer did not open the display";
    Window xid = pfx::xwindow_of(hwnd);
    ASSERT_NE(xid, 0u);
    XWindowAttributes a{};
    EXPECT_TRUE(PumpMessagesUntil([&] {
      return XGetWindowAttributes(d, xid, &a) && a.map_state == IsViewable;
    })) << "window "
        << Hex(xid) << " map state " << a.map_state << "\n"
        << Output("xprop -id " + Hex(xid) + " WM_STATE _NET_WM_STATE; xwininfo -tree -id " +
                  Hex(xid));
    Settle();
  }

  // Lets queued input and the manager's configure events arrive and be handled; a message
  // dispatched presents what the test drew outside of a message.
  void Settle() {
    XSync(pfx::display(), False);
    for (HWND h : windows_) PostMessageA(h, WM_NULL, 0, 0);
    PumpMessagesUntil([] { return false; }, 150);
    XSync(pfx::display(), False);
  }

  bool Logged(UINT msg, WPARAM w) {
    for (auto& r : g_log)
      if (r.msg == msg && r.wParam == w) return true;
    return false;
  }

  std::vector<HWND> windows_;
};

// The X window's pixels as xwd takes them, converted by ImageMagick: rows of RGB, top first.
std::vector<uint8_t> Screenshot(Window xid, int* w, int* h) {
  std::string ppm =
      Output("xwd -silent -id " + Hex(xid) + " 2>/dev/null | convert xwd:- ppm:- 2>/dev/null");
  // The header: "P6", width, height, maximum, each after white space or a # comment line.
  size_t at = 2;
  int fields[3] = {0, 0, 0};
  for (int& f : fields) {
    while (at < ppm.size() && (std::isspace(static_cast<unsigned char>(ppm[at])) || ppm[at] == '#'))
      if (ppm[at] == '#')
        at = ppm.find('\n', at);
      else
        ++at;
    while (at < ppm.size() && std::isdigit(static_cast<unsigned char>(ppm[at])))
      f = f * 10 + (ppm[at++] - '0');
  }
  std::vector<uint8_t> px;
  if (ppm.compare(0, 2, "P6") != 0 || fields[2] != 255) return px;
  *w = fields[0];
  *h = fields[1];
  px.assign(ppm.begin() + long(at) + 1, ppm.end());
  return px;
}

// PfCaptureWindow's picture (a bottom-up 24-bit DIB) as rows of RGB, top first.
std::vector<uint8_t> Capture(HWND hwnd, int* w, int* h) {
  HGLOBAL dib = PfCaptureWindow(hwnd, FALSE);
  std::vector<uint8_t> px;
  if (!dib) return px;
  auto* p = static_cast<const uint8_t*>(GlobalLock(dib));
  auto* bih = reinterpret_cast<const BITMAPINFOHEADER*>(p);
  *w = bih->biWidth;
  *h = bih->biHeight;
  int stride = (*w * 3 + 3) & ~3;
  for (int y = 0; y < *h; ++y) {
    const uint8_t* row = p + bih->biSize + size_t(*h - 1 - y) * stride;
    for (int x = 0; x < *w; ++x) px.insert(px.end(), {row[3 * x + 2], row[3 * x + 1], row[3 * x]});
  }
  GlobalUnlock(dib);
  GlobalFree(dib);
  return px;
}

void ExpectSamePixels(HWND hwnd) {
  int sw = 0, sh = 0, cw = 0, ch = 0;
  // A manager still fitting its frame to the window makes xwd fail for a moment.
  std::vector<uint8_t> shot;
  for (int tries = 0; tries < 20 && shot.empty(); ++tries) {
    if (tries) PumpMessagesUntil([] { return false; }, 100);
    shot = Screenshot(pfx::xwindow_of(hwnd), &sw, &sh);
  }
  auto cap = Capture(hwnd, &cw, &ch);
  ASSERT_EQ(sw, cw);
  ASSERT_EQ(sh, ch);
  ASSERT_EQ(shot.size(), cap.size());
  size_t differ = 0;
  for (size_t i = 0; i < shot.size(); ++i) differ += shot[i] != cap[i];
  EXPECT_EQ(differ, 0u) << "bytes differing between xwd and PfCaptureWindow";
}

TEST_P(X11Test, XwdScreenshotEqualsCaptureAndExposeRepresentsWithoutPaint) {
  HWND w = Open("pixels", WS_OVERLAPPEDWINDOW, 40, 50, 320, 240);
  ExpectSamePixels(w);
  // Another client's window covers it and goes: Expose brings the pixels back from the
  // layer's surface, without a WM_PAINT.
  int paints = g_paints;
  Display* other = pftest::Xvfb::Get().connection();
  XSetWindowAttributes a{};
  a.override_redirect = True;
  a.background_pixel = 0x123456;
  Window cover = XCreateWindow(other, DefaultRootWindow(other), 0, 0, 600, 500, 0, CopyFromParent,
                               InputOutput, CopyFromParent, CWOverrideRedirect | CWBackPixel, &a);
  XMapRaised(other, cover);
  XSync(other, False);
  XDestroyWindow(other, cover);
  XSync(other, False);
  Settle();
  EXPECT_EQ(g_paints, paints);
  ExpectSamePixels(w);
  // A window moved and resized by the program keeps matching.
  SetWindowPos(w, nullptr, 100, 80, 200, 160, SWP_NOZORDER);
  UpdateWindow(w);
  Settle();
  ExpectSamePixels(w);
}

// A message sent from another thread while the window's thread waits in GetMessageA draws
// through GetDC: the X window shows it before that thread dispatches anything.
LRESULT CALLBACK DrawOnSend(HWND h, UINT m, WPARAM w, LPARAM l) {
  if (m != WM_APP) return Proc(h, m, w, l);
  HDC dc = GetDC(h);
  RECT r{0, 0, 40, 30};
  HBRUSH b = CreateSolidBrush(RGB(0, 128, 255));
  FillRect(dc, &r, b);
  DeleteObject(b);
  ReleaseDC(h, dc);
  return 1;
}

TEST_P(X11Test, WhatASentMessageDrawsIsShownWhileTheThreadWaits) {
  HWND w = Open("sent", WS_OVERLAPPEDWINDOW, 40, 50, 200, 150);
  SetWindowLongPtrA(w, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&DrawOnSend));
  const DWORD me = GetCurrentThreadId();
  std::vector<uint8_t> shot;
  int sw = 0, sh = 0;
  POINT origin{0, 0};
  ClientToScreen(w, &origin);
  RECT frame;
  GetWindowRect(w, &frame);
  std::thread sender([&] {
    SendMessageA(w, WM_APP, 0, 0);
    shot = Screenshot(pfx::xwindow_of(w), &sw, &sh);
    PostThreadMessageA(me, WM_QUIT, 0, 0);
  });
  MSG m;
  while (GetMessageA(&m, nullptr, 0, 0) > 0) {
  }
  sender.join();
  const size_t at =
      (size_t(origin.y - frame.top + 10) * size_t(sw) + size_t(origin.x - frame.left + 10)) * 3;
  ASSERT_GT(shot.size(), at + 2);
  EXPECT_EQ(shot[at], 0);
  EXPECT_EQ(shot[at + 1], 128);
  EXPECT_EQ(shot[at + 2], 255);
}

// SetWindowTextA repaints the caption at once: the layer's pixels change there.
TEST_P(X11Test, SetWindowTextRedrawsTheCaption) {
  HWND w = Open("old", WS_OVERLAPPEDWINDOW, 40, 50, 300, 150);
  int cw = 0, ch = 0;
  auto before = Capture(w, &cw, &ch);
  SetWindowTextA(w, "A much longer caption than before");
  auto after = Capture(w, &cw, &ch);
  ASSERT_EQ(before.size(), after.size());
  EXPECT_NE(before, after);
  Settle();
  ExpectSamePixels(w);
}

TEST_P(X11Test, XpropShowsTitleOwnerIconAndFullScreen) {
  HWND owner = Open("画像ビューア", WS_OVERLAPPEDWINDOW, 10, 10, 300, 200);
  HICON icon = LoadIconA(nullptr, IDI_APPLICATION);
  SendMessageA(owner, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon));
  HWND dialog = Open("設定", WS_POPUP | WS_CAPTION | WS_SYSMENU, 50, 50, 200, 120, owner);
  std::string ownerId = Hex(pfx::xwindow_of(owner));
  std::string name = Output("xprop -id " + ownerId + " _NET_WM_NAME");
  EXPECT_NE(name.find(Utf8(u8"\"画像ビューア\"")), std::string::npos) << name;
  std::string transient = Output("xprop -id " + Hex(pfx::xwindow_of(dialog)) + " WM_TRANSIENT_FOR");
  EXPECT_NE(transient.find(ownerId), std::string::npos) << transient;
  std::string type = Output("xprop -id " + Hex(pfx::xwindow_of(dialog)) + " _NET_WM_WINDOW_TYPE");
  EXPECT_NE(type.find("_NET_WM_WINDOW_TYPE_DIALOG"), std::string::npos) << type;
  // WM_CLASS: the program's file name and the window's class.
  std::string wmClass = Output("xprop -id " + ownerId + " WM_CLASS");
  EXPECT_NE(wmClass.find("= \"platformx11_test\", \"X11Probe\""), std::string::npos) << wmClass;
  // _NET_WM_ICON: 32 x 32 (xprop draws it), ARGB pixels with the opaque ones the icon's.
  std::string iconProp = Output("xprop -id " + ownerId + " _NET_WM_ICON");
  EXPECT_NE(iconProp.find("Icon (32 x 32)"), std::string::npos) << iconProp.substr(0, 200);
  Atom actual;
  int format;
  unsigned long n = 0, after;
  unsigned char* data = nullptr;
  XGetWindowProperty(pfx::display(), pfx::xwindow_of(owner), pfx::atom("_NET_WM_ICON"), 0, 4096,
                     False, XA_CARDINAL, &actual, &format, &n, &after, &data);
  ASSERT_EQ(n, 2u + 32 * 32);
  auto* v = reinterpret_cast<unsigned long*>(data);
  HDC dc = CreateCompatibleDC(nullptr);
  HBITMAP bmp = CreateCompatibleBitmap(GetDC(nullptr), 32, 32);
  SelectObject(dc, bmp);
  RECT all{0, 0, 32, 32};
  FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  DrawIconEx(dc, 0, 0, icon, 32, 32, 0, nullptr, DI_NORMAL);
  int opaque = 0;
  for (int i = 0; i < 32 * 32; ++i) {
    unsigned long argb = v[2 + i] & 0xFFFFFFFFul;  // Xlib widens format 32 with the sign
    if ((argb >> 24) != 0xFF) continue;
    ++opaque;
    COLORREF c = GetPixel(dc, i % 32, i / 32);
    EXPECT_EQ(argb & 0xFFFFFF, (GetRValue(c) << 16 | GetGValue(c) << 8 | GetBValue(c)) & 0xFFFFFFul)
        << "pixel " << i;
  }
  EXPECT_GT(opaque, 32 * 32 / 4);
  DeleteDC(dc);
  DeleteObject(bmp);
  XFree(data);
  // The slide show's window: a topmost popup over the whole screen.
  HWND show = Open("スライドショー", WS_POPUP, 0, 0, GetSystemMetrics(SM_CXSCREEN),
                   GetSystemMetrics(SM_CYSCREEN), nullptr, WS_EX_TOPMOST);
  std::string state = Output("xprop -id " + Hex(pfx::xwindow_of(show)) + " _NET_WM_STATE");
  EXPECT_NE(state.find("_NET_WM_STATE_FULLSCREEN"), std::string::npos) << state;
  EXPECT_NE(state.find("_NET_WM_STATE_ABOVE"), std::string::npos) << state;
}

TEST_P(X11Test, XdotoolMouseReachesTheWindow) {
  HWND w = Open("mouse", WS_POPUP | WS_BORDER, 200, 150, 300, 200);
  Output("xdotool mousemove 260 190 click 1");
  ASSERT_TRUE(PumpMessagesUntil([&] { return Logged(WM_LBUTTONUP, 0); }));
  RECT cr;
  GetClientRect(w, &cr);
  POINT origin{0, 0};
  ClientToScreen(w, &origin);
  bool at = false;
  for (auto& r : g_log)
    if (r.msg == WM_LBUTTONDOWN)
      at = GET_X_LPARAM(r.lParam) == 260 - origin.x && GET_Y_LPARAM(r.lParam) == 190 - origin.y;
  EXPECT_TRUE(at) << "WM_LBUTTONDOWN at the point clicked";
  // The layer's own double clicks; the wheel in notches of WHEEL_DELTA.
  g_log.clear();
  Output("xdotool click --repeat 2 --delay 80 1");
  EXPECT_TRUE(PumpMessagesUntil([&] { return Logged(WM_LBUTTONDBLCLK, MK_LBUTTON); }));
  Output("xdotool click 5");
  EXPECT_TRUE(PumpMessagesUntil([&] {
    for (auto& r : g_log)
      if (r.msg == WM_MOUSEWHEEL && GET_WHEEL_DELTA_WPARAM(r.wParam) == -WHEEL_DELTA) return true;
    return false;
  }));
}

// Maps each keysym that no key types yet onto a spare key code of the server.
void GiveKeyCodes(const std::vector<KeySym>& syms) {
  Display* d = pftest::Xvfb::Get().connection();
  int min = 0, max = 0, per = 0;
  XDisplayKeycodes(d, &min, &max);
  KeySym* map = XGetKeyboardMapping(d, KeyCode(min), max - min + 1, &per);
  int code = max;
  for (KeySym sym : syms) {
    if (XKeysymToKeycode(d, sym)) continue;
    auto spare = [&](int c) {
      for (int i = 0; i < per; ++i)
        if (map[(c - min) * per + i] != NoSymbol) return false;
      return true;
    };
    while (code >= min && !spare(code)) --code;
    if (code < min) break;
    KeySym one[1] = {sym};
    XChangeKeyboardMapping(d, code--, 1, one, 1);
  }
  XFree(map);
  XSync(d, False);
}

TEST_P(X11Test, XdotoolKeysAndTextArriveAsShiftJis) {
  HWND w = Open("keys", WS_OVERLAPPEDWINDOW, 100, 100, 300, 200);
  SetForegroundWindow(w);
  ASSERT_TRUE(PumpMessagesUntil([&] {
    Window focus;
    int revert;
    XGetInputFocus(pfx::display(), &focus, &revert);
    return focus == pfx::xwindow_of(w) && GetFocus() == w;
  }));
  // ASCII, half-width katakana (one byte), kanji and hiragana (WM_IME_CHAR, two WM_CHARs).
  // The characters no key types get key codes of their own first (as the keys below do): typed
  // as they are, xdotool maps each onto a spare code only for the moment of its press, and a
  // busy layer that reads the press after the mapping went back sees no character.
  const std::vector<KeySym> text = {XStringToKeysym("UFF71"), XStringToKeysym("U6F22"),
                                    XStringToKeysym("U3042")};
  GiveKeyCodes(text);
  ASSERT_TRUE(PumpMessagesUntil([&] {
    for (KeySym k : text)
      if (!XKeysymToKeycode(pfx::display(), k)) return false;  // the layer's view of the map
    return true;
  }));
  Output("xdotool key --delay 150 a B 1 UFF71 U6F22 U3042");
  ASSERT_TRUE(PumpMessagesUntil([&] { return Logged(WM_IME_CHAR, 0x82A0); }, 8000));
  std::vector<WPARAM> chars, ime;
  for (auto& r : g_log) {
    if (r.msg == WM_CHAR) chars.push_back(r.wParam);
    if (r.msg == WM_IME_CHAR) ime.push_back(r.wParam);
  }
  EXPECT_EQ(chars, (std::vector<WPARAM>{'a', 'B', '1', 0xB1, 0x8A, 0xBF, 0x82, 0xA0}));
  EXPECT_EQ(ime, (std::vector<WPARAM>{0x8ABF, 0x82A0}));
  EXPECT_TRUE(Logged(WM_KEYDOWN, 'A'));
  // Keys: their virtual keys, the Japanese keyboard's among them. Each keysym gets a key code
  // of its own first: xdotool would otherwise map a missing one onto a spare code only for the
  // moment of the press, and a busy layer may read the press after the mapping went back.
  g_log.clear();
  static const struct {
    const char* keysym;
    WPARAM vk;
  } kKeys[] = {{"Return", VK_RETURN},
               {"Henkan_Mode", VK_CONVERT},
               {"Muhenkan", VK_NONCONVERT},
               {"Hiragana_Katakana", VK_KANA},
               {"Zenkaku_Hankaku", VK_KANJI},
               {"yen", VK_OEM_5},
               {"F5", VK_F5}};
  std::vector<KeySym> syms;
  for (auto& k : kKeys) syms.push_back(XStringToKeysym(k.keysym));
  GiveKeyCodes(syms);
  ASSERT_TRUE(PumpMessagesUntil([&] {
    for (KeySym k : syms)
      if (!XKeysymToKeycode(pfx::display(), k)) return false;  // the layer's view of the map
    return true;
  }));
  for (auto& k : kKeys) {
    Output(std::string("xdotool key ") + k.keysym);
    EXPECT_TRUE(PumpMessagesUntil([&] { return Logged(WM_KEYDOWN, k.vk); })) << k.keysym;
  }
  EXPECT_TRUE(Logged(WM_CHAR, '\r'));
  // A character without a Shift-JIS form is refused, never turned into '?'.
  g_log.clear();
  Output(Utf8(u8"xdotool type --delay 150 '한x'"));
  EXPECT_TRUE(PumpMessagesUntil([&] { return Logged(WM_CHAR, 'x'); }));
  size_t typed = 0;
  for (auto& r : g_log) typed += r.msg == WM_CHAR || r.msg == WM_IME_CHAR;
  EXPECT_EQ(typed, 1u) << "only x typed a character";
}

// An Alt whose release another client took (a window manager's Alt+F4 grabs the keyboard after
// the Alt press reached the window) is up at the next key: Return is a plain key again, as the
// boxes and dialogs that the close opens expect.
TEST_P(X11Test, AModifierReleasedWhileAnotherClientHadTheKeyboardIsUpAtTheNextKey) {
  HWND w = Open("alt", WS_OVERLAPPEDWINDOW, 100, 100, 300, 200);
  SetForegroundWindow(w);
  Display* d = pfx::display();
  const Window xw = pfx::xwindow_of(w);
  auto focused = [&] {
    Window focus;
    int revert;
    XGetInputFocus(d, &focus, &revert);
    return focus == xw && GetFocus() == w;
  };
  ASSERT_TRUE(PumpMessagesUntil(focused));
  g_log.clear();
  Output("xdotool keydown Alt_L");
  ASSERT_TRUE(PumpMessagesUntil([&] { return Logged(WM_SYSKEYDOWN, VK_MENU); }));
  // The release goes to another window.
  XSetInputFocus(d, PointerRoot, RevertToPointerRoot, CurrentTime);
  XSync(d, False);
  Output("xdotool keyup Alt_L");
  XSetInputFocus(d, xw, RevertToParent, CurrentTime);
  XSync(d, False);
  ASSERT_TRUE(PumpMessagesUntil(focused));
  Output("xdotool key Return");
  EXPECT_TRUE(PumpMessagesUntil([&] { return Logged(WM_KEYDOWN, VK_RETURN); }));
  EXPECT_FALSE(Logged(WM_SYSKEYDOWN, VK_RETURN));
  EXPECT_GE(GetKeyState(VK_MENU), 0);
}

TEST_P(X11Test, DraggingTheCaptionMovesTheWindow) {
  HWND w = Open("move", WS_OVERLAPPEDWINDOW, 100, 100, 300, 200);
  RECT before;
  GetWindowRect(w, &before);
  int x = before.left + 60, y = before.top + 8;  // on the caption
  // Pressed, dragged and released by another thread: the layer's own moving loop (without a
  // manager) holds this one until the button is up.
  auto at = [](int px, int py) {
    return " mousemove " + std::to_string(px) + " " + std::to_string(py);
  };
  std::thread drag([&] {
    Output("xdotool" + at(x, y) + " mousedown 1 sleep 0.3" + at(x + 70, y + 40) + " sleep 0.3" +
           at(x + 80, y + 50) + " sleep 0.3 mouseup 1");
  });
  RECT after{};
  EXPECT_TRUE(PumpMessagesUntil(
      [&] {
        GetWindowRect(w, &after);
        return after.left == before.left + 80 && after.top == before.top + 50;
      },
      10000))
      << after.left << "," << after.top;
  drag.join();
  EXPECT_TRUE(Logged(WM_SYSCOMMAND, SC_MOVE | HTCAPTION));
  Settle();
  XWindowAttributes a{};
  Window child;
  int rx = 0, ry = 0;
  XGetWindowAttributes(pfx::display(), pfx::xwindow_of(w), &a);
  XTranslateCoordinates(pfx::display(), pfx::xwindow_of(w), a.root, 0, 0, &rx, &ry, &child);
  EXPECT_EQ(rx, after.left);
  EXPECT_EQ(ry, after.top);
}

TEST_P(X11Test, MinimiseAndRestoreReachTheDisplayAndClipCursorConfinesThePointer) {
  HWND w = Open("state", WS_OVERLAPPEDWINDOW, 300, 300, 240, 160);
  Window xid = pfx::xwindow_of(w);
  ShowWindow(w, SW_MINIMIZE);
  auto iconic = [&] {
    XWindowAttributes a{};
    XGetWindowAttributes(pfx::display(), xid, &a);
    return a.map_state != IsViewable;
  };
  EXPECT_TRUE(PumpMessagesUntil(iconic));
  if (GetParam()) {
    std::string state = Output("xprop -id " + Hex(xid) + " WM_STATE");
    EXPECT_NE(state.find("Iconic"), std::string::npos) << state;
  }
  ShowWindow(w, SW_RESTORE);
  EXPECT_TRUE(PumpMessagesUntil([&] { return !iconic(); }));
  Settle();
  // ClipCursor: the pointer cannot leave the rectangle.
  RECT clip{320, 320, 400, 380};
  ClipCursor(&clip);
  Settle();
  Output("xdotool mousemove 900 900");
  std::string at = Output("xdotool getmouselocation --shell");
  EXPECT_NE(at.find("X=399"), std::string::npos) << at;
  EXPECT_NE(at.find("Y=379"), std::string::npos) << at;
  ClipCursor(nullptr);
  Settle();
  Output("xdotool mousemove 900 900");
  at = Output("xdotool getmouselocation --shell");
  EXPECT_NE(at.find("X=900"), std::string::npos) << at;
}

// A maximise done by the window manager (as its button or a pager asks it) reaches the layer:
// IsZoomed and WM_SIZE with SIZE_MAXIMIZED, then SIZE_RESTORED when it is undone.
TEST_P(X11Test, TheManagersMaximiseIsReadBack) {
  if (!GetParam()) GTEST_SKIP() << "only a window manager maximises";
  HWND w = Open("zoom", WS_OVERLAPPEDWINDOW, 100, 100, 300, 200);
  Display* d = pftest::Xvfb::Get().connection();
  auto ask = [&](long action) {
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = pfx::xwindow_of(w);
    e.xclient.message_type = XInternAtom(d, "_NET_WM_STATE", False);
    e.xclient.format = 32;
    e.xclient.data.l[0] = action;  // 1 add, 0 remove
    e.xclient.data.l[1] = long(XInternAtom(d, "_NET_WM_STATE_MAXIMIZED_VERT", False));
    e.xclient.data.l[2] = long(XInternAtom(d, "_NET_WM_STATE_MAXIMIZED_HORZ", False));
    e.xclient.data.l[3] = 2;  // from a pager
    XSendEvent(d, DefaultRootWindow(d), False, SubstructureRedirectMask | SubstructureNotifyMask,
               &e);
    XSync(d, False);
  };
  ask(1);
  EXPECT_TRUE(PumpMessagesUntil([&] { return IsZoomed(w) && Logged(WM_SIZE, SIZE_MAXIMIZED); }));
  g_log.clear();
  ask(0);
  EXPECT_TRUE(PumpMessagesUntil([&] { return !IsZoomed(w) && Logged(WM_SIZE, SIZE_RESTORED); }));
  Settle();
  EXPECT_FALSE(IsZoomed(w));
}

// The input method composes at the caret: the spot of the window's input context follows the
// edit control's caret, in the X window's coordinates (where an over-the-spot input method
// shows the composition).
TEST_P(X11Test, TheInputMethodsSpotFollowsTheCaret) {
  HWND w = Open("spot", WS_OVERLAPPEDWINDOW, 100, 100, 300, 200);
  HWND edit = CreateWindowExA(WS_EX_CLIENTEDGE, "EDIT", "", WS_CHILD | WS_VISIBLE | ES_AUTOHSCROLL,
                              30, 40, 200, 24, w, reinterpret_cast<HMENU>(1), nullptr, nullptr);
  SetFocus(edit);
  Window xid = pfx::xwindow_of(w);
  XPoint empty{}, typed{};
  ASSERT_TRUE(PumpMessagesUntil([&] { return pfx::ic_spot(xid, &empty); }));
  POINT origin{0, 0};
  ClientToScreen(edit, &origin);
  RECT outer, client;
  GetWindowRect(w, &outer);
  GetClientRect(edit, &client);
  origin.x -= outer.left;
  origin.y -= outer.top;
  EXPECT_GE(empty.x, origin.x);
  EXPECT_LT(empty.x, origin.x + client.right / 4);
  EXPECT_GT(empty.y, origin.y);
  EXPECT_LE(empty.y, origin.y + client.bottom);
  // Three characters further on, on the same line.
  SendMessageA(edit, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>("abc"));
  HDC dc = GetDC(edit);
  HGDIOBJ font = reinterpret_cast<HGDIOBJ>(SendMessageA(edit, WM_GETFONT, 0, 0));
  HGDIOBJ old = font ? SelectObject(dc, font) : nullptr;
  SIZE abc{};
  GetTextExtentPoint32A(dc, "abc", 3, &abc);
  if (old) SelectObject(dc, old);
  ReleaseDC(edit, dc);
  EXPECT_TRUE(PumpMessagesUntil([&] { return pfx::ic_spot(xid, &typed) && typed.x != empty.x; }));
  EXPECT_EQ(typed.x - empty.x, abc.cx);
  EXPECT_EQ(typed.y, empty.y);
}

// The pointer over a window shows the cursor the program set, as the server has it (XFixes):
// one of the program's own pixels with their hot spot, and a standard one unlike the arrow.
TEST_P(X11Test, TheServerShowsTheCursorsPixelsAndHotSpot) {
  Open("cursor", WS_POPUP | WS_BORDER, 200, 150, 300, 200);
  Output("xdotool mousemove 300 250");
  // 32 x 32, top row first: opaque in rows 4..27 and columns 4..27, white in rows 2..11 of
  // columns 8..23 within that, else black; transparent outside.
  auto opaque = [](int x, int y) { return x >= 4 && x < 28 && y >= 4 && y < 28; };
  auto white = [](int x, int y) { return x >= 8 && x < 24 && y >= 2 && y < 12; };
  uint8_t andBits[32 * 4] = {}, xorBits[32 * 4] = {};
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 32; ++x) {
      uint8_t bit = uint8_t(0x80 >> (x % 8));
      if (!opaque(x, y)) andBits[y * 4 + x / 8] |= bit;
      if (opaque(x, y) && white(x, y)) xorBits[y * 4 + x / 8] |= bit;
    }
  HICON own = CreateIcon(nullptr, 32, 32, 1, 1, andBits, xorBits);
  ASSERT_NE(own, nullptr);
  ICONINFO ii{};
  ASSERT_TRUE(GetIconInfo(own, &ii));
  DeleteObject(ii.hbmMask);
  if (ii.hbmColor) DeleteObject(ii.hbmColor);
  Display* d = pftest::Xvfb::Get().connection();
  auto shown = [&](std::vector<unsigned long>* px, int* w, int* h, int* hx, int* hy) {
    XFixesCursorImage* img = XFixesGetCursorImage(d);
    if (!img) return false;
    *w = img->width;
    *h = img->height;
    *hx = img->xhot;
    *hy = img->yhot;
    px->assign(img->pixels, img->pixels + size_t(img->width) * img->height);
    XFree(img);
    return true;
  };
  std::vector<unsigned long> px, arrow, wait;
  int w = 0, h = 0, hx = 0, hy = 0;
  SetCursor(LoadCursorA(nullptr, IDC_ARROW));
  Settle();
  ASSERT_TRUE(shown(&arrow, &w, &h, &hx, &hy));
  SetCursor(reinterpret_cast<HCURSOR>(own));
  Settle();
  ASSERT_TRUE(shown(&px, &w, &h, &hx, &hy));
  ASSERT_EQ(w, 32);
  ASSERT_EQ(h, 32);
  EXPECT_EQ(hx, int(ii.xHotspot));
  EXPECT_EQ(hy, int(ii.yHotspot));
  int wrong = 0;
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 32; ++x) {
      unsigned long want = !opaque(x, y) ? 0 : white(x, y) ? 0xFFFFFFFFul : 0xFF000000ul;
      wrong += (px[size_t(y) * 32 + x] & 0xFFFFFFFFul) != want;
    }
  EXPECT_EQ(wrong, 0) << "pixels of the cursor differing";
  SetCursor(LoadCursorA(nullptr, IDC_WAIT));
  Settle();
  ASSERT_TRUE(shown(&wait, &w, &h, &hx, &hy));
  EXPECT_NE(wait, arrow);
  SetCursor(LoadCursorA(nullptr, IDC_ARROW));
  DestroyIcon(own);
}

// The work area the display announces (_NET_WORKAREA, here set by hand) feeds the metrics of
// maximised and full-screen windows.
TEST(X11Metrics, WorkAreaFeedsTheMaximisedSizes) {
  auto& x = pftest::Xvfb::Get();
  ASSERT_TRUE(x.ok());
  Display* d = x.connection();
  long area[4] = {0, 24, 1280, 1000};
  XChangeProperty(d, DefaultRootWindow(d), XInternAtom(d, "_NET_WORKAREA", False), XA_CARDINAL, 32,
                  PropModeReplace, reinterpret_cast<unsigned char*>(area), 4);
  XSync(d, False);
  EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 1280);
  EXPECT_EQ(GetSystemMetrics(SM_CYSCREEN), 1024);
  EXPECT_EQ(GetSystemMetrics(SM_CXFULLSCREEN), 1280);
  EXPECT_EQ(GetSystemMetrics(SM_CYFULLSCREEN), 1000 - GetSystemMetrics(SM_CYCAPTION));
  EXPECT_EQ(GetSystemMetrics(SM_CXMAXIMIZED), 1280 + 2 * GetSystemMetrics(SM_CXFRAME));
  EXPECT_EQ(GetSystemMetrics(SM_CYMAXIMIZED), 1000 + 2 * GetSystemMetrics(SM_CYFRAME));
  RECT work{};
  ASSERT_TRUE(SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0));
  EXPECT_EQ(work.top, 24);
  EXPECT_EQ(work.bottom, 1024);
}

// The screen saver's preview: another process makes its window a child of a window of ours.
LRESULT CALLBACK PreviewProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  if (m == WM_DESTROY) PostQuitMessage(0);
  return DefWindowProcA(h, m, w, l);
}

PF_CHILD(x11_preview) {
  WNDCLASSA wc{};
  wc.lpfnWndProc = PreviewProc;
  wc.lpszClassName = "X11Preview";
  wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
  RegisterClassA(&wc);
  HWND parent = reinterpret_cast<HWND>(static_cast<uintptr_t>(std::stoul(args[0])));
  if (!CreateWindowExA(0, "X11Preview", "preview", WS_CHILD | WS_VISIBLE, 5, 6, 50, 40, parent,
                       nullptr, nullptr, nullptr))
    return 2;
  MSG m;
  while (GetMessageA(&m, nullptr, 0, 0) > 0) DispatchMessageA(&m);
  return 0;
}

// It is an X child window of our X window (xwininfo lists it, at its place in the preview
// control), follows our window's moves and goes when our window goes.
TEST_P(X11Test, AnotherProcessesChildIsAnXChildWindowThatFollowsAndGoesWithItsParent) {
  HWND host = Open("host", WS_OVERLAPPEDWINDOW, 100, 100, 400, 300);
  HWND preview = CreateWindowExA(0, "STATIC", "", WS_CHILD | WS_VISIBLE | SS_BLACKRECT, 17, 19, 152,
                                 111, host, nullptr, nullptr, nullptr);
  pftest::ChildProcess child = pftest::ChildProcess::Start(
      "x11_preview", {std::to_string(reinterpret_cast<uintptr_t>(preview))});
  HWND inside = nullptr;
  ASSERT_TRUE(
      PumpMessagesUntil([&] { return (inside = GetWindow(preview, GW_CHILD)) != nullptr; }));
  RECT hostRect;
  GetWindowRect(host, &hostRect);
  POINT origin{0, 0};
  ClientToScreen(preview, &origin);
  std::string place = "50x40+" + std::to_string(origin.x - hostRect.left + 5) + "+" +
                      std::to_string(origin.y - hostRect.top + 6);
  std::string tree;
  EXPECT_TRUE(PumpMessagesUntil([&] {
    tree = Output("xwininfo -children -id " + Hex(pfx::xwindow_of(host)));
    size_t at = tree.find("\"preview\"");
    return at != std::string::npos && tree.find(place, at) != std::string::npos;
  })) << place
      << "\n"
      << tree;
  // Moved with the host: the other process's window is where the preview control is now.
  SetWindowPos(host, nullptr, 250, 200, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  RECT in{};
  EXPECT_TRUE(PumpMessagesUntil([&] {
    origin = POINT{0, 0};
    ClientToScreen(preview, &origin);
    GetWindowRect(inside, &in);
    return origin.x > 250 && in.left == origin.x + 5 && in.top == origin.y + 6;
  })) << in.left
      << "," << in.top << " for " << origin.x + 5 << "," << origin.y + 6;
  // Gone with the host: the other process's window is destroyed and its program ends.
  DestroyWindow(host);
  EXPECT_TRUE(PumpMessagesUntil([&] { return !IsWindow(inside); }));
  EXPECT_EQ(child.Wait(), 0);
}

// A manager started while the layer is already connected (as when the bare variant of a test
// ran first in the same process) manages the next window at once: the window appears without
// waiting for some later event to wake the manager.
TEST(X11Manager, StartedUnderAConnectedProgramItManagesTheNextWindow) {
  auto& x = pftest::Xvfb::Get();
  ASSERT_TRUE(x.ok());
  HWND bare = CreateWindowExA(0, "STATIC", "bare", WS_POPUP | WS_VISIBLE, 0, 0, 50, 50, nullptr,
                              nullptr, nullptr, nullptr);
  PumpMessagesUntil([] { return false; }, 100);
  DestroyWindow(bare);
  ASSERT_TRUE(x.StartManager());
  HWND w = CreateWindowExA(0, "STATIC", "managed", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 40, 40, 200,
                           100, nullptr, nullptr, nullptr, nullptr);
  Window xid = pfx::xwindow_of(w);
  auto managed = [&] {
    Window root, parent, *children = nullptr;
    unsigned n = 0;
    if (!XQueryTree(pfx::display(), xid, &root, &parent, &children, &n)) return false;
    if (children) XFree(children);
    return parent != root;  // reparented into the manager's frame
  };
  EXPECT_TRUE(PumpMessagesUntil(managed));
  DestroyWindow(w);
}

INSTANTIATE_TEST_SUITE_P(Manager, X11Test, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& i) {
                           return i.param ? std::string("Openbox") : std::string("Bare");
                         });

// A window made while the cursor is hidden shows no cursor either (a full-screen show hides it
// first and then opens its boxes), and shows it again with ShowCursor(TRUE).
TEST_P(X11Test, AWindowMadeWhileTheCursorIsHiddenShowsNone) {
  Display* d = pftest::Xvfb::Get().connection();
  auto visible = [&] {
    XFixesCursorImage* img = XFixesGetCursorImage(d);
    if (!img) return false;
    bool any = false;
    for (size_t i = 0, n = size_t(img->width) * img->height; i < n && !any; ++i)
      any = (img->pixels[i] >> 24) != 0;
    XFree(img);
    return any;
  };
  SetCursor(LoadCursorA(nullptr, IDC_ARROW));
  ASSERT_EQ(ShowCursor(FALSE), -1);
  Open("hidden", WS_POPUP | WS_BORDER, 200, 150, 300, 200);
  XWarpPointer(d, None, DefaultRootWindow(d), 0, 0, 0, 0, 350, 250);
  XSync(d, False);
  EXPECT_TRUE(PumpMessagesUntil([&] { return !visible(); }, 30000));
  EXPECT_EQ(ShowCursor(TRUE), 0);
  EXPECT_TRUE(PumpMessagesUntil([&] { return visible(); }, 30000));
}

// --- desktop behaviour: the mouse on controls and frames ---

// Where PF_TEST_SHOTS names a folder, the window's picture as xwd takes it is kept there as
// <name>.png (pictures of what the tests drove, for people to look at).
void KeepShot(HWND hwnd, const std::string& name) {
  const char* folder = getenv("PF_TEST_SHOTS");
  if (!folder || !*folder) return;
  Output("xwd -silent -id " + Hex(pfx::xwindow_of(hwnd)) + " 2>/dev/null | convert xwd:- '" +
         std::string(folder) + "/" + name + ".png' 2>/dev/null");
}

std::string At(POINT p) { return " mousemove " + std::to_string(p.x) + " " + std::to_string(p.y); }

POINT OnScreen(HWND h, int x, int y) {
  POINT p{x, y};
  ClientToScreen(h, &p);
  return p;
}

// Clicks on a radio button and an edit framed by a group box reach them (the group box lies
// above them and answers HTTRANSPARENT).
TEST_P(X11Test, ClicksReachTheControlsInsideAGroupBox) {
  HWND w = Open("group", WS_OVERLAPPEDWINDOW, 100, 100, 360, 240);
  HWND group = CreateWindowExA(0, "BUTTON", "種類", WS_CHILD | WS_VISIBLE | BS_GROUPBOX, 10, 10,
                               320, 160, w, reinterpret_cast<HMENU>(10), nullptr, nullptr);
  HWND radio = CreateWindowExA(0, "BUTTON", "テキスト", WS_CHILD | WS_VISIBLE | BS_AUTORADIOBUTTON,
                               24, 36, 140, 22, w, reinterpret_cast<HMENU>(11), nullptr, nullptr);
  HWND edit = CreateWindowExA(WS_EX_CLIENTEDGE, "EDIT", "", WS_CHILD | WS_VISIBLE, 24, 80, 220, 24,
                              w, reinterpret_cast<HMENU>(12), nullptr, nullptr);
  ASSERT_TRUE(group && radio && edit);
  UpdateWindow(w);
  Settle();
  Output("xdotool" + At(OnScreen(radio, 8, 10)) + " click 1");
  EXPECT_TRUE(PumpMessagesUntil([&] { return SendMessageA(radio, BM_GETCHECK, 0, 0) != 0; }));
  Output("xdotool" + At(OnScreen(edit, 30, 10)) + " click 1");
  EXPECT_TRUE(PumpMessagesUntil([&] { return GetFocus() == edit; }));
  Output("xdotool type --delay 50 abc");
  char text[16] = "";
  EXPECT_TRUE(PumpMessagesUntil([&] {
    GetWindowTextA(edit, text, sizeof text);
    return std::string(text) == "abc";
  })) << text;
  Settle();
  KeepShot(w, "u3a_groupbox_clicked");
}

// The window's own vertical bar: a click on the down arrow, one on the track, the thumb
// dragged; the window moves its position as it is told.
LRESULT CALLBACK ScrollingProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  if (m == WM_VSCROLL) {
    g_log.push_back({m, w, l});
    SCROLLINFO si{sizeof si, SIF_ALL, 0, 0, 0, 0, 0};
    GetScrollInfo(h, SB_VERT, &si);
    int pos = si.nPos;
    switch (LOWORD(w)) {
      case SB_LINEDOWN:
        pos += 1;
        break;
      case SB_LINEUP:
        pos -= 1;
        break;
      case SB_PAGEDOWN:
        pos += int(si.nPage);
        break;
      case SB_PAGEUP:
        pos -= int(si.nPage);
        break;
      case SB_THUMBTRACK:
        pos = si.nTrackPos;
        break;
      default:
        break;
    }
    SetScrollPos(h, SB_VERT, pos, TRUE);
    return 0;
  }
  return Proc(h, m, w, l);
}

TEST_P(X11Test, TheScrollBarScrollsWhenClicked) {
  WNDCLASSA wc{};
  wc.lpfnWndProc = ScrollingProc;
  wc.lpszClassName = "X11Scrolling";
  wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
  RegisterClassA(&wc);
  HWND w = CreateWindowExA(0, "X11Scrolling", "scroll", WS_OVERLAPPEDWINDOW | WS_VSCROLL, 120, 120,
                           320, 260, nullptr, nullptr, nullptr, nullptr);
  windows_.push_back(w);
  SCROLLINFO si{sizeof si, SIF_RANGE | SIF_PAGE | SIF_POS, 0, 99, 10, 0, 0};
  SetScrollInfo(w, SB_VERT, &si, TRUE);
  ShowWindow(w, SW_SHOW);
  UpdateWindow(w);
  WaitViewable(w);
  RECT cr;
  GetClientRect(w, &cr);
  POINT down = OnScreen(w, cr.right + 8, cr.bottom - 8),
        track = OnScreen(w, cr.right + 8, cr.bottom - 40),
        thumb = OnScreen(w, cr.right + 8, 16 + 4);
  auto codes = [] {
    std::vector<int> v;
    for (auto& r : g_log)
      if (r.msg == WM_VSCROLL) v.push_back(LOWORD(r.wParam));
    return v;
  };
  Output("xdotool" + At(down) + " click 1");
  EXPECT_TRUE(PumpMessagesUntil([&] { return codes().size() >= 2; }));
  EXPECT_EQ(codes(), (std::vector<int>{SB_LINEDOWN, SB_ENDSCROLL}));
  EXPECT_EQ(GetScrollPos(w, SB_VERT), 1);
  g_log.clear();
  Output("xdotool" + At(track) + " click 1");
  EXPECT_TRUE(
      PumpMessagesUntil([&] { return !codes().empty() && codes().back() == SB_ENDSCROLL; }));
  EXPECT_EQ(codes().front(), SB_PAGEDOWN);
  int paged = GetScrollPos(w, SB_VERT);
  EXPECT_GE(paged, 11);
  // The thumb dragged by another thread's xdotool to the bar's end.
  g_log.clear();
  RECT wr;
  GetWindowRect(w, &wr);
  // The thumb's middle: a track between the arrows of 16, a thumb a tenth of it long.
  int trackLength = cr.bottom - 32, size = std::max(8, trackLength / 10);
  int thumbY = OnScreen(w, 0, 16 + (trackLength - size) * paged / 90 + size / 2).y;
  thumb.y = thumbY;
  std::thread drag([&] {
    Output("xdotool" + At(thumb) + " mousedown 1 sleep 0.2" + At(POINT{thumb.x, thumb.y + 60}) +
           " sleep 0.2" + At(POINT{thumb.x, wr.bottom + 200}) + " sleep 0.2 mouseup 1");
  });
  EXPECT_TRUE(
      PumpMessagesUntil([&] { return !codes().empty() && codes().back() == SB_ENDSCROLL; }));
  drag.join();
  auto got = codes();
  ASSERT_GE(got.size(), 3u);
  EXPECT_EQ(got.front(), SB_THUMBTRACK);
  EXPECT_EQ(got[got.size() - 2], SB_THUMBPOSITION);
  EXPECT_EQ(GetScrollPos(w, SB_VERT), 90);
  Settle();
  KeepShot(w, "u3a_scrollbar_dragged_to_end");
}

// The caption's maximise, restore and minimise buttons, clicked; a tap on the caption moves
// nothing, not even when the pointer moves on afterwards.
TEST_P(X11Test, TheCaptionButtonsMaximiseRestoreAndMinimise) {
  HWND w = Open("buttons", WS_OVERLAPPEDWINDOW, 200, 160, 320, 220);
  auto button = [&](int fromRight) {
    RECT r;
    GetWindowRect(w, &r);
    return POINT{r.right - 4 - fromRight, r.top + 4 + 9};
  };
  Output("xdotool" + At(button(28)) + " click 1");
  EXPECT_TRUE(PumpMessagesUntil([&] { return IsZoomed(w) && Logged(WM_SIZE, SIZE_MAXIMIZED); }));
  Settle();
  KeepShot(w, "u3a_caption_maximised");
  if (GetParam()) {
    std::string state = Output("xprop -id " + Hex(pfx::xwindow_of(w)) + " _NET_WM_STATE");
    EXPECT_NE(state.find("_NET_WM_STATE_MAXIMIZED_VERT"), std::string::npos) << state;
  }
  Output("xdotool" + At(button(28)) + " click 1");
  EXPECT_TRUE(PumpMessagesUntil([&] { return !IsZoomed(w) && Logged(WM_SIZE, SIZE_RESTORED); }));
  Settle();
  RECT before;
  GetWindowRect(w, &before);
  // A tap on the caption, then the pointer moving with no button held.
  Output("xdotool" + At(POINT{before.left + 80, before.top + 12}) + " click 1" +
         At(POINT{before.left + 300, before.top + 260}) + " sleep 0.2" +
         At(POINT{before.left + 350, before.top + 300}));
  Settle();
  Settle();
  RECT after;
  GetWindowRect(w, &after);
  EXPECT_EQ(after.left, before.left);
  EXPECT_EQ(after.top, before.top);
  XWindowAttributes a{};
  ::Window child;
  int rx = 0, ry = 0;
  XGetWindowAttributes(pfx::display(), pfx::xwindow_of(w), &a);
  XTranslateCoordinates(pfx::display(), pfx::xwindow_of(w), a.root, 0, 0, &rx, &ry, &child);
  EXPECT_EQ(rx, before.left);
  EXPECT_EQ(ry, before.top);
  Output("xdotool" + At(button(44)) + " click 1");
  EXPECT_TRUE(PumpMessagesUntil([&] {
    a = XWindowAttributes{};
    XGetWindowAttributes(pfx::display(), pfx::xwindow_of(w), &a);
    return IsIconic(w) && a.map_state != IsViewable;
  }));
  if (GetParam()) {
    std::string state = Output("xprop -id " + Hex(pfx::xwindow_of(w)) + " WM_STATE");
    EXPECT_NE(state.find("Iconic"), std::string::npos) << state;
  }
  ShowWindow(w, SW_RESTORE);
  EXPECT_TRUE(PumpMessagesUntil([&] { return !IsIconic(w); }));
}

// Where the X window is on the root window and how large it is.
RECT XGeometry(Window xid) {
  XWindowAttributes a{};
  ::Window child;
  int rx = 0, ry = 0;
  if (!XGetWindowAttributes(pfx::display(), xid, &a)) return RECT{};
  XTranslateCoordinates(pfx::display(), xid, a.root, 0, 0, &rx, &ry, &child);
  return RECT{rx, ry, rx + a.width, ry + a.height};
}

Atom Intern(const char* name) { return XInternAtom(pftest::Xvfb::Get().connection(), name, False); }

// The 32-bit values of a property of the X window (atoms, or a WM_STATE's state first).
std::vector<Atom> Atoms(Window xid, const char* property) {
  Display* d = pftest::Xvfb::Get().connection();
  Atom type;
  int format = 0;
  unsigned long n = 0, after = 0;
  unsigned char* data = nullptr;
  std::vector<Atom> values;
  if (XGetWindowProperty(d, xid, Intern(property), 0, 64, False, AnyPropertyType, &type, &format,
                         &n, &after, &data) == Success &&
      format == 32)
    values.assign(reinterpret_cast<unsigned long*>(data),
                  reinterpret_cast<unsigned long*>(data) + n);
  if (data) XFree(data);
  return values;
}

bool SameRect(const RECT& a, const RECT& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

std::string Text(const RECT& r) {
  return std::to_string(r.left) + "," + std::to_string(r.top) + " " +
         std::to_string(r.right - r.left) + "x" + std::to_string(r.bottom - r.top);
}

// A maximised window minimised and restored comes back maximised, whoever minimises it (the
// manager, as its taskbar or a key does; the window's own caption button) and whoever restores
// it (the manager, as a click on its taskbar entry does; the program): the layer says so
// (IsZoomed), and the X window has the maximised window's place and size and the manager's
// maximised state. The next restore brings back the normal rectangle.
TEST_P(X11Test, AMaximisedWindowMinimisedAndRestoredComesBackMaximised) {
  if (!GetParam()) GTEST_SKIP() << "only a window manager keeps minimised windows";
  struct Way {
    const char* minimise;
    const char* restore;
  };
  for (const Way way : {Way{"manager", "manager"}, Way{"button", "manager"},
                        Way{"manager", "program"}, Way{"button", "program"}}) {
    SCOPED_TRACE(std::string("minimised by the ") + way.minimise + ", restored by the " +
                 way.restore);
    HWND w = Open("iconic zoom", WS_OVERLAPPEDWINDOW, 140, 120, 320, 220);
    const Window xid = pfx::xwindow_of(w);
    const std::string id = std::to_string(xid);
    RECT normal;
    GetWindowRect(w, &normal);
    auto managerMaximised = [&] {
      const std::vector<Atom> state = Atoms(xid, "_NET_WM_STATE");
      return std::count(state.begin(), state.end(), Intern("_NET_WM_STATE_MAXIMIZED_VERT")) &&
             std::count(state.begin(), state.end(), Intern("_NET_WM_STATE_MAXIMIZED_HORZ"));
    };
    auto viewable = [&] {
      XWindowAttributes a{};
      return XGetWindowAttributes(pfx::display(), xid, &a) && a.map_state == IsViewable;
    };
    // Maximised: the layer's rectangle and the X window's agree.
    ShowWindow(w, SW_MAXIMIZE);
    RECT maximised{};
    ASSERT_TRUE(PumpMessagesUntil([&] {
      GetWindowRect(w, &maximised);
      return IsZoomed(w) && managerMaximised() && viewable() && SameRect(XGeometry(xid), maximised);
    })) << Text(maximised)
        << " X " << Text(XGeometry(xid));
    if (std::string(way.minimise) == "manager") {
      Output("xdotool windowminimize " + id);
    } else {
      RECT r;
      GetWindowRect(w, &r);
      Output("xdotool" + At(POINT{r.right - 4 - 44, r.top + 4 + 9}) + " click 1");
    }
    ASSERT_TRUE(PumpMessagesUntil([&] {
      const std::vector<Atom> wmState = Atoms(xid, "WM_STATE");
      return IsIconic(w) && !viewable() && !wmState.empty() && wmState[0] == Atom(IconicState);
    }));
    if (std::string(way.restore) == "manager")
      Output("xdotool windowactivate " + id);
    else
      ShowWindow(w, SW_RESTORE);
    RECT back{};
    EXPECT_TRUE(PumpMessagesUntil([&] {
      GetWindowRect(w, &back);
      return !IsIconic(w) && viewable() && IsZoomed(w) && managerMaximised() &&
             SameRect(back, maximised) && SameRect(XGeometry(xid), maximised);
    })) << "zoomed "
        << IsZoomed(w) << ", " << Text(back) << " X " << Text(XGeometry(xid)) << " for "
        << Text(maximised) << "\n"
        << Output("xprop -id " + Hex(xid) + " _NET_WM_STATE WM_STATE");
    // Restored once more: the normal rectangle, and the manager's state follows.
    ShowWindow(w, SW_RESTORE);
    EXPECT_TRUE(PumpMessagesUntil([&] {
      GetWindowRect(w, &back);
      return !IsZoomed(w) && !managerMaximised() && SameRect(back, normal) &&
             SameRect(XGeometry(xid), normal);
    })) << Text(back)
        << " X " << Text(XGeometry(xid)) << " for " << Text(normal);
    DestroyWindow(w);
    windows_.erase(std::remove(windows_.begin(), windows_.end(), w), windows_.end());
  }
}

// A multi-line edit shows its later lines once scrolled (picture kept for people).
TEST_P(X11Test, AMultiLineEditShowsItsLaterLines) {
  HWND w = Open("memo", WS_OVERLAPPEDWINDOW, 160, 140, 300, 200);
  HWND edit = CreateWindowExA(WS_EX_CLIENTEDGE, "EDIT", "",
                              WS_CHILD | WS_VISIBLE | ES_MULTILINE | WS_VSCROLL, 10, 10, 260, 120,
                              w, reinterpret_cast<HMENU>(5), nullptr, nullptr);
  std::string text;
  for (int i = 1; i <= 20; ++i) text += "memo line " + std::to_string(i) + "\r\n";
  SetWindowTextA(edit, text.c_str());
  SetFocus(edit);
  SendMessageA(edit, EM_SETSEL, text.size(), text.size());
  UpdateWindow(w);
  Settle();
  EXPECT_GT(SendMessageA(edit, EM_GETFIRSTVISIBLELINE, 0, 0), 0);
  KeepShot(w, "u3a_memo_scrolled_to_caret");
  // The bar's up arrow clicked: one line back.
  int first = int(SendMessageA(edit, EM_GETFIRSTVISIBLELINE, 0, 0));
  RECT cr;
  GetClientRect(edit, &cr);
  Output("xdotool" + At(OnScreen(edit, cr.right + 8, 6)) + " click 1");
  EXPECT_TRUE(PumpMessagesUntil(
      [&] { return SendMessageA(edit, EM_GETFIRSTVISIBLELINE, 0, 0) == first - 1; }));
}

}  // namespace

}  // namespace x11_test
