// Window device contexts: drawing into a top-level window's surface, clipping by parents,
// children and siblings, painting through BeginPaint, scrolling, and capture to a BMP file.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "gdi_support.h"
#include "window_support.h"
#include "windows.h"

namespace gdi_window_test {  // one unity batch may hold several test files

namespace {

using pftest::MakeWindow;
using pftest::TestWindow;

const COLORREF kRed = RGB(255, 0, 0), kGreen = RGB(0, 255, 0), kBlue = RGB(0, 0, 255);

// The captured client area of a window, read pixel by pixel.
struct Capture {
  HGLOBAL mem = nullptr;
  const uint8_t* p = nullptr;
  int w = 0, h = 0, stride = 0;
  explicit Capture(HWND hwnd, BOOL clientOnly = TRUE) {
    mem = PfCaptureWindow(hwnd, clientOnly);
    if (!mem) return;
    p = static_cast<const uint8_t*>(GlobalLock(mem));
    BITMAPINFOHEADER bih;
    std::memcpy(&bih, p, sizeof bih);
    w = bih.biWidth;
    h = bih.biHeight;
    stride = ((w * 24 + 31) / 32) * 4;
  }
  ~Capture() {
    if (mem) {
      GlobalUnlock(mem);
      GlobalFree(mem);
    }
  }
  COLORREF At(int x, int y) const {
    const uint8_t* q = p + sizeof(BITMAPINFOHEADER) + size_t(h - 1 - y) * stride + 3 * x;
    return RGB(q[2], q[1], q[0]);
  }
};

// Fills the client area through a DC from GetDCEx with `dcx` flags.
void Fill(HWND hwnd, COLORREF c, DWORD dcx = 0) {
  HDC dc = GetDCEx(hwnd, nullptr, dcx);
  RECT r;
  GetClientRect(hwnd, &r);
  HBRUSH b = CreateSolidBrush(c);
  FillRect(dc, &r, b);
  DeleteObject(b);
  ReleaseDC(hwnd, dc);
}

TEST(WindowDC, DrawsIntoTheWindowAndCapturesIt) {
  TestWindow tw;
  HWND h = MakeWindow(&tw, WS_OVERLAPPEDWINDOW | WS_VISIBLE, 10, 10, 160, 120);
  ASSERT_NE(h, nullptr);
  Fill(h, kRed);
  RECT rc;
  GetClientRect(h, &rc);
  Capture cap(h);
  ASSERT_NE(cap.mem, nullptr);
  EXPECT_EQ(cap.w, rc.right);
  EXPECT_EQ(cap.h, rc.bottom);
  for (int y = 0; y < cap.h; y += 7)
    for (int x = 0; x < cap.w; x += 5) EXPECT_EQ(cap.At(x, y), kRed);
  // The whole window: the client area sits inside the frame.
  Capture win(h, FALSE);
  EXPECT_EQ(win.w, 160);
  EXPECT_EQ(win.h, 120);
  POINT o{0, 0};
  ClientToScreen(h, &o);
  EXPECT_EQ(win.At(o.x - 10, o.y - 10), kRed);
  EXPECT_NE(win.At(0, 0), kRed);
  // A drawing outside the client area through a client DC is clipped away.
  HDC dc = GetDC(h);
  EXPECT_EQ(WindowFromDC(dc), h);
  SetPixel(dc, -1, -1, kBlue);
  EXPECT_EQ(GetPixel(dc, -1, -1), CLR_INVALID);
  ReleaseDC(h, dc);
  Capture again(h, FALSE);
  EXPECT_NE(again.At(o.x - 10 - 1, o.y - 10 - 1), kBlue);
  DestroyWindow(h);
  EXPECT_EQ(PfCaptureWindow(h, TRUE), nullptr);
  EXPECT_EQ(GetDC(h), nullptr);
}

TEST(WindowDC, DefaultFrameIsPainted) {
  TestWindow tw;
  HWND h = MakeWindow(&tw, WS_OVERLAPPEDWINDOW | WS_VISIBLE | WS_VSCROLL, 0, 0, 200, 100, nullptr,
                      0, WS_EX_CLIENTEDGE, "PfTestWnd", "タイトル");
  ASSERT_NE(h, nullptr);
  SendMessageA(h, WM_NCPAINT, 1, 0);
  Capture win(h, FALSE);
  ASSERT_NE(win.mem, nullptr);
  EXPECT_EQ(win.At(0, 0), GetSysColor(COLOR_3DLIGHT));  // raised outer edge
  EXPECT_EQ(win.At(199, 99), GetSysColor(COLOR_3DDKSHADOW));
  int frame = GetSystemMetrics(SM_CXFRAME), caption = GetSystemMetrics(SM_CYCAPTION);
  COLORREF cap = win.At(60, frame + caption / 2);
  EXPECT_TRUE(cap == GetSysColor(COLOR_ACTIVECAPTION) || cap == GetSysColor(COLOR_INACTIVECAPTION));
  // The client edge sits just outside the client area.
  POINT o{0, 0};
  ClientToScreen(h, &o);
  EXPECT_EQ(win.At(o.x - 1, o.y + 10), GetSysColor(COLOR_3DDKSHADOW));
  EXPECT_EQ(win.At(o.x - 2, o.y + 10), GetSysColor(COLOR_3DSHADOW));
  DestroyWindow(h);
}

TEST(WindowDC, ChildrenAndSiblingsClip) {
  TestWindow tw;
  HWND parent = MakeWindow(&tw, WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN, 0, 0, 100, 80);
  // Created first, so above its later sibling.
  HWND top = MakeWindow(&tw, WS_CHILD | WS_VISIBLE, 10, 10, 30, 30, parent, 1);
  HWND below = MakeWindow(&tw, WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS, 25, 25, 30, 30, parent, 2);
  HWND outside = MakeWindow(&tw, WS_CHILD | WS_VISIBLE, 80, 60, 40, 40, parent, 3);
  ASSERT_TRUE(parent && top && below && outside);
  Fill(parent, kBlue);
  Capture p0(parent);
  EXPECT_EQ(p0.At(5, 5), kBlue);
  EXPECT_NE(p0.At(15, 15), kBlue);  // the children's areas stay out of the parent's drawing
  EXPECT_NE(p0.At(30, 30), kBlue);
  Fill(top, kGreen);
  Fill(below, kRed);
  Capture p(parent);
  EXPECT_EQ(p.At(15, 15), kGreen);
  EXPECT_EQ(p.At(30, 30), kGreen);  // the overlap belongs to the upper sibling
  EXPECT_EQ(p.At(50, 50), kRed);
  EXPECT_EQ(p.At(5, 5), kBlue);
  Fill(outside, kGreen);  // only its part inside the parent's client area is drawn
  Capture q(parent);
  EXPECT_EQ(q.At(90, 70), kGreen);
  Capture c(below);
  EXPECT_EQ(c.w, 30);
  EXPECT_EQ(c.At(20, 20), kRed);
  DestroyWindow(parent);
}

TEST(WindowDC, ClipFlagsAncestorsAndHiddenAncestors) {
  TestWindow tw;
  // No clipping styles: only GetDCEx's flags keep children and siblings out.
  HWND parent = MakeWindow(&tw, WS_POPUP | WS_VISIBLE, 0, 0, 100, 80);
  HWND top = MakeWindow(&tw, WS_CHILD | WS_VISIBLE, 10, 10, 30, 30, parent, 1);
  HWND below = MakeWindow(&tw, WS_CHILD | WS_VISIBLE, 25, 25, 30, 30, parent, 2);
  HWND inner = MakeWindow(&tw, WS_CHILD | WS_VISIBLE, 20, 20, 50, 50, top, 3);  // spills out
  ASSERT_TRUE(parent && top && below && inner);
  Fill(parent, kBlue);
  Fill(parent, kRed, DCX_CLIPCHILDREN);
  Capture p(parent);
  EXPECT_EQ(p.At(5, 5), kRed);
  EXPECT_EQ(p.At(15, 15), kBlue);  // the children's areas kept what the plain DC drew
  EXPECT_EQ(p.At(50, 50), kBlue);
  Fill(below, kGreen);
  Fill(below, kRed, DCX_CLIPSIBLINGS);
  Capture q(parent);
  EXPECT_EQ(q.At(30, 30), kGreen);  // the overlap with the upper sibling
  EXPECT_EQ(q.At(50, 50), kRed);
  // A grandchild draws only inside its parent's client area.
  Fill(inner, kBlue);
  Capture r(parent);
  EXPECT_EQ(r.At(35, 35), kBlue);
  EXPECT_EQ(r.At(50, 50), kRed);  // on `below`, outside `top`
  EXPECT_EQ(r.At(60, 60), kRed);  // on the parent, outside `top`
  // Nothing of a window with a hidden ancestor is visible.
  ShowWindow(top, SW_HIDE);
  Fill(inner, kGreen);
  Capture s(parent);
  EXPECT_EQ(s.At(35, 35), kBlue);
  DestroyWindow(parent);
}

TEST(WindowDC, BeginPaintIsClippedToTheUpdateArea) {
  TestWindow tw;
  tw.on = [](HWND h, UINT msg, WPARAM, LPARAM) -> std::optional<LRESULT> {
    if (msg != WM_PAINT) return std::nullopt;
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(h, &ps);
    RECT all{0, 0, 1000, 1000};
    FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    EndPaint(h, &ps);
    return 0;
  };
  HWND h = MakeWindow(&tw, WS_POPUP | WS_VISIBLE, 0, 0, 60, 40);
  ValidateRect(h, nullptr);
  Fill(h, kRed);
  RECT small{10, 5, 20, 15};
  InvalidateRect(h, &small, FALSE);
  UpdateWindow(h);
  Capture cap(h);
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 60; ++x) {
      bool in = x >= 10 && x < 20 && y >= 5 && y < 15;
      EXPECT_EQ(cap.At(x, y), in ? RGB(0, 0, 0) : kRed) << x << "," << y;
    }
  DestroyWindow(h);
}

LRESULT CALLBACK PlainProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  return DefWindowProcA(h, m, w, l);
}

