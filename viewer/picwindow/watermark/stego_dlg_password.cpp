// Password entry: whether a picture carries hidden data, the password dialog for protected
// data, and the proof of a password against the picture.
#include <string.h>

#include "picwindow_stego.h"
#include "picwindow_view.h"
#include "picwindow_watermark.h"
#include "uikit.h"

namespace {

constexpr char kCaption[] = "透かしの抽出";

// Clears pointer and length along with the block, so that a later call cannot free the same
// password twice.
void FreePassword(PasswordDialogParam* p) {
  kqFree(p->password);
  p->password = nullptr;
  p->passwordLength = 0;
}

// OK: the typed password proven against the picture; a wrong one is refused and cleared.
void Accept(HWND dialog, PasswordDialogParam* p) {
  HWND edit = GetDlgItem(dialog, IDC_STEGO_PASSWORD);
  const int length = GetWindowTextLengthA(edit);
  if (length > 0) {
    // Drops the password of an earlier attempt before its pointer is overwritten.
    FreePassword(p);
    if (!kqAlloc(nullptr, length + 1, &p->password)) return;
    GetWindowTextA(edit, p->password, length + 1);
    // Counted from the text really copied, since GetWindowTextLengthA may report more than the
    // text holds.
    p->passwordLength = (DWORD)strlen(p->password);
    // On success the password stays in the record, where kqStego_GetPassWordUI picks it up after
    // the dialog closes.
    if (!VerifyPasswordInView(p->view, p->header, p->bits, p->passwordLength, p->password)) {
      kqMessageBox(dialog, "ﾊﾟｽﾜｰﾄﾞが間違っています。\n再入力して下さい。", "ﾊﾟｽﾜｰﾄﾞｴﾗｰ", 0x30,
                   nullptr, nullptr);
      SetFocus(edit);
      // Emptying the field sends EN_CHANGE, which disables OK again until something is typed.
      SetWindowTextA(edit, "");
      FreePassword(p);
      return;
    }
  }
  EndDialog(dialog, IDOK);
}

}  // namespace

// The record arrives as lParam of WM_INITDIALOG and is then kept in DWLP_USER. Messages sent
// before that find a null pointer, which is why the command cases test `p`.
PF_EXTERN_C PF_API INT_PTR CALLBACK StegoPasswordDialogProc(HWND dialog, UINT message,
                                                            WPARAM wParam, LPARAM lParam) try {
  auto* p = (PasswordDialogParam*)GetWindowLongPtrA(dialog, DWLP_USER);
  switch (message) {
    case WM_INITDIALOG:
      p = (PasswordDialogParam*)lParam;
      SetWindowLongPtrA(dialog, DWLP_USER, (LONG_PTR)p);
      p->passwordLength = 0;
      p->password = nullptr;
      // The field starts empty, so OK starts disabled; the edit's notifications enable it.
      EnableWindow(GetDlgItem(dialog, IDOK), FALSE);
      kqLayoutWindow(dialog, GetWindow(dialog, GW_OWNER), KQLAYOUT_HCENTER | KQLAYOUT_VCENTER, 0);
      return TRUE;
    case WM_COMMAND:
      switch (LOWORD(wParam)) {
        case IDC_STEGO_PASSWORD: {
          const WORD code = HIWORD(wParam);
          if (code == 0 || code == EN_CHANGE || code == EN_UPDATE)
            EnableWindow(GetDlgItem(dialog, IDOK),
                         GetWindowTextLengthA(GetDlgItem(dialog, IDC_STEGO_PASSWORD)) > 0);
          return TRUE;
        }
        case IDOK:
          if (p) Accept(dialog, p);
          return TRUE;
        case IDCANCEL:
          // Freed before closing, so the caller gets a record without a password.
          if (p) FreePassword(p);
          EndDialog(dialog, IDCANCEL);
          return TRUE;
      }
      break;
  }
  return FALSE;
}
PF_BOUNDARY(FALSE)

