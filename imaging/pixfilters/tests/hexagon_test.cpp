/*
 * Checks the overlap weights between hexagons and square pixels, and the trimmed mean and
 * estimation filters that use hexagon values, against Python references and pinned numbers. One
 * Python text serves both oracle tests: its weights function answers the weight cases directly and
 * also feeds the lookup tables of the numpy filters. Each case goes out as JSON plus a packed
 * picture, and the answers come back in the order the cases were sent. An empty answer list skips
 * what still needs Python, while the fixed numbers are checked without it.
 */
#include <cmath>

#include "../filters_internal.h"
#include "filter_support.h"

namespace hexagon_test {  // one unity batch may hold several test files

using filtertest::Image;

namespace {

// The weights of the eleven pairs from shapely's polygon intersection, and the filters built
// on them in numpy (the formulas, with the window and tables of the filters).
const char* kHexagon = R"PY(
from shapely.geometry import Polygon, box
PAIRS = [(2, 0, 0), (2, 0, 1), (2, 1, 1), (2, 1, 0), (0, 0, 0), (0, 0, 1), (0, 0, -1),
         (1, 0, 0), (1, 1, 1), (1, 1, 0), (1, 1, -1)]
def hexagon(s, hx, hy):
    a, b, h = 0.2886751346 * s, 0.5773502692 * s, s / 2
    return Polygon([(hx - h, hy - a), (hx, hy - b), (hx + h, hy - a), (hx + h, hy + a),
                    (hx, hy + b), (hx - h, hy + a)])
def weights(s):
    centres = [(0, 0), (s, 0), (s / 2, 3 * s / 12 ** 0.5)]
    area = s * 3 * s / 12 ** 0.5
    return [hexagon(s, *centres[k]).intersection(box(x - .5, y - .5, x + .5, y + .5)).area / area
            for k, x, y in PAIRS]
def reference(img, p):
    if p['kind'] == 'weights':
        return np.array(weights(p['s'])).astype('<f8').view(np.uint8)
    s = p['s']
    pad = np.pad(img, ((1, 1), (1, 1), (0, 0)), mode='edge')
    h, w = img.shape[:2]
    S = [pad[i:i + h, j:j + w] for i in range(3) for j in range(3)]
    c = (0.5 - p['a']) * 12 + 1 if p['kind'] == 'trim' else 1.0
    v = np.arange(256)
    T = [np.floor(v * wt / c * 256 + 0.5).astype(np.int64) for wt in weights(s)]
    hexes = [T[4][S[4]] + T[5][S[7]] + T[6][S[1]],
             T[7][S[4]] + T[8][S[8]] + T[9][S[5]] + T[10][S[2]],
             T[7][S[4]] + T[8][S[6]] + T[9][S[3]] + T[10][S[0]],
             T[0][S[4]] + T[1][S[7]] + T[2][S[8]] + T[3][S[5]],
             T[0][S[4]] + T[1][S[7]] + T[2][S[6]] + T[3][S[3]],
             T[0][S[4]] + T[1][S[1]] + T[2][S[2]] + T[3][S[5]],
             T[0][S[4]] + T[1][S[1]] + T[2][S[0]] + T[3][S[3]]]
    H = np.stack(hexes, axis=3)
    total = H.sum(axis=3)
    if p['kind'] == 'trim':
        a = p['a']
        if a == 0: r, d = 0, 0
        elif a < 1 / 6: r, d = 1, (7 - c) / 2
        elif a < 1 / 3: r, d = 2, (5 - c) / 2
        else: r, d = 3, (3 - c) / 2
        if r == 0: return np.clip(total >> 8, 0, 255)
        D = np.floor(np.arange(2048) * d * 256 + 0.5).astype(np.int64)
        o = np.sort(H, axis=3)
        for i in range(r - 1): total = total - o[..., i] - o[..., 6 - i]
        return np.clip((total - D[(o[..., r - 1] + o[..., 7 - r]) >> 8]) >> 8, 0, 255)
    n = int(((p['p'] - 1) * 255) ** 2 / 8)
    M = 64 * np.arange(7147) // 7
    mu = M[total >> 6]
    k = (H - mu[..., None]) >> 6
    m = (k * k // 64).sum(axis=3)
    C = H[..., 0]
    q = (C - mu) * m
    div = np.where(m == 0, 1, m + n)
    e = np.where(m == 0, C, mu + np.sign(q) * (np.abs(q) // div))
    e = np.maximum(e, 0)
    return np.clip((e + 128) >> 8, 0, 255)
)PY";

TEST(Hexagon, OverlapWeightsMatchShapelyAndThePublishedValues) {
  // The weights do not depend on a picture, but the decoder expects a block in every case, so one
  // pixel is sent along.
  Image none(1, 1, 24);
  auto answers =
      filtertest::Oracle(kHexagon, {filtertest::Case(R"({"kind":"weights","s":0.6})", none),
                                    filtertest::Case(R"({"kind":"weights","s":1.0})", none),
                                    filtertest::Case(R"({"kind":"weights","s":0.333})", none)});
  const double s3 = std::sqrt(12.0);
  // Hexagon centres for spacing 1, scaled by s below. Neighbouring rows lie 3 / sqrt(12) = 0.8660
  // apart, and the middle hexagon of the next row is shifted by half a spacing.
  const double centres[3][2] = {{0, 0}, {1, 0}, {0.5, 3 / s3}};
  // Each triple is a hexagon index into centres, then the pixel's x and y. The order must equal
  // PAIRS in the Python text, because the answers are compared by index alone.
  const int pairs[11][3] = {{2, 0, 0},  {2, 0, 1}, {2, 1, 1}, {2, 1, 0}, {0, 0, 0}, {0, 0, 1},
                            {0, 0, -1}, {1, 0, 0}, {1, 1, 1}, {1, 1, 0}, {1, 1, -1}};
  // Overlap area as a share of the hexagon's own area, s * 3s / sqrt(12), so the shares of one
  // hexagon over all the pixels it touches add up to 1. At spacing 0.6 hexagon 1 gives 0.296296 +
  // 0.703704.
  auto weight = [&](double s, int k) {
    const double* c = centres[pairs[k][0]];
    return pixfilters::HexOverlap(s, c[0] * s, c[1] * s, pairs[k][1], pairs[k][2]) /
           (s * 3 * s / s3);
  };
  const double published06[11] = {0.403727, 0.466643, 0.071106, 0.058523, 1.0, 0,
                                  0,        0.296296, 0,        0.703704, 0};
  // At spacing 1.0 hexagon 0 is exactly one pixel wide, but its tips reach 0.577 up and down, past
  // the pixel edge at 0.5: 0.976068 stays inside and 0.011966 falls on each vertical neighbour.
  const double published10[11] = {0.044658, 0.455342, 0.455342, 0.044658, 0.976068, 0.011966,
                                  0.011966, 0,        0.011966, 0.976068, 0.011966};
  for (int k = 0; k < 11; ++k) {
    // The constants carry six decimals, hence the tolerance of 1e-6; the shapely comparison
    // further down can ask for 1e-12.
    EXPECT_NEAR(weight(0.6, k), published06[k], 1e-6) << k;
    EXPECT_NEAR(weight(1.0, k), published10[k], 1e-6) << k;
    // At 0.333 all three hexagons fit into the centre pixel: the one to the right ends at 0.333 +
    // 0.1665 = 0.4995, just short of the edge at 0.5. Entries 0, 4 and 7 are the pairs with pixel
    // (0, 0).
    EXPECT_NEAR(weight(0.333, k), k == 0 || k == 4 || k == 7 ? 1.0 : 0.0, 1e-9) << k;
  }
  if (answers.empty()) GTEST_SKIP() << "python3 with shapely not available";
  const double spacings[3] = {0.6, 1.0, 0.333};
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(answers[i].has_value());
    ASSERT_EQ(answers[i]->size(), 11 * sizeof(double));
    for (int k = 0; k < 11; ++k) {
      double want;
      // The answer is a byte string holding eleven little-endian doubles; copying avoids reading a
      // double through a char pointer that may not be aligned for it.
      std::memcpy(&want, answers[i]->data() + 8 * k, 8);
      EXPECT_NEAR(weight(spacings[i], k), want, 1e-12) << spacings[i] << " " << k;
    }
  }
}

TEST(Hexagon, FiltersMatchNumpy) {
  // One filter run: a is alpha when trim is set, otherwise the first parameter of the estimation
  // filter; s is the spacing.
  struct C {
    bool trim;
    double a, s;
  };
  std::vector<C> cases;
  // The alphas reach every branch of the reference: 0 trims nothing, 0.1 lies below 1/6, 0.2 below
  // 1/3, and 0.4 and 0.5 above. For 0.1 the divisor is c = 0.4 * 12 + 1 = 5.8 and the part taken
  // off the outermost pair is d = (7 - 5.8) / 2 = 0.6.
  for (double a : {0.0, 0.1, 0.2, 0.4, 0.5})
    for (double s : {0.333, 0.6, 1.0}) cases.push_back({true, a, s});
  for (double p : {1.0, 1.2, 2.0})
    for (double s : {0.333, 0.7, 1.0}) cases.push_back({false, p, s});
  struct Shape {
    int w, h, bits;
  };
  // The 8 and 4 bit shapes go through a random colour table, and the one-pixel-wide shapes make
  // the repeated edge supply most of the 3 x 3 window.
  const Shape shapes[] = {{37, 23, 24}, {37, 23, 8}, {1, 1, 24}, {1, 9, 4}};
  std::vector<std::string> inputs;
  for (const C& c : cases)
    for (size_t k = 0; k < std::size(shapes); ++k) {
      Image im = filtertest::Random(shapes[k].w, shapes[k].h, shapes[k].bits, unsigned(k));
      char json[128];
      // Seventeen significant digits bring each double back exactly in Python, so both sides
      // calculate with the same parameter. The value is sent as both a and p, and kind decides
      // which one is read.
      snprintf(json, sizeof json, R"({"kind":"%s","a":%.17g,"p":%.17g,"s":%.17g})",
               c.trim ? "trim" : "est", c.a, c.a, c.s);
      inputs.push_back(filtertest::Case(json, im));
    }
  auto answers = filtertest::Oracle(kHexagon, inputs);
  if (answers.empty()) GTEST_SKIP() << "python3 with shapely not available";
  size_t i = 0;
  for (const C& c : cases)
    for (size_t k = 0; k < std::size(shapes); ++k) {
      SCOPED_TRACE(testing::Message()
                   << (c.trim ? "trim " : "est ") << c.a << " " << c.s << " shape " << k);
      // The shape index is the seed again, so this is the same picture that was sent to Python.
      Image im = filtertest::Random(shapes[k].w, shapes[k].h, shapes[k].bits, unsigned(k));
      Image dst(shapes[k].w, shapes[k].h, 24);
      const int r = c.trim ? DIB_AlphaTrimmedMeanFilter(0, &c.a, &c.s, im.header(), im.bits(),
                                                        dst.header(), dst.bits())
                           : DIB_OptimalEstimationFilter(0, &c.a, &c.s, im.header(), im.bits(),
                                                         dst.header(), dst.bits());
      ASSERT_EQ(r, 1);
      ASSERT_TRUE(answers[i].has_value());
      // The index moves on once per case, so these loops must nest in the same order as those that
      // filled inputs.
      EXPECT_EQ(dst.Pixels(), *answers[i++]);
    }
}

TEST(Hexagon, PinnedCases) {
  // A single 255 on black keeps 244 under the default estimate.
  Image dot(5, 5, 24), out(5, 5, 24);
  dot.Set(2, 2, 255, 255, 255);
  ASSERT_EQ(DIB_OptimalEstimationFilter(0, nullptr, nullptr, dot.header(), dot.bits(), out.header(),
                                        out.bits()),
            1);
  EXPECT_EQ(out.At(2, 2)[0], 244);
  // Out-of-range parameters act as the defaults.
  Image im = filtertest::Random(9, 7, 24, 2), a(9, 7, 24), b(9, 7, 24);
  const double alpha = 0.6, spacing = 1.5, nan = std::nan("");
  // Alpha 0.6 with spacing 1.5 must give the same picture as a null alpha with a NaN spacing.
  ASSERT_EQ(
      DIB_AlphaTrimmedMeanFilter(0, &alpha, &spacing, im.header(), im.bits(), a.header(), a.bits()),
      1);
  ASSERT_EQ(
      DIB_AlphaTrimmedMeanFilter(0, nullptr, &nan, im.header(), im.bits(), b.header(), b.bits()),
      1);
  EXPECT_EQ(a.Pixels(), b.Pixels());
  // Spacing 0.333: the estimate returns every pixel, so does the default trimmed mean.
  const double small = 0.333;
  // All seven hexagons then see only the centre pixel. For value v each holds 256v, the mean is
  // 256v too and the spread is 0, so the reference yields (256v + 128) >> 8 = v.
  ASSERT_EQ(
      DIB_OptimalEstimationFilter(0, nullptr, &small, im.header(), im.bits(), a.header(), a.bits()),
      1);
  EXPECT_EQ(a.Pixels(), im.Pixels());
  ASSERT_EQ(
      DIB_AlphaTrimmedMeanFilter(0, nullptr, &small, im.header(), im.bits(), a.header(), a.bits()),
      1);
  EXPECT_EQ(a.Pixels(), im.Pixels());
  // White stays 255 or 254 for every alpha and spacing, flat grey keeps its value.
  Image white(4, 4, 24), grey(4, 4, 24), w4(4, 4, 24);
  white.Fill(255, 255, 255);
  grey.Fill(77, 77, 77);
  for (double al : {0.0, 0.05, 0.2, 0.3, 0.45, 0.5})
    for (double s : {0.333, 0.5, 0.8, 1.0}) {
      ASSERT_EQ(DIB_AlphaTrimmedMeanFilter(0, &al, &s, white.header(), white.bits(), w4.header(),
                                           w4.bits()),
                1);
      // With several pixels under a hexagon the table entries are rounded one by one, so their sum
      // can fall just short of 255 * 256 and the shift then gives 254.
      EXPECT_GE(w4.At(1, 1)[0], 254) << al << " " << s;
    }
  ASSERT_EQ(DIB_AlphaTrimmedMeanFilter(0, nullptr, nullptr, grey.header(), grey.bits(), w4.header(),
                                       w4.bits()),
            1);
  EXPECT_EQ(w4.Pixels(), grey.Pixels());
  ASSERT_EQ(DIB_OptimalEstimationFilter(0, nullptr, nullptr, grey.header(), grey.bits(),
                                        w4.header(), w4.bits()),
            1);
  EXPECT_EQ(w4.Pixels(), grey.Pixels());
  Image d8(4, 4, 8);
  // Refusals: an 8-bit destination here, a null source header below.
  EXPECT_EQ(DIB_AlphaTrimmedMeanFilter(0, nullptr, nullptr, grey.header(), grey.bits(), d8.header(),
                                       d8.bits()),
            0);
  EXPECT_EQ(
      DIB_OptimalEstimationFilter(0, nullptr, nullptr, nullptr, grey.bits(), a.header(), a.bits()),
      0);
}

}  // namespace

}  // namespace hexagon_test
