// The album shelf's settings: the folder list (dialog 256) and the environment (dialog 257:
// the folders, the design set with its sample picture, the album form), and commands 261 and
// 265 that run them.
#include <windows.h>

#include <string>
#include <vector>

#include "basekit.h"
#include "folderpicker.h"
#include "formatrouter.h"
#include "shelf.h"
#include "shelfskin.h"
#include "thumbgrid.h"
#include "uikit.h"

namespace {

// Runs the folder and environment dialogs on a copy of the shelf window's settings and hands the
// result back on OK. ShelfSettings fills a ShelfSettingsParam by messages, SettingsProc edits it
// through the dialog's user data, and ShelfSettings then stores the form, switches the design set
// and sends the folders. Folder edits live in the list box until TakeFolders copies them into the
// record. The design list owns a path string per line, which is freed when the dialog is
// destroyed.
constexpr int kFolderList = 256;
constexpr int kAdd = 10, kRemove = 11, kDefault = 12;
constexpr int kFormPreview = 260, kDesignList = 270, kSamplePreview = 271;

// Kept between dialogs for the life of the process, as the browser's start when no folder line is
// selected.
char g_lastFolder[MAX_PATH + 1] = "C:\\";

// Null until WM_INITDIALOG has stored the record, so commands sent earlier have to be ignored.
ShelfSettingsParam* Param(HWND dialog) {
  return reinterpret_cast<ShelfSettingsParam*>(GetWindowLongPtrA(dialog, DWLP_USER));
}

int LineCount(HWND list) { return static_cast<int>(SendMessageA(list, LB_GETCOUNT, 0, 0)); }

// The last line is the empty one.
bool IsFolderLine(HWND list, int line) { return line >= 0 && line < LineCount(list) - 1; }

// Run after each change of lines or selection, because the button must be off for the empty line
// and when nothing is selected.
void UpdateRemove(HWND dialog) {
  HWND list = GetDlgItem(dialog, kFolderList);
  const int line = static_cast<int>(SendMessageA(list, LB_GETCURSEL, 0, 0));
  EnableWindow(GetDlgItem(dialog, kRemove), IsFolderLine(list, line));
}

void ListFolders(HWND dialog, const std::vector<std::string>& folders) {
  HWND list = GetDlgItem(dialog, kFolderList);
  SendMessageA(list, LB_RESETCONTENT, 0, 0);
  for (const std::string& folder : folders)
    SendMessageA(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(folder.c_str()));
  // The empty line gives a place to add at the end. The folder count is taken as the line count
  // minus one, so it must be present.
  SendMessageA(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(""));
  SendMessageA(list, LB_SETCURSEL, 0, 0);
  UpdateRemove(dialog);
}

std::string LineText(HWND list, int line) {
  const int length = static_cast<int>(SendMessageA(list, LB_GETTEXTLEN, line, 0));
  if (length <= 0) return "";
  // One byte more than the length, for the terminator that LB_GETTEXT writes. The reported length
  // may exceed the real one, so the text is cut at its terminator afterwards.
  std::string text(static_cast<size_t>(length) + 1, '\0');
  SendMessageA(list, LB_GETTEXT, line, reinterpret_cast<LPARAM>(text.data()));
  text.resize(strlen(text.c_str()));
  return text;
}

void AddFolder(HWND dialog) {
  HWND list = GetDlgItem(dialog, kFolderList);
  const int line = static_cast<int>(SendMessageA(list, LB_GETCURSEL, 0, 0));
  // Browsing begins at the selected folder, or at the last one chosen if the empty line or none is
  // selected.
  const std::string start = IsFolderLine(list, line) ? LineText(list, line) : g_lastFolder;
  char chosen[MAX_PATH + 1] = "";
  if (!kqFolderBrowse(dialog, "ﾌｫﾙﾀﾞを選択して下さい。", start.c_str(), chosen) || !chosen[0])
    return;
  lstrcpynA(g_lastFolder, chosen, sizeof g_lastFolder);
  // A folder already listed is not added twice. The comparison is exact, so a different case
  // counts as another folder.
  for (int i = 0; i < LineCount(list) - 1; ++i)
    if (LineText(list, i) == chosen) return;
  const int at = line >= 0 ? line : LineCount(list) - 1;
  SendMessageA(list, LB_INSERTSTRING, at, reinterpret_cast<LPARAM>(chosen));
  SendMessageA(list, LB_SETCURSEL, at, 0);
  UpdateRemove(dialog);
}

std::vector<std::string> DefaultFolders() {
  std::vector<std::string> folders;
  // Only subfolders of the install folder for which kqFileExist answers 2 are offered, so the
  // result may be empty.
  for (const char* name : {"ALBUM", "SAMPLES"}) {
    char path[MAX_PATH + 1];
    if (ShelfJoinPath(path, sizeof path, g_shelf.installFolder, name) && kqFileExist(path) == 2)
      folders.push_back(path);
  }
  return folders;
}

// OK: the listed folders replace the record's; false (the dialog stays) when memory runs out.
bool TakeFolders(HWND dialog, ShelfSettingsParam* p) {
  HWND list = GetDlgItem(dialog, kFolderList);
  const int count = LineCount(list) - 1;
  // The new array is completed before the old one is freed, so running out of memory leaves the
  // record as it was.
  char** folders = nullptr;
  if (count > 0 && !kqAlloc(nullptr, count * static_cast<int>(sizeof(char*)), &folders))
    return false;
  for (int i = 0; i < count; ++i) {
    const std::string text = LineText(list, i);
    if (!kqAlloc(nullptr, static_cast<int>(text.size()) + 1, &folders[i])) {
      // Frees the i strings copied so far together with the array.
      ShelfFreeFolders(i, folders);
      return false;
    }
    memcpy(folders[i], text.c_str(), text.size() + 1);
  }
  ShelfFreeFolders(p->count, p->folders);
  p->count = count > 0 ? count : 0;
  p->folders = folders;
  return true;
}

// ---- dialog 257's previews and design-set list --------------------------------------------

void OneCellDesign(HWND control, DWORD viewFlags) {
  RECT client;
  GetClientRect(control, &client);
  OverviewDesign design{};
  design.size = OVERVIEWDESIGN_SIZE;
  // Starts from the control's present design, so fields not set below keep their values.
  kqSendMsg(control, OVM_GETDESIGN, 0, reinterpret_cast<LPARAM>(&design));
  design.viewFlags = viewFlags;
  design.frameKind = 2;
  design.frameFile[0] = 0;
  // Frame, thumbnail and image area all take the full client area, and with no gaps or margins the
  // single item fills the control.
  design.frameWidth = design.thumbWidth = client.right;
  design.frameHeight = design.thumbHeight = client.bottom;
  design.frameImageRect = client;
  design.gapX = design.gapY = 0;
  design.margins = RECT{};
  design.cellColor = GetSysColor(COLOR_BTNFACE);
  kqSendMsg(control, OVM_SETDESIGN, 0, reinterpret_cast<LPARAM>(&design));
  kqSendMsg(control, OVM_ENABLEESCAPE, 0, 0);
  kqSendMsg(control, OVM_SETITEMCOUNT, 1, 0);
  kqSendMsg(control, OVM_SETMAXITEMS, 1, 0);
}

// Both callers free the picture as soon as this returns, so the control must not go on using these
// pixels. A null text leaves the title out of the mask.
void SetPicture(HWND control, int position, const DibImage& picture, LPCSTR text) {
  OverviewItemInfo info{};
  info.size = OVERVIEWITEMINFO_SIZE;
  info.mask = ITEMMASK_DIB | (text ? ITEMMASK_TEXT : 0);
  info.title = const_cast<LPSTR>(text);
  info.dibHeader = picture.header;
  info.dibBits = picture.bits;
  kqSendMsg(control, OVM_UPDATEITEM, position, reinterpret_cast<LPARAM>(&info));
}

// Each step passes null on, so a library without a readable sample sends no update and the former
// picture stays. The module is freed last because the file reads from its memory.
void ShowSample(HWND dialog, const char* library) {
  HMODULE module = LoadLibraryA(library);
  HRSRC resource = module ? FindResourceA(module, "SAMPLEIMAGE", RT_RCDATA) : nullptr;
  void* bytes = resource ? LockResource(LoadResource(module, resource)) : nullptr;
  MemFile* file =
      bytes ? kqAllocFileMem(MEMFILE_BUFFER, &bytes, SizeofResource(module, resource)) : nullptr;
  DibImage picture{};
  if (file) {
    const int type = DIB_GetImageType(file, nullptr);
    kqSetFilePosMem(file, 0);
    if (type > 0 && DIB_ReadFile(nullptr, file, type, 0, DIBALLOC_FORCE24, nullptr, nullptr,
                                 &picture.header, &picture.bits) > 0)
      SetPicture(GetDlgItem(dialog, kSamplePreview), 0, picture, nullptr);
    kqFreeFileMem(file);
  }
  if (picture.header) DIB_Free(picture.header, picture.bits);
  if (module) FreeLibrary(module);
}

// Lists a library only if it exports ALBRES_IsEnable and accepts this screen size; the function
// also supplies the name to show. The line's item data is an allocated copy of the path, which
// FreeCandidates releases.
void AddCandidate(HWND list, const std::string& path, int width, int height) {
  HMODULE module = LoadLibraryA(path.c_str());
  if (!module) return;
  auto enable = reinterpret_cast<ALBRES_ISENABLE_PROC>(GetProcAddress(module, "ALBRES_IsEnable"));
  char name[ALBRES_NAME_SIZE] = {};
  if (enable && enable(width, height, name)) {
    char* copy = nullptr;
    if (kqAlloc(nullptr, static_cast<int>(path.size()) + 1, &copy)) {
      memcpy(copy, path.c_str(), path.size() + 1);
      const LRESULT line = SendMessageA(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name));
      SendMessageA(list, LB_SETITEMDATA, line, reinterpret_cast<LPARAM>(copy));
    }
  }
  FreeLibrary(module);
}

