// DIB and bitmap layouts: bitmap sizes past int arithmetic.
#include <gtest/gtest.h>

#include <cstring>

#include "windows.h"

namespace {

// Bitmaps whose rows reach past what an int holds in bits: the sizes come out whole.
TEST(DibFormats, BitmapSizesBeyondIntArithmetic) {
  // 2^26 pixels of 32 bits: a row of 2^31 bits (256 MiB).
  const int wide = 1 << 26;
  HBITMAP bmp = CreateBitmap(wide, 1, 1, 32, nullptr);
  ASSERT_NE(bmp, nullptr);
  EXPECT_EQ(GetBitmapBits(bmp, 0, nullptr), LONG(1) << 28);
  BITMAP bm{};
  ASSERT_EQ(GetObjectA(bmp, sizeof bm, &bm), int(sizeof bm));
  EXPECT_EQ(bm.bmWidthBytes, LONG(1) << 28);
  const uint8_t in[8] = {1, 2, 3, 0, 4, 5, 6, 0};
  uint8_t out[8] = {};
  EXPECT_EQ(SetBitmapBits(bmp, sizeof in, in), LONG(sizeof in));
  EXPECT_EQ(GetBitmapBits(bmp, sizeof out, out), LONG(sizeof out));
  EXPECT_EQ(std::memcmp(in, out, sizeof in), 0);
  DeleteObject(bmp);

  // A row of 2^32 + 4 bytes is refused, not wrapped into a store of 4 bytes.
  SetLastError(0);
  EXPECT_EQ(CreateBitmap((1 << 30) + 1, 1, 1, 32, nullptr), nullptr);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_NOT_ENOUGH_MEMORY));
}

}  // namespace
