// Row tables and small DIB utilities shared by the image libraries.
#include "pixutil.h"

#include <pixview.h>
#include <uikit.h>

#include <cstdint>
#include <cstring>

namespace {

// The colour table is read 40 bytes after the start of the header, the size of a BITMAPINFOHEADER;
// biSize plays no part here.
const RGBQUAD* Palette(const BITMAPINFOHEADER* h) {
  return reinterpret_cast<const RGBQUAD*>(reinterpret_cast<const BYTE*>(h) + 40);
}

// A row table over an image's bits, freed when it goes out of scope.
struct RowTable {
  BYTE** rows = nullptr;
  // rows stays null when the table cannot be allocated or the height is negative, so users test it
  // before reading a row. The const is cast away only to store the addresses; building the table
  // writes no pixel.
  RowTable(const BITMAPINFOHEADER* h, const BYTE* bits) {
    rows = reinterpret_cast<BYTE**>(DIB_MatrixRow(h->biHeight));
    if (rows != nullptr)
      DIB_SetRowPtr(static_cast<DWORD>(h->biWidth), h->biHeight, h->biBitCount,
                    const_cast<BYTE*>(bits), rows);
  }
  // Only the pointer table is released; the pixels remain the caller's.
  ~RowTable() { DIB_FreeMatrixRow(rows); }
  // A copy would free the same table twice.
  RowTable(const RowTable&) = delete;
  RowTable& operator=(const RowTable&) = delete;
};

bool KnownDepth(int bits) {
  return bits == 1 || bits == 4 || bits == 8 || bits == 24 || bits == 32;
}

}  // namespace

// Fills the table so that entry 0 is the top row of a bottom-up image. With height 3 and a stride
// of 8 bytes the entries are bits + 16, bits + 8 and bits. The caller provides at least height
// slots.
PF_EXTERN_C PF_API int DIB_SetRowPtr(DWORD width, int height, int bitCount, BYTE* bits,
                                     BYTE** table) {
  int depth = bitCount & 0xFFFF;
  const int64_t stride = pixview::RowBytes(depth, width);
  for (int i = 0; i < height; ++i) {
    table[i] = reinterpret_cast<BYTE*>(reinterpret_cast<uintptr_t>(bits) +
                                       static_cast<uintptr_t>((height - 1 - i) * stride));
  }
  return 1;
}

// Skips the header and, up to 8 bits per pixel, a full colour table of four bytes per entry. With
// a 40-byte header the pixels start at 1064 for 8 bits, at 48 for 1 bit and at 40 for 24 bits.
// biClrUsed is not consulted, so a shortened table does not fit this layout.
PF_EXTERN_C PF_API BYTE* DIB_FindDIBBits(const BITMAPINFOHEADER* header) {
  if (header == nullptr) return nullptr;
  BYTE* base = const_cast<BYTE*>(reinterpret_cast<const BYTE*>(header)) + header->biSize;
  int bits = header->biBitCount;
  return bits <= 8 ? base + 4 * (1 << bits) : base;
}

// Finds the smallest n from 1 to 8 with count <= 2^n, the index bits needed for count colours: 16
// gives 4 and 17 gives 5. A count of 1 still gives 1, 0 gives 0, and anything above 256 gives 8.
PF_EXTERN_C PF_API int DIB_BinaryLog(int count) {
  if (count == 0) return 0;
  for (int n = 1; n <= 8; ++n) {
    if (count <= (1 << n)) return n;
  }
  return 8;
}

