// Colour counting, colour reduction and depth conversion.
#include <gtest/gtest.h>

#include <set>

#include "pixops_support.h"

namespace quantize_test {  // one unity batch may hold several test files

using pixopstest::Pic;

namespace {

// Distinct colours of a picture.
std::set<uint32_t> Colours(const Pic& p) {
  std::set<uint32_t> s;
  for (int y = 0; y < p.H(); ++y)
    for (int x = 0; x < p.W(); ++x) s.insert(p.Colour(y, x));
  return s;
}

// Needs a 24-bit picture, as it writes three bytes a pixel. Red does not wrap at the sizes used:
// for 40 x 30 it ends at (39 + 29) * 3 = 204.
void Gradient(Pic& p) {
  for (int y = 0; y < p.H(); ++y)
    for (int x = 0; x < p.W(); ++x) {
      BYTE* q = p.Row(y) + 3 * x;
      q[0] = BYTE(x * 255 / p.W());
      q[1] = BYTE(y * 255 / p.H());
      q[2] = BYTE((x + y) * 3);
    }
}

TEST(Quantizer, CubeSizesAndPaletteEntries) {
  Pic src(40, 30, 24);
  Gradient(src);
  struct Case {
    // 300 is first lowered to 256 and then to the cube of 216; 200 at 4 bits goes to 16 and then
    // 8. 26 and 27 lie on either side of a cube size.
    int colours, depth, result;
  } cases[] = {{100, 8, 64}, {7, 8, 8}, {300, 8, 216}, {26, 8, 8}, {27, 8, 27}, {200, 4, 8}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.colours);
    RGBQUAD palette[256];
    // The fill value shows which entries the call wrote, and also that it clears the reserved
    // bytes.
    std::memset(palette, 0x77, sizeof palette);
    Pic out(40, 30, c.depth);
    EXPECT_EQ(DIB_Quantizer(src.h, src.b, QUANTIZE_CUBE_FS, c.colours, c.depth, palette, out.b),
              c.result);
    // The caller's palette gets the lowered count of entries; past the cube they are black.
    const int lowered = std::min(c.colours, 1 << c.depth);
    for (int i = c.result; i < lowered; ++i)
      EXPECT_EQ(palette[i].rgbRed | palette[i].rgbBlue, 0) << i;
    if (lowered < 256) {
      // The first entry past the lowered count must keep the fill: with 100 colours that is entry
      // 100. With 256 there is no such entry.
      EXPECT_EQ(palette[lowered].rgbRed, 0x77);
    }
    for (int i = 0; i < lowered; ++i) EXPECT_EQ(palette[i].rgbReserved, 0);
  }
}

TEST(Quantizer, RefusalsAndSources) {
  Pic src(20, 10, 24);
  Gradient(src);
  RGBQUAD palette[256];
  std::memset(palette, 0x55, sizeof palette);
  Pic out(20, 10, 8);
  // Two colours are the minimum. The refusals that follow are a method above 7, a depth that has
  // no palette and a 16-bit source.
  EXPECT_EQ(DIB_Quantizer(src.h, src.b, QUANTIZE_OPTIMAL, 1, 8, palette, out.b), 0);
  EXPECT_EQ(palette[0].rgbRed, 0x55);  // untouched
  EXPECT_EQ(DIB_Quantizer(src.h, src.b, 8, 16, 8, palette, out.b), 0);
  EXPECT_EQ(DIB_Quantizer(src.h, src.b, QUANTIZE_OPTIMAL, 16, 24, palette, out.b), 0);
  Pic deep(20, 10, 16);
  EXPECT_EQ(DIB_Quantizer(deep.h, deep.b, QUANTIZE_OPTIMAL, 16, 8, palette, out.b), 0);
  // A 32-bit source is quantized through its 24-bit copy.
  Pic wide(20, 10, 32);
  pixopstest::Randomise(wide, 4);
  EXPECT_GT(DIB_Quantizer(wide.h, wide.b, QUANTIZE_OPTIMAL, 16, 8, palette, out.b), 0);
  // 4 bits with 200 colours: at most 16 colours, indices within them.
  Pic four(20, 10, 4);
  const int n = DIB_Quantizer(src.h, src.b, QUANTIZE_OPTIMAL, 200, 4, palette, four.b);
  EXPECT_GT(n, 0);
  EXPECT_LE(n, 16);
  // The returned count bounds the indices, so every pixel must refer to an entry below it.
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 20; ++x) EXPECT_LT(four.Pixel(y, x), uint32_t(n));
}

