// Menus: the menu table (HMENU handles), items and their states, menus loaded from resource
// tables, popup menus as a modal loop with a "#32768" window, menu bars and system menus.
#include <algorithm>
#include <cstddef>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "user/automation_internal.h"
#include "user/backend.h"
#include "user/mnemonic.h"
#include "user/winsys.h"
#include "windows.h"

namespace {

struct Item {
  UINT type = 0;   // MFT_*
  UINT state = 0;  // MFS_*
  UINT id = 0;
  HMENU sub = nullptr;
  std::string text;
  ULONG_PTR data = 0;
  HBITMAP bmpChecked = nullptr;
  HBITMAP bmpUnchecked = nullptr;
  HBITMAP bmpItem = nullptr;
};

struct Menu {
  bool popup = false;
  std::vector<Item> items;
};

struct Track;

struct MenuTable {
  std::mutex lock;
  std::unordered_map<uintptr_t, std::shared_ptr<Menu>> menus;
  uintptr_t next = 0x00200010;
  // Popup menu window -> its loop and the menu it shows (read from any thread).
  std::unordered_map<uintptr_t, std::pair<Track*, HMENU>> tracks;
  std::unordered_map<uintptr_t, HMENU> systemMenus;  // window -> its system menu
};

MenuTable& Table() {
  static MenuTable* t = new MenuTable;  // outlives every static destructor
  return *t;
}

using Lock = std::lock_guard<std::mutex>;

constexpr UINT kTypeBits = MFT_BITMAP | MFT_MENUBARBREAK | MFT_MENUBREAK | MFT_OWNERDRAW |
                           MFT_RADIOCHECK | MFT_SEPARATOR | MFT_RIGHTORDER | MFT_RIGHTJUSTIFY;
constexpr UINT kStateBits = MFS_GRAYED | MFS_CHECKED | MFS_HILITE | MFS_DEFAULT;

Menu* FindMenu(HMENU h) {  // table lock held
  auto& t = Table();
  auto it = t.menus.find(reinterpret_cast<uintptr_t>(h));
  return it == t.menus.end() ? nullptr : it->second.get();
}

Menu* FindMenuOrFail(HMENU h) {
  Menu* m = FindMenu(h);
  if (!m) SetLastError(ERROR_INVALID_MENU_HANDLE);
  return m;
}

HMENU NewMenu(bool popup) {
  auto& t = Table();
  Lock g(t.lock);
  uintptr_t h = t.next;
  t.next += 4;
  auto m = std::make_shared<Menu>();
  m->popup = popup;
  t.menus[h] = m;
  return reinterpret_cast<HMENU>(h);
}

// The item `cmd` (a command id) searched through `m` and its submenus; table lock held.
bool FindByCommand(Menu* m, UINT cmd, Menu** out, size_t* index, int depth = 0) {
  if (depth > 32) return false;
  for (size_t i = 0; i < m->items.size(); ++i) {
    Item& it = m->items[i];
    if (it.sub) {
      Menu* s = FindMenu(it.sub);
      if (s && s != m && FindByCommand(s, cmd, out, index, depth + 1)) return true;
    } else if (it.id == cmd) {
      *out = m;
      *index = i;
      return true;
    }
  }
  return false;
}

// The item at `pos` (MF_BYPOSITION in `flags`) or with command `pos`; table lock held.
Item* Locate(HMENU h, UINT pos, UINT flags, Menu** owner = nullptr, size_t* index = nullptr) {
  Menu* m = FindMenuOrFail(h);
  if (!m) return nullptr;
  Menu* found = nullptr;
  size_t i = 0;
  if (flags & MF_BYPOSITION) {
    if (pos < m->items.size()) {
      found = m;
      i = pos;
    }
  } else {
    FindByCommand(m, pos, &found, &i);
  }
  if (!found) {
    SetLastError(ERROR_MENU_ITEM_NOT_FOUND);
    return nullptr;
  }
  if (owner) *owner = found;
  if (index) *index = i;
  return &found->items[i];
}

// An item described the AppendMenuA way.
Item ItemFromFlags(UINT flags, UINT_PTR idNew, LPCSTR newItem) {
  Item it;
  it.type = flags & (MF_SEPARATOR | MF_BITMAP | MF_OWNERDRAW | MF_MENUBREAK | MF_MENUBARBREAK |
                     MF_RIGHTJUSTIFY);
  it.state = flags & (MF_GRAYED | MF_DISABLED | MF_CHECKED | MF_HILITE | MF_DEFAULT);
  it.id = static_cast<UINT>(idNew);
  if (flags & MF_POPUP) it.sub = reinterpret_cast<HMENU>(idNew);
  if (flags & MF_OWNERDRAW) {
    it.data = reinterpret_cast<ULONG_PTR>(newItem);
  } else if (flags & MF_BITMAP) {
    it.bmpItem = reinterpret_cast<HBITMAP>(const_cast<char*>(newItem));
  } else if (!(flags & MF_SEPARATOR) && newItem) {
    it.text = newItem;
  }
  return it;
}

bool InsertItem(HMENU h, UINT pos, UINT flags, Item item) {
  auto& t = Table();
  Lock g(t.lock);
  Menu* m = FindMenuOrFail(h);
  if (!m) return false;
  if ((flags & MF_POPUP) && !FindMenu(item.sub)) {
    SetLastError(ERROR_INVALID_MENU_HANDLE);
    return false;
  }
  Menu* target = m;
  size_t at = m->items.size();
  if (pos != static_cast<UINT>(-1)) {
    if (flags & MF_BYPOSITION) {
      if (pos < m->items.size()) at = pos;  // else appended
    } else if (!Locate(h, pos, MF_BYCOMMAND, &target, &at)) {
      return false;
    }
  }
  target->items.insert(target->items.begin() + static_cast<ptrdiff_t>(at), std::move(item));
  return true;
}

void DestroyTree(HMENU h, int depth) {  // table lock held
  auto& t = Table();
  auto it = t.menus.find(reinterpret_cast<uintptr_t>(h));
  if (it == t.menus.end() || depth > 32) return;
  std::shared_ptr<Menu> m = it->second;
  t.menus.erase(it);
  for (Item& i : m->items)
    if (i.sub) DestroyTree(i.sub, depth + 1);
}

// ---- loading from tables --------------------------------------------------------------------
bool ParseTable(const PF_MENU_ITEM* t, size_t n, size_t* i, HMENU menu, int depth) {
  if (depth > 32) return false;
  while (*i < n) {
    const PF_MENU_ITEM& e = t[(*i)++];
    bool end = (e.flags & MF_END) != 0;
    UINT flags = e.flags & ~static_cast<UINT>(MF_END);
    if (flags & MF_POPUP) {
      HMENU sub = CreatePopupMenu();
      if (!ParseTable(t, n, i, sub, depth + 1) ||
          !AppendMenuA(menu, flags, reinterpret_cast<UINT_PTR>(sub), e.text)) {
        DestroyMenu(sub);
        return false;
      }
    } else if (!AppendMenuA(menu, flags, e.id, e.text)) {
      return false;
    }
    if (end) return true;
  }
  return depth == 0;  // the top level may also end with the table
}

HMENU LoadTable(const PF_MENU_ITEM* t, size_t n) {
  HMENU menu = CreateMenu();
  size_t i = 0;
  if (!ParseTable(t, n, &i, menu, 0)) {
    DestroyMenu(menu);
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  return menu;
}

// ---- popup menus ----------------------------------------------------------------------------
const char kMenuClass[] = "#32768";
// Private messages of the popup menu window.
constexpr UINT kRunHookMsg = WM_USER + 0x7E0;
constexpr UINT kChooseMsg = WM_USER + 0x7E1;

// One open menu of a menu loop: the popup menu itself (or the menu bar of the owner), then the
// submenus opened from it.
struct Level {
  HMENU menu = nullptr;
  HWND wnd = nullptr;       // the menu's window; for the bar, the owner
  std::vector<RECT> rects;  // item rectangles: client coordinates; for the bar, screen
  int sel = -1;
  bool bar = false;
};

struct Track {
  HMENU menu = nullptr;
  HWND owner = nullptr;
  UINT flags = 0;
  bool system = false;  // the system menu: choices are WM_SYSCOMMAND
  bool done = false;
  UINT chosen = 0;
  std::vector<Level> levels;  // [0]: the popup menu; then the open submenus
  std::vector<HMENU> opened;  // submenus that got WM_INITMENUPOPUP and not yet the UNINIT
  Track* outer = nullptr;
};

thread_local Track* t_track = nullptr;

// A copy of the items of a menu (so that no lock is held while calling out).
std::vector<Item> ItemsOf(HMENU h) {
  auto& t = Table();
  Lock g(t.lock);
  Menu* m = FindMenu(h);
  return m ? m->items : std::vector<Item>{};
}

Track* TrackOf(HWND wnd) {
  auto& t = Table();
  Lock g(t.lock);
  auto it = t.tracks.find(reinterpret_cast<uintptr_t>(wnd));
  return it == t.tracks.end() ? nullptr : it->second.first;
}

int LevelOf(Track* tr, HWND wnd) {
  for (size_t i = 0; i < tr->levels.size(); ++i)
    if (tr->levels[i].wnd == wnd) return static_cast<int>(i);
  return -1;
}

bool Disabled(const Item& it) { return (it.state & (MF_GRAYED | MF_DISABLED)) != 0; }

void SplitTab(const std::string& s, std::string* left, std::string* right) {
  size_t tab = s.find('\t');
  *left = s.substr(0, tab);
  *right = tab == std::string::npos ? std::string() : s.substr(tab + 1);
}

constexpr int kCheckSpace = 18;  // room for the check mark left of the text (and the arrow)
constexpr int kSeparatorHeight = 8;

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
  if (hdc) ReleaseDC(nullptr, hdc);
  lv.rects.clear();
  int y = 0;
  for (const SIZE& sz : sizes) {
    lv.rects.push_back(RECT{0, y, width, y + sz.cy});
    y = std::min(y + static_cast<int>(sz.cy), 0x7FFFFFF);
  }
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

void Paint(Track* tr, HWND wnd) {
  PAINTSTRUCT ps;
  HDC hdc = BeginPaint(wnd, &ps);
  int k = LevelOf(tr, wnd);
  if (k >= 0) {
    const Level& lv = tr->levels[k];
    std::vector<Item> items = ItemsOf(lv.menu);
    for (size_t i = 0; i < items.size() && i < lv.rects.size(); ++i)
      DrawItem(tr, lv, hdc, items[i], i, ODA_DRAWENTIRE);
  }
  EndPaint(wnd, &ps);
}

UINT ItemFlags(const Item& it) { return (it.type | it.state | (it.sub ? MF_POPUP : 0)) & 0xFFFF; }

void SendSelect(Track* tr, HMENU menu, const Item& it, UINT pos, bool mouse) {
  UINT flags =
      ItemFlags(it) | MF_HILITE | (mouse ? MF_MOUSESELECT : 0) | (tr->system ? MF_SYSMENU : 0);
  UINT idOrPos = it.sub ? pos : it.id;
  SendMessageA(tr->owner, WM_MENUSELECT, MAKEWPARAM(idOrPos, flags),
               reinterpret_cast<LPARAM>(menu));
}

void InitPopup(Track* tr, HMENU sub, UINT pos) {
  if (std::find(tr->opened.begin(), tr->opened.end(), sub) != tr->opened.end()) return;
  tr->opened.push_back(sub);
  SendMessageA(tr->owner, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(sub),
               MAKELPARAM(pos, tr->system ? TRUE : FALSE));
}

// Creates, shows and paints the window of the last level at (x, y) (screen), aligned by the
// TPM_* flags. False when the window cannot be made.
bool ShowLevel(Track* tr, int x, int y, UINT flags) {
  Level& lv = tr->levels.back();
  Layout(tr, lv);
  RECT client{0, 0, 0, 0};
  if (!lv.rects.empty()) client = RECT{0, 0, lv.rects.back().right, lv.rects.back().bottom};
  DWORD style = WS_POPUP | WS_BORDER;
  DWORD exStyle = WS_EX_TOOLWINDOW | WS_EX_TOPMOST;
  RECT wr = client;
  AdjustWindowRectEx(&wr, style, FALSE, exStyle);
  int w = wr.right - wr.left, h = wr.bottom - wr.top;
  if (flags & TPM_CENTERALIGN)
    x -= w / 2;
  else if (flags & TPM_RIGHTALIGN)
    x -= w;
  if (flags & TPM_VCENTERALIGN)
    y -= h / 2;
  else if (flags & TPM_BOTTOMALIGN)
    y -= h;
  int sw = GetSystemMetrics(SM_CXSCREEN), sh = GetSystemMetrics(SM_CYSCREEN);
  x = std::max(0, std::min(x, sw - w));
  y = std::max(0, std::min(y, sh - h));
  HWND wnd = CreateWindowExA(exStyle, kMenuClass, "", style, x, y, w, h, tr->owner, nullptr,
                             nullptr, nullptr);
  if (!wnd) return false;
  tr->levels.back().wnd = wnd;
  {
    auto& t = Table();
    Lock g(t.lock);
    t.tracks[reinterpret_cast<uintptr_t>(wnd)] = {tr, tr->levels.back().menu};
  }
  ShowWindow(wnd, SW_SHOWNOACTIVATE);
  UpdateWindow(wnd);  // items drawn (owner-drawn ones through the owner) at once
  // ...and shown at once, whole: the menu loop dispatches nothing until input comes.
  const pf::win::Backend* b = pf::win::GetBackend();
  if (b && b->flush) b->flush();
  return true;
}

void ForgetWindow(HWND wnd) {
  auto& t = Table();
  Lock g(t.lock);
  t.tracks.erase(reinterpret_cast<uintptr_t>(wnd));
}

// Closes the submenus above level `keep`.
void CloseLevelsAbove(Track* tr, size_t keep) {
  while (tr->levels.size() > keep + 1) {
    Level lv = tr->levels.back();
    tr->levels.pop_back();
    ForgetWindow(lv.wnd);
    if (IsWindow(lv.wnd)) DestroyWindow(lv.wnd);
    auto it = std::find(tr->opened.begin(), tr->opened.end(), lv.menu);
    if (it != tr->opened.end()) {
      tr->opened.erase(it);
      SendMessageA(tr->owner, WM_UNINITMENUPOPUP, reinterpret_cast<WPARAM>(lv.menu), 0);
    }
  }
}

void Select(Track* tr, size_t level, int index, bool mouse) {
  if (level >= tr->levels.size() || index == tr->levels[level].sel) return;
  CloseLevelsAbove(tr, level);
  Level& lv = tr->levels[level];
  lv.sel = index;
  if (lv.bar)
    HiliteBarItem(lv.wnd, lv.menu, index);
  else if (lv.wnd)
    InvalidateRect(lv.wnd, nullptr, FALSE);
  std::vector<Item> items = ItemsOf(lv.menu);
  if (index >= 0 && static_cast<size_t>(index) < items.size())
    SendSelect(tr, lv.menu, items[index], static_cast<UINT>(index), mouse);
}

// Opens the submenu of the selected item of the last level (below a bar item, beside a menu
// item); `selectFirst` (keyboard) selects its first item. False when nothing opened.
bool OpenSelected(Track* tr, bool selectFirst) {
  size_t k = tr->levels.size() - 1;
  Level& lv = tr->levels[k];
  std::vector<Item> items = ItemsOf(lv.menu);
  if (lv.sel < 0 || static_cast<size_t>(lv.sel) >= items.size() ||
      static_cast<size_t>(lv.sel) >= lv.rects.size())
    return false;
  const Item& it = items[lv.sel];
  if (!it.sub || Disabled(it) || !IsMenu(it.sub) || tr->levels.size() > 32) return false;
  RECT r = lv.rects[lv.sel];
  POINT at{r.right, r.top};
  if (lv.bar)
    at = POINT{r.left, r.bottom};
  else
    ClientToScreen(lv.wnd, &at);
  HMENU sub = it.sub;
  InitPopup(tr, sub, static_cast<UINT>(lv.sel));
  Level next;
  next.menu = sub;
  tr->levels.push_back(next);
  if (!ShowLevel(tr, at.x, at.y, 0)) {
    tr->levels.pop_back();
    return false;
  }
  if (selectFirst) {
    std::vector<Item> subItems = ItemsOf(sub);
    for (size_t i = 0; i < subItems.size(); ++i)
      if (!(subItems[i].type & MFT_SEPARATOR)) {
        Select(tr, k + 1, static_cast<int>(i), false);
        break;
      }
  }
  return true;
}

// The path of menus and positions to the item with command `id` below `menu`.
bool PathTo(HMENU menu, UINT id, std::vector<std::pair<HMENU, size_t>>* path, int depth = 0) {
  if (depth > 32) return false;
  std::vector<Item> items = ItemsOf(menu);
  for (size_t i = 0; i < items.size(); ++i) {
    path->push_back({menu, i});
    if (items[i].sub) {
      if (PathTo(items[i].sub, id, path, depth + 1)) return true;
    } else if (items[i].id == id && !(items[i].type & MFT_SEPARATOR)) {
      return true;
    }
    path->pop_back();
  }
  return false;
}

// Chooses command `id` (0: dismisses). Opens the submenus on the way (WM_INITMENUPOPUP), so
// the owner can still disable the item; a disabled item is not chosen.
BOOL Choose(Track* tr, UINT id) {
  if (id == 0) {
    tr->done = true;
    tr->chosen = 0;
    return TRUE;
  }
  std::vector<std::pair<HMENU, size_t>> path;
  if (!PathTo(tr->menu, id, &path)) {
    SetLastError(ERROR_MENU_ITEM_NOT_FOUND);
    return FALSE;
  }
  for (size_t k = 0; k + 1 < path.size(); ++k) {
    std::vector<Item> items = ItemsOf(path[k].first);
    if (path[k].second >= items.size()) return FALSE;
    const Item& popupItem = items[path[k].second];
    if (Disabled(popupItem)) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return FALSE;
    }
    SendSelect(tr, path[k].first, popupItem, static_cast<UINT>(path[k].second), false);
    InitPopup(tr, path[k + 1].first, static_cast<UINT>(path[k].second));
  }
  std::vector<Item> items = ItemsOf(path.back().first);
  size_t pos = path.back().second;
  if (pos >= items.size() || items[pos].id != id || items[pos].sub) {
    SetLastError(ERROR_MENU_ITEM_NOT_FOUND);
    return FALSE;
  }
  if (Disabled(items[pos])) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  SendSelect(tr, path.back().first, items[pos], static_cast<UINT>(pos), false);
  tr->chosen = id;
  tr->done = true;
  return TRUE;
}

int HitTest(const Level& lv, POINT pt) {
  for (size_t i = 0; i < lv.rects.size(); ++i) {
    const RECT& r = lv.rects[i];
    if (pt.x >= r.left && pt.x < r.right && pt.y >= r.top && pt.y < r.bottom)
      return static_cast<int>(i);
  }
  return -1;
}

// The item of level `k` at position `index`: chosen when it is a command, opened when it is
// a submenu.
void Activate(Track* tr, size_t k, int index, bool keyboard) {
  if (k >= tr->levels.size()) return;
  std::vector<Item> items = ItemsOf(tr->levels[k].menu);
  if (index < 0 || static_cast<size_t>(index) >= items.size()) return;
  const Item& it = items[index];
  if ((it.type & MFT_SEPARATOR) || Disabled(it)) return;
  if (it.sub) {
    Select(tr, k, index, !keyboard);
    if (tr->levels.size() == k + 1) OpenSelected(tr, keyboard);
    return;
  }
  tr->chosen = it.id;
  tr->done = true;
}

void MoveSelection(Track* tr, int step) {
  size_t k = tr->levels.size() - 1;
  std::vector<Item> items = ItemsOf(tr->levels[k].menu);
  int n = static_cast<int>(items.size());
  if (n == 0) return;
  int i = tr->levels[k].sel;
  for (int c = 0; c < n; ++c) {
    i = i < 0 ? (step > 0 ? 0 : n - 1) : (i + step + n) % n;
    if (!(items[i].type & MFT_SEPARATOR)) {
      Select(tr, k, i, false);
      return;
    }
  }
}

// The item whose text has `c` after its '&' (ASCII, case-insensitive), or -1.
int Mnemonic(HMENU menu, char c) {
  unsigned char key = pf::MnemonicKey(static_cast<unsigned char>(c));
  if (!key) return -1;
  std::vector<Item> items = ItemsOf(menu);
  for (size_t i = 0; i < items.size(); ++i)
    if (pf::MnemonicOf(items[i].text.c_str()) == key) return static_cast<int>(i);
  return -1;
}

LRESULT CALLBACK MenuWindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_MOUSEACTIVATE:
      return MA_NOACTIVATE;
    case WM_PAINT: {
      Track* tr = TrackOf(hwnd);
      if (tr) {
        Paint(tr, hwnd);
        return 0;
      }
      break;
    }
    case kChooseMsg: {
      Track* tr = TrackOf(hwnd);
      if (!tr || tr->done) return FALSE;
      BOOL ok = Choose(tr, static_cast<UINT>(wParam));
      if (ok) PostMessageA(hwnd, WM_NULL, 0, 0);  // wakes the loop
      return ok;
    }
    default:
      break;
  }
  return DefWindowProcA(hwnd, msg, wParam, lParam);
}

