// Window helpers, run on the headless virtual screen (1024 x 768).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "test_window.h"
#include "uikit.h"
#include "zorder_walk.h"

namespace window_test {  // one unity batch may hold several test files

namespace {

// Counts WM_SETTEXT messages to windows of the test class, so tests can tell a skipped text change
// from a repeated one.
int g_setTextCount = 0;
// What TestProc answers to WM_QUERYENDSESSION. SetUp does not reset it, so a test that changes it
// puts 0 back.
LRESULT g_queryEndSession = 0;
std::vector<LPARAM> g_mouseMoves;

// Records or answers the messages the tests look at. WM_SETTEXT is counted and still passed on, so
// the text really changes; the rest reaches kqDefWindowProc, whose behaviour is under test.
LRESULT CALLBACK TestProc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
  switch (m) {
    case WM_SETTEXT:
      ++g_setTextCount;
      break;
    case WM_QUERYENDSESSION:
      return g_queryEndSession;
    case WM_MOUSEMOVE:
      g_mouseMoves.push_back(lp);
      return 0;
    default:
      break;
  }
  return kqDefWindowProc(w, m, wp, lp);
}

class WindowHelpers : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterTestClass("UikitHelperTest", TestProc);
    g_setTextCount = 0;
  }
  // Creates a top-level window and records it for TearDown.
  HWND Top(int x, int y, int w, int h, DWORD style = WS_POPUP | WS_VISIBLE, HWND owner = nullptr) {
    HWND hwnd = CreateWindowExA(0, "UikitHelperTest", "", style, x, y, w, h, owner, nullptr,
                                nullptr, nullptr);
    EXPECT_NE(hwnd, nullptr);
    windows_.push_back(hwnd);
    return hwnd;
  }
  // Not recorded for TearDown, since a child is destroyed with its parent. For a child window the
  // menu argument carries the identifier.
  HWND Child(HWND parent, int id, int x, int y, int w, int h) {
    return CreateWindowExA(0, "UikitHelperTest", "", WS_CHILD | WS_VISIBLE, x, y, w, h, parent,
                           reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), nullptr, nullptr);
  }
  void TearDown() override {
    // A window may be gone already, closed by the test or destroyed along with its owner, as the
    // popup in OwnersInstanceAndIds is.
    for (HWND w : windows_)
      if (IsWindow(w)) DestroyWindow(w);
  }
  std::vector<HWND> windows_;
};

TEST(AdjustWindowRect, NormalisesAndReportsExchanges) {
  struct Case {
    RECT in, out;
    int flags;
  };
  // In the first case left 10 exceeds right 5 (1) and top 20 exceeds bottom 8 (2), giving 3.
  const Case cases[] = {{{10, 20, 5, 8}, {5, 8, 10, 20}, 3},
                        {{1, 2, 3, 4}, {1, 2, 3, 4}, 0},
                        {{9, 2, 3, 4}, {3, 2, 9, 4}, 1},
                        {{1, 9, 3, 4}, {1, 4, 3, 9}, 2}};
  for (const Case& c : cases) {
    RECT r = c.in;
    // Only the low 16 bits of the result are compared.
    EXPECT_EQ(kqAdjustWindowRect(&r) & 0xFFFF, c.flags);
    EXPECT_TRUE(EqualRect(&r, &c.out));
  }
}

