// Ellipses against an exact-rational transcription of the midpoint algorithm, fills against
// scikit-image's flood_fill, and the palette, nibble and bit cases.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "dib_images.h"
#include "pixdraw.h"
#include "python_oracle.h"

namespace pixdraw_test {  // one unity batch may hold several test files

using dibtest::Dib;

namespace {

constexpr DWORD kWhite = 0xFFFFFF;

// The points of a 24-bit black image that are not black, as offsets from (cx, cy).
std::set<std::pair<int, int>> Drawn(const Dib& d, int cx, int cy) {
  std::set<std::pair<int, int>> s;
  for (int y = 0; y < d.H(); ++y)
    for (int x = 0; x < d.W(); ++x)
      if (d.Colour(x, y) != 0) s.insert({x - cx, y - cy});
  return s;
}

std::string Ints(std::initializer_list<int> v) {
  std::string s;
  for (int i : v) s.append(reinterpret_cast<const char*>(&i), 4);
  return s;
}

TEST(Ellipse, SmallOutlinesHaveTheirPixels) {
  struct Case {
    int a, b;
    std::set<std::pair<int, int>> points;
  };
  std::set<std::pair<int, int>> r3, r52;
  for (auto [x, y] : std::vector<std::pair<int, int>>{{0, 3}, {1, 3}, {2, 2}, {3, 0}, {3, 1}})
    for (int sx : {-1, 1})
      for (int sy : {-1, 1}) r3.insert({sx * x, sy * y});
  for (int x = -3; x <= 3; ++x) r52.insert({x, 2}), r52.insert({x, -2});
  for (int s : {-1, 1}) r52.insert({4 * s, 1}), r52.insert({4 * s, -1}), r52.insert({5 * s, 0});
  const Case cases[] = {{1, 1, {{1, 0}, {-1, 0}, {0, 1}, {0, -1}}}, {3, 3, r3}, {5, 2, r52}};
  for (const Case& c : cases) {
    Dib d(16, 16, 24);
    ASSERT_EQ(DIB_Ellipse(0, d.header, d.bits, 8, 8, c.a, c.b, kWhite), 1);
    EXPECT_EQ(Drawn(d, 8, 8), c.points) << c.a << "x" << c.b;
  }
  EXPECT_EQ(r3.size(), 16u);
  EXPECT_EQ(r52.size(), 20u);
}

TEST(Ellipse, MatchesExactTranscriptionForRandomAndNegativeRadii) {
  const char* code = R"(
from fractions import Fraction as F
import struct
def answer(data):
  w, h, cx, cy, a, b = struct.unpack('<6i', data)
  m = bytearray(w * h)
  def plot(x, y):
    for px, py in ((cx+x, cy+y), (cx-x, cy+y), (cx+x, cy-y), (cx-x, cy-y)):
      if 0 <= px < w and 0 <= py < h: m[py*w + px] = 1
  a2, b2, x, y = a*a, b*b, 0, b
  plot(x, y)
  p = b2 - a2*b + a2//4
  while b2*(x+1) < a2*(y - F(1, 2)):
    if p < 0: p += b2*(2*x+3)
    else:
      p += b2*(2*x+3) + a2*(2-2*y); y -= 1
    x += 1; plot(x, y)
  p = b2*(x + F(1, 2))**2 + a2*(y-1)**2 - a2*b2
  while y > 0:
    if p < 0:
      p += b2*(2*x+2) + a2*(3-2*y); x += 1
    else: p += a2*(3-2*y)
    y -= 1; plot(x, y)
  return bytes(m)
)";
  std::mt19937 rng(5);
  std::vector<std::string> inputs;
  std::vector<std::vector<int>> params;
  for (int i = 0; i < 24; ++i) {
    const int w = 300 + int(rng() % 400), h = 300 + int(rng() % 400);
    int a = 1 + int(rng() % 500), b = 1 + int(rng() % 500);
    if (i % 6 == 4) a = -a;
    if (i % 6 == 5) b = -b;
    params.push_back({w, h, int(rng() % w), int(rng() % h), a, b});
  }
  params.push_back({700, 700, 350, 350, 300, 300});  // a closed circle
  for (auto& p : params) inputs.push_back(Ints({p[0], p[1], p[2], p[3], p[4], p[5]}));
  std::vector<std::optional<std::string>> answers;
  if (!suitetest::PythonTable(code, inputs, &answers)) GTEST_SKIP() << "python3 not available";
  for (size_t i = 0; i < params.size(); ++i) {
    const auto& p = params[i];
    Dib d(p[0], p[1], 8);
    d.Table()[1] = dibtest::Quad(255, 255, 255);
    ASSERT_EQ(DIB_Ellipse(0, d.header, d.bits, p[2], p[3], p[4], p[5], kWhite), 1);
    ASSERT_TRUE(answers[i].has_value());
    int differ = 0;
    for (int y = 0; y < p[1]; ++y)
      for (int x = 0; x < p[0]; ++x) differ += d.Index(x, y) != (*answers[i])[size_t(y) * p[0] + x];
    EXPECT_EQ(differ, 0) << "case " << i << ": radii " << p[4] << ", " << p[5];
  }
  // The circle is closed: every row from the top to the bottom of it has points.
  Dib d(700, 700, 24);
  DIB_Ellipse(0, d.header, d.bits, 350, 350, 300, 300, kWhite);
  for (int y = 50; y <= 650; ++y) {
    int n = 0;
    for (int x = 0; x < 700; ++x) n += d.Colour(x, y) != 0;
    EXPECT_GE(n, 2) << y;
  }
}

TEST(Ellipse, NegativeVerticalRadiusAndHugeRadii) {
  Dib d(20, 20, 24);
  ASSERT_EQ(DIB_Ellipse(0, d.header, d.bits, 10, 10, 4, -3, kWhite), 1);
  EXPECT_EQ(Drawn(d, 10, 10), (std::set<std::pair<int, int>>{{0, 3}, {0, -3}}));
  // Radii whose decision values pass 64 bits (4 a^2 b^2 = 2^90) still draw the arc through
  // the image: the circle of radius 2^22 around (2 - 2^22, 5) passes through (2, 5).
  Dib big(8, 8, 24);
  ASSERT_EQ(DIB_Ellipse(0, big.header, big.bits, 2 - (1 << 22), 5, 1 << 22, 1 << 22, kWhite), 1);
  EXPECT_NE(big.Colour(2, 5), 0u);
  EXPECT_EQ(big.Colour(3, 5), 0u);
}

TEST(Ellipse, RefusalsPalettesAndNibbles) {
  Dib d(16, 16, 8);
  d.Table()[5] = dibtest::Quad(10, 20, 30);
  d.Table()[9] = dibtest::Quad(10, 20, 30);
  const DWORD colour = 30 | 20 << 8 | 10 << 16;
  EXPECT_EQ(DIB_Ellipse(0, d.header, d.bits, 8, 8, 0, 3, colour), 0);
  EXPECT_EQ(DIB_Ellipse(0, d.header, d.bits, 8, 8, 3, 3, 0x123456), 0);
  EXPECT_EQ(DIB_Ellipse(0, nullptr, d.bits, 8, 8, 3, 3, colour), 0);
  EXPECT_EQ(DIB_Ellipse(0, d.header, nullptr, 8, 8, 3, 3, colour), 0);
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) ASSERT_EQ(d.Index(x, y), 0);
  ASSERT_EQ(DIB_Ellipse(0, d.header, d.bits, 8, 8, 3, 3, colour | 0xFF000000u), 1);
  EXPECT_EQ(d.Index(8, 5), 5);
  // A short table (biClrUsed 5) is searched only as far as it goes.
  d.header->biClrUsed = 5;
  EXPECT_EQ(DIB_Ellipse(0, d.header, d.bits, 8, 8, 3, 3, colour), 0);
  // Wholly outside: nothing drawn, success.
  Dib e(8, 8, 24);
  EXPECT_EQ(DIB_Ellipse(0, e.header, e.bits, 100, 100, 3, 3, kWhite), 1);
  EXPECT_TRUE(Drawn(e, 0, 0).empty());
  // 4 bits: column 3 (odd) changes only the low nibble, column 2 only the high one.
  Dib n(8, 8, 4);
  n.Table()[7] = dibtest::Quad(255, 255, 255);
  std::memset(n.bits, 0x11, 4 * 8);
  ASSERT_EQ(DIB_Ellipse(0, n.header, n.bits, 3, 3, 1, 1, kWhite), 1);
  EXPECT_EQ(n.Row(3)[1], 0x71);  // (2, 3): even column, high nibble; the centre (3, 3) stays
  EXPECT_EQ(n.Row(3)[2], 0x71);  // (4, 3)
  EXPECT_EQ(n.Row(2)[1], 0x17);  // (3, 2): odd column, low nibble
}

