// What every filter shares: the real-to-byte conversions, the source reader (1-, 4-, 8- and
// 24-bit pixels as blue, green, red; palette indices bounded by the colour table), the
// argument checks of the source-to-destination entries and the window walk whose rows repeat
// the image's edge.
#pragma once

#include <windows.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <type_traits>
#include <vector>

#include "pixfilters.h"
#include "pixview.h"

namespace pixfilters {

// Round half up, then clamp to 0..255; NaN gives 0, infinities the nearer end.
inline int ClipByte(double v) {
  const double r = v + 0.5;
  if (r > 255) return 255;
  return r >= 0 ? static_cast<int>(r) : 0;
}

// Clamp to 0..255, then truncate; NaN gives 0, infinities the nearer end.
inline int TruncByte(double v) {
  if (v > 255) return 255;
  return v >= 0 ? static_cast<int>(v) : 0;
}

// The integer part of v, saturated to the 64-bit range; NaN gives 0.
inline int64_t TruncInt(double v) {
  if (!(v == v)) return 0;
  if (v >= 9.2e18) return INT64_MAX;
  if (v <= -9.2e18) return INT64_MIN;
  return static_cast<int64_t>(v);
}

// Integer luminance of the edge detectors and the percentile stretch.
inline int Grey(int r, int g, int b) { return (77 * r + 150 * g + 29 * b) >> 8; }

// A checked image: bottom-up rows, addressed from the top.
struct Image : pixview::View {
  // Header and bits non-null, depth in `depths` (bit mask 1 << depth), size above 0.
  bool Open(const BITMAPINFOHEADER* h, const BYTE* data, unsigned depths) {
    if (h == nullptr || data == nullptr || h->biBitCount > 31 || !((depths >> h->biBitCount) & 1))
      return false;
    return View::Open(h, data);
  }
  BYTE* Line(int y) const { return Row(height - 1 - y); }
};

constexpr unsigned kPalette = 1u << 1 | 1u << 4 | 1u << 8;
constexpr unsigned kAnyDepth = kPalette | 1u << 24;
constexpr unsigned kOnly24 = 1u << 24;

// Reads rows of a source as blue, green, red bytes.
class Source : public Image {
 public:
  bool Open(const BITMAPINFOHEADER* h, const BYTE* data, unsigned depths) {
    if (!Image::Open(h, data, depths)) return false;
    if (depth <= 8) {
      // Entries past the table (biClrUsed when it is smaller than 2^bits) read black.
      const DWORD used = h->biClrUsed;
      const int entries = used != 0 && used < DWORD(Entries()) ? int(used) : Entries();
      palette_.fill(0);
      for (int i = 0; i < entries; ++i) std::memcpy(&palette_[3 * i], table + 4 * i, 3);
    }
    return true;
  }
  // Decodes row y (from the top): 3 x width bytes into out.
  void Decode(int y, BYTE* out) const {
    const BYTE* row = Line(y);
    if (depth == 24) {
      std::memcpy(out, row, 3 * size_t(width));
      return;
    }
    for (int x = 0; x < width; ++x) std::memcpy(out + 3 * x, &palette_[3 * Index(row, x)], 3);
  }

