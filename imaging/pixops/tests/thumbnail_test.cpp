// Size rules, frame rectangles, canvas resize, mask zoom, the thumbnail pipeline, the masked
// blit and index images.
#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "pixops_support.h"
#include "python_oracle.h"

namespace thumbnail_test {  // one unity batch may hold several test files

using pixopstest::Pic;

namespace {

// Exercises the exported picture functions with small pictures whose right answers can be worked
// out by hand, then compares the thumbnail pipeline with ImageMagick. A Pic carries the header and
// bits pointers that a call reads or replaces, so many checks look at what the pointers hold
// afterwards. Rows are numbered in memory order, bottom row first, which is why several tests flip
// y. Return values are part of what is tested: 0 is a refusal, and the size functions tell 1
// (changed) from 2 (size already right). Angles are in 1/65536 degree, so a quarter turn is 90 *
// kDeg.
constexpr LONG kDeg = 65536;

TEST(ZoomSizeRules, Examples) {
  const SIZE box{160, 120};
  SIZE s{1600, 1200};
  EXPECT_EQ(DIB_GetZoomSize(&box, 0, &s), 1);
  EXPECT_EQ(s.cx, 160);
  EXPECT_EQ(s.cy, 120);
  // The same 100 x 50 picture shows both answers: it already fits, so the flag keeps it and gives
  // 2, while without the flag it grows by 1.6 to 160 x 80.
  s = {100, 50};
  EXPECT_EQ(DIB_GetZoomSize(&box, ZOOMFIT_NOENLARGE, &s), 2);
  EXPECT_EQ(s.cx, 100);
  EXPECT_EQ(DIB_GetZoomSize(&box, 0, &s), 1);
  EXPECT_EQ(s.cx, 160);
  EXPECT_EQ(s.cy, 80);
  const SIZE square{100, 100};
  // Scaling 1000 x 1 by 0.1 would leave a height of 0.1, which is raised to 1 so that no side
  // vanishes.
  s = {1000, 1};
  EXPECT_EQ(DIB_GetZoomSize(&square, 0, &s), 1);
  EXPECT_EQ(s.cx, 100);
  EXPECT_EQ(s.cy, 1);

  Pic p(300, 200, 24);
  // An eighth turn has no natural size here and is refused, while a quarter turn in either
  // direction swaps the sides.
  EXPECT_EQ(DIB_ZoomSize(p.h, 45 * kDeg, ZOOMSIZE_NATURAL, nullptr, &s), 0);
  EXPECT_EQ(DIB_ZoomSize(p.h, -90 * kDeg, ZOOMSIZE_NATURAL, nullptr, &s), 2);
  EXPECT_EQ(s.cx, 200);
  EXPECT_EQ(s.cy, 300);
  // Fitting 300 x 200 by width gives 200 * 160 / 300 = 106.67, rounded to 107.
  EXPECT_EQ(DIB_ZoomSize(p.h, 0, ZOOMSIZE_FIT, &box, &s), 1);
  EXPECT_EQ(s.cx, 160);
  EXPECT_EQ(s.cy, 107);
  // The fit mode cannot work without a box, so a null box is a refusal and not a fallback to the
  // natural size.
  EXPECT_EQ(DIB_ZoomSize(p.h, 0, ZOOMSIZE_FIT, nullptr, &s), 0);
  EXPECT_EQ(DIB_ZoomSize(p.h, 0, ZOOMSIZE_BOX, &box, &s), 1);
  const SIZE same{300, 200};
  // A half turn keeps 300 x 200, which is also the box, so the answer is 2.
  EXPECT_EQ(DIB_ZoomSize(p.h, 180 * kDeg, 7, &same, &s), 2);
}

TEST(FrameRects, RotateMirrorResize) {
  SIZE screen{200, 100};
  RECT r{10, 20, 50, 40};
  // The quarter turn maps x to the old y and y to 200 - x: left and right become the old 20 and
  // 40, and top and bottom become 200 - 50 = 150 and 200 - 10 = 190. The screen size is updated in
  // place along with the rectangle.
  EXPECT_EQ(DIB_ZoomRectGIF(90 * kDeg, ZOOMSIZE_NATURAL, nullptr, &screen, &r), 2);
  EXPECT_EQ(screen.cx, 100);
  EXPECT_EQ(screen.cy, 200);
  EXPECT_EQ(r.left, 20);
  EXPECT_EQ(r.top, 150);
  EXPECT_EQ(r.right, 40);
  EXPECT_EQ(r.bottom, 190);
  // Halves go away from zero: scale 0.5 takes -1 to -0.5 -> -1 and 1 to 0.5 -> 1.
  screen = {200, 200};
  const SIZE half{100, 100};
  // The right edge covers another half: 3 * 0.5 = 1.5 goes to 2.
  r = {-1, 1, 3, 0};
  EXPECT_EQ(DIB_ZoomRectGIF(0, ZOOMSIZE_BOX, &half, &screen, &r), 1);
  EXPECT_EQ(r.left, -1);
  EXPECT_EQ(r.top, 1);
  EXPECT_EQ(r.right, 2);
  EXPECT_EQ(r.bottom, 0);
  // A screen side of zero is refused instead of dividing by it.
  for (SIZE bad : {SIZE{0, 100}, SIZE{100, 0}, SIZE{-5, 10}}) {
    // The rectangle is set afresh for each bad screen, and its left side must still be 1 after
    // both refusals.
    r = {1, 2, 3, 4};
    EXPECT_EQ(DIB_ZoomRectGIF(0, ZOOMSIZE_NATURAL, nullptr, &bad, &r), 0);
    EXPECT_EQ(DIB_ZoomRectGIF(0, ZOOMSIZE_BOX, &half, &bad, &r), 0);
    EXPECT_EQ(r.left, 1);
  }

  // Coordinates at the ends of their range neither overflow nor wrap inside the arithmetic.
  screen = {100, 100};
  // A half turn computes 100 - x. The left side becomes 100 - INT32_MAX, which fits, but the right
  // side would be 100 + 2147483648 and is held at INT32_MAX.
  r = {INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX};
  EXPECT_EQ(DIB_ZoomRectGIF(180 * kDeg, ZOOMSIZE_NATURAL, nullptr, &screen, &r), 2);
  EXPECT_EQ(r.left, 100 - INT32_MAX);
  EXPECT_EQ(r.right, INT32_MAX);
  EXPECT_EQ(DIB_MirrorRectGIF(3, &screen, &r), 1);
  // The growth from -1 to INT32_MAX is 2147483648, one more than a 32-bit LONG holds, so the
  // difference has to be taken in a wider type.
  SIZE far{-1, 0};
  const SIZE wide{INT32_MAX, 0};
  EXPECT_EQ(DIB_ResizeRectGIF(&wide, RESIZEALIGN_RIGHT, &far, &r), 1);

  const SIZE mirrorScreen{100, 50};
  // Mirroring swaps the roles of the edges to keep the rectangle in order: left is 100 - 30 = 70
  // and right 100 - 10 = 90, top is 50 - 15 = 35 and bottom 50 - 5 = 45.
  r = {10, 5, 30, 15};
  EXPECT_EQ(DIB_MirrorRectGIF(MIRROR_LEFTRIGHT | MIRROR_TOPBOTTOM, &mirrorScreen, &r), 1);
  EXPECT_EQ(r.left, 70);
  EXPECT_EQ(r.right, 90);
  EXPECT_EQ(r.top, 35);
  EXPECT_EQ(r.bottom, 45);
  EXPECT_EQ(DIB_MirrorRectGIF(1, nullptr, &r), 0);

  // Both alignments must give the same shift, so centring wins when it is combined with the right
  // flag.
  for (int align : {RESIZEALIGN_HCENTER, RESIZEALIGN_HCENTER | RESIZEALIGN_RIGHT}) {
    SIZE old{100, 100};
    const SIZE grown{111, 100};
    r = {0, 0, 100, 100};
    EXPECT_EQ(DIB_ResizeRectGIF(&grown, align, &old, &r), 1);
    // The canvas grows by 11, and half of that is cut to 5.
    EXPECT_EQ(r.left, 5);
    EXPECT_EQ(r.top, 0);
    // The call stores the new size in the old one, so repeating it finds nothing to do and answers
    // 2.
    EXPECT_EQ(old.cx, 111);
    EXPECT_EQ(DIB_ResizeRectGIF(&grown, align, &old, &r), 2);
  }
  SIZE old{100, 100};
  const SIZE shrunk{90, 80};
  r = {0, 0, 100, 100};
  // On a smaller canvas the shift is negative, 90 - 100 = -10 and 80 - 100 = -20, and the frame is
  // allowed to stick out at the left and top.
  EXPECT_EQ(DIB_ResizeRectGIF(&shrunk, RESIZEALIGN_RIGHT | RESIZEALIGN_BOTTOM, &old, &r), 1);
  EXPECT_EQ(r.left, -10);
  EXPECT_EQ(r.top, -20);
}

TEST(Resize, CanvasAroundThePicture) {
  Pic p(4, 3, 24);
  pixopstest::Randomise(p, 8);
  BITMAPINFOHEADER* h = p.h;
  const SIZE same{4, 3};
  // Asking for the present size succeeds without a new buffer: the header pointer stays the same.
  EXPECT_EQ(DIB_Resize(&same, 0, RGB(1, 2, 3), 0, 0, &p.h, &p.b), 1);
  EXPECT_EQ(p.h, h);
  // Row 2 is the top row of a picture three rows high, because memory starts at the bottom.
  const uint32_t topLeft = p.Colour(2, 0);
  const SIZE grown{8, 5};
  ASSERT_EQ(
      DIB_Resize(&grown, RESIZEALIGN_RIGHT | RESIZEALIGN_VCENTER, RGB(1, 2, 3), 0, 0, &p.h, &p.b),
      1);
  EXPECT_EQ(p.W(), 8);
  EXPECT_EQ(p.H(), 5);
  // The old top-left pixel is now at column 4, top row 1 (memory row 3).
  EXPECT_EQ(p.Colour(3, 4), topLeft);
  // RGB(1, 2, 3) is stored as 0x030201, whereas Colour answers with red in the high byte, hence
  // 0x010203 for the same background.
  EXPECT_EQ(p.Colour(0, 0), 0x010203u);
  const SIZE bad{0, 5};
  EXPECT_EQ(DIB_Resize(&bad, 0, 0, 0, 0, &p.h, &p.b), 0);
}

TEST(ZoomAlphaChannel, DefaultThreshold) {
  Pic mask(4, 1, 8);
  // With a grey table an entry's mean equals its index, so the pixel values below can be read
  // directly against the threshold.
  for (int i = 0; i < 256; ++i) mask.Table()[i] = {BYTE(i), BYTE(i), BYTE(i), BYTE(i)};
  const BYTE values[4] = {32, 31, 255, 0};
  std::memcpy(mask.b, values, 4);
  Pic out;
  // A threshold of -1 selects the default of 32, which is inclusive: 32 turns white and 31 black.
  // The null size keeps the mask's own size.
  ASSERT_EQ(DIB_ZoomAlphaChannel(nullptr, -1, mask.h, mask.b, &out.h, &out.b), 1);
  EXPECT_EQ(out.Colour(0, 0), 0xFFFFFFu);
  EXPECT_EQ(out.Colour(0, 1), 0u);
  EXPECT_EQ(out.Colour(0, 2), 0xFFFFFFu);
  EXPECT_EQ(out.Colour(0, 3), 0u);
  // Shrinking goes through the filtered zoom and back onto the mask's own table.
  Pic big(16, 16, 8);
  for (int i = 0; i < 256; ++i) big.Table()[i] = {BYTE(i), BYTE(i), BYTE(i), BYTE(i)};
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) big.Row(y)[x] = x < 8 ? 255 : 0;
  Pic small;
  const SIZE four{4, 4};
  ASSERT_EQ(DIB_ZoomAlphaChannel(&four, 32, big.h, big.b, &small.h, &small.b), 1);
  // The outer columns are checked, since the filter may blend the two halves in the columns beside
  // the edge.
  EXPECT_EQ(small.Colour(1, 0), 0xFFFFFFu);
  EXPECT_EQ(small.Colour(1, 3), 0u);
  Pic none;
  Pic deep(4, 4, 16);
  // A 16-bit mask is refused, and the output pointer must be null afterwards.
  EXPECT_EQ(DIB_ZoomAlphaChannel(nullptr, 32, deep.h, deep.b, &none.h, &none.b), 0);
  EXPECT_EQ(none.h, nullptr);
}

// DIB_Thumnail with the common arguments.
int Thumb(Pic& p, LONG angle, int mode, const SIZE* box, int effect, int depth, int override_,
          Pic* mask = nullptr, const RGBQUAD* palette = nullptr, int keep = 0) {
  // The colour -1 means that the caller names no transparent colour. Without a mask argument both
  // output pointers are null, and the pipeline then keeps its mask to itself.
  return DIB_Thumnail(angle, mode, box, effect, THUMBZOOM_AUTO, keep, static_cast<COLORREF>(-1),
                      depth, override_, palette, &p.h, &p.b, mask ? &mask->h : nullptr,
                      mask ? &mask->b : nullptr);
}

TEST(Thumbnail, DepthRules) {
  const SIZE box{40, 30};
  {
    Pic p(80, 60, 24);
    pixopstest::Randomise(p, 1);
    // One bit asked for a 24-bit picture is raised to two, so the answer is 2: four colours,
    // stored at 4 bits per pixel. The count of used indexes below checks that the other twelve
    // entries stay unused.
    EXPECT_EQ(Thumb(p, 0, ZOOMSIZE_FIT, &box, 0, 1, 0), 2);
    EXPECT_EQ(p.Depth(), 4);
    EXPECT_EQ(p.W(), 40);
    std::set<uint32_t> used;
    for (int y = 0; y < p.H(); ++y)
      for (int x = 0; x < p.W(); ++x) used.insert(p.Pixel(y, x));
    EXPECT_LE(used.size(), 4u);
  }
  {
    Pic p(80, 60, 24);
    pixopstest::Randomise(p, 2);
    // The override is applied after that raise, so it is the way to get a real 1-bit picture.
    EXPECT_EQ(Thumb(p, 0, ZOOMSIZE_FIT, &box, 0, 1, 1), 1);
    EXPECT_EQ(p.Depth(), 1);
  }
  // Depths outside 1 to 24 are refused before any work, which the unchanged header pointer shows.
  for (int depth : {32, 0}) {
    Pic p(80, 60, 24);
    BITMAPINFOHEADER* h = p.h;
    EXPECT_EQ(Thumb(p, 0, ZOOMSIZE_FIT, &box, 0, depth, 0), 0);
    EXPECT_EQ(p.h, h);
  }
  {
    Pic p(80, 60, 24);
    // The effect runs after the zoom, so a refused effect leaves the caller with the picture
    // already reduced. A failure does not restore the original.
    EXPECT_EQ(Thumb(p, 0, ZOOMSIZE_FIT, &box, 11, 24, 0), 0);
    EXPECT_EQ(p.W(), 40);  // the zoom ran
  }
  // These sizes lie on both sides of the limit for error diffusion: 3 x 2 takes the ordered
  // dither, and 4 x 3 is the smallest picture that does not.
  for (SIZE size : {SIZE{3, 2}, SIZE{4, 3}}) {
    Pic p(size.cx, size.cy, 24);
    pixopstest::Randomise(p, 3);
    EXPECT_EQ(Thumb(p, 0, ZOOMSIZE_NATURAL, nullptr, 0, 1, 1), 1);
    EXPECT_EQ(p.Depth(), 1);
  }
}

TEST(Thumbnail, RotationsIncludingWholeTurns) {
  Pic src(6, 4, 24);
  pixopstest::Randomise(src, 4);
  // One turn forward, one turn back and half a degree all count as no rotation. With the same size
  // and depth no later step touches the pixels either, so the bytes must be identical.
  for (LONG angle : {360 * kDeg, kDeg / 2, -360 * kDeg}) {
    Pic p(6, 4, 24);
    std::memcpy(p.b, src.b, size_t(src.Stride() * 4));
    EXPECT_EQ(Thumb(p, angle, ZOOMSIZE_NATURAL, nullptr, 0, 24, 0), 24) << angle;
    EXPECT_EQ(std::memcmp(p.b, src.b, size_t(src.Stride() * 4)), 0);
  }
  Pic p(6, 4, 24);
  EXPECT_EQ(Thumb(p, 90 * kDeg, ZOOMSIZE_NATURAL, nullptr, 0, 24, 0), 24);
  EXPECT_EQ(p.W(), 4);
  EXPECT_EQ(p.H(), 6);
}

TEST(Thumbnail, FewColoursKeepTheirPalette) {
  Pic src(30, 20, 24);
  pixopstest::FewColours(src, 12);
  RGBQUAD list[256];
  // The counted list is the reference for the palette order that the conversions below must
  // reproduce.
  ASSERT_EQ(DIB_CountColor(src.h, src.b, 256, list, nullptr), 12);
  // Twelve colours fit even the 16 entries of a 4-bit picture, so no colour may change at either
  // depth and the entries after them stay black.
  for (int depth : {8, 4}) {
    Pic p(30, 20, 24);
    std::memcpy(p.b, src.b, size_t(src.Stride() * 20));
    EXPECT_EQ(Thumb(p, 0, ZOOMSIZE_NATURAL, nullptr, 0, depth, 0), depth);
    EXPECT_EQ(p.Depth(), depth);
    EXPECT_EQ(std::memcmp(p.Table(), list, 12 * 4), 0);
    for (int i = 12; i < (1 << depth); ++i)
      EXPECT_EQ(p.Table()[i].rgbRed | p.Table()[i].rgbGreen, 0);
    for (int y = 0; y < 20; ++y)
      for (int x = 0; x < 30; ++x) EXPECT_EQ(p.Colour(y, x), src.Colour(y, x));
  }
  // DIB_Convert alone keeps them as well.
  int counts[256];
  ASSERT_EQ(DIB_CountColor(src.h, src.b, 256, list, counts), 12);
  Pic out(30, 20, 8);
  // The count of 12 tells the conversion that list and counts hold all colours of the picture, and
  // it answers with the number it used.
  EXPECT_EQ(DIB_Convert(src.h, src.b, QUANTIZE_OPTIMAL_FS, 256, 0, 12, list, counts, out.h, out.b),
            12);
  EXPECT_EQ(std::memcmp(out.Table(), list, 12 * 4), 0);
}

// An 8-bit picture with a transparent entry (reserved 255) as a GIF reader makes it: entry 7
// transparent, used by a block of pixels.
void TransparentGif(Pic& p) {
  // Green is 255 - i, so no two entries share a colour even though the other channels wrap at 256.
  for (int i = 0; i < 256; ++i) p.Table()[i] = {BYTE(i * 5), BYTE(255 - i), BYTE(i * 3), 0};
  p.Table()[7].rgbReserved = DIBALPHA_TRANSPARENT;
  // Pixels outside the block get indexes 10 to 49, so entry 7 belongs to the block alone.
  for (int y = 0; y < p.H(); ++y)
    for (int x = 0; x < p.W(); ++x)
      p.Row(y)[x] = (x >= 8 && x < 24 && y >= 8 && y < 24) ? 7 : BYTE((x + y) % 40 + 10);
}

TEST(Thumbnail, TransparentEntryIsKept) {
  Pic p(32, 32, 8);
  TransparentGif(p);
  const SIZE box{16, 16};
  Pic mask;
  // Transparency is kept but no colour is given, so the pipeline has to take the colour from the
  // picture's own transparent entry.
  ASSERT_EQ(DIB_Thumnail(0, ZOOMSIZE_FIT, &box, 0, THUMBZOOM_AUTO, 1, static_cast<COLORREF>(-1), 8,
                         0, nullptr, &p.h, &p.b, &mask.h, &mask.b),
            8);
  ASSERT_EQ(p.Depth(), 8);
  ASSERT_NE(mask.h, nullptr);
  const int t = DIB_GetAlphaChannelIndex(p.h);
  ASSERT_GE(t, 0);
  int transparentEntries = 0;
  for (int i = 0; i < 256; ++i) transparentEntries += p.Table()[i].rgbReserved == 255;
  EXPECT_EQ(transparentEntries, 1);
  int masked = 0;
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) {
      const bool clear = mask.Colour(y, x) == 0xFFFFFF;
      masked += clear;
      // The comparison works both ways: a masked pixel must have the transparent index, and an
      // unmasked pixel must not.
      EXPECT_EQ(p.Pixel(y, x) == uint32_t(t), clear) << y << "," << x;
    }
  // Columns and rows 8 to 23 land on 4 to 11, which is 8 * 8 = 64 pixels.
  EXPECT_EQ(masked, 64);  // the 16 x 16 block at half size
}

