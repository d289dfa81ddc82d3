// DIB_Zoom and its kernels: nearest, bilinear, maximum, cubic convolution (integer and exact)
// and the four-point cubic polynomial, on examples worked by hand.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <vector>

#include "pixgeometry.h"
#include "test_images.h"
#include "uikit.h"

namespace zoom_test {  // one unity batch may hold several test files

using geomtest::Image;

namespace {

using Kernel = int (*)(HWND, const BITMAPINFOHEADER*, const BYTE*, const BITMAPINFOHEADER*, BYTE*);

// A one-row grey 24-bit picture.
void GreyRow(Image& img, const std::vector<int>& values) {
  // Values must lie in 0..255, since the cast keeps only the low eight bits, and the image must be
  // at least as wide as the list. Only the top row is written.
  for (size_t x = 0; x < values.size(); ++x)
    img.SetGrey(static_cast<int>(x), 0, static_cast<BYTE>(values[x]));
}

// Zooms a one-row grey picture to `width` x 1 and returns the blue channel (every channel
// is checked equal).
std::vector<int> ZoomRow(const std::function<int(const Image&, const Image&)>& zoom,
                         const std::vector<int>& values, int width) {
  // The source takes its width from the list, so `values` must not be empty. Both images are one
  // row high, which leaves the horizontal mapping as the only thing under test.
  Image src(static_cast<int>(values.size()), 1, 24), dst(width, 1, 24);
  GreyRow(src, values);
  // EXPECT rather than ASSERT, because the ASSERT macros return without a value and so only work
  // in void functions. After a failed zoom the loop still runs and reports what the output holds.
  EXPECT_EQ(zoom(src, dst), 1);
  std::vector<int> out;
  for (int x = 0; x < width; ++x) {
    const BYTE* p = dst.BGR(x, 0);
    EXPECT_TRUE(p[0] == p[1] && p[1] == p[2]) << x;
    out.push_back(p[0]);
  }
  return out;
}

// Wraps DIB_Zoom in the callable that ZoomRow takes. The method is captured by value, so the
// returned function stays valid after this call has ended.
std::function<int(const Image&, const Image&)> ByMethod(int method) {
  return [method](const Image& s, const Image& d) {
    return DIB_Zoom(nullptr, s.header(), s.bits(), method, d.header(), d.bits());
  };
}
// Calls a kernel directly, without a method number and without going through DIB_Zoom, so that
// both entry points can be held to the same expected rows.
std::function<int(const Image&, const Image&)> ByKernel(Kernel k) {
  return [k](const Image& s, const Image& d) {
    return k(nullptr, s.header(), s.bits(), d.header(), d.bits());
  };
}

TEST(ZoomNearest, MappingAlignsCorners) {
  // Column x reads source trunc(x * sw / dw + 0.5), limited to the last sample. Two samples to
  // four columns give 0.5, 1.0, 1.5 and 2.0, hence samples 0, 1, 1 and 1. Four to two give 0.5 and
  // 2.5, hence samples 0 and 2.
  EXPECT_EQ(ZoomRow(ByMethod(ZOOMMETHOD_NEAREST), {10, 20}, 4), (std::vector<int>{10, 20, 20, 20}));
  EXPECT_EQ(ZoomRow(ByMethod(ZOOMMETHOD_NEAREST), {10, 20, 30, 40}, 2), (std::vector<int>{10, 30}));
  EXPECT_EQ(ZoomRow(ByKernel(kqImgZoom_NN), {10, 20}, 4), (std::vector<int>{10, 20, 20, 20}));
  // Method 4 and unknown methods are nearest neighbour.
  EXPECT_EQ(ZoomRow(ByMethod(4), {10, 20}, 4), (std::vector<int>{10, 20, 20, 20}));
  EXPECT_EQ(ZoomRow(ByMethod(77), {10, 20, 30, 40}, 2), (std::vector<int>{10, 30}));
}

TEST(ZoomBilinear, WorkedRows) {
  // The source positions are 0, 0.5, 1 and 1.5. The last one has no right neighbour, so sample 1
  // is blended with itself and stays 100.
  EXPECT_EQ(ZoomRow(ByMethod(ZOOMMETHOD_BILINEAR), {0, 100}, 4),
            (std::vector<int>{0, 50, 100, 100}));
  // Position 0.5 gives 1.5, which is expected as 1: the result is truncated, not rounded.
  EXPECT_EQ(ZoomRow(ByMethod(ZOOMMETHOD_BILINEAR), {1, 2}, 4), (std::vector<int>{1, 1, 2, 2}));
}

// A weighted sum of equal samples gives that sample: a flat picture stays flat at every
// size (the truncation is biased by 1e-7).
TEST(ZoomBilinear, FlatPictureKeepsItsValueAtEverySize) {
  // Mismatches are counted and checked once at the end, so a broken kernel gives one failure with
  // a total instead of thousands of messages.
  int wrong = 0;
  for (int size = 2; size <= 11; ++size) {
    // With a single source pixel all four neighbours are the same sample, so any deviation comes
    // from the weights alone. A sum landing just below v would be truncated to v - 1.
    Image src(1, 1, 24), dst(size, size, 24);
    for (int v = 0; v < 256; ++v) {
      src.SetGrey(0, 0, static_cast<BYTE>(v));
      ASSERT_EQ(kqImgZoom_BL(nullptr, src.header(), src.bits(), dst.header(), dst.bits()), 1);
      for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) wrong += dst.Blue(x, y) != v;
      }
    }
  }
  EXPECT_EQ(wrong, 0);
  // A flat 3 x 2 picture of value 29 zoomed to 7 x 5 as well.
  Image src(3, 2, 24), dst(7, 5, 24);
  // Fill sets every byte, row padding included, so all three channels are 29. Here the fractions
  // come from x * 3 / 7 and y * 2 / 5, and the blend reaches over different pixels.
  src.Fill(29);
  ASSERT_EQ(kqImgZoom_BL(nullptr, src.header(), src.bits(), dst.header(), dst.bits()), 1);
  for (int y = 0; y < 5; ++y) {
    for (int x = 0; x < 7; ++x) EXPECT_EQ(dst.Blue(x, y), 29);
  }
}

