// The picture preview window: captures of every placement against numpy compositions of the
// same picture on the desktop colour, and the 8-bit copy on a palette display.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pixcore.h"
#include "thumbgrid.h"
#include "../../../tests/support/python_oracle.h"

namespace preview_test {  // one unity batch may hold several test files

namespace {

// A 24-bit picture whose every pixel differs from its neighbours.
DibImage MakePicture(int width, int height) {
  // A positive biHeight makes this a bottom-up bitmap, so the last picture row lies first in
  // memory.
  BITMAPINFOHEADER t{};
  t.biSize = sizeof t;
  t.biWidth = width;
  t.biHeight = height;
  t.biPlanes = 1;
  t.biBitCount = 24;
  DibImage dib{};
  // A failed allocation returns an empty DibImage; callers recognise it by its null header before
  // touching the pixels.
  if (DIB_Alloc(&t, 0, &dib.header, &dib.bits) <= 0) return {};
  // DIB rows are padded to a multiple of four bytes: width 301 needs 903 bytes and gets a stride
  // of 904.
  const int stride = (width * 3 + 3) & ~3;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      // Picture row y goes to memory row height - 1 - y, so y = 0 is the top row on the screen, as
      // the composer counts rows.
      BYTE* p = dib.bits + static_cast<size_t>(height - 1 - y) * stride + 3 * x;
      // A step right changes blue by 7 and a step down changes red by 11, both modulo 256, so a
      // placement that is off by one pixel changes bytes and cannot pass unnoticed.
      p[0] = static_cast<BYTE>(x * 7 + y * 3);
      p[1] = static_cast<BYTE>((x * 5) ^ y);
      p[2] = static_cast<BYTE>(y * 11 + 40);
    }
  return dib;
}

// Top-down BGR bytes of a bottom-up 24-bit DIB.
std::string TopDown(const BITMAPINFOHEADER* h, const BYTE* bits) {
  const int w = h->biWidth, ht = std::abs(h->biHeight), bpp = h->biBitCount / 8;
  const int stride = (w * bpp + 3) & ~3;
  std::string out;
  for (int y = 0; y < ht; ++y) {
    // A positive height is read from the last memory row upwards and a negative one from the first
    // row, so both orientations give the same top-down result.
    const BYTE* row = bits + static_cast<size_t>(h->biHeight > 0 ? ht - 1 - y : y) * stride;
    // Exactly three bytes per pixel are copied. This drops the fourth byte of a 32-bit capture and
    // all row padding, leaving w * h * 3 bytes as numpy's tobytes() yields.
    for (int x = 0; x < w; ++x) out.append(reinterpret_cast<const char*>(row + bpp * x), 3);
  }
  return out;
}

std::string CaptureClient(HWND window) {
  // The capture is a global memory block that the caller has to free. The pixels are taken to
  // start right after the header, with no colour table between. An empty string means that the
  // capture failed.
  HGLOBAL g = PfCaptureWindow(window, TRUE);
  if (!g) return {};
  auto* h = static_cast<BITMAPINFOHEADER*>(GlobalLock(g));
  std::string out = TopDown(h, reinterpret_cast<const BYTE*>(h) + h->biSize);
  GlobalUnlock(g);
  GlobalFree(g);
  return out;
}

// Each input is one line of thirteen integers followed by raw BGR pixels. int() truncates towards
// zero like C division: a 301 wide picture in 250 starts at int(-25.5) = -25, not -26. Stretching
// samples source column x * w // W. In the alignment, bits 1 and 4 centre and are tested before 2
// (right) and 8 (bottom), so 15 centres both axes.
constexpr char kComposer[] = R"(
import numpy as np
def answer(data):
    head, pix = data.split(b'\n', 1)
    mode, align, x, y, ex, ey, w, h, W, H, b, g, r = map(int, head.split())
    pic = np.frombuffer(pix, np.uint8).reshape(h, w, 3)
    out = np.empty((H, W, 3), np.uint8)
    out[:] = (b, g, r)
    def put(px, py):
        x0, y0, x1, y1 = max(px, 0), max(py, 0), min(px + w, W), min(py + h, H)
        if x0 < x1 and y0 < y1:
            out[y0:y1, x0:x1] = pic[y0 - py:y1 - py, x0 - px:x1 - px]
    cx, cy = int((W - w) / 2), int((H - h) / 2)
    if mode == 0:
        put(cx, cy)
    elif mode == 1:
        for ty in range(0, H, h):
            for tx in range(0, W, w):
                put(tx, ty)
    elif mode == 2:
        out = pic[(np.arange(H) * h) // H][:, (np.arange(W) * w) // W]
    elif mode == 3:
        px = cx if align & 1 else (W - w if align & 2 else 0)
        py = cy if align & 4 else (H - h if align & 8 else 0)
        put(px, py)
    else:
        put(cx if ex == 0 else x, cy if ey == 0 else y)
    return out.tobytes()
)";

// Modes 0 to 3 have their own branch in the composer and any other value means "placed", which is
// why 4 and 7 behave alike. An entered coordinate of 0 centres that axis and x or y is then
// ignored.
struct Case {
  const char* name;
  int mode;
  UINT alignment;
  int x, y, enteredX, enteredY;
  int w, h, W, H;
};

class PreviewWindow {
 public:
  PreviewWindow(int width, int height) {
    // A popup without border or caption has a client area of exactly width x height, so captures
    // have the size the cases name.
    window_ = CreateWindowExA(0, OVPREVIEW_CLASS, "", WS_POPUP | WS_VISIBLE, 0, 0, width, height,
                              nullptr, nullptr, nullptr, nullptr);
  }
  ~PreviewWindow() { DestroyWindow(window_); }
  HWND get() const { return window_; }

