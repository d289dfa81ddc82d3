// links: pngcodec pixcore basekit uikit platform
// Treats the input as a PNG file read at offset 3 of a memory file: the reader answers
// 1, 0 or -1, hands out an image only on success, restores the position on failure, and frees
// everything it takes.
#include <cstdint>
#include <cstring>
#include <vector>

#include <windows.h>

#include "pngcodec.h"
#include "pixcore.h"
#include "uikit.h"

namespace {

using ReadFn = int (*)(HWND, MemFile*, int, int, DibResolution*, FileParam*, BITMAPINFOHEADER**,
                       BYTE**);

void Check(ReadFn read, MemFile* file, int image) {
  kqSetFilePosMem(file, 3);
  BITMAPINFOHEADER* header = nullptr;
  BYTE* bits = nullptr;
  DibResolution res{};
  const int r = read(nullptr, file, image, 0, &res, nullptr, &header, &bits);
  DWORD pos = 0;
  kqGetFilePosMem(file, &pos);
  if (r > 0) {
    if (r != 1 || header == nullptr || bits == nullptr || header->biWidth <= 0 ||
        header->biHeight <= 0)
      __builtin_trap();
    DIB_Free(header, bits);
  } else if (r < -1 || header != nullptr || bits != nullptr || pos != 3) {
    __builtin_trap();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<BYTE> bytes(3, 0);
  bytes.insert(bytes.end(), data, data + size);
  BYTE* block = bytes.data();
  MemFile* file = kqAllocFileMem(MEMFILE_BUFFER, &block, static_cast<DWORD>(bytes.size()));
  const int live = kqGetMemoryHandleCount();
  Check(PNG_ReadDIB, file, 0);
  if (kqGetMemoryHandleCount() != live) __builtin_trap();
  kqFreeFileMem(file);
  return 0;
}
