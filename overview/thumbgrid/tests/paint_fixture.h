// Helpers of the look, cache and painting tests: a control window of a given client size and
// small BMP files written byte by byte.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include "../../../platform/tests/support/child_process.h"
#include "thumbgrid.h"

namespace ovpainttest {

// A popup control (client area = window) of the given style, destroyed with the object.
struct Control {
  HWND hwnd = nullptr;
  explicit Control(DWORD style = 0, int width = 400, int height = 300, bool visible = false) {
    hwnd = CreateWindowExA(0, "kqImageOverView", "", WS_POPUP | (visible ? WS_VISIBLE : 0) | style,
                           0, 0, width, height, nullptr, nullptr, nullptr, nullptr);
    EXPECT_NE(hwnd, nullptr);
  }
  ~Control() {
    if (hwnd) DestroyWindow(hwnd);
  }
  Control(const Control&) = delete;
  Control& operator=(const Control&) = delete;
  LRESULT Send(UINT msg, WPARAM w = 0, LPARAM l = 0) const { return kqSendMsg(hwnd, msg, w, l); }
  template <typename T>
  LRESULT Send(UINT msg, WPARAM w, T* l) const {
    return kqSendMsg(hwnd, msg, w, reinterpret_cast<LPARAM>(l));
  }
  template <typename T>
  LRESULT Send(UINT msg, WPARAM w, const T* l) const {
    return kqSendMsg(hwnd, msg, w, reinterpret_cast<LPARAM>(l));
  }
  OverviewControl* record() const {
    return reinterpret_cast<OverviewControl*>(GetWindowLongPtrA(hwnd, 0));
  }
};

// A 24-bit BMP file whose pixel (x, y) (from the top) is `colour(x, y)` (0xRRGGBB).
template <typename Colour>
bool WriteBmp(const std::string& file, int width, int height, Colour colour) {
  const int stride = (width * 3 + 3) / 4 * 4, size = 54 + stride * height;
  std::vector<unsigned char> b(size, 0);
  auto put = [&b](int at, unsigned v, int n) {
    for (int i = 0; i < n; ++i) b[at + i] = static_cast<unsigned char>(v >> (8 * i));
  };
  b[0] = 'B';
  b[1] = 'M';
  put(2, size, 4);
  put(10, 54, 4);
  put(14, 40, 4);
  put(18, width, 4);
  put(22, height, 4);
  put(26, 1, 2);
  put(28, 24, 2);
  put(34, stride * height, 4);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) put(54 + (height - 1 - y) * stride + 3 * x, colour(x, y), 3);
  FILE* f = std::fopen(file.c_str(), "wb");
  if (!f) return false;
  const bool ok = std::fwrite(b.data(), 1, b.size(), f) == b.size();
  return std::fclose(f) == 0 && ok;
}

inline bool WriteTestBmp(const std::string& file, int width, int height) {
  return WriteBmp(file, width, height, [](int x, int y) {
    return static_cast<unsigned>(((x * 37) & 0xFF) << 16 | ((y * 53) & 0xFF) << 8 | 0x40);
  });
}

}  // namespace ovpainttest
