// Bit-depth conversion of whole images (indices carried over, palettes expanded, 16- and
// 32-bit channels rescaled), row inversion and reduction to the smallest palette depth.
#include "pixcore.h"
#include "pixcore_internal.h"

#include <uikit.h>

#include <cstring>

using namespace pixcore;

namespace {

// The table follows directly after a 40-byte header; a core header, which is shorter, would put it
// elsewhere.
const BYTE* TableOf(const BITMAPINFOHEADER* h) { return reinterpret_cast<const BYTE*>(h) + 40; }

// The stride is tested by itself first, so the product is formed from a bounded value.
bool TooLarge(const BITMAPINFOHEADER* h) {
  const int64_t stride = pixview::RowBytes(h->biBitCount, h->biWidth);
  return stride > DIBALLOC_MAXBYTES || stride * h->biHeight > DIBALLOC_MAXBYTES;
}

// Sources of 16 and 32 bits go to 24 or 32, 8 bits go anywhere, and the rest cannot become
// shallower: 1 to 4 passes, 4 to 1 and 24 to 8 do not.
bool Allowed(int src, int dst) {
  if (src == 16 || src == 32) return dst == 24 || dst == 32;
  if (src == 8) return true;
  return dst >= src;
}

// Converts one row of `width` pixels. `table` is read for sources up to 8 bits; `scale` is null
// unless the source has 16 or 32 bits. The destination row must be cleared beforehand, since some
// paths leave bytes unwritten.
void ConvertRow(const BYTE* s, BYTE* d, int width, int sb, int db, const BYTE* table,
                const BYTE* scale) {
  if (sb <= 8 && db <= 8) {
    if (sb == db && sb == 8) {
      std::memcpy(d, s, static_cast<size_t>(width));
      return;
    }
    // Indices are carried over as they are, with no colour matching, which is why the palette is
    // copied along with them.
    for (int x = 0; x < width; ++x) pixview::PutIndex(d, x, db, pixview::Index(s, x, sb));
    return;
  }
  if (sb <= 8) {  // palette to 24 or 32
    // At 32 bits the step is 4 but three bytes are written, so alpha keeps the 0 of the cleared
    // buffer.
    const int step = db / 8;
    if (sb == 8) {
      for (int x = 0; x < width; ++x, d += step) {
        const BYTE* e = table + 4 * s[x];
        d[0] = e[0];
        d[1] = e[1];
        d[2] = e[2];
      }
    } else {
      for (int x = 0; x < width; ++x, d += step) {
        const BYTE* e = table + 4 * pixview::Index(s, x, sb);
        d[0] = e[0];
        d[1] = e[1];
        d[2] = e[2];
      }
    }
    return;
  }
  if (sb == db) {  // 24 -> 24, 32 -> 32: alpha bytes stay
    std::memcpy(d, s, static_cast<size_t>(width) * (sb / 8));
    return;
  }
  const int step = db / 8;
  if (sb == 24) {  // 24 -> 32, alpha 0
    for (int x = 0; x < width; ++x, s += 3, d += 4) {
      d[0] = s[0];
      d[1] = s[1];
      d[2] = s[2];
    }
    return;
  }
  if (sb == 16) {
    for (int x = 0; x < width; ++x, s += 2, d += step) {
      // Five bits per channel with blue lowest; the top bit is dropped. The value 0x7C00 gives red
      // 31, which scales to 255, with green and blue 0.
      unsigned w = s[0] | (s[1] << 8);
      d[0] = scale[w & 31];
      d[1] = scale[256 + ((w >> 5) & 31)];
      d[2] = scale[512 + ((w >> 10) & 31)];
    }
    return;
  }
  // 32 -> 24
  for (int x = 0; x < width; ++x, s += 4, d += 3) {
    // For a 32-bit source the scale maps each value to itself, so what changes is that alpha is
    // dropped.
    d[0] = scale[s[0]];
    d[1] = scale[256 + s[1]];
    d[2] = scale[512 + s[2]];
  }
}

}  // namespace

