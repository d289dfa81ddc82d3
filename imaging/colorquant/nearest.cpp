// The nearest-colour search, the VGA palette test and quantizer, re-mapping of a palette
// image onto another palette, and colour maps built from lists of colour values.
#include "quant_internal.h"

#include <pixutil.h>
#include <uikit.h>

#include <cstring>
#include <mutex>

namespace colorquant {
namespace {

// Frees an allocator block at the end of a scope.
template <typename T>
struct Block {
  // Owned by the Block; null means nothing is owned. Setting it to null hands the memory to
  // someone else, as DIB_CreateWSColormap does with its index list.
  T* p = nullptr;
  Block() = default;
  // Copying is forbidden because two Blocks with the same pointer would both free it.
  Block(const Block&) = delete;
  Block& operator=(const Block&) = delete;
  ~Block() {
    if (p != nullptr) kqFree(p);
  }
  // The size is in bytes, not elements: 16 RGBQUAD entries need 64. A pointer already held is
  // overwritten without being freed, so call this once per Block.
  bool Alloc(HWND hwnd, int bytes) { return kqAlloc(hwnd, bytes, &p) != 0; }
};

void VgaTable(RGBQUAD* out) { DIB_CreateCubePalette(CUBEPAL_VGA16, out); }

bool IsVga(const RGBQUAD* vga, int r, int g, int b) {
  for (int i = 0; i < 16; ++i)
    if (vga[i].rgbRed == r && vga[i].rgbGreen == g && vga[i].rgbBlue == b) return true;
  return false;
}

// VgaCellTable: the VGA index shared by every colour of a 16 x 16 x 16 cell, or 255. The
// regions in which one entry is nearest are convex, so a cell whose eight corners agree
// agrees everywhere.
const BYTE* VgaCells() {
  static BYTE cells[4096];
  static std::once_flag once;
  // The first caller builds the table while concurrent callers wait, so nobody reads a half-filled
  // one.
  std::call_once(once, [] {
    RGBQUAD vga[16];
    VgaTable(vga);
    for (int c = 0; c < 4096; ++c) {
      // The cell number holds the top four bits of red, green and blue. Cell 0xC8F starts at red
      // 192, green 128, blue 240.
      const int r0 = (c >> 8) << 4, g0 = ((c >> 4) & 15) << 4, b0 = (c & 15) << 4;
      int first = -1;
      bool same = true;
      // The three bits of k pick the low or high end of each channel. The loop stops at the first
      // corner that disagrees.
      for (int k = 0; k < 8 && same; ++k) {
        const int i = DIB_CalcNearestColor(r0 + ((k & 4) ? 15 : 0), g0 + ((k & 2) ? 15 : 0),
                                           b0 + ((k & 1) ? 15 : 0), 16, vga);
        if (first < 0) first = i;
        same = i == first;
      }
      // Indices run from 0 to 15, so 255 cannot be mistaken for one.
      cells[c] = static_cast<BYTE>(same ? first : 255);
    }
  });
  return cells;
}

// Takes the answer from the cell table and searches only in cells that span several regions.
// Colour (200, 10, 10) falls in cell 0xC00, whose corners are all nearest to pure red, so the
// result is 9 without a search.
inline int NearestVga(const RGBQUAD* vga, const BYTE* cells, int r, int g, int b) {
  const int c = cells[((r >> 4) << 8) | ((g >> 4) << 4) | (b >> 4)];
  return c != 255 ? c : DIB_CalcNearestColor(r, g, b, 16, vga);
}

}  // namespace
}  // namespace colorquant

using namespace colorquant;

