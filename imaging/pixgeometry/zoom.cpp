// The zoom dispatcher DIB_Zoom with its own nearest-neighbour palette loops and maximum
// loops, the nearest-neighbour and bilinear kernels, and the checks and start shared by all
// the zoom kernels.
#include <algorithm>
#include <cstring>

#include "geometry_internal.h"
#include "pixcore.h"
#include "uikit.h"

using namespace pixgeometry;

namespace {

// Blue, green, red of pixel x of a row of any accepted depth.
inline const BYTE* PixelBGR(const BYTE* row, int x, int depth, const BYTE* palette) {
  // Both returns point at bytes in blue, green, red order, since a palette entry is four bytes
  // wide and starts with them. Any depth but 24 is read as an index depth, so callers must rule
  // out 32-bit rows first.
  if (depth == 24) return row + static_cast<int64_t>(x) * 3;
  return palette + 4 * pixview::Index(row, x, depth);
}

// Every destination column's nearest source column.
bool NearestColumns(int srcWidth, int dstWidth, int** out) {
  // The output pointer is written only on success; on failure the caller's pointer keeps its old
  // value.
  int* columns = nullptr;
  if (!AllocArray(nullptr, dstWidth, &columns)) return false;
  const double rx = static_cast<double>(srcWidth) / dstWidth;
  for (int x = 0; x < dstWidth; ++x) columns[x] = NearestIndex(x, rx, srcWidth);
  *out = columns;
  return true;
}

// DIB_Zoom's own loops: nearest neighbour into a palette destination, or the maximum of
// four neighbours into a 24-bit destination.
int ZoomOwnLoops(HWND hwnd, const BITMAPINFOHEADER* srcHeader, const BYTE* srcBits, bool maximum,
                 const BITMAPINFOHEADER* dstHeader, BYTE* dstBits) {
  Progress progress;
  // Registration comes before any other work, and its failure is the one case reported as
  // DIBERR_RESOURCE.
  if (!progress.Register(hwnd)) {
    DIB_SetLastError(DIBERR_RESOURCE);
    return 0;
  }
  RowTable src, dst;
  if (!src.Make(srcHeader, srcBits) || !dst.Make(dstHeader, dstBits)) {
    DIB_SetLastError(DIBERR_NONE);
    return 0;
  }
  const int sw = srcHeader->biWidth, sh = srcHeader->biHeight;
  const int dw = dstHeader->biWidth, dh = dstHeader->biHeight;
  const int sd = srcHeader->biBitCount, dd = dstHeader->biBitCount;
  const double rx = static_cast<double>(sw) / dw;
  const double ry = static_cast<double>(sh) / dh;
  if (!progress.Open(dh)) {
    DIB_SetLastError(DIBERR_CANCELLED);
    return 0;
  }

  if (maximum) {
    // DIB_Zoom sends every destination depth here for the maximum method, so the depth pair is
    // checked here: only a 24-bit destination passes, and a 32-bit source is refused because
    // PixelBGR would take it for palette indices.
    if (dd != 24 || (sd != 24 && sd != 8 && sd != 4 && sd != 1)) {
      DIB_SetLastError(DIBERR_NONE);
      return 0;
    }
    const BYTE* palette = PaletteOf(srcHeader);
    for (int y = 0; y < dh; ++y) {
      const double fy = y * ry;
      // The upper row is the truncated position and the lower row the next one, or the same one at
      // the bottom edge. With 4 source rows onto 8, ry is 0.5; y = 7 gives fy = 3.5, y0 = 3, and
      // y1 = 4 falls back to 3.
      const int y0 = std::min(static_cast<int>(fy), sh - 1);
      int y1 = static_cast<int>(fy + 1);
      if (y1 >= sh) y1 = y0;
      const BYTE* r0 = src[y0];
      const BYTE* r1 = src[y1];
      BYTE* out = dst[y];
      for (int x = 0; x < dw; ++x, out += 3) {
        const double fx = x * rx;
        // Only two adjacent columns are looked at, whatever the ratio: shrinking by 4 reads
        // columns 0 and 1, then 4 and 5, and skips those between.
        const int x0 = std::min(static_cast<int>(fx), sw - 1);
        int x1 = static_cast<int>(fx + 1);
        if (x1 >= sw) x1 = x0;
        const BYTE* p[4] = {PixelBGR(r0, x0, sd, palette), PixelBGR(r0, x1, sd, palette),
                            PixelBGR(r1, x0, sd, palette), PixelBGR(r1, x1, sd, palette)};
        for (int c = 0; c < 3; ++c) {
          // The maximum is taken per channel, so the result can be a colour none of the four
          // pixels has: (10, 200, 0) and (90, 20, 5) give (90, 200, 5).
          out[c] = std::max(std::max(p[0][c], p[1][c]), std::max(p[2][c], p[3][c]));
        }
      }
      if (!progress.Row()) {
        DIB_SetLastError(DIBERR_CANCELLED);
        return 0;
      }
    }
    return 1;
  }

  // Nearest neighbour into 1, 4 or 8 bits: only these pairs are done; the others write
  // nothing and leave the last error alone.
  const bool supported =
      (dd == 8 && (sd == 8 || sd == 4 || sd == 1)) || (dd == 4 && sd == 4) || (dd == 1 && sd == 1);
  if (!supported) return 0;
  for (int y = 0; y < dh; ++y) {
    const BYTE* in = src[NearestIndex(y, ry, sh)];
    BYTE* out = dst[y];
    for (int x = 0; x < dw; ++x) {
      // Indices are carried over with no colour matching, so the picture keeps its colours only if
      // the destination's colour table has the same entries in the same places as the source's.
      const int index = pixview::Index(in, NearestIndex(x, rx, sw), sd);
      if (dd == 8) {
        out[x] = static_cast<BYTE>(index);
      } else if (dd == 4) {
        // The even pixel assigns the whole byte, which clears its old contents; the odd pixel then
        // ORs in the low half. Indices 3 and 10 give 0x30, then 0x3A. This relies on x running
        // upwards from an even start.
        if ((x & 1) == 0) {
          out[x >> 1] = static_cast<BYTE>(index << 4);
        } else {
          out[x >> 1] = static_cast<BYTE>(out[x >> 1] | index);
        }
      } else {
        // The leftmost pixel of a byte is its top bit: x = 10 goes to byte 1, bit 5. Bit 7 comes
        // first and assigns, wiping the old byte, so the later bits can be ORed in.
        const int bit = 7 - (x & 7);
        if (bit == 7) {
          out[x >> 3] = static_cast<BYTE>(index << 7);
        } else {
          out[x >> 3] = static_cast<BYTE>(out[x >> 3] | (index << bit));
        }
      }
    }
    if (!progress.Row()) {
      DIB_SetLastError(DIBERR_CANCELLED);
      return 0;
    }
  }
  return 1;
}

// One bilinear column tap.
struct BilinearTap {
  // Palette sources look their samples up by this column, because a byte offset can't tell apart
  // the pixels packed into one byte.
  int x0;
  double fx;
  double fx1;  // 1 - fx
  int left;    // byte offset of the left sample in a source row
  int right;   // byte offset of the right sample
};

// Gives the byte that holds pixel x, dropping the position inside it: x = 5 gives 15 at 24 bits
// but 2 at 4 bits.
inline int TapOffset(int x, int depth) {
  switch (depth) {
    case 24:
      return x * 3;
    case 8:
      return x;
    case 4:
      return x / 2;
    default:
      return x / 8;
  }
}

// Eight bilinear output bytes from two horizontally blended rows. A weighted sum of equal
// samples can land a hair below the integer in double precision; the small bias keeps a flat
// area at its own value. Eight at a time so that the compiler keeps them in vector registers.
inline void BilinearBytes(const double* upper, const double* lower, double fy1, double fy,
                          BYTE out[8]) {
  double v[8];
  int n[8];
  for (int k = 0; k < 8; ++k) v[k] = upper[k] * fy1 + lower[k] * fy + 1e-7;
  // The clamp also takes back the bias on full white, where 255 + 1e-7 returns to 255.
  for (int k = 0; k < 8; ++k) v[k] = v[k] < 0.0 ? 0.0 : v[k] > 255.0 ? 255.0 : v[k];
  // The conversion truncates, so 99.6 becomes 99.
  for (int k = 0; k < 8; ++k) n[k] = static_cast<int>(v[k]);
  for (int k = 0; k < 8; ++k) out[k] = static_cast<BYTE>(n[k]);
}

}  // namespace

