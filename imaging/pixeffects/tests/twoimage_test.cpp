// The two-picture tests: identical pictures, the hue window across 0, the luminance band,
// the halving and the checks.
#include <gtest/gtest.h>

#include "fx_test.h"

namespace twoimage_test {  // one unity batch may hold several test files

using dibtest::Dib;

namespace {

// Runs a test on one-pixel-wide pairs and returns the output's first pixel (0 or 0xFFFFFF).
using TwoPictureTest = int (*)(HWND, const BITMAPINFOHEADER*, const BYTE*, const BITMAPINFOHEADER*,
                               const BYTE*, const BITMAPINFOHEADER*, BYTE*);

int Test1(HWND c, const BITMAPINFOHEADER* h1, const BYTE* b1, const BITMAPINFOHEADER* h2,
          const BYTE* b2, const BITMAPINFOHEADER* oh, BYTE* ob) {
  return DIB_Test1(c, 0, h1, b1, h2, b2, oh, ob);
}
int Test6(HWND c, const BITMAPINFOHEADER* h1, const BYTE* b1, const BITMAPINFOHEADER* h2,
          const BYTE* b2, const BITMAPINFOHEADER* oh, BYTE* ob) {
  return DIB_Test6(c, 7, h1, b1, h2, b2, oh, ob);
}

uint32_t Compare(TwoPictureTest test, uint32_t rgb1, uint32_t rgb2) {
  Dib a(1, 1, 24), b(1, 1, 24), out(1, 1, 24);
  a.SetRGB(0, 0, rgb1 >> 16, (rgb1 >> 8) & 255, rgb1 & 255);
  b.SetRGB(0, 0, rgb2 >> 16, (rgb2 >> 8) & 255, rgb2 & 255);
  std::memset(out.bits, 0x77, 4);
  EXPECT_EQ(test(0, a.header, a.bits, b.header, b.bits, out.header, out.bits), 1);
  return out.Colour(0, 0);
}

TEST(TwoPictures, IdenticalPictures) {
  Dib a(23, 17, 24), out(23, 17, 24);
  fxtest::Randomise(a, 4);
  struct Case {
    TwoPictureTest test;
    uint32_t expect;
  };
  for (const Case& c :
       {Case{Test1, 0}, Case{DIB_Test2, 0xFFFFFF}, Case{DIB_Test4, 0xFFFFFF}, Case{Test6, 0}}) {
    ASSERT_EQ(c.test(0, a.header, a.bits, a.header, a.bits, out.header, out.bits), 1);
    for (int y = 0; y < 17; ++y)
      for (int x = 0; x < 23; ++x) ASSERT_EQ(out.Colour(x, y), c.expect);
  }
}

TEST(TwoPictures, HueWindowsAndLuminanceBands) {
  // Hue 355 against hue 3, the second brighter: inside the window across 0.
  EXPECT_EQ(Compare(DIB_Test2, 0xC80010, 0xFF0D00), 0u);
  EXPECT_EQ(Compare(DIB_Test2, 0xFF0D00, 0xC80010), 0xFFFFFFu);  // darker
  EXPECT_EQ(Compare(DIB_Test2, 0x800000, 0x00FF00), 0xFFFFFFu);  // another hue
  EXPECT_EQ(Compare(DIB_Test4, 0xC80010, 0xFF0D00), 0xFFFFFFu);  // 7.9 degrees: outside +-5
  EXPECT_EQ(Compare(DIB_Test4, 0xC80007, 0xFF0900), 0u);         // 4.2 degrees
  EXPECT_EQ(Compare(Test6, 0x646464, 0x787878), 0xFFFFFFu);      // 20 brighter
  EXPECT_EQ(Compare(Test6, 0x646464, 0x777777), 0u);             // 19 brighter
  EXPECT_EQ(Compare(Test6, 0x646464, 0x636363), 0xFFFFFFu);      // 1 darker
  // Chromaticity: pure red normalises to luminance 76, any grey to 85; black to 0.
  EXPECT_EQ(Compare(Test1, 0xC80000, 0x646464), 0u);
  EXPECT_EQ(Compare(Test1, 0x646464, 0xC80000), 0xFFFFFFu);
  EXPECT_EQ(Compare(Test1, 0x000000, 0x000000), 0u);
  EXPECT_EQ(Compare(Test1, 0x010101, 0x000000), 0xFFFFFFu);
}

TEST(TwoPictures, ClosingFillsTheMaskBeforePainting) {
  // One black pixel (in the window and brighter) in a white field closes to white.
  Dib a(9, 9, 24), b(9, 9, 24), out(9, 9, 24);
  fxtest::Fill(a, 100);
  fxtest::Fill(b, 100);
  a.SetRGB(4, 4, 200, 0, 7);
  b.SetRGB(4, 4, 255, 9, 0);
  ASSERT_EQ(DIB_Test2(0, a.header, a.bits, b.header, b.bits, out.header, out.bits), 1);
  EXPECT_EQ(out.Colour(4, 4), 0u);
  ASSERT_EQ(DIB_Test4(0, a.header, a.bits, b.header, b.bits, out.header, out.bits), 1);
  EXPECT_EQ(out.Colour(4, 4), 0xFFFFFFu);
}

// Edges: a white dot in the second picture only; its four neighbours are Marr-Hildreth
// edges (255), so Test3 paints them white; Test7 decides darker pixels by hue, band and edge.
TEST(TwoPictures, EdgesOfTheSecondPicture) {
  Dib a(7, 7, 24), b(7, 7, 24), out(7, 7, 24);
  fxtest::Fill(a, 0);
  fxtest::Fill(b, 0);
  b.SetRGB(3, 3, 255, 255, 255);
  ASSERT_EQ(DIB_Test3(0, a.header, a.bits, b.header, b.bits, out.header, out.bits), 1);
  for (int y = 0; y < 7; ++y)
    for (int x = 0; x < 7; ++x)
      EXPECT_EQ(out.Colour(x, y), std::abs(x - 3) + std::abs(y - 3) == 1 ? 0xFFFFFFu : 0u)
          << x << "," << y;
  // Test7: the dot is brighter with the same hue (grey: 0), black; a pixel of another hue
  // 37 darker is white.
  fxtest::Fill(a, 100);
  fxtest::Fill(b, 100);
  b.SetRGB(3, 3, 255, 255, 255);
  a.SetRGB(6, 6, 0, 0, 200);
  b.SetRGB(6, 6, 200, 0, 0);
  ASSERT_EQ(DIB_Test7(0, a.header, a.bits, b.header, b.bits, out.header, out.bits), 1);
  EXPECT_EQ(out.Colour(3, 3), 0u);
  EXPECT_EQ(out.Colour(1, 5), 0xFFFFFFu);  // d = 0
  EXPECT_EQ(out.Colour(6, 6), 0xFFFFFFu);  // another hue, 37 darker: d < -20
}

TEST(TwoPictures, HalvingAndChecks) {
  Dib src(4, 2, 24), out(2, 1, 24);
  const int v[2][4] = {{10, 20, 30, 40}, {50, 61, 70, 80}};
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 4; ++x) src.SetRGB(x, y, v[y][x], v[y][x] / 2, 255 - v[y][x]);
  ASSERT_EQ(DIB_Test5(0, src.header, src.bits, out.header, out.bits), 1);
  EXPECT_EQ(out.Row(0)[2], (10 + 20 + 50 + 61) >> 2);
  EXPECT_EQ(out.Row(0)[1], (5 + 10 + 25 + 30) >> 2);
  EXPECT_EQ(out.Row(0)[5], (30 + 40 + 70 + 80) >> 2);
  Dib big(3, 2, 24);
  EXPECT_EQ(DIB_Test5(0, src.header, src.bits, big.header, big.bits), 0);
  Dib a(5, 5, 24), other(5, 4, 24), pal(5, 5, 8), o(5, 5, 24);
  std::memset(o.bits, 0x66, o.Stride() * 5);
  for (TwoPictureTest t : {Test1, DIB_Test2, DIB_Test3, DIB_Test4, Test6, DIB_Test7}) {
    EXPECT_EQ(t(0, a.header, a.bits, other.header, other.bits, o.header, o.bits), 0);
    EXPECT_EQ(t(0, a.header, a.bits, a.header, a.bits, other.header, o.bits), 0);
    EXPECT_EQ(t(0, pal.header, pal.bits, a.header, a.bits, o.header, o.bits), 0);
    EXPECT_EQ(t(0, a.header, nullptr, a.header, a.bits, o.header, o.bits), 0);
  }
  for (int i = 0; i < o.Stride() * 5; ++i) ASSERT_EQ(o.bits[i], 0x66);
}

}  // namespace

}  // namespace twoimage_test
