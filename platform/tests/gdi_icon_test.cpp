// Icon drawing: DrawIcon / DrawIconEx (AND mask then XOR image, stretched, one part alone,
// flicker-free over a brush), GetIconInfo / CreateIconIndirect / CopyIcon, the standard icons;
// icons from resource data (CreateIconFromResourceEx, LookupIconIdFromDirectoryEx, LoadIconA
// and LoadImageA with a module's icons), checked against Pillow's reading of .ico files.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include <windows.h>
#include "child_process.h"

namespace gdi_icon_test {  // one unity batch may hold several test files

namespace {

const COLORREF kBack = RGB(10, 100, 200);

// A 4 x 2 icon, 24 bits per pixel: every mask/image combination that matters.
struct Px {
  int mask;
  COLORREF image;
};
const Px kPixels[2][4] = {
    {{1, RGB(0, 0, 0)}, {1, RGB(255, 255, 255)}, {0, RGB(12, 34, 56)}, {1, RGB(255, 0, 0)}},
    {{0, RGB(0, 0, 0)}, {0, RGB(255, 255, 255)}, {1, RGB(0, 0, 0)}, {0, RGB(0, 255, 0)}},
};

// What the platform gives: the background ANDed with the mask, then XORed with the image.
COLORREF Expected(const Px& p, COLORREF back) { return (p.mask ? back : 0) ^ p.image; }

HICON MakeTestIcon() {
  BYTE andBits[2 * 2] = {0};  // WORD-aligned rows
  BYTE xorBits[12 * 2] = {0};
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 4; ++x) {
      const Px& p = kPixels[y][x];
      if (p.mask) andBits[y * 2] |= BYTE(0x80 >> x);
      BYTE* c = xorBits + y * 12 + x * 3;  // blue, green, red
      c[0] = GetBValue(p.image);
      c[1] = GetGValue(p.image);
      c[2] = GetRValue(p.image);
    }
  return CreateIcon(nullptr, 4, 2, 1, 24, andBits, xorBits);
}

class IconDraw : public ::testing::Test {
 protected:
  void SetUp() override {
    dc = CreateCompatibleDC(nullptr);
    bmp = CreateBitmap(40, 40, 1, 32, nullptr);
    old = SelectObject(dc, bmp);
    Fill(kBack);
  }
  void TearDown() override {
    SelectObject(dc, old);
    DeleteObject(bmp);
    DeleteDC(dc);
  }
  void Fill(COLORREF c) {
    HBRUSH br = CreateSolidBrush(c);
    RECT r = {0, 0, 40, 40};
    FillRect(dc, &r, br);
    DeleteObject(br);
  }
  HDC dc = nullptr;
  HBITMAP bmp = nullptr;
  HGDIOBJ old = nullptr;
};

TEST_F(IconDraw, MaskThenImageGivesExactPixels) {
  HICON icon = MakeTestIcon();
  ASSERT_NE(icon, nullptr);
  ASSERT_TRUE(DrawIconEx(dc, 3, 5, icon, 0, 0, 0, nullptr, DI_NORMAL));
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 4; ++x)
      EXPECT_EQ(GetPixel(dc, 3 + x, 5 + y), Expected(kPixels[y][x], kBack)) << x << "," << y;
  // Transparent, inverted and opaque are what the table gives.
  EXPECT_EQ(GetPixel(dc, 3, 5), kBack);
  EXPECT_EQ(GetPixel(dc, 4, 5), RGB(245, 155, 55));
  EXPECT_EQ(GetPixel(dc, 5, 5), RGB(12, 34, 56));
  // Nothing outside the icon is touched.
  EXPECT_EQ(GetPixel(dc, 2, 5), kBack);
  EXPECT_EQ(GetPixel(dc, 7, 5), kBack);
  EXPECT_EQ(GetPixel(dc, 3, 7), kBack);

  // DrawIcon is the same at the icon's own size.
  Fill(kBack);
  ASSERT_TRUE(DrawIcon(dc, 0, 0, icon));
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 4; ++x) EXPECT_EQ(GetPixel(dc, x, y), Expected(kPixels[y][x], kBack));
  EXPECT_TRUE(DestroyIcon(icon));
}

TEST_F(IconDraw, StretchedAndPartsAlone) {
  HICON icon = MakeTestIcon();
  ASSERT_NE(icon, nullptr);
  // Three times as wide, twice as tall: every source pixel becomes a 3 x 2 block.
  ASSERT_TRUE(DrawIconEx(dc, 1, 1, icon, 12, 4, 0, nullptr, DI_NORMAL));
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 12; ++x)
      EXPECT_EQ(GetPixel(dc, 1 + x, 1 + y), Expected(kPixels[y / 2][x / 3], kBack))
          << x << "," << y;
  EXPECT_EQ(GetPixel(dc, 13, 1), kBack);
  EXPECT_EQ(GetPixel(dc, 1, 5), kBack);

  struct Case {
    UINT flags;
    COLORREF (*want)(const Px&);
  } cases[] = {
      {DI_MASK, [](const Px& p) -> COLORREF { return p.mask ? RGB(255, 255, 255) : RGB(0, 0, 0); }},
      {DI_IMAGE, [](const Px& p) -> COLORREF { return p.image; }},
  };
  for (const Case& c : cases) {
    Fill(kBack);
    ASSERT_TRUE(DrawIconEx(dc, 0, 0, icon, 0, 0, 0, nullptr, c.flags));
    for (int y = 0; y < 2; ++y)
      for (int x = 0; x < 4; ++x)
        EXPECT_EQ(GetPixel(dc, x, y), c.want(kPixels[y][x])) << c.flags << ":" << x << "," << y;
  }

  // Flicker-free drawing: transparent pixels show the brush, not what was there.
  Fill(kBack);
  HBRUSH br = CreateSolidBrush(RGB(0, 200, 0));
  ASSERT_TRUE(DrawIconEx(dc, 0, 0, icon, 0, 0, 0, br, DI_NORMAL));
  DeleteObject(br);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 4; ++x)
      EXPECT_EQ(GetPixel(dc, x, y), Expected(kPixels[y][x], RGB(0, 200, 0)));

  EXPECT_FALSE(DrawIconEx(dc, 0, 0, icon, 0, 0, 0, nullptr, 0));
  EXPECT_TRUE(DestroyIcon(icon));
  EXPECT_FALSE(DrawIconEx(dc, 0, 0, icon, 0, 0, 0, nullptr, DI_NORMAL));
  EXPECT_FALSE(DrawIcon(dc, 0, 0, nullptr));
}

