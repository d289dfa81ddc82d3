// Zoom out by area averaging (DIB_ZoomOut): the block rule, the centre-repeat at the edges,
// truncating averages, the maximum mode, palette sources and refusals.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "pixgeometry.h"
#include "test_images.h"

namespace zoomout_test {  // one unity batch may hold several test files

using geomtest::Image;

namespace {

// A 24-bit destination buffer of w x h (bottom-up, rows padded to 4 bytes).
struct Dest {
  Dest(int w, int h) : w(w), h(h), stride(((w * 24 + 31) / 32) * 4), bits(stride * h, 0xCD) {}
  const BYTE* at(int x, int y) const {
    return &bits[static_cast<size_t>(h - 1 - y) * stride + 3 * x];
  }
  int w, h, stride;
  std::vector<BYTE> bits;
};

// The block average written out plainly from its definition, for any depth.
void Reference(const Image& src, int dw, int dh, bool maximum, Dest* out) {
  const int sw = src.width(), sh = src.height();
  const double rx = static_cast<double>(sw) / dw, ry = static_cast<double>(sh) / dh;
  const int bw = std::max(2, static_cast<int>(rx + 0.5)),
            bh = std::max(2, static_cast<int>(ry + 0.5));
  auto centre = [](int i, double r, int n) {
    int k = static_cast<int>(i * r + 0.5);
    return k < n ? k : static_cast<int>(i * r);
  };
  auto colour = [&](int x, int y, int c) -> int {
    if (src.depth() == 24) return src.BGR(x, y)[c];
    const BYTE* row = src.row(y);
    int index;
    if (src.depth() == 8)
      index = row[x];
    else if (src.depth() == 4)
      index = (x & 1) ? (row[x / 2] & 15) : (row[x / 2] >> 4);
    else
      index = (row[x / 8] >> (7 - x % 8)) & 1;
    return src.palette()[4 * index + c];
  };
  for (int y = 0; y < dh; ++y) {
    for (int x = 0; x < dw; ++x) {
      const int cy = centre(y, ry, sh), cx = centre(x, rx, sw);
      for (int c = 0; c < 3; ++c) {
        unsigned sum = 0, top = 0;
        for (int j = 0; j < bh; ++j) {
          int yy = cy - bh / 2 + j;
          if (yy < 0 || yy >= sh) yy = cy;
          for (int i = 0; i < bw; ++i) {
            int xx = cx - bw / 2 + i;
            if (xx < 0 || xx >= sw) xx = cx;
            const int v = colour(xx, yy, c);
            sum += v;
            top = std::max<unsigned>(top, v);
          }
        }
        const_cast<BYTE*>(out->at(x, y))[c] = static_cast<BYTE>(maximum ? top : sum / (bw * bh));
      }
    }
  }
}

TEST(ZoomOut, HalvingUsesTheCentreNotTheTopLeftSquare) {
  Image src(4, 4, 24);
  for (int y = 0; y < 4; ++y) {
    for (int x = 0; x < 4; ++x) src.SetGrey(x, y, static_cast<BYTE>(10 * (4 * y + x)));
  }
  Dest out(2, 2);
  ASSERT_EQ(
      DIB_ZoomOut(nullptr, src.header(), src.bits(), ZOOMOUT_AVERAGE, 0, 2, 2, out.bits.data()), 1);
  // (0, 0): rows and columns -1 and 0, the -1 replaced by the centre 0: pixel (0, 0) four times.
  EXPECT_EQ(out.at(0, 0)[0], 0);
  // (1, 1): centre (2, 2), rows and columns 1 and 2.
  EXPECT_EQ(out.at(1, 1)[0], (50 + 60 + 90 + 100) / 4);
  // (1, 0): centre column 2, row 0: columns 1, 2 of row 0 twice.
  EXPECT_EQ(out.at(1, 0)[0], (10 + 20) / 2);
}

TEST(ZoomOut, AveragesTruncate) {
  Image src(2, 2, 24);
  src.SetBGR(0, 0, 1, 0, 0);
  src.SetBGR(1, 0, 1, 0, 0);
  src.SetBGR(0, 1, 1, 0, 0);
  src.SetBGR(1, 1, 2, 0, 0);
  Dest out(1, 1);
  ASSERT_EQ(DIB_ZoomOut(nullptr, src.header(), src.bits(), 0, 0, 1, 1, out.bits.data()), 1);
  // Centre (0, 0)... the block is rows and columns -1 and 0, so pixel (0, 0) four times.
  EXPECT_EQ(out.at(0, 0)[0], 1);
  // A 3 x 3 source into 1 x 1: rx = 3, block 3, centre 0: columns -1, 0, 1 -> 0, 0, 1.
  Image three(3, 3, 24);
  three.Fill(0);
  three.SetBGR(1, 1, 200, 0, 0);
  three.SetBGR(0, 0, 2, 0, 0);
  Dest one(1, 1);
  ASSERT_EQ(DIB_ZoomOut(nullptr, three.header(), three.bits(), 0, 0, 1, 1, one.bits.data()), 1);
  // Rows 0, 0, 1 and columns 0, 0, 1: (2 * 2 * 2 + 200) / 9 = 23 (truncated from 23.1).
  EXPECT_EQ(one.at(0, 0)[0], (2 * 4 + 200) / 9);
}

TEST(ZoomOut, BlockSizes) {
  // 3 -> 2 and 5 -> 4 columns both use blocks of 2 (the minimum); the reference agrees.
  for (int sw : {3, 5}) {
    Image src(sw, 2, 24);
    geomtest::PaintPhoto(src);
    Dest out(sw - 1, 1), ref(sw - 1, 1);
    ASSERT_EQ(DIB_ZoomOut(nullptr, src.header(), src.bits(), 0, 0, sw - 1, 1, out.bits.data()), 1);
    Reference(src, sw - 1, 1, false, &ref);
    for (int x = 0; x < sw - 1; ++x) {
      for (int c = 0; c < 3; ++c) EXPECT_EQ(out.at(x, 0)[c], ref.at(x, 0)[c]) << sw << " " << x;
    }
  }
}

TEST(ZoomOut, EveryDepthMatchesTheDefinition) {
  for (int depth : {1, 4, 8, 24}) {
    Image src(37, 29, depth);
    if (depth == 24) {
      geomtest::PaintPhoto(src);
    } else {
      const int n = 1 << depth;
      for (int i = 0; i < n; ++i) {
        src.SetEntry(i, static_cast<BYTE>(i * 37), static_cast<BYTE>(255 - i * 11),
                     static_cast<BYTE>(i * 5));
      }
      for (int y = 0; y < 29; ++y) {
        for (int x = 0; x < 37; ++x) src.SetIndex(x, y, (x * 7 + y * 3) % n);
      }
    }
    for (auto [dw, dh] : {std::pair{5, 4}, std::pair{12, 9}, std::pair{37, 29}, std::pair{1, 1}}) {
      for (int mode : {ZOOMOUT_AVERAGE, ZOOMOUT_MAXIMUM}) {
        Dest out(dw, dh), ref(dw, dh);
        ASSERT_EQ(DIB_ZoomOut(nullptr, src.header(), src.bits(), mode, 0, dw, dh, out.bits.data()),
                  1);
        // Palette sources are averaged in every mode.
        Reference(src, dw, dh, mode == ZOOMOUT_MAXIMUM && depth == 24, &ref);
        for (int y = 0; y < dh; ++y) {
          for (int x = 0; x < dw; ++x) {
            for (int c = 0; c < 3; ++c) {
              ASSERT_EQ(out.at(x, y)[c], ref.at(x, y)[c])
                  << "depth " << depth << " to " << dw << "x" << dh << " mode " << mode;
            }
          }
        }
      }
    }
  }
}

TEST(ZoomOut, MaximumOnlyForTrueColour) {
  Image black(8, 8, 24);
  black.Fill(0);
  black.SetGrey(5, 2, 255);
  Dest out(4, 4);
  ASSERT_EQ(
      DIB_ZoomOut(nullptr, black.header(), black.bits(), ZOOMOUT_MAXIMUM, 0, 4, 4, out.bits.data()),
      1);
  // Blocks of 2 around centres 0, 2, 4, 6: column 5 lies in the block of centre 6 (5, 6),
  // row 2 in the block of centre 2 (1, 2).
  for (int y = 0; y < 4; ++y) {
    for (int x = 0; x < 4; ++x)
      EXPECT_EQ(out.at(x, y)[0], (x == 3 && y == 1) ? 255 : 0) << x << "," << y;
  }
  // The same picture in 8 bits is averaged: 255 / 4.
  Image grey(8, 8, 8);
  grey.GreyPalette();
  grey.Fill(0);
  grey.SetIndex(5, 2, 255);
  ASSERT_EQ(
      DIB_ZoomOut(nullptr, grey.header(), grey.bits(), ZOOMOUT_MAXIMUM, 0, 4, 4, out.bits.data()),
      1);
  EXPECT_EQ(out.at(3, 1)[0], 255 / 4);
}

TEST(ZoomOut, Refusals) {
  Image src(8, 8, 24);
  Image wide(8, 8, 32);
  Image mono(8, 8, 16);
  Dest out(9, 9);
  BYTE* d = out.bits.data();
  // An enlargement in either direction.
  EXPECT_EQ(DIB_ZoomOut(nullptr, src.header(), src.bits(), 0, 0, 9, 4, d), 0);
  EXPECT_EQ(DIB_ZoomOut(nullptr, src.header(), src.bits(), 0, 0, 4, 9, d), 0);
  // Depths, pointers, sizes.
  EXPECT_EQ(DIB_ZoomOut(nullptr, wide.header(), wide.bits(), 0, 0, 4, 4, d), 0);
  EXPECT_EQ(DIB_ZoomOut(nullptr, mono.header(), mono.bits(), 0, 0, 4, 4, d), 0);
  EXPECT_EQ(DIB_ZoomOut(nullptr, nullptr, src.bits(), 0, 0, 4, 4, d), 0);
  EXPECT_EQ(DIB_ZoomOut(nullptr, src.header(), nullptr, 0, 0, 4, 4, d), 0);
  EXPECT_EQ(DIB_ZoomOut(nullptr, src.header(), src.bits(), 0, 0, 0, 4, d), 0);
  EXPECT_EQ(DIB_ZoomOut(nullptr, src.header(), src.bits(), 0, 0, 4, -1, d), 0);
  EXPECT_EQ(DIB_ZoomOut(nullptr, src.header(), src.bits(), 0, 0, 4, 4, nullptr), 0);
  // Nothing was written by the refused calls.
  EXPECT_TRUE(std::all_of(out.bits.begin(), out.bits.end(), [](BYTE b) { return b == 0xCD; }));
  // A top-down source is refused.
  src.header()->biHeight = -8;
  EXPECT_EQ(DIB_ZoomOut(nullptr, src.header(), src.bits(), 0, 0, 4, 4, d), 0);
  src.header()->biHeight = 8;
}

}  // namespace

}  // namespace zoomout_test
