// RIFF palette files through the step protocol of riffcodec.h.
#include <algorithm>
#include <vector>

#include "riffchunks.h"
#include "riffcodec.h"

namespace {

// Stored low byte first, as 00 03. Reading hands on whatever version the file holds without
// comparing it to this one.
constexpr WORD kPaletteVersion = 0x300;

int ReadForm(MemFile* file, RiffPaletteForm* form) {
  riff::RiffFormHeader h;
  // No form type is asked for, so another RIFF form also succeeds, with format 0, and the position
  // stays behind its type.
  int r = riff::ReadFormHeader(file, nullptr, &h);
  if (r != 1) return r;
  *form = {h.formType == riff::FourCC("PAL ") ? DWORD(FMT_RIFF_PAL) : 0, h.size, h.formType};
  return 1;
}

// Finds the "data" chunk and reads its palette header.
int ReadPaletteHeader(MemFile* file, RiffPaletteHeader* header) {
  riff::RiffChunkHeader h;
  // Starts where ReadForm left the file, just behind the form type. Without a "data" chunk the
  // walk ends when a header comes up short, which gives 0; the position is not put back.
  for (;;) {
    int r = riff::ReadChunkHeader(file, &h);
    if (r != 1) return r;
    if (h.id == riff::FourCC("data")) break;
    if (riff::SkipChunk(file, &h) != 1) return 0;
  }
  // Besides refusing a chunk too small for version and count, this keeps h.size - 4 below from
  // wrapping around.
  if (h.size < 4) return 0;
  BYTE head[4];
  DWORD got = 0;
  int r = kqReadFileMem(file, head, 4, &got, nullptr);
  if (r < 0) return -1;
  if (got != 4) return 0;
  // A chunk of 44 bytes that states 16 entries holds (44 - 4) / 4 = 10, so the count becomes 10.
  // The stated count has 16 bits, so the smaller of the two fits a WORD.
  const DWORD stated = DWORD(head[2] | head[3] << 8), held = (h.size - 4) / 4;
  *header = {WORD(head[0] | head[1] << 8), WORD(stated < held ? stated : held), 0};
  return 1;
}

// Reads up to min(header count, capacity) entries: the number of whole entries read, or -1.
int ReadEntries(MemFile* file, const RiffPaletteHeader* header, int capacity, BYTE* entries) {
  const int wanted = capacity < header->count ? capacity : header->count;
  if (wanted <= 0) return 0;
  DWORD got = 0;
  if (kqReadFileMem(file, entries, DWORD(wanted) * 4, &got, nullptr) < 0) return -1;
  // A trailing partial entry is dropped: 10 bytes read give 2 entries.
  return int(got / 4);
}

int WritePalette(MemFile* file, int n, const BYTE* entries) {
  std::vector<BYTE> data(4 + 4 * size_t(n));
  data[0] = BYTE(kPaletteVersion);
  data[1] = BYTE(kPaletteVersion >> 8);
  data[2] = BYTE(n);
  data[3] = BYTE(n >> 8);
  std::copy(entries, entries + 4 * size_t(n), data.begin() + 4);
  // The form size covers the form type, the chunk header and the data, but not the form's own
  // 8-byte header. Two entries make 12 bytes of data, a form size of 24 and a file of 32 bytes.
  // The data is a multiple of 4, so no pad byte is added.
  const riff::RiffChunkHeader form{riff::FourCC("RIFF"), DWORD(4 + 8 + data.size())};
  const riff::RiffChunkHeader chunk{riff::FourCC("data"), DWORD(data.size())};
  int r = riff::WriteChunkHeader(file, &form);
  if (r == 1) r = riff::WriteFourCC(file, riff::FourCC("PAL "));
  if (r == 1) r = riff::WriteChunk(file, &chunk, data.data());
  return r;
}

}  // namespace

PF_EXTERN_C PF_API int RIFF_Read(MemFile* file, int* step, RiffPaletteForm* form,
                                 RiffPaletteHeader* header, int* count, BYTE* entries) {
  if (file == nullptr || step == nullptr || form == nullptr || header == nullptr ||
      count == nullptr)
    return 0;
  int r = 0;
  switch (*step) {
    case 0:
      r = ReadForm(file, form);
      break;
    case 1:
      r = ReadPaletteHeader(file, header);
      break;
    case 2:
      if (entries == nullptr && *count > 0) return 0;
      r = ReadEntries(file, header, *count, entries);
      if (r >= 0) {
        *count = r;
        // The entry count becomes the step's answer. A file cut short still completes the step,
        // with fewer entries or none.
        r = 1;
      }
      break;
    case 4:
      r = 1;
      break;
    default:
      return 0;
  }
  // Step 2 leaves 3, which the switch does not take: the caller has to set 4 itself before the
  // last call. A step that fails leaves the number as it was.
  if (r == 1) *step = *step == 4 ? 5 : *step + 1;
  return r;
}

PF_EXTERN_C PF_API int RIFF_Write(MemFile* file, int* step, RiffPaletteForm* form,
                                  RiffPaletteHeader* header, int* count, const BYTE* entries) try {
  if (file == nullptr || step == nullptr || form == nullptr || header == nullptr ||
      count == nullptr)
    return 0;
  switch (*step) {
    case 0:
      if (form->format != FMT_RIFF_PAL) return 0;
      *step = 1;
      return 1;
    case 1:
      *step = 2;
      return 1;
    case 2: {
      const int n = *count;
      // The file stores the count in 16 bits, so 65536 would be written as 0.
      if (n < 1 || n > 0xFFFF || entries == nullptr) return 0;
      int r = WritePalette(file, n, entries);
      // The step stays at 2, though part of the palette may already be in the file.
      if (r != 1) return r;
      *header = {kPaletteVersion, WORD(n), 0};
      *step = 5;
      return 1;
    }
    default:
      return 0;
  }
}
PF_BOUNDARY(-1)
