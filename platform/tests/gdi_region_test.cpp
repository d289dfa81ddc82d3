// Regions and clipping, checked pixel by pixel against plain set arithmetic.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>
#include <vector>

#include "gdi_support.h"
#include "windows.h"

namespace gdi_region_test {  // one unity batch may hold several test files

using pftest::Canvas;

namespace {

// Checks region and clipping calls by working out the expected pixels separately and comparing
// them one by one. The region tests combine shapes and query the result with PtInRegion, while the
// clipping tests draw on a Canvas and read its pixels back. Rectangles are half-open throughout,
// as in this helper: left and top belong to the rectangle, right and bottom do not. A region
// handle that receives a result has to exist before the call, which is why empty regions are
// created first.
bool InRect(const RECT& r, int x, int y) {
  return x >= r.left && x < r.right && y >= r.top && y < r.bottom;
}

TEST(Regions, CombineMatchesSetArithmetic) {
  const RECT a1{2, 2, 12, 9}, a2{8, 5, 16, 14};  // region A: two overlapping rectangles
  const RECT b{5, 0, 10, 20};
  struct Op {
    int mode;
    std::function<bool(bool, bool)> f;
  } ops[] = {{RGN_AND, [](bool a, bool b) { return a && b; }},
             {RGN_OR, [](bool a, bool b) { return a || b; }},
             {RGN_XOR, [](bool a, bool b) { return a != b; }},
             {RGN_DIFF, [](bool a, bool b) { return a && !b; }},
             {RGN_COPY, [](bool a, bool) { return a; }}};
  HRGN ra = CreateRectRgnIndirect(&a1);
  HRGN tmp = CreateRectRgnIndirect(&a2);
  // The destination is also a source here, which CombineRgn allows; the L-like union cannot be one
  // rectangle.
  EXPECT_EQ(CombineRgn(ra, ra, tmp, RGN_OR), COMPLEXREGION);
  HRGN rb = CreateRectRgnIndirect(&b);
  for (auto& op : ops) {
    HRGN out = CreateRectRgn(0, 0, 0, 0);
    int kind = CombineRgn(out, ra, rb, op.mode);
    ASSERT_NE(kind, ERROR) << op.mode;
    int count = 0;
    // The scan goes at least one pixel past the shapes on each side: the lowest bottom is 20 and y
    // reaches 21, the furthest right is 16 and x reaches 17.
    for (int y = -1; y < 22; ++y)
      for (int x = -1; x < 18; ++x) {
        bool inA = InRect(a1, x, y) || InRect(a2, x, y), inB = InRect(b, x, y);
        bool expect = op.f(inA, inB);
        count += expect;
        EXPECT_EQ(PtInRegion(out, x, y) != FALSE, expect) << op.mode << " at " << x << "," << y;
      }
    // None of these five results is a single rectangle, so SIMPLEREGION is never expected. AND,
    // for example, gives columns 5 to 9 down to row 8, then only 8 and 9 down to row 13.
    EXPECT_EQ(kind, count == 0 ? NULLREGION : COMPLEXREGION) << op.mode;
    DeleteObject(out);
  }
  RECT box;
  EXPECT_EQ(GetRgnBox(ra, &box), COMPLEXREGION);
  EXPECT_EQ(box.left, 2);
  EXPECT_EQ(box.bottom, 14);
  EXPECT_EQ(OffsetRgn(ra, 10, 0), COMPLEXREGION);
  // The left edge moved from 2 to 12, so the old corner (2, 2) is now outside.
  EXPECT_TRUE(PtInRegion(ra, 12, 2));
  EXPECT_FALSE(PtInRegion(ra, 2, 2));
  for (HRGN h : {ra, rb, tmp}) DeleteObject(h);
}

TEST(Regions, SimpleEmptyAndEqual) {
  HRGN a = CreateRectRgn(0, 0, 4, 4), b = CreateRectRgn(4, 0, 8, 4), c = CreateRectRgn(0, 0, 8, 4);
  HRGN u = CreateRectRgn(0, 0, 0, 0);
  EXPECT_EQ(CombineRgn(u, a, b, RGN_OR), SIMPLEREGION);  // touching rectangles merge
  EXPECT_TRUE(EqualRgn(u, c));
  // They touch but share no pixel: column 3 is the last of a, column 4 the first of b.
  EXPECT_EQ(CombineRgn(u, a, b, RGN_AND), NULLREGION);
  EXPECT_EQ(CombineRgn(u, nullptr, b, RGN_AND), ERROR);
  RECT in{1, 1, 2, 2}, out{10, 10, 12, 12};
  EXPECT_TRUE(RectInRegion(a, &in));
  EXPECT_FALSE(RectInRegion(a, &out));
  EXPECT_TRUE(SetRectRgn(u, 3, 3, 1, 1));  // normalised
  EXPECT_TRUE(PtInRegion(u, 1, 1));
  HRGN e = CreateEllipticRgn(0, 0, 10, 10);
  EXPECT_TRUE(PtInRegion(e, 5, 5));
  EXPECT_FALSE(PtInRegion(e, 0, 0));
  const POINT tri[3] = {{0, 0}, {10, 0}, {0, 10}};
  HRGN p = CreatePolygonRgn(tri, 3, ALTERNATE);
  // The long side runs along x + y = 10, so (1, 1) lies inside and (8, 8) beyond it.
  EXPECT_TRUE(PtInRegion(p, 1, 1));
  EXPECT_FALSE(PtInRegion(p, 8, 8));
  for (HRGN h : {a, b, c, u, e, p}) DeleteObject(h);
}

// Chains of combinations of many-banded regions (rectangles, ellipses, triangles), each checked
// against a pixel mask built alongside, with the kind answered and the form of the result: the
// same set reached two ways gives equal regions (EqualRgn compares the rectangle lists).
TEST(Regions, RandomChainsMatchPixelMasks) {
  constexpr int kSize = 34;  // pixels -2 .. 31, past every shape
  using Mask = std::vector<bool>;
  auto apply = [](int op, bool a, bool b) {
    return op == RGN_AND ? a && b : op == RGN_OR ? a || b : op == RGN_XOR ? a != b : a && !b;
  };
  // Mask index (0, 0) stands for pixel (-2, -2), so stray pixels left of or above the origin are
  // caught too.
  auto maskOf = [&](HRGN r) {
    Mask m(kSize * kSize);
    for (int y = 0; y < kSize; ++y)
      for (int x = 0; x < kSize; ++x) m[size_t(y * kSize + x)] = PtInRegion(r, x - 2, y - 2);
    return m;
  };
  // The fixed seed repeats the same shapes on each run. Adding, removing or reordering a pick
  // changes the shapes that follow.
  std::mt19937 random(29);
  auto pick = [&](int n) { return int(random() % unsigned(n)); };
  for (int round = 0; round < 150; ++round) {
    HRGN acc = CreateRectRgn(2, 3, 20, 17);
    Mask want = maskOf(acc);
    for (int step = 0; step < 6; ++step) {
      // The added 1 keeps r above l and b above t, so no rectangle is empty. The largest r is 17 +
      // 1 + 7 = 25, or 28 for an ellipse, still within the mask.
      const int l = pick(18), t = pick(18), r = l + 1 + pick(8), b = t + 1 + pick(8);
      const POINT tri[3] = {{l, t}, {r, t + pick(6)}, {l + pick(4), b}};
      const int shape = pick(3);
      HRGN part = shape == 0   ? CreateRectRgn(l, t, r, b)
                  : shape == 1 ? CreateEllipticRgn(l, t, r + 3, b + 3)
                               : CreatePolygonRgn(tri, 3, ALTERNATE);
      const Mask partMask = maskOf(part);
      // The four modes from RGN_AND to RGN_DIFF have consecutive values; RGN_COPY comes next and
      // is left out.
      const int op = RGN_AND + pick(4);
      HRGN before = CreateRectRgn(0, 0, 0, 0);
      // Keeps the left operand, because acc is overwritten below and the second route needs its
      // old value.
      CombineRgn(before, acc, nullptr, RGN_COPY);
      for (size_t i = 0; i < want.size(); ++i) want[i] = apply(op, want[i], partMask[i]);
      const int kind = CombineRgn(acc, acc, part, op);
      // A mismatch ends the test, as later steps would start from a wrong region.
      ASSERT_EQ(maskOf(acc), want) << "round " << round << " step " << step << " op " << op;
      int count = 0, minX = kSize, minY = kSize, maxX = -1, maxY = -1;
      for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x)
          if (want[size_t(y * kSize + x)]) {
            ++count;
            minX = std::min(minX, x), maxX = std::max(maxX, x);
            minY = std::min(minY, y), maxY = std::max(maxY, y);
          }
      // The set is one rectangle when it fills its bounding box. An empty set gives 0 against
      // (-34) * (-34) = 1156, so box is false, and the count is tested first anyway.
      const bool box = count == (maxX - minX + 1) * (maxY - minY + 1);
      EXPECT_EQ(kind, count == 0 ? NULLREGION : box ? SIMPLEREGION : COMPLEXREGION);
      // The same set reached another way: the operands swapped, or a minus b as
      // a XOR (a AND b).
      HRGN other = CreateRectRgn(0, 0, 0, 0);
      if (op == RGN_DIFF) {
        CombineRgn(other, before, part, RGN_AND);
        CombineRgn(other, before, other, RGN_XOR);
      } else {
        CombineRgn(other, part, before, op);
      }
      EXPECT_TRUE(EqualRgn(other, acc)) << "round " << round << " step " << step << " op " << op;
      DeleteObject(other);
      DeleteObject(before);
      DeleteObject(part);
    }
    DeleteObject(acc);
  }
}

TEST(Clipping, ClipRegionLimitsDrawing) {
  Canvas c(10, 10);
  HRGN r = CreateRectRgn(2, 2, 6, 6);
  EXPECT_EQ(SelectClipRgn(c.dc, r), SIMPLEREGION);
  DeleteObject(r);  // the DC keeps its own copy
  ExcludeClipRect(c.dc, 3, 3, 4, 4);
  IntersectClipRect(c.dc, 0, 0, 5, 10);
  RECT all{0, 0, 10, 10};
  FillRect(c.dc, &all, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 10; ++x) {
      // Both calls narrow the selected clip: columns 2 to 4 and rows 2 to 5 remain, less the hole
      // at (3, 3), which leaves 11 pixels.
      bool inside = x >= 2 && x < 5 && y >= 2 && y < 6 && !(x == 3 && y == 3);
      EXPECT_EQ(c.At(x, y), inside ? RGB(0, 0, 0) : RGB(255, 255, 255)) << x << "," << y;
    }
  EXPECT_FALSE(PtVisible(c.dc, 3, 3));
  EXPECT_TRUE(PtVisible(c.dc, 2, 2));
  RECT box;
  EXPECT_EQ(GetClipBox(c.dc, &box), COMPLEXREGION);
  EXPECT_EQ(box.left, 2);
  EXPECT_EQ(box.right, 5);
  HRGN copy = CreateRectRgn(0, 0, 0, 0);
  // GetClipRgn copies into an existing region and answers 1; it answers 0 once the DC has no clip
  // region.
  EXPECT_EQ(GetClipRgn(c.dc, copy), 1);
  EXPECT_FALSE(PtInRegion(copy, 3, 3));
  SelectClipRgn(c.dc, nullptr);
  EXPECT_EQ(GetClipRgn(c.dc, copy), 0);
  DeleteObject(copy);
}

TEST(Clipping, ClipRegionIsInDeviceCoordinates) {
  Canvas c(10, 10);
  SetViewportOrgEx(c.dc, 4, 4, nullptr);
  HRGN r = CreateRectRgn(0, 0, 2, 2);  // device pixels (0,0)-(2,2)
  SelectClipRgn(c.dc, r);
  DeleteObject(r);
  // With the origin at (4, 4) this covers device pixels 0 to 9 both ways, the whole canvas, so
  // only the clip limits the fill.
  RECT all{-4, -4, 6, 6};
  FillRect(c.dc, &all, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
  EXPECT_EQ(c.Count(RGB(0, 0, 0)), 4);
  EXPECT_EQ(c.At(1, 1), RGB(0, 0, 0));
  // IntersectClipRect takes logical coordinates.
  SelectClipRgn(c.dc, nullptr);
  // Fill writes the pixels directly, so neither the clip nor the viewport origin affects it.
  c.Fill(RGB(255, 255, 255));
  IntersectClipRect(c.dc, 0, 0, 1, 1);  // device (4,4)
  FillRect(c.dc, &all, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
  EXPECT_EQ(c.Count(RGB(0, 0, 0)), 1);
  EXPECT_EQ(c.At(4, 4), RGB(0, 0, 0));
}

TEST(Clipping, RegionPainters) {
  Canvas c(8, 8);
  HRGN r = CreateRectRgn(1, 1, 7, 7);
  HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
  EXPECT_TRUE(FrameRgn(c.dc, r, red, 1, 1));
  // Four sides of 6 pixels count each corner twice, so 24 - 4 = 20. The frame lies inside the
  // region's edge.
  EXPECT_EQ(c.Count(RGB(255, 0, 0)), 6 * 4 - 4);
  EXPECT_EQ(c.At(3, 3), RGB(255, 255, 255));
  EXPECT_TRUE(InvertRgn(c.dc, r));
  // Inverting turns the red frame cyan and the white interior black.
  EXPECT_EQ(c.At(1, 1), RGB(0, 255, 255));
  EXPECT_EQ(c.At(3, 3), RGB(0, 0, 0));
  EXPECT_TRUE(FillRgn(c.dc, r, red));
  EXPECT_EQ(c.Count(RGB(255, 0, 0)), 36);
  DeleteObject(r);
  DeleteObject(red);
}

}  // namespace

}  // namespace gdi_region_test
