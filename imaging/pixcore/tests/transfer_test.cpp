// Pixel transfers: set bits, blits between every depth with clipping at the edges, cuts
// and fills.
#include <gtest/gtest.h>

#include <vector>

#include "pixcore.h"
#include "pixcore_transfer.h"
#include "dib_images.h"
#include "uikit.h"

namespace transfer_test {  // one unity batch may hold several test files

using dibtest::Dib;
using dibtest::Quad;

namespace {

// Distinct colours for a palette image: entry i.
RGBQUAD Entry(int i) { return Quad((i * 53) & 255, (i * 97 + 11) & 255, (i * 29 + 200) & 255); }

// Gives every pixel a value derived from its position, so a transfer that is off by a row or
// column shows up. Calling it on two images of equal size and depth gives equal content, which
// lets one serve as the untouched reference for the other.
void Pattern(const Dib& d) {
  if (d.Depth() <= 8)
    for (int i = 0; i < (1 << d.Depth()); ++i) d.Table()[i] = Entry(i);
  for (int y = 0; y < d.H(); ++y)
    for (int x = 0; x < d.W(); ++x) {
      if (d.Depth() <= 8) {
        // The modulo keeps the index inside the table of the depth, for instance 0 to 15 at 4
        // bits.
        d.SetIndex(x, y, (x * 3 + y * 5) % (1 << d.Depth()));
      } else {
        d.SetRGB(x, y, (x * 31 + y) & 255, (y * 17 + 3) & 255, (x * y) & 255);
        // The fourth byte varies too, so tests can tell whether a blit copied, cleared or kept it.
        if (d.Depth() == 32) d.Row(y)[4 * x + 3] = static_cast<BYTE>(x + y);
      }
    }
}

TEST(BitBlt, ClippingCases) {
  struct Case {
    int dx, w, sx;
    int wantDst0, wantSrc0, wantCols;
  };
  // A negative width is turned round first: 20 with -10 covers columns 10 to 19 and moves the
  // source start from 30 to 20. Cutting 5 columns at the left edge advances the source from 7 to
  // 12, and a source start of -4 moves the target to column 4, leaving 6 of 10 columns.
  const Case cases[] = {{20, -10, 30, 10, 20, 10},
                        {-5, 20, 7, 0, 12, 15},
                        {3, 100, 0, 3, 0, 37},
                        {0, 10, -4, 4, 0, 6}};
  for (const Case& c : cases) {
    Dib src(50, 3, 8), dst(40, 3, 8);
    // Each source pixel holds its column plus one, so a copied value names its origin and 0 means
    // the pixel was not written.
    for (int x = 0; x < 50; ++x) src.SetIndex(x, 1, x + 1);
    std::memset(dst.bits, 0, static_cast<size_t>(dst.Stride() * 3));
    ASSERT_EQ(
        DIB_BitBlt(dst.header, dst.bits, c.dx, 1, c.w, 1, src.header, src.bits, c.sx, 1, 0, 0), 1);
    for (int x = 0; x < 40; ++x) {
      const bool in = x >= c.wantDst0 && x < c.wantDst0 + c.wantCols;
      EXPECT_EQ(dst.Index(x, 1), in ? c.wantSrc0 + (x - c.wantDst0) + 1 : 0) << c.dx << " " << x;
      EXPECT_EQ(dst.Index(x, 0), 0);
    }
  }
}

TEST(BitBlt, OutsideAndRefusals) {
  Dib src(8, 8, 24), dst(8, 8, 24);
  Pattern(src);
  std::vector<BYTE> before(dst.bits, dst.bits + dst.Stride() * 8);
  // Each rectangle misses one of the images completely. That counts as success with nothing
  // copied, unlike the refusals further down, which return 0.
  const int outside[][4] = {{8, 0, 0, 0}, {0, 8, 0, 0}, {0, 0, 8, 0}, {0, 0, 0, 8}, {-8, 0, 0, 0}};
  for (const auto& o : outside)
    EXPECT_EQ(
        DIB_BitBlt(dst.header, dst.bits, o[0], o[1], 8, 8, src.header, src.bits, o[2], o[3], 0, 0),
        1);
  EXPECT_EQ(DIB_BitBlt(dst.header, dst.bits, 0, 0, 0, 8, src.header, src.bits, 0, 0, 0, 0), 1);
  EXPECT_EQ(std::memcmp(before.data(), dst.bits, before.size()), 0);
  Dib d16(8, 8, 16);
  EXPECT_EQ(DIB_BitBlt(d16.header, d16.bits, 0, 0, 8, 8, src.header, src.bits, 0, 0, 0, 0), 0);
  EXPECT_EQ(DIB_BitBlt(dst.header, nullptr, 0, 0, 8, 8, src.header, src.bits, 0, 0, 0, 0), 0);
  // Top-down images are refused rather than addressed with negative rows.
  src.header->biHeight = -8;
  EXPECT_EQ(DIB_BitBlt(dst.header, dst.bits, 0, 0, 8, 8, src.header, src.bits, 0, 0, 0, 0), 0);
  // The same rule holds when the top-down image is the destination.
  EXPECT_EQ(DIB_BitBlt(src.header, src.bits, 0, 0, 8, 8, dst.header, dst.bits, 0, 0, 0, 0), 0);
  EXPECT_EQ(std::memcmp(before.data(), dst.bits, before.size()), 0);
}

TEST(BitBlt, EveryDepthPairWithOddSizes) {
  // Odd widths and offsets at the edges; palette destinations get their nearest entries.
  for (int sd : {1, 4, 8, 24, 32})
    for (int dd : {1, 4, 8, 24, 32}) {
      Dib src(13, 7, sd), dst(11, 9, dd);
      Pattern(src);
      Pattern(dst);
      // A second image with the same pattern stands for the destination before the blit.
      Dib keep(11, 9, dd);
      Pattern(keep);
      // Nine columns are asked for, but from column 3 only 8 fit into a width of 11, and from
      // source column 5 exactly 8 remain of 13. All six rows fit.
      ASSERT_EQ(DIB_BitBlt(dst.header, dst.bits, 3, 2, 9, 6, src.header, src.bits, 5, 1, 0, 0), 1);
      for (int y = 0; y < 9; ++y)
        for (int x = 0; x < 11; ++x) {
          const bool in = x >= 3 && y >= 2 && y < 8 && x - 3 + 5 < 13 && y - 2 + 1 < 7;
          if (!in) {
            ASSERT_EQ(dst.Colour(x, y), keep.Colour(x, y))
                << sd << "->" << dd << " " << x << "," << y;
            continue;
          }
          const int sx = x - 3 + 5, sy = y - 2 + 1;
          const uint32_t s = src.Colour(sx, sy);
          if (dd >= 24) {
            ASSERT_EQ(dst.Colour(x, y), s) << sd << "->" << dd;
            // The fourth byte depends on the source: a 32-bit source passes its own on, a palette
            // source writes 0, and a 24-bit source leaves the destination's byte alone.
            if (dd == 32) {
              const BYTE want = sd == 32  ? src.Row(sy)[4 * sx + 3]
                                : sd <= 8 ? 0
                                          : keep.Row(y)[4 * x + 3];
              ASSERT_EQ(dst.Row(y)[4 * x + 3], want) << sd << "->" << dd;
            }
          } else if (sd <= 8) {
            // Between palette images the index is copied without matching colours. An index the
            // smaller table does not have, such as 16 going from 8 to 4 bits, leaves the pixel as
            // it was.
            const int i = src.Index(sx, sy);
            ASSERT_EQ(dst.Index(x, y), i < (1 << dd) ? i : keep.Index(x, y)) << sd << "->" << dd;
          } else {
            // The nearest entry by plain squared distance, lowest index on ties.
            int best = 0, bestD = 1 << 30;
            for (int i = 0; i < (1 << dd); ++i) {
              const RGBQUAD e = Entry(i);
              // Dib::Colour packs red into the highest colour byte, the reverse of a COLORREF, so
              // red comes from the shift by 16.
              const int dr = static_cast<int>(s >> 16) - e.rgbRed,
                        dg = static_cast<int>((s >> 8) & 255) - e.rgbGreen,
                        db = static_cast<int>(s & 255) - e.rgbBlue;
              // The strict comparison keeps the first of several equally near entries.
              if (dr * dr + dg * dg + db * db < bestD)
                bestD = dr * dr + dg * dg + db * db, best = i;
            }
            ASSERT_EQ(dst.Index(x, y), best) << sd << "->" << dd;
          }
        }
    }
}

TEST(BitBlt, SkipsTransparentPixels) {
  Dib src(4, 1, 32), dst(4, 1, 32);
  src.Fill(10, 20, 30);
  dst.Fill(200, 100, 50);
  src.Row(0)[3] = 0xFF;  // pixel 0 transparent
  src.Row(0)[7] = 0x40;
  // The 1 near the end of the arguments switches skipping on. Only a fourth byte of 0xFF marks a
  // pixel as transparent; 0x40 is copied like any other.
  ASSERT_EQ(DIB_BitBlt(dst.header, dst.bits, 0, 0, 4, 1, src.header, src.bits, 0, 0, 1, 0), 1);
  EXPECT_EQ(dst.Colour(0, 0), 0xC86432u);  // kept its colour...
  EXPECT_EQ(dst.Row(0)[3], 0xFF);          // ...but took the alpha byte
  EXPECT_EQ(dst.Colour(1, 0), 0x0A141Eu);
  EXPECT_EQ(dst.Row(0)[7], 0x40);
  // Palette source: the entry's alpha byte marks it; 24-bit sources never skip.
  Dib p(2, 1, 8), d24(2, 1, 24);
  p.Table()[1] = Quad(1, 2, 3);
  p.Table()[1].rgbReserved = 0xFF;
  // Pixel 0 uses the marked entry and must stay 9, 9, 9, while pixel 1 uses entry 0 and is copied
  // as black.
  p.SetIndex(0, 0, 1);
  d24.Fill(9, 9, 9);
  ASSERT_EQ(DIB_BitBlt(d24.header, d24.bits, 0, 0, 2, 1, p.header, p.bits, 0, 0, 1, 0), 1);
  EXPECT_EQ(d24.Colour(0, 0), 0x090909u);
  EXPECT_EQ(d24.Colour(1, 0), 0u);
}

TEST(BitBlt, IndexBeyondTheDestinationTableStays) {
  Dib src(1, 1, 8), dst(1, 1, 4);
  // A 4-bit table ends at 15. Masking 200 to four bits would store 8, so the 6 that remains shows
  // that the pixel is left out altogether.
  src.SetIndex(0, 0, 200);
  dst.SetIndex(0, 0, 6);
  ASSERT_EQ(DIB_BitBlt(dst.header, dst.bits, 0, 0, 1, 1, src.header, src.bits, 0, 0, 0, 0), 1);
  EXPECT_EQ(dst.Index(0, 0), 6);
}

TEST(Cut, RectangleAndOutside) {
  Dib src(10, 6, 8);
  Pattern(src);
  BITMAPINFOHEADER* h = nullptr;
  BYTE* b = nullptr;
  ASSERT_EQ(DIB_Cut(src.header, src.bits, 3, 2, 5, 3, &h, &b), 1);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(h->biWidth, 5);
  EXPECT_EQ(h->biHeight, 3);
  const auto* t = reinterpret_cast<const RGBQUAD*>(reinterpret_cast<BYTE*>(h) + 40);
  EXPECT_EQ(std::memcmp(t, src.Table(), 1024), 0);
  // Five 8-bit pixels pad to 8 bytes.
  const int64_t stride = 8;
  // The cut is stored bottom-up: its top row y = 0 lies in memory row 2. Source positions are
  // shifted by the corner at 3, 2.
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 5; ++x) EXPECT_EQ(b[(2 - y) * stride + x], src.Index(x + 3, y + 2));
  DIB_Free(h, b);
  // A rectangle entirely outside the source still yields an image, with its 4 x 2 pixels all zero.
  ASSERT_EQ(DIB_Cut(src.header, src.bits, 40, 40, 4, 2, &h, &b), 1);
  for (int i = 0; i < 8; ++i) EXPECT_EQ(b[i], 0);
  DIB_Free(h, b);
  src.header->biHeight = -6;
  const int handles = kqGetMemoryHandleCount();
  EXPECT_EQ(DIB_Cut(src.header, src.bits, 0, 0, 4, 2, &h, &b), 0);
  // h still held the address freed above, so the refusal has to clear it, or a later release would
  // use it again.
  EXPECT_EQ(h, nullptr);
  EXPECT_EQ(kqGetMemoryHandleCount(), handles);
}

TEST(FillColor, EveryDepth) {
  Dib p(7, 3, 8);
  for (int i = 0; i < 256; ++i) p.Table()[i] = Quad(0, 0, i);
  p.Table()[5] = Quad(255, 0, 0);
  p.Table()[9] = Quad(250, 0, 0);
  ASSERT_EQ(DIB_FillColor(RGB(255, 0, 0), 5, p.header, p.bits), 1);
  EXPECT_EQ(p.Index(6, 2), 5);
  // Entry 5 no longer matches, so the index passed along is ignored and the nearest entry wins:
  // entry 9 is only 5 away in red.
  p.Table()[5] = Quad(0, 0, 255);
  ASSERT_EQ(DIB_FillColor(RGB(255, 0, 0), 5, p.header, p.bits), 1);
  EXPECT_EQ(p.Index(0, 0), 9);
  // A colour of -1 means the index is used as given, and it must lie within the table: 77 is
  // accepted, 256 is not.
  ASSERT_EQ(DIB_FillColor(static_cast<COLORREF>(-1), 77, p.header, p.bits), 1);
  EXPECT_EQ(p.Index(3, 1), 77);
  EXPECT_EQ(DIB_FillColor(static_cast<COLORREF>(-1), 256, p.header, p.bits), 0);
  Dib one(13, 2, 1);
  one.Table()[0] = Quad(0, 0, 0);
  one.Table()[1] = Quad(255, 255, 255);
  // Each channel of 200 is 55 from white and 200 from black, so the fill picks entry 1.
  ASSERT_EQ(DIB_FillColor(RGB(200, 200, 200), 0, one.header, one.bits), 1);
  for (int x = 0; x < 13; ++x) EXPECT_EQ(one.Index(x, 1), 1);
  // Whole bytes at once, the pixels of the last byte alone: the row's padding stays.
  one.Row(0)[1] = 0x05;
  one.Row(0)[2] = 0x5A;
  ASSERT_EQ(DIB_FillColor(static_cast<COLORREF>(-1), 1, one.header, one.bits), 1);
  EXPECT_EQ(one.Row(0)[0], 0xFF);
  EXPECT_EQ(one.Row(0)[1], 0xFD);  // 5 pixels set, the last 3 bits as they were
  EXPECT_EQ(one.Row(0)[2], 0x5A);
  Dib four(5, 2, 4);
  ASSERT_EQ(DIB_FillColor(static_cast<COLORREF>(-1), 11, four.header, four.bits), 1);
  EXPECT_EQ(four.Row(0)[0], 0xBB);
  // Five pixels end in the high half of the third byte; the low half is padding and stays 0.
  EXPECT_EQ(four.Row(0)[2], 0xB0);
  Dib t(3, 3, 32);
  t.Row(1)[7] = 0x42;
  ASSERT_EQ(DIB_FillColor(RGB(1, 2, 3), 0, t.header, t.bits), 1);
  EXPECT_EQ(t.Colour(2, 2), 0x010203u);
  EXPECT_EQ(t.Row(1)[7], 0x42);  // alpha stays
  // Without a table there is no index to fall back on, so -1 is refused at 32 bits.
  EXPECT_EQ(DIB_FillColor(static_cast<COLORREF>(-1), 0, t.header, t.bits), 0);
  t.header->biHeight = -3;
  EXPECT_EQ(DIB_FillColor(RGB(1, 2, 3), 0, t.header, t.bits), 0);
}

TEST(SetBits, LayoutsAndRows) {
  Dib img(5, 4, 24);
  // Top-down, RGB order, byte rows: 15 bytes per line.
  std::vector<BYTE> lines(15 * 2);
  for (int x = 0; x < 5; ++x) {
    lines[3 * x] = 10;
    lines[3 * x + 1] = 20;
    lines[3 * x + 2] = 30;
    lines[15 + 3 * x] = 40;
    lines[15 + 3 * x + 1] = 50;
    lines[15 + 3 * x + 2] = 60;
  }
  // These flags describe the caller's buffer: first line on top, red byte first and no padding.
  // The image itself keeps its bottom-up, padded rows.
  const int f = DIBALLOC_TOPDOWN | DIBALLOC_RGBORDER | DIBALLOC_BYTEROWS;
  // The return value is the number of rows stored, so a start row behind the image gives 0 and a
  // partly fitting request gives the rows that fit.
  EXPECT_EQ(DIB_SetBits(img.header, img.bits, f, 0, 2, lines.data()), 2);
  EXPECT_EQ(img.Colour(4, 0), 0x0A141Eu);
  EXPECT_EQ(img.Colour(4, 1), 0x28323Cu);
  EXPECT_EQ(DIB_SetBits(img.header, img.bits, DIBALLOC_TOPDOWN, 4, 1, lines.data()), 0);
  // Without DIBALLOC_BYTEROWS a source row is 16 bytes. The buffer holds 30, so three rows would
  // be read past its end; the clipping to one row happens before any reading.
  EXPECT_EQ(DIB_SetBits(img.header, img.bits, 0, 3, 3, lines.data()), 1);  // row 4 ends it
  // 1- and 4-bit images from one byte per pixel; the row's other bits stay.
  Dib one(10, 1, 1);
  one.Row(0)[1] = 0x3F;
  const BYTE px[10] = {1, 0, 3, 0, 1, 1, 0, 1, 0, 1};
  EXPECT_EQ(DIB_SetBits(one.header, one.bits, DIBALLOC_ATLEAST8, 0, 1, px), 1);
  // The first eight values become 10101101. The 3 is stored as a single set bit and does not spill
  // into its neighbour.
  EXPECT_EQ(one.Row(0)[0], 0xAD);
  // The last two pixels put 01 into the top bits, and the six low bits of 0x3F remain, giving
  // 0x7F.
  EXPECT_EQ(one.Row(0)[1], 0x7F);
  Dib four(3, 1, 4);
  const BYTE nib[3] = {0x1A, 0x05, 0xFF};
  EXPECT_EQ(DIB_SetBits(four.header, four.bits, DIBALLOC_EXPAND4, 0, 1, nib), 1);
  // Only the low four bits of each source byte count: 0x1A gives A, which is joined with 5 in one
  // byte.
  EXPECT_EQ(four.Row(0)[0], 0xA5);
  EXPECT_EQ(four.Row(0)[1], 0xF0);
  img.header->biHeight = -4;
  EXPECT_EQ(DIB_SetBits(img.header, img.bits, 0, 0, 1, lines.data()), 0);
}

}  // namespace

}  // namespace transfer_test
