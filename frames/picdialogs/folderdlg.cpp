// The folder-with-thumbnails open dialog: the shell's folder browser rebuilt around its tree into
// a picture chooser with a three-by-three thumbnail grid of the chosen folder, the grid's
// toolbar, an image-type combo, a wildcard and a read-only box.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "appcore.h"
#include "basekit.h"
#include "picdialogs.h"
#include "thumbgrid.h"
#include "uikit.h"

namespace {

// kTree and kStatus are controls of the shell's own browser: the tree is looked up before Rebuild
// creates anything, and kStatus is not among kPlaces. The controls in kPlaces that the browser
// lacks are created by Rebuild.
constexpr int kGrid = 256, kToolbar = 257, kTypes = 270, kWildcardLabel = 305, kReadOnly = 265,
              kWildcardButton = 10, kTree = 14145, kText = 14146, kStatus = 14147;
constexpr char kDefaultTitle[] = "ﾌｧｲﾙを開く";
constexpr char kChooseText[] = "ﾌｧｲﾙを選択して下さい。";

// The controls the layout source places, with their help ids.
const struct {
  // The same id finds the model in the layout dialog and the control in the browser, so both must
  // use equal ids.
  int id, helpId;
} kPlaces[] = {{300, 1801},    {kTree, 1802},    {kText, 1803},          {kWildcardLabel, 1819},
               {kTypes, 1811}, {kGrid, 1804},    {kToolbar, 1812},       {kReadOnly, 1820},
               {IDOK, 1816},   {IDCANCEL, 1817}, {kWildcardButton, 1819}};

// State of one open dialog. It lives on the stack of kqImage_GetOpenFileNameEx and is valid only
// while SHBrowseForFolderA runs. grid is null until CreateGrid succeeds and again once EndWith has
// begun.
struct FolderDialogData {
  ImageFolderRequest* request;
  HWND grid;
  // Set at the first WM_PAINT, so that the starting folder is selected only once.
  BOOL painted;
  char folder[261];
  // Never empty once the dialog is open: an empty wildcard from the caller or from the wildcard
  // dialog becomes "*".
  std::string wildcard;
  HINSTANCE instance;  // picdialogs (the templates)
  int result;          // 1 after a choice that fits
  UINT wheelMessage, progressMessage;
};

// One dialog per process: the browser's own procedure and the tree class's procedure.
DLGPROC g_browserProc = nullptr;
// Kept from one dialog to the next; Initialize looks it up only while it is null.
WNDPROC g_treeClassProc = nullptr;
// Non-null only while the browser is open. It gives DialogProc its data and also blocks a second
// dialog.
FolderDialogData* g_data = nullptr;

// Looks up a function of thumbgrid by name at run time. The result is null when the library or the
// function is absent, so each caller tests it and then goes without the call.
template <typename Proc>
Proc GridProc(const char* name) {
  HMODULE grid = LoadLibraryA("thumbgrid");
  return grid ? reinterpret_cast<Proc>(GetProcAddress(grid, name)) : nullptr;
}

// folder may be null: callers pass that when the selection has no usable path or the grid reports
// no folder.
void BrowseFolder(HWND grid, const char* folder) {
  using Proc = int (*)(HWND, int, LPCSTR, int);
  if (auto browse = GridProc<Proc>("kqImageOverView_BrowseFolder")) browse(grid, 0, folder, 0);
}

// Gives the grid's browsing the image types to list. typeIndex is a position in the type combo,
// where 0 stands for all types and n for types[n - 1]. With three types, index 2 passes only
// types[1], while 0 or an index beyond 3 passes all three.
void RestrictTypes(FolderDialogData* d) {
  using Proc = int (*)(HWND, int, INT*, int);
  auto update = GridProc<Proc>("kqImageOverView_BrowseFolderUpdate");
  const ImageFolderRequest* r = d->request;
  if (update == nullptr) return;
  if (r->typeIndex > 0 && r->typeIndex <= r->typeCount)
    update(d->grid, 1, &r->types[r->typeIndex - 1], 0);
  else
    update(d->grid, r->typeCount, r->types, 0);
}

// Makes the same choice as RestrictTypes but by a message to the grid; CreateGrid uses it to set
// the types before any folder is browsed.
void SetTypes(FolderDialogData* d) {
  const ImageFolderRequest* r = d->request;
  if (r->typeIndex > 0 && r->typeIndex <= r->typeCount)
    SendMessageA(d->grid, OVM_SETIMAGETYPES, 1,
                 reinterpret_cast<LPARAM>(&r->types[r->typeIndex - 1]));
  else
    SendMessageA(d->grid, OVM_SETIMAGETYPES, r->typeCount, reinterpret_cast<LPARAM>(r->types));
}

void ShowWildcard(HWND dialog, const FolderDialogData* d) {
  const std::string text = "[ﾜｲﾙﾄﾞｶｰﾄﾞ: " + d->wildcard + "]";
  SetDlgItemTextA(dialog, kWildcardLabel, text.c_str());
}

// The grid's look: three columns and three rows with a label line under each cell.
void DesignGrid(HWND grid) {
  RECT client{};
  GetClientRect(grid, &client);
  const int W = client.right, H = client.bottom;
  // A client area of 340 by 320 with a 17-pixel scroll bar gives columns of (340 - 10 - 17) / 3 =
  // 104 and a height limit of (320 - 20 - 60) / 3 = 80, so cells are 80 square, thumbnails 50 and
  // the gap between columns 24. The lower bound of 31 keeps the thumbnail at least one pixel wide
  // after 15 is taken off each side.
  const int column = (W - 10 - GetSystemMetrics(SM_CXHSCROLL)) / 3;
  const int cell = std::max(31, std::min(column, (H - 10 - 10 - 3 * 20) / 3));
  OverviewDesign d{};
  d.size = OVERVIEWDESIGN_SIZE;
  d.viewFlags = 0x20300;
  d.cellsPerLine = 0;
  d.frameKind = 2;
  d.frameWidth = d.frameHeight = cell;
  d.frameImageRect = {15, 15, cell - 15, cell - 15};
  d.thumbWidth = d.thumbHeight = cell - 30;
  d.gapX = std::max(0, column - cell);
  d.gapY = 0;
  // The height left by three rows of cell and label is split between the second and fourth
  // margins, an odd pixel going to the fourth: 21 becomes 10 and 11.
  const int leftover = std::max(0, H - 3 * (cell + 20));
  d.margins = {10, leftover / 2, 0, leftover - leftover / 2};
  d.imageAreaColor = d.cellColor = GetSysColor(COLOR_WINDOW);
  d.attachedColor = GetSysColor(COLOR_INACTIVECAPTION);
  d.selFrameColor = 0xFF;
  d.selFrameWidth = 2;
  d.backColor = GetSysColor(COLOR_WINDOW);
  SendMessageA(grid, OVM_SETDESIGN, 0, reinterpret_cast<LPARAM>(&d));
}

HWND CreateGrid(HWND dialog, FolderDialogData* d) {
  // The two style values differ only in bit 8, which is set when a single picture is to be chosen.
  const DWORD style = 0x50018000 | (d->request->flags & OFN_ALLOWMULTISELECT ? 0x2862 : 0x286A);
  HWND grid = CreateWindowExA(WS_EX_CLIENTEDGE, "kqImageOverView", "", style, 0, 0, 10, 10, dialog,
                              reinterpret_cast<HMENU>(INT_PTR(kGrid)), nullptr, nullptr);
  if (grid == nullptr) return nullptr;
  d->grid = grid;
  // The value the first send returns goes back with bit 2 added, so the bits it reports are kept.
  LRESULT ex = SendMessageA(grid, OVM_SETEXSTYLE, 0, 0);
  SendMessageA(grid, OVM_SETEXSTYLE, WPARAM(ex | 2), 0);
  SetTypes(d);
  SendMessageA(grid, OVM_SETIMAGESPERFILE, 1, 0);
  SendMessageA(grid, OVM_SETDBLCLKCMD, 1024, 0);
  SendMessageA(grid, OVM_ENABLEESCAPE, 1, 0);
  SetWindowLongPtrA(grid, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(d));
  return grid;
}

// Places every control where the layout source has it, creating the missing ones.
void Rebuild(HWND dialog, FolderDialogData* d) {
  // The layout dialog has no procedure and serves only as a model to measure and copy from; it is
  // destroyed below. If it cannot be created, the browser keeps its own layout and there is no
  // grid.
  HWND source =
      CreateDialogParamA(d->instance, MAKEINTRESOURCE(IDD_FOLDERFILE), dialog, nullptr, 0);
  if (source == nullptr) return;
  HFONT font = reinterpret_cast<HFONT>(SendMessageA(dialog, WM_GETFONT, 0, 0));
  for (const auto& place : kPlaces) {
    HWND model = GetDlgItem(source, place.id);
    if (model == nullptr) continue;
    RECT r{};
    GetWindowRect(model, &r);
    // The rectangle is converted as two points, from the screen to the model's client area; the
    // same coordinates then serve in the browser's client area.
    MapWindowPoints(nullptr, source, reinterpret_cast<POINT*>(&r), 2);
    // The height of a drop-down combo includes its list, so the extra 400 pixels give the list
    // room to open.
    if (place.id == kTypes) r.bottom += 400;
    HWND control = GetDlgItem(dialog, place.id);
    if (control == nullptr) {
      if (place.id == kGrid) {
        control = CreateGrid(dialog, d);
      } else if (place.id == kToolbar) {
        control =
            CreateWindowExA(0, "kqImageOV_Toolbar", "", WS_CHILD | WS_VISIBLE, 0, 0, 10, 10, dialog,
                            reinterpret_cast<HMENU>(INT_PTR(kToolbar)), nullptr, nullptr);
      } else {
        // Other missing controls are copies of the model: same class, text and styles, under the
        // same id.
        char cls[64] = {}, text[128] = {};
        GetClassNameA(model, cls, sizeof cls);
        GetWindowTextA(model, text, sizeof text);
        control = CreateWindowExA(GetWindowLongA(model, GWL_EXSTYLE), cls, text,
                                  DWORD(GetWindowLongA(model, GWL_STYLE)), 0, 0, 10, 10, dialog,
                                  reinterpret_cast<HMENU>(INT_PTR(place.id)), nullptr, nullptr);
      }
    }
    if (control == nullptr) continue;
    SendMessageA(control, WM_SETFONT, reinterpret_cast<WPARAM>(font), 0);
    MoveWindow(control, r.left, r.top, r.right - r.left, r.bottom - r.top, TRUE);
    SetWindowContextHelpId(control, DWORD(place.helpId));
  }
  RECT window{}, client{};
  GetWindowRect(source, &window);
  GetClientRect(source, &client);
  // The browser takes over the model's outer size but stays where it is.
  SetWindowPos(dialog, nullptr, 0, 0, window.right - window.left, window.bottom - window.top,
               SWP_NOMOVE | SWP_NOZORDER);
  DestroyWindow(source);
  // Attached only after the loop, when both the toolbar and the grid have had their chance to be
  // created.
  if (HWND toolbar = GetDlgItem(dialog, kToolbar))
    SendMessageA(toolbar, OVTB_ATTACH, reinterpret_cast<WPARAM>(d->grid), 0);
  // The design is computed from the client area, so it must come after the grid has been moved to
  // its final size.
  if (d->grid) DesignGrid(d->grid);
}

// Calls thumbgrid's kqImageOV_SetHook with 0 whenever the tree gets the focus, then passes every
// message to the tree class's procedure.
LRESULT CALLBACK TreeProc(HWND tree, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_SETFOCUS) {
    using Proc = int (*)(int);
    if (auto hook = GridProc<Proc>("kqImageOV_SetHook")) hook(0);
  }
  return CallWindowProcA(g_treeClassProc, tree, message, wParam, lParam);
}