TEST_F(WindowHelpers, LayoutCentresAndClampsOnTheScreen) {
  int sw = GetSystemMetrics(SM_CXFULLSCREEN), sh = GetSystemMetrics(SM_CYFULLSCREEN);
  HWND w = Top(5, 5, 200, 101);
  // 5 is KQLAYOUT_HCENTER with KQLAYOUT_VCENTER.
  EXPECT_EQ(kqLayoutWindow(w, nullptr, 5, 0), 1);
  RECT r;
  GetWindowRect(w, &r);
  EXPECT_EQ(r.left, (sw - 200) / 2);
  EXPECT_EQ(r.top, (sh - 101) / 2);
  EXPECT_EQ(r.right - r.left, 200);

  // Centring a window larger than the screen gives negative coordinates, for a width of 1024 (1024
  // - 1500) / 2 = -238. The top left corner must win, so both become 0.
  HWND big = Top(0, 0, 1500, 900);
  kqLayoutWindow(big, nullptr, 5, 0);
  GetWindowRect(big, &r);
  EXPECT_EQ(r.left, 0);
  EXPECT_EQ(r.top, 0);

  // Right edge on the reference's, vertically centred; clamped when it leaves the screen.
  HWND ref = Top(600, 100, 300, 200);
  // 6 is KQLAYOUT_RIGHT with KQLAYOUT_VCENTER: left is 600 + 300 - 200 = 700 and top is 100 + 49 =
  // 149.
  kqLayoutWindow(w, ref, 6, 0);
  GetWindowRect(w, &r);
  EXPECT_EQ(r.left, 700);
  EXPECT_EQ(r.top, 100 + (200 - 101) / 2);
  HWND edge = Top(900, 700, 300, 200);
  // Without flags the top left corners are aligned at 900, 700. The window would then reach 1100
  // to the right and 801 down, so it is pulled back to end at the screen's edges.
  kqLayoutWindow(w, edge, 0, 0);
  GetWindowRect(w, &r);
  EXPECT_EQ(r.left, sw - 200);
  EXPECT_EQ(r.top, sh - 101);
  // Aligning the bottoms asks for top 700 + 200 - 101 = 799, which is clamped to the same place.
  kqLayoutWindow(w, edge, 8, 0);  // flag 8: bottom on the reference's bottom
  GetWindowRect(w, &r);
  EXPECT_EQ(r.top, sh - 101);
}

TEST_F(WindowHelpers, LayoutOfAChildIsNotClamped) {
  HWND parent = Top(100, 100, 400, 300);
  HWND child = Child(parent, 5, 0, 0, 50, 40);
  HWND ref = Top(900, 700, 300, 200);
  kqLayoutWindow(child, ref, 0, 0);
  RECT r;
  ASSERT_EQ(kqGetWindowRect(child, &r), 1);
  POINT origin = {0, 0};
  ClientToScreen(parent, &origin);
  // The reference is on the screen while a child is placed in its parent's client coordinates. The
  // borderless parent starts at 100, 100, so the child lands at 800, 600, well outside the
  // parent's 400 x 300.
  EXPECT_EQ(r.left, 900 - origin.x);
  EXPECT_EQ(r.top, 700 - origin.y);
  EXPECT_EQ(r.right - r.left, 50);
}

TEST_F(WindowHelpers, AdjustWindowPosKeepsInsideTheMaximisedArea) {
  int mw = GetSystemMetrics(SM_CXMAXIMIZED), mh = GetSystemMetrics(SM_CYMAXIMIZED);
  // The window sticks out by 150 to the right and 80 below. It is moved back by that much and
  // keeps its size.
  HWND w = Top(mw - 50, mh - 20, 200, 100);
  EXPECT_EQ(kqAdjustWindowPos(w), 1);
  RECT r;
  GetWindowRect(w, &r);
  EXPECT_EQ(r.left, mw - 200);
  EXPECT_EQ(r.top, mh - 100);
}

TEST_F(WindowHelpers, OwnersInstanceAndIds) {
  HWND owner = Top(0, 0, 100, 100);
  HWND popup = Top(0, 0, 50, 50, WS_POPUP, owner);
  HWND child = Child(owner, 77, 0, 0, 10, 10);
  EXPECT_EQ(kqGetOwner(popup), owner);
  // For a child window the parent counts as the owner.
  EXPECT_EQ(kqGetOwner(child), owner);
  EXPECT_EQ(kqGetOwner(owner), nullptr);
  EXPECT_EQ(kqGetWindowID(child), 77);
  EXPECT_EQ(kqGetOverlappedWindow(child), owner);
  // The popup has an owner but is not a child window, so the search stops at the popup itself.
  EXPECT_EQ(kqGetOverlappedWindow(popup), popup);
  EXPECT_EQ(kqGetOverlappedWindow(nullptr), nullptr);
  EXPECT_EQ(kqGetInstance(owner),
            reinterpret_cast<HINSTANCE>(GetWindowLongPtrA(owner, GWLP_HINSTANCE)));
  EXPECT_EQ(kqSendOwner(owner, WM_QUERYENDSESSION, 0, 0), 0);
  // 5 is an answer that only TestProc gives, so it shows the message sent for the child arrived at
  // its owner.
  g_queryEndSession = 5;
  EXPECT_EQ(kqSendOwner(child, WM_QUERYENDSESSION, 0, 0), 5);
  g_queryEndSession = 0;
  EXPECT_EQ(kqPostOwner(owner, WM_USER, 0, 0), 0);
}

