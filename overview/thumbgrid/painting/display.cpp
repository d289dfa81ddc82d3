// Display state (OVM_UPDATEDISPLAYINFO): the display depth and palette, the palette-display copy
// of the back picture, the size of the cell bitmap cache for a maximised window, and whether
// the cached cell pictures still fit the look.
#include <string.h>

#include <algorithm>

#include "dispatch.h"
#include "geometry.h"
#include "paint_internal.h"

namespace ovpaint {
namespace {

// Clears cell valid and focus shown of the items of the cached cells (all, or the selected).
void MarkCachedCells(OverviewControl* c, bool selectedOnly) {
  // Items outside the window need no mark here, since UpdateBkCache marks them when they get a
  // cell.
  const CellBitmapCache& cache = c->cellCache;
  for (int p = 0; p < cache.count; ++p)
    if (OverviewItem* item = ItemAt(c, static_cast<WPARAM>(cache.first + p)))
      if (!selectedOnly || item->selected) MarkStale(item);
}

// File names are compared by text without regard to case. Other values, such as the marker of the
// built-in picture, are compared as pointers.
bool SamePicture(const char* a, const char* b) {
  if (IsFileName(a) != IsFileName(b)) return false;
  return IsFileName(a) ? lstrcmpiA(a, b) == 0 : a == b;
}

// Widths 0 and 1 count as equal because DrawOne draws a width of 0 as 1.
bool SameSelectionWidth(DWORD a, DWORD b) { return a == b || (a <= 1 && b <= 1); }

// The look values the cached cells depend on, for the next check.
void TakeSnapshot(OverviewControl* c) {
  LookSnapshot& s = c->lookSnapshot;
  // The snapshot owns a copy of a file name, so it can still be compared after the control's name
  // has changed. Other values are stored as the bare pointer and are not freed.
  if (IsFileName(s.framePicturePath)) kqFree(s.framePicturePath);
  s.framePicturePath = c->framePictureName.text;
  if (IsFileName(s.framePicturePath)) {
    char* copy = nullptr;
    if (kqAlloc(nullptr, static_cast<int>(strlen(s.framePicturePath)) + 1, &copy))
      strcpy(copy, s.framePicturePath);
    s.framePicturePath = copy;
  }
  const SIZE cell = CellSize(c), info = InfoSize(c);
  s.viewFlags = c->viewFlags;
  s.cellsPerLine = c->cellsPerLineInForce;
  s.frameWidth = c->frameWidth;
  s.frameHeight = c->frameHeight;
  s.cellWidth = cell.cx;
  s.cellHeight = cell.cy;
  s.frameImageRect = c->frameImageRect;
  s.imageAreaColor = c->imageAreaColor;
  s.cellColor = c->cellColor;
  s.selFrameColor = c->selFrameColor;
  s.selFrameWidth = static_cast<INT>(c->selFrameWidth);
  s.infoWidth = info.cx;
  s.infoHeight = info.cy;
  std::copy(c->infoArea, c->infoArea + 4, s.infoValues);
  s.labelContent = c->labelContent[1];
}

// The 8-bit copy of the back picture for palette displays.
void MakeBackPictureCopy(OverviewControl* c) {
  // An existing copy is kept. OVM_BUILDCOLORTABLE drops it when the colours change, and the next
  // display update makes a new one here.
  if (!c->backPicture.header || c->backPicture8.header) return;
  c->backPicture8 = PaletteCopy(c, c->backPicture);
}

// Compares the current display and look with the last snapshot. Returns 0 without the locks, 1 if
// the cached pictures can stay, and 2 if the cache was released or cells were marked stale. The DC
// in `l` is optional.
LRESULT UpdateDisplayInfo(OverviewControl* c, HWND hwnd, UINT, WPARAM, LPARAM l) {
  CacheAndItemLocks locks(hwnd);
  if (!locks) return 0;
  HDC dc = reinterpret_cast<HDC>(l);
  const bool own = !dc;
  if (own) dc = GetDC(hwnd);
  int depth = GetDeviceCaps(dc, BITSPIXEL);
  if (own) ReleaseDC(hwnd, dc);
  // Depths above 8 are treated alike, so a change from 16 to 32 bits does not rebuild the cache.
  if (depth > 8) depth = 24;
  // Without a palette of its own the control borrows the application's. paletteFromApp records
  // this, so that OVM_SETPALETTE later releases it instead of handing it to the caller. The colour
  // table comes before the back picture copy, because building it may drop that copy.
  if (depth <= 8 && !c->palette) {
    c->palette = IPI_GetPalette();
    c->paletteFromApp = 1;
    Send(hwnd, OVM_BUILDCOLORTABLE);
  }
  if (depth <= 8) MakeBackPictureCopy(c);

  c->screenWidth = GetSystemMetrics(SM_CXMAXIMIZED);
  c->screenHeight = GetSystemMetrics(SM_CYMAXIMIZED);
  const SIZE pitch = CellPitch(c);
  // Rounded up, plus one for a view that starts in the middle of a cell: a height of 1080 with a
  // pitch of 100 gives 11 + 1 = 12 rows.
  int rows = (c->screenHeight + pitch.cy - 1) / pitch.cy + 1;
  int columns = (c->screenWidth + pitch.cx - 1) / pitch.cx + 1;
  if (c->maxItemCount > 0 && c->itemCount <= c->maxItemCount) {
    rows = std::min(rows, c->maxItemCount);
    columns = std::min(columns, c->maxItemCount);
  }
  const int cells = rows * columns;
  thumbgrid::GrowTooltipMap(c, cells);

  CellBitmapCache& cache = c->cellCache;
  const LookSnapshot& s = c->lookSnapshot;
  const SIZE cell = CellSize(c);
  const bool oneBitmap = cells > kOneBitmapCells;
  // Existing bitmaps cannot be used for another kind, depth or cell size. A shared bitmap is also
  // replaced when it has too few rows or columns, but one that is larger than needed stays.
  const bool rebuild = oneBitmap != (cache.oneBitmap != 0) || depth != c->displayDepth ||
                       cell.cx != s.cellWidth || cell.cy != s.cellHeight ||
                       (cache.oneBitmap && (cache.rows < rows || cache.columns < columns));
  auto record = [&] {
    c->displayDepth = depth;
    c->cellsThatFit = cells;
    c->cacheFloor = cells;
    // The limit covers at least one full grid of cells, whatever cacheLimit says.
    c->keepLimit = std::max(c->cacheLimit, cells);
  };
  if (rebuild) {
    record();
    c->cacheCapacity = cells;
    c->cacheRowsFit = rows;
    c->cacheColumnsFit = columns;
    // The order matters: marking walks the cache window, which the release empties, and the
    // release also clears the rows, columns and kind set after it. The bitmaps themselves are made
    // later by OVM_UPDATEBKCACHE.
    MarkCachedCells(c, false);
    ReleaseCellCache(cache);
    cache.rows = rows;
    cache.columns = columns;
    cache.oneBitmap = oneBitmap;
  } else {
    const SIZE info = InfoSize(c);
    // cellColor counts only without a frame picture name, as it is the fill used when there is no
    // picture.
    const bool sameLook = !c->forceRedraw && c->viewFlags == s.viewFlags &&
                          memcmp(&c->frameImageRect, &s.frameImageRect, sizeof(RECT)) == 0 &&
                          SamePicture(c->framePictureName.text, s.framePicturePath) &&
                          (c->framePictureName.text || c->cellColor == s.cellColor) &&
                          c->imageAreaColor == s.imageAreaColor && c->frameWidth == s.frameWidth &&
                          c->frameHeight == s.frameHeight && info.cx == s.infoWidth &&
                          info.cy == s.infoHeight && c->labelContent[1] == s.labelContent;
    record();
    // Only grows here, so a capacity that UpdateBkCache raised for a longer request is kept.
    c->cacheCapacity = std::max(c->cacheCapacity, cells);
    if (sameLook && c->selFrameColor == s.selFrameColor &&
        SameSelectionWidth(c->selFrameWidth, static_cast<DWORD>(s.selFrameWidth))) {
      LookSnapshot& t = c->lookSnapshot;
      t.viewFlags = c->viewFlags;
      t.cellsPerLine = c->cellsPerLineInForce;
      t.frameWidth = c->frameWidth;
      t.frameHeight = c->frameHeight;
      t.frameImageRect = c->frameImageRect;
      t.imageAreaColor = c->imageAreaColor;
      t.cellColor = c->cellColor;
      t.selFrameColor = c->selFrameColor;
      t.selFrameWidth = static_cast<INT>(c->selFrameWidth);
      return 1;
    }
    // If the look is the same and only the selection frame differs, just the selected cells become
    // stale; otherwise all cached cells do.
    MarkCachedCells(c, sameLook);
  }
  // The flag forces one redraw. It is cleared after the cells have been marked, or the next update
  // would mark them again.
  c->forceRedraw = 0;
  TakeSnapshot(c);
  return 2;
}

const OvRegister kDisplayHandlers{{OVM_UPDATEDISPLAYINFO, &UpdateDisplayInfo}};

}  // namespace
}  // namespace ovpaint