// Grey means equal red, green and blue. A 24-bit image is decided by its pixels, a palette image
// by its whole colour table, even by entries that no pixel uses. A 32-bit image gives 0.
PF_EXTERN_C PF_API int DIB_IsGrayscale(const BITMAPINFOHEADER* header, const BYTE* bits) {
  if (header == nullptr) return 0;
  int depth = header->biBitCount;
  // The pixels are needed only at 24 bits, so a palette image can be tested with null bits.
  if (!KnownDepth(depth) || (depth == 24 && bits == nullptr)) return 0;
  if (header->biWidth < 1 || header->biHeight < 1 || depth == 32) return 0;
  if (depth == 24) {
    const int64_t stride = pixview::RowBytes(24, header->biWidth);
    for (int y = 0; y < header->biHeight; ++y) {
      // Each row starts from its own stride offset, so the padding at the end of a row is never
      // compared.
      const BYTE* p = bits + y * stride;
      for (int x = 0; x < header->biWidth; ++x, p += 3) {
        if (p[0] != p[1] || p[1] != p[2]) return 0;
      }
    }
    return 1;
  }
  const RGBQUAD* pal = Palette(header);
  for (int i = 0; i < (1 << depth); ++i) {
    if (pal[i].rgbRed != pal[i].rgbGreen || pal[i].rgbGreen != pal[i].rgbBlue) return 0;
  }
  return 1;
}

// Accepts a 1-bit image when both palette entries have a weighted brightness of exactly 0 or 255.
PF_EXTERN_C PF_API int DIB_IsMonochrome(const BITMAPINFOHEADER* header, const BYTE* bits) {
  if (header == nullptr) return 0;
  int depth = header->biBitCount;
  if (!KnownDepth(depth) || (depth == 24 && bits == nullptr)) return 0;
  if (header->biWidth < 1 || header->biHeight < 1 || depth != 1) return 0;
  const RGBQUAD* pal = Palette(header);
  for (int i = 0; i < 2; ++i) {
    // The weights add up to 256, so white gives exactly 255 after the shift. The fraction is cut:
    // (0, 0, 1) gives 29 >> 8 = 0 and counts as black, while (1, 1, 1) gives 1 and fails.
    int l = (77 * pal[i].rgbRed + 150 * pal[i].rgbGreen + 29 * pal[i].rgbBlue) >> 8;
    if (l != 0 && l != 255) return 0;
  }
  return 1;
}

// Replaces each pixel's palette index in place through the table. The colour table is left alone,
// so the caller must reorder it to match if the picture is to look the same.
PF_EXTERN_C PF_API int DIB_ConvertIndex(int count, const int32_t* table, BITMAPINFOHEADER* header,
                                        BYTE* bits) {
  if (table == nullptr || header == nullptr || bits == nullptr) return 0;
  int depth = header->biBitCount;
  if (depth != 1 && depth != 4 && depth != 8) return 0;
  int colours = 1 << depth;
  if (count > colours || header->biWidth < 1 || header->biHeight < 1) return 0;
  RowTable rows(header, bits);
  if (rows.rows == nullptr) return 0;
  const int width = header->biWidth;
  // The table has `count` entries: an index at or above it keeps its value.
  auto remap = [&](int old) {
    if (old >= count) return old;
    int32_t v = table[old];
    // An entry above the highest index is lowered to it: at 4 bits per pixel, 20 becomes 15.
    if (v > colours - 1) v = colours - 1;
    return static_cast<int>(v);
  };
  for (int y = 0; y < header->biHeight; ++y) {
    BYTE* row = rows.rows[y];
    if (depth == 8) {
      for (int x = 0; x < width; ++x) row[x] = static_cast<BYTE>(remap(row[x]));
    } else if (depth == 4) {
      for (int x = 0; x < width; x += 2) {
        int hi = remap(row[x >> 1] >> 4);
        // With an odd width the low half of the last byte holds no pixel and is set to 0.
        int lo = x + 1 < width ? remap(row[x >> 1] & 0x0F) : 0;
        row[x >> 1] = static_cast<BYTE>((hi << 4) | (lo & 0x0F));
      }
    } else {
      for (int x = 0; x < width; x += 8) {
        // The leftmost pixel is the highest bit. The new byte is gathered in out and stored after
        // all its pixels are read, so no result is mapped twice; bits beyond the width become 0.
        BYTE out = 0;
        for (int k = 0; k < 8 && x + k < width; ++k) {
          if (remap((row[x >> 3] >> (7 - k)) & 1) != 0) out |= static_cast<BYTE>(0x80 >> k);
        }
        row[x >> 3] = out;
      }
    }
  }
  return 1;
}

