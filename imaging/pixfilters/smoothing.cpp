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

// out[k] = the sum over the taps t, in their order, of weight[t] x in[t][k], for k < n: each
// value starts from 0 and adds one product per tap, in doubles, the same arithmetic for every
// value. Blocks of 32 values stay in registers while the taps run; vectors change only how
// many values are summed at once, never the order of one value's additions.
using Vec8 = double __attribute__((vector_size(64)));

__attribute__((always_inline)) inline void ConvolveBody(const double* weight, int taps,
                                                        const double* const* in, size_t n,
                                                        double* out) {
  constexpr size_t kLanes = sizeof(Vec8) / sizeof(double), kBlock = 4 * kLanes;
  size_t k = 0;
  for (; k + kBlock <= n; k += kBlock) {
    Vec8 a0{}, a1{}, a2{}, a3{};
    for (int t = 0; t < taps; ++t) {
      const double wt = weight[t];
      const Vec8 w{wt, wt, wt, wt, wt, wt, wt, wt};
      const double* q = in[t] + k;
      Vec8 q0, q1, q2, q3;
      std::memcpy(&q0, q, sizeof q0);
      std::memcpy(&q1, q + kLanes, sizeof q1);
      std::memcpy(&q2, q + 2 * kLanes, sizeof q2);
      std::memcpy(&q3, q + 3 * kLanes, sizeof q3);
      a0 += w * q0;
      a1 += w * q1;
      a2 += w * q2;
      a3 += w * q3;
    }
    std::memcpy(out + k, &a0, sizeof a0);
    std::memcpy(out + k + kLanes, &a1, sizeof a1);
    std::memcpy(out + k + 2 * kLanes, &a2, sizeof a2);
    std::memcpy(out + k + 3 * kLanes, &a3, sizeof a3);
  }
  for (; k < n; ++k) {
    double a = 0;
    for (int t = 0; t < taps; ++t) a += weight[t] * in[t][k];
    out[k] = a;
  }
}

#if defined(__x86_64__)
__attribute__((target("avx512f"))) void ConvolveAvx512(const double* weight, int taps,
                                                       const double* const* in, size_t n,
                                                       double* out) {
  ConvolveBody(weight, taps, in, n, out);
}
__attribute__((target("avx2"))) void ConvolveAvx2(const double* weight, int taps,
                                                  const double* const* in, size_t n, double* out) {
  ConvolveBody(weight, taps, in, n, out);
}
#endif
void ConvolvePlain(const double* weight, int taps, const double* const* in, size_t n, double* out) {
  ConvolveBody(weight, taps, in, n, out);
}

using ConvolveFn = void (*)(const double*, int, const double* const*, size_t, double*);

ConvolveFn PickConvolve() {
#if defined(__x86_64__)
  if (__builtin_cpu_supports("avx512f")) return ConvolveAvx512;
  if (__builtin_cpu_supports("avx2")) return ConvolveAvx2;
#endif
  return ConvolvePlain;
}

// The separable Gaussian of every channel, rows from the top: each horizontal result sums the
// taps over the padded row in order; each vertical one sums the taps over the horizontal
// results of the rows above to below (rows clamped), then becomes a float. Runs rows 0 .. h - 1
// in order and hands fn(y, values) the 3 x width floats of each row. The horizontal results
// the vertical taps need are kept in a ring of `taps` rows.
class GaussianRows {
 public:
  GaussianRows(const Source& s, double sigma)
      : s_(s),
        radius_(int(3 * sigma + 0.5)),
        taps_(2 * radius_ + 1),
        k3_(3 * size_t(s.width)),
        weight_(taps_),
        ring_(k3_ * taps_),
        held_(taps_, -1),
        row_(k3_),
        padded_(3 * (size_t(s.width) + 2 * radius_)),
        in_(taps_),
        across_(taps_),
        sum_(k3_),
        values_(k3_) {
    double total = 0;
    for (int t = 0; t < taps_; ++t)
      total += weight_[t] = std::exp(-double((t - radius_) * (t - radius_)) / (2 * sigma * sigma));
    for (double& v : weight_) v /= total;
  }

  template <class Fn>
  void Run(Fn fn) {
    std::fill(held_.begin(), held_.end(), -1);
    for (int y = 0; y < s_.height; ++y) {
      for (int t = 0; t < taps_; ++t) in_[t] = Horizontal(y - radius_ + t);
      convolve_(weight_.data(), taps_, in_.data(), k3_, sum_.data());
      for (size_t k = 0; k < k3_; ++k) values_[k] = float(sum_[k]);
      fn(y, static_cast<const float*>(values_.data()));
    }
  }

 private:
  const double* Horizontal(int y) {
    const int w = s_.width, h = s_.height, r = radius_;
    y = y < 0 ? 0 : y >= h ? h - 1 : y;
    double* out = &ring_[k3_ * (y % taps_)];
    if (held_[y % taps_] == y) return out;
    held_[y % taps_] = y;
    s_.Decode(y, row_.data());
    double* p = padded_.data();
    for (size_t k = 0; k < k3_; ++k) p[3 * r + k] = row_[k];
    for (int i = 0; i < r; ++i)
      for (int c = 0; c < 3; ++c) {
        p[3 * i + c] = row_[c];
        p[3 * (r + w + i) + c] = row_[3 * (w - 1) + c];
      }
    for (int t = 0; t < taps_; ++t) across_[t] = p + 3 * t;
    convolve_(weight_.data(), taps_, across_.data(), k3_, out);
    return out;
  }

  const Source& s_;
  const int radius_, taps_;
  const size_t k3_;
  std::vector<double> weight_, ring_;
  std::vector<int> held_;
  std::vector<BYTE> row_;
  std::vector<double> padded_;
  std::vector<const double*> in_, across_;  // the taps down a column and along a row
  std::vector<double> sum_;
  std::vector<float> values_;
  const ConvolveFn convolve_ = PickConvolve();
};

// The stretch needs the extremes of the whole result before the first byte: the rows are
// computed twice, once for the extremes and once for the bytes, so that no whole-picture
// buffer is needed (each pass gives the same floats).
void Gaussian(const Source& s, const Image& d, double sigma) {
  GaussianRows rows(s, sigma);
  const size_t k3 = 3 * size_t(s.width);
  float lo = 0, hi = 0;
  rows.Run([&](int y, const float* v) {
    float l = y == 0 ? v[0] : lo, u = y == 0 ? v[0] : hi;
    for (size_t k = 0; k < k3; ++k) {
      l = v[k] < l ? v[k] : l;
      u = v[k] > u ? v[k] : u;
    }
    lo = l, hi = u;
  });
  const Stretch stretch(lo, hi);
  rows.Run([&](int y, const float* v) {
    BYTE* out = d.Line(y);
    for (size_t k = 0; k < k3; ++k) out[k] = stretch(v[k]);
  });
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
