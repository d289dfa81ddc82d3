// The demonstration lock dialogs: the lock dialog (10031) chooses the restrictions and an
// optional password, the unlock dialog (10032) checks that password before the lock ends.
#include <string.h>

#include "core.h"
#include "thumbgrid.h"
#include "uikit.h"

namespace {

// Both dialogs use this id for their edit, which lets Start and CopyPassword serve either one.
constexpr int kPassword = 256;
constexpr int kNoMenu = 260, kNoPopup = 261, kNoEdit = 262, kNoDelete = 263;
constexpr int kPasswordLength = 10;

// Null until Start has stored the request, and messages do arrive before WM_INITDIALOG, so both
// procedures test the result.
DemoLockRequest* RequestOf(HWND dialog) {
  return reinterpret_cast<DemoLockRequest*>(GetWindowLongPtrA(dialog, DWLP_USER));
}

bool Checked(HWND dialog, int id) { return IsDlgButtonChecked(dialog, id) == BST_CHECKED; }

// Common start of both dialogs; false when there is no request (the dialog has ended).
bool Start(HWND dialog, LPARAM lParam) {
  // DWLP_USER stays zero on this path, so messages that still arrive are ignored.
  if (!lParam) {
    EndDialog(dialog, IDCANCEL);
    return false;
  }
  // Only the pointer is kept: the caller's request must outlive the dialog, and its fields change
  // while the dialog is open.
  SetWindowLongPtrA(dialog, DWLP_USER, lParam);
  kqLayoutWindow(dialog, GetParent(dialog), KQLAYOUT_HCENTER | KQLAYOUT_VCENTER, 0);
  SendDlgItemMessageA(dialog, kPassword, EM_LIMITTEXT, kPasswordLength, 0);
  return true;
}

// Called for every notification of the edit, so the request follows the text as it is typed and OK
// need not read it again. sizeof gives the capacity only while password is an array member.
void CopyPassword(HWND dialog, DemoLockRequest* r) {
  GetDlgItemTextA(dialog, kPassword, r->password, sizeof r->password);
}

// Shows the option word in the check boxes: a whole byte set checks its box and disables the
// single option it includes.
void ShowOptions(HWND dialog, DWORD options) {
  // The comparison with the full mask matters: a plain bit test would also be true when just the
  // single option inside it is set.
  const bool noMenu = (options & DEMOLOCK_NOMENU) == DEMOLOCK_NOMENU;
  const bool noEdit = (options & DEMOLOCK_NOEDIT) == DEMOLOCK_NOEDIT;
  CheckDlgButton(dialog, kNoPopup, (options & DEMOLOCK_NOPOPUP) ? BST_CHECKED : BST_UNCHECKED);
  CheckDlgButton(dialog, kNoMenu, noMenu ? BST_CHECKED : BST_UNCHECKED);
  EnableWindow(GetDlgItem(dialog, kNoPopup), !noMenu);
  CheckDlgButton(dialog, kNoDelete, (options & DEMOLOCK_NODELETE) ? BST_CHECKED : BST_UNCHECKED);
  CheckDlgButton(dialog, kNoEdit, noEdit ? BST_CHECKED : BST_UNCHECKED);
  EnableWindow(GetDlgItem(dialog, kNoDelete), !noEdit);
}

void InitLock(HWND dialog, DemoLockRequest* r) {
  // The options are the high word of the reply; the low word is dropped.
  r->options = HIWORD(kqSendMsg(r->control, OVM_GETDEMOLOCK, 0, 0));
  // A read-only control forces the editing lock. Its box is disabled here, and ShowOptions then
  // checks it and disables the delete box, as it does for any full edit mask.
  if (GetWindowLongA(r->control, GWL_STYLE) & OVS_READONLY) {
    r->options |= DEMOLOCK_NOEDIT;
    EnableWindow(GetDlgItem(dialog, kNoEdit), FALSE);
  }
  ShowOptions(dialog, r->options);
  SetFocus(GetDlgItem(dialog, kPassword));
}

// A whole-byte option (260, 262) and the single option inside it (261, 263).
void ToggleGroup(HWND dialog, DemoLockRequest* r, int box, DWORD whole, int inner, DWORD single) {
  // Clearing the whole mask also clears the single bit, which is then rebuilt from the boxes.
  // Checking 260 sets the mask and shows 261 checked and disabled; unchecking 260 finds 261 still
  // checked, so the single option stays on until the user clears it.
  r->options &= ~whole;
  if (Checked(dialog, box)) {
    r->options |= whole;
    EnableWindow(GetDlgItem(dialog, inner), FALSE);
  } else {
    EnableWindow(GetDlgItem(dialog, inner), TRUE);
    if (Checked(dialog, inner)) r->options |= single;
  }
  // CheckDlgButton sends no click notification, so this does not run ToggleSingle.
  CheckDlgButton(dialog, inner, (r->options & single) ? BST_CHECKED : BST_UNCHECKED);
}

// The inner box is disabled while its whole option is on, so a click cannot take one bit out of a
// full mask.
void ToggleSingle(HWND dialog, DemoLockRequest* r, int box, DWORD single) {
  r->options &= ~single;
  if (Checked(dialog, box)) r->options |= single;
}

// The stored password equals the typed one byte for byte.
bool PasswordMatches(const DemoLockRequest* r) {
  char stored[256] = "";
  int size = sizeof stored;
  // Here the message gets a buffer and the address of its size, while InitLock passes zeros and
  // uses just the reply.
  kqSendMsg(r->control, OVM_GETDEMOLOCK, reinterpret_cast<WPARAM>(&size),
            reinterpret_cast<LPARAM>(stored));
  const bool same = strcmp(stored, r->password) == 0;
  // The result is taken first because the local copy of the password is wiped before returning.
  memset(stored, 0, sizeof stored);
  return same;
}

void ShowWrongPassword(HWND dialog, const DemoLockRequest* r) {
  const OverviewControl* c = LiveControl(r->control);
  // The control's own resource module supplies the texts if the control is live and has one,
  // otherwise this module does.
  HINSTANCE strings = c && c->resourceInstance ? c->resourceInstance : ThumbgridModule();
  char text[256] = "", caption[64] = "";
  LoadStringA(strings, 10025, text, sizeof text);
  LoadStringA(strings, 10111, caption, sizeof caption);
  kqMessageBox(dialog, text, caption, MB_OK | MB_ICONEXCLAMATION, nullptr, nullptr);
}

}  // namespace

