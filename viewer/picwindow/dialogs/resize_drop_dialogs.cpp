// The resize dialog (10006) and the dialog that asks what to do with files dropped on a
// watermark view (10007).
#include <stdio.h>
#include <stdlib.h>

#include "picsource.h"
#include "picwindow_dialogs.h"
#include "uikit.h"

namespace {

// Runs two modal dialogs that work directly on a parameter record supplied by the caller and kept
// in DWLP_USER. The init functions fill the controls from the record, or end the dialog at once
// when there is nothing to ask. After that, WM_COMMAND writes each change straight back into the
// record, even if the dialog is cancelled later, so the caller has to look at the dialog's result
// before using the values. ViewResizeParam and ViewDropParam hand out records that keep their
// contents between runs.
enum ResizeItem { kCurWidth = 256, kCurHeight, kNewWidth, kNewHeight, kKeepAspect, kMethod };
// The order matters: the stored choice is the id minus kEmbed, so 0 embeds, 1 shows here and 2
// opens a new window.
enum DropItem { kEmbed = 256, kShowHere, kOpenNew };

void SetNumber(HWND dialog, int item, long value, const char* format = "%ld") {
  char text[32];
  snprintf(text, sizeof text, format, value);
  SetDlgItemTextA(dialog, item, text);
}

long EditValue(HWND dialog, int item) {
  char text[51] = {};
  GetDlgItemTextA(dialog, item, text, sizeof text);
  // Empty or non-numeric text gives 0, which EditChanged answers by disabling OK.
  return atol(text);
}

void EditChanged(HWND dialog, ResizeParam* p, int item) {
  const long value = EditValue(dialog, item);
  (item == kNewWidth ? p->newWidth : p->newHeight) = (INT)value;
  // Without a current height there is no ratio to keep. busy marks changes made by the program:
  // SetNumber raises EN_CHANGE at once and re-enters this function, which would otherwise
  // recompute the field being typed.
  if (p->keepAspect && !p->busy && p->height != 0) {
    // For a 640 x 480 picture the ratio is 1.333: typing width 320 gives height 240, and typing
    // height 100 gives width 133.
    const double ratio = (double)p->width / (double)p->height;
    if (item == kNewWidth)
      p->newHeight = (INT)(p->newWidth / ratio + 0.5);
    else
      p->newWidth = (INT)(p->newHeight * ratio + 0.5);
    // Only the other field follows: the one being typed keeps its text and caret.
    p->busy = 1;
    if (item == kNewWidth)
      SetNumber(dialog, kNewHeight, p->newHeight);
    else
      SetNumber(dialog, kNewWidth, p->newWidth);
    p->busy = 0;
  }
  // The computed side can round to 0: a 1000 x 10 picture with width 40 gives 0.4 + 0.5, cut to 0,
  // and OK stays disabled.
  EnableWindow(GetDlgItem(dialog, IDOK), p->newWidth >= 1 && p->newHeight >= 1);
}

bool ConfirmSize(HWND dialog, const ResizeParam* p) {
  // Asks only if some side grows and some side exceeds its limit, not necessarily the same one.
  // Shrinking a picture that is already beyond the limit raises no question.
  const bool larger = p->newWidth > p->width || p->newHeight > p->height;
  const bool beyondLimit = p->newWidth > p->limitWidth || p->newHeight > p->limitHeight;
  if (!larger || !beyondLimit) return true;
  char caption[256] = {};
  GetWindowTextA(dialog, caption, sizeof caption);
  return kqMessageBox(dialog, "新しいｻｲｽﾞが大き過ぎます。\nこのｻｲｽﾞに変更してもいいですか？",
                      caption, MB_YESNO | MB_ICONEXCLAMATION | MB_DEFBUTTON2, nullptr,
                      nullptr) == IDYES;
}

INT_PTR ResizeInit(HWND dialog, ResizeParam* p) {
  if (p == nullptr) {
    EndDialog(dialog, IDCANCEL);
    return TRUE;
  }
  SetWindowLongPtrA(dialog, DWLP_USER, (LONG_PTR)p);
  kqLayoutWindow(dialog, GetParent(dialog), 5, 0);
  // Filling the width field raises EN_CHANGE; without busy the kept aspect would overwrite the
  // preset newHeight before it is shown.
  p->busy = 1;
  SetNumber(dialog, kCurWidth, p->width, "%ld ﾋﾟｸｾﾙ");
  SetNumber(dialog, kCurHeight, p->height, "%ld ﾋﾟｸｾﾙ");
  SetNumber(dialog, kNewWidth, p->newWidth);
  SetNumber(dialog, kNewHeight, p->newHeight);
  // Four digits cap typing at 9999; the limit does not apply to text set by SetNumber.
  SendDlgItemMessageA(dialog, kNewWidth, EM_LIMITTEXT, 4, 0);
  SendDlgItemMessageA(dialog, kNewHeight, EM_LIMITTEXT, 4, 0);
  CheckDlgButton(dialog, kKeepAspect, p->keepAspect ? BST_CHECKED : BST_UNCHECKED);
  static const char* const kMethods[] = {"速度優先でｽﾞｰﾑ(最近隣内挿法)",
                                         "画質優先でｽﾞｰﾑ(共１次内挿法)"};
  for (int i = 0; i < 2; ++i) {
    LRESULT row = SendDlgItemMessageA(dialog, kMethod, CB_ADDSTRING, 0, (LPARAM)kMethods[i]);
    SendDlgItemMessageA(dialog, kMethod, CB_SETITEMDATA, row, i);
  }
  // There are two rows, so any other nonzero method becomes 1. The selection below uses the method
  // number as the row, so the rows must stay in the order they were added.
  if (p->method != 0) p->method = 1;
  SendDlgItemMessageA(dialog, kMethod, CB_SETCURSEL, p->method, 0);
  p->busy = 0;
  SetFocus(GetDlgItem(dialog, kNewWidth));
  return FALSE;
}

int FileTypeOf(LPCSTR name) {
  if (name == nullptr) return 0;
  const int type = kqImage_GetFileType(name, nullptr, 0, nullptr);
  // Palettes, EXE and DLL files count as no picture here, so DropInit offers only embedding for
  // them.
  return type == IMGTYPE_PALETTE || type == IMGTYPE_EXE || type == IMGTYPE_DLL ? 0 : type;
}

INT_PTR DropInit(HWND dialog, DropChoiceParam* p) {
  if (p == nullptr) {
    EndDialog(dialog, IDCANCEL);
    return TRUE;
  }
  SetWindowLongPtrA(dialog, DWLP_USER, (LONG_PTR)p);
  kqLayoutWindow(dialog, p->view, 5, 0);
  const bool hasPicture = SendMessageA(p->view, IVM_GETIMAGESIZE, 0, 0) > 0;
  const bool watermark = SendMessageA(p->view, IVM_GETKIND, 0, 0) == CTLKIND_WATERMARK;
  if (FileTypeOf(p->firstName) <= 0) {
    // The file cannot be shown, and embedding needs a picture in a watermark view, so no choice is
    // left and the dialog ends as cancelled.
    if (!hasPicture || !watermark) {
      EndDialog(dialog, IDCANCEL);
      return TRUE;
    }
    EnableWindow(GetDlgItem(dialog, kShowHere), FALSE);
    EnableWindow(GetDlgItem(dialog, kOpenNew), FALSE);
    p->choice = 0;
  } else {
    // The file can be shown but not embedded: a preset choice of 0 moves to 1, showing it here.
    if (!hasPicture || !watermark) {
      EnableWindow(GetDlgItem(dialog, kEmbed), FALSE);
      if (p->choice == 0) p->choice = 1;
    }
    // Without a frame window around the view, the new window is not offered and a preset 2 falls
    // back to 1.
    if (SendMessageA(p->view, IVM_GETFRAMEWND, 0, 0) == 0) {
      EnableWindow(GetDlgItem(dialog, kOpenNew), FALSE);
      if (p->choice == 2) p->choice = 1;
    }
  }
  CheckRadioButton(dialog, kEmbed, kOpenNew, kEmbed + p->choice);
  SetFocus(GetDlgItem(dialog, kEmbed + p->choice));
  return FALSE;
}

}  // namespace

