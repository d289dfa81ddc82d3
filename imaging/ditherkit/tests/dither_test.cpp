// Ordered dithering, whole-image error diffusion and line-by-line Floyd-Steinberg diffusion.
#include <gtest/gtest.h>

#include <vector>

#include "colorspace.h"
#include "dib_images.h"
#include "ditherkit.h"
#include "uikit.h"

namespace dither_test {  // one unity batch may hold several test files

using dibtest::Dib;
using dibtest::Quad;

namespace {

// Red, green and blue each index their own run of 256 entries in one table, at offsets 0, 256 and
// 512. The entries carry 16 fraction bits, and the shift drops them only after the three are
// summed. Tests that rely on grey 128 giving exactly 128 assert it first.
int Lum(int r, int g, int b) {
  const int32_t* f = DIB_GetYCbCrLut()->rgbToYcc;
  return (f[r] + f[256 + g] + f[512 + b]) >> 16;
}

// Holds 0 to 15 once each and is indexed as [y % 4][x % 4]. A pixel is white when its value >> 4
// is above the entry, so entry 0 turns white first, from value 16 on, and entry 15 can never be
// exceeded.
const int kBayer[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};

// Palette depths are judged by index 1 alone, so this says nothing about the colour table, which
// needs its own check.
bool IsWhite(const Dib& d, int x, int y) {
  switch (d.Depth()) {
    case 1:
    case 4:
    case 8:
      return d.Index(x, y) == 1;
    default:
      return d.Colour(x, y) == 0xFFFFFFu;
  }
}

bool IsBlackOrWhite(const Dib& d, int x, int y) {
  if (d.Depth() <= 8) return d.Index(x, y) <= 1;
  const uint32_t c = d.Colour(x, y);
  // In a 32-bit destination the fourth byte must be 0 for black and for white alike, so a value
  // copied from the source or set to 255 fails.
  const bool alpha0 = d.Depth() != 32 || d.Row(y)[4 * x + 3] == 0;
  return (c == 0 || c == 0xFFFFFFu) && alpha0;
}

TEST(OrderedDither, FlatWhiteAndHalfGrey) {
  Dib src(8, 8, 24), dst(8, 8, 1);
  src.Fill(255, 255, 255);
  ASSERT_EQ(DIB_OrderedDither(src.header, src.bits, 0, 0, dst.header, dst.bits), 1);
  // 255 >> 4 is 15, which beats entries 0 to 14. Only entry 15, at row 3 and column 0 of each 4x4
  // cell, leaves a black pixel, so even pure white keeps one black pixel in sixteen.
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) EXPECT_EQ(dst.Index(x, y), (y % 4 == 3 && x % 4 == 0) ? 0 : 1);
  src.Fill(128, 128, 128);
  ASSERT_EQ(Lum(128, 128, 128), 128);
  ASSERT_EQ(DIB_OrderedDither(src.header, src.bits, 0, 9, dst.header, dst.bits), 1);  // 9 is 0
  // 128 >> 4 is 8, so the eight entries 0 to 7 turn white and exactly half of each cell is lit.
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) EXPECT_EQ(dst.Index(x, y), kBayer[y % 4][x % 4] < 8 ? 1 : 0);
  EXPECT_TRUE(dst.Table()[0].rgbRed == 0 && dst.Table()[1].rgbRed == 255 &&
              dst.Table()[1].rgbBlue == 255);
}

TEST(OrderedDither, EveryMatrixGivesItsShare) {
  // The share of white pixels for value v is the number of entries below v >> 4.
  Dib src(4, 4, 24), dst(4, 4, 8);
  // A 4x4 picture covers each matrix cell once, so the white count does not depend on how a type
  // arranges its entries. Value 100 gives 6 white pixels, 15 gives none and 255 gives 15.
  for (int type = 0; type < 8; ++type)
    for (int v : {0, 15, 16, 100, 200, 255}) {
      src.Fill(v, v, v);
      ASSERT_EQ(DIB_OrderedDither(src.header, src.bits, 1, type, dst.header, dst.bits), 1);
      int white = 0;
      for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) white += dst.Index(x, y);
      EXPECT_EQ(white, v >> 4) << type << " " << v;
    }
}

