// The path change dialog (10019), the add position dialog (10049) and the add method dialog
// (10030) of the overview control.
#include <string.h>

#include <string>

#include "core.h"
#include "basekit.h"
#include "platform/shell.h"
#include "uikit.h"

namespace {

// One more than MAX_PATH, which is 260.
constexpr int kPathSize = 261;
// The ids 260 to 262 mean different controls in the next line: these belong to the path change
// dialog, those to the two add dialogs.
constexpr int kList = 256, kDrive = 260, kFolder = 261, kBrowse = 262;
constexpr int kAtEnd = 260, kNumberLabel = 261, kNumber = 262, kUpDown = 263;

// ---- shared by the three dialogs -------------------------------------------------------------

// Wheel messages go on to the focused child unless the dialog itself has the focus.
bool ForwardWheel(HWND dialog, UINT message, WPARAM wp, LPARAM lp) {
  static const UINT roll = RegisterWindowMessageA("MSWHEEL_ROLLMSG");
  if (message != WM_MOUSEWHEEL && message != roll) return false;
  HWND focus = GetFocus();
  // Sending to the dialog itself would enter this function again without end, so in that case the
  // message is just swallowed.
  if (focus && focus != dialog) SendMessageA(focus, message, wp, lp);
  return true;
}

// The type is not checked: it must be the one whose pointer was stored at WM_INITDIALOG. Before
// that message the result is null.
template <typename Record>
Record* RecordOf(HWND dialog) {
  return reinterpret_cast<Record*>(GetWindowLongPtrA(dialog, GWLP_USERDATA));
}

template <typename Record>
Record* Attach(HWND dialog, LPARAM lp) {
  SetWindowLongPtrA(dialog, GWLP_USERDATA, lp);
  kqLayoutWindow(dialog, GetParent(dialog), KQLAYOUT_HCENTER | KQLAYOUT_VCENTER, 0);
  return reinterpret_cast<Record*>(lp);
}

// ---- path change ------------------------------------------------------------------------------

// Folder texts compared as the list sorts them: ASCII letters folded outside double-byte
// characters, over the shorter length, the shorter text first on a tie. b is taken over
// lengthB bytes.
int ComparePathFolded(const char* a, const char* b, int lengthB) {
  // lengthB is passed because b may be an item's full path, of which only the folder counts:
  // "C:\PIC\" against "c:\pic\a.jpg" with lengthB 7 gives 0.
  const int lengthA = static_cast<int>(strlen(a));
  const int n = std::min(lengthA, lengthB);
  for (int i = 0; i < n; ++i) {
    unsigned char x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
    // A trail byte can lie in the range of ASCII letters, so it is compared unfolded: 0x83 0x41
    // and 0x83 0x61 are different characters. The test of i + 1 keeps a pair from being read past
    // the shorter length.
    if (x == y && IsDBCSLeadByte(x) && i + 1 < n) {
      if (a[i + 1] != b[i + 1])
        return static_cast<unsigned char>(a[i + 1]) < static_cast<unsigned char>(b[i + 1]) ? -1 : 1;
      ++i;
      continue;
    }
    if (x >= 'A' && x <= 'Z') x += 'a' - 'A';
    if (y >= 'A' && y <= 'Z') y += 'a' - 'A';
    if (x != y) return x < y ? -1 : 1;
  }
  // A parent folder therefore sorts before its subfolders, "C:\A\" before "C:\A\B\".
  return lengthA == lengthB ? 0 : lengthA < lengthB ? -1 : 1;
}

// CharNextA steps over whole characters, because the trail byte of a double-byte character can
// have the value of a backslash. Null when there is none.
LPSTR LastBackslash(LPSTR text) {
  LPSTR last = nullptr;
  for (LPSTR p = text; *p; p = CharNextA(p))
    if (*p == '\\') last = p;
  return last;
}

// The row travels in wParam, so the item needs just the column and the buffer. Text longer than
// 260 bytes is cut.
std::string ItemText(HWND list, int row, int column) {
  char text[kPathSize] = {};
  LVITEMA item{};
  item.iSubItem = column;
  item.pszText = text;
  item.cchTextMax = sizeof text;
  SendMessageA(list, LVM_GETITEMTEXTA, row, reinterpret_cast<LPARAM>(&item));
  return text;
}

void SetItemText(HWND list, int row, int column, const char* text) {
  LVITEMA item{};
  item.iSubItem = column;
  item.pszText = const_cast<LPSTR>(text);
  SendMessageA(list, LVM_SETITEMTEXTA, row, reinterpret_cast<LPARAM>(&item));
}

// Pointers and counts are reset because this runs twice when the start fails: once in
// PathChangeInit and again at WM_DESTROY.
void FreeFolders(PathChangeData* d) {
  for (int i = 0; d->folders && i < d->folderCount; ++i) kqFree(d->folders[i]);
  kqFree(d->folders);
  kqFree(d->folderItemCounts);
  kqFree(d->folderChanged);
  kqFree(d->selItems);
  d->folders = nullptr, d->folderItemCounts = nullptr, d->folderChanged = nullptr;
  d->selItems = nullptr;
  d->folderCount = d->selCount = 0;
}

// Adds one item's folder to the sorted list; a folder that cannot be stored is dropped.
void AddFolder(HWND dialog, PathChangeData* d, const char* folder, int length) {
  // Binary search that leaves low at the insertion point. With A and C stored, B is first compared
  // with C (high = 1), then with A (low = 1), and goes in at 1. A folder already present only has
  // its count raised.
  int low = 0, high = d->folderCount;
  while (low < high) {
    const int mid = (low + high) / 2;
    const int order = ComparePathFolded(d->folders[mid], folder, length);
    if (order == 0) {
      ++d->folderItemCounts[mid];
      return;
    }
    (order < 0 ? low = mid + 1 : high = mid);
  }
  const int n = d->folderCount + 1;
  LPSTR copy = nullptr;
  // Everything is allocated before anything is shifted, and folderCount is raised last, so a
  // failure leaves the three parallel arrays valid at their old length.
  if (!kqRealloc(dialog, n * int(sizeof(LPSTR)), &d->folders) ||
      !kqRealloc(dialog, n * int(sizeof(INT)), &d->folderItemCounts) ||
      !kqRealloc(dialog, n, &d->folderChanged) || !kqAlloc(dialog, length + 1, &copy))
    return;
  memcpy(copy, folder, length);
  memmove(d->folders + low + 1, d->folders + low, (n - 1 - low) * sizeof(LPSTR));
  memmove(d->folderItemCounts + low + 1, d->folderItemCounts + low, (n - 1 - low) * sizeof(INT));
  memmove(d->folderChanged + low + 1, d->folderChanged + low, n - 1 - low);
  d->folders[low] = copy;
  d->folderItemCounts[low] = 1;
  d->folderChanged[low] = 0;
  d->folderCount = n;
}

const OverviewItem* ItemRecord(HWND control, int index) {
  return reinterpret_cast<const OverviewItem*>(kqSendMsg(control, OVM_GETITEMRECORD, index, 0));
}

// The first message asks for the number of selected items, the second fills the array. False
// leaves partly built lists for the caller to free.
bool CollectFolders(HWND dialog, PathChangeData* d) {
  const int count = static_cast<int>(kqSendMsg(d->control, OVM_GETSELITEMS, 0, 0));
  if (count <= 0 || !kqAlloc(dialog, count * int(sizeof(INT)), &d->selItems)) return false;
  d->selCount = static_cast<int>(
      kqSendMsg(d->control, OVM_GETSELITEMS, count, reinterpret_cast<LPARAM>(d->selItems)));
  for (int i = 0; i < d->selCount; ++i) {
    const OverviewItem* item = ItemRecord(d->control, d->selItems[i]);
    // nameOffset is where the file name starts, so it is also the folder's length, final backslash
    // included: 7 for "C:\PIC\a.jpg".
    if (item && item->path) AddFolder(dialog, d, item->path, static_cast<int>(item->nameOffset));
  }
  return d->folderCount > 0;
}

// Shows a row's folder (its new one when changed) in the drive and folder edits.
void ShowRow(HWND dialog, PathChangeData* d, const std::string& text) {
  // Setting the edits sends EN_CHANGE at once; without this flag Recompute would run with one edit
  // new and the other still old.
  d->updating = 1;
  // A network path has no drive letter, so it goes whole into the folder edit and the drive edit
  // is locked. "D:\PIC\" is split into "D" and "\PIC\".
  const bool network = text.compare(0, 2, "\\\\") == 0;
  SendDlgItemMessageA(dialog, kDrive, EM_SETREADONLY, network, 0);
  SetDlgItemTextA(dialog, kDrive, network ? "" : text.substr(0, 1).c_str());
  // The min keeps substr from throwing on a text shorter than two characters.
  SetDlgItemTextA(dialog, kFolder,
                  network ? text.c_str() : text.substr(std::min<size_t>(2, text.size())).c_str());
  d->updating = 0;
}

void ShowCurrentRow(HWND dialog, PathChangeData* d) {
  // currentRow is -1 until the list has been filled.
  if (d->currentRow < 0 || d->currentRow >= d->folderCount) return;
  HWND list = GetDlgItem(dialog, kList);
  ShowRow(dialog, d,
          d->folderChanged[d->currentRow] ? ItemText(list, d->currentRow, 1)
                                          : std::string(d->folders[d->currentRow]));
}

// Drive letter, ":" when one was typed, and the folder, ended by a backslash.
std::string ComposedPath(HWND dialog) {
  char drive[4] = {}, folder[kPathSize] = {};
  GetDlgItemTextA(dialog, kDrive, drive, sizeof drive);
  GetDlgItemTextA(dialog, kFolder, folder, sizeof folder);
  std::string path = drive[0] ? std::string(1, drive[0]) + ":" + folder : std::string(folder);
  if (!path.empty()) {
    const char* last = path.c_str();
    // Walks to the start of the last character, so that a trail byte equal to a backslash is not
    // taken for the ending. "D" and "\PIC" become "D:\PIC\".
    for (const char* p = last; *p; p = CharNextA(p)) last = p;
    if (*last != ':' && *last != '\\') path += '\\';
  }
  return path;
}

void Recompute(HWND dialog, PathChangeData* d) {
  const int row = d->currentRow;
  if (row < 0 || row >= d->folderCount) return;
  char full[kPathSize] = {};
  // Resolves relative parts such as ".." by text alone; the folder need not exist.
  GetFullPathNameA(ComposedPath(dialog).c_str(), sizeof full, full, nullptr);
  if (LPSTR slash = LastBackslash(full)) slash[1] = '\0';
  const int length = static_cast<int>(strlen(full));
  // Case is ignored, so typing "c:\pic\" for "C:\PIC\" counts as no change and empties the row's
  // new path.
  const bool same = ComparePathFolded(d->folders[row], full, length) == 0;
  d->folderChanged[row] = !same;
  SetItemText(GetDlgItem(dialog, kList), row, 1, same ? "" : full);
  bool any = false;
  // All rows are looked at, since OK must stay enabled when this row is restored but another one
  // is still changed.
  for (int i = 0; i < d->folderCount; ++i) any = any || d->folderChanged[i];
  EnableWindow(GetDlgItem(dialog, IDOK), any);
}

// The folder picker of the common dialogs, or the shell's browser where it is not installed.
int BrowseFolder(HWND owner, LPCSTR title, LPCSTR initial, LPSTR path) {
  using Browse = int (*)(HWND, LPCSTR, LPCSTR, LPSTR);
  // The picker is looked up at each call; its absence is no error and leads to the shell's
  // browser.
  if (auto browse = reinterpret_cast<Browse>(PfFindSiblingProc("folderpicker", "kqFolderBrowse")))
    return browse(owner, title, initial, path);
  path[0] = '\0';
  // The shell writes the display name here and expects room for MAX_PATH characters. The path
  // itself comes from the ID list.
  char name[MAX_PATH] = {};
  BROWSEINFOA info{owner, nullptr, name, title, BIF_RETURNONLYFSDIRS, nullptr, 0, 0};
  LPITEMIDLIST chosen = SHBrowseForFolderA(&info);
  if (!chosen) return 0;
  // Fails for a choice that has no file system path; the list belongs to the caller and is freed
  // either way.
  const BOOL ok = SHGetPathFromIDListA(chosen, path);
  CoTaskMemFree(chosen);
  return ok ? 1 : 0;
}

void Browse(HWND dialog, PathChangeData* d) {
  char chosen[MAX_PATH] = {};
  if (!BrowseFolder(dialog, "ﾌｫﾙﾀﾞを選択して下さい。", ComposedPath(dialog).c_str(), chosen))
    return;
  kqModifyFolder(chosen, 1);
  ShowRow(dialog, d, chosen);
  // ShowRow holds back the edits' notifications, so the row has to be recomputed by hand.
  Recompute(dialog, d);
}

// Gives the selected items of each changed row their new folder. Paths are swapped under the
// control's image mutex (the thumbnail builder reads them) and the old ones freed afterwards.
void MoveItems(HWND dialog, PathChangeData* d) {
  HWND list = GetDlgItem(dialog, kList);
  bool moved = false;
  for (int row = 0; row < d->folderCount; ++row) {
    if (!d->folderChanged[row]) continue;
    const std::string target = ItemText(list, row, 1);
    const int oldLength = static_cast<int>(strlen(d->folders[row]));
    for (int i = 0; i < d->selCount; ++i) {
      // Moved items are marked -1. With rows A to B and B to C, an item just moved from A would
      // otherwise match row B and be moved again to C.
      if (d->selItems[i] < 0) continue;
      auto* item = const_cast<OverviewItem*>(ItemRecord(d->control, d->selItems[i]));
      // The length test comes first because the comparison covers only oldLength bytes: an item in
      // "C:\PIC\SUB\" (11) would otherwise match "C:\PIC\" (7).
      if (!item || !item->path || int(item->nameOffset) != oldLength ||
          ComparePathFolded(d->folders[row], item->path, oldLength) != 0)
        continue;
      // pathLength is taken to include the terminator. Moving "C:\PIC\a.jpg" (13) to "D:\NEWPIC\"
      // gives 10 + 13 - 7 = 16, which is 15 characters and the zero that lstrcpynA writes.
      const int size = int(target.size()) + int(item->pathLength) - oldLength;
      LPSTR path = nullptr;
      if (size <= 0 || !kqAlloc(d->control, size, &path)) continue;
      memcpy(path, target.data(), target.size());
      lstrcpynA(path + target.size(), item->path + oldLength, size - int(target.size()));
      // The new path is complete by now, so the mutex is held just for the exchange of the fields.
      HANDLE mutex =
          reinterpret_cast<HANDLE>(kqSendMsg(d->control, OVM_OPENMUTEX, OVMUTEX_IMAGE, 0));
      LPSTR old = item->path;
      item->path = path;
      item->pathLength = static_cast<DWORD>(size);
      item->nameOffset = static_cast<DWORD>(target.size());
      // name points into the path block, so it has to change along with path before the old block
      // is freed.
      item->name = path + target.size();
      if (mutex) kqSendMsg(d->control, OVM_CLOSEMUTEX, reinterpret_cast<WPARAM>(mutex), 0);
      kqFree(old);
      kqSendMsg(d->control, OVM_RESETITEMTHUMB, d->selItems[i], 0);
      d->selItems[i] = -1;
      moved = true;
    }
  }
  if (moved) kqSendMsg(d->control, OVM_SETMODIFIED, 1, 0);
}

void FillList(HWND dialog, PathChangeData* d) {
  HWND list = GetDlgItem(dialog, kList);
  RECT client{};
  GetClientRect(list, &client);
  const int bar = GetSystemMetrics(SM_CXVSCROLL);
  // The count column takes 100 and a scroll bar's width stays free. The second column gets the
  // remainder, so no pixel is lost: 500 wide with a bar of 17 gives 191, 192 and 100, together
  // 483.
  const int first = (client.right - bar - 100) / 2;
  const char* titles[3] = {"現在のパス名", "変更後のパス名", "ｻﾑﾈｲﾙ数"};
  const int widths[3] = {first, client.right - first - bar - 100, 100};
  for (int i = 0; i < 3; ++i) {
    LVCOLUMNA column{LVCF_TEXT | LVCF_WIDTH | LVCF_SUBITEM, LVCFMT_LEFT, widths[i],
                     const_cast<LPSTR>(titles[i]),          0,           i};
    SendMessageA(list, LVM_INSERTCOLUMNA, i, reinterpret_cast<LPARAM>(&column));
  }
  // The row number serves as the index into the folder arrays everywhere, so list and arrays must
  // keep the same order.
  for (int row = 0; row < d->folderCount; ++row) {
    LVITEMA item{};
    item.mask = LVIF_TEXT;
    item.iItem = row;
    item.pszText = d->folders[row];
    SendMessageA(list, LVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&item));
    SetItemText(list, row, 2, std::to_string(d->folderItemCounts[row]).c_str());
  }
  // Selecting the first row would send LVN_ITEMCHANGED and show it too early; currentRow is set by
  // hand and PathChangeInit shows the row.
  d->updating = 1;
  LVITEMA state{};
  state.state = state.stateMask = LVIS_FOCUSED | LVIS_SELECTED;
  SendMessageA(list, LVM_SETITEMSTATE, 0, reinterpret_cast<LPARAM>(&state));
  d->updating = 0;
  d->currentRow = 0;
}

