// links: bmpcodec formatrouter basekit pixcore uikit platform
// Reads arbitrary bytes as a bitmap file through the line reader: every row, in an order
// taken from the data, into a buffer of exactly one output row.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "bmpcodec.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  BYTE* in = const_cast<BYTE*>(data);
  MemFile* f = kqAllocFileMem(MEMFILE_BUFFER, &in, DWORD(size));
  if (f == nullptr) return 0;
  LineReaderBlock block{f, 0, DIBALLOC_FORCE24, nullptr, nullptr, nullptr};
  if (BMP_ReadProcDIB(nullptr, READPROC_OPEN, &block, nullptr) == 1) {
    LineReaderInfo info{};
    if (BMP_ReadProcDIB(nullptr, READPROC_INFO, &block, &info) != 1) abort();
    std::vector<BYTE> row(size_t((int64_t(info.width) * 24 + 31) / 32 * 4));
    // Rows of more than a few megabytes only cost time here; opening them is still tested.
    const int rows = row.size() > (4u << 20) ? 0 : info.height < 64 ? info.height : 64;
    for (int i = 0; i < rows; ++i) {
      LineRequest req{(i * 7 + (size ? data[i % size] : 0)) % info.height, row.data()};
      if (BMP_ReadProcDIB(nullptr, READPROC_LINE, &block, &req) < -1) abort();
    }
    if (BMP_ReadProcDIB(nullptr, READPROC_CLOSE, &block, nullptr) != 1) abort();
  } else if (block.context != nullptr) {
    abort();
  }
  kqFreeFileMem(f);
  return 0;
}
