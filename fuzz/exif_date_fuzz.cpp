// links: jpegcodec pixcore basekit uikit platform
// Treats the input as a JPEG file whose Exif date is asked for at offset 3 of a memory file:
// the answer is 1, 0 or -1, the position comes back, and a date handed out is well formed.
#include <cstdint>
#include <cstring>
#include <vector>

#include <windows.h>

#include "jpegcodec.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<BYTE> bytes(3, 0);
  bytes.insert(bytes.end(), data, data + size);
  BYTE* block = bytes.data();
  MemFile* file = kqAllocFileMem(MEMFILE_BUFFER, &block, static_cast<DWORD>(bytes.size()));
  kqSetFilePosMem(file, 3);
  SYSTEMTIME date;
  std::memset(&date, 0, sizeof date);
  const int r = kqExifGetDate(0, file, &date);
  DWORD pos = 0;
  kqGetFilePosMem(file, &pos);
  if (r < -1 || r > 1 || pos != 3) __builtin_trap();
  if (r == 1 && (date.wMonth < 1 || date.wMonth > 12 || date.wDay < 1 || date.wDay > 31 ||
                 date.wHour > 23 || date.wMinute > 59 || date.wSecond > 59))
    __builtin_trap();
  if (r != 1 && date.wYear != 0) __builtin_trap();
  kqFreeFileMem(file);
  return 0;
}
