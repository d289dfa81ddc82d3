// The flat style page (dialogs 104 and 105, and the body of the older settings dialog 110):
// duplicate check, thumbnail making, relative paths, album limit, focus wrapping, footer and
// tool hint, double-click command and, where the dialog has it, the image-type list.
#include <commctrl.h>
#include <string.h>

#include "appcore.h"
#include "design_dialogs.h"
#include "thumbgrid.h"
#include "uikit.h"

namespace {

// One page's state. Init allocates it and keeps it in DWLP_USER, and WM_DESTROY frees it. Edits go
// straight into the caller's design through param, so that record must outlive the page.
struct StylePageState {
  DesignDialogParam* param;
  HWND* focusSlot;
  INT mode;
};

// Null before Init has stored the state and again after WM_DESTROY, so callers must check it.
StylePageState* State(HWND page) {
  return reinterpret_cast<StylePageState*>(GetWindowLongPtrA(page, DWLP_USER));
}

// types must have room for 30 entries. The count is clamped to 0..30, so -1 gives 0 and 35 gives
// 30, and callers can loop over it without further checks.
int TypeList(const FrameDesign& d, INT* types) {
  int count = kqImage_GetImageTypeListEx(d.albumType == 901 ? 1 : 0, 30, types);
  return count < 0 ? 0 : count > 30 ? 30 : count;
}

// The low word of type picks one of five radio buttons and anything outside 1..4 falls back to the
// first: 0x20003 checks first + 3, 7 checks first. With the label off, the choice stays visible
// but is disabled.
void ShowLabel(HWND page, int check, int first, DWORD shown, INT type) {
  CheckDlgButton(page, check, shown ? BST_CHECKED : BST_UNCHECKED);
  int low = LOWORD(type);
  CheckRadioButton(page, first, first + 4, first + (low >= 1 && low <= 4 ? low : 0));
  for (int id = first; id <= first + 4; ++id) EnableItem(page, id, shown != 0);
}

// Fills the controls from the design; the page keeps no copy of its own. Only the first fill
// reports a focus window.
void Reload(HWND page, StylePageState* s, bool first) {
  FrameDesign& d = s->param->design;
  ShowDupCheck(page, d.DupCheck);
  CheckDlgButton(page, IDC_STYLE_FIRSTIMAGE, d.ImageCount == 1 ? BST_CHECKED : BST_UNCHECKED);
  CheckBit(page, IDC_STYLE_ACTUALSIZE, d.Style, 0x800);
  CheckBit(page, IDC_RELATIVEPATHS, d.FileMode, 0x1);
  ShowMaxInstance(page, d.MaxInstance);
  CheckBit(page, IDC_STYLE_WRAPFOCUS, d.Style, 0x20);
  ShowLabel(page, IDC_STYLE_FOOTER, IDC_STYLE_FOOTERFIRST, d.design.viewFlags & 0x20000,
            d.FooterType);
  // This flag is inverted: a set 0x10000 means no hint, while 0x20000 above means a footer.
  ShowLabel(page, IDC_STYLE_HINT, IDC_STYLE_HINTFIRST, !(d.design.viewFlags & 0x10000), d.HintType);
  FillDblClkList(page, BrowsesFolders(s->param->owner), d.DblClkCmd);
  // Not every dialog using this procedure has the type list, so a null window skips it.
  HWND types = GetDlgItem(page, IDC_STYLE_TYPELIST);
  if (types) {
    INT all[30];
    int count = TypeList(d, all);
    for (int i = 0; i < count; ++i) {
      bool offered = false;
      for (int j = 0; j < d.typeCount && !offered; ++j) offered = d.types[j] == all[i];
      kqImage_SetSelImageTypeListBox(types, all[i], offered);
    }
  }
  // The type list takes the focus if there is one, otherwise the button of the current duplicate
  // check: DupCheck 0x11 has low digit 1 and gives IDC_DUP_NAME.
  if (first && s->focusSlot) {
    int dup = d.DupCheck & 0x0F;
    *s->focusSlot = types ? types
                          : GetDlgItem(page, dup == 1   ? IDC_DUP_NAME
                                             : dup == 2 ? IDC_DUP_PATH
                                                        : IDC_DUP_NONE);
  }
}

// Rebuilds d.types from the selection. Row i is read as all[i], so the rows must keep the order in
// which Init added them.
void TypesChanged(HWND page, FrameDesign& d) {
  HWND list = GetDlgItem(page, IDC_STYLE_TYPELIST);
  INT all[30];
  int count = TypeList(d, all);
  int chosen = 0;
  for (int i = 0; i < count; ++i)
    if (SendMessageA(list, LB_GETSEL, i, 0) > 0) d.types[chosen++] = all[i];
  // An empty selection counts as every type, so the design is not left with an empty type list by
  // a deselection.
  if (chosen == 0) {
    memcpy(d.types, all, sizeof(INT) * count);
    chosen = count;
  }
  d.typeCount = chosen;
}

// Writes one control's new value into the design. True means the command was a setting of this
// page, which makes the caller report a change.
bool Command(HWND page, StylePageState* s, int id, int code) {
  FrameDesign& d = s->param->design;
  if (DupCheckCommand(page, id, &d.DupCheck)) return true;
  switch (id) {
    case IDC_STYLE_FIRSTIMAGE:
      d.ImageCount = IsDlgButtonChecked(page, IDC_STYLE_FIRSTIMAGE) == BST_CHECKED ? 1 : 0;
      return true;
    case IDC_STYLE_ACTUALSIZE:
      SetBit(&d.Style, 0x800, IsDlgButtonChecked(page, IDC_STYLE_ACTUALSIZE) == BST_CHECKED);
      return true;
    case IDC_RELATIVEPATHS:
      SetBit(reinterpret_cast<DWORD*>(&d.FileMode), 0x1,
             IsDlgButtonChecked(page, IDC_RELATIVEPATHS) == BST_CHECKED);
      return true;
    case IDC_ALBUMLIMIT_NONE:
    case IDC_ALBUMLIMIT:
      d.MaxInstance = MaxInstanceFromControls(page);
      return true;
    case IDC_STYLE_WRAPFOCUS:
      SetBit(&d.Style, 0x20, IsDlgButtonChecked(page, IDC_STYLE_WRAPFOCUS) == BST_CHECKED);
      return true;
    case IDC_STYLE_FOOTER:
      SetBit(&d.design.viewFlags, 0x20000,
             IsDlgButtonChecked(page, IDC_STYLE_FOOTER) == BST_CHECKED);
      // Called again to enable or disable the five choices along with the check box.
      ShowLabel(page, IDC_STYLE_FOOTER, IDC_STYLE_FOOTERFIRST, d.design.viewFlags & 0x20000,
                d.FooterType);
      return true;
    case IDC_STYLE_HINT:
      SetBit(&d.design.viewFlags, 0x10000, IsDlgButtonChecked(page, IDC_STYLE_HINT) != BST_CHECKED);
      ShowLabel(page, IDC_STYLE_HINT, IDC_STYLE_HINTFIRST, !(d.design.viewFlags & 0x10000),
                d.HintType);
      return true;
    case IDC_DBLCLKCMD:
      d.DblClkCmd = DblClkFromList(page, BrowsesFolders(s->param->owner));
      return true;
    case IDC_STYLE_TYPELIST:
      // Other list notifications, such as focus changes, are not edits and must not be reported as
      // changes.
      if (code != 0 && code != LBN_SELCHANGE) return false;
      TypesChanged(page, d);
      return true;
    case IDC_STYLE_SELECTALLTYPES:
      // Index -1 addresses all rows. LB_SETSEL sends no LBN_SELCHANGE, so the design is updated by
      // hand.
      SendDlgItemMessageA(page, IDC_STYLE_TYPELIST, LB_SETSEL, TRUE, -1);
      TypesChanged(page, d);
      return true;
  }
  if (id >= IDC_STYLE_FOOTERFIRST && id <= IDC_STYLE_FOOTERLAST) {
    // Only the low word changes: 0x20001 with the third button becomes 0x20002.
    d.FooterType = (d.FooterType & 0xFFFF0000) | (id - IDC_STYLE_FOOTERFIRST);
    return true;
  }
  if (id >= IDC_STYLE_HINTFIRST && id <= IDC_STYLE_HINTLAST) {
    d.HintType = (d.HintType & 0xFFFF0000) | (id - IDC_STYLE_HINTFIRST);
    return true;
  }
  return false;
}

INT_PTR Init(HWND page, LPARAM lParam) {
  auto* param = reinterpret_cast<DesignPageParam*>(lParam);
  StylePageState* s = nullptr;
  if (!param || !kqAlloc(nullptr, sizeof(StylePageState), &s)) {
    DestroyWindow(page);
    return FALSE;
  }
  *s = {param->param, param->focusSlot, param->mode};
  // Must come before DSM_RELOADPAGES below, which the procedure ignores while there is no state.
  SetWindowLongPtrA(page, DWLP_USER, reinterpret_cast<LONG_PTR>(s));
  SendDlgItemMessageA(page, IDC_ALBUMLIMIT, EM_LIMITTEXT, 2, 0);
  SetUpDownRange(page, IDC_ALBUMLIMIT_SPIN, 1, 16);
  if (HWND types = GetDlgItem(page, IDC_STYLE_TYPELIST)) {
    INT all[30];
    int count = TypeList(s->param->design, all);
    for (int i = 0; i < count; ++i) kqImage_AddImageTypeListBox(types, all[i], 17);
  }
  // wParam 1 marks the first fill, which sets the focus slot read on the next line.
  SendMessageA(page, DSM_RELOADPAGES, 1, 0);
  if (s->focusSlot && *s->focusSlot) SetFocus(*s->focusSlot);
  // FALSE keeps the dialog manager from moving the focus set above.
  return FALSE;
}

}  // namespace

