// Colour counting (palette indices in use, distinct colours of a 24-bit image) and the sort
// of a colour table by key or by colour.
#include "pixcore.h"
#include "pixcore_transfer.h"
#include "transfer_internal.h"

#include <uikit.h>

#include <algorithm>
#include <cstring>
#include <numeric>
#include <vector>

using namespace pixcore;

namespace {

// Which pixels an optional rectangle lets through. Rows are stored-row numbers (row 0 the
// bottom row) from rect.bottom up to rect.top; both ranges inclusive.
struct Region {
  // With no rectangle everything counts. Otherwise a pixel counts when RowWhole is false for its
  // row and Column is true for its x, so excluding drops a pixel if either its row or its column
  // is in range. For columns 2 to 4 and rows 1 to 3, excluding drops all of row 2 and also x = 3
  // in row 0.
  const RECT* rect;
  bool excluding;
  bool RowWhole(int row) const {  // the whole row is skipped
    if (rect == nullptr) return false;
    const bool inRows = row >= rect->bottom && row <= rect->top;
    return excluding ? inRows : !inRows;
  }
  bool Column(int x) const {  // the pixel counts
    if (rect == nullptr) return true;
    const bool inCols = x >= rect->left && x <= rect->right;
    return excluding ? !inCols : inCols;
  }
};

// Orders by blue, then green, then red, the byte order of RGBQUAD; the reserved byte does not take
// part.
int Compare(const RGBQUAD& a, const RGBQUAD& b) { return std::memcmp(&a, &b, 3); }

}  // namespace

// Returns how many different indices the admitted pixels use. A caller's `counts` must hold 1 <<
// depth ints and is cleared first; without one, a temporary array serves.
PF_EXTERN_C PF_API int DIB_CountColorIndex(const BITMAPINFOHEADER* header, const BYTE* bits,
                                           const RECT* rect, int flag, int limit, int* counts) try {
  BITMAPINFOHEADER h;
  if (bits == nullptr || !DIB_GetHeader(header, &h)) return 0;
  const int depth = h.biBitCount;
  if (depth != 1 && depth != 2 && depth != 4 && depth != 8) return 0;
  const int64_t stride = pixview::RowBytes(depth, h.biWidth);
  // A negative height counts as 0 here and in the row loop, so such an image gives 0.
  if (h.biWidth < 0 || stride * (h.biHeight < 0 ? 0 : h.biHeight) > DIBALLOC_MAXBYTES) return 0;
  int* own = nullptr;
  if (counts == nullptr) {
    if (!kqAlloc(nullptr, static_cast<int>(sizeof(int)) << depth, &own)) return 0;
    counts = own;
  }
  std::memset(counts, 0, sizeof(int) << depth);
  const Region region{rect, flag != 0};
  int result = 0;
  for (int y = 0; y < h.biHeight; ++y) {
    if (!region.RowWhole(y)) {
      const BYTE* row = bits + y * stride;
      for (int x = 0; x < h.biWidth; ++x) {
        if (!region.Column(x)) continue;
        const int i = pixview::Index(row, x, depth);
        // The old count is tested before the increment, so each index adds to the result once, at
        // its first pixel.
        if (counts[i]++ == 0) ++result;
      }
    }
    // Tested after a full row, so the result can pass the limit by more than one: with limit 16, a
    // row that lifts it from 10 to 40 returns 40. The counts then cover just the rows read so far.
    if (result > limit) break;
  }
  if (own != nullptr) kqFree(own);
  return result;
}
PF_BOUNDARY(0)