// Returns 42 for one message, a value that gets back to the sender only if the procedure is called
// directly.
INT_PTR CALLBACK AnswerProc(HWND, UINT m, WPARAM, LPARAM) {
  if (m == WM_INITDIALOG) return TRUE;
  return m == WM_USER + 7 ? 42 : FALSE;
}

TEST_F(WindowHelpers, SendMessageCallsADialogProcedureDirectly) {
  static const PF_DLGTEMPLATE kTemplate = {WS_POPUP, 0,   0, 0,       50,      20, nullptr,
                                           nullptr,  "t", 0, nullptr, nullptr, 0};
  HWND dlg = CreateDialogIndirectParamA(nullptr, &kTemplate, nullptr, AnswerProc, 0);
  ASSERT_NE(dlg, nullptr);
  // To the dialog manager the 42 just means "handled"; the sender gets the dialog's message
  // result, which was not set and is 0.
  EXPECT_EQ(SendMessageA(dlg, WM_USER + 7, 0, 0), 0);  // the dialog manager's answer
  EXPECT_EQ(kqSendMessage(dlg, WM_USER + 7, 0, 0), 42);
  // A window that is no dialog gets the message through its window procedure as usual.
  HWND plain = Top(0, 0, 10, 10);
  g_queryEndSession = 3;
  EXPECT_EQ(kqSendMessage(plain, WM_QUERYENDSESSION, 0, 0), 3);
  g_queryEndSession = 0;
  // The dialog was not made by Top, so TearDown does not know it.
  DestroyWindow(dlg);
}

TEST_F(WindowHelpers, DefaultProcedureSizesChildAndAsksBeforeClosing) {
  HWND w = Top(0, 0, 300, 200);
  // 0xFFFF is -1 in 16 bits, the identifier of the child that fills the client area.
  HWND filler = Child(w, 0xFFFF, 3, 3, 10, 10);
  // The window itself stays 300 x 200, so the 120 x 80 the child takes must come from the message.
  SendMessageA(w, WM_SIZE, 0, MAKELPARAM(120, 80));
  RECT r;
  kqGetWindowRect(filler, &r);
  EXPECT_EQ(r.left, 0);
  EXPECT_EQ(r.top, 0);
  EXPECT_EQ(r.right, 120);
  EXPECT_EQ(r.bottom, 80);
  // WM_CLOSE first asks through WM_QUERYENDSESSION: 0 keeps the window, non-zero lets it be
  // destroyed.
  g_queryEndSession = 0;
  SendMessageA(w, WM_CLOSE, 0, 0);
  EXPECT_TRUE(IsWindow(w));
  g_queryEndSession = 1;
  SendMessageA(w, WM_CLOSE, 0, 0);
  EXPECT_FALSE(IsWindow(w));
  g_queryEndSession = 0;
}

TEST_F(WindowHelpers, SetWindowTextOnlyWhenChanged) {
  HWND w = Top(0, 0, 10, 10);
  // Starts the count after the window was created, so creation cannot affect it.
  g_setTextCount = 0;
  EXPECT_EQ(kqSetWindowText(w, nullptr), 1);  // both empty
  EXPECT_EQ(g_setTextCount, 0);
  EXPECT_EQ(kqSetWindowText(w, "画像"), 1);
  EXPECT_EQ(g_setTextCount, 1);
  EXPECT_EQ(kqSetWindowText(w, "画像"), 1);
  EXPECT_EQ(g_setTextCount, 1);
  // Both texts are four bytes in Shift-JIS, so comparing lengths alone would miss the change.
  EXPECT_EQ(kqSetWindowText(w, "写真"), 1);  // same length, other bytes
  EXPECT_EQ(g_setTextCount, 2);
  char buf[16];
  GetWindowTextA(w, buf, sizeof buf);
  EXPECT_STREQ(buf, "写真");
  EXPECT_EQ(kqSetWindowText(w, nullptr), 1);
  EXPECT_EQ(GetWindowTextLengthA(w), 0);
}

