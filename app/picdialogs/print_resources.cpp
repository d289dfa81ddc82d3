// The printing templates: 260, the progress dialog of the printing stage.
#include <windows.h>

#include <commctrl.h>

#include "picdialogs.h"

namespace {

// Dialog units follow from the font, so changing this face or the size 9 below rescales the frame
// and its controls together.
const char* const kFont = "ＭＳ Ｐゴシック";

// Both items are centred in the 190 units of kProgress: 7 + 176 + 7 and 67 + 56 + 67. IDCANCEL
// makes the Esc key send the same command as the button.
const PF_DLGITEM kProgressItems[] = {
    {PROGRESS_CLASS, WS_BORDER | WS_VISIBLE, 0, 7, 8, 176, 10, IDC_PRINTPROGRESS_BAR, ""},
    {"BUTTON", BS_DEFPUSHBUTTON | WS_TABSTOP | WS_VISIBLE, 0, 67, 25, 56, 14, IDCANCEL, "ｷｬﾝｾﾙ"},
};

// WS_VISIBLE shows the dialog without a ShowWindow call.
const PF_DLGTEMPLATE kProgress = {DS_MODALFRAME | WS_POPUP | WS_CAPTION | WS_VISIBLE,
                                  0,
                                  0,
                                  0,
                                  190,
                                  46,
                                  nullptr,
                                  nullptr,
                                  "ﾌﾟﾘﾝﾄｲﾒｰｼﾞの作成中 .  .  .",
                                  9,
                                  kFont,
                                  kProgressItems,
                                  PF_DLGITEM_COUNT(kProgressItems)};

const PF_RESOURCE_ENTRY kResources[] = {
    PF_DIALOG_RESOURCE(MAKEINTRESOURCE(IDD_PRINTPROGRESS), kProgress),
};

}  // namespace

PF_RESOURCE_TABLE(kResources);
