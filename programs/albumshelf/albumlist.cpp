// The album list (class kqAlbumShelfOverView): an overview control whose items are the album
// files of the shelf's folders, each shown with its first item's stored thumbnail, after a
// first cell that stands for a new album.
#include <windows.h>

#include <cstring>

#include "basekit.h"
#include "core.h"
#include "items.h"
#include "shelf.h"
#include "thumbgrid.h"
#include "uikit.h"

namespace {

// Stored as the path of cell 0, so that cell's text is a label and not a file. Loops over albums
// therefore start or stop at index 1.
constexpr char kNewAlbum[] = "新規ｱﾙﾊﾞﾑ";
constexpr int kAlbumImageType = 900;

// State of one list window, made in WM_CREATE and freed in WM_DESTROY. folders owns count
// separately allocated strings, and is null when count is 0.
struct ShelfListData {
  INT count;
  char** folders;
  // The album to focus once it is listed; empty means none. PSM_SELECTALBUM and a reload fill it.
  char selectPath[264];
  INT scanned;
  // The command last chosen from the drop menu, offered as the default next time.
  INT dropCommand;
  INT painted;
};

// The pointer sits in the second pointer-sized slot of the window's extra bytes, so the window
// class must reserve at least two. It is null before WM_CREATE and after WM_DESTROY.
ShelfListData* Data(HWND window) {
  return reinterpret_cast<ShelfListData*>(GetWindowLongPtrA(window, sizeof(LONG_PTR)));
}

// Calls the base procedure directly, so a message sent this way bypasses the overrides in
// ShelfListProc.
LRESULT Control(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return kqImageOverView(window, message, wParam, lParam);
}

int ItemCount(HWND window) { return static_cast<int>(Control(window, OVM_GETITEMCOUNT, 0, 0)); }

// The path of item `index` into buffer (MAX_PATH + 1 bytes); false for an empty slot.
bool ItemPath(HWND window, int index, char* buffer) {
  ItemTextRequest request{index, MAX_PATH + 1, buffer};
  buffer[0] = 0;
  return Control(window, OVM_GETITEMPATH, 0, reinterpret_cast<LPARAM>(&request)) > 0 && buffer[0];
}

int FirstSelected(HWND window) {
  INT first = -1;
  return Control(window, OVM_GETSELITEMS, 1, reinterpret_cast<LPARAM>(&first)) > 0 ? first : -1;
}

// Returns the path's length with its terminator, so "C:\a.alf" gives 9, or 0 when nothing or only
// the new-album cell is selected. A null buffer just asks for the size; any other must hold
// MAX_PATH + 1 bytes.
LRESULT GetSelAlbum(HWND window, LPSTR buffer) {
  if (buffer) buffer[0] = 0;
  const int first = FirstSelected(window);
  char path[MAX_PATH + 1];
  if (first < 1 || !ItemPath(window, first, path)) return 0;
  if (buffer) lstrcpynA(buffer, path, MAX_PATH + 1);
  return lstrlenA(path) + 1;
}

// A file name of at least one character before ".alf" (any case).
bool HasAlbumName(const char* path) {
  LPSTR part = nullptr;  // the name part, found by characters
  kqGetFullPathName(path, nullptr, 0, nullptr, &part);
  const char* name = part ? part : path;
  const size_t length = strlen(name);
  // The length test comes first so that the pointer cannot start before the name: "a.alf" (5)
  // passes, ".alf" (4) fails.
  return length > 4 && lstrcmpiA(name + length - 4, ".alf") == 0;
}

// Expects an empty list, since the cell has to land at index 0.
void InsertNewAlbumCell(HWND window) {
  OverviewItemInfo empty{};
  empty.size = OVERVIEWITEMINFO_SIZE;
  if (!Control(window, OVM_INSERTITEM, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(&empty)))
    return;
  {
    // The item's record is changed in place, so the lock is held for the write and its scope ends
    // before the thumbnail is reset.
    ControlLock lock(window, OVMUTEX_FRAMEBUFFER);
    auto* item = reinterpret_cast<OverviewItem*>(Control(window, OVM_GETITEMRECORD, 0, 0));
    if (lock && item) SetItemPath(item, kNewAlbum, sizeof kNewAlbum - 1);
  }
  Control(window, OVM_RESETITEMTHUMB, 0, 0);
}

// Keeps a rescan, or a folder set twice, from adding an album again. Paths are compared as text,
// ignoring case.
bool Listed(HWND window, const char* path) {
  char other[MAX_PATH + 1];
  for (int i = ItemCount(window) - 1; i >= 1; --i)
    if (ItemPath(window, i, other) && lstrcmpiA(other, path) == 0) return true;
  return false;
}

// Reads one album file and appends it with its first item's stored picture.
void AddAlbum(HWND window, const char* path) {
  if (!HasAlbumName(path) || Listed(window, path)) return;
  HANDLE handle = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return;
  MemFile* file = kqAllocFileMem(MEMFILE_HANDLE, handle, 0);
  AlbumFileHeader header{};
  OverviewItem first{};
  DibImage picture{};
  // The tests run in order and stop at the first failure, so the headers are read only from a file
  // that passed the format check. An album without items is not listed.
  const bool album = file && kqImageOV_CheckFormat(file) > 0 &&
                     kqImageOV_ReadFileHeader(file, 0, &header) > 0 && header.itemCount >= 1 &&
                     kqImageOV_ReadItemHeader(file, 0, &first) > 0;
  if (album) {
    // Without a stored picture the header stays null, ITEMMASK_DIB is left out below, and the
    // album is still inserted.
    if (first.storedSize)
      kqImageOV_Read(nullptr, 0, nullptr, file, static_cast<int>(header.itemImageType),
                     DIBALLOC_FORCE24, header.itemImageBase + first.storedOffset, &picture.header,
                     &picture.bits);
    OverviewItemInfo info{};
    info.size = OVERVIEWITEMINFO_SIZE;
    info.mask =
        ITEMMASK_PATH | ITEMMASK_IMAGEREF | ITEMMASK_FILEINFO | (picture.header ? ITEMMASK_DIB : 0);
    info.path = const_cast<LPSTR>(path);
    info.imageType = kAlbumImageType;
    GetFileInformationByHandle(handle, &info.fileInfo);
    info.dibHeader = picture.header;
    info.dibBits = picture.bits;
    // Inserting at -1 appends, so the count taken beforehand is the new item's index: with 3 items
    // listed, the album becomes item 3.
    const int at = ItemCount(window);
    if (Control(window, OVM_INSERTITEM, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(&info))) {
      Control(window, OVM_SETITEMFLIP, at, first.flip & 3);
      Control(window, OVM_SETITEMROTATION, at, first.rotation);
      // The item's own filter wins over the album's, and a negative result becomes 0: item 0 with
      // album 2 gives 2, item -1 gives 0.
      const int filter = first.filter ? first.filter : static_cast<int>(header.filter);
      Control(window, OVM_SETITEMFILTER, at, filter < 0 ? 0 : filter);
      Control(window, OVM_RESETITEMTHUMB, at, 0);
    }
    // Freed whether or not the insert worked, so the control must not be left relying on these
    // pointers.
    if (picture.header) DIB_Free(picture.header, picture.bits);
  }
  if (file) kqFreeFileMem(file);
  CloseHandle(handle);
}

void ScanFolder(HWND window, const char* folder) {
  char pattern[MAX_PATH + 1];
  char base[MAX_PATH + 1];
  // Works on a copy, so that adjusting the folder leaves the shelf's stored string alone.
  lstrcpynA(base, folder, sizeof base);
  kqModifyFolder(base, 1);
  // The pattern takes in every name; AddAlbum sorts out the albums. Subfolders are skipped, as are
  // paths that cannot be joined.
  if (!ShelfJoinPath(pattern, sizeof pattern, base, "*.*")) return;
  WIN32_FIND_DATAA found;
  HANDLE search = FindFirstFileA(pattern, &found);
  if (search == INVALID_HANDLE_VALUE) return;
  do {
    char path[MAX_PATH + 1];
    if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) &&
        ShelfJoinPath(path, sizeof path, base, found.cFileName))
      AddAlbum(window, path);
  } while (FindNextFileA(search, &found));
  FindClose(search);
}

