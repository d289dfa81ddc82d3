// DIBs to devices at every bit depth, raster operations, monochrome conversions and the XOR
// focus rectangle.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

#include "gdi_support.h"
#include "windows.h"

namespace gdi_blit_test {  // one unity batch may hold several test files

using pftest::Canvas;
using pftest::Dib;

namespace {

// Checks blits by drawing pictures whose pixels can be computed again from their coordinates, then
// comparing what landed with that formula, so the expected image is seldom stored. For the depth
// tests, MakeDib encodes a small pattern at a given depth and row order, a GDI call draws it onto
// a Canvas, and ColorAt says what each canvas pixel should be. The raster operation tests write
// pseudo-random pixels from Px straight into bitmap memory instead, and the bitmap tests take
// pixels through GDI and back. Tests share the constants and helpers but no mutable state, so they
// can run in any order.
const COLORREF kColors[8] = {RGB(0, 0, 0),     RGB(255, 0, 0),    RGB(0, 255, 0),
                             RGB(0, 0, 255),   RGB(255, 255, 0),  RGB(0, 255, 255),
                             RGB(255, 0, 255), RGB(255, 255, 255)};
// Colour table of the 1-bit pictures: a 0 bit is red, a 1 bit is blue. Neither is black or white,
// so a drawn pixel can't be mistaken for the white canvas.
const COLORREF kTwo[2] = {RGB(255, 0, 0), RGB(0, 0, 255)};

// At 24 bits a row is 5 * 3 = 15 bytes padded to 16, and at 8 bits 5 padded to 8, so code that
// ignores the stride reads the wrong pixels from the second row on.
constexpr int kW = 5, kH = 3;  // odd width: rows are padded

// Size of the pattern's palette, not of the depth's full range: 4- and 8-bit pictures use eight
// entries too.
int Colors(int bpp) { return bpp == 1 ? 2 : 8; }
// Diagonal pattern: one step right adds 1 and one row down adds 2, modulo the palette size. At
// eight colours (4, 1) gives 6 and (4, 2) wraps from 8 to 0. At two colours the row term drops
// out, leaving vertical stripes.
int IndexAt(int bpp, int x, int y) { return (x + 2 * y) % Colors(bpp); }
// The single source of expected colours, so it must stay in step with MakeDib. Depths above 8 bits
// have no table but take the same eight colours. Their channels are all 0 or 255, so they survive
// the 5-bit channels of a 16-bit DIB: 255 is stored as 31 and is expected back as 255.
COLORREF ColorAt(int bpp, int x, int y) {
  return bpp == 1 ? kTwo[IndexAt(bpp, x, y)] : kColors[IndexAt(bpp, x, y)];
}

// A kW x kH DIB of `bpp` bits whose pixel (x, y) (from the top) is ColorAt(bpp, x, y).
Dib MakeDib(int bpp, bool topDown) {
  int colors = bpp <= 8 ? Colors(bpp) : 0;
  // A negative height marks a top-down DIB, as in BITMAPINFOHEADER. The loop below addresses rows
  // from the top through RowTop, so the same picture results in either order.
  Dib d(kW, topDown ? -kH : kH, bpp, colors);
  for (int i = 0; i < colors; ++i) d.SetColor(i, bpp == 1 ? kTwo[i] : kColors[i]);
  for (int y = 0; y < kH; ++y) {
    uint8_t* row = d.RowTop(y);
    for (int x = 0; x < kW; ++x) {
      int idx = IndexAt(bpp, x, y);
      COLORREF c = ColorAt(bpp, x, y);
      switch (bpp) {
        case 1:
          // The leftmost pixel is the highest bit: x = 0 goes to bit 7 and x = 4 to bit 3. The OR
          // needs a row that starts out zeroed.
          row[x / 8] |= uint8_t(idx << (7 - x % 8));
          break;
        case 4:
          // Two pixels share a byte, the left one in the high nibble: x = 2 is the high half of
          // byte 1, x = 3 its low half.
          row[x / 2] |= uint8_t(x % 2 ? idx : idx << 4);
          break;
        case 8:
          row[x] = uint8_t(idx);
          break;
        case 16: {
          // An uncompressed 16-bit DIB is 5-5-5 with red on top and the highest bit unused. Pure
          // red becomes 31 << 10 = 0x7C00, stored low byte first as 00 7C.
          uint16_t v =
              uint16_t((GetRValue(c) >> 3) << 10 | (GetGValue(c) >> 3) << 5 | (GetBValue(c) >> 3));
          row[2 * x] = uint8_t(v);
          row[2 * x + 1] = uint8_t(v >> 8);
          break;
        }
        case 24:
          // DIB pixels are stored blue, green, red, the reverse of the byte order in a COLORREF.
          row[3 * x] = GetBValue(c);
          row[3 * x + 1] = GetGValue(c);
          row[3 * x + 2] = GetRValue(c);
          break;
        default:
          // The fourth byte is left as it was; it carries no colour.
          row[4 * x] = GetBValue(c);
          row[4 * x + 1] = GetGValue(c);
          row[4 * x + 2] = GetRValue(c);
          break;
      }
    }
  }
  return d;
}

// The tests unpack this with structured bindings, which go by position, so the field order
// matters.
struct DibCase {
  int bpp;
  bool topDown;
};
class DibToDevice : public ::testing::TestWithParam<DibCase> {};

TEST_P(DibToDevice, StretchDIBitsCopiesPixelExactly) {
  auto [bpp, topDown] = GetParam();
  Dib d = MakeDib(bpp, topDown);
  Canvas c(12, 8);
  // The return value is the number of scan lines copied, not a BOOL.
  ASSERT_EQ(StretchDIBits(c.dc, 2, 1, kW, kH, 0, 0, kW, kH, d.bits.data(), d.bmi(), DIB_RGB_COLORS,
                          SRCCOPY),
            kH);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 12; ++x) {
      // Outside the 5 x 3 target at (2, 1) the canvas must still be white, which catches a copy
      // that writes padding or runs over an edge.
      bool inside = x >= 2 && x < 2 + kW && y >= 1 && y < 1 + kH;
      EXPECT_EQ(c.At(x, y), inside ? ColorAt(bpp, x - 2, y - 1) : RGB(255, 255, 255))
          << x << "," << y;
    }
}

TEST_P(DibToDevice, StretchDIBitsDoublesEveryPixel) {
  auto [bpp, topDown] = GetParam();
  Dib d = MakeDib(bpp, topDown);
  Canvas c(2 * kW, 2 * kH);
  // COLORONCOLOR repeats source pixels without blending, so the comparison can be exact: target
  // (5, 3) must equal source (2, 1).
  SetStretchBltMode(c.dc, COLORONCOLOR);
  StretchDIBits(c.dc, 0, 0, 2 * kW, 2 * kH, 0, 0, kW, kH, d.bits.data(), d.bmi(), DIB_RGB_COLORS,
                SRCCOPY);
  for (int y = 0; y < 2 * kH; ++y)
    for (int x = 0; x < 2 * kW; ++x)
      EXPECT_EQ(c.At(x, y), ColorAt(bpp, x / 2, y / 2)) << x << "," << y;
}

TEST_P(DibToDevice, SourceOffsetsCountFromTheDibOrigin) {
  // The origin of a bottom-up DIB is its lower-left corner, of a top-down DIB its upper-left.
  auto [bpp, topDown] = GetParam();
  Dib d = MakeDib(bpp, topDown);
  Canvas c(3, 2);
  StretchDIBits(c.dc, 0, 0, 3, 2, 1, 0, 3, 2, d.bits.data(), d.bmi(), DIB_RGB_COLORS, SRCCOPY);
  // Source y = 0 with a height of 2 means the two lowest rows of a bottom-up DIB, which are rows 1
  // and 2 counted from the top (kH - 2 = 1), but rows 0 and 1 of a top-down one.
  int firstRow = topDown ? 0 : kH - 2;
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 3; ++x)
      EXPECT_EQ(c.At(x, y), ColorAt(bpp, 1 + x, firstRow + y)) << x << "," << y;
}

