// Fixed thresholds, the P-tile method and Otsu's method (against a brute-force search).
#include <gtest/gtest.h>

#include <vector>

#include "colorspace.h"
#include "dib_images.h"
#include "ditherkit.h"

namespace threshold_test {  // one unity batch may hold several test files

using dibtest::Dib;
using dibtest::Quad;

namespace {

// A 256-pixel 8-bit grey ramp (values 0..255), judged by its blue component.
struct Ramp {
  // One pixel per value, so column v of a result tells directly how value v was judged.
  Dib dib{256, 1, 8};
  Ramp() {
    for (int i = 0; i < 256; ++i) {
      dib.Table()[i] = Quad(i, i, i);
      dib.SetIndex(i, 0, i);
    }
  }
};

TEST(Threshold, TypesAndAdjustedLevels) {
  struct Case {
    unsigned t;
    int type;
    int lo, hi;
  };  // white exactly for values lo..hi
  // Levels that would leave one side empty are moved until at least one value falls on each side:
  // 300 with THRESHOLD_GREATER acts as 254, and 0 with THRESHOLD_LESS acts as 1. The level is
  // unsigned, so 0xFFFFFFFF counts as huge and not as -1. Type 7 behaves like THRESHOLD_GREATER.
  const Case cases[] = {{300, THRESHOLD_GREATER, 255, 255},
                        {0xFFFFFFFFu, THRESHOLD_GREATER, 255, 255},
                        {0, THRESHOLD_LESS, 0, 0},
                        {1000, THRESHOLD_GREATEREQUAL, 255, 255},
                        {128, THRESHOLD_GREATEREQUAL, 128, 255},
                        {127, THRESHOLD_GREATER, 128, 255},
                        {127, 7, 128, 255},
                        {100, THRESHOLD_LESS, 0, 99},
                        {100, THRESHOLD_LESSEQUAL, 0, 100},
                        {300, THRESHOLD_LESSEQUAL, 0, 254},
                        {0, THRESHOLD_GREATEREQUAL, 1, 255},
                        {0, THRESHOLD_GREATER, 1, 255}};
  Ramp r;
  for (const Case& c : cases) {
    Dib dst(256, 1, 1);
    ASSERT_EQ(DIB_Threshold(r.dib.header, r.dib.bits, 1, c.t, c.type, dst.header, dst.bits), 1);
    for (int v = 0; v < 256; ++v)
      ASSERT_EQ(dst.Index(v, 0), (v >= c.lo && v <= c.hi) ? 1 : 0)
          << c.t << " " << c.type << " " << v;
    EXPECT_EQ(dst.Table()[1].rgbGreen, 255);
  }
}

TEST(Threshold, InPlaceDepthsAndRefusals) {
  Dib four(9, 2, 4);
  for (int i = 0; i < 16; ++i) four.Table()[i] = Quad(i * 17, i * 17, i * 17);
  // The top row counts up from 0 to 8 and the lower one down from 15 to 7, so mixing up the rows
  // would change the result.
  for (int x = 0; x < 9; ++x) four.SetIndex(x, 0, x), four.SetIndex(x, 1, 15 - x);
  Dib sep(9, 2, 4);
  ASSERT_EQ(DIB_Threshold(four.header, four.bits, 1, 100, 0, sep.header, sep.bits), 1);
  // In place must come second, because it overwrites the picture that the separate run reads.
  ASSERT_EQ(DIB_Threshold(four.header, four.bits, 1, 100, 0, four.header, nullptr), 1);
  EXPECT_EQ(std::memcmp(sep.bits, four.bits, static_cast<size_t>(sep.Stride() * 2)), 0);
  // Entry 6 has the value 102 and is the first above 100; entry 5 has 85 and stays black.
  for (int x = 0; x < 9; ++x) EXPECT_EQ(four.Index(x, 0), x * 17 > 100 ? 1 : 0);
  Dib d32(9, 2, 32);
  ASSERT_EQ(DIB_Threshold(sep.header, sep.bits, 0, 0, 0, d32.header, d32.bits), 1);
  Dib wrong(8, 2, 8);
  EXPECT_EQ(DIB_Threshold(sep.header, sep.bits, 0, 0, 0, wrong.header, wrong.bits), 0);
  EXPECT_EQ(DIB_Threshold(sep.header, sep.bits, 0, 0, 0, d32.header, nullptr), 0);
}

TEST(PtileMethod, UniformImageAndFractions) {
  Dib img(10, 10, 24);
  img.Fill(200, 200, 200);
  const int32_t* f = DIB_GetYCbCrLut()->rgbToYcc;
  const int lum = (f[200] + f[256 + 200] + f[512 + 200]) >> 16;
  // Fractions are fixed point with 65536 as 1.0, so blue and luminance ask for one half. Red and
  // green lie outside the range on either side and must still give a usable level.
  ChannelFractions p{0, 70000, -5, 32768, 32768};
  ChannelThresholds t{-7, -1, -2, -3, -4};
  ASSERT_EQ(DIB_PtileMethod(img.header, img.bits, nullptr, nullptr, &p, 0, &t), 1);
  EXPECT_EQ(t.reserved, -7);
  // All pixels sit in bin 200, so that is where the fraction is reached, and the level returned is
  // one below it. A greater-than test at 199 then turns these pixels white, as the DIB_Threshold
  // call further down confirms.
  EXPECT_EQ(t.red, 199);
  EXPECT_EQ(t.green, 199);
  EXPECT_EQ(t.blue, 199);
  EXPECT_EQ(t.luminance, lum - 1);
  Dib out(10, 10, 1);
  ASSERT_EQ(DIB_Threshold(img.header, img.bits, 1, t.blue, 0, out.header, out.bits), 1);
  for (int x = 0; x < 10; ++x) EXPECT_EQ(out.Index(x, 3), 1);

  // With a channel flag only that channel is written and the others keep their values; flag 0,
  // used above, asks for all four.
  ChannelThresholds only{0, 11, 22, 33, 44};
  ASSERT_EQ(
      DIB_PtileMethod(img.header, img.bits, nullptr, nullptr, &p, HISTCHANNEL_LUMINANCE, &only), 1);
  EXPECT_EQ(only.red, 11);
  EXPECT_EQ(only.green, 22);
  EXPECT_EQ(only.blue, 33);
  EXPECT_EQ(only.luminance, lum - 1);
  EXPECT_EQ(DIB_PtileMethod(img.header, img.bits, nullptr, nullptr, &p, 0, nullptr), 0);
}

TEST(PtileMethod, RecordModesAndExtremes) {
  std::vector<int32_t> h(16, 0), cum(16, 0);
  h[0] = 60;
  h[9] = 40;
  // The record states the total of 100, matching 60 + 40, and supplies counts for blue only.
  // Channels with a null array are left out.
  HistogramRecord rec{28, 100, 16, nullptr, nullptr, &h[0], nullptr};
  ChannelFractions p{0, 0, 0, 0x8000, 0};
  ChannelThresholds t{0, 5, 5, 5, 5};
  ASSERT_EQ(DIB_PtileMethod(nullptr, nullptr, &rec, nullptr, &p, 0, &t), 1);
  // Bin 0 holds 60 of the 100, more than the half asked for. One below it would be -1, so the
  // level stops at 0.
  EXPECT_EQ(t.blue, 0);  // bin 0 alone holds the fraction
  EXPECT_EQ(t.red, 5);   // no array in the record
  p.blue = 0xC000;       // 0.75: reached at bin 9
  ASSERT_EQ(DIB_PtileMethod(nullptr, nullptr, &rec, nullptr, &p, HISTCHANNEL_BLUE, &t), 1);
  // Three quarters means 75 pixels: bin 0 has only 60, bin 9 brings the sum to 100, and one less
  // than 9 is 8.
  EXPECT_EQ(t.blue, 8);
  p.blue = 65536;  // 1.0 is only reached at the last bin
  h[9] = 0;
  h[15] = 40;
  ASSERT_EQ(DIB_PtileMethod(nullptr, nullptr, &rec, nullptr, &p, HISTCHANNEL_BLUE, &t), 1);
  EXPECT_EQ(t.blue, 14);
  // Cumulative mode takes the counts as they are.
  for (int i = 0; i < 16; ++i) cum[static_cast<size_t>(i)] = i < 4 ? 10 * i : 100;
  HistogramRecord crec{28, 100, 16, &cum[0], nullptr, nullptr, nullptr};
  p.red = 0x8000;
  ASSERT_EQ(DIB_PtileMethod(nullptr, nullptr, nullptr, &crec, &p, 0, &t), 1);
  // Half of 100 is first reached at bin 4, where the count jumps from 30 to 100. Summing these
  // counts again would pass 50 at bin 3 already and give 2.
  EXPECT_EQ(t.red, 3);
  // A record without a single channel array offers nothing to work on, so the call fails.
  HistogramRecord empty{28, 100, 16, nullptr, nullptr, nullptr, nullptr};
  EXPECT_EQ(DIB_PtileMethod(nullptr, nullptr, &empty, nullptr, &p, 0, &t), 0);
  EXPECT_EQ(DIB_PtileMethod(nullptr, nullptr, nullptr, nullptr, &p, 0, &t), 0);
}

// Otsu's level by brute force in exact integer arithmetic: maximise
// n0 * n1 * (mu0 - mu1)^2, i.e. (n1 * s0 - n0 * s1)^2 / (n0 * n1).
int OtsuBrute(const std::vector<int32_t>& h) {
  const int bins = static_cast<int>(h.size());
  long double best = -1;
  int level = 0;
  // Bins up to and including k form the lower class. Stopping at bins - 2 leaves at least one bin
  // for the upper class.
  for (int k = 0; k <= bins - 2; ++k) {
    long double n0 = 0, n1 = 0, s0 = 0, s1 = 0;
    for (int i = 0; i < bins; ++i) {
      if (i <= k)
        n0 += h[static_cast<size_t>(i)], s0 += (long double)i * h[static_cast<size_t>(i)];
      else
        n1 += h[static_cast<size_t>(i)], s1 += (long double)i * h[static_cast<size_t>(i)];
    }
    // A split with an empty class has no mean and would divide by zero. If every split is like
    // that, the level stays 0.
    if (n0 == 0 || n1 == 0) continue;
    const long double d = n1 * s0 - n0 * s1;
    const long double score = d * d / (n0 * n1);
    // Splits that differ only by empty bins score the same. The small relative margin keeps
    // rounding noise from passing for an improvement, so the lowest such k wins.
    if (score > best * (1 + 1e-12L)) best = score, level = k;
  }
  return level;
}

TEST(OtsuMethod, TwoLevelsUniformAnd32Bits) {
  Dib img(10, 4, 8);
  for (int i = 0; i < 256; ++i) img.Table()[i] = Quad(i, i, i);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 10; ++x) img.SetIndex(x, y, y < 3 ? 50 : 200);
  ChannelThresholds t{0, -1, -1, -1, -1};
  ASSERT_EQ(DIB_OtsuMethod(img.header, img.bits, nullptr, HISTCHANNEL_RED | HISTCHANNEL_BLUE, &t),
            1);
  // Every split from 50 to 199 separates the two values equally well, and the lowest is returned.
  // Green was not asked for and keeps its -1.
  EXPECT_EQ(t.red, 50);
  EXPECT_EQ(t.blue, 50);
  EXPECT_EQ(t.green, -1);
  Dib flat(5, 5, 24);
  flat.Fill(77, 77, 77);
  ASSERT_EQ(DIB_OtsuMethod(flat.header, flat.bits, nullptr, 0, &t), 1);
  // With a single grey value no split has two filled classes, so the level is 0.
  EXPECT_EQ(t.red, 0);
  EXPECT_EQ(t.luminance, 0);
  Dib d32(5, 5, 32);
  EXPECT_EQ(DIB_OtsuMethod(d32.header, d32.bits, nullptr, 0, &t), 0);
  HistogramRecord empty{28, 25, 256, nullptr, nullptr, nullptr, nullptr};
  EXPECT_EQ(DIB_OtsuMethod(nullptr, nullptr, &empty, 0, &t), 0);
}

TEST(OtsuMethod, AgreesWithBruteForce) {
  uint32_t seed = 99;
  for (int round = 0; round < 40; ++round) {
    // Bin counts run from 2 to 236, so the method cannot rely on 256 bins.
    const int bins = 2 + round * 6;
    std::vector<int32_t> h(static_cast<size_t>(bins));
    int32_t total = 0;
    for (auto& v : h) {
      seed = seed * 1664525u + 1013904223u;
      v = static_cast<int32_t>((seed >> 20) % 500);
      // Other bits of the seed empty about a third of the bins, which creates the gaps and ties
      // where the choice of the lowest level matters.
      if ((seed >> 8) % 3 == 0) v = 0;
      total += v;
    }
    // The total must equal the sum of the counts, which is why it is added up in the loop. The
    // histogram goes in as green, the only channel supplied.
    HistogramRecord rec{28, total, bins, nullptr, &h[0], nullptr, nullptr};
    ChannelThresholds t{};
    ASSERT_EQ(DIB_OtsuMethod(nullptr, nullptr, &rec, 0, &t), 1);
    EXPECT_EQ(t.green, OtsuBrute(h)) << bins;
  }
}

}  // namespace

}  // namespace threshold_test
