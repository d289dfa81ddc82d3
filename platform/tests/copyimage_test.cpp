// CopyImage of icons and cursors: the same pixels at the same size, doubled pixels at twice
// the size, the hot spot scaled, LR_COPYDELETEORG destroying the original.
#include <gtest/gtest.h>

#include "windows.h"

namespace copyimage_test {  // one unity batch may hold several test files

namespace {

const COLORREF kBack = RGB(10, 100, 200);
// 4 x 2 pixels: mask bit and picture, every combination that matters.
const int kMask[2][4] = {{1, 1, 0, 1}, {0, 0, 1, 0}};
const COLORREF kImage[2][4] = {{RGB(0, 0, 0), RGB(255, 255, 255), RGB(12, 34, 56), RGB(255, 0, 0)},
                               {RGB(0, 0, 0), RGB(255, 255, 255), RGB(0, 0, 0), RGB(0, 255, 0)}};

HICON MakeIcon() {
  BYTE andBits[4] = {0}, xorBits[24] = {0};
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 4; ++x) {
      if (kMask[y][x]) andBits[y * 2] |= BYTE(0x80 >> x);
      BYTE* c = xorBits + y * 12 + x * 3;
      c[0] = GetBValue(kImage[y][x]);
      c[1] = GetGValue(kImage[y][x]);
      c[2] = GetRValue(kImage[y][x]);
    }
  return CreateIcon(nullptr, 4, 2, 1, 24, andBits, xorBits);
}

// The pixels of the icon drawn at its size over the background.
std::vector<COLORREF> Drawn(HICON icon, int w, int h) {
  HDC dc = CreateCompatibleDC(nullptr);
  HBITMAP bmp = CreateBitmap(w, h, 1, 32, nullptr);
  HGDIOBJ old = SelectObject(dc, bmp);
  HBRUSH br = CreateSolidBrush(kBack);
  RECT r = {0, 0, w, h};
  FillRect(dc, &r, br);
  DeleteObject(br);
  DrawIconEx(dc, 0, 0, icon, w, h, 0, nullptr, DI_NORMAL);
  std::vector<COLORREF> out;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) out.push_back(GetPixel(dc, x, y));
  SelectObject(dc, old);
  DeleteObject(bmp);
  DeleteDC(dc);
  return out;
}

TEST(CopyImage, IconsAndCursorsScaledAndOriginalsDeleted) {
  HICON icon = MakeIcon();
  ASSERT_NE(icon, nullptr);
  HICON same = static_cast<HICON>(CopyImage(icon, IMAGE_ICON, 0, 0, 0));
  ASSERT_NE(same, nullptr);
  EXPECT_EQ(Drawn(same, 4, 2), Drawn(icon, 4, 2));

  HICON twice = static_cast<HICON>(CopyImage(icon, IMAGE_ICON, 8, 4, LR_COPYDELETEORG));
  ASSERT_NE(twice, nullptr);
  int w = 0, h = 0, bits = 0;
  EXPECT_TRUE(PfGetIconSize(twice, &w, &h, &bits));
  EXPECT_EQ(w, 8);
  EXPECT_EQ(h, 4);
  EXPECT_FALSE(PfGetIconSize(icon, &w, &h, &bits));  // the original is gone
  auto px = Drawn(twice, 8, 4);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 8; ++x) {
      const COLORREF want = (kMask[y / 2][x / 2] ? kBack : 0) ^ kImage[y / 2][x / 2];
      EXPECT_EQ(px[y * 8 + x], want) << x << "," << y;
    }

  ICONINFO ii{};
  ASSERT_TRUE(GetIconInfo(same, &ii));
  ii.fIcon = FALSE;
  ii.xHotspot = 2;
  ii.yHotspot = 1;
  HCURSOR cursor = CreateIconIndirect(&ii);
  DeleteObject(ii.hbmMask);
  if (ii.hbmColor) DeleteObject(ii.hbmColor);
  HCURSOR big = static_cast<HCURSOR>(CopyImage(cursor, IMAGE_CURSOR, 8, 4, 0));
  ICONINFO bi{};
  ASSERT_TRUE(GetIconInfo(big, &bi));
  EXPECT_EQ(bi.xHotspot, 4u);
  EXPECT_EQ(bi.yHotspot, 2u);
  DeleteObject(bi.hbmMask);
  if (bi.hbmColor) DeleteObject(bi.hbmColor);
  EXPECT_EQ(CopyImage(same, IMAGE_BITMAP, 0, 0, 0), nullptr);
  for (HICON i : {same, twice, cursor, big}) DestroyIcon(i);
}

}  // namespace

}  // namespace copyimage_test
