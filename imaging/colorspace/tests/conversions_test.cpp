/*
 * Checks the pixel conversions against independent references: tables computed with Python's
 * colorsys for HSV and YIQ, and an integer JFIF converter written out below for YCbCr. Grey,
 * PhotoYCC, pseudo-colour and channel conversions are compared with values worked out by hand.
 * Test pictures are packed DIBs whose header and bits go to the function under test; results land
 * in a separate buffer or, where the destination is null, in the source itself. Converted YCbCr
 * pixels keep the 24-bit row layout, with Y, Cb and Cr in the places of blue, green and red.
 * Refused calls are expected to return 0.
 */
#include <colorspace.h>
#include <uikit.h>
#include <packed_dib.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

namespace conversions_test {  // one unity batch may hold several test files

namespace {

struct Image : dibtest::PackedDib {
  using PackedDib::PackedDib;
  // Valid for 24-bit images only, as it steps 3 bytes per pixel, in the order blue, green, red.
  // Rows are counted in memory order, and stride includes the padding to a multiple of 4 bytes.
  uint8_t* px(int x, int row) { return bits() + row * stride + 3 * x; }
};

// Values from python3's colorsys (rgb_to_hsv and hsv_to_rgb, hue scaled to degrees).
struct HsvCase {
  // The names fit kRgbToHsv only. In kHsvToRgb the first three fields hold the input hue,
  // saturation and value, and the last three the expected red, green and blue.
  double r, g, b, h, s, v;
};
// Example for 0.2, 0.4, 0.6: blue is the largest and the spread is 0.4, so the hue is 60 * (4 +
// (0.2 - 0.4) / 0.4) = 210 and the saturation 0.4 / 0.6.
const HsvCase kRgbToHsv[] = {
    {1, 0, 0, 0, 1, 1},
    {0, 1, 0, 120, 1, 1},
    {0, 0, 1, 240, 1, 1},
    {1, 0, 1, 300, 1, 1},
    {0.5, 0.5, 0.5, 0, 0, 0.5},
    {0.2, 0.4, 0.6, 210, 0.66666666666666663, 0.59999999999999998},
    {0.9, 0.1, 0.3, 345, 0.88888888888888895, 0.90000000000000002},
    {0.25, 0.75, 0.5, 150, 0.66666666666666663, 0.75},
    {0, 0, 0, 0, 0, 0},
    {1, 1, 1, 0, 0, 1},
    {0.3, 0.3, 0.1, 60, 0.66666666666666663, 0.29999999999999999},
    {0.123, 0.456, 0.789, 210, 0.844106463878327, 0.78900000000000003},
};
// Example for 45, 0.3, 0.6: the hue lies 0.75 into the first 60-degree sector, so green is 0.6 *
// (1 - 0.3 * 0.25) = 0.555 and blue 0.6 * (1 - 0.3) = 0.42.
const HsvCase kHsvToRgb[] = {
    {0, 1, 1, 1, 0, 0},
    {120, 1, 1, 0, 1, 0},
    {240, 1, 1, 0, 0, 1},
    {300, 0.5, 0.8, 0.80000000000000004, 0.40000000000000002, 0.80000000000000004},
    {45, 0.3, 0.6, 0.59999999999999998, 0.55500000000000005, 0.41999999999999998},
    {200, 0.9, 0.2, 0.019999999999999997, 0.13999999999999999, 0.20000000000000001},
    {359.5, 1, 1, 1, 0, 0.0083333333333328596},
    {10, 0.75, 0.75, 0.75, 0.28125, 0.1875},
};

TEST(Hsv, RgbToHsvMatchesColorsys) {
  for (const HsvCase& c : kRgbToHsv) {
    // Starting values outside the result range make an output that was not written fail the
    // comparison.
    double h = -1, s = -1, v = -1;
    ASSERT_EQ(DIB_RGBtoHSVCore(c.r, c.g, c.b, &h, &s, &v), 1);
    // The hue gets a wider tolerance because it is in degrees, up to 360, while the other two stay
    // within 0 to 1.
    EXPECT_NEAR(h, c.h, 1e-9) << c.r << " " << c.g << " " << c.b;
    EXPECT_NEAR(s, c.s, 1e-12);
    EXPECT_NEAR(v, c.v, 1e-12);
  }
  double h = 7, s = 7, v = 7;
  EXPECT_EQ(DIB_RGBtoHSVCore(1.5, 0, 0, &h, &s, &v), 0);
  // NaN makes both x < 0 and x > 1 false, so a range check written that way would let it through;
  // this call pins the refusal.
  EXPECT_EQ(DIB_RGBtoHSVCore(0, std::nan(""), 0, &h, &s, &v), 0);
  EXPECT_EQ(DIB_RGBtoHSVCore(0, 0, -0.1, &h, &s, &v), 0);
  // The 7 must survive all three refused calls: a refusal leaves the output alone.
  EXPECT_EQ(h, 7);
}

TEST(Hsv, HsvToRgbMatchesColorsys) {
  for (const HsvCase& c : kHsvToRgb) {
    double r = -1, g = -1, b = -1;
    // Here c.r, c.g and c.b are the hue, saturation and value, and c.h, c.s and c.v below the
    // expected red, green and blue.
    ASSERT_EQ(DIB_HSVtoRGBCore(c.r, c.g, c.b, &r, &g, &b), 1);
    EXPECT_NEAR(r, c.h, 1e-12) << c.r;
    EXPECT_NEAR(g, c.s, 1e-12) << c.r;
    EXPECT_NEAR(b, c.v, 1e-12) << c.r;
  }
}

TEST(Hsv, HueIsTakenModulo360) {
  double r, g, b;
  // 480 - 360 = 120 is pure green; -120 + 360 = 240 below is pure blue.
  ASSERT_EQ(DIB_HSVtoRGBCore(480, 1, 1, &r, &g, &b), 1);
  EXPECT_NEAR(r, 0, 1e-12);
  EXPECT_NEAR(g, 1, 1e-12);
  EXPECT_NEAR(b, 0, 1e-12);
  ASSERT_EQ(DIB_HSVtoRGBCore(-120, 1, 1, &r, &g, &b), 1);
  EXPECT_NEAR(r, 0, 1e-12);
  EXPECT_NEAR(g, 0, 1e-12);
  EXPECT_NEAR(b, 1, 1e-12);
  // Huge hues end (the old repeated subtraction never did) and land in range.
  ASSERT_EQ(DIB_HSVtoRGBCore(1e300, 1, 1, &r, &g, &b), 1);
  // Only the range is checked, since neighbouring doubles near 1e300 lie far more than a full turn
  // apart.
  for (double x : {r, g, b}) EXPECT_TRUE(x >= 0 && x <= 1);
  // Adding 360 to -1e-30 rounds to exactly 360 in double precision, so a reduced hue can still
  // land on the upper end. It has to give red, as hue 0 does.
  ASSERT_EQ(DIB_HSVtoRGBCore(-1e-30, 1, 1, &r, &g, &b), 1);
  EXPECT_NEAR(r, 1, 1e-12);
}

TEST(Hsv, NonFiniteHueAndBadRangesAreRefused) {
  double r = 5, g = 5, b = 5;
  const double inf = std::numeric_limits<double>::infinity();
  EXPECT_EQ(DIB_HSVtoRGBCore(std::nan(""), 1, 1, &r, &g, &b), 0);
  EXPECT_EQ(DIB_HSVtoRGBCore(inf, 1, 1, &r, &g, &b), 0);
  EXPECT_EQ(DIB_HSVtoRGBCore(-inf, 0.5, 1, &r, &g, &b), 0);
  EXPECT_EQ(DIB_HSVtoRGBCore(10, 1.5, 1, &r, &g, &b), 0);
  EXPECT_EQ(DIB_HSVtoRGBCore(10, 1, -0.5, &r, &g, &b), 0);
  // Still the starting value after five refused calls.
  EXPECT_EQ(r, 5);
  // Without saturation the hue is not used at all.
  ASSERT_EQ(DIB_HSVtoRGBCore(std::nan(""), 0, 0.25, &r, &g, &b), 1);
  EXPECT_EQ(r, 0.25);
  EXPECT_EQ(g, 0.25);
  EXPECT_EQ(b, 0.25);
}

TEST(Hsv, RoundTripsEveryCubeCorner) {
  for (int i = 0; i < 512; ++i) {
    // Three bits of i per channel give 8 levels each, so the whole 8 x 8 x 8 grid is covered, not
    // just the corners. For i = 83 the levels are red 3/7, green 2/7 and blue 1/7.
    const double rgb[3] = {(i & 7) / 7.0, ((i >> 3) & 7) / 7.0, ((i >> 6) & 7) / 7.0};
    double h, s, v, back[3];
    ASSERT_EQ(DIB_RGBtoHSVCore(rgb[0], rgb[1], rgb[2], &h, &s, &v), 1);
    ASSERT_EQ(DIB_HSVtoRGBCore(h, s, v, &back[0], &back[1], &back[2]), 1);
    // RGB is compared rather than HSV because a grey has no definite hue, yet must still come back
    // unchanged.
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(back[k], rgb[k], 1e-12);
  }
}

// The JFIF conversion as libjpeg computes it (16 fractional bits, rounded constants).
int Fix(double x) { return static_cast<int>(x * 65536 + 0.5); }
// Results are Y, Cb, Cr. Negative factors are written as -Fix(x), since adding 0.5 and truncating
// rounds correctly only for positive values. The chroma sums use half - 1: pure blue gives 32768 *
// 255 + 8388608 + 32767 = 16777215, which shifts to 255, while a full half would give 256.
void JfifForward(int r, int g, int b, int out[3]) {
  const int half = 1 << 15, cbcrOffset = 128 << 16;
  out[0] = (Fix(0.29900) * r + Fix(0.58700) * g + Fix(0.11400) * b + half) >> 16;
  out[1] = (-Fix(0.16874) * r - Fix(0.33126) * g + Fix(0.5) * b + cbcrOffset + half - 1) >> 16;
  out[2] = (Fix(0.5) * r - Fix(0.41869) * g - Fix(0.08131) * b + cbcrOffset + half - 1) >> 16;
}
// Results are red, green, blue. The shift must round down for negative sums too: cr = 0 gives
// (91881 * -128 + 32768) >> 16 = -179. Both green terms share one rounding, because rounding them
// separately could differ by one.
void JfifInverse(int y, int cb, int cr, int out[3]) {
  auto limit = [](int v) { return v < 0 ? 0 : v > 255 ? 255 : v; };
  const int x = cr - 128, z = cb - 128;
  const int half = 1 << 15;
  out[0] = limit(y + ((Fix(1.40200) * x + half) >> 16));
  out[1] = limit(y + ((-Fix(0.34414) * z - Fix(0.71414) * x + half) >> 16));
  out[2] = limit(y + ((Fix(1.77200) * z + half) >> 16));
}

TEST(YCbCr, PrimariesHaveTheJfifLuma) {
  Image im(3, 1, 24);
  uint8_t* p = im.bits();
  // Pixels start at bytes 0, 3 and 6 and store blue first, hence red at 0 + 2, green at 3 + 1 and
  // blue at 6 + 0. In the result the same starts hold Y.
  p[2] = 255;  // red
  p[4] = 255;  // green
  p[6] = 255;  // blue
  std::vector<uint8_t> out(im.stride);
  ASSERT_EQ(DIB_RGBtoYCbCr(im.header(), im.bits(), out.data()), 1);
  EXPECT_EQ(out[0], 76);
  EXPECT_EQ(out[3], 150);
  EXPECT_EQ(out[6], 29);
}

TEST(YCbCr, EveryColourMatchesTheJfifConverter) {
  // A 4096 x 1 image per blue level would be large; sample the cube in steps of 3.
  std::vector<int> levels;
  for (int v = 0; v < 256; v += 3) levels.push_back(v);
  levels.push_back(255);
  const int n = static_cast<int>(levels.size());
  // levels has 87 entries, so the image is 7569 pixels wide and 87 rows high. Its 22707 bytes per
  // row are padded to 22708, which also exercises the padding.
  Image im(n * n, n, 24);
  for (int row = 0; row < n; ++row)
    for (int x = 0; x < n * n; ++x) {
      uint8_t* p = im.px(x, row);
      // Red changes fastest, green every n pixels and blue per row. At x = 90, row = 2 the colour
      // is red levels[3] = 9, green levels[1] = 3, blue levels[2] = 6.
      p[2] = static_cast<uint8_t>(levels[x % n]);
      p[1] = static_cast<uint8_t>(levels[x / n]);
      p[0] = static_cast<uint8_t>(levels[row]);
    }
  // Both buffers use the source stride; DIB_YCbCrtoRGB gets only width and height and has to
  // arrive at the same row size.
  std::vector<uint8_t> ycc(static_cast<size_t>(im.stride) * n), rgb(ycc.size());
  ASSERT_EQ(DIB_RGBtoYCbCr(im.header(), im.bits(), ycc.data()), 1);
  ASSERT_EQ(DIB_YCbCrtoRGB(n * n, n, ycc.data(), rgb.data()), 1);
  int worst = 0;
  for (int row = 0; row < n; ++row)
    for (int x = 0; x < n * n; ++x) {
      const uint8_t* p = im.px(x, row);
      const uint8_t* q = ycc.data() + row * im.stride + 3 * x;
      int want[3];
      JfifForward(p[2], p[1], p[0], want);
      // ASSERT stops at the first wrong pixel instead of reporting hundreds of thousands of them.
      ASSERT_EQ(q[0], want[0]);
      ASSERT_EQ(q[1], want[1]);
      ASSERT_EQ(q[2], want[2]);
      int back[3];
      JfifInverse(q[0], q[1], q[2], back);
      const uint8_t* r = rgb.data() + row * im.stride + 3 * x;
      ASSERT_EQ(r[2], back[0]);
      ASSERT_EQ(r[1], back[1]);
      ASSERT_EQ(r[0], back[2]);
      // The loss of the round trip is collected here and judged once after the loops.
      for (int k = 0; k < 3; ++k) worst = std::max(worst, std::abs(r[2 - k] - p[2 - k]));
    }
  EXPECT_LE(worst, 2);
}

TEST(YCbCr, GreysRoundTripExactlyAndInPlace) {
  Image im(256, 1, 24);
  for (int x = 0; x < 256; ++x) std::memset(im.px(x, 0), x, 3);
  std::vector<uint8_t> original(im.bits(), im.bits() + im.stride);
  // A null destination converts in place, so the source bytes are saved first.
  ASSERT_EQ(DIB_RGBtoYCbCr(im.header(), im.bits(), nullptr), 1);
  for (int x = 0; x < 256; ++x) {
    EXPECT_EQ(im.px(x, 0)[0], x);
    EXPECT_EQ(im.px(x, 0)[1], 128);
    EXPECT_EQ(im.px(x, 0)[2], 128);
  }
  ASSERT_EQ(DIB_YCbCrtoRGB(256, 1, im.bits(), nullptr), 1);
  EXPECT_EQ(std::vector<uint8_t>(im.bits(), im.bits() + im.stride), original);
}

TEST(YCbCr, PaletteSourcesAndRefusals) {
  Image pal(5, 2, 4);
  pal.entry(3)[2] = 255;  // red
  // The high nibble is the leftmost pixel: 0x30 makes pixel 0 index 3, which is red, and pixel 1
  // index 0.
  pal.bits()[0] = 0x30;
  // The output is 24-bit whatever the source depth: 5 pixels need 120 bits, rounded up to 16 bytes
  // per row, so 32 bytes for two rows.
  std::vector<uint8_t> out(static_cast<size_t>((5 * 24 + 31) / 32 * 4) * 2);
  ASSERT_EQ(DIB_RGBtoYCbCr(pal.header(), pal.bits(), out.data()), 1);
  EXPECT_EQ(out[0], 76);
  EXPECT_EQ(out[3], 0);
  // A 4-bit source has no room for three bytes per pixel, so converting it in place is refused.
  EXPECT_EQ(DIB_RGBtoYCbCr(pal.header(), pal.bits(), nullptr), 0);
  Image sixteen(2, 2, 16), topDown(2, -2, 24);
  EXPECT_EQ(DIB_RGBtoYCbCr(sixteen.header(), sixteen.bits(), out.data()), 0);
  EXPECT_EQ(DIB_RGBtoYCbCr(topDown.header(), topDown.bits(), out.data()), 0);
  EXPECT_EQ(DIB_YCbCrtoRGB(0, 1, out.data(), nullptr), 0);
  EXPECT_EQ(DIB_YCbCrtoRGB(-3, 1, out.data(), nullptr), 0);
  EXPECT_EQ(DIB_YCbCrtoRGB(1, 1, nullptr, nullptr), 0);
}

// python3 colorsys.rgb_to_yiq of r/255, g/255, b/255.
struct YiqCase {
  int r, g, b;
  // y lies in 0 to 1, while i and q are signed and 0 for greys.
  double y, i, q;
};
const YiqCase kYiq[] = {
    {255, 0, 0, 0.300000000, 0.599000000, 0.213000000},
    {0, 255, 0, 0.590000000, -0.277300000, -0.525100000},
    {0, 0, 255, 0.110000000, -0.321700000, 0.312100000},
    {10, 200, 90, 0.513333333, -0.307541176, -0.293337255},
    {128, 64, 32, 0.312470588, 0.190707451, 0.014293333},
    {255, 255, 255, 1.000000000, 0.000000000, 0.000000000},
    {0, 0, 0, 0.000000000, 0.000000000, 0.000000000},
    {77, 33, 250, 0.274784314, -0.170403529, 0.302343922},
};

TEST(Yiq, TablesAgreeWithColorsys) {
  // The tables keep I and Q in bytes centred on 128, scaled so that their extremes (pure red
  // for I, pure green for Q) reach half of the range.
  const YIQLut* t = DIB_GetYIQLut();
  for (const YiqCase& c : kYiq) {
    int comp[3];
    const int32_t off[3] = {t->yOffset, t->iOffset, t->qOffset};
    for (int k = 0; k < 3; ++k)
      comp[k] = (t->rTable[256 * k + c.r] + t->gTable[256 * k + c.g] + t->bTable[256 * k + c.b] +
                 off[k]) >>
                14;
    // The shift by 14 drops the fraction and the entries are rounded, so the comparison allows
    // more than one unit.
    EXPECT_NEAR(comp[0], c.y * 255, 1.5) << c.r << "," << c.g << "," << c.b;
    // Pure red has I = 0.599, which scales to 128 + 127.5 = 255.5. Pure green has Q = -0.5251,
    // which scales to 128 - 127.5 = 0.5, so both stay at the ends of a byte.
    EXPECT_NEAR(comp[1], 128 + c.i * 255 * (0.5 / 0.599), 2.0);
    EXPECT_NEAR(comp[2], 128 + c.q * 255 * (0.5 / 0.5251), 2.0);
  }
}

TEST(Gray, TwentyFourToEightWritesGreyTable) {
  Image im(3, 2, 24);
  std::memset(im.px(0, 0), 255, 3);
  im.px(1, 0)[2] = 255;
  // Two rows of 3 pixels at 8 bits, each padded to 4 bytes. The fill values here and in the table
  // make skipped entries visible.
  std::vector<uint8_t> out(8, 0xEE);
  std::vector<RGBQUAD> table(256, RGBQUAD{9, 9, 9, 9});
  // 0x10008 has 8 in its low 16 bits, and the call is expected to behave as for depth 8.
  ASSERT_EQ(DIB_RGBtoGRAY(im.header(), im.bits(), 0x10008, table.data(), out.data()), 1);
  EXPECT_EQ(out[0], 255);
  EXPECT_EQ(out[1], 76);
  EXPECT_EQ(out[2], 0);
  for (int i = 0; i < 256; ++i) {
    EXPECT_EQ(table[i].rgbRed, i);
    EXPECT_EQ(table[i].rgbBlue, i);
    EXPECT_EQ(table[i].rgbReserved, 0);
  }
  // 24 bits in place: three equal bytes.
  ASSERT_EQ(DIB_RGBtoGRAY(im.header(), im.bits(), 24, nullptr, nullptr), 1);
  EXPECT_EQ(im.px(1, 0)[0], 76);
  EXPECT_EQ(im.px(1, 0)[2], 76);
  // Refusals: 1-bit source, 8 bits without a table, different depths without bits.
  Image mono(3, 2, 1);
  EXPECT_EQ(DIB_RGBtoGRAY(mono.header(), mono.bits(), 8, table.data(), out.data()), 0);
  EXPECT_EQ(DIB_RGBtoGRAY(im.header(), im.bits(), 8, nullptr, out.data()), 0);
  EXPECT_EQ(DIB_RGBtoGRAY(im.header(), im.bits(), 8, table.data(), nullptr), 0);
  EXPECT_EQ(DIB_RGBtoGRAY(im.header(), im.bits(), 16, table.data(), out.data()), 0);
}

TEST(PhotoYcc, DecodingMatrixAndToneTable) {
  Image im(3, 1, 24);
  uint8_t* p = im.bits();
  // Y 0, C1 0, C2 0: blue's linear value is negative.
  p[3] = 100;
  p[4] = 156;
  p[5] = 137;  // a neutral grey: 22256 * 100 / 16384 = 135.8 -> 136 -> table[136]
  p[6] = 255;
  p[7] = 156;
  p[8] = 137;  // 346.4 -> 346 -> 255
  ASSERT_EQ(DIB_TransfromRGB(nullptr, im.header(), im.bits()), 1);
  // The conversion runs in place, so p still points at the pixels. The negative blue value has to
  // end as 0 rather than wrap round.
  EXPECT_EQ(p[0], 0);
  EXPECT_EQ(p[3], 128);
  EXPECT_EQ(p[4], 128);
  EXPECT_EQ(p[5], 128);
  EXPECT_EQ(p[6], 255);
  Image pal(2, 2, 8);
  pal.bits()[0] = 7;
  ASSERT_EQ(DIB_TransfromRGB(nullptr, pal.header(), pal.bits()), 1);
  // For a palette image the pixel indices must stay as they are.
  EXPECT_EQ(pal.bits()[0], 7);
  EXPECT_EQ(DIB_TransfromRGB(nullptr, im.header(), nullptr), 0);
}

TEST(PseudoColor, RampEndsAndChannelCodes) {
  Image im(2, 1, 24);
  std::memset(im.px(1, 0), 255, 3);
  Image out(2, 1, 24);
  // Black must map to black and white to white whichever channel code picks the input, as all of
  // their channels are equal.
  for (int channel : {8, 3, 1, 2, 4}) {
    SCOPED_TRACE(channel);
    ASSERT_EQ(DIB_PseudoColor(nullptr, channel, im.header(), im.bits(), out.header(), out.bits()),
              1);
    EXPECT_EQ(out.px(0, 0)[0], 0);
    EXPECT_EQ(out.px(0, 0)[1], 0);
    EXPECT_EQ(out.px(0, 0)[2], 0);
    EXPECT_EQ(out.px(1, 0)[0], 255);
    EXPECT_EQ(out.px(1, 0)[1], 255);
    EXPECT_EQ(out.px(1, 0)[2], 255);
  }
  // Palette source into 24 bits, and into its own table in place.
  Image pal(2, 1, 8);
  // Red starts to rise at 111 with 7, the first ramp entry, so 130 - 111 = 19 is the index used.
  pal.entry(1)[2] = 130;  // red 130 -> ramps: red A[19] = 138, green 255, blue 0
  pal.bits()[1] = 1;
  ASSERT_EQ(DIB_PseudoColor(nullptr, 1, pal.header(), pal.bits(), out.header(), out.bits()), 1);
  EXPECT_EQ(out.px(1, 0)[2], 138);
  EXPECT_EQ(out.px(1, 0)[1], 255);
  EXPECT_EQ(out.px(1, 0)[0], 0);
  // With null destination bits only the colour table is rewritten; the index in bits()[1] keeps
  // pointing at the changed entry.
  ASSERT_EQ(DIB_PseudoColor(nullptr, 1, pal.header(), pal.bits(), pal.header(), nullptr), 1);
  EXPECT_EQ(pal.entry(1)[2], 138);
  EXPECT_EQ(pal.bits()[1], 1);
  // 1 -> 4 widens the indices; 24 -> 8 is refused.
  Image mono(9, 1, 1), nib(9, 1, 4), eight(2, 1, 8);
  // 0xA0 sets pixels 0 and 2, and 0x80 in the next byte sets pixel 8. At two pixels per byte these
  // are the high nibbles of bytes 0, 1 and 4.
  mono.bits()[0] = 0xA0;
  mono.bits()[1] = 0x80;
  ASSERT_EQ(DIB_PseudoColor(nullptr, 8, mono.header(), mono.bits(), nib.header(), nib.bits()), 1);
  EXPECT_EQ(nib.bits()[0], 0x10);
  EXPECT_EQ(nib.bits()[1], 0x10);
  EXPECT_EQ(nib.bits()[4], 0x10);
  EXPECT_EQ(DIB_PseudoColor(nullptr, 8, im.header(), im.bits(), eight.header(), eight.bits()), 0);
}

TEST(PseudoColor, RampsFollowTheirSequences) {
  // A 256-pixel red ramp through channel 1 reproduces the red, green and blue ramps.
  Image im(256, 1, 24), out(256, 1, 24);
  for (int x = 0; x < 256; ++x) im.px(x, 0)[2] = static_cast<uint8_t>(x);
  ASSERT_EQ(DIB_PseudoColor(nullptr, 1, im.header(), im.bits(), out.header(), out.bits()), 1);
  // The samples sit at the ends of the ramp and around its turns: green starts to rise at 39, blue
  // to fall at 74, red to rise at 111 and green to fall at 149; from 203 green and blue climb
  // together to white.
  const struct {
    int v, r, g, b;
  } cases[] = {{0, 0, 0, 0},        {38, 0, 0, 255},    {39, 0, 7, 255},  {73, 0, 241, 255},
               {74, 0, 248, 248},   {110, 0, 255, 7},   {111, 7, 255, 0}, {147, 255, 255, 0},
               {148, 255, 255, 0},  {149, 255, 250, 0}, {202, 255, 0, 0}, {203, 255, 5, 5},
               {255, 255, 255, 255}};
  for (const auto& c : cases) {
    // Pixel x was given red value x, so the input value doubles as the column.
    EXPECT_EQ(out.px(c.v, 0)[2], c.r) << c.v;
    EXPECT_EQ(out.px(c.v, 0)[1], c.g) << c.v;
    EXPECT_EQ(out.px(c.v, 0)[0], c.b) << c.v;
  }
}

TEST(ChannelRgb, KeepOrGrey) {
  Image im(2, 1, 24);
  im.px(0, 0)[0] = 10;
  im.px(0, 0)[1] = 20;
  im.px(0, 0)[2] = 30;
  // Larger than the source in both directions, so the pixels outside the overlap can be checked at
  // the end.
  Image out(3, 2, 24);
  // Code 3 keeps green and red where they are and clears blue, even with the following argument 0.
  ASSERT_EQ(DIB_GetChannelRGB(nullptr, 3, 0, im.header(), im.bits(), out.header(), out.bits()), 1);
  EXPECT_EQ(out.px(0, 0)[0], 0);
  EXPECT_EQ(out.px(0, 0)[1], 20);
  EXPECT_EQ(out.px(0, 0)[2], 30);
  // For code 2 that argument decides: 0 copies the green byte into all three channels, 1 leaves
  // green in place and clears the others.
  ASSERT_EQ(DIB_GetChannelRGB(nullptr, 2, 0, im.header(), im.bits(), out.header(), out.bits()), 1);
  EXPECT_EQ(out.px(0, 0)[0], 20);
  EXPECT_EQ(out.px(0, 0)[1], 20);
  EXPECT_EQ(out.px(0, 0)[2], 20);
  ASSERT_EQ(DIB_GetChannelRGB(nullptr, 2, 1, im.header(), im.bits(), out.header(), out.bits()), 1);
  EXPECT_EQ(out.px(0, 0)[0], 0);
  EXPECT_EQ(out.px(0, 0)[1], 20);
  EXPECT_EQ(out.px(0, 0)[2], 0);
  // Only the overlap is written.
  EXPECT_EQ(out.px(0, 1)[1], 0);
  // Column 2 lies beyond the source's width of 2, and row 1 above lies beyond its single row; both
  // keep their zeros.
  EXPECT_EQ(out.px(2, 0)[1], 0);
  Image eight(2, 1, 8);
  EXPECT_EQ(DIB_GetChannelRGB(nullptr, 2, 0, im.header(), im.bits(), eight.header(), eight.bits()),
            0);
}

}  // namespace

}  // namespace conversions_test
