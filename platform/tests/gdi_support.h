// Helpers of the GDI tests: a memory DC over a 32-bit top-down DIB section whose pixels a
// test reads directly, and DIBs built in memory.
#pragma once

#include <cstring>
#include <vector>

#include "windows.h"

namespace pftest {

inline COLORREF Quad(uint32_t bgrx) {
  return RGB((bgrx >> 16) & 0xFF, (bgrx >> 8) & 0xFF, bgrx & 0xFF);
}

struct Canvas {
  HDC dc = nullptr;
  HBITMAP bmp = nullptr;
  HGDIOBJ old = nullptr;
  uint32_t* bits = nullptr;
  int w = 0, h = 0;
  Canvas(int width, int height, COLORREF fill = RGB(255, 255, 255)) : w(width), h(height) {
    BITMAPINFO bi{};
    bi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    bi.bmiHeader.biWidth = w;
    bi.bmiHeader.biHeight = -h;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    void* p = nullptr;
    bmp = CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, &p, nullptr, 0);
    bits = static_cast<uint32_t*>(p);
    dc = CreateCompatibleDC(nullptr);
    old = SelectObject(dc, bmp);
    Fill(fill);
  }
  ~Canvas() {
    SelectObject(dc, old);
    DeleteDC(dc);
    DeleteObject(bmp);
  }
  void Fill(COLORREF c) {
    for (int i = 0; i < w * h; ++i)
      bits[i] = uint32_t(GetBValue(c)) | uint32_t(GetGValue(c)) << 8 | uint32_t(GetRValue(c)) << 16;
  }
  COLORREF At(int x, int y) const { return Quad(bits[y * w + x]); }
  std::vector<uint32_t> Snapshot() const { return std::vector<uint32_t>(bits, bits + w * h); }
  int Count(COLORREF c) const {
    int n = 0;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) n += At(x, y) == c;
    return n;
  }
};

// A packed DIB: header, colour table (RGBQUADs or WORD indices), pixel rows.
struct Dib {
  std::vector<uint8_t> info;  // BITMAPINFO with colours
  std::vector<uint8_t> bits;
  int stride = 0;
  Dib(int w, int h, int bpp, int colors = 0, DWORD compression = BI_RGB, int colorEntrySize = 4) {
    BITMAPINFOHEADER bih{};
    bih.biSize = sizeof bih;
    bih.biWidth = w;
    bih.biHeight = h;
    bih.biPlanes = 1;
    bih.biBitCount = WORD(bpp);
    bih.biCompression = compression;
    bih.biClrUsed = DWORD(colors);
    int extra = compression == BI_BITFIELDS ? 12 : 0;
    info.assign(sizeof bih + extra + size_t(colors) * colorEntrySize + 4, 0);
    std::memcpy(info.data(), &bih, sizeof bih);
    stride = ((w * bpp + 31) / 32) * 4;
    bits.assign(size_t(stride) * (h < 0 ? -h : h), 0);
  }
  BITMAPINFO* bmi() { return reinterpret_cast<BITMAPINFO*>(info.data()); }
  uint8_t* colors() { return info.data() + sizeof(BITMAPINFOHEADER); }
  void SetColor(int i, COLORREF c) {
    RGBQUAD q{GetBValue(c), GetGValue(c), GetRValue(c), 0};
    std::memcpy(colors() + 4 * i, &q, 4);
  }
  // Row `y` counted from the top of the image.
  uint8_t* RowTop(int y) {
    int h = bmi()->bmiHeader.biHeight;
    return h < 0 ? bits.data() + size_t(y) * stride : bits.data() + size_t(h - 1 - y) * stride;
  }
};

}  // namespace pftest
