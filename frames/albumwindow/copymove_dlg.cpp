// The copy/move dialog 109: picks another frame window of the process and an insert position
// for the selected thumbnails. The list follows the frames while the dialog is open.
#include <commctrl.h>
#include <string.h>

#include <algorithm>

#include "design_dialogs.h"
#include "thumbgrid.h"
#include "uikit.h"

namespace {

// Null until WM_INITDIALOG has stored the record and again after WM_DESTROY; the dialog procedure
// ignores messages in both phases.
CopyMoveParam* Param(HWND dialog) {
  return reinterpret_cast<CopyMoveParam*>(GetWindowLongPtrA(dialog, DWLP_USER));
}

bool FolderThreadRuns(HWND frame) {
  HWND view = LinkedView(frame);
  return view && SendMessageA(view, OVM_GETWORKERTHREAD, 2, 0) != 0;
}

// The row number is used directly as an index into p->windows, so the list box must keep the order
// in which RefreshList adds the titles; a sorted list would pick the wrong frame. No selection
// gives row -1 and thus null.
HWND SelectedWindow(HWND dialog, const CopyMoveParam* p) {
  int row = static_cast<int>(SendDlgItemMessageA(dialog, IDC_COPYMOVE_ALBUMS, LB_GETCURSEL, 0, 0));
  return row >= 0 && row < p->count ? p->windows[row] : nullptr;
}

// Copying needs a target whose folder thread is not running; moving needs the same of the source
// as well.
void UpdateButtons(HWND dialog, const CopyMoveParam* p) {
  HWND target = SelectedWindow(dialog, p);
  bool selected = target != nullptr;
  bool targetBusy = selected && FolderThreadRuns(target);
  EnableItem(dialog, IDOK, selected && !targetBusy);
  EnableItem(dialog, IDC_COPYMOVE_MOVE, selected && !targetBusy && !FolderThreadRuns(p->source));
  EnableItem(dialog, IDC_COPYMOVE_POSITIONGROUP, selected);
  EnableItem(dialog, IDC_COPYMOVE_ATEND, selected);
  bool position = selected && IsDlgButtonChecked(dialog, IDC_COPYMOVE_ATEND) != BST_CHECKED;
  for (int id : {IDC_COPYMOVE_POSITIONLABEL, IDC_COPYMOVE_POSITION, IDC_COPYMOVE_POSITIONSPIN})
    EnableItem(dialog, id, position);
  if (!selected) return;
  HWND view = LinkedView(target);
  int count = view ? static_cast<int>(SendMessageA(view, OVM_GETITEMCOUNT, 0, 0)) : 0;
  // The upper limit goes in the low word. Positions count from 1, and an empty target still gets
  // the range 1 to 1.
  SendDlgItemMessageA(dialog, IDC_COPYMOVE_POSITIONSPIN, UDM_SETRANGE, 0,
                      MAKELPARAM(std::max(count, 1), 1));
}

bool RowMatches(HWND list, int row, HWND window) {
  char title[256] = "", shown[256] = "";
  GetWindowTextA(window, title, sizeof title);
  // LB_GETTEXT takes no buffer size, so a text that would not fit is reported as a mismatch before
  // it is fetched.
  if (SendMessageA(list, LB_GETTEXTLEN, row, 0) >= (LRESULT)sizeof shown) return false;
  SendMessageA(list, LB_GETTEXT, row, (LPARAM)shown);
  return strcmp(title, shown) == 0;
}

// Takes a private copy of the process's frame list and rebuilds the list box only if a window or a
// title has changed. Otherwise the regular refresh would keep resetting the user's selection and
// scrolling. The dialog owns p->windows; if the allocation fails, the old list stays in use.
void RefreshList(HWND dialog, CopyMoveParam* p) {
  auto* data =
      reinterpret_cast<FrameWindowData*>(kqSendMessage(p->source, SDM_GETWINDOWDATA, 0, 0));
  int count = data && data->frameCount && data->frameList && *data->frameList
                  ? std::max(*data->frameCount, 0)
                  : 0;
  HWND* fresh = nullptr;
  if (count && !kqAlloc(nullptr, count * static_cast<int>(sizeof(HWND)), &fresh)) return;
  if (count) memcpy(fresh, *data->frameList, count * sizeof(HWND));
  HWND list = GetDlgItem(dialog, IDC_COPYMOVE_ALBUMS);
  bool sameWindows =
      count == p->count && (count == 0 || memcmp(fresh, p->windows, count * sizeof(HWND)) == 0);
  bool sameTitles = sameWindows;
  for (int i = 0; sameTitles && i < count; ++i) sameTitles = RowMatches(list, i, fresh[i]);
  if (sameTitles) {
    kqFree(fresh);
    UpdateButtons(dialog, p);
    return;
  }
  // The scroll position is kept only when just titles changed, as row numbers mean something else
  // once the windows differ.
  int top = sameWindows ? static_cast<int>(SendMessageA(list, LB_GETTOPINDEX, 0, 0)) : -1;
  // Has to be read before the list box is emptied and p->windows is freed. The selection is kept
  // by window, not by row: with A, B, C listed and C chosen, closing B moves the selection from
  // row 2 to row 1. If the chosen window is gone, nothing is selected.
  HWND chosen = SelectedWindow(dialog, p);
  SendMessageA(list, LB_RESETCONTENT, 0, 0);
  kqFree(p->windows);
  p->windows = fresh;
  p->count = count;
  int row = -1;
  for (int i = 0; i < count; ++i) {
    char title[256] = "";
    GetWindowTextA(fresh[i], title, sizeof title);
    SendMessageA(list, LB_ADDSTRING, 0, (LPARAM)title);
    if (fresh[i] == chosen) row = i;
  }
  if (row >= 0) SendMessageA(list, LB_SETCURSEL, row, 0);
  if (top >= 0) SendMessageA(list, LB_SETTOPINDEX, top, 0);
  // LB_SETCURSEL sends no selection notification, so the buttons are brought up to date by hand.
  UpdateButtons(dialog, p);
}

// Refreshes first, because the list can be older than the last closed frame. If the chosen target
// has vanished or its folder thread runs, the dialog stays open.
void Finish(HWND dialog, CopyMoveParam* p, int button) {
  RefreshList(dialog, p);
  HWND target = SelectedWindow(dialog, p);
  if (!target) return;
  p->target = target;
  if (FolderThreadRuns(target)) {
    // Not final: the next timed refresh calls UpdateButtons, which enables the buttons again once
    // the thread has ended.
    EnableItem(dialog, IDOK, FALSE);
    EnableItem(dialog, IDC_COPYMOVE_MOVE, FALSE);
    return;
  }
  int position = -1;
  if (IsDlgButtonChecked(dialog, IDC_COPYMOVE_ATEND) != BST_CHECKED) {
    int typed = 0;
    // Turns the typed position, counted from 1, into an index from 0; unreadable input and 0 both
    // give index 0. With 5 thumbnails in the target, 3 becomes 2, while 6 becomes 5, which is past
    // the end and so turns into -1.
    position = ReadNumber(dialog, IDC_COPYMOVE_POSITION, &typed) ? std::max(typed - 1, 0) : 0;
    HWND view = LinkedView(target);
    int count = view ? static_cast<int>(SendMessageA(view, OVM_GETITEMCOUNT, 0, 0)) : 0;
    if (position >= count) position = -1;
  }
  p->position = position;
  EndDialog(dialog, button);
}

}  // namespace

