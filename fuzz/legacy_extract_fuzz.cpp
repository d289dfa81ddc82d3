// links: pixhide cryptkit basekit pixcore colorquant colorspace uikit platform
// Treats the input as a 24-bit picture for the legacy extractors: byte 0 the width, byte 1
// the height (signed), byte 2 picks whether methods 2 and 4 first hide the rest of the input
// (the password from byte 3) and whether one pixel byte is then changed. Extraction of
// methods 2, 3 (into the null device) and 4 must stay inside the picture and allocate only
// what the picture can carry.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include <windows.h>

#include "pixcore.h"
#include "pixhide.h"
#include "uikit.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 4) return 0;
  const int width = static_cast<int8_t>(data[0]);
  const int height = static_cast<int8_t>(data[1]);
  BITMAPINFOHEADER t = {};
  t.biSize = sizeof t;
  t.biPlanes = 1;
  t.biBitCount = 24;
  t.biWidth = width;
  t.biHeight = height;
  if (width <= 0 || height <= 0) {
    DWORD n = 0;
    BYTE* got = nullptr;
    if (kqImgExtractStego4(0, &t, data, &n, &got) != 0) __builtin_trap();
    return 0;
  }
  BITMAPINFOHEADER* h = nullptr;
  BYTE* bits = nullptr;
  if (!DIB_Alloc(&t, 0, &h, &bits)) return 0;
  const size_t rows = static_cast<size_t>(DIB_GetLineLength(h, 0)) * height;
  std::memcpy(bits, data + 4, std::min(rows, size - 4));
  const BYTE pw[1] = {data[3]};
  if (data[2] & 1) {
    kqImgSteganography4(0, static_cast<DWORD>(size - 4), data + 4, nullptr, h, bits);
  } else if (data[2] & 2) {
    BITMAPINFOHEADER s = t;
    s.biWidth = 1 + (data[3] & 7);
    s.biHeight = 1 + (data[3] >> 5);
    s.biBitCount = 8;
    BITMAPINFOHEADER* sh = nullptr;
    BYTE* sb = nullptr;
    if (DIB_Alloc(&s, 0, &sh, &sb)) {
      kqImgSteganography2(0, sh, sb, 1, pw, h, bits);
      DIB_Free(sh, sb);
    }
  }
  if (data[2] & 4) bits[(static_cast<size_t>(data[3]) * 67) % rows] ^= 1;
  BITMAPINFOHEADER* oh = nullptr;
  BYTE* ob = nullptr;
  const int r2 = kqImgExtractStego2(0, h, bits, 1, pw, 0, &oh, &ob);
  if (r2 > 0)
    DIB_Free(oh, ob);
  else if (oh != nullptr)
    __builtin_trap();
  HANDLE sink = CreateFileA("/dev/null", GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (sink != INVALID_HANDLE_VALUE) {
    kqImgExtractStego3(0, h, bits, 1, pw, sink);
    CloseHandle(sink);
  }
  DWORD n = 0;
  BYTE* got = nullptr;
  if (kqImgExtractStego4(0, h, bits, &n, &got) == 1) {
    volatile BYTE x = 0;
    for (DWORD i = 0; i < n; ++i) x = x ^ got[i];
    kqFree(got);
  } else if (got != nullptr) {
    __builtin_trap();
  }
  DIB_Free(h, bits);
  return 0;
}