// Scans for the least squared distance, stopping at an exact match. Only the low eight bits of
// each channel count. Ties keep the lower index: grey 160 is 3 x 32 x 32 = 3072 away from both VGA
// entry 7 (192) and entry 8 (128), and 7 is returned. An empty or null palette also gives 0, which
// callers cannot tell from a real index 0.
PF_EXTERN_C PF_API int DIB_CalcNearestColor(int red, int green, int blue, int count,
                                            const RGBQUAD* palette) {
  if (count <= 0 || palette == nullptr) return 0;
  const int r = red & 0xFF, g = green & 0xFF, b = blue & 0xFF;
  int best = 0;
  // Above the largest possible distance, 3 x 255 x 255 = 195075, so the first entry is always
  // accepted.
  int32_t bestDist = 0x1E0000;
  for (int i = 0; i < count; ++i) {
    const RGBQUAD& e = palette[i];
    if (e.rgbRed == r && e.rgbGreen == g && e.rgbBlue == b) return i;
    const int32_t dr = r - e.rgbRed, dg = g - e.rgbGreen, db = b - e.rgbBlue;
    const int32_t d = dr * dr + dg * dg + db * db;
    if (d < bestDist) {
      bestDist = d;
      best = i;
    }
  }
  return best;
}

PF_EXTERN_C PF_API int DIB_IsColorVGA(int mode, const BITMAPINFOHEADER* header, const BYTE* bits) {
  if (header == nullptr) return 0;
  const int depth = header->biBitCount;
  if (depth != 1 && depth != 4 && depth != 8 && depth != 24) return 0;
  // A 24-bit image has no colour table to test, so its pixels are examined whatever mode was asked
  // for.
  if (depth == 24) mode = VGACHECK_PIXELS;
  if (mode == VGACHECK_PIXELS &&
      (bits == nullptr || header->biWidth < 1 || header->biHeight < 1 || TooLarge(header)))
    return 0;
  Block<RGBQUAD> vga;
  if (!vga.Alloc(nullptr, 64)) return 0;
  VgaTable(vga.p);
  const auto* table = reinterpret_cast<const RGBQUAD*>(reinterpret_cast<const BYTE*>(header) + 40);

  if (mode == VGACHECK_TABLE) {
    // Tests the full table for the depth and does not consult biClrUsed, so 256 entries must be
    // present for 8 bits.
    for (int i = 0; i < (1 << depth); ++i)
      if (!IsVga(vga.p, table[i].rgbRed, table[i].rgbGreen, table[i].rgbBlue)) return 0;
    return 1;
  }
  if (mode == VGACHECK_PIXELS) {
    // For 1 bit the answer rests on DIB_IsMonochrome alone; the table is not compared with the VGA
    // colours here.
    if (depth == 1) return DIB_IsMonochrome(header, bits) ? 1 : 0;
    const int64_t stride = pixview::RowBytes(depth, header->biWidth);
    for (int y = 0; y < header->biHeight; ++y) {
      // Rows are taken in storage order, which is enough because one failing pixel anywhere
      // decides the result.
      const BYTE* row = bits + y * stride;
      for (int x = 0; x < header->biWidth; ++x) {
        int r, g, b;
        if (depth == 24) {
          b = row[3 * x];
          g = row[3 * x + 1];
          r = row[3 * x + 2];
        } else {
          const RGBQUAD& e = table[pixview::Index(row, x, depth)];
          r = e.rgbRed;
          g = e.rgbGreen;
          b = e.rgbBlue;
        }
        if (!IsVga(vga.p, r, g, b)) return 0;
      }
    }
    return 1;
  }
  // Each VGA colour exactly once in a 4-bit table.
  if (depth != 4) return 0;
  Block<BYTE> seen;
  if (!seen.Alloc(nullptr, 16)) return 0;
  // Each table entry claims one VGA colour not yet claimed. Sixteen successes therefore mean the
  // table is a permutation of the palette, in any order, while a table with black twice fails on
  // the second black.
  for (int i = 0; i < 16; ++i) {
    int match = -1;
    for (int k = 0; k < 16 && match < 0; ++k)
      if (!seen.p[k] && vga.p[k].rgbRed == table[i].rgbRed &&
          vga.p[k].rgbGreen == table[i].rgbGreen && vga.p[k].rgbBlue == table[i].rgbBlue)
        match = k;
    if (match < 0) return 0;
    seen.p[match] = 1;
  }
  return 1;
}

