// The extract dialog: the extracted items with their details, the action (open, save, save
// and open) and the target folder; for the saving actions it writes the chosen items itself,
// after warning about executable content, confirming the folder (creating a missing one) and
// asking before overwriting a file or writing an item without data.
#include <string.h>

#include <string>
#include <vector>

#include "basekit.h"
#include "picwindow_stego.h"
#include "picwindow_view.h"
#include "picwindow_watermark.h"
#include "uikit.h"

namespace {

// Runs a modal dialog on an ExtractDialogParam owned by the caller: Init stores its pointer in the
// window and the handlers work on it directly. Row i of the list box stands for p->list.items[i],
// so selection, names and details share one index. Code that changes a control itself then sends
// WM_COMMAND with code 0, so the same handlers refresh the buttons and details. OK leads to
// Accept, which gathers the chosen indices, asks its questions and saves if required; a refused
// warning or folder keeps the dialog open. After IDOK the caller must free p->selected.
constexpr int kFolderEdit = 280;
constexpr int kBrowse = 30;
constexpr int kList = 256;

using FolderBrowseProc = int (*)(HWND, LPCSTR, LPCSTR, LPSTR);

std::string Caption(HWND dialog) {
  char text[256] = {};
  GetWindowTextA(dialog, text, sizeof text);
  return text;
}

int Ask(HWND dialog, const std::string& text, UINT style) {
  return kqMessageBox(dialog, text.c_str(), Caption(dialog).c_str(), style, nullptr, nullptr);
}

// The name comes back in an allocated buffer, so it is copied into the string and the buffer freed
// at once; a missing name gives an empty string.
std::string ItemName(const StegoFileHeader& list, int index, INT* type = nullptr) {
  LPSTR name = nullptr;
  kqStego_GetFileName(index, &list, type, &name);
  std::string text = name ? name : "";
  kqFree(name);
  return text;
}

bool Saves(const ExtractDialogParam* p) { return p->action != EXTRACT_OPEN; }

int SelectedRows(HWND dialog) {
  const LRESULT n = SendDlgItemMessageA(dialog, kList, LB_GETSELCOUNT, 0, 0);
  // LB_GETSELCOUNT reports an error as LB_ERR (-1), which is counted as nothing selected.
  return n > 0 ? (int)n : 0;
}

void UpdateOk(HWND dialog, const ExtractDialogParam* p) {
  const bool folder = GetWindowTextLengthA(GetDlgItem(dialog, kFolderEdit)) > 0;
  // The folder text counts just for the saving actions; opening needs no more than a selected row.
  EnableWindow(GetDlgItem(dialog, IDOK), SelectedRows(dialog) > 0 && (!Saves(p) || folder));
}

// The list's notification: selected flags, buttons, counts and the caret item's details.
void ListChanged(HWND dialog, ExtractDialogParam* p) {
  HWND box = GetDlgItem(dialog, kList);
  const int count = p->list.count;
  const int selected = SelectedRows(dialog);
  int caret = (int)SendMessageA(box, LB_GETCURSEL, 0, 0);
  // LB_GETCURSEL gives the focused row of a multiple-selection list and may say 0 for an empty
  // one. With count 0, 0 >= 0 turns the caret into -1, so items[caret] below is not read out of
  // range.
  if (caret >= count) caret = -1;
  // The selection is mirrored into spare, the flag FillStegoItemList reads to select rows when it
  // fills a list.
  for (int i = 0; i < count; ++i)
    p->list.items[i].spare = SendMessageA(box, LB_GETSEL, (WPARAM)i, 0) > 0 ? 1 : 0;
  // Button 20 selects all rows, so it is useful while one is still unselected; button 21 clears
  // them and needs at least one selected.
  EnableWindow(GetDlgItem(dialog, 20), count >= 1 && selected < count);
  EnableWindow(GetDlgItem(dialog, 21), selected > 0);
  UpdateOk(dialog, p);
  SetDlgItemNumber(dialog, 257, count);
  SetDlgItemByteSize(dialog, 258, kqStego_GetEmbedSizeFromFileHeader(&p->list));
  for (int id = 301; id <= 306; ++id) EnableWindow(GetDlgItem(dialog, id), caret >= 0);
  if (caret < 0) {
    for (int id = 259; id <= 264; ++id) kqSetWindowText(GetDlgItem(dialog, id), "");
    return;
  }
  const StegoFileInfo& item = p->list.items[caret];
  INT type = 0;
  const std::string name = ItemName(p->list, caret, &type);
  kqSetWindowText(GetDlgItem(dialog, 259), item.comment ? item.comment : "");
  SetDlgItemItemKind(dialog, 260, name.c_str(), type);
  kqSetWindowText(GetDlgItem(dialog, 261), name.c_str());
  SetDlgItemByteSize(dialog, 262, (INT)item.dataLength);
  SetDlgItemCompression(dialog, 263, item.level);
  SetDlgItemByteSize(dialog, 264, kqStego_GetEmbedSizeFromFileInfo(&item));
}

// Resetting the pointer and count together lets this run repeatedly, and leaves the caller's final
// kqFree no stale pointer after a cancel.
void FreeSelection(ExtractDialogParam* p) {
  kqFree(p->selected);
  p->selected = nullptr;
  p->selectedCount = 0;
}

// Executable content is warned about item by item; false when the user did not say Yes.
bool ConfirmExecutables(HWND dialog, const ExtractDialogParam* p) {
  // The names run parallel to the whole list, so they are indexed by the item index
  // p->selected[k], not by k.
  const std::vector<std::string> names = stegodlg::ItemNames(p->list);
  for (int k = 0; k < p->selectedCount; ++k) {
    const StegoFileInfo& item = p->list.items[p->selected[k]];
    const std::string& name = names[(size_t)p->selected[k]];
    if (!kqStego_IsExecutableItem(item.type, name.c_str(), item.dataLength, item.data)) continue;
    const std::string text =
        std::string("このファイルは実行ファイルです。\n") +
        "ウィルスが含まれている場合には、問題を引き起こす可能性があります。\n" +
        "このファイルを抽出しますか？\n\n" + name;
    // One refusal stops the whole acceptance, not just this item; Accept then returns before
    // anything is written.
    if (Ask(dialog, text, 0x134) != IDYES) return false;
  }
  return true;
}

// The folder confirmed, created when missing; false keeps the dialog open.
bool ConfirmFolder(HWND dialog, ExtractDialogParam* p, std::string* folder) {
  // The read fills at most MAX_PATH + 1 bytes including the terminator, which leaves one byte
  // spare while kqModifyFolder works on the text in place.
  char text[MAX_PATH + 2] = {};
  GetDlgItemTextA(dialog, kFolderEdit, text, MAX_PATH + 1);
  kqModifyFolder(text, 0);
  *folder = text;
  if (Ask(dialog,
          "選択された" + std::to_string(p->selectedCount) + "つの透かしデータを\n" + *folder +
              "\nに保存します。よろしいですか？",
          0x34) != IDYES)
    return false;
  if (kqFileExist(text) != 2) {
    if (Ask(dialog, *folder + "\nこのフォルダーは存在しません。\n\nフォルダーを作成しますか？",
            0x134) == IDYES &&
        kqCreateDirectory(nullptr, text, nullptr) != 1)
      kqErrorMessageBox(dialog, GetLastError(), ("フォルダ作成エラー: " + *folder).c_str(), 0x30,
                        nullptr);
    // The second check covers both a declined and a failed creation: unless the folder exists now,
    // the focus returns to its field for a correction.
    if (kqFileExist(text) != 2) {
      SetFocus(GetDlgItem(dialog, kFolderEdit));
      return false;
    }
  }
  // The parameter's folder changes just after all questions are settled, so a refused folder does
  // not reach the caller.
  lstrcpynA(p->folder, text, sizeof p->folder);
  return true;
}

// Writes one item into the folder after the questions about missing data and overwriting.
void SaveItem(HWND dialog, const ExtractDialogParam* p, int index, const std::string& folder,
              const std::string& name) {
  const StegoFileInfo& item = p->list.items[index];
  if (item.dataLength == 0) {
    char row[300] = {};
    // A row text that would not fit with its terminator is left out: 299 characters are fetched,
    // 300 leave the row empty and the question without a name.
    if (SendDlgItemMessageA(dialog, kList, LB_GETTEXTLEN, (WPARAM)index, 0) < (LRESULT)sizeof row)
      SendDlgItemMessageA(dialog, kList, LB_GETTEXT, (WPARAM)index, (LPARAM)row);
    if (Ask(dialog, std::string(row) + "のファイルデータがありません。\nこのまま保存しますか？",
            0x34) != IDYES)
      return;
  }
  INT type = 0;
  kqStego_GetFileName(index, &p->list, &type, nullptr);
  std::string path = folder + "\\" + name;
  // MAX_PATH is 260 and includes the terminator. A 200-character folder, the backslash and a
  // 58-character name make 259 and pass; a 59-character name makes 260 and is refused.
  if (path.size() >= MAX_PATH) {  // the file functions cannot take it: refused, never cut
    kqErrorMessageBox(dialog, ERROR_FILENAME_EXCED_RANGE, path.c_str(), 0x30, nullptr);
    return;
  }
  // Any existing entry of that name raises the question, and a refusal skips this item alone;
  // Accept goes on with the next.
  if (kqFileExist(path.data()) != 0 &&
      Ask(dialog, path + "\nこのファイルは既に存在します。\n\n上書きしますか？", 0x134) != IDYES)
    return;
  const void* data = item.data ? item.data : "";
  // A failed write can be retried without limit. Any answer but IDRETRY gives up on this item, and
  // the dialog still ends with IDOK.
  while (kqStego_SaveDecodeData((DWORD)type, path.c_str(), item.dataLength, data) != 1)
    if (kqErrorMessageBox(dialog, GetLastError(), path.c_str(), 0x35, nullptr) != IDRETRY) return;
}

void Accept(HWND dialog, ExtractDialogParam* p) {
  // An earlier OK that was refused at a question left its array behind, so it is released before a
  // new one is allocated.
  FreeSelection(p);
  const int selected = SelectedRows(dialog);
  // At least one INT is requested, so an empty selection does not ask for zero bytes.
  if (!kqAlloc(nullptr, (int)sizeof(INT) * (selected > 0 ? selected : 1), &p->selected)) return;
  // Indices are stored in ascending list order. The bound on selectedCount keeps the loop inside
  // the array, which was sized from the earlier count.
  for (int i = 0; i < p->list.count && p->selectedCount < selected; ++i)
    if (SendDlgItemMessageA(dialog, kList, LB_GETSEL, (WPARAM)i, 0) > 0)
      p->selected[p->selectedCount++] = i;
  if (!ConfirmExecutables(dialog, p)) return;
  if (Saves(p)) {
    std::string folder;
    if (!ConfirmFolder(dialog, p, &folder)) return;
    // SaveItem handles its own failures, so PROGRESS_BEGIN is followed by PROGRESS_END even when
    // items are skipped.
    if (p->view) ViewReportProgress(p->view, PROGRESS_OP_WRITE, PROGRESS_BEGIN);
    const std::vector<std::string> names = stegodlg::ItemNames(p->list);
    for (int k = 0; k < p->selectedCount; ++k)
      SaveItem(dialog, p, p->selected[k], folder, names[(size_t)p->selected[k]]);
    if (p->view) ViewReportProgress(p->view, PROGRESS_OP_WRITE, PROGRESS_END);
  }
  EndDialog(dialog, IDOK);
}

void Browse(HWND dialog) {
  // The folder picker is looked up at run time; without it the button does nothing and the path
  // can still be typed.
  auto browse = (FolderBrowseProc)PfFindSiblingProc("folderpicker", "kqFolderBrowse");
  if (!browse) return;
  char start[MAX_PATH + 1] = {};
  GetDlgItemTextA(dialog, kFolderEdit, start, sizeof start);
  char chosen[MAX_PATH] = {};
  if (browse(dialog, "フォルダを選択して下さい。", start, chosen) != 1) return;
  SetDlgItemTextA(dialog, kFolderEdit, chosen);
  // Code 0 is one of the codes the folder field's handler accepts, so OK is re-evaluated for the
  // new text.
  SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(kFolderEdit, 0),
               (LPARAM)GetDlgItem(dialog, kFolderEdit));
}