ResizeParam* ViewResizeParam() {
  // One record serves every call, so the values of the last run are the presets of the next unless
  // the caller changes them.
  static ResizeParam param{RESIZEPARAM_SIZE, 0, 0, 0, 0, 1, 1, 0, 0, 0};
  return &param;
}

DropChoiceParam* ViewDropParam() {
  static DropChoiceParam param{DROPCHOICEPARAM_SIZE, nullptr, 0, nullptr};
  return &param;
}

INT_PTR CALLBACK ViewResizeDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_INITDIALOG) return ResizeInit(dialog, (ResizeParam*)lParam);
  auto* p = (ResizeParam*)GetWindowLongPtrA(dialog, DWLP_USER);
  if (message != WM_COMMAND || p == nullptr) return FALSE;
  const int item = LOWORD(wParam), code = HIWORD(wParam);
  switch (item) {
    case kNewWidth:
    case kNewHeight:
      if (code == 0 || code == EN_CHANGE || code == EN_UPDATE) EditChanged(dialog, p, item);
      return TRUE;
    case kKeepAspect:
      // Switching this on changes no number yet; the other side follows at the next edit.
      p->keepAspect = IsDlgButtonChecked(dialog, kKeepAspect) == BST_CHECKED;
      return TRUE;
    case kMethod:
      if (code == 0 || code == CBN_SELCHANGE) {
        const LRESULT row = SendDlgItemMessageA(dialog, kMethod, CB_GETCURSEL, 0, 0);
        if (row >= 0) p->method = (INT)SendDlgItemMessageA(dialog, kMethod, CB_GETITEMDATA, row, 0);
      }
      return TRUE;
    case IDOK:
      // Answering No keeps the dialog open with the numbers as typed.
      if (ConfirmSize(dialog, p)) EndDialog(dialog, IDOK);
      return TRUE;
    case IDCANCEL:
      EndDialog(dialog, IDCANCEL);
      return TRUE;
  }
  return FALSE;
}

INT_PTR CALLBACK ViewDropDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_INITDIALOG) return DropInit(dialog, (DropChoiceParam*)lParam);
  auto* p = (DropChoiceParam*)GetWindowLongPtrA(dialog, DWLP_USER);
  if (message != WM_COMMAND || p == nullptr) return FALSE;
  const int item = LOWORD(wParam);
  if (item >= kEmbed && item <= kOpenNew) {
    p->choice = item - kEmbed;
    return TRUE;
  }
  if (item == IDOK || item == IDCANCEL) {
    EndDialog(dialog, item);
    return TRUE;
  }
  return FALSE;
}
