// Logical palettes and colour tables.
//
// Colour tables are the image core's: entries of 4 bytes (blue, green, red, reserved) or, with
// an entry size of 3, packed entries of 3 bytes (blue, green, red). Any entry size other than 3
// means 4-byte entries. Entries written into a palette carry PC_RESERVED so that the palette
// can be animated.
#pragma once

#include <windows.h>

PF_BEGIN_DECLS
// Describes a device-dependent bitmap by a 40-byte header (no colour table). 1 done, 0 when
// the bitmap cannot be described (the header is then untouched).
int GDI_GetHeaderDIB(HBITMAP bitmap, BITMAPINFOHEADER* header);
// A palette of `count` entries (kind 0), or of 2, 16 or 256 entries (kind 1, 4, 8) whose first
// `count` entries come from the table and the rest are black PC_EXPLICIT entries. Null for any
// other kind, a count of 0 with kind 0, or when the platform refuses. The caller deletes it.
HPALETTE GDI_CreatePalette(int kind, int count, int entrySize, const void* table);
// Writes `count` table entries from index `first`; with `grow` non-zero a palette too small is
// resized first. The number of entries set, 0 on failure.
int GDI_SetPaletteEntries(HPALETTE palette, int first, int count, int entrySize, const void* table,
                          int grow);
// Reads up to `count` entries from index `first` into the table (reserved bytes 0). With a null
// table, the palette's number of entries. The number read, 0 on failure.
int GDI_GetPaletteEntries(HPALETTE palette, int first, int count, int entrySize, void* table);
// As GDI_SetPaletteEntries, through AnimatePalette. Non-zero when done.
int GDI_AnimatePalette(HPALETTE palette, int first, int count, int entrySize, const void* table,
                       int grow);
PF_END_DECLS
