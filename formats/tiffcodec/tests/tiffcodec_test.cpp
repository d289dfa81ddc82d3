// tiffcodec against Pillow's decodes and libtiff's tools (tiffinfo).
#include "tiffcodec.h"

#include <gtest/gtest.h>

#include <cstring>

#include "adapter_fixtures.h"
#include "dib_images.h"
#include "image_files.h"

namespace tiffcodec_test {  // one unity batch may hold several test files

using namespace adaptertest;

namespace {

// Passes `img`'s own pointers as the outs, so the picture stays with `img` for the comparisons
// that follow. `image` counts pages from 0, and reading begins at the file's current position,
// which callers therefore set first.
int Read(MemFile* file, ReadImage* img, int image = 0, int flags = 0,
         DibResolution* res = nullptr) {
  // A read answers the bit count of the picture it hands out.
  const int r = TIFF_ReadDIB(nullptr, file, image, flags, res, nullptr, &img->header, &img->bits);
  // On a refusal the header may be null, so it is looked at only after a positive answer.
  if (r > 0) {
    EXPECT_EQ(r, img->header->biBitCount);
  }
  return r;
}

// tiffinfo's report of a file.
std::string Info(const std::string& linuxPath) { return Shell("tiffinfo " + linuxPath + " 2>&1"); }
// Each call overwrites the same info.tif in the fixture folder. The report is returned as text, so
// it stays valid after the next call.
std::string InfoOf(const std::vector<BYTE>& tiff) {
  const std::string path = Fixtures() + "/info.tif";
  WriteBytes(path, tiff);
  return Info(path);
}
// Counts directories by the heading tiffinfo prints for each. A report without that heading, such
// as one for a file tiffinfo can't open, counts as 0.
int Pages(const std::string& report) {
  int n = 0;
  // The step moves one character past the match just found; without it the search would find the
  // same heading forever.
  for (size_t at = 0; (at = report.find("TIFF Directory at offset", at)) != std::string::npos; ++at)
    ++n;
  return n;
}

// Parameters left at 0 ask for the defaults: Tiff(0) is expected to write LZW.
FileParam Tiff(WORD compression, WORD predictor = 0, WORD order = 0) {
  FileParam p{};
  p.tiff.values[0] = compression;
  p.tiff.values[1] = predictor;
  p.tiff.values[2] = order;
  return p;
}

// A little-endian file of `pages` 1 x 1 grey pages, page i of value i % 256, every directory
// followed by its pixel and then the next directory.
std::vector<BYTE> OnePixelPages(int pages) {
  // Byte order mark "II", the number 42, then the offset of the first directory: 8, right after
  // this header.
  std::vector<BYTE> t = {'I', 'I', 42, 0, 8, 0, 0, 0};
  auto put = [&](uint32_t v, int n) {
    for (int i = 0; i < n; ++i) t.push_back(BYTE(v >> (8 * i)));
  };
  // An entry count of 2 bytes, nine entries of 12 and the 4-byte offset of the next directory: 114
  // bytes.
  const uint32_t directory = 2 + 9 * 12 + 4;
  for (int i = 0; i < pages; ++i) {
    // A page takes 116 bytes, its directory plus pixel and pad, so page 0 starts at 8, page 1 at
    // 124 and page 2 at 240.
    const uint32_t at = 8 + uint32_t(i) * (directory + 2);
    put(9, 2);
    // Tag, type and value, in the rising tag order TIFF requires. Type 3 is a 16-bit value and 4 a
    // 32-bit one. Tag 273 places the pixel straight after the directory, for page 0 at 8 + 114 =
    // 122.
    const uint32_t entries[9][3] = {{256, 3, 1}, {257, 3, 1}, {258, 3, 8},
                                    {259, 3, 1}, {262, 3, 1}, {273, 4, at + directory},
                                    {277, 3, 1}, {278, 3, 1}, {279, 4, 1}};
    for (const auto& e : entries) {
      put(e[0], 2);
      put(e[1], 2);
      // A count of one value, which fits in the entry's own last four bytes. Writing a 16-bit
      // value as four bytes works because the file is little-endian: its low bytes come first.
      put(1, 4);
      put(e[2], 4);
    }
    // For page 0 this is 8 + 114 + 2 = 124, the start of page 1. The last page stores 0, which
    // ends the chain.
    put(i + 1 < pages ? at + directory + 2 : 0, 4);
    put(uint32_t(i % 256), 1);
    // The pad byte keeps the next directory on an even offset.
    put(0, 1);
  }
  return t;
}

}  // namespace

TEST(TiffRead, EqualsPillowWithAlphaAsTheMark) {
  ASSERT_FALSE(Fixtures().empty());
  const struct {
    const char* name;
    int depth;
  } cases[] = {{"rgb_lzw.tif", 24}, {"rgba.tif", 32},  {"pal8.tif", 8},       {"grey8.tif", 8},
               {"bilevel.tif", 1},  {"tiled.tif", 24}, {"rgba_tiled.tif", 32}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // With 100 bytes in front, the offsets inside the TIFF are right only if the reader counts
    // them from the position at the call, not from the start of the file.
    MemoryFile file(WithLead(FileBytes(Fixture(c.name)), 100));
    kqSetFilePosMem(file, 100);
    ReadImage img;
    ASSERT_EQ(Read(file, &img), c.depth);
    EXPECT_EQ(DiffersFrom(img, c.name), "");
    EXPECT_EQ(file.Position(), 100u);
  }
  MemoryFile bilevel(FileBytes(Fixture("bilevel.tif")));
  ReadImage wide;
  // The flag raises the 1-bit picture to 8 bits per pixel; the colours must still equal the same
  // fixture.
  ASSERT_GT(Read(bilevel, &wide, 0, DIBALLOC_ATLEAST8), 0);
  EXPECT_EQ(wide.header->biBitCount, 8);
  EXPECT_EQ(DiffersFrom(wide, "bilevel.tif"), "");
}

TEST(TiffRead, PagesCountedAsTiffinfoCounts) {
  for (const char* name : {"three.tif", "two.tif", "rgb_lzw.tif"}) {
    SCOPED_TRACE(name);
    MemoryFile file(WithLead(FileBytes(Fixture(name)), 9));
    kqSetFilePosMem(file, 9);
    // The count must leave the position where it was, as a read does, so that a read can follow
    // without seeking.
    EXPECT_EQ(TIFF_GetImageCount(file), Pages(Info(Fixture(name))));
    EXPECT_EQ(file.Position(), 9u);
  }
  // three.tif holds rgb_lzw, grey8 and pal8 in that order.
  MemoryFile three(FileBytes(Fixture("three.tif")));
  const char* pages[] = {"rgb_lzw.tif", "grey8.tif", "pal8.tif"};
  for (int n = 0; n < 3; ++n) {
    ReadImage img;
    ASSERT_GT(Read(three, &img, n), 0);
    EXPECT_EQ(DiffersFrom(img, pages[n]), "") << n;
  }
  ReadImage none;
  // Pages run from 0 to 2, so 3 is the first one past the end: the answer is 0 and no picture is
  // handed out.
  EXPECT_EQ(Read(three, &none, 3), 0);
  EXPECT_EQ(none.header, nullptr);
  MemoryFile png(FileBytes(Fixture("rgb.png")));
  EXPECT_EQ(TIFF_GetImageCount(png), 0);
}

TEST(TiffRead, DamagedOrOtherDataGivesZero) {
  const std::vector<BYTE> tiff = FileBytes(Fixture("rgb_lzw.tif"));
  // A valid header whose first directory lies at 0x7FFFFFF0, almost 2 GB past the end of these
  // eight bytes.
  std::vector<BYTE> farIfd = {'I', 'I', 42, 0, 0xF0, 0xFF, 0xFF, 0x7F};
  // In turn: nothing at all, a header cut after three bytes, a JPEG, a real TIFF cut to 200 bytes,
  // and the far directory.
  const std::vector<BYTE> inputs[] = {{},
                                      {'I', 'I', 42},
                                      FileBytes(Fixture("colour.jpg")),
                                      std::vector<BYTE>(tiff.begin(), tiff.begin() + 200),
                                      farIfd};
  for (const auto& in : inputs) {
    MemoryFile file(in);
    ReadImage img;
    EXPECT_EQ(Read(file, &img), 0);
    EXPECT_EQ(img.header, nullptr);
    EXPECT_EQ(file.Position(), 0u);
    EXPECT_EQ(file.Size(), in.size());  // a far offset never grows the memory file
  }
}

TEST(TiffWrite, EveryParameterAndDepthReadsBack) {
  MemoryFile src(FileBytes(Fixture("three.tif")));
  const struct {
    FileParam param;
    const char* expect;
  } params[] = {{Tiff(0), "Compression Scheme: LZW"},
                {Tiff(TIFFPARAM_COMPRESS_LZW), "Compression Scheme: LZW"},
                {Tiff(TIFFPARAM_COMPRESS_NONE), "Compression Scheme: None"},
                {Tiff(TIFFPARAM_COMPRESS_PACKBITS), "Compression Scheme: PackBits"},
                {Tiff(TIFFPARAM_COMPRESS_DEFLATE, TIFFPARAM_PREDICTOR_HORIZONTAL),
                 "Predictor: horizontal differencing"},
                {Tiff(TIFFPARAM_COMPRESS_LZW, 0, TIFFPARAM_ORDER_MOTOROLA), "MM"}};
  const char* pages[] = {"rgb_lzw.tif", "grey8.tif", "pal8.tif"};
  for (int n = 0; n < 3; ++n) {
    ReadImage img;
    ASSERT_GT(Read(src, &img, n), 0);
    for (const auto& p : params) {
      SCOPED_TRACE(std::string(pages[n]) + " " + p.expect);
      MemoryFile out;
      ASSERT_EQ(TIFF_WriteDIB(nullptr, out, nullptr, &p.param, img.header, img.bits), 1);
      const std::vector<BYTE> bytes = out.Bytes();
      // The file's first two bytes are appended to the report, so the byte order "MM" can be
      // looked for in the same way as tiffinfo's lines.
      const std::string report = InfoOf(bytes) + std::string(bytes.begin(), bytes.begin() + 2);
      EXPECT_NE(report.find(p.expect), std::string::npos) << report;
      // No resolution is passed to the write, and 72 per inch is what the file then states.
      EXPECT_NE(report.find("Resolution: 72, 72 pixels/inch"), std::string::npos) << report;
      // Reading starts at the current position, so the file is rewound to the start of what was
      // written.
      kqSetFilePosMem(out, 0);
      ReadImage back;
      ASSERT_GT(Read(out, &back), 0);
      EXPECT_EQ(back.header->biBitCount, img.header->biBitCount);
      EXPECT_EQ(DiffersFrom(back, pages[n]), "");
    }
  }
  // 32-bit pictures keep their marks, 16-bit ones become RGB; the default is LZW.
  MemoryFile rgba(FileBytes(Fixture("rgba.tif")));
  ReadImage img;
  ASSERT_GT(Read(rgba, &img), 0);
  MemoryFile out;
  // The whole number sits in the upper 16 bits: 200 is stored as 200 << 16 = 13,107,200. Different
  // x and y values would show the two being swapped.
  const DibResolution res{200 << 16, 100 << 16};
  ASSERT_EQ(TIFF_WriteDIB(nullptr, out, &res, nullptr, img.header, img.bits), 1);
  EXPECT_NE(InfoOf(out.Bytes()).find("Compression Scheme: LZW"), std::string::npos);
  kqSetFilePosMem(out, 0);
  ReadImage back;
  DibResolution got{};
  ASSERT_GT(Read(out, &back, 0, 0, &got), 0);
  EXPECT_EQ(DiffersFrom(back, "rgba.tif"), "");
  EXPECT_EQ(got.x, 200 << 16);
  EXPECT_EQ(got.y, 100 << 16);
  dibtest::Dib hi(7, 5, 16);
  // The low byte comes first. As 5-5-5 bits, 0x7C1F is red 31, green 0, blue 31. Only the first
  // pixel of each row is set.
  for (int y = 0; y < 5; ++y) hi.Row(y)[0] = BYTE(0x1F), hi.Row(y)[1] = BYTE(0x7C);  // 0x7C1F
  MemoryFile out16;
  ASSERT_EQ(TIFF_WriteDIB(nullptr, out16, nullptr, nullptr, hi.header, hi.bits), 1);
  kqSetFilePosMem(out16, 0);
  ReadImage back16;
  ASSERT_GT(Read(out16, &back16), 0);
  BYTE px[4];
  // Five bits at their maximum must become 255, not the 248 that a plain shift by three gives. Red
  // and blue are equal here, so this pixel doesn't check their order.
  back16.Pixel(0, 4, px);
  EXPECT_EQ(px[0], 255);
  EXPECT_EQ(px[1], 0);
  EXPECT_EQ(px[2], 255);
}

TEST(TiffWrite, SeveralPagesInOneFile) {
  MemoryFile src(FileBytes(Fixture("three.tif")));
  ReadImage imgs[3];
  for (int n = 0; n < 3; ++n) ASSERT_GT(Read(src, &imgs[n], n), 0);
  // Both arrays only point into `imgs`, entry n of each belonging to page n, so `imgs` must
  // outlive every write below.
  const BITMAPINFOHEADER* headers[] = {imgs[0].header, imgs[1].header, imgs[2].header};
  const BYTE* bits[] = {imgs[0].bits, imgs[1].bits, imgs[2].bits};
  // The leading 3 is the number of pages, and so of entries read from both arrays. The first
  // number in the inner braces chooses the compression: further down, 8 gives Deflate and 7 gives
  // JPEG.
  TiffFileParamEx ex = {3, {1, 75, 1, 0, 6, 0, 0}};
  // Unit 2 is the inch, which the report confirms as 300 pixels/inch.
  TiffResolution r{2, 300.0, 300.0};
  TiffWriteOptions options{&r, {}};
  MemoryFile out;
  ASSERT_EQ(TIFF_WriteDIBEx(nullptr, out, 0, headers, &options, &ex, bits, 0), 1);
  std::string report = InfoOf(out.Bytes());
  EXPECT_EQ(Pages(report), 3);
  // tiffinfo shows the page number from 0 and then the total, so 2-3 is the last of three pages.
  EXPECT_NE(report.find("Page Number: 2-3"), std::string::npos) << report;
  EXPECT_NE(report.find("Resolution: 300, 300 pixels/inch"), std::string::npos) << report;
  kqSetFilePosMem(out, 0);
  EXPECT_EQ(TIFF_GetImageCount(out), 3);
  const char* pages[] = {"rgb_lzw.tif", "grey8.tif", "pal8.tif"};
  for (int n = 0; n < 3; ++n) {
    ReadImage back;
    ASSERT_GT(Read(out, &back, n), 0);
    EXPECT_EQ(DiffersFrom(back, pages[n]), "") << n;
  }
  // Deflate, converted to 24 bits.
  TiffFileParamEx deflate = {3, {8, 75, 2, 1, 9, 0, 0}};
  MemoryFile out24;
  // The 24 asks for that depth on every page, where the 0 above kept each page's own. The
  // greyscale and palette pages must come back as 24-bit with unchanged colours.
  ASSERT_EQ(TIFF_WriteDIBEx(nullptr, out24, 24, headers, nullptr, &deflate, bits, 0), 1);
  report = InfoOf(out24.Bytes());
  EXPECT_NE(report.find("Deflate"), std::string::npos) << report;
  kqSetFilePosMem(out24, 0);
  for (int n = 0; n < 3; ++n) {
    ReadImage back;
    ASSERT_GT(Read(out24, &back, n), 0);
    EXPECT_EQ(back.header->biBitCount, 24);
    EXPECT_EQ(DiffersFrom(back, pages[n]), "") << n;
  }
  // JPEG for the RGB and greyscale pages; the palette page falls back to LZW.
  TiffFileParamEx jpeg = {3, {7, 90, 1, 0, 6, 0, 0}};
  MemoryFile outJpeg;
  ASSERT_EQ(TIFF_WriteDIBEx(nullptr, outJpeg, 0, headers, nullptr, &jpeg, bits, 0), 1);
  report = InfoOf(outJpeg.Bytes());
  EXPECT_NE(report.find("Compression Scheme: JPEG"), std::string::npos) << report;
  EXPECT_NE(report.find("Compression Scheme: LZW"), std::string::npos) << report;
  kqSetFilePosMem(outJpeg, 0);
  // Only the palette page is compared exactly: JPEG is lossy, so the other two pages need not
  // equal their fixtures.
  ReadImage pal;
  ASSERT_GT(Read(outJpeg, &pal, 2), 0);
  EXPECT_EQ(DiffersFrom(pal, "pal8.tif"), "");
  TiffFileParamEx none = {0, {1, 75, 1, 0, 6, 0, 0}};
  // A page count of 0 is refused with 0, even though the arrays hold valid pictures.
  EXPECT_EQ(TIFF_WriteDIBEx(nullptr, out, 0, headers, nullptr, &none, bits, 0), 0);
}

TEST(TiffFiles, SeparateWritesEachPageAndNeverOverwrites) {
  const std::string src = SuitePath(Fixture("three.tif"));
  const std::string folder = SuitePath(Fixtures());
  // The answer is the number of files written. Each is named after the source with the page's
  // index from 0: three_0.tif to three_2.tif.
  ASSERT_EQ(TIFF_SeparateFile(src.c_str(), folder.c_str(), 0), 3);
  const char* pages[] = {"rgb_lzw.tif", "grey8.tif", "pal8.tif"};
  for (int n = 0; n < 3; ++n) {
    const std::string name = "three_" + std::to_string(n) + ".tif";
    EXPECT_EQ(Pages(Info(Fixture(name))), 1);
    MemoryFile part(FileBytes(Fixture(name)));
    ReadImage img;
    ASSERT_GT(Read(part, &img), 0);
    EXPECT_EQ(DiffersFrom(img, pages[n]), "") << n;
  }
  // A clash on the last name: -1, the two new files are removed, the old one stays.
  for (int n = 0; n < 2; ++n) unlink(Fixture("three_" + std::to_string(n) + ".tif").c_str());
  const std::vector<BYTE> kept = FileBytes(Fixture("three_2.tif"));
  EXPECT_EQ(TIFF_SeparateFile(src.c_str(), folder.c_str(), 0), -1);
  EXPECT_EQ(access(Fixture("three_0.tif").c_str(), F_OK), -1);
  EXPECT_EQ(access(Fixture("three_1.tif").c_str(), F_OK), -1);
  EXPECT_EQ(FileBytes(Fixture("three_2.tif")), kept);
  const std::string png = SuitePath(Fixture("rgb.png"));
  // A file that exists but is no TIFF answers 0, while a missing one answers -1.
  EXPECT_EQ(TIFF_SeparateFile(png.c_str(), folder.c_str(), 0), 0);
  EXPECT_EQ(TIFF_SeparateFile((folder + "\\missing.tif").c_str(), folder.c_str(), 0), -1);
}

TEST(TiffFiles, CombineJoinsEveryPage) {
  const std::string two = SuitePath(Fixture("two.tif"));
  const std::string three = SuitePath(Fixture("three.tif"));
  const std::string png = SuitePath(Fixture("rgb.png"));
  const std::string joined = SuitePath(Fixtures() + "/joined.tif");
  LPCSTR paths[] = {two.c_str(), three.c_str()};
  ASSERT_EQ(TIFF_CombineFile(2, paths, joined.c_str()), 1);
  const std::string report = Info(Fixture("joined.tif"));
  EXPECT_EQ(Pages(report), 5);
  // Pages are renumbered across the joined file: the last page of three.tif becomes index 4 of 5.
  EXPECT_NE(report.find("Page Number: 4-5"), std::string::npos) << report;
  MemoryFile file(FileBytes(Fixture("joined.tif")));
  ReadImage img;
  // The two pages of two.tif come first as 0 and 1, so index 3 is the second page of three.tif,
  // grey8.
  ASSERT_GT(Read(file, &img, 3), 0);
  EXPECT_EQ(DiffersFrom(img, "grey8.tif"), "");
  const std::vector<BYTE> kept = FileBytes(Fixture("joined.tif"));
  EXPECT_EQ(TIFF_CombineFile(2, paths, joined.c_str()), -1);  // never overwritten
  EXPECT_EQ(FileBytes(Fixture("joined.tif")), kept);
  LPCSTR mixed[] = {two.c_str(), png.c_str()};
  const std::string other = SuitePath(Fixtures() + "/other.tif");
  // The second source is no TIFF, so the whole call answers 0 and leaves no file behind, although
  // the first source is good.
  EXPECT_EQ(TIFF_CombineFile(2, mixed, other.c_str()), 0);
  EXPECT_EQ(access((Fixtures() + "/other.tif").c_str(), F_OK), -1);
  EXPECT_EQ(TIFF_CombineFile(0, paths, other.c_str()), 0);
}

// Pages of the fixtures and of a file of 3,000 one-pixel pages read the same from a disk file,
// through a buffer, as from memory, with the position kept.
TEST(TiffRead, DiskFilesReadAsMemory) {
  ASSERT_FALSE(Fixtures().empty());
  struct Case {
    std::vector<BYTE> bytes;
    std::vector<int> pages;
  };
  std::vector<Case> cases;
  for (const char* name : {"rgb_lzw.tif", "rgba.tif", "pal8.tif", "grey8.tif", "bilevel.tif",
                           "tiled.tif", "rgba_tiled.tif", "three.tif"})
    cases.push_back({FileBytes(Fixture(name)), {0, 1, 2, 3}});
  // Page 2999 is the last, reached through the whole chain of directories, and 3000 is one past
  // it. The other files get indexes past their end too, so refusals are compared as well as
  // pictures.
  cases.push_back({OnePixelPages(3000), {0, 1, 1234, 2999, 3000}});
  for (size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(i);
    const std::vector<BYTE> lead = WithLead(cases[i].bytes, 9);
    // Turns everything a file answers into text: the page count, then for each page the result,
    // the position after the call and the picture's bytes. Two files agree when their lists are
    // equal.
    auto answers = [&](MemFile* f) {
      std::vector<std::string> out;
      // Adding the position after every call makes a read that moves it show up as a difference.
      auto at = [&] {
        DWORD p = 0;
        kqGetFilePosMem(f, &p);
        return " at " + std::to_string(p);
      };
      out.push_back(std::to_string(TIFF_GetImageCount(f)) + at());
      for (int page : cases[i].pages) {
        ReadImage img;
        const int r = TIFF_ReadDIB(nullptr, f, page, 0, nullptr, nullptr, &img.header, &img.bits);
        std::string line = std::to_string(r) + at();
        if (r > 0) {
          const BITMAPINFOHEADER* h = img.header;
          // Pictures of up to 8 bits carry a palette of four bytes per colour after the header: 4
          // << 8 = 1024 bytes at 8 bits, 4 << 1 = 8 at 1 bit.
          const size_t header = h->biSize + (h->biBitCount <= 8 ? 4u << h->biBitCount : 0);
          // Rows are padded to whole 32-bit units: a one-pixel row of 8 bits takes (8 + 31) / 32 *
          // 4 = 4 bytes, and the padding is compared too.
          const size_t bits = size_t((h->biBitCount * h->biWidth + 31) / 32 * 4) * h->biHeight;
          line += std::string(reinterpret_cast<const char*>(h), header) +
                  std::string(reinterpret_cast<const char*>(img.bits), bits);
        }
        out.push_back(line);
      }
      return out;
    };
    MemoryFile memory(lead);
    kqSetFilePosMem(memory, 9);
    // The disk file gets the TIFF without its lead, and the 9 separately. Its answers must still
    // say "at 9", like those of the memory file.
    suitetest::DiskFile disk(std::string(lead.begin() + 9, lead.end()), 9);
    ASSERT_TRUE(disk.ok());
    const std::vector<std::string> expected = answers(memory);
    // The generated file is the last case. Checking its count against a fixed number catches an
    // error that memory and disk reads would share.
    if (i + 1 == cases.size()) {
      EXPECT_EQ(expected.front(), "3000 at 9");
    }
    // Comparing inside EXPECT_TRUE keeps a failure from printing whole pictures as text; the trace
    // above names the case.
    EXPECT_TRUE(answers(disk) == expected);
  }
}

}  // namespace tiffcodec_test
