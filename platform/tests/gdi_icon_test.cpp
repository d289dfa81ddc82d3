// Icon drawing: DrawIcon / DrawIconEx (AND mask then XOR image, stretched, one part alone,
// flicker-free over a brush), GetIconInfo / CreateIconIndirect / CopyIcon, the standard icons.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include <windows.h>

namespace {

const COLORREF kBack = RGB(10, 100, 200);

// A 4 x 2 icon, 24 bits per pixel: every mask/image combination that matters.
struct Px {
  int mask;
  COLORREF image;
};
const Px kPixels[2][4] = {
    {{1, RGB(0, 0, 0)}, {1, RGB(255, 255, 255)}, {0, RGB(12, 34, 56)}, {1, RGB(255, 0, 0)}},
    {{0, RGB(0, 0, 0)}, {0, RGB(255, 255, 255)}, {1, RGB(0, 0, 0)}, {0, RGB(0, 255, 0)}},
};

// What the platform gives: the background ANDed with the mask, then XORed with the image.
COLORREF Expected(const Px& p, COLORREF back) { return (p.mask ? back : 0) ^ p.image; }

HICON MakeTestIcon() {
  BYTE andBits[2 * 2] = {0};  // WORD-aligned rows
  BYTE xorBits[12 * 2] = {0};
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 4; ++x) {
      const Px& p = kPixels[y][x];
      if (p.mask) andBits[y * 2] |= BYTE(0x80 >> x);
      BYTE* c = xorBits + y * 12 + x * 3;  // blue, green, red
      c[0] = GetBValue(p.image);
      c[1] = GetGValue(p.image);
      c[2] = GetRValue(p.image);
    }
  return CreateIcon(nullptr, 4, 2, 1, 24, andBits, xorBits);
}

class IconDraw : public ::testing::Test {
 protected:
  void SetUp() override {
    dc = CreateCompatibleDC(nullptr);
    bmp = CreateBitmap(40, 40, 1, 32, nullptr);
    old = SelectObject(dc, bmp);
    Fill(kBack);
  }
  void TearDown() override {
    SelectObject(dc, old);
    DeleteObject(bmp);
    DeleteDC(dc);
  }
  void Fill(COLORREF c) {
    HBRUSH br = CreateSolidBrush(c);
    RECT r = {0, 0, 40, 40};
    FillRect(dc, &r, br);
    DeleteObject(br);
  }
  HDC dc = nullptr;
  HBITMAP bmp = nullptr;
  HGDIOBJ old = nullptr;
};

TEST_F(IconDraw, MaskThenImageGivesExactPixels) {
  HICON icon = MakeTestIcon();
  ASSERT_NE(icon, nullptr);
  ASSERT_TRUE(DrawIconEx(dc, 3, 5, icon, 0, 0, 0, nullptr, DI_NORMAL));
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 4; ++x)
      EXPECT_EQ(GetPixel(dc, 3 + x, 5 + y), Expected(kPixels[y][x], kBack)) << x << "," << y;
  // Transparent, inverted and opaque are what the table gives.
  EXPECT_EQ(GetPixel(dc, 3, 5), kBack);
  EXPECT_EQ(GetPixel(dc, 4, 5), RGB(245, 155, 55));
  EXPECT_EQ(GetPixel(dc, 5, 5), RGB(12, 34, 56));
  // Nothing outside the icon is touched.
  EXPECT_EQ(GetPixel(dc, 2, 5), kBack);
  EXPECT_EQ(GetPixel(dc, 7, 5), kBack);
  EXPECT_EQ(GetPixel(dc, 3, 7), kBack);

  // DrawIcon is the same at the icon's own size.
  Fill(kBack);
  ASSERT_TRUE(DrawIcon(dc, 0, 0, icon));
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 4; ++x) EXPECT_EQ(GetPixel(dc, x, y), Expected(kPixels[y][x], kBack));
  EXPECT_TRUE(DestroyIcon(icon));
}

