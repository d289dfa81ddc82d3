// Test seam of the image source, for tests only: the album library (normally "thumbgrid") may
// be replaced by a stub library of another name.
#pragma once

#include <windows.h>

PF_BEGIN_DECLS
// Loads albums' entries from the library `name` from now on (null: "thumbgrid" again).
PF_API void PicSourceTest_SetAlbumLibrary(LPCSTR name);
PF_END_DECLS
