// links: picwindow pixcore basekit uikit platform
// Reads arbitrary bytes as the zlib-compressed packed DIB that IVM_SETDIB takes from a memory
// file (the control's reader and the store's bounded one); a picture the store's reader accepts
// must store and read back unchanged.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "picwindow_store.h"
#include "picwindow_view.h"
#include "uikit.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const BYTE* bytes = data;
  if (MemFile* packed = kqAllocFileMem(MEMFILE_BUFFER, &bytes, DWORD(size))) {
    DibImage given{};
    if (ViewUnpackDib(packed, &given)) DIB_Free(given.header, given.bits);
    kqFreeFileMem(packed);
  }
  BITMAPINFOHEADER* header = nullptr;
  BYTE* bits = nullptr;
  if (!picstore::ReadPackedBytes(data, size, &header, &bits)) {
    if (header != nullptr || bits != nullptr) abort();  // a refusal leaves no picture
    return 0;
  }
  const int length = DIB_GetAllocLength(header, 0);
  BYTE* block = nullptr;
  MemFile* file = kqAllocFileMem(MEMFILE_GLOBAL, &block, 0);
  BITMAPINFOHEADER* again = nullptr;
  BYTE* againBits = nullptr;
  if (file == nullptr || !picstore::WritePacked(file, header, bits, nullptr) ||
      !picstore::ReadPacked(file, &again, &againBits) ||
      std::memcmp(again, header, size_t(length)) != 0)
    abort();
  DIB_Free(again, againBits);
  kqFreeFileMem(file);
  kqFree(block);
  DIB_Free(header, bits);
  return 0;
}
