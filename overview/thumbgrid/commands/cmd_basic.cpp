// The short commands: opening the target item, the modeless dialogs, path change, explore,
// the shell's find window, the scanner source, select all, refresh, find next and previous.
#include <string.h>

#include "appcore.h"
#include "basekit.h"
#include "commands.h"
#include "core.h"
#include "find_dlg.h"
#include "uikit.h"

namespace {

// Which broadcast slot holds which modeless dialog.
enum DialogSlot { kPropertiesSlot, kFindSlot, kSortSlot, kItemListSlot };

LRESULT OpenTarget(HWND window, const OverviewControl* c, int mode) {
  if (!PopupsLocked(c)) kqSendMsg(window, OVM_OPENITEM, static_cast<WPARAM>(mode), 0);
  return 0;
}

LRESULT RunViewItem(OverviewControl* c, HWND w, WPARAM, LPARAM) { return OpenTarget(w, c, 0); }
LRESULT RunOpenItem(OverviewControl* c, HWND w, WPARAM, LPARAM) { return OpenTarget(w, c, 1); }
LRESULT RunOpenLink(OverviewControl* c, HWND w, WPARAM, LPARAM) { return OpenTarget(w, c, 2); }
LRESULT RunViewSlides(OverviewControl* c, HWND w, WPARAM, LPARAM) { return OpenTarget(w, c, 3); }
LRESULT RunExtract(OverviewControl* c, HWND w, WPARAM, LPARAM) { return OpenTarget(w, c, 4); }

// Shows the dialog of `slot` when it is open; otherwise `create` makes it and it is stored.
template <class Create>
void ShowModeless(OverviewControl* c, DialogSlot slot, Create create) {
  if (PopupsLocked(c)) return;
  HWND& dialog = c->broadcast[slot];
  if (dialog && IsWindow(dialog)) {
    ShowWindow(dialog, SW_SHOWNORMAL);
    SetActiveWindow(dialog);
    return;
  }
  dialog = create();
  if (dialog) ShowWindow(dialog, SW_SHOW);
}

HWND CreateDialogWith(OverviewControl* c, HWND window, int id, const char* procName, void* record) {
  auto proc = reinterpret_cast<DLGPROC>(DialogsProc(procName));
  if (!proc) return nullptr;
  return CreateDialogParamA(c->resourceInstance, MAKEINTRESOURCEA(id), CommandAlbumWindow(window),
                            proc, reinterpret_cast<LPARAM>(record));
}

LRESULT RunProperties(OverviewControl* c, HWND window, WPARAM, LPARAM) {
  ShowModeless(c, kPropertiesSlot, [&]() -> HWND {
    using Open = HWND (*)(PropertySheetRequest*);
    auto open = reinterpret_cast<Open>(DialogsProc("kqImageOV_OpenProperty"));
    if (!open) return nullptr;
    // Only the size, the control and the first page (-1: the one of the last sheet).
    PropertySheetRequest request{};
    request.size = 36;
    request.control = window;
    request.firstPage = -1;
    return open(&request);
  });
  return 0;
}

// The dialogs take their init records during their creation: the records live on the stack.
LRESULT RunFind(OverviewControl* c, HWND window, WPARAM, LPARAM) {
  ShowModeless(c, kFindSlot, [&]() {
    FindDialogParam init{};
    init.control = window;
    init.condition.size = FINDCONDITION_SIZE;
    kqSendMsg(window, OVM_GETFINDCONDITION, 0, reinterpret_cast<LPARAM>(&init.condition));
    const int id = c->styleCopy & OVS_FOLDER ? 10038 : 10013;
    HWND dialog = CreateDialogWith(c, window, id, "kqImageOverView_FindDlg", &init);
    // Without a dialog nobody took the texts.
    if (!dialog)
      kqSendMsg(window, OVM_FREEFINDCONDITION, 0, reinterpret_cast<LPARAM>(&init.condition));
    return dialog;
  });
  return 0;
}

LRESULT RunSort(OverviewControl* c, HWND window, WPARAM, LPARAM) {
  ShowModeless(c, kSortSlot, [&]() {
    struct {
      DWORD reserved;
      HWND control;
      INT* key;
    } init{0, window, &c->currentSortKey};
    const int id = c->styleCopy & OVS_FOLDER ? 10041 : 10018;
    return CreateDialogWith(c, window, id, "kqImageOverView_SortDlg", &init);
  });
  return 0;
}

LRESULT RunItemList(OverviewControl* c, HWND window, WPARAM, LPARAM) {
  ShowModeless(c, kItemListSlot, [&]() {
    struct {
      DWORD size;
      HWND control;
      BYTE rest[220];
    } init{228, window, {}};
    return CreateDialogWith(c, window, 10023, "kqImageOverView_ItemListDlg", &init);
  });
  return 0;
}

LRESULT RunChangePath(OverviewControl* c, HWND window, WPARAM, LPARAM) {
  auto proc = reinterpret_cast<DLGPROC>(DialogsProc("kqImageOverView_ChangePathDlg"));
  if (!proc) return 0;
  PathChangeData init{};
  init.size = PATHCHANGEDATA_SIZE;
  init.control = window;
  DialogBoxParamA(c->resourceInstance, MAKEINTRESOURCEA(10019), CommandAlbumWindow(window), proc,
                  reinterpret_cast<LPARAM>(&init));
  return 0;
}

// The folder a path value names, for explore: only an existing folder is handed to the shell,
// as the one document argument (no command line is built from it).
// The folder the shell's windows open on: in a folder view the viewed folder, else the ini's
// AddItemPath, else the current folder; without its trailing separator.
void ShellFolder(const OverviewControl* c, CHAR (&folder)[MAX_PATH + 1]) {
  folder[0] = '\0';
  if (c->styleCopy & OVS_FOLDER) {
    if (c->workers.folder) lstrcpynA(folder, c->workers.folder, sizeof folder);
  } else {
    ReadCommandKey("AddItemPath", "", folder, 261);
  }
  if (!folder[0]) GetCurrentDirectoryA(sizeof folder, folder);
  kqModifyFolder(folder, 0);
}

LRESULT RunExplore(OverviewControl* c, HWND window, WPARAM, LPARAM) {
  CHAR folder[MAX_PATH + 1];
  ShellFolder(c, folder);
  if (kqFileExist(folder) != 2) return 0;
  ShellExecuteA(window, "explore", folder, nullptr, nullptr, SW_SHOWNORMAL);
  return 0;
}

// The shell's find-files window, in the folder the explore command would open.
LRESULT RunShellFind(OverviewControl* c, HWND window, WPARAM, LPARAM) {
  CHAR folder[MAX_PATH + 1];
  ShellFolder(c, folder);
  ShellExecuteA(window, "find", nullptr, nullptr, kqFileExist(folder) == 2 ? folder : nullptr,
                SW_SHOWNORMAL);
  return 0;
}

// The scanner library's source selection, with the control as the owner window.
LRESULT RunScannerSelect(OverviewControl*, HWND window, WPARAM, LPARAM) {
  using Select = int (*)(HWND);
  if (auto select = reinterpret_cast<Select>(PfFindSiblingProc("scankit", "ScanKit_SelectSource")))
    select(window);
  return 0;
}

LRESULT RunSelectAll(OverviewControl*, HWND window, WPARAM, LPARAM) {
  kqSendMsg(window, OVM_SELECTALL, MAKELONG(1, 1), 0);
  return 0;
}

LRESULT RunRefresh(OverviewControl* c, HWND window, WPARAM, LPARAM) {
  using Browse = int (*)(HWND, int, LPCSTR, int);
  if (!(c->styleCopy & OVS_FOLDER)) return 0;
  if (auto browse = reinterpret_cast<Browse>(DialogsProc("kqImageOverView_BrowseFolderUpdate")))
    browse(window, 0, nullptr, 0);
  return 0;
}

LRESULT RunFindStep(OverviewControl* c, HWND window, WPARAM wParam, LPARAM) {
  if (PopupsLocked(c) || !c->find.condition) return 0;
  ReportProgress(window, PROGRESS_OP_FIND, PROGRESS_BEGIN);
  ShowCommandCursor(window, 10003);
  const LRESULT focus = kqSendMsg(window, OVM_GETFOCUSITEM, 0, 0);
  kqSendMsg(window, OVM_FINDSTART, static_cast<WPARAM>(focus < 0 ? -1 : focus), 0);
  const UINT step = LOWORD(wParam) == IDM_FINDNEXT ? OVM_FINDNEXT : OVM_FINDPREV;
  const int found = static_cast<int>(kqSendMsg(window, step, 0, 0));
  if (found < 0) {
    kqSendMsg(window, OVM_SELECTALL, MAKELONG(0, 1), 0);
  } else {
    ShowFoundItem(window, found);
  }
  ShowCommandCursor(window, 10001);
  ReportProgress(window, PROGRESS_OP_FIND, PROGRESS_END);
  NotifyAlbumOwner(window, OVN_FINDDONE);
  return 0;
}

const OvCommandRegister kCmdBasicCommands{{IDM_VIEWITEM, &RunViewItem},
                                  {IDM_VIEWITEMALT, &RunViewItem},
                                  {IDM_OPENITEM, &RunOpenItem},
                                  {IDM_OPENLINK, &RunOpenLink},
                                  {IDM_VIEWSLIDES, &RunViewSlides},
                                  {IDM_EXTRACTWATERMARK, &RunExtract},
                                  {IDM_PROPERTIES, &RunProperties},
                                  {IDM_FIND, &RunFind},
                                  {IDM_SORT, &RunSort},
                                  {IDM_ITEMLIST, &RunItemList},
                                  {IDM_CHANGEPATH, &RunChangePath},
                                  {IDM_EXPLORE, &RunExplore},
                                  {IDM_SHELLFIND, &RunShellFind},
                                  {IDM_TWAINSELECT, &RunScannerSelect},
                                  {IDM_SELECTALL, &RunSelectAll},
                                  {IDM_REFRESH, &RunRefresh},
                                  {IDM_FINDNEXT, &RunFindStep},
                                  {IDM_FINDPREV, &RunFindStep}};

}  // namespace

void ShowFoundItem(HWND control, int found) {
  kqSendMsg(control, OVM_SETFOCUSITEM, static_cast<WPARAM>(found), MAKELONG(1, 0));
  HWND album = reinterpret_cast<HWND>(kqSendMsg(control, OVM_GETALBUMWINDOW, 0, 0));
  if (album && album != control) {
    int spread = 0;
    kqSendMsg(album, OVM_ALBUM_ITEMTOSPREAD, static_cast<WPARAM>(found),
              reinterpret_cast<LPARAM>(&spread));
    kqSendMsg(album, OVM_ALBUM_SETSPREAD, static_cast<WPARAM>(spread), 0x10000);
    kqSendMsg(control, OVM_SETFOCUSITEM, static_cast<WPARAM>(found), MAKELONG(1, 0));
  }
  kqSendMsg(control, OVM_SCROLLTOITEM, static_cast<WPARAM>(found), 0x30);
}