namespace pixgeometry {

// Stricter than the check in DIB_Zoom: the destination must be 24-bit and a 32-bit source is
// refused.
bool KernelArgsOk(const BITMAPINFOHEADER* srcHeader, const BYTE* srcBits,
                  const BITMAPINFOHEADER* dstHeader, const BYTE* dstBits) {
  return HeaderOk(srcHeader, {1, 4, 8, 24}) && srcBits != nullptr && HeaderOk(dstHeader, {24}) &&
         dstBits != nullptr;
}

// Leaves progress registered but not opened, so the caller can allocate its tables first and must
// call Open itself before the first Row.
bool KernelStart(Progress* progress, HWND hwnd, const BITMAPINFOHEADER* srcHeader,
                 const BYTE* srcBits, const BITMAPINFOHEADER* dstHeader, const BYTE* dstBits,
                 RowTable* src, RowTable* dst) {
  if (!progress->Register(hwnd)) {
    DIB_SetLastError(DIBERR_RESOURCE);
    return false;
  }
  // The short-circuit order matters: the row tables are built from the headers only after these
  // have passed the check.
  if (!KernelArgsOk(srcHeader, srcBits, dstHeader, dstBits) || !src->Make(srcHeader, srcBits) ||
      !dst->Make(dstHeader, dstBits)) {
    DIB_SetLastError(DIBERR_NONE);
    return false;
  }
  return true;
}

// Unlike KernelStart, this also opens the progress and builds no row tables; the passes that
// follow make their own.
bool TwoPassStart(Progress* progress, HWND hwnd, const BITMAPINFOHEADER* srcHeader,
                  const BYTE* srcBits, const BITMAPINFOHEADER* dstHeader, const BYTE* dstBits) {
  if (!progress->Register(hwnd)) {
    DIB_SetLastError(DIBERR_RESOURCE);
    return false;
  }
  if (!KernelArgsOk(srcHeader, srcBits, dstHeader, dstBits)) {
    DIB_SetLastError(DIBERR_NONE);
    return false;
  }
  if (!progress->Open(dstHeader->biHeight)) {
    DIB_SetLastError(DIBERR_CANCELLED);
    return false;
  }
  return true;
}

}  // namespace pixgeometry

