// The BMP codec against Pillow and netpbm, hand-built run-length data, refusals of bad
// headers, the writer's forms and the line reader.
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <windows.h>

#include "bmpcodec.h"
#include "image_files.h"
#include "python_oracle.h"

namespace bmpcodec_test {  // one unity batch may hold several test files

using suitetest::MemoryFile;
using suitetest::ReadImageFile;

namespace {

struct Image {
  BITMAPINFOHEADER* header = nullptr;
  BYTE* bits = nullptr;
  ~Image() { DIB_Free(header, bits); }
  int Stride() const { return DIB_GetLineLength(header, 0); }
  // A 24- or 32-bit image as top-down red, green, blue bytes.
  std::string TopDownRgb() const {
    std::string out;
    const int step = header->biBitCount / 8;
    for (int y = header->biHeight - 1; y >= 0; --y)
      for (int x = 0; x < header->biWidth; ++x) {
        const BYTE* p = bits + y * Stride() + step * x;
        out += char(p[2]);
        out += char(p[1]);
        out += char(p[0]);
      }
    return out;
  }
};

int Read(const std::string& data, int flags, Image* img, DibResolution* r = nullptr,
         BmpFileParam* p = nullptr) {
  MemoryFile f(data);
  return BMP_ReadDIB(nullptr, f, 0, flags, r, p, &img->header, &img->bits);
}

std::string Le32(DWORD v) {
  return std::string{char(v), char(v >> 8), char(v >> 16), char(v >> 24)};
}
std::string Le16(WORD v) { return std::string{char(v), char(v >> 8)}; }

// A file with a 40-byte (or longer) info header, `head` after it (masks, colour table) and
// the pixel data.
std::string Bmp(LONG w, LONG h, WORD bits, DWORD comp, const std::string& head,
                const std::string& pixels, DWORD infoSize = 40, WORD planes = 1) {
  std::string info = Le32(infoSize) + Le32(DWORD(w)) + Le32(DWORD(h)) + Le16(planes) + Le16(bits) +
                     Le32(comp) + Le32(0) + Le32(2835) + Le32(2835) + Le32(0) + Le32(0);
  info.resize(infoSize, '\0');
  DWORD offset = DWORD(14 + infoSize + head.size());
  return "BM" + Le32(DWORD(offset + pixels.size())) + Le32(0) + Le32(offset) + info + head + pixels;
}

// ---- reading --------------------------------------------------------------------------------

const char* const kPillowFiles[] = {
    "im_bmp3_24.bmp", "im_bmp3_pal.bmp", "im_rle8.bmp", "im_bmp3_1.bmp",
    "im_bmp2.bmp",    "im_v5.bmp",       "pbm_os2.bmp", "pbm_4.bmp",
    "os2v2_64.bmp",   "topdown_8.bmp",   "rgb32.bmp",   "os2_1x1.bmp",
};

TEST(BmpRead, PixelsEqualPillow) {
  std::vector<std::string> inputs, ours, ours32;
  for (const char* name : kPillowFiles) {
    inputs.push_back(ReadImageFile(name));
    Image img, img32;
    EXPECT_GT(Read(inputs.back(), DIBALLOC_FORCE24, &img), 0) << name;
    EXPECT_GT(Read(inputs.back(), DIBALLOC_FORCE32, &img32), 0) << name;
    ours.push_back(img.header ? img.TopDownRgb() : std::string());
    ours32.push_back(img32.header ? img32.TopDownRgb() : std::string());
  }
  std::vector<std::optional<std::string>> answers;
  if (!suitetest::PythonTable("import io\nfrom PIL import Image\n"
                              "def answer(d): return Image.open(io.BytesIO(d)).convert('RGB')"
                              ".tobytes()",
                              inputs, &answers))
    GTEST_SKIP() << "python3 with Pillow not available";
  for (size_t i = 0; i < inputs.size(); ++i) {
    ASSERT_TRUE(answers[i].has_value()) << kPillowFiles[i];
    EXPECT_EQ(ours[i], *answers[i]) << kPillowFiles[i];
    EXPECT_EQ(ours32[i], *answers[i]) << kPillowFiles[i] << " read as 32 bits";
  }
}

TEST(BmpRead, FileBitCountsAndParameters) {
  const struct {
    const char* name;
    int result, bits, format;  // result: the file's bit count; bits: of the image made
  } cases[] = {{"im_bmp3_24.bmp", 24, 24, 1}, {"im_bmp3_pal.bmp", 4, 4, 1},
               {"im_rle8.bmp", 8, 8, 1},      {"pbm_os2.bmp", 4, 4, 0},
               {"os2v2_64.bmp", 8, 8, 0},     {"im_v5.bmp", 24, 24, 1},
               {"rgb565.bmp", 16, 24, 1},     {"rgb32.bmp", 32, 24, 1},
               {"v4_565.bmp", 16, 24, 1},     {"headerless_8.dib", 8, 8, 1}};
  for (const auto& c : cases) {
    Image img;
    BmpFileParam p{7, 7};
    EXPECT_EQ(Read(ReadImageFile(c.name), 0, &img, nullptr, &p), c.result) << c.name;
    ASSERT_NE(img.header, nullptr) << c.name;
    EXPECT_EQ(img.header->biBitCount, c.bits) << c.name;
    EXPECT_GT(img.header->biHeight, 0);
    EXPECT_EQ(img.header->biCompression, DWORD(BI_RGB));
    EXPECT_EQ(p.format, c.format) << c.name;
    EXPECT_EQ(p.compress, std::string(c.name) == "im_rle8.bmp" ? 1 : 0) << c.name;
  }
}

// 16-bit channels spread over 0..255 as (v * 255 + max / 2) / max.
TEST(BmpRead, SixteenBitMasks) {
  auto level = [](int v, int bits) {
    int max = (1 << bits) - 1;
    return (v * 255 + max / 2) / max;
  };
  for (const char* name : {"rgb555.bmp", "rgb565.bmp", "v4_565.bmp"}) {
    Image img;
    ASSERT_EQ(Read(ReadImageFile(name), 0, &img), 16) << name;
    bool g6 = std::string(name) != "rgb555.bmp";
    for (int y = 0; y < 3; ++y)
      for (int x = 0; x < 5; ++x) {
        const BYTE* p = img.bits + y * img.Stride() + 3 * x;
        EXPECT_EQ(p[2], level(x * 6, 5)) << name;
        EXPECT_EQ(p[1], level(y * (g6 ? 20 : 9), g6 ? 6 : 5)) << name;
        EXPECT_EQ(p[0], level(31 - x, 5)) << name;
      }
  }
}

// A 56-byte header holds its masks at offsets 40-51 of the info header.
TEST(BmpRead, MasksInsideA56ByteHeader) {
  std::string px = Le16(0xF800) + Le16(0x07E0) + Le16(0x001F) + std::string(2, '\0');
  std::string file = Bmp(3, 1, 16, BI_BITFIELDS, "", px, 56);
  file.replace(14 + 40, 12, Le32(0xF800) + Le32(0x07E0) + Le32(0x001F));
  Image img;
  BmpFileParam p{};
  ASSERT_EQ(Read(file, 0, &img, nullptr, &p), 16);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(img.bits), 9),
            std::string("\0\0\xFF\0\xFF\0\xFF\0\0", 9));
  EXPECT_EQ(p.format, 1);
}

