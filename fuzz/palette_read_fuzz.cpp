// links: formatrouter riffcodec basekit pixcore uikit platform
// Reads arbitrary bytes as a raw or RIFF palette with several capacities. The result never
// exceeds the capacity and the position is always put back.
#include <cstdint>
#include <cstdlib>
#include <initializer_list>
#include <vector>

#include "formatrouter.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  BYTE* in = const_cast<BYTE*>(data);
  for (int capacity : {0, 1, 16, 256}) {
    MemFile* f = kqAllocFileMem(MEMFILE_BUFFER, &in, DWORD(size));
    if (f == nullptr) return 0;
    std::vector<RGBQUAD> out(static_cast<size_t>(capacity));
    int r = DIB_ReadPalette(f, capacity, out.data());
    DWORD pos = 1;
    kqGetFilePosMem(f, &pos);
    if (r > capacity || r < -1 || pos != 0) abort();
    kqFreeFileMem(f);
  }
  return 0;
}
