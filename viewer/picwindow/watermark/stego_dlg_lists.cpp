// The steps the item list dialogs (embed and create) share: adding items from a source,
// changing the caret item, and showing the caret item's fields.
#include <mutex>
#include <string>

#include "basekit.h"
#include "picwindow_stego.h"
#include "picwindow_watermark.h"
#include "stego_internal.h"
#include "uikit.h"

namespace stegodlg {

namespace {
// Guards the remembered data-source records of the dialogs.
std::mutex sourceLock;
}  // namespace

// Edits a StegoFileHeader on behalf of its dialog and then redraws the list box from it, so list
// and rows keep the same indices. AddListItems and ChangeListItem each run a modal dialog on a
// copy and touch the list after IDOK, ending in FillStegoItemList, whose notification lets the
// owner refresh its details. The remembered source choice is shared between dialogs and guarded by
// sourceLock.
std::string ItemName(const StegoFileHeader& list, int index, INT* type) {
  LPSTR name = nullptr;
  kqStego_GetFileName(index, &list, type, &name);
  std::string text = name ? name : "";
  kqFree(name);
  return text;
}

// Passing the last index names the whole list. FillStegoItemList uses the same names, so a row
// shows the name its item is extracted under.
std::vector<std::string> ItemNames(const StegoFileHeader& list) {
  return stego::ExtractionNames(list, list.count - 1);
}

void AddListItems(HWND dialog, int listId, StegoFileHeader* list, INT* caret,
                  AddDataSourceParam* remembered, HINSTANCE instance, HWND view,
                  BITMAPINFOHEADER* header, void* bits, DWORD passwordLength, LPCSTR password) {
  AddDataSourceParam source;
  {
    // The record is copied so that the lock is not held while the modal dialog runs.
    std::lock_guard<std::mutex> lock(sourceLock);
    source = *remembered;
  }
  source.listWindow = GetDlgItem(dialog, listId);
  source.header = header;
  source.bits = bits;
  const INT_PTR chosen = DialogBoxParamA(instance, MAKEINTRESOURCE(IDD_STEGOADDSOURCE), dialog,
                                         AddDataSourceDlgProc, (LPARAM)&source);
  {
    std::lock_guard<std::mutex> lock(sourceLock);
    // Stored before the result is tested, so the choices survive a cancel. The window, header and
    // bits belong to this call and are not kept.
    remembered->source = source.source;
    remembered->position = source.position;
  }
  if (chosen != IDOK) return;
  StegoFileHeader added{};
  // When the source delivers nothing, the list and caret are still untouched.
  if (AddDataFromSource(dialog, source.source, instance, view, header, bits, passwordLength,
                        password, &added) != 1)
    return;
  const LRESULT focus = SendDlgItemMessageA(dialog, listId, LB_GETCURSEL, 0, 0);
  // With five rows, the head gives 0 and the tail 5; otherwise the focused row is used, and LB_ERR
  // (-1) falls back to 0.
  const int at = source.position == INSERT_AT_HEAD    ? 0
                 : source.position == INSERT_AT_TAIL  ? list->count
                 : focus >= 0 && focus <= list->count ? (int)focus
                                                      : 0;
  // Inserting backwards at a fixed index keeps the order: A, B, C at 2 go in as C, B, A, each
  // pushing the earlier ones down, and end at 2, 3 and 4.
  for (int i = added.count - 1; i >= 0; --i) {
    added.items[i].spare = 1;
    kqStego_AddFileInfo1(at, &added.items[i], list);
  }
  kqStego_FreeFileHeader(&added);
  *caret = at;
  FillStegoItemList(dialog, listId, at, list);
}

void ChangeListItem(HWND dialog, int listId, StegoFileHeader* list, INT caret, HINSTANCE instance,
                    bool mailAsText) {
  if (caret < 0 || caret >= list->count) return;
  StegoFileInfo& item = list->items[caret];
  ItemDialogParam param{sizeof(ItemDialogParam)};
  // The dialog edits a copy, so a cancel leaves the list item as it was.
  if (!CopyItemForEdit(dialog, &item, &param.item)) return;
  int id = IDD_STEGOCHANGEFILE;
  DLGPROC proc = FileItemDlgProc;
  // Mail opens in the text editor just when the caller asks for it; otherwise it uses the file
  // dialog, the default for types not named here.
  if (item.type == STEGO_ITEM_TEXT || (mailAsText && item.type == STEGO_ITEM_MAIL)) {
    id = IDD_STEGOCHANGETEXT;
    proc = TextItemDlgProc;
  } else if (item.type == STEGO_ITEM_SHORTCUT || item.type == STEGO_ITEM_SHORTCUT2) {
    id = IDD_STEGOCHANGESHORTCUT;
    proc = ShortcutItemDlgProc;
  }
  if (DialogBoxParamA(instance, MAKEINTRESOURCE(id), dialog, proc, (LPARAM)&param) == IDOK) {
    // The selection flag is carried over so that the row keeps its state when the list is
    // refilled.
    param.item.spare = item.spare;
    kqStego_FreeFileInfo(&item);
    item = param.item;
    // The plain assignment above left both structures with the same pointers. Blanking the copy
    // keeps the final kqStego_FreeFileInfo from releasing the list item's memory.
    param.item = StegoFileInfo{};
    FillStegoItemList(dialog, listId, caret, list);
  }
  kqStego_FreeFileInfo(&param.item);
}

// firstLabel starts a run of six label ids: 301 covers 301 to 306. A negative caret clears the
// fields; otherwise the caller must pass one below list.count, as no upper bound is checked.
void ShowCaretItem(HWND dialog, const StegoFileHeader& list, int caret, int firstLabel) {
  for (int id = firstLabel; id < firstLabel + 6; ++id)
    EnableWindow(GetDlgItem(dialog, id), caret >= 0);
  if (caret < 0) {
    for (int id = 259; id <= 264; ++id) kqSetWindowText(GetDlgItem(dialog, id), "");
    return;
  }
  const StegoFileInfo& item = list.items[caret];
  INT type = 0;
  const std::string name = ItemName(list, caret, &type);
  kqSetWindowText(GetDlgItem(dialog, 259), item.comment ? item.comment : "");
  SetDlgItemItemKind(dialog, 260, name.c_str(), type);
  kqSetWindowText(GetDlgItem(dialog, 261), name.c_str());
  SetDlgItemByteSize(dialog, 262, (INT)item.dataLength);
  SetDlgItemCompression(dialog, 263, item.level);
  SetDlgItemByteSize(dialog, 264, kqStego_GetEmbedSizeFromFileInfo(&item));
}

}  // namespace stegodlg
