// The album shelf's main window (class kqAlbumShelf): start-up, the design set, the layout of
// the panel above the album list, and the settings kept in albumwindow.INI.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "appcore.h"
#include "basekit.h"
#include "module_folder.h"
#include "shelf.h"
#include "shelfskin.h"
#include "splashkit.h"
#include "thumbgrid.h"
#include "uikit.h"

namespace {

constexpr char kAppPathsKey[] =
    "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\albumapp.EXE";
constexpr char kIniName[] = "albumwindow.INI";
constexpr char kLauncher[] = "LAUNCHER";
constexpr DWORD kListStyle = WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN | 0x20A8;

// Registered in Create. It is 0 until then and when registration fails, so ShelfMainProc tests it
// for nonzero before comparing; otherwise message 0 would pass as a wheel message.
UINT g_wheelMessage;

// The pointer sits in the window's extra bytes at offset 0. It is null before Create stores it and
// after WM_DESTROY clears it; ShelfMainProc then hands messages to DefWindowProcA.
ShelfWindowData* Data(HWND window) {
  return reinterpret_cast<ShelfWindowData*>(GetWindowLongPtrA(window, 0));
}

// Both dimensions must reach the limit: 1024x768 counts as large, 1280x720 does not. Create picks
// the default design set by this.
bool LargeScreen() {
  return GetSystemMetrics(SM_CXSCREEN) >= 1024 && GetSystemMetrics(SM_CYSCREEN) >= 768;
}

// The name is appended without a separator, so installFolder must end with a backslash. A path
// that does not fit gives an empty string.
std::string InstallFile(const char* name) {
  char path[MAX_PATH + 1];
  return ShelfJoinPath(path, sizeof path, g_shelf.installFolder, name) ? path : "";
}

// Where a file or folder really is, as people are shown it: the install folder's writable parts
// (ALBUM...) live in the user's data folder. Any other path stays as it is.
std::string RealLocation(const std::string& path) {
  // The path is turned into its Linux form, compared with the data folder and, if it lies below
  // that folder, turned back into a Windows path. Any failed or truncated conversion returns the
  // input unchanged, so callers always get a usable string.
  std::vector<char> linux(4096), data(4096);
  char suite[MAX_PATH + 1];
  const DWORD n = PfToLinuxPath(path.c_str(), linux.data(), static_cast<DWORD>(linux.size()));
  const DWORD d = PfGetDataFolder(data.data(), static_cast<DWORD>(data.size()));
  // The character after the prefix must be a slash, so that only whole folder names match. With
  // the data folder /home/u/data (d = 12), /home/u/data/ALBUM matches, but /home/u/database has
  // 'b' at index 12 and stays as it is. The data folder itself, which ends there, is also left
  // alone.
  if (n == 0 || n >= linux.size() || d == 0 || d >= data.size() ||
      std::strncmp(linux.data(), data.data(), d) != 0 || linux[d] != '/')
    return path;
  const DWORD m = PfFromLinuxPath(linux.data(), suite, sizeof suite);
  if (m == 0 || m >= sizeof suite - 1) return path;
  std::string real(suite, m);
  // A trailing backslash lost in the conversion is put back, so that a folder path stored in that
  // form can still have a file name appended to it.
  if (!path.empty() && path.back() == '\\' && real.back() != '\\') real += '\\';
  return real;
}

// Values longer than MAX_PATH characters are cut. The fallback is returned when the key is absent,
// not when it is present but empty.
std::string ReadIni(const char* section, const char* key, const char* fallback) {
  char value[MAX_PATH + 1];
  GetPrivateProfileStringA(section, key, fallback, value, sizeof value, g_shelf.iniPath);
  return value;
}

// A null value deletes the key; SaveState uses this to remove outdated folder entries.
bool WriteIni(const char* section, const char* key, const char* value) {
  return WritePrivateProfileStringA(section, key, value, g_shelf.iniPath) != FALSE;
}

// The flag is added to the view flags already set, so the others survive. ApplyDesignSet calls
// this again after the list has taken over a new design.
void SetListLabels(HWND list) {
  kqSendMsg(list, OVM_SETVIEWFLAGS, kqSendMsg(list, OVM_GETVIEWFLAGS, 0, 0) | 0x20000, 0);
  kqSendMsg(list, OVM_SETLABELCONTENT, 0, 0x10005);
  kqSendMsg(list, OVM_SETLABELCONTENT, 1, 0x20000);
}

// Converts a wanted client size into the window's full size using its present styles, without a
// menu. With a border of 1 pixel on each side, 200x100 becomes 202x102.
SIZE OuterSize(HWND window, int width, int height) {
  RECT r{0, 0, width, height};
  AdjustWindowRectEx(&r, static_cast<DWORD>(GetWindowLongA(window, GWL_STYLE)), FALSE,
                     static_cast<DWORD>(GetWindowLongA(window, GWL_EXSTYLE)));
  return SIZE{r.right - r.left, r.bottom - r.top};
}

// The design set's library; whether it carries ALBRES_IsEnable accepting the screen and the
// album design, which the list takes over.
bool ApplyDesignSet(HWND window, ShelfWindowData* d, WPARAM wParam, LPCSTR path) {
  // The path is checked before loading, because LoadLibraryA already runs the library's start-up
  // code.
  if (!path || !ShelfDesignSetAllowed(path)) return false;
  HMODULE library = LoadLibraryA(path);
  if (!library) return false;
  auto enable = reinterpret_cast<ALBRES_ISENABLE_PROC>(GetProcAddress(library, "ALBRES_IsEnable"));
  char name[ALBRES_NAME_SIZE] = {};
  HRSRC design = nullptr;
  // A library without the export, one that refuses this screen size and one without the design
  // resource all leave design null. The library is then released and the present design stays
  // untouched.
  if (enable && enable(GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN), name))
    design = FindResourceA(library, "OVERVIEWDESIGN", RT_RCDATA);
  if (!design) {
    FreeLibrary(library);
    return false;
  }
  // The resource bytes belong to the loaded library. They go to the list with SendMessageA, which
  // returns only after the list has handled them, and FreeLibrary must stay behind that call.
  const void* bytes = LockResource(LoadResource(library, design));
  SendMessageA(d->list, OVM_OPENALBUMMEMORY, SizeofResource(library, design),
               reinterpret_cast<LPARAM>(bytes));
  SetListLabels(d->list);
  FreeLibrary(library);
  SendMessageA(d->panel, PSM_SETDESIGNSET, wParam, reinterpret_cast<LPARAM>(path));
  SIZE size{};
  // If the panel reports no design size, the earlier panel and window sizes remain in force.
  if (SendMessageA(d->panel, PSM_GETDESIGNSIZE, 0, reinterpret_cast<LPARAM>(&size))) {
    const SIZE panel = OuterSize(d->panel, size.cx, size.cy);
    d->panelWidth = panel.cx;
    d->panelHeight = panel.cy;
    RECT cell{}, margins{};
    INT gap[2] = {};
    kqSendMsg(d->list, OVM_GETCELLFRAMERECT, 0, reinterpret_cast<LPARAM>(&cell));
    kqSendMsg(d->list, OVM_GETCELLGAP, 0, reinterpret_cast<LPARAM>(gap));
    kqSendMsg(d->list, OVM_GETMARGINS, 0, reinterpret_cast<LPARAM>(&margins));
    // The list is made tall enough for two rows of cells with one gap between them. With margins
    // of 4 and 4, cells 100 high and a gap of 6, that is 4 + 200 + 6 + 4 = 214 pixels of client
    // height.
    const int listClient = margins.top + 2 * (cell.bottom - cell.top) + gap[1] + margins.bottom;
    const SIZE list = OuterSize(d->list, d->panelWidth, listClient);
    const SIZE outer = OuterSize(window, d->panelWidth, d->panelHeight + list.cy);
    // The new limit has to be stored before SetWindowPos: the WM_WINDOWPOSCHANGING handler cuts
    // any width above fixedWidth, so a wider design would otherwise be held to the width of the
    // previous one.
    d->fixedWidth = outer.cx;
    d->designHeight = outer.cy;
    SetWindowPos(window, nullptr, 0, 0, outer.cx, outer.cy, SWP_NOMOVE | SWP_NOZORDER);
  }
  SendMessageA(d->list, PSM_RELOAD, 0, 0);
  return true;
}