INT_PTR PathChangeInit(HWND dialog, PathChangeData* d) {
  // Cleared before anything can fail, since FreeFolders and the reallocations start from these
  // fields.
  d->folderCount = 0, d->folders = nullptr, d->folderItemCounts = nullptr;
  d->folderChanged = nullptr, d->selItems = nullptr, d->selCount = 0, d->currentRow = -1;
  SendDlgItemMessageA(dialog, kDrive, EM_LIMITTEXT, 1, 0);
  SendDlgItemMessageA(dialog, kFolder, EM_LIMITTEXT, 216, 0);
  if (!CollectFolders(dialog, d)) {
    FreeFolders(d);
    EndDialog(dialog, IDCANCEL);
    return TRUE;
  }
  FillList(dialog, d);
  ShowCurrentRow(dialog, d);
  SetFocus(GetDlgItem(dialog, kList));
  // Stays disabled until Recompute finds a changed row.
  EnableWindow(GetDlgItem(dialog, IDOK), FALSE);
  return FALSE;
}

}  // namespace

PF_EXTERN_C PF_API INT_PTR CALLBACK kqImageOverView_ChangePathDlg(HWND dialog, UINT message,
                                                                  WPARAM wp, LPARAM lp) try {
  if (ForwardWheel(dialog, message, wp, lp)) return TRUE;
  if (message == WM_INITDIALOG) return PathChangeInit(dialog, Attach<PathChangeData>(dialog, lp));
  PathChangeData* d = RecordOf<PathChangeData>(dialog);
  if (!d) return FALSE;
  switch (message) {
    case WM_NOTIFY: {
      const auto* hdr = reinterpret_cast<const NMLISTVIEW*>(lp);
      // Only the step from unselected to selected counts. The row losing the selection sends its
      // own notification, which must not become the current row.
      if (hdr->hdr.idFrom == kList && hdr->hdr.code == LVN_ITEMCHANGED && !d->updating &&
          (hdr->uNewState & LVIS_SELECTED) && !(hdr->uOldState & LVIS_SELECTED)) {
        d->currentRow = hdr->iItem;
        ShowCurrentRow(dialog, d);
      }
      return FALSE;
    }
    case WM_COMMAND:
      switch (LOWORD(wp)) {
        case kDrive:
        case kFolder:
          if (!d->updating && HIWORD(wp) == EN_CHANGE) Recompute(dialog, d);
          return TRUE;
        case kBrowse:
          Browse(dialog, d);
          return TRUE;
        case IDOK:
          // Works from the row texts and folder lists, so it has to run before the window is
          // destroyed.
          MoveItems(dialog, d);
          EndDialog(dialog, IDOK);
          return TRUE;
        case IDCANCEL:
          EndDialog(dialog, IDCANCEL);
          return TRUE;
      }
      return FALSE;
    // Frees the lists for OK and Cancel alike.
    case WM_DESTROY:
      FreeFolders(d);
      return FALSE;
  }
  return FALSE;
}
// The string work above can throw, and an exception must not travel through the system code that
// called the procedure.
PF_BOUNDARY(FALSE)

