// links: albumwindow thumbgrid appcore pixcore basekit uikit picdialogs
// The album frames: an album handed over to a frame with FRAMECMD_NEWWINDOW (the file list through
// the named mapping, a new frame, the album opened in its control) until the new frame's first
// paint.
//
//   framehandover_bench run frame-handover <folder>  print "seconds S" for <folder>/album.alb
//   framehandover_bench                              the same as a Google Benchmark over an album
//                                                    of $FRAME_BENCH_ALBUM
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <time.h>

#include "albumwindow.h"
#include "windows.h"

namespace {

double Now() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

std::string Suite(const char* linuxPath) {
  char buffer[4096] = {};
  return PfFromLinuxPath(linuxPath, buffer, sizeof buffer) ? buffer : "";
}

// The first frame of the process (its install folder the album's folder); null on failure.
HWND FirstFrame(const std::string& folder) {
  LoadLibraryA("albumwindow");  // registers the frame class (nothing here calls into it)
  HKEY key = nullptr;
  RegCreateKeyExA(HKEY_LOCAL_MACHINE,
                  "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\albumapp.EXE", 0,
                  nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr);
  const std::string install = folder + "\\";
  RegSetValueExA(key, "Path", 0, REG_SZ, reinterpret_cast<const BYTE*>(install.c_str()),
                 DWORD(install.size() + 1));
  RegCloseKey(key);
  return CreateWindowExA(WS_EX_ACCEPTFILES, FRAME_CLASS, " - Pictavo", WS_OVERLAPPEDWINDOW, 0, 0,
                         1024, 768, nullptr, nullptr, nullptr, nullptr);
}

// Command 11 with the album in the mapping, until the new frame has painted; seconds, or -1.
double HandOver(HWND frame, const std::string& album) {
  const std::string text = "\"" + album + "\"";
  const double start = Now();
  HANDLE mapping = CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0,
                                      DWORD(text.size() + 1), FRAME_INITFILE_DEFAULT);
  if (mapping == nullptr) return -1;
  void* view = MapViewOfFile(mapping, FILE_MAP_WRITE, 0, 0, 0);
  std::memcpy(view, text.c_str(), text.size() + 1);
  UnmapViewOfFile(view);
  SendMessageA(frame, WM_COMMAND, FRAMECMD_NEWWINDOW, 0);
  CloseHandle(mapping);
  HWND created = reinterpret_cast<HWND>(SendMessageA(frame, SDM_GETLASTWINDOW, 0, 0));
  if (created == nullptr) return -1;
  UpdateWindow(created);
  const double seconds = Now() - start;
  HWND control = reinterpret_cast<HWND>(SendMessageA(created, SDM_GETCONTROL, 0, 0));
  const bool opened = control && kqSendMsg(control, OVM_GETITEMCOUNT, 0, 0) == 10000;
  DestroyWindow(created);
  return opened ? seconds : -1;
}

void BM_FrameHandOver(benchmark::State& state) {
  const char* folder = std::getenv("FRAME_BENCH_ALBUM");
  if (folder == nullptr) {
    state.SkipWithError("FRAME_BENCH_ALBUM names no folder with album.alb");
    return;
  }
  const std::string suite = Suite(folder);
  HWND frame = FirstFrame(suite);
  for (auto _ : state) {
    const double s = HandOver(frame, suite + "\\album.alb");
    if (s < 0) state.SkipWithError("the album was not handed over");
    state.SetIterationTime(s);
  }
  DestroyWindow(frame);
}
BENCHMARK(BM_FrameHandOver)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::strcmp(argv[1], "run") == 0 &&
      std::strcmp(argv[2], "frame-handover") == 0) {
    const std::string folder = Suite(argv[3]);
    HWND frame = FirstFrame(folder);
    const double s = frame ? HandOver(frame, folder + "\\album.alb") : -1;
    if (frame) DestroyWindow(frame);
    if (s < 0) return 1;
    std::printf("seconds %.6f\n", s);
    return 0;
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
