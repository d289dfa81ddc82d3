// links: pixgeometry pixcore pixutil numerics formatrouter uikit
// Zoom speed: DIB_Zoom by each method and DIB_ZoomFilter with the triangle, Mitchell
// (under a Blackman window) and sinc (Lanczos-style: windowed sinc, support 4) filters,
// reducing a 4928 x 3279 24-bit picture to 852 x 567 and enlarging 1000 x 750 by 2x.
#include <benchmark/benchmark.h>

#include <windows.h>

#include <cstdint>

#include "bench_images.h"
#include "pixcore.h"
#include "pixgeometry.h"

namespace {

using bench::Dib;

// The picture for each slot is painted on first use and never freed, so later runs reuse it. A
// width above 2000 picks the large slot (4928 does, 1000 does not). The size counts only on that
// first use: a third size would get one of the two pictures already made.
const Dib& Source(int width, int height) {
  static Dib* large = nullptr;
  static Dib* small = nullptr;
  Dib*& slot = width > 2000 ? large : small;
  if (slot == nullptr) slot = bench::NewPicture(width, height, bench::PaintTexture);
  return *slot;
}

struct Case {
  int sw, sh, dw, dh;
};
// About 5.8 times smaller each way: 4928 / 852 and 3279 / 567 both come to 5.78.
const Case kReduce{4928, 3279, 852, 567};
const Case kEnlarge{1000, 750, 2000, 1500};

// The destination is allocated once and overwritten by each pass, so its allocation is not timed.
void RunZoom(benchmark::State& state, const Case& c, int method) {
  const Dib& src = Source(c.sw, c.sh);
  Dib dst(c.dw, c.dh, 24);
  for (auto _ : state) {
    if (!DIB_Zoom(nullptr, src.header, src.bits, method, dst.header, dst.bits)) {
      state.SkipWithError("DIB_Zoom failed");
      // A range-based loop over the state has to be left by hand after SkipWithError.
      break;
    }
    benchmark::DoNotOptimize(dst.bits);
  }
  // Counts destination pixels: 483,084 a pass for kReduce and 3,000,000 for kEnlarge.
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(c.dw) * c.dh);
}

void RunFilter(benchmark::State& state, const Case& c, const char* filter, const char* window) {
  const Dib& src = Source(c.sw, c.sh);
  Dib dst(c.dw, c.dh, 24);
  // Options not set below stay zero; `window` is null for the triangle filter.
  ZoomFilterOptions o{};
  o.xFilter = filter;
  o.xWindow = window;
  for (auto _ : state) {
    if (!DIB_ZoomFilterEx(nullptr, &o, src.header, src.bits, dst.header, dst.bits)) {
      state.SkipWithError("DIB_ZoomFilterEx failed");
      break;
    }
    benchmark::DoNotOptimize(dst.bits);
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(c.dw) * c.dh);
}

// `name` is pasted into both function names, so ZOOM_BENCH(Nearest, ...) defines and registers
// BM_Zoom_Nearest_Reduce and BM_Zoom_Nearest_Enlarge. It must therefore differ in each use.
#define ZOOM_BENCH(name, method)                                                       \
  void BM_Zoom_##name##_Reduce(benchmark::State& s) { RunZoom(s, kReduce, method); }   \
  void BM_Zoom_##name##_Enlarge(benchmark::State& s) { RunZoom(s, kEnlarge, method); } \
  BENCHMARK(BM_Zoom_##name##_Reduce)->Unit(benchmark::kMillisecond);                   \
  BENCHMARK(BM_Zoom_##name##_Enlarge)->Unit(benchmark::kMillisecond);

ZOOM_BENCH(Nearest, ZOOMMETHOD_NEAREST)
ZOOM_BENCH(Bilinear, ZOOMMETHOD_BILINEAR)
ZOOM_BENCH(Cubic, ZOOMMETHOD_CUBIC)
ZOOM_BENCH(Maximum, ZOOMMETHOD_MAXIMUM)
ZOOM_BENCH(CubicPoly, ZOOMMETHOD_CUBICPOLY)

#define FILTER_BENCH(name, filter, window)                                                         \
  void BM_Filter_##name##_Reduce(benchmark::State& s) { RunFilter(s, kReduce, filter, window); }   \
  void BM_Filter_##name##_Enlarge(benchmark::State& s) { RunFilter(s, kEnlarge, filter, window); } \
  BENCHMARK(BM_Filter_##name##_Reduce)->Unit(benchmark::kMillisecond);                             \
  BENCHMARK(BM_Filter_##name##_Enlarge)->Unit(benchmark::kMillisecond);

FILTER_BENCH(Triangle, "triangle", nullptr)
FILTER_BENCH(MitchellBlackman, "mitchell", "blackman")
FILTER_BENCH(SincBlackman, "sinc", "blackman")

}  // namespace

BENCHMARK_MAIN();