TEST_P(DibToDevice, MirroredDestinationFlipsTheImage) {
  auto [bpp, topDown] = GetParam();
  Dib d = MakeDib(bpp, topDown);
  Canvas c(kW, kH);
  // A negative width draws leftwards from x = kW, covering columns 4 down to 0, so target column 0
  // shows source column 4.
  StretchDIBits(c.dc, kW, 0, -kW, kH, 0, 0, kW, kH, d.bits.data(), d.bmi(), DIB_RGB_COLORS,
                SRCCOPY);
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) EXPECT_EQ(c.At(x, y), ColorAt(bpp, kW - 1 - x, y));
}

TEST_P(DibToDevice, SetDIBitsToDeviceCopiesTheScansItIsGiven) {
  auto [bpp, topDown] = GetParam();
  Dib d = MakeDib(bpp, topDown);
  Canvas whole(kW, kH);
  ASSERT_EQ(SetDIBitsToDevice(whole.dc, 0, 0, kW, kH, 0, 0, 0, kH, d.bits.data(), d.bmi(),
                              DIB_RGB_COLORS),
            kH);
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) EXPECT_EQ(whole.At(x, y), ColorAt(bpp, x, y));
  if (topDown) return;
  // Scans 1 and 2 of a bottom-up DIB are its two upper rows; the bottom row stays untouched.
  Canvas part(kW, kH);
  // The bits pointer must address the first scan handed over, not scan 0, hence the added stride.
  // Start scan 1 and a count of 2 then place them as rows 1 and 0 from the top, and the result
  // counts just those two scans.
  ASSERT_EQ(SetDIBitsToDevice(part.dc, 0, 0, kW, kH, 0, 0, 1, 2, d.bits.data() + d.stride, d.bmi(),
                              DIB_RGB_COLORS),
            2);
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x)
      EXPECT_EQ(part.At(x, y), y < 2 ? ColorAt(bpp, x, y) : RGB(255, 255, 255));
  // A source offset: the 2x2 block whose lower-left pixel is (2, 0) in DIB coordinates.
  Canvas off(2, 2);
  // Source y also counts from the bottom here, so the block holds rows kH - 2 and kH - 1 from the
  // top, columns 2 and 3.
  SetDIBitsToDevice(off.dc, 0, 0, 2, 2, 2, 0, 0, kH, d.bits.data(), d.bmi(), DIB_RGB_COLORS);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 2; ++x) EXPECT_EQ(off.At(x, y), ColorAt(bpp, 2 + x, kH - 2 + y));
}

