// Four-point cubic-polynomial zoom: every output sample lies on the cubic through the four
// nearest source samples of its row (horizontal pass) or column (vertical pass). The cubic's
// coefficients come from the LU-decomposed 4 x 4 system of the powers of t at -1, 0, 1, 2.
#include <cmath>

#include "geometry_internal.h"
#include "numerics.h"
#include "pixcore.h"
#include "pixutil.h"
#include "uikit.h"

using namespace pixgeometry;

namespace {

struct SplineTap {
  int offset[4];  // samples at -1, 0, +1, +2 around the base index
  double t, t2, t3;
};

void SplineTaps(int n, int N, int64_t unit, SplineTap* taps) {
  const double r = static_cast<double>(n) / N;
  for (int i = 0; i < N; ++i) {
    SplineTap& tap = taps[i];
    const double s = i * r;
    const int k = static_cast<int>(s);
    tap.t = s - k;
    tap.t2 = tap.t * tap.t;
    tap.t3 = tap.t2 * tap.t;
    tap.offset[1] = static_cast<int>(k * unit);
    tap.offset[2] = (k + 1 < n) ? static_cast<int>((k + 1) * unit) : tap.offset[1];
    tap.offset[3] = (k + 2 < n) ? static_cast<int>((k + 2) * unit) : tap.offset[2];
    tap.offset[0] = (k - 1 >= 0) ? static_cast<int>((k - 1) * unit) : tap.offset[1];
  }
}

// The decomposed 4 x 4 system, copied out of the numeric matrix so that every sample solves
// it without a call. The forward and back substitution are kqImgLU_FrBkSub's, written out for
// n = 4, and give the same doubles:
// - the row interchanges of the pivot vector are applied once here, as the order in which
//   the forward substitution takes the four samples;
// - kqImgLU_FrBkSub starts its sums at the first non-zero element; the terms it skips
//   multiply elements that are exactly +0 and change no sum, so they are simply included;
// - dividing by a pivot that is a power of two equals multiplying by its exact reciprocal;
//   other pivots are divided by.
struct Solver {
  double l21, l31, l32, l41, l42, l43;  // below the diagonal
  double u12, u13, u14, u23, u24, u34;  // above the diagonal
  double d[5];                          // the pivots
  double r[5];                          // their reciprocals
  bool exact[5];                        // the pivot is a power of two
  int order[5];                         // sample taken by forward step i (0-based)

  Solver(double** a, const int32_t* indx) {
    l21 = a[2][1];
    l31 = a[3][1];
    l32 = a[3][2];
    l41 = a[4][1];
    l42 = a[4][2];
    l43 = a[4][3];
    u12 = a[1][2];
    u13 = a[1][3];
    u14 = a[1][4];
    u23 = a[2][3];
    u24 = a[2][4];
    u34 = a[3][4];
    int slot[5] = {0, 0, 1, 2, 3};
    for (int i = 1; i <= 4; ++i) {
      d[i] = a[i][i];
      r[i] = 1.0 / d[i];
      int exponent = 0;
      const double mantissa = std::frexp(d[i], &exponent);
      exact[i] = (mantissa == 0.5 || mantissa == -0.5) && exponent > -1000 && exponent < 1000;
      const int ip = indx[i];
      order[i] = slot[ip];
      slot[ip] = slot[i];
    }
  }

  double Divide(double v, int i) const { return exact[i] ? v * r[i] : v / d[i]; }

