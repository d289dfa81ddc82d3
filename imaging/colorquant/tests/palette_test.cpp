// Fixed palettes, the nearest-colour search, the VGA test and quantizer, colour mapping
// and colour maps from lists of colour values.
#include <gtest/gtest.h>

#include <vector>

#include "colorquant.h"
#include "dib_images.h"
#include "uikit.h"

namespace palette_test {  // one unity batch may hold several test files

using dibtest::Dib;
using dibtest::Quad;

namespace {

// The reserved byte must be zero too, so a table holding other bytes beforehand also proves that
// this one was written.
bool Same(const RGBQUAD& e, int r, int g, int b) {
  return e.rgbRed == r && e.rgbGreen == g && e.rgbBlue == b && e.rgbReserved == 0;
}

TEST(CubePalette, EntryCountsAndRefusals) {
  // The counts follow from the steps per axis, such as 7 * 8 * 4 = 224 for type 0 and 6 * 6 * 6 =
  // 216 for type 3; 236 is 20 fixed entries plus that cube of 216.
  const int counts[7] = {224, 256, 256, 216, 125, 16, 236};
  for (unsigned t = 0; t < 7; ++t) EXPECT_EQ(DIB_CreateCubePalette(t, nullptr), counts[t]) << t;
  RGBQUAD table[256];
  EXPECT_EQ(DIB_CreateCubePalette(7, table), 0);
  EXPECT_EQ(DIB_CreateCubePalette(0xFFFFFFFFu, table), 0);
}

TEST(CubePalette, Cube216) {
  RGBQUAD t[256];
  std::memset(t, 0xAB, sizeof t);
  ASSERT_EQ(DIB_CreateCubePalette(CUBEPAL_216, t), 216);
  EXPECT_TRUE(Same(t[0], 0, 0, 0));
  EXPECT_TRUE(Same(t[215], 255, 255, 255));
  // Blue runs fastest, then green, then red: index = (r * 6 + g) * 6 + b, so one step of blue,
  // green or red moves by 1, 6 or 36.
  EXPECT_TRUE(Same(t[1], 0, 0, 51));
  EXPECT_TRUE(Same(t[6], 0, 51, 0));
  EXPECT_TRUE(Same(t[36], 51, 0, 0));
  EXPECT_EQ(t[216].rgbRed, 0xAB);  // only the type's entries are written
}

TEST(CubePalette, LevelsOfEveryCube) {
  // Levels (j * 255 + (n - 1) / 2) / (n - 1) as listed for 4 to 8 steps.
  const std::vector<std::vector<int>> levels = {{0, 85, 170, 255},
                                                {0, 64, 128, 191, 255},
                                                {0, 51, 102, 153, 204, 255},
                                                {0, 43, 85, 128, 170, 213, 255},
                                                {0, 36, 73, 109, 146, 182, 219, 255}};
  struct Case {
    unsigned type;
    int r, g, b;
  };
  const Case cases[] = {{0, 7, 8, 4}, {1, 8, 8, 4}, {2, 8, 8, 4}, {3, 6, 6, 6}, {4, 5, 5, 5}};
  for (const Case& c : cases) {
    RGBQUAD t[256];
    DIB_CreateCubePalette(c.type, t);
    for (int r = 0; r < c.r; ++r)
      for (int g = 0; g < c.g; ++g)
        for (int b = 0; b < c.b; ++b) {
          // For type 0 the last colour, r = 6, g = 7, b = 3, lies at (6 * 8 + 7) * 4 + 3 = 223.
          const RGBQUAD& e = t[(r * c.g + g) * c.b + b];
          // The outer index is the step count less 4. With 7 steps, level 1 is levels[3][1], and
          // (255 + 3) / 6 = 43.
          ASSERT_TRUE(Same(e, levels[c.r - 4][r], levels[c.g - 4][g], levels[c.b - 4][b]))
              << c.type << " " << r << g << b;
        }
  }
  RGBQUAD a[256], b[256];
  DIB_CreateCubePalette(1, a);
  DIB_CreateCubePalette(2, b);
  EXPECT_EQ(std::memcmp(a, b, sizeof a), 0);
  EXPECT_TRUE(Same(a[255], 255, 255, 255));
  EXPECT_TRUE(Same(a[3], 0, 0, 255));
  EXPECT_TRUE(Same(a[4], 0, 36, 0));
}

TEST(CubePalette, SystemAndVga) {
  RGBQUAD t[236];
  ASSERT_EQ(DIB_CreateCubePalette(CUBEPAL_SYSTEM236, t), 236);
  EXPECT_TRUE(Same(t[8], 192, 220, 192));
  EXPECT_TRUE(Same(t[9], 166, 202, 240));
  EXPECT_TRUE(Same(t[10], 255, 251, 240));
  EXPECT_TRUE(Same(t[11], 160, 160, 164));
  EXPECT_TRUE(Same(t[19], 255, 255, 255));
  // The 216 cube starts at 20, right after the white at 19, in the same order as alone: its entry
  // 1 is at 21 and its last at 20 + 215 = 235.
  EXPECT_TRUE(Same(t[20], 0, 0, 0));
  EXPECT_TRUE(Same(t[21], 0, 0, 51));
  EXPECT_TRUE(Same(t[235], 255, 255, 255));
  RGBQUAD v[16];
  ASSERT_EQ(DIB_CreateCubePalette(CUBEPAL_VGA16, v), 16);
  EXPECT_TRUE(Same(v[7], 192, 192, 192));
  EXPECT_TRUE(Same(v[8], 128, 128, 128));
  // Cyan at 14 fixes the channel order: with blue as the lowest bit of the index, this entry would
  // be yellow.
  EXPECT_TRUE(Same(v[14], 0, 255, 255));
}

TEST(NearestColor, VgaTiesAndExactMatches) {
  RGBQUAD v[16];
  DIB_CreateCubePalette(CUBEPAL_VGA16, v);
  // 64 is equally far from 0 and 128, 64 * 64 = 4096 each way, and the lower index wins; 65 is
  // nearer to 128, with 3969 against 4225.
  EXPECT_EQ(DIB_CalcNearestColor(64, 0, 0, 16, v), 0);
  EXPECT_EQ(DIB_CalcNearestColor(65, 0, 0, 16, v), 1);
  // 160 lies 32 levels from both greys on each channel, so the tie goes to 7; 159 is 33 from 192
  // but 31 from 128 and takes 8.
  EXPECT_EQ(DIB_CalcNearestColor(160, 160, 160, 16, v), 7);
  EXPECT_EQ(DIB_CalcNearestColor(159, 159, 159, 16, v), 8);
  EXPECT_EQ(DIB_CalcNearestColor(0x1FF, 0x100, 0x100, 16, v), 9);  // low bytes only
  RGBQUAD twice[3] = {Quad(10, 10, 10), Quad(200, 0, 0), Quad(200, 0, 0)};
  EXPECT_EQ(DIB_CalcNearestColor(200, 0, 0, 3, twice), 1);
  // With no entries to search the result is 0, which a caller cannot tell from a match at index 0.
  EXPECT_EQ(DIB_CalcNearestColor(1, 2, 3, 0, v), 0);
  EXPECT_EQ(DIB_CalcNearestColor(1, 2, 3, -4, v), 0);
}

TEST(NearestColor, AgreesWithBruteForce) {
  uint32_t seed = 12345;
  auto next = [&] {
    seed = seed * 1103515245u + 12345u;
    // Bits 16 to 23 are taken because the low bits of such a generator repeat after short periods.
    return static_cast<int>((seed >> 16) & 0xFF);
  };
  std::vector<RGBQUAD> pal(37);
  for (auto& e : pal) e = Quad(next(), next(), next());
  for (int k = 0; k < 2000; ++k) {
    const int r = next(), g = next(), b = next();
    int best = 0, bestD = 1 << 30;
    for (int i = 0; i < 37; ++i) {
      const int d = (r - pal[i].rgbRed) * (r - pal[i].rgbRed) +
                    (g - pal[i].rgbGreen) * (g - pal[i].rgbGreen) +
                    (b - pal[i].rgbBlue) * (b - pal[i].rgbBlue);
      // Strictly less keeps the lowest index on a tie, the rule that the VGA cases above fix.
      if (d < bestD) {
        bestD = d;
        best = i;
      }
    }
    ASSERT_EQ(DIB_CalcNearestColor(r, g, b, 37, pal.data()), best);
  }
}

TEST(IsColorVGA, TableAndExactModes) {
  Dib img(2, 2, 4);
  RGBQUAD v[16];
  DIB_CreateCubePalette(CUBEPAL_VGA16, v);
  // The reversed order shows that the check asks whether a colour belongs to the set, not where it
  // stands.
  for (int i = 0; i < 16; ++i) img.Table()[i] = v[15 - i];
  EXPECT_EQ(DIB_IsColorVGA(VGACHECK_TABLE, img.header, nullptr), 1);
  EXPECT_EQ(DIB_IsColorVGA(VGACHECK_EXACT16, img.header, nullptr), 1);
  img.Table()[3] = img.Table()[4];  // one doubled, one missing
  // The table mode accepts a subset with repeats, whereas the exact mode wants all sixteen colours
  // present.
  EXPECT_EQ(DIB_IsColorVGA(VGACHECK_TABLE, img.header, nullptr), 1);
  EXPECT_EQ(DIB_IsColorVGA(VGACHECK_EXACT16, img.header, nullptr), 0);
  img.Table()[3] = Quad(1, 2, 3);
  EXPECT_EQ(DIB_IsColorVGA(VGACHECK_TABLE, img.header, nullptr), 0);
  // The pixels only use entries that are VGA colours.
  EXPECT_EQ(DIB_IsColorVGA(VGACHECK_PIXELS, img.header, img.bits), 1);
  img.SetIndex(1, 1, 3);
  EXPECT_EQ(DIB_IsColorVGA(VGACHECK_PIXELS, img.header, img.bits), 0);
  Dib eight(3, 1, 8);
  for (int i = 0; i < 16; ++i) eight.Table()[i] = v[i];
  EXPECT_EQ(DIB_IsColorVGA(VGACHECK_TABLE, eight.header, nullptr), 1);  // the rest is black
  eight.Table()[200] = Quad(1, 1, 1);
  EXPECT_EQ(DIB_IsColorVGA(VGACHECK_TABLE, eight.header, nullptr), 0);  // all 256 entries checked
  EXPECT_EQ(DIB_IsColorVGA(VGACHECK_EXACT16, eight.header, nullptr), 0);
}

TEST(IsColorVGA, PixelsOfTrueColourAndMonochrome) {
  Dib rgb(3, 2, 24);
  rgb.Fill(128, 0, 128);
  // A 24-bit image has no table to look at: without bits the answer is 0, and with bits the table
  // mode judges the pixels.
  EXPECT_EQ(DIB_IsColorVGA(VGACHECK_TABLE, rgb.header, nullptr), 0);
  EXPECT_EQ(DIB_IsColorVGA(VGACHECK_TABLE, rgb.header, rgb.bits), 1);
  rgb.SetRGB(2, 1, 128, 0, 127);
  EXPECT_EQ(DIB_IsColorVGA(VGACHECK_PIXELS, rgb.header, rgb.bits), 0);
  Dib mono(5, 1, 1);
  // Dark red and white are both VGA colours, yet a 1-bit image with them is refused; black and
  // white pass.
  mono.Table()[0] = Quad(128, 0, 0);
  mono.Table()[1] = Quad(255, 255, 255);
  EXPECT_EQ(DIB_IsColorVGA(VGACHECK_PIXELS, mono.header, mono.bits), 0);
  mono.Table()[0] = Quad(0, 0, 0);
  EXPECT_EQ(DIB_IsColorVGA(VGACHECK_PIXELS, mono.header, mono.bits), 1);
  EXPECT_EQ(DIB_IsColorVGA(VGACHECK_PIXELS, nullptr, nullptr), 0);
}

TEST(VGAQuantizer, OneGreyColour) {
  Dib src(5, 3, 24), dst(5, 3, 8);
  src.Fill(100, 100, 100);
  std::memset(dst.Table(), 0x55, 1024);
  const int handles = kqGetMemoryHandleCount();
  EXPECT_EQ(DIB_VGAQuantizer(nullptr, src.header, src.bits, 256, 2, dst.header, dst.bits), 1);
  EXPECT_EQ(kqGetMemoryHandleCount(), handles);
  // Grey 100 is 28 levels from 128 on each channel, 3 * 784 = 2352, and 92 from 192, so it goes to
  // entry 8.
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 5; ++x) EXPECT_EQ(dst.Index(x, y), 8);
  RGBQUAD v[16];
  DIB_CreateCubePalette(CUBEPAL_VGA16, v);
  EXPECT_EQ(std::memcmp(dst.Table(), v, sizeof v), 0);
  for (int i = 16; i < 256; ++i) EXPECT_TRUE(Same(dst.Table()[i], 0, 0, 0)) << i;
}

TEST(VGAQuantizer, EveryColourAgreesWithTheSearch) {
  // 4096 x 4 pixels sweep every cell of the cell table with several colours each.
  Dib src(4096, 4, 24), dst(4096, 4, 24);
  for (int y = 0; y < 4; ++y)
    for (int c = 0; c < 4096; ++c) {
      // The column number holds the high four bits of red, green and blue, and the row picks the
      // low four: c = 0x123, y = 1 gives 24, 39, 59.
      const int r = ((c >> 8) << 4) + (y * 5 + 3) % 16, g = (((c >> 4) & 15) << 4) + (y * 7) % 16,
                b = ((c & 15) << 4) + (15 - y * 4);
      src.SetRGB(c, y, r, g, b);
    }
  ASSERT_GT(DIB_VGAQuantizer(nullptr, src.header, src.bits, 0, 0, dst.header, dst.bits), 0);
  RGBQUAD v[16];
  DIB_CreateCubePalette(CUBEPAL_VGA16, v);
  for (int y = 0; y < 4; ++y)
    for (int c = 0; c < 4096; ++c) {
      const uint32_t s = src.Colour(c, y);
      const int i = DIB_CalcNearestColor(s >> 16, (s >> 8) & 255, s & 255, 16, v);
      const uint32_t want = (uint32_t{v[i].rgbRed} << 16) | (v[i].rgbGreen << 8) | v[i].rgbBlue;
      ASSERT_EQ(dst.Colour(c, y), want) << c << " " << y;
    }
}

TEST(VGAQuantizer, SmallerAndLargerDestinations) {
  Dib src(6, 4, 24);
  src.Fill(255, 0, 0);
  Dib small(3, 2, 4);
  EXPECT_EQ(DIB_VGAQuantizer(nullptr, src.header, src.bits, 0, 0, small.header, small.bits), 1);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 3; ++x) EXPECT_EQ(small.Index(x, y), 9);
  Dib big(8, 5, 32);
  // The nonzero filler proves that the area outside the source is cleared and not just left alone.
  std::memset(big.bits, 0x77, static_cast<size_t>(big.Stride() * 5));
  EXPECT_EQ(DIB_VGAQuantizer(nullptr, src.header, src.bits, 0, 0, big.header, big.bits), 1);
  // Stored rows 0..3 and columns 0..5 hold red; the rest is zero (black, alpha 0).
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 8; ++x) {
      // y counts from the top here, while a bottom-up image keeps its first stored row at the
      // bottom, so four source rows in five leave row 0 empty.
      const bool inside = x < 6 && y >= 1;
      EXPECT_EQ(big.Colour(x, y), inside ? 0xFF0000u : 0u) << x << "," << y;
      EXPECT_EQ(big.Row(y)[4 * x + 3], 0);
    }
  Dib one(4, 4, 1);
  EXPECT_EQ(DIB_VGAQuantizer(nullptr, src.header, src.bits, 0, 0, one.header, one.bits), 0);
}

