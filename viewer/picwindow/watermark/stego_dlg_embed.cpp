// The embed dialog (password, cipher, format, method, the picture's capacity figures and the
// items to embed) and the embed report.
#include <stdio.h>
#include <string.h>

#include <string>

#include "basekit.h"
#include "picwindow_stego.h"
#include "picwindow_view.h"
#include "picwindow_watermark.h"
#include "uikit.h"

namespace {

// These IDs hold for the embed dialog only. The report dialog reuses 256 and 281 to 285 for
// controls of its own, so its functions write the numbers out and must not borrow these names.
constexpr int kPassword = 280, kConfirm = 281, kMode = 282, kCipher = 283, kFormat = 284,
              kMethod = 285, kList = 256;
// Messages the dialog sends to itself, handled synchronously in EmbedDlgProc. kSyncLists brings
// the format and method boxes in line with p->method and sends kFillMethods when the method rows
// must be rebuilt. kFigures redraws the size figures: wParam 0 recomputes the capacity, any other
// value reuses the stored one.
constexpr UINT kSyncLists = WM_USER, kFigures = WM_USER + 1, kFillMethods = WM_USER + 2;

// A combo box row. The value is stored as the row's item data, so handlers work with values and
// not with row positions.
struct Row {
  const char* text;
  int value;
};
constexpr Row kModes[] = {{"ﾊﾟｽﾜｰﾄﾞを設定しない", 0}, {"ﾊﾟｽﾜｰﾄﾞを設定する(MD5による暗号化)", 1}};
// The value 2 stands in the second row and 1 in the third. Init selects the cipher by row number,
// so a change of order here needs the same change there.
constexpr Row kCiphers[] = {{"埋め込みﾃﾞｰﾀを暗号化しない", 0},
                            {"埋込みﾃﾞｰﾀを暗号化(CAST128)する", 2},
                            {"埋込みﾃﾞｰﾀを暗号化(IDEA)する", 1}};
// SyncLists selects these rows by position (24 is row 0, 8 is row 1, 4 is row 2), so the order is
// fixed by that code.
constexpr Row kFormats[] = {
    {"ﾌﾙｶﾗｰ(24ﾋﾞｯﾄ)", 24}, {"ｲﾝﾃﾞｯｸｽｶﾗｰ(8ﾋﾞｯﾄ)", 8}, {"ｲﾝﾃﾞｯｸｽｶﾗｰ(4ﾋﾞｯﾄ)", 4}};
// A colour-map method is 80 plus the exponent of its colour count: 87 is 2^7 = 128 colours, 81 is
// 2. The 4-bit methods follow the same pattern from 40, so 43 is 8 colours.
constexpr Row kMethods8[] = {{"128色ｶﾗｰﾏｯﾌﾟ埋め込み", 87}, {"64色ｶﾗｰﾏｯﾌﾟ埋め込み", 86},
                             {"32色ｶﾗｰﾏｯﾌﾟ埋め込み", 85},  {"16色ｶﾗｰﾏｯﾌﾟ埋め込み", 84},
                             {"8色ｶﾗｰﾏｯﾌﾟ埋め込み", 83},   {"4色ｶﾗｰﾏｯﾌﾟ埋め込み", 82},
                             {"2色ｶﾗｰﾏｯﾌﾟ埋め込み", 81}};
constexpr Row kMethods4[] = {
    {"8色ｶﾗｰﾏｯﾌﾟ埋め込み", 43}, {"4色ｶﾗｰﾏｯﾌﾟ埋め込み", 42}, {"2色ｶﾗｰﾏｯﾌﾟ埋め込み", 41}};

// The bit count a method needs.
int FormatOf(int method) {
  // -1 is the automatic choice, which counts as 24 bits here. Everything outside the listed ranges
  // falls through to 4, not just 41 to 43, so kqStego_EmbedUI turns 0 and 1 into -1 beforehand.
  if (method == -1 || method == 2 || (method >= 11 && method <= 18)) return 24;
  return method >= 81 && method <= 87 ? 8 : 4;
}

template <size_t N>
void Fill(HWND dialog, int id, const Row (&rows)[N]) {
  for (const Row& r : rows) {
    // The value is attached at the index CB_ADDSTRING returns, so it stays with its text even if
    // the box puts the row elsewhere.
    const LRESULT at = SendDlgItemMessageA(dialog, id, CB_ADDSTRING, 0, (LPARAM)r.text);
    SendDlgItemMessageA(dialog, id, CB_SETITEMDATA, (WPARAM)at, r.value);
  }
}

// Returns -2 when no row is selected, because -1 is a real value: the automatic method.
int Selected(HWND dialog, int id) {
  const LRESULT row = SendDlgItemMessageA(dialog, id, CB_GETCURSEL, 0, 0);
  return row < 0 ? -2 : (int)SendDlgItemMessageA(dialog, id, CB_GETITEMDATA, (WPARAM)row, 0);
}

// When no row carries the value, the selection stays as it was. CB_SETCURSEL raises no
// CBN_SELCHANGE, so calling this from a handler does not start the handler again.
void SelectValue(HWND dialog, int id, int value) {
  const LRESULT n = SendDlgItemMessageA(dialog, id, CB_GETCOUNT, 0, 0);
  for (LRESULT i = 0; i < n; ++i)
    if (SendDlgItemMessageA(dialog, id, CB_GETITEMDATA, (WPARAM)i, 0) == value) {
      SendDlgItemMessageA(dialog, id, CB_SETCURSEL, (WPARAM)i, 0);
      return;
    }
}

// Runs the control's WM_COMMAND branch at once with notification code 0, which the handlers accept
// as a change. It serves after changes made by code, for which the control itself sends nothing.
void Notify(HWND dialog, int id) {
  SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(id, 0), (LPARAM)GetDlgItem(dialog, id));
}

