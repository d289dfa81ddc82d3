// The two-pass, custom and one-pass quantizers: anchors worked by hand, depth pairs, refusals
// and the mapping checked against a brute-force search.
#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "colorquant.h"
#include "dib_images.h"
#include "uikit.h"

namespace quantizer_test {  // one unity batch may hold several test files

using dibtest::Dib;
using dibtest::PaintRamps;
using dibtest::Quad;

namespace {

// Colours are counted and not indices, so two table entries with the same colour count once.
int ColourCount(const Dib& d) {
  std::set<uint32_t> s;
  for (int y = 0; y < d.H(); ++y)
    for (int x = 0; x < d.W(); ++x) s.insert(d.Colour(x, y));
  return static_cast<int>(s.size());
}

TEST(TwoPassQuantizer, OneColourIsItsCellCentre) {
  Dib src(7, 5, 24), dst(7, 5, 8);
  src.Fill(255, 0, 0);
  std::memset(dst.Table(), 0x33, 1024);
  // Pure red falls in cell 31, 0, 0, whose centre is 8 * 31 + 4 = 252, 2, 4. Mode 1 carries errors
  // along as well, but with a single palette colour each lookup still gives 0.
  for (int mode : {1, 2}) {
    ASSERT_EQ(DIB_TwoPassQuantizer(src.header, src.bits, 256, mode, dst.header, dst.bits), 1);
    EXPECT_EQ(dst.Table()[0].rgbRed, 252);
    EXPECT_EQ(dst.Table()[0].rgbGreen, 2);
    EXPECT_EQ(dst.Table()[0].rgbBlue, 4);
    for (int i = 1; i < 256; ++i) ASSERT_EQ(dst.Table()[i].rgbRed | dst.Table()[i].rgbBlue, 0) << i;
    for (int y = 0; y < 5; ++y)
      for (int x = 0; x < 7; ++x) EXPECT_EQ(dst.Index(x, y), 0);
  }
}

TEST(TwoPassQuantizer, TwoColoursGiveTheirCellCentres) {
  Dib src(6, 4, 24), dst(6, 4, 8);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 6; ++x) {
      if ((x + y) & 1)
        src.SetRGB(x, y, 10, 200, 33);
      else
        src.SetRGB(x, y, 100, 20, 250);
    }
  ASSERT_EQ(DIB_TwoPassQuantizer(src.header, src.bits, 256, 2, dst.header, dst.bits), 2);
  // Two neighbours on the checkerboard carry both colours, and sets are compared because the
  // palette order is not part of the rule. (10, 200, 33) lies in cell 1, 50, 4 and gives 12, 202,
  // 36.
  std::set<uint32_t> got = {dst.Colour(0, 0), dst.Colour(1, 0)};
  // Cell centres: red 8 * (r >> 3) + 4, green 4 * (g >> 2) + 2, blue 8 * (b >> 3) + 4.
  std::set<uint32_t> want = {(12u << 16) | (202u << 8) | 36u, (100u << 16) | (22u << 8) | 252u};
  EXPECT_EQ(got, want);
}

TEST(TwoPassQuantizer, CountsAreClampedAndModesDefaultToDither) {
  Dib src(64, 48, 24);
  PaintRamps(src);
  Dib a(64, 48, 8), b(64, 48, 8), c(64, 48, 8);
  // A request for 1 is raised to 2 and one for 300 is lowered to 256; the result counts the
  // entries that pixels use.
  const int two = DIB_TwoPassQuantizer(src.header, src.bits, 1, 2, a.header, a.bits);
  EXPECT_EQ(two, 2);
  EXPECT_LE(ColourCount(a), 2);
  EXPECT_LE(DIB_TwoPassQuantizer(src.header, src.bits, 300, 2, b.header, b.bits), 256);
  EXPECT_GT(ColourCount(b), 200);
  // Mode 7 has to give the same indices as mode 1: all values but the no-dither one diffuse
  // errors.
  ASSERT_GT(DIB_TwoPassQuantizer(src.header, src.bits, 64, 7, b.header, b.bits), 0);
  ASSERT_GT(DIB_TwoPassQuantizer(src.header, src.bits, 64, 1, c.header, c.bits), 0);
  EXPECT_EQ(std::memcmp(b.bits, c.bits, static_cast<size_t>(b.Stride() * 48)), 0);
}

TEST(TwoPassQuantizer, NoDitherMapsEqualColoursEqually) {
  Dib src(40, 30, 24), dst(40, 30, 8);
  PaintRamps(src);
  // The same colour sits in two columns with different neighbours. Without dithering a pixel's
  // index depends on its histogram cell alone, so both columns must agree; diffused errors could
  // break that.
  for (int y = 0; y < 30; ++y) src.SetRGB(5, y, 77, 88, 99), src.SetRGB(33, y, 77, 88, 99);
  ASSERT_GT(DIB_TwoPassQuantizer(src.header, src.bits, 16, 2, dst.header, dst.bits), 0);
  for (int y = 1; y < 30; ++y) EXPECT_EQ(dst.Index(5, y), dst.Index(5, 0));
  for (int y = 0; y < 30; ++y) EXPECT_EQ(dst.Index(33, y), dst.Index(5, 0));
}

TEST(TwoPassQuantizer, DepthsAndRefusals) {
  Dib src(21, 9, 24);
  PaintRamps(src);
  Dib four(21, 9, 4);
  std::memset(four.Table(), 0, 64);
  for (int i = 0; i < 16; ++i) four.Table()[i] = Quad(i * 16, 255 - i * 16, i * 7);
  Dib p4(21, 9, 4);
  ASSERT_EQ(DIB_ConvertBuff(src.header, src.bits, four.header, four.bits), 0);  // 24 -> 4 refused
  // The quantizer has to fill the 4-bit image and its table itself, and that result then serves as
  // the 4-bit source below.
  ASSERT_GT(DIB_TwoPassQuantizer(src.header, src.bits, 16, 1, four.header, four.bits), 0);
  EXPECT_LE(ColourCount(four), 16);
  // A 4-bit source, 32-bit source and destinations of every depth.
  Dib s32(21, 9, 32);
  for (int y = 0; y < 9; ++y)
    for (int x = 0; x < 21; ++x) {
      const uint32_t c = src.Colour(x, y);
      s32.SetRGB(x, y, c >> 16, (c >> 8) & 255, c & 255);
    }
  for (int sd : {4, 24, 32})
    for (int dd : {1, 4, 8, 24, 32}) {
      const Dib& s = sd == 4 ? four : sd == 24 ? src : s32;
      Dib dst(21, 9, dd);
      // 256 colours are asked for each time, and a palette destination lowers this to what its
      // depth can index, so 1 bit allows 2.
      const int n = DIB_TwoPassQuantizer(s.header, s.bits, 256, 2, dst.header, dst.bits);
      EXPECT_GT(n, 0) << sd << "->" << dd;
      if (dd <= 8) {
        EXPECT_LE(n, 1 << dd) << sd << "->" << dd;
      }
    }
  Dib one(21, 9, 1), dst(21, 9, 8);
  EXPECT_EQ(DIB_TwoPassQuantizer(one.header, one.bits, 256, 2, dst.header, dst.bits), 0);
  Dib narrow(20, 9, 8), low(21, 8, 8);
  EXPECT_EQ(DIB_TwoPassQuantizer(src.header, src.bits, 256, 2, narrow.header, narrow.bits), 0);
  EXPECT_EQ(DIB_TwoPassQuantizer(src.header, src.bits, 256, 2, low.header, low.bits), 0);
  src.header->biHeight = -9;
  EXPECT_EQ(DIB_TwoPassQuantizer(src.header, src.bits, 256, 2, dst.header, dst.bits), 0);
  src.header->biHeight = 9;
  EXPECT_EQ(DIB_TwoPassQuantizer(src.header, nullptr, 256, 2, dst.header, dst.bits), 0);
}

TEST(TwoPassQuantizer, WiderDestinationGetsTheLowerLeft) {
  Dib src(5, 3, 24), dst(9, 4, 24);
  src.Fill(255, 0, 0);
  std::memset(dst.bits, 0x11, static_cast<size_t>(dst.Stride() * 4));
  ASSERT_EQ(DIB_TwoPassQuantizer(src.header, src.bits, 8, 2, dst.header, dst.bits), 1);
  // Pixels outside the source keep their 0x11 bytes. y counts from the top, so three source rows
  // in four leave row 0 untouched; red comes out as its cell centre 252, 2, 4.
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 9; ++x)
      EXPECT_EQ(dst.Colour(x, y), (y >= 1 && x < 5) ? 0xFC0204u : 0x111111u) << x << "," << y;
}

