// Internal helpers of the effect library.
#pragma once

#include <windows.h>

#include <cstdint>
#include <vector>

#include "fx_pixels.h"

namespace fx {

inline constexpr double kAzimuth = 2.356194490192345;     // 3 pi / 4
inline constexpr double kElevation = 0.5235987755982988;  // pi / 6
inline constexpr int kDepth = 3;

// luma(row, n, out): out[x] = Luma of pixel x of a 24-bit row, for x < n; the variant for the
// processor's vectors, picked once per picture.
using LumaRowFn = void (*)(const BYTE* row, size_t n, uint8_t* out);
LumaRowFn PickLumaRow();

// Luminance of the rows above, at and below a row of a 24-bit picture (clamped at the
// picture's edges), computed once per row as the rows are visited from the top.
class LumaWindow {
 public:
  LumaWindow(BYTE** rows, int width, int height)
      : rows_(rows), width_(width), height_(height), buffer_(3 * size_t(width)) {}
  // Luminance of table row r (0 <= r < height), valid while rows r - 1 ... r + 1 are in use.
  const uint8_t* Row(int r) {
    const int slot = r % 3;
    uint8_t* out = buffer_.data() + size_t(slot) * width_;
    if (tag_[slot] != r) {
      tag_[slot] = r;
      luma_(rows_[r], size_t(width_), out);
    }
    return out;
  }
  int Above(int y) const { return y > 0 ? y - 1 : y; }
  int Below(int y) const { return y + 1 < height_ ? y + 1 : y; }

 private:
  const LumaRowFn luma_ = PickLumaRow();
  BYTE** rows_;
  int width_, height_;
  std::vector<uint8_t> buffer_;
  int tag_[3] = {-1, -1, -1};
};

// Light vector and the normal's depth component of the shade of the lighted effects.
struct Light {
  int64_t lx, ly, lz, nz;
  BYTE flat;  // the shade of a flat area: Lz's low 8 bits
  Light(double azimuth, double elevation, int64_t nzValue)
      : lx(int64_t(std::cos(azimuth) * std::cos(elevation) * 255.9)),
        ly(int64_t(std::sin(azimuth) * std::cos(elevation) * 255.9)),
        lz(int64_t(std::sin(elevation) * 255.9)),
        nz(nzValue),
        flat(BYTE(lz)) {}
  // Shade of a pixel from the luminance of the rows above, at and below it.
  BYTE At(const uint8_t* up, const uint8_t* mid, const uint8_t* down, int xl, int x, int xr) const {
    const int64_t nx = up[xl] + mid[xl] + down[xl] - up[xr] - mid[xr] - down[xr];
    const int64_t ny = down[xl] + down[x] + down[xr] - up[xl] - up[x] - up[xr];
    if (nx == 0 && ny == 0) return flat;
    const int64_t d = nx * lx + ny * ly + nz * lz;
    if (d < 0) return 0;
    return BYTE(int64_t(double(d) / std::sqrt(double(nx * nx + ny * ny + nz * nz))));
  }
};

// The 256-entry colour ramps of the ramp embosses (blue, green, red, 0 each): around a
// colour (blue, green, red), silver greys, copper tones. False when a conversion refuses.
enum class RampKind { kColour, kSilver, kCopper };
bool MakeRamp(RampKind kind, const BYTE* colour, BYTE* entries);

// The per-thread generator's seed for a call: the time in seconds, unless fixed (tests).
unsigned CallSeed();
// Fixes the seed of every later call (negative: back to the time).
void FixSeedForTesting(int64_t seed);

}  // namespace fx