// The bilinear value of output pixel (x, y) channel c worked out alone: source position
// x * sw / dw truncated with its fraction (the last sample clamps), the two row blends, then
// the column blend, biased by 1e-7 and truncated.
int BilinearAt(const Image& src, int dw, int dh, int x, int y, int c) {
  // Splits a source position into its sample index and the fraction towards the next sample.
  // Position 1.5 of two samples gives index 1 and fraction 0.5.
  auto at = [](double s, int n, double* f) {
    int k = static_cast<int>(s);
    *f = s - k;
    // The comma joins both assignments under the if: when the index is pulled back to the last
    // sample, the fraction must drop to 0 with it.
    if (k >= n) k = n - 1, *f = 0.0;
    return k;
  };
  const int sw = src.width(), sh = src.height();
  double fx = 0, fy = 0;
  // The right neighbour stops at the last column. For two samples to four columns, x = 3 gives x0
  // = x1 = 1, so the fraction 0.5 blends a pixel with itself.
  const int x0 = at(x * (static_cast<double>(sw) / dw), sw, &fx), x1 = std::min(x0 + 1, sw - 1);
  const int y0 = at(y * (static_cast<double>(sh) / dh), sh, &fy), y1 = std::min(y0 + 1, sh - 1);
  const double upper = src.BGR(x0, y0)[c] * (1.0 - fx) + src.BGR(x1, y0)[c] * fx;
  const double lower = src.BGR(x0, y1)[c] * (1.0 - fx) + src.BGR(x1, y1)[c] * fx;
  // The bias has to be the same as in the kernel, because the caller compares for equality. A sum
  // of 28.99999999 becomes 29 with it and 28 without.
  const double v = upper * (1.0 - fy) + lower * fy + 1e-7;
  return v < 0 ? 0 : v > 255 ? 255 : static_cast<int>(v);
}

