// links: thumbgrid uikit
// The sort dialog's sort of an overview control's items: the dialog open on a control whose
// items carry the lines of a file, a key chosen and "昇順ソート(&A)" pressed.
//
//   sortdialog_bench run ov-sort-name <names.txt>  file names, one a line: key 258
//   sortdialog_bench run ov-sort-date <times.txt>  modification times (Unix seconds): key 262
//   sortdialog_bench digest <op> <file>            print the lines in their sorted order
//   sortdialog_bench                               the Google Benchmark over 10,000 items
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

constexpr ULONGLONG kUnixEpoch = 116444736000000000ull;  // 1970 in FILETIME ticks

double Now() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return t.tv_sec + t.tv_nsec * 1e-9;
}

// A headless control with one item per line: its file name, or its modification time.
struct SortBench {
  SortBench(const std::vector<std::string>& lines, bool byTime) {
    window = CreateWindowExA(0, OVERVIEW_CLASS, "", WS_POPUP, 0, 0, 400, 300, nullptr, nullptr,
                             nullptr, nullptr);
    if (!window) return;
    kqSendMsg(window, OVM_SETERRORMODE, 1, 0);
    kqSendMsg(window, OVM_SETITEMCOUNT, lines.size(), 0);
    for (size_t i = 0; i < lines.size(); ++i) {
      OverviewItemInfo info{};
      info.size = OVERVIEWITEMINFO_SIZE;
      info.mask = ITEMMASK_PATH | ITEMMASK_DEFERRED;
      info.path = const_cast<LPSTR>(byTime ? "x.jpg" : lines[i].c_str());
      if (byTime) {
        const ULONGLONG ticks = kUnixEpoch + std::stoull(lines[i]) * 10000000ull;
        info.mask |= ITEMMASK_FILEINFO;
        info.fileInfo.ftLastWriteTime = {static_cast<DWORD>(ticks),
                                         static_cast<DWORD>(ticks >> 32)};
      }
      kqSendMsg(window, OVM_SETITEM, i, reinterpret_cast<LPARAM>(&info));
    }
    control = reinterpret_cast<OverviewControl*>(GetWindowLongPtrA(window, 0));
    struct {
      DWORD reserved;
      HWND control;
      INT* key;
    } param{0, window, &key};
    dialog = CreateDialogParamA(GetModuleHandleA("thumbgrid"), MAKEINTRESOURCEA(10018), nullptr,
                                kqImageOverView_SortDlg, reinterpret_cast<LPARAM>(&param));
    SendDlgItemMessageA(dialog, byTime ? SORTKEY_MODIFIED : SORTKEY_NAME, BM_CLICK, 0, 0);
  }
  ~SortBench() {
    if (dialog) DestroyWindow(dialog);
    if (window) DestroyWindow(window);
  }
  void Sort(int button) { SendDlgItemMessageA(dialog, button, BM_CLICK, 0, 0); }
  // As a person sorts a control already shown: waits (at most 10 s) for the builder to
  // finish its walk over the new items, then paints the control once.
  void Settle() {
    for (int i = 0; i < 1000 && !control->workers.builderIdle; ++i) Sleep(10);
    kqImageOV_InvalidateRect(window, nullptr, FALSE);
    kqImageOV_UpdateWindow(window);
  }
  HWND window = nullptr, dialog = nullptr;
  OverviewControl* control = nullptr;
  INT key = 0;
};

std::vector<std::string> Lines(const char* file) {
  std::ifstream in(file);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);)
    if (!line.empty()) lines.push_back(line);
  return lines;
}

int RunCompare(bool digest, const char* op, const char* file) {
  const bool byTime = strcmp(op, "ov-sort-date") == 0;
  const std::vector<std::string> lines = Lines(file);
  SortBench bench(lines, byTime);
  if (!bench.dialog || !bench.control) return 1;
  bench.Settle();
  const double start = Now();
  bench.Sort(1);
  const double seconds = Now() - start;

  if (digest) {
    for (int i = 0; i < bench.control->itemCount; ++i) {
      const OverviewItem* item = bench.control->items[i];
      const FILETIME& t = item->fileInfo.ftLastWriteTime;
      if (byTime)
        printf("%llu\n",
               ((static_cast<ULONGLONG>(t.dwHighDateTime) << 32 | t.dwLowDateTime) - kUnixEpoch) /
                   10000000ull);
      else
        puts(item->name);
    }
  } else {
    printf("seconds %.6f\n", seconds);
  }
  return 0;
}

// 10,000 generated lines: names of letters, digits and half-width kana, or times.
std::vector<std::string> Generated(bool byTime) {
  std::vector<std::string> lines;
  unsigned seed = 777;
  for (int i = 0; i < 10000; ++i) {
    seed = seed * 1103515245u + 12345u;
    char line[64];
    if (byTime)
      snprintf(line, sizeof line, "%u", 1000000000u + (seed >> 8) % 5000000u);
    else
      snprintf(line, sizeof line, "%s%u%c.jpg", seed & 0x100 ? "IMG" : "img", (seed >> 9) % 3000,
               static_cast<char>(0xB1 + (seed >> 4) % 40));
    lines.emplace_back(line);
  }
  return lines;
}

void BM_SortDialog(benchmark::State& state) {
  const bool byTime = state.range(0) == 1;
  SortBench bench(Generated(byTime), byTime);
  for (auto _ : state) {
    state.PauseTiming();
    bench.Sort(10);  // descending first, so that every timed sort reorders
    state.ResumeTiming();
    bench.Sort(1);
  }
}
BENCHMARK(BM_SortDialog)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && (strcmp(argv[1], "run") == 0 || strcmp(argv[1], "digest") == 0))
    return RunCompare(strcmp(argv[1], "digest") == 0, argv[2], argv[3]);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