TEST(Convert, UsedColourPaths) {
  // An 8-bit picture that uses 12 of its entries (every third), to 4 bits.
  Pic src(16, 9, 8);
  pixopstest::Randomise(src, 11);
  // The indices are 0, 3, 6 up to 33, so packing the table has to renumber all but the first.
  for (int y = 0; y < 9; ++y)
    for (int x = 0; x < 16; ++x) src.Row(y)[x] = BYTE(3 * ((x + y) % 12));
  int counts[256];
  ASSERT_EQ(DIB_CountColor(src.h, src.b, 256, nullptr, counts), 12);
  Pic out(16, 9, 4);
  // The 256 colours asked for are lowered to 16. The 12 used ones fit, and 4 bits are fewer than
  // 8, so the used entries are packed instead of quantized.
  EXPECT_EQ(
      DIB_Convert(src.h, src.b, QUANTIZE_OPTIMAL_FS, 256, 0, 12, nullptr, counts, out.h, out.b),
      12);
  ASSERT_EQ(out.W(), 16);  // the header was rewritten from the source's
  for (int i = 0; i < 12; ++i) {
    EXPECT_EQ(std::memcmp(&out.Table()[i], &src.Table()[3 * i], 3), 0) << i;
    EXPECT_EQ(out.Table()[i].rgbReserved, 0);
  }
  for (int i = 12; i < 16; ++i) EXPECT_EQ(out.Table()[i].rgbRed | out.Table()[i].rgbGreen, 0);
  // Colours are compared rather than indices, because old index 33 is now 11.
  for (int y = 0; y < 9; ++y)
    for (int x = 0; x < 16; ++x) EXPECT_EQ(out.Colour(y, x), src.Colour(y, x));
}

TEST(Convert, ManyUsedEntriesToFewerBitsAreQuantizedInsideTheTable) {
  // 100 used entries to 4 bits with 256 colours asked: the count is lowered to 16, which is
  // below the used count, so the picture is quantized (at most 16 entries written).
  Pic src(20, 20, 8);
  pixopstest::Randomise(src, 5);
  // At 8 bits and 20 pixels a row there is no padding, so the running index covers exactly the 400
  // pixels.
  for (int i = 0; i < 400; ++i) src.b[i] = BYTE(i % 100);
  int counts[256];
  ASSERT_EQ(DIB_CountColor(src.h, src.b, 256, nullptr, counts), 100);
  Pic out(20, 20, 4);
  const int n =
      DIB_Convert(src.h, src.b, QUANTIZE_OPTIMAL, 256, 0, 100, nullptr, counts, out.h, out.b);
  EXPECT_GT(n, 0);
  EXPECT_LE(n, 16);
}