void ListDesignSets(HWND dialog, const ShelfSettingsParam* p) {
  HWND list = GetDlgItem(dialog, kDesignList);
  const int width = GetSystemMetrics(SM_CXSCREEN), height = GetSystemMetrics(SM_CYSCREEN);
  // Both dimensions must reach 1024 by 768 for the large set: 1280 by 720 still gets the small
  // one.
  AddCandidate(list, width < 1024 || height < 768 ? "shelfskinsmall" : "shelfskinlarge", width,
               height);
  char pattern[MAX_PATH + 1];
  WIN32_FIND_DATAA found;
  HANDLE search = ShelfJoinPath(pattern, sizeof pattern, g_shelf.installFolder, "Plug\\*.dll")
                      ? FindFirstFileA(pattern, &found)
                      : INVALID_HANDLE_VALUE;
  if (search != INVALID_HANDLE_VALUE) {
    do {
      char path[MAX_PATH + 1];
      if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) &&
          ShelfJoinPath(path, sizeof path, g_shelf.installFolder, "Plug\\") &&
          ShelfJoinPath(path, sizeof path, std::string(path).c_str(), found.cFileName))
        AddCandidate(list, path, width, height);
    } while (FindNextFileA(search, &found));
    FindClose(search);
  }
  // The first line stays selected if the current set is not in the list. Paths are compared
  // without regard to case.
  int selected = 0;
  for (int i = 0; i < LineCount(list); ++i) {
    auto* path = reinterpret_cast<const char*>(SendMessageA(list, LB_GETITEMDATA, i, 0));
    if (path && lstrcmpiA(path, p->designSet) == 0) selected = i;
  }
  SendMessageA(list, LB_SETCURSEL, selected, 0);
}

