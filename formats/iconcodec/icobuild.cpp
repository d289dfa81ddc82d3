// Building icon images from pictures: the picture centred in an icon made by
// ICO_AllocIconImage, everything around it (and what a mask picture marks) transparent.
#include <algorithm>

#include "icon_internal.h"

using namespace iconcodec;

namespace {

// The checked inputs of one build.
struct Build {
  const BITMAPINFOHEADER* src;
  const BYTE* bits;
  IconImage* icon;
  int w, h, iw, ih, depth;
  int64_t srcRow, iconRow, maskRow;
  BYTE level;      // background level, 255 white or 0 black
  int background;  // palette index of the background colour
  RGBQUAD table[256];
};

// Checks the arguments (depth 1, 4, 8 or 24, the icon's own depth, at least the picture's size,
// all three icon pointers): false refuses.
bool Prepare(const BITMAPINFOHEADER* header, const BYTE* bits, int backgroundFlag, IconImage* icon,
             Build* b) {
  if (header == nullptr || bits == nullptr || icon == nullptr || icon->header == nullptr ||
      icon->colorBits == nullptr || icon->maskBits == nullptr)
    return false;
  const int depth = header->biBitCount;
  if ((depth != 1 && depth != 4 && depth != 8 && depth != 24) || header->biWidth < 1 ||
      header->biHeight < 1 || icon->header->biBitCount != depth ||
      header->biWidth > icon->header->biWidth || header->biHeight > icon->header->biHeight)
    return false;
  *b = Build{header,
             bits,
             icon,
             header->biWidth,
             header->biHeight,
             icon->header->biWidth,
             icon->header->biHeight,
             depth};
  b->srcRow = ColourRowBytes(b->w, depth);
  b->iconRow = ColourRowBytes(b->iw, depth);
  b->maskRow = MaskRowBytes(b->iw);
  b->level = backgroundFlag ? 0 : 255;
  b->background = 0;
  if (depth <= 8 && !ReadTable(header, b->table)) return false;
  return true;
}

// The palette index of the background level in the picture's table: false when there is none.
bool FindBackground(Build* b) {
  if (b->depth > 8) return true;
  for (int i = 0; i < (1 << b->depth); ++i) {
    const RGBQUAD& q = b->table[i];
    if (q.rgbRed == b->level && q.rgbGreen == b->level && q.rgbBlue == b->level) {
      b->background = i;
      return true;
    }
  }
  return false;
}

// Fills the icon pixel by pixel; `transparent(x, y)` tells picture pixels to leave out.
template <class Transparent>
void Place(const Build& b, Transparent&& transparent) {
  const int ox = (b.iw - b.w) / 2, oy = (b.ih - b.h) / 2;
  for (int y = 0; y < b.ih; ++y) {
    BYTE* row = RowFromTop(b.icon->colorBits, b.iconRow, b.ih, y);
    BYTE* mask = RowFromTop(b.icon->maskBits, b.maskRow, b.ih, y);
    std::fill(mask, mask + b.maskRow, 0);
    for (int x = 0; x < b.iw; ++x) {
      const bool inside = x >= ox && x < ox + b.w && y >= oy && y < oy + b.h;
      const bool shown = inside && !transparent(x - ox, y - oy);
      if (!shown) mask[x >> 3] |= BYTE(0x80 >> (x & 7));
      if (b.depth == 24) {
        BYTE* p = row + 3 * x;
        if (shown) {
          std::copy_n(RowFromTop(b.bits, b.srcRow, b.h, y - oy) + 3 * (x - ox), 3, p);
        } else {
          std::fill(p, p + 3, b.level);
        }
      } else {
        SetIndexAt(row, b.depth, x,
                   shown ? IndexAt(RowFromTop(b.bits, b.srcRow, b.h, y - oy), b.depth, x - ox)
                         : b.background);
      }
    }
  }
}

// The icon's colour table from the picture's, and the height doubled.
int Finish(const Build& b) {
  if (b.depth <= 8) {
    auto* table = reinterpret_cast<RGBQUAD*>(reinterpret_cast<BYTE*>(b.icon->header) + 40);
    std::copy_n(b.table, 1 << b.depth, table);
  }
  b.icon->header->biHeight *= 2;
  return 1;
}

}  // namespace

PF_EXTERN_C PF_API int ICO_CreateICOFromDIB(const BITMAPINFOHEADER* header, const BYTE* bits,
                                            int background, IconImage* icon) try {
  const pixview::InfoHeader normal(header);
  header = normal.get();
  Build b;
  if (!Prepare(header, bits, background, icon, &b)) return 0;
  if (b.w == b.iw && b.h == b.ih) {
    std::fill_n(icon->maskBits, b.maskRow * b.ih, 0);
    std::copy_n(bits, b.srcRow * b.h, icon->colorBits);
  } else {
    if (!FindBackground(&b)) return 0;
    Place(b, [](int, int) { return false; });
  }
  return Finish(b);
}
PF_BOUNDARY(0)

PF_EXTERN_C PF_API int ICO_CreateICOFromDIBEx(const BITMAPINFOHEADER* header, const BYTE* bits,
                                              int background, IconImage* icon,
                                              const BITMAPINFOHEADER* maskHeader,
                                              const BYTE* maskBits) try {
  if (maskHeader == nullptr || maskBits == nullptr)
    return ICO_CreateICOFromDIB(header, bits, background, icon);
  const pixview::InfoHeader normal(header), normalMask(maskHeader);
  header = normal.get();
  maskHeader = normalMask.get();
  Build b;
  if (!Prepare(header, bits, background, icon, &b)) return 0;
  const int maskDepth = maskHeader->biBitCount;
  RGBQUAD maskTable[256];
  if ((maskDepth != 8 && maskDepth != 24 && maskDepth != 32) || maskHeader->biWidth != b.w ||
      maskHeader->biHeight != b.h || (maskDepth == 8 && !ReadTable(maskHeader, maskTable)) ||
      !FindBackground(&b))
    return 0;
  const int64_t maskRow = DIB_GetLineLength(maskHeader, 0);
  Place(b, [&](int x, int y) {
    const BYTE* p = RowFromTop(maskBits, maskRow, b.h, y);
    if (maskDepth == 8) {
      const RGBQUAD& q = maskTable[p[x]];
      return q.rgbBlue > 128 && q.rgbGreen > 128 && q.rgbRed > 128;
    }
    p += x * (maskDepth / 8);
    return p[0] > 128 && p[1] > 128 && p[2] > 128;
  });
  return Finish(b);
}
PF_BOUNDARY(0)
