// The printing stage of picdialogs: the layout of a picture on the printable area and the
// stage that prints a PrintRequest, writes its print image to a file, or hands it back.
#pragma once

#include <windows.h>

#include "picdialogs.h"

// What the layout function may hand back; every pointer may be null (not wanted).
struct PrintLayoutOut {
  POINT* clippedPos;               // top-left of the visible part in printer pixels
  BITMAPINFOHEADER** printHeader;  // a 24-bit print image of the visible size
  BYTE** printBits;
  SIZE* visibleSize;              // the visible size in printer pixels
  BITMAPINFOHEADER** cropHeader;  // the visible part of the picture, filtered
  BYTE** cropBits;
};

// Lays the picture of `imageSize` out at `printSize` printer pixels at `printPos` on
// `printArea`: 1 when part of it is visible, 0 when it lies wholly outside, any size is
// below 1, or (with a source) a step fails. Without a source only the geometry is worked
// out. Progress goes to `progress` as IPD_Progress. On failure everything handed back is
// freed and cleared.
int PrintLayout(HWND progress, BOOL highQuality, int filter, const RECT* printArea,
                const POINT* printPos, const SIZE* imageSize, const SIZE* printSize,
                const BITMAPINFOHEADER* sourceHeader, const BYTE* sourceBits,
                const PrintLayoutOut* out);

// The printing stage after the print dialog: 1 printed (written, returned), 0 cancelled or
// failed.
int PrintImage(PrintRequest* request);