PF_EXTERN_C PF_API BOOL VerifyPasswordInView(HWND window, BITMAPINFOHEADER* header, void* bits,
                                             DWORD passwordLength, LPCSTR password) try {
  if (!header || !bits) return FALSE;
  HWND view = FindViewControl(window);
  // The selection frame is hidden just when the view shows this very picture. `wasHidden`
  // remembers that it was hidden beforehand, so that the end of the function does not bring it up.
  const bool shows = ViewShowsDIB(view, header, bits);
  const bool wasHidden = shows && SendMessageA(view, IVM_HIDESELFRAME, 0, 0) != 0;
  // Must be matched by the PROGRESS_END report below, whatever the outcome of the check.
  if (view) ViewReportProgress(view, PROGRESS_OP_EXTRACT, PROGRESS_BEGIN);
  char* name = nullptr;
  const int flags = DIB_IsHidedStego(header, (const BYTE*)bits, &name);
  // Data counts only if it was found, is not from a newer version and carries the suite's tag;
  // otherwise no password fits.
  const bool ours =
      (flags & STEGO_FOUND) && !(flags & STEGO_NEWER_VERSION) && StegoIsSuiteTag(name);
  // `name` is reused as an output of the extraction, so the first string has to be released here.
  kqFree(name);
  name = nullptr;
  BOOL fits = FALSE;
  if (ours) {
    // Data stored without a password is extracted with length 0, whatever the caller typed.
    if (!(flags & STEGO_HAS_PASSWORD)) passwordLength = 0;
    DWORD value = 0, wanted = 1;
    BYTE* payload = nullptr;
    // The proof is a trial extraction: a positive result means the password fits, and the payload
    // itself is thrown away.
    fits = DIB_ExtractStego(0, header, (const BYTE*)bits, passwordLength, (const BYTE*)password,
                            &value, &wanted, &payload, &name) > 0;
    kqFree(payload);
    kqFree(name);
  }
  if (view) ViewReportProgress(view, PROGRESS_OP_EXTRACT, PROGRESS_END);
  if (shows && !wasHidden) {
    SendMessageA(view, IVM_SHOWSELFRAME, 0, 0);
    SendMessageA(view, IVM_ANIMATESELFRAME, 1, 0);
  }
  return fits;
}
PF_BOUNDARY(FALSE)

PF_EXTERN_C PF_API int kqStego_GetPassWordUI(HWND window, int allowNoData, BITMAPINFOHEADER* header,
                                             BYTE* bits, DWORD* passwordLength,
                                             LPSTR* password) try {
  // Returns 1 to go on, with a password the caller must free if the data needs one. Other values
  // mean stop: -1 for bad arguments or unusable data, or the dialog's own result, such as IDCANCEL
  // (2).
  if (password) *password = nullptr;
  if (!header || !bits || !password) return -1;
  HWND view = FindViewControl(window);
  int flags = 0;
  IsEmbeddedInView(window, header, bits, &flags);
  int result = 1;
  // Without usable data `allowNoData` decides: 1 lets the caller go on with a null password, and
  // `passwordLength` is left unwritten.
  if (!(flags & STEGO_FOUND) || (flags & STEGO_NEWER_VERSION)) {
    result = allowNoData ? 1 : -1;
  } else if (flags & STEGO_HAS_PASSWORD) {
    PasswordDialogParam param{PASSWORDDIALOGPARAM_SIZE, view, header, bits, 0, nullptr};
    result = (int)DialogBoxParamA(ViewModule(), MAKEINTRESOURCE(IDD_STEGOPASSWORD), window,
                                  StegoPasswordDialogProc, (LPARAM)&param);
    // IDOK is 1, the same as this function's success value, so the dialog result can be returned
    // directly.
    if (result == IDOK) {
      if (passwordLength) *passwordLength = param.passwordLength;
      *password = param.password;
    } else {
      kqFree(param.password);
    }
  }
  // A cancelled dialog shows no message, since its data was found and is not newer.
  if (result != 1) {
    if (!(flags & STEGO_FOUND))
      kqMessageBox(window, "透かしデータが埋め込まれていません。", kCaption, 0x30, nullptr,
                   nullptr);
    else if (flags & STEGO_NEWER_VERSION)
      kqMessageBox(window,
                   "より新しいエンコーダーで作成された透かしデータの可能性があります。\n"
                   "最新のデコーダーで複合して下さい。",
                   kCaption, 0x30, nullptr, nullptr);
  }
  return result;
}
PF_BOUNDARY(-1)
