// The list view ("SysListView32") in its report mode (rows under a header band whose dividers
// the mouse drags) and its list mode (columns of small pictures and names). Every state change
// of an item asks the parent (LVN_ITEMCHANGING) and then tells it (LVN_ITEMCHANGED); painting
// draws only the rows that cross the paint rectangle, so its cost follows the window, not the
// number of rows.
#include <algorithm>
#include <string>
#include <vector>

#include "controls/controls_internal.h"

namespace pf {
namespace ctl {
namespace {

// A column may have width 0: it is then hidden, yet it keeps its place and its divider can be
// dragged open.
struct Column {
  std::string text;
  int width = 0;
  int fmt = LVCFMT_LEFT;
  int sub = 0;  // the sub-item it shows
};

// `state` holds the LVIS_FOCUSED and LVIS_SELECTED bits and is the truth about the row;
// ListView::focused and ListView::selected repeat it for quick access.
struct Row {
  std::vector<std::string> texts;  // by sub-item; missing ones are empty
  UINT state = 0;
  int image = 0;
  LPARAM param = 0;
};

// The state of one window. `focused` and `selected` must agree with the rows' state bits, so those
// bits change through ChangeState, while DeleteRow, DeleteAll and Insert adjust the summaries when
// rows come and go.
struct ListView {
  std::vector<Column> cols;
  std::vector<Row> rows;
  int top = 0;          // report: first visible row; list: first visible column of items
  int scrollX = 0;      // report: pixels scrolled to the left
  int listWidth = 120;  // list mode: the width of a column of items
  int focused = -1;
  int anchor = -1;
  int selected = 0;            // number of selected rows
  HIMAGELIST small = nullptr;  // LVSIL_SMALL
  HFONT font = nullptr;
  // Zero means not measured. It is mutable because the layout helpers take a const ListView and
  // fill it on the way.
  mutable int fontHeight = 0;  // of `font`, measured when first needed
  bool focus = false;
  // Set while UpdateScroll runs: showing or hiding a scroll bar resizes the client area, and the
  // resulting WM_SIZE would call it again.
  bool updatingScroll = false;
  // `dragCol` is -1 when nothing is dragged; the other two keep the mouse position and the column
  // width from the moment of the press.
  int dragCol = -1, dragX = 0, dragWidth = 0;  // a header divider being dragged
};

constexpr int kIconGap = 2;
constexpr int kTextMargin = 3;
constexpr int kDividerSlop = 3;

int Count(const ListView* lv) { return static_cast<int>(lv->rows.size()); }
bool Valid(const ListView* lv, WPARAM i) {
  // A -1 arrives as a huge unsigned value; the cast makes it negative again so that it is refused.
  return static_cast<int>(i) >= 0 && static_cast<int>(i) < Count(lv);
}
bool Report(HWND hwnd) { return (Style(hwnd) & LVS_TYPEMASK) == LVS_REPORT; }
bool SingleSel(HWND hwnd) { return (Style(hwnd) & LVS_SINGLESEL) != 0; }

// Zero by zero without an image list, which makes the layout collapse to text alone.
SIZE IconSize(const ListView* lv) {
  SIZE s{0, 0};
  if (lv->small) {
    int cx = 0, cy = 0;
    if (ImageList_GetIconSize(lv->small, &cx, &cy)) s = {cx, cy};
  }
  return s;
}
int TextHeight(HWND hwnd, const ListView* lv) {
  if (!lv->fontHeight) lv->fontHeight = FontHeight(hwnd, lv->font);
  return lv->fontHeight;
}
// The taller of text and picture decides: text of 13 and pictures of 16 give max(15, 17) = 17. The
// picture's share is at least 1, so other code can divide by the result.
int RowHeight(HWND hwnd, const ListView* lv) {
  return std::max<int>(TextHeight(hwnd, lv) + 2, static_cast<int>(IconSize(lv).cy) + 1);
}
int HeaderHeight(HWND hwnd, const ListView* lv) {
  return Report(hwnd) ? TextHeight(hwnd, lv) + 6 : 0;
}
int TotalWidth(const ListView* lv) {
  int w = 0;
  for (const auto& c : lv->cols) w += c.width;
  return w;
}
RECT Client(HWND hwnd) {
  RECT rc;
  GetClientRect(hwnd, &rc);
  return rc;
}
// Rows that fit wholly below the header (report) or in one column (list); at least one.
int RowsPerPage(HWND hwnd, const ListView* lv) {
  RECT rc = Client(hwnd);
  return std::max(1, (rc.bottom - HeaderHeight(hwnd, lv)) / RowHeight(hwnd, lv));
}
// Rounds up so that a part-filled column counts: 25 rows at 10 a column give (25 + 9) / 10 = 3.
int ListColumns(HWND hwnd, const ListView* lv) {
  return (Count(lv) + RowsPerPage(hwnd, lv) - 1) / RowsPerPage(hwnd, lv);
}
// Dividing by listWidth relies on it never being 0: it starts at 120 and SetColumnWidth refuses 0
// in list mode.
int ColumnsPerPage(HWND hwnd, const ListView* lv) {
  return std::max(1, static_cast<int>(Client(hwnd).right) / lv->listWidth);
}

// The whole rectangle of row `i` (report: all its columns; list: its cell).
RECT Bounds(HWND hwnd, const ListView* lv, int i) {
  int h = RowHeight(hwnd, lv);
  if (Report(hwnd)) {
    // With a header of 19, rows of 17 and top = 5, row 7 starts at 19 + 2 * 17 = 53. Rows scrolled
    // out of view get coordinates outside the client area.
    int y = HeaderHeight(hwnd, lv) + (i - lv->top) * h;
    return {-lv->scrollX, y, TotalWidth(lv) - lv->scrollX, y + h};
  }
  int per = RowsPerPage(hwnd, lv);
  // Items fill a column downwards, then go on in the next. With 10 rows a column, width 120 and
  // top = 1, row 23 is in column 2, so x = 120, and it is the fourth one down.
  int x = (i / per - lv->top) * lv->listWidth, y = (i % per) * h;
  return {x, y, x + lv->listWidth, y + h};
}
// The picture and the label of row `i` (the label spans the first column in report mode).
RECT IconRect(HWND hwnd, const ListView* lv, int i) {
  RECT b = Bounds(hwnd, lv, i);
  SIZE s = IconSize(lv);
  // Without pictures the width is 0, which leaves an empty rectangle; its right edge still tells
  // LabelRect where the text starts.
  int w = s.cx ? s.cx + kIconGap : 0;
  return {b.left + kIconGap, b.top, b.left + kIconGap + w, b.bottom};
}
RECT LabelRect(HWND hwnd, const ListView* lv, int i) {
  RECT b = Bounds(hwnd, lv, i), ic = IconRect(hwnd, lv, i);
  // PaintRow places the other report columns from this right edge, so it has to be the edge of the
  // first column. The maximum below keeps the rectangle from turning inside out when that column
  // is narrower than the picture.
  int right = Report(hwnd) ? b.left + (lv->cols.empty() ? 0 : lv->cols[0].width) : b.right;
  return {ic.right, b.top, std::max(ic.right, right), b.bottom};
}

// Covers the full client width rather than the row's own bounds, so in list mode the cells beside
// it are repainted too.
void InvalidateRow(HWND hwnd, const ListView* lv, int i) {
  RECT r = Bounds(hwnd, lv, i);
  r.left = 0;
  r.right = Client(hwnd).right;
  InvalidateRect(hwnd, &r, TRUE);
}

// Clamps the scroll positions to the content and then passes them to the scroll bars. Call it
// after a change to the rows, columns, font, style or size; callers may leave `top` or `scrollX`
// out of range and count on the clamping here.
void UpdateScroll(HWND hwnd, ListView* lv) {
  if (lv->updatingScroll) return;
  lv->updatingScroll = true;
  SCROLLINFO si{sizeof si, SIF_RANGE | SIF_PAGE | SIF_POS, 0, 0, 0, 0, 0};
  if (Report(hwnd)) {
    int page = RowsPerPage(hwnd, lv);
    // The last page stays full: 100 rows at 10 a page allow top up to 90, and fewer rows than a
    // page force it to 0.
    lv->top = std::clamp(lv->top, 0, std::max(0, Count(lv) - page));
    // The range of a scroll bar includes its maximum, hence the count less one.
    si.nMax = Count(lv) - 1;
    si.nPage = static_cast<UINT>(page);
    si.nPos = lv->top;
    SetScrollInfo(hwnd, SB_VERT, &si, TRUE);
    // Read after the vertical bar is set, because that bar appearing or vanishing changes the
    // client width.
    int width = static_cast<int>(Client(hwnd).right);
    lv->scrollX = std::clamp(lv->scrollX, 0, std::max(0, TotalWidth(lv) - width));
    si.nMax = TotalWidth(lv) - 1;
    si.nPage = static_cast<UINT>(std::max(width, 0));
    si.nPos = lv->scrollX;
    SetScrollInfo(hwnd, SB_HORZ, &si, TRUE);
  } else {
    // List mode scrolls sideways in whole columns of items, so `top` counts columns here and only
    // the horizontal bar is used.
    int page = ColumnsPerPage(hwnd, lv);
    lv->top = std::clamp(lv->top, 0, std::max(0, ListColumns(hwnd, lv) - page));
    si.nMax = ListColumns(hwnd, lv) - 1;
    si.nPage = static_cast<UINT>(page);
    si.nPos = lv->top;
    SetScrollInfo(hwnd, SB_HORZ, &si, TRUE);
  }
  lv->updatingScroll = false;
}

// Starts a notification for row `i` with the caller's own value in lParam; -1 means no particular
// row. Any other index must be valid.
NMLISTVIEW Note(const ListView* lv, int i) {
  NMLISTVIEW nm{};
  nm.iItem = i;
  if (i >= 0) nm.lParam = lv->rows[static_cast<size_t>(i)].param;
  return nm;
}

// Sets the bits `mask` of row i's state to `state`'s: the parent may refuse (LVN_ITEMCHANGING
// non-zero). One row at a time has the focus and, with LVS_SINGLESEL, the selection: the
// previous holder loses it first. False when refused.
bool ChangeState(HWND hwnd, ListView* lv, int i, UINT state, UINT mask) {
  // Other state bits are dropped, so a request for those alone ends below as a success without
  // effect.
  mask &= LVIS_FOCUSED | LVIS_SELECTED;
  if (i < 0 || i >= Count(lv)) return false;  // gone while the parent was asked
  Row& row = lv->rows[static_cast<size_t>(i)];
  UINT old = row.state, now = (old & ~mask) | (state & mask);
  // Nothing to change counts as success, and the parent is not bothered.
  if (now == old) return true;
  UINT gained = now & ~old;
  NMLISTVIEW nm = Note(lv, i);
  nm.uNewState = now;
  nm.uOldState = old;
  nm.uChanged = LVIF_STATE;
  // The parent may add or delete rows in its handler, so `row` must not be used after this call.
  if (SendNotify(hwnd, LVN_ITEMCHANGING, &nm)) return false;
  // Taking the focus from its holder goes through this same function, so the parent can refuse
  // that as well, and the whole change then stops.
  if ((gained & LVIS_FOCUSED) && lv->focused >= 0 && lv->focused != i &&
      !ChangeState(hwnd, lv, lv->focused, 0, LVIS_FOCUSED))
    return false;
  // The running count of selected rows ends the scan early, and skips it when nothing is selected.
  if ((gained & LVIS_SELECTED) && SingleSel(hwnd))
    for (int k = 0; k < Count(lv) && lv->selected > 0; ++k)
      if (k != i && (lv->rows[static_cast<size_t>(k)].state & LVIS_SELECTED) &&
          !ChangeState(hwnd, lv, k, 0, LVIS_SELECTED))
        return false;
  if (i >= Count(lv)) return false;           // the parent deleted rows meanwhile
  Row& r = lv->rows[static_cast<size_t>(i)];  // (or inserted some: the vector may have moved)
  // Read again because the handlers may have changed this row meanwhile; the count below must be
  // adjusted against the state actually replaced.
  old = r.state;
  now = (old & ~mask) | (state & mask);
  r.state = now;
  if ((now ^ old) & LVIS_SELECTED) lv->selected += (now & LVIS_SELECTED) ? 1 : -1;
  if (now & LVIS_FOCUSED)
    lv->focused = i;
  else if (lv->focused == i)
    lv->focused = -1;
  InvalidateRow(hwnd, lv, i);
  nm.uNewState = now;
  nm.uOldState = old;
  // Sent last, when the state bit, the count and the focused index agree, so the parent can query
  // the control from its handler.
  SendNotify(hwnd, LVN_ITEMCHANGED, &nm);
  return true;
}

// Moves `top` by the least amount that shows row `i`; with `partial`, a row cut off by the bottom
// edge counts as visible. With top = 5 and a page of 10, row 20 gives top = 11.
void EnsureVisible(HWND hwnd, ListView* lv, int i, bool partial) {
  int old = lv->top;
  if (Report(hwnd)) {
    int page = RowsPerPage(hwnd, lv);
    if (i < lv->top)
      lv->top = i;
    else if (i >= lv->top + page + (partial ? 1 : 0))
      lv->top = i - page + 1;
  } else {
    // In list mode it is the row's column that has to come into view.
    int col = i / RowsPerPage(hwnd, lv), page = ColumnsPerPage(hwnd, lv);
    if (col < lv->top)
      lv->top = col;
    else if (col >= lv->top + page)
      lv->top = col - page + 1;
  }
  UpdateScroll(hwnd, lv);
  if (lv->top != old) InvalidateRect(hwnd, nullptr, TRUE);
}

// The user's pick of row `i` (mouse or keys): Ctrl toggles it (`toggle`) or only moves the
// focus (`focusOnly`), Shift selects the range from the anchor, otherwise it alone is selected.
void Pick(HWND hwnd, ListView* lv, int i, bool shift, bool toggle, bool focusOnly) {
  // With LVS_SINGLESEL the modifier flags have no effect and the row alone is selected.
  bool multi = !SingleSel(hwnd);
  if (i < 0) {
    // A pick of empty space clears the selection, unless a modifier suggests the user is still
    // building one.
    if (!shift && !toggle)
      for (int k = 0; k < Count(lv) && lv->selected > 0; ++k)
        ChangeState(hwnd, lv, k, 0, LVIS_SELECTED);
    return;
  }
  if (multi && toggle) {
    UINT sel = lv->rows[static_cast<size_t>(i)].state & LVIS_SELECTED;
    // Selection and focus change in one call, so the parent gets one pair of notifications for
    // this row instead of two.
    ChangeState(hwnd, lv, i, (sel ^ LVIS_SELECTED) | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    lv->anchor = i;
  } else if (multi && focusOnly) {
    ChangeState(hwnd, lv, i, LVIS_FOCUSED, LVIS_FOCUSED);
  } else {
    // Without an anchor of the user's (the focus set by a message) the range starts at the
    // focused row.
    if (multi && shift && (lv->anchor < 0 || lv->anchor >= Count(lv)) && lv->focused >= 0 &&
        lv->focused < Count(lv))
      lv->anchor = lv->focused;
    // The range runs between the anchor and the pick in either order: anchor 3 and pick 7 give 3
    // to 7. The anchor stays, so a following Shift pick of 1 gives 1 to 3.
    int from = i, to = i;
    if (multi && shift && lv->anchor >= 0 && lv->anchor < Count(lv))
      from = std::min(i, lv->anchor), to = std::max(i, lv->anchor);
    else
      lv->anchor = i;
    // Rows outside the range go first, then the range is added. Both loops read the count again at
    // each turn, because the parent may delete rows from its handlers.
    for (int k = 0; k < Count(lv) && lv->selected > 0; ++k)
      if (k < from || k > to) ChangeState(hwnd, lv, k, 0, LVIS_SELECTED);
    for (int k = from; k <= to && k < Count(lv); ++k)
      ChangeState(hwnd, lv, k, LVIS_SELECTED, LVIS_SELECTED);
    ChangeState(hwnd, lv, i, LVIS_FOCUSED, LVIS_FOCUSED);
  }
  EnsureVisible(hwnd, lv, i, false);
}

// Returns the row under the point, or -1, and fills in `ht` to match. Outside the client area the
// direction flags combine, for example above and to the left.
int HitTest(HWND hwnd, const ListView* lv, LVHITTESTINFO* ht) {
  RECT rc = Client(hwnd);
  POINT pt = ht->pt;
  ht->iItem = -1;
  ht->iSubItem = 0;
  ht->flags = 0;
  if (pt.y < 0) ht->flags |= LVHT_ABOVE;
  if (pt.y >= rc.bottom) ht->flags |= LVHT_BELOW;
  if (pt.x < 0) ht->flags |= LVHT_TOLEFT;
  if (pt.x >= rc.right) ht->flags |= LVHT_TORIGHT;
  if (ht->flags) return -1;
  int h = RowHeight(hwnd, lv), i = -1;
  if (Report(hwnd)) {
    int y = pt.y - HeaderHeight(hwnd, lv);
    // With a header of 19, rows of 17 and top = 5, y = 60 gives 5 + 41 / 17 = 7. A point in the
    // header leaves -1.
    if (y >= 0) i = lv->top + y / h;
  } else {
    int per = RowsPerPage(hwnd, lv), row = pt.y / h;
    // The strip below the last whole row of a column belongs to no item; without this test it
    // would name the first row of the next column.
    if (row < per) i = (lv->top + pt.x / lv->listWidth) * per + row;
  }
  if (i < 0 || i >= Count(lv)) {
    ht->flags = LVHT_NOWHERE;
    return -1;
  }
  RECT icon = IconRect(hwnd, lv, i), label = LabelRect(hwnd, lv, i);
  // In report mode just the picture and the first column's label count as a hit. A click on
  // another column reports LVHT_NOWHERE, and MouseDown then treats it as a pick of empty space.
  if (PtInRect(&icon, pt))
    ht->flags = LVHT_ONITEMICON;
  else if (PtInRect(&label, pt))
    ht->flags = LVHT_ONITEMLABEL;
  else {
    ht->flags = LVHT_NOWHERE;
    return -1;
  }
  ht->iItem = i;
  return i;
}

// The column whose right divider is under x in the header (the last one when hidden columns
// share the place, so a hidden column can be pulled open again); -1 when none.
int DividerAt(const ListView* lv, int x) {
  int right = -lv->scrollX, found = -1;
  for (size_t c = 0; c < lv->cols.size(); ++c) {
    right += lv->cols[c].width;
    // There is no early exit, so the last match wins: with widths 100 and 0 both dividers are at
    // 100, and x = 102 finds column 1.
    if (std::abs(x - right) <= kDividerSlop) found = static_cast<int>(c);
  }
  return found;
}

UINT AlignOf(int fmt) {
  // The low two bits hold the alignment; other format bits are ignored.
  switch (fmt & 3) {
    case LVCFMT_CENTER:
      return DT_CENTER;
    case LVCFMT_RIGHT:
      return DT_RIGHT;
    default:
      return DT_LEFT;
  }
}

void DrawCellText(HDC hdc, const std::string& s, RECT r, UINT align) {
  // `r` is a copy, so the margin does not reach the caller's rectangle. A cell of 6 pixels or less
  // has no room left and draws nothing.
  InflateRect(&r, -kTextMargin, 0);
  if (r.right <= r.left) return;
  DrawTextA(hdc, s.c_str(), static_cast<int>(s.size()), &r,
            align | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
}

void PaintHeader(HWND hwnd, const ListView* lv, HDC hdc) {
  RECT band = Client(hwnd);
  band.bottom = HeaderHeight(hwnd, lv);
  FillRect(hdc, &band, GetSysColorBrush(COLOR_3DFACE));
  SetTextColor(hdc, GetSysColor(COLOR_BTNTEXT));
  int x = -lv->scrollX;
  for (const auto& c : lv->cols) {
    if (c.width > 0) {
      RECT r{x, 0, x + c.width, band.bottom};
      DrawEdge(hdc, &r, EDGE_RAISED, BF_RECT | BF_SOFT);
      DrawCellText(hdc, c.text, r, AlignOf(c.fmt));
    }
    x += c.width;
  }
  // Fills the band to the right of the last column with a blank cell.
  if (x < band.right) {
    RECT rest{x, 0, band.right, band.bottom};
    DrawEdge(hdc, &rest, EDGE_RAISED, BF_RECT | BF_SOFT);
  }
}

void PaintRow(HWND hwnd, const ListView* lv, HDC hdc, int i) {
  const Row& row = lv->rows[static_cast<size_t>(i)];
  bool enabled = IsWindowEnabled(hwnd) != FALSE;
  // Without the focus a selected row looks unselected unless LVS_SHOWSELALWAYS is set, in which
  // case it gets the grey face colour.
  bool sel = (row.state & LVIS_SELECTED) && (lv->focus || (Style(hwnd) & LVS_SHOWSELALWAYS));
  RECT label = LabelRect(hwnd, lv, i);
  if (lv->small) {
    RECT ic = IconRect(hwnd, lv, i);
    SIZE s = IconSize(lv);
    ImageList_Draw(lv->small, row.image, hdc, ic.left, ic.top + (ic.bottom - ic.top - s.cy) / 2,
                   sel && lv->focus ? ILD_SELECTED : ILD_NORMAL);
  }
  if (sel) FillRect(hdc, &label, GetSysColorBrush(lv->focus ? COLOR_HIGHLIGHT : COLOR_3DFACE));
  // Rows store texts only as far as they were set, so a missing sub-item is read as empty. The
  // static string gives the returned reference something lasting to point at.
  auto text = [&](size_t sub) -> const std::string& {
    static const std::string empty;
    return sub < row.texts.size() ? row.texts[sub] : empty;
  };
  SetTextColor(hdc, GetSysColor(!enabled             ? COLOR_GRAYTEXT
                                : (sel && lv->focus) ? COLOR_HIGHLIGHTTEXT
                                                     : COLOR_WINDOWTEXT));
  DrawCellText(hdc, text(0), label, DT_LEFT);
  if (Report(hwnd)) {
    SetTextColor(hdc, GetSysColor(enabled ? COLOR_WINDOWTEXT : COLOR_GRAYTEXT));
    // The label ends at the right edge of the first column, so each further column starts where
    // the previous one stopped. Hidden columns still pass through this sum and add 0.
    RECT r = label;
    for (size_t c = 1; c < lv->cols.size(); ++c) {
      const Column& col = lv->cols[c];
      r.left = r.right;
      r.right += col.width;
      if (col.width > 0) DrawCellText(hdc, text(static_cast<size_t>(col.sub)), r, AlignOf(col.fmt));
    }
  }
  if (lv->focus && lv->focused == i) DrawFocusRect(hdc, &label);
}

void Paint(HWND hwnd, ListView* lv) {
  PAINTSTRUCT ps;
  HDC hdc = BeginPaint(hwnd, &ps);
  if (!hdc) {
    EndPaint(hwnd, &ps);
    return;
  }
  RECT rc = Client(hwnd);
  FillRect(hdc, &ps.rcPaint, GetSysColorBrush(COLOR_WINDOW));
  HGDIOBJ oldFont = lv->font ? SelectObject(hdc, lv->font) : nullptr;
  SetBkMode(hdc, TRANSPARENT);
  int header = HeaderHeight(hwnd, lv), h = RowHeight(hwnd, lv);
  if (Report(hwnd)) {
    if (ps.rcPaint.top < header) PaintHeader(hwnd, lv, hdc);
    // The header is painted before this; from here on a row cannot draw over it.
    IntersectClipRect(hdc, 0, header, rc.right, rc.bottom);
    // Turns the paint rectangle into row numbers. With a header of 19, rows of 17 and top = 5,
    // painting 53 to 87 gives first = 5 + 34 / 17 = 7 and last = 5 + 67 / 17 = 8; the -1 is there
    // because the bottom edge is exclusive.
    int first = lv->top + std::max(0, static_cast<int>(ps.rcPaint.top) - header) / h;
    int last = lv->top + std::max(0, static_cast<int>(ps.rcPaint.bottom) - header - 1) / h;
    for (int i = first; i <= last && i < Count(lv); ++i) PaintRow(hwnd, lv, hdc, i);
  } else {
    int per = RowsPerPage(hwnd, lv);
    // The same idea by columns: whole columns of items that touch the paint rectangle are drawn.
    int c0 = lv->top + static_cast<int>(ps.rcPaint.left) / lv->listWidth;
    int c1 = lv->top + std::max(0, static_cast<int>(ps.rcPaint.right) - 1) / lv->listWidth;
    for (int i = c0 * per; i < (c1 + 1) * per && i < Count(lv); ++i) PaintRow(hwnd, lv, hdc, i);
  }
  if (oldFont) SelectObject(hdc, oldFont);
  EndPaint(hwnd, &ps);
}

void DeleteRow(HWND hwnd, ListView* lv, int i, bool notify) {
  // The parent is told while the row still exists, so it can look at the row or release what its
  // lParam refers to.
  if (notify) {
    NMLISTVIEW nm = Note(lv, i);
    SendNotify(hwnd, LVN_DELETEITEM, &nm);
  }
  if (!Valid(lv, static_cast<WPARAM>(i))) return;  // the parent deleted it meanwhile
  // Has to come before the erase, while the row's state can still be read. The scroll range is
  // left to the caller.
  if (lv->rows[static_cast<size_t>(i)].state & LVIS_SELECTED) --lv->selected;
  lv->rows.erase(lv->rows.begin() + i);
  auto shift = [i](int& k) { k = k == i ? -1 : (k > i ? k - 1 : k); };
  shift(lv->focused);
  shift(lv->anchor);
}

void DeleteAll(HWND hwnd, ListView* lv) {
  NMLISTVIEW nm = Note(lv, -1);
  // A non-zero answer means the parent does not want a notice for each row.
  bool quiet = SendNotify(hwnd, LVN_DELETEALLITEMS, &nm) != 0;
  if (!quiet)
    for (int i = Count(lv) - 1; i >= 0 && i < Count(lv); --i) {
      NMLISTVIEW one = Note(lv, i);
      SendNotify(hwnd, LVN_DELETEITEM, &one);
    }
  lv->rows.clear();
  lv->focused = lv->anchor = -1;
  lv->selected = 0;
  lv->top = lv->scrollX = 0;
}

// Returns the index of the new row, or -1 for a null item, a sub-item or a negative index. An
// index beyond the end appends.
int Insert(HWND hwnd, ListView* lv, const LVITEMA* item) {
  if (!item || item->iSubItem != 0 || item->iItem < 0) return -1;
  int i = std::min(item->iItem, Count(lv));
  Row row;
  // Text marked as a callback is not stored, so such a row reads as empty.
  if ((item->mask & LVIF_TEXT) && item->pszText && item->pszText != LPSTR_TEXTCALLBACKA)
    row.texts.emplace_back(item->pszText);
  if (item->mask & LVIF_IMAGE) row.image = item->iImage;
  if (item->mask & LVIF_PARAM) row.param = item->lParam;
  lv->rows.insert(lv->rows.begin() + i, std::move(row));
  auto shift = [i](int& k) {
    if (k >= i) ++k;
  };
  shift(lv->focused);
  shift(lv->anchor);
  // The initial state goes through ChangeState once the row is in place, so the counts, the
  // previous focus holder and the notifications are handled as for any other change.
  if ((item->mask & LVIF_STATE) && (item->state & item->stateMask))
    ChangeState(hwnd, lv, i, item->state, item->stateMask);
  return i;
}

// Searches after `start`, so -1 begins with row 0. Without selection or focus flags each row
// matches, and the answer is simply the next one.
LRESULT GetNext(const ListView* lv, int start, UINT flags) {
  UINT want = flags & (LVNI_SELECTED | LVNI_FOCUSED);
  if ((flags & LVNI_FOCUSED) && !(flags & LVNI_SELECTED))  // the one focused row, directly
    return (lv->focused > start) ? lv->focused : -1;
  for (int i = std::max(start + 1, 0); i < Count(lv); ++i)
    if ((lv->rows[static_cast<size_t>(i)].state & want) == want) return i;
  return -1;
}

void Scroll(HWND hwnd, ListView* lv, int bar, WPARAM wp) {
  SCROLLINFO si{sizeof si, SIF_ALL, 0, 0, 0, 0, 0};
  GetScrollInfo(hwnd, bar, &si);
  // The horizontal bar of a report counts pixels; the other cases count rows or columns of items,
  // which share `top`.
  bool pixels = Report(hwnd) && bar == SB_HORZ;
  int line = pixels ? 16 : 1, page = std::max(1, static_cast<int>(si.nPage));
  // A reference, so after UpdateScroll has clamped the field the comparison at the end sees the
  // final position and skips a needless repaint.
  int& pos = pixels ? lv->scrollX : lv->top;
  int old = pos;
  switch (LOWORD(wp)) {
    case SB_LINEUP:
      pos -= line;
      break;
    case SB_LINEDOWN:
      pos += line;
      break;
    case SB_PAGEUP:
      pos -= page;
      break;
    case SB_PAGEDOWN:
      pos += page;
      break;
    case SB_THUMBTRACK:
    case SB_THUMBPOSITION:
      // The track position from the scroll info has 32 bits; the one in wParam has 16 and would
      // wrap in a long list.
      pos = si.nTrackPos;
      break;
    case SB_TOP:
      pos = 0;
      break;
    case SB_BOTTOM:
      // Goes past the last valid position on purpose; UpdateScroll brings it back to the last
      // page.
      pos = si.nMax;
      break;
    default:
      return;
  }
  UpdateScroll(hwnd, lv);
  if (pos != old) InvalidateRect(hwnd, nullptr, TRUE);
}

void Key(HWND hwnd, ListView* lv, WPARAM vk) {
  int n = Count(lv);
  if (n == 0) return;
  int cur = lv->focused >= 0 ? lv->focused : 0;
  bool report = Report(hwnd);
  int page = RowsPerPage(hwnd, lv), to;
  switch (vk) {
    case VK_UP:
      to = cur - 1;
      break;
    case VK_DOWN:
      to = cur + 1;
      break;
    case VK_LEFT:
    case VK_RIGHT:
      if (report) {
        Scroll(hwnd, lv, SB_HORZ, vk == VK_LEFT ? SB_LINEUP : SB_LINEDOWN);
        return;
      }
      // One column sideways is a page of rows: with 10 rows a column, Left goes from row 23 to row
      // 13.
      to = cur + (vk == VK_LEFT ? -page : page);
      break;
    case VK_PRIOR:
      // A report keeps one row of overlap between pages; the list mode jumps by all the columns in
      // view.
      to = cur - (report ? page - 1 : page * ColumnsPerPage(hwnd, lv));
      break;
    case VK_NEXT:
      to = cur + (report ? page - 1 : page * ColumnsPerPage(hwnd, lv));
      break;
    case VK_HOME:
      to = 0;
      break;
    case VK_END:
      to = n - 1;
      break;
    case VK_SPACE:
      if (GetKeyState(VK_CONTROL) < 0 && lv->focused >= 0) Pick(hwnd, lv, cur, false, true, false);
      return;
    case 'A':  // Ctrl+A: every row of a list that selects several
      if (GetKeyState(VK_CONTROL) < 0 && !SingleSel(hwnd))
        for (int k = 0; k < n; ++k) ChangeState(hwnd, lv, k, LVIS_SELECTED, LVIS_SELECTED);
      return;
    default:
      return;
  }
  to = std::clamp(to, 0, n - 1);
  // Ctrl with a movement key moves the focus and leaves the selection alone, so that Ctrl+Space
  // can then toggle the row reached.
  Pick(hwnd, lv, to, GetKeyState(VK_SHIFT) < 0, false, GetKeyState(VK_CONTROL) < 0);
}

void MouseDown(HWND hwnd, ListView* lv, WPARAM keys, POINT pt) {
  SetFocus(hwnd);
  // A press in the header either starts a divider drag or does nothing; it does not reach the rows
  // below.
  if (Report(hwnd) && pt.y < HeaderHeight(hwnd, lv)) {
    int c = DividerAt(lv, pt.x);
    if (c >= 0) {
      lv->dragCol = c;
      lv->dragX = pt.x;
      lv->dragWidth = lv->cols[static_cast<size_t>(c)].width;
      // With the capture the drag goes on outside the window and the button release still arrives
      // here.
      SetCapture(hwnd);
    }
    return;
  }
  LVHITTESTINFO ht{};
  ht.pt = pt;
  int i = HitTest(hwnd, lv, &ht);
  Pick(hwnd, lv, i, (keys & MK_SHIFT) != 0, (keys & MK_CONTROL) != 0, false);
}

bool SetColumnWidth(HWND hwnd, ListView* lv, WPARAM col, LPARAM width) {
  if (width < 0) return false;
  if (!Report(hwnd)) {
    // Zero hides a report column, but in list mode the width is a divisor and must stay positive.
    if (width == 0) return false;
    lv->listWidth = static_cast<int>(width);
  } else {
    if (col >= lv->cols.size()) return false;
    lv->cols[col].width = static_cast<int>(width);
  }
  UpdateScroll(hwnd, lv);
  InvalidateRect(hwnd, nullptr, TRUE);
  return true;
}

LRESULT ItemRect(HWND hwnd, const ListView* lv, WPARAM i, RECT* r) {
  if (!Valid(lv, i) || !r) return FALSE;
  int k = static_cast<int>(i);
  // On input `left` says which rectangle is wanted, so it has to be read before the result
  // overwrites it.
  switch (r->left) {
    case LVIR_BOUNDS:
      *r = Bounds(hwnd, lv, k);
      return TRUE;
    case LVIR_ICON:
      *r = IconRect(hwnd, lv, k);
      return TRUE;
    case LVIR_LABEL:
      *r = LabelRect(hwnd, lv, k);
      return TRUE;
    case LVIR_SELECTBOUNDS: {
      RECT a = IconRect(hwnd, lv, k), b = LabelRect(hwnd, lv, k);
      UnionRect(r, &a, &b);
      return TRUE;
    }
    default:
      return FALSE;
  }
}

LRESULT CALLBACK ListViewProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  ListView* lv = Record<ListView>(hwnd);
  LRESULT lifetime = 0;
  if (RecordLifetime(hwnd, msg, wp, lp, lv, &lifetime)) return lifetime;
  switch (msg) {
    case WM_DESTROY:
      // Runs while the window and its record still exist, so the parent receives its deletion
      // notices and can still query the control.
      DeleteAll(hwnd, lv);
      return 0;
    case WM_NOTIFYFORMAT:
      return kNotifyFormat;
    case WM_GETDLGCODE:
      return DLGC_WANTARROWS | DLGC_WANTCHARS;
    case WM_SETFONT:
      lv->font = reinterpret_cast<HFONT>(wp);
      // Must be cleared before UpdateScroll, which works out the page size from the new text
      // height.
      lv->fontHeight = 0;
      UpdateScroll(hwnd, lv);
      if (LOWORD(lp)) InvalidateRect(hwnd, nullptr, TRUE);
      return 0;
    case WM_GETFONT:
      return reinterpret_cast<LRESULT>(lv->font);
    case WM_SIZE:
    // A style change may switch between report and list mode, where `top` means rows or columns,
    // so it is clamped again for the new layout.
    case WM_STYLECHANGED:
      UpdateScroll(hwnd, lv);
      InvalidateRect(hwnd, nullptr, TRUE);
      return 0;
    case LVM_SETIMAGELIST: {
      // Only the small list is kept; the previous one goes back to the caller.
      if (wp != LVSIL_SMALL) return 0;
      HIMAGELIST old = lv->small;
      lv->small = reinterpret_cast<HIMAGELIST>(lp);
      InvalidateRect(hwnd, nullptr, TRUE);
      return reinterpret_cast<LRESULT>(old);
    }
    case LVM_GETITEMCOUNT:
      return Count(lv);
    case LVM_GETSELECTEDCOUNT:
      return lv->selected;
    case LVM_INSERTCOLUMNA: {
      const auto* c = reinterpret_cast<const LVCOLUMNA*>(lp);
      if (!c || static_cast<int>(wp) < 0) return -1;
      size_t at = std::min<size_t>(wp, lv->cols.size());
      Column col;
      if ((c->mask & LVCF_TEXT) && c->pszText) col.text = c->pszText;
      if (c->mask & LVCF_WIDTH) col.width = std::max(0, c->cx);
      if (c->mask & LVCF_FMT) col.fmt = at == 0 ? LVCFMT_LEFT : c->fmt;  // the first is left
      // Without an explicit sub-item the column shows the one matching its position now. The
      // number is stored, so columns inserted before it later do not change what it shows.
      col.sub = (c->mask & LVCF_SUBITEM) ? c->iSubItem : static_cast<int>(at);
      lv->cols.insert(lv->cols.begin() + static_cast<long>(at), std::move(col));
      UpdateScroll(hwnd, lv);
      InvalidateRect(hwnd, nullptr, TRUE);
      return static_cast<LRESULT>(at);
    }
    case LVM_GETCOLUMNWIDTH:
      if (!Report(hwnd)) return lv->listWidth;
      return wp < lv->cols.size() ? lv->cols[wp].width : 0;
    case LVM_SETCOLUMNWIDTH:
      // The low word is taken as signed, so the automatic widths, which are negative, are refused.
      return SetColumnWidth(hwnd, lv, wp, static_cast<short>(LOWORD(lp)));
    case LVM_INSERTITEMA: {
      int i = Insert(hwnd, lv, reinterpret_cast<const LVITEMA*>(lp));
      if (i >= 0) {
        UpdateScroll(hwnd, lv);
        RECT b = Bounds(hwnd, lv, i), rc = Client(hwnd);
        // A row added below or to the right of the visible part moves nothing on screen, so
        // filling a long list does not repaint for each row.
        if (b.top < rc.bottom && b.right > 0) InvalidateRect(hwnd, nullptr, TRUE);
      }
      return i;
    }
    case LVM_SETITEMTEXTA: {
      const auto* it = reinterpret_cast<const LVITEMA*>(lp);
      if (!Valid(lv, wp) || !it || it->iSubItem < 0) return FALSE;
      auto& texts = lv->rows[wp].texts;
      size_t sub = static_cast<size_t>(it->iSubItem);
      // Grows the texts up to this sub-item; the ones skipped over stay empty.
      if (texts.size() <= sub) texts.resize(sub + 1);
      texts[sub] = it->pszText && it->pszText != LPSTR_TEXTCALLBACKA ? it->pszText : "";
      InvalidateRow(hwnd, lv, static_cast<int>(wp));
      return TRUE;
    }
    case LVM_GETITEMTEXTA: {
      auto* it = reinterpret_cast<LVITEMA*>(lp);
      if (!Valid(lv, wp) || !it || it->iSubItem < 0 || !it->pszText || it->cchTextMax <= 0)
        return 0;
      const auto& texts = lv->rows[wp].texts;
      size_t sub = static_cast<size_t>(it->iSubItem);
      return CopyText(sub < texts.size() ? texts[sub] : std::string(),
                      static_cast<WPARAM>(it->cchTextMax), reinterpret_cast<LPARAM>(it->pszText));
    }
    case LVM_SETITEMSTATE: {
      const auto* it = reinterpret_cast<const LVITEMA*>(lp);
      int i = static_cast<int>(wp);
      if (!it) return FALSE;
      // An index of -1 applies the state to all rows. A refusal does not stop the loop, but it
      // makes the result false.
      if (i == -1) {
        bool all = true;
        for (int k = 0; k < Count(lv); ++k)
          all &= ChangeState(hwnd, lv, k, it->state, it->stateMask);
        return all;
      }
      if (!Valid(lv, wp)) return FALSE;
      return ChangeState(hwnd, lv, i, it->state, it->stateMask);
    }
    case LVM_GETITEMSTATE:
      return Valid(lv, wp) ? lv->rows[wp].state & static_cast<UINT>(lp) : 0;
    case LVM_GETNEXTITEM:
      return GetNext(lv, static_cast<int>(wp), static_cast<UINT>(LOWORD(lp)));
    case LVM_DELETEITEM:
      if (!Valid(lv, wp)) return FALSE;
      DeleteRow(hwnd, lv, static_cast<int>(wp), true);
      UpdateScroll(hwnd, lv);
      InvalidateRect(hwnd, nullptr, TRUE);
      return TRUE;
    case LVM_DELETEALLITEMS:
      DeleteAll(hwnd, lv);
      UpdateScroll(hwnd, lv);
      InvalidateRect(hwnd, nullptr, TRUE);
      return TRUE;
    case LVM_ENSUREVISIBLE:
      if (!Valid(lv, wp)) return FALSE;
      EnsureVisible(hwnd, lv, static_cast<int>(wp), lp != 0);
      return TRUE;
    case LVM_GETITEMRECT:
      return ItemRect(hwnd, lv, wp, reinterpret_cast<RECT*>(lp));
    case LVM_HITTEST:
      return lp ? HitTest(hwnd, lv, reinterpret_cast<LVHITTESTINFO*>(lp)) : -1;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
      MouseDown(hwnd, lv, wp, {GET_X_LPARAM(lp), GET_Y_LPARAM(lp)});
      return 0;
    case WM_MOUSEMOVE:
      if (lv->dragCol >= 0) {
        // Computed from the values at the press, not from the last move: width 100, pressed at 200
        // and now at 170, gives 70. Dragging further left stops at 0, which hides the column.
        int w = std::max(0, lv->dragWidth + GET_X_LPARAM(lp) - lv->dragX);
        SetColumnWidth(hwnd, lv, static_cast<WPARAM>(lv->dragCol), w);
      }
      return 0;
    case WM_LBUTTONUP:
    case WM_CAPTURECHANGED:
      if (lv->dragCol >= 0) {
        // Cleared before the capture is released, because ReleaseCapture sends WM_CAPTURECHANGED,
        // which comes back to this case.
        lv->dragCol = -1;
        if (msg == WM_LBUTTONUP) ReleaseCapture();
      }
      return 0;
    case WM_KEYDOWN:
      Key(hwnd, lv, wp);
      return 0;
    case WM_VSCROLL:
    case WM_HSCROLL:
      Scroll(hwnd, lv, msg == WM_VSCROLL ? SB_VERT : SB_HORZ, wp);
      return 0;
    case WM_MOUSEWHEEL:  // three lines a notch; the list mode scrolls its columns
      // The count runs towards zero from either side: -3 scrolls up three times, 3 down three
      // times.
      for (int k = WheelLines(wp); k != 0; k += k < 0 ? 1 : -1)
        Scroll(hwnd, lv, Report(hwnd) ? SB_VERT : SB_HORZ, k < 0 ? SB_LINEUP : SB_LINEDOWN);
      return 0;
    default:
      return PaintedControlDefault(hwnd, msg, wp, lp, &lv->focus, [lv](HWND h) { Paint(h, lv); });
  }
}

}  // namespace

void RegisterListViewClass() { RegisterControlClass(WC_LISTVIEWA, ListViewProc); }

}  // namespace ctl
}  // namespace pf
