// Icon images and pictures: composing over a background, building icons from pictures and
// turning them back into pictures at other depths.
#include <gtest/gtest.h>

#include "dib_images.h"
#include "icon_support.h"

namespace icoimage_test {  // one unity batch may hold several test files

using namespace icontest;
using dibtest::Dib;

namespace {

// A small icon picture pair: colour image of the depth and a 1-bit mask, both w x h.
struct Pair {
  Dib colour, mask;
  Pair(int w, int h, int depth) : colour(w, h, depth), mask(w, h, 1) {}
  void SetMask(int x, int y) const { mask.Row(y)[x / 8] |= BYTE(0x80 >> (x % 8)); }
};

int Index(const Picture& p, int x, int y) {
  const int d = p.header->biBitCount;
  const BYTE* row = p.Row(y);
  return d == 8   ? row[x]
         : d == 4 ? (x & 1 ? row[x / 2] & 15 : row[x / 2] >> 4)
                  : (row[x / 8] >> (7 - x % 8)) & 1;
}
const RGBQUAD* TableOf(const BITMAPINFOHEADER* h) {
  return reinterpret_cast<const RGBQUAD*>(reinterpret_cast<const BYTE*>(h) + 40);
}
bool Mask(const IconImage& icon, int x, int y) {
  const int w = icon.header->biWidth, h = icon.header->biHeight / 2, row = (w + 31) / 32 * 4;
  return (icon.maskBits[(h - 1 - y) * row + x / 8] >> (7 - x % 8)) & 1;
}

// An icon of w x h at the depth from ICO_AllocIconImage.
struct NewIcon : OwnedIcon {
  NewIcon(int w, int h, int depth) {
    BITMAPINFOHEADER t{40, w, h, 1, WORD(depth)};
    ICO_AllocIconImage(nullptr, &t, &icon);
  }
};

}  // namespace

// ICO_OverlapBitsTrue's outputs: palette modes give the background and its inverse behind the
// icon's entries; true colour composes by the AND-mask rule; 32-bit fourth bytes are 0.
TEST(IconCompose, OverlapBitsTrueOutputs) {
  Pair four(3, 1, 4);
  four.colour.Table()[0] = {0, 0, 0, 0};
  four.colour.Table()[5] = {10, 20, 30, 0};
  four.colour.Row(0)[0] = 0x05;  // pixels 0, 5, 5: transparent, inverted, opaque
  four.colour.Row(0)[1] = 0x50;
  four.SetMask(0, 0);
  four.SetMask(1, 0);
  Picture p8;
  ASSERT_EQ(1, ICO_OverlapBitsTrue(RGB(1, 2, 3), four.colour.header, four.colour.bits,
                                   four.mask.bits, 1, &p8.header, &p8.bits));
  EXPECT_EQ(8, p8.header->biBitCount);
  EXPECT_EQ(16, Index(p8, 0, 0));
  EXPECT_EQ(17, Index(p8, 1, 0));
  EXPECT_EQ(5, Index(p8, 2, 0));
  const RGBQUAD* t = TableOf(p8.header);
  EXPECT_EQ(30, t[5].rgbRed);
  EXPECT_EQ(1, t[16].rgbRed);
  EXPECT_EQ(254, t[17].rgbRed);
  EXPECT_EQ(0, t[18].rgbRed | t[255].rgbBlue);

  Pair one(2, 1, 1);
  one.colour.Table()[1] = {255, 255, 255, 0};
  one.colour.Row(0)[0] = 0x40;
  one.SetMask(1, 0);
  Picture p4;
  ASSERT_EQ(1, ICO_OverlapBitsTrue(RGB(9, 9, 9), one.colour.header, one.colour.bits, one.mask.bits,
                                   1, &p4.header, &p4.bits));
  EXPECT_EQ(4, p4.header->biBitCount);
  EXPECT_EQ(0, Index(p4, 0, 0));
  EXPECT_EQ(3, Index(p4, 1, 0));
  EXPECT_EQ(9, TableOf(p4.header)[2].rgbGreen);

  Pair eight(1, 1, 8);
  eight.colour.Table()[0] = {255, 255, 255, 0};
  eight.SetMask(0, 0);
  Picture p24;
  ASSERT_EQ(1, ICO_OverlapBitsTrue(RGB(255, 255, 255), eight.colour.header, eight.colour.bits,
                                   eight.mask.bits, 1, &p24.header, &p24.bits));
  EXPECT_EQ(24, p24.header->biBitCount);
  EXPECT_EQ(0, p24.bits[0] | p24.bits[1] | p24.bits[2]);

  Pair wide(2, 1, 32);
  std::memset(wide.colour.bits, 0x77, 8);
  wide.SetMask(1, 0);
  Picture p32;
  ASSERT_EQ(1, ICO_OverlapBitsTrue(RGB(0, 0, 0), wide.colour.header, wide.colour.bits,
                                   wide.mask.bits, 0, &p32.header, &p32.bits));
  EXPECT_EQ(32, p32.header->biBitCount);
  EXPECT_EQ(0, p32.bits[3] | p32.bits[7]);
  EXPECT_EQ(0x77, p32.bits[0]);

  Pair sixteen(2, 2, 16);
  Picture none;
  EXPECT_EQ(0, ICO_OverlapBitsTrue(0, sixteen.colour.header, sixteen.colour.bits, sixteen.mask.bits,
                                   0, &none.header, &none.bits));
  EXPECT_EQ(0, ICO_OverlapBits(0, nullptr, sixteen.mask.bits, sixteen.colour.header,
                               sixteen.colour.bits));
  EXPECT_EQ(
      0, ICO_GetPixelClrInfo(sixteen.colour.header, sixteen.colour.bits, sixteen.mask.bits, 0, 0));
}

// ICO_OverlapBits in place: a red inverted pixel over white becomes cyan with a 1-bit mask and
// black with a 24-bit mask; a palette without the background keeps transparent pixels; a 1-bit
// table (white, black) without the background makes transparent pixels 0, inverted ones 1; a
// smaller mask is refused. ICO_GetPixelClrInfo classifies and bounds pixels.
TEST(IconCompose, OverlapBitsInPlaceAndPixelClasses) {
  for (int maskDepth : {1, 24}) {
    Pair red(1, 1, 24);
    red.colour.SetRGB(0, 0, 255, 0, 0);
    Dib mask(1, 1, maskDepth);
    if (maskDepth == 1) {
      mask.bits[0] = 0x80;
    } else {
      mask.SetRGB(0, 0, 1, 1, 1);
    }
    ASSERT_EQ(1, ICO_OverlapBits(RGB(255, 255, 255), maskDepth == 1 ? nullptr : mask.header,
                                 mask.bits, red.colour.header, red.colour.bits));
    const BYTE* p = red.colour.bits;
    EXPECT_EQ(maskDepth == 1 ? 255 : 0, p[0] + 0) << maskDepth;  // blue
    EXPECT_EQ(0, p[2]) << maskDepth;                             // red
  }
  Pair eight(2, 1, 8);
  eight.colour.Table()[1] = {0, 0, 255, 0};
  eight.colour.bits[1] = 1;
  eight.SetMask(0, 0);
  eight.SetMask(1, 0);
  ASSERT_EQ(1, ICO_OverlapBits(RGB(0, 255, 0), nullptr, eight.mask.bits, eight.colour.header,
                               eight.colour.bits));
  EXPECT_EQ(0, eight.colour.bits[0]);
  EXPECT_EQ(1, eight.colour.bits[1]);

  Pair one(2, 1, 1);
  one.colour.Table()[0] = {255, 255, 255, 0};
  one.colour.Table()[1] = {0, 0, 0, 0};
  one.colour.bits[0] = 0x40;  // pixel 0 white (inverted), pixel 1 black (transparent)
  one.SetMask(0, 0);
  one.SetMask(1, 0);
  ASSERT_EQ(
      1, ICO_OverlapBits(RGB(5, 5, 5), nullptr, one.mask.bits, one.colour.header, one.colour.bits));
  EXPECT_EQ(0x80, one.colour.bits[0] & 0xC0);

  Pair big(4, 4, 24);
  Dib small(2, 4, 8);
  EXPECT_EQ(0, ICO_OverlapBits(0, small.header, small.bits, big.colour.header, big.colour.bits));

  Pair c(3, 1, 24);
  c.colour.SetRGB(1, 0, 9, 9, 9);
  c.SetMask(0, 0);
  c.SetMask(1, 0);
  const int classes[] = {OVERLAP_TRANSPARENT, OVERLAP_INVERTED, OVERLAP_OPAQUE, 0, 0};
  const int xs[] = {0, 1, 2, 3, -1};
  for (int i = 0; i < 5; ++i)
    EXPECT_EQ(classes[i],
              ICO_GetPixelClrInfo(c.colour.header, c.colour.bits, c.mask.bits, xs[i], 0));
}

// ICO_CreateICOFromDIB(Ex): a 40 x 30 picture centred in a 48 x 48 icon with a black
// background; equal sizes copy rows; 4-bit pixels keep their places at odd offsets; mask
// pictures make pixels transparent; refusals leave the icon untouched.
TEST(IconBuild, PicturesIntoIcons) {
  Dib pic(40, 30, 24);
  for (int y = 0; y < 30; ++y)
    for (int x = 0; x < 40; ++x) pic.SetRGB(x, y, x + 1, y + 1, 7);
  NewIcon icon(48, 48, 24);
  ASSERT_EQ(1, ICO_CreateICOFromDIB(pic.header, pic.bits, 1, &icon.icon));
  EXPECT_EQ(96, icon.icon.header->biHeight);
  int wrong = 0;
  for (int y = 0; y < 48; ++y)
    for (int x = 0; x < 48; ++x) {
      const bool inside = x >= 4 && x < 44 && y >= 9 && y < 39;
      const BYTE* p = icon.icon.colorBits + (47 - y) * 144 + 3 * x;
      wrong += Mask(icon.icon, x, y) == inside;
      wrong += inside ? p[2] != x - 4 + 1 || p[1] != y - 9 + 1 : (p[0] | p[1] | p[2]) != 0;
    }
  EXPECT_EQ(0, wrong);

  Dib same(48, 48, 24);
  same.Fill(1, 2, 3);
  NewIcon copy(48, 48, 24);
  ASSERT_EQ(1, ICO_CreateICOFromDIB(same.header, same.bits, 0, &copy.icon));
  EXPECT_EQ(0, std::memcmp(copy.icon.colorBits, same.bits, 48 * 144));
  EXPECT_FALSE(Mask(copy.icon, 47, 47));

  for (int w : {31, 30}) {
    Dib four(w, 32, 4);
    four.Table()[15] = {255, 255, 255, 0};
    for (int y = 0; y < 32; ++y)
      for (int x = 0; x < w; ++x) {
        BYTE& b = four.Row(y)[x / 2];
        b = BYTE(x & 1 ? (b & 0xF0) | (x % 15) : (b & 15) | (x % 15) << 4);
      }
    NewIcon icon4(w == 31 ? 32 : 33, 32, 4);
    ASSERT_EQ(1, ICO_CreateICOFromDIB(four.header, four.bits, 0, &icon4.icon));
    const int ox = w == 31 ? 0 : 1, row = w == 31 ? 16 : 20;
    for (int x = 0; x < w; ++x) {
      const BYTE b = icon4.icon.colorBits[(x + ox) / 2 + 5 * row];
      EXPECT_EQ(x % 15, (x + ox) & 1 ? b & 15 : b >> 4) << w << " " << x;
    }
    const BYTE edge = icon4.icon.colorBits[(w + ox) / 2];
    EXPECT_EQ(15, (w + ox) & 1 ? edge & 15 : edge >> 4) << w;
  }

  for (int level : {200, 128}) {
    Dib small(4, 4, 24), mask(4, 4, 24);
    small.Fill(9, 9, 9);
    mask.Fill(level, 255, 255);
    NewIcon masked(4 + 12, 16, 24);
    ASSERT_EQ(1, ICO_CreateICOFromDIBEx(small.header, small.bits, 0, &masked.icon, mask.header,
                                        mask.bits));
    EXPECT_EQ(level == 200, Mask(masked.icon, 7, 7)) << level;
  }

  Dib eightNoWhite(8, 8, 8), pic24(8, 8, 24), oddMask(8, 7, 24), mask16(8, 8, 16), mask4(8, 8, 4);
  NewIcon icon8(16, 16, 8), icon24(16, 16, 24);
  const std::vector<std::pair<const char*, int>> refused = {
      {"no white entry",
       ICO_CreateICOFromDIB(eightNoWhite.header, eightNoWhite.bits, 0, &icon8.icon)},
      {"depth mismatch", ICO_CreateICOFromDIB(pic24.header, pic24.bits, 0, &icon8.icon)},
      {"larger than icon", ICO_CreateICOFromDIB(pic.header, pic.bits, 0, &icon24.icon)},
      {"mask size", ICO_CreateICOFromDIBEx(pic24.header, pic24.bits, 0, &icon24.icon,
                                           oddMask.header, oddMask.bits)},
      {"16-bit mask", ICO_CreateICOFromDIBEx(pic24.header, pic24.bits, 0, &icon24.icon,
                                             mask16.header, mask16.bits)},
      {"4-bit mask",
       ICO_CreateICOFromDIBEx(pic24.header, pic24.bits, 0, &icon24.icon, mask4.header, mask4.bits)},
  };
  for (const auto& [what, r] : refused) EXPECT_EQ(0, r) << what;
  EXPECT_EQ(16, icon8.icon.header->biHeight);
  EXPECT_EQ(16, icon24.icon.header->biHeight);
}

// ICO_CreateDIBFromICO(Ex) and ICO_TransformBuff: the depth and override rules, masked pixels
// restored and composed, the reserved transparent index, the mask part, block sizes of depth
// changes, and a refused reduction giving 0.
TEST(IconConvert, IconsToPicturesAndDepthChanges) {
  // A 16 x 16 24-bit icon: left half black masked (transparent), pixel (15, 0) white masked
  // (inverted), the rest a gradient.
  NewIcon icon(16, 16, 24);
  Dib pic(16, 16, 24);
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x)
      pic.SetRGB(x, y, x < 8 ? 0 : 16 * x, x < 8 ? 0 : 16 * y, x < 8 ? 0 : 50);
  pic.SetRGB(15, 0, 255, 255, 255);
  ASSERT_EQ(1, ICO_CreateICOFromDIB(pic.header, pic.bits, 0, &icon.icon));
  const int maskRow = 4;
  for (int y = 0; y < 16; ++y) icon.icon.maskBits[(15 - y) * maskRow] = 0xFF;
  icon.icon.maskBits[15 * maskRow + 1] |= 0x01;