// Fills a random two- or three-colour 8-bit picture at a random seed and compares with
// scikit-image; the picture is sent as w, h, seed x, seed y and one label per pixel.
TEST(FloodFill, MatchesScikitImageOnRandomMasks) {
  const char* code = R"(
import numpy as np, struct
from skimage.segmentation import flood_fill
def answer(data):
  w, h, sx, sy = struct.unpack('<4i', data[:16])
  img = np.frombuffer(data[16:], dtype=np.uint8).reshape(h, w).copy()
  return flood_fill(img, (sy, sx), 9, connectivity=1).tobytes()
)";
  std::mt19937 rng(11);
  std::vector<std::string> inputs;
  std::vector<std::vector<BYTE>> labels;
  std::vector<std::vector<int>> geo;
  for (int i = 0; i < 30; ++i) {
    const int w = 1 + int(rng() % 70), h = 1 + int(rng() % 50), colours = 2 + i % 2;
    std::vector<BYTE> l(size_t(w) * h);
    for (auto& v : l) v = BYTE(rng() % (i % 3 == 0 ? 2 : colours));
    const int sx = int(rng() % w), sy = int(rng() % h);
    geo.push_back({w, h, sx, sy});
    labels.push_back(l);
    inputs.push_back(Ints({w, h, sx, sy}) + std::string(l.begin(), l.end()));
  }
  std::vector<std::optional<std::string>> answers;
  if (!suitetest::PythonTable(code, inputs, &answers))
    GTEST_SKIP() << "python3 with scikit-image not available";
  for (size_t i = 0; i < inputs.size(); ++i) {
    const int w = geo[i][0], h = geo[i][1];
    Dib d(w, h, 8);
    for (int k = 0; k < 3; ++k) d.Table()[k] = dibtest::Quad(40 * k, 10, 10);
    d.Table()[9] = dibtest::Quad(1, 2, 3);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) d.SetIndex(x, y, labels[i][size_t(y) * w + x]);
    ASSERT_EQ(DIB_FloodFill(0, d.header, d.bits, geo[i][2], geo[i][3], 3 | 2 << 8 | 1 << 16), 1);
    ASSERT_TRUE(answers[i].has_value());
    int differ = 0;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) differ += d.Index(x, y) != BYTE((*answers[i])[y * w + x]);
    EXPECT_EQ(differ, 0) << "case " << i;
  }
}