 private:
  HWND window_;
};

TEST(PreviewWindow, PlacementsMatchNumpyCompositions) {
  const Case cases[] = {
      {"tiled 100x80 into 250x200", 1, 0, 0, 0, 0, 0, 100, 80, 250, 200},
      {"centred", 0, 0, 0, 0, 0, 0, 100, 80, 250, 200},
      {"larger centred at negative offsets", 0, 0, 0, 0, 0, 0, 301, 263, 250, 200},
      {"stretched", 2, 0, 0, 0, 0, 0, 100, 80, 250, 200},
      {"stretched down", 2, 0, 0, 0, 0, 0, 301, 263, 123, 97},
      {"centre, centre", 3, 5, 0, 0, 0, 0, 100, 80, 250, 200},
      {"centre, bottom", 3, 9, 0, 0, 0, 0, 100, 80, 250, 200},
      {"right, centre", 3, 6, 0, 0, 0, 0, 100, 80, 250, 200},
      {"right, bottom", 3, 10, 0, 0, 0, 0, 100, 80, 250, 200},
      {"centre wins over right and bottom", 3, 15, 0, 0, 0, 0, 100, 80, 250, 200},
      {"left, top", 3, 0, 0, 0, 0, 0, 100, 80, 250, 200},
      {"placed", 4, 0, 30, 20, 300, 200, 100, 80, 250, 200},
      {"placed, x centred", 7, 0, 30, 20, 0, 200, 100, 80, 250, 200},
      {"placed, y centred", 4, 0, 30, 20, 300, 0, 100, 80, 250, 200},
  };
  // The colour is read at run time, so the expectation follows whatever desktop colour the system
  // has.
  const COLORREF desktop = GetSysColor(COLOR_BACKGROUND);
  // Captures are gathered first and composed afterwards in a single Python run, so inputs,
  // captured and expected must keep the order of the cases.
  std::vector<std::string> inputs, captured;
  for (const Case& c : cases) {
    DibImage picture = MakePicture(c.w, c.h);
    ASSERT_NE(picture.header, nullptr);
    PreviewWindow window(c.W, c.H);
    ASSERT_NE(window.get(), nullptr);
    // The window receives the addresses of the header and bits pointers, not their values, so it
    // can exchange the picture. The picture therefore has to live until the capture is done.
    PreviewPictureParam p{nullptr,    c.mode,     c.alignment,     c.x,           c.y,
                          c.enteredX, c.enteredY, &picture.header, &picture.bits, nullptr};
    EXPECT_EQ(SendMessageA(window.get(), WM_USER, 0, reinterpret_cast<LPARAM>(&p)), 1);
    // No message loop runs here, so the paint has to be forced before capturing.
    UpdateWindow(window.get());
    captured.push_back(CaptureClient(window.get()));
    char head[160];
    // The order must match the unpacking in kComposer, with the colour as blue, green, red like
    // the pixels. Thirteen 32-bit numbers of at most 11 characters and 13 separators take 156
    // bytes, which fit with the terminator.
    snprintf(head, sizeof head, "%d %u %d %d %d %d %d %d %d %d %d %d %d\n", c.mode, c.alignment,
             c.x, c.y, c.enteredX, c.enteredY, c.w, c.h, c.W, c.H, GetBValue(desktop),
             GetGValue(desktop), GetRValue(desktop));
    // The pixels may contain newline bytes; the composer splits at the first one only, which ends
    // the header line.
    inputs.push_back(head + TopDown(picture.header, picture.bits));
    DIB_Free(picture.header, picture.bits);
  }
  std::vector<std::optional<std::string>> expected;
  if (!suitetest::PythonTable(kComposer, inputs, &expected)) GTEST_SKIP() << "numpy not available";
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].name);
    ASSERT_TRUE(expected[i].has_value());
    // The sizes are compared first, which tells a wrong capture size from wrong pixels. 250x200
    // gives 150,000 bytes, and the plain comparison below does not print them on a mismatch.
    ASSERT_EQ(captured[i].size(), expected[i]->size());
    EXPECT_TRUE(captured[i] == *expected[i]);
  }
}

