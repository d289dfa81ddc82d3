// Bitmaps loaded from the program's own resource table.
#include <gtest/gtest.h>

#include "windows.h"

namespace gdi_loadbitmap_test {  // one unity batch may hold several test files

namespace {

// A 3 x 2 picture, 8 bits, two colours (biClrUsed 2), rows bottom-up padded to 4 bytes:
// bottom row red red blue, top row blue red red.
const unsigned char kPicture[] = {
    40, 0, 0, 0, 3, 0, 0, 0, 2, 0, 0, 0, 1, 0, 8, 0, 0, 0,   0, 0,   8, 0, 0, 0, 0,
    0,  0, 0, 0, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 255, 0, 255, 0, 0, 0,  // entry 0 red, entry
                                                                               // 1 blue (blue,
                                                                               // green, red,
                                                                               // reserved)
    0,  0, 1, 0,                                                               // bottom row
    1,  0, 0, 0,                                                               // top row
};
const unsigned char kCut[] = {40, 0, 0, 0, 3, 0, 0, 0, 2, 0, 0, 0, 1, 0, 8, 0};

const PF_RESOURCE_ENTRY kBitmaps[] = {
    {RT_BITMAP, MAKEINTRESOURCE(130), kPicture, sizeof kPicture},
    {RT_BITMAP, "CUT", kCut, sizeof kCut},
    {RT_BITMAP, "SHORTROWS", kPicture, sizeof kPicture - 2},
};
PF_RESOURCE_TABLE(kBitmaps);

TEST(LoadBitmap, PackedDibFromTheProgramsResources) {
  HBITMAP bmp = LoadBitmapA(nullptr, MAKEINTRESOURCE(130));
  ASSERT_NE(bmp, nullptr);
  BITMAP info{};
  ASSERT_GT(GetObjectA(bmp, sizeof info, &info), 0);
  EXPECT_EQ(info.bmWidth, 3);
  EXPECT_EQ(info.bmHeight, 2);
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, bmp);
  const COLORREF red = RGB(255, 0, 0), blue = RGB(0, 0, 255);
  EXPECT_EQ(GetPixel(dc, 0, 0), blue);  // top row
  EXPECT_EQ(GetPixel(dc, 1, 0), red);
  EXPECT_EQ(GetPixel(dc, 2, 0), red);
  EXPECT_EQ(GetPixel(dc, 0, 1), red);  // bottom row
  EXPECT_EQ(GetPixel(dc, 2, 1), blue);
  SelectObject(dc, old);
  DeleteDC(dc);
  DeleteObject(bmp);
}

TEST(LoadBitmap, MissingOrDamagedResourcesFail) {
  SetLastError(0);
  EXPECT_EQ(LoadBitmapA(nullptr, MAKEINTRESOURCE(131)), nullptr);
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_RESOURCE_NAME_NOT_FOUND);
  EXPECT_EQ(LoadBitmapA(nullptr, "CUT"), nullptr);
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_DATA);
  EXPECT_EQ(LoadBitmapA(nullptr, "shortrows"), nullptr);
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_DATA);
}

}  // namespace

}  // namespace gdi_loadbitmap_test
