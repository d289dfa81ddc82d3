// The plug-in menu host: the table of plug-in commands, merged into menus, and the calls by
// command id into the plug-in that owns each.
#include "addonmenu.h"

#include <commctrl.h>
#include <string.h>

#include <string>
#include <vector>

#include "basekit.h"
#include "uikit.h"

namespace {

// Casts the export to the type the caller names. Nothing checks that type, so it must be the
// typedef addonmenu.h gives for the same name. Null when the library lacks the export.
template <typename Proc>
Proc Find(HMODULE module, const char* name) {
  return reinterpret_cast<Proc>(GetProcAddress(module, name));
}

// Carried to AddLibrary through the walk's LPARAM. It lives on the stack of PlugInMenu_Initialize,
// so it must not be kept after that call.
struct Walk {
  PlugInMenuHost* host;
  int firstId;
};

// Grows the table by the commands of one category; false when it cannot grow.
bool AddCategory(PlugInMenuHost* host, int firstId, HMODULE module, int category, int procs) {
  // The new total, not the increase: with 3 entries and 2 new commands the table is resized to 5.
  const UINT count = host->count + static_cast<UINT>(procs);
  if (!kqRealloc(nullptr, static_cast<int>(count * sizeof(PlugInMenuEntry)), &host->entries))
    return false;
  auto images = Find<PLGMENU_GetImageListProc>(module, "PLGMENU_GetImageList");
  for (int proc = 0; proc < procs; ++proc) {
    PlugInMenuEntry& e = host->entries[host->count];
    // The id follows the index in the whole table, not the command's number: with first id 10000,
    // command 0 of a second library after 3 entries gets 10003. List and index start as null and
    // 0, which stay when the plug-in has no picture function.
    e = PlugInMenuEntry{module,  category,
                        proc,    static_cast<WORD>(firstId + static_cast<int>(host->count)),
                        nullptr, 0};
    ++host->count;
    if (images) images(host->kind, host->number, category, proc, &e.imageList, &e.imageIndex);
  }
  return true;
}

// One file of the plug-in folder: non-zero stops the walk (the table could not grow).
int AddLibrary(LPCSTR path, WIN32_FIND_DATAA* found, LPARAM user) {
  // A folder can match "*.dll" too; returning 0 passes over it and goes on with the walk.
  if (found->dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) return 0;
  const Walk& w = *reinterpret_cast<const Walk*>(user);
  PlugInMenuHost* host = w.host;
  HMODULE module = LoadLibraryA(path);
  if (!module) return 0;
  auto categories = Find<PLGMENU_GetCategoryCountProc>(module, "PLGMENU_GetCategoryCount");
  auto procs = Find<PLGMENU_GetProcCountProc>(module, "PLGMENU_GetProcCount");
  // Both counts are needed to number the commands. A library without either export is no plug-in
  // and is unloaded at once, while the others stay loaded because their entries keep the module
  // handle.
  if (!categories || !procs) {
    FreeLibrary(module);
    return 0;
  }
  const int n = categories(host->kind, host->number);
  for (int category = 0; category < n; ++category) {
    const int count = procs(host->kind, host->number, category);
    if (count > 0 && !AddCategory(host, w.firstId, module, category, count)) {
      // Emptying the table before unloading leaves no counted entry that refers to this module.
      host->count = 0;
      FreeLibrary(module);
      return 1;
    }
  }
  return 0;
}

// Compares the low 16 bits only, as entries hold a WORD: 75540 (10004 + 0x10000) finds 10004. With
// equal ids the first entry wins. The pointer goes into the table and is invalid after
// PlugInMenu_Release.
const PlugInMenuEntry* EntryOf(const PlugInMenuHost* host, int commandId) {
  if (host == nullptr) return nullptr;
  for (UINT i = 0; i < host->count; ++i)
    if (host->entries[i].commandId == static_cast<WORD>(commandId)) return &host->entries[i];
  return nullptr;
}

// "(&X)" before a closing "..." or at the end of a text without '&'.
std::string WithAccelerator(std::string text, int itemsAdded) {
  if (text.find('&') != std::string::npos) return text;
  // The letter comes from the items already added: the fourth item has itemsAdded 3 and gets
  // "(&D)". A text with its own '&' returns earlier but still counts, so its letter is left out.
  const std::string accelerator = std::string("(&") + static_cast<char>('A' + itemsAdded) + ")";
  const size_t n = text.size();
  const bool dots = n >= 3 && text.compare(n - 3, 3, "...") == 0;
  text.insert(dots ? n - 3 : n, accelerator);
  return text;
}

// Turns an item already in the menu into an owner-drawn one, finding it by command id; so it has
// to run after the insertion. The picture size is passed only when there is an image list.
void MakeOwnerDrawn(HMENU menu, const PlugInMenuEntry& e, const std::string& text) {
  const MenuOwnerDrawDesc desc{e.imageList, e.imageIndex, e.commandId, text.c_str()};
  SIZE size{};
  int cx = 0, cy = 0;
  if (e.imageList && ImageList_GetIconSize(e.imageList, &cx, &cy)) size = SIZE{cx, cy};
  kqSetMenuItemOwnerDraw(menu, e.commandId, MF_BYCOMMAND, &desc, e.imageList ? &size : nullptr);
}

}  // namespace

