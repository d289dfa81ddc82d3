// Noise: six classic types per channel value and six distributions with their parameters.
#include <cmath>
#include <vector>

#include "fx_internal.h"
#include "pixeffects.h"
#include "platform/crt.h"

namespace {

constexpr double kTwoPi = 6.28318530718;

// rand() / 32767: 0 ... 1, both ends possible.
double RandomUnit() { return rand() / 32767.0; }

// The polar samples of the distribution workers, as look-ups by rand() value: the radius
// sqrt(-2 k ln(1 - u1)) with u1 = RandomUnit() (at rand() = 32767, ln 0: an infinite radius,
// which takes the channel to the nearer end), and the cosine and sine of the angle
// u2 x 2 pi - pi with u2 = RandomUnit(). The tables hold exactly the values of those formulas,
// made once per call.
class Polar {
 public:
  Polar(double k, bool angles) : radius_(kValues), cos_(angles ? kValues : 0), sin_(cos_.size()) {
    for (int v = 0; v < kValues; ++v) radius_[v] = std::sqrt(-2 * k * std::log(1 - v / 32767.0));
    for (size_t v = 0; v < cos_.size(); ++v) {
      const double t = v / 32767.0 * 6.283185307178 - 3.14159265359;
      cos_[v] = std::cos(t);
      sin_[v] = std::sin(t);
    }
  }
  // One draw each, in the order radius, angle.
  double Radius() const { return radius_[rand()]; }
  double Cos() const { return cos_[rand()]; }
  // r cos and r sin of one angle draw, squared and summed: (r cos)^2 + (r sin)^2.
  double Squares(double r) const {
    const int v = rand();
    const double x = r * cos_[v], y = r * sin_[v];
    return x * x + y * y;
  }

 private:
  static constexpr int kValues = 32768;  // rand() gives 0 ... 32767
  std::vector<double> radius_, cos_, sin_;
};

// The value behind p when it lies within lo ... hi, else the default.
double Param(const double* p, double lo, double hi, double fallback) {
  return p != nullptr && *p >= lo && *p <= hi ? *p : fallback;
}

// The skeleton of every worker: the checks, the seeding, then out = noisy(channel value) for
// every channel from the top row down, pixels from the left, blue, green, red.
template <typename F>
int AddNoise(const BITMAPINFOHEADER* header, const BYTE* bits, BYTE* dstBits, F&& noisy) {
  fx::Pic pic;
  if (header == nullptr || bits == nullptr || dstBits == nullptr || !pic.Open(header, bits))
    return 0;
  srand(fx::CallSeed());
  const int64_t dstStride = pixview::RowBytes(24, pic.width);
  for (int r = pic.height - 1; r >= 0; --r) {
    const BYTE* row = pic.Row(r);
    BYTE* out = dstBits + r * dstStride;
    for (int x = 0; x < pic.width; ++x, out += 3) {
      const BYTE* p = pic.Colour(row, x);
      const BYTE c[3] = {p[0], p[1], p[2]};  // the destination may be the source
      for (int k = 0; k < 3; ++k) out[k] = noisy(c[k]);
    }
  }
  return 1;
}

// The integer part of c + n + 0.5 in 0 ... 255.
BYTE Add(int c, double n) { return fx::TruncByte(c + n + 0.5); }

}  // namespace

PF_EXTERN_C PF_API int kqImgGenerateNoise(int value, int type) {
  const double p = value & 0xFF;
  double a = (rand() & 0x7FFF) / 32767.0;
  if (a == 0) a = 1;
  double v;
  switch (type) {
    case NOISE_GAUSSIAN: {
      const double b = (rand() & 0x7FFF) / 32767.0;
      const double s = std::sqrt(-2 * std::log(a)) * std::cos(kTwoPi * b);
      const double t = std::sqrt(-2 * std::log(a)) * std::sin(kTwoPi * b);
      v = p + 4 * std::sqrt(p) * s + 20 * t;
      break;
    }
    case NOISE_MULTGAUSSIAN: {
      const double s = a <= 0.00001 ? 255 : std::sqrt(-2 * std::log(a));
      const double b = (rand() & 0x7FFF) / 32767.0;
      v = p + p * 0.5 * s * std::cos(kTwoPi * b);
      break;
    }
    case NOISE_IMPULSE:
      v = a < 0.05 ? 0 : a >= 0.95 ? 255 : p;
      break;
    case NOISE_LAPLACIAN:
      if (a <= 0.5) {
        v = a <= 0.00001 ? p - 255 : p + 10 * std::log(2 * a);
      } else {
        const double b = 1 - a;
        v = b <= 0.000005 ? p + 255 : p - 10 * std::log(2 * b);
      }
      break;
    case NOISE_POISSON: {
      int i = 0;
      const double limit = std::exp(-0.05 * p);
      while (a > limit) {
        a = a * (rand() & 0x7FFF) / 32767;
        ++i;
      }
      v = i / 0.05;
      break;
    }
    default:
      v = p + 4 * (a - 0.5);
      break;
  }
  return v < 0 ? 0 : v > 255 ? 255 : int(v + 0.5);
}