TEST_P(DibToDevice, ClippedCopiesTouchOnlyWhatTheSourceCoversInsideTheClip) {
  // Destination starting left of the canvas, two columns wider than the DIB, under a clip
  // rectangle; then the same picture blitted on from a memory DC, shifted past its edge.
  auto [bpp, topDown] = GetParam();
  Dib d = MakeDib(bpp, topDown);
  Canvas c(6, 5);
  IntersectClipRect(c.dc, 1, 0, 5, 5);
  SetDIBitsToDevice(c.dc, -1, 1, kW + 2, kH, 0, 0, 0, kH, d.bits.data(), d.bmi(), DIB_RGB_COLORS);
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 6; ++x) {
      int sx = x + 1, sy = y - 1;
      // The clip admits x 1..4, and sx < kW stops at x = 3. Column 4 lies inside both the clip and
      // the 7-wide target, but would need source column 5, which doesn't exist, so it stays white.
      bool drawn = x >= 1 && x < 5 && sx < kW && sy >= 0 && sy < kH;
      EXPECT_EQ(c.At(x, y), drawn ? ColorAt(bpp, sx, sy) : RGB(255, 255, 255)) << x << "," << y;
    }
  Canvas to(6, 5);
  BitBlt(to.dc, 2, -1, 6, 5, c.dc, 0, 0, SRCCOPY);
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 6; ++x) {
      // The target origin (2, -1) maps target (x, y) to source (x - 2, y + 1). Source row 0 falls
      // off the top, and target row 4 would need source row 5, so it stays white like columns 0
      // and 1.
      COLORREF want = (x >= 2 && y < 4) ? c.At(x - 2, y + 1) : RGB(255, 255, 255);
      EXPECT_EQ(to.At(x, y), want) << x << "," << y;
    }
}

INSTANTIATE_TEST_SUITE_P(AllDepths, DibToDevice,
                         ::testing::Values(DibCase{1, false}, DibCase{4, false}, DibCase{8, false},
                                           DibCase{16, false}, DibCase{24, false},
                                           DibCase{32, false}, DibCase{1, true}, DibCase{8, true},
                                           DibCase{24, true}, DibCase{32, true}),
                         [](const auto& info) {
                           // Names such as 24TopDown: googletest requires them to be unique within
                           // the suite and free of spaces and punctuation.
                           return std::to_string(info.param.bpp) +
                                  (info.param.topDown ? "TopDown" : "BottomUp");
                         });

TEST(DibToDevice, PaletteColorsTakeTheDcPalette) {
  Canvas c(4, 1);
  // LOGPALETTE ends in a one-element array, so the entries run on past the struct and the buffer
  // has to be sized by hand.
  std::vector<uint8_t> lp(sizeof(LOGPALETTE) + 4 * sizeof(PALETTEENTRY));
  auto* pal = reinterpret_cast<LOGPALETTE*>(lp.data());
  pal->palVersion = 0x300;
  pal->palNumEntries = 4;
  const PALETTEENTRY e[4] = {{10, 20, 30, 0}, {40, 50, 60, 0}, {70, 80, 90, 0}, {100, 110, 120, 0}};
  for (int i = 0; i < 4; ++i) pal->palPalEntry[i] = e[i];
  HPALETTE hp = CreatePalette(pal);
  HPALETTE old = SelectPalette(c.dc, hp, FALSE);
  // With DIB_PAL_COLORS the colour table holds WORD indices into the palette selected in the DC,
  // not RGBQUADs.
  Dib d(4, 1, 8, 4, BI_RGB, 2);
  const WORD idx[4] = {3, 2, 1, 0};
  std::memcpy(d.colors(), idx, sizeof idx);
  // Two lookups follow from here: pixel value 0 finds table entry 3, and palette entry 3 is (100,
  // 110, 120).
  for (int x = 0; x < 4; ++x) d.bits[size_t(x)] = uint8_t(x);
  StretchDIBits(c.dc, 0, 0, 4, 1, 0, 0, 4, 1, d.bits.data(), d.bmi(), DIB_PAL_COLORS, SRCCOPY);
  for (int x = 0; x < 4; ++x) {
    const PALETTEENTRY& p = e[idx[x]];
    EXPECT_EQ(c.At(x, 0), RGB(p.peRed, p.peGreen, p.peBlue));
  }
  // The palette has to leave the DC before it is deleted.
  SelectPalette(c.dc, old, FALSE);
  EXPECT_TRUE(DeleteObject(hp));
}

