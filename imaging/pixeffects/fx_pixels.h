// Pixel reading, byte conversions and row tables shared by the effect and tone libraries
// (inline; colortones includes it from here).
#pragma once

#include <windows.h>

#include <cmath>
#include <cstdint>

#include "pixutil.h"
#include "pixview.h"

namespace fx {

inline constexpr BYTE kBlack[4] = {};

// A picture of 1, 4, 8 or 24 bits with the entries its colour table holds (biClrUsed when
// it is set and fits the depth, else 2^depth).
struct Pic : pixview::View {
  int colours = 0;

  // False for a NULL header, another depth or a size below 1 (the bits may be NULL).
  bool Open(const BITMAPINFOHEADER* h, const BYTE* data) {
    if (!View::Open(h, data) || (depth != 1 && depth != 4 && depth != 8 && depth != 24))
      return false;
    if (depth <= 8) {
      const DWORD used = h->biClrUsed;
      colours = used != 0 && used <= DWORD(Entries()) ? int(used) : Entries();
    }
    return true;
  }
  // Blue, green, red of pixel x of a row; a palette index past the table reads black.
  const BYTE* Colour(const BYTE* row, int x) const {
    if (depth == 24) return row + 3 * int64_t(x);
    const int i = Index(row, x);
    return i < colours ? table + 4 * i : kBlack;
  }
  bool SameSize(const Pic& o) const { return width == o.width && height == o.height; }
};

// Y = (77 R + 150 G + 29 B) >> 8 of blue, green, red bytes.
inline int Luma(const BYTE* p) { return (77 * p[2] + 150 * p[1] + 29 * p[0]) >> 8; }

inline BYTE ClampByte(int64_t v) { return BYTE(v < 0 ? 0 : v > 255 ? 255 : v); }

// Truncation toward zero, then 0..255 (NaN is 0, infinities the nearer end).
inline BYTE TruncByte(double v) {
  if (!(v > 0)) return 0;
  return v >= 255 ? 255 : BYTE(int(v));
}

// Round half up, then 0..255: the integer part of v + 0.5 (NaN is 0).
inline BYTE RoundByte(double v) { return TruncByte(v + 0.5); }

// A degree value brought into 0 <= h < 360; NaN and infinities are 0.
inline double NormaliseHue(double h) {
  if (!std::isfinite(h)) return 0;
  h = std::fmod(h, 360.0);
  if (h < 0) h += 360.0;
  return h >= 360.0 ? 0 : h;
}

inline double FiniteOr(double v, double fallback) { return std::isfinite(v) ? v : fallback; }

// A row table of a picture (entry 0 at the top row), freed with the object.
class Rows {
 public:
  Rows() = default;
  Rows(const Rows&) = delete;
  Rows& operator=(const Rows&) = delete;
  ~Rows() { DIB_FreeMatrixRow(table_); }
  // False when the table cannot be had.
  bool Make(int width, int height, int depth, const BYTE* bits) {
    table_ = reinterpret_cast<BYTE**>(DIB_MatrixRow(height));
    if (table_ != nullptr) DIB_SetRowPtr(width, height, depth, const_cast<BYTE*>(bits), table_);
    return table_ != nullptr;
  }
  BYTE** get() const { return table_; }

 private:
  BYTE** table_ = nullptr;
};

}  // namespace fx
