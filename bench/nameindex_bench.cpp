// links: thumbgrid uikit
// The name index of an overview control: OVM_BUILDLOOKUP with the path key, without case, over
// the items of a list of paths (one a line).
//
//   nameindex_bench run ov-nameindex <paths.txt>     print the seconds of the one call
//   nameindex_bench digest ov-nameindex <paths.txt>  print the paths in index order
//   nameindex_bench                                  the Google Benchmark over 100,000 paths
#include <benchmark/benchmark.h>
#include <stdio.h>
#include <string.h>
#include <time.h>

#include <fstream>
#include <string>
#include <vector>

#include <windows.h>

#include "thumbgrid.h"

namespace {

// A headless control holding one item per path (pictures left to the builder).
HWND ControlOf(const std::vector<std::string>& paths) {
  HWND window = CreateWindowExA(0, OVERVIEW_CLASS, "", WS_POPUP, 0, 0, 400, 300, nullptr, nullptr,
                                nullptr, nullptr);
  if (!window) return nullptr;
  kqSendMsg(window, OVM_SETERRORMODE, 1, 0);
  kqSendMsg(window, OVM_SETITEMCOUNT, paths.size(), 0);
  for (size_t i = 0; i < paths.size(); ++i) {
    OverviewItemInfo info{};
    info.size = OVERVIEWITEMINFO_SIZE;
    info.mask = ITEMMASK_PATH | ITEMMASK_DEFERRED;
    info.path = const_cast<LPSTR>(paths[i].c_str());
    kqSendMsg(window, OVM_SETITEM, i, reinterpret_cast<LPARAM>(&info));
  }
  return window;
}

LRESULT Build(HWND window) {
  return kqSendMsg(window, OVM_BUILDLOOKUP, MAKELONG(LOOKUPKEY_PATH, 1), -1);
}

std::vector<std::string> Generated(int count) {
  std::vector<std::string> paths;
  unsigned seed = 12345;
  for (int i = 0; i < count; ++i) {
    seed = seed * 1103515245u + 12345u;
    char path[96];
    snprintf(path, sizeof path, "C:\\Photos\\%s%u\\Img%05d.jpg", seed & 0x100 ? "Trip" : "trip",
             (seed >> 9) % 300, i);
    paths.emplace_back(path);
  }
  return paths;
}

void BM_NameIndex(benchmark::State& state) {
  HWND window = ControlOf(Generated(100000));
  for (auto _ : state) benchmark::DoNotOptimize(Build(window));
  DestroyWindow(window);
}
BENCHMARK(BM_NameIndex)->Unit(benchmark::kMillisecond);

double Now() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return t.tv_sec + t.tv_nsec * 1e-9;
}

int RunCompare(bool digest, const char* file) {
  std::ifstream in(file);
  std::vector<std::string> paths;
  for (std::string line; std::getline(in, line);)
    if (!line.empty()) paths.push_back(line);
  HWND window = ControlOf(paths);
  if (!window) return 1;
  const double start = Now();
  const LRESULT built = Build(window);
  const double seconds = Now() - start;
  if (!built) return 1;
  if (digest) {
    const auto* c = reinterpret_cast<OverviewControl*>(GetWindowLongPtrA(window, 0));
    std::vector<const char*> order(paths.size());
    for (int i = 0; i < c->itemCount; ++i) order[c->items[i]->lookupPos] = paths[i].c_str();
    for (const char* p : order) puts(p);
  } else {
    printf("seconds %.6f\n", seconds);
  }
  DestroyWindow(window);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && strcmp(argv[2], "ov-nameindex") == 0 &&
      (strcmp(argv[1], "run") == 0 || strcmp(argv[1], "digest") == 0))
    return RunCompare(strcmp(argv[1], "digest") == 0, argv[3]);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