// Returns 1 when all rows are written, and 0 with the last error set otherwise.
int kqImgZoom_NN(HWND hwnd, const BITMAPINFOHEADER* srcHeader, const BYTE* srcBits,
                 const BITMAPINFOHEADER* dstHeader, BYTE* dstBits) {
  Progress progress;
  RowTable src, dst;
  if (!KernelStart(&progress, hwnd, srcHeader, srcBits, dstHeader, dstBits, &src, &dst)) {
    return 0;
  }
  const int sw = srcHeader->biWidth, sh = srcHeader->biHeight;
  const int dw = dstHeader->biWidth, dh = dstHeader->biHeight;
  const int sd = srcHeader->biBitCount;
  // The column mapping is worked out once, before the opening message.
  Block<int> columns;
  if (!NearestColumns(sw, dw, &columns.p)) {
    DIB_SetLastError(DIBERR_NONE);
    return 0;
  }
  if (!progress.Open(dh)) {
    DIB_SetLastError(DIBERR_CANCELLED);
    return 0;
  }
  const double ry = static_cast<double>(sh) / dh;
  const BYTE* palette = PaletteOf(srcHeader);
  for (int y = 0; y < dh; ++y) {
    const BYTE* in = src[NearestIndex(y, ry, sh)];
    BYTE* out = dst[y];
    if (sd == 24) {
      for (int x = 0; x < dw; ++x, out += 3) {
        const BYTE* p = in + static_cast<int64_t>(columns.p[x]) * 3;
        out[0] = p[0];
        out[1] = p[1];
        out[2] = p[2];
      }
    } else {
      for (int x = 0; x < dw; ++x, out += 3) {
        const BYTE* p = palette + 4 * pixview::Index(in, columns.p[x], sd);
        out[0] = p[0];
        out[1] = p[1];
        out[2] = p[2];
      }
    }
    // Rows written before a stop stay in the destination. A stop here reports DIBERR_NONE, while a
    // refused Open reports DIBERR_CANCELLED.
    if (!progress.Row()) {
      DIB_SetLastError(DIBERR_NONE);
      return 0;
    }
  }
  return 1;
}