INT_PTR CALLBACK DialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

// Turns the browser into the picture chooser when it reports BFFM_INITIALIZED. Rebuild runs before
// the texts, check box and combo are set, because some of those controls exist only after it.
void Initialize(HWND dialog, FolderDialogData* d) {
  ImageFolderRequest* r = d->request;
  RegisterWindowMessageA("IPI_IsWindow");
  d->progressMessage = RegisterWindowMessageA("IPI_Progress");
  if (!(r->flags & OFN_SHOWHELP))
    SetWindowLongA(dialog, GWL_EXSTYLE, GetWindowLongA(dialog, GWL_EXSTYLE) & ~WS_EX_CONTEXTHELP);
  HWND tree = GetDlgItem(dialog, kTree);
  SetWindowLongA(tree, GWL_STYLE, GetWindowLongA(tree, GWL_STYLE) | TVS_SHOWSELALWAYS);
  for (int id : {IDOK, IDCANCEL})
    if (HWND b = GetDlgItem(dialog, id))
      SetWindowLongA(b, GWL_STYLE, GetWindowLongA(b, GWL_STYLE) & ~WS_TABSTOP);
  Rebuild(dialog, d);
  SetDlgItemTextA(dialog, kText, kChooseText);
  ShowWildcard(dialog, d);
  // A wildcard can be changed only when the caller supplied a buffer to receive it.
  EnableWindow(GetDlgItem(dialog, kWildcardButton), r->wildcard != nullptr);
  const char* title = r->title ? r->title : kDefaultTitle;
  SetWindowTextA(dialog, title);
  SetDlgItemTextA(dialog, kStatus, title);
  EnableWindow(GetDlgItem(dialog, kReadOnly), !(r->flags & OFN_HIDEREADONLY));
  CheckDlgButton(dialog, kReadOnly, r->flags & OFN_READONLY ? BST_CHECKED : BST_UNCHECKED);
  if (r->initialFolder && r->initialFolder[0]) {
    lstrcpynA(d->folder, r->initialFolder, sizeof d->folder);
  } else {
    GetCurrentDirectoryA(sizeof d->folder, d->folder);
  }
  kqModifyFolder(d->folder, 0);
  HWND combo = GetDlgItem(dialog, kTypes);
  // The entry for all types goes in first, so that combo positions agree with typeIndex.
  kqImage_AddImageTypeComboBox(combo, 0, IMGTYPE_NAME_WILDCARDALL);
  for (int i = 0; i < r->typeCount; ++i)
    kqImage_AddImageTypeComboBox(combo, r->types[i], IMGTYPE_NAME_WILDCARDALL);
  SendMessageA(combo, CB_SETCURSEL, r->typeIndex, 0);
  if (d->grid)
    SendMessageA(d->grid, OVM_SETFOLDERPATTERN, 0, reinterpret_cast<LPARAM>(d->wildcard.c_str()));
  // Sent before DialogProc is installed, so the browser's own procedure handles this one.
  SendMessageA(dialog, BFFM_ENABLEOK, 0, 0);
  g_browserProc = reinterpret_cast<DLGPROC>(
      SetWindowLongPtrA(dialog, DWLP_DLGPROC, reinterpret_cast<LONG_PTR>(&DialogProc)));
  char cls[51] = {};
  // The procedure comes from the class registration and not from the window, so any subclass
  // procedure on this tree is bypassed once TreeProc is in place.
  if (g_treeClassProc == nullptr && GetClassNameA(tree, cls, sizeof cls) > 0) {
    WNDCLASSA wc{};
    if (GetClassInfoA(nullptr, cls, &wc)) g_treeClassProc = wc.lpfnWndProc;
  }
  if (g_treeClassProc) SetWindowLongPtrA(tree, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&TreeProc));
  kqAdjustWindowPos(dialog);
}

