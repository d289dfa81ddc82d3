// Little-endian integers on standard I/O streams and memory files, byte swaps, and the
// intensity dump of a 24-bit image.
#include "pixutil.h"

#include <basekit.h>
#include <pixview.h>

#include <cstdint>
#include <cstdio>
#include <cstring>

namespace {

// Reads n bytes (least significant first); only the last one is tested for the end of the
// data, as the bytes before it are consumed either way.
bool ReadLittle(FILE* stream, int n, uint32_t* value) {
  uint32_t v = 0;
  int c = 0;
  for (int i = 0; i < n; ++i) {
    c = std::getc(stream);
    v |= static_cast<uint32_t>(c & 0xFF) << (8 * i);
  }
  if (c == EOF) return false;
  *value = v;
  return true;
}

int WriteLittle(FILE* stream, int n, int32_t value) {
  const uint32_t v = static_cast<uint32_t>(value);
  for (int i = 0; i < n; ++i)
    if (std::putc(static_cast<int>((v >> (8 * i)) & 0xFF), stream) == EOF) return 0;
  return 1;
}

template <typename T>
int ReadAs(FILE* stream, int n, T* out) {
  uint32_t v;
  if (!ReadLittle(stream, n, &v)) return 0;
  *out = static_cast<T>(v);
  return 1;
}

// An upward call: the HSV conversion lives in colorspace, which links this
// library (the downward edge); it is found by name when the dump is written.
using RgbToHsvProc = int (*)(double, double, double, double*, double*, double*);

}  // namespace

PF_EXTERN_C PF_API int DIB_ReadINT8little(FILE* stream, int8_t* value) {
  return ReadAs(stream, 1, value);
}
PF_EXTERN_C PF_API int DIB_ReadUINT8little(FILE* stream, uint8_t* value) {
  return ReadAs(stream, 1, value);
}
PF_EXTERN_C PF_API int DIB_ReadINT16little(FILE* stream, int16_t* value) {
  return ReadAs(stream, 2, value);
}
PF_EXTERN_C PF_API int DIB_ReadUINT16little(FILE* stream, uint16_t* value) {
  return ReadAs(stream, 2, value);
}
PF_EXTERN_C PF_API int DIB_ReadINT32little(FILE* stream, int32_t* value) {
  return ReadAs(stream, 4, value);
}
PF_EXTERN_C PF_API int DIB_ReadUINT32little(FILE* stream, uint32_t* value) {
  return ReadAs(stream, 4, value);
}

PF_EXTERN_C PF_API int DIB_WriteINT8little(FILE* stream, int32_t value) {
  return WriteLittle(stream, 1, value);
}
PF_EXTERN_C PF_API int DIB_WriteUINT8little(FILE* stream, int32_t value) {
  return WriteLittle(stream, 1, value);
}
PF_EXTERN_C PF_API int DIB_WriteINT16little(FILE* stream, int32_t value) {
  return WriteLittle(stream, 2, value);
}
PF_EXTERN_C PF_API int DIB_WriteUINT16little(FILE* stream, int32_t value) {
  return WriteLittle(stream, 2, value);
}
PF_EXTERN_C PF_API int DIB_WriteINT32little(FILE* stream, int32_t value) {
  return WriteLittle(stream, 4, value);
}
PF_EXTERN_C PF_API int DIB_WriteUINT32little(FILE* stream, int32_t value) {
  return WriteLittle(stream, 4, value);
}

PF_EXTERN_C PF_API int DIB_LSBFirstWriteShort(MemFile* file, int32_t value) {
  const BYTE bytes[2] = {static_cast<BYTE>(value & 0xFF), static_cast<BYTE>((value >> 8) & 0xFF)};
  DWORD written = 0;
  return kqWriteFileMem(file, bytes, 2, &written, nullptr);
}

PF_EXTERN_C PF_API int DIB_SwabShort(void* p) {
  if (p == nullptr) return 0;
  BYTE* b = static_cast<BYTE*>(p);
  const BYTE t = b[0];
  b[0] = b[1];
  b[1] = t;
  return 1;
}

PF_EXTERN_C PF_API int DIB_SwabLong(void* p) {
  if (p == nullptr) return 0;
  BYTE* b = static_cast<BYTE*>(p);
  BYTE t = b[0];
  b[0] = b[3];
  b[3] = t;
  t = b[1];
  b[1] = b[2];
  b[2] = t;
  return 1;
}

PF_EXTERN_C PF_API int kqDumpIntensity(LPCSTR path, const BITMAPINFOHEADER* header,
                                       const BYTE* bits) {
  if (header == nullptr || bits == nullptr || path == nullptr) return 0;
  pixview::View image;
  if (!image.Open(header, bits) || image.depth == 16 || image.depth == 32) return 0;
  static const RgbToHsvProc rgbToHsv =
      reinterpret_cast<RgbToHsvProc>(PfFindSiblingProc("colorspace", "DIB_RGBtoHSVCore"));
  if (rgbToHsv == nullptr) return 0;

  BYTE colours[256][3];  // red, green, blue of the last pixel of each grey level
  std::memset(colours, 0, sizeof colours);
  if (image.depth == 24) {
    for (int y = 0; y < image.height; ++y) {
      const BYTE* row = image.Row(image.height - 1 - y);
      for (int x = 0; x < image.width; ++x) {
        const BYTE* p = row + 3 * x;
        const int g = (77 * p[2] + 150 * p[1] + 29 * p[0]) >> 8;
        colours[g][0] = p[2];
        colours[g][1] = p[1];
        colours[g][2] = p[0];
      }
    }
  }
  char linuxPath[4096];
  if (PfToLinuxPath(path, linuxPath, sizeof linuxPath) == 0) return 0;
  FILE* f = std::fopen(linuxPath, "wb");
  if (f == nullptr) return 0;
  // The dump is a text file of the platform: every line ends with CR LF.
  std::fputs("Gray   R  /  G  /  B  /  H  /  S  /  V\r\n", f);
  for (int g = 0; g < 256; ++g) {
    const int r = colours[g][0], gr = colours[g][1], b = colours[g][2];
    double h = 0, s = 0, v = 0;
    rgbToHsv(r / 255.0, gr / 255.0, b / 255.0, &h, &s, &v);
    std::fprintf(f, "%3d   %3d / %3d / %3d / %3d / %3d / %3d\r\n", g, r, gr, b, static_cast<int>(h),
                 static_cast<int>(s * 100), static_cast<int>(v * 100));
  }
  std::fputs("\r\n", f);
  const bool ok = std::fclose(f) == 0;
  return ok ? 1 : 0;
}