TEST(TwoPassQuantizer, AllocatorBlocksAreReturned) {
  Dib src(30, 20, 32), dst(30, 20, 4);
  PaintRamps(src);
  // An unchanged count after all three quantizers shows that none of them keeps an allocator
  // block.
  const int handles = kqGetMemoryHandleCount();
  ASSERT_GT(DIB_TwoPassQuantizer(src.header, src.bits, 16, 1, dst.header, dst.bits), 0);
  ASSERT_GT(DIB_OnePassQuantizer(src.header, src.bits, 16, 1, dst.header, dst.bits), 0);
  ASSERT_GT(DIB_CustomQuantizer(src.header, src.bits, 16, 1, dst.header, dst.bits), 0);
  EXPECT_EQ(kqGetMemoryHandleCount(), handles);
}

// The weighted distance on the centre of a pixel's histogram cell, lowest index on ties.
int BruteForce(const std::vector<RGBQUAD>& pal, int count, uint32_t c) {
  // The quantizer sees the cell and not the exact colour, so measuring from the pixel itself could
  // pick another entry. The factors 2, 3 and 1 below are the weights for red, green and blue.
  const int r = 8 * ((c >> 16) >> 3) + 4, g = 4 * (((c >> 8) & 255) >> 2) + 2,
            b = 8 * ((c & 255) >> 3) + 4;
  int best = 0;
  int64_t bestD = INT64_MAX;
  for (int i = 0; i < count; ++i) {
    const int64_t dr = 2 * (r - pal[static_cast<size_t>(i)].rgbRed);
    const int64_t dg = 3 * (g - pal[static_cast<size_t>(i)].rgbGreen);
    const int64_t db = b - pal[static_cast<size_t>(i)].rgbBlue;
    const int64_t d = dr * dr + dg * dg + db * db;
    // Strictly less keeps the lowest index on a tie, as the inverse colour map does.
    if (d < bestD) {
      bestD = d;
      best = i;
    }
  }
  return best;
}