// A 1-, 4- or 8-bit picture zooms exactly like its 24-bit copy, and that like the value worked
// out pixel by pixel: enlarged, reduced and both at once, at widths that leave partial groups
// of eight output bytes.
TEST(ZoomBilinear, PaletteSourcesZoomLikeTheirTrueColourCopy) {
  struct Size {
    int sw, sh, dw, dh;
  };
  // The output rows take 57, 15, 78, 9 and 27 bytes, which leave 1, 7, 6, 1 and 3 bytes after the
  // last full group of eight. Keep such remainders when changing the sizes.
  const Size sizes[] = {{7, 5, 19, 13}, {13, 9, 5, 4}, {3, 11, 26, 3}, {1, 1, 3, 2}, {9, 2, 9, 7}};
  unsigned seed = 5;
  // A repeatable generator: the comma expression first advances the captured seed, then yields 15
  // of its upper bits. The seed runs on across all depths and sizes, so each case gets other data.
  auto next = [&seed] { return seed = seed * 1103515245u + 12345u, (seed >> 16) & 0x7FFF; };
  for (int depth : {1, 4, 8})
    for (const Size& z : sizes) {
      // Adds the depth and both sizes to every failure inside this scope, as the checks below
      // print only a row or a total.
      SCOPED_TRACE(testing::Message()
                   << depth << " bits, " << z.sw << "x" << z.sh << " to " << z.dw << "x" << z.dh);
      Image indexed(z.sw, z.sh, depth), wide(z.sw, z.sh, 24);
      const int entries = 1 << depth;
      for (int i = 0; i < entries; ++i)
        indexed.SetEntry(i, BYTE(next()), BYTE(next()), BYTE(next()));
      for (int y = 0; y < z.sh; ++y)
        for (int x = 0; x < z.sw; ++x) {
          // next() returns at most 0x7FFF, so the conversion to int stays non-negative and the
          // remainder is a valid table index.
          const int i = int(next()) % entries;
          indexed.SetIndex(x, y, i);
          // The colour is read back from the table instead of being generated again, so both
          // pictures agree whatever order the three next() arguments were evaluated in. Entries
          // hold blue, green, red, the order SetBGR takes.
          const BYTE* e = indexed.palette() + 4 * i;
          wide.SetBGR(x, y, e[0], e[1], e[2]);
        }
      Image a(z.dw, z.dh, 24), b(z.dw, z.dh, 24);
      ASSERT_EQ(kqImgZoom_BL(nullptr, indexed.header(), indexed.bits(), a.header(), a.bits()), 1);
      ASSERT_EQ(kqImgZoom_BL(nullptr, wide.header(), wide.bits(), b.header(), b.bits()), 1);
      // Only the true-colour result is checked against BilinearAt. The palette result is tied to
      // it by the row comparison, so together they cover both.
      int wrong = 0;
      for (int y = 0; y < z.dh; ++y) {
        // Compares 3 * dw bytes only, since the padding up to the four-byte row boundary is not
        // part of the picture.
        EXPECT_EQ(std::memcmp(a.row(y), b.row(y), size_t(3 * z.dw)), 0) << "row " << y;
        for (int x = 0; x < z.dw; ++x)
          for (int c = 0; c < 3; ++c)
            wrong += b.BGR(x, y)[c] != BilinearAt(wide, z.dw, z.dh, x, y, c);
      }
      EXPECT_EQ(wrong, 0);
    }
}

TEST(ZoomDispatch, OnePixelToFiveByFiveIsUniform) {
  for (int method : {ZOOMMETHOD_NEAREST, ZOOMMETHOD_BILINEAR, ZOOMMETHOD_CUBIC, ZOOMMETHOD_MAXIMUM,
                     ZOOMMETHOD_CUBICPOLY}) {
    Image src(1, 1, 24), dst(5, 5, 24);
    // Three different channel values, so that swapped or mixed channels would show up as well as a
    // wrong weight sum.
    src.SetBGR(0, 0, 17, 130, 251);
    ASSERT_EQ(DIB_Zoom(nullptr, src.header(), src.bits(), method, dst.header(), dst.bits()), 1)
        << method;
    for (int y = 0; y < 5; ++y) {
      for (int x = 0; x < 5; ++x) {
        const BYTE* p = dst.BGR(x, y);
        EXPECT_TRUE(p[0] == 17 && p[1] == 130 && p[2] == 251) << method << " " << x << "," << y;
      }
    }
  }
}