// Only drive roots are checked further; any other non-empty path is accepted. For "d:\" the mask
// turns the letter into 'D', and bit 3 of the drive mask must be set.
bool ValidFolder(const char* path) {
  if (path[0] == '\0') return false;
  if (!(std::strlen(path) == 3 && path[1] == ':' && path[2] == '\\')) return true;
  const char letter = char(path[0] & ~0x20);
  return letter >= 'A' && letter <= 'Z' && (GetLogicalDrives() & (1u << (letter - 'A')));
}

int CALLBACK BrowseCallback(HWND dialog, UINT message, LPARAM lParam, LPARAM data) {
  auto* d = reinterpret_cast<FolderDialogData*>(data);
  if (message == BFFM_INITIALIZED) {
    Initialize(dialog, d);
  } else if (message == BFFM_SELCHANGED && d->grid) {
    char path[MAX_PATH] = {};
    const bool valid =
        SHGetPathFromIDListA(reinterpret_cast<LPCITEMIDLIST>(lParam), path) && ValidFolder(path);
    // OK is disabled before the new folder is browsed, since nothing in it is chosen yet; the
    // grid's selection notifications enable it again in DialogProc.
    SendMessageA(dialog, BFFM_ENABLEOK, 0, 0);
    BrowseFolder(d->grid, valid ? path : nullptr);
  }
  return 0;
}