// Overwrites the record without freeing an earlier table, so a filled record must go through
// PlugInMenu_Release first. The result is 1 even when no plug-in was found; count tells.
PF_EXTERN_C PF_API int PlugInMenu_Initialize(PlugInMenuHost* host, int kind, int number,
                                             LPCSTR folder, int firstId) try {
  if (host == nullptr || folder == nullptr) return 0;
  *host = PlugInMenuHost{kind, number, 0, nullptr};
  std::vector<char> pattern(folder, folder + strlen(folder) + 1);
  // For "C:\PLUG" the vector holds 8 bytes with the zero; the ninth takes the backslash.
  pattern.resize(pattern.size() + 1);  // room for the added '\'
  kqModifyFolder(pattern.data(), 1);
  const std::string search = std::string(pattern.data()) + "*.dll";
  // Keeps Windows from showing error boxes for libraries that fail to load. The mode belongs to
  // the whole process, so the old one is put back after the walk.
  const UINT oldMode = SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
  Walk walk{host, firstId};
  kqSearchFile(search.c_str(), 0, AddLibrary, reinterpret_cast<LPARAM>(&walk));
  SetErrorMode(oldMode);
  return 1;
}
PF_BOUNDARY(0)

PF_EXTERN_C PF_API int PlugInMenu_AppendMenu(PlugInMenuHost* host, int category, HMENU menu,
                                             int position, UINT flags, LPCSTR popupTitle,
                                             int ownerDrawAlways) try {
  // Tested before the popup is created, so an empty table adds no popup, whereas a category
  // without commands still gets an empty one.
  if (host == nullptr || host->count == 0) return 0;
  const bool asPopup = (flags & PLUGINMENU_POPUP) != 0;
  HMENU popup = asPopup ? CreatePopupMenu() : nullptr;
  if (asPopup && !popup) return 0;
  int added = 0;
  for (UINT i = 0; i < host->count; ++i) {
    const PlugInMenuEntry& e = host->entries[i];
    if (e.category != category) continue;
    auto menuText = Find<PLGMENU_GetMenuTextProc>(e.module, "PLGMENU_GetMenuText");
    // A command without a text gets no item and uses up no accelerator letter; its id stays taken.
    if (!menuText) continue;
    char buffer[260] = {};
    if (!menuText(host->kind, host->number, e.category, e.proc, 256, buffer)) continue;
    // The plug-in is told 256 of the 260 bytes; the last byte is set again so that the text ends
    // inside the buffer whatever was written.
    buffer[sizeof buffer - 1] = '\0';
    const std::string text = asPopup ? WithAccelerator(buffer, added) : std::string(buffer);
    // The plain case inserts at the same position each time, so every new item pushes the earlier
    // ones down; the popup keeps table order.
    const BOOL done =
        asPopup ? AppendMenuA(popup, MF_STRING, e.commandId, text.c_str())
                : InsertMenuA(menu, position, MF_BYPOSITION | MF_STRING, e.commandId, text.c_str());
    if (!done) continue;
    if (e.imageList || ownerDrawAlways) MakeOwnerDrawn(asPopup ? popup : menu, e, text);
    ++added;
  }
  if (!asPopup) return added;
  return InsertMenuA(menu, position, MF_BYPOSITION | MF_POPUP, reinterpret_cast<UINT_PTR>(popup),
                     popupTitle ? popupTitle : "ﾌﾟﾗｸﾞｲﾝ(&P)")
             ? 1
             : 0;
}
PF_BOUNDARY(0)

