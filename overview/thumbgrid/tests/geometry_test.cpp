// View geometry, layout and hit testing through the control's messages.
#include <gtest/gtest.h>

#include "view_support.h"

namespace geometry_test {  // one unity batch may hold several test files

namespace {

using ovtest::ItemModel;
using ovtest::Ptr;
using ovtest::Send;

TEST(OverviewGeometry, TenItemsFourPerLineRowMajor) {
  ItemModel model(10, 2);
  HWND w = model.window();
  ovtest::SetPerLine(w, 4);
  int full = 0;
  EXPECT_EQ(Send(w, OVM_GETROWCOUNT, 0, Ptr(&full)), 3);
  EXPECT_EQ(full, 3);
  EXPECT_EQ(Send(w, OVM_GETCOLUMNCOUNT, 0, Ptr(&full)), 4);
  EXPECT_EQ(full, 4);
  const int lastRows[] = {2, 2, 1, 1, -1};
  for (int column = 0; column < 5; ++column)
    EXPECT_EQ(Send(w, OVM_GETLASTROW, column), lastRows[column]) << column;
  const int lastColumns[] = {3, 3, 1, -1};
  for (int row = 0; row < 4; ++row)
    EXPECT_EQ(Send(w, OVM_GETLASTCOLUMN, row), lastColumns[row]) << row;
  CellPos cell{3, 2};
  EXPECT_EQ(Send(w, OVM_CELLTOINDEX, 0, Ptr(&cell)), 11);
  CellPos out{};
  EXPECT_EQ(Send(w, OVM_INDEXTOCELL, 11, Ptr(&out)), 0);
  EXPECT_EQ(out.column, 3);
  EXPECT_EQ(out.row, 2);
  EXPECT_EQ(Send(w, OVM_INDEXTOCELL, 9, Ptr(&out)), 1);
  EXPECT_EQ(Send(w, OVM_INDEXTOCELL, -1, Ptr(&out)), -1);
  // A cell's rectangles: frame 96 x 120, pitch 96 x 124 (gap 0, 4).
  RECT r;
  EXPECT_EQ(Send(w, OVM_GETCELLRECT, 5, Ptr(&r)), 1);
  EXPECT_EQ(r.left, 96);
  EXPECT_EQ(r.top, 124);
  EXPECT_EQ(r.right, 192);
  EXPECT_EQ(r.bottom, 244);
  EXPECT_EQ(Send(w, OVM_GETIMAGEAREARECT, 5, Ptr(&r)), 1);
  EXPECT_EQ(r.left, 99);
  EXPECT_EQ(r.top, 139);
  EXPECT_EQ(Send(w, OVM_GETLABELRECT, 5, Ptr(&r)), -1);  // no label line
  EXPECT_EQ(Send(w, OVM_GETINFORECT, 5, Ptr(&r)), -1);   // no info area
  RECT extent;
  EXPECT_EQ(Send(w, OVM_GETVIEWEXTENT, 0, Ptr(&extent)), 1);
  EXPECT_EQ(extent.right, 4 * 96);
  EXPECT_EQ(extent.bottom, 3 * 124 - 4);
}

TEST(OverviewGeometry, ColumnMajorOrderAndEmptyControl) {
  ItemModel model(10, 2, true, IMGTYPE_JPEG, WS_OVERLAPPEDWINDOW | 0x1);
  HWND w = model.window();
  ovtest::SetPerLine(w, 4);
  EXPECT_EQ(Send(w, OVM_GETROWCOUNT), 4);
  EXPECT_EQ(Send(w, OVM_GETCOLUMNCOUNT), 3);
  CellPos cell{2, 1};
  EXPECT_EQ(Send(w, OVM_CELLTOINDEX, 0, Ptr(&cell)), 9);
  CellPos beyond{0, 4};
  EXPECT_EQ(Send(w, OVM_CELLTOINDEX, 0, Ptr(&beyond)), -1);

  ItemModel empty(0, 1);
  HWND e = empty.window();
  OverviewControl* c = empty.control();
  EXPECT_EQ(Send(e, OVM_GETROWCOUNT), 0);
  EXPECT_EQ(Send(e, OVM_GETCOLUMNCOUNT), 0);
  RECT extent;
  Send(e, OVM_GETVIEWEXTENT, 0, Ptr(&extent));
  EXPECT_EQ(extent.right, -c->gapX);
  EXPECT_EQ(extent.bottom, -c->gapY);
}

TEST(OverviewGeometry, ConversionsFollowTheMarginsAndTheOrigin) {
  ItemModel model(100, 2);
  HWND w = model.window();
  OverviewControl* c = model.control();
  c->originY = 130;
  c->viewStateValid = 0;
  RECT view;
  Send(w, OVM_GETVIEWRECT, 0, Ptr(&view));
  RECT client;
  GetClientRect(w, &client);
  EXPECT_EQ(view.left, 4);
  EXPECT_EQ(view.bottom, client.bottom - 4);
  POINT p[2] = {{0, 0}, {10, 20}};
  EXPECT_EQ(Send(w, OVM_VIEWTOCLIENT, 2, Ptr(p)), 1);
  EXPECT_EQ(p[0].x, 4);
  EXPECT_EQ(p[0].y, 4 - 130);
  EXPECT_EQ(Send(w, OVM_CLIENTTOVIEW, 2, Ptr(p)), 1);
  EXPECT_EQ(p[1].y, 20);
  EXPECT_EQ(Send(w, OVM_VIEWTOCLIENT, 0, Ptr(p)), 0);
  EXPECT_EQ(Send(w, OVM_VIEWTOCLIENT, 1, 0), 0);
}

// Client point of a view point.
POINT ClientOf(HWND w, int x, int y) {
  POINT p{x, y};
  Send(w, OVM_VIEWTOCLIENT, 1, Ptr(&p));
  return p;
}

LRESULT HitEx(HWND w, POINT client, HitTestInfo* info) {
  return Send(w, OVM_HITTESTEX, MAKELONG(client.x, client.y), Ptr(info));
}

TEST(OverviewGeometry, ExtendedHitTestParts) {
  ItemModel model(10, 2);
  HWND w = model.window();
  OverviewControl* c = model.control();
  ovtest::SetPerLine(w, 4);
  HitTestInfo info;
  // The margin, a gap between two rows, the frame's border outside the image area.
  EXPECT_EQ(HitEx(w, POINT{1, 1}, &info), MAKELONG(0, 0));
  EXPECT_EQ(info.index, -1);
  EXPECT_EQ(HitEx(w, ClientOf(w, 50, 121), &info), MAKELONG(1, 0));
  EXPECT_EQ(info.index, -1);
  EXPECT_EQ(HitEx(w, ClientOf(w, 96 + 1, 124 + 1), &info), MAKELONG(2, 1));
  EXPECT_EQ(info.index, 5);
  RECT frame = {96, 124, 192, 244};
  POINT corner = ClientOf(w, frame.left, frame.top);
  EXPECT_EQ(info.rect.left, corner.x);
  EXPECT_EQ(info.rect.bottom - info.rect.top, 120);
  // Nothing drawn yet: the thumbnail is the image area.
  EXPECT_EQ(HitEx(w, ClientOf(w, 96 + 10, 124 + 20), &info), MAKELONG(2, 3));
  // A drawn thumbnail smaller than the image area.
  c->items[5]->thumbRect = RECT{20, 30, 70, 80};
  EXPECT_EQ(HitEx(w, ClientOf(w, 96 + 10, 124 + 20), &info), MAKELONG(2, 2));
  EXPECT_EQ(HitEx(w, ClientOf(w, 96 + 30, 124 + 40), &info), MAKELONG(2, 3));
  EXPECT_EQ(info.rect.right - info.rect.left, 50);
  EXPECT_EQ(HitEx(w, ClientOf(w, 96 + 30, 124 + 40), nullptr), MAKELONG(2, 3));

  // A label line: a label that was never drawn is never part 3.
  c->viewFlags |= 0x20000;
  Send(w, OVM_RECALCLAYOUT);
  EXPECT_EQ(c->metrics.cellHeight, 2 + 120 + 2 + 16);
  RECT label;
  EXPECT_EQ(Send(w, OVM_GETDRAWNLABELRECT, 1, Ptr(&label)), 0);
  EXPECT_EQ(label.top, 120 + 2);
  EXPECT_EQ(label.left, 96 + 1);
  POINT inLabel = ClientOf(w, 96 + 40, 128);
  EXPECT_EQ(HitEx(w, inLabel, &info), MAKELONG(2, 0));
  c->items[1]->labelRect = RECT{10, 122, 80, 138};
  EXPECT_EQ(Send(w, OVM_GETDRAWNLABELRECT, 1, Ptr(&label)), 1);
  EXPECT_EQ(label.left, 106);
  c->labelContent[1] = 0x10003;  // the memo: detail 13
  EXPECT_EQ(HitEx(w, inLabel, &info), MAKELONG(3, 13));
  EXPECT_EQ(info.index, 1);
}

TEST(OverviewGeometry, InfoLinesAndTheInfoAreaHitTest) {
  ItemModel model(4, 2);
  HWND w = model.window();
  OverviewControl* c = model.control();
  // Info area: gap 4, top 0, width 120, derived height, bottom margin 0.
  INT area[6] = {4, 0, 120, 0, 0, 0};
  memcpy(c->infoArea, area, sizeof area);
  Send(w, OVM_RECALCLAYOUT);
  EXPECT_EQ(c->metrics.cellWidth, 96 + 4 + 120);
  RECT info;
  EXPECT_EQ(Send(w, OVM_GETINFORECT, 0, Ptr(&info)), 1);
  EXPECT_EQ(info.left, 100);
  EXPECT_EQ(info.bottom, 120);
  struct Case {
    int code, result;
    RECT rect;
  } cases[] = {
      {9, 1, {130, 0, 220, 16}},
      {9 | 0x100, 1, {100, 0, 130, 16}},
      {10, 1, {130, 17, 220, 33}},
      {12, 1, {130, 34, 220, 50}},
      {11, 1, {130, 51, 220, 67}},
      {13, 1, {100, 68, 220, 120}},
      {13 | 0x100, 1, {100, 68, 100, 120}},
      {1, -1, {}},
  };
  for (const Case& k : cases) {
    InfoLine line{k.code, RECT{}};
    EXPECT_EQ(Send(w, OVM_GETINFOLINERECT, reinterpret_cast<WPARAM>(&info), Ptr(&line)), k.result)
        << k.code;
    if (k.result < 0) continue;
    EXPECT_EQ(line.rect.left, k.rect.left) << k.code;
    EXPECT_EQ(line.rect.top, k.rect.top) << k.code;
    EXPECT_EQ(line.rect.right, k.rect.right) << k.code;
    EXPECT_EQ(line.rect.bottom, k.rect.bottom) << k.code;
  }
  // A short area cuts the lower lines.
  RECT shortArea{0, 0, 100, 20};
  InfoLine place{11, RECT{}};
  EXPECT_EQ(Send(w, OVM_GETINFOLINERECT, reinterpret_cast<WPARAM>(&shortArea), Ptr(&place)), 0);
  // The drawn info area answers the hit test with the line under the point.
  c->items[0]->infoRect = RECT{100, 0, 220, 120};
  HitTestInfo hit;
  EXPECT_EQ(HitEx(w, ClientOf(w, 150, 20), &hit), MAKELONG(4, 10));
  EXPECT_EQ(HitEx(w, ClientOf(w, 110, 20), &hit), MAKELONG(4, 10 | 0x100));
  POINT value = ClientOf(w, 130, 17);
  EXPECT_EQ(hit.rect.left, value.x);  // the value part of the line
}

TEST(OverviewGeometry, RectangleMessagesAndRubberBands) {
  ItemModel model(10, 2);
  HWND w = model.window();
  ovtest::SetPerLine(w, 4);
  // A band from inside item 0's image to inside item 5's image touches items 0, 1, 4, 5.
  RECT band{10, 20, 96 + 50, 124 + 50};
  int items[10];
  EXPECT_EQ(Send(w, OVM_THUMBSTOUCHINGRECT, reinterpret_cast<WPARAM>(&band), Ptr(items)), 4);
  EXPECT_EQ(items[0], 0);
  EXPECT_EQ(items[3], 5);
  // Dragged the other way round (anchor at the bottom right) gives the same cells.
  RECT reversed{96 + 50, 124 + 50, 10, 20};
  CellRange range;
  EXPECT_EQ(Send(w, OVM_THUMBCELLSTOUCHINGRECT, reinterpret_cast<WPARAM>(&reversed), Ptr(&range)),
            1);
  EXPECT_EQ(range.firstColumn, 0);
  EXPECT_EQ(range.lastColumn, 1);
  EXPECT_EQ(range.lastRow, 1);
  // Only item 5's image lies wholly inside this band.
  RECT around{96 + 2, 124 + 10, 96 + 95, 124 + 110};
  EXPECT_EQ(Send(w, OVM_THUMBSINSIDERECT, reinterpret_cast<WPARAM>(&around), Ptr(items)), 1);
  EXPECT_EQ(items[0], 5);
  EXPECT_EQ(Send(w, OVM_ITEMSINSIDERECT, reinterpret_cast<WPARAM>(&around), 0), 0);
  // Cells past the items in the last row are not items.
  RECT all{0, 0, 4000, 4000};
  EXPECT_EQ(Send(w, OVM_ITEMSTOUCHINGRECT, reinterpret_cast<WPARAM>(&all), 0), 10);
  CellRange cells{0, 0, 3, 2};
  EXPECT_EQ(Send(w, OVM_GETITEMSINCELLS, reinterpret_cast<WPARAM>(&cells), 0), 10);
  EXPECT_EQ(Send(w, OVM_GETITEMSINCELLS, 0, 0), 0);
}

// Frame sizes and gaps come from designs and album files unchecked: a pitch below 1 counts
// as 1 instead of dividing by zero.
TEST(OverviewGeometry, ZeroOrNegativePitchCountsAsOne) {
  ItemModel model(20, 2);
  HWND w = model.window();
  OverviewControl* c = model.control();
  c->styleCopy |= 0x2;  // cells per line follow the view: the division by the pitch
  ovtest::SetFrame(w, 0, 0, 0, 0);
  EXPECT_GE(c->cellsPerLineInForce, 1);
  EXPECT_EQ(Send(w, OVM_ROWFROMY, MAKELONG(0, 1), 7), 7);
  ovtest::SetFrame(w, 10, 10, -30, -30);
  EXPECT_EQ(Send(w, OVM_COLUMNFROMX, MAKELONG(0, 1), 5), 5);
  POINT p{3, 3};
  EXPECT_GE(Send(w, OVM_HITTEST, MAKELONG(0, 1), Ptr(&p)), 0);
  EXPECT_EQ(Send(w, OVM_SHOWSCROLLBARS, 0), 1);
  HitTestInfo info;
  Send(w, OVM_HITTESTEX, MAKELONG(10, 10), Ptr(&info));
}

}  // namespace

namespace {

// 1 x 1 frames over 100,000 items, the cells per line following the view: laid out, hit
// tested and painted at the far end of the grid without a fault.
TEST(OverviewGeometry, OnePixelFramesOverAHundredThousandItemsPaint) {
  ItemModel model(100000, 1, true, IMGTYPE_JPEG, WS_POPUP | 0x2, nullptr, 200, 100);
  HWND w = model.window();
  OverviewControl* c = model.control();
  INT size[2] = {1, 1};
  RECT image{0, 0, 1, 1};
  ASSERT_EQ(Send(w, OVM_SETFRAMESIZE, 0, Ptr(size)), 1);
  Send(w, OVM_SETFRAMEIMAGERECT, 0, Ptr(&image));
  Send(w, OVM_UPDATEITEMSPERLINE);
  EXPECT_EQ(c->cellsPerLineInForce, 200 - 8);
  // To the end; the vertical bar that appears narrows the lines, so once more.
  int far[2] = {0, 1 << 30};
  Send(w, OVM_SCROLLBY, 0, Ptr(far));
  Send(w, OVM_SCROLLBY, 0, Ptr(far));
  Send(w, OVM_SHOWSCROLLBARS, 0);
  RECT view;
  Send(w, OVM_GETVIEWRECT, 0, Ptr(&view));
  RECT extent;
  Send(w, OVM_GETVIEWEXTENT, 0, Ptr(&extent));
  EXPECT_EQ(c->originY, extent.bottom - (view.bottom - view.top));
  HitTestInfo hit;
  POINT last{view.left, view.bottom - 1};
  Send(w, OVM_HITTESTEX, MAKELONG(last.x, last.y), Ptr(&hit));
  EXPECT_GE(hit.index, 99000);
  HDC screen = GetDC(nullptr);
  HDC dc = CreateCompatibleDC(screen);
  HBITMAP bitmap = CreateCompatibleBitmap(screen, 200, 100);
  HGDIOBJ old = SelectObject(dc, bitmap);
  RECT all{0, 0, 200, 100};
  EXPECT_EQ(kqImageOV_Paint(w, dc, &all), 0);
  SelectObject(dc, old);
  DeleteObject(bitmap);
  DeleteDC(dc);
  ReleaseDC(nullptr, screen);
}

}  // namespace

}  // namespace geometry_test