std::string Caption(HWND dialog) {
  char text[256] = {};
  GetWindowTextA(dialog, text, sizeof text);
  return text;
}

using stegodlg::ItemName;

std::string EditText(HWND dialog, int id) {
  HWND edit = GetDlgItem(dialog, id);
  // One extra character holds the terminator that GetWindowTextA writes. The reported length may
  // exceed the real one, so the string is cut back at the terminator afterwards.
  std::string text((size_t)GetWindowTextLengthA(edit) + 1, '\0');
  GetWindowTextA(edit, text.data(), (int)text.size());
  text.resize(strlen(text.c_str()));
  return text;
}

// The selected items' embed size, 8 (an empty stream) when none.
long long SelectedSize(const EmbedDialogParam* p) {
  long long total = 0;
  // The spare field is the selection mark. GatherItems sets it at first, and ListChanged then
  // refreshes it from the list box.
  for (int i = 0; i < p->list.count; ++i)
    if (p->list.items[i].spare) total += kqStego_GetEmbedSizeFromFileInfo(&p->list.items[i]);
  return total ? total : 8;
}

int SelectedCount(const EmbedDialogParam* p) {
  int n = 0;
  for (int i = 0; i < p->list.count; ++i) n += p->list.items[i].spare != 0;
  return n;
}

// "縦= Hﾋﾟｸｾﾙ, 横= Wﾋﾟｸｾﾙ", "b ﾋﾞｯﾄ" and the bit data size D = width × height × b / 8.
long long PictureFigures(HWND dialog, const BITMAPINFOHEADER* h, int bitCount) {
  char text[96];
  snprintf(text, sizeof text, "縦= %dﾋﾟｸｾﾙ, 横= %dﾋﾟｸｾﾙ", (int)h->biHeight, (int)h->biWidth);
  kqSetWindowText(GetDlgItem(dialog, 271), text);
  snprintf(text, sizeof text, "%d ﾋﾞｯﾄ", bitCount);
  kqSetWindowText(GetDlgItem(dialog, 272), text);
  // The product is formed in 64 bits and divided last, so no fraction is lost early with 4-bit
  // pictures. A 640 × 480 picture at 24 bits gives 921600 bytes.
  const long long d = (long long)h->biWidth * (long long)h->biHeight * bitCount / 8;
  SetDlgItemByteSize(dialog, 273, (INT)d);
  return d;
}

