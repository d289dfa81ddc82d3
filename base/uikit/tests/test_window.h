// Shared by the uikit tests: registering a window class of the test's own, and capturing a
// window's pixels.
#pragma once

#include <windows.h>

#include <cstring>
#include <vector>

// Registers a class with the given procedure and nothing else set (a second registration of
// the same name fails harmlessly).
inline void RegisterTestClass(LPCSTR name, WNDPROC proc) {
  WNDCLASSA wc;
  std::memset(&wc, 0, sizeof wc);
  wc.lpfnWndProc = proc;
  wc.lpszClassName = name;
  RegisterClassA(&wc);
}

// A window's client and frame as a 24-bit bottom-up DIB; At() reads a pixel (top row 0).
struct Shot {
  std::vector<BYTE> dib;
  int width = 0, height = 0;
  COLORREF At(int x, int y) const {
    int stride = ((width * 3 + 3) / 4) * 4;
    const BYTE* p = dib.data() + 40 + static_cast<size_t>(height - 1 - y) * stride + x * 3;
    return RGB(p[2], p[1], p[0]);
  }
};

inline Shot Capture(HWND w) {
  HGLOBAL h = PfCaptureWindow(w, TRUE);
  Shot s;
  if (h == nullptr) return s;
  auto* bytes = static_cast<BYTE*>(GlobalLock(h));
  auto* hd = reinterpret_cast<BITMAPINFOHEADER*>(bytes);
  s.width = hd->biWidth;
  s.height = hd->biHeight;
  s.dib.assign(bytes, bytes + GlobalSize(h));
  GlobalUnlock(h);
  GlobalFree(h);
  return s;
}
