// links: bmpcodec formatrouter basekit pixcore uikit platform
// Reads arbitrary bytes as a bitmap file (also as a headerless DIB stream) into 8-bit,
// 24-bit and byte-row images. A refusal leaves the outs null and the position at the start.
#include <cstdint>
#include <cstdlib>
#include <initializer_list>

#include "bmpcodec.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  BYTE* in = const_cast<BYTE*>(data);
  for (int flags : {0, DIBALLOC_FORCE24, DIBALLOC_ATLEAST8 | DIBALLOC_BYTEROWS}) {
    MemFile* f = kqAllocFileMem(MEMFILE_BUFFER, &in, DWORD(size));
    if (f == nullptr) return 0;
    BITMAPINFOHEADER* h = nullptr;
    BYTE* b = nullptr;
    DibResolution r{};
    BmpFileParam p{};
    int result = BMP_ReadDIB(nullptr, f, 0, flags, &r, &p, &h, &b);
    DWORD pos = 1;
    kqGetFilePosMem(f, &pos);
    if (result > 0) {
      if (h == nullptr || b == nullptr || h->biHeight <= 0) abort();
    } else if (h != nullptr || b != nullptr || pos != 0 || result < -1) {
      abort();
    }
    DIB_Free(h, b);
    kqFreeFileMem(f);
  }
  return 0;
}