// The bit data size follows the selected format and not the picture's own depth, so the ratio
// shows what the chosen format would yield.
void ShowFigures(HWND dialog, EmbedDialogParam* p, bool recompute) {
  const long long d = PictureFigures(dialog, p->header, Selected(dialog, kFormat));
  if (recompute) {
    // The capacity call gets the address of a copy, so whatever it writes there leaves the user's
    // choice in p->method, such as -1 for automatic, unchanged.
    int method = p->method;
    p->capacity =
        GetMaxEmbedSizeInView(p->view, p->header, (const BYTE*)p->bits, p->passwordMode, &method);
  }
  SetDlgItemByteSize(dialog, 270, p->capacity);
  char ratio[64] = "-";  // no bit data: no ratio
  if (d != 0) {
    // With a capacity of 115200 bytes and 921600 bytes of bit data this is 12.5.
    double percent = (double)p->capacity / (double)d * 100.0;
    kqDoubleToChar(1, &percent, 3, 0, -3, ratio);
  }
  kqSetWindowText(GetDlgItem(dialog, 274), ratio);
}

// p->method is the master and both boxes follow it. The method rows are refilled when the format
// row had to move or when the box is empty. The format handler relies on the second case, as its
// own box already shows the right row.
void SyncLists(HWND dialog, EmbedDialogParam* p) {
  const int format = FormatOf(p->method);
  const bool differed = Selected(dialog, kFormat) != format;
  if (differed)
    SendDlgItemMessageA(dialog, kFormat, CB_SETCURSEL, format == 24 ? 0 : format == 8 ? 1 : 2, 0);
  if (differed || SendDlgItemMessageA(dialog, kMethod, CB_GETCOUNT, 0, 0) <= 0)
    SendMessageA(dialog, kFillMethods, 0, 0);
  if (Selected(dialog, kMethod) != p->method) SelectValue(dialog, kMethod, p->method);
}

// Rebuilds the rows for the format that p->method belongs to and leaves none selected; SyncLists
// selects the row afterwards.
void FillMethods(HWND dialog, const EmbedDialogParam* p) {
  SendDlgItemMessageA(dialog, kMethod, CB_RESETCONTENT, 0, 0);
  switch (FormatOf(p->method)) {
    case 24: {
      const Row first[] = {{"自動選択", -1}, {"画素の複雑さによる埋め込み", 2}};
      Fill(dialog, kMethod, first);
      for (int bits = 1; bits <= 8; ++bits) {
        char text[64];
        snprintf(text, sizeof text, "最下位ﾋﾞｯﾄへの埋め込み(%dﾋﾞｯﾄ)", bits);
        const LRESULT at = SendDlgItemMessageA(dialog, kMethod, CB_ADDSTRING, 0, (LPARAM)text);
        // Methods 11 to 18 are 10 plus the number of low bits used, so 3 bits gives 13. FormatOf
        // tests for the same range.
        SendDlgItemMessageA(dialog, kMethod, CB_SETITEMDATA, (WPARAM)at, 10 + bits);
      }
      break;
    }
    case 8:
      Fill(dialog, kMethod, kMethods8);
      break;
    default:
      Fill(dialog, kMethod, kMethods4);
  }
}

