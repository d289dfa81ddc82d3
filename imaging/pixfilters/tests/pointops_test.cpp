/*
 * Checks the filters that change pixel values in place: brightness, contrast, solarising,
 * negation, normalising and the like. They come in two forms, one taking the pixel block and one
 * taking an array of row pointers, which Rows builds. Exact values are pinned for the special
 * parameters, whole curves are compared with numpy, and the last test covers pictures that must be
 * refused. As each call overwrites its input, the tests refill or rebuild a picture wherever the
 * next result depends on it.
 */
#include <cmath>
#include <limits>

#include "filter_support.h"

namespace pointops_test {  // one unity batch may hold several test files

using filtertest::Image;

namespace {

const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

// A 256 x 1 picture whose pixel i has blue i, green 255 - i, red (i * 7) % 256.
Image Ramp() {
  // Since 7 is odd, i * 7 modulo 256 also takes each value once. Every channel thus holds all 256
  // values, and one run tests a complete value table.
  Image im(256, 1, 24);
  for (int i = 0; i < 256; ++i) im.Set(i, 0, (i * 7) % 256, 255 - i, i);
  return im;
}

// Row pointers, top line first, into the picture's own block. They are valid only while that block
// stays in place, so they must be taken again after another picture is assigned to im.
std::vector<BYTE*> Rows(Image& im) {
  std::vector<BYTE*> rows;
  for (int y = 0; y < im.H(); ++y) rows.push_back(im.At(0, y));
  return rows;
}

TEST(PointOps, PinnedValues) {
  Image im(1, 1, 24);
  im.Set(0, 0, 130, 200, 100);
  ASSERT_EQ(DIB_ArtColor(0, 0, im.header(), im.bits()), 1);
  EXPECT_EQ(im.Pixels(), std::string("\x9b\xc8\x82", 3));  // 155, 200, 130
  im.Set(0, 0, 130, 200, 100);
  // Every channel is inverted here: 255 - 100, 255 - 200 and 255 - 130.
  ASSERT_EQ(DIB_ArtColor(0, 1, im.header(), im.bits()), 1);
  EXPECT_EQ(im.Pixels(), std::string("\x9b\x37\x7d", 3));  // 155, 55, 125

  Image two(2, 1, 24);
  two.Set(0, 0, 30, 20, 10);
  two.Set(1, 0, 40, 40, 40);
  auto rows = Rows(two);
  // With 1 as second argument the coloured pixel stays as it is and the grey one is inverted, 255
  // - 40 = 215 = 0xd7.
  ASSERT_EQ(kqImgNegate(0, 1, two.header(), rows.data()), 1);
  EXPECT_EQ(two.Pixels(), std::string("\x0a\x14\x1e\xd7\xd7\xd7", 6));

  // Brightness: null adds 50, 250 is taken as 100, 0 and NaN change nothing.
  struct {
    const double* record;
    int expect;
  } bright[] = {{nullptr, 150},
                {new double(250), 200},
                {new double(0), 100},
                {new double(kNaN), 100},
                {new double(-30), 70}};
  for (auto& c : bright) {
    // The previous record changed the pixel, so each one starts again from 100.
    im.Fill(100, 100, 100);
    ASSERT_EQ(DIB_Brightness(0, 0, c.record, im.header(), im.bits()), 1);
    EXPECT_EQ(im.At(0, 0)[0], c.expect);
    delete c.record;
  }
  // Contrast mode 1: 100 thresholds at 128, -100 gives 128 everywhere, 0 changes nothing.
  Image r = Ramp();
  double p = 100;
  ASSERT_EQ(DIB_Contrast(0, 1, &p, r.header(), r.bits()), 1);
  for (int i = 0; i < 256; ++i) EXPECT_EQ(r.At(i, 0)[0], i < 128 ? 0 : 255) << i;
  p = -100;
  // The input is now only 0 and 255, which does not matter: at -100 the line runs from 128 to 256
  // - 128 = 128, so it is flat.
  ASSERT_EQ(DIB_Contrast(0, 1, &p, r.header(), r.bits()), 1);
  for (int i = 0; i < 256; ++i) EXPECT_EQ(r.At(i, 0)[0], 128);
  r = Ramp();
  p = 0;
  ASSERT_EQ(DIB_Contrast(0, 1, &p, r.header(), r.bits()), 1);
  EXPECT_EQ(r.Pixels(), Ramp().Pixels());
  // Solarise at 100 % inverts every value above 0.
  rows = Rows(r);
  // The threshold is 100 * 256 / 100 = 256, which wraps to 0 in eight bits. Only values above it
  // are inverted, so 0 stays 0, and 255 becomes 0 as well.
  ASSERT_EQ(kqImgSolarize(0, 100, r.header(), rows.data()), 1);
  for (int i = 0; i < 256; ++i) EXPECT_EQ(r.At(i, 0)[0], i > 0 ? 255 - i : 0);
  // Brightness 20 with contrast 0 rounds; both 0 return at once.
  im.Fill(100, 100, 100);
  ASSERT_EQ(DIB_BrightConCorrect(0, 20, 0, im.header(), im.bits()), 1);
  EXPECT_EQ(im.At(0, 0)[0], 120);
  ASSERT_EQ(DIB_BrightConCorrect(0, 0, 0, im.header(), im.bits()), 1);
  EXPECT_EQ(im.At(0, 0)[0], 120);
}

TEST(PointOps, NormalizeStretchesPercentilesToZeroAnd254) {
  Image im(10, 10, 24);
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 10; ++x) {
      const int v = y < 5 ? 60 : 180;
      im.Set(x, y, v, v, v);
    }
  // With a null record the levels come from the picture: half the pixels are 60 and half 180,
  // which go to the two ends, 0 and 254.
  ASSERT_EQ(DIB_Normalize(0, 0, nullptr, im.header(), im.bits()), 1);
  EXPECT_EQ(im.At(0, 0)[0], 0);
  EXPECT_EQ(im.At(0, 9)[1], 254);
  // A single level is left alone with 0.
  im.Fill(77, 77, 77);
  ASSERT_EQ(DIB_Normalize(0, 0, nullptr, im.header(), im.bits()), 0);
  EXPECT_EQ(im.At(3, 3)[2], 77);
  // Caller counts summing past 32 bits are added in 64 bits: lo 10, hi 200.
  std::vector<int32_t> counts(256, 0);
  // The two counts add up to 4294967294, more than an int32_t can hold.
  counts[10] = counts[200] = 0x7FFFFFFF;
  NormalizeParam rec{256, counts.data()};
  im.Fill(105, 105, 105);
  ASSERT_EQ(DIB_Normalize(0, 0, &rec, im.header(), im.bits()), 1);
  // (105 - 10) * 254 / (200 - 10) = 127. The picture itself has the single level 105, which would
  // be refused, so this also shows that the caller's counts are used.
  EXPECT_EQ(im.At(0, 0)[0], 95 * 254 / 190);
}

TEST(PointOps, NonFiniteValuesReachTheConversionsSafely) {
  Image r = Ramp();
  auto rows = Rows(r);
  // NaN levels: every value becomes 0; +inf levels: 255.
  ASSERT_EQ(kqImgBrightnessCorrect(0, kNaN, r.header(), rows.data()), 1);
  // 256 pixels of three bytes. The following calls work on this result, which is fine because
  // their expected output does not depend on the input.
  EXPECT_EQ(r.Pixels(), std::string(768, '\0'));
  ASSERT_EQ(kqImgBrightnessCorrect(0, kInf, r.header(), rows.data()), 1);
  EXPECT_EQ(r.Pixels(), std::string(768, '\xff'));
  ASSERT_EQ(kqImgContrastCorrect(0, kNaN, r.header(), rows.data()), 1);
  EXPECT_EQ(r.Pixels(), std::string(768, '\0'));
  // From here to the solarising call only the return value is checked, not the pixels.
  ASSERT_EQ(kqImgBrightConCorrect(0, kNaN, kNaN, r.header(), rows.data()), 1);
  ASSERT_EQ(kqImgBrightConCorrect(0, -kInf, 50, r.header(), rows.data()), 1);
  ASSERT_EQ(kqImgSolarize(0, kInf, r.header(), rows.data()), 1);
  // The in-place entry takes NaN as -100 when the other value is not 0.
  Image a = Ramp(), b = Ramp();
  ASSERT_EQ(DIB_BrightConCorrect(0, kNaN, 30, a.header(), a.bits()), 1);
  ASSERT_EQ(DIB_BrightConCorrect(0, -100, 30, b.header(), b.bits()), 1);
  EXPECT_EQ(a.Pixels(), b.Pixels());
}

// The curves against the formulas, evaluated independently in numpy.
TEST(PointOps, CurvesMatchNumpyFormulas) {
  // Each operation builds a table t of 256 values and applies it to all three channels with
  // t[img]. The function line goes through (x1, y1) and (x2, y2); it is flat at y1 when y2 is not
  // above y1, and a step from 0 to 255 when x2 is not above x1.
  const char* ref = R"PY(
def line(i, x1, x2, y1, y2):
    if not (y2 - y1 > 0): return np.full(256, y1, float)
    if x2 - x1 > 0: return y1 + (y2 - y1) / (x2 - x1) * (i - x1)
    return np.where(i < x1, 0.0, 255.0)
def reference(img, p):
    i = np.arange(256, dtype=float)
    op, v = p['op'], p.get('v', 0.0)
    if op == 'earth':
        t = np.where(i < 64, 255 - 4 * i, np.where(i < 192, 2 * (i - 64), 255 - 4 * (i - 192)))
    elif op in ('sol', 'solinv'):
        th = int(v * 256 / 100) & 255
        t = np.where((i > th) if op == 'sol' else (i <= th), 255 - i, i)
    elif op == 'bright':
        t = np.floor(np.clip(i + v, 0, 255))
    elif op == 'contrast':
        d = v / 100 * 128
        t = line(i, d, 256 - d, 0, 255) if v > 0 else line(i, 0, 255, abs(d), 256 - abs(d))
        t = np.floor(np.clip(t, 0, 255))
    elif op == 'bc':
        b, c = v, p['c']
        d = c / 100 * 128
        if c == 0: t = i + b
        elif c > 0: t = line(i, d - b, 256 - d - b, 0, 255)
        else: t = line(i, 0, 255, abs(d) + b, 256 - abs(d) + b)
        t = np.floor(np.clip(t + 0.5, 0, 255))
    return t.astype(np.int64)[img]
)PY";
  // A case gives its parameters twice, in the JSON for Python and in the lambda for the filter,
  // and the two must be kept equal. The lambdas capture nothing, so they convert to plain function
  // pointers.
  struct C {
    const char* json;
    int (*run)(BITMAPINFOHEADER*, BYTE**);
  };
  // Some traced values: solarising at 37.5 has the threshold 37.5 * 256 / 100 = 96, and brightness
  // -33.7 turns 100 into 66.3 and then 66. In the last case d = 128, so both ends of the line fall
  // on 128 - 300 = -172 and every value lies past the step and becomes 255.
  const C cases[] = {
      {R"({"op":"earth"})", [](BITMAPINFOHEADER* h, BYTE** r) { return kqImgEarth(0, h, r); }},
      {R"({"op":"sol","v":37.5})",
       [](BITMAPINFOHEADER* h, BYTE** r) { return kqImgSolarize(0, 37.5, h, r); }},
      {R"({"op":"solinv","v":50})",
       [](BITMAPINFOHEADER* h, BYTE** r) { return kqImgSolarizeInv(0, 50, h, r); }},
      {R"({"op":"bright","v":-33.7})",
       [](BITMAPINFOHEADER* h, BYTE** r) { return kqImgBrightnessCorrect(0, -33.7, h, r); }},
      {R"({"op":"contrast","v":37})",
       [](BITMAPINFOHEADER* h, BYTE** r) { return kqImgContrastCorrect(0, 37, h, r); }},
      {R"({"op":"contrast","v":-61})",
       [](BITMAPINFOHEADER* h, BYTE** r) { return kqImgContrastCorrect(0, -61, h, r); }},
      {R"({"op":"bc","v":20,"c":45})",
       [](BITMAPINFOHEADER* h, BYTE** r) { return kqImgBrightConCorrect(0, 20, 45, h, r); }},
      {R"({"op":"bc","v":-15,"c":-30})",
       [](BITMAPINFOHEADER* h, BYTE** r) { return kqImgBrightConCorrect(0, -15, -30, h, r); }},
      {R"({"op":"bc","v":300,"c":100})",
       [](BITMAPINFOHEADER* h, BYTE** r) { return kqImgBrightConCorrect(0, 300, 100, h, r); }},
  };
  std::vector<std::string> inputs;
  for (const C& c : cases) {
    Image im = Ramp();
    inputs.push_back(filtertest::Case(c.json, im));
  }
  auto answers = filtertest::Oracle(ref, inputs);
  if (answers.empty()) GTEST_SKIP() << "python3 with numpy not available";
  for (size_t k = 0; k < std::size(cases); ++k) {
    SCOPED_TRACE(cases[k].json);
    // A fresh ramp equal to the one sent to Python, since the filter overwrites it.
    Image im = Ramp();
    auto rows = Rows(im);
    ASSERT_EQ(cases[k].run(im.header(), rows.data()), 1);
    ASSERT_TRUE(answers[k].has_value());
    EXPECT_EQ(im.Pixels(), *answers[k]);
  }
}

