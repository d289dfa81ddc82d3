// links: colorspace pixstats pixcore uikit
// Colour conversions on a 4928 x 3279 photographic-like picture: 24-bit RGB to 8-bit grey
// (the luminance of the colour-space tables, with its grey table), RGB to YCbCr and back,
// and the histogram of the same picture.
#include <benchmark/benchmark.h>

#include <windows.h>

#include <cstdint>
#include <vector>

#include "bench_images.h"
#include "colorspace.h"
#include "pixcore.h"
#include "pixstats.h"

namespace {

constexpr int kWidth = 4928;
constexpr int kHeight = 3279;

using bench::Dib;

Dib& Picture() {
  // Painted on the first call and then kept for the whole run, so painting is not timed. The
  // benchmarks share this one picture and must only read it, or later ones would measure different
  // pixels.
  static Dib* picture = bench::NewPicture(kWidth, kHeight, bench::PaintGradient);
  return *picture;
}

void BM_RgbToGrey8(benchmark::State& state) {
  Dib& src = Picture();
  Dib dst(kWidth, kHeight, 8);
  std::vector<RGBQUAD> table(256);
  // Called ahead of the loop so that whatever set-up it does stays out of the timing.
  DIB_GetYCbCrLut();
  for (auto _ : state) {
    benchmark::DoNotOptimize(DIB_RGBtoGRAY(src.header, src.bits, 8, table.data(), dst.bits));
    // Nothing here reads the destination pixels, so this makes the compiler treat the writes to
    // them as needed.
    benchmark::ClobberMemory();
  }
  // One item is one pixel, 16158912 per pass. The product must be 64-bit, since 133 passes already
  // exceed a signed 32-bit integer.
  state.SetItemsProcessed(state.iterations() * int64_t{kWidth} * kHeight);
}
BENCHMARK(BM_RgbToGrey8)->Unit(benchmark::kMillisecond);

void BM_RgbToYCbCr(benchmark::State& state) {
  Dib& src = Picture();
  Dib dst(kWidth, kHeight, 24);
  DIB_GetYCbCrLut();
  for (auto _ : state) {
    benchmark::DoNotOptimize(DIB_RGBtoYCbCr(src.header, src.bits, dst.bits));
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * int64_t{kWidth} * kHeight);
}
BENCHMARK(BM_RgbToYCbCr)->Unit(benchmark::kMillisecond);

void BM_YCbCrToRgb(benchmark::State& state) {
  Dib& src = Picture();
  Dib ycc(kWidth, kHeight, 24), dst(kWidth, kHeight, 24);
  // The input is converted once, untimed. Each pass writes to a separate picture, so all of them
  // start from the same YCbCr pixels.
  DIB_RGBtoYCbCr(src.header, src.bits, ycc.bits);
  for (auto _ : state) {
    benchmark::DoNotOptimize(DIB_YCbCrtoRGB(kWidth, kHeight, ycc.bits, dst.bits));
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * int64_t{kWidth} * kHeight);
}
BENCHMARK(BM_YCbCrToRgb)->Unit(benchmark::kMillisecond);

void BM_Histogram(benchmark::State& state) {
  Dib& src = Picture();
  std::vector<int32_t> r(256), g(256), b(256), y(256);
  // The record holds bare pointers into the four vectors, which must therefore outlive the loop
  // and not be resized.
  HistogramRecord rec{28, 0, 256, r.data(), g.data(), b.data(), y.data()};
  for (auto _ : state) benchmark::DoNotOptimize(DIB_Histogram(src.header, src.bits, &rec));
  state.SetItemsProcessed(state.iterations() * int64_t{kWidth} * kHeight);
}
BENCHMARK(BM_Histogram)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