TEST(ColorMapping, MapsIndicesOntoTheNearestTargetEntries) {
  Dib palette(1, 1, 4);
  RGBQUAD v[16];
  DIB_CreateCubePalette(CUBEPAL_VGA16, v);
  std::memcpy(palette.Table(), v, sizeof v);
  Dib src(5, 2, 1);
  // (250, 5, 5) is 75 from pure red, entry 9; (10, 10, 140) is 344 from dark blue, entry 4.
  src.Table()[0] = Quad(250, 5, 5);
  src.Table()[1] = Quad(10, 10, 140);
  for (int x = 0; x < 5; ++x) src.SetIndex(x, 0, x & 1), src.SetIndex(x, 1, 1);
  for (int depth : {4, 8, 24, 32}) {
    Dib dst(5, 2, depth);
    ASSERT_EQ(DIB_ColorMapping(nullptr, palette.header, src.header, src.bits, dst.header, dst.bits),
              1)
        << depth;
    for (int x = 0; x < 5; ++x) {
      EXPECT_EQ(dst.Colour(x, 0), (x & 1) ? 0x000080u : 0xFF0000u) << depth;
      EXPECT_EQ(dst.Colour(x, 1), 0x000080u) << depth;
    }
    if (depth <= 8) {
      EXPECT_EQ(std::memcmp(dst.Table(), v, sizeof v), 0);
      if (depth == 8) {
        EXPECT_TRUE(Same(dst.Table()[200], 0, 0, 0));
      }
    }
  }
  // With a null destination the source is mapped in place, which is refused for an 8-bit image
  // with a 4-bit palette.
  Dib eight(5, 2, 8);
  EXPECT_EQ(DIB_ColorMapping(nullptr, palette.header, eight.header, eight.bits, nullptr, nullptr),
            0);
}

