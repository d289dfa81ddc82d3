// Painting the view (kqImageOV_Paint): the cell bitmap cache is brought up to date, the visible
// cells are drawn into it, the background is painted outside the cells and the cells are
// copied from the cache; the drop mark and the rubber band go on top.
#include <algorithm>

#include "paint_internal.h"

namespace ovpaint {
namespace {

// Narrows r in place to its overlap with limit: a span of 0 to 800 under a limit of 100 to 300
// becomes 100 to 300.
void Clip(RECT* r, const RECT& limit) {
  r->left = std::max(r->left, limit.left);
  r->top = std::max(r->top, limit.top);
  r->right = std::min(r->right, limit.right);
  r->bottom = std::min(r->bottom, limit.bottom);
}

// The items whose cells touch the view rectangle, into the record's visible-item list; false
// when the list cannot grow.
bool CollectVisible(OverviewControl* c, HWND hwnd, RECT viewInView) {
  // Asked twice: without a list the message only yields the count, which sizes the buffer, and the
  // second call fills it. The buffer never shrinks, and a negative answer counts as no items.
  const LRESULT n = Send(hwnd, OVM_ITEMSTOUCHINGRECT, reinterpret_cast<WPARAM>(&viewInView), 0);
  const int count = static_cast<int>(std::max<LRESULT>(n, 0));
  if (count > c->visibleCapacity) {
    if (!kqRealloc(nullptr, count * static_cast<int>(sizeof(INT)), &c->visibleItems)) {
      // Zero capacity makes the next paint that has visible items allocate again.
      c->visibleCapacity = 0;
      c->visibleCount = 0;
      return false;
    }
    c->visibleCapacity = count;
  }
  c->visibleCount =
      count ? static_cast<int>(Send(hwnd, OVM_ITEMSTOUCHINGRECT,
                                    reinterpret_cast<WPARAM>(&viewInView), c->visibleItems))
            : 0;
  return true;
}

// Turns a rectangle of the view into client coordinates clipped to the view rectangle; false
// when nothing of it is left.
bool ToClient(HWND hwnd, RECT* r, const RECT& view) {
  // The RECT is passed as two points, its top-left and bottom-right corners.
  Send(hwnd, OVM_VIEWTOCLIENT, 2, reinterpret_cast<POINT*>(r));
  RECT v = view;
  return Send(hwnd, OVM_INTERSECTRECT, reinterpret_cast<WPARAM>(&v), r) == 1 &&
         r->right > r->left && r->bottom > r->top;
}

void Paint(OverviewControl* c, HWND hwnd, HDC dc, const RECT* limit) {
  // A limit of all zeros counts as no limit, the same as a null pointer.
  const bool clipped = limit && (limit->left || limit->top || limit->right || limit->bottom);
  RECT client{};
  GetClientRect(hwnd, &client);
  if (clipped) Clip(&client, *limit);
  Send(hwnd, OVM_SHOWSCROLLBARS, 1);
  RECT view{};
  Send(hwnd, OVM_GETVIEWRECT, 0, &view);
  if (clipped) Clip(&view, *limit);
  // Cleared first, so that the loops below find no leftover indices when no cell is visible or the
  // cache update fails.
  c->visibleCount = 0;

  RECT inView = view;
  Send(hwnd, OVM_CLIENTTOVIEW, 2, reinterpret_cast<POINT*>(&inView));
  CellRange range{};
  const bool anyCell =
      Send(hwnd, OVM_CELLSTOUCHINGRECT, reinterpret_cast<WPARAM>(&inView), &range) == 1 &&
      Send(hwnd, OVM_CLIPCELLRANGE, 0, &range) == 1;
  if (!anyCell) {
    Send(hwnd, OVM_UPDATEDISPLAYINFO, 0, reinterpret_cast<LPARAM>(dc));
  } else {
    CellPos topLeft{range.firstColumn, range.firstRow};
    CellPos bottomRight{range.lastColumn, range.lastRow};
    const int first = static_cast<int>(Send(hwnd, OVM_CELLTOINDEX, 0, &topLeft));
    // The bottom-right cell may lie past the last item: with 10 items, a corner index of 11 is cut
    // to 9, and a first index of 0 then gives a request for 10 cells.
    const int last =
        std::min(static_cast<int>(Send(hwnd, OVM_CELLTOINDEX, 0, &bottomRight)), c->itemCount - 1);
    const int focus = c->focusItem;
    OverviewItem* focusItem =
        focus >= 0 && focus < c->itemCount && c->items ? c->items[focus] : nullptr;
    // A cell is marked invalid when its focus display no longer fits. While the drop mark shows,
    // focusItem is -1 during the cache update, so that no item counts as focused.
    if (!c->dropMark) {
      if (focusItem && !FocusShown(focusItem)) CellValid(focusItem) = 0;
    } else {
      c->focusItem = -1;
      if (focusItem && FocusShown(focusItem)) CellValid(focusItem) = 0;
    }
    PaintCacheRequest request{last - first + 1, first, dc};
    bool listed = true;
    if (!Send(hwnd, OVM_UPDATEBKCACHE, 0, &request))
      Send(hwnd, OVM_UPDATEDISPLAYINFO, 0, reinterpret_cast<LPARAM>(dc));
    else
      listed = CollectVisible(c, hwnd, inView);
    // Restored before the early return below, so a failed list cannot lose the focus item.
    if (c->dropMark) c->focusItem = focus;
    if (!listed) return;
    for (int k = 0; k < c->visibleCount; ++k)
      if (Send(hwnd, OVM_DRAWITEM, static_cast<WPARAM>(c->visibleItems[k]), 1) == 2) return;
  }

  if (c->displayDepth > 0 && c->displayDepth <= 8 && c->palette) {
    SelectPalette(dc, c->palette, FALSE);
    RealizePalette(dc);
  }

  // Region a starts as the whole client area and loses each drawn rectangle in turn; b and t are
  // scratch.
  HRGN whole = CreateRectRgnIndirect(&client), result = CreateRectRgn(0, 0, 0, 0);
  HRGN a = CreateRectRgnIndirect(&client), b = CreateRectRgn(0, 0, 0, 0);
  HRGN t = CreateRectRgn(0, 0, 0, 0);
  bool regions = whole && result && a && b && t;
  for (int k = 0; regions && k < c->visibleCount; ++k) {
    const int index = c->visibleItems[k];
    if (index < 0 || index >= c->itemCount || !c->items[index]) continue;
    // Subtracts one rectangle: after the swap b holds the old remainder and a receives b minus t.
    // The first GDI failure clears regions, which ends all further cutting.
    auto cut = [&](UINT msg) {
      RECT r{};
      if (!regions || Send(hwnd, msg, static_cast<WPARAM>(index), &r) != 1 ||
          !ToClient(hwnd, &r, view))
        return;
      if (!SetRectRgn(t, r.left, r.top, r.right, r.bottom)) regions = false;
      std::swap(a, b);
      if (regions && CombineRgn(a, b, t, RGN_DIFF) == ERROR) regions = false;
    };
    cut(OVM_GETCELLRECT);
    if (c->viewFlags & 0x20000) cut(OVM_GETDRAWNLABELRECT);
    cut(OVM_GETDRAWNINFORECT);
  }

  // Keeping the background off the cells avoids flicker. If the regions fail, it fills the whole
  // client area and the cells are copied over it.
  if (regions && CombineRgn(result, whole, a, RGN_AND) != ERROR) {
    SelectClipRgn(dc, result);
  } else {
    if (regions) kqAlarm(0);
    regions = false;
    SelectClipRgn(dc, whole);
  }
  Send(hwnd, OVM_PAINTBACKGROUND, 0, reinterpret_cast<LPARAM>(dc));

  if (CacheInUse(c)) {
    if (regions) {
      // The complement of the background's clip: copies land only where the background was left
      // out.
      if (CombineRgn(result, whole, a, RGN_DIFF) != ERROR)
        SelectClipRgn(dc, result);
      else
        kqAlarm(0);
    } else {
      SelectClipRgn(dc, nullptr);
    }
    for (int k = 0; k < c->visibleCount; ++k) {
      const int index = c->visibleItems[k];
      RECT r{};
      if (Send(hwnd, OVM_GETCELLFRAMERECT, static_cast<WPARAM>(index), &r) != 1) continue;
      // p goes in as the cell's view position and comes back as the source position in the cache
      // DC, so it must be taken before r is turned into client coordinates.
      POINT p{r.left, r.top};
      HDC cache = reinterpret_cast<HDC>(Send(hwnd, OVM_GETCELLBITMAPAT, 0, &p));
      if (!cache) continue;
      Send(hwnd, OVM_VIEWTOCLIENT, 2, reinterpret_cast<POINT*>(&r));
      BitBlt(dc, r.left, r.top, r.right - r.left, r.bottom - r.top, cache, p.x, p.y, SRCCOPY);
    }
  }

  if (c->dropMark) {
    SelectClipRgn(dc, nullptr);
    IntersectClipRect(dc, view.left, view.top, view.right, view.bottom);
    RECT r{};
    // Index itemCount is one past the last item, so the mark stands where an appended item would
    // go.
    Send(hwnd, OVM_GETCELLRECT, static_cast<WPARAM>(c->itemCount), &r);
    Send(hwnd, OVM_VIEWTOCLIENT, 2, reinterpret_cast<POINT*>(&r));
    HGDIOBJ brush = SelectObject(dc, GetStockObject(NULL_BRUSH));
    HGDIOBJ pen = SelectObject(dc, GetStockObject(WHITE_PEN));
    SetTextColor(dc, RGB(0, 0, 0));
    SetBkColor(dc, RGB(255, 255, 255));
    DrawFocusRect(dc, &r);
    SelectObject(dc, pen);
    SelectObject(dc, brush);
  }
  if (c->dragMode == 2) {
    SelectClipRgn(dc, nullptr);
    // The press point is held in view coordinates and needs converting; lastMouse is already used
    // as a client position.
    POINT down = c->mouse.buttonDown;
    Send(hwnd, OVM_VIEWTOCLIENT, 1, &down);
    RECT band{down.x, down.y, c->mouse.lastMouse.x, c->mouse.lastMouse.y};
    kqAdjustWindowRect(&band);
    Send(hwnd, OVM_DRAWDRAGFRAME, reinterpret_cast<WPARAM>(dc), &band);
  }
  // The DC keeps its own copy of a clip region, so the clip is reset for the caller and the
  // handles are deleted separately. The swaps only exchanged a and b, so each handle is freed
  // once.
  SelectClipRgn(dc, nullptr);
  for (HRGN r : {whole, result, a, b, t})
    if (r) DeleteObject(r);
}

}  // namespace
}  // namespace ovpaint

PF_EXTERN_C PF_API int kqImageOV_Paint(HWND hwnd, HDC dc, const RECT* rect) try {
  OverviewControl* c = LiveControl(hwnd);
  if (!c || !dc || c->paintSuppressed || (c->styleCopy & OVS_NOPAINT)) return 0;
  // Both mutexes are held for the whole paint, because workers may change the items and the cache.
  // If either wait fails nothing is painted, and the result is still 0.
  ovpaint::CacheAndItemLocks locks(hwnd);
  if (locks) ovpaint::Paint(c, hwnd, dc, rect);
  return 0;
}
PF_BOUNDARY(0)
