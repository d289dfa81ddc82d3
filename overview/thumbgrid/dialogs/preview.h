// Helpers of the picture preview window that the wallpaper dialog shares.
#pragma once

#include <windows.h>

#include "pixcore.h"

// Bits per pixel of the display.
int DisplayBitDepth();
// An 8-bit copy of the picture reduced to the 216-colour cube (DIB_Quantizer method 1), or
// an empty image when it cannot be made.
DibImage CubeCopy(const BITMAPINFOHEADER* header, const BYTE* bits);