TEST(ZoomMaximum, OneWhitePixelSpreadsToItsNeighbourhood) {
  const int sw = 7, sh = 5, dw = 11, dh = 9, px = 3, py = 2;
  Image src(sw, sh, 24), dst(dw, dh, 24);
  // The expected zeros below rely on a new image starting out black; only this pixel is set.
  src.SetGrey(px, py, 255);
  ASSERT_EQ(
      DIB_Zoom(nullptr, src.header(), src.bits(), ZOOMMETHOD_MAXIMUM, dst.header(), dst.bits()), 1);
  // Source steps per output pixel: 7 / 11 across and 5 / 9 down.
  const double rx = static_cast<double>(sw) / dw, ry = static_cast<double>(sh) / dh;
  for (int y = 0; y < dh; ++y) {
    // Each output pixel takes the largest of the samples at trunc(p) and trunc(p + 1) on both
    // axes. For y = 3, p is 1.67, so rows 1 and 2 are read and the white row 2 is found.
    int y0 = static_cast<int>(y * ry), y1 = static_cast<int>(y * ry + 1);
    // Past the last row the second neighbour falls back to the first: y = 8 gives p = 4.44, and
    // row 5 does not exist.
    if (y1 >= sh) y1 = y0;
    for (int x = 0; x < dw; ++x) {
      int x0 = static_cast<int>(x * rx), x1 = static_cast<int>(x * rx + 1);
      if (x1 >= sw) x1 = x0;
      // White spreads to columns 4 to 6 and rows 2 to 5 of the output, twelve pixels in all.
      const bool white = (x0 == px || x1 == px) && (y0 == py || y1 == py);
      EXPECT_EQ(dst.Blue(x, y), white ? 255 : 0) << x << "," << y;
    }
  }
}

TEST(ZoomMaximum, TakesEachChannelsLargestOfFourNeighbours) {
  // At equal size the positions are whole numbers, so output (0, 0) sees its own pixel and the
  // ones to the right, below and diagonally below: all four of the source.
  Image src(2, 2, 8), dst(2, 2, 24);
  src.SetEntry(0, 10, 200, 30);
  src.SetEntry(1, 250, 20, 40);
  src.SetEntry(2, 5, 5, 99);
  src.SetIndex(0, 0, 0);
  src.SetIndex(1, 0, 1);
  src.SetIndex(0, 1, 2);
  src.SetIndex(1, 1, 0);
  ASSERT_EQ(
      DIB_Zoom(nullptr, src.header(), src.bits(), ZOOMMETHOD_MAXIMUM, dst.header(), dst.bits()), 1);
  const BYTE* p = dst.BGR(0, 0);
  // Each maximum comes from another entry: red from entry 1, green from entry 0, blue from entry
  // 2. Picking the brightest whole pixel would fail here.
  EXPECT_EQ(p[2], 250);  // red
  EXPECT_EQ(p[1], 200);  // green
  EXPECT_EQ(p[0], 99);   // blue
}

TEST(ZoomPalette, NearestLoopsCopyIndices) {
  // 8 -> 8, 4 -> 8, 1 -> 8: the index as a byte.
  for (int depth : {8, 4, 1}) {
    // Two columns to four map to 0, 1, 1, 1 as in the 24-bit case. The raw bytes are compared, so
    // the colour tables play no part.
    Image src(2, 1, depth), dst(4, 1, 8);
    src.SetIndex(0, 0, 0);
    src.SetIndex(1, 0, 1);
    ASSERT_EQ(
        DIB_Zoom(nullptr, src.header(), src.bits(), ZOOMMETHOD_NEAREST, dst.header(), dst.bits()),
        1);
    EXPECT_EQ(dst.row(0)[0], 0);
    EXPECT_EQ(dst.row(0)[1], 1);
    EXPECT_EQ(dst.row(0)[2], 1);
    EXPECT_EQ(dst.row(0)[3], 1);
  }
}

