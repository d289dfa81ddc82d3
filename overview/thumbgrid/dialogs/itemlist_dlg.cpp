// The thumbnail list dialog (10023): the control's items as rows of a report list, selection
// and focus kept in step both ways, and its column customise dialog (10024).
#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <string>
#include <vector>

#include "appcore.h"
#include "core.h"
#include "exportdlg.h"
#include "uikit.h"

namespace {

// Twelve fixed columns and five keywords. The widths, the headers, the settings keys and the cases
// of Cell all use the same index, so a new column has to go into each of them.
constexpr int kColumns = 17;
constexpr int kList = 256, kAlbumName = 300, kFocusLabel = 301, kFocusText = 302;
constexpr int kSelLabel = 303, kSelText = 304, kCustomise = 10, kProperties = 11;
constexpr char kSection[] = "OVCTLITEMLISTHEADER";
// Used only when the customise dialog brings back a hidden column whose width is 0.
constexpr int kDefaultWidths[kColumns] = {80, 80, 80, 80, 70, 70, 50, 80, 80,
                                          80, 80, 70, 80, 80, 80, 80, 80};
// The widths every list dialog of the process starts with.
int gWidths[kColumns] = {80, 80, 80, 80, 70, 70, 50, 80, 80, 80, 80, 70, 80, 80, 80, 80, 80};
const char* const kHeaders[kColumns] = {
    "ﾌｧｲﾙ名",  "ﾊﾟｽ名",    "ﾀｲﾄﾙ",     "ﾘﾝｸ",     "ｲﾒｰｼﾞ番号", "ｲﾒｰｼﾞ形式",
    "色数",    "更新日時", "作成日時", "撮影者",  "場所",      "撮影日時",
    "ｷｰﾜｰﾄﾞ1", "ｷｰﾜｰﾄﾞ2",  "ｷｰﾜｰﾄﾞ3",  "ｷｰﾜｰﾄﾞ4", "ｷｰﾜｰﾄﾞ5"};
// The controls that follow the window's growth, in the record's order.
constexpr int kMoved[8] = {kList,       kCustomise, kProperties, IDCANCEL,
                           kFocusLabel, kFocusText, kSelLabel,   kSelText};

// The state of one open dialog, created in Init, reached through DWLP_USER and deleted on
// WM_DESTROY.
struct ItemListRecord {
  DWORD size;
  HWND control;
  int widths[kColumns];
  // Set while this dialog changes the list or the control itself, so the notices those changes
  // send back are not answered with another round.
  int busy;
  int capacity;
  std::vector<int> selected;
  int focus;
  // The outer size at the start and, in rects, the client positions of the controls at that
  // moment; Resize works from these.
  int width, height;
  RECT rects[8];
  // Each is true while its posted message is on the way, so a burst of changes posts one message.
  bool userQueued, rangeQueued;
};

ItemListRecord* RecordOf(HWND dialog) {
  return reinterpret_cast<ItemListRecord*>(GetWindowLongPtrA(dialog, DWLP_USER));
}

bool ForwardWheel(HWND dialog, UINT message, WPARAM wp, LPARAM lp) {
  static const UINT roll = RegisterWindowMessageA("MSWHEEL_ROLLMSG");
  if (message != WM_MOUSEWHEEL && message != roll) return false;
  HWND focus = GetFocus();
  // Sending to the dialog itself would come straight back here, so the wheel goes on only when
  // another window has the focus.
  if (focus && focus != dialog) SendMessageA(focus, message, wp, lp);
  return true;
}

std::string DateTime(const FILETIME& t) {
  if (t.dwLowDateTime == 0 && t.dwHighDateTime == 0) return "";
  FILETIME local;
  SYSTEMTIME s;
  if (!FileTimeToLocalFileTime(&t, &local) || !FileTimeToSystemTime(&local, &s)) return "";
  char text[64];
  // Nothing is padded with zeros and the year is cut to its last two digits: 5 March 2004, 9:07
  // becomes 4/3/5 9:7.
  snprintf(text, sizeof text, "%d/%d/%d %d:%d", s.wYear % 100, s.wMonth, s.wDay, s.wHour,
           s.wMinute);
  return text;
}

std::string Text(LPCSTR text) { return text ? text : ""; }

// The seventeen texts of an item's row.
std::string Cell(const OverviewItem& item, int column) {
  char text[64] = "";
  switch (column) {
    case 0:
      return Text(item.name);
    case 1:
      return item.path && item.name && item.name >= item.path
                 ? std::string(item.path, item.name - item.path)
                 : "";
    case 2:
      return Text(item.title);
    case 3:
      return Text(item.linkPath);
    case 4:
      return std::to_string(item.imageIndex + 1);
    case 5:
      return item.imageType ? Text(kqImage_GetImageTypeName(item.imageType, 0)) : "";
    case 6:
      if (item.thumbBits) snprintf(text, sizeof text, "%d ﾋﾞｯﾄ", item.thumbBits);
      return text;
    case 7:
      return DateTime(item.fileInfo.ftLastWriteTime);
    case 8:
      return DateTime(item.fileInfo.ftCreationTime);
    case 9:
      return Text(item.photographer);
    case 10:
      return Text(item.place);
    case 11:
      if (item.shotYear || item.shotMonth || item.shotDay)
        snprintf(text, sizeof text, "%d/%d/%d", item.shotYear, item.shotMonth, item.shotDay);
      return text;
    default:
      return Text(item.keywords[column - 12]);
  }
}

HWND ListOf(HWND dialog) { return GetDlgItem(dialog, kList); }
int RowCount(HWND dialog) {
  return static_cast<int>(SendMessageA(ListOf(dialog), LVM_GETITEMCOUNT, 0, 0));
}
// The control's count can differ from RowCount while a change is under way; OnControlMessage
// compares the two to tell whether the list has caught up.
int ItemCount(const ItemListRecord* r) {
  return static_cast<int>(kqSendMsg(r->control, OVM_GETITEMCOUNT, 0, 0));
}

void SetRowState(HWND dialog, int row, UINT state, UINT mask) {
  LVITEMA item{};
  item.state = state;
  item.stateMask = mask;
  SendMessageA(ListOf(dialog), LVM_SETITEMSTATE, row, reinterpret_cast<LPARAM>(&item));
}

void FillRow(HWND dialog, const ItemListRecord* r, int row) {
  const auto* item =
      reinterpret_cast<const OverviewItem*>(kqSendMsg(r->control, OVM_GETITEMRECORD, row, 0));
  for (int column = 0; column < kColumns; ++column) {
    const std::string text = item ? Cell(*item, column) : "";
    LVITEMA cell{};
    cell.iSubItem = column;
    // The list copies the text during the call, so the string may go at the end of the loop pass.
    cell.pszText = const_cast<LPSTR>(text.c_str());
    SendMessageA(ListOf(dialog), LVM_SETITEMTEXTA, row, reinterpret_cast<LPARAM>(&cell));
  }
}

void InsertRow(HWND dialog, int row) {
  LVITEMA item{};
  item.iItem = row;
  SendMessageA(ListOf(dialog), LVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&item));
}

