// links: pixhide cryptkit basekit pixcore colorquant colorspace uikit platform
// Treats the input as an STG_ hip buffer from outside. Byte 0 picks the way: odd, the rest
// is taken as it is; even, a valid buffer is built around the rest as payload (method, cipher,
// filler and keys from bytes 1-3) and then one byte of it is changed, so the parser's later
// checks are reached. Parsing, probing, extracting and storing the buffer into a small
// picture must stay inside the buffer and the picture and allocate only what the buffer
// covers.
#include <cstdint>
#include <cstring>
#include <vector>

#include <windows.h>

#include "pixcore.h"
#include "pixhide.h"
#include "uikit.h"

namespace {

const BYTE kTag[] = "PQ00.00.03", kId[] = "id", kPw[] = "pw", kKey[] = "k2";
const StgKeyRecord kTagRec{10, kTag}, kIdRec{2, kId}, kPwRec{2, kPw}, kKeyRec{2, kKey};

void Extract(const std::vector<BYTE>& b, int wanted, const StgKeyRecord* pw) {
  int length = wanted, digest = -1;
  BYTE* data = nullptr;
  DWORD user = 0;
  const int r = STG_ExtractHipBuffer(static_cast<DWORD>(b.size()), b.data(), &kTagRec, &kIdRec, pw,
                                     &kKeyRec, 0xFFFFFFFF, &user, &length, &data, &digest);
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
  std::vector<BYTE> buffer;
  if (data[0] & 1) {
    buffer.assign(data + 1, data + size);
  } else {
    static const WORD kMethods[4] = {2, 11, 13, 18};
    DWORD n = 0;
    BYTE* made = nullptr;
    if (size == 4 ||
        STG_CreateHipBuffer(kMethods[data[1] & 3], &kTagRec, &kIdRec,
                            (data[1] & 4) ? &kPwRec : nullptr, (data[1] & 8) ? &kKeyRec : nullptr,
                            data[2] & 3, 1 + ((data[1] >> 4) & 1), static_cast<DWORD>(size - 4),
                            data + 4, 0, data[2] >> 2, &n, &made) != 1)
      return 0;
    buffer.assign(made, made + n);
    kqFree(made);
    buffer[data[3] % n] ^= static_cast<BYTE>(1 << (data[2] & 7));
  }
  StgHideInfo info;
  const int found = STG_GetHideInfoHipBuffer(static_cast<DWORD>(buffer.size()), buffer.data(),
                                             &kTagRec, &kIdRec, &info);
  if (found != 0 && (found & STG_FOUND) == 0) __builtin_trap();
  Extract(buffer, -1, &kPwRec);
  Extract(buffer, 5, nullptr);
  // Stored into a small picture with the method the buffer names.
  BITMAPINFOHEADER t = {};
  t.biSize = sizeof t;
  t.biWidth = 24;
  t.biHeight = 24;
  t.biPlanes = 1;
  t.biBitCount = 24;
  BITMAPINFOHEADER* h = nullptr;
  BYTE* bits = nullptr;
  if (found != 0 && DIB_Alloc(&t, 0, &h, &bits)) {
    StegoContext c = {};
    if (STG_Initialize(info.method, h, bits, &c) == 1) {
      const int r = STG_SetHipBuffer(static_cast<DWORD>(buffer.size()), buffer.data(), &kTagRec,
                                     &kIdRec, &c, h, bits);
      if (r < -1 || r > 2) __builtin_trap();
      STG_Exit(info.method, &c);
    }
    DIB_Free(h, bits);
  }
  return 0;
}