TEST_F(IconDraw, IconInfoRoundTripsAndCopies) {
  HICON icon = MakeTestIcon();
  ASSERT_NE(icon, nullptr);
  ICONINFO ii{};
  ASSERT_TRUE(GetIconInfo(icon, &ii));
  EXPECT_TRUE(ii.fIcon);
  ASSERT_NE(ii.hbmMask, nullptr);
  ASSERT_NE(ii.hbmColor, nullptr);
  BITMAP bm{};
  ASSERT_TRUE(GetObjectA(ii.hbmMask, sizeof bm, &bm));
  EXPECT_EQ(bm.bmWidth, 4);
  EXPECT_EQ(bm.bmHeight, 2);
  EXPECT_EQ(bm.bmBitsPixel, 1);
  // The copies hold the mask and the image.
  HDC mem = CreateCompatibleDC(nullptr);
  HGDIOBJ prev = SelectObject(mem, ii.hbmColor);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 4; ++x) EXPECT_EQ(GetPixel(mem, x, y), kPixels[y][x].image);
  SelectObject(mem, ii.hbmMask);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 4; ++x)
      EXPECT_EQ(GetPixel(mem, x, y), kPixels[y][x].mask ? RGB(255, 255, 255) : RGB(0, 0, 0));
  SelectObject(mem, prev);
  DeleteDC(mem);

  HICON rebuilt = CreateIconIndirect(&ii);
  HICON copy = CopyIcon(icon);
  DeleteObject(ii.hbmMask);
  DeleteObject(ii.hbmColor);
  ASSERT_NE(rebuilt, nullptr);
  ASSERT_NE(copy, nullptr);
  EXPECT_TRUE(DestroyIcon(icon));  // the copies stand alone
  for (HICON h : {rebuilt, copy}) {
    Fill(kBack);
    ASSERT_TRUE(DrawIcon(dc, 0, 0, h));
    for (int y = 0; y < 2; ++y)
      for (int x = 0; x < 4; ++x) EXPECT_EQ(GetPixel(dc, x, y), Expected(kPixels[y][x], kBack));
    EXPECT_TRUE(DestroyIcon(h));
  }

  // A monochrome icon: no colour bitmap, the image below the mask.
  BYTE andBits[2] = {0xF0, 0}, xorBits[2] = {0xCC, 0};  // 8 x 1
  HICON mono = CreateIcon(nullptr, 8, 1, 1, 1, andBits, xorBits);
  ASSERT_NE(mono, nullptr);
  ASSERT_TRUE(GetIconInfo(mono, &ii));
  EXPECT_EQ(ii.hbmColor, nullptr);
  ASSERT_TRUE(GetObjectA(ii.hbmMask, sizeof bm, &bm));
  EXPECT_EQ(bm.bmHeight, 2);
  HICON monoCopy = CreateIconIndirect(&ii);
  DeleteObject(ii.hbmMask);
  ASSERT_NE(monoCopy, nullptr);
  Fill(kBack);
  ASSERT_TRUE(DrawIcon(dc, 0, 0, monoCopy));
  for (int x = 0; x < 8; ++x) {
    COLORREF base = (0xF0 >> (7 - x)) & 1 ? kBack : 0;
    COLORREF img = (0xCC >> (7 - x)) & 1 ? RGB(255, 255, 255) : 0;
    EXPECT_EQ(GetPixel(dc, x, 0), base ^ img) << x;
  }
  EXPECT_TRUE(DestroyIcon(mono));
  EXPECT_TRUE(DestroyIcon(monoCopy));
  EXPECT_FALSE(GetIconInfo(nullptr, &ii));
  ICONINFO none{};
  EXPECT_EQ(CreateIconIndirect(&none), nullptr);
}

