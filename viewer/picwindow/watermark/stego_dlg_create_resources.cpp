// Dialog template of the watermark create dialog (10011).
#include "picwindow_watermark.h"

namespace {

// Lays out the create dialog as static data and registers it under IDD_STEGOCREATE. The control
// ids tie it to CreateWatermarkDataDlgProc, so an id changed here has to change there too.
constexpr DWORD kButton = BS_PUSHBUTTON | WS_TABSTOP | WS_VISIBLE;
constexpr DWORD kLabel = SS_LEFT | WS_VISIBLE;
// Without WS_TABSTOP these fields are skipped by the Tab key; the dialog code fills them.
constexpr DWORD kReadOnly = ES_AUTOHSCROLL | ES_READONLY | WS_BORDER | WS_VISIBLE;
// LBS_MULTIPLESEL is needed for reading and setting the selection row by row, and LBS_NOTIFY for
// LBN_SELCHANGE to reach the dialog.
constexpr DWORD kList =
    LBS_MULTIPLESEL | LBS_NOTIFY | WS_VSCROLL | WS_BORDER | WS_TABSTOP | WS_VISIBLE;

// Array order is also the Tab order. Labels 301 to 306 pair with fields 259 to 264, as
// ShowCaretItem expects for a first label of 301.
const PF_DLGITEM kCreateItems[] = {
    {"kqListBox", kList, 0, 7, 7, 300, 80, 256, ""},
    {"BUTTON", kButton, 0, 7, 90, 56, 14, 20, "すべて選択"},
    {"BUTTON", kButton, 0, 67, 90, 56, 14, 21, "選択全ｸﾘｱ"},
    {"BUTTON", kButton, 0, 7, 108, 50, 14, 10, "追加(&A)..."},
    {"BUTTON", kButton, 0, 61, 108, 50, 14, 11, "変更(&R)..."},
    {"BUTTON", kButton, 0, 115, 108, 44, 14, 12, "削除(&D)"},
    {"BUTTON", kButton, 0, 163, 108, 56, 14, 14, "すべて削除(&C)"},
    {"BUTTON", kButton, 0, 223, 108, 84, 14, 13, "EMBﾌｧｲﾙに保存(&S)..."},
    {"STATIC", kLabel, 0, 7, 130, 50, 8, -1, "ﾃﾞｰﾀ数 :"},
    {"EDIT", kReadOnly, 0, 60, 128, 60, 12, 257, ""},
    {"STATIC", kLabel, 0, 128, 130, 66, 8, -1, "埋め込みｻｲｽﾞ :"},
    {"EDIT", kReadOnly, 0, 196, 128, 111, 12, 258, ""},
    {"STATIC", kLabel, 0, 7, 146, 50, 8, 301, "ｺﾒﾝﾄ :"},
    {"EDIT", kReadOnly, 0, 60, 144, 247, 12, 259, ""},
    {"STATIC", kLabel, 0, 7, 160, 50, 8, 302, "ﾀｲﾌﾟ :"},
    {"EDIT", kReadOnly, 0, 60, 158, 80, 12, 260, ""},
    {"STATIC", kLabel, 0, 150, 160, 44, 8, 303, "ﾌｧｲﾙ名 :"},
    {"EDIT", kReadOnly, 0, 196, 158, 111, 12, 261, ""},
    {"STATIC", kLabel, 0, 7, 174, 50, 8, 304, "ﾌｧｲﾙｻｲｽﾞ :"},
    {"EDIT", kReadOnly, 0, 60, 172, 80, 12, 262, ""},
    {"STATIC", kLabel, 0, 150, 174, 44, 8, 305, "圧縮 :"},
    {"EDIT", kReadOnly, 0, 196, 172, 111, 12, 263, ""},
    {"STATIC", kLabel, 0, 7, 188, 50, 8, 306, "透かしｻｲｽﾞ :"},
    {"EDIT", kReadOnly, 0, 60, 186, 80, 12, 264, ""},
    {"BUTTON", BS_DEFPUSHBUTTON | WS_TABSTOP | WS_VISIBLE | WS_GROUP, 0, 201, 206, 50, 14, IDOK,
     "OK"},
    {"BUTTON", kButton, 0, 257, 206, 50, 14, IDCANCEL, "ｷｬﾝｾﾙ"},
};
// The size leaves a margin of 7 units: the list ends at 7 + 300 = 307 of 314, the OK button at 206
// + 14 = 220 of 227.
const PF_DLGTEMPLATE kCreate =
    PF_DIALOG_TEMPLATE(DS_MODALFRAME | DS_SETFONT | WS_POPUP | WS_CAPTION | WS_SYSMENU, 314, 227,
                       "透かしﾃﾞｰﾀの作成", 9, "ＭＳ Ｐゴシック", kCreateItems);

// DialogBoxParam finds the template by this id.
const PF_RESOURCE_ENTRY kCreateResources[] = {
    PF_DIALOG_RESOURCE(MAKEINTRESOURCE(IDD_STEGOCREATE), kCreate),
};
PF_RESOURCE_TABLE(kCreateResources);

}  // namespace
