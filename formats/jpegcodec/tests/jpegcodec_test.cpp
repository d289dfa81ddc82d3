// jpegcodec against libjpeg-turbo's own tools (djpeg, cjpeg) and exiftool.
#include "jpegcodec.h"

#include <gtest/gtest.h>

#include <cstring>

#include "adapter_fixtures.h"
#include "image_files.h"
#include "dib_images.h"

namespace jpegcodec_test {  // one unity batch may hold several test files

using namespace adaptertest;

namespace {

// Reads from the file's current position with neither a window nor a FileParam. Tests that need a
// thumbnail box call JPEG_StegoReadDIB directly.
int Read(MemFile* file, ReadImage* img, int flags = 0, DibResolution* res = nullptr) {
  return JPEG_StegoReadDIB(nullptr, file, 0, flags, res, nullptr, &img->header, &img->bits);
}

// The payloads of every segment with the marker, in file order.
std::string Segments(const std::vector<BYTE>& jpeg, BYTE marker) {
  // Walks the header from offset 2, just behind the SOI marker. The big-endian length counts its
  // own two bytes, so FF DD 00 04 00 03 has length 4, yields the payload 00 03 and moves i on by
  // 6. The walk ends at the scan header 0xDA, because the entropy-coded data behind it has no
  // length to step over. A marker that does not occur gives an empty string.
  std::string out;
  for (size_t i = 2; i + 4 <= jpeg.size() && jpeg[i] == 0xFF;) {
    const BYTE m = jpeg[i + 1];
    if (m == 0xDA) break;
    const size_t length = (jpeg[i + 2] << 8) | jpeg[i + 3];
    if (m == marker) out.append(reinterpret_cast<const char*>(&jpeg[i + 4]), length - 2);
    i += 2 + length;
  }
  return out;
}

// Writes the fixture picture base.ppm (as read back through colour.jpg's size) with `param`.
std::vector<BYTE> WriteBase(const FileParam* param, int depth = 24) {
  const std::vector<BYTE> ppm = FileBytes(Fixture("base.ppm"));
  int w = 0, h = 0, max = 0, used = 0;
  // %n stores the length of the header text, which locates the pixel data without a second parse.
  sscanf(reinterpret_cast<const char*>(ppm.data()), "P6 %d %d %d%n", &w, &h, &max, &used);
  dibtest::Dib img(w, h, 24);
  // Exactly one whitespace byte separates the maximum value from the binary samples. Skipping more
  // would lose a sample whose value happens to look like a blank.
  const BYTE* p = ppm.data() + used + 1;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x, p += 3) img.SetRGB(x, y, p[0], p[1], p[2]);
  MemoryFile out;
  if (depth != 24) {
    BITMAPINFOHEADER* ch = nullptr;
    BYTE* cb = nullptr;
    // The converted copy belongs to this function and goes back through DIB_Free after the write.
    // EXPECT is used here because ASSERT needs a function that returns void.
    EXPECT_TRUE(DIB_ConvertBitCount1(img.header, img.bits, depth, &ch, &cb));
    EXPECT_EQ(JPEG_WriteDIB(nullptr, out, nullptr, param, ch, cb), 1);
    DIB_Free(ch, cb);
  } else {
    EXPECT_EQ(JPEG_WriteDIB(nullptr, out, nullptr, param, img.header, img.bits), 1);
  }
  return out.Bytes();
}

FileParam Param(BYTE quality, BYTE progressive) {
  // Value initialisation zeroes the other fields, so tests can switch on one option at a time and
  // compare with a known baseline.
  FileParam p{};
  p.jpeg.quality = quality;
  p.jpeg.progressive = progressive;
  return p;
}

}  // namespace

TEST(JpegRead, EqualsDjpegAtTheFilesPosition) {
  ASSERT_FALSE(Fixtures().empty());
  const struct {
    const char* name;
    int depth;
  } cases[] = {{"colour.jpg", 24}, {"grey.jpg", 8},     {"progressive.jpg", 24}, {"q30.jpg", 24},
               {"s444.jpg", 24},   {"restart.jpg", 24}, {"cmyk.jpg", 24}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<BYTE> bytes = FileBytes(Fixture(c.name));
    // The 100 bytes in front show that the reader takes the current position as the start of the
    // JPEG, not offset 0.
    MemoryFile file(WithLead(bytes, 100));
    kqSetFilePosMem(file, 100);
    ReadImage img;
    ASSERT_EQ(Read(file, &img), 1);
    EXPECT_EQ(img.header->biBitCount, c.depth);
    EXPECT_EQ(DiffersFrom(img, c.name, false), "");
    EXPECT_EQ(file.Position(), 100 + bytes.size());  // just after the picture
  }
}

