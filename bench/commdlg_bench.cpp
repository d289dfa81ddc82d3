// The open dialog over a folder of 10,000 files: the dialog made, the folder listed, sorted
// and filtered into its file list, then cancelled from the automation hook.
#include <benchmark/benchmark.h>
#include <commdlg.h>
#include <stdlib.h>
#include <windows.h>

#include <cstdio>
#include <filesystem>
#include <string>

namespace {

std::string Folder() {
  static std::string suite = [] {
    char dir[] = "/tmp/commdlg_benchXXXXXX";
    if (!mkdtemp(dir)) return std::string();
    // The exit handler captures nothing and runs after the local array is gone, so the path needs
    // a static copy. Being constructed before the handler is registered, it is destroyed only
    // after the handler has run.
    static const std::string made = dir;
    std::atexit([] { std::filesystem::remove_all(made); });
    for (int i = 0; i < 10000; ++i) {
      char name[64];
      // 7919 shares no factor with 10000, so each number occurs once but out of order (0, 7919,
      // 5838, ...), which gives the sort real work. Every fourth file is a txt, leaving 7500 jpg.
      std::snprintf(name, sizeof name, "%s/ﾌｧｲﾙ%05d.%s", dir, (i * 7919) % 10000,
                    i % 4 ? "jpg" : "txt");
      if (FILE* f = std::fopen(name, "w")) std::fclose(f);
    }
    char buf[4096];
    DWORD n = PfFromLinuxPath(dir, buf, sizeof buf);
    return std::string(buf, n);
  }();
  return suite;
}

// Reads the item count before clicking Cancel, because the click ends the dialog that owns the
// list.
void CALLBACK Cancel(HWND frame, int, void* count) {
  *static_cast<LRESULT*>(count) = SendDlgItemMessageA(frame, lst1, LVM_GETITEMCOUNT, 0, 0);
  SendDlgItemMessageA(frame, IDCANCEL, BM_CLICK, 0, 0);
}

void BM_OpenDialogListing10000Files(benchmark::State& state) {
  std::string folder = Folder();
  char file[MAX_PATH] = "";
  LRESULT count = 0;
  PfSetModalHook(Cancel, &count);
  for (auto _ : state) {
    OPENFILENAMEA ofn{};
    ofn.lStructSize = 76;
    ofn.lpstrFilter = "JPEG\0*.jpg;*.jpeg\0All\0*.*\0";
    // The index is one-based, so this selects the JPEG filter.
    ofn.nFilterIndex = 1;
    ofn.lpstrFile = file;
    ofn.nMaxFile = sizeof file;
    ofn.lpstrInitialDir = folder.c_str();
    ofn.Flags = OFN_EXPLORER | OFN_NOCHANGEDIR | OFN_FILEMUSTEXIST;
    benchmark::DoNotOptimize(GetOpenFileNameA(&ofn));
  }
  // The hook holds the address of a local, so it is removed before returning.
  PfSetModalHook(nullptr, nullptr);
  if (count != 7500) state.SkipWithError("the list does not hold the 7,500 JPEG files");
}
BENCHMARK(BM_OpenDialogListing10000Files)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
