// Zoom out by area averaging: DIB_ZoomOut.
#include <algorithm>
#include <cstring>

#include "geometry_internal.h"

using namespace pixgeometry;

namespace {

// Indices of one block along an axis: the block around `centre`, an index outside the
// picture replaced by the centre itself (the centre repeats; it is not clamped to the edge).
void BlockIndices(int centre, int half, int size, int length, int* out) {
  for (int k = 0; k < size; ++k) {
    const int64_t i = static_cast<int64_t>(centre) - half + k;
    out[k] = (i < 0 || i >= length) ? centre : static_cast<int>(i);
  }
}

// A kqAlloc block freed on every exit.
template <typename T>
struct Block {
  T* p = nullptr;
  ~Block() { kqFree(p); }
};

}  // namespace

int DIB_ZoomOut(HWND hwnd, const BITMAPINFOHEADER* srcHeader, const BYTE* srcBits, int mode,
                int unused, int dstWidth, int dstHeight, BYTE* dstBits) {
  if (!HeaderOk(srcHeader, {1, 4, 8, 24}) || srcBits == nullptr) return 0;
  if (dstWidth <= 0 || dstHeight <= 0 || dstBits == nullptr) return 0;
  const int sw = srcHeader->biWidth, sh = srcHeader->biHeight;
  const int depth = srcHeader->biBitCount;
  RowTable src;
  if (!src.Make(srcHeader, srcBits)) return 0;

  const double rx = static_cast<double>(sw) / dstWidth;
  const double ry = static_cast<double>(sh) / dstHeight;
  // An enlargement in either direction is refused.
  if (rx < 1.0 || ry < 1.0) return 0;
  const int bw = std::max(2, static_cast<int>(rx + 0.5));
  const int bh = std::max(2, static_cast<int>(ry + 0.5));
  const int hx = bw / 2, hy = bh / 2;
  // Sums of up to bw * bh values of 255 each: 64 bits hold every block a picture can have.
  const uint64_t n = static_cast<uint64_t>(bw) * static_cast<uint64_t>(bh);

  // The block's columns of every destination column, and one block's rows.
  Block<int> columns, rows;
  if (!AllocArray(hwnd, static_cast<int64_t>(dstWidth) * bw, &columns.p) ||
      !AllocArray(hwnd, bh, &rows.p)) {
    return 0;
  }
  for (int x = 0; x < dstWidth; ++x) {
    BlockIndices(NearestIndex(x, rx, sw), hx, bw, sw, columns.p + static_cast<int64_t>(x) * bw);
  }

  const bool maximum = mode == ZOOMOUT_MAXIMUM && depth == 24;
  const BYTE* palette = PaletteOf(srcHeader);
  const int64_t dstStride = RowStride(dstWidth, 24);
  for (int y = 0; y < dstHeight; ++y) {
    BlockIndices(NearestIndex(y, ry, sh), hy, bh, sh, rows.p);
    BYTE* out = dstBits + (static_cast<int64_t>(dstHeight) - 1 - y) * dstStride;
    for (int x = 0; x < dstWidth; ++x, out += 3) {
      const int* cols = columns.p + static_cast<int64_t>(x) * bw;
      if (maximum) {
        BYTE m0 = 0, m1 = 0, m2 = 0;
        for (int j = 0; j < bh; ++j) {
          const BYTE* row = src[rows.p[j]];
          for (int i = 0; i < bw; ++i) {
            const BYTE* p = row + static_cast<int64_t>(cols[i]) * 3;
            m0 = std::max(m0, p[0]);
            m1 = std::max(m1, p[1]);
            m2 = std::max(m2, p[2]);
          }
        }
        out[0] = m0;
        out[1] = m1;
        out[2] = m2;
        continue;
      }
      uint64_t s0 = 0, s1 = 0, s2 = 0;
      for (int j = 0; j < bh; ++j) {
        const BYTE* row = src[rows.p[j]];
        if (depth == 24) {
          for (int i = 0; i < bw; ++i) {
            const BYTE* p = row + static_cast<int64_t>(cols[i]) * 3;
            s0 += p[0];
            s1 += p[1];
            s2 += p[2];
          }
        } else {
          for (int i = 0; i < bw; ++i) {
            const BYTE* p = palette + 4 * PaletteIndex(row, cols[i], depth);
            s0 += p[0];
            s1 += p[1];
            s2 += p[2];
          }
        }
      }
      out[0] = static_cast<BYTE>(s0 / n);
      out[1] = static_cast<BYTE>(s1 / n);
      out[2] = static_cast<BYTE>(s2 / n);
    }
  }
  return 1;
}
