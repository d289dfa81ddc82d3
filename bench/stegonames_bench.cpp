// links: picwindow basekit uikit
// The extraction names of watermark item lists whose names collide: the first half of the
// items named "a_1.txt", "a_2.txt", ..., the second half all "a.txt", so that every "a.txt"
// after the first meets names taken by the first half. The name of the last item alone
// (kqStego_GetFileName) and the names of the whole list (kqStego_GetFileNames, as the lists of
// the dialogs and the automation server take them) of 1,000 and 8,000 items, and the names
// taken one by one for 250 and 500 items: the ratio of the rows shows how the work grows.
#include <benchmark/benchmark.h>

#include <windows.h>

#include <string>

#include "picwindow_stego.h"
#include "uikit.h"

namespace {

StegoFileHeader* CollidingList(int count) {
  auto* list = new StegoFileHeader{};
  for (int i = 0; i < count; ++i) {
    const std::string name = i < count / 2 ? "a_" + std::to_string(i + 1) + ".txt" : "a.txt";
    const StegoItemSource data{0, nullptr, 1, "x"};
    kqStego_AddFileInfo(-1, 0, name.c_str(), STEGO_ITEM_FILE, nullptr, 0, nullptr, &data, list);
  }
  return list;
}

void BM_NameOfTheLastItem(benchmark::State& state) {
  StegoFileHeader* list = CollidingList(int(state.range(0)));
  for (auto _ : state) {
    LPSTR name = nullptr;
    if (kqStego_GetFileName(list->count - 1, list, nullptr, &name) != 1)
      state.SkipWithError("no name");
    kqFree(name);
  }
  kqStego_FreeFileHeader(list);
  delete list;
}
BENCHMARK(BM_NameOfTheLastItem)->Arg(1000)->Arg(8000)->Unit(benchmark::kMillisecond);

// The names one by one, as the lists took them before the whole list's names were made at once.
void BM_NamesOneByOne(benchmark::State& state) {
  StegoFileHeader* list = CollidingList(int(state.range(0)));
  for (auto _ : state) {
    for (int i = 0; i < list->count; ++i) {
      LPSTR name = nullptr;
      if (kqStego_GetFileName(i, list, nullptr, &name) != 1) state.SkipWithError("no name");
      kqFree(name);
    }
  }
  kqStego_FreeFileHeader(list);
  delete list;
}
BENCHMARK(BM_NamesOneByOne)->Arg(250)->Arg(500)->Unit(benchmark::kMillisecond);

// Looked up by name, so that the program also runs against a library without the function.
using NamesProc = int (*)(const StegoFileHeader*, LPSTR*);

void BM_NamesOfTheWholeList(benchmark::State& state) {
  auto names = reinterpret_cast<NamesProc>(
      GetProcAddress(LoadLibraryA("picwindow"), "kqStego_GetFileNames"));
  if (names == nullptr) {
    state.SkipWithError("kqStego_GetFileNames missing");
    return;
  }
  StegoFileHeader* list = CollidingList(int(state.range(0)));
  for (auto _ : state) {
    LPSTR all = nullptr;
    if (names(list, &all) != list->count) state.SkipWithError("not every name");
    kqFree(all);
  }
  kqStego_FreeFileHeader(list);
  delete list;
}
BENCHMARK(BM_NamesOfTheWholeList)->Arg(1000)->Arg(8000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
