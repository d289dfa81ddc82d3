// Filters on seven small hexagons around each pixel: the alpha-trimmed mean and the local
// optimal (minimum mean-square error) estimate. All real arithmetic builds fixed-point tables
// once per call; the pixels see only integer look-ups.
#include <algorithm>
#include <cmath>

#include "filters_internal.h"

using namespace pixfilters;

namespace {

// Each entry point reads its parameters, fills one Tables object and then hands Filter3x3 a
// callback that turns nine samples into one result. The weight tables come from clipping each
// hexagon against the pixel squares, so HexOverlap and BuildWeights must finish before HexValues
// can run. HexValues gives seven sums in units of 1/256 grey level, which TrimmedMean sorts and
// trims, and Estimate uses as a local mean and spread. The divisor passed to BuildWeights has to
// suit the callback: the trimmed mean divides in the weights, the estimate keeps full scale.
struct Point {
  double x, y;
};

// Clips a convex polygon to the half-plane where sign * (coordinate) <= limit.
std::vector<Point> Clip(const std::vector<Point>& poly, bool alongX, double sign, double limit) {
  std::vector<Point> out;
  // Points exactly on the limit count as inside, so an edge lying along the boundary is kept.
  auto inside = [&](const Point& p) { return sign * (alongX ? p.x : p.y) <= limit; };
  for (size_t i = 0; i < poly.size(); ++i) {
    const Point &a = poly[i], &b = poly[(i + 1) % poly.size()];
    const bool ia = inside(a), ib = inside(b);
    if (ia) out.push_back(a);
    if (ia != ib) {
      const double ca = sign * (alongX ? a.x : a.y), cb = sign * (alongX ? b.x : b.y);
      // The ends lie on different sides of the limit here, so ca and cb differ and the division
      // cannot be by zero.
      const double t = (limit - ca) / (cb - ca);
      out.push_back({a.x + t * (b.x - a.x), a.y + t * (b.y - a.y)});
    }
  }
  return out;
}

// The hexagon's position in the window: the tables it feeds (see Tables).
enum Hexagon { kCentre, kRight, kDownRight };

// The eleven (hexagon, window position) pairs that can overlap, as (hexagon, column, row).
constexpr int kPairs[11][3] = {{kDownRight, 0, 0}, {kDownRight, 0, 1}, {kDownRight, 1, 1},
                               {kDownRight, 1, 0}, {kCentre, 0, 0},    {kCentre, 0, 1},
                               {kCentre, 0, -1},   {kRight, 0, 0},     {kRight, 1, 1},
                               {kRight, 1, 0},     {kRight, 1, -1}};

// Fixed-point tables of one call: eleven weight tables, the trim table (trimmed mean) or the
// mean and square tables (estimate).
struct Tables {
  int32_t weight[11][256];
  int32_t trim[2048];
  int32_t mean[7147];
  int32_t square[2042];  // square[k + 1021] for k = -1021 .. 1020
};

// Each weight is the part of the hexagon's area that falls in one pixel, divided by divisor. With
// s = 0.6 the centre hexagon lies wholly inside its pixel, so for divisor 2.2 and v = 100 the
// entry is 100 / 2.2 * 256, rounded to 11636.
void BuildWeights(Tables& t, double s, double divisor) {
  const double centres[3][2] = {{0, 0}, {s, 0}, {s / 2, 3 * s / std::sqrt(12.0)}};
  const double area = s * 3 * s / std::sqrt(12.0);
  for (int k = 0; k < 11; ++k) {
    const double* c = centres[kPairs[k][0]];
    const double w =
        pixfilters::HexOverlap(s, c[0], c[1], kPairs[k][1], kPairs[k][2]) / area / divisor;
    for (int v = 0; v < 256; ++v) t.weight[k][v] = int32_t(std::floor(v * w * 256 + 0.5));
  }
}

// The seven hexagon values of one channel's window (samples 0..8, above-left .. below-right).
std::array<int, 7> HexValues(const Tables& t, const std::array<int, 9>& s) {
  const auto& w = t.weight;
  // The centre pixel has the same share in all four diagonal hexagons, so it is looked up once.
  const int dr0 = w[0][s[4]];
  // Tables exist for the centre, right and lower-right hexagons only; the others reuse them with
  // the samples mirrored. The order after element 0, the centre that Estimate relies on, does not
  // matter.
  return {w[4][s[4]] + w[5][s[7]] + w[6][s[1]],
          w[7][s[4]] + w[8][s[8]] + w[9][s[5]] + w[10][s[2]],
          w[7][s[4]] + w[8][s[6]] + w[9][s[3]] + w[10][s[0]],
          dr0 + w[1][s[7]] + w[2][s[8]] + w[3][s[5]],
          dr0 + w[1][s[7]] + w[2][s[6]] + w[3][s[3]],
          dr0 + w[1][s[1]] + w[2][s[2]] + w[3][s[5]],
          dr0 + w[1][s[1]] + w[2][s[0]] + w[3][s[3]]};
}

int ToByte(int64_t v) { return v < 0 ? 0 : v > 255 ? 255 : int(v); }

// Sorts two values in place (branch-free).
inline void Order(int& a, int& b) {
  const int lo = a < b ? a : b;
  b = a < b ? b : a;
  a = lo;
}

int TrimmedMean(const Tables& t, int regime, const std::array<int, 9>& samples) {
  const std::array<int, 7> h = HexValues(t, samples);
  int sum = 0;
  for (int v : h) sum += v;
  // Regime 0 has divisor 7, so the sum is already the plain mean and needs no sorting.
  if (regime == 0) return ToByte(sum >> 8);
  // A sorting network of seven.
  int v0 = h[0], v1 = h[1], v2 = h[2], v3 = h[3], v4 = h[4], v5 = h[5], v6 = h[6];
  Order(v0, v6), Order(v2, v3), Order(v4, v5), Order(v0, v2), Order(v1, v4), Order(v3, v6);
  Order(v0, v1), Order(v2, v5), Order(v3, v4), Order(v1, v2), Order(v4, v6), Order(v2, v3);
  Order(v4, v5), Order(v1, v2), Order(v3, v4), Order(v5, v6);
  const int o[7] = {v0, v1, v2, v3, v4, v5, v6};
  // Drop regime - 1 values on each side; the next pair counts with weight 1 - d.
  for (int i = 0; i < regime - 1; ++i) sum -= o[i] + o[6 - i];
  // The index is the pair's sum in whole grey levels. With d = 0.4 and seven hexagons at 11636,
  // 34908 remains, j is 90 and trim[90] is 9216, which leaves 25692 and returns 100.
  const int j = std::min((o[regime - 1] + o[7 - regime]) >> 8, 2047);
  return ToByte((sum - t.trim[j]) >> 8);
}

int Estimate(const Tables& t, int noise, const std::array<int, 9>& samples) {
  const std::array<int, 7> h = HexValues(t, samples);
  int sum = 0;
  for (int v : h) sum += v;
  // The index is the sum divided by 64, and the table supplies the division by 7, so mu stays in
  // 1/256 levels.
  const int mu = t.mean[std::min(sum >> 6, 7146)];
  int64_t m = 0;
  // Deviations are looked up in quarter levels; the clamp and the offset of 1021 keep the index
  // within the table.
  for (int v : h) m += t.square[std::clamp((v - mu) >> 6, -1021, 1020) + 1021];
  const int c = h[0];
  // The centre is pulled towards the mean, more strongly when the spread m is small against noise.
  // With mu = 25600, c = 28160 and m = noise = 325, e is 26880, which returns 105. The test for m
  // == 0 also prevents 0 / 0 when noise is 0, and the 64-bit product is needed because it can
  // exceed 32 bits.
  int64_t e = m == 0 ? c : mu + (int64_t(c - mu) * m) / (m + noise);
  if (e < 0) e = 0;
  return ToByte((e + 128) >> 8);
}

double Param(const double* p, double lo, double hi, double fallback) {
  // A NaN fails both comparisons and so takes the fallback.
  return p && *p >= lo && *p <= hi ? *p : fallback;
}

}  // namespace

