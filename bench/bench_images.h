// Test pictures shared by the benchmarks: the three synthetic 24-bit pictures the programs
// time on, painted into the tests' owning DIB. Each picture is fully determined by its size,
// so every program that paints the same kind sees the same pixels.
#pragma once

#include <windows.h>

#include <cmath>
#include <cstdint>

#include "../tests/support/dib_images.h"

namespace bench {

// A DIB owned by the benchmark (header and pixels from DIB_Alloc), as the tests use.
using Dib = dibtest::Dib;

// Row `y` in memory order (bottom-up: row 0 is the bottom line of the picture).
inline BYTE* MemoryRow(const Dib& d, int y) { return d.bits + y * d.Stride(); }

inline BYTE Clamp(int v) { return static_cast<BYTE>(v < 0 ? 0 : v > 255 ? 255 : v); }

// Smooth shading with edges and grain, like a photograph (24-bit).
inline void PaintPhoto(Dib& d) {
  const int w = d.W(), h = d.H();
  uint32_t seed = 1;
  for (int y = 0; y < h; ++y) {
    BYTE* p = MemoryRow(d, y);
    for (int x = 0; x < w; ++x, p += 3) {
      seed = seed * 1664525u + 1013904223u;
      const double fx = x / static_cast<double>(w), fy = y / static_cast<double>(h);
      const int n = static_cast<int>(seed >> 28) - 8;
      auto c = [n](double v) { return Clamp(static_cast<int>(v) + n); };
      p[2] = c(128 + 100 * std::sin(fx * 7 + fy * 3));
      p[1] = c(60 + 160 * fy * (1 - fx));
      p[0] = c(200 - 150 * fx * fy + ((x / 200 + y / 150) % 2) * 40);
    }
  }
}

// Smooth gradients with a little noise: many distinct colours (24-bit).
inline void PaintGradient(Dib& d) {
  const int w = d.W(), h = d.H();
  uint32_t s = 12345;
  for (int y = 0; y < h; ++y) {
    BYTE* row = MemoryRow(d, y);
    for (int x = 0; x < w; ++x) {
      s = s * 1664525u + 1013904223u;
      const int n = static_cast<int>(s >> 29) - 4;
      row[3 * x] = Clamp(x * 255 / w + n);
      row[3 * x + 1] = Clamp(y * 255 / h + n);
      row[3 * x + 2] = Clamp((x + y) * 255 / (w + h) + n);
    }
  }
}

// A smooth picture with some texture, so that no path sees only zeros (24-bit).
inline void PaintTexture(Dib& d) {
  const int w = d.W(), h = d.H();
  uint32_t seed = 1;
  for (int y = 0; y < h; ++y) {
    BYTE* row = MemoryRow(d, y);
    for (int x = 0; x < w; ++x) {
      seed = seed * 1103515245u + 12345u;
      row[3 * x] = static_cast<BYTE>((x * 255) / w);
      row[3 * x + 1] = static_cast<BYTE>((y * 255) / h);
      row[3 * x + 2] = static_cast<BYTE>(((x ^ y) & 0x3F) + ((seed >> 24) & 0x1F));
    }
  }
}

// A new 24-bit picture of that size painted by `paint` (the benchmarks keep theirs for the
// whole run).
inline Dib* NewPicture(int width, int height, void (*paint)(Dib&)) {
  auto* d = new Dib(width, height, 24);
  paint(*d);
  return d;
}

}  // namespace bench