// The standard icons' pictures: a few pixels that identify each one, over grey.
TEST_F(IconDraw, StandardIconsArePictures) {
  auto isRed = [](COLORREF c) {
    return GetRValue(c) >= 192 && GetGValue(c) <= 64 && GetBValue(c) <= 64;
  };
  auto isBlue = [](COLORREF c) { return GetBValue(c) >= 160 && GetRValue(c) <= 64; };
  const COLORREF grey = RGB(128, 128, 128);
  struct Probe {
    LPCSTR id;
    int x, y;
    std::function<bool(COLORREF)> ok;
  } probes[] = {
      {IDI_HAND, 16, 4, isRed},
      {IDI_HAND, 16, 16, [](COLORREF c) { return c == RGB(255, 255, 255); }},
      {IDI_QUESTION, 5, 16, [](COLORREF c) { return c == RGB(255, 255, 255); }},
      {IDI_QUESTION, 15, 9, isBlue},
      {IDI_EXCLAMATION, 16, 27,
       [](COLORREF c) { return GetRValue(c) > 200 && GetGValue(c) > 180 && GetBValue(c) < 64; }},
      {IDI_EXCLAMATION, 15, 13, [](COLORREF c) { return c == RGB(0, 0, 0); }},
      {IDI_ASTERISK, 5, 16, [](COLORREF c) { return c == RGB(255, 255, 255); }},
      {IDI_ASTERISK, 15, 9, isBlue},
      {IDI_APPLICATION, 16, 20, [](COLORREF c) { return c == RGB(255, 255, 255); }},
  };
  for (const Probe& p : probes) {
    Fill(grey);
    HICON icon = LoadIconA(nullptr, p.id);
    ASSERT_NE(icon, nullptr);
    int w = 0, h = 0;
    ASSERT_TRUE(PfGetIconSize(icon, &w, &h, nullptr));
    EXPECT_EQ(w, 32);
    EXPECT_EQ(h, 32);
    ASSERT_TRUE(DrawIcon(dc, 0, 0, icon));
    EXPECT_TRUE(p.ok(GetPixel(dc, p.x, p.y)))
        << reinterpret_cast<uintptr_t>(p.id) << " at " << p.x << "," << p.y;
    EXPECT_EQ(GetPixel(dc, 0, 0), grey);  // the corners are transparent
    EXPECT_EQ(GetPixel(dc, 31, 0), grey);
  }
}

// ---- icons from resource data -----------------------------------------------------------------

// One icon picture as a test describes it: size, depth, colour-table entries (0: all), seed.
struct PictureSpec {
  int width, height, bits, used;
  unsigned seed;
};

// A picture's bytes as an RT_ICON resource (and an .ico file) holds them, with the mask bit and
// colour of every pixel (top row first) that the bytes stand for.
struct Picture {
  PictureSpec spec;
  std::vector<BYTE> bytes;
  std::vector<int> mask;
  std::vector<COLORREF> colour;
};

void Put16(std::vector<BYTE>& v, size_t at, unsigned x) {
  v[at] = BYTE(x);
  v[at + 1] = BYTE(x >> 8);
}
void Put32(std::vector<BYTE>& v, size_t at, uint32_t x) {
  Put16(v, at, x & 0xFFFF);
  Put16(v, at + 2, x >> 16);
}

Picture MakePicture(const PictureSpec& s) {
  Picture p;
  p.spec = s;
  unsigned state = s.seed * 2654435761u + 12345u;
  auto next = [&state] {
    state = state * 1103515245u + 12345u;
    return (state >> 16) & 0x7FFF;
  };
  size_t colours = s.bits <= 8 ? (s.used ? size_t(s.used) : size_t(1) << s.bits) : 0;
  size_t xorStride = ((size_t(s.width) * s.bits + 31) / 32) * 4;
  size_t andStride = ((size_t(s.width) + 31) / 32) * 4;
  size_t xorStart = 40 + colours * 4, andStart = xorStart + xorStride * s.height;
  p.bytes.assign(andStart + andStride * s.height, 0);
  Put32(p.bytes, 0, 40);
  Put32(p.bytes, 4, uint32_t(s.width));
  Put32(p.bytes, 8, uint32_t(2 * s.height));
  Put16(p.bytes, 12, 1);
  Put16(p.bytes, 14, unsigned(s.bits));
  Put32(p.bytes, 32, uint32_t(s.bits <= 8 ? s.used : 0));
  std::vector<COLORREF> table(colours);
  for (size_t i = 0; i < colours; ++i) {
    table[i] = RGB(next() & 0xFF, next() & 0xFF, next() & 0xFF);
    BYTE* q = p.bytes.data() + 40 + i * 4;
    q[0] = GetBValue(table[i]);
    q[1] = GetGValue(table[i]);
    q[2] = GetRValue(table[i]);
  }
  p.mask.resize(size_t(s.width) * s.height);
  p.colour.resize(p.mask.size());
  for (int y = 0; y < s.height; ++y) {
    BYTE* c = p.bytes.data() + xorStart + size_t(s.height - 1 - y) * xorStride;
    BYTE* a = p.bytes.data() + andStart + size_t(s.height - 1 - y) * andStride;
    for (int x = 0; x < s.width; ++x) {
      size_t i = size_t(y) * s.width + x;
      p.mask[i] = next() % 4 == 0;  // a quarter of the pixels shows the background
      if (p.mask[i]) a[x / 8] |= BYTE(0x80 >> (x % 8));
      if (s.bits <= 8) {
        unsigned index = next() % colours;
        p.colour[i] = table[index];
        int shift = 8 - s.bits - (x * s.bits) % 8;
        c[x * s.bits / 8] |= BYTE(index << shift);
      } else {
        p.colour[i] = RGB(next() & 0xFF, next() & 0xFF, next() & 0xFF);
        BYTE* q = c + x * (s.bits / 8);
        q[0] = GetBValue(p.colour[i]);
        q[1] = GetGValue(p.colour[i]);
        q[2] = GetRValue(p.colour[i]);
        if (s.bits == 32) q[3] = p.mask[i] ? 0 : 255;  // alpha that agrees with the mask
      }
    }
  }
  return p;
}