// Maps each pixel to its nearest VGA colour without dithering and returns how many different VGA
// colours were used, or 0 when refused or failed. The colors and mode arguments have no effect.
PF_EXTERN_C PF_API int DIB_VGAQuantizer(HWND hwnd, const BITMAPINFOHEADER* srcHeader,
                                        const BYTE* srcBits, int colors, int mode,
                                        BITMAPINFOHEADER* dstHeader, BYTE* dstBits) {
  if (!srcHeader || !srcBits || !dstHeader || !dstBits) return 0;
  const int s = srcHeader->biBitCount, d = dstHeader->biBitCount;
  if (s != 1 && s != 4 && s != 8 && s != 24 && s != 32) return 0;
  if (d != 4 && d != 8 && d != 24 && d != 32) return 0;
  if (srcHeader->biWidth < 1 || srcHeader->biHeight < 1 || dstHeader->biWidth < 1 ||
      dstHeader->biHeight < 1 || TooLarge(srcHeader) || TooLarge(dstHeader))
    return 0;
  WorkImage srcWork, dstWork;
  const BITMAPINFOHEADER* sh = srcHeader;
  const BYTE* sb = srcBits;
  if (s != 8 && s != 24) {
    // Bringing 1 and 4 bits to 8, and 32 bits to 24, leaves the pixel loop with just two source
    // layouts.
    if (!MakeWorking(srcHeader, srcBits, s == 32 ? 24 : 8, srcWork)) return 0;
    sh = srcWork.header;
    sb = srcWork.bits;
  }
  BITMAPINFOHEADER* dh = dstHeader;
  BYTE* db = dstBits;
  if (d == 4 || d == 32) {
    if (!MakeWorking(dstHeader, dstBits, d == 32 ? 24 : 8, dstWork)) return 0;
    dh = dstWork.header;
    db = dstWork.bits;
  }
  Block<BYTE> used;
  Block<RGBQUAD> vga;
  if (!used.Alloc(hwnd, 16) || !vga.Alloc(hwnd, 64)) return 0;
  VgaTable(vga.p);
  const BYTE* cells = VgaCells();

  const int sd = sh->biBitCount, dd = dh->biBitCount;
  if (dd == 8) {
    auto* t = reinterpret_cast<RGBQUAD*>(reinterpret_cast<BYTE*>(dh) + 40);
    // Entries 16 to 255 become black; the indices written below stay under 16.
    std::memset(t, 0, 256 * sizeof(RGBQUAD));
    std::memcpy(t, vga.p, 16 * sizeof(RGBQUAD));
  }
  const int64_t ss = pixview::RowBytes(sd, sh->biWidth);
  const int64_t ds = pixview::RowBytes(dd, dh->biWidth);
  // Clears the area a smaller source does not cover, as well as the row padding. It runs before
  // any source pixel is read, so source and destination bits must not overlap when both are used
  // directly.
  std::memset(db, 0, static_cast<size_t>(ds * dh->biHeight));
  const auto* stable = reinterpret_cast<const RGBQUAD*>(reinterpret_cast<const BYTE*>(sh) + 40);
  // Only the common area is mapped, aligned at stored row 0, which is the bottom left corner of a
  // bottom-up image.
  const int rows = sh->biHeight < dh->biHeight ? sh->biHeight : dh->biHeight;
  const int cols = sh->biWidth < dh->biWidth ? sh->biWidth : dh->biWidth;
  for (int y = 0; y < rows; ++y) {
    const BYTE* in = sb + y * ss;
    BYTE* out = db + y * ds;
    for (int x = 0; x < cols; ++x) {
      int r, g, b;
      if (sd == 24) {
        b = in[3 * x];
        g = in[3 * x + 1];
        r = in[3 * x + 2];
      } else {
        const RGBQUAD& e = stable[in[x]];
        r = e.rgbRed;
        g = e.rgbGreen;
        b = e.rgbBlue;
      }
      const int i = NearestVga(vga.p, cells, r, g, b);
      used.p[i] = 1;
      if (dd == 8) {
        out[x] = static_cast<BYTE>(i);
      } else {
        out[3 * x] = vga.p[i].rgbBlue;
        out[3 * x + 1] = vga.p[i].rgbGreen;
        out[3 * x + 2] = vga.p[i].rgbRed;
      }
    }
  }
  int result = 0;
  for (int i = 0; i < 16; ++i) result += used.p[i] != 0;
  // A 4- or 32-bit destination receives its pixels only here, so a failed conversion makes the
  // whole call fail.
  if (dstWork.header != nullptr &&
      !DIB_ConvertBuff(dstWork.header, dstWork.bits, dstHeader, dstBits))
    return 0;
  return result;
}

