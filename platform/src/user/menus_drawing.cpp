// Menus drawn: the items of a popup menu laid out and painted (owner-drawn ones through the
// owner), and menu bars (DrawMenuBar, the default frame painting) with the tracked item
// highlighted.
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "user/menus_internal.h"
#include "user/winsys.h"
#include "windows.h"

using namespace pf::menus;

namespace {

void SplitTab(const std::string& s, std::string* left, std::string* right) {
  size_t tab = s.find('\t');
  *left = s.substr(0, tab);
  *right = tab == std::string::npos ? std::string() : s.substr(tab + 1);
}

constexpr int kCheckSpace = 18;  // room for the check mark left of the text (and the arrow)
constexpr int kSeparatorHeight = 8;

// The menu font (SPI_GETNONCLIENTMETRICS) selected into a DC for the life of the object: the
// texts of popup menus are measured and drawn in it, and owner-drawn items find it selected.
class MenuFontIn {
 public:
  explicit MenuFontIn(HDC hdc) : hdc_(hdc) {
    NONCLIENTMETRICSA m{};
    m.cbSize = sizeof m;
    if (hdc_ && SystemParametersInfoA(SPI_GETNONCLIENTMETRICS, sizeof m, &m, 0))
      font_ = CreateFontIndirectA(&m.lfMenuFont);
    if (font_) old_ = SelectObject(hdc_, font_);
  }
  ~MenuFontIn() {
    if (!font_) return;
    SelectObject(hdc_, old_);
    DeleteObject(font_);
  }
  MenuFontIn(const MenuFontIn&) = delete;
  MenuFontIn& operator=(const MenuFontIn&) = delete;

 private:
  HDC hdc_;
  HFONT font_ = nullptr;
  HGDIOBJ old_ = nullptr;
};

int TextWidth(HDC hdc, const std::string& s) {
  if (s.empty() || !hdc) return 0;
  RECT r{0, 0, 0, 0};
  DrawTextA(hdc, s.c_str(), static_cast<int>(s.size()), &r, DT_SINGLELINE | DT_CALCRECT);
  return r.right - r.left;
}

// Where the items of a menu bar are within `bar` (same coordinates): each text with some room
// either side; items the bar does not show get empty rectangles.
std::vector<RECT> BarItemRects(HDC hdc, const std::vector<Item>& items, const RECT& bar) {
  std::vector<RECT> rects;
  int x = bar.left + 6;
  for (const Item& it : items) {
    if (it.type & (MFT_SEPARATOR | MFT_OWNERDRAW | MFT_BITMAP)) {
      rects.push_back(RECT{x, bar.top, x, bar.top});
      continue;
    }
    int tw = TextWidth(hdc, it.text);
    rects.push_back(RECT{x - 6, bar.top, x + tw + 6, bar.bottom});
    x += tw + 12;
  }
  return rects;
}

void DrawItem(Track* tr, const Level& lv, HDC hdc, const Item& it, size_t index, UINT action) {
  RECT r = lv.rects[index];
  bool selected = static_cast<int>(index) == lv.sel;
  if (it.type & MFT_OWNERDRAW) {
    UINT state = 0;
    if (selected) state |= ODS_SELECTED;
    if (it.state & MF_GRAYED) state |= ODS_GRAYED;
    if (it.state & MF_DISABLED) state |= ODS_DISABLED;
    if (it.state & MF_CHECKED) state |= ODS_CHECKED;
    if (it.state & MFS_DEFAULT) state |= ODS_DEFAULT;
    DRAWITEMSTRUCT dis{ODT_MENU, 0, it.id,  action, state, reinterpret_cast<HWND>(lv.menu),
                       hdc,      r, it.data};
    SendMessageA(tr->owner, WM_DRAWITEM, 0, reinterpret_cast<LPARAM>(&dis));
    return;
  }
  if (!hdc) return;
  auto sysBrush = [](int index) {
    return reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(index + 1));
  };
  FillRect(hdc, &r, sysBrush(selected ? COLOR_HIGHLIGHT : COLOR_MENU));
  if (it.type & MFT_SEPARATOR) {
    RECT line{r.left + 1, r.top + (r.bottom - r.top) / 2 - 1, r.right - 1, r.bottom};
    DrawEdge(hdc, &line, EDGE_ETCHED, BF_TOP);
    return;
  }
  int textColour = Disabled(it) ? COLOR_GRAYTEXT : selected ? COLOR_HIGHLIGHTTEXT : COLOR_MENUTEXT;
  int cy = (r.top + r.bottom) / 2;
  if (it.state & MF_CHECKED) {
    RECT mark{r.left + 6, cy - 3, r.left + 12, cy + 3};
    FillRect(hdc, &mark, sysBrush(textColour));
  }
  if (it.sub) {  // the submenu arrow: a small triangle of lines
    HPEN pen = CreatePen(PS_SOLID, 1, GetSysColor(textColour));
    HGDIOBJ old = SelectObject(hdc, pen);
    for (int k = 0; k < 4; ++k) {
      MoveToEx(hdc, r.right - 12 + k, cy - 3 + k, nullptr);
      LineTo(hdc, r.right - 12 + k, cy + 4 - k);
    }
    SelectObject(hdc, old);
    DeleteObject(pen);
  }
  SetBkMode(hdc, TRANSPARENT);
  SetTextColor(hdc, GetSysColor(textColour));
  std::string left, right;
  SplitTab(it.text, &left, &right);
  RECT tr2{r.left + kCheckSpace, r.top, r.right - kCheckSpace, r.bottom};
  DrawTextA(hdc, left.c_str(), static_cast<int>(left.size()), &tr2,
            DT_SINGLELINE | DT_VCENTER | DT_LEFT);
  if (!right.empty())
    DrawTextA(hdc, right.c_str(), static_cast<int>(right.size()), &tr2,
              DT_SINGLELINE | DT_VCENTER | DT_RIGHT);
}

}  // namespace

