// Argument checks, working images and row tables of the NeuQuant and octree quantizers.
#include "quant_true.h"

#include <cstring>

namespace colorquant {

bool TrueColourJob::Prepare(const BITMAPINFOHEADER* sh, const BYTE* sb, BITMAPINFOHEADER* dh,
                            BYTE* db) {
  if (sh == nullptr || sb == nullptr || dh == nullptr || db == nullptr) return false;
  const int s = sh->biBitCount;
  const int d = dh->biBitCount;
  if (d != 4 && d != 8 && d != 24) return false;
  if (s != 1 && s != 4 && s != 8 && s != 24) return false;
  if (sh->biWidth < 1 || sh->biHeight < 1 || dh->biWidth < 1 || dh->biHeight < 1) return false;
  // The source's width x height is written into the destination.
  if (dh->biWidth < sh->biWidth || dh->biHeight < sh->biHeight) return false;
  if (TooLarge(sh) || TooLarge(dh)) return false;

  width = sh->biWidth;
  height = sh->biHeight;
  callerDst = dh;
  callerDstBits = db;
  callerDstDepth = d;
  const BITMAPINFOHEADER* src = sh;
  if (s != 24) {
    if (!MakeWorking(sh, sb, 24, srcWork)) return false;
    src = srcWork.header;
    sb = srcWork.bits;
  }
  srcBits = sb;
  if (d == 4) {
    if (!MakeWorking(dh, db, 8, dstWork)) return false;
    dst = dstWork.header;
    dstBits = dstWork.bits;
  } else {
    dst = dh;
    dstBits = db;
  }
  dstDepth = dst->biBitCount;
  srcRows.resize(static_cast<size_t>(height));
  dstRows.resize(static_cast<size_t>(height));
  const int64_t ss = StrideOf(24, src->biWidth);
  const int64_t ds = StrideOf(dstDepth, dst->biWidth);
  for (int i = 0; i < height; ++i) {
    srcRows[static_cast<size_t>(i)] = srcBits + (height - 1 - i) * ss;
    dstRows[static_cast<size_t>(i)] = dstBits + (height - 1 - i) * ds;
  }
  return true;
}

void TrueColourJob::SetTable(const BYTE (*rgb)[3], int n) {
  if (dstDepth != 8) return;
  BYTE* t = reinterpret_cast<BYTE*>(dst) + 40;
  std::memset(t, 0, 256 * 4);
  for (int i = 0; i < n; ++i) {
    t[4 * i + 0] = rgb[i][2];
    t[4 * i + 1] = rgb[i][1];
    t[4 * i + 2] = rgb[i][0];
  }
}

bool TrueColourJob::Finish() {
  if (dstWork.header == nullptr) return true;
  return DIB_ConvertBuff(dstWork.header, dstWork.bits, callerDst, callerDstBits) != 0;
}

}  // namespace colorquant
