// links: pixcore colorspace uikit platform
// Treats the input as an image header read from a file (40-byte info header or 12-byte core
// header, biSize as stored): normalising it, sizing it, allocating an image from it and
// locating its colour table and bits must stay within bounds, never allocate more than the
// image core's limit, and free everything they take.
#include <cstdint>
#include <cstring>
#include <vector>

#include <windows.h>

#include "pixcore.h"
#include "uikit.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 4) return 0;
  // The header as a reader holds it: at least 40 bytes of storage, its own biSize as stored.
  std::vector<uint8_t> raw(data, data + size);
  if (raw.size() < 40) raw.resize(40, 0);
  uint32_t stored = 0;
  std::memcpy(&stored, raw.data(), 4);
  if (stored != 12 && stored != 40 && stored > raw.size()) {
    stored = 40;
    std::memcpy(raw.data(), &stored, 4);
  }
  auto* header = reinterpret_cast<BITMAPINFOHEADER*>(raw.data());
  int flags = size > 40 ? data[40] : 0;

  BITMAPINFOHEADER normal;
  if (DIB_GetHeader(header, &normal) != 1) __builtin_trap();
  int length = DIB_GetAllocLength(&normal, flags);
  if (length < 0 || length > DIBALLOC_MAXBYTES) __builtin_trap();
  (void)DIB_GetLineLength(header, flags);

  // A 40-byte header never reports its bits beyond the largest colour table.
  if (stored == 40) {
    int count = 0, entry = 0;
    BYTE* table = DIB_GetColorTableEx(header, &count, &entry);
    if (count < 0 || count > 256) __builtin_trap();
    BYTE* bits = DIB_GetBitsPtrEx(header);
    if (bits < table || bits > table + 1024) __builtin_trap();
  }

  // Allocation itself is tried for images of a size a fuzzing run can afford.
  BITMAPINFOHEADER sized = normal;
  sized.biSize = 40;
  if (DIB_GetAllocLength(&sized, flags) > (16 << 20)) return 0;
  int live = kqGetMemoryHandleCount();
  BITMAPINFOHEADER* h = nullptr;
  BYTE* b = nullptr;
  if (DIB_Alloc(header, flags, &h, &b)) {
    if (h == nullptr) __builtin_trap();
    SIZE_T block = GlobalSize(GlobalHandle(h));
    if (block > static_cast<SIZE_T>(DIBALLOC_MAXBYTES)) __builtin_trap();
    if (static_cast<int64_t>(block) != DIB_GetAllocLength(h, 0) && h->biWidth >= 0 &&
        (flags & DIBALLOC_BYTEROWS) == 0)
      __builtin_trap();
    DIB_Free(h, b);
  }
  if (kqGetMemoryHandleCount() != live) __builtin_trap();
  return 0;
}
