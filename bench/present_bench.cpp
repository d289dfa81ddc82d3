// Presenting a window's pixels to an X server (an Xvfb of the benchmark's own, 1920 x 1080):
// the whole surface and a 64 x 64 damage rectangle, through MIT-SHM and through XPutImage.
// Each iteration ends when the server has taken the pixels (XSync).
// links: platformx11 X11
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <windows.h>

#include <cstdlib>
#include <string>

#include "display/x11_internal.h"

namespace {

pid_t g_server = -1;

// Starts Xvfb on a free display (it reports the number) and points DISPLAY at it.
bool StartServer() {
  int fds[2];
  if (pipe(fds) != 0) return false;
  g_server = fork();
  if (g_server == 0) {
    close(fds[0]);
    int null = open("/dev/null", O_RDWR);
    dup2(null, 1);
    dup2(null, 2);
    std::string fd = std::to_string(fds[1]);
    execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1920x1080x24", "-nolisten",
           "tcp", static_cast<char*>(nullptr));
    _exit(127);
  }
  close(fds[1]);
  std::string number;
  char c;
  while (read(fds[0], &c, 1) == 1 && c != '\n') number += c;
  close(fds[0]);
  if (number.empty()) return false;
  setenv("DISPLAY", (":" + number).c_str(), 1);
  return true;
}

LRESULT CALLBACK Paint(HWND h, UINT m, WPARAM w, LPARAM l) {
  if (m != WM_PAINT) return DefWindowProcA(h, m, w, l);
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(h, &ps);
  for (int y = 0; y < 1080; y += 40)
    for (int x = 0; x < 1920; x += 40) {
      HBRUSH b = CreateSolidBrush(RGB(x / 8, y / 5, (x + y) / 12));
      RECT r{x, y, x + 40, y + 40};
      FillRect(dc, &r, b);
      DeleteObject(b);
    }
  EndPaint(h, &ps);
  return 0;
}

// A full-screen window with its pixels drawn and presented once.
HWND Window() {
  static HWND w = [] {
    WNDCLASSA wc{};
    wc.lpfnWndProc = Paint;
    wc.lpszClassName = "PresentBench";
    RegisterClassA(&wc);
    HWND h = CreateWindowExA(0, "PresentBench", "", WS_POPUP | WS_VISIBLE, 0, 0, 1920, 1080,
                             nullptr, nullptr, nullptr, nullptr);
    UpdateWindow(h);
    PostMessageA(h, WM_NULL, 0, 0);
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
    XSync(pfx::display(), False);
    return h;
  }();
  return w;
}

void Present(benchmark::State& state, bool shm, int size) {
  HWND w = Window();
  if (!pfx::display()) {
    state.SkipWithError("no display");
    return;
  }
  if (pfx::use_shm(shm) != shm) {
    state.SkipWithError("the server has no MIT-SHM");
    return;
  }
  RECT r = size ? RECT{500, 300, 500 + size, 300 + size} : RECT{0, 0, 1920, 1080};
  for (auto _ : state) {
    pfx::present(w, r);
    XSync(pfx::display(), False);
  }
  state.SetBytesProcessed(state.iterations() * int64_t(r.right - r.left) * (r.bottom - r.top) * 4);
}

BENCHMARK_CAPTURE(Present, full_1920x1080_mitshm, true, 0)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Present, full_1920x1080_xputimage, false, 0)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Present, damage_64x64_mitshm, true, 64)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(Present, damage_64x64_xputimage, false, 64)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  bool started = StartServer();
  // The server ends after the layer's display connection knows the process is ending.
  std::atexit([] {
    if (g_server > 0) {
      kill(g_server, SIGTERM);
      waitpid(g_server, nullptr, 0);
    }
  });
  benchmark::Initialize(&argc, argv);
  if (started) benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return started ? 0 : 1;
}
