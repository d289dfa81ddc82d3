// The viewer plug-in: the PLGMENU_ protocol, the filter dialogs that preview their effect in
// the host's overlay, and the URL command.
#include "viewerextras.h"

#include <cstring>
#include <iterator>

#include <commctrl.h>
#include <wininet.h>

#include "addonmenu.h"
#include "appcore.h"
#include "picsource.h"
#include "picwindow.h"
#include "pixfilters.h"
#include "pixops.h"
#include "uikit.h"

namespace {

// One filter entry: its list text and the effect code for kqImage_Filter.
struct Effect {
  // Goes straight to LB_ADDSTRING, so it is the exact text of the row.
  const char* text;
  // Stored as the row's item data. ApplyChoice reads it back from there, so a row's position never
  // has to match a code.
  int code;
};
struct Command {
  // Text that PLGMENU_GetMenuText copies out for this proc.
  const char* menu;
  // Resource id of the dialog that PLGMENU_Execute opens. It must match the controls implied by
  // effects: a list box when effects is set, the two track bars when it is null.
  int dialog;
  const Effect* effects;  // null for brightness and contrast
  // Number of entries behind effects; 0 goes with the null pointer.
  int effectCount;
};

// Rows appear in the list in this order unless the control sorts them. They can be rearranged
// freely because the code travels with each row.
constexpr Effect kMonotone[] = {
    {"ﾓﾉｸﾛ", EFFECT_GRAY},
    {"冷たいﾓﾉｸﾛ", EFFECT_COLDBLACK},
    {"暖かいﾓﾉｸﾛ", EFFECT_HOTBLACK},
    {"ｾﾋﾟｱ", EFFECT_SEPIA},
    {"ﾓﾉﾄｰﾝﾚｯﾄﾞ", EFFECT_TONE_RED},
    {"ﾓﾉﾄｰﾝｸﾞﾘｰﾝ", EFFECT_TONE_GREEN},
    {"ﾓﾉﾄｰﾝﾌﾞﾙｰ", EFFECT_TONE_BLUE},
    {"ﾓﾉﾄｰﾝｼｱﾝ", EFFECT_TONE_CYAN},
    {"ﾓﾉﾄｰﾝﾏｾﾞﾝﾀﾞ", EFFECT_TONE_MAGENTA},
    {"ﾓﾉﾄｰﾝｲｴﾛｰ", EFFECT_TONE_YELLOW},
};
// The labels are display names that do not mirror the codes: the first entry, for instance, runs
// EFFECT_SOLARIZE. Change a pairing only on purpose.
constexpr Effect kArtColor[] = {
    {"ｱｰﾄｶﾗｰﾊﾟﾝｸ", EFFECT_SOLARIZE},
    {"ｱｰﾄｶﾗｰﾒﾀﾙ", EFFECT_NEGATIVE},
    {"ｱｰﾄｶﾗｰｱｰｽ", EFFECT_EARTH},
};
constexpr Effect kEmboss[] = {
    {"ｴﾝﾎﾞｽ", EFFECT_EMBOSS},
    {"ｴﾝﾎﾞｽｺﾞｰﾙﾄﾞ", EFFECT_EMBOSS_GOLD},
    {"ｴﾝﾎﾞｽｼﾙﾊﾞｰ", EFFECT_EMBOSS_SILVER},
    {"ｴﾝﾎﾞｽｺｯﾊﾟｰ", EFFECT_EMBOSS_COPPER},
};
constexpr Effect kCanvas[] = {
    {"ｶﾝﾊﾞｽ(滑らか)", EFFECT_CANVAS_FINE},
    {"ｶﾝﾊﾞｽ(粗い)", EFFECT_CANVAS_COARSE},
};

// Category 0, by proc.
constexpr Command kFilters[] = {
    {"ﾓﾉﾄｰﾝ...", IDD_VIEWEREXTRAS_MONOTONE, kMonotone, int(std::size(kMonotone))},
    {"ｱｰﾄｶﾗｰ...", IDD_VIEWEREXTRAS_ARTCOLOR, kArtColor, int(std::size(kArtColor))},
    {"ｴﾝﾎﾞｽ...", IDD_VIEWEREXTRAS_EMBOSS, kEmboss, int(std::size(kEmboss))},
    {"ｶﾝﾊﾞｽ...", IDD_VIEWEREXTRAS_CANVAS, kCanvas, int(std::size(kCanvas))},
    {"明るさ・ｺﾝﾄﾗｽﾄ...", IDD_VIEWEREXTRAS_BRIGHTCON, nullptr, 0},
};
// Upper bound for proc in category 0. The position in kFilters also picks the status text (10000 +
// proc), so inserting a command in the middle shifts the string ids of those after it.
constexpr int kFilterCount = int(std::size(kFilters));
const char* const kUrlMenu = "URLから開く...";

// The user's last choices, kept for the rest of the process (all calls come from the host's
// user-interface thread).
bool g_preview = true;
// Prefills the URL dialog and is also the file name handed to the host. It is static, so the
// pointer stays valid after the dialog has closed.
char g_url[512] = "http://";
bool g_noCache = true;

// Gate used by each PLGMENU_ function that can answer something other than 0.
bool ServedKind(int kind) { return kind == PLGHOST_VIEWER || kind == PLGHOST_WATERMARKVIEWER; }

// Uses the function's own address to find the module this code lives in. Dialogs and strings are
// resources of that module, not of the host's executable.
HINSTANCE OwnModule() { return PfModuleFromAddress(reinterpret_cast<const void*>(&OwnModule)); }

// ---- Filter dialogs ------------------------------------------------------------------------
// The dialog's record, kept in its DWLP_USER slot.
struct FilterDialog {
  // Viewer window that owns the dialog and receives the IVM_ overlay messages.
  HWND host;
  // Points into the static kFilters table; its effects field decides whether the list or the track
  // bars are read.
  const Command* command;
};

// Null until WM_INITDIALOG has stored the record, which is why FilterProc tests the result before
// using it.
FilterDialog* FilterOf(HWND dialog) {
  return reinterpret_cast<FilterDialog*>(GetWindowLongPtrA(dialog, DWLP_USER));
}

// The position is signed (-100 to 100), hence the conversion to int.
int TrackPos(HWND dialog, int id) { return int(SendDlgItemMessageA(dialog, id, TBM_GETPOS, 0, 0)); }

// Applies the dialog's current choice to the host's overlay and reports it; brightness and
// contrast both at 0 show the picture unchanged; a list without selection does nothing.
void ApplyChoice(HWND dialog, const FilterDialog& f) {
  int effect = 0, brightness = 0, contrast = 0;
  if (f.command->effects != nullptr) {
    const LRESULT sel = SendDlgItemMessageA(dialog, IDC_VIEWEREXTRAS_LIST, LB_GETCURSEL, 0, 0);
    // LB_GETCURSEL answers LB_ERR (-1) when no row is selected, for example when the preview box
    // is ticked before a choice is made.
    if (sel < 0) return;
    effect = int(SendDlgItemMessageA(dialog, IDC_VIEWEREXTRAS_LIST, LB_GETITEMDATA, sel, 0));
  } else {
    brightness = TrackPos(dialog, IDC_VIEWEREXTRAS_BRIGHTNESS);
    contrast = TrackPos(dialog, IDC_VIEWEREXTRAS_CONTRAST);
    // Nothing to compute at the neutral position, so the host is only told to show the unfiltered
    // picture (wParam 1) and the overlay is not fetched.
    if (brightness == 0 && contrast == 0) {
      SendMessageA(f.host, IVM_OVERLAYCHANGED, 1, 0);
      return;
    }
  }
  // The host answers with a pointer to its own overlay record. The filter works through that
  // record, and the host learns of the change from the message sent at the end.
  auto* overlay = reinterpret_cast<DibImage*>(SendMessageA(f.host, IVM_GETOVERLAY, 0, 0));
  if (overlay == nullptr || overlay->header == nullptr) return;
  if (f.command->effects != nullptr)
    kqImage_Filter(0, effect, &overlay->header, &overlay->bits);
  else
    DIB_BrightConCorrect(nullptr, brightness, contrast, overlay->header, overlay->bits);
  SendMessageA(f.host, IVM_OVERLAYCHANGED, 0, 0);
}

// OK is enabled while a choice exists: an entry selected, or a bar away from 0.
void UpdateOk(HWND dialog, const FilterDialog& f) {
  const bool chosen =
      f.command->effects != nullptr
          ? SendDlgItemMessageA(dialog, IDC_VIEWEREXTRAS_LIST, LB_GETCURSEL, 0, 0) >= 0
          : TrackPos(dialog, IDC_VIEWEREXTRAS_BRIGHTNESS) != 0 ||
                TrackPos(dialog, IDC_VIEWEREXTRAS_CONTRAST) != 0;
  // Called after each selection change and finished bar movement, so moving both bars back to 0
  // disables OK again.
  EnableWindow(GetDlgItem(dialog, IDOK), chosen);
}

// Gives a bar the range -100 to 100 with a tick every 10 units, 20 intervals in all. A click
// beside the thumb moves it by 10. The range calls skip redrawing; the final TBM_SETPOS puts the
// thumb at 0 and redraws.
void SetUpTrackBar(HWND dialog, int id) {
  SendDlgItemMessageA(dialog, id, TBM_SETRANGEMIN, FALSE, -100);
  SendDlgItemMessageA(dialog, id, TBM_SETRANGEMAX, FALSE, 100);
  SendDlgItemMessageA(dialog, id, TBM_SETPAGESIZE, 0, 10);
  SendDlgItemMessageA(dialog, id, TBM_SETTICFREQ, 10, 0);
  SendDlgItemMessageA(dialog, id, TBM_SETPOS, TRUE, 0);
}

BOOL InitFilterDialog(HWND dialog, FilterDialog* f) {
  // Stored first, so that messages caused by the rest of the setup already find the record.
  SetWindowLongPtrA(dialog, DWLP_USER, reinterpret_cast<LONG_PTR>(f));
  // Without an overlay there is nothing to preview or commit. The dialog ends before it is shown,
  // and IVM_ENDOVERLAY is not sent because no overlay was begun.
  if (!SendMessageA(f->host, IVM_BEGINOVERLAY, 0, 0)) {
    EndDialog(dialog, IDCANCEL);
    return TRUE;
  }
  kqLayoutWindow(dialog, f->host, KQLAYOUT_RIGHT | KQLAYOUT_VCENTER, 0);
  // Nothing is selected and both bars start at 0, so there is no choice to confirm yet; UpdateOk
  // enables the button later.
  EnableWindow(GetDlgItem(dialog, IDOK), FALSE);
  HWND focus;
  if (f->command->effects != nullptr) {
    focus = GetDlgItem(dialog, IDC_VIEWEREXTRAS_LIST);
    for (int i = 0; i < f->command->effectCount; ++i) {
      const Effect& e = f->command->effects[i];
      const LRESULT row = SendMessageA(focus, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(e.text));
      // Uses the index returned by LB_ADDSTRING, not i, so the code lands on the right row even if
      // the list orders its rows differently.
      SendMessageA(focus, LB_SETITEMDATA, row, e.code);
    }
  } else {
    SetUpTrackBar(dialog, IDC_VIEWEREXTRAS_BRIGHTNESS);
    SetUpTrackBar(dialog, IDC_VIEWEREXTRAS_CONTRAST);
    focus = GetDlgItem(dialog, IDC_VIEWEREXTRAS_BRIGHTNESS);
  }
  CheckDlgButton(dialog, IDC_VIEWEREXTRAS_PREVIEW, g_preview ? BST_CHECKED : BST_UNCHECKED);
  SetFocus(focus);
  // FALSE keeps the focus set just above; TRUE would let the dialog manager choose the control.
  return FALSE;
}

// With the preview on, the overlay already shows the choice. With it off, OK must apply the choice
// now, before IVM_ENDOVERLAY closes the overlay. That message carries 1 for OK and 2 for cancel.
void EndFilterDialog(HWND dialog, const FilterDialog& f, int result) {
  if (result == IDOK && !g_preview) ApplyChoice(dialog, f);
  SendMessageA(f.host, IVM_ENDOVERLAY, result == IDOK ? 1 : 2, 0);
  EndDialog(dialog, result);
}

INT_PTR CALLBACK FilterProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_INITDIALOG)
    return InitFilterDialog(dialog, reinterpret_cast<FilterDialog*>(lParam));
  FilterDialog* f = FilterOf(dialog);
  if (f == nullptr) return FALSE;
  switch (message) {
    case WM_HSCROLL:
      // Waits for the end of a movement, so the filter runs once per adjustment instead of at each
      // step of a drag.
      if (LOWORD(wParam) != TB_ENDTRACK) return FALSE;
      UpdateOk(dialog, *f);
      if (g_preview) ApplyChoice(dialog, *f);
      return TRUE;
    case WM_COMMAND:
      switch (LOWORD(wParam)) {
        case IDC_VIEWEREXTRAS_LIST:
          if (f->command->effects == nullptr || HIWORD(wParam) != LBN_SELCHANGE) return FALSE;
          UpdateOk(dialog, *f);
          if (g_preview) ApplyChoice(dialog, *f);
          return TRUE;
        case IDC_VIEWEREXTRAS_PREVIEW:
          // The box toggles itself before this notification arrives, so its state is already the
          // new one. Unticking shows the unfiltered picture; ticking applies the current choice at
          // once.
          g_preview = IsDlgButtonChecked(dialog, IDC_VIEWEREXTRAS_PREVIEW) == BST_CHECKED;
          if (g_preview)
            ApplyChoice(dialog, *f);
          else
            SendMessageA(f->host, IVM_OVERLAYCHANGED, 1, 0);
          return TRUE;
        case IDOK:
        case IDCANCEL:
          EndFilterDialog(dialog, *f, LOWORD(wParam));
          return TRUE;
      }
      return FALSE;
  }
  return FALSE;
}