// The picture as an .ico file: directory of one entry, then the picture.
std::vector<BYTE> IcoFile(const Picture& p) {
  std::vector<BYTE> f(6 + 16, 0);
  Put16(f, 2, 1);
  Put16(f, 4, 1);
  f[6] = BYTE(p.spec.width & 0xFF);
  f[7] = BYTE(p.spec.height & 0xFF);
  f[8] = BYTE(p.spec.bits < 8 ? 1 << p.spec.bits : 0);
  Put16(f, 10, 1);
  Put16(f, 12, unsigned(p.spec.bits));
  Put32(f, 14, uint32_t(p.bytes.size()));
  Put32(f, 18, 22);
  f.insert(f.end(), p.bytes.begin(), p.bytes.end());
  return f;
}

// A 24-bit DIB section in a memory DC, filled with one colour.
class Canvas24 {
 public:
  Canvas24(int w, int h, COLORREF back) : w_(w), h_(h) {
    BITMAPINFO bmi{};
    bmi.bmiHeader.biSize = sizeof bmi.bmiHeader;
    bmi.bmiHeader.biWidth = w;
    bmi.bmiHeader.biHeight = -h;
    bmi.bmiHeader.biPlanes = 1;
    bmi.bmiHeader.biBitCount = 24;
    bmi.bmiHeader.biCompression = BI_RGB;
    dc_ = CreateCompatibleDC(nullptr);
    bmp_ =
        CreateDIBSection(dc_, &bmi, DIB_RGB_COLORS, reinterpret_cast<void**>(&bits_), nullptr, 0);
    old_ = SelectObject(dc_, bmp_);
    HBRUSH br = CreateSolidBrush(back);
    RECT r = {0, 0, w, h};
    FillRect(dc_, &r, br);
    DeleteObject(br);
  }
  ~Canvas24() {
    SelectObject(dc_, old_);
    DeleteObject(bmp_);
    DeleteDC(dc_);
  }
  HDC dc() const { return dc_; }
  // Read from the section's own bytes (blue, green, red; rows DWORD-aligned).
  COLORREF At(int x, int y) const {
    GdiFlush();
    const BYTE* p = bits_ + size_t(y) * (((size_t(w_) * 3) + 3) / 4 * 4) + size_t(x) * 3;
    return RGB(p[2], p[1], p[0]);
  }

 private:
  int w_, h_;
  HDC dc_ = nullptr;
  HBITMAP bmp_ = nullptr;
  HGDIOBJ old_ = nullptr;
  BYTE* bits_ = nullptr;
};

const PictureSpec kPictures[] = {
    {16, 16, 1, 0, 1},   {32, 32, 1, 0, 2},   {48, 48, 1, 0, 3},   {20, 20, 1, 0, 4},
    {16, 16, 4, 0, 5},   {32, 32, 4, 0, 6},   {48, 48, 4, 0, 7},   {16, 16, 4, 9, 8},
    {16, 16, 8, 0, 9},   {32, 32, 8, 20, 10}, {48, 48, 8, 0, 11},  {22, 22, 8, 0, 12},
    {16, 16, 24, 0, 13}, {32, 32, 24, 0, 14}, {48, 48, 24, 0, 15}, {17, 17, 24, 0, 16},
    {16, 16, 32, 0, 17}, {32, 32, 32, 0, 18}, {48, 48, 32, 0, 19},
};

// A python3 with Pillow, or empty.
std::string PillowPython() {
  for (const char* p : {"/usr/bin/python3", "python3"}) {
    std::string cmd = std::string(p) + " -c 'import PIL.Image' >/dev/null 2>&1";
    if (std::system(cmd.c_str()) == 0) return p;
  }
  return "";
}

// Pillow's reading of each file: width, height and RGBA bytes.
struct Decoded {
  int width = 0, height = 0;
  std::vector<BYTE> rgba;
};
std::vector<Decoded> ReadWithPillow(const std::string& python,
                                    const std::vector<std::string>& files) {
  std::string cmd = python +
                    " -c 'import sys\nfrom PIL import Image\nfor f in sys.argv[1:]:\n"
                    "  im = Image.open(f).convert(\"RGBA\")\n"
                    "  print(im.size[0], im.size[1], im.tobytes().hex())'";
  for (const std::string& f : files) cmd += " " + f;
  std::vector<Decoded> out;
  FILE* p = popen(cmd.c_str(), "r");
  if (p == nullptr) return out;
  std::string text;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) text.append(buf, n);
  pclose(p);
  std::istringstream in(text);
  Decoded d;
  std::string hex;
  while (in >> d.width >> d.height >> hex) {
    d.rgba.clear();
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
      d.rgba.push_back(BYTE(std::stoi(hex.substr(i, 2), nullptr, 16)));
    out.push_back(d);
  }
  return out;
}

HICON FromBytes(std::vector<BYTE>& bytes, size_t size, int cx = 0, int cy = 0, UINT flags = 0) {
  return CreateIconFromResourceEx(bytes.data(), DWORD(size), TRUE, 0x00030000, cx, cy, flags);
}

