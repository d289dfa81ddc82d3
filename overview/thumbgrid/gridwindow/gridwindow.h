// The grid window (class kqImageMetrics): an overview control whose item table always holds
// rows x columns slots, any of them empty. What its source files share.
//
// Geometry: R and C are the full counts of the layout (OVM_GETROWCOUNT / OVM_GETCOLUMNCOUNT
// through lParam). In row-major order (styleCopy bit 0x1 clear) a line is a row and holds C
// cells; in column-major order a line is a column and holds R cells.
#pragma once

#include <atomic>
#include <vector>

#include "thumbgrid.h"

namespace gridwin {

// The size limits of the dialogs, kept in the window's second pointer-sized slot.
struct GridSize {
  INT maxRows;
  INT maxColumns;
};
constexpr int kSizeSlot = sizeof(LONG_PTR);

inline GridSize* SizeOf(HWND window) {
  return reinterpret_cast<GridSize*>(GetWindowLongPtrA(window, kSizeSlot));
}

// Set while a drag transfer runs: no grid command of the process runs meanwhile.
std::atomic<bool>& TransferBusy();

// A message to the grid itself through its own procedure.
inline LRESULT Self(HWND window, UINT message, WPARAM wParam = 0, LPARAM lParam = 0) {
  return kqImageMetrics(window, message, wParam, lParam);
}

struct Dimensions {
  int rows;
  int columns;
  bool columnMajor;
};
// The full counts of a grid (or any overview control) and its order.
Dimensions DimensionsOf(HWND window);
// The index of cell {column, row} of `window` (OVM_CELLTOINDEX), -1 for none.
int CellIndex(HWND window, int column, int row);
// The ascending list of selected rows (or columns) of the grid.
std::vector<int> SelectedLines(HWND window, bool rows);

// The grid messages 0x6FA0-0x6FAF.
LRESULT GridMessage(OverviewControl* c, HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// The grid's WM_COMMAND (every id but those of the in-place editor).
LRESULT GridCommand(OverviewControl* c, HWND window, WPARAM wParam, LPARAM lParam);
// The grid's OVM_QUERYCOMMAND.
LRESULT QueryCommand(OverviewControl* c, HWND window, WPARAM id, LPARAM menu);

// The size (1103-1105) and insert (1106, 1107) dialogs with what follows them.
void RunSizeCommand(OverviewControl* c, HWND window, UINT id);
void RunInsertCommand(OverviewControl* c, HWND window, UINT id);

// The drag menu's commands (1052-1057): their enable rule and the transfers.
bool TransferEnabled(OverviewControl* c, HWND window, UINT id);
void RunTransfer(OverviewControl* c, HWND window, UINT id);

// A text of the library's string table into a buffer of `size` bytes.
void LoadText(const OverviewControl* c, UINT id, LPSTR out, int size);

}  // namespace gridwin

// The class procedure of kqImageMetrics (registered with the library's classes).
LRESULT CALLBACK MetricsClassProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