TEST(WindowDC, DefaultEraseFillsWithTheClassBrush) {
  WNDCLASSEXA wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = PlainProc;
  wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_HIGHLIGHT + 1);
  wc.lpszClassName = "PfGdiEraseTest";
  RegisterClassExA(&wc);
  HWND h = CreateWindowExA(0, "PfGdiEraseTest", "", WS_POPUP | WS_VISIBLE, 0, 0, 30, 20, nullptr,
                           nullptr, nullptr, nullptr);
  ASSERT_NE(h, nullptr);
  InvalidateRect(h, nullptr, TRUE);
  UpdateWindow(h);
  Capture cap(h);
  EXPECT_EQ(cap.At(0, 0), GetSysColor(COLOR_HIGHLIGHT));
  EXPECT_EQ(cap.At(29, 19), GetSysColor(COLOR_HIGHLIGHT));
  DestroyWindow(h);
}

LRESULT CALLBACK BeginPaintProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  if (m != WM_PAINT) return DefWindowProcA(h, m, w, l);
  PAINTSTRUCT ps;
  BeginPaint(h, &ps);
  EndPaint(h, &ps);
  return 0;
}

// The very first erase of a window fills it with its class brush whatever DC the class keeps,
// top-level or child, painted by the default procedure or by its own BeginPaint.
TEST(WindowDC, FirstEraseFillsEveryKindOfWindow) {
  struct {
    UINT classStyle;
    WNDPROC proc;
    bool child;
  } cases[] = {
      {0, PlainProc, false},
      {CS_CLASSDC, PlainProc, false},
      {CS_OWNDC, PlainProc, false},
      {CS_CLASSDC, BeginPaintProc, false},
      {CS_OWNDC, BeginPaintProc, false},
      {CS_CLASSDC, BeginPaintProc, true},
      {CS_CLASSDC | CS_HREDRAW | CS_VREDRAW, BeginPaintProc, true},
  };
  const COLORREF background = GetSysColor(COLOR_BACKGROUND);
  ASSERT_NE(background, RGB(255, 255, 255));
  // A white parent, as a dialog's face would show under a new child.
  WNDCLASSEXA pc{};
  pc.cbSize = sizeof pc;
  pc.lpfnWndProc = PlainProc;
  pc.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
  pc.lpszClassName = "PfGdiFirstEraseParent";
  ASSERT_NE(RegisterClassExA(&pc), 0);
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(n);
    const std::string name = "PfGdiFirstErase" + std::to_string(n++);
    WNDCLASSEXA wc{};
    wc.cbSize = sizeof wc;
    wc.style = c.classStyle;
    wc.lpfnWndProc = c.proc;
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BACKGROUND + 1);
    wc.lpszClassName = name.c_str();
    ASSERT_NE(RegisterClassExA(&wc), 0);
    HWND parent = nullptr;
    if (c.child) {
      parent = CreateWindowExA(0, pc.lpszClassName, "", WS_POPUP | WS_VISIBLE, 0, 0, 60, 50,
                               nullptr, nullptr, nullptr, nullptr);
      InvalidateRect(parent, nullptr, TRUE);
      UpdateWindow(parent);
    }
    HWND h = CreateWindowExA(0, name.c_str(), "", (c.child ? WS_CHILD : WS_POPUP) | WS_VISIBLE, 5,
                             5, 30, 20, parent, nullptr, nullptr, nullptr);
    ASSERT_NE(h, nullptr);
    InvalidateRect(h, nullptr, TRUE);
    UpdateWindow(h);
    Capture cap(h);
    ASSERT_NE(cap.mem, nullptr);
    EXPECT_EQ(cap.At(0, 0), background);
    EXPECT_EQ(cap.At(29, 19), background);
    DestroyWindow(h);
    if (parent) DestroyWindow(parent);
    UnregisterClassA(name.c_str(), nullptr);
  }
  UnregisterClassA(pc.lpszClassName, nullptr);
}