TEST(DibToDevice, RunLengthEncodedEightBit) {
  Dib d(4, 2, 8, 2, BI_RLE8);
  d.SetColor(0, RGB(0, 0, 0));
  d.SetColor(1, RGB(255, 0, 0));
  // Bottom row: 4 x index 1; top row: absolute run 0 1 0 1; end of bitmap.
  const uint8_t rle[] = {4, 1, 0, 0, 0, 4, 0, 1, 0, 1, 0, 1};
  // The encoded stream replaces the pixel buffer, whose size no longer follows from width and
  // height; that is why biSizeImage must be set next.
  d.bits.assign(rle, rle + sizeof rle);
  d.bmi()->bmiHeader.biSizeImage = sizeof rle;
  Canvas c(4, 2);
  StretchDIBits(c.dc, 0, 0, 4, 2, 0, 0, 4, 2, d.bits.data(), d.bmi(), DIB_RGB_COLORS, SRCCOPY);
  for (int x = 0; x < 4; ++x) {
    // RLE rows run from the bottom up, so the first encoded row is canvas row 1.
    EXPECT_EQ(c.At(x, 1), RGB(255, 0, 0));
    EXPECT_EQ(c.At(x, 0), x % 2 ? RGB(255, 0, 0) : RGB(0, 0, 0));
  }
}

// Halving four pixels to two makes each result pixel stand for a pair, red with blue and yellow
// with green. COLORONCOLOR keeps the first of the pair. BLACKONWHITE ANDs them (black, green) and
// WHITEONBLACK ORs them (magenta, yellow). HALFTONE averages, with 255 and 0 giving 127.5,
// expected as 128.
TEST(StretchModes, ShrinkingCombinesOrDeletes) {
  Dib d(4, 1, 24);
  const COLORREF src[4] = {RGB(255, 0, 0), RGB(0, 0, 255), RGB(255, 255, 0), RGB(0, 255, 0)};
  for (int x = 0; x < 4; ++x) {
    d.bits[size_t(3 * x)] = GetBValue(src[x]);
    d.bits[size_t(3 * x + 1)] = GetGValue(src[x]);
    d.bits[size_t(3 * x + 2)] = GetRValue(src[x]);
  }
  struct Case {
    int mode;
    COLORREF left, right;
  } cases[] = {{COLORONCOLOR, src[0], src[2]},
               {BLACKONWHITE, src[0] & src[1], src[2] & src[3]},
               {WHITEONBLACK, src[0] | src[1], src[2] | src[3]},
               {HALFTONE, RGB(128, 0, 128), RGB(128, 255, 0)}};
  for (auto& k : cases) {
    Canvas c(2, 1);
    SetStretchBltMode(c.dc, k.mode);
    StretchDIBits(c.dc, 0, 0, 2, 1, 0, 0, 4, 1, d.bits.data(), d.bmi(), DIB_RGB_COLORS, SRCCOPY);
    EXPECT_EQ(c.At(0, 0), k.left) << k.mode;
    EXPECT_EQ(c.At(1, 0), k.right) << k.mode;
  }
}

// ---- raster operations -------------------------------------------------------------------

uint32_t Px(int x, int y, int salt) {
  // The product is unsigned, so it wraps instead of overflowing, and the mask keeps the 24 colour
  // bits. Equal arguments give equal pixels, so tests recompute the original after a blit has
  // overwritten it; a different salt gives a different picture.
  return uint32_t((x * 37 + y * 91 + salt * 53) * 2654435761u) & 0xFFFFFF;
}

