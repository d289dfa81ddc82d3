/*
 * Checks the two table fillers against sources outside them: the quantizer's cube palettes, and
 * entries read back through the Win32 palette calls. Where a test must tell written bytes from
 * untouched ones, the table starts with marker values. The last test switches the screen to an
 * 8-bit palette mode, where the reserved colours can be read from the system palette, and sets a
 * 24-bit mode at its end, which is what later tests in the same process then see.
 */
#include "palettecube.h"

#include <gtest/gtest.h>

#include <vector>

#include "colorquant.h"

namespace palettecube_test {  // one unity batch may hold several test files

namespace {

// The reserved byte is left out, so two tables may differ there and still match.
bool Same(const RGBQUAD& a, const RGBQUAD& b) {
  return a.rgbBlue == b.rgbBlue && a.rgbGreen == b.rgbGreen && a.rgbRed == b.rgbRed;
}

TEST(CubePalette, CubeKindsMatchTheQuantizer) {
  for (unsigned kind = 0; kind <= 6; ++kind) {
    std::vector<RGBQUAD> a(256), b(256);
    int n = GDI_SetCubePalette(kind, a.data());
    EXPECT_EQ(n, DIB_CreateCubePalette(kind, b.data())) << kind;
    for (int i = 0; i < n; ++i) EXPECT_TRUE(Same(a[i], b[i])) << kind << " " << i;
  }
}

TEST(CubePalette, BlackWhiteAndRefusals) {
  RGBQUAD t[2] = {{9, 9, 9, 9}, {9, 9, 9, 9}};
  EXPECT_EQ(GDI_SetCubePalette(9, t), 2);
  // The OR is 0 just when all four bytes are 0; the AND below is 255 just when all three colour
  // bytes are 255.
  EXPECT_EQ(t[0].rgbRed | t[0].rgbGreen | t[0].rgbBlue | t[0].rgbReserved, 0);
  EXPECT_EQ(t[1].rgbRed & t[1].rgbGreen & t[1].rgbBlue, 255);
  EXPECT_EQ(t[1].rgbReserved, 0);
  EXPECT_EQ(GDI_SetCubePalette(10, t), 0);
  EXPECT_EQ(GDI_SetCubePalette(3, nullptr), 0);
}

TEST(CubePalette, HalftoneAndDefaultComeFromThePlatform) {
  std::vector<RGBQUAD> t(256);
  ASSERT_EQ(GDI_SetCubePalette(7, t.data()), 256);
  HPALETTE h = CreateHalftonePalette(nullptr);
  PALETTEENTRY pe[256];
  ASSERT_EQ(GetPaletteEntries(h, 0, 256, pe), 256u);
  for (int i = 0; i < 256; ++i) {
    EXPECT_EQ(t[i].rgbRed, pe[i].peRed);
    EXPECT_EQ(t[i].rgbBlue, pe[i].peBlue);
    EXPECT_EQ(t[i].rgbReserved, pe[i].peFlags);
  }
  // The halftone palette was created for the caller, who must delete it; the stock palette read
  // next is not ours to delete.
  DeleteObject(h);
  ASSERT_EQ(GDI_SetCubePalette(8, t.data()), 16);
  ASSERT_EQ(GetPaletteEntries(static_cast<HPALETTE>(GetStockObject(DEFAULT_PALETTE)), 0, 16, pe),
            16u);
  for (int i = 0; i < 16; ++i) {
    EXPECT_EQ(t[i].rgbGreen, pe[i].peGreen);
    EXPECT_EQ(t[i].rgbReserved, pe[i].peFlags);
  }
}

TEST(ReservationColor, KeepsReservedBytesAndMatchesStaticColours) {
  std::vector<RGBQUAD> t(20, RGBQUAD{1, 2, 3, 0xAB});
  EXPECT_EQ(GDI_GetReservationColor(12345, t.data()), 20);
  EXPECT_EQ(GDI_GetReservationColor(0, nullptr), 0);
  for (const RGBQUAD& q : t) EXPECT_EQ(q.rgbReserved, 0xAB);
  EXPECT_EQ(t[10].rgbRed, 255);
  EXPECT_EQ(t[10].rgbGreen, 251);
  EXPECT_EQ(t[10].rgbBlue, 240);
  // On a palette display the reserved colours are the system palette's 20 static entries:
  // the first ten at 0..9 and the last ten at 246..255.
  ASSERT_TRUE(PfSetScreen(1024, 768, 8, TRUE));
  HDC screen = GetDC(nullptr);
  ASSERT_NE(screen, nullptr);
  EXPECT_NE(GetDeviceCaps(screen, RASTERCAPS) & RC_PALETTE, 0);
  PALETTEENTRY sys[256];
  ASSERT_EQ(GetSystemPaletteEntries(screen, 0, 256, sys), 256u);
  ReleaseDC(nullptr, screen);
  for (int i = 0; i < 20; ++i) {
    // Entry 10 maps to 236 + 10 = 246 and entry 19 to 255.
    const PALETTEENTRY& s = sys[i < 10 ? i : 236 + i];
    EXPECT_EQ(s.peRed, t[i].rgbRed) << i;
    EXPECT_EQ(s.peGreen, t[i].rgbGreen) << i;
    EXPECT_EQ(s.peBlue, t[i].rgbBlue) << i;
  }
  PfSetScreen(1024, 768, 24, FALSE);
}

}  // namespace

}  // namespace palettecube_test