// Repaints a palette image with the colours of another palette. The nearest target entry is found
// once per source table entry, and pixels then go through that map. Returns 1 on success and 0
// when refused. With no destination header, the source header and its table are rewritten.
PF_EXTERN_C PF_API int DIB_ColorMapping(HWND hwnd, const BITMAPINFOHEADER* paletteHeader,
                                        BITMAPINFOHEADER* srcHeader, BYTE* srcBits,
                                        BITMAPINFOHEADER* dstHeader, BYTE* dstBits) {
  if (paletteHeader == nullptr) return 0;
  const int pb = paletteHeader->biBitCount;
  if (pb != 1 && pb != 4 && pb != 8) return 0;
  int n = 0, size = 0;
  auto* target = reinterpret_cast<const RGBQUAD*>(DIB_GetColorTable(paletteHeader, &n, &size));
  if (target == nullptr || size != 4) return 0;
  if (srcHeader == nullptr || srcBits == nullptr) return 0;
  const int sb = srcHeader->biBitCount;
  if (sb != 1 && sb != 4 && sb != 8) return 0;
  if (srcHeader->biWidth < 1 || srcHeader->biHeight < 1 || TooLarge(srcHeader)) return 0;
  auto* srcTable = reinterpret_cast<const RGBQUAD*>(DIB_GetColorTable(srcHeader, &n, &size));
  if (srcTable == nullptr || size != 4) return 0;

  BITMAPINFOHEADER* dh = dstHeader != nullptr ? dstHeader : srcHeader;
  const int db = dh->biBitCount;
  if (db != 1 && db != 4 && db != 8 && db != 24 && db != 32) return 0;
  if (dh->biWidth < 1 || dh->biHeight < 1 || TooLarge(dh)) return 0;
  RGBQUAD* dstTable = nullptr;
  if (db <= 8) {
    dstTable = reinterpret_cast<RGBQUAD*>(DIB_GetColorTable(dh, &n, &size));
    if (dstTable == nullptr || size != 4) return 0;
  }
  // The whole source is written: a smaller destination is refused, and without bits of its
  // own the destination must have the source's layout (it is then the source's bits).
  if (dh->biWidth < srcHeader->biWidth || dh->biHeight < srcHeader->biHeight) return 0;
  BYTE* out = dstBits;
  if (out == nullptr) {
    if (db != sb || dh->biWidth != srcHeader->biWidth || dh->biHeight != srcHeader->biHeight)
      return 0;
    // Working in place is possible because equal depth and width give equal strides: each pixel is
    // read before its own position is written.
    out = srcBits;
  }
  // A target index must fit in a destination pixel, and the palette may not be shallower than the
  // source. A 4-bit source with an 8-bit palette and an 8-bit destination passes; an 8-bit source
  // with a 4-bit palette is refused.
  if (!(sb <= pb && pb <= db)) return 0;

  Block<BYTE> map;
  if (!map.Alloc(hwnd, 256)) return 0;
  // Every index the depth can express gets a map entry, so no pixel value can miss the map.
  for (int i = 0; i < (1 << sb); ++i)
    map.p[i] = static_cast<BYTE>(DIB_CalcNearestColor(srcTable[i].rgbRed, srcTable[i].rgbGreen,
                                                      srcTable[i].rgbBlue, 1 << pb, target));

  const int width = srcHeader->biWidth, height = srcHeader->biHeight;
  const int64_t ss = pixview::RowBytes(sb, width), ds = pixview::RowBytes(db, dh->biWidth);
  for (int i = 0; i < height; ++i) {
    // Picture row i from the top of both tables (the source's height).
    const BYTE* in = srcBits + (height - 1 - i) * ss;
    // The stride comes from the destination's own width, which may exceed the source's.
    BYTE* o = out + (height - 1 - i) * ds;
    for (int x = 0; x < width; ++x) {
      const int k = map.p[pixview::Index(in, x, sb)];
      if (db >= 24) {
        BYTE* p = o + x * (db / 8);
        p[0] = target[k].rgbBlue;
        p[1] = target[k].rgbGreen;
        p[2] = target[k].rgbRed;
        if (db == 32) p[3] = 0;
      } else {
        pixview::PutIndex(o, x, db, k);
      }
    }
  }
  // Written after the map is built, because the destination table may be the source table the map
  // was computed from. A 4-bit palette in an 8-bit destination fills 16 entries and leaves 240
  // black.
  if (dstTable != nullptr) {
    std::memset(dstTable, 0, sizeof(RGBQUAD) * (size_t{1} << db));
    std::memcpy(dstTable, target, sizeof(RGBQUAD) * (size_t{1} << pb));
  }
  return 1;
}

