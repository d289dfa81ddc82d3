// links: pixfilters pixstats pixcore pixutil colorspace uikit
// Hexagonal filter speed on the 4928 x 3279 24-bit photograph: the alpha-trimmed mean in each
// trimming regime and the optimal estimate (no peer tool has these filters).
#include <benchmark/benchmark.h>

#include <windows.h>

#include "bench_images.h"
#include "pixfilters.h"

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

}  // namespace

BENCHMARK_MAIN();
