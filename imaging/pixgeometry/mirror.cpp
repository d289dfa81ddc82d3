// Mirrors (kqImgMirror1 left to right, kqImgMirror2 top to bottom), cutting a rectangle out
// (DIB_Separate) and pasting an image (DIB_Combine). Positions are memory positions: column
// x from the left, row y from the bottom (row 0 is the first row of the bits).
#include <algorithm>
#include <cstring>

#include "geometry_internal.h"
#include "pixcore.h"

using namespace pixgeometry;

namespace {

inline const BYTE* MemoryRow(const BYTE* bits, int64_t stride, int64_t r) {
  return bits + stride * r;
}
inline BYTE* MemoryRow(BYTE* bits, int64_t stride, int64_t r) { return bits + stride * r; }

// Copies pixel sx of a source row into pixel dx of a destination row of the same depth.
inline void CopyPixel(const BYTE* srcRow, int sx, BYTE* dstRow, int dx, int depth) {
  if (depth == 24) {
    std::memcpy(dstRow + static_cast<int64_t>(dx) * 3, srcRow + static_cast<int64_t>(sx) * 3, 3);
  } else {
    pixview::PutIndex(dstRow, dx, depth, pixview::Index(srcRow, sx, depth));
  }
}

// Converts pixel sx of a source row into pixel dx of a destination row at least as deep:
// indices are copied as numbers, a palette pixel into 24 bits becomes its table colour.
inline void ConvertPixel(const BYTE* srcRow, int sx, int srcDepth, const BYTE* srcPalette,
                         BYTE* dstRow, int64_t dx, int dstDepth) {
  if (dstDepth == 24) {
    const BYTE* p = srcDepth == 24 ? srcRow + static_cast<int64_t>(sx) * 3
                                   : srcPalette + 4 * pixview::Index(srcRow, sx, srcDepth);
    BYTE* o = dstRow + dx * 3;
    o[0] = p[0];
    o[1] = p[1];
    o[2] = p[2];
  } else {
    pixview::PutIndex(dstRow, dx, dstDepth, pixview::Index(srcRow, sx, srcDepth));
  }
}

enum class MirrorKind { kLeftRight, kTopBottom };

int Mirror(const BITMAPINFOHEADER* srcHeader, const BYTE* srcBits, BITMAPINFOHEADER** dstHeader,
           BYTE** dstBits, MirrorKind kind) {
  if (dstHeader != nullptr) *dstHeader = nullptr;
  if (dstBits != nullptr) *dstBits = nullptr;
  // Sources of 16 and 32 bits are refused, like null pointers.
  if (dstHeader == nullptr || dstBits == nullptr || srcBits == nullptr ||
      !HeaderOk(srcHeader, {1, 4, 8, 24})) {
    return 0;
  }
  const int w = srcHeader->biWidth, h = srcHeader->biHeight, depth = srcHeader->biBitCount;
  BITMAPINFOHEADER tmpl{};
  tmpl.biSize = 40;
  tmpl.biWidth = w;
  tmpl.biHeight = h;
  tmpl.biPlanes = 1;
  tmpl.biBitCount = static_cast<WORD>(depth);
  BITMAPINFOHEADER* header = nullptr;
  BYTE* bits = nullptr;
  if (!DIB_Alloc(&tmpl, 0, &header, &bits) || header == nullptr || bits == nullptr) {
    DIB_Free(header, bits);
    return 0;
  }
  if (depth <= 8) {
    std::memcpy(reinterpret_cast<BYTE*>(header) + 40, PaletteOf(srcHeader),
                static_cast<size_t>(4) << depth);
  }
  const int64_t stride = pixview::RowBytes(depth, w);
  std::memset(bits, 0, static_cast<size_t>(stride * h));
  for (int i = 0; i < h; ++i) {
    BYTE* out = MemoryRow(bits, stride, i);
    if (kind == MirrorKind::kTopBottom) {
      const BYTE* in = MemoryRow(srcBits, stride, h - 1 - i);
      for (int j = 0; j < w; ++j) CopyPixel(in, j, out, j, depth);
    } else {
      const BYTE* in = MemoryRow(srcBits, stride, i);
      for (int j = 0; j < w; ++j) CopyPixel(in, w - 1 - j, out, j, depth);
    }
  }
  *dstHeader = header;
  *dstBits = bits;
  return 1;
}

bool DepthOk(int depth) { return depth == 1 || depth == 4 || depth == 8 || depth == 24; }

// The checks shared by DIB_Separate and DIB_Combine.
bool TransferOk(const BITMAPINFOHEADER* srcHeader, const BYTE* srcBits,
                const BITMAPINFOHEADER* dstHeader, const BYTE* dstBits) {
  if (srcHeader == nullptr || srcBits == nullptr || dstHeader == nullptr || dstBits == nullptr) {
    return false;
  }
  if (!DepthOk(srcHeader->biBitCount) || srcHeader->biWidth <= 0 || srcHeader->biHeight <= 0) {
    return false;
  }
  if (!DepthOk(dstHeader->biBitCount) || dstHeader->biBitCount < srcHeader->biBitCount) {
    return false;
  }
  return dstHeader->biWidth > 0 && dstHeader->biHeight > 0;
}

}  // namespace

