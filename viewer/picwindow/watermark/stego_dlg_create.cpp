// The create dialog: edits the item list a view control keeps for its next embedding (add,
// change, delete, save as an item file, select all or none).
#include <string>

#include "basekit.h"
#include "picwindow_stego.h"
#include "picwindow_watermark.h"
#include "uikit.h"

namespace {

// Edits a working copy of an item list and hands it back only on OK. WM_INITDIALOG copies `list`
// into `work`; the add, change and delete commands then act on `work`, whose items the list box
// rows mirror index by index. Selection travels the other way: a kList command makes ListChanged
// read the rows into the items' `spare` flags, which DeleteSelected goes by. WM_DESTROY frees what
// `work` still holds, so OK must empty it after moving the items out.
constexpr int kList = 256;

// The create dialog's data-source choices, kept for the process.
AddDataSourceParam createSource{
    sizeof(AddDataSourceParam), nullptr, nullptr, DATASOURCE_FILE, nullptr, INSERT_AT_FOCUS};

// Serves as the title of the message boxes; a title longer than 255 bytes is cut, and an empty one
// gives an empty string.
std::string Caption(HWND dialog) {
  char text[256] = {};
  GetWindowTextA(dialog, text, sizeof text);
  return text;
}

// A list box reports no LBN_SELCHANGE for a selection set by message, so the command is sent by
// hand with code 0, which the kList case accepts too.
void Notify(HWND dialog, int id) {
  SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(id, 0), (LPARAM)GetDlgItem(dialog, id));
}

// Brings `work`, the buttons and the totals in line with the list box. An empty list always ends
// with caret -1, since even a reported 0 is not below count 0.
void ListChanged(HWND dialog, CreateDataDialogParam* p) {
  HWND box = GetDlgItem(dialog, kList);
  const int count = p->work.count;
  int caret = (int)SendMessageA(box, LB_GETCURSEL, 0, 0);
  if (caret >= count) caret = -1;
  p->caret = caret;
  int selected = 0;
  for (int i = 0; i < count; ++i) {
    // LB_GETSEL answers LB_ERR (-1) for a bad row, so only a positive result counts as selected.
    p->work.items[i].spare = SendMessageA(box, LB_GETSEL, (WPARAM)i, 0) > 0 ? 1 : 0;
    selected += p->work.items[i].spare != 0;
  }
  EnableWindow(GetDlgItem(dialog, 10), TRUE);
  EnableWindow(GetDlgItem(dialog, 11), caret >= 0);
  EnableWindow(GetDlgItem(dialog, 12), selected > 0);
  EnableWindow(GetDlgItem(dialog, 13), count > 0);
  EnableWindow(GetDlgItem(dialog, 14), count > 0);
  // With 2 of 3 items selected both 20 and 21 are enabled; with 3 of 3 only 21 is.
  EnableWindow(GetDlgItem(dialog, 20), count >= 1 && selected < count);
  EnableWindow(GetDlgItem(dialog, 21), selected > 0);
  SetDlgItemNumber(dialog, 257, count);
  SetDlgItemByteSize(dialog, 258, count ? kqStego_GetEmbedSizeFromFileHeader(&p->work) : 8);
  stegodlg::ShowCaretItem(dialog, p->work, caret, 301);
}

void DeleteSelected(HWND dialog, CreateDataDialogParam* p) {
  int selected = 0;
  std::string names;
  // Names are made for the whole list at once because ItemNames is cheaper than naming each item
  // in the loop.
  const std::vector<std::string> all = stegodlg::ItemNames(p->work);
  for (int i = 0; i < p->work.count; ++i)
    if (p->work.items[i].spare) ++selected, names += "\n" + all[(size_t)i];
  // The counter suffix is used only below ten: 3 items read "3つのデータ", 12 items read "12のデータ".
  const std::string text = "以下の" + std::to_string(selected) + (selected < 10 ? "つ" : "") +
                           "のデータが削除されます。" + names;
  if (kqMessageBox(dialog, text.c_str(), Caption(dialog).c_str(), 0x31, nullptr, nullptr) != IDOK)
    return;
  // Runs from the end so that a deletion does not shift items still to be tested: with 1 and 2
  // selected, removing 2 leaves 1 in its place.
  for (int i = p->work.count - 1; i >= 0; --i)
    if (p->work.items[i].spare) kqStego_DeleteFileInfo(i, &p->work);
  FillStegoItemList(dialog, kList, p->work.count > 0 ? 0 : -1, &p->work);
}