TEST(JpegRead, AThumbnailBoxPicksTheSmallestCoveringScaleAsDjpegDecodesIt) {
  ASSERT_FALSE(Fixtures().empty());
  const struct {
    const char* name;
    int box[2];
    // The rows fit this rule: n is the smallest with n/8 not below the lesser of box width / 61
    // and box height / 47. For 16 x 100, 16/61 = 0.262 is just above 2/8, so n is 3. For 100 x 12,
    // 12/47 = 0.255 gives 3 too, while 8 x 8 gives 0.131 and so 2. A zero side or a box larger
    // than the picture leaves full size, 8.
    int scale;  // n of n/8; 61 x 47 pictures
  } cases[] = {
      {"colour.jpg", {0, 0}, 8},        {"colour.jpg", {8, 8}, 2},   {"colour.jpg", {16, 100}, 3},
      {"colour.jpg", {100, 12}, 3},     {"colour.jpg", {30, 30}, 4}, {"colour.jpg", {60, 47}, 8},
      {"colour.jpg", {200, 200}, 8},    {"colour.jpg", {7, 0}, 8},   {"grey.jpg", {8, 8}, 2},
      {"progressive.jpg", {30, 30}, 4}, {"cmyk.jpg", {16, 16}, 3}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.box[0]) + "x" +
                 std::to_string(c.box[1]));
    MemoryFile file(FileBytes(Fixture(c.name)));
    FileParam param{};
    param.jpegRead = JpegReadParam{};
    param.jpegRead.thumbSize[0] = c.box[0];
    param.jpegRead.thumbSize[1] = c.box[1];
    ReadImage img;
    ASSERT_EQ(JPEG_StegoReadDIB(nullptr, file, 0, 0, nullptr, &param, &img.header, &img.bits), 1);
    // fullSize reports the unscaled picture at whatever scale was decoded, so a caller can still
    // show the true dimensions.
    EXPECT_EQ(param.jpegRead.fullSize[0], 61);
    EXPECT_EQ(param.jpegRead.fullSize[1], 47);
    // djpeg's picture at the same scale: PPM, or PGM for a greyscale file.
    const std::string pnm =
        Shell("djpeg -scale " + std::to_string(c.scale) + "/8 -pnm '" + Fixture(c.name) + "'");
    int w = 0, h = 0, max = 0, used = 0;
    char kind = 0;
    // %n does not count as a conversion, hence 4 and not 5.
    ASSERT_EQ(sscanf(pnm.c_str(), "P%c %d %d %d%n", &kind, &w, &h, &max, &used), 4);
    const int channels = kind == '5' ? 1 : 3;
    ASSERT_EQ(img.header->biWidth, w);
    ASSERT_EQ(img.header->biHeight, h);
    // Guards the raw reads below: the header, one whitespace byte and w * h * channels samples
    // must account for the whole output.
    ASSERT_EQ(pnm.size(), used + 1 + size_t(w) * h * channels);
    const BYTE* ref = reinterpret_cast<const BYTE*>(pnm.data()) + used + 1;
    int differ = 0;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x, ref += channels) {
        BYTE p[4];
        img.Pixel(x, y, p);
        // A greyscale reference has one sample per pixel, and red, green and blue must all equal
        // it. Differences are summed so that a bad decode gives one failure instead of thousands.
        for (int i = 0; i < 3; ++i) differ += p[i] != ref[channels == 1 ? 0 : i];
      }
    EXPECT_EQ(differ, 0);
  }
}

