// links: pixhide cryptkit basekit pixcore colorquant uikit platform
// Treats the input as a HipBuffer from outside: parsing, testing and deciphering it must read
// only inside the buffer and allocate only what its own bytes cover; writing it into a
// small picture must stay inside the picture and report 0, 1, 2 or a refusal.
#include <cstdint>
#include <cstring>
#include <vector>

#include <windows.h>

#include "pixcore.h"
#include "pixhide.h"
#include "uikit.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The buffer in a block of its own size, so that any read past it is caught.
  std::vector<uint8_t> buf(data, data + size);
  const DWORD n = static_cast<DWORD>(buf.size());
  StegoHeader header;
  StegoNameRecord name;
  DWORD stored = 0;
  const BYTE* at = nullptr;
  if (kqImgExjectHipBuffer(n, buf.data(), &header, &name, &stored, &at) == 1) {
    if (stored != 0 && (at < buf.data() || at + stored > buf.data() + n)) __builtin_trap();
    kqFree(name.name);
  }
  char* tag = nullptr;
  kqImgIsHipBuffer(n, buf.data(), &tag);
  kqFree(tag);
  for (DWORD asked : {0xFFFFFFFFu, 0u, 5u}) {
    DWORD aux = 0, length = asked;
    BYTE* out = nullptr;
    char* outName = nullptr;
    kqImgExtractHipBuffer(0, n, buf.data(), 2, reinterpret_cast<const BYTE*>("pw"), &aux, &length,
                          &out, &outName);
    kqFree(out);
    kqFree(outName);
  }
  // Into a 24-bit picture (every method that fits a picture of that depth).
  BITMAPINFOHEADER t = {};
  t.biSize = sizeof t;
  t.biPlanes = 1;
  t.biBitCount = 24;
  t.biWidth = 33;
  t.biHeight = 17;
  BITMAPINFOHEADER* h = nullptr;
  BYTE* bits = nullptr;
  if (!DIB_Alloc(&t, 0, &h, &bits)) return 0;
  for (int i = 0; i < DIB_GetLineLength(h, 0) * 17; ++i) bits[i] = static_cast<BYTE>(i * 37);
  const int r = DIB_SetHipBuffer(nullptr, n, buf.data(), h, bits);
  if (r > 2) __builtin_trap();
  DIB_Free(h, bits);
  return 0;
}
