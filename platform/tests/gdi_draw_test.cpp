// Lines, shapes, brushes, binary raster operations and edges.
#include <gtest/gtest.h>

#include "gdi_support.h"
#include "windows.h"

namespace gdi_draw_test {  // one unity batch may hold several test files

using pftest::Canvas;

namespace {

const COLORREF kWhite = RGB(255, 255, 255), kBlack = RGB(0, 0, 0);

TEST(Lines, EndPointIsNotDrawn) {
  Canvas c(10, 3);
  MoveToEx(c.dc, 1, 1, nullptr);
  EXPECT_TRUE(LineTo(c.dc, 6, 1));
  // Pixels 1 to 5 turn black and x = 6 stays white, yet the current position below does move to 6,
  // so a following LineTo would begin with the pixel left out here.
  for (int x = 0; x < 10; ++x) EXPECT_EQ(c.At(x, 1), x >= 1 && x < 6 ? kBlack : kWhite) << x;
  POINT p;
  GetCurrentPositionEx(c.dc, &p);
  EXPECT_EQ(p.x, 6);
  // A diagonal covers one pixel per step.
  Canvas d(6, 6);
  MoveToEx(d.dc, 0, 0, nullptr);
  LineTo(d.dc, 5, 5);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(d.At(i, i), kBlack);
  EXPECT_EQ(d.Count(kBlack), 5);
}

TEST(Lines, XorPenTwiceRestores) {
  Canvas c(12, 12);
  // Each pixel gets a different value, so a restore that wrote one fixed colour could not pass.
  for (int i = 0; i < 144; ++i) c.bits[i] = uint32_t(i * 0x10203);
  auto before = c.Snapshot();
  HPEN pen = CreatePen(PS_SOLID, 3, RGB(255, 255, 255));
  HGDIOBJ old = SelectObject(c.dc, pen);
  SetROP2(c.dc, R2_XORPEN);
  // The last point repeats the first because Polyline does not close the figure. Where wide
  // segments overlap, a pixel may be hit several times in one call; the restore still holds as
  // long as the second call hits it equally often.
  const POINT pts[4] = {{1, 1}, {10, 2}, {6, 10}, {1, 1}};
  Polyline(c.dc, pts, 4);
  EXPECT_NE(c.Snapshot(), before);
  Polyline(c.dc, pts, 4);
  EXPECT_EQ(c.Snapshot(), before);
  // The pen has to leave the DC before DeleteObject, since GDI does not delete an object that is
  // still selected.
  SelectObject(c.dc, old);
  DeleteObject(pen);
}

TEST(Lines, DottedPenLeavesGapsTransparentOrInBackColour) {
  Canvas c(12, 2);
  HPEN pen = CreatePen(PS_DOT, 1, kBlack);
  HGDIOBJ old = SelectObject(c.dc, pen);
  SetBkMode(c.dc, TRANSPARENT);
  MoveToEx(c.dc, 0, 0, nullptr);
  LineTo(c.dc, 12, 0);
  // Dots and gaps are three pixels each: 0-2 and 6-8 black, 3-5 and 9-11 untouched.
  for (int x = 0; x < 12; ++x) EXPECT_EQ(c.At(x, 0), (x / 3) % 2 == 0 ? kBlack : kWhite) << x;
  SetBkMode(c.dc, OPAQUE);
  SetBkColor(c.dc, RGB(0, 0, 255));
  MoveToEx(c.dc, 0, 1, nullptr);
  LineTo(c.dc, 12, 1);
  for (int x = 0; x < 12; ++x)
    EXPECT_EQ(c.At(x, 1), (x / 3) % 2 == 0 ? kBlack : RGB(0, 0, 255)) << x;
  SelectObject(c.dc, old);
  DeleteObject(pen);
}

TEST(Shapes, RectangleOutlineAndInterior) {
  Canvas c(10, 8);
  HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
  HGDIOBJ ob = SelectObject(c.dc, red);
  // The right and bottom coordinates are exclusive, so the box covers x 1 to 7 and y 1 to 5, with
  // the brush showing at x 2 to 6 and y 2 to 4.
  Rectangle(c.dc, 1, 1, 8, 6);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 10; ++x) {
      bool in = x >= 1 && x < 8 && y >= 1 && y < 6;
      bool edge = in && (x == 1 || x == 7 || y == 1 || y == 5);
      EXPECT_EQ(c.At(x, y), edge ? kBlack : in ? RGB(255, 0, 0) : kWhite) << x << "," << y;
    }
  // Without a pen the filled area is one pixel smaller.
  c.Fill(kWhite);
  HGDIOBJ op = SelectObject(c.dc, GetStockObject(NULL_PEN));
  Rectangle(c.dc, 1, 1, 8, 6);
  EXPECT_EQ(c.Count(RGB(255, 0, 0)), 6 * 4);
  SelectObject(c.dc, op);
  SelectObject(c.dc, ob);
  DeleteObject(red);
}

TEST(Shapes, EllipseIsSymmetricAndInsideItsBox) {
  Canvas c(21, 15);
  SelectObject(c.dc, GetStockObject(BLACK_BRUSH));
  // The box spans x 2 to 18 and y 2 to 12, centred on (10, 7), hence the mirror partners 20 - x
  // and 14 - y.
  Ellipse(c.dc, 2, 2, 19, 13);
  for (int y = 0; y < 15; ++y)
    for (int x = 0; x < 21; ++x) {
      if (x < 2 || x >= 19 || y < 2 || y >= 13) {
        EXPECT_EQ(c.At(x, y), kWhite);
      }
      EXPECT_EQ(c.At(x, y), c.At(20 - x, y)) << x << "," << y;
      EXPECT_EQ(c.At(x, y), c.At(x, 14 - y)) << x << "," << y;
    }
  EXPECT_EQ(c.At(10, 7), kBlack);
  EXPECT_EQ(c.At(2, 2), kWhite);  // the corners stay clear
  EXPECT_EQ(c.At(10, 2), kBlack);
  SelectObject(c.dc, GetStockObject(WHITE_BRUSH));
}

TEST(Shapes, PolygonFillsWithBrushAndOutlinesWithPen) {
  Canvas c(12, 12);
  HBRUSH blue = CreateSolidBrush(RGB(0, 0, 255));
  HGDIOBJ ob = SelectObject(c.dc, blue);
  // Polygon joins the last point to the first itself. Unlike Rectangle's far edges, the vertices
  // at 9 lie on the outline, so x = 9 is black and x = 10 is clear.
  const POINT square[4] = {{2, 2}, {9, 2}, {9, 9}, {2, 9}};
  Polygon(c.dc, square, 4);
  EXPECT_EQ(c.At(5, 5), RGB(0, 0, 255));
  EXPECT_EQ(c.At(2, 5), kBlack);
  EXPECT_EQ(c.At(9, 5), kBlack);
  EXPECT_EQ(c.At(10, 5), kWhite);
  SelectObject(c.dc, ob);
  DeleteObject(blue);
}

TEST(Brushes, HatchAndPatternFollowTheBrushOrigin) {
  Canvas c(16, 16);
  HBRUSH h = CreateHatchBrush(HS_CROSS, kBlack);
  SetBkColor(c.dc, RGB(0, 255, 0));
  RECT r{0, 0, 16, 16};
  FillRect(c.dc, &r, h);
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x)
      EXPECT_EQ(c.At(x, y), (x % 8 == 0 || y % 8 == 0) ? kBlack : RGB(0, 255, 0)) << x << "," << y;
  // Transparent background leaves the gaps alone.
  c.Fill(kWhite);
  SetBkMode(c.dc, TRANSPARENT);
  FillRect(c.dc, &r, h);
  EXPECT_EQ(c.At(3, 3), kWhite);
  EXPECT_EQ(c.At(8, 3), kBlack);
  DeleteObject(h);
  // A monochrome pattern: 0 bits in the text colour, 1 bits in the back colour.
  const uint8_t rows[8 * 2] = {0x80, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  // Rows are WORD-aligned, two bytes each, so only the top-left pixel of the 8 x 8 cell is a 1
  // bit.
  HBITMAP pat = CreateBitmap(8, 8, 1, 1, rows);
  HBRUSH pb = CreatePatternBrush(pat);
  DeleteObject(pat);  // the brush keeps its own copy
  SetTextColor(c.dc, RGB(10, 10, 10));
  SetBkColor(c.dc, RGB(250, 0, 0));
  // The origin moves that pixel to x = 1 and 9, y = 2 and 10, four hits in the canvas. The mode is
  // still TRANSPARENT, yet both pattern colours are painted.
  SetBrushOrgEx(c.dc, 1, 2, nullptr);
  FillRect(c.dc, &r, pb);
  EXPECT_EQ(c.At(1, 2), RGB(250, 0, 0));
  EXPECT_EQ(c.At(9, 10), RGB(250, 0, 0));
  EXPECT_EQ(c.At(0, 0), RGB(10, 10, 10));
  EXPECT_EQ(c.Count(RGB(250, 0, 0)), 4);
  DeleteObject(pb);
}

TEST(Rects, FrameInvertAndHelpers) {
  Canvas c(6, 6);
  RECT r{1, 1, 5, 5};
  FrameRect(c.dc, &r, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
  // The 4 x 4 box has 16 pixels, less the 2 x 2 inside; inverting swaps the two, leaving those 4
  // black.
  EXPECT_EQ(c.Count(kBlack), 12);
  InvertRect(c.dc, &r);
  EXPECT_EQ(c.Count(kBlack), 4);
  EXPECT_EQ(c.At(2, 2), kBlack);
  RECT a{0, 0, 4, 4}, b{2, 2, 6, 6}, out;
  EXPECT_TRUE(IntersectRect(&out, &a, &b));
  EXPECT_EQ(out.left, 2);
  EXPECT_TRUE(UnionRect(&out, &a, &b));
  EXPECT_EQ(out.right, 6);
  // The strip spans the full width of a, so what remains is still a rectangle, starting at y = 2.
  RECT strip{0, 0, 4, 2};
  EXPECT_TRUE(SubtractRect(&out, &a, &strip));
  EXPECT_EQ(out.top, 2);
  EXPECT_TRUE(PtInRect(&a, POINT{3, 3}));
  EXPECT_FALSE(PtInRect(&a, POINT{4, 3}));
}

TEST(Edges, SunkenEdgeColoursAndAdjust) {
  Canvas c(8, 8);
  RECT r{0, 0, 8, 8};
  // The edge is two pixels thick, so BF_ADJUST shrinks 0..8 to 2..6 on both axes.
  EXPECT_TRUE(DrawEdge(c.dc, &r, EDGE_SUNKEN, BF_RECT | BF_ADJUST | BF_MIDDLE));
  EXPECT_EQ(r.left, 2);
  EXPECT_EQ(r.bottom, 6);
  EXPECT_EQ(c.At(3, 0), GetSysColor(COLOR_3DSHADOW));    // outer top-left
  EXPECT_EQ(c.At(3, 7), GetSysColor(COLOR_3DHILIGHT));   // outer bottom-right
  EXPECT_EQ(c.At(3, 1), GetSysColor(COLOR_3DDKSHADOW));  // inner top-left
  EXPECT_EQ(c.At(3, 6), GetSysColor(COLOR_3DLIGHT));     // inner bottom-right
  EXPECT_EQ(c.At(4, 4), GetSysColor(COLOR_3DFACE));      // middle
  RECT b{0, 0, 16, 16};
  Canvas d(16, 16);
  EXPECT_TRUE(DrawFrameControl(d.dc, &b, DFC_BUTTON, DFCS_BUTTONCHECK | DFCS_CHECKED));
  // Only a lower bound, so the exact shape of the check mark is left open.
  EXPECT_GT(d.Count(kBlack), 8);
}

}  // namespace

}  // namespace gdi_draw_test
