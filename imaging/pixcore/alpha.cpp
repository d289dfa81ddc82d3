// The alpha byte of colour-table entries and 32-bit pixels: setting it, extracting it as a
// grey mask, and finding, recolouring and overlaying the transparent colour (alpha 0xFF).
#include "pixcore.h"
#include "pixcore_transfer.h"
#include "transfer_internal.h"

#include <cstring>

using namespace pixcore;

namespace {

// The table of a palette image with 4-byte entries (entry count as DIB_GetColorTableEx).
BYTE* WideTable(const BITMAPINFOHEADER* h, int* count) {
  // Null also when the entries are narrower than 4 bytes, as such entries have no alpha byte.
  // Callers rely on this when they step by 4 * i and read byte 3.
  int size = 0;
  BYTE* t = DIB_GetColorTableEx(h, count, &size);
  if (t == nullptr || size < 4) return nullptr;
  return t;
}

}  // namespace

// The scan stops at the first transparent entry, so later ones go unreported. -1 stands for a null
// header and a table without alpha as well as for no match; whether a pixel uses the entry is not
// looked at.
PF_EXTERN_C PF_API int DIB_GetAlphaChannelIndex(const BITMAPINFOHEADER* header) {
  if (header == nullptr) return -1;
  int count = 0;
  const BYTE* t = WideTable(header, &count);
  if (t == nullptr) return -1;
  for (int i = 0; i < count; ++i)
    if (t[4 * i + 3] == DIBALPHA_TRANSPARENT) return i;
  return -1;
}

// At 32 bits the alpha goes into the pixels, at other depths into the colour table, and there
// `bits` is not needed. An image without a table of 4-byte entries also returns 1, with nothing
// changed. Just the low byte of `alpha` counts: 256 stores 0 and -1 stores 0xFF.
PF_EXTERN_C PF_API int DIB_SetAlphaChannel(BITMAPINFOHEADER* header, BYTE* bits, int alpha) {
  if (header == nullptr) return 0;
  const BYTE a = static_cast<BYTE>(alpha);
  if (header->biBitCount != 32) {
    int count = 0, size = 0;
    BYTE* t = DIB_GetColorTable(header, &count, &size);
    if (t != nullptr && size >= 4)
      for (int i = 0; i < count; ++i) t[static_cast<ptrdiff_t>(i) * size + 3] = a;
    return 1;
  }
  if (bits == nullptr || !Addressable(header)) return 0;
  // Rows of 32-bit pixels need no padding, so the image is one run of width * height pixels. The
  // product is taken in 64 bits because 50000 * 50000 would overflow an int.
  const int64_t n = int64_t{header->biWidth} * header->biHeight;
  for (int64_t i = 0; i < n; ++i) bits[4 * i + 3] = a;
  return 1;
}

PF_EXTERN_C PF_API int DIB_ResetAlphaChannel(BITMAPINFOHEADER* header, BYTE* bits) {
  return DIB_SetAlphaChannel(header, bits, 0);
}

