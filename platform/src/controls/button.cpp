// The BUTTON class: push and default push buttons (with text, or an icon or bitmap given by
// BM_SETIMAGE), check boxes (2- and 3-state, automatic or not), radio buttons (automatic ones
// uncheck the others of their group), group boxes and owner-drawn buttons.
#include <string>

#include "controls/controls_internal.h"

namespace pf {
namespace ctl {
namespace {

// Keeps one record of state per button window and draws the button from that record and the style
// bits. Mouse and keyboard messages arrive in ButtonProc and raise or lower the button through
// SetPushed; a release that counts as a click goes to Click, which changes the check mark through
// SetCheck and then tells the parent with BN_CLICKED. State changes invalidate the window, and
// Paint reads the new state when WM_PAINT comes. Radio buttons reach the others of their group by
// message, so each sibling updates its own record.
struct Button {
  UINT check = BST_UNCHECKED;
  bool pushed = false;  // highlighted (mouse or space held, or BM_SETSTATE)
  bool focus = false;
  bool tracking = false;  // the mouse button went down on it
  HFONT font = nullptr;
  HANDLE image = nullptr;
};

DWORD Type(HWND hwnd) { return Style(hwnd) & BS_TYPEMASK; }

// Decides which types hold a check at all: for the others SetCheck does nothing and BM_GETCHECK
// answers unchecked.
bool IsCheckType(DWORD t) {
  return t == BS_CHECKBOX || t == BS_AUTOCHECKBOX || t == BS_3STATE || t == BS_AUTO3STATE ||
         t == BS_RADIOBUTTON || t == BS_AUTORADIOBUTTON;
}
bool IsRadio(DWORD t) { return t == BS_RADIOBUTTON || t == BS_AUTORADIOBUTTON; }

void SetCheck(HWND hwnd, Button* b, UINT state) {
  DWORD t = Type(hwnd);
  if (!IsCheckType(t)) return;
  // A two-state type cannot be indeterminate, so 2 becomes checked there. The next line turns
  // larger values into checked for the three-state types too: 5 gives 1.
  if (state == BST_INDETERMINATE && t != BS_3STATE && t != BS_AUTO3STATE) state = BST_CHECKED;
  if (state > BST_INDETERMINATE) state = BST_CHECKED;
  // Setting the present state again neither repaints nor touches WS_TABSTOP.
  if (b->check == state) return;
  b->check = state;
  // A checked radio button becomes the tab stop of its group, as on the platform.
  if (IsRadio(t)) {
    LONG style = GetWindowLongA(hwnd, GWL_STYLE);
    // WS_TABSTOP follows the check, so Tab enters the group at its checked button.
    LONG want = state ? (style | WS_TABSTOP) : (style & ~WS_TABSTOP);
    if (want != style) SetWindowLongA(hwnd, GWL_STYLE, want);
  }
  InvalidateRect(hwnd, nullptr, FALSE);
}

// The automatic radio buttons of the group of `hwnd` other than itself.
void UncheckGroup(HWND hwnd) {
  HWND parent = GetParent(hwnd);
  if (!parent) return;
  // Find the start of the group: walk back to the sibling with WS_GROUP.
  HWND first = hwnd;
  // The walk stops at `hwnd` itself when it carries WS_GROUP, and at the first sibling when no
  // earlier one does. With A (WS_GROUP), B, C and D (WS_GROUP), a click on C walks back to A,
  // unchecks A and B, and ends at D.
  while (!(GetWindowLongA(first, GWL_STYLE) & WS_GROUP)) {
    HWND prev = GetWindow(first, GW_HWNDPREV);
    if (!prev) break;
    first = prev;
  }
  for (HWND h = first; h; h = GetWindow(h, GW_HWNDNEXT)) {
    // The first window usually has WS_GROUP itself, so it is exempt; otherwise the loop would end
    // before it began.
    if (h != first && (GetWindowLongA(h, GWL_STYLE) & WS_GROUP)) break;
    if (h == hwnd) continue;
    // The class is checked because the low style bits mean something else in other classes. A
    // longer name is cut to 15 characters and still cannot equal "BUTTON".
    char cls[16] = {};
    GetClassNameA(h, cls, sizeof cls);
    if (lstrcmpiA(cls, "BUTTON") != 0) continue;
    if ((Style(h) & BS_TYPEMASK) == BS_AUTORADIOBUTTON)
      SendMessageA(h, BM_SETCHECK, BST_UNCHECKED, 0);
  }
}

// Only the automatic types change their own check here. The others just report the click and leave
// it to the parent to send BM_SETCHECK.
void Click(HWND hwnd, Button* b) {
  switch (Type(hwnd)) {
    case BS_AUTOCHECKBOX:
      SetCheck(hwnd, b, b->check == BST_CHECKED ? BST_UNCHECKED : BST_CHECKED);
      break;
    case BS_AUTO3STATE:
      // Cycles 0, 1, 2, 0: unchecked, checked, indeterminate.
      SetCheck(hwnd, b, (b->check + 1) % 3);
      break;
    case BS_AUTORADIOBUTTON:
      SetCheck(hwnd, b, BST_CHECKED);
      UncheckGroup(hwnd);
      break;
    default:
      break;
  }
  // Sent after the check has changed, so a parent that asks for BM_GETCHECK in its handler gets
  // the new state.
  NotifyParent(hwnd, BN_CLICKED);
}

void SetPushed(HWND hwnd, Button* b, bool pushed) {
  // Mouse moves and key repeat call this again and again; the test keeps it to one repaint and one
  // notification for each real change.
  if (b->pushed == pushed) return;
  b->pushed = pushed;
  InvalidateRect(hwnd, nullptr, FALSE);
  if (GetWindowLongA(hwnd, GWL_STYLE) & BS_NOTIFY)
    NotifyParent(hwnd, pushed ? BN_HILITE : BN_UNHILITE);
}

// The size of a button's icon or bitmap; false when it has none.
bool ImageSize(DWORD style, HANDLE image, int* w, int* h) {
  if (!image) return false;
  BITMAP bm{};
  if (style & BS_ICON) {
    ICONINFO ii{};
    if (!GetIconInfo(static_cast<HICON>(image), &ii)) return false;
    // An icon without a colour bitmap stacks its two masks in one bitmap of double height, so a 32
    // by 64 mask means a 32 by 32 icon.
    const bool colour = ii.hbmColor != nullptr;
    const bool got = GetObjectA(colour ? ii.hbmColor : ii.hbmMask, sizeof bm, &bm) != 0;
    // GetIconInfo hands over new copies of both bitmaps, which must be deleted on success and
    // failure alike, or each paint would leak them.
    if (ii.hbmColor) DeleteObject(ii.hbmColor);
    if (ii.hbmMask) DeleteObject(ii.hbmMask);
    if (!got) return false;
    *w = bm.bmWidth;
    *h = colour ? bm.bmHeight : bm.bmHeight / 2;
    return true;
  }
  if (!(style & BS_BITMAP) || !GetObjectA(image, sizeof bm, &bm)) return false;
  *w = bm.bmWidth;
  *h = bm.bmHeight;
  return true;
}

// A push button's icon or bitmap, centred in r; embossed in the 3-D colours when disabled.
void DrawImage(HDC hdc, DWORD style, HANDLE image, const RECT& r, bool enabled) {
  int w = 0, h = 0;
  if (!ImageSize(style, image, &w, &h) || w <= 0 || h <= 0) return;
  // A picture larger than r sticks out equally on both sides: 32 wide in a width of 20 starts at
  // r.left - 6.
  const int x = r.left + (r.right - r.left - w) / 2, y = r.top + (r.bottom - r.top - h) / 2;
  if (enabled) {
    if (style & BS_ICON)
      DrawIconEx(hdc, x, y, static_cast<HICON>(image), w, h, 0, nullptr, DI_NORMAL);
    else
      DrawStateA(hdc, nullptr, nullptr, reinterpret_cast<LPARAM>(image), 0, x, y, w, h, DST_BITMAP);
    return;
  }
  // The picture on white, then drawn disabled (every pixel that is not white embossed).
  HDC mem = CreateCompatibleDC(hdc);
  // Made compatible with hdc and not with mem, since a new memory DC holds a monochrome bitmap and
  // would give a monochrome copy.
  HBITMAP copy = CreateCompatibleBitmap(hdc, w, h);
  if (!mem || !copy) {
    if (mem) DeleteDC(mem);
    if (copy) DeleteObject(copy);
    return;
  }
  HGDIOBJ old = SelectObject(mem, copy);
  RECT all{0, 0, w, h};
  // Transparent parts of an icon stay white and so are left out of the embossing.
  FillRect(mem, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  if (style & BS_ICON) {
    DrawIconEx(mem, 0, 0, static_cast<HICON>(image), w, h, 0, nullptr, DI_NORMAL);
  } else if (HDC src = CreateCompatibleDC(hdc)) {
    HGDIOBJ was = SelectObject(src, image);
    BitBlt(mem, 0, 0, w, h, src, 0, 0, SRCCOPY);
    // A bitmap can be selected into only one DC at a time, so the caller's image is released here
    // for its next use.
    SelectObject(src, was);
    DeleteDC(src);
  }
  // The copy must leave mem before DrawStateA uses it and before it can be deleted.
  SelectObject(mem, old);
  DeleteDC(mem);
  DrawStateA(hdc, nullptr, nullptr, reinterpret_cast<LPARAM>(copy), 0, x, y, w, h,
             DST_BITMAP | DSS_DISABLED);
  DeleteObject(copy);
}

void Paint(HWND hwnd, Button* b) {
  PAINTSTRUCT ps;
  HDC hdc = BeginPaint(hwnd, &ps);
  if (!hdc) {
    EndPaint(hwnd, &ps);
    return;
  }
  DWORD style = Style(hwnd);
  DWORD t = style & BS_TYPEMASK;
  bool enabled = IsWindowEnabled(hwnd) != FALSE;
  RECT rc;
  GetClientRect(hwnd, &rc);
  HGDIOBJ oldFont = b->font ? SelectObject(hdc, b->font) : nullptr;
  int len = GetWindowTextLengthA(hwnd);
  // One extra character takes the terminator GetWindowTextA writes; the resize then drops it. For
  // "OK" the buffer is 3 long and ends as 2.
  std::string text(static_cast<size_t>(len) + 1, '\0');
  GetWindowTextA(hwnd, text.data(), len + 1);
  text.resize(static_cast<size_t>(len));

  // Nothing is filled before the owner draws, and WM_ERASEBKGND does not clear either, so the
  // owner has to cover the whole rectangle.
  if (t == BS_OWNERDRAW) {
    DrawOwnerItem(
        hwnd, hdc, ODT_BUTTON, 0,
        (b->pushed ? ODS_SELECTED : 0) | (b->focus ? ODS_FOCUS : 0) | (enabled ? 0 : ODS_DISABLED),
        rc);
  } else if (t == BS_PUSHBUTTON || t == BS_DEFPUSHBUTTON || t == BS_USERBUTTON || t == BS_PUSHBOX ||
             (style & BS_PUSHLIKE)) {
    HBRUSH br = ControlBrush(hwnd, hdc, WM_CTLCOLORBTN, COLOR_3DFACE);
    FillRect(hdc, &rc, br);
    RECT r = rc;
    if (t == BS_DEFPUSHBUTTON) {
      FrameRect(hdc, &r, GetSysColorBrush(COLOR_WINDOWFRAME));
      InflateRect(&r, -1, -1);
    }
    // A push-like check box or radio button stays down while its check is not zero, indeterminate
    // included.
    bool down = b->pushed || ((style & BS_PUSHLIKE) && b->check);
    DrawFrameControl(hdc, &r, DFC_BUTTON, DFCS_BUTTONPUSH | (down ? DFCS_PUSHED : 0));
    SetBkMode(hdc, TRANSPARENT);
    SetTextColor(hdc, GetSysColor(enabled ? COLOR_BTNTEXT : COLOR_GRAYTEXT));
    RECT tr = r;
    // Only the label or picture shifts with the press; the focus rectangle is computed from r and
    // stays put.
    if (down) OffsetRect(&tr, 1, 1);
    if ((style & (BS_ICON | BS_BITMAP)) && b->image)
      DrawImage(hdc, style, b->image, tr, enabled);
    else
      DrawTextA(hdc, text.c_str(), len, &tr, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    if (b->focus) {
      InflateRect(&r, -3, -3);
      DrawFocusRect(hdc, &r);
    }
  } else if (t == BS_GROUPBOX) {
    HBRUSH br = ControlBrush(hwnd, hdc, WM_CTLCOLORSTATIC, -1);
    SIZE sz{0, 0};
    GetTextExtentPoint32A(hdc, text.c_str(), len, &sz);
    RECT frame = rc;
    // The top edge runs through the middle of the caption: with text 16 high the frame starts 8
    // down.
    frame.top += sz.cy / 2;
    DrawEdge(hdc, &frame, EDGE_ETCHED, BF_RECT);
    if (len) {
      // The strip is 4 wider than the text, which starts 2 inside it, leaving a gap of 2 on each
      // side where the etched line is wiped out.
      RECT tr{rc.left + 8, rc.top, rc.left + 8 + sz.cx + 4, rc.top + sz.cy};
      FillRect(hdc, &tr, br);
      SetBkMode(hdc, TRANSPARENT);
      SetTextColor(hdc, GetSysColor(enabled ? COLOR_WINDOWTEXT : COLOR_GRAYTEXT));
      TextOutA(hdc, tr.left + 2, tr.top, text.c_str(), len);
    }
  } else {
    HBRUSH br = ControlBrush(hwnd, hdc, WM_CTLCOLORSTATIC, -1);
    FillRect(hdc, &rc, br);
    const int box = 13;
    bool left = (style & BS_LEFTTEXT) != 0;
    int top = rc.top + (rc.bottom - rc.top - box) / 2;
    RECT br2{left ? rc.right - box : rc.left, top, left ? rc.right : rc.left + box, top + box};
    UINT state = IsRadio(t)                               ? DFCS_BUTTONRADIO
                 : (t == BS_3STATE || t == BS_AUTO3STATE) ? DFCS_BUTTON3STATE
                                                          : DFCS_BUTTONCHECK;
    if (b->check) state |= DFCS_CHECKED;
    if (b->pushed) state |= DFCS_PUSHED;
    // Indeterminate also got DFCS_CHECKED above, as its value is not zero; the inactive flag on
    // top makes it a greyed mark.
    if (!enabled || b->check == BST_INDETERMINATE) state |= DFCS_INACTIVE;
    DrawFrameControl(hdc, &br2, DFC_BUTTON, state);
    RECT tr = rc;
    if (left)
      tr.right -= box + 4;
    else
      tr.left += box + 4;
    SetBkMode(hdc, TRANSPARENT);
    SetTextColor(hdc, GetSysColor(enabled ? COLOR_WINDOWTEXT : COLOR_GRAYTEXT));
    DrawTextA(hdc, text.c_str(), len, &tr, DT_LEFT | DT_VCENTER | DT_SINGLELINE);
    if (b->focus && len) {
      SIZE sz{0, 0};
      GetTextExtentPoint32A(hdc, text.c_str(), len, &sz);
      // Repeats the vertical centring of DT_VCENTER so the rectangle fits the text. In a height of
      // 20 with text 16 high, y is 2 and the rectangle runs from 1 to 19.
      int y = tr.top + (tr.bottom - tr.top - sz.cy) / 2;
      RECT fr{tr.left - 1, y - 1, tr.left + sz.cx + 1, y + sz.cy + 1};
      DrawFocusRect(hdc, &fr);
    }
  }
  if (oldFont) SelectObject(hdc, oldFont);
  EndPaint(hwnd, &ps);
}

LRESULT CALLBACK ButtonProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  Button* b = Record<Button>(hwnd);
  LRESULT lifetime = 0;
  // Runs before the switch, whose cases use b without a null test.
  if (RecordLifetime(hwnd, msg, wp, lp, b, &lifetime)) return lifetime;
  switch (msg) {
    case WM_GETDLGCODE: {
      DWORD t = Type(hwnd);
      if (t == BS_DEFPUSHBUTTON) return DLGC_BUTTON | DLGC_DEFPUSHBUTTON;
      if (t == BS_PUSHBUTTON || t == BS_USERBUTTON || t == BS_PUSHBOX || t == BS_OWNERDRAW)
        return DLGC_BUTTON | DLGC_UNDEFPUSHBUTTON;
      if (IsRadio(t)) return DLGC_BUTTON | DLGC_RADIOBUTTON;
      if (t == BS_GROUPBOX) return DLGC_STATIC;
      return DLGC_BUTTON;
    }
    case BM_GETCHECK:
      return IsCheckType(Type(hwnd)) ? b->check : BST_UNCHECKED;
    case BM_SETCHECK:
      SetCheck(hwnd, b, static_cast<UINT>(wp));
      return 0;
    case BM_GETSTATE:
      // The check fills the low two bits and the flags lie above it: a checked button with the
      // focus gives 1 | 8 = 9.
      return b->check | (b->pushed ? BST_PUSHED : 0) | (b->focus ? BST_FOCUS : 0);
    case BM_SETSTATE:
      SetPushed(hwnd, b, wp != 0);
      return 0;
    case BM_SETSTYLE: {
      LONG style = GetWindowLongA(hwnd, GWL_STYLE);
      // Only the low word, which holds the button's own style bits, is replaced. WS_TABSTOP,
      // WS_GROUP and the other window styles sit in the high word and survive.
      LONG ns = (style & ~0xFFFF) | static_cast<LONG>(LOWORD(wp));
      if (ns != style) SetWindowLongA(hwnd, GWL_STYLE, ns);
      if (lp) InvalidateRect(hwnd, nullptr, TRUE);
      return 0;
    }
    case WM_NCHITTEST:
      // A group box lets the mouse through to the controls it frames.
      if (Type(hwnd) == BS_GROUPBOX) return HTTRANSPARENT;
      return DefWindowProcA(hwnd, msg, wp, lp);
    case BM_CLICK:
      if (IsWindowEnabled(hwnd) && Type(hwnd) != BS_GROUPBOX) Click(hwnd, b);
      return 0;
    case BM_SETIMAGE: {
      // The previous handle goes back to the sender and is not deleted here.
      HANDLE old = b->image;
      b->image = reinterpret_cast<HANDLE>(lp);
      InvalidateRect(hwnd, nullptr, TRUE);
      return reinterpret_cast<LRESULT>(old);
    }
    case BM_GETIMAGE:
      return reinterpret_cast<LRESULT>(b->image);
    case WM_SETFONT:
      b->font = reinterpret_cast<HFONT>(wp);
      if (lp) InvalidateRect(hwnd, nullptr, TRUE);
      return 0;
    case WM_GETFONT:
      return reinterpret_cast<LRESULT>(b->font);
    case WM_SETTEXT:
    case WM_ENABLE: {
      // The default procedure stores the new text or state first, because Paint reads it back from
      // the window.
      LRESULT r = DefWindowProcA(hwnd, msg, wp, lp);
      InvalidateRect(hwnd, nullptr, TRUE);
      return r;
    }
    case WM_SETFOCUS:
      b->focus = true;
      InvalidateRect(hwnd, nullptr, FALSE);
      if (GetWindowLongA(hwnd, GWL_STYLE) & BS_NOTIFY) NotifyParent(hwnd, BN_SETFOCUS);
      return 0;
    case WM_KILLFOCUS:
      b->focus = false;
      b->tracking = false;
      // Losing the focus abandons a press: with pushed cleared, letting go of the space bar later
      // is no click.
      SetPushed(hwnd, b, false);
      InvalidateRect(hwnd, nullptr, FALSE);
      if (GetWindowLongA(hwnd, GWL_STYLE) & BS_NOTIFY) NotifyParent(hwnd, BN_KILLFOCUS);
      return 0;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
      if (Type(hwnd) == BS_GROUPBOX) return 0;
      // With BS_NOTIFY a double click is reported by itself and starts no press; without it the
      // message is treated as another ordinary press.
      if (msg == WM_LBUTTONDBLCLK && (GetWindowLongA(hwnd, GWL_STYLE) & BS_NOTIFY)) {
        NotifyParent(hwnd, BN_DOUBLECLICKED);
        return 0;
      }
      // The capture brings the release here even when the mouse has left the button.
      SetCapture(hwnd);
      SetFocus(hwnd);
      b->tracking = true;
      SetPushed(hwnd, b, true);
      return 0;
    case WM_MOUSEMOVE:
      if (b->tracking) {
        RECT rc;
        GetClientRect(hwnd, &rc);
        POINT pt{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)};
        // Dragging off raises the button and dragging back lowers it, so at release `pushed` tells
        // whether the mouse is inside.
        SetPushed(hwnd, b, PtInRect(&rc, pt) != FALSE);
      }
      return 0;
    case WM_LBUTTONUP:
      if (b->tracking) {
        b->tracking = false;
        // Saved before SetPushed clears it. Tracking is already off, so the WM_CAPTURECHANGED that
        // ReleaseCapture causes finds nothing to cancel.
        bool inside = b->pushed;
        SetPushed(hwnd, b, false);
        ReleaseCapture();
        if (inside) Click(hwnd, b);
      }
      return 0;
    case WM_CAPTURECHANGED:
      // Another window took the capture during a press: the button comes up without a click.
      if (b->tracking) {
        b->tracking = false;
        SetPushed(hwnd, b, false);
      }
      return 0;
    case WM_KEYDOWN:
      if (wp == VK_SPACE && Type(hwnd) != BS_GROUPBOX) SetPushed(hwnd, b, true);
      return 0;
    case WM_KEYUP:
      if (wp == VK_SPACE && b->pushed) {
        SetPushed(hwnd, b, false);
        Click(hwnd, b);
      }
      return 0;
    case WM_PAINT:
      Paint(hwnd, b);
      return 0;
    case WM_ERASEBKGND:
      return 1;  // painted whole in WM_PAINT
    default:
      return DefWindowProcA(hwnd, msg, wp, lp);
  }
}

}  // namespace

// The redraw styles repaint the whole button on a size change, which it needs because its contents
// are centred.
void RegisterButtonClass() { RegisterControlClass("BUTTON", ButtonProc, CS_HREDRAW | CS_VREDRAW); }

}  // namespace ctl
}  // namespace pf
