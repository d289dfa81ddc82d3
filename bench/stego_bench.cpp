// links: pixhide cryptkit basekit pixcore colorquant colorspace uikit
// Speed of the steganography engine on a 4928 x 3279 24-bit photograph-like picture: the
// probe of a picture without a stream (it reads a few blocks and a few hundred bits), the
// complexity map of the bit-plane complexity method, and hiding in the lowest bit plane; on
// a 1000 x 750 crop, STG_Embed and STG_Extract of 64 KiB per method and legacy methods 2-4.
#include <benchmark/benchmark.h>

#include <windows.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "bench_images.h"
#include "pixcore.h"
#include "pixhide.h"
#include "uikit.h"

namespace {

// Times the hiding engine on 24-bit pictures that are painted once and then shared. Benchmarks
// that hide data copy the shared picture into an image of their own first, because hiding writes
// into the pixels it is given. Engine calls that take a StegoContext follow one order: initialize
// a zeroed context for a method, measure or hide with it, then exit with the same method and
// context. StgPayload runs that sequence for the STG_ calls, as the timed body of the embedding
// benchmark and as the untimed preparation of the extracting one.
constexpr int kWidth = 4928, kHeight = 3279;

using bench::Dib;

// Painted on the first call and kept until the process ends; callers fetch it before their timing
// loop, so the painting is not measured.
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
    // A new zeroed context each pass makes the set-up run again; its release is part of the
    // measured time.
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
  // The picture is not restored between passes, so later passes hide the same 1 MiB in pixels that
  // already carry it.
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

const Dib& Crop() {
  static Dib* d = bench::NewPicture(1000, 750, bench::PaintPhoto);
  return *d;
}

const BYTE kTagBytes[] = "PQ00.00.03";
// The length 10 leaves out the terminating zero of the array. Embedding and extracting must pass
// the same tag.
const StgKeyRecord kTag{10, kTagBytes};

// A fresh copy of the crop with a 64 KiB STG_ stream of the method (2: what fits).
std::vector<BYTE> StgPayload(WORD method, Dib* pic) {
  // The byte count comes from pic's stride alone, so pic must be 1000 x 750 at 24 bits like the
  // crop: 3000 bytes a row, 2,250,000 in all.
  std::memcpy(pic->bits, Crop().bits, static_cast<size_t>(pic->Stride()) * 750);
  StegoContext c = {};
  STG_Initialize(method, pic->header, pic->bits, &c);
  // The capacity is read from the context, so this must follow STG_Initialize. A capacity of
  // 40,000 gives a 40,000-byte payload, one of 100,000 gives 65,536.
  const DWORD n = std::min<DWORD>(1 << 16, STG_GetHidingLength(method, 0, &c));
  std::vector<BYTE> payload(n, 0x5A);
  STG_Embed(method, &kTag, nullptr, nullptr, nullptr, 0, 2, 0, n, payload.data(), 0, &c,
            pic->header, pic->bits);
  STG_Exit(method, &c);
  return payload;
}

void BM_StgEmbed(benchmark::State& state) {
  const WORD method = static_cast<WORD>(state.range(0));
  Dib pic(1000, 750, 24);
  // The time covers the copy of the crop, the set-up and the payload's allocation as well as
  // STG_Embed.
  for (auto _ : state) benchmark::DoNotOptimize(StgPayload(method, &pic));
}
BENCHMARK(BM_StgEmbed)->Arg(2)->Arg(11)->Arg(13)->Arg(18)->Unit(benchmark::kMillisecond);

void BM_StgExtract(benchmark::State& state) {
  const WORD method = static_cast<WORD>(state.range(0));
  Dib pic(1000, 750, 24);
  StgPayload(method, &pic);
  for (auto _ : state) {
    // Both outputs are reset each pass, and the returned buffer is freed before the next one.
    int length = -1;
    BYTE* data = nullptr;
    benchmark::DoNotOptimize(STG_Extract(pic.header, pic.bits, &kTag, nullptr, nullptr, nullptr, 0,
                                         nullptr, &length, &data, nullptr));
    kqFree(data);
  }
}
BENCHMARK(BM_StgExtract)->Arg(2)->Arg(11)->Arg(13)->Arg(18)->Unit(benchmark::kMillisecond);

void BM_LegacyMethod2(benchmark::State& state) {
  Dib cover(1000, 750, 24), secret(300, 200, 24);
  std::memcpy(cover.bits, Crop().bits, static_cast<size_t>(cover.Stride()) * 750);
  const BYTE pw[] = "pw";
  // Each pass times hiding and extracting together, on a cover that keeps the previous pass's
  // changes.
  for (auto _ : state) {
    kqImgSteganography2(0, secret.header, secret.bits, 2, pw, cover.header, cover.bits);
    BITMAPINFOHEADER* h = nullptr;
    BYTE* b = nullptr;
    benchmark::DoNotOptimize(kqImgExtractStego2(0, cover.header, cover.bits, 2, pw, 0, &h, &b));
    DIB_Free(h, b);
  }
}
BENCHMARK(BM_LegacyMethod2)->Unit(benchmark::kMillisecond);

void BM_LegacyMethod4(benchmark::State& state) {
  Dib cover(1000, 750, 24);
  std::memcpy(cover.bits, Crop().bits, static_cast<size_t>(cover.Stride()) * 750);
  const std::vector<BYTE> payload(1 << 14, 0x5A);
  for (auto _ : state) {
    kqImgSteganography4(0, static_cast<DWORD>(payload.size()), payload.data(), nullptr,
                        cover.header, cover.bits);
    DWORD n = 0;
    BYTE* data = nullptr;
    benchmark::DoNotOptimize(kqImgExtractStego4(0, cover.header, cover.bits, &n, &data));
    kqFree(data);
  }
}
BENCHMARK(BM_LegacyMethod4)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
