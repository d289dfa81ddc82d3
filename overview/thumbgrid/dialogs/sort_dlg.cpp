// The sort dialog: a modeless dialog over one overview control that reorders the control's
// items by a chosen key, ascending or descending, and keeps selection and viewer in step.
#include <stdio.h>

#include <vector>

#include "cmd_rebuild.h"
#include "commands.h"
#include "core.h"
#include "uikit.h"

namespace {

// Runs the sort dialog from a small state record that hangs on the dialog window. A radio or the
// keyword combo only changes the chosen key; the two sort buttons then store that key through the
// caller's pointer, compute a new order under the control's image lock, apply it and let the
// control catch up after the lock is released. The buttons are recomputed after each of these
// steps and whenever the control reports new contents or a changed work state. The record exists
// from WM_INITDIALOG to WM_DESTROY, and messages outside that span are left unhandled.
constexpr int kKeywordCombo = 291;
// These values are both the button ids and the directions, so WM_COMMAND passes the id straight to
// Sort. Changing one means changing the dialog templates as well.
constexpr int kAscending = 1, kDescending = 10;

// The creation record of the sort command.
struct SortDialogParam {
  DWORD reserved;
  HWND control;
  // Kept for the dialog's whole life, so the target must outlive the dialog. It may be null, in
  // which case the current key counts as 0.
  INT* currentKey;
};

struct SortState {
  DWORD size;  // 24
  HWND control;
  INT* currentKey;
  // The key chosen in the dialog; *currentKey is the one last sorted by, and the two differ until
  // a sort button is pressed.
  INT key;
  INT direction;  // 0 none, kAscending, kDescending
  INT reserved;
};

SortState* StateOf(HWND dialog) {
  return reinterpret_cast<SortState*>(GetWindowLongPtrA(dialog, DWLP_USER));
}

int CurrentKey(const SortState* s) { return s->currentKey ? *s->currentKey : 0; }

// A direction is blocked only when it would repeat the last sort. After an ascending sort by name
// only descending stays enabled; choosing the size key makes `changed` true and enables both
// again. Both are off while the control's worker is busy or the control has no items.
void UpdateButtons(HWND dialog, const SortState* s) {
  const bool busy = kqSendMsg(s->control, OVM_GETWORKERTHREAD, 2, 0) != 0;
  const bool items = kqSendMsg(s->control, OVM_GETITEMCOUNT, 0, 0) > 0;
  const bool changed = s->key != CurrentKey(s);
  bool up = !busy, down = !busy;
  if (s->direction == kAscending) up = up && changed;
  if (s->direction == kDescending) down = down && changed;
  EnableWindow(GetDlgItem(dialog, kAscending), items && up);
  EnableWindow(GetDlgItem(dialog, kDescending), items && down);
}

void Refresh(HWND dialog, const SortState* s, bool first) {
  HWND combo = GetDlgItem(dialog, kKeywordCombo);
  if (first && combo) {
    for (int n = 1; n <= 5; ++n) {
      char entry[24];
      snprintf(entry, sizeof entry, "ｷｰﾜｰﾄﾞ(%d)", n);
      SendMessageA(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(entry));
    }
  }
  const bool keyword = s->key >= SORTKEY_KEYWORD1;
  // The range spans all key radios, so marks in the other group boxes are cleared too. The keyword
  // keys share the one radio, and the combo tells them apart.
  CheckRadioButton(dialog, SORTKEY_PATHNAME, SORTKEY_KEYWORD1, keyword ? SORTKEY_KEYWORD1 : s->key);
  // On a later refresh with another key the combo keeps its entry, so going back to the keyword
  // radio picks up the same keyword.
  if (combo && (keyword || first))
    SendMessageA(combo, CB_SETCURSEL, keyword ? s->key - SORTKEY_KEYWORD1 : 0, 0);
  if (combo) EnableWindow(combo, keyword);
  UpdateButtons(dialog, s);
}

// A choice of key by the radios or the keyword combo.
void ChooseKey(HWND dialog, SortState* s, int id) {
  HWND combo = GetDlgItem(dialog, kKeywordCombo);
  const bool keyword = id == kKeywordCombo || id == SORTKEY_KEYWORD1;
  // A notice from the combo counts only while a keyword key is chosen, and one from a radio only
  // if that radio is now checked.
  if (id == kKeywordCombo ? s->key < SORTKEY_KEYWORD1 : !IsDlgButtonChecked(dialog, id)) return;
  if (!keyword) {
    s->key = id;
  } else if (const int entry = static_cast<int>(SendMessageA(combo, CB_GETCURSEL, 0, 0));
             entry >= 0) {
    // The third entry has index 2 and gives SORTKEY_KEYWORD1 + 2. With no entry selected the index
    // is negative and the old key stays.
    s->key = SORTKEY_KEYWORD1 + entry;
  }
  if (combo) EnableWindow(combo, keyword);
  UpdateButtons(dialog, s);
}

// Keys 270 to 273 of a folder view need every image's size and bit count: unread items are
// read now, without error boxes, and dropped again when the control keeps too many.
void LoadSizes(HWND control, OverviewControl* c) {
  const LRESULT quiet = kqSendMsg(control, OVM_SETERRORMODE, 1, 0);
  for (int i = 0; i < c->itemCount; ++i) {
    // Items that already have a stored size need no reading.
    if (!c->items[i] || c->items[i]->storedSize) continue;
    const LRESULT loaded = kqSendMsg(control, OVM_LOADITEMTHUMB, static_cast<WPARAM>(i), 0);
    if (LOWORD(loaded) == 1 && c->keptCount > c->keepLimit)
      kqSendMsg(control, OVM_FREEITEMTHUMB, static_cast<WPARAM>(i), 0);
  }
  kqSendMsg(control, OVM_SETERRORMODE, static_cast<WPARAM>(quiet), 0);
}

void Sort(HWND dialog, SortState* s, int direction) {
  HWND control = s->control;
  OverviewControl* c = LiveControl(control);
  if (!c) return;
  // Stored before the sorting, so UpdateButtons at the end sees the key as unchanged and blocks
  // the direction just used.
  if (s->currentKey) *s->currentKey = s->key;
  s->direction = direction;
  const bool folder = GetWindowLongA(control, GWL_STYLE) & OVS_FOLDER;
  const bool ascending = direction == kAscending;
  if (folder) {
    // Four keys have a remembered direction per slot, with both name keys sharing slot 0. Sorting
    // by SORTKEY_SIZE descending sets slot 2 to false; a key without a slot leaves all of them
    // alone.
    const int slot = s->key == SORTKEY_PATHNAME || s->key == SORTKEY_NAME ? 0
                     : s->key == SORTKEY_MODIFIED                         ? 1
                     : s->key == SORTKEY_SIZE                             ? 2
                     : s->key == SORTKEY_FILETYPE                         ? 3
                                                                          : -1;
    if (slot >= 0) c->quickSortDirections[slot] = ascending;
  }
  ReportProgress(control, PROGRESS_OP_SORT, PROGRESS_BEGIN);
  ShowCommandCursor(control, 10003);
  // Must come before the sort, which compares the sizes read here, and it runs before the lock is
  // taken so that file reading does not hold the image mutex.
  if (folder && s->key >= SORTKEY_AREA && s->key <= SORTKEY_BITS) LoadSizes(control, c);
  std::vector<int> order;
  bool moved = false;
  {
    // The order is computed and applied under one lock, so the items cannot change in between. If
    // the lock is not obtained, `moved` stays false and nothing is reordered.
    ControlLock lock(control, OVMUTEX_IMAGE);
    if (lock) {
      order =
          QuickSortOrder(control, c->items, c->itemCount, s->key, ascending, CompareItemsBySortKey);
      moved = ApplyOrder(c, order);
    }
  }
  if (moved) AfterReorder(c, control, order);
  ShowCommandCursor(control, 10001);
  ReportProgress(control, PROGRESS_OP_SORT, PROGRESS_END);
  ResumeBuilderAtView(c);
  UpdateButtons(dialog, s);
}

INT_PTR Init(HWND dialog, const SortDialogParam* param) {
  SortState* s = nullptr;
  // On failure the dialog destroys itself before a record is attached, so WM_DESTROY finds none
  // and the control gets no notice.
  if (!param || !kqAlloc(dialog, sizeof(SortState), &s)) {
    DestroyWindow(dialog);
    return FALSE;
  }
  *s = SortState{sizeof(SortState), param->control, param->currentKey, 0, 0, 0};
  SetWindowLongPtrA(dialog, DWLP_USER, reinterpret_cast<LONG_PTR>(s));
  s->key = CurrentKey(s);
  // No key yet: the folder form has no radio for path and name together, so it starts with the
  // name alone.
  if (!s->key)
    s->key = GetWindowLongA(s->control, GWL_STYLE) & OVS_FOLDER ? SORTKEY_NAME : SORTKEY_PATHNAME;
  kqLayoutWindow(dialog, s->control, KQLAYOUT_RIGHT, 0);
  SendMessageA(dialog, OVDLG_REFRESH, 1, 0);
  // The focus is set here, so the FALSE returned below keeps the dialog manager from moving it.
  SetFocus(GetDlgItem(dialog, s->key >= SORTKEY_KEYWORD1 ? SORTKEY_KEYWORD1 : s->key));
  return FALSE;
}

}  // namespace

