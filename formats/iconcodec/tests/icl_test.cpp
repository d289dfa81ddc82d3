// 16-bit icon libraries written by a small NE generator: group counts, image lookups by ID
// (5 and 0x0105), cursors with hot spots, and refusals of odd tables.
#include <gtest/gtest.h>

#include "icon_support.h"

namespace icl_test {  // one unity batch may hold several test files

using namespace icontest;
using suitetest::MemoryFile;

namespace {

std::string Image(int seed) { return ImageData(16 + 16 * (seed % 2), 16, 4, seed); }

std::string Cursor(int x, int y) {
  std::string s;
  Put16(s, x);
  Put16(s, y);
  return s + ImageData(32, 32, 1, 9);
}

// Groups 1-3 over icon images 1-6 and 0x105; a named type first; one cursor group.
std::string Library(int shift = 4) {
  std::vector<NeResource> images;
  for (int i = 1; i <= 6; ++i) images.push_back({0x8000 + i, Image(i)});
  images.push_back({0x8105, Image(7)});
  return NeFile({{0x0050, {{0x8001, "named"}}},
                 {0x800E,
                  {{0x8001, Group(1, {{Image(1), 1}, {Image(2), 2}})},
                   {0x8002, Group(1, {{Image(3), 3}})},
                   {0x8003, Group(1, {{Image(5), 5}, {Image(7), 0x0105}, {Image(4), 4}})}}},
                 {0x8003, images},
                 {0x800C, {{0x8001, Group(2, {{Cursor(3, 4).substr(4), 1}})}}},
                 {0x8001, {{0x8001, Cursor(3, 4)}}}},
                shift);
}

}  // namespace

// Counts by type, images found by ID (5 the first entry with low byte 5, 0x0105 the second),
// the image number clamped to the group, raw and decoded reads, cursor hot spots; the position
// is kept by every call.
TEST(IconLibrary, GroupsImagesAndCursors) {
  MemoryFile f(Library(), 7);
  EXPECT_EQ(3, ICL_GetResourceCount(f, 14));
  EXPECT_EQ(3, ICL_GetResourceCount(f, 41));  // any other type asks for icon groups
  EXPECT_EQ(1, ICL_GetResourceCount(f, 12));
  EXPECT_EQ(2, ICL_GetResImageCount(f, 14, 0));
  EXPECT_EQ(1, ICL_GetResImageCount(f, 14, 1));
  EXPECT_EQ(3, ICL_GetResImageCount(f, 0, 2));
  EXPECT_EQ(0, ICL_GetResImageCount(f, 14, 3));
  const int cases[][3] = {{2, 0, 5}, {2, 1, 7}, {2, 2, 4}, {2, 9, 4}, {0, -1, 1}, {1, 0, 3}};
  for (const auto& c : cases) {
    OwnedIcon raw;
    IconFileParam param{};
    const std::string want = Image(c[2]);
    // The size is the entry's length in units of 16 bytes.
    ASSERT_EQ(int(want.size() + 15) / 16 * 16,
              ICL_ReadResICO(nullptr, f, 14, c[0], c[1], &param, &raw.icon));
    EXPECT_EQ(want, std::string(reinterpret_cast<char*>(raw.icon.header), want.size()));
    EXPECT_EQ(ICONKIND_ICON, param.kind);
    EXPECT_EQ(7u, f.Position());
  }
  Picture colour;
  BYTE* mask = nullptr;
  IconFileParam param{};
  ASSERT_EQ(1, ICL_ReadResDIB(nullptr, f, 12, 0, 0, 0, nullptr, &param, &colour.header,
                              &colour.bits, &mask));
  EXPECT_EQ(1, colour.header->biBitCount);
  EXPECT_EQ(32, colour.header->biHeight);
  EXPECT_EQ(2, param.kind);
  EXPECT_EQ(3, param.hotSpotX);
  EXPECT_EQ(4, param.hotSpotY);
  const std::string cursor = Cursor(3, 4);
  EXPECT_EQ(0, std::memcmp(mask, cursor.data() + 4 + 40 + 8 + 128, 128));
  DIB_Free(nullptr, mask);
  EXPECT_EQ(7u, f.Position());
}

// Odd files give 0 with the position kept: no MZ, short files, an NE offset outside the file,
// no resource table, an alignment shift above 15, cursor images under 44 bytes and images
// above 268300 bytes; an image ID no entry carries.
TEST(IconLibrary, Refusals) {
  auto patched = [](std::string s, size_t at, int value) {
    s[at] = char(value);
    s[at + 1] = char(value >> 8);
    return s;
  };
  const std::string lib = Library();
  const size_t table = 0x80 + 64;
  const size_t cursorEntry = table + 2 + (8 + 12) + (8 + 36) + (8 + 84) + (8 + 12) + 8;
  const std::vector<std::pair<const char*, std::string>> bad = {
      {"no MZ", patched(lib, 0, 0x5A4E)},
      {"short", lib.substr(0, 100)},
      {"NE offset outside", patched(lib, 60, 0xFFF0)},
      {"no resource table", patched(lib, 0x80 + 36, 0)},
      {"shift 16", patched(lib, table, 16)},
      {"cursor of 40 bytes", patched(lib, cursorEntry + 2, 2)},
      {"image of 2 GB", patched(patched(lib, table, 15), cursorEntry + 2, 0xFFFF)},
      {"missing image ID", patched(lib, cursorEntry + 6, 0x8009)},
  };
  for (const auto& [what, data] : bad) {
    MemoryFile f(data);
    OwnedIcon raw;
    EXPECT_LE(ICL_ReadResICO(nullptr, f, 12, 0, 0, nullptr, &raw.icon), 0) << what;
    raw.icon = IconImage{};
    Picture colour;
    BYTE* mask = nullptr;
    EXPECT_LE(ICL_ReadResDIB(nullptr, f, 12, 0, 0, 0, nullptr, nullptr, &colour.header,
                             &colour.bits, &mask),
              0)
        << what;
    EXPECT_EQ(nullptr, mask);
    EXPECT_EQ(0u, f.Position()) << what;
  }
  MemoryFile ok(lib);
  OwnedIcon raw;
  EXPECT_GT(ICL_ReadResICO(nullptr, ok, 12, 0, 0, nullptr, &raw.icon), 0);
}

// Every call answers the same over a disk file, read through a buffer, as over memory, and
// leaves the position where it found it.
TEST(IconLibrary, DiskFileAnswersAsMemory) {
  const std::string library = Library();
  auto answers = [](MemFile* f) {
    std::vector<std::string> out;
    auto at = [&] {
      DWORD p = 0;
      kqGetFilePosMem(f, &p);
      return " at " + std::to_string(p);
    };
    for (int type : {12, 14}) {
      out.push_back(std::to_string(ICL_GetResourceCount(f, type)) + at());
      for (int group = -1; group <= 3; ++group) {
        out.push_back(std::to_string(ICL_GetResImageCount(f, type, group)) + at());
        for (int image = -1; image <= 3; ++image) {
          OwnedIcon raw;
          IconFileParam param{};
          const int r = ICL_ReadResICO(nullptr, f, type, group, image, &param, &raw.icon);
          out.push_back(std::to_string(r) + at() + " " + std::to_string(param.hotSpotX) +
                        (r > 0 ? std::string(reinterpret_cast<char*>(raw.icon.header), r) : ""));
        }
      }
    }
    return out;
  };
  MemoryFile memory(library, 7);
  suitetest::DiskFile disk(library, 7);
  ASSERT_TRUE(disk.ok());
  EXPECT_EQ(answers(disk), answers(memory));
}

}  // namespace icl_test
