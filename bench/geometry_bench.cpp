// links: pixgeometry pixops ditherkit colorspace pixcore pixutil numerics formatrouter uikit
// Geometry speed: DIB_ZoomOut (block average, 4928 x 3279 to 160 x 120), DIB_ZoomRead
// through the in-memory row source BUF_ReadProcDIB (the same reduction in each mode, and a
// print-like enlargement), and rotation of a 1920 x 1080 24-bit picture by 90 degrees
// (kqImgRotate2) and by 30 degrees (kqImgRotate3, bilinear).
#include <benchmark/benchmark.h>

#include <windows.h>

#include <cstdint>
#include <numbers>
#include <vector>

#include "bench_images.h"
#include "pixcore.h"
#include "pixgeometry.h"
#include "pixutil.h"

namespace {

using bench::Dib;

// Painted on the first call and kept for the rest of the process, so the benchmarks that reduce it
// share one picture. Callers take the reference before their timing loop, which keeps the painting
// out of the measured time.
const Dib& Large() {
  static Dib* d = bench::NewPicture(4928, 3279, bench::PaintTexture);
  return *d;
}
const Dib& Hd() {
  static Dib* d = bench::NewPicture(1920, 1080, bench::PaintTexture);
  return *d;
}

void BM_ZoomOutAverage(benchmark::State& state) {
  const Dib& src = Large();
  // Sized for DIB rows: 160 pixels of three bytes make 480, already a multiple of four, so 120
  // rows need 57,600 bytes. One buffer serves every iteration, so no allocation is timed here,
  // unlike in RunZoomRead.
  std::vector<BYTE> out(static_cast<size_t>(pixview::RowBytes(24, 160)) * 120);
  for (auto _ : state) {
    benchmark::DoNotOptimize(
        DIB_ZoomOut(nullptr, src.header, src.bits, ZOOMOUT_AVERAGE, 0, 160, 120, out.data()));
  }
}
BENCHMARK(BM_ZoomOutAverage)->Unit(benchmark::kMillisecond);

// Times one DIB_ZoomRead per iteration, including the release of its result. The source and the
// request are rebuilt each time, so nothing a read changes in them can reach the next one.
void RunZoomRead(benchmark::State& state, const Dib& src, int w, int h, int mode, int smooth) {
  for (auto _ : state) {
    ReadProcSource source{src.header, src.bits, READPROC_KIND_DIB, nullptr};
    ZoomReadRequest r{};
    r.width = w;
    r.height = h;
    r.flags = ZOOMREAD_EXACTSIZE;
    r.mode = mode;
    r.smooth = smooth;
    BITMAPINFOHEADER* header = nullptr;
    BYTE* bits = nullptr;
    benchmark::DoNotOptimize(DIB_ZoomRead(nullptr, &r, BUF_ReadProcDIB, &source, &header, &bits));
    // The result must go before the next iteration overwrites the pointers; at 24 bits a pixel, a
    // 3508 x 1973 enlargement is about 20 MB.
    DIB_Free(header, bits);
  }
}

void BM_ZoomReadFast(benchmark::State& s) { RunZoomRead(s, Large(), 160, 120, ZOOMREAD_FAST, 0); }
void BM_ZoomReadFilteredMitchell(benchmark::State& s) {
  RunZoomRead(s, Large(), 160, 120, ZOOMREAD_FILTERED, 0);
}
void BM_ZoomReadFilteredTriangle(benchmark::State& s) {
  RunZoomRead(s, Large(), 160, 120, ZOOMREAD_FILTERED, ZOOMREAD_SMOOTH);
}
void BM_ZoomReadBilinear(benchmark::State& s) {
  RunZoomRead(s, Large(), 160, 120, 0, ZOOMREAD_SMOOTH);
}
void BM_ZoomReadNearest(benchmark::State& s) { RunZoomRead(s, Large(), 160, 120, 0, 0); }
// A print: 1920 x 1080 enlarged to 300 dpi A4 landscape width (3508 x 1973).
void BM_ZoomReadPrintBilinear(benchmark::State& s) {
  // The height keeps the picture's proportions: 1080 * 3508 / 1920 = 1973.25, cut to 1973.
  RunZoomRead(s, Hd(), 3508, 1973, 0, ZOOMREAD_SMOOTH);
}
BENCHMARK(BM_ZoomReadFast)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ZoomReadFilteredMitchell)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ZoomReadFilteredTriangle)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ZoomReadBilinear)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ZoomReadNearest)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ZoomReadPrintBilinear)->Unit(benchmark::kMillisecond);

// Both rotations share this signature, so one loop times either. The angle is in radians, and
// white (0xFFFFFF) is passed as the background.
void RunRotate(benchmark::State& state,
               int (*fn)(HWND, double, RotationBackground, const BITMAPINFOHEADER*, const BYTE*,
                         BITMAPINFOHEADER**, BYTE**),
               double angle) {
  const Dib& src = Hd();
  for (auto _ : state) {
    BITMAPINFOHEADER* header = nullptr;
    BYTE* bits = nullptr;
    benchmark::DoNotOptimize(fn(nullptr, angle, 0xFFFFFF, src.header, src.bits, &header, &bits));
    DIB_Free(header, bits);
  }
}
// A quarter turn, pi / 2, maps the pixel grid onto itself; the pi / 6 of the next benchmark does
// not.
void BM_Rotate90Nearest(benchmark::State& s) { RunRotate(s, kqImgRotate2, std::numbers::pi / 2); }
void BM_Rotate30Bilinear(benchmark::State& s) { RunRotate(s, kqImgRotate3, std::numbers::pi / 6); }
BENCHMARK(BM_Rotate90Nearest)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Rotate30Bilinear)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