void RegisterMenuClass() {
  static std::once_flag once;
  std::call_once(once, [] {
    WNDCLASSEXA wc{};
    wc.cbSize = sizeof wc;
    wc.style = CS_GLOBALCLASS | CS_SAVEBITS;
    wc.lpfnWndProc = MenuWindowProc;
    wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(COLOR_MENU + 1));
    wc.lpszClassName = kMenuClass;
    RegisterClassExA(&wc);
  });
}

std::string FirstText(HMENU menu) {
  for (const Item& it : ItemsOf(menu))
    if (!(it.type & (MFT_SEPARATOR | MFT_OWNERDRAW | MFT_BITMAP)) && !it.text.empty())
      return it.text;
  return std::string();
}

bool IsSeparator(HMENU menu, int index) {
  std::vector<Item> items = ItemsOf(menu);
  return index < 0 || static_cast<size_t>(index) >= items.size() ||
         (items[index].type & MFT_SEPARATOR);
}

// With the menu bar: selects the bar item `step` away from the current one, opening its popup
// (on its first item) when one was open.
void SwitchBarItem(Track* tr, int step) {
  bool open = tr->levels.size() > 1;
  CloseLevelsAbove(tr, 0);
  MoveSelection(tr, step);
  if (open) OpenSelected(tr, true);
}

