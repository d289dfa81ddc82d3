// links: colorquant pixcore pixutil uikit
// Colour reduction speed: the two-pass quantizer (256 colours, with and without dithering)
// and the one-pass quantizer with Floyd-Steinberg on a 4928 x 3279 24-bit picture, and the
// nearest-colour mapping of a 24-bit picture onto a 256-colour palette (blit into a palette
// image, and the custom quantizer's cached mapping).
#include <benchmark/benchmark.h>

#include <windows.h>

#include <cstdint>

#include "bench_images.h"
#include "colorquant.h"
#include "pixcore.h"

namespace {

using bench::Dib;

const Dib& Photo() {
  static Dib* d = bench::NewPicture(4928, 3279, bench::PaintPhoto);
  return *d;
}

void BM_TwoPass256(benchmark::State& state) {
  const Dib& src = Photo();
  Dib dst(4928, 3279, 8);
  for (auto _ : state)
    benchmark::DoNotOptimize(DIB_TwoPassQuantizer(
        src.header, src.bits, 256, static_cast<int>(state.range(0)), dst.header, dst.bits));
  state.SetItemsProcessed(state.iterations() * 4928 * 3279);
}
BENCHMARK(BM_TwoPass256)->Arg(QUANT2_FSDITHER)->Arg(QUANT2_NODITHER)->Unit(benchmark::kMillisecond);

void BM_OnePassFS(benchmark::State& state) {
  const Dib& src = Photo();
  Dib dst(4928, 3279, 8);
  for (auto _ : state)
    benchmark::DoNotOptimize(DIB_OnePassQuantizer(src.header, src.bits,
                                                  static_cast<int>(state.range(0)), QUANT1_FSDITHER,
                                                  dst.header, dst.bits));
  state.SetItemsProcessed(state.iterations() * 4928 * 3279);
}
BENCHMARK(BM_OnePassFS)->Arg(216)->Arg(252)->Unit(benchmark::kMillisecond);

// A 24-bit picture blitted into an 8-bit image with a 256-colour palette: every pixel's
// colour is looked up with the nearest-colour search.
void BM_NearestColourBlit(benchmark::State& state) {
  const Dib& photo = Photo();
  const int w = static_cast<int>(state.range(0)), h = w * 3 / 4;
  Dib dst(w, h, 8);
  DIB_CreateCubePalette(CUBEPAL_256,
                        reinterpret_cast<RGBQUAD*>(reinterpret_cast<BYTE*>(dst.header) + 40));
  for (auto _ : state)
    benchmark::DoNotOptimize(
        DIB_BitBlt(dst.header, dst.bits, 0, 0, w, h, photo.header, photo.bits, 0, 0, 0, 0));
  state.SetItemsProcessed(state.iterations() * w * h);
}
BENCHMARK(BM_NearestColourBlit)->Arg(640)->Arg(1600)->Unit(benchmark::kMillisecond);

// The same mapping onto a given 256-colour palette through the custom quantizer.
void BM_CustomQuantizer256(benchmark::State& state) {
  const Dib& src = Photo();
  Dib dst(4928, 3279, 8);
  DIB_CreateCubePalette(CUBEPAL_256,
                        reinterpret_cast<RGBQUAD*>(reinterpret_cast<BYTE*>(dst.header) + 40));
  for (auto _ : state)
    benchmark::DoNotOptimize(
        DIB_CustomQuantizer(src.header, src.bits, 256, QUANT2_NODITHER, dst.header, dst.bits));
  state.SetItemsProcessed(state.iterations() * 4928 * 3279);
}
BENCHMARK(BM_CustomQuantizer256)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
