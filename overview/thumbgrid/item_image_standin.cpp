// STAND-IN for kqImageOV_GetItemImage of the album and item side until it is linked into this
// library (a weak definition its strong one replaces): the item's loaded thumbnail, copied,
// and for GIF reduced to 256 colours; never a transparent index.
#include <string.h>

#include "pixcore.h"
#include "pixops.h"
#include "thumbgrid.h"

PF_EXTERN_C PF_API __attribute__((weak)) int kqImageOV_GetItemImage(OverviewItem* item, int type,
                                                                    COLORREF,
                                                                    BITMAPINFOHEADER** header,
                                                                    BYTE** bits,
                                                                    int* transparentIndex) {
  if (!header || !bits) return 0;
  *header = nullptr;
  *bits = nullptr;
  if (transparentIndex) *transparentIndex = -1;
  if (!item || !item->thumb || !item->thumbBitsPtr) return 0;
  const BITMAPINFOHEADER* source = item->thumb;
  const bool reduce = type == IMGTYPE_GIF && source->biBitCount > 8;
  BITMAPINFOHEADER shape{};
  if (DIB_GetHeader(source, &shape) <= 0) return 0;
  if (reduce) {
    shape.biBitCount = 8;
    shape.biClrUsed = shape.biClrImportant = 0;
  }
  if (DIB_Alloc(reduce ? &shape : source, 0, header, bits) <= 0) return 0;
  const bool done =
      reduce
          ? DIB_Convert(source, item->thumbBitsPtr, QUANTIZE_OPTIMAL_FS, 256, 0, 0, nullptr,
                        nullptr, *header, *bits) >= 0
          : (memcpy(*bits, item->thumbBitsPtr,
                    static_cast<size_t>(DIB_GetLineLength(source, 0)) * std::abs(source->biHeight)),
             true);
  if (reduce) (*header)->biClrUsed = (*header)->biClrImportant = 0;
  if (!done) {
    DIB_Free(*header, *bits);
    *header = nullptr;
    *bits = nullptr;
  }
  return done ? 1 : 0;
}