// The album folders of the ini: FolderCount (below -1 read as -1; -1 the default folders),
// read from the Folder%d keys that the section holds, empty ones dropped.
std::vector<std::string> ReadFolders() {
  std::vector<std::string> folders;
  // A missing FolderCount and one of -5 both end as -1 and give the default folders. A count of 0
  // is valid and gives an empty list.
  int count =
      static_cast<int>(GetPrivateProfileIntA(kLauncher, "FolderCount", -1, g_shelf.iniPath));
  if (count < -1) count = -1;
  if (count == -1) {
    folders.push_back(RealLocation(InstallFile("ALBUM")));
    const std::string samples = InstallFile("SAMPLES");
    std::vector<char> probe(samples.begin(), samples.end());
    probe.push_back(0);
    if (kqFileExist(probe.data()) == 2) folders.push_back(samples);
    return folders;
  }
  std::vector<char> keys(32768);
  // With a null key name the call returns all key names of the section, each ended by a zero, with
  // one more zero after the last.
  const DWORD length = GetPrivateProfileStringA(kLauncher, nullptr, "", keys.data(),
                                                static_cast<DWORD>(keys.size()), g_shelf.iniPath);
  int present = 0;
  // Counts every key of the section, not just the folder keys, so it serves only as an upper
  // bound. With 7 keys present, a damaged FolderCount of 2000000000 still costs at most 7 reads.
  for (DWORD at = 0; at < length && keys[at]; at += static_cast<DWORD>(strlen(&keys[at])) + 1)
    ++present;
  for (int i = 0; i < count && i < present; ++i) {
    char key[32];
    std::snprintf(key, sizeof key, "Folder%d", i);
    std::string folder = ReadIni(kLauncher, key, "");
    if (!folder.empty()) folders.push_back(RealLocation(folder));
  }
  return folders;
}

