// Noise statistics over a large flat picture with the seed fixed, the parameter defaults and
// the bounded samples.
#include <gtest/gtest.h>

#include <cmath>
#include <map>

#include "fx_test.h"
#include "python_oracle.h"

namespace noise_test {  // one unity batch may hold several test files

using dibtest::Dib;

namespace {

struct FixedSeed {
  explicit FixedSeed(int64_t seed) { fx::FixSeedForTesting(seed); }
  ~FixedSeed() { fx::FixSeedForTesting(-1); }
};

struct Stats {
  double mean = 0, sd = 0;
  int lo = 255, hi = 0;
  std::map<int, int> counts;
};

Stats Measure(const Dib& d) {
  Stats s;
  double sum = 0, sq = 0;
  const int n = d.W() * d.H() * 3;
  for (int y = 0; y < d.H(); ++y)
    for (int i = 0; i < 3 * d.W(); ++i) {
      const int v = d.Row(y)[i];
      sum += v, sq += double(v) * v;
      s.lo = std::min(s.lo, v), s.hi = std::max(s.hi, v);
      ++s.counts[v];
    }
  s.mean = sum / n;
  s.sd = std::sqrt(sq / n - s.mean * s.mean);
  return s;
}

class Noise : public ::testing::Test {
 protected:
  Noise() : src(400, 400, 24), dst(400, 400, 24), seed(2026) {}
  Stats Run(int type, const NoiseParam* p, int grey) {
    fxtest::Fill(src, grey);
    EXPECT_EQ(DIB_AddNoise(0, type, p, src.header, src.bits, dst.bits), 1);
    return Measure(dst);
  }
  Dib src, dst;
  FixedSeed seed;
};

TEST_F(Noise, GaussianAndUniformMeansAndDeviations) {
  for (int type : {7, 11}) {
    const Stats s = Run(type, nullptr, 128);
    EXPECT_NEAR(s.mean, 128.5, 0.1) << type;
    EXPECT_NEAR(s.sd, 10.0, 0.15) << type;
    if (type == 11) {
      EXPECT_GT(s.lo, 128 - 47);
      EXPECT_LT(s.hi, 128 + 48);
      continue;
    }
    // u1 = rand() / 32767 meets ln 0 once in 32768 draws: those values go to an end, the
    // others stay within sqrt(-2 v ln(1 / 32767)) = 45.6 of the centre.
    int ends = 0;
    for (const auto& [v, n] : s.counts) {
      if (v == 0 || v == 255)
        ends += n;
      else
        EXPECT_TRUE(v > 128 - 47 && v < 128 + 48) << v;
    }
    EXPECT_GT(ends, 0);
    EXPECT_LT(ends, 40);  // about 480000 / 32768
  }
  const NoiseParam wide{400, {-1}};
  const Stats s = Run(7, &wide, 128);
  EXPECT_NEAR(s.mean, 127, 0.15);
  EXPECT_NEAR(s.sd, 20, 0.3);
}

TEST_F(Noise, BrighteningDistributions) {
  EXPECT_NEAR(Run(8, nullptr, 100).mean, 110, 0.2);                                 // 2 sqrt(v) / 2
  EXPECT_NEAR(Run(9, nullptr, 100).mean, 100 + std::sqrt(232.99 * M_PI / 2), 0.2);  // Rayleigh
  EXPECT_NEAR(Run(6, nullptr, 100).mean, 100 + 2 * std::sqrt(50.0), 0.2);           // two terms
  const Stats r = Run(9, nullptr, 100);
  EXPECT_GE(r.lo, 100);
  // sqrt(-2 b ln(1 / 32767)) = 69.6 at most, or 255 where u1 = 1 gives ln 0.
  EXPECT_GT(r.counts.count(255), 0u);
  for (const auto& [v, n] : r.counts) EXPECT_TRUE(v <= 170 || v == 255) << v;
}

TEST_F(Noise, ClassicTypes) {
  const Stats impulse = Run(3, nullptr, 128);
  const double n = 400.0 * 400 * 3;
  EXPECT_NEAR(impulse.counts.at(0) / n, 0.05, 0.003);
  EXPECT_NEAR(impulse.counts.at(255) / n, 0.05, 0.003);
  EXPECT_NEAR(impulse.counts.at(128) / n, 0.90, 0.004);
  EXPECT_EQ(Run(5, nullptr, 0).hi, 0);  // Poisson of black
  const Stats white = Run(5, nullptr, 255);
  for (const auto& [v, count] : white.counts) EXPECT_TRUE(v % 20 == 0 || v == 255) << v;
  EXPECT_NEAR(white.mean, 226.5, 1.5);  // E min(20 i, 255), i Poisson of 12.75
  const Stats twelve = Run(12, nullptr, 100);
  EXPECT_GE(twelve.lo, 98);
  EXPECT_LE(twelve.hi, 102);
  for (int type : {1, 2, 4}) {
    const Stats s = Run(type, nullptr, 128);
    EXPECT_NEAR(s.mean, 128, 2) << type;
    EXPECT_GT(s.sd, 5) << type;
  }
  // The generator alone: one value in the low byte.
  srand(3);
  for (int i = 0; i < 1000; ++i) ASSERT_LE(std::abs(kqImgGenerateNoise(0x1234564B, 0) - 0x4B), 2);
}

TEST_F(Noise, SpeckleAndParameterDefaults) {
  const NoiseParam half{0.5, {0.5}};
  const Stats s = Run(10, &half, 128);
  EXPECT_EQ(s.counts.size(), 2u);
  EXPECT_EQ(s.lo, 0);
  EXPECT_EQ(s.hi, 255);
  // Out-of-range values behave as the defaults (same seed: same noise).
  fxtest::Fill(src, 90);
  Dib ref(400, 400, 24);
  struct Case {
    int type;
    NoiseParam p;
  };
  const Case cases[] = {{6, {50, {.order = 0}}}, {6, {500, {.order = 7}}}, {7, {50, {2.0}}},
                        {8, {500, {0}}},         {9, {NAN, {0}}},          {10, {0.6, {0.05}}},
                        {11, {INFINITY, {-1.5}}}};
  for (const Case& c : cases) {
    ASSERT_EQ(DIB_AddNoise(0, c.type, nullptr, src.header, src.bits, ref.bits), 1);
    ASSERT_EQ(DIB_AddNoise(0, c.type, &c.p, src.header, src.bits, dst.bits), 1);
    EXPECT_TRUE(fxtest::Pixels(ref) == fxtest::Pixels(dst)) << c.type;
  }
  // A gamma order inside the range is used: order 6 brightens more than 2.
  const NoiseParam six{100, {.order = 6}};
  EXPECT_GT(Run(6, &six, 50).mean, Run(6, nullptr, 50).mean + 5);
}

// The distribution workers against a Python transcription of their formulas and of the
// platform's generator (state x 214013 + 2531011, bits 16-30), seed fixed.
TEST(NoiseExact, DistributionsMatchTranscription) {
  const std::string code = R"(
import math, struct
def answer(data):
  kind, seed, w, h, order = struct.unpack('<5i', data[:20])
  first, second = struct.unpack('<2d', data[20:36])
  px = data[36:]
  state = seed & 0xFFFFFFFF
  def rand():
    nonlocal state
    state = (state * 214013 + 2531011) & 0xFFFFFFFF
    return (state >> 16) & 0x7FFF
  u1 = lambda: rand() / 32767.0
  def ln1m(u):  # ln(1 - u); ln 0 is minus infinity
    return -math.inf if u >= 1 else math.log(1 - u)
  th = lambda: rand() / 32767.0 * 6.283185307178 - 3.14159265359
  out = bytearray(len(px))
  def put(i, v):
    v = c + v + 0.5
    out[i] = 0 if not v > 0 else 255 if v >= 255 else int(v)
  for y in range(h):
    for x in range(w):
      for k in range(3):
        i = (y * w + x) * 3 + k; c = px[i]
        if kind == 6:
          a = math.sqrt(first / order) / 2; n = 0.0
          for _ in range(order):
            r = math.sqrt(-2 * a * ln1m(u1())); t = th()
            xx, yy = r * math.cos(t), r * math.sin(t); n += xx * xx + yy * yy
          put(i, n)
        elif kind == 7:
          r = math.sqrt(-2 * first * ln1m(u1())); put(i, r * math.cos(th()) + second)
        elif kind == 8:
          a = math.sqrt(first) / 2
          r = math.sqrt(-2 * a * ln1m(u1())); t = th()
          xx, yy = r * math.cos(t), r * math.sin(t); put(i, xx * xx + yy * yy)
        elif kind == 9:
          put(i, math.sqrt(-2 * (2.3299 * first) * ln1m(u1())))
        elif kind == 10:
          u = rand() / 32767.0
          out[i] = 255 if u >= 1 - first else 0 if u < second else c
        else:
          put(i, (rand() * 0.0001057192 - 1.7320508) * math.sqrt(first) + second)
  return bytes(out)
)";
  Dib src(13, 7, 24), dst(13, 7, 24);
  fxtest::Randomise(src, 44);
  struct Case {
    int type;
    NoiseParam p;
  };
  const Case cases[] = {{6, {150, {.order = 3}}}, {7, {250, {-0.25}}}, {8, {300, {0}}},
                        {9, {120, {0}}},          {10, {0.3, {0.2}}},  {11, {180, {0.75}}}};
  std::vector<std::string> inputs, ours;
  for (const Case& c : cases) {
    FixedSeed seed(77 + c.type);
    ASSERT_EQ(DIB_AddNoise(0, c.type, &c.p, src.header, src.bits, dst.bits), 1);
    const double second = c.type == 6 ? 0 : c.p.second.value;
    inputs.push_back(fxtest::Ints({c.type, 77 + c.type, 13, 7, c.p.second.order}) +
                     fxtest::Doubles({c.p.first, second}) + fxtest::Pixels(src));
    ours.push_back(fxtest::Pixels(dst));
  }
  std::vector<std::optional<std::string>> answers;
  if (!suitetest::PythonTable(code, inputs, &answers)) GTEST_SKIP() << "python3 not available";
  for (size_t i = 0; i < inputs.size(); ++i) EXPECT_TRUE(answers[i] == ours[i]) << "case " << i;
}

TEST_F(Noise, PalettesInPlaceAndRepeatability) {
  // A 1-bit picture with a black and a white entry comes out as coloured 24-bit noise.
  Dib bw(64, 8, 1), out(64, 8, 24);
  bw.Table()[1] = dibtest::Quad(255, 255, 255);
  std::memset(bw.bits, 0x0F, bw.Stride() * 8);
  ASSERT_EQ(DIB_AddNoise(0, 7, nullptr, bw.header, bw.bits, out.bits), 1);
  int coloured = 0;
  for (int x = 0; x < 64; ++x) {
    const BYTE* p = out.Row(3) + 3 * x;
    coloured += p[0] != p[1] || p[1] != p[2];
  }
  EXPECT_GT(coloured, 32);
  // The destination may be the 24-bit source; two calls with one seed give one result.
  fxtest::Randomise(src, 8);
  ASSERT_EQ(DIB_AddNoise(0, 11, nullptr, src.header, src.bits, dst.bits), 1);
  ASSERT_EQ(DIB_AddNoise(0, 11, nullptr, src.header, src.bits, src.bits), 1);
  EXPECT_TRUE(fxtest::Pixels(src) == fxtest::Pixels(dst));
  // Refusals write nothing.
  Dib deep(4, 4, 16), small(4, 4, 24);
  std::memset(small.bits, 0x21, small.Stride() * 4);
  for (int type : {0, 6, 7, 8, 9, 10, 11}) {
    EXPECT_EQ(DIB_AddNoise(0, type, nullptr, deep.header, deep.bits, small.bits), 0);
    EXPECT_EQ(DIB_AddNoise(0, type, nullptr, small.header, nullptr, small.bits), 0);
    EXPECT_EQ(DIB_AddNoise(0, type, nullptr, nullptr, small.bits, small.bits), 0);
  }
  for (int i = 0; i < small.Stride() * 4; ++i) ASSERT_EQ(small.bits[i], 0x21);
}

}  // namespace

}  // namespace noise_test
