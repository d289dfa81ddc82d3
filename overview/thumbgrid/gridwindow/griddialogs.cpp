// The grid window's size dialog (10103 rows and columns, 10104 rows, 10105 columns) and insert
// dialog (10106 rows, 10107 columns), and the commands that open them.
#include <algorithm>
#include <climits>

#include "commands.h"
#include "core.h"
#include "gridwindow.h"
#include "platform/commctrl.h"
#include "uikit.h"

using namespace gridwin;

namespace {

// Lets the user change a grid's row and column counts or insert lines, through modal dialogs whose
// edits write straight into a request struct. A Run function builds the request on its stack and
// passes it as the dialog parameter; the dialog procedure keeps the pointer in DWLP_USER, fills
// the controls from it and updates it as the edits change. OK trims the numbers to the grid's
// maximum, and the Run function then checks that the control still lives before it sends the grid
// message. The pointer must be stored before the controls are filled, because filling them already
// sends change notifications.
constexpr int kRows = 256, kColumns = 257, kRowsSpin = 260, kColumnsSpin = 261;
// The insert dialogs reuse 256 and 260 from the size dialogs, so an id has a meaning only together
// with its dialog procedure.
constexpr int kCount = 256, kCountSpin = 260, kAtEnd = 270, kPositionLabel = 271, kPosition = 272,
              kPositionSpin = 273;

// The insert counts last confirmed, by kind (rows, columns).
int g_lastInsertRows = 1;
int g_lastInsertColumns = 1;

// Null until Begin has stored the pointer; both procedures return FALSE for messages that arrive
// before WM_INITDIALOG because of that.
template <typename T>
T* RequestOf(HWND dialog) {
  return reinterpret_cast<T*>(GetWindowLongPtrA(dialog, DWLP_USER));
}

// A typed number: at most 20 characters in decimal; anything else reads 0.
int TypedNumber(HWND dialog, int id) {
  char text[21] = {};
  GetDlgItemTextA(dialog, id, text, sizeof text);
  long long value = 0;
  // Reading stops at the first character that is no digit: "12a" gives 12, "-5" gives 0. The clamp
  // in each step holds the value at INT_MAX or less, so the next multiplication by 10 cannot
  // overflow.
  for (const char* p = text; *p >= '0' && *p <= '9'; ++p)
    value = std::min<long long>(value * 10 + (*p - '0'), INT_MAX);
  return static_cast<int>(value);
}

int Digits(int n) {
  int digits = 1;
  for (; n >= 10; n /= 10) ++digits;
  return digits;
}

// The three size templates share one procedure; the edits that exist tell it which template is
// shown.
bool Has(HWND dialog, int id) { return GetDlgItem(dialog, id) != nullptr; }

void Begin(HWND dialog, LPARAM request) {
  SetWindowLongPtrA(dialog, DWLP_USER, request);
  kqLayoutWindow(dialog, GetParent(dialog), KQLAYOUT_HCENTER | KQLAYOUT_VCENTER, 0);
}

// ---- Size dialog ------------------------------------------------------------------------------

void EnableSizeOk(HWND dialog, const GridSizeRequest* r) {
  const Dimensions d = DimensionsOf(r->grid);
  // A 0 counts as no change. On a grid of 5 rows and 4 columns, 0 and 4 leave OK disabled, while 6
  // and 4 enable it.
  const bool differs =
      (r->columns != 0 && r->columns != d.columns) || (r->rows != 0 && r->rows != d.rows);
  EnableWindow(GetDlgItem(dialog, IDOK), differs);
}

void InitSize(HWND dialog, GridSizeRequest* r) {
  for (int id : {kRows, kColumns}) SendDlgItemMessageA(dialog, id, EM_LIMITTEXT, 3, 0);
  // MAKELONG takes the maximum first: the range is 0 to 999. For a template without one of the
  // controls the message simply goes nowhere.
  for (int id : {kRowsSpin, kColumnsSpin})
    SendDlgItemMessageA(dialog, id, UDM_SETRANGE, 0, MAKELONG(999, 0));
  const Dimensions d = DimensionsOf(r->grid);
  if (r->rows == 0) r->rows = d.rows;
  if (r->columns == 0) r->columns = d.columns;
  const bool rows = Has(dialog, kRows), columns = Has(dialog, kColumns);
  // Each edit shown raises the other dimension to at least 1, so asking for 3 rows on a grid
  // without columns requests 3 by 1.
  if (rows) r->columns = std::max(r->columns, 1);
  if (columns) r->rows = std::max(r->rows, 1);
  // Showing the numbers sends the edits' change notifications: they read the same values.
  if (rows) SetDlgItemInt(dialog, kRows, static_cast<UINT>(r->rows), FALSE);
  if (columns) SetDlgItemInt(dialog, kColumns, static_cast<UINT>(r->columns), FALSE);
  SetFocus(GetDlgItem(dialog, rows ? kRows : kColumns));
  EnableSizeOk(dialog, r);
}

// ---- Insert dialog ----------------------------------------------------------------------------

int LineCount(const GridInsertRequest* r) {
  const Dimensions d = DimensionsOf(r->grid);
  return r->kind ? d.rows : d.columns;
}

void PositionTyped(HWND dialog, GridInsertRequest* r) {
  if (IsDlgButtonChecked(dialog, kAtEnd) == BST_CHECKED) return;
  // The user counts lines from 1, the request from 0: with 5 lines, typing 5 stores 4 and is
  // accepted, typing 6 stores 5 and disables OK.
  r->position = TypedNumber(dialog, kPosition) - 1;
  EnableWindow(GetDlgItem(dialog, IDOK), r->position >= 0 && r->position < LineCount(r));
}

// Position -1 stands for appending after the last line. Clearing the box takes the position from
// the edit again.
void AtEndClicked(HWND dialog, GridInsertRequest* r) {
  const bool atEnd = IsDlgButtonChecked(dialog, kAtEnd) == BST_CHECKED;
  for (int id : {kPositionLabel, kPosition, kPositionSpin})
    EnableWindow(GetDlgItem(dialog, id), !atEnd);
  if (atEnd)
    r->position = -1;
  else
    PositionTyped(dialog, r);
}

void InitInsert(HWND dialog, GridInsertRequest* r) {
  const int n = LineCount(r);
  SendDlgItemMessageA(dialog, kCount, EM_LIMITTEXT, 3, 0);
  SendDlgItemMessageA(dialog, kCountSpin, UDM_SETRANGE, 0, MAKELONG(999, 1));
  SendDlgItemMessageA(dialog, kPosition, EM_LIMITTEXT, static_cast<WPARAM>(Digits(n)), 0);
  SendDlgItemMessageA(dialog, kPositionSpin, UDM_SETRANGE, 0, MAKELONG(std::max(n, 1), 1));
  // The remembered count can be 0, since OK trims it to the room left in the grid; the dialog
  // starts from 1 then.
  r->count = std::max(r->count, 1);
  SetDlgItemInt(dialog, kCount, static_cast<UINT>(r->count), FALSE);
  const int focus =
      static_cast<int>(kqSendMsg(r->grid, r->kind ? OVM_GETFOCUSROW : OVM_GETFOCUSCOLUMN, 0, 0));
  // CheckDlgButton sends no BN_CLICKED, so AtEndClicked has to be called by hand to bring the
  // controls and the position into line.
  CheckDlgButton(dialog, kAtEnd, focus < 0 ? BST_CHECKED : BST_UNCHECKED);
  AtEndClicked(dialog, r);
  SetDlgItemInt(dialog, kPosition, static_cast<UINT>(focus < 0 ? 1 : focus + 1), FALSE);
  SetFocus(GetDlgItem(dialog, kCount));
}

// An edit sends both codes for one change, so the handlers run twice; that does no harm as they
// just read the text again.
bool IsChange(WPARAM wp) { return HIWORD(wp) == EN_CHANGE || HIWORD(wp) == EN_UPDATE; }

}  // namespace

