// A picture made from a fuzz input, shared by the targets that probe pictures for hidden
// streams. Bytes 1 and 2 are the width and height (signed: zero and negative sizes too). A
// picture whose sizes are accepted is allocated and filled from byte 4 on, its colour table
// first, then its pixels, as far as the input reaches; one whose sizes are refused is a bare
// header whose bits must never be read.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include <windows.h>

#include "pixcore.h"

namespace fuzzpicture {

class Picture {
 public:
  Picture() = default;
  Picture(const Picture&) = delete;
  Picture& operator=(const Picture&) = delete;
  ~Picture() {
    if (refused_.empty() && h != nullptr) DIB_Free(h, bits);
  }

  // Makes the picture of `bitCount` bits a pixel from the input (at least 4 bytes); false when
  // the allocation fails.
  bool Make(const uint8_t* data, size_t size, int bitCount) {
    BITMAPINFOHEADER t = {};
    t.biSize = sizeof t;
    t.biPlanes = 1;
    t.biBitCount = static_cast<WORD>(bitCount);
    t.biWidth = static_cast<int8_t>(data[1]);
    t.biHeight = static_cast<int8_t>(data[2]);
    if (t.biWidth <= 0 || t.biHeight <= 0) {
      refused_.resize(sizeof t);
      std::memcpy(refused_.data(), &t, sizeof t);
      h = reinterpret_cast<BITMAPINFOHEADER*>(refused_.data());
      bits = refused_.data();
      return true;
    }
    if (!DIB_Alloc(&t, 0, &h, &bits)) return false;
    const size_t table = bitCount <= 8 ? sizeof(RGBQUAD) << bitCount : 0;
    rows = static_cast<size_t>(DIB_GetLineLength(h, 0)) * t.biHeight;
    size_t at = 4;
    const size_t t1 = std::min(table, size - at);
    std::memcpy(reinterpret_cast<BYTE*>(h) + 40, data + at, t1);
    at += t1;
    std::memcpy(bits, data + at, std::min(rows, size - at));
    return true;
  }

  // Whether the sizes were accepted (the picture has pixels).
  bool Accepted() const { return refused_.empty(); }

  BITMAPINFOHEADER* h = nullptr;
  BYTE* bits = nullptr;
  size_t rows = 0;  // the bytes of the pixels of an accepted picture

 private:
  std::vector<BYTE> refused_;
};

}  // namespace fuzzpicture