// Focuses the item of selectPath; false when it is not listed.
bool SelectPath(HWND window, ShelfListData* d) {
  if (!d->selectPath[0]) return false;
  char path[MAX_PATH + 1];
  for (int i = 1; i < ItemCount(window); ++i) {
    if (ItemPath(window, i, path) && lstrcmpiA(path, d->selectPath) == 0) {
      Control(window, OVM_SETFOCUSITEM, i, MAKELONG(1, 0));
      Control(window, OVM_SCROLLTOITEM, i, 0x10030);
      return true;
    }
  }
  return false;
}

// Brings the list in line with the folders and the disk. Before the first paint it does nothing
// and returns 0. A plain refresh removes an entry only when its file is gone, so albums of a
// folder no longer set stay until a reload.
LRESULT Scan(HWND window, ShelfListData* d, bool reload) {
  if (!d->painted) return 0;
  bool firstScan = !d->scanned;
  if (reload) {
    // Must come before the deletion, which takes the selection with it; SelectPath restores it
    // after the scan.
    GetSelAlbum(window, d->selectPath);
    Control(window, OVM_DELETEITEMS, static_cast<WPARAM>(-1), 0);
    firstScan = true;
  }
  if (ItemCount(window) == 0) InsertNewAlbumCell(window);
  char path[MAX_PATH + 1];
  // Runs backwards because a deletion shifts the later items down; cell 0 is kept.
  for (int i = ItemCount(window) - 1; i >= 1; --i)
    if (!ItemPath(window, i, path) || kqFileExist(path) != 1)
      Control(window, OVM_DELETEITEMS, i, 1);
  for (int f = 0; f < d->count; ++f) ScanFolder(window, d->folders[f]);
  d->scanned = 1;
  // Skipped on later plain refreshes, so they do not pull the focus back to an old path.
  if (firstScan) SelectPath(window, d);
  if (Control(window, OVM_GETFOCUSITEM, 0, 0) < 0) Control(window, OVM_SETFOCUSITEM, 0, 0);
  return 1;
}

