// The thumbnail export dialog (10020), the thumbnail size dialog (10021) and the filter dialog
// (10025) of the overview control.
#include "exportdlg.h"

#include <stdio.h>
#include <string.h>

#include <string>

#include "appcore.h"
#include "basekit.h"
#include "commands.h"
#include "core.h"
#include "uikit.h"

namespace {

// ---- Export dialog (10020) --------------------------------------------------------------------
constexpr int kFolder = 256, kPrefix = 257, kFormat = 258, kSerial = 260, kBase = 261;
constexpr int kAlign = 262, kDigitLabel = 263, kDigits = 264, kDigitUpDown = 364, kBrowse = 300;
// Capacity of the type array in ExportInit, also passed to the call that fills it, so the two must
// stay equal.
constexpr int kMaxTypes = 30;

// Gives the record that Attach stored in the dialog's user slot. It is null for messages that
// arrive before WM_INITDIALOG, which is why the dialog procedure tests it before use.
ThumbExportSettings* ExportOf(HWND dialog) {
  return reinterpret_cast<ThumbExportSettings*>(GetWindowLongPtrA(dialog, DWLP_USER));
}

void EnableDigits(HWND dialog) {
  // Entry 0 of the alignment box is the fixed digit count, so only then do the digit label and
  // edit make sense. With no selection CB_GETCURSEL gives -1, which disables them too.
  const bool fixed = SendDlgItemMessageA(dialog, kAlign, CB_GETCURSEL, 0, 0) == 0;
  EnableWindow(GetDlgItem(dialog, kDigitLabel), fixed);
  EnableWindow(GetDlgItem(dialog, kDigits), fixed);
}

// The order of entries is the meaning of the stored number: serialKind and alignment are saved as
// plain box indexes, so reordering the texts would change what existing settings select.
void AddEntries(HWND dialog, int id, std::initializer_list<const char*> entries, int selected) {
  for (const char* entry : entries)
    SendDlgItemMessageA(dialog, id, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(entry));
  SendDlgItemMessageA(dialog, id, CB_SETCURSEL, static_cast<WPARAM>(selected), 0);
}

// Fills the controls from the record. Two defaults go into the record itself at once, so they stay
// even if the dialog is cancelled: the temp folder for an empty folder, and the first savable type
// when the stored one is not offered.
BOOL ExportInit(HWND dialog, ThumbExportSettings* s) {
  SendDlgItemMessageA(dialog, kFolder, EM_LIMITTEXT, 260, 0);
  SendDlgItemMessageA(dialog, kPrefix, EM_LIMITTEXT, 32, 0);
  SendDlgItemMessageA(dialog, kBase, EM_LIMITTEXT, 10, 0);
  SendDlgItemMessageA(dialog, kDigits, EM_LIMITTEXT, 2, 0);
  // Lower end 20, upper end 1: the up arrow lowers the digit count.
  SendDlgItemMessageA(dialog, kDigitUpDown, UDM_SETRANGE, 0, MAKELONG(1, 20));
  if (!s->folder[0]) GetTempPathA(sizeof s->folder, s->folder);
  kqModifyFolder(s->folder, 0);
  SetDlgItemTextA(dialog, kFolder, s->folder);
  SetDlgItemTextA(dialog, kPrefix, s->prefix);
  AddEntries(dialog, kSerial, {"ｻﾑﾈｲﾙ番号", "選択順"}, s->serialKind);
  SetDlgItemInt(dialog, kBase, static_cast<UINT>(s->base), TRUE);
  AddEntries(dialog, kAlign, {"右詰め(桁数固定)", "左詰め"}, s->alignment);
  // Must follow the filling of the alignment box, because it reads that box's selection.
  EnableDigits(dialog);
  SetDlgItemInt(dialog, kDigits, static_cast<UINT>(s->digits), TRUE);
  int types[kMaxTypes];
  const int count = kqImage_GetSaveImageTypeList(0, nullptr, 0, 0, kMaxTypes, types);
  HWND format = GetDlgItem(dialog, kFormat);
  int selected = -1;
  for (int i = 0; i < count; ++i) {
    // Box entries are added in the order of types, so the index i found here is also the box index
    // selected below.
    kqImage_AddImageTypeComboBox(format, types[i], 0);
    if (types[i] == s->imageType) selected = i;
  }
  // Without a savable type the dialog can only be cancelled. The selection stays -1, which
  // ExportOk would refuse as well.
  if (count <= 0) EnableWindow(GetDlgItem(dialog, IDOK), FALSE);
  if (selected < 0 && count > 0) {
    selected = 0;
    s->imageType = types[0];
  }
  SendMessageA(format, CB_SETCURSEL, static_cast<WPARAM>(selected), 0);
  SetFocus(GetDlgItem(dialog, kPrefix));
  // FALSE keeps the focus just set on the prefix; TRUE would let the dialog manager move it to the
  // default control.
  return FALSE;
}

void ExportBrowse(HWND dialog) {
  using Browse = int (*)(HWND, LPCSTR, LPCSTR, LPSTR);
  // The folder picker is looked up at run time. If it is not found, or it returns 0, the folder
  // edit keeps its text.
  auto browse = reinterpret_cast<Browse>(PfFindSiblingProc("folderpicker", "kqFolderBrowse"));
  char start[MAX_PATH] = {}, chosen[MAX_PATH] = {};
  GetDlgItemTextA(dialog, kFolder, start, sizeof start);
  if (!browse || !browse(dialog, "保存先のﾌｫﾙﾀﾞを選択して下さい。", start, chosen)) return;
  kqModifyFolder(chosen, 0);
  SetDlgItemTextA(dialog, kFolder, chosen);
}

// The folder of the edit exists or was created after the user's Yes.
bool EnsureFolder(HWND dialog, LPSTR folder) {
  // A result of 2 is taken as an existing folder, while FillPreview takes 1 as an existing file. A
  // file with this name therefore does not pass.
  if (kqFileExist(folder) == 2) return true;
  char title[128] = {};
  GetWindowTextA(dialog, title, sizeof title);
  const std::string text = std::string("下記の複写先フォルダーが存在しません。\n\n") + folder +
                           "\n\n" + "フォルダーを作成しますか？";
  // No is the default button, so pressing Enter at once creates nothing. The right side of && runs
  // only after Yes, so an error is reported only for a creation that was really tried.
  if (kqMessageBox(dialog, text.c_str(), title, MB_YESNO | MB_DEFBUTTON2 | MB_ICONEXCLAMATION,
                   nullptr, nullptr) == IDYES &&
      kqCreateDirectory(nullptr, folder, nullptr) != 1) {
    // Read before any other call, since loading the caption could replace the thread's last error.
    const DWORD error = GetLastError();
    char caption[64] = {};
    LoadStringA(kqGetInstance(dialog), 10117, caption, sizeof caption);
    const std::string full = std::string(caption) + folder;
    kqErrorMessageBox(dialog, error, full.c_str(), MB_ICONEXCLAMATION, nullptr);
  }
  // The disk decides, not the result of the creation: the answer is the same whether the user said
  // No or the creation failed.
  return kqFileExist(folder) == 2;
}

// Checks everything first and writes the record last. Each early return leaves the dialog open and
// the record untouched, so the caller never sees a half updated one.
void ExportOk(HWND dialog, ThumbExportSettings* s) {
  char folder[261] = {}, prefix[65] = {};
  GetDlgItemTextA(dialog, kFolder, folder, sizeof folder);
  kqModifyFolder(folder, 1);
  GetDlgItemTextA(dialog, kPrefix, prefix, sizeof prefix);
  // A prefix that would name a file outside the folder is refused before anything is made.
  if (!ExportPrefixAllowed(prefix)) {
    SetFocus(GetDlgItem(dialog, kPrefix));
    return;
  }
  if (!EnsureFolder(dialog, folder)) {
    SetFocus(GetDlgItem(dialog, kFolder));
    return;
  }
  const LRESULT kind = SendDlgItemMessageA(dialog, kSerial, CB_GETCURSEL, 0, 0);
  const LRESULT align = SendDlgItemMessageA(dialog, kAlign, CB_GETCURSEL, 0, 0);
  const LRESULT format = SendDlgItemMessageA(dialog, kFormat, CB_GETCURSEL, 0, 0);
  // CB_GETCURSEL gives -1 for a box without a selection; such an index must not reach the record.
  if (kind < 0 || align < 0 || format < 0) return;
  lstrcpynA(s->folder, folder, sizeof s->folder);
  lstrcpynA(s->prefix, prefix, sizeof s->prefix);
  s->serialKind = static_cast<INT>(kind);
  // An empty or unreadable number comes back as 0, for the digits below as well.
  s->base = static_cast<INT>(GetDlgItemInt(dialog, kBase, nullptr, TRUE));
  s->alignment = static_cast<INT>(align);
  s->digits = static_cast<INT>(GetDlgItemInt(dialog, kDigits, nullptr, TRUE));
  // The type is asked from the box by index, because the list ExportInit built it from is gone by
  // now.
  s->imageType =
      kqImage_GetImageTypeComboBox(GetDlgItem(dialog, kFormat), static_cast<int>(format));
  EndDialog(dialog, IDOK);
}

// ---- Size dialog (10021) ----------------------------------------------------------------------
constexpr int kWidth = 256, kHeight = 257, kWidthUpDown = 356, kHeightUpDown = 357,
              kForeground = 10;

// Filled by SizeInit and then by SizeEdited while the user types, not at OK. After IDCANCEL it may
// hold new values too, so the dialog's result tells whether they count.
struct SizeRequest {
  DWORD size;  // 16
  HWND control;
  INT width, height;
};

SizeRequest* SizeOf(HWND dialog) {
  return reinterpret_cast<SizeRequest*>(GetWindowLongPtrA(dialog, DWLP_USER));
}

// Changes only the texts. Each SetDlgItemInt makes the edit notify the dialog, and SizeEdited then
// stores the number in the request.
void ShowSize(HWND dialog, int value) {
  SetDlgItemInt(dialog, kWidth, static_cast<UINT>(value), TRUE);
  SetDlgItemInt(dialog, kHeight, static_cast<UINT>(value), TRUE);
}

int ControlThumbSize(HWND control) {
  INT size[2] = {};
  kqSendMsg(control, OVM_GETTHUMBSIZE, 0, reinterpret_cast<LPARAM>(size));
  return size[0];
}

// Starts from the longer side of the first selected item's thumbnail, for example 160 for 160 x
// 120. With no selection, or no loaded thumbnail, it takes the control's own thumbnail size.
BOOL SizeInit(HWND dialog, SizeRequest* r) {
  for (int id : {kWidth, kHeight}) SendDlgItemMessageA(dialog, id, EM_LIMITTEXT, 4, 0);
  for (int id : {kWidthUpDown, kHeightUpDown})
    SendDlgItemMessageA(dialog, id, UDM_SETRANGE, 0, MAKELONG(999, 1));
  int* selection = nullptr;
  int value = 0;
  if (kqSendMsg(r->control, OVM_GETSELCOUNT, 0, reinterpret_cast<LPARAM>(&selection)) > 0 &&
      selection && LOWORD(kqSendMsg(r->control, OVM_LOADITEMTHUMB, selection[0], 0)) == 1) {
    // The record is read after OVM_LOADITEMTHUMB reported 1, since the thumbnail may only be
    // present once loaded.
    auto* item = reinterpret_cast<OverviewItem*>(
        kqSendMsg(r->control, OVM_GETITEMRECORD, static_cast<WPARAM>(selection[0]), 0));
    if (item && item->thumb) value = std::max<int>(item->thumb->biWidth, item->thumb->biHeight);
  }
  if (value <= 0) value = ControlThumbSize(r->control);
  // Stored before the texts are set: the width edit's notification then finds its value unchanged
  // and does not write the height field.
  r->width = r->height = value;
  ShowSize(dialog, value);
  SetFocus(GetDlgItem(dialog, kWidth));
  return FALSE;
}

// Runs for every notification of the two edits, focus changes included, so it must be harmless
// when the text has not changed.
void SizeEdited(HWND dialog, SizeRequest* r, int id) {
  char text[20] = {};
  GetDlgItemTextA(dialog, id, text, sizeof text);
  const long value = strtol(text, nullptr, 10);
  // Empty text or letters read as 0: OK is disabled and the request keeps its last positive value.
  EnableWindow(GetDlgItem(dialog, IDOK), value > 0);
  if (value <= 0) return;
  if (id == kHeight) {
    r->height = static_cast<INT>(value);
    return;
  }
  // A new width also goes into the height field (its own notification stores it), so a width
  // typed alone gives a square size.
  if (value == r->width) return;
  // Typing 120 over an empty width arrives as 1, 12 and 120, and the height follows each step. If
  // the height is then set to 90, returning to the width field finds 120 unchanged above, so the
  // 90 stays.
  r->width = static_cast<INT>(value);
  SetDlgItemInt(dialog, kHeight, static_cast<UINT>(value), TRUE);
}

// ---- Filter dialog (10025) --------------------------------------------------------------------
constexpr int kFilterList = 256, kFilterPreview = 300, kDefaultCombo = 258;

// Both filters are input and output and change with each selection, before OK. In itemFilter 0
// stands for the default filter and -1 for none; in defaultFilter 0 means none.
struct FilterRequest {
  DWORD size;  // 16
  HWND control;
  INT itemFilter;
  INT defaultFilter;
};

struct FilterEntry {
  int code;
  const char* name;
};
// The row number is the list box entry, and the combo box entry plus one, as the combo leaves out
// row 0. Combo entry 14 is row 15, code 12. The codes are not in ascending order, so neither may
// serve as the other, and both boxes must keep insertion order; sorting them would break the
// mapping.
constexpr FilterEntry kFilters[] = {
    {0, "(ﾃﾞﾌｫﾙﾄﾌｨﾙﾀｰ)"}, {-1, "(ﾌｨﾙﾀｰなし)"}, {1, "ﾓﾉｸﾛ"},        {2, "冷たいﾓﾉｸﾛ"},
    {3, "暖かいﾓﾉｸﾛ"},    {4, "ｾﾋﾟｱ"},         {5, "ﾓﾉﾄｰﾝﾚｯﾄﾞ"},   {6, "ﾓﾉﾄｰﾝｸﾞﾘｰﾝ"},
    {7, "ﾓﾉﾄｰﾝﾌﾞﾙｰ"},     {8, "ﾓﾉﾄｰﾝｼｱﾝ"},     {9, "ﾓﾉﾄｰﾝﾏｾﾞﾝﾀﾞ"}, {10, "ﾓﾉﾄｰﾝｲｴﾛｰ"},
    {20, "ｱｰﾄｶﾗｰﾊﾟﾝｸ"},   {21, "ｱｰﾄｶﾗｰﾒﾀﾙ"},   {22, "ｱｰﾄｶﾗｰｱｰｽ"},  {12, "ｴﾝﾎﾞｽ"},
    {13, "ｴﾝﾎﾞｽｺﾞｰﾙﾄﾞ"},  {14, "ｴﾝﾎﾞｽｼﾙﾊﾞｰ"},  {15, "ｴﾝﾎﾞｽｺｯﾊﾟｰ"}, {25, "ｶﾝﾊﾞｽ(滑らか)"},
    {26, "ｶﾝﾊﾞｽ(粗い)"},
};
constexpr int kFilterCount = sizeof kFilters / sizeof kFilters[0];

FilterRequest* FilterOf(HWND dialog) {
  return reinterpret_cast<FilterRequest*>(GetWindowLongPtrA(dialog, DWLP_USER));
}

// Takes the list's selection into the request and shows its effect. Without a selection the stored
// code is kept, so a code missing from the table survives opening the dialog.
void ApplyFilter(HWND dialog, FilterRequest* r) {
  const LRESULT entry = SendDlgItemMessageA(dialog, kFilterList, LB_GETCURSEL, 0, 0);
  if (entry >= 0 && entry < kFilterCount) r->itemFilter = kFilters[entry].code;
  // An item on the default filter is previewed with the default: itemFilter 0 and defaultFilter 4
  // show 4. Other codes, -1 included, are passed on as they are.
  const int shown = r->itemFilter == 0 ? r->defaultFilter : r->itemFilter;
  kqSendMsg(GetDlgItem(dialog, kFilterPreview), OVM_SETITEMFILTER, 0, shown);
}

// Turns the preview into a single cell that fills its client area: frame and thumbnail take the
// full size, gaps and margins are zero and the item count is 1.
void PreparePreview(HWND preview, HWND control) {
  if (LRESULT palette = kqSendMsg(control, OVM_GETPALETTE, 0, 0))
    kqSendMsg(preview, OVM_SETPALETTE, 0, palette);
  kqSendMsg(preview, OVM_ENABLEESCAPE, 0, 0);
  RECT client{};
  GetClientRect(preview, &client);
  OverviewDesign d{};
  d.size = OVERVIEWDESIGN_SIZE;
  // The current design is read first, so that the fields not set below go back unchanged.
  kqSendMsg(preview, OVM_GETDESIGN, 0, reinterpret_cast<LPARAM>(&d));
  d.viewFlags = 0x10210;
  d.frameKind = 2;
  d.frameFile[0] = 0;
  d.frameWidth = d.thumbWidth = client.right;
  d.frameHeight = d.thumbHeight = client.bottom;
  d.frameImageRect = client;
  d.gapX = d.gapY = 0;
  d.margins = RECT{};
  d.cellColor = GetSysColor(COLOR_BTNFACE);
  d.backPictureFile[0] = 0;
  kqSendMsg(preview, OVM_SETDESIGN, 0, reinterpret_cast<LPARAM>(&d));
  kqSendMsg(preview, OVM_SETITEMCOUNT, 1, 0);
  kqSendMsg(preview, OVM_SETMAXITEMS, 1, 0);
}

// Item 0 of the preview: the target item's file, else its thumbnail, else the splash picture.
void FillPreview(HWND preview, HWND control) {
  OverviewItemInfo info{};
  info.size = OVERVIEWITEMINFO_SIZE;
  char path[MAX_PATH] = {};
  // A negative index means there is no target; item then stays null and the splash picture is
  // used.
  const int target = static_cast<int>(kqSendMsg(control, OVM_GETTARGETITEM, 0, 0));
  // The request points at path, so OVM_GETITEMPATH writes the item's file name straight into that
  // buffer.
  ItemTextRequest request{target, sizeof path, path};
  auto* item =
      target >= 0
          ? reinterpret_cast<OverviewItem*>(kqSendMsg(control, OVM_GETITEMRECORD, target, 0))
          : nullptr;
  if (item && kqSendMsg(control, OVM_GETITEMPATH, 0, reinterpret_cast<LPARAM>(&request)) &&
      kqFileExist(path) == 1) {
    info.mask = 0x4C;
    info.path = path;
    info.imageType = item->imageType;
    info.imageIndex = item->imageIndex;
  } else if (item && LOWORD(kqSendMsg(control, OVM_LOADITEMTHUMB, target, 0)) == 1 && item->thumb) {
    info.mask = ITEMMASK_DIB;
    // The header and bits still belong to the item; info only points at them for the update below.
    info.dibHeader = item->thumb;
    info.dibBits = item->thumbBitsPtr;
  } else {
    ReadCommandKey("Splash", "", path, sizeof path);
    // With no picture configured either, the preview item is left without an image.
    if (!path[0]) return;
    info.mask = 0x4C;
    info.path = path;
  }
  kqSendMsg(preview, OVM_UPDATEITEM, 0, reinterpret_cast<LPARAM>(&info));
}

// Fills both boxes from one table, prepares the preview and applies the filter last, when the
// selection and the picture are in place.
BOOL FilterInit(HWND dialog, FilterRequest* r) {
  kqLayoutWindow(dialog, GetParent(dialog), KQLAYOUT_HCENTER | KQLAYOUT_VCENTER, 0);
  HWND list = GetDlgItem(dialog, kFilterList);
  HWND combo = GetDlgItem(dialog, kDefaultCombo);
  // A default of 0 means no filter, but code 0 in the table is the "use the default" row. It is
  // therefore looked up as -1, and DefaultChanged turns it back.
  const int defaultCode = r->defaultFilter == 0 ? -1 : r->defaultFilter;
  int comboEntry = -1;
  for (int i = 0; i < kFilterCount; ++i) {
    SendMessageA(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(kFilters[i].name));
    if (kFilters[i].code == r->itemFilter) SendMessageA(list, LB_SETCURSEL, i, 0);
    if (i == 0) continue;
    SendMessageA(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(kFilters[i].name));
    // One less than the row, because row 0 was not added to the combo.
    if (comboEntry < 0 && kFilters[i].code == defaultCode) comboEntry = i - 1;
  }
  SendMessageA(combo, CB_SETCURSEL, static_cast<WPARAM>(comboEntry), 0);
  HWND preview = GetDlgItem(dialog, kFilterPreview);
  PreparePreview(preview, r->control);
  FillPreview(preview, r->control);
  SetFocus(list);
  // Needed because LB_SETCURSEL sends no notification, so the preview would otherwise not get the
  // filter.
  ApplyFilter(dialog, r);
  return FALSE;
}

// Entry 0 is row 1 with code -1, stored as 0; entry 1 is row 2, stored as 1. The preview changes
// only if the item itself uses the default filter.
void DefaultChanged(HWND dialog, FilterRequest* r) {
  const LRESULT entry = SendDlgItemMessageA(dialog, kDefaultCombo, CB_GETCURSEL, 0, 0);
  if (entry >= 0 && entry + 1 < kFilterCount)
    r->defaultFilter = std::max(0, kFilters[entry + 1].code);
  ApplyFilter(dialog, r);
}

// Keeps the caller's record for later messages. Only the pointer is stored, so the record must
// live until the dialog has ended.
template <typename Record>
Record* Attach(HWND dialog, LPARAM lp) {
  SetWindowLongPtrA(dialog, DWLP_USER, lp);
  return reinterpret_cast<Record*>(lp);
}

}  // namespace

