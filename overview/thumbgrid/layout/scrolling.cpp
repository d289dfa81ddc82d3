// Scroll bars, view origin and visible cells (OVM_SHOWSCROLLBARS), scrolling to items and
// moving the focus (0x6EA2-0x6EA6, OVM_GETNEIGHBOUR).
#include <limits.h>

#include <algorithm>
#include <vector>

#include "commctrl.h"
#include "core.h"
#include "dispatch.h"
#include "geometry.h"
#include "uikit.h"

namespace thumbgrid {
namespace {

// One scroll bar: hidden when the page covers the range, else set with ranges above 65535
// scaled down to 16 bits by the bar's zoom factor.
void SetBar(HWND w, int bar, int pos, int page, int min, int max, double* zoom) {
  if (page >= max - min) {
    ShowScrollBar(w, bar, FALSE);
    return;
  }
  // A range of 131070 gives a zoom of 0.5, so position 1000 is set as 500. Smaller ranges leave
  // *zoom untouched, which is why ShowScrollBars stores 1.0 first.
  if (max - min > 65535) {
    *zoom = 65535.0 / (max - min);
    pos = static_cast<int>(pos * *zoom);
    page = static_cast<int>(page * *zoom);
    min = static_cast<int>(min * *zoom);
    max = static_cast<int>(max * *zoom);
  }
  kqSetScrollBar(w, bar, pos, page, min, max, 0);
}

// The callback text makes the tooltip ask w for the string when a tip is due, so no text has to be
// kept per tool. rect is in client coordinates of w.
TOOLINFOA ToolInfo(HWND w, UINT_PTR id, const RECT& rect) {
  TOOLINFOA ti{};
  ti.cbSize = TTTOOLINFOA_V1_TAG;
  ti.uFlags = TTF_SUBCLASS;
  ti.hwnd = w;
  ti.uId = id;
  ti.rect = rect;
  ti.hinst = kqGetInstance(w);
  ti.lpszText = LPSTR_TEXTCALLBACKA;
  return ti;
}

// One tooltip tool per visible item, tool n standing for entry n of the tooltip map.
void UpdateTools(OverviewControl* c, HWND w, int previous) {
  HWND tip = c->tooltip;
  if (!tip) return;
  int count = c->tooltipCount;
  int tools = static_cast<int>(SendMessageA(tip, TTM_GETTOOLCOUNT, 0, 0));
  // With 10 tools and a count of 6, tools 0 to 5 are moved and 6 to 9 deleted; with a count of 12,
  // 10 are kept and 2 added. If the map was empty before, nothing is kept, which also removes the
  // tool with id -1 that covers an empty control.
  int keep = previous <= 0 ? 0 : std::min(count, tools);
  // Deleting from the highest index down keeps the lower enumeration indexes valid.
  for (int i = tools - 1; i >= keep; --i) {
    TOOLINFOA ti{};
    ti.cbSize = TTTOOLINFOA_V1_TAG;
    if (SendMessageA(tip, TTM_ENUMTOOLSA, i, reinterpret_cast<LPARAM>(&ti)))
      SendMessageA(tip, TTM_DELTOOLA, 0, reinterpret_cast<LPARAM>(&ti));
  }
  OvGrid g = GridOf(c);
  RECT view = ViewRectClient(c, w);
  // New tools get their rectangle when they are added; kept ones are moved.
  for (int n = 0; n < count; ++n) {
    RECT image = RectToClient(c, g.PartRect(c->tooltipItems[n], CellPart::kImage)), rect{};
    ::IntersectRect(&rect, &image, &view);
    TOOLINFOA ti = ToolInfo(w, n, rect);
    SendMessageA(tip, n < keep ? TTM_SETTOOLINFOA : TTM_ADDTOOLA, 0, reinterpret_cast<LPARAM>(&ti));
  }
  if (count == 0 && c->itemCount == 0) {
    TOOLINFOA ti = ToolInfo(w, static_cast<UINT_PTR>(-1), view);
    SendMessageA(tip, TTM_ADDTOOLA, 0, reinterpret_cast<LPARAM>(&ti));
  }
}

// The items touching the view into the tooltip map; its first entry tells the thumbnail
// builder where to continue.
void UpdateVisibleItems(OverviewControl* c, HWND w) {
  std::vector<int>& visible = *ItemsTouchingView(c, w, &c->geom.hitScratch);
  int n = static_cast<int>(visible.size());
  if (n > 0) {
    if (!GrowTooltipMap(c, n)) return;
    std::copy(visible.begin(), visible.end(), c->tooltipItems);
    c->workers.builderPosition = visible.front() - 1;
  }
  c->tooltipCount = n;
}

}  // namespace

bool GrowTooltipMap(OverviewControl* c, int entries) {
  if (entries <= c->tooltipCapacity) return true;
  // The division keeps the byte count from overflowing an int. The capacity is raised after the
  // allocation has succeeded.
  if (entries > INT_MAX / static_cast<int>(sizeof(INT)) ||
      !kqRealloc(nullptr, entries * static_cast<int>(sizeof(INT)), &c->tooltipItems)) {
    // The map stays empty; the tools follow it at the next update.
    c->tooltipCount = 0;
    return false;
  }
  c->tooltipCapacity = entries;
  return true;
}

// Brings origin, tooltip map, tools and bars in line with the grid and returns 1, or 0 when there
// was nothing to do. Mode 0 acts on a stale view state, mode 1 also on a valid one. Mode 2 acts on
// a stale state but leaves the bars alone unless bit 0x4 of exStyle hides them.
LRESULT ShowScrollBars(OverviewControl* c, HWND w, int mode) {
  // The origin, the tooltips and the bars belong to the control's thread.
  if (!OnControlThread(c)) return 0;
  POINT extra = DemoLockExtra(c);
  OvGrid g = GridOf(c);
  bool empty = g.count == 0 || g.Rows() == 0 || g.Columns() == 0;
  bool stale = !ViewStateValid(c);
  if (!stale && mode != 1) return 0;
  RECT extent = g.Extent();
  extent.right -= extra.x;
  extent.bottom -= extra.y;
  if (stale) {
    if (empty) {
      SetOrigin(c, 0, 0);
    } else {
      RECT view = ViewRectClient(c, w);
      // An extent ending at 1000 and a view 300 wide allow origins from 0 to 700, so 900 becomes
      // 700. A view wider than the extent makes the limit negative, and the outer max brings the
      // result back to 0.
      auto clamp = [](LONG v, LONG end) { return std::max(0, std::min(std::max(0, v), end)); };
      POINT o = Origin(c);
      SetOrigin(c, clamp(o.x, extent.right - (view.right - view.left)),
                clamp(o.y, extent.bottom - (view.bottom - view.top)));
    }
  }
  SetViewStateValid(c, true);
  if (stale) {
    int previous = c->tooltipCount;
    UpdateVisibleItems(c, w);
    UpdateTools(c, w, previous);
  }
  if ((mode != 2 && empty) || (c->exStyle & 0x4)) {
    ShowScrollBar(w, SB_BOTH, FALSE);
  } else if (!c->albumPageFlags && mode != 2) {
    RECT view = ViewRectInView(c, w);
    RECT full = g.Extent();
    IntersectRect(&full, &view);
    c->zoomX = c->zoomY = 1.0;
    SetBar(w, SB_HORZ, view.left, view.right - view.left, extent.left, extent.right, &c->zoomX);
    SetBar(w, SB_VERT, view.top, view.bottom - view.top, extent.top, extent.bottom, &c->zoomY);
    if (c->styleCopy & 0x2) {
      // Bars that appear or vanish change the client area and may change the number of cells per
      // line. That makes a different grid, so the state just marked valid becomes stale again.
      int before = c->cellsPerLineInForce;
      UpdateItemsPerLine(c, w);
      if (c->cellsPerLineInForce != before) {
        SetViewStateValid(c, false);
        kqImageOV_InvalidateRect(w, nullptr, TRUE);
        kqImageOV_UpdateWindow(w);
      }
    }
  }
  return 1;
}

namespace {

// The view origin and the scroll state belong to the control's thread: a worker's request is
// carried over to it (the worker holds no control mutex then).
bool CarriedOver(const OverviewControl* c, HWND w, UINT msg, WPARAM wp, LPARAM lp,
                 LRESULT* result) {
  if (OnControlThread(c)) return false;
  // SendMessageA blocks until the control's thread has answered. If that thread waited for a mutex
  // held here, neither could go on.
  CheckNoMutexHeldForSend(w);
  *result = SendMessageA(w, msg, wp, lp);
  return true;
}

// Completes an origin change the caller has already stored. The stale mark makes
// OVM_SHOWSCROLLBARS run in full and clamp the origin, and the comparison comes after that: a step
// of 50 to the right taken at the right end is clamped back and counts as no move. The low word of
// the result stands for horizontal movement, the high word for vertical.
bool OriginMoved(OverviewControl* c, HWND w, POINT before, LRESULT* result) {
  SetViewStateValid(c, false);
  kqSendMsg(w, OVM_SHOWSCROLLBARS, 0, 0);
  POINT after = Origin(c);
  bool dx = after.x != before.x, dy = after.y != before.y;
  if (dx || dy) kqSendMsg(w, OVM_INVALIDATEVIEW, 0, 0);
  *result = MAKELONG(dx, dy);
  return dx || dy;
}

// The low word of wp is the mode. A request from another thread is not carried over but answered
// with 0.
LRESULT OnShowScrollBars(OverviewControl* c, HWND w, UINT, WPARAM wp, LPARAM) {
  return ShowScrollBars(c, w, LOWORD(wp));
}

LRESULT OnScrollBy(OverviewControl* c, HWND w, UINT msg, WPARAM wp, LPARAM lp) {
  LRESULT carried;
  if (!lp) return 0;
  if (CarriedOver(c, w, msg, wp, lp, &carried)) return carried;
  const int* d = reinterpret_cast<const int*>(lp);
  POINT before = Origin(c);
  SetOrigin(c, before.x + d[0], before.y + d[1]);
  LRESULT result;
  OriginMoved(c, w, before, &result);
  return result;
}

// The cells wholly inside the view (the touching ones when none is), clipped to the grid.
bool VisibleRange(OverviewControl* c, HWND w, const OvGrid& g, RECT* range) {
  RECT view = ViewRectInView(c, w);
  if (!g.CellsInRect(CellTest::kInside, view, range))
    g.CellsInRect(CellTest::kTouching, view, range);
  return g.ClipCellRange(nullptr, range) > 0;
}

}  // namespace

// Aligns the item's cell with the view: 0x20 left, 0x02 right, 0x01 centred; 0x10 top, 0x08
// bottom, 0x04 centred vertically. On either axis the first flag in this order wins, and an axis
// without a flag keeps its origin. Unless force is set, a cell already wholly visible causes no
// scrolling.
LRESULT ScrollToItem(OverviewControl* c, HWND w, int index, int flags, bool force) {
  OvGrid g = GridOf(c);
  int column, row;
  if (index < 0 || g.IndexToCell(index, &column, &row) < 0) return 0;
  if (!force) {
    RECT inside;
    g.CellsInRect(CellTest::kInside, ViewRectInView(c, w), &inside);
    if (column >= inside.left && column <= inside.right && row >= inside.top &&
        row <= inside.bottom)
      return 0;
  }
  RECT cell = g.PartRect(index, CellPart::kCell), view = ViewRectClient(c, w);
  LONG vw = view.right - view.left, vh = view.bottom - view.top;
  // A cell from 500 to 600 in a view 300 wide gives an origin of 500 for left, 300 for right and
  // 500 + (100 - 300) / 2 = 400 for centred.
  POINT before = Origin(c), o = before;
  if (flags & 0x20)
    o.x = cell.left;
  else if (flags & 0x02)
    o.x = cell.right - vw;
  else if (flags & 0x01)
    o.x = cell.left + (cell.right - cell.left - vw) / 2;
  if (flags & 0x10)
    o.y = cell.top;
  else if (flags & 0x08)
    o.y = cell.bottom - vh;
  else if (flags & 0x04)
    o.y = cell.top + (cell.bottom - cell.top - vh) / 2;
  if (o.x == before.x && o.y == before.y) return 0;
  SetOrigin(c, o.x, o.y);
  LRESULT result;
  OriginMoved(c, w, before, &result);
  return result;
}

namespace {

LRESULT OnScrollToItem(OverviewControl* c, HWND w, UINT msg, WPARAM wp, LPARAM lp) {
  LRESULT carried;
  if (CarriedOver(c, w, msg, wp, lp, &carried)) return carried;
  return ScrollToItem(c, w, static_cast<int>(wp), LOWORD(lp), HIWORD(lp) != 0);
}

// Moves the focus to a visible item instead of scrolling to the focus item. With wp 0 a focus item
// that shows enough of its frame stays; a nonzero wp skips that test.
LRESULT OnEnsureVisible(OverviewControl* c, HWND w, UINT msg, WPARAM wp, LPARAM lp) {
  LRESULT carried;
  if (CarriedOver(c, w, msg, wp, lp, &carried)) return carried;
  if (c->albumWindow && c->albumWindow != w && !IsWindowVisible(w)) return 0;
  OvGrid g = GridOf(c);
  if (g.count == 0) return 0;
  int candidate = std::clamp(c->focusItem, 0, g.count - 1);
  bool pick = wp != 0;
  if (!pick) {
    RECT frame = g.PartRect(candidate, CellPart::kFrame), view = ViewRectInView(c, w), seen;
    // A 90 by 60 frame has an area of 5400, so 1800 visible pixels or fewer pick another cell and
    // 1890 do not.
    int64_t third = static_cast<int64_t>(g.frameW) * g.frameH / 3;
    pick = !::IntersectRect(&seen, &frame, &view) ||
           static_cast<int64_t>(seen.right - seen.left) * (seen.bottom - seen.top) <= third;
  }
  if (pick) {
    RECT range;
    int column, row;
    g.IndexToCell(candidate, &column, &row);
    if (VisibleRange(c, w, g, &range)) {
      // This takes the nearest visible cell: column 7 with columns 2 to 5 visible becomes 5. In a
      // partly filled last line that cell may hold no item, hence the cap at the last index.
      column = std::clamp<int>(column, range.left, range.right);
      row = std::clamp<int>(row, range.top, range.bottom);
      candidate = std::min(g.CellToIndex(column, row), g.count - 1);
    } else {
      candidate = -1;
    }
  }
  LRESULT result = candidate != c->focusItem;
  kqSendMsg(w, OVM_SETFOCUSITEM, candidate, lp);
  return result;
}

struct Step {
  int column, row;    // the new cell
  int tColumn, tRow;  // the cell scrolled to first
  // Alignment flags for ScrollToItem, used in this order: a1 along the movement, a2 across it when
  // wrapping is on, else 0.
  int a1, a2;
};

// Finds the cell one step from start and the scrolling that goes with it, changing nothing in the
// control. Wrapping continues in the neighbouring line: Up from the top of column 3 leads to the
// last row of column 2, but the first cell does not lead to the last.
bool NextCell(const OvGrid& g, int start, int key, bool wrap, Step* s) {
  int c, r;
  int rows = g.Rows(), columns = g.Columns();
  if (rows < 1 || columns < 1 || g.IndexToCell(start, &c, &r) < 0) return false;
  switch (key) {
    case VK_UP:
      *s = Step{c, r - 1, c, r - 1, 0x10, wrap ? 0x20 : 0};
      if (r - 1 < 0) {
        if (!wrap || c - 1 < 0 || g.LastRow(c - 1) < 0) return false;
        *s = Step{c - 1, g.LastRow(c - 1), c - 1, rows - 1, 0x10, 0x20};
      }
      break;
    case VK_DOWN:
      *s = Step{c, r + 1, c, r + 1, 0x08, wrap ? 0x02 : 0};
      if (r + 1 > g.LastRow(c)) {
        if (!wrap || c + 1 >= columns) return false;
        *s = Step{c + 1, 0, c + 1, 0, 0x08, 0x02};
      }
      // In a column that ends early the target is the grid's last row, so that the bottom line
      // comes into view too. With 10 items in rows of 4, Down from item 3 reaches item 7 in row 1,
      // the end of its column, and the target row is 2. In a column-major grid the last column
      // itself may be short, so it is exempt.
      if (s->row == g.LastRow(s->column) && !(g.colMajor && s->column == columns - 1))
        s->tRow = rows - 1;
      break;
    case VK_LEFT:
      *s = Step{c - 1, r, c - 1, r, 0x20, wrap ? 0x10 : 0};
      if (c - 1 < 0) {
        if (!wrap || r - 1 < 0 || g.LastColumn(r - 1) < 0) return false;
        *s = Step{g.LastColumn(r - 1), r - 1, columns - 1, r - 1, 0x20, 0x10};
      }
      break;
    case VK_RIGHT:
      *s = Step{c + 1, r, c + 1, r, 0x02, wrap ? 0x08 : 0};
      if (c + 1 > g.LastColumn(r)) {
        if (!wrap || r + 1 >= rows) return false;
        *s = Step{0, r + 1, 0, r + 1, 0x02, 0x08};
      }
      if (s->column == g.LastColumn(s->row) && !(!g.colMajor && s->row == rows - 1))
        s->tColumn = columns - 1;
      break;
    default:
      return false;
  }
  int index = g.CellToIndex(s->column, s->row);
  return index >= 0 && index < g.count;
}

// The scrolling that follows a step: the target cell T by the two alignments, then the new
// cell across the direction of movement.
void ScrollAfterStep(OverviewControl* c, HWND w, int key, const Step& s) {
  OvGrid g = GridOf(c);
  int target = g.CellToIndex(s.tColumn, s.tRow);
  ScrollToItem(c, w, target, s.a1, false);
  ScrollToItem(c, w, target, s.a2, false);
  // The scrolling above may change the cells per line through ShowScrollBars, so the grid is read
  // again.
  g = GridOf(c);
  bool vertical = key == VK_UP || key == VK_DOWN;
  int align = vertical ? 0x20 : 0x10;
  RECT range;
  // With columns 2 to 5 visible, a new column 6 aligns right and column 2 or less aligns left.
  if (VisibleRange(c, w, g, &range)) {
    if (vertical)
      align = s.column <= range.left ? 0x20 : s.column > range.right ? 0x02 : align;
    else
      align = s.row <= range.top ? 0x10 : s.row > range.bottom ? 0x08 : align;
  }
  ScrollToItem(c, w, g.CellToIndex(s.column, s.row), align, false);
}

// lp holds the key in its low word, wrapping in bits 16 to 23 and scrolling in bits 24 to 31:
// 0x01010028 is Down with both. Without a neighbour start comes back. A request that does not
// scroll is answered on the calling thread.
LRESULT OnGetNeighbour(OverviewControl* c, HWND w, UINT, WPARAM wp, LPARAM lp) {
  int start = static_cast<int>(wp);
  Step s;
  if (!NextCell(GridOf(c), start, LOWORD(lp), ((lp >> 16) & 0xFF) != 0, &s)) return start;
  if ((lp >> 24) & 0xFF) {
    LRESULT carried;
    if (CarriedOver(c, w, OVM_GETNEIGHBOUR, wp, lp, &carried)) return carried;
    ScrollAfterStep(c, w, LOWORD(lp), s);
  }
  return GridOf(c).CellToIndex(s.column, s.row);
}

bool HasFocusItem(const OverviewControl* c) {
  return c->focusItem >= 0 && c->focusItem < c->itemCount;
}

// The focus is read back because OnSetFocusItem may refuse the index or, with style bit 0x400,
// store -1.
LRESULT FocusTo(OverviewControl* c, HWND w, int index, LPARAM lp) {
  kqSendMsg(w, OVM_SETFOCUSITEM, index, lp);
  return c->focusItem;
}

// wp holds the key in its low word and wrapping in its high word. Without a focus item the key
// moves nothing but picks a visible item.
LRESULT OnMoveFocus(OverviewControl* c, HWND w, UINT msg, WPARAM wp, LPARAM lp) {
  LRESULT carried;
  if (CarriedOver(c, w, msg, wp, lp, &carried)) return carried;
  if (!HasFocusItem(c)) {
    kqSendMsg(w, OVM_ENSUREVISIBLE, 1, lp);
    return c->focusItem;
  }
  int key = LOWORD(wp);
  Step s;
  if (!NextCell(GridOf(c), c->focusItem, key, HIWORD(wp) != 0, &s)) return c->focusItem;
  ScrollAfterStep(c, w, key, s);
  return FocusTo(c, w, GridOf(c).CellToIndex(s.column, s.row), lp);
}

// Goes to the end of the focus item's own row or column. The scroll target follows the same rule
// for short lines as in NextCell.
LRESULT OnMoveFocusToEdge(OverviewControl* c, HWND w, UINT msg, WPARAM wp, LPARAM lp) {
  LRESULT carried;
  if (CarriedOver(c, w, msg, wp, lp, &carried)) return carried;
  if (!HasFocusItem(c)) {
    kqSendMsg(w, OVM_ENSUREVISIBLE, 1, lp);
    return c->focusItem;
  }
  OvGrid g = GridOf(c);
  int key = LOWORD(wp), col, row, rows = g.Rows(), columns = g.Columns();
  if (rows < 1 || columns < 1) return c->focusItem;
  g.IndexToCell(c->focusItem, &col, &row);
  Step s;
  switch (key) {
    case VK_UP:
      s = Step{col, 0, col, 0, 0x10, 0};
      break;
    case VK_DOWN:
      s = Step{col, g.LastRow(col), col, rows - 1, 0x08, 0};
      if (g.colMajor && col == columns - 1) s.tRow = s.row;
      break;
    case VK_LEFT:
      s = Step{0, row, 0, row, 0x20, 0};
      break;
    case VK_RIGHT:
      s = Step{g.LastColumn(row), row, columns - 1, row, 0x02, 0};
      if (!g.colMajor && row == rows - 1) s.tColumn = s.column;
      break;
    default:
      return c->focusItem;
  }
  int index = g.CellToIndex(s.column, s.row);
  if (index < 0 || index >= g.count) return c->focusItem;
  ScrollAfterStep(c, w, key, s);
  return FocusTo(c, w, index, lp);
}

const OvRegister kScrollingHandlers{
    {OVM_SHOWSCROLLBARS, &OnShowScrollBars}, {OVM_SCROLLBY, &OnScrollBy},
    {OVM_SCROLLTOITEM, &OnScrollToItem},     {OVM_ENSUREVISIBLE, &OnEnsureVisible},
    {OVM_MOVEFOCUS, &OnMoveFocus},           {OVM_MOVEFOCUSTOEDGE, &OnMoveFocusToEdge},
    {OVM_GETNEIGHBOUR, &OnGetNeighbour},
};

}  // namespace
}  // namespace thumbgrid