TEST_F(WindowHelpers, ScrollBarInOneCall) {
  HWND w = Top(0, 0, 200, 200, WS_POPUP | WS_VISIBLE | WS_VSCROLL);
  EXPECT_EQ(kqSetScrollBar(w, SB_VERT, 0, 10, 0, 10, 0), 1);
  SCROLLINFO si;
  std::memset(&si, 0, sizeof si);
  si.cbSize = sizeof si;
  si.fMask = SIF_ALL;
  ASSERT_TRUE(GetScrollInfo(w, SB_VERT, &si));
  EXPECT_EQ(si.nPage, 11u);  // page = max - min is set as max - min + 1
  // The same arguments become page 11 again, which matches the bar, so nothing has changed and the
  // result is 0.
  EXPECT_EQ(kqSetScrollBar(w, SB_VERT, 0, 10, 0, 10, 0), 0);
  EXPECT_EQ(kqSetScrollBar(w, SB_VERT, 5, 20, 0, 100, 1), 1);
  EXPECT_EQ(kqSetScrollBar(w, SB_VERT, 5, 20, 0, 100, 1), 0);
  ASSERT_TRUE(GetScrollInfo(w, SB_VERT, &si));
  EXPECT_EQ(si.nPos, 5);
  EXPECT_EQ(si.nMax, 100);
}

COLORREF PixelAt(HWND w, int x, int y) {
  HDC dc = GetDC(w);
  COLORREF c = GetPixel(dc, x, y);
  ReleaseDC(w, dc);
  return c;
}

void Clear(HWND w) {
  HDC dc = GetDC(w);
  // Covers the whole client area of the 200 x 100 window in the progress test.
  RECT all = {0, 0, 200, 100};
  FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  ReleaseDC(w, dc);
}

TEST_F(WindowHelpers, ProgressBarDrawsItsFraction) {
  HWND w = Top(0, 0, 200, 100);
  RECT bar = {10, 10, 110, 20};
  // A COLORREF holds blue in its high byte (0x00BBGGRR).
  const COLORREF blue = 0xFF0000;
  Clear(w);
  EXPECT_EQ(kqDrawProgress(w, &bar, 25, 100, blue, 0), 1);
  // 25 of 100 over a width of 100 fills 25 pixels, x = 10 to 34; 35 is the first one left white.
  EXPECT_EQ(PixelAt(w, 34, 15), blue);
  EXPECT_EQ(PixelAt(w, 35, 15), RGB(255, 255, 255));
  Clear(w);
  EXPECT_EQ(kqDrawProgress(w, &bar, 500, 100, blue, 0), 1);  // beyond total: full
  // Right and bottom edges are exclusive, so 109, 19 is the bar's last pixel.
  EXPECT_EQ(PixelAt(w, 109, 19), blue);
  Clear(w);
  EXPECT_EQ(kqDrawProgress(w, &bar, 0, 100, blue, 0), 1);
  EXPECT_EQ(PixelAt(w, 10, 10), RGB(255, 255, 255));
  Clear(w);
  EXPECT_EQ(kqDrawProgress(w, &bar, 0, 0, blue, 0), 1);  // total 0 fills all
  EXPECT_EQ(PixelAt(w, 109, 19), blue);
  Clear(w);
  RECT column = {10, 10, 20, 50};
  // Flag 2 is KQPROGRESS_VERTICAL. A quarter of the height of 40 is 10 rows filled from the top, y
  // = 10 to 19.
  EXPECT_EQ(kqDrawProgress(w, &column, 1, 4, blue, 2), 1);
  EXPECT_EQ(PixelAt(w, 15, 19), blue);
  EXPECT_EQ(PixelAt(w, 15, 20), RGB(255, 255, 255));
  // A negative current value is refused, unlike one beyond the total.
  EXPECT_EQ(kqDrawProgress(w, &bar, -1, 5, blue, 0), 0);
  // Empties the update region, so what GetUpdateRect finds below comes from the next call alone.
  ValidateRect(w, nullptr);
  EXPECT_EQ(kqDrawProgress(w, &bar, 5, 5, blue, 1), 1);  // full with flag 1: invalidated
  RECT update;
  EXPECT_TRUE(GetUpdateRect(w, &update, FALSE));
  EXPECT_TRUE(EqualRect(&update, &bar));
}