// Each picture drawn with DrawIconEx onto a known background gives what Pillow reads from the
// same bytes as an .ico file: opaque pixels their colour, transparent ones the background
// XORed with the colour (the AND mask keeps the background, the XOR image is applied to it).
TEST(IconResources, PicturesDrawAsPillowReadsThem) {
  std::string python = PillowPython();
  if (python.empty()) GTEST_SKIP() << "python3 with Pillow is not available";
  std::string dirTemplatePattern = pftest::TempPattern("pf_icons_XXXXXX");
  char* dirTemplate = dirTemplatePattern.data();
  ASSERT_NE(mkdtemp(dirTemplate), nullptr);
  std::string dir = dirTemplate;
  std::vector<Picture> pictures;
  std::vector<std::string> files;
  for (const PictureSpec& s : kPictures) {
    pictures.push_back(MakePicture(s));
    std::vector<BYTE> ico = IcoFile(pictures.back());
    files.push_back(dir + "/p" + std::to_string(files.size()) + ".ico");
    FILE* f = fopen(files.back().c_str(), "wb");
    ASSERT_NE(f, nullptr);
    fwrite(ico.data(), 1, ico.size(), f);
    fclose(f);
  }
  std::vector<Decoded> decoded = ReadWithPillow(python, files);
  for (const std::string& f : files) std::remove(f.c_str());
  rmdir(dir.c_str());
  ASSERT_EQ(decoded.size(), pictures.size());

  const COLORREF back = RGB(30, 140, 220);
  for (size_t k = 0; k < pictures.size(); ++k) {
    Picture& p = pictures[k];
    const Decoded& d = decoded[k];
    SCOPED_TRACE(testing::Message()
                 << p.spec.width << "x" << p.spec.height << " " << p.spec.bits << " bits");
    ASSERT_EQ(d.width, p.spec.width);
    ASSERT_EQ(d.height, p.spec.height);
    HICON icon = FromBytes(p.bytes, p.bytes.size());
    ASSERT_NE(icon, nullptr);
    int w = 0, h = 0, bits = 0;
    ASSERT_TRUE(PfGetIconSize(icon, &w, &h, &bits));
    EXPECT_EQ(w, p.spec.width);
    EXPECT_EQ(h, p.spec.height);
    EXPECT_EQ(bits, p.spec.bits);
    Canvas24 canvas(w + 4, h + 4, back);
    ASSERT_TRUE(DrawIconEx(canvas.dc(), 2, 2, icon, 0, 0, 0, nullptr, DI_NORMAL));
    int wrong = 0;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        const BYTE* q = d.rgba.data() + (size_t(y) * w + x) * 4;
        COLORREF pillow = RGB(q[0], q[1], q[2]);
        COLORREF want = q[3] == 0 ? (back ^ pillow) : pillow;
        ASSERT_TRUE(q[3] == 0 || q[3] == 255);
        EXPECT_EQ(q[3] == 0, p.mask[size_t(y) * w + x] == 1);  // the test's own model agrees
        if (canvas.At(2 + x, 2 + y) != want && ++wrong <= 3)
          ADD_FAILURE() << "pixel " << x << "," << y << ": " << std::hex << canvas.At(2 + x, 2 + y)
                        << " != " << want;
      }
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(canvas.At(1, 1), back);  // nothing drawn outside
    EXPECT_EQ(canvas.At(w + 2, h + 2), back);
    EXPECT_TRUE(DestroyIcon(icon));
  }
}

// Stretched to another size, and at the system size.
TEST(IconResources, CreatedAtTheRequestedSize) {
  Picture p = MakePicture({16, 16, 4, 0, 40});
  HICON big = FromBytes(p.bytes, p.bytes.size(), 48, 32);
  ASSERT_NE(big, nullptr);
  int w = 0, h = 0;
  ASSERT_TRUE(PfGetIconSize(big, &w, &h, nullptr));
  EXPECT_EQ(w, 48);
  EXPECT_EQ(h, 32);
  const COLORREF back = RGB(1, 2, 3);
  Canvas24 canvas(48, 32, back);
  ASSERT_TRUE(DrawIconEx(canvas.dc(), 0, 0, big, 0, 0, 0, nullptr, DI_NORMAL));
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 48; ++x) {
      size_t i = size_t(y / 2) * 16 + x / 3;  // every source pixel a 3 x 2 block
      COLORREF want = p.mask[i] ? (back ^ p.colour[i]) : p.colour[i];
      ASSERT_EQ(canvas.At(x, y), want) << x << "," << y;
    }
  EXPECT_TRUE(DestroyIcon(big));
  for (HICON h2 :
       {FromBytes(p.bytes, p.bytes.size(), 0, 0, LR_DEFAULTSIZE),
        CreateIconFromResource(p.bytes.data(), DWORD(p.bytes.size()), TRUE, 0x00030000)}) {
    ASSERT_NE(h2, nullptr);
    ASSERT_TRUE(PfGetIconSize(h2, &w, &h, nullptr));
    EXPECT_EQ(w, GetSystemMetrics(SM_CXICON));
    EXPECT_EQ(h, GetSystemMetrics(SM_CYICON));
    EXPECT_TRUE(DestroyIcon(h2));
  }
}

