// Dialog templates of the watermark dialogs: password entry (10010).
#include "stego_dlg.h"
#include "viewer_dialogs.h"

namespace {

constexpr DWORD kDialog = DS_MODALFRAME | DS_SETFONT | WS_POPUP | WS_CAPTION | WS_SYSMENU;
constexpr DWORD kButton = BS_PUSHBUTTON | WS_TABSTOP | WS_VISIBLE;
constexpr DWORD kDefault = BS_DEFPUSHBUTTON | WS_TABSTOP | WS_VISIBLE;
constexpr DWORD kLabel = SS_LEFT | WS_VISIBLE;
constexpr DWORD kEdit = ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP | WS_VISIBLE;
const char* const kFont = "ＭＳ Ｐゴシック";

const PF_DLGITEM kPasswordItems[] = {
    {"STATIC", SS_ICON | WS_VISIBLE, 0, 7, 7, 21, 20, -1, "#1001"},
    {"STATIC", kLabel, 0, 36, 7, 200, 24, -1,
     "この画像には、ﾊﾟｽﾜｰﾄﾞ有りで透かしが埋め込まれています。\n"
     "透かしを抽出したり、新しい透かしを埋め込むにはﾊﾟｽﾜｰﾄﾞが必要です。"},
    {"EDIT", kEdit | ES_PASSWORD | WS_GROUP, 0, 36, 38, 200, 12, IDC_STEGO_PASSWORD, ""},
    {"BUTTON", kDefault | WS_GROUP, 0, 130, 58, 50, 14, IDOK, "OK"},
    {"BUTTON", kButton, 0, 186, 58, 50, 14, IDCANCEL, "ｷｬﾝｾﾙ"},
};
const PF_DLGTEMPLATE kPassword = {kDialog,
                                  0,
                                  0,
                                  0,
                                  243,
                                  79,
                                  nullptr,
                                  nullptr,
                                  "ﾊﾟｽﾜｰﾄﾞの入力",
                                  9,
                                  kFont,
                                  kPasswordItems,
                                  PF_DLGITEM_COUNT(kPasswordItems)};

const PF_RESOURCE_ENTRY kStegoDialogResources[] = {
    PF_DIALOG_RESOURCE(MAKEINTRESOURCE(IDD_STEGOPASSWORD), kPassword),
};
PF_RESOURCE_TABLE(kStegoDialogResources);

}  // namespace