// Converts the area both images share, counted from the first stored row, into buffers the caller
// has already sized; the rest of the destination becomes 0. Heights must be positive.
PF_EXTERN_C PF_API int DIB_ConvertBuff(const BITMAPINFOHEADER* srcHeader, const BYTE* srcBits,
                                       BITMAPINFOHEADER* dstHeader, BYTE* dstBits) {
  if (!srcHeader || !srcBits || !dstHeader || !dstBits) return 0;
  // A core source is read in its 40-byte form; a destination gets a 40-byte header's table.
  if (dstHeader->biSize == sizeof(BITMAPCOREHEADER)) return 0;
  // `normal` must live as long as srcHeader is used, because the pointer comes from it from here
  // on.
  const pixview::InfoHeader normal(srcHeader);
  srcHeader = normal.get();
  const int sb = srcHeader->biBitCount;
  const int db = dstHeader->biBitCount;
  // Converting an image onto its own bits only makes sense when nothing changes.
  if (srcBits == dstBits) return sb == db ? 1 : 0;
  if (!pixview::KnownDepth(sb) || !pixview::KnownDepth(db) || db == 16) return 0;
  if (srcHeader->biWidth <= 0 || srcHeader->biHeight <= 0 || dstHeader->biWidth <= 0 ||
      dstHeader->biHeight <= 0)
    return 0;
  if (!Allowed(sb, db)) return 0;
  // Images the image core could not have made are refused before any size is used.
  if (TooLarge(srcHeader) || TooLarge(dstHeader)) return 0;

  BYTE* scale = nullptr;
  if (sb == 16 || sb == 32) {
    if (!kqAlloc(nullptr, 768, &scale)) return 0;
    // Adding max / 2 rounds to nearest: 16 of 31 gives (4080 + 15) / 31 = 132. For 16-bit sources
    // the entries past 31 hold cut-off values, but the 5-bit masks keep them from being read.
    const int max = sb == 16 ? 31 : 255;
    for (int c = 0; c < 3; ++c)
      for (int v = 0; v < 256; ++v)
        scale[256 * c + v] = static_cast<BYTE>((v * 255 + max / 2) / max);
  }

  if (db <= 8 && srcHeader != dstHeader) {
    BYTE* dt = reinterpret_cast<BYTE*>(dstHeader) + 40;
    const int dn = 1 << db;
    // All 1 << db entries are written, so the destination header needs that much room behind it.
    // From 1 to 4 bits, two entries are copied and the other 14 stay black.
    std::memset(dt, 0, static_cast<size_t>(dn) * 4);
    if (sb <= 8) {
      const int n = (1 << sb) < dn ? (1 << sb) : dn;
      std::memcpy(dt, TableOf(srcHeader), static_cast<size_t>(n) * 4);
    }
  }

  const int64_t sStride = pixview::RowBytes(srcHeader->biBitCount, srcHeader->biWidth);
  const int64_t dStride = pixview::RowBytes(dstHeader->biBitCount, dstHeader->biWidth);
  // The clearing supplies the padding, the area outside the source and the alpha bytes that
  // ConvertRow skips.
  std::memset(dstBits, 0, static_cast<size_t>(dStride * dstHeader->biHeight));
  const int rows =
      srcHeader->biHeight < dstHeader->biHeight ? srcHeader->biHeight : dstHeader->biHeight;
  const int width =
      srcHeader->biWidth < dstHeader->biWidth ? srcHeader->biWidth : dstHeader->biWidth;
  // Equal depth and width mean equal strides, so the rows can be copied as one block.
  if (sb == db && srcHeader->biWidth == dstHeader->biWidth) {
    std::memcpy(dstBits, srcBits, static_cast<size_t>(sStride * rows));
  } else {
    const BYTE* table = TableOf(srcHeader);
    for (int y = 0; y < rows; ++y)
      ConvertRow(srcBits + y * sStride, dstBits + y * dStride, width, sb, db, table, scale);
  }
  kqFree(scale);
  return 1;
}

// Makes a new image and leaves the source alone. The outputs are nulled before any check, so they
// are null after a failure; on success the caller owns the pair and releases it with DIB_Free.
PF_EXTERN_C PF_API int DIB_ConvertBitCount1(const BITMAPINFOHEADER* header, const BYTE* bits,
                                            int bitCount, BITMAPINFOHEADER** outHeader,
                                            BYTE** outBits) {
  if (outHeader) *outHeader = nullptr;
  if (outBits) *outBits = nullptr;
  if (!header || !bits || !outHeader || !outBits) return 0;
  BITMAPINFOHEADER t;
  if (!DIB_GetHeader(header, &t)) return 0;
  t.biBitCount = static_cast<WORD>(bitCount);
  BITMAPINFOHEADER* nh = nullptr;
  BYTE* nb = nullptr;
  if (!DIB_Alloc(&t, 0, &nh, &nb)) return 0;
  if (!DIB_ConvertBuff(header, bits, nh, nb)) {
    DIB_Free(nh, nb);
    return 0;
  }
  *outHeader = nh;
  *outBits = nb;
  return 1;
}

