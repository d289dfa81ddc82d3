// Smoothing of 24-bit pictures: box means, weighted masks, the Gaussian with its range
// stretch, and the sharpening mask.
#include <algorithm>
#include <cmath>

#include <vectorcap.h>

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

// The quotients of n window sums by the window's area, truncated: out[k] = sum[k] / area.
// For an area below 65536 the quotient is taken in floats and is still exact: the sum (below
// 2^24) and the area are floats without rounding; a quotient with a remainder lies at least
// 1 / area > 2^-16 below the next integer, farther than the half step (2^-17 at most below
// 256) that rounding may move it, so truncation gives the integer quotient.
__attribute__((always_inline)) inline void QuotientBody(const int32_t* sum, size_t n, float area,
                                                        BYTE* out) {
  for (size_t k = 0; k < n; ++k) out[k] = BYTE(int32_t(float(sum[k]) / area));
}

using QuotientFn = void (*)(const int32_t*, size_t, float, BYTE*);

#if defined(__x86_64__)
__attribute__((target("avx512f,avx512bw"))) void QuotientAvx512(const int32_t* sum, size_t n,
                                                                float area, BYTE* out) {
  QuotientBody(sum, n, area, out);
}
__attribute__((target("avx2"))) void QuotientAvx2(const int32_t* sum, size_t n, float area,
                                                  BYTE* out) {
  QuotientBody(sum, n, area, out);
}
#endif
void QuotientPlain(const int32_t* sum, size_t n, float area, BYTE* out) {
  QuotientBody(sum, n, area, out);
}

QuotientFn PickQuotient() {
#if defined(__x86_64__)
  if (pixvec::Avx512() && __builtin_cpu_supports("avx512bw")) return QuotientAvx512;
  if (pixvec::Avx2()) return QuotientAvx2;
#endif
  return QuotientPlain;
}

// Sums of N x M windows (reaching N / 2 left and M / 2 up) through running sums, in a Sum that
// holds N x M x 255: the column sums of the window's M rows (clamped to the picture), moved
// down a row by adding the row that comes and taking away the row that goes, then along each
// row a running sum of N column sums, the columns left and right of the picture repeating its
// edge columns.
template <class Sum>
void BoxMean(const Source& s, const Image& d, int n, int m) {
  const int w = s.width, h = s.height, left = n / 2, up = m / 2, down = m - 1 - up;
  const size_t k3 = 3 * size_t(w);
  // column[3 i + c]: channel c of the column left - i pixels right of the picture's first.
  std::vector<Sum> column(3 * (size_t(w) + n - 1), 0), rowSum(k3);
  Sum* const inside = column.data() + 3 * size_t(left);
  auto line = [&](int y) { return s.Line(y < 0 ? 0 : y >= h ? h - 1 : y); };
  for (int y = -up; y <= down; ++y) {
    const BYTE* p = line(y);
    for (size_t k = 0; k < k3; ++k) inside[k] += p[k];
  }
  const bool floats = int64_t{n} * m < 65536;
  const QuotientFn quotient = PickQuotient();
  // The quotient in doubles is exact: a sum below 2^53 divided by the area lands within
  // 2^-44 of the true quotient, nearer than any remainder (at least 1 / area) to the next
  // integer.
  const double area = double(n) * double(m);
  for (int y = 0;; ++y) {
    for (int i = 0; i < left; ++i) std::copy(inside, inside + 3, column.data() + 3 * size_t(i));
    for (size_t i = size_t(left) + w; i < size_t(w) + n - 1; ++i)
      std::copy(inside + k3 - 3, inside + k3, column.data() + 3 * i);
    const Sum* c = column.data();
    Sum s0 = 0, s1 = 0, s2 = 0;
    for (int i = 0; i < n; ++i) s0 += c[3 * i], s1 += c[3 * i + 1], s2 += c[3 * i + 2];
    Sum* r = rowSum.data();
    for (size_t x = 0;; ++x) {
      r[3 * x] = s0, r[3 * x + 1] = s1, r[3 * x + 2] = s2;
      if (x == size_t(w) - 1) break;
      const Sum* come = c + 3 * (x + n);
      const Sum* gone = c + 3 * x;
      s0 += come[0] - gone[0], s1 += come[1] - gone[1], s2 += come[2] - gone[2];
    }
    BYTE* out = d.Line(y);
    if constexpr (std::is_same_v<Sum, int32_t>) {
      if (floats) quotient(r, k3, float(area), out);
    }
    if (!std::is_same_v<Sum, int32_t> || !floats)
      for (size_t k = 0; k < k3; ++k) out[k] = BYTE(double(r[k]) / area);
    if (y == h - 1) break;
    const BYTE* gone = line(y - up);
    const BYTE* come = line(y + 1 + down);
    for (size_t k = 0; k < k3; ++k) inside[k] += Sum(come[k]) - Sum(gone[k]);
  }
}