TEST(MaskBitBlt, KeysAndClipping) {
  Pic dst(6, 4, 24), src(4, 3, 8);
  pixopstest::Randomise(src, 6);
  // Every pixel gets its own index from 0 to 11, so an index key can match one pixel at most.
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 4; ++x) src.Row(y)[x] = BYTE(y * 4 + x);
  // The 0xEE fill marks destination pixels that a blit has not written.
  auto reset = [&] { std::memset(dst.b, 0xEE, size_t(dst.Stride() * 4)); };
  reset();
  // A width and height of 0 stand for the whole source, here 4 x 3, so column 4 keeps its fill.
  EXPECT_EQ(DIB_MaskBitBlt(0, 0, 0, 0, dst.h, dst.b, src.h, src.b, 0, nullptr, nullptr, nullptr),
            1);
  EXPECT_EQ(dst.Colour(2, 3), src.Colour(2, 3));
  EXPECT_EQ(dst.Colour(0, 4), 0xEEEEEEu);
  reset();
  // At y = -2 the first two source rows fall outside the destination and are clipped away.
  EXPECT_EQ(DIB_MaskBitBlt(1, -2, 2, 0, dst.h, dst.b, src.h, src.b, 0, nullptr, nullptr, nullptr),
            1);
  EXPECT_EQ(dst.Colour(0, 1), src.Colour(2, 0));  // source row 2 lands on row 0
  EXPECT_EQ(dst.Colour(0, 3), 0xEEEEEEu);         // width 2
  EXPECT_EQ(dst.Colour(1, 1), 0xEEEEEEu);
  // Column 9 lies beyond the width of 6: having nothing to draw is a success, not an error.
  EXPECT_EQ(DIB_MaskBitBlt(9, 0, 0, 0, dst.h, dst.b, src.h, src.b, 0, nullptr, nullptr, nullptr),
            1);
  // Index key 5 skips that one pixel; a colour key compares the palette entry.
  reset();
  // Index 5 is row 1, column 1, as 1 * 4 + 1 = 5.
  const DWORD five = 5;
  EXPECT_EQ(DIB_MaskBitBlt(0, 0, 0, 0, dst.h, dst.b, src.h, src.b, 0, &five, nullptr, nullptr), 1);
  EXPECT_EQ(dst.Colour(1, 1), 0xEEEEEEu);
  EXPECT_EQ(dst.Colour(1, 2), src.Colour(1, 2));
  Pic mask4(4, 3, 4);
  // A 4-bit mask has indexes up to 15, so a key of 16 is refused. So is a mask header that comes
  // without its bits.
  const DWORD sixteen = 16;
  EXPECT_EQ(DIB_MaskBitBlt(0, 0, 0, 0, dst.h, dst.b, src.h, src.b, 0, &sixteen, mask4.h, mask4.b),
            0);
  EXPECT_EQ(DIB_MaskBitBlt(0, 0, 0, 0, dst.h, dst.b, src.h, src.b, 0, &five, mask4.h, nullptr), 0);
  // Colour key black with a 24-bit mask: only pure black mask pixels are skipped.
  Pic mask24(4, 3, 24);
  std::memset(mask24.b, 0, size_t(mask24.Stride() * 3));
  mask24.Row(0)[2] = 255;  // pixel (0, 0) pure red
  reset();
  const DWORD black = 0;
  EXPECT_EQ(DIB_MaskBitBlt(0, 0, 0, 0, dst.h, dst.b, src.h, src.b, 1, &black, mask24.h, mask24.b),
            1);
  EXPECT_EQ(dst.Colour(0, 0), src.Colour(0, 0));
  EXPECT_EQ(dst.Colour(0, 1), 0xEEEEEEu);
  // An index key needs a mask with a palette, so it is refused for a 24-bit mask.
  EXPECT_EQ(DIB_MaskBitBlt(0, 0, 0, 0, dst.h, dst.b, src.h, src.b, 0, &five, mask24.h, mask24.b),
            0);
  // The source is the one that worked above, so these refusals come from the 32-bit and 4-bit
  // destinations.
  Pic dst32(6, 4, 32), dst4(6, 4, 4);
  EXPECT_EQ(
      DIB_MaskBitBlt(0, 0, 0, 0, dst32.h, dst32.b, src.h, src.b, 0, nullptr, nullptr, nullptr), 0);
  EXPECT_EQ(DIB_MaskBitBlt(0, 0, 0, 0, dst4.h, dst4.b, src.h, src.b, 0, nullptr, nullptr, nullptr),
            0);
}

