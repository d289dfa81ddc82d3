// The alpha byte and the transparent colour on palette and 32-bit images.
#include <gtest/gtest.h>

#include "pixcore.h"
#include "pixcore_transfer.h"
#include "dib_images.h"

namespace alpha_test {  // one unity batch may hold several test files

using dibtest::Dib;
using dibtest::Quad;

namespace {

// Plants alpha bytes in small images, calls the alpha functions and reads colours and bytes back.
// A pixel counts as transparent when its alpha byte is 0xFF; palette images keep that byte in
// rgbReserved of the table entry, 32-bit images in the fourth byte of each pixel. Row and the x, y
// helpers of Dib count picture rows from the top, while the functions walk stored rows from the
// bottom, so several expectations depend on which end two images are aligned at. Depths without
// alpha, core headers and negative heights are checked through their return values.
TEST(TransparentColor, PaletteEntry) {
  Dib img(3, 2, 8);
  // Entry i gets red i, so a write that strays into a neighbouring entry shows up, as checked on
  // entry 10 below.
  for (int i = 0; i < 256; ++i) img.Table()[i] = Quad(i, 0, 0);
  EXPECT_EQ(DIB_GetAlphaChannelIndex(img.header), -1);
  // -1 is 0xFFFFFFFF, which no RGB() value can equal because RGB() leaves the top byte zero.
  EXPECT_EQ(DIB_GetTransparentColor(img.header, img.bits), static_cast<COLORREF>(-1));
  img.Table()[9] = Quad(9, 8, 7);
  img.Table()[9].rgbReserved = 0xFF;
  // Two entries are marked: the lookups report the lower one, 9, while setting the colour must
  // change both.
  img.Table()[20].rgbReserved = 0xFF;
  EXPECT_EQ(DIB_GetAlphaChannelIndex(img.header), 9);
  EXPECT_EQ(DIB_GetTransparentColor(img.header, img.bits), RGB(9, 8, 7));
  ASSERT_EQ(DIB_SetTransparentColor(RGB(0, 0, 255), img.header, img.bits), 1);
  // Only the colour is replaced; rgbReserved stays 0xFF, so the entry remains the transparent one.
  EXPECT_TRUE(img.Table()[9].rgbBlue == 255 && img.Table()[9].rgbRed == 0 &&
              img.Table()[9].rgbReserved == 0xFF);
  EXPECT_TRUE(img.Table()[20].rgbBlue == 255 && img.Table()[20].rgbRed == 0);
  EXPECT_EQ(img.Table()[10].rgbRed, 10);
  EXPECT_EQ(DIB_SetTransparentColor(static_cast<COLORREF>(-1), img.header, img.bits), 1);
  // biClrUsed limits the entries searched.
  img.header->biClrUsed = 9;
  // Nine used entries are 0 to 8, so entries 9 and 20 both fall outside the search.
  EXPECT_EQ(DIB_GetAlphaChannelIndex(img.header), -1);
}

TEST(TransparentColor, Pixels) {
  Dib img(4, 3, 32);
  img.Fill(1, 2, 3);
  EXPECT_EQ(DIB_GetTransparentColor(img.header, img.bits), static_cast<COLORREF>(-1));
  img.SetRGB(2, 1, 50, 60, 70);
  // Byte 4 * x + 3 is the alpha of pixel x, after its blue, green and red.
  img.Row(1)[4 * 2 + 3] = 0xFF;
  img.SetRGB(0, 0, 90, 91, 92);
  img.Row(0)[3] = 0xFF;
  // The first pixel in storage order (bottom row first): (2, 1) lies in stored row 1.
  EXPECT_EQ(DIB_GetTransparentColor(img.header, img.bits), RGB(50, 60, 70));
  // Pixels are chosen by alpha, not by the colour reported above: (0, 0) held 90, 91, 92 and is
  // recoloured as well, while the unmarked (1, 1) keeps its fill.
  ASSERT_EQ(DIB_SetTransparentColor(RGB(7, 7, 7), img.header, img.bits), 1);
  EXPECT_EQ(img.Colour(2, 1), 0x070707u);
  EXPECT_EQ(img.Colour(0, 0), 0x070707u);
  EXPECT_EQ(img.Colour(1, 1), 0x010203u);
  Dib rgb(2, 2, 24);
  // A 24-bit image has neither a table nor an alpha byte, so there is nothing to set or find.
  EXPECT_EQ(DIB_SetTransparentColor(RGB(7, 7, 7), rgb.header, rgb.bits), 0);
  EXPECT_EQ(DIB_GetTransparentColor(rgb.header, rgb.bits), static_cast<COLORREF>(-1));
  img.header->biHeight = -3;
  EXPECT_EQ(DIB_SetTransparentColor(RGB(7, 7, 7), img.header, img.bits), 0);
  EXPECT_EQ(DIB_GetTransparentColor(img.header, img.bits), static_cast<COLORREF>(-1));
}

TEST(AlphaChannel, SetAndReset) {
  Dib rgb(3, 3, 24);
  rgb.Fill(5, 5, 5);
  // At 24 bits the call reports success yet leaves the pixels as they were.
  EXPECT_EQ(DIB_SetAlphaChannel(rgb.header, rgb.bits, 0x80), 1);
  EXPECT_EQ(rgb.Colour(2, 2), 0x050505u);
  Dib pal(3, 3, 4);
  // Palette alpha lives in the table, so null bits are accepted here, whereas the 32-bit image
  // below is refused without them. The value 0x1FF does not fit a byte and arrives as 0xFF.
  ASSERT_EQ(DIB_SetAlphaChannel(pal.header, nullptr, 0x1FF), 1);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(pal.Table()[i].rgbReserved, 0xFF);
  ASSERT_EQ(DIB_ResetAlphaChannel(pal.header, nullptr), 1);
  EXPECT_EQ(pal.Table()[15].rgbReserved, 0);
  Dib t(5, 3, 32);
  ASSERT_EQ(DIB_SetAlphaChannel(t.header, t.bits, 0x33), 1);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 5; ++x) EXPECT_EQ(t.Row(y)[4 * x + 3], 0x33);
  EXPECT_EQ(DIB_SetAlphaChannel(t.header, nullptr, 1), 0);
  EXPECT_EQ(DIB_SetAlphaChannel(nullptr, t.bits, 1), 0);
  t.header->biHeight = -3;
  EXPECT_EQ(DIB_SetAlphaChannel(t.header, t.bits, 1), 0);
}

TEST(AlphaChannel, MaskOfEveryDepth) {
  Dib src(6, 2, 32);
  // Alpha of the top row is 255, 255, 255, 30, 40, 50; the bottom row has 0, 10, 20, 30, 40 and,
  // after the next statement, 255.
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 6; ++x)
      src.Row(y)[4 * x + 3] = static_cast<BYTE>(x < 3 && y == 0 ? 0xFF : x * 10);
  src.Row(1)[4 * 5 + 3] = 0xFF;
  Dib m8(6, 2, 8);
  // The result is the number of 0xFF alphas within the area both images share: three in the top
  // row and one at (5, 1).
  EXPECT_EQ(DIB_GetAlphaChannel(src.header, src.bits, m8.header, m8.bits), 4);
  // Rows are taken from the first stored row: both images are two rows high here.
  EXPECT_EQ(m8.Index(0, 0), 0xFF);
  EXPECT_EQ(m8.Index(0, 1), 0);
  EXPECT_EQ(m8.Index(5, 1), 0xFF);
  EXPECT_EQ(m8.Index(4, 1), 40);
  // An 8-bit mask also receives a grey table in which entry i holds i in all four bytes.
  const RGBQUAD e = m8.Table()[200];
  EXPECT_TRUE(e.rgbRed == 200 && e.rgbGreen == 200 && e.rgbBlue == 200 && e.rgbReserved == 200);
  Dib m24(4, 5, 24), m32(4, 5, 32);
  // Only four columns are shared, so (5, 1) drops out and 3 remain. Rows pair up from the bottom:
  // source row 1 lands in mask row 4 and source row 0 in mask row 3.
  EXPECT_EQ(DIB_GetAlphaChannel(src.header, src.bits, m24.header, m24.bits), 3);
  EXPECT_EQ(m24.Colour(1, 3), 0xFFFFFFu);  // the mask's stored row 1
  EXPECT_EQ(m24.Colour(1, 4), 0x0A0A0Au);
  EXPECT_EQ(DIB_GetAlphaChannel(src.header, src.bits, m32.header, m32.bits), 3);
  EXPECT_EQ(m32.Row(4)[4 * 3 + 3], 30);
  Dib pal(5, 1, 4);
  pal.Table()[2].rgbReserved = 0xFF;
  pal.SetIndex(1, 0, 2);
  pal.SetIndex(4, 0, 2);
  // The alpha is looked up through the index: pixels 1 and 4 both use entry 2, which gives 2.
  EXPECT_EQ(DIB_GetAlphaChannel(pal.header, pal.bits, m8.header, m8.bits), 2);
  Dib rgb(2, 2, 24);
  // -1 means no mask can be made, here for a 24-bit source and below for a 4-bit mask; it differs
  // from 0, a count.
  EXPECT_EQ(DIB_GetAlphaChannel(rgb.header, rgb.bits, m8.header, m8.bits), -1);
  Dib m4(2, 2, 4);
  EXPECT_EQ(DIB_GetAlphaChannel(src.header, src.bits, m4.header, m4.bits), -1);
}