TEST(ZoomPalette, FourBitToOddWidthLeavesTheLastLowNibbleZero) {
  Image src(4, 2, 4), dst(5, 3, 4);
  for (int y = 0; y < 2; ++y) {
    // Both rows hold indices 9, 10, 11 and 12, so the packed bytes do not depend on how rows are
    // mapped.
    for (int x = 0; x < 4; ++x) src.SetIndex(x, y, 9 + x);
  }
  // Presetting all bits shows which ones the zoom clears and which it leaves alone.
  dst.Fill(0xFF);
  ASSERT_EQ(
      DIB_Zoom(nullptr, src.header(), src.bits(), ZOOMMETHOD_NEAREST, dst.header(), dst.bits()), 1);
  for (int y = 0; y < 3; ++y) {
    const BYTE* r = dst.row(y);
    // columns map to 0, 1, 2, 2, 3 (x = 3: trunc(2.4 + 0.5) = 2)
    EXPECT_EQ(r[0], 0x9A);
    EXPECT_EQ(r[1], 0xBB);
    // Column 4 holds index 12 in the high nibble. The low nibble was preset to F and must come out
    // 0, so the last byte is written whole.
    EXPECT_EQ(r[2], 0xC0);
    EXPECT_EQ(r[3], 0xFF);  // padding is not written
  }
}

TEST(ZoomPalette, OneBitPacksFromTheTopBit) {
  Image src(3, 1, 1), dst(9, 1, 1);
  // Source bits are 1, 0, 1; the middle pixel keeps the zero of a new image.
  src.SetIndex(0, 0, 1);
  src.SetIndex(2, 0, 1);
  dst.Fill(0xFF);
  ASSERT_EQ(
      DIB_Zoom(nullptr, src.header(), src.bits(), ZOOMMETHOD_NEAREST, dst.header(), dst.bits()), 1);
  // 9 columns from 3: 0,0,1,1,1,2,2,2,2 -> bits 1,1,0,0,0,1,1,1 | 1
  EXPECT_EQ(dst.row(0)[0], 0xC7);
  // The ninth column maps to 8 / 3 + 0.5 = 3.17, limited to sample 2, and goes to the top bit. The
  // seven unused bits below it are cleared.
  EXPECT_EQ(dst.row(0)[1], 0x80);
  EXPECT_EQ(dst.row(0)[2], 0xFF);
}

TEST(ZoomPalette, UnsupportedPairsWriteNothingAndKeepTheLastError) {
  struct Pair {
    int src, dst;
  };
  for (Pair p : {Pair{8, 4}, Pair{8, 1}, Pair{4, 1}, Pair{1, 4}, Pair{24, 8}, Pair{32, 8}}) {
    Image src(3, 3, p.src), dst(5, 5, p.dst);
    dst.Fill(0x5A);
    // A marker error that must survive the call. Compare RefusesBadArgumentsWithLastErrorNone,
    // where a refusal resets the last error: 32 to 8 bits keeps it, 32 to 24 bits clears it.
    DIB_SetLastError(DIBERR_BADKEY);
    EXPECT_EQ(
        DIB_Zoom(nullptr, src.header(), src.bits(), ZOOMMETHOD_NEAREST, dst.header(), dst.bits()),
        0)
        << p.src << "->" << p.dst;
    EXPECT_EQ(DIB_GetLastError(), DIBERR_BADKEY);
    EXPECT_EQ(dst.row(2)[0], 0x5A);
  }
}

