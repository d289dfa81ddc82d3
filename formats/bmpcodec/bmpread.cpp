// Reading a bitmap file into a new image.
#include <algorithm>
#include <cstring>

#include "bmp_internal.h"

using namespace bmpcodec;

namespace {

// An image that is freed unless it is handed out.
struct OwnedImage {
  BITMAPINFOHEADER* header = nullptr;
  BYTE* bits = nullptr;
  ~OwnedImage() { DIB_Free(header, bits); }
  void HandOut(BITMAPINFOHEADER** h, BYTE** b) {
    *h = header;
    *b = bits;
    header = nullptr;
    bits = nullptr;
  }
};

// Uncompressed rows, file row order, into the image (bottom-up). Rows cut short keep what
// was read; rows past the data's end are not written: they keep the allocation's zeros, so
// that the work and the memory touched follow the data the file holds, whatever size it
// declares. 0 when the rows cannot be converted into the image's depth.
int ReadRows(Stream& s, const BmpFile& f, BITMAPINFOHEADER* header, BYTE* bits, int64_t stride,
             Progress& progress) {
  const int decodedBits = f.bitCount > 8 ? 24 : f.bitCount;
  const int64_t decodedBytes = pixview::RowBytes(decodedBits, f.width);
  const bool convert = header->biBitCount != decodedBits || stride != decodedBytes;
  const bool masked = f.bitCount == 16 || f.bitCount == 32;
  const bool direct = !convert && !masked;
  BITMAPINFOHEADER decodedHeader = f.Header();
  RowConverter converter;
  if (convert && !converter.Prepare(&decodedHeader, f.table, header)) return 0;
  std::vector<BYTE> raw(direct ? 0 : size_t(f.rowBytes));
  std::vector<BYTE> decoded(masked ? size_t(decodedBytes) : 0);
  std::vector<BYTE> converted(convert ? size_t(pixview::RowBytes(header->biBitCount, f.width)) : 0);
  for (int i = 0; i < f.height; ++i) {
    BYTE* dst = bits + (f.topDown ? f.height - 1 - i : i) * stride;
    DWORD got = 0;
    if (direct) {
      s.Read(dst, DWORD(f.rowBytes), &got);
    } else {
      std::memset(raw.data(), 0, raw.size());
      s.Read(raw.data(), DWORD(raw.size()), &got);
      if (got > 0) {
        const BYTE* src = raw.data();
        if (!decoded.empty()) {
          f.channels.Row(src, f.bitCount, f.width, decoded.data());
          src = decoded.data();
        }
        if (convert) {
          converter.Row(src, converted.data());
          src = converted.data();
        }
        std::memcpy(dst, src, size_t(stride));
      }
    }
    if (got == 0) break;  // the data's end: no later row has any
    progress.Row();
  }
  progress.End();
  return 1;
}

int Read(Stream& s, HWND window, UINT message, int flags, DibResolution* resolution,
         BmpFileParam* param, OwnedImage& image) {
  BmpFile f;
  int r = ReadHeaders(s, true, &f);
  if (r != 1) return r;
  ReportHeaders(f, resolution, param);
  BITMAPINFOHEADER tmpl = f.Header();
  if (!DIB_Alloc(&tmpl, flags, &image.header, &image.bits)) return -1;
  int count = 0;
  BYTE* table = DIB_GetColorTable(image.header, &count, nullptr);
  if (count > 0) std::memcpy(table, f.table, size_t(count > 256 ? 256 : count) * 4);
  const int64_t stride = DIB_GetLineLength(image.header, flags & DIBALLOC_BYTEROWS);

  r = s.Seek(f.dataOffset);
  if (r < 0) return -1;
  Progress progress(window, message, PROGRESS_OP_READ, f.height);
  progress.Begin();
  if (f.Compressed()) {
    if (r == 0) return 0;  // the run-length data lies past the end
    r = DecodeRle(s, f, image.header, image.bits, stride, &progress);
    if (r != 1) return r;
  } else if (r == 1 && ReadRows(s, f, image.header, image.bits, stride, progress) == 0) {
    return 0;
  }
  // Past the data only up to the size the file states, and never beyond its real end.
  int64_t at = s.Tell();
  uint64_t end = f.fileSize < s.Remaining() ? f.fileSize : s.Remaining();
  if (at >= 0 && uint64_t(at) < end) s.Seek(end);
  return f.bitCount;
}

}  // namespace

PF_EXTERN_C PF_API int BMP_ReadDIB(HWND window, MemFile* file, int image, int flags,
                                   DibResolution* resolution, BmpFileParam* param,
                                   BITMAPINFOHEADER** header, BYTE** bits) try {
  if (header) *header = nullptr;
  if (bits) *bits = nullptr;
  if (header == nullptr || bits == nullptr) return 0;
  Stream s(file);
  if (!s.ok()) return -1;
  UINT message;
  if (!RegisterProgress(window, &message)) return -1;
  OwnedImage owned;
  int r = Read(s, window, message, flags, resolution, param, owned);
  if (r <= 0) {
    s.Restore();
    return r;
  }
  owned.HandOut(header, bits);
  return r;
}
PF_BOUNDARY(-1)