// Writes the choice into the record at once. Cancelling does no harm, as ShelfSettings uses the
// record only after OK.
void DesignChosen(HWND dialog, ShelfSettingsParam* p) {
  HWND list = GetDlgItem(dialog, kDesignList);
  const LRESULT line = SendMessageA(list, LB_GETCURSEL, 0, 0);
  auto* path = reinterpret_cast<const char*>(SendMessageA(list, LB_GETITEMDATA, line, 0));
  // LB_ERR is -1 and would pass as a non-null pointer, so it is ruled out separately.
  if (line < 0 || !path || path == reinterpret_cast<const char*>(LB_ERR)) return;
  lstrcpynA(p->designSet, path, sizeof p->designSet);
  ShowSample(dialog, path);
}

void FormPreview(HWND dialog, const ShelfSettingsParam* p) {
  HWND control = GetDlgItem(dialog, kFormPreview);
  RECT client;
  GetClientRect(control, &client);
  // The 80 are the two side margins of 20 and the gap of 40: a client width of 400 gives w = 160,
  // and 20 + 160 + 40 + 160 + 20 is 400 again.
  const int w = (client.right - 80) / 2, h = client.bottom;
  kqSendMsg(control, OVM_ENABLEESCAPE, 0, 0);
  OverviewDesign design{};
  design.size = OVERVIEWDESIGN_SIZE;
  kqSendMsg(control, OVM_GETDESIGN, 0, reinterpret_cast<LPARAM>(&design));
  design.viewFlags = 0x30000;
  design.frameKind = 2;
  design.frameFile[0] = 0;
  design.frameWidth = w;
  design.frameHeight = h - 30;
  // Leaves 10 on each side within the frame, so the image area is w - 20 by h - 50, the same as
  // the thumbnail size below.
  design.frameImageRect = RECT{10, 10, w - 10, h - 40};
  design.thumbWidth = w - 20;
  design.thumbHeight = h - 50;
  design.gapX = 40;
  design.gapY = 0;
  design.margins = RECT{20, 10, 20, 0};
  design.cellColor = design.backColor = GetSysColor(COLOR_BTNFACE);
  design.selFrameColor = RGB(255, 255, 0);
  kqSendMsg(control, OVM_SETDESIGN, 0, reinterpret_cast<LPARAM>(&design));
  kqSendMsg(control, OVM_SETLABELCONTENT, 1, 1);
  kqSendMsg(control, OVM_SETITEMCOUNT, 2, 0);
  kqSendMsg(control, OVM_SETMAXITEMS, 2, 0);
  const char* texts[2] = {"縦型ｱﾙﾊﾞﾑ", "横型ｱﾙﾊﾞﾑ"};
  for (int i = 0; i < 2; ++i) {
    // Bitmaps 100 and 101 belong to items 0 and 1. If one cannot be loaded, its item still gets
    // its text.
    HBITMAP bitmap = LoadBitmapA(g_shelf.instance, MAKEINTRESOURCEA(100 + i));
    DibImage picture{};
    if (bitmap) {
      // The bitmap's pixels as a 24-bit picture.
      BITMAP info{};
      GetObjectA(bitmap, sizeof info, &info);
      BITMAPINFOHEADER shape{sizeof shape, info.bmWidth, info.bmHeight, 1, 24};
      if (DIB_Alloc(&shape, 0, &picture.header, &picture.bits) > 0) {
        HDC dc = GetDC(nullptr);
        GetDIBits(dc, bitmap, 0, info.bmHeight, picture.bits,
                  reinterpret_cast<BITMAPINFO*>(picture.header), DIB_RGB_COLORS);
        ReleaseDC(nullptr, dc);
      }
      DeleteObject(bitmap);
    }
    SetPicture(control, i, picture, texts[i]);
    if (picture.header) DIB_Free(picture.header, picture.bits);
  }
  // The item index is the album form itself, and OK reads it back from the focused item.
  kqSendMsg(control, OVM_SETFOCUSITEM, p->albumForm ? 1 : 0, 0);
}