// Runs for WM_CREATE; returning -1 makes CreateWindowExA fail in ShelfStart. The folders and ini
// values are prepared before the child windows exist, and the saved state is sent to the children
// once both are there.
LRESULT Create(HWND window) {
  g_wheelMessage = RegisterWindowMessageA("MSWHEEL_ROLLMSG");
  ShelfWindowData* d = nullptr;
  if (!kqAlloc(window, sizeof(ShelfWindowData), &d) || !d) return -1;
  // Must come before the child windows and the PSM_SETDESIGNSET message below: ShelfMainProc finds
  // the record through this slot and would pass that message to DefWindowProcA without it.
  SetWindowLongPtrA(window, 0, reinterpret_cast<LONG_PTR>(d));
  d->palette = IPI_GetPalette();
  CreateDirectoryA(InstallFile("SYS").c_str(), nullptr);
  const std::string albums = RealLocation(InstallFile("ALBUM"));
  CreateDirectoryA(albums.c_str(), nullptr);
  WritePrivateProfileStringA("OVCTLENV", "InstallPath", g_shelf.installFolder, g_shelf.iniPath);
  for (const char* key : {"OpenFileName", "SaveFilePath"}) {
    const std::string stored = ReadIni("OVCTLENV", key, "");
    // An empty entry gets the album folder with a trailing backslash; a stored one is replaced by
    // its real location. The ini is written only if that changes the text.
    const std::string real = stored.empty() ? albums + "\\" : RealLocation(stored);
    if (real != stored) WriteIni("OVCTLENV", key, real.c_str());
  }
  d->panel = CreateWindowExA(0, SHELFMENU_CLASS, "", WS_CHILD | WS_VISIBLE, 0, 0, 0, 0, window,
                             reinterpret_cast<HMENU>(1), g_shelf.instance, nullptr);
  // The list is tried only if the panel exists, so the single test of d->list below covers both.
  // Its control id 2 is what ShelfMainProc looks for in WM_NOTIFY.
  d->list = d->panel
                ? CreateWindowExA(WS_EX_ACCEPTFILES, SHELFLIST_CLASS, "", kListStyle, 0, 0, 0, 0,
                                  window, reinterpret_cast<HMENU>(2), g_shelf.instance, nullptr)
                : nullptr;
  if (!d->list) return -1;
  const std::string fallback =
      LargeScreen() ? InstallFile("Plug\\shelfskinalt.dll") : "shelfskinsmall.dll";
  const std::string resource = ReadIni(kLauncher, "Resource", fallback.c_str());
  // If the stored design set is refused or cannot be loaded, the standard one for the screen size
  // is tried. A second failure is not fatal; the window then has no design size.
  if (!SendMessageA(window, PSM_SETDESIGNSET, 0, reinterpret_cast<LPARAM>(resource.c_str())))
    SendMessageA(
        window, PSM_SETDESIGNSET, 0,
        reinterpret_cast<LPARAM>(LargeScreen() ? "shelfskinlarge.dll" : "shelfskinsmall.dll"));
  // Only the first character counts, and a missing entry reads as "1". Any other character, or an
  // empty value, selects type 0.
  const std::string albumType = ReadIni(kLauncher, "AlbumType", "1").substr(0, 1);
  const std::string selectFile = ReadIni(kLauncher, "SelectFile", "");
  std::vector<std::string> folders = ReadFolders();
  // The pointers refer to the strings in folders, which must neither change nor go out of scope
  // until the message below has returned.
  std::vector<char*> pointers;
  for (std::string& folder : folders) pointers.push_back(folder.data());
  SendMessageA(d->list, PSM_SETFOLDERS, pointers.size(), reinterpret_cast<LPARAM>(pointers.data()));
  SendMessageA(d->panel, PSM_SETALBUMTYPE, albumType == "1" ? 1 : 0, 0);
  SendMessageA(d->list, PSM_SELECTALBUM, 0, reinterpret_cast<LPARAM>(selectFile.c_str()));
  SetListLabels(d->list);
  SendMessageA(d->panel, PSM_SETPALETTE, 0, reinterpret_cast<LPARAM>(d->palette));
  kqSendMsg(d->list, OVM_SETPALETTE, 0, reinterpret_cast<LPARAM>(d->palette));
  return 0;
}