TEST(OrderedDither, GreyFlagReadsBlue) {
  Dib src(4, 4, 24), dst(4, 4, 8);
  // Pure blue separates the two ways of reading a pixel. With the flag at 1 the blue byte itself
  // counts, 200 >> 4 = 12 white pixels; with 0 the luminance of about 23 counts, which leaves 1.
  src.Fill(0, 0, 200);
  const int lum = Lum(0, 0, 200);
  EXPECT_NEAR(lum, 23, 1);
  ASSERT_EQ(DIB_OrderedDither(src.header, src.bits, 1, 0, dst.header, dst.bits), 1);
  int white = 0;
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) white += dst.Index(x, y);
  EXPECT_EQ(white, 200 >> 4);
  ASSERT_EQ(DIB_OrderedDither(src.header, src.bits, 0, 0, dst.header, dst.bits), 1);
  white = 0;
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) white += dst.Index(x, y);
  EXPECT_EQ(white, lum >> 4);
}

// A ramp picture in every source depth, with the value each pixel must be judged by.
struct Source {
  Dib dib;
  std::vector<int> value;  // [y * w + x]
  Source(int w, int h, int depth) : dib(w, h, depth), value(static_cast<size_t>(w * h)) {
    // The depth is tested before the shift, so 1 << 32 is never evaluated and deeper pictures skip
    // the table. The odd factors wrap at 256 and scatter the colours: entry 3 becomes 111, 17,
    // 159. A routine that took the index for the grey value would therefore be caught.
    for (int i = 0; depth <= 8 && i < (1 << depth); ++i)
      dib.Table()[i] = Quad((i * 37) & 255, (i * 91) & 255, (i * 53) & 255);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        int r, g, b;
        if (depth <= 8) {
          // The remainder keeps the index within the depth: x = 2, y = 1 gives 17, stored as 1 at
          // four bits.
          const int i = (x * 7 + y * 3) % (depth == 4 ? 16 : 256);
          dib.SetIndex(x, y, i);
          r = dib.Table()[i].rgbRed;
          g = dib.Table()[i].rgbGreen;
          b = dib.Table()[i].rgbBlue;
        } else {
          r = (x * 29 + y) & 255;
          g = (x * 3 + y * 41) & 255;
          b = (y * 17) & 255;
          dib.SetRGB(x, y, r, g, b);
          // A non-zero fourth byte in the source lets IsBlackOrWhite notice if it leaks into a
          // 32-bit destination.
          if (depth == 32) dib.Row(y)[4 * x + 3] = 0x77;
        }
        value[static_cast<size_t>(y * w + x)] = Lum(r, g, b);
      }
  }
};

TEST(OrderedDither, EveryDepthPair) {
  // Width 13 ends inside a byte at the low depths: 13 bits leave three spare bits in the second
  // byte, and 52 bits leave four in the seventh. Height 6 makes the matrix start over.
  const int w = 13, h = 6;
  for (int sd : {4, 8, 24, 32}) {
    Source s(w, h, sd);
    for (int dd : {1, 4, 8, 24, 32}) {
      Dib dst(w, h, dd);
      // Bytes of a row that hold pixels, rounded up: 2 at one bit, 7 at four bits. What follows,
      // up to the stride, is padding.
      const int64_t used = (int64_t{dd} * w + 7) / 8;
      // The 0xAA pattern has bits set in both the spare low bits and the padding, so the checks
      // below can tell cleared bits from untouched bytes.
      for (int y = 0; y < h; ++y) std::memset(dst.Row(y), 0xAA, static_cast<size_t>(dst.Stride()));
      ASSERT_EQ(DIB_OrderedDither(s.dib.header, s.dib.bits, 0, 0, dst.header, dst.bits), 1)
          << sd << dd;
      for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
          const bool want = (s.value[static_cast<size_t>(y * w + x)] >> 4) > kBayer[y % 4][x % 4];
          ASSERT_EQ(IsWhite(dst, x, y), want) << sd << "->" << dd << " " << x << "," << y;
          ASSERT_TRUE(IsBlackOrWhite(dst, x, y));
        }
        // Unused low bits of the last byte are zero; padding bytes are never written.
        if (dd == 1) {
          EXPECT_EQ(dst.Row(y)[1] & 0x07, 0);
        }
        if (dd == 4) {
          EXPECT_EQ(dst.Row(y)[6] & 0x0F, 0);
        }
        for (int64_t k = used; k < dst.Stride(); ++k) EXPECT_EQ(dst.Row(y)[k], 0xAA);
      }
    }
  }
}

