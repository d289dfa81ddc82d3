// The frame mask resource and the canvas tile (geometry and statistics), the canvas's
// orientations and strengths, and the art frame's two types.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <set>

#include "fx_test.h"

namespace frame_test {  // one unity batch may hold several test files

using dibtest::Dib;

namespace {

std::string ReadFile(const char* path) {
  std::ifstream f(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), {});
}

TEST(FrameMask, ResourceHoldsTheStrokePicture) {
  HMODULE module = LoadLibraryA("pixeffects");
  ASSERT_NE(module, nullptr);
  HRSRC found = FindResourceA(module, "EFT_MASK1", MAKEINTRESOURCE(1000));
  ASSERT_NE(found, nullptr);
  const BYTE* data = static_cast<const BYTE*>(LockResource(LoadResource(module, found)));
  ASSERT_EQ(SizeofResource(module, found), 80712u);
  EXPECT_TRUE(std::string(reinterpret_cast<const char*>(data), 80712) ==
              ReadFile(PIXEFFECTS_DATA_DIR "/eft_mask1.bmp"));
  uint32_t fileSize, offset;
  std::memcpy(&fileSize, data + 2, 4);
  std::memcpy(&offset, data + 10, 4);
  EXPECT_EQ(data[0], 'B');
  EXPECT_EQ(fileSize, 80712u);
  EXPECT_EQ(offset, 1078u);
  ASSERT_EQ(reinterpret_cast<uintptr_t>(data + 14) % 4, 0u);  // the header is aligned
  const auto* h = reinterpret_cast<const BITMAPINFOHEADER*>(data + 14);
  EXPECT_EQ(h->biSize, 40u);
  EXPECT_EQ(h->biWidth, 335);
  EXPECT_EQ(h->biHeight, 237);
  EXPECT_EQ(h->biBitCount, 8);
  EXPECT_EQ(h->biXPelsPerMeter, 2834);
  EXPECT_EQ(h->biYPelsPerMeter, 2834);
  for (int i = 0; i < 256; ++i)
    ASSERT_EQ(std::memcmp(data + 54 + 4 * i, std::string{char(i), char(i), char(i), 0}.data(), 4),
              0);
  // Screen row y is stored row 236 - y, 336 bytes each.
  const auto at = [&](int x, int y) { return data[offset + (236 - y) * 336 + x]; };
  std::set<int> values;
  int top = 237, bottom = -1, left = 335, right = -1, covered = 0;
  for (int y = 0; y < 237; ++y)
    for (int x = 0; x < 335; ++x) {
      const int v = at(x, y);
      values.insert(v);
      if (v == 0) continue;
      ++covered;
      top = std::min(top, y), bottom = std::max(bottom, y);
      left = std::min(left, x), right = std::max(right, x);
    }
  EXPECT_EQ(values, (std::set<int>{0, 16, 52, 73, 145, 204, 227, 255}));
  EXPECT_EQ(top, 13);
  EXPECT_EQ(bottom, 215);
  EXPECT_EQ(left, 20);
  EXPECT_EQ(right, 314);
  EXPECT_EQ(std::lround(100.0 * covered / (335 * 237)), 59);
  const auto span = [&](int y) {
    int first = -1, last = -1;
    for (int x = 0; x < 335; ++x)
      if (at(x, y) != 0) last = x, first = first < 0 ? x : first;
    return std::pair{first, last};
  };
  EXPECT_EQ(span(40), (std::pair{32, 300}));
  EXPECT_EQ(span(180), (std::pair{20, 294}));
}

// The tile as DIB_Canvas adds it at strength 4 (scale 1) to grey 128.
std::vector<int> Tile() {
  Dib grey(128, 128, 24), out(128, 128, 24);
  fxtest::Fill(grey, 128);
  EXPECT_EQ(DIB_Canvas(0, 0, nullptr, grey.header, grey.bits, out.header, out.bits), 1);
  std::vector<int> t(128 * 128);
  for (int y = 0; y < 128; ++y)
    for (int x = 0; x < 128; ++x) t[y * 128 + x] = out.Row(y)[3 * x] - 128;
  return t;
}

TEST(Canvas, TileHasItsGrain) {
  const std::vector<int> t = Tile();
  double sum = 0, sq = 0;
  for (int v : t) sum += v, sq += double(v) * v;
  const double mean = sum / t.size(), sd = std::sqrt(sq / t.size() - mean * mean);
  EXPECT_NEAR(mean, -0.07, 0.005);
  EXPECT_NEAR(sd, 28.8, 0.05);
  EXPECT_EQ(*std::min_element(t.begin(), t.end()), -75);
  EXPECT_EQ(*std::max_element(t.begin(), t.end()), 75);
  const int row0[] = {0, 5, -3, -13, 13, 10, -11, 6}, row1[] = {-10, -5, -24, -47, -9, -7, -39, -3},
            col0[] = {0, -10, -4, -28, 22, 33, -16, -15};
  for (int i = 0; i < 8; ++i) {
    EXPECT_EQ(t[i], row0[i]);
    EXPECT_EQ(t[128 + i], row1[i]);
    EXPECT_EQ(t[128 * i], col0[i]);
  }
  const std::vector<signed char> bytes(t.begin(), t.end());
  EXPECT_TRUE(std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size()) ==
              ReadFile(PIXEFFECTS_DATA_DIR "/canvas_tile.bin"));
}

