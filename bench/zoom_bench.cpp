// links: pixgeometry pixcore pixutil numerics formatrouter uikit
// Zoom speed: DIB_Zoom by each method and DIB_ZoomFilter with the triangle, Mitchell
// (under a Blackman window) and sinc (Lanczos-style: windowed sinc, support 4) filters,
// reducing a 4928 x 3279 24-bit picture to 852 x 567 and enlarging 1000 x 750 by 2x.
#include <benchmark/benchmark.h>

#include <windows.h>

#include <cstdint>

#include "pixcore.h"
#include "pixgeometry.h"

namespace {

struct Dib {
  BITMAPINFOHEADER* header = nullptr;
  BYTE* bits = nullptr;
  Dib(int width, int height) {
    BITMAPINFOHEADER t{};
    t.biSize = 40;
    t.biWidth = width;
    t.biHeight = height;
    t.biPlanes = 1;
    t.biBitCount = 24;
    DIB_Alloc(&t, 0, &header, &bits);
  }
  ~Dib() { DIB_Free(header, bits); }
};

// A smooth picture with some texture, so that no path sees only zeros.
const Dib& Source(int width, int height) {
  static Dib* large = nullptr;
  static Dib* small = nullptr;
  Dib*& slot = width > 2000 ? large : small;
  if (slot == nullptr) {
    slot = new Dib(width, height);
    const int stride = ((24 * width + 31) / 32) * 4;
    uint32_t seed = 1;
    for (int y = 0; y < height; ++y) {
      BYTE* row = slot->bits + static_cast<size_t>(y) * stride;
      for (int x = 0; x < width; ++x) {
        seed = seed * 1103515245u + 12345u;
        row[3 * x] = static_cast<BYTE>((x * 255) / width);
        row[3 * x + 1] = static_cast<BYTE>((y * 255) / height);
        row[3 * x + 2] = static_cast<BYTE>(((x ^ y) & 0x3F) + ((seed >> 24) & 0x1F));
      }
    }
  }
  return *slot;
}

struct Case {
  int sw, sh, dw, dh;
};
const Case kReduce{4928, 3279, 852, 567};
const Case kEnlarge{1000, 750, 2000, 1500};

void RunZoom(benchmark::State& state, const Case& c, int method) {
  const Dib& src = Source(c.sw, c.sh);
  Dib dst(c.dw, c.dh);
  for (auto _ : state) {
    if (!DIB_Zoom(nullptr, src.header, src.bits, method, dst.header, dst.bits)) {
      state.SkipWithError("DIB_Zoom failed");
      break;
    }
    benchmark::DoNotOptimize(dst.bits);
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(c.dw) * c.dh);
}

void RunFilter(benchmark::State& state, const Case& c, const char* filter, const char* window) {
  const Dib& src = Source(c.sw, c.sh);
  Dib dst(c.dw, c.dh);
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

#define ZOOM_BENCH(name, method)                                                   \
  void BM_Zoom_##name##_Reduce(benchmark::State& s) { RunZoom(s, kReduce, method); } \
  void BM_Zoom_##name##_Enlarge(benchmark::State& s) { RunZoom(s, kEnlarge, method); } \
  BENCHMARK(BM_Zoom_##name##_Reduce)->Unit(benchmark::kMillisecond);               \
  BENCHMARK(BM_Zoom_##name##_Enlarge)->Unit(benchmark::kMillisecond);

ZOOM_BENCH(Nearest, ZOOMMETHOD_NEAREST)
ZOOM_BENCH(Bilinear, ZOOMMETHOD_BILINEAR)
ZOOM_BENCH(Cubic, ZOOMMETHOD_CUBIC)
ZOOM_BENCH(Maximum, ZOOMMETHOD_MAXIMUM)
ZOOM_BENCH(CubicPoly, ZOOMMETHOD_CUBICPOLY)

#define FILTER_BENCH(name, filter, window)                                                          \
  void BM_Filter_##name##_Reduce(benchmark::State& s) { RunFilter(s, kReduce, filter, window); }   \
  void BM_Filter_##name##_Enlarge(benchmark::State& s) { RunFilter(s, kEnlarge, filter, window); } \
  BENCHMARK(BM_Filter_##name##_Reduce)->Unit(benchmark::kMillisecond);                             \
  BENCHMARK(BM_Filter_##name##_Enlarge)->Unit(benchmark::kMillisecond);

FILTER_BENCH(Triangle, "triangle", nullptr)
FILTER_BENCH(MitchellBlackman, "mitchell", "blackman")
FILTER_BENCH(SincBlackman, "sinc", "blackman")

}  // namespace

BENCHMARK_MAIN();
