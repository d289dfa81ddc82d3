// Moments (mean to kurtosis) and extremes of the channels of an image.
#include "pixstats.h"
#include "stats_internal.h"

#include <colorspace.h>

#include <cmath>
#include <cstdlib>

using namespace pixstats;

namespace {

// Takes null so that DIB_Moment can store each statistic without asking whether it was wanted. The
// size and kind fields are left alone.
void Store(MomentRecord* r, const double v[4]) {
  if (r == nullptr) return;
  r->red = v[0];
  r->green = v[1];
  r->blue = v[2];
  r->grey = v[3];
}

}  // namespace

// Goes over the pixels twice, since deviations can only be summed once the means are known. The
// first pass sums the channels exactly in 64-bit integers, the second sums powers of the
// deviations in double.
PF_EXTERN_C PF_API int DIB_Moment(HWND, const BITMAPINFOHEADER* header, const BYTE* bits,
                                  MomentRecord* mean, MomentRecord* meanDeviation,
                                  MomentRecord* standardDeviation, MomentRecord* variance,
                                  MomentRecord* skewness, MomentRecord* kurtosis) {
  if (!mean && !meanDeviation && !standardDeviation && !variance && !skewness && !kurtosis)
    return 0;
  ImageView v;
  if (!v.Open(header, bits, kDepth1 | kDepth4 | kDepth8 | kDepth24)) return 0;
  const int64_t n = int64_t{v.width} * v.height;
  // The variance divides by n - 1, so a single pixel is refused, even when only the mean is
  // wanted.
  if (n < 2) return 0;
  int64_t sum[3] = {0, 0, 0};
  for (int y = 0; y < v.height; ++y) {
    const BYTE* line = v.Line(y);
    for (int x = 0; x < v.width; ++x) {
      const BYTE* c = v.Colour(line, x);
      sum[0] += c[2];
      sum[1] += c[1];
      sum[2] += c[0];
    }
  }
  const double dn = static_cast<double>(n);
  double ave[4];
  for (int k = 0; k < 3; ++k) ave[k] = static_cast<double>(sum[k]) / dn;
  // The mean of (R + G + B) / 3 equals the sum of all three channels over 3n, so the grey level
  // needs no sum of its own.
  ave[3] = static_cast<double>(sum[0] + sum[1] + sum[2]) / (3 * dn);
  Store(mean, ave);
  // With only the mean wanted, the second pass is skipped.
  if (!meanDeviation && !standardDeviation && !variance && !skewness && !kurtosis) return 1;

  double absDev[4] = {}, d2[4] = {}, d3[4] = {}, d4[4] = {};
  for (int y = 0; y < v.height; ++y) {
    const BYTE* line = v.Line(y);
    for (int x = 0; x < v.width; ++x) {
      const BYTE* c = v.Colour(line, x);
      // The grey level of a pixel is taken in double precision, like its mean.
      const double r = c[2], g = c[1], b = c[0];
      const double value[4] = {r, g, b, (r + g + b) / 3.0};
      for (int k = 0; k < 4; ++k) {
        const double d = value[k] - ave[k];
        const double sq = d * d;
        absDev[k] += std::fabs(d);
        d2[k] += sq;
        d3[k] += sq * d;
        d4[k] += sq * sq;
      }
    }
  }
  double adev[4], var[4], sdev[4], skew[4], kurt[4];
  for (int k = 0; k < 4; ++k) {
    adev[k] = absDev[k] / dn;
    // Divides by n - 1, whereas the mean deviation divides by n. Red values 0 and 255 have mean
    // 127.5, and the two squares of 16256.25 add up to a variance of 32512.5.
    var[k] = d2[k] / (dn - 1);
    sdev[k] = std::sqrt(var[k]);
    // A channel of one constant value has no spread to divide by, so its skewness and kurtosis are
    // set to 0.
    if (var[k] != 0) {
      skew[k] = d3[k] / (dn * var[k] * sdev[k]);
      // Subtracting 3 puts a normal distribution at 0. The values 0 and 255 give 0.25 - 3 = -2.75.
      kurt[k] = d4[k] / (dn * var[k] * var[k]) - 3.0;
    } else {
      skew[k] = 0;
      kurt[k] = 0;
    }
  }
  Store(meanDeviation, adev);
  Store(standardDeviation, sdev);
  Store(variance, var);
  Store(skewness, skew);
  Store(kurtosis, kurt);
  return 1;
}

PF_EXTERN_C PF_API int DIB_MinMax(HWND, const BITMAPINFOHEADER* header, const BYTE* bits,
                                  MinMaxRecord* minimum, MinMaxRecord* maximum) {
  if (minimum == nullptr && maximum == nullptr) return 0;
  ImageView v;
  if (!v.Open(header, bits, kDepth1 | kDepth4 | kDepth8 | kDepth24)) return 0;
  const int wantMin = minimum ? (minimum->channels & 0xFF) : 0;
  const int wantMax = maximum ? (maximum->channels & 0xFF) : 0;
  const bool lumaWanted = ((wantMin | wantMax) & MINMAX_LUMINANCE) != 0;
  // The table is fetched if either record asks for luminance, and a null f then tells the loop to
  // leave the fourth value out.
  const int32_t* f = lumaWanted ? DIB_GetYCbCrLut()->rgbToYcc : nullptr;
  // Each start value is the opposite end of the range, so any pixel value can replace or equal it.
  int lo[4] = {255, 255, 255, 255}, hi[4] = {0, 0, 0, 0};
  for (int y = 0; y < v.height; ++y) {
    const BYTE* line = v.Line(y);
    for (int x = 0; x < v.width; ++x) {
      const BYTE* c = v.Colour(line, x);
      int value[4] = {c[2], c[1], c[0], 0};
      if (f) value[3] = (f[c[2]] + f[256 + c[1]] + f[512 + c[0]]) >> 16;
      for (int k = 0; k < 4; ++k) {
        // Without the table value[3] is only a filler 0, which must not reach the extremes.
        if (k == 3 && !f) break;
        if (value[k] < lo[k]) lo[k] = value[k];
        if (value[k] > hi[k]) hi[k] = value[k];
      }
    }
  }
  // Fields whose bit is not set keep what the caller had in them.
  auto write = [](MinMaxRecord* r, int want, const int e[4]) {
    if (r == nullptr) return;
    if (want & MINMAX_RED) r->red = static_cast<uint8_t>(e[0]);
    if (want & MINMAX_GREEN) r->green = static_cast<uint8_t>(e[1]);
    if (want & MINMAX_BLUE) r->blue = static_cast<uint8_t>(e[2]);
    if (want & MINMAX_LUMINANCE) r->luminance = static_cast<uint8_t>(e[3]);
  };
  write(minimum, wantMin, lo);
  write(maximum, wantMax, hi);
  return 1;
}