// A selection buffer of one entry per item; a buffer that cannot grow keeps its size.
void GrowBuffer(ItemListRecord* r) {
  const int n = ItemCount(r);
  if (n <= r->capacity) return;
  try {
    r->selected.resize(n);
    r->capacity = n;
  } catch (const std::bad_alloc&) {
  }
}

void ShowAlbumName(HWND dialog, const ItemListRecord* r) {
  const OverviewControl* c = LiveControl(r->control);
  const OverviewText* memo = c ? &c->albumMemo : nullptr;
  // The stored length limits the copy, with a negative one taken as 0, and strnlen stops earlier
  // at a terminator.
  SetDlgItemTextA(
      dialog, kAlbumName,
      memo && memo->text
          ? std::string(memo->text, strnlen(memo->text, std::max(memo->length, 0))).c_str()
          : "");
}

void Counters(HWND dialog, ItemListRecord* r) {
  // A focus past the last row, or in an empty album, turns into -1. The text shows it counted from
  // 1, so row 4 reads 5.
  if (r->focus >= RowCount(dialog) || ItemCount(r) == 0) r->focus = -1;
  SetDlgItemTextA(dialog, kFocusText, r->focus < 0 ? "" : std::to_string(r->focus + 1).c_str());
  SetDlgItemInt(dialog, kSelText, static_cast<UINT>(kqSendMsg(r->control, OVM_GETSELITEMS, 0, 0)),
                FALSE);
}