void Keys(Track* tr, WPARAM vk) {
  size_t last = tr->levels.size() - 1;
  bool bar = tr->levels[0].bar;
  switch (vk) {
    case VK_ESCAPE:
      if (last > 0)
        CloseLevelsAbove(tr, last - 1);
      else
        tr->done = true;
      break;
    case VK_LEFT:
      if (bar && last <= 1)
        SwitchBarItem(tr, -1);
      else if (last > 0)
        CloseLevelsAbove(tr, last - 1);
      break;
    case VK_RIGHT:
      if (bar && (last == 0 || !OpenSelected(tr, true)))
        SwitchBarItem(tr, 1);
      else if (!bar)
        OpenSelected(tr, true);
      break;
    case VK_UP:
    case VK_DOWN:
      if (bar && last == 0)
        OpenSelected(tr, true);
      else
        MoveSelection(tr, vk == VK_UP ? -1 : 1);
      break;
    case VK_RETURN:
      Activate(tr, last, tr->levels[last].sel, true);
      break;
    case VK_MENU:
    case VK_F10:
      tr->done = true;
      break;
    default:
      break;
  }
}

// The level and item under screen point `pt` (the innermost menu first); false when none.
bool ItemAt(Track* tr, POINT pt, int* level, int* index) {
  for (size_t k = tr->levels.size(); k-- > 0;) {
    const Level& lv = tr->levels[k];
    if (lv.bar) {
      int i = HitTest(lv, pt);
      if (i < 0) return false;
      *level = static_cast<int>(k);
      *index = i;
      return true;
    }
    POINT local = pt;
    ScreenToClient(lv.wnd, &local);
    RECT cr;
    GetClientRect(lv.wnd, &cr);
    if (local.x >= cr.left && local.x < cr.right && local.y >= cr.top && local.y < cr.bottom) {
      *level = static_cast<int>(k);
      *index = HitTest(lv, local);
      return true;
    }
  }
  return false;
}