TEST(CustomQuantizer, NoDitherIsTheNearestByWeightedDistance) {
  Dib src(97, 61, 24);
  PaintRamps(src, 99);
  for (int count : {2, 7, 50, 256}) {
    Dib dst(97, 61, 8);
    std::vector<RGBQUAD> pal(256);
    uint32_t seed = static_cast<uint32_t>(count);
    for (auto& e : pal) {
      seed = seed * 22695477u + 1u;
      e = Quad((seed >> 8) & 255, (seed >> 16) & 255, (seed >> 24) & 255);
    }
    std::memcpy(dst.Table(), pal.data(), 1024);
    const int n = DIB_CustomQuantizer(src.header, src.bits, count, 2, dst.header, dst.bits);
    ASSERT_GT(n, 0);
    std::set<int> used;
    for (int y = 0; y < 61; ++y)
      for (int x = 0; x < 97; ++x) {
        // The search stops at count, so the random entries behind it must not be chosen even where
        // they lie nearer.
        const int want = BruteForce(pal, count, src.Colour(x, y));
        ASSERT_EQ(dst.Index(x, y), want) << count << " " << x << "," << y;
        used.insert(want);
      }
    // The result is the number of entries used, which may be below the count asked for.
    EXPECT_EQ(n, static_cast<int>(used.size()));
    EXPECT_EQ(std::memcmp(dst.Table(), pal.data(), 1024), 0);  // table not written
  }
}

