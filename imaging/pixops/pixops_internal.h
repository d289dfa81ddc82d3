// Helpers shared by the sources of pixops (not exported).
#pragma once

#include <utility>

#include "pixcore.h"
#include "pixops.h"

namespace pixops {

// A picture owned by the holder: freed on every exit unless handed on with Release.
struct Pic {
  BITMAPINFOHEADER* h = nullptr;
  BYTE* b = nullptr;
  Pic() = default;
  Pic(const Pic&) = delete;
  Pic& operator=(const Pic&) = delete;
  ~Pic() { Reset(); }
  void Reset() {
    if (h != nullptr || b != nullptr) DIB_Free(h, b);
    h = nullptr;
    b = nullptr;
  }
  // Allocates a picture of `width` x `height` at `depth` from the normalised `tmpl` (its
  // resolution kept, colour table zeroed); false when memory fails or the size is refused.
  bool Alloc(const BITMAPINFOHEADER& tmpl, int width, int height, int depth) {
    Reset();
    BITMAPINFOHEADER t = tmpl;
    t.biSize = sizeof t;
    t.biWidth = width;
    t.biHeight = height;
    t.biPlanes = 1;
    t.biBitCount = static_cast<WORD>(depth);
    t.biCompression = BI_RGB;
    return DIB_Alloc(&t, 0, &h, &b) != 0;
  }
};

// Swaps the picture held by reference with `p` and frees the old one (now in `p`).
inline void Replace(BITMAPINFOHEADER** header, BYTE** bits, Pic& p) {
  std::swap(*header, p.h);
  std::swap(*bits, p.b);
  p.Reset();
}

// Replaces the picture by a 24-bit copy unless it has 24 bits: 1 done or nothing to do, -1
// memory or conversion failure (picture unchanged), 0 for a missing pointer or picture.
int MakeTrueColour(BITMAPINFOHEADER** header, BYTE** bits);

// Test seam: the names under which the three effect libraries are loaded (null: the real
// name). Slots: 0 tones, 1 filters, 2 effects.
PF_EXTERN_C PF_API void PixopsSetEffectLibrary(int slot, const char* name);

}  // namespace pixops