namespace {

// ---- add position and add method ---------------------------------------------------------------

bool Checked(HWND dialog, int id) { return IsDlgButtonChecked(dialog, id) == BST_CHECKED; }

// A typed number: its first 10 characters in decimal, saturating.
int TypedNumber(HWND dialog, int id) {
  // Room for ten digits and the terminator. 9999999999 exceeds an int, hence the wider sum and the
  // clamp to 2147483647. Reading stops at the first other character: "12a" gives 12, an empty edit
  // 0.
  char text[11] = {};
  GetDlgItemTextA(dialog, id, text, sizeof text);
  long long value = 0;
  for (const char* p = text; *p >= '0' && *p <= '9'; ++p) value = value * 10 + (*p - '0');
  return static_cast<int>(std::min<long long>(value, INT_MAX));
}

void EnableNumber(HWND dialog, bool on) {
  for (int id : {kNumberLabel, kNumber, kUpDown}) EnableWindow(GetDlgItem(dialog, id), on);
}

void InitPosition(HWND dialog, AddItemsRequest* r) {
  const int count = static_cast<int>(kqSendMsg(r->control, OVM_GETITEMCOUNT, 0, 0));
  SendDlgItemMessageA(dialog, kNumber, EM_LIMITTEXT, 5, 0);
  // The low word is the upper limit and the high word the lower one; an empty control still gets
  // the range 1 to 1.
  SendDlgItemMessageA(dialog, kUpDown, UDM_SETRANGE, 0, MAKELONG(std::max(count, 1), 1));
  // Positions count from 0 and -1 means the end. With 5 items, position 5 becomes -1, and with
  // none every position does.
  if (r->position < 0 || r->position >= count) r->position = -1;
  int shown = r->position;
  if (r->position == -1) {
    // The edit is disabled in this case but still offers the focused item, or the first when there
    // is none. Numbers are shown from 1.
    shown = std::max(static_cast<int>(kqSendMsg(r->control, OVM_GETFOCUSITEM, 0, 0)), 0);
    CheckDlgButton(dialog, kAtEnd, BST_CHECKED);
  }
  SetDlgItemInt(dialog, kNumber, static_cast<UINT>(shown + 1), FALSE);
  EnableNumber(dialog, r->position != -1);
  SetFocus(GetDlgItem(dialog, r->position == -1 ? kAtEnd : kNumber));
}

void PositionChanged(HWND dialog, AddItemsRequest* r) {
  // Skips the notifications caused by filling the controls, and leaves a locked position as the
  // caller gave it.
  if (r->updating || (r->locked & 2)) return;
  const bool atEnd = Checked(dialog, kAtEnd);
  // A typed 3 is stored as 2; 0 or an empty edit gives position 0.
  r->position = atEnd ? -1 : std::max(TypedNumber(dialog, kNumber) - 1, 0);
  EnableNumber(dialog, !atEnd);
}

// The common part of both procedures: WM_INITDIALOG's position choice, its changes, OK and
// Cancel. True when the message was handled.
bool PositionMessage(HWND dialog, UINT message, WPARAM wp, LPARAM lp, AddItemsRequest** out) {
  if (message == WM_INITDIALOG) {
    auto* r = reinterpret_cast<AddItemsRequest*>(lp);
    SetWindowLongPtrA(dialog, GWLP_USERDATA, lp);
    if (r->centre)
      kqLayoutWindow(dialog, GetParent(dialog), KQLAYOUT_HCENTER | KQLAYOUT_VCENTER, 0);
    // Left set on return: each procedure clears it after its own controls are filled, and until
    // then PositionChanged does nothing.
    r->updating = 1;
    InitPosition(dialog, r);
    *out = r;
    return false;
  }
  *out = RecordOf<AddItemsRequest>(dialog);
  // The request is handed back even when the message is not handled.
  if (!*out || message != WM_COMMAND) return false;
  switch (LOWORD(wp)) {
    case kAtEnd:
    case kNumber:
      PositionChanged(dialog, *out);
      return true;
    case IDOK:
    case IDCANCEL:
      EndDialog(dialog, LOWORD(wp));
      return true;
  }
  return false;
}

constexpr int kPickFiles = 256, kScanFolder = 257;
// CheckRadioButton clears every id between its first and last, so each group needs its own
// unbroken range.
constexpr int kDupName = 270, kDupPath = 271, kDupNone = 272, kDupAsk = 280, kDupDontAsk = 281;

}  // namespace

