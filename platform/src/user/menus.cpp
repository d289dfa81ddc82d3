// Menus: the menu table (HMENU handles), items and their states, menus loaded from resource
// tables, system menus. The popup menus' loop is in menus_tracking.cpp, the drawing of menus and
// menu bars in menus_drawing.cpp.
#include <algorithm>
#include <cstddef>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "user/menus_internal.h"
#include "windows.h"

using namespace pf::menus;

namespace pf::menus {

// Keeps menus in one process-wide table that maps numeric handles to shared Menu objects, and
// builds the Win32 menu calls on top of it. A typical call takes the table lock, resolves its
// handle or item through FindMenuOrFail or Locate, and then reads or changes the stored item in
// place. Items name their submenus by handle rather than by pointer, so a submenu that has been
// destroyed is simply not found on the next lookup. New items are shaped by ItemFromFlags or
// ApplyInfo and stored by InsertItem; the resource loader and GetSystemMenu build their menus
// through the public calls, without holding the lock themselves.
MenuTable& Table() {
  static MenuTable* t = new MenuTable;  // outlives every static destructor
  return *t;
}

// The pointer belongs to the table, so it may be used only while the lock is held. An unknown
// handle gives null and leaves the last error alone; FindMenuOrFail is the variant that sets it.
Menu* FindMenu(HMENU h) {  // table lock held
  auto& t = Table();
  auto it = t.menus.find(reinterpret_cast<uintptr_t>(h));
  return it == t.menus.end() ? nullptr : it->second.get();
}

// A copy of the items of a menu (so that no lock is held while calling out).
std::vector<Item> ItemsOf(HMENU h) {
  // Takes the lock itself, unlike FindMenu. An unknown handle gives an empty list, so callers
  // can't tell it from a menu without items.
  auto& t = Table();
  Lock g(t.lock);
  Menu* m = FindMenu(h);
  return m ? m->items : std::vector<Item>{};
}

}  // namespace pf::menus

