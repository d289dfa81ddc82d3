// Dialog templates of the watermark dialogs: extract (10004) and password entry (10010).
#include "stego_dlg.h"
#include "viewer_dialogs.h"

namespace {

// Has no WS_VISIBLE: a modal dialog call shows the window itself, while a modeless one would need
// ShowWindow. DS_SETFONT belongs with the point size and typeface each template gives.
constexpr DWORD kDialog = DS_MODALFRAME | DS_SETFONT | WS_POPUP | WS_CAPTION | WS_SYSMENU;
constexpr DWORD kButton = BS_PUSHBUTTON | WS_TABSTOP | WS_VISIBLE;
// Enter presses the default button, so each template gives this style to one button only, its OK.
constexpr DWORD kDefault = BS_DEFPUSHBUTTON | WS_TABSTOP | WS_VISIBLE;
constexpr DWORD kLabel = SS_LEFT | WS_VISIBLE;
constexpr DWORD kEdit = ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP | WS_VISIBLE;
const char* const kFont = "ＭＳ Ｐゴシック";

// Array order is tab order. The icon and label take no focus, so the password edit is the first
// tab stop.
const PF_DLGITEM kPasswordItems[] = {
    {"STATIC", SS_ICON | WS_VISIBLE, 0, 7, 7, 21, 20, -1, "#1001"},
    {"STATIC", kLabel, 0, 36, 7, 200, 24, -1,
     "この画像には、ﾊﾟｽﾜｰﾄﾞ有りで透かしが埋め込まれています。\n"
     "透かしを抽出したり、新しい透かしを埋め込むにはﾊﾟｽﾜｰﾄﾞが必要です。"},
    {"EDIT", kEdit | ES_PASSWORD | WS_GROUP, 0, 36, 38, 200, 12, IDC_STEGO_PASSWORD, ""},
    {"BUTTON", kDefault | WS_GROUP, 0, 130, 58, 50, 14, IDOK, "OK"},
    {"BUTTON", kButton, 0, 186, 58, 50, 14, IDCANCEL, "ｷｬﾝｾﾙ"},
};
// Sizes are in dialog units and leave a margin of 7: Cancel ends at 186 + 50 = 236 of 243 across
// and at 58 + 14 = 72 of 79 down.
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

// Without WS_TABSTOP, Tab passes over these output fields.
constexpr DWORD kReadOnly = ES_AUTOHSCROLL | ES_READONLY | WS_BORDER | WS_VISIBLE;
// An auto radio button clears the others of its group, which runs from one WS_GROUP control to the
// next.
constexpr DWORD kRadio = BS_AUTORADIOBUTTON | WS_VISIBLE;
constexpr DWORD kGroup = BS_GROUPBOX | WS_VISIBLE;
constexpr DWORD kList =
    LBS_MULTIPLESEL | LBS_NOTIFY | WS_VSCROLL | WS_BORDER | WS_TABSTOP | WS_VISIBLE;

// Radios 270 to 272 form one group: 270 opens it with WS_GROUP and the folder edit 280 starts the
// next, so a WS_GROUP control put between them would split the choice. The kqListBox class must be
// registered before the dialog is created, or creation fails. Labels 301 to 306 each stand 42
// above their field (301 for 259, 306 for 264); labels with id -1 can't be told apart by id.
const PF_DLGITEM kExtractItems[] = {
    {"STATIC", kLabel, 0, 7, 7, 280, 8, -1, "抽出ｱｸｼｮﾝと抽出する透かしﾃﾞｰﾀを選択して下さい。"},
    {"BUTTON", kGroup, 0, 7, 19, 300, 72, -1, "抽出ｱｸｼｮﾝ"},
    {"BUTTON", kRadio | WS_GROUP | WS_TABSTOP, 0, 14, 30, 200, 10, 270, "開く(&O)"},
    {"BUTTON", kRadio, 0, 14, 42, 200, 10, 271, "ファイルに保存する(&S)"},
    {"BUTTON", kRadio, 0, 14, 54, 200, 10, 272, "ファイルに保存してから開く(&P)"},
    {"STATIC", kLabel, 0, 14, 72, 60, 8, 310, "保存先のﾌｫﾙﾀﾞ :"},
    {"EDIT", kEdit | WS_GROUP, 0, 76, 70, 170, 12, 280, ""},
    {"BUTTON", kButton, 0, 250, 69, 50, 14, 30, "参照..."},
    {"BUTTON", kGroup, 0, 7, 95, 300, 170, -1, "透かしﾃﾞｰﾀ"},
    {"kqListBox", kList, 0, 14, 107, 286, 50, 256, ""},
    {"BUTTON", kButton, 0, 14, 160, 60, 14, 20, "すべて選択"},
    {"BUTTON", kButton, 0, 80, 160, 60, 14, 21, "選択全ｸﾘｱ"},
    {"STATIC", kLabel, 0, 14, 180, 50, 8, -1, "ﾃﾞｰﾀ数 :"},
    {"EDIT", kReadOnly, 0, 66, 178, 60, 12, 257, ""},
    {"STATIC", kLabel, 0, 134, 180, 60, 8, -1, "埋め込みｻｲｽﾞ :"},
    {"EDIT", kReadOnly, 0, 196, 178, 104, 12, 258, ""},
    {"STATIC", kLabel, 0, 14, 196, 50, 8, 301, "ｺﾒﾝﾄ :"},
    {"EDIT", kReadOnly, 0, 66, 194, 234, 12, 259, ""},
    {"STATIC", kLabel, 0, 14, 210, 50, 8, 302, "ﾀｲﾌﾟ :"},
    {"EDIT", kReadOnly, 0, 66, 208, 80, 12, 260, ""},
    {"STATIC", kLabel, 0, 150, 210, 44, 8, 303, "ﾌｧｲﾙ名 :"},
    {"EDIT", kReadOnly, 0, 196, 208, 104, 12, 261, ""},
    {"STATIC", kLabel, 0, 14, 224, 50, 8, 304, "ﾌｧｲﾙｻｲｽﾞ :"},
    {"EDIT", kReadOnly, 0, 66, 222, 80, 12, 262, ""},
    {"STATIC", kLabel, 0, 150, 224, 44, 8, 305, "圧縮 :"},
    {"EDIT", kReadOnly, 0, 196, 222, 104, 12, 263, ""},
    {"STATIC", kLabel, 0, 14, 238, 50, 8, 306, "透かしｻｲｽﾞ :"},
    {"EDIT", kReadOnly, 0, 66, 236, 80, 12, 264, ""},
    {"BUTTON", kDefault | WS_GROUP, 0, 200, 272, 50, 14, IDOK, "&OK"},
    {"BUTTON", kButton, 0, 257, 272, 50, 14, IDCANCEL, "ｷｬﾝｾﾙ"},
};
// The same margin of 7 holds here: Cancel ends at 257 + 50 = 307 of 314 and 272 + 14 = 286 of 293.
const PF_DLGTEMPLATE kExtract = {kDialog,
                                 0,
                                 0,
                                 0,
                                 314,
                                 293,
                                 nullptr,
                                 nullptr,
                                 "透かしﾃﾞｰﾀの抽出",
                                 9,
                                 kFont,
                                 kExtractItems,
                                 PF_DLGITEM_COUNT(kExtractItems)};

// The templates have internal linkage, so other sources reach a dialog by its id through this
// table; a new template needs its own entry.
const PF_RESOURCE_ENTRY kStegoDialogResources[] = {
    PF_DIALOG_RESOURCE(MAKEINTRESOURCE(IDD_STEGOEXTRACT), kExtract),
    PF_DIALOG_RESOURCE(MAKEINTRESOURCE(IDD_STEGOPASSWORD), kPassword),
};
PF_RESOURCE_TABLE(kStegoDialogResources);

}  // namespace