TEST(Convert, TrueColourUsedColoursKeepTheirOrder) {
  Pic src(25, 8, 24);  // 200 distinct colours
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 25; ++x) {
      BYTE* q = src.Row(y) + 3 * x;
      // Blue steps by 10 up to 240 and green by 30 up to 210, so neither wraps and each of the 25
      // * 8 pixels has its own colour.
      q[0] = BYTE(x * 10);
      q[1] = BYTE(y * 30);
      q[2] = BYTE(255 - x);
    }
  RGBQUAD list[256];
  int counts[256];
  ASSERT_EQ(DIB_CountColor(src.h, src.b, 256, list, counts), 200);
  Pic out(25, 8, 8);
  EXPECT_EQ(DIB_Convert(src.h, src.b, QUANTIZE_OPTIMAL_FS, 256, 0, 200, list, counts, out.h, out.b),
            200);
  // All four bytes of each entry are compared, so the list must come back from the count with its
  // reserved bytes at 0, as the conversion writes them.
  EXPECT_EQ(std::memcmp(out.Table(), list, 200 * 4), 0);
  for (int i = 200; i < 256; ++i) EXPECT_EQ(out.Table()[i].rgbRed | out.Table()[i].rgbBlue, 0);
  EXPECT_EQ(Colours(out), Colours(src));
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 25; ++x) EXPECT_EQ(out.Colour(y, x), src.Colour(y, x));
}

TEST(Convert, OtherPaths) {
  Pic src(12, 6, 24);
  Gradient(src);
  // The used count does not change the path at 1 bit, only the result. No lists are needed, since
  // black and white are written directly.
  for (int used : {0, 1, 2, 5}) {
    Pic bw(12, 6, 1);
    EXPECT_EQ(
        DIB_Convert(src.h, src.b, QUANTIZE_OPTIMAL, 256, 0, used, nullptr, nullptr, bw.h, bw.b),
        used == 1 ? 1 : 2);
    EXPECT_EQ(bw.Table()[0].rgbRed, 0);
    EXPECT_EQ(bw.Table()[1].rgbRed, 255);
    EXPECT_EQ(bw.Table()[1].rgbReserved, 0);
  }
  // Going from 24 to 8 bits without a used count means quantizing, and that path refuses this
  // method.
  Pic eight(12, 6, 8);
  EXPECT_EQ(
      DIB_Convert(src.h, src.b, QUANTIZE_PALETTE, 16, 0, 0, nullptr, nullptr, eight.h, eight.b),
      -1);
  Pic back(12, 6, 24);
  Pic pal(12, 6, 8);
  pixopstest::Randomise(pal, 9);
  // The result 0 is a success here: no used count was passed in, so there is none to report.
  EXPECT_EQ(
      DIB_Convert(pal.h, pal.b, QUANTIZE_OPTIMAL, 256, 0, 0, nullptr, nullptr, back.h, back.b), 0);
  for (int y = 0; y < 6; ++y)
    for (int x = 0; x < 12; ++x) EXPECT_EQ(back.Colour(y, x), pal.Colour(y, x));
  // Palette copy: 8 bits to 8 bits keeps table and indices.
  Pic copy(12, 6, 8);
  // Equal depths and a full 256 colours select the palette copy. The whole table of 256 * 4 bytes
  // can be compared because Randomise sets the reserved bytes to 0.
  EXPECT_EQ(
      DIB_Convert(pal.h, pal.b, QUANTIZE_OPTIMAL, 256, 0, 0, nullptr, nullptr, copy.h, copy.b), 0);
  EXPECT_EQ(std::memcmp(copy.Table(), pal.Table(), 1024), 0);
}

TEST(CountColor, Depths) {
  Pic deep(4, 4, 16), wide(4, 4, 32);
  // The 16-bit picture is turned away by its depth before any counting; the 32-bit one passes that
  // check and gets its 0 from the counting call.
  EXPECT_EQ(DIB_CountColor(deep.h, deep.b, 256, nullptr, nullptr), 0);
  EXPECT_EQ(DIB_CountColor(wide.h, wide.b, 256, nullptr, nullptr), 0);
  Pic many(30, 30, 24);
  pixopstest::Randomise(many, 2);
  // 900 random 24-bit pixels hold far more than 256 colours; one above the maximum is how the
  // count reports that the limit was exceeded.
  EXPECT_EQ(DIB_CountColor(many.h, many.b, 256, nullptr, nullptr), 257);
}

}  // namespace

}  // namespace quantize_test