void ShowFocus(HWND dialog, int row) {
  SetRowState(dialog, row, LVIS_FOCUSED, LVIS_FOCUSED);
  SendMessageA(ListOf(dialog), LVM_ENSUREVISIBLE, row, TRUE);
}

void SelectFromControl(HWND dialog, const ItemListRecord* r) {
  for (int row = 0, n = RowCount(dialog); row < n; ++row) {
    const auto* item =
        reinterpret_cast<const OverviewItem*>(kqSendMsg(r->control, OVM_GETITEMRECORD, row, 0));
    SetRowState(dialog, row, item && item->selected ? LVIS_SELECTED : 0, LVIS_SELECTED);
  }
}

// The order matters: rows must exist before focus and selection can be set on them, and Counters
// comes last because it checks the focus against the row count. Columns are inserted just once,
// from Init, since deleting the rows leaves them in place.
void Fill(HWND dialog, ItemListRecord* r, bool withColumns) {
  r->busy = 1;
  HWND list = ListOf(dialog);
  ShowAlbumName(dialog, r);
  GrowBuffer(r);
  SendMessageA(list, LVM_DELETEALLITEMS, 0, 0);
  for (int column = 0; withColumns && column < kColumns; ++column) {
    LVCOLUMNA col{LVCF_FMT | LVCF_WIDTH | LVCF_TEXT | LVCF_SUBITEM,
                  column == 4 ? LVCFMT_CENTER : LVCFMT_LEFT,
                  r->widths[column],
                  const_cast<LPSTR>(kHeaders[column]),
                  0,
                  column};
    SendMessageA(list, LVM_INSERTCOLUMNA, column, reinterpret_cast<LPARAM>(&col));
  }
  for (int row = 0, n = ItemCount(r); row < n; ++row) {
    InsertRow(dialog, row);
    FillRow(dialog, r, row);
  }
  r->focus = static_cast<int>(kqSendMsg(r->control, OVM_GETFOCUSITEM, 0, 0));
  if (r->focus >= 0 && r->focus < RowCount(dialog)) ShowFocus(dialog, r->focus);
  if (const OverviewControl* c = LiveControl(r->control))
    for (int i = 0; i < c->selection.count; ++i)
      SetRowState(dialog, c->selection.items[i], LVIS_SELECTED, LVIS_SELECTED);
  Counters(dialog, r);
  r->busy = 0;
}