// A child of a class that keeps a DC, invalidated, updated and left to the message loop in a
// host window of its own: its first erase fills it with its class brush, as a child of a class
// without a DC of its own is filled.
TEST(WindowDC, FirstEraseOfAClassDcChildInAHostWindow) {
  const COLORREF background = GetSysColor(COLOR_BACKGROUND);
  ASSERT_NE(background, RGB(255, 255, 255));
  const UINT styles[] = {0, CS_CLASSDC | CS_HREDRAW | CS_VREDRAW, CS_CLASSDC,
                         CS_OWNDC | CS_HREDRAW | CS_VREDRAW};
  int n = 0;
  for (UINT style : styles) {
    SCOPED_TRACE(style);
    const std::string name = "PfGdiClassDcChild" + std::to_string(n++);
    WNDCLASSA wc{};
    wc.style = style;
    wc.lpfnWndProc = DefWindowProcA;
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BACKGROUND + 1);
    wc.lpszClassName = name.c_str();
    ASSERT_NE(RegisterClassA(&wc), 0);
    TestWindow tw;
    HWND host = MakeWindow(&tw, WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 320, 280);
    ASSERT_NE(host, nullptr);
    HWND child = CreateWindowExA(0, name.c_str(), "", WS_CHILD | WS_VISIBLE, 0, 0, 250, 200, host,
                                 nullptr, nullptr, nullptr);
    ASSERT_NE(child, nullptr);
    InvalidateRect(child, nullptr, TRUE);
    UpdateWindow(child);
    pftest::DrainQueue();
    Capture cap(child);
    ASSERT_NE(cap.mem, nullptr);
    ASSERT_EQ(cap.w, 250);
    ASSERT_EQ(cap.h, 200);
    int wrong = 0;
    for (int y = 0; y < cap.h; ++y)
      for (int x = 0; x < cap.w; ++x) wrong += cap.At(x, y) != background;
    EXPECT_EQ(wrong, 0) << "first pixel " << std::hex << cap.At(0, 0);
    DestroyWindow(host);
    UnregisterClassA(name.c_str(), nullptr);
  }
}

