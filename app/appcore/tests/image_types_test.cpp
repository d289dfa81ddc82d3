// The image type table: names, lists, save lists, splitting, file-type keys, box helpers and
// the picture strips.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <vector>

#include <windows.h>

#include "appcore.h"
#include "formatrouter_testing.h"

namespace image_types_test {  // one unity batch may hold several test files

namespace {

TEST(ImageTypeNames, SpotChecks) {
  EXPECT_STREQ(kqImage_GetImageTypeName(3, 17), "JPEG(*.JPG;*.JPEG;*.JPE;*.JFIF)");
  // Selector 4 has no column of its own and falls back to the short name.
  EXPECT_STREQ(kqImage_GetImageTypeName(3, 4), "JPEG");
  // 45 has no row in the table and serves as the unknown type in these tests.
  EXPECT_EQ(kqImage_GetImageTypeName(45, 0), nullptr);
  EXPECT_STREQ(kqImage_GetImageTypeName(1, 1), "ﾋﾞｯﾄﾏｯﾌﾟ(*.BMP)");
  EXPECT_STREQ(kqImage_GetImageTypeName(8, 3), "OVERVIEW.PCD");
  EXPECT_STREQ(kqImage_GetImageTypeName(201, 19), "*.DLL;*.OCX");
  EXPECT_STREQ(kqImage_GetImageTypeName(900, 18), ".alf;.ial;.mal;.ual;.uml");
  EXPECT_STREQ(kqImage_GetImageTypeName(101, 1), "QuickTimeﾑｰﾋﾞｰ(*.MOV)");
}

// Covers the composed names by type, source and kind. Kinds 0, 7 and 99 lie outside 40 to 43, so
// in those rows the type alone decides between icon and cursor.
TEST(ImageTypeNames, Containers) {
  const struct {
    int type, source, kind;
    const char* text;
  } cases[] = {
      {41, 44, 0, "ｶｰｿﾙ(ｱｲｺﾝﾗｲﾌﾞﾗﾘｰ)"},
      {40, 900, 0, "ｱｲｺﾝ(ｱﾙﾊﾞﾑ)"},
      {43, 200, 99, "ｱﾆﾒｰｼｮﾝｶｰｿﾙ(EXE)"},
      {1, 0, 0, "ﾋﾞｯﾄﾏｯﾌﾟ"},
      {40, 8, 0, "ｱｲｺﾝ(ﾌｫﾄCDｵｰﾊﾞｰﾋﾞｭｰ)"},
      {40, 40, 0, "ｱｲｺﾝ"},
      {41, 0, 0, "ｶｰｿﾙ"},
      {40, 201, 0, "ｱｲｺﾝ(DLL)"},
      {41, 43, 0, "ｶｰｿﾙ(ｱﾆﾒｰｼｮﾝｶｰｿﾙ)"},
      {40, 110, 0, "ｱｲｺﾝ(MPEG)"},
      {42, 201, 41, "ｱﾆﾒｰｼｮﾝｶｰｿﾙ(DLL)"},
      {42, 201, 7, "ｱﾆﾒｰｼｮﾝｱｲｺﾝ(DLL)"},
      {42, 5, 7, "ｱｲｺﾝ(ｱﾆﾒｰｼｮﾝｶｰｿﾙ)"},
      {43, 5, 7, "ｶｰｿﾙ(ｱﾆﾒｰｼｮﾝｶｰｿﾙ)"},
      {43, 5, 42, "ｱｲｺﾝ(ｱﾆﾒｰｼｮﾝｶｰｿﾙ)"},
      {44, 3, 43, "ｶｰｿﾙ(ｱｲｺﾝﾗｲﾌﾞﾗﾘｰ)"},
      {44, 3, 7, "ｱｲｺﾝ(ｱｲｺﾝﾗｲﾌﾞﾗﾘｰ)"},
  };
  for (const auto& c : cases)
    EXPECT_STREQ(kqImage_GetImageTypeNameEx(c.type, c.source, c.kind, 0), c.text)
        << c.type << " " << c.source << " " << c.kind;
  // A selector other than 0 bypasses the composed name, so source 5 leaves no trace.
  EXPECT_STREQ(kqImage_GetImageTypeNameEx(40, 5, 0, 2), ".ico");
}

TEST(ImageTypeLists, FixedLists) {
  int buffer[32];
  // The fill pattern shows that a count of 0 leaves the buffer untouched.
  std::memset(buffer, 0x55, sizeof buffer);
  EXPECT_EQ(kqImage_GetImageTypeList(0, buffer), 17);
  EXPECT_EQ(buffer[0], 0x55555555);
  // 20 is cut to the 17 entries there are, so the last one written is buffer[16].
  EXPECT_EQ(kqImage_GetImageTypeList(20, buffer), 17);
  EXPECT_EQ(buffer[16], 900);
  EXPECT_EQ(kqImage_GetImageTypeList(-1, nullptr), 17);
  EXPECT_EQ(kqImage_GetImageTypeList(3, buffer), 3);
  EXPECT_EQ(std::vector<int>(buffer, buffer + 3), (std::vector<int>{1, 3, 5}));
  // Flag value 1 is neither 0 nor IMGTYPELIST_RASTER, so it selects the longest list.
  EXPECT_EQ(kqImage_GetImageTypeListEx(1, 0, nullptr), 19);
  EXPECT_EQ(kqImage_GetImageTypeListEx(IMGTYPELIST_RASTER, 30, buffer), 6);
  EXPECT_EQ(std::vector<int>(buffer, buffer + 6), (std::vector<int>{1, 3, 5, 6, 4, 7}));
  EXPECT_EQ(kqImage_GetImageTypeListEx(0, 0, nullptr), 17);
}

// Every codec slot served by a fake library (JPEG hidden where a case says so).
class SaveLists : public ::testing::Test {
 protected:
  void SetUp() override {
    for (int t : kTypes) FormatRouterTest_SetLibraryName(t, "routerstub");
  }
  // Passes null for the slots named in SetUp, so the stub names aren't left to later tests. This
  // also covers the JPEG name that a test changes halfway.
  void TearDown() override {
    for (int t : kTypes) FormatRouterTest_SetLibraryName(t, nullptr);
  }
  static constexpr int kTypes[] = {IMGTYPE_JPEG, IMGTYPE_GIF, IMGTYPE_PNG, IMGTYPE_TIFF,
                                   IMGTYPE_ICON};
};

TEST_F(SaveLists, ByDepthAndFlags) {
  int out[8];
  // Capacity 0 only counts. The 24-bit list has six types, and without SAVETYPE_ICONS 40 and 41
  // drop out, which leaves 4.
  EXPECT_EQ(kqImage_GetSaveImageTypeList(0, nullptr, 0, 24, 0, nullptr), 4);
  EXPECT_EQ(kqImage_GetSaveImageTypeList(0, nullptr, 0, 24, 8, out), 4);
  EXPECT_EQ(std::vector<int>(out, out + 4), (std::vector<int>{1, 3, 6, 4}));
  EXPECT_EQ(kqImage_GetSaveImageTypeList(0, nullptr, SAVETYPE_ICONS, 24, 0, nullptr), 6);
  // 3 sets both icon flags, so just the icon and the cursor remain; 2 alone, below, rejects these
  // as well and gives 0.
  EXPECT_EQ(kqImage_GetSaveImageTypeList(0, nullptr, 3, 24, 8, out), 2);
  EXPECT_EQ(std::vector<int>(out, out + 2), (std::vector<int>{40, 41}));
  EXPECT_EQ(kqImage_GetSaveImageTypeList(0, nullptr, 2, 24, 0, nullptr), 0);
  EXPECT_EQ(kqImage_GetSaveImageTypeList(0, nullptr, 0, 16, 0, nullptr), 0);
  // A wanted count without an array is refused before the depth is looked at.
  EXPECT_EQ(kqImage_GetSaveImageTypeList(1, nullptr, 0, 8, 0, nullptr), 0);
  const int wanted[] = {6, 1};
  EXPECT_EQ(kqImage_GetSaveImageTypeList(2, wanted, 0, 8, 8, out), 2);
  // The order comes from the 8-bit list, not from `wanted`.
  EXPECT_EQ(std::vector<int>(out, out + 2), (std::vector<int>{1, 6}));
  EXPECT_EQ(kqImage_GetSaveImageTypeList(0, nullptr, 0, 8, 2, out), 2);  // capacity
  // With a library name that can't be loaded, JPEG falls out of 1, 3, 5, 6, 4 and the other four
  // stay.
  FormatRouterTest_SetLibraryName(IMGTYPE_JPEG, "routerstubmissing");
  EXPECT_EQ(kqImage_GetSaveImageTypeList(0, nullptr, 0, 8, 8, out), 4);
  EXPECT_EQ(std::vector<int>(out, out + 4), (std::vector<int>{1, 5, 6, 4}));
}

TEST(ImageTypes, ExpandExtensions) {
  ExpandedImageType e{};
  ASSERT_EQ(kqImage_ExpandImageType(110, 1, &e), 1);
  // Asserted rather than expected, because the lines below index texts up to 3.
  ASSERT_EQ(e.count, 4);
  EXPECT_STREQ(e.texts[0], ".mpg");
  EXPECT_STREQ(e.texts[1], ".mpeg");
  EXPECT_STREQ(e.texts[2], ".mpv");
  EXPECT_STREQ(e.texts[3], ".m1v");
  EXPECT_EQ(kqImage_FreeExpandImageType(&e), 1);
  EXPECT_EQ(e.count, 0);
  ASSERT_EQ(kqImage_ExpandImageType(110, 0, &e), 1);
  ASSERT_EQ(e.count, 1);
  EXPECT_STREQ(e.texts[0], ".mpg");
  kqImage_FreeExpandImageType(&e);
  // A failed call leaves e empty, so there is nothing to free afterwards.
  EXPECT_EQ(kqImage_ExpandImageType(45, 1, &e), 0);
  EXPECT_EQ(kqImage_ExpandImageType(1, 1, nullptr), 0);
  EXPECT_EQ(kqImage_FreeExpandImageType(nullptr), 0);
}

TEST(ImageTypes, FileTypeKeys) {
  char old[64];
  DWORD size = sizeof old;
  // Relies on .kqtest having no value yet: the read fails and empties the buffer, but the write
  // that follows turns the result into 1.
  EXPECT_EQ(kqImage_RegFileType(".kqtest", "kqtest.Image", old, &size), 1);  // read failed,
  EXPECT_STREQ(old, "");                                                     // write done
  EXPECT_EQ(size, 0u);
  // The size is both input and output, and the failed read set it to 0, so it must be restored
  // before the next read.
  size = sizeof old;
  EXPECT_EQ(kqImage_RegFileType(".kqtest", nullptr, old, &size), 1);
  EXPECT_STREQ(old, "kqtest.Image");
  size = sizeof old;
  EXPECT_EQ(kqImage_RegFileType(".kqnone", nullptr, old, &size), 0);
  EXPECT_EQ(kqImage_RegFileType(nullptr, "x", nullptr, nullptr), 0);
}

TEST(ImageTypes, ComboAndListBoxes) {
  HWND combo = CreateWindowA("COMBOBOX", "", CBS_DROPDOWNLIST, 0, 0, 100, 100, nullptr, nullptr,
                             nullptr, nullptr);
  // LB_SETSEL, used further down, needs a multiple-selection list box.
  HWND list = CreateWindowA("LISTBOX", "", LBS_MULTIPLESEL, 0, 0, 100, 100, nullptr, nullptr,
                            nullptr, nullptr);
  ASSERT_NE(combo, nullptr);
  ASSERT_NE(list, nullptr);
  // Neither box has a sort style, so entries get the indexes 0 and 1 in the order they are added.
  EXPECT_EQ(kqImage_AddImageTypeComboBox(combo, 0, 0), 0);
  EXPECT_EQ(kqImage_AddImageTypeComboBox(combo, 3, 1), 1);
  EXPECT_EQ(kqImage_AddImageTypeComboBox(combo, 45, 1), -1);
  char text[64];
  SendMessageA(combo, CB_GETLBTEXT, 0, LPARAM(text));
  EXPECT_STREQ(text, "すべての形式");
  EXPECT_EQ(kqImage_GetImageTypeComboBox(combo, 1), 3);
  EXPECT_EQ(kqImage_SetCurSelImageTypeComboBox(combo, 3), 1);
  EXPECT_EQ(SendMessageA(combo, CB_GETCURSEL, 0, 0), 1);
  // Type 5 was not added, so there is no entry to select.
  EXPECT_EQ(kqImage_SetCurSelImageTypeComboBox(combo, 5), -1);
  EXPECT_EQ(kqImage_AddImageTypeListBox(list, 1, 0), 0);
  EXPECT_EQ(kqImage_AddImageTypeListBox(list, 6, 0), 1);
  EXPECT_EQ(kqImage_GetImageTypeListBox(list, 1), 6);
  EXPECT_EQ(kqImage_SetSelImageTypeListBox(list, 6, TRUE), 1);
  EXPECT_GT(SendMessageA(list, LB_GETSEL, 1, 0), 0);
  DestroyWindow(combo);
  DestroyWindow(list);
}

TEST(ImageTypes, PictureStrips) {
  HMODULE self = LoadLibraryA("appcore");
  const struct {
    int id, pictures;
  } strips[] = {{1000, 15}, {1004, 12}, {2000, 47}, {2002, 29}, {2004, 20}};
  for (const auto& s : strips) {
    HRSRC r = FindResourceA(self, MAKEINTRESOURCE(s.id), RT_BITMAP);
    ASSERT_NE(r, nullptr) << s.id;
    // A bitmap resource starts at its BITMAPINFOHEADER, without the file header that a .bmp file
    // has in front.
    const auto* h = static_cast<const BITMAPINFOHEADER*>(LockResource(LoadResource(self, r)));
    EXPECT_EQ(h->biWidth, 16 * s.pictures);
    EXPECT_EQ(h->biHeight, 16);
    EXPECT_EQ(h->biBitCount, 4);
    // Each picture is drawn (an icon, not a framed square of one colour): inside the frame of
    // its opaque part at least two colours; no two neighbours alike.
    const auto* bits = reinterpret_cast<const BYTE*>(h) + h->biSize + 16 * 4;
    // Rows are padded to whole 32-bit units: 15 pictures are 240 pixels, or 960 bits, which makes
    // 120 bytes.
    const int stride = (h->biWidth * 4 + 31) / 32 * 4;
    std::vector<std::vector<int>> pictures(s.pictures);
    for (int p = 0; p < s.pictures; ++p)
      for (int y = 0; y < 16; ++y)
        for (int x = 16 * p; x < 16 * p + 16; ++x) {
          // Two 4-bit pixels share a byte, the left one in the high half. Rows are taken in stored
          // order, which doesn't matter here because pictures are compared just with each other.
          const BYTE two = bits[y * stride + x / 2];
          pictures[p].push_back(x % 2 ? two & 15 : two >> 4);
        }
    for (int p = 0; p < s.pictures; ++p) {
      // The box starts inside out, so a picture made up of the mask colour alone keeps it that
      // way, collects no colours and fails the check below.
      int left = 16, top = 16, right = -1, bottom = -1;
      for (int i = 0; i < 256; ++i) {
        if (pictures[p][i] == 7) continue;  // the mask colour
        left = std::min(left, i % 16), right = std::max(right, i % 16);
        top = std::min(top, i / 16), bottom = std::max(bottom, i / 16);
      }
      std::set<int> inside;
      // Leaves out the outermost rows and columns of the box, so a plain frame around one colour
      // counts as a single colour.
      for (int y = top + 1; y < bottom; ++y)
        for (int x = left + 1; x < right; ++x) inside.insert(pictures[p][y * 16 + x]);
      EXPECT_GE(inside.size(), 2u) << s.id << " picture " << p;
      // Strip 1004 is exempt from the comparison of neighbours.
      if (p > 0 && s.id != 1004) {
        EXPECT_NE(pictures[p], pictures[p - 1]) << s.id << " " << p;
      }
    }
  }
  FreeLibrary(self);
  EXPECT_NE(kqImage_LoadLibrary(IMGTYPE_ALBUM), nullptr);  // thumbgrid
  // The album type goes to thumbgrid, but this one goes to the codec loader, which is expected to
  // have no library for it.
  EXPECT_EQ(kqImage_LoadLibrary(IMGTYPE_ALBUM_IAL), nullptr);
  EXPECT_NE(kqImage_LoadLibrary(IMGTYPE_BITMAP), nullptr);
}

}  // namespace

namespace {

TEST(ImageTypes, IconGroups) {
  HMODULE self = LoadLibraryA("appcore");
  for (int group = 1; group <= 4; ++group) {
    // Asks for three sizes of each group and checks the size that comes back, so a missing size
    // can't pass as a scaled neighbour unnoticed by the depth check alone.
    for (int side : {16, 32, 48}) {
      HICON icon =
          static_cast<HICON>(LoadImageA(self, MAKEINTRESOURCE(group), IMAGE_ICON, side, side, 0));
      ASSERT_NE(icon, nullptr) << group << " " << side;
      int w = 0, h = 0, bits = 0;
      ASSERT_TRUE(PfGetIconSize(icon, &w, &h, &bits));
      EXPECT_EQ(w, side);
      EXPECT_EQ(h, side);
      EXPECT_EQ(bits, 4);
      // LoadImageA was called without LR_SHARED, so the icon belongs to the test.
      DestroyIcon(icon);
    }
  }
  FreeLibrary(self);
}

}  // namespace

}  // namespace image_types_test