// Splits an image into three planes, top row first. The planes must already have room for height
// rows of width bytes each.
PF_EXTERN_C PF_API int DIB_ConvertBuffToALS(const BITMAPINFOHEADER* header, const BYTE* bits,
                                            AlsPlanes* planes) {
  if (header == nullptr || planes == nullptr) return 0;
  int depth = header->biBitCount;
  if ((depth != 1 && depth != 4 && depth != 8 && depth != 24) || header->biWidth < 1 ||
      header->biHeight < 1)
    return 0;
  // The size is stored before the pixels are tested. A call with null bits therefore returns 0 but
  // still reports the size, which lets a caller allocate the planes.
  planes->width = header->biWidth;
  planes->height = header->biHeight;
  if (bits == nullptr) return 0;
  RowTable rows(header, bits);
  if (rows.rows == nullptr) return 0;
  const RGBQUAD* pal = Palette(header);
  for (int y = 0; y < header->biHeight; ++y) {
    const BYTE* row = rows.rows[y];
    for (int x = 0; x < header->biWidth; ++x) {
      BYTE r, g, b;
      if (depth == 24) {
        // DIB pixels are stored in the order blue, green, red.
        b = row[3 * x];
        g = row[3 * x + 1];
        r = row[3 * x + 2];
      } else {
        const RGBQUAD& e = pal[pixview::Index(row, x, depth)];
        b = e.rgbBlue;
        g = e.rgbGreen;
        r = e.rgbRed;
      }
      planes->red[y][x] = r;
      planes->green[y][x] = g;
      planes->blue[y][x] = b;
    }
  }
  return 1;
}

// Fills a block of columns by rows pixels whose top left corner is (x, y), with y counted from the
// top. The colour holds red in bits 16 to 23, green in 8 to 15 and blue in 0 to 7: 0xFF8000 is red
// 255, green 128, blue 0.
PF_EXTERN_C PF_API int DIB_DrawPixel(HWND, BITMAPINFOHEADER* header, BYTE* bits, int x, int y,
                                     int columns, int rows, DWORD colour) {
  if (header == nullptr || bits == nullptr) return 0;
  int depth = header->biBitCount;
  if (depth != 1 && depth != 4 && depth != 8 && depth != 24) return 0;
  int width = header->biWidth;
  int height = header->biHeight;
  if (width < 1 || height < 1) return 0;
  // Cast to unsigned, a negative coordinate becomes very large, so one comparison covers both ends
  // of the range.
  if (static_cast<uint32_t>(x) >= static_cast<uint32_t>(width) ||
      static_cast<uint32_t>(y) >= static_cast<uint32_t>(height) || columns == 0 || rows == 0)
    return 0;
  BYTE blue = colour & 0xFF;
  BYTE green = (colour >> 8) & 0xFF;
  BYTE red = (colour >> 16) & 0xFF;
  int index = 0;
  if (depth <= 8) {
    const RGBQUAD* pal = Palette(header);
    // A palette image can be drawn only in a colour its table holds exactly; the first match is
    // used, and without one nothing is written.
    index = -1;
    for (int i = 0; i < (1 << depth); ++i) {
      if (pal[i].rgbBlue == blue && pal[i].rgbGreen == green && pal[i].rgbRed == red) {
        index = i;
        break;
      }
    }
    if (index < 0) return 0;
  }
  RowTable table(header, bits);
  if (table.rows == nullptr) return 0;
  // The sums are made in 64 bits so that they cannot wrap before being cut to the image. A
  // negative count turns into a large unsigned one and so reaches the edge.
  uint64_t xEnd = static_cast<uint64_t>(x) + static_cast<uint32_t>(columns);
  uint64_t yEnd = static_cast<uint64_t>(y) + static_cast<uint32_t>(rows);
  if (xEnd > static_cast<uint64_t>(width)) xEnd = width;
  if (yEnd > static_cast<uint64_t>(height)) yEnd = height;
  for (uint64_t r = static_cast<uint64_t>(y); r < yEnd; ++r) {
    BYTE* row = table.rows[r];
    for (uint64_t c = static_cast<uint64_t>(x); c < xEnd; ++c) {
      if (depth == 24) {
        row[3 * c] = blue;
        row[3 * c + 1] = green;
        row[3 * c + 2] = red;
      } else {
        pixview::PutIndex(row, static_cast<int64_t>(c), depth, index);
      }
    }
  }
  return 1;
}

