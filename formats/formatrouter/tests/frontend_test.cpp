// The file front end: parameters, depth rules around the codec calls, counts, multi-image
// parameters, splitting and joining.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <type_traits>

#include <windows.h>

#include "bmpcodec.h"
#include "formatrouter.h"
#include "formatrouter_testing.h"
#include "gifcodec.h"
#include "image_files.h"
#include "photocdcodec.h"

namespace frontend_test {  // one unity batch may hold several test files

using suitetest::MemoryFile;

// The router calls each codec entry through a pointer of the entry's own declared type.
static_assert(std::is_same_v<BmpReadProc, decltype(&BMP_ReadDIB)>);
// A codec whose declaration changes stops the build here instead of being called with the wrong
// arguments at run time.
static_assert(std::is_same_v<BmpWriteProc, decltype(&BMP_WriteDIB)>);
static_assert(std::is_same_v<GifReadProc, decltype(&GIF_ReadDIB)>);
static_assert(std::is_same_v<GifWriteProc, decltype(&GIF_WriteDIB)>);
static_assert(std::is_same_v<PcdReadProc, decltype(&PCD_ReadDIB)>);
static_assert(std::is_same_v<PcdoReadProc, decltype(&PCDO_ReadDIB)>);

namespace {

// Loading the library again by name yields the module the router uses, so a test sets and reads
// the same fake state that the router's calls touch.
template <typename F>
F Stub(const char* name) {
  return reinterpret_cast<F>(GetProcAddress(LoadLibraryA("routerstub"), name));
}

// The GIF and JPEG slots served by the fake library while a test runs.
class FrontEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    for (int type : {IMGTYPE_GIF, IMGTYPE_JPEG, IMGTYPE_ICON})
      FormatRouterTest_SetLibraryName(type, "routerstub");
  }
  void TearDown() override {
    // A null name restores the default and forgets the loaded handle, so the next test does not
    // meet the fake library.
    for (int type : {IMGTYPE_GIF, IMGTYPE_JPEG, IMGTYPE_ICON})
      FormatRouterTest_SetLibraryName(type, nullptr);
  }
};

// A 24-bit image of w x h with two colours.
struct Image24 {
  // Allocated by DIB_Alloc and given back by DIB_Free in the destructor. Use the object in place:
  // a copy would hold the same pointers and free them a second time.
  BITMAPINFOHEADER* header = nullptr;
  BYTE* bits = nullptr;
  Image24(int w, int h) {
    BITMAPINFOHEADER t{};
    t.biSize = sizeof t;
    t.biWidth = w;
    t.biHeight = h;
    t.biPlanes = 1;
    t.biBitCount = 24;
    DIB_Alloc(&t, 0, &header, &bits);
    // Whitens every second pixel of the first stored row: for w = 5 those at x = 0, 2 and 4. The
    // tests count on the others being black.
    for (int x = 0; x < w; x += 2) std::memset(bits + 3 * x, 0xFF, 3);
  }
  ~Image24() { DIB_Free(header, bits); }
};

TEST_F(FrontEnd, InitFileParam) {
  FileParam p;
  // A pattern that no default would leave behind, so a stray write shows up in the comparisons
  // below.
  std::memset(&p, 0xAB, sizeof p);
  FileParam before = p;
  EXPECT_EQ(DIB_InitFileParam(8, &p), 0);
  EXPECT_EQ(DIB_InitFileParam(900, &p), 0);
  EXPECT_EQ(std::memcmp(&p, &before, sizeof p), 0);
  EXPECT_EQ(DIB_InitFileParam(300, &p), 1);
  EXPECT_EQ(p.element.value, 1);
  EXPECT_EQ(p.raw[4], 0xAB);  // the rest of the 64 bytes is untouched
  EXPECT_EQ(DIB_InitFileParam(IMGTYPE_JPEG, &p), 1);
  EXPECT_EQ(p.jpeg.quality, 75);
  EXPECT_EQ(p.jpeg.progressive, 1);
  EXPECT_EQ(p.jpeg.sampling, 0);
  EXPECT_EQ(DIB_InitFileParam(IMGTYPE_GIF, &p), 1);
  EXPECT_EQ(p.gif.transparentIndex, -1);
  EXPECT_EQ(p.gif.transparentColor, -1);
  EXPECT_EQ(p.gif.placeFlag, 1);
  EXPECT_EQ(p.gif.bitCount, 0);
  EXPECT_EQ(DIB_InitFileParam(IMGTYPE_BITMAP, &p), 1);
  EXPECT_EQ(p.bmp.format, 1);
  EXPECT_EQ(DIB_InitFileParam(IMGTYPE_PHOTOCD, &p), 1);
  EXPECT_EQ(p.pcd.resolution, 2);
  EXPECT_EQ(p.pcd.orientation, 4);
}