// ---- URL command ---------------------------------------------------------------------------
BOOL InitUrlDialog(HWND dialog, HWND host) {
  kqLayoutWindow(dialog, host, KQLAYOUT_RIGHT | KQLAYOUT_VCENTER, 0);
  // Leaves one byte for the terminating null: at most 511 characters for the 512-byte g_url.
  SendDlgItemMessageA(dialog, IDC_VIEWEREXTRAS_URL, EM_LIMITTEXT, sizeof g_url - 1, 0);
  SetDlgItemTextA(dialog, IDC_VIEWEREXTRAS_URL, g_url);
  CheckDlgButton(dialog, IDC_VIEWEREXTRAS_NOCACHE, g_noCache ? BST_CHECKED : BST_UNCHECKED);
  EnableWindow(GetDlgItem(dialog, IDOK), g_url[0] != 0);
  return TRUE;
}

// Keeps the choices; a URL whose name gives no picture type is refused and the dialog stays.
void AcceptUrl(HWND dialog) {
  g_noCache = IsDlgButtonChecked(dialog, IDC_VIEWEREXTRAS_NOCACHE) == BST_CHECKED;
  // Overwrites g_url before the check, so a refused entry is still what the dialog shows when it
  // is next opened.
  GetDlgItemTextA(dialog, IDC_VIEWEREXTRAS_URL, g_url, sizeof g_url);
  if (kqImage_GetFileType(g_url, nullptr, FILETYPE_MODE_NAME, nullptr) <= 0) {
    MessageBoxA(dialog, "この画像ﾌｧｲﾙ形式は、対応していません。\n再入力して下さい。", g_url,
                MB_OK | MB_ICONEXCLAMATION);
    return;
  }
  EndDialog(dialog, IDOK);
}