// A host that still has to paint when its new child paints first: the host's erase (white,
// without WS_CLIPCHILDREN) covers the child, and the child paints again after it, whatever DC
// its class keeps and whether the loop or UpdateWindow paints the host.
TEST(WindowDC, ChildPaintedBeforeItsHostPaintsAgainAfterIt) {
  const COLORREF background = GetSysColor(COLOR_BACKGROUND);
  ASSERT_NE(background, GetSysColor(COLOR_WINDOW));
  WNDCLASSA hc{};
  hc.lpfnWndProc = DefWindowProcA;
  hc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
  hc.lpszClassName = "PfGdiWhiteHost";
  ASSERT_NE(RegisterClassA(&hc), 0);
  struct {
    UINT classStyle;
    bool updateHost;  // UpdateWindow(host) rather than the message loop
    bool childFirst;  // the child painted before its host
  } cases[] = {
      {0, false, true},
      {CS_CLASSDC | CS_HREDRAW | CS_VREDRAW, false, true},
      {CS_OWNDC, false, true},
      {CS_CLASSDC | CS_HREDRAW | CS_VREDRAW, true, true},
      {CS_CLASSDC | CS_HREDRAW | CS_VREDRAW, false, false},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(n);
    const std::string name = "PfGdiHostedChild" + std::to_string(n++);
    WNDCLASSA wc{};
    wc.style = c.classStyle;
    wc.lpfnWndProc = DefWindowProcA;
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BACKGROUND + 1);
    wc.lpszClassName = name.c_str();
    ASSERT_NE(RegisterClassA(&wc), 0);
    HWND host = CreateWindowExA(0, hc.lpszClassName, "", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0,
                                320, 280, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(host, nullptr);
    if (!c.childFirst) UpdateWindow(host);
    HWND child = CreateWindowExA(0, name.c_str(), "", WS_CHILD | WS_VISIBLE, 10, 10, 250, 200, host,
                                 nullptr, nullptr, nullptr);
    ASSERT_NE(child, nullptr);
    InvalidateRect(child, nullptr, TRUE);
    UpdateWindow(child);
    if (c.updateHost) UpdateWindow(host);
    pftest::DrainQueue();
    Capture cap(child);
    ASSERT_NE(cap.mem, nullptr);
    int wrong = 0;
    for (int y = 0; y < cap.h; ++y)
      for (int x = 0; x < cap.w; ++x) wrong += cap.At(x, y) != background;
    EXPECT_EQ(wrong, 0) << "first pixel " << std::hex << cap.At(0, 0);
    Capture around(host);
    ASSERT_NE(around.mem, nullptr);
    EXPECT_EQ(around.At(5, 5), GetSysColor(COLOR_WINDOW));  // the host's own erase
    DestroyWindow(host);
    UnregisterClassA(name.c_str(), nullptr);
  }
  UnregisterClassA(hc.lpszClassName, nullptr);
}