double pixfilters::HexOverlap(double s, double hx, double hy, int px, int py) {
  // The hexagon stands on a corner and is s wide; a and b are s / sqrt(12) and s / sqrt(3).
  const double a = 0.2886751346 * s, b = 0.5773502692 * s, half = s / 2;
  std::vector<Point> poly = {{hx - half, hy - a}, {hx, hy - b}, {hx + half, hy - a},
                             {hx + half, hy + a}, {hx, hy + b}, {hx - half, hy + a}};
  poly = Clip(poly, true, 1, px + 0.5);
  // Negating both sides turns the upper-limit test into x >= px - 0.5.
  poly = Clip(poly, true, -1, -(px - 0.5));
  poly = Clip(poly, false, 1, py + 0.5);
  poly = Clip(poly, false, -1, -(py - 0.5));
  double twice = 0;
  // This is the shoelace sum, which needs the vertices in order around the outline, as Clip leaves
  // them. An empty polygon gives 0.
  for (size_t i = 0; i < poly.size(); ++i) {
    const Point &p = poly[i], &q = poly[(i + 1) % poly.size()];
    twice += p.x * q.y - q.x * p.y;
  }
  return std::fabs(twice) / 2;
}

PF_EXTERN_C PF_API int DIB_AlphaTrimmedMeanFilter(
    HWND, const double* alphaPtr, const double* spacingPtr, const BITMAPINFOHEADER* srcHeader,
    const BYTE* srcBits, const BITMAPINFOHEADER* dstHeader, BYTE* dstBits) try {
  return Checked(srcHeader, srcBits, dstHeader, dstBits, kAnyDepth,
                 [&](const Source& src, const Image& dst) {
                   const double alpha = Param(alphaPtr, 0.0, 0.5, 0.4);
                   const double s = Param(spacingPtr, 0.333, 1.0, 0.6);
                   // c is the total weight kept out of seven: 7 at alpha 0, 1 (the median alone)
                   // at alpha 0.5. The default 0.4 gives 2.2.
                   const double c = (0.5 - alpha) * 12 + 1;
                   int regime;
                   double d;
                   if (alpha == 0) {
                     regime = 0, d = 0;
                   } else if (alpha < 0.16666666666666666) {
                     regime = 1, d = (7 - c) / 2;
                   } else if (alpha < 0.3333333333333333) {
                     regime = 2, d = (5 - c) / 2;
                   } else {
                     // Two values go from each side, and the outer pair of the remaining three
                     // loses d each: for c = 2.2, d is 0.4 and 1 + 2 * 0.6 is 2.2 again. The
                     // limits 1/6 and 1/3 are where c reaches 5 and 3, which keeps d within 0..1.
                     regime = 3, d = (3 - c) / 2;
                   }
                   auto t = std::make_unique<Tables>();
                   BuildWeights(*t, s, c);
                   for (int j = 0; j < 2048; ++j)
                     t->trim[j] = int32_t(std::floor(j * d * 256 + 0.5));
                   Filter3x3(src, dst, [&](const BYTE* a, const BYTE* m, const BYTE* b) {
                     return TrimmedMean(*t, regime, Samples(a, m, b));
                   });
                 });
}
PF_BOUNDARY(0)

