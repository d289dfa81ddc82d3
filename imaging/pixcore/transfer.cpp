// Pixel transfers: storing a reader's lines into an image, blits between images of any
// supported depth (skipping transparent pixels on request), cutting out and filling.
#include "pixcore.h"
#include "pixcore_internal.h"
#include "pixcore_transfer.h"
#include "transfer_internal.h"

#include <uikit.h>

#include <cstring>
#include <mutex>
#include <string>
#include <vector>

namespace pixcore {

// pixcore and colorquant import each other. The upward call (the nearest-colour search) is
// resolved by name at run time, so that programs that never reduce colours need not load
// the colour-reduction library.
NearestColorProc NearestColor() {
  // The lookup runs once, on the first call, and its result is kept for the life of the process, a
  // null included. Callers must therefore test the pointer each time they get it.
  static NearestColorProc proc =
      reinterpret_cast<NearestColorProc>(PfFindSiblingProc("colorquant", "DIB_CalcNearestColor"));
  return proc;
}

}  // namespace pixcore

using namespace pixcore;

namespace {

// A colour table as 4-byte entries (core tables widened), at most 256.
struct Palette {
  // Only the first count entries are filled in; the rest stay uninitialised, so an index has to be
  // compared with count before it is used here.
  RGBQUAD entries[256];
  int count = 0;
  // Size of an entry in the image's own table, not in the widened copy. BitBlt reads it to learn
  // whether the fourth byte came from the image or was filled in.
  int entrySize = 0;
  const BYTE* raw = nullptr;
  explicit Palette(const BITMAPINFOHEADER* h) {
    raw = DIB_GetColorTableEx(h, &count, &entrySize);
    if (count > 256) count = 256;
    // A missing table, or entries too short to hold three colour bytes, gives an empty palette, so
    // every index then counts as out of range.
    if (raw == nullptr || entrySize < 3) count = 0;
    for (int i = 0; i < count; ++i) {
      const BYTE* e = raw + static_cast<ptrdiff_t>(i) * entrySize;
      entries[i].rgbBlue = e[0];
      entries[i].rgbGreen = e[1];
      entries[i].rgbRed = e[2];
      entries[i].rgbReserved = entrySize > 3 ? e[3] : 0;
    }
  }
};

}  // namespace

// Returns the number of lines stored, which can be less than asked for, and 0 when the arguments
// or the header are refused. Source lines are lineLength bytes apart and image rows rowLength
// bytes apart; the two differ when the reader delivers one byte per pixel for a packed image.
PF_EXTERN_C PF_API int DIB_SetBits(const BITMAPINFOHEADER* header, BYTE* bits, int flags,
                                   int firstRow, int lines, const BYTE* source) try {
  if (header == nullptr || bits == nullptr || source == nullptr) return 0;
  BITMAPINFOHEADER h;
  if (!DIB_GetHeader(header, &h)) return 0;
  const int depth = h.biBitCount;
  if (h.biWidth < 0 || h.biHeight < 0 || h.biPlanes == 0 || !pixview::KnownDepth(depth)) return 0;
  int lineDepth = depth;
  if ((flags & DIBALLOC_ATLEAST8) && depth < 8)
    lineDepth = 8;
  else if ((flags & DIBALLOC_EXPAND4) && depth == 4)
    lineDepth = 8;
  const int64_t rowLength = RowBytes(depth, h.biWidth, h.biPlanes, false);
  const int64_t lineLength =
      RowBytes(lineDepth, h.biWidth, h.biPlanes, (flags & DIBALLOC_BYTEROWS) != 0);
  if (rowLength * h.biHeight > DIBALLOC_MAXBYTES || lineLength > DIBALLOC_MAXBYTES) return 0;
  int stored = 0;
  for (int k = 0; k < lines; ++k) {
    // Turns a line number into a row in memory. With height 10 and firstRow 0, top-down lines go
    // to rows 9, 8, 7 and so on; otherwise they go to rows 0, 1, 2.
    const int64_t row =
        (flags & DIBALLOC_TOPDOWN) ? int64_t{h.biHeight} - firstRow - k - 1 : int64_t{firstRow} + k;
    // Ends the whole transfer, so a start row outside the image stores nothing, even if later
    // lines would fall inside.
    if (row < 0 || row >= h.biHeight) break;
    const BYTE* in = source + k * lineLength;
    BYTE* out = bits + row * rowLength;
    if (lineDepth == depth) {
      if (depth == 24 && (flags & DIBALLOC_RGBORDER)) {
        for (int x = 0; x < h.biWidth; ++x) {
          out[3 * x] = in[3 * x + 2];
          out[3 * x + 1] = in[3 * x + 1];
          out[3 * x + 2] = in[3 * x];
        }
      } else {
        // The shorter length keeps the copy from reading past the source line or writing past the
        // image row when the two are padded differently.
        std::memcpy(out, in, static_cast<size_t>(lineLength < rowLength ? lineLength : rowLength));
      }
    } else {
      // The source holds one byte per pixel here; the mask drops bits that the packed pixel cannot
      // hold, so 0x1F becomes 15 at 4 bits.
      const int mask = depth == 1 ? 1 : 15;
      for (int x = 0; x < h.biWidth; ++x) pixview::PutIndex(out, x, depth, in[x] & mask);
    }
    ++stored;
  }
  return stored;
}
PF_BOUNDARY(0)

