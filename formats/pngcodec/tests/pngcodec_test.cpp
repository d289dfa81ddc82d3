// pngcodec against Pillow's decodes and pngcheck.
#include "pngcodec.h"

#include <gtest/gtest.h>

#include <cstring>

#include "adapter_fixtures.h"
#include "dib_images.h"
#include "image_files.h"
#include "python_oracle.h"

namespace pngcodec_test {  // one unity batch may hold several test files

using namespace adaptertest;

namespace {

// The tests read through this helper, so the answer is checked against the header each time a
// picture comes back. On 0 or -1 the header is null and must not be touched.
int Read(MemFile* file, ReadImage* img, int flags = 0, DibResolution* res = nullptr) {
  // A read answers the bit count of the picture it hands out.
  const int r = PNG_ReadDIB(nullptr, file, 0, flags, res, nullptr, &img->header, &img->bits);
  if (r > 0) {
    EXPECT_EQ(r, img->header->biBitCount);
  }
  return r;
}

// The zeroed values select the default zlib level and the adaptive filter, so only the interlace
// differs between files.
FileParam Interlace(int on) {
  FileParam p{};
  p.png.interlace = on;
  return p;
}

// pngcheck's verdict on the bytes.
std::string Check(const std::vector<BYTE>& png) {
  // The name is reused, so each call replaces the picture of the one before; the report is
  // returned as text and stays valid.
  const std::string path = Fixtures() + "/check.png";
  WriteBytes(path, png);
  return Shell("pngcheck -v " + path);
}

}  // namespace

TEST(PngRead, EqualsPillowWithAlphaAsTheMark) {
  ASSERT_FALSE(Fixtures().empty());
  // The depths are those of the DIB, not of the file: grey2.png rises from 2 to 8 bits,
  // grey_alpha.png and rgb_key.png become 32 for their alpha, and rgb16.png drops to 24.
  const struct {
    const char* name;
    int depth;
  } cases[] = {{"rgb.png", 24},      {"rgb_interlaced.png", 24}, {"pal4.png", 4},
               {"pal8_trns.png", 8}, {"grey8.png", 8},           {"grey1.png", 1},
               {"grey2.png", 8},     {"grey_key.png", 8},        {"grey_alpha.png", 32},
               {"rgba.png", 32},     {"rgb_key.png", 32},        {"rgb16.png", 24}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<BYTE> bytes = FileBytes(Fixture(c.name));
    // The 100 bytes in front show that reading starts at the current position and not at the start
    // of the file.
    MemoryFile file(WithLead(bytes, 100));
    kqSetFilePosMem(file, 100);
    ReadImage img;
    ASSERT_EQ(Read(file, &img), c.depth);
    EXPECT_EQ(DiffersFrom(img, c.name), "");
    // Holds only if the reader took the chunks through IEND and gave up nothing behind them.
    EXPECT_EQ(file.Position(), 100 + bytes.size());  // just after IEND
    // The same from a disk file, which is read through a buffer.
    suitetest::DiskFile disk(std::string(bytes.begin(), bytes.end()), 100);
    ASSERT_TRUE(disk.ok());
    ReadImage fromDisk;
    ASSERT_EQ(Read(disk, &fromDisk), c.depth);
    EXPECT_EQ(DiffersFrom(fromDisk, c.name), "");
    EXPECT_EQ(disk.Position(), 100 + bytes.size());
  }
}

TEST(PngRead, DepthFlagsAndResolution) {
  MemoryFile file(FileBytes(Fixture("pal4.png")));
  ReadImage img;
  ASSERT_GT(Read(file, &img, DIBALLOC_FORCE24), 0);
  EXPECT_EQ(img.header->biBitCount, 24);
  EXPECT_EQ(DiffersFrom(img, "pal4.png", false), "");
  // Pillow writes no pHYs: 72 dpi. Our own write of 300 x 150 dpi comes back.
  DibResolution res{};
  MemoryFile plain(FileBytes(Fixture("rgb.png")));
  // Emptied before `img` is used for a second picture.
  img.Reset();
  ASSERT_GT(Read(plain, &img, 0, &res), 0);
  // 72 dpi in 16.16 form: 72 * 65536 = 0x480000.
  EXPECT_EQ(res.x, 0x480000);
  MemoryFile out;
  const DibResolution dpi{300 << 16, 150 << 16};
  ASSERT_EQ(PNG_WriteDIB(nullptr, out, &dpi, nullptr, img.header, img.bits), 1);
  // Writing leaves the position behind the last chunk, so the file has to be rewound before it is
  // read.
  kqSetFilePosMem(out, 0);
  ReadImage back;
  ASSERT_GT(Read(out, &back, 0, &res), 0);
  // Rounded, because the trip through whole pixels per metre is not exact: 11811 * 0.0254 is
  // 299.9994, which a plain shift would cut to 299. The 150 dpi come back as 5906 * 0.0254, or
  // 150.01.
  EXPECT_EQ((res.x + 0x8000) >> 16, 300);
  EXPECT_EQ((res.y + 0x8000) >> 16, 150);
  EXPECT_EQ(back.header->biXPelsPerMeter, 11811);  // 300 dpi in pixels per metre
}

// The inputs fail at different stages. The empty and the 4-byte one end at the signature read, the
// JPEG at the signature comparison, and the others inside libpng, which leaves through OnError.
// All must look the same to the caller: 0, null pointers and the old position.
TEST(PngRead, DamagedOrOtherDataGivesZeroAndKeepsThePosition) {
  const std::vector<BYTE> png = FileBytes(Fixture("rgb_interlaced.png"));
  std::vector<BYTE> badCrc = png;
  // The IHDR data ends at 8 signature + 4 length + 4 type + 13 data = 29 bytes, so index 29 is the
  // first byte of its CRC.
  badCrc[29] ^= 1;  // the IHDR checksum
  std::vector<BYTE> badData = png;
  badData[png.size() / 2] ^= 0x55;
  // IEND has no data and takes 12 bytes (length, type, CRC). Without it the rows still decode, so
  // that case fails only in png_read_end.
  const std::vector<BYTE> inputs[] = {{},
                                      {0x89, 'P', 'N', 'G'},
                                      FileBytes(Fixture("colour.jpg")),
                                      std::vector<BYTE>(png.begin(), png.begin() + png.size() / 2),
                                      std::vector<BYTE>(png.begin(), png.end() - 12),  // no IEND
                                      badCrc,
                                      badData};
  for (const auto& in : inputs) {
    MemoryFile file(WithLead(in, 5));
    kqSetFilePosMem(file, 5);
    ReadImage img;
    EXPECT_EQ(Read(file, &img), 0);
    EXPECT_EQ(img.header, nullptr);
    EXPECT_EQ(img.bits, nullptr);
    // The 5 leading bytes make a restored position differ from a rewind to 0.
    EXPECT_EQ(file.Position(), 5u);
    suitetest::DiskFile disk(std::string(in.begin(), in.end()), 5);
    ASSERT_TRUE(disk.ok());
    ReadImage fromDisk;
    EXPECT_EQ(Read(disk, &fromDisk), 0);
    EXPECT_EQ(fromDisk.header, nullptr);
    EXPECT_EQ(disk.Position(), 5u);
  }
}

TEST(PngWrite, PngcheckPassesWithTheInterlaceAsked) {
  MemoryFile src(FileBytes(Fixture("rgb.png")));
  ReadImage img;
  ASSERT_GT(Read(src, &img), 0);
  for (int on : {0, 1}) {
    SCOPED_TRACE(on);
    MemoryFile out;
    const FileParam p = Interlace(on);
    ASSERT_EQ(PNG_WriteDIB(nullptr, out, nullptr, &p, img.header, img.bits), 1);
    const std::string report = Check(out.Bytes());
    EXPECT_NE(report.find("No errors detected"), std::string::npos) << report;
    EXPECT_NE(report.find(on ? ", interlaced" : ", non-interlaced"), std::string::npos) << report;
    // The write got no resolution, so 72 dpi is used: 72 / 0.0254 = 2834.6, rounded to 2835.
    EXPECT_NE(report.find("2835 pixels/meter (72 dpi)"), std::string::npos) << report;
    kqSetFilePosMem(out, 0);
    ReadImage back;
    ASSERT_GT(Read(out, &back), 0);
    EXPECT_EQ(DiffersFrom(back, "rgb.png"), "");
  }
  // Without a FileParam the file is interlaced (the default).
  MemoryFile out;
  // A null parameter takes another path through Write than a zeroed one, which would give a file
  // that is not interlaced.
  ASSERT_EQ(PNG_WriteDIB(nullptr, out, nullptr, nullptr, img.header, img.bits), 1);
  EXPECT_NE(Check(out.Bytes()).find(", interlaced"), std::string::npos);
}

// Three kinds differ from the source file: grey_key.png turns into a palette file because its
// table holds a mark, grey_alpha.png into RGBA because the 32-bit DIB no longer tells it was grey,
// and rgb16.png keeps only 8 bits per sample.
TEST(PngWrite, EveryReadPictureComesBackTheSame) {
  // Our read, our write, our read again; the kind of file written is checked by pngcheck.
  const struct {
    const char* name;
    const char* kind;
  } cases[] = {{"pal4.png", "4-bit palette"},    {"pal8_trns.png", "8-bit palette"},
               {"grey8.png", "8-bit grayscale"}, {"grey1.png", "1-bit grayscale"},
               {"grey_alpha.png", "RGB+alpha"},  {"rgba.png", "RGB+alpha"},
               {"rgb16.png", "24-bit RGB"},      {"grey_key.png", "8-bit palette"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    MemoryFile src(FileBytes(Fixture(c.name)));
    ReadImage img;
    ASSERT_GT(Read(src, &img), 0);
    MemoryFile out;
    const FileParam p = Interlace(0);
    ASSERT_EQ(PNG_WriteDIB(nullptr, out, nullptr, &p, img.header, img.bits), 1);
    const std::string report = Check(out.Bytes());
    EXPECT_NE(report.find(c.kind), std::string::npos) << report;
    EXPECT_NE(report.find("No errors detected"), std::string::npos) << report;
    kqSetFilePosMem(out, 0);
    ReadImage back;
    ASSERT_GT(Read(out, &back), 0);
    // Compared with the original fixture, not with the first read, so an error made in both reads
    // would still show.
    EXPECT_EQ(DiffersFrom(back, c.name), "");
  }
}

TEST(PngWrite, MarksBecomeAlphaForPillow) {
  // A 32-bit picture and a palette picture with marks, written and decoded by Pillow.
  dibtest::Dib rgba(5, 3, 32);
  dibtest::Dib pal(5, 3, 8);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 5; ++x) {
      BYTE* p = rgba.Row(y) + 4 * x;
      // The largest mark is 60 * 4 + 2 = 242, so no value wraps in its byte.
      p[0] = BYTE(10 * x), p[1] = BYTE(20 * y), p[2] = 200, p[3] = BYTE(60 * x + y);
      // Each pixel gets its own entry, 0 to 14, so all 15 marked entries are seen in the decoded
      // picture.
      pal.SetIndex(x, y, x + 5 * y);
    }
  for (int i = 0; i < 15; ++i)
    pal.Table()[i] = RGBQUAD{BYTE(i), BYTE(2 * i), BYTE(3 * i), BYTE(17 * i)};
  std::vector<std::string> files;
  for (dibtest::Dib* img : {&rgba, &pal}) {
    MemoryFile out;
    ASSERT_EQ(PNG_WriteDIB(nullptr, out, nullptr, nullptr, img->header, img->bits), 1);
    const std::vector<BYTE> b = out.Bytes();
    files.emplace_back(b.begin(), b.end());
  }
  std::vector<std::optional<std::string>> answers;
  // Pillow is the judge here because our own reader would undo a mistake made the same way in the
  // writer.
  if (!suitetest::PythonTable("import io\nfrom PIL import Image\n"
                              "def answer(data):\n"
                              "  return Image.open(io.BytesIO(data)).convert('RGBA').tobytes()\n",
                              files, &answers))
    GTEST_SKIP() << "python3 with Pillow not available";
  for (int k = 0; k < 2; ++k) {
    ASSERT_TRUE(answers[k].has_value());
    const std::string& px = *answers[k];
    // Four bytes, RGBA, for each of the 5 x 3 pixels, with no padding between rows.
    ASSERT_EQ(px.size(), 5u * 3 * 4);
    for (int y = 0; y < 3; ++y)
      for (int x = 0; x < 5; ++x) {
        const BYTE* p = reinterpret_cast<const BYTE*>(px.data()) + 4 * (5 * y + x);
        const BYTE mark = k == 0 ? BYTE(60 * x + y) : BYTE(17 * (x + 5 * y));
        // For the last pixel (x = 4, y = 2) the 32-bit picture has mark 242 and so alpha 13, the
        // palette picture mark 238 and alpha 17.
        EXPECT_EQ(p[3], 255 - mark) << k << ": " << x << "," << y;
        // Byte 0 is red in Pillow's order but byte 2 in the DIB; 200 here shows that the channels
        // were swapped on writing.
        EXPECT_EQ(p[0], k == 0 ? 200 : 3 * (x + 5 * y));
      }
  }
}

// The order of calls matters, as the first copy provides the existing name for the second call.
// The fixture folder must not hold rgba_0.png or joined.png beforehand.
TEST(PngFiles, SeparateAndCombineCopyTheOnePicture) {
  const std::string src = SuitePath(Fixture("rgba.png"));
  const std::string folder = SuitePath(Fixtures());
  ASSERT_EQ(PNG_SeparateFile(src.c_str(), folder.c_str(), 0), 1);
  EXPECT_EQ(FileBytes(Fixture("rgba_0.png")), FileBytes(Fixture("rgba.png")));
  EXPECT_EQ(PNG_SeparateFile(src.c_str(), folder.c_str(), 0), -1);
  const std::string jpeg = SuitePath(Fixture("colour.jpg"));
  // The data decides, not the name: IsPng rejects the JPEG's first bytes.
  EXPECT_EQ(PNG_SeparateFile(jpeg.c_str(), folder.c_str(), 0), 0);
  const std::string joined = SuitePath(Fixtures() + "/joined.png");
  LPCSTR one[] = {src.c_str()};
  LPCSTR two[] = {src.c_str(), src.c_str()};
  EXPECT_EQ(PNG_CombineFile(2, two, joined.c_str()), 0);
  EXPECT_EQ(PNG_CombineFile(0, one, joined.c_str()), 0);
  // Also shows that the two refused calls left no joined.png behind, since an existing name would
  // give -1 here.
  ASSERT_EQ(PNG_CombineFile(1, one, joined.c_str()), 1);
  EXPECT_EQ(FileBytes(Fixture("joined.png")), FileBytes(Fixture("rgba.png")));
  EXPECT_EQ(PNG_CombineFile(1, one, joined.c_str()), -1);
}

}  // namespace pngcodec_test
