// The watermark data dialogs: where new items come from (data-source dialog and
// AddDataFromSource), the file, text and shortcut item dialogs that make or change one item,
// and the pick among items found in a picture or an item file.
#include <commdlg.h>
#include <string.h>

#include <mutex>
#include <string>

#include "appcore.h"
#include "basekit.h"
#include "picwindow_stego.h"
#include "picwindow_view.h"
#include "picwindow_watermark.h"
#include "uikit.h"

namespace {

// Makes and edits watermark items. AddDataFromSource either runs an item dialog on a blank item
// (file, text, shortcut) or obtains a byte stream from a picture or an item file, parses it and
// lets the user pick among the items found. The three item dialogs share ItemProc: a command
// changes the `work` copy, Changed adjusts it and sends WM_USER, and Refresh updates the other
// controls. Items are handed on by struct copy, after which the source is cleared or no longer
// used, so that one holder frees them. Paths kept for the process are guarded by stateLock.
constexpr char kExtractCaption[] = "透かしの抽出";
// kName and kLabel together show one file name: the editable front part and the tail that
// OnItemCommand appends again.
constexpr int kData = 256, kName = 257, kComment = 258, kLevel = 260, kLabel = 300;

// File items take their data from a chosen file, the other two kinds from the kData edit.
enum class Kind { File, Text, Shortcut };

struct Row {
  const char* text;
  int value;
};
// Combo box rows are added in this order, so a row number is also an index here: level 9 is row 3.
// Row 1 doubles as the fallback for a level not in the table.
constexpr Row kLevels[] = {
    {"圧縮しない", 0}, {"圧縮する(ﾃﾞﾌｫﾙﾄ)", 6}, {"速度優先で圧縮", 1}, {"効率優先で圧縮", 9}};

// Process-wide: the last image file read for its watermark and the file dialog's folder.
std::mutex stateLock;
// Holds a complete path; the next request for an image file starts in its folder.
std::string lastImageFile;
// Set only when the process has an ini file; while it is empty ChooseFile looks in the ini file
// instead.
std::string fileFolder;

std::string Caption(HWND dialog) {
  char text[256] = {};
  GetWindowTextA(dialog, text, sizeof text);
  return text;
}

std::string EditText(HWND dialog, int id) {
  HWND edit = GetDlgItem(dialog, id);
  // One byte is added for the terminator. The reported length may exceed the real one for
  // multibyte text, hence the cut at the first NUL below.
  std::string text((size_t)GetWindowTextLengthA(edit) + 1, '\0');
  GetWindowTextA(edit, text.data(), (int)text.size());
  text.resize(strlen(text.c_str()));
  return text;
}

// Replaces a text field by a kqAlloc copy (none for an empty text).
bool SetText(LPSTR* field, const std::string& text) {
  LPSTR copy = nullptr;
  if (!text.empty()) {
    if (!kqAlloc(nullptr, (int)text.size() + 1, &copy)) return false;
    memcpy(copy, text.c_str(), text.size() + 1);
  }
  // The old text is released only once the copy exists, so a failed allocation leaves the field as
  // it was.
  kqFree(*field);
  *field = copy;
  return true;
}

// The empty check keeps memcmp away from a null `a`, which an item without data has.
bool SameBytes(const void* a, DWORD aLength, const std::string& b) {
  return aLength == b.size() && (b.empty() || memcmp(a, b.data(), b.size()) == 0);
}

using stegodlg::ItemName;

// ---- Item dialogs --------------------------------------------------------------------------

ItemDialogParam* ItemOf(HWND dialog) {
  return (ItemDialogParam*)GetWindowLongPtrA(dialog, DWLP_USER);
}

// `cause` is the id of the control being edited, or 0 to update them all. Skipping that control
// keeps its text and cursor undisturbed while the user types. Texts set here raise EN_CHANGE
// again, but OnItemCommand finds the value unchanged and stops there.
void Refresh(HWND dialog, Kind kind, int cause) {
  StegoFileInfo& w = ItemOf(dialog)->work;
  // OK needs data in every kind, and a non-empty name as well for a file.
  EnableWindow(GetDlgItem(dialog, IDOK),
               w.dataLength > 0 && (kind != Kind::File || (w.name && *w.name)));
  if (cause != kData && kind != Kind::File)
    SetDlgItemCountedText(dialog, kData, w.dataLength, w.data);
  if (cause != kComment) kqSetWindowText(GetDlgItem(dialog, kComment), w.comment ? w.comment : "");
  if (cause != kName) SetDlgItemFileName(dialog, kName, kLabel, w.name, (INT)w.type);
  // The front part can be edited only while the tail label has text, so this has to follow the
  // line that fills both.
  EnableWindow(GetDlgItem(dialog, kName), GetWindowTextLengthA(GetDlgItem(dialog, kLabel)) > 0);
  SetDlgItemByteSize(dialog, 261, (INT)w.dataLength);
  SetDlgItemByteSize(dialog, 262, kqStego_GetEmbedSizeFromFileInfo(&w));
  if (cause != kLevel) {
    // A level missing from the table, such as 3, shows as row 1.
    int row = 1;
    for (int i = 0; i < 4; ++i)
      if (kLevels[i].value == w.level) row = i;
    SendDlgItemMessageA(dialog, kLevel, CB_SETCURSEL, (WPARAM)row, 0);
    // CB_SETCURSEL raises no CBN_SELCHANGE, so the command is sent by hand. For a listed level it
    // changes nothing; for level 3 it stores the 6 of row 1 and triggers one nested refresh, which
    // skips this block.
    SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(kLevel, 0), (LPARAM)GetDlgItem(dialog, kLevel));
  }
}