TEST(OrderedDither, InPlaceEqualsSeparate) {
  for (int depth : {4, 8, 24, 32}) {
    Source a(11, 5, depth), b(11, 5, depth);
    Dib sep(11, 5, depth);
    ASSERT_EQ(DIB_OrderedDither(a.dib.header, a.dib.bits, 0, 3, sep.header, sep.bits), 1);
    // Passing the source's own header with null bits asks for conversion in place. That overwrites
    // the picture, hence the second identical Source for it.
    ASSERT_EQ(DIB_OrderedDither(b.dib.header, b.dib.bits, 0, 3, b.dib.header, nullptr), 1);
    EXPECT_EQ(std::memcmp(sep.bits, b.dib.bits, static_cast<size_t>(sep.Stride() * 5)), 0) << depth;
    ASSERT_EQ(DIB_FSDither(a.dib.header, a.dib.bits, 0, sep.header, sep.bits), 1);
    // A newly built picture for each call, because the in-place run destroys its input and both
    // runs must start from the same pixels.
    Source c(11, 5, depth);
    ASSERT_EQ(DIB_FSDither(c.dib.header, c.dib.bits, 0, c.dib.header, nullptr), 1);
    Source d(11, 5, depth);
    Dib sep2(11, 5, depth);
    ASSERT_EQ(DIB_FSDither(d.dib.header, d.dib.bits, 0, sep2.header, sep2.bits), 1);
    EXPECT_EQ(std::memcmp(sep2.bits, c.dib.bits, static_cast<size_t>(sep2.Stride() * 5)), 0)
        << depth;
  }
}

TEST(OrderedDither, Refusals) {
  Source s(8, 4, 24);
  Dib d8(8, 4, 8), wrong(9, 4, 8), low(8, 3, 8), d16(8, 4, 16);
  // Null bits are refused here because the destination header is not the source's own, so this is
  // no in-place request.
  EXPECT_EQ(DIB_OrderedDither(s.dib.header, s.dib.bits, 0, 0, d8.header, nullptr), 0);
  EXPECT_EQ(DIB_OrderedDither(s.dib.header, s.dib.bits, 0, 0, wrong.header, wrong.bits), 0);
  EXPECT_EQ(DIB_OrderedDither(s.dib.header, s.dib.bits, 0, 0, low.header, low.bits), 0);
  EXPECT_EQ(DIB_OrderedDither(s.dib.header, s.dib.bits, 0, 0, d16.header, d16.bits), 0);
  EXPECT_EQ(DIB_OrderedDither(nullptr, s.dib.bits, 0, 0, d8.header, d8.bits), 0);
  Dib one(8, 4, 1);
  // One bit is accepted as a destination depth but not as a source depth.
  EXPECT_EQ(DIB_OrderedDither(one.header, one.bits, 0, 0, d8.header, d8.bits), 0);
  // Both heights are negated together, so the sizes still agree and the refusal can only come from
  // the sign.
  s.dib.header->biHeight = -4;
  d8.header->biHeight = -4;
  EXPECT_EQ(DIB_OrderedDither(s.dib.header, s.dib.bits, 0, 0, d8.header, d8.bits), 0);
  EXPECT_EQ(DIB_FSDither(s.dib.header, s.dib.bits, 0, d8.header, d8.bits), 0);
}

