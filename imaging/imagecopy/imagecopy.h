// Copying palette images and colour tables through GDI.
#pragma once

#include <windows.h>

PF_BEGIN_DECLS
// Draws a 1-, 4- or 8-bit image (40-byte header, its colour table behind it) through a
// screen-compatible bitmap and reads it back into the caller's bits and colour table, then
// makes an icon of it (all-zero mask) for the window's module. The three last arguments are
// not used. The icon (the caller destroys it), or null.
HICON GDI_CopyImage(HWND window, BITMAPINFOHEADER* header, BYTE* bits, int unused1, int unused2,
                    int unused3);
// Fills the destination's colour table by its depth: 1 bit black and white; 4 bits the
// source's table when it has 4 bits, else the default palette's first 16 entries; 8 bits the
// source's table when it has 8 bits, else the halftone palette. 1; 0 for a null header.
int GDI_CopyColorTable(const BITMAPINFOHEADER* source, BITMAPINFOHEADER* destination);
PF_END_DECLS
