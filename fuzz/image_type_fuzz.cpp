// links: formatrouter basekit pixcore uikit platform
// Tells the type of arbitrary bytes by their magic numbers and contents. Every detector
// answers a known value and leaves the position where it was.
#include <cstdint>
#include <cstdlib>

#include "formatrouter.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  BYTE* in = const_cast<BYTE*>(data);
  MemFile* f = kqAllocFileMem(MEMFILE_BUFFER, &in, DWORD(size));
  if (f == nullptr) return 0;
  const DWORD start = size > 0 ? data[0] % (size + 1) : 0;  // also from inside the data
  kqSetFilePosMem(f, start);
  int format = DIB_GetFileFormat(f);
  DWORD pos = 0;
  kqGetFilePosMem(f, &pos);
  if (pos != start || format < -1) abort();
  SYSTEMTIME date{};
  int type = DIB_GetImageType(f, &date);
  kqGetFilePosMem(f, &pos);
  if (pos != start || type < -1 || type > IMGTYPE_ELEMENT) abort();
  kqFreeFileMem(f);
  return 0;
}
