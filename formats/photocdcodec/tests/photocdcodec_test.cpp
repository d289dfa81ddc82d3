// The Photo CD reader on packs built here (known planes, residual layers of a two-code table,
// the rotation codes) and on packs written by ImageMagick, read back by ImageMagick and Pillow.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include <windows.h>

#include "image_files.h"
#include "photocdcodec.h"
#include "python_oracle.h"

namespace photocdcodec_test {  // one unity batch may hold several test files

using suitetest::MemoryFile;

namespace {

constexpr size_t kSector = 2048;

struct Image {
  BITMAPINFOHEADER* header = nullptr;
  BYTE* bits = nullptr;
  ~Image() { DIB_Free(header, bits); }
  int Width() const { return header->biWidth; }
  int Height() const { return header->biHeight; }
  // Blue, green, red of the pixel at column x of row y counted from the top.
  const BYTE* At(int x, int y) const {
    return bits + size_t(Height() - 1 - y) * DIB_GetLineLength(header, 0) + 3 * size_t(x);
  }
  std::string Raw() const {
    return std::string(reinterpret_cast<const char*>(bits),
                       size_t(DIB_GetLineLength(header, 0)) * size_t(Height()));
  }
  std::string TopDownRgb() const {
    std::string out;
    for (int y = 0; y < Height(); ++y)
      for (int x = 0; x < Width(); ++x)
        out += {char(At(x, y)[2]), char(At(x, y)[1]), char(At(x, y)[0])};
    return out;
  }
};

// A base picture of w x h in row pairs, luma from `luma`, chroma constant.
template <class F>
std::string Base(int w, int h, F luma, BYTE c1 = 156, BYTE c2 = 137) {
  std::string out;
  for (int p = 0; p < h / 2; ++p) {
    for (int r = 0; r < 2; ++r)
      for (int x = 0; x < w; ++x) out += char(luma(x, 2 * p + r));
    out += std::string(size_t(w / 2), char(c1));
    out += std::string(size_t(w / 2), char(c2));
  }
  return out;
}

void Put(std::string& file, size_t sector, const std::string& bytes) {
  size_t at = sector * kSector;
  if (file.size() < at + bytes.size()) file.resize(at + bytes.size(), '\0');
  file.replace(at, bytes.size(), bytes);
}

// An image pack: "PCD" in sector 1 with the rotation code, and the three base pictures.
template <class F>
std::string Pack(F luma3, int rotation = 0, BYTE level1 = 40, BYTE level2 = 80) {
  std::string file(kSector * 2, '\0');
  file.replace(kSector, 7, "PCD_IPI");
  file[kSector + 1538] = char(rotation);
  Put(file, 4, Base(192, 128, [&](int, int) { return level1; }));
  Put(file, 23, Base(384, 256, [&](int, int) { return level2; }));
  Put(file, 96, Base(768, 512, luma3));
  return file;
}

// Bits written most significant first.
struct Bits {
  std::string bytes;
  int used = 0;  // bits of the last byte
  void Add(uint32_t value, int n) {
    for (int i = n - 1; i >= 0; --i) {
      if (used == 0) bytes += '\0';
      if (value >> i & 1) bytes.back() = char(bytes.back() | (0x80 >> used));
      used = (used + 1) & 7;
    }
  }
  void Row(int plane, int row) {
    Add(0xFFFFFE, 24);  // 23 one bits, a zero
    Add(uint32_t(plane) << 14 | uint32_t(row) << 1, 16);
  }
};

// A residual layer with `tables` copies of the two-code table {0 -> -128, 10 -> +127} and
// the rows of `bits`, ended by a row beyond every layer; padded to whole sectors.
std::string Layer(int tables, Bits bits) {
  std::string out;
  for (int t = 0; t < tables; ++t) out += std::string("\x01\x00\x00\x00\x80\x01\x80\x00\x7F", 9);
  bits.Row(0, 0x1FFF);
  out += bits.bytes + std::string(16, '\0');
  out.resize((out.size() + kSector - 1) / kSector * kSector, '\0');
  return out;
}

void Codes(Bits& b, int n, bool minus) {
  for (int i = 0; i < n; ++i) minus ? b.Add(0, 1) : b.Add(2, 2);
}

int ReadPack(const std::string& data, int level, int orientation, Image* img, DWORD prefix = 0) {
  MemoryFile f(data, prefix);
  PcdFileParam p{level, orientation, {0, 0}};
  int r = PCD_ReadDIB(nullptr, f, nullptr, &p, &img->header, &img->bits);
  if (r <= 0) {
    EXPECT_EQ(f.Position(), prefix);
  }
  return r;
}

bool Gray(const BYTE* p, int v) { return p[0] == v && p[1] == v && p[2] == v; }

// ---- levels, positions and orientations ---------------------------------------------------------

TEST(PcdRead, LevelsReadTheirBasePictures) {
  std::string pack = Pack([](int, int) { return BYTE(120); });
  struct Case {
    int level, w, h;
  } cases[] = {{1, 192, 128}, {2, 384, 256}, {3, 768, 512}, {0, 768, 512}, {9, 768, 512}};
  std::vector<int> grays;
  for (const Case& c : cases) {
    Image img;
    ASSERT_EQ(ReadPack(pack, c.level, PCDORIENT_ASSTORED, &img, 5), 24) << c.level;
    EXPECT_EQ(img.Width(), c.w);
    EXPECT_EQ(img.Height(), c.h);
    EXPECT_EQ(img.header->biBitCount, 24);
    const BYTE* p = img.At(c.w - 1, c.h - 1);
    EXPECT_TRUE(Gray(p, p[0]) && Gray(img.At(0, 0), p[0])) << c.level;
    grays.push_back(p[0]);
  }
  EXPECT_LT(grays[0], grays[1]);  // luma 40, 80, 120 from sectors 4, 23 and 96
  EXPECT_LT(grays[1], grays[2]);
  EXPECT_EQ(grays[2], grays[3]);
}

TEST(PcdRead, OrientationsTurnTheStoredPicture) {
  auto luma = [](int x, int y) { return BYTE(x * 7 + y * 13); };
  Image stored;
  ASSERT_EQ(ReadPack(Pack(luma), 3, PCDORIENT_ASSTORED, &stored), 24);
  // Clockwise: output row y, column x from stored row H-1-x, column y.
  auto clockwise = [&](const Image& img) {
    ASSERT_EQ(img.Width(), 512);
    ASSERT_EQ(img.Height(), 768);
    for (int y : {0, 1, 300, 767})
      for (int x : {0, 2, 257, 511})
        ASSERT_EQ(0, memcmp(img.At(x, y), stored.At(y, 511 - x), 3)) << x << "," << y;
  };
  auto anticlockwise = [&](const Image& img) {
    ASSERT_EQ(img.Width(), 512);
    ASSERT_EQ(img.Height(), 768);
    for (int y : {0, 1, 300, 767})
      for (int x : {0, 2, 257, 511})
        ASSERT_EQ(0, memcmp(img.At(x, y), stored.At(767 - y, x), 3)) << x << "," << y;
  };
  Image a, b, c, d;
  ASSERT_EQ(ReadPack(Pack(luma), 3, PCDORIENT_CLOCKWISE, &a), 24);
  clockwise(a);
  ASSERT_EQ(ReadPack(Pack(luma), 3, PCDORIENT_ANTICLOCKWISE, &b), 24);
  anticlockwise(b);
  ASSERT_EQ(ReadPack(Pack(luma, 1), 3, PCDORIENT_FROMFILE, &c), 24);  // code 1: anticlockwise
  anticlockwise(c);
  ASSERT_EQ(ReadPack(Pack(luma, 3), 3, PCDORIENT_FROMFILE, &d), 24);  // code 3: clockwise
  clockwise(d);
  for (int code : {0, 2}) {  // upright, and upside down (not corrected)
    Image e;
    ASSERT_EQ(ReadPack(Pack(luma, code), 3, PCDORIENT_FROMFILE, &e), 24);
    EXPECT_EQ(e.TopDownRgb(), stored.TopDownRgb());
  }
  Image f;  // any other orientation keeps the picture as stored; the rotation code is unused
  ASSERT_EQ(ReadPack(Pack(luma, 1), 3, 7, &f), 24);
  EXPECT_EQ(f.TopDownRgb(), stored.TopDownRgb());
}

TEST(PcdRead, ColourConversionAndSoftClip) {
  // Luma 255 with neutral chroma sums to 346: white. Luma 0 with C1 = 0 lies below 0: blue 0.
  std::string pack(kSector * 2, '\0');
  pack.replace(kSector, 3, "PCD");
  Put(pack, 4, Base(192, 128, [](int, int) { return BYTE(255); }));
  Image white;
  ASSERT_EQ(ReadPack(pack, 1, 1, &white), 24);
  EXPECT_TRUE(Gray(white.At(5, 5), 255));
  Put(pack, 4,
      Base(
          192, 128, [](int, int) { return BYTE(0); }, 0, 137));
  Image dark;
  ASSERT_EQ(ReadPack(pack, 1, 1, &dark), 24);
  EXPECT_EQ(dark.At(5, 5)[0], 0);
  EXPECT_GT(dark.At(5, 5)[1], 0);  // green rises as blue's chroma falls
}

TEST(PcdRead, RefusalsRestoreThePosition) {
  Image img;
  EXPECT_EQ(ReadPack(std::string(3000, 'P'), 3, 1, &img, 7), 0);  // sector 1 cut short
  std::string notPcd(kSector * 400, '\0');
  EXPECT_EQ(ReadPack(notPcd, 3, 1, &img, 7), 0);
  std::string pack = Pack([](int, int) { return BYTE(9); });
  EXPECT_EQ(ReadPack(pack.substr(0, 97 * kSector), 3, 1, &img, 7), 0);  // base cut short
  EXPECT_EQ(img.header, nullptr);
  EXPECT_EQ(img.bits, nullptr);
  std::string overview = notPcd;  // "PCD_OPA" in sector 0 stands for the "PCD" of sector 1
  overview.replace(0, 7, "PCD_OPA");
  Put(overview, 96, Base(768, 512, [](int, int) { return BYTE(9); }));
  EXPECT_EQ(ReadPack(overview, 3, 1, &img, 7), 24);
  EXPECT_EQ(PCD_Read(nullptr, nullptr, nullptr), 0);
}

// ---- residual layers ----------------------------------------------------------------------------

// Base luma 100 over the top half, 200 below; 4Base rows 0 (one code more than the row),
// 2 (+127 on 100), 600 (+127 on 200) and a first-chroma row 20.
std::string ResidualPack(int tables4, bool plane1 = false) {
  std::string pack = Pack([](int, int y) { return BYTE(y < 256 ? 100 : 200); });
  Bits b;
  b.Row(0, 0);
  Codes(b, 1537, true);
  b.Row(0, 2);
  Codes(b, 1536, false);
  b.Row(0, 600);
  Codes(b, 1536, false);
  b.Row(2, 20);
  Codes(b, 768, false);
  if (plane1) b.Row(1, 30);
  std::string layer4 = Layer(tables4, b);
  Put(pack, 388, layer4);
  Bits c;
  c.Row(0, 10);
  Codes(c, 3072, true);
  c.Row(3, 40);
  Codes(c, 1536, false);
  Put(pack, 388 + layer4.size() / kSector + 12, Layer(3, c));
  return pack;
}

TEST(PcdResidual, FourBaseRowsAddTheirValues) {
  Image img;
  ASSERT_EQ(ReadPack(ResidualPack(1), PCDRES_4BASE, 1, &img), 24);
  ASSERT_EQ(img.Width(), 1536);
  ASSERT_EQ(img.Height(), 1024);
  Image plain;  // the same planes without the layers
  std::string bare = ResidualPack(1).substr(0, 388 * kSector);
  ASSERT_EQ(ReadPack(bare, PCDRES_4BASE, 1, &plain), 24);
  for (int x : {0, 700, 1535}) {
    EXPECT_TRUE(Gray(img.At(x, 0), 0)) << x;      // -128 on 100
    EXPECT_TRUE(Gray(img.At(x, 600), 255)) << x;  // +127 on 200
    EXPECT_GT(img.At(x, 2)[0], plain.At(x, 2)[0] + 100);
    EXPECT_EQ(0, memcmp(img.At(x, 40), plain.At(x, 40), 3)) << x;  // the chroma row is skipped
  }
  EXPECT_TRUE(Gray(img.At(0, 1), 0));  // the code past row 0's end lands on row 1
  EXPECT_EQ(0, memcmp(img.At(1, 1), plain.At(1, 1), 3));
}

TEST(PcdResidual, SixteenBaseAppliesChromaRowsWithThreeTables) {
  Image img;
  ASSERT_EQ(ReadPack(ResidualPack(3), PCDRES_16BASE, 1, &img), 24);
  ASSERT_EQ(img.Width(), 3072);
  ASSERT_EQ(img.Height(), 2048);
  for (int x : {0, 1000, 1535}) {
    EXPECT_TRUE(Gray(img.At(x, 10), 0)) << x;      // a 16Base luma row
    EXPECT_TRUE(Gray(img.At(x, 1200), 255)) << x;  // 4Base row 600, enlarged to 1200
    EXPECT_EQ(img.At(x, 40)[0], 255) << x;         // 4Base first chroma row: blue
    EXPECT_EQ(img.At(x, 40)[2], 255) << x;         // 16Base second chroma row: red
    EXPECT_LT(img.At(x, 200)[0], 200) << x;
    EXPECT_LT(img.At(x, 200)[2], 200) << x;
  }
}

TEST(PcdResidual, SixteenBaseAfterAFailedFourBasePassReadsFourBase) {
  // A row naming plane 1 ends the 4Base pass with failure; rows before it stay applied.
  for (int level : {PCDRES_4BASE, PCDRES_16BASE}) {
    Image img;
    ASSERT_EQ(ReadPack(ResidualPack(3, true), level, PCDORIENT_CLOCKWISE, &img), 24);
    EXPECT_EQ(img.Width(), 1024);
    EXPECT_EQ(img.Height(), 1536);
    EXPECT_TRUE(Gray(img.At(1023, 5), 0));  // stored row 0, turned
  }
}

TEST(PcdResidual, BadTablesEndTheLayer) {
  // Code lengths above 16, and tables running past the sector, leave the interpolated picture.
  std::string bare = ResidualPack(1).substr(0, 388 * kSector);
  Image plain;
  ASSERT_EQ(ReadPack(bare, PCDRES_4BASE, 1, &plain), 24);
  for (std::string tables :
       {std::string("\x00\x1F\x00\x00\x80", 5), std::string("\x00\xFF\x00\x00\x80", 5),
        std::string(kSector, '\xFF')}) {
    std::string pack = ResidualPack(1);
    pack.replace(388 * kSector, tables.size(), tables);
    Image img;
    ASSERT_EQ(ReadPack(pack, PCDRES_4BASE, 1, &img), 24);
    EXPECT_TRUE(img.Raw() == plain.Raw());
  }
}

// ---- progress -------------------------------------------------------------------------------

std::vector<LPARAM> g_steps;
LRESULT CALLBACK Recorder(HWND w, UINT m, WPARAM wp, LPARAM lp) {
  if (m == RegisterWindowMessageA("IPD_Progress")) g_steps.push_back(lp);
  return DefWindowProcA(w, m, wp, lp);
}

TEST(PcdRead, ProgressStepsOfTenRows) {
  WNDCLASSA wc{};
  wc.lpfnWndProc = Recorder;
  wc.lpszClassName = "PcdProgressRecorder";
  RegisterClassA(&wc);
  HWND w =
      CreateWindowA("PcdProgressRecorder", "", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(w, nullptr);
  g_steps.clear();
  MemoryFile f(Pack([](int, int) { return BYTE(1); }));
  Image img;
  ASSERT_EQ(PCD_ReadDIB(w, f, nullptr, nullptr, &img.header, &img.bits), 24);
  // 512 rows in range 50: 10 rows a step, 52 steps (51 x 10 < 512), closed by (52, 52).
  std::vector<LPARAM> want;
  for (int s = 0; s <= 51; ++s) want.push_back(52 << 16 | s);
  want.push_back(52 << 16 | 52);
  EXPECT_EQ(g_steps, want);
  DestroyWindow(w);
}

// ---- overview files -----------------------------------------------------------------------------

TEST(PcdOverview, CountsAndReadsPicturesBySector) {
  std::string file(kSector * 2, '\0');
  file.replace(0, 7, "PCD_OPA");
  file[10] = 0x00;
  file[11] = 0x64;  // 100 pictures
  Put(file, 5,
      Base(
          192, 128, [](int x, int y) { return BYTE(x + y); }, 100, 200));
  Put(file, 1787, Base(192, 128, [](int, int) { return BYTE(255); }));
  MemoryFile f(file, 3);
  EXPECT_EQ(PCDO_GetImageCount(f), 100);
  EXPECT_EQ(f.Position(), 3u);
  Image last, first, none;
  ASSERT_EQ(PCDO_ReadDIB(nullptr, f, 99, nullptr, &last.header, &last.bits), 24);
  EXPECT_EQ(last.Width(), 192);
  EXPECT_EQ(last.Height(), 128);
  EXPECT_TRUE(Gray(last.At(100, 100), 255));
  kqSetFilePosMem(f, 3);
  EXPECT_EQ(PCDO_ReadDIB(nullptr, f, 100, nullptr, &none.header, &none.bits), 0);
  EXPECT_EQ(PCDO_ReadDIB(nullptr, f, -1, nullptr, &none.header, &none.bits), 0);
  EXPECT_EQ(none.header, nullptr);
  EXPECT_EQ(f.Position(), 3u);
  ASSERT_EQ(PCDO_ReadDIB(nullptr, f, 0, nullptr, &first.header, &first.bits), 24);
  kqSetFilePosMem(f, 3);
  PcdoReadRequest turned{PCDORIENT_CLOCKWISE, nullptr, nullptr};
  ASSERT_EQ(PCDO_Read(nullptr, f, 0, &turned), 24);
  Image t;
  t.header = turned.header;
  t.bits = turned.bits;
  EXPECT_EQ(t.Width(), 128);
  EXPECT_EQ(0, memcmp(t.At(0, 0), first.At(0, 127), 3));
  // An image pack has no count of its own, and the overview reader takes it from sector 0.
  MemoryFile pack(Pack([](int, int) { return BYTE(1); }));
  EXPECT_EQ(PCDO_GetImageCount(pack), 0);
  EXPECT_EQ(PCDO_ReadDIB(nullptr, pack, 0, nullptr, &none.header, &none.bits), 0);
  MemoryFile tiny(std::string(100, 'x'));
  EXPECT_EQ(PCDO_GetImageCount(tiny), 0);
}

// ---- ImageMagick's packs ------------------------------------------------------------------------

TEST(PcdRead, ImageMagickPacksMatchImageMagickAndPillow) {
  // A smooth picture written by ImageMagick; its reads at three sizes and Pillow's Base read
  // follow, each an RGB block, behind the pack.
  const char* code =
      "import io, os, subprocess, tempfile\n"
      "import numpy as np\n"
      "from PIL import Image\n"
      "def answer(d):\n"
      "  y, x = np.mgrid[0:512, 0:768]\n"
      "  a = np.dstack([x * 255 // 767, y * 255 // 511, (x + y) * 255 // 1278]).astype('uint8')\n"
      "  t = tempfile.mkdtemp()\n"
      "  Image.fromarray(a).save(t + '/x.ppm')\n"
      "  subprocess.run(['convert', t + '/x.ppm', t + '/x.pcd'], check=True)\n"
      "  out = open(t + '/x.pcd', 'rb').read()\n"
      "  for s in ['192x128', '384x256', '768x512']:\n"
      "    subprocess.run(['convert', '-size', s, t + '/x.pcd', t + '/o.ppm'], check=True)\n"
      "    out += Image.open(t + '/o.ppm').convert('RGB').tobytes()\n"
      "  out += Image.open(t + '/x.pcd').convert('RGB').tobytes()\n"
      "  return out\n";
  std::vector<std::optional<std::string>> answers;
  if (!suitetest::PythonTable(code, {"x"}, &answers) || !answers[0])
    GTEST_SKIP() << "python3, numpy, Pillow or ImageMagick not available";
  const std::string& all = *answers[0];
  const size_t packSize = 385 * kSector;
  ASSERT_GT(all.size(), packSize);
  const std::string pack = all.substr(0, packSize);
  size_t at = packSize;
  // ImageMagick's YCC matrix lies further from ours than Pillow's.
  struct Ref {
    int level, w, h;
    double mean;
    int worst;
  } refs[] = {
      {1, 192, 128, 30, 64}, {2, 384, 256, 30, 64}, {3, 768, 512, 30, 64}, {3, 768, 512, 12, 40}};
  for (const Ref& r : refs) {
    Image img;
    ASSERT_EQ(ReadPack(pack, r.level, PCDORIENT_FROMFILE, &img), 24);
    ASSERT_EQ(img.Width(), r.w);
    std::string ours = img.TopDownRgb(), theirs = all.substr(at, size_t(r.w) * r.h * 3);
    at += theirs.size();
    ASSERT_EQ(ours.size(), theirs.size());
    double sum = 0;
    int worst = 0;
    for (size_t i = 0; i < ours.size(); ++i) {
      int d = std::abs(int(BYTE(ours[i])) - int(BYTE(theirs[i])));
      sum += d;
      worst = std::max(worst, d);
    }
    EXPECT_LT(sum / double(ours.size()), r.mean) << r.level;
    EXPECT_LT(worst, r.worst) << r.level;
  }
}

}  // namespace

}  // namespace photocdcodec_test