void SelectAll(HWND dialog, bool select) {
  HWND box = GetDlgItem(dialog, kList);
  // An index of -1 applies LB_SETSEL to all rows. The list box sends no LBN_SELCHANGE for this,
  // hence the message that follows.
  SendMessageA(box, LB_SETSEL, select, -1);
  SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(kList, 0), (LPARAM)box);
}

void Init(HWND dialog, ExtractDialogParam* p) {
  // The pointer must be stored first: the messages sent further down re-enter ExtractDlgProc,
  // which reads it from here.
  SetWindowLongPtrA(dialog, DWLP_USER, (LONG_PTR)p);
  p->selected = nullptr;
  p->selectedCount = 0;
  if (p->action < EXTRACT_OPEN || p->action > EXTRACT_SAVEOPEN) p->action = EXTRACT_OPEN;
  // Radio ids and actions differ by 270, and the click handler subtracts it again: button 271
  // gives action 1. The range check above keeps the id within the group.
  const int radio = 270 + p->action;
  CheckRadioButton(dialog, 270, 272, radio);
  // CheckRadioButton sends no click. Code 0 equals BN_CLICKED, so this runs the handler that
  // enables the folder controls to suit the action.
  SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(radio, 0), (LPARAM)GetDlgItem(dialog, radio));
  SendDlgItemMessageA(dialog, kFolderEdit, EM_LIMITTEXT, MAX_PATH - 1, 0);
  p->folder[sizeof p->folder - 1] = '\0';
  SetDlgItemTextA(dialog, kFolderEdit, p->folder);
  // All items start out selected, since the fill below selects the rows whose spare is nonzero.
  for (int i = 0; i < p->list.count; ++i) p->list.items[i].spare = 1;
  FillStegoItemList(dialog, kList, 0, &p->list);
  kqLayoutWindow(dialog, GetWindow(dialog, GW_OWNER), KQLAYOUT_HCENTER | KQLAYOUT_VCENTER, 0);
  // This has to follow FillStegoItemList, which moves the focus to a list that has rows.
  SetFocus(GetDlgItem(dialog, radio));
}

}  // namespace

