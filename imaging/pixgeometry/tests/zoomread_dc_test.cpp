// Zoom while reading onto a device context (DIB_ZoomReadDC), as the print path uses it: with
// the in-memory row source onto a 24-bit memory DC it draws DIB_ZoomFilter's picture pixel
// for pixel; on a device of one bit per pixel its rows are DIB_FSDitherProc's rows of the
// same 24-bit rows; the row-source calls come in their fixed sequence.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "ditherkit.h"
#include "pixcore.h"
#include "pixgeometry.h"
#include "pixutil.h"
#include "test_images.h"

namespace zoomread_dc_test {  // one unity batch may hold several test files

using geomtest::Image;
using geomtest::Request;

namespace {

// A memory DC over a bottom-up DIB section of 24 or 32 bits whose pixels the test reads.
struct Surface {
  HDC dc = nullptr;
  HBITMAP bitmap = nullptr;
  HGDIOBJ old = nullptr;
  // Points into the DIB section's own memory, so it stays valid only while the bitmap exists and
  // is never freed separately. It is null when the section could not be created.
  BYTE* bits = nullptr;
  // The stride is the row length in bytes, rounded up to a multiple of 4: 22 pixels of 24 bits are
  // 528 bits, giving 17 * 4 = 68 bytes for 66 bytes of colour.
  int w, h, depth, stride;
  Surface(int width, int height, int bitCount, BYTE fill)
      : w(width), h(height), depth(bitCount), stride(((width * bitCount + 31) / 32) * 4) {
    BITMAPINFO bi{};
    bi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    bi.bmiHeader.biWidth = w;
    // A positive height makes the section bottom-up, which is why BGR counts rows back from the
    // last one.
    bi.bmiHeader.biHeight = h;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = static_cast<WORD>(bitCount);
    void* p = nullptr;
    bitmap = CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, &p, nullptr, 0);
    bits = static_cast<BYTE*>(p);
    dc = CreateCompatibleDC(nullptr);
    old = SelectObject(dc, bitmap);
    // The fill covers the padding at the end of each row as well, so a comparison of the whole
    // buffer sees known bytes there.
    if (bits != nullptr) std::memset(bits, fill, static_cast<size_t>(stride) * h);
  }
  ~Surface() {
    // The bitmap has to leave the DC before it is deleted, because GDI does not delete a bitmap
    // that is still selected.
    SelectObject(dc, old);
    DeleteDC(dc);
    DeleteObject(bitmap);
  }
  // Blue, green, red of pixel (x, y), y from the top.
  const BYTE* BGR(int x, int y) const {
    // With h = 10, row y = 0 starts 9 strides into the buffer. A pixel takes 3 or 4 bytes
    // depending on the depth, and the fourth byte is not looked at.
    return bits + static_cast<size_t>(h - 1 - y) * stride + static_cast<size_t>(x) * (depth / 8);
  }
};

// The device of one bit per pixel for the duration of a test.
struct MonoScreen {
  PfScreenInfo saved{};
  MonoScreen() {
    // The settings are read first because width and height are passed back unchanged below and the
    // destructor needs all of them.
    PfGetScreen(&saved);
    PfSetScreen(saved.width, saved.height, 1, FALSE);
  }
  ~MonoScreen() {
    // Restoring in the destructor also covers a failed ASSERT, which returns from the test early;
    // otherwise later tests would run on a one-bit screen.
    PfSetScreen(saved.width, saved.height, saved.bitsPerPixel, saved.paletteDisplay);
  }
};

// Filled by LoggingProc and, through it, by FailingProc. Nothing empties it between tests, so a
// test that inspects it clears it before its call.
std::vector<std::string> g_calls;

int LoggingProc(HWND hwnd, int code, ReadProcSource* source, ReadProcRequest* request) {
  switch (code) {
    case READPROC_OPEN:
      g_calls.push_back("open");
      break;
    case READPROC_INFO:
      g_calls.push_back("info");
      break;
    case READPROC_READROW:
      g_calls.push_back("row " + std::to_string(request->read.row));
      break;
    case READPROC_CLOSE:
      g_calls.push_back("close");
      break;
  }
  // Logging comes before forwarding, so a call appears in the list whatever its result.
  return BUF_ReadProcDIB(hwnd, code, source, request);
}

TEST(ZoomReadDC, PrintPathEqualsZoomFilterOnA24BitDC) {
  PfScreenInfo screen{};
  PfGetScreen(&screen);
  // On a one-bit screen the rows would be dithered and could not equal the filter's 24-bit
  // picture.
  ASSERT_NE(screen.bitsPerPixel, 1);
  for (int depth : {8, 24}) {
    Image src(83, 61, depth);
    if (depth == 24) {
      geomtest::PaintPhoto(src);
    } else {
      // The three channels run differently, so swapped colours would show. The third wraps at 256:
      // entry 37 gives 259, stored as 3.
      for (int i = 0; i < 256; ++i)
        src.SetEntry(i, static_cast<BYTE>(i), static_cast<BYTE>(255 - i), static_cast<BYTE>(i * 7));
      for (int y = 0; y < 61; ++y) {
        for (int x = 0; x < 83; ++x) src.SetIndex(x, y, (x * 3 + y * y) & 255);
      }
    }
    // Reductions in both directions (mode 0 of the filtered path, as printing asks for it)
    // and the triangle filter.
    for (auto [w, h, smooth] :
         {std::tuple{40, 30, 0}, std::tuple{17, 59, 0}, std::tuple{40, 30, 1}}) {
      Image ref(w, h, 24);
      ASSERT_EQ(DIB_ZoomFilter(nullptr, smooth, src.header(), src.bits(), ref.header(), ref.bits()),
                1);
      // Drawing at (2, 3) leaves a margin of 2 columns left, 3 right, 3 rows above and 1 below.
      // The 0x7F fill there must survive, which catches drawing outside the requested rectangle.
      Surface surface(w + 5, h + 4, 24, 0x7F);
      ASSERT_NE(surface.bits, nullptr);
      ReadProcSource source{src.header(), src.bits(), READPROC_KIND_DIB, nullptr};
      ZoomReadRequest r = Request(w, h, ZOOMREAD_FILTERED, smooth);
      r.x = 2;
      r.y = 3;
      ASSERT_EQ(DIB_ZoomReadDC(nullptr, surface.dc, &r, BUF_ReadProcDIB, &source), depth);
      for (int y = 0; y < surface.h; ++y) {
        for (int x = 0; x < surface.w; ++x) {
          const bool inside = x >= 2 && x < 2 + w && y >= 3 && y < 3 + h;
          for (int c = 0; c < 3; ++c) {
            ASSERT_EQ(surface.BGR(x, y)[c], inside ? ref.BGR(x - 2, y - 3)[c] : 0x7F)
                << "depth " << depth << " " << w << "x" << h << " at " << x << "," << y;
          }
        }
      }
    }
  }
}

TEST(ZoomReadDC, EveryModeDrawsWhatDIB_ZoomReadMakes) {
  Image src(50, 40, 24);
  geomtest::PaintPhoto(src);
  for (int mode : {0, ZOOMREAD_FAST, ZOOMREAD_FILTERED}) {
    for (int smooth : {0, 1}) {
      ReadProcSource s1{src.header(), src.bits(), READPROC_KIND_DIB, nullptr};
      // Copied before the first call, so both runs start from a source whose state is null.
      ReadProcSource s2 = s1;
      ZoomReadRequest r = Request(31, 23, mode, smooth);
      BITMAPINFOHEADER* header = nullptr;
      BYTE* bits = nullptr;
      ASSERT_EQ(DIB_ZoomRead(nullptr, &r, BUF_ReadProcDIB, &s1, &header, &bits), 24);
      Surface surface(31, 23, 24, 0);
      ASSERT_EQ(DIB_ZoomReadDC(nullptr, surface.dc, &r, BUF_ReadProcDIB, &s2), 24);
      // Whole strides are compared, padding included: 31 pixels use 93 of 96 bytes, and the last 3
      // must match the surface's zero fill.
      EXPECT_EQ(std::memcmp(bits, surface.bits, static_cast<size_t>(surface.stride) * 23), 0)
          << "mode " << mode << " smooth " << smooth;
      DIB_Free(header, bits);
    }
  }
}

TEST(ZoomReadDC, FastFallsBackToBilinearWithItsRowSourceCalls) {
  Image src(6, 5, 24);
  geomtest::PaintPhoto(src);
  Surface surface(12, 10, 24, 0);
  ReadProcSource source{src.header(), src.bits(), READPROC_KIND_DIB, nullptr};
  ZoomReadRequest r = Request(12, 10, ZOOMREAD_FAST, 0);
  g_calls.clear();
  ASSERT_EQ(DIB_ZoomReadDC(nullptr, surface.dc, &r, LoggingProc, &source), 24);
  // Enlarging 6 x 5 to 12 x 10 opens the source twice: the first pass closes after info without
  // reading a row, the second reads each row once, from the top.
  const std::vector<std::string> expected = {"open",  "info",  "close", "open",  "info", "row 0",
                                             "row 1", "row 2", "row 3", "row 4", "close"};
  EXPECT_EQ(g_calls, expected);
}

TEST(ZoomReadDC, OneBitDeviceRowsAreFloydSteinbergRows) {
  Image src(70, 45, 24);
  geomtest::PaintPhoto(src);
  const int w = 33, h = 21;
  for (int smooth : {0, 1}) {
    // The 24-bit rows the device would get, dithered line by line as an independent run.
    Image zoomed(w, h, 24);
    ASSERT_EQ(
        DIB_ZoomFilter(nullptr, smooth, src.header(), src.bits(), zoomed.header(), zoomed.bits()),
        1);
    Image line24(w, 1, 24), line1(w, 1, 1);
    FSDitherContext ctx{line24.header(), line1.header(), nullptr};
    ASSERT_EQ(DIB_FSDitherProc(nullptr, FSDITHERPROC_BEGIN, &ctx, nullptr), 1);
    std::vector<std::vector<int>> expected(h, std::vector<int>(w));
    // Floyd-Steinberg passes error on to the next row, so the lines go in from the top within one
    // begin/end pair.
    for (int y = 0; y < h; ++y) {
      std::memcpy(line24.bits(), zoomed.row(y), static_cast<size_t>(w) * 3);
      FSDitherLine line{y, line24.bits(), line1.bits()};
      ASSERT_EQ(DIB_FSDitherProc(nullptr, FSDITHERPROC_LINE, &ctx, &line), 1);
      // The leftmost pixel is the highest bit: x = 10 is found in byte 1, shifted right by 5.
      for (int x = 0; x < w; ++x) expected[y][x] = (line1.bits()[x / 8] >> (7 - x % 8)) & 1;
    }
    DIB_FSDitherProc(nullptr, FSDITHERPROC_END, &ctx, nullptr);

    // Switched only after the expected rows are made, and before the surface whose DC must report
    // one bit.
    MonoScreen mono;
    // The bitmap keeps 32 bits so the result can be read as whole bytes. The fill 0x55 is neither
    // 0 nor 255, so an undrawn pixel fails the check below.
    Surface surface(w, h, 32, 0x55);
    ASSERT_EQ(GetDeviceCaps(surface.dc, BITSPIXEL), 1);
    ReadProcSource source{src.header(), src.bits(), READPROC_KIND_DIB, nullptr};
    ZoomReadRequest r = Request(w, h, ZOOMREAD_FILTERED, smooth);
    ASSERT_EQ(DIB_ZoomReadDC(nullptr, surface.dc, &r, BUF_ReadProcDIB, &source), 24);
    int whites = 0;
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        const BYTE* p = surface.BGR(x, y);
        const int v = expected[y][x] ? 255 : 0;
        ASSERT_TRUE(p[0] == v && p[1] == v && p[2] == v) << x << "," << y;
        whites += expected[y][x];
      }
    }
    // A picture of mid tones gives both colours.
    EXPECT_GT(whites, 0);
    EXPECT_LT(whites, w * h);
  }
}

