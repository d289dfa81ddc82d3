/*
 * Checks the statistics functions against plain recomputations over small images and against cases
 * worked out by hand. Random images come from fixed seeds, so a failure can be repeated, and their
 * pixels are decoded here by separate code instead of through ImageView. Output arrays and records
 * are mostly filled beforehand with marker values such as -7, -1 or 9, which show whether a
 * refused or unselected result was left untouched. The refusal cases also pin down the order of
 * the checks, such as bins being cleared before a depth is refused.
 */
#include <pixstats.h>
#include <colorspace.h>
#include <packed_dib.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

namespace pixstats_test {  // one unity batch may hold several test files

namespace {

struct Image : dibtest::PackedDib {
  using PackedDib::PackedDib;
  // Pixel x of line y counted from the top.
  uint8_t* at(int x, int y) {
    const int h = header()->biHeight;
    // The byte offset is right only for whole-byte depths. At 1 or 4 bits the division gives 0 and
    // x would have no effect.
    return bits() + static_cast<size_t>(h - 1 - y) * stride + x * (header()->biBitCount / 8);
  }
  void set(int x, int y, int r, int g, int b) {
    uint8_t* p = at(x, y);
    p[0] = static_cast<uint8_t>(b);
    p[1] = static_cast<uint8_t>(g);
    p[2] = static_cast<uint8_t>(r);
  }
};

// Uses the library's own table, so the tests check how the entries are picked and added, not the
// values in the table.
int Luma(int r, int g, int b) {
  const int32_t* f = DIB_GetYCbCrLut()->rgbToYcc;
  return (f[r] + f[256 + g] + f[512 + b]) >> 16;
}

Image RandomImage(int w, int h, int bits, unsigned seed) {
  Image im(w, h, bits);
  std::mt19937 rng(seed);
  // Starts after the 40-byte header, so a palette is randomised along with the pixels and the row
  // padding.
  for (auto it = im.block.begin() + 40; it != im.block.end(); ++it)
    *it = static_cast<uint8_t>(rng());
  return im;
}

// The arrays start at -7, which no count can produce. The order of the members matters: g, b and y
// copy r, and rec takes the addresses of all four. A copied Bins would still have rec pointing at
// the arrays of the first one.
struct Bins {
  std::vector<int32_t> r = std::vector<int32_t>(256, -7), g = r, b = r, y = r;
  HistogramRecord rec{28, 0, 256, r.data(), g.data(), b.data(), y.data()};
};

TEST(Histogram, MatchesDirectCountAtEveryDepth) {
  for (int bits : {1, 4, 8, 24, 32}) {
    SCOPED_TRACE(bits);
    Image im = RandomImage(13, 7, bits, 11u + bits);
    Bins h;
    ASSERT_EQ(DIB_Histogram(im.header(), im.bits(), &h.rec), 1);
    std::vector<int32_t> r(256), g(256), b(256), y(256);
    for (int row = 0; row < 7; ++row) {
      // Rows are taken in storage order, which is enough because a histogram does not depend on
      // pixel order.
      const uint8_t* line = im.bits() + row * im.stride;
      for (int x = 0; x < 13; ++x) {
        const uint8_t* c;
        if (bits == 24)
          c = line + 3 * x;
        else if (bits == 32)
          c = line + 4 * x;
        else {
          const int per = 8 / bits;
          // The leftmost pixel sits in the highest bits. At 1 bit, x = 9 is in byte 1 and is
          // shifted down by 6; at 4 bits, an even x takes the high half.
          const int idx = (line[x / per] >> ((per - 1 - x % per) * bits)) & ((1 << bits) - 1);
          c = im.entry(idx);
        }
        ++r[c[2]];
        ++g[c[1]];
        ++b[c[0]];
        ++y[Luma(c[2], c[1], c[0])];
      }
    }
    EXPECT_EQ(h.r, r);
    EXPECT_EQ(h.g, g);
    EXPECT_EQ(h.b, b);
    EXPECT_EQ(h.y, y);
    // 13 x 7 pixels. The odd width leaves unused bits or padding bytes at the depths below 32,
    // which must not be counted.
    EXPECT_EQ(h.rec.total, 91);
  }
}

TEST(Histogram, WhiteImage) {
  Image im(2, 2, 24);
  std::memset(im.bits(), 255, static_cast<size_t>(im.stride) * 2);
  Bins h;
  ASSERT_EQ(DIB_Histogram(im.header(), im.bits(), &h.rec), 1);
  EXPECT_EQ(h.r[255], 4);
  EXPECT_EQ(h.g[255], 4);
  EXPECT_EQ(h.b[255], 4);
  // White has to land in the last bin, the upper end of what the luminance may reach.
  EXPECT_EQ(h.y[255], 4);
  EXPECT_EQ(h.rec.total, 4);
}

TEST(Histogram, Refusals) {
  Image im(2, 2, 24);
  Bins h;
  // The wrong count is refused before the bins are cleared, so the marker survives.
  h.rec.count = 255;
  EXPECT_EQ(DIB_Histogram(im.header(), im.bits(), &h.rec), 0);
  EXPECT_EQ(h.r[0], -7);  // untouched
  h.rec.count = 256;
  // Here the count is right and only the depth is refused, which happens after the clearing.
  Image sixteen(2, 2, 16);
  EXPECT_EQ(DIB_Histogram(sixteen.header(), sixteen.bits(), &h.rec), 0);
  EXPECT_EQ(h.r[0], 0);  // cleared
  // A negative height marks a top-down bitmap.
  Image topDown(2, -2, 24);
  EXPECT_EQ(DIB_Histogram(topDown.header(), topDown.bits(), &h.rec), 0);
  EXPECT_EQ(DIB_Histogram(im.header(), nullptr, &h.rec), 0);
  EXPECT_EQ(DIB_Histogram(im.header(), im.bits(), nullptr), 0);
  // Null channels are simply not counted.
  HistogramRecord onlyRed{28, 0, 256, h.r.data(), nullptr, nullptr, nullptr};
  EXPECT_EQ(DIB_Histogram(im.header(), im.bits(), &onlyRed), 1);
  // Nothing was drawn into im, so its four pixels are expected to have red 0.
  EXPECT_EQ(h.r[0], 4);
}

TEST(CumulaHisto, OfARecordAndOfAnImage) {
  // With 1 in each bin, the sum at bin i must be i + 1.
  std::vector<int32_t> ones(256, 1), sums(256, 0);
  HistogramRecord src{28, 256, 256, ones.data(), nullptr, nullptr, nullptr};
  HistogramRecord cum{28, 0, 256, sums.data(), nullptr, nullptr, nullptr};
  ASSERT_EQ(DIB_CumulaHisto(nullptr, nullptr, &src, &cum), 1);
  for (int i = 0; i < 256; ++i) EXPECT_EQ(sums[i], i + 1);
  // The total is copied from src, not worked out from the bins.
  EXPECT_EQ(cum.total, 256);

  Image im = RandomImage(9, 5, 8, 3);
  Bins h;
  ASSERT_EQ(DIB_Histogram(im.header(), im.bits(), &h.rec), 1);
  std::vector<int32_t> cy(256, 0);
  // Only luminance is wanted, which also exercises the null channels on the way through the
  // temporary histogram.
  HistogramRecord cumY{28, 0, 256, nullptr, nullptr, nullptr, cy.data()};
  ASSERT_EQ(DIB_CumulaHisto(im.header(), im.bits(), nullptr, &cumY), 1);
  int32_t run = 0;
  for (int i = 0; i < 256; ++i) {
    run += h.y[i];
    EXPECT_EQ(cy[i], run);
  }
  EXPECT_EQ(cumY.total, 45);

  EXPECT_EQ(DIB_CumulaHisto(nullptr, nullptr, nullptr, &cum), 0);
  EXPECT_EQ(DIB_CumulaHisto(nullptr, nullptr, &src, nullptr), 0);
  // Arrays shorter than the sums are refused instead of overrun.
  std::vector<int32_t> shortSums(10, -1);
  // Both ways in need 256 entries, so 10 are too few for the record and for the image alike.
  HistogramRecord small{28, 0, 10, shortSums.data(), nullptr, nullptr, nullptr};
  EXPECT_EQ(DIB_CumulaHisto(nullptr, nullptr, &src, &small), 0);
  EXPECT_EQ(DIB_CumulaHisto(im.header(), im.bits(), nullptr, &small), 0);
  EXPECT_EQ(shortSums[0], -1);
}

TEST(IndexHisto, AddsWithoutClearing) {
  Image im = RandomImage(11, 6, 8, 5);
  std::vector<int32_t> counts(256, 0), direct(256, 0);
  IndexHistogramRecord rec{16, 0, 256, counts.data()};
  ASSERT_EQ(DIB_IndexHisto(im.header(), im.bits(), &rec), 1);
  // At 8 bits the stored byte is itself the index, and the stride steps over the padding.
  for (int y = 0; y < 6; ++y)
    for (int x = 0; x < 11; ++x) ++direct[im.bits()[y * im.stride + x]];
  EXPECT_EQ(counts, direct);
  EXPECT_EQ(rec.total, 66);
  // The second call adds to the first, so each count must be exactly double.
  ASSERT_EQ(DIB_IndexHisto(im.header(), im.bits(), &rec), 1);
  for (int i = 0; i < 256; ++i) EXPECT_EQ(counts[i], 2 * direct[i]);

  Image four(3, 1, 4);
  // Three 4-bit pixels, high half first: 5, 10 and 15. The low half of the second byte lies beyond
  // the width.
  four.bits()[0] = 0x5A;
  four.bits()[1] = 0xF0;
  std::vector<int32_t> c16(16, 0);
  IndexHistogramRecord r16{16, 0, 16, c16.data()};
  ASSERT_EQ(DIB_IndexHisto(four.header(), four.bits(), &r16), 1);
  EXPECT_EQ(c16[5], 1);
  EXPECT_EQ(c16[10], 1);
  EXPECT_EQ(c16[15], 1);
  r16.count = 15;
  EXPECT_EQ(DIB_IndexHisto(four.header(), four.bits(), &r16), 0);
  Image rgb(3, 1, 24);
  // The record claims 256 entries although c16 has 16. The 24-bit depth is refused before counts
  // is touched.
  r16.count = 256;
  EXPECT_EQ(DIB_IndexHisto(rgb.header(), rgb.bits(), &r16), 0);
}

// The -1 marks a statistic that was not written, which works for the mean, the deviations and the
// variance because they cannot be negative.
MomentRecord Blank() { return MomentRecord{40, 3, -1, -1, -1, -1}; }

TEST(Moment, MatchesDirectComputation) {
  for (int bits : {4, 8, 24}) {
    SCOPED_TRACE(bits);
    Image im = RandomImage(17, 9, bits, 100u + bits);
    MomentRecord mean = Blank(), adev = Blank(), sdev = Blank(), var = Blank(), skew = Blank(),
                 kurt = Blank();
    ASSERT_EQ(DIB_Moment(nullptr, im.header(), im.bits(), &mean, &adev, &sdev, &var, &skew, &kurt),
              1);
    // Keeps each channel's values in a list, so that the statistics can be worked out straight
    // from their definitions.
    std::vector<double> ch[4];
    for (int y = 0; y < 9; ++y)
      for (int x = 0; x < 17; ++x) {
        const uint8_t* line = im.bits() + y * im.stride;
        const uint8_t* c = bits == 24  ? line + 3 * x
                           : bits == 8 ? im.entry(line[x])
                                       : im.entry((x & 1) ? line[x / 2] & 15 : line[x / 2] >> 4);
        ch[0].push_back(c[2]);
        ch[1].push_back(c[1]);
        ch[2].push_back(c[0]);
        ch[3].push_back((c[0] + c[1] + c[2]) / 3.0);
      }
    const double got[6][4] = {
        {mean.red, mean.green, mean.blue, mean.grey}, {adev.red, adev.green, adev.blue, adev.grey},
        {sdev.red, sdev.green, sdev.blue, sdev.grey}, {var.red, var.green, var.blue, var.grey},
        {skew.red, skew.green, skew.blue, skew.grey}, {kurt.red, kurt.green, kurt.blue, kurt.grey}};
    for (int k = 0; k < 4; ++k) {
      const double n = static_cast<double>(ch[k].size());
      double m = 0;
      for (double v : ch[k]) m += v;
      m /= n;
      double a = 0, s2 = 0, s3 = 0, s4 = 0;
      for (double v : ch[k]) {
        a += std::fabs(v - m);
        s2 += std::pow(v - m, 2);
        s3 += std::pow(v - m, 3);
        s4 += std::pow(v - m, 4);
      }
      const double variance = s2 / (n - 1), sd = std::sqrt(variance);
      // The order must match the rows of got: mean, mean deviation, standard deviation, variance,
      // skewness, kurtosis.
      const double want[6] = {
          m, a / n, sd, variance, s3 / (n * variance * sd), s4 / (n * variance * variance) - 3};
      // The tolerance grows with the expected value, yet stays at least 1e-9 for results near 0.
      // Exact equality would be too strict, since the powers are computed and summed in another
      // way.
      for (int s = 0; s < 6; ++s)
        EXPECT_NEAR(got[s][k], want[s], 1e-9 * (1 + std::fabs(want[s]))) << s << " " << k;
    }
  }
}

TEST(Moment, WorkedCases) {
  Image two(2, 1, 24);
  // Red is 0 and 255, so the mean is 127.5 and the variance 2 x 16256.25 / 1. The grey levels are
  // 0 and 85, hence 42.5.
  two.set(1, 0, 255, 0, 0);
  MomentRecord mean = Blank(), var = Blank(), sdev = Blank();
  ASSERT_EQ(
      DIB_Moment(nullptr, two.header(), two.bits(), &mean, nullptr, &sdev, &var, nullptr, nullptr),
      1);
  EXPECT_DOUBLE_EQ(mean.red, 127.5);
  EXPECT_DOUBLE_EQ(var.red, 32512.5);
  EXPECT_NEAR(sdev.red, 180.31, 0.005);
  EXPECT_DOUBLE_EQ(mean.grey, 42.5);

  Image one(1, 1, 24);
  mean = Blank();
  EXPECT_EQ(DIB_Moment(nullptr, one.header(), one.bits(), &mean, nullptr, nullptr, nullptr, nullptr,
                       nullptr),
            0);
  // The refusal comes before the mean is stored.
  EXPECT_EQ(mean.red, -1);

  // No channel varies, so this takes the branch that avoids dividing by a zero variance.
  Image flat(4, 3, 24);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 4; ++x) flat.set(x, y, 10, 20, 30);
  MomentRecord adev = Blank(), skew = Blank(), kurt = Blank();
  var = sdev = Blank();
  ASSERT_EQ(
      DIB_Moment(nullptr, flat.header(), flat.bits(), nullptr, &adev, &sdev, &var, &skew, &kurt),
      1);
  for (const MomentRecord* r : {&adev, &sdev, &var, &skew, &kurt}) {
    EXPECT_EQ(r->red, 0);
    EXPECT_EQ(r->green, 0);
    EXPECT_EQ(r->blue, 0);
    EXPECT_EQ(r->grey, 0);
  }
  EXPECT_EQ(DIB_Moment(nullptr, flat.header(), flat.bits(), nullptr, nullptr, nullptr, nullptr,
                       nullptr, nullptr),
            0);
  // 32-bit images are accepted by the histogram but refused here and in DIB_MinMax.
  Image thirtyTwo(2, 2, 32);
  EXPECT_EQ(DIB_Moment(nullptr, thirtyTwo.header(), thirtyTwo.bits(), &mean, nullptr, nullptr,
                       nullptr, nullptr, nullptr),
            0);
}

TEST(MinMax, ChannelsAndSelection) {
  Image im = RandomImage(10, 8, 24, 77);
  int lo[4] = {255, 255, 255, 255}, hi[4] = {0, 0, 0, 0};
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 10; ++x) {
      const uint8_t* p = im.bits() + y * im.stride + 3 * x;
      // Same order as the library's extremes: red, green, blue, luminance.
      const int v[4] = {p[2], p[1], p[0], Luma(p[2], p[1], p[0])};
      for (int k = 0; k < 4; ++k) {
        lo[k] = std::min(lo[k], v[k]);
        hi[k] = std::max(hi[k], v[k]);
      }
    }
  // 0x10F has a bit above the low byte, which must be ignored, leaving all four channels selected.
  // The starting 1s must be overwritten by the results compared below.
  MinMaxRecord mn{0x10F, 1, 1, 1, 1}, mx{15, 1, 1, 1, 1};
  ASSERT_EQ(DIB_MinMax(nullptr, im.header(), im.bits(), &mn, &mx), 1);
  EXPECT_EQ(mn.red, lo[0]);
  EXPECT_EQ(mn.green, lo[1]);
  EXPECT_EQ(mn.blue, lo[2]);
  EXPECT_EQ(mn.luminance, lo[3]);
  EXPECT_EQ(mx.red, hi[0]);
  EXPECT_EQ(mx.green, hi[1]);
  EXPECT_EQ(mx.blue, hi[2]);
  EXPECT_EQ(mx.luminance, hi[3]);

  // The two records select different channels in one call, so each must follow its own mask. The
  // 9s show which fields were left alone.
  MinMaxRecord onlyRed{1, 9, 9, 9, 9}, onlyBlue{4, 9, 9, 9, 9};
  ASSERT_EQ(DIB_MinMax(nullptr, im.header(), im.bits(), &onlyRed, &onlyBlue), 1);
  EXPECT_EQ(onlyRed.red, lo[0]);
  EXPECT_EQ(onlyRed.green, 9);
  EXPECT_EQ(onlyRed.blue, 9);
  EXPECT_EQ(onlyRed.luminance, 9);
  EXPECT_EQ(onlyBlue.blue, hi[2]);
  EXPECT_EQ(onlyBlue.red, 9);

  Image thirtyTwo(2, 2, 32);
  EXPECT_EQ(DIB_MinMax(nullptr, thirtyTwo.header(), thirtyTwo.bits(), &mn, &mx), 0);
  EXPECT_EQ(DIB_MinMax(nullptr, im.header(), im.bits(), nullptr, nullptr), 0);
}

}  // namespace

}  // namespace pixstats_test