PF_EXTERN_C PF_API int DIB_CountColorRGB(const BITMAPINFOHEADER* header, const BYTE* bits,
                                         const RECT* rect, int flag, int maximum, RGBQUAD* colours,
                                         int* counts) try {
  BITMAPINFOHEADER h;
  if (bits == nullptr || !DIB_GetHeader(header, &h)) return 0;
  // `colours` is kept sorted by Compare while pixels are read, with counts[i] belonging to
  // colours[i]. Both arrays must have room for `maximum` entries.
  if (h.biBitCount != 24 || colours == nullptr) return 0;
  const int64_t stride = pixview::RowBytes(24, h.biWidth);
  if (h.biWidth < 0 || stride * (h.biHeight < 0 ? 0 : h.biHeight) > DIBALLOC_MAXBYTES) return 0;
  if (maximum < 0) maximum = 0;
  std::memset(colours, 0, sizeof(RGBQUAD) * static_cast<size_t>(maximum));
  if (counts != nullptr) std::memset(counts, 0, sizeof(int) * static_cast<size_t>(maximum));
  const Region region{rect, flag != 0};
  int n = 0;
  for (int y = 0; y < h.biHeight; ++y) {
    if (region.RowWhole(y)) continue;
    const BYTE* p = bits + y * stride;
    // The pointer moves in the loop header so that both `continue` paths below still step to the
    // next pixel.
    for (int x = 0; x < h.biWidth; ++x, p += 3) {
      if (!region.Column(x)) continue;
      RGBQUAD c;
      c.rgbBlue = p[0];
      c.rgbGreen = p[1];
      c.rgbRed = p[2];
      c.rgbReserved = 0;
      // With three entries and c between the second and third: mid 1 is below c, so lo = 2; mid 2
      // is not, so hi = 2, and c belongs at 2.
      int lo = 0, hi = n;  // first entry not below c
      while (lo < hi) {
        const int mid = (lo + hi) / 2;
        if (Compare(colours[mid], c) < 0)
          lo = mid + 1;
        else
          hi = mid;
      }
      if (lo < n && Compare(colours[lo], c) == 0) {
        if (counts != nullptr) ++counts[lo];
        continue;
      }
      // maximum + 1 tells "too many" apart from an exact fit. The table then holds the first
      // `maximum` colours met, and the counts are partial.
      if (n == maximum) return maximum + 1;
      // Opens a gap at lo; the counts below must shift by the same amount to stay with their
      // colours.
      std::memmove(colours + lo + 1, colours + lo, sizeof(RGBQUAD) * static_cast<size_t>(n - lo));
      colours[lo] = c;
      if (counts != nullptr) {
        std::memmove(counts + lo + 1, counts + lo, sizeof(int) * static_cast<size_t>(n - lo));
        counts[lo] = 1;
      }
      ++n;
    }
  }
  return n;
}
PF_BOUNDARY(0)

namespace {

// The low four bits of `mode` choose the sort: 0 none, 1 keys falling, 2 positive keys first, 3
// colours rising, 4 colours falling. Bit 0x10 also rearranges `keys` and `colours`. A sort above 4
// returns 0 with `order` already set to the identity.
int SortColorTable(int mode, int count, int* keys, RGBQUAD* colours, int* order) {
  if (keys == nullptr || colours == nullptr || order == nullptr) return 0;
  if (count < 0) count = 0;
  for (int i = 0; i < count; ++i) order[i] = i;
  const int sort = mode & 0x0F;
  if (sort == 0) return 1;
  if (sort > 4) return 0;
  // perm[new position] = old index; the bubble passes of the sort are stable, as is this.
  std::vector<int> perm(static_cast<size_t>(count));
  std::iota(perm.begin(), perm.end(), 0);
  switch (sort) {
    case 1:
      std::stable_sort(perm.begin(), perm.end(), [&](int a, int b) { return keys[a] > keys[b]; });
      break;
    case 2: {
      int* work[2] = {nullptr, nullptr};
      if (!kqAlloc(nullptr, count * 4, &work[0]) || !kqAlloc(nullptr, count * 4, &work[1])) {
        if (work[0]) kqFree(work[0]);
        return 0;
      }
      std::stable_partition(perm.begin(), perm.end(), [&](int a) { return keys[a] > 0; });
      kqFree(work[0]);
      kqFree(work[1]);
      break;
    }
    case 3:
      std::stable_sort(perm.begin(), perm.end(),
                       [&](int a, int b) { return Compare(colours[a], colours[b]) < 0; });
      break;
    default:
      std::stable_sort(perm.begin(), perm.end(),
                       [&](int a, int b) { return Compare(colours[a], colours[b]) > 0; });
      break;
  }
  // The direction of `order` depends on this bit. Keys 5, 9, 7 in sort 1 give perm 1, 2, 0.
  // Without the bit, `order` is that list, new position to old index. With it, `order` maps old
  // index to new position, 2, 0, 1, as needed to renumber pixels.
  if (mode & 0x10) {
    // Both arrays are overwritten in place, so the old values must be read from copies.
    std::vector<int> k(keys, keys + count);
    std::vector<RGBQUAD> c(colours, colours + count);
    for (int pos = 0; pos < count; ++pos) {
      keys[pos] = k[static_cast<size_t>(perm[static_cast<size_t>(pos)])];
      colours[pos] = c[static_cast<size_t>(perm[static_cast<size_t>(pos)])];
      order[perm[static_cast<size_t>(pos)]] = pos;
    }
  } else {
    for (int pos = 0; pos < count; ++pos) order[pos] = perm[static_cast<size_t>(pos)];
  }
  return 1;
}

}  // namespace

PF_EXTERN_C PF_API int DIB_SortColorTable(int mode, int count, int* keys, RGBQUAD* colours,
                                          int* order) {
  // The vectors can throw when memory runs out, and an exception must not leave a C interface.
  // Both copies are made before the first write, so keys and colours are then unchanged.
  try {
    return SortColorTable(mode, count, keys, colours, order);
  } catch (...) {
    return 0;
  }
}
