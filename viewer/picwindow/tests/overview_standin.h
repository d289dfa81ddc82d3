// A stand-in for the overview control's window class (kqImageOverView) in the viewer's dialogs.
// The real class, registered once its library was loaded by an earlier case of the process,
// steps aside while the stand-in lives and comes back after it, so that the cases do not
// depend on their order.
#pragma once

#include <windows.h>

namespace viewtest {

class OverviewStandIn {
 public:
  explicit OverviewStandIn(WNDPROC proc = DefWindowProcA) {
    WNDCLASSA real{};
    if (GetClassInfoA(nullptr, kName, &real) && real.lpfnWndProc != proc &&
        UnregisterClassA(kName, real.hInstance)) {
      real_ = real;
      real_.lpszClassName = kName;
      real_.lpszMenuName = nullptr;
      hadReal_ = true;
    }
    WNDCLASSA wc{};
    wc.lpfnWndProc = proc;
    wc.lpszClassName = kName;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.style = CS_GLOBALCLASS;
    registered_ = RegisterClassA(&wc) != 0;
  }
  ~OverviewStandIn() {
    UnregisterClassA(kName, GetModuleHandleA(nullptr));
    if (hadReal_) RegisterClassA(&real_);
  }
  OverviewStandIn(const OverviewStandIn&) = delete;
  OverviewStandIn& operator=(const OverviewStandIn&) = delete;

  bool registered() const { return registered_; }

 private:
  static constexpr const char* kName = "kqImageOverView";
  WNDCLASSA real_{};
  bool hadReal_ = false;
  bool registered_ = false;
};

}  // namespace viewtest
