// Pictures for the tests of pixops.
#pragma once

#include <windows.h>

#include <cstdint>
#include <random>
#include <string>

#include "pixcore.h"
#include "pixops.h"

namespace pixopstest {

// A picture owned by the test (freed with DIB_Free); the pointers may be replaced by calls.
struct Pic {
  BITMAPINFOHEADER* h = nullptr;
  BYTE* b = nullptr;
  Pic() = default;
  Pic(int width, int height, int depth) {
    BITMAPINFOHEADER t{};
    t.biSize = 40;
    t.biWidth = width;
    t.biHeight = height;
    t.biPlanes = 1;
    t.biBitCount = static_cast<WORD>(depth);
    t.biXPelsPerMeter = 1000;
    t.biYPelsPerMeter = 2000;
    DIB_Alloc(&t, 0, &h, &b);
  }
  ~Pic() { DIB_Free(h, b); }
  Pic(const Pic&) = delete;
  Pic& operator=(const Pic&) = delete;
  int W() const { return h->biWidth; }
  int H() const { return h->biHeight; }
  int Depth() const { return h->biBitCount; }
  int64_t Stride() const { return (int64_t{Depth()} * W() + 31) / 32 * 4; }
  BYTE* Row(int y) const { return b + y * Stride(); }  // memory order
  RGBQUAD* Table() const { return reinterpret_cast<RGBQUAD*>(reinterpret_cast<BYTE*>(h) + 40); }
  // The pixel at memory row y, column x: its index (palette pictures) or its bytes.
  uint32_t Pixel(int y, int x) const {
    const BYTE* r = Row(y);
    switch (Depth()) {
      case 1:
        return (r[x >> 3] >> (7 - (x & 7))) & 1;
      case 4:
        return (x & 1) ? r[x >> 1] & 15 : r[x >> 1] >> 4;
      case 8:
        return r[x];
      case 24:
        return r[3 * x] | r[3 * x + 1] << 8 | r[3 * x + 2] << 16;
      default:
        return r[4 * x] | r[4 * x + 1] << 8 | r[4 * x + 2] << 16 | uint32_t(r[4 * x + 3]) << 24;
    }
  }
  // Blue, green, red of a pixel (through the palette for palette pictures).
  uint32_t Colour(int y, int x) const {
    const uint32_t p = Pixel(y, x);
    if (Depth() > 8) return p & 0xFFFFFF;
    const RGBQUAD& q = Table()[p];
    return q.rgbBlue | q.rgbGreen << 8 | q.rgbRed << 16;
  }
};

// Fills every byte of the rows (filler bits included) and the palette with random values.
inline void Randomise(Pic& p, unsigned seed) {
  std::mt19937 rng(seed);
  for (int64_t i = 0; i < p.Stride() * p.H(); ++i) p.b[i] = static_cast<BYTE>(rng());
  if (p.Depth() <= 8)
    for (int i = 0; i < (1 << p.Depth()); ++i) {
      p.Table()[i] = {BYTE(rng()), BYTE(rng()), BYTE(rng()), 0};
    }
}

// A 24-bit picture whose pixels take the `n` colours of a fixed list in turn.
inline void FewColours(Pic& p, int n) {
  for (int y = 0; y < p.H(); ++y)
    for (int x = 0; x < p.W(); ++x) {
      const int k = (x / 3 + y * 7) % n;
      BYTE* q = p.Row(y) + 3 * x;
      q[0] = BYTE(20 * k + 5);
      q[1] = BYTE(255 - 17 * k);
      q[2] = BYTE(k * k);
    }
}

}  // namespace pixopstest