// The panel gets its design height at the top and the list the rest. With a panel height of 180, a
// client height of 500 leaves 320 for the list; a client height of 100 gives the panel all 100 and
// the list 0.
void Layout(HWND window, ShelfWindowData* d) {
  RECT client;
  GetClientRect(window, &client);
  const int panelHeight = std::min<int>(client.bottom, d->panelHeight);
  MoveWindow(d->panel, 0, 0, client.right, panelHeight, TRUE);
  MoveWindow(d->list, 0, panelHeight, client.right,
             std::max(0, static_cast<int>(client.bottom) - panelHeight), TRUE);
}

LRESULT Sizing(HWND window, ShelfWindowData* d, WPARAM edge, RECT* r) {
  // A fixedWidth of 0 means no design has set a width, so nothing is limited. Narrower windows are
  // allowed; only the upper bound is enforced.
  if (!d->fixedWidth || r->right - r->left <= d->fixedWidth)
    return DefWindowProcA(window, WM_SIZING, edge, reinterpret_cast<LPARAM>(r));
  if (edge == WMSZ_LEFT || edge == WMSZ_TOPLEFT || edge == WMSZ_BOTTOMLEFT)
    r->right = r->left + d->fixedWidth;
  else
    r->left = r->right - d->fixedWidth;
  return 1;
}

// Answers false also when another program holds the clipboard open. The drop handle belongs to the
// clipboard, so it is not released here, and the clipboard is closed on every path after it was
// opened.
bool HasFiles() {
  if (!IsClipboardFormatAvailable(CF_HDROP) || !OpenClipboard(nullptr)) return false;
  HDROP drop = reinterpret_cast<HDROP>(GetClipboardData(CF_HDROP));
  const bool files = drop && DragQueryFileA(drop, 0xFFFFFFFF, nullptr, 0) > 0;
  CloseClipboard();
  return files;
}

LRESULT Notify(HWND window, ShelfWindowData* d, NMHDR* header) {
  if (!header || header->hwndFrom != d->list) return 0;
  switch (header->code) {
    case OVN_FOCUSCHANGED:
    case OVN_SELCHANGED:
    case OVN_COUNTCHANGED:
      SendMessageA(d->panel, PSM_UPDATESTATE, 0, 0);
      return 0;
    case OVN_OPENITEM:  // the open mode follows the header
      if (reinterpret_cast<const OverviewNotify*>(header)->data[0] == 1)
        SendMessageA(window, WM_COMMAND, IDC_SHELF_OPEN, 0);
      return 1;
    case OVN_CONTEXTMENU: {  // data: last command, drag menu, menu, submenu position
      auto* note = reinterpret_cast<OverviewNotify*>(header);
      // A nonzero value marks the drag menu, which is left to the list control; only the ordinary
      // context menu is supplied here.
      if (note->data[1] != 0) return 0;
      HMENU menu =
          kqImageOV_LoadMenu(d->list, g_shelf.instance, MAKEINTRESOURCEA(IDR_SHELF_LISTMENU));
      if (!menu) return 0;
      HMENU popup = GetSubMenu(menu, 0);
      if (!HasFiles()) EnableMenuItem(popup, IDC_SHELF_PASTE, MF_BYCOMMAND | MF_GRAYED);
      if (kqSendMsg(d->list, OVM_GETSELITEMS, 0, 0) == 0)
        EnableMenuItem(popup, IDC_SHELF_DELETE, MF_BYCOMMAND | MF_GRAYED);
      // The handle travels through a 32-bit field. Windows handles keep their meaning in 32 bits,
      // and the cast through INT_PTR in OVN_MENUCOMMAND extends it back to full width.
      note->data[2] = static_cast<INT>(reinterpret_cast<INT_PTR>(menu));
      note->data[3] = 0;
      return 0;
    }
    case OVN_MENUCOMMAND: {  // data: command, drag menu, the menu given above
      auto* note = reinterpret_cast<OverviewNotify*>(header);
      if (note->data[1] != 0) return 0;
      // The menu loaded for OVN_CONTEXTMENU is released here, before the command is looked at, so
      // it is freed for commands this window does not handle too.
      if (note->data[2])
        kqImageOV_DestroyMenu(reinterpret_cast<HMENU>(static_cast<INT_PTR>(note->data[2])));
      const int command = note->data[0];
      // The range test depends on the numeric order of the command ids: a new id between these two
      // is forwarded to ShelfCommand as well. Returning 0 leaves the command to the list control.
      if ((command >= IDC_SHELF_FOLDERS && command <= IDC_SHELF_SETTINGS) ||
          command == IDC_SHELF_CLOSEALL) {
        SendMessageA(window, WM_COMMAND, static_cast<WPARAM>(command), 0);
        return 1;
      }
      return 0;
    }
  }
  return 0;
}