// The list's focus and selection handed to the control, the owner told once.
void EchoToControl(HWND dialog, ItemListRecord* r) {
  if (r->busy) return;
  r->busy = 1;
  HWND list = ListOf(dialog);
  int focus = -1, count = 0;
  for (int row = 0, n = RowCount(dialog); row < n; ++row) {
    const UINT state =
        static_cast<UINT>(SendMessageA(list, LVM_GETITEMSTATE, row, LVIS_FOCUSED | LVIS_SELECTED));
    if (state & LVIS_FOCUSED) focus = row;
    if ((state & LVIS_SELECTED) && count < r->capacity) r->selected[count++] = row;
  }
  if (focus >= 0) {
    r->focus = focus;
    kqSendMsg(r->control, OVM_SETFOCUSITEM, focus, 0x110001);
    kqSendMsg(r->control, OVM_SCROLLTOITEM, focus, 0x30);
  }
  for (int i = 0; i < count; ++i) {
    // For rows 2, 5 and 9 the third field is 0, 1, 1 and the high word of the last argument 0, 0,
    // 1, so the first and the last call can be told apart from those between.
    int range[3] = {r->selected[i], 0, i == 0 ? 0 : 1};
    kqSendMsg(r->control, OVM_SETANCHOR, r->selected[i], 0);
    kqSendMsg(r->control, OVM_SELECTRANGE, reinterpret_cast<WPARAM>(range),
              MAKELONG(1, i == count - 1 ? 1 : 0));
  }
  if (count == 0) kqSendMsg(r->control, OVM_SELECTALL, 0, 0);
  Counters(dialog, r);
  r->busy = 0;
  RedrawWindow(r->control, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
}

void PostSelectRange(HWND dialog, ItemListRecord* r) {
  if (r->rangeQueued) return;
  // Posted rather than sent, so the selection is read after the control's present change is
  // finished; the flag is cleared when the message arrives.
  r->rangeQueued = true;
  PostMessageA(dialog, OVM_SELECTRANGE, 0, 0);
}

void ReadWidths(HWND dialog, int* widths) {
  for (int column = 0; column < kColumns; ++column)
    widths[column] = static_cast<int>(SendMessageA(ListOf(dialog), LVM_GETCOLUMNWIDTH, column, 0));
}

void Close(HWND dialog, ItemListRecord* r) {
  ReadWidths(dialog, gWidths);
  if (LPCSTR ini = IPI_GetIniFile()) {
    std::string section;
    for (int column = 0; column < kColumns; ++column) {
      // The section is a run of key=value strings, each ending in a null and the whole in one
      // more: ItemListHeader0=80, null, ItemListHeader1=80, null, and so on. Writing it replaces
      // the whole section.
      section += "ItemListHeader" + std::to_string(column) + "=" + std::to_string(gWidths[column]);
      section += '\0';
    }
    section += '\0';
    WriteSettingsOrTell(dialog, ini, [&] {
      return WritePrivateProfileSectionA(kSection, section.c_str(), ini) != FALSE;
    });
  }
  // Busy stays set from here on, so emptying the list does not clear the control's selection.
  // DestroyWindow runs WM_DESTROY, which deletes the record; it must not be used after that.
  r->busy = 1;
  SendMessageA(ListOf(dialog), LVM_DELETEALLITEMS, 0, 0);
  DestroyWindow(dialog);
}

struct CustomiseParam {
  DWORD size;
  int widths[kColumns];
};

INT_PTR CALLBACK CustomiseDlg(HWND dialog, UINT message, WPARAM wp, LPARAM lp);

void Customise(HWND dialog, ItemListRecord* r) {
  CustomiseParam param{sizeof(CustomiseParam), {}};
  // The list is asked because the user may have dragged the headers since the widths were set.
  ReadWidths(dialog, param.widths);
  const OverviewControl* c = LiveControl(r->control);
  if (DialogBoxParamA(c ? c->resourceInstance : nullptr, MAKEINTRESOURCEA(10024), dialog,
                      CustomiseDlg, reinterpret_cast<LPARAM>(&param)) != IDOK)
    return;
  for (int column = 0; column < kColumns; ++column) {
    r->widths[column] = param.widths[column];
    SendMessageA(ListOf(dialog), LVM_SETCOLUMNWIDTH, column, param.widths[column]);
  }
}

void Resize(HWND dialog, const ItemListRecord* r) {
  RECT window;
  GetWindowRect(dialog, &window);
  // The growth is measured from the starting size, not from the last one, so repeated resizing
  // does not add up errors. Grown by 100 and 40, the list gets that much wider and taller, the
  // buttons at 1 and 2 move right by 100, the close button moves by both, and the labels and texts
  // move down by 40.
  const int dx = window.right - window.left - r->width, dy = window.bottom - window.top - r->height;
  for (int i = 0; i < 8; ++i) {
    RECT at = r->rects[i];
    if (i == 0)
      at.right += dx, at.bottom += dy;
    else if (i <= 3)
      OffsetRect(&at, dx, i == 3 ? dy : 0);
    else
      OffsetRect(&at, 0, dy);
    MoveWindow(GetDlgItem(dialog, kMoved[i]), at.left, at.top, at.right - at.left,
               at.bottom - at.top, FALSE);
  }
  InvalidateRect(dialog, nullptr, TRUE);
}

INT_PTR Init(HWND dialog, LPARAM lp) {
  // The creation record: only its second field, the control, is read.
  struct Creation {
    DWORD size;
    HWND control;
  };
  const auto* init = reinterpret_cast<const Creation*>(lp);
  if (!init) {
    DestroyWindow(dialog);
    return FALSE;
  }
  auto* r = new ItemListRecord{};
  r->size = sizeof(ItemListRecord);
  r->control = init->control;
  r->focus = -1;
  SetWindowLongPtrA(dialog, DWLP_USER, reinterpret_cast<LONG_PTR>(r));
  kqLayoutWindow(dialog, reinterpret_cast<HWND>(kqSendMsg(r->control, OVM_GETALBUMWINDOW, 0, 0)),
                 KQLAYOUT_RIGHT, 0);
  // A key missing from the file keeps the current value, which is the default or what the last
  // dialog of this process left.
  if (LPCSTR ini = IPI_GetIniFile())
    for (int column = 0; column < kColumns; ++column)
      gWidths[column] = static_cast<int>(GetPrivateProfileIntA(
          kSection, ("ItemListHeader" + std::to_string(column)).c_str(), gWidths[column], ini));
  std::copy(std::begin(gWidths), std::end(gWidths), r->widths);
  RECT window;
  GetWindowRect(dialog, &window);
  r->width = window.right - window.left, r->height = window.bottom - window.top;
  for (int i = 0; i < 8; ++i) {
    HWND child = GetDlgItem(dialog, kMoved[i]);
    GetWindowRect(child, &r->rects[i]);
    // The two points are the corners of the rectangle, turned from screen to client coordinates as
    // MoveWindow needs them.
    MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&r->rects[i]), 2);
  }
  Fill(dialog, r, true);
  SetFocus(ListOf(dialog));
  return FALSE;
}

