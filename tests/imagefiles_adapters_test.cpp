// links: formatrouter jpegcodec pngcodec tiffcodec pixcore basekit uikit
// The format router with the real JPEG, PNG and TIFF codecs, loaded by name: reads, writes
// with the router's parameters, the Exif date of type detection, counts, split and join.
#include <gtest/gtest.h>

#include <cstring>

#include "adapter_fixtures.h"
#include "formatrouter.h"

namespace imagefiles_adapters_test {  // one unity batch may hold several test files

using namespace adaptertest;

namespace {

// The payloads of every segment with the marker, in file order.
std::string Segments(const std::vector<BYTE>& jpeg, BYTE marker) {
  std::string out;
  // Starts behind the two-byte start marker and goes on while a marker and its length still fit.
  for (size_t i = 2; i + 4 <= jpeg.size() && jpeg[i] == 0xFF;) {
    const BYTE m = jpeg[i + 1];
    // Coded picture data follows the start of scan and has no segment lengths to step over, so
    // segments after the first scan are not collected.
    if (m == 0xDA) break;
    // The length is big-endian and counts its own two bytes but not the marker: 00 43 is 67, so
    // the payload is 65 bytes and the next segment starts 69 bytes on.
    const size_t length = (jpeg[i + 2] << 8) | jpeg[i + 3];
    if (m == marker) out.append(reinterpret_cast<const char*>(&jpeg[i + 4]), length - 2);
    i += 2 + length;
  }
  return out;
}

}  // namespace

TEST(RouterWithAdapters, ReadsEachTypeThroughItsLibrary) {
  ASSERT_FALSE(Fixtures().empty());
  const struct {
    const char* name;
    // result is the depth of the picture read, which DIB_ReadFile returns; image counts from 0, so
    // the TIFF case reads the second picture.
    int type, image, result;
  } cases[] = {{"colour.jpg", IMGTYPE_JPEG, 0, 24},
               {"grey.jpg", IMGTYPE_JPEG, 0, 8},
               {"rgba.png", IMGTYPE_PNG, 0, 32},
               {"three.tif", IMGTYPE_TIFF, 1, 8}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    MemoryFile file(FileBytes(Fixture(c.name)));
    ReadImage img;
    DibResolution res{};
    EXPECT_EQ(
        DIB_ReadFile(nullptr, file, c.type, c.image, 0, &res, nullptr, &img.header, &img.bits),
        c.result);
    EXPECT_EQ(
        DiffersFrom(img, c.type == IMGTYPE_TIFF ? "grey8.tif" : c.name, c.type == IMGTYPE_PNG), "");
    EXPECT_EQ(res.x, DIBRESOLUTION_DEFAULT);
  }
}

TEST(RouterWithAdapters, WritesWithTheCallersOrTheDefaultParameters) {
  MemoryFile src(FileBytes(Fixture("colour.jpg")));
  ReadImage img;
  ASSERT_EQ(
      DIB_ReadFile(nullptr, src, IMGTYPE_JPEG, 0, 0, nullptr, nullptr, &img.header, &img.bits), 24);
  FileParam p;
  ASSERT_EQ(DIB_InitFileParam(IMGTYPE_JPEG, &p), 1);
  // Changed only after DIB_InitFileParam has filled in the defaults, so everything but the quality
  // stays as the router sets it.
  p.jpeg.quality = 30;
  MemoryFile q30;
  ASSERT_EQ(DIB_WriteFile(nullptr, q30, IMGTYPE_JPEG, 0, nullptr, &p, img.header, img.bits), 1);
  // The quantization tables follow from the quality, so equal tables show that the value reached
  // the encoder, with no need to compare lossy pixels.
  EXPECT_EQ(Segments(q30.Bytes(), 0xDB), Segments(FileBytes(Fixture("q30.jpg")), 0xDB));
  EXPECT_FALSE(Segments(q30.Bytes(), 0xC2).empty());  // progressive, the default
  MemoryFile q75;
  ASSERT_EQ(DIB_WriteFile(nullptr, q75, IMGTYPE_JPEG, 0, nullptr, nullptr, img.header, img.bits),
            1);
  EXPECT_EQ(Segments(q75.Bytes(), 0xDB), Segments(FileBytes(Fixture("colour.jpg")), 0xDB));
  // PNG and TIFF with the router's defaults (an interlaced PNG, an LZW TIFF).
  for (int type : {IMGTYPE_PNG, IMGTYPE_TIFF}) {
    MemoryFile out;
    ASSERT_EQ(DIB_WriteFile(nullptr, out, type, 0, nullptr, nullptr, img.header, img.bits), 1);
    // Writing leaves the position behind the data, and detection looks from the current position.
    // The read below needs no second rewind, as detection puts the position back.
    kqSetFilePosMem(out, 0);
    EXPECT_EQ(DIB_GetImageType(out, nullptr), type);
    ReadImage back;
    ASSERT_EQ(DIB_ReadFile(nullptr, out, type, 0, 0, nullptr, nullptr, &back.header, &back.bits),
              24);
    // Both formats are lossless, so the picture must still match the JPEG it was decoded from.
    EXPECT_EQ(DiffersFrom(back, "colour.jpg"), "");
  }
}

TEST(RouterWithAdapters, ExifDateOfTypeDetection) {
  // With 100 bytes in front, detection has to work from the file's position and not from its
  // start, and must return there.
  MemoryFile file(WithLead(FileBytes(Fixture("exif_first.jpg")), 100));
  kqSetFilePosMem(file, 100);
  SYSTEMTIME date{};
  EXPECT_EQ(DIB_GetImageType(file, &date), IMGTYPE_JPEG);
  EXPECT_EQ(date.wYear, 2021);
  EXPECT_EQ(date.wMonth, 11);
  EXPECT_EQ(date.wDay, 12);
  EXPECT_EQ(date.wHour, 13);
  EXPECT_EQ(date.wMinute, 14);
  EXPECT_EQ(date.wSecond, 15);
  // The weekday is not worked out from the date: 12 November 2021 was a Friday, which would be 5.
  EXPECT_EQ(date.wDayOfWeek, 0xFFFF);
  EXPECT_EQ(file.Position(), 100u);
}

TEST(RouterWithAdapters, CountsSplitsAndJoins) {
  MemoryFile three(FileBytes(Fixture("three.tif")));
  int type = 0;
  EXPECT_EQ(DIB_GetImageCount(three, &type), 3);
  EXPECT_EQ(type, IMGTYPE_TIFF);
  const std::string path = SuitePath(Fixture("three.tif"));
  const std::string folder = SuitePath(Fixtures());
  EXPECT_EQ(DIB_SeparateFile(path.c_str(), 0, folder.c_str(), 0), 3);
  // The pieces are numbered from 0, so _2 is the third and last picture.
  EXPECT_EQ(access(Fixture("three_2.tif").c_str(), F_OK), 0);
  const std::string two = SuitePath(Fixture("two.tif"));
  const std::string joined = SuitePath(Fixtures() + "/joined.tif");
  LPCSTR paths[] = {two.c_str(), path.c_str()};
  // The answer is the type of the joined file, not a count; the count of 5 below is the 3 pictures
  // of three.tif and those of two.tif.
  EXPECT_EQ(DIB_CombineFile(2, paths, joined.c_str()), IMGTYPE_TIFF);
  MemoryFile out(FileBytes(Fixture("joined.tif")));
  type = 0;
  EXPECT_EQ(DIB_GetImageCount(out, &type), 5);
  const std::string jpeg = SuitePath(Fixture("colour.jpg"));
  EXPECT_EQ(DIB_SeparateFile(jpeg.c_str(), IMGTYPE_JPEG, folder.c_str(), 0), 1);
  // A file with one picture still yields a piece numbered 0, and its bytes are the source's own: a
  // decoded and newly compressed JPEG would hardly match.
  EXPECT_EQ(FileBytes(Fixture("colour_0.jpg")), FileBytes(Fixture("colour.jpg")));
}

}  // namespace imagefiles_adapters_test