TEST(FloodFill, LargeRegionsAndSpiralsNeedNoDeepStack) {
  Dib big(4000, 4000, 24);
  ASSERT_EQ(DIB_FloodFill(0, big.header, big.bits, 1234, 987, kWhite), 1);
  EXPECT_EQ(big.Colour(0, 0), kWhite);
  EXPECT_EQ(big.Colour(3999, 3999), kWhite);
  // A one-pixel-wide square spiral path of black inside white walls.
  const int n = 801;
  Dib s(n, n, 8);
  s.Table()[1] = dibtest::Quad(255, 255, 255);
  s.Table()[2] = dibtest::Quad(255, 0, 0);
  for (int y = 0; y < n; ++y)
    for (int x = 0; x < n; ++x) s.SetIndex(x, y, 1);
  int x = 0, y = 0, dx = 1, dy = 0, len = n - 1, path = 0;
  s.SetIndex(0, 0, 0);
  for (int leg = 0; len > 0; ++leg) {
    for (int k = 0; k < len; ++k) s.SetIndex(x += dx, y += dy, 0), ++path;
    const int t = dx;
    dx = -dy;
    dy = t;
    if (leg > 0 && leg % 2 == 0) len -= 2;
  }
  ASSERT_EQ(DIB_FloodFill(0, s.header, s.bits, 0, 0, 0xFF0000), 1);
  int painted = 0, black = 0;
  for (int yy = 0; yy < n; ++yy)
    for (int xx = 0; xx < n; ++xx) painted += s.Index(xx, yy) == 2, black += s.Index(xx, yy) == 0;
  EXPECT_EQ(painted, path + 1);
  EXPECT_EQ(black, 0);
}