TEST_F(FrontEnd, ReadsWithoutALibraryOrEntry) {
  MemoryFile f(std::string("BM"));
  BITMAPINFOHEADER* h = nullptr;
  BYTE* b = nullptr;
  // Elements and IOCA have no library slot, hence -1. The icon slot does have a library here, and
  // its answer is 0 instead.
  EXPECT_EQ(DIB_ReadFile(nullptr, f, IMGTYPE_ELEMENT, 0, 0, nullptr, nullptr, &h, &b), -1);
  EXPECT_EQ(DIB_ReadFile(nullptr, f, IMGTYPE_IOCA, 0, 0, nullptr, nullptr, &h, &b), -1);
  EXPECT_EQ(DIB_ReadFile(nullptr, f, IMGTYPE_ICON, 0, 0, nullptr, nullptr, &h, &b), 0);
  FormatRouterTest_SetLibraryName(IMGTYPE_PHOTOCD, "nosuchcodec");  // a library that is missing
  EXPECT_EQ(DIB_ReadFile(nullptr, f, IMGTYPE_PHOTOCD, 0, 0, nullptr, nullptr, &h, &b), -1);
  FormatRouterTest_SetLibraryName(IMGTYPE_PHOTOCD, nullptr);
}

TEST_F(FrontEnd, JpegReadAnswersTheBitCount) {
  MemoryFile f;
  BITMAPINFOHEADER* h = nullptr;
  BYTE* b = nullptr;
  EXPECT_EQ(DIB_ReadFile(nullptr, f, IMGTYPE_JPEG, 0, 0, nullptr, nullptr, &h, &b), 24);
  DIB_Free(h, b);
}

// The widening test is exact and works in either order: black with white stays at 1 bit, while
// RGB(0, 0, 1) with white already becomes 4.
TEST_F(FrontEnd, TwoColourGifFramesBecome4BitUnlessBlackAndWhite) {
  auto colours = Stub<void (*)(COLORREF, COLORREF)>("RouterStub_SetGifColours");
  const struct {
    COLORREF a, b;
    int bits;
  } cases[] = {{RGB(255, 0, 0), RGB(255, 255, 255), 4},
               {RGB(255, 255, 255), RGB(0, 0, 0), 1},
               {RGB(0, 0, 0), RGB(255, 255, 255), 1},
               {RGB(0, 0, 1), RGB(255, 255, 255), 4}};
  for (const auto& c : cases) {
    colours(c.a, c.b);
    MemoryFile f;
    BITMAPINFOHEADER* h = nullptr;
    BYTE* b = nullptr;
    FileParam p;
    DIB_InitFileParam(IMGTYPE_GIF, &p);
    // The answer is 1 in all four cases, also where the header says 4 bits, so the depth has to be
    // taken from the header.
    ASSERT_EQ(DIB_ReadFile(nullptr, f, IMGTYPE_GIF, 0, 0, nullptr, &p, &h, &b), 1);
    EXPECT_EQ(h->biBitCount, c.bits);
    EXPECT_EQ(DIB_GetIndexColor(h, 0), c.a);
    EXPECT_EQ(DIB_GetIndexColor(h, 1), c.b);
    EXPECT_EQ(pixview::Index(b, 1, h->biBitCount), 1);  // the pixels carried over
    DIB_Free(h, b);
  }
  // The colours live in the fake library and outlast the test, so they are left at a fixed pair.
  colours(RGB(255, 0, 0), RGB(255, 255, 255));
}

TEST_F(FrontEnd, JpegQualityReachesTheWriter) {
  auto quality = Stub<int (*)()>("RouterStub_JpegQuality");
  Image24 img(4, 2);
  MemoryFile f;
  FileParam p;
  DIB_InitFileParam(IMGTYPE_JPEG, &p);
  p.jpeg.quality = 30;
  EXPECT_EQ(DIB_WriteFile(nullptr, f, IMGTYPE_JPEG, 0, nullptr, &p, img.header, img.bits), 1);
  EXPECT_EQ(quality(), 30);
  // No parameters means the default quality; it also shows that the 30 of the call before is not
  // carried over.
  EXPECT_EQ(DIB_WriteFile(nullptr, f, IMGTYPE_JPEG, 0, nullptr, nullptr, img.header, img.bits), 1);
  EXPECT_EQ(quality(), 75);
}

