// Helpers shared by the cipher streams and the compressed streams.
#pragma once

#include "basekit.h"

namespace cryptkit {

// The whole size of a memory file (kqGetFileSizeMem), 0xFFFFFFFF when it cannot be had. The
// read position is the same afterwards: some kinds answer the size query by seeking to the
// end, and callers go on reading from where they were.
inline DWORD SourceSize(MemFile* file) {
  DWORD before = 0;
  const bool have_position = kqGetFilePosMem(file, &before) == 1;
  const DWORD size = kqGetFileSizeMem(file, nullptr);
  if (have_position) {
    DWORD after = 0;
    if (kqGetFilePosMem(file, &after) == 1 && after != before) kqSetFilePosMem(file, before);
  }
  return size;
}

// Reads up to `count` bytes; `got` receives the number read. Returns kqReadFileMem's result.
inline int ReadSome(MemFile* file, void* buffer, DWORD count, DWORD* got) {
  *got = 0;
  const int r = kqReadFileMem(file, buffer, count, got, nullptr);
  if (*got > count) *got = count;
  return r;
}

}  // namespace cryptkit