int kqImgMirror1(HWND hwnd, const BITMAPINFOHEADER* srcHeader, const BYTE* srcBits,
                 BITMAPINFOHEADER** dstHeader, BYTE** dstBits) {
  return Mirror(srcHeader, srcBits, dstHeader, dstBits, MirrorKind::kLeftRight);
}

int kqImgMirror2(HWND hwnd, const BITMAPINFOHEADER* srcHeader, const BYTE* srcBits,
                 BITMAPINFOHEADER** dstHeader, BYTE** dstBits) {
  return Mirror(srcHeader, srcBits, dstHeader, dstBits, MirrorKind::kTopBottom);
}

int DIB_Separate(HWND hwnd, int x, int y, RotationBackground colour,
                 const BITMAPINFOHEADER* srcHeader, const BYTE* srcBits,
                 BITMAPINFOHEADER* dstHeader, BYTE* dstBits) {
  if (!TransferOk(srcHeader, srcBits, dstHeader, dstBits)) return 0;
  const int sw = srcHeader->biWidth, sh = srcHeader->biHeight, sd = srcHeader->biBitCount;
  const int dw = dstHeader->biWidth, dh = dstHeader->biHeight, dd = dstHeader->biBitCount;

  // The destination's colour table: cleared, then the source's entries that fit.
  if (dd <= 8) {
    BYTE* table = reinterpret_cast<BYTE*>(dstHeader) + 40;
    std::memset(table, 0, static_cast<size_t>(4) << dd);
    if (sd <= 8) {
      const int entries = std::min(1 << sd, 1 << dd);
      std::memcpy(table, PaletteOf(srcHeader), static_cast<size_t>(4) * entries);
    }
  }
  const int64_t dstStride = pixview::RowBytes(dd, dw);
  const int64_t srcStride = pixview::RowBytes(sd, sw);
  // Clears the bits and pre-fills them with the colour (see the rotation).
  std::memset(dstBits, 0, static_cast<size_t>(dstStride * dh));
  if (dd == 1) {
    if ((colour & 0xFFFFFF) == 0xFFFFFF)
      std::memset(dstBits, 0xFF, static_cast<size_t>(dstStride * dh));
  } else if (dd == 4 || dd == 8) {
    const BYTE* table = PaletteOf(dstHeader);
    for (int i = 0; i < (1 << dd); ++i) {
      const BYTE* e = table + 4 * i;
      if (e[0] == static_cast<BYTE>(colour) && e[1] == static_cast<BYTE>(colour >> 8) &&
          e[2] == static_cast<BYTE>(colour >> 16)) {
        const int fill = dd == 4 ? (i << 4) | i : i;
        std::memset(dstBits, fill, static_cast<size_t>(dstStride * dh));
        break;
      }
    }
  }

  const BYTE* srcPalette = PaletteOf(srcHeader);
  for (int i = 0; i < dh; ++i) {
    BYTE* out = MemoryRow(dstBits, dstStride, i);
    // Positions are worked out in 64 bits: no offset can wrap them into the picture.
    const int64_t sy = static_cast<int64_t>(y) + i;
    const bool rowInside = sy >= 0 && sy < sh;
    const BYTE* in = rowInside ? MemoryRow(srcBits, srcStride, sy) : nullptr;
    for (int j = 0; j < dw; ++j) {
      const int64_t sx = static_cast<int64_t>(x) + j;
      if (!rowInside || sx < 0 || sx >= sw) {
        if (dd == 24) {
          BYTE* o = out + static_cast<int64_t>(j) * 3;
          o[0] = static_cast<BYTE>(colour);
          o[1] = static_cast<BYTE>(colour >> 8);
          o[2] = static_cast<BYTE>(colour >> 16);
        }
        continue;
      }
      ConvertPixel(in, static_cast<int>(sx), sd, srcPalette, out, j, dd);
    }
  }
  return 1;
}

int DIB_Combine(HWND hwnd, int x, int y, const BITMAPINFOHEADER* srcHeader, const BYTE* srcBits,
                BITMAPINFOHEADER* dstHeader, BYTE* dstBits) {
  if (!TransferOk(srcHeader, srcBits, dstHeader, dstBits)) return 0;
  const int sw = srcHeader->biWidth, sh = srcHeader->biHeight, sd = srcHeader->biBitCount;
  const int dw = dstHeader->biWidth, dh = dstHeader->biHeight, dd = dstHeader->biBitCount;
  const int64_t dstStride = pixview::RowBytes(dd, dw);
  const int64_t srcStride = pixview::RowBytes(sd, sw);
  const BYTE* srcPalette = PaletteOf(srcHeader);
  for (int i = 0; i < sh; ++i) {
    // Positions are worked out in 64 bits: no offset can wrap them into the picture.
    const int64_t dy = static_cast<int64_t>(y) + i;
    if (dy >= dh) break;
    if (dy < 0) continue;
    const BYTE* in = MemoryRow(srcBits, srcStride, i);
    BYTE* out = MemoryRow(dstBits, dstStride, dy);
    for (int j = 0; j < sw; ++j) {
      const int64_t dx = static_cast<int64_t>(x) + j;
      if (dx >= dw) break;
      if (dx < 0) continue;
      ConvertPixel(in, j, sd, srcPalette, out, dx, dd);
    }
  }
  return 1;
}
