// Palette files: the raw form of the suite's own (tag 0x0983) and RIFF palettes, read and
// written through riffcodec's step protocol.
#include <vector>

#include "formatrouter_internal.h"

namespace {

// Reads and writes palettes as RGBQUAD arrays. DIB_ReadPalette looks at the first two bytes: the
// raw tag leads to ReadRaw, anything else goes back to the start and on to DIB_ReadPAL. RIFF
// reading and writing are loops around one codec function that moves a step counter on, while the
// caller fills in or picks up values between steps. Colours change between RGBQUAD and
// PALETTEENTRY order on the way.
constexpr WORD kRawTag = 0x0983;
constexpr int kMaxEntries = 0xFFFF;

RiffStepProc PaletteEntry(const char* name) {
  HMODULE module = DIB_LoadLibrary(IMGTYPE_PALETTE);
  return module ? reinterpret_cast<RiffStepProc>(GetProcAddress(module, name)) : nullptr;
}

// Reads n bytes: 1 all, 0 fewer, -1 when the file fails.
int ReadAll(MemFile* file, void* buffer, DWORD n) {
  DWORD got = 0;
  int r = kqReadFileMem(file, buffer, n, &got, nullptr);
  // A read that succeeds but comes up short counts as 0, so callers can tell a short file from a
  // failing one.
  return r < 0 ? -1 : (r == 1 && got == n ? 1 : 0);
}

// The raw form after its tag: the entries read.
int ReadRaw(MemFile* file, int capacity, RGBQUAD* out) {
  SHORT count = 0;
  int r = ReadAll(file, &count, 2);
  if (r != 1) return r;
  int n = 0;
  while (n < capacity && n < count && ReadAll(file, &out[n], 4) == 1) ++n;
  return n;
}

}  // namespace

PF_EXTERN_C PF_API int DIB_ReadPalette(MemFile* file, int capacity, RGBQUAD* out) {
  DWORD start = 0;
  if (file == nullptr || !kqGetFilePosMem(file, &start)) return -1;
  WORD tag = 0;
  int r = ReadAll(file, &tag, 2);
  if (r == 1 && tag == kRawTag) {
    r = ReadRaw(file, out ? capacity : 0, out);
  } else if (r == 1) {
    // Gives back the two tag bytes, since the RIFF reader has to see the file from its start.
    if (!kqSetFilePosMem(file, start)) return -1;
    r = DIB_ReadPAL(file, capacity, out);
  }
  // The caller finds the position where it was; failing to restore it outweighs a good read and
  // gives -1.
  if (!kqSetFilePosMem(file, start)) return -1;
  return r;
}

PF_EXTERN_C PF_API int DIB_ReadPAL(MemFile* file, int capacity, RGBQUAD* out) {
  RiffStepProc read = PaletteEntry("RIFF_Read");
  if (read == nullptr) return -1;
  int step = 0, count = 0, result = 0;
  RiffPaletteForm form{};
  RiffPaletteHeader header{};
  BYTE* entries = nullptr;
  for (;;) {
    int r = read(file, &step, &form, &header, &count, entries);
    if (r <= 0) {
      result = r;
      break;
    }
    if (step == 1 && form.format != FMT_RIFF_PAL) {
      result = 0;
      break;
    }
    if (step == 2) {
      // count goes in as the capacity here and comes back as the codec's count at step 3 or 4.
      count = out ? capacity : 0;
      entries = reinterpret_cast<BYTE*>(out);
    } else if (step == 3 || step == 4) {
      result = count;
      step = 4;
    } else if (step == 5) {
      break;
    }
  }
  // PALETTEENTRY (red, green, blue, flags) into RGBQUAD order, never past the capacity.
  const int n = result < capacity ? result : capacity;
  // A result of 0 or -1 makes n less than 1, so nothing is swapped. Bytes FF 80 00 become 00 80
  // FF.
  for (int i = 0; out != nullptr && i < n; ++i) {
    BYTE* e = reinterpret_cast<BYTE*>(&out[i]);
    const BYTE red = e[0];
    e[0] = e[2];
    e[2] = red;
    e[3] = 0;
  }
  return result;
}

PF_EXTERN_C PF_API int DIB_WritePalette(MemFile* file, int count, const RGBQUAD* entries) {
  return DIB_WritePAL(file, count, entries);
}

PF_EXTERN_C PF_API int DIB_WritePAL(MemFile* file, int count, const RGBQUAD* entries) try {
  if (count < 1 || count > kMaxEntries || entries == nullptr) return 0;
  RiffStepProc write = PaletteEntry("RIFF_Write");
  if (write == nullptr) return -1;
  // The vector starts zeroed, so the flags byte of each entry, which the loop skips, stays 0.
  std::vector<BYTE> buffer(4 * size_t(count));
  for (int i = 0; i < count; ++i) {
    buffer[4 * i] = entries[i].rgbRed;
    buffer[4 * i + 1] = entries[i].rgbGreen;
    buffer[4 * i + 2] = entries[i].rgbBlue;
  }
  int step = 0, n = 0;
  RiffPaletteForm form{};
  RiffPaletteHeader header{};
  for (;;) {
    // Each value is set just before the write call that takes it at that step.
    if (step == 0) {
      form.format = FMT_RIFF_PAL;
    } else if (step == 1) {
      header.version = 0x300;
      header.count = WORD(count);
    } else if (step == 2) {
      n = count;
    } else if (step == 3) {
      return 0;
    } else if (step == 5) {
      return int(header.count) - int(header.value);
    }
    int r = write(file, &step, &form, &header, &n, buffer.data());
    if (r < 1) return r;
  }
}
PF_BOUNDARY(-1)