PF_EXTERN_C PF_API int kqImgAddNoise(HWND, int type, const BITMAPINFOHEADER* header,
                                     const BYTE* bits, BYTE* dstBits) {
  return AddNoise(header, bits, dstBits,
                  [type](int c) { return BYTE(kqImgGenerateNoise(c, type)); });
}

PF_EXTERN_C PF_API int kqImgAddGammaNoise(HWND, const double* variance, const int32_t* order,
                                          const BITMAPINFOHEADER* header, const BYTE* bits,
                                          BYTE* dstBits) try {
  const int terms = order != nullptr && *order >= 1 && *order <= 6 ? *order : 2;
  const Polar polar(std::sqrt(Param(variance, 100, 400, 100) / terms) / 2, true);
  return AddNoise(header, bits, dstBits, [&](int c) {
    double n = 0;
    for (int i = 0; i < terms; ++i) n += polar.Squares(polar.Radius());
    return Add(c, n);
  });
}
PF_BOUNDARY(0)

PF_EXTERN_C PF_API int kqImgAddGaussianNoise(HWND, const double* variance, const double* mean,
                                             const BITMAPINFOHEADER* header, const BYTE* bits,
                                             BYTE* dstBits) try {
  const Polar polar(Param(variance, 100, 400, 100), true);
  const double m = Param(mean, -1, 1, 0.5);
  return AddNoise(header, bits, dstBits, [&](int c) {
    const double r = polar.Radius();
    return Add(c, r * polar.Cos() + m);
  });
}
PF_BOUNDARY(0)

PF_EXTERN_C PF_API int kqImgAddNegExpNoise(HWND, const double* variance,
                                           const BITMAPINFOHEADER* header, const BYTE* bits,
                                           BYTE* dstBits) try {
  const Polar polar(std::sqrt(Param(variance, 100, 400, 100)) / 2, true);
  return AddNoise(header, bits, dstBits,
                  [&](int c) { return Add(c, polar.Squares(polar.Radius())); });
}
PF_BOUNDARY(0)

PF_EXTERN_C PF_API int kqImgAddRayleighNoise(HWND, const double* variance,
                                             const BITMAPINFOHEADER* header, const BYTE* bits,
                                             BYTE* dstBits) try {
  const Polar polar(2.3299 * Param(variance, 100, 400, 100), false);
  return AddNoise(header, bits, dstBits, [&](int c) { return Add(c, polar.Radius()); });
}
PF_BOUNDARY(0)

PF_EXTERN_C PF_API int kqImgAddSpeckleNoise(HWND, const double* salt, const double* pepper,
                                            const BITMAPINFOHEADER* header, const BYTE* bits,
                                            BYTE* dstBits) {
  const double s = Param(salt, 0.1, 0.5, 0.1), p = Param(pepper, 0.1, 0.5, 0.2);
  return AddNoise(header, bits, dstBits, [&](int c) {
    const double u = RandomUnit();
    return BYTE(u >= 1 - s ? 255 : u < p ? 0 : c);
  });
}

PF_EXTERN_C PF_API int kqImgAddUniformNoise(HWND, const double* variance, const double* mean,
                                            const BITMAPINFOHEADER* header, const BYTE* bits,
                                            BYTE* dstBits) {
  const double sd = std::sqrt(Param(variance, 100, 400, 100)), m = Param(mean, -1, 1, 0.5);
  return AddNoise(header, bits, dstBits,
                  [&](int c) { return Add(c, (rand() * 0.0001057192 - 1.7320508) * sd + m); });
}