// Brings every frame whose title begins with the text forward; the last one found, or 0.
LRESULT ShowFrames(WPARAM wParam, LPCSTR text) {
  if (!text) return 0;
  // Kind 1 takes frames with style bit 0x8000, kind 2 those without it, other values take both.
  // The callers in commands.cpp pass albumType + 1, so album type 0 asks for kind 1. View 1 skips
  // read-only frames, view 2 takes only those, and 0 takes both.
  const int kind = LOWORD(wParam), view = HIWORD(wParam);
  const int length = lstrlenA(text);
  HWND last = nullptr, frame = nullptr;
  while ((frame = FindWindowExA(nullptr, frame, FRAME_CLASS, nullptr)) != nullptr) {
    const LONG style = GetWindowLongA(frame, GWL_STYLE);
    if ((kind == 1 && !(style & 0x8000)) || (kind == 2 && (style & 0x8000))) continue;
    if (view == 1 || view == 2) {
      HWND linked = reinterpret_cast<HWND>(SendMessageA(frame, OVM_GETLINKEDVIEW, 0, 0));
      // A frame without a linked view counts as not read-only, so it passes view 1 and is skipped
      // by view 2.
      const bool readOnly = linked && (GetWindowLongA(linked, GWL_STYLE) & OVS_READONLY);
      if ((view == 1 && readOnly) || (view == 2 && !readOnly)) continue;
    }
    char title[311];
    GetWindowTextA(frame, title, sizeof title);
    // The title is cut to the length of the text and compared without regard to case. An empty
    // text would match every frame, which is why OpenAlbum and RunFrameCommand check for a
    // selected album first.
    if (lstrlenA(title) < length) continue;
    title[length] = 0;
    if (lstrcmpiA(title, text) != 0) continue;
    // The first match is restored and brought to the foreground. Each later one is placed directly
    // behind the match before it without being activated, so the frames end up stacked in the
    // order found.
    if (!last) {
      ShowWindow(frame, IsIconic(frame) || IsZoomed(frame) ? SW_RESTORE : SW_SHOWNORMAL);
      SetForegroundWindow(frame);
    } else {
      SetWindowPos(frame, last, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOMOVE | SWP_NOACTIVATE);
      ShowWindow(frame, SW_SHOWNORMAL);
    }
    last = frame;
  }
  return reinterpret_cast<LRESULT>(last);
}

// Asks the panel and the list for their state by message, so it has to run while both still exist:
// WM_CLOSE calls it before DestroyWindow.
void SaveState(ShelfWindowData* d) {
  WriteIni(kLauncher, "AlbumType", SendMessageA(d->panel, PSM_GETALBUMTYPE, 0, 0) ? "1" : "0");
  char path[MAX_PATH + 1] = "";
  SendMessageA(d->list, PSM_GETSELALBUM, 0, reinterpret_cast<LPARAM>(path));
  WriteIni(kLauncher, "SelectFile", path);
  const int count = static_cast<int>(SendMessageA(d->list, PSM_GETFOLDERCOUNT, 0, 0));
  std::vector<char> keys(32768);
  const DWORD length = GetPrivateProfileStringA(kLauncher, nullptr, "", keys.data(),
                                                static_cast<DWORD>(keys.size()), g_shelf.iniPath);
  // The key names were copied into the buffer beforehand, so deleting keys does not disturb the
  // walk.
  for (DWORD at = 0; at < length && keys[at]; at += static_cast<DWORD>(strlen(&keys[at])) + 1) {
    int index = -1;
    char rest = 0;  // Folder%d keys beyond the new count go
    // The extra %c rejects names with something after the number: "Folder3" yields 1 field,
    // "Folder3x" yields 2 and "FolderCount" none. With a new count of 2, Folder3 is deleted and
    // Folder1 stays to be overwritten below.
    if (std::sscanf(&keys[at], "Folder%d%c", &index, &rest) == 1 && index >= count)
      WriteIni(kLauncher, std::string(&keys[at]).c_str(), nullptr);
  }
  char key[32];
  std::snprintf(key, sizeof key, "%d", count);
  WriteIni(kLauncher, "FolderCount", key);
  for (int i = 0; i < count; ++i) {
    std::snprintf(key, sizeof key, "Folder%d", i);
    // Cleared for every folder, so that a request the list does not answer writes an empty value,
    // which ReadFolders drops, and not the previous folder again.
    path[0] = 0;
    SendMessageA(d->list, PSM_GETFOLDER, i, reinterpret_cast<LPARAM>(path));
    WriteIni(kLauncher, key, path);
  }
  path[0] = 0;
  SendMessageA(d->panel, PSM_GETDESIGNSET, 0, reinterpret_cast<LPARAM>(path));
  WriteIni(kLauncher, "Resource", path);
}

}  // namespace

