// Cubic-convolution zoom (kernel parameter a = -1): kqImgZoom_CC2 in two separable integer
// passes with positions quantised to fifths of a pixel and 12-bit weights, and kqImgZoom_CC
// in double precision from the exact position.
#include <algorithm>
#include <cmath>

#include "geometry_internal.h"
#include "pixcore.h"
#include "uikit.h"

using namespace pixgeometry;

namespace {

double CubicWeight(double d) {
  const double u = std::fabs(d);
  if (u < 1.0) return u * u * u - 2.0 * u * u + 1.0;
  if (u < 2.0) return -u * u * u + 5.0 * u * u - 8.0 * u + 4.0;
  return 0.0;
}

// Taps at base - 2 .. base + 2: weights in 1/4096, byte offsets.
struct CubicTap {
  int base;
  int weight[5];
  int offset[5];
};

// Taps of n source samples onto N destination samples; offsets in units of `unit` bytes.
void CubicTaps(int n, int N, int64_t unit, CubicTap* taps) {
  const double r = static_cast<double>(n) / N;
  for (int i = 0; i < N; ++i) {
    CubicTap& t = taps[i];
    const double s = i * r;
    t.base = static_cast<int>(s);
    const int q = static_cast<int>((s - t.base) * 5.0 + 0.5);
    const double f = q / 5.0;
    t.weight[0] = static_cast<int>(4096.0 * CubicWeight(-f - 2.0));
    t.weight[1] = static_cast<int>(4096.0 * CubicWeight(-f - 1.0));
    t.weight[2] = static_cast<int>(4096.0 * CubicWeight(f));
    t.weight[3] = static_cast<int>(4096.0 * CubicWeight(1.0 - f));
    t.weight[4] = static_cast<int>(4096.0 * CubicWeight(2.0 - f));
    const int b = t.base;
    t.offset[2] = static_cast<int>(b * unit);
    t.offset[3] = (b + 1 < n) ? static_cast<int>((b + 1) * unit) : t.offset[2];
    t.offset[4] = (b + 2 < n) ? static_cast<int>((b + 2) * unit) : t.offset[3];
    t.offset[1] = (b - 1 >= 0) ? static_cast<int>((b - 1) * unit) : t.offset[2];
    t.offset[0] = (b - 2 >= 0) ? static_cast<int>((b - 2) * unit) : t.offset[1];
  }
}

// (sum + 2048) >> 12, clamped to a byte.
inline BYTE CubicByte(int32_t sum) {
  const int32_t v = (sum + 2048) >> 12;
  return static_cast<BYTE>(v < 0 ? 0 : (v > 255 ? 255 : v));
}

// The horizontal pass: every source row into the intermediate image (destination width,
// rows of dw * 3 bytes, top first).
bool CubicPassH(const BITMAPINFOHEADER* srcHeader, const BYTE* srcBits, int dw, int sh, BYTE* mid,
                const CubicTap* taps) {
  RowTable src;
  if (!src.Make(srcHeader, srcBits)) return false;
  BYTE* expanded = nullptr;
  const int depth = srcHeader->biBitCount;
  if (depth != 24 && !AllocArray(nullptr, pixview::RowBytes(24, srcHeader->biWidth), &expanded)) {
    return false;
  }
  for (int y = 0; y < sh; ++y) {
    const BYTE* row = src[y];
    if (depth != 24) {
      GetRowBGR(srcHeader, srcBits, 0, y, srcHeader->biWidth, expanded);
      row = expanded;
    }
    BYTE* out = mid + static_cast<int64_t>(y) * dw * 3;
    for (int x = 0; x < dw; ++x, out += 3) {
      const CubicTap& t = taps[x];
      // The tap at base - 2 always has weight 0 and adds nothing.
      for (int c = 0; c < 3; ++c) {
        const int32_t sum = row[t.offset[1] + c] * t.weight[1] +
                            row[t.offset[2] + c] * t.weight[2] +
                            row[t.offset[3] + c] * t.weight[3] + row[t.offset[4] + c] * t.weight[4];
        out[c] = CubicByte(sum);
      }
    }
  }
  kqFree(expanded);
  return true;
}

// The vertical pass: the intermediate image into the destination, row by row.
bool CubicPassV(int dw, const BYTE* mid, const BITMAPINFOHEADER* dstHeader, BYTE* dstBits,
                const CubicTap* taps) {
  RowTable dst;
  if (!dst.Make(dstHeader, dstBits)) return false;
  const int dh = dstHeader->biHeight;
  const int bytes = dw * 3;
  for (int y = 0; y < dh; ++y) {
    const CubicTap& t = taps[y];
    const BYTE* r1 = mid + t.offset[1];
    const BYTE* r2 = mid + t.offset[2];
    const BYTE* r3 = mid + t.offset[3];
    const BYTE* r4 = mid + t.offset[4];
    const int w1 = t.weight[1], w2 = t.weight[2], w3 = t.weight[3], w4 = t.weight[4];
    BYTE* out = dst[y];
    for (int i = 0; i < bytes; ++i) {
      out[i] = CubicByte(r1[i] * w1 + r2[i] * w2 + r3[i] * w3 + r4[i] * w4);
    }
  }
  return true;
}

}  // namespace