// OK and preview follow the password mode and the two edits.
void PasswordChanged(HWND dialog, EmbedDialogParam* p, int id, int code) {
  if (!GetDlgItem(dialog, kConfirm)) return;
  // A new password makes the old confirmation void. Clearing it raises EN_CHANGE for kConfirm,
  // which enters this function again, but with an ID that fails this test, so the recursion ends
  // there.
  if (id == kPassword && code == EN_CHANGE) SetDlgItemTextA(dialog, kConfirm, "");
  // Without password mode the edits do not matter and both buttons stay enabled. With it, both
  // texts must be filled in and equal, including case.
  bool ok = true;
  if (p->passwordMode == 1) {
    const std::string a = EditText(dialog, kPassword), b = EditText(dialog, kConfirm);
    ok = !a.empty() && !b.empty() && a == b;
  }
  EnableWindow(GetDlgItem(dialog, IDOK), ok);
  EnableWindow(GetDlgItem(dialog, 30), ok);
}

// Copies the list box state into p, so that the size, count and accept code can work from p alone.
// It must run after each change of selection, also one made by code.
void ListChanged(HWND dialog, EmbedDialogParam* p) {
  HWND box = GetDlgItem(dialog, kList);
  const int count = p->list.count;
  // In a multiple-selection box this gives the item with the focus, whether it is selected or not.
  // The caret item, shown in detail and open to change, is therefore separate from the selected
  // ones.
  int caret = (int)SendMessageA(box, LB_GETCURSEL, 0, 0);
  if (caret >= count) caret = -1;
  p->caret = caret;
  for (int i = 0; i < count; ++i)
    p->list.items[i].spare = SendMessageA(box, LB_GETSEL, (WPARAM)i, 0) > 0 ? 1 : 0;
  const int selected = SelectedCount(p);
  // Button 20 (select all) is of use only while some item is unselected, and 21 (select none) only
  // while one is selected.
  EnableWindow(GetDlgItem(dialog, 20), count >= 1 && selected < count);
  EnableWindow(GetDlgItem(dialog, 21), selected > 0);
  EnableWindow(GetDlgItem(dialog, 10), TRUE);
  EnableWindow(GetDlgItem(dialog, 11), caret >= 0);
  EnableWindow(GetDlgItem(dialog, 13), count > 0);
  SetDlgItemNumber(dialog, 257, selected);
  SetDlgItemByteSize(dialog, 258, (INT)SelectedSize(p));
  stegodlg::ShowCaretItem(dialog, p->list, caret, 303);
  // The capacity does not depend on the selection, so the stored one is shown again without the
  // cost of computing it.
  SendMessageA(dialog, kFigures, 1, 0);
}

// The embed dialog's data-source choices, kept for the process.
AddDataSourceParam embedSource{
    sizeof(AddDataSourceParam), nullptr, nullptr, DATASOURCE_FILE, nullptr, INSERT_AT_FOCUS};

void SaveList(HWND dialog, EmbedDialogParam* p) {
  BYTE* stream = nullptr;
  // Packing allocates the stream, which stays owned by this function. It is freed after the save,
  // whatever the outcome of that.
  const DWORD length = kqStego_AddEmbedData(&p->list, 0, 0, &stream, nullptr);
  if (stream) SaveEmbFile(dialog, length, stream);
  kqFree(stream);
}