TEST(ZoomDispatch, RefusesBadArgumentsWithLastErrorNone) {
  Image s24(4, 4, 24), d24(3, 3, 24), s32(4, 4, 32), d32(3, 3, 32), d8(3, 3, 8), d16(3, 3, 16);
  for (int method : {0, 1, 2, 3, 4, 5}) {
    // Set again before every checked call, because a refusal resets the error to DIBERR_NONE and a
    // stale reset would hide a missing one.
    DIB_SetLastError(DIBERR_BADKEY);
    EXPECT_EQ(DIB_Zoom(nullptr, s32.header(), s32.bits(), method, d24.header(), d24.bits()), 0)
        << method;
    EXPECT_EQ(DIB_GetLastError(), DIBERR_NONE) << method;
    DIB_SetLastError(DIBERR_BADKEY);
    EXPECT_EQ(DIB_Zoom(nullptr, s24.header(), s24.bits(), method, d32.header(), d32.bits()), 0)
        << method;
    EXPECT_EQ(DIB_GetLastError(), DIBERR_NONE) << method;
    EXPECT_EQ(DIB_Zoom(nullptr, s24.header(), nullptr, method, d24.header(), d24.bits()), 0);
    EXPECT_EQ(DIB_Zoom(nullptr, s24.header(), s24.bits(), method, d24.header(), nullptr), 0);
    EXPECT_EQ(DIB_Zoom(nullptr, nullptr, s24.bits(), method, d24.header(), d24.bits()), 0);
    EXPECT_EQ(DIB_Zoom(nullptr, s24.header(), s24.bits(), method, d16.header(), d16.bits()), 0);
  }
  // Method 0 is left out because it does write 8-bit output, as
  // ZoomKernels.LeaveNoWorkBlocksBehind shows.
  for (int method : {1, 2, 5}) {
    DIB_SetLastError(DIBERR_BADKEY);
    EXPECT_EQ(DIB_Zoom(nullptr, s24.header(), s24.bits(), method, d8.header(), d8.bits()), 0);
    EXPECT_EQ(DIB_GetLastError(), DIBERR_NONE);
  }
  // Top-down images are refused.
  Image topDown(4, 4, 24);
  // The sign is flipped only after allocation, so the pixel memory stays that of four rows. From
  // here on row() must not be used on this image, since it counts from height().
  topDown.header()->biHeight = -4;
  for (int method : {0, 1, 2, 3, 5}) {
    EXPECT_EQ(DIB_Zoom(nullptr, topDown.header(), topDown.bits(), method, d24.header(), d24.bits()),
              0);
    EXPECT_EQ(DIB_Zoom(nullptr, s24.header(), s24.bits(), method, topDown.header(), topDown.bits()),
              0);
  }
  for (Kernel k : {kqImgZoom_NN, kqImgZoom_BL, kqImgZoom_CC2, kqImgZoom_CC, kqImgZoom_CU}) {
    DIB_SetLastError(DIBERR_BADKEY);
    // Called directly, a kernel resets the error for 24 to 8 bits, while DIB_Zoom with the nearest
    // method keeps it for the same pair.
    EXPECT_EQ(k(nullptr, s24.header(), s24.bits(), d8.header(), d8.bits()), 0);
    EXPECT_EQ(DIB_GetLastError(), DIBERR_NONE);
    EXPECT_EQ(k(nullptr, s32.header(), s32.bits(), d24.header(), d24.bits()), 0);
    EXPECT_EQ(k(nullptr, topDown.header(), topDown.bits(), d24.header(), d24.bits()), 0);
  }
}

TEST(ZoomCubicConvolution, IntegerKernelRows) {
  // At position 1.5 the integer kernel is expected to give 60 where the exact one gives 50. The
  // two lists are not interchangeable.
  EXPECT_EQ(ZoomRow(ByKernel(kqImgZoom_CC2), {0, 0, 100, 100}, 8),
            (std::vector<int>{0, 0, 0, 60, 100, 110, 100, 100}));
  EXPECT_EQ(ZoomRow(ByKernel(kqImgZoom_CC2), {10, 20}, 4), (std::vector<int>{10, 16, 20, 21}));
  // The step is 0.2. Between positions 1 and 2 the values climb by 51, a fifth of 255; beside the
  // edge the undershoot is cut to 0 and the overshoot to 255.
  EXPECT_EQ(ZoomRow(ByKernel(kqImgZoom_CC2), {0, 0, 255, 255}, 20),
            (std::vector<int>{0,   0,   0,   0,   0,   0,   51,  102, 153, 204,
                              255, 255, 255, 255, 255, 255, 255, 255, 255, 255}));
  EXPECT_EQ(ZoomRow(ByMethod(ZOOMMETHOD_CUBIC), {10, 20}, 4), (std::vector<int>{10, 16, 20, 21}));
}

