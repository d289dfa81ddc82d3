// The checks shared by the fuzz targets of the codec readers: the input becomes a memory file
// holding it at offset 3; every read must answer 1 or the picture's bit count, 0 or -1, hand out
// an image only on success, restore the position on failure, and free everything it takes.
#pragma once

#include <cstdint>
#include <vector>

#include <windows.h>

#include "basekit.h"
#include "formatrouter.h"
#include "pixcore.h"
#include "uikit.h"

namespace fuzzcheck {

using ReadFn = int (*)(HWND, MemFile*, int, int, DibResolution*, FileParam*, BITMAPINFOHEADER**,
                       BYTE**);

// One read of image `image` from offset 3.
inline void CheckRead(ReadFn read, MemFile* file, int image, FileParam* param = nullptr) {
  kqSetFilePosMem(file, 3);
  BITMAPINFOHEADER* header = nullptr;
  BYTE* bits = nullptr;
  DibResolution res{};
  const int r = read(nullptr, file, image, 0, &res, param, &header, &bits);
  DWORD pos = 0;
  kqGetFilePosMem(file, &pos);
  if (r > 0) {
    // Success answers 1 or the bit count of the picture handed out.
    if (header == nullptr || bits == nullptr || (r != 1 && r != header->biBitCount) ||
        header->biWidth <= 0 || header->biHeight <= 0)
      __builtin_trap();
    DIB_Free(header, bits);
  } else if (r < -1 || header != nullptr || bits != nullptr || pos != 3) {
    __builtin_trap();
  }
}

// Runs `body(file)` over the input placed at offset 3 and checks that no memory block outlives it.
template <typename Body>
int OverInput(const uint8_t* data, size_t size, Body body) {
  std::vector<BYTE> bytes(3, 0);
  bytes.insert(bytes.end(), data, data + size);
  BYTE* block = bytes.data();
  MemFile* file = kqAllocFileMem(MEMFILE_BUFFER, &block, static_cast<DWORD>(bytes.size()));
  const int live = kqGetMemoryHandleCount();
  body(file);
  if (kqGetMemoryHandleCount() != live) __builtin_trap();
  kqFreeFileMem(file);
  return 0;
}

}  // namespace fuzzcheck