// Returns 1 only when the list was replaced; 0 means unchanged, bad arguments or no memory. The
// same folders in another order count as a change. It does not scan, so the caller must ask for
// that.
LRESULT SetFolders(ShelfListData* d, int count, char** paths) {
  if (count < 0 || (count && !paths)) return 0;
  bool same = count == d->count;
  for (int i = 0; same && i < count; ++i) same = lstrcmpiA(paths[i], d->folders[i]) == 0;
  if (same) return 0;
  // The old list is dropped and the fields cleared first, so a failed allocation below leaves a
  // valid empty list.
  ShelfFreeFolders(d->count, d->folders);
  d->count = 0;
  d->folders = nullptr;
  char** copies = nullptr;
  if (count && !kqAlloc(nullptr, count * static_cast<int>(sizeof(char*)), &copies)) return 0;
  for (int i = 0; i < count; ++i) {
    const int size = lstrlenA(paths[i]) + 1;
    if (!kqAlloc(nullptr, size, &copies[i])) {
      // Frees just the copies made so far: a failure at i = 2 frees entries 0 and 1 and the array.
      ShelfFreeFolders(i, copies);
      return 0;
    }
    memcpy(copies[i], paths[i], size);
  }
  d->count = count;
  d->folders = copies;
  return 1;
}

