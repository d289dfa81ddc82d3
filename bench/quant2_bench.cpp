// links: colorquant pixcore pixutil uikit
// Speed of the quantizers that learn their palette from the picture: NeuQuant (sampling
// factors 1 and 10) and the octree (depth chosen from the count), 256 colours into an 8-bit
// image, on a 4928 x 3279 24-bit photograph-like picture. The two-pass quantizer without
// dithering runs on the same picture for comparison.
#include <benchmark/benchmark.h>

#include <windows.h>

#include <cstdint>

#include "bench_images.h"
#include "colorquant.h"
#include "pixcore.h"

namespace {

constexpr int kWidth = 4928, kHeight = 3279;

using bench::Dib;

const Dib& Photo() {
  static Dib* d = bench::NewPicture(kWidth, kHeight, bench::PaintPhoto);
  return *d;
}

void BM_NeuQuant256(benchmark::State& state) {
  const Dib& src = Photo();
  Dib dst(kWidth, kHeight, 8);
  for (auto _ : state)
    benchmark::DoNotOptimize(DIB_NeuQuantizer(
        src.header, src.bits, 256, static_cast<int>(state.range(0)), 0, dst.header, dst.bits));
  state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}
BENCHMARK(BM_NeuQuant256)->Arg(10)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_Octree256(benchmark::State& state) {
  const Dib& src = Photo();
  Dib dst(kWidth, kHeight, 8);
  for (auto _ : state)
    benchmark::DoNotOptimize(
        DIB_OctreeQuantizer(src.header, src.bits, 256, 0, 0, dst.header, dst.bits));
  state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}
BENCHMARK(BM_Octree256)->Unit(benchmark::kMillisecond);

void BM_TwoPassNoDither256(benchmark::State& state) {
  const Dib& src = Photo();
  Dib dst(kWidth, kHeight, 8);
  for (auto _ : state)
    benchmark::DoNotOptimize(
        DIB_TwoPassQuantizer(src.header, src.bits, 256, QUANT2_NODITHER, dst.header, dst.bits));
  state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}
BENCHMARK(BM_TwoPassNoDither256)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
