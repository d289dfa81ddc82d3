// links:
// 10,000 ImageList_Draw calls of 16 x 16 pictures onto a 1024 x 768 surface, in the styles
// the suite's lists and menus use.
#include <benchmark/benchmark.h>

#include <commctrl.h>

#include "windows.h"

namespace {

// A 32-bit drawing surface that lives as long as one benchmark run; the negative height makes its
// rows run top-down.
struct Target {
  HDC dc = CreateCompatibleDC(nullptr);
  HBITMAP bmp = nullptr;
  HGDIOBJ old = nullptr;
  Target() {
    BITMAPINFO bi{};
    bi.bmiHeader = {sizeof bi.bmiHeader, 1024, -768, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    void* bits = nullptr;
    bmp = CreateDIBSection(dc, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    old = SelectObject(dc, bmp);
  }
  ~Target() {
    // The bitmap has to leave the DC first, because GDI does not delete a bitmap that is still
    // selected.
    SelectObject(dc, old);
    DeleteObject(bmp);
    DeleteDC(dc);
  }
};

// A list of 16 pictures: a coloured square on a light-grey (masked) frame.
HIMAGELIST MakeList(UINT flags) {
  HIMAGELIST il = ImageList_Create(16, 16, flags, 16, 4);
  BITMAPINFO bi{};
  bi.bmiHeader = {sizeof bi.bmiHeader, 256, -16, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
  void* bits = nullptr;
  HDC dc = CreateCompatibleDC(nullptr);
  HBITMAP bmp = CreateDIBSection(dc, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
  auto* px = static_cast<DWORD*>(bits);
  // Grey fills only the left two columns and top two rows of each cell. At x = 50, y = 5 the cell
  // is 50 / 16 = 3 and the column 2, so the pixel gets 0x303030.
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 256; ++x)
      px[y * 256 + x] = (x % 16 < 2 || y < 2) ? 0xC0C0C0 : 0x101010u * static_cast<DWORD>(x / 16);
  ImageList_AddMasked(il, bmp, RGB(192, 192, 192));
  DeleteObject(bmp);
  DeleteDC(dc);
  return il;
}

// One iteration is 10,000 draws, so a reported millisecond means 0.1 microseconds a draw.
void Draw10000(benchmark::State& state, UINT flags, UINT style) {
  Target target;
  HIMAGELIST il = MakeList(flags);
  for (auto _ : state) {
    // Draws fill 63 columns by 47 rows, then start over after 2,961. Draw 100 lands at x = 1600 %
    // 1008 = 592, y = 16, and none crosses the surface's edge.
    for (int i = 0; i < 10000; ++i)
      ImageList_Draw(il, i % 16, target.dc, (i * 16) % 1008, (i / 63 * 16) % 752, style);
    // GDI may batch calls, so the flush keeps pending drawing inside the measured iteration.
    GdiFlush();
  }
  ImageList_Destroy(il);
}

void BM_ImageListDrawTransparent(benchmark::State& state) {
  Draw10000(state, ILC_COLOR32 | ILC_MASK, ILD_TRANSPARENT);
}
void BM_ImageListDrawSelected(benchmark::State& state) {
  Draw10000(state, ILC_COLOR32 | ILC_MASK, ILD_SELECTED);
}
void BM_ImageListDrawUnmasked(benchmark::State& state) {
  Draw10000(state, ILC_COLOR32, ILD_NORMAL);
}
BENCHMARK(BM_ImageListDrawTransparent)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ImageListDrawSelected)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ImageListDrawUnmasked)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