namespace {

// The type bits that ApplyInfo accepts from a caller; other bits of fType are dropped before they
// reach an item.
constexpr UINT kTypeBits = MFT_BITMAP | MFT_MENUBARBREAK | MFT_MENUBREAK | MFT_OWNERDRAW |
                           MFT_RADIOCHECK | MFT_SEPARATOR | MFT_RIGHTORDER | MFT_RIGHTJUSTIFY;
// MFS_GRAYED covers both the grayed and the disabled bit in the Windows headers, so MF_DISABLED
// needs no entry of its own.
constexpr UINT kStateBits = MFS_GRAYED | MFS_CHECKED | MFS_HILITE | MFS_DEFAULT;

Menu* FindMenuOrFail(HMENU h) {
  Menu* m = FindMenu(h);
  if (!m) SetLastError(ERROR_INVALID_MENU_HANDLE);
  return m;
}

HMENU NewMenu(bool popup) {
  auto& t = Table();
  Lock g(t.lock);
  // Handles are numbers that move forward by 4 and are not handed out again here after a menu is
  // destroyed, so a stale handle fails its lookup instead of reaching a newer menu.
  uintptr_t h = t.next;
  t.next += 4;
  auto m = std::make_shared<Menu>();
  m->popup = popup;
  t.menus[h] = m;
  return reinterpret_cast<HMENU>(h);
}

// The item `cmd` (a command id) searched through `m` and its submenus; table lock held.
bool FindByCommand(Menu* m, UINT cmd, Menu** out, size_t* index, int depth = 0) {
  // Menus can be linked into a cycle through their handles, so the depth limit is what ends the
  // recursion.
  if (depth > 32) return false;
  // Depth first in item order: a match inside an earlier submenu wins over a later item of this
  // menu. An item that opens a submenu is searched through but is not itself compared with cmd.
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
  // Two errors are kept apart: a bad handle is reported by FindMenuOrFail, a missing item below.
  // The result points into the menu's item vector, so inserting or erasing items there makes it
  // invalid.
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
    // By command the item may sit in a submenu, so found can differ from m; callers that need the
    // containing menu must take it from owner.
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
  // The meaning of newItem depends on the flags: plain data for an owner-drawn item, a bitmap
  // handle for a bitmap item, otherwise a string that is copied. Owner-draw is tested first and so
  // wins when both flags are given.
  Item it;
  it.type = flags & (MF_SEPARATOR | MF_BITMAP | MF_OWNERDRAW | MF_MENUBREAK | MF_MENUBARBREAK |
                     MF_RIGHTJUSTIFY);
  it.state = flags & (MF_GRAYED | MF_DISABLED | MF_CHECKED | MF_HILITE | MF_DEFAULT);
  it.id = static_cast<UINT>(idNew);
  // With MF_POPUP idNew is a menu handle; the id keeps its low 32 bits while sub keeps the whole
  // value.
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

// Shared end of the append and insert calls. A pos of -1 appends whatever the flags say. By
// position, a pos past the end also appends: with 3 items, 1 inserts before the second and 7 adds
// a fourth. By command, the new item goes before the one found, which may be inside a submenu, and
// a missing command is a failure.
bool InsertItem(HMENU h, UINT pos, UINT flags, Item item) {
  auto& t = Table();
  Lock g(t.lock);
  Menu* m = FindMenuOrFail(h);
  if (!m) return false;
  // Checked before anything is changed, so a failed call leaves the menu as it was.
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
  // The local reference keeps the items alive for the loop below after the table entry is gone.
  // Erasing before descending also ends cycles, since a menu met a second time is no longer found.
  std::shared_ptr<Menu> m = it->second;
  t.menus.erase(it);
  for (Item& i : m->items)
    if (i.sub) DestroyTree(i.sub, depth + 1);
}

// ---- loading from tables --------------------------------------------------------------------
bool ParseTable(const PF_MENU_ITEM* t, size_t n, size_t* i, HMENU menu, int depth) {
  // Reads one menu level from the flat table, advancing the shared index i. A popup entry is
  // followed directly by its children, which the recursive call consumes up to their own MF_END,
  // so on return i stands at the popup's next sibling. For example File (popup), Open, Exit
  // (MF_END), Help (MF_END) gives a top level of File and Help, with Open and Exit under File.
  if (depth > 32) return false;
  while (*i < n) {
    const PF_MENU_ITEM& e = t[(*i)++];
    // An end mark on a popup entry closes the level the popup is in, not the popup, so it is acted
    // on only after the children are read.
    bool end = (e.flags & MF_END) != 0;
    // MF_END has the same value as MF_HILITE in the Windows headers; left in, ItemFromFlags would
    // store the last item of each level as highlighted.
    UINT flags = e.flags & ~static_cast<UINT>(MF_END);
    if (flags & MF_POPUP) {
      HMENU sub = CreatePopupMenu();
      if (!ParseTable(t, n, i, sub, depth + 1) ||
          !AppendMenuA(menu, flags, reinterpret_cast<UINT_PTR>(sub), e.text)) {
        // On failure sub is not yet attached to menu, so destroying the parent would not reach it.
        // Submenus attached earlier go with the parent in LoadTable.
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
    // The cleanup comes before SetLastError so that nothing it does can replace the reported
    // error.
    DestroyMenu(menu);
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  return menu;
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
  // Drops the window's entry when the menu was a system menu; otherwise GetSystemMenu would go on
  // returning the dead handle.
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
  // The pointer comes without a length, so the MF_END flags alone stop the parsing; the template
  // must carry one for each level.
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
  // The division rounds down, so trailing bytes that don't fill a whole entry are ignored.
  return LoadTable(static_cast<const PF_MENU_ITEM*>(data), size / sizeof(PF_MENU_ITEM));
}
PF_BOUNDARY(nullptr)

PF_EXTERN_C PF_API BOOL AppendMenuA(HMENU hMenu, UINT uFlags, UINT_PTR uIDNewItem,
                                    LPCSTR lpNewItem) try {
  // Of the caller's flags only MF_POPUP is passed on, to have the submenu handle checked; the rest
  // are already in the item.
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
  // Returning early on a zero size also keeps cch - 1 below from wrapping. For "Open" and a buffer
  // of 3, two characters and the terminator are written and 2 is returned.
  if (!buf || cch == 0) return len;
  UINT n = std::min(len, cch - 1);
  memcpy(buf, text.data(), n);
  buf[n] = '\0';
  return n;
}

// A MENUITEMINFOA of one of the two known sizes; false (ERROR_INVALID_PARAMETER) otherwise.
bool ValidInfo(const MENUITEMINFOA* mi) {
  // The shorter size is a structure that ends just before hbmpItem, so code that touches that
  // field must test cbSize first.
  if (mi &&
      (mi->cbSize == sizeof(MENUITEMINFOA) || mi->cbSize == offsetof(MENUITEMINFOA, hbmpItem)))
    return true;
  SetLastError(ERROR_INVALID_PARAMETER);
  return false;
}

// Applies the fields of `mi` named by its mask to `it`; table lock held.
bool ApplyInfo(Item& it, const MENUITEMINFOA* mi) {
  UINT mask = mi->fMask;
  // The only check that can fail comes first, so a refused call has changed nothing in it. A null
  // hSubMenu is allowed and detaches the submenu without destroying it.
  if (mask & MIIM_SUBMENU) {
    if (mi->hSubMenu && !FindMenu(mi->hSubMenu)) {
      SetLastError(ERROR_INVALID_MENU_HANDLE);
      return false;
    }
    it.sub = mi->hSubMenu;
  }
  if (mask & MIIM_TYPE) {
    // MIIM_TYPE replaces type and content together, with dwTypeData read as a bitmap handle or a
    // string according to the new type. The old text is cleared even if no new one follows.
    it.type = mi->fType & kTypeBits;
    it.text.clear();
    if (it.type & MFT_BITMAP)
      it.bmpItem = reinterpret_cast<HBITMAP>(mi->dwTypeData);
    else if (!(it.type & (MFT_SEPARATOR | MFT_OWNERDRAW)) && mi->dwTypeData)
      it.text = mi->dwTypeData;
  }
  // MIIM_FTYPE changes the type without its content, so the bitmap bit is carried over from the
  // item rather than taken from the caller.
  if (mask & MIIM_FTYPE)
    it.type = (mi->fType & kTypeBits & ~static_cast<UINT>(MFT_BITMAP)) | (it.type & MFT_BITMAP);
  // Runs after MIIM_TYPE, so with both bits set this text is the one that stays. A null pointer
  // empties the text.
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
  // These flags never include MF_POPUP, so InsertItem does no submenu check here; ApplyInfo has
  // made it above.
  return InsertItem(hmenu, item, flags, std::move(it));
}
PF_BOUNDARY(FALSE)

PF_EXTERN_C PF_API BOOL ModifyMenuA(HMENU hMnu, UINT uPosition, UINT uFlags, UINT_PTR uIDNewItem,
                                    LPCSTR lpNewItem) try {
  auto& t = Table();
  Lock g(t.lock);
  Item* it = Locate(hMnu, uPosition, uFlags);
  if (!it) return FALSE;
  // uFlags does double duty: MF_BYPOSITION told Locate how to read uPosition, and the other bits
  // describe the new item.
  Item n = ItemFromFlags(uFlags, uIDNewItem, lpNewItem);
  if ((uFlags & MF_POPUP) && !FindMenu(n.sub)) {
    SetLastError(ERROR_INVALID_MENU_HANDLE);
    return FALSE;
  }
  // Done only after the new submenu handle has been accepted. Passing the same submenu again keeps
  // it alive, which lets a caller change just the text of a popup item.
  if (it->sub && it->sub != n.sub) DestroyTree(it->sub, 0);  // the replaced submenu goes
  n.bmpChecked = it->bmpChecked;
  n.bmpUnchecked = it->bmpUnchecked;
  // ItemFromFlags fills data only for owner-drawn items, so for other kinds the earlier value,
  // like the check mark bitmaps above, has to be carried over.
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
  // Read before the erase, which destroys the item. With RemoveMenu the submenu stays in the table
  // and its handle remains usable by the caller.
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
  // Null can mean a bad handle, a position out of range or an item without a submenu; only the bad
  // handle sets the last error.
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
  // An item that opens a submenu answers -1, the same as a failure, even though it has a stored
  // id.
  return it.sub ? static_cast<UINT>(-1) : it.id;
}
PF_BOUNDARY(-1)

PF_EXTERN_C PF_API int GetMenuStringA(HMENU hMenu, UINT uIDItem, LPSTR lpString, int cchMax,
                                      UINT flags) try {
  auto& t = Table();
  Lock g(t.lock);
  Item* it = Locate(hMenu, uIDItem, flags);
  if (!it) {
    // Leaves the caller an empty string on failure rather than whatever the buffer held.
    if (lpString && cchMax > 0) lpString[0] = '\0';
    return 0;
  }
  // A zero or negative size becomes 0, which makes CopyItemString write nothing and return the
  // full length.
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
  // MIIM_STRING asks for the text of any item, while MIIM_TYPE gives it only where dwTypeData is
  // not needed for another kind of content.
  bool wantsText =
      (mask & MIIM_STRING) ||
      ((mask & MIIM_TYPE) && !(it->type & (MFT_BITMAP | MFT_SEPARATOR | MFT_OWNERDRAW)));
  if ((mask & MIIM_TYPE) && (it->type & MFT_BITMAP))
    lpmii->dwTypeData = reinterpret_cast<LPSTR>(it->bmpItem);
  // cch is the buffer size on entry and the length without terminator on return. A null dwTypeData
  // gives the full length, so a caller can ask first and then allocate that plus one.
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
  // The changes are made on a copy and moved in at the end, so a failure, or an exception while
  // copying the text, leaves the stored item untouched.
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
    // For a submenu the low byte holds the flags and the next byte the item count: a checked item
    // opening 3 items gives 0x300 | 0x10 | 0x08 = 0x318. The count is cut to 8 bits, so 256 items
    // read as 0.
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
  // The old bit is returned, so 0 means it was unchecked and -1 that the item was not found.
  // uCheck supplies both the lookup mode and the new bit.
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
    // Only the check goes; MFT_RADIOCHECK stays on an item that had it.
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
    // Together these tests prove first <= check <= last < item count, so the loop below stays
    // within the vector and exactly one item is chosen.
    if (!m || check < first || check > last || last >= m->items.size()) {
      if (m) SetLastError(ERROR_MENU_ITEM_NOT_FOUND);
      return FALSE;
    }
    for (UINT i = first; i <= last; ++i) SetRadioCheck(m->items[i], i == check);
    return TRUE;
  }
  size_t index;
  // Finds the menu that holds check, which may be a submenu of hmenu; the loop then touches only
  // that menu's items. With the range 100 to 102 and check 101, items 100 and 102 there lose their
  // mark.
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
  // -1 marks a missing item, because 0 is the valid answer for one that was enabled.
  if (!it) return -1;
  UINT old = it->state & (MF_GRAYED | MF_DISABLED);
  // Both bits are replaced together, so MF_ENABLED, which is 0, clears them: enabling a grayed
  // item returns 1 and leaves neither set.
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
  // -1 means no default item: target stays null and the loop below just clears the old one.
  if (uItem != static_cast<UINT>(-1)) {
    if (fByPos) {
      if (uItem < m->items.size()) target = &m->items[uItem];
    } else {
      // Searches this menu only, where Locate would go into submenus. An item that opens a submenu
      // can be made the default by position but not by command.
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
  // Cleared only once the target is known, so a failed call keeps the old default; clearing them
  // all leaves at most one.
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
    // A disabled default ends the search with -1 unless the caller asked for disabled items too;
    // later items are not tried.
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
  // Only the stored state changes here; the bar is not redrawn.
  it->state = (it->state & ~static_cast<UINT>(MF_HILITE)) | (uHilite & MF_HILITE);
  return TRUE;
}
PF_BOUNDARY(FALSE)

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
      // The requested window was checked at the top, so only the others are tested. The loop
      // advances through the iterator erase returns, as the erased one is no longer valid.
      if (it->first != key && !IsWindow(reinterpret_cast<HWND>(it->first))) {
        DestroyTree(it->second, 0);
        it = t.systemMenus.erase(it);
      } else {
        ++it;
      }
    }
    auto it = t.systemMenus.find(key);
    if (it != t.systemMenus.end()) existing = it->second;
    // Reverting discards the window's menu and returns null; the next call without bRevert builds
    // a fresh one.
    if (bRevert && existing) {
      DestroyTree(existing, 0);
      t.systemMenus.erase(key);
      existing = nullptr;
    }
  }
  if (bRevert || !(style & WS_SYSMENU)) return nullptr;
  if (existing) return existing;
  // The lock has been released by now, since the calls below take it themselves. The menu is built
  // on first request and then kept for the window.
  HMENU m = CreatePopupMenu();
  // The commands follow the window as it is at this moment: without WS_THICKFRAME, for instance,
  // Size is grayed, and Restore is enabled only when the window is minimized or maximized.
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
  // The tab separates the label from the shortcut, which the popup drawing code places at the
  // right edge.
  AppendMenuA(m, MF_STRING, SC_CLOSE, "閉じる(&C)\tAlt+F4");
  SetMenuDefaultItem(m, SC_CLOSE, FALSE);
  Lock g(t.lock);
  t.systemMenus[key] = m;
  return m;
}
PF_BOUNDARY(nullptr)