// The whole-image diffusion written out directly from its definition.
std::vector<int> ReferenceFS(const std::vector<int>& v, int w, int h) {
  // e keeps the error left at every decided pixel; each new pixel gathers from it instead of
  // pushing its own error forward.
  std::vector<int> e(static_cast<size_t>(w * h)), out(static_cast<size_t>(w * h));
  auto E = [&](int x, int y) { return e[static_cast<size_t>(y * w + x)]; };
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      int val = v[static_cast<size_t>(y * w + x)];
      // Error is gathered only where all twelve earlier neighbours exist: two rows above, two
      // columns on either side. The border pixels are thresholded on their own value, though their
      // errors are still stored and used by inner pixels. At width 5 only column 2 qualifies.
      if (y >= 2 && x >= 2 && x <= w - 3) {
        // The weights add up to 13 + 23 + 12 = 48. The zeros in the last row stand for the current
        // pixel and those to its right, which have no error yet.
        const int wts[3][5] = {{1, 3, 5, 3, 1}, {3, 5, 7, 5, 3}, {5, 7, 0, 0, 0}};
        int s = 0;
        for (int k = -2; k <= 2; ++k)
          s += wts[0][k + 2] * E(x + k, y - 2) + wts[1][k + 2] * E(x + k, y - 1);
        s += 5 * E(x - 2, y) + 7 * E(x - 1, y);
        // The division is done once on the whole sum and truncates towards zero: -100 / 48 is -2,
        // where a rounding shift or floor would give -3 and could flip a pixel.
        val += s / 48;
      }
      const bool on = val >= 128;
      out[static_cast<size_t>(y * w + x)] = on;
      e[static_cast<size_t>(y * w + x)] = on ? val - 255 : val;
    }
  return out;
}

TEST(FSDither, MatchesTheDefinition) {
  for (int depth : {8, 24, 32}) {
    Source s(37, 23, depth);
    Dib dst(37, 23, 1);
    ASSERT_EQ(DIB_FSDither(s.dib.header, s.dib.bits, 0, dst.header, dst.bits), 1);
    const auto want = ReferenceFS(s.value, 37, 23);
    for (int y = 0; y < 23; ++y)
      for (int x = 0; x < 37; ++x)
        ASSERT_EQ(dst.Index(x, y), want[static_cast<size_t>(y * 37 + x)]) << x << "," << y;
  }
}

TEST(FSDither, EdgesAndFlatImages) {
  // Three columns or two rows are too few and refused, while the 4x6 picture below is accepted.
  Dib narrow(3, 5, 24), flat(3, 5, 8);
  EXPECT_EQ(DIB_FSDither(narrow.header, narrow.bits, 0, flat.header, flat.bits), 0);
  Dib two(5, 2, 24), two8(5, 2, 8);
  EXPECT_EQ(DIB_FSDither(two.header, two.bits, 0, two8.header, two8.bits), 0);
  // Four pixels wide: no error reaches any column, every pixel is thresholded at 128.
  Dib four(4, 6, 8), out(4, 6, 8);
  for (int i = 0; i < 256; ++i) four.Table()[i] = Quad(i, i, i);
  for (int y = 0; y < 6; ++y)
    for (int x = 0; x < 4; ++x) four.SetIndex(x, y, 120 + 3 * x + y);
  ASSERT_EQ(DIB_FSDither(four.header, four.bits, 1, out.header, out.bits), 1);
  // The values run from 120 to 134 and so cross the threshold: at x = 2, row 1 holds 127 and stays
  // black, row 2 holds 128 and turns white.
  for (int y = 0; y < 6; ++y)
    for (int x = 0; x < 4; ++x) EXPECT_EQ(out.Index(x, y), 120 + 3 * x + y >= 128 ? 1 : 0);
  Dib g(16, 16, 24), o(16, 16, 24);
  g.Fill(127, 127, 127);
  ASSERT_EQ(DIB_FSDither(g.header, g.bits, 1, o.header, o.bits), 1);
  int white = 0;
  // 127 is just under the threshold and the first two rows receive no error, so they must be
  // wholly black.
  for (int x = 0; x < 16; ++x) EXPECT_EQ(o.Colour(x, 0) | o.Colour(x, 1), 0u);
  // Only the 14 by 12 inner pixels receive error. The bound of 40 out of 168 is loose on purpose:
  // it proves that diffusion happens, not its exact density.
  for (int y = 2; y < 16; ++y)
    for (int x = 2; x < 14; ++x) white += o.Colour(x, y) != 0;
  EXPECT_GT(white, 40);
  g.Fill(255, 255, 255);
  ASSERT_EQ(DIB_FSDither(g.header, g.bits, 1, o.header, o.bits), 1);
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) EXPECT_EQ(o.Colour(x, y), 0xFFFFFFu);
}