namespace pf::menus {

// The menu bar of `hwnd` in window coordinates; false when it has none.
bool MenuBarRect(HWND hwnd, RECT* bar) {
  if (!GetMenu(hwnd) || (GetWindowLongA(hwnd, GWL_STYLE) & WS_CHILD)) return false;
  RECT wr, cr;
  GetWindowRect(hwnd, &wr);
  GetClientRect(hwnd, &cr);
  POINT origin{0, 0};
  ClientToScreen(hwnd, &origin);
  int left = origin.x - wr.left, top = origin.y - wr.top;
  if (GetWindowLongA(hwnd, GWL_EXSTYLE) & WS_EX_CLIENTEDGE) {
    int edge = GetSystemMetrics(SM_CXEDGE);
    left -= edge;
    top -= edge;
  }
  *bar = RECT{left, top - GetSystemMetrics(SM_CYMENU), left + (cr.right - cr.left), top};
  return true;
}

// The items of the bar of `hwnd` in screen coordinates.
std::vector<RECT> BarScreenRects(HWND hwnd, HMENU menu) {
  RECT bar;
  if (!MenuBarRect(hwnd, &bar)) return {};
  HDC hdc = GetWindowDC(hwnd);
  std::vector<RECT> rects = BarItemRects(hdc, ItemsOf(menu), bar);
  if (hdc) ReleaseDC(hwnd, hdc);
  RECT wr;
  GetWindowRect(hwnd, &wr);
  for (RECT& r : rects) OffsetRect(&r, wr.left, wr.top);
  return rects;
}

// Marks item `index` of a bar (-1: none) as the highlighted one and draws the bar again.
void HiliteBarItem(HWND hwnd, HMENU menu, int index) {
  {
    auto& t = Table();
    Lock g(t.lock);
    Menu* m = FindMenu(menu);
    if (!m) return;
    for (size_t i = 0; i < m->items.size(); ++i) {
      UINT& st = m->items[i].state;
      st = static_cast<int>(i) == index ? (st | MF_HILITE) : (st & ~static_cast<UINT>(MF_HILITE));
    }
  }
  DrawMenuBar(hwnd);
}

// Item rectangles of one menu: owner-drawn items measured through the owner.
void Layout(Track* tr, Level& lv) {
  std::vector<Item> items = ItemsOf(lv.menu);
  HDC hdc = GetDC(nullptr);
  int rowHeight = GetSystemMetrics(SM_CYMENU);
  std::vector<SIZE> sizes;
  int width = 0;
  auto font = std::make_unique<MenuFontIn>(hdc);  // until the DC goes back
  for (const Item& it : items) {
    SIZE sz{0, rowHeight};
    if (it.type & MFT_OWNERDRAW) {
      MEASUREITEMSTRUCT mis{ODT_MENU, 0, it.id, 0, static_cast<UINT>(rowHeight), it.data};
      SendMessageA(tr->owner, WM_MEASUREITEM, 0, reinterpret_cast<LPARAM>(&mis));
      // The owner's answer, kept to sizes a window can have.
      sz.cx = static_cast<LONG>(std::min<UINT>(mis.itemWidth, 0x7FFF)) + kCheckSpace;
      sz.cy = static_cast<LONG>(std::min<UINT>(mis.itemHeight, 0x7FFF));
    } else if (it.type & MFT_SEPARATOR) {
      sz.cy = kSeparatorHeight;
    } else {
      std::string left, right;
      SplitTab(it.text, &left, &right);
      sz.cx = kCheckSpace + TextWidth(hdc, left) +
              (right.empty() ? 0 : 24 + TextWidth(hdc, right)) + kCheckSpace;
    }
    width = std::max<int>(width, sz.cx);
    sizes.push_back(sz);
  }
  font.reset();
  if (hdc) ReleaseDC(nullptr, hdc);
  lv.rects.clear();
  int y = 0;
  for (const SIZE& sz : sizes) {
    lv.rects.push_back(RECT{0, y, width, y + sz.cy});
    y = std::min(y + static_cast<int>(sz.cy), 0x7FFFFFF);
  }
}

void Paint(Track* tr, HWND wnd) {
  PAINTSTRUCT ps;
  HDC hdc = BeginPaint(wnd, &ps);
  int k = LevelOf(tr, wnd);
  if (k >= 0) {
    MenuFontIn font(hdc);
    const Level& lv = tr->levels[k];
    std::vector<Item> items = ItemsOf(lv.menu);
    for (size_t i = 0; i < items.size() && i < lv.rects.size(); ++i)
      DrawItem(tr, lv, hdc, items[i], i, ODA_DRAWENTIRE);
  }
  EndPaint(wnd, &ps);
}

}  // namespace pf::menus