TEST(JpegRead, DepthFlagsAndResolution) {
  MemoryFile grey(FileBytes(Fixture("grey.jpg")));
  ReadImage img;
  // The file is greyscale and comes out with 8 bits by default, so 32 here can only come from the
  // flag.
  ASSERT_EQ(Read(grey, &img, DIBALLOC_FORCE32), 1);
  EXPECT_EQ(img.header->biBitCount, 32);
  EXPECT_EQ(DiffersFrom(img, "grey.jpg", false), "");

  const struct {
    const char* name;
    // Dots per inch in 16.16 fixed point. 101.6 is 40 dots per centimetre times 2.54, rounded to
    // the nearest unit, and 0x480000 is 72, the value reported when the file has no absolute
    // density.
    LONG x, y;
  } cases[] = {{"dpi.jpg", 300 << 16, 150 << 16},
               {"dpcm.jpg", LONG(101.6 * 65536 + 0.5), LONG(101.6 * 65536 + 0.5)},
               {"colour.jpg", 0x480000, 0x480000}};  // cjpeg writes an aspect ratio only
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    MemoryFile file(FileBytes(Fixture(c.name)));
    ReadImage im;
    // Starts at a value no row expects, so the checks prove that the reader filled it, even for
    // the file without a density.
    DibResolution res{1, 1};
    ASSERT_EQ(Read(file, &im, 0, &res), 1);
    EXPECT_EQ(res.x, c.x);
    EXPECT_EQ(res.y, c.y);
    // The header holds pixels per metre, rounded: 300 dpi / 0.0254 = 11811.02 gives 11811, and 72
    // dpi gives 2835.
    EXPECT_EQ(im.header->biXPelsPerMeter, LONG(c.x / 65536.0 / 0.0254 + 0.5));
  }
}

TEST(JpegRead, OtherOrShortDataGivesZeroAndKeepsThePosition) {
  const std::vector<BYTE> jpeg = FileBytes(Fixture("progressive.jpg"));
  // Empty input, foreign signatures and a JPEG cut short must all give 0. The half file still has
  // a valid header and part of its scans, so this also fixes that a truncated picture is refused
  // and not handed out partly decoded.
  const std::vector<BYTE> inputs[] = {
      {},
      {'G', 'I', 'F', '8', '9', 'a', 0, 0},
      std::vector<BYTE>(jpeg.begin(), jpeg.begin() + jpeg.size() / 2),
      std::vector<BYTE>(jpeg.begin(), jpeg.begin() + 200),
      FileBytes(Fixture("rgb.png")),
  };
  for (const auto& in : inputs) {
    MemoryFile file(WithLead(in, 7));
    // A start other than 0 tells a restored position from a plain rewind.
    kqSetFilePosMem(file, 7);
    ReadImage img;
    img.header = reinterpret_cast<BITMAPINFOHEADER*>(1);  // must be cleared
    img.bits = reinterpret_cast<BYTE*>(1);
    EXPECT_EQ(Read(file, &img), 0);
    EXPECT_EQ(img.header, nullptr);
    EXPECT_EQ(img.bits, nullptr);
    EXPECT_EQ(file.Position(), 7u);
  }
}

TEST(JpegWrite, QuantisationTablesEqualCjpeg) {
  const FileParam q30 = Param(30, 0);
  // 0xDB is the quantisation table marker. Segments joins the payloads, so it makes no difference
  // whether two tables share a segment or have one each.
  EXPECT_EQ(Segments(WriteBase(&q30), 0xDB), Segments(FileBytes(Fixture("q30.jpg")), 0xDB));
  // Without parameters the writer takes quality 75, the IJG default of cjpeg.
  EXPECT_EQ(Segments(WriteBase(nullptr), 0xDB), Segments(FileBytes(Fixture("colour.jpg")), 0xDB));
}