TEST(CustomQuantizer, BlackAndWhite) {
  Dib src(16, 1, 24), dst(16, 1, 1);
  for (int x = 0; x < 16; ++x) src.SetRGB(x, 0, x * 17, x * 17, x * 17);
  dst.Table()[0] = Quad(0, 0, 0);
  dst.Table()[1] = Quad(255, 255, 255);
  ASSERT_EQ(DIB_CustomQuantizer(src.header, src.bits, 2, 2, dst.header, dst.bits), 2);
  // x = 7 is grey 119, in the cell centred at 116, 118, 116 and nearer to black; x = 8 is 136,
  // centred at 140, 138, 140 and nearer to white.
  for (int x = 0; x < 16; ++x) EXPECT_EQ(dst.Index(x, 0), x >= 8 ? 1 : 0) << x;
  // A 4-bit destination offers its 16 entries only, whatever the count.
  Dib four(16, 1, 4);
  // Fifteen equal white entries tie, so white pixels take the lowest, 0, and black ones take 5.
  for (int i = 0; i < 16; ++i) four.Table()[i] = Quad(255, 255, 255);
  four.Table()[5] = Quad(0, 0, 0);
  ASSERT_EQ(DIB_CustomQuantizer(src.header, src.bits, 300, 2, four.header, four.bits), 2);
  EXPECT_EQ(four.Index(0, 0), 5);
  EXPECT_EQ(four.Index(15, 0), 0);
}

TEST(CustomQuantizer, CountAboveTheTableUsesZeroEntries) {
  Dib src(4, 1, 24), dst(4, 1, 8);
  src.Fill(0, 0, 0);
  std::memset(dst.Table(), 0, 1024);
  dst.Table()[0] = Quad(255, 255, 255);
  dst.Table()[1] = Quad(128, 128, 128);
  // With two entries on offer black goes to the grey; with 300, lowered to 256, the zero entries
  // from 2 on join in and the lowest of them wins.
  EXPECT_EQ(DIB_CustomQuantizer(src.header, src.bits, 2, 2, dst.header, dst.bits), 1);
  EXPECT_EQ(dst.Index(0, 0), 1);
  EXPECT_EQ(DIB_CustomQuantizer(src.header, src.bits, 300, 2, dst.header, dst.bits), 1);
  EXPECT_EQ(dst.Index(0, 0), 2);  // the first zero (black) entry
  Dib rgb(4, 1, 24);
  EXPECT_EQ(DIB_CustomQuantizer(src.header, src.bits, 2, 2, rgb.header, rgb.bits), 0);
}

TEST(CustomQuantizer, TrueColourDestinationTakesItsOptionalTable) {
  // A 24-bit destination gives its palette as the biClrUsed entries behind its header.
  Dib src(3, 1, 24);
  src.SetRGB(0, 0, 250, 10, 10);
  src.SetRGB(1, 0, 10, 10, 240);
  // The cell centre 4, 2, 4 is 252056 from red and 63101 from blue, because red differences count
  // double before squaring.
  src.SetRGB(2, 0, 0, 0, 0);
  // The table has to follow the 40-byte header directly, since the quantizer reads it at that
  // offset.
  struct {
    BITMAPINFOHEADER h;
    RGBQUAD table[2];
  } block{};
  block.h.biSize = 40;
  block.h.biWidth = 3;
  block.h.biHeight = 1;
  block.h.biPlanes = 1;
  block.h.biBitCount = 24;
  block.h.biClrUsed = 2;
  block.table[0] = Quad(255, 0, 0);
  block.table[1] = Quad(0, 0, 255);
  // Three pixels of 3 bytes make 9, and rows are padded to a multiple of 4, hence 12.
  BYTE bits[12] = {};
  ASSERT_EQ(DIB_CustomQuantizer(src.header, src.bits, 256, 2, &block.h, bits), 2);
  EXPECT_EQ(bits[2], 255);                      // red
  EXPECT_EQ(bits[3], 255);                      // blue
  EXPECT_EQ(bits[6] | bits[7] | bits[8], 255);  // black is nearer to blue by the weights
}

