// One set of packed DIBs (every depth, colour tables of every length, top-down rows, bit masks,
// the larger header) read by each DIB reader of the layer: LoadBitmapA from the program's
// resources, SetDIBits into a bitmap and the icon decoder (drawn with DrawIconEx) must all give
// the picture the test encoded, and refuse the same bytes cut short and the same bad headers.
// Bitmap sizes past int arithmetic.
#include <gtest/gtest.h>

#include <cstring>
#include <iterator>
#include <vector>

#include "gdi_support.h"
#include "windows.h"

namespace gdi_dib_format_test {  // one unity batch may hold several test files

namespace {

// The picture: 5 x 3 pixels (top row first), indices into four colours whose components every
// depth holds exactly (5- and 6-bit fields expand back to the same bytes). One-bit variants
// take the low bit of the index.
constexpr int kW = 5, kH = 3;
const int kIndex[kH][kW] = {{0, 1, 2, 3, 0}, {3, 2, 1, 0, 1}, {1, 1, 3, 2, 0}};
const COLORREF kColour[4] = {RGB(255, 8, 0), RGB(0, 239, 24), RGB(16, 0, 247), RGB(231, 255, 255)};
const COLORREF kUnused = RGB(90, 91, 92);  // table entries no pixel refers to

struct Variant {
  const char* name;
  int bpp;
  DWORD clrUsed;
  bool topDown;
  DWORD compression;
  DWORD masks[3];    // red, green, blue of BI_BITFIELDS
  DWORD headerSize;  // 40, or 124 with the masks inside the header
};

constexpr DWORD kBgr[3] = {0xFF0000, 0xFF00, 0xFF};  // 32-bit BI_RGB: blue, green, red, unused
constexpr Variant kVariants[] = {
    {"1 bit", 1, 0, false, BI_RGB, {}, 40},
    {"1 bit, 2 used, top-down", 1, 2, true, BI_RGB, {}, 40},
    {"1 bit, 4 used", 1, 4, false, BI_RGB, {}, 40},
    {"4 bits", 4, 0, false, BI_RGB, {}, 40},
    {"4 bits, 4 used, top-down", 4, 4, true, BI_RGB, {}, 40},
    {"8 bits", 8, 0, false, BI_RGB, {}, 40},
    {"8 bits, 4 used", 8, 4, false, BI_RGB, {}, 40},
    {"8 bits, 5 used, large header", 8, 5, false, BI_RGB, {}, 124},
    {"16 bits", 16, 0, false, BI_RGB, {}, 40},
    {"16 bits, 2 used", 16, 2, false, BI_RGB, {}, 40},
    {"16 bits, 5-6-5", 16, 0, false, BI_BITFIELDS, {0xF800, 0x7E0, 0x1F}, 40},
    {"16 bits, 5-6-5, 3 used, top-down", 16, 3, true, BI_BITFIELDS, {0xF800, 0x7E0, 0x1F}, 40},
    {"24 bits", 24, 0, false, BI_RGB, {}, 40},
    {"24 bits, 2 used", 24, 2, false, BI_RGB, {}, 40},
    {"24 bits, top-down", 24, 0, true, BI_RGB, {}, 40},
    {"32 bits", 32, 0, false, BI_RGB, {}, 40},
    {"32 bits, masks swapped", 32, 0, false, BI_BITFIELDS, {0xFF, 0xFF00, 0xFF0000}, 40},
    {"32 bits, masks in a large header",
     32,
     0,
     false,
     BI_BITFIELDS,
     {0xFF00, 0xFF0000, 0xFF000000},
     124},
    {"32 bits, 1 used, top-down", 32, 1, true, BI_BITFIELDS, {0xFF0000, 0xFF00, 0xFF}, 40},
};
constexpr size_t kVariantCount = std::size(kVariants);

constexpr size_t TableEntries(const Variant& v) {
  return v.clrUsed ? v.clrUsed : v.bpp <= 8 ? size_t(1) << v.bpp : 0;
}
constexpr size_t InfoBytes(const Variant& v) {
  size_t masks = v.compression == BI_BITFIELDS && v.headerSize == 40 ? 12 : 0;
  return v.headerSize + masks + 4 * TableEntries(v);
}
constexpr size_t Stride(int bpp) { return (size_t(kW) * bpp + 31) / 32 * 4; }
constexpr size_t DibBytes(const Variant& v) { return InfoBytes(v) + Stride(v.bpp) * kH; }
constexpr size_t kSlotBytes = 124 + 256 * 4 + Stride(32) * kH;

COLORREF Expected(const Variant& v, int x, int y) {
  return kColour[v.bpp == 1 ? kIndex[y][x] & 1 : kIndex[y][x]];
}

// A colour as a pixel under three masks: each component's high bits in its field.
uint32_t Masked(COLORREF c, const DWORD masks[3]) {
  const unsigned parts[3] = {GetRValue(c), GetGValue(c), GetBValue(c)};
  uint32_t p = 0;
  for (int i = 0; i < 3; ++i) {
    int shift = __builtin_ctz(masks[i]), width = __builtin_popcount(masks[i]);
    p |= uint32_t(parts[i] >> (8 - width)) << shift;
  }
  return p;
}

// The variant's packed DIB: header, masks, colour table, rows (padding bytes set, as a writer
// may leave them). `iconMask`: as an icon image, with a doubled height and an AND mask of zeros.
std::vector<uint8_t> Encode(const Variant& v, bool iconMask = false) {
  std::vector<uint8_t> d(InfoBytes(v) + Stride(v.bpp) * kH, 0);
  BITMAPINFOHEADER h{};
  h.biSize = v.headerSize;
  h.biWidth = kW;
  h.biHeight = iconMask ? 2 * kH : v.topDown ? -kH : kH;
  h.biPlanes = 1;
  h.biBitCount = WORD(v.bpp);
  h.biCompression = v.compression;
  h.biClrUsed = v.clrUsed;
  std::memcpy(d.data(), &h, sizeof h);
  DWORD masks[3] = {0x7C00, 0x03E0, 0x001F};
  if (v.compression == BI_BITFIELDS) {
    std::memcpy(masks, v.masks, sizeof masks);
    std::memcpy(d.data() + 40, masks, sizeof masks);
  }
  size_t table = v.headerSize + (v.compression == BI_BITFIELDS && v.headerSize == 40 ? 12 : 0);
  for (size_t i = 0; i < TableEntries(v); ++i) {
    COLORREF c = v.bpp <= 8 && i < 4 ? kColour[i] : kUnused;
    const uint8_t q[4] = {GetBValue(c), GetGValue(c), GetRValue(c), 0};
    std::memcpy(d.data() + table + 4 * i, q, 4);
  }
  for (int y = 0; y < kH; ++y) {
    uint8_t* row = d.data() + InfoBytes(v) + Stride(v.bpp) * size_t(v.topDown ? y : kH - 1 - y);
    std::memset(row, 0xA5, Stride(v.bpp));
    if (v.bpp <= 8) std::memset(row, 0, (size_t(kW) * v.bpp + 7) / 8);
    for (int x = 0; x < kW; ++x) {
      COLORREF c = Expected(v, x, y);
      int index = v.bpp == 1 ? kIndex[y][x] & 1 : kIndex[y][x];
      switch (v.bpp) {
        case 1:
        case 4:
        case 8:
          row[x * v.bpp / 8] |= uint8_t(index << (8 - v.bpp - x * v.bpp % 8));
          break;
        case 16: {
          uint32_t p = Masked(c, masks);
          row[2 * x] = uint8_t(p);
          row[2 * x + 1] = uint8_t(p >> 8);
          break;
        }
        case 24:
          row[3 * x] = GetBValue(c);
          row[3 * x + 1] = GetGValue(c);
          row[3 * x + 2] = GetRValue(c);
          break;
        default: {
          uint32_t p = Masked(c, v.compression == BI_BITFIELDS ? masks : kBgr);
          std::memcpy(row + 4 * x, &p, 4);
          break;
        }
      }
    }
  }
  if (iconMask) d.resize(d.size() + Stride(1) * kH, 0);
  return d;
}

// The variants as resources of the program, each twice: whole (700 + i) and one byte short
// (800 + i). The bytes are written into the slots before the first load.
uint8_t g_slots[kVariantCount][kSlotBytes];
#define PF_TEST_DIB_SLOT(i)                                                            \
  {RT_BITMAP, MAKEINTRESOURCE(700 + i), g_slots[i], DWORD(DibBytes(kVariants[i]))}, {  \
    RT_BITMAP, MAKEINTRESOURCE(800 + i), g_slots[i], DWORD(DibBytes(kVariants[i]) - 1) \
  }
const PF_RESOURCE_ENTRY kDibResources[] = {
    PF_TEST_DIB_SLOT(0),  PF_TEST_DIB_SLOT(1),  PF_TEST_DIB_SLOT(2),  PF_TEST_DIB_SLOT(3),
    PF_TEST_DIB_SLOT(4),  PF_TEST_DIB_SLOT(5),  PF_TEST_DIB_SLOT(6),  PF_TEST_DIB_SLOT(7),
    PF_TEST_DIB_SLOT(8),  PF_TEST_DIB_SLOT(9),  PF_TEST_DIB_SLOT(10), PF_TEST_DIB_SLOT(11),
    PF_TEST_DIB_SLOT(12), PF_TEST_DIB_SLOT(13), PF_TEST_DIB_SLOT(14), PF_TEST_DIB_SLOT(15),
    PF_TEST_DIB_SLOT(16), PF_TEST_DIB_SLOT(17), PF_TEST_DIB_SLOT(18),
};
#undef PF_TEST_DIB_SLOT
PF_RESOURCE_TABLE(kDibResources);
static_assert(std::size(kDibResources) == 2 * kVariantCount, "one pair of resources per variant");

// One more resource whose bytes a test rewrites: room for any variant and a long header.
uint8_t g_bad[2 * kSlotBytes];
const PF_RESOURCE_ENTRY kBadResource[] = {{RT_BITMAP, "BADDIB", g_bad, sizeof g_bad}};
PF_RESOURCE_TABLE(kBadResource);

void ExpectPicture(const Variant& v, const char* path, const pftest::Canvas& canvas) {
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x)
      EXPECT_EQ(canvas.At(x, y), Expected(v, x, y))
          << v.name << ", " << path << " at " << x << "," << y;
}

TEST(DibFormats, EveryReaderGivesTheEncodedPicture) {
  for (size_t i = 0; i < kVariantCount; ++i) {
    const Variant& v = kVariants[i];
    std::vector<uint8_t> dib = Encode(v);
    ASSERT_LE(dib.size(), kSlotBytes);
    std::memcpy(g_slots[i], dib.data(), dib.size());

    // SetDIBits: header, masks and table as the BITMAPINFO, the rows after them as the bits.
    pftest::Canvas set(kW, kH, RGB(1, 1, 1));
    EXPECT_EQ(SetDIBits(set.dc, set.bmp, 0, kH, dib.data() + InfoBytes(v),
                        reinterpret_cast<const BITMAPINFO*>(dib.data()), DIB_RGB_COLORS),
              kH)
        << v.name;
    ExpectPicture(v, "SetDIBits", set);

    // LoadBitmapA: a section of the resource's own depth, copied onto the canvas.
    HBITMAP loaded = LoadBitmapA(nullptr, MAKEINTRESOURCE(700 + i));
    EXPECT_NE(loaded, nullptr) << v.name;
    if (loaded) {
      BITMAP bm{};
      ASSERT_EQ(GetObjectA(loaded, sizeof bm, &bm), int(sizeof bm));
      EXPECT_EQ(bm.bmWidth, kW);
      EXPECT_EQ(bm.bmHeight, kH);
      EXPECT_EQ(bm.bmBitsPixel, v.bpp) << v.name;
      pftest::Canvas copy(kW, kH, RGB(1, 1, 1));
      HDC src = CreateCompatibleDC(nullptr);
      HGDIOBJ old = SelectObject(src, loaded);
      BitBlt(copy.dc, 0, 0, kW, kH, src, 0, 0, SRCCOPY);
      SelectObject(src, old);
      DeleteDC(src);
      DeleteObject(loaded);
      ExpectPicture(v, "LoadBitmapA", copy);
    }
    SetLastError(0);
    EXPECT_EQ(LoadBitmapA(nullptr, MAKEINTRESOURCE(800 + i)), nullptr) << v.name << ", cut short";
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_DATA)) << v.name;

