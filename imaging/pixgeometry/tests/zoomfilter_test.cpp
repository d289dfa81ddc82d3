// Filtered resampling: weight tables, the passes and the set-up of DIB_ZoomFilter(Ex).
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "geometry_internal.h"
#include "pixgeometry.h"
#include "test_images.h"
#include "uikit.h"

namespace zoomfilter_test {  // one unity batch may hold several test files

using geomtest::Image;
using namespace pixgeometry;

namespace {

// Must name as many filters as ZOOMFILTER_COUNT. A larger count still compiles but fills the rest
// with null pointers, which the loops over this array would pass on as names.
const char* const kFilterNames[ZOOMFILTER_COUNT] = {
    "point",    "box",  "triangle", "quadratic", "cubic",   "catrom",   "mitchell",
    "gaussian", "sinc", "bessel",   "hanning",   "hamming", "blackman", "kaiser"};

TEST(WeightTable, TriangleHalvingGivesTheWorkedExample) {
  // The fields are scale, support and table width in source pixels. Halving doubles the triangle's
  // support of 1 to 2, and the width is twice the support.
  const ResampleAxis axis{2.0, 2.0, 4};
  int16_t weights[8] = {};
  // The table only points at its weights; the caller provides the storage and keeps it alive. The
  // first two fields are the source range, with `end` exclusive.
  WeightTable t{0, 0, weights};
  const DspFilter* triangle = FindDspFilter("triangle");
  // Column 0: centre 1, the table starts at the left edge.
  ASSERT_EQ(MakeWeightTable((0 + 0.5) / 0.5, triangle, &axis, 12, 1, &t), 1);
  EXPECT_EQ(t.first, 0);
  EXPECT_EQ(t.end, 3);
  // Distances 0.5, 0.5 and 1.5 from centre 1 weigh 3:3:1. Of 16384 that is 7021.7, 7021.7 and
  // 2340.6; rounded separately they would sum to 16385, so one of the equal weights is a step
  // lower.
  EXPECT_EQ(weights[0], 7022);
  EXPECT_EQ(weights[1], 7021);
  EXPECT_EQ(weights[2], 2341);
  // Columns inside: centre 2b + 1 between two source pixels, four taps 1:3:3:1.
  for (int b = 1; b < 5; ++b) {
    // Column b = 1 has centre 3 and reads pixels 1 to 4. The loop stops at 4 because column 5
    // would need pixel 12 of a 12-pixel source and be cut off like column 0.
    ASSERT_EQ(MakeWeightTable((b + 0.5) / 0.5, triangle, &axis, 12, 1, &t), 1);
    EXPECT_EQ(t.first, 2 * b - 1);
    EXPECT_EQ(t.end, 2 * b + 3);
    EXPECT_EQ(weights[0], 2048);
    EXPECT_EQ(weights[1], 6144);
    EXPECT_EQ(weights[2], 6144);
    EXPECT_EQ(weights[3], 2048);
  }
}

TEST(WeightTable, UnchangedTriangleIsOneTapTrimmedAndTwoUntrimmed) {
  const ResampleAxis axis{1.0, 1.0, 2};
  int16_t weights[4] = {};
  WeightTable t{0, 0, weights};
  const DspFilter* triangle = FindDspFilter("triangle");
  // Centre 5.5 is the middle of pixel 5, which takes the full weight. The fifth argument switches
  // trimming on.
  ASSERT_EQ(MakeWeightTable(5.5, triangle, &axis, 10, 1, &t), 1);
  EXPECT_EQ(t.first, 5);
  EXPECT_EQ(t.end, 6);
  EXPECT_EQ(weights[0], 16384);
  // Without trimming pixel 6 stays in the table although it lies a full support away and weighs 0.
  ASSERT_EQ(MakeWeightTable(5.5, triangle, &axis, 10, 0, &t), 1);
  EXPECT_EQ(t.first, 5);
  EXPECT_EQ(t.end, 7);
  EXPECT_EQ(weights[0], 16384);
  EXPECT_EQ(weights[1], 0);
}

TEST(WeightTable, WeightsAlwaysSumToOne) {
  for (const char* name : kFilterNames) {
    const DspFilter* f = FindDspFilter(name);
    for (double scale : {1.0, 1.7, 4.0}) {
      // The support is kept at 0.5 or more, so the window is at least one pixel wide even for a
      // filter whose own support is smaller.
      ResampleAxis axis{scale, std::fmax(0.5, scale * f->support), 0};
      axis.width = static_cast<int>(std::ceil(2 * axis.support));
      // One element more than the nominal width, the same margin the convolution test below uses.
      std::vector<int16_t> weights(static_cast<size_t>(axis.width) + 1);
      WeightTable t{0, 0, weights.data()};
      // The first and last centres lie close to the ends of the 20-pixel source, so wide windows
      // are cut off there and the remaining weights have to be rescaled.
      for (double c : {0.25, 3.5, 7.13, 19.9}) {
        ASSERT_EQ(MakeWeightTable(c, f, &axis, 20, 1, &t), 1) << name;
        // Checked before the sum, which would otherwise read beyond the weights.
        ASSERT_LE(t.end - t.first, axis.width) << name;
        int sum = 0;
        for (int i = 0; i < t.end - t.first; ++i) sum += weights[static_cast<size_t>(i)];
        // 16384 stands for 1.0 in these 16-bit weights. The sum must be exact, or flat areas would
        // drift in brightness.
        EXPECT_EQ(sum, 16384) << name << " scale " << scale << " c " << c;
      }
    }
  }
}

TEST(WeightTable, CoveringNoSampleReturnsZero) {
  const ResampleAxis axis{1.0, 1.0, 2};
  // Recognisable values in the table and the weights, to prove that a return of 0 leaves both as
  // they were.
  int16_t weights[4] = {7, 7, 7, 7};
  WeightTable t{3, 4, weights};
  // Centre -5 with support 1 reaches from -6 to -4, while the samples start at 0.
  EXPECT_EQ(MakeWeightTable(-5.0, FindDspFilter("triangle"), &axis, 10, 1, &t), 0);
  EXPECT_EQ(t.first, 3);
  EXPECT_EQ(t.end, 4);
  EXPECT_EQ(weights[0], 7);
}

// Runs DIB_ZoomFilterEx with the given options.
int ZoomEx(const ZoomFilterOptions* o, const Image& s, const Image& d) {
  // Hands back the raw result, so callers can expect refusals as well as success.
  return DIB_ZoomFilterEx(nullptr, o, s.header(), s.bits(), d.header(), d.bits());
}

bool SameRows(const Image& a, const Image& b) {
  // Takes its size from `a`, so `b` must be 24-bit and no smaller. Row padding is ignored.
  for (int y = 0; y < a.height(); ++y) {
    if (std::memcmp(a.row(y), b.row(y), static_cast<size_t>(a.width()) * 3) != 0) return false;
  }
  return true;
}

TEST(ZoomFilter, TriangleAtTheSameSizeCopiesExactly) {
  Image pal(23, 17, 8), rgb(23, 17, 24), out(23, 17, 24);
  for (int i = 0; i < 256; ++i)
    pal.SetEntry(i, static_cast<BYTE>(i), static_cast<BYTE>(255 - i), static_cast<BYTE>(i * 3));
  for (int y = 0; y < 17; ++y) {
    for (int x = 0; x < 23; ++x) {
      // Masking with 255 keeps the index inside the colour table; the factors spread different
      // entries over neighbouring pixels, so a shift by one pixel or row would be noticed.
      const int index = (x * 31 + y * 17) & 255;
      pal.SetIndex(x, y, index);
      const BYTE* e = pal.palette() + 4 * index;
      rgb.SetBGR(x, y, e[0], e[1], e[2]);
    }
  }
  ASSERT_EQ(DIB_ZoomFilter(nullptr, ZOOMFILTER_MODE_TRIANGLE, pal.header(), pal.bits(),
                           out.header(), out.bits()),
            1);
  EXPECT_TRUE(SameRows(out, rgb));
  // Without coercion the tables are {16384} and {16384, 0}: still an exact copy.
  Image out2(23, 17, 24);
  // The empty braces zero every option; each test then sets just the ones it is about.
  ZoomFilterOptions o{};
  o.noCoerce = 1;
  ASSERT_EQ(ZoomEx(&o, rgb, out2), 1);
  EXPECT_TRUE(SameRows(out2, rgb));
  // Mitchell is not cardinal: the same size is filtered, not copied.
  Image out3(23, 17, 24);
  ASSERT_EQ(DIB_ZoomFilter(nullptr, ZOOMFILTER_MODE_MITCHELL, rgb.header(), rgb.bits(),
                           out3.header(), out3.bits()),
            1);
  EXPECT_FALSE(SameRows(out3, rgb));
}

TEST(ZoomFilter, BoxEnlargingBecomesNearestSample) {
  // The output centres fall on source positions 0.25, 0.75, 1.25 and 1.75, that is on pixels 0, 0,
  // 1 and 1. DIB_Zoom's nearest method maps the same row to 0, 1, 1, 1.
  Image src(2, 1, 24), dst(4, 1, 24);
  src.SetGrey(0, 0, 40);
  src.SetGrey(1, 0, 200);
  ZoomFilterOptions o{};
  o.xFilter = "box";
  ASSERT_EQ(ZoomEx(&o, src, dst), 1);
  EXPECT_EQ(dst.Blue(0, 0), 40);
  EXPECT_EQ(dst.Blue(1, 0), 40);
  EXPECT_EQ(dst.Blue(2, 0), 200);
  EXPECT_EQ(dst.Blue(3, 0), 200);
}

TEST(ZoomFilter, SquareAndIntegerScaleShortenTheDestination) {
  {
    // The scales would be 3 across and 6 down. With `square` the smaller one is used for both, so
    // only 50 * 3 = 150 rows are filled.
    Image src(100, 50, 24), dst(300, 300, 24);
    src.Fill(200);
    ZoomFilterOptions o{};
    o.square = 1;
    ASSERT_EQ(ZoomEx(&o, src, dst), 1);
    for (int y : {0, 149}) EXPECT_EQ(dst.Blue(150, y), 200) << y;
    // Rows beyond the shortened height keep the zeros of a new image, so this also shows that they
    // are not written.
    for (int y : {150, 299}) EXPECT_EQ(dst.Blue(150, y), 0) << y;
  }
  {
    // The scale 2.5 is cut to 2, so 200 of the 250 columns are filled. The height is unchanged at
    // scale 1.
    Image src(100, 10, 24), dst(250, 10, 24);
    src.Fill(200);
    ZoomFilterOptions o{};
    o.integerScale = 1;
    ASSERT_EQ(ZoomEx(&o, src, dst), 1);
    for (int x : {0, 199}) EXPECT_EQ(dst.Blue(x, 5), 200) << x;
    for (int x : {200, 249}) EXPECT_EQ(dst.Blue(x, 5), 0) << x;
  }
}

TEST(ZoomFilter, OrderOptionChoosesThePass) {
  Image photo(64, 48, 24);
  geomtest::PaintPhoto(photo);
  // 64x48 -> 20x40: filtering rows first is cheaper.
  Image automatic(20, 40, 24), xFirst(20, 40, 24), yFirst(20, 40, 24);
  // The zeroed `order` leaves the choice to the function; the two runs below force one order each.
  ZoomFilterOptions o{};
  o.xFilter = "mitchell";
  ASSERT_EQ(ZoomEx(&o, photo, automatic), 1);
  o.order = ZOOMFILTER_ORDER_XFIRST;
  ASSERT_EQ(ZoomEx(&o, photo, xFirst), 1);
  o.order = ZOOMFILTER_ORDER_YFIRST;
  ASSERT_EQ(ZoomEx(&o, photo, yFirst), 1);
  // Filtering rows first leaves 20 x 48 = 960 pixels between the passes, columns first 64 x 40 =
  // 2560.
  EXPECT_TRUE(SameRows(automatic, xFirst));
  // The results must differ somewhere, or the test could not tell which order had been used.
  EXPECT_FALSE(SameRows(automatic, yFirst));
  // The two orders round differently but agree within one step.
  for (int y = 0; y < 40; ++y) {
    // Sixty bytes are the 20 pixels of three channels; the padding is left out.
    for (int i = 0; i < 60; ++i) ASSERT_LE(std::abs(xFirst.row(y)[i] - yFirst.row(y)[i]), 1);
  }
}

// Constant colours stay exactly constant through every filter, both passes, reductions and
// enlargements.
TEST(ZoomFilter, ConstantColourStaysExact) {
  // Blue and red sit at the ends of the range, where clamping could hide a drift in one direction.
  // The middle value 77 shows drift both ways.
  Image src(33, 21, 24);
  for (int y = 0; y < 21; ++y) {
    for (int x = 0; x < 33; ++x) src.SetBGR(x, y, 0, 77, 255);
  }
  // Counted while `src` exists. Each `dst` is freed at the end of its loop turn, so at the final
  // check only blocks kept by the filter code could differ.
  const int before = kqGetMemoryHandleCount();
  for (const char* name : kFilterNames) {
    for (int order : {ZOOMFILTER_ORDER_XFIRST, ZOOMFILTER_ORDER_YFIRST}) {
      // From 33 x 21 these sizes reduce both sides, enlarge both, and at 19 x 22 reduce the width
      // while enlarging the height.
      for (int size : {1, 4, 19, 70}) {
        Image dst(size, size + 3, 24);
        ZoomFilterOptions o{};
        o.xFilter = name;
        o.order = order;
        ASSERT_EQ(ZoomEx(&o, src, dst), 1) << name;
        for (int y = 0; y < size + 3; ++y) {
          for (int x = 0; x < size; ++x) {
            const BYTE* p = dst.BGR(x, y);
            ASSERT_TRUE(p[0] == 0 && p[1] == 77 && p[2] == 255)
                << name << " " << size << " " << x << "," << y;
          }
        }
      }
    }
  }
  // Every work block and windowed filter was given back.
  EXPECT_EQ(kqGetMemoryHandleCount(), before);
}

TEST(ZoomFilter, SharpEdgesClampInsteadOfWrapping) {
  for (const char* name : {"catrom", "mitchell", "sinc", "bessel"}) {
    Image src(8, 1, 24), dst(32, 1, 24);
    // The step between pixels 3 and 4 lands at output column 16. Columns 14 to 17 are not checked,
    // since the transition lies there.
    for (int x = 4; x < 8; ++x) src.SetGrey(x, 0, 255);
    ZoomFilterOptions o{};
    o.xFilter = name;
    o.noCoerce = 1;
    ASSERT_EQ(ZoomEx(&o, src, dst), 1);
    // Cut to a byte without clamping, -5 would become 251 and 260 would become 4, so a wrapped
    // overshoot lands on the wrong side of 128.
    for (int x = 0; x < 14; ++x) EXPECT_LT(dst.Blue(x, 0), 128) << name << " " << x;
    for (int x = 18; x < 32; ++x) EXPECT_GT(dst.Blue(x, 0), 128) << name << " " << x;
  }
  // An overshooting filter reaches the clamp on both sides.
  Image src(8, 1, 24), dst(32, 1, 24);
  for (int x = 4; x < 8; ++x) src.SetGrey(x, 0, 255);
  ZoomFilterOptions o{};
  o.xFilter = "catrom";
  ASSERT_EQ(ZoomEx(&o, src, dst), 1);
  EXPECT_EQ(dst.Blue(0, 0), 0);
  EXPECT_EQ(dst.Blue(31, 0), 255);
}

TEST(ZoomFilter, OneBitSourceBecomesGreys) {
  Image src(16, 16, 1), dst(8, 8, 24);
  src.SetEntry(0, 0, 0, 0);
  src.SetEntry(1, 255, 255, 255);
  for (int y = 0; y < 16; ++y) {
    // A checkerboard: halving it with weights 1:3:3:1 balances black and white, so inner pixels
    // come out near 127.5.
    for (int x = 0; x < 16; ++x) src.SetIndex(x, y, (x + y) & 1);
  }
  ASSERT_EQ(DIB_ZoomFilter(nullptr, ZOOMFILTER_MODE_TRIANGLE, src.header(), src.bits(),
                           dst.header(), dst.bits()),
            1);
  // The border is left out because its tables are cut off at the image edge and no longer balance
  // the two colours.
  for (int y = 1; y < 7; ++y) {
    for (int x = 1; x < 7; ++x) {
      EXPECT_GT(dst.Blue(x, y), 64);
      EXPECT_LT(dst.Blue(x, y), 192);
    }
  }
}

TEST(ZoomFilter, FourBitOddWidthReadsTheLastHighNibble) {
  Image src(3, 1, 4), dst(3, 1, 24);
  // Entry i becomes i * 255 / 15 = 17 * i, so indices 1, 2 and 3 read back as 17, 34 and 51.
  src.GreyPalette();
  src.SetIndex(0, 0, 1);
  src.SetIndex(1, 0, 2);
  src.SetIndex(2, 0, 3);
  src.row(0)[1] |= 0x0F;  // the unused low nibble of the last byte is ignored
  ASSERT_EQ(DIB_ZoomFilter(nullptr, ZOOMFILTER_MODE_TRIANGLE, src.header(), src.bits(),
                           dst.header(), dst.bits()),
            1);
  EXPECT_EQ(dst.Blue(0, 0), 17);
  EXPECT_EQ(dst.Blue(1, 0), 34);
  // The third pixel is the high nibble of byte 1. Reading the low nibble instead would give index
  // 15 and the value 255.
  EXPECT_EQ(dst.Blue(2, 0), 51);
}

// The fixed-point passes agree with a plain double-precision convolution that uses the same
// weight tables.
TEST(ZoomFilter, PassesAgreeWithADoubleConvolution) {
  Image photo(120, 90, 24);
  geomtest::PaintPhoto(photo);
  const int dw = 12, dh = 9;  // a 10:1 reduction: triangle support 10, 20 taps per table
  for (int order : {ZOOMFILTER_ORDER_XFIRST, ZOOMFILTER_ORDER_YFIRST}) {
    Image dst(dw, dh, 24);
    // No filter is named, and the result is compared with the triangle's tables: a null name means
    // the triangle.
    ZoomFilterOptions o{};
    o.order = order;
    ASSERT_EQ(ZoomEx(&o, photo, dst), 1);
    const DspFilter* f = FindDspFilter("triangle");
    const ResampleAxis axis{10.0, 10.0, 20};
    std::vector<int16_t> wx(21), wy(21);
    for (int y = 0; y < dh; ++y) {
      WeightTable ty{0, 0, wy.data()};
      // The centre is 10 * y + 5 in source rows. Trimming is off for this axis only; a tap of
      // weight 0 adds nothing to the sum.
      ASSERT_EQ(MakeWeightTable((y + 0.5) / 0.1, f, &axis, 90, 0, &ty), 1);
      for (int x = 0; x < dw; ++x) {
        WeightTable tx{0, 0, wx.data()};
        ASSERT_EQ(MakeWeightTable((x + 0.5) / 0.1, f, &axis, 120, 1, &tx), 1);
        for (int c = 0; c < 3; ++c) {
          double sum = 0;
          for (int r = ty.first; r < ty.end; ++r) {
            for (int k = tx.first; k < tx.end; ++k) {
              // Weights are stored from index 0, so the first covered row or column is subtracted.
              // Both are divided by 16384 to get back to fractions.
              sum += wy[static_cast<size_t>(r - ty.first)] / 16384.0 *
                     wx[static_cast<size_t>(k - tx.first)] / 16384.0 * photo.BGR(k, r)[c];
            }
          }
          // One step of tolerance covers the rounding in the fixed-point passes; the reference sum
          // is never rounded.
          EXPECT_LE(std::fabs(dst.BGR(x, y)[c] - sum), 1.0) << x << "," << y << " order " << order;
        }
      }
    }
  }
}

TEST(ZoomFilter, RefusesBadImagesUnknownNamesAndHugeSides) {
  Image s24(10, 10, 24), d24(5, 5, 24), d8(5, 5, 8), s32(10, 10, 32), zero(1, 1, 24);
  // Allocated as 1 x 1 and then set to zero width, so the header is the only thing wrong with it.
  zero.header()->biWidth = 0;
  EXPECT_EQ(DIB_ZoomFilter(nullptr, 1, s24.header(), s24.bits(), d8.header(), d8.bits()), 0);
  EXPECT_EQ(DIB_ZoomFilter(nullptr, 1, s32.header(), s32.bits(), d24.header(), d24.bits()), 0);
  EXPECT_EQ(DIB_ZoomFilter(nullptr, 1, s24.header(), nullptr, d24.header(), d24.bits()), 0);
  EXPECT_EQ(DIB_ZoomFilter(nullptr, 1, s24.header(), s24.bits(), d24.header(), nullptr), 0);
  EXPECT_EQ(DIB_ZoomFilter(nullptr, 1, zero.header(), zero.bits(), d24.header(), d24.bits()), 0);
  EXPECT_EQ(DIB_ZoomFilter(nullptr, 1, s24.header(), s24.bits(), zero.header(), zero.bits()), 0);
  Image topDown(5, 5, 24);
  topDown.header()->biHeight = -5;
  EXPECT_EQ(DIB_ZoomFilter(nullptr, 1, s24.header(), s24.bits(), topDown.header(), topDown.bits()),
            0);
  EXPECT_EQ(DIB_ZoomFilter(nullptr, 1, topDown.header(), topDown.bits(), d24.header(), d24.bits()),
            0);

  const int before = kqGetMemoryHandleCount();
  ZoomFilterOptions o{};
  // Filter names are matched with their case, so a capital letter makes the name unknown.
  o.xFilter = "Triangle";
  EXPECT_EQ(ZoomEx(&o, s24, d24), 0);
  o.xFilter = "triangle";
  o.yFilter = "lanczos";
  EXPECT_EQ(ZoomEx(&o, s24, d24), 0);
  // Cleared again so that the next refusal can only come from the window name.
  o.yFilter = nullptr;
  o.xWindow = "welch";
  EXPECT_EQ(ZoomEx(&o, s24, d24), 0);
  o.xWindow = "hanning";
  // The first window is valid and the second is not, so the call fails halfway through its set-up.
  // The handle count below shows that nothing is left behind.
  o.yWindow = "nowindow";
  EXPECT_EQ(ZoomEx(&o, s24, d24), 0);
  EXPECT_EQ(kqGetMemoryHandleCount(), before);

  // Sides above 32767 do not fit the 16-bit indices of the weight tables.
  Image wide(32768, 1, 24), tall(1, 32768, 24), ok(32767, 1, 24), small(4, 1, 24);
  EXPECT_EQ(DIB_ZoomFilter(nullptr, 1, wide.header(), wide.bits(), small.header(), small.bits()),
            0);
  EXPECT_EQ(DIB_ZoomFilter(nullptr, 1, small.header(), small.bits(), wide.header(), wide.bits()),
            0);
  EXPECT_EQ(DIB_ZoomFilter(nullptr, 0, tall.header(), tall.bits(), small.header(), small.bits()),
            0);
  // The largest side that fits must still work, as source here and as destination in the next
  // call. Together with 32768 above this pins the limit exactly.
  EXPECT_EQ(DIB_ZoomFilter(nullptr, 1, ok.header(), ok.bits(), small.header(), small.bits()), 1);
  EXPECT_EQ(DIB_ZoomFilter(nullptr, 0, small.header(), small.bits(), ok.header(), ok.bits()), 1);
}

TEST(ZoomFilter, AbsurdSupportsAndBlursFailCleanlyOrStayBounded) {
  Image src(40, 30, 24), dst(17, 13, 24);
  geomtest::PaintPhoto(src);
  const double supports[] = {0.0, 1e-9, 3.0, 1e6, 1e300, INFINITY};
  for (double s : supports) {
    for (double blur : {0.0, 1e-9, 0.5, 3.0, 1e300}) {
      ZoomFilterOptions o{};
      o.xFilter = "kaiser";
      o.yFilter = "sinc";
      // Only the x values vary; ySupport and yBlur stay at the zero from the braces although both
      // are flagged as given.
      o.supportsGiven = 1;
      o.xSupport = s;
      o.blursGiven = 1;
      o.xBlur = blur;
      const int r = ZoomEx(&o, src, dst);
      // Either outcome is accepted. The point is that the call comes back with a defined result
      // for each of the 30 combinations.
      EXPECT_TRUE(r == 0 || r == 1);
    }
  }
}

TEST(ZoomFilter, DefaultParameterSet) {
  EXPECT_EQ(kqImgGetZoomFilterParam(nullptr), 0);
  ZoomFilterParam p;
  // Presetting every byte makes a numeric field that the function forgets to fill show up as a
  // wrong value; zeroed memory would pass for the fields expected to be 0.
  std::memset(&p, 0x55, sizeof(p));
  ASSERT_EQ(kqImgGetZoomFilterParam(&p), 1);
  EXPECT_EQ(p.square, 0);
  EXPECT_EQ(p.integerScale, 0);
  EXPECT_STREQ(p.xFilter, "triangle");
  EXPECT_STREQ(p.yFilter, "triangle");
  EXPECT_EQ(p.supportsGiven, 0);
  EXPECT_EQ(p.xSupport, -1.0);
  EXPECT_EQ(p.ySupport, -1.0);
  EXPECT_EQ(p.blursGiven, 0);
  EXPECT_EQ(p.xBlur, -1.0);
  EXPECT_EQ(p.yBlur, -1.0);
  EXPECT_STREQ(p.xWindow, "blackman");
  EXPECT_STREQ(p.yWindow, "blackman");
  EXPECT_EQ(p.order, 0);
  EXPECT_EQ(p.noCoerce, 0);
  EXPECT_EQ(p.noTrim, 0);
}

TEST(ZoomFilter, OneByOneDestinationIsTheWeightedMean) {
  Image src(50, 40, 24), dst(1, 1, 24);
  src.Fill(123);
  ASSERT_EQ(DIB_ZoomFilter(nullptr, 1, src.header(), src.bits(), dst.header(), dst.bits()), 1);
  EXPECT_EQ(dst.Blue(0, 0), 123);
  // A left-right split of 0 and 200 averages to the middle.
  Image split(50, 40, 24);
  for (int y = 0; y < 40; ++y) {
    for (int x = 25; x < 50; ++x) split.SetGrey(x, y, 200);
  }
  // The only output centre is source column 25, exactly between the halves, so symmetric weights
  // give each half a total of one half: 0.5 * 200 = 100.
  ASSERT_EQ(DIB_ZoomFilter(nullptr, 1, split.header(), split.bits(), dst.header(), dst.bits()), 1);
  EXPECT_NEAR(dst.Blue(0, 0), 100, 1);
}

}  // namespace

}  // namespace zoomfilter_test