 private:
  std::array<BYTE, 768> palette_{};
};

// The checks of the source-to-destination entries, in their order: pointers, source depth,
// source size, destination depth and size, equal sizes.
inline bool OpenPair(Source& src, Image& dst, const BITMAPINFOHEADER* srcHeader,
                     const BYTE* srcBits, const BITMAPINFOHEADER* dstHeader, const BYTE* dstBits,
                     unsigned depths) {
  if (!srcHeader || !srcBits || !dstHeader || !dstBits) return false;
  return src.Open(srcHeader, srcBits, depths) && dst.Open(dstHeader, dstBits, kOnly24) &&
         dst.width == src.width && dst.height == src.height;
}

// Runs fn(source, destination) after the checks of OpenPair; 0 when a check fails, else fn's
// result (1 for a fn without one).
template <class Fn>
int Checked(const BITMAPINFOHEADER* srcHeader, const BYTE* srcBits,
            const BITMAPINFOHEADER* dstHeader, BYTE* dstBits, unsigned depths, Fn fn) {
  Source s;
  Image d;
  if (!OpenPair(s, d, srcHeader, srcBits, dstHeader, dstBits, depths)) return 0;
  if constexpr (std::is_void_v<std::invoke_result_t<Fn, const Source&, const Image&>>) {
    fn(s, d);
    return 1;
  } else {
    return fn(s, d);
  }
}

// Walks the rows of a source from the top with a window of 2r + 1 decoded rows, each padded
// by r pixels on both sides that repeat the edge pixel; rows past the top or the bottom
// repeat the edge row. fn(rows, y): rows[0] is the row r above y, each pointing at the
// padding's first byte (pixel x of a row is at rows[i] + 3 (x + r)).
template <class Fn>
void ForEachWindow(const Source& s, int r, Fn fn) {
  const size_t padded = 3 * (size_t(s.width) + 2 * r);
  const int n = 2 * r + 1;
  std::vector<BYTE> store(padded * n);
  std::vector<int> held(n, -1);  // the row each slot holds
  std::vector<const BYTE*> rows(n);
  auto get = [&](int y, int want) -> const BYTE* {
    for (int i = 0; i < n; ++i)
      if (held[i] == y) return &store[padded * i];
    // A slot whose row the window no longer needs.
    for (int i = 0; i < n; ++i) {
      if (held[i] >= 0 && held[i] >= want) continue;
      BYTE* p = &store[padded * i];
      s.Decode(y, p + 3 * r);
      for (int k = 0; k < r; ++k) {
        std::memcpy(p + 3 * k, p + 3 * r, 3);
        std::memcpy(p + padded - 3 * (k + 1), p + padded - 3 * (r + 1), 3);
      }
      held[i] = y;
      return p;
    }
    return nullptr;  // not reached: a window never needs more than n rows
  };
  for (int y = 0; y < s.height; ++y) {
    const int lowest = y - r < 0 ? 0 : y - r;
    for (int i = 0; i < n; ++i) {
      int yy = y - r + i;
      yy = yy < 0 ? 0 : yy >= s.height ? s.height - 1 : yy;
      rows[i] = get(yy, lowest);
    }
    fn(rows.data(), y);
  }
}

// A per-channel 3 x 3 filter: out = f(a, m, b) for every channel byte, where a, m and b point
// at the window's left sample in the rows above, own and below (the others at +3 and +6).
template <class F>
void Filter3x3(const Source& s, const Image& d, F f) {
  const int n = 3 * s.width;
  ForEachWindow(s, 1, [&](const BYTE* const* rows, int y) {
    BYTE* out = d.Line(y);
    const BYTE *a = rows[0], *m = rows[1], *b = rows[2];
    for (int k = 0; k < n; ++k) out[k] = static_cast<BYTE>(f(a + k, m + k, b + k));
  });
}

// The nine samples of a window, numbered 0..8 (above-left .. below-right).
inline std::array<int, 9> Samples(const BYTE* a, const BYTE* m, const BYTE* b) {
  return {a[0], a[3], a[6], m[0], m[3], m[6], b[0], b[3], b[6]};
}

// Area of the intersection of the unit square of pixel (px, py) with the regular hexagon of
// spacing s centred on (hx, hy) (vertical sides s apart, apexes up and down; y grows
// downwards).
double HexOverlap(double s, double hx, double hy, int px, int py);

// An in-place entry: checks, row table, the worker.
template <class Worker>
int InPlace(const BITMAPINFOHEADER* header, BYTE* bits, Worker worker) {
  Image img;
  if (!img.Open(header, bits, kAnyDepth)) return 0;
  std::vector<BYTE*> rows(size_t(img.height));
  for (int y = 0; y < img.height; ++y) rows[y] = img.Line(y);
  return worker(rows.data()) ? 1 : 0;
}

}  // namespace pixfilters
