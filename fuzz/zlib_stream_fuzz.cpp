// links: cryptkit basekit uikit platform
// Inflates arbitrary bytes as a zlib stream, then checks that the same bytes survive a
// compression round trip.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "cryptkit.h"
#include "uikit.h"

namespace {

// Runs one call from a read-only source into a fresh growable block; returns the result and
// hands back the block and its size.
template <class Call>
int Through(const uint8_t* data, size_t size, Call call, BYTE** block, DWORD* out_size) {
  BYTE* in = const_cast<BYTE*>(data);
  MemFile* src = kqAllocFileMem(MEMFILE_BUFFER, &in, DWORD(size));
  *block = nullptr;
  MemFile* dst = kqAllocFileMem(MEMFILE_GLOBAL, block, 0);
  int r = -2;
  if (src && dst) {
    r = call(src, dst);
    *out_size = kqGetFileSizeMem(dst, nullptr);
    DWORD pos = 0;
    if (kqGetFilePosMem(src, &pos) != 1 || pos != 0) abort();  // the source goes back
  }
  kqFreeFileMem(src);
  kqFreeFileMem(dst);
  return r;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  BYTE* block = nullptr;
  DWORD out = 0;
  const int r = Through(
      data, size, [](MemFile* s, MemFile* d) { return ZLIB_Decompress(nullptr, s, d); }, &block,
      &out);
  if (r != 0 && r != 1) abort();
  kqFree(block);

  const int level = data[0] % 12 - 1;
  BYTE* packed = nullptr;
  DWORD packed_size = 0;
  if (Through(
          data, size,
          [level](MemFile* s, MemFile* d) { return ZLIB_Compress(nullptr, s, d, level); }, &packed,
          &packed_size) != 1)
    abort();
  BYTE* back = nullptr;
  DWORD back_size = 0;
  if (Through(
          packed, packed_size,
          [](MemFile* s, MemFile* d) { return ZLIB_Decompress(nullptr, s, d); }, &back,
          &back_size) != 1)
    abort();
  if (back_size != size || memcmp(back, data, size) != 0) abort();
  kqFree(packed);
  kqFree(back);
  return 0;
}
