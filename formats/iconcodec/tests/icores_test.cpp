// Program resources through the platform's resource functions, here on resource tables of the
// test program itself: icon and cursor groups, bitmaps with the height filter, animated
// cursors, and resources that do not hold what their headers say.
#include <gtest/gtest.h>

#include "icon_support.h"

namespace icores_test {  // one unity batch may hold several test files

using namespace icontest;
using suitetest::MemoryFile;

namespace {

std::string GroupOf(int kind, const std::vector<std::pair<std::string, int>>& images) {
  std::string s;
  Put16(s, 0);
  Put16(s, kind);
  Put16(s, int(images.size()));
  for (const auto& [im, id] : images) {
    s += char(Get32(im, 4));
    s += char(Get32(im, 8) / 2);
    s += std::string(2, '\0');
    Put16(s, 1);
    Put16(s, Get16(im, 14));
    Put32(s, uint32_t(im.size()));
    Put16(s, id);
  }
  return s;
}

std::string Bitmap(int w, int h, int compression = 0, int cutRows = 0) {
  std::string s;
  for (uint32_t v : {40u, uint32_t(w), uint32_t(h)}) Put32(s, v);
  Put16(s, 1);
  Put16(s, 8);
  for (uint32_t v : {uint32_t(compression), 0u, 3780u, 3780u, 0u, 0u}) Put32(s, v);
  for (int i = 0; i < 256; ++i) Put32(s, uint32_t(i * 0x010101));
  for (int i = 0; i < (w + 3) / 4 * 4 * (h - cutRows); ++i) s += char(i);
  return s;
}

std::string CursorData(int x, int y, const std::string& image) {
  std::string s;
  Put16(s, x);
  Put16(s, y);
  return s + image;
}

std::string AniCursor() {
  OwnedIcon a(ImageData(32, 32, 4, 1)), b(ImageData(32, 32, 4, 2));
  IconFileParam hot[] = {{ICONKIND_CURSOR, 6, 7, 0}};
  AniWriteFrame frames[] = {{1, hot, &a.icon}, {1, hot, &b.icon}};
  MemoryFile out;
  ANI_Write(nullptr, out, nullptr, 2, frames);
  return out.Contents();
}

// The resources, registered once with the test program's module.
struct Resources {
  std::vector<std::string> data;
  std::vector<PF_RESOURCE_ENTRY> entries;
  HMODULE module = GetModuleHandleA(nullptr);
  Resources() {
    const std::string i1 = ImageData(16, 16, 4, 1), i2 = ImageData(32, 32, 8, 2),
                      i3 = ImageData(16, 16, 24, 3), c1 = ImageData(32, 32, 1, 4);
    const std::string ani = AniCursor();
    add(MAKEINTRESOURCEA(14), "MAINICON", GroupOf(1, {{i2, 3}}));
    add(MAKEINTRESOURCEA(14), MAKEINTRESOURCEA(1), GroupOf(1, {{i1, 1}, {i2, 2}}));
    add(MAKEINTRESOURCEA(14), MAKEINTRESOURCEA(2), GroupOf(1, {{i3, 4}, {i1, 9}}));
    add(MAKEINTRESOURCEA(3), MAKEINTRESOURCEA(1), i1);
    add(MAKEINTRESOURCEA(3), MAKEINTRESOURCEA(2), i2);
    add(MAKEINTRESOURCEA(3), MAKEINTRESOURCEA(3), i2);
    add(MAKEINTRESOURCEA(3), MAKEINTRESOURCEA(4), i3.substr(0, 200));  // cut short
    add(MAKEINTRESOURCEA(12), MAKEINTRESOURCEA(1), GroupOf(2, {{c1, 1}, {c1, 2}}));
    add(MAKEINTRESOURCEA(1), MAKEINTRESOURCEA(1), CursorData(11, 12, c1));
    add(MAKEINTRESOURCEA(1), MAKEINTRESOURCEA(2), "\1\0\2\0");  // under 4 + 40 bytes
    add(MAKEINTRESOURCEA(2), MAKEINTRESOURCEA(1), Bitmap(16, 16));
    add(MAKEINTRESOURCEA(2), MAKEINTRESOURCEA(2), Bitmap(24, 24));
    add(MAKEINTRESOURCEA(2), MAKEINTRESOURCEA(3), Bitmap(240, 24));
    add(MAKEINTRESOURCEA(2), MAKEINTRESOURCEA(4), Bitmap(16, 16, 1));
    add(MAKEINTRESOURCEA(2), MAKEINTRESOURCEA(5), Bitmap(16, 16, 0, 1));
    add(MAKEINTRESOURCEA(21), MAKEINTRESOURCEA(1), ani);
    add(MAKEINTRESOURCEA(21), MAKEINTRESOURCEA(2), ani.substr(0, 400));
    // The table lives in the program's own storage: that is how it names its module.
    static PF_RESOURCE_ENTRY table[32];
    for (size_t i = 0; i < entries.size(); ++i)
      table[i] = {entries[i].type, entries[i].name, data[i].data(), DWORD(data[i].size())};
    PfRegisterResourceTable(table, UINT(entries.size()));
  }
  void add(LPCSTR type, LPCSTR name, const std::string& bytes) {
    data.push_back(bytes);
    entries.push_back({type, name, nullptr, 0});
  }
};

HMODULE Module() {
  static Resources* resources = new Resources;
  return resources->module;
}

struct Read {
  Picture colour, mask;
  int result;
  IconFileParam param{};
  Read(int groupType, int group, int image) {
    result = ICO_ReadResDIB(nullptr, Module(), groupType, group, image, 0, 0, nullptr, &param,
                            &colour.header, &colour.bits, &mask.header, &mask.bits);
  }
};

}  // namespace

// Groups by index (the named group first), image counts, images as pictures and raw, cursor
// hot spots from the 4 bytes in front of the image, and what is refused.
TEST(IconResources, GroupsAndImages) {
  HMODULE m = Module();
  EXPECT_EQ(3, ICO_GetResourceCount(m, 14));
  EXPECT_EQ(1, ICO_GetResourceCount(m, 12));
  EXPECT_EQ(-1, ICO_GetResourceCount(m, 22));
  EXPECT_EQ(1, ICO_GetResImageCount(m, 14, 0));
  EXPECT_EQ(2, ICO_GetResImageCount(m, 14, 1));
  EXPECT_EQ(0, ICO_GetResImageCount(m, 14, 3));
  Read named(14, 0, 0), second(14, 1, 1), cursor(12, 0, 0);
  EXPECT_EQ(8, named.result);
  EXPECT_EQ(8, second.result);
  EXPECT_EQ(32, second.colour.header->biHeight);
  EXPECT_EQ(1, second.mask.header->biBitCount);
  EXPECT_EQ(ICONKIND_ICON, second.param.kind);
  ASSERT_EQ(1, cursor.result);
  EXPECT_EQ(ICONKIND_CURSOR, cursor.param.kind);
  EXPECT_EQ(11, cursor.param.hotSpotX);
  EXPECT_EQ(12, cursor.param.hotSpotY);
  OwnedIcon raw;
  EXPECT_EQ(int(ImageData(32, 32, 1).size()), ICO_ReadResICO(nullptr, m, 12, 0, 0, &raw.icon));
  EXPECT_EQ(64, raw.icon.header->biHeight);

  const std::vector<std::pair<const char*, int>> refused = {
      {"group 3", Read(14, 3, 0).result},       {"image = count", Read(14, 1, 2).result},
      {"group type 3", Read(3, 0, 0).result},   {"image cut short", Read(14, 2, 0).result},
      {"image missing", Read(14, 2, 1).result}, {"cursor under 44 bytes", Read(12, 0, 1).result},
  };
  for (const auto& [what, r] : refused) EXPECT_LE(r, 0) << what;
  EXPECT_EQ(0, Read(14, 3, 0).result);
  EXPECT_EQ(0, Read(3, 0, 0).result);
}

// RES_ReadDIB: the height filter, compressed bitmaps and rows past the resource's end.
TEST(IconResources, BitmapsAndFilter) {
  HMODULE m = Module();
  EXPECT_EQ(5, RES_GetImageCount(m));
  struct Case {
    int index;
    ResourceSizeFilter filter;
    int result;
  };
  const Case cases[] = {{0, {0x1, 0, 2}, 8}, {1, {0x1, 0, 2}, 0}, {2, {0x1, 0, 2}, 0},
                        {0, {0x3, 0, 0}, 8}, {1, {0x3, 0, 0}, 8}, {2, {0x4, 20, 4}, 8},
                        {3, {0, 0, 0}, 0},   {4, {0, 0, 0}, 0}};
  for (const Case& c : cases) {
    Picture p;
    DibResolution res{};
    EXPECT_EQ(c.result, RES_ReadDIB(nullptr, m, c.index, DIBALLOC_FORCE24, &res, &c.filter,
                                    &p.header, &p.bits))
        << c.index << " " << c.filter.flags;
    if (c.result > 0) {
      EXPECT_EQ(24, p.header->biBitCount);
      EXPECT_EQ(LONG(3780 * 0.0254 * 65536), res.x);
    } else {
      EXPECT_EQ(nullptr, p.header);
    }
  }
  Picture grey;
  ASSERT_EQ(8, RES_ReadDIB(nullptr, m, 0, 0, nullptr, nullptr, &grey.header, &grey.bits));
  EXPECT_EQ(5, grey.bits[5]);
}

// Animated cursors in resources: step counts (type 5 reads type 21), raw and decoded images
// with the frames' hot spots; a resource cut short gives 0 and is never read past.
TEST(IconResources, AnimatedCursors) {
  HMODULE m = Module();
  EXPECT_EQ(2, ANI_GetResStepCount(m, 5, 0));
  EXPECT_EQ(1, ANI_GetResStepImageCount(m, 21, 0, 1));
  OwnedIcon raw;
  IconFileParam param{};
  EXPECT_EQ(744, ANI_ReadResICO(nullptr, m, 21, 0, 1, 3, &param, &raw.icon));
  EXPECT_EQ(ImageData(32, 32, 4, 2).substr(40),
            std::string(reinterpret_cast<char*>(raw.icon.header) + 40, 744 - 40));
  EXPECT_EQ(ICONKIND_CURSOR, param.kind);
  EXPECT_EQ(6, param.hotSpotX);
  Picture colour;
  BYTE* mask = nullptr;
  ASSERT_EQ(4, ANI_ReadResDIB(nullptr, m, 21, 0, 0, 0, DIBALLOC_FORCE24, nullptr, nullptr,
                              &colour.header, &colour.bits, &mask));
  EXPECT_EQ(24, colour.header->biBitCount);
  DIB_Free(nullptr, mask);
  OwnedIcon cut;
  EXPECT_EQ(0, ANI_ReadResICO(nullptr, m, 21, 1, 0, 0, nullptr, &cut.icon));
  EXPECT_EQ(nullptr, cut.icon.header);
  EXPECT_EQ(0, ANI_GetResStepCount(m, 22, 0));
  EXPECT_EQ(0, ANI_GetResStepCount(nullptr, 21, 0));
}

}  // namespace icores_test