namespace {

// Returns 0 when the images are refused or the colour search is absent, and 1 otherwise, also when
// clipping leaves nothing to copy. The coordinates are widened to 64 bits so that the clipping
// sums cannot overflow.
int BitBlt(const BITMAPINFOHEADER* dstHeader, BYTE* dstBits, int dx, int dy, int w, int h,
           const BITMAPINFOHEADER* srcHeader, const BYTE* srcBits, int sx, int sy,
           int skipTransparent) {
  if (!dstHeader || !dstBits || !srcHeader || !srcBits) return 0;
  const int db = dstHeader->biBitCount, sb = srcHeader->biBitCount;
  if (!TransferDepth(db) || !TransferDepth(sb)) return 0;
  // Rows are addressed bottom-up (line y is row height - 1 - y): top-down images are refused.
  if (!Addressable(dstHeader) || !Addressable(srcHeader)) return 0;
  int64_t x0 = dx, y0 = dy, x1 = sx, y1 = sy, cw = w, ch = h;
  // A negative size means the area before the start point in both images, without mirroring: dx
  // 10, sx 20, w -4 becomes x0 6, x1 16, cw 4.
  if (cw < 0) {
    x0 += cw;
    x1 += cw;
    cw = -cw;
  }
  if (ch < 0) {
    y0 += ch;
    y1 += ch;
    ch = -ch;
  }
  // Cutting one image's edge moves the other's start equally, so pixels stay paired: dx -3, sx 5,
  // w 10 becomes x0 0, x1 8, cw 7. The source steps below only increase x0 and y0, so they cannot
  // undo this.
  if (x0 < 0) {
    cw += x0;
    x1 -= x0;
    x0 = 0;
  }
  if (y0 < 0) {
    ch += y0;
    y1 -= y0;
    y0 = 0;
  }
  if (x1 < 0) {
    x0 -= x1;
    cw += x1;
    x1 = 0;
  }
  if (y1 < 0) {
    y0 -= y1;
    ch += y1;
    y1 = 0;
  }
  const int64_t dw = dstHeader->biWidth, dh = dstHeader->biHeight;
  const int64_t swd = srcHeader->biWidth, sht = srcHeader->biHeight;
  if (cw <= 0 || ch <= 0 || x0 >= dw || y0 >= dh || x1 >= swd || y1 >= sht) return 1;
  if (cw > dw - x0) cw = dw - x0;
  if (cw > swd - x1) cw = swd - x1;
  if (ch > dh - y0) ch = dh - y0;
  if (ch > sht - y1) ch = sht - y1;

  const Palette sp(srcHeader);
  const bool srcPalette = sb <= 8;
  // True when source colours carry a fourth byte of their own. Without one, as with 24-bit pixels
  // or 3-byte table entries, skipTransparent has no effect.
  const bool wide = sb == 32 || (srcPalette && sp.entrySize >= 4);
  const Palette dp(dstHeader);
  NearestColorProc nearest = nullptr;
  if (db <= 8 && sb > 8) {
    nearest = NearestColor();
    if (nearest == nullptr) return 0;
  }
  const int64_t sStride = pixview::RowBytes(sb, swd), dStride = pixview::RowBytes(db, dw);
  // Colours already searched in this call (direct-mapped; a pixel of a colour met before
  // gets the index found then, which is what the search would give again).
  std::vector<uint32_t> cacheKey;
  std::vector<BYTE> cacheIndex;
  if (nearest != nullptr) {
    // Keys are 24-bit colours, so all ones can never match and marks an empty slot.
    cacheKey.assign(4096, 0xFFFFFFFFu);
    cacheIndex.assign(4096, 0);
  }
  for (int64_t j = 0; j < ch; ++j) {
    const BYTE* srow = srcBits + (sht - 1 - (y1 + j)) * sStride;
    BYTE* drow = dstBits + (dh - 1 - (y0 + j)) * dStride;
    for (int64_t i = 0; i < cw; ++i) {
      const int xs = static_cast<int>(x1 + i), xd = static_cast<int>(x0 + i);
      BYTE e[4] = {0, 0, 0, 0};
      int index = -1;
      if (srcPalette) {
        index = pixview::Index(srow, xs, sb);
        // An index past the table leaves e at zero, so it reads as black.
        if (index < sp.count) std::memcpy(e, &sp.entries[index], 4);
      } else {
        std::memcpy(e, srow + static_cast<ptrdiff_t>(xs) * (sb / 8), sb / 8);
      }
      const bool skip = skipTransparent && wide && e[3] == DIBALPHA_TRANSPARENT;
      if (db >= 24) {
        BYTE* p = drow + static_cast<ptrdiff_t>(xd) * (db / 8);
        if (!skip) {
          p[0] = e[0];
          p[1] = e[1];
          p[2] = e[2];
        }
        // This stands outside the skip test: a skipped pixel keeps its colour but still takes the
        // source's fourth byte.
        if (db == 32 && wide) p[3] = e[3];
      } else if (!skip) {
        if (srcPalette) {
          // Between palette images the index is copied without comparing colours; one that the
          // destination table lacks leaves the pixel as it was.
          if (index < dp.count) pixview::PutIndex(drow, xd, db, index);
        } else {
          const uint32_t c = e[0] | (e[1] << 8) | (uint32_t{e[2]} << 16);
          // The product wraps at 32 bits and its top 12 bits pick one of the 4096 slots: colour 1
          // lands in slot 2531. Colours sharing a slot replace each other, which costs a new
          // search but never gives a wrong index.
          const size_t slot = ((c * 2654435761u) >> 20) & 4095;
          if (cacheKey[slot] != c) {
            cacheKey[slot] = c;
            cacheIndex[slot] = static_cast<BYTE>(nearest(e[2], e[1], e[0], dp.count, dp.entries));
          }
          pixview::PutIndex(drow, xd, db, cacheIndex[slot]);
        }
      }
    }
  }
  return 1;
}

}  // namespace

