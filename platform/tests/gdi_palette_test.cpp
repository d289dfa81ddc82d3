// Palettes on a 256-colour palette display: colours reduced through the static colours and the
// realised logical palette, the system palette, and WM_PALETTECHANGED.
#include <gtest/gtest.h>

#include "gdi_support.h"
#include "window_support.h"
#include "windows.h"

namespace gdi_palette_test {  // one unity batch may hold several test files

using pftest::Canvas;
using pftest::Dib;

namespace {

// Switches the screen to 8 bits per pixel with a palette and checks which slot a colour is reduced
// to and which colour is read back. The fixture builds a three-entry logical palette, a screen DC
// and a memory DC over a small bitmap; drawing sees just the static colours until a test realises
// the palette. Realising puts entries 0 and 1 in system slots 10 and 11, which several tests rely
// on. SetUp changes the mode before it takes the DC, and TearDown restores the old mode last,
// because the mode outlives the fixture.
class PaletteDisplay : public ::testing::Test {
 protected:
  void SetUp() override {
    PfGetScreen(&saved_);
    PfSetScreen(640, 480, 8, TRUE);
    std::vector<uint8_t> lp(sizeof(LOGPALETTE) + 3 * sizeof(PALETTEENTRY));
    auto* pal = reinterpret_cast<LOGPALETTE*>(lp.data());
    pal->palVersion = 0x300;
    pal->palNumEntries = 3;
    pal->palPalEntry[0] = PALETTEENTRY{10, 200, 30, 0};
    pal->palPalEntry[1] = PALETTEENTRY{90, 60, 200, PC_RESERVED};
    pal->palPalEntry[2] = PALETTEENTRY{0, 0, 0, 0};  // collapses onto the static black
    palette_ = CreatePalette(pal);
    screen_ = GetDC(nullptr);
    memDc_ = CreateCompatibleDC(screen_);
    // Made from the screen DC, because a new memory DC holds a monochrome bitmap and a bitmap
    // compatible with it would be monochrome too.
    bitmap_ = CreateCompatibleBitmap(screen_, 8, 8);
    oldBitmap_ = SelectObject(memDc_, bitmap_);
  }
  void TearDown() override {
    // GDI objects have to be out of a DC before they are deleted, so the old bitmap and the
    // default palette go back in first.
    SelectObject(memDc_, oldBitmap_);
    SelectPalette(memDc_, static_cast<HPALETTE>(GetStockObject(DEFAULT_PALETTE)), FALSE);
    SelectPalette(screen_, static_cast<HPALETTE>(GetStockObject(DEFAULT_PALETTE)), FALSE);
    DeleteDC(memDc_);
    DeleteObject(bitmap_);
    ReleaseDC(nullptr, screen_);
    DeleteObject(palette_);
    PfSetScreen(saved_.width, saved_.height, saved_.bitsPerPixel, saved_.paletteDisplay);
  }
  // The same palette goes into both DCs: the screen DC claims the system slots, and the memory DC
  // then maps its drawing through them.
  void Realise() {
    SelectPalette(screen_, palette_, FALSE);
    RealizePalette(screen_);
    SelectPalette(memDc_, palette_, FALSE);
    RealizePalette(memDc_);
  }
  PfScreenInfo saved_{};
  HPALETTE palette_ = nullptr;
  HDC screen_ = nullptr, memDc_ = nullptr;
  HBITMAP bitmap_ = nullptr;
  HGDIOBJ oldBitmap_ = nullptr;
};

TEST_F(PaletteDisplay, PlainColoursGoToTheNearestStaticColour) {
  // No palette is realised here. Pure green is at squared distance 144 + 3249 + 1089 = 4482, dark
  // green (0, 128, 0) at 6133, so pure green wins.
  EXPECT_EQ(SetPixel(memDc_, 0, 0, RGB(12, 198, 33)), RGB(0, 255, 0));
  EXPECT_EQ(GetPixel(memDc_, 0, 0), RGB(0, 255, 0));
  EXPECT_EQ(GetNearestColor(memDc_, RGB(130, 125, 126)), RGB(128, 128, 128));
  // Cream wins over white: 25 + 1 + 25 = 51 against 25 + 25 + 100 = 150.
  EXPECT_EQ(GetNearestColor(memDc_, RGB(250, 250, 245)), RGB(255, 251, 240));
}

TEST_F(PaletteDisplay, RealisingFillsTheSystemPalette) {
  EXPECT_EQ(GetSystemPaletteEntries(screen_, 0, 0, nullptr), 256u);
  PALETTEENTRY before[256];
  ASSERT_EQ(GetSystemPaletteEntries(screen_, 0, 256, before), 256u);
  EXPECT_EQ(before[0].peRed, 0);
  EXPECT_EQ(before[7].peRed, 192);
  EXPECT_EQ(before[255].peBlue, 255);
  EXPECT_EQ(before[248].peGreen, 128);
  SelectPalette(screen_, palette_, FALSE);
  EXPECT_EQ(RealizePalette(screen_), 2u);  // black collapses onto the static entry
  PALETTEENTRY after[256];
  GetSystemPaletteEntries(screen_, 0, 256, after);
  // The low static colours end at slot 9, so the first new colour lands in slot 10 and the second
  // in 11.
  EXPECT_EQ(after[10].peRed, 10);
  EXPECT_EQ(after[10].peGreen, 200);
  EXPECT_EQ(after[11].peBlue, 200);
  // The answer is an index into the logical palette, so it is 0 here and not system slot 10.
  EXPECT_EQ(GetNearestPaletteIndex(palette_, RGB(12, 198, 33)), 0u);
  EXPECT_EQ(GetNearestPaletteIndex(palette_, RGB(1, 1, 1)), 2u);
}

TEST_F(PaletteDisplay, DrawingMapsThroughTheRealisedPalette) {
  Realise();
  // Palette-relative colours and DIB pixels take the logical palette's entries.
  HBRUSH b = CreateSolidBrush(PALETTERGB(12, 198, 33));
  RECT r{0, 0, 2, 2};
  FillRect(memDc_, &r, b);
  DeleteObject(b);
  EXPECT_EQ(GetPixel(memDc_, 1, 1), RGB(10, 200, 30));
  SetPixel(memDc_, 3, 0, PALETTEINDEX(1));
  EXPECT_EQ(GetPixel(memDc_, 3, 0), RGB(90, 60, 200));
  // Two 24-bit pixels take 6 bytes, padded to a stride of 8; the second pixel starts at byte 3.
  Dib d(2, 1, 24);
  d.bits[0] = 33;  // B G R
  d.bits[1] = 198;
  d.bits[2] = 12;
  d.bits[3] = 190;
  d.bits[4] = 70;
  d.bits[5] = 80;
  StretchDIBits(memDc_, 4, 4, 2, 1, 0, 0, 2, 1, d.bits.data(), d.bmi(), DIB_RGB_COLORS, SRCCOPY);
  EXPECT_EQ(GetPixel(memDc_, 4, 4), RGB(10, 200, 30));
  EXPECT_EQ(GetPixel(memDc_, 5, 4), RGB(90, 60, 200));
  // A DIB section keeps its own colours.
  Canvas c(2, 2);
  SetPixel(c.dc, 0, 0, RGB(12, 198, 33));
  EXPECT_EQ(c.At(0, 0), RGB(12, 198, 33));
}

TEST_F(PaletteDisplay, InvertingWorksOnPaletteIndices) {
  Realise();
  RECT all{0, 0, 8, 8};
  FillRect(memDc_, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  // One pixel that is not white makes the round trip meaningful: slot 10 becomes 245 and then 10
  // again, whatever colour slot 245 shows.
  SetPixel(memDc_, 2, 2, PALETTEINDEX(0));
  std::vector<COLORREF> before;
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) before.push_back(GetPixel(memDc_, x, y));
  RECT r{1, 1, 7, 7};
  SetTextColor(memDc_, RGB(0, 0, 0));
  SetBkColor(memDc_, RGB(255, 255, 255));
  DrawFocusRect(memDc_, &r);
  EXPECT_EQ(GetPixel(memDc_, 1, 1), RGB(0, 0, 0));  // white (255) xor 255 = black (0)
  DrawFocusRect(memDc_, &r);
  InvertRect(memDc_, &all);
  InvertRect(memDc_, &all);
  std::vector<COLORREF> after;
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) after.push_back(GetPixel(memDc_, x, y));
  // Two focus rectangles and two inversions are XORs that cancel in pairs, so the image must match
  // exactly.
  EXPECT_EQ(after, before);
}

TEST_F(PaletteDisplay, AnimatePaletteChangesReservedEntries) {
  Realise();
  PALETTEENTRY e[2] = {{1, 2, 3, 0}, {4, 5, 6, 0}};
  ASSERT_TRUE(AnimatePalette(palette_, 0, 2, e));
  PALETTEENTRY now[2];
  ASSERT_EQ(GetPaletteEntries(palette_, 0, 2, now), 2u);
  EXPECT_EQ(now[0].peRed, 10);  // not reserved: unchanged
  EXPECT_EQ(now[1].peRed, 4);
  PALETTEENTRY sys;
  // Slot 11 belongs to logical entry 1. It changes without another RealizePalette call.
  GetSystemPaletteEntries(screen_, 11, 1, &sys);
  EXPECT_EQ(sys.peBlue, 6);
}

TEST_F(PaletteDisplay, PaletteChangeIsAnnouncedToTopLevelWindows) {
  pftest::TestWindow tw;
  tw.watch = {WM_PALETTECHANGED};
  HWND h = pftest::MakeWindow(&tw, WS_OVERLAPPEDWINDOW, 0, 0, 100, 100);
  ASSERT_NE(h, nullptr);
  HDC dc = GetDC(h);
  const PALETTEENTRY fresh{33, 44, 55, 0};  // a colour the system palette does not hold yet
  SetPaletteEntries(palette_, 0, 1, &fresh);
  SelectPalette(dc, palette_, FALSE);
  RealizePalette(dc);
  auto log = tw.Log();
  // Stops the test before log[0] is read from an empty log.
  ASSERT_FALSE(log.empty());
  EXPECT_EQ(log[0].wParam, reinterpret_cast<WPARAM>(h));
  // Realising the same palette again changes nothing and announces nothing.
  tw.Clear();
  RealizePalette(dc);
  EXPECT_TRUE(tw.Log().empty());
  // TearDown clears only the fixture's own DCs, so this one must let go of the palette before the
  // fixture deletes it.
  SelectPalette(dc, static_cast<HPALETTE>(GetStockObject(DEFAULT_PALETTE)), FALSE);
  ReleaseDC(h, dc);
  DestroyWindow(h);
}

TEST_F(PaletteDisplay, ActivationAsksTheWindowToRealiseItsPalette) {
  pftest::TestWindow a, b;
  a.watch = b.watch = {WM_QUERYNEWPALETTE};
  HWND ha = pftest::MakeWindow(&a, WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 100, 100);
  HWND hb = pftest::MakeWindow(&b, WS_OVERLAPPEDWINDOW | WS_VISIBLE, 50, 50, 100, 100);
  ASSERT_TRUE(ha && hb);
  // Drops what was logged while the windows were created, so that only the activation below
  // counts.
  a.Clear();
  SetActiveWindow(ha);
  EXPECT_EQ(a.Messages(), std::vector<UINT>{WM_QUERYNEWPALETTE});
  DestroyWindow(ha);
  DestroyWindow(hb);
}

}  // namespace

}  // namespace gdi_palette_test