TEST(ColorMapping, InPlaceAndRefusedDestinations) {
  Dib palette(1, 1, 1);
  palette.Table()[0] = Quad(0, 0, 0);
  palette.Table()[1] = Quad(255, 255, 255);
  Dib src(9, 3, 1);
  // The source lists its light colour first, the target its dark one, so each index has to flip
  // and unchanged bits would fail.
  src.Table()[0] = Quad(240, 240, 240);  // maps to white (1)
  src.Table()[1] = Quad(20, 20, 20);     // maps to black (0)
  for (int x = 0; x < 9; ++x) src.SetIndex(x, 1, 1);
  ASSERT_EQ(DIB_ColorMapping(nullptr, palette.header, src.header, src.bits, nullptr, nullptr), 1);
  for (int x = 0; x < 9; ++x) {
    EXPECT_EQ(src.Index(x, 0), 1);
    EXPECT_EQ(src.Index(x, 1), 0);
  }
  // In place, the source also takes over the target's colours; later calls in this test start from
  // the flipped bits and the new table.
  EXPECT_TRUE(Same(src.Table()[1], 255, 255, 255));
  // A smaller destination, or one of another depth without its own bits, is refused.
  Dib small(8, 3, 8);
  EXPECT_EQ(
      DIB_ColorMapping(nullptr, palette.header, src.header, src.bits, small.header, small.bits), 0);
  Dib other(9, 3, 8);
  EXPECT_EQ(DIB_ColorMapping(nullptr, palette.header, src.header, src.bits, other.header, nullptr),
            0);
  src.header->biHeight = -3;  // top-down images are refused
  EXPECT_EQ(
      DIB_ColorMapping(nullptr, palette.header, src.header, src.bits, other.header, other.bits), 0);
  src.header->biHeight = 3;
  // A larger destination keeps the source at its lower left, with its own row length.
  Dib wide(20, 4, 8);
  std::memset(wide.bits, 7, static_cast<size_t>(wide.Stride() * 4));
  ASSERT_EQ(DIB_ColorMapping(nullptr, palette.header, src.header, src.bits, wide.header, wide.bits),
            1);
  // Three rows in four put source row 0 at destination row 1. Pixels outside the source keep their
  // 7, unlike in the VGA quantizer, which clears them.
  for (int x = 0; x < 9; ++x) {
    EXPECT_EQ(wide.Index(x, 1), 1);
    EXPECT_EQ(wide.Index(x, 2), 0);
    EXPECT_EQ(wide.Index(x, 0), 7);
  }
  EXPECT_EQ(wide.Index(9, 1), 7);
}

