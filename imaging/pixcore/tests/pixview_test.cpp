// Pixel addressing of the image libraries: row lengths, packed palette indices and the
// checked image view.
#include "pixview.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace pixview_test {  // one unity batch may hold several test files

namespace {

BITMAPINFOHEADER Header(int width, int height, int bits) {
  BITMAPINFOHEADER h;
  std::memset(&h, 0, sizeof h);
  h.biSize = 40;
  h.biWidth = width;
  h.biHeight = height;
  h.biPlanes = 1;
  h.biBitCount = static_cast<WORD>(bits);
  return h;
}

TEST(PixView, RowBytesPadToFourBytesIn64Bits) {
  struct Case {
    int bits;
    int64_t width, bytes;
  } cases[] = {{1, 0, 0},
               {1, 1, 4},
               {1, 32, 4},
               {1, 33, 8},
               {4, 8, 4},
               {4, 9, 8},
               {8, 5, 8},
               {16, 3, 8},
               {24, 1, 4},
               {24, 3, 12},
               {24, 5, 16},
               {32, 7, 28},
               {2, 17, 8},
               {32, 0x7FFFFFFF, int64_t{0x7FFFFFFF} * 4},
               {24, 0x7FFFFFFF, (int64_t{0x7FFFFFFF} * 24 + 31) / 32 * 4}};
  for (const Case& c : cases)
    EXPECT_EQ(pixview::RowBytes(c.bits, c.width), c.bytes) << c.bits << " bits, " << c.width;
}

// Rows packed by hand as a BMP stores them: the leftmost pixel in the highest bits.
TEST(PixView, IndicesReadAndWriteThePackedLayout) {
  struct Case {
    int bits;
    std::vector<int> pixels;
    std::vector<BYTE> packed;
  } cases[] = {
      {1, {1, 0, 1, 1, 0, 0, 0, 1, 1}, {0xB1, 0x80}},
      {2, {3, 0, 2, 1, 1}, {0xC9, 0x40}},
      {4, {0xA, 0x5, 0xF}, {0xA5, 0xF0}},
      {8, {200, 7, 255}, {200, 7, 255}},
  };
  for (const Case& c : cases) {
    for (size_t x = 0; x < c.pixels.size(); ++x)
      EXPECT_EQ(pixview::Index(c.packed.data(), static_cast<int64_t>(x), c.bits), c.pixels[x])
          << c.bits << " bits, pixel " << x;
    if (c.bits == 2) continue;  // two-bit rows are only read
    // Written over a row of the opposite bits, every pixel replaces exactly its own bits.
    for (const BYTE fill : {BYTE{0x00}, BYTE{0xFF}}) {
      std::vector<BYTE> row(c.packed.size(), fill);
      for (size_t x = 0; x < c.pixels.size(); ++x)
        pixview::PutIndex(row.data(), static_cast<int64_t>(x), c.bits, c.pixels[x]);
      const int used = static_cast<int>(c.pixels.size()) * c.bits;
      for (size_t i = 0; i < row.size(); ++i) {
        const int kept = static_cast<int>(i + 1) * 8 - used;  // trailing bits left alone
        const BYTE keep = kept > 0 ? static_cast<BYTE>((1 << kept) - 1) : 0;
        EXPECT_EQ(row[i], static_cast<BYTE>((c.packed[i] & ~keep) | (fill & keep)))
            << c.bits << " bits, byte " << i << " over " << int{fill};
      }
    }
  }
  // Only the index bits of the value are stored.
  BYTE row[1] = {0};
  pixview::PutIndex(row, 1, 4, 0x1C);
  pixview::PutIndex(row, 4, 1, 2);
  EXPECT_EQ(row[0], 0x04);
}

TEST(PixView, OpenRefusesWhatNoRowCanAddress) {
  struct Case {
    int width, height, bits;
    bool opens;
  } cases[] = {
      {3, 2, 1, true},
      {3, 2, 4, true},
      {3, 2, 8, true},
      {3, 2, 16, true},
      {3, 2, 24, true},
      {3, 2, 32, true},
      {3, 2, 0, false},
      {3, 2, 2, false},
      {3, 2, 15, false},
      {3, 2, 48, false},
      {0, 2, 24, false},
      {3, 0, 24, false},
      {3, -2, 24, false},
      {-3, 2, 24, false},
      // 8192 x 32768 x 32 bits is exactly the largest image block; one row more is not.
      {8192, 32768, 32, true},
      {8192, 32769, 32, false},
      {0x7FFFFFFF, 1, 32, false},
  };
  for (const Case& c : cases) {
    const BITMAPINFOHEADER h = Header(c.width, c.height, c.bits);
    pixview::View v;
    EXPECT_EQ(v.Open(&h, nullptr), c.opens) << c.width << "x" << c.height << "x" << c.bits;
  }
  pixview::View v;
  EXPECT_FALSE(v.Open(nullptr, nullptr));
}

TEST(PixView, ViewAddressesRowsTableAndColours) {
  // An 8-bit image of 5 x 3 with its colour table after the header.
  struct {
    BITMAPINFOHEADER header;
    RGBQUAD table[256];
  } info{};
  info.header = Header(5, 3, 8);
  info.table[9] = RGBQUAD{10, 20, 30, 0};
  std::vector<BYTE> bits(3 * 8, 0);
  bits[8 + 4] = 9;  // memory row 1, pixel 4
  pixview::View v;
  ASSERT_TRUE(v.Open(&info.header, bits.data()));
  EXPECT_EQ(v.stride, 8);
  EXPECT_EQ(v.Entries(), 256);
  EXPECT_EQ(v.Row(2), bits.data() + 16);
  EXPECT_EQ(v.Index(v.Row(1), 4), 9);
  const BYTE* c = v.Colour(v.Row(1), 4);
  EXPECT_EQ(c, reinterpret_cast<const BYTE*>(&info.table[9]));

  // 24 and 32 bits: the pixel itself, three or four bytes apart.
  for (const int depth : {24, 32}) {
    info.header.biBitCount = static_cast<WORD>(depth);
    ASSERT_TRUE(v.Open(&info.header, bits.data()));
    EXPECT_EQ(v.Entries(), 0);
    EXPECT_EQ(v.Colour(v.Row(0), 2), bits.data() + 2 * depth / 8);
  }
}

}  // namespace

}  // namespace pixview_test