INT_PTR CALLBACK UrlProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_INITDIALOG:
      return InitUrlDialog(dialog, reinterpret_cast<HWND>(lParam));
    case WM_COMMAND:
      switch (LOWORD(wParam)) {
        case IDC_VIEWEREXTRAS_URL:
          if (HIWORD(wParam) != EN_CHANGE) return FALSE;
          // Only an empty edit disables OK; whether the name is usable is decided in AcceptUrl.
          EnableWindow(GetDlgItem(dialog, IDOK),
                       GetWindowTextLengthA(GetDlgItem(dialog, IDC_VIEWEREXTRAS_URL)) > 0);
          return TRUE;
        case IDOK:
          AcceptUrl(dialog);
          return TRUE;
        case IDCANCEL:
          EndDialog(dialog, IDCANCEL);
          return TRUE;
      }
      return FALSE;
  }
  return FALSE;
}

// Continues only on IDOK, which AcceptUrl returns after the name check; cancelling or a failed
// dialog leaves the viewer alone.
void OpenFromUrl(HWND host) {
  if (DialogBoxParamA(OwnModule(), MAKEINTRESOURCEA(IDD_VIEWEREXTRAS_URL), host, UrlProc,
                      reinterpret_cast<LPARAM>(host)) != IDOK)
    return;
  // Set before the host is asked to open the picture. With the box ticked the flags are 0x40000010
  // | 0x80000000 = 0xC0000010.
  kqImage_SetOpenUrlParams(VIEWEREXTRAS_URLFLAGS | (g_noCache ? VIEWEREXTRAS_URLNOCACHE : 0u), 0);
  ViewImageInfo info{};
  info.size = VIEWIMAGEINFO_SIZE;
  info.fileName = g_url;
  // SendMessageA returns only after the host has handled the message, so info may live on the
  // stack.
  SendMessageA(host, IVM_OPENIMAGE, 0, reinterpret_cast<LPARAM>(&info));
}

}  // namespace

