// The masked blit and palette copies with a transparent entry.
#include <cstring>

#include "pixops_internal.h"

using namespace pixops;

// Copies pixels between pictures while leaving out those that match a key, and builds palette
// images with a transparent entry. The blit walks the source from its origin, clips against both
// pictures, tests each pixel against the mask and then writes a colour or a bare index. The index
// image works on a private copy, which goes through the thumbnail pipeline at natural size and is
// then handed to the caller.
PF_EXTERN_C PF_API int DIB_MaskBitBlt(int x0, int y0, int width, int height,
                                      const BITMAPINFOHEADER* dstHeader, BYTE* dstBits,
                                      const BITMAPINFOHEADER* srcHeader, const BYTE* srcBits,
                                      int keyMode, const DWORD* key,
                                      const BITMAPINFOHEADER* maskHeader, const BYTE* maskBits) {
  if (dstHeader == nullptr || dstBits == nullptr || srcHeader == nullptr || srcBits == nullptr)
    return 0;
  if (key != nullptr && maskHeader != nullptr && maskBits == nullptr) return 0;
  // With a key but no mask, the source serves as its own mask.
  if (key != nullptr && maskHeader == nullptr) {
    maskHeader = srcHeader;
    maskBits = srcBits;
  }
  BITMAPINFOHEADER sh, dh, mh;
  pixview::View s, d, m;
  if (!DIB_GetHeader(srcHeader, &sh) || !DIB_GetHeader(dstHeader, &dh) || !s.Open(&sh, srcBits) ||
      !d.Open(&dh, dstBits))
    return 0;
  // The colour tables are read where the callers' headers keep them.
  s.table = DIB_GetColorTable(srcHeader, nullptr, nullptr);
  if (key != nullptr) {
    if (!DIB_GetHeader(maskHeader, &mh) || !m.Open(&mh, maskBits)) return 0;
    m.table = DIB_GetColorTable(maskHeader, nullptr, nullptr);
  }
  // Zero asks for the full source extent; the loops still clip it to the destination.
  if (width == 0) width = s.width;
  if (height == 0) height = s.height;
  // Palette destinations receive raw indices with no colour matching, so both depths must be
  // equal.
  if (d.depth < 24 && d.depth != s.depth) return 0;
  // Core headers are followed by 3-byte colour entries, the other headers by 4-byte ones.
  const int srcEntry = srcHeader->biSize == sizeof(BITMAPCOREHEADER) ? 3 : 4;
  const int maskEntry =
      maskHeader != nullptr && maskHeader->biSize == sizeof(BITMAPCOREHEADER) ? 3 : 4;
  // In mode 0 the key is a palette index and must lie within the mask's table. In other modes it
  // is a colour with blue in the low byte, so 0x00FF0000 matches pure red.
  if (key != nullptr && keyMode == 0 && (m.depth > 8 || *key >= DWORD(m.Entries()))) return 0;

  int result = 1;
  for (int64_t y = 0; y < height && y < s.height && y + y0 < d.height; ++y) {
    // With y0 = -2, source rows 0 and 1 are skipped and row 2 lands on destination row 0.
    if (y + y0 < 0) continue;
    const BYTE* in = s.Row(static_cast<int>(y));
    BYTE* out = d.Row(static_cast<int>(y + y0));
    for (int64_t x = 0; x < width && x < s.width && x + x0 < d.width; ++x) {
      if (x + x0 < 0) continue;
      const int sx = static_cast<int>(x), dx = static_cast<int>(x + x0);
      // Pixels beyond the mask's edges are copied without a key test.
      if (key != nullptr && y < m.height && x < m.width) {
        const BYTE* mrow = m.Row(static_cast<int>(y));
        bool skip;
        if (keyMode == 0) {
          skip = DWORD(m.Index(mrow, sx)) == *key;
        } else if (m.depth == 1 || m.depth == 4 || m.depth == 8 || m.depth == 24) {
          const BYTE* c = m.depth == 24 ? mrow + 3 * sx : m.table + maskEntry * m.Index(mrow, sx);
          skip = c[0] == (*key & 0xFF) && c[1] == ((*key >> 8) & 0xFF) &&
                 c[2] == ((*key >> 16) & 0xFF);
        } else {
          result = 0;
          break;
        }
        if (skip) continue;
      }
      if (d.depth == 24) {
        const BYTE* c;
        if (s.depth == 24)
          c = in + 3 * sx;
        else if (s.depth <= 8)
          c = s.table + srcEntry * s.Index(in, sx);
        else {
          result = 0;
          break;
        }
        std::memcpy(out + 3 * dx, c, 3);
      } else if (d.depth <= 8) {
        pixview::PutIndex(out, dx, d.depth, s.Index(in, sx));
      } else {
        result = 0;
        break;
      }
    }
  }
  return result;
}

PF_EXTERN_C PF_API int DIB_GetIndexImage(const BITMAPINFOHEADER* header, const BYTE* bits,
                                         const BITMAPINFOHEADER* templateHeader,
                                         const BYTE* templateBits, int depth,
                                         COLORREF transparentColour, BITMAPINFOHEADER** outHeader,
                                         BYTE** outBits, int* transparentIndex) try {
  // Outputs are cleared before any check, so an early failure leaves null pointers and index -1.
  if (outHeader != nullptr) *outHeader = nullptr;
  if (outBits != nullptr) *outBits = nullptr;
  if (transparentIndex != nullptr) *transparentIndex = -1;
  BITMAPINFOHEADER h;
  if (bits == nullptr || outHeader == nullptr || outBits == nullptr || !DIB_GetHeader(header, &h))
    return 0;
  Pic copy;
  if (templateHeader != nullptr && templateBits != nullptr) {
    if (!DIB_ConvertBitCount1(header, bits, 32, &copy.h, &copy.b)) return 0;
    DIB_OverlapTransparentColor(templateHeader, templateBits, copy.h, copy.b, 0);
  } else if (!DIB_ConvertBitCount1(header, bits, h.biBitCount, &copy.h, &copy.b)) {
    return 0;
  }
  // The pipeline takes the copy by reference and may replace it, so the results are read from copy
  // afterwards.
  if (DIB_Thumnail(0, ZOOMSIZE_NATURAL, nullptr, 0, THUMBZOOM_MITCHELL, 1, transparentColour,
                   copy.h->biBitCount, depth, nullptr, &copy.h, &copy.b, nullptr, nullptr) <= 0)
    return 0;
  if (transparentIndex != nullptr) *transparentIndex = DIB_GetAlphaChannelIndex(copy.h);
  *outHeader = copy.h;
  *outBits = copy.b;
  // Ownership has passed to the caller, so copy must let go of the pair before it is destroyed.
  copy.h = nullptr;
  copy.b = nullptr;
  return 1;
}
PF_BOUNDARY(0)
