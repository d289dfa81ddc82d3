// The operations front end of the image libraries.
#pragma once

#include <windows.h>

// Flag of DIB_GetZoomSize: a picture that already fits the box keeps its size.
#define ZOOMSIZE_KEEPSMALL 1

PF_BEGIN_DECLS

// Fits a picture size into a box, keeping the aspect ratio. `size` holds the picture's width
// and height on entry and the fitted size on return. 0: a null pointer or a side that is not
// above 0 (nothing changed); 2: the size was left as it was on the fitted side (with
// ZOOMSIZE_KEEPSMALL: the picture already fits); 1: the size was changed.
int DIB_GetZoomSize(const SIZE* box, UINT flags, SIZE* size);

PF_END_DECLS