TEST(IndexImage, WithAndWithoutTemplate) {
  Pic src(20, 10, 24);
  pixopstest::FewColours(src, 30);
  Pic out;
  // The start value of 5 shows that the call itself writes -1 when there is no transparent index.
  int index = 5;
  ASSERT_EQ(DIB_GetIndexImage(src.h, src.b, nullptr, nullptr, 8, static_cast<COLORREF>(-1), &out.h,
                              &out.b, &index),
            1);
  EXPECT_EQ(out.Depth(), 8);
  EXPECT_EQ(index, -1);
  Pic tmpl(20, 10, 32);
  // Just the alpha byte is set: the five left columns are the ones that must come out transparent.
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 20; ++x) tmpl.Row(y)[4 * x + 3] = x < 5 ? 255 : 0;
  Pic out2;
  ASSERT_EQ(
      DIB_GetIndexImage(src.h, src.b, tmpl.h, tmpl.b, 8, RGB(1, 2, 3), &out2.h, &out2.b, &index),
      1);
  ASSERT_EQ(out2.Depth(), 8);
  ASSERT_GE(index, 0);
  EXPECT_EQ(out2.Table()[index].rgbReserved, 255);
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 20; ++x) EXPECT_EQ(out2.Pixel(y, x) == uint32_t(index), x < 5) << x;
  Pic out3;
  // The refused depth of 0 must leave no picture behind.
  EXPECT_EQ(DIB_GetIndexImage(src.h, src.b, tmpl.h, tmpl.b, 0, static_cast<COLORREF>(-1), &out3.h,
                              &out3.b, &index),
            0);
  EXPECT_EQ(out3.h, nullptr);
}

