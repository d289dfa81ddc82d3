// kqImage_GetFileParam: the JPEG (270) and PNG (272) save-option dialogs. Each dialog edits a
// copy of the caller's record that only OK writes back.
#include <string.h>

#include <commctrl.h>

#include "formatrouter.h"
#include "picdialogs.h"
#include "uikit.h"

namespace {

// Runs a modal dialog for JPEG or PNG save options and reports whether the user accepted. The
// exported function chooses a template and a dialog procedure by image type and passes the address
// of its stack copy with WM_INITDIALOG. The procedure keeps that address in DWLP_USER, and later
// messages edit the copy through it. In the JPEG dialog the edit field and the track bar show the
// same quality, so a change in one is pushed to the other. The button id given to EndDialog comes
// back as the dialog's answer, and IDOK is what triggers the copy back.
constexpr int kMaxQuality = 100;

// The position in this table is the value kept in the record's sampling field: 0 is 4:1:1, 1 is
// 4:2:2 and 2 is 4:4:4. Reordering the entries changes what a stored record means.
const char* const kSamplingNames[] = {
    "4:1:1(ﾌｧｲﾙｻｲｽﾞ小、劣化大)",
    "4:2:2(ﾌｧｲﾙｻｲｽﾞ中、劣化中)",
    "4:4:4(ﾌｧｲﾙｻｲｽﾞ大、劣化小)",
};

// Null until TakeRecord has run. Windows sends a dialog some messages, such as WM_SETFONT, before
// WM_INITDIALOG, so both procedures test the result.
FileParam* Record(HWND dialog) {
  return reinterpret_cast<FileParam*>(GetWindowLongPtrA(dialog, DWLP_USER));
}

// Stores the record given to WM_INITDIALOG; a dialog without one ends as cancelled.
FileParam* TakeRecord(HWND dialog, LPARAM lParam) {
  auto* param = reinterpret_cast<FileParam*>(lParam);
  SetWindowLongPtrA(dialog, DWLP_USER, lParam);
  if (!param) EndDialog(dialog, IDCANCEL);
  return param;
}

// TBM_SETPOS sends no WM_HSCROLL, so moving the bar from here does not come back as a user's
// scroll.
void ShowQuality(HWND dialog, int quality) {
  SendDlgItemMessageA(dialog, IDC_SAVEOPTIONS_TRACK, TBM_SETPOS, TRUE, quality);
}

// Shows the record's JPEG options; a quality above 100 becomes 100 first.
void ShowJpeg(HWND dialog, JpegFileParam* jpeg) {
  if (jpeg->quality > kMaxQuality) jpeg->quality = kMaxQuality;
  SetDlgItemInt(dialog, IDC_SAVEOPTIONS_QUALITY, jpeg->quality, FALSE);
  ShowQuality(dialog, jpeg->quality);
  HWND combo = GetDlgItem(dialog, IDC_SAVEOPTIONS_SAMPLING);
  const LRESULT count = SendMessageA(combo, CB_GETCOUNT, 0, 0);
  // Stays -1 when no entry carries the record's sampling value; CB_SETCURSEL then clears the
  // selection.
  LRESULT selected = -1;
  for (LRESULT i = 0; i < count; ++i)
    if (SendMessageA(combo, CB_GETITEMDATA, i, 0) == jpeg->sampling) selected = i;
  SendMessageA(combo, CB_SETCURSEL, selected, 0);
  CheckDlgButton(dialog, IDC_SAVEOPTIONS_PROGRESSIVE,
                 jpeg->progressive ? BST_CHECKED : BST_UNCHECKED);
}

void InitJpeg(HWND dialog, JpegFileParam* jpeg) {
  // Three characters still allow typed values such as 250, so QualityEdited has to clamp as well.
  SendDlgItemMessageA(dialog, IDC_SAVEOPTIONS_QUALITY, EM_LIMITTEXT, 3, 0);
  // UDM_SETRANGE takes the maximum in the low word, while TBM_SETRANGE below takes the minimum
  // there, hence the swapped MAKELONG arguments.
  SendDlgItemMessageA(dialog, IDC_SAVEOPTIONS_UPDOWN, UDM_SETRANGE, 0, MAKELONG(kMaxQuality, 0));
  SendDlgItemMessageA(dialog, IDC_SAVEOPTIONS_TRACK, TBM_SETRANGE, TRUE, MAKELONG(0, kMaxQuality));
  SendDlgItemMessageA(dialog, IDC_SAVEOPTIONS_TRACK, TBM_SETPAGESIZE, 0, 10);
  SendDlgItemMessageA(dialog, IDC_SAVEOPTIONS_TRACK, TBM_SETTICFREQ, 10, 0);
  HWND combo = GetDlgItem(dialog, IDC_SAVEOPTIONS_SAMPLING);
  for (int i = 0; i < 3; ++i) {
    const LRESULT at =
        SendMessageA(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(kSamplingNames[i]));
    SendMessageA(combo, CB_SETITEMDATA, at, i);
  }
  // Must follow the loop above: ShowJpeg looks for the sampling among the combo's entries by their
  // item data.
  ShowJpeg(dialog, jpeg);
  SetFocus(GetDlgItem(dialog, IDC_SAVEOPTIONS_QUALITY));
}

// The edit's value clamped to 0-100 (rewritten when clamped); the track bar follows.
void QualityEdited(HWND dialog, JpegFileParam* jpeg) {
  BOOL read = FALSE;
  // Read as signed so that a minus sign reaches the clamp: "-5" becomes 0 and "250" becomes 100.
  int quality = static_cast<int>(GetDlgItemInt(dialog, IDC_SAVEOPTIONS_QUALITY, &read, TRUE));
  // Text that is no number counts as 0 but is not rewritten, so the user can empty the field and
  // type a new value.
  if (!read) quality = 0;
  if (quality < 0 || quality > kMaxQuality) {
    quality = quality < 0 ? 0 : kMaxQuality;
    // Setting the text raises the edit's notifications again. The nested call reads a value
    // already in range, so the recursion ends there.
    SetDlgItemInt(dialog, IDC_SAVEOPTIONS_QUALITY, quality, FALSE);
  }
  jpeg->quality = static_cast<BYTE>(quality);
  ShowQuality(dialog, quality);
}

INT_PTR CALLBACK JpegDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_INITDIALOG) {
    if (FileParam* param = TakeRecord(dialog, lParam)) InitJpeg(dialog, &param->jpeg);
    return FALSE;  // the focus is set
  }
  FileParam* param = Record(dialog);
  if (!param) return FALSE;
  JpegFileParam* jpeg = &param->jpeg;
  switch (message) {
    case WM_HSCROLL: {
      HWND track = GetDlgItem(dialog, IDC_SAVEOPTIONS_TRACK);
      if (reinterpret_cast<HWND>(lParam) != track) return FALSE;
      const int code = LOWORD(wParam);
      // The high word holds the position for these two codes alone; for the others, such as arrow
      // keys or paging, the control is asked.
      const int position = code == TB_THUMBTRACK || code == TB_THUMBPOSITION
                               ? static_cast<int>(HIWORD(wParam))
                               : static_cast<int>(SendMessageA(track, TBM_GETPOS, 0, 0));
      jpeg->quality = static_cast<BYTE>(position);
      SetDlgItemInt(dialog, IDC_SAVEOPTIONS_QUALITY, position, FALSE);
      return TRUE;
    }
    case WM_COMMAND:
      switch (LOWORD(wParam)) {
        case IDC_SAVEOPTIONS_QUALITY:
          if (HIWORD(wParam) == EN_CHANGE || HIWORD(wParam) == EN_UPDATE)
            QualityEdited(dialog, jpeg);
          return TRUE;
        case IDC_SAVEOPTIONS_SAMPLING:
          if (HIWORD(wParam) == CBN_SELCHANGE) {
            HWND combo = reinterpret_cast<HWND>(lParam);
            const LRESULT at = SendMessageA(combo, CB_GETCURSEL, 0, 0);
            if (at >= 0)
              jpeg->sampling = static_cast<BYTE>(SendMessageA(combo, CB_GETITEMDATA, at, 0));
          }
          return TRUE;
        case IDC_SAVEOPTIONS_PROGRESSIVE:
          jpeg->progressive =
              IsDlgButtonChecked(dialog, IDC_SAVEOPTIONS_PROGRESSIVE) == BST_CHECKED;
          return TRUE;
        case IDC_SAVEOPTIONS_DEFAULTS:
          // Resets the dialog's copy, so Cancel still discards the defaults.
          DIB_InitFileParam(IMGTYPE_JPEG, param);
          ShowJpeg(dialog, jpeg);
          return TRUE;
        case IDOK:
        case IDCANCEL:
          EndDialog(dialog, LOWORD(wParam));
          return TRUE;
      }
      return FALSE;
  }
  return FALSE;
}