TEST(JpegWrite, EveryParameterReachesTheFile) {
  struct Case {
    const char* what;
    // The lambdas capture nothing and therefore convert to a plain function pointer.
    void (*set)(JpegFileParam&);
    BYTE sof;           // frame marker
    BYTE components;    // in the frame header
    BYTE lumaSampling;  // h << 4 | v of the first component
  };
  // Some field names do not tell their effect: reserved = 1 writes a single grey component, and
  // libOptions[2] = 1 selects arithmetic coding. The optimised row only checks that the frame
  // stays baseline; its Huffman tables are compared further down.
  const Case cases[] = {
      {"baseline", [](JpegFileParam&) {}, 0xC0, 3, 0x22},
      {"progressive", [](JpegFileParam& p) { p.progressive = 1; }, 0xC2, 3, 0x22},
      {"2x1", [](JpegFileParam& p) { p.sampling = 1; }, 0xC0, 3, 0x21},
      {"1x1", [](JpegFileParam& p) { p.sampling = 2; }, 0xC0, 3, 0x11},
      {"grey", [](JpegFileParam& p) { p.reserved = 1; }, 0xC0, 1, 0x11},
      {"arithmetic", [](JpegFileParam& p) { p.libOptions[2] = 1; }, 0xC9, 3, 0x22},
      {"optimised", [](JpegFileParam& p) { p.optimize = 1; }, 0xC0, 3, 0x22},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FileParam p = Param(75, 0);
    c.set(p.jpeg);
    const std::vector<BYTE> out = WriteBase(&p);
    // Looking up the expected frame marker also tests the coding process: a file with another
    // frame type yields an empty string and fails the size check.
    const std::string sof = Segments(out, c.sof);
    ASSERT_GE(sof.size(), 8u);
    // The frame header payload holds precision (1 byte), height (2) and width (2), then the
    // component count at 5. The first component follows with its id at 6 and its sampling factors
    // at 7.
    EXPECT_EQ(BYTE(sof[5]), c.components);
    EXPECT_EQ(BYTE(sof[7]), c.lumaSampling);
  }
  // Restart interval (DRI) and optimised Huffman tables.
  FileParam p = Param(75, 0);
  p.jpeg.libOptions[0] = 3;
  // The interval is a big-endian 16-bit number. The string needs its explicit length 2, since the
  // leading zero byte would otherwise end it at once.
  EXPECT_EQ(Segments(WriteBase(&p), 0xDD), std::string("\x00\x03", 2));
  FileParam opt = Param(75, 0);
  opt.jpeg.optimize = 1;
  // Both files code the same picture at the same quality. The restart interval in p does not alter
  // its Huffman tables, so the difference comes from the optimisation.
  EXPECT_NE(Segments(WriteBase(&opt), 0xC4), Segments(WriteBase(&p), 0xC4));
  // Smoothing changes the coded picture.
  FileParam smooth = Param(75, 0);
  smooth.jpeg.smoothing = 50;
  const FileParam plain = Param(75, 0);
  EXPECT_NE(WriteBase(&smooth), WriteBase(&plain));
}

// Our decode of a JPEG equals djpeg's, pixel for pixel.
void ExpectDjpegAgrees(const std::vector<BYTE>& jpeg, int depth) {
  // An ASSERT in this helper returns only from the helper; the calling test goes on with its next
  // picture.
  MemoryFile file(jpeg);
  ReadImage img;
  ASSERT_EQ(Read(file, &img), 1);
  EXPECT_EQ(img.header->biBitCount, depth);
  const std::string path = Fixtures() + "/written.jpg";
  WriteBytes(path, jpeg);
  const std::string pnm = Shell("djpeg -pnm " + path);
  // The caller's depth decides the form expected from djpeg: 8 means a one-channel PGM, anything
  // else a three-channel PPM.
  const int w = img.header->biWidth, h = img.header->biHeight, n = depth == 8 ? 1 : 3;
  const std::string head = std::string(n == 1 ? "P5\n" : "P6\n") + std::to_string(w) + " " +
                           std::to_string(h) + "\n255\n";
  // Size and header text are checked before the samples are read through a raw pointer.
  ASSERT_EQ(pnm.size(), head.size() + size_t(w) * h * n);
  ASSERT_EQ(pnm.compare(0, head.size(), head), 0);
  const BYTE* p = reinterpret_cast<const BYTE*>(pnm.data()) + head.size();
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x, p += n) {
      BYTE px[4];
      img.Pixel(x, y, px);
      ASSERT_EQ(px[0], p[0]) << x << "," << y;
      // p[n - 1] is blue in a PPM and, with n = 1, the single grey sample, so the same two checks
      // serve both forms.
      ASSERT_EQ(px[2], p[n - 1]) << x << "," << y;
    }
}

