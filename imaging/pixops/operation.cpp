// Quarter turns and mirrors into a new picture of the same depth.
#include <cstring>

#include "basekit.h"
#include "pixops_internal.h"

using namespace pixops;

namespace {

// The turns and mirrors.
enum class Map { kRotate90, kRotate180, kRotate270, kLeftRight, kTopBottom };

// A new picture from the normalised source header (sides swapped for quarter turns) carrying
// the source's colour table; false when memory fails.
bool MakeDestination(const BITMAPINFOHEADER* header, bool swapSides, Pic& out) {
  BITMAPINFOHEADER h;
  if (!DIB_GetHeader(header, &h)) return false;
  if (swapSides) kqSwap(4, &h.biWidth, &h.biHeight);
  if (!DIB_Alloc(&h, 0, &out.h, &out.b)) return false;
  int count = 0, size = 0;
  const BYTE* table = DIB_GetColorTableEx(header, &count, &size);
  if (h.biBitCount <= 8 && table != nullptr)
    DIB_SetColorTable(count, size, table, 1, out.h, DIB_GetColorTable(out.h, nullptr, nullptr));
  return true;
}

// Source row and column of destination pixel (row y, column x), affine in both:
// row = r0 + rx * x + ry * y, column = c0 + cx * x + cy * y.
struct Affine {
  int64_t r0, rx, ry, c0, cx, cy;
};

Affine AffineOf(Map map, const pixview::View& s, const pixview::View& d) {
  switch (map) {
    case Map::kRotate90:
      return {d.width - 1, -1, 0, 0, 0, 1};
    case Map::kRotate180:
      return {s.height - 1, 0, -1, s.width - 1, -1, 0};
    case Map::kRotate270:
      return {0, 1, 0, d.height - 1, 0, -1};
    case Map::kLeftRight:
      return {0, 0, 1, s.width - 1, -1, 0};
    default:
      return {s.height - 1, 0, -1, 0, 1, 0};
  }
}

// Whole-byte pixels of B bytes, in square tiles so that a quarter turn reads the source
// rows while they are in the cache.
template <int B>
void TransferBytes(const pixview::View& s, const pixview::View& d, const Affine& a) {
  constexpr int kTile = 32;
  const int64_t base = a.r0 * s.stride + a.c0 * B;
  const int64_t stepX = a.rx * s.stride + a.cx * B, stepY = a.ry * s.stride + a.cy * B;
  for (int ty = 0; ty < d.height; ty += kTile) {
    const int yEnd = ty + kTile < d.height ? ty + kTile : d.height;
    for (int tx = 0; tx < d.width; tx += kTile) {
      const int xEnd = tx + kTile < d.width ? tx + kTile : d.width;
      for (int y = ty; y < yEnd; ++y) {
        BYTE* out = d.Row(y) + static_cast<int64_t>(tx) * B;
        const BYTE* in = s.bits + base + stepX * tx + stepY * y;
        for (int x = tx; x < xEnd; ++x, out += B, in += stepX) std::memcpy(out, in, B);
      }
    }
  }
}

// 1- and 4-bit pixels through the packed index helpers.
void TransferIndices(const pixview::View& s, const pixview::View& d, const Affine& a) {
  for (int y = 0; y < d.height; ++y) {
    BYTE* out = d.Row(y);
    for (int x = 0; x < d.width; ++x) {
      const BYTE* in = s.Row(static_cast<int>(a.r0 + a.rx * x + a.ry * y));
      pixview::PutIndex(out, x, d.depth, s.Index(in, static_cast<int>(a.c0 + a.cx * x + a.cy * y)));
    }
  }
}

// One turn or mirror of `header`/`bits` into `out`: 1 made, -1 refused or failed.
int Apply(Map map, const BITMAPINFOHEADER* header, const BYTE* bits, Pic& out) {
  pixview::View s, d;
  BITMAPINFOHEADER h;
  if (!DIB_GetHeader(header, &h) || !s.Open(&h, bits)) return -1;
  if (s.depth == 16) return -1;
  const bool swap = map == Map::kRotate90 || map == Map::kRotate270;
  if (!MakeDestination(header, swap, out) || !d.Open(out.h, out.b)) return -1;
  const Affine a = AffineOf(map, s, d);
  switch (s.depth) {
    case 8:
      TransferBytes<1>(s, d, a);
      break;
    case 24:
      TransferBytes<3>(s, d, a);
      break;
    case 32:
      TransferBytes<4>(s, d, a);
      break;
    default:
      TransferIndices(s, d, a);
      break;
  }
  return 1;
}

}  // namespace

PF_EXTERN_C PF_API int DIB_Operation(int operation, LONG parameter, const BITMAPINFOHEADER* header,
                                     const BYTE* bits, BITMAPINFOHEADER** outHeader,
                                     BYTE** outBits) try {
  if (outHeader != nullptr) *outHeader = nullptr;
  if (outBits != nullptr) *outBits = nullptr;
  if (header == nullptr || bits == nullptr || outHeader == nullptr || outBits == nullptr) return -1;
  Pic out;
  int result;
  if (operation == DIBOP_ROTATE) {
    double a = parameter / 65536.0;
    while (a >= 360) a -= 360;
    while (a < 0) a += 360;
    const int degrees = static_cast<int>(a) / 90 * 90;
    if (degrees == 0) return 0;
    result = Apply(degrees == 90    ? Map::kRotate90
                   : degrees == 180 ? Map::kRotate180
                                    : Map::kRotate270,
                   header, bits, out);
  } else if (operation == DIBOP_MIRROR) {
    const int m = parameter & 3;
    if (m == 0) return 0;
    if (m == 3) {
      Pic temp;
      result = Apply(Map::kLeftRight, header, bits, temp);
      if (result == 1) result = Apply(Map::kTopBottom, temp.h, temp.b, out);
    } else {
      result = Apply(m == MIRROR_LEFTRIGHT ? Map::kLeftRight : Map::kTopBottom, header, bits, out);
    }
  } else {
    return -1;
  }
  if (result != 1) return result;
  *outHeader = out.h;
  *outBits = out.b;
  out.h = nullptr;
  out.b = nullptr;
  return 1;
}
PF_BOUNDARY(-1)
