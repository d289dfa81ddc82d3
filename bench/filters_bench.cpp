// links: pixfilters pixstats pixcore pixutil colorspace uikit
// Filter speed on the 4928 x 3279 24-bit photograph: the hexagonal filters (the alpha-trimmed
// mean in each trimming regime and the optimal estimate; no peer tool has these), and the
// filters whose loops have variants for several instruction sets, each variant timed (second
// argument: 0 the plain code, 1 AVX2, 2 AVX-512).
#include <benchmark/benchmark.h>

#include <windows.h>

#include "bench_images.h"
#include "pixfilters.h"
#include "vector_variant.h"

namespace {

using bench::Dib;

const Dib& Photo() {
  static Dib* d = bench::NewPicture(4928, 3279, bench::PaintPhoto);
  return *d;
}

void BM_AlphaTrimmedMean(benchmark::State& state) {
  const Dib& src = Photo();
  Dib dst(src.W(), src.H(), 24);
  const double alpha = state.range(0) / 100.0;
  for (auto _ : state)
    benchmark::DoNotOptimize(DIB_AlphaTrimmedMeanFilter(nullptr, &alpha, nullptr, src.header,
                                                        src.bits, dst.header, dst.bits));
  state.SetItemsProcessed(state.iterations() * src.W() * src.H());
}
// alpha 0, 0.1, 0.2 and 0.4: the four trimming regimes.
BENCHMARK(BM_AlphaTrimmedMean)->Arg(0)->Arg(10)->Arg(20)->Arg(40)->Unit(benchmark::kMillisecond);

void BM_OptimalEstimation(benchmark::State& state) {
  const Dib& src = Photo();
  Dib dst(src.W(), src.H(), 24);
  for (auto _ : state)
    benchmark::DoNotOptimize(DIB_OptimalEstimationFilter(nullptr, nullptr, nullptr, src.header,
                                                         src.bits, dst.header, dst.bits));
  state.SetItemsProcessed(state.iterations() * src.W() * src.H());
}
BENCHMARK(BM_OptimalEstimation)->Unit(benchmark::kMillisecond);

// The photograph's 8-bit mask (0 or 255) for the morphology.
const Dib& Mask() {
  static Dib* d = [] {
    const Dib& src = Photo();
    auto* m = new Dib(src.W(), src.H(), 8);
    for (int y = 0; y < src.H(); ++y) {
      const BYTE* s = bench::MemoryRow(src, y);
      BYTE* o = bench::MemoryRow(*m, y);
      for (int x = 0; x < src.W(); ++x) o[x] = s[3 * x + 1] < 128 ? 255 : 0;
    }
    return m;
  }();
  return *d;
}

// One filter from the photograph into a picture of its size, under the variant of argument 1.
template <typename F>
void RunVariant(benchmark::State& state, const Dib& src, F&& call) {
  bench::VectorVariant variant(state, state.range(1));
  if (!variant.ok()) return;
  Dib dst(src.W(), src.H(), src.header->biBitCount);
  for (auto _ : state) {
    benchmark::DoNotOptimize(call(dst));
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * src.W() * src.H());
}

using bench::VariantArgs;

// DIB_GaussianSmoothing of sigma 1 and 5 (first argument: sigma).
void BM_GaussianVariants(benchmark::State& state) {
  const Dib& src = Photo();
  const double sigma = double(state.range(0));
  RunVariant(state, src, [&](Dib& dst) {
    return DIB_GaussianSmoothing(nullptr, &sigma, src.header, src.bits, dst.header, dst.bits);
  });
}
BENCHMARK(BM_GaussianVariants)->Apply([](auto* b) { VariantArgs(b, {1, 5}); });

// The box mean of an N x 5 window (first argument: N; the quotient's vector loop).
void BM_BoxMeanVariants(benchmark::State& state) {
  const Dib& src = Photo();
  const int32_t size[2] = {int32_t(state.range(0)), 5};
  RunVariant(state, src, [&](Dib& dst) {
    return DIB_LAFSmoothing2(nullptr, size, src.header, src.bits, dst.header, dst.bits);
  });
}
BENCHMARK(BM_BoxMeanVariants)->Apply([](auto* b) { VariantArgs(b, {3}); });

// The 3 x 3 median (first argument unused).
void BM_MedianVariants(benchmark::State& state) {
  const Dib& src = Photo();
  RunVariant(state, src, [&](Dib& dst) {
    return DIB_MedianFilter(nullptr, src.header, src.bits, dst.header, dst.bits);
  });
}
BENCHMARK(BM_MedianVariants)->Apply([](auto* b) { VariantArgs(b, {0}, {0, 1}); });

// Erosion of the 8-bit mask (first argument: the element, 0 square, 1 cross).
void BM_ErosionVariants(benchmark::State& state) {
  const Dib& src = Mask();
  const int element = int(state.range(0));
  RunVariant(state, src, [&](Dib& dst) {
    return DIB_Contraction(nullptr, element, src.header, src.bits, dst.header, dst.bits);
  });
}
BENCHMARK(BM_ErosionVariants)->Apply([](auto* b) { VariantArgs(b, {0, 1}); });

// Histogram equalisation in colour (first argument unused; the table look-up's loop).
void BM_HistEqualizeVariants(benchmark::State& state) {
  const Dib& src = Photo();
  RunVariant(state, src, [&](Dib& dst) {
    return DIB_HistEqualize(nullptr, src.header, src.bits, 0, dst.header, dst.bits);
  });
}
BENCHMARK(BM_HistEqualizeVariants)->Apply([](auto* b) { VariantArgs(b, {0}, {0, 2}); });

// Canny's edges (first argument unused).
void BM_CannyVariants(benchmark::State& state) {
  const Dib& src = Photo();
  RunVariant(state, src, [&](Dib& dst) {
    return DIB_CannyEdgeDetect(nullptr, src.header, src.bits, dst.header, dst.bits);
  });
}
BENCHMARK(BM_CannyVariants)->Apply([](auto* b) { VariantArgs(b, {0}, {0, 1}); });

}  // namespace

BENCHMARK_MAIN();
