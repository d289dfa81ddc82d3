// links: photocdcodec formatrouter basekit pixcore uikit platform
// Reads arbitrary bytes as an image pack at every level and as an overview file, and once
// more as the residual layers behind a pack of known base pictures (a whole pack is too big
// for the fuzzer's inputs). A refusal leaves the outs null and the position at the start.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "photocdcodec.h"

namespace {

void Check(int result, MemFile* f, BITMAPINFOHEADER* h, BYTE* b) {
  DWORD pos = 1;
  kqGetFilePosMem(f, &pos);
  if (result > 0) {
    if (result != 24 || h == nullptr || b == nullptr || h->biBitCount != 24) abort();
  } else if (h != nullptr || b != nullptr || pos != 0 || result < -1) {
    abort();
  }
  DIB_Free(h, b);
}

void ReadPack(BYTE* data, size_t size, const std::vector<int>& levels) {
  for (int level : levels) {
    MemFile* f = kqAllocFileMem(MEMFILE_BUFFER, &data, DWORD(size));
    if (f == nullptr) return;
    BITMAPINFOHEADER* h = nullptr;
    BYTE* b = nullptr;
    PcdFileParam p{level, PCDORIENT_FROMFILE, {0, 0}};
    int r = PCD_ReadDIB(nullptr, f, nullptr, &p, &h, &b);
    Check(r, f, h, b);
    kqFreeFileMem(f);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  BYTE* in = const_cast<BYTE*>(data);
  ReadPack(in, size, {1, 2, 3, 4, 5});
  for (int image : {0, 1}) {
    MemFile* f = kqAllocFileMem(MEMFILE_BUFFER, &in, DWORD(size));
    if (f == nullptr) return 0;
    BITMAPINFOHEADER* h = nullptr;
    BYTE* b = nullptr;
    int r = PCDO_ReadDIB(nullptr, f, image, nullptr, &h, &b);
    Check(r, f, h, b);
    if (PCDO_GetImageCount(f) < -1) abort();
    kqFreeFileMem(f);
  }
  // The input as the layers of a pack whose base pictures are grey.
  const size_t layer = 388 * 2048;
  std::vector<BYTE> pack(layer + size, 128);
  std::memcpy(pack.data() + 2048, "PCD", 3);
  if (size) std::memcpy(pack.data() + layer, data, size);
  ReadPack(pack.data(), pack.size(), {4, 5});
  return 0;
}
