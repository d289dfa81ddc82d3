// Message boxes: a modal dialog of class "#32770" built from an in-memory template (icon,
// text, one row of buttons), run through the dialog machinery with the automation hook kind
// PF_MODAL_MESSAGEBOX. MessageBeep has no sound device to use.
#include <algorithm>
#include <string>
#include <vector>

#include "user/backend.h"
#include "user/dialogs_internal.h"
#include "user/winsys.h"

namespace {

// Builds a message box as an in-memory dialog template, runs it modally and returns the id of the
// chosen button. The exported functions all lead to RunBox, which picks the buttons, estimates the
// size from the text and creates the dialog with BoxProc. A BoxInfo on RunBox's stack links the
// two: BoxProc stores its address at WM_INITDIALOG and reads it for each command. MessageBeep
// stands apart and only calls the backend.
constexpr int kTextId = 0xFFFF;  // the text's static, as on the platform
constexpr int kIconId = 20;

struct ButtonDef {
  int id;
  const char* text;
};

// The order is the left-to-right order on screen and also what the MB_DEFBUTTON values index.
// Unknown types get a single OK.
std::vector<ButtonDef> ButtonsOf(UINT type) {
  static const ButtonDef kOk{IDOK, "OK"}, kCancel{IDCANCEL, "キャンセル"},
      kAbort{IDABORT, "中止(&A)"}, kRetry{IDRETRY, "再試行(&R)"}, kIgnore{IDIGNORE, "無視(&I)"},
      kYes{IDYES, "はい(&Y)"}, kNo{IDNO, "いいえ(&N)"}, kTryAgain{IDTRYAGAIN, "再実行(&T)"},
      kContinue{IDCONTINUE, "続行(&C)"};
  switch (type & MB_TYPEMASK) {
    case MB_OKCANCEL:
      return {kOk, kCancel};
    case MB_ABORTRETRYIGNORE:
      return {kAbort, kRetry, kIgnore};
    case MB_YESNOCANCEL:
      return {kYes, kNo, kCancel};
    case MB_YESNO:
      return {kYes, kNo};
    case MB_RETRYCANCEL:
      return {kRetry, kCancel};
    case MB_CANCELTRYCONTINUE:
      return {kCancel, kTryAgain, kContinue};
    default:
      return {kOk};
  }
}

struct BoxInfo {
  UINT type;
  std::vector<ButtonDef> buttons;
  int defaultId;
};

bool HasButton(const BoxInfo* b, int id) {
  return std::any_of(b->buttons.begin(), b->buttons.end(),
                     [id](const ButtonDef& d) { return d.id == id; });
}

INT_PTR CALLBACK BoxProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_INITDIALOG: {
      auto* info = reinterpret_cast<BoxInfo*>(lp);
      SetWindowLongPtrA(hwnd, DWLP_USER, lp);
      // MB_ICONHAND .. MB_ICONASTERISK (0x10 .. 0x40) show IDI_HAND .. IDI_ASTERISK.
      UINT iconKind = (info->type & MB_ICONMASK) >> 4;
      // MB_ICONHAND is 0x10, so the kind is 1 and the icon 32513. Kinds above 4 set no icon.
      if (iconKind >= 1 && iconKind <= 4)
        SendDlgItemMessageA(
            hwnd, kIconId, STM_SETICON,
            reinterpret_cast<WPARAM>(LoadIconA(nullptr, MAKEINTRESOURCE(32512 + iconKind))), 0);
      if (!(info->type & MB_NOFOCUS)) {
        HWND def = GetDlgItem(hwnd, info->defaultId);
        // WM_NEXTDLGCTL moves the default-button mark along with the focus, which SetFocus alone
        // would not. The FALSE returned below keeps the dialog code from choosing a focus itself.
        if (def) SendMessageA(hwnd, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(def), TRUE);
      }
      return FALSE;
    }
    case WM_COMMAND: {
      auto* info = reinterpret_cast<BoxInfo*>(GetWindowLongPtrA(hwnd, DWLP_USER));
      // Commands can arrive before WM_INITDIALOG has stored the pointer.
      if (!info) return FALSE;
      int id = LOWORD(wp);
      // Only the box's own buttons close it. In a Yes/No box IDCANCEL matches nothing, so Esc
      // leaves it open.
      if (HasButton(info, id)) {
        EndDialog(hwnd, id);
      } else if (id == IDCANCEL && (info->type & MB_TYPEMASK) == MB_OK) {
        EndDialog(hwnd, IDOK);  // Esc closes a box that has only OK
      }
      return TRUE;
    }
    default:
      return FALSE;
  }
}

// Counts bytes, so a double-byte character is 8 units wide.
int TextWidthUnits(const std::string& line) {
  return static_cast<int>(line.size()) * 4;  // a half-width character is 4 dialog units wide
}