    // The icon decoder: the same image with a doubled height and an opaque AND mask. Icon
    // images are stored bottom-up only.
    if (v.topDown) continue;
    std::vector<uint8_t> image = Encode(v, true);
    HICON icon =
        CreateIconFromResourceEx(image.data(), DWORD(image.size()), TRUE, 0x00030000, 0, 0, 0);
    EXPECT_NE(icon, nullptr) << v.name;
    if (icon) {
      pftest::Canvas drawn(kW, kH, RGB(1, 1, 1));
      EXPECT_TRUE(DrawIconEx(drawn.dc, 0, 0, icon, 0, 0, 0, nullptr, DI_NORMAL));
      DestroyIcon(icon);
      ExpectPicture(v, "icon", drawn);
    }
    SetLastError(0);
    EXPECT_EQ(
        CreateIconFromResourceEx(image.data(), DWORD(image.size() - 1), TRUE, 0x00030000, 0, 0, 0),
        nullptr)
        << v.name << ", cut short";
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_DATA)) << v.name;
  }
}

// Headers that every reader refuses alike, with all their bytes present.
TEST(DibFormats, EveryReaderRefusesTheSameHeaders) {
  const Variant& eight = kVariants[5];
  const Variant& deep = kVariants[12];
  ASSERT_EQ(eight.bpp, 8);
  ASSERT_EQ(deep.bpp, 24);
  struct Case {
    const char* what;
    const Variant& base;
    size_t at;  // the field changed
    int size;   // its size, 2 or 4 bytes
    uint32_t value;
  } cases[] = {
      {"257 colours in 8 bits", eight, 32, 4, 257},
      {"bit masks with 24 bits", deep, 16, 4, BI_BITFIELDS},
      {"an unknown compression", deep, 16, 4, 7},
      {"2 bits per pixel", eight, 14, 2, 2},
      {"a header over 1024 bytes", eight, 0, 4, 1025},
      {"a header under 40 bytes", eight, 0, 4, 12},
      {"zero width", eight, 4, 4, 0},
      {"negative width", eight, 4, 4, uint32_t(-kW)},
  };
  for (const Case& c : cases) {
    auto patch = [&c](std::vector<uint8_t> d) {
      std::memcpy(d.data() + c.at, &c.value, size_t(c.size));
      d.resize(sizeof g_bad, 0);
      return d;
    };
    std::vector<uint8_t> dib = patch(Encode(c.base));
    pftest::Canvas canvas(kW, kH);
    EXPECT_EQ(SetDIBits(canvas.dc, canvas.bmp, 0, kH, dib.data() + InfoBytes(c.base),
                        reinterpret_cast<const BITMAPINFO*>(dib.data()), DIB_RGB_COLORS),
              0)
        << c.what;
    std::memcpy(g_bad, dib.data(), sizeof g_bad);
    SetLastError(0);
    EXPECT_EQ(LoadBitmapA(nullptr, "BADDIB"), nullptr) << c.what;
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_DATA)) << c.what;
    std::vector<uint8_t> image = patch(Encode(c.base, true));
    SetLastError(0);
    EXPECT_EQ(
        CreateIconFromResourceEx(image.data(), DWORD(image.size()), TRUE, 0x00030000, 0, 0, 0),
        nullptr)
        << c.what;
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_DATA)) << c.what;
  }
}