PF_EXTERN_C PF_API INT_PTR kqImageMetrics_SizeDlg(HWND dialog, UINT message, WPARAM wp,
                                                  LPARAM lp) try {
  if (message == WM_INITDIALOG) {
    if (!lp) {
      EndDialog(dialog, IDCANCEL);
      return TRUE;
    }
    Begin(dialog, lp);
    InitSize(dialog, reinterpret_cast<GridSizeRequest*>(lp));
    // FALSE keeps the focus that InitSize has set; TRUE would let the dialog manager move it to
    // its default control.
    return FALSE;
  }
  GridSizeRequest* r = RequestOf<GridSizeRequest>(dialog);
  if (!r || message != WM_COMMAND) return FALSE;
  const int id = LOWORD(wp);
  if ((id == kRows || id == kColumns) && IsChange(wp)) {
    (id == kRows ? r->rows : r->columns) = TypedNumber(dialog, id);
    EnableSizeOk(dialog, r);
    return TRUE;
  }
  if (id == IDOK) {
    // The limits are fetched at OK and not while typing, so an entry that is too large is cut down
    // silently as the dialog closes.
    INT maxRows = 0, maxColumns = 0;
    kqSendMsg(r->grid, OVM_GRID_GETMAXSIZE, reinterpret_cast<WPARAM>(&maxRows),
              reinterpret_cast<LPARAM>(&maxColumns));
    r->rows = std::min(r->rows, maxRows);
    r->columns = std::min(r->columns, maxColumns);
  }
  if (id == IDOK || id == IDCANCEL) {
    EndDialog(dialog, id);
    return TRUE;
  }
  return FALSE;
}
// The function body is a try block, so this macro has to supply its handler and must directly
// follow the closing brace.
PF_BOUNDARY(FALSE)