std::string ItemPath(HWND grid, int index) {
  // Zeroed first, so the result is an empty string if the grid writes nothing.
  char path[MAX_PATH * 2] = {};
  ItemTextRequest request{index, int(sizeof path), path};
  SendMessageA(grid, OVM_GETITEMPATH, 0, reinterpret_cast<LPARAM>(&request));
  return path;
}

// The choice in the open dialog's form: one picture as its full path; several as the folder, a
// NUL, each file name followed by a NUL and a final NUL, where the names that no longer fit the
// caller's buffer are left out. 0 (with the size needed in the first two bytes) when not even the
// path or the folder with one name fits.
int WriteResult(FolderDialogData* d) {
  ImageFolderRequest* r = d->request;
  // The first send, without a buffer, gives the number of chosen items; the second fills the array
  // made for that many.
  const int count = int(SendMessageA(d->grid, OVM_GETSELITEMS, 0, 0));
  std::vector<INT> indices(size_t(std::max(count, 0)));
  SendMessageA(d->grid, OVM_GETSELITEMS, WPARAM(count), reinterpret_cast<LPARAM>(indices.data()));
  const size_t room = r->file ? r->fileSize : 0;
  std::string result;
  size_t needed = 0;  // what the whole choice would take
  if (count == 1) {
    result = ItemPath(d->grid, indices[0]);
    result.push_back('\0');
    needed = result.size();
  } else {
    int delivered = 0;
    bool full = false;
    for (INT i : indices) {
      const std::string path = ItemPath(d->grid, i);
      LPSTR name = nullptr;
      char whole[MAX_PATH * 2] = {};
      GetFullPathNameA(path.c_str(), sizeof whole, whole, &name);
      // The name is null when the path has no file part; such an item is left out.
      if (name == nullptr) continue;
      if (result.empty()) {
        result.assign(whole, size_t(name - whole));  // the folder with its backslash
        result.push_back('\0');
        needed = result.size() + 1;
      }
      const size_t length = std::strlen(name) + 1;
      needed += length;
      // The names go in, in the order chosen, while they and the final NUL fit.
      full = full || result.size() + length + 1 > room;
      if (full) continue;
      result.append(name, length);
      ++delivered;
    }
    // A folder without any name is no choice, so it is emptied here and reported as a failure
    // below.
    if (delivered == 0) result.clear();
    if (!result.empty()) result.push_back('\0');
  }
  if (result.empty() || result.size() > room) {
    if (room >= 2) {
      // The size is reported in a WORD, so anything larger is given as 65535; a buffer under two
      // bytes is left untouched.
      const WORD size = WORD(std::min<size_t>(needed, 0xFFFF));
      std::memcpy(r->file, &size, sizeof size);
    }
    return 0;
  }
  std::memcpy(r->file, result.data(), result.size());
  return 1;
}

