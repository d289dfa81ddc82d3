// Smoothing of 24-bit pictures: box means, weighted masks, the Gaussian with its range
// stretch, and the sharpening mask.
#include <algorithm>
#include <cmath>

#include "filters_internal.h"

using namespace pixfilters;

namespace {

// The weighted masks (5 x 5, a 3 x 3 mask in the middle) and their divisors; type 1 rounds.
struct Mask {
  int radius;
  int weight[5][5];
  int divisor;
};
constexpr Mask kMasks[5] = {
    {1, {{}, {0, 1, 1, 1, 0}, {0, 1, 2, 1, 0}, {0, 1, 1, 1, 0}, {}}, 10},
    {1, {{}, {0, 1, 2, 1, 0}, {0, 2, 4, 2, 0}, {0, 1, 2, 1, 0}, {}}, 16},
    {1, {{}, {0, 0, 1, 0, 0}, {0, 1, 1, 1, 0}, {0, 0, 1, 0, 0}, {}}, 5},
    {2, {{1, 1, 1, 1, 1}, {1, 2, 2, 2, 1}, {1, 2, 3, 2, 1}, {1, 2, 2, 2, 1}, {1, 1, 1, 1, 1}}, 35},
    {2, {{0, 0, 1, 0, 0}, {0, 1, 1, 1, 0}, {1, 1, 1, 1, 1}, {0, 1, 1, 1, 0}, {0, 0, 1, 0, 0}}, 13},
};

// The whole-image range stretch of the Gaussian: value x scale + offset, truncated.
struct Stretch {
  double scale, offset;
  Stretch(double lo, double hi) {
    if (lo > hi) std::swap(lo, hi);
    if (lo == 0 && hi == 0) hi = 255;
    if (lo > 0 && hi > 0) lo = 0;
    if (lo < 0 && hi < 0) hi = 0;
    if (lo < 0 && 0 < hi) {
      offset = 128;
      scale = -lo < hi ? 127 / hi : -127 / lo;
    } else {
      scale = hi == lo ? 1 : 255 / (hi - lo);
      offset = -lo * scale;
    }
  }
  BYTE operator()(double v) const { return BYTE(TruncByte(v * scale + offset)); }
};

// Sums of N x M windows (reaching N / 2 left and M / 2 up) through running sums: each row's
// horizontal sums, then a vertical running sum of them, in a Sum that holds N x M x 255.
template <class Sum>
void BoxMean(const Source& s, const Image& d, int n, int m) {
  const int w = s.width, h = s.height, left = n / 2, up = m / 2, down = m - 1 - up;
  const size_t k3 = 3 * size_t(w);
  std::vector<BYTE> padded(3 * (size_t(w) + n - 1));
  std::vector<Sum> rowSum(k3), column(k3, 0);
  auto horizontal = [&](int y) {
    y = y < 0 ? 0 : y >= h ? h - 1 : y;
    BYTE* p = padded.data();
    s.Decode(y, p + 3 * left);
    for (int i = 0; i < left; ++i) std::memcpy(p + 3 * i, p + 3 * left, 3);
    for (int i = left + w; i < w + n - 1; ++i) std::memcpy(p + 3 * i, p + 3 * (left + w - 1), 3);
    for (int c = 0; c < 3; ++c) {
      Sum sum = 0;
      for (int i = 0; i < n; ++i) sum += p[3 * i + c];
      for (int x = 0;; ++x) {
        rowSum[3 * x + c] = sum;
        if (x == w - 1) break;
        sum += p[3 * (x + n) + c];
        sum -= p[3 * x + c];
      }
    }
    return rowSum.data();
  };
  for (int y = -up; y <= down; ++y) {
    const Sum* r = horizontal(y);
    for (size_t k = 0; k < k3; ++k) column[k] += r[k];
  }
  // The quotient in doubles is exact: a sum below 2^53 divided by the area lands within
  // 2^-44 of the true quotient, nearer than any remainder (at least 1 / area) to the next
  // integer.
  const double area = double(n) * double(m);
  for (int y = 0; y < h; ++y) {
    BYTE* out = d.Line(y);
    for (size_t k = 0; k < k3; ++k) out[k] = BYTE(double(column[k]) / area);
    if (y == h - 1) break;
    const Sum* gone = horizontal(y - up);
    for (size_t k = 0; k < k3; ++k) column[k] -= gone[k];
    const Sum* come = horizontal(y + 1 + down);
    for (size_t k = 0; k < k3; ++k) column[k] += come[k];
  }
}

void Gaussian(const Source& s, const Image& d, double sigma) {
  const int radius = int(3 * sigma + 0.5), taps = 2 * radius + 1;
  std::vector<double> weight(taps);
  double total = 0;
  for (int t = 0; t < taps; ++t)
    total += weight[t] = std::exp(-double((t - radius) * (t - radius)) / (2 * sigma * sigma));
  for (double& v : weight) v /= total;

  const int w = s.width, h = s.height;
  const size_t k3 = 3 * size_t(w);
  // Each value sums its taps in order; the taps run over blocks of a row so that the sums
  // stay in the first-level cache.
  constexpr size_t kBlock = 512;
  auto convolve = [&](const double* const* in, double* out) {
    for (size_t k0 = 0; k0 < k3; k0 += kBlock) {
      const size_t n = std::min(kBlock, k3 - k0);
      double acc[kBlock] = {};
      for (int t = 0; t < taps; ++t) {
        const double wt = weight[t];
        const double* q = in[t] + k0;
        for (size_t k = 0; k < n; ++k) acc[k] += wt * q[k];
      }
      std::memcpy(out + k0, acc, n * sizeof(double));
    }
  };
  // Horizontal results of the rows the vertical taps need, in a ring of `taps` rows.
  std::vector<double> ring(k3 * taps);
  std::vector<int> held(taps, -1);
  std::vector<BYTE> row(k3);
  std::vector<double> padded(3 * (size_t(w) + 2 * radius));
  std::vector<const double*> in(taps);
  auto horizontal = [&](int y) -> const double* {
    y = y < 0 ? 0 : y >= h ? h - 1 : y;
    double* out = &ring[k3 * (y % taps)];
    if (held[y % taps] == y) return out;
    held[y % taps] = y;
    s.Decode(y, row.data());
    double* p = padded.data();
    for (size_t k = 0; k < k3; ++k) p[3 * radius + k] = row[k];
    for (int i = 0; i < radius; ++i)
      for (int c = 0; c < 3; ++c) {
        p[3 * i + c] = row[c];
        p[3 * (radius + w + i) + c] = row[3 * (w - 1) + c];
      }
    for (int t = 0; t < taps; ++t) in[t] = p + 3 * t;
    convolve(in.data(), out);
    return out;
  };
  std::vector<float> result(k3 * h);
  std::vector<double> sum(k3);
  std::vector<const double*> rows(taps);
  float lo = 0, hi = 0;
  for (int y = 0; y < h; ++y) {
    for (int t = 0; t < taps; ++t) rows[t] = horizontal(y - radius + t);
    convolve(rows.data(), sum.data());
    float* out = &result[k3 * y];
    for (size_t k = 0; k < k3; ++k) out[k] = float(sum[k]);
    if (y == 0) lo = hi = out[0];
    for (size_t k = 0; k < k3; ++k) {
      lo = out[k] < lo ? out[k] : lo;
      hi = out[k] > hi ? out[k] : hi;
    }
  }
  const Stretch stretch(lo, hi);
  for (int y = 0; y < h; ++y) {
    BYTE* out = d.Line(y);
    const float* v = &result[k3 * y];
    for (size_t k = 0; k < k3; ++k) out[k] = stretch(v[k]);
  }
}

}  // namespace

