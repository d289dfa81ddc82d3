// links: pixeffects colortones pixdraw pixfilters pixgeometry pixutil pixcore colorspace uikit
// Effects, tones and drawing on a 4928 x 3279 photograph-like picture (oil paint on 1000 x 750):
// canvas, directional emboss, shade, spread, oil paint, Gaussian noise, the tone conversions
// and the flood fill of a 4000 x 4000 picture of one colour; the effects whose loops have
// variants for several instruction sets also with each variant (last argument: 0 the plain code,
// 1 AVX2, 2 AVX-512).
#include <benchmark/benchmark.h>

#include <windows.h>

#include <cstring>

#include "bench_images.h"
#include "colortones.h"
#include "pixdraw.h"
#include "pixeffects.h"
#include "vector_variant.h"

namespace {

constexpr int kWidth = 4928;
constexpr int kHeight = 3279;

using bench::Dib;

Dib& Picture() {
  static Dib* picture = bench::NewPicture(kWidth, kHeight, bench::PaintPhoto);
  return *picture;
}

// A destination of the picture's size, resident before timing.
Dib& Output() {
  static Dib* out = [] {
    Dib* d = new Dib(kWidth, kHeight, 24);
    std::memset(d->bits, 0, d->Stride() * kHeight);
    return d;
  }();
  return *out;
}

template <typename F>
void Run(benchmark::State& state, int64_t pixels, F&& call) {
  for (auto _ : state) {
    benchmark::DoNotOptimize(call());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * pixels);
}

void BM_Canvas(benchmark::State& state) {
  Dib &src = Picture(), &dst = Output();
  const CanvasParam p{int32_t(state.range(0))};
  Run(state, int64_t{kWidth} * kHeight,
      [&] { return DIB_Canvas(0, 0, &p, src.header, src.bits, dst.header, dst.bits); });
}
BENCHMARK(BM_Canvas)->Arg(2)->Arg(10)->Unit(benchmark::kMillisecond);

void BM_Emboss(benchmark::State& state) {
  Dib &src = Picture(), &dst = Output();
  const int type = int(state.range(0));
  Run(state, int64_t{kWidth} * kHeight,
      [&] { return DIB_Emboss(0, type, nullptr, src.header, src.bits, dst.bits); });
}
BENCHMARK(BM_Emboss)->DenseRange(0, 5)->Unit(benchmark::kMillisecond);

void BM_Shade(benchmark::State& state) {
  Dib &src = Picture(), &dst = Output();
  Run(state, int64_t{kWidth} * kHeight,
      [&] { return DIB_Shade(0, 0, nullptr, src.header, src.bits, dst.bits); });
}
BENCHMARK(BM_Shade)->Unit(benchmark::kMillisecond);

void BM_Spread(benchmark::State& state) {
  Dib &src = Picture(), &dst = Output();
  Run(state, int64_t{kWidth} * kHeight,
      [&] { return DIB_Spread(0, 0, nullptr, src.header, src.bits, dst.bits); });
}
BENCHMARK(BM_Spread)->Unit(benchmark::kMillisecond);

void BM_OilPaint(benchmark::State& state) {
  static Dib* src = bench::NewPicture(1000, 750, bench::PaintPhoto);
  Dib dst(1000, 750, 24);
  Run(state, 1000 * 750,
      [&] { return DIB_ArtPaint(0, 0, nullptr, src->header, src->bits, dst.bits); });
}
BENCHMARK(BM_OilPaint)->Unit(benchmark::kMillisecond);

void BM_GaussianNoise(benchmark::State& state) {
  Dib &src = Picture(), &dst = Output();
  Run(state, int64_t{kWidth} * kHeight,
      [&] { return DIB_AddNoise(0, 7, nullptr, src.header, src.bits, dst.bits); });
}
BENCHMARK(BM_GaussianNoise)->Unit(benchmark::kMillisecond);

// The in-place tone conversions work on a fresh copy each time (the copy is not timed).
template <typename F>
void RunInPlace(benchmark::State& state, F&& call) {
  Dib& src = Picture();
  Dib& work = Output();
  for (auto _ : state) {
    state.PauseTiming();
    std::memcpy(work.bits, src.bits, src.Stride() * kHeight);
    state.ResumeTiming();
    benchmark::DoNotOptimize(call(work));
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * int64_t{kWidth} * kHeight);
}

void BM_Gray(benchmark::State& state) {
  const int type = int(state.range(0));
  RunInPlace(state, [type](Dib& d) { return DIB_Gray(0, type, d.header, d.bits); });
}
BENCHMARK(BM_Gray)->Arg(0)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond);

using bench::VariantArgs;

// The directional emboss (first argument: its type), the shade (first argument -1): the
// luminance rows and the relief.
void BM_EmbossVariants(benchmark::State& state) {
  bench::VectorVariant variant(state, state.range(1));
  if (!variant.ok()) return;
  Dib &src = Picture(), &dst = Output();
  const int type = int(state.range(0));
  Run(state, int64_t{kWidth} * kHeight, [&] {
    return type < 0 ? DIB_Shade(0, 0, nullptr, src.header, src.bits, dst.bits)
                    : DIB_Emboss(0, type, nullptr, src.header, src.bits, dst.bits);
  });
}
BENCHMARK(BM_EmbossVariants)->Apply([](auto* b) { VariantArgs(b, {-1, 0, 3}); });

// The picture blended over itself at 30 % (first argument unused).
void BM_AlphaBlendVariants(benchmark::State& state) {
  bench::VectorVariant variant(state, state.range(1));
  if (!variant.ok()) return;
  Dib &src = Picture(), &dst = Output();
  const double percentage = 30;
  const BlendOffset offset{0, 0};
  Run(state, int64_t{kWidth} * kHeight, [&] {
    return kqImgAlphaBlend(0, &percentage, nullptr, &offset, src.header, src.bits, src.header,
                           src.bits, dst.bits);
  });
}
BENCHMARK(BM_AlphaBlendVariants)->Apply([](auto* b) { VariantArgs(b, {0}); });

// The weighted grey (first argument: its type).
void BM_GrayVariants(benchmark::State& state) {
  bench::VectorVariant variant(state, state.range(1));
  if (!variant.ok()) return;
  const int type = int(state.range(0));
  RunInPlace(state, [type](Dib& d) { return DIB_Gray(0, type, d.header, d.bits); });
}
BENCHMARK(BM_GrayVariants)->Apply([](auto* b) { VariantArgs(b, {0}); });

void BM_MonoTone(benchmark::State& state) {
  const int type = int(state.range(0));
  RunInPlace(state, [type](Dib& d) { return DIB_MonoTone(0, type, d.header, d.bits); });
}
BENCHMARK(BM_MonoTone)->Arg(0)->Arg(1)->Arg(3)->Arg(4)->Unit(benchmark::kMillisecond);

void BM_Sepia(benchmark::State& state) {
  Dib &src = Picture(), &dst = Output();
  Run(state, int64_t{kWidth} * kHeight,
      [&] { return DIB_Sepia(0, nullptr, src.header, src.bits, 0, dst.header, dst.bits); });
}
BENCHMARK(BM_Sepia)->Unit(benchmark::kMillisecond);

void BM_FloodFill(benchmark::State& state) {
  Dib d(4000, 4000, 24);
  DWORD colour = 0;
  for (auto _ : state) {
    colour ^= 0xFFFFFF;
    benchmark::DoNotOptimize(DIB_FloodFill(0, d.header, d.bits, 2000, 2000, colour));
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * 4000 * 4000);
}
BENCHMARK(BM_FloodFill)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
