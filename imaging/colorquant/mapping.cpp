// Working images and row tables of the quantizers.
#include "quant_internal.h"

namespace colorquant {

// Gives a quantizer one uniform view of source and destination whatever depths the caller uses.
// Prepare vets the depths, then runs Begin, TakeSource, TakeDestination and MakeRows in that
// order, since the row tables need the final bits, depths and sizes. An image already at the
// working depth is used in place, otherwise MakeWorking converts it into a WorkImage. Finish must
// come last, because until then a converted destination exists only in the working copy.
bool MakeWorking(const BITMAPINFOHEADER* src, const BYTE* srcBits, int bitCount, WorkImage& work) {
  BITMAPINFOHEADER t;
  if (!DIB_GetHeader(src, &t)) return false;
  t.biBitCount = static_cast<WORD>(bitCount);
  t.biClrUsed = 0;
  if (!DIB_Alloc(&t, 0, &work.header, &work.bits)) return false;
  return DIB_ConvertBuff(src, srcBits, work.header, work.bits) != 0;
}

// The destination may be larger than the source but not smaller, so loops over the source's width
// and height stay inside both images.
bool QuantFrame::Begin(const BITMAPINFOHEADER* sh, BITMAPINFOHEADER* dh, BYTE* db) {
  if (sh->biWidth < 1 || sh->biHeight < 1 || dh->biWidth < 1 || dh->biHeight < 1) return false;
  if (dh->biWidth < sh->biWidth || dh->biHeight < sh->biHeight) return false;
  if (TooLarge(sh) || TooLarge(dh)) return false;
  width = sh->biWidth;
  height = sh->biHeight;
  callerDst = dh;
  callerDstBits = db;
  callerDstDepth = dh->biBitCount;
  return true;
}

bool QuantFrame::TakeSource(const BITMAPINFOHEADER* sh, const BYTE* sb, int bitCount) {
  if (sh->biBitCount == bitCount) {
    src = sh;
    srcBits = sb;
    return true;
  }
  if (!MakeWorking(sh, sb, bitCount, srcWork)) return false;
  src = srcWork.header;
  srcBits = srcWork.bits;
  return true;
}

bool QuantFrame::TakeDestination(int bitCount) {
  if (callerDstDepth == bitCount) {
    dst = callerDst;
    dstBits = callerDstBits;
  } else {
    if (!MakeWorking(callerDst, callerDstBits, bitCount, dstWork)) return false;
    dst = dstWork.header;
    dstBits = dstWork.bits;
  }
  dstDepth = dst->biBitCount;
  return true;
}

void QuantFrame::MakeRows() {
  srcRows.resize(static_cast<size_t>(height));
  dstRows.resize(static_cast<size_t>(height));
  const int64_t ss = pixview::RowBytes(src->biBitCount, width);
  const int64_t ds = pixview::RowBytes(dstDepth, dst->biWidth);
  for (int i = 0; i < height; ++i) {
    // Rows are stored bottom-up, so with height 3 entry 0 points at stored row 2. The destination
    // also counts from the source's height, which puts the picture in the lowest rows of a taller
    // destination.
    srcRows[static_cast<size_t>(i)] = srcBits + (height - 1 - i) * ss;
    dstRows[static_cast<size_t>(i)] = dstBits + (height - 1 - i) * ds;
  }
}

bool QuantFrame::Finish() {
  // Without a working copy the pixels went straight into the caller's bits and nothing is left to
  // convert.
  if (dstWork.header == nullptr) return true;
  return DIB_ConvertBuff(dstWork.header, dstWork.bits, callerDst, callerDstBits) != 0;
}

bool Mapping::Prepare(const BITMAPINFOHEADER* sh, const BYTE* sb, BITMAPINFOHEADER* dh, BYTE* db) {
  if (sh == nullptr || sb == nullptr || dh == nullptr || db == nullptr) return false;
  const int s = sh->biBitCount;
  const int d = dh->biBitCount;
  if (s != 4 && s != 8 && s != 24 && s != 32) return false;
  if (d != 1 && d != 4 && d != 8 && d != 24 && d != 32) return false;
  if (!Begin(sh, dh, db)) return false;
  // A 4-bit source is worked on as 8 bits, 32 bits as 24; a 1- or 4-bit destination as 8
  // bits, 32 bits as 24.
  if (!TakeSource(sh, sb, s == 4 ? 8 : s == 32 ? 24 : s)) return false;
  if (!TakeDestination(d == 1 || d == 4 ? 8 : d == 32 ? 24 : d)) return false;
  srcDepth = src->biBitCount;
  if (srcDepth == 8) {
    // The table follows the 40-byte header, and each entry is stored blue, green, red, reserved.
    const BYTE* t = reinterpret_cast<const BYTE*>(src) + 40;
    for (int i = 0; i < 256; ++i) {
      srcPalette[0][i] = t[4 * i + 2];
      srcPalette[1][i] = t[4 * i + 1];
      srcPalette[2][i] = t[4 * i + 0];
    }
  }
  MakeRows();
  return true;
}

}  // namespace colorquant