PF_EXTERN_C PF_API int DIB_LAFSmoothing(HWND, const BITMAPINFOHEADER* srcHeader,
                                        const BYTE* srcBits, const BITMAPINFOHEADER* dstHeader,
                                        BYTE* dstBits) try {
  Source s;
  Image d;
  if (!OpenPair(s, d, srcHeader, srcBits, dstHeader, dstBits, kOnly24)) return 0;
  Filter3x3(s, d, [](const BYTE* a, const BYTE* m, const BYTE* b) {
    return (a[0] + a[3] + a[6] + m[0] + m[3] + m[6] + b[0] + b[3] + b[6]) / 9;
  });
  return 1;
}
PF_BOUNDARY(0)

PF_EXTERN_C PF_API int DIB_LAFSmoothing2(HWND, const int32_t* size,
                                         const BITMAPINFOHEADER* srcHeader, const BYTE* srcBits,
                                         const BITMAPINFOHEADER* dstHeader, BYTE* dstBits) try {
  Source s;
  Image d;
  if (!OpenPair(s, d, srcHeader, srcBits, dstHeader, dstBits, kOnly24)) return 0;
  int n = 3, m = 3;
  if (size && size[0] > 0 && size[0] < s.width / 2) n = size[0];
  if (size && size[1] > 0 && size[1] < s.height / 2) m = size[1];
  // 32-bit sums (whose quotients vectorise) for every window below 8.4 million samples.
  if (int64_t{n} * m * 255 <= INT32_MAX)
    BoxMean<int32_t>(s, d, n, m);
  else
    BoxMean<uint64_t>(s, d, n, m);
  return 1;
}
PF_BOUNDARY(0)