TEST(BmpRead, WideMasksKeepTheirTopBits) {
  // Red 10 bits, green 2, blue 4 (16 in all): red's top 8 bits are used.
  std::string masks = Le32(0xFFC0) + Le32(0x30) + Le32(0xF);
  std::string px = Le16(0x3FF << 6) + Le16(0x200 << 6) + std::string(2, '\0');
  Image img;
  ASSERT_EQ(Read(Bmp(2, 1, 16, BI_BITFIELDS, masks, px), 0, &img), 16);
  EXPECT_EQ(img.bits[2], 255);
  EXPECT_EQ(img.bits[5], 128);
}

TEST(BmpRead, HeaderlessStreamReadsLikeTheFile) {
  std::string dib = ReadImageFile("headerless_8.dib");
  std::string file = "BM" + Le32(DWORD(14 + dib.size())) + Le32(0) + Le32(14 + 40 + 1024) + dib;
  Image a, b;
  ASSERT_EQ(Read(dib, DIBALLOC_FORCE24, &a), 8);
  ASSERT_EQ(Read(file, DIBALLOC_FORCE24, &b), 8);
  EXPECT_EQ(a.TopDownRgb(), b.TopDownRgb());
  EXPECT_EQ(std::string(a.TopDownRgb().substr(3, 3)),
            std::string(3, char(61)));  // x 1 of the top row (y 1)
}

