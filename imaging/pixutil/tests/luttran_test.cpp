// Look-up transforms, buffer conversion and float matrices shown as pictures.
#include "pixutil.h"
#include "test_image.h"

#include <pixcore.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace luttran_test {  // one unity batch may hold several test files

using pixutiltest::Image;

namespace {

// Gives each channel its own mapping, so a mix-up of channels shows in the results. The record
// points into the vectors of the same object, so they must be declared before it, and a copied
// Tables would still point at the first one's data.
struct Tables {
  std::vector<int32_t> r = std::vector<int32_t>(256), g = r, b = r;
  LutRecord rec{28, 0, 256, r.data(), g.data(), b.data(), nullptr};
  Tables() {
    for (int v = 0; v < 256; ++v) {
      // Red is inverted, green halved, and blue raised by one with 255 wrapping to 0.
      r[v] = 255 - v;
      g[v] = v / 2;
      b[v] = (v + 1) & 0xFF;
    }
  }
};

TEST(LutTran, OnlySelectedChannelsChange) {
  Image src(5, 3, 24), dst(5, 3, 24);
  // Multiplying by the odd number 37 gives 48 different bytes, so a pixel taken from the wrong
  // place cannot match by chance.
  for (size_t i = 0; i < src.size(); ++i) src.bits[i] = static_cast<BYTE>(i * 37);
  Tables t;
  t.rec.channels = LUTTRAN_GREEN;
  ASSERT_EQ(DIB_LutTran(nullptr, src.h, src.bits, &t.rec, dst.h, dst.bits), 1);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 5; ++x) {
      const BYTE* s = src.row(y) + 3 * x;
      const BYTE* d = dst.row(y) + 3 * x;
      EXPECT_EQ(d[0], s[0]);
      EXPECT_EQ(d[1], s[1] / 2);
      EXPECT_EQ(d[2], s[2]);
    }
  // All three, in place.
  t.rec.channels = 0x107;  // only the low byte is read
  // The next call overwrites the source, since null destination bits mean in place, so the old
  // pixels are saved first.
  std::vector<BYTE> before(src.bits, src.bits + src.size());
  ASSERT_EQ(DIB_LutTran(nullptr, src.h, src.bits, &t.rec, src.h, nullptr), 1);
  // Row 0 is the top line, which is stored last of three, at 2 * stride.
  EXPECT_EQ(src.row(0)[0], (before[(2) * src.stride()] + 1) & 0xFF);
  EXPECT_EQ(src.row(0)[2], 255 - before[2 * src.stride() + 2]);
}

TEST(LutTran, PaletteInPlaceRewritesOnlyTheTable) {
  Image im(4, 2, 8);
  for (int i = 0; i < 256; ++i) im.pal()[i] = RGBQUAD{static_cast<BYTE>(i), 10, 20, 7};
  // All pixels hold index 3. They must keep it, because a palette image is changed through its
  // colour table: red 20 becomes 255 - 20 = 235, while green and the reserved byte stay.
  std::memset(im.bits, 3, im.size());
  Tables t;
  t.rec.channels = LUTTRAN_RED | LUTTRAN_BLUE;
  ASSERT_EQ(DIB_LutTran(nullptr, im.h, im.bits, &t.rec, im.h, nullptr), 1);
  for (int i = 0; i < 256; ++i) {
    EXPECT_EQ(im.pal()[i].rgbBlue, (i + 1) & 0xFF);
    EXPECT_EQ(im.pal()[i].rgbGreen, 10);
    EXPECT_EQ(im.pal()[i].rgbRed, 235);
    EXPECT_EQ(im.pal()[i].rgbReserved, 7);
  }
  EXPECT_EQ(im.bits[0], 3);
}