TEST(ZoomCubicConvolution, ExactKernelRows) {
  // Halfway weights of -1/8, 5/8, 5/8, -1/8 reproduce this row. Position 1.5 gives 62.5 - 12.5 =
  // 50, and position 2.5 gives 125 - 12.5 = 112.5, truncated to 112.
  EXPECT_EQ(ZoomRow(ByKernel(kqImgZoom_CC), {0, 0, 100, 100}, 8),
            (std::vector<int>{0, 0, 0, 50, 100, 112, 100, 100}));
  EXPECT_EQ(ZoomRow(ByKernel(kqImgZoom_CC), {10, 20}, 4), (std::vector<int>{10, 15, 20, 21}));
}

TEST(ZoomCubicConvolution, EqualSizeCopiesAndUniformStaysUniform) {
  Image photo(37, 23, 24), same(37, 23, 24);
  geomtest::PaintPhoto(photo);
  ASSERT_EQ(kqImgZoom_CC2(nullptr, photo.header(), photo.bits(), same.header(), same.bits()), 1);
  for (int y = 0; y < 23; ++y) {
    EXPECT_EQ(0, std::memcmp(photo.row(y), same.row(y), 37 * 3)) << y;
  }
  for (Kernel k : {kqImgZoom_CC2, kqImgZoom_CC, kqImgZoom_CU}) {
    for (int size : {1, 3, 10, 29}) {
      Image flat(7, 5, 24), out(size, size + 2, 24);
      for (int y = 0; y < 5; ++y) {
        // The values 3 and 254 sit just inside the limits, so an error of one step is visible and
        // not hidden by clamping, as it could be at 0 or 255.
        for (int x = 0; x < 7; ++x) flat.SetBGR(x, y, 3, 128, 254);
      }
      ASSERT_EQ(k(nullptr, flat.header(), flat.bits(), out.header(), out.bits()), 1);
      for (int y = 0; y < size + 2; ++y) {
        for (int x = 0; x < size; ++x) {
          const BYTE* p = out.BGR(x, y);
          ASSERT_TRUE(p[0] == 3 && p[1] == 128 && p[2] == 254) << size << " " << x << "," << y;
        }
      }
    }
  }
}

TEST(ZoomCubicPolynomial, WorkedSamples) {
  // Halfway weights of -1/16, 9/16, 9/16, -1/16 fit these values: position 1.5 reads 0, 100, 100,
  // 100 and gives 106.25, truncated to 106.
  EXPECT_EQ(ZoomRow(ByKernel(kqImgZoom_CU), {0, 100}, 4), (std::vector<int>{0, 50, 100, 106}));
  EXPECT_EQ(ZoomRow(ByMethod(ZOOMMETHOD_CUBICPOLY), {0, 100}, 4),
            (std::vector<int>{0, 50, 100, 106}));
  // Positions 1.25 and 1.75 over 0, 0, 100, 100; 1.25 and 1.5 over the ramp 10 .. 40.
  const std::vector<int> edge = ZoomRow(ByKernel(kqImgZoom_CU), {0, 0, 100, 100}, 16);
  // Sixteen columns over four samples step by 0.25, so index 5 is position 1.25. The two
  // right-hand weights there add up to 0.234, hence 23; at 1.75 they add up to 0.766, hence 76.
  EXPECT_EQ(edge[5], 23);
  EXPECT_EQ(edge[7], 76);
  const std::vector<int> ramp = ZoomRow(ByKernel(kqImgZoom_CU), {10, 20, 30, 40}, 16);
  // A cubic through four points on a line is that line: 22.5 is truncated to 22, and position 1.5
  // gives exactly 25.
  EXPECT_EQ(ramp[5], 22);
  EXPECT_EQ(ramp[6], 25);
  // A sharp edge overshoots on both sides and is clamped.
  const std::vector<int> sharp = ZoomRow(ByKernel(kqImgZoom_CU), {0, 0, 255, 255, 0, 0}, 24);
  for (int v : sharp) {
    EXPECT_GE(v, 0);
    EXPECT_LE(v, 255);
  }
  // At this position the two inner weights sum to about 1.094, so the unclamped value would be
  // near 279.
  EXPECT_EQ(sharp[11], 255);  // position 2.75 over 0, 255, 255, 0 lies above 255
}

