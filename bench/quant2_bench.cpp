// links: colorquant pixcore pixutil uikit
// Speed of the quantizers that learn their palette from the picture: NeuQuant (sampling
// factors 1 and 10) and the octree (depth chosen from the count), 256 colours into an 8-bit
// image, on a 4928 x 3279 24-bit photograph-like picture. The two-pass quantizer without
// dithering runs on the same picture for comparison.
#include <benchmark/benchmark.h>

#include <windows.h>

#include <cmath>
#include <cstdint>

#include "colorquant.h"
#include "pixcore.h"

namespace {

constexpr int kWidth = 4928, kHeight = 3279;

struct Dib {
  BITMAPINFOHEADER* header = nullptr;
  BYTE* bits = nullptr;
  Dib(int width, int height, int bitCount) {
    BITMAPINFOHEADER t{};
    t.biSize = 40;
    t.biWidth = width;
    t.biHeight = height;
    t.biPlanes = 1;
    t.biBitCount = static_cast<WORD>(bitCount);
    DIB_Alloc(&t, 0, &header, &bits);
  }
  ~Dib() { DIB_Free(header, bits); }
};

// Smooth shading with edges and grain, like a photograph.
void Paint(const Dib& d) {
  const int w = d.header->biWidth, h = d.header->biHeight;
  const int64_t stride = (int64_t{w} * 3 + 3) / 4 * 4;
  uint32_t seed = 1;
  for (int y = 0; y < h; ++y) {
    BYTE* p = d.bits + y * stride;
    for (int x = 0; x < w; ++x, p += 3) {
      seed = seed * 1664525u + 1013904223u;
      const double fx = x / static_cast<double>(w), fy = y / static_cast<double>(h);
      const int n = static_cast<int>(seed >> 28) - 8;
      auto c = [n](double v) { int i = static_cast<int>(v) + n; return static_cast<BYTE>(i < 0 ? 0 : i > 255 ? 255 : i); };
      p[2] = c(128 + 100 * std::sin(fx * 7 + fy * 3));
      p[1] = c(60 + 160 * fy * (1 - fx));
      p[0] = c(200 - 150 * fx * fy + ((x / 200 + y / 150) % 2) * 40);
    }
  }
}

const Dib& Photo() {
  static Dib* d = [] {
    auto* p = new Dib(kWidth, kHeight, 24);
    Paint(*p);
    return p;
  }();
  return *d;
}

void BM_NeuQuant256(benchmark::State& state) {
  const Dib& src = Photo();
  Dib dst(kWidth, kHeight, 8);
  for (auto _ : state)
    benchmark::DoNotOptimize(DIB_NeuQuantizer(src.header, src.bits, 256, static_cast<int>(state.range(0)), 0,
                                              dst.header, dst.bits));
  state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}
BENCHMARK(BM_NeuQuant256)->Arg(10)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_Octree256(benchmark::State& state) {
  const Dib& src = Photo();
  Dib dst(kWidth, kHeight, 8);
  for (auto _ : state)
    benchmark::DoNotOptimize(DIB_OctreeQuantizer(src.header, src.bits, 256, 0, 0, dst.header, dst.bits));
  state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}
BENCHMARK(BM_Octree256)->Unit(benchmark::kMillisecond);

void BM_TwoPassNoDither256(benchmark::State& state) {
  const Dib& src = Photo();
  Dib dst(kWidth, kHeight, 8);
  for (auto _ : state)
    benchmark::DoNotOptimize(DIB_TwoPassQuantizer(src.header, src.bits, 256, QUANT2_NODITHER, dst.header, dst.bits));
  state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}
BENCHMARK(BM_TwoPassNoDither256)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