  struct Case {
    int override, part, depth, outBits;
  };
  for (const Case& c : {Case{0, 0, 24, 24}, Case{24, 0, 8, 24}, Case{0, 0, 1, 1},
                        Case{0, 5, 24, 24}, Case{0, 2, 24, 1}, Case{0, 1, 24, 24}}) {
    Picture out;
    ASSERT_EQ(1, ICO_CreateDIBFromICO(nullptr, &icon.icon, c.override, c.part, c.depth,
                                      RGB(0, 255, 0), &out.header, &out.bits))
        << c.override << " " << c.part << " " << c.depth;
    EXPECT_EQ(32, icon.icon.header->biHeight);
    EXPECT_EQ(c.outBits, out.header->biBitCount);
    if (c.outBits == 24 && c.part != 1) {
      const BYTE* left = out.Row(3);
      const BYTE* inverted = out.Row(0) + 45;
      EXPECT_EQ(255, left[1]);  // transparent: the green background
      EXPECT_EQ(0, left[0] | left[2]);
      EXPECT_EQ(255, inverted[0] & inverted[2]);  // white XOR green
      EXPECT_EQ(0, inverted[1]);
    }
    if (c.outBits == 1 && c.part == 2) {
      EXPECT_EQ(1, Index(out, 0, 0));
      EXPECT_EQ(0, Index(out, 9, 3));
      EXPECT_EQ(255, TableOf(out.header)[1].rgbRed);
    }
  }
  for (auto [override, depth, index] : {std::tuple{0, 8, 255}, std::tuple{8, 4, 16}}) {
    Picture out;
    int reported = -7;
    ASSERT_EQ(1, ICO_CreateDIBFromICOEx(nullptr, &icon.icon, override, 0, depth, 0, &out.header,
                                        &out.bits, &reported));
    EXPECT_EQ(index, reported);
    EXPECT_EQ(8, out.header->biBitCount);
    EXPECT_EQ(index, Index(out, 0, 0));
    EXPECT_EQ(index, Index(out, 15, 0));
    EXPECT_NE(index, Index(out, 9, 9));
  }