// Edits d->wildcard. The data pointer arrives with WM_INITDIALOG and is kept in DWLP_USER for
// later messages; only OK changes the wildcard.
INT_PTR CALLBACK WildcardProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* d = reinterpret_cast<FolderDialogData*>(GetWindowLongPtrA(dialog, DWLP_USER));
  switch (message) {
    case WM_INITDIALOG: {
      d = reinterpret_cast<FolderDialogData*>(lParam);
      SetWindowLongPtrA(dialog, DWLP_USER, lParam);
      // One character is kept back for the NUL: a 64-byte buffer allows 63.
      const DWORD limit = d->request->wildcard ? d->request->wildcardSize - 1 : 260;
      SendDlgItemMessageA(dialog, 256, EM_LIMITTEXT, limit, 0);
      SetDlgItemTextA(dialog, 256, d->wildcard.c_str());
      return TRUE;
    }
    case WM_COMMAND:
      if (LOWORD(wParam) == IDOK) {
        char text[1024] = {};
        GetDlgItemTextA(dialog, 256, text, sizeof text);
        d->wildcard = text[0] ? text : "*";
        EndDialog(dialog, IDOK);
        return TRUE;
      }
      if (LOWORD(wParam) == IDCANCEL) {
        EndDialog(dialog, IDCANCEL);
        return TRUE;
      }
      break;
  }
  return FALSE;
}