TEST_F(FrontEnd, GifDepthRules) {
  auto writes = Stub<void (*)(int*, int*, int*)>("RouterStub_GifWrites");
  Image24 img(4, 2);
  int n0, n, headerBits, paramBits;
  // The fake counts its writes across tests, so the checks compare against this starting value.
  writes(&n0, &headerBits, &paramBits);
  MemoryFile f;
  // Depth 0: the 24-bit image reaches the writer unconverted (and it refuses it).
  EXPECT_EQ(DIB_WriteFile(nullptr, f, IMGTYPE_GIF, 0, nullptr, nullptr, img.header, img.bits), 0);
  writes(&n, &headerBits, &paramBits);
  EXPECT_EQ(n, n0 + 1);
  EXPECT_EQ(headerBits, 24);
  // Depth 24 gives 0 without a call; depth 4 travels in the parameters.
  EXPECT_EQ(DIB_WriteFile(nullptr, f, IMGTYPE_GIF, 24, nullptr, nullptr, img.header, img.bits), 0);
  writes(&n, &headerBits, &paramBits);
  // An unchanged count proves that the refusal came before the codec was reached.
  EXPECT_EQ(n, n0 + 1);
  // The answer is not checked, only what arrived: the header still says 24 bits and the wanted
  // depth stands in the parameters.
  DIB_WriteFile(nullptr, f, IMGTYPE_GIF, 4, nullptr, nullptr, img.header, img.bits);
  writes(&n, &headerBits, &paramBits);
  EXPECT_EQ(n, n0 + 2);
  EXPECT_EQ(headerBits, 24);
  EXPECT_EQ(paramBits, 4);
}

TEST_F(FrontEnd, BitmapDepthTwoWritesA4BitFile) {
  Image24 img(5, 3);
  MemoryFile f;
  ASSERT_EQ(DIB_WriteFile(nullptr, f, IMGTYPE_BITMAP, 2, nullptr, nullptr, img.header, img.bits),
            1);
  std::string file = f.Contents();
  // 14 bytes of file header and 40 of info header. The bit count lies 14 bytes into the latter,
  // which makes offset 28.
  ASSERT_GE(file.size(), 54u);
  EXPECT_EQ(file[28], 4);  // bit count
  kqSetFilePosMem(f, 0);
  BITMAPINFOHEADER* h = nullptr;
  BYTE* b = nullptr;
  DibResolution r{};
  EXPECT_EQ(DIB_ReadFile(nullptr, f, IMGTYPE_BITMAP, 0, 0, &r, nullptr, &h, &b), 4);
  // The resolution is dpi in 16.16 fixed point, and 1664.6144 is 65536 * 0.0254. So 72 dpi,
  // 4718592, comes back as 4719182, about 72.009, because 2835 pixels per metre is a rounded
  // value.
  EXPECT_EQ(r.x, LONG(2835 * 1664.6144 + 0.5));  // 72 dpi written as 2835 and read back
  // The white and black pixels at x = 0 and 1 of Image24 must survive both the depth change and
  // the round trip.
  EXPECT_EQ(DIB_GetIndexColor(h, pixview::Index(b, 0, 4)), RGB(255, 255, 255));
  EXPECT_EQ(DIB_GetIndexColor(h, pixview::Index(b, 1, 4)), RGB(0, 0, 0));
  DIB_Free(h, b);
  // Types above 6 with a library write nothing.
  EXPECT_EQ(DIB_WriteFile(nullptr, f, IMGTYPE_ICON, 0, nullptr, nullptr, img.header, img.bits), 0);
  EXPECT_EQ(DIB_WriteFile(nullptr, f, IMGTYPE_IOCA, 0, nullptr, nullptr, img.header, img.bits), -1);
}