// Bitmaps whose rows reach past what an int holds in bits: the sizes come out whole.
TEST(DibFormats, BitmapSizesBeyondIntArithmetic) {
  // 2^26 pixels of 32 bits: a row of 2^31 bits (256 MiB).
  const int wide = 1 << 26;
  HBITMAP bmp = CreateBitmap(wide, 1, 1, 32, nullptr);
  ASSERT_NE(bmp, nullptr);
  EXPECT_EQ(GetBitmapBits(bmp, 0, nullptr), LONG(1) << 28);
  BITMAP bm{};
  ASSERT_EQ(GetObjectA(bmp, sizeof bm, &bm), int(sizeof bm));
  EXPECT_EQ(bm.bmWidthBytes, LONG(1) << 28);
  const uint8_t in[8] = {1, 2, 3, 0, 4, 5, 6, 0};
  uint8_t out[8] = {};
  EXPECT_EQ(SetBitmapBits(bmp, sizeof in, in), LONG(sizeof in));
  EXPECT_EQ(GetBitmapBits(bmp, sizeof out, out), LONG(sizeof out));
  EXPECT_EQ(std::memcmp(in, out, sizeof in), 0);
  DeleteObject(bmp);

  // A row of 2^32 + 4 bytes is refused, not wrapped into a store of 4 bytes.
  SetLastError(0);
  EXPECT_EQ(CreateBitmap((1 << 30) + 1, 1, 1, 32, nullptr), nullptr);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_NOT_ENOUGH_MEMORY));
}

}  // namespace

}  // namespace gdi_dib_format_test
