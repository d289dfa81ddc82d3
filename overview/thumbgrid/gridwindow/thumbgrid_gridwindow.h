// The grid window (class kqImageMetrics): an overview control whose cells form a fixed grid of
// rows and columns; its commands, the requests of its size and insert dialogs and its exported
// procedures.
#pragma once

#include <windows.h>

#define IDM_GRID_SELECTCELLS 1100
#define IDM_GRID_SELECTROWS 1101
#define IDM_GRID_SELECTCOLUMNS 1102
#define IDM_GRID_SETSIZE 1103
#define IDM_GRID_SETROWS 1104
#define IDM_GRID_SETCOLUMNS 1105
#define IDM_GRID_INSERTROWS 1106
#define IDM_GRID_INSERTCOLUMNS 1107

#define GRIDSIZEREQUEST_SIZE 16
#define GRIDINSERTREQUEST_SIZE 20

typedef struct GridSizeRequest {
  DWORD size;  // GRIDSIZEREQUEST_SIZE
  HWND grid;
  INT columns;  // 0 = keep
  INT rows;     // 0 = keep
} GridSizeRequest;

typedef struct GridInsertRequest {
  DWORD size;  // GRIDINSERTREQUEST_SIZE
  HWND grid;
  INT kind;      // 1 rows, 0 columns
  INT position;  // the line before which the new lines go, -1 = after the last
  INT count;
} GridInsertRequest;

PF_BEGIN_DECLS
LRESULT kqImageMetrics(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR kqImageMetrics_SizeDlg(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR kqImageMetrics_InsertDlg(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
PF_END_DECLS