// Hand-built run-length files: early ends of line, deltas, runs past the row's end, a row
// closed before its first pixel, an end of bitmap, a delta leaving the picture.
TEST(BmpRead, RunLengthByHand) {
  Image rle8;
  ASSERT_EQ(Read(ReadImageFile("rle8_hand.bmp"), 0, &rle8), 8);
  const BYTE rows8[5][6] = {{1, 1, 1, 2, 2, 2},
                            {0, 0, 0, 0, 0, 0},
                            {0, 0, 3, 1, 2, 2},
                            {0, 0, 0, 0, 0, 0},
                            {3, 3, 3, 3, 3, 3}};
  for (int y = 0; y < 5; ++y)
    EXPECT_EQ(std::string(reinterpret_cast<char*>(rle8.bits + y * rle8.Stride()), 6),
              std::string(reinterpret_cast<const char*>(rows8[y]), 6))
        << "row " << y;

  Image rle4;
  ASSERT_EQ(Read(ReadImageFile("rle4_hand.bmp"), 0, &rle4), 4);
  EXPECT_EQ(rle4.header->biBitCount, 4);
  const BYTE rows4[3][3] = {{0x12, 0x12, 0x22}, {0x30, 0x12, 0x33}, {0, 0, 0}};
  for (int y = 0; y < 3; ++y)
    EXPECT_EQ(std::memcmp(rle4.bits + y * rle4.Stride(), rows4[y], 3), 0) << "row " << y;

  // Into 24 bits: skipped pixels stay black, decoded ones take their colour (grey levels).
  Image rgb;
  ASSERT_EQ(Read(ReadImageFile("rle8_hand.bmp"), DIBALLOC_FORCE24, &rgb), 8);
  EXPECT_EQ(rgb.bits[2 * rgb.Stride() + 2 * 3], 255);  // row 2, x 2: index 3
  EXPECT_EQ(rgb.bits[2 * rgb.Stride() + 0], 0);        // row 2, x 0: skipped
}

TEST(BmpRead, RefusedHeaders) {
  std::string px(64, '\0'), grey(1024, '\0');
  const struct {
    std::string data;
    int result;
    const char* why;
  } cases[] = {
      {ReadImageFile("mask25.bmp"), 0, "channel widths above 24"},
      {Bmp(2, 1, 16, BI_BITFIELDS, Le32(0x0F0F) + Le32(0x10) + Le32(0x20), px), 0, "holes"},
      {Bmp(2, 1, 16, BI_BITFIELDS, Le32(0) + Le32(0x10) + Le32(0x20), px), 0, "zero mask"},
      {Bmp(2, 1, 8, BI_BITFIELDS, "", px), 0, "bit fields with 8 bits"},
      {Bmp(2, 1, 2, 0, "", px), 0, "2 bits"},
      {Bmp(2, 1, 24, 0, "", px, 40, 2), 0, "two planes"},
      {Bmp(0, 1, 24, 0, "", px), 0, "width 0"},
      {Bmp(2, 0, 24, 0, "", px), 0, "height 0"},
      {Bmp(2, -2, 8, BI_RLE8, "", px), 0, "top-down run-length data"},
      {Bmp(2, 1, 24, 5, "", px), 0, "compression 5"},
      {Bmp(2, 1, 24, 0, "", px, 8), 0, "an 8-byte info header"},
      {Bmp(2, 1, 24, 0, "", px, 200), 0, "a 200-byte info header"},
      {"XX" + Bmp(2, 1, 24, 0, "", px).substr(2), 0, "signature"},
      {Bmp(2, 1, 24, 0, "", px).substr(0, 30), 0, "cut in the info header"},
      {Bmp(2, 1, 8, 0, grey, px).substr(0, 60), 0, "cut in the colour table"},
      {Bmp(2, 1, 8, BI_RLE8, grey, "\x02\x01"), 0, "run-length data cut"},
      {Bmp(100000, 100000, 24, 0, "", px), -1, "larger than an image may be"},
  };
  for (const auto& c : cases) {
    MemoryFile f(c.data, 7);
    BITMAPINFOHEADER* h = reinterpret_cast<BITMAPINFOHEADER*>(1);
    BYTE* b = reinterpret_cast<BYTE*>(1);
    EXPECT_EQ(BMP_ReadDIB(nullptr, f, 0, 0, nullptr, nullptr, &h, &b), c.result) << c.why;
    EXPECT_EQ(h, nullptr) << c.why;
    EXPECT_EQ(b, nullptr) << c.why;
    EXPECT_EQ(f.Position(), 7u) << c.why;
  }
}

