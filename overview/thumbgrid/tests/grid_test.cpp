// The grid arithmetic on its own: orders, last lines, cell ranges and rectangle queries,
// checked against a brute-force walk over every cell.
#include <gtest/gtest.h>

#include <climits>
#include <vector>

#include "grid.h"

namespace thumbgrid {
namespace grid_test {  // one unity batch may hold several test files
namespace {

// Frame 96 x 120, image 3, 15, 93, 105, gap 0, 4: the default portrait layout.
OvGrid Portrait(int count, int perLine, bool colMajor) {
  OvGrid g;
  g.count = count;
  g.perLine = perLine;
  g.colMajor = colMajor;
  g.cellW = g.frameW = 96;
  g.cellH = g.frameH = 120;
  g.gapX = 0;
  g.gapY = 4;
  g.pitchX = 96;
  g.pitchY = 124;
  g.image = RECT{3, 15, 93, 105};
  return g;
}

TEST(GridTest, TenItemsFourPerLineInBothOrders) {
  OvGrid rows = Portrait(10, 4, false);
  EXPECT_EQ(rows.Rows(), 3);
  EXPECT_EQ(rows.Columns(), 4);
  int lastRows[] = {2, 2, 1, 1};
  for (int c = 0; c < 4; ++c) EXPECT_EQ(rows.LastRow(c), lastRows[c]) << c;
  EXPECT_EQ(rows.LastRow(4), -1);
  EXPECT_EQ(rows.LastColumn(0), 3);
  EXPECT_EQ(rows.LastColumn(1), 3);
  EXPECT_EQ(rows.LastColumn(2), 1);
  EXPECT_EQ(rows.LastColumn(3), -1);
  EXPECT_EQ(rows.CellToIndex(3, 2), 11);
  int c, r;
  EXPECT_EQ(rows.IndexToCell(11, &c, &r), 0);
  EXPECT_EQ(c, 3);
  EXPECT_EQ(r, 2);
  EXPECT_EQ(rows.IndexToCell(-1, &c, &r), -1);
  EXPECT_EQ(rows.CellToIndex(4, 0), -1);

  OvGrid cols = Portrait(10, 4, true);
  EXPECT_EQ(cols.Rows(), 4);
  EXPECT_EQ(cols.Columns(), 3);
  EXPECT_EQ(cols.CellToIndex(2, 1), 9);
  EXPECT_EQ(cols.LastRow(2), 1);
  EXPECT_EQ(cols.LastColumn(1), 2);
  EXPECT_EQ(cols.LastColumn(2), 1);
}

TEST(GridTest, EmptyGridExtentIsMinusTheGaps) {
  OvGrid g = Portrait(0, 6, false);
  EXPECT_EQ(g.Rows(), 0);
  EXPECT_EQ(g.Columns(), 0);
  RECT e = g.Extent();
  EXPECT_EQ(e.right, 0);
  EXPECT_EQ(e.bottom, -4);
}

// Lines times pitch past INT_MAX: the extent ends at INT_MAX instead of wrapping.
TEST(GridTest, ExtentPastIntMaxEndsThere) {
  const struct {
    int count, perLine;
    bool colMajor;
    int pitch, gap;  // across the lines: x for column-major, y for row-major
    LONG end;
  } kCases[] = {
      {3, 1, true, 96, 0, 288},
      {10, 1, true, 1073741946, 1073741824, INT_MAX},
      {30000, 1, true, 100000, 4, INT_MAX},
      {20000, 1, false, 200000, 4, INT_MAX},
      {20000, 1, false, 100000, 4, 20000 * 100000 - 4},
  };
  for (const auto& k : kCases) {
    OvGrid g = Portrait(k.count, k.perLine, k.colMajor);
    (k.colMajor ? g.pitchX : g.pitchY) = k.pitch;
    (k.colMajor ? g.gapX : g.gapY) = k.gap;
    RECT e = g.Extent();
    EXPECT_EQ(k.colMajor ? e.right : e.bottom, k.end) << k.count << " " << k.pitch;
  }
}

TEST(GridTest, RowFromYInGapAndBeyond) {
  OvGrid g = Portrait(10, 4, false);
  EXPECT_EQ(g.RowFromY(121, true, false), -1);  // the gap below row 0
  EXPECT_EQ(g.RowFromY(121, false, false), 0);
  EXPECT_EQ(g.RowFromY(124, true, false), 1);
  EXPECT_EQ(g.RowFromY(-1, false, true), -1);
  EXPECT_EQ(g.RowFromY(124 * 5, false, false), -1);
  EXPECT_EQ(g.RowFromY(124 * 5, false, true), 5);
}

// Every cell of a range whose index is an item, walked line by line.
std::vector<int> Walk(const OvGrid& g, RECT r) {
  std::vector<int> out;
  int lines = g.colMajor ? r.right - r.left : r.bottom - r.top;
  for (int l = 0; l <= lines; ++l)
    for (int p = 0; p <= (g.colMajor ? r.bottom - r.top : r.right - r.left); ++p) {
      int index =
          g.colMajor ? g.CellToIndex(r.left + l, r.top + p) : g.CellToIndex(r.left + p, r.top + l);
      if (index >= 0 && index < g.count) out.push_back(index);
    }
  return out;
}

TEST(GridTest, ItemsInCellsMatchesAWalkOverEveryRange) {
  for (bool colMajor : {false, true}) {
    for (int count : {1, 7, 10, 12}) {
      OvGrid g = Portrait(count, 4, colMajor);
      for (int t = 0; t < g.Rows(); ++t)
        for (int b = t; b < g.Rows(); ++b)
          for (int l = 0; l < g.Columns(); ++l)
            for (int r = l; r < g.Columns(); ++r) {
              RECT range{l, t, r, b};
              std::vector<int> expected = Walk(g, range);
              std::vector<int> got(static_cast<size_t>(g.ItemsInCells(&range, nullptr)));
              g.ItemsInCells(&range, got.data());
              EXPECT_EQ(got, expected) << colMajor << " " << count << " " << l << t << r << b;
            }
    }
  }
  OvGrid g = Portrait(10, 4, false);
  RECT reversed{2, 0, 1, 0};
  EXPECT_EQ(g.ItemsInCells(&reversed, nullptr), 0);
  RECT outside{0, 5, 3, 7};
  EXPECT_EQ(g.ItemsInCells(&outside, nullptr), 0);
}

TEST(GridTest, ClipCellRange) {
  OvGrid g = Portrait(10, 4, false);
  RECT b{-2, -1, 9, 9};
  EXPECT_EQ(g.ClipCellRange(nullptr, &b), 1);
  EXPECT_EQ(b.left, 0);
  EXPECT_EQ(b.top, 0);
  EXPECT_EQ(b.right, 3);
  EXPECT_EQ(b.bottom, 2);
  RECT a{1, 1, 2, 2}, c{2, 2, 5, 5};
  EXPECT_EQ(g.ClipCellRange(&a, &c), 1);
  EXPECT_EQ(c.left, 2);
  EXPECT_EQ(c.right, 2);
  RECT reversed{3, 0, 1, 0};
  EXPECT_EQ(g.ClipCellRange(nullptr, &reversed), -1);
  EXPECT_EQ(reversed.left, 1);  // put in order before it is refused
  RECT far{5, 5, 6, 6};
  EXPECT_EQ(g.ClipCellRange(nullptr, &far), 0);
}

TEST(GridTest, RectangleQueries) {
  OvGrid g = Portrait(10, 4, false);
  RECT range;
  // Wholly inside the gap below row 0.
  EXPECT_EQ(g.CellsInRect(CellTest::kTouching, RECT{10, 121, 50, 123}, &range), 0);
  // Exactly one cell.
  EXPECT_EQ(g.CellsInRect(CellTest::kInside, RECT{96, 124, 96 + 95, 124 + 119}, &range), 1);
  EXPECT_EQ(range.left, 1);
  EXPECT_EQ(range.top, 1);
  EXPECT_EQ(range.right, 1);
  EXPECT_EQ(range.bottom, 1);
  // One pixel less is no cell.
  EXPECT_EQ(g.CellsInRect(CellTest::kInside, RECT{96, 124, 96 + 94, 124 + 119}, &range), 0);
  // Touching the frame border outside the image area is no image.
  EXPECT_EQ(g.CellsInRect(CellTest::kImageTouching, RECT{0, 0, 2, 14}, &range), 0);
  EXPECT_EQ(g.CellsInRect(CellTest::kImageTouching, RECT{0, 0, 3, 15}, &range), 1);
  EXPECT_EQ(g.CellsInRect(CellTest::kImageInside, RECT{3, 15, 92, 104}, &range), 1);
  EXPECT_EQ(g.CellsInRect(CellTest::kImageInside, RECT{4, 15, 92, 104}, &range), 0);
  // Reversed or wholly negative rectangles.
  EXPECT_EQ(g.CellsInRect(CellTest::kTouching, RECT{50, 0, 10, 10}, &range), 0);
  EXPECT_EQ(g.CellsInRect(CellTest::kTouching, RECT{-20, -20, -1, 10}, &range), 0);
}

TEST(GridTest, IntersectAndNormalize) {
  RECT b{30, 12, 15, 5};
  EXPECT_EQ(NormalizeRect(&b), 3);
  EXPECT_EQ(NormalizeRect(&b), 0);
  RECT a{0, 0, 20, 20}, c{10, 10, 40, 40};
  EXPECT_EQ(IntersectRect(&a, &c), 1);
  EXPECT_EQ(c.right, 20);
  RECT d{25, 25, 30, 30};
  EXPECT_EQ(IntersectRect(&a, &d), 0);
  EXPECT_EQ(d.left, 25);
  RECT reversed{5, 5, 1, 1};
  EXPECT_EQ(IntersectRect(&a, &reversed), -1);
  EXPECT_EQ(reversed.left, 1);
  EXPECT_EQ(IntersectRect(nullptr, &c), -1);
}

}  // namespace
}  // namespace grid_test
}  // namespace thumbgrid