// The control's broadcasts.
void OnControlMessage(HWND dialog, ItemListRecord* r, UINT message, WPARAM wp, LPARAM lp) {
  const int rows = RowCount(dialog), items = ItemCount(r);
  switch (message) {
    case OVM_NEWALBUM:
    case OVM_OPENALBUM:
      Fill(dialog, r, false);
      break;
    case OVM_SETALBUMMEMO:
      ShowAlbumName(dialog, r);
      break;
    case OVM_ADDFILES:
      InvalidateRect(ListOf(dialog), nullptr, TRUE);
      break;
    case OVM_INSERTITEM: {
      if (r->busy || rows == items) break;
      GrowBuffer(r);
      // A negative position means the item went to the end. New rows are added at the bottom and
      // everything from the insert position is rewritten: with 5 rows and an item put in at 2, row
      // 5 is added and rows 2 to 5 are filled. Focus and selection do not shift with the texts, so
      // a selection refresh is posted.
      const int from = static_cast<int>(wp) < 0 ? items - 1 : static_cast<int>(wp);
      for (int row = rows; row < items; ++row) InsertRow(dialog, row);
      for (int row = std::max(from, 0); row < items; ++row) FillRow(dialog, r, row);
      PostSelectRange(dialog, r);
      break;
    }
    case OVM_UPDATEITEM:
    case OVM_RESETITEMTHUMB:
      if (!r->busy && static_cast<int>(wp) >= 0 && static_cast<int>(wp) < rows)
        FillRow(dialog, r, static_cast<int>(wp));
      break;
    case OVM_DELETEITEMS: {
      if (r->busy) break;
      int first = static_cast<int>(wp), count = static_cast<int>(lp);
      // A negative first means all rows. Otherwise the count is cut to what exists: 10 rows, first
      // 8 and count 5 leave 2, and rows 9 and 8 go in that order, because deleting from the end
      // keeps the lower numbers valid.
      if (first < 0) first = 0, count = rows;
      if (first < rows) count = std::min(count, rows - first);
      if (first >= rows || count <= 0) break;
      if (count == rows)
        SendMessageA(ListOf(dialog), LVM_DELETEALLITEMS, 0, 0);
      else
        for (int row = first + count - 1; row >= first; --row)
          SendMessageA(ListOf(dialog), LVM_DELETEITEM, row, 0);
      PostSelectRange(dialog, r);
      break;
    }
    case OVM_MOVEITEM: {
      // Rows from the lower of the two positions down are rewritten in place; a target past the
      // end counts as the last. Moving 7 to 2 starts at 2.
      const int to = std::min(static_cast<int>(lp), items - 1);
      for (int row = std::max(std::min(static_cast<int>(wp), to), 0); row < rows; ++row)
        FillRow(dialog, r, row);
      break;
    }
    case OVM_SETFOCUSITEM: {
      const int focus = static_cast<int>(kqSendMsg(r->control, OVM_GETFOCUSITEM, 0, 0));
      if (r->busy || focus == r->focus) break;
      if (r->focus >= 0 && r->focus < rows) SetRowState(dialog, r->focus, 0, LVIS_FOCUSED);
      r->focus = focus;
      if (focus >= 0) {
        if (focus >= rows) InsertRow(dialog, focus);
        ShowFocus(dialog, focus);
      }
      Counters(dialog, r);
      break;
    }
    case OVM_SELECTRANGE:
      r->rangeQueued = false;
      // With unequal counts the list is in the middle of a change and row numbers would not match
      // the items.
      if (r->busy || rows != items) break;
      r->busy = 1;
      SelectFromControl(dialog, r);
      Counters(dialog, r);
      r->busy = 0;
      break;
  }
}