// Serves an in-memory DIB through a request code: open first, then query or read rows in any
// order, then close. Opening stores pointers to the header and pixels, not copies, so both must
// outlive the state. It returns -1 when the state cannot be allocated; refused requests return 0.
PF_EXTERN_C PF_API int BUF_ReadProcDIB(HWND context, int code, ReadProcSource* source,
                                       ReadProcRequest* request) {
  if (source == nullptr) return 0;
  switch (code) {
    case READPROC_OPEN: {
      if (source->kind != READPROC_KIND_DIB) return 0;
      // Cleared first, so a failed allocation leaves no old state behind. An already open source
      // must be closed before this, as its state pointer is lost here.
      source->state = nullptr;
      ReadProcState* s = nullptr;
      if (!kqAlloc(context, sizeof(ReadProcState), &s)) return -1;
      s->header = source->header;
      s->bits = source->bits;
      int depth = source->header->biBitCount;
      s->palette = depth <= 8
                       ? reinterpret_cast<RGBQUAD*>(reinterpret_cast<BYTE*>(source->header) + 40)
                       : nullptr;
      s->stride = static_cast<INT>(pixview::RowBytes(depth, source->header->biWidth));
      s->lastRow = -1;
      source->state = s;
      return 1;
    }
    case READPROC_INFO: {
      ReadProcState* s = source->state;
      if (s == nullptr || request == nullptr) return 0;
      request->info.width = s->header->biWidth;
      request->info.height = s->header->biHeight;
      request->info.bitCount = s->header->biBitCount;
      return 1;
    }
    case READPROC_READROW: {
      ReadProcState* s = source->state;
      if (s == nullptr || request == nullptr || request->read.buffer == nullptr) return 0;
      const BITMAPINFOHEADER* h = s->header;
      int height = h->biHeight;
      int row = request->read.row;
      // Rows outside the picture are refused (this also refuses every row of a top-down
      // header, whose height is negative).
      if (row < 0 || row >= height) return 0;
      // Callers count rows from the top while the memory starts with the bottom one: at height 10,
      // row 0 is memory row 9.
      int memRow = height - 1 - row;
      const BYTE* src = s->bits + static_cast<int64_t>(memRow) * s->stride;
      BYTE* dst = request->read.buffer;
      int depth = h->biBitCount;
      if (depth == 24) {
        // The whole stride is copied, padding included, so the buffer needs stride bytes here and
        // not just three per pixel.
        std::memcpy(dst, src, static_cast<size_t>(s->stride));
      } else if (depth == 1 || depth == 4 || depth == 8) {
        // Palette rows are expanded to blue, green, red triples, so each depth served here
        // delivers 24-bit pixels.
        for (int x = 0; x < h->biWidth; ++x) {
          const RGBQUAD& e = s->palette[pixview::Index(src, x, depth)];
          dst[3 * x] = e.rgbBlue;
          dst[3 * x + 1] = e.rgbGreen;
          dst[3 * x + 2] = e.rgbRed;
        }
      } else {
        return 0;
      }
      s->lastRow = memRow;
      return 1;
    }
    case READPROC_CLOSE:
      kqFree(source->state);
      // With the state null, later query and read requests return 0 instead of using released
      // memory.
      source->state = nullptr;
      return 1;
    default:
      return 0;
  }
}

// Returns the length without the terminator and leaves the copy to the caller. An empty string
// also returns 0, so only a non-null *result tells it from a failure.
PF_EXTERN_C PF_API int kqCopyString(char** result, const char* source) {
  if (result == nullptr) return 0;
  *result = nullptr;
  if (source == nullptr) return 0;
  size_t len = std::strlen(source);
  // The length plus its terminator must still fit the int passed to kqAlloc.
  if (len >= 0x7FFFFFFF) return 0;
  char* copy = nullptr;
  if (!kqAlloc(nullptr, static_cast<int>(len + 1), &copy)) return 0;
  std::memcpy(copy, source, len + 1);
  *result = copy;
  return static_cast<int>(len);
}