TEST(PreviewWindow, WithoutPictureShowsTheDesktopColour) {
  PreviewWindow window(40, 30);
  UpdateWindow(window.get());
  const COLORREF desktop = GetSysColor(COLOR_BACKGROUND);
  const std::string shot = CaptureClient(window.get());
  std::string expected;
  for (int i = 0; i < 40 * 30; ++i)
    expected += {static_cast<char>(GetBValue(desktop)), static_cast<char>(GetGValue(desktop)),
                 static_cast<char>(GetRValue(desktop))};
  EXPECT_TRUE(shot == expected);
}

TEST(PreviewWindow, PaletteDisplayReplacesThePictureWithItsEightBitCopy) {
  DibImage picture = MakePicture(64, 48);
  // Kept only to compare addresses: an unchanged pointer shows that the window did not exchange
  // the picture.
  BITMAPINFOHEADER* original = picture.header;
  PreviewWindow window(64, 48);
  PreviewPictureParam p{nullptr, 0, 0, 0, 0, 0, 0, &picture.header, &picture.bits, nullptr};
  SendMessageA(window.get(), WM_USER, 0, reinterpret_cast<LPARAM>(&p));
  UpdateWindow(window.get());
  EXPECT_EQ(picture.header, original);  // a true-colour display keeps the caller's picture
  EXPECT_EQ(picture.header->biBitCount, 24);
  ASSERT_TRUE(PfSetScreen(1024, 768, 8, TRUE));
  // UpdateWindow paints only when something is invalid, and the first paint has already validated
  // the window.
  InvalidateRect(window.get(), nullptr, TRUE);
  UpdateWindow(window.get());
  // The display goes back to 24 bits before the assertions, so a fatal failure below does not
  // leave later tests on a palette display.
  PfSetScreen(1024, 768, 24, FALSE);
  ASSERT_NE(picture.header, nullptr);
  EXPECT_EQ(picture.header->biBitCount, 8);
  EXPECT_EQ(picture.header->biWidth, 64);
  EXPECT_EQ(picture.header->biHeight, 48);
  // The pointers now refer to the 8-bit copy, so this frees what the window left in the caller's
  // variables.
  DIB_Free(picture.header, picture.bits);
}

TEST(PreviewWindow, ClassIsRegisteredAsDescribed) {
  WNDCLASSA info{};
  // The class may be found under the module or, as a global class, without naming one; either
  // lookup is accepted.
  ASSERT_TRUE(GetClassInfoA(GetModuleHandleA("thumbgrid"), OVPREVIEW_CLASS, &info) ||
              GetClassInfoA(nullptr, OVPREVIEW_CLASS, &info));
  // A class background given as a system colour is the colour index plus one, so that index 0
  // differs from a null brush.
  EXPECT_EQ(info.hbrBackground, reinterpret_cast<HBRUSH>(COLOR_BACKGROUND + 1));
  EXPECT_TRUE(info.style & CS_GLOBALCLASS);
  EXPECT_EQ(info.lpfnWndProc, &kqImageOverView_Preview);
}

}  // namespace

}  // namespace preview_test