// Returns the index of the colour, appending it when it is new. Red is in bits 16 to 23, unlike a
// COLORREF: 0xFF8000 is red 255, green 128, blue 0. The top byte is ignored. The map must have
// room for one more entry, as its capacity is not known here. Null arguments give 0, which is also
// a valid index.
PF_EXTERN_C PF_API int DIB_AddColorMapEntry(HWND hwnd, int color, int* count, RGBQUAD* map) {
  if (count == nullptr || map == nullptr) return 0;
  const BYTE r = static_cast<BYTE>(color >> 16), g = static_cast<BYTE>(color >> 8),
             b = static_cast<BYTE>(color);
  for (int i = 0; i < *count; ++i)
    if (map[i].rgbRed == r && map[i].rgbGreen == g && map[i].rgbBlue == b) return i;
  // A negative count is treated as an empty map.
  const int i = *count < 0 ? 0 : *count;
  map[i].rgbRed = r;
  map[i].rgbGreen = g;
  map[i].rgbBlue = b;
  *count = i + 1;
  return i;
}

PF_EXTERN_C PF_API int DIB_CreateWSColormap(HWND hwnd, int count, const int* colors,
                                            RGBQUAD** palette, int** indexList) {
  // Both results are cleared before any check, so a failed call leaves them null.
  if (palette) *palette = nullptr;
  if (indexList) *indexList = nullptr;
  // The upper limit keeps count * 4 below from overflowing an int.
  if (colors == nullptr || count < 1 || count > (0x7FFFFFFF / 4)) return 0;
  Block<RGBQUAD> work;
  Block<int> list;
  // Sized for the worst case, in which all the colours differ.
  if (!work.Alloc(hwnd, count * 4) || !list.Alloc(hwnd, count * 4)) return 0;
  int n = 0;
  // The colours 0xFF0000, 0x00FF00, 0xFF0000 give the list 0, 1, 0 and n = 2.
  for (int i = 0; i < count; ++i) list.p[i] = DIB_AddColorMapEntry(hwnd, colors[i], &n, work.p);
  if (palette != nullptr) {
    // The caller gets a copy cut to the n entries in use and owns it; the full-size work block is
    // freed on return.
    RGBQUAD* out = nullptr;
    if (!kqAlloc(hwnd, n * 4, &out)) return 0;
    std::memcpy(out, work.p, static_cast<size_t>(n) * 4);
    *palette = out;
  }
  if (indexList != nullptr) {
    *indexList = list.p;
    // Ownership has passed to the caller, so the destructor must not free the list.
    list.p = nullptr;
  }
  return n;
}
