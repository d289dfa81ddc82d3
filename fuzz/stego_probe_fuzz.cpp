// links: pixhide cryptkit basekit pixcore colorquant uikit platform
// Treats the input as a picture that may carry a hidden stream: byte 0 picks the bit count,
// bytes 1 and 2 the width and height (signed: zero and negative sizes too), byte 3 the
// password; the rest fills the colour table and the pixels. The probe and every extraction
// (whole payload, name only, with and without a password) must stay inside the picture,
// allocate nothing beyond its carrier, and hand out only what the caller frees.
#include <cstdint>
#include <cstring>

#include <windows.h>

#include "fuzz_picture.h"
#include "pixcore.h"
#include "pixhide.h"
#include "uikit.h"

namespace {

void Extract(const BITMAPINFOHEADER* h, const BYTE* bits, DWORD length, const char* pw) {
  DWORD aux = 0;
  BYTE* data = nullptr;
  char* name = nullptr;
  const DWORD pwLen = pw != nullptr ? static_cast<DWORD>(strlen(pw)) : 0;
  const int r = DIB_ExtractStego(0, h, bits, pwLen, reinterpret_cast<const BYTE*>(pw), &aux,
                                 &length, &data, &name);
  if (r != 1 && (data != nullptr || name != nullptr)) __builtin_trap();
  if (data != nullptr) {
    volatile BYTE sink = 0;
    for (DWORD i = 0; i < length; ++i) sink = sink ^ data[i];
  }
  kqFree(data);
  kqFree(name);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 4) return 0;
  static const int kBits[8] = {24, 8, 4, 32, 1, 16, 24, 24};
  const int bitCount = kBits[data[0] & 7];
  const char* pw = (data[3] & 1) ? "password" : nullptr;
  fuzzpicture::Picture picture;
  if (!picture.Make(data, size, bitCount)) return 0;
  BITMAPINFOHEADER* h = picture.h;
  BYTE* bits = picture.bits;
  char* name = nullptr;
  StegoInfo info;
  const int found = DIB_IsHidedStegoEx(h, bits, &name, &info);
  if (found != 0 && found != 1 && found != 3 && found != 4) __builtin_trap();
  if ((found & 1) == 0 && name != nullptr) __builtin_trap();
  kqFree(name);
  Extract(h, bits, 0xFFFFFFFF, pw);
  Extract(h, bits, 0, nullptr);
  Extract(h, bits, 3, pw);
  return 0;
}
