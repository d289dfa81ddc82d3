// The layout of a picture on the printable area: which part of it is visible at which
// scale, cut out (and filtered) and, when asked, zoomed into the print image.
#include <string.h>

#include <algorithm>

#include "appcore.h"
#include "pixcore.h"
#include "pixgeometry.h"
#include "print_internal.h"

namespace {

// A 24-bit picture of width x height from DIB_Alloc, or false.
bool Alloc24(int width, int height, BITMAPINFOHEADER** header, BYTE** bits) {
  BITMAPINFOHEADER t{};
  t.biSize = sizeof t;
  t.biWidth = width;
  t.biHeight = height;
  t.biPlanes = 1;
  t.biBitCount = 24;
  return DIB_Alloc(&t, 0, header, bits) && *header && *bits;
}

// The part `part` of a bottom-up 24-bit picture, `part.top` counted from the top row.
bool Crop24(const BITMAPINFOHEADER* header, const BYTE* bits, const RECT& part,
            BITMAPINFOHEADER** outHeader, BYTE** outBits) {
  const int w = part.right - part.left, h = part.bottom - part.top;
  if (!Alloc24(w, h, outHeader, outBits)) return false;
  const int stride = DIB_GetLineLength(header, 0), outStride = DIB_GetLineLength(*outHeader, 0);
  for (int r = 0; r < h; ++r) {
    const BYTE* from = bits + static_cast<size_t>(header->biHeight - 1 - (part.top + r)) * stride;
    memcpy(*outBits + static_cast<size_t>(h - 1 - r) * outStride, from + part.left * 3,
           static_cast<size_t>(w) * 3);
  }
  return true;
}

// Frees the picture if it is one of ours (not the caller's source) and clears the pair.
void FreeOwn(BITMAPINFOHEADER*& header, BYTE*& bits) {
  DIB_Free(header, bits);
  header = nullptr;
  bits = nullptr;
}

void Clear(const PrintLayoutOut* out) {
  if (out->printHeader && out->printBits) {
    DIB_Free(*out->printHeader, *out->printBits);
    *out->printHeader = nullptr;
    *out->printBits = nullptr;
  }
  if (out->cropHeader && out->cropBits) {
    DIB_Free(*out->cropHeader, *out->cropBits);
    *out->cropHeader = nullptr;
    *out->cropBits = nullptr;
  }
}

// The visible part of the picture: cut out at `part`, converted to 24 bits and filtered as
// needed. `own` receives the new picture, or stays null when the source serves as it is.
bool CutOut(const BITMAPINFOHEADER* header, const BYTE* bits, const RECT& part, int filter,
            BITMAPINFOHEADER** ownHeader, BYTE** ownBits) {
  BITMAPINFOHEADER* h24 = nullptr;
  BYTE* b24 = nullptr;
  const BITMAPINFOHEADER* from = header;
  const BYTE* fromBits = bits;
  if (header->biBitCount != 24) {
    if (!Alloc24(header->biWidth, header->biHeight, &h24, &b24) ||
        !DIB_ConvertBuff(header, bits, h24, b24)) {
      FreeOwn(h24, b24);
      return false;
    }
    from = h24;
    fromBits = b24;
  }
  const bool whole = part.left == 0 && part.top == 0 && part.right == header->biWidth &&
                     part.bottom == header->biHeight;
  if (!whole || (filter && !h24)) {
    BITMAPINFOHEADER* ch = nullptr;
    BYTE* cb = nullptr;
    const bool ok = Crop24(from, fromBits, part, &ch, &cb);
    FreeOwn(h24, b24);
    if (!ok) {
      FreeOwn(ch, cb);
      return false;
    }
    h24 = ch;
    b24 = cb;
  }
  if (filter && !kqImage_Filter(0, filter, &h24, &b24)) {
    FreeOwn(h24, b24);
    return false;
  }
  *ownHeader = h24;
  *ownBits = b24;
  return true;
}

}  // namespace