PF_EXTERN_C PF_API int DIB_BitBlt(const BITMAPINFOHEADER* dstHeader, BYTE* dstBits, int dx, int dy,
                                  int w, int h, const BITMAPINFOHEADER* srcHeader,
                                  const BYTE* srcBits, int sx, int sy, int skipTransparent,
                                  int unused) {
  (void)unused;
  try {
    // The colour cache may throw when memory runs out; the exception must not leave a C function.
    // It is allocated before the first pixel is written, so the destination is then unchanged.
    return BitBlt(dstHeader, dstBits, dx, dy, w, h, srcHeader, srcBits, sx, sy, skipTransparent);
  } catch (...) {
    return 0;
  }
}

PF_EXTERN_C PF_API int DIB_Cut(const BITMAPINFOHEADER* header, const BYTE* bits, int x, int y,
                               int width, int height, BITMAPINFOHEADER** outHeader,
                               BYTE** outBits) try {
  // Both results are cleared before any check, so a caller sees null after every failure.
  if (outHeader) *outHeader = nullptr;
  if (outBits) *outBits = nullptr;
  if (!header || !bits || !outHeader || !outBits) return 0;
  BITMAPINFOHEADER t;
  if (!DIB_GetHeader(header, &t)) return 0;
  t.biWidth = width;
  t.biHeight = height;
  t.biSizeImage = 0;
  BITMAPINFOHEADER* nh = nullptr;
  BYTE* nb = nullptr;
  if (!DIB_Alloc(&t, 0, &nh, &nb)) return 0;
  int count = 0, size = 0;
  const BYTE* table = DIB_GetColorTableEx(header, &count, &size);
  int newCount = 0;
  BYTE* newTable = DIB_GetColorTable(nh, &newCount, nullptr);
  // The blit below copies bare indices, so the new image needs the same table entries to show the
  // same colours. The smaller count keeps within both tables.
  if (table != nullptr && count > 0 && newCount > 0 && size >= 3)
    DIB_SetColorTable(count < newCount ? count : newCount, size, table, 1, nh, newTable);
  // The blit clips, so an area reaching past the source still succeeds, and only the overlapping
  // pixels are written.
  if (!DIB_BitBlt(nh, nb, 0, 0, width, height, header, bits, x, y, 0, 0)) {
    DIB_Free(nh, nb);
    return 0;
  }
  *outHeader = nh;
  *outBits = nb;
  return 1;
}
PF_BOUNDARY(0)

