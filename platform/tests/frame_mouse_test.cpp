// The mouse on a window's frame: the standard scroll bars (arrows repeating while held, the
// track, the thumb dragged, SB_ENDSCROLL) and the caption's buttons and moving, driven by
// injected input through DefWindowProcA.
#include <gtest/gtest.h>

#include <vector>

#include "window_support.h"
#include "windows.h"

namespace frame_mouse_test {  // one unity batch may hold several test files

namespace {

using pftest::DrainQueue;
using pftest::MakeWindow;
using pftest::TestWindow;

struct Scroll {
  UINT msg;
  int code;
  int pos;
  bool operator==(const Scroll&) const = default;
};

std::vector<Scroll> Scrolls(TestWindow& t) {
  std::vector<Scroll> v;
  for (auto& r : t.Log())
    if (r.msg == WM_VSCROLL || r.msg == WM_HSCROLL) {
      EXPECT_EQ(r.lParam, 0) << "a window's own bar sends no bar handle";
      v.push_back({r.msg, LOWORD(r.wParam), HIWORD(r.wParam)});
    }
  return v;
}

void Press(int x, int y) {
  PfInjectMouseMove(x, y, 0);
  PfInjectMouseButton(VK_LBUTTON, TRUE, 0);
}

void Click(int x, int y) {
  Press(x, y);
  PfInjectMouseButton(VK_LBUTTON, FALSE, 0);
  DrainQueue();
}

// A popup of 200 x 150 at (100, 100) with both bars: the vertical bar is x 284..299 and
// y 100..233 (arrows of 16), the horizontal one y 234..249 and x 100..283.
class FrameMouse : public ::testing::Test {
 protected:
  void SetUp() override {
    t_.watch = {WM_VSCROLL, WM_HSCROLL};
    w_ = MakeWindow(&t_, WS_POPUP | WS_VISIBLE | WS_VSCROLL | WS_HSCROLL, 100, 100, 200, 150);
    ASSERT_NE(w_, nullptr);
    SCROLLINFO si{sizeof si, SIF_RANGE | SIF_PAGE | SIF_POS, 0, 99, 10, 0, 0};
    SetScrollInfo(w_, SB_VERT, &si, TRUE);
    SetScrollInfo(w_, SB_HORZ, &si, TRUE);
    ASSERT_EQ(SendMessageA(w_, WM_NCHITTEST, 0, MAKELPARAM(290, 150)), HTVSCROLL);
    DrainQueue();
    t_.Clear();
  }
  void TearDown() override { DestroyWindow(w_); }
  TestWindow t_;
  HWND w_ = nullptr;
};

TEST_F(FrameMouse, ArrowsTrackAndThumbOfTheStandardBars) {
  struct Case {
    int x, y;
    std::vector<Scroll> want;
  } cases[] = {
      {290, 104, {{WM_VSCROLL, SB_LINEUP, 0}, {WM_VSCROLL, SB_ENDSCROLL, 0}}},
      {290, 228, {{WM_VSCROLL, SB_LINEDOWN, 0}, {WM_VSCROLL, SB_ENDSCROLL, 0}}},
      {290, 200, {{WM_VSCROLL, SB_PAGEDOWN, 0}, {WM_VSCROLL, SB_ENDSCROLL, 0}}},
      {104, 240, {{WM_HSCROLL, SB_LINEUP, 0}, {WM_HSCROLL, SB_ENDSCROLL, 0}}},
      {278, 240, {{WM_HSCROLL, SB_LINEDOWN, 0}, {WM_HSCROLL, SB_ENDSCROLL, 0}}},
      {200, 240, {{WM_HSCROLL, SB_PAGEDOWN, 0}, {WM_HSCROLL, SB_ENDSCROLL, 0}}},
  };
  for (const Case& c : cases) {
    t_.Clear();
    Click(c.x, c.y);
    EXPECT_EQ(Scrolls(t_), c.want) << c.x << "," << c.y;
  }
  // The thumb (at the top, 16 .. 27 into the bar) dragged far past the end: track positions,
  // then the final one; the window moves the position itself.
  // The move below the window is made once the bar has the capture (from the first track
  // position's handler): made earlier, it would go to whatever lies under the pointer.
  t_.Clear();
  bool dragged = false;
  t_.on = [&](HWND, UINT m, WPARAM wp, LPARAM) -> std::optional<LRESULT> {
    if (m == WM_VSCROLL && LOWORD(wp) == SB_THUMBTRACK && !dragged) {
      dragged = true;
      PfInjectMouseMove(290, 500, 0);
      PfInjectMouseButton(VK_LBUTTON, FALSE, 0);
    }
    return std::nullopt;
  };
  Press(290, 120);
  PfInjectMouseMove(290, 160, 0);
  DrainQueue();
  t_.on = nullptr;
  auto got = Scrolls(t_);
  ASSERT_GE(got.size(), 3u);
  EXPECT_EQ(got.front().code, SB_THUMBTRACK);
  EXPECT_EQ(got[got.size() - 3], (Scroll{WM_VSCROLL, SB_THUMBTRACK, 90}));
  EXPECT_EQ(got[got.size() - 2], (Scroll{WM_VSCROLL, SB_THUMBPOSITION, 90}));
  EXPECT_EQ(got.back(), (Scroll{WM_VSCROLL, SB_ENDSCROLL, 0}));
  SCROLLINFO si{sizeof si, SIF_POS | SIF_TRACKPOS, 0, 0, 0, 0, 0};
  GetScrollInfo(w_, SB_VERT, &si);
  EXPECT_EQ(si.nTrackPos, 90);
  EXPECT_EQ(si.nPos, 0);
  // A switched-off arrow does nothing.
  EnableScrollBar(w_, SB_VERT, ESB_DISABLE_UP);
  t_.Clear();
  Click(290, 104);
  EXPECT_TRUE(Scrolls(t_).empty());
}

// Held on the down arrow, the step repeats until the button is released (here from the third
// step's handler); the window scrolls itself on each.
TEST_F(FrameMouse, AHeldArrowRepeats) {
  int steps = 0;
  t_.on = [&](HWND h, UINT m, WPARAM wp, LPARAM) -> std::optional<LRESULT> {
    if (m == WM_VSCROLL && LOWORD(wp) == SB_LINEDOWN) {
      SetScrollPos(h, SB_VERT, GetScrollPos(h, SB_VERT) + 1, TRUE);
      if (++steps == 3) PfInjectMouseButton(VK_LBUTTON, FALSE, 0);
      return 0;
    }
    return std::nullopt;
  };
  Press(290, 228);
  DrainQueue();
  auto got = Scrolls(t_);
  ASSERT_GE(got.size(), 4u);
  for (size_t i = 0; i + 1 < got.size(); ++i) EXPECT_EQ(got[i].code, SB_LINEDOWN) << i;
  EXPECT_EQ(got.back().code, SB_ENDSCROLL);
  EXPECT_GE(GetScrollPos(w_, SB_VERT), 3);
}

// The caption's buttons of an overlapped window (frame 4, caption 19, buttons 14 wide with
// gaps of 2): minimise, maximise and restore act when released over themselves.
TEST(CaptionButtons, MinimiseMaximiseRestoreAndATapMovesNothing) {
  TestWindow t;
  t.watch = {WM_SYSCOMMAND, WM_MOVE};
  HWND w = MakeWindow(&t, WS_OVERLAPPEDWINDOW | WS_VISIBLE, 200, 150, 300, 200);
  ASSERT_NE(w, nullptr);
  DrainQueue();
  auto button = [&](int fromRight) {
    RECT r;
    GetWindowRect(w, &r);
    return POINT{r.right - 4 - fromRight, r.top + 4 + 9};
  };
  auto hit = [&](POINT p) { return SendMessageA(w, WM_NCHITTEST, 0, MAKELPARAM(p.x, p.y)); };
  EXPECT_EQ(hit(button(10)), HTCLOSE);
  EXPECT_EQ(hit(button(28)), HTMAXBUTTON);
  EXPECT_EQ(hit(button(44)), HTMINBUTTON);
  EXPECT_EQ(hit(button(80)), HTCAPTION);

  // Pressed on maximise and released away from it: nothing.
  POINT max = button(28);
  Press(max.x, max.y);
  PfInjectMouseMove(max.x - 60, max.y + 40, 0);
  PfInjectMouseButton(VK_LBUTTON, FALSE, 0);
  DrainQueue();
  EXPECT_FALSE(IsZoomed(w));

  Click(max.x, max.y);
  EXPECT_TRUE(IsZoomed(w));
  POINT restore = button(28);
  EXPECT_EQ(hit(restore), HTMAXBUTTON);
  Click(restore.x, restore.y);
  EXPECT_FALSE(IsZoomed(w));
  RECT before;
  GetWindowRect(w, &before);
  EXPECT_EQ(before.left, 200);
  EXPECT_EQ(before.top, 150);

  // A tap on the caption (down and up at once), then the pointer moving with no button: the
  // window stays.
  t.Clear();
  Click(before.left + 100, before.top + 10);
  PfInjectMouseMove(before.left + 300, before.top + 250, 0);
  DrainQueue();
  RECT after;
  GetWindowRect(w, &after);
  EXPECT_EQ(after.left, before.left);
  EXPECT_EQ(after.top, before.top);

  POINT min = button(44);
  Click(min.x, min.y);
  EXPECT_TRUE(IsIconic(w));
  bool minimised = false;
  for (auto& r : t.Log()) minimised |= r.msg == WM_SYSCOMMAND && (r.wParam & 0xFFF0) == SC_MINIMIZE;
  EXPECT_TRUE(minimised);
  DestroyWindow(w);
}

// A caption pressed and dragged with the button held moves the window by the drag.
TEST(CaptionButtons, ADragOnTheCaptionMovesTheWindow) {
  TestWindow t;
  HWND w = MakeWindow(&t, WS_OVERLAPPEDWINDOW | WS_VISIBLE, 200, 150, 300, 200);
  DrainQueue();
  Press(300, 160);
  PfInjectMouseMove(340, 190, 0);
  PfInjectMouseMove(350, 200, 0);
  PfInjectMouseButton(VK_LBUTTON, FALSE, 0);
  DrainQueue();
  RECT r;
  GetWindowRect(w, &r);
  EXPECT_EQ(r.left, 250);
  EXPECT_EQ(r.top, 190);
  DestroyWindow(w);
}

// A DS_CONTEXTHELP dialog has the caption's "?" button: clicked, the help cursor follows the
// pointer, and the next click sends WM_HELP for the control clicked (passed up to the dialog).
const PF_DLGITEM kHelpItems[] = {
    {"BUTTON", BS_PUSHBUTTON | WS_TABSTOP | WS_VISIBLE, 0, 10, 10, 60, 14, 77, "印刷"},
};
const PF_DLGTEMPLATE kHelpDialog = {
    WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_VISIBLE | DS_MODALFRAME | DS_CONTEXTHELP,
    0,
    10,
    10,
    140,
    60,
    nullptr,
    nullptr,
    "印刷",
    0,
    nullptr,
    kHelpItems,
    PF_DLGITEM_COUNT(kHelpItems)};

HELPINFO g_help;
INT_PTR CALLBACK HelpDialogProc(HWND, UINT msg, WPARAM, LPARAM lp) {
  if (msg == WM_HELP) {
    g_help = *reinterpret_cast<HELPINFO*>(lp);
    return TRUE;
  }
  return msg == WM_INITDIALOG;
}

TEST(CaptionButtons, TheContextHelpButtonSendsWmHelpForTheControlClicked) {
  HWND dlg = CreateDialogIndirectParamA(nullptr, &kHelpDialog, nullptr, HelpDialogProc, 0);
  ASSERT_NE(dlg, nullptr);
  EXPECT_TRUE(GetWindowLongA(dlg, GWL_EXSTYLE) & WS_EX_CONTEXTHELP);
  DrainQueue();
  RECT r;
  GetWindowRect(dlg, &r);
  int frame = GetSystemMetrics(SM_CXDLGFRAME);
  POINT help{r.right - frame - 28, r.top + frame + 9};
  EXPECT_EQ(SendMessageA(dlg, WM_NCHITTEST, 0, MAKELPARAM(help.x, help.y)), HTHELP);
  HWND button = GetDlgItem(dlg, 77);
  POINT on{5, 5};
  ClientToScreen(button, &on);
  g_help = HELPINFO{};
  // The "?" clicked (help mode: the next click is the question), then the button; all of it
  // queued before the window takes any.
  Press(help.x, help.y);
  PfInjectMouseButton(VK_LBUTTON, FALSE, 0);
  Press(on.x, on.y);
  PfInjectMouseButton(VK_LBUTTON, FALSE, 0);
  DrainQueue();
  EXPECT_EQ(g_help.cbSize, sizeof(HELPINFO));
  EXPECT_EQ(g_help.iContextType, HELPINFO_WINDOW);
  EXPECT_EQ(g_help.iCtrlId, 77);
  EXPECT_EQ(g_help.hItemHandle, reinterpret_cast<HANDLE>(button));
  EXPECT_EQ(g_help.MousePos.x, on.x);
  EXPECT_EQ(g_help.MousePos.y, on.y);
  // Esc leaves help mode without help.
  g_help = HELPINFO{};
  Press(help.x, help.y);
  PfInjectMouseButton(VK_LBUTTON, FALSE, 0);
  PfInjectKey(VK_ESCAPE, TRUE, 0);
  PfInjectKey(VK_ESCAPE, FALSE, 0);
  Press(on.x, on.y);
  PfInjectMouseButton(VK_LBUTTON, FALSE, 0);
  DrainQueue();
  EXPECT_EQ(g_help.cbSize, 0u);
  DestroyWindow(dlg);
}

}  // namespace

}  // namespace frame_mouse_test