// Replaces the image behind the two pointers. The old one is freed once the new one is complete,
// so a failure leaves the caller's image as it was. After success, other pointers to the old image
// are invalid.
PF_EXTERN_C PF_API int DIB_ConvertBitCount(BITMAPINFOHEADER** header, BYTE** bits, int bitCount) {
  if (!header || !bits || !*header || !*bits) return 0;
  if ((*header)->biBitCount == bitCount) return 1;
  BITMAPINFOHEADER* nh = nullptr;
  BYTE* nb = nullptr;
  if (!DIB_ConvertBitCount1(*header, *bits, bitCount, &nh, &nb)) return 0;
  DIB_Free(*header, *bits);
  *header = nh;
  *bits = nb;
  return 1;
}

PF_EXTERN_C PF_API int DIB_InvertLines(BITMAPINFOHEADER* header, BYTE* bits) {
  if (!header || !bits) return 0;
  const int len = DIB_GetLineLength(header, 0);
  BYTE* row = nullptr;
  if (!kqAlloc(nullptr, len, &row)) return 0;
  const int h = header->biHeight;
  // Rows are swapped from both ends inwards: with 5 rows, 0 with 4 and 1 with 3, while row 2
  // stays. A negative height runs no pass and still returns 1.
  for (int i = 0; i < h / 2; ++i) {
    BYTE* a = bits + static_cast<int64_t>(i) * len;
    BYTE* b = bits + static_cast<int64_t>(h - 1 - i) * len;
    std::memcpy(row, a, static_cast<size_t>(len));
    std::memcpy(a, b, static_cast<size_t>(len));
    std::memcpy(b, row, static_cast<size_t>(len));
  }
  kqFree(row);
  return 1;
}

// Returns the depth to store the image in, and in `needed` the bits its indices really take.
// Depths from 9 up give 24 without looking at the pixels.
PF_EXTERN_C PF_API int DIB_GetAdjustBitCount(const BITMAPINFOHEADER* header, const BYTE* bits,
                                             int* needed) {
  if (needed) *needed = 0;
  if (!header) return 0;
  const int own = header->biBitCount;
  if (own >= 9) {
    if (needed) *needed = 24;
    return 24;
  }
  if (needed) *needed = own;
  const int entries = 1 << own;
  const BYTE* t = TableOf(header);
  // n ends just after the last entry that differs from its predecessor, so a run of equal colours
  // at the end counts once. Five distinct colours followed by black up to entry 255 give n = 6.
  int n = 1;
  for (int i = 1; i < entries; ++i) {
    if (std::memcmp(t + 4 * i, t + 4 * (i - 1), 3) != 0) n = i + 1;
  }
  if (n == entries || bits == nullptr || header->biWidth < 0) return own;
  // The largest colour index the pixels use, read index by index at every depth.
  int a = 0;
  const int rows = header->biHeight < 0 ? -header->biHeight : header->biHeight;
  const int64_t stride = pixview::RowBytes(header->biBitCount, header->biWidth);
  // Reading stops once a row uses the final run, because no smaller depth is then possible.
  for (int y = 0; y < rows && a < n - 1; ++y) {
    const BYTE* r = bits + y * stride;
    for (int x = 0; x < header->biWidth; ++x) {
      int v = pixview::Index(r, x, own);
      if (v > a) a = v;
    }
  }
  // A pixel in the final run keeps the present depth, as does a table of one single colour, where
  // n - 1 is 0.
  if (a >= n - 1) return own;
  // All indices are now below n - 1, so they fit the smaller depth without renumbering. For n = 6,
  // five entries need e = 3; `needed` gets 3 and the result is 4, the next depth offered.
  int e = 1;
  while ((1 << e) < n - 1) ++e;
  if (needed) *needed = e;
  return e <= 1 ? 1 : e <= 4 ? 4 : e <= 8 ? 8 : 24;
}

// The result is the chosen depth, even if allocation or conversion failed; success shows in the
// output pointers, which otherwise stay null. The caller owns the new image.
PF_EXTERN_C PF_API int DIB_AdjustBitCount(const BITMAPINFOHEADER* header, const BYTE* bits,
                                          BITMAPINFOHEADER** outHeader, BYTE** outBits) {
  if (outHeader) *outHeader = nullptr;
  if (outBits) *outBits = nullptr;
  if (!header || !bits || !outHeader || !outBits) return 0;
  const int chosen = DIB_GetAdjustBitCount(header, bits, nullptr);
  if (chosen == 0) return 0;
  BITMAPINFOHEADER t;
  DIB_GetHeader(header, &t);
  t.biBitCount = static_cast<WORD>(chosen);
  BITMAPINFOHEADER* nh = nullptr;
  BYTE* nb = nullptr;
  if (DIB_Alloc(&t, 0, &nh, &nb)) {
    if (DIB_ConvertBuff(header, bits, nh, nb)) {
      *outHeader = nh;
      *outBits = nb;
    } else {
      DIB_Free(nh, nb);
    }
  }
  return chosen;
}