TEST(WindowDC, OwnDcWindowsKeepTheirAttributes) {
  WNDCLASSEXA wc{};
  wc.cbSize = sizeof wc;
  wc.style = CS_CLASSDC;
  wc.lpfnWndProc = PlainProc;
  wc.lpszClassName = "PfGdiOwnDcTest";
  RegisterClassExA(&wc);
  HWND h = CreateWindowExA(0, "PfGdiOwnDcTest", "", WS_POPUP | WS_VISIBLE, 0, 0, 30, 20, nullptr,
                           nullptr, nullptr, nullptr);
  ASSERT_NE(h, nullptr);
  HFONT f =
      CreateFontA(-20, 0, 0, 0, FW_NORMAL, 0, 0, 0, SHIFTJIS_CHARSET, 0, 0, 0, 0, "ＭＳ ゴシック");
  HDC dc = GetDC(h);
  SetTextColor(dc, kRed);
  SelectObject(dc, f);
  IntersectClipRect(dc, 0, 0, 1, 1);
  ReleaseDC(h, dc);
  HDC again = GetDC(h);
  EXPECT_EQ(GetTextColor(again), kRed);
  EXPECT_EQ(GetCurrentObject(again, OBJ_FONT), f);
  RECT box;
  GetClipBox(again, &box);
  EXPECT_EQ(box.right, 30);  // the clip region is not kept
  ReleaseDC(h, again);
  HDC cache = GetDCEx(h, nullptr, DCX_CACHE);
  EXPECT_EQ(GetTextColor(cache), RGB(0, 0, 0));
  ReleaseDC(h, cache);
  DestroyWindow(h);
  EXPECT_TRUE(DeleteObject(f));
  EXPECT_EQ(GetObjectType(f), 0u);
}

