// View geometry, layout and hit testing: the messages 0x6EC0-0x6EE8 and the two layout
// messages OVM_UPDATEITEMSPERLINE and OVM_RECALCLAYOUT.
#include "geometry.h"

#include <algorithm>
#include <new>
#include <vector>

#include "core.h"
#include "thumbgrid.h"
#include "dispatch.h"
#include "uikit.h"
#include "paint_internal.h"

namespace thumbgrid {
namespace {

// Bit 0x1 of the style makes a line a column: items then fill downwards, and the per-line count is
// a number of rows.
bool ColMajor(const OverviewControl* c) { return (c->styleCopy & 0x1) != 0; }

using ovpaint::ItemAt;

// Four zeros mark a part with no drawn rectangle yet, and DrawnRect then falls back to the layout.
// An empty rectangle elsewhere, such as 5,5,5,5, still counts as drawn.
bool IsZero(const RECT& r) { return !r.left && !r.top && !r.right && !r.bottom; }

// Hands `result` through so that a handler can store and answer in one expression. There is no
// null check here; the handlers test the pointer first.
LRESULT WriteRect(RECT* out, const RECT& r, LRESULT result) {
  *out = r;
  return result;
}

// The result of a one-cell rectangle message: that of OVM_INDEXTOCELL.
LRESULT CellResult(const OvGrid& g, int index) {
  // The call needs somewhere to put the position, but just its result matters here.
  int column, row;
  return g.IndexToCell(index, &column, &row);
}

// A drawn rectangle of the item placed at its cell, or the layout rectangle with result 0.
LRESULT DrawnRect(const OverviewControl* c, const OvGrid& g, int index,
                  const RECT OverviewItem::*drawn, CellPart fallback, RECT* out) {
  int result = CellResult(g, index);
  // `out` stays untouched here, so a caller that ignores the result must clear its rectangle
  // first, as the `thumb` lambdas below do.
  if (result < 0) return -1;
  RECT cell = g.PartRect(index, CellPart::kCell);
  const OverviewItem* item = ItemAt(c, index);
  // Drawn rectangles are kept relative to the cell's corner, so they stay right when the layout
  // moves the cell. A thumbnail at 10,10,90,70 in a cell at 200,100 comes out as 210,110,290,170.
  if (item && !IsZero(item->*drawn))
    return WriteRect(out, Offset(item->*drawn, cell.left, cell.top), result);
  // A label or info area that was not drawn answers 0 even for a valid cell. OnHitTestEx relies on
  // this: it takes those parts just when the result is 1.
  return WriteRect(out, g.PartRect(index, fallback), fallback == CellPart::kImage ? result : 0);
}

// Turns the low word of a label's content setting into the detail number of a label hit. The high
// word is ignored, and an unlisted content, 0 included, gives 6.
int LabelDetail(DWORD content) {
  switch (LOWORD(content)) {
    case 1:
      return 9;
    case 2:
      return 7;
    case 3:
      return 13;
    case 4:
      return 8;
    case 5:
      return 5;
    case 6:
      return 14;
    default:
      return 6;
  }
}

}  // namespace

// Takes a copy of the layout by value, so that one calculation works with the same numbers from
// start to end even if the control changes meanwhile. Take a new grid after a layout change; an
// old one does not follow it. The count is kept at 0 or more and the line length at 1 or more.
OvGrid GridOf(const OverviewControl* c) {
  const CellMetrics m = LoadShared(c->metrics);
  OvGrid g;
  g.count = std::max(c->itemCount.load(), 0);
  g.perLine = std::max(CellsPerLine(c), 1);
  g.colMajor = ColMajor(c);
  g.cellW = m.cellWidth;
  g.cellH = m.cellHeight;
  g.frameW = m.frameWidth;
  g.frameH = m.frameHeight;
  g.gapX = LoadShared(c->gapX);
  g.gapY = LoadShared(c->gapY);
  // A pitch below 1 (sizes and gaps come from designs and album files) counts as 1.
  g.pitchX = static_cast<int>(std::max<int64_t>(static_cast<int64_t>(g.cellW) + g.gapX, 1));
  // The sum is made in 64 bits because two large ints could overflow before the lower limit
  // applies. A cell height of 80 with a gap of -100 gives -20, which becomes 1, so divisions by
  // the pitch stay defined.
  g.pitchY = static_cast<int>(std::max<int64_t>(static_cast<int64_t>(g.cellH) + g.gapY, 1));
  g.image = LoadShared(c->frameImageRect);
  g.labelGapAbove = m.labelGapAbove;
  g.labelW = m.labelWidth;
  g.labelH = m.labelHeight;
  g.infoGap = m.infoValues[kInfoGap];
  g.infoTop = m.infoValues[kInfoTop];
  g.infoW = m.infoValues[kInfoWidth];
  g.infoH = m.infoValues[kInfoHeight];
  return g;
}

// The client area less the margins, in client coordinates.
RECT ViewRectClient(const OverviewControl* c, HWND window) {
  RECT r{};
  GetClientRect(window, &r);
  const RECT m = LoadShared(c->margins);
  r.left += m.left;
  r.top += m.top;
  r.right -= m.right;
  r.bottom -= m.bottom;
  // Margins wider than the window would leave crossed sides. With a width of 100 and margins of 60
  // and 50, left is 60 and right is 50, and both become 0, giving an empty range instead of a
  // negative one.
  if (r.left > r.right) r.left = r.right = 0;
  if (r.top > r.bottom) r.top = r.bottom = 0;
  return r;
}

// Brings the scroll state up to date before it is used, if a layout change has marked it invalid.
// Other threads go on with the state as it stands, because the message is sent from the control's
// own thread alone.
void EnsureViewState(const OverviewControl* c, HWND window) {
  if (OnControlThread(c) && !ViewStateValid(c)) kqSendMsg(window, OVM_SHOWSCROLLBARS, 0, 0);
}

// View coordinates count from the start of the scrolled content, without the margins. With origin
// 0,300 and margins of 8 left and 4 top, client point 20,10 becomes 12,306.
POINT ClientToView(const OverviewControl* c, POINT p) {
  POINT o = Origin(c);
  const RECT m = LoadShared(c->margins);
  return POINT{p.x + o.x - m.left, p.y + o.y - m.top};
}

// The inverse of ClientToView as long as origin and margins stay the same: 12,306 goes back to
// 20,10 in the example there.
POINT ViewToClient(const OverviewControl* c, POINT p) {
  POINT o = Origin(c);
  const RECT m = LoadShared(c->margins);
  return POINT{p.x - o.x + m.left, p.y - o.y + m.top};
}

RECT RectToClient(const OverviewControl* c, const RECT& r) {
  POINT o = Origin(c);
  const RECT m = LoadShared(c->margins);
  return Offset(r, m.left - o.x, m.top - o.y);
}

// The part of the content now visible. The margins added by ViewRectClient are taken off again, so
// its corner is the scroll origin whenever the margins fit the window.
RECT ViewRectInView(const OverviewControl* c, HWND window) {
  POINT o = Origin(c);
  return Offset(ViewRectClient(c, window), o.x - c->margins.left, o.y - c->margins.top);
}

// Places one line of the info area. The position of the code in `kCodes` is the line number from
// the top, and bit 0x100 asks for the caption instead of the value. Returns 1 when the rectangle
// lies within `area`, 0 when it reaches outside, and -1 for an unknown code or a crossed
// rectangle.
int InfoLineRect(const OverviewControl* c, const RECT& area, InfoLine* line) {
  static const int kCodes[] = {9, 10, 12, 11, 13};
  int code = line->code & ~0x100;
  const int* found = std::find(std::begin(kCodes), std::end(kCodes), code);
  if (found == std::end(kCodes)) return -1;
  int n = static_cast<int>(found - kCodes);
  int lineHeight = c->labelLineHeight;
  RECT r{area.left, area.top + n * (lineHeight + 1), area.right, 0};
  r.bottom = n == 4 ? area.bottom : r.top + lineHeight;
  // The last line, code 13, has no caption: its value takes the full width and runs to the bottom
  // of the area, and its caption rectangle has no width.
  int caption = n == 4 ? 0 : 30;
  if (line->code & 0x100)
    r.right = r.left + caption;
  else
    r.left += caption;
  // In an area 20 wide a caption is cut to 20, while a value would start at 30 and end at 20; that
  // crossed result is refused below.
  r.right = std::min(r.right, area.right);
  line->rect = r;
  // The rectangle has already been stored at this point, so it must not be used after -1.
  if (r.top > r.bottom || r.left > r.right) return -1;
  return r.left >= area.left && r.top >= area.top && r.right <= area.right &&
                 r.bottom <= area.bottom
             ? 1
             : 0;
}

// Builds the cell measures from the frame, label and info settings. They start at zero, so a part
// that is switched off adds nothing to the sums. UpdateItemsPerLine reads the stored result
// through GridOf and therefore has to run after this.
int RecalcLayout(OverviewControl* c) {
  CellMetrics m{};
  m.frameWidth = c->frameWidth;
  m.frameHeight = c->frameHeight;
  if (c->viewFlags & 0x20000) {
    m.labelGapAbove = c->labelGapAbove;
    m.labelGapBelow = c->labelGapBelow;
    m.labelWidth = m.frameWidth;
    m.labelHeight = c->labelLineHeight;
  }
  // A width of 0 means no info area. GridOf passes it on as `infoW`, which the info messages and
  // the hit test check.
  SIZE info = InfoSize(c);
  if (info.cx) {
    m.infoValues[kInfoGap] = c->infoArea[INFO_GAP];
    m.infoValues[kInfoTop] = c->infoArea[INFO_TOP];
    m.infoValues[kInfoWidth] = info.cx;
    m.infoValues[kInfoHeight] = info.cy;
  }
  m.cellWidth = m.frameWidth + m.infoValues[kInfoGap] + m.infoValues[kInfoWidth];
  // Info area and frame stand side by side, so the taller one sets the height. Info top 4 and
  // height 90 make 94; gap 2, frame 80, gap 3 and label 14 make 99, so the cell is 99 high.
  m.cellHeight = std::max(m.infoValues[kInfoTop] + m.infoValues[kInfoHeight],
                          m.labelGapAbove + m.frameHeight + m.labelGapBelow + m.labelHeight);
  // Compare before storing, or the old size is lost. A change inside a cell of unchanged size
  // leaves the view state valid.
  if (m.cellWidth != c->metrics.cellWidth || m.cellHeight != c->metrics.cellHeight)
    SetViewStateValid(c, false);
  StoreShared(c->metrics, m);
  return 1;
}

// With the demo lock on, the strip of the frame right of and below the image area, never negative.
// UpdateItemsPerLine adds it to the view, so a last cell still counts when just that strip does
// not fit. Frame width 120 with the image ending at 110 gives 10.
POINT DemoLockExtra(const OverviewControl* c) {
  if (!c->demoLock.flags) return POINT{0, 0};
  return POINT{std::max<LONG>(c->frameWidth - c->frameImageRect.right, 0),
               std::max<LONG>(c->frameHeight - c->frameImageRect.bottom, 0)};
}

// Takes the line length from the settings, or with style bit 0x2 counts how many cells fit the
// view.
int UpdateItemsPerLine(OverviewControl* c, HWND window) {
  int n;
  if (!(c->styleCopy & 0x2)) {
    n = ColMajor(c) ? c->cellsPerLineCol : c->cellsPerLineRow;
  } else {
    OvGrid g = GridOf(c);
    RECT view = ViewRectClient(c, window);
    POINT extra = DemoLockExtra(c);
    // The last cell needs no gap after it, so one gap is added to the view. For a width of 430,
    // cells of 100 and gaps of 10, 440 / 110 gives 4; without the added gap it would be 3.
    n = ColMajor(c) ? (view.bottom + g.gapY + extra.y - view.top) / g.pitchY
                    : (view.right + g.gapX + extra.x - view.left) / g.pitchX;
  }
  // A view smaller than one cell still shows one per line.
  n = std::max(n, 1);
  if (n != c->cellsPerLineInForce) {
    SetCellsPerLine(c, n);
    SetViewStateValid(c, false);
  }
  return 1;
}

// Fills `list` with the items whose cells touch the visible part and returns the same pointer; the
// list is empty when there are none.
std::vector<int>* ItemsTouchingView(OverviewControl* c, HWND window, std::vector<int>* list) {
  OvGrid g = GridOf(c);
  RECT range;
  list->clear();
  if (!g.CellsInRect(CellTest::kTouching, ViewRectInView(c, window), &range)) return list;
  // The first call, without a buffer, just counts. Both calls use the same grid copy, so the list
  // sized here matches what the second call writes.
  int64_t n = g.ItemsInCells(&range, nullptr);
  if (n <= 0) return list;
  list->resize(static_cast<size_t>(n));
  g.ItemsInCells(&range, list->data());
  return list;
}

namespace {

// --- message handlers --------------------------------------------------------------------

template <class T>
T* Ptr(LPARAM p) {
  return reinterpret_cast<T*>(p);
}

LRESULT OnGetViewRect(OverviewControl* c, HWND w, UINT, WPARAM, LPARAM lp) {
  if (!lp) return 0;
  return WriteRect(Ptr<RECT>(lp), ViewRectClient(c, w), 1);
}

// Converts `wp` points in place, in the direction the message names.
LRESULT OnConvert(OverviewControl* c, HWND w, UINT msg, WPARAM wp, LPARAM lp) {
  int n = static_cast<int>(wp);
  if (n <= 0 || !lp) return 0;
  // Must come before the conversion, since bringing the view state up to date can move the scroll
  // origin used for each point.
  EnsureViewState(c, w);
  POINT* p = Ptr<POINT>(lp);
  for (int i = 0; i < n; ++i)
    p[i] = msg == OVM_VIEWTOCLIENT ? ViewToClient(c, p[i]) : ClientToView(c, p[i]);
  return 1;
}

LRESULT OnNormalizeRect(OverviewControl* c, HWND, UINT, WPARAM, LPARAM lp) {
  return c && lp ? NormalizeRect(Ptr<RECT>(lp)) : 0;
}

// The point is taken in view coordinates, unlike OnHitTestEx, which takes client coordinates.
LRESULT OnHitTest(OverviewControl* c, HWND, UINT, WPARAM wp, LPARAM lp) {
  if (!lp) return -1;
  OvGrid g = GridOf(c);
  const POINT* p = Ptr<POINT>(lp);
  // The low word asks for an exact hit, the high word for the raw line number; OnLineFrom unpacks
  // its flags the same way.
  bool exact = LOWORD(wp) != 0, raw = HIWORD(wp) != 0;
  int row = g.RowFromY(p->y, exact, raw), column = g.ColumnFromX(p->x, exact, raw);
  // A miss in either direction must stop here, as -1 is no position to turn into an index.
  return row < 0 || column < 0 ? -1 : g.CellToIndex(column, row);
}

LRESULT OnLineFrom(OverviewControl* c, HWND, UINT msg, WPARAM wp, LPARAM lp) {
  OvGrid g = GridOf(c);
  bool exact = LOWORD(wp) != 0, raw = HIWORD(wp) != 0;
  int v = static_cast<int>(lp);
  return msg == OVM_ROWFROMY ? g.RowFromY(v, exact, raw) : g.ColumnFromX(v, exact, raw);
}

// Answers the rectangle messages for one cell, in view coordinates. The plain layout parts are
// written even when the result is negative, so the caller must look at the result before using the
// rectangle.
LRESULT OnCellPart(OverviewControl* c, HWND, UINT msg, WPARAM wp, LPARAM lp) {
  int index = static_cast<int>(wp);
  RECT* out = Ptr<RECT>(lp);
  if (!out || index < 0) return -1;
  OvGrid g = GridOf(c);
  switch (msg) {
    // Mind the names: OVM_GETCELLRECT gives the frame part, while OVM_GETCELLFRAMERECT gives the
    // whole cell with label and info area.
    case OVM_GETCELLRECT:
      return WriteRect(out, g.PartRect(index, CellPart::kFrame), CellResult(g, index));
    case OVM_GETCELLFRAMERECT:
      return WriteRect(out, g.PartRect(index, CellPart::kCell), CellResult(g, index));
    case OVM_GETIMAGEAREARECT:
      return WriteRect(out, g.PartRect(index, CellPart::kImage), CellResult(g, index));
    case OVM_GETLABELRECT:
      // With labels off, the caller's rectangle is left as it was.
      if (!(c->viewFlags & 0x20000)) return -1;
      return WriteRect(out, g.PartRect(index, CellPart::kLabel), CellResult(g, index));
    case OVM_GETINFORECT:
      if (!g.infoW) return -1;
      return WriteRect(out, g.PartRect(index, CellPart::kInfo), CellResult(g, index));
    case OVM_GETTHUMBRECT:
      return DrawnRect(c, g, index, &OverviewItem::thumbRect, CellPart::kImage, out);
    case OVM_GETDRAWNLABELRECT:
      if (!(c->viewFlags & 0x20000)) return -1;
      return DrawnRect(c, g, index, &OverviewItem::labelRect, CellPart::kLabel, out);
    case OVM_GETDRAWNINFORECT:
      if (!g.infoW) return -1;
      return DrawnRect(c, g, index, &OverviewItem::infoRect, CellPart::kInfo, out);
  }
  return 0;
}

LRESULT OnLineCount(OverviewControl* c, HWND, UINT msg, WPARAM, LPARAM lp) {
  OvGrid g = GridOf(c);
  bool rows = msg == OVM_GETROWCOUNT;
  int lines = rows ? g.Rows() : g.Columns();
  // The caller also gets the count from the layout: along the line that is the line length. With
  // rows of 5, OVM_GETCOLUMNCOUNT stores 5 whatever Columns() returns, and OVM_GETROWCOUNT stores
  // the number of rows.
  if (lp) *Ptr<int>(lp) = rows == g.colMajor ? g.perLine : lines;
  return lines;
}

LRESULT OnLastLine(OverviewControl* c, HWND, UINT msg, WPARAM wp, LPARAM) {
  OvGrid g = GridOf(c);
  int v = static_cast<int>(wp);
  return msg == OVM_GETLASTROW ? g.LastRow(v) : g.LastColumn(v);
}

LRESULT OnCellToIndex(OverviewControl* c, HWND, UINT, WPARAM, LPARAM lp) {
  if (!lp) return -1;
  const CellPos* p = Ptr<CellPos>(lp);
  return GridOf(c).CellToIndex(p->column, p->row);
}

LRESULT OnIndexToCell(OverviewControl* c, HWND, UINT, WPARAM wp, LPARAM lp) {
  if (!lp) return -1;
  CellPos* p = Ptr<CellPos>(lp);
  int column, row, result = GridOf(c).IndexToCell(static_cast<int>(wp), &column, &row);
  // The caller's position is kept unchanged for an index that has no cell.
  if (result >= 0) *p = CellPos{column, row};
  return result;
}

// A null `lp` just counts, so a caller can ask for the size first and then send a buffer large
// enough.
LRESULT OnItemsInCells(OverviewControl* c, HWND, UINT, WPARAM wp, LPARAM lp) {
  return static_cast<LRESULT>(
      GridOf(c).ItemsInCells(reinterpret_cast<const RECT*>(wp), Ptr<int>(lp)));
}

LRESULT OnGetViewExtent(OverviewControl* c, HWND, UINT, WPARAM, LPARAM lp) {
  if (!lp) return 0;
  return WriteRect(Ptr<RECT>(lp), GridOf(c).Extent(), 1);
}

LRESULT OnClipCellRange(OverviewControl* c, HWND, UINT, WPARAM wp, LPARAM lp) {
  return GridOf(c).ClipCellRange(reinterpret_cast<const RECT*>(wp), Ptr<RECT>(lp));
}

LRESULT OnIntersectRect(OverviewControl* c, HWND, UINT, WPARAM wp, LPARAM lp) {
  return IntersectRect(reinterpret_cast<const RECT*>(wp), Ptr<RECT>(lp));
}

LRESULT OnClipToExtent(OverviewControl* c, HWND, UINT, WPARAM, LPARAM lp) {
  RECT extent = GridOf(c).Extent();
  return IntersectRect(&extent, Ptr<RECT>(lp));
}

// Measures the whole window, scroll bars and borders included, less the margins. The answer starts
// at 0,0 and so gives a size, not a place.
LRESULT OnGetWindowViewRect(OverviewControl* c, HWND w, UINT, WPARAM, LPARAM lp) {
  if (!lp) return 0;
  RECT win{};
  GetWindowRect(w, &win);
  LONG width = win.right - win.left - c->margins.left - c->margins.right;
  LONG height = win.bottom - win.top - c->margins.top - c->margins.bottom;
  return WriteRect(Ptr<RECT>(lp), RECT{0, 0, std::max<LONG>(width, 0), std::max<LONG>(height, 0)},
                   1);
}

}  // namespace

// Finds the cells whose thumbnails a selection band touches. `passed` may have crossed sides: its
// left and top are where the drag began. The search starts with the cells whose image areas touch
// the band, trims the edges where the thumbnail is smaller than its area, then makes sure the
// starting cell stays at its end of the range.
int ThumbCellsTouching(OverviewControl* c, const RECT& passed, RECT* range) {
  OvGrid g = GridOf(c);
  RECT R = passed;
  // Bit 1 of `swapped` means the band grows to the left, bit 2 that it grows upwards.
  int swapped = NormalizeRect(&R);
  if (!g.CellsInRect(CellTest::kImageTouching, R, range)) return 0;
  if (g.ClipCellRange(nullptr, range) <= 0) return 0;
  auto thumb = [&](int index) {
    RECT r{};
    DrawnRect(c, g, index, &OverviewItem::thumbRect, CellPart::kImage, &r);
    return r;
  };
  int rows = g.Rows(), columns = g.Columns();
  // The cell where the drag began; in a gap the cell on the side the band grows to.
  int ar = g.RowFromY(passed.top, true, true);
  // In a gap the exact row is -1 and the inexact one is the row before it. Between rows 2 and 3, a
  // band growing down starts at row 3, one growing up at row 2.
  if (ar == -1) ar = g.RowFromY(passed.top, false, true) + ((swapped & 2) ? 0 : 1);
  ar = std::min(ar, rows - 1);
  int ac = g.ColumnFromX(passed.left, true, true);
  if (ac == -1) ac = g.ColumnFromX(passed.left, false, true) + ((swapped & 1) ? 0 : 1);
  ac = std::min(ac, columns - 1);
  int anchor = ar >= 0 && ac >= 0 ? g.CellToIndex(ac, ar) : -1;
  // A starting cell whose thumbnail the band misses must not hold the range open.
  if (anchor >= 0 && !Meets(thumb(anchor), R)) anchor = -1;
  // A band side in a gap moves inwards: the left and top sides add 1, the right and bottom sides
  // add 0. From the gap after column 1 to the gap after column 4, the corners are columns 2 and 4.
  auto exactOr = [](int exact, int raw, int add) { return exact != -1 ? exact : raw + add; };
  int tr = exactOr(g.RowFromY(R.top, true, true), g.RowFromY(R.top, false, true), 1);
  int tc = exactOr(g.ColumnFromX(R.left, true, true), g.ColumnFromX(R.left, false, true), 1);
  int br = exactOr(g.RowFromY(R.bottom, true, true), g.RowFromY(R.bottom, false, true), 0);
  int bc = exactOr(g.ColumnFromX(R.right, true, true), g.ColumnFromX(R.right, false, true), 0);
  int topLeft = g.CellToIndex(tc, tr), bottomRight = g.CellToIndex(bc, br);
  if (topLeft >= 0) {
    RECT t = thumb(topLeft);
    // The corner thumbnail decides for its whole row or column. The comparison with the range
    // avoids trimming an edge that does not belong to this corner.
    if (t.bottom < R.top && tr == range->top) ++range->top;
    if (t.right < R.left && tc == range->left) ++range->left;
  }
  if (bottomRight >= 0) {
    RECT t = thumb(bottomRight);
    if (R.bottom < t.top && br == range->bottom) --range->bottom;
    if (R.right < t.left && bc == range->right) --range->right;
  }
  // The side where the drag began is pinned to the starting cell, and the opposite side is widened
  // if trimming had moved it past that cell.
  if (anchor >= 0) {
    if (swapped & 1)
      range->right = ac, range->left = std::min<LONG>(range->left, ac);
    else
      range->left = ac, range->right = std::max<LONG>(range->right, ac);
    if (swapped & 2)
      range->bottom = ar, range->top = std::min<LONG>(range->top, ar);
    else
      range->top = ar, range->bottom = std::max<LONG>(range->bottom, ar);
  }
  // Trimming can leave nothing. The range has then been changed although the answer is 0.
  return range->left <= range->right && range->top <= range->bottom ? 1 : 0;
}

// Narrows the touching range to thumbnails lying inside the band, taking at most one column or row
// off each side.
int ThumbCellsInside(OverviewControl* c, const RECT& passed, RECT* range) {
  if (!ThumbCellsTouching(c, passed, range)) return 0;
  OvGrid g = GridOf(c);
  if (g.ClipCellRange(nullptr, range) <= 0) return 0;
  RECT R = passed;
  int swapped = NormalizeRect(&R);
  auto thumb = [&](int column, int row) {
    RECT r{};
    DrawnRect(c, g, g.CellToIndex(column, row), &OverviewItem::thumbRect, CellPart::kImage, &r);
    return r;
  };
  auto outsideX = [&](const RECT& t) { return t.left < R.left || t.right > R.right; };
  auto outsideY = [&](const RECT& t) { return t.top < R.top || t.bottom > R.bottom; };
  // The columns are judged by the thumbnails in the row where the drag began: the bottom one when
  // the band grows upwards.
  int refRow = (swapped & 2) ? range->bottom : range->top;
  if (outsideX(thumb(range->left, refRow))) ++range->left;
  // If the range was one column wide and has just been dropped, it must not be tested a second
  // time.
  if (range->left <= range->right && outsideX(thumb(range->right, refRow))) --range->right;
  if (range->left > range->right) return 0;
  // Chosen after the columns are trimmed, so the rows are judged by a column that remains. If
  // columns 1 to 3 lose column 1, a band growing right uses column 2.
  int refColumn = (swapped & 1) ? range->right : range->left;
  if (outsideY(thumb(refColumn, range->top))) ++range->top;
  if (range->top <= range->bottom && outsideY(thumb(refColumn, range->bottom))) --range->bottom;
  return range->top <= range->bottom ? 1 : 0;
}

namespace {

LRESULT OnCellsInRect(OverviewControl* c, HWND, UINT msg, WPARAM wp, LPARAM lp) {
  if (!wp || !lp) return 0;
  const RECT& rect = *reinterpret_cast<const RECT*>(wp);
  RECT* range = Ptr<RECT>(lp);
  switch (msg) {
    case OVM_THUMBCELLSTOUCHINGRECT:
      return ThumbCellsTouching(c, rect, range);
    case OVM_THUMBCELLSINSIDERECT:
      return ThumbCellsInside(c, rect, range);
  }
  // Indexed by the distance from OVM_CELLSTOUCHINGRECT, so the order must follow the message
  // numbers. The two thumbnail messages have to return before this point, as the table has no
  // entry for them.
  static const CellTest kTests[] = {CellTest::kTouching, CellTest::kInside,
                                    CellTest::kImageTouching, CellTest::kImageInside};
  return GridOf(c).CellsInRect(kTests[msg - OVM_CELLSTOUCHINGRECT], rect, range);
}

LRESULT OnItemsInRect(OverviewControl* c, HWND w, UINT msg, WPARAM wp, LPARAM lp) {
  RECT range;
  // Each items message asks its cells message, six numbers further on.
  UINT cellsMessage = msg - OVM_ITEMSTOUCHINGRECT + OVM_CELLSTOUCHINGRECT;
  // A null rectangle is refused inside this call, so `range` is read further on just when it was
  // filled.
  if (OnCellsInRect(c, w, cellsMessage, wp, reinterpret_cast<LPARAM>(&range)) <= 0) return 0;
  return static_cast<LRESULT>(GridOf(c).ItemsInCells(&range, Ptr<int>(lp)));
}

LRESULT OnInfoLineRect(OverviewControl* c, HWND, UINT, WPARAM wp, LPARAM lp) {
  if (!wp || !lp) return -1;
  return InfoLineRect(c, *reinterpret_cast<const RECT*>(wp), Ptr<InfoLine>(lp));
}

// Finds what lies under a client point. The low word of the answer is the part: 0 outside the
// view, 1 in the view but on no cell, 2 cell or frame, 3 label, 4 info area. The high word is the
// detail. `lp` may be null when the packed answer is enough.
LRESULT OnHitTestEx(OverviewControl* c, HWND w, UINT, WPARAM wp, LPARAM lp) {
  HitTestInfo* info = Ptr<HitTestInfo>(lp);
  // Reset before the early return, so a point outside the view reports index -1 and not leftovers.
  if (info) *info = HitTestInfo{-1, RECT{}, 0, 0};
  EnsureViewState(c, w);
  // The 16-bit halves are signed: 0xFFFB means -5, a point left of or above the client area.
  POINT p =
      ClientToView(c, POINT{static_cast<int16_t>(LOWORD(wp)), static_cast<int16_t>(HIWORD(wp))});
  if (!Contains(ViewRectInView(c, w), p)) return 0;
  WORD part = 1, detail = 0;
  RECT rect{};
  int hit = -1;
  // The list lives in the control, so its memory is reused from one hit test to the next.
  std::vector<int>& list = *ItemsTouchingView(c, w, &c->geom.hitScratch);
  OvGrid g = GridOf(c);
  for (int index : list) {
    if (!Contains(g.PartRect(index, CellPart::kCell), p)) continue;
    hit = index;
    RECT frame = g.PartRect(index, CellPart::kFrame), part3{}, part4{};
    if (Contains(frame, p)) {
      part = 2;
      RECT image = g.PartRect(index, CellPart::kImage), thumbRect{};
      // Inside the frame, detail 3 is the thumbnail, 2 the image area around it and 1 the rest of
      // the frame. A thumbnail counts just where it lies within the image area.
      DrawnRect(c, g, index, &OverviewItem::thumbRect, CellPart::kImage, &thumbRect);
      if (Contains(thumbRect, p) && Contains(image, p))
        detail = 3, rect = thumbRect;
      else if (Contains(image, p))
        detail = 2, rect = image;
      else
        detail = 1, rect = frame;
    } else if ((c->viewFlags & 0x20000) &&
               DrawnRect(c, g, index, &OverviewItem::labelRect, CellPart::kLabel, &part3) == 1 &&
               Contains(part3, p)) {
      part = 3;
      detail = static_cast<WORD>(LabelDetail(c->labelContent[1]));
      // The test uses the drawn label, but the whole label area is reported.
      rect = g.PartRect(index, CellPart::kLabel);
    } else if (g.infoW &&
               DrawnRect(c, g, index, &OverviewItem::infoRect, CellPart::kInfo, &part4) == 1 &&
               Contains(part4, p)) {
      part = 4;
      rect = part4;
      // Values are tried first, then captions, until one is found. InfoLineRect refuses codes 1 to
      // 8 with -1, so the loop passes over them.
      for (int caption = 0; caption <= 0x100 && !detail; caption += 0x100) {
        for (int code = 1; code <= 13; ++code) {
          InfoLine line{code | caption, RECT{}};
          if (InfoLineRect(c, part4, &line) >= 0 && Contains(line.rect, p)) {
            detail = static_cast<WORD>(code | caption);
            // A hit on a caption keeps 0x100 in the detail but reports the rectangle of the value
            // beside it.
            InfoLine value{code, RECT{}};
            InfoLineRect(c, part4, &value);
            rect = value.rect;
            break;
          }
        }
      }
    } else {
      // Within the cell but on none of its parts, such as a gap or an undrawn label: part 2 with
      // detail 0.
      part = 2;
      rect = g.PartRect(index, CellPart::kCell);
    }
    break;
  }
  if (info) {
    info->part = part;
    info->detail = detail;
    if (hit >= 0) {
      info->index = hit;
      // The search ran in view coordinates, while the caller gave a client point and gets a client
      // rectangle back.
      info->rect = RectToClient(c, rect);
    }
  }
  // A hit on a thumbnail, part 2 and detail 3, returns 0x00030002.
  return MAKELONG(part, detail);
}

LRESULT OnUpdateItemsPerLine(OverviewControl* c, HWND w, UINT, WPARAM, LPARAM) {
  return UpdateItemsPerLine(c, w);
}

LRESULT OnRecalcLayout(OverviewControl* c, HWND, UINT, WPARAM, LPARAM) { return RecalcLayout(c); }

// Several messages share a handler that tells them apart by number. A message added to such a
// handler also needs its own case there, or it falls into the handler's default path.
const OvRegister kGeometryHandlers{
    {OVM_GETVIEWRECT, &OnGetViewRect},
    {OVM_VIEWTOCLIENT, &OnConvert},
    {OVM_CLIENTTOVIEW, &OnConvert},
    {OVM_NORMALIZERECT, &OnNormalizeRect},
    {OVM_HITTEST, &OnHitTest},
    {OVM_ROWFROMY, &OnLineFrom},
    {OVM_COLUMNFROMX, &OnLineFrom},
    {OVM_GETCELLRECT, &OnCellPart},
    {OVM_GETIMAGEAREARECT, &OnCellPart},
    {OVM_GETTHUMBRECT, &OnCellPart},
    {OVM_ITEMSTOUCHINGRECT, &OnItemsInRect},
    {OVM_ITEMSINSIDERECT, &OnItemsInRect},
    {OVM_IMAGESTOUCHINGRECT, &OnItemsInRect},
    {OVM_IMAGESINSIDERECT, &OnItemsInRect},
    {OVM_THUMBSTOUCHINGRECT, &OnItemsInRect},
    {OVM_THUMBSINSIDERECT, &OnItemsInRect},
    {OVM_GETROWCOUNT, &OnLineCount},
    {OVM_GETCOLUMNCOUNT, &OnLineCount},
    {OVM_GETLASTROW, &OnLastLine},
    {OVM_GETLASTCOLUMN, &OnLastLine},
    {OVM_CELLTOINDEX, &OnCellToIndex},
    {OVM_INDEXTOCELL, &OnIndexToCell},
    {OVM_GETITEMSINCELLS, &OnItemsInCells},
    {OVM_GETVIEWEXTENT, &OnGetViewExtent},
    {OVM_CELLSTOUCHINGRECT, &OnCellsInRect},
    {OVM_CELLSINSIDERECT, &OnCellsInRect},
    {OVM_IMAGECELLSTOUCHINGRECT, &OnCellsInRect},
    {OVM_IMAGECELLSINSIDERECT, &OnCellsInRect},
    {OVM_THUMBCELLSTOUCHINGRECT, &OnCellsInRect},
    {OVM_THUMBCELLSINSIDERECT, &OnCellsInRect},
    {OVM_CLIPCELLRANGE, &OnClipCellRange},
    {OVM_INTERSECTRECT, &OnIntersectRect},
    {OVM_CLIPTOEXTENT, &OnClipToExtent},
    {OVM_GETCELLFRAMERECT, &OnCellPart},
    {OVM_GETLABELRECT, &OnCellPart},
    {OVM_GETINFORECT, &OnCellPart},
    {OVM_GETDRAWNLABELRECT, &OnCellPart},
    {OVM_GETDRAWNINFORECT, &OnCellPart},
    {OVM_GETWINDOWVIEWRECT, &OnGetWindowViewRect},
    {OVM_HITTESTEX, &OnHitTestEx},
    {OVM_GETINFOLINERECT, &OnInfoLineRect},
    {OVM_UPDATEITEMSPERLINE, &OnUpdateItemsPerLine},
    {OVM_RECALCLAYOUT, &OnRecalcLayout},
};

}  // namespace
}  // namespace thumbgrid