TEST(FSDitherProc, LineRules) {
  BITMAPINFOHEADER sh{};
  sh.biSize = 40;
  sh.biWidth = 20;
  sh.biHeight = 1;
  sh.biPlanes = 1;
  sh.biBitCount = 24;
  Dib dst(20, 1, 1);
  // Odd colours go into the table first, to show that BEGIN itself replaces them with black and
  // white.
  dst.Table()[0] = Quad(1, 2, 3);
  dst.Table()[1] = Quad(4, 5, 6);
  FSDitherContext ctx{&sh, dst.header, nullptr};
  // Counted before BEGIN, so that the equal count after END shows the state was released.
  const int handles = kqGetMemoryHandleCount();
  ASSERT_EQ(DIB_FSDitherProc(nullptr, FSDITHERPROC_BEGIN, &ctx, nullptr), 1);
  ASSERT_NE(ctx.state, nullptr);
  EXPECT_TRUE(dst.Table()[0].rgbRed == 0 && dst.Table()[0].rgbBlue == 0);
  EXPECT_TRUE(dst.Table()[1].rgbRed == 255 && dst.Table()[1].rgbGreen == 255 &&
              dst.Table()[1].rgbReserved == 0);
  std::vector<BYTE> line(60, 128);
  ASSERT_EQ(Lum(128, 128, 128), 128);
  // Twenty pixels fill only two and a half bytes; the preset ones reveal whether the remaining
  // bytes of the line are cleared.
  BYTE out[4] = {0xFF, 0xFF, 0xFF, 0xFF};
  FSDitherLine l{0, line.data(), out};
  ASSERT_EQ(DIB_FSDitherProc(nullptr, FSDITHERPROC_LINE, &ctx, &l), 1);
  EXPECT_EQ(out[0] & 0xC0, 0x40);  // black, then white (128 + 7 * 128 / 16 = 184)
  EXPECT_EQ(out[3], 0);            // the whole line was cleared first
  BYTE keep[4] = {9, 9, 9, 9};
  FSDitherLine same{0, line.data(), keep};
  EXPECT_EQ(DIB_FSDitherProc(nullptr, FSDITHERPROC_LINE, &ctx, &same), 0);
  EXPECT_EQ(keep[0], 9);
  FSDitherLine unnumbered{-1, line.data(), keep};
  EXPECT_EQ(DIB_FSDitherProc(nullptr, FSDITHERPROC_LINE, &ctx, &unnumbered), 1);
  // Number -1 is exempt from the repeat check: two such lines in a row are both converted.
  FSDitherLine again{-1, line.data(), keep};
  EXPECT_EQ(DIB_FSDitherProc(nullptr, FSDITHERPROC_LINE, &ctx, &again), 1);
  EXPECT_EQ(DIB_FSDitherProc(nullptr, 7, &ctx, &again), 0);
  EXPECT_EQ(DIB_FSDitherProc(nullptr, FSDITHERPROC_END, &ctx, nullptr), 1);
  EXPECT_EQ(ctx.state, nullptr);
  EXPECT_EQ(kqGetMemoryHandleCount(), handles);
  EXPECT_EQ(DIB_FSDitherProc(nullptr, FSDITHERPROC_LINE, &ctx, &again), 0);
}

