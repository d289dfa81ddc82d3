// The tab control ("SysTabControl32"): one row of tabs over a raised display area. A click or
// Left/Right asks the parent (TCN_SELCHANGING, non-zero keeps the tab) and then tells it
// (TCN_SELCHANGE); TCM_SETCURSEL changes the tab silently. The mouse is the tabs' only: a
// click on the display area reaches the page shown there.
#include <string>
#include <vector>

#include "controls/controls_internal.h"

namespace pf {
namespace ctl {
namespace {

struct TabItem {
  std::string text;
  LPARAM param = 0;
};

struct TabControl {
  std::vector<TabItem> items;
  int cur = -1;
  HFONT font = nullptr;
  bool focus = false;
};

constexpr int kFrame = 4;    // display area inside the window (edge and margin)
constexpr int kPadding = 6;  // on each side of a tab's text

int Count(const TabControl* tc) { return static_cast<int>(tc->items.size()); }
int RowHeight(HWND hwnd, const TabControl* tc) { return FontHeight(hwnd, tc->font) + 6; }

// The tabs' rectangles in client coordinates, left to right from the left edge.
std::vector<RECT> TabRects(HWND hwnd, const TabControl* tc) {
  std::vector<RECT> rects;
  HDC hdc = GetDC(hwnd);
  HGDIOBJ old = (hdc && tc->font) ? SelectObject(hdc, tc->font) : nullptr;
  int x = 2, h = RowHeight(hwnd, tc);
  for (const auto& it : tc->items) {
    SIZE sz{};
    if (hdc) GetTextExtentPoint32A(hdc, it.text.c_str(), static_cast<int>(it.text.size()), &sz);
    int w = sz.cx + 2 * kPadding;
    rects.push_back({x, 2, x + w, 2 + h});
    x += w;
  }
  if (old) SelectObject(hdc, old);
  if (hdc) ReleaseDC(hwnd, hdc);
  return rects;
}

// TCM_ADJUSTRECT: the display area of a window rectangle, or (larger) the window rectangle
// around a display area; one is the inverse of the other.
void Adjust(HWND hwnd, const TabControl* tc, bool larger, RECT* r) {
  int top = 2 + RowHeight(hwnd, tc) + kFrame;
  int d = larger ? -1 : 1;
  r->left += d * kFrame;
  r->top += d * top;
  r->right -= d * kFrame;
  r->bottom -= d * kFrame;
}

// Selects tab `i` as the user does: the parent may refuse; answers whether it changed.
bool UserSelect(HWND hwnd, TabControl* tc, int i) {
  if (i < 0 || i >= Count(tc) || i == tc->cur) return false;
  if (SendNotify(hwnd, TCN_SELCHANGING)) return false;
  tc->cur = i;
  InvalidateRect(hwnd, nullptr, TRUE);
  SendNotify(hwnd, TCN_SELCHANGE);
  return true;
}

void Paint(HWND hwnd, TabControl* tc) {
  PAINTSTRUCT ps;
  HDC hdc = BeginPaint(hwnd, &ps);
  if (!hdc) {
    EndPaint(hwnd, &ps);
    return;
  }
  RECT rc;
  GetClientRect(hwnd, &rc);
  FillRect(hdc, &rc, GetSysColorBrush(COLOR_3DFACE));
  RECT body = rc;
  body.top = 2 + RowHeight(hwnd, tc);
  DrawEdge(hdc, &body, EDGE_RAISED, BF_RECT);
  HGDIOBJ oldFont = tc->font ? SelectObject(hdc, tc->font) : nullptr;
  SetBkMode(hdc, TRANSPARENT);
  SetTextColor(hdc, GetSysColor(IsWindowEnabled(hwnd) ? COLOR_BTNTEXT : COLOR_GRAYTEXT));
  std::vector<RECT> rects = TabRects(hwnd, tc);
  for (int i = 0; i < Count(tc); ++i) {
    RECT t = rects[static_cast<size_t>(i)];
    bool sel = i == tc->cur;
    if (sel) InflateRect(&t, 2, 0), t.top -= 2, t.bottom += 1;
    FillRect(hdc, &t, GetSysColorBrush(COLOR_3DFACE));
    DrawEdge(hdc, &t, EDGE_RAISED, BF_LEFT | BF_TOP | BF_RIGHT | BF_SOFT);
    const std::string& s = tc->items[static_cast<size_t>(i)].text;
    DrawTextA(hdc, s.c_str(), static_cast<int>(s.size()), &t,
              DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    if (sel && tc->focus) {
      RECT f = t;
      InflateRect(&f, -3, -3);
      DrawFocusRect(hdc, &f);
    }
  }
  if (oldFont) SelectObject(hdc, oldFont);
  EndPaint(hwnd, &ps);
}

LRESULT CALLBACK TabProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  TabControl* tc = Record<TabControl>(hwnd);
  LRESULT lifetime = 0;
  if (RecordLifetime(hwnd, msg, wp, lp, tc, &lifetime)) return lifetime;
  switch (msg) {
    case WM_NOTIFYFORMAT:
      return kNotifyFormat;
    case WM_GETDLGCODE:
      return DLGC_WANTARROWS;
    case WM_SETFONT:
      tc->font = reinterpret_cast<HFONT>(wp);
      if (LOWORD(lp)) InvalidateRect(hwnd, nullptr, TRUE);
      return 0;
    case WM_GETFONT:
      return reinterpret_cast<LRESULT>(tc->font);
    case TCM_GETITEMCOUNT:
      return Count(tc);
    case TCM_INSERTITEMA: {
      const auto* item = reinterpret_cast<const TCITEMA*>(lp);
      int i = static_cast<int>(wp);
      if (!item || i < 0) return -1;
      if (i > Count(tc)) i = Count(tc);
      TabItem it;
      if ((item->mask & TCIF_TEXT) && item->pszText) it.text = item->pszText;
      if (item->mask & TCIF_PARAM) it.param = item->lParam;
      tc->items.insert(tc->items.begin() + i, std::move(it));
      if (tc->cur < 0)
        tc->cur = 0;
      else if (i <= tc->cur)
        ++tc->cur;
      InvalidateRect(hwnd, nullptr, TRUE);
      return i;
    }
    case TCM_DELETEITEM: {
      int i = static_cast<int>(wp);
      if (i < 0 || i >= Count(tc)) return FALSE;
      tc->items.erase(tc->items.begin() + i);
      if (i == tc->cur)
        tc->cur = -1;
      else if (i < tc->cur)
        --tc->cur;
      InvalidateRect(hwnd, nullptr, TRUE);
      return TRUE;
    }
    case TCM_DELETEALLITEMS:
      tc->items.clear();
      tc->cur = -1;
      InvalidateRect(hwnd, nullptr, TRUE);
      return TRUE;
    case TCM_GETCURSEL:
      return tc->cur;
    case TCM_SETCURSEL: {
      int i = static_cast<int>(wp), old = tc->cur;
      if (i < 0 || i >= Count(tc)) return -1;
      tc->cur = i;
      if (i != old) InvalidateRect(hwnd, nullptr, TRUE);
      return old;
    }
    case TCM_GETITEMRECT: {
      int i = static_cast<int>(wp);
      auto* r = reinterpret_cast<RECT*>(lp);
      if (i < 0 || i >= Count(tc) || !r) return FALSE;
      *r = TabRects(hwnd, tc)[static_cast<size_t>(i)];
      return TRUE;
    }
    case TCM_ADJUSTRECT:
      if (lp) Adjust(hwnd, tc, wp != 0, reinterpret_cast<RECT*>(lp));
      return 0;
    case WM_NCHITTEST: {
      // Only the tabs take the mouse; elsewhere it goes on to the windows beneath, the pages
      // laid over the display area (whatever their place among the siblings) or the parent.
      POINT pt{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)};
      ScreenToClient(hwnd, &pt);
      for (const RECT& r : TabRects(hwnd, tc))
        if (PtInRect(&r, pt)) return HTCLIENT;
      return HTTRANSPARENT;
    }
    case WM_LBUTTONDOWN: {
      POINT pt{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)};
      std::vector<RECT> rects = TabRects(hwnd, tc);
      for (int i = 0; i < Count(tc); ++i) {
        if (!PtInRect(&rects[static_cast<size_t>(i)], pt)) continue;
        if (!(Style(hwnd) & TCS_FOCUSNEVER)) SetFocus(hwnd);
        UserSelect(hwnd, tc, i);
        break;
      }
      return 0;
    }
    case WM_KEYDOWN:
      if (wp == VK_LEFT || wp == VK_RIGHT) UserSelect(hwnd, tc, tc->cur + (wp == VK_LEFT ? -1 : 1));
      return 0;
    default:
      return PaintedControlDefault(hwnd, msg, wp, lp, &tc->focus, [tc](HWND h) { Paint(h, tc); });
  }
}

}  // namespace

bool StepDialogTabs(HWND dialog, int step) {
  for (HWND h = GetWindow(dialog, GW_CHILD); h; h = GetWindow(h, GW_HWNDNEXT)) {
    char cls[32] = {};
    GetClassNameA(h, cls, sizeof cls);
    if (lstrcmpiA(cls, WC_TABCONTROLA) != 0 || !IsWindowVisible(h) || !IsWindowEnabled(h)) continue;
    TabControl* tc = Record<TabControl>(h);
    const int n = tc ? Count(tc) : 0;
    if (n > 1) UserSelect(h, tc, ((tc->cur < 0 ? 0 : tc->cur) + step + n) % n);
    return true;
  }
  return false;
}

void RegisterTabClass() { RegisterControlClass(WC_TABCONTROLA, TabProc, CS_HREDRAW | CS_VREDRAW); }

}  // namespace ctl
}  // namespace pf