// ---- menu bars and system menus -------------------------------------------------------------
PF_EXTERN_C PF_API BOOL DrawMenuBar(HWND hWnd) try {
  if (!IsWindow(hWnd)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  RECT bar;
  if (!MenuBarRect(hWnd, &bar)) return TRUE;
  HDC hdc = GetWindowDC(hWnd);
  if (!hdc) return TRUE;
  pf::win::PaintMenuBar(hWnd, hdc, bar);
  ReleaseDC(hWnd, hdc);
  return TRUE;
}
PF_BOUNDARY(FALSE)

// The bar plainly: item texts on the menu colour, the tracked item highlighted.
void pf::win::PaintMenuBar(HWND hwnd, HDC hdc, const RECT& bar) {
  FillRect(hdc, &bar, reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(COLOR_MENU + 1)));
  HMENU menu = GetMenu(hwnd);
  if (!menu || (GetWindowLongA(hwnd, GWL_STYLE) & WS_CHILD)) return;
  SetBkMode(hdc, TRANSPARENT);
  std::vector<Item> items = ItemsOf(menu);
  std::vector<RECT> rects = BarItemRects(hdc, items, bar);
  for (size_t i = 0; i < items.size(); ++i) {
    const Item& it = items[i];
    RECT r = rects[i];
    if (r.right <= r.left) continue;
    bool hot = (it.state & MF_HILITE) != 0;
    if (hot) FillRect(hdc, &r, reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(COLOR_HIGHLIGHT + 1)));
    SetTextColor(hdc, GetSysColor(Disabled(it) ? COLOR_GRAYTEXT
                                  : hot        ? COLOR_HIGHLIGHTTEXT
                                               : COLOR_MENUTEXT));
    RECT text{r.left + 6, r.top, r.right - 6, r.bottom};
    DrawTextA(hdc, it.text.c_str(), static_cast<int>(it.text.size()), &text,
              DT_SINGLELINE | DT_VCENTER | DT_LEFT);
  }
}