// Cancel leaves everything as it was. After OK the pattern is sent first and the current folder is
// then browsed again, so that the listing is made with the new pattern.
void ChangeWildcard(HWND dialog, FolderDialogData* d) {
  if (DialogBoxParamA(d->instance, MAKEINTRESOURCE(IDD_FOLDERWILDCARD), dialog, WildcardProc,
                      reinterpret_cast<LPARAM>(d)) != IDOK)
    return;
  ShowWildcard(dialog, d);
  SendMessageA(d->grid, OVM_SETFOLDERPATTERN, 0, reinterpret_cast<LPARAM>(d->wildcard.c_str()));
  char folder[MAX_PATH] = {};
  SendMessageA(d->grid, OVM_GETFOLDERPATH, 0, reinterpret_cast<LPARAM>(folder));
  BrowseFolder(d->grid, folder[0] ? folder : nullptr);
}

// Closes the dialog through the browser's own procedure, called directly because DialogProc would
// take IDOK or IDCANCEL for itself again. Whatever is needed from the grid must be read before
// this call.
void EndWith(HWND dialog, FolderDialogData* d, int id) {
  if (d->grid) {
    HWND grid = d->grid;
    // Cleared before the window goes, so that messages arriving during its destruction find no
    // grid.
    d->grid = nullptr;
    DestroyWindow(grid);
  }
  CallWindowProcA(reinterpret_cast<WNDPROC>(g_browserProc), dialog, WM_COMMAND, id, 0);
}

// The wheel goes to the tree or the grid when the pointer is over one of them; elsewhere it goes
// to the grid if that has the focus, otherwise to the tree.
void RouteWheel(HWND dialog, FolderDialogData* d, UINT message, WPARAM wParam, LPARAM lParam) {
  HWND tree = GetDlgItem(dialog, kTree);
  POINT pt{};
  GetCursorPos(&pt);
  HWND under = WindowFromPoint(pt);
  HWND target = under == tree || under == d->grid ? under : GetFocus() == d->grid ? d->grid : tree;
  SendMessageA(target, message, wParam, lParam);
}

