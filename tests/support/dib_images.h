// Small images for the image libraries' tests, made through the image core.
#pragma once

#include <windows.h>

#include <cstdint>
#include <cstring>

#include "pixcore.h"

namespace dibtest {

// A bottom-up width x height image of bitCount bits from DIB_Alloc (40-byte header); its
// result. The caller frees it with DIB_Free.
inline int AllocDib(int width, int height, int bitCount, BITMAPINFOHEADER** header, BYTE** bits) {
  BITMAPINFOHEADER t{};
  t.biSize = 40;
  t.biWidth = width;
  t.biHeight = height;
  t.biPlanes = 1;
  t.biBitCount = static_cast<WORD>(bitCount);
  return DIB_Alloc(&t, 0, header, bits);
}

struct Dib {
  BITMAPINFOHEADER* header = nullptr;
  BYTE* bits = nullptr;
  Dib(int width, int height, int bitCount) { AllocDib(width, height, bitCount, &header, &bits); }
  ~Dib() { DIB_Free(header, bits); }
  Dib(const Dib&) = delete;
  Dib& operator=(const Dib&) = delete;
  int W() const { return header->biWidth; }
  int H() const { return header->biHeight; }
  int Depth() const { return header->biBitCount; }
  int64_t Stride() const { return (int64_t{Depth()} * W() + 31) / 32 * 4; }
  // Row `y` counted from the top of the picture.
  BYTE* Row(int y) const { return bits + (H() - 1 - y) * Stride(); }
  RGBQUAD* Table() const {
    return reinterpret_cast<RGBQUAD*>(reinterpret_cast<BYTE*>(header) + 40);
  }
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
      case 1:
        return (row[x >> 3] >> (7 - (x & 7))) & 1;
      case 4:
        return (x & 1) ? (row[x >> 1] & 15) : (row[x >> 1] >> 4);
      default:
        return row[x];
    }
  }
  void SetIndex(int x, int y, int v) const {
    BYTE* row = Row(y);
    switch (Depth()) {
      case 1:
        row[x >> 3] =
            static_cast<BYTE>((row[x >> 3] & ~(0x80 >> (x & 7))) | ((v & 1) << (7 - (x & 7))));
        break;
      case 4:
        if (x & 1)
          row[x >> 1] = static_cast<BYTE>((row[x >> 1] & 0xF0) | (v & 15));
        else
          row[x >> 1] = static_cast<BYTE>((row[x >> 1] & 0x0F) | ((v & 15) << 4));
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

// A colourful 24-bit picture: smooth ramps with grain (many distinct colours), set
// pixel by pixel from a linear congruential `seed`.
inline void PaintRamps(const Dib& d, uint32_t seed = 7) {
  for (int y = 0; y < d.H(); ++y)
    for (int x = 0; x < d.W(); ++x) {
      seed = seed * 1664525u + 1013904223u;
      const int n = static_cast<int>((seed >> 24) & 15) - 8;
      auto c = [](int v) { return v < 0 ? 0 : v > 255 ? 255 : v; };
      d.SetRGB(x, y, c(x * 255 / (d.W() - 1) + n), c(y * 255 / (d.H() - 1) - n),
               c(((x + y) * 3) % 256 + n));
    }
}

inline RGBQUAD Quad(int r, int g, int b) {
  RGBQUAD q;
  q.rgbRed = static_cast<BYTE>(r);
  q.rgbGreen = static_cast<BYTE>(g);
  q.rgbBlue = static_cast<BYTE>(b);
  q.rgbReserved = 0;
  return q;
}

}  // namespace dibtest
