// Helpers of the effect library's tests: pictures, row tables and the numpy reference code.
#pragma once

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "dib_images.h"
#include "fx_internal.h"
#include "pixeffects.h"
#include "pixutil.h"

namespace fxtest {

using dibtest::Dib;

// A row table of a picture (entry 0 at the top).
struct Table {
  fx::Rows rows;
  explicit Table(const Dib& d) { rows.Make(d.W(), d.H(), d.Depth(), d.bits); }
  operator BYTE**() const { return rows.get(); }
};

// Random colours in a 24-bit picture (values drawn from a few levels when levels > 0, so that
// flat areas and ties occur).
inline void Randomise(const Dib& d, uint32_t seed, int levels = 0) {
  std::mt19937 rng(seed);
  for (int y = 0; y < d.H(); ++y)
    for (int x = 0; x < d.W(); ++x) {
      int c[3];
      for (int& v : c) v = levels > 0 ? int(rng() % levels) * 255 / (levels - 1) : int(rng() % 256);
      d.SetRGB(x, y, c[0], c[1], c[2]);
    }
}

// The 24-bit pixels top row first, 3 x width bytes a row.
inline std::string Pixels(const Dib& d) {
  std::string s;
  for (int y = 0; y < d.H(); ++y) s.append(reinterpret_cast<const char*>(d.Row(y)), 3 * d.W());
  return s;
}

// Little-endian fields in front of a case's pixels.
inline std::string Ints(std::initializer_list<int> v) {
  std::string s;
  for (int i : v) s.append(reinterpret_cast<const char*>(&i), 4);
  return s;
}
inline std::string Doubles(std::initializer_list<double> v) {
  std::string s;
  for (double d : v) s.append(reinterpret_cast<const char*>(&d), 8);
  return s;
}

inline void Fill(const Dib& d, int v) { d.Fill(v, v, v); }

// numpy helpers of the references: a case is (w, h, ...) and top-down BGR bytes.
inline const char* kNumpyPrelude = R"(
import numpy as np, struct, math
def image(data, w, h):
  return np.frombuffer(data, dtype=np.uint8)[:w*h*3].reshape(h, w, 3).astype(np.int64)
def luma(a):
  return (77*a[..., 2] + 150*a[..., 1] + 29*a[..., 0]) >> 8
def shift(a, dx, dy):
  h, w = a.shape[:2]
  ys = np.clip(np.arange(h) + dy, 0, h - 1)
  xs = np.clip(np.arange(w) + dx, 0, w - 1)
  return a[ys][:, xs]
def emit(a):
  return np.clip(a, 0, 255).astype(np.uint8).tobytes()
def trunc_byte(v):
  v = np.nan_to_num(v, nan=0.0, posinf=255.0, neginf=0.0)
  return np.clip(np.trunc(v), 0, 255).astype(np.uint8)
)";

}  // namespace fxtest
