// Helpers shared by the sources of the image core.
#pragma once

#include "pixcore.h"

#include <cstdint>

namespace pixcore {

// The bit count a DIBALLOC_* flag set makes of a template's bit count.
int AdjustBitCount(int bits, int flags);
// 1, 4, 8, 16, 24 or 32.
bool IsStoredBitCount(int bits);
// Bytes of one row, in 64 bits.
int64_t RowBytes(int64_t bits, int64_t width, int64_t planes, bool byteRows);
// biSizeImage of a normalised header (with the sign of biHeight, modulo 2^32).
DWORD SizeImage(const BITMAPINFOHEADER& h);
// Row length of a 40-byte header without planes or flags.
int64_t Stride(const BITMAPINFOHEADER* h);
// Colour-table bytes of a bit count.
int64_t TableBytes(int bits);
// Bytes of header, table and rows of a new image; -1 when the image core refuses it
// (no planes, negative width, a bit count it does not store, or above DIBALLOC_MAXBYTES).
int64_t ImageBlockBytes(const BITMAPINFOHEADER& normal, int flags, int* bits, int64_t* row);

// Palette index of pixel x of a 1-, 4- or 8-bit row (most significant bits first).
inline int GetIndex(const BYTE* row, int x, int bits) {
  switch (bits) {
    case 1:
      return (row[x >> 3] >> (7 - (x & 7))) & 1;
    case 4:
      return (x & 1) ? (row[x >> 1] & 0x0F) : (row[x >> 1] >> 4);
    default:
      return row[x];
  }
}

// Writes an index into its bit, nibble or byte; the other bits of the byte stay.
inline void WriteIndex(BYTE* row, int x, int bits, int v) {
  switch (bits) {
    case 1: {
      const BYTE mask = static_cast<BYTE>(0x80 >> (x & 7));
      row[x >> 3] = static_cast<BYTE>((v & 1) ? (row[x >> 3] | mask) : (row[x >> 3] & ~mask));
      break;
    }
    case 4:
      row[x >> 1] = static_cast<BYTE>((x & 1) ? ((row[x >> 1] & 0xF0) | (v & 0x0F))
                                              : ((row[x >> 1] & 0x0F) | ((v & 0x0F) << 4)));
      break;
    default:
      row[x] = static_cast<BYTE>(v);
      break;
  }
}

}  // namespace pixcore