TEST(ColorMap, DistinctColoursInFirstOrder) {
  const int colours[] = {0xFF0000, 0x00FF00, 0xFF0000};
  RGBQUAD* pal = nullptr;
  int* list = nullptr;
  const int handles = kqGetMemoryHandleCount();
  // The result is the number of distinct colours, while the list has one index per input colour:
  // 0, 1, 0.
  ASSERT_EQ(DIB_CreateWSColormap(nullptr, 3, colours, &pal, &list), 2);
  EXPECT_TRUE(Same(pal[0], 255, 0, 0));
  EXPECT_TRUE(Same(pal[1], 0, 255, 0));
  EXPECT_EQ(list[0], 0);
  EXPECT_EQ(list[1], 1);
  EXPECT_EQ(list[2], 0);
  // Both blocks belong to the caller, who releases them with kqFree.
  kqFree(pal);
  kqFree(list);
  EXPECT_EQ(kqGetMemoryHandleCount(), handles);
  EXPECT_EQ(DIB_CreateWSColormap(nullptr, 3, colours, nullptr, nullptr), 2);
  EXPECT_EQ(kqGetMemoryHandleCount(), handles);
  // pal and list still hold the freed addresses, so the null checks below prove that the call
  // resets them even when it returns 0.
  EXPECT_EQ(DIB_CreateWSColormap(nullptr, 0, colours, &pal, &list), 0);
  EXPECT_EQ(pal, nullptr);
  EXPECT_EQ(list, nullptr);
}

TEST(ColorMap, AddEntryKeepsTheReservedByte) {
  RGBQUAD map[4] = {Quad(1, 2, 3), Quad(0, 0, 0), Quad(0, 0, 0), Quad(0, 0, 0)};
  map[1].rgbReserved = 0x5A;
  int count = 1;
  // 0x010203 is already entry 0, so the count stays 1 and the next new colour goes to index 1.
  EXPECT_EQ(DIB_AddColorMapEntry(nullptr, 0xFF010203, &count, map), 0);  // top byte ignored
  EXPECT_EQ(DIB_AddColorMapEntry(nullptr, 0x102030, &count, map), 1);
  EXPECT_EQ(count, 2);
  EXPECT_EQ(map[1].rgbRed, 0x10);
  EXPECT_EQ(map[1].rgbBlue, 0x30);
  EXPECT_EQ(map[1].rgbReserved, 0x5A);
}

}  // namespace

}  // namespace palette_test