// Passes wheel messages to the focused control and reports them as handled even if nothing had the
// focus. The dialog itself is left out, since sending to it would enter its procedure again.
bool ForwardDialogWheel(HWND dialog, UINT message, WPARAM wp, LPARAM lp) {
  static const UINT roll = RegisterWindowMessageA("MSWHEEL_ROLLMSG");
  if (message != WM_MOUSEWHEEL && message != roll) return false;
  HWND focus = GetFocus();
  if (focus && focus != dialog) SendMessageA(focus, message, wp, lp);
  return true;
}

// Refuses path separators, a colon and two dots in a row: "a.b" passes, "a..b" does not. An empty
// prefix passes.
bool ExportPrefixAllowed(LPCSTR prefix) {
  bool dot = false;
  for (const BYTE* p = reinterpret_cast<const BYTE*>(prefix); *p; ++p) {
    // The second byte of a double-byte character can have the value of a backslash, as in
    // Shift-JIS, so the pair is skipped whole. The test of p[1] keeps a lone lead byte at the end
    // from stepping over the terminator.
    if (IsDBCSLeadByte(*p) && p[1]) {
      ++p;
      dot = false;
      continue;
    }
    if (*p == '\\' || *p == '/' || *p == ':' || (*p == '.' && dot)) return false;
    dot = *p == '.';
  }
  return true;
}

