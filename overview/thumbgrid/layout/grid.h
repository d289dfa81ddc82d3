// The grid arithmetic of the overview control: cells of equal size laid out row by row or
// column by column, with gaps to the right of and below every cell. Pure integer functions of a
// snapshot of the record (OvGrid), so that the message handlers, the scrolling and the
// selection share one definition of every formula.
#pragma once

#include <stdint.h>

#include "windows.h"

namespace thumbgrid {

// Which part of a cell a rectangle query looks at.
enum class CellPart { kCell, kFrame, kImage, kLabel, kInfo };

// Which cells of a rectangle are reported (OVM_CELLSTOUCHINGRECT and its three siblings).
enum class CellTest { kTouching, kInside, kImageTouching, kImageInside };

struct OvGrid {
  int count = 0;    // items
  int perLine = 1;  // cells per line in force, at least 1
  bool colMajor = false;
  int cellW = 0, cellH = 0;
  int frameW = 0, frameH = 0;
  int gapX = 0, gapY = 0;
  int pitchX = 1, pitchY = 1;  // cell + gap, never below 1
  RECT image{};                // image area relative to the frame's top-left corner
  int labelGapAbove = 0, labelW = 0, labelH = 0;
  int infoGap = 0, infoTop = 0, infoW = 0, infoH = 0;

  int Rows() const;
  int Columns() const;
  // Row (column) of a view coordinate; -1 below 0, in a gap with `exact`, or past the grid
  // without `raw`.
  int RowFromY(int y, bool exact, bool raw) const;
  int ColumnFromX(int x, bool exact, bool raw) const;
  // Index of a cell without regard to the item count; -1 for a negative coordinate or a
  // position within the line >= perLine.
  int CellToIndex(int column, int row) const;
  // 1 valid item, 0 index >= count (cell still written), -1 negative index.
  int IndexToCell(int index, int* column, int* row) const;
  int LastRow(int column) const;
  int LastColumn(int row) const;
  // The rectangle of one part of the cell of a non-negative index, in view coordinates.
  RECT PartRect(int index, CellPart part) const;
  RECT Extent() const;
  // OVM_GETITEMSINCELLS: number of item indices in the range, written ascending when `out`
  // is given (it must hold that many).
  int64_t ItemsInCells(const RECT* range, int* out) const;
  // OVM_CLIPCELLRANGE: 1 not empty, 0 empty, -1 reversed input.
  int ClipCellRange(const RECT* a, RECT* b) const;
  // The four rectangle queries; 1 when the written range is not empty.
  int CellsInRect(CellTest test, const RECT& rect, RECT* range) const;
};

// Puts a rectangle in order: bit 1 = left and right were swapped, bit 2 = top and bottom.
int NormalizeRect(RECT* rect);
// OVM_INTERSECTRECT: -1 bad or reversed, 0 no overlap, 1 and b = b ∩ a.
int IntersectRect(const RECT* a, RECT* b);
inline bool Contains(const RECT& r, POINT p) {
  return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom;
}
inline bool Meets(const RECT& a, const RECT& b) {  // edges inclusive
  return a.left <= b.right && a.right >= b.left && a.top <= b.bottom && a.bottom >= b.top;
}
inline RECT Offset(RECT r, int dx, int dy) {
  return RECT{r.left + dx, r.top + dy, r.right + dx, r.bottom + dy};
}

}  // namespace thumbgrid
