// Rotation by any angle into a new image: kqImgRotate (nearest, positions truncated),
// kqImgRotate2 (nearest, positions rounded) and kqImgRotate3 (bilinear, 24-bit result).
//
// Memory rows are the y axis (upwards on the screen): a source point (u, v) goes to
// (u*c - v*s, u*s + v*c), a positive angle turning the picture counter-clockwise about its
// bottom-left pixel. The cosine and sine are rounded to single precision and every later
// product uses the rounded values; the corners of the turned picture are single-precision
// numbers, the position of each result pixel is worked out in double precision.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "geometry_internal.h"
#include "pixcore.h"

using namespace pixgeometry;

namespace {

enum class RotateKind { kTruncate, kRound, kBilinear };

// The stored row r (from the bottom) of an image.
inline BYTE* MemoryRow(BYTE* bits, int64_t stride, int r) { return bits + stride * r; }

// The first colour-table entry of an image of `depth` bits whose blue, green and red equal
// the background's, or -1.
int FindBackgroundIndex(const BITMAPINFOHEADER* header, int depth, DWORD background) {
  const BYTE* palette = PaletteOf(header);
  const BYTE b = static_cast<BYTE>(background), g = static_cast<BYTE>(background >> 8),
             r = static_cast<BYTE>(background >> 16);
  for (int i = 0; i < (1 << depth); ++i) {
    const BYTE* e = palette + 4 * i;
    if (e[0] == b && e[1] == g && e[2] == r) return i;
  }
  return -1;
}

// Clears the bits and pre-fills a palette image with the background as the rotation and the
// cut-out do: 1 bit: every bit set for white, else clear; 4 and 8 bits: the first matching
// colour-table entry, else index 0; 24 bits: nothing yet.
void PreFill(const BITMAPINFOHEADER* header, BYTE* bits, int64_t bytes, DWORD background) {
  std::memset(bits, 0, static_cast<size_t>(bytes));
  const int depth = header->biBitCount;
  if (depth == 1) {
    if ((background & 0xFFFFFF) == 0xFFFFFF) std::memset(bits, 0xFF, static_cast<size_t>(bytes));
  } else if (depth == 4 || depth == 8) {
    const int index = FindBackgroundIndex(header, depth, background);
    if (index > 0) {
      const int fill = depth == 4 ? (index << 4) | index : index;
      std::memset(bits, fill, static_cast<size_t>(bytes));
    }
  }
}

// Truncation toward zero of a double known to be within the int range.
inline int Trunc(double v) { return static_cast<int>(v); }

// A double within the int range (positions far outside the picture stay far outside).
inline double ClampPosition(double v) { return std::clamp(v, -2.0e9, 2.0e9); }

// A quarter turn of a 24-bit picture whose result pixel (column j, row i) is source pixel
// (column i, row h - 1 - j): copied tile by tile, 3 bytes a pixel. The rows' padding bytes are
// left as the allocator gave them (zero).
void CopyQuarterTurn24(const BYTE* src, int64_t srcStride, int h, BYTE* bits, int64_t outStride,
                       int outW, int outH) {
  constexpr int kTile = 64;
  for (int i0 = 0; i0 < outH; i0 += kTile) {
    const int i1 = std::min(outH, i0 + kTile);
    for (int j0 = 0; j0 < outW; j0 += kTile) {
      const int j1 = std::min(outW, j0 + kTile);
      for (int i = i0; i < i1; ++i) {
        BYTE* o = MemoryRow(bits, outStride, i) + static_cast<int64_t>(j0) * 3;
        const BYTE* p = src + srcStride * (h - 1 - j0) + static_cast<int64_t>(i) * 3;
        for (int j = j0; j < j1; ++j, o += 3, p -= srcStride) std::memcpy(o, p, 3);
      }
    }
  }
}

// The kind is a template argument so that each kind's pixel loop holds only its own steps.
template <RotateKind kind>
int Rotate(double angle, DWORD background, const BITMAPINFOHEADER* srcHeader, const BYTE* srcBits,
           BITMAPINFOHEADER** dstHeader, BYTE** dstBits) {
  if (dstHeader != nullptr) *dstHeader = nullptr;
  if (dstBits != nullptr) *dstBits = nullptr;
  // Sources of 16 and 32 bits are refused, like null pointers and non-finite angles.
  if (dstHeader == nullptr || dstBits == nullptr || srcBits == nullptr ||
      !HeaderOk(srcHeader, {1, 4, 8, 24}) || !std::isfinite(angle)) {
    return 0;
  }
  const int w = srcHeader->biWidth, h = srcHeader->biHeight;
  const int depth = srcHeader->biBitCount;
  const float c = static_cast<float>(std::cos(angle));
  const float s = static_cast<float>(std::sin(angle));
  const double cd = c, sd = s;

  // The corners of the turned picture: single-precision values, truncated to integers for
  // kqImgRotate.
  const double hm = h - 1.0, wm = w - 1.0;
  double xs[4] = {0.0, -hm * sd, wm * cd - hm * sd, wm * cd};
  double ys[4] = {0.0, hm * cd, hm * cd + wm * sd, wm * sd};
  for (int i = 1; i < 4; ++i) {
    xs[i] = static_cast<float>(xs[i]);
    ys[i] = static_cast<float>(ys[i]);
    if (kind == RotateKind::kTruncate) {
      xs[i] = std::trunc(xs[i]);
      ys[i] = std::trunc(ys[i]);
    }
  }
  const double minX = *std::min_element(xs, xs + 4), maxX = *std::max_element(xs, xs + 4);
  const double minY = *std::min_element(ys, ys + 4), maxY = *std::max_element(ys, ys + 4);
  double W, H;
  if (kind == RotateKind::kTruncate) {
    W = maxX - minX + 1.0;
    H = maxY - minY + 1.0;
  } else {
    W = std::trunc(static_cast<float>(maxX - minX) + 0.5) + 1.0;
    H = std::trunc(static_cast<float>(maxY - minY) + 0.5) + 1.0;
  }
  // A result no allocation could hold is refused before any int conversion.
  if (!(W >= 1.0 && H >= 1.0 && W <= 0x7FFFFFF0 && H <= 0x7FFFFFF0)) return 0;

  const int outDepth = kind == RotateKind::kBilinear ? 24 : depth;
  BITMAPINFOHEADER tmpl{};
  tmpl.biSize = 40;
  tmpl.biWidth = static_cast<LONG>(W);
  tmpl.biHeight = static_cast<LONG>(H);
  tmpl.biPlanes = 1;
  tmpl.biBitCount = static_cast<WORD>(outDepth);
  BITMAPINFOHEADER* header = nullptr;
  BYTE* bits = nullptr;
  if (!DIB_Alloc(&tmpl, 0, &header, &bits) || header == nullptr || bits == nullptr) {
    DIB_Free(header, bits);
    return 0;
  }
  const int outW = header->biWidth, outH = header->biHeight;
  const int64_t outStride = pixview::RowBytes(outDepth, outW);
  const int64_t srcStride = pixview::RowBytes(depth, w);
  BYTE* const src = const_cast<BYTE*>(srcBits);
  const BYTE* palette = PaletteOf(srcHeader);
  const BYTE bgB = static_cast<BYTE>(background), bgG = static_cast<BYTE>(background >> 8),
             bgR = static_cast<BYTE>(background >> 16);

  const double minXf = kind == RotateKind::kTruncate ? minX : static_cast<float>(minX);
  const double minYf = kind == RotateKind::kTruncate ? minY : static_cast<float>(minY);

  // A quarter turn to the left with rounded positions: the sine is 1 and the cosine so small
  // that its products stay below a quarter of a pixel, so result pixel (j, i) lies at
  // x = i + (j + minX) * c and y = (h - 1 - j) + i * c, which round to the source pixel
  // (i, h - 1 - j), always inside the picture. The same pixels as the general loop below.
  if (kind == RotateKind::kRound && depth == 24 && s == 1.0f &&
      std::fabs(cd) * (std::max(w, h) + 1.0) < 0.25 && minXf == -hm && minYf == 0.0 && outW == h &&
      outH == w) {
    CopyQuarterTurn24(src, srcStride, h, bits, outStride, outW, outH);
    *dstHeader = header;
    *dstBits = bits;
    return 1;
  }
  if (kind != RotateKind::kBilinear) {
    if (depth <= 8) {
      std::memcpy(reinterpret_cast<BYTE*>(header) + 40, palette, static_cast<size_t>(4) << depth);
    }
    PreFill(header, bits, outStride * outH, background);
  } else {
    std::memset(bits, 0, static_cast<size_t>(outStride * outH));
  }

  // The result is worked out in square tiles: the source pixels one tile reads lie close
  // together for every angle (at 90 degrees a result row walks down a source column). Each
  // result pixel depends on its own position only, so the order does not change it.
  constexpr int kTile = 64;
  for (int i0 = 0; i0 < outH; i0 += kTile) {
    const int i1 = std::min(outH, i0 + kTile);
    for (int j0 = 0; j0 < outW; j0 += kTile) {
      const int j1 = std::min(outW, j0 + kTile);
      // The tile's column and row products with the cosine and sine, each worked out once
      // (the same double products as written inline).
      double pc[kTile], ps[kTile];
      for (int j = j0; j < j1; ++j) {
        const double P = j + minXf;
        pc[j - j0] = P * cd;
        ps[j - j0] = P * sd;
      }
      for (int i = i0; i < i1; ++i) {
        BYTE* out = MemoryRow(bits, outStride, i);
        const double S = i + minYf;
        const double ssd = S * sd, scd = S * cd;
        for (int j = j0; j < j1; ++j) {
          const double x = ClampPosition(pc[j - j0] + ssd);
          const double y = ClampPosition(scd - ps[j - j0]);
          if (kind != RotateKind::kBilinear) {
            const int u = kind == RotateKind::kTruncate ? Trunc(x) : Trunc(x + 0.5);
            const int v = kind == RotateKind::kTruncate ? Trunc(y) : Trunc(y + 0.5);
            if (u < 0 || u >= w || v < 0 || v >= h) {
              if (depth == 24) {
                BYTE* o = out + static_cast<int64_t>(j) * 3;
                o[0] = bgB;
                o[1] = bgG;
                o[2] = bgR;
              }
              continue;
            }
            const BYTE* row = MemoryRow(src, srcStride, v);
            if (depth == 24) {
              std::memcpy(out + static_cast<int64_t>(j) * 3, row + static_cast<int64_t>(u) * 3, 3);
            } else {
              pixview::PutIndex(out, j, depth, pixview::Index(row, u, depth));
            }
            continue;
          }

          // Bilinear: integer parts toward zero, positions from just above -2 up to 0 fall on
          // column (row) 0.
          const int x0 = x >= 0.0 ? Trunc(x) : Trunc(x + 1.0);
          const int y0 = y >= 0.0 ? Trunc(y) : Trunc(y + 1.0);
          BYTE* o = out + static_cast<int64_t>(j) * 3;
          if (x0 < 0 || x0 >= w || y0 < 0 || y0 >= h) {
            o[0] = bgB;
            o[1] = bgG;
            o[2] = bgR;
            continue;
          }
          const double fx = x - x0, fy = y - y0;
          const bool right = x0 + 1 < w, up = y0 + 1 < h;
          const BYTE* r0 = MemoryRow(src, srcStride, y0);
          const BYTE* r1 = up ? MemoryRow(src, srcStride, y0 + 1) : r0;
          const int x1 = right ? x0 + 1 : x0;
          // The four neighbours; a missing one repeats the nearest existing one in its row or
          // column, so the last column and row extend the picture's edge.
          const BYTE* p[4];
          if (depth == 24) {
            p[0] = r0 + static_cast<int64_t>(x0) * 3;
            p[1] = r0 + static_cast<int64_t>(x1) * 3;
            p[2] = r1 + static_cast<int64_t>(x0) * 3;
            p[3] = r1 + static_cast<int64_t>(x1) * 3;
          } else {
            p[0] = palette + 4 * pixview::Index(r0, x0, depth);
            p[1] = palette + 4 * pixview::Index(r0, x1, depth);
            p[2] = palette + 4 * pixview::Index(r1, x0, depth);
            p[3] = palette + 4 * pixview::Index(r1, x1, depth);
          }
          for (int ch = 0; ch < 3; ++ch) {
            double v = (1.0 - fy) * ((1.0 - fx) * p[0][ch] + fx * p[1][ch]) +
                       fy * ((1.0 - fx) * p[2][ch] + fx * p[3][ch]);
            // A weighted sum of equal samples can land a hair below the integer; the small
            // bias keeps a flat area at its own value.
            v += 1e-7;
            const int t = Trunc(std::clamp(v, -1.0, 256.0));
            o[ch] = static_cast<BYTE>(std::clamp(t, 0, 255));
          }
        }
      }
    }
  }
  *dstHeader = header;
  *dstBits = bits;
  return 1;
}

}  // namespace

int kqImgRotate(HWND hwnd, double angle, RotationBackground background,
                const BITMAPINFOHEADER* srcHeader, const BYTE* srcBits,
                BITMAPINFOHEADER** dstHeader, BYTE** dstBits) {
  return Rotate<RotateKind::kTruncate>(angle, background, srcHeader, srcBits, dstHeader, dstBits);
}

int kqImgRotate2(HWND hwnd, double angle, RotationBackground background,
                 const BITMAPINFOHEADER* srcHeader, const BYTE* srcBits,
                 BITMAPINFOHEADER** dstHeader, BYTE** dstBits) {
  return Rotate<RotateKind::kRound>(angle, background, srcHeader, srcBits, dstHeader, dstBits);
}

int kqImgRotate3(HWND hwnd, double angle, RotationBackground background,
                 const BITMAPINFOHEADER* srcHeader, const BYTE* srcBits,
                 BITMAPINFOHEADER** dstHeader, BYTE** dstBits) {
  return Rotate<RotateKind::kBilinear>(angle, background, srcHeader, srcBits, dstHeader, dstBits);
}