TEST(Canvas, StrengthsOrientationsAndTiling) {
  const std::vector<int> t = Tile();
  Dib src(131, 130, 24), dst(131, 130, 24);
  fxtest::Randomise(src, 14);
  // The front end's strengths 2 and 10; 0, 51 and NULL use 4.
  for (int strength : {2, 10, 0, 51, -1}) {
    const CanvasParam p{strength};
    ASSERT_EQ(
        DIB_Canvas(0, 0, strength < 0 ? nullptr : &p, src.header, src.bits, dst.header, dst.bits),
        1);
    const int k = strength >= 1 && strength <= 50 ? strength : 4;
    for (int y = 0; y < 130; ++y)
      for (int x = 0; x < 131; ++x)
        for (int c = 0; c < 3; ++c) {
          const double v = src.Row(y)[3 * x + c] + t[(y % 128) * 128 + x % 128] * (k * 0.25) + 0.5;
          ASSERT_EQ(dst.Row(y)[3 * x + c], std::clamp(int(v), 0, 255))
              << strength << " " << x << "," << y;
        }
    EXPECT_EQ(std::memcmp(dst.Row(0), src.Row(0), 3), 0);  // tile value 0 at the top left
  }
  // Grey 100 with the default: the top-left pixel stays, its right neighbour gets 105.
  Dib grey(129, 2, 24), out(129, 2, 24);
  fxtest::Fill(grey, 100);
  ASSERT_EQ(DIB_Canvas(0, 0, nullptr, grey.header, grey.bits, out.header, out.bits), 1);
  EXPECT_EQ(out.Row(0)[0], 100);
  EXPECT_EQ(out.Row(0)[3], 105);
  EXPECT_EQ(out.Row(0)[3 * 128], 100);  // column 128 reads tile column 0 again
  // Orientations: mirror, transpose and transposed mirror read the tile as their table says.
  Dib g(128, 128, 24), o(128, 128, 24);
  fxtest::Fill(g, 128);
  for (int orient = 1; orient <= 4; ++orient) {
    ASSERT_EQ(DIB_Canvas(0, orient, nullptr, g.header, g.bits, o.header, o.bits), 1);
    for (int r = 0; r < 128; ++r)
      for (int c = 0; c < 128; ++c) {
        const int e = orient == 1   ? t[r * 128 + 127 - c]
                      : orient == 2 ? t[c * 128 + r]
                      : orient == 3 ? t[c * 128 + 127 - r]
                                    : t[r * 128 + c];
        ASSERT_EQ(o.Row(r)[3 * c] - 128, e) << orient;
      }
  }
}

