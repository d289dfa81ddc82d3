// Focus and selection through the control's messages, with the notifications its owner gets.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "message_pump.h"
#include "view_support.h"

namespace selection_test {  // one unity batch may hold several test files

// Allocation failure on demand: the test executable's kqRealloc stands in front of the
// allocator's for the whole process and fails while `g_failRealloc` is set.
static std::atomic<bool> g_failRealloc{false};
extern "C" int kqRealloc(HWND hwnd, int size, LPVOID ppv) {
  using Fn = int (*)(HWND, int, LPVOID);
  static Fn real = reinterpret_cast<Fn>(dlsym(RTLD_NEXT, "kqRealloc"));
  if (g_failRealloc) return 0;
  return real(hwnd, size, ppv);
}

namespace {

using ovtest::Host;
using ovtest::ItemModel;
using ovtest::Ptr;
using ovtest::Send;

// A child control of a recording host: 10 items, 4 per line.
struct Fixture {
  explicit Fixture(int count = 10, DWORD style = 0)
      : model(count, 2, true, IMGTYPE_JPEG, WS_CHILD | WS_VISIBLE | style, host.window()) {
    w = model.window();
    c = model.control();
    ovtest::SetPerLine(w, 4);
  }
  std::vector<int> Selected() const {
    std::vector<int> out(static_cast<size_t>(Send(w, OVM_GETSELITEMS)));
    Send(w, OVM_GETSELITEMS, out.size(), Ptr(out.data()));
    return out;
  }
  // The selection invariant: ascending distinct indices, each mirrored by its item's flag.
  void ExpectInvariant() const {
    int marked = 0;
    for (int i = 0; i < c->itemCount; ++i) marked += c->items[i]->selected;
    EXPECT_EQ(marked, c->selection.count);
    for (int k = 0; k < c->selection.count; ++k) {
      EXPECT_EQ(c->items[c->selection.items[k]]->selected, 1);
      if (k) {
        EXPECT_LT(c->selection.items[k - 1], c->selection.items[k]);
      }
    }
  }
  Host host;
  ItemModel model;
  HWND w;
  OverviewControl* c;
};

using V = std::vector<int>;

TEST(OverviewSelection, FocusFlagsSelectToggleAndExtend) {
  Fixture f;
  HWND w = f.w;
  // A plain click: exactly that item, and it becomes the anchor.
  EXPECT_EQ(Send(w, OVM_SETFOCUSITEM, 5, MAKELONG(1, 0)), -1);
  EXPECT_EQ(f.Selected(), V({5}));
  EXPECT_EQ(Send(w, OVM_GETANCHOR), 5);
  EXPECT_EQ(Send(w, OVM_GETFOCUSITEM), 5);
  EXPECT_EQ(f.host.Count(OVN_FOCUSCHANGED), 1);
  EXPECT_EQ(f.host.Count(OVN_SELCHANGED), 1);
  // 0x24: the rectangle of cells between the anchor's cell (1, 1) and item 2's cell (2, 0),
  // and the anchor stays.
  Send(w, OVM_SETFOCUSITEM, 2, MAKELONG(0, 0x24));
  EXPECT_EQ(f.Selected(), V({1, 2, 5, 6}));
  EXPECT_EQ(Send(w, OVM_GETANCHOR), 5);
  // 0x12 on a selected item deselects it and keeps the others.
  Send(w, OVM_SETFOCUSITEM, 6, MAKELONG(0, 0x12));
  EXPECT_EQ(f.Selected(), V({1, 2, 5}));
  Send(w, OVM_SETFOCUSITEM, 9, MAKELONG(0, 0x12));
  EXPECT_EQ(f.Selected(), V({1, 2, 5, 9}));
  // 0x11: focus only, the selection stays.
  Send(w, OVM_SETFOCUSITEM, 0, MAKELONG(0, 0x11));
  EXPECT_EQ(f.Selected(), V({1, 2, 5, 9}));
  EXPECT_EQ(Send(w, OVM_GETFOCUSROW), 0);
  // -1 deselects everything unless the keep flag is set.
  Send(w, OVM_SETFOCUSITEM, -1, MAKELONG(0, 0x10));
  EXPECT_EQ(f.Selected(), V({1, 2, 5, 9}));
  Send(w, OVM_SETFOCUSITEM, -1, MAKELONG(0, 0));
  EXPECT_TRUE(f.Selected().empty());
  EXPECT_EQ(Send(w, OVM_GETFOCUSROW), -1);
  EXPECT_EQ(f.c->selection.items, nullptr);
  // Out of range: nothing happens.
  EXPECT_EQ(Send(w, OVM_SETFOCUSITEM, 10, 0), -1);
  f.ExpectInvariant();
}

TEST(OverviewSelection, SelectionStyles) {
  {
    Fixture f(10, 0x8);  // single selection: Ctrl and Shift clicks are plain clicks
    Send(f.w, OVM_SETFOCUSITEM, 1, 0);
    Send(f.w, OVM_SETFOCUSITEM, 3, MAKELONG(0, 0x12));
    EXPECT_EQ(f.Selected(), V({3}));
    Send(f.w, OVM_SETFOCUSITEM, 6, MAKELONG(0, 0x24));
    EXPECT_EQ(f.Selected(), V({6}));
  }
  {
    Fixture f(10, 0x200);  // focus changes never touch the selection or the anchor
    Send(f.w, OVM_SELECTITEM, 4, 1);
    Send(f.w, OVM_SETANCHOR, 7);
    Send(f.w, OVM_SETFOCUSITEM, 1, 0);
    EXPECT_EQ(f.Selected(), V({4}));
    EXPECT_EQ(Send(f.w, OVM_GETANCHOR), 7);
    EXPECT_EQ(Send(f.w, OVM_GETFOCUSITEM), 1);
  }
  {
    Fixture f(10, 0x400);  // no focus item
    Send(f.w, OVM_SETFOCUSITEM, 3, 0);
    EXPECT_EQ(Send(f.w, OVM_GETFOCUSITEM), -1);
    EXPECT_EQ(f.Selected(), V({3}));
  }
}

TEST(OverviewSelection, SelectItemAllAndRanges) {
  Fixture f;
  HWND w = f.w;
  EXPECT_EQ(Send(w, OVM_SELECTITEM, 3, MAKELONG(1, 1)), 1);
  EXPECT_EQ(Send(w, OVM_SELECTITEM, 3, MAKELONG(1, 1)), 0);
  EXPECT_EQ(Send(w, OVM_SELECTITEM, 10, 1), 0);
  EXPECT_EQ(Send(w, OVM_ISSELECTED, 3), 1);
  EXPECT_EQ(Send(w, OVM_SELECTALL, MAKELONG(1, 1)), 1);
  EXPECT_EQ(Send(w, OVM_GETSELITEMS), 10);
  int two[2];
  EXPECT_EQ(Send(w, OVM_GETSELITEMS, 2, Ptr(two)), 2);
  EXPECT_EQ(two[0], 0);
  EXPECT_EQ(two[1], 1);
  int* array = nullptr;
  EXPECT_EQ(Send(w, OVM_GETSELCOUNT, 0, Ptr(&array)), 10);
  EXPECT_EQ(array, f.c->selection.items);
  // A run from the anchor, keeping what lies outside it; then one without keeping.
  Send(w, OVM_SELECTALL, MAKELONG(0, 0));
  Send(w, OVM_SETANCHOR, 2);
  SelectRange run{4, 0, 1};
  EXPECT_EQ(Send(w, OVM_SELECTRANGE, reinterpret_cast<WPARAM>(&run), 1), 1);
  EXPECT_EQ(f.Selected(), V({2, 3, 4}));
  Send(w, OVM_SETANCHOR, 8);
  SelectRange replace{9, 0, 0};
  Send(w, OVM_SELECTRANGE, reinterpret_cast<WPARAM>(&replace), 1);
  EXPECT_EQ(f.Selected(), V({8, 9}));
  SelectRange negative{-3, 0, 0};
  Send(w, OVM_SETANCHOR, -1);
  EXPECT_EQ(Send(w, OVM_SELECTRANGE, reinterpret_cast<WPARAM>(&negative), 1), 0);
  EXPECT_EQ(Send(w, OVM_SELECTRANGE, 0, 1), 0);
  EXPECT_EQ(Send(w, OVM_SETANCHOR, -2), 0);
  f.ExpectInvariant();
}

TEST(OverviewSelection, SelectAllOnAnEmptyControlAnswersZeroQuietly) {
  Fixture f(0);
  EXPECT_EQ(Send(f.w, OVM_SELECTALL, MAKELONG(0, 1)), 0);
  EXPECT_EQ(f.host.Count(OVN_SELCHANGED), 0);
}

TEST(OverviewSelection, RowsAndColumns) {
  // Column-major, 4 cells per column, 24 items: 6 columns of 4 rows.
  Fixture f(24, 0x1);
  HWND w = f.w;
  int rows[] = {1, 2};
  SortedList list{2, rows, 0};
  Send(w, OVM_SELECTROWS, reinterpret_cast<WPARAM>(&list), MAKELONG(1, 1));
  std::vector<int> expected;
  for (int column = 0; column < 6; ++column)
    for (int row : rows) expected.push_back(column * 4 + row);
  EXPECT_EQ(f.Selected(), expected);
  EXPECT_EQ(f.host.Count(OVN_SELCHANGED), 1);
  int out[8];
  EXPECT_EQ(Send(w, OVM_GETSELROWS, 8, Ptr(out)), 2);
  EXPECT_EQ(out[1], 2);
  EXPECT_EQ(Send(w, OVM_GETSELCOLUMNS, 0, 0), 6);
  // Columns of a column-major grid are runs of indices.
  int columns[] = {4};
  SortedList one{1, columns, 0};
  Send(w, OVM_SELECTCOLUMNS, reinterpret_cast<WPARAM>(&one), 1);
  EXPECT_EQ(f.Selected(), V({16, 17, 18, 19}));
  f.ExpectInvariant();

  // Rows 1, 2 and 5 of a column-major grid with 8 rows: nothing of rows 3 and 4.
  Fixture g(40, 0x1);
  ovtest::SetPerLine(g.w, 8);
  int picked[] = {1, 2, 5};
  SortedList three{3, picked, 0};
  Send(g.w, OVM_SELECTROWS, reinterpret_cast<WPARAM>(&three), 1);
  for (int index : g.Selected()) {
    int row = index % 8;
    EXPECT_TRUE(row == 1 || row == 2 || row == 5) << index;
  }
  EXPECT_EQ(g.Selected().size(), 15u);
}

TEST(OverviewSelection, SearchSorted) {
  Fixture f;
  int values[] = {1, 3, 7};
  struct Case {
    int value, result, insert;
  } cases[] = {{4, -1, 2}, {0, -1, 0}, {9, -1, 3}, {3, 1, 1}, {7, 2, 2}};
  for (const Case& k : cases) {
    SortedList list{3, values, -9};
    EXPECT_EQ(Send(f.w, OVM_SEARCHSORTED, k.value, Ptr(&list)), k.result) << k.value;
    EXPECT_EQ(list.third, k.insert) << k.value;
  }
  SortedList empty{0, values, -9};
  EXPECT_EQ(Send(f.w, OVM_SEARCHSORTED, 5, Ptr(&empty)), -1);
  EXPECT_EQ(empty.third, 0);
  EXPECT_EQ(Send(f.w, OVM_SEARCHSORTED, 5, 0), -1);
}

// When the array cannot grow, no item stays marked that the array does not hold.
TEST(OverviewSelection, FailedGrowthUnmarksEverything) {
  Fixture f(200);
  HWND w = f.w;
  for (int i = 0; i < 60; i += 2) Send(w, OVM_SELECTITEM, i, 1);
  ASSERT_EQ(f.c->selection.count, 30);
  Send(w, OVM_SETANCHOR, 100);
  SelectRange big{199, 0, 1};
  g_failRealloc = true;
  LRESULT result = Send(w, OVM_SELECTRANGE, reinterpret_cast<WPARAM>(&big), 1);
  g_failRealloc = false;
  EXPECT_EQ(result, 0);
  EXPECT_EQ(f.c->selection.count, 0);
  EXPECT_EQ(f.c->selection.capacity, 0);
  f.ExpectInvariant();
  // The control goes on working.
  Send(w, OVM_SELECTITEM, 7, 1);
  EXPECT_EQ(f.Selected(), V({7}));
  f.ExpectInvariant();
}

// Selection changes invalidate only the changed cells' frames inside the view.
TEST(OverviewSelection, RepaintsTheChangedCells) {
  Fixture f;
  HWND w = f.w;
  Send(w, OVM_SHOWSCROLLBARS, 0);
  ValidateRect(w, nullptr);
  f.c->items[5]->paintFlags[0] = 1;  // a valid cached cell
  Send(w, OVM_SELECTITEM, 5, 1);
  RECT update, frame;
  ASSERT_TRUE(GetUpdateRect(w, &update, FALSE));
  Send(w, OVM_GETCELLRECT, 5, Ptr(&frame));
  POINT corner{frame.left, frame.top};
  Send(w, OVM_VIEWTOCLIENT, 1, Ptr(&corner));
  EXPECT_EQ(update.left, corner.x);
  EXPECT_EQ(update.top, corner.y);
  EXPECT_EQ(update.right - update.left, 96);
  EXPECT_EQ(f.c->items[5]->paintFlags[0], 0);
}

}  // namespace

namespace {

// A worker changes the selection while the control's thread scrolls: the selection stays
// whole and every item flag matches it (run under the tsan preset for the races).
TEST(OverviewSelection, AWorkerSelectsWhileTheControlScrolls) {
  Fixture f(400);
  HWND w = f.w;
  Send(w, OVM_SHOWSCROLLBARS, 0);
  std::atomic<bool> done{false};
  std::thread worker([&] {
    for (int i = 0; i < 400; i += 3) kqSendMsg(w, OVM_SELECTITEM, i, 1);
    for (int i = 0; i < 400; i += 6) kqSendMsg(w, OVM_SELECTITEM, i, 0);
    done = true;
  });
  int steps = 0;
  EXPECT_TRUE(pftest::PumpMessagesUntil([&] {
    SendMessageA(w, WM_VSCROLL, (++steps / 20) % 2 ? SB_LINEUP : SB_LINEDOWN, 0);
    return done.load();
  }));
  worker.join();
  std::vector<int> expected;
  for (int i = 3; i < 400; i += 6) expected.push_back(i);
  EXPECT_EQ(f.Selected(), expected);
  f.ExpectInvariant();
}

}  // namespace

namespace {

std::vector<COLORREF> FramePixels(HWND w, int index) {
  RECT cell;
  Send(w, OVM_GETCELLFRAMERECT, index, Ptr(&cell));
  POINT at{cell.left, cell.top};
  HDC dc = reinterpret_cast<HDC>(Send(w, OVM_GETCELLBITMAPAT, 0, Ptr(&at)));
  std::vector<COLORREF> pixels;
  if (!dc) return pixels;
  for (int y = 0; y < 120; ++y)
    for (int x = 0; x < 96; ++x) pixels.push_back(GetPixel(dc, at.x + x, at.y + y));
  return pixels;
}

// The focus rectangle is drawn into the cached cell by inversion: drawn again, it is gone.
TEST(OverviewSelection, FocusRectangleComesAndGoesInTheCachedCell) {
  ItemModel model(10, 2);
  HWND w = model.window();
  OverviewControl* c = model.control();
  HDC screen = GetDC(nullptr);
  HDC dc = CreateCompatibleDC(screen);
  HBITMAP bitmap = CreateCompatibleBitmap(screen, 1024, 768);
  HGDIOBJ old = SelectObject(dc, bitmap);
  RECT all{0, 0, 1024, 768};
  kqImageOV_Paint(w, dc, &all);
  ASSERT_EQ(c->items[0]->paintFlags[0], 1);
  std::vector<COLORREF> plain = FramePixels(w, 0);
  ASSERT_FALSE(plain.empty());
  Send(w, OVM_SETFOCUSITEM, 0, MAKELONG(0, 0x11));
  EXPECT_EQ(c->items[0]->paintFlags[1], 1);
  EXPECT_NE(FramePixels(w, 0), plain);
  Send(w, OVM_SETFOCUSITEM, 1, MAKELONG(0, 0x11));
  EXPECT_EQ(c->items[0]->paintFlags[1], 0);
  EXPECT_EQ(FramePixels(w, 0), plain);
  SelectObject(dc, old);
  DeleteObject(bitmap);
  DeleteDC(dc);
  ReleaseDC(nullptr, screen);
}

}  // namespace

}  // namespace selection_test
