// links:
// A SendMessageA round trip to a window of another thread of the process, beside one to a
// window of another process of the desktop session (the benchmark starts itself with "serve"
// as that process, in a private session folder); and the look-ups of another process's windows
// by handle, beside a walk over all of them, with few and with many windows in the session
// (started with "windows <count>").
#include <benchmark/benchmark.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <string>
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

constexpr const char* kCrowdClass = "SessionBenchCrowd";

// Makes `count` windows, the last one titled "last", and serves them until it is ended.
int Crowd(int count) {
  WNDCLASSEXA wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = DefWindowProcA;
  wc.lpszClassName = kCrowdClass;
  if (!RegisterClassExA(&wc)) return 1;
  for (int i = 0; i < count; i++) {
    std::string title = i + 1 == count ? "last" : "w" + std::to_string(i);
    if (!CreateWindowExA(0, kCrowdClass, title.c_str(), WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                         nullptr, nullptr))
      return 1;
  }
  MSG m;
  while (GetMessageA(&m, nullptr, 0, 0) > 0) DispatchMessageA(&m);
  return 0;
}

// Another process with `count` windows, for the life of the object.
class CrowdProcess {
 public:
  explicit CrowdProcess(int count) {
    char self[4096];
    ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0) return;
    self[n] = 0;
    std::string countText = std::to_string(count);
    char* argv[] = {self, const_cast<char*>("windows"), countText.data(), nullptr};
    if (posix_spawn(&pid_, self, nullptr, nullptr, argv, environ) != 0) {
      pid_ = -1;
      return;
    }
    // Its last window comes last; waited for while the process runs.
    while (!(last_ = FindWindowA(kCrowdClass, "last")) && waitpid(pid_, nullptr, WNOHANG) == 0)
      Sleep(1);
  }
  ~CrowdProcess() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
  }
  HWND last() const { return last_; }

 private:
  pid_t pid_ = -1;
  HWND last_ = nullptr;
};

// One look-up of another process's window by its handle (its process and thread, its text).
void BM_LookupByHandle(benchmark::State& state) {
  CrowdProcess crowd(static_cast<int>(state.range(0)));
  if (!crowd.last()) return state.SkipWithError("no windows of another process");
  char text[64];
  for (auto _ : state) {
    DWORD pid = 0;
    benchmark::DoNotOptimize(GetWindowThreadProcessId(crowd.last(), &pid));
    benchmark::DoNotOptimize(GetWindowTextA(crowd.last(), text, sizeof text));
  }
}
BENCHMARK(BM_LookupByHandle)->Arg(250)->Arg(4000);

// EnumWindows, with the text and process of each window: one pass over the session's windows.
void BM_EnumWindowsWithText(benchmark::State& state) {
  CrowdProcess crowd(static_cast<int>(state.range(0)));
  if (!crowd.last()) return state.SkipWithError("no windows of another process");
  for (auto _ : state) {
    size_t seen = 0;
    EnumWindows(
        [](HWND hwnd, LPARAM lp) {
          char text[64];
          DWORD pid = 0;
          GetWindowTextA(hwnd, text, sizeof text);
          GetWindowThreadProcessId(hwnd, &pid);
          ++*reinterpret_cast<size_t*>(lp);
          return TRUE;
        },
        reinterpret_cast<LPARAM>(&seen));
    benchmark::DoNotOptimize(seen);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_EnumWindowsWithText)->Arg(250)->Arg(4000)->Unit(benchmark::kMillisecond);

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
  if (argc == 3 && strcmp(argv[1], "windows") == 0) return Crowd(atoi(argv[2]));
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
