// Quarter turns and mirrors into a new picture of the same depth.
#include <cstring>

#include "basekit.h"
#include "pixops_internal.h"

using namespace pixops;

namespace {

// Where destination pixel (row y, column x) of a W' x H' picture is read from in the source.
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

// Copies every destination pixel from the source position `map` names. Whole-byte depths move
// `B` bytes a pixel; 1 and 4 bits go through the packed index helpers (B = 0).
template <int B>
void Transfer(const pixview::View& s, const pixview::View& d, Map map) {
  for (int y = 0; y < d.height; ++y) {
    BYTE* out = d.Row(y);
    for (int x = 0; x < d.width; ++x) {
      int sy, sx;
      switch (map) {
        case Map::kRotate90:
          sy = d.width - 1 - x, sx = y;
          break;
        case Map::kRotate180:
          sy = s.height - 1 - y, sx = s.width - 1 - x;
          break;
        case Map::kRotate270:
          sy = x, sx = d.height - 1 - y;
          break;
        case Map::kLeftRight:
          sy = y, sx = s.width - 1 - x;
          break;
        default:
          sy = s.height - 1 - y, sx = x;
          break;
      }
      const BYTE* in = s.Row(sy);
      if constexpr (B == 0) {
        pixview::PutIndex(out, x, d.depth, pixview::Index(in, sx, s.depth));
      } else {
        std::memcpy(out + static_cast<ptrdiff_t>(x) * B, in + static_cast<ptrdiff_t>(sx) * B, B);
      }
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
  switch (s.depth) {
    case 8:
      Transfer<1>(s, d, map);
      break;
    case 24:
      Transfer<3>(s, d, map);
      break;
    case 32:
      Transfer<4>(s, d, map);
      break;
    default:
      Transfer<0>(s, d, map);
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
