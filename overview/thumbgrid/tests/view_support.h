// Helpers of the geometry, selection and scrolling tests: a host window that records the
// control's notifications, and direct settings of the layout the look messages would make.
#pragma once

#include <windows.h>

#include <vector>

#include "geometry.h"
#include "item_model.h"
#include "thumbgrid.h"

namespace ovtest {

// A top-level window whose child controls report to it; it records WM_NOTIFY codes.
class Host {
 public:
  Host() {
    static ATOM atom = [] {
      WNDCLASSA wc{};
      wc.lpfnWndProc = &Proc;
      wc.lpszClassName = "OvGeomTestHost";
      return RegisterClassA(&wc);
    }();
    (void)atom;
    window_ = CreateWindowExA(0, "OvGeomTestHost", "", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 1200,
                              900, nullptr, nullptr, nullptr, nullptr);
    SetWindowLongPtrA(window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  }
  ~Host() { DestroyWindow(window_); }
  HWND window() const { return window_; }
  std::vector<UINT> codes;
  int Count(UINT code) const {
    int n = 0;
    for (UINT c : codes) n += c == code;
    return n;
  }

 private:
  static LRESULT CALLBACK Proc(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_NOTIFY) {
      auto* host = reinterpret_cast<Host*>(GetWindowLongPtrA(w, GWLP_USERDATA));
      if (host) host->codes.push_back(reinterpret_cast<NMHDR*>(lp)->code);
      return 0;
    }
    return DefWindowProcA(w, msg, wp, lp);
  }
  HWND window_ = nullptr;
};

// Cells per line of the active order, as OVM_SETITEMSPERLINE would set them.
inline void SetPerLine(HWND w, int n) {
  OverviewControl* c = LiveControl(w);
  c->cellsPerLineRow = c->cellsPerLineCol = n;
  kqSendMsg(w, OVM_UPDATEITEMSPERLINE, 0, 0);
}

// Frame size and gap as OVM_SETFRAMESIZE and OVM_SETCELLGAP would store them.
inline void SetFrame(HWND w, int width, int height, int gapX, int gapY) {
  OverviewControl* c = LiveControl(w);
  c->frameWidth = width;
  c->frameHeight = height;
  c->gapX = gapX;
  c->gapY = gapY;
  kqSendMsg(w, OVM_RECALCLAYOUT, 0, 0);
  kqSendMsg(w, OVM_UPDATEITEMSPERLINE, 0, 0);
  c->viewStateValid = 0;
}

inline LRESULT Send(HWND w, UINT msg, WPARAM wp = 0, LPARAM lp = 0) {
  return kqSendMsg(w, msg, wp, lp);
}
template <class T>
LPARAM Ptr(T* p) {
  return reinterpret_cast<LPARAM>(p);
}

}  // namespace ovtest