PF_EXTERN_C PF_API int PlugInMenu_LoadString(PlugInMenuHost* host, int commandId, LPSTR buffer,
                                             int size) {
  // Cleared before the lookup, so an unknown id also leaves an empty text rather than the caller's
  // old bytes.
  if (buffer != nullptr && size > 0) memset(buffer, 0, static_cast<size_t>(size));
  const PlugInMenuEntry* e = EntryOf(host, commandId);
  if (e == nullptr || buffer == nullptr || size <= 0) return 0;
  auto load = Find<PLGMENU_LoadStringProc>(e->module, "PLGMENU_LoadString");
  if (!load || !load(host->kind, host->number, e->category, e->proc, size, buffer)) return 0;
  // Bounded by size, so a text the plug-in left without a zero is not read past the buffer.
  return static_cast<int>(strnlen(buffer, static_cast<size_t>(size)));
}

// Passes data through and returns the plug-in's value unchanged; the host gives it no meaning of
// its own.
PF_EXTERN_C PF_API LRESULT PlugInMenu_IsEnabled(PlugInMenuHost* host, HWND hostWindow,
                                                int commandId, LPARAM data) {
  const PlugInMenuEntry* e = EntryOf(host, commandId);
  if (e == nullptr) return 0;
  auto enabled = Find<PLGMENU_IsEnabledProc>(e->module, "PLGMENU_IsEnabled");
  return enabled ? enabled(host->kind, host->number, e->category, e->proc, hostWindow, data) : 0;
}

PF_EXTERN_C PF_API LRESULT PlugInMenu_Execute(PlugInMenuHost* host, HWND hostWindow,
                                              int commandId) {
  const PlugInMenuEntry* e = EntryOf(host, commandId);
  if (e == nullptr) return 0;
  auto execute = Find<PLGMENU_ExecuteProc>(e->module, "PLGMENU_Execute");
  return execute ? execute(host->kind, host->number, e->category, e->proc, hostWindow) : 0;
}

// Works in three steps whose order matters: image lists, then the plug-ins' release, then the
// table, since the first two read the entries. The cleared record makes a second call harmless: it
// finds no entries and returns 1.
PF_EXTERN_C PF_API int PlugInMenu_Release(PlugInMenuHost* host) try {
  if (host == nullptr) return 0;
  std::vector<HIMAGELIST> lists;
  std::vector<HMODULE> modules;
  for (UINT i = 0; i < host->count; ++i) {
    const PlugInMenuEntry& e = host->entries[i];
    // Commands may share one list, so each distinct handle is destroyed once, by the plug-in of
    // the first entry that has it.
    bool newList = e.imageList != nullptr;
    for (HIMAGELIST l : lists) newList = newList && l != e.imageList;
    if (newList) {
      lists.push_back(e.imageList);
      if (auto destroy = Find<PLGMENU_DestroyImageListProc>(e.module, "PLGMENU_DestroyImageList"))
        destroy(e.imageList);
    }
    // A library has one entry per command but must be released once: 3 and 2 entries give two
    // calls.
    bool newModule = true;
    for (HMODULE m : modules) newModule = newModule && m != e.module;
    if (newModule) modules.push_back(e.module);
  }
  for (HMODULE m : modules)
    if (auto release = Find<PLGMENU_ReleaseProc>(m, "PLGMENU_Release"))
      release(host->kind, host->number);
  kqFree(host->entries);
  *host = PlugInMenuHost{};
  return 1;
}
PF_BOUNDARY(0)
