// Helpers shared by the sources of the image core.
#pragma once

#include "pixcore.h"

#include <cstdint>

namespace pixcore {

// The bit count a DIBALLOC_* flag set makes of a template's bit count.
int AdjustBitCount(int bits, int flags);
// Bytes of one row, in 64 bits.
int64_t RowBytes(int64_t bits, int64_t width, int64_t planes, bool byteRows);
// biSizeImage of a normalised header (with the sign of biHeight, modulo 2^32).
DWORD SizeImage(const BITMAPINFOHEADER& h);
// Colour-table bytes of a bit count.
int64_t TableBytes(int bits);
// Bytes of header, table and rows of a new image; -1 when the image core refuses it
// (no planes, negative width, a bit count it does not store, or above DIBALLOC_MAXBYTES).
int64_t ImageBlockBytes(const BITMAPINFOHEADER& normal, int flags, int* bits, int64_t* row);

}  // namespace pixcore