// A mouse message over the menus (`pt` in screen coordinates).
void Mouse(Track* tr, UINT message, POINT pt) {
  int level = -1, index = -1;
  bool over = ItemAt(tr, pt, &level, &index);
  bool onBar = over && tr->levels[level].bar;
  bool open = tr->levels.size() > 1;
  switch (message) {
    case WM_MOUSEMOVE:
      if (!over || index < 0 || IsSeparator(tr->levels[level].menu, index)) return;
      if (onBar) {
        if (index == tr->levels[0].sel) return;
        Select(tr, 0, index, true);
        if (open) OpenSelected(tr, false);
        return;
      } else {
        bool same = tr->levels[level].sel == index;
        Select(tr, static_cast<size_t>(level), index, true);
        if (!same && tr->levels.size() == static_cast<size_t>(level) + 1) OpenSelected(tr, false);
      }
      return;
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
      if (!over) {
        tr->done = true;
      } else if (onBar) {
        // A press on the open bar item closes the menu; on another one, opens that.
        if (index == tr->levels[0].sel && open) {
          tr->done = true;
          return;
        }
        Select(tr, 0, index, true);
        if (tr->levels.size() == 1 && !OpenSelected(tr, false)) Activate(tr, 0, index, false);
      }
      return;
    default:  // button up
      if (message == WM_RBUTTONUP && !(tr->flags & TPM_RIGHTBUTTON)) return;
      if (over && !onBar) Activate(tr, static_cast<size_t>(level), index, false);
      return;
  }
}

// One message of the loop; true when the menu loop handled (ate) it.
bool HandleMenuInput(Track* tr, const MSG& msg) {
  size_t last = tr->levels.size() - 1;
  switch (msg.message) {
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
      Keys(tr, msg.wParam);
      return true;
    case WM_CHAR:
    case WM_SYSCHAR: {
      HMENU menu = tr->levels[last].menu;
      int i = Mnemonic(menu, static_cast<char>(msg.wParam));
      if (i >= 0) {
        Activate(tr, last, i, true);
        return true;
      }
      if (msg.wParam < 0x20) return true;
      // No item's text has the character: the owner may know it (owner-drawn items keep their
      // texts themselves).
      WPARAM flags = (tr->levels[last].bar ? 0 : MF_POPUP) | (tr->system ? MF_SYSMENU : 0);
      LRESULT answer = SendMessageA(tr->owner, WM_MENUCHAR,
                                    MAKEWPARAM(static_cast<WORD>(msg.wParam & 0xFF), flags),
                                    reinterpret_cast<LPARAM>(menu));
      switch (HIWORD(answer)) {
        case MNC_EXECUTE:
          Activate(tr, last, LOWORD(answer), true);
          break;
        case MNC_SELECT:
          if (!IsSeparator(menu, LOWORD(answer))) Select(tr, last, LOWORD(answer), false);
          break;
        case MNC_CLOSE:
          tr->done = true;
          break;
        default:
          MessageBeep(0);
          break;
      }
      return true;
    }
    case WM_KEYUP:
    case WM_SYSKEYUP:
      return true;
    case WM_MOUSEMOVE:
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_LBUTTONUP:
    case WM_RBUTTONUP:
      // Mouse messages come to the capturing window, the first level's; the others are
      // treated alike.
      if (LevelOf(tr, msg.hwnd) >= 0) {
        Mouse(tr, msg.message, msg.pt);
        return true;
      }
      [[fallthrough]];
    default:
      // A press anywhere else closes the menu.
      if (msg.message == WM_LBUTTONDOWN || msg.message == WM_RBUTTONDOWN ||
          msg.message == WM_NCLBUTTONDOWN || msg.message == WM_NCRBUTTONDOWN) {
        tr->done = true;
        return true;
      }
      return false;
  }
}

// Runs the loop until a choice or a dismissal. The first level's window (for the bar, the
// owner) captures the mouse and is handed to the automation hook once the loop runs.
void RunLoop(Track* tr) {
  HWND root = tr->levels[0].wnd;
  SetCapture(root);
  PostMessageA(root, kRunHookMsg, 0, 0);
  MSG msg;
  while (!tr->done) {
    BOOL got = GetMessageA(&msg, nullptr, 0, 0);
    if (got == 0) {
      PostQuitMessage(static_cast<int>(msg.wParam));  // handed on to the outer loop
      break;
    }
    if (got < 0) break;
    if (msg.message == kRunHookMsg && msg.hwnd == root) {
      pf::RunModalHook(root, PF_MODAL_POPUPMENU);
    } else if (!CallMsgFilterA(&msg, MSGF_MENU)) {
      if (msg.message == WM_KEYDOWN || msg.message == WM_SYSKEYDOWN) TranslateMessage(&msg);
      if (!HandleMenuInput(tr, msg)) DispatchMessageA(&msg);
    }
    if (!IsWindow(tr->owner) || !IsWindow(root)) tr->done = true;
  }
  if (GetCapture() == root) ReleaseCapture();
  // The Alt or F10 press that ended the loop does not open the menu again on its release.
  pf::win::ForgetMenuKey();
}

