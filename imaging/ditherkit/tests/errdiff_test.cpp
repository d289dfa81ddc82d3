// Error diffusion into black and white (Floyd-Steinberg, Jarvis-Judice-Ninke, and
// Floyd-Steinberg against a level): hand-worked rows, a plain two-dimensional reference of
// each filter, scan modes, refusals and the last error.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "colorspace.h"
#include "dib_images.h"
#include "ditherkit.h"
#include "errdiff.h"
#include "pixcore.h"

namespace errdiff_test {  // one unity batch may hold several test files

using dibtest::Dib;
using dibtest::Quad;
using ditherkit::kqImgErrorDiffusion_JJN;
using ditherkit::kqImgErrorDiffusion_Level;

namespace {

// The sum is shifted once, after adding, so fractions of the three parts still count together.
// Both the expected rows and Reference take their grey values from here.
int Lum(int r, int g, int b) {
  const int32_t* f = DIB_GetYCbCrLut()->rgbToYcc;
  return (f[r] + f[256 + g] + f[512 + b]) >> 16;
}

// In Reference, kFS and kLevel share the same four weights in sixteenths and differ in scale,
// threshold and clamping; kJJN spreads over twelve neighbours in forty-eighths.
enum Filter { kFS, kJJN, kLevel };

// The level reaches only the kLevel routine; the other two ignore it.
int Diffuse(Filter f, int mode, const Dib& src, const Dib& dst, double level = 0.5) {
  switch (f) {
    case kFS:
      return kqImgErrorDiffusion_FS(nullptr, mode, src.header, src.bits, dst.header, dst.bits);
    case kJJN:
      return kqImgErrorDiffusion_JJN(nullptr, mode, src.header, src.bits, dst.header, dst.bits);
    default:
      return kqImgErrorDiffusion_Level(nullptr, mode, &level, src.header, src.bits, dst.header,
                                       dst.bits);
  }
}

// The filters written out over a whole-image error plane (two columns of margin on each
// side), scanning each row in its direction: white[y][x].
std::vector<std::vector<int>> Reference(Filter f, int mode, const Dib& src, double level = 0.5) {
  const int w = src.W(), h = src.H();
  // Two extra rows and four extra columns take the shares pushed past the edges, so the loops need
  // no bounds checks. Column -2 maps to index 0. Error that lands in the margin is never read back
  // and is lost.
  std::vector<std::vector<long>> e(static_cast<size_t>(h + 2),
                                   std::vector<long>(static_cast<size_t>(w + 4), 0));
  std::vector<std::vector<int>> out(static_cast<size_t>(h),
                                    std::vector<int>(static_cast<size_t>(w), 0));
  auto at = [&](int y, int x) -> long& {
    return e[static_cast<size_t>(y)][static_cast<size_t>(x + 2)];
  };
  // Written as a negated range test so that NaN, which fails every comparison, also ends up as
  // 0.5.
  if (!(level >= 0 && level <= 1)) level = 0.5;
  const double t = level * 1024;
  for (int y = 0; y < h; ++y) {
    // Only mode 1 turns round on odd rows. Any other value, 5 included, scans each row from left
    // to right.
    const int d = (mode == 1 && y % 2 == 1) ? -1 : 1;
    for (int k = 0; k < w; ++k) {
      const int x = d > 0 ? k : w - 1 - k;
      const uint32_t c = src.Colour(x, y);
      const int luma = Lum(static_cast<int>(c >> 16), static_cast<int>((c >> 8) & 255),
                           static_cast<int>(c & 255));
      long v;
      bool white;
      if (f == kLevel) {
        // Brightness is rescaled so that 255 becomes 1024; 128 gives 514. Unlike the other branch,
        // the sum with the carried error is not clamped, and a value equal to the threshold is
        // white.
        v = luma * 1024 / 255 + at(y, x);
        white = static_cast<double>(v) >= t;
        // A white pixel passes on v - t - 512, truncated. At level 0.5 that is v - 1024, the
        // distance from full white. The work is done in double because t may have a fraction: at
        // level 0.8, t is 819.2 and v = 900 leaves -431.
        if (white) v = static_cast<long>(std::trunc(static_cast<double>(v) - t - 512.0));
      } else {
        // The sum is clamped before the comparison, so error beyond black or white is dropped and
        // not carried further. Exactly 128 stays black.
        v = std::min(255L, std::max(0L, luma + at(y, x)));
        white = v > 128;
        if (white) v -= 255;
      }
      out[static_cast<size_t>(y)][static_cast<size_t>(x)] = white;
      if (f == kJJN) {
        // Only row0 depends on the scan direction, so only its offset is multiplied by d; the two
        // lower rows are symmetric. Its zeros cover the current pixel and those already decided.
        const int row0[5] = {0, 0, 0, 7, 5}, row1[5] = {3, 5, 7, 5, 3}, row2[5] = {1, 3, 5, 3, 1};
        for (int j = -2; j <= 2; ++j) {
          // Each share is divided separately and truncates towards zero, so small errors vanish: v
          // = 5 gives 35 / 48 = 0. Dividing a sum once would produce different pixels.
          at(y, x + j * d) += row0[j + 2] * v / 48;
          at(y + 1, x + j) += row1[j + 2] * v / 48;
          at(y + 2, x + j) += row2[j + 2] * v / 48;
        }
      } else {
        // The four shares truncate one by one and the remainder is not handed on: v = 15 gives 6,
        // 2, 4 and 0, so 3 is lost. The offsets use d, which mirrors the filter on reversed rows.
        at(y, x + d) += 7 * v / 16;
        at(y + 1, x - d) += 3 * v / 16;
        at(y + 1, x) += 5 * v / 16;
        at(y + 1, x + d) += v / 16;
      }
    }
  }
  return out;
}

bool White(const Dib& d, int x, int y) {
  return d.Depth() == 8 ? d.Index(x, y) == 1 : d.Colour(x, y) == 0xFFFFFFu;
}

void Paint(const Dib& d, uint32_t seed) {
  for (int y = 0; y < d.H(); ++y)
    for (int x = 0; x < d.W(); ++x) {
      // Unsigned wrap-around makes the sequence repeatable for a given seed. The top six bits give
      // noise of 0 to 63 on top of a gradient, so the rows differ and scan order matters.
      seed = seed * 1664525u + 1013904223u;
      const int n = static_cast<int>(seed >> 26);
      d.SetRGB(x, y, (x * 40 + n) & 255, (y * 30 + 2 * n) & 255, (x * y + n) & 255);
    }
}

TEST(ErrorDiffusion, UniformWhiteAndBlack) {
  for (Filter f : {kFS, kJJN, kLevel})
    for (int v : {255, 0}) {
      Dib src(9, 5, 24), dst(9, 5, 24);
      src.Fill(v, v, v);
      // 0x55 bytes are neither black nor white, so a pixel the routine skips would show. Pure
      // black and white leave no error in any of the filters.
      std::memset(dst.bits, 0x55, static_cast<size_t>(dst.Stride() * 5));
      ASSERT_EQ(Diffuse(f, 1, src, dst), 1);
      for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 9; ++x) ASSERT_EQ(dst.Colour(x, y), v ? 0xFFFFFFu : 0u) << f;
    }
}

TEST(ErrorDiffusion, FloydSteinbergOnMiddleGrey) {
  // 128 stays black (not above 128); the next pixel gets 128 + 7 * 128 / 16 = 184, white,
  // and passes on 7 * (184 - 255) / 16 = -31 (truncated): 97 black, then 97 + 42 = 139 white.
  ASSERT_EQ(Lum(128, 128, 128), 128);
  Dib src(6, 2, 24), dst(6, 2, 24);
  src.Fill(128, 128, 128);
  ASSERT_EQ(Diffuse(kFS, 0, src, dst), 1);
  // Continuing the sum above, 139 - 255 = -116 passes on -50, so the fifth pixel is 78 and black.
  // The sixth is not checked.
  const int want[5] = {0, 1, 0, 1, 0};
  for (int x = 0; x < 5; ++x) EXPECT_EQ(White(dst, x, 0), want[x] == 1) << x;
}

TEST(ErrorDiffusion, AgreesWithAWholePlaneReference) {
  // The 1x1 and 2x3 pictures are smaller than the two-pixel reach of the JJN weights, so shares
  // fall outside on both sides. Mode 5 covers a value that is neither 0 nor 1.
  for (Filter f : {kFS, kJJN, kLevel})
    for (int mode : {0, 1, 5})
      for (auto [w, h] : {std::pair{1, 1}, std::pair{2, 3}, std::pair{17, 11}, std::pair{40, 9}}) {
        Dib src(w, h, 24), dst(w, h, 24);
        Paint(src, static_cast<uint32_t>(w * 31 + h));
        ASSERT_EQ(Diffuse(f, mode, src, dst), 1);
        const auto ref = Reference(f, mode, src);
        for (int y = 0; y < h; ++y)
          for (int x = 0; x < w; ++x)
            ASSERT_EQ(White(dst, x, y), ref[static_cast<size_t>(y)][static_cast<size_t>(x)] == 1)
                << "filter " << f << " mode " << mode << " " << w << "x" << h << " at " << x << ","
                << y;
      }
}

TEST(ErrorDiffusion, ScanModes) {
  for (Filter f : {kFS, kJJN, kLevel}) {
    Dib src(23, 8, 24), raster(23, 8, 24), serp(23, 8, 24), five(23, 8, 24);
    Paint(src, 99);
    ASSERT_EQ(Diffuse(f, 0, src, raster), 1);
    ASSERT_EQ(Diffuse(f, 1, src, serp), 1);
    ASSERT_EQ(Diffuse(f, 5, src, five), 1);
    EXPECT_EQ(std::memcmp(raster.bits, five.bits, static_cast<size_t>(raster.Stride() * 8)), 0);
    EXPECT_EQ(std::memcmp(raster.Row(0), serp.Row(0), 23 * 3), 0);  // the top row
    // Guards against a routine that ignores the mode, which would pass the two comparisons above.
    EXPECT_NE(std::memcmp(raster.bits, serp.bits, static_cast<size_t>(raster.Stride() * 8)), 0);
  }
}

TEST(ErrorDiffusion, EightBitDestinationWritesIndexOne) {
  Dib src(19, 7, 24), d8(19, 7, 8), d24(19, 7, 24);
  Paint(src, 5);
  // A marker colour fills the whole table, so the checks can tell entries 0 and 1, which are
  // replaced, from the rest.
  for (int i = 0; i < 256; ++i) d8.Table()[i] = Quad(12, 34, 56);
  ASSERT_EQ(Diffuse(kFS, 1, src, d8), 1);
  ASSERT_EQ(Diffuse(kFS, 1, src, d24), 1);
  EXPECT_EQ(d8.Table()[0].rgbRed | d8.Table()[0].rgbGreen | d8.Table()[0].rgbBlue, 0);
  EXPECT_EQ(d8.Table()[1].rgbRed & d8.Table()[1].rgbGreen & d8.Table()[1].rgbBlue, 255);
  EXPECT_EQ(d8.Table()[1].rgbReserved, 0);
  EXPECT_EQ(d8.Table()[255].rgbRed, 12);  // the rest of the table is the caller's
  int whites = 0;
  for (int y = 0; y < 7; ++y)
    for (int x = 0; x < 19; ++x) {
      ASSERT_LE(d8.Index(x, y), 1);
      // The indices, read through the new table, must show the same picture as the 24-bit result.
      ASSERT_EQ(d8.Colour(x, y), d24.Colour(x, y));
      whites += d8.Index(x, y);
    }
  EXPECT_GT(whites, 0);
}

TEST(ErrorDiffusion, LevelsOutsideTheRangeAreOneHalf) {
  Dib src(21, 9, 24), half(21, 9, 24), other(21, 9, 24);
  Paint(src, 17);
  ASSERT_EQ(Diffuse(kLevel, 0, src, half, 0.5), 1);
  for (double level : {2.0, -0.1, std::nan("")}) {
    ASSERT_EQ(Diffuse(kLevel, 0, src, other, level), 1);
    EXPECT_EQ(std::memcmp(half.bits, other.bits, static_cast<size_t>(half.Stride() * 9)), 0)
        << level;
  }
  ASSERT_EQ(kqImgErrorDiffusion_Level(nullptr, 0, nullptr, src.header, src.bits, other.header,
                                      other.bits),
            1);
  EXPECT_EQ(std::memcmp(half.bits, other.bits, static_cast<size_t>(half.Stride() * 9)), 0);
  // Level 0: the first pixel of the top row is white whatever its value.
  src.Fill(0, 0, 0);
  ASSERT_EQ(Diffuse(kLevel, 1, src, other, 0.0), 1);
  // With t = 0 the black pixel reaches the threshold and leaves -512. Its neighbour gets -224 and
  // falls below, so only the first pixel can be promised.
  EXPECT_TRUE(White(other, 0, 0));
  for (double level : {0.25, 0.8}) {
    Paint(src, 3);
    ASSERT_EQ(Diffuse(kLevel, 1, src, other, level), 1);
    const auto ref = Reference(kLevel, 1, src, level);
    for (int y = 0; y < 9; ++y)
      for (int x = 0; x < 21; ++x)
        ASSERT_EQ(White(other, x, y), ref[static_cast<size_t>(y)][static_cast<size_t>(x)] == 1);
  }
}

TEST(ErrorDiffusion, RefusalsAndTheLastError) {
  Dib src(8, 4, 24);
  Paint(src, 1);
  // A refusal must do three things at once: return 0, leave every destination byte alone and reset
  // the last error. The error is first set to DIBERR_CANCELLED so that the reset is visible.
  auto refused = [&](Filter f, const Dib& s, const Dib& d) {
    std::memset(d.bits, 0x3C, static_cast<size_t>(d.Stride() * d.H()));
    DIB_SetLastError(DIBERR_CANCELLED);
    const int r = Diffuse(f, 0, s, d);
    bool same = true;
    for (int64_t i = 0; i < d.Stride() * d.H(); ++i) same = same && d.bits[i] == 0x3C;
    return r == 0 && same && DIB_GetLastError() == DIBERR_NONE;
  };
  Dib s8(8, 4, 8), d24(8, 4, 24), d4(8, 4, 4), d1(8, 4, 1), d8(8, 4, 8), d32(8, 4, 32);
  EXPECT_TRUE(refused(kFS, s8, d24));  // only 24-bit sources are converted
  EXPECT_TRUE(refused(kFS, src, d4));
  EXPECT_TRUE(refused(kFS, src, d1));
  EXPECT_TRUE(refused(kFS, src, d32));
  EXPECT_TRUE(refused(kJJN, src, d8));  // the other two write 24 bits only
  EXPECT_TRUE(refused(kLevel, src, d8));
  Dib s32(8, 4, 32), s16(8, 4, 16);
  EXPECT_TRUE(refused(kJJN, s32, d24));
  EXPECT_TRUE(refused(kLevel, s16, d24));
  // The destination must have the source's size.
  for (auto [w, h] : {std::pair{7, 4}, std::pair{9, 4}, std::pair{8, 3}, std::pair{8, 5}})
    for (Filter f : {kFS, kJJN, kLevel}) {
      Dib d(w, h, 24);
      EXPECT_TRUE(refused(f, src, d)) << w << "x" << h;
    }
  DIB_SetLastError(DIBERR_CANCELLED);
  EXPECT_EQ(kqImgErrorDiffusion_FS(nullptr, 0, nullptr, src.bits, d24.header, d24.bits), 0);
  EXPECT_EQ(DIB_GetLastError(), DIBERR_NONE);
  EXPECT_EQ(kqImgErrorDiffusion_FS(nullptr, 0, src.header, nullptr, d24.header, d24.bits), 0);
  EXPECT_EQ(kqImgErrorDiffusion_JJN(nullptr, 0, src.header, src.bits, nullptr, d24.bits), 0);
  // A null level is valid and counts as 0.5, so this refusal comes from the null destination bits.
  EXPECT_EQ(
      kqImgErrorDiffusion_Level(nullptr, 0, nullptr, src.header, src.bits, d24.header, nullptr), 0);
  // Success leaves the last error alone.
  DIB_SetLastError(DIBERR_CANCELLED);
  ASSERT_EQ(Diffuse(kFS, 0, src, d24), 1);
  EXPECT_EQ(DIB_GetLastError(), DIBERR_CANCELLED);
  // The last error outlives the test, so it is cleared for whatever runs next.
  DIB_SetLastError(DIBERR_NONE);
}

}  // namespace

}  // namespace errdiff_test