// Adjusts the item before the refresh, which displays its sizes. SendMessageA returns only after
// Refresh has run.
void Changed(HWND dialog, int cause) {
  kqStego_AdjustFileInfo(&ItemOf(dialog)->work);
  SendMessageA(dialog, WM_USER, (WPARAM)cause, 0);
}

void ChooseFile(HWND dialog) {
  std::string folder;
  {
    // The lock covers just the copy, so it is not held while the modal file dialog is open.
    std::lock_guard<std::mutex> lock(stateLock);
    folder = fileFolder;
  }
  // The folder remembered in this process comes first, then the two ini entries in this order.
  if (folder.empty()) folder = stegodlg::IniText("IVCTLENV", "SavePath");
  if (folder.empty()) folder = stegodlg::IniText("IVCTLENV", "SaveWaterMarkPath");
  // Gives kqModifyFolder spare bytes to change the path in place; the string is then cut back to
  // its first NUL.
  folder.resize(folder.size() + 2);
  kqModifyFolder(folder.data(), 2);
  folder.resize(strlen(folder.c_str()));
  char file[261] = {};
  OPENFILENAMEA request{};
  request.lStructSize = sizeof request;
  request.hwndOwner = dialog;
  // The filter must end in two NULs: the written one and the literal's own terminator.
  request.lpstrFilter = "すべての形式(*.*)\0*.*\0";
  request.nFilterIndex = 1;
  request.lpstrFile = file;
  request.nMaxFile = sizeof file;
  request.lpstrInitialDir = folder.empty() ? nullptr : folder.c_str();
  request.lpstrTitle = "ﾌｧｲﾙの選択";
  request.Flags =
      OFN_EXPLORER | OFN_SHAREAWARE | OFN_FILEMUSTEXIST | OFN_NOCHANGEDIR | OFN_HIDEREADONLY;
  // Cancelling leaves both the item and the remembered folder unchanged.
  if (!GetOpenFileNameA(&request)) return;
  if (IPI_GetIniFile() && *IPI_GetIniFile()) {
    char full[MAX_PATH] = {};
    LPSTR part = nullptr;
    // `part` points at the file name inside `full`, so ending the string there keeps the folder
    // with its separator: C:\a\b.txt becomes C:\a\.
    const DWORD n = kqGetFullPathName(file, nullptr, sizeof full, full, &part);
    if (n > 0 && n < sizeof full && part) {
      *part = '\0';
      std::lock_guard<std::mutex> lock(stateLock);
      fileFolder = full;
    }
  }
  StegoFileInfo& w = ItemOf(dialog)->work;
  const StegoItemSource source{1, file, 0, nullptr};
  StegoFileInfo made{};
  // The new item takes over the level, comment and user data of the current one, and is built
  // apart so that a failure leaves the current one intact.
  if (kqStego_SetFileInfo(w.level, file, 0, w.comment, w.userDataLength, w.userData, &source,
                          &made) == 1 &&
      kqStego_AdjustFileInfo(&made) == 1) {
    // Comes after the build because that reads the comment and user data from `w`. `made` then
    // passes to `w` and must not be freed.
    kqStego_FreeFileInfo(&w);
    w = made;
    SendMessageA(dialog, WM_USER, 0, 0);
  } else {
    kqStego_FreeFileInfo(&made);
  }
}

