// The look and painting of the overview control: the process-wide default look and the design
// records (frames, spacing, colours, frame picture, info area), the cell bitmap cache, the look
// snapshots its checks compare, the cell sizes derived from the look, and painting the view.
#pragma once

#include <windows.h>

#include "paint_state.h"

// Size fields are version tags: they keep the stored 32-bit values whatever the 64-bit layout.
#define OVERVIEWSETTINGS_SIZE 1600
#define OVERVIEWDESIGN_SIZE 620
#define FRAMEPICTURE_SIZE 40
#define OVERVIEWCOLORS_SIZE 24
#define INFOAREALAYOUT_SIZE 24

typedef struct FrameDefaults {
  INT frameKind;  // 0 file, 1 built-in, 2 none
  CHAR frameFile[MAX_PATH];
  INT frameWidth, frameHeight;
  RECT imageRect;  // relative to the frame's top-left corner
  INT thumbWidth, thumbHeight;
} FrameDefaults;

typedef struct SpacingDefaults {
  INT gapX, gapY;
  RECT margins;
} SpacingDefaults;

// The process-wide default look, created with the first control.
typedef struct OverviewSettings {
  DWORD size;  // OVERVIEWSETTINGS_SIZE
  DWORD viewFlags;
  INT cellsPerLineRow;  // row-major order
  INT cellsPerLineCol;  // column-major order
  FrameDefaults frames[4];
  SpacingDefaults spacing[4];
  COLORREF imageAreaColor;
  COLORREF cellColor;
  COLORREF attachedColor;
  COLORREF selFrameColor;
  INT selFrameWidth;
  CHAR backPictureFile[MAX_PATH];
  INT spare;
  COLORREF backColor;
  DWORD layoutFlags;  // copies only: 0x1 column-major, 0x10 layout kind 1, 0x100 small frames
  INT* cellsPerLineInForce;
  FrameDefaults* framesInForce;
  SpacingDefaults* spacingInForce;
} OverviewSettings;

// A whole look in one record (the album frames' design records and files).
typedef struct OverviewDesign {
  DWORD size;  // OVERVIEWDESIGN_SIZE
  DWORD viewFlags;
  INT cellsPerLine;
  INT frameKind;
  CHAR frameFile[MAX_PATH];
  INT frameWidth, frameHeight;
  RECT frameImageRect;
  INT thumbWidth, thumbHeight;
  INT gapX, gapY;
  RECT margins;
  DWORD imageAreaColor, cellColor, attachedColor, selFrameColor, selFrameWidth;
  CHAR backPictureFile[MAX_PATH];
  INT designExtra;
  DWORD backColor;
} OverviewDesign;

typedef struct FramePicture {
  DWORD size;  // FRAMEPICTURE_SIZE
  INT kind;    // 0 file, 1 built-in, 2 none
  INT nameLength;
  LPSTR name;
  INT frameWidth, frameHeight;
  RECT imageRect;
} FramePicture;

typedef struct OverviewColors {
  DWORD size;  // OVERVIEWCOLORS_SIZE
  COLORREF imageAreaColor;
  COLORREF cellColor;
  COLORREF attachedColor;
  COLORREF selFrameColor;
  DWORD selFrameWidth;
} OverviewColors;

typedef struct InfoAreaLayout {
  DWORD size;  // INFOAREALAYOUT_SIZE
  INT gap;
  INT top;
  INT width;   // 0 = no info area
  INT height;  // 0 = derived from the frame height
  INT bottomMargin;
} InfoAreaLayout;

// lParam of OVM_UPDATEBKCACHE.
typedef struct PaintCacheRequest {
  INT count;
  INT first;
  HDC dc;  // 0 = the window's DC
} PaintCacheRequest;

// The cell bitmap cache (one DC and bitmap per cell, or slots of one shared bitmap).
typedef struct CellBitmapCache {
  INT count;
  INT first;
  INT rows, columns;
  INT oneBitmap;
  HDC* cellDCs;
  HBITMAP* cellBitmaps;
  HDC sharedDC;
  HBITMAP sharedBitmap;
  INT slotCount;
  INT freeSlotCount;
  INT* slotTable;
  INT* freeSlots;
} CellBitmapCache;

// The look values of the last full check of the cell cache, and the copies taken at creation.
typedef struct LookSnapshot {
  DWORD viewFlags;
  INT cellsPerLine;
  INT frameWidth, frameHeight;
  INT cellWidth, cellHeight;
  RECT frameImageRect;
  LPSTR framePicturePath;  // a private copy, or the markers 0 = none and -1 = built-in
  COLORREF imageAreaColor;
  COLORREF cellColor;
  COLORREF selFrameColor;
  INT selFrameWidth;
  INT infoWidth, infoHeight;
  INT infoValues[4];
  DWORD labelContent;
} LookSnapshot;

// Sizes the geometry derives from the look (cell size, label line, info area).
typedef struct CellMetrics {
  INT cellWidth, cellHeight;
  INT frameWidth, frameHeight;
  WORD labelGapAbove, labelGapBelow;
  INT labelWidth, labelHeight;
  INT infoValues[4];
} CellMetrics;

PF_BEGIN_DECLS
// Painting.
int kqImageOV_Paint(HWND window, HDC dc, const RECT* rect);
PF_END_DECLS
