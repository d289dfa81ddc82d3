// The Photo CD targets' shared checks: an image pack read at some levels, each result checked.
#pragma once

#include <cstdlib>
#include <vector>

#include "photocdcodec.h"

namespace pcdfuzz {

// A read gives a 24-bit picture, or nothing with the position back at the start.
inline void Check(int result, MemFile* f, BITMAPINFOHEADER* h, BYTE* b) {
  DWORD pos = 1;
  kqGetFilePosMem(f, &pos);
  if (result > 0) {
    if (result != 24 || h == nullptr || b == nullptr || h->biBitCount != 24) abort();
  } else if (h != nullptr || b != nullptr || pos != 0 || result < -1) {
    abort();
  }
  DIB_Free(h, b);
}

inline void ReadPack(BYTE* data, size_t size, const std::vector<int>& levels) {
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

}  // namespace pcdfuzz