TEST(Canvas, PaletteSourcesAndRefusals) {
  Dib pal(4, 2, 4), out(4, 2, 24), pal24(4, 2, 24), ref(4, 2, 24);
  pal.Table()[2] = dibtest::Quad(10, 200, 90);
  pal.header->biClrUsed = 3;
  std::memset(pal.bits, 0x2F, pal.Stride() * 2);  // indices 2 and 15 (past the table: black)
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 4; ++x)
      x % 2 ? pal24.SetRGB(x, y, 0, 0, 0) : pal24.SetRGB(x, y, 10, 200, 90);
  ASSERT_EQ(DIB_Canvas(0, 0, nullptr, pal.header, pal.bits, out.header, out.bits), 1);
  ASSERT_EQ(DIB_Canvas(0, 0, nullptr, pal24.header, pal24.bits, ref.header, ref.bits), 1);
  EXPECT_EQ(fxtest::Pixels(out), fxtest::Pixels(ref));
  Dib eight(4, 2, 8), wider(5, 2, 24), taller(4, 3, 24), deep(4, 2, 16);
  std::memset(out.bits, 0x44, out.Stride() * 2);
  EXPECT_EQ(DIB_Canvas(0, 0, nullptr, pal24.header, pal24.bits, eight.header, eight.bits), 0);
  EXPECT_EQ(DIB_Canvas(0, 0, nullptr, pal24.header, pal24.bits, wider.header, out.bits), 0);
  EXPECT_EQ(DIB_Canvas(0, 0, nullptr, pal24.header, pal24.bits, taller.header, out.bits), 0);
  EXPECT_EQ(DIB_Canvas(0, 0, nullptr, deep.header, deep.bits, out.header, out.bits), 0);
  EXPECT_EQ(DIB_Canvas(0, 0, nullptr, pal24.header, nullptr, out.header, out.bits), 0);
  EXPECT_EQ(DIB_Canvas(0, 0, nullptr, pal24.header, pal24.bits, nullptr, out.bits), 0);
  for (int i = 0; i < out.Stride() * 2; ++i) ASSERT_EQ(out.bits[i], 0x44);
}

TEST(ArtFrame, MaskAndBlendTypes) {
  // Mask type: corners outside the stroke take the colour (black by default), the middle
  // stays.
  Dib src(400, 300, 24), dst(400, 300, 24);
  fxtest::Randomise(src, 5);
  ASSERT_EQ(DIB_ArtFrame(0, 2, nullptr, src.header, src.bits, dst.bits), 1);
  for (auto [x, y] : {std::pair{0, 0}, std::pair{399, 0}, std::pair{0, 299}, std::pair{399, 299}})
    EXPECT_EQ(dst.Colour(x, y), 0u);
  EXPECT_EQ(dst.Colour(200, 150), src.Colour(200, 150));
  const ArtFrameParam green{{0, 255, 0, 0}};
  ASSERT_EQ(DIB_ArtFrame(0, 0, &green, src.header, src.bits, dst.bits), 1);
  EXPECT_EQ(dst.Colour(0, 0), 0x00FF00u);
  // Blend type on 400 x 300: the mask lies unscaled at the lower left, magenta elsewhere.
  ASSERT_EQ(DIB_ArtFrame(0, 1, nullptr, src.header, src.bits, dst.bits), 1);
  EXPECT_EQ(dst.Colour(399, 0), 0xFF00FFu);
  EXPECT_EQ(dst.Colour(335, 299), 0xFF00FFu);
  EXPECT_EQ(dst.Colour(0, 300 - 238), 0xFF00FFu);
  // Screen (x, 299) is the mask's bottom row; its column 0 is outside the stroke (0).
  const BYTE* s = src.Row(299);
  EXPECT_EQ(dst.Row(299)[0], int(s[0] * 0.75));
  // Blend type on 100 x 100: all of it inside the mask's area; the middle of the mask's lower
  // left quarter is inside the stroke (255).
  Dib small(100, 100, 24), out(100, 100, 24);
  fxtest::Fill(small, 0);
  ASSERT_EQ(DIB_ArtFrame(0, 1, &green, small.header, small.bits, out.bits), 1);
  for (int y = 0; y < 100; ++y)
    for (int x = 0; x < 100; ++x) ASSERT_NE(out.Colour(x, y), 0x00FF00u);
  EXPECT_EQ(out.Colour(60, 50), 0x3F3F3Fu);  // (int)(0.25 x 255)
  // Refusals.
  EXPECT_EQ(DIB_ArtFrame(0, 1, nullptr, src.header, src.bits, nullptr), 0);
  Dib deep(4, 4, 32);
  EXPECT_EQ(DIB_ArtFrame(0, 0, nullptr, deep.header, deep.bits, dst.bits), 0);
}

}  // namespace

}  // namespace frame_test