// Owns the drop handle until a command is chosen. Each other way out calls DragFinish; a chosen
// command hands the handle to the owner.
void DropMenu(HWND window, ShelfListData* d, HDROP drop) {
  if (DragQueryFileA(drop, 0xFFFFFFFF, nullptr, 0) == 0) {
    DragFinish(drop);
    return;
  }
  HWND top = kqGetOverlappedWindow(window);
  SetForegroundWindow(top);
  UpdateWindow(top);
  // cursor stays in screen coordinates for the menu, while client is converted to view coordinates
  // for the hit test.
  POINT cursor, client;
  GetCursorPos(&cursor);
  client = cursor;
  ScreenToClient(window, &client);
  Control(window, OVM_CLIENTTOVIEW, 1, reinterpret_cast<LPARAM>(&client));
  RECT view;
  Control(window, OVM_GETVIEWRECT, 0, reinterpret_cast<LPARAM>(&view));
  Control(window, OVM_CLIENTTOVIEW, 2, reinterpret_cast<LPARAM>(&view));
  if (PtInRect(&view, client)) {
    const int hit =
        static_cast<int>(Control(window, OVM_HITTEST, 0x10001, reinterpret_cast<LPARAM>(&client)));
    // Focuses the item under the drop, so the menu's command for the selected album applies to it.
    if (hit >= 0 && hit < ItemCount(window)) Control(window, OVM_SETFOCUSITEM, hit, MAKELONG(1, 0));
  }
  HMENU menu = kqImageOV_LoadMenu(window, g_shelf.instance, MAKEINTRESOURCEA(IDR_SHELF_DROPMENU));
  int chosen = 0;
  if (menu) {
    const int focus = static_cast<int>(Control(window, OVM_GETFOCUSITEM, 0, 0));
    // Neither the new-album cell nor a missing focus can receive files as an existing album.
    if (focus <= 0 || focus >= ItemCount(window))
      EnableMenuItem(GetSubMenu(menu, 0), IDC_SHELF_DROPSELECTED,
                     MF_BYCOMMAND | MF_DISABLED | MF_GRAYED);
    SetMenuDefaultItem(GetSubMenu(menu, 0), static_cast<UINT>(d->dropCommand), FALSE);
    chosen = kqTrackPopupMenu(GetSubMenu(menu, 0), cursor.x, cursor.y, window);
    kqImageOV_DestroyMenu(menu);
  }
  if (chosen > 0) {
    d->dropCommand = chosen;
    kqSendOwner(window, WM_COMMAND, static_cast<WPARAM>(chosen), reinterpret_cast<LPARAM>(drop));
  } else {
    DragFinish(drop);
  }
}

// Deleting is allowed only when the first selected item is an album, not cell 0. A menu in lParam
// is optional and is updated to match.
LRESULT QueryCommand(HWND window, WPARAM wParam, LPARAM lParam) {
  const int first = FirstSelected(window);
  const bool allowed = first > 0;
  if (HMENU menu = reinterpret_cast<HMENU>(lParam))
    EnableMenuItem(menu, IDC_SHELF_DELETE,
                   MF_BYCOMMAND | (allowed ? MF_ENABLED : MF_DISABLED | MF_GRAYED));
  return allowed;
}

}  // namespace

// Entries past count are not touched, which lets SetFolders release a half-filled array.
void ShelfFreeFolders(int count, char** folders) {
  if (!folders) return;
  for (int i = 0; i < count; ++i) kqFree(folders[i]);
  kqFree(folders);
}

