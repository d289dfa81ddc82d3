// links: pixops colorquant pixcore colorspace uikit platform
// Treats the input as an image header read from a file (40-byte info header or 12-byte core
// header, biSize as stored): normalising it, sizing it, allocating an image from it and
// locating its colour table and bits must stay within bounds, never allocate more than the
// image core's limit, and free everything they take.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include <windows.h>

#include "pixcore.h"
#include "pixops.h"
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

  // A core header (with its 3-byte table) in a block of exactly its own size: the functions
  // that take a caller's header read no byte past it.
  if (stored == 12) {
    WORD depth = 0, width = 0, height = 0;
    std::memcpy(&width, raw.data() + 4, 2);
    std::memcpy(&height, raw.data() + 6, 2);
    std::memcpy(&depth, raw.data() + 10, 2);
    const size_t table = depth <= 8 ? 3u << depth : 0;
    const int64_t rowBytes = (int64_t{depth} * width + 31) / 32 * 4;
    // Bounded by pixels too: a header of depth 0 has rows of no bytes at any width.
    if (rowBytes * height <= (1 << 16) && int64_t{width} * height <= (1 << 20) && width > 0 &&
        height > 0) {
      std::vector<uint8_t> core(12 + table);
      std::memcpy(core.data(), raw.data(), std::min(core.size(), raw.size()));
      std::vector<BYTE> pixels(static_cast<size_t>(rowBytes * height) + 1, 0x5A);
      const auto* ch = reinterpret_cast<const BITMAPINFOHEADER*>(core.data());
      int count = 0, entry = 0;
      (void)DIB_GetColorTableEx(ch, &count, &entry);
      BITMAPINFOHEADER* out = nullptr;
      BYTE* outBits = nullptr;
      if (DIB_ConvertBitCount1(ch, pixels.data(), 24, &out, &outBits) == 1) DIB_Free(out, outBits);
      out = nullptr, outBits = nullptr;
      if (DIB_Operation(DIBOP_ROTATE, 90 << 16, ch, pixels.data(), &out, &outBits) == 1)
        DIB_Free(out, outBits);
      BYTE palette[256 * 4];
      std::vector<BYTE> indices(static_cast<size_t>((width + 3) / 4 * 4) * height);
      (void)DIB_Quantizer(ch, pixels.data(), QUANTIZE_OPTIMAL, 16, 8, palette, indices.data());
    }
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
