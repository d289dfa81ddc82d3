// links: thumbgrid uikit
// The grid window on a 100 x 100 grid of titled items, in row-major and column-major order:
// one row inserted, row 0 moved to row 99, 50 rows deleted (goal: each within 20 ms).
#include <benchmark/benchmark.h>

#include <string>

#include <windows.h>

#include "thumbgrid.h"

namespace {

constexpr int kSide = 100;

LRESULT Msg(HWND window, UINT msg, WPARAM w = 0, LPARAM l = 0) {
  return kqSendMsg(window, msg, w, l);
}

// A headless grid of kSide x kSide cells, each with a title of its own.
HWND MakeGrid(bool columnMajor) {
  HWND window = CreateWindowExA(0, METRICS_CLASS, "", WS_POPUP | (columnMajor ? 0x1 : 0), 0, 0, 800,
                                600, nullptr, nullptr, nullptr, nullptr);
  if (!window) return nullptr;
  Msg(window, OVM_SETERRORMODE, 1);
  Msg(window, OVM_GRID_SETSIZE, kSide, kSide);
  for (int i = 0; i < kSide * kSide; ++i) {
    const std::string title = std::to_string(i);
    OverviewItemInfo info{};
    info.size = OVERVIEWITEMINFO_SIZE;
    info.mask = ITEMMASK_TEXT;
    info.title = const_cast<LPSTR>(title.c_str());
    Msg(window, OVM_SETITEM, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&info));
  }
  // The items have no pictures: the thumbnail builder would only walk them in the background.
  Msg(window, OVM_STOPWORKERS, 0);
  return window;
}

void BM_InsertRow(benchmark::State& state) {
  HWND grid = MakeGrid(state.range(0) != 0);
  for (auto _ : state) {
    benchmark::DoNotOptimize(Msg(grid, OVM_GRID_INSERTROWS, 50, 1));
    state.PauseTiming();
    Msg(grid, OVM_GRID_DELETEROWS, 50, 1);
    state.ResumeTiming();
  }
  DestroyWindow(grid);
}
BENCHMARK(BM_InsertRow)->Arg(0)->Arg(1)->ArgName("columnMajor")->Unit(benchmark::kMillisecond);

void BM_MoveRow(benchmark::State& state) {
  HWND grid = MakeGrid(state.range(0) != 0);
  for (auto _ : state) benchmark::DoNotOptimize(Msg(grid, OVM_GRID_MOVEROW, 0, kSide - 1));
  DestroyWindow(grid);
}
BENCHMARK(BM_MoveRow)->Arg(0)->Arg(1)->ArgName("columnMajor")->Unit(benchmark::kMillisecond);

void BM_DeleteRows(benchmark::State& state) {
  HWND grid = MakeGrid(state.range(0) != 0);
  for (auto _ : state) {
    benchmark::DoNotOptimize(Msg(grid, OVM_GRID_DELETEROWS, 25, 50));
    state.PauseTiming();
    Msg(grid, OVM_GRID_INSERTROWS, 25, 50);
    state.ResumeTiming();
  }
  DestroyWindow(grid);
}
BENCHMARK(BM_DeleteRows)->Arg(0)->Arg(1)->ArgName("columnMajor")->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