// Headers that lie about the picture, or pictures cut short, give no icon.
TEST(IconResources, BadPicturesAreRefused) {
  const Picture good = MakePicture({32, 32, 4, 0, 50});
  const Picture deep = MakePicture({16, 16, 24, 0, 51});
  const size_t full = good.bytes.size();
  struct Case {
    const char* what;
    const Picture* base;
    size_t at;  // a field to change (0: none)
    int width;  // 2 or 4 bytes
    uint32_t value;
    long cut;  // bytes removed from the end (negative: the size given)
  } cases[] = {
      {"one byte short", &good, 0, 0, 0, 1},
      {"only the header", &good, 0, 0, 0, long(full - 40)},
      {"less than a header", &good, 0, 0, 0, -39},
      {"header size past the data", &good, 0, 4, 5000, 0},
      {"header size too small", &good, 0, 4, 12, 0},
      {"zero width", &good, 4, 4, 0, 0},
      {"negative width", &good, 4, 4, uint32_t(-32), 0},
      {"huge width", &good, 4, 4, 0x7FFFFFFF, 0},
      {"taller than the data", &good, 8, 4, 200, 0},
      {"negative height", &good, 8, 4, uint32_t(-64), 0},
      {"one row in all", &good, 8, 4, 1, 0},
      {"two planes", &good, 12, 2, 2, 0},
      {"16 bits", &good, 14, 2, 16, 0},
      {"2 bits", &good, 14, 2, 2, 0},
      {"no bits", &good, 14, 2, 0, 0},
      {"compressed", &good, 16, 4, BI_RLE4, 0},
      {"colour table of 8 bits in 4-bit data", &good, 14, 2, 8, 0},
      {"table too long for 24 bits", &deep, 32, 4, 100000, 0},
      {"table of 200 entries not there", &deep, 32, 4, 200, 0},
  };
  for (const Case& c : cases) {
    std::vector<BYTE> b = c.base->bytes;
    if (c.at != 0 || c.width != 0) {
      if (c.width == 2)
        Put16(b, c.at, c.value);
      else
        Put32(b, c.at, c.value);
    }
    size_t size = c.cut < 0 ? size_t(-c.cut) : b.size() - size_t(c.cut);
    EXPECT_EQ(FromBytes(b, size), nullptr) << c.what;
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_DATA)) << c.what;
  }
  // The exact size is enough; the same bytes are refused as a cursor and in an unknown version.
  std::vector<BYTE> b = good.bytes;
  HICON icon = FromBytes(b, full);
  EXPECT_NE(icon, nullptr);
  DestroyIcon(icon);
  EXPECT_EQ(CreateIconFromResourceEx(b.data(), DWORD(full), TRUE, 0x00010000, 0, 0, 0), nullptr);
  EXPECT_EQ(CreateIconFromResourceEx(b.data(), DWORD(full), FALSE, 0x00030000, 0, 0, 0), nullptr);
  EXPECT_EQ(CreateIconFromResourceEx(nullptr, DWORD(full), TRUE, 0x00030000, 0, 0, 0), nullptr);
  // A compressed (PNG) picture is not read.
  std::vector<BYTE> png = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  png.resize(full, 0);
  EXPECT_EQ(FromBytes(png, png.size()), nullptr);
}

// An icon directory (RT_GROUP_ICON) of the given entries: width, height, bits, id.
struct DirEntry {
  int width, height, bits, id;
};
std::vector<BYTE> Directory(std::initializer_list<DirEntry> entries, unsigned type = 1) {
  std::vector<BYTE> d(6, 0);
  Put16(d, 2, type);
  Put16(d, 4, unsigned(entries.size()));
  for (const DirEntry& e : entries) {
    size_t at = d.size();
    d.resize(at + 14, 0);
    d[at] = BYTE(e.width & 0xFF);
    d[at + 1] = BYTE(e.height & 0xFF);
    d[at + 2] = BYTE(e.bits < 8 ? 1 << e.bits : 0);
    Put16(d, at + 4, 1);
    Put16(d, at + 6, unsigned(e.bits));
    Put32(d, at + 8, 1000);
    Put16(d, at + 12, unsigned(e.id));
  }
  return d;
}

TEST(IconResources, DirectoryEntryIsChosenBySizeThenDepth) {
  std::vector<BYTE> dir = Directory({{16, 16, 4, 10},
                                     {16, 16, 8, 11},
                                     {32, 32, 4, 12},
                                     {32, 32, 32, 13},
                                     {48, 48, 8, 14},
                                     {48, 48, 1, 15},
                                     {0, 0, 32, 16}});  // 0: 256
  struct Case {
    int cx, cy;
    UINT flags;
    int id;
  } cases[] = {
      {16, 16, 0, 11},  // the deepest of the 16s
      {32, 32, 0, 13},
      {0, 0, 0, 13},  // the system size
      {48, 48, 0, 14},
      {20, 20, 0, 11},  // nearest is 16
      {44, 44, 0, 14},
      {8, 8, 0, 11},
      {256, 256, 0, 16},
      {200, 180, 0, 16},
      {64, 64, 0, 14},
      {48, 48, LR_MONOCHROME, 15},
      {16, 16, LR_MONOCHROME, 10},  // no 1-bit 16: the least deep above it
      {20, 44, 0, 13},              // differences 12 + 12 beat 4 + 28 and 28 + 4
      {24, 24, 0, 13},              // as near to 16 as to 32: the deeper picture
  };
  for (const Case& c : cases)
    EXPECT_EQ(LookupIconIdFromDirectoryEx(dir.data(), TRUE, c.cx, c.cy, c.flags), c.id)
        << c.cx << "x" << c.cy << " flags " << c.flags;
  EXPECT_EQ(LookupIconIdFromDirectory(dir.data(), TRUE), 13);

  // On a 256-colour display the 32-bit pictures are passed over.
  PfScreenInfo saved;
  PfGetScreen(&saved);
  PfSetScreen(640, 480, 8, TRUE);
  EXPECT_EQ(LookupIconIdFromDirectoryEx(dir.data(), TRUE, 32, 32, 0), 12);
  EXPECT_EQ(LookupIconIdFromDirectoryEx(dir.data(), TRUE, 16, 16, 0), 11);
  PfSetScreen(saved.width, saved.height, saved.bitsPerPixel, saved.paletteDisplay);

  // Not an icon directory.
  std::vector<BYTE> cursors = Directory({{32, 32, 4, 1}}, 2);
  EXPECT_EQ(LookupIconIdFromDirectoryEx(cursors.data(), TRUE, 32, 32, 0), 0);
  std::vector<BYTE> none = Directory({});
  EXPECT_EQ(LookupIconIdFromDirectoryEx(none.data(), TRUE, 32, 32, 0), 0);
  std::vector<BYTE> reserved = Directory({{32, 32, 4, 1}});
  reserved[0] = 1;
  EXPECT_EQ(LookupIconIdFromDirectoryEx(reserved.data(), TRUE, 32, 32, 0), 0);
  EXPECT_EQ(LookupIconIdFromDirectoryEx(nullptr, TRUE, 32, 32, 0), 0);
  EXPECT_EQ(LookupIconIdFromDirectoryEx(dir.data(), FALSE, 32, 32, 0), 0);
}

