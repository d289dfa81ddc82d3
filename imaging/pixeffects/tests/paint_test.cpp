// Spread (with a fixed seed) and oil paint against Python transcriptions, their parameter
// bounds, and two threads giving the results of one after the other.
#include <gtest/gtest.h>

#include <climits>
#include <set>
#include <thread>

#include "fx_test.h"
#include "platform/crt.h"
#include "python_oracle.h"

namespace paint_test {  // one unity batch may hold several test files

using dibtest::Dib;
using fxtest::Table;

namespace {

// Fixes the random effects' seed for one test.
struct FixedSeed {
  explicit FixedSeed(int64_t seed) { fx::FixSeedForTesting(seed); }
  ~FixedSeed() { fx::FixSeedForTesting(-1); }
};

TEST(Spread, OffsetsOfSmallAmountsAreTheBitwiseAnd) {
  // The offsets a pixel can take: (rand() AND (amount + 1)) - (amount + 1) / 2.
  const std::set<int> expect[] = {{-1, 1}, {-1, 0, 1, 2}, {-2, 2}, {-2, -1, 2, 3}};
  for (int amount = 1; amount <= 4; ++amount) {
    std::set<int> seen;
    srand(5);
    for (int i = 0; i < 1000; ++i) seen.insert((rand() & (amount + 1)) - (amount + 1) / 2);
    EXPECT_EQ(seen, expect[amount - 1]) << amount;
  }
  // Amount 1 on a picture whose columns and rows all differ: no pixel keeps its own place
  // unless its move leaves the picture.
  Dib src(32, 32, 24), dst(32, 32, 24);
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 32; ++x) src.SetRGB(x, y, x, y, 0);
  FixedSeed seed(99);
  const SpreadParam one{1};
  ASSERT_EQ(DIB_Spread(0, 0, &one, src.header, src.bits, dst.bits), 1);
  for (int y = 1; y < 31; ++y)
    for (int x = 1; x < 31; ++x) {
      const BYTE* p = dst.Row(y) + 3 * x;
      EXPECT_EQ(std::abs(p[2] - x), 1);
      EXPECT_EQ(std::abs(p[1] - y), 1);
    }
}

TEST(Spread, MatchesTheGeneratorTranscription) {
  const std::string code = std::string(fxtest::kNumpyPrelude) + R"(
def answer(data):
  w, h, amount, seed = struct.unpack('<4i', data[:16])
  a = image(data[16:], w, h)
  state = seed & 0xFFFFFFFF
  def rand():
    nonlocal state
    state = (state * 214013 + 2531011) & 0xFFFFFFFF
    return (state >> 16) & 0x7FFF
  m = amount + 1; half = m >> 1
  o = a.copy()
  for y in range(h):
    for x in range(w):
      dy = (rand() & m) - half
      dx = (rand() & m) - half
      if 0 <= x + dx < w and 0 <= y + dy < h: o[y, x] = a[y + dy, x + dx]
  return emit(o)
)";
  Dib src(23, 17, 24), dst(23, 17, 24);
  fxtest::Randomise(src, 4);
  std::vector<std::string> inputs, ours;
  for (int amount : {1, 2, 5, 12, 999}) {
    FixedSeed seed(1000 + amount);
    const SpreadParam p{amount};
    ASSERT_EQ(DIB_Spread(0, 0, &p, src.header, src.bits, dst.bits), 1);
    inputs.push_back(fxtest::Ints({23, 17, amount, 1000 + amount}) + fxtest::Pixels(src));
    ours.push_back(fxtest::Pixels(dst));
  }
  std::vector<std::optional<std::string>> answers;
  if (!suitetest::PythonTable(code, inputs, &answers)) GTEST_SKIP() << "numpy not available";
  for (size_t i = 0; i < inputs.size(); ++i) EXPECT_EQ(answers[i], ours[i]) << "case " << i;
}

TEST(Spread, BoundsAndLargeAmounts) {
  Dib src(9, 9, 24), a(9, 9, 24), b(9, 9, 24);
  fxtest::Randomise(src, 12);
  FixedSeed seed(7);
  DIB_Spread(0, 0, nullptr, src.header, src.bits, a.bits);
  for (int amount : {1000, 0, -5}) {
    const SpreadParam p{amount};
    ASSERT_EQ(DIB_Spread(0, 3, &p, src.header, src.bits, b.bits), 1);
    EXPECT_EQ(fxtest::Pixels(a), fxtest::Pixels(b)) << amount;
  }
  // The worker called directly with the largest amount: offsets far outside keep the pixel.
  Table s(src), d(b);
  ASSERT_EQ(kqImgSpread(0, INT_MAX, src.header, s, src.header, d), 1);
  Dib one(1, 1, 24), oneOut(1, 1, 24);
  one.Fill(1, 2, 3);
  ASSERT_EQ(DIB_Spread(0, 0, nullptr, one.header, one.bits, oneOut.bits), 1);
  EXPECT_EQ(oneOut.Colour(0, 0), 0x010203u);
  Dib pal(4, 4, 8);
  EXPECT_EQ(DIB_Spread(0, 0, nullptr, pal.header, pal.bits, a.bits), 0);
}

