// Row tables and DIB utilities.
#include "pixutil.h"
#include "test_image.h"

#include <pixcore.h>
#include <uikit.h>

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace dibutil_test {  // one unity batch may hold several test files

using pixutiltest::Image;

namespace {

TEST(DibUtil, RowPointersRunFromTheTop) {
  BYTE bits[24];
  BYTE* table[2];
  // Three 24-bit pixels take 9 bytes, padded to 12. The image is stored bottom-up, so the top row
  // is the second one in memory, at bits + 12.
  EXPECT_EQ(DIB_SetRowPtr(3, 2, 24, bits, table), 1);
  EXPECT_EQ(table[0], bits + 12);
  EXPECT_EQ(table[1], bits);
  // The low word 0x0018 is 24, so the table comes out as before.
  EXPECT_EQ(DIB_SetRowPtr(3, 2, 0x7FFF0018, bits, table), 1);  // only the low 16 bits count
  EXPECT_EQ(table[0], bits + 12);
}

TEST(DibUtil, FindBitsAndBinaryLog) {
  BITMAPINFOHEADER h{};
  h.biSize = 40;
  h.biBitCount = 4;
  // A 4-bit image has 16 colours of 4 bytes after the 40-byte header: 40 + 64 = 104. At 24 bits no
  // table lies between header and pixels.
  EXPECT_EQ(DIB_FindDIBBits(&h), reinterpret_cast<BYTE*>(&h) + 104);
  h.biBitCount = 24;
  EXPECT_EQ(DIB_FindDIBBits(&h), reinterpret_cast<BYTE*>(&h) + 40);
  EXPECT_EQ(DIB_FindDIBBits(nullptr), nullptr);
  // The result is the number of bits needed to index that many entries, rounded up: 5 gives 3, 9
  // gives 4 and 129 gives 8. One entry still takes 1 bit, zero gives 0, and larger counts stop at
  // 8, the deepest palette image.
  const int in[] = {0, 1, 2, 3, 4, 5, 8, 9, 129, 256, 257, 100000};
  const int out[] = {0, 1, 1, 2, 2, 3, 3, 4, 8, 8, 8, 8};
  for (size_t i = 0; i < sizeof in / sizeof in[0]; ++i)
    EXPECT_EQ(DIB_BinaryLog(in[i]), out[i]) << in[i];
}

TEST(DibUtil, GreyAndMonochromeTests) {
  Image one(3, 2, 1);
  EXPECT_EQ(DIB_IsMonochrome(one.h, one.bits), 1);  // (0,0,0) twice
  one.pal()[1] = {128, 128, 128, 0};
  // A grey of 128 is not enough: each of the two entries has to be pure black or pure white.
  EXPECT_EQ(DIB_IsMonochrome(one.h, one.bits), 0);
  one.pal()[1] = {255, 255, 255, 0};
  EXPECT_EQ(DIB_IsMonochrome(one.h, one.bits), 1);
  // For a palette image the colour table alone decides, so null bits are fine. A 24-bit image has
  // only its pixels to go by and gives 0 without them.
  EXPECT_EQ(DIB_IsGrayscale(one.h, nullptr), 1);
  one.pal()[0] = {1, 2, 3, 0};
  EXPECT_EQ(DIB_IsGrayscale(one.h, nullptr), 0);

  Image rgb(3, 2, 24);
  EXPECT_EQ(DIB_IsGrayscale(rgb.h, rgb.bits), 1);
  // This is the green byte of the last pixel in the second line. One pixel with unequal channels
  // is enough to make the image coloured.
  rgb.row(1)[3 * 2 + 1] = 9;
  EXPECT_EQ(DIB_IsGrayscale(rgb.h, rgb.bits), 0);
  EXPECT_EQ(DIB_IsGrayscale(rgb.h, nullptr), 0);
  EXPECT_EQ(DIB_IsMonochrome(rgb.h, rgb.bits), 0);
  Image rgba(2, 2, 32);
  EXPECT_EQ(DIB_IsGrayscale(rgba.h, rgba.bits), 0);
  rgb.h->biHeight = -2;
  EXPECT_EQ(DIB_IsGrayscale(rgb.h, rgb.bits), 0);
  rgb.h->biHeight = 2;
}

TEST(DibUtil, ConvertIndexRemapsAndKeepsIndicesBeyondTheTable) {
  Image img(5, 1, 8);
  BYTE* r = img.row(0);
  const BYTE px[5] = {0, 1, 2, 3, 200};
  memcpy(r, px, 5);
  // Entry 3 asks for 999, more than an 8-bit pixel can hold, to show the limit. The count passed
  // with the table is what keeps pixel value 200 from reading past its 4 entries.
  int32_t table[4] = {3, 2, 1, 999};
  EXPECT_EQ(DIB_ConvertIndex(4, table, img.h, img.bits), 1);
  EXPECT_EQ(r[0], 3);
  EXPECT_EQ(r[1], 2);
  EXPECT_EQ(r[2], 1);
  EXPECT_EQ(r[3], 255);  // limited to 2^bits - 1
  EXPECT_EQ(r[4], 200);  // beyond the caller's 4 entries: kept, the table is not read there
  // An 8-bit index has 256 values, so a table of 257 entries is refused.
  EXPECT_EQ(DIB_ConvertIndex(257, table, img.h, img.bits), 0);

  Image four(3, 1, 4);
  four.row(0)[0] = 0x12;
  four.row(0)[1] = 0x3F;  // the low nibble is padding
  int32_t t4[16];
  for (int i = 0; i < 16; ++i) t4[i] = 15 - i;
  // The table maps i to 15 - i, so pixels 1, 2, 3 become E, D, C, high nibble first. The unused
  // nibble after the third pixel is written as 0 and not mapped.
  EXPECT_EQ(DIB_ConvertIndex(16, t4, four.h, four.bits), 1);
  EXPECT_EQ(four.row(0)[0], 0xED);
  EXPECT_EQ(four.row(0)[1], 0xC0);

  Image one(10, 1, 1);
  one.row(0)[0] = 0xA5;
  one.row(0)[1] = 0xFF;  // two pixels and six padding bits
  int32_t t1[2] = {1, 0};
  // Swapping 0 and 1 turns 0xA5 into 0x5A. In the second byte the two real pixels become 0 and the
  // six padding bits are cleared too.
  EXPECT_EQ(DIB_ConvertIndex(2, t1, one.h, one.bits), 1);
  EXPECT_EQ(one.row(0)[0], 0x5A);
  EXPECT_EQ(one.row(0)[1], 0x00);
}

TEST(DibUtil, ConvertBuffToALS) {
  Image img(2, 2, 8);
  img.pal()[7] = {10, 20, 30, 0};
  img.row(0)[1] = 7;
  img.row(1)[0] = 7;
  std::vector<BYTE> rp(4), gp(4), bp(4);
  BYTE* red[2] = {&rp[0], &rp[2]};
  BYTE* green[2] = {&gp[0], &gp[2]};
  BYTE* blue[2] = {&bp[0], &bp[2]};
  AlsPlanes planes{-5, 0, 0, red, green, blue};
  // Width and height are filled in although the call fails for want of bits, so a result of 0 does
  // not mean that the structure is unchanged.
  EXPECT_EQ(DIB_ConvertBuffToALS(img.h, nullptr, &planes), 0);
  EXPECT_EQ(planes.width, 2);
  EXPECT_EQ(planes.height, 2);
  EXPECT_EQ(planes.size, -5);
  EXPECT_EQ(DIB_ConvertBuffToALS(img.h, img.bits, &planes), 1);
  // Index 7 sits at the top right and bottom left, which are positions 1 and 2 of the plane.
  // RGBQUAD starts with blue, so {10, 20, 30} puts 30 into red.
  EXPECT_EQ(rp, (std::vector<BYTE>{0, 30, 30, 0}));
  EXPECT_EQ(gp, (std::vector<BYTE>{0, 20, 20, 0}));
  EXPECT_EQ(bp, (std::vector<BYTE>{0, 10, 10, 0}));

  Image rgb(1, 1, 24);
  rgb.row(0)[0] = 1;
  rgb.row(0)[1] = 2;
  rgb.row(0)[2] = 3;
  EXPECT_EQ(DIB_ConvertBuffToALS(rgb.h, rgb.bits, &planes), 1);
  EXPECT_EQ(rp[0], 3);
  EXPECT_EQ(gp[0], 2);
  EXPECT_EQ(bp[0], 1);
}

TEST(DibUtil, DrawPixelFillsAndClips) {
  Image img(4, 3, 8);
  img.pal()[9] = {0x33, 0x22, 0x11, 0};
  // The colour must be in the table exactly; with no such entry the call fails and does not pick a
  // near one.
  EXPECT_EQ(DIB_DrawPixel(nullptr, img.h, img.bits, 0, 0, 1, 1, 0x123456), 0);
  // The colour is 0xRRGGBB and so matches entry 9. The 10 by 10 block is cut at the image edge,
  // leaving columns 2..3 and rows 1..2.
  EXPECT_EQ(DIB_DrawPixel(nullptr, img.h, img.bits, 2, 1, 10, 10, 0x112233), 1);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 4; ++x)
      EXPECT_EQ(img.row(y)[x], (y >= 1 && x >= 2) ? 9 : 0) << x << "," << y;
  // Only the extent is clipped. A start outside the image, or a block with no columns, is refused.
  EXPECT_EQ(DIB_DrawPixel(nullptr, img.h, img.bits, -1, 0, 1, 1, 0x112233), 0);
  EXPECT_EQ(DIB_DrawPixel(nullptr, img.h, img.bits, 4, 0, 1, 1, 0x112233), 0);
  EXPECT_EQ(DIB_DrawPixel(nullptr, img.h, img.bits, 0, 0, 0, 1, 0x112233), 0);

  Image four(4, 1, 4);
  four.pal()[5] = {1, 1, 1, 0};
  four.row(0)[0] = 0x00;
  four.row(0)[1] = 0x00;
  // Pixels 1 and 2 straddle two bytes: the low nibble of the first and the high nibble of the
  // second. Their neighbours must keep 0.
  EXPECT_EQ(DIB_DrawPixel(nullptr, four.h, four.bits, 1, 0, 2, 1, 0x010101), 1);
  EXPECT_EQ(four.row(0)[0], 0x05);
  EXPECT_EQ(four.row(0)[1], 0x50);

  Image one(16, 1, 1);
  one.pal()[1] = {255, 255, 255, 0};
  // Pixels 6..9 are the last two bits of byte 0 (0x03) and the first two of byte 1 (0xC0).
  EXPECT_EQ(DIB_DrawPixel(nullptr, one.h, one.bits, 6, 0, 4, 1, 0xFFFFFF), 1);
  EXPECT_EQ(one.row(0)[0], 0x03);
  EXPECT_EQ(one.row(0)[1], 0xC0);

  Image rgb(2, 2, 24);
  // No table is searched at 24 bits. Pixel 1 starts at byte 3 and is stored blue first.
  EXPECT_EQ(DIB_DrawPixel(nullptr, rgb.h, rgb.bits, 1, 0, 1, 1, 0xAABBCC), 1);
  EXPECT_EQ(rgb.row(0)[3], 0xCC);
  EXPECT_EQ(rgb.row(0)[4], 0xBB);
  EXPECT_EQ(rgb.row(0)[5], 0xAA);
}

TEST(DibUtil, ReadProcDeliversTopRowFirstAndRefusesRowsOutside) {
  Image img(3, 2, 8);
  img.pal()[4] = {1, 2, 3, 0};
  img.row(0)[2] = 4;
  ReadProcSource src{img.h, img.bits, 31, nullptr};
  EXPECT_EQ(BUF_ReadProcDIB(nullptr, READPROC_OPEN, &src, nullptr), 0);
  src.kind = READPROC_KIND_DIB;
  // The handle count is compared again after closing, which shows that the close call frees the
  // state the open call allocated.
  int live = kqGetMemoryHandleCount();
  ASSERT_EQ(BUF_ReadProcDIB(nullptr, READPROC_OPEN, &src, nullptr), 1);
  ASSERT_NE(src.state, nullptr);
  EXPECT_EQ(src.state->lastRow, -1);
  ReadProcRequest req{};
  ASSERT_EQ(BUF_ReadProcDIB(nullptr, READPROC_INFO, &src, &req), 1);
  // The request is a union, so the info answers have to be checked before the row fields are
  // filled in over them.
  EXPECT_EQ(req.info.width, 3);
  EXPECT_EQ(req.info.height, 2);
  EXPECT_EQ(req.info.bitCount, 8);
  BYTE buf[9] = {};
  req.read.row = 0;
  req.read.buffer = buf;
  ASSERT_EQ(BUF_ReadProcDIB(nullptr, READPROC_READROW, &src, &req), 1);
  // Palette rows are delivered as 3 bytes per pixel, so pixel 2 with index 4 appears as its colour
  // at bytes 6..8, blue first.
  EXPECT_EQ(buf[6], 1);
  EXPECT_EQ(buf[7], 2);
  EXPECT_EQ(buf[8], 3);
  // Row 0 from the top is memory row 2 - 1 - 0 = 1. The refused rows below must leave this value
  // alone.
  EXPECT_EQ(src.state->lastRow, 1);
  for (int bad : {-1, 2, 1000000}) {
    req.read.row = bad;
    EXPECT_EQ(BUF_ReadProcDIB(nullptr, READPROC_READROW, &src, &req), 0) << bad;
  }
  EXPECT_EQ(src.state->lastRow, 1);
  EXPECT_EQ(BUF_ReadProcDIB(nullptr, 9, &src, &req), 0);
  EXPECT_EQ(BUF_ReadProcDIB(nullptr, READPROC_CLOSE, &src, &req), 1);
  EXPECT_EQ(src.state, nullptr);
  EXPECT_EQ(kqGetMemoryHandleCount(), live);
  // Closing set the state to null, so a later request has nothing to work on and fails.
  EXPECT_EQ(BUF_ReadProcDIB(nullptr, READPROC_INFO, &src, &req), 0);
  EXPECT_EQ(BUF_ReadProcDIB(nullptr, READPROC_OPEN, nullptr, &req), 0);
}

TEST(DibUtil, CopyString) {
  // The pointer starts as a non-null dummy, so a result that was never written would show. Each
  // copy belongs to the caller and is released with kqFree.
  char* s = reinterpret_cast<char*>(1);
  EXPECT_EQ(kqCopyString(&s, "abc"), 3);
  EXPECT_STREQ(s, "abc");
  kqFree(s);
  EXPECT_EQ(kqCopyString(&s, ""), 0);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s[0], '\0');
  kqFree(s);
  // An empty and a null source both return length 0; only the result pointer tells them apart, a
  // block holding the terminator or null.
  EXPECT_EQ(kqCopyString(&s, nullptr), 0);
  EXPECT_EQ(s, nullptr);
  EXPECT_EQ(kqCopyString(nullptr, "x"), 0);
}

}  // namespace

}  // namespace dibutil_test