TEST(RasterOps, EachOperationMatchesItsBooleanFormula) {
  struct Op {
    const char* name;
    DWORD rop;
    // Works on 0xRRGGBB values as they lie in canvas memory. Formulas with ~ also set the top
    // byte, so both sides of the comparison are masked to 24 bits.
    std::function<uint32_t(uint32_t p, uint32_t s, uint32_t d)> f;
  } ops[] = {
      {"SRCCOPY", SRCCOPY, [](uint32_t, uint32_t s, uint32_t) { return s; }},
      {"SRCAND", SRCAND, [](uint32_t, uint32_t s, uint32_t d) { return s & d; }},
      {"SRCPAINT", SRCPAINT, [](uint32_t, uint32_t s, uint32_t d) { return s | d; }},
      {"SRCINVERT", SRCINVERT, [](uint32_t, uint32_t s, uint32_t d) { return s ^ d; }},
      {"SRCERASE", SRCERASE, [](uint32_t, uint32_t s, uint32_t d) { return s & ~d; }},
      {"NOTSRCCOPY", NOTSRCCOPY, [](uint32_t, uint32_t s, uint32_t) { return ~s; }},
      {"MERGECOPY", MERGECOPY, [](uint32_t p, uint32_t s, uint32_t) { return p & s; }},
      {"MERGEPAINT", MERGEPAINT, [](uint32_t, uint32_t s, uint32_t d) { return ~s | d; }},
      {"DSTINVERT", DSTINVERT, [](uint32_t, uint32_t, uint32_t d) { return ~d; }},
      {"PATCOPY", PATCOPY, [](uint32_t p, uint32_t, uint32_t) { return p; }},
      {"PATINVERT", PATINVERT, [](uint32_t p, uint32_t, uint32_t d) { return p ^ d; }},
      {"BLACKNESS", BLACKNESS, [](uint32_t, uint32_t, uint32_t) { return 0u; }},
      {"WHITENESS", WHITENESS, [](uint32_t, uint32_t, uint32_t) { return 0xFFFFFFu; }},
  };
  const COLORREF brush = RGB(0x5A, 0xC3, 0x0F);
  // A COLORREF has red in its low byte while canvas memory has blue there, so the brush needs this
  // second spelling. Its three channels differ, so a swap of red and blue would show.
  const uint32_t p = 0x5AC30F;  // as 0xRRGGBB
  for (auto& op : ops) {
    Canvas src(6, 4), dst(6, 4);
    for (int y = 0; y < 4; ++y)
      for (int x = 0; x < 6; ++x) {
        src.bits[y * 6 + x] = Px(x, y, 1);
        dst.bits[y * 6 + x] = Px(x, y, 2);
      }
    HBRUSH b = CreateSolidBrush(brush);
    // Pattern operations take the brush of the destination DC; the source DC's brush plays no
    // part.
    HGDIOBJ old = SelectObject(dst.dc, b);
    ASSERT_TRUE(BitBlt(dst.dc, 0, 0, 6, 4, src.dc, 0, 0, op.rop)) << op.name;
    SelectObject(dst.dc, old);
    DeleteObject(b);
    for (int y = 0; y < 4; ++y)
      for (int x = 0; x < 6; ++x)
        EXPECT_EQ(dst.bits[y * 6 + x] & 0xFFFFFF, op.f(p, Px(x, y, 1), Px(x, y, 2)) & 0xFFFFFF)
            << op.name;
  }
}

// PatBlt has no source bitmap, so an operation that needs one must fail. The BLACKNESS call shows
// that the same rectangle is accepted otherwise.
TEST(RasterOps, PatBltRefusesSourceOperations) {
  Canvas c(2, 2);
  EXPECT_FALSE(PatBlt(c.dc, 0, 0, 2, 2, SRCCOPY));
  EXPECT_TRUE(PatBlt(c.dc, 0, 0, 2, 2, BLACKNESS));
  EXPECT_EQ(c.Count(RGB(0, 0, 0)), 4);
}

TEST(RasterOps, OverlappingCopyWithinOneBitmap) {
  Canvas c(8, 1);
  for (int x = 0; x < 8; ++x) c.bits[x] = uint32_t(x);
  BitBlt(c.dc, 2, 0, 6, 1, c.dc, 0, 0, SRCCOPY);
  // A plain left-to-right copy in place would read pixels it had already overwritten and yield 0 1
  // 0 1 0 1 0 1.
  const uint32_t expect[8] = {0, 1, 0, 1, 2, 3, 4, 5};
  for (int x = 0; x < 8; ++x) EXPECT_EQ(c.bits[x] & 0xFFFFFF, expect[x]);
}