// Choices go into the request at each click and Cancel does not undo them, so only the dialog
// result tells the caller whether they were confirmed.
PF_EXTERN_C PF_API INT_PTR CALLBACK kqImageOverView_DemoLockDlg(HWND dialog, UINT message,
                                                                WPARAM wParam, LPARAM lParam) {
  if (message == WM_INITDIALOG) {
    if (Start(dialog, lParam)) InitLock(dialog, reinterpret_cast<DemoLockRequest*>(lParam));
    return FALSE;  // the focus is set
  }
  DemoLockRequest* r = RequestOf(dialog);
  if (message != WM_COMMAND || !r) return FALSE;
  switch (LOWORD(wParam)) {
    case kNoMenu:
      ToggleGroup(dialog, r, kNoMenu, DEMOLOCK_NOMENU, kNoPopup, DEMOLOCK_NOPOPUP);
      return TRUE;
    case kNoPopup:
      ToggleSingle(dialog, r, kNoPopup, DEMOLOCK_NOPOPUP);
      return TRUE;
    case kNoEdit:
      ToggleGroup(dialog, r, kNoEdit, DEMOLOCK_NOEDIT, kNoDelete, DEMOLOCK_NODELETE);
      return TRUE;
    case kNoDelete:
      ToggleSingle(dialog, r, kNoDelete, DEMOLOCK_NODELETE);
      return TRUE;
    case kPassword:
      CopyPassword(dialog, r);
      return TRUE;
    case IDOK:
    case IDCANCEL:
      EndDialog(dialog, LOWORD(wParam));
      return TRUE;
    default:
      return FALSE;
  }
}

PF_EXTERN_C PF_API INT_PTR CALLBACK kqImageOverView_DemoUnlockDlg(HWND dialog, UINT message,
                                                                  WPARAM wParam, LPARAM lParam) {
  if (message == WM_INITDIALOG) {
    if (Start(dialog, lParam)) SetFocus(GetDlgItem(dialog, kPassword));
    return FALSE;
  }
  DemoLockRequest* r = RequestOf(dialog);
  if (message != WM_COMMAND || !r) return FALSE;
  switch (LOWORD(wParam)) {
    case kPassword:
      CopyPassword(dialog, r);
      return TRUE;
    // The comparison uses the copy made by the edit's notifications. A mismatch shows the message
    // and leaves the dialog open for another try.
    case IDOK:
      if (PasswordMatches(r))
        EndDialog(dialog, IDOK);
      else
        ShowWrongPassword(dialog, r);
      return TRUE;
    case IDCANCEL:
      EndDialog(dialog, IDCANCEL);
      return TRUE;
    default:
      return FALSE;
  }
}