TEST(LutTran, WideningPairs) {
  // Nine pixels make the 1-bit row run into a second byte. Pixel 8 is then the top bit of byte 1,
  // and in the 4-bit copy the high nibble of byte 4.
  Image mono(9, 2, 1), four(9, 2, 4), eight(9, 2, 8), rgb(9, 2, 24);
  mono.pal()[1] = RGBQUAD{100, 150, 200, 0};
  mono.row(0)[0] = 0x80;  // pixel 0 of the top line is index 1
  mono.row(1)[1] = 0x80;  // pixel 8 of the second line
  Tables t;
  t.rec.channels = LUTTRAN_RED;
  ASSERT_EQ(DIB_LutTran(nullptr, mono.h, mono.bits, &t.rec, four.h, four.bits), 1);
  EXPECT_EQ(four.row(0)[0], 0x10);
  EXPECT_EQ(four.row(1)[4], 0x10);
  // Red goes through the table, 255 - 200 = 55; blue is not selected and stays 100.
  EXPECT_EQ(four.pal()[1].rgbRed, 55);
  EXPECT_EQ(four.pal()[1].rgbBlue, 100);
  // The source has only two colours, so the other 14 entries of the wider table must be cleared
  // and not left with old contents.
  EXPECT_EQ(four.pal()[2].rgbRed, 0);  // cleared
  ASSERT_EQ(DIB_LutTran(nullptr, mono.h, mono.bits, &t.rec, eight.h, eight.bits), 1);
  EXPECT_EQ(eight.row(0)[0], 1);
  EXPECT_EQ(eight.row(1)[8], 1);
  // A 24-bit target has no table, so each pixel receives the mapped colour of its index.
  ASSERT_EQ(DIB_LutTran(nullptr, mono.h, mono.bits, &t.rec, rgb.h, rgb.bits), 1);
  EXPECT_EQ(rgb.row(0)[2], 55);
  EXPECT_EQ(rgb.row(0)[1], 150);
  EXPECT_EQ(rgb.row(1)[3 * 8 + 0], 100);
}

TEST(LutTran, Refusals) {
  Image rgb(4, 2, 24), eight(4, 2, 8), bigger(5, 2, 24), topDown(4, -2, 24);
  Tables t;
  t.rec.channels = LUTTRAN_RED;
  EXPECT_EQ(DIB_LutTran(nullptr, rgb.h, rgb.bits, &t.rec, eight.h, eight.bits), 0);    // 24 -> 8
  // Null bits mean in place, which works only when both depths are equal; an 8-bit image cannot
  // grow to 24 bits where it lies.
  EXPECT_EQ(DIB_LutTran(nullptr, eight.h, eight.bits, &t.rec, rgb.h, nullptr), 0);     // no bits
  EXPECT_EQ(DIB_LutTran(nullptr, rgb.h, rgb.bits, &t.rec, bigger.h, bigger.bits), 0);  // size
  EXPECT_EQ(DIB_LutTran(nullptr, topDown.h, topDown.bits, &t.rec, rgb.h, rgb.bits), 0);
  LutRecord bad = t.rec;
  bad.channels = 8;
  EXPECT_EQ(DIB_LutTran(nullptr, rgb.h, rgb.bits, &bad, rgb.h, nullptr), 0);
  bad = t.rec;
  bad.count = 255;
  EXPECT_EQ(DIB_LutTran(nullptr, rgb.h, rgb.bits, &bad, rgb.h, nullptr), 0);
  bad = t.rec;
  bad.channels = LUTTRAN_BLUE;
  bad.blue = nullptr;
  // A table is required as soon as its channel is selected, so a null blue table is refused here.
  EXPECT_EQ(DIB_LutTran(nullptr, rgb.h, rgb.bits, &bad, rgb.h, nullptr), 0);
  EXPECT_EQ(DIB_LutTran(nullptr, rgb.h, rgb.bits, nullptr, rgb.h, nullptr), 0);
}

TEST(TransformBuff, SixteenBitExpansion) {
  Image src(2, 1, 16), dst(2, 1, 24);
  // The first pixel has all three 5-bit channels at 31, the second has them at 1. They must become
  // 255 and 8: a plain shift by 3 would stop at 248 for full white.
  const WORD px[2] = {0x7FFF, 0x0421};
  std::memcpy(src.bits, px, 4);
  ASSERT_EQ(DIB_TransformBuff(src.h, src.bits, dst.h, dst.bits), 1);
  EXPECT_EQ(dst.bits[0], 255);
  EXPECT_EQ(dst.bits[1], 255);
  EXPECT_EQ(dst.bits[2], 255);
  EXPECT_EQ(dst.bits[3], 8);
  EXPECT_EQ(dst.bits[4], 8);
  EXPECT_EQ(dst.bits[5], 8);
}