TEST(JpegWrite, EveryDepthAndResolution) {
  // Palette pictures: a grey ramp gives a greyscale file, other tables colour.
  for (int depth : {1, 4, 8, 16, 32}) {
    SCOPED_TRACE(depth);
    // A width of 37 forces row padding at every depth here but 32: 5 bytes of pixels in 8 at one
    // bit, 37 in 40 at eight. Neither side is a multiple of 8, so the last blocks are partly
    // filled as well.
    dibtest::Dib img(37, 23, depth);
    // Zero for 16 and 32 bits, which have no colour table; the loop below then does nothing.
    const int colours = depth <= 8 ? 1 << depth : 0;
    for (int i = 0; i < colours; ++i)
      img.Table()[i] = RGBQUAD{BYTE(i * 37), BYTE(255 - i), BYTE(i * 11), 0};
    for (int y = 0; y < 23; ++y)
      for (int x = 0; x < 37; ++x) {
        if (depth <= 8) {
          // The modulo keeps indices inside the table: at one bit only 0 and 1 occur.
          img.SetIndex(x, y, (x * 3 + y) % colours);
        } else if (depth == 16) {
          // 16-bit BI_RGB pixels are 5-5-5, so the mask clears the unused top bit. The low byte is
          // stored first.
          const int v = (x * 900 + y * 31) & 0x7FFF;
          img.Row(y)[2 * x] = BYTE(v), img.Row(y)[2 * x + 1] = BYTE(v >> 8);
        } else {
          img.Row(y)[4 * x] = BYTE(x * 7), img.Row(y)[4 * x + 1] = BYTE(y * 11);
          img.Row(y)[4 * x + 2] = BYTE(x * y), img.Row(y)[4 * x + 3] = BYTE(x);
        }
      }
    MemoryFile out;
    const FileParam p = Param(95, 1);
    ASSERT_EQ(JPEG_WriteDIB(nullptr, out, nullptr, &p, img.header, img.bits), 1);
    // This compares two decodes of the written file, not the file with its source, so JPEG loss
    // does not matter. Depth 24 is expected even for the palettes, because no table above is a
    // grey ramp: entry 0 alone is pure green.
    ExpectDjpegAgrees(out.Bytes(), 24);
  }
  dibtest::Dib grey(16, 8, 8);
  for (int i = 0; i < 256; ++i) grey.Table()[i] = RGBQUAD{BYTE(i), BYTE(i), BYTE(i), 0};
  MemoryFile file;
  const DibResolution res{300 << 16, 96 << 16};
  ASSERT_EQ(JPEG_WriteDIB(nullptr, file, &res, nullptr, grey.header, grey.bits), 1);
  const std::string app0 = Segments(file.Bytes(), 0xE0);
  ASSERT_GE(app0.size(), 12u);
  // Behind "JFIF", its zero byte and two version bytes, offset 7 holds the unit, 1 for dots per
  // inch. Then come the densities, 0x012C = 300 and 0x0060 = 96.
  EXPECT_EQ(app0.substr(7, 5), std::string("\x01\x01\x2C\x00\x60", 5));  // dpi 300 x 96
  // With no FileParam the writer makes a progressive file, hence frame marker 0xC2 and not 0xC0.
  EXPECT_EQ(BYTE(Segments(file.Bytes(), 0xC2)[5]), 1);                   // one component
  ExpectDjpegAgrees(file.Bytes(), 8);
}

TEST(JpegWrite, RefusesWhatItCannotWrite) {
  MemoryFile file;
  dibtest::Dib img(4, 4, 24);
  EXPECT_EQ(JPEG_WriteDIB(nullptr, file, nullptr, nullptr, nullptr, img.bits), 0);
  // A compressed DIB is refused like a missing header: 0, with nothing written.
  img.header->biCompression = BI_RLE8;
  EXPECT_EQ(JPEG_WriteDIB(nullptr, file, nullptr, nullptr, img.header, img.bits), 0);
  EXPECT_EQ(file.Size(), 0u);
  // A read-only memory file fails the write.
  BYTE buffer[16];
  BYTE* data = buffer;
  MemFile* ro = kqAllocFileMem(MEMFILE_BUFFER, &data, sizeof buffer);
  // Makes the picture valid again, so that only the file can cause the failure. The result is then
  // -1, which tells a failed write from a refused picture.
  img.header->biCompression = BI_RGB;
  EXPECT_EQ(JPEG_WriteDIB(nullptr, ro, nullptr, nullptr, img.header, img.bits), -1);
  kqFreeFileMem(ro);
}

