// Shade, spread and oil paint (row tables, 24-bit sources).
#include <cstring>
#include <vector>

#include "fx_internal.h"
#include "pixeffects.h"
#include "platform/crt.h"
#include "uikit.h"

// Darkens each pixel by the slope of the luminance around it. Row y + 1 is measured before output
// row y is written, and row y - 1 stays cached, so dst may be the same rows as src.
PF_EXTERN_C PF_API int kqImgShade(HWND, double azimuth, double elevation, int depth,
                                  const BITMAPINFOHEADER* header, BYTE** src, BYTE** dst) try {
  if (header->biBitCount != 24) return 0;
  if (depth <= 0) depth = fx::kDepth;
  // A larger depth gives a smaller normal component and so a stronger relief: the default 3 gives
  // 510, 10 gives 153.
  const fx::Light light(fx::FiniteOr(azimuth, fx::kAzimuth),
                        fx::FiniteOr(elevation, fx::kElevation), int64_t(1530.0 / depth));
  const int w = header->biWidth, h = header->biHeight;
  fx::LumaWindow luma(src, w, h);
  for (int y = 0; y < h; ++y) {
    const uint8_t* up = luma.Row(luma.Above(y));
    const uint8_t* mid = luma.Row(y);
    const uint8_t* down = luma.Row(luma.Below(y));
    const BYTE* in = src[y];
    BYTE* out = dst[y];
    for (int x = 0; x < w; ++x, in += 3, out += 3) {
      const int shade = light.At(up, mid, down, x > 0 ? x - 1 : x, x, x + 1 < w ? x + 1 : x);
      // Shade is at most 255, so a channel never gets brighter: 200 at full shade becomes 199.
      for (int c = 0; c < 3; ++c) out[c] = BYTE((in[c] * shade) >> 8);
    }
  }
  return 1;
}
PF_BOUNDARY(0)

PF_EXTERN_C PF_API int kqImgSpread(HWND, int amount, const BITMAPINFOHEADER* srcHeader, BYTE** src,
                                   const BITMAPINFOHEADER* dstHeader, BYTE** dst) {
  if (srcHeader->biBitCount != 24 || dstHeader->biBitCount != 24) return 0;
  srand(fx::CallSeed());
  // The mask keeps just the bits set in m: amount 6 gives m = 7, half = 3 and offsets -3 to 4.
  const int64_t m = int64_t(amount) + 1, half = m >> 1;
  const int w = srcHeader->biWidth, h = srcHeader->biHeight;
  for (int y = 0; y < h; ++y) {
    BYTE* out = dst[y];
    for (int x = 0; x < w; ++x, out += 3) {
      // The row offset is drawn before the column offset; swapping them changes the picture a
      // fixed seed gives.
      const int64_t dy = (rand() & m) - half;
      const int64_t dx = (rand() & m) - half;
      const int64_t sx = x + dx, sy = y + dy;
      const bool inside = sx >= 0 && sx < w && sy >= 0 && sy < h;
      std::memcpy(out, inside ? src[sy] + 3 * sx : src[y] + 3 * int64_t(x), 3);
    }
  }
  return 1;
}

// Gives each pixel the colour of a pixel with the commonest luminance in the diamond around it.
// Neighbours are read from src after earlier output is written, so dst needs rows of its own.
PF_EXTERN_C PF_API int kqImgOilPaint(HWND context, UINT radius, const BITMAPINFOHEADER* header,
                                     BYTE** src, BYTE** dst) try {
  if (header->biBitCount != 24) return 0;
  const int64_t r = radius;
  const int64_t w = header->biWidth, h = header->biHeight;
  // The luminance of every pixel, counted many times over by the diamonds.
  std::vector<uint8_t> luma(size_t(w) * size_t(h));
  for (int64_t y = 0; y < h; ++y)
    for (int64_t x = 0; x < w; ++x) luma[y * w + x] = uint8_t(fx::Luma(src[y] + 3 * x));
  uint32_t* count = nullptr;
  if (!kqAlloc(context, 1024, &count) || count == nullptr) return 0;
  for (int64_t y = 0; y < h; ++y) {
    BYTE* out = dst[y];
    for (int64_t x = 0; x < w; ++x, out += 3) {
      // The diamond would leave the picture here. Signed 64-bit bounds keep h - r from wrapping,
      // so a huge radius copies everything.
      if (y < r || y >= h - r || x < r || x >= w - r) {
        std::memcpy(out, src[y] + 3 * x, 3);
        continue;
      }
      std::memset(count, 0, 1024);
      uint32_t best = 0;
      const auto visit = [&](int64_t row, int64_t from, int64_t to) {
        const uint8_t* l = luma.data() + row * w;
        for (int64_t i = from; i <= to; ++i) {
          const uint32_t n = ++count[l[i]];
          // On a tie the luminance that reached the count first keeps its colour, so visiting
          // order matters.
          if (n > best) {
            best = n;
            std::memcpy(out, src[row] + 3 * i, 3);
          }
        }
      };
      // With r = 2, rows y - 2 and y + 2 give 1 pixel each, y - 1 and y + 1 give 3, the middle row
      // 5.
      for (int64_t k = 0; k < r; ++k) {
        visit(y - (r - k), x - k, x + k);
        visit(y + (r - k), x - k, x + k);
      }
      visit(y, x - r, x + r);
    }
  }
  kqFree(count);
  return 1;
}
PF_BOUNDARY(0)
