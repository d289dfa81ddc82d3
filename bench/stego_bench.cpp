// links: pixhide cryptkit basekit pixcore colorquant uikit
// Speed of the steganography engine on a 4928 x 3279 24-bit photograph-like picture: the
// probe of a picture without a stream (it reads a few blocks and a few hundred bits), the
// complexity map of the bit-plane complexity method, and hiding in the lowest bit plane.
#include <benchmark/benchmark.h>

#include <windows.h>

#include <cstring>
#include <vector>

#include "bench_images.h"
#include "pixcore.h"
#include "pixhide.h"

namespace {

constexpr int kWidth = 4928, kHeight = 3279;

using bench::Dib;

const Dib& Photo() {
  static Dib* d = bench::NewPicture(kWidth, kHeight, bench::PaintPhoto);
  return *d;
}

void BM_ProbeWithoutStream(benchmark::State& state) {
  const Dib& pic = Photo();
  for (auto _ : state) benchmark::DoNotOptimize(DIB_IsHidedStego(pic.header, pic.bits, nullptr));
}
BENCHMARK(BM_ProbeWithoutStream)->Unit(benchmark::kMicrosecond);

void BM_ComplexityMap(benchmark::State& state) {
  const Dib& pic = Photo();
  for (auto _ : state) {
    StegoContext c = {};
    benchmark::DoNotOptimize(DIB_InitializeStego(2, pic.header, pic.bits, &c));
    DIB_ExitStego(2, &c);
  }
}
BENCHMARK(BM_ComplexityMap)->Unit(benchmark::kMillisecond);

void BM_HideLowestPlane(benchmark::State& state) {
  Dib pic(kWidth, kHeight, 24);
  std::memcpy(pic.bits, Photo().bits, static_cast<size_t>(pic.Stride()) * kHeight);
  const std::vector<BYTE> payload(1 << 20, 0x5A);
  for (auto _ : state) {
    StegoContext c = {};
    DIB_InitializeStego(11, pic.header, pic.bits, &c);
    benchmark::DoNotOptimize(DIB_Steganography(nullptr, 11, 0, static_cast<DWORD>(payload.size()),
                                               payload.data(), 0, 0, nullptr, 0, STEGO_TAG_V3, &c,
                                               pic.header, pic.bits));
    DIB_ExitStego(11, &c);
  }
}
BENCHMARK(BM_HideLowestPlane)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
