// Scroll bars, view origin, visible cells and tooltips; scrolling to items and moving the
// focus.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

#include "message_pump.h"
#include "view_support.h"

namespace scroll_test {  // one unity batch may hold several test files

namespace {

using ovtest::ItemModel;
using ovtest::Ptr;
using ovtest::Send;

bool HasBar(HWND w, DWORD bar) { return (GetWindowLongA(w, GWL_STYLE) & bar) != 0; }

RECT View(HWND w) {
  RECT r;
  Send(w, OVM_GETVIEWRECT, 0, Ptr(&r));
  return r;
}

void Refresh(HWND w) {
  LiveControl(w)->viewStateValid = 0;
  Send(w, OVM_SHOWSCROLLBARS, 0);
}

// The tip texts the control gave its tooltip window, the last one kept.
WNDPROC g_controlProc = nullptr;
std::string g_lastTip;
LRESULT CALLBACK RecordTips(HWND w, UINT message, WPARAM wp, LPARAM lp) {
  LRESULT result = CallWindowProcA(g_controlProc, w, message, wp, lp);
  if (message == WM_NOTIFY && reinterpret_cast<NMHDR*>(lp)->code == TTN_NEEDTEXTA)
    g_lastTip = reinterpret_cast<NMTTDISPINFOA*>(lp)->lpszText;
  return result;
}

// The item whose image lies under screen point `at` (through the tooltip map), or -1.
int ItemUnder(HWND w, POINT at) {
  OverviewControl* c = LiveControl(w);
  ScreenToClient(w, &at);
  thumbgrid::OvGrid g = thumbgrid::GridOf(c);
  for (int n = 0; n < c->tooltipCount; ++n) {
    RECT image =
        thumbgrid::RectToClient(c, g.PartRect(c->tooltipItems[n], thumbgrid::CellPart::kImage));
    if (PtInRect(&image, at)) return c->tooltipItems[n];
  }
  return -1;
}

// 100,000 items, 100 per line, frames 96 x 100 without gaps: a grid 100,000 pixels high.
TEST(OverviewScrolling, LargeGridsScaleTheBarAndThumbPositionsMapBack) {
  ItemModel model(100000);
  HWND w = model.window();
  OverviewControl* c = model.control();
  ovtest::SetPerLine(w, 100);
  ovtest::SetFrame(w, 96, 100, 0, 0);
  Send(w, OVM_SHOWSCROLLBARS, 0);
  RECT extent;
  Send(w, OVM_GETVIEWEXTENT, 0, Ptr(&extent));
  ASSERT_EQ(extent.bottom, 100000);
  EXPECT_DOUBLE_EQ(c->zoomY, 0.65535);
  SCROLLINFO si{sizeof si, SIF_ALL};
  ASSERT_TRUE(GetScrollInfo(w, SB_VERT, &si));
  EXPECT_NEAR(si.nMax, 65535, 1);
  EXPECT_TRUE(HasBar(w, WS_VSCROLL));
  SendMessageA(w, WM_VSCROLL, MAKELONG(SB_THUMBPOSITION, 32767), 0);
  EXPECT_EQ(c->originY, 49999);  // 32767 / 0.65535 + 0.5 = 49999.74
  EXPECT_EQ(c->paint.thumbTracking, 1);
  SendMessageA(w, WM_VSCROLL, SB_ENDSCROLL, 0);
  EXPECT_EQ(c->paint.thumbTracking, 0);
  // The tooltip map lists the visible items, one tool each; the builder goes on from them.
  ASSERT_GT(c->tooltipCount, 0);
  EXPECT_EQ(c->tooltipItems[0], 49999 / 100 * 100);
  EXPECT_EQ(c->workers.builderPosition.load(), c->tooltipItems[0] - 1);
  EXPECT_EQ(SendMessageA(c->tooltip, TTM_GETTOOLCOUNT, 0, 0), c->tooltipCount);
}

// The mouse rests on a thumbnail with its tip shown, and the wheel scrolls the view under it:
// the tip names the item under the pointer after the scroll.
TEST(OverviewScrolling, AfterAWheelScrollTheTipNamesTheItemUnderThePointer) {
  ItemModel model(400, 2, true, IMGTYPE_JPEG, WS_POPUP | WS_VISIBLE, nullptr, 800, 600);
  HWND w = model.window();
  OverviewControl* c = model.control();
  Send(w, OVM_SETLABELCONTENT, 0, 1);  // the tip: "<number>. item <number>" (the title)
  Refresh(w);
  g_lastTip.clear();
  g_controlProc =
      reinterpret_cast<WNDPROC>(SetWindowLongPtrA(w, GWLP_WNDPROC, LONG_PTR(&RecordTips)));
  // The middle of the image of an item in the second row.
  const int perLine = c->cellsPerLineInForce;
  ASSERT_GT(perLine, 0);
  const int start = perLine + 1;
  RECT image =
      thumbgrid::RectToClient(c, thumbgrid::GridOf(c).PartRect(start, thumbgrid::CellPart::kImage));
  POINT at{(image.left + image.right) / 2, (image.top + image.bottom) / 2};
  ClientToScreen(w, &at);
  ASSERT_EQ(ItemUnder(w, at), start);
  PfInjectMouseMove(at.x, at.y, 0);
  auto tipNames = [&](int item) {
    const std::string number = std::to_string(item + 1);
    return IsWindowVisible(c->tooltip) && g_lastTip == number + ". item " + number;
  };
  ASSERT_TRUE(pftest::PumpMessagesUntil([&] { return tipNames(start); }, 5000)) << g_lastTip;

  for (int notch = 1; notch <= 2; ++notch) {
    SendMessageA(w, WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<WORD>(-WHEEL_DELTA)),
                 MAKELPARAM(at.x, at.y));
    const int under = ItemUnder(w, at);
    ASSERT_GT(under, start) << notch;  // the view moved on under the resting pointer
    EXPECT_TRUE(pftest::PumpMessagesUntil([&] { return tipNames(under); }, 5000))
        << notch << ": " << g_lastTip;
  }
  SetWindowLongPtrA(w, GWLP_WNDPROC, LONG_PTR(g_controlProc));
  PfInjectMouseMove(at.x + 2000, at.y, 0);
  pftest::PumpMessagesUntil([&] { return !IsWindowVisible(c->tooltip); }, 2000);
}

TEST(OverviewScrolling, OriginIsClampedAndBarsFollowTheGrid) {
  ItemModel model(100, 2);
  HWND w = model.window();
  OverviewControl* c = model.control();
  RECT view = View(w), extent;
  Send(w, OVM_GETVIEWEXTENT, 0, Ptr(&extent));
  // Beyond the end: the last row ends at the view's bottom. Negative: 0.
  c->originY = 1000000;
  c->originX = -50;
  Refresh(w);
  EXPECT_EQ(c->originY, extent.bottom - (view.bottom - view.top));
  EXPECT_EQ(c->originX, 0);
  EXPECT_TRUE(HasBar(w, WS_VSCROLL));
  // The view is wider than the grid: no horizontal bar, origin 0.
  EXPECT_FALSE(HasBar(w, WS_HSCROLL));
  // Extended style 0x4: no bar, but the origin is still clamped.
  c->exStyle |= 0x4;
  c->originY = 1000000;
  Refresh(w);
  EXPECT_FALSE(HasBar(w, WS_VSCROLL));
  view = View(w);
  EXPECT_EQ(c->originY, extent.bottom - (view.bottom - view.top));
  // The view state is valid now: mode 0 does nothing until something changes.
  EXPECT_EQ(Send(w, OVM_SHOWSCROLLBARS, 0), 0);
  EXPECT_EQ(Send(w, OVM_SHOWSCROLLBARS, 1), 1);
}

TEST(OverviewScrolling, DemonstrationLockScrollsLessFar) {
  ItemModel model(100, 2, true, IMGTYPE_JPEG, WS_OVERLAPPEDWINDOW | 0x1);  // column-major
  HWND w = model.window();
  OverviewControl* c = model.control();
  ovtest::SetFrame(w, 120, 96, 4, 0);
  c->frameImageRect = RECT{0, 3, 100, 93};  // the frame reaches 20 pixels right of the image
  ovtest::SetPerLine(w, 2);
  c->originX = 1000000;
  Refresh(w);
  int free = c->originX;
  c->demoLock.flags = 1;
  c->originX = 1000000;
  Refresh(w);
  EXPECT_EQ(c->originX, free - 20);
}

TEST(OverviewScrolling, ScrollBarMessages) {
  ItemModel model(10000, 2);
  HWND w = model.window();
  OverviewControl* c = model.control();
  ovtest::SetPerLine(w, 100);  // wide enough to scroll sideways
  Refresh(w);
  c->originY = 500;
  Refresh(w);
  SendMessageA(w, WM_VSCROLL, SB_TOP, 0);  // one line, not to the top
  EXPECT_EQ(c->originY, 500 - 124);
  SendMessageA(w, WM_VSCROLL, SB_BOTTOM, 0);
  EXPECT_EQ(c->originY, 500);
  SendMessageA(w, WM_VSCROLL, SB_PAGEDOWN, 0);
  RECT view = View(w);
  EXPECT_EQ(c->originY, 500 + view.bottom - view.top);
  c->zoomX = 2.0;
  SendMessageA(w, WM_HSCROLL, MAKELONG(SB_THUMBTRACK, 101), 0);
  EXPECT_EQ(c->originX, 51);
}

TEST(OverviewScrolling, ScrollByAndScrollToItem) {
  ItemModel model(100, 2);
  HWND w = model.window();
  OverviewControl* c = model.control();
  int d[2] = {0, 30};
  EXPECT_EQ(Send(w, OVM_SCROLLBY, 0, Ptr(d)), MAKELONG(0, 1));
  EXPECT_EQ(c->originY, 30);
  int none[2] = {-5, 0};
  EXPECT_EQ(Send(w, OVM_SCROLLBY, 0, Ptr(none)), 0);
  EXPECT_EQ(Send(w, OVM_SCROLLBY, 0, 0), 0);
  // Item 7 (row 1) is wholly visible: 0x30 does nothing without force, aligns with it.
  EXPECT_EQ(Send(w, OVM_SCROLLTOITEM, 7, 0x30), 0);
  EXPECT_EQ(Send(w, OVM_SCROLLTOITEM, 7, MAKELONG(0x30, 1)), MAKELONG(0, 1));
  EXPECT_EQ(c->originY, 124);
  // Item 90 (row 15) lies below the view: its bottom goes to the view's bottom.
  EXPECT_EQ(Send(w, OVM_SCROLLTOITEM, 90, 0x08), MAKELONG(0, 1));
  RECT view = View(w);
  EXPECT_EQ(c->originY, 15 * 124 + 120 - (view.bottom - view.top));
  EXPECT_EQ(Send(w, OVM_SCROLLTOITEM, -1, 0x30), 0);
}

TEST(OverviewScrolling, NeighboursWithAndWithoutWrap) {
  ItemModel model(10, 2);
  HWND w = model.window();
  ovtest::SetPerLine(w, 4);
  struct Case {
    int index, key, wrap, expected;
  } cases[] = {
      {3, VK_RIGHT, 0, 3}, {3, VK_RIGHT, 1, 4}, {9, VK_DOWN, 0, 9}, {9, VK_DOWN, 1, 2},
      {4, VK_LEFT, 1, 3},  {0, VK_UP, 1, 0},    {5, VK_UP, 0, 1},   {5, VK_DOWN, 0, 9},
      {2, VK_UP, 1, 9},    {6, VK_DOWN, 1, 3},  {1, VK_HOME, 1, 1},
  };
  for (const Case& k : cases)
    EXPECT_EQ(Send(w, OVM_GETNEIGHBOUR, k.index, MAKELONG(k.key, k.wrap)), k.expected)
        << k.index << " " << k.key << " " << k.wrap;
}

TEST(OverviewScrolling, EnsureVisibleKeepsOrMovesTheFocus) {
  ItemModel model(100, 2);
  HWND w = model.window();
  OverviewControl* c = model.control();
  RECT view = View(w);
  int height = view.bottom - view.top;
  // Row 10's frame (120 high) half visible at the view's bottom edge: the focus stays.
  c->focusItem = 60;
  c->originY = 10 * 124 + 60 - height;
  Refresh(w);
  EXPECT_EQ(Send(w, OVM_ENSUREVISIBLE, 0, 0), 0);
  EXPECT_EQ(c->focusItem, 60);
  // A quarter visible: it moves into the rows wholly inside the view, same column.
  c->originY = 10 * 124 + 30 - height;
  Refresh(w);
  EXPECT_EQ(Send(w, OVM_ENSUREVISIBLE, 0, 0), 1);
  EXPECT_EQ(c->focusItem % 6, 0);
  EXPECT_LT(c->focusItem, 60);
  // Without a focus item, moving the focus picks one inside the view.
  c->focusItem = -1;
  Send(w, OVM_MOVEFOCUS, VK_RIGHT, 0);
  EXPECT_GE(c->focusItem, 0);
  EXPECT_EQ(Send(w, OVM_ISITEMVISIBLE, c->focusItem), 1);
  // Moving to the end of the row and down.
  c->focusItem = 0;
  c->originY = 0;
  Refresh(w);
  EXPECT_EQ(Send(w, OVM_MOVEFOCUSTOEDGE, VK_RIGHT, 0), 5);
  EXPECT_EQ(Send(w, OVM_MOVEFOCUS, VK_DOWN, 0), 11);
  EXPECT_EQ(Send(w, OVM_MOVEFOCUSTOEDGE, VK_DOWN, 0), 95);
  EXPECT_EQ(Send(w, OVM_ISITEMVISIBLE, 95), 1);
}

// More than 32,767 visible items: the visible list, the tooltip map and the tools hold them
// all.
TEST(OverviewScrolling, MoreThan32767VisibleItems) {
  ItemModel model(33000, 1);
  HWND w = model.window();
  OverviewControl* c = model.control();
  c->styleCopy |= 0x2;
  c->frameImageRect = RECT{0, 0, 1, 1};
  ovtest::SetFrame(w, 1, 1, 0, 0);
  Send(w, OVM_SHOWSCROLLBARS, 0);
  ASSERT_EQ(c->tooltipCount, 33000);
  EXPECT_EQ(c->tooltipItems[32999], 32999);
  EXPECT_EQ(SendMessageA(c->tooltip, TTM_GETTOOLCOUNT, 0, 0), 33000);
  HitTestInfo info;
  POINT p{4 + 100, 4 + 2};
  EXPECT_EQ(LOWORD(Send(w, OVM_HITTESTEX, MAKELONG(p.x, p.y), Ptr(&info))), 2);
  EXPECT_EQ(info.index, 2 * c->cellsPerLineInForce + 100);
}

}  // namespace

namespace {

// A worker's scrolling request runs on the control's thread, which owns the origin.
TEST(OverviewScrolling, WorkersScrollThroughTheControlsThread) {
  ovtest::ItemModel model(100, 2);
  HWND w = model.window();
  OverviewControl* c = model.control();
  std::atomic<bool> done{false};
  LRESULT result = 0;
  std::thread worker([&] {
    result = kqSendMsg(w, OVM_SCROLLTOITEM, 90, MAKELONG(0x10, 1));
    done = true;
  });
  EXPECT_TRUE(pftest::PumpMessagesUntil([&] { return done.load(); }));
  worker.join();
  EXPECT_EQ(result, MAKELONG(0, 1));
  EXPECT_GT(c->originY, 0);
  EXPECT_EQ(ovtest::Send(w, OVM_SHOWSCROLLBARS, 0), 0);  // clamped and valid on its thread
}

}  // namespace

}  // namespace scroll_test
