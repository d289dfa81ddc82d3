// The look, display state, cell bitmap cache, item drawing, painting and thumbnail read-back of
// the overview control: what the rest of the library calls, and the records of these messages
// that the shared header does not declare.
#pragma once

#include <windows.h>

#include "thumbgrid.h"

// lParam of OVM_DRAWLABEL and OVM_DRAWINFO: the DC and the rectangle in its coordinates.
typedef struct LabelDrawTarget {
  HDC dc;
  RECT rect;
} LabelDrawTarget;

// lParam of OVM_CHANGEFILE and of IPI_ChangeFile.
typedef struct ChangeFileRecord {
  DWORD unused;
  DWORD kind;  // 4 = a file got a new name or folder
  LPSTR oldPath;
  LPSTR newPath;
} ChangeFileRecord;

// The values of the info area in OverviewControl::infoArea (OVM_SETINFOAREA).
enum InfoAreaValue { INFO_GAP, INFO_TOP, INFO_WIDTH, INFO_HEIGHT, INFO_BOTTOM };

// More cells than this that fit a maximised window keep the cache in one shared bitmap.
constexpr int kOneBitmapCells = 150;

// The state bytes of an item that the drawing, the selection and the read-back share, in the
// record's order: cell valid, focus shown, selected, not yet read, label drawn, info drawn,
// label highlight (0 normal, 1 focus item of a focused control, 2 of an unfocused one), in
// album, error reported.
inline BYTE& CellValid(OverviewItem* item) { return item->paintFlags[0]; }
inline BYTE& FocusShown(OverviewItem* item) { return item->paintFlags[1]; }
inline BYTE& LabelDrawn(OverviewItem* item) { return item->slotPainted; }
inline BYTE& InfoDrawn(OverviewItem* item) { return item->drawState[0]; }
inline BYTE& LabelHighlight(OverviewItem* item) { return item->drawState[1]; }
inline BYTE& ErrorReported(OverviewItem* item) { return item->drawState2; }

// Marks an item stale: cell valid and focus shown cleared, so its cell is drawn again.
void MarkStale(OverviewItem* item);
// True while the cell bitmap cache holds cells.
bool CacheInUse(const OverviewControl* c);
// Size of a cell and distance between cells (at least 1 on each axis).
SIZE CellSize(const OverviewControl* c);
SIZE CellPitch(const OverviewControl* c);
// Width and height of the info area beside each frame (0, 0 without one).
SIZE InfoSize(const OverviewControl* c);