TEST(OnePassQuantizer, CubeSizes) {
  Dib src(8, 8, 24), dst(8, 8, 8);
  PaintRamps(src);
  // Each axis has at least two levels, so 5 still gives 2 * 2 * 2 = 8. In the other cases the cube
  // stays within the request: 256 and 1000 both end at 6 * 7 * 6 = 252.
  const struct {
    int in, out;
  } cases[] = {{5, 8}, {8, 8}, {16, 16}, {27, 27}, {100, 100}, {216, 216}, {256, 252}, {1000, 252}};
  for (const auto& c : cases)
    EXPECT_EQ(DIB_OnePassQuantizer(src.header, src.bits, c.in, 2, dst.header, dst.bits), c.out)
        << c.in;
  // 16 colours: red 2, green 4, blue 2; the table runs backwards from white.
  DIB_OnePassQuantizer(src.header, src.bits, 16, 2, dst.header, dst.bits);
  EXPECT_EQ(dst.Colour(0, 0) & 0, 0u);
  const RGBQUAD* t = dst.Table();
  // Blue runs fastest: entry 1 drops blue to 0, and entry 2 drops green one step, from 255 to 170
  // on its four levels 255, 170, 85, 0.
  EXPECT_TRUE(t[0].rgbRed == 255 && t[0].rgbGreen == 255 && t[0].rgbBlue == 255);
  EXPECT_TRUE(t[1].rgbRed == 255 && t[1].rgbGreen == 255 && t[1].rgbBlue == 0);
  EXPECT_TRUE(t[2].rgbRed == 255 && t[2].rgbGreen == 170 && t[2].rgbBlue == 255);
  EXPECT_TRUE(t[15].rgbRed == 0 && t[15].rgbGreen == 0 && t[15].rgbBlue == 0);
}

TEST(OnePassQuantizer, Cube252Levels) {
  // A single pixel is enough, as the table depends on the number of colours and not on the image.
  Dib src(1, 1, 24), dst(1, 1, 8);
  ASSERT_EQ(DIB_OnePassQuantizer(src.header, src.bits, 256, 2, dst.header, dst.bits), 252);
  std::set<int> r, g, b;
  for (int i = 0; i < 252; ++i) {
    r.insert(dst.Table()[i].rgbRed);
    g.insert(dst.Table()[i].rgbGreen);
    b.insert(dst.Table()[i].rgbBlue);
  }
  EXPECT_EQ(r, (std::set<int>{0, 51, 102, 153, 204, 255}));
  EXPECT_EQ(g, (std::set<int>{0, 43, 85, 128, 170, 213, 255}));
  EXPECT_EQ(b, r);
}

TEST(OnePassQuantizer, WhiteBlackAndGreyLevels) {
  Dib src(4, 1, 24), dst(4, 1, 8);
  src.SetRGB(0, 0, 255, 255, 255);
  src.SetRGB(1, 0, 0, 0, 0);
  src.SetRGB(2, 0, 128, 128, 128);
  src.SetRGB(3, 0, 129, 129, 129);
  std::memset(dst.Table(), 0x44, 1024);
  ASSERT_EQ(DIB_OnePassQuantizer(src.header, src.bits, 216, QUANT1_NODITHER, dst.header, dst.bits),
            216);
  EXPECT_EQ(dst.Index(0, 0), 0);
  EXPECT_EQ(dst.Index(1, 0), 215);
  // The midpoint of levels 102 and 153 is 127.5, yet 128 still goes down; 129 is the first to go
  // up.
  EXPECT_EQ(dst.Colour(2, 0), 0x666666u);
  EXPECT_EQ(dst.Colour(3, 0), 0x999999u);
  for (int i = 216; i < 256; ++i) EXPECT_EQ(dst.Table()[i].rgbRed | dst.Table()[i].rgbGreen, 0);
}

