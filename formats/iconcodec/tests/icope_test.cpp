// Icons, cursors, bitmaps and animated cursors in DLLs that windres and mingw-w64's ld made
// (PE32+ and PE32), checked against wrestool and Pillow; group-resource images and replacing
// icon groups, checked with wrestool and objdump.
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <map>

#include "icon_support.h"
#include "child_process.h"

namespace icope_test {  // one unity batch may hold several test files

using namespace icontest;
using suitetest::MemoryFile;

namespace {

// A file in the temporary folder holding the bytes, removed at scope end.
struct TempFile {
  std::string path;
  explicit TempFile(const std::string& data) {
    std::string namePattern = pftest::TempPattern("iconcodec-pe-XXXXXX");
    char* name = namePattern.data();
    const int fd = mkstemp(name);
    path = name;
    if (fd >= 0) {
      ssize_t n = write(fd, data.data(), data.size());
      (void)n;
      close(fd);
    }
  }
  ~TempFile() { unlink(path.c_str()); }
  std::string Read() const {
    std::ifstream f(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
  }
};

struct DataModule {
  HMODULE m;
  explicit DataModule(const std::string& path)
      : m(LoadLibraryExA(path.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE)) {}
  ~DataModule() {
    if (m) FreeLibrary(m);
  }
};

std::string AniCursor() {
  OwnedIcon a(ImageData(32, 32, 4, 1)), b(ImageData(32, 32, 4, 2));
  IconFileParam hot[] = {{ICONKIND_CURSOR, 6, 7, 0}};
  AniWriteFrame frames[] = {{1, hot, &a.icon}, {1, hot, &b.icon}};
  MemoryFile out;
  ANI_Write(nullptr, out, nullptr, 2, frames);
  return out.Contents();
}

std::string Raw(const IconImage& icon, int size) {
  return std::string(reinterpret_cast<const char*>(icon.header), size_t(size));
}

// Resources per type in wrestool -l's lines.
std::map<int, int> CountTypes(const std::string& listing) {
  std::map<int, int> counts;
  for (size_t at = 0; (at = listing.find("--type=", at)) != std::string::npos; at += 7)
    ++counts[std::atoi(listing.c_str() + at + 7)];
  return counts;
}

std::string Group(const std::vector<IconImage>& images, const IconFileParam* hot = nullptr) {
  IconSet set{DWORD(images.size()), const_cast<IconImage*>(images.data())};
  void* block = nullptr;
  const int size = ICO_IcoToRes(nullptr, hot, &set, &block);
  std::string s(static_cast<char*>(block), size_t(size > 0 ? size : 0));
  kqFree(block);
  return s;
}

}  // namespace

// Counts and bytes of both DLL flavours agree with wrestool -l and -x --raw; bitmaps read as
// Pillow decodes the files they were made from; the height filter; animated cursors.
TEST(IconPrograms, DllsBuiltByWindres) {
  const std::string ani = AniCursor();
  std::vector<std::string> dlls;
  if (!Oracle({"DLL x86_64 " + ani, "DLL i686 " + ani, "BMP 1", "BMP 2"}, &dlls))
    GTEST_SKIP() << "python3, Pillow, icoutils or mingw-w64 missing";
  const char* raws[] = {"3 1", "3 2", "3 3", "1 1", "2 1", "2 2", "21 1"};
  for (int flavour = 0; flavour < 2; ++flavour) {
    SCOPED_TRACE(flavour ? "PE32" : "PE32+");
    const std::string& dll = dlls[flavour];
    std::vector<std::string> queries = {"WLIST" + dll}, answers;
    for (const char* r : raws) queries.push_back(std::string("WRAW ") + r + '\0' + dll);
    ASSERT_TRUE(Oracle(queries, &answers));
    std::map<std::string, std::string> raw;
    for (size_t i = 0; i < std::size(raws); ++i) raw[raws[i]] = answers[i + 1];
    TempFile file(dll);
    DataModule module(file.path);
    HMODULE m = module.m;
    ASSERT_NE(nullptr, m);
    std::map<int, int> counts = CountTypes(answers[0]);
    for (int type : {1, 2, 3, 12, 14, 21}) EXPECT_EQ(counts[type], ICO_GetResourceCount(m, type));
    EXPECT_EQ(3, ICO_GetResourceCount(m, 14));
    EXPECT_EQ(-1, ICO_GetResourceCount(m, 22));
    EXPECT_EQ(2, RES_GetImageCount(m));

    // Groups in enumeration order: "MAINICON" (icon 3), 1 (icon 1), 2 (icon 2).
    const char* iconOf[] = {"3 3", "3 1", "3 2"};
    for (int g = 0; g < 3; ++g) {
      OwnedIcon icon;
      const std::string& want = raw[iconOf[g]];
      ASSERT_EQ(int(want.size()), ICO_ReadResICO(nullptr, m, 14, g, 0, &icon.icon)) << g;
      EXPECT_EQ(want, Raw(icon.icon, int(want.size()))) << g;
      EXPECT_EQ(1, ICO_GetResImageCount(m, 14, g));
    }
    OwnedIcon cursor;
    const std::string& cur = raw["1 1"];
    ASSERT_EQ(int(cur.size()) - 4, ICO_ReadResICO(nullptr, m, 12, 0, 0, &cursor.icon));
    EXPECT_EQ(cur.substr(4), Raw(cursor.icon, int(cur.size()) - 4));
    Picture colour, mask;
    IconFileParam param{};
    ASSERT_EQ(1, ICO_ReadResDIB(nullptr, m, 12, 0, 0, 0, 0, nullptr, &param, &colour.header,
                                &colour.bits, &mask.header, &mask.bits));
    EXPECT_EQ(2, param.kind);
    EXPECT_EQ(Get16(cur, 0), param.hotSpotX);
    EXPECT_EQ(Get16(cur, 2), param.hotSpotY);
    EXPECT_EQ(5, param.hotSpotX);

    for (int n = 0; n < 2; ++n) {
      Picture bmp;
      ASSERT_EQ(24, RES_ReadDIB(nullptr, m, n, 0, nullptr, nullptr, &bmp.header, &bmp.bits));
      const std::string& rgb = dlls[2 + n];
      const int w = bmp.header->biWidth, h = bmp.header->biHeight;
      ASSERT_EQ(rgb.size(), size_t(3 * w * h));
      int wrong = 0;
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
          for (int c = 0; c < 3; ++c)
            wrong += bmp.Row(y)[3 * x + c] != uint8_t(rgb[3 * (y * w + x) + 2 - c]);
      EXPECT_EQ(0, wrong) << n;
    }
    const ResourceSizeFilter near16{0x1, 0, 2}, both{0x3, 0, 0};
    Picture a, b, c;
    EXPECT_EQ(0, RES_ReadDIB(nullptr, m, 1, 0, nullptr, &near16, &a.header, &a.bits));
    EXPECT_EQ(24, RES_ReadDIB(nullptr, m, 1, 0, nullptr, &both, &b.header, &b.bits));
    EXPECT_EQ(24, RES_ReadDIB(nullptr, m, 0, 0, nullptr, &both, &c.header, &c.bits));

    EXPECT_EQ(ani, raw["21 1"]);
    EXPECT_EQ(2, ANI_GetResStepCount(m, 21, 0));
    OwnedIcon frame;
    ASSERT_EQ(744, ANI_ReadResICO(nullptr, m, 21, 0, 1, 0, nullptr, &frame.icon));
    EXPECT_EQ(ImageData(32, 32, 4, 2).substr(40), Raw(frame.icon, 744).substr(40));
  }
}

// ICO_IcoToRes: one 32 x 32 4-bit image gives 764 bytes (ID 1, height byte 32, image-size field
// 0); as a cursor the entry says 748 and the block has 768 bytes with the hot spot first.
TEST(IconPrograms, GroupResourceImages) {
  OwnedIcon icon(ImageData(32, 32, 4, 3));
  const std::string g = Group({icon.icon});
  ASSERT_EQ(764u, g.size());
  EXPECT_EQ(1, Get16(g, 2));
  EXPECT_EQ(32, uint8_t(g[7]));
  EXPECT_EQ(16, uint8_t(g[8]));
  EXPECT_EQ(744u, Get32(g, 6 + 8));
  EXPECT_EQ(1, Get16(g, 6 + 12));
  EXPECT_EQ(0u, Get32(g, 20 + 20));
  EXPECT_EQ(ImageData(32, 32, 4, 3).substr(24), g.substr(20 + 24));
  const IconFileParam hot{ICONKIND_CURSOR, 3, 4, 0};
  const std::string c = Group({icon.icon}, &hot);
  ASSERT_EQ(768u, c.size());
  EXPECT_EQ(2, Get16(c, 2));
  EXPECT_EQ(32, Get16(c, 6));
  EXPECT_EQ(748u, Get32(c, 6 + 8));
  EXPECT_EQ(3, Get16(c, 20));
  EXPECT_EQ(4, Get16(c, 22));
  IconSet empty{0, nullptr};
  void* out = nullptr;
  EXPECT_EQ(0, ICO_IcoToRes(nullptr, nullptr, &empty, &out));
}

// ICO_UpdateResource on a windres DLL: group 1 replaced by two images, a new group 7, group 2
// removed; every icon and cursor image renumbered (the new groups' first, then the kept ones
// in the file's order); wrestool extracts what was written, the other resources stay
// byte-identical and objdump reads the file. A replacement of type 3 changes nothing.
TEST(IconPrograms, ReplacingIconGroups) {
  std::vector<std::string> dlls;
  if (!Oracle({"DLL x86_64 " + AniCursor()}, &dlls))
    GTEST_SKIP() << "python3, Pillow, icoutils or mingw-w64 missing";
  TempFile file(dlls[0]);
  std::vector<std::string> before;
  const char* kept[] = {"2 1", "2 2", "21 1", "1 1", "3 3"};
  std::vector<std::string> queries;
  for (const char* k : kept) queries.push_back(std::string("WRAW ") + k + '\0' + dlls[0]);
  ASSERT_TRUE(Oracle(queries, &before));

  OwnedIcon a(ImageData(16, 16, 4, 5)), b(ImageData(32, 32, 4, 6)), c(ImageData(32, 32, 24, 7));
  std::string one = Group({a.icon, b.icon}), seven = Group({c.icon});
  IconGroupReplacement bad[] = {{3, 1, one.data(), INT(one.size())}};
  EXPECT_EQ(0, ICO_UpdateResource(file.path.c_str(), 1, bad));
  EXPECT_EQ(dlls[0], file.Read());

  IconGroupReplacement r[] = {{14, 1, one.data(), INT(one.size())},
                              {14, 7, seven.data(), INT(seven.size())},
                              {14, 2, nullptr, 0}};
  ASSERT_EQ(1, ICO_UpdateResource(file.path.c_str(), 3, r));
  EXPECT_EQ(2, Get16(one, 6 + 14 + 12));  // the IDs written into the caller's group image
  const std::string after = file.Read();
  std::vector<std::string> answers;
  const char* now[] = {"2 1", "2 2", "21 1", "1 4", "3 5", "3 1", "3 2", "3 3"};
  queries = {"WLIST" + after, "OBJDUMP" + after};
  for (const char* k : now) queries.push_back(std::string("WRAW ") + k + '\0' + after);
  ASSERT_TRUE(Oracle(queries, &answers));
  std::map<int, int> counts = CountTypes(answers[0]);
  EXPECT_EQ(3, counts[14]);
  EXPECT_EQ(4, counts[3]);
  EXPECT_EQ(1, counts[1]);
  EXPECT_EQ(1, counts[12]);
  EXPECT_EQ("ok", answers[1]);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(before[i], answers[2 + i]) << now[i];
  EXPECT_EQ(one.substr(6 + 28, 296), answers[7]);
  EXPECT_EQ(one.substr(6 + 28 + 296), answers[8]);
  EXPECT_EQ(seven.substr(6 + 14), answers[9]);

  DataModule module(file.path);
  ASSERT_NE(nullptr, module.m);
  EXPECT_EQ(3, ICO_GetResourceCount(module.m, 14));
  EXPECT_EQ(2, ICO_GetResImageCount(module.m, 14, 1));
  Picture colour, mask;
  EXPECT_EQ(24, ICO_ReadResDIB(nullptr, module.m, 14, 2, 0, 0, 0, nullptr, nullptr, &colour.header,
                               &colour.bits, &mask.header, &mask.bits));
}

}  // namespace icope_test