TEST(AlphaChannel, CoreHeadersHaveNoAlpha) {
  // A 12-byte header with 3-byte entries.
  BYTE block[12 + 3 * 256 + 64] = {};
  BITMAPCOREHEADER core{12, 4, 4, 1, 8};
  std::memcpy(block, &core, 12);
  auto* h = reinterpret_cast<BITMAPINFOHEADER*>(block);
  Dib mask(4, 4, 8);
  // The pixels follow the 12-byte header and 256 entries of 3 bytes. Such entries have no fourth
  // byte to hold alpha.
  EXPECT_EQ(DIB_GetAlphaChannel(h, block + 12 + 768, mask.header, mask.bits), -1);
  EXPECT_EQ(DIB_OverlapTransparentColor(h, block + 12 + 768, mask.header, mask.bits, 0), 0);
  EXPECT_EQ(DIB_GetAlphaChannelIndex(h), -1);
}

TEST(OverlapTransparentColor, Modes) {
  Dib src(3, 2, 32);
  src.Fill(100, 110, 120);
  src.Row(0)[3] = 0xFF;      // picture pixel (0, 0)
  // 0x10 is not 0xFF, so this pixel is not transparent; it shows which modes carry alpha without
  // colour.
  src.Row(1)[4 + 3] = 0x10;  // picture pixel (1, 1)
  // Mode 0 onto 24 bits copies only the transparent pixels' colours.
  Dib d24(3, 2, 24);
  d24.Fill(1, 1, 1);
  ASSERT_EQ(DIB_OverlapTransparentColor(src.header, src.bits, d24.header, d24.bits, 0), 1);
  EXPECT_EQ(d24.Colour(0, 0), 0x646E78u);
  EXPECT_EQ(d24.Colour(1, 1), 0x010101u);
  // Mode 0 onto 32 bits also carries every alpha byte.
  Dib d32(4, 3, 32);
  d32.Fill(1, 1, 1);
  ASSERT_EQ(DIB_OverlapTransparentColor(src.header, src.bits, d32.header, d32.bits, 0), 1);
  EXPECT_EQ(d32.Colour(0, 0), 0x646E78u);
  // This pairs rows from the top, unlike DIB_GetAlphaChannel; row 2 and column 3 lie outside the
  // source and keep their values.
  EXPECT_EQ(d32.Row(0)[3], 0xFF);  // aligned at the top-left corner
  EXPECT_EQ(d32.Row(1)[4 + 3], 0x10);
  EXPECT_EQ(d32.Row(2)[3], 0);
  EXPECT_EQ(d32.Colour(3, 0), 0x010101u);
  // Mode 1 only where both are transparent; mode 2 copies colour and alpha.
  Dib e(3, 2, 32);
  e.Fill(2, 2, 2);
  // No pixel of e is transparent yet, so nothing is copied, but the call still returns 1.
  ASSERT_EQ(DIB_OverlapTransparentColor(src.header, src.bits, e.header, e.bits, 1), 1);
  EXPECT_EQ(e.Colour(0, 0), 0x020202u);
  e.Row(0)[3] = 0xFF;
  ASSERT_EQ(DIB_OverlapTransparentColor(src.header, src.bits, e.header, e.bits, 1), 1);
  EXPECT_EQ(e.Colour(0, 0), 0x646E78u);
  Dib f(3, 2, 32);
  ASSERT_EQ(DIB_OverlapTransparentColor(src.header, src.bits, f.header, f.bits, 2), 1);
  EXPECT_EQ(f.Row(0)[3], 0xFF);
  // In mode 2 the alpha of a pixel that is not transparent stays behind, while mode 0 carried this
  // 0x10 across.
  EXPECT_EQ(f.Row(1)[4 + 3], 0);
  ASSERT_EQ(DIB_OverlapTransparentColor(src.header, src.bits, f.header, f.bits, 5), 1);
  // A palette destination changes the table entry of the pixel's index.
  Dib p(3, 2, 8);
  p.Table()[4] = Quad(9, 9, 9);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 3; ++x) p.SetIndex(x, y, 4);
  // Only (0, 0) is transparent in the source, but every pixel of p uses entry 4, so changing that
  // entry recolours the whole picture.
  ASSERT_EQ(DIB_OverlapTransparentColor(src.header, src.bits, p.header, p.bits, 2), 1);
  EXPECT_TRUE(p.Table()[4].rgbRed == 100 && p.Table()[4].rgbReserved == 0xFF);
  src.header->biHeight = -2;
  EXPECT_EQ(DIB_OverlapTransparentColor(src.header, src.bits, p.header, p.bits, 2), 0);
}

}  // namespace

}  // namespace alpha_test