TEST(FloodFill, PaletteColoursBitsAndOutsideSeeds) {
  // The seed's index differs from the drawing index, but both entries hold the fill colour.
  Dib d(4, 4, 8);
  d.Table()[3] = dibtest::Quad(0, 0, 255);
  d.Table()[7] = dibtest::Quad(0, 0, 255);
  std::memset(d.bits, 7, 16);
  ASSERT_EQ(DIB_FloodFill(0, d.header, d.bits, 1, 1, 0x0000FF), 1);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(d.bits[i], 7);
  // Indices past a short table read black and join black entries.
  d.header->biClrUsed = 4;
  d.Table()[0] = dibtest::Quad(0, 0, 0);
  d.SetIndex(0, 0, 0);
  ASSERT_EQ(DIB_FloodFill(0, d.header, d.bits, 0, 0, 0x0000FF), 1);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(d.bits[i], 3);
  EXPECT_EQ(DIB_FloodFill(0, d.header, d.bits, -1, 0, 0xFFFFFF), 0);  // no entry
  EXPECT_EQ(DIB_FloodFill(0, d.header, d.bits, -1, 0, 0), 1);         // outside the image
  EXPECT_EQ(DIB_FloodFill(0, d.header, d.bits, 0, 4, 0), 1);
  // 1 bit, clear bits white, a black column at x = 5: the fill sets bits 0-4 only.
  Dib b(16, 2, 1);
  b.Table()[0] = dibtest::Quad(255, 255, 255);
  b.Table()[1] = dibtest::Quad(0, 0, 0);
  b.SetIndex(5, 0, 1);
  b.SetIndex(5, 1, 1);
  ASSERT_EQ(DIB_FloodFill(0, b.header, b.bits, 0, 0, 0), 1);
  EXPECT_EQ(b.Row(0)[0], 0xFC);
  EXPECT_EQ(b.Row(0)[1], 0x00);
  EXPECT_EQ(b.Row(1)[0], 0xFC);
}

TEST(FloodFill, CornerContactDoesNotJoinRegions) {
  Dib d(2, 2, 24);
  d.SetRGB(0, 0, 255, 255, 255);
  d.SetRGB(1, 1, 255, 255, 255);
  ASSERT_EQ(DIB_FloodFill(0, d.header, d.bits, 0, 0, 0x00FF00), 1);
  EXPECT_EQ(d.Colour(0, 0), 0x00FF00u);
  EXPECT_EQ(d.Colour(1, 1), kWhite);
}

}  // namespace

}  // namespace pixdraw_test