INT_PTR CALLBACK PngDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_INITDIALOG) {
    if (FileParam* param = TakeRecord(dialog, lParam))
      CheckDlgButton(dialog, IDC_SAVEOPTIONS_INTERLACE,
                     param->png.interlace ? BST_CHECKED : BST_UNCHECKED);
    // No focus was set here, so TRUE lets the dialog manager choose the first control.
    return TRUE;
  }
  FileParam* param = Record(dialog);
  if (!param || message != WM_COMMAND) return FALSE;
  switch (LOWORD(wParam)) {
    case IDC_SAVEOPTIONS_INTERLACE:
      param->png.interlace = IsDlgButtonChecked(dialog, IDC_SAVEOPTIONS_INTERLACE) == BST_CHECKED;
      return TRUE;
    case IDOK:
    case IDCANCEL:
      EndDialog(dialog, LOWORD(wParam));
      return TRUE;
  }
  return FALSE;
}

}  // namespace

// Answers 1 after OK and also for a type without a dialog; a null record or a cancelled dialog
// gives 0. With initDefaults the caller's own record is reset before the copy is made, so those
// defaults remain after Cancel.
PF_EXTERN_C PF_API int kqImage_GetFileParam(HWND owner, int imageType, BOOL initDefaults,
                                            FileParam* param) try {
  if (!param) return 0;
  if (initDefaults) DIB_InitFileParam(imageType, param);
  int templateId = 0;
  DLGPROC proc = nullptr;
  if (imageType == IMGTYPE_JPEG) {
    templateId = IDD_SAVEOPTIONS_JPEG;
    proc = JpegDialogProc;
  } else if (imageType == IMGTYPE_PNG) {
    templateId = IDD_SAVEOPTIONS_PNG;
    proc = PngDialogProc;
  } else {
    return 1;
  }
  FileParam copy;
  memcpy(&copy, param, sizeof copy);
  HMODULE self = LoadLibraryA("picdialogs");  // the templates
  const INT_PTR answer = DialogBoxParamA(self, MAKEINTRESOURCE(templateId), owner, proc,
                                         reinterpret_cast<LPARAM>(&copy));
  if (self) FreeLibrary(self);
  if (owner) UpdateWindow(kqGetOverlappedWindow(owner));
  // A dialog that could not be created answers 0 or -1, which lands here together with Cancel.
  if (answer != IDOK) return 0;
  memcpy(param, &copy, sizeof copy);
  return 1;
}
PF_BOUNDARY(0)