// All questions come before the first change to p, so a refusal leaves the dialog open with its
// state intact. After the last one, the password and the chosen items are placed in p for
// kqStego_EmbedUI, and the dialog ends with IDOK.
void Accept(HWND dialog, EmbedDialogParam* p) {
  const long long total = SelectedSize(p);
  const int selected = SelectedCount(p);
  const std::string caption = Caption(dialog);
  auto ask = [&](const std::string& text, UINT style) {
    return kqMessageBox(dialog, text.c_str(), caption.c_str(), style, nullptr, nullptr);
  };
  // An empty selection is allowed after a warning: the picture then gets an empty watermark.
  if (selected == 0) {
    if (ask("透かしデータが選択されていません。\n空の透かしを埋め込みますか？", 0x134) != IDYES)
      return;
  } else {
    // Japanese adds the counter つ to numbers below ten only, so 3 reads 3つ while 10 stands alone.
    std::string text = "錯乱画像に以下の" + std::to_string(selected) + (selected < 10 ? "つ" : "") +
                       "の透かしデータが埋め込まれます。\n";
    const std::vector<std::string> names = stegodlg::ItemNames(p->list);
    for (int i = 0; i < p->list.count; ++i)
      if (p->list.items[i].spare) text += "\n" + names[(size_t)i];
    if (ask(text, 0x31) != IDOK) return;
  }
  // Too little room is a warning and not an error. With a capacity of 1000 and a total of 1200 the
  // user may still go on, and the packing in kqStego_EmbedUI is given the capacity as its limit.
  if (p->capacity < total &&
      ask("データが埋め込み可能なサイズを超えています。\n埋め込めないデータがありますが\nよろしいで"
          "すか？",
          0x34) != IDYES)
    return;
  if (p->passwordMode == 1) {
    const std::string password = EditText(dialog, kPassword);
    if (password.empty()) return;
    // The edit controls vanish with the dialog, so the password moves to a heap copy. The copy
    // includes the terminator but the length does not: "abc" takes 4 bytes and has length 3.
    kqFree(p->newPassword);
    p->newPassword = nullptr;
    if (!kqAlloc(nullptr, (int)password.size() + 1, &p->newPassword)) return;
    memcpy(p->newPassword, password.c_str(), password.size() + 1);
    p->newPasswordLength = (DWORD)password.size();
  }
  // The chosen items are collected while the old list still exists, since they are read from it.
  // From here on p->list.count is the number of chosen items, which the embed result is later
  // measured against.
  StegoFileHeader chosen{};
  for (int i = 0; i < p->list.count; ++i)
    if (p->list.items[i].spare) kqStego_AddFileInfo1(chosen.count, &p->list.items[i], &chosen);
  kqStego_FreeFileHeader(&p->list);
  p->list = chosen;
  // A report still open over the preview is ended before this dialog. InitReport made it known to
  // its owner through the same message.
  if (p->previewFrame)
    if (HWND report = (HWND)SendMessageA(p->previewFrame, IVM_SETREPORTDLG, 0, 0))
      EndDialog(report, IDCANCEL);
  EndDialog(dialog, IDOK);
}

bool Init(HWND dialog, EmbedDialogParam* p) {
  // The pointer must be stored before anything else. The messages sent further down come back to
  // EmbedDlgProc, which ignores them while the pointer is null.
  SetWindowLongPtrA(dialog, DWLP_USER, (LONG_PTR)p);
  p->caret = -1;
  p->previewFrame = nullptr;
  p->figureFont =
      CreateFontA(12, 5, 0, 0, 100, FALSE, TRUE, FALSE, 128, 8, 0, 0, 0, "ＭＳ Ｐゴシック");
  for (int id : {258, 270, 273, 274})
    SendDlgItemMessageA(dialog, id, WM_SETFONT, (WPARAM)p->figureFont, 0);
  p->capacity = 0;
  p->newPassword = nullptr;
  p->newPasswordLength = 0;
  // The limit applies to typing and not to text set by code, so it does not shorten the current
  // password filled in below.
  for (int id : {kPassword, kConfirm}) SendDlgItemMessageA(dialog, id, EM_LIMITTEXT, 255, 0);
  // A password already in use switches password mode on, whatever mode the caller put in p.
  if (p->currentPasswordLength > 0) {
    p->passwordMode = 1;
    const std::string current(p->currentPassword ? p->currentPassword : "",
                              p->currentPassword ? p->currentPasswordLength : 0);
    // The password goes in first: its change notification clears the confirmation, so the reverse
    // order would leave that edit empty and OK disabled.
    SetDlgItemTextA(dialog, kPassword, current.c_str());
    SetDlgItemTextA(dialog, kConfirm, current.c_str());
  } else {
    SetDlgItemTextA(dialog, kPassword, "");
    SetDlgItemTextA(dialog, kConfirm, "");
  }
  Fill(dialog, kMode, kModes);
  SendDlgItemMessageA(dialog, kMode, CB_SETCURSEL, p->passwordMode == 1 ? 1 : 0, 0);
  Fill(dialog, kCipher, kCiphers);
  // Any value other than 0 and 1 is taken as 2, so the box has a row to select.
  if (p->cipher != 0 && p->cipher != 1) p->cipher = 2;
  SendDlgItemMessageA(dialog, kCipher, CB_SETCURSEL,
                      p->cipher == 0   ? 0
                      : p->cipher == 1 ? 2
                                       : 1,
                      0);
  Fill(dialog, kFormat, kFormats);
  // This enables or disables the password controls. Its handler also draws the figures, but no
  // format is selected yet, so the kFigures message sent after kSyncLists has to draw them again.
  Notify(dialog, kMode);
  SendMessageA(dialog, kSyncLists, 0, 0);
  SendMessageA(dialog, kFigures, 0, 0);
  kqLayoutWindow(dialog, GetWindow(dialog, GW_OWNER), KQLAYOUT_HCENTER | KQLAYOUT_VCENTER, 0);
  FillStegoItemList(dialog, kList, p->list.count > 0 ? 0 : -1, &p->list);
  return true;
}

