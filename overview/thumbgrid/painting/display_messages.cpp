// Display messages of the state group: palette and colour table, repainting one cell or the
// view, item state bits, scroll bars and item visibility.
#include <string.h>

#include <algorithm>

#include "appcore.h"
#include "basekit.h"
#include "core.h"
#include "uikit.h"
#include "dispatch.h"
#include "geometry.h"
#include "palettekit.h"
#include "pixcore.h"
#include "paint_internal.h"

namespace thumbgrid {
namespace {

constexpr int kColorTableEntries = 256;

using ovpaint::ItemAt;

// Entries 215 down to 0 run through the 6 x 6 x 6 cube of the levels 0, 51, ..., 255, red
// slowest and blue fastest (the order of the application's shared palette).
bool IsCube(const RGBQUAD* table, int read) {
  // A palette that delivered fewer entries cannot hold the whole cube.
  if (read < 216) return false;
  for (int r = 0; r < 6; ++r)
    for (int g = 0; g < 6; ++g)
      for (int b = 0; b < 6; ++b) {
        // Level (5, 5, 5), white, is entry 0 and black is entry 215. Level (1, 2, 3) is entry 215
        // - (36 + 12 + 3) = 164 and must be the colour 51, 102, 153.
        const RGBQUAD& e = table[215 - (36 * r + 6 * g + b)];
        if (e.rgbRed != 51 * r || e.rgbGreen != 51 * g || e.rgbBlue != 51 * b) return false;
      }
  return true;
}

// Reads the palette into the control's colour table and drops what depended on the old colours.
// Returns 0 without a palette or without memory for the table.
LRESULT OnBuildColorTable(OverviewControl* c, HWND w, UINT, WPARAM, LPARAM) {
  if (!c->palette) return 0;
  bool fresh = !c->colorTable;
  if (fresh) {
    void* block = nullptr;
    if (!kqAlloc(nullptr, kColorTableEntries * sizeof(RGBQUAD), &block)) return 0;
    c->colorTable = static_cast<BYTE*>(block);
  }
  // Zeroed first, so that entries a short palette does not deliver compare equal from one call to
  // the next.
  RGBQUAD buffer[kColorTableEntries] = {};
  int read = GDI_GetPaletteEntries(c->palette, 0, kColorTableEntries, 4, buffer);
  bool changed = fresh || memcmp(buffer, c->colorTable, sizeof buffer) != 0;
  memcpy(c->colorTable, buffer, sizeof buffer);
  // A new table counts as changed. The 8-bit pictures belong to the former colours; they are made
  // again when DrawOne or the next display update needs them.
  if (changed) {
    ReleasePaletteCopy(c, &c->framePicture8);
    ReleasePaletteCopy(c, &c->backPicture8);
    kqImageOV_InvalidateRect(w, nullptr, TRUE);
  }
  c->cubePalette = IsCube(buffer, read) ? 1 : 0;
  return 1;
}

// Returns the palette that was in force so the caller can dispose of it, or null if it was the
// application's, which is released here instead. A null palette or the one already set changes
// nothing and also returns 0.
LRESULT OnSetPalette(OverviewControl* c, HWND w, UINT, WPARAM, LPARAM lp) {
  HPALETTE palette = reinterpret_cast<HPALETTE>(lp);
  if (!palette || palette == c->palette) return 0;
  HPALETTE old = c->paletteFromApp ? nullptr : c->palette;
  if (c->paletteFromApp && c->palette) IPI_ReleasePalette();
  c->palette = palette;
  c->paletteFromApp = 0;
  kqSendMsg(w, OVM_BUILDCOLORTABLE, 0, 0);
  // No real depth is 0, so the next OVM_UPDATEDISPLAYINFO sees a difference and rebuilds the cell
  // cache with the new palette.
  c->displayDepth = 0;
  kqImageOV_InvalidateRect(w, nullptr, TRUE);
  return reinterpret_cast<LRESULT>(old);
}

// The palette goes to the optional pointer; the return value tells whether it is the
// application's.
LRESULT OnGetPalette(OverviewControl* c, HWND, UINT, WPARAM, LPARAM lp) {
  if (lp) *reinterpret_cast<HPALETTE*>(lp) = c->palette;
  return c->paletteFromApp;
}

// The cell's whole rectangle in client coordinates, cut to the view; false outside the view.
bool VisibleCellRect(OverviewControl* c, HWND w, int index, RECT* out) {
  if (index < 0 || index >= c->itemCount) return false;
  // Brings the view state up to date before cell positions are worked out from it.
  EnsureViewState(c, w);
  RECT cell = RectToClient(c, GridOf(c).PartRect(index, CellPart::kCell));
  RECT view = ViewRectClient(c, w);
  return ::IntersectRect(out, &cell, &view) != 0;
}

LRESULT OnRedrawItem(OverviewControl* c, HWND w, UINT, WPARAM wp, LPARAM lp) {
  RECT r;
  int index = static_cast<int>(wp);
  if (!VisibleCellRect(c, w, index, &r)) return 0;
  // On another thread the cell is just invalidated; the cache update and the drawing below are
  // left out.
  if (!OnControlThread(c)) {
    kqImageOV_InvalidateRect(w, &r, TRUE);
    return 1;
  }
  std::vector<int>& visible = *ItemsTouchingView(c, w, &c->geom.hitScratch);
  if (!visible.empty()) {
    // The list is taken as ascending: first item 12 and last item 31 request 20 items from 12 on.
    // The whole visible range is requested, so the window does not shrink to the one item being
    // redrawn.
    PaintCacheRequest range{visible.back() - visible.front() + 1, visible.front(),
                            reinterpret_cast<HDC>(lp)};
    kqSendMsg(w, OVM_UPDATEBKCACHE, 0, reinterpret_cast<LPARAM>(&range));
  }
  // Draws into the cache, which is why the window had to be moved first: an item without a cached
  // cell is not drawn. The window is then repainted at once.
  if (kqSendMsg(w, OVM_DRAWITEM, index, 1)) {
    kqImageOV_InvalidateRect(w, &r, TRUE);
    kqImageOV_UpdateWindow(w);
  }
  return 1;
}

LRESULT OnSetItemState(OverviewControl* c, HWND w, UINT, WPARAM wp, LPARAM lp) {
  int index = static_cast<int>(wp);
  OverviewItem* item = ItemAt(c, index);
  if (!item) return 0;
  // The low word holds the bits to clear and the high word the bits to set; a bit in both ends up
  // set. State 0x0005 with 0x00020001 becomes 0x0004 | 0x0002 = 0x0006.
  WORD state = static_cast<WORD>((item->state & ~LOWORD(lp)) | HIWORD(lp));
  if (state != item->state) {
    item->state = state;
    // Cleared before the redraw, because DrawOne would otherwise keep the existing picture.
    CellValid(item) = 0;
    kqSendMsg(w, OVM_REDRAWITEM, index, 0);
  }
  return 1;
}

// A missing item gives 0, just like an item with none of the asked bits set.
LRESULT OnGetItemState(OverviewControl* c, HWND, UINT, WPARAM wp, LPARAM lp) {
  const OverviewItem* item = ItemAt(c, wp);
  return item ? item->state & LOWORD(lp) : 0;
}

LRESULT OnUpdateScrollBars(OverviewControl* c, HWND w, UINT, WPARAM wp, LPARAM) {
  // The view is repainted if OVM_SHOWSCROLLBARS reports a nonzero result and the caller did not
  // suppress it with a nonzero wp.
  if (kqSendMsg(w, OVM_SHOWSCROLLBARS, 0, 0) && wp == 0)
    return kqSendMsg(w, OVM_INVALIDATEVIEW, 0, 0);
  return 0;
}

// Rectangles are in view coordinates: every caller passes OVM_GETCELLRECT results.
LRESULT OnInvalidateView(OverviewControl* c, HWND w, UINT, WPARAM, LPARAM lp) {
  // Comes first because scroll bars take room from the client area, and the view rectangle is read
  // after it.
  kqSendMsg(w, OVM_SHOWSCROLLBARS, 0, 0);
  OvGrid g = GridOf(c);
  RECT view = ViewRectInView(c, w), cells;
  bool viewHasCells =
      g.CellsInRect(CellTest::kTouching, view, &cells) && g.ClipCellRange(nullptr, &cells) > 0;
  // Without a rectangle, or with no cell in view, the whole window is repainted, background
  // included.
  if (!lp || !viewHasCells) {
    kqImageOV_InvalidateRect(w, nullptr, TRUE);
    return 1;
  }
  RECT r = *reinterpret_cast<const RECT*>(lp);
  // A rectangle outside the view, or one that touches no cell, needs no repainting and returns 0.
  // This two-argument function is not the Windows call, which other handlers reach through `::`.
  if (IntersectRect(&view, &r) <= 0) return 0;
  if (!g.CellsInRect(CellTest::kTouching, r, &cells) || g.ClipCellRange(nullptr, &cells) <= 0)
    return 0;
  RECT client = RectToClient(c, r);
  kqImageOV_InvalidateRect(w, &client, TRUE);
  return 1;
}

LRESULT OnIsItemVisible(OverviewControl* c, HWND w, UINT, WPARAM wp, LPARAM) {
  int index = static_cast<int>(wp);
  if (index < 0 || index >= c->itemCount) return 0;
  EnsureViewState(c, w);
  // Tests the frame, not the whole cell as VisibleCellRect does: an item of which just other parts
  // of the cell show is not visible.
  RECT frame = RectToClient(c, GridOf(c).PartRect(index, CellPart::kFrame));
  RECT view = ViewRectClient(c, w), both;
  return ::IntersectRect(&both, &frame, &view) ? 1 : 0;
}

const OvRegister kDisplayMessagesHandlers{
    {OVM_SETPALETTE, &OnSetPalette},
    {OVM_GETPALETTE, &OnGetPalette},
    {OVM_BUILDCOLORTABLE, &OnBuildColorTable},
    {OVM_REDRAWITEM, &OnRedrawItem},
    {OVM_SETITEMSTATE, &OnSetItemState},
    {OVM_GETITEMSTATE, &OnGetItemState},
    {OVM_UPDATESCROLLBARS, &OnUpdateScrollBars},
    {OVM_INVALIDATEVIEW, &OnInvalidateView},
    {OVM_ISITEMVISIBLE, &OnIsItemVisible},
};

}  // namespace

void ReleasePaletteCopy(OverviewControl* c, DibImage* copy) {
  // With sharedPictures set the memory is left alone and the record merely forgets it.
  if (!c->sharedPictures && copy->header) DIB_Free(copy->header, copy->bits);
  *copy = DibImage{};
}

}  // namespace thumbgrid