// out[k] = the sum over the taps t, in their order, of weight[t] x in[t][k], for k < n: each
// value starts from 0 and adds one product per tap, in doubles, the same arithmetic for every
// value. Blocks of four vectors of V stay in registers while the taps run; each variant takes
// the vectors its instruction set holds in one register (8 doubles with AVX-512, 4 with AVX2,
// 2 in the plain code): a wider vector type would be split through the stack. Vectors change
// only how many values are summed at once, never the order of one value's additions.
using Vec2 = double __attribute__((vector_size(16)));
using Vec4 = double __attribute__((vector_size(32)));
using Vec8 = double __attribute__((vector_size(64)));

template <class V>
__attribute__((always_inline)) inline void ConvolveBody(const double* weight, int taps,
                                                        const double* const* in, size_t n,
                                                        double* out) {
  constexpr size_t kLanes = sizeof(V) / sizeof(double), kBlock = 4 * kLanes;
  size_t k = 0;
  for (; k + kBlock <= n; k += kBlock) {
    V a0{}, a1{}, a2{}, a3{};
    for (int t = 0; t < taps; ++t) {
      const double wt = weight[t];
      V w;
      for (size_t i = 0; i < kLanes; ++i) w[i] = wt;
      const double* q = in[t] + k;
      V q0, q1, q2, q3;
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
  ConvolveBody<Vec8>(weight, taps, in, n, out);
}
__attribute__((target("avx2"))) void ConvolveAvx2(const double* weight, int taps,
                                                  const double* const* in, size_t n, double* out) {
  ConvolveBody<Vec4>(weight, taps, in, n, out);
}
#endif
void ConvolvePlain(const double* weight, int taps, const double* const* in, size_t n, double* out) {
  ConvolveBody<Vec2>(weight, taps, in, n, out);
}

using ConvolveFn = void (*)(const double*, int, const double* const*, size_t, double*);

ConvolveFn PickConvolve() {
#if defined(__x86_64__)
  if (pixvec::Avx512()) return ConvolveAvx512;
  if (pixvec::Avx2()) return ConvolveAvx2;
#endif
  return ConvolvePlain;
}

// The separable Gaussian of every channel: each horizontal result sums the taps along the
// row (columns clamped) in order; each vertical one sums the taps over the horizontal results
// of the rows above to below (rows clamped), then becomes a float. The picture is run in
// strips of columns, each from the top row to the bottom, so that the horizontal results the
// vertical taps need (a ring of `taps` strip rows) stay in the cache: fn(y, x, values, n)
// receives the 3 x n floats of pixels x .. x + n - 1 of row y.
class GaussianStrips {
 public:
  static constexpr int kStrip = 256;  // pixels

  GaussianStrips(const Source& s, double sigma)
      : s_(s),
        radius_(int(3 * sigma + 0.5)),
        taps_(2 * radius_ + 1),
        strip_(std::min(kStrip, s.width)),
        weight_(taps_),
        ring_(3 * size_t(strip_) * taps_),
        held_(taps_, -1),
        padded_(3 * (size_t(strip_) + 2 * radius_)),
        down_(taps_),
        along_(taps_),
        sum_(3 * size_t(strip_)),
        values_(3 * size_t(strip_)) {
    double total = 0;
    for (int t = 0; t < taps_; ++t)
      total += weight_[t] = std::exp(-double((t - radius_) * (t - radius_)) / (2 * sigma * sigma));
    for (double& v : weight_) v /= total;
  }

  template <class Fn>
  void Run(Fn fn) {
    for (int x = 0; x < s_.width; x += strip_) {
      const int n = std::min(strip_, s_.width - x);
      Restart();
      for (int y = 0; y < s_.height; ++y) fn(y, x, Values(x, n, y), n);
    }
  }

  // The largest value of the picture. A value sums products of positive weights (adding up
  // to 1 within far less than 1e-9) and bytes, so it is below the largest byte its taps reach
  // times 1 + 1e-9: a strip row whose reach holds no byte above the largest value found so
  // far, over that margin, cannot raise it and is not computed. The strip row whose reach
  // holds the largest byte is computed first.
  float Largest() {
    const int w = s_.width, h = s_.height, r = radius_, strips = (w + strip_ - 1) / strip_;
    std::vector<BYTE> across(size_t(h) * strips), reach(size_t(h) * strips);
    for (int y = 0; y < h; ++y) {
      const BYTE* row = s_.Line(y);
      for (int j = 0; j < strips; ++j) {
        const int first = std::max(0, j * strip_ - r), last = std::min(w, (j + 1) * strip_ + r);
        BYTE m = 0;
        for (size_t k = 3 * size_t(first); k < 3 * size_t(last); ++k) m = row[k] > m ? row[k] : m;
        across[size_t(y) * strips + j] = m;
      }
    }
    for (int y = 0; y < h; ++y)
      for (int j = 0; j < strips; ++j) {
        BYTE m = 0;
        for (int yy = std::max(0, y - r); yy <= std::min(h - 1, y + r); ++yy)
          m = std::max(m, across[size_t(yy) * strips + j]);
        reach[size_t(y) * strips + j] = m;
      }
    float hi = 0;
    auto compute = [&](int j, int y) {
      const int x = j * strip_, n = std::min(strip_, w - x);
      hi = MaxOf(Values(x, n, y), 3 * size_t(n), hi);
    };
    const size_t first = size_t(std::max_element(reach.begin(), reach.end()) - reach.begin());
    Restart();
    compute(int(first % strips), int(first / strips));
    for (int j = 0; j < strips; ++j) {
      Restart();
      for (int y = 0; y < h; ++y)
        if (!(reach[size_t(y) * strips + j] * (1 + 1e-9) < hi)) compute(j, y);
    }
    return hi;
  }

 private:
  void Restart() { std::fill(held_.begin(), held_.end(), -1); }

  // The floats of pixels x .. x + n - 1 of row y; the ring holds rows of this strip only
  // (Restart when another strip begins).
  const float* Values(int x, int n, int y) {
    for (int t = 0; t < taps_; ++t) down_[t] = Horizontal(x, n, y - radius_ + t);
    convolve_(weight_.data(), taps_, down_.data(), 3 * size_t(n), sum_.data());
    for (size_t k = 0; k < 3 * size_t(n); ++k) values_[k] = float(sum_[k]);
    return values_.data();
  }

  // The largest of m and v[0 .. n - 1] (finite values: the lanes' maxima are the values').
  static float MaxOf(const float* v, size_t n, float m) {
    using Vec4f = float __attribute__((vector_size(16)));
    size_t k = 0;
    if (n >= 8) {
      Vec4f u0 = {m, m, m, m}, u1 = u0;
      for (; k + 8 <= n; k += 8) {
        Vec4f a, b;
        std::memcpy(&a, v + k, sizeof a);
        std::memcpy(&b, v + k + 4, sizeof b);
        u0 = a > u0 ? a : u0, u1 = b > u1 ? b : u1;
      }
      for (int i = 0; i < 4; ++i) m = std::max({m, u0[i], u1[i]});
    }
    for (; k < n; ++k) m = v[k] > m ? v[k] : m;
    return m;
  }

  // The horizontal results of pixels x .. x + n - 1 of row y (clamped), from the ring.
  const double* Horizontal(int x, int n, int y) {
    const int w = s_.width, h = s_.height, r = radius_;
    y = y < 0 ? 0 : y >= h ? h - 1 : y;
    double* out = &ring_[3 * size_t(strip_) * (y % taps_)];
    if (held_[y % taps_] == y) return out;
    held_[y % taps_] = y;
    const BYTE* row = s_.Line(y);
    double* p = padded_.data();
    // The columns the taps reach: those left of the picture repeat column 0, those right of
    // it the last column, the others are converted in one run.
    const int first = x - r, last = x + n + r, inFirst = std::max(first, 0),
              inLast = std::min(last, w);
    for (int i = first; i < inFirst; ++i, p += 3) p[0] = row[0], p[1] = row[1], p[2] = row[2];
    const BYTE* q = row + 3 * size_t(inFirst);
    const size_t run = 3 * size_t(inLast - inFirst);
    for (size_t k = 0; k < run; ++k) p[k] = q[k];
    p += run;
    q = row + 3 * size_t(w - 1);
    for (int i = inLast; i < last; ++i, p += 3) p[0] = q[0], p[1] = q[1], p[2] = q[2];
    for (int t = 0; t < taps_; ++t) along_[t] = padded_.data() + 3 * t;
    convolve_(weight_.data(), taps_, along_.data(), 3 * size_t(n), out);
    return out;
  }

  const Source& s_;
  const int radius_, taps_, strip_;
  std::vector<double> weight_, ring_;
  std::vector<int> held_;
  std::vector<double> padded_;
  std::vector<const double*> down_, along_;  // the taps down a column and along a row
  std::vector<double> sum_;
  std::vector<float> values_;
  const ConvolveFn convolve_ = PickConvolve();
};

// The stretch needs the largest value of the whole result before the first byte: the strips
// are computed for it first (those that can hold it), then again for the bytes, so that no
// whole-picture buffer is needed (each computation gives the same floats). Every value is a
// sum of non-negative products, so the smallest is 0 or above and the stretch of the smallest
// and the largest is that of 0 and the largest.
void Gaussian(const Source& s, const Image& d, double sigma) {
  GaussianStrips strips(s, sigma);
  const Stretch stretch(0, strips.Largest());
  strips.Run([&](int y, int x, const float* v, int n) {
    BYTE* out = d.Line(y) + 3 * size_t(x);
    for (size_t k = 0; k < 3 * size_t(n); ++k) out[k] = stretch(v[k]);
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
  const double used = sigma && *sigma >= 0.2 && *sigma <= 30 ? *sigma : 1.0;
  // A strip reads the source columns left of it after the strip before has written its
  // bytes: a destination over the source's pixels gets its result from a copy of them.
  const size_t bytes = size_t(s.stride) * size_t(s.height);
  const uintptr_t from = uintptr_t(srcBits), to = uintptr_t(dstBits);
  if (to < from + bytes && from < to + size_t(d.stride) * size_t(d.height)) {
    std::vector<BYTE> copy(srcBits, srcBits + bytes);
    Source c;
    if (!c.Open(srcHeader, copy.data(), kOnly24)) return 0;
    Gaussian(c, d, used);
    return 1;
  }
  Gaussian(s, d, used);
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
