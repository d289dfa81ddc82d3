// links: pixcore colorspace uikit
// Depth conversion speed on a 4928 x 3279 photographic-like picture. DIB_ConvertBuff takes
// no 24 -> 8 pair (it never matches colours); 24 -> 8 is the line converter's palette match
// (DIB_ConvertBits with its nearest-colour cache) onto a 6x6x6 cube palette. The whole-image
// conversions 8 -> 24 and 24 -> 32 show the plain copying paths beside it.
#include <benchmark/benchmark.h>

#include <windows.h>

#include <cstdint>

#include "bench_images.h"
#include "pixcore.h"

namespace {

constexpr int kWidth = 4928;
constexpr int kHeight = 3279;

using bench::Dib;

// Fills the first 216 palette entries, the first colour byte changing fastest. Steps of 51 spread
// the six levels over 0 to 255: entry 100 gets 100 % 6 = 4, 16 % 6 = 4 and 100 / 36 = 2, that is
// 204, 204, 102.
void Cube(Dib& d) {
  for (int i = 0; i < 216; ++i)
    d.Table()[i] = {static_cast<BYTE>(i % 6 * 51), static_cast<BYTE>(i / 6 % 6 * 51),
                    static_cast<BYTE>(i / 36 * 51), 0};
}

void BM_ConvertBits24To8(benchmark::State& state) {
  Dib src(kWidth, kHeight, 24);
  Dib dst(kWidth, kHeight, 8);
  bench::PaintGradient(src);
  Cube(dst);
  for (auto _ : state) {
    // A zeroed parameter block for each pass, so nothing in it carries over from the last. Prepare
    // and release are inside the loop and count towards the time.
    ConvertBitsParam p{};
    p.srcHeader = src.header;
    p.dstHeader = dst.header;
    DIB_ConvertBits(CONVERTBITS_PREPARE, &p, 0, nullptr, nullptr);
    // The picture goes through in batches of 64 rows. 3279 = 51 * 64 + 15, so the last of the 52
    // batches is cut to 15 rows and stays inside the buffers.
    for (int y = 0; y < kHeight; y += 64) {
      int rows = kHeight - y < 64 ? kHeight - y : 64;
      DIB_ConvertBits(CONVERTBITS_LINES, &p, rows,
                      src.bits + static_cast<int64_t>(y) * src.Stride(),
                      dst.bits + static_cast<int64_t>(y) * dst.Stride());
    }
    DIB_ConvertBits(CONVERTBITS_RELEASE, &p, 0, nullptr, nullptr);
    benchmark::DoNotOptimize(dst.bits[0]);
  }
  // Items are pixels, so the rate reads as pixels per second. The iteration count comes first to
  // keep the product in 64 bits: at 16158912 pixels a pass, 133 passes would overflow 32.
  state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}
BENCHMARK(BM_ConvertBits24To8)->Unit(benchmark::kMillisecond);

// Times just the call that turns the pair down, so the pictures stay unpainted and no pixel rate
// is set.
void BM_ConvertBuff24To8Refused(benchmark::State& state) {
  Dib src(kWidth, kHeight, 24);
  Dib dst(kWidth, kHeight, 8);
  for (auto _ : state)
    benchmark::DoNotOptimize(DIB_ConvertBuff(src.header, src.bits, dst.header, dst.bits));
}
BENCHMARK(BM_ConvertBuff24To8Refused);

void BM_ConvertBuff8To24(benchmark::State& state) {
  Dib src(kWidth, kHeight, 8);
  Dib dst(kWidth, kHeight, 24);
  Cube(src);
  // Diagonal stripes whose indices stay below 216, within the entries Cube fills: the last pixel
  // gives (4927 + 3278) % 216 = 213.
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x)
      src.bits[static_cast<int64_t>(y) * src.Stride() + x] = static_cast<BYTE>((x + y) % 216);
  for (auto _ : state)
    benchmark::DoNotOptimize(DIB_ConvertBuff(src.header, src.bits, dst.header, dst.bits));
  state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}
BENCHMARK(BM_ConvertBuff8To24)->Unit(benchmark::kMillisecond);

// No palette is involved here; each row grows from 4928 * 3 = 14784 bytes to 4928 * 4 = 19712.
void BM_ConvertBuff24To32(benchmark::State& state) {
  Dib src(kWidth, kHeight, 24);
  Dib dst(kWidth, kHeight, 32);
  bench::PaintGradient(src);
  for (auto _ : state)
    benchmark::DoNotOptimize(DIB_ConvertBuff(src.header, src.bits, dst.header, dst.bits));
  state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}
BENCHMARK(BM_ConvertBuff24To32)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