// Stands in front of the browser's procedure: messages handled here return TRUE, and the rest are
// passed on to g_browserProc.
INT_PTR CALLBACK DialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  FolderDialogData* d = g_data;
  if (d == nullptr) return g_browserProc(dialog, message, wParam, lParam);
  // A registered message is 0 when registration failed; without the test against 0, WM_NULL would
  // then match.
  if (message != 0 && message == d->progressMessage) return TRUE;
  if (message != 0 && (message == d->wheelMessage || message == WM_MOUSEWHEEL)) {
    RouteWheel(dialog, d, message, wParam, lParam);
    return TRUE;
  }
  switch (message) {
    case WM_PAINT:
      if (!d->painted) {
        // Set before the selection is sent, so that a paint caused by it cannot select the folder
        // again.
        d->painted = TRUE;
        SendMessageA(dialog, BFFM_SETSELECTIONA, TRUE, reinterpret_cast<LPARAM>(d->folder));
      }
      break;
    case WM_NOTIFY: {
      const auto* h = reinterpret_cast<const NMHDR*>(lParam);
      // Notifications from controls other than the grid go on to the browser unless their code is
      // -520.
      if (h->idFrom != UINT_PTR(kGrid) && h->code != UINT(-520)) break;
      if (h->code == OVN_SELCHANGED || h->code == OVN_COUNTCHANGED)
        EnableWindow(GetDlgItem(dialog, IDOK), SendMessageA(d->grid, OVM_GETSELITEMS, 0, 0) > 0);
      SetWindowLongPtrA(dialog, DWLP_MSGRESULT, 0);
      return TRUE;
    }
    case BFFM_ENABLEOK:
      EnableWindow(GetDlgItem(dialog, IDOK), wParam != 0);
      return TRUE;
    case WM_KEYDOWN:
      // The range covers the four arrow keys, whose codes are consecutive: left, up, right, down.
      if (wParam >= VK_LEFT && wParam <= VK_DOWN && d->grid && GetFocus() == d->grid) {
        SendMessageA(d->grid, message, wParam, lParam);
        return TRUE;
      }
      break;
    case WM_HELP: {
      const auto* info = reinterpret_cast<const HELPINFO*>(lParam);
      if (LPCSTR help = IPI_GetHelpTopic())
        WinHelpA(reinterpret_cast<HWND>(info->hItemHandle), help, HELP_CONTEXTPOPUP,
                 info->dwContextId);
      return TRUE;
    }
    case WM_CONTEXTMENU:
      return TRUE;
    case WM_COMMAND:
      switch (LOWORD(wParam)) {
        case IDOK:
          // With nothing chosen, OK is swallowed and the dialog stays open.
          if (d->grid == nullptr || SendMessageA(d->grid, OVM_GETSELITEMS, 0, 0) <= 0) return TRUE;
          // The choice is read while the grid still exists. When it does not fit the caller's
          // buffer, the dialog ends as cancelled and the caller gets 0.
          d->result = WriteResult(d);
          EndWith(dialog, d, d->result ? IDOK : IDCANCEL);
          return TRUE;
        case IDCANCEL:
          EndWith(dialog, d, IDCANCEL);
          return TRUE;
        case kReadOnly:
          // The flag is changed in the caller's request at once, so it stays changed even if the
          // dialog is then cancelled.
          if (IsDlgButtonChecked(dialog, kReadOnly))
            d->request->flags |= OFN_READONLY;
          else
            d->request->flags &= ~DWORD(OFN_READONLY);
          return TRUE;
        case kWildcardButton:
          ChangeWildcard(dialog, d);
          return TRUE;
        case kTypes: {
          HWND combo = reinterpret_cast<HWND>(lParam);
          const int index = int(SendMessageA(combo, CB_GETCURSEL, 0, 0));
          // Only an accepted entry that differs from the current one changes the type. OK is
          // disabled before the grid is updated, as when the folder changes.
          if (HIWORD(wParam) == CBN_SELENDOK && index >= 0 && index != d->request->typeIndex) {
            d->request->typeIndex = index;
            SendMessageA(dialog, BFFM_ENABLEOK, 0, 0);
            RestrictTypes(d);
          } else if (HIWORD(wParam) == CBN_CLOSEUP) {
            // When the list closes, the combo returns to the type in use, so an entry merely
            // highlighted does not stay shown.
            SendMessageA(combo, CB_SETCURSEL, d->request->typeIndex, 0);
          }
          return TRUE;
        }
      }
      break;
  }
  return g_browserProc(dialog, message, wParam, lParam);
}

}  // namespace

PF_EXTERN_C PF_API int kqImage_GetOpenFileNameEx(ImageFolderRequest* request) try {
  // The browser's procedure and data are held in globals, so a call made while a dialog is open is
  // refused.
  if (request == nullptr || g_data != nullptr) return 0;
  FolderDialogData data{};
  data.request = request;
  data.wheelMessage = RegisterWindowMessageA("MSWHEEL_ROLLMSG");
  data.instance = LoadLibraryA("picdialogs");  // the templates; stays loaded
  LoadLibraryA("thumbgrid");                   // the grid's and the toolbar's classes
  data.wildcard = request->wildcard && request->wildcard[0] ? request->wildcard : "*";
  LPMALLOC malloc = nullptr;
  if (FAILED(SHGetMalloc(&malloc)) || malloc == nullptr) return 0;
  char name[MAX_PATH] = {};
  BROWSEINFOA bi{};
  bi.hwndOwner = request->owner;
  bi.pszDisplayName = name;
  bi.lpszTitle = kChooseText;
  bi.ulFlags = BIF_RETURNONLYFSDIRS;
  bi.lpfn = BrowseCallback;
  bi.lParam = reinterpret_cast<LPARAM>(&data);
  // Set before the browser opens, because DialogProc finds its data through it, and cleared right
  // after, because data ends with this function.
  g_data = &data;
  LPITEMIDLIST chosen = SHBrowseForFolderA(&bi);
  g_data = nullptr;
  // The id list is freed with the shell's allocator. The returned choice does not come from it but
  // from WriteResult, by way of data.result.
  if (chosen) malloc->Free(chosen);
  malloc->Release();
  // The wildcard goes back only after a successful choice, cut to the caller's buffer with its
  // NUL.
  if (data.result && request->wildcard && request->wildcardSize > 1)
    lstrcpynA(request->wildcard, data.wildcard.c_str(), int(request->wildcardSize));
  return data.result;
}
PF_BOUNDARY(0)
