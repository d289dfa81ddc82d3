// Layout of the overview control: the records of its geometry messages (cells, ranges of
// cells, hit tests, info lines) and of its selection, which is a sorted list of item indices.
#pragma once

#include <windows.h>

#include "geometry_state.h"

// Geometry records: a cell's column and row; a range of cells (both ends inclusive); what
// lies under a point; one info line of a cell.
typedef struct CellPos {
  INT column;
  INT row;
} CellPos;

typedef struct CellRange {
  INT firstColumn, firstRow;
  INT lastColumn, lastRow;
} CellRange;

typedef struct HitTestInfo {
  INT index;  // -1 = none
  RECT rect;  // the part, client coordinates
  WORD part;
  WORD detail;
} HitTestInfo;

typedef struct InfoLine {
  INT code;  // bit 0x100 selects the caption column
  RECT rect;
} InfoLine;

// Selection records (OVM_SELECTRANGE; OVM_SEARCHSORTED, OVM_SELECTROWS, OVM_SELECTCOLUMNS).
typedef struct SelectRange {
  INT endIndex;
  INT byRectangle;
  INT keep;
} SelectRange;

typedef struct SortedList {
  INT count;
  INT* items;  // ascending
  INT third;   // OVM_SEARCHSORTED: the insert position (out); rows and columns: keep flag (in)
} SortedList;

// The selection: a sorted array of item indices.
typedef struct OverviewSelection {
  INT capacity;  // grown by 50
  INT count;
  INT* items;
  INT anchor;  // -1 = none
} OverviewSelection;