int kqImgZoom_BL(HWND hwnd, const BITMAPINFOHEADER* srcHeader, const BYTE* srcBits,
                 const BITMAPINFOHEADER* dstHeader, BYTE* dstBits) {
  Progress progress;
  RowTable src, dst;
  if (!KernelStart(&progress, hwnd, srcHeader, srcBits, dstHeader, dstBits, &src, &dst)) {
    return 0;
  }
  const int sw = srcHeader->biWidth, sh = srcHeader->biHeight;
  const int dw = dstHeader->biWidth, dh = dstHeader->biHeight;
  const int sd = srcHeader->biBitCount;
  const double rx = static_cast<double>(sw) / dw;
  const double ry = static_cast<double>(sh) / dh;

  Block<BilinearTap> taps;
  // The horizontal blend of a source row, per output column and channel: each source row is
  // blended once and kept (slot = row parity) for the output rows that share it; 8 spare
  // values after each for the last group of eight.
  Block<double> blended;
  // For dw = 5 a row has 15 values, and the second group of eight reads values 8 to 15, one past
  // the end; the spare values keep that read inside the slot.
  const int64_t slot = int64_t(dw) * 3 + 8;
  if (!AllocArray(nullptr, dw, &taps.p) || !AllocArray(nullptr, 2 * slot, &blended.p)) {
    DIB_SetLastError(DIBERR_NONE);
    return 0;
  }
  // The blend writes only the first 3 * dw values of a slot, so the spare ones need a defined
  // value before BilinearBytes reads them.
  std::fill(blended.p, blended.p + 2 * slot, 0.0);
  for (int x = 0; x < dw; ++x) {
    BilinearTap& t = taps.p[x];
    t.x0 = SourcePosition(x * rx, sw, &t.fx);
    t.fx1 = 1.0 - t.fx;
    t.left = TapOffset(t.x0, sd);
    // At the right edge the left sample serves twice, so the blend there is that pixel's own
    // value.
    t.right = (t.x0 + 1 < sw) ? TapOffset(t.x0 + 1, sd) : t.left;
  }

  if (!progress.Open(dh)) {
    DIB_SetLastError(DIBERR_CANCELLED);
    return 0;
  }
  const BYTE* palette = PaletteOf(srcHeader);
  // -1 matches no source row, so both slots start out empty.
  int blendedRow[2] = {-1, -1};
  // Adjacent rows differ in parity, so fetching y0 + 1 never overwrites the slot just returned for
  // y0. When y0 moves from 0 to 1, row 1 is reused and row 2 replaces row 0.
  auto blend = [&](int sy) {
    double* h = blended.p + slot * (sy & 1);
    if (blendedRow[sy & 1] == sy) return h;
    blendedRow[sy & 1] = sy;
    const BYTE* row = src[sy];
    for (int x = 0; x < dw; ++x) {
      const BilinearTap& tap = taps.p[x];
      const BYTE *p0, *p1;
      if (sd == 24) {
        p0 = row + tap.left;
        p1 = row + tap.right;
      } else {
        p0 = palette + 4 * pixview::Index(row, tap.x0, sd);
        p1 = palette + 4 * pixview::Index(row, tap.x0 + 1 < sw ? tap.x0 + 1 : tap.x0, sd);
      }
      // Kept as unrounded doubles, so precision is cut only once, after the vertical blend.
      for (int c = 0; c < 3; ++c) h[3 * x + c] = p0[c] * tap.fx1 + p1[c] * tap.fx;
    }
    return h;
  };
  for (int y = 0; y < dh; ++y) {
    double fy = 0.0;
    const int y0 = SourcePosition(y * ry, sh, &fy);
    const int y1 = (y0 + 1 < sh) ? y0 + 1 : y0;
    const double fy1 = 1.0 - fy;
    const double* upper = blend(y0);
    const double* lower = blend(y1);
    BYTE* out = dst[y];
    for (int i = 0; i < 3 * dw; i += 8) {
      BYTE b[8];
      BilinearBytes(upper + i, lower + i, fy1, fy, b);
      // The last group may be partial: with dw = 5 it copies 7 bytes, since a full eight would
      // write past the row's pixels.
      std::memcpy(out + i, b, std::min(8, 3 * dw - i));
    }
    if (!progress.Row()) {
      DIB_SetLastError(DIBERR_NONE);
      return 0;
    }
  }
  return 1;
}

