// NeuQuant and octree quantizers: anchors worked by hand, depth handling,
// refusals, the mapping checked against a brute-force search and the quality on a
// photograph-like picture against the two-pass quantizer.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <set>
#include <thread>
#include <vector>

#include "colorquant.h"
#include "dib_images.h"
#include "uikit.h"

namespace learned_quant_test {  // one unity batch may hold several test files

using dibtest::Dib;
using dibtest::PaintRamps;
using dibtest::Quad;

namespace {

using Quantizer = std::function<int(const Dib& src, int colors, int param, const Dib& dst)>;

int Neu(const Dib& s, int colors, int sampling, const Dib& d) {
  return DIB_NeuQuantizer(s.header, s.bits, colors, sampling, 0, d.header, d.bits);
}
int Oct(const Dib& s, int colors, int depth, const Dib& d) {
  return DIB_OctreeQuantizer(s.header, s.bits, colors, depth, 0, d.header, d.bits);
}

uint32_t Rgb(int r, int g, int b) { return (uint32_t(r) << 16) | (uint32_t(g) << 8) | uint32_t(b); }

// A photograph-like scene: a sky gradient, a sun with a soft rim, textured hills, a lake
// reflecting the sky, and sensor grain.
void PaintScene(const Dib& d, uint32_t seed = 11) {
  const int w = d.W(), h = d.H();
  auto clamp = [](double v) { return v < 0 ? 0 : v > 255 ? 255 : static_cast<int>(v); };
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      seed = seed * 1664525u + 1013904223u;
      const double grain = static_cast<double>((seed >> 24) & 15) - 7.5;
      const double fx = x / double(w), fy = y / double(h);
      double r, g, b;
      const double hill = 0.55 + 0.08 * std::sin(fx * 9.0) + 0.05 * std::sin(fx * 23.0 + 1.0);
      if (fy < hill) {
        r = 90 + 120 * fy;
        g = 140 + 80 * fy;
        b = 235 - 40 * fy;
        const double dx = fx - 0.7, dy = fy - 0.2, dist = std::sqrt(dx * dx + dy * dy);
        if (dist < 0.08) {
          const double t = dist < 0.05 ? 1.0 : (0.08 - dist) / 0.03;
          r += (255 - r) * t;
          g += (230 - g) * t;
          b += (120 - b) * t;
        }
      } else if (fy < 0.8) {
        const double tex = 20 * std::sin(x * 0.9) * std::cos(y * 1.3);
        r = 60 + 40 * fx + tex;
        g = 110 + 50 * (fy - hill) * 4 + tex;
        b = 40 + 20 * fx;
      } else {
        r = 70 + 60 * (1 - fy) + 10 * std::sin(x * 0.3);
        g = 100 + 40 * (1 - fy);
        b = 160 + 30 * std::sin(y * 0.5);
      }
      d.SetRGB(x, y, clamp(r + grain), clamp(g + grain), clamp(b + grain));
    }
}

double MeanSquaredError(const Dib& a, const Dib& b) {
  double sum = 0;
  for (int y = 0; y < a.H(); ++y)
    for (int x = 0; x < a.W(); ++x) {
      const uint32_t p = a.Colour(x, y), q = b.Colour(x, y);
      for (int s = 0; s < 24; s += 8) {
        const double d = double((p >> s) & 255) - double((q >> s) & 255);
        sum += d * d;
      }
    }
  return sum / (double(a.W()) * a.H());
}

int MaxIndex(const Dib& d) {
  int m = 0;
  for (int y = 0; y < d.H(); ++y)
    for (int x = 0; x < d.W(); ++x) m = std::max(m, d.Index(x, y));
  return m;
}

bool SameBits(const Dib& a, const Dib& b) {
  return std::memcmp(a.bits, b.bits, static_cast<size_t>(a.Stride() * a.H())) == 0;
}

void CopyPixels(const Dib& from, const Dib& to) {
  for (int y = 0; y < from.H(); ++y)
    for (int x = 0; x < from.W(); ++x) {
      const uint32_t c = from.Colour(x, y);
      to.SetRGB(x, y, c >> 16, (c >> 8) & 255, c & 255);
    }
}

const struct Named {
  const char* name;
  int (*run)(const Dib&, int, int, const Dib&);
  int param;  // sampling factor or tree depth
} kBoth[] = {{"neuquant", Neu, 1}, {"octree", Oct, 0}};

// ---------------------------------------------------------------------------------------
// NeuQuant

TEST(NeuQuantizer, UntrainedNetworkIsTheGreyRamp) {
  // 9 pixels at sampling factor 10 give no sample: the network keeps its start, row i the
  // grey i * 4096 / n with the fraction bits dropped, and each pixel takes the nearest grey.
  Dib src(3, 3, 24), dst(3, 3, 8);
  std::memset(dst.Table(), 0x5A, 1024);
  const int colours[9][3] = {{0, 0, 0},      {255, 255, 255}, {17, 17, 17},
                             {40, 0, 0},     {100, 90, 80},   {8, 8, 8},
                             {200, 100, 50}, {24, 24, 24},    {250, 250, 240}};
  for (int i = 0; i < 9; ++i) src.SetRGB(i % 3, i / 3, colours[i][0], colours[i][1], colours[i][2]);
  ASSERT_EQ(Neu(src, 16, 10, dst), 16);
  for (int i = 0; i < 16; ++i) {
    EXPECT_EQ(dst.Table()[i].rgbRed, i * 16);
    EXPECT_EQ(dst.Table()[i].rgbGreen, i * 16);
    EXPECT_EQ(dst.Table()[i].rgbBlue, i * 16);
  }
  for (int i = 16; i < 256; ++i) {
    const RGBQUAD e = dst.Table()[i];
    ASSERT_EQ(e.rgbRed | e.rgbGreen | e.rgbBlue | e.rgbReserved, 0) << i;
  }
  // Nearest grey by |dr| + |dg| + |db|; on ties the search order of the green index decides.
  // (8, 8, 8) and (24, 24, 24) lie as near to two greys: the search starts at the row the
  // green index names (16 and 32) and keeps the first strict minimum.
  const int want[9] = {0, 15, 1, 0, 6, 1, 6, 2, 15};
  for (int i = 0; i < 9; ++i) EXPECT_EQ(dst.Index(i % 3, i / 3), want[i]) << i;
}

TEST(NeuQuantizer, OneSampleMovesTheWinnerOntoIt) {
  // Two rows start at grey 0 and grey 2048 (scaled); the pixel (200, 100, 50) is nearer the
  // second, which alpha 1024 moves onto the pixel exactly.
  Dib src(1, 1, 24), dst(1, 1, 8);
  src.SetRGB(0, 0, 200, 100, 50);
  ASSERT_EQ(Neu(src, 2, 1, dst), 2);
  EXPECT_EQ(dst.Table()[0].rgbRed | dst.Table()[0].rgbGreen | dst.Table()[0].rgbBlue, 0);
  EXPECT_EQ(dst.Table()[1].rgbRed, 200);
  EXPECT_EQ(dst.Table()[1].rgbGreen, 100);
  EXPECT_EQ(dst.Table()[1].rgbBlue, 50);
  EXPECT_EQ(dst.Index(0, 0), 1);
}

TEST(NeuQuantizer, NeighboursMoveFromSixteenColoursOn) {
  // Eight colours: the initial radius is 64 in scaled units, rad 1 is taken as 0 and only
  // the winner (row 3, grey 1536 scaled) moves onto the pixel; the others stay grey 32 i.
  Dib src(1, 1, 24), d8(1, 1, 8), d16(1, 1, 8);
  src.SetRGB(0, 0, 200, 100, 50);
  ASSERT_EQ(Neu(src, 8, 1, d8), 8);
  for (int i = 0; i < 8; ++i) {
    const RGBQUAD e = d8.Table()[i];
    if (i == 3) {
      EXPECT_EQ(Rgb(e.rgbRed, e.rgbGreen, e.rgbBlue), Rgb(200, 100, 50));
    } else {
      EXPECT_EQ(Rgb(e.rgbRed, e.rgbGreen, e.rgbBlue), Rgb(32 * i, 32 * i, 32 * i)) << i;
    }
  }
  EXPECT_EQ(d8.Index(0, 0), 3);
  // Sixteen colours: rad 2, so rows 5 and 7 beside the winner (row 6) move three quarters of
  // the way (radpower[1] = 1024 x 192 = 196608 of 262144): row 7, scaled 1792, becomes blue
  // 1792 - 744, green 1792 - 144, red 1792 + 1056; row 5, scaled 1280, becomes blue
  // 1280 - 360, green 1280 + 240, red 1280 + 1440.
  ASSERT_EQ(Neu(src, 16, 1, d16), 16);
  auto at = [&](int i) {
    const RGBQUAD e = d16.Table()[i];
    return Rgb(e.rgbRed, e.rgbGreen, e.rgbBlue);
  };
  EXPECT_EQ(at(6), Rgb(200, 100, 50));
  EXPECT_EQ(at(7), Rgb(2848 >> 4, 1648 >> 4, 1048 >> 4));
  EXPECT_EQ(at(5), Rgb(2720 >> 4, 1520 >> 4, 920 >> 4));
  EXPECT_EQ(at(4), Rgb(64, 64, 64));
  EXPECT_EQ(at(8), Rgb(128, 128, 128));
  EXPECT_EQ(d16.Index(0, 0), 6);
}

TEST(NeuQuantizer, SamplingFactorsOutsideTheRangeTrainAsTen) {
  Dib src(61, 47, 24);
  PaintRamps(src);
  Dib ten(61, 47, 8);
  ASSERT_EQ(Neu(src, 64, 10, ten), 64);
  for (int f : {0, 31, -5}) {
    Dib d(61, 47, 8);
    ASSERT_EQ(Neu(src, 64, f, d), 64) << f;
    EXPECT_TRUE(SameBits(d, ten)) << f;
    EXPECT_EQ(std::memcmp(d.Table(), ten.Table(), 1024), 0) << f;
  }
  Dib one(61, 47, 8);
  ASSERT_EQ(Neu(src, 64, 1, one), 64);
  EXPECT_FALSE(SameBits(one, ten));
}

TEST(NeuQuantizer, OneColourImage) {
  // 65 pixels (fewer than the prime step and fewer than 100 samples), 520 and 8320 pixels.
  for (int w : {5, 40, 640}) {
    Dib src(w, 13, 24), dst(w, 13, 8);
    src.Fill(180, 60, 220);
    ASSERT_EQ(Neu(src, 16, 1, dst), 16);
    const int i = dst.Index(0, 0);
    for (int y = 0; y < 13; ++y)
      for (int x = 0; x < w; ++x) ASSERT_EQ(dst.Index(x, y), i);
    const RGBQUAD e = dst.Table()[i];
    EXPECT_LE(std::abs(e.rgbRed - 180) + std::abs(e.rgbGreen - 60) + std::abs(e.rgbBlue - 220), 6)
        << w;
  }
}

TEST(NeuQuantizer, EightAndTrueColourDestinationsAgree) {
  Dib src(53, 41, 24);
  PaintScene(src);
  for (int n : {8, 20, 256}) {
    Dib d8(53, 41, 8), d24(53, 41, 24);
    ASSERT_EQ(Neu(src, n, 3, d8), n);
    ASSERT_EQ(Neu(src, n, 3, d24), n);
    for (int y = 0; y < 41; ++y)
      for (int x = 0; x < 53; ++x) ASSERT_EQ(d8.Colour(x, y), d24.Colour(x, y)) << n;
  }
}

TEST(NeuQuantizer, EveryPixelTakesAnEntryOfLeastDistance) {
  Dib src(64, 48, 24), dst(64, 48, 8);
  PaintScene(src);
  for (int n : {2, 7, 16, 100, 256}) {
    const int got = Neu(src, n, 2, dst);
    ASSERT_EQ(got, n);
    for (int y = 0; y < 48; ++y)
      for (int x = 0; x < 64; ++x) {
        const int i = dst.Index(x, y);
        ASSERT_LT(i, got);
        const uint32_t c = src.Colour(x, y);
        auto dist = [&](int k) {
          const RGBQUAD e = dst.Table()[k];
          return std::abs(int(c >> 16) - e.rgbRed) + std::abs(int((c >> 8) & 255) - e.rgbGreen) +
                 std::abs(int(c & 255) - e.rgbBlue);
        };
        int best = 1 << 30;
        for (int k = 0; k < got; ++k) best = std::min(best, dist(k));
        ASSERT_EQ(dist(i), best) << n << " at " << x << "," << y;
      }
  }
}

TEST(NeuQuantizer, CountsAreClamped) {
  Dib src(30, 20, 24), dst(30, 20, 8);
  PaintRamps(src);
  EXPECT_EQ(Neu(src, 1, 1, dst), 2);
  EXPECT_LE(MaxIndex(dst), 1);
  EXPECT_EQ(Neu(src, -3, 1, dst), 2);
  EXPECT_EQ(Neu(src, 300, 1, dst), 256);
}

// ---------------------------------------------------------------------------------------
// Octree

TEST(OctreeQuantizer, FewColoursAreKeptExactly) {
  // At most 256 distinct colours, 256 asked and depth 0 (= 8): each leaf holds one colour.
  Dib src(40, 30, 24), d8(40, 30, 8), d24(40, 30, 24);
  std::set<uint32_t> distinct;
  for (int y = 0; y < 30; ++y)
    for (int x = 0; x < 40; ++x) {
      const int k = (x * 7 + y * 13) % 250;
      const int r = (k * 37) & 255, g = (k * 91 + 5) & 255, b = (k * 53 + 11) & 255;
      src.SetRGB(x, y, r, g, b);
      distinct.insert(Rgb(r, g, b));
    }
  const int n = static_cast<int>(distinct.size());
  ASSERT_EQ(Oct(src, 256, 0, d8), n);
  ASSERT_EQ(Oct(src, 256, 0, d24), n);
  for (int y = 0; y < 30; ++y)
    for (int x = 0; x < 40; ++x) {
      ASSERT_LT(d8.Index(x, y), n);
      ASSERT_EQ(d8.Colour(x, y), src.Colour(x, y));
      ASSERT_EQ(d24.Colour(x, y), src.Colour(x, y));
    }
}

TEST(OctreeQuantizer, BlackAndWhiteHalvesInTwoColours) {
  Dib src(10, 6, 24), dst(10, 6, 8);
  for (int y = 0; y < 6; ++y)
    for (int x = 0; x < 10; ++x)
      src.SetRGB(x, y, x < 5 ? 0 : 255, x < 5 ? 0 : 255, x < 5 ? 0 : 255);
  ASSERT_EQ(Oct(src, 2, 0, dst), 2);
  for (int y = 0; y < 6; ++y)
    for (int x = 0; x < 10; ++x) EXPECT_EQ(dst.Colour(x, y), x < 5 ? 0u : 0xFFFFFFu);
  // Post-order numbering: children in child-number order, so black (child 0) comes first.
  EXPECT_EQ(dst.Index(0, 0), 0);
  EXPECT_EQ(dst.Index(9, 0), 1);
}

TEST(OctreeQuantizer, ColourIsTheRoundedMeanOfItsCell) {
  // Depth 2: cells of 64 levels. Red 0, 1 and 1 average to 2/3, rounded half up to 1;
  // green 10 and 11 (of two pixels each ...) -> (sum + count / 2) / count.
  Dib src(3, 1, 24), dst(3, 1, 24);
  src.SetRGB(0, 0, 0, 10, 60);
  src.SetRGB(1, 0, 1, 11, 61);
  src.SetRGB(2, 0, 1, 11, 60);
  ASSERT_EQ(Oct(src, 2, 2, dst), 1);
  // red (2 + 1) / 3 = 1, green (32 + 1) / 3 = 11, blue (181 + 1) / 3 = 60
  for (int x = 0; x < 3; ++x) EXPECT_EQ(dst.Colour(x, 0), Rgb(1, 11, 60));
  Dib two(2, 1, 24), out(2, 1, 24);
  two.SetRGB(0, 0, 0, 0, 0);
  two.SetRGB(1, 0, 1, 3, 0);  // red (1 + 1) / 2 = 1, green (3 + 1) / 2 = 2
  ASSERT_EQ(Oct(two, 2, 2, out), 1);
  EXPECT_EQ(out.Colour(0, 0), Rgb(1, 2, 0));
}

TEST(OctreeQuantizer, DepthIsClampedToTwoAndEight) {
  Dib src(50, 40, 24);
  PaintScene(src);
  Dib a(50, 40, 8), b(50, 40, 8);
  for (auto [asked, used] : {std::pair{1, 2}, std::pair{-4, 2}, std::pair{12, 8}}) {
    const int na = Oct(src, 64, asked, a), nb = Oct(src, 64, used, b);
    ASSERT_GT(na, 0);
    EXPECT_EQ(na, nb) << asked;
    EXPECT_TRUE(SameBits(a, b)) << asked;
    EXPECT_EQ(std::memcmp(a.Table(), b.Table(), 1024), 0) << asked;
  }
  // Depth 0 from the colour count: 256 -> 8, 16 -> 6, 2 -> 4.
  for (auto [count, depth] : {std::pair{256, 8}, std::pair{16, 6}, std::pair{2, 4}}) {
    ASSERT_EQ(Oct(src, count, 0, a), Oct(src, count, depth, b)) << count;
    EXPECT_TRUE(SameBits(a, b)) << count;
  }
}

TEST(OctreeQuantizer, ManyColoursAreReducedToTheCount) {
  // 300 distinct colours asked for 256, and a grainy picture with thousands.
  Dib src(30, 10, 24);
  for (int i = 0; i < 300; ++i)
    src.SetRGB(i % 30, i / 30, (i * 7) & 255, (i * 13) & 255, i * 255 / 299);
  for (int n : {256, 100, 16, 2}) {
    Dib dst(30, 10, 8);
    const int got = Oct(src, n, 0, dst);
    ASSERT_GE(got, 1);
    ASSERT_LE(got, n);
    EXPECT_LT(MaxIndex(dst), got);
  }
  Dib ramps(64, 64, 24);
  PaintRamps(ramps);
  for (int n : {256, 37, 3}) {
    Dib dst(64, 64, 8);
    const int got = Oct(ramps, n, 0, dst);
    ASSERT_GE(got, 1);
    ASSERT_LE(got, n);
    EXPECT_LT(MaxIndex(dst), got);
    for (int i = got; i < 256; ++i)
      ASSERT_EQ(dst.Table()[i].rgbRed | dst.Table()[i].rgbGreen | dst.Table()[i].rgbBlue, 0);
  }
}

TEST(OctreeQuantizer, NoiseOfManyColoursPrunesTheDeepestLevel) {
  // 640 x 480 colours of noise build far more than 266,817 nodes: the deepest level is
  // merged while the pixels are classified, and every pixel still finds a colour near it.
  Dib src(640, 480, 24), dst(640, 480, 24), idx(640, 480, 8);
  uint32_t seed = 12345;
  for (int y = 0; y < 480; ++y)
    for (int x = 0; x < 640; ++x) {
      seed = seed * 1664525u + 1013904223u;
      src.SetRGB(x, y, seed >> 24, (seed >> 16) & 255, (seed >> 8) & 255);
    }
  const int n = Oct(src, 256, 0, idx);
  ASSERT_GE(n, 200);
  ASSERT_LE(n, 256);
  EXPECT_LT(MaxIndex(idx), n);
  ASSERT_EQ(Oct(src, 256, 0, dst), n);
  // Uniform noise over the cube: 256 cells leave each channel within about a cell's width.
  EXPECT_LT(MeanSquaredError(src, dst), 3 * 40.0 * 40.0);
  for (int y = 0; y < 480; y += 7)
    for (int x = 0; x < 640; x += 5) ASSERT_EQ(idx.Colour(x, y), dst.Colour(x, y));
}

TEST(OctreeQuantizer, ConcurrentCallsDoNotDisturbEachOther) {
  Dib a(80, 60, 24), b(80, 60, 24);
  PaintScene(a, 3);
  PaintRamps(b, 5);
  Dib wantA(80, 60, 8), wantB(80, 60, 8);
  const int na = Oct(a, 200, 0, wantA), nb = Oct(b, 50, 0, wantB);
  ASSERT_GT(na, 0);
  ASSERT_GT(nb, 0);
  std::vector<std::thread> threads;
  std::vector<int> ok(8, 0);
  for (int t = 0; t < 8; ++t)
    threads.emplace_back([&, t] {
      const Dib& src = (t & 1) ? b : a;
      Dib dst(80, 60, 8);
      bool same = true;
      for (int k = 0; k < 4; ++k) {
        const int n = Oct(src, (t & 1) ? 50 : 200, 0, dst);
        same = same && n == ((t & 1) ? nb : na) && SameBits(dst, (t & 1) ? wantB : wantA);
      }
      ok[static_cast<size_t>(t)] = same;
    });
  for (auto& th : threads) th.join();
  for (int t = 0; t < 8; ++t) EXPECT_TRUE(ok[static_cast<size_t>(t)]) << t;
}

// ---------------------------------------------------------------------------------------
// Both quantizers

TEST(LearnedQuantizers, MeanErrorWithinHalfAgainOfTheTwoPassQuantizer) {
  Dib src(320, 240, 24);
  PaintScene(src);
  Dib ref(320, 240, 8);
  ASSERT_GT(DIB_TwoPassQuantizer(src.header, src.bits, 256, QUANT2_NODITHER, ref.header, ref.bits),
            0);
  const double base = MeanSquaredError(src, ref);
  ASSERT_GT(base, 0.0);
  for (const Named& q : kBoth)
    for (int param : {q.param, q.run == Neu ? 10 : 6}) {
      Dib dst(320, 240, 8);
      const int n = q.run(src, 256, param, dst);
      ASSERT_GT(n, 0) << q.name;
      EXPECT_LT(MaxIndex(dst), n) << q.name;
      const double mse = MeanSquaredError(src, dst);
      EXPECT_LE(mse, 1.5 * base) << q.name << " " << param << ": " << mse << " vs two-pass "
                                 << base;
    }
}

TEST(LearnedQuantizers, PaletteSourcesGiveTheTrueColourResult) {
  // 1-, 4- and 8-bit sources are read through their colour tables: the same pixels given
  // as 24 bits give the same image.
  for (const Named& q : kBoth)
    for (int depth : {1, 4, 8}) {
      Dib pal(37, 23, depth);
      const int entries = 1 << depth;
      for (int i = 0; i < entries; ++i)
        pal.Table()[i] = Quad((i * 73) & 255, (i * 151 + 9) & 255, (i * 29 + 200) & 255);
      for (int y = 0; y < 23; ++y)
        for (int x = 0; x < 37; ++x) pal.SetIndex(x, y, (x * 5 + y * 3) % entries);
      Dib tc(37, 23, 24);
      CopyPixels(pal, tc);
      Dib a(37, 23, 8), b(37, 23, 8);
      const int na = q.run(pal, 64, q.param, a);
      ASSERT_GT(na, 0) << q.name << " " << depth;
      EXPECT_EQ(na, q.run(tc, 64, q.param, b));
      EXPECT_TRUE(SameBits(a, b)) << q.name << " " << depth;
      EXPECT_EQ(std::memcmp(a.Table(), b.Table(), 1024), 0);
      EXPECT_LT(MaxIndex(a), na);
    }
}

TEST(LearnedQuantizers, FourBitDestinationsAreMappedWithinSixteenEntries) {
  Dib src(33, 21, 24);
  PaintScene(src);
  for (const Named& q : kBoth) {
    Dib d4(33, 21, 4), d8(33, 21, 8);
    std::memset(d4.Table(), 0x77, 64);
    const int n4 = q.run(src, 256, q.param, d4);  // more than a 4-bit image can index
    const int n8 = q.run(src, 16, q.param, d8);
    ASSERT_GE(n4, 1) << q.name;
    ASSERT_LE(n4, 16) << q.name;
    EXPECT_EQ(n4, n8) << q.name;
    EXPECT_LT(MaxIndex(d4), n4);
    for (int y = 0; y < 21; ++y)
      for (int x = 0; x < 33; ++x) ASSERT_EQ(d4.Colour(x, y), d8.Colour(x, y)) << q.name;
    for (int i = n4; i < 16; ++i) EXPECT_EQ(d4.Table()[i].rgbRed | d4.Table()[i].rgbGreen, 0);
  }
}

TEST(LearnedQuantizers, RefusalsLeaveTheDestinationAlone) {
  Dib src(12, 9, 24);
  PaintRamps(src);
  for (const Named& q : kBoth) {
    auto untouched = [&](const Dib& s, const Dib& d, const BYTE* sb = nullptr, BYTE* db = nullptr) {
      std::memset(d.bits, 0x3C, static_cast<size_t>(d.Stride() * d.H()));
      const int r = q.run == Neu ? DIB_NeuQuantizer(s.header, sb ? sb : s.bits, 64, 1, 0, d.header,
                                                    db ? db : d.bits)
                                 : DIB_OctreeQuantizer(s.header, sb ? sb : s.bits, 64, 0, 0,
                                                       d.header, db ? db : d.bits);
      bool same = true;
      for (int64_t i = 0; i < d.Stride() * d.H(); ++i) same = same && d.bits[i] == 0x3C;
      return r == 0 && same;
    };
    for (int dd : {1, 16, 32}) {
      Dib d(12, 9, dd);
      EXPECT_TRUE(untouched(src, d)) << q.name << " to " << dd;
    }
    for (int sd : {16, 32}) {
      Dib s(12, 9, sd), d(12, 9, 8);
      EXPECT_TRUE(untouched(s, d)) << q.name << " from " << sd;
    }
    Dib narrow(11, 9, 8), low(12, 8, 24), d(12, 9, 8);
    EXPECT_TRUE(untouched(src, narrow)) << q.name;
    EXPECT_TRUE(untouched(src, low)) << q.name;
    EXPECT_EQ(q.run == Neu ? DIB_NeuQuantizer(nullptr, src.bits, 64, 1, 0, d.header, d.bits)
                           : DIB_OctreeQuantizer(nullptr, src.bits, 64, 0, 0, d.header, d.bits),
              0);
    EXPECT_EQ(q.run == Neu ? DIB_NeuQuantizer(src.header, src.bits, 64, 1, 0, d.header, nullptr)
                           : DIB_OctreeQuantizer(src.header, src.bits, 64, 0, 0, d.header, nullptr),
              0);
    src.header->biHeight = -9;  // top-down images are not taken
    EXPECT_TRUE(untouched(src, d)) << q.name;
    src.header->biHeight = 9;
    // A larger destination receives the source's width x height in its lower left.
    Dib wide(15, 11, 24);
    std::memset(wide.bits, 0x11, static_cast<size_t>(wide.Stride() * 11));
    Dib flat(12, 9, 24);
    flat.Fill(255, 0, 0);
    ASSERT_GT(q.run(flat, 8, q.param, wide), 0);
    for (int y = 0; y < 11; ++y)
      for (int x = 0; x < 15; ++x)
        if (!(y >= 2 && x < 12)) {
          ASSERT_EQ(wide.Colour(x, y), 0x111111u) << q.name;
        }
  }
}

TEST(LearnedQuantizers, AllocatorBlocksAreReturned) {
  Dib src(30, 20, 4), dst(30, 20, 4);
  for (int i = 0; i < 16; ++i) src.Table()[i] = Quad(i * 16, i * 8, 255 - i * 16);
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 30; ++x) src.SetIndex(x, y, (x + y) & 15);
  const int handles = kqGetMemoryHandleCount();
  for (const Named& q : kBoth) ASSERT_GT(q.run(src, 16, q.param, dst), 0);
  EXPECT_EQ(kqGetMemoryHandleCount(), handles);
}

}  // namespace

}  // namespace learned_quant_test
