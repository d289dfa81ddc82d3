// The COMBOBOX class: simple, drop-down (with an EDIT child, id 1001) and drop-down list
// combo boxes keeping their items, selection and dropped state, with the CBN_* notifications.
// The dropped list is a popup window of its own (class "ComboLBox") below the combo box (above
// it when the screen ends), holding the mouse while it is open: the item under the mouse is
// highlighted and a click chooses it (CBN_SELCHANGE, CBN_SELENDOK); a click elsewhere cancels
// (CBN_SELENDCANCEL). The focus stays with the combo box: the arrow keys move the selection,
// Enter accepts and Esc cancels, each closing the list (CBN_CLOSEUP).
#include <algorithm>
#include <string>
#include <vector>

#include "controls/controls_internal.h"

namespace pf {
namespace ctl {
namespace {

// Runs combo boxes and their pop-up lists from one record per combo box, shared by three window
// procedures: the box's own, the one laid over the edit child, and the list window's. Select
// changes the selection silently for the program's messages, while UserSelect wraps it for keys
// and clicks and adds CBN_SELCHANGE. Drop opens and closes the list and sends the matching
// notifications. The list window finds the record through the combo handle in its user data and
// acts only while the record still names it, so the record's handle is cleared before the list is
// destroyed. TextHeight sets both the rows and the closed box.
constexpr int kEditId = 1001;
const char kListClass[] = "ComboLBox";

// With strings, an added item's value goes into `text` and `data` starts at 0; without them the
// value itself goes into `data` and `text` stays empty.
struct CItem {
  std::string text;
  ULONG_PTR data = 0;
};

// `cur` is -1 or a valid index into `items`, and inserting, deleting and clearing must keep it so,
// because Paint and the text messages index with it after testing only for -1.
struct Combo {
  std::vector<CItem> items;
  int cur = -1;
  bool dropped = false;
  bool focus = false;
  bool extendedUI = false;
  bool settingText = false;  // the combo box itself writes the edit's text
  HWND edit = nullptr;
  // The edit's procedure from before it was replaced; ComboEditProc hands on to it what it does
  // not handle.
  WNDPROC editProc = nullptr;
  HFONT font = nullptr;
  // Measured from the top of the closed box, so it includes the box's own height.
  int droppedHeight = 0;
  int droppedWidth = 0;
  // 0 means the height comes from the font.
  UINT itemHeight = 0;
  int top = 0;
  HWND list = nullptr;  // the dropped list's popup window
  int hot = -1;         // the list item under the mouse
};

// The low two bits hold the kind: CBS_SIMPLE is 1, CBS_DROPDOWN 2 and CBS_DROPDOWNLIST 3.
DWORD Kind(HWND hwnd) { return Style(hwnd) & 3; }
bool HasStrings(DWORD s) {
  // A box that is not owner-drawn has strings whatever its flags; an owner-drawn one needs
  // CBS_HASSTRINGS.
  return !(s & (CBS_OWNERDRAWFIXED | CBS_OWNERDRAWVARIABLE)) || (s & CBS_HASSTRINGS);
}
int Count(const Combo* c) { return static_cast<int>(c->items.size()); }
bool Valid(const Combo* c, LONG_PTR i) { return i >= 0 && i < Count(c); }

void SetEditText(Combo* c, const std::string& text) {
  if (!c->edit) return;
  // Writing the text makes the edit send EN_UPDATE and EN_CHANGE before the call returns. The flag
  // stops WM_COMMAND from passing them on as if the user had typed.
  c->settingText = true;
  SetWindowTextA(c->edit, text.c_str());
  SendMessageA(c->edit, EM_SETSEL, 0, -1);
  c->settingText = false;
}

void Select(HWND hwnd, Combo* c, int index) {
  // An index out of range clears the selection and, in a box with an edit, its text. No
  // notification is sent from here.
  c->cur = Valid(c, index) ? index : -1;
  if (c->edit)
    SetEditText(c, c->cur >= 0 ? c->items[static_cast<size_t>(c->cur)].text : std::string());
  InvalidateRect(hwnd, nullptr, TRUE);
}

UINT TextHeight(HWND hwnd, Combo* c);

// Rows the dropped list shows at once.
int VisibleRows(HWND list, Combo* c, HWND combo) {
  RECT rc;
  GetClientRect(list, &rc);
  // Rows cut off at the bottom do not count: 100 pixels with rows of 16 give 6. The minimum of 1
  // keeps the scroll limits sensible in a very low window.
  return std::max(1, static_cast<int>(rc.bottom) / static_cast<int>(TextHeight(combo, c)));
}

// Scrolls the dropped list so that item `index` is in view.
void ShowItem(HWND combo, Combo* c, int index) {
  if (!c->list || index < 0) return;
  int rows = VisibleRows(c->list, c, combo);
  // Moves the list only as far as needed. With 5 rows, top 0 and index 7 the bounds are 3 and 7,
  // so top becomes 3 and the item is the last row; with top 6 and index 2 it becomes 2.
  int top = std::clamp(c->top, std::max(0, index - rows + 1), index);
  // Keeps the last page full where there are enough items.
  top = std::clamp(top, 0, std::max(0, Count(c) - rows));
  c->top = top;
  InvalidateRect(c->list, nullptr, TRUE);
}

// Opens the list window below the combo box (above it when the screen ends there), as wide as
// the combo box (or its dropped width) and as high as its dropped height allows.
void OpenList(HWND hwnd, Combo* c) {
  RECT wr;
  GetWindowRect(hwnd, &wr);
  int rowH = static_cast<int>(TextHeight(hwnd, c));
  // The closed box is taken off the dropped height. With 200, a box of 22 and rows of 16, 178
  // remain, which is room for 11 rows.
  int room = std::max(rowH, c->droppedHeight - static_cast<int>(wr.bottom - wr.top));
  // An empty list still gets one row, and a short one is no higher than its items need.
  int rows = std::clamp(Count(c), 1, std::max(1, room / rowH));
  // The 2 extra pixels are for the border at the top and bottom.
  int w = std::max<int>(wr.right - wr.left, c->droppedWidth), h = rows * rowH + 2;
  int y = wr.bottom;
  // The list goes above only if it fits there whole; otherwise it stays below even when the screen
  // cuts it off.
  if (y + h > GetSystemMetrics(SM_CYSCREEN) && wr.top - h >= 0) y = wr.top - h;
  HWND owner = GetAncestor(hwnd, GA_ROOT);
  // With no item under the mouse yet, the highlight starts on the current selection.
  c->hot = -1;
  // The combo handle travels as the creation parameter. Until the call returns, `list` is not set,
  // so ListOwner fails and messages sent during creation get default handling.
  c->list = CreateWindowExA(WS_EX_TOOLWINDOW | WS_EX_TOPMOST, kListClass, "", WS_POPUP | WS_BORDER,
                            wr.left, y, w, h, owner, nullptr, nullptr, hwnd);
  if (!c->list) return;
  // Scrolled before it is shown, so the first paint already has the selection in view.
  ShowItem(hwnd, c, c->cur);
  // Shown without activation: if the focus left the combo box, the list would be closed at once.
  ShowWindow(c->list, SW_SHOWNOACTIVATE);
  UpdateWindow(c->list);
  // With the capture, clicks outside the list come to it too and can close it.
  SetCapture(c->list);
}

void Drop(HWND hwnd, Combo* c, bool drop) {
  // Returning when the state is unchanged keeps CBN_DROPDOWN and CBN_CLOSEUP in pairs.
  if (Kind(hwnd) == CBS_SIMPLE || c->dropped == drop) return;
  if (drop) {
    // Sent before the list is measured, so a parent may fill the items in its handler and OpenList
    // sizes the window to them.
    NotifyParent(hwnd, CBN_DROPDOWN);
    c->dropped = true;
    OpenList(hwnd, c);
  } else {
    // Both fields are cleared before the capture is released and the window destroyed. Otherwise
    // the WM_CAPTURECHANGED this causes would report CBN_SELENDCANCEL and call Drop again.
    c->dropped = false;
    if (HWND list = c->list) {
      c->list = nullptr;
      if (GetCapture() == list) ReleaseCapture();
      DestroyWindow(list);
    }
    NotifyParent(hwnd, CBN_CLOSEUP);
  }
  InvalidateRect(hwnd, nullptr, TRUE);
}

int Find(HWND hwnd, Combo* c, LONG_PTR after, LPARAM lp, bool exact) {
  return FindItem(c->items, after, lp, HasStrings(Style(hwnd)), exact);
}

LRESULT Insert(HWND hwnd, Combo* c, int index, LPARAM lp, bool sorted) {
  CItem it;
  if (HasStrings(Style(hwnd)))
    it.text = TextArg(lp);
  else
    it.data = static_cast<ULONG_PTR>(lp);
  int n = Count(c);
  if (sorted) {
    // The requested index is ignored and the item goes before the first larger text, so equal
    // texts keep their order of arrival: "b" added to a, b, c lands at index 2.
    index = n;
    for (int i = 0; i < n; ++i)
      if (lstrcmpiA(it.text.c_str(), c->items[static_cast<size_t>(i)].text.c_str()) < 0) {
        index = i;
        break;
      }
  } else if (index < 0) {
    index = n;
  } else if (index > n) {
    return CB_ERR;
  }
  c->items.insert(c->items.begin() + index, it);
  // Keeps the same item selected: with 3 selected, an insertion at 1 makes it 4.
  if (c->cur >= index) ++c->cur;
  InvalidateRect(hwnd, nullptr, TRUE);
  return index;
}

// A selection change made by the user (keyboard): CBN_SELCHANGE.
void UserSelect(HWND hwnd, Combo* c, int index) {
  // The list must not be empty, or the upper bound would be -1, below the lower one; callers make
  // sure of that. The clamp makes Up on the first item end at the same index, and the next test
  // then returns without a notification.
  index = std::clamp(index, 0, Count(c) - 1);
  if (index == c->cur) return;
  Select(hwnd, c, index);
  ShowItem(hwnd, c, index);
  // Sent last, so a handler that asks for CB_GETCURSEL gets the new index.
  NotifyParent(hwnd, CBN_SELCHANGE);
}

// Keys shared by the combo box and its edit; true when handled.
bool Key(HWND hwnd, Combo* c, WPARAM vk) {
  switch (vk) {
    case VK_F4:
      if (Kind(hwnd) == CBS_SIMPLE) return false;
      if (c->dropped) {
        NotifyParent(hwnd, CBN_SELENDOK);
        Drop(hwnd, c, false);
      } else {
        Drop(hwnd, c, true);
      }
      return true;
    case VK_UP:
    case VK_DOWN:
      // Alt with an arrow acts as F4, which opens a closed list and accepts an open one.
      if (GetKeyState(VK_MENU) < 0 && Kind(hwnd) != CBS_SIMPLE) return Key(hwnd, c, VK_F4);
      // In the extended interface Down opens a closed list instead of moving the selection.
      if (c->extendedUI && !c->dropped && vk == VK_DOWN && Kind(hwnd) != CBS_SIMPLE) {
        Drop(hwnd, c, true);
        return true;
      }
      // With nothing selected, either arrow picks the first item.
      if (Count(c)) UserSelect(hwnd, c, c->cur < 0 ? 0 : c->cur + (vk == VK_UP ? -1 : 1));
      return true;
    case VK_HOME:
    case VK_END:
    case VK_PRIOR:
    case VK_NEXT:
      // While the list is closed these keys belong to the caret, and false lets the edit have
      // them.
      if (c->edit && !c->dropped) return false;
      if (Count(c)) UserSelect(hwnd, c, (vk == VK_HOME || vk == VK_PRIOR) ? 0 : Count(c) - 1);
      return true;
    case VK_RETURN:
      // False leaves Enter to its usual handling when there is no list to close; Esc below does
      // the same.
      if (!c->dropped) return false;
      NotifyParent(hwnd, CBN_SELENDOK);
      Drop(hwnd, c, false);
      return true;
    case VK_ESCAPE:
      if (!c->dropped) return false;
      NotifyParent(hwnd, CBN_SELENDCANCEL);
      Drop(hwnd, c, false);
      return true;
    default:
      return false;
  }
}

// Alt+Up or Alt+Down (a system key) opens or closes the list of a drop-down combo box.
bool AltArrow(HWND combo, WPARAM vk) {
  return (vk == VK_UP || vk == VK_DOWN) && Kind(combo) != CBS_SIMPLE;
}

LRESULT CALLBACK ComboEditProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  HWND combo = GetParent(hwnd);
  Combo* c = combo ? Record<Combo>(combo) : nullptr;
  // Without the record or the saved procedure there is nothing to hand on to, so the default
  // procedure answers.
  if (!c || !c->editProc) return DefWindowProcA(hwnd, msg, wp, lp);
  WNDPROC base = c->editProc;
  switch (msg) {
    case WM_KEYDOWN:
      if (Key(combo, c, wp)) return 0;
      break;
    // With Alt held, keys arrive as system keys and not as WM_KEYDOWN.
    case WM_SYSKEYDOWN:
      if (!AltArrow(combo, wp)) break;
      Key(combo, c, VK_F4);
      return 0;
    case WM_GETDLGCODE: {
      LRESULT r = CallWindowProcA(base, hwnd, msg, wp, lp);
      // While the list is open a dialog must not take Enter and Esc for its own buttons; they have
      // to reach Key.
      return c->dropped ? (r | DLGC_WANTALLKEYS) : r;
    }
    default:
      break;
  }
  return CallWindowProcA(base, hwnd, msg, wp, lp);
}

UINT TextHeight(HWND hwnd, Combo* c) {
  // Several callers divide by this value, which is why CB_SETITEMHEIGHT refuses 0.
  return c->itemHeight ? c->itemHeight : static_cast<UINT>(FontHeight(hwnd, c->font));
}

// The edit field inside a client area `width` wide, left of the drop-down button.
void PlaceEdit(HWND hwnd, Combo* c, int width) {
  if (!c->edit) return;
  int button = Kind(hwnd) == CBS_SIMPLE ? 0 : GetSystemMetrics(SM_CXVSCROLL);
  int h = static_cast<int>(TextHeight(hwnd, c)) + 6;
  // Leaves a margin of 2 all round. For a width of 120, a button of 17 and text 16 high, the edit
  // is 99 wide and 18 high.
  MoveWindow(c->edit, 2, 2, std::max(0, width - 4 - button), h - 4, TRUE);
}

void Layout(HWND hwnd, Combo* c) {
  RECT rc;
  GetClientRect(hwnd, &rc);
  int h = static_cast<int>(TextHeight(hwnd, c)) + 6;
  if (Kind(hwnd) != CBS_SIMPLE) {
    RECT wr;
    GetWindowRect(hwnd, &wr);
    // The height asked for is the one WM_WINDOWPOSCHANGING expects, so that handler does not
    // mistake this call for a new dropped height.
    if (wr.bottom - wr.top != h)
      SetWindowPos(hwnd, nullptr, 0, 0, wr.right - wr.left, h,
                   SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
  // The client area was read before the resize, but only its width is used, and that has not
  // changed.
  PlaceEdit(hwnd, c, static_cast<int>(rc.right));
}

void Paint(HWND hwnd, Combo* c) {
  PAINTSTRUCT ps;
  HDC hdc = BeginPaint(hwnd, &ps);
  if (!hdc) {
    EndPaint(hwnd, &ps);
    return;
  }
  RECT rc;
  GetClientRect(hwnd, &rc);
  HBRUSH br = ControlBrush(hwnd, hdc, c->edit ? WM_CTLCOLOREDIT : WM_CTLCOLORLISTBOX, -1);
  int h = static_cast<int>(TextHeight(hwnd, c)) + 6;
  RECT field{0, 0, rc.right, std::min<LONG>(rc.bottom, h)};
  FillRect(hdc, &field, br);
  DrawEdge(hdc, &field, EDGE_SUNKEN, BF_RECT);
  if (Kind(hwnd) != CBS_SIMPLE) {
    int bw = GetSystemMetrics(SM_CXVSCROLL);
    RECT b{field.right - 2 - bw, 2, field.right - 2, field.bottom - 2};
    DrawFrameControl(hdc, &b, DFC_SCROLL,
                     DFCS_SCROLLCOMBOBOX | (IsWindowEnabled(hwnd) ? 0 : DFCS_INACTIVE));
    // The field ends where the button begins, so the text or owner drawing below stays clear of
    // it.
    field.right = b.left;
  }
  if (!c->edit) {
    RECT tr{field.left + 2, field.top + 2, field.right, field.bottom - 2};
    DWORD s = Style(hwnd);
    if (s & (CBS_OWNERDRAWFIXED | CBS_OWNERDRAWVARIABLE)) {
      // With nothing selected the item number is -1 as an unsigned value and the data is 0, which
      // the owner must expect.
      DrawOwnerItem(hwnd, hdc, ODT_COMBOBOX, static_cast<UINT>(c->cur),
                    ODS_COMBOBOXEDIT | (c->focus ? ODS_SELECTED | ODS_FOCUS : 0), tr,
                    c->cur >= 0 ? c->items[static_cast<size_t>(c->cur)].data : 0);
    } else {
      if (c->focus) FillRect(hdc, &tr, GetSysColorBrush(COLOR_HIGHLIGHT));
      SetBkMode(hdc, TRANSPARENT);
      SetTextColor(hdc, GetSysColor(c->focus ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT));
      HGDIOBJ old = c->font ? SelectObject(hdc, c->font) : nullptr;
      if (c->cur >= 0) {
        // The text keeps a margin inside the highlight, as an edit field's does: a glyph whose
        // ink starts at its pen (a J) does not touch the sunken edge.
        const std::string& t = c->items[static_cast<size_t>(c->cur)].text;
        RECT text{tr.left + 2, tr.top, tr.right, tr.bottom};
        // DT_NOPREFIX draws an & in an item as it is, not as an underline.
        DrawTextA(hdc, t.c_str(), static_cast<int>(t.size()), &text,
                  DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
      }
      if (old) SelectObject(hdc, old);
      if (c->focus) DrawFocusRect(hdc, &tr);
    }
  }
  EndPaint(hwnd, &ps);
}

// The combo box of a list window, with its record; false when the list is not (or no longer)
// its combo box's dropped list.
bool ListOwner(HWND list, HWND* combo, Combo** c) {
  *combo = reinterpret_cast<HWND>(GetWindowLongPtrA(list, GWLP_USERDATA));
  *c = *combo && IsWindow(*combo) ? Record<Combo>(*combo) : nullptr;
  // Fails once Drop or WM_DESTROY has cleared `list`, so late messages to a closing list never
  // reach the record's handlers.
  return *c && (*c)->list == list;
}

void PaintList(HWND list, HWND combo, Combo* c) {
  PAINTSTRUCT ps;
  HDC hdc = BeginPaint(list, &ps);
  if (!hdc) {
    EndPaint(list, &ps);
    return;
  }
  RECT rc;
  GetClientRect(list, &rc);
  FillRect(hdc, &rc, ControlBrush(combo, hdc, WM_CTLCOLORLISTBOX, COLOR_WINDOW));
  int rowH = static_cast<int>(TextHeight(combo, c));
  // The item under the mouse outranks the selection, so only one row is highlighted.
  int mark = c->hot >= 0 ? c->hot : c->cur;
  bool owner = (Style(combo) & (CBS_OWNERDRAWFIXED | CBS_OWNERDRAWVARIABLE)) != 0;
  HGDIOBJ old = c->font ? SelectObject(hdc, c->font) : nullptr;
  SetBkMode(hdc, TRANSPARENT);
  // A row that is only partly in view at the bottom is drawn too, though VisibleRows does not
  // count it.
  for (int i = c->top, y = 0; i < Count(c) && y < rc.bottom; ++i, y += rowH) {
    RECT r{0, y, rc.right, y + rowH};
    const CItem& it = c->items[static_cast<size_t>(i)];
    bool sel = i == mark;
    if (owner) {
      DrawOwnerItem(combo, hdc, ODT_COMBOBOX, static_cast<UINT>(i), sel ? ODS_SELECTED : 0, r,
                    it.data);
      continue;
    }
    if (sel) FillRect(hdc, &r, GetSysColorBrush(COLOR_HIGHLIGHT));
    SetTextColor(hdc, GetSysColor(sel ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT));
    RECT tr{r.left + 2, r.top, r.right - 2, r.bottom};
    DrawTextA(hdc, it.text.c_str(), static_cast<int>(it.text.size()), &tr,
              DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
  }
  if (old) SelectObject(hdc, old);
  EndPaint(list, &ps);
}

// The list item under a client point of the list window, or -1.
int ListItemAt(HWND list, HWND combo, Combo* c, POINT pt) {
  RECT rc;
  GetClientRect(list, &rc);
  // The captured mouse also reports points outside. Without this test y = -1 would divide to 0 and
  // count as the first row.
  if (pt.x < 0 || pt.x >= rc.right || pt.y < 0 || pt.y >= rc.bottom) return -1;
  // With top 3 and rows of 16, y = 40 gives 3 + 2 = item 5.
  int i = c->top + pt.y / static_cast<int>(TextHeight(combo, c));
  return i < Count(c) ? i : -1;
}

LRESULT CALLBACK ComboListProc(HWND list, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_NCCREATE) {
    auto* cs = reinterpret_cast<CREATESTRUCTA*>(lp);
    // Stored in the first message that carries the creation parameter, since ListOwner reads it
    // from here.
    SetWindowLongPtrA(list, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(cs->lpCreateParams));
    return DefWindowProcA(list, msg, wp, lp);
  }
  HWND combo;
  Combo* c;
  // A click must not activate the list, or the combo box would lose the focus and close it.
  if (msg == WM_MOUSEACTIVATE) return MA_NOACTIVATE;
  if (!ListOwner(list, &combo, &c)) return DefWindowProcA(list, msg, wp, lp);
  // Only the move and button cases use this point. For the wheel, lp holds screen coordinates, and
  // that case ignores it.
  POINT pt{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)};
  switch (msg) {
    case WM_PAINT:
      PaintList(list, combo, c);
      return 0;
    case WM_ERASEBKGND:
      return 1;
    case WM_MOUSEMOVE: {
      int i = ListItemAt(list, combo, c, pt);
      // Leaving the list keeps the last highlighted item.
      if (i >= 0 && i != c->hot) {
        c->hot = i;
        InvalidateRect(list, nullptr, TRUE);
      }
      return 0;
    }
    case WM_LBUTTONDOWN: {
      // A press outside the list cancels; on the combo box itself it just closes the list.
      if (ListItemAt(list, combo, c, pt) >= 0) return 0;
      POINT screen = pt;
      ClientToScreen(list, &screen);
      RECT cr;
      GetWindowRect(combo, &cr);
      // The capture sends this press to the list and not to the combo box, so a click on the box
      // closes the list without opening it again.
      bool onCombo = PtInRect(&cr, screen) != FALSE;
      NotifyParent(combo, onCombo ? CBN_SELENDOK : CBN_SELENDCANCEL);
      Drop(combo, c, false);
      return 0;
    }
    case WM_LBUTTONUP: {
      int i = ListItemAt(list, combo, c, pt);
      // The release of the click that opened the list also arrives here because of the capture; it
      // lies outside the rows and must not close anything.
      if (i < 0) return 0;
      // The parent hears CBN_SELCHANGE if the item is new, then CBN_SELENDOK, then CBN_CLOSEUP
      // from Drop.
      UserSelect(combo, c, i);
      NotifyParent(combo, CBN_SELENDOK);
      Drop(combo, c, false);
      return 0;
    }
    case WM_MOUSEWHEEL: {
      int rows = VisibleRows(list, c, combo);
      int step = GET_WHEEL_DELTA_WPARAM(wp) > 0 ? -3 : 3;
      // With 20 items and 8 rows the top stops at 12: from 10, a step of 3 gives 13 and is cut
      // back.
      c->top = std::clamp(c->top + step, 0, std::max(0, Count(c) - rows));
      InvalidateRect(list, nullptr, TRUE);
      return 0;
    }
    case WM_CAPTURECHANGED:
      // Another window took the capture, so the choice is cancelled. When Drop itself releases it,
      // `dropped` is already false and nothing happens.
      if (reinterpret_cast<HWND>(lp) != list && c->dropped) {
        NotifyParent(combo, CBN_SELENDCANCEL);
        Drop(combo, c, false);
      }
      return 0;
    default:
      return DefWindowProcA(list, msg, wp, lp);
  }
}

LRESULT CALLBACK ComboProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  // The scroll-bar styles given to a combo box are its drop-down list's (which scrolls by
  // itself), never the box's own: the face and its button fill the whole window.
  if (msg == WM_NCCREATE) SetWindowLongA(hwnd, GWL_STYLE, Style(hwnd) & ~(WS_VSCROLL | WS_HSCROLL));
  Combo* c = Record<Combo>(hwnd);
  LRESULT lifetime = 0;
  if (RecordLifetime(hwnd, msg, wp, lp, c, &lifetime)) return lifetime;
  switch (msg) {
    case WM_CREATE: {
      auto* cs = reinterpret_cast<CREATESTRUCTA*>(lp);
      // The height given at creation is the dropped height; Layout then shrinks the window to the
      // closed box.
      c->droppedHeight = cs ? cs->cy : 0;
      if (Kind(hwnd) == CBS_SIMPLE || Kind(hwnd) == CBS_DROPDOWN) {
        DWORD es = WS_CHILD | WS_VISIBLE | ES_AUTOHSCROLL;
        if (Style(hwnd) & CBS_UPPERCASE) es |= ES_UPPERCASE;
        if (Style(hwnd) & CBS_LOWERCASE) es |= ES_LOWERCASE;
        c->edit = CreateWindowExA(
            0, "EDIT", "", es, 0, 0, 10, 10, hwnd,
            reinterpret_cast<HMENU>(static_cast<INT_PTR>(kEditId)),
            reinterpret_cast<HINSTANCE>(GetWindowLongPtrA(hwnd, GWLP_HINSTANCE)), nullptr);
        // Returning -1 makes the creation of the combo box fail.
        if (!c->edit) return -1;
        c->editProc = reinterpret_cast<WNDPROC>(
            SetWindowLongPtrA(c->edit, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(ComboEditProc)));
      }
      Layout(hwnd, c);
      return 0;
    }
    case WM_DESTROY:
      // The list is owned by the top-level window and not by the combo box, so it would outlive
      // the box if it were not destroyed here.
      if (c->list) {
        HWND list = c->list;
        c->list = nullptr;
        DestroyWindow(list);
      }
      return 0;
    case WM_COMMAND:
      if (c->edit && reinterpret_cast<HWND>(lp) == c->edit) {
        switch (HIWORD(wp)) {
          case EN_CHANGE:
            // Text written by SetEditText is filtered out; only other changes are passed on.
            if (!c->settingText) NotifyParent(hwnd, CBN_EDITCHANGE);
            break;
          case EN_UPDATE:
            if (!c->settingText) NotifyParent(hwnd, CBN_EDITUPDATE);
            break;
          case EN_SETFOCUS:
            // In a box with an edit, the focus state and its notifications follow the edit, not
            // the combo window.
            c->focus = true;
            NotifyParent(hwnd, CBN_SETFOCUS);
            break;
          case EN_KILLFOCUS:
            c->focus = false;
            if (c->dropped) {
              NotifyParent(hwnd, CBN_SELENDCANCEL);
              Drop(hwnd, c, false);
            }
            NotifyParent(hwnd, CBN_KILLFOCUS);
            break;
          default:
            break;
        }
      }
      return 0;
    case WM_GETDLGCODE:
      return DLGC_WANTARROWS | DLGC_WANTCHARS | (c->dropped ? DLGC_WANTALLKEYS : 0);
    case CB_ADDSTRING:
      return Insert(hwnd, c, -1, lp, (Style(hwnd) & CBS_SORT) != 0);
    case CB_INSERTSTRING:
      // An explicit position is honoured even in a box with CBS_SORT.
      return Insert(hwnd, c, static_cast<int>(wp), lp, false);
    case CB_DELETESTRING: {
      int i = static_cast<int>(wp);
      if (!Valid(c, i)) return CB_ERR;
      c->items.erase(c->items.begin() + i);
      // Deleting the selected item leaves none selected; deleting an earlier one moves the index
      // down, so 4 becomes 3 when item 2 goes.
      if (c->cur == i)
        c->cur = -1;
      else if (c->cur > i)
        --c->cur;
      InvalidateRect(hwnd, nullptr, TRUE);
      return Count(c);
    }
    case CB_RESETCONTENT:
      c->items.clear();
      c->cur = -1;
      if (c->edit) SetEditText(c, std::string());
      InvalidateRect(hwnd, nullptr, TRUE);
      return CB_OKAY;
    case CB_GETCOUNT:
      return Count(c);
    case CB_GETCURSEL:
      return c->cur >= 0 ? c->cur : CB_ERR;
    case CB_SETCURSEL: {
      int i = static_cast<int>(wp);
      Select(hwnd, c, i);
      // An index of -1 clears the selection and, being out of range, still returns CB_ERR.
      return Valid(c, i) ? i : CB_ERR;
    }
    case CB_GETLBTEXT:
      return ItemMessage(c->items, ItemOp::kGetText, HasStrings(Style(hwnd)), wp, lp);
    case CB_GETLBTEXTLEN:
      return ItemMessage(c->items, ItemOp::kGetTextLen, HasStrings(Style(hwnd)), wp, lp);
    case CB_GETITEMDATA:
      return ItemMessage(c->items, ItemOp::kGetData, HasStrings(Style(hwnd)), wp, lp);
    case CB_SETITEMDATA:
      return ItemMessage(c->items, ItemOp::kSetData, HasStrings(Style(hwnd)), wp, lp);
    case CB_FINDSTRING:
    case CB_FINDSTRINGEXACT:
      return Find(hwnd, c, static_cast<int>(wp), lp, msg == CB_FINDSTRINGEXACT);
    case CB_SELECTSTRING: {
      int i = Find(hwnd, c, static_cast<int>(wp), lp, false);
      if (i != CB_ERR) Select(hwnd, c, i);
      return i;
    }
    case CB_SHOWDROPDOWN:
      Drop(hwnd, c, wp != 0);
      return TRUE;
    case CB_GETDROPPEDSTATE:
      // The list of a simple combo box counts as permanently dropped.
      return c->dropped || Kind(hwnd) == CBS_SIMPLE;
    case CB_LIMITTEXT:
      if (!c->edit) return FALSE;
      SendMessageA(c->edit, EM_LIMITTEXT, wp, 0);
      return TRUE;
    case CB_GETEDITSEL:
      if (!c->edit) return CB_ERR;
      return SendMessageA(c->edit, EM_GETSEL, wp, lp);
    case CB_SETEDITSEL:
      if (!c->edit) return CB_ERR;
      // Each half is widened as a signed number, so 0xFFFF becomes the -1 that EM_SETSEL
      // understands: 0 and 0xFFFF select the whole text.
      SendMessageA(c->edit, EM_SETSEL, static_cast<WPARAM>(static_cast<short>(LOWORD(lp))),
                   static_cast<LPARAM>(static_cast<short>(HIWORD(lp))));
      return TRUE;
    case CB_SETITEMHEIGHT:
      if (LOWORD(lp) == 0 || LOWORD(lp) > 255) return CB_ERR;
      c->itemHeight = LOWORD(lp);
      Layout(hwnd, c);
      return 0;
    case CB_GETITEMHEIGHT:
      return TextHeight(hwnd, c);
    case CB_GETDROPPEDCONTROLRECT: {
      if (!lp) return FALSE;
      RECT* r = reinterpret_cast<RECT*>(lp);
      GetWindowRect(hwnd, r);
      // The rectangle covers the box and its list together and is never lower than the box.
      r->bottom = r->top + std::max<LONG>(c->droppedHeight, r->bottom - r->top);
      if (c->droppedWidth > r->right - r->left) r->right = r->left + c->droppedWidth;
      return TRUE;
    }
    case CB_SETEXTENDEDUI:
      c->extendedUI = wp != 0;
      return CB_OKAY;
    case CB_GETEXTENDEDUI:
      return c->extendedUI;
    case CB_GETTOPINDEX:
      return c->top;
    case CB_SETTOPINDEX:
      if (!Valid(c, static_cast<int>(wp))) return CB_ERR;
      c->top = static_cast<int>(wp);
      return 0;
    case CB_SETDROPPEDWIDTH:
      c->droppedWidth = static_cast<int>(wp);
      return c->droppedWidth;
    case CB_GETDROPPEDWIDTH: {
      RECT r;
      GetWindowRect(hwnd, &r);
      return std::max<LRESULT>(c->droppedWidth, r.right - r.left);
    }
    case CB_INITSTORAGE:
      // The count is only a hint, so one request reserves room for at most 65536 more items.
      c->items.reserve(c->items.size() + std::min<size_t>(wp, 1 << 16));
      return static_cast<LRESULT>(c->items.capacity());
    case CB_GETHORIZONTALEXTENT:
    case CB_SETHORIZONTALEXTENT:
    case CB_DIR:
      return msg == CB_DIR ? CB_ERR : 0;
    case WM_CUT:  // the clipboard messages act on the edit field
    case WM_COPY:
    case WM_PASTE:
    case WM_CLEAR:
      return c->edit ? SendMessageA(c->edit, msg, wp, lp) : 0;
    case WM_SETTEXT: {
      DefWindowProcA(hwnd, msg, wp, lp);
      if (c->edit) {
        SetEditText(c, TextArg(lp));
        return TRUE;
      }
      // Without an edit the text can only choose an item that matches it exactly; if none does,
      // the selection stays.
      int i = Find(hwnd, c, -1, lp, true);
      if (i == CB_ERR) return CB_ERR;
      Select(hwnd, c, i);
      return TRUE;
    }
    case WM_GETTEXT:
      if (c->edit) return SendMessageA(c->edit, WM_GETTEXT, wp, lp);
      // Answers with the selected item's text, not with the window text that WM_SETTEXT stored.
      return CopyText(c->cur >= 0 ? c->items[static_cast<size_t>(c->cur)].text : std::string(), wp,
                      lp);
    case WM_GETTEXTLENGTH:
      if (c->edit) return SendMessageA(c->edit, WM_GETTEXTLENGTH, 0, 0);
      return c->cur >= 0 ? static_cast<LRESULT>(c->items[static_cast<size_t>(c->cur)].text.size())
                         : 0;
    case WM_SETFONT:
      c->font = reinterpret_cast<HFONT>(wp);
      if (c->edit) SendMessageA(c->edit, WM_SETFONT, wp, lp);
      // A new font can change the text height, and with it the box and the edit.
      Layout(hwnd, c);
      if (lp) InvalidateRect(hwnd, nullptr, TRUE);
      return 0;
    case WM_GETFONT:
      return reinterpret_cast<LRESULT>(c->font);
    case WM_WINDOWPOSCHANGING: {
      // The height a drop-down combo box is given is its dropped height; it keeps its own.
      auto* pos = reinterpret_cast<WINDOWPOS*>(lp);
      int field = static_cast<int>(TextHeight(hwnd, c)) + 6;
      // With text 16 high the field is 22: a request for 200 is stored as the dropped height and
      // the window stays 22. A request for exactly 22 leaves the dropped height alone.
      if (pos && Kind(hwnd) != CBS_SIMPLE && !(pos->flags & SWP_NOSIZE) && pos->cy != field) {
        c->droppedHeight = pos->cy;
        pos->cy = field;
      }
      return DefWindowProcA(hwnd, msg, wp, lp);
    }
    case WM_SIZE:
      PlaceEdit(hwnd, c, LOWORD(lp));
      return 0;
    case WM_SETFOCUS:
      if (c->edit) {
        // The edit's EN_SETFOCUS then produces CBN_SETFOCUS; going on here would send it twice.
        SetFocus(c->edit);
        return 0;
      }
      c->focus = true;
      InvalidateRect(hwnd, nullptr, FALSE);
      NotifyParent(hwnd, CBN_SETFOCUS);
      return 0;
    case WM_KILLFOCUS:
      // The edit's EN_KILLFOCUS does this work instead.
      if (c->edit) return 0;
      c->focus = false;
      if (c->dropped) {
        NotifyParent(hwnd, CBN_SELENDCANCEL);
        Drop(hwnd, c, false);
      }
      InvalidateRect(hwnd, nullptr, FALSE);
      NotifyParent(hwnd, CBN_KILLFOCUS);
      return 0;
    case WM_KEYDOWN:
      Key(hwnd, c, wp);
      return 0;
    case WM_SYSKEYDOWN:
      if (!AltArrow(hwnd, wp)) return DefWindowProcA(hwnd, msg, wp, lp);
      Key(hwnd, c, VK_F4);
      return 0;
    case WM_CHAR: {
      // Typing picks an item only in a box without an edit whose items have strings; control
      // characters are dropped.
      if (c->edit || wp < 0x20 || !HasStrings(Style(hwnd))) return 0;
      char key[2] = {static_cast<char>(wp), 0};
      int i = Find(hwnd, c, c->cur, reinterpret_cast<LPARAM>(key), false);
      // Counts as the user's choice, so the parent gets CBN_SELCHANGE, unlike with
      // CB_SELECTSTRING.
      if (i != CB_ERR) UserSelect(hwnd, c, i);
      return 0;
    }
    case WM_LBUTTONDOWN:
      if (!c->edit)
        SetFocus(hwnd);
      else
        SetFocus(c->edit);
      if (Kind(hwnd) != CBS_SIMPLE) {
        if (c->dropped) NotifyParent(hwnd, CBN_SELENDOK);
        // Runs after the focus has moved here.
        Drop(hwnd, c, !c->dropped);
      }
      return 0;
    case WM_ENABLE:
      if (c->edit) EnableWindow(c->edit, static_cast<BOOL>(wp));
      InvalidateRect(hwnd, nullptr, TRUE);
      return 0;
    case WM_PAINT:
      Paint(hwnd, c);
      return 0;
    case WM_ERASEBKGND:
      return 1;
    default:
      return DefWindowProcA(hwnd, msg, wp, lp);
  }
}

}  // namespace

void RegisterComboBoxClass() {
  RegisterControlClass("COMBOBOX", ComboProc);
  // Registered along with the combo box because OpenList creates its window by this name.
  // CS_SAVEBITS lets the system restore what the pop-up covered.
  RegisterControlClass(kListClass, ComboListProc, CS_SAVEBITS);
}

}  // namespace ctl
}  // namespace pf