int kqImgZoom_CC2(HWND hwnd, const BITMAPINFOHEADER* srcHeader, const BYTE* srcBits,
                  const BITMAPINFOHEADER* dstHeader, BYTE* dstBits) {
  Progress progress;
  if (!TwoPassStart(&progress, hwnd, srcHeader, srcBits, dstHeader, dstBits)) return 0;
  const int sw = srcHeader->biWidth, sh = srcHeader->biHeight;
  const int dw = dstHeader->biWidth, dh = dstHeader->biHeight;
  const int64_t midBytes = static_cast<int64_t>(dw) * 3 * sh;
  Block<BYTE> mid;
  Block<CubicTap> columns, rows;
  if (!AllocArray(hwnd, midBytes, &mid.p) || !AllocArray(hwnd, dw, &columns.p) ||
      !AllocArray(hwnd, dh, &rows.p)) {
    DIB_SetLastError(DIBERR_NONE);
    return 0;
  }
  CubicTaps(sw, dw, 3, columns.p);
  if (!CubicPassH(srcHeader, srcBits, dw, sh, mid.p, columns.p)) {
    DIB_SetLastError(DIBERR_NONE);
    return 0;
  }
  CubicTaps(sh, dh, static_cast<int64_t>(dw) * 3, rows.p);
  if (!CubicPassV(dw, mid.p, dstHeader, dstBits, rows.p)) {
    DIB_SetLastError(DIBERR_NONE);
    return 0;
  }
  return 1;
}

int kqImgZoom_CC(HWND hwnd, const BITMAPINFOHEADER* srcHeader, const BYTE* srcBits,
                 const BITMAPINFOHEADER* dstHeader, BYTE* dstBits) {
  Progress progress;
  RowTable src, dst;
  if (!KernelStart(&progress, hwnd, srcHeader, srcBits, dstHeader, dstBits, &src, &dst)) {
    return 0;
  }
  const int sw = srcHeader->biWidth, sh = srcHeader->biHeight;
  const int dw = dstHeader->biWidth, dh = dstHeader->biHeight;
  const int sd = srcHeader->biBitCount;
  if (!progress.Open(dh)) {
    DIB_SetLastError(DIBERR_CANCELLED);
    return 0;
  }
  // The sixteen samples of the current destination pixel: a work block for a 24-bit source,
  // the colour-table entries of the sixteen indices for a palette source.
  Block<const BYTE*> block;
  const BYTE* entries[16];
  const BYTE** tap = entries;
  if (sd == 24) {
    if (!AllocArray(hwnd, 16, &block.p)) {
      DIB_SetLastError(DIBERR_NONE);
      return 0;
    }
    tap = block.p;
  }
  const BYTE* palette = PaletteOf(srcHeader);
  const double rx = static_cast<double>(sw) / dw;
  const double ry = static_cast<double>(sh) / dh;
  for (int y = 0; y < dh; ++y) {
    double fy = 0.0;
    const int y0 = SourcePosition(y * ry, sh, &fy);
    const double fy2 = fy * fy, fy3 = fy2 * fy;
    BYTE* out = dst[y];
    for (int x = 0; x < dw; ++x, out += 3) {
      double fx = 0.0;
      const int x0 = SourcePosition(x * rx, sw, &fx);
      const double fx2 = fx * fx, fx3 = fx2 * fx;
      // A column outside the picture takes the nearest column inside on row y0; a row
      // outside (column inside) takes the nearest row inside in its column.
      for (int k = 0; k < 4; ++k) {
        const int row = y0 - 1 + k;
        for (int j = 0; j < 4; ++j) {
          const int col = x0 - 1 + j;
          int c = col, r = row;
          if (col < 0 || col >= sw) {
            c = std::clamp(col, 0, sw - 1);
            r = y0;
          } else {
            r = std::clamp(row, 0, sh - 1);
          }
          tap[k * 4 + j] = (sd == 24) ? src[r] + static_cast<int64_t>(c) * 3
                                      : palette + 4 * pixview::Index(src[r], c, sd);
        }
      }
      for (int c = 0; c < 3; ++c) {
        double rk[4];
        for (int k = 0; k < 4; ++k) {
          const double p0 = tap[k * 4][c], p1 = tap[k * 4 + 1][c];
          const double p2 = tap[k * 4 + 2][c], p3 = tap[k * 4 + 3][c];
          rk[k] = (-p0 + p1 - p2 + p3) * fx3 + (2.0 * p0 - 2.0 * p1 + p2 - p3) * fx2 +
                  (-p0 + p2) * fx + p1;
        }
        const double v = (-rk[0] + rk[1] - rk[2] + rk[3]) * fy3 +
                         (2.0 * rk[0] - 2.0 * rk[1] + rk[2] - rk[3]) * fy2 + (-rk[0] + rk[2]) * fy +
                         rk[1];
        out[c] = v < 0.0 ? 0 : (v > 255.0 ? 255 : static_cast<BYTE>(static_cast<int>(v)));
      }
    }
    if (!progress.Row()) {
      DIB_SetLastError(DIBERR_NONE);
      return 0;
    }
  }
  return 1;
}
