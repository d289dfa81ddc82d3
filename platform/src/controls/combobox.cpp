// The COMBOBOX class: simple, drop-down (with an EDIT child, id 1001) and drop-down list
// combo boxes keeping their items, selection and dropped state, with the CBN_* notifications.
// Headless, the dropped list is a state of the combo box (no separate list window): while it
// is dropped the arrow keys move the selection, Enter accepts (CBN_SELENDOK) and Esc cancels
// (CBN_SELENDCANCEL), both closing it (CBN_CLOSEUP).
#include <algorithm>
#include <string>
#include <vector>

#include "controls/controls_internal.h"

namespace pf {
namespace ctl {
namespace {

constexpr int kEditId = 1001;

struct CItem {
  std::string text;
  ULONG_PTR data = 0;
};

struct Combo {
  std::vector<CItem> items;
  int cur = -1;
  bool dropped = false;
  bool focus = false;
  bool extendedUI = false;
  bool settingText = false;  // the combo box itself writes the edit's text
  HWND edit = nullptr;
  WNDPROC editProc = nullptr;
  HFONT font = nullptr;
  int droppedHeight = 0;
  int droppedWidth = 0;
  UINT itemHeight = 0;
  int top = 0;
};

DWORD Kind(HWND hwnd) { return Style(hwnd) & 3; }
bool HasStrings(DWORD s) {
  return !(s & (CBS_OWNERDRAWFIXED | CBS_OWNERDRAWVARIABLE)) || (s & CBS_HASSTRINGS);
}
int Count(const Combo* c) { return static_cast<int>(c->items.size()); }
bool Valid(const Combo* c, LONG_PTR i) { return i >= 0 && i < Count(c); }

void SetEditText(Combo* c, const std::string& text) {
  if (!c->edit) return;
  c->settingText = true;
  SetWindowTextA(c->edit, text.c_str());
  SendMessageA(c->edit, EM_SETSEL, 0, -1);
  c->settingText = false;
}

void Select(HWND hwnd, Combo* c, int index) {
  c->cur = Valid(c, index) ? index : -1;
  if (c->edit)
    SetEditText(c, c->cur >= 0 ? c->items[static_cast<size_t>(c->cur)].text : std::string());
  InvalidateRect(hwnd, nullptr, TRUE);
}

void Drop(HWND hwnd, Combo* c, bool drop) {
  if (Kind(hwnd) == CBS_SIMPLE || c->dropped == drop) return;
  if (drop) {
    NotifyParent(hwnd, CBN_DROPDOWN);
    c->dropped = true;
  } else {
    c->dropped = false;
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
  if (c->cur >= index) ++c->cur;
  InvalidateRect(hwnd, nullptr, TRUE);
  return index;
}

// A selection change made by the user (keyboard): CBN_SELCHANGE.
void UserSelect(HWND hwnd, Combo* c, int index) {
  index = std::clamp(index, 0, Count(c) - 1);
  if (index == c->cur) return;
  Select(hwnd, c, index);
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
      if (GetKeyState(VK_MENU) < 0 && Kind(hwnd) != CBS_SIMPLE) return Key(hwnd, c, VK_F4);
      if (c->extendedUI && !c->dropped && vk == VK_DOWN && Kind(hwnd) != CBS_SIMPLE) {
        Drop(hwnd, c, true);
        return true;
      }
      if (Count(c)) UserSelect(hwnd, c, c->cur < 0 ? 0 : c->cur + (vk == VK_UP ? -1 : 1));
      return true;
    case VK_HOME:
    case VK_END:
    case VK_PRIOR:
    case VK_NEXT:
      if (c->edit && !c->dropped) return false;
      if (Count(c)) UserSelect(hwnd, c, (vk == VK_HOME || vk == VK_PRIOR) ? 0 : Count(c) - 1);
      return true;
    case VK_RETURN:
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

LRESULT CALLBACK ComboEditProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  HWND combo = GetParent(hwnd);
  Combo* c = combo ? Record<Combo>(combo) : nullptr;
  if (!c || !c->editProc) return DefWindowProcA(hwnd, msg, wp, lp);
  WNDPROC base = c->editProc;
  switch (msg) {
    case WM_KEYDOWN:
      if (Key(combo, c, wp)) return 0;
      break;
    case WM_GETDLGCODE: {
      LRESULT r = CallWindowProcA(base, hwnd, msg, wp, lp);
      return c->dropped ? (r | DLGC_WANTALLKEYS) : r;
    }
    default:
      break;
  }
  return CallWindowProcA(base, hwnd, msg, wp, lp);
}

UINT TextHeight(HWND hwnd, Combo* c) {
  return c->itemHeight ? c->itemHeight : static_cast<UINT>(FontHeight(hwnd, c->font));
}

// The edit field inside a client area `width` wide, left of the drop-down button.
void PlaceEdit(HWND hwnd, Combo* c, int width) {
  if (!c->edit) return;
  int button = Kind(hwnd) == CBS_SIMPLE ? 0 : GetSystemMetrics(SM_CXVSCROLL);
  int h = static_cast<int>(TextHeight(hwnd, c)) + 6;
  MoveWindow(c->edit, 2, 2, std::max(0, width - 4 - button), h - 4, TRUE);
}

void Layout(HWND hwnd, Combo* c) {
  RECT rc;
  GetClientRect(hwnd, &rc);
  int h = static_cast<int>(TextHeight(hwnd, c)) + 6;
  if (Kind(hwnd) != CBS_SIMPLE) {
    RECT wr;
    GetWindowRect(hwnd, &wr);
    if (wr.bottom - wr.top != h)
      SetWindowPos(hwnd, nullptr, 0, 0, wr.right - wr.left, h,
                   SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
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
    field.right = b.left;
  }
  if (!c->edit) {
    RECT tr{field.left + 2, field.top + 2, field.right, field.bottom - 2};
    DWORD s = Style(hwnd);
    if (s & (CBS_OWNERDRAWFIXED | CBS_OWNERDRAWVARIABLE)) {
      DrawOwnerItem(hwnd, hdc, ODT_COMBOBOX, static_cast<UINT>(c->cur),
                    ODS_COMBOBOXEDIT | (c->focus ? ODS_SELECTED | ODS_FOCUS : 0), tr,
                    c->cur >= 0 ? c->items[static_cast<size_t>(c->cur)].data : 0);
    } else {
      if (c->focus) FillRect(hdc, &tr, GetSysColorBrush(COLOR_HIGHLIGHT));
      SetBkMode(hdc, TRANSPARENT);
      SetTextColor(hdc, GetSysColor(c->focus ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT));
      HGDIOBJ old = c->font ? SelectObject(hdc, c->font) : nullptr;
      if (c->cur >= 0) {
        const std::string& t = c->items[static_cast<size_t>(c->cur)].text;
        DrawTextA(hdc, t.c_str(), static_cast<int>(t.size()), &tr,
                  DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
      }
      if (old) SelectObject(hdc, old);
      if (c->focus) DrawFocusRect(hdc, &tr);
    }
  }
  EndPaint(hwnd, &ps);
}

LRESULT CALLBACK ComboProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  Combo* c = Record<Combo>(hwnd);
  if (!c && msg != WM_NCCREATE) return DefWindowProcA(hwnd, msg, wp, lp);
  switch (msg) {
    case WM_NCCREATE:
      SetRecord(hwnd, new Combo);
      return DefWindowProcA(hwnd, msg, wp, lp);
    case WM_CREATE: {
      auto* cs = reinterpret_cast<CREATESTRUCTA*>(lp);
      c->droppedHeight = cs ? cs->cy : 0;
      if (Kind(hwnd) == CBS_SIMPLE || Kind(hwnd) == CBS_DROPDOWN) {
        DWORD es = WS_CHILD | WS_VISIBLE | ES_AUTOHSCROLL;
        if (Style(hwnd) & CBS_UPPERCASE) es |= ES_UPPERCASE;
        if (Style(hwnd) & CBS_LOWERCASE) es |= ES_LOWERCASE;
        c->edit = CreateWindowExA(
            0, "EDIT", "", es, 0, 0, 10, 10, hwnd,
            reinterpret_cast<HMENU>(static_cast<INT_PTR>(kEditId)),
            reinterpret_cast<HINSTANCE>(GetWindowLongPtrA(hwnd, GWLP_HINSTANCE)), nullptr);
        if (!c->edit) return -1;
        c->editProc = reinterpret_cast<WNDPROC>(
            SetWindowLongPtrA(c->edit, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(ComboEditProc)));
      }
      Layout(hwnd, c);
      return 0;
    }
    case WM_NCDESTROY:
      SetRecord<Combo>(hwnd, nullptr);
      delete c;
      return DefWindowProcA(hwnd, msg, wp, lp);
    case WM_COMMAND:
      if (c->edit && reinterpret_cast<HWND>(lp) == c->edit) {
        switch (HIWORD(wp)) {
          case EN_CHANGE:
            if (!c->settingText) NotifyParent(hwnd, CBN_EDITCHANGE);
            break;
          case EN_UPDATE:
            if (!c->settingText) NotifyParent(hwnd, CBN_EDITUPDATE);
            break;
          case EN_SETFOCUS:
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
      return Insert(hwnd, c, static_cast<int>(wp), lp, false);
    case CB_DELETESTRING: {
      int i = static_cast<int>(wp);
      if (!Valid(c, i)) return CB_ERR;
      c->items.erase(c->items.begin() + i);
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
      int i = Find(hwnd, c, -1, lp, true);
      if (i == CB_ERR) return CB_ERR;
      Select(hwnd, c, i);
      return TRUE;
    }
    case WM_GETTEXT:
      if (c->edit) return SendMessageA(c->edit, WM_GETTEXT, wp, lp);
      return CopyText(c->cur >= 0 ? c->items[static_cast<size_t>(c->cur)].text : std::string(), wp,
                      lp);
    case WM_GETTEXTLENGTH:
      if (c->edit) return SendMessageA(c->edit, WM_GETTEXTLENGTH, 0, 0);
      return c->cur >= 0 ? static_cast<LRESULT>(c->items[static_cast<size_t>(c->cur)].text.size())
                         : 0;
    case WM_SETFONT:
      c->font = reinterpret_cast<HFONT>(wp);
      if (c->edit) SendMessageA(c->edit, WM_SETFONT, wp, lp);
      Layout(hwnd, c);
      if (lp) InvalidateRect(hwnd, nullptr, TRUE);
      return 0;
    case WM_GETFONT:
      return reinterpret_cast<LRESULT>(c->font);
    case WM_SIZE:
      PlaceEdit(hwnd, c, LOWORD(lp));
      return 0;
    case WM_SETFOCUS:
      if (c->edit) {
        SetFocus(c->edit);
        return 0;
      }
      c->focus = true;
      InvalidateRect(hwnd, nullptr, FALSE);
      NotifyParent(hwnd, CBN_SETFOCUS);
      return 0;
    case WM_KILLFOCUS:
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
    case WM_CHAR: {
      if (c->edit || wp < 0x20 || !HasStrings(Style(hwnd))) return 0;
      char key[2] = {static_cast<char>(wp), 0};
      int i = Find(hwnd, c, c->cur, reinterpret_cast<LPARAM>(key), false);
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

void RegisterComboBoxClass() { RegisterControlClass("COMBOBOX", ComboProc); }

}  // namespace ctl
}  // namespace pf