// ---- The PLGMENU_ protocol -----------------------------------------------------------------
PF_EXTERN_C PF_API int PLGMENU_GetCategoryCount(int kind, int) {
  if (!ServedKind(kind)) return 0;
  // Opened here and closed in PLGMENU_Release. INTERNET_OPEN_TYPE_PRECONFIG takes the proxy
  // settings from the system configuration.
  kqImage_InternetOpen("viewerextras", INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, 0);
  return 2;
}

PF_EXTERN_C PF_API int PLGMENU_GetProcCount(int kind, int, int category) {
  if (!ServedKind(kind)) return 0;
  return category == 0 ? kFilterCount : category == 1 ? 1 : 0;
}

PF_EXTERN_C PF_API int PLGMENU_GetImageList(int, int, int, int, HIMAGELIST*, int*) { return 0; }

PF_EXTERN_C PF_API int PLGMENU_GetMenuText(int kind, int, int category, int proc, int,
                                           LPSTR buffer) {
  if (!ServedKind(kind) || buffer == nullptr) return 0;
  if (category == 0 && proc >= 0 && proc < kFilterCount)
    std::strcpy(buffer, kFilters[proc].menu);
  else if (category == 1 && proc == 0)
    std::strcpy(buffer, kUrlMenu);
  else if (category != 1)
    return 0;
  return 1;
}