PF_EXTERN_C PF_API INT_PTR CALLBACK kqImageOverView_ExportDlg(HWND dialog, UINT message, WPARAM wp,
                                                              LPARAM lp) {
  if (ForwardDialogWheel(dialog, message, wp, lp)) return TRUE;
  if (message == WM_INITDIALOG) return ExportInit(dialog, Attach<ThumbExportSettings>(dialog, lp));
  ThumbExportSettings* s = ExportOf(dialog);
  if (message != WM_COMMAND || !s) return FALSE;
  switch (LOWORD(wp)) {
    case kAlign:
      // By the time of CBN_SELCHANGE the box already returns the new selection, which EnableDigits
      // reads.
      if (HIWORD(wp) == CBN_SELCHANGE || HIWORD(wp) == 0) EnableDigits(dialog);
      return TRUE;
    case kBrowse:
      ExportBrowse(dialog);
      return TRUE;
    case IDOK:
      ExportOk(dialog, s);
      return TRUE;
    case IDCANCEL:
      EndDialog(dialog, IDCANCEL);
      return TRUE;
    default:
      return FALSE;
  }
}

PF_EXTERN_C PF_API INT_PTR CALLBACK kqImageOverView_ThumbSizeDlg(HWND dialog, UINT message,
                                                                 WPARAM wp, LPARAM lp) {
  if (ForwardDialogWheel(dialog, message, wp, lp)) return TRUE;
  if (message == WM_INITDIALOG) return SizeInit(dialog, Attach<SizeRequest>(dialog, lp));
  SizeRequest* r = SizeOf(dialog);
  if (message != WM_COMMAND || !r) return FALSE;
  switch (LOWORD(wp)) {
    case kWidth:
    case kHeight:
      SizeEdited(dialog, r, LOWORD(wp));
      return TRUE;
    case kForeground:
      // Puts the control's current thumbnail size into both fields; the request follows through
      // the edits' notifications.
      ShowSize(dialog, ControlThumbSize(r->control));
      return TRUE;
    case IDOK:
    case IDCANCEL:
      EndDialog(dialog, LOWORD(wp));
      return TRUE;
    default:
      return FALSE;
  }
}