  BYTE Sample(double pm1, double p0, double p1, double p2, const SplineTap& tap) const {
    const double p[4] = {pm1, p0, p1, p2};
    double y1 = p[order[1]];
    double y2 = p[order[2]];
    y2 -= l21 * y1;
    double y3 = p[order[3]];
    y3 -= l31 * y1;
    y3 -= l32 * y2;
    double y4 = p[order[4]];
    y4 -= l41 * y1;
    y4 -= l42 * y2;
    y4 -= l43 * y3;
    const double a0 = Divide(y4, 4);
    y3 -= u34 * a0;
    const double a1 = Divide(y3, 3);
    y2 -= u23 * a1;
    y2 -= u24 * a0;
    const double a2 = Divide(y2, 2);
    y1 -= u12 * a2;
    y1 -= u13 * a1;
    y1 -= u14 * a0;
    const double a3 = Divide(y1, 1);
    // The cubic through the four samples at t = -1, 0, 1, 2.
    const double v = a3 * tap.t3 + a2 * tap.t2 + a1 * tap.t + a0;
    if (v < 0.0) return 0;
    if (v > 255.0) return 255;
    return static_cast<BYTE>(static_cast<int>(v));
  }
};

bool SplinePassH(const BITMAPINFOHEADER* srcHeader, const BYTE* srcBits, int dw, BYTE* mid,
                 const SplineTap* taps, const Solver& solver) {
  RowTable src;
  BYTE* expanded = nullptr;
  const int depth = srcHeader->biBitCount;
  bool ok = src.Make(srcHeader, srcBits);
  if (ok && depth != 24) {
    ok = AllocArray(nullptr, pixview::RowBytes(24, srcHeader->biWidth), &expanded);
  }
  if (ok) {
    for (int y = 0; y < srcHeader->biHeight; ++y) {
      const BYTE* row = src[y];
      if (depth != 24) {
        GetRowBGR(srcHeader, srcBits, 0, y, srcHeader->biWidth, expanded);
        row = expanded;
      }
      BYTE* out = mid + static_cast<int64_t>(y) * dw * 3;
      for (int i = 0; i < dw; ++i) {
        const SplineTap& tap = taps[i];
        for (int c = 0; c < 3; ++c) {
          *out++ = solver.Sample(row[tap.offset[0] + c], row[tap.offset[1] + c],
                                 row[tap.offset[2] + c], row[tap.offset[3] + c], tap);
        }
      }
    }
  }
  kqFree(expanded);
  return ok;
}

bool SplinePassV(int dw, const BYTE* mid, const BITMAPINFOHEADER* dstHeader, BYTE* dstBits,
                 const SplineTap* taps, const Solver& solver) {
  RowTable dst;
  const bool ok = dst.Make(dstHeader, dstBits);
  if (ok) {
    const int bytes = dw * 3;
    for (int j = 0; j < dstHeader->biHeight; ++j) {
      const SplineTap& tap = taps[j];
      const BYTE* r0 = mid + tap.offset[0];
      const BYTE* r1 = mid + tap.offset[1];
      const BYTE* r2 = mid + tap.offset[2];
      const BYTE* r3 = mid + tap.offset[3];
      BYTE* out = dst[j];
      for (int i = 0; i < bytes; ++i) out[i] = solver.Sample(r0[i], r1[i], r2[i], r3[i], tap);
    }
  }
  return ok;
}

}  // namespace

int kqImgZoom_CU(HWND hwnd, const BITMAPINFOHEADER* srcHeader, const BYTE* srcBits,
                 const BITMAPINFOHEADER* dstHeader, BYTE* dstBits) {
  Progress progress;
  if (!TwoPassStart(&progress, hwnd, srcHeader, srcBits, dstHeader, dstBits)) return 0;
  const int sw = srcHeader->biWidth, sh = srcHeader->biHeight;
  const int dw = dstHeader->biWidth, dh = dstHeader->biHeight;

  const int64_t midBytes = static_cast<int64_t>(dw) * 3 * sh;
  Block<BYTE> mid;
  Block<SplineTap> columns, rows;
  double** matrix = DIB_DmatrixOff(1, 4, 1, 4);
  LONG* pivots = DIB_LvectorOff(1, 4);
  struct Release {
    double** m;
    LONG* v;
    ~Release() {
      DIB_FreeLvectorOff(v, 1, 4);
      if (m != nullptr) DIB_FreeDmatrixOff(m, 1, 4, 1, 4);
    }
  } release{matrix, pivots};
  if (!AllocArray(hwnd, midBytes, &mid.p) || !AllocArray(hwnd, dw, &columns.p) ||
      !AllocArray(hwnd, dh, &rows.p) || matrix == nullptr || pivots == nullptr) {
    DIB_SetLastError(DIBERR_NONE);
    return 0;
  }
  // Rows: the powers (t^3, t^2, t, 1) at t = -1, 0, 1, 2.
  static const double kSystem[4][4] = {{-1, 1, -1, 1}, {0, 0, 0, 1}, {1, 1, 1, 1}, {8, 4, 2, 1}};
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 4; ++c) matrix[r + 1][c + 1] = kSystem[r][c];
  }
  double sign = 0.0;
  if (!kqImgLU_CroutPPivot(4, matrix, pivots, &sign)) return 0;
  const Solver solver(matrix, pivots);

  SplineTaps(sw, dw, 3, columns.p);
  if (!SplinePassH(srcHeader, srcBits, dw, mid.p, columns.p, solver)) {
    DIB_SetLastError(DIBERR_NONE);
    return 0;
  }
  SplineTaps(sh, dh, static_cast<int64_t>(dw) * 3, rows.p);
  if (!SplinePassV(dw, mid.p, dstHeader, dstBits, rows.p, solver)) {
    DIB_SetLastError(DIBERR_NONE);
    return 0;
  }
  return 1;
}