TEST_F(IconDraw, StretchedAndPartsAlone) {
  HICON icon = MakeTestIcon();
  ASSERT_NE(icon, nullptr);
  // Three times as wide, twice as tall: every source pixel becomes a 3 x 2 block.
  ASSERT_TRUE(DrawIconEx(dc, 1, 1, icon, 12, 4, 0, nullptr, DI_NORMAL));
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 12; ++x)
      EXPECT_EQ(GetPixel(dc, 1 + x, 1 + y), Expected(kPixels[y / 2][x / 3], kBack)) << x << "," << y;
  EXPECT_EQ(GetPixel(dc, 13, 1), kBack);
  EXPECT_EQ(GetPixel(dc, 1, 5), kBack);

  struct Case {
    UINT flags;
    COLORREF (*want)(const Px&);
  } cases[] = {
      {DI_MASK, [](const Px& p) -> COLORREF { return p.mask ? RGB(255, 255, 255) : RGB(0, 0, 0); }},
      {DI_IMAGE, [](const Px& p) -> COLORREF { return p.image; }},
  };
  for (const Case& c : cases) {
    Fill(kBack);
    ASSERT_TRUE(DrawIconEx(dc, 0, 0, icon, 0, 0, 0, nullptr, c.flags));
    for (int y = 0; y < 2; ++y)
      for (int x = 0; x < 4; ++x)
        EXPECT_EQ(GetPixel(dc, x, y), c.want(kPixels[y][x])) << c.flags << ":" << x << "," << y;
  }

  // Flicker-free drawing: transparent pixels show the brush, not what was there.
  Fill(kBack);
  HBRUSH br = CreateSolidBrush(RGB(0, 200, 0));
  ASSERT_TRUE(DrawIconEx(dc, 0, 0, icon, 0, 0, 0, br, DI_NORMAL));
  DeleteObject(br);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 4; ++x) EXPECT_EQ(GetPixel(dc, x, y), Expected(kPixels[y][x], RGB(0, 200, 0)));

  EXPECT_FALSE(DrawIconEx(dc, 0, 0, icon, 0, 0, 0, nullptr, 0));
  EXPECT_TRUE(DestroyIcon(icon));
  EXPECT_FALSE(DrawIconEx(dc, 0, 0, icon, 0, 0, 0, nullptr, DI_NORMAL));
  EXPECT_FALSE(DrawIcon(dc, 0, 0, nullptr));
}

TEST_F(IconDraw, IconInfoRoundTripsAndCopies) {
  HICON icon = MakeTestIcon();
  ASSERT_NE(icon, nullptr);
  ICONINFO ii{};
  ASSERT_TRUE(GetIconInfo(icon, &ii));
  EXPECT_TRUE(ii.fIcon);
  ASSERT_NE(ii.hbmMask, nullptr);
  ASSERT_NE(ii.hbmColor, nullptr);
  BITMAP bm{};
  ASSERT_TRUE(GetObjectA(ii.hbmMask, sizeof bm, &bm));
  EXPECT_EQ(bm.bmWidth, 4);
  EXPECT_EQ(bm.bmHeight, 2);
  EXPECT_EQ(bm.bmBitsPixel, 1);
  // The copies hold the mask and the image.
  HDC mem = CreateCompatibleDC(nullptr);
  HGDIOBJ prev = SelectObject(mem, ii.hbmColor);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 4; ++x) EXPECT_EQ(GetPixel(mem, x, y), kPixels[y][x].image);
  SelectObject(mem, ii.hbmMask);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 4; ++x)
      EXPECT_EQ(GetPixel(mem, x, y), kPixels[y][x].mask ? RGB(255, 255, 255) : RGB(0, 0, 0));
  SelectObject(mem, prev);
  DeleteDC(mem);

  HICON rebuilt = CreateIconIndirect(&ii);
  HICON copy = CopyIcon(icon);
  DeleteObject(ii.hbmMask);
  DeleteObject(ii.hbmColor);
  ASSERT_NE(rebuilt, nullptr);
  ASSERT_NE(copy, nullptr);
  EXPECT_TRUE(DestroyIcon(icon));  // the copies stand alone
  for (HICON h : {rebuilt, copy}) {
    Fill(kBack);
    ASSERT_TRUE(DrawIcon(dc, 0, 0, h));
    for (int y = 0; y < 2; ++y)
      for (int x = 0; x < 4; ++x) EXPECT_EQ(GetPixel(dc, x, y), Expected(kPixels[y][x], kBack));
    EXPECT_TRUE(DestroyIcon(h));
  }

  // A monochrome icon: no colour bitmap, the image below the mask.
  BYTE andBits[2] = {0xF0, 0}, xorBits[2] = {0xCC, 0};  // 8 x 1
  HICON mono = CreateIcon(nullptr, 8, 1, 1, 1, andBits, xorBits);
  ASSERT_NE(mono, nullptr);
  ASSERT_TRUE(GetIconInfo(mono, &ii));
  EXPECT_EQ(ii.hbmColor, nullptr);
  ASSERT_TRUE(GetObjectA(ii.hbmMask, sizeof bm, &bm));
  EXPECT_EQ(bm.bmHeight, 2);
  HICON monoCopy = CreateIconIndirect(&ii);
  DeleteObject(ii.hbmMask);
  ASSERT_NE(monoCopy, nullptr);
  Fill(kBack);
  ASSERT_TRUE(DrawIcon(dc, 0, 0, monoCopy));
  for (int x = 0; x < 8; ++x) {
    COLORREF base = (0xF0 >> (7 - x)) & 1 ? kBack : 0;
    COLORREF img = (0xCC >> (7 - x)) & 1 ? RGB(255, 255, 255) : 0;
    EXPECT_EQ(GetPixel(dc, x, 0), base ^ img) << x;
  }
  EXPECT_TRUE(DestroyIcon(mono));
  EXPECT_TRUE(DestroyIcon(monoCopy));
  EXPECT_FALSE(GetIconInfo(nullptr, &ii));
  ICONINFO none{};
  EXPECT_EQ(CreateIconIndirect(&none), nullptr);
}

