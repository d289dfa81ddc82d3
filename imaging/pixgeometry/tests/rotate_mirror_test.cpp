// Rotation (kqImgRotate, kqImgRotate2, kqImgRotate3), mirrors, cutting out and pasting: the
// examples worked by hand, identities at every depth with odd widths (four quarter turns give the
// picture back, two mirrors give it back, both mirrors equal a half turn) and refusals.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <numbers>

#include "pixcore.h"
#include "pixgeometry.h"
#include "test_images.h"

namespace rotate_mirror_test {  // one unity batch may hold several test files

using geomtest::Image;

namespace {

constexpr double kPi = std::numbers::pi;

// An image handed back by the functions under test, freed with DIB_Free.
struct Result {
  BITMAPINFOHEADER* header = nullptr;
  BYTE* bits = nullptr;
  ~Result() { DIB_Free(header, bits); }
  int width() const { return header->biWidth; }
  int height() const { return header->biHeight; }
  int stride() const { return ((header->biBitCount * width() + 31) / 32) * 4; }
  // Memory row r (from the bottom).
  const BYTE* mrow(int r) const { return bits + static_cast<size_t>(r) * stride(); }
};

using RotateFn = int (*)(HWND, double, RotationBackground, const BITMAPINFOHEADER*, const BYTE*,
                         BITMAPINFOHEADER**, BYTE**);
using MirrorFn = int (*)(HWND, const BITMAPINFOHEADER*, const BYTE*, BITMAPINFOHEADER**, BYTE**);

int Index(const BYTE* row, int x, int depth) {
  if (depth == 8) return row[x];
  if (depth == 4) return (x & 1) ? (row[x / 2] & 15) : (row[x / 2] >> 4);
  return (row[x / 8] >> (7 - x % 8)) & 1;
}

// Fills an image of any depth with a pattern that has no symmetry, and a colour table.
void Pattern(Image& img) {
  const int d = img.depth();
  if (d == 24) {
    geomtest::PaintPhoto(img);
    return;
  }
  const int n = 1 << d;
  for (int i = 0; i < n; ++i)
    img.SetEntry(i, static_cast<BYTE>(i * 13), static_cast<BYTE>(i * 7 + 1),
                 static_cast<BYTE>(255 - i));
  img.Fill(0);
  for (int y = 0; y < img.height(); ++y) {
    for (int x = 0; x < img.width(); ++x) img.SetIndex(x, y, (x * x + 3 * y + x * y) % n);
  }
}

// Pixel (x, y) in memory positions (y from the bottom) as an index or packed colour.
int PixelM(const BITMAPINFOHEADER* h, const BYTE* bits, int x, int y) {
  const int stride = ((h->biBitCount * h->biWidth + 31) / 32) * 4;
  const BYTE* row = bits + static_cast<size_t>(y) * stride;
  if (h->biBitCount == 24) return row[3 * x] | (row[3 * x + 1] << 8) | (row[3 * x + 2] << 16);
  return Index(row, x, h->biBitCount);
}

// The same size, depth, colour table and pixels (padding bits excluded).
void ExpectSameImage(const BITMAPINFOHEADER* ah, const BYTE* ab, const BITMAPINFOHEADER* bh,
                     const BYTE* bb, const std::string& what) {
  ASSERT_EQ(ah->biWidth, bh->biWidth) << what;
  ASSERT_EQ(ah->biHeight, bh->biHeight) << what;
  ASSERT_EQ(ah->biBitCount, bh->biBitCount) << what;
  if (ah->biBitCount <= 8) {
    EXPECT_EQ(std::memcmp(reinterpret_cast<const BYTE*>(ah) + 40,
                          reinterpret_cast<const BYTE*>(bh) + 40, 4u << ah->biBitCount),
              0)
        << what;
  }
  for (int y = 0; y < ah->biHeight; ++y) {
    for (int x = 0; x < ah->biWidth; ++x) {
      ASSERT_EQ(PixelM(ah, ab, x, y), PixelM(bh, bb, x, y)) << what << " at " << x << "," << y;
    }
  }
}

struct Shape {
  int w, h;
};
const Shape kShapes[] = {{7, 5}, {13, 3}, {1, 4}, {9, 1}, {33, 17}};
const int kDepths[] = {1, 4, 8, 24};

TEST(Rotate, FourQuarterTurnsGiveTheOriginal) {
  for (int depth : kDepths) {
    for (const Shape& s : kShapes) {
      Image src(s.w, s.h, depth);
      Pattern(src);
      const BITMAPINFOHEADER* h = src.header();
      const BYTE* b = src.bits();
      Result steps[4];
      for (int i = 0; i < 4; ++i) {
        ASSERT_EQ(kqImgRotate2(nullptr, kPi / 2, 0, h, b, &steps[i].header, &steps[i].bits), 1);
        EXPECT_EQ(steps[i].width(), i % 2 == 0 ? s.h : s.w);
        EXPECT_EQ(steps[i].height(), i % 2 == 0 ? s.w : s.h);
        h = steps[i].header;
        b = steps[i].bits;
      }
      ExpectSameImage(
          src.header(), src.bits(), h, b,
          "depth " + std::to_string(depth) + " " + std::to_string(s.w) + "x" + std::to_string(s.h));
    }
  }
}

TEST(Mirror, TwiceGivesTheOriginalAndBothEqualAHalfTurn) {
  for (int depth : kDepths) {
    for (const Shape& s : kShapes) {
      Image src(s.w, s.h, depth);
      Pattern(src);
      const std::string what =
          "depth " + std::to_string(depth) + " " + std::to_string(s.w) + "x" + std::to_string(s.h);
      for (MirrorFn fn : {kqImgMirror1, kqImgMirror2}) {
        Result once, twice;
        ASSERT_EQ(fn(nullptr, src.header(), src.bits(), &once.header, &once.bits), 1);
        ASSERT_EQ(fn(nullptr, once.header, once.bits, &twice.header, &twice.bits), 1);
        ExpectSameImage(src.header(), src.bits(), twice.header, twice.bits, what);
      }
      Result lr, both, half;
      ASSERT_EQ(kqImgMirror1(nullptr, src.header(), src.bits(), &lr.header, &lr.bits), 1);
      ASSERT_EQ(kqImgMirror2(nullptr, lr.header, lr.bits, &both.header, &both.bits), 1);
      ASSERT_EQ(kqImgRotate2(nullptr, kPi, 0, src.header(), src.bits(), &half.header, &half.bits),
                1);
      ExpectSameImage(both.header, both.bits, half.header, half.bits, what + " half turn");
      // The mirrors move pixels where they say.
      for (int y = 0; y < s.h; ++y) {
        for (int x = 0; x < s.w; ++x) {
          ASSERT_EQ(PixelM(lr.header, lr.bits, x, y),
                    PixelM(src.header(), src.bits(), s.w - 1 - x, y))
              << what;
          ASSERT_EQ(PixelM(both.header, both.bits, x, y),
                    PixelM(src.header(), src.bits(), s.w - 1 - x, s.h - 1 - y))
              << what;
        }
      }
    }
  }
}

TEST(Mirror, FourBitOddWidthLeavesTheUnusedNibbleClear) {
  Image src(5, 2, 4);
  Pattern(src);
  src.row(0)[2] |= 0x0F;  // junk in the unused low nibble of the last byte
  Result r;
  ASSERT_EQ(kqImgMirror1(nullptr, src.header(), src.bits(), &r.header, &r.bits), 1);
  for (int y = 0; y < 2; ++y) EXPECT_EQ(r.mrow(y)[2] & 0x0F, 0);
  // Even width: every index moves into the other half of its byte.
  Image even(4, 1, 4);
  even.row(0)[0] = 0x12;
  even.row(0)[1] = 0x34;
  Result e;
  ASSERT_EQ(kqImgMirror1(nullptr, even.header(), even.bits(), &e.header, &e.bits), 1);
  EXPECT_EQ(e.mrow(0)[0], 0x43);
  EXPECT_EQ(e.mrow(0)[1], 0x21);
}

TEST(Rotate, AngleZeroCopies) {
  for (int depth : kDepths) {
    Image src(7, 5, depth);
    Pattern(src);
    for (RotateFn fn : {kqImgRotate, kqImgRotate2}) {
      Result r;
      ASSERT_EQ(fn(nullptr, 0.0, 0x123456, src.header(), src.bits(), &r.header, &r.bits), 1);
      ExpectSameImage(src.header(), src.bits(), r.header, r.bits, "depth " + std::to_string(depth));
    }
    // kqImgRotate3 gives the same picture in 24 bits.
    Result r3;
    ASSERT_EQ(kqImgRotate3(nullptr, 0.0, 0, src.header(), src.bits(), &r3.header, &r3.bits), 1);
    ASSERT_EQ(r3.header->biBitCount, 24);
    ASSERT_EQ(r3.width(), 7);
    ASSERT_EQ(r3.height(), 5);
    for (int y = 0; y < 5; ++y) {
      for (int x = 0; x < 7; ++x) {
        int expected = PixelM(src.header(), src.bits(), x, y);
        if (depth <= 8) {
          const BYTE* e = src.palette() + 4 * expected;
          expected = e[0] | (e[1] << 8) | (e[2] << 16);
        }
        ASSERT_EQ(PixelM(r3.header, r3.bits, x, y), expected) << depth << " " << x << "," << y;
      }
    }
  }
}

TEST(Rotate, QuarterTurnPutsTheBottomRowInTheRightColumn) {
  Image src(6, 4, 24);
  Pattern(src);
  Result r;
  ASSERT_EQ(kqImgRotate2(nullptr, kPi / 2, 0, src.header(), src.bits(), &r.header, &r.bits), 1);
  ASSERT_EQ(r.width(), 4);
  ASSERT_EQ(r.height(), 6);
  // The right column, read from bottom to top, is the source's bottom row from left to right.
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(PixelM(r.header, r.bits, 3, i), PixelM(src.header(), src.bits(), i, 0));
  }
}

TEST(Rotate, QuarterTurnOfLargerPicturesTakesEachPixelFromItsPlace) {
  // Pictures across several 64-pixel tiles with odd widths: result pixel (j, i) in memory
  // positions is source pixel (i, h - 1 - j), and each row's padding bytes stay zero.
  const Shape shapes[] = {{130, 67}, {64, 65}, {1, 129}, {201, 3}};
  for (const Shape& s : shapes) {
    Image src(s.w, s.h, 24);
    Pattern(src);
    Result r;
    ASSERT_EQ(kqImgRotate2(nullptr, kPi / 2, 0, src.header(), src.bits(), &r.header, &r.bits), 1);
    ASSERT_EQ(r.width(), s.h);
    ASSERT_EQ(r.height(), s.w);
    const std::string what = std::to_string(s.w) + "x" + std::to_string(s.h);
    for (int i = 0; i < r.height(); ++i) {
      for (int j = 0; j < r.width(); ++j) {
        ASSERT_EQ(PixelM(r.header, r.bits, j, i), PixelM(src.header(), src.bits(), i, s.h - 1 - j))
            << what << " at " << j << "," << i;
      }
      for (int k = 3 * r.width(); k < r.stride(); ++k) ASSERT_EQ(r.mrow(i)[k], 0) << what;
    }
  }
}

TEST(Rotate, TruncatingTakesColumnsEarlyAtAQuarterTurn) {
  // The single-precision cosine of pi/2 is about 6e-17, not 0: kqImgRotate's truncated
  // positions fall a hair below the integer and take the pixel before; kqImgRotate2 rounds.
  Image src(8, 8, 8);
  Pattern(src);
  Result t, n;
  ASSERT_EQ(kqImgRotate(nullptr, kPi / 2, 0, src.header(), src.bits(), &t.header, &t.bits), 1);
  ASSERT_EQ(kqImgRotate2(nullptr, kPi / 2, 0, src.header(), src.bits(), &n.header, &n.bits), 1);
  ASSERT_EQ(t.width(), n.width());
  ASSERT_EQ(t.height(), n.height());
  int differ = 0;
  for (int y = 0; y < t.height(); ++y) {
    for (int x = 0; x < t.width(); ++x)
      differ += PixelM(t.header, t.bits, x, y) != PixelM(n.header, n.bits, x, y);
  }
  EXPECT_GT(differ, 0);
}

TEST(Rotate, ThreeQuarterPiHoldsTheWholePicture) {
  Image src(10, 6, 24);
  src.Fill(0x40);
  for (RotateFn fn : {kqImgRotate, kqImgRotate2, kqImgRotate3}) {
    Result r;
    ASSERT_EQ(fn(nullptr, 3 * kPi / 4, 0xFF0000, src.header(), src.bits(), &r.header, &r.bits), 1);
    // The box of the turned corners: (9, 5) turned by 135 degrees spans about 9.9 x 9.9.
    const double c = std::cos(3 * kPi / 4), s = std::sin(3 * kPi / 4);
    const double xs[] = {0, -5 * s, 9 * c - 5 * s, 9 * c}, ys[] = {0, 5 * c, 5 * c + 9 * s, 9 * s};
    const double spanX = *std::max_element(xs, xs + 4) - *std::min_element(xs, xs + 4);
    const double spanY = *std::max_element(ys, ys + 4) - *std::min_element(ys, ys + 4);
    EXPECT_NEAR(r.width(), spanX + 1, 1.0);
    EXPECT_NEAR(r.height(), spanY + 1, 1.0);
    // Every source pixel's colour appears, and the corners are background (red).
    EXPECT_EQ(PixelM(r.header, r.bits, 0, 0), 0xFF0000);
    int covered = 0;
    for (int y = 0; y < r.height(); ++y) {
      for (int x = 0; x < r.width(); ++x) covered += PixelM(r.header, r.bits, x, y) == 0x404040;
    }
    EXPECT_GE(covered, 40);
  }
}

TEST(Rotate, BackgroundByDepth) {
  // 8 bits: the first table entry with the background's colour, else index 0.
  Image src(6, 6, 8);
  Pattern(src);
  src.SetEntry(200, 0x11, 0x22, 0x33);
  src.SetEntry(201, 0x11, 0x22, 0x33);
  {
    Result r;
    ASSERT_EQ(
        kqImgRotate2(nullptr, kPi / 4, 0x112233, src.header(), src.bits(), &r.header, &r.bits), 1);
    EXPECT_EQ(PixelM(r.header, r.bits, 0, 0), 200);
    Result none;
    ASSERT_EQ(kqImgRotate2(nullptr, kPi / 4, 0xABCDEF, src.header(), src.bits(), &none.header,
                           &none.bits),
              1);
    EXPECT_EQ(PixelM(none.header, none.bits, 0, 0), 0);
  }
  // 1 bit: white sets the uncovered bits whatever the table holds; any other colour clears.
  Image mono(6, 6, 1);
  mono.SetEntry(0, 0, 0, 0);
  mono.SetEntry(1, 10, 10, 10);
  mono.Fill(0);
  for (DWORD bg : {0x00FFFFFFu, 0x00FFFFFEu}) {
    Result r;
    ASSERT_EQ(kqImgRotate2(nullptr, kPi / 4, bg, mono.header(), mono.bits(), &r.header, &r.bits),
              1);
    EXPECT_EQ(PixelM(r.header, r.bits, 0, 0), bg == 0x00FFFFFF ? 1 : 0);
  }
  // 4 bits: both nibbles.
  Image four(5, 5, 4);
  Pattern(four);
  four.SetEntry(9, 1, 2, 3);
  Result r4;
  ASSERT_EQ(
      kqImgRotate2(nullptr, kPi / 4, 0x010203, four.header(), four.bits(), &r4.header, &r4.bits),
      1);
  ASSERT_EQ(r4.width(), 7);
  // The bottom-right corner is uncovered: pixels 5 (low nibble) and 6 (high nibble).
  EXPECT_EQ(PixelM(r4.header, r4.bits, 5, 0), 9);
  EXPECT_EQ(PixelM(r4.header, r4.bits, 6, 0), 9);
}

TEST(Rotate, BilinearGivesGreysAtEdgesAndTheExactBackground) {
  Image mono(16, 16, 1);
  mono.SetEntry(0, 0, 0, 0);
  mono.SetEntry(1, 255, 255, 255);
  mono.Fill(0);
  for (int y = 0; y < 16; ++y) {
    for (int x = 8; x < 16; ++x) mono.SetIndex(x, y, 1);
  }
  Result r;
  ASSERT_EQ(
      kqImgRotate3(nullptr, kPi / 6, 0x00336699, mono.header(), mono.bits(), &r.header, &r.bits),
      1);
  ASSERT_EQ(r.header->biBitCount, 24);
  int greys = 0;
  for (int y = 0; y < r.height(); ++y) {
    for (int x = 0; x < r.width(); ++x) {
      const int p = PixelM(r.header, r.bits, x, y);
      const int b = p & 255, g = (p >> 8) & 255, rr = p >> 16;
      if (p == 0x336699) continue;
      EXPECT_TRUE(b == g && g == rr) << x << "," << y;
      greys += b > 0 && b < 255;
    }
  }
  EXPECT_GT(greys, 0);
  EXPECT_EQ(PixelM(r.header, r.bits, 0, 0), 0x336699);
}

TEST(Rotate, BilinearKeepsFlatAreasAtTheirValue) {
  // A flat picture turned by an awkward angle: no interpolated pixel may come out one below
  // the flat value (the weighted sum lands a hair below the integer without the bias).
  Image src(40, 30, 24);
  src.Fill(200);
  Result r;
  ASSERT_EQ(kqImgRotate3(nullptr, 0.3, 0x000000, src.header(), src.bits(), &r.header, &r.bits), 1);
  int inside = 0;
  for (int y = 0; y < r.height(); ++y) {
    for (int x = 0; x < r.width(); ++x) {
      const int p = PixelM(r.header, r.bits, x, y);
      if (p == 0) continue;
      // Pixels near the outer edge extrapolate (fractions below 0) but never below the value
      // inside the picture.
      if ((p & 255) == 200) ++inside;
      EXPECT_NE(p & 255, 199) << x << "," << y;
    }
  }
  EXPECT_GT(inside, 1000);
}

// kqImgRotate3 written out plainly for a 24-bit source: the corners and positions as the
// rotation defines them, and the four neighbours with a missing right neighbour repeating
// the pixel of its own row. Returns -1 for background, else the packed colour; `lastColumn`
// tells whether the position fell beyond the last column between two rows.
int ReferenceBilinear(const Image& src, double angle, int j, int i, bool* lastColumn) {
  const int w = src.width(), h = src.height();
  const float c = static_cast<float>(std::cos(angle)), s = static_cast<float>(std::sin(angle));
  const double cd = c, sd = s;
  float xs[4] = {0, static_cast<float>(-(h - 1) * sd),
                 static_cast<float>((w - 1) * cd - (h - 1) * sd), static_cast<float>((w - 1) * cd)};
  float ys[4] = {0, static_cast<float>((h - 1) * cd),
                 static_cast<float>((h - 1) * cd + (w - 1) * sd), static_cast<float>((w - 1) * sd)};
  const double minX = *std::min_element(xs, xs + 4), minY = *std::min_element(ys, ys + 4);
  const double P = j + minX, S = i + minY;
  const double x = P * cd + S * sd, y = S * cd - P * sd;
  const int x0 = x >= 0 ? static_cast<int>(x) : static_cast<int>(x + 1);
  const int y0 = y >= 0 ? static_cast<int>(y) : static_cast<int>(y + 1);
  if (x0 < 0 || x0 >= w || y0 < 0 || y0 >= h) return -1;
  const double fx = x - x0, fy = y - y0;
  const int x1 = x0 + 1 < w ? x0 + 1 : x0, y1 = y0 + 1 < h ? y0 + 1 : y0;
  *lastColumn = x0 == w - 1 && fx > 0.05 && y1 != y0 && fy > 0.05;
  // Memory rows: y counts from the bottom, the test image's rows from the top.
  auto at = [&](int xx, int yy, int ch) { return src.BGR(xx, h - 1 - yy)[ch]; };
  int packed = 0;
  for (int ch = 0; ch < 3; ++ch) {
    const double v = (1 - fy) * ((1 - fx) * at(x0, y0, ch) + fx * at(x1, y0, ch)) +
                     fy * ((1 - fx) * at(x0, y1, ch) + fx * at(x1, y1, ch)) + 1e-7;
    packed |= std::clamp(static_cast<int>(v), 0, 255) << (8 * ch);
  }
  return packed;
}

TEST(Rotate, BilinearMatchesItsDefinition) {
  // Rows of distinct greys in the last column make a wrong lower-right neighbour visible.
  Image src(9, 7, 24);
  geomtest::PaintPhoto(src);
  for (int y = 0; y < 7; ++y) src.SetGrey(8, y, static_cast<BYTE>(30 * y));
  int lastColumn = 0;
  for (double angle : {kPi / 6, 0.3, -0.4, 2.0, -2.5}) {
    Result r;
    ASSERT_EQ(
        kqImgRotate3(nullptr, angle, 0x00010203, src.header(), src.bits(), &r.header, &r.bits), 1);
    for (int i = 0; i < r.height(); ++i) {
      for (int j = 0; j < r.width(); ++j) {
        bool last = false;
        const int expected = ReferenceBilinear(src, angle, j, i, &last);
        lastColumn += last;
        ASSERT_EQ(PixelM(r.header, r.bits, j, i), expected < 0 ? 0x010203 : expected)
            << "angle " << angle << " at " << j << "," << i;
      }
    }
  }
  // Positions beyond the last column between two rows were met.
  EXPECT_GT(lastColumn, 0);
}

TEST(Rotate, RefusesWhatItCannotTurn) {
  Image deep(5, 5, 32), hi(5, 5, 16), ok(5, 5, 24);
  for (RotateFn fn : {kqImgRotate, kqImgRotate2, kqImgRotate3}) {
    BITMAPINFOHEADER* h = reinterpret_cast<BITMAPINFOHEADER*>(1);
    BYTE* b = reinterpret_cast<BYTE*>(1);
    EXPECT_EQ(fn(nullptr, 1.0, 0, deep.header(), deep.bits(), &h, &b), 0);
    EXPECT_EQ(h, nullptr);
    EXPECT_EQ(b, nullptr);
    EXPECT_EQ(fn(nullptr, 1.0, 0, hi.header(), hi.bits(), &h, &b), 0);
    EXPECT_EQ(fn(nullptr, 1.0, 0, nullptr, ok.bits(), &h, &b), 0);
    EXPECT_EQ(fn(nullptr, 1.0, 0, ok.header(), nullptr, &h, &b), 0);
    EXPECT_EQ(fn(nullptr, 1.0, 0, ok.header(), ok.bits(), nullptr, &b), 0);
    EXPECT_EQ(fn(nullptr, std::nan(""), 0, ok.header(), ok.bits(), &h, &b), 0);
    EXPECT_EQ(fn(nullptr, INFINITY, 0, ok.header(), ok.bits(), &h, &b), 0);
    EXPECT_EQ(h, nullptr);
  }
  for (MirrorFn fn : {kqImgMirror1, kqImgMirror2}) {
    BITMAPINFOHEADER* h = nullptr;
    BYTE* b = nullptr;
    EXPECT_EQ(fn(nullptr, deep.header(), deep.bits(), &h, &b), 0);
    EXPECT_EQ(fn(nullptr, hi.header(), hi.bits(), &h, &b), 0);
    EXPECT_EQ(fn(nullptr, nullptr, ok.bits(), &h, &b), 0);
    EXPECT_EQ(fn(nullptr, ok.header(), ok.bits(), &h, nullptr), 0);
    EXPECT_EQ(h, nullptr);
  }
}

// ---- DIB_Separate and DIB_Combine ----

TEST(Separate, OutsideTheSourceGetsTheColour) {
  Image src(6, 4, 24);
  Pattern(src);
  Image dst(5, 4, 24);
  ASSERT_EQ(
      DIB_Separate(nullptr, -2, 0, 0x00102030, src.header(), src.bits(), dst.header(), dst.bits()),
      1);
  for (int y = 0; y < 4; ++y) {
    EXPECT_EQ(PixelM(dst.header(), dst.bits(), 0, y), 0x102030);
    EXPECT_EQ(PixelM(dst.header(), dst.bits(), 1, y), 0x102030);
    for (int x = 2; x < 5; ++x) {
      EXPECT_EQ(PixelM(dst.header(), dst.bits(), x, y), PixelM(src.header(), src.bits(), x - 2, y));
    }
  }
  // 8 bits, a table (copied from the source) without the colour: index 0 there.
  Image src8(6, 4, 8);
  Pattern(src8);
  Image dst8(5, 4, 8);
  ASSERT_EQ(DIB_Separate(nullptr, -2, 1, 0x00ABCDEF, src8.header(), src8.bits(), dst8.header(),
                         dst8.bits()),
            1);
  EXPECT_EQ(std::memcmp(dst8.palette(), src8.palette(), 1024), 0);
  EXPECT_EQ(PixelM(dst8.header(), dst8.bits(), 0, 0), 0);
  EXPECT_EQ(PixelM(dst8.header(), dst8.bits(), 2, 0), PixelM(src8.header(), src8.bits(), 0, 1));
  // Row beyond the top of the source.
  EXPECT_EQ(PixelM(dst8.header(), dst8.bits(), 3, 3), 0);
}

TEST(Separate, DepthPairs) {
  for (int sd : kDepths) {
    for (int dd : kDepths) {
      Image src(9, 5, sd);
      Pattern(src);
      Image dst(4, 3, dd);
      const int result =
          DIB_Separate(nullptr, 3, 1, 0, src.header(), src.bits(), dst.header(), dst.bits());
      if (dd < sd) {
        EXPECT_EQ(result, 0) << sd << "->" << dd;
        continue;
      }
      ASSERT_EQ(result, 1) << sd << "->" << dd;
      for (int y = 0; y < 3; ++y) {
        for (int x = 0; x < 4; ++x) {
          int expected = PixelM(src.header(), src.bits(), x + 3, y + 1);
          if (dd == 24 && sd <= 8) {
            const BYTE* e = src.palette() + 4 * expected;
            expected = e[0] | (e[1] << 8) | (e[2] << 16);
          }
          ASSERT_EQ(PixelM(dst.header(), dst.bits(), x, y), expected) << sd << "->" << dd;
        }
      }
      if (dd <= 8) {
        // The destination's table: the source's first entries, the rest cleared.
        const int copied = sd <= 8 ? (1 << sd) : 0;
        EXPECT_EQ(std::memcmp(dst.palette(), src.palette(), 4 * copied), 0);
        for (int i = copied; i < (1 << dd); ++i) EXPECT_EQ(dst.palette()[4 * i + 2], 0);
      }
    }
  }
}

TEST(Separate, OddOffsetMovesNibbles) {
  Image src(4, 1, 4);
  src.row(0)[0] = 0x12;
  src.row(0)[1] = 0x34;
  Image dst(2, 1, 4);
  ASSERT_EQ(DIB_Separate(nullptr, 1, 0, 0, src.header(), src.bits(), dst.header(), dst.bits()), 1);
  EXPECT_EQ(dst.row(0)[0], 0x23);
}

TEST(Combine, PastesWithClipping) {
  Image src(3, 3, 8);
  Pattern(src);
  Image dst(5, 4, 8);
  dst.Fill(0xEE);
  ASSERT_EQ(DIB_Combine(nullptr, -1, 2, src.header(), src.bits(), dst.header(), dst.bits()), 1);
  for (int y = 0; y < 4; ++y) {
    for (int x = 0; x < 5; ++x) {
      const int sx = x + 1, sy = y - 2;
      const int expected =
          (sx < 3 && sy >= 0 && sy < 3) ? PixelM(src.header(), src.bits(), sx, sy) : 0xEE;
      EXPECT_EQ(PixelM(dst.header(), dst.bits(), x, y), expected) << x << "," << y;
    }
  }
  // Beyond the destination: nothing written, still 1. Far offsets do not wrap around.
  std::vector<BYTE> before(dst.bits(), dst.bits() + dst.stride() * 4);
  EXPECT_EQ(DIB_Combine(nullptr, 5, 0, src.header(), src.bits(), dst.header(), dst.bits()), 1);
  EXPECT_EQ(DIB_Combine(nullptr, 0x7FFFFFFF, 0x7FFFFFFF, src.header(), src.bits(), dst.header(),
                        dst.bits()),
            1);
  EXPECT_EQ(
      DIB_Combine(nullptr, -0x7FFFFFFF, 0, src.header(), src.bits(), dst.header(), dst.bits()), 1);
  EXPECT_EQ(std::memcmp(before.data(), dst.bits(), before.size()), 0);
  // The destination's colour table is not touched.
  EXPECT_EQ(dst.palette()[0], 0);
}

TEST(Combine, OneBitIntoEightWritesZeroAndOne) {
  Image mono(8, 1, 1);
  mono.SetEntry(0, 9, 9, 9);
  mono.SetEntry(1, 250, 250, 250);
  mono.row(0)[0] = 0xA5;
  Image dst(8, 1, 8);
  dst.SetEntry(0, 1, 2, 3);
  ASSERT_EQ(DIB_Combine(nullptr, 0, 0, mono.header(), mono.bits(), dst.header(), dst.bits()), 1);
  const int bits[8] = {1, 0, 1, 0, 0, 1, 0, 1};
  for (int x = 0; x < 8; ++x) EXPECT_EQ(dst.row(0)[x], bits[x]);
  EXPECT_EQ(dst.palette()[0], 3);
}

TEST(SeparateCombine, Refusals) {
  Image s8(4, 4, 8), d4(4, 4, 4), d24(4, 4, 24), s32(4, 4, 32);
  EXPECT_EQ(DIB_Separate(nullptr, 0, 0, 0, s8.header(), s8.bits(), d4.header(), d4.bits()), 0);
  EXPECT_EQ(DIB_Combine(nullptr, 0, 0, s8.header(), s8.bits(), d4.header(), d4.bits()), 0);
  EXPECT_EQ(DIB_Separate(nullptr, 0, 0, 0, s32.header(), s32.bits(), d24.header(), d24.bits()), 0);
  EXPECT_EQ(DIB_Combine(nullptr, 0, 0, s8.header(), nullptr, d24.header(), d24.bits()), 0);
  EXPECT_EQ(DIB_Separate(nullptr, 0, 0, 0, s8.header(), s8.bits(), nullptr, d24.bits()), 0);
  d24.header()->biWidth = 0;
  EXPECT_EQ(DIB_Separate(nullptr, 0, 0, 0, s8.header(), s8.bits(), d24.header(), d24.bits()), 0);
  d24.header()->biWidth = 4;
}

}  // namespace

}  // namespace rotate_mirror_test