// Appends the name as it stands, so the folder must bring its own backslash. The ending zero must
// fit too: 9 + 5 characters need a size of 15. On failure out becomes an empty string if it has
// any room. memmove lets out and folder be the same buffer; name must not overlap out.
BOOL ShelfJoinPath(char* out, size_t size, const char* folder, const char* name) {
  const size_t a = strlen(folder), b = strlen(name);
  if (a + b + 1 > size) {
    if (size) out[0] = 0;
    return FALSE;
  }
  memmove(out, folder, a);
  memcpy(out + a, name, b + 1);
  return TRUE;
}

BOOL ShelfDesignSetAllowed(const char* path) {
  // Separators found by characters: a second byte 0x5C is none.
  if (!kqStrChr(path, '\\') && !kqStrChr(path, '/') && !kqStrChr(path, ':')) return TRUE;
  char full[MAX_PATH + 1];
  char* name = nullptr;
  // The full path resolves relative parts before the comparison: C:\APP\PLUG\..\X\a.dll is judged
  // by the folder C:\APP\X. A result too long for the buffer, or a path that ends in a folder and
  // has no file name, is refused.
  const DWORD length = GetFullPathNameA(path, sizeof full, full, &name);
  if (!length || length >= sizeof full || !name || name == full) return FALSE;
  // Cuts at the separator before the file name, so C:\APP\PLUG\a.dll leaves C:\APP\PLUG. The test
  // for name == full above keeps this index inside the buffer.
  name[-1] = 0;  // the folder alone
  char plug[MAX_PATH + 1], install[MAX_PATH + 1];
  lstrcpynA(install, g_shelf.installFolder, sizeof install);
  // The comparison needs the install folder without its trailing backslash, since the cut above
  // removed the one in full.
  kqModifyFolder(install, 2);
  return lstrcmpiA(full, install) == 0 ||
         (ShelfJoinPath(plug, sizeof plug, g_shelf.installFolder, "PLUG") &&
          lstrcmpiA(full, plug) == 0);
}

