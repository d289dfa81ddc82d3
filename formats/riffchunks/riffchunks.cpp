// RIFF chunks over a memory file.
#include "riffchunks.h"

namespace riff {

namespace {

// Turns the reader's answer into the three results used here: a failure is -1, and fewer bytes
// than asked for is 0, so 5 bytes of an 8-byte header count as cut short. A null buffer is
// accepted when n is 0, which lets an empty chunk be read without one.
int Read(adapt::FileReader* file, void* buffer, DWORD n) {
  if (file == nullptr || file->file() == nullptr || (buffer == nullptr && n != 0)) return 0;
  DWORD got = 0;
  int r = file->Read(buffer, n, &got);
  return r < 0 ? -1 : (r == 1 && got == n ? 1 : 0);
}

int Write(MemFile* file, const void* data, DWORD n) {
  if (file == nullptr || (data == nullptr && n != 0)) return 0;
  DWORD put = 0;
  int r = kqWriteFileMem(file, data, n, &put, nullptr);
  return r < 0 ? -1 : (r == 1 && put == n ? 1 : 0);
}

bool Move(adapt::FileReader* file, DWORD distance) {
  // The move takes a signed 32-bit distance; 0x80000000 would turn negative and go backwards.
  if (distance > 0x7FFFFFFFu) return false;
  return distance == 0 || file->Move(LONG(distance)) != 0xFFFFFFFFu;
}

// Chunks start on even offsets: a size of 5 takes up 6 bytes, a size of 6 stays 6.
DWORD Padded(DWORD size) { return size + (size & 1); }

}  // namespace

int ReadChunkHeader(adapt::FileReader* file, RiffChunkHeader* header) {
  if (header == nullptr) return 0;
  *header = {};
  // The struct is filled straight from the file, so its two DWORDs must keep the order and byte
  // order of the format. After a short read it may be partly filled; use it only when the result
  // is 1.
  return Read(file, header, sizeof *header);
}

int ReadChunkData(adapt::FileReader* file, const RiffChunkHeader* header, void* buffer) {
  if (header == nullptr) return 0;
  int r = Read(file, buffer, header->size);
  // The result is ignored so that a last chunk without its pad byte still counts as read.
  if (r == 1 && (header->size & 1)) Move(file, 1);
  return r;
}

int ReadChunkDataPart(adapt::FileReader* file, const RiffChunkHeader* header, void* buffer,
                      DWORD length) {
  if (header == nullptr) return 0;
  const DWORD n = length < header->size ? length : header->size;
  int r = Read(file, buffer, n);
  // With size 7 and length 4, 4 bytes are read and 8 - 4 = 4 are skipped: the 3 left over and the
  // pad byte.
  if (r == 1) Move(file, Padded(header->size) - n);
  return r;
}

int SkipChunk(adapt::FileReader* file, const RiffChunkHeader* header) {
  // Move uses the reader without checking it, so null has to be caught here.
  if (file == nullptr || file->file() == nullptr || header == nullptr) return 0;
  return Move(file, Padded(header->size)) ? 1 : 0;
}

int ReadFormHeader(adapt::FileReader* file, const DWORD* formType, RiffFormHeader* form) {
  DWORD start = 0;
  if (file == nullptr || file->file() == nullptr) return 0;
  if (!file->GetPos(&start)) return -1;
  RiffChunkHeader h;
  DWORD type = 0;
  int r = ReadChunkHeader(file, &h);
  // The type is read only behind a "RIFF" id; any other id becomes 0, the answer for data of
  // another form.
  if (r == 1) r = h.id == FourCC("RIFF") ? Read(file, &type, 4) : 0;
  if (r == 1 && formType != nullptr && type != *formType) r = 0;
  // Going back to the start lets the caller try the same bytes as something else. The result still
  // tells a mismatch (0) from a failed read (-1).
  if (r != 1) {
    file->SetPos(start);
    return r;
  }
  if (form != nullptr) *form = {h.id, h.size, type};
  return 1;
}

int ReadChunkHeader(MemFile* file, RiffChunkHeader* header) {
  // This reader lasts for one call, so callers that make several calls in a row, such as
  // RIFF_Read's steps, depend on the file's position being right behind the bytes consumed.
  adapt::FileReader reader(file);
  return ReadChunkHeader(&reader, header);
}

int ReadChunkData(MemFile* file, const RiffChunkHeader* header, void* buffer) {
  adapt::FileReader reader(file);
  return ReadChunkData(&reader, header, buffer);
}

int ReadChunkDataPart(MemFile* file, const RiffChunkHeader* header, void* buffer, DWORD length) {
  adapt::FileReader reader(file);
  return ReadChunkDataPart(&reader, header, buffer, length);
}

int SkipChunk(MemFile* file, const RiffChunkHeader* header) {
  adapt::FileReader reader(file);
  return SkipChunk(&reader, header);
}

int ReadFormHeader(MemFile* file, const DWORD* formType, RiffFormHeader* form) {
  adapt::FileReader reader(file);
  return ReadFormHeader(&reader, formType, form);
}

int WriteChunkHeader(MemFile* file, const RiffChunkHeader* header) {
  return header == nullptr ? 0 : Write(file, header, sizeof *header);
}

int WriteFourCC(MemFile* file, DWORD value) { return Write(file, &value, 4); }

int WriteChunk(MemFile* file, const RiffChunkHeader* header, const void* data) {
  int r = WriteChunkHeader(file, header);
  // A failure here leaves the header already written; nothing is rolled back.
  if (r == 1) r = Write(file, data, header->size);
  if (r == 1 && (header->size & 1)) {
    // The pad byte is not counted in the size field: 5 bytes of data take 8 + 5 + 1 = 14 bytes in
    // the file, and the header still says 5.
    const BYTE pad = 0;
    r = Write(file, &pad, 1);
  }
  return r;
}

}  // namespace riff