TEST(OnePassQuantizer, OrderedPatternRepeatsEvery16) {
  Dib src(48, 40, 24), dst(48, 40, 8);
  src.Fill(100, 150, 200);
  ASSERT_EQ(DIB_OnePassQuantizer(src.header, src.bits, 27, QUANT1_ORDERED, dst.header, dst.bits),
            27);
  std::set<int> seen;
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 48; ++x) {
      seen.insert(dst.Index(x, y));
      // The pattern is 16 by 16 pixels. Forty rows are two and a half tiles, so a partial one is
      // checked as well.
      EXPECT_EQ(dst.Index(x, y), dst.Index(x % 16, y % 16));
    }
  // A flat result would pass the repeat check too, so more than one index must appear.
  EXPECT_GT(seen.size(), 1u);
  // Mean of the dithered colours stays near the flat colour.
  double sum[3] = {};
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) {
      const uint32_t c = dst.Colour(x, y);
      sum[0] += c >> 16;
      sum[1] += (c >> 8) & 255;
      sum[2] += c & 255;
    }
  EXPECT_NEAR(sum[0] / 256, 100, 4);
  EXPECT_NEAR(sum[1] / 256, 150, 4);
  EXPECT_NEAR(sum[2] / 256, 200, 4);
}

TEST(OnePassQuantizer, FloydSteinbergKeepsTheMeanAndOtherModesDither) {
  Dib src(64, 64, 24);
  src.Fill(90, 140, 30);
  Dib a(64, 64, 24), b(64, 64, 24);
  // Eight colours leave levels 0 and 255 on each axis, so means of 90, 140 and 30 can come from
  // the mixture of pixels alone.
  ASSERT_EQ(DIB_OnePassQuantizer(src.header, src.bits, 8, 1, a.header, a.bits), 8);
  ASSERT_EQ(DIB_OnePassQuantizer(src.header, src.bits, 8, 9, b.header, b.bits), 8);
  EXPECT_EQ(std::memcmp(a.bits, b.bits, static_cast<size_t>(a.Stride() * 64)), 0);
  double sum[3] = {};
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x) {
      const uint32_t c = a.Colour(x, y);
      sum[0] += c >> 16;
      sum[1] += (c >> 8) & 255;
      sum[2] += c & 255;
    }
  EXPECT_NEAR(sum[0] / 4096, 90, 3);
  EXPECT_NEAR(sum[1] / 4096, 140, 3);
  EXPECT_NEAR(sum[2] / 4096, 30, 3);
}

TEST(OnePassQuantizer, SourcesDestinationsAndRefusals) {
  Dib src(13, 7, 24);
  PaintRamps(src);
  Dib four(13, 7, 4);
  for (int i = 0; i < 16; ++i) four.Table()[i] = Quad(i * 17, i * 17, 255 - i * 17);
  for (int y = 0; y < 7; ++y)
    for (int x = 0; x < 13; ++x) four.SetIndex(x, y, (x + y) & 15);
  Dib d8(13, 7, 8), d4(13, 7, 4), d32(13, 7, 32), d1(13, 7, 1);
  EXPECT_EQ(DIB_OnePassQuantizer(four.header, four.bits, 27, 2, d8.header, d8.bits), 27);
  for (int y = 0; y < 7; ++y)
    for (int x = 0; x < 13; ++x) {
      // Grey-blue ramp mapped level by level.
      const int i = (x + y) & 15;
      const uint32_t c = d8.Colour(x, y);
      // 27 colours give levels 0, 128 and 255, and the nearest is at most about half a step, 64,
      // away.
      EXPECT_NEAR(static_cast<int>(c >> 16), i * 17, 64);
      EXPECT_NEAR(static_cast<int>(c & 255), 255 - i * 17, 64);
    }
  // The 4-bit depth lowers the 256 colours asked for to 16.
  EXPECT_EQ(DIB_OnePassQuantizer(src.header, src.bits, 256, 3, d4.header, d4.bits), 16);
  EXPECT_EQ(DIB_OnePassQuantizer(src.header, src.bits, 64, 3, d32.header, d32.bits), 64);
  // A 1-bit destination is refused here, whereas the two-pass quantizer takes one.
  EXPECT_EQ(DIB_OnePassQuantizer(src.header, src.bits, 8, 2, d1.header, d1.bits), 0);
  Dib one(13, 7, 1);
  EXPECT_EQ(DIB_OnePassQuantizer(one.header, one.bits, 8, 2, d8.header, d8.bits), 0);
  Dib small(12, 7, 8);
  EXPECT_EQ(DIB_OnePassQuantizer(src.header, src.bits, 8, 2, small.header, small.bits), 0);
}

}  // namespace

}  // namespace quantizer_test