// Stores a control's new value in `work`, but only when it differs from the stored one. That
// comparison ends the loop between edits and refreshes.
void OnItemCommand(HWND dialog, Kind kind, int id, int code) {
  ItemDialogParam* p = ItemOf(dialog);
  StegoFileInfo& w = p->work;
  // An edit sends both EN_UPDATE and EN_CHANGE for one keystroke; the second finds the value
  // already stored.
  const bool edit = code == 0 || code == EN_CHANGE || code == EN_UPDATE;
  switch (id) {
    case kComment:
      if (edit) {
        const std::string text = EditText(dialog, kComment);
        const std::string now = w.comment ? w.comment : "";
        if (text != now && SetText(&w.comment, text)) Changed(dialog, kComment);
      }
      return;
    case kName:
      if (edit) {
        std::string text = EditText(dialog, kName);
        // With "a" in the edit and ".txt" in the label the name becomes "a.txt". An empty edit
        // stores no name at all rather than the bare tail, which disables OK for a file.
        if (!text.empty()) text += EditText(dialog, kLabel);
        const std::string now = w.name ? w.name : "";
        if (text != now && SetText(&w.name, text)) Changed(dialog, kName);
      }
      return;
    case kData:
      if (edit && kind != Kind::File) {
        const std::string text = EditText(dialog, kData);
        if (SameBytes(w.data, w.data ? w.dataLength : 0, text)) return;
        void* data = nullptr;
        if (!text.empty()) {
          // Allocated before the old data is freed, so a failure keeps the old content. No
          // terminator is stored; dataLength alone marks the end.
          if (!kqAlloc(nullptr, (int)text.size(), &data)) return;
          memcpy(data, text.data(), text.size());
        }
        kqFree(w.data);
        w.data = data;
        w.dataLength = (DWORD)text.size();
        if (kind == Kind::Shortcut) w.type = STEGO_ITEM_SHORTCUT;
        Changed(dialog, kData);
      }
      return;
    case kLevel:
      if (code == 0 || code == CBN_SELCHANGE) {
        const LRESULT row = SendDlgItemMessageA(dialog, kLevel, CB_GETCURSEL, 0, 0);
        // The lower bound rejects CB_ERR (-1), which is returned when no row is selected.
        if (row >= 0 && row < 4 && kLevels[row].value != w.level) {
          w.level = kLevels[row].value;
          Changed(dialog, kLevel);
        }
      }
      return;
    case 10:
      if (kind == Kind::File) ChooseFile(dialog);
      return;
    case IDOK:
      // The edited item replaces the original by struct copy, and `work` is cleared because
      // WM_DESTROY frees it.
      kqStego_FreeFileInfo(&p->item);
      p->item = w;
      w = StegoFileInfo{};
      EndDialog(dialog, IDOK);
      return;
    case IDCANCEL:
      // `item` keeps its original content and stays with the caller.
      EndDialog(dialog, IDCANCEL);
      return;
  }
}