  const std::string data8 = ImageData(32, 32, 8, 3);
  OwnedIcon eight(data8);
  OwnedIcon to1, to8, from24;
  EXPECT_EQ(304, ICO_TransformBuff(nullptr, &eight.icon, 1, &to1.icon));
  EXPECT_EQ(1, to1.icon.header->biBitCount);
  EXPECT_EQ(64, to1.icon.header->biHeight);
  EXPECT_EQ(0, std::memcmp(to1.icon.maskBits, eight.icon.maskBits, 128));
  OwnedIcon four(ImageData(32, 32, 4, 5));
  ASSERT_EQ(40 + 1024 + 1024 + 128, ICO_TransformBuff(nullptr, &four.icon, 8, &to8.icon));
  EXPECT_EQ(0, std::memcmp(TableOf(to8.icon.header), TableOf(four.icon.header), 64));
  EXPECT_EQ(four.icon.colorBits[0] >> 4, to8.icon.colorBits[0]);
  EXPECT_GT(ICO_TransformBuff(nullptr, &icon.icon, 1, &from24.icon), 0);
  IconImage untouched{};
  EXPECT_EQ(0, ICO_TransformBuff(nullptr, &eight.icon, 16, &untouched));
  OwnedIcon sixteen(ImageData(16, 16, 16));
  EXPECT_EQ(0, ICO_TransformBuff(nullptr, &sixteen.icon, 4, &untouched));  // VGA refuses 16 bits
  EXPECT_EQ(nullptr, untouched.header);
}

}  // namespace icoimage_test