// The customise dialog: check boxes 256-271 for columns 1-16.
INT_PTR CALLBACK CustomiseDlg(HWND dialog, UINT message, WPARAM wp, LPARAM lp) {
  if (ForwardWheel(dialog, message, wp, lp)) return TRUE;
  auto* param = reinterpret_cast<CustomiseParam*>(GetWindowLongPtrA(dialog, DWLP_USER));
  if (message == WM_INITDIALOG) {
    SetWindowLongPtrA(dialog, DWLP_USER, lp);
    param = reinterpret_cast<CustomiseParam*>(lp);
    kqLayoutWindow(dialog, GetParent(dialog), KQLAYOUT_HCENTER | KQLAYOUT_VCENTER, 0);
    for (int column = 1; column < kColumns; ++column)
      CheckDlgButton(dialog, 255 + column, param->widths[column] > 0 ? BST_CHECKED : BST_UNCHECKED);
    return TRUE;
  }
  if (message != WM_COMMAND || !param) return FALSE;
  if (LOWORD(wp) == IDOK)
    for (int column = 1; column < kColumns; ++column) {
      // Unticked gives 0. Ticked keeps a width of at least 1, so 120 stays 120, and a hidden
      // colour column comes back at 50.
      int& width = param->widths[column];
      if (IsDlgButtonChecked(dialog, 255 + column) != BST_CHECKED)
        width = 0;
      else if (width < 1)
        width = kDefaultWidths[column];
    }
  if (LOWORD(wp) == IDOK || LOWORD(wp) == IDCANCEL) EndDialog(dialog, LOWORD(wp));
  return TRUE;
}

}  // namespace

// User changes go from LVN_ITEMCHANGED through a posted WM_USER to EchoToControl; changes in the
// control arrive as broadcasts and go to OnControlMessage. PF_BOUNDARY supplies the handler for
// the function's try block.
PF_EXTERN_C PF_API INT_PTR CALLBACK kqImageOverView_ItemListDlg(HWND dialog, UINT message,
                                                                WPARAM wp, LPARAM lp) try {
  if (ForwardWheel(dialog, message, wp, lp)) return TRUE;
  if (message == WM_INITDIALOG) return Init(dialog, lp);
  ItemListRecord* r = RecordOf(dialog);
  if (!r) return FALSE;
  switch (message) {
    case WM_NOTIFY: {
      const auto* hdr = reinterpret_cast<const NMHDR*>(lp);
      // Selecting a range reports the rows one by one. Only the first report posts WM_USER, and by
      // the time that runs the list has settled.
      if (hdr->idFrom == kList && hdr->code == LVN_ITEMCHANGED && !r->busy && !r->userQueued) {
        r->userQueued = true;
        PostMessageA(dialog, WM_USER, 0, 0);
      }
      return FALSE;
    }
    case WM_USER:
      r->userQueued = false;
      EchoToControl(dialog, r);
      return TRUE;
    case WM_COMMAND:
      switch (LOWORD(wp)) {
        case kCustomise:
          Customise(dialog, r);
          return TRUE;
        case kProperties:
          SendMessageA(r->control, WM_COMMAND, IDM_PROPERTIES, 0);
          return TRUE;
        case IDCANCEL:
          Close(dialog, r);
          return TRUE;
      }
      return FALSE;
    case WM_SIZE:
      Resize(dialog, r);
      return FALSE;
    case WM_ACTIVATE:
      if (LOWORD(wp) != WA_INACTIVE) InvalidateRect(ListOf(dialog), nullptr, TRUE);
      return FALSE;
    case WM_DESTROY:
      // The record is taken off the dialog first, so notices sent while the rows are deleted find
      // none and stop at the test above. It is deleted last because its control handle is still
      // needed for WM_PARENTNOTIFY.
      SetWindowLongPtrA(dialog, DWLP_USER, 0);
      SendMessageA(ListOf(dialog), LVM_DELETEALLITEMS, 0, 0);
      SendMessageA(r->control, WM_PARENTNOTIFY, MAKEWPARAM(WM_DESTROY, GetDlgCtrlID(dialog)),
                   reinterpret_cast<LPARAM>(dialog));
      delete r;
      return FALSE;
  }
  if (message >= 0x6E00 && message <= 0x6F7F) OnControlMessage(dialog, r, message, wp, lp);
  return FALSE;
}
PF_BOUNDARY(FALSE)