// Plain copies between 24- and 32-bit pixels go a row at a time: runs of every length up to
// past the four-pixel groups, under a clip, from a DIB in memory and from a DC's DIB section
// whose fourth bytes are set. Colours arrive as they are, a 32-bit target's fourth byte is 0,
// pixels outside the clip keep their bytes.
TEST(RasterOps, RowCopiesBetweenTwentyFourAndThirtyTwoBits) {
  constexpr int kTargetW = 16, kRows = 2;
  // Makes a top-down section filled with one byte value and selected into a new memory DC. The
  // caller owns both the DC and the returned bitmap and frees them at the end of each round.
  auto section = [](int w, int bpp, uint8_t fill, HDC* dc, uint8_t** bits) {
    Dib info(w, -kRows, bpp);
    void* p = nullptr;
    HBITMAP h = CreateDIBSection(nullptr, info.bmi(), DIB_RGB_COLORS, &p, nullptr, 0);
    *bits = static_cast<uint8_t*>(p);
    std::memset(*bits, fill, size_t(info.stride) * kRows);
    *dc = CreateCompatibleDC(nullptr);
    SelectObject(*dc, h);
    return std::make_pair(h, info.stride);
  };
  for (int sbpp : {24, 32})
    for (int dbpp : {24, 32})
      for (int width = 1; width <= 13; ++width)
        for (bool fromDc : {false, true}) {
          SCOPED_TRACE(testing::Message() << sbpp << " to " << dbpp << " bits, width " << width
                                          << (fromDc ? ", BitBlt" : ", SetDIBitsToDevice"));
          Dib src(width, -kRows, sbpp);
          for (size_t i = 0; i < src.bits.size(); ++i) src.bits[i] = uint8_t(i * 37 + 11);
          HDC sdc = nullptr, ddc = nullptr;
          uint8_t *sbits = nullptr, *dbits = nullptr;
          auto [sh, sstride] = section(width, sbpp, 0, &sdc, &sbits);
          // One block copy is enough because the section has the same width, depth and row order
          // as src, and therefore the same stride. The check below relies on this too when it
          // indexes src.bits with sstride.
          std::memcpy(sbits, src.bits.data(), src.bits.size());
          auto [dh, dstride] = section(kTargetW, dbpp, 0x77, &ddc, &dbits);
          IntersectClipRect(ddc, 0, 0, width, kRows);  // the last source column is cut off
          if (fromDc)
            BitBlt(ddc, 1, 0, width, kRows, sdc, 0, 0, SRCCOPY);
          else
            SetDIBitsToDevice(ddc, 1, 0, width, kRows, 0, 0, 0, kRows, src.bits.data(), src.bmi(),
                              DIB_RGB_COLORS);
          for (int y = 0; y < kRows; ++y)
            for (int x = 0; x < kTargetW; ++x) {
              const uint8_t* d = dbits + y * dstride + x * (dbpp / 8);
              const bool drawn = x >= 1 && x < width;
              for (int k = 0; k < dbpp / 8; ++k) {
                // Both depths store blue, green, red first, so byte k of the target comes from
                // byte k of the source pixel one column to the left. Undrawn pixels must keep 0x77
                // in all their bytes, the fourth included.
                const uint8_t want = !drawn ? 0x77
                                     : k < 3
                                         ? src.bits[size_t(y * sstride + (x - 1) * (sbpp / 8) + k)]
                                         : 0;
                ASSERT_EQ(d[k], want) << "pixel " << x << "," << y << " byte " << k;
              }
            }
          // The DCs go first: a bitmap still selected into a DC can't be deleted.
          DeleteDC(sdc);
          DeleteDC(ddc);
          DeleteObject(sh);
          DeleteObject(dh);
        }
}

// A DIB section's own bits drawn into it, shifted: the result is that of a copy taken first.
TEST(RasterOps, DibSectionBitsDrawnIntoThemselves) {
  for (int bpp : {24, 32}) {
    Dib info(12, -1, bpp);
    void* p = nullptr;
    HBITMAP h = CreateDIBSection(nullptr, info.bmi(), DIB_RGB_COLORS, &p, nullptr, 0);
    auto* bits = static_cast<uint8_t*>(p);
    for (int i = 0; i < info.stride; ++i) bits[i] = uint8_t(i * 13 + 5);
    // The call below overwrites its own source, so the expected values need this copy.
    const std::vector<uint8_t> before(bits, bits + info.stride);
    HDC dc = CreateCompatibleDC(nullptr);
    SelectObject(dc, h);
    SetDIBitsToDevice(dc, 3, 0, 9, 1, 0, 0, 0, 1, bits, info.bmi(), DIB_RGB_COLORS);
    const int step = bpp / 8;
    for (int x = 0; x < 12; ++x)
      for (int k = 0; k < step; ++k) {
        // Pixels 0..2 are not written and keep all their bytes. From 3 on, each takes the original
        // pixel three to the left: pixel 6 must hold the old pixel 3, where a naive forward copy
        // would give it pixel 0 again.
        const uint8_t want = x < 3   ? before[size_t(x * step + k)]
                             : k < 3 ? before[size_t((x - 3) * step + k)]
                                     : 0;
        EXPECT_EQ(bits[x * step + k], want) << bpp << " bits, pixel " << x << " byte " << k;
      }
    DeleteDC(dc);
    DeleteObject(h);
  }
}

