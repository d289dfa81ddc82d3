// Shared helpers of the common-control tests: a parent window that records WM_NOTIFY,
// WM_COMMAND and scroll messages, and captures checked by ImageMagick.
#pragma once

#include <gtest/gtest.h>

#include <commctrl.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "windows.h"

namespace cctest {

// What the parent received, in order.
struct Event {
  UINT msg;
  UINT code;  // WM_NOTIFY: the NMHDR code; WM_COMMAND: the id; scroll: the SB_/TB_ code;
              // WM_DRAWITEM: the item
  UINT_PTR id;
  int pos;  // scroll: the position word; NMUPDOWN: iDelta; WM_DRAWITEM: the item data
};

inline std::vector<Event>& Events() {
  static std::vector<Event> events;
  return events;
}

// The parent's answer to WM_NOTIFY (by code), for vetoes and text requests.
inline LRESULT (*&NotifyHandler())(NMHDR*) {
  static LRESULT (*handler)(NMHDR*) = nullptr;
  return handler;
}

inline LRESULT CALLBACK ParentProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  switch (m) {
    case WM_NOTIFY: {
      auto* hdr = reinterpret_cast<NMHDR*>(l);
      int pos = hdr->code == UDN_DELTAPOS ? reinterpret_cast<NMUPDOWN*>(l)->iDelta : 0;
      Events().push_back({m, hdr->code, hdr->idFrom, pos});
      return NotifyHandler() ? NotifyHandler()(hdr) : 0;
    }
    case WM_DRAWITEM: {
      auto* dis = reinterpret_cast<DRAWITEMSTRUCT*>(l);
      Events().push_back({m, dis->itemID, dis->CtlID, static_cast<int>(dis->itemData)});
      return TRUE;
    }
    case WM_COMMAND:
      Events().push_back({m, LOWORD(w), LOWORD(w), HIWORD(w)});
      return 0;
    case WM_HSCROLL:
    case WM_VSCROLL:
      Events().push_back({m, LOWORD(w),
                          static_cast<UINT_PTR>(GetDlgCtrlID(reinterpret_cast<HWND>(l))),
                          static_cast<short>(HIWORD(w))});
      return 0;
    default:
      return DefWindowProcA(h, m, w, l);
  }
}

// A visible top-level parent for the controls of one test.
class ControlTest : public ::testing::Test {
 protected:
  void SetUp() override {
    WNDCLASSA wc{};
    wc.lpfnWndProc = ParentProc;
    wc.lpszClassName = "CommonControlsTestParent";
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
    RegisterClassA(&wc);
    parent_ = CreateWindowExA(0, wc.lpszClassName, "", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 640,
                              480, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(parent_, nullptr);
    Events().clear();
    NotifyHandler() = nullptr;
  }
  void TearDown() override {
    DestroyWindow(parent_);
    NotifyHandler() = nullptr;
  }
  HWND Make(const char* cls, DWORD style, int id, int x = 10, int y = 10, int w = 200, int h = 30) {
    HWND c = CreateWindowExA(0, cls, "", WS_CHILD | WS_VISIBLE | style, x, y, w, h, parent_,
                             reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), nullptr, nullptr);
    EXPECT_NE(c, nullptr) << cls;
    return c;
  }
  // The codes the parent received as `msg`, in order.
  static std::vector<UINT> Codes(UINT msg) {
    std::vector<UINT> v;
    for (auto& e : Events())
      if (e.msg == msg) v.push_back(e.code);
    return v;
  }
  HWND parent_ = nullptr;
};

// Captures the window's client area as a BMP file and answers the colours ImageMagick reads
// at `points` ("RRGGBB" each); empty when ImageMagick is missing.
inline std::vector<std::string> MagickColours(HWND hwnd, const std::vector<POINT>& points,
                                              const char* name) {
  std::vector<std::string> out;
  HGLOBAL dib = PfCaptureWindow(hwnd, TRUE);
  if (!dib) return out;
  char data[MAX_PATH];
  PfGetDataFolder(data, sizeof data);
  std::string file = std::string(data) + "/" + name + ".bmp";
  char suite[MAX_PATH];
  PfFromLinuxPath(file.c_str(), suite, sizeof suite);
  BOOL written = PfWriteDibFile(suite, dib);
  GlobalFree(dib);
  if (!written || std::system("command -v identify >/dev/null 2>&1") != 0) return out;
  std::string cmd = "identify -format '";
  for (auto& p : points)
    cmd += "%[hex:p{" + std::to_string(p.x) + "," + std::to_string(p.y) + "}] ";
  cmd += "' '" + file + "'";
  FILE* pipe = popen(cmd.c_str(), "r");
  if (!pipe) return out;
  char buf[4096] = {};
  size_t n = std::fread(buf, 1, sizeof buf - 1, pipe);
  pclose(pipe);
  std::string s(buf, n);
  size_t at = 0;
  while (at < s.size()) {
    size_t end = s.find(' ', at);
    if (end == std::string::npos) end = s.size();
    if (end > at) out.push_back(s.substr(at, end - at));
    at = end + 1;
  }
  return out;
}

// The number of pixels of colour `c` that ImageMagick counts in `rc` of the window's captured
// client area; -1 when ImageMagick is missing.
inline long MagickCount(HWND hwnd, COLORREF c, RECT rc, const char* name) {
  HGLOBAL dib = PfCaptureWindow(hwnd, TRUE);
  if (!dib) return -1;
  char data[MAX_PATH];
  PfGetDataFolder(data, sizeof data);
  std::string file = std::string(data) + "/" + name + ".bmp";
  char suite[MAX_PATH];
  PfFromLinuxPath(file.c_str(), suite, sizeof suite);
  BOOL written = PfWriteDibFile(suite, dib);
  GlobalFree(dib);
  if (!written || std::system("command -v convert >/dev/null 2>&1") != 0) return -1;
  char colour[16];
  std::snprintf(colour, sizeof colour, "#%02X%02X%02X", GetRValue(c), GetGValue(c), GetBValue(c));
  std::string cmd = "convert '" + file + "' -crop " + std::to_string(rc.right - rc.left) + "x" +
                    std::to_string(rc.bottom - rc.top) + "+" + std::to_string(rc.left) + "+" +
                    std::to_string(rc.top) + " +repage -fill white +opaque '" + colour +
                    "' -fill black -opaque '" + colour + "' -negate -format '%[fx:mean*w*h]' info:";
  FILE* pipe = popen(cmd.c_str(), "r");
  if (!pipe) return -1;
  char buf[64] = {};
  size_t n = std::fread(buf, 1, sizeof buf - 1, pipe);
  pclose(pipe);
  return n ? std::lround(std::atof(buf)) : -1;
}

// "RRGGBB" of a COLORREF.
inline std::string Hex(COLORREF c) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "%02X%02X%02X", GetRValue(c), GetGValue(c), GetBValue(c));
  return buf;
}

}  // namespace cctest
