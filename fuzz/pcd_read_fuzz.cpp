// links: photocdcodec formatrouter basekit pixcore uikit platform
// Reads arbitrary bytes as an image pack at every level and as an overview file (the residual
// layers behind a pack's base pictures have a target of their own, pcd_residual). A refusal
// leaves the outs null and the position at the start.
#include <cstdint>
#include <cstdlib>

#include "pcd_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  BYTE* in = const_cast<BYTE*>(data);
  pcdfuzz::ReadPack(in, size, {1, 2, 3, 4, 5});
  for (int image : {0, 1}) {
    MemFile* f = kqAllocFileMem(MEMFILE_BUFFER, &in, DWORD(size));
    if (f == nullptr) return 0;
    BITMAPINFOHEADER* h = nullptr;
    BYTE* b = nullptr;
    int r = PCDO_ReadDIB(nullptr, f, image, nullptr, &h, &b);
    pcdfuzz::Check(r, f, h, b);
    if (PCDO_GetImageCount(f) < -1) abort();
    kqFreeFileMem(f);
  }
  return 0;
}