TEST(ExifDate, DatesWrittenByExiftool) {
  const struct {
    const char* name;
    int result;
    WORD y, mo, d, h, mi, s;
  } cases[] = {
      {"exif_original.jpg", 1, 2019, 3, 4, 5, 6, 7},    // DateTimeOriginal before DateTime
      {"exif_modify.jpg", 1, 2020, 2, 29, 23, 59, 58},  // DateTime alone
      {"exif_first.jpg", 1, 2021, 11, 12, 13, 14, 15},  // no JFIF segment before
      {"exif_none.jpg", 0},                             // Exif without dates
      {"exif_bad.jpg", 0},                              // 30 February
      {"colour.jpg", 0},                                // no Exif
      {"rgb.png", 0},                                   // no JPEG
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    MemoryFile file(WithLead(FileBytes(Fixture(c.name)), 100));
    kqSetFilePosMem(file, 100);
    SYSTEMTIME date;
    // The fill pattern shows which fields the call writes. On failure the whole structure must
    // still hold it.
    std::memset(&date, 0xEE, sizeof date);
    EXPECT_EQ(kqExifGetDate(0, file, &date), c.result);
    EXPECT_EQ(file.Position(), 100u);
    // The same from a disk file, which is read through a buffer.
    const std::vector<BYTE> bytes = FileBytes(Fixture(c.name));
    suitetest::DiskFile disk(std::string(bytes.begin(), bytes.end()), 100);
    ASSERT_TRUE(disk.ok());
    SYSTEMTIME fromDisk;
    std::memset(&fromDisk, 0xEE, sizeof fromDisk);
    EXPECT_EQ(kqExifGetDate(0, disk, &fromDisk), c.result);
    EXPECT_EQ(disk.Position(), 100u);
    // Comparing whole structures also covers the fields left alone, so both kinds of file must set
    // exactly the same ones.
    EXPECT_EQ(std::memcmp(&fromDisk, &date, sizeof date), 0);
    if (c.result == 1) {
      EXPECT_EQ(date.wYear, c.y);
      EXPECT_EQ(date.wMonth, c.mo);
      EXPECT_EQ(date.wDay, c.d);
      EXPECT_EQ(date.wHour, c.h);
      EXPECT_EQ(date.wMinute, c.mi);
      EXPECT_EQ(date.wSecond, c.s);
      EXPECT_EQ(date.wMilliseconds, 0);
      // The weekday is not computed: a successful call leaves that field as the caller had it.
      EXPECT_EQ(date.wDayOfWeek, 0xEEEE);
    } else {
      SYSTEMTIME untouched;
      std::memset(&untouched, 0xEE, sizeof untouched);
      EXPECT_EQ(std::memcmp(&date, &untouched, sizeof date), 0);
    }
  }
}

TEST(JpegFiles, SeparateAndCombineCopyTheOnePicture) {
  const std::string src = SuitePath(Fixture("colour.jpg"));
  const std::string folder = SuitePath(Fixtures());
  ASSERT_EQ(JPEG_SeparateFile(src.c_str(), folder.c_str(), 0), 1);
  // The output takes the source's base name with _0 added, and is a byte for byte copy, not a new
  // encoding.
  EXPECT_EQ(FileBytes(Fixture("colour_0.jpg")), FileBytes(Fixture("colour.jpg")));
  // A second split meets its own file: -1, and the file stays.
  EXPECT_EQ(JPEG_SeparateFile(src.c_str(), folder.c_str(), 0), -1);
  EXPECT_EQ(FileBytes(Fixture("colour_0.jpg")), FileBytes(Fixture("colour.jpg")));
  const std::string png = SuitePath(Fixture("rgb.png"));
  // A readable file that is no JPEG gives 0, while a source that cannot be opened gives -1.
  EXPECT_EQ(JPEG_SeparateFile(png.c_str(), folder.c_str(), 0), 0);
  EXPECT_EQ(JPEG_SeparateFile((folder + "\\missing.jpg").c_str(), folder.c_str(), 0), -1);

  const std::string joined = SuitePath(Fixtures() + "/joined.jpg");
  LPCSTR one[] = {src.c_str()};
  LPCSTR two[] = {src.c_str(), src.c_str()};
  // A JPEG holds one picture, so two sources are refused with 0. The check that no file appeared
  // has to come before the successful call below, which creates it.
  EXPECT_EQ(JPEG_CombineFile(2, two, joined.c_str()), 0);
  EXPECT_EQ(access((Fixtures() + "/joined.jpg").c_str(), F_OK), -1);
  ASSERT_EQ(JPEG_CombineFile(1, one, joined.c_str()), 1);
  EXPECT_EQ(FileBytes(Fixture("joined.jpg")), FileBytes(Fixture("colour.jpg")));
  LPCSTR grey[] = {nullptr};
  const std::string greyPath = SuitePath(Fixture("grey.jpg"));
  grey[0] = greyPath.c_str();
  // The source is a different picture this time, so an overwrite would show in the comparison that
  // follows.
  EXPECT_EQ(JPEG_CombineFile(1, grey, joined.c_str()), -1);  // never overwritten
  EXPECT_EQ(FileBytes(Fixture("joined.jpg")), FileBytes(Fixture("colour.jpg")));
}

}  // namespace jpegcodec_test
