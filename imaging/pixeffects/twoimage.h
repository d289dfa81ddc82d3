// Helpers shared by the two-picture tests.
#pragma once

#include <cstring>

#include "colorspace.h"
#include "fx_internal.h"

namespace fx {

// Two 24-bit pictures and a 24-bit output of one size (the tests' checks).
struct Pair {
  Pic a, b, out;
  bool Open(const BITMAPINFOHEADER* h1, const BYTE* b1, const BITMAPINFOHEADER* h2, const BYTE* b2,
            const BITMAPINFOHEADER* oh, const BYTE* ob) {
    return h1 != nullptr && b1 != nullptr && h2 != nullptr && b2 != nullptr && oh != nullptr &&
           ob != nullptr && a.Open(h1, b1) && b.Open(h2, b2) && out.Open(oh, ob) && a.depth == 24 &&
           b.depth == 24 && out.depth == 24 && a.SameSize(b) && a.SameSize(out);
  }
  // Paints every output pixel white where white(p1, p2, x, stored row) holds, else black.
  template <typename F>
  void Paint(F&& white) const {
    for (int r = 0; r < a.height; ++r) {
      const BYTE* p1 = a.Row(r);
      const BYTE* p2 = b.Row(r);
      BYTE* o = out.Row(r);
      for (int x = 0; x < a.width; ++x, p1 += 3, p2 += 3, o += 3)
        std::memset(o, white(p1, p2, x, r) ? 255 : 0, 3);
    }
  }
};

// Hue (degrees) and value of a pixel's colour.
inline void HueValue(const BYTE* p, double* hue, double* value) {
  double s;
  DIB_RGBtoHSVCore(p[2] / 255.0, p[1] / 255.0, p[0] / 255.0, hue, &s, value);
}

// h2 within h1 +- t degrees (both ends included, across 0).
inline bool InHueWindow(double h1, double h2, double t) {
  return NormaliseHue(h2 - h1 + t) <= 2 * t;
}

}  // namespace fx