TEST_F(FrontEnd, ImageCounts) {
  std::string gif = suitetest::ReadImageFile("gif89.gif");
  MemoryFile f(gif);
  int type = 0;
  // Type 0 asks for detection, and the type found is written back. With a type given, as in the
  // next call, the contents do not override it: the same GIF data counts as one bitmap.
  EXPECT_EQ(DIB_GetImageCount(f, &type), 2);
  EXPECT_EQ(type, IMGTYPE_GIF);
  type = IMGTYPE_BITMAP;
  EXPECT_EQ(DIB_GetImageCount(f, &type), 1);
  type = IMGTYPE_ICON;  // the fake has no ICO_GetImageCount
  EXPECT_EQ(DIB_GetImageCount(f, &type), -1);
  type = IMGTYPE_ICONLIB;
  EXPECT_EQ(DIB_GetImageCount(f, &type), 0);
  type = IMGTYPE_ELEMENT;
  EXPECT_EQ(DIB_GetImageCount(f, &type), 0);
  MemoryFile p6(suitetest::ReadImageFile("p6.pnm"));
  type = 0;
  // The detector answers -1 for portable bitmaps, and the caller's type then stays 0.
  EXPECT_EQ(DIB_GetImageCount(p6, &type), -1);
  EXPECT_EQ(type, 0);
}

TEST_F(FrontEnd, MultiImageParameters) {
  TiffFileParamEx p{};
  // Cleared first so that the code read afterwards can only come from the call under test.
  DIB_SetLastError(0);
  EXPECT_EQ(DIB_SetImageCountEx(IMGTYPE_TIFF, &p, 0), 0);
  EXPECT_EQ(DIB_GetLastError(), DIBERR_INVALIDPARAM);
  EXPECT_EQ(DIB_SetImageCountEx(IMGTYPE_TIFF, &p, 3), 1);
  EXPECT_EQ(p.count, 3);
  // Second argument 1 only checks the type; 0 fills in the defaults.
  EXPECT_EQ(DIB_InitFileParamEx(IMGTYPE_TIFF, 1, &p), 1);
  EXPECT_EQ(p.count, 3);  // check only
  EXPECT_EQ(DIB_InitFileParamEx(IMGTYPE_TIFF, 0, &p), 1);
  const TiffFileParamEx defaults{0, {1, 75, 1, 0, 6, 0, 0}};
  // The comparison covers the count too, which is back at 0 instead of 3. A caller therefore sets
  // the count after the defaults, not before.
  EXPECT_EQ(std::memcmp(&p, &defaults, sizeof p), 0);
  DIB_SetLastError(0);
  EXPECT_EQ(DIB_InitFileParamEx(IMGTYPE_GIF, 0, &p), 0);
  EXPECT_EQ(DIB_GetLastError(), DIBERR_INVALIDPARAM);
  DIB_SetLastError(0);
  // A type without a library gives -1 and an error code, whereas a bitmap, which has one, gives 0.
  EXPECT_EQ(DIB_WriteFileEx(nullptr, nullptr, 24, IMGTYPE_ELEMENT, 0, nullptr, nullptr, nullptr,
                            nullptr, 0),
            -1);
  EXPECT_EQ(DIB_GetLastError(), DIBERR_EXTERNAL);
  EXPECT_EQ(DIB_WriteFileEx(nullptr, nullptr, 24, IMGTYPE_BITMAP, 0, nullptr, nullptr, nullptr,
                            nullptr, 0),
            0);
}

TEST_F(FrontEnd, SplitAndJoin) {
  std::string bmp = suitetest::ImageFilePath("im_bmp3_24.bmp");
  EXPECT_EQ(DIB_SeparateFile(bmp.c_str(), 0, "C:\\", 0), -1);  // no BMP_SeparateFile
  EXPECT_EQ(DIB_SeparateFile(bmp.c_str(), IMGTYPE_GIF, "C:\\", 0), 0);
  EXPECT_EQ(DIB_SeparateFile(bmp.c_str(), 0, nullptr, 0), 0);
  std::string missing = suitetest::ImageFilePath("no_such_file.bmp");
  EXPECT_EQ(DIB_SeparateFile(missing.c_str(), 0, "C:\\", 0), -1);
  // Trying to split a missing file must not create it.
  EXPECT_EQ(GetFileAttributesA(missing.c_str()), INVALID_FILE_ATTRIBUTES);
  LPCSTR paths[] = {bmp.c_str()};
  // No paths at all is answered with 0, before the -1 that a single bitmap gets.
  EXPECT_EQ(DIB_CombineFile(0, paths, "x"), 0);
  EXPECT_EQ(DIB_CombineFile(1, paths, "x"), -1);
  // Whatever cursor is shown during the call, the old one must be back afterwards, on this failing
  // path as well.
  HCURSOR before = GetCursor();
  DIB_SeparateFile(bmp.c_str(), 0, "C:\\", 0);
  EXPECT_EQ(GetCursor(), before);
}

}  // namespace

}  // namespace frontend_test
