// Test windows that record the messages they receive and let a test answer them.
#pragma once

#include <functional>
#include <mutex>
#include <optional>
#include <set>
#include <vector>

#include "windows.h"

namespace pftest {

struct Received {
  HWND hwnd;
  UINT msg;
  WPARAM wParam;
  LPARAM lParam;
  bool operator==(const Received&) const = default;
};

// Behaviour and log of one or more test windows. `on` may answer a message (return a value)
// or leave it to DefWindowProcA (return nullopt). Only the messages in `watch` are logged
// (all of them when `watch` is empty).
struct TestWindow {
  std::function<std::optional<LRESULT>(HWND, UINT, WPARAM, LPARAM)> on;
  std::set<UINT> watch;
  std::mutex lock;
  std::vector<Received> log;

  std::vector<Received> Log() {
    std::lock_guard<std::mutex> g(lock);
    return log;
  }
  std::vector<UINT> Messages() {
    std::vector<UINT> v;
    for (auto& r : Log()) v.push_back(r.msg);
    return v;
  }
  void Clear() {
    std::lock_guard<std::mutex> g(lock);
    log.clear();
  }
};

inline thread_local TestWindow* t_creating = nullptr;

inline LRESULT CALLBACK TestWindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  auto* t = reinterpret_cast<TestWindow*>(GetWindowLongPtrA(hwnd, GWLP_USERDATA));
  if (!t && t_creating) {
    t = t_creating;
    SetWindowLongPtrA(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(t));
  }
  if (t) {
    {
      std::lock_guard<std::mutex> g(t->lock);
      if (t->watch.empty() || t->watch.count(msg)) t->log.push_back({hwnd, msg, wParam, lParam});
    }
    if (t->on) {
      if (auto r = t->on(hwnd, msg, wParam, lParam)) return *r;
    }
  }
  return DefWindowProcA(hwnd, msg, wParam, lParam);
}

// Two classes: "PfTestWnd" (CS_DBLCLKS) and "PfTestPlain" (no double clicks).
inline void RegisterTestClasses() {
  static bool done = [] {
    WNDCLASSEXA wc{};
    wc.cbSize = sizeof wc;
    wc.style = CS_DBLCLKS;
    wc.lpfnWndProc = TestWindowProc;
    wc.cbWndExtra = 16;
    wc.lpszClassName = "PfTestWnd";
    RegisterClassExA(&wc);
    wc.style = 0;
    wc.lpszClassName = "PfTestPlain";
    RegisterClassExA(&wc);
    return true;
  }();
  (void)done;
}

inline HWND MakeWindow(TestWindow* t, DWORD style, int x, int y, int cx, int cy,
                       HWND parent = nullptr, int id = 0, DWORD exStyle = 0,
                       const char* cls = "PfTestWnd", const char* title = "") {
  RegisterTestClasses();
  TestWindow* saved = t_creating;
  t_creating = t;
  HWND h = CreateWindowExA(exStyle, cls, title, style, x, y, cx, cy, parent,
                           reinterpret_cast<HMENU>(static_cast<intptr_t>(id)), nullptr, nullptr);
  t_creating = saved;
  return h;
}

// Removes every queued message of the calling thread, dispatching them.
inline void DrainQueue() {
  MSG m;
  while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
    if (m.message == WM_QUIT) continue;
    TranslateMessage(&m);
    DispatchMessageA(&m);
  }
}

}  // namespace pftest