void SelectAll(HWND dialog, bool select) {
  // Index -1 addresses every item. LB_SETSEL sends no notification to the dialog, so ListChanged
  // has to be started by hand.
  SendDlgItemMessageA(dialog, kList, LB_SETSEL, select, -1);
  Notify(dialog, kList);
}

}  // namespace

PF_EXTERN_C PF_API INT_PTR CALLBACK EmbedDlgProc(HWND dialog, UINT message, WPARAM wParam,
                                                 LPARAM lParam) try {
  auto* p = (EmbedDialogParam*)GetWindowLongPtrA(dialog, DWLP_USER);
  if (message == WM_INITDIALOG) {
    if (!lParam || !Init(dialog, (EmbedDialogParam*)lParam)) EndDialog(dialog, IDCANCEL);
    return TRUE;
  }
  // Messages such as WM_SETFONT arrive before WM_INITDIALOG, when there is no parameter block yet.
  if (!p) return FALSE;
  switch (message) {
    case kSyncLists:
      SyncLists(dialog, p);
      return TRUE;
    case kFillMethods:
      FillMethods(dialog, p);
      return TRUE;
    case kFigures:
      ShowFigures(dialog, p, wParam == 0);
      return TRUE;
    case WM_DRAWITEM:
      return kqOwnerDrawItem(dialog, message, lParam, nullptr);
    case WM_DESTROY:
      // The font and the preview frame last only as long as the dialog. All ways of closing it
      // pass here, so OK and cancel need not release them.
      if (p->figureFont) DeleteObject(p->figureFont);
      p->figureFont = nullptr;
      if (p->previewFrame) DestroyWindow(p->previewFrame);
      return FALSE;
    case WM_COMMAND: {
      const int id = LOWORD(wParam), code = HIWORD(wParam);
      // Code 0 comes from Notify, so a call from code and a user's choice take the same path.
      const bool change = code == 0 || code == CBN_SELCHANGE;
      switch (id) {
        case kPassword:
        case kConfirm:
          if (code == 0 || code == EN_CHANGE || code == EN_UPDATE)
            PasswordChanged(dialog, p, id, code);
          return TRUE;
        case kMode:
          if (change) {
            p->passwordMode = Selected(dialog, kMode) == 1 ? 1 : 0;
            for (int c : {300, 301, 302, kPassword, kConfirm})
              EnableWindow(GetDlgItem(dialog, c), p->passwordMode == 1);
            // Code 0 is not EN_CHANGE, so PasswordChanged checks the buttons again for the new
            // mode without clearing the confirmation.
            Notify(dialog, kPassword);
            InvalidateRect(dialog, nullptr, TRUE);
            // The password mode is an input to the capacity, so a full recomputation is needed.
            SendMessageA(dialog, kFigures, 0, 0);
          }
          return TRUE;
        case kCipher:
          if (change) {
            p->cipher = Selected(dialog, kCipher);
            // The cipher is not an input to the capacity, so the stored figure is enough.
            SendMessageA(dialog, kFigures, 1, 0);
          }
          return TRUE;
        case kFormat:
          if (change) {
            const int format = Selected(dialog, kFormat);
            // A method that already fits the format is kept; otherwise the first row's method for
            // that format is taken. Going from method 13 to 8 bits gives 87.
            if (format != FormatOf(p->method))
              p->method = format == 24 ? -1 : format == 8 ? 87 : 43;
            // Emptying the box makes SyncLists refill it, because the format box already matches
            // p->method and would not trigger that by itself.
            SendDlgItemMessageA(dialog, kMethod, CB_RESETCONTENT, 0, 0);
            SendMessageA(dialog, kSyncLists, 0, 0);
            SendMessageA(dialog, kFigures, 0, 0);
          }
          return TRUE;
        case kMethod:
          if (change) {
            p->method = Selected(dialog, kMethod);
            SendMessageA(dialog, kFigures, 0, 0);
          }
          return TRUE;
        case kList:
          if (code == 0 || code == LBN_SELCHANGE) ListChanged(dialog, p);
          return TRUE;
        case 20:
        case 21:
          SelectAll(dialog, id == 20);
          return TRUE;
        case 10:
          stegodlg::AddListItems(dialog, kList, &p->list, &p->caret, &embedSource, p->instance,
                                 p->view, p->header, p->bits, p->currentPasswordLength,
                                 p->currentPassword);
          return TRUE;
        case 11:
          stegodlg::ChangeListItem(dialog, kList, &p->list, p->caret, p->instance, false);
          return TRUE;
        case 13:
          SaveList(dialog, p);
          return TRUE;
        case 30:
          // The password is read from the edit because p->newPassword is not filled until Accept
          // runs.
          stegodlg::PreviewEmbed(dialog, p, SelectedSize(p), EditText(dialog, kPassword));
          return TRUE;
        case IDOK:
          Accept(dialog, p);
          return TRUE;
        case IDCANCEL:
          if (p->previewFrame)
            if (HWND report = (HWND)SendMessageA(p->previewFrame, IVM_SETREPORTDLG, 0, 0))
              EndDialog(report, IDCANCEL);
          EndDialog(dialog, IDCANCEL);
          return TRUE;
      }
      break;
    }
  }
  return FALSE;
}
PF_BOUNDARY(FALSE)