PF_EXTERN_C PF_API int DIB_FillColor(COLORREF colour, int index, const BITMAPINFOHEADER* header,
                                     BYTE* bits) try {
  if (header == nullptr || bits == nullptr) return 0;
  const int depth = header->biBitCount;
  if (!TransferDepth(depth) || !Addressable(header)) return 0;
  const int64_t stride = pixview::RowBytes(depth, header->biWidth);
  const int width = header->biWidth, height = header->biHeight;
  if (depth >= 24) {
    // A colour of -1 asks for filling by index, which has no meaning without a palette.
    if (colour == static_cast<COLORREF>(-1)) return 0;
    for (int y = 0; y < height; ++y) {
      BYTE* p = bits + y * stride;
      for (int x = 0; x < width; ++x, p += depth / 8) {
        // At 32 bits the fourth byte of each pixel is left unchanged.
        p[0] = GetBValue(colour);
        p[1] = GetGValue(colour);
        p[2] = GetRValue(colour);
      }
    }
    return 1;
  }
  const Palette pal(header);
  int v;
  if (colour == static_cast<COLORREF>(-1)) {
    if (index < 0 || index >= pal.count) return 0;
    v = index;
  } else {
    const int r = GetRValue(colour), g = GetGValue(colour), b = GetBValue(colour);
    // An index that already holds the exact colour is taken as it is. This settles which of
    // several equal entries is used and avoids needing the search library.
    if (index >= 0 && index < pal.count && pal.entries[index].rgbRed == r &&
        pal.entries[index].rgbGreen == g && pal.entries[index].rgbBlue == b) {
      v = index;
    } else {
      NearestColorProc nearest = NearestColor();
      if (nearest == nullptr) return 0;
      v = nearest(r, g, b, pal.count, pal.entries);
    }
  }
  // Whole bytes of the row's pixels at once (the index repeated through the byte); the pixels
  // of a last, partial byte one by one, so the row's padding stays as it was.
  const int perByte = 8 / depth;
  BYTE pattern = 0;
  for (int i = 0; i < perByte; ++i) pixview::PutIndex(&pattern, i, depth, v);
  // At 1 bit and width 13, one whole byte is set and pixels 8 to 12 are written singly; at 8 bits
  // nothing is left over.
  const int64_t whole = width / perByte;
  for (int y = 0; y < height; ++y) {
    BYTE* row = bits + y * stride;
    memset(row, pattern, static_cast<size_t>(whole));
    for (int64_t x = whole * perByte; x < width; ++x) pixview::PutIndex(row, x, depth, v);
  }
  return 1;
}
PF_BOUNDARY(0)
