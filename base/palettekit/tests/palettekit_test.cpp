/*
 * Checks the palette and bitmap header functions against real GDI objects. Tables with a
 * predictable colour per index are turned into palettes, then read back either straight through
 * GDI, which shows the flags, or through the library's own reader, which shows the table layout.
 * The cases cover sizes by kind, clipping, growth, both entry sizes and a header left alone on
 * failure. Each test deletes the GDI objects it made.
 */
#include "palettekit.h"

#include <gtest/gtest.h>

#include <vector>

#include "uikit.h"

namespace palettekit_test {  // one unity batch may hold several test files

namespace {

// Blue, green and red follow different rules, so swapped channels or a wrong step show up. Green
// wraps at a byte: index 86 gives 258, stored as 2. The reserved byte is 0x77, a value that must
// not turn up in palette flags or in tables read back.
std::vector<BYTE> Table(int n, int entrySize) {
  const size_t step = entrySize == 3 ? 3 : 4;
  std::vector<BYTE> t(static_cast<size_t>(n) * step, 0);
  for (int i = 0; i < n; ++i) {
    t[i * step + 0] = static_cast<BYTE>(i);        // blue
    t[i * step + 1] = static_cast<BYTE>(i * 3);    // green
    t[i * step + 2] = static_cast<BYTE>(255 - i);  // red
    if (step == 4) t[i * step + 3] = 0x77;
  }
  return t;
}

// Reads through GDI itself, since GDI_GetPaletteEntries drops peFlags and the padding test needs
// them.
std::vector<PALETTEENTRY> Entries(HPALETTE p) {
  WORD count = 0;
  GetObjectA(p, sizeof count, &count);
  std::vector<PALETTEENTRY> e(count);
  GetPaletteEntries(p, 0, count, e.data());
  return e;
}

TEST(CreatePalette, KindEightPadsWithExplicitBlack) {
  auto t = Table(20, 4);
  HPALETTE p = GDI_CreatePalette(8, 20, 4, t.data());
  ASSERT_NE(p, nullptr);
  auto e = Entries(p);
  ASSERT_EQ(e.size(), 256u);
  for (int i = 0; i < 20; ++i) {
    EXPECT_EQ(e[i].peRed, 255 - i);
    EXPECT_EQ(e[i].peGreen, i * 3);
    EXPECT_EQ(e[i].peBlue, i);
    EXPECT_EQ(e[i].peFlags, PC_RESERVED);
  }
  for (int i = 20; i < 256; ++i) {
    EXPECT_EQ(e[i].peRed | e[i].peGreen | e[i].peBlue, 0);
    EXPECT_EQ(e[i].peFlags, PC_EXPLICIT);
  }
  DeleteObject(p);
}

TEST(CreatePalette, SizesByKind) {
  auto t = Table(256, 4);
  struct Case {
    int kind, count;
    int entries;
  };
  // An expected 0 stands for a null palette. Kind 1 holds 2 entries even when 256 are offered,
  // kind 4 pads 3 up to 16, kinds 2 and 24 are refused, and 0x10005 is cut to its low 16 bits, 5.
  const Case cases[] = {{0, 216, 216}, {1, 256, 2}, {4, 3, 16},  {8, 256, 256},
                        {0, 0, 0},     {2, 16, 0},  {24, 16, 0}, {0, 0x10005, 5}};
  for (const Case& c : cases) {
    HPALETTE p = GDI_CreatePalette(c.kind, c.count, 4, t.data());
    if (c.entries == 0) {
      EXPECT_EQ(p, nullptr) << c.kind;
      continue;
    }
    ASSERT_NE(p, nullptr) << c.kind;
    EXPECT_EQ(GDI_GetPaletteEntries(p, 0, 0, 4, nullptr), c.entries) << c.kind;
    DeleteObject(p);
  }
}

TEST(PaletteEntries, ReadClipsAndWritesReservedZero) {
  auto t = Table(256, 4);
  HPALETTE p = GDI_CreatePalette(8, 256, 4, t.data());
  ASSERT_NE(p, nullptr);
  // With a null table the range is ignored, so the answer is the full 256.
  EXPECT_EQ(GDI_GetPaletteEntries(p, 250, 10, 4, nullptr), 256);
  // The 0xEE filling shows which bytes the read has touched.
  std::vector<BYTE> out(10 * 4, 0xEE);
  EXPECT_EQ(GDI_GetPaletteEntries(p, 250, 10, 4, out.data()), 6);
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(out[i * 4 + 0], t[(250 + i) * 4 + 0]);
    EXPECT_EQ(out[i * 4 + 1], t[(250 + i) * 4 + 1]);
    EXPECT_EQ(out[i * 4 + 2], t[(250 + i) * 4 + 2]);
    EXPECT_EQ(out[i * 4 + 3], 0);
  }
  EXPECT_EQ(out[6 * 4], 0xEE);  // nothing beyond the palette's end
  EXPECT_EQ(GDI_GetPaletteEntries(p, 256, 1, 4, out.data()), 0);
  DeleteObject(p);
}

TEST(PaletteEntries, SetGrowsAndUsesThreeByteEntries) {
  // Taken before any call so that the last check proves each work buffer taken through kqAlloc was
  // freed again.
  int before = kqGetMemoryHandleCount();
  auto t = Table(256, 4);
  HPALETTE p = GDI_CreatePalette(8, 256, 4, t.data());
  ASSERT_NE(p, nullptr);
  auto packed = Table(10, 3);
  EXPECT_EQ(GDI_SetPaletteEntries(p, 250, 10, 3, packed.data(), 0), 6);  // no growth: clipped
  EXPECT_EQ(GDI_SetPaletteEntries(p, 250, 10, 3, packed.data(), 1), 10);
  EXPECT_EQ(GDI_GetPaletteEntries(p, 0, 0, 4, nullptr), 260);
  std::vector<BYTE> back(10 * 3);
  EXPECT_EQ(GDI_GetPaletteEntries(p, 250, 10, 3, back.data()), 10);
  EXPECT_EQ(back, packed);
  // A count of 0 is turned down before any resizing, even with grow set.
  EXPECT_EQ(GDI_SetPaletteEntries(p, 0, 0, 4, t.data(), 1), 0);
  EXPECT_NE(GDI_AnimatePalette(p, 0, 4, 0, t.data(), 0), 0);  // entry size 0 = 4-byte entries
  std::vector<BYTE> four(4 * 4);
  GDI_GetPaletteEntries(p, 0, 4, 4, four.data());
  for (int i = 0; i < 4; ++i) EXPECT_EQ(four[i * 4 + 2], t[i * 4 + 2]);
  DeleteObject(p);
  EXPECT_EQ(kqGetMemoryHandleCount(), before);
}

TEST(HeaderDIB, DescribesBitmap) {
  HBITMAP bm = CreateBitmap(33, 7, 1, 1, nullptr);
  ASSERT_NE(bm, nullptr);
  BITMAPINFOHEADER h;
  ASSERT_EQ(GDI_GetHeaderDIB(bm, &h), 1);
  EXPECT_EQ(h.biSize, 40u);
  EXPECT_EQ(h.biWidth, 33);
  EXPECT_EQ(h.biHeight, 7);
  EXPECT_EQ(h.biPlanes, 1);
  EXPECT_EQ(h.biBitCount, 1);
  EXPECT_EQ(h.biSizeImage, 8u * 7u);  // two DWORDs per row
  EXPECT_EQ(h.biClrUsed, 0u);
  DeleteObject(bm);
  // Only biSize is set, as a marker that must survive the failing call.
  BITMAPINFOHEADER untouched;
  untouched.biSize = 123;
  EXPECT_EQ(GDI_GetHeaderDIB(bm, &untouched), 0);  // deleted handle
  EXPECT_EQ(untouched.biSize, 123u);
}

}  // namespace

}  // namespace palettekit_test
