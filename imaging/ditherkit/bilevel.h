// The common frame of the whole-image black-and-white functions: argument checks, the value
// of each pixel (luminance or blue) and the output coding of white and black pixels.
#pragma once

#include "ditherkit.h"

#include <cstdint>
#include <vector>

namespace ditherkit {

struct BiLevel {
  const BITMAPINFOHEADER* src = nullptr;
  const BYTE* srcBits = nullptr;
  BITMAPINFOHEADER* dst = nullptr;
  BYTE* dstBits = nullptr;
  int width = 0, height = 0, srcDepth = 0, dstDepth = 0;
  bool grey = false;
  const int32_t* lut = nullptr;
  std::vector<BYTE> packed;  // one destination row of the packed depths

  // Checks in this order: minimum width and height of source and destination.
  // The destination must have the source's size; null destination bits with the source's
  // depth mean the source's bits.
  bool Prepare(const BITMAPINFOHEADER* sh, BYTE* sb, int greyFlag, BITMAPINFOHEADER* dh, BYTE* db,
               int minWidth, int minHeight);
  // Values (0..255) of picture row y (from the top).
  void Values(int y, int* out) const;
  // Writes picture row y: white[x] non-zero for white pixels.
  void Write(int y, const BYTE* white);
  // Entries 0 and 1 of a palette destination: black and white.
  void SetTable();
};

// Entries 0 and 1 of an image's colour table (3- or 4-byte entries, as the image core finds
// it) black and white; nothing when it has no table of at least two entries.
void SetBlackAndWhite(BITMAPINFOHEADER* header);

inline int Luminance(const int32_t* f, int r, int g, int b) {
  return (f[r] + f[256 + g] + f[512 + b]) >> 16;
}

// A body that may throw std::bad_alloc, run behind an extern "C" export: 0 when it throws.
template <typename F>
int Guarded(F&& f) {
  try {
    return f();
  } catch (...) {
    return 0;
  }
}

}  // namespace ditherkit