TEST(RasterOps, MonochromeToColourUsesTextAndBackColours) {
  const uint8_t rows[2 * 2] = {0xA0, 0, 0x50, 0};  // 1010 / 0101, WORD-aligned rows
  HBITMAP mono = CreateBitmap(4, 2, 1, 1, rows);
  HDC mdc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(mdc, mono);
  Canvas c(4, 2);
  SetTextColor(c.dc, RGB(1, 2, 3));     // 0 bits
  SetBkColor(c.dc, RGB(200, 100, 50));  // 1 bits
  BitBlt(c.dc, 0, 0, 4, 2, mdc, 0, 0, SRCCOPY);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 4; ++x) {
      // The highest bit is the leftmost pixel, so row 0 (0xA0) reads 1 0 1 0 and row 1 reads 0 1 0
      // 1.
      bool bit = ((y == 0 ? 0xA0 : 0x50) >> (7 - x)) & 1;
      EXPECT_EQ(c.At(x, y), bit ? RGB(200, 100, 50) : RGB(1, 2, 3));
    }
  // Colour to monochrome: pixels of the source's back colour become 1 (white).
  SetBkColor(c.dc, RGB(200, 100, 50));
  // The picture drawn above is the source now, and its back colour is exactly what the 1 bits
  // became, so the round trip must give back the original bits.
  BitBlt(mdc, 0, 0, 4, 2, c.dc, 0, 0, SRCCOPY);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 4; ++x) {
      bool bit = ((y == 0 ? 0xA0 : 0x50) >> (7 - x)) & 1;
      EXPECT_EQ(GetPixel(mdc, x, y), bit ? RGB(255, 255, 255) : RGB(0, 0, 0));
    }
  SelectObject(mdc, old);
  DeleteDC(mdc);
  DeleteObject(mono);
}

TEST(FocusRect, DrawnTwiceRestoresEveryPixel) {
  Canvas c(20, 12);
  for (int i = 0; i < 20 * 12; ++i) c.bits[i] = Px(i % 20, i / 20, 7);
  auto before = c.Snapshot();
  RECT r{3, 2, 15, 10};
  // Black on white makes the changed pixels invert completely, which the 0xFFFFFF check below
  // depends on; the yellow pair further down changes that value.
  SetTextColor(c.dc, RGB(0, 0, 0));
  SetBkColor(c.dc, RGB(255, 255, 255));
  ASSERT_TRUE(DrawFocusRect(c.dc, &r));
  auto once = c.Snapshot();
  int changed = 0;
  for (int y = 0; y < 12; ++y)
    for (int x = 0; x < 20; ++x) {
      // Right and bottom are exclusive, so the one-pixel frame runs through x = 14 and y = 9.
      bool frame = x >= 3 && x < 15 && y >= 2 && y < 10 && (x == 3 || x == 14 || y == 2 || y == 9);
      bool diff = once[size_t(y * 20 + x)] != before[size_t(y * 20 + x)];
      if (!frame) {
        EXPECT_FALSE(diff) << x << "," << y;
      }
      if (diff) {
        ++changed;
        EXPECT_EQ((once[size_t(y * 20 + x)] ^ before[size_t(y * 20 + x)]) & 0xFFFFFF,
                  0xFFFFFFu);  // inverted
      }
    }
  // The rectangle is 12 x 8: two rows of 12 plus two sides of 6 without the corners make 36 frame
  // pixels, of which 18 change.
  EXPECT_EQ(changed, (12 * 2 + 6 * 2) / 2);  // every other pixel of the frame
  DrawFocusRect(c.dc, &r);
  EXPECT_EQ(c.Snapshot(), before);
  // The drag frame's colours (yellow on yellow) invert red and green only, and undo likewise.
  SetTextColor(c.dc, RGB(255, 255, 0));
  SetBkColor(c.dc, RGB(255, 255, 0));
  DrawFocusRect(c.dc, &r);
  // Pixel (4, 2) lies on the top edge of the frame. Canvas memory is 0xRRGGBB, so yellow reads
  // 0xFFFF00 and blue stays as it was.
  EXPECT_EQ((c.bits[2 * 20 + 4] ^ before[2 * 20 + 4]) & 0xFFFFFF, 0xFFFF00u);
  DrawFocusRect(c.dc, &r);
  EXPECT_EQ(c.Snapshot(), before);
}