// The standard icons' pictures: a few pixels that identify each one, over grey.
TEST_F(IconDraw, StandardIconsArePictures) {
  auto isRed = [](COLORREF c) { return GetRValue(c) >= 192 && GetGValue(c) <= 64 && GetBValue(c) <= 64; };
  auto isBlue = [](COLORREF c) { return GetBValue(c) >= 160 && GetRValue(c) <= 64; };
  const COLORREF grey = RGB(128, 128, 128);
  struct Probe {
    LPCSTR id;
    int x, y;
    std::function<bool(COLORREF)> ok;
  } probes[] = {
      {IDI_HAND, 16, 4, isRed},
      {IDI_HAND, 16, 16, [](COLORREF c) { return c == RGB(255, 255, 255); }},
      {IDI_QUESTION, 5, 16, [](COLORREF c) { return c == RGB(255, 255, 255); }},
      {IDI_QUESTION, 15, 9, isBlue},
      {IDI_EXCLAMATION, 16, 27, [](COLORREF c) { return GetRValue(c) > 200 && GetGValue(c) > 180 && GetBValue(c) < 64; }},
      {IDI_EXCLAMATION, 15, 13, [](COLORREF c) { return c == RGB(0, 0, 0); }},
      {IDI_ASTERISK, 5, 16, [](COLORREF c) { return c == RGB(255, 255, 255); }},
      {IDI_ASTERISK, 15, 9, isBlue},
      {IDI_APPLICATION, 16, 20, [](COLORREF c) { return c == RGB(255, 255, 255); }},
  };
  for (const Probe& p : probes) {
    Fill(grey);
    HICON icon = LoadIconA(nullptr, p.id);
    ASSERT_NE(icon, nullptr);
    int w = 0, h = 0;
    ASSERT_TRUE(PfGetIconSize(icon, &w, &h, nullptr));
    EXPECT_EQ(w, 32);
    EXPECT_EQ(h, 32);
    ASSERT_TRUE(DrawIcon(dc, 0, 0, icon));
    EXPECT_TRUE(p.ok(GetPixel(dc, p.x, p.y))) << reinterpret_cast<uintptr_t>(p.id) << " at " << p.x << "," << p.y;
    EXPECT_EQ(GetPixel(dc, 0, 0), grey);  // the corners are transparent
    EXPECT_EQ(GetPixel(dc, 31, 0), grey);
  }
}

}  // namespace
