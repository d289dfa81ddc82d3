// Colour tables that come from the display system: the cube palettes, the screen's halftone
// palette, the first 16 colours of the default palette, black and white, and the twenty
// reserved system colours. Tables are arrays of RGBQUAD.
#pragma once

#include <windows.h>

PF_BEGIN_DECLS
// Kinds 0 to 6: the cube palettes of DIB_CreateCubePalette; 7: the halftone palette (256);
// 8: the default palette's first 16 entries; 9: black and white. For 7 and 8 the palette
// entry's flags become the reserved byte. The number of entries written; 0 for a null table
// or a kind above 9.
int GDI_SetCubePalette(unsigned int kind, RGBQUAD* table);
// Writes blue, green and red of the 20 reserved colours into entries 0 to 19 (reserved bytes
// untouched). `unused` is not read. 20; 0 for a null table.
int GDI_GetReservationColor(int unused, RGBQUAD* table);
PF_END_DECLS