// ---- bitmaps -----------------------------------------------------------------------------

TEST(Bitmaps, GetDIBitsReadsWhatWasDrawn) {
  HDC screen = GetDC(nullptr);
  // Made from the screen DC because a new memory DC holds a monochrome bitmap, and a bitmap
  // compatible with that would lose the colours.
  HBITMAP bmp = CreateCompatibleBitmap(screen, 5, 3);
  ReleaseDC(nullptr, screen);
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, bmp);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 5; ++x) SetPixel(dc, x, y, ColorAt(24, x, y));
  // GetDIBits requires that the bitmap not be selected into a DC.
  SelectObject(dc, old);
  BITMAPINFO bi{};
  bi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  // With no buffer and a bit count of 0, the call fills in the header from the bitmap and copies
  // no pixels.
  ASSERT_TRUE(GetDIBits(dc, bmp, 0, 0, nullptr, &bi, DIB_RGB_COLORS));
  EXPECT_EQ(bi.bmiHeader.biWidth, 5);
  EXPECT_EQ(bi.bmiHeader.biHeight, 3);
  // The header now describes the bitmap's own format. Overwriting depth and compression asks the
  // next call to convert to plain 24-bit rows.
  bi.bmiHeader.biBitCount = 24;
  bi.bmiHeader.biCompression = BI_RGB;
  // Five pixels take 15 bytes, padded to a stride of 16.
  std::vector<uint8_t> bits(size_t(16) * 3);
  ASSERT_EQ(GetDIBits(dc, bmp, 0, 3, bits.data(), &bi, DIB_RGB_COLORS), 3);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 5; ++x) {
      // The positive height means the last row comes first in memory: the top row, y = 0, starts
      // at byte 32.
      const uint8_t* p = bits.data() + size_t(2 - y) * 16 + 3 * x;  // bottom-up
      EXPECT_EQ(RGB(p[2], p[1], p[0]), ColorAt(24, x, y));
    }
  // And back through SetDIBits into a fresh bitmap (compatible with the screen: the memory
  // DC holds its monochrome default bitmap again).
  screen = GetDC(nullptr);
  HBITMAP copy = CreateCompatibleBitmap(screen, 5, 3);
  ReleaseDC(nullptr, screen);
  ASSERT_EQ(SetDIBits(dc, copy, 0, 3, bits.data(), &bi, DIB_RGB_COLORS), 3);
  // Selected only after SetDIBits, which, like GetDIBits, needs a bitmap that is in no DC.
  SelectObject(dc, copy);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 5; ++x) EXPECT_EQ(GetPixel(dc, x, y), ColorAt(24, x, y));
  SelectObject(dc, old);
  DeleteDC(dc);
  DeleteObject(bmp);
  DeleteObject(copy);
}

TEST(Bitmaps, EightBitDibSectionStoresNearestIndices) {
  Dib d(4, -1, 8, 3);
  d.SetColor(0, RGB(0, 0, 0));
  d.SetColor(1, RGB(250, 0, 0));
  d.SetColor(2, RGB(0, 0, 250));
  void* bits = nullptr;
  HBITMAP h = CreateDIBSection(nullptr, d.bmi(), DIB_RGB_COLORS, &bits, nullptr, 0);
  ASSERT_NE(h, nullptr);
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, h);
  // No table entry matches exactly, so the nearest is stored: (255, 10, 10) is closest to entry 1
  // and (10, 10, 240) to entry 2. Reading back gives the table's colour, (250, 0, 0), not the one
  // passed in.
  SetPixel(dc, 0, 0, RGB(255, 10, 10));
  SetPixel(dc, 1, 0, RGB(10, 10, 240));
  auto* p = static_cast<uint8_t*>(bits);
  EXPECT_EQ(p[0], 1);
  EXPECT_EQ(p[1], 2);
  EXPECT_EQ(GetPixel(dc, 0, 0), RGB(250, 0, 0));
  RGBQUAD q[3];
  // Reads the table of the section selected in the DC, so it has to come before the old bitmap is
  // put back.
  EXPECT_EQ(GetDIBColorTable(dc, 0, 3, q), 3u);
  EXPECT_EQ(q[2].rgbBlue, 250);
  DIBSECTION ds{};
  // The size passed in selects the answer: room for a whole DIBSECTION yields the header fields as
  // well as the BITMAP part.
  EXPECT_EQ(GetObjectA(h, sizeof ds, &ds), int(sizeof ds));
  EXPECT_EQ(ds.dsBm.bmBits, bits);
  EXPECT_EQ(ds.dsBmih.biBitCount, 8);
  SelectObject(dc, old);
  DeleteDC(dc);
  DeleteObject(h);
}

}  // namespace

}  // namespace gdi_blit_test