namespace {

const char* ResultText(int result) {
  switch (result) {
    case VIEWEMBED_ALL:
      return "全ての透かし情報が埋め込まれました";
    case VIEWEMBED_EMPTY:
      return "空の透かしが情報が埋め込まれました";
    case VIEWEMBED_PARTIAL:
      return "領域不足により埋め込めない透かし情報がありました";
    case VIEWEMBED_NOROOM:
      return "領域不足により空の透かしが埋め込まれました";
    case STEGO_VERIFY_FAILED:
      return "透かし情報パリティチェックエラー";
    // Takes in 0, which kqStego_EmbedUI reports when there was nothing it could embed, and the
    // embed call's own failure codes that have no text above.
    default:
      return "透かし情報が埋め込めませんでした";
  }
}

void ReportItemChanged(HWND dialog, const StegoEmbedReport* r) {
  const LRESULT row = SendDlgItemMessageA(dialog, 283, CB_GETCURSEL, 0, 0);
  // CB_GETCURSEL gives -1 without a selection. Otherwise the row serves directly as the index into
  // r->list, so the combo must keep the order of the list.
  if (row < 0 || row >= r->list.count) return;
  const StegoFileInfo& item = r->list.items[row];
  INT type = 0;
  const std::string name = ItemName(r->list, (int)row, &type);
  kqSetWindowText(GetDlgItem(dialog, 284), item.comment ? item.comment : "");
  SetDlgItemItemKind(dialog, 285, name.c_str(), type);
  SetDlgItemByteSize(dialog, 286, (INT)item.dataLength);
  SetDlgItemByteSize(dialog, 288, kqStego_GetEmbedSizeFromFileInfo(&item));
  SetDlgItemCompression(dialog, 287, item.level);
}

void InitReport(HWND dialog, StegoEmbedReport* r) {
  SetWindowLongPtrA(dialog, DWLP_USER, (LONG_PTR)r);
  HWND owner = GetWindow(dialog, GW_OWNER);
  // Registers this dialog with its owner and ends the report that was registered before, so that
  // an old result does not stay open beside the new one.
  if (owner)
    if (HWND older = (HWND)SendMessageA(owner, IVM_SETREPORTDLG, (WPARAM)dialog, 0))
      if (older != dialog) EndDialog(older, IDCANCEL);
  // The list starts empty because WM_DESTROY frees it even when there is no data to read into it.
  r->list = StegoFileHeader{};
  kqLayoutWindow(dialog, owner, KQLAYOUT_HCENTER | KQLAYOUT_VCENTER, 0);
  kqSetWindowText(GetDlgItem(dialog, 256), ResultText(r->result));
  if (r->header && r->bits) {
    int bitCount = 0;
    // There is no format box here, so the depth comes from the picture itself.
    DIB_GetAdjustBitCount(r->header, r->bits, &bitCount);
    PictureFigures(dialog, r->header, bitCount);
  }
  SetDlgItemByteSize(dialog, 270, r->capacity);
  // The items are read from the stream in the report and not from the user's selection, so those
  // left out for lack of room do not appear.
  if (r->data) kqStego_GetFileHeader(r->data, r->dataLength, &r->list);
  SetDlgItemByteSize(dialog, 281, (INT)r->dataLength);
  SetDlgItemNumber(dialog, 282, r->list.count);
  FillStegoItemCombo(dialog, 283, &r->list);
}

}  // namespace

