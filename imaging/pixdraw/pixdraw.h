// Drawing into images in place: the outline of an axis-aligned ellipse and a 4-connected
// flood fill. Images are bottom-up DIBs of 1, 4, 8 or 24 bits; points are counted from the
// top-left corner. The colour is a 32-bit value with blue in the lowest byte, then green and
// red (the highest byte is ignored); palette images draw with the first colour-table entry
// holding that colour (searching only the entries the table has: biClrUsed when it is set).
#pragma once

#include <windows.h>

PF_BEGIN_DECLS
// The one-pixel outline around (cx, cy) with radii a (horizontal) and b (vertical); points
// outside the image are skipped. 1 drawn, 0 refused (a radius of 0 among them) or no palette
// entry of the colour. A negative vertical radius draws only the two points (cx, cy +- |b|).
int DIB_Ellipse(HWND context, const BITMAPINFOHEADER* header, BYTE* bits, int cx, int cy, int a,
                int b, DWORD colour);
// Paints the region of the seed's colour that the seed reaches through left, right, up and
// down steps. 1 filled (also when nothing changed or the seed lies outside the image), 0
// refused, no palette entry of the colour, or memory lacking (the region may then be partly
// filled).
int DIB_FloodFill(HWND context, const BITMAPINFOHEADER* header, BYTE* bits, int x, int y,
                  DWORD colour);
PF_END_DECLS