PF_EXTERN_C PF_API INT_PTR CALLBACK ExtractDlgProc(HWND dialog, UINT message, WPARAM wParam,
                                                   LPARAM lParam) try {
  // Null until Init has run, so messages that arrive before WM_INITDIALOG find no parameter.
  auto* p = (ExtractDialogParam*)GetWindowLongPtrA(dialog, DWLP_USER);
  switch (message) {
    case WM_INITDIALOG:
      if (!lParam) {
        EndDialog(dialog, IDCANCEL);
        return TRUE;
      }
      Init(dialog, (ExtractDialogParam*)lParam);
      return FALSE;  // the focus is set
    case WM_DRAWITEM:
      return kqOwnerDrawItem(dialog, message, lParam, nullptr);
    case WM_COMMAND: {
      // Without a parameter the dialog can just be closed, and even OK reports IDCANCEL.
      if (!p) {
        if (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL) EndDialog(dialog, IDCANCEL);
        return TRUE;
      }
      const int id = LOWORD(wParam), code = HIWORD(wParam);
      switch (id) {
        case 270:
        case 271:
        case 272:
          if (code == BN_CLICKED) {
            p->action = id - 270;
            for (int control : {310, kFolderEdit, kBrowse})
              EnableWindow(GetDlgItem(dialog, control), Saves(p));
            UpdateOk(dialog, p);
          }
          return TRUE;
        case kFolderEdit:
          if ((code == 0 || code == EN_CHANGE || code == EN_UPDATE) && Saves(p))
            UpdateOk(dialog, p);
          return TRUE;
        case kList:
          // Code 0 comes from FillStegoItemList and SelectAll, LBN_SELCHANGE from the user.
          if (code == 0 || code == LBN_SELCHANGE) ListChanged(dialog, p);
          return TRUE;
        case kBrowse:
          Browse(dialog);
          return TRUE;
        case 20:
        case 21:
          SelectAll(dialog, id == 20);
          return TRUE;
        case IDOK:
          Accept(dialog, p);
          return TRUE;
        case IDCANCEL:
          FreeSelection(p);
          EndDialog(dialog, IDCANCEL);
          return TRUE;
      }
      break;
    }
  }
  return FALSE;
}
PF_BOUNDARY(FALSE)
