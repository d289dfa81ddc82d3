// ICO and CUR files: files made by icotool read and composed as Pillow decodes them, files we
// write listed and decoded alike by icotool and Pillow, the pinned layout, and refusals.
#include <gtest/gtest.h>

#include "icon_support.h"

namespace icofile_test {  // one unity batch may hold several test files

using namespace icontest;
using suitetest::MemoryFile;

namespace {

struct DibPair {
  Picture colour, mask;
  int Read(MemFile* f, int image, int colourFlags = 0, DibResolution* res = nullptr,
           IconFileParam* param = nullptr) {
    return ICO_ReadDIB(nullptr, f, image, colourFlags, 0, res, param, &colour.header, &colour.bits,
                       &mask.header, &mask.bits);
  }
};

std::string Written(const std::vector<IconImage>& images, const IconFileParam* hot = nullptr,
                    int hotCount = 0, int* result = nullptr) {
  MemoryFile out;
  IconSet set{DWORD(images.size()), const_cast<IconImage*>(images.data())};
  int r = ICO_WriteResource(nullptr, out, hotCount, hot, &set);
  if (result) *result = r;
  return out.Contents();
}

}  // namespace

// icotool's files of every depth, icons and cursors: the bit count, the hot spot, the mask and
// the picture composed over green equal Pillow's RGBA under the AND-mask rule (mask set:
// black shows the background, other colours invert it); our rewrite of each file lists the same
// in icotool -l and decodes to the same RGBA.
TEST(IcoFile, IcotoolFilesReadComposeAndRewrite) {
  struct Case {
    int bits, kind, w, h, hx, hy;
  };
  const std::vector<Case> cases = {
      {1, 1, 16, 16, 0, 0},  {4, 1, 32, 32, 0, 0}, {8, 1, 24, 20, 0, 0},   {24, 1, 48, 48, 0, 0},
      {32, 1, 32, 32, 0, 0}, {4, 2, 32, 32, 5, 9}, {24, 2, 16, 16, 15, 0}, {1, 2, 33, 17, 3, 2}};
  std::vector<std::string> queries, made;
  for (size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    queries.push_back("MAKE " + std::to_string(c.bits) + " " + std::to_string(c.kind) + " " +
                      std::to_string(c.w) + " " + std::to_string(c.h) + " " + std::to_string(c.hx) +
                      " " + std::to_string(c.hy) + " " + std::to_string(i + 3));
  }
  if (!Oracle(queries, &made)) GTEST_SKIP() << "python3, Pillow or icotool missing";
  std::vector<std::string> files, checks;
  for (size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(queries[i]);
    const std::string file = made[i].substr(4, Get32(made[i], 0));
    const std::string rgba = made[i].substr(4 + file.size());
    ASSERT_EQ(rgba.size(), size_t(4 * c.w * c.h));
    MemoryFile f(file);
    EXPECT_EQ(1, ICO_GetImageCount(f));
    DibPair d;
    IconFileParam param{};
    ASSERT_EQ(c.bits, d.Read(f, 0, 0, nullptr, &param));
    EXPECT_EQ(file.size(), f.Position());
    EXPECT_EQ(c.kind, param.kind);
    EXPECT_EQ(c.hx, param.hotSpotX);
    EXPECT_EQ(c.hy, param.hotSpotY);
    Picture out;
    ASSERT_EQ(1, ICO_OverlapBitsTrue(RGB(0, 255, 0), d.colour.header, d.colour.bits, d.mask.bits, 0,
                                     &out.header, &out.bits));
    const int step = out.header->biBitCount / 8;
    int wrong = 0;
    for (int y = 0; y < c.h; ++y)
      for (int x = 0; x < c.w; ++x) {
        const BYTE* p = &reinterpret_cast<const BYTE*>(rgba.data())[4 * (y * c.w + x)];
        const bool set = p[3] == 0;
        const bool black = (p[0] | p[1] | p[2]) == 0;
        const int r = set ? (black ? 0 : p[0]) : p[0];
        const int g = set ? (black ? 255 : p[1] ^ 255) : p[1];
        const int b = set ? (black ? 0 : p[2]) : p[2];
        const BYTE* q = out.Row(y) + x * step;
        const bool maskBit = (d.mask.Row(y)[x / 8] >> (7 - x % 8)) & 1;
        wrong += q[2] != r || q[1] != g || q[0] != b || maskBit != set;
      }
    EXPECT_EQ(0, wrong);

    kqSetFilePosMem(f, 0);
    OwnedIcon raw;
    ASSERT_EQ(int(file.size()) - 22, ICO_ReadICO(nullptr, f, 0, &raw.icon));
    files.push_back(file);
    files.push_back(Written({raw.icon}, &param, 1));
  }
  for (const std::string& file : files) {
    checks.push_back("LIST" + file);
    checks.push_back("RGBA" + file);
  }
  ASSERT_TRUE(Oracle(checks, &made));
  for (size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(queries[i]);
    EXPECT_EQ(made[4 * i], made[4 * i + 2]);
    EXPECT_FALSE(made[4 * i].empty());
    EXPECT_EQ(made[4 * i + 1], made[4 * i + 3]);
  }
}

// Two 4-bit images, 16 x 16 and 32 x 32: offsets 38 and 38 + 296, sizes 296 and 744, height
// bytes 16 and 32, colour counts 16; a 128-high image gets height byte 128; a cursor set with
// one hot spot gives the second image 0, 0.
TEST(IcoFile, WrittenLayoutIsPinned) {
  OwnedIcon a(ImageData(16, 16, 4)), b(ImageData(32, 32, 4)), tall(ImageData(128, 128, 8));
  int r = 0;
  const std::string file = Written({a.icon, b.icon}, nullptr, 0, &r);
  ASSERT_EQ(1, r);
  EXPECT_EQ(1, Get16(file, 2));
  EXPECT_EQ(2, Get16(file, 4));
  EXPECT_EQ(38u, Get32(file, 6 + 12));
  EXPECT_EQ(296u, Get32(file, 6 + 8));
  EXPECT_EQ(38 + 296u, Get32(file, 22 + 12));
  EXPECT_EQ(744u, Get32(file, 22 + 8));
  EXPECT_EQ(32, uint8_t(file[22 + 1]));
  EXPECT_EQ(16, uint8_t(file[22 + 2]));
  EXPECT_EQ(file.size(), 38u + 296 + 744);
  // The image-size field is written as colour + mask bytes; colours used as the table's size.
  EXPECT_EQ(512u + 128u, Get32(file, 38 + 296 + 20));
  EXPECT_EQ(16u, Get32(file, 38 + 296 + 32));
  EXPECT_EQ(128, uint8_t(Written({tall.icon}, nullptr, 0, &r)[6 + 1]));
  EXPECT_EQ(1, r);

  const IconFileParam hot{ICONKIND_CURSOR, 7, 11, 0};
  const std::string cur = Written({a.icon, b.icon}, &hot, 1, &r);
  ASSERT_EQ(1, r);
  EXPECT_EQ(2, Get16(cur, 2));
  EXPECT_EQ(7, Get16(cur, 6 + 4));
  EXPECT_EQ(11, Get16(cur, 6 + 6));
  EXPECT_EQ(0u, Get32(cur, 22 + 4));
  EXPECT_EQ(0, cur[6 + 2]);
}

// The continue callback: 0 at once writes nothing (2); 0 before the second image's data leaves
// the header, the directory and the first image (2). Unwritable images end with 0.
TEST(IcoFile, CallbackAndUnwritableImages) {
  OwnedIcon a(ImageData(16, 16, 4)), b(ImageData(32, 32, 4));
  IconImage images[] = {a.icon, b.icon};
  IconSet set{2, images};
  struct Stop {
    int calls = 0, stopAt = 0;
  } s;
  auto cb = [](void* p) {
    auto* stop = static_cast<Stop*>(p);
    return ++stop->calls == stop->stopAt ? 0 : 1;
  };
  for (int stopAt : {1, 5}) {
    MemoryFile out;
    s = Stop{0, stopAt};
    EXPECT_EQ(2, ICO_WriteResourceEx(nullptr, out, 0, nullptr, &set, cb, &s));
    EXPECT_EQ(stopAt == 1 ? 0u : 38u + 296u, out.Contents().size());
  }
  for (int w : {15, 256}) {
    OwnedIcon bad(ImageData(w, 16, 4));
    int r = -5;
    Written({a.icon, bad.icon}, nullptr, 0, &r);
    EXPECT_EQ(0, r) << w;
  }
}

// Reading: image -1 reads image 0, image n gives 0 with the position kept, the resolution is
// truncated 16.16, a 16-bit image reads only into 24 bits; headers that do not fit their block
// and entries above 268300 bytes are refused.
TEST(IcoFile, ReaderEdgesAndRefusals) {
  const std::string file = IcoFile({ImageData(16, 16, 4, 1, 2835), ImageData(32, 32, 8, 2)});
  MemoryFile f(file, 5);
  DibPair d;
  DibResolution res{-1, -1};
  ASSERT_EQ(4, d.Read(f, -1, 0, &res));
  EXPECT_EQ(16, d.colour.header->biWidth);
  EXPECT_EQ(16, d.colour.header->biHeight);
  EXPECT_EQ(LONG(2835 * 0.0254 * 65536), res.x);
  const DWORD afterFirst = f.Position();
  EXPECT_EQ(5u + 38 + 40 + 64 + 128 + 64, afterFirst);
  kqSetFilePosMem(f, 5);
  DibPair second;
  res = {-1, -1};
  EXPECT_EQ(8, second.Read(f, 1, 0, &res));
  EXPECT_EQ(-1, res.x);  // no pixels per metre: untouched
  // Pixels per metre whose 16.16 dots per inch do not fit a LONG (here 2^31 / 1664.6144 is
  // about 1290078.7; negative values count as unsigned): untouched too.
  for (int ppm : {1290078, 1290079, 0x7FFFFFFF, -1}) {
    MemoryFile big(IcoFile({ImageData(16, 16, 4, 1, ppm)}));
    DibPair p;
    res = {-1, -1};
    ASSERT_EQ(4, p.Read(big, 0, 0, &res)) << ppm;
    if (ppm == 1290078) {
      EXPECT_EQ(LONG(1290078 * 0.0254 * 65536), res.x);
    } else {
      EXPECT_EQ(-1, res.x) << ppm;
      EXPECT_EQ(-1, res.y) << ppm;
    }
  }
  for (int image : {2, 7}) {
    kqSetFilePosMem(f, 5);
    DibPair none;
    EXPECT_EQ(0, none.Read(f, image));
    EXPECT_EQ(nullptr, none.colour.header);
    EXPECT_EQ(5u, f.Position());
  }

  MemoryFile sixteen(IcoFile({ImageData(16, 16, 16)}));
  DibPair keep, wide;
  EXPECT_EQ(0, keep.Read(sixteen, 0));
  EXPECT_EQ(16, wide.Read(sixteen, 0, DIBALLOC_FORCE24));

  auto corrupt = [](int at, uint32_t value, int width = 4) {
    std::string im = ImageData(32, 32, 4);
    for (int i = 0; i < width; ++i) im[at + i] = char(value >> (8 * i));
    return im;
  };
  const std::vector<std::pair<const char*, std::string>> bad = {
      {"header size 12", IcoFile({corrupt(0, 12)})},
      {"planes 2", IcoFile({corrupt(12, 2, 2)})},
      {"width 0", IcoFile({corrupt(4, 0)})},
      {"odd height", IcoFile({corrupt(8, 63)})},
      {"taller than the block", IcoFile({corrupt(8, 66)})},
      {"wider than the block", IcoFile({corrupt(4, 4000)})},
      {"PNG data", IcoFile({"\x89PNG\r\n\x1a\n" + std::string(60, 'x')})},
      {"size 268301",
       [] {
         std::string s = IcoFile({ImageData(32, 32, 4)});
         s[6 + 8] = char(0x0D), s[6 + 9] = char(0x18), s[6 + 10] = char(0x04);
         return s;
       }()},
      {"cut short", IcoFile({ImageData(32, 32, 4)}).substr(0, 500)},
      {"reserved 1", std::string("\1\0\1\0\1\0", 6)},
      {"kind 3", std::string("\0\0\3\0\1\0", 6)},
  };
  for (const auto& [what, data] : bad) {
    MemoryFile m(data);
    DibPair p;
    OwnedIcon raw;
    EXPECT_EQ(0, p.Read(m, 0)) << what;
    EXPECT_EQ(0, ICO_ReadICO(nullptr, m, 0, &raw.icon)) << what;
    raw.icon = IconImage{};
    EXPECT_EQ(0u, m.Position()) << what;
  }
}

}  // namespace icofile_test
