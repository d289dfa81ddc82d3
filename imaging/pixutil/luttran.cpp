// Moving pixels between DIB buffers while changing them: channel look-up tables, copying into
// a buffer of another size and depth, and a float matrix shown as a grey picture.
#include "pixutil.h"

#include <pixview.h>

#include <cmath>
#include <cstdint>
#include <cstring>

namespace {

using pixview::View;

// A view of a 1-, 4-, 8- or 24-bit image (or a 16-bit one when allowed).
bool OpenView(View* v, const BITMAPINFOHEADER* h, const BYTE* bits, bool allow16) {
  if (!v->Open(h, bits)) return false;
  return v->depth != 32 && (allow16 || v->depth != 16);
}

// The three channel maps of a look-up record (identity where a channel is not selected).
struct ChannelMaps {
  // The record's tables are narrowed to bytes once, so mapping a pixel is three plain look-ups.
  // The table of an unselected channel is never read and may be null; a selected one must hold 256
  // entries.
  BYTE red[256], green[256], blue[256];
  explicit ChannelMaps(const LutRecord* r) {
    const int sel = r->channels & 0xFF;
    for (int v = 0; v < 256; ++v) {
      red[v] = (sel & LUTTRAN_RED) ? static_cast<BYTE>(r->red[v]) : static_cast<BYTE>(v);
      green[v] = (sel & LUTTRAN_GREEN) ? static_cast<BYTE>(r->green[v]) : static_cast<BYTE>(v);
      blue[v] = (sel & LUTTRAN_BLUE) ? static_cast<BYTE>(r->blue[v]) : static_cast<BYTE>(v);
    }
  }
  void Map(const BYTE* bgr, BYTE* out) const {
    // All three inputs are read before any output is written, so out may be the same pixel as bgr.
    const BYTE b = blue[bgr[0]], g = green[bgr[1]], r = red[bgr[2]];
    out[0] = b;
    out[1] = g;
    out[2] = r;
  }
};

}  // namespace

// Applies the channel maps to the pixels of a 24-bit source, or to the colour table of a palette
// source, whose indexes keep their values. The destination may have the same depth or a greater
// one.
PF_EXTERN_C PF_API int DIB_LutTran(HWND, const BITMAPINFOHEADER* srcHeader, const BYTE* srcBits,
                                   const LutRecord* record, BITMAPINFOHEADER* dstHeader,
                                   BYTE* dstBits) {
  // The maps are indexed by every byte value, so no other table length is accepted.
  if (record == nullptr || record->count != 256) return 0;
  const int sel = record->channels & 0xFF;
  if (sel & 8) return 0;
  if (((sel & LUTTRAN_RED) && record->red == nullptr) ||
      ((sel & LUTTRAN_GREEN) && record->green == nullptr) ||
      ((sel & LUTTRAN_BLUE) && record->blue == nullptr))
    return 0;
  View src, dst;
  if (!OpenView(&src, srcHeader, srcBits, false) || srcBits == nullptr) return 0;
  if (!OpenView(&dst, dstHeader, dstBits, false)) return 0;
  // The destination is written with the source's geometry: it must have the source's size.
  if (dst.width != src.width || dst.height != src.height) return 0;
  // At equal depth the destination pixels may be null, but a change of depth needs a buffer for
  // the new layout.
  if (dst.depth != src.depth && dstBits == nullptr) return 0;
  const bool bitsGiven = dstBits != nullptr;
  // Without destination pixels a 24-bit image is mapped in place in the source buffer. For a
  // palette image only the destination's table changes.
  if (!bitsGiven) dst.bits = src.bits;

  const ChannelMaps maps(record);
  // The source table as it was on entry (the destination table may be the same memory).
  RGBQUAD srcTable[256];
  const int srcEntries = src.Entries();
  if (srcEntries > 0) std::memcpy(srcTable, src.table, static_cast<size_t>(srcEntries) * 4);
  // Clears the destination table, then maps the source entries into it. Going from 1 to 8 bits
  // fills entries 0 and 1 and leaves 2 to 255 zero.
  auto writeTable = [&](int dstEntries) {
    std::memset(dst.table, 0, static_cast<size_t>(dstEntries) * 4);
    for (int e = 0; e < srcEntries && e < dstEntries; ++e) {
      BYTE* d = dst.table + 4 * e;
      maps.Map(reinterpret_cast<const BYTE*>(&srcTable[e]), d);
      d[3] = srcTable[e].rgbReserved;
    }
  };

  // Both depths are packed into one decimal number: 8 to 24 bits is 824. Pairs that would lose
  // depth have no case and return 0.
  const int pair = src.depth * 100 + dst.depth;
  switch (pair) {
    case 2424:
      for (int y = 0; y < src.height; ++y) {
        const BYTE* s = src.Row(y);
        BYTE* o = dst.Row(y);
        for (int x = 0; x < src.width; ++x) maps.Map(s + 3 * x, o + 3 * x);
      }
      return 1;
    case 824:
    case 424:
    case 124:
      for (int y = 0; y < src.height; ++y) {
        const BYTE* s = src.Row(y);
        BYTE* o = dst.Row(y);
        for (int x = 0; x < src.width; ++x)
          maps.Map(reinterpret_cast<const BYTE*>(&srcTable[src.Index(s, x)]), o + 3 * x);
      }
      return 1;
    case 808:
    case 404:
    case 101:
      writeTable(dst.Entries());
      // The indexes do not change, so the pixels are copied only when the destination has a buffer
      // of its own.
      if (bitsGiven && dst.bits != src.bits)
        std::memmove(dst.bits, src.bits, static_cast<size_t>(src.stride * src.height));
      return 1;
    case 408:
    case 108:
    case 104:
      writeTable(dst.Entries());
      for (int y = 0; y < src.height; ++y) {
        const BYTE* s = src.Row(y);
        BYTE* o = dst.Row(y);
        for (int x = 0; x < src.width; ++x) pixview::PutIndex(o, x, dst.depth, src.Index(s, x));
      }
      return 1;
    default:
      return 0;
  }
}

