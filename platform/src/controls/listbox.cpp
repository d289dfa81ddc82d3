// The LISTBOX class: strings and item data, single / multiple / extended selection, sorted
// lists, owner-drawn fixed and variable items (WM_MEASUREITEM / WM_DRAWITEM), the mouse and
// keyboard, and the LBN_* notifications (LBN_SELCHANGE / LBN_DBLCLK with LBS_NOTIFY only, as
// on the platform; programmatic selection changes notify nothing).
#include <algorithm>
#include <string>
#include <vector>

#include "controls/controls_internal.h"

namespace pf {
namespace ctl {
namespace {

// One entry of the list. `text` is filled when the list keeps strings, otherwise the caller's
// value goes into `data`. `selected` counts for the multiple and extended styles; a
// single-selection list keeps its choice in ListBox::cur, so read the selection through
// IsSelected.
struct Item {
  std::string text;
  ULONG_PTR data = 0;
  bool selected = false;
  // Zero means no height of its own, and HeightOf falls back to the shared itemHeight.
  UINT height = 0;  // owner-drawn variable items
};

// The state of one window, created at WM_NCCREATE and freed at WM_NCDESTROY. `caret`, `anchor` and
// `cur` are indexes into `items` with -1 for none, so code that adds or removes items must shift
// all three, as Insert and Delete do.
struct ListBox {
  std::vector<Item> items;
  int caret = -1;   // focused item
  int anchor = -1;  // extended selection anchor
  // Index of the item drawn at y = 0; item rectangles and hit tests are measured from it.
  int top = 0;
  int cur = -1;  // single selection
  // Zero means not known yet: HeightOf fills it from the font when first asked.
  UINT itemHeight = 0;
  bool focus = false;
  HFONT font = nullptr;
};

bool OwnerDraw(DWORD s) { return (s & (LBS_OWNERDRAWFIXED | LBS_OWNERDRAWVARIABLE)) != 0; }
// An owner-drawn list without LBS_HASSTRINGS has no text: the lParam of an insertion is the item
// data itself. Insert, Compare and the searches branch on this.
bool HasStrings(DWORD s) { return !OwnerDraw(s) || (s & LBS_HASSTRINGS); }
bool Multi(DWORD s) { return (s & (LBS_MULTIPLESEL | LBS_EXTENDEDSEL)) != 0; }
int Count(const ListBox* lb) { return static_cast<int>(lb->items.size()); }
bool Valid(const ListBox* lb, LONG_PTR i) { return i >= 0 && i < Count(lb); }

// The selection and double-click codes need LBS_NOTIFY; other codes, such as the focus ones, reach
// the parent regardless of it.
void Notify(HWND hwnd, int code) {
  if (code == LBN_SELCHANGE || code == LBN_DBLCLK || code == LBN_SELCANCEL) {
    if (!(Style(hwnd) & LBS_NOTIFY)) return;
  }
  NotifyParent(hwnd, code);
}

UINT DefaultItemHeight(HWND hwnd, ListBox* lb) {
  return static_cast<UINT>(FontHeight(hwnd, lb->font));
}

// Asks the parent for a height. A negative index asks for the shared height of a fixed list, any
// other index for that item's own, so the item must already be in the list.
void Measure(HWND hwnd, ListBox* lb, int index) {
  MEASUREITEMSTRUCT mis{};
  mis.CtlType = ODT_LISTBOX;
  mis.CtlID = static_cast<UINT>(GetDlgCtrlID(hwnd));
  mis.itemID = static_cast<UINT>(index < 0 ? 0 : index);
  // The structure goes out with a usable height already in it, so a parent that leaves it alone
  // gets the default.
  mis.itemHeight = lb->itemHeight ? lb->itemHeight : DefaultItemHeight(hwnd, lb);
  if (index >= 0) mis.itemData = lb->items[static_cast<size_t>(index)].data;
  SendMessageA(GetParent(hwnd), WM_MEASUREITEM, mis.CtlID, reinterpret_cast<LPARAM>(&mis));
  if (index < 0)
    lb->itemHeight = mis.itemHeight;
  else
    lb->items[static_cast<size_t>(index)].height = mis.itemHeight;
}

// The item's own height applies only to variable lists and when it is not zero. An invalid index
// yields the shared height, which VisibleCount relies on when the list is empty.
UINT HeightOf(HWND hwnd, ListBox* lb, int i) {
  if ((Style(hwnd) & LBS_OWNERDRAWVARIABLE) && Valid(lb, i) &&
      lb->items[static_cast<size_t>(i)].height)
    return lb->items[static_cast<size_t>(i)].height;
  if (!lb->itemHeight) lb->itemHeight = DefaultItemHeight(hwnd, lb);
  return lb->itemHeight;
}

// Works in client coordinates by adding up heights from `top`; items above it get negative
// positions. With 16-pixel items and top = 2, item 4 spans 32 to 48 and item 1 spans -16 to 0.
// False, with `r` untouched, for an invalid index.
bool ItemRect(HWND hwnd, ListBox* lb, int index, RECT* r) {
  if (!Valid(lb, index)) return false;
  RECT rc;
  GetClientRect(hwnd, &rc);
  int y = 0;
  if (index >= lb->top) {
    for (int i = lb->top; i < index; ++i) y += static_cast<int>(HeightOf(hwnd, lb, i));
  } else {
    for (int i = index; i < lb->top; ++i) y -= static_cast<int>(HeightOf(hwnd, lb, i));
  }
  *r = {0, y, rc.right, y + static_cast<int>(HeightOf(hwnd, lb, index))};
  return true;
}

// The inverse of ItemRect for the y axis. With 16-pixel items and top = 2, y = 20 passes item 2 (0
// to 16) and lands in item 3. Gives -1 above the client area and below the last item.
int ItemFromY(HWND hwnd, ListBox* lb, int y) {
  if (y < 0) return -1;
  int at = 0;
  for (int i = lb->top; i < Count(lb); ++i) {
    int h = static_cast<int>(HeightOf(hwnd, lb, i));
    if (y < at + h) return i;
    at += h;
  }
  return -1;
}

// Negative when `a` sorts before `b`. Strings compare without regard to case; a list without
// strings leaves the decision to the parent through WM_COMPAREITEM.
int Compare(HWND hwnd, const Item& a, const Item& b, int ia, int ib) {
  if (HasStrings(Style(hwnd))) return lstrcmpiA(a.text.c_str(), b.text.c_str());
  COMPAREITEMSTRUCT cis{};
  cis.CtlType = ODT_LISTBOX;
  cis.CtlID = static_cast<UINT>(GetDlgCtrlID(hwnd));
  cis.hwndItem = hwnd;
  cis.itemID1 = static_cast<UINT>(ia);
  cis.itemData1 = a.data;
  cis.itemID2 = static_cast<UINT>(ib);
  cis.itemData2 = b.data;
  return static_cast<int>(
      SendMessageA(GetParent(hwnd), WM_COMPAREITEM, cis.CtlID, reinterpret_cast<LPARAM>(&cis)));
}

// Returns the index where the item landed. A negative index appends, one beyond the end is refused
// with LB_ERR, and a sorted insertion ignores the index altogether.
LRESULT Insert(HWND hwnd, ListBox* lb, int index, LPARAM lp, bool sorted) {
  Item it;
  if (HasStrings(Style(hwnd)))
    it.text = TextArg(lp);
  else
    it.data = static_cast<ULONG_PTR>(lp);
  int n = Count(lb);
  if (sorted) {
    index = n;
    for (int i = 0; i < n; ++i) {
      // The new item is passed as index -1 because it is not in the list yet. The strict
      // comparison puts it after its equals: "b" added to a, b, c lands at index 2.
      if (Compare(hwnd, it, lb->items[static_cast<size_t>(i)], -1, i) < 0) {
        index = i;
        break;
      }
    }
  } else if (index < 0 || index > n) {
    if (index > n) return LB_ERR;
    index = n;
  }
  lb->items.insert(lb->items.begin() + index, it);
  // Keeps the three indexes on the items they named: inserting at 2 while cur is 2 makes it 3. An
  // index of -1 stays, since `index` is not negative here.
  if (lb->cur >= index) ++lb->cur;
  if (lb->caret >= index) ++lb->caret;
  if (lb->anchor >= index) ++lb->anchor;
  // Has to follow the insertion, because Measure reads and writes the item through its index.
  if (Style(hwnd) & LBS_OWNERDRAWVARIABLE) Measure(hwnd, lb, index);
  InvalidateRect(hwnd, nullptr, TRUE);
  return index;
}

// Owner-drawn lists report each removed item; other lists report only items with non-zero data.
// The item is passed in by the caller because it has already left the list.
void SendDelete(HWND hwnd, const Item& it, int index) {
  if (!OwnerDraw(Style(hwnd)) && !it.data) return;
  DELETEITEMSTRUCT dis{};
  dis.CtlType = ODT_LISTBOX;
  dis.CtlID = static_cast<UINT>(GetDlgCtrlID(hwnd));
  dis.itemID = static_cast<UINT>(index);
  dis.hwndItem = hwnd;
  dis.itemData = it.data;
  SendMessageA(GetParent(hwnd), WM_DELETEITEM, dis.CtlID, reinterpret_cast<LPARAM>(&dis));
}

// Returns the number of items left, or LB_ERR for an invalid index.
LRESULT Delete(HWND hwnd, ListBox* lb, LONG_PTR index) {
  if (!Valid(lb, index)) return LB_ERR;
  int i = static_cast<int>(index);
  Item it = lb->items[static_cast<size_t>(i)];
  lb->items.erase(lb->items.begin() + i);
  // Deleting item 3 turns an index of 3 into -1 and 5 into 4, and leaves 2 alone.
  auto fix = [i](int& v) {
    if (v == i)
      v = -1;
    else if (v > i)
      --v;
  };
  fix(lb->cur);
  fix(lb->caret);
  fix(lb->anchor);
  if (lb->top >= Count(lb)) lb->top = std::max(0, Count(lb) - 1);
  // The parent hears of it after the items and indexes agree again, so a message it sends back
  // from its handler finds a consistent list.
  SendDelete(hwnd, it, i);
  InvalidateRect(hwnd, nullptr, TRUE);
  return Count(lb);
}

void Reset(HWND hwnd, ListBox* lb) {
  std::vector<Item> old;
  // The items are moved out before the parent is told of them, so its handlers see an empty list
  // and cannot disturb the loop below.
  old.swap(lb->items);
  lb->cur = lb->caret = lb->anchor = -1;
  lb->top = 0;
  for (size_t i = 0; i < old.size(); ++i) SendDelete(hwnd, old[i], static_cast<int>(i));
  InvalidateRect(hwnd, nullptr, TRUE);
}

int Find(HWND hwnd, ListBox* lb, LONG_PTR after, LPARAM lp, bool exact) {
  return FindItem(lb->items, after, lp, HasStrings(Style(hwnd)), exact);
}

// Scrolls as little as needed: an item above the view becomes the top one, an item below is
// brought up until its bottom edge fits.
void EnsureVisible(HWND hwnd, ListBox* lb, int index) {
  if (!Valid(lb, index)) return;
  if (index < lb->top) {
    lb->top = index;
    InvalidateRect(hwnd, nullptr, TRUE);
    return;
  }
  RECT rc, ir;
  GetClientRect(hwnd, &rc);
  // Moves one item at a time because heights may differ. The test against `index` ends the loop
  // for an item taller than the window, which then sits at the top.
  while (ItemRect(hwnd, lb, index, &ir) && ir.bottom > rc.bottom && lb->top < index) {
    ++lb->top;
    InvalidateRect(hwnd, nullptr, TRUE);
  }
}

// Selects `index` alone (single or extended selection); true when the selection changed.
bool SelectOnly(HWND hwnd, ListBox* lb, int index) {
  bool changed = false;
  if (!Multi(Style(hwnd))) {
    changed = lb->cur != index;
    lb->cur = index;
  } else {
    for (int i = 0; i < Count(lb); ++i) {
      bool want = i == index;
      if (lb->items[static_cast<size_t>(i)].selected != want) changed = true;
      lb->items[static_cast<size_t>(i)].selected = want;
    }
  }
  lb->caret = index;
  // Moves the anchor too, so that a later Shift range starts here; clearing with -1 keeps the old
  // anchor.
  if (index >= 0) lb->anchor = index;
  EnsureVisible(hwnd, lb, index);
  InvalidateRect(hwnd, nullptr, TRUE);
  return changed;
}

// The ends may come in either order and may lie outside the list, because the loop visits existing
// items and tests each against the range. Items outside keep their state unless `clearOthers` is
// set. True when at least one item changed.
bool SelectRange(HWND hwnd, ListBox* lb, int a, int b, bool on, bool clearOthers) {
  if (a > b) std::swap(a, b);
  bool changed = false;
  for (int i = 0; i < Count(lb); ++i) {
    bool inRange = i >= a && i <= b;
    bool want = inRange ? on : (clearOthers ? false : lb->items[static_cast<size_t>(i)].selected);
    if (lb->items[static_cast<size_t>(i)].selected != want) changed = true;
    lb->items[static_cast<size_t>(i)].selected = want;
  }
  InvalidateRect(hwnd, nullptr, TRUE);
  return changed;
}

bool IsSelected(HWND hwnd, const ListBox* lb, int i) {
  if (!Valid(lb, i)) return false;
  return Multi(Style(hwnd)) ? lb->items[static_cast<size_t>(i)].selected : lb->cur == i;
}

// The user's pick of an item, which ends in LBN_SELCHANGE when something changed; messages from
// the program go to SelectOnly or SelectRange instead. `index` must be valid or negative, since it
// is not checked against the count.
void Click(HWND hwnd, ListBox* lb, int index, WPARAM keys) {
  DWORD s = Style(hwnd);
  if (index < 0 || (s & LBS_NOSEL)) return;
  bool changed;
  if (s & LBS_MULTIPLESEL) {
    lb->items[static_cast<size_t>(index)].selected =
        !lb->items[static_cast<size_t>(index)].selected;
    lb->caret = index;
    changed = true;
    InvalidateRect(hwnd, nullptr, TRUE);
  } else if (s & LBS_EXTENDEDSEL) {
    // The anchor stays put, so repeated Shift clicks pivot on it: with anchor 3, a click on 6
    // selects 3 to 6 and a following one on 1 selects 1 to 3. Ctrl held as well keeps the items
    // outside the range.
    if (keys & MK_SHIFT && lb->anchor >= 0) {
      changed = SelectRange(hwnd, lb, lb->anchor, index, true, !(keys & MK_CONTROL));
      lb->caret = index;
    } else if (keys & MK_CONTROL) {
      lb->items[static_cast<size_t>(index)].selected =
          !lb->items[static_cast<size_t>(index)].selected;
      lb->caret = lb->anchor = index;
      changed = true;
      InvalidateRect(hwnd, nullptr, TRUE);
    } else {
      changed = SelectOnly(hwnd, lb, index);
    }
  } else {
    changed = SelectOnly(hwnd, lb, index);
  }
  if (changed) Notify(hwnd, LBN_SELCHANGE);
}

// Divides the client height by the height of the top item, so with variable items it is an
// estimate. 100 pixels and 16-pixel items give 6; the result is at least 1.
int VisibleCount(HWND hwnd, ListBox* lb) {
  RECT rc;
  GetClientRect(hwnd, &rc);
  int h = static_cast<int>(HeightOf(hwnd, lb, lb->top));
  return std::max(1, h ? (rc.bottom - rc.top) / h : 1);
}

void Key(HWND hwnd, ListBox* lb, WPARAM vk) {
  int n = Count(lb);
  if (n == 0) return;
  // Movement starts at the caret. Without one, a single-selection list starts at its selection,
  // which may itself be -1.
  int from = lb->caret < 0 ? (Multi(Style(hwnd)) ? 0 : lb->cur) : lb->caret;
  int to;
  switch (vk) {
    case VK_UP:
      to = from - 1;
      break;
    case VK_DOWN:
      to = from + 1;
      break;
    case VK_HOME:
      to = 0;
      break;
    case VK_END:
      to = n - 1;
      break;
    case VK_PRIOR:
      // A page keeps one item of overlap: with 6 items visible, moving from 10 goes up to 5 or
      // down to 15.
      to = from - VisibleCount(hwnd, lb) + 1;
      break;
    case VK_NEXT:
      to = from + VisibleCount(hwnd, lb) - 1;
      break;
    case VK_SPACE:
      if (Style(hwnd) & LBS_MULTIPLESEL) Click(hwnd, lb, std::max(from, 0), 0);
      return;
    default:
      return;
  }
  if (from < 0) to = 0;
  to = std::clamp(to, 0, n - 1);
  // With LBS_MULTIPLESEL the arrows move the caret and leave the selection alone; Space toggles
  // the item under it.
  if (Style(hwnd) & LBS_MULTIPLESEL) {
    lb->caret = to;
    EnsureVisible(hwnd, lb, to);
    InvalidateRect(hwnd, nullptr, TRUE);
    return;
  }
  WPARAM keys = (GetKeyState(VK_SHIFT) < 0) ? MK_SHIFT : 0;
  if (keys && (Style(hwnd) & LBS_EXTENDEDSEL)) {
    Click(hwnd, lb, to, keys);
    EnsureVisible(hwnd, lb, to);
  } else if (SelectOnly(hwnd, lb, to)) {
    Notify(hwnd, LBN_SELCHANGE);
  }
}

void Paint(HWND hwnd, ListBox* lb) {
  PAINTSTRUCT ps;
  HDC hdc = BeginPaint(hwnd, &ps);
  if (!hdc) {
    EndPaint(hwnd, &ps);
    return;
  }
  DWORD s = Style(hwnd);
  RECT rc;
  GetClientRect(hwnd, &rc);
  HBRUSH br = ControlBrush(hwnd, hdc, WM_CTLCOLORLISTBOX, -1);
  FillRect(hdc, &rc, br);
  HGDIOBJ oldFont = lb->font ? SelectObject(hdc, lb->font) : nullptr;
  bool enabled = IsWindowEnabled(hwnd) != FALSE;
  for (int i = lb->top; i < Count(lb); ++i) {
    RECT ir;
    ItemRect(hwnd, lb, i, &ir);
    // The test is on the top edge, so an item cut by the bottom of the window is still drawn.
    if (ir.top >= rc.bottom) break;
    bool sel = IsSelected(hwnd, lb, i);
    bool focus = lb->focus && lb->caret == i;
    // The parent draws the whole item, highlight and focus included, from the state bits; the
    // built-in drawing below is skipped.
    if (OwnerDraw(s)) {
      UINT state =
          (sel ? ODS_SELECTED : 0) | (focus ? ODS_FOCUS : 0) | (enabled ? 0 : ODS_DISABLED);
      DrawOwnerItem(hwnd, hdc, ODT_LISTBOX, static_cast<UINT>(i), state, ir,
                    lb->items[static_cast<size_t>(i)].data);
      continue;
    }
    if (sel) FillRect(hdc, &ir, GetSysColorBrush(COLOR_HIGHLIGHT));
    SetBkMode(hdc, TRANSPARENT);
    SetTextColor(hdc, GetSysColor(!enabled ? COLOR_GRAYTEXT
                                  : sel    ? COLOR_HIGHLIGHTTEXT
                                           : COLOR_WINDOWTEXT));
    const std::string& t = lb->items[static_cast<size_t>(i)].text;
    RECT tr = ir;
    tr.left += 2;
    // DT_NOPREFIX shows an ampersand in the text as it is instead of underlining the next letter.
    DrawTextA(hdc, t.c_str(), static_cast<int>(t.size()), &tr,
              DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX |
                  ((s & LBS_USETABSTOPS) ? DT_EXPANDTABS : 0));
    if (focus) DrawFocusRect(hdc, &ir);
  }
  // The DC must not leave with the control's font still selected, so the old one goes back before
  // EndPaint.
  if (oldFont) SelectObject(hdc, oldFont);
  EndPaint(hwnd, &ps);
}

LRESULT CALLBACK ListBoxProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  ListBox* lb = Record<ListBox>(hwnd);
  // The record exists between WM_NCCREATE and WM_NCDESTROY; a message outside that span gets the
  // default handling.
  if (!lb && msg != WM_NCCREATE) return DefWindowProcA(hwnd, msg, wp, lp);
  switch (msg) {
    case WM_NCCREATE:
      SetRecord(hwnd, new ListBox);
      return DefWindowProcA(hwnd, msg, wp, lp);
    case WM_CREATE:
      // A fixed list asks for its one height here; variable items are measured one by one as
      // Insert adds them.
      if (Style(hwnd) & LBS_OWNERDRAWFIXED) Measure(hwnd, lb, -1);
      return 0;
    case WM_NCDESTROY: {
      // The order matters: Reset reports the items while the record is still attached, and the
      // record is detached before it is freed so that a later message cannot reach it.
      Reset(hwnd, lb);
      SetRecord<ListBox>(hwnd, nullptr);
      delete lb;
      return DefWindowProcA(hwnd, msg, wp, lp);
    }
    case WM_GETDLGCODE:
      return DLGC_WANTARROWS | DLGC_WANTCHARS;
    case LB_ADDSTRING:
      return Insert(hwnd, lb, -1, lp, (Style(hwnd) & LBS_SORT) != 0);
    case LB_INSERTSTRING:
      return Insert(hwnd, lb, static_cast<int>(wp), lp, false);
    case LB_DELETESTRING:
      // Going through int makes a 32-bit 0xFFFFFFFF in wParam count as -1, which Valid rejects.
      return Delete(hwnd, lb, static_cast<LONG_PTR>(static_cast<int>(wp)));
    case LB_RESETCONTENT:
      Reset(hwnd, lb);
      return 0;
    case LB_GETCOUNT:
      return Count(lb);
    case LB_GETTEXT:
      return ItemMessage(lb->items, ItemOp::kGetText, HasStrings(Style(hwnd)), wp, lp);
    case LB_GETTEXTLEN:
      return ItemMessage(lb->items, ItemOp::kGetTextLen, HasStrings(Style(hwnd)), wp, lp);
    case LB_GETITEMDATA:
      return ItemMessage(lb->items, ItemOp::kGetData, HasStrings(Style(hwnd)), wp, lp);
    case LB_SETITEMDATA:
      return ItemMessage(lb->items, ItemOp::kSetData, HasStrings(Style(hwnd)), wp, lp);
    case LB_SETCURSEL: {
      if (Multi(Style(hwnd))) return LB_ERR;
      int i = static_cast<int>(wp);
      if (!Valid(lb, i)) {
        // An invalid index such as -1 clears the selection and still returns LB_ERR, so that
        // result does not mean nothing happened.
        lb->cur = -1;
        InvalidateRect(hwnd, nullptr, TRUE);
        return LB_ERR;
      }
      SelectOnly(hwnd, lb, i);
      return i;
    }
    case LB_GETCURSEL:
      if (Multi(Style(hwnd))) return lb->caret >= 0 ? lb->caret : LB_ERR;
      return lb->cur >= 0 ? lb->cur : LB_ERR;
    case LB_SETSEL: {
      if (!Multi(Style(hwnd))) return LB_ERR;
      int i = static_cast<int>(lp);
      // An index of -1 sets or clears all items and leaves the caret where it was.
      if (i == -1) {
        for (auto& it : lb->items) it.selected = wp != 0;
      } else {
        if (!Valid(lb, i)) return LB_ERR;
        lb->items[static_cast<size_t>(i)].selected = wp != 0;
        lb->caret = i;
      }
      InvalidateRect(hwnd, nullptr, TRUE);
      return 0;
    }
    case LB_GETSEL: {
      int i = static_cast<int>(wp);
      if (!Valid(lb, i)) return LB_ERR;
      return IsSelected(hwnd, lb, i) ? 1 : 0;
    }
    case LB_GETSELCOUNT: {
      if (!Multi(Style(hwnd))) return LB_ERR;
      return std::count_if(lb->items.begin(), lb->items.end(),
                           [](const Item& it) { return it.selected; });
    }
    case LB_GETSELITEMS: {
      if (!Multi(Style(hwnd))) return LB_ERR;
      int* out = reinterpret_cast<int*>(lp);
      int n = 0;
      // Writes at most wParam indexes, in ascending order, and returns how many were written; a
      // null buffer gives 0.
      for (int i = 0; i < Count(lb) && n < static_cast<int>(wp) && out; ++i)
        if (lb->items[static_cast<size_t>(i)].selected) out[n++] = i;
      return n;
    }
    case LB_SELITEMRANGE:
      if (!Multi(Style(hwnd))) return LB_ERR;
      SelectRange(hwnd, lb, LOWORD(lp), HIWORD(lp), wp != 0, false);
      return 0;
    case LB_SELITEMRANGEEX: {
      if (!Multi(Style(hwnd))) return LB_ERR;
      int a = static_cast<int>(wp), b = static_cast<int>(lp);
      // The order of the ends says what to do: 2 then 5 selects items 2 to 5, 5 then 2 deselects
      // the same items.
      if (a <= b)
        SelectRange(hwnd, lb, a, b, true, false);
      else
        SelectRange(hwnd, lb, b, a, false, false);
      return 0;
    }
    case LB_FINDSTRING:
    case LB_FINDSTRINGEXACT:
      return Find(hwnd, lb, static_cast<int>(wp), lp, msg == LB_FINDSTRINGEXACT);
    case LB_SELECTSTRING: {
      int i = Find(hwnd, lb, static_cast<int>(wp), lp, false);
      if (i == LB_ERR) return LB_ERR;
      if (Multi(Style(hwnd))) {
        lb->items[static_cast<size_t>(i)].selected = true;
        lb->caret = i;
      } else {
        SelectOnly(hwnd, lb, i);
      }
      return i;
    }
    case LB_GETTOPINDEX:
      return lb->top;
    case LB_SETTOPINDEX:
      // Zero is accepted even when the list is empty and no index is valid.
      if (!Valid(lb, static_cast<int>(wp)) && wp != 0) return LB_ERR;
      lb->top = static_cast<int>(wp);
      InvalidateRect(hwnd, nullptr, TRUE);
      return 0;
    case LB_GETITEMHEIGHT:
      return HeightOf(hwnd, lb, static_cast<int>(wp));
    case LB_SETITEMHEIGHT:
      if (LOWORD(lp) == 0 || LOWORD(lp) > 255) return LB_ERR;
      if ((Style(hwnd) & LBS_OWNERDRAWVARIABLE) && Valid(lb, static_cast<int>(wp)))
        lb->items[wp].height = LOWORD(lp);
      else
        lb->itemHeight = LOWORD(lp);
      InvalidateRect(hwnd, nullptr, TRUE);
      return 0;
    case LB_GETITEMRECT:
      if (!lp || !ItemRect(hwnd, lb, static_cast<int>(wp), reinterpret_cast<RECT*>(lp)))
        return LB_ERR;
      return 1;
    case LB_ITEMFROMPOINT: {
      int i = ItemFromY(hwnd, lb, GET_Y_LPARAM(lp));
      // The high word tells a miss (1) from a hit (0). A miss names the last item, or 0 for an
      // empty list.
      if (i < 0) return MAKELONG(std::max(0, Count(lb) - 1), 1);
      return MAKELONG(i, 0);
    }
    case LB_GETCARETINDEX:
      return lb->caret >= 0 ? lb->caret : (Multi(Style(hwnd)) ? 0 : lb->cur);
    case LB_SETCARETINDEX:
      if (!Valid(lb, static_cast<int>(wp))) return LB_ERR;
      lb->caret = static_cast<int>(wp);
      EnsureVisible(hwnd, lb, lb->caret);
      InvalidateRect(hwnd, nullptr, TRUE);
      return 0;
    case LB_GETANCHORINDEX:
      return lb->anchor;
    case LB_SETANCHORINDEX:
      if (!Valid(lb, static_cast<int>(wp))) return LB_ERR;
      lb->anchor = static_cast<int>(wp);
      return 0;
    case LB_INITSTORAGE:
      // Caps the extra room at 65536 items, so a huge count cannot demand a huge allocation.
      lb->items.reserve(lb->items.size() + std::min<size_t>(wp, 1 << 16));
      return static_cast<LRESULT>(lb->items.capacity());
    case LB_SETTABSTOPS:
      return TRUE;
    case LB_SETHORIZONTALEXTENT:
    case LB_SETCOLUMNWIDTH:
      return 0;
    case LB_GETHORIZONTALEXTENT:
      return 0;
    case LB_DIR:
    case LB_ADDFILE:
    case LB_SETCOUNT:
      return LB_ERR;
    case WM_SETFONT:
      lb->font = reinterpret_cast<HFONT>(wp);
      // Forgetting the height makes HeightOf measure the new font. An owner-drawn list keeps its
      // height, which came from the parent or LB_SETITEMHEIGHT.
      if (!OwnerDraw(Style(hwnd))) lb->itemHeight = 0;
      if (lp) InvalidateRect(hwnd, nullptr, TRUE);
      return 0;
    case WM_GETFONT:
      return reinterpret_cast<LRESULT>(lb->font);
    case WM_SETFOCUS:
      lb->focus = true;
      InvalidateRect(hwnd, nullptr, FALSE);
      Notify(hwnd, LBN_SETFOCUS);
      return 0;
    case WM_KILLFOCUS:
      lb->focus = false;
      InvalidateRect(hwnd, nullptr, FALSE);
      Notify(hwnd, LBN_KILLFOCUS);
      return 0;
    case WM_LBUTTONDOWN:
      // Focus comes first, so a parent that sees both gets LBN_SETFOCUS before LBN_SELCHANGE.
      SetFocus(hwnd);
      Click(hwnd, lb, ItemFromY(hwnd, lb, GET_Y_LPARAM(lp)), wp);
      return 0;
    case WM_LBUTTONDBLCLK:
      if (ItemFromY(hwnd, lb, GET_Y_LPARAM(lp)) >= 0) Notify(hwnd, LBN_DBLCLK);
      return 0;
    case WM_KEYDOWN:
      if (Style(hwnd) & LBS_WANTKEYBOARDINPUT) {
        LRESULT r = SendMessageA(GetParent(hwnd), WM_VKEYTOITEM, MAKEWPARAM(LOWORD(wp), lb->caret),
                                 reinterpret_cast<LPARAM>(hwnd));
        // An answer of -2 means the parent dealt with the key completely; after other answers the
        // key is handled as usual.
        if (r == -2) return 0;
      }
      Key(hwnd, lb, wp);
      return 0;
    case WM_CHAR: {
      // Control characters such as Enter, Tab and Escape do not start a search.
      if (!HasStrings(Style(hwnd)) || wp < 0x20) return 0;
      char key[2] = {static_cast<char>(wp), 0};
      int i = Find(hwnd, lb, lb->caret, reinterpret_cast<LPARAM>(key), false);
      if (i != LB_ERR) Click(hwnd, lb, i, 0);
      return 0;
    }
    case WM_VSCROLL:
      switch (LOWORD(wp)) {
        case SB_LINEUP:
          lb->top = std::max(0, lb->top - 1);
          break;
        case SB_LINEDOWN:
          lb->top = std::min(std::max(0, Count(lb) - 1), lb->top + 1);
          break;
        case SB_TOP:
          lb->top = 0;
          break;
        case SB_BOTTOM:
          // Puts the last page in view: 20 items with 6 visible give top = 14.
          lb->top = std::max(0, Count(lb) - VisibleCount(hwnd, lb));
          break;
        case SB_THUMBPOSITION:
        case SB_THUMBTRACK:
          lb->top = std::clamp<int>(HIWORD(wp), 0, std::max(0, Count(lb) - 1));
          break;
        default:
          break;
      }
      InvalidateRect(hwnd, nullptr, TRUE);
      return 0;
    default:
      // The null pointer stands where the list view passes its focus flag; this class tracks focus
      // itself in WM_SETFOCUS and WM_KILLFOCUS.
      return PaintedControlDefault(hwnd, msg, wp, lp, nullptr, [lb](HWND h) { Paint(h, lb); });
  }
}

}  // namespace

void RegisterListBoxClass() { RegisterControlClass("LISTBOX", ListBoxProc); }

}  // namespace ctl
}  // namespace pf