TEST(PointOps, SCurvePushesValuesAwayFromTheMiddle) {
  Image im(3, 1, 24);
  im.Set(0, 0, 64, 64, 64);
  im.Set(1, 0, 192, 192, 192);
  im.Set(2, 0, 200, 100, 50);
  int more = 1;
  // Mode 0 is handed an int through the pointer, whereas the mode 1 calls pass a double.
  ASSERT_EQ(DIB_Contrast(0, 0, &more, im.header(), im.bits()), 1);
  // v = 0.251: the S-curve gives (sin(-0.249 pi) + 1) / 2 = 0.1471, halfway 0.1991 -> 50.
  EXPECT_EQ(im.At(0, 0)[0], 50);
  // v = 0.753: the curve gives (sin(0.253 pi) + 1) / 2 = 0.857, halfway 0.805, and 0.805 * 255 is
  // 205 after truncation.
  EXPECT_EQ(im.At(1, 0)[0], 205);
  // Hue and saturation stay: red stays the largest channel, blue the smallest.
  EXPECT_GT(im.At(2, 0)[2], 200);
  EXPECT_LT(im.At(2, 0)[0], im.At(2, 0)[1]);
}

TEST(PointOps, RefusesWhatTheyCannotChange) {
  Image grey(4, 4, 8);
  grey.bits()[0] = 9;
  // The copy covers the whole block, header and colour table included, so a refused call may not
  // touch those either.
  const std::vector<uint8_t> before = grey.block;
  double p = 30;
  EXPECT_EQ(DIB_ArtColor(0, 1, grey.header(), grey.bits()), 0);
  EXPECT_EQ(DIB_Brightness(0, 0, &p, grey.header(), grey.bits()), 0);
  EXPECT_EQ(DIB_Contrast(0, 1, &p, grey.header(), grey.bits()), 0);
  EXPECT_EQ(DIB_BrightConCorrect(0, 5, 5, grey.header(), grey.bits()), 0);
  EXPECT_EQ(DIB_Normalize(0, 0, nullptr, grey.header(), grey.bits()), 0);
  EXPECT_EQ(grey.block, before);
  Image im(2, 2, 24);
  EXPECT_EQ(DIB_ArtColor(0, 1, nullptr, im.bits()), 0);
  EXPECT_EQ(DIB_ArtColor(0, 1, im.header(), nullptr), 0);
  // A negative height marks a top-down picture, which is refused even though its depth is right.
  Image topDown(2, -2, 24);
  EXPECT_EQ(DIB_ArtColor(0, 1, topDown.header(), topDown.bits()), 0);
}

}  // namespace

}  // namespace pointops_test