TEST(WindowDC, ScrollWindowExMovesPixelsAndInvalidatesTheStrip) {
  TestWindow tw;
  HWND h = MakeWindow(&tw, WS_POPUP | WS_VISIBLE, 0, 0, 40, 30);
  HDC dc = GetDC(h);
  for (int y = 0; y < 30; ++y)
    for (int x = 0; x < 40; ++x) SetPixel(dc, x, y, RGB(x * 6, y * 8, 0));
  ReleaseDC(h, dc);
  ValidateRect(h, nullptr);
  HRGN upd = CreateRectRgn(0, 0, 0, 0);
  RECT updRect;
  EXPECT_EQ(ScrollWindowEx(h, 0, -10, nullptr, nullptr, upd, &updRect, SW_INVALIDATE),
            SIMPLEREGION);
  EXPECT_EQ(updRect.top, 20);
  EXPECT_EQ(updRect.bottom, 30);
  EXPECT_EQ(updRect.left, 0);
  EXPECT_EQ(updRect.right, 40);
  Capture cap(h);
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 40; x += 3)
      EXPECT_EQ(cap.At(x, y), RGB(x * 6, (y + 10) * 8, 0)) << x << "," << y;
  RECT pending;
  ASSERT_TRUE(GetUpdateRect(h, &pending, FALSE));
  EXPECT_EQ(pending.top, 20);
  EXPECT_EQ(pending.bottom, 30);
  // Sideways, within a scroll rectangle.
  ValidateRect(h, nullptr);
  RECT area{10, 0, 30, 30};
  ScrollWindowEx(h, 5, 0, &area, &area, upd, &updRect, 0);
  EXPECT_EQ(updRect.left, 10);
  EXPECT_EQ(updRect.right, 15);
  EXPECT_FALSE(GetUpdateRect(h, &pending, FALSE));  // no SW_INVALIDATE
  Capture side(h);
  EXPECT_EQ(side.At(20, 0), RGB(15 * 6, 10 * 8, 0));
  EXPECT_EQ(side.At(5, 0), RGB(5 * 6, 10 * 8, 0));  // outside the scroll rectangle
  DeleteObject(upd);
  DestroyWindow(h);
}