// Must run while the list box still exists. Zeroing the item data keeps a second pass from freeing
// a path twice.
void FreeCandidates(HWND dialog) {
  HWND list = GetDlgItem(dialog, kDesignList);
  for (int i = 0; i < LineCount(list); ++i) {
    auto* path = reinterpret_cast<char*>(SendMessageA(list, LB_GETITEMDATA, i, 0));
    if (path && path != reinterpret_cast<char*>(LB_ERR)) kqFree(path);
    SendMessageA(list, LB_SETITEMDATA, i, 0);
  }
}

INT_PTR CALLBACK SettingsProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  ShelfSettingsParam* p = Param(dialog);
  // One procedure serves both dialogs; only the environment dialog has the design list.
  const bool environment = GetDlgItem(dialog, kDesignList) != nullptr;
  switch (message) {
    case WM_INITDIALOG: {
      // The user data is not set yet, so the record comes from lParam this once.
      p = reinterpret_cast<ShelfSettingsParam*>(lParam);
      if (!p) {
        EndDialog(dialog, IDCANCEL);
        return TRUE;
      }
      SetWindowLongPtrA(dialog, DWLP_USER, lParam);
      kqLayoutWindow(dialog, p->owner, 5, 0);
      std::vector<std::string> folders(p->folders, p->folders + p->count);
      ListFolders(dialog, folders);
      if (environment) {
        FormPreview(dialog, p);
        OneCellDesign(GetDlgItem(dialog, kSamplePreview), 0x102D0);
        ListDesignSets(dialog, p);
        // Shows the sample of the preselected set. It needs the list filled, and it also replaces
        // a stored set that is no longer listed by the first line.
        DesignChosen(dialog, p);
      }
      return TRUE;
    }
    case WM_NOTIFY: {
      auto* header = reinterpret_cast<NMHDR*>(lParam);
      if (header && header->idFrom == kFormPreview &&
          header->code == static_cast<UINT>(OVN_CONTEXTMENU)) {
        // A dialog procedure hands a notification's result back through DWLP_MSGRESULT; TRUE only
        // says that it was handled.
        SetWindowLongPtrA(dialog, DWLP_MSGRESULT, 1);
        return TRUE;
      }
      return FALSE;
    }
    case WM_DRAWITEM:
    case WM_MEASUREITEM:
      return kqOwnerDrawItem(dialog, message, lParam, nullptr);
    case WM_DESTROY:
      // WM_DESTROY reaches the dialog before its child windows go, so the paths can still be read
      // from the list.
      if (environment) FreeCandidates(dialog);
      return FALSE;
    case WM_COMMAND:
      if (!p) return FALSE;
      switch (LOWORD(wParam)) {
        case kAdd:
          AddFolder(dialog);
          return TRUE;
        case kRemove: {
          HWND list = GetDlgItem(dialog, kFolderList);
          const int line = static_cast<int>(SendMessageA(list, LB_GETCURSEL, 0, 0));
          if (IsFolderLine(list, line)) SendMessageA(list, LB_DELETESTRING, line, 0);
          UpdateRemove(dialog);
          return TRUE;
        }
        case kDefault:
          ListFolders(dialog, DefaultFolders());
          return TRUE;
        case kFolderList:
          UpdateRemove(dialog);
          return TRUE;
        case kDesignList:
          if (HIWORD(wParam) == LBN_SELCHANGE) DesignChosen(dialog, p);
          return TRUE;
        case IDOK:
          if (environment)
            p->albumForm = static_cast<int>(kqSendMsg(GetDlgItem(dialog, kFormPreview),
                                                      OVM_GETFOCUSITEM, 0, 0)) > 0;
          // The dialog stays open when the folders could not be copied, so no edits are lost.
          if (TakeFolders(dialog, p)) EndDialog(dialog, IDOK);
          return TRUE;
        case IDCANCEL:
          EndDialog(dialog, IDCANCEL);
          return TRUE;
      }
      return FALSE;
  }
  return FALSE;
}

}  // namespace

