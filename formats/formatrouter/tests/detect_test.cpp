// Image type detection by name, magic numbers and contents, on the fixture files.
#include <gtest/gtest.h>

#include <windows.h>

#include "formatrouter.h"
#include "formatrouter_testing.h"
#include "image_files.h"

namespace detect_test {  // one unity batch may hold several test files

using suitetest::MemoryFile;
using suitetest::ReadImageFile;

namespace {

TEST(FileType, ByExtension) {
  const struct {
    const char* path;
    int type;
  } cases[] = {
      {"C:\\A.B\\FILE", 0},
      {"photo.jpeg", 3},
      {"X.tif", 4},
      {"anim.ani", 43},
      {"x.pc", 0},
      {"a.JfIf", 3},
      {"D:\\PHOTO_CD\\overview.pcd", 8},
      {"D:\\IMAGES\\IMG0001.PCD", 7},
      {"D:/x/OVERVIEW.PCD", 8},
      {"clip.m1v", 110},
      {"lib.ocx", 201},
      {"noext", 0},
      {".GIF", 5},
      {"a.gif.bak", 0},
      {"\x95\x5C.bmp", 1},  // a trail byte 0x5C is no separator, and '.' is found after it
  };
  for (const auto& c : cases) EXPECT_EQ(DIB_GetFileType(c.path), c.type) << c.path;
  EXPECT_EQ(DIB_GetFileType(nullptr), 0);
}

struct Expected {
  const char* file;
  int fileType;  // by the name
  int format;
  int imageType;
};

const Expected kFixtures[] = {
    {"im_bmp3_24.bmp", 1, FMT_BMP, 1},    {"im_bmp3_pal.bmp", 1, FMT_BMP, 1},
    {"im_rle8.bmp", 1, FMT_BMP, 1},       {"im_bmp3_1.bmp", 1, FMT_BMP, 1},
    {"im_bmp2.bmp", 1, FMT_BMP, 1},       {"im_v5.bmp", 1, FMT_BMP, 1},
    {"pbm_os2.bmp", 1, FMT_BMP, 1},       {"os2v2_64.bmp", 1, FMT_BMP, 1},
    {"headerless_8.dib", 1, FMT_NONE, 0}, {"im.png", 6, FMT_PNG, 6},
    {"im_2pages.tif", 4, FMT_TIFF_II, 4}, {"im.psd", 103, FMT_PSD, 103},
    {"im.ico", 40, FMT_ICO, 40},          {"im_head.pcd", 7, FMT_PCD, 7},
    {"p1.pnm", 0, FMT_PBM_ASCII, -1},     {"p2.pnm", 0, FMT_PGM_ASCII, -1},
    {"p3.pnm", 0, FMT_PPM_ASCII, -1},     {"p4.pnm", 0, FMT_PBM_RAW, -1},
    {"p5.pnm", 0, FMT_PGM_RAW, -1},       {"p6.pnm", 0, FMT_PPM_RAW, -1},
    {"jfif.jpg", 3, FMT_JPEG_JFIF, 3},    {"exif.jpg", 3, FMT_JPEG_EXIF, 3},
    {"jpeg_dqt.jpg", 3, FMT_JPEG, 3},     {"jfxx.jpg", 3, FMT_JPEG_JFXX_RGB, 3},
    {"gif87.gif", 5, FMT_GIF87A, 5},      {"gif89.gif", 5, FMT_GIF89A, 5},
    {"gif88.gif", 5, FMT_GIF, 5},         {"pal.pal", 0, FMT_RIFF_PAL, 90},
    {"avi.avi", 100, FMT_RIFF_AVI, 100},  {"riff9.bin", 0, FMT_NONE, 0},
    {"mpeg.mpg", 110, FMT_MPEG, 110},     {"mov.mov", 101, FMT_QUICKTIME, 101},
    {"ne.icl", 44, FMT_ICL, 44},          {"mz_short.exe", 200, FMT_NONE, 0},
    {"ioca.img", 0, FMT_IOCA, 2},         {"element.elm", 0, FMT_NONE, 300},
    {"rawpal.pal", 0, FMT_NONE, 90},      {"one_byte.bin", 0, FMT_NONE, 0},
};

// Every detector answers the same at offset 0 and at offset 100, and puts the position back.
TEST(Detection, FixtureTable) {
  for (const Expected& e : kFixtures) {
    std::string data = ReadImageFile(e.file);
    ASSERT_FALSE(data.empty()) << e.file;
    EXPECT_EQ(DIB_GetFileType(e.file), e.fileType) << e.file;
    for (DWORD offset : {0u, 100u}) {
      MemoryFile f(data, offset);
      EXPECT_EQ(DIB_GetFileFormat(f), e.format) << e.file << " at " << offset;
      EXPECT_EQ(f.Position(), offset) << e.file;
      EXPECT_EQ(DIB_GetImageType(f, nullptr), e.imageType) << e.file << " at " << offset;
      EXPECT_EQ(f.Position(), offset) << e.file;
      EXPECT_EQ(f.Contents().size(), data.size() + offset) << e.file << ": the file grew";
    }
  }
}

TEST(Detection, ShortAndFailingData) {
  // A 2-byte "MZ" is no icon library (and no error).
  MemoryFile mz(std::string("MZ"));
  EXPECT_EQ(DIB_GetFileFormat(mz), FMT_NONE);
  // An "MZ" file whose stored offset points past its end.
  std::string far = "MZ" + std::string(58, '\0') + std::string("\xF0\xFF", 2) + "xx";
  MemoryFile farFile(far);
  EXPECT_EQ(DIB_GetFileFormat(farFile), FMT_NONE);
  EXPECT_EQ(DIB_GetFileFormat(nullptr), -1);
  EXPECT_EQ(DIB_GetImageType(nullptr, nullptr), -1);
  MemoryFile empty;
  EXPECT_EQ(DIB_GetFileFormat(empty), FMT_NONE);
  EXPECT_EQ(DIB_GetImageType(empty, nullptr), 0);
}

TEST(Detection, ExifDateIsMarked) {
  std::string data = ReadImageFile("exif.jpg");
  MemoryFile f(data, 100);
  SYSTEMTIME date{};
  // Without the JPEG library the date stays, but the day of week marks it as Exif.
  FormatRouterTest_SetLibraryName(IMGTYPE_JPEG, "routerstubmissing");
  EXPECT_EQ(DIB_GetImageType(f, &date), IMGTYPE_JPEG);
  EXPECT_EQ(date.wDayOfWeek, 0xFFFF);
  EXPECT_EQ(date.wYear, 0);
  // With a library, its kqExifGetDate fills the date.
  FormatRouterTest_SetLibraryName(IMGTYPE_JPEG, "routerstub");
  date = SYSTEMTIME{};
  EXPECT_EQ(DIB_GetImageType(f, &date), IMGTYPE_JPEG);
  EXPECT_EQ(date.wYear, 1999);
  EXPECT_EQ(date.wDayOfWeek, 0xFFFF);
  EXPECT_EQ(f.Position(), 100u);
  FormatRouterTest_SetLibraryName(IMGTYPE_JPEG, nullptr);
}

TEST(Detection, OtherDatesComeFromTheFile) {
  HANDLE h = CreateFileA(suitetest::ImageFilePath("jfif.jpg").c_str(), GENERIC_READ,
                         FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  MemFile* f = kqAllocFileMem(MEMFILE_HANDLE, h, 0);
  SYSTEMTIME date{};
  EXPECT_EQ(DIB_GetImageType(f, &date), IMGTYPE_JPEG);
  FILETIME write, local;
  GetFileTime(h, nullptr, nullptr, &write);
  FileTimeToLocalFileTime(&write, &local);
  SYSTEMTIME expected{};
  FileTimeToSystemTime(&local, &expected);
  EXPECT_EQ(date.wYear, expected.wYear);
  EXPECT_EQ(date.wMinute, expected.wMinute);
  EXPECT_NE(date.wDayOfWeek, 0xFFFF);
  kqFreeFileMem(f);
  CloseHandle(h);
}

}  // namespace

}  // namespace detect_test
