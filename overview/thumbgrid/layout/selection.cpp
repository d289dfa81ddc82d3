// Focus and selection: the messages 0x6EA0-0x6EB5 except the scrolling ones.
#include <limits.h>

#include <algorithm>
#include <new>
#include <vector>

#include "basekit.h"
#include "core.h"
#include "dispatch.h"
#include "geometry.h"
#include "uikit.h"
#include "paint_internal.h"

namespace thumbgrid {

// The view is named as the sender, but the ID is that of the album window if there is one. The
// structure lives on the stack, so a receiver must copy what it wants to keep.
void NotifyOwner(HWND w, UINT code) {
  HWND album = reinterpret_cast<HWND>(kqSendMsg(w, OVM_GETALBUMWINDOW, 0, 0));
  if (!album) album = w;
  OverviewNotify n{{w, static_cast<UINT_PTR>(kqGetWindowID(album)), code}, {}};
  kqImageOverView_SendOwner(album, WM_NOTIFY, n.hdr.idFrom, reinterpret_cast<LPARAM>(&n));
}

namespace {

// Selection changes this code starts itself reach the broadcast windows through the exported
// dispatcher when the control is linked to an album.
LRESULT SendSelf(const OverviewControl* c, HWND w, UINT msg, WPARAM wp, LPARAM lp) {
  if (c->linkedView || c->albumWindow) return kqImageOverView(w, msg, wp, lp);
  return kqSendMsg(w, msg, wp, lp);
}

using ovpaint::ItemAt;

// Changes the flag and drops the cached cell so that it is drawn anew; an unchanged flag keeps the
// cache. The selection array is not touched here: callers must keep it in step, with the index of
// each marked item held once, in ascending order.
void Mark(OverviewItem* item, BYTE selected) {
  if (item->selected == selected) return;
  item->selected = selected;
  CellValid(item) = 0;
}

// Leaves the items' flags as they are, so callers must have unmarked the items or be about to
// refill the array.
void FreeSelectionArray(OverviewControl* c) {
  kqFree(c->selection.items);
  c->selection.items = nullptr;
  c->selection.count = c->selection.capacity = 0;
}

// Unmarks every item the array holds, frees the array; the invariant holds again with an
// empty selection.
void ReleaseSelection(OverviewControl* c) {
  for (int i = 0; i < c->selection.count; ++i)
    if (OverviewItem* item = ItemAt(c, c->selection.items[i])) Mark(item, 0);
  FreeSelectionArray(c);
}

// Grows (or first allocates) the array to `capacity` entries. On failure the selection is
// emptied and every item unmarked, so that no item stays marked that the array does not hold.
bool GrowSelection(OverviewControl* c, int capacity) {
  OverviewSelection& s = c->selection;
  if (capacity <= INT_MAX / static_cast<int>(sizeof(INT)) &&
      kqRealloc(nullptr, capacity * static_cast<int>(sizeof(INT)), &s.items)) {
    s.capacity = capacity;
    return true;
  }
  kqFree(s.items);
  s.items = nullptr;
  s.count = s.capacity = 0;
  for (int i = 0; i < c->itemCount; ++i)
    if (OverviewItem* item = ItemAt(c, i)) Mark(item, 0);
  return false;
}

int SearchSorted(const int* array, int count, int value, int* insert) {
  // In {2, 5, 9} the value 6 is compared with 5, then with 9, and ends with insert 2, the place
  // that keeps the order; 10 gives 3. With a count of 0 the array is not read and insert is 0.
  int low = 0, high = count - 1, mid = 0;
  while (low <= high) {
    mid = (low + high) / 2;
    if (array[mid] == value) {
      *insert = mid;
      return mid;
    }
    if (value < array[mid])
      high = mid - 1;
    else
      mid = low = mid + 1;
  }
  *insert = mid;
  return -1;
}

// The frame rectangles of changed cells inside the view, joined.
struct Repaint {
  bool any = false;
  RECT joined{};
  void Add(const OvGrid& g, const RECT& view, int index) {
    RECT r = g.PartRect(index, CellPart::kFrame);
    if (!Meets(r, view)) return;
    if (!any)
      joined = r;
    else
      UnionRect(&joined, &joined, &r);
    any = true;
  }
};

void Notify(HWND w, UINT code) { NotifyOwner(w, code); }

// The handlers of this file change item flags and cached cells also when a worker sends them,
// so they hold the frame-buffer and the image mutex.
using ovpaint::CacheAndItemLocks;

// Selects or deselects the items from the anchor to rec->endIndex, or endIndex alone when the
// anchor is negative. The low word of lp chooses selecting, the high word asks for OVN_SELCHANGED.
// Rectangles and whole-line units are broken up into further messages that come back here as plain
// ranges; the rest is done in place. The result is 0 on failure.
LRESULT SelectRun(OverviewControl* c, HWND w, const SelectRange* rec, LPARAM lp) {
  if (!rec || c->itemCount <= 0) return 0;
  int select = LOWORD(lp) ? 1 : 0, notify = HIWORD(lp);
  int end = rec->endIndex, start = c->selection.anchor >= 0 ? c->selection.anchor : end;
  if (start < 0 || end < 0) return 0;
  OvGrid g = GridOf(c);
  if (!rec->byRectangle) {
    start = std::min(start, g.count - 1);
    end = std::min(end, g.count - 1);
  }
  if (end < start) std::swap(start, end);
  if (rec->byRectangle) {
    int c0, r0, c1, r1;
    g.IndexToCell(start, &c0, &r0);
    g.IndexToCell(end, &c1, &r1);
    RECT range{c0, r0, c1, r1};
    NormalizeRect(&range);
    // The first call counts the items, the second fills the buffer.
    std::vector<int> items(
        static_cast<size_t>(std::max<int64_t>(g.ItemsInCells(&range, nullptr), 0)));
    g.ItemsInCells(&range, items.data());
    int saved = c->selection.anchor;
    LRESULT result = 0;
    for (size_t i = 0; i < items.size();) {
      size_t j = i;
      while (j + 1 < items.size() && items[j + 1] == items[j] + 1) ++j;
      bool last = j + 1 == items.size();
      // In a row-major grid of 6 columns, columns 2 to 3 of rows 0 to 1 hold items 2, 3, 8 and 9,
      // sent as the runs 2-3 and 8-9. The caller's keep applies to the first run; later ones must
      // keep the selection or they would drop the runs before them. The last run carries the
      // notification.
      SelectRange run{items[j], 0, i == 0 ? rec->keep : 1};
      c->selection.anchor = items[i];
      result = kqImageOverView(w, OVM_SELECTRANGE, reinterpret_cast<WPARAM>(&run),
                               last ? MAKELONG(select, notify) : select);
      i = j + 1;
    }
    c->selection.anchor = saved;
    return result;
  }
  int n = end - start + 1;
  // Widens the range to the whole rows (1) or columns (2) it touches. SelectLines sets the unit to
  // 0 while it works, otherwise its ranges would end up here again. A range covering the whole
  // grid needs no widening.
  if ((c->gridSelUnit == 1 || c->gridSelUnit == 2) && n < g.count) {
    bool rows = c->gridSelUnit == 1;
    std::vector<int> lines;
    lines.reserve(static_cast<size_t>(rows ? g.Rows() : g.Columns()));
    for (int i = start; i <= end; ++i) {
      int column, row;
      g.IndexToCell(i, &column, &row);
      int line = rows ? row : column;
      if (lines.empty() || lines.back() != line) {
        auto at = std::lower_bound(lines.begin(), lines.end(), line);
        if (at == lines.end() || *at != line) lines.insert(at, line);
      }
    }
    SortedList list{static_cast<int>(lines.size()), lines.data(), rec->keep};
    return kqSendMsg(w, rows ? OVM_SELECTROWS : OVM_SELECTCOLUMNS, reinterpret_cast<WPARAM>(&list),
                     lp);
  }
  LRESULT result = 1;
  bool whole = n >= g.count;
  RECT view = ViewRectInView(c, w);
  Repaint repaint;
  {
    // The locks end with this block, before the invalidation and the owner's notification are
    // sent. If they cannot be had, nothing has been changed yet.
    CacheAndItemLocks lock(w);
    if (!lock) return 0;
    if (!rec->keep && select) {
      for (int i = 0; i < c->selection.count; ++i) {
        int index = c->selection.items[i];
        // Items inside the new range stay marked although the array is freed. The refill below
        // enters them again, and their unchanged flag keeps them out of the repaint.
        if (index >= start && index <= end) continue;
        if (OverviewItem* item = ItemAt(c, index)) Mark(item, 0);
        repaint.Add(g, view, index);
      }
      FreeSelectionArray(c);
    }
    if (whole) {
      if (!select) {
        ReleaseSelection(c);
      } else if (c->selection.capacity >= g.count || GrowSelection(c, g.count)) {
        c->selection.count = 0;
        for (int i = 0; i < g.count; ++i) {
          if (OverviewItem* item = ItemAt(c, i)) {
            Mark(item, 1);
            c->selection.items[c->selection.count++] = i;
          }
        }
      } else {
        result = 0;
      }
    } else if (c->selection.count == 0 && select) {
      // Nothing is selected at this point, so the old array can go without copying. The new one
      // has 50 spare entries, and filling it in ascending order keeps it sorted without searching.
      if (c->selection.capacity <= n) FreeSelectionArray(c);
      if (c->selection.capacity > n || GrowSelection(c, n + 50)) {
        for (int i = start; i <= end; ++i) {
          if (OverviewItem* item = ItemAt(c, i)) {
            if (!item->selected) repaint.Add(g, view, i);
            Mark(item, 1);
            c->selection.items[c->selection.count++] = i;
          }
        }
      } else {
        result = 0;
      }
    } else {
      // The general case looks up each index and changes the array when its state differs from the
      // wanted one, so indexes already in that state cost no redraw.
      for (int i = start; i <= end; ++i) {
        int insert;
        int pos = c->selection.items
                      ? SearchSorted(c->selection.items, c->selection.count, i, &insert)
                      : -1;
        if (!c->selection.items) insert = 0;
        if (pos >= 0 && !select) {
          std::copy(c->selection.items + pos + 1, c->selection.items + c->selection.count,
                    c->selection.items + pos);
          --c->selection.count;
          if (OverviewItem* item = ItemAt(c, i)) Mark(item, 0);
          repaint.Add(g, view, i);
        } else if (pos < 0 && select) {
          OverviewItem* item = ItemAt(c, i);
          if (!item) continue;
          if (c->selection.count >= c->selection.capacity &&
              !GrowSelection(c, c->selection.count + 50)) {
            // GrowSelection has emptied the selection on failure, so insert no longer fits the
            // array and the loop must end.
            result = 0;
            break;
          }
          Mark(item, 1);
          // Makes room from the back because source and target overlap: 6 entering {2, 5, 9} at
          // place 2 gives {2, 5, 6, 9}.
          std::copy_backward(c->selection.items + insert, c->selection.items + c->selection.count,
                             c->selection.items + c->selection.count + 1);
          c->selection.items[insert] = i;
          ++c->selection.count;
          repaint.Add(g, view, i);
        }
      }
    }
  }
  if (ViewStateValid(c) && !whole) {
    if (repaint.any) kqSendMsg(w, OVM_INVALIDATEVIEW, 0, reinterpret_cast<LPARAM>(&repaint.joined));
  } else {
    kqSendMsg(w, OVM_INVALIDATEVIEW, 0, 0);
  }
  if (notify) Notify(w, OVN_SELCHANGED);
  return result;
}

LRESULT OnSelectRange(OverviewControl* c, HWND w, UINT, WPARAM wp, LPARAM lp) {
  return SelectRun(c, w, reinterpret_cast<const SelectRange*>(wp), lp);
}

// Runs OVM_SELECTRANGE with the anchor set to `anchor` for the call, then restores it.
LRESULT RangeFrom(OverviewControl* c, HWND w, int anchor, SelectRange rec, LPARAM lp) {
  int saved = c->selection.anchor;
  c->selection.anchor = anchor;
  LRESULT result = SendSelf(c, w, OVM_SELECTRANGE, reinterpret_cast<WPARAM>(&rec), lp);
  c->selection.anchor = saved;
  return result;
}

// An anchor of -1 reduces the range to this item, and keep is 1 so the others stay. The result
// tells whether the count changed: selecting an item that is already selected gives 0.
LRESULT OnSelectItem(OverviewControl* c, HWND w, UINT, WPARAM wp, LPARAM lp) {
  int index = static_cast<int>(wp);
  if (index < 0 || index >= c->itemCount) return 0;
  int before = c->selection.count;
  RangeFrom(c, w, -1, SelectRange{index, 0, 1}, lp);
  return c->selection.count != before;
}

LRESULT OnIsSelected(OverviewControl* c, HWND, UINT, WPARAM wp, LPARAM) {
  const OverviewItem* item = ItemAt(c, wp);
  return item && item->selected ? 1 : 0;
}

// wp takes the place of lp in OVM_SELECTRANGE, so a low word of 0 deselects everything. In an
// empty control the end is -1 and SelectRun returns 0.
LRESULT OnSelectAll(OverviewControl* c, HWND w, UINT, WPARAM wp, LPARAM) {
  return RangeFrom(c, w, 0, SelectRange{c->itemCount - 1, 0, 0}, static_cast<LPARAM>(wp));
}

LRESULT OnSetAnchor(OverviewControl* c, HWND, UINT, WPARAM wp, LPARAM) {
  int index = static_cast<int>(wp);
  if (index < -1) return 0;
  c->selection.anchor = index;
  return 1;
}

LRESULT OnGetAnchor(OverviewControl* c, HWND, UINT, WPARAM, LPARAM) { return c->selection.anchor; }

// A null lp asks for the count, so a caller can size its buffer first; wp is the room in that
// buffer.
LRESULT OnGetSelItems(OverviewControl* c, HWND, UINT, WPARAM wp, LPARAM lp) {
  if (!lp) return c->selection.count;
  int n = std::clamp(static_cast<int>(wp), 0, c->selection.count);
  std::copy(c->selection.items, c->selection.items + n, reinterpret_cast<int*>(lp));
  return n;
}

LRESULT OnSearchSorted(OverviewControl* c, HWND, UINT, WPARAM wp, LPARAM lp) {
  SortedList* list = reinterpret_cast<SortedList*>(lp);
  if (!list || !list->items) return -1;
  int insert;
  int pos = SearchSorted(list->items, list->count, static_cast<int>(wp), &insert);
  list->third = insert;
  return pos;
}

// Hands out the control's own array, not a copy. The pointer holds until the selection next
// changes, which may move or free the array. A null lp gives 0, not the count.
LRESULT OnGetSelCount(OverviewControl* c, HWND, UINT, WPARAM, LPARAM lp) {
  if (!lp) return 0;
  *reinterpret_cast<int**>(lp) = c->selection.items;
  return c->selection.count;
}

LRESULT OnGetFocusLine(OverviewControl* c, HWND, UINT msg, WPARAM, LPARAM) {
  int focus = c->focusItem;
  if (focus == -1) return -1;
  if (focus < 0 || focus >= c->itemCount) return -1;
  int column, row;
  GridOf(c).IndexToCell(focus, &column, &row);
  return msg == OVM_GETFOCUSROW ? row : column;
}

// Selects or deselects whole rows (columns) given as an ascending list of line numbers.
LRESULT SelectLines(OverviewControl* c, HWND w, bool rows, const SortedList* list, LPARAM lp) {
  // The unit must be 0 while the ranges are sent, or SelectRun would turn them back into lines.
  // Unit and anchor are restored before the owner is notified.
  int savedUnit = c->gridSelUnit, savedAnchor = c->selection.anchor;
  c->gridSelUnit = 0;
  WORD select = LOWORD(lp);
  LRESULT result = 0;
  if (!list) {
    result = kqSendMsg(w, OVM_SELECTALL, select, 0);
  } else if (list->count > 0) {
    OvGrid g = GridOf(c);
    bool first = true;
    auto range = [&](int from, int to) {
      // The list's third field is the keep flag of the first range; later ranges keep what the
      // earlier ones selected. The high word of lp stays 0 here, so the owner hears once, at the
      // end.
      SelectRange rec{to, 0, first ? list->third : 1};
      first = false;
      c->selection.anchor = from;
      return result = SendSelf(c, w, OVM_SELECTRANGE, reinterpret_cast<WPARAM>(&rec), select);
    };
    if (rows != g.colMajor) {
      // Lines of consecutive indices.
      for (int k = 0; k < list->count; ++k) {
        int line = list->items[k];
        int last = rows ? g.LastColumn(line) : g.LastRow(line);
        if (last < 0) continue;
        int from = rows ? g.CellToIndex(0, line) : g.CellToIndex(line, 0);
        int to = rows ? g.CellToIndex(last, line) : g.CellToIndex(line, last);
        if (!range(from, to)) break;
      }
    } else {
      // The listed lines cross the grid's lines: one run per stretch of consecutive numbers.
      int lines = rows ? g.Columns() : g.Rows();
      bool stop = false;
      // In a row-major grid of 5 columns, columns 1, 2 and 4 give the ranges 1-2 and 4-4 in row 0,
      // then 6-7 and 9-9 in row 1. If the last row holds 2 items, its last column is 1: the first
      // stretch shrinks to column 1 and the second is dropped.
      for (int line = 0; line < lines && !stop; ++line) {
        int last = rows ? g.LastRow(line) : g.LastColumn(line);
        for (int k = 0; k < list->count && !stop;) {
          int j = k;
          while (j + 1 < list->count && list->items[j + 1] == list->items[j] + 1) ++j;
          int a = list->items[k], b = std::min(list->items[j], last);
          k = j + 1;
          if (a > b || a < 0) continue;
          int from = rows ? g.CellToIndex(line, a) : g.CellToIndex(a, line);
          int to = rows ? g.CellToIndex(line, b) : g.CellToIndex(b, line);
          stop = !range(from, to);
        }
      }
    }
  }
  c->selection.anchor = savedAnchor;
  c->gridSelUnit = savedUnit;
  if (HIWORD(lp)) Notify(w, OVN_SELCHANGED);
  return result;
}

LRESULT OnSelectLines(OverviewControl* c, HWND w, UINT msg, WPARAM wp, LPARAM lp) {
  return SelectLines(c, w, msg == OVM_SELECTROWS, reinterpret_cast<const SortedList*>(wp), lp);
}

// Lists the rows or columns that hold at least one selected item, in ascending order. A null lp
// just counts them; otherwise wp limits how many are written. Selected items 3, 6 and 7 in rows of
// 5 give rows 0 and 1, or columns 1, 2 and 3.
LRESULT OnGetSelLines(OverviewControl* c, HWND, UINT msg, WPARAM wp, LPARAM lp) {
  OvGrid g = GridOf(c);
  bool rows = msg == OVM_GETSELROWS;
  int max = lp ? static_cast<int>(wp) : (rows ? g.Rows() : g.Columns());
  std::vector<int> found;
  for (int i = 0; i < c->selection.count && static_cast<int>(found.size()) < max; ++i) {
    int column, row;
    if (g.IndexToCell(c->selection.items[i], &column, &row) != 1) continue;
    int line = rows ? row : column;
    auto at = std::lower_bound(found.begin(), found.end(), line);
    if (at == found.end() || *at != line) found.insert(at, line);
  }
  if (lp) std::copy(found.begin(), found.end(), reinterpret_cast<int*>(lp));
  return static_cast<LRESULT>(found.size());
}

// Draws (or, drawn again, removes) the focus rectangle on the frame of an item's cached cell.
void ToggleFocusRect(HWND w, const OvGrid& g, int index) {
  RECT cell = g.PartRect(index, CellPart::kCell);
  POINT at{cell.left, cell.top};
  HDC dc =
      reinterpret_cast<HDC>(kqSendMsg(w, OVM_GETCELLBITMAPAT, 0, reinterpret_cast<LPARAM>(&at)));
  if (!dc) return;
  RECT frame{at.x, at.y, at.x + g.frameW, at.y + g.frameH};
  HRGN clip = CreateRectRgnIndirect(&frame);
  SelectClipRgn(dc, clip);
  // DrawFocusRect combines its pattern with the pixels by XOR, so a second call with the same
  // frame and colours restores them. Fixed colours keep both calls alike whatever the DC had set.
  COLORREF text = SetTextColor(dc, RGB(0, 0, 0)), back = SetBkColor(dc, RGB(255, 255, 255));
  DrawFocusRect(dc, &frame);
  SetTextColor(dc, text);
  SetBkColor(dc, back);
  SelectClipRgn(dc, nullptr);
  DeleteObject(clip);
}

// Moves the focus, then changes the selection by the high word of lp, and returns the old focus.
// Bit 0x1 selects nothing, 0x2 toggles the item, 0x4 selects the rectangle from the anchor, and
// none of these selects the item alone. Bit 0x10 keeps the other items and 0x20 keeps the anchor.
// So 0x12 toggles item i among the others, and 0x24 selects a rectangle, drops the rest and leaves
// the anchor. The low word asks for notifications.
LRESULT OnSetFocusItem(OverviewControl* c, HWND w, UINT, WPARAM wp, LPARAM lp) {
  int old = c->focusItem, i = std::max(static_cast<int>(wp), -1);
  WORD notify = LOWORD(lp), f = HIWORD(lp);
  if (i >= c->itemCount) return old;
  if (i == old && (f & 0x1) && (f & 0x10)) {
    if (!(f & 0x20)) c->selection.anchor = i;
    return old;
  }
  OvGrid g = GridOf(c);
  bool selectedBefore = false;
  bool hadNew = false, hadOld = false;
  {
    CacheAndItemLocks lock(w);
    if (!lock) return old;
    OverviewItem* item = ItemAt(c, i);
    OverviewItem* previous = ItemAt(c, old);
    bool focused = GetFocus() == w;
    // A label whose highlight does not suit the window's present focus state, 1 with the keyboard
    // focus and 2 without, has to be drawn again.
    if (item && CellValid(item) && LabelDrawn(item)) {
      BYTE h = LabelHighlight(item);
      if (h == 0 || (focused ? h != 1 : h != 2)) LabelDrawn(item) = 0;
    }
    if (previous && CellValid(previous) && LabelDrawn(previous) && LabelHighlight(previous) != 0)
      LabelDrawn(previous) = 0;
    // FocusShown records whether the rectangle is in the cached cell. Without it a second toggle
    // would erase the rectangle instead of drawing it.
    if (item && CellValid(item) && !FocusShown(item) && !(c->styleCopy & 0x400)) {
      ToggleFocusRect(w, g, i);
      FocusShown(item) = 1;
    }
    if (previous && CellValid(previous) && FocusShown(previous)) {
      ToggleFocusRect(w, g, old);
      FocusShown(previous) = 0;
    }
    // Read now because the selection messages below may change it, and the toggle needs the state
    // from before.
    selectedBefore = item && item->selected;
    hadNew = item != nullptr;
    hadOld = previous != nullptr;
  }
  c->focusItem = (c->styleCopy & 0x400) ? -1 : i;
  // Without an item there is nothing to select, but 0x10 still decides whether the old selection
  // is cleared.
  if (i < 0) f = static_cast<WORD>((f & 0xFFF0) | 0x1);
  if (c->styleCopy & 0x200) {
    // Sets 0x1, 0x10 and 0x20 together, so selection and anchor both stay as they are.
    f = 0xFFF1;
  } else if (c->styleCopy & 0x8) {
    // Toggle and rectangle requests become a plain selection of the item, and 0x10 is dropped
    // unless 0x1 is set.
    if (!(f & 0x1)) f &= ~0x10;
    if (f & 0x6) f &= 0xFFF0;
  }
  // Saved because two branches below set the anchor to -1 to limit the range to one item.
  // OVM_SETANCHOR then stores this value again or, without 0x20, the new item.
  int anchor = c->selection.anchor;
  SelectRange range{i, (f & 7) == 4, (f & 0x10) != 0};
  WPARAM rp = reinterpret_cast<WPARAM>(&range);
  if (f & 0x1) {
    if (!(f & 0x10)) SendSelf(c, w, OVM_SELECTALL, MAKELONG(0, notify), 0);
  } else if (f & 0x2) {
    c->selection.anchor = -1;
    SendSelf(c, w, OVM_SELECTRANGE, rp, MAKELONG(selectedBefore ? 0 : 1, notify));
  } else if (f & 0x4) {
    SendSelf(c, w, OVM_SELECTRANGE, rp, MAKELONG(1, notify));
  } else {
    c->selection.anchor = -1;
    SendSelf(c, w, OVM_SELECTRANGE, rp, MAKELONG(1, notify));
  }
  if (!(f & 0x20)) anchor = i;
  kqSendMsg(w, OVM_SETANCHOR, anchor, 0);
  if (hadNew) {
    RECT r = g.PartRect(i, CellPart::kCell);
    kqSendMsg(w, OVM_INVALIDATEVIEW, 0, reinterpret_cast<LPARAM>(&r));
  }
  if (hadOld) {
    RECT r = g.PartRect(old, CellPart::kCell);
    kqSendMsg(w, OVM_INVALIDATEVIEW, 0, reinterpret_cast<LPARAM>(&r));
  }
  if (notify) Notify(w, OVN_FOCUSCHANGED);
  return old;
}

LRESULT OnGetFocusItem(OverviewControl* c, HWND, UINT, WPARAM, LPARAM) { return c->focusItem; }

// The row and column variants share a handler, which tells them apart by the message number.
const OvRegister kSelectionHandlers{
    {OVM_SETFOCUSITEM, &OnSetFocusItem},   {OVM_GETFOCUSITEM, &OnGetFocusItem},
    {OVM_SELECTITEM, &OnSelectItem},       {OVM_ISSELECTED, &OnIsSelected},
    {OVM_SELECTALL, &OnSelectAll},         {OVM_SETANCHOR, &OnSetAnchor},
    {OVM_GETANCHOR, &OnGetAnchor},         {OVM_SELECTRANGE, &OnSelectRange},
    {OVM_GETSELITEMS, &OnGetSelItems},     {OVM_SEARCHSORTED, &OnSearchSorted},
    {OVM_GETSELCOUNT, &OnGetSelCount},     {OVM_GETFOCUSROW, &OnGetFocusLine},
    {OVM_GETFOCUSCOLUMN, &OnGetFocusLine}, {OVM_SELECTROWS, &OnSelectLines},
    {OVM_SELECTCOLUMNS, &OnSelectLines},   {OVM_GETSELROWS, &OnGetSelLines},
    {OVM_GETSELCOLUMNS, &OnGetSelLines},
};

}  // namespace
}  // namespace thumbgrid