// Gathers the window's settings, runs the dialog and applies the result. If memory runs out while
// the folders are gathered, it returns without opening the dialog.
void ShelfSettings(HWND window, bool environment) {
  ShelfSettingsParam p{};
  p.size = SHELFSETTINGSPARAM_SIZE;
  p.owner = window;
  const int count = static_cast<int>(SendMessageA(window, PSM_GETFOLDERCOUNT, 0, 0));
  if (count > 0 && !kqAlloc(nullptr, count * static_cast<int>(sizeof(char*)), &p.folders)) return;
  for (int i = 0; i < count; ++i) {
    // The first call has no buffer and asks for the size; the second one fills the string.
    const int length = static_cast<int>(SendMessageA(window, PSM_GETFOLDER, i, 0));
    if (!kqAlloc(nullptr, length > 0 ? length : 1, &p.folders[i])) {
      ShelfFreeFolders(i, p.folders);
      return;
    }
    // Counts only entries that are allocated, so the list and its count agree at each step.
    p.count = i + 1;
    if (length > 0) SendMessageA(window, PSM_GETFOLDER, i, reinterpret_cast<LPARAM>(p.folders[i]));
  }
  p.albumForm = static_cast<int>(GetPrivateProfileIntA("OVALB", "AlbumForm", 0, g_shelf.iniPath));
  SendMessageA(window, PSM_GETDESIGNSET, 0, reinterpret_cast<LPARAM>(p.designSet));
  // The dialog overwrites p.designSet, so the set in force is kept apart to tell whether it
  // changed.
  char inForce[sizeof p.designSet];
  lstrcpynA(inForce, p.designSet, sizeof inForce);
  const INT_PTR answer = DialogBoxParamA(
      g_shelf.instance, MAKEINTRESOURCEA(environment ? IDD_SHELF_SETTINGS : IDD_SHELF_FOLDERS),
      window, SettingsProc, reinterpret_cast<LPARAM>(&p));
  if (answer == IDOK) {
    if (environment) {
      char text[16];
      wsprintfA(text, "%d", p.albumForm);
      WritePrivateProfileStringA("OVALB", "AlbumForm", text, g_shelf.iniPath);
      // Sending the same set again would throw away its pictures and buffer for nothing.
      if (lstrcmpiA(inForce, p.designSet) != 0)
        SendMessageA(window, PSM_SETDESIGNSET, 0, reinterpret_cast<LPARAM>(p.designSet));
    }
    // The albums are reloaded only if the window accepts the folders. The array is freed right
    // below, so the window must not keep the pointer.
    if (SendMessageA(window, PSM_SETFOLDERS, p.count, reinterpret_cast<LPARAM>(p.folders)))
      SendMessageA(window, PSM_RELOAD, 0, 0);
  }
  // After OK this is the array TakeFolders put in place, otherwise the one gathered above; either
  // way it is freed once.
  ShelfFreeFolders(p.count, p.folders);
}