TEST(BmpRead, TinyAndOddFilesRead) {
  Image tiny;
  EXPECT_EQ(Read(ReadImageFile("os2_1x1.bmp"), 0, &tiny), 24);
  EXPECT_EQ(std::memcmp(tiny.bits, "\x0A\x14\x1E", 3), 0);
  // Truncated pixel data is no failure: rows not read stay zero.
  std::string cut = Bmp(2, 2, 24, 0, "", std::string(8, '\x11'));
  Image part;
  EXPECT_EQ(Read(cut, 0, &part), 24);
  EXPECT_EQ(part.bits[0], 0x11);
  EXPECT_EQ(part.bits[part.Stride()], 0);
}

// The process's resident memory in KB (0 when it cannot be read).
unsigned long long ResidentKb() {
  unsigned long long kb = 0;
  if (FILE* status = fopen("/proc/self/status", "r")) {
    char line[256];
    while (fgets(line, sizeof line, status))
      if (std::sscanf(line, "VmRSS: %llu kB", &kb) == 1) break;
    fclose(status);
  }
  return kb;
}

// Small files declaring 9400 x 9400 pixels (265 MB as 24-bit rows, 88 MB as 8-bit rows): the
// memory the read touches follows the data the file holds, not the size it declares. An
// uncompressed file holding one row (colour 1) whose colour 0 is not black leaves the rows past
// its data's end zero; a run-length file ending each row at once (the last decoded pixel 0,
// black) writes nothing into them.
TEST(BmpRead, MemoryTouchedFollowsTheData) {
  std::string table(1024, '\0');
  std::memcpy(&table[0], "\x0a\x14\x1e", 3);  // index 0: blue 10, green 20, red 30
  std::memcpy(&table[4], "\x28\x32\x3c", 3);  // index 1
  std::string black = table;
  std::memcpy(&black[0], "\0\0\0", 3);
  std::string endings;
  for (int y = 0; y < 9400; ++y) endings += std::string("\0\0", 2);
  const struct {
    std::string file;
    int flags;
    BYTE first;  // the bottom row's first byte
    const char* why;
  } cases[] = {
      {Bmp(9400, 9400, 8, 0, table, std::string(9400, '\x01')), DIBALLOC_FORCE24, 0x28, "cut rows"},
      {Bmp(9400, 9400, 8, BI_RLE8, table, endings + std::string("\0\1", 2)), 0, 0, "8-bit rows"},
      {Bmp(9400, 9400, 8, BI_RLE8, black, endings), DIBALLOC_FORCE24, 0, "24-bit rows"},
  };
  for (const auto& c : cases) {
    const unsigned long long before = ResidentKb();
    ASSERT_GT(before, 0u);
    Image img;
    ASSERT_EQ(Read(c.file, c.flags, &img), 8) << c.why;
    EXPECT_LT(ResidentKb(), before + 48 * 1024) << c.why;
    const int stride = img.Stride();
    EXPECT_EQ(img.bits[0], c.first) << c.why;
    for (int y : {1, 4700, 9399}) {
      const BYTE* row = img.bits + int64_t(y) * stride;
      EXPECT_TRUE(std::all_of(row, row + stride, [](BYTE b) { return b == 0; })) << c.why << y;
    }
  }
}