int DIB_Zoom(HWND hwnd, const BITMAPINFOHEADER* srcHeader, const BYTE* srcBits, int method,
             const BITMAPINFOHEADER* dstHeader, BYTE* dstBits) {
  // This check only covers what some method might take; each kernel then applies its own narrower
  // depth rules.
  if (!HeaderOk(srcHeader, {1, 4, 8, 24, 32}) || srcBits == nullptr ||
      !HeaderOk(dstHeader, {1, 4, 8, 24, 32}) || dstBits == nullptr) {
    DIB_SetLastError(DIBERR_NONE);
    return 0;
  }
  const int dd = dstHeader->biBitCount;
  const bool trueColour = dd == 24 || dd == 32;
  switch (method) {
    case ZOOMMETHOD_BILINEAR:
    case ZOOMMETHOD_CUBIC:
    case ZOOMMETHOD_CUBICPOLY:
      // The interpolating methods produce blended colours, which have no palette index, so palette
      // destinations are turned away.
      if (!trueColour) {
        DIB_SetLastError(DIBERR_NONE);
        return 0;
      }
      if (method == ZOOMMETHOD_BILINEAR) {
        return kqImgZoom_BL(hwnd, srcHeader, srcBits, dstHeader, dstBits);
      }
      if (method == ZOOMMETHOD_CUBIC) {
        return kqImgZoom_CC2(hwnd, srcHeader, srcBits, dstHeader, dstBits);
      }
      return kqImgZoom_CU(hwnd, srcHeader, srcBits, dstHeader, dstBits);
    case ZOOMMETHOD_MAXIMUM:
      return ZoomOwnLoops(hwnd, srcHeader, srcBits, true, dstHeader, dstBits);
    // Any method value not named above is treated as nearest neighbour; the destination depth
    // picks the kernel or the palette loops.
    default:
      if (trueColour) return kqImgZoom_NN(hwnd, srcHeader, srcBits, dstHeader, dstBits);
      return ZoomOwnLoops(hwnd, srcHeader, srcBits, false, dstHeader, dstBits);
  }
}