// PSNR in dB of two 24-bit pictures of the same size (given top-down RGB).
double Psnr(const std::string& a, const std::string& b) {
  // The strings must have the same length, as b is read at the indexes of a. A mean squared error
  // of 6.5025 gives 10 * log10(65025 / 6.5025) = 40 dB. Identical pictures divide by zero in
  // floating point and give infinity, which passes a greater-than check.
  double sum = 0;
  for (size_t i = 0; i < a.size(); ++i) {
    // The cast to BYTE comes first because char may be signed, which would turn 200 into -56.
    const double d = double(BYTE(a[i])) - BYTE(b[i]);
    sum += d * d;
  }
  return 10 * std::log10(255.0 * 255.0 / (sum / a.size()));
}

TEST(Thumbnail, CloseToImageMagick) {
  // A smooth picture with detail at several scales, reduced to 160 x 120 by both.
  Pic src(800, 533, 24);
  for (int y = 0; y < src.H(); ++y)
    for (int x = 0; x < src.W(); ++x) {
      BYTE* q = src.Row(src.H() - 1 - y) + 3 * x;  // top-down y
      q[0] = BYTE(127 + 120 * std::sin(x / 37.0) * std::cos(y / 23.0));
      q[1] = BYTE(x * 255 / 800);
      q[2] = BYTE(127 + 127 * std::sin((x + 2 * y) / 61.0));
    }
  std::string ppm = "P6 800 533 255\n";
  // PPM wants the top row first and red before blue, the reverse of the bitmap in both respects.
  for (int y = src.H() - 1; y >= 0; --y)
    for (int x = 0; x < src.W(); ++x) {
      const BYTE* q = src.Row(y) + 3 * x;
      ppm += char(q[2]);
      ppm += char(q[1]);
      ppm += char(q[0]);
    }
  std::vector<std::optional<std::string>> answers;
  if (!suitetest::PythonTable(
          "import subprocess\n"
          "def answer(data):\n"
          "  out = subprocess.run(['convert', 'ppm:-', '-thumbnail', '160x120', '-depth', '8',\n"
          "                        'rgb:-'], input=data, capture_output=True, check=True).stdout\n"
          "  return out\n",
          {ppm}, &answers) ||
      !answers[0])
    GTEST_SKIP() << "ImageMagick not available";
  // 533 * 160 / 800 = 106.6 rounds to 107 rows. The check also protects Psnr, which needs equal
  // lengths.
  ASSERT_EQ(answers[0]->size(), size_t(160 * 107 * 3));
  // Block averaging (the default) and the Mitchell filter.
  for (int zoom : {THUMBZOOM_AUTO, THUMBZOOM_MITCHELL}) {
    // The call replaces its picture, so each filter starts from a fresh copy.
    Pic p(800, 533, 24);
    std::memcpy(p.b, src.b, size_t(src.Stride() * src.H()));
    const SIZE box{160, 120};
    ASSERT_EQ(DIB_Thumnail(0, ZOOMSIZE_FIT, &box, 0, zoom, 0, static_cast<COLORREF>(-1), 24, 0,
                           nullptr, &p.h, &p.b, nullptr, nullptr),
              24);
    ASSERT_EQ(p.W(), 160);
    ASSERT_EQ(p.H(), 107);
    std::string ours;
    for (int y = p.H() - 1; y >= 0; --y)
      for (int x = 0; x < p.W(); ++x) {
        const BYTE* q = p.Row(y) + 3 * x;
        ours += char(q[2]);
        ours += char(q[1]);
        ours += char(q[0]);
      }
    const double psnr = Psnr(ours, *answers[0]);
    // Measured: 32.3 dB for block averaging (a box against ImageMagick's windowed filter),
    // 48.6 dB for the Mitchell filter.
    RecordProperty(zoom == THUMBZOOM_AUTO ? "psnr_box" : "psnr_mitchell", std::to_string(psnr));
    // The limits lie a little below the measured values, leaving room for differences between
    // ImageMagick builds.
    EXPECT_GT(psnr, zoom == THUMBZOOM_AUTO ? 30.0 : 42.0) << zoom;
  }
}

}  // namespace

}  // namespace thumbnail_test
