// Display state and cache sizing, and the cell bitmap cache sliding over the items.
#include <gtest/gtest.h>
#include <windows.h>

#include "item_model.h"
#include "paint.h"
#include "paint_fixture.h"

namespace display_cache_test {  // one unity batch may hold several test files

namespace {

// Gives the control cells of `pitch` pixels (no gap) and checks the look once.
void SetPitch(OverviewControl* c, HWND hwnd, int pitch) {
  c->metrics.cellWidth = c->metrics.cellHeight = pitch;
  c->gapX = c->gapY = 0;
  kqSendMsg(hwnd, OVM_UPDATEDISPLAYINFO, 0, 0);
}

int StaleCount(const OverviewControl* c) {
  int n = 0;
  for (int i = 0; i < c->itemCount; ++i)
    if (c->items[i] && !CellValid(c->items[i])) ++n;
  return n;
}

void MarkAllValid(OverviewControl* c) {
  for (int i = 0; i < c->itemCount; ++i)
    if (c->items[i]) CellValid(c->items[i]) = 1;
}

LRESULT Request(HWND hwnd, int first, int count) {
  PaintCacheRequest r{count, first, nullptr};
  return kqSendMsg(hwnd, OVM_UPDATEBKCACHE, 0, reinterpret_cast<LPARAM>(&r));
}

TEST(OverviewDisplay, DeepDisplayIsRecordedAs24WithoutAPalette) {
  ovpainttest::Control ctl;
  OverviewControl* c = ctl.record();
  EXPECT_EQ(c->displayDepth, 24);
  EXPECT_EQ(c->palette, nullptr);
  // The check made at creation took the look: asking again changes nothing.
  EXPECT_EQ(ctl.Send(OVM_UPDATEDISPLAYINFO), 1);
  c->displayDepth = 0;  // as OVM_SETPALETTE leaves it
  EXPECT_EQ(ctl.Send(OVM_UPDATEDISPLAYINFO), 2);
}

TEST(OverviewDisplay, CellsThatFitChooseTheCacheMode) {
  const struct {
    int pitch, rows, columns, cells, oneBitmap;
  } cases[] = {{90, 10, 13, 130, 0}, {60, 14, 19, 266, 1}};
  for (const auto& k : cases) {
    ovpainttest::Control ctl;
    OverviewControl* c = ctl.record();
    SetPitch(c, ctl.hwnd, k.pitch);
    EXPECT_EQ(c->cellsThatFit, k.cells) << k.pitch;
    EXPECT_EQ(c->cellCache.rows, k.rows);
    EXPECT_EQ(c->cellCache.columns, k.columns);
    EXPECT_EQ(c->cellCache.oneBitmap, k.oneBitmap);
    EXPECT_GE(c->tooltipCapacity, k.cells);
    EXPECT_EQ(c->keepLimit, k.cells);
  }
}

TEST(OverviewDisplay, MaximumItemCountLimitsTheCellsThatFit) {
  ovtest::ItemModel model(3, 3);
  OverviewControl* c = model.control();
  c->maxItemCount = 5;
  SetPitch(c, model.window(), 30);
  EXPECT_EQ(c->cellsThatFit, 25);
  EXPECT_EQ(c->cellCache.rows, 5);
  EXPECT_EQ(c->cellCache.columns, 5);
}

TEST(OverviewDisplay, SelectionWidthChangesRedrawOnlyWhatTheyMust) {
  ovtest::ItemModel model(10, 2);
  OverviewControl* c = model.control();
  HWND hwnd = model.window();
  SetPitch(c, hwnd, 90);
  ASSERT_EQ(Request(hwnd, 0, 10), 1);
  c->items[2]->selected = c->items[5]->selected = 1;
  const struct {
    DWORD from, to;
    LRESULT answer;
    int stale;
  } cases[] = {{1, 0, 1, 0}, {1, 3, 2, 2}, {3, 3, 1, 0}};
  for (const auto& k : cases) {
    c->selFrameWidth = k.from;
    kqSendMsg(hwnd, OVM_UPDATEDISPLAYINFO, 0, 0);
    MarkAllValid(c);
    c->selFrameWidth = k.to;
    EXPECT_EQ(kqSendMsg(hwnd, OVM_UPDATEDISPLAYINFO, 0, 0), k.answer) << k.from << "->" << k.to;
    EXPECT_EQ(StaleCount(c), k.stale) << k.from << "->" << k.to;
  }
  // Any other change of the look redraws every cached cell.
  MarkAllValid(c);
  c->imageAreaColor ^= 0x010101;
  EXPECT_EQ(kqSendMsg(hwnd, OVM_UPDATEDISPLAYINFO, 0, 0), 2);
  EXPECT_EQ(StaleCount(c), 10);
}

TEST(OverviewCellCache, SlidesAndReusesBitmaps) {
  ovtest::ItemModel model(100, 2);
  OverviewControl* c = model.control();
  HWND hwnd = model.window();
  SetPitch(c, hwnd, 300);  // 4 rows and 5 columns fit: a per-cell cache of 20
  ASSERT_EQ(c->cacheCapacity, 20);
  ASSERT_EQ(Request(hwnd, 0, 20), 1);
  EXPECT_EQ(c->cellCache.count, 20);
  MarkAllValid(c);
  const DWORD objects = PfGdiObjectCount();
  EXPECT_EQ(Request(hwnd, 5, 10), 1);  // already cached: nothing changes
  EXPECT_EQ(StaleCount(c), 0);
  ASSERT_EQ(Request(hwnd, 4, 20), 1);
  EXPECT_EQ(c->cellCache.first, 4);
  EXPECT_EQ(c->cellCache.count, 20);
  EXPECT_EQ(PfGdiObjectCount(), objects);  // the pictures of 0-3 went to 20-23
  EXPECT_EQ(StaleCount(c), 8);
  for (int i : {0, 1, 2, 3, 20, 21, 22, 23}) EXPECT_EQ(CellValid(c->items[i]), 0) << i;

  // Below the capacity the window grows instead: four new cells.
  SetPitch(c, hwnd, 90);
  ASSERT_EQ(c->cacheCapacity, 130);
  ASSERT_EQ(Request(hwnd, 0, 20), 1);
  const DWORD before = PfGdiObjectCount();
  ASSERT_EQ(Request(hwnd, 4, 20), 1);
  EXPECT_EQ(c->cellCache.first, 0);
  EXPECT_EQ(c->cellCache.count, 24);
  EXPECT_EQ(PfGdiObjectCount(), before + 8);  // a DC and a bitmap each

  EXPECT_EQ(Request(hwnd, 100, 5), 0);  // beyond the last item
  ASSERT_EQ(Request(hwnd, -3, 4), 1);   // a negative first index starts at 0
  EXPECT_EQ(c->cellCache.first, 0);
}

TEST(OverviewCellCache, OneSharedBitmapHoldsAtMostItsSlots) {
  ovtest::ItemModel model(400, 2);
  OverviewControl* c = model.control();
  HWND hwnd = model.window();
  SetPitch(c, hwnd, 60);
  ASSERT_EQ(c->cellCache.oneBitmap, 1);
  ASSERT_EQ(Request(hwnd, 0, 300), 1);
  EXPECT_EQ(c->cellCache.count, 266);
  // A slide by one page reuses the slots of the cells that left.
  ASSERT_EQ(Request(hwnd, 100, 266), 1);
  EXPECT_EQ(c->cellCache.first, 100);
  int offset[2] = {-1, -1};
  EXPECT_EQ(kqSendMsg(hwnd, OVM_GETCELLBITMAP, 99, reinterpret_cast<LPARAM>(offset)), 0);
  HDC dc = reinterpret_cast<HDC>(
      kqSendMsg(hwnd, OVM_GETCELLBITMAP, 150, reinterpret_cast<LPARAM>(offset)));
  EXPECT_EQ(dc, c->cellCache.sharedDC);
  const int slot = c->cellCache.slotTable[50];
  EXPECT_EQ(offset[0], 60 * (slot % 19));
  EXPECT_EQ(offset[1], 60 * (slot / 19));
}

TEST(OverviewCellCache, ThumbnailsOfCellsThatLeftAreDroppedBeyondTheKeepLimit) {
  ovtest::ItemModel model(60, 3);
  OverviewControl* c = model.control();
  HWND hwnd = model.window();
  SetPitch(c, hwnd, 500);  // 3 rows and 4 columns fit: 12 cells, keep limit 12
  ASSERT_EQ(c->keepLimit, 12);
  ASSERT_EQ(Request(hwnd, 0, 12), 1);
  for (int i = 0; i < 20; ++i) ASSERT_EQ(kqSendMsg(hwnd, OVM_LOADITEMTHUMB, i, 0), 1);
  EXPECT_EQ(c->keptCount, 20);
  ASSERT_EQ(Request(hwnd, 12, 12), 1);
  EXPECT_EQ(c->keptCount, 12);  // only as many as needed, from the cells that left
  for (int i = 12; i < 20; ++i) EXPECT_NE(c->items[i]->thumb, nullptr) << i;
}

}  // namespace

}  // namespace display_cache_test