// Common procedure of the three item dialogs. The record pointer is null until WM_INITDIALOG has
// stored it, hence the checks in the later cases.
INT_PTR ItemProc(Kind kind, HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  ItemDialogParam* p = ItemOf(dialog);
  switch (message) {
    case WM_INITDIALOG: {
      p = (ItemDialogParam*)lParam;
      if (!p) {
        EndDialog(dialog, IDCANCEL);
        return TRUE;
      }
      // Stored before the copy and the first WM_USER, because Refresh fetches the record from the
      // window.
      SetWindowLongPtrA(dialog, DWLP_USER, (LONG_PTR)p);
      if (!CopyItemForEdit(dialog, &p->item, &p->work)) {
        EndDialog(dialog, IDCANCEL);
        return TRUE;
      }
      // In the file dialog a type of 10000 or more becomes 0, while 9999 is kept.
      if (kind == Kind::File && p->work.type > 9999) p->work.type = 0;
      // EM_LIMITTEXT restricts typing and pasting only; a longer text set by Refresh is still
      // shown whole.
      SendDlgItemMessageA(dialog, kName, EM_LIMITTEXT, STEGO_MAX_TEXT, 0);
      SendDlgItemMessageA(dialog, kComment, EM_LIMITTEXT, STEGO_MAX_TEXT, 0);
      if (kind == Kind::Text) SendDlgItemMessageA(dialog, kData, EM_LIMITTEXT, 1000000, 0);
      // The rows have to exist before the WM_USER below selects one of them.
      for (const Row& r : kLevels)
        SendDlgItemMessageA(dialog, kLevel, CB_ADDSTRING, 0, (LPARAM)r.text);
      kqSetWindowText(GetDlgItem(dialog, kLabel), "");
      // Cause 0 fills every control from `work`.
      SendMessageA(dialog, WM_USER, 0, 0);
      kqLayoutWindow(dialog, GetWindow(dialog, GW_OWNER), KQLAYOUT_HCENTER | KQLAYOUT_VCENTER, 0);
      return TRUE;
    }
    case WM_USER:
      if (p) Refresh(dialog, kind, (int)wParam);
      return TRUE;
    case WM_COMMAND:
      if (p) OnItemCommand(dialog, kind, LOWORD(wParam), HIWORD(wParam));
      return TRUE;
    case WM_DESTROY:
      // Frees the working copy after a cancel; after OK it is already an empty item.
      if (p) kqStego_FreeFileInfo(&p->work);
      return FALSE;
  }
  return FALSE;
}

// ---- Data-source and found-items dialogs --------------------------------------------------

void FoundChanged(HWND dialog, AddWatermarkDataParam* p) {
  HWND box = GetDlgItem(dialog, 256);
  const int count = p->list.count;
  int caret = (int)SendMessageA(box, LB_GETCURSEL, 0, 0);
  // A caret past the end, or any caret of an empty list, counts as none.
  if (caret >= count) caret = -1;
  int selected = 0;
  long long size = 0;
  for (int i = 0; i < count; ++i) {
    StegoFileInfo& item = p->list.items[i];
    item.spare = SendMessageA(box, LB_GETSEL, (WPARAM)i, 0) > 0 ? 1 : 0;
    // Only selected items add to the size, so the two totals below describe what OK would deliver.
    if (item.spare) ++selected, size += kqStego_GetEmbedSizeFromFileInfo(&item);
  }
  EnableWindow(GetDlgItem(dialog, IDOK), selected > 0);
  EnableWindow(GetDlgItem(dialog, 20), count >= 1 && selected < count);
  EnableWindow(GetDlgItem(dialog, 21), selected > 0);
  SetDlgItemNumber(dialog, 257, selected);
  SetDlgItemByteSize(dialog, 258, (INT)size);
  stegodlg::ShowCaretItem(dialog, p->list, caret, 301);
}

// Runs the found-items dialog on `list`; on OK `out` receives the chosen items.
int PickFound(HWND dialog, HINSTANCE instance, StegoFileHeader* list, StegoFileHeader* out) {
  // The items now belong to `param`, and the caller's header is emptied, so the caller must not
  // count on them afterwards.
  AddWatermarkDataParam param{sizeof(AddWatermarkDataParam), *list};
  *list = StegoFileHeader{};
  const INT_PTR ended = DialogBoxParamA(instance, MAKEINTRESOURCE(IDD_STEGOADDFOUND), dialog,
                                        AddWatermarkDataDlgProc, (LPARAM)&param);
  // On OK the dialog has replaced the list with the chosen items, which pass to `out`. After a
  // cancel, or when the dialog cannot be created, they are freed below.
  if (ended == IDOK) {
    *out = param.list;
    return 1;
  }
  kqStego_FreeFileHeader(&param.list);
  return 0;
}