PF_EXTERN_C PF_API int PLGMENU_LoadString(int kind, int, int category, int proc, int size,
                                          LPSTR buffer) {
  if (!ServedKind(kind) || buffer == nullptr || size <= 0) return 0;
  // Emptied first because not every command has a string: category 0, proc 4 asks for 10004, finds
  // none and still answers 1 with empty text. Category 1, proc 0 asks for 20000.
  buffer[0] = 0;
  LoadStringA(OwnModule(), UINT(10000 * (category + 1) + proc), buffer, size);
  return 1;
}

PF_EXTERN_C PF_API LRESULT PLGMENU_IsEnabled(int kind, int, int category, int, HWND host, LPARAM) {
  if (!ServedKind(kind)) return 0;
  // Opening a URL needs no current picture, so the host is not asked.
  if (category != 0) return 1;
  // Starts at zero, so a host that leaves the size unfilled counts as showing no picture and the
  // filters stay disabled.
  SIZE zoomed{};
  SendMessageA(host, IVM_GETIMAGESIZE, 0, reinterpret_cast<LPARAM>(&zoomed));
  return zoomed.cx != 0 && zoomed.cy != 0;
}

PF_EXTERN_C PF_API LRESULT PLGMENU_Execute(int kind, int, int category, int proc, HWND host) {
  if (!ServedKind(kind)) return 0;
  if (category == 0 && proc >= 0 && proc < kFilterCount) {
    // May live on the stack: the dialog is modal, so DialogBoxParamA returns only once nothing
    // uses the pointer in DWLP_USER any more.
    FilterDialog dialog{host, &kFilters[proc]};
    DialogBoxParamA(OwnModule(), MAKEINTRESOURCEA(kFilters[proc].dialog), host, FilterProc,
                    reinterpret_cast<LPARAM>(&dialog));
    return 1;
  }
  if (category == 1 && proc == 0) {
    OpenFromUrl(host);
    return 1;
  }
  return 0;
}

PF_EXTERN_C PF_API int PLGMENU_DestroyImageList(HIMAGELIST) { return 0; }

PF_EXTERN_C PF_API int PLGMENU_Release(int kind, int) {
  if (!ServedKind(kind)) return 0;
  kqImage_InternetClose();
  return 1;
}
