// RIFF chunks over a memory file, compiled into each library that reads or writes RIFF files
// (never exported). Every operation returns 1 for success, 0 for a null argument, a short
// read or write or data of another form, and -1 when the file's read, write or position
// query fails. Chunk data is followed by one pad byte when its size is odd.
#pragma once

#include <windows.h>

#include "basekit.h"
#include "file_reader.h"

namespace riff {

// Four characters as the little-endian u32 a chunk stores, first character first.
constexpr DWORD FourCC(const char (&s)[5]) {
  return DWORD(BYTE(s[0])) | DWORD(BYTE(s[1])) << 8 | DWORD(BYTE(s[2])) << 16 |
         DWORD(BYTE(s[3])) << 24;
}

struct RiffChunkHeader {
  DWORD id;
  DWORD size;  // of the data, without the pad byte
};

// What ReadFormHeader fills: the "RIFF" id, the form's size and its form type.
struct RiffFormHeader {
  DWORD id;
  DWORD size;
  DWORD formType;
};

// The readers take the file through a buffered reader (a reader of many chunks keeps one for
// its walk); the forms over a memory file read through a reader of their own for the one call.
// Clears the header and reads 8 bytes.
int ReadChunkHeader(adapt::FileReader* file, RiffChunkHeader* header);
int ReadChunkHeader(MemFile* file, RiffChunkHeader* header);
// Reads the chunk's size bytes into the buffer (which holds them), then steps over the pad
// byte (a failure of that step is not reported).
int ReadChunkData(adapt::FileReader* file, const RiffChunkHeader* header, void* buffer);
int ReadChunkData(MemFile* file, const RiffChunkHeader* header, void* buffer);
// Reads min(length, size) bytes into the buffer and then moves past the rest of the chunk.
int ReadChunkDataPart(adapt::FileReader* file, const RiffChunkHeader* header, void* buffer,
                      DWORD length);
int ReadChunkDataPart(MemFile* file, const RiffChunkHeader* header, void* buffer, DWORD length);
// Moves past the chunk's data and pad byte from the start of its data: 1, or 0 when the move
// fails.
int SkipChunk(adapt::FileReader* file, const RiffChunkHeader* header);
int SkipChunk(MemFile* file, const RiffChunkHeader* header);
// Reads a "RIFF" header and its form type; with `formType` the form must be that one. On
// success the record (when given) is filled and the position is after the form type; in
// every other case the position is put back.
int ReadFormHeader(adapt::FileReader* file, const DWORD* formType, RiffFormHeader* form);
int ReadFormHeader(MemFile* file, const DWORD* formType, RiffFormHeader* form);
int WriteChunkHeader(MemFile* file, const RiffChunkHeader* header);
// The 4 bytes of a list or form type.
int WriteFourCC(MemFile* file, DWORD value);
// The header, the size bytes of data and a zero pad byte when the size is odd.
int WriteChunk(MemFile* file, const RiffChunkHeader* header, const void* data);

}  // namespace riff