// Returns the number of transparent pixels in the area both images share, so 0 is a valid result
// and -1 means refused. Rows are paired by stored number, which lines images of different height
// up at their first stored row. Mask pixels outside the shared area are not written.
PF_EXTERN_C PF_API int DIB_GetAlphaChannel(const BITMAPINFOHEADER* srcHeader, const BYTE* srcBits,
                                           BITMAPINFOHEADER* maskHeader, BYTE* maskBits) {
  if (!srcHeader || !srcBits || !maskHeader || !maskBits) return -1;
  const int sb = srcHeader->biBitCount, mb = maskHeader->biBitCount;
  if (sb != 1 && sb != 4 && sb != 8 && sb != 32) return -1;
  if (mb != 8 && mb != 24 && mb != 32) return -1;
  int count = 0, size = 0;
  const BYTE* table = DIB_GetColorTableEx(srcHeader, &count, &size);
  if (table == nullptr || size < 4) return -1;
  if (!Addressable(srcHeader) || !Addressable(maskHeader)) return -1;
  int maskCount = 0, maskSize = 0;
  BYTE* maskTable = DIB_GetColorTable(maskHeader, &maskCount, &maskSize);
  // Entry i gets i in all its bytes, which makes the table a grey ramp: the alpha value stored as
  // an 8-bit index then shows as that same grey.
  if (maskTable != nullptr && mb <= 8)
    for (int i = 0; i < maskCount; ++i)
      std::memset(maskTable + static_cast<ptrdiff_t>(i) * maskSize, i,
                  static_cast<size_t>(maskSize));
  const int rows =
      srcHeader->biHeight < maskHeader->biHeight ? srcHeader->biHeight : maskHeader->biHeight;
  const int cols =
      srcHeader->biWidth < maskHeader->biWidth ? srcHeader->biWidth : maskHeader->biWidth;
  const int64_t ss = pixview::RowBytes(sb, srcHeader->biWidth);
  const int64_t ms = pixview::RowBytes(mb, maskHeader->biWidth);
  int transparent = 0;
  for (int y = 0; y < rows; ++y) {
    const BYTE* in = srcBits + y * ss;
    BYTE* out = maskBits + y * ms;
    for (int x = 0; x < cols; ++x) {
      BYTE a = 0;
      if (sb == 32) {
        a = in[4 * x + 3];
      } else {
        const int i = pixview::Index(in, x, sb);
        // An index beyond the table has no alpha to read and keeps 0. With 10 entries, a 4-bit
        // pixel of value 12 counts as not transparent.
        if (i < count) a = table[4 * i + 3];
      }
      if (a == DIBALPHA_TRANSPARENT) ++transparent;
      // Writes 1, 3 or 4 equal bytes, so a 32-bit mask carries the value in its own alpha byte
      // too.
      std::memset(out + static_cast<ptrdiff_t>(x) * (mb / 8), a, static_cast<size_t>(mb / 8));
    }
  }
  return transparent;
}

// A palette image answers from its table, even if no pixel uses the entry; a 32-bit image answers
// with its first transparent pixel in stored order.
PF_EXTERN_C PF_API COLORREF DIB_GetTransparentColor(const BITMAPINFOHEADER* header,
                                                    const BYTE* bits) {
  // 0xFFFFFFFF cannot be mistaken for a colour, since RGB() leaves the top byte 0.
  const COLORREF none = static_cast<COLORREF>(-1);
  if (header == nullptr || bits == nullptr) return none;
  int count = 0;
  const BYTE* t = WideTable(header, &count);
  if (t == nullptr) return none;
  const int depth = header->biBitCount;
  if (depth == 1 || depth == 4 || depth == 8) {
    for (int i = 0; i < count; ++i)
      if (t[4 * i + 3] == DIBALPHA_TRANSPARENT) return RGB(t[4 * i + 2], t[4 * i + 1], t[4 * i]);
    return none;
  }
  if (depth != 32 || !Addressable(header)) return none;
  const int64_t n = int64_t{header->biWidth} * header->biHeight;
  for (int64_t i = 0; i < n; ++i) {
    const BYTE* p = bits + 4 * i;
    if (p[3] == DIBALPHA_TRANSPARENT) return RGB(p[2], p[1], p[0]);
  }
  return none;
}

// Recolours every transparent table entry or 32-bit pixel, and returns 1 even if there is none.
// The colour -1 is accepted and changes nothing, so the "none" of DIB_GetTransparentColor can be
// passed straight in.
PF_EXTERN_C PF_API int DIB_SetTransparentColor(COLORREF colour, BITMAPINFOHEADER* header,
                                               BYTE* bits) {
  if (header == nullptr || bits == nullptr) return 0;
  if (colour == static_cast<COLORREF>(-1)) return 1;
  int count = 0;
  BYTE* t = WideTable(header, &count);
  if (t == nullptr) return 0;
  const int depth = header->biBitCount;
  // Byte 3 stays as it is, so a recoloured entry is still found as transparent afterwards.
  auto paint = [&](BYTE* p) {
    p[0] = GetBValue(colour);
    p[1] = GetGValue(colour);
    p[2] = GetRValue(colour);
  };
  if (depth == 1 || depth == 4 || depth == 8) {
    for (int i = 0; i < count; ++i)
      if (t[4 * i + 3] == DIBALPHA_TRANSPARENT) paint(t + 4 * i);
    return 1;
  }
  if (depth != 32 || !Addressable(header)) return 0;
  const int64_t n = int64_t{header->biWidth} * header->biHeight;
  for (int64_t i = 0; i < n; ++i)
    if (bits[4 * i + 3] == DIBALPHA_TRANSPARENT) paint(bits + 4 * i);
  return 1;
}