TEST(BmpRead, SizeFieldNeverGrowsTheFile) {
  std::string file = ReadImageFile("im_bmp3_24.bmp");
  file.replace(2, 4, Le32(0xFFFFFF00));
  MemoryFile f(file, 10);
  Image img;
  ASSERT_EQ(BMP_ReadDIB(nullptr, f, 0, 0, nullptr, nullptr, &img.header, &img.bits), 24);
  EXPECT_EQ(f.Contents().size(), file.size() + 10);
  EXPECT_EQ(f.Position(), file.size() + 10);
  // A smaller size field moves the position to start + size when reading ended before it.
  std::string padded = ReadImageFile("im_bmp3_24.bmp") + std::string(50, '\0');
  padded.replace(2, 4, Le32(DWORD(padded.size() - 20)));
  MemoryFile g(padded);
  Image img2;
  ASSERT_EQ(BMP_ReadDIB(nullptr, g, 0, 0, nullptr, nullptr, &img2.header, &img2.bits), 24);
  EXPECT_EQ(g.Position(), padded.size() - 20);
}

TEST(BmpRead, ResolutionFromPixelsPerMetre) {
  Image img;
  DibResolution r{1, 2};
  ASSERT_EQ(Read(ReadImageFile("rgb32.bmp"), 0, &img, &r), 32);
  EXPECT_EQ(r.x, LONG(2835 * 1664.6144 + 0.5));
  EXPECT_GT(r.x, 0x480000);  // slightly above 72 dpi
  Image img2;
  DibResolution r2{1, 2};
  ASSERT_EQ(Read(ReadImageFile("pbm_os2.bmp"), 0, &img2, &r2), 4);  // no resolution: untouched
  EXPECT_EQ(r2.x, 1);
}

// ---- writing --------------------------------------------------------------------------------

// Writes the fixture picture in every form and decodes the files with Pillow and bmptopnm
// (Windows forms).
TEST(BmpWrite, PillowAndNetpbmDecodeWhatIsWritten) {
  Image src;
  ASSERT_EQ(Read(ReadImageFile("im_bmp3_24.bmp"), 0, &src), 24);
  const std::string expected = src.TopDownRgb();
  const struct {
    int bits;
    WORD format, compress;
  } forms[] = {{24, 1, 0}, {8, 1, 0}, {4, 1, 0}, {8, 1, 1}, {4, 1, 1},
               {24, 0, 0}, {8, 0, 1}, {4, 0, 0}, {1, 1, 0}};
  std::vector<std::string> inputs;
  for (const auto& form : forms) {
    MemoryFile f;
    BmpFileParam p{form.format, form.compress};
    ASSERT_EQ(BMP_WriteDIB(nullptr, f, form.bits, nullptr, &p, src.header, src.bits), 1);
    std::string file = f.Contents();
    EXPECT_EQ(BYTE(file[28]), form.bits);
    EXPECT_EQ(file.substr(14, 4), Le32(form.format ? 40 : 64));
    DWORD comp = form.compress ? (form.bits == 8 ? 1 : 2) : 0;
    EXPECT_EQ(file.substr(30, 4), Le32(comp));
    EXPECT_EQ(file.substr(38, 4), Le32(src.header->biXPelsPerMeter));
    DWORD headers = form.format ? 54 : 78, table = form.bits <= 8 ? 4u << form.bits : 0;
    EXPECT_EQ(file.substr(34, 4), Le32(DWORD(file.size() - headers - table)));
    EXPECT_EQ(file.substr(2, 4), Le32(form.format ? DWORD(file.size()) : 78));
    if (form.compress) {
      EXPECT_EQ(file.substr(file.size() - 2), std::string("\0\x01", 2));
    }
    // Our own reader gives the picture back (8 colours fit every depth from 4 bits).
    Image back;
    ASSERT_EQ(Read(file, DIBALLOC_FORCE24, &back), form.bits);
    if (form.bits >= 4) {
      EXPECT_EQ(back.TopDownRgb(), expected) << form.bits;
    }
    inputs.push_back("P" + file);
    // bmptopnm reads no 64-byte OS/2 2.x header ("says height is zero"): Pillow alone there.
    inputs.push_back(form.format ? "N" + file : "P" + file);
  }
  std::vector<std::optional<std::string>> answers;
  if (!suitetest::PythonTable("import io, subprocess\nfrom PIL import Image\n"
                              "def answer(d):\n"
                              "  if d[:1] == b'N': d = subprocess.run(['bmptopnm'], input=d[1:], "
                              "capture_output=True, check=True).stdout\n"
                              "  else: d = d[1:]\n"
                              "  return Image.open(io.BytesIO(d)).convert('RGB').tobytes()",
                              inputs, &answers))
    GTEST_SKIP() << "python3 with Pillow not available";
  for (size_t i = 0; i < inputs.size(); ++i) {
    ASSERT_TRUE(answers[i].has_value()) << "form " << i / 2 << (i % 2 ? " netpbm" : " Pillow");
    if (forms[i / 2].bits >= 4) {
      EXPECT_EQ(*answers[i], expected) << "form " << i / 2;
    }
  }
}