PF_EXTERN_C PF_API INT_PTR kqImageOverView_SortDlg(HWND dialog, UINT message, WPARAM wParam,
                                                   LPARAM lParam) try {
  if (message == WM_INITDIALOG)
    return Init(dialog, reinterpret_cast<const SortDialogParam*>(lParam));
  SortState* s = StateOf(dialog);
  if (!s) return FALSE;
  if (message == WM_MOUSEWHEEL || message == RegisteredMessageId(RM_WHEEL)) {
    HWND focus = GetFocus();
    // The dialog itself is excluded, because sending the message back to it would recurse without
    // end.
    if (focus && focus != dialog) SendMessageA(focus, message, wParam, lParam);
    return TRUE;
  }
  switch (message) {
    case OVDLG_REFRESH:
      Refresh(dialog, s, wParam == 1);
      return TRUE;
    case OVDLG_UPDATEBUTTONS:
      UpdateButtons(dialog, s);
      return TRUE;
    case OVM_SETITEMCOUNT:
    case OVM_OPENALBUM:
    case OVM_UPDATEITEM:
    case OVM_MOVEITEM:
      // New contents count as sorted ascending: with the key unchanged only the descending button
      // stays enabled.
      s->direction = kAscending;
      UpdateButtons(dialog, s);
      return TRUE;
    case OVM_WORKSTATEBROADCAST:
      UpdateButtons(dialog, s);
      return TRUE;
    case WM_ACTIVATE:
      kqImageOV_SetHook(LOWORD(wParam) == WA_INACTIVE ? 0 : 1);
      return FALSE;
    case WM_COMMAND: {
      const int id = LOWORD(wParam);
      if (id == kAscending || id == kDescending) {
        Sort(dialog, s, id);
      } else if (id == IDCANCEL) {
        DestroyWindow(dialog);
      } else if (id >= SORTKEY_PATHNAME && id <= SORTKEY_KEYWORD1) {
        // The combo's id lies inside the key range too, so its notices arrive here with those of
        // the radios.
        ChooseKey(dialog, s, id);
      }
      return TRUE;
    }
    case WM_DESTROY:
      // Windows sends this notice by itself only for child windows, and this dialog is a popup, so
      // the control is told by hand.
      SendMessageA(s->control, WM_PARENTNOTIFY, MAKELONG(WM_DESTROY, kqGetWindowID(dialog)),
                   reinterpret_cast<LPARAM>(dialog));
      // Cleared before the record is freed, so messages that still follow WM_DESTROY find no
      // record.
      SetWindowLongPtrA(dialog, DWLP_USER, 0);
      kqFree(s);
      return TRUE;
  }
  return FALSE;
}
PF_BOUNDARY(FALSE)