// Runs on the caller's record: WM_INITDIALOG attaches it, a timer keeps the list current, and
// Finish leaves target and position in it for the caller to read after the dialog has ended.
INT_PTR CALLBACK albumwindow::CopyMoveDlgProc(HWND dialog, UINT message, WPARAM wParam,
                                              LPARAM lParam) try {
  if (message == WM_INITDIALOG) {
    auto* p = reinterpret_cast<CopyMoveParam*>(lParam);
    if (!p) {
      EndDialog(dialog, IDCANCEL);
      return TRUE;
    }
    // RefreshList compares with and frees p->windows, so these fields must be cleared before its
    // first run, whatever the caller left in them.
    p->target = nullptr;
    p->count = 0;
    p->windows = nullptr;
    p->position = -1;
    // Must come before the messages sent below, whose handling fetches the record from here.
    SetWindowLongPtrA(dialog, DWLP_USER, reinterpret_cast<LONG_PTR>(p));
    kqLayoutWindow(dialog, GetParent(dialog), 5, 0);
    SendDlgItemMessageA(dialog, IDC_COPYMOVE_POSITION, EM_LIMITTEXT, 5, 0);
    SetDlgItemTextA(dialog, IDC_COPYMOVE_POSITION, "1");
    CheckDlgButton(dialog, IDC_COPYMOVE_ATEND, BST_CHECKED);
    SendMessageA(dialog, CMM_REFRESHLIST, 1, 0);
    SetFocus(GetDlgItem(dialog, IDC_COPYMOVE_ALBUMS));
    // FALSE keeps the focus set above; TRUE would let Windows move it to the default control.
    return FALSE;
  }
  INT_PTR answer = 0;
  if (ForwardWheel(dialog, message, wParam, lParam, &answer)) return answer;
  CopyMoveParam* p = Param(dialog);
  if (!p) return FALSE;
  switch (message) {
    case CMM_REFRESHLIST:
      // Only the first refresh passes 1. The timer's own refreshes pass 0 and so do not set the
      // timer again.
      if (wParam == 1) SetTimer(dialog, 1, 500, nullptr);
      RefreshList(dialog, p);
      return TRUE;
    case WM_TIMER:
      if (wParam == 1) SendMessageA(dialog, CMM_REFRESHLIST, 0, 0);
      return TRUE;
    case WM_COMMAND:
      switch (LOWORD(wParam)) {
        case IDC_COPYMOVE_ALBUMS:
          UpdateButtons(dialog, p);
          return TRUE;
        case IDC_COPYMOVE_ATEND:
        case IDC_COPYMOVE_POSITION: {
          // Neither the target nor its thumbnail count has changed here, so switching the position
          // controls is enough.
          bool position = IsDlgButtonChecked(dialog, IDC_COPYMOVE_ATEND) != BST_CHECKED;
          for (int id :
               {IDC_COPYMOVE_POSITIONLABEL, IDC_COPYMOVE_POSITION, IDC_COPYMOVE_POSITIONSPIN})
            EnableItem(dialog, id, position);
          return TRUE;
        }
        case IDOK:
        case IDC_COPYMOVE_MOVE:
          // The button's id becomes the dialog's result, which is how the caller tells copy from
          // move.
          Finish(dialog, p, LOWORD(wParam));
          return TRUE;
        case IDCANCEL:
          EndDialog(dialog, IDCANCEL);
          return TRUE;
      }
      return FALSE;
    // Frees only the window list made here; the record itself remains the caller's. Clearing the
    // stored pointer makes later messages stop at the null test above.
    case WM_DESTROY:
      KillTimer(dialog, 1);
      kqFree(p->windows);
      p->windows = nullptr;
      p->count = 0;
      SetWindowLongPtrA(dialog, DWLP_USER, 0);
      return FALSE;
  }
  return FALSE;
}
PF_BOUNDARY(FALSE)