// ImageMagick's reading of the header fields written: size, compression and resolution.
TEST(BmpWrite, IdentifyShowsTheHeaderFields) {
  Image src;
  ASSERT_EQ(Read(ReadImageFile("im_bmp3_24.bmp"), 0, &src), 24);
  std::vector<std::string> inputs;
  for (WORD compress : {0, 1}) {
    MemoryFile f;
    BmpFileParam p{1, compress};
    DibResolution dpi72{0x480000, 0x480000};
    ASSERT_EQ(BMP_WriteDIB(nullptr, f, 8, &dpi72, &p, src.header, src.bits), 1);
    inputs.push_back(f.Contents());
  }
  std::vector<std::optional<std::string>> answers;
  if (!suitetest::PythonTable(
          "import subprocess\n"
          "def answer(d):\n"
          "  out = subprocess.run(['identify', '-format', '%wx%h %C %x %U', 'bmp:-'], input=d,"
          " capture_output=True, check=True).stdout.decode().split()\n"
          "  return f'{out[0]} {out[1]} {float(out[2]):.2f} {out[3]}'.encode()",
          inputs, &answers))
    GTEST_SKIP() << "python3 or ImageMagick not available";
  ASSERT_TRUE(answers[0].has_value() && answers[1].has_value());
  EXPECT_EQ(*answers[0], "13x7 None 28.35 PixelsPerCentimeter");
  EXPECT_EQ(*answers[1], "13x7 RLE 28.35 PixelsPerCentimeter");
}

TEST(BmpWrite, RunsAndResolution) {
  // An 8-bit picture of 300 equal pixels a row: runs of at most 255.
  BITMAPINFOHEADER t{};
  t.biSize = sizeof t;
  t.biWidth = 300;
  t.biHeight = 2;
  t.biPlanes = 1;
  t.biBitCount = 8;
  Image img;
  ASSERT_TRUE(DIB_Alloc(&t, 0, &img.header, &img.bits));
  std::memset(img.bits, 5, size_t(img.Stride()) * 2);
  MemoryFile f;
  BmpFileParam p{1, 1};
  DibResolution r{0x480000, 0x960000};
  ASSERT_EQ(BMP_WriteDIB(nullptr, f, 8, &r, &p, img.header, img.bits), 1);
  std::string file = f.Contents();
  std::string row = std::string("\xFF\x05\x2D\x05\0\0", 6);
  EXPECT_EQ(file.substr(54 + 1024), row + row + std::string("\0\x01", 2));
  EXPECT_EQ(file.substr(38, 8), Le32(2835) + Le32(5906));
  EXPECT_EQ(BMP_WriteDIB(nullptr, f, 16, &r, &p, img.header, img.bits), 0);
  EXPECT_EQ(BMP_WriteDIB(nullptr, f, 32, &r, &p, img.header, img.bits), 0);
  EXPECT_EQ(f.Contents(), file);  // nothing written
}

