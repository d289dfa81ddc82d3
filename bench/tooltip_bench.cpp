// links:
// A tooltip control's tools added and taken away again from the last, as the overview control
// does for the items in view (one tool each): 1,000 to 16,000 tools. Taking a tool away keeps
// the others' index, so the time grows with the count, not with its square.
#include <benchmark/benchmark.h>

#include <commctrl.h>

#include "windows.h"

namespace {

void BM_TooltipToolsAddedAndTakenFromTheEnd(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  HWND owner = CreateWindowExA(0, "STATIC", "", WS_POPUP, 0, 0, 200, 100, nullptr, nullptr, nullptr,
                               nullptr);
  HWND tip = CreateWindowExA(0, TOOLTIPS_CLASSA, nullptr, TTS_ALWAYSTIP, 0, 0, 0, 0, owner, nullptr,
                             nullptr, nullptr);
  TTTOOLINFOA ti{};
  ti.cbSize = sizeof ti;
  ti.hwnd = owner;
  ti.lpszText = LPSTR_TEXTCALLBACKA;
  for (auto _ : state) {
    for (int n = 0; n < count; ++n) {
      ti.uId = static_cast<UINT_PTR>(n);
      ti.rect = {n % 200, n / 200, n % 200 + 1, n / 200 + 1};
      SendMessageA(tip, TTM_ADDTOOLA, 0, reinterpret_cast<LPARAM>(&ti));
    }
    for (int n = count - 1; n >= 0; --n) {
      ti.uId = static_cast<UINT_PTR>(n);
      SendMessageA(tip, TTM_DELTOOLA, 0, reinterpret_cast<LPARAM>(&ti));
    }
  }
  state.SetComplexityN(count);
  DestroyWindow(tip);
  DestroyWindow(owner);
}

}  // namespace

BENCHMARK(BM_TooltipToolsAddedAndTakenFromTheEnd)
    ->RangeMultiplier(4)
    ->Range(1000, 16000)
    ->Complexity()
    ->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