PF_EXTERN_C PF_API int DIB_LWAFSmoothing(HWND, int type, const BITMAPINFOHEADER* srcHeader,
                                         const BYTE* srcBits, const BITMAPINFOHEADER* dstHeader,
                                         BYTE* dstBits) try {
  Source s;
  Image d;
  if (!OpenPair(s, d, srcHeader, srcBits, dstHeader, dstBits, kOnly24)) return 0;
  const Mask& mask = kMasks[type >= 1 && type <= 4 ? type : 0];
  const int r = mask.radius, lo = 2 - r, n = 3 * s.width;
  ForEachWindow(s, r, [&](const BYTE* const* rows, int y) {
    BYTE* out = d.Line(y);
    for (int k = 0; k < n; ++k) {
      int sum = 0;
      for (int i = 0; i <= 2 * r; ++i)
        for (int j = 0; j <= 2 * r; ++j) sum += mask.weight[lo + i][lo + j] * rows[i][k + 3 * j];
      out[k] = BYTE(type == 1 ? (sum + 8) / 16 : sum / mask.divisor);
    }
  });
  return 1;
}
PF_BOUNDARY(0)

PF_EXTERN_C PF_API int DIB_GaussianSmoothing(HWND, const double* sigma,
                                             const BITMAPINFOHEADER* srcHeader, const BYTE* srcBits,
                                             const BITMAPINFOHEADER* dstHeader, BYTE* dstBits) try {
  Source s;
  Image d;
  if (!OpenPair(s, d, srcHeader, srcBits, dstHeader, dstBits, kOnly24)) return 0;
  Gaussian(s, d, sigma && *sigma >= 0.2 && *sigma <= 30 ? *sigma : 1.0);
  return 1;
}
PF_BOUNDARY(0)

PF_EXTERN_C PF_API int kqImgUnsharpMasking(HWND, const BITMAPINFOHEADER* srcHeader,
                                           const BYTE* srcBits, const BITMAPINFOHEADER* dstHeader,
                                           BYTE* dstBits) try {
  if (srcHeader->biBitCount != 24) return 0;
  Source s;
  Image d;
  if (!OpenPair(s, d, srcHeader, srcBits, dstHeader, dstBits, kOnly24)) return 0;
  Filter3x3(s, d, [](const BYTE* a, const BYTE* m, const BYTE* b) {
    const int v = 5 * m[3] - a[3] - m[0] - m[6] - b[3];
    return v < 0 ? 0 : v > 255 ? 255 : v;
  });
  return 1;
}
PF_BOUNDARY(0)