TEST(OilPaint, MatchesDiamondTranscription) {
  const std::string code = std::string(fxtest::kNumpyPrelude) + R"(
def answer(data):
  w, h, r = struct.unpack('<3i', data[:12])
  a = image(data[12:], w, h)
  y_ = luma(a)
  o = a.copy()
  for y in range(r, h - r):
    for x in range(r, w - r):
      count = [0] * 256; best = 0
      order = []
      for k in range(r):
        order += [(y - (r - k), c) for c in range(x - k, x + k + 1)]
        order += [(y + (r - k), c) for c in range(x - k, x + k + 1)]
      order += [(y, c) for c in range(x - r, x + r + 1)]
      for (yy, xx) in order:
        l = y_[yy, xx]; count[l] += 1
        if count[l] > best:
          best = count[l]; o[y, x] = a[yy, xx]
  return emit(o)
)";
  Dib src(21, 16, 24), dst(21, 16, 24);
  fxtest::Randomise(src, 31, 3);
  std::vector<std::string> inputs, ours;
  for (int r : {1, 2, 3, 5}) {
    const OilPaintParam p{r};
    ASSERT_EQ(DIB_ArtPaint(0, 0, &p, src.header, src.bits, dst.bits), 1);
    inputs.push_back(fxtest::Ints({21, 16, r}) + fxtest::Pixels(src));
    ours.push_back(fxtest::Pixels(dst));
  }
  std::vector<std::optional<std::string>> answers;
  if (!suitetest::PythonTable(code, inputs, &answers)) GTEST_SKIP() << "numpy not available";
  for (size_t i = 0; i < inputs.size(); ++i) EXPECT_EQ(answers[i], ours[i]) << "case " << i;
}

TEST(OilPaint, BordersBoundsAndFirstVisitedPixel) {
  // Radius 3 on width 6: every pixel is a border pixel and is copied.
  Dib src(6, 9, 24), dst(6, 9, 24);
  fxtest::Randomise(src, 2);
  const OilPaintParam three{3};
  ASSERT_EQ(DIB_ArtPaint(0, 0, &three, src.header, src.bits, dst.bits), 1);
  EXPECT_EQ(fxtest::Pixels(src), fxtest::Pixels(dst));
  // A diamond of 25 different luminances gives its first visited pixel, (x, y - r).
  Dib d(7, 7, 24), out(7, 7, 24);
  for (int y = 0; y < 7; ++y)
    for (int x = 0; x < 7; ++x) d.SetRGB(x, y, 7 * y + x, 7 * y + x, 7 * y + x);
  ASSERT_EQ(DIB_ArtPaint(0, 0, &three, d.header, d.bits, out.bits), 1);
  EXPECT_EQ(out.Colour(3, 3), d.Colour(3, 0));
  // Out-of-range radii are 3; 50 is kept.
  Dib big(120, 110, 24), a(120, 110, 24), b(120, 110, 24);
  fxtest::Randomise(big, 3, 4);
  DIB_ArtPaint(0, 0, nullptr, big.header, big.bits, a.bits);
  for (int r : {51, 0, -1}) {
    const OilPaintParam p{r};
    ASSERT_EQ(DIB_ArtPaint(0, 0, &p, big.header, big.bits, b.bits), 1);
    EXPECT_EQ(fxtest::Pixels(a), fxtest::Pixels(b)) << r;
  }
  const OilPaintParam fifty{50};
  ASSERT_EQ(DIB_ArtPaint(0, 0, &fifty, big.header, big.bits, b.bits), 1);
  EXPECT_NE(fxtest::Pixels(a), fxtest::Pixels(b));
  EXPECT_EQ(std::memcmp(b.Row(49), big.Row(49), 3 * 120), 0);  // the border band is copied
}

// Calls on different pictures from two threads give what they give one after the other.
TEST(Threads, ConcurrentCallsMatchSequentialOnes) {
  Dib a(160, 120, 24), b(160, 120, 24);
  fxtest::Randomise(a, 1);
  fxtest::Randomise(b, 2);
  const auto run = [](const Dib& src, std::string* out) {
    Dib dst(src.W(), src.H(), 24);
    std::string s;
    for (int type = 0; type < 6; ++type) {
      DIB_Emboss(0, type, nullptr, src.header, src.bits, dst.bits);
      s += fxtest::Pixels(dst);
    }
    DIB_Shade(0, 0, nullptr, src.header, src.bits, dst.bits);
    s += fxtest::Pixels(dst);
    DIB_ArtPaint(0, 0, nullptr, src.header, src.bits, dst.bits);
    s += fxtest::Pixels(dst);
    DIB_Spread(0, 0, nullptr, src.header, src.bits, dst.bits);
    s += fxtest::Pixels(dst);
    DIB_AddNoise(0, 7, nullptr, src.header, src.bits, dst.bits);
    s += fxtest::Pixels(dst);
    const CanvasParam c{7};
    DIB_Canvas(0, 1, &c, src.header, src.bits, dst.header, dst.bits);
    s += fxtest::Pixels(dst);
    *out = s;
  };
  FixedSeed seed(42);
  std::string seqA, seqB, parA, parB;
  run(a, &seqA);
  run(b, &seqB);
  std::thread ta(run, std::cref(a), &parA), tb(run, std::cref(b), &parB);
  ta.join();
  tb.join();
  EXPECT_EQ(seqA, parA);
  EXPECT_EQ(seqB, parB);
}

}  // namespace

}  // namespace paint_test