int Box(HWND dialog, const char* text) {
  return kqMessageBox(dialog, text, kExtractCaption, 0x30, nullptr, nullptr);
}

}  // namespace

PF_EXTERN_C PF_API int CopyItemForEdit(HWND dialog, const StegoFileInfo* source,
                                       StegoFileInfo* target) try {
  if (target && kqStego_CopyFileInfo(source, target) == 1 && kqStego_AdjustFileInfo(target) == 1)
    return 1;
  // Clears what a copy may have left behind when the size adjustment after it failed. A null
  // target skips the copy and also ends in the message and 0.
  if (target) kqStego_FreeFileInfo(target);
  kqMessageBox(dialog, "透かしデータが不正です。", Caption(dialog).c_str(), 0x30, nullptr, nullptr);
  return 0;
}
PF_BOUNDARY(0)

PF_EXTERN_C PF_API INT_PTR CALLBACK FileItemDlgProc(HWND d, UINT m, WPARAM w, LPARAM l) try {
  return ItemProc(Kind::File, d, m, w, l);
}
PF_BOUNDARY(FALSE)

PF_EXTERN_C PF_API INT_PTR CALLBACK TextItemDlgProc(HWND d, UINT m, WPARAM w, LPARAM l) try {
  return ItemProc(Kind::Text, d, m, w, l);
}
PF_BOUNDARY(FALSE)

PF_EXTERN_C PF_API INT_PTR CALLBACK ShortcutItemDlgProc(HWND d, UINT m, WPARAM w, LPARAM l) try {
  return ItemProc(Kind::Shortcut, d, m, w, l);
}
PF_BOUNDARY(FALSE)

PF_EXTERN_C PF_API INT_PTR CALLBACK AddDataSourceDlgProc(HWND dialog, UINT message, WPARAM wParam,
                                                         LPARAM lParam) try {
  auto* p = (AddDataSourceParam*)GetWindowLongPtrA(dialog, DWLP_USER);
  if (message == WM_INITDIALOG) {
    p = (AddDataSourceParam*)lParam;
    if (!p) {
      EndDialog(dialog, IDCANCEL);
      return TRUE;
    }
    SetWindowLongPtrA(dialog, DWLP_USER, (LONG_PTR)p);
    // Without a picture in memory its radio button (259 = 256 + 3) is disabled, and a remembered
    // choice of it falls back to a file.
    if (!p->header || !p->bits) {
      if (p->source == DATASOURCE_PICTURE) p->source = DATASOURCE_FILE;
      EnableWindow(GetDlgItem(dialog, 259), FALSE);
    }
    const int count = (int)SendMessageA(p->listWindow, LB_GETCOUNT, 0, 0);
    int caret = (int)SendMessageA(p->listWindow, LB_GETCURSEL, 0, 0);
    if (caret >= count || count <= 0) caret = -1;
    // A remembered position may not fit the present list: at the focus needs a caret, at the head
    // needs an item. On an empty list both become the tail.
    if ((p->position == INSERT_AT_FOCUS && caret < 0) ||
        (p->position == INSERT_AT_HEAD && count <= 0))
      p->position = INSERT_AT_TAIL;
    EnableWindow(GetDlgItem(dialog, 270), caret >= 0);
    EnableWindow(GetDlgItem(dialog, 271), count > 0);
    // Button ids are the base plus the stored value, so DATASOURCE_IMAGEFILE (4) checks 260.
    CheckRadioButton(dialog, 256, 261, 256 + p->source);
    CheckRadioButton(dialog, 270, 272, 270 + p->position);
    kqLayoutWindow(dialog, GetWindow(dialog, GW_OWNER), KQLAYOUT_HCENTER | KQLAYOUT_VCENTER, 0);
    return TRUE;
  }
  if (message != WM_COMMAND || !p || HIWORD(wParam) != 0) return FALSE;
  const int id = LOWORD(wParam);
  // Choices are written to the record at each click, not at OK, so they also remain after a
  // cancel.
  if (id >= 256 && id <= 261) p->source = id - 256;
  if (id >= 270 && id <= 272) p->position = id - 270;
  if (id == IDOK || id == IDCANCEL) EndDialog(dialog, id);
  return TRUE;
}
PF_BOUNDARY(FALSE)