PF_EXTERN_C PF_API INT_PTR CALLBACK kqImageOverViewSDI_StyleDlg(HWND page, UINT message,
                                                                WPARAM wParam, LPARAM lParam) try {
  if (message == WM_INITDIALOG) return Init(page, lParam);
  if (message == WM_HELP) return kqImageOverViewSDI_InitDesignDlg(page, message, wParam, lParam);
  StylePageState* s = State(page);
  if (!s) return FALSE;
  switch (message) {
    case DSM_RELOADPAGES:
      Reload(page, s, wParam == 1);
      return 0;
    case WM_COMMAND:
      if (!Command(page, s, LOWORD(wParam), HIWORD(wParam))) return FALSE;
      if (s->mode != 2) kqSendOwner(page, DSM_CHECKCHANGED, 0, 0);
      return TRUE;
    case WM_DRAWITEM:
      return kqOwnerDrawItem(page, message, lParam, nullptr);
    // The pointer is cleared along with the memory, since messages still arrive after WM_DESTROY.
    case WM_DESTROY:
      kqFree(s);
      SetWindowLongPtrA(page, DWLP_USER, 0);
      return FALSE;
  }
  return FALSE;
}
PF_BOUNDARY(FALSE)

// Dialog 110: the older settings dialog over the flat style page. The window that gets the
// focus is kept for the first fill only (a 64-bit HWND does not fit the record's last field).
PF_EXTERN_C PF_API INT_PTR CALLBACK kqImageOverViewSDI_InitParamsDlg(HWND dialog, UINT message,
                                                                     WPARAM wParam,
                                                                     LPARAM lParam) try {
  // The parameters live in a window property because DWLP_USER holds the style page's state in
  // this same window.
  auto* param = reinterpret_cast<DesignDialogParam*>(GetPropA(dialog, "kqParams"));
  if (message == WM_INITDIALOG) {
    param = reinterpret_cast<DesignDialogParam*>(lParam);
    if (!param) {
      EndDialog(dialog, IDCANCEL);
      return TRUE;
    }
    SetPropA(dialog, "kqParams", param);
    param->design.size = FRAMEDESIGN_SIZE;
    kqSendMessage(param->owner, SDM_GETDESIGN, 0, (LPARAM)&param->design);
    kqLayoutWindow(dialog, GetParent(dialog), 5, 0);
    HWND focus = nullptr;
    // Both this record and focus are locals. Init copies the fields, and the copied focusSlot is
    // cleared below before focus goes out of scope.
    DesignPageParam page = {param, &focus, 2, nullptr};
    INT_PTR answer = kqImageOverViewSDI_StyleDlg(dialog, message, wParam, (LPARAM)&page);
    if (StylePageState* s = State(dialog)) s->focusSlot = nullptr;
    SendDlgItemMessageA(dialog, IDC_ALBUMLIMIT, EM_LIMITTEXT, 2, 0);
    SetUpDownRange(dialog, IDC_ALBUMLIMIT_SPIN, 1, 16);
    return answer;
  }
  INT_PTR wheel = 0;
  if (ForwardWheel(dialog, message, wParam, lParam, &wheel)) return wheel;
  if (param && message == WM_COMMAND) {
    switch (LOWORD(wParam)) {
      case IDOK:
        // A failed apply leaves the dialog open with the edits intact.
        if (ApplySettings(param->owner, &param->design)) EndDialog(dialog, IDOK);
        return TRUE;
      case IDCANCEL:
        EndDialog(dialog, IDCANCEL);
        return TRUE;
      case IDC_INSTALLDEFAULTS:
        ReadInstallSettings(param->owner, &param->design);
        SendMessageA(dialog, DSM_RELOADPAGES, 0, 0);
        return TRUE;
    }
  }
  // Falls through to the style page, which frees its own state on the same message.
  if (message == WM_DESTROY) RemovePropA(dialog, "kqParams");
  return kqImageOverViewSDI_StyleDlg(dialog, message, wParam, lParam);
}
PF_BOUNDARY(FALSE)
