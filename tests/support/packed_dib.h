// A bottom-up image in one block, for tests of libraries that do not link the image core:
// 40-byte header, full colour table, rows padded to 4 bytes, all zero but the header.
#pragma once

#include <windows.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace dibtest {

struct PackedDib {
  std::vector<uint8_t> block;
  int stride = 0;  // bytes of one row
  int table = 0;   // bytes of the colour table
  PackedDib(int w, int h, int bits) {
    stride = (w * bits + 31) / 32 * 4;
    table = bits <= 8 ? 4 << bits : 0;
    block.assign(40 + table + static_cast<size_t>(stride) * (h < 0 ? -h : h), 0);
    BITMAPINFOHEADER hd{};
    hd.biSize = 40;
    hd.biWidth = w;
    hd.biHeight = h;
    hd.biPlanes = 1;
    hd.biBitCount = static_cast<WORD>(bits);
    std::memcpy(block.data(), &hd, 40);
  }
  BITMAPINFOHEADER* header() { return reinterpret_cast<BITMAPINFOHEADER*>(block.data()); }
  uint8_t* bits() { return block.data() + 40 + table; }
  // Colour-table entry i (blue, green, red, reserved).
  uint8_t* entry(int i) { return block.data() + 40 + 4 * i; }
};

}  // namespace dibtest