void DeleteAll(HWND dialog, CreateDataDialogParam* p) {
  if (kqMessageBox(dialog, "すべてのデータが削除されます。\nよろしいですか？",
                   Caption(dialog).c_str(), 0x34, nullptr, nullptr) != IDYES)
    return;
  // The header stays in use after this, by the refill here and by later additions, so it has to be
  // an empty list from now on.
  kqStego_FreeFileHeader(&p->work);
  FillStegoItemList(dialog, kList, -1, &p->work);
}

void SaveList(HWND dialog, CreateDataDialogParam* p) {
  BYTE* stream = nullptr;
  const DWORD length = kqStego_AddEmbedData(&p->work, 0, 0, &stream, nullptr);
  // A null stream means there is nothing to write; the block is released below whatever
  // SaveEmbFile returns.
  if (stream) SaveEmbFile(dialog, length, stream);
  kqFree(stream);
}

// Stores the record pointer before copying, so that WM_DESTROY can still reach `work` when this
// returns false and the dialog is ended.
bool Init(HWND dialog, CreateDataDialogParam* p) {
  SetWindowLongPtrA(dialog, DWLP_USER, (LONG_PTR)p);
  kqLayoutWindow(dialog, GetWindow(dialog, GW_OWNER), KQLAYOUT_HCENTER | KQLAYOUT_VCENTER, 0);
  p->work = StegoFileHeader{};
  if (kqStego_CopyFileHeader(&p->list, &p->work) != 1 || kqStego_AdjustFileHeader(&p->work) != 1)
    return false;
  // Every item starts out selected; the flags are set before the fill, which is handed this
  // header.
  for (int i = 0; i < p->work.count; ++i) p->work.items[i].spare = 1;
  p->caret = 0;
  FillStegoItemList(dialog, kList, p->work.count > 0 ? 0 : -1, &p->work);
  return true;
}

void SelectAll(HWND dialog, bool select) {
  // Row index -1 makes LB_SETSEL act on every row.
  SendDlgItemMessageA(dialog, kList, LB_SETSEL, select, -1);
  Notify(dialog, kList);
}

}  // namespace

PF_EXTERN_C PF_API INT_PTR CALLBACK CreateWatermarkDataDlgProc(HWND dialog, UINT message,
                                                               WPARAM wParam, LPARAM lParam) try {
  auto* p = (CreateDataDialogParam*)GetWindowLongPtrA(dialog, DWLP_USER);
  if (message == WM_INITDIALOG) {
    if (!lParam || !Init(dialog, (CreateDataDialogParam*)lParam)) EndDialog(dialog, IDCANCEL);
    return TRUE;
  }
  // Messages that arrive before WM_INITDIALOG, or in a dialog started without a record, find no
  // pointer here.
  if (!p) return FALSE;
  switch (message) {
    case WM_DRAWITEM:
      return kqOwnerDrawItem(dialog, message, lParam, nullptr);
    case WM_DESTROY:
      kqStego_FreeFileHeader(&p->work);
      return FALSE;
    case WM_COMMAND: {
      const int id = LOWORD(wParam), code = HIWORD(wParam);
      switch (id) {
        case kList:
          if (code == 0 || code == LBN_SELCHANGE) ListChanged(dialog, p);
          return TRUE;
        case 10:
          // No password is known here; AddDataFromSource asks for one when the picture source
          // comes with length 0.
          stegodlg::AddListItems(dialog, kList, &p->work, &p->caret, &createSource, p->instance,
                                 p->view, p->header, p->bits, 0, nullptr);
          return TRUE;
        case 11:
          stegodlg::ChangeListItem(dialog, kList, &p->work, p->caret, p->instance, true);
          return TRUE;
        case 12:
          DeleteSelected(dialog, p);
          return TRUE;
        case 13:
          SaveList(dialog, p);
          return TRUE;
        case 14:
          DeleteAll(dialog, p);
          return TRUE;
        case 20:
        case 21:
          SelectAll(dialog, id == 20);
          return TRUE;
        case IDOK:
          // Ownership moves by plain struct copy. The old list is freed first, and `work` is
          // cleared because the WM_DESTROY that follows would otherwise free the items just
          // delivered.
          kqStego_FreeFileHeader(&p->list);
          p->list = p->work;
          p->work = StegoFileHeader{};
          EndDialog(dialog, IDOK);
          return TRUE;
        case IDCANCEL:
          // `list` has not been touched, so the caller keeps what it passed in.
          EndDialog(dialog, IDCANCEL);
          return TRUE;
      }
      break;
    }
  }
  return FALSE;
}
PF_BOUNDARY(FALSE)
