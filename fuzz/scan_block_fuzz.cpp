// links: thumbgrid
// A scanner's packed DIB block (the scanner library is outside the system): any bytes give the
// bits of a picture that lies wholly inside the block, or a refusal.
#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "../overview/thumbgrid/commands/export.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<uint8_t> block(data, data + size);  // exactly `size` bytes, as GlobalSize says
  std::vector<BYTE> info;
  const BYTE* bits = ScanBlockBits(block.data(), block.size(), &info);
  if (!bits) return 0;
  const auto* h = reinterpret_cast<const BITMAPINFOHEADER*>(info.data());
  const int64_t height = h->biHeight;
  const size_t rows = static_cast<size_t>(DIB_GetLineLength(h, 0)) *
                      static_cast<size_t>(height < 0 ? -height : height);
  if (bits < block.data() || bits + rows > block.data() + block.size()) {
    fprintf(stderr, "scan_block_fuzz: rows outside the block\n");
    abort();
  }
  return 0;
}
