// Working images and row tables of the quantizers.
#include "quant_internal.h"

namespace colorquant {

bool MakeWorking(const BITMAPINFOHEADER* src, const BYTE* srcBits, int bitCount,
                 WorkImage& work) {
  BITMAPINFOHEADER t;
  if (!DIB_GetHeader(src, &t)) return false;
  t.biBitCount = static_cast<WORD>(bitCount);
  t.biClrUsed = 0;
  if (!DIB_Alloc(&t, 0, &work.header, &work.bits)) return false;
  return DIB_ConvertBuff(src, srcBits, work.header, work.bits) != 0;
}

bool Mapping::Prepare(const BITMAPINFOHEADER* sh, const BYTE* sb, BITMAPINFOHEADER* dh,
                      BYTE* db) {
  if (sh == nullptr || sb == nullptr || dh == nullptr || db == nullptr) return false;
  const int s = sh->biBitCount;
  const int d = dh->biBitCount;
  if (s != 4 && s != 8 && s != 24 && s != 32) return false;
  if (d != 1 && d != 4 && d != 8 && d != 24 && d != 32) return false;
  // Bottom-up images only; a destination smaller than the source is refused, since the
  // source's width x height is written.
  if (sh->biWidth < 1 || sh->biHeight < 1 || dh->biWidth < 1 || dh->biHeight < 1) return false;
  if (dh->biWidth < sh->biWidth || dh->biHeight < sh->biHeight) return false;
  if (TooLarge(sh) || TooLarge(dh)) return false;

  width = sh->biWidth;
  height = sh->biHeight;
  callerDst = dh;
  callerDstBits = db;
  callerDstDepth = d;
  if (s == 4 || s == 32) {
    if (!MakeWorking(sh, sb, s == 4 ? 8 : 24, srcWork)) return false;
    src = srcWork.header;
    srcBits = srcWork.bits;
  } else {
    src = sh;
    srcBits = sb;
  }
  if (d == 1 || d == 4 || d == 32) {
    if (!MakeWorking(dh, db, d == 32 ? 24 : 8, dstWork)) return false;
    dst = dstWork.header;
    dstBits = dstWork.bits;
  } else {
    dst = dh;
    dstBits = db;
  }
  srcDepth = src->biBitCount;
  dstDepth = dst->biBitCount;
  if (srcDepth == 8) {
    const BYTE* t = reinterpret_cast<const BYTE*>(src) + 40;
    for (int i = 0; i < 256; ++i) {
      srcPalette[0][i] = t[4 * i + 2];
      srcPalette[1][i] = t[4 * i + 1];
      srcPalette[2][i] = t[4 * i + 0];
    }
  }
  srcRows.resize(static_cast<size_t>(height));
  dstRows.resize(static_cast<size_t>(height));
  const int64_t ss = StrideOf(srcDepth, width);
  const int64_t ds = StrideOf(dstDepth, dst->biWidth);
  for (int i = 0; i < height; ++i) {
    srcRows[static_cast<size_t>(i)] = srcBits + (height - 1 - i) * ss;
    dstRows[static_cast<size_t>(i)] = dstBits + (height - 1 - i) * ds;
  }
  return true;
}

bool Mapping::Finish() {
  if (dstWork.header == nullptr) return true;
  return DIB_ConvertBuff(dstWork.header, dstWork.bits, callerDst, callerDstBits) != 0;
}

}  // namespace colorquant