// Runs the loop of `tr` (its first level set up and shown) on this thread: with the hook, or
// (no hook, no display) ending at once as recorded. Then closes every level and tells the
// owner; `rootMenu` is the popup menu at the root (null for the bar). Returns the choice.
UINT TrackLevels(Track* tr, HMENU rootMenu, bool popup) {
  HWND hwnd = tr->owner;
  tr->outer = t_track;
  t_track = tr;
  if (!tr->done) {
    if (pf::HasModalHook() || pf::win::GetBackend()) {  // a hook or a person drives it
      RunLoop(tr);
    } else {
      pf::RecordDefaultModal(PF_MODAL_POPUPMENU, 0, FirstText(tr->menu).c_str());
      tr->chosen = 0;
      tr->done = true;
    }
  }
  t_track = tr->outer;
  HWND root = tr->levels[0].wnd;
  bool bar = tr->levels[0].bar;
  bool ownerAlive = IsWindow(hwnd) != FALSE;
  if (!ownerAlive) tr->owner = nullptr;  // nothing more is sent
  CloseLevelsAbove(tr, 0);
  if (!bar) ForgetWindow(root);
  if (ownerAlive) {
    if (bar) HiliteBarItem(hwnd, tr->menu, -1);
    for (auto it = tr->opened.rbegin(); it != tr->opened.rend(); ++it)
      SendMessageA(hwnd, WM_UNINITMENUPOPUP, reinterpret_cast<WPARAM>(*it), 0);
    if (rootMenu) SendMessageA(hwnd, WM_UNINITMENUPOPUP, reinterpret_cast<WPARAM>(rootMenu), 0);
    SendMessageA(hwnd, WM_MENUSELECT, MAKEWPARAM(0, 0xFFFF), 0);
    SendMessageA(hwnd, WM_EXITMENULOOP, popup ? TRUE : FALSE, 0);
  }
  if (!bar && IsWindow(root)) DestroyWindow(root);
  return ownerAlive ? tr->chosen : 0;
}

// A popup menu (TrackPopupMenuEx, the system menu) at (x, y): the owner is told, the menu shown
// and tracked. False when its window cannot be made.
bool TrackPopup(Track* tr, int x, int y, bool popup) {
  HWND hwnd = tr->owner;
  RegisterMenuClass();
  SendMessageA(hwnd, WM_ENTERMENULOOP, popup ? TRUE : FALSE, 0);
  SendMessageA(hwnd, WM_INITMENU, reinterpret_cast<WPARAM>(tr->menu), 0);
  SendMessageA(hwnd, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(tr->menu),
               MAKELPARAM(0, tr->system ? TRUE : FALSE));
  tr->levels.push_back(Level{tr->menu, nullptr, {}, -1, false});
  if (!ShowLevel(tr, x, y, tr->flags)) {
    SendMessageA(hwnd, WM_EXITMENULOOP, popup ? TRUE : FALSE, 0);
    return false;
  }
  if (!popup) MoveSelection(tr, 1);  // opened by a key: on its first item
  TrackLevels(tr, tr->menu, popup);
  return true;
}

// Alt+Space: the system menu below the window's top left corner; a choice is posted as
// WM_SYSCOMMAND.
void TrackSystemMenu(HWND hwnd) {
  HMENU sys = GetSystemMenu(hwnd, FALSE);
  if (!sys) return;
  Track tr;
  tr.menu = sys;
  tr.owner = hwnd;
  tr.system = true;
  RECT wr;
  GetWindowRect(hwnd, &wr);
  POINT origin{0, 0};
  ClientToScreen(hwnd, &origin);
  RECT bar;
  int top = MenuBarRect(hwnd, &bar) ? wr.top + bar.top : origin.y;
  if (TrackPopup(&tr, wr.left + (origin.x - wr.left), top, false) && tr.chosen)
    PostMessageA(hwnd, WM_SYSCOMMAND, tr.chosen, 0);
}

}  // namespace

// ---- menus --------------------------------------------------------------------------------
PF_EXTERN_C PF_API HMENU CreateMenu(void) { return NewMenu(false); }
PF_EXTERN_C PF_API HMENU CreatePopupMenu(void) { return NewMenu(true); }

PF_EXTERN_C PF_API BOOL DestroyMenu(HMENU hMenu) try {
  auto& t = Table();
  Lock g(t.lock);
  if (!FindMenuOrFail(hMenu)) return FALSE;
  DestroyTree(hMenu, 0);
  std::erase_if(t.systemMenus, [hMenu](const auto& entry) { return entry.second == hMenu; });
  return TRUE;
}
PF_BOUNDARY(FALSE)

PF_EXTERN_C PF_API BOOL IsMenu(HMENU hMenu) try {
  auto& t = Table();
  Lock g(t.lock);
  return FindMenu(hMenu) != nullptr;
}
PF_BOUNDARY(FALSE)

PF_EXTERN_C PF_API HMENU LoadMenuIndirectA(const MENUTEMPLATEA* lpMenuTemplate) try {
  if (!lpMenuTemplate) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  return LoadTable(static_cast<const PF_MENU_ITEM*>(lpMenuTemplate), static_cast<size_t>(-1));
}
PF_BOUNDARY(nullptr)