TEST_F(WindowHelpers, ResumeCursorSendsAMouseMoveAtTheCursor) {
  HWND w = Top(100, 50, 200, 100);
  SetCursorPos(130, 70);
  // Cleared after SetCursorPos, so moves caused by placing the cursor do not count.
  g_mouseMoves.clear();
  kqResumeCursor(w);
  POINT p = {130, 70};
  ScreenToClient(w, &p);
  ASSERT_FALSE(g_mouseMoves.empty());
  // The client position is 130 - 100 = 30 and 70 - 50 = 20, packed with y in the high word as
  // 0x14001E.
  EXPECT_EQ(g_mouseMoves.back(), static_cast<LPARAM>((p.y << 16) | (p.x & 0xFFFF)));
}

// The menu-loop flag as seen while the menu was open; -1 means the hook did not run.
int g_loopSeen = -1;
// Runs while the popup menu is up, the one moment the flag can be seen set, and then picks the
// second item so that the menu ends.
void CALLBACK ChooseTwo(HWND hwnd, int kind, void*) {
  g_loopSeen = kqIsMenuLoop();
  if (kind == PF_MODAL_POPUPMENU) PfChooseMenuItem(hwnd, 0xFFFE);
}

TEST_F(WindowHelpers, TrackPopupMenuSetsTheMenuLoopFlag) {
  HWND owner = Top(0, 0, 100, 100);
  HMENU menu = CreatePopupMenu();
  AppendMenuA(menu, MF_STRING, 1, "一");
  AppendMenuA(menu, MF_STRING, 0xFFFE, "二");
  PfSetModalHook(ChooseTwo, nullptr);
  EXPECT_EQ(kqTrackPopupMenu(menu, 10, 10, owner), -2);  // sign-extended from 16 bits
  PfSetModalHook(nullptr, nullptr);
  EXPECT_EQ(g_loopSeen, 1);
  EXPECT_EQ(kqIsMenuLoop(), 0);
  EXPECT_EQ(kqSetMenuLoop(1), 1);
  EXPECT_EQ(kqIsMenuLoop(), 1);
  // The flag is process-wide, so it is put back for later tests.
  kqSetMenuLoop(0);
  DestroyMenu(menu);
}

TEST(WheelLines, CachedUntilRefreshed) {
  ASSERT_TRUE(SystemParametersInfoA(SPI_SETWHEELSCROLLLINES, 7, nullptr, 0));
  // Argument 0 reads the system setting and stores it, so the cache holds a known 7 whatever ran
  // before.
  EXPECT_EQ(kqGetWheelScrollLines(0), 7);
  SystemParametersInfoA(SPI_SETWHEELSCROLLLINES, 9, nullptr, 0);
  // The setting is 9 by now, but the cached value is returned until a call with 0 reads it again.
  EXPECT_EQ(kqGetWheelScrollLines(1), 7);
  EXPECT_EQ(kqGetWheelScrollLines(0), 9);
  SystemParametersInfoA(SPI_SETWHEELSCROLLLINES, 3, nullptr, 0);
}

// A window closed while the walk is at it (another program ending while it is asked whether
// it is a frame) does not end the walk: every other window is still visited, once, in both
// directions.
TEST_F(WindowHelpers, AZOrderWalkGoesOnPastAWindowClosedUnderIt) {
  for (bool bottomUp : {false, true}) {
    SCOPED_TRACE(bottomUp ? "bottom up" : "top down");
    std::vector<HWND> made;
    for (int i = 0; i < 4; ++i)
      made.push_back(CreateWindowExA(0, "UikitHelperTest", "z", WS_OVERLAPPED, 0, 0, 50, 50,
                                     nullptr, nullptr, nullptr, nullptr));
    // One of the middle windows, so it has a neighbour of the test's own on both sides in either
    // direction.
    HWND doomed = made[1];
    std::vector<HWND> visited;
    // The callback returns true to go on. The doomed window is destroyed during its own visit, so
    // the walk cannot rely on that handle to find the next one.
    uikit::WalkTopLevelWindows(bottomUp, [&](HWND w) {
      visited.push_back(w);
      if (w == doomed) DestroyWindow(w);
      return true;
    });
    for (HWND w : made) EXPECT_EQ(std::count(visited.begin(), visited.end(), w), 1) << w;
    // Sorting puts equal handles side by side, so this finds a second visit to any window,
    // including those the test did not make.
    std::vector<HWND> sorted = visited;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(std::adjacent_find(sorted.begin(), sorted.end()), sorted.end());
    // For the doomed window this second DestroyWindow merely fails.
    for (HWND w : made) DestroyWindow(w);
  }
}

}  // namespace

}  // namespace window_test