PF_EXTERN_C PF_API INT_PTR kqImageMetrics_InsertDlg(HWND dialog, UINT message, WPARAM wp,
                                                    LPARAM lp) try {
  if (message == WM_INITDIALOG) {
    if (!lp) {
      EndDialog(dialog, IDCANCEL);
      return TRUE;
    }
    Begin(dialog, lp);
    InitInsert(dialog, reinterpret_cast<GridInsertRequest*>(lp));
    return FALSE;
  }
  GridInsertRequest* r = RequestOf<GridInsertRequest>(dialog);
  if (!r || message != WM_COMMAND) return FALSE;
  const int id = LOWORD(wp);
  // The check box toggles itself before it sends BN_CLICKED, so AtEndClicked reads the new state.
  if (id == kAtEnd && HIWORD(wp) == BN_CLICKED) {
    AtEndClicked(dialog, r);
    return TRUE;
  }
  if (id == kPosition && IsChange(wp)) {
    PositionTyped(dialog, r);
    return TRUE;
  }
  if (id == kCount && IsChange(wp)) {
    r->count = TypedNumber(dialog, kCount);
    EnableWindow(GetDlgItem(dialog, IDOK), r->count > 0);
    return TRUE;
  }
  if (id == IDOK) {
    INT maxRows = 0, maxColumns = 0;
    kqSendMsg(r->grid, OVM_GRID_GETMAXSIZE, reinterpret_cast<WPARAM>(&maxRows),
              reinterpret_cast<LPARAM>(&maxColumns));
    // The sum is taken in 64 bits because a typed count can be as large as INT_MAX. With 998 lines
    // and a limit of 999, a count of 5 becomes 1.
    const long long limit = r->kind ? maxRows : maxColumns;
    if (r->count + static_cast<long long>(LineCount(r)) > limit)
      r->count = static_cast<int>(limit - LineCount(r));
  }
  if (id == IDOK || id == IDCANCEL) {
    EndDialog(dialog, id);
    return TRUE;
  }
  return FALSE;
}
PF_BOUNDARY(FALSE)

namespace gridwin {

void RunSizeCommand(OverviewControl* c, HWND window, UINT id) {
  GridSizeRequest r{GRIDSIZEREQUEST_SIZE, window, 0, 0};
  // The template number is computed, so the three size commands must stay consecutive and in the
  // order of templates 10103 to 10105.
  const INT_PTR answer = DialogBoxParamA(
      c->resourceInstance, MAKEINTRESOURCEA(10103 + (id - IDM_GRID_SETSIZE)),
      CommandAlbumWindow(window), kqImageMetrics_SizeDlg, reinterpret_cast<LPARAM>(&r));
  // The control can be destroyed while the modal dialog runs its message loop, so it is checked
  // before it is used again.
  if (answer != IDOK || !LiveControl(window)) return;
  const Dimensions d = DimensionsOf(window);
  // The dimensions are read afresh after the dialog. Going from 5 rows to 3 needs a confirmation,
  // a 0 does not.
  const bool shrinks =
      (r.rows != 0 && r.rows < d.rows) || (r.columns != 0 && r.columns < d.columns);
  if (shrinks) {
    CommandBuffers buffers(window);
    if (!buffers) return;
    LoadText(c, 10509, buffers.first(), CommandBuffers::kSize);
    LoadText(c, 10550, buffers.second(), CommandBuffers::kSize);
    if (CommandBox(window, buffers.first(), buffers.second(), MB_YESNO | MB_ICONEXCLAMATION) !=
        IDYES)
      return;
  }
  Self(window, OVM_GRID_SETSIZE, static_cast<WPARAM>(r.rows), r.columns);
}

void RunInsertCommand(OverviewControl* c, HWND window, UINT id) {
  const bool rows = id == IDM_GRID_INSERTROWS;
  // Rows and columns remember their counts separately, shared by all grid windows of the process.
  int& last = rows ? g_lastInsertRows : g_lastInsertColumns;
  GridInsertRequest r{GRIDINSERTREQUEST_SIZE, window, rows ? 1 : 0, 0, last};
  const INT_PTR answer = DialogBoxParamA(
      c->resourceInstance, MAKEINTRESOURCEA(rows ? 10106 : 10107), CommandAlbumWindow(window),
      kqImageMetrics_InsertDlg, reinterpret_cast<LPARAM>(&r));
  if (answer != IDOK || !LiveControl(window)) return;
  // Stored only after OK, and after the trimming, so a cancelled dialog leaves the remembered
  // count alone.
  last = r.count;
  Self(window, rows ? OVM_GRID_INSERTROWS : OVM_GRID_INSERTCOLUMNS, static_cast<WPARAM>(r.position),
       r.count);
}

}  // namespace gridwin