PF_EXTERN_C PF_API HMENU LoadMenuA(HINSTANCE hInstance, LPCSTR lpMenuName) try {
  HRSRC res = FindResourceA(hInstance, lpMenuName, RT_MENU);
  if (!res) return nullptr;
  const void* data = LockResource(LoadResource(hInstance, res));
  DWORD size = SizeofResource(hInstance, res);
  if (!data || size < sizeof(PF_MENU_ITEM)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  return LoadTable(static_cast<const PF_MENU_ITEM*>(data), size / sizeof(PF_MENU_ITEM));
}
PF_BOUNDARY(nullptr)

PF_EXTERN_C PF_API BOOL AppendMenuA(HMENU hMenu, UINT uFlags, UINT_PTR uIDNewItem,
                                    LPCSTR lpNewItem) try {
  return InsertItem(hMenu, static_cast<UINT>(-1), MF_BYPOSITION | (uFlags & MF_POPUP),
                    ItemFromFlags(uFlags, uIDNewItem, lpNewItem));
}
PF_BOUNDARY(FALSE)

PF_EXTERN_C PF_API BOOL InsertMenuA(HMENU hMenu, UINT uPosition, UINT uFlags, UINT_PTR uIDNewItem,
                                    LPCSTR lpNewItem) try {
  return InsertItem(hMenu, uPosition, uFlags, ItemFromFlags(uFlags, uIDNewItem, lpNewItem));
}
PF_BOUNDARY(FALSE)

namespace {
// GetMenuStringA / GetMenuItemInfoA: copies `text` into (buf, cch), cut to fit with its
// terminator, and answers the length copied; without a buffer, the whole length.
UINT CopyItemString(const std::string& text, char* buf, UINT cch) {
  UINT len = static_cast<UINT>(text.size());
  if (!buf || cch == 0) return len;
  UINT n = std::min(len, cch - 1);
  memcpy(buf, text.data(), n);
  buf[n] = '\0';
  return n;
}

// A MENUITEMINFOA of one of the two known sizes; false (ERROR_INVALID_PARAMETER) otherwise.
bool ValidInfo(const MENUITEMINFOA* mi) {
  if (mi &&
      (mi->cbSize == sizeof(MENUITEMINFOA) || mi->cbSize == offsetof(MENUITEMINFOA, hbmpItem)))
    return true;
  SetLastError(ERROR_INVALID_PARAMETER);
  return false;
}

// Applies the fields of `mi` named by its mask to `it`; table lock held.
bool ApplyInfo(Item& it, const MENUITEMINFOA* mi) {
  UINT mask = mi->fMask;
  if (mask & MIIM_SUBMENU) {
    if (mi->hSubMenu && !FindMenu(mi->hSubMenu)) {
      SetLastError(ERROR_INVALID_MENU_HANDLE);
      return false;
    }
    it.sub = mi->hSubMenu;
  }
  if (mask & MIIM_TYPE) {
    it.type = mi->fType & kTypeBits;
    it.text.clear();
    if (it.type & MFT_BITMAP)
      it.bmpItem = reinterpret_cast<HBITMAP>(mi->dwTypeData);
    else if (!(it.type & (MFT_SEPARATOR | MFT_OWNERDRAW)) && mi->dwTypeData)
      it.text = mi->dwTypeData;
  }
  if (mask & MIIM_FTYPE)
    it.type = (mi->fType & kTypeBits & ~static_cast<UINT>(MFT_BITMAP)) | (it.type & MFT_BITMAP);
  if (mask & MIIM_STRING) it.text = mi->dwTypeData ? mi->dwTypeData : "";
  if (mask & MIIM_STATE) it.state = mi->fState & kStateBits;
  if (mask & MIIM_ID) it.id = mi->wID;
  if (mask & MIIM_CHECKMARKS) {
    it.bmpChecked = mi->hbmpChecked;
    it.bmpUnchecked = mi->hbmpUnchecked;
  }
  if (mask & MIIM_DATA) it.data = mi->dwItemData;
  if ((mask & MIIM_BITMAP) && mi->cbSize == sizeof(MENUITEMINFOA)) it.bmpItem = mi->hbmpItem;
  return true;
}
}  // namespace

PF_EXTERN_C PF_API BOOL InsertMenuItemA(HMENU hmenu, UINT item, BOOL fByPosition,
                                        LPCMENUITEMINFOA lpmi) try {
  if (!ValidInfo(lpmi)) return FALSE;
  Item it;
  {
    auto& t = Table();
    Lock g(t.lock);
    if (!ApplyInfo(it, lpmi)) return FALSE;
  }
  UINT flags = fByPosition ? MF_BYPOSITION : MF_BYCOMMAND;
  return InsertItem(hmenu, item, flags, std::move(it));
}
PF_BOUNDARY(FALSE)

PF_EXTERN_C PF_API BOOL ModifyMenuA(HMENU hMnu, UINT uPosition, UINT uFlags, UINT_PTR uIDNewItem,
                                    LPCSTR lpNewItem) try {
  auto& t = Table();
  Lock g(t.lock);
  Item* it = Locate(hMnu, uPosition, uFlags);
  if (!it) return FALSE;
  Item n = ItemFromFlags(uFlags, uIDNewItem, lpNewItem);
  if ((uFlags & MF_POPUP) && !FindMenu(n.sub)) {
    SetLastError(ERROR_INVALID_MENU_HANDLE);
    return FALSE;
  }
  if (it->sub && it->sub != n.sub) DestroyTree(it->sub, 0);  // the replaced submenu goes
  n.bmpChecked = it->bmpChecked;
  n.bmpUnchecked = it->bmpUnchecked;
  if (!(uFlags & MF_OWNERDRAW)) n.data = it->data;
  *it = std::move(n);
  return TRUE;
}
PF_BOUNDARY(FALSE)

namespace {
// RemoveMenu and DeleteMenu: takes the item out of its menu; `destroySubmenu` (DeleteMenu)
// also destroys the submenu it opens.
BOOL TakeOutItem(HMENU h, UINT pos, UINT flags, bool destroySubmenu) {
  auto& t = Table();
  Lock g(t.lock);
  Menu* m;
  size_t i;
  if (!Locate(h, pos, flags, &m, &i)) return FALSE;
  HMENU sub = m->items[i].sub;
  m->items.erase(m->items.begin() + static_cast<ptrdiff_t>(i));
  if (destroySubmenu && sub) DestroyTree(sub, 0);
  return TRUE;
}
}  // namespace

PF_EXTERN_C PF_API BOOL RemoveMenu(HMENU hMenu, UINT uPosition, UINT uFlags) try {
  return TakeOutItem(hMenu, uPosition, uFlags, false);
}
PF_BOUNDARY(FALSE)

PF_EXTERN_C PF_API BOOL DeleteMenu(HMENU hMenu, UINT uPosition, UINT uFlags) try {
  return TakeOutItem(hMenu, uPosition, uFlags, true);
}
PF_BOUNDARY(FALSE)

PF_EXTERN_C PF_API HMENU GetSubMenu(HMENU hMenu, int nPos) try {
  auto& t = Table();
  Lock g(t.lock);
  Menu* m = FindMenuOrFail(hMenu);
  if (!m || nPos < 0 || static_cast<size_t>(nPos) >= m->items.size()) return nullptr;
  return m->items[nPos].sub;
}
PF_BOUNDARY(nullptr)

PF_EXTERN_C PF_API int GetMenuItemCount(HMENU hMenu) try {
  auto& t = Table();
  Lock g(t.lock);
  Menu* m = FindMenuOrFail(hMenu);
  return m ? static_cast<int>(m->items.size()) : -1;
}
PF_BOUNDARY(0)

PF_EXTERN_C PF_API UINT GetMenuItemID(HMENU hMenu, int nPos) try {
  auto& t = Table();
  Lock g(t.lock);
  Menu* m = FindMenuOrFail(hMenu);
  if (!m || nPos < 0 || static_cast<size_t>(nPos) >= m->items.size()) return static_cast<UINT>(-1);
  const Item& it = m->items[nPos];
  return it.sub ? static_cast<UINT>(-1) : it.id;
}
PF_BOUNDARY(-1)

PF_EXTERN_C PF_API int GetMenuStringA(HMENU hMenu, UINT uIDItem, LPSTR lpString, int cchMax,
                                      UINT flags) try {
  auto& t = Table();
  Lock g(t.lock);
  Item* it = Locate(hMenu, uIDItem, flags);
  if (!it) {
    if (lpString && cchMax > 0) lpString[0] = '\0';
    return 0;
  }
  UINT cch = cchMax > 0 ? static_cast<UINT>(cchMax) : 0;
  return static_cast<int>(CopyItemString(it->text, lpString, cch));
}
PF_BOUNDARY(0)

PF_EXTERN_C PF_API BOOL GetMenuItemInfoA(HMENU hmenu, UINT item, BOOL fByPosition,
                                         LPMENUITEMINFOA lpmii) try {
  if (!ValidInfo(lpmii)) return FALSE;
  auto& t = Table();
  Lock g(t.lock);
  Item* it = Locate(hmenu, item, fByPosition ? MF_BYPOSITION : MF_BYCOMMAND);
  if (!it) return FALSE;
  UINT mask = lpmii->fMask;
  if (mask & (MIIM_TYPE | MIIM_FTYPE)) lpmii->fType = it->type;
  if (mask & MIIM_STATE) lpmii->fState = it->state;
  if (mask & MIIM_ID) lpmii->wID = it->id;
  if (mask & MIIM_SUBMENU) lpmii->hSubMenu = it->sub;
  if (mask & MIIM_CHECKMARKS) {
    lpmii->hbmpChecked = it->bmpChecked;
    lpmii->hbmpUnchecked = it->bmpUnchecked;
  }
  if (mask & MIIM_DATA) lpmii->dwItemData = it->data;
  if ((mask & MIIM_BITMAP) && lpmii->cbSize == sizeof(MENUITEMINFOA)) lpmii->hbmpItem = it->bmpItem;
  bool wantsText =
      (mask & MIIM_STRING) ||
      ((mask & MIIM_TYPE) && !(it->type & (MFT_BITMAP | MFT_SEPARATOR | MFT_OWNERDRAW)));
  if ((mask & MIIM_TYPE) && (it->type & MFT_BITMAP))
    lpmii->dwTypeData = reinterpret_cast<LPSTR>(it->bmpItem);
  if (wantsText) lpmii->cch = CopyItemString(it->text, lpmii->dwTypeData, lpmii->cch);
  return TRUE;
}
PF_BOUNDARY(FALSE)

PF_EXTERN_C PF_API BOOL SetMenuItemInfoA(HMENU hmenu, UINT item, BOOL fByPositon,
                                         LPCMENUITEMINFOA lpmii) try {
  if (!ValidInfo(lpmii)) return FALSE;
  auto& t = Table();
  Lock g(t.lock);
  Item* it = Locate(hmenu, item, fByPositon ? MF_BYPOSITION : MF_BYCOMMAND);
  if (!it) return FALSE;
  Item copy = *it;
  if (!ApplyInfo(copy, lpmii)) return FALSE;
  *it = std::move(copy);
  return TRUE;
}
PF_BOUNDARY(FALSE)

PF_EXTERN_C PF_API UINT GetMenuState(HMENU hMenu, UINT uId, UINT uFlags) try {
  auto& t = Table();
  Lock g(t.lock);
  Item* it = Locate(hMenu, uId, uFlags);
  if (!it) return static_cast<UINT>(-1);
  UINT flags = it->type | it->state;
  if (it->sub) {
    Menu* s = FindMenu(it->sub);
    UINT count = s ? static_cast<UINT>(s->items.size()) : 0;
    return ((count & 0xFF) << 8) | ((flags | MF_POPUP) & 0xFF);
  }
  return flags;
}
PF_BOUNDARY(-1)

PF_EXTERN_C PF_API DWORD CheckMenuItem(HMENU hMenu, UINT uIDCheckItem, UINT uCheck) try {
  auto& t = Table();
  Lock g(t.lock);
  Item* it = Locate(hMenu, uIDCheckItem, uCheck);
  if (!it) return static_cast<DWORD>(-1);
  DWORD old = it->state & MF_CHECKED;
  it->state = (it->state & ~static_cast<UINT>(MF_CHECKED)) | (uCheck & MF_CHECKED);
  return old;
}
PF_BOUNDARY(-1)

namespace {
// CheckMenuRadioItem: the chosen item gets a radio check, the others of the range none.
void SetRadioCheck(Item& it, bool chosen) {
  if (chosen) {
    it.state |= MF_CHECKED;
    it.type |= MFT_RADIOCHECK;
  } else {
    it.state &= ~static_cast<UINT>(MF_CHECKED);
  }
}
}  // namespace

PF_EXTERN_C PF_API BOOL CheckMenuRadioItem(HMENU hmenu, UINT first, UINT last, UINT check,
                                           UINT flags) try {
  auto& t = Table();
  Lock g(t.lock);
  Menu* m = nullptr;
  if (flags & MF_BYPOSITION) {
    m = FindMenuOrFail(hmenu);
    if (!m || check < first || check > last || last >= m->items.size()) {
      if (m) SetLastError(ERROR_MENU_ITEM_NOT_FOUND);
      return FALSE;
    }
    for (UINT i = first; i <= last; ++i) SetRadioCheck(m->items[i], i == check);
    return TRUE;
  }
  size_t index;
  if (!Locate(hmenu, check, MF_BYCOMMAND, &m, &index)) return FALSE;
  if (check < first || check > last) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  for (Item& it : m->items)
    if (!it.sub && it.id >= first && it.id <= last) SetRadioCheck(it, it.id == check);
  return TRUE;
}
PF_BOUNDARY(FALSE)

PF_EXTERN_C PF_API BOOL EnableMenuItem(HMENU hMenu, UINT uIDEnableItem, UINT uEnable) try {
  auto& t = Table();
  Lock g(t.lock);
  Item* it = Locate(hMenu, uIDEnableItem, uEnable);
  if (!it) return -1;
  UINT old = it->state & (MF_GRAYED | MF_DISABLED);
  it->state = (it->state & ~static_cast<UINT>(MF_GRAYED | MF_DISABLED)) |
              (uEnable & (MF_GRAYED | MF_DISABLED));
  return static_cast<BOOL>(old);
}
PF_BOUNDARY(-1)

PF_EXTERN_C PF_API BOOL SetMenuDefaultItem(HMENU hMenu, UINT uItem, UINT fByPos) try {
  auto& t = Table();
  Lock g(t.lock);
  Menu* m = FindMenuOrFail(hMenu);
  if (!m) return FALSE;
  Item* target = nullptr;
  if (uItem != static_cast<UINT>(-1)) {
    if (fByPos) {
      if (uItem < m->items.size()) target = &m->items[uItem];
    } else {
      for (Item& it : m->items)
        if (!it.sub && it.id == uItem) {
          target = &it;
          break;
        }
    }
    if (!target) {
      SetLastError(ERROR_MENU_ITEM_NOT_FOUND);
      return FALSE;
    }
  }
  for (Item& it : m->items) it.state &= ~static_cast<UINT>(MFS_DEFAULT);
  if (target) target->state |= MFS_DEFAULT;
  return TRUE;
}
PF_BOUNDARY(FALSE)

PF_EXTERN_C PF_API UINT GetMenuDefaultItem(HMENU hMenu, UINT fByPos, UINT gmdiFlags) try {
  auto& t = Table();
  Lock g(t.lock);
  Menu* m = FindMenuOrFail(hMenu);
  if (!m) return static_cast<UINT>(-1);
  for (size_t i = 0; i < m->items.size(); ++i) {
    const Item& it = m->items[i];
    if (!(it.state & MFS_DEFAULT)) continue;
    if (Disabled(it) && !(gmdiFlags & GMDI_USEDISABLED)) return static_cast<UINT>(-1);
    return fByPos ? static_cast<UINT>(i) : it.id;
  }
  return static_cast<UINT>(-1);
}
PF_BOUNDARY(-1)

PF_EXTERN_C PF_API BOOL HiliteMenuItem(HWND, HMENU hMenu, UINT uIDHiliteItem, UINT uHilite) try {
  auto& t = Table();
  Lock g(t.lock);
  Item* it = Locate(hMenu, uIDHiliteItem, uHilite);
  if (!it) return FALSE;
  it->state = (it->state & ~static_cast<UINT>(MF_HILITE)) | (uHilite & MF_HILITE);
  return TRUE;
}
PF_BOUNDARY(FALSE)

// ---- popup menus ----------------------------------------------------------------------------
PF_EXTERN_C PF_API BOOL TrackPopupMenuEx(HMENU hMenu, UINT uFlags, int x, int y, HWND hwnd,
                                         LPTPMPARAMS) try {
  if (!IsMenu(hMenu)) {
    SetLastError(ERROR_INVALID_MENU_HANDLE);
    return FALSE;
  }
  if (!IsWindow(hwnd)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  if (t_track && !(uFlags & TPM_RECURSE)) {
    SetLastError(ERROR_ACCESS_DENIED);  // a popup menu is already running on this thread
    return FALSE;
  }
  Track tr;
  tr.menu = hMenu;
  tr.owner = hwnd;
  tr.flags = uFlags;
  if (!TrackPopup(&tr, x, y, true)) return FALSE;
  if (uFlags & TPM_RETURNCMD) return static_cast<BOOL>(tr.chosen);
  if (tr.chosen && !(uFlags & TPM_NONOTIFY) && IsWindow(hwnd))
    PostMessageA(hwnd, WM_COMMAND, MAKEWPARAM(tr.chosen, 0), 0);
  return TRUE;
}
PF_BOUNDARY(FALSE)

PF_EXTERN_C PF_API BOOL TrackPopupMenu(HMENU hMenu, UINT uFlags, int x, int y, int, HWND hWnd,
                                       const RECT*) try {
  return TrackPopupMenuEx(hMenu, uFlags, x, y, hWnd, nullptr);
}
PF_BOUNDARY(FALSE)

PF_EXTERN_C PF_API BOOL EndMenu(void) try {
  Track* tr = t_track;
  if (!tr) return FALSE;
  tr->done = true;
  PostMessageA(tr->levels[0].wnd, WM_NULL, 0, 0);
  return TRUE;
}
PF_BOUNDARY(FALSE)

PF_EXTERN_C PF_API BOOL PfChooseMenuItem(HWND hwndMenuWindow, UINT id) try {
  if (!TrackOf(hwndMenuWindow)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  // Runs on the menu's own thread (directly from its hook, or sent from another thread).
  return static_cast<BOOL>(SendMessageA(hwndMenuWindow, kChooseMsg, id, 0));
}
PF_BOUNDARY(FALSE)

PF_EXTERN_C PF_API HMENU PfGetMenuOfWindow(HWND hwndMenuWindow) try {
  auto& t = Table();
  Lock g(t.lock);
  auto it = t.tracks.find(reinterpret_cast<uintptr_t>(hwndMenuWindow));
  if (it == t.tracks.end()) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return nullptr;
  }
  return it->second.second;
}
PF_BOUNDARY(nullptr)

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

// DefWindowProcA's SC_KEYMENU and SC_MOUSEMENU: tracks the menu bar of `hwnd` from the item
// under the point (a click), the item of a mnemonic (Alt+letter) or the first item (Alt or F10
// alone); Alt+Space opens the system menu. A choice is posted as WM_COMMAND.
void pf::win::TrackMenuBar(HWND hwnd, UINT command, LPARAM lParam) {
  if (t_track) return;  // a menu loop runs on this thread already
  bool mouse = command == SC_MOUSEMENU;
  char key = mouse ? 0 : static_cast<char>(lParam & 0xFF);
  if (key == ' ') {
    TrackSystemMenu(hwnd);
    return;
  }
  HMENU menu = (GetWindowLongA(hwnd, GWL_STYLE) & WS_CHILD) ? nullptr : GetMenu(hwnd);
  if (!menu || !IsMenu(menu)) {
    if (key) MessageBeep(0);
    return;
  }
  Track tr;
  tr.menu = menu;
  tr.owner = hwnd;
  Level lv;
  lv.menu = menu;
  lv.wnd = hwnd;
  lv.bar = true;
  lv.rects = BarScreenRects(hwnd, menu);
  int start = -1;
  if (mouse)
    start = HitTest(lv, POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
  else if (key)
    start = Mnemonic(menu, key);
  if ((mouse || key) && start < 0) {
    if (key) MessageBeep(0);
    return;
  }
  RegisterMenuClass();
  tr.levels.push_back(lv);
  SendMessageA(hwnd, WM_ENTERMENULOOP, FALSE, 0);
  SendMessageA(hwnd, WM_INITMENU, reinterpret_cast<WPARAM>(menu), 0);
  if (mouse) {
    Select(&tr, 0, start, true);
    if (!OpenSelected(&tr, false)) Activate(&tr, 0, start, false);
  } else if (key) {
    Activate(&tr, 0, start, true);
  } else {
    MoveSelection(&tr, 1);
  }
  if (TrackLevels(&tr, nullptr, false)) PostMessageA(hwnd, WM_COMMAND, MAKEWPARAM(tr.chosen, 0), 0);
}

PF_EXTERN_C PF_API HMENU GetSystemMenu(HWND hWnd, BOOL bRevert) try {
  if (!IsWindow(hWnd)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return nullptr;
  }
  LONG style = GetWindowLongA(hWnd, GWL_STYLE);
  auto& t = Table();
  uintptr_t key = reinterpret_cast<uintptr_t>(hWnd);
  HMENU existing = nullptr;
  {
    Lock g(t.lock);
    // Forget the menus of windows that are gone.
    for (auto it = t.systemMenus.begin(); it != t.systemMenus.end();) {
      if (it->first != key && !IsWindow(reinterpret_cast<HWND>(it->first))) {
        DestroyTree(it->second, 0);
        it = t.systemMenus.erase(it);
      } else {
        ++it;
      }
    }
    auto it = t.systemMenus.find(key);
    if (it != t.systemMenus.end()) existing = it->second;
    if (bRevert && existing) {
      DestroyTree(existing, 0);
      t.systemMenus.erase(key);
      existing = nullptr;
    }
  }
  if (bRevert || !(style & WS_SYSMENU)) return nullptr;
  if (existing) return existing;
  HMENU m = CreatePopupMenu();
  UINT sizeState = (style & WS_THICKFRAME) ? 0 : MF_GRAYED;
  UINT minState = (style & WS_MINIMIZEBOX) ? 0 : MF_GRAYED;
  UINT maxState = (style & WS_MAXIMIZEBOX) ? 0 : MF_GRAYED;
  UINT restoreState = (IsIconic(hWnd) || IsZoomed(hWnd)) ? 0 : MF_GRAYED;
  AppendMenuA(m, MF_STRING | restoreState, SC_RESTORE, "元のサイズに戻す(&R)");
  AppendMenuA(m, MF_STRING, SC_MOVE, "移動(&M)");
  AppendMenuA(m, MF_STRING | sizeState, SC_SIZE, "サイズ変更(&S)");
  AppendMenuA(m, MF_STRING | minState, SC_MINIMIZE, "最小化(&N)");
  AppendMenuA(m, MF_STRING | maxState, SC_MAXIMIZE, "最大化(&X)");
  AppendMenuA(m, MF_SEPARATOR, 0, nullptr);
  AppendMenuA(m, MF_STRING, SC_CLOSE, "閉じる(&C)\tAlt+F4");
  SetMenuDefaultItem(m, SC_CLOSE, FALSE);
  Lock g(t.lock);
  t.systemMenus[key] = m;
  return m;
}
PF_BOUNDARY(nullptr)
