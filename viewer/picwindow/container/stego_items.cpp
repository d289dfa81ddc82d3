// The watermark container's dialog field writers: numbers, byte sizes, item kinds,
// compression names and the item combo box.
#include "stego_items.h"

#include <stdio.h>
#include <string.h>

#include <string>
#include <vector>

#include "appcore.h"
#include "basekit.h"
#include "stego_internal.h"
#include "uikit.h"

namespace {

// "1,234,567": a comma before every group of three digits from the right.
std::string Grouped(long long value) {
  // The sign is set aside so that only digits are grouped. Since value is a long long, negating
  // even the smallest INT is well defined.
  std::string digits = std::to_string(value < 0 ? -value : value);
  // Working from the right keeps the smaller positions valid: 1234567 is cut at 4, then at 1,
  // giving 1,234,567. Three digits or fewer start at 0 or below and get no comma.
  for (int i = (int)digits.size() - 3; i > 0; i -= 3) digits.insert((size_t)i, ",");
  return value < 0 ? "-" + digits : digits;
}

}  // namespace

PF_EXTERN_C PF_API void SetDlgItemNumber(HWND dialog, int id, INT value) {
  char text[16];
  snprintf(text, sizeof text, "%d", value);
  kqSetWindowText(GetDlgItem(dialog, id), text);
}

PF_EXTERN_C PF_API void SetDlgItemByteSize(HWND dialog, int id, INT size) try {
  // Sizes under 1 MiB are shown in KB, larger ones in MB, with the exact count in brackets: 1536
  // scales to 1.5 and is followed by 1,536.
  const bool kilo = size < 0x100000;
  double scaled = (double)size / (kilo ? 1024.0 : 1048576.0);
  char number[200] = {};
  kqDoubleToChar(1, &scaled, 3, 0, -2, number);
  const std::string text = std::string(number) + (kilo ? "KB (" : "MB (") + Grouped(size) + "ﾊﾞｲﾄ)";
  kqSetWindowText(GetDlgItem(dialog, id), text.c_str());
}
PF_BOUNDARY_VOID

PF_EXTERN_C PF_API void SetDlgItemItemKind(HWND dialog, int id, LPCSTR name, INT type) try {
  std::string text;
  switch (type) {
    case STEGO_ITEM_FILE: {
      const char* dot = nullptr;
      // The last dot wins, so a.tar.gz is labelled by gz. A null name or one without a dot leaves
      // just the general word.
      for (const char* p = name; p && *p; p = CharNextA(p))
        if (*p == '.') dot = p;
      text = std::string(dot ? dot + 1 : "") + "ﾌｧｲﾙ";
      break;
    }
    case STEGO_ITEM_TEXT:
      text = "ﾃｷｽﾄ";
      break;
    case STEGO_ITEM_SHORTCUT:
    case STEGO_ITEM_SHORTCUT2:
      text = "ｼｮｰﾄｶｯﾄ";
      break;
    case STEGO_ITEM_MAIL:
      text = "ﾒｰﾙ";
      break;
    default: {
      // Any other type is looked up as an image type, and one without a name is shown as unknown.
      LPCSTR image = kqImage_GetImageTypeName(type, IMGTYPE_NAME_SHORT);
      text = image ? image : "不明";
    }
  }
  kqSetWindowText(GetDlgItem(dialog, id), text.c_str());
}
PF_BOUNDARY_VOID

PF_EXTERN_C PF_API void SetDlgItemCompression(HWND dialog, int id, INT level) {
  // A level other than 0, 1, 6 or 9 clears the field.
  const char* text = level == 0   ? "無圧縮"
                     : level == 1 ? "圧縮(速度優先)"
                     : level == 6 ? "圧縮(ﾃﾞﾌｫﾙﾄ)"
                     : level == 9 ? "圧縮(効率優先)"
                                  : "";
  kqSetWindowText(GetDlgItem(dialog, id), text);
}

PF_EXTERN_C PF_API void FillStegoItemCombo(HWND dialog, int id, const StegoFileHeader* list) try {
  HWND combo = GetDlgItem(dialog, id);
  // Emptied before the null check, so that a null list leaves no rows of an earlier picture
  // behind.
  SendMessageA(combo, CB_RESETCONTENT, 0, 0);
  if (list == nullptr) return;
  const std::vector<std::string> names = stego::ExtractionNames(*list, list->count - 1);
  for (int i = 0; i < list->count; ++i) {
    // Rows are numbered from 1, while the combo's index, like the list's, starts at 0.
    const std::string row = std::to_string(i + 1) + ". " + names[(size_t)i];
    SendMessageA(combo, CB_ADDSTRING, 0, (LPARAM)row.c_str());
  }
  if (list->count == 0) EnableWindow(combo, FALSE);
  SendMessageA(combo, CB_SETCURSEL, 0, 0);
  // CB_SETCURSEL sends no notification of its own, so the dialog is told by hand and can show the
  // first item's details. This also happens for an empty list.
  SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(id, 0), (LPARAM)combo);
}
PF_BOUNDARY_VOID
