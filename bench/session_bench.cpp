// links:
// A SendMessageA round trip to a window of another thread of the process, beside one to a
// window of another process of the desktop session (the benchmark starts itself with "serve"
// as that process, in a private session folder).
#include <benchmark/benchmark.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <thread>

#include "windows.h"

extern char** environ;

namespace {

constexpr const char* kClass = "SessionBenchReceiver";

LRESULT CALLBACK Proc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_COMMAND) return static_cast<LRESULT>(wParam) + 1;
  return DefWindowProcA(hwnd, msg, wParam, lParam);
}

HWND MakeReceiver() {
  static bool registered = [] {
    WNDCLASSEXA wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = Proc;
    wc.lpszClassName = kClass;
    return RegisterClassExA(&wc) != 0;
  }();
  (void)registered;
  return CreateWindowExA(0, kClass, "", WS_OVERLAPPED, 0, 0, 10, 10, nullptr, nullptr, nullptr,
                         nullptr);
}

int Serve() {
  if (!MakeReceiver()) return 1;
  MSG m;
  while (GetMessageA(&m, nullptr, 0, 0) > 0) DispatchMessageA(&m);
  return 0;
}

void RoundTrips(benchmark::State& state, HWND target) {
  WPARAM i = 0;
  for (auto _ : state) {
    LRESULT r = SendMessageA(target, WM_COMMAND, i, 0);
    if (r != static_cast<LRESULT>(i) + 1) state.SkipWithError("wrong answer");
    ++i;
  }
}

void BM_SendCrossThread(benchmark::State& state) {
  std::atomic<HWND> hwnd{nullptr};
  std::atomic<DWORD> tid{0};
  std::thread receiver([&] {
    tid = GetCurrentThreadId();
    hwnd = MakeReceiver();
    MSG m;
    while (GetMessageA(&m, nullptr, 0, 0) > 0) DispatchMessageA(&m);
    DestroyWindow(hwnd);
  });
  while (!hwnd) std::this_thread::yield();
  RoundTrips(state, hwnd);
  PostThreadMessageA(tid, WM_QUIT, 0, 0);
  receiver.join();
}
BENCHMARK(BM_SendCrossThread);

void BM_SendCrossProcess(benchmark::State& state) {
  char self[4096];
  ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  if (n <= 0) return state.SkipWithError("no executable");
  self[n] = 0;
  char* argv[] = {self, const_cast<char*>("serve"), nullptr};
  pid_t pid;
  if (posix_spawn(&pid, self, nullptr, nullptr, argv, environ) != 0)
    return state.SkipWithError("no receiver process");
  HWND target = nullptr;
  while (!(target = FindWindowA(kClass, nullptr))) Sleep(1);
  RoundTrips(state, target);
  kill(pid, SIGTERM);
  waitpid(pid, nullptr, 0);
}
BENCHMARK(BM_SendCrossProcess);

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && strcmp(argv[1], "serve") == 0) return Serve();
  char folder[] = "/tmp/session-bench-XXXXXX";
  if (!mkdtemp(folder)) return 1;
  setenv("IMAGESUITE_SESSION", folder, 1);  // children inherit it
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::error_code ec;
  std::filesystem::remove_all(folder, ec);
  return 0;
}