// A module's icon: pictures of 48, 16 and 32 pixels (in that order) under one name, a name
// whose picture is missing and one whose picture is cut short.
class ModuleIcons : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    pictures_ = {MakePicture({48, 48, 8, 0, 60}), MakePicture({16, 16, 4, 0, 61}),
                 MakePicture({32, 32, 24, 0, 62})};
    group_ = Directory({{48, 48, 8, 701}, {16, 16, 4, 702}, {32, 32, 24, 703}});
    missing_ = Directory({{32, 32, 4, 799}});
    cut_ = Directory({{32, 32, 24, 703}});
    for (int i = 0; i < 3; ++i)
      table_[i] = {RT_ICON, MAKEINTRESOURCE(701 + i), pictures_[i].bytes.data(),
                   DWORD(pictures_[i].bytes.size())};
    table_[3] = {RT_GROUP_ICON, MAKEINTRESOURCE(700), group_.data(), DWORD(group_.size())};
    table_[4] = {RT_GROUP_ICON, "MISSING", missing_.data(), DWORD(missing_.size())};
    table_[5] = {RT_GROUP_ICON, MAKEINTRESOURCE(704), cut_.data(), DWORD(cut_.size())};
    table_[6] = {RT_ICON, MAKEINTRESOURCE(705), pictures_[2].bytes.data(), 100};
    cut_[6 + 12] = 705 & 0xFF;  // the cut group names the short picture
    cut_[6 + 13] = 705 >> 8;
    ASSERT_TRUE(PfRegisterResourceTable(table_, 7));
  }
  static void TearDownTestSuite() { PfUnregisterTable(table_); }

  // Draws the icon at (0, 0) and compares it with a picture of the table, stretched.
  static void ExpectPicture(HICON icon, const Picture& p, int w, int h) {
    int iw = 0, ih = 0;
    ASSERT_TRUE(PfGetIconSize(icon, &iw, &ih, nullptr));
    ASSERT_EQ(iw, w);
    ASSERT_EQ(ih, h);
    const COLORREF back = RGB(200, 0, 100);
    Canvas24 canvas(w, h, back);
    ASSERT_TRUE(DrawIconEx(canvas.dc(), 0, 0, icon, 0, 0, 0, nullptr, DI_NORMAL));
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        size_t i = size_t(y * p.spec.height / h) * p.spec.width + size_t(x * p.spec.width / w);
        COLORREF want = p.mask[i] ? (back ^ p.colour[i]) : p.colour[i];
        ASSERT_EQ(canvas.At(x, y), want) << x << "," << y;
      }
  }

  static HINSTANCE Self() { return GetModuleHandleA(nullptr); }
  static std::vector<Picture> pictures_;
  static std::vector<BYTE> group_, missing_, cut_;
  static PF_RESOURCE_ENTRY table_[7];
};
std::vector<Picture> ModuleIcons::pictures_;
std::vector<BYTE> ModuleIcons::group_, ModuleIcons::missing_, ModuleIcons::cut_;
PF_RESOURCE_ENTRY ModuleIcons::table_[7];

// An icon static of a template names its icon ("#n" or a name) in its text: the control shows
// the creating module's icon (at the system size, or with SS_REALSIZEIMAGE its first own size)
// and takes its size; an unknown name leaves it empty.
TEST_F(ModuleIcons, IconStaticShowsTheIconItsTextNames) {
  HWND parent =
      CreateWindowExA(0, "STATIC", "", WS_POPUP, 0, 0, 100, 100, nullptr, nullptr, Self(), nullptr);
  ASSERT_NE(parent, nullptr);
  HWND named = CreateWindowExA(0, "STATIC", "#700", WS_CHILD | SS_ICON, 4, 4, 20, 10, parent,
                               nullptr, Self(), nullptr);
  HWND unknown = CreateWindowExA(0, "STATIC", "#799", WS_CHILD | SS_ICON, 4, 4, 20, 10, parent,
                                 nullptr, Self(), nullptr);
  HWND own = CreateWindowExA(0, "STATIC", "#700", WS_CHILD | SS_ICON | SS_REALSIZEIMAGE, 4, 4, 20,
                             10, parent, nullptr, Self(), nullptr);
  ASSERT_NE(named, nullptr);
  EXPECT_EQ(reinterpret_cast<HICON>(SendMessageA(named, STM_GETICON, 0, 0)),
            LoadIconA(Self(), MAKEINTRESOURCE(700)));
  RECT r{};
  GetClientRect(named, &r);
  EXPECT_EQ(r.right, 32);
  EXPECT_EQ(r.bottom, 32);
  GetClientRect(own, &r);  // the directory's first picture, 48 pixels
  EXPECT_EQ(r.right, 48);
  EXPECT_EQ(SendMessageA(unknown, STM_GETICON, 0, 0), 0);
  GetClientRect(unknown, &r);
  EXPECT_EQ(r.right, 20);
  DestroyWindow(parent);
}

