// links:
// hidestarter as a person meets it, each start a real process of this build in a private data
// folder: a start that hands a picture to the running viewer (from its start until the viewer's
// new frame exists), and a cold start with a 4928 x 3279 JPEG (from its start until its frame
// is titled with the file, which the view does while it answers IVM_OPENIMAGE), beside djpeg
// decoding the same file.
#include <benchmark/benchmark.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "windows.h"

extern char** environ;

namespace {

std::string gFolder, gBin;

double Now() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return t.tv_sec + t.tv_nsec * 1e-9;
}

pid_t Spawn(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = -1;
  return posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) == 0 ? pid : -1;
}

std::vector<HWND> Frames() {
  std::vector<HWND> frames;
  for (HWND w = FindWindowExA(nullptr, nullptr, "kqImageWaterMarkViewSDI", nullptr); w;
       w = FindWindowExA(nullptr, w, "kqImageWaterMarkViewSDI", nullptr))
    frames.push_back(w);
  return frames;
}

bool TitleNames(const char* name) {
  char title[512];
  for (HWND w : Frames())
    if (GetWindowTextA(w, title, sizeof title) && strstr(title, name)) return true;
  return false;
}

// Closes every frame; the viewer process then ends.
void CloseViewer(pid_t viewer) {
  for (HWND w : Frames()) PostMessageA(w, WM_CLOSE, 0, 0);
  waitpid(viewer, nullptr, 0);
}

void BM_HandOverToTheRunningViewer(benchmark::State& state) {
  const pid_t viewer = Spawn({gBin + "/hidestarter", gFolder + "/small.png"});
  while (!TitleNames("small.png")) usleep(1000);
  for (auto _ : state) {
    const size_t before = Frames().size();
    const double start = Now();
    const pid_t second = Spawn({gBin + "/hidestarter", gFolder + "/small.png"});
    while (Frames().size() == before) usleep(200);
    state.SetIterationTime(Now() - start);
    waitpid(second, nullptr, 0);
  }
  CloseViewer(viewer);
}
BENCHMARK(BM_HandOverToTheRunningViewer)
    ->UseManualTime()
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond);

void BM_ColdStartWithTheBigJpeg(benchmark::State& state) {
  for (auto _ : state) {
    const double start = Now();
    const pid_t viewer = Spawn({gBin + "/hidestarter", gFolder + "/big.jpg"});
    while (!TitleNames("big.jpg")) usleep(200);
    state.SetIterationTime(Now() - start);
    CloseViewer(viewer);
  }
}
BENCHMARK(BM_ColdStartWithTheBigJpeg)
    ->UseManualTime()
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);

void BM_DjpegOfTheBigJpeg(benchmark::State& state) {
  for (auto _ : state) {
    const double start = Now();
    waitpid(Spawn({"/usr/bin/djpeg", "-outfile", "/dev/null", gFolder + "/big.jpg"}), nullptr, 0);
    state.SetIterationTime(Now() - start);
  }
}
BENCHMARK(BM_DjpegOfTheBigJpeg)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  char folder[] = "/tmp/starter_benchXXXXXX";
  if (!mkdtemp(folder)) return 1;
  gFolder = folder;
  setenv("IMAGESUITE_DATA", folder, 1);  // a private session and registry, inherited
  setenv("DISPLAY", "", 1);              // headless, as chosen through the layer's variable
  setenv("IMAGESUITE_DISPLAY", "none", 1);
  char exe[4096];
  const ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
  gBin = std::string(exe, n > 0 ? n : 0);
  gBin.resize(gBin.rfind('/'));
  const std::string make =
      "/usr/bin/python3 -c \"import numpy as np; from PIL import Image; "
      "y, x = np.mgrid[0:3279, 0:4928]; "
      "a = np.dstack([(x * 255 // 4928), (y * 255 // 3279), ((x ^ y) & 255)]).astype('uint8'); "
      "Image.fromarray(a).save('" +
      gFolder +
      "/big.jpg', quality=95); "
      "Image.new('RGB', (64, 48), (10, 90, 200)).save('" +
      gFolder + "/small.png')\"";
  if (system(make.c_str()) != 0) return 1;
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  std::filesystem::remove_all(folder);
  return 0;
}