// WM_CREATE is handled first because the record does not exist yet. After that, two message ranges
// are passed straight to the panel or the list, and only what remains reaches the switch. A new
// PSM_ message whose number falls in one of these ranges never gets to a case of its own.
LRESULT CALLBACK ShelfMainProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_CREATE) return Create(window);
  ShelfWindowData* d = Data(window);
  if (!d) return DefWindowProcA(window, message, wParam, lParam);
  if ((message >= 0x5010 && message <= 0x501E && message != PSM_UPDATESTATE &&
       message != LoadDesignPoint))
    return SendMessageA(d->panel, message, wParam, lParam);
  if ((message >= PSM_SETFOLDERS && message <= PSM_GETSELALBUM) || message == PSM_RELOAD ||
      (g_wheelMessage && message == g_wheelMessage) || message == WM_MOUSEWHEEL)
    return d->list ? SendMessageA(d->list, message, wParam, lParam) : 0;
  switch (message) {
    case PSM_SHOWFRAMES:
      return ShowFrames(wParam, reinterpret_cast<LPCSTR>(lParam));
    case PSM_SETDESIGNSET:
      return ApplyDesignSet(window, d, wParam, reinterpret_cast<LPCSTR>(lParam));
    case PSM_GETDESIGNSET:
      return SendMessageA(d->panel, message, wParam, lParam);
    case SDM_GETCONTROL:
      return reinterpret_cast<LRESULT>(d->list);
    case WM_COMMAND:
      return ShelfCommand(window, message, wParam, lParam);
    case WM_NOTIFY:
      return wParam == 2 ? Notify(window, d, reinterpret_cast<NMHDR*>(lParam)) : 0;
    case WM_SIZE:
      Layout(window, d);
      return 0;
    case WM_SIZING:
      return Sizing(window, d, wParam, reinterpret_cast<RECT*>(lParam));
    // Sizing covers only dragging; this also limits maximising and SetWindowPos calls. With a
    // fixedWidth of 640, a requested width of 1024 becomes 640, and a maximised window is put at
    // the left screen edge. Returning here keeps DefWindowProcA from adjusting the size again.
    case WM_WINDOWPOSCHANGING: {
      auto* pos = reinterpret_cast<WINDOWPOS*>(lParam);
      RECT now;
      GetWindowRect(window, &now);
      if (d->fixedWidth && !(pos->flags & SWP_NOSIZE) && pos->cx > d->fixedWidth) {
        pos->cx = d->fixedWidth;
        if (IsZoomed(window)) pos->x = 0;
        return 0;
      }
      return DefWindowProcA(window, message, wParam, lParam);
    }
    case WM_QUERYNEWPALETTE:
      SendMessageA(d->panel, message, wParam, lParam);
      return SendMessageA(d->list, message, wParam, lParam);
    case WM_PALETTECHANGED:
      // A change caused by this window itself is not passed on; realising the palette again in
      // answer to it could go on without end.
      if (reinterpret_cast<HWND>(wParam) != window) {
        SendMessageA(d->panel, message, wParam, lParam);
        SendMessageA(d->list, message, wParam, lParam);
      }
      return 0;
    case WM_ACTIVATE:
      SendMessageA(d->panel, message, wParam, lParam);
      if (LOWORD(wParam) == WA_ACTIVE || LOWORD(wParam) == WA_CLICKACTIVE) {
        SetFocus(d->list);
        UpdateWindow(window);
        PostMessageA(d->list, PSM_REFRESH, 0, 0);
      }
      return 0;
    case WM_ACTIVATEAPP:
      return 0;
    case WM_WININICHANGE:
      if (wParam == 105) {
        kqGetWheelScrollLines(0);
        return 0;
      }
      break;
    case WM_CLOSE:
      SaveState(d);
      DestroyWindow(window);
      return 0;
    case WM_DESTROY:
      PostQuitMessage(0);
      IPI_ReleasePalette();
      // The record is freed while the child windows still exist, as they are destroyed after the
      // parent's WM_DESTROY. Clearing the slot makes messages that arrive from here on go to
      // DefWindowProcA without touching freed memory.
      kqFree(d);
      SetWindowLongPtrA(window, 0, 0);
      return 0;
  }
  return DefWindowProcA(window, message, wParam, lParam);
}

BOOL ShelfRegisterClasses(HINSTANCE instance) {
  WNDCLASSEXA main{};
  main.cbSize = sizeof main;
  main.style = CS_HREDRAW | CS_VREDRAW;
  main.lpfnWndProc = ShelfMainProc;
  // Room for the one record pointer that Data reads at offset 0.
  main.cbWndExtra = sizeof(LONG_PTR);
  main.hInstance = instance;
  main.hIcon = LoadIconA(instance, SHELF_CLASS);
  main.hIconSm = static_cast<HICON>(LoadImageA(instance, SHELF_CLASS, IMAGE_ICON, 16, 16, 0));
  main.hCursor = LoadCursorA(nullptr, IDC_ARROW);
  main.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
  main.lpszClassName = SHELF_CLASS;
  // The panel class is a copy of the main one, and the list class a copy of the panel's, so
  // settings made above carry over unless they are replaced. Both keep the extra bytes for a
  // pointer of their own.
  WNDCLASSEXA panel = main;
  panel.lpfnWndProc = ShelfPanelProc;
  panel.hIcon = panel.hIconSm = nullptr;
  panel.lpszClassName = SHELFMENU_CLASS;
  WNDCLASSEXA list = panel;
  list.style = CS_CLASSDC | CS_DBLCLKS | CS_HREDRAW | CS_VREDRAW;
  list.lpfnWndProc = ShelfListProc;
  list.cbWndExtra = 2 * sizeof(LONG_PTR);  // the control's record, then the list's
  list.lpszClassName = SHELFLIST_CLASS;
  if (!RegisterClassExA(&main) || !RegisterClassExA(&panel) || !RegisterClassExA(&list))
    return FALSE;
  // What other processes may send the main window: the messages without pointers.
  static const UINT kSafe[] = {PSM_SETALBUMTYPE,   PSM_GETALBUMTYPE, PSM_REFRESH,
                               PSM_GETFOLDERCOUNT, PSM_RELOAD,       SDM_GETCONTROL};
  for (UINT message : kSafe) PfAllowCrossProcessMessage(instance, SHELF_CLASS, message);
  return TRUE;
}

