// RIFF chunks over a memory file.
#include "riffchunks.h"

namespace riff {

namespace {

int Read(MemFile* file, void* buffer, DWORD n) {
  if (file == nullptr || (buffer == nullptr && n != 0)) return 0;
  DWORD got = 0;
  int r = kqReadFileMem(file, buffer, n, &got, nullptr);
  return r < 0 ? -1 : (r == 1 && got == n ? 1 : 0);
}

int Write(MemFile* file, const void* data, DWORD n) {
  if (file == nullptr || (data == nullptr && n != 0)) return 0;
  DWORD put = 0;
  int r = kqWriteFileMem(file, data, n, &put, nullptr);
  return r < 0 ? -1 : (r == 1 && put == n ? 1 : 0);
}

bool Move(MemFile* file, DWORD distance) {
  if (distance > 0x7FFFFFFFu) return false;
  return distance == 0 ||
         kqSetFilePointerMem(file, LONG(distance), nullptr, FILE_CURRENT) != 0xFFFFFFFFu;
}

DWORD Padded(DWORD size) { return size + (size & 1); }

}  // namespace

int ReadChunkHeader(MemFile* file, RiffChunkHeader* header) {
  if (header == nullptr) return 0;
  *header = {};
  return Read(file, header, sizeof *header);
}

int ReadChunkData(MemFile* file, const RiffChunkHeader* header, void* buffer) {
  if (header == nullptr) return 0;
  int r = Read(file, buffer, header->size);
  if (r == 1 && (header->size & 1)) Move(file, 1);
  return r;
}

int ReadChunkDataPart(MemFile* file, const RiffChunkHeader* header, void* buffer, DWORD length) {
  if (header == nullptr) return 0;
  const DWORD n = length < header->size ? length : header->size;
  int r = Read(file, buffer, n);
  if (r == 1) Move(file, Padded(header->size) - n);
  return r;
}

int SkipChunk(MemFile* file, const RiffChunkHeader* header) {
  if (file == nullptr || header == nullptr) return 0;
  return Move(file, Padded(header->size)) ? 1 : 0;
}

int ReadFormHeader(MemFile* file, const DWORD* formType, RiffFormHeader* form) {
  DWORD start = 0;
  if (file == nullptr) return 0;
  if (!kqGetFilePosMem(file, &start)) return -1;
  RiffChunkHeader h;
  DWORD type = 0;
  int r = ReadChunkHeader(file, &h);
  if (r == 1) r = h.id == FourCC("RIFF") ? Read(file, &type, 4) : 0;
  if (r == 1 && formType != nullptr && type != *formType) r = 0;
  if (r != 1) {
    kqSetFilePosMem(file, start);
    return r;
  }
  if (form != nullptr) *form = {h.id, h.size, type};
  return 1;
}

int WriteChunkHeader(MemFile* file, const RiffChunkHeader* header) {
  return header == nullptr ? 0 : Write(file, header, sizeof *header);
}

int WriteFourCC(MemFile* file, DWORD value) { return Write(file, &value, 4); }

int WriteChunk(MemFile* file, const RiffChunkHeader* header, const void* data) {
  int r = WriteChunkHeader(file, header);
  if (r == 1) r = Write(file, data, header->size);
  if (r == 1 && (header->size & 1)) {
    const BYTE pad = 0;
    r = Write(file, &pad, 1);
  }
  return r;
}

}  // namespace riff
