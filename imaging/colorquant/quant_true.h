// The frame of the quantizers that learn their palette from a true-colour picture (NeuQuant
// and the octree): the source brought to 24 bits, the destination to 8 or 24 bits, with row
// tables counted from the top of the picture.
#pragma once

#include "quant_internal.h"

#include <cstdint>
#include <vector>

namespace colorquant {

// dstDepth is 8 or 24, callerDstDepth 4, 8 or 24; srcRows are 24-bit rows.
struct TrueColourJob : QuantFrame {
  // Checks the arguments (source 1, 4, 8 or 24 bits; destination 4, 8 or 24 bits, at least
  // as wide and as high as the source) and makes the working images and row tables. A
  // palette source is expanded to 24 bits; a 4-bit destination is worked on as 8 bits.
  bool Prepare(const BITMAPINFOHEADER* srcHeader, const BYTE* srcBits, BITMAPINFOHEADER* dstHeader,
               BYTE* dstBits);
  // The most palette entries the caller's destination can index (256 for 24 bits).
  int Capacity() const { return callerDstDepth <= 8 ? 1 << callerDstDepth : 256; }
  // The palette size made for a request of `colors`: 2 to 256, and no more than Capacity().
  int Colours(int colors) const {
    const int n = colors < 2 ? 2 : colors > 256 ? 256 : colors;
    return n > Capacity() ? Capacity() : n;
  }
  // Zeroes the destination's whole colour table and sets entries 0..n-1 (red, green, blue
  // per entry); nothing for a 24-bit destination.
  void SetTable(const BYTE (*rgb)[3], int n);
  // Writes every pixel of the picture, row by row from the top: the palette index that
  // search(r, g, b) gives for its colour (asked once per colour through a ColourCache), or
  // that entry's colour (palette rows red, green, blue) for a 24-bit destination.
  template <typename Search>
  void MapPixels(const BYTE (*palette)[3], Search&& search);
};

// Remembers the palette index found for recently seen colours (direct-mapped on a hash of
// the colour), so that a picture's repeated colours are searched once.
class ColourCache {
 public:
  ColourCache() : keys_(kEntries, kEmpty), values_(kEntries, 0) {}
  template <typename Search>
  int Find(int r, int g, int b, Search&& search) {
    const uint32_t key = (uint32_t(r) << 16) | (uint32_t(g) << 8) | uint32_t(b);
    const size_t slot = (key * 2654435761u) >> (32 - kBits);
    if (keys_[slot] != key) {
      keys_[slot] = key;
      values_[slot] = static_cast<BYTE>(search(r, g, b));
    }
    return values_[slot];
  }

 private:
  static constexpr int kBits = 16;
  static constexpr size_t kEntries = size_t{1} << kBits;
  static constexpr uint32_t kEmpty = 0xFFFFFFFFu;  // no colour has this key
  std::vector<uint32_t> keys_;
  std::vector<BYTE> values_;
};

template <typename Search>
void TrueColourJob::MapPixels(const BYTE (*palette)[3], Search&& search) {
  ColourCache cache;
  for (int y = 0; y < height; ++y) {
    const BYTE* p = srcRows[static_cast<size_t>(y)];
    BYTE* o = dstRows[static_cast<size_t>(y)];
    if (dstDepth == 8) {
      for (int x = 0; x < width; ++x, p += 3)
        *o++ = static_cast<BYTE>(cache.Find(p[2], p[1], p[0], search));
      continue;
    }
    for (int x = 0; x < width; ++x, p += 3, o += 3) {
      const BYTE* c = palette[cache.Find(p[2], p[1], p[0], search)];
      o[0] = c[2];
      o[1] = c[1];
      o[2] = c[0];
    }
  }
}

}  // namespace colorquant