LRESULT CALLBACK ShelfListProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  ShelfListData* d = Data(window);
  switch (message) {
    case WM_CREATE: {
      if (!kqAlloc(window, sizeof(ShelfListData), &d) || !d) return -1;
      // Stored before the control sees WM_CREATE, so messages sent during creation already find
      // the state. Only dropCommand is set below; the other fields rely on kqAlloc returning
      // zeroed memory.
      SetWindowLongPtrA(window, sizeof(LONG_PTR), reinterpret_cast<LONG_PTR>(d));
      const LRESULT created = Control(window, message, wParam, lParam);
      if (created == -1) return -1;
      d->dropCommand = IDC_SHELF_DROPNEW;
      Control(window, OVM_SETDBLCLKCMD, IDM_OPENITEM, 0);
      return created;
    }
    case WM_DESTROY: {
      // The control goes first, while the state still exists. Clearing the slot afterwards sends
      // later messages straight to the control.
      const LRESULT result = Control(window, message, wParam, lParam);
      if (d) {
        ShelfFreeFolders(d->count, d->folders);
        kqFree(d);
        SetWindowLongPtrA(window, sizeof(LONG_PTR), 0);
      }
      return result;
    }
  }
  if (!d) return Control(window, message, wParam, lParam);
  switch (message) {
    case WM_PAINT: {
      // Posted, not sent: Scan refuses to run until painted is set below, so a direct call here
      // would do nothing.
      if (!d->painted) PostMessageA(window, PSM_REFRESH, 0, 0);
      const LRESULT result = Control(window, message, wParam, lParam);
      d->painted = 1;
      return result;
    }
    case WM_KEYDOWN:
      if (wParam == VK_DELETE) {
        if (!Control(window, OVM_GETBUSY, 0, 0) &&
            SendMessageA(window, OVM_QUERYCOMMAND, IDC_SHELF_DELETE, 0) > 0)
          kqSendOwner(window, WM_COMMAND, IDC_SHELF_DELETE, 0);
        return 0;
      }
      break;
    case WM_DROPFILES:
      DropMenu(window, d, reinterpret_cast<HDROP>(wParam));
      return 0;
    case OVM_OPENALBUM:
    case OVM_OPENALBUMMEMORY: {
      const LRESULT result = Control(window, message, wParam, lParam);
      // Leaves no items at all, so the next Scan puts the new-album cell back before adding
      // albums.
      Control(window, OVM_DELETEITEMS, static_cast<WPARAM>(-1), 0);
      return result;
    }
    case OVM_QUERYCOMMAND:
      if (wParam == IDC_SHELF_DELETE) return QueryCommand(window, wParam, lParam);
      break;
    case OVM_EDITITEMTEXT: {
      if (LOWORD(wParam) == 0) return 0;
      const LONG style = GetWindowLongA(window, GWL_STYLE);
      // The read-only style is lifted just for this call. The style is read again afterwards, so
      // other bits changed meanwhile survive, and the flag returns only if it was set before.
      SetWindowLongA(window, GWL_STYLE, style & ~OVS_READONLY);
      const LRESULT result = Control(window, message, wParam, lParam);
      SetWindowLongA(window, GWL_STYLE, GetWindowLongA(window, GWL_STYLE) | (style & OVS_READONLY));
      return result;
    }
    case OVM_SETIMAGELISTS: {
      HMENU menu = reinterpret_cast<HMENU>(wParam);
      auto* lists = reinterpret_cast<HIMAGELIST*>(lParam);
      if (!menu || !lists || !lists[0] || !lists[1]) return 0;
      // These sizes stand if the image list cannot give its own.
      int cx = 16, cy = 16;
      ImageList_GetIconSize(lists[0], &cx, &cy);
      SIZE size{cx, cy};
      const MenuOwnerDrawDesc items[5] = {{lists[0], 1, 1060, nullptr},
                                          {lists[0], 34, IDC_SHELF_RELOAD, nullptr},
                                          {lists[0], 3, 13, nullptr},
                                          {lists[1], 2, IDC_SHELF_PASTE, nullptr},
                                          {lists[1], 5, IDC_SHELF_DELETE, nullptr}};
      return kqSetMenuOwnerDraw(menu, 5, items, &size);
    }
    case PSM_SETFOLDERS:
      return SetFolders(d, static_cast<int>(wParam), reinterpret_cast<char**>(lParam));
    case PSM_REFRESH:
      return Scan(window, d, false);
    case PSM_RELOAD:
      return Scan(window, d, true);
    case PSM_GETFOLDERCOUNT:
      return d->count;
    case PSM_GETFOLDER: {
      const int index = static_cast<int>(wParam);
      // An index out of range or an empty folder name gives 0; otherwise the result is the full
      // length with its terminator, even if the copy was cut. A null lParam just asks for the
      // size.
      if (index < 0 || index >= d->count || !d->folders[index][0]) return 0;
      if (lParam) lstrcpynA(reinterpret_cast<LPSTR>(lParam), d->folders[index], MAX_PATH + 1);
      return lstrlenA(d->folders[index]) + 1;
    }
    case PSM_GETSELALBUM:
      return GetSelAlbum(window, reinterpret_cast<LPSTR>(lParam));
    case PSM_SELECTALBUM:
      lstrcpynA(d->selectPath, lParam ? reinterpret_cast<LPCSTR>(lParam) : "",
                sizeof d->selectPath);
      // Before the first scan the path is merely remembered, and Scan applies it. Afterwards an
      // unlisted or empty path moves the focus to the new-album cell.
      if (d->scanned && !SelectPath(window, d))
        Control(window, OVM_SETFOCUSITEM, 0, MAKELONG(1, 0));
      return 1;
  }
  return Control(window, message, wParam, lParam);
}
