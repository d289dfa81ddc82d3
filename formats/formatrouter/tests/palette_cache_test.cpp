// Palette files (raw and RIFF, through riffcodec), Photo CD packs through the front end, and
// the decoded-image cache, also from several threads.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include <windows.h>

#include "formatrouter.h"
#include "image_files.h"
#include "child_process.h"

namespace palette_cache_test {  // one unity batch may hold several test files

using suitetest::MemoryFile;

namespace {

// The casts keep the low 16 bits, low byte first: Le16(300) gives 2C 01, and Le16(-5) gives FB FF,
// which is how Raw states a negative count.
std::string Le16(int v) { return {char(v), char(v >> 8)}; }
std::string Le32(DWORD v) { return {char(v), char(v >> 8), char(v >> 16), char(v >> 24)}; }

// A raw palette stating `count` entries and holding `held` of them (entry i = i, i, i, 0).
std::string Raw(int count, int held) {
  std::string out = "\x83\x09" + Le16(count);
  // The braced list appends exactly four characters, zeros included; a string literal would end at
  // its first zero byte.
  for (int i = 0; i < held; ++i) out += {char(i), char(i), char(i), '\0'};
  return out;
}

// The expected result is the smallest of the stated count, the entries held and the capacity, with
// 0 for a negative count or a cut header. Raw(16, 10) into 256 places gives 10, and the three-byte
// case stops halfway through its count.
TEST(Palette, RawFormsAreHeldToCapacityAndData) {
  struct Case {
    std::string data;
    int capacity, result;
  } cases[] = {
      {Raw(300, 300), 256, 256}, {Raw(16, 16), 256, 16}, {Raw(-5, 4), 256, 0},
      {Raw(16, 10), 256, 10},    {"\x83", 256, 0},       {"\x83\x09\x01", 256, 0},
  };
  for (const Case& c : cases) {
    MemoryFile f(c.data, 3);
    std::vector<RGBQUAD> out(size_t(c.capacity));
    EXPECT_EQ(DIB_ReadPalette(f, c.capacity, out.data()), c.result) << c.data.size();
    // The position has to be back at the 3 given above, also in the cases that return 0.
    EXPECT_EQ(f.Position(), 3u);
    if (c.result > 9) {
      EXPECT_EQ(out[9].rgbGreen, 9);
    }
  }
}

TEST(Palette, RiffPalettesRoundTrip) {
  RGBQUAD entries[3] = {{0xFF, 0, 0, 0x55}, {0x10, 0x20, 0x30, 0}, {1, 2, 3, 4}};  // pure blue
  MemoryFile f;
  ASSERT_EQ(DIB_WritePalette(f, 3, entries), 3);
  const std::string file = f.Contents();
  // The RIFF size 28 is 4 for the form type, 8 for the data chunk's header and 16 for its data,
  // which is 4 bytes ahead of the entries plus 3 * 4. The last literal needs its explicit length
  // because it begins with a zero byte.
  EXPECT_EQ(file.substr(0, 24),
            "RIFF" + Le32(28) + "PAL " + "data" + Le32(16) + std::string("\x00\x03\x03\x00", 4));
  // The file holds red, green, blue and a zero while RGBQUAD starts with blue, so the 0xFF moves
  // from byte 0 to byte 2 and the reserved 0x55 is dropped.
  EXPECT_EQ(file.substr(24, 4), std::string("\x00\x00\xFF\x00", 4));
  MemoryFile g(file, 2);
  RGBQUAD out[4] = {};
  ASSERT_EQ(DIB_ReadPalette(g, 4, out), 3);
  EXPECT_EQ(g.Position(), 2u);
  EXPECT_EQ(out[0].rgbBlue, 0xFF);
  EXPECT_EQ(out[0].rgbRed, 0);
  EXPECT_EQ(out[0].rgbReserved, 0);
  EXPECT_EQ(out[2].rgbRed, 3);
  RGBQUAD two[2] = {};  // fewer places than entries: no write beyond them
  MemoryFile h(file);
  EXPECT_EQ(DIB_ReadPalette(h, 2, two), 2);
  EXPECT_EQ(two[1].rgbGreen, 0x20);
  MemoryFile avi("RIFF" + Le32(4) + "AVI ");
  EXPECT_EQ(DIB_ReadPalette(avi, 4, out), 0);
  // The count is stored in 16 bits, where 65536 would become 0, so such counts are refused before
  // a byte is written.
  for (int count : {0, -1, 65536}) {
    MemoryFile w;
    EXPECT_EQ(DIB_WritePAL(w, count, entries), 0);
    EXPECT_EQ(w.Contents(), "");
  }
}

// ---- Photo CD through the front end
// --------------------------------------------------------------

TEST(PhotoCdFrontEnd, PacksAndOverviewsAreRead) {
  std::string pack(200 * 2048, '\x80');
  pack.replace(2048, 3, "PCD");
  pack[2048 + 1538] = 0;
  MemoryFile f(pack);
  FileParam p;
  // p has no values until this call, so the resolution is set after it.
  ASSERT_EQ(DIB_InitFileParam(IMGTYPE_PHOTOCD, &p), 1);
  p.pcd.resolution = 1;
  BITMAPINFOHEADER* h = nullptr;
  BYTE* b = nullptr;
  ASSERT_GT(DIB_ReadFile(nullptr, f, IMGTYPE_PHOTOCD, 0, 0, nullptr, &p, &h, &b), 0);
  EXPECT_EQ(h->biWidth, 192);
  DIB_Free(h, b);
  std::string overview(2048 * 23, '\x80');
  // The length 12 keeps the four zeros and the final 1; without it the string would end after
  // PCD_OPA.
  overview.replace(0, 12, std::string("PCD_OPA\0\0\0\0\x01", 12));
  MemoryFile o(overview);
  int type = 0;
  EXPECT_EQ(DIB_GetImageCount(o, &type), 1);
  EXPECT_EQ(type, IMGTYPE_PHOTOCD_OVERVIEW);
  ASSERT_GT(DIB_ReadFile(nullptr, o, IMGTYPE_PHOTOCD_OVERVIEW, 0, 0, nullptr, nullptr, &h, &b), 0);
  EXPECT_EQ(h->biHeight, 128);
  DIB_Free(h, b);
}

// ---- decoded-image cache
// --------------------------------------------------------------------------

struct Pic {
  // The pair has no destructor: its holder frees it with DIB_Free, unless DIB_AddImageList has
  // taken the picture over.
  BITMAPINFOHEADER* header = nullptr;
  BYTE* bits = nullptr;
};
Pic NewPic(int w = 4) {
  BITMAPINFOHEADER t{sizeof t, w, 2, 1, 24};
  Pic p;
  EXPECT_TRUE(DIB_Alloc(&t, 0, &p.header, &p.bits));
  return p;
}

// The cache outlives a single test, so it is emptied on both sides of each one; the exact counts
// below rely on that.
class Cache : public ::testing::Test {
 protected:
  void SetUp() override { DIB_DeleteAllImageList(); }
  void TearDown() override { DIB_DeleteAllImageList(); }
};

TEST_F(Cache, NamesAreSortedWithoutCase) {
  Pic b = NewPic(1), a = NewPic(2), c = NewPic(3);
  EXPECT_EQ(DIB_AddImageList("b", b.header, b.bits), 1);
  EXPECT_EQ(DIB_AddImageList("A", a.header, a.bits), 2);
  EXPECT_EQ(DIB_AddImageList("c", c.header, c.bits), 3);
  BITMAPINFOHEADER* h = nullptr;
  BYTE* bits = nullptr;
  ASSERT_EQ(DIB_GetImageList("B", &h, &bits), 1);
  EXPECT_EQ(h, b.header);
  EXPECT_EQ(DIB_GetImageList("a", &h, nullptr), 1);
  EXPECT_EQ(h, a.header);
  // A miss clears both outputs, so the pointers of the earlier hit do not linger.
  EXPECT_EQ(DIB_GetImageList("d", &h, &bits), 0);
  EXPECT_EQ(h, nullptr);
  EXPECT_EQ(bits, nullptr);
  EXPECT_EQ(DIB_GetImageList(nullptr, &h, &bits), 0);
  EXPECT_EQ(DIB_AddImageList(nullptr, a.header, a.bits), 0);
  EXPECT_EQ(DIB_AddImageList("x", nullptr, a.bits), 0);
  EXPECT_EQ(DIB_CountImageList(), 3);
  EXPECT_EQ(DIB_DeleteAllImageList(), 0);
  EXPECT_EQ(DIB_CountImageList(), 0);
}

// The replacement starts counting afresh: its own add, the repeated add and the get make three
// references to second, so two deletions return 1 and the third removes it. Had first's reference
// carried over, the third would return 1 as well.
TEST_F(Cache, ReferencesReplaceAndRemove) {
  Pic first = NewPic(), second = NewPic();
  EXPECT_EQ(DIB_AddImageList("name", first.header, first.bits), 1);
  EXPECT_EQ(DIB_AddImageList("NAME", second.header, second.bits), 1);  // first freed (ASan)
  EXPECT_EQ(DIB_AddImageList("name", second.header, second.bits), 1);  // the same: one more
  BITMAPINFOHEADER* h = nullptr;
  ASSERT_EQ(DIB_GetImageList("name", &h, nullptr), 1);
  EXPECT_EQ(h, second.header);
  EXPECT_EQ(h->biWidth, 4);  // still alive
  EXPECT_EQ(DIB_DeleteImageList("name"), 1);
  EXPECT_EQ(DIB_DeleteImageList("name"), 1);
  EXPECT_EQ(DIB_DeleteImageList("name"), 0);  // the third reference was the last
  EXPECT_EQ(DIB_DeleteImageList("name"), 0);
  EXPECT_EQ(DIB_DeleteImageList(nullptr), 0);
}

TEST_F(Cache, FilesAreReadOnce) {
  std::string dirPattern = pftest::TempPattern("imgcache-XXXXXX");
  char* dir = dirPattern.data();
  // mkdtemp writes the final name into dirPattern's own buffer, so that string must stay alive and
  // unchanged while dir is used.
  ASSERT_NE(mkdtemp(dir), nullptr);
  const std::string bmp = std::string(dir) + "/p.bmp", odd = std::string(dir) + "/p.xyz";
  Pic p = NewPic(3);
  MemoryFile f;
  ASSERT_GT(DIB_WriteFile(nullptr, f, IMGTYPE_BITMAP, 24, nullptr, nullptr, p.header, p.bits), 0);
  DIB_Free(p.header, p.bits);
  for (const std::string& path : {bmp, odd}) {
    FILE* out = std::fopen(path.c_str(), "wb");
    ASSERT_NE(out, nullptr);
    std::fwrite(f.Contents().data(), 1, f.Contents().size(), out);
    std::fclose(out);
  }
  EXPECT_EQ(DIB_AddImageListFromFile(bmp.c_str(), 0), 1);
  std::remove(bmp.c_str());
  EXPECT_EQ(DIB_AddImageListFromFile(bmp.c_str(), 0), 1);  // cached: the file is not opened
  // The second add read nothing but still took a reference, hence two deletions.
  EXPECT_EQ(DIB_DeleteImageList(bmp.c_str()), 1);
  EXPECT_EQ(DIB_DeleteImageList(bmp.c_str()), 0);
  EXPECT_EQ(DIB_AddImageListFromFile(odd.c_str(), 0), 0);  // no type by the name
  EXPECT_EQ(DIB_AddImageListFromFile(odd.c_str(), IMGTYPE_BITMAP), 1);
  // bmp has left the cache by now, so the file is looked for again; a missing file is negative,
  // unlike the 0 for an unknown type.
  EXPECT_LT(DIB_AddImageListFromFile(bmp.c_str(), IMGTYPE_BITMAP), 0);  // gone
  EXPECT_EQ(DIB_AddImageListFromFile(nullptr, 0), 0);
  std::remove(odd.c_str());
  rmdir(dir);
}

TEST_F(Cache, ThreadsAddGetAndDelete) {
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([t] {
      for (int i = 0; i < 200; ++i) {
        // Four threads share seven names with shifted starts (thread 0 begins at n0, thread 1 at
        // n1), so they replace and delete each other's entries.
        const std::string name = "n" + std::to_string((i + t) % 7);
        Pic p = NewPic();
        // A negative result leaves the picture with the caller. Otherwise another thread may free
        // it at once, so neither p nor h is dereferenced afterwards.
        if (DIB_AddImageList(name.c_str(), p.header, p.bits) < 0) DIB_Free(p.header, p.bits);
        BITMAPINFOHEADER* h = nullptr;
        DIB_GetImageList(name.c_str(), &h, nullptr);
        DIB_DeleteImageList(name.c_str());
        DIB_CountImageList();
      }
    });
  for (std::thread& t : threads) t.join();
  // A round can take two references and drops one, so entries may remain; only the number of
  // distinct names bounds the count.
  EXPECT_LE(DIB_CountImageList(), 7);
}

}  // namespace

}  // namespace palette_cache_test
