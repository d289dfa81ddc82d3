// The line converter: palette matching against a brute-force search, the cache limits,
// thresholds and refusals.
#include "pixcore.h"

#include <uikit.h>

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

namespace convertbits_test {  // one unity batch may hold several test files

namespace {

// Drives the line converter through its three steps on one ConvertBitsParam: prepare reads the two
// headers and fills in depths, row sizes and the cache, lines converts rows, and release drops the
// cache. Header supplies a header with its colour table on the stack, and both headers must stay
// alive while the parameter block is in use. Colours in the initialisers are in RGBQUAD order:
// blue, green, red. Results are compared with BruteNearest or with bytes worked by hand, and
// p.cache->remembered shows whether a search took place.
struct Header {
  BITMAPINFOHEADER h{};
  // Must stay directly behind h: the table is expected 40 bytes past the start of the header.
  RGBQUAD table[256]{};
  Header(int width, int bits) {
    h.biSize = 40;
    h.biWidth = width;
    // The height stays 1 even when three rows are converted at once; the row count comes with each
    // call.
    h.biHeight = 1;
    h.biPlanes = 1;
    h.biBitCount = static_cast<WORD>(bits);
  }
  BITMAPINFOHEADER* get() { return &h; }
};

// The expected answer: smallest squared distance over the first n entries. The strict comparison
// keeps the lowest index on a tie. The start value 1 << 30 lies above the largest distance, 3 *
// 255 * 255 = 195075.
int BruteNearest(const RGBQUAD* pal, int n, int b, int g, int r) {
  int best = 1 << 30, index = 0;
  for (int i = 0; i < n; ++i) {
    int d = (r - pal[i].rgbRed) * (r - pal[i].rgbRed) +
            (g - pal[i].rgbGreen) * (g - pal[i].rgbGreen) +
            (b - pal[i].rgbBlue) * (b - pal[i].rgbBlue);
    if (d < best) {
      best = d;
      index = i;
    }
  }
  return index;
}

TEST(ConvertBits, TrueColourToPaletteMatchesBruteForce) {
  std::mt19937 rng(5);
  Header src(64, 24), dst(64, 8);
  for (auto& e : dst.table)
    e = {static_cast<BYTE>(rng()), static_cast<BYTE>(rng()), static_cast<BYTE>(rng()), 0};
  dst.table[17] = dst.table[3];  // a repeated colour: the lower index wins
  ConvertBitsParam p{};
  p.srcHeader = src.get();
  p.dstHeader = dst.get();
  ASSERT_EQ(DIB_ConvertBits(CONVERTBITS_PREPARE, &p, 0, nullptr, nullptr), 1);
  ASSERT_NE(p.cache, nullptr);
  EXPECT_EQ(p.srcBits, 24);
  EXPECT_EQ(p.dstBits, 8);
  EXPECT_EQ(p.dstColors, 256);
  // 64 pixels make 192 bytes at 24 bits and 64 at 8, both multiples of 4, so the rows have no
  // padding and can be indexed directly.
  EXPECT_EQ(p.srcRowBytes, 192);
  EXPECT_EQ(p.dstRowBytes, 64);
  for (int batch = 0; batch < 20; ++batch) {
    std::vector<BYTE> in(192 * 3), out(64 * 3);
    // Each channel is a multiple of 4 from 0 to 252, which gives 64 * 64 * 64 possible colours.
    for (size_t i = 0; i < in.size(); ++i) in[i] = static_cast<BYTE>(rng() % 64 * 4);
    // Puts the repeated colour at pixel 10 of the first row, so that the tie between entries 3 and
    // 17 really occurs.
    if (batch == 5) std::memcpy(&in[30], &dst.table[3], 3);
    ASSERT_EQ(DIB_ConvertBits(CONVERTBITS_LINES, &p, 3, in.data(), out.data()), 1);
    for (int r = 0; r < 3; ++r)
      for (int x = 0; x < 64; ++x) {
        const BYTE* c = &in[r * 192 + 3 * x];
        ASSERT_EQ(out[r * 64 + x], BruteNearest(dst.table, 256, c[0], c[1], c[2]))
            << batch << "/" << r << "/" << x;
      }
  }
  // The cache fills up during the run, so the comparisons above cover pixels converted before and
  // after it is full.
  EXPECT_EQ(p.cache->remembered, NEARESTCACHE_MAX);  // 3840 pixels of 262144 colours
  EXPECT_EQ(DIB_ConvertBits(CONVERTBITS_RELEASE, &p, 0, nullptr, nullptr), 1);
  EXPECT_EQ(p.cache, nullptr);
}

TEST(ConvertBits, RepeatedPaletteColourGivesTheLowestIndex) {
  Header src(1, 24), dst(1, 8);
  dst.table[7] = {0, 0, 255, 0};
  dst.table[200] = {0, 0, 255, 0};
  // The other entries have green 1 and red 0, so none of them equals pure red.
  for (int i = 0; i < 256; ++i)
    if (i != 7 && i != 200) dst.table[i] = {static_cast<BYTE>(i), 1, 0, 0};
  ConvertBitsParam p{};
  p.srcHeader = src.get();
  p.dstHeader = dst.get();
  ASSERT_EQ(DIB_ConvertBits(CONVERTBITS_PREPARE, &p, 0, nullptr, nullptr), 1);
  BYTE red[4] = {0, 0, 255, 0};
  BYTE out[4] = {};
  ASSERT_EQ(DIB_ConvertBits(CONVERTBITS_LINES, &p, 1, red, out), 1);
  EXPECT_EQ(out[0], 7);
  EXPECT_EQ(p.cache->remembered, 0);  // an exact hit is not remembered
  DIB_ConvertBits(CONVERTBITS_RELEASE, &p, 0, nullptr, nullptr);
}

TEST(ConvertBits, SamePaletteKeepsIndices) {
  Header src(256, 8), dst(256, 8);
  // Entries 2k and 2k + 1 share a colour. A search would turn index 255 into 254; the index is
  // kept because both tables hold the same colour at that position.
  for (int i = 0; i < 256; ++i) src.table[i] = dst.table[i] = {static_cast<BYTE>(i / 2), 0, 0, 0};
  ConvertBitsParam p{};
  p.srcHeader = src.get();
  p.dstHeader = dst.get();
  ASSERT_EQ(DIB_ConvertBits(CONVERTBITS_PREPARE, &p, 0, nullptr, nullptr), 1);
  std::vector<BYTE> in(256), out(256);
  for (int i = 0; i < 256; ++i) in[i] = static_cast<BYTE>(255 - i);
  ASSERT_EQ(DIB_ConvertBits(CONVERTBITS_LINES, &p, 1, in.data(), out.data()), 1);
  EXPECT_EQ(in, out);  // odd indices share a colour with their neighbour, yet stay
  // Nothing is remembered because no colour had to be searched for.
  EXPECT_EQ(p.cache->remembered, 0);
  DIB_ConvertBits(CONVERTBITS_RELEASE, &p, 0, nullptr, nullptr);
}

TEST(ConvertBits, CacheStopsRememberingAt512) {
  Header src(1, 24), dst(1, 8);
  for (int i = 0; i < 256; ++i)
    dst.table[i] = {static_cast<BYTE>(i), static_cast<BYTE>(i), static_cast<BYTE>(i), 0};
  ConvertBitsParam p{};
  p.srcHeader = src.get();
  p.dstHeader = dst.get();
  ASSERT_EQ(DIB_ConvertBits(CONVERTBITS_PREPARE, &p, 0, nullptr, nullptr), 1);
  // The 513 colours all differ, and none is in the grey table since green is at most 2 while red
  // is 200. Each therefore needs a search, and the cache has to persist from one call to the next.
  for (int k = 0; k < 513; ++k) {
    BYTE c[4] = {static_cast<BYTE>(k & 0xFF), static_cast<BYTE>(k >> 8), 200, 0};
    BYTE out[4] = {};
    ASSERT_EQ(DIB_ConvertBits(CONVERTBITS_LINES, &p, 1, c, out), 1);
    // The last colour finds the cache full and must still get the right index.
    EXPECT_EQ(out[0], BruteNearest(dst.table, 256, c[0], c[1], c[2])) << k;
  }
  EXPECT_EQ(p.cache->remembered, 512);
  // The remembered colours are kept sorted.
  for (int i = 1; i < 512; ++i) {
    const BYTE* a = p.cache->colours[i - 1];
    const BYTE* b = p.cache->colours[i];
    // Strictly less also rules out duplicates; memcmp orders by blue, then green, then red.
    EXPECT_LT(std::memcmp(a, b, 3), 0);
  }
  DIB_ConvertBits(CONVERTBITS_RELEASE, &p, 0, nullptr, nullptr);
}

TEST(ConvertBits, OneBitThresholdFollowsEntryZero) {
  Header src(4, 24), dst(4, 1);
  dst.table[0] = {255, 255, 255, 0};  // white first: light is index 0
  dst.table[1] = {0, 0, 0, 0};
  ConvertBitsParam p{};
  p.srcHeader = src.get();
  p.dstHeader = dst.get();
  ASSERT_EQ(DIB_ConvertBits(CONVERTBITS_PREPARE, &p, 0, nullptr, nullptr), 1);
  EXPECT_NE(p.cache, nullptr);  // made for every destination with a colour table
  // Y: white 255, black 0, (128,128,128) 128, (127,127,127) 127.
  BYTE in[12] = {255, 255, 255, 0, 0, 0, 128, 128, 128, 127, 127, 127};
  BYTE out[4] = {0x0F, 0, 0, 0};  // bits beyond the 4 pixels keep their value
  ASSERT_EQ(DIB_ConvertBits(CONVERTBITS_LINES, &p, 1, in, out), 1);
  // Light starts at 128: white and 128 take index 0, black and 127 take index 1, giving the high
  // nibble 0101.
  EXPECT_EQ(out[0], 0x5F);  // 0,1,0,1 then the old low nibble
  DIB_ConvertBits(CONVERTBITS_RELEASE, &p, 0, nullptr, nullptr);

  // The table is changed only after release and before the next prepare. With dark first, the same
  // pixels give 1, 0, 1, 0.
  dst.table[0] = {0, 0, 0, 0};
  dst.table[1] = {255, 255, 255, 0};
  ASSERT_EQ(DIB_ConvertBits(CONVERTBITS_PREPARE, &p, 0, nullptr, nullptr), 1);
  out[0] = 0;
  ASSERT_EQ(DIB_ConvertBits(CONVERTBITS_LINES, &p, 1, in, out), 1);
  EXPECT_EQ(out[0], 0xA0);
  DIB_ConvertBits(CONVERTBITS_RELEASE, &p, 0, nullptr, nullptr);
}

TEST(ConvertBits, PaletteSourcesIntoOneBit) {
  Header src(3, 8), dst(3, 1);
  dst.table[0] = {0, 0, 0, 0};
  dst.table[1] = {255, 255, 255, 0};
  src.table[0] = {0, 0, 0, 0};        // same as dst 0: kept
  src.table[1] = {10, 10, 10, 0};     // differs from dst 1: threshold -> dark
  src.table[9] = {200, 200, 200, 0};  // index above 1: threshold -> light
  ConvertBitsParam p{};
  p.srcHeader = src.get();
  p.dstHeader = dst.get();
  ASSERT_EQ(DIB_ConvertBits(CONVERTBITS_PREPARE, &p, 0, nullptr, nullptr), 1);
  BYTE in[4] = {0, 1, 9, 0};
  BYTE out[4] = {};
  ASSERT_EQ(DIB_ConvertBits(CONVERTBITS_LINES, &p, 1, in, out), 1);
  // The three pixels give 0, 0, 1 from the highest bit down, which is 0x20.
  EXPECT_EQ(out[0], 0x20);
  DIB_ConvertBits(CONVERTBITS_RELEASE, &p, 0, nullptr, nullptr);

  Header one(2, 1);
  one.table[0] = {255, 255, 255, 0};
  one.table[1] = {0, 0, 0, 0};
  // The destination is still the black and white table from above, the reverse of this source.
  p.srcHeader = one.get();
  ASSERT_EQ(DIB_ConvertBits(CONVERTBITS_PREPARE, &p, 0, nullptr, nullptr), 1);
  BYTE bits[4] = {0x40, 0, 0, 0};  // pixels 0, 1: swapped colours give the other index
  ASSERT_EQ(DIB_ConvertBits(CONVERTBITS_LINES, &p, 1, bits, out), 1);
  // Pixel 0 is white and becomes 1, pixel 1 is black and becomes 0. The mask leaves out the bits
  // past the two pixels, which the conversion does not set.
  EXPECT_EQ(out[0] & 0xC0, 0x80);
  DIB_ConvertBits(CONVERTBITS_RELEASE, &p, 0, nullptr, nullptr);
}

TEST(ConvertBits, FourBitDestinationAndTrueColour) {
  Header src(3, 8), dst(3, 4), rgb(3, 24);
  for (int i = 0; i < 16; ++i) dst.table[i] = {static_cast<BYTE>(i * 16), 0, 0, 0};
  for (int i = 0; i < 256; ++i) src.table[i] = {static_cast<BYTE>(i), 0, 0, 0};
  ConvertBitsParam p{};
  p.srcHeader = src.get();
  p.dstHeader = dst.get();
  ASSERT_EQ(DIB_ConvertBits(CONVERTBITS_PREPARE, &p, 0, nullptr, nullptr), 1);
  // Blue 33 is nearest to 32 in entry 2, and blue 250 to 240 in entry 15.
  BYTE in[4] = {0, 33, 250, 0};
  BYTE out[4] = {0, 0xFF, 0, 0};
  ASSERT_EQ(DIB_ConvertBits(CONVERTBITS_LINES, &p, 1, in, out), 1);
  EXPECT_EQ(out[0], 0x02);
  EXPECT_EQ(out[1], 0xFF);  // pixel 2 in the high nibble, the low nibble kept
  DIB_ConvertBits(CONVERTBITS_RELEASE, &p, 0, nullptr, nullptr);

  p.dstHeader = rgb.get();
  // A second release in a row, with the cache already gone, is accepted.
  DIB_ConvertBits(CONVERTBITS_RELEASE, &p, 0, nullptr, nullptr);
  ASSERT_EQ(DIB_ConvertBits(CONVERTBITS_PREPARE, &p, 0, nullptr, nullptr), 1);
  BYTE wide[12] = {};
  ASSERT_EQ(DIB_ConvertBits(CONVERTBITS_LINES, &p, 1, in, wide), 1);
  // Pixels start at bytes 0, 3 and 6, and the blue of each comes straight from the source table.
  EXPECT_EQ(wide[3], 33);
  EXPECT_EQ(wide[6], 250);

  p.srcHeader = rgb.get();
  ASSERT_EQ(DIB_ConvertBits(CONVERTBITS_PREPARE, &p, 0, nullptr, nullptr), 1);
  // Three pixels take 9 bytes, rounded up to 12, so source and destination are the two halves of
  // this array.
  BYTE copy[24] = {1, 2, 3};
  EXPECT_EQ(DIB_ConvertBits(CONVERTBITS_LINES, &p, 1, copy, copy + 12), 1);
  EXPECT_EQ(copy[12], 1);
  EXPECT_EQ(copy[14], 3);
  // Between 24-bit images zero rows count as success, whereas the palette pair in the Refusals
  // test returns 0 for them.
  EXPECT_EQ(DIB_ConvertBits(CONVERTBITS_LINES, &p, 0, copy, copy + 12), 1);
}

TEST(ConvertBits, Refusals) {
  Header s16(2, 16), d8(2, 8), s32(2, 32), d32(2, 32);
  ConvertBitsParam p{};
  p.srcHeader = s16.get();
  p.dstHeader = d8.get();
  // 16-bit images are refused at prepare on either side, and no cache is left behind.
  EXPECT_EQ(DIB_ConvertBits(CONVERTBITS_PREPARE, &p, 0, nullptr, nullptr), 0);
  EXPECT_EQ(p.cache, nullptr);
  p.srcHeader = d8.get();
  p.dstHeader = s16.get();
  EXPECT_EQ(DIB_ConvertBits(CONVERTBITS_PREPARE, &p, 0, nullptr, nullptr), 0);
  EXPECT_EQ(DIB_ConvertBits(CONVERTBITS_PREPARE, nullptr, 0, nullptr, nullptr), 0);
  EXPECT_EQ(DIB_ConvertBits(7, &p, 0, nullptr, nullptr), 0);

  BYTE in[16] = {}, out[16] = {};
  p.srcHeader = s32.get();
  p.dstHeader = d8.get();
  // Prepare accepts a 32-bit header; the refusal comes only when lines are converted. The release
  // is still needed because an 8-bit destination has a cache by then.
  ASSERT_EQ(DIB_ConvertBits(CONVERTBITS_PREPARE, &p, 0, nullptr, nullptr), 1);
  EXPECT_EQ(DIB_ConvertBits(CONVERTBITS_LINES, &p, 1, in, out), 0);  // no rule for 32-bit sources
  DIB_ConvertBits(CONVERTBITS_RELEASE, &p, 0, nullptr, nullptr);
  p.srcHeader = d8.get();
  p.dstHeader = d32.get();
  ASSERT_EQ(DIB_ConvertBits(CONVERTBITS_PREPARE, &p, 0, nullptr, nullptr), 1);
  EXPECT_EQ(DIB_ConvertBits(CONVERTBITS_LINES, &p, 1, in, out), 0);  // nor into 32 bits
  p.dstHeader = d8.get();
  ASSERT_EQ(DIB_ConvertBits(CONVERTBITS_PREPARE, &p, 0, nullptr, nullptr), 1);
  EXPECT_EQ(DIB_ConvertBits(CONVERTBITS_LINES, &p, 0, in, out), 0);  // no rows converted
  DIB_ConvertBits(CONVERTBITS_RELEASE, &p, 0, nullptr, nullptr);
}

}  // namespace

}  // namespace convertbits_test
