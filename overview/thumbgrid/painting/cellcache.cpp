// The cell bitmap cache (OVM_UPDATEBKCACHE, OVM_GETCELLBITMAP, OVM_GETCELLBITMAPAT): a window
// of consecutive items, each with a cell-sized picture, held as one bitmap and memory DC per
// cell or, for more than 150 cells, as slots of one shared bitmap.
#include <algorithm>
#include <vector>

#include "dispatch.h"
#include "paint_internal.h"

namespace ovpaint {
namespace {

// A cell-sized (or slot-table-sized) bitmap of the display depth selected into a new memory DC.
bool MakeBitmap(HDC reference, int width, int height, int depth, HDC* dc, HBITMAP* bitmap) {
  BITMAPINFOHEADER h{};
  h.biSize = 40;
  h.biWidth = width;
  h.biHeight = height;
  h.biPlanes = 1;
  h.biBitCount = static_cast<WORD>(depth);
  *bitmap = CreateDIBitmap(reference, &h, 0, nullptr, nullptr, DIB_RGB_COLORS);
  *dc = *bitmap ? CreateCompatibleDC(reference) : nullptr;
  // One test covers both failures: without a bitmap no DC is made, and without a DC the bitmap is
  // deleted again. On failure both outputs are null, which DeleteCell accepts.
  if (!*dc) {
    if (*bitmap) DeleteObject(*bitmap);
    *bitmap = nullptr;
    return false;
  }
  // The bitmap was created without initial pixels, so its contents mean nothing until a cell is
  // drawn into it. That is why the callers mark new cells stale.
  SelectObject(*dc, *bitmap);
  return true;
}

// The DC goes first, because a bitmap cannot be deleted while it is still selected into a DC. Null
// handles are skipped.
void DeleteCell(HDC dc, HBITMAP bitmap) {
  if (dc) DeleteDC(dc);
  if (bitmap) DeleteObject(bitmap);
}

// Makes the next draw of the item rebuild its cell. Where ItemAt gives no item there is nothing to
// mark.
void MarkIndexStale(OverviewControl* c, int i) {
  if (OverviewItem* item = ItemAt(c, static_cast<WPARAM>(i))) MarkStale(item);
}

// True for an item that holds no thumbnail (it will need one when its cell is drawn).
bool NeedsThumb(OverviewControl* c, int i) {
  OverviewItem* item = ItemAt(c, static_cast<WPARAM>(i));
  return item && !item->thumb;
}

// The new window of the cache from the old one [of, ol] and the request [f, l].
void SlideWindow(int of, int ol, int f, int l, int capacity, int* nf, int* nl) {
  // All bounds are inclusive. With an old window of 10 to 19 and a capacity of 12, a request for
  // 15 to 24 ends in the last branch: the new end is 24 and the new start is max(10, 24 - 12 + 1)
  // = 13. A request for 5 to 14 gives 5 to min(19, 16) = 16. The requested cells are kept in full,
  // and the room left over goes to old neighbours.
  if (f <= of && l >= ol) {
    *nf = f, *nl = l;  // the request covers the old window
  } else if (f >= of && l <= ol) {
    *nf = of, *nl = ol;  // inside it
  } else if (l < of || f > ol) {
    *nf = f, *nl = l;  // no overlap
  } else if (f < of) {
    *nf = f, *nl = std::min(ol, f + capacity - 1);
  } else {
    *nl = l, *nf = std::max(of, l - capacity + 1);
  }
}

// Moves the window so that it covers the request. Staying items keep their cell, newcomers take
// over the cells of leaving items, and the remainder is created or given up. Nothing is drawn
// here; changed items are marked stale so that OVM_DRAWITEM fills them later. Returns 0 when
// nothing could be done, otherwise 1.
LRESULT UpdateBkCache(OverviewControl* c, HWND hwnd, UINT, WPARAM, LPARAM l) {
  auto* request = reinterpret_cast<const PaintCacheRequest*>(l);
  CacheAndItemLocks locks(hwnd);
  if (!locks) return 0;
  CellBitmapCache& cache = c->cellCache;
  if (!request || !cache.rows || !cache.columns || request->count < 0) return 0;
  int first = std::max(request->first, 0);
  if (first >= c->itemCount) return 0;
  int count = std::min(request->count, c->itemCount - first);
  // Has to run before the window is examined, because it may release the whole cache, which sets
  // its count to 0, and choose other rows, columns and bitmap kind. `cache` is a reference and
  // shows the new values.
  Send(hwnd, OVM_UPDATEDISPLAYINFO, 0, reinterpret_cast<LPARAM>(request->dc));
  if (cache.count > 0 && first >= cache.first && first + count - 1 < cache.first + cache.count)
    return 1;
  if (count == 0) return 1;

  const bool oneBitmap = cache.oneBitmap != 0;
  // The shared bitmap has a fixed number of slots, so a longer request is cut at its end. Single
  // cells have no such bound, and a longer request raises cacheCapacity instead.
  int capacity = oneBitmap ? cache.rows * cache.columns : c->cacheCapacity;
  if (!oneBitmap && count > capacity) capacity = c->cacheCapacity = count;
  if (oneBitmap) count = std::min(count, capacity);
  const int last = first + count - 1;

  const int of = cache.first, ol = cache.first + cache.count - 1;
  int nf = first, nl = last;
  if (cache.count > 0) SlideWindow(of, ol, first, last, capacity, &nf, &nl);
  const int n = nl - nf + 1;

  // Collected before the cache is touched, so running out of memory here leaves it as it was. When
  // 10 to 19 becomes 13 to 24, the positions 0, 1 and 2 leave; items 20 to 22 take their cells and
  // items 23 and 24 need further ones.
  std::vector<int> leaving;  // old positions, relative to `of`
  try {
    for (int p = 0; p < cache.count; ++p)
      if (of + p < nf || of + p > nl) leaving.push_back(p);
  } catch (...) {
    return 0;
  }

  const SIZE cell = CellSize(c);
  HDC reference = request->dc;
  const bool ownDC = !reference;
  if (ownDC) reference = GetDC(hwnd);
  auto done = [&](LRESULT r) {
    if (ownDC) ReleaseDC(hwnd, reference);
    return r;
  };
  int needThumb = 0;
  size_t nextLeaving = 0;
  std::vector<int> reused;  // old positions handed over to new items

  // The new window is assembled in this copy and takes effect with the assignment at the end.
  CellBitmapCache next = cache;
  next.first = nf;
  next.count = n;
  if (!oneBitmap) {
    HDC* dcs = nullptr;
    HBITMAP* bitmaps = nullptr;
    if (!kqAlloc(nullptr, n * static_cast<int>(sizeof(HDC)), &dcs) ||
        !kqAlloc(nullptr, n * static_cast<int>(sizeof(HBITMAP)), &bitmaps)) {
      kqFree(dcs);
      return done(0);
    }
    for (int p = 0; p < n; ++p) {
      const int i = nf + p;
      // A staying item keeps its drawn picture and just moves to another position: item 13, at
      // position 3 of a window starting at 10, is at position 0 once the window starts at 13.
      if (cache.count > 0 && i >= of && i <= ol) {
        dcs[p] = cache.cellDCs[i - of];
        bitmaps[p] = cache.cellBitmaps[i - of];
      } else if (nextLeaving < leaving.size()) {
        // Both items become stale: the new one because the bitmap still shows the old item, the
        // old one because its picture is lost and must be drawn again if it returns.
        const int old = leaving[nextLeaving++];
        dcs[p] = cache.cellDCs[old];
        bitmaps[p] = cache.cellBitmaps[old];
        reused.push_back(old);
        MarkIndexStale(c, i);
        MarkIndexStale(c, of + old);
      } else {
        // If this fails, the position holds null handles and OVM_GETCELLBITMAP returns 0 for the
        // item, so nothing is drawn for it.
        MakeBitmap(reference, cell.cx, cell.cy, c->displayDepth, &dcs[p], &bitmaps[p]);
        MarkIndexStale(c, i);
        if (NeedsThumb(c, i)) ++needThumb;
      }
    }
    // Cells are left over when the window shrinks. Going from 20 cells to a separate range of 5
    // hands over 5 and deletes 15.
    for (size_t k = nextLeaving; k < leaving.size(); ++k) {
      DeleteCell(cache.cellDCs[leaving[k]], cache.cellBitmaps[leaving[k]]);
      MarkIndexStale(c, of + leaving[k]);
    }
    // Just the arrays are freed; the handles still in use were moved into the new arrays.
    kqFree(cache.cellDCs);
    kqFree(cache.cellBitmaps);
    next.cellDCs = dcs;
    next.cellBitmaps = bitmaps;
  } else {
    if (!cache.sharedDC && !MakeBitmap(reference, cell.cx * cache.columns, cell.cy * cache.rows,
                                       c->displayDepth, &next.sharedDC, &next.sharedBitmap))
      return done(0);
    int* slots = nullptr;
    if (!kqAlloc(nullptr, n * static_cast<int>(sizeof(int)), &slots)) return done(0);
    // While the cache holds items, each slot of the shared bitmap is either in slotTable or on
    // this stack of free slots, which therefore needs room for `capacity` entries.
    if (!next.freeSlots) {
      if (!kqAlloc(nullptr, capacity * static_cast<int>(sizeof(int)), &next.freeSlots)) {
        kqFree(slots);
        return done(0);
      }
      next.freeSlotCount = 0;
    }
    if (cache.count > 0) {
      for (int p = 0; p < n; ++p) {
        const int i = nf + p;
        if (i >= of && i <= ol) {
          slots[p] = cache.slotTable[i - of];
        } else if (nextLeaving < leaving.size()) {
          const int old = leaving[nextLeaving++];
          slots[p] = cache.slotTable[old];
          reused.push_back(old);
          MarkIndexStale(c, i);
          MarkIndexStale(c, of + old);
        } else {
          // The stack cannot be empty here: the window has at most `capacity` items, and slots in
          // use plus free slots add up to `capacity`.
          slots[p] = next.freeSlots[--next.freeSlotCount];
          MarkIndexStale(c, i);
          if (NeedsThumb(c, i)) ++needThumb;
        }
      }
      for (size_t k = nextLeaving; k < leaving.size(); ++k) {
        next.freeSlots[next.freeSlotCount++] = cache.slotTable[leaving[k]];
        MarkIndexStale(c, of + leaving[k]);
      }
    } else {
      // First fill: item position and slot number agree. The other slots are pushed from the
      // highest down, so the lowest is popped first; with 200 slots and 30 items, slot 30 is the
      // next one used.
      for (int p = 0; p < n; ++p) {
        slots[p] = p;
        MarkIndexStale(c, nf + p);
        if (NeedsThumb(c, nf + p)) ++needThumb;
      }
      next.freeSlotCount = 0;
      for (int s = capacity - 1; s >= n; --s) next.freeSlots[next.freeSlotCount++] = s;
    }
    kqFree(cache.slotTable);
    next.slotTable = slots;
    next.slotCount = n;
  }

  // Drop thumbnails of items that left the window while more are held than the keep limit.
  int excess = c->keptCount + needThumb - c->keepLimit;
  // Expected demand alone drops nothing. With 190 thumbnails held, 20 needed and a limit of 200,
  // excess is 10, yet nothing is freed because keptCount is still within the limit.
  auto trim = [&](int oldPosition) {
    OverviewItem* item = ItemAt(c, static_cast<WPARAM>(of + oldPosition));
    if (excess <= 0 || !item || !item->thumb) return;
    if (c->keptCount > c->keepLimit) {
      Send(hwnd, OVM_FREEITEMTHUMB, static_cast<WPARAM>(of + oldPosition));
      --excess;
    }
  };
  // Items whose cells were given up come first, then those whose cells were handed over, until
  // excess is used up.
  for (size_t k = nextLeaving; k < leaving.size(); ++k) trim(leaving[k]);
  for (int old : reused) trim(old);

  cache = next;
  return done(1);
}

// Returns the DC that holds the item's cell, or 0 for an item outside the window. The optional
// `offset` receives the cell's corner in that DC, which is (0, 0) for single cells.
LRESULT GetCellBitmap(OverviewControl* c, HWND, UINT, WPARAM w, LPARAM l) {
  const CellBitmapCache& cache = c->cellCache;
  const int index = static_cast<int>(w);
  auto* offset = reinterpret_cast<int*>(l);
  if (cache.count <= 0 || index < 0 || index >= c->itemCount || !c->items[index]) return 0;
  const int p = index - cache.first;
  if (p < 0 || p >= cache.count) return 0;
  if (!cache.oneBitmap) {
    if (offset) offset[0] = offset[1] = 0;
    return reinterpret_cast<LRESULT>(cache.cellDCs[p]);
  }
  const SIZE cell = CellSize(c);
  const int slot = cache.slotTable[p];
  if (offset) {
    // Slots run row by row: with 5 columns and cells of 100 x 80, slot 13 is in column 3 of row 2,
    // at (300, 160).
    offset[0] = cell.cx * (slot % cache.columns);
    offset[1] = cell.cy * (slot / cache.columns);
  }
  return reinterpret_cast<LRESULT>(cache.sharedDC);
}

// Finds the cell under a point of the view and rewrites the point in place as coordinates of the
// returned DC. With a cell starting at x = 200 and stored at offset 300, x = 210 becomes 310.
LRESULT GetCellBitmapAt(OverviewControl* c, HWND hwnd, UINT, WPARAM, LPARAM l) {
  auto* point = reinterpret_cast<POINT*>(l);
  if (!point) return 0;
  const LRESULT index = Send(hwnd, OVM_HITTEST, 1, point);
  if (index < 0 || index >= c->itemCount) return 0;
  int offset[2] = {0, 0};
  const LRESULT dc = Send(hwnd, OVM_GETCELLBITMAP, static_cast<WPARAM>(index), offset);
  if (!dc) return 0;
  RECT cell{};
  Send(hwnd, OVM_GETCELLRECT, static_cast<WPARAM>(index), &cell);
  point->x = point->x - cell.left + offset[0];
  point->y = point->y - cell.top + offset[1];
  return dc;
}

const OvRegister kCellcacheHandlers{
    {OVM_UPDATEBKCACHE, &UpdateBkCache},
    {OVM_GETCELLBITMAP, &GetCellBitmap},
    {OVM_GETCELLBITMAPAT, &GetCellBitmapAt},
};

}  // namespace

// Frees by the kind recorded in the cache, so oneBitmap must still describe what was allocated; a
// caller changing the kind sets it afterwards. The final reset also clears rows and columns.
void ReleaseCellCache(CellBitmapCache& cache) {
  if (cache.oneBitmap) {
    DeleteCell(cache.sharedDC, cache.sharedBitmap);
    kqFree(cache.slotTable);
    kqFree(cache.freeSlots);
  } else {
    for (int p = 0; p < cache.count; ++p) DeleteCell(cache.cellDCs[p], cache.cellBitmaps[p]);
    kqFree(cache.cellDCs);
    kqFree(cache.cellBitmaps);
  }
  cache = {};
}

}  // namespace ovpaint