int RunBox(HWND owner, LPCSTR text, LPCSTR caption, UINT type) {
  BoxInfo info{type, ButtonsOf(type), 0};
  // MB_DEFBUTTON2 is 0x100 and gives index 1. An index beyond the last button falls back to the
  // first.
  size_t defIndex = (type & MB_DEFMASK) >> 8;
  if (defIndex >= info.buttons.size()) defIndex = 0;
  info.defaultId = info.buttons[defIndex].id;

  // Layout in dialog units: icon, text estimated from its bytes, buttons 50 x 14 centred.
  std::string body = text ? text : "";
  const int maxText = 280;
  int textW = 0, lines = 0;
  size_t pos = 0;
  while (true) {
    size_t nl = body.find('\n', pos);
    std::string line = body.substr(pos, nl == std::string::npos ? std::string::npos : nl - pos);
    // Texts may end their lines with CR LF; the CR must not add to the width.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    int w = TextWidthUnits(line);
    textW = std::max(textW, std::min(w, maxText));
    // Rounds up to whole wrapped lines: 75 bytes are 300 units and take 2 lines of 280. An empty
    // line still takes one.
    lines += std::max(1, (w + maxText - 1) / maxText);
    if (nl == std::string::npos) break;
    pos = nl + 1;
  }
  bool icon = (type & MB_ICONMASK) != 0;
  int textX = icon ? 7 + 21 + 7 : 7;
  int textH = lines * 8;
  // The row starts 14 units below the taller of text and icon: one line without an icon gives 22,
  // with an icon 34.
  int top = std::max(textH, icon ? 20 : 0) + 14;
  int n = static_cast<int>(info.buttons.size());
  int buttonsW = n * 50 + (n - 1) * 4;
  // Wide enough for the text or the button row, whichever needs more. Two buttons need 104 units,
  // so the box is at least 118 wide.
  int cx = std::max(textX + textW + 7, buttonsW + 14);
  int cy = top + 14 + 7;

  // The items point into body and the button texts, which stay in place until the modal loop has
  // ended.
  std::vector<PF_DLGITEM> items;
  if (icon) items.push_back({"STATIC", SS_ICON | WS_VISIBLE, 0, 7, 7, 21, 20, kIconId, nullptr});
  items.push_back({"STATIC", SS_LEFT | SS_NOPREFIX | WS_VISIBLE | WS_GROUP, 0,
                   static_cast<short>(textX), 7, static_cast<short>(textW),
                   static_cast<short>(textH), kTextId, body.c_str()});
  int x = (cx - buttonsW) / 2;
  for (int i = 0; i < n; ++i) {
    // WS_GROUP on the first button separates the row from the text, so the arrow keys move among
    // the buttons only.
    DWORD style = WS_VISIBLE | WS_TABSTOP | (i == 0 ? WS_GROUP : 0) |
                  (info.buttons[i].id == info.defaultId ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON);
    // The step of 54 is the width of 50 plus the gap of 4 counted in buttonsW.
    items.push_back({"BUTTON", style, 0, static_cast<short>(x + i * 54), static_cast<short>(top),
                     50, 14, info.buttons[i].id, info.buttons[i].text});
  }
  PF_DLGTEMPLATE t{};
  t.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_CENTER | DS_SETFONT;
  t.exStyle = (type & MB_TOPMOST) ? WS_EX_TOPMOST : 0;
  // Limited before the cast, since a long text could exceed what a short holds and turn negative.
  t.cx = static_cast<short>(std::min(cx, 0x7FFF));
  t.cy = static_cast<short>(std::min(cy, 0x7FFF));
  t.title = caption ? caption : "エラー";
  t.pointSize = 9;
  t.typeface = "ＭＳ Ｐゴシック";
  t.items = items.data();
  t.itemCount = static_cast<UINT>(items.size());

  HWND root = pf::dlg::ModalOwner(owner);
  HWND dlg =
      pf::dlg::CreateIndirect(nullptr, &t, root, BoxProc, reinterpret_cast<LPARAM>(&info), true);
  if (!dlg) return 0;
  INT_PTR r = pf::dlg::RunModal(dlg, root, PF_MODAL_MESSAGEBOX, info.defaultId);
  // A negative result from the modal loop becomes 0, the failure value of a message box.
  return r < 0 ? 0 : static_cast<int>(r);
}

}  // namespace

PF_EXTERN_C PF_API int MessageBoxA(HWND hWnd, LPCSTR lpText, LPCSTR lpCaption, UINT uType) try {
  return RunBox(hWnd, lpText, lpCaption, uType);
}
PF_BOUNDARY(0)

PF_EXTERN_C PF_API int MessageBoxExA(HWND hWnd, LPCSTR lpText, LPCSTR lpCaption, UINT uType,
                                     WORD) try {
  return RunBox(hWnd, lpText, lpCaption, uType);
}
PF_BOUNDARY(0)

PF_EXTERN_C PF_API int MessageBoxIndirectA(LPCMSGBOXPARAMSA lpmbp) try {
  if (!lpmbp || lpmbp->cbSize != sizeof(MSGBOXPARAMSA)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  // Only the owner, text, caption and style are used; the other fields of the structure have no
  // effect.
  return RunBox(lpmbp->hwndOwner, lpmbp->lpszText, lpmbp->lpszCaption, lpmbp->dwStyle);
}
PF_BOUNDARY(0)

PF_EXTERN_C PF_API BOOL MessageBeep(UINT) try {
  const pf::win::Backend* b = pf::win::GetBackend();
  if (b && b->beep) b->beep();
  return TRUE;
}
PF_BOUNDARY(FALSE)
