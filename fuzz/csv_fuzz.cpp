// links: basekit uikit platform
// Reads arbitrary bytes as a CSV text with a few column counts and frees the table.
#include <cstdint>
#include <cstdlib>
#include <initializer_list>

#include "basekit.h"
#include "uikit.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (data == nullptr || size > 0x40000) return 0;
  for (int columns : {1, 3, 17}) {
    BYTE* p = const_cast<BYTE*>(data);
    MemFile* f = kqAllocFileMem(MEMFILE_BUFFER, &p, static_cast<DWORD>(size));
    if (f == nullptr) return 0;
    CSVBuff csv{};
    int r = kqReadCSVFile(f, columns, &csv);
    if (r == 0) {
      for (int row = 0; row < csv.rows; ++row)
        if (csv.table[row] == nullptr) abort();
    }
    kqFreeCSVBuff(&csv);
    kqFreeFileMem(f);
  }
  return 0;
}
