// links: pixhide cryptkit basekit pixcore colorquant colorspace uikit platform
// Treats the input as a picture that may carry an STG_ stream: byte 0 picks the bit count and
// whether a stream is first embedded (method from byte 3) and one pixel byte then changed,
// bytes 1 and 2 the width and height (signed: zero and negative sizes too); the rest fills
// the colour table and the pixels. The probe, STG_Extract (whole, none, a few bytes) and the
// whole-image probe and extraction must stay inside the picture, allocate nothing beyond its
// carrier, and hand out only what the caller frees.
#include <cstdint>
#include <cstring>

#include <windows.h>

#include "fuzz_picture.h"
#include "pixcore.h"
#include "pixhide.h"
#include "uikit.h"

namespace {

const BYTE kTag[] = "PQ00.00.03", kId[] = "id", kPw[] = "pw";
const StgKeyRecord kTagRec{10, kTag}, kIdRec{2, kId}, kPwRec{2, kPw};

void Extract(const BITMAPINFOHEADER* h, const BYTE* bits, int wanted) {
  int length = wanted, digest = -1;
  BYTE* data = nullptr;
  const int r = STG_Extract(h, bits, &kTagRec, &kIdRec, &kPwRec, nullptr, 0xFFFFFFFF, nullptr,
                            &length, &data, &digest);
  if (r != 1 && data != nullptr) __builtin_trap();
  if (data != nullptr) {
    volatile BYTE sink = 0;
    for (int i = 0; i < length; ++i) sink = sink ^ data[i];
  }
  kqFree(data);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 4) return 0;
  static const int kBits[4] = {24, 32, 8, 4};
  const int bitCount = kBits[data[0] & 3];
  fuzzpicture::Picture picture;
  if (!picture.Make(data, size, bitCount)) return 0;
  BITMAPINFOHEADER* h = picture.h;
  BYTE* bits = picture.bits;
  if (picture.Accepted()) {
    const size_t rows = picture.rows;
    if (data[0] & 4) {  // a stream first, then one changed byte
      static const WORD kMethods[4] = {2, 11, 12, 17};
      const WORD m = kMethods[data[3] & 3];
      StegoContext c = {};
      if (STG_Initialize(m, h, bits, &c) == 1) {
        STG_Embed(m, &kTagRec, &kIdRec, (data[3] & 4) ? &kPwRec : nullptr, nullptr, 0,
                  1 + ((data[3] >> 3) & 1), data[3] >> 4, static_cast<DWORD>(size), data, 7, &c, h,
                  bits);
        STG_Exit(m, &c);
      }
      bits[(static_cast<size_t>(data[3]) * 131) % rows] ^= 1;
    }
  }
  StgHideInfo info;
  const int found = STG_GetHideInfo(h, bits, &kTagRec, &kIdRec, &info);
  if (found != 0 && (found & STG_FOUND) == 0) __builtin_trap();
  Extract(h, bits, -1);
  Extract(h, bits, 0);
  Extract(h, bits, 3);
  DWORD flags = 0;
  BYTE* out = nullptr;
  DIB_IsEmbeded(h, bits, &kTagRec, &kIdRec, nullptr, &flags);
  const int n = DIB_Extract(h, bits, &kTagRec, &kIdRec, &kPwRec, nullptr, 0, &out, &flags);
  if (n <= 0 && out != nullptr) __builtin_trap();
  kqFree(out);
  return 0;
}