int PrintLayout(HWND progress, BOOL highQuality, int filter, const RECT* printArea,
                const POINT* printPos, const SIZE* imageSize, const SIZE* printSize,
                const BITMAPINFOHEADER* sourceHeader, const BYTE* sourceBits,
                const PrintLayoutOut* out) {
  for (auto* pair : {out->printHeader, out->cropHeader}) {
    if (pair) *pair = nullptr;
  }
  for (auto* pair : {out->printBits, out->cropBits}) {
    if (pair) *pair = nullptr;
  }
  if (sourceHeader && (!sourceBits || sourceHeader->biHeight <= 0)) return 0;
  const int iw = sourceHeader ? sourceHeader->biWidth : imageSize->cx;
  const int ih = sourceHeader ? sourceHeader->biHeight : imageSize->cy;
  const int W = printSize->cx, H = printSize->cy;
  if (iw < 1 || ih < 1 || W < 1 || H < 1) return 0;
  const double sx = iw == W ? 1.0 : static_cast<double>(iw) / W;
  const double sy = ih == H ? 1.0 : static_cast<double>(ih) / H;

  // Sums in 64 bits: positions and sizes come from the dialog unchecked.
  const long long L = printArea->left, T = printArea->top, R = printArea->right,
                  B = printArea->bottom;
  const long long x = printPos->x, y = printPos->y;
  if (x >= R || x + W < L || y >= B || y + H < T) return 0;
  const long long left = std::max({x, L, 0LL}), top = std::max({y, T, 0LL});
  const long long right = std::max(std::min(x + W, R), 0LL);
  const long long bottom = std::max(std::min(y + H, B), 0LL);
  if (right <= left || bottom <= top) return 0;
  const int cw = static_cast<int>(right - left), ch = static_cast<int>(bottom - top);

  const int pw = std::clamp(static_cast<int>(cw * sx), 1, iw);
  const int ph = std::clamp(static_cast<int>(ch * sy), 1, ih);
  int ox = static_cast<int>((left - x) * sx), oy = static_cast<int>((top - y) * sy);
  if (ox + pw > iw) ox = iw - pw;
  if (oy + ph > ih) oy = ih - ph;
  if (ox < 0 || oy < 0) return 0;
  if (out->clippedPos) *out->clippedPos = {static_cast<LONG>(left), static_cast<LONG>(top)};
  if (out->visibleSize) *out->visibleSize = {cw, ch};
  if (!sourceHeader) return 1;

  BITMAPINFOHEADER* partHeader = nullptr;
  BYTE* partBits = nullptr;
  if (!CutOut(sourceHeader, sourceBits, {ox, oy, ox + pw, oy + ph}, filter, &partHeader,
              &partBits)) {
    return 0;
  }
  const BITMAPINFOHEADER* use = partHeader ? partHeader : sourceHeader;
  const BYTE* useBits = partHeader ? partBits : sourceBits;
  bool ok = true;
  if (out->printHeader && out->printBits) {
    ok = Alloc24(cw, ch, out->printHeader, out->printBits);
    if (ok && cw < pw && ch < ph) {
      ok = DIB_ZoomFilter(progress, ZOOMFILTER_MODE_MITCHELL, use, useBits, *out->printHeader,
                          *out->printBits) > 0;
    } else if (ok) {
      ok = DIB_Zoom(progress, use, useBits, highQuality ? ZOOMMETHOD_BILINEAR : ZOOMMETHOD_NEAREST,
                    *out->printHeader, *out->printBits) > 0;
    }
  }
  if (ok && out->cropHeader && out->cropBits) {
    *out->cropHeader = partHeader;
    *out->cropBits = partBits;
  } else {
    DIB_Free(partHeader, partBits);
  }
  if (!ok) {
    Clear(out);
    return 0;
  }
  return 1;
}