// Copies the area common to both images, without scaling, into a buffer of equal or greater depth.
// Destination pixels outside that area end up zero.
PF_EXTERN_C PF_API int DIB_TransformBuff(const BITMAPINFOHEADER* srcHeader, const BYTE* srcBits,
                                         BITMAPINFOHEADER* dstHeader, BYTE* dstBits) {
  if (srcHeader == nullptr || srcBits == nullptr || dstHeader == nullptr || dstBits == nullptr)
    return 0;
  // This must come before the clearing below, which would wipe the source if both were one buffer.
  // The call counts as a success, and nothing is converted.
  if (srcBits == dstBits) return 1;
  View src, dst;
  if (!OpenView(&src, srcHeader, srcBits, true) || !OpenView(&dst, dstHeader, dstBits, false))
    return 0;
  if (dst.depth < src.depth || (src.depth == 16 && dst.depth != 24)) return 0;

  // Spreads the 5-bit values over 0..255 with rounding: 0 gives 0, 16 gives 4095 / 31 = 132 and 31
  // gives 255.
  BYTE expand[32];
  for (int v = 0; v < 32; ++v) expand[v] = static_cast<BYTE>((v * 255 + 15) / 31);

  // With a shared header the table is already in place, and clearing it would destroy the source's
  // colours.
  if (srcHeader != dstHeader && dst.depth <= 8) {
    const int dstEntries = dst.Entries();
    std::memset(dst.table, 0, static_cast<size_t>(dstEntries) * 4);
    const int n = src.Entries() < dstEntries ? src.Entries() : dstEntries;
    std::memmove(dst.table, src.table, static_cast<size_t>(n) * 4);
  }
  std::memset(dst.bits, 0, static_cast<size_t>(dst.stride * dst.height));

  const int rows = src.height < dst.height ? src.height : dst.height;
  const int w = src.width < dst.width ? src.width : dst.width;
  const RGBQUAD* table = reinterpret_cast<const RGBQUAD*>(src.table);
  switch (src.depth * 100 + dst.depth) {
    case 2424:
    case 808:
      // Equal depth and width mean equal strides, so the rows can be moved as one run.
      if (src.width == dst.width) {
        std::memmove(dst.bits, src.bits, static_cast<size_t>(src.stride * rows));
      } else {
        const int64_t n = src.stride < dst.stride ? src.stride : dst.stride;
        for (int y = 0; y < rows; ++y) std::memmove(dst.Row(y), src.Row(y), static_cast<size_t>(n));
      }
      return 1;
    case 404:
    case 101:
      // With different widths the packed pixels go one by one through the loop below, which stops
      // exactly at the common width even in the middle of a byte.
      if (src.width == dst.width) {
        std::memmove(dst.bits, src.bits, static_cast<size_t>(src.stride * rows));
        return 1;
      }
      [[fallthrough]];
    case 408:
    case 108:
    case 104:
      for (int y = 0; y < rows; ++y) {
        const BYTE* s = src.Row(y);
        BYTE* o = dst.Row(y);
        for (int x = 0; x < w; ++x) pixview::PutIndex(o, x, dst.depth, src.Index(s, x));
      }
      return 1;
    case 824:
    case 424:
    case 124:
      for (int y = 0; y < rows; ++y) {
        const BYTE* s = src.Row(y);
        BYTE* o = dst.Row(y);
        for (int x = 0; x < w; ++x) {
          const RGBQUAD& c = table[src.Index(s, x)];
          o[3 * x] = c.rgbBlue;
          o[3 * x + 1] = c.rgbGreen;
          o[3 * x + 2] = c.rgbRed;
        }
      }
      return 1;
    case 1624:
      for (int y = 0; y < rows; ++y) {
        const BYTE* s = src.Row(y);
        BYTE* o = dst.Row(y);
        for (int x = 0; x < w; ++x) {
          // The pixel is a little-endian word with blue in the low five bits, then green, then
          // red; the top bit is ignored. The bytes 00 7C make 0x7C00, which is pure red 255.
          const int v = s[2 * x] | (s[2 * x + 1] << 8);
          o[3 * x] = expand[v & 0x1F];
          o[3 * x + 1] = expand[(v & 0x03E0) >> 5];
          o[3 * x + 2] = expand[(v & 0x7C00) >> 10];
        }
      }
      return 1;
    default:
      return 0;
  }
}

