// Pixel access shared by the statistics sources.
#pragma once

#include "pixstats.h"

#include <pixview.h>

#include <cstdint>

namespace pixstats {

// A bottom-up image of 1, 4, 8, 24 or 32 bits, read line by line from the top.
struct ImageView : pixview::View {
  // False for null bits, a depth outside `depths` (a bit mask of 1 << depth is too wide:
  // bit 0 = 1, 1 = 4, 2 = 8, 3 = 24, 4 = 32) or an image the pixel view refuses.
  bool Open(const BITMAPINFOHEADER* header, const BYTE* data, unsigned depths);

  // Line y counted from the top.
  const BYTE* Line(int y) const { return Row(height - 1 - y); }
};

constexpr unsigned kDepth1 = 1, kDepth4 = 2, kDepth8 = 4, kDepth24 = 8, kDepth32 = 16;

}  // namespace pixstats
