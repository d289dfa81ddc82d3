// links: cryptkit basekit uikit platform
// Deciphers arbitrary bytes as a CAST-128 or IDEA cipher stream. The output never exceeds the
// input's whole blocks, whatever the header claims.
#include <cstdint>
#include <cstdlib>

#include "cryptkit.h"
#include "uikit.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const bool idea = data[0] & 1;
  const BYTE* body = data + 1;
  const DWORD length = DWORD(size - 1);

  BYTE* in = const_cast<BYTE*>(body);
  MemFile* src = kqAllocFileMem(MEMFILE_BUFFER, &in, length);
  BYTE* block = nullptr;
  MemFile* dst = kqAllocFileMem(MEMFILE_GLOBAL, &block, 0);
  if (src && dst) {
    int r;
    if (idea) {
      const WORD key[8] = {1, 2, 3, 4, 5, 6, 7, 8};
      r = IDEA_DecipherFile(0, src, dst, key);
    } else {
      const BYTE key[16] = {0x01, 0x23, 0x45, 0x67, 0x12, 0x34, 0x56, 0x78,
                            0x23, 0x45, 0x67, 0x89, 0x34, 0x56, 0x78, 0x9A};
      r = CAST5_DecipherFile(0, src, dst, key);
    }
    const DWORD out = kqGetFileSizeMem(dst, nullptr);
    if (r < -1 || r > 1) abort();
    if (length >= 4 && out > (length - 4) / 8 * 8) abort();
  }
  kqFreeFileMem(src);
  kqFreeFileMem(dst);
  kqFree(block);
  return 0;
}
