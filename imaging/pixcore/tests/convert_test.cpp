// Whole-image bit-depth conversion: cases worked by hand, round trips and row padding.
#include "pixcore.h"

#include <dib_images.h>

#include <uikit.h>

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <vector>

namespace convert_test {  // one unity batch may hold several test files

namespace {

// Converts small images between bit depths and compares the stored bytes with values worked by
// hand, with the source's colour table or with the image a round trip started from. Image owns one
// header and bits pair and addresses rows in stored order, so row 0 is the bottom line. FillRandom
// gives repeatable contents and ExpectZeroPadding inspects the unused end of each row after a
// conversion. The later tests cover calls that replace or return a whole image, the flip of the
// lines and the search for a smaller depth.
struct Image {
  BITMAPINFOHEADER* h = nullptr;
  BYTE* bits = nullptr;
  Image() = default;
  // EXPECT is used because a fatal ASSERT returns from the function, which googletest does not
  // allow in a constructor.
  Image(int w, int ht, int depth) { EXPECT_EQ(dibtest::AllocDib(w, ht, depth, &h, &bits), 1); }
  // Frees whatever pair the members hold now, so a test may let DIB_ConvertBitCount replace both
  // pointers.
  ~Image() {
    if (h) DIB_Free(h, bits);
  }
  // A copy would free the same pair twice.
  Image(const Image&) = delete;
  Image& operator=(const Image&) = delete;
  int stride() const { return DIB_GetLineLength(h, 0); }
  // Needs a positive height: a negative one would turn into a huge size_t. Tests that flip the
  // sign do not call this meanwhile.
  size_t bytes() const { return static_cast<size_t>(stride()) * h->biHeight; }
  BYTE* row(int stored) { return bits + stored * stride(); }
  // Entries are 4 bytes each: blue, green, red, reserved.
  BYTE* table() { return reinterpret_cast<BYTE*>(h) + 40; }
  int index(int x, int y) {
    BYTE* r = row(y);
    switch (h->biBitCount) {
      case 1:
        // The leftmost pixel is the highest bit: x = 10 is byte 1, shifted right by 5.
        return (r[x >> 3] >> (7 - (x & 7))) & 1;
      case 4:
        return (x & 1) ? (r[x >> 1] & 15) : (r[x >> 1] >> 4);
      default:
        return r[x];
    }
  }
  void setIndex(int x, int y, int v) {
    BYTE* r = row(y);
    switch (h->biBitCount) {
      case 1:
        r[x >> 3] =
            static_cast<BYTE>((r[x >> 3] & ~(0x80 >> (x & 7))) | ((v & 1) << (7 - (x & 7))));
        break;
      case 4:
        r[x >> 1] =
            static_cast<BYTE>((x & 1) ? ((r[x >> 1] & 0xF0) | v) : ((r[x >> 1] & 0x0F) | (v << 4)));
        break;
      default:
        r[x] = static_cast<BYTE>(v);
    }
  }
};

// The seed fixes the sequence, so a failing picture comes back on the next run. Above 8 bits the
// colour count is 0 and the table loop does not run.
void FillRandom(Image& img, unsigned seed) {
  std::mt19937 rng(seed);
  int depth = img.h->biBitCount;
  int colours = depth <= 8 ? 1 << depth : 0;
  for (int i = 0; i < colours * 4; ++i) img.table()[i] = static_cast<BYTE>(rng());
  for (int y = 0; y < img.h->biHeight; ++y) {
    if (depth <= 8) {
      for (int x = 0; x < img.h->biWidth; ++x)
        img.setIndex(x, y, static_cast<int>(rng() % colours));
    } else {
      // Only whole pixel bytes are written, 21 of the 24 in a 7-pixel row at 24 bits, so the
      // padding stays as allocated.
      for (int b = 0; b < img.h->biWidth * depth / 8; ++b) img.row(y)[b] = static_cast<BYTE>(rng());
    }
  }
}

// Every byte of each row's padding (beyond the last pixel) is zero.
void ExpectZeroPadding(Image& img) {
  int used = (img.h->biWidth * img.h->biBitCount + 7) / 8;
  // Example: 13 pixels at 1 bit use 2 bytes, with spare = 5. The mask 0xFF >> 5 checks the low
  // three bits of byte 1, and the loop then checks bytes 2 and 3 of the 4-byte row.
  int spare = img.h->biWidth * img.h->biBitCount % 8;
  for (int y = 0; y < img.h->biHeight; ++y) {
    BYTE* r = img.row(y);
    if (spare) {
      EXPECT_EQ(r[used - 1] & (0xFF >> spare), 0) << "row " << y;
    }
    for (int b = used; b < img.stride(); ++b) EXPECT_EQ(r[b], 0) << "row " << y << " byte " << b;
  }
}

TEST(ConvertBuff, RefusedPairsLeaveTheDestination) {
  Image src(4, 4, 24);
  Image dst(4, 4, 8);
  // The pattern shows that a refusal comes before the first write to the destination.
  std::memset(dst.bits, 0x5A, dst.bytes());
  EXPECT_EQ(DIB_ConvertBuff(src.h, src.bits, dst.h, dst.bits), 0);
  for (size_t i = 0; i < dst.bytes(); ++i) ASSERT_EQ(dst.bits[i], 0x5A);
  const int pairs[][2] = {{4, 1}, {16, 8}, {32, 8}, {24, 4}, {24, 1}, {8, 16}};
  for (auto& p : pairs) {
    Image s(2, 2, p[0]);
    Image d(2, 2, p[1]);
    EXPECT_EQ(DIB_ConvertBuff(s.h, s.bits, d.h, d.bits), 0) << p[0] << "->" << p[1];
  }
  Image neg(2, 2, 8);
  Image d(2, 2, 24);
  neg.h->biHeight = -2;
  EXPECT_EQ(DIB_ConvertBuff(neg.h, neg.bits, d.h, d.bits), 0);
  EXPECT_EQ(DIB_ConvertBuff(nullptr, neg.bits, d.h, d.bits), 0);
  // Headers no image of the core can have are refused before their sizes are used.
  BITMAPINFOHEADER huge = *d.h;
  // The huge header is passed with the bits of a 2 by 2 image, once as destination and once as
  // source, so working from its sizes would run far past them.
  huge.biWidth = 0x7FFFFFFF;
  huge.biHeight = 0x7FFFFFFF;
  EXPECT_EQ(DIB_ConvertBuff(neg.h, neg.bits, &huge, d.bits), 0);
  EXPECT_EQ(DIB_ConvertBuff(&huge, d.bits, neg.h, neg.bits), 0);
}

TEST(ConvertBuff, SameBitsPointerOnlyForEqualDepths) {
  Image a(4, 2, 8);
  a.row(0)[0] = 77;
  BITMAPINFOHEADER other = *a.h;
  other.biBitCount = 24;
  // With shared bits, a wider destination would overwrite pixels not yet read, so the pair is
  // refused and the byte stays 77. Equal depths succeed with nothing changed.
  EXPECT_EQ(DIB_ConvertBuff(a.h, a.bits, &other, a.bits), 0);
  EXPECT_EQ(a.row(0)[0], 77);
  EXPECT_EQ(DIB_ConvertBuff(a.h, a.bits, a.h, a.bits), 1);
  EXPECT_EQ(a.row(0)[0], 77);
}

TEST(ConvertBuff, WorkedPixels) {
  Image e(2, 1, 8);
  e.row(0)[0] = 0x12;
  e.row(0)[1] = 0x34;
  Image f(2, 1, 4);
  ASSERT_EQ(DIB_ConvertBuff(e.h, e.bits, f.h, f.bits), 1);
  // Going from 8 to 4 bits keeps the low nibble of each index, without matching colours: 0x12 and
  // 0x34 give 2 and 4.
  EXPECT_EQ(f.row(0)[0], 0x24);

  Image s16(2, 1, 16);
  // Low byte first, the pixels are 0x7FFF, all channels 31, and 0x0421, all channels 1. Scaled, 31
  // gives 255 and 1 gives (255 + 15) / 31 = 8.
  s16.row(0)[0] = 0xFF;
  s16.row(0)[1] = 0x7F;
  s16.row(0)[2] = 0x21;
  s16.row(0)[3] = 0x04;
  Image t24(2, 1, 24);
  ASSERT_EQ(DIB_ConvertBuff(s16.h, s16.bits, t24.h, t24.bits), 1);
  const BYTE want[6] = {255, 255, 255, 8, 8, 8};
  EXPECT_EQ(std::memcmp(t24.row(0), want, 6), 0);
  Image t32(2, 1, 32);
  ASSERT_EQ(DIB_ConvertBuff(s16.h, s16.bits, t32.h, t32.bits), 1);
  const BYTE want32[8] = {255, 255, 255, 0, 8, 8, 8, 0};
  EXPECT_EQ(std::memcmp(t32.row(0), want32, 8), 0);
}

TEST(ConvertBuff, FiveBitScaleMatchesRounding) {
  // Every 5-bit value against (v * 255 + 15) / 31 computed here.
  Image s(32, 1, 16);
  for (int v = 0; v < 32; ++v) {
    // The same value goes into all three 5-bit channels.
    unsigned w = static_cast<unsigned>(v | (v << 5) | (v << 10));
    s.row(0)[2 * v] = static_cast<BYTE>(w);
    s.row(0)[2 * v + 1] = static_cast<BYTE>(w >> 8);
  }
  Image d(32, 1, 24);
  ASSERT_EQ(DIB_ConvertBuff(s.h, s.bits, d.h, d.bits), 1);
  for (int v = 0; v < 32; ++v) {
    // Adding 15 rounds to nearest: v = 3 gives 780 / 31 = 25, where repeating the high bits of v
    // would give 24.
    int expect = (v * 255 + 15) / 31;
    EXPECT_EQ(d.row(0)[3 * v], expect);
    EXPECT_EQ(d.row(0)[3 * v + 2], expect);
  }
}

TEST(ConvertBuff, AlphaAcrossConversions) {
  Image a(3, 2, 32);
  FillRandom(a, 7);
  Image b(3, 2, 32);
  // Equal 32-bit depths copy the alpha byte too; the trip through 24 bits below loses it and
  // brings back 0.
  ASSERT_EQ(DIB_ConvertBuff(a.h, a.bits, b.h, b.bits), 1);
  EXPECT_EQ(std::memcmp(a.bits, b.bits, a.bytes()), 0);
  Image c(3, 2, 24);
  ASSERT_EQ(DIB_ConvertBuff(a.h, a.bits, c.h, c.bits), 1);
  Image d(3, 2, 32);
  ASSERT_EQ(DIB_ConvertBuff(c.h, c.bits, d.h, d.bits), 1);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 3; ++x) {
      EXPECT_EQ(d.row(y)[4 * x + 3], 0);
      EXPECT_EQ(std::memcmp(d.row(y) + 4 * x, a.row(y) + 4 * x, 3), 0);
    }
  ExpectZeroPadding(c);
}

// The parameter is a chain of depths: the first is the source, each further one is a conversion,
// and the last equals the first so that the ends can be compared.
class RoundTrip : public ::testing::TestWithParam<std::vector<int>> {};

// Index depths widen without loss and 8 -> 1/4 keep the low bits, so an image whose indices
// fit comes back unchanged; true colour widens 24 -> 32 and back exactly. Odd widths keep
// the row padding zero on every leg.
TEST_P(RoundTrip, ComesBackUnchanged) {
  const std::vector<int>& chain = GetParam();
  // Width 33 at 1 bit needs a second group of 4 bytes; the others end inside a byte or a group at
  // the low depths.
  for (int width : {1, 7, 13, 33}) {
    SCOPED_TRACE(width);
    Image src(width, 5, chain.front());
    FillRandom(src, static_cast<unsigned>(width * 31 + chain.front()));
    // Each leg must outlive the next conversion, which reads it through prev. Image cannot be
    // copied, and the pointers keep it in place while the vector grows.
    std::vector<std::unique_ptr<Image>> legs;
    Image* prev = &src;
    for (size_t i = 1; i < chain.size(); ++i) {
      legs.push_back(std::make_unique<Image>(width, 5, chain[i]));
      Image& next = *legs.back();
      ASSERT_EQ(DIB_ConvertBuff(prev->h, prev->bits, next.h, next.bits), 1) << chain[i];
      ExpectZeroPadding(next);
      if (chain.front() <= 8 && chain[i] <= 8) {
        // The table travels with the indices.
        EXPECT_EQ(std::memcmp(next.table(), src.table(), 4u << chain.front()), 0);
      }
      prev = &next;
    }
    Image& back = *prev;
    for (int y = 0; y < 5; ++y) {
      if (chain.front() <= 8) {
        for (int x = 0; x < width; ++x) ASSERT_EQ(back.index(x, y), src.index(x, y));
      } else {
        // Only the pixel bytes are compared, since ExpectZeroPadding has already covered the rest
        // of the row.
        ASSERT_EQ(std::memcmp(back.row(y), src.row(y), static_cast<size_t>(width) * 3), 0);
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Depths, RoundTrip,
                         ::testing::Values(std::vector<int>{1, 4, 8, 1}, std::vector<int>{1, 8, 1},
                                           std::vector<int>{4, 8, 4}, std::vector<int>{8, 8},
                                           std::vector<int>{1, 1}, std::vector<int>{4, 4},
                                           std::vector<int>{24, 32, 24}));

TEST(ConvertBuff, PaletteToTrueColourUsesTheTable) {
  for (int depth : {1, 4, 8}) {
    for (int to : {24, 32}) {
      Image src(9, 3, depth);
      FillRandom(src, static_cast<unsigned>(depth + to));
      Image dst(9, 3, to);
      ASSERT_EQ(DIB_ConvertBuff(src.h, src.bits, dst.h, dst.bits), 1);
      for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 9; ++x) {
          const BYTE* e = src.table() + 4 * src.index(x, y);
          const BYTE* p = dst.row(y) + x * (to / 8);
          ASSERT_EQ(std::memcmp(p, e, 3), 0);
          if (to == 32) {
            // The table's reserved byte is random here, so this also shows that it is not carried
            // into the alpha byte.
            ASSERT_EQ(p[3], 0);
          }
        }
      ExpectZeroPadding(dst);
    }
  }
}

TEST(ConvertBuff, LargerDestinationKeepsZerosOutsideTheCommonArea) {
  Image src(2, 2, 24);
  // This fills the source's row padding as well: bytes 6 and 7 of each row are 0xEE and must not
  // reach the destination.
  std::memset(src.bits, 0xEE, src.bytes());
  Image dst(5, 4, 24);
  std::memset(dst.bits, 0x11, dst.bytes());
  ASSERT_EQ(DIB_ConvertBuff(src.h, src.bits, dst.h, dst.bits), 1);
  for (int y = 0; y < 4; ++y)
    for (int b = 0; b < 15; ++b)
      EXPECT_EQ(dst.row(y)[b], (y < 2 && b < 6) ? 0xEE : 0) << y << "," << b;
}

TEST(ConvertBitCount, SameDepthAndCopies) {
  Image img(3, 2, 8);
  FillRandom(img, 3);
  BITMAPINFOHEADER* h = img.h;
  BYTE* b = img.bits;
  // When the depth already matches, the call succeeds and both pointers stay the same.
  EXPECT_EQ(DIB_ConvertBitCount(&img.h, &img.bits, 8), 1);
  EXPECT_EQ(img.h, h);
  EXPECT_EQ(img.bits, b);

  BITMAPINFOHEADER* ch = nullptr;
  BYTE* cb = nullptr;
  // This variant makes a separate image even at equal depth; the caller frees it and the original
  // is untouched.
  ASSERT_EQ(DIB_ConvertBitCount1(img.h, img.bits, 8, &ch, &cb), 1);
  EXPECT_NE(ch, img.h);
  EXPECT_EQ(std::memcmp(cb, img.bits, img.bytes()), 0);
  DIB_Free(ch, cb);

  int live = kqGetMemoryHandleCount();
  ASSERT_EQ(DIB_ConvertBitCount(&img.h, &img.bits, 24), 1);
  EXPECT_EQ(img.h->biBitCount, 24);
  // An unchanged handle count means the old image was released when the new one took its place.
  EXPECT_EQ(kqGetMemoryHandleCount(), live);
  // A refused conversion keeps the old image.
  h = img.h;
  EXPECT_EQ(DIB_ConvertBitCount(&img.h, &img.bits, 8), 0);
  EXPECT_EQ(img.h, h);
  EXPECT_EQ(kqGetMemoryHandleCount(), live);
  BITMAPINFOHEADER* nh = nullptr;
  EXPECT_EQ(DIB_ConvertBitCount(&nh, &img.bits, 8), 0);
}

TEST(InvertLines, SwapsRows) {
  Image img(1, 3, 8);
  img.row(0)[0] = 1;
  img.row(1)[0] = 2;
  img.row(2)[0] = 3;
  EXPECT_EQ(DIB_InvertLines(img.h, img.bits), 1);
  EXPECT_EQ(img.row(0)[0], 3);
  EXPECT_EQ(img.row(1)[0], 2);
  EXPECT_EQ(img.row(2)[0], 1);
  img.h->biHeight = -3;
  // With a negative height the call returns 1 but moves nothing: row 0 still holds the 3 from the
  // first flip.
  EXPECT_EQ(DIB_InvertLines(img.h, img.bits), 1);
  EXPECT_EQ(img.row(0)[0], 3);
  img.h->biHeight = 3;
  EXPECT_EQ(DIB_InvertLines(nullptr, img.bits), 0);
}

TEST(AdjustBitCount, SixteenColoursWithTrailingRepeats) {
  Image img(10, 2, 8);
  for (int i = 0; i < 256; ++i) {
    // Entries 0 to 15 are distinct and 16 to 255 repeat entry 15, which leaves 16 colours, enough
    // for 4 bits.
    int c = i < 16 ? i : 15;
    img.table()[4 * i] = static_cast<BYTE>(c * 10);
    img.table()[4 * i + 1] = static_cast<BYTE>(c);
    img.table()[4 * i + 2] = 1;
  }
  for (int x = 0; x < 10; ++x) img.row(1)[x] = static_cast<BYTE>(x);
  int needed = -1;
  EXPECT_EQ(DIB_GetAdjustBitCount(img.h, img.bits, &needed), 4);
  EXPECT_EQ(needed, 4);
  BITMAPINFOHEADER* nh = nullptr;
  BYTE* nb = nullptr;
  // The result is the new depth, and the new image belongs to the caller.
  EXPECT_EQ(DIB_AdjustBitCount(img.h, img.bits, &nh, &nb), 4);
  ASSERT_NE(nh, nullptr);
  EXPECT_EQ(nh->biBitCount, 4);
  // Byte 4 of stored row 1 holds pixels 8 and 9, whose indices are 8 and 9.
  EXPECT_EQ(nb[(DIB_GetLineLength(nh, 0)) + 4], 0x89);
  DIB_Free(nh, nb);

  // Pixels using the last distinct colour keep the depth.
  img.row(0)[3] = 15;
  EXPECT_EQ(DIB_GetAdjustBitCount(img.h, img.bits, &needed), 8);
  EXPECT_EQ(needed, 8);
  Image rgb(2, 2, 24);
  // Without a palette the image's own depth comes back in both results.
  EXPECT_EQ(DIB_GetAdjustBitCount(rgb.h, rgb.bits, &needed), 24);
  EXPECT_EQ(needed, 24);
  EXPECT_EQ(DIB_GetAdjustBitCount(nullptr, rgb.bits, &needed), 0);
  EXPECT_EQ(needed, 0);
}

TEST(AdjustBitCount, PackedDepthsReadIndicesNotBytes) {
  Image img(5, 1, 4);
  for (int i = 0; i < 16; ++i) img.table()[4 * i] = static_cast<BYTE>(i);  // 16 distinct
  for (int i = 3; i < 16; ++i) img.table()[4 * i] = 3;                     // only 4 distinct: n = 4
  // Pixel 0 has index 1 and pixel 1 index 0, so the first byte is 0x10; taken as an index that
  // would be 16, far above the four colours in use.
  img.setIndex(0, 0, 1);
  img.setIndex(4, 0, 2);
  int needed = 0;
  EXPECT_EQ(DIB_GetAdjustBitCount(img.h, img.bits, &needed), 4);
  // Two bits would be enough, but the returned depth is 4, since a DIB does not store 2-bit
  // pixels.
  EXPECT_EQ(needed, 2);
  // Index 3 starts the run of repeated colours; once a pixel uses it, the needed depth goes back
  // to 4.
  img.setIndex(2, 0, 3);
  EXPECT_EQ(DIB_GetAdjustBitCount(img.h, img.bits, &needed), 4);
  EXPECT_EQ(needed, 4);
}

}  // namespace

}  // namespace convert_test