TEST(TransformBuff, OtherSizesAlignAtTheFirstStoredRow) {
  Image src(10, 10, 4), dst(20, 5, 4);
  // The fill also covers the padding after the source's tenth pixel, and the target starts as
  // 0xCD. Either value would show if padding were copied as pixels or the target were not cleared
  // first.
  std::memset(src.bits, 0xAB, src.size());
  std::memset(dst.bits, 0xCD, dst.size());
  src.pal()[0xA] = RGBQUAD{1, 2, 3, 0};
  ASSERT_EQ(DIB_TransformBuff(src.h, src.bits, dst.h, dst.bits), 1);
  // The target has 5 rows and the source 10, so the first five stored rows are copied, which are
  // the lowest lines of the picture.
  for (int r = 0; r < 5; ++r) {
    const BYTE* row = dst.bits + r * dst.stride();
    for (int x = 0; x < 20; ++x) {
      const int v = (x & 1) ? row[x / 2] & 15 : row[x / 2] >> 4;
      EXPECT_EQ(v, x < 10 ? (x & 1 ? 0xB : 0xA) : 0) << r << "," << x;
    }
    // Twenty 4-bit pixels take 10 bytes of a 12-byte row; the two padding bytes must be 0 as well.
    for (int i = 10; i < dst.stride(); ++i) EXPECT_EQ(row[i], 0);
  }
  EXPECT_EQ(dst.pal()[0xA].rgbRed, 3);
}

TEST(TransformBuff, PaletteToRgbAndRefusals) {
  Image src(3, 2, 8), dst(4, 3, 24), four(3, 2, 4), t32(3, 2, 32);
  src.pal()[5] = RGBQUAD{10, 20, 30, 0};
  src.bits[1] = 5;
  ASSERT_EQ(DIB_TransformBuff(src.h, src.bits, dst.h, dst.bits), 1);
  EXPECT_EQ(dst.bits[3], 10);
  EXPECT_EQ(dst.bits[4], 20);
  EXPECT_EQ(dst.bits[5], 30);
  // Byte 9 starts pixel 3, which lies beyond the source width of 3 and so stays black.
  EXPECT_EQ(dst.bits[9], 0);
  // A narrower depth is refused, and 32 bits is accepted neither as target nor as source.
  EXPECT_EQ(DIB_TransformBuff(src.h, src.bits, four.h, four.bits), 0);
  EXPECT_EQ(DIB_TransformBuff(src.h, src.bits, t32.h, t32.bits), 0);
  EXPECT_EQ(DIB_TransformBuff(t32.h, t32.bits, dst.h, dst.bits), 0);
  EXPECT_EQ(DIB_TransformBuff(src.h, src.bits, src.h, src.bits), 1);
  EXPECT_EQ(DIB_TransformBuff(src.h, nullptr, dst.h, dst.bits), 0);
}

TEST(FmatrixToBuff, Scaling) {
  Image dst(3, 2, 24);
  float top[3] = {-2, 0, 1};
  float bottom[3] = {0, 255, 1e30f};
  float* m[2] = {top, bottom};
  // With a negative low end, zero lands on mid-grey 128. The results fit 128 + v * 127 / 2, where
  // 2 is the larger magnitude of the range: -2 gives 1, and 1 gives 191.5, cut to 191.
  ASSERT_EQ(DIB_FmatrixToBuff(nullptr, -2, 1, m, dst.h, dst.bits), 1);
  EXPECT_EQ(dst.row(0)[0], 1);
  EXPECT_EQ(dst.row(0)[3], 128);
  EXPECT_EQ(dst.row(0)[6], 191);
  EXPECT_EQ(dst.row(0)[8], 191);
  // With low and high both 0 there is no range to scale by; the values are taken as they are and
  // 1e30 is limited to 255.
  ASSERT_EQ(DIB_FmatrixToBuff(nullptr, 0, 0, m, dst.h, dst.bits), 1);
  EXPECT_EQ(dst.row(1)[0], 0);
  EXPECT_EQ(dst.row(1)[3], 255);
  EXPECT_EQ(dst.row(1)[6], 255);
  // Converting a NaN to an integer is undefined in C++, so it needs its own treatment and comes
  // out as black.
  float nan[3] = {std::nanf(""), 3, 4};
  float* mn[2] = {nan, bottom};
  ASSERT_EQ(DIB_FmatrixToBuff(nullptr, 0, 10, mn, dst.h, dst.bits), 1);
  EXPECT_EQ(dst.row(0)[0], 0);
  EXPECT_EQ(dst.row(0)[3], 76);  // 3 * 25.5
  Image eight(3, 2, 8);
  EXPECT_EQ(DIB_FmatrixToBuff(nullptr, 0, 1, m, eight.h, eight.bits), 0);
  EXPECT_EQ(DIB_FmatrixToBuff(nullptr, 0, 1, nullptr, dst.h, dst.bits), 0);
}

}  // namespace

}  // namespace luttran_test
