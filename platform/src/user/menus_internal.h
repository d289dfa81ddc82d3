// The menus' shared state (menus.cpp keeps it): the menu table and its items, and the levels
// of a running menu loop (menus_tracking.cpp) that the drawing (menus_drawing.cpp) lays out and
// paints. Not part of the layer's public interface.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "windows.h"

namespace pf::menus {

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

// The one table of menus, popup menu windows and system menus of the process.
MenuTable& Table();

using Lock = std::lock_guard<std::mutex>;

// The menu of a handle, or null; table lock held.
Menu* FindMenu(HMENU h);
// A copy of the items of a menu (so that no lock is held while calling out).
std::vector<Item> ItemsOf(HMENU h);
inline bool Disabled(const Item& it) { return (it.state & (MF_GRAYED | MF_DISABLED)) != 0; }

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

// The level of `tr` whose window is `wnd`, or -1 (menus_tracking.cpp).
int LevelOf(Track* tr, HWND wnd);

// ---- drawing (menus_drawing.cpp) ------------------------------------------------------------
// Item rectangles of one menu: owner-drawn items measured through the owner.
void Layout(Track* tr, Level& lv);
// WM_PAINT of the window of a level of `tr`.
void Paint(Track* tr, HWND wnd);
// The menu bar of `hwnd` in window coordinates; false when it has none.
bool MenuBarRect(HWND hwnd, RECT* bar);
// The items of the bar of `hwnd` in screen coordinates.
std::vector<RECT> BarScreenRects(HWND hwnd, HMENU menu);
// Marks item `index` of a bar (-1: none) as the highlighted one and draws the bar again.
void HiliteBarItem(HWND hwnd, HMENU menu, int index);

}  // namespace pf::menus