PF_EXTERN_C PF_API INT_PTR CALLBACK kqImageOverView_FilterDlg(HWND dialog, UINT message, WPARAM wp,
                                                              LPARAM lp) {
  if (ForwardDialogWheel(dialog, message, wp, lp)) return TRUE;
  if (message == WM_INITDIALOG) return FilterInit(dialog, Attach<FilterRequest>(dialog, lp));
  FilterRequest* r = FilterOf(dialog);
  if (message != WM_COMMAND || !r) return FALSE;
  switch (LOWORD(wp)) {
    case kFilterList:
      ApplyFilter(dialog, r);
      return TRUE;
    case kDefaultCombo:
      DefaultChanged(dialog, r);
      return TRUE;
    // Both buttons end the dialog alike. The request already holds the latest choices, so only the
    // returned id tells the caller whether to use them.
    case IDOK:
    case IDCANCEL:
      EndDialog(dialog, LOWORD(wp));
      return TRUE;
    default:
      return FALSE;
  }
}

// Repeats write until it succeeds or the user declines to retry. The same context is passed each
// time, so write must be able to start again after a failed attempt.
bool WriteSettingsOrTell(HWND owner, LPCSTR ini, bool (*write)(void* context), void* context) {
  for (;;) {
    // Cleared before each attempt so that an older error is not reported as this one's. A write
    // that fails without setting a code is shown as a general write fault.
    SetLastError(ERROR_SUCCESS);
    if (write(context)) return true;
    DWORD error = GetLastError();
    if (error == ERROR_SUCCESS) error = ERROR_WRITE_FAULT;
    const std::string caption = std::string("書き込みエラー: ") + (ini ? ini : "");
    if (kqErrorMessageBox(owner, error, caption.c_str(), MB_RETRYCANCEL | MB_ICONEXCLAMATION,
                          nullptr) != IDRETRY)
      return false;
  }
}