namespace {

// The album program's install folder from its App Paths entry; false when it is missing or empty.
bool ReadInstallFolder(char (&folder)[MAX_PATH + 1], DWORD* size) {
  HKEY key = nullptr;
  DWORD type = 0;
  *size = MAX_PATH;
  folder[0] = 0;
  // The size passed in is one less than the buffer, because a registry string may be stored
  // without its ending zero; ShelfStart adds the zero at the returned size.
  const bool read =
      RegOpenKeyExA(HKEY_LOCAL_MACHINE, kAppPathsKey, 0, KEY_READ, &key) == 0 &&
      RegQueryValueExA(key, "Path", nullptr, &type, reinterpret_cast<BYTE*>(folder), size) == 0;
  if (key) RegCloseKey(key);
  return read && folder[0];
}

// The first start on a desktop where no set-up ran: the shelf's own folder becomes the album
// program's install folder, as suitesetup writes it.
bool RegisterOwnFolder() {
  const std::string self = basekit::ModuleFolder(nullptr);
  return !self.empty() && IPI_RegInstallPath("albumapp.EXE", self.c_str()) == ERROR_SUCCESS;
}

}  // namespace

// Returns null when another shelf is already running, which is brought forward instead, and when
// any step of the start fails. The folder and ini path in g_shelf must be complete before the
// window is created, since Create reads both.
HWND ShelfStart(HINSTANCE instance, LPCSTR commandLine, int showCommand) {
  if (HWND running = FindWindowA(SHELF_CLASS, nullptr)) {
    SetForegroundWindow(running);
    return nullptr;
  }
  WNDCLASSA known{};
  if (!GetClassInfoA(instance, SHELF_CLASS, &known) && !ShelfRegisterClasses(instance))
    return nullptr;
  IPI_Initialize(0);
  g_shelf.instance = instance;
  char folder[MAX_PATH + 1] = "";
  DWORD size = 0;
  // The folder is read again after registering, so that folder and size always come from the
  // registry entry itself.
  if (!ReadInstallFolder(folder, &size) &&
      (!RegisterOwnFolder() || !ReadInstallFolder(folder, &size))) {
    MessageBoxA(nullptr,
                "The album program's install folder is not registered (App Paths\\albumapp.EXE, "
                "value Path) and could not be registered: run suitesetup.",
                SHELF_TITLE, MB_OK | MB_ICONSTOP);
    return nullptr;
  }
  // The size counts the ending zero if one was stored: C:\APP gives 7 with it and 6 without, and
  // either way the text ends correctly. The limit keeps the index within the buffer.
  folder[std::min<DWORD>(size, MAX_PATH)] = 0;
  kqModifyFolder(folder, 1);
  char sysCopy[MAX_PATH + 1];
  if (lstrlenA(folder) > MAX_PATH - 1 ||
      !ShelfJoinPath(g_shelf.installFolder, sizeof g_shelf.installFolder, folder, "") ||
      !ShelfJoinPath(g_shelf.iniPath, sizeof g_shelf.iniPath, folder, kIniName) ||
      !ShelfJoinPath(sysCopy, sizeof sysCopy, folder, "SYS\\albumwindow.INI"))
    return nullptr;
  // TRUE makes the copy fail if the ini already exists, so the SYS copy only supplies the first
  // settings and never overwrites saved ones. It must come before the window is created, because
  // Create reads and writes the ini.
  CopyFileA(sysCopy, g_shelf.iniPath, TRUE);
  // Created with no size and still hidden: a design set applied during WM_CREATE gives it its
  // size, and it is positioned and shown only below.
  HWND window = CreateWindowExA(0, SHELF_CLASS, SHELF_TITLE, WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN,
                                0, 0, 0, 0, nullptr, nullptr, instance, nullptr);
  if (!window) return nullptr;
  kqLayoutWindow(window, GetDesktopWindow(), 5, 0);
  char design[MAX_PATH + 1];
  if (SendMessageA(window, PSM_GETDESIGNSET, 0, reinterpret_cast<LPARAM>(design)))
    kqImageSplashResource(window, design, "SPLASHIMAGE", 2000, 500);
  ShowWindow(window, showCommand);
  UpdateWindow(window);
  return window;
}
