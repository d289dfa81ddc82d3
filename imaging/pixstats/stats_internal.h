// Pixel access shared by the statistics sources.
#pragma once

#include "pixstats.h"

#include <cstdint>

namespace pixstats {

// Largest image the statistics look at (rows x stride), as the image core allocates.
constexpr int64_t kMaxImageBytes = 0x40000000;

// A bottom-up image of 1, 4, 8, 24 or 32 bits, read line by line from the top.
struct ImageView {
  const BYTE* bits = nullptr;
  const BYTE* table = nullptr;  // colour table, 40 bytes after the header start
  int width = 0;
  int height = 0;
  int depth = 0;
  int64_t stride = 0;

  // False for a null header or bits, a depth outside `depths` (a bit mask of 1 << depth is
  // too wide: bit 0 = 1, 1 = 4, 2 = 8, 3 = 24, 4 = 32), a width or height below 1 (a top-down
  // image among them) or an image beyond kMaxImageBytes.
  bool Open(const BITMAPINFOHEADER* header, const BYTE* data, unsigned depths);

  // Line y counted from the top.
  const BYTE* Line(int y) const { return bits + (height - 1 - y) * stride; }

  // Palette index of pixel x of a 1-, 4- or 8-bit line.
  int Index(const BYTE* line, int x) const {
    switch (depth) {
      case 1: return (line[x >> 3] >> (7 - (x & 7))) & 1;
      case 4: return (x & 1) ? (line[x >> 1] & 0x0F) : (line[x >> 1] >> 4);
      default: return line[x];
    }
  }

  // Blue, green, red bytes of pixel x.
  const BYTE* Colour(const BYTE* line, int x) const {
    switch (depth) {
      case 24: return line + 3 * x;
      case 32: return line + 4 * x;
      default: return table + 4 * Index(line, x);
    }
  }
};

constexpr unsigned kDepth1 = 1, kDepth4 = 2, kDepth8 = 4, kDepth24 = 8, kDepth32 = 16;

}  // namespace pixstats
