// Popup menus as a modal loop with a "#32768" window per open level: TrackPopupMenuEx, the
// menu bar (DefWindowProcA's SC_KEYMENU / SC_MOUSEMENU) and the system menu; keys, the mouse,
// choices, and the automation hook that drives the loop in tests.
#include <algorithm>
#include <cstddef>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "user/automation_internal.h"
#include "user/backend.h"
#include "user/menus_internal.h"
#include "user/mnemonic.h"
#include "user/winsys.h"
#include "windows.h"

using namespace pf::menus;

namespace pf::menus {

int LevelOf(Track* tr, HWND wnd) {
  for (size_t i = 0; i < tr->levels.size(); ++i)
    if (tr->levels[i].wnd == wnd) return static_cast<int>(i);
  return -1;
}

}  // namespace pf::menus

namespace {

const char kMenuClass[] = "#32768";
// Private messages of the popup menu window.
constexpr UINT kRunHookMsg = WM_USER + 0x7E0;
constexpr UINT kChooseMsg = WM_USER + 0x7E1;

thread_local Track* t_track = nullptr;

Track* TrackOf(HWND wnd) {
  auto& t = Table();
  Lock g(t.lock);
  auto it = t.tracks.find(reinterpret_cast<uintptr_t>(wnd));
  return it == t.tracks.end() ? nullptr : it->second.first;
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
void ActivateItem(Track* tr, size_t k, int index, bool keyboard) {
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

// The items whose texts have `c` after their '&' (ASCII, case-insensitive), in menu order.
std::vector<int> MnemonicItems(HMENU menu, char c) {
  std::vector<int> found;
  unsigned char key = pf::MnemonicKey(static_cast<unsigned char>(c));
  if (!key) return found;
  std::vector<Item> items = ItemsOf(menu);
  for (size_t i = 0; i < items.size(); ++i)
    if (pf::MnemonicOf(items[i].text.c_str()) == key) found.push_back(static_cast<int>(i));
  return found;
}

// The first item whose text has `c` after its '&', or -1.
int Mnemonic(HMENU menu, char c) {
  std::vector<int> found = MnemonicItems(menu, c);
  return found.empty() ? -1 : found.front();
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
      ActivateItem(tr, last, tr->levels[last].sel, true);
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
        if (tr->levels.size() == 1 && !OpenSelected(tr, false)) ActivateItem(tr, 0, index, false);
      }
      return;
    default:  // button up
      if (message == WM_RBUTTONUP && !(tr->flags & TPM_RIGHTBUTTON)) return;
      if (over && !onBar) ActivateItem(tr, static_cast<size_t>(level), index, false);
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
      std::vector<int> found = MnemonicItems(menu, static_cast<char>(msg.wParam));
      if (found.size() == 1) {
        ActivateItem(tr, last, found.front(), true);
        return true;
      }
      if (!found.empty()) {
        // Several items share the mnemonic: each press highlights the next of them after the
        // highlighted item (round to the first), and Enter chooses.
        int sel = tr->levels[last].sel, next = found.front();
        for (int i : found)
          if (i > sel) {
            next = i;
            break;
          }
        Select(tr, last, next, false);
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
          ActivateItem(tr, last, LOWORD(answer), true);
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
    if (!OpenSelected(&tr, false)) ActivateItem(&tr, 0, start, false);
  } else if (key) {
    ActivateItem(&tr, 0, start, true);
  } else {
    MoveSelection(&tr, 1);
  }
  if (TrackLevels(&tr, nullptr, false)) PostMessageA(hwnd, WM_COMMAND, MAKEWPARAM(tr.chosen, 0), 0);
}
