// Small images for the image libraries' tests, made through the image core.
#pragma once

#include <windows.h>

#include <cstdint>
#include <cstring>

#include "pixcore.h"

namespace dibtest {

struct Dib {
  BITMAPINFOHEADER* header = nullptr;
  BYTE* bits = nullptr;
  Dib(int width, int height, int bitCount) {
    BITMAPINFOHEADER t{};
    t.biSize = 40;
    t.biWidth = width;
    t.biHeight = height;
    t.biPlanes = 1;
    t.biBitCount = static_cast<WORD>(bitCount);
    DIB_Alloc(&t, 0, &header, &bits);
  }
  ~Dib() { DIB_Free(header, bits); }
  Dib(const Dib&) = delete;
  Dib& operator=(const Dib&) = delete;
  int W() const { return header->biWidth; }
  int H() const { return header->biHeight; }
  int Depth() const { return header->biBitCount; }
  int64_t Stride() const { return (int64_t{Depth()} * W() + 31) / 32 * 4; }
  // Row `y` counted from the top of the picture.
  BYTE* Row(int y) const { return bits + (H() - 1 - y) * Stride(); }
  RGBQUAD* Table() const { return reinterpret_cast<RGBQUAD*>(reinterpret_cast<BYTE*>(header) + 40); }
  void SetRGB(int x, int y, int r, int g, int b) const {
    BYTE* p = Row(y) + x * (Depth() / 8);
    p[0] = static_cast<BYTE>(b);
    p[1] = static_cast<BYTE>(g);
    p[2] = static_cast<BYTE>(r);
  }
  void Fill(int r, int g, int b) const {
    for (int y = 0; y < H(); ++y)
      for (int x = 0; x < W(); ++x) SetRGB(x, y, r, g, b);
  }
  int Index(int x, int y) const {
    const BYTE* row = Row(y);
    switch (Depth()) {
      case 1: return (row[x >> 3] >> (7 - (x & 7))) & 1;
      case 4: return (x & 1) ? (row[x >> 1] & 15) : (row[x >> 1] >> 4);
      default: return row[x];
    }
  }
  void SetIndex(int x, int y, int v) const {
    BYTE* row = Row(y);
    switch (Depth()) {
      case 1:
        row[x >> 3] = static_cast<BYTE>((row[x >> 3] & ~(0x80 >> (x & 7))) | ((v & 1) << (7 - (x & 7))));
        break;
      case 4:
        if (x & 1) row[x >> 1] = static_cast<BYTE>((row[x >> 1] & 0xF0) | (v & 15));
        else row[x >> 1] = static_cast<BYTE>((row[x >> 1] & 0x0F) | ((v & 15) << 4));
        break;
      default:
        row[x] = static_cast<BYTE>(v);
    }
  }
  // Colour of a pixel as 0xRRGGBB, through the table for palette images.
  uint32_t Colour(int x, int y) const {
    if (Depth() <= 8) {
      const RGBQUAD& e = Table()[Index(x, y)];
      return (uint32_t{e.rgbRed} << 16) | (uint32_t{e.rgbGreen} << 8) | e.rgbBlue;
    }
    const BYTE* p = Row(y) + x * (Depth() / 8);
    return (uint32_t{p[2]} << 16) | (uint32_t{p[1]} << 8) | p[0];
  }
};

inline RGBQUAD Quad(int r, int g, int b) {
  RGBQUAD q;
  q.rgbRed = static_cast<BYTE>(r);
  q.rgbGreen = static_cast<BYTE>(g);
  q.rgbBlue = static_cast<BYTE>(b);
  q.rgbReserved = 0;
  return q;
}

}  // namespace dibtest