PF_EXTERN_C PF_API INT_PTR CALLBACK AddWatermarkDataDlgProc(HWND dialog, UINT message,
                                                            WPARAM wParam, LPARAM lParam) try {
  auto* p = (AddWatermarkDataParam*)GetWindowLongPtrA(dialog, DWLP_USER);
  if (message == WM_INITDIALOG) {
    p = (AddWatermarkDataParam*)lParam;
    // The pointer is stored only when the list could be adjusted; otherwise later messages find
    // null, and PickFound frees the list.
    if (!p || kqStego_AdjustFileHeader(&p->list) != 1) {
      EndDialog(dialog, IDCANCEL);
      return TRUE;
    }
    SetWindowLongPtrA(dialog, DWLP_USER, (LONG_PTR)p);
    kqLayoutWindow(dialog, GetWindow(dialog, GW_OWNER), KQLAYOUT_HCENTER | KQLAYOUT_VCENTER, 0);
    // All items are offered as selected at first.
    for (int i = 0; i < p->list.count; ++i) p->list.items[i].spare = 1;
    FillStegoItemList(dialog, 256, 0, &p->list);
    return TRUE;
  }
  if (message == WM_DRAWITEM) return kqOwnerDrawItem(dialog, message, lParam, nullptr);
  if (message != WM_COMMAND || !p) return FALSE;
  const int id = LOWORD(wParam), code = HIWORD(wParam);
  switch (id) {
    case 256:
      if (code == 0 || code == LBN_SELCHANGE) FoundChanged(dialog, p);
      return TRUE;
    case 20:
    case 21:
      SendDlgItemMessageA(dialog, 256, LB_SETSEL, id == 20, -1);
      SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(256, 0), (LPARAM)GetDlgItem(dialog, 256));
      return TRUE;
    case IDOK: {
      StegoFileHeader chosen{};
      // Inserting at chosen.count appends, which keeps the order: selected items 0 and 2 become 0
      // and 1.
      for (int i = 0; i < p->list.count; ++i)
        if (p->list.items[i].spare) kqStego_AddFileInfo1(chosen.count, &p->list.items[i], &chosen);
      kqStego_FreeFileHeader(&p->list);
      p->list = chosen;
      EndDialog(dialog, IDOK);
      return TRUE;
    }
    case IDCANCEL:
      EndDialog(dialog, IDCANCEL);
      return TRUE;
  }
  return FALSE;
}
PF_BOUNDARY(FALSE)