PF_EXTERN_C PF_API int DIB_OptimalEstimationFilter(
    HWND, const double* noisePtr, const double* spacingPtr, const BITMAPINFOHEADER* srcHeader,
    const BYTE* srcBits, const BITMAPINFOHEADER* dstHeader, BYTE* dstBits) try {
  return Checked(srcHeader, srcBits, dstHeader, dstBits, kAnyDepth,
                 [&](const Source& src, const Image& dst) {
                   const double p = Param(noisePtr, 1.0, 2.0, 1.2);
                   const double s = Param(spacingPtr, 0.333, 1.0, 1.0);
                   const double n = (p - 1) * 255;
                   // The default 1.2 gives n of about 51 and noise 325; 1.0 gives 0, so Estimate
                   // then returns the centre hexagon's value.
                   const int noise = int(n * n / 8);
                   auto t = std::make_unique<Tables>();
                   BuildWeights(*t, s, 1.0);
                   for (int i = 0; i < 7147; ++i) t->mean[i] = 64 * i / 7;
                   // Integer division makes entries with |k| below 8, about two grey levels, zero,
                   // so nearly flat windows keep their centre value.
                   for (int k = -1021; k <= 1020; ++k) t->square[k + 1021] = k * k / 64;
                   Filter3x3(src, dst, [&](const BYTE* a, const BYTE* m, const BYTE* b) {
                     return Estimate(*t, noise, Samples(a, m, b));
                   });
                 });
}
PF_BOUNDARY(0)
