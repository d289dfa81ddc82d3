/*
 * Checks the screen round trip and the colour table copy on small packed images built in memory.
 * Pixels are compared by the colour they show and not by index, because the read-back may renumber
 * the table. The round trip and the refusals need a real window, which the fixture creates for
 * each test; the table tests need none. Expected system palettes are fetched from GDI in the test
 * itself.
 */
#include "imagecopy.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "uikit.h"

namespace imagecopy_test {  // one unity batch may hold several test files

namespace {

// A packed DIB: 40-byte header, 2^bits colour entries, rows padded to 4 bytes.
struct Dib {
  // The accessors compute their pointers from this vector at each call, so a copied Dib refers to
  // its own memory and can serve as a snapshot.
  std::vector<BYTE> bytes;
  int stride = 0;
  BITMAPINFOHEADER* header() { return reinterpret_cast<BITMAPINFOHEADER*>(bytes.data()); }
  RGBQUAD* table() { return reinterpret_cast<RGBQUAD*>(bytes.data() + 40); }
  // Pixels follow the full table: at 8 bits they start at 40 + 4 * 256 = 1064.
  BYTE* bits() { return bytes.data() + 40 + 4 * colours(); }
  int colours() { return header()->biBitCount <= 8 ? 1 << header()->biBitCount : 0; }
};

Dib MakeDib(int w, int h, int bits) {
  Dib d;
  // Rounds each row up to whole 32-bit units: 13 pixels of 8 bits are 104 bits, which gives 16
  // bytes; 17 pixels of 1 bit give 4.
  d.stride = ((w * bits + 31) / 32) * 4;
  int colours = bits <= 8 ? 1 << bits : 0;
  d.bytes.assign(40 + 4 * colours + static_cast<size_t>(d.stride) * h, 0);
  BITMAPINFOHEADER* hd = d.header();
  hd->biSize = 40;
  hd->biWidth = w;
  hd->biHeight = h;
  hd->biPlanes = 1;
  hd->biBitCount = static_cast<WORD>(bits);
  return d;
}

// The leftmost pixel sits in the highest bits: the high nibble for even x at 4 bits, bit 7 for x =
// 0 at 1 bit. Other depths than 8 and 4 are read as 1 bit.
int Index(Dib& d, int x, int y) {
  const BYTE* row = d.bits() + d.stride * y;
  int bpp = d.header()->biBitCount;
  if (bpp == 8) return row[x];
  if (bpp == 4) return (x & 1) ? row[x / 2] & 0x0F : row[x / 2] >> 4;
  return (row[x / 8] >> (7 - x % 8)) & 1;
}

COLORREF ColourAt(Dib& d, int x, int y) {
  const RGBQUAD& q = d.table()[Index(d, x, y)];
  return RGB(q.rgbRed, q.rgbGreen, q.rgbBlue);
}

class ImageCopy : public ::testing::Test {
 protected:
  void SetUp() override {
    WNDCLASSA wc;
    std::memset(&wc, 0, sizeof wc);
    wc.lpfnWndProc = DefWindowProcA;
    wc.lpszClassName = "ImageCopyTest";
    // The result is not checked: the class stays registered after the first test, so a later
    // registration fails while the window can still be created.
    RegisterClassA(&wc);
    window_ = CreateWindowExA(0, "ImageCopyTest", "", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100, nullptr,
                              nullptr, nullptr, nullptr);
    ASSERT_NE(window_, nullptr);
  }
  void TearDown() override { DestroyWindow(window_); }
  HWND window_ = nullptr;
};

// On the 24-bit display the picture goes through the screen unchanged: every pixel keeps its
// colour, whatever table the device hands back.
TEST_F(ImageCopy, PaletteImagesSurviveThe24BitScreen) {
  struct Case {
    int bits, w, h;
  };
  // The widths are odd, so that every case has padding bytes at the row ends and the 4-bit and
  // 1-bit rows end inside a byte.
  for (Case c : {Case{8, 13, 7}, Case{4, 9, 5}, Case{1, 17, 3}}) {
    Dib d = MakeDib(c.w, c.h, c.bits);
    // Colours every device table holds: the halftone cube, the VGA colours, black and white.
    static const BYTE kLevels[6] = {0, 51, 102, 153, 204, 255};
    static const RGBQUAD kVga[16] = {
        {0, 0, 0, 0},       {0, 0, 128, 0},   {0, 128, 0, 0},   {0, 128, 128, 0},
        {128, 0, 0, 0},     {128, 0, 128, 0}, {128, 128, 0, 0}, {192, 192, 192, 0},
        {128, 128, 128, 0}, {0, 0, 255, 0},   {0, 255, 0, 0},   {0, 255, 255, 0},
        {255, 0, 0, 0},     {255, 0, 255, 0}, {255, 255, 0, 0}, {255, 255, 255, 0}};
    for (int i = 0; i < d.colours(); ++i) {
      if (c.bits == 8) {
        // 7 and 216 have no common factor, so the first 216 entries visit each cube colour once in
        // a scattered order; the last 40 repeat. Entry 31 gives k = 1, which is blue 51 with no
        // green or red.
        int k = (i * 7) % 216;
        d.table()[i] = RGBQUAD{kLevels[k % 6], kLevels[(k / 6) % 6], kLevels[k / 36], 0};
      } else if (c.bits == 4) {
        // Reversed, so that an index kept without its table would show the wrong colour.
        d.table()[i] = kVga[15 - i];
      } else {
        d.table()[i] = kVga[i == 0 ? 15 : 0];  // white, black: an inverted table
      }
    }
    for (int y = 0; y < c.h; ++y) {
      for (int x = 0; x < c.w; ++x) {
        // Neighbouring pixels differ; with two colours this makes a checkerboard.
        int v = (x * 5 + y * 3) % d.colours();
        BYTE* row = d.bits() + d.stride * y;
        if (c.bits == 8) row[x] = static_cast<BYTE>(v);
        // Combining with OR relies on MakeDib having zeroed the bits.
        if (c.bits == 4) row[x / 2] |= static_cast<BYTE>((x & 1) ? v : v << 4);
        if (c.bits == 1) row[x / 8] |= static_cast<BYTE>(v << (7 - x % 8));
      }
    }
    // The call overwrites both pixels and table, so the comparison needs this copy.
    Dib before = d;
    int liveBefore = kqGetMemoryHandleCount();
    HICON icon = GDI_CopyImage(window_, d.header(), d.bits(), 0, 0, 0);
    ASSERT_NE(icon, nullptr) << c.bits;
    EXPECT_EQ(kqGetMemoryHandleCount(), liveBefore);
    int w = 0, h = 0, bpp = 0;
    ASSERT_TRUE(PfGetIconSize(icon, &w, &h, &bpp));
    EXPECT_EQ(w, c.w);
    EXPECT_EQ(h, c.h);
    // The icon must report the depth of the image, not that of the display.
    EXPECT_EQ(bpp, c.bits);
    for (int y = 0; y < c.h; ++y)
      for (int x = 0; x < c.w; ++x)
        ASSERT_EQ(ColourAt(d, x, y), ColourAt(before, x, y)) << c.bits << " " << x << "," << y;
    EXPECT_TRUE(DestroyIcon(icon));
  }
}

// Each call has one unacceptable argument. The zero width comes last because it spoils the header
// the other calls use.
TEST_F(ImageCopy, RefusesWhatItCannotCopy) {
  Dib rgb = MakeDib(4, 4, 24);
  EXPECT_EQ(GDI_CopyImage(window_, rgb.header(), rgb.bits(), 0, 0, 0), nullptr);
  Dib d = MakeDib(4, 4, 8);
  EXPECT_EQ(GDI_CopyImage(nullptr, d.header(), d.bits(), 0, 0, 0), nullptr);
  EXPECT_EQ(GDI_CopyImage(window_, nullptr, d.bits(), 0, 0, 0), nullptr);
  EXPECT_EQ(GDI_CopyImage(window_, d.header(), nullptr, 0, 0, 0), nullptr);
  d.header()->biWidth = 0;
  EXPECT_EQ(GDI_CopyImage(window_, d.header(), d.bits(), 0, 0, 0), nullptr);
}

TEST(CopyColorTable, ByDestinationDepth) {
  Dib src8 = MakeDib(1, 1, 8), src24 = MakeDib(1, 1, 24), src4 = MakeDib(1, 1, 4);
  // Nonzero reserved bytes let the byte comparison show that the fourth byte is copied as well.
  for (int i = 0; i < 256; ++i) src8.table()[i] = RGBQUAD{BYTE(i), BYTE(255 - i), 7, 9};
  for (int i = 0; i < 16; ++i) src4.table()[i] = RGBQUAD{BYTE(i * 16), 1, 2, 3};

  Dib d8 = MakeDib(1, 1, 8);
  EXPECT_EQ(GDI_CopyColorTable(src8.header(), d8.header()), 1);
  EXPECT_EQ(std::memcmp(d8.table(), src8.table(), 1024), 0);

  // The table still holds the entries of the previous call, so all 256 must be replaced to pass.
  EXPECT_EQ(GDI_CopyColorTable(src24.header(), d8.header()), 1);
  HPALETTE halftone = CreateHalftonePalette(nullptr);
  PALETTEENTRY pe[256];
  ASSERT_EQ(GetPaletteEntries(halftone, 0, 256, pe), 256u);
  DeleteObject(halftone);
  for (int i = 0; i < 256; ++i) {
    EXPECT_EQ(d8.table()[i].rgbRed, pe[i].peRed);
    EXPECT_EQ(d8.table()[i].rgbGreen, pe[i].peGreen);
    EXPECT_EQ(d8.table()[i].rgbBlue, pe[i].peBlue);
  }

  Dib d4 = MakeDib(1, 1, 4);
  EXPECT_EQ(GDI_CopyColorTable(src4.header(), d4.header()), 1);
  EXPECT_EQ(std::memcmp(d4.table(), src4.table(), 64), 0);
  EXPECT_EQ(GDI_CopyColorTable(src8.header(), d4.header()), 1);
  ASSERT_EQ(GetPaletteEntries(static_cast<HPALETTE>(GetStockObject(DEFAULT_PALETTE)), 0, 16, pe),
            16u);
  for (int i = 0; i < 16; ++i) {
    EXPECT_EQ(d4.table()[i].rgbRed, pe[i].peRed);
    EXPECT_EQ(d4.table()[i].rgbReserved, pe[i].peFlags);
  }

  Dib d1 = MakeDib(1, 1, 1);
  // Filled with other values first, to show that black is really written, reserved byte included.
  d1.table()[0] = RGBQUAD{5, 5, 5, 5};
  EXPECT_EQ(GDI_CopyColorTable(src8.header(), d1.header()), 1);
  EXPECT_EQ(d1.table()[0].rgbRed | d1.table()[0].rgbReserved, 0);
  EXPECT_EQ(d1.table()[1].rgbBlue, 255);

  Dib d24 = MakeDib(1, 1, 24);
  std::vector<BYTE> copy = d24.bytes;
  // A destination without a table reports success and not one byte of it may change.
  EXPECT_EQ(GDI_CopyColorTable(src8.header(), d24.header()), 1);
  EXPECT_EQ(d24.bytes, copy);
  EXPECT_EQ(GDI_CopyColorTable(nullptr, d8.header()), 0);
  EXPECT_EQ(GDI_CopyColorTable(src8.header(), nullptr), 0);
}

}  // namespace

}  // namespace imagecopy_test