PF_EXTERN_C PF_API int AddDataFromSource(HWND dialog, INT source, HINSTANCE instance, HWND view,
                                         BITMAPINFOHEADER* header, void* bits, DWORD passwordLength,
                                         LPCSTR password, StegoFileHeader* out) try {
  // `out` is cleared right after this check, so an early return leaves the caller an empty list.
  if (!out) return 0;
  *out = StegoFileHeader{};
  if (source == DATASOURCE_FILE || source == DATASOURCE_TEXT || source == DATASOURCE_SHORTCUT) {
    // Indexed directly by `source`, so the rows must follow the values DATASOURCE_FILE 0,
    // DATASOURCE_TEXT 1 and DATASOURCE_SHORTCUT 2.
    static const struct {
      DWORD type;
      int id;
      DLGPROC proc;
    } kinds[] = {{STEGO_ITEM_FILE, IDD_STEGOADDFILE, FileItemDlgProc},
                 {STEGO_ITEM_TEXT, IDD_STEGOADDTEXT, TextItemDlgProc},
                 {STEGO_ITEM_SHORTCUT, IDD_STEGOADDSHORTCUT, ShortcutItemDlgProc}};
    ItemDialogParam param{sizeof(ItemDialogParam)};
    // Level 6 is the row the combo box marks as default.
    param.item.level = 6;
    param.item.type = kinds[source].type;
    int result = 0;
    if (DialogBoxParamA(instance, MAKEINTRESOURCE(kinds[source].id), dialog, kinds[source].proc,
                        (LPARAM)&param) == IDOK)
      result = kqStego_AddFileInfo1(-1, &param.item, out) == 1 ? 1 : 0;
    kqStego_FreeFileInfo(&param.item);
    return result;
  }
  BYTE* stream = nullptr;
  int length = 0;
  // These stay null for the caller's own picture, so DIB_Free is never given pixels that belong to
  // the caller.
  BITMAPINFOHEADER* readHeader = nullptr;
  void* readBits = nullptr;
  if (source == DATASOURCE_PICTURE || source == DATASOURCE_IMAGEFILE) {
    if (source == DATASOURCE_IMAGEFILE) {
      // The view's picture and its password do not apply to a file picked from disk.
      header = nullptr;
      bits = nullptr;
      passwordLength = 0;
      std::string folder;
      {
        std::lock_guard<std::mutex> lock(stateLock);
        folder = lastImageFile;
      }
      LPSTR part = nullptr;
      // Called without a buffer just to locate the file name. The subtraction needs `part` to
      // point into `folder` itself; C:\p\a.bmp is cut to C:\p\.
      if (!folder.empty() && kqGetFullPathName(folder.c_str(), nullptr, 0, nullptr, &part) == 0 &&
          part)
        folder.resize((size_t)(part - folder.c_str()));
      LPSTR name = nullptr;
      int type = 0;
      if (kqStego_GetOpenFileNameUI(dialog, folder.c_str(), 0, &name, &type) != 1) return 0;
      // Copied into a string so that the returned block can be freed before the paths that follow.
      const std::string chosen = name;
      kqFree(name);
      {
        std::lock_guard<std::mutex> lock(stateLock);
        // Remembered before the read, so the folder is offered again even if this file cannot be
        // read.
        lastImageFile = chosen;
      }
      if (kqStego_ReadFile(view, chosen.c_str(), type, 0, 0, &readHeader, &readBits) != 1) {
        kqErrorMessageBox(dialog, GetLastError(), ("読み込みエラー: " + chosen).c_str(), 0x15,
                          nullptr);
        return 0;
      }
      header = readHeader;
      bits = readBits;
    }
    LPSTR asked = nullptr;
    // Only the view's picture with a known password skips the question.
    if (source != DATASOURCE_PICTURE || passwordLength == 0) {
      passwordLength = 0;
      if (kqStego_GetPassWordUI(view, 0, header, (BYTE*)bits, &passwordLength, &asked) != 1) {
        DIB_Free(readHeader, (BYTE*)readBits);
        return 0;
      }
      password = asked;
    }
    // `password` may point into `asked`, and `header` to the picture just read, so both are
    // released only after the extraction.
    length = ExtractInView(view, header, (const BYTE*)bits, passwordLength, password, &stream);
    kqFree(asked);
    DIB_Free(readHeader, (BYTE*)readBits);
    if (length <= 0) {
      kqFree(stream);
      Box(dialog, "透かしの抽出に失敗しました。\n錯乱画像が改竄されている可能性があります。");
      return 0;
    }
  } else if (source == DATASOURCE_ITEMFILE) {
    char path[MAX_PATH] = {};
    DWORD read = 0;
    // 0 ends without a message; a result other than 0 and 1 is reported together with the path.
    const int got = OpenEmbFile(dialog, path, &stream, &read);
    if (got == 0) return 0;
    if (got != 1) {
      kqErrorMessageBox(dialog, GetLastError(), (std::string("読み込みエラー: ") + path).c_str(),
                        0x10, nullptr);
      return 0;
    }
    length = (int)read;
  } else {
    return 0;
  }
  StegoFileHeader found{};
  const int parsed = kqStego_GetFileHeader(stream, (DWORD)length, &found);
  kqFree(stream);
  if (parsed <= 0) {
    Box(dialog, "透かしデータの解析エラーです。");
    return 0;
  }
  // Result 2 means the data was read only in part; the items found so far are kept only if the
  // user agrees.
  if (parsed == 2 &&
      kqMessageBox(dialog, "透かしデータが途中までしか抽出できませんでした。\n処理を続けますか？",
                   kExtractCaption, MB_YESNO | MB_ICONQUESTION, nullptr, nullptr) != IDYES) {
    kqStego_FreeFileHeader(&found);
    return 0;
  }
  // PickFound takes over the items in `found`, so nothing is freed here.
  return PickFound(dialog, instance, &found, out);
}
PF_BOUNDARY(0)