PF_EXTERN_C PF_API INT_PTR CALLBACK kqImageOverView_AddPosDlg(HWND dialog, UINT message, WPARAM wp,
                                                              LPARAM lp) try {
  if (ForwardWheel(dialog, message, wp, lp)) return TRUE;
  AddItemsRequest* r = nullptr;
  if (PositionMessage(dialog, message, wp, lp, &r)) return TRUE;
  // PositionMessage has already set r for this message.
  if (message == WM_INITDIALOG) r->updating = 0;
  return FALSE;
}
PF_BOUNDARY(FALSE)

PF_EXTERN_C PF_API INT_PTR CALLBACK kqImageOverView_AddMethodDlg(HWND dialog, UINT message,
                                                                 WPARAM wp, LPARAM lp) try {
  if (ForwardWheel(dialog, message, wp, lp)) return TRUE;
  AddItemsRequest* r = nullptr;
  // The buttons are read before PositionMessage, which ends the dialog on OK. On Cancel method and
  // duplicateOption keep their old values.
  if (message == WM_COMMAND && LOWORD(wp) == IDOK && (r = RecordOf<AddItemsRequest>(dialog))) {
    if (!(r->locked & 1)) r->method = Checked(dialog, kScanFolder) ? 1 : 0;
    if (!(r->locked & 4))
      r->duplicateOption = (Checked(dialog, kDupName)   ? DUPCHECK_NAME
                            : Checked(dialog, kDupPath) ? DUPCHECK_PATH
                                                        : DUPCHECK_NONE) |
                           (Checked(dialog, kDupAsk) ? DUPCHECK_ASK : 0);
  }
  if (PositionMessage(dialog, message, wp, lp, &r)) return TRUE;
  if (message != WM_INITDIALOG) return FALSE;
  CheckRadioButton(dialog, kPickFiles, kScanFolder, r->method ? kScanFolder : kPickFiles);
  // The low four bits name the test and are compared as a whole; the ask flag is read separately.
  // Any other value selects kDupNone.
  const DWORD test = r->duplicateOption & 0x0F;
  CheckRadioButton(dialog, kDupName, kDupNone,
                   test == DUPCHECK_NAME   ? kDupName
                   : test == DUPCHECK_PATH ? kDupPath
                                           : kDupNone);
  CheckRadioButton(dialog, kDupAsk, kDupDontAsk,
                   r->duplicateOption & DUPCHECK_ASK ? kDupAsk : kDupDontAsk);
  // Shorter rows are filled with zeros, which the loop skips. Row g is governed by bit g of
  // locked, the same 1, 2 and 4 tested elsewhere.
  const int groups[3][6] = {{kPickFiles, kScanFolder},
                            {kAtEnd, kNumberLabel, kNumber, kUpDown},
                            {kDupName, kDupPath, kDupNone, kDupAsk, kDupDontAsk}};
  for (int g = 0; g < 3; ++g)
    for (int id : groups[g])
      if (id && (r->locked & (1u << g))) EnableWindow(GetDlgItem(dialog, id), FALSE);
  r->updating = 0;
  // With all three groups locked nothing is left to choose, so the dialog ends as if confirmed,
  // without reading the buttons.
  if ((r->locked & 7) == 7) EndDialog(dialog, IDOK);
  return FALSE;
}
PF_BOUNDARY(FALSE)
