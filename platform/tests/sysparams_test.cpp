// System parameters, state drawing and icon objects.
#include <gtest/gtest.h>

#include <cstring>

#include <windows.h>

namespace sysparams_test {  // one unity batch may hold several test files

namespace {

TEST(SystemParameters, WheelLinesAndMetrics) {
  UINT lines = 0;
  ASSERT_TRUE(SystemParametersInfoA(SPI_GETWHEELSCROLLLINES, 0, &lines, 0));
  EXPECT_EQ(lines, 3u);
  ASSERT_TRUE(SystemParametersInfoA(SPI_SETWHEELSCROLLLINES, 5, nullptr, 0));
  SystemParametersInfoA(SPI_GETWHEELSCROLLLINES, 0, &lines, 0);
  EXPECT_EQ(lines, 5u);
  // Puts back the value expected at the start, since the setting outlives this test.
  SystemParametersInfoA(SPI_SETWHEELSCROLLLINES, 3, nullptr, 0);
  EXPECT_FALSE(SystemParametersInfoA(SPI_GETWHEELSCROLLLINES, 0, nullptr, 0));

  NONCLIENTMETRICSA m;
  std::memset(&m, 0, sizeof m);
  // The size passed as the second argument is not enough: the structure's own cbSize, still zero
  // here, must be set as well.
  EXPECT_FALSE(SystemParametersInfoA(SPI_GETNONCLIENTMETRICS, sizeof m, &m, 0));  // no cbSize
  m.cbSize = sizeof m;
  ASSERT_TRUE(SystemParametersInfoA(SPI_GETNONCLIENTMETRICS, sizeof m, &m, 0));
  EXPECT_EQ(m.iScrollWidth, GetSystemMetrics(SM_CXVSCROLL));
  // A negative height asks for a character height rather than a cell height.
  EXPECT_LT(m.lfMenuFont.lfHeight, 0);
  EXPECT_STREQ(m.lfMenuFont.lfFaceName, "ＭＳ Ｐゴシック");
  HFONT f = CreateFontIndirectA(&m.lfMenuFont);
  EXPECT_NE(f, nullptr);
  DeleteObject(f);
  EXPECT_FALSE(SystemParametersInfoA(0x9999, 0, nullptr, 0));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

TEST(Icons, CreateLoadDestroy) {
  // Mask rows are padded to 16 bits: 8 pixels at 1 bit need 1 byte, stored as 2. The colour rows
  // take 8 * 4 bits = 4 bytes.
  BYTE andBits[2 * 8] = {0};
  BYTE xorBits[4 * 8] = {0};
  HICON icon = CreateIcon(nullptr, 8, 8, 1, 4, andBits, xorBits);
  ASSERT_NE(icon, nullptr);
  int w = 0, h = 0, bits = 0;
  ASSERT_TRUE(PfGetIconSize(icon, &w, &h, &bits));
  EXPECT_EQ(w, 8);
  EXPECT_EQ(bits, 4);
  EXPECT_TRUE(DestroyIcon(icon));
  // The handle is dead after the first call, so both a second destroy and a size query must fail.
  EXPECT_FALSE(DestroyIcon(icon));
  EXPECT_FALSE(PfGetIconSize(icon, &w, &h, &bits));
  EXPECT_EQ(CreateIcon(nullptr, 0, 8, 1, 4, andBits, xorBits), nullptr);
  EXPECT_EQ(CreateIcon(nullptr, 8, 8, 1, 4, nullptr, xorBits), nullptr);

  HICON hand = LoadIconA(nullptr, IDI_HAND);
  ASSERT_NE(hand, nullptr);
  EXPECT_EQ(LoadIconA(nullptr, IDI_HAND), hand);  // shared
  EXPECT_NE(LoadIconA(nullptr, IDI_QUESTION), hand);
  // Reports success for a shared icon yet leaves it in place, as the next load returns the same
  // handle.
  EXPECT_TRUE(DestroyIcon(hand));
  EXPECT_EQ(LoadIconA(nullptr, IDI_HAND), hand);  // standard icons stay
  EXPECT_EQ(LoadIconA(nullptr, MAKEINTRESOURCE(5)), nullptr);
}

TEST(StateDrawing, DisabledTextIsEmbossed) {
  HDC screen = GetDC(nullptr);
  HDC dc = CreateCompatibleDC(screen);
  // Made from the screen because a fresh memory DC holds a monochrome bitmap, and one compatible
  // with that would lose the colours.
  HBITMAP bm = CreateCompatibleBitmap(screen, 80, 30);
  ReleaseDC(nullptr, screen);
  HGDIOBJ old = SelectObject(dc, bm);
  RECT all = {0, 0, 80, 30};
  // The scan below proves something only while this fill differs from both system colours it looks
  // for.
  const COLORREF face = RGB(10, 20, 30);
  HBRUSH b = CreateSolidBrush(face);
  FillRect(dc, &all, b);
  DeleteObject(b);
  // The zero length means the string is measured up to its terminator.
  ASSERT_TRUE(DrawStateA(dc, nullptr, nullptr, reinterpret_cast<LPARAM>("&AB"), 0, 4, 4, 0, 0,
                         DST_PREFIXTEXT | DSS_DISABLED));
  bool light = false, shade = false;
  for (int y = 0; y < 30; ++y) {
    for (int x = 0; x < 80; ++x) {
      COLORREF c = GetPixel(dc, x, y);
      // One matching pixel anywhere is enough; the highlight and the shadow together make the
      // embossed look.
      light |= c == GetSysColor(COLOR_3DHILIGHT);
      shade |= c == GetSysColor(COLOR_3DSHADOW);
    }
  }
  EXPECT_TRUE(light);
  EXPECT_TRUE(shade);
  EXPECT_FALSE(DrawStateA(dc, nullptr, nullptr, 0, 0, 0, 0, 0, 0, DST_TEXT));
  // A bitmap must be out of the DC before it can be deleted, so the old one goes back first.
  SelectObject(dc, old);
  DeleteObject(bm);
  DeleteDC(dc);
}

}  // namespace

}  // namespace sysparams_test