TEST_F(ModuleIcons, LoadIconTakesTheSystemSizeAndIsShared) {
  HICON icon = LoadIconA(Self(), MAKEINTRESOURCE(700));
  ASSERT_NE(icon, nullptr);
  int bits = 0;
  ASSERT_TRUE(PfGetIconSize(icon, nullptr, nullptr, &bits));
  EXPECT_EQ(bits, 24);
  ExpectPicture(icon, pictures_[2], 32, 32);
  EXPECT_EQ(LoadIconA(Self(), "#700"), icon);
  EXPECT_TRUE(DestroyIcon(icon));  // shared: it stays
  ExpectPicture(icon, pictures_[2], 32, 32);
  EXPECT_EQ(LoadImageA(Self(), MAKEINTRESOURCE(700), IMAGE_ICON, 0, 0, LR_DEFAULTSIZE | LR_SHARED),
            icon);
}

TEST_F(ModuleIcons, LoadImageSizes) {
  struct Case {
    int cx, cy;
    UINT flags;
    int picture, w, h;
  } cases[] = {
      {16, 16, 0, 1, 16, 16},
      {48, 48, 0, 0, 48, 48},
      {0, 0, 0, 0, 48, 48},               // the first entry's own size
      {0, 0, LR_DEFAULTSIZE, 2, 32, 32},  // the system size
      {20, 20, 0, 1, 20, 20},             // the nearest picture, stretched
      {64, 40, 0, 0, 64, 40},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.cx << "x" << c.cy << " flags " << c.flags);
    HICON icon = static_cast<HICON>(
        LoadImageA(Self(), MAKEINTRESOURCE(700), IMAGE_ICON, c.cx, c.cy, c.flags));
    ASSERT_NE(icon, nullptr);
    ExpectPicture(icon, pictures_[size_t(c.picture)], c.w, c.h);
    HICON again = static_cast<HICON>(
        LoadImageA(Self(), MAKEINTRESOURCE(700), IMAGE_ICON, c.cx, c.cy, c.flags));
    EXPECT_NE(again, icon);  // not shared: the caller's own
    EXPECT_TRUE(DestroyIcon(icon));
    EXPECT_FALSE(DestroyIcon(icon));
    EXPECT_TRUE(DestroyIcon(again));
  }
  HANDLE small = LoadImageA(Self(), MAKEINTRESOURCE(700), IMAGE_ICON, 16, 16, LR_SHARED);
  ASSERT_NE(small, nullptr);
  EXPECT_EQ(LoadImageA(Self(), MAKEINTRESOURCE(700), IMAGE_ICON, 16, 16, LR_SHARED), small);
  EXPECT_NE(LoadImageA(Self(), MAKEINTRESOURCE(700), IMAGE_ICON, 48, 48, LR_SHARED), small);
  EXPECT_TRUE(DestroyIcon(static_cast<HICON>(small)));
  ExpectPicture(static_cast<HICON>(small), pictures_[1], 16, 16);
  // The standard icons stay what they are.
  EXPECT_EQ(LoadImageA(nullptr, IDI_HAND, IMAGE_ICON, 0, 0, LR_SHARED),
            LoadIconA(nullptr, IDI_HAND));
}

TEST_F(ModuleIcons, FailuresSayWhy) {
  SetLastError(0);
  EXPECT_EQ(LoadImageA(Self(), MAKEINTRESOURCE(700), IMAGE_BITMAP, 0, 0, 0), nullptr);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_CALL_NOT_IMPLEMENTED));
  EXPECT_EQ(LoadImageA(Self(), MAKEINTRESOURCE(700), IMAGE_CURSOR, 0, 0, 0), nullptr);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_RESOURCE_TYPE_NOT_FOUND));  // an icon is no cursor
  EXPECT_EQ(LoadImageA(nullptr, "x.ico", IMAGE_ICON, 0, 0, LR_LOADFROMFILE), nullptr);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_CALL_NOT_IMPLEMENTED));
  EXPECT_EQ(LoadIconA(Self(), MAKEINTRESOURCE(777)), nullptr);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_RESOURCE_NAME_NOT_FOUND));
  EXPECT_EQ(LoadIconA(Self(), "missing"), nullptr);  // its picture is not there
  EXPECT_EQ(GetLastError(), DWORD(ERROR_RESOURCE_NAME_NOT_FOUND));
  EXPECT_EQ(LoadIconA(Self(), MAKEINTRESOURCE(704)), nullptr);  // its picture is cut short
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_DATA));
  EXPECT_EQ(LoadImageA(Self(), MAKEINTRESOURCE(700), IMAGE_ICON, -1, 16, 0), nullptr);
  EXPECT_EQ(LoadImageA(Self(), MAKEINTRESOURCE(700), IMAGE_ICON, 16, 100000, 0), nullptr);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
}

}  // namespace

}  // namespace gdi_icon_test