// Walks the shared area from the top left and lets each source pixel act on the destination pixel
// below it, as `mode` says. An unknown mode changes nothing and still returns 1.
PF_EXTERN_C PF_API int DIB_OverlapTransparentColor(const BITMAPINFOHEADER* srcHeader,
                                                   const BYTE* srcBits, BITMAPINFOHEADER* dstHeader,
                                                   BYTE* dstBits, int mode) {
  if (!srcHeader || !srcBits || !dstHeader || !dstBits) return 0;
  const int sb = srcHeader->biBitCount, db = dstHeader->biBitCount;
  if (!TransferDepth(db)) return 0;
  if (sb != 1 && sb != 4 && sb != 8 && sb != 32) return 0;
  int sCount = 0, sSize = 0;
  const BYTE* sTable = DIB_GetColorTableEx(srcHeader, &sCount, &sSize);
  if (sTable == nullptr || sSize < 4) return 0;
  // Line y of each image is its stored row height - 1 - y: top-down images are refused.
  if (!Addressable(srcHeader) || !Addressable(dstHeader)) return 0;
  int dCount = 0, dSize = 0;
  BYTE* dTable = DIB_GetColorTableEx(dstHeader, &dCount, &dSize);
  const int rows =
      srcHeader->biHeight < dstHeader->biHeight ? srcHeader->biHeight : dstHeader->biHeight;
  const int cols =
      srcHeader->biWidth < dstHeader->biWidth ? srcHeader->biWidth : dstHeader->biWidth;
  const int64_t ss = pixview::RowBytes(sb, srcHeader->biWidth);
  const int64_t ds = pixview::RowBytes(db, dstHeader->biWidth);
  for (int y = 0; y < rows; ++y) {
    const BYTE* in = srcBits + (srcHeader->biHeight - 1 - y) * ss;
    BYTE* out = dstBits + (dstHeader->biHeight - 1 - y) * ds;
    for (int x = 0; x < cols; ++x) {
      const BYTE* s;
      if (sb == 32) {
        s = in + 4 * x;
      } else {
        const int i = pixview::Index(in, x, sb);
        if (i >= sCount) continue;
        s = sTable + 4 * i;
      }
      BYTE* d;
      int width;
      if (db >= 24) {
        d = out + static_cast<ptrdiff_t>(x) * (db / 8);
        width = db / 8;
      } else {
        // For a palette destination the table entry is changed, not the pixel, so every pixel with
        // that index changes colour. When several source pixels reach one entry, they act on it in
        // turn.
        const int i = pixview::Index(out, x, db);
        if (dTable == nullptr || i >= dCount || dSize < 3) continue;
        d = dTable + static_cast<ptrdiff_t>(i) * dSize;
        width = dSize;
      }
      const bool sTransparent = s[3] == DIBALPHA_TRANSPARENT;
      switch (mode) {
        case 0:
          // Mode 0 copies the alpha of opaque source pixels as well, while their colour is left
          // out.
          if (width == 4) d[3] = s[3];
          if (sTransparent) std::memcpy(d, s, 3);
          break;
        case 1:
          // Mode 1 needs both sides transparent; a destination with 3 bytes per colour has no
          // alpha and stays unchanged.
          if (width == 4 && d[3] == DIBALPHA_TRANSPARENT && sTransparent) std::memcpy(d, s, 3);
          break;
        case 2:
          // Mode 2 leaves the destination wholly alone under an opaque source pixel, its alpha
          // included.
          if (sTransparent) {
            std::memcpy(d, s, 3);
            if (width == 4) d[3] = s[3];
          }
          break;
        default:
          break;
      }
    }
  }
  return 1;
}
