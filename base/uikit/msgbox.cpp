// The message box of the suite (a dialog of uikit's own templates, with Japanese button
// texts, any icon and a height that follows the text) and the Japanese texts of the
// platform's error codes.
#include <cstdio>
#include <cstring>

#include "msgbox_internal.h"
#include "uikit.h"
#include "uikit_testing.h"

namespace {

// Shows a modal message box and finds the error texts for it. kqMessageBox turns the bits of
// `type`, or a caller's template, into a MessageBoxParam on its own stack and hands it to
// DialogBoxParamA; MessageBoxProc passes it to OnInitDialog, which sizes the dialog, fills in
// texts and buttons and picks the default button. A click ends the dialog with the button's
// identifier, which becomes the result. kqErrorMessageBox takes the same path with texts from
// kErrors. The hook here is a plain global, called before the beep when it is not null.
UikitBeepHook g_beepHook = nullptr;

// One row of buttons. The first `count` entries of `texts` and `ids` pair up and go to the
// template's controls 11, 12 and 13 in that order.
struct ButtonSet {
  int templateId;
  int count;
  LPCSTR texts[3];
  int ids[3];
};

// Indexed by the low four bits of `type`, so the rows must stay in the order MB_OK (0) to
// MB_RETRYCANCEL (5). Each count must match the number of buttons in its template.
const ButtonSet kButtonSets[6] = {
    {KQMB_TEMPLATE_ONE, 1, {"&OK"}, {IDOK}},
    {KQMB_TEMPLATE_TWO, 2, {"&OK", "ｷｬﾝｾﾙ"}, {IDOK, IDCANCEL}},
    {KQMB_TEMPLATE_THREE, 3, {"中止(&A)", "再試行(&R)", "無視(&I)"}, {IDABORT, IDRETRY, IDIGNORE}},
    {KQMB_TEMPLATE_THREE, 3, {"はい(&Y)", "いいえ(&N)", "ｷｬﾝｾﾙ"}, {IDYES, IDNO, IDCANCEL}},
    {KQMB_TEMPLATE_TWO, 2, {"はい(&Y)", "いいえ(&N)"}, {IDYES, IDNO}},
    {KQMB_TEMPLATE_TWO, 2, {"再試行(&R)", "ｷｬﾝｾﾙ"}, {IDRETRY, IDCANCEL}},
};

// Gives the rectangle in client coordinates of the dialog, the ones SetWindowPos takes for a
// child; GetWindowRect alone gives screen coordinates.
RECT ChildRect(HWND dialog, HWND child) {
  RECT r = {0, 0, 0, 0};
  GetWindowRect(child, &r);
  MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&r), 2);
  return r;
}

// Window class names ignore case, hence lstrcmpiA. Check boxes, radio buttons and group boxes are
// of class Button too and count as buttons here.
bool IsButton(HWND w) {
  char name[16] = {0};
  GetClassNameA(w, name, sizeof name);
  return lstrcmpiA(name, "Button") == 0;
}