PF_EXTERN_C PF_API INT_PTR CALLBACK EmbedReportDlgProc(HWND dialog, UINT message, WPARAM wParam,
                                                       LPARAM lParam) try {
  auto* r = (StegoEmbedReport*)GetWindowLongPtrA(dialog, DWLP_USER);
  switch (message) {
    case WM_INITDIALOG:
      if (!lParam) {
        EndDialog(dialog, IDCANCEL);
        return TRUE;
      }
      InitReport(dialog, (StegoEmbedReport*)lParam);
      return TRUE;
    case WM_COMMAND:
      // No report is attached before WM_INITDIALOG, or when that message brought none.
      if (!r) break;
      if (LOWORD(wParam) == 283) {
        const int code = HIWORD(wParam);
        if (code == 0 || code == CBN_SELCHANGE || code == CBN_EDITCHANGE)
          ReportItemChanged(dialog, r);
        return TRUE;
      }
      if (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL) {
        EndDialog(dialog, LOWORD(wParam));
        return TRUE;
      }
      break;
    case WM_DESTROY:
      if (!r) break;
      if (HWND owner = GetWindow(dialog, GW_OWNER))
        if (HWND other = (HWND)SendMessageA(owner, IVM_SETREPORTDLG, 0, 0))
          if (other != dialog) EndDialog(other, IDCANCEL);
      // The dialog releases just the list that InitReport built. r->data and the picture stay with
      // the caller, which may still hand them on.
      kqStego_FreeFileHeader(&r->list);
      return FALSE;
  }
  return FALSE;
}
PF_BOUNDARY(FALSE)
