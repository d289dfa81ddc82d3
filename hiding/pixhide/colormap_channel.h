// The carrier of the colour-map methods: d data bits per pixel in the low colour bits of the
// pixel's palette variant (or of its colour in a 24- or 32-bit picture).
#pragma once

#include <string.h>

#include "pixhide_internal.h"

namespace pixhide {

// Colour bit position of data bit k (blue 0, green 0, red 0, blue 1, ...); colours are
// B + 256 G + 65536 R.
inline constexpr int kSpreadBits[7] = {0, 8, 16, 1, 9, 17, 2};

inline DWORD Spread(int j, int d) {
  DWORD c = 0;
  for (int k = 0; k < d; ++k) c |= static_cast<DWORD>((j >> k) & 1) << kSpreadBits[k];
  return c;
}

inline int Gather(DWORD colour, int d) {
  int j = 0;
  for (int k = 0; k < d; ++k) j |= static_cast<int>((colour >> kSpreadBits[k]) & 1) << k;
  return j;
}

// Palette access of a 4- or 8-bit picture (and pixel colours of a 24- or 32-bit one).
struct Palette {
  BYTE* table = nullptr;
  int count = 0, entrySize = 4;
  explicit Palette(const Picture& p) { table = DIB_GetColorTable(p.header, &count, &entrySize); }
  DWORD Colour(int i) const {
    const BYTE* e = table + i * entrySize;
    return e[0] | e[1] << 8 | static_cast<DWORD>(e[2]) << 16;
  }
  void SetColour(int i, DWORD c) const {
    BYTE* e = table + i * entrySize;
    e[0] = static_cast<BYTE>(c), e[1] = static_cast<BYTE>(c >> 8),
    e[2] = static_cast<BYTE>(c >> 16);
  }
};

inline int PixelIndex(const BYTE* row, int x, int depth) {
  return depth == 8 ? row[x] : (x % 2 == 0 ? row[x / 2] >> 4 : row[x / 2] & 0x0F);
}

inline void SetPixelIndex(BYTE* row, int x, int depth, int index) {
  if (depth == 8) {
    row[x] = static_cast<BYTE>(index);
  } else if (x % 2 == 0) {
    row[x / 2] = static_cast<BYTE>((row[x / 2] & 0x0F) | (index & 0x0F) << 4);
  } else {
    row[x / 2] = static_cast<BYTE>((row[x / 2] & 0xF0) | (index & 0x0F));
  }
}

// The data bits of the pixels: d per pixel, rows from the top, pixels from the left.
class ColorMapChannel : public ByteChannel {
 public:
  ColorMapChannel(const Picture& p, int code)
      : p_(p), pal_(p), n_(1 << (code % 10)), d_(code / 10 - code % 10) {
    const bool palette =
        (p.bitCount == 4 || p.bitCount == 8) && (pal_.count == 16 || pal_.count == 256);
    usable_ = d_ >= 1 && d_ <= 7 && (palette || p.bitCount == 24 || p.bitCount == 32);
  }

  size_t Write(const BYTE* data, size_t n) override {
    if (!usable_ || pal_.count == 0) return 0;
    const DWORD mask = Spread((1 << d_) - 1, d_);
    for (size_t done = 0; done < n; ++done)
      for (int bit = 0; bit < 8; ++bit, ++pos_) {
        if (!Advance()) return done;
        BYTE* row = p_.Row(row_);
        const int x = pos_ / d_, k = pos_ % d_;
        const int i = PixelIndex(row, x, p_.bitCount);
        DWORD c = pal_.Colour(i) & ~(1u << kSpreadBits[k]);
        c |= static_cast<DWORD>((data[done] >> bit) & 1) << kSpreadBits[k];
        SetPixelIndex(row, x, p_.bitCount, i % n_ + n_ * Gather(c & mask, d_));
      }
    return n;
  }

  size_t Read(BYTE* out, size_t n) override {
    memset(out, 0, n);
    if (!usable_) return 0;
    size_t done = 0;
    for (int bit = 0; done < n && Advance(); ++pos_) {
      const BYTE* row = p_.Row(row_);
      const int x = pos_ / d_;
      DWORD c;
      if (p_.bitCount <= 8) {
        const int i = PixelIndex(row, x, p_.bitCount);
        c = i < pal_.count ? pal_.Colour(i) : 0;
      } else {
        const BYTE* px = row + x * (p_.bitCount / 8);
        c = px[0] | px[1] << 8 | static_cast<DWORD>(px[2]) << 16;
      }
      out[done] |= static_cast<BYTE>(((c >> kSpreadBits[pos_ % d_]) & 1) << bit);
      if (++bit == 8) bit = 0, ++done;
    }
    return done;
  }

  // Whole bytes of data bits left after the cursor, up to the last pixel.
  uint64_t RestBytes() const {
    int row = row_, pos = pos_;
    if (pos == d_ * p_.width) pos = 0, ++row;
    if (!usable_ || row >= p_.height) return 0;
    return (static_cast<uint64_t>(p_.height - row) * d_ * p_.width - pos) / 8;
  }

  uint64_t CarrierBits() const {
    return static_cast<uint64_t>(d_) * static_cast<uint64_t>(p_.width) *
           static_cast<uint64_t>(p_.height);
  }

 private:
  bool Advance() {
    if (pos_ == d_ * p_.width) pos_ = 0, ++row_;
    return row_ < p_.height;
  }
  const Picture& p_;
  Palette pal_;
  int n_, d_;
  bool usable_;
  int row_ = 0, pos_ = 0;
};

}  // namespace pixhide
