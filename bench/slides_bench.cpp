// links: picsource pixgeometry pixcore formatrouter basekit uikit
// Loading a slide as the slide show does (read the picture as 24 bits, fit it to the screen
// with DIB_ZoomFilter's default Mitchell filter): a 6000 x 4000 picture on a 1920 x 1080
// screen becomes 1620 x 1080.
//
//   slides_bench                          the Google Benchmark of the fitting step
//   slides_bench run slide-load <file>    prints "seconds <value>" of one whole load (for
//                                         bench/compare)
#include <benchmark/benchmark.h>

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "bench_images.h"
#include "picsource.h"
#include "pixcore.h"
#include "pixgeometry.h"

namespace {

constexpr int kScreenWidth = 1920, kScreenHeight = 1080;

// The slide's fitted size for a picture of w x h.
void FittedSize(int w, int h, int* fw, int* fh) {
  double s = 1.0;
  if (w > kScreenWidth || h > kScreenHeight)
    s = std::min(double(kScreenWidth) / w, double(kScreenHeight) / h);
  *fw = static_cast<int>(w * s);
  *fh = static_cast<int>(h * s);
}

bool Fit(const BITMAPINFOHEADER* header, const BYTE* bits) {
  int w = 0, h = 0;
  FittedSize(header->biWidth, std::abs(header->biHeight), &w, &h);
  bench::Dib out(w, h, 24);
  return DIB_ZoomFilter(nullptr, 0, header, bits, out.header, out.bits) == 1;
}

// One whole load of the file: open, read as 24 bits, close, fit.
bool LoadSlide(const char* path) {
  void* source = nullptr;
  int container = 0, error = 0;
  const int type = kqImage_GetFileType(path, nullptr, 0, nullptr);
  if (type <= 0 || kqImage_ReadOpen(path, type, &container, &source, &error) <= 0) return false;
  BITMAPINFOHEADER* header = nullptr;
  BYTE* bits = nullptr;
  int count = 0;
  const int got =
      kqImage_ReadFileEx(nullptr, type, container ? container : type, source, 0, &count, nullptr,
                         DIBALLOC_FORCE24, nullptr, nullptr, 0, &header, &bits);
  kqImage_Close(source, container ? container : type);
  const bool ok = got > 0 && header && Fit(header, bits);
  DIB_Free(header, bits);
  return ok;
}

void BM_FitSlide(benchmark::State& state) {
  static bench::Dib* picture = bench::NewPicture(6000, 4000, bench::PaintTexture);
  for (auto _ : state) benchmark::DoNotOptimize(Fit(picture->header, picture->bits));
}
BENCHMARK(BM_FitSlide)->Unit(benchmark::kMillisecond);

double Now() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return t.tv_sec + t.tv_nsec / 1e9;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::strcmp(argv[1], "run") == 0 && std::strcmp(argv[2], "slide-load") == 0) {
    char path[MAX_PATH];
    if (!PfFromLinuxPath(argv[3], path, sizeof path)) return 1;
    const double start = Now();
    if (!LoadSlide(path)) {
      std::fprintf(stderr, "the slide could not be loaded\n");
      return 1;
    }
    std::printf("seconds %.6f\n", Now() - start);
    return 0;
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