// Every kernel gives the same picture from a palette source as from its 24-bit expansion.
TEST(ZoomKernels, PaletteSourcesReadThroughTheColourTable) {
  for (int depth : {1, 4, 8}) {
    Image pal(13, 9, depth), rgb(13, 9, 24);
    const int n = 1 << depth;
    for (int i = 0; i < n; ++i)
      pal.SetEntry(i, static_cast<BYTE>(i * 37), static_cast<BYTE>(255 - i * 11),
                   static_cast<BYTE>(i * 5));
    for (int y = 0; y < 9; ++y) {
      for (int x = 0; x < 13; ++x) {
        // The odd factor 7 gives horizontal neighbours different indices at every depth. At 8 bits
        // the largest index is 12 * 7 + 8 * 3 = 108.
        const int index = (x * 7 + y * 3) % n;
        pal.SetIndex(x, y, index);
        const BYTE* e = pal.palette() + 4 * index;
        rgb.SetBGR(x, y, e[0], e[1], e[2]);
      }
    }
    for (Kernel k : {kqImgZoom_NN, kqImgZoom_BL, kqImgZoom_CC2, kqImgZoom_CC, kqImgZoom_CU}) {
      // One width reduces the 13 columns and the other enlarges them, while the height always
      // grows from 9 to 11.
      for (int w : {5, 29}) {
        Image a(w, 11, 24), b(w, 11, 24);
        ASSERT_EQ(k(nullptr, pal.header(), pal.bits(), a.header(), a.bits()), 1);
        ASSERT_EQ(k(nullptr, rgb.header(), rgb.bits(), b.header(), b.bits()), 1);
        for (int y = 0; y < 11; ++y) {
          ASSERT_EQ(0, std::memcmp(a.row(y), b.row(y), static_cast<size_t>(w) * 3))
              << depth << " " << w;
        }
      }
    }
    // The maximum method is reached through DIB_Zoom here, as it is not among the kernels in the
    // loop above.
    Image a(29, 11, 24), b(29, 11, 24);
    ASSERT_EQ(DIB_Zoom(nullptr, pal.header(), pal.bits(), ZOOMMETHOD_MAXIMUM, a.header(), a.bits()),
              1);
    ASSERT_EQ(DIB_Zoom(nullptr, rgb.header(), rgb.bits(), ZOOMMETHOD_MAXIMUM, b.header(), b.bits()),
              1);
    for (int y = 0; y < 11; ++y) ASSERT_EQ(0, std::memcmp(a.row(y), b.row(y), 29 * 3));
  }
}

TEST(ZoomKernels, LeaveNoWorkBlocksBehind) {
  Image src(31, 17, 8), dst(45, 12, 24), pal(45, 12, 8);
  // Taken after the three images exist and compared while they are still alive, so their own
  // memory cannot shift the difference.
  const int before = kqGetMemoryHandleCount();
  for (int method : {0, 1, 2, 3, 5}) {
    EXPECT_EQ(DIB_Zoom(nullptr, src.header(), src.bits(), method, dst.header(), dst.bits()), 1);
  }
  EXPECT_EQ(DIB_Zoom(nullptr, src.header(), src.bits(), 0, pal.header(), pal.bits()), 1);
  // The exact kernel is called by name because the cubic method of DIB_Zoom gives the integer
  // kernel's rows.
  EXPECT_EQ(kqImgZoom_CC(nullptr, src.header(), src.bits(), dst.header(), dst.bits()), 1);
  EXPECT_EQ(kqGetMemoryHandleCount(), before);
}

}  // namespace

}  // namespace zoom_test