TEST(FSDitherProc, MeanOfManyLinesFollowsTheGrey) {
  BITMAPINFOHEADER sh{}, dh{};
  sh.biSize = dh.biSize = 40;
  sh.biWidth = dh.biWidth = 64;
  sh.biHeight = dh.biHeight = 1;
  sh.biPlanes = dh.biPlanes = 1;
  sh.biBitCount = dh.biBitCount = 24;
  FSDitherContext ctx{&sh, &dh, nullptr};
  ASSERT_EQ(DIB_FSDitherProc(nullptr, FSDITHERPROC_BEGIN, &ctx, nullptr), 1);
  std::vector<BYTE> in(64 * 3, 64), out(64 * 3);
  int white = 0;
  for (int y = 0; y < 64; ++y) {
    // Rising numbers keep each line from being refused as a repeat, and the shared state carries
    // the error from line to line.
    FSDitherLine l{y, in.data(), out.data()};
    ASSERT_EQ(DIB_FSDitherProc(nullptr, FSDITHERPROC_LINE, &ctx, &l), 1);
    for (int x = 0; x < 64; ++x) white += out[3 * static_cast<size_t>(x)] == 255;
  }
  DIB_FSDitherProc(nullptr, FSDITHERPROC_END, &ctx, nullptr);
  // 64 / 255 is about 0.251, so some 1028 of the 4096 pixels should be white, give or take 123.
  EXPECT_NEAR(white / 4096.0, Lum(64, 64, 64) / 255.0, 0.03);
}

TEST(FSDitherProc, BeginRefusalsAndOtherSources) {
  BITMAPINFOHEADER sh{}, dh{};
  sh.biSize = dh.biSize = 40;
  sh.biWidth = 8;
  dh.biWidth = 8;
  sh.biHeight = dh.biHeight = 1;
  sh.biBitCount = 8;
  dh.biBitCount = 24;
  // The state starts as a bogus pointer: BEGIN must overwrite it without reading or freeing it. A
  // refused BEGIN sets it to null as well, which is why END can still be called afterwards.
  FSDitherContext ctx{&sh, &dh, reinterpret_cast<FSDitherState*>(1)};
  ASSERT_EQ(DIB_FSDitherProc(nullptr, FSDITHERPROC_BEGIN, &ctx, nullptr), 1);
  BYTE in[8] = {}, out[24];
  std::memset(out, 7, sizeof out);
  FSDitherLine l{0, in, out};
  EXPECT_EQ(DIB_FSDitherProc(nullptr, FSDITHERPROC_LINE, &ctx, &l), 0);  // cleared, not converted
  EXPECT_EQ(out[0] | out[23], 0);
  EXPECT_EQ(DIB_FSDitherProc(nullptr, FSDITHERPROC_END, &ctx, nullptr), 1);
  sh.biBitCount = 32;
  ctx.state = reinterpret_cast<FSDitherState*>(1);
  EXPECT_EQ(DIB_FSDitherProc(nullptr, FSDITHERPROC_BEGIN, &ctx, nullptr), 0);
  EXPECT_EQ(ctx.state, nullptr);
  EXPECT_EQ(DIB_FSDitherProc(nullptr, FSDITHERPROC_END, &ctx, nullptr), 1);
  sh.biBitCount = 24;
  dh.biWidth = 7;  // narrower than the source line
  EXPECT_EQ(DIB_FSDitherProc(nullptr, FSDITHERPROC_BEGIN, &ctx, nullptr), 0);
}

}  // namespace

}  // namespace dither_test