TEST(WindowDC, UpdateRegionsAndRedraw) {
  TestWindow tw;
  tw.watch = {WM_PAINT};
  HWND h = MakeWindow(&tw, WS_POPUP | WS_VISIBLE, 0, 0, 40, 30);
  ValidateRect(h, nullptr);
  HRGN r = CreateRectRgn(2, 2, 6, 6);
  EXPECT_TRUE(InvalidateRgn(h, r, FALSE));
  HRGN got = CreateRectRgn(0, 0, 0, 0);
  EXPECT_EQ(GetUpdateRgn(h, got, FALSE), SIMPLEREGION);
  EXPECT_TRUE(EqualRgn(got, r));
  EXPECT_TRUE(ValidateRgn(h, r));
  EXPECT_EQ(GetUpdateRgn(h, got, FALSE), NULLREGION);
  tw.Clear();
  RedrawWindow(h, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
  EXPECT_EQ(tw.Messages(), std::vector<UINT>{WM_PAINT});
  DeleteObject(r);
  DeleteObject(got);
  DestroyWindow(h);
}

TEST(WindowDC, WorkerThreadsDrawThroughTheirOwnDCs) {
  TestWindow tw;
  HWND h = MakeWindow(&tw, WS_POPUP | WS_VISIBLE, 0, 0, 40, 40);
  Fill(h, kRed);
  std::vector<std::thread> workers;
  for (int i = 0; i < 4; ++i)
    workers.emplace_back([h, i] {
      for (int k = 0; k < 20; ++k) {
        HDC dc = GetDC(h);
        RECT r{i * 10, 0, i * 10 + 10, 40};
        FillRect(dc, &r, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
        ReleaseDC(h, dc);
      }
    });
  for (auto& t : workers) t.join();
  Capture cap(h);
  for (int y = 0; y < 40; y += 5)
    for (int x = 0; x < 40; x += 3) EXPECT_EQ(cap.At(x, y), RGB(0, 0, 0));
  DestroyWindow(h);
}

TEST(WindowDC, CapturedWindowIsAValidBmpFile) {
  TestWindow tw;
  HWND h = MakeWindow(&tw, WS_POPUP | WS_VISIBLE, 0, 0, 33, 17);
  Fill(h, kGreen);
  HGLOBAL dib = PfCaptureWindow(h, TRUE);
  ASSERT_NE(dib, nullptr);
  char data[MAX_PATH];
  ASSERT_GT(PfGetDataFolder(data, sizeof data), 0u);
  std::string linux = std::string(data) + "/capture.bmp";
  char suite[MAX_PATH];
  ASSERT_GT(PfFromLinuxPath(linux.c_str(), suite, sizeof suite), 0u);
  ASSERT_TRUE(PfWriteDibFile(suite, dib));
  GlobalFree(dib);
  DestroyWindow(h);
  FILE* f = std::fopen(linux.c_str(), "rb");
  ASSERT_NE(f, nullptr);
  unsigned char head[54];
  ASSERT_EQ(std::fread(head, 1, 54, f), 54u);
  std::fclose(f);
  EXPECT_EQ(head[0], 'B');
  EXPECT_EQ(head[1], 'M');
  if (std::system("command -v identify >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "ImageMagick not installed";
  std::string cmd = "identify -format '%w %h %[pixel:p{5,5}]' '" + linux + "'";
  FILE* p = popen(cmd.c_str(), "r");
  ASSERT_NE(p, nullptr);
  char out[128] = {};
  size_t n = std::fread(out, 1, sizeof out - 1, p);
  pclose(p);
  std::string s(out, n);
  EXPECT_EQ(s.substr(0, 5), "33 17") << s;
  EXPECT_NE(s.find("0,255,0"), std::string::npos) << s;
}

}  // namespace

namespace {

// A child whose frame changes while its window is still hidden (a list that gets its
// horizontal scroll bar when it is filled, before its dialog is shown) shows that frame when
// the window appears: the bordered child's bar is painted, not left as the screen's black.
TEST(WindowDC, FramesOfChildrenAreShownWithTheirWindow) {
  TestWindow tw, child;
  HWND top = MakeWindow(&tw, WS_POPUP | WS_BORDER, 20, 20, 200, 120);
  ASSERT_NE(top, nullptr);
  HWND list = MakeWindow(&child, WS_CHILD | WS_VISIBLE | WS_BORDER, 10, 10, 150, 80, top, 5);
  ASSERT_NE(list, nullptr);
  SCROLLINFO si{sizeof si, SIF_RANGE | SIF_PAGE, 0, 9, 3, 0, 0};
  SetScrollInfo(list, SB_HORZ, &si, TRUE);
  ASSERT_TRUE(GetWindowLongA(list, GWL_STYLE) & WS_HSCROLL);
  ShowWindow(top, SW_SHOWNOACTIVATE);
  UpdateWindow(top);
  Capture win(list, FALSE);
  ASSERT_NE(win.mem, nullptr);
  RECT client{};
  GetClientRect(list, &client);
  POINT o{0, 0};
  ClientToScreen(list, &o);
  RECT wr{};
  GetWindowRect(list, &wr);
  const int barTop = o.y - wr.top + client.bottom;  // the bar lies under the client area
  const int barHeight = GetSystemMetrics(SM_CYHSCROLL);
  for (int x : {o.x - wr.left + 2, o.x - wr.left + client.right / 2})
    EXPECT_NE(win.At(x, barTop + barHeight / 2), RGB(0, 0, 0)) << x;
  DestroyWindow(top);
}

}  // namespace

}  // namespace gdi_window_test
