// Helpers of the pixel-transfer, alpha and colour-count sources of the image core.
#pragma once

#include "pixcore.h"

#include <cstdint>

namespace pixcore {

inline bool TransferDepth(int bits) {
  return bits == 1 || bits == 4 || bits == 8 || bits == 24 || bits == 32;
}

// A bottom-up image (height >= 0) whose rows the image core can address.
inline bool Addressable(const BITMAPINFOHEADER* h) {
  return h->biWidth >= 0 && h->biHeight >= 0 &&
         pixview::RowBytes(h->biBitCount, h->biWidth) * h->biHeight <= DIBALLOC_MAXBYTES;
}

// The nearest-colour search of the colour-reduction library, looked up by name (loading
// the library beside this one when the process has not loaded it yet); null when absent.
typedef int (*NearestColorProc)(int red, int green, int blue, int count, const RGBQUAD* palette);
NearestColorProc NearestColor();

}  // namespace pixcore
