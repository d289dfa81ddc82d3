/*
 * Converts between item indices, grid cells and pixel positions in view coordinates, and cuts cell
 * ranges to what the grid holds. Most of the arithmetic is in terms of a line and a position
 * within it; colMajor decides which of the two is the column and which the row. A pixel rectangle
 * can go through CellsInRect to a range of cells, which ItemsInCells clips with ClipCellRange and
 * turns into item indices. Cell ranges include their last row and column. The OvGrid methods only
 * read the snapshot, so they need no order of calls.
 */
#include "grid.h"

#include <limits.h>

#include <algorithm>

namespace thumbgrid {
namespace {

// Rounds up without forming a + b - 1, which could overflow: 10 items at 4 per line give 1 + 9 / 4
// = 3 lines.
int CeilDiv(int a, int b) { return a <= 0 ? 0 : 1 + (a - 1) / b; }

// An index computed from a cell far outside the grid stays a large positive number instead of
// wrapping.
int IndexOf(int64_t line, int64_t position, int perLine) {
  int64_t index = line * perLine + position;
  return index > INT_MAX ? INT_MAX : static_cast<int>(index);
}

int LineFrom(int v, int pitch, int gap, int lines, bool exact, bool raw) {
  if (v < 0) return -1;
  int line = v / pitch;
  // The gap is the tail of each pitch: with pitch 110 and gap 10, positions 100 to 109 belong to
  // no cell. This comes before the raw return, so exact rejects gaps beyond the grid too.
  if (exact && static_cast<int64_t>(v) >= (static_cast<int64_t>(line) + 1) * pitch - gap) return -1;
  if (raw) return line;
  return line < lines ? line : -1;
}

}  // namespace

int OvGrid::Rows() const { return colMajor ? std::min(count, perLine) : CeilDiv(count, perLine); }

int OvGrid::Columns() const {
  return colMajor ? CeilDiv(count, perLine) : std::min(count, perLine);
}

int OvGrid::RowFromY(int y, bool exact, bool raw) const {
  return LineFrom(y, pitchY, gapY, Rows(), exact, raw);
}

int OvGrid::ColumnFromX(int x, bool exact, bool raw) const {
  return LineFrom(x, pitchX, gapX, Columns(), exact, raw);
}

int OvGrid::CellToIndex(int column, int row) const {
  // A position past perLine must be refused, since the formula would name a cell of the next line:
  // with 4 per line, column 4 of row 0 would become index 4, which is column 0 of row 1.
  if (column < 0 || row < 0) return -1;
  if (colMajor) return row >= perLine ? -1 : IndexOf(column, row, perLine);
  return column >= perLine ? -1 : IndexOf(row, column, perLine);
}

int OvGrid::IndexToCell(int index, int* column, int* row) const {
  if (index < 0) return -1;
  int line = index / perLine, position = index % perLine;
  *column = colMajor ? line : position;
  *row = colMajor ? position : line;
  return index < count ? 1 : 0;
}

int OvGrid::LastRow(int column) const {
  int rows = Rows(), columns = Columns();
  if (column < 0 || column >= columns) return -1;
  // Empty cells are all at the end of the last line. With 10 items in rows of 4, 12 - 10 = 2 are
  // missing, so columns 2 and 3 end at row 1 and the others at row 2.
  int64_t missing = static_cast<int64_t>(rows) * columns - count;
  int64_t m = colMajor ? (column == columns - 1 ? missing : 0) : (column >= columns - missing);
  return static_cast<int>(rows - 1 - m);
}

int OvGrid::LastColumn(int row) const {
  int rows = Rows(), columns = Columns();
  if (row < 0 || row >= rows) return -1;
  int64_t missing = static_cast<int64_t>(rows) * columns - count;
  int64_t m = colMajor ? (row >= rows - missing) : (row == rows - 1 ? missing : 0);
  return static_cast<int>(columns - 1 - m);
}

RECT OvGrid::PartRect(int index, CellPart part) const {
  int column = 0, row = 0;
  IndexToCell(index, &column, &row);
  int x = column * pitchX, y = row * pitchY;
  switch (part) {
    case CellPart::kCell:
      return RECT{x, y, x + cellW, y + cellH};
    case CellPart::kFrame:
      return RECT{x, y, x + frameW, y + frameH};
    case CellPart::kImage:
      return Offset(image, x, y);
    case CellPart::kLabel: {
      RECT r{x, y + frameH + labelGapAbove, x + labelW, 0};
      r.bottom = r.top + labelH;
      // Leaves one pixel free on each side, unless the label is too narrow to keep any width.
      if (r.right - r.left > 2) ++r.left, --r.right;
      return r;
    }
    case CellPart::kInfo: {
      RECT r{x + frameW + infoGap, y + infoTop, 0, 0};
      r.right = r.left + infoW;
      r.bottom = r.top + infoH;
      return r;
    }
  }
  return RECT{};
}

RECT OvGrid::Extent() const {
  // Many lines of a large pitch pass INT_MAX: the extent then ends there.
  auto end = [](int lines, int pitch, int gap) {
    int64_t v = static_cast<int64_t>(lines) * pitch - gap;
    return static_cast<LONG>(std::clamp<int64_t>(v, INT_MIN, INT_MAX));
  };
  return RECT{0, 0, end(Columns(), pitchX, gapX), end(Rows(), pitchY, gapY)};
}

int64_t OvGrid::ItemsInCells(const RECT* range, int* out) const {
  if (!range) return 0;
  RECT r = *range;
  if (NormalizeRect(&r) || ClipCellRange(nullptr, &r) <= 0) return 0;
  // Starts from all cells of the clipped range and takes off those without an item. With 10 items
  // in rows of 4, rows 0 to 2 of columns 1 to 3 are 9 cells; the last row covers indices 9 to 11,
  // so 11 - 10 + 1 = 2 go and 7 remain. If even the first index of that row is past the items, the
  // whole row goes.
  int64_t count64 = (static_cast<int64_t>(r.bottom) - r.top + 1) * (r.right - r.left + 1);
  // Only the range's last line can reach beyond the items.
  int first = colMajor ? CellToIndex(r.right, r.top) : CellToIndex(r.left, r.bottom);
  int last = colMajor ? CellToIndex(r.right, r.bottom) : CellToIndex(r.right, r.bottom);
  if (first >= count)
    count64 -= last - first + 1;
  else if (last >= count)
    count64 -= last - count + 1;
  // Walking line by line keeps the indices ascending and puts the cells without an item last, so
  // stopping at count64 leaves out just those.
  if (out) {
    int64_t written = 0;
    int lineFirst = colMajor ? r.left : r.top, lineLast = colMajor ? r.right : r.bottom;
    int posFirst = colMajor ? r.top : r.left, posLast = colMajor ? r.bottom : r.right;
    for (int line = lineFirst; line <= lineLast && written < count64; ++line)
      for (int pos = posFirst; pos <= posLast && written < count64; ++pos)
        out[written++] = IndexOf(line, pos, perLine);
  }
  return count64;
}

int OvGrid::ClipCellRange(const RECT* a, RECT* b) const {
  // A reversed b is rejected but still comes back with its edges swapped into order.
  if (!b || NormalizeRect(b)) return -1;
  if (a) {
    RECT ra = *a;
    if (NormalizeRect(&ra)) return -1;
    if (b->top > ra.bottom || b->bottom < ra.top || b->left > ra.right || b->right < ra.left)
      return 0;
    b->left = std::max(b->left, ra.left);
    b->top = std::max(b->top, ra.top);
    b->right = std::min(b->right, ra.right);
    b->bottom = std::min(b->bottom, ra.bottom);
    return 1;
  }
  // Without a, the grid itself is the bound.
  int rows = Rows(), columns = Columns();
  if (b->top >= rows || b->bottom < 0 || b->left >= columns || b->right < 0) return 0;
  b->left = std::max(b->left, LONG{0});
  b->top = std::max(b->top, LONG{0});
  b->right = std::min(b->right, static_cast<LONG>(columns - 1));
  b->bottom = std::min(b->bottom, static_cast<LONG>(rows - 1));
  return 1;
}

int OvGrid::CellsInRect(CellTest test, const RECT& rect, RECT* range) const {
  RECT r = rect;
  // On this return and the next one the range is left unwritten; callers must check the result
  // before reading it.
  if (NormalizeRect(&r)) return 0;
  if (r.right < 0 || r.bottom < 0) return 0;
  r.left = std::max(r.left, LONG{0});
  r.top = std::max(r.top, LONG{0});
  // Raw lines may lie past the grid, so the resulting range is not cut to the existing cells.
  int fr = RowFromY(r.top, false, true), lr = RowFromY(r.bottom, false, true);
  int fc = ColumnFromX(r.left, false, true), lc = ColumnFromX(r.right, false, true);
  // Positions in 64 bits: a raw line far beyond the grid must not wrap.
  auto at = [](int line, int pitch) { return static_cast<int64_t>(line) * pitch; };
  int64_t T = r.top, B = r.bottom, L = r.left, R = r.right;
  switch (test) {
    case CellTest::kTouching:
      // Only the leading edges need a test: a pitch starts with its cell, so the line holding the
      // bottom or right edge is always reached. With cell height 100 and pitch 110, a top of 105
      // lies in the gap and moves on to row 1.
      if (T >= at(fr, pitchY) + cellH) ++fr;
      if (L >= at(fc, pitchX) + cellW) ++fc;
      break;
    case CellTest::kInside:
      if (T > at(fr, pitchY)) ++fr;
      // The rectangle's bottom and right count as covered pixels: a cell of height 100 at 0 is
      // inside when the bottom is 99, but not at 98.
      if (B < at(lr, pitchY) + cellH - 1) --lr;
      if (L > at(fc, pitchX)) ++fc;
      if (R < at(lc, pitchX) + cellW - 1) --lc;
      break;
    case CellTest::kImageTouching:
      if (T >= at(fr, pitchY) + image.bottom) ++fr;
      if (B < at(lr, pitchY) + image.top) --lr;
      if (L >= at(fc, pitchX) + image.right) ++fc;
      if (R < at(lc, pitchX) + image.left) --lc;
      break;
    case CellTest::kImageInside:
      if (T > at(fr, pitchY) + image.top) ++fr;
      if (B < at(lr, pitchY) + image.bottom - 1) --lr;
      if (L > at(fc, pitchX) + image.left) ++fc;
      if (R < at(lc, pitchX) + image.right - 1) --lc;
      break;
  }
  *range = RECT{fc, fr, lc, lr};
  return fc <= lc && fr <= lr ? 1 : 0;
}

// Callers here treat any nonzero result as reversed input and give up; equal edges are not
// swapped.
int NormalizeRect(RECT* rect) {
  int swapped = 0;
  if (rect->right < rect->left) std::swap(rect->left, rect->right), swapped |= 1;
  if (rect->bottom < rect->top) std::swap(rect->top, rect->bottom), swapped |= 2;
  return swapped;
}

int IntersectRect(const RECT* a, RECT* b) {
  if (!a || !b || NormalizeRect(b)) return -1;
  RECT ra = *a;
  if (NormalizeRect(&ra)) return -1;
  if (!(b->top < ra.bottom && b->bottom >= ra.top && b->left < ra.right && b->right >= ra.left))
    return 0;
  b->left = std::max(b->left, ra.left);
  b->top = std::max(b->top, ra.top);
  b->right = std::min(b->right, ra.right);
  b->bottom = std::min(b->bottom, ra.bottom);
  return 1;
}

}  // namespace thumbgrid