// Resizes the dialog by the difference between the text's measured size and the text control. A
// control 300 x 60 whose text needs 300 x 90 gives dy = 30: dialog and text control grow by 30 and
// the buttons move down by 30. A shorter text gives a negative dy and shrinks the dialog.
void FitToText(HWND dialog, const MessageBoxParam* p, HWND textControl) {
  HDC dc = GetDC(dialog);
  if (dc == nullptr) return;
  // DrawTextA measures with the font selected in the DC, so the control's own font has to go in
  // first, or the line breaks would differ from those on screen.
  HFONT font = reinterpret_cast<HFONT>(SendMessageA(textControl, WM_GETFONT, 0, 0));
  HGDIOBJ old = font != nullptr ? SelectObject(dc, font) : nullptr;
  RECT tr = ChildRect(dialog, textControl);
  int tw = tr.right - tr.left, th = tr.bottom - tr.top;
  RECT m = {0, 0, tw, 0};
  DrawTextA(dc, p->text != nullptr ? p->text : "", -1, &m, DT_CALCRECT | DT_WORDBREAK);
  if (font != nullptr) SelectObject(dc, old);
  ReleaseDC(dialog, dc);
  int dy = (m.bottom - m.top) - th;
  int dx = (m.right - m.left) - tw;
  // The width only grows, for a single word wider than the control; narrower text leaves it alone.
  int grow = dx > 0 ? dx : 0;
  RECT dr;
  GetWindowRect(dialog, &dr);
  // SWP_NOMOVE is not passed, so this also moves the dialog to 0, 0; OnInitDialog calls
  // kqLayoutWindow afterwards.
  SetWindowPos(dialog, nullptr, 0, 0, dr.right - dr.left + grow, dr.bottom - dr.top + dy,
               SWP_NOZORDER | SWP_NOACTIVATE);
  for (HWND c = GetWindow(dialog, GW_CHILD); c != nullptr; c = GetWindow(c, GW_HWNDNEXT)) {
    if (!IsButton(c)) continue;
    RECT br = ChildRect(dialog, c);
    SetWindowPos(c, nullptr, br.left + grow, br.top + dy, 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
  SetWindowPos(textControl, nullptr, 0, 0, tw + grow, th + dy,
               SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// Tells whether a caller's template can be stretched: a button that starts above the text's lower
// edge stands beside the text, and moving it by the text's growth would spoil the layout.
bool ButtonsBelowText(HWND dialog, HWND textControl) {
  RECT tr = ChildRect(dialog, textControl);
  for (HWND c = GetWindow(dialog, GW_CHILD); c != nullptr; c = GetWindow(c, GW_HWNDNEXT)) {
    if (IsButton(c) && ChildRect(dialog, c).top < tr.bottom) return false;
  }
  return true;
}

INT_PTR OnInitDialog(HWND dialog, HWND proposed, MessageBoxParam* p) {
  SetWindowLongPtrA(dialog, DWLP_USER, reinterpret_cast<LONG_PTR>(p));
  HWND textControl = p->textControl != 0 ? GetDlgItem(dialog, p->textControl) : nullptr;
  bool fit = false;
  // The built-in templates (buttonCount above 0) are known to have their buttons under the text; a
  // caller's template is checked first.
  if (textControl != nullptr) fit = p->buttonCount > 0 || ButtonsBelowText(dialog, textControl);
  if (fit) FitToText(dialog, p, textControl);
  kqLayoutWindow(dialog, nullptr, 5, 0);
  if (p->iconControl != 0) {
    if (p->icon != nullptr) {
      SendDlgItemMessageA(dialog, p->iconControl, STM_SETICON, reinterpret_cast<WPARAM>(p->icon),
                          0);
    } else {
      ShowWindow(GetDlgItem(dialog, p->iconControl), SW_HIDE);
    }
  }
  if (p->caption != nullptr) SetWindowTextA(dialog, p->caption);
  if (p->text != nullptr && p->textControl != 0) SetDlgItemTextA(dialog, p->textControl, p->text);
  // Controls 11, 12, ... take the identifiers to be returned. These run from IDOK (1) to IDNO (7),
  // so a renamed button is never found again as 11 + i. For a caller's template the count is 0 and
  // its buttons stay as they are.
  for (int i = 0; i < p->buttonCount; ++i) {
    HWND b = GetDlgItem(dialog, 11 + i);
    if (b == nullptr) continue;
    SetWindowLongPtrA(b, GWLP_ID, p->buttonIds[i]);
    SetWindowTextA(b, p->buttonTexts[i]);
  }
  // Starts at the first control that can take the focus and steps defaultIndex times through its
  // group, wrapping at the end. In a Yes/No/Cancel box, index 1 ends on No.
  HWND control = proposed != nullptr ? proposed : GetNextDlgTabItem(dialog, nullptr, FALSE);
  for (int i = 0; control != nullptr && i < p->defaultIndex; ++i) {
    control = GetNextDlgGroupItem(dialog, control, FALSE);
  }
  if (control == nullptr) return TRUE;
  // Reads the identifier after the renaming above; done earlier, it would make 11 or 12 the
  // default instead of the real result.
  SendMessageA(dialog, DM_SETDEFID, static_cast<WPARAM>(GetDlgCtrlID(control)), 0);
  SendMessageA(control, BM_SETSTYLE, BS_DEFPUSHBUTTON, TRUE);
  SetFocus(control);
  // FALSE keeps the dialog manager from moving the focus set here.
  return FALSE;
}

INT_PTR CALLBACK MessageBoxProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_INITDIALOG:
      return OnInitDialog(dialog, reinterpret_cast<HWND>(wParam),
                          reinterpret_cast<MessageBoxParam*>(lParam));
    case WM_COMMAND:
      // Commands from controls carry their window handle in lParam. A command without one, as from
      // Esc in a box that has no IDCANCEL button, leaves the dialog open.
      if (lParam != 0) {
        EndDialog(dialog, LOWORD(wParam));
        return TRUE;
      }
      return FALSE;
    default:
      return FALSE;
  }
}

// ---- error texts ----------------------------------------------------------------------------

struct ErrorText {
  // Unused places are 0, which FindError therefore refuses to look up.
  DWORD codes[4];
  LPCSTR caption;
  LPCSTR message;
  LPCSTR shortMessage;
};

const ErrorText kErrors[] = {
    {{2, 1157},
     "オープンエラー",
     "ファイルが見つかりません。\nファイル名をチェックして下さい。",
     "ファイルが見つかりません"},
    {{3},
     "オープンエラー",
     "パスが見つかりません。\nファイルのパス名をチェックして下さい。",
     "パスが見つかりません"},
    {{5},
     "アクセスエラー",
     "アクセスが拒否されました。\nファイルが他のアプリケーションで使用中か、ディスクがセットされて"
     "いません。",
     "アクセスが拒否されました"},
    {{6}, "アクセスエラー", "ファイルハンドルが無効です。", "ファイルハンドルが無効"},
    {{15, 20, 1200},
     "デバイスエラー",
     "要求されたディスクが見つかりません。\nデバイスが準備されていないと思われます。",
     "要求されたディスクが見つかりません"},
    {{19},
     "書き込みエラー",
     "ファイル書き込みエラー\n書き込み禁止のディスケットです。",
     "ファイル書き込みエラー"},
    {{21},
     "ドライブ準備エラー",
     "ドライブの準備ができていません。",
     "ドライブの準備ができていません"},
    {{23, 27},
     "CRCエラー",
     "要求されたセクターが見つかりません。\nスキャンディスクで検査して下さい。",
     "要求されたセクターが見つかりません"},
    {{25},
     "シークエラー",
     "ファイルポインターかファイルハンドルが無効です。",
     "ファイルポインターかファイルハンドルが無効"},
    {{26, 31, 1124, 1393},
     "ディスクフォーマットエラー",
     "ディスクがフォーマットされていません。\nフォーマットするかフォーマットしたディスクを挿入して"
     "下さい。",
     "ディスクがフォーマットされていません"},
    {{29}, "書き込みエラー", "ファイルの書き込みでエラーがありました。", "ファイル書き込みエラー"},
    {{30}, "読み込みエラー", "ファイルの読み込みでエラーがありました。", "ファイル読み込みエラー"},
    {{32},
     "ファイルオープンエラー",
     "ファイルが他のアプリケーションで使用中です。\n他のファイルを選ぶか、ファイルをクローズして下"
     "さい。",
     "ファイルが他のアプリケーションで使用中です"},
    {{33},
     "リソース更新エラー",
     "他のアプリケーションで使用中です。\nリソースが更新できません。",
     "他のアプリケーションで使用中です"},
    {{34, 107, 1006},
     "使用中のディスクエラー",
     "使用中のディスクを交換したと思われます。\n元に戻して下さい。",
     "使用中のディスクエラー"},
    {{39, 112},
     "ディスク容量エラー",
     "ディスク容量が一杯です。\nこれ以上書き込めません。",
     "ディスク容量が一杯です"},
    {{65},
     "ﾈｯﾄﾜｰｸｴﾗｰ",
     "ネットワーク共有違反です。\n読み込み専用でアクセスして下さい。",
     "ネットワーク共有違反"},
    {{80}, "ファイル作成エラー", "ファイルが既に存在しています。", "ファイルが既に存在しています"},
    {{82},
     "書き込みエラー",
     "ファイルの作成に失敗しました。\nディスクが一杯でないかチェックして下さい。",
     "ファイル作成エラー"},
    {{120},
     "WindowsAPIエラー",
     "APIが、使用中のプラットフォームで使えません。",
     "APIが、使用中のプラットフォームで使えません"},
    {{161},
     "オープンエラー",
     "パスが不正です。\nファイルのパス名をチェックして下さい。",
     "パスが不正です"},
    {{183},
     "ファイルオープンエラー",
     "同じ名前のファイルが既に存在しています。\n別の名前を指定して下さい。",
     "同じ名前のファイルが既に存在しています"},
    {{206}, "オープンエラー", "ファイル名の長さが制限を超えています。", "ファイル名が長過ぎます"},
};

const ErrorText* FindError(DWORD code) {
  if (code == 0) return nullptr;  // 0 only pads the code lists
  for (const ErrorText& e : kErrors) {
    for (DWORD c : e.codes) {
      if (c == code) return &e;
    }
  }
  return nullptr;
}

}  // namespace

PF_EXTERN_C PF_API void UIKIT_SetBeepHook(UikitBeepHook hook) { g_beepHook = hook; }

PF_EXTERN_C PF_API int kqMessageBox(HWND owner, LPCSTR text, LPCSTR caption, UINT type, HICON icon,
                                    const MessageBoxTemplate* templ) {
  MessageBoxParam p;
  std::memset(&p, 0, sizeof p);
  HINSTANCE instance;
  LPCSTR templateName;
  if (templ == nullptr) {
    UINT set = type & 0xF;
    // Leaves before the beep and before the owner is touched.
    if (set > 5) return 0;
    instance = UikitModule();
    if (instance == nullptr) return 0;
    templateName = MAKEINTRESOURCE(kButtonSets[set].templateId);
    p.buttonCount = kButtonSets[set].count;
    p.buttonTexts = kButtonSets[set].texts;
    p.buttonIds = kButtonSets[set].ids;
    p.iconControl = KQMB_ICON_CONTROL;
    p.textControl = KQMB_TEXT_CONTROL;
  } else {
    if (templ->instance == nullptr) return 0;
    instance = templ->instance;
    templateName = templ->templateName;
    p.iconControl = templ->iconControl;
    p.textControl = templ->textControl;
  }
  // MB_DEFBUTTON2 is 0x100 and gives 1. A `type` of 0x123 thus means button set 3, icon 2 and
  // default button 1.
  p.defaultIndex = static_cast<int>((type >> 8) & 0xF);
  p.text = text;
  p.caption = caption;
  if (type & 0xF0) {
    if (g_beepHook != nullptr) g_beepHook(type & 0xF0);
    MessageBeep(type & 0xF0);
  }
  if (icon == nullptr) {
    int n = static_cast<int>((type >> 4) & 0xF);
    if (n == 1) {
      icon = LoadIconA(UikitModule(), MAKEINTRESOURCE(KQMB_STOP_ICON));
    } else {
      // The system icons follow the type bits: 2 gives 32514 (question), 3 gives 32515 (warning),
      // 4 gives 32516 (information), and 0 gives the application icon. If loading fails, the null
      // icon makes OnInitDialog hide the icon control.
      icon = LoadIconA(nullptr, MAKEINTRESOURCE(32512 + n));
    }
  }
  p.icon = icon;
  HWND top = owner != nullptr ? kqGetOverlappedWindow(owner) : nullptr;
  if (top != nullptr) {
    if (!IsWindowVisible(top)) ShowWindow(top, SW_SHOW);
    if (IsIconic(top)) ShowWindow(top, SW_RESTORE);
    SetForegroundWindow(top);
  }
  // `p` can live on the stack because this call returns only once the dialog has ended. A
  // failure's -1 is passed on as the result.
  INT_PTR result =
      DialogBoxParamA(instance, templateName, owner, MessageBoxProc, reinterpret_cast<LPARAM>(&p));
  if (top != nullptr) UpdateWindow(top);
  return static_cast<int>(result);
}

// Returns the text's length, or -1 when it was cut or the arguments are unusable. Form 1 is the
// caption, 2 the short message, other values the full message.
PF_EXTERN_C PF_API int kqGetErrorMessage(DWORD code, int form, int size, LPSTR buffer) {
  if (buffer == nullptr || size < 1) return -1;
  char fallback[64];
  LPCSTR text;
  const ErrorText* e = FindError(code);
  if (e != nullptr) {
    text = form == 1 ? e->caption : form == 2 ? e->shortMessage : e->message;
  } else if (form == 1) {
    text = "エラー";
  } else {
    // The cast shows codes from 0x80000000 up as negative numbers.
    std::snprintf(fallback, sizeof fallback, "Windows-API ErrorCode = %d", static_cast<int>(code));
    text = fallback;
  }
  int length = static_cast<int>(std::strlen(text));
  // A 10-byte text with size 5 copies 4 bytes plus the terminator and returns -1.
  int n = length < size ? length : size - 1;
  std::memset(buffer, 0, static_cast<size_t>(n) + 1);
  std::memcpy(buffer, text, static_cast<size_t>(n));
  return length < size ? length : -1;
}

PF_EXTERN_C PF_API int kqErrorMessageBox(HWND owner, DWORD code, LPCSTR caption, UINT type,
                                         HICON icon) {
  char title[100];
  char message[256];
  if (caption == nullptr) {
    kqGetErrorMessage(code, 1, sizeof title, title);
    caption = title;
  }
  kqGetErrorMessage(code, 0, sizeof message, message);
  return kqMessageBox(owner, message, caption, type, icon, nullptr);
}
