// A small image made by the image core for the utility tests, freed with it.
#pragma once

#include <dib_images.h>
#include <pixcore.h>

#include <gtest/gtest.h>

#include <cstddef>

namespace pixutiltest {

struct Image {
  BITMAPINFOHEADER* h = nullptr;
  BYTE* bits = nullptr;
  Image(int w, int ht, int depth) { EXPECT_EQ(dibtest::AllocDib(w, ht, depth, &h, &bits), 1); }
  ~Image() { DIB_Free(h, bits); }
  Image(const Image&) = delete;
  Image& operator=(const Image&) = delete;
  RGBQUAD* pal() { return reinterpret_cast<RGBQUAD*>(reinterpret_cast<BYTE*>(h) + 40); }
  int stride() const { return DIB_GetLineLength(h, 0); }
  BYTE* row(int top) { return bits + (h->biHeight - 1 - top) * stride(); }
  size_t size() const { return static_cast<size_t>(stride()) * h->biHeight; }
};

}  // namespace pixutiltest