// Shows floats as grey levels, scaled from the range low..high, which may be given in either
// order. The matrix needs a row pointer for each image row and a float for each column; matrix[0]
// goes to the last row of the view.
PF_EXTERN_C PF_API int DIB_FmatrixToBuff(HWND, float low, float high, float** matrix,
                                         const BITMAPINFOHEADER* dstHeader, BYTE* dstBits) {
  if (dstHeader == nullptr || dstBits == nullptr || matrix == nullptr) return 0;
  View dst;
  if (!dst.Open(dstHeader, dstBits) || dst.depth != 24) return 0;
  double lo = low, hi = high;
  if (lo > hi) {
    const double t = lo;
    lo = hi;
    hi = t;
  }
  // Stretches a range that lies on one side of zero until it includes zero: 50..200 becomes 0..200
  // and -200..-50 becomes -200..0. An all-zero range becomes 0..255.
  if (lo == 0 && hi == 0)
    hi = 255;
  else if (lo > 0 && hi > 0)
    lo = 0;
  else if (lo < 0 && hi < 0)
    hi = 0;
  double scale, offset;
  // A range with both signs puts zero at grey 128 and gives the larger side 127 levels. For
  // -50..100 the scale is 1.27, so 100 shows as 255 and -50 as 64.
  if (lo < 0 && 0 < hi) {
    scale = -lo < hi ? 127 / hi : -127 / lo;
    offset = 128;
  } else {
    scale = lo == hi ? 1 : 255 / (hi - lo);
    // Here lo maps to 0 and hi to 255, so in a range of -200..0 the value zero is white.
    offset = -lo * scale;
  }
  for (int i = 0; i < dst.height; ++i) {
    const float* m = matrix[i];
    BYTE* o = dst.Row(dst.height - 1 - i);
    for (int x = 0; x < dst.width; ++x) {
      double v = m[x] * scale + offset;
      // Limited to 0..255; a value that is not a number shows as 0.
      if (!(v >= 0)) v = 0;
      if (v > 255) v = 255;
      // The limits must come before this cast, since converting a double outside the range of BYTE
      // is undefined; the fraction is cut off.
      o[3 * x] = o[3 * x + 1] = o[3 * x + 2] = static_cast<BYTE>(v);
    }
  }
  return 1;
}
