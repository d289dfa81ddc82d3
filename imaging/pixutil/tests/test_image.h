// A small image made by the image core for the utility tests, freed with it.
#pragma once

#include <pixcore.h>

#include <gtest/gtest.h>

#include <cstddef>

namespace pixutiltest {

struct Image {
  BITMAPINFOHEADER* h = nullptr;
  BYTE* bits = nullptr;
  Image(int w, int ht, int depth) {
    BITMAPINFOHEADER t{};
    t.biSize = 40;
    t.biWidth = w;
    t.biHeight = ht;
    t.biPlanes = 1;
    t.biBitCount = static_cast<WORD>(depth);
    EXPECT_EQ(DIB_Alloc(&t, 0, &h, &bits), 1);
  }
  ~Image() { DIB_Free(h, bits); }
  Image(const Image&) = delete;
  Image& operator=(const Image&) = delete;
  RGBQUAD* pal() { return reinterpret_cast<RGBQUAD*>(reinterpret_cast<BYTE*>(h) + 40); }
  int stride() const { return DIB_GetLineLength(h, 0); }
  BYTE* row(int top) { return bits + (h->biHeight - 1 - top) * stride(); }
  size_t size() const { return static_cast<size_t>(stride()) * h->biHeight; }
};

}  // namespace pixutiltest