// ---- progress -------------------------------------------------------------------------------

std::vector<LPARAM> g_steps;
LRESULT CALLBACK Recorder(HWND w, UINT m, WPARAM wp, LPARAM lp) {
  if (m == RegisterWindowMessageA("IPD_Progress")) g_steps.push_back(lp);
  return DefWindowProcA(w, m, wp, lp);
}

TEST(BmpProgress, StepsOfTheRange) {
  WNDCLASSA wc{};
  wc.lpfnWndProc = Recorder;
  wc.lpszClassName = "BmpProgressRecorder";
  RegisterClassA(&wc);
  HWND w =
      CreateWindowA("BmpProgressRecorder", "", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(w, nullptr);
  std::string file = ReadImageFile("im_bmp3_24.bmp");  // 7 rows
  Image a;
  g_steps.clear();
  MemoryFile f(file);
  ASSERT_EQ(BMP_ReadDIB(w, f, 0, 0, nullptr, nullptr, &a.header, &a.bits), 24);
  ASSERT_EQ(g_steps.size(), 8u);  // fewer rows than the range: one step a row
  for (int i = 0; i < 8; ++i) EXPECT_EQ(g_steps[i], (7 << 16) | i);
  SHORT old = DIB_SetProgressRange(3);  // 2 rows a step: total 4, closing step 4
  g_steps.clear();
  MemoryFile g;
  BmpFileParam p{1, 0};
  ASSERT_EQ(BMP_WriteDIB(w, g, 24, nullptr, &p, a.header, a.bits), 1);
  DIB_SetProgressRange(old);
  EXPECT_EQ(g_steps,
            (std::vector<LPARAM>{4 << 16, 4 << 16 | 1, 4 << 16 | 2, 4 << 16 | 3, 4 << 16 | 4}));
  DestroyWindow(w);
}

// ---- line reader ----------------------------------------------------------------------------

TEST(BmpLineReader, RowsEqualTheWholeRead) {
  for (const char* name : {"im_bmp3_pal.bmp", "rle8_hand.bmp", "rgb565.bmp", "topdown_8.bmp",
                           "im_bmp3_24.bmp", "im_bmp3_1.bmp", "pbm_os2.bmp"}) {
    std::string data = ReadImageFile(name);
    Image whole;
    ASSERT_GT(Read(data, DIBALLOC_FORCE24, &whole), 0) << name;
    MemoryFile f(data, 3);
    DibResolution r{};
    LineReaderBlock block{f, 0, DIBALLOC_FORCE24, &r, nullptr, nullptr};
    ASSERT_EQ(BMP_ReadProcDIB(nullptr, READPROC_OPEN, &block, nullptr), 1) << name;
    LineReaderInfo info{};
    ASSERT_EQ(BMP_ReadProcDIB(nullptr, READPROC_INFO, &block, &info), 1);
    EXPECT_EQ(info.width, whole.header->biWidth);
    EXPECT_EQ(info.height, whole.header->biHeight);
    std::vector<BYTE> row(size_t(whole.Stride()));
    for (int y = info.height - 1; y >= 0; --y) {  // any order
      LineRequest req{y, row.data()};
      ASSERT_EQ(BMP_ReadProcDIB(nullptr, READPROC_LINE, &block, &req), 1);
      EXPECT_EQ(std::memcmp(row.data(), whole.bits + (info.height - 1 - y) * whole.Stride(),
                            size_t(3 * info.width)),
                0)
          << name << " row " << y;
    }
    LineRequest outside{info.height, row.data()};
    EXPECT_EQ(BMP_ReadProcDIB(nullptr, READPROC_LINE, &block, &outside), 0);
    EXPECT_EQ(BMP_ReadProcDIB(nullptr, READPROC_CLOSE, &block, nullptr), 1);
    EXPECT_EQ(block.context, nullptr);
    EXPECT_EQ(BMP_ReadProcDIB(nullptr, READPROC_CLOSE, &block, nullptr), 0);
  }
}

// A small run-length file declaring 9400 x 9400 pixels (265 MB as 24-bit rows): row 0 (from
// the bottom) is a run ended by an end of line, a delta skips 200 rows, row 201 holds three
// pixels, then the bitmap ends. The line reader keeps only the rows the data wrote: it opens
// and reads in a child whose data segment may grow by 64 MB only, and the other rows read 0.
TEST(BmpLineReader, RunLengthRowsFollowTheData) {
  std::string table(1024, '\0');
  std::memcpy(&table[4], "\x0a\x14\x1e", 3);  // index 1: blue 10, green 20, red 30
  std::memcpy(&table[8], "\x28\x32\x3c", 3);  // index 2
  const std::string data = std::string("\x05\x01\x00\x00\x00\x02\x00\xc8\x03\x02\x00\x01", 12);
  const std::string file = Bmp(9400, 9400, 8, BI_RLE8, table, data);
  // Run in a child whose data segment is limited.
  const auto child = [&] {
    unsigned long long kb = 0;
    if (FILE* status = fopen("/proc/self/status", "r")) {
      char line[256];
      while (fgets(line, sizeof line, status))
        if (std::sscanf(line, "VmData: %llu kB", &kb) == 1) break;
      fclose(status);
    }
    const rlim_t room = rlim_t(kb) * 1024 + (64u << 20);
    const rlimit limit{room, room};
    if (kb == 0 || setrlimit(RLIMIT_DATA, &limit) != 0) _exit(3);
    MemoryFile f(file);
    LineReaderBlock block{f, 0, DIBALLOC_FORCE24, nullptr, nullptr, nullptr};
    if (BMP_ReadProcDIB(nullptr, READPROC_OPEN, &block, nullptr) != 1) _exit(4);
    std::vector<BYTE> row(9400 * 3);
    auto line = [&](int y) {
      LineRequest req{9400 - 1 - y, row.data()};
      return BMP_ReadProcDIB(nullptr, READPROC_LINE, &block, &req) == 1;
    };
    const BYTE one[3] = {10, 20, 30}, two[3] = {40, 50, 60}, zero[3] = {};
    bool ok = line(0);
    for (int x = 0; ok && x < 9400; ++x) ok = std::memcmp(&row[3 * x], one, 3) == 0;
    ok = ok && line(201);
    for (int x = 0; ok && x < 9400; ++x) ok = std::memcmp(&row[3 * x], x < 3 ? two : zero, 3) == 0;
    for (int y : {1, 200, 202, 9399}) {
      ok = ok && line(y);
      for (int x = 0; ok && x < 9400; ++x) ok = row[3 * x] == 0 && row[3 * x + 2] == 0;
    }
    BMP_ReadProcDIB(nullptr, READPROC_CLOSE, &block, nullptr);
    _exit(ok ? 0 : 5);
  };
  EXPECT_EXIT(child(), ::testing::ExitedWithCode(0), "");
}

TEST(BmpLineReader, Refusals) {
  MemoryFile f(ReadImageFile("headerless_8.dib"), 5);
  LineReaderBlock block{f, 0, DIBALLOC_FORCE24, nullptr, nullptr, nullptr};
  EXPECT_EQ(BMP_ReadProcDIB(nullptr, READPROC_OPEN, &block, nullptr), 0);
  EXPECT_EQ(f.Position(), 5u);
  MemoryFile g(ReadImageFile("im_bmp3_24.bmp"));
  LineReaderBlock wrongFlags{g, 0, 0, nullptr, nullptr, nullptr};
  EXPECT_EQ(BMP_ReadProcDIB(nullptr, READPROC_OPEN, &wrongFlags, nullptr), 0);
  EXPECT_EQ(BMP_ReadProcDIB(nullptr, 4, &wrongFlags, nullptr), 0);
  EXPECT_EQ(BMP_ReadProcDIB(nullptr, READPROC_OPEN, nullptr, nullptr), 0);
}

}  // namespace

}  // namespace bmpcodec_test