// A row source that fails on row 5.
int FailingProc(HWND hwnd, int code, ReadProcSource* source, ReadProcRequest* request) {
  // Returns before logging, so row 5 never enters g_calls; the close still passes through.
  if (code == READPROC_READROW && request->read.row == 5) return 0;
  return LoggingProc(hwnd, code, source, request);
}

TEST(ZoomReadDC, RowsBeforeAFailureStayDrawn) {
  Image src(20, 20, 24);
  src.Fill(0x40);
  Surface surface(20, 20, 24, 0);
  ReadProcSource source{src.header(), src.bits(), READPROC_KIND_DIB, nullptr};
  // Source and output have the same size, so output row n needs source row n and exactly rows 0 to
  // 4 are complete when row 5 fails.
  ZoomReadRequest r = Request(20, 20, 0, 0);
  g_calls.clear();
  // A nonzero starting value shows that the failing call itself sets the last error to 0.
  DIB_SetLastError(77);
  EXPECT_EQ(DIB_ZoomReadDC(nullptr, surface.dc, &r, FailingProc, &source), 0);
  EXPECT_EQ(DIB_GetLastError(), 0);
  EXPECT_EQ(g_calls.back(), "close");
  for (int y = 0; y < 20; ++y) EXPECT_EQ(surface.BGR(7, y)[0], y < 5 ? 0x40 : 0) << y;
}

TEST(ZoomReadDC, Refusals) {
  Image src(8, 8, 24);
  ReadProcSource source{src.header(), src.bits(), READPROC_KIND_DIB, nullptr};
  ZoomReadRequest r = Request(4, 4, 0, 0);
  Surface surface(4, 4, 24, 0);
  EXPECT_EQ(DIB_ZoomReadDC(nullptr, nullptr, &r, BUF_ReadProcDIB, &source), 0);
  EXPECT_EQ(DIB_ZoomReadDC(nullptr, surface.dc, nullptr, BUF_ReadProcDIB, &source), 0);
  EXPECT_EQ(DIB_ZoomReadDC(nullptr, surface.dc, &r, nullptr, &source), 0);
  // No refused call may leave row-source state behind.
  EXPECT_EQ(source.state, nullptr);
}

}  // namespace

}  // namespace zoomread_dc_test
