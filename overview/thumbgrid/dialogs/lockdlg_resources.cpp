// The demonstration lock dialogs: the lock settings (10031) and the unlock password (10032),
// with the texts of a wrong password.
#include <windows.h>

namespace {

// Without WS_VISIBLE the box appears only once the dialog is shown, after WM_INITDIALOG has
// centred it and set the boxes.
constexpr DWORD kBoxStyle = DS_MODALFRAME | WS_POPUP | WS_CAPTION | WS_SYSMENU;
constexpr DWORD kCheck = BS_AUTOCHECKBOX | WS_TABSTOP | WS_VISIBLE;
constexpr DWORD kText = SS_LEFT | WS_VISIBLE;
// ES_AUTOHSCROLL lets the text run past the 70 units of the edit; without it, typing would stop at
// the visible width.
constexpr DWORD kPasswordEdit = ES_PASSWORD | ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP | WS_VISIBLE;
constexpr DWORD kButton = BS_PUSHBUTTON | WS_TABSTOP | WS_VISIBLE;

// The ids must match the constants of the dialog procedure. 261 and 263 are indented from x = 12
// to 24 because each is included in the option above it.
const PF_DLGITEM kLockItems[] = {
    {"BUTTON", kCheck, 0, 12, 16, 158, 10, 260, "ﾎﾟｯﾌﾟｱｯﾌﾟﾒﾆｭｰを表示しない"},
    {"BUTTON", kCheck, 0, 24, 28, 146, 10, 261, "ﾎﾟｯﾌﾟｱｯﾌﾟｳｨﾝﾄﾞｳを不可にする"},
    {"BUTTON", kCheck, 0, 12, 40, 158, 10, 262, "すべての編集を不可にする"},
    {"BUTTON", kCheck, 0, 24, 52, 146, 10, 263, "削除機能を不可にする"},
    {"STATIC", kText, 0, 8, 76, 44, 10, -1, "ﾊﾟｽﾜｰﾄﾞ :"},
    {"EDIT", kPasswordEdit, 0, 54, 74, 70, 12, 256, ""},
    {"STATIC", kText, 0, 8, 92, 168, 26, -1,
     "ﾊﾟｽﾜｰﾄﾞは、ﾃﾞﾓ表示を解除する時に必要です。不要な場合は、入力する必要はありません。"},
    {"STATIC", kText, 0, 8, 120, 168, 10, -1, "ﾃﾞﾓ表示の解除は、ESCｷｰで行えます。"},
    {"BUTTON", kButton | BS_DEFPUSHBUTTON | WS_GROUP, 0, 182, 8, 50, 14, 1, "OK"},
    {"BUTTON", kButton, 0, 182, 26, 50, 14, 2, "ｷｬﾝｾﾙ"},
};

// The edit keeps id 256 as in the lock dialog, since the shared start code sets its text limit by
// that id.
const PF_DLGITEM kUnlockItems[] = {
    {"STATIC", kText, 0, 8, 10, 44, 10, -1, "ﾊﾟｽﾜｰﾄﾞ :"},
    {"EDIT", kPasswordEdit, 0, 54, 8, 70, 12, 256, ""},
    {"BUTTON", kButton | BS_DEFPUSHBUTTON | WS_GROUP, 0, 134, 6, 50, 14, 1, "OK"},
    {"BUTTON", kButton, 0, 134, 24, 50, 14, 2, "ｷｬﾝｾﾙ"},
};

const PF_DLGTEMPLATE kLock = PF_DIALOG_TEMPLATE(kBoxStyle, 240, 136, "ﾃﾞﾓﾝｽﾄﾚｰｼｮﾝ表示の設定", 9,
                                                "ＭＳ Ｐゴシック", kLockItems);
const PF_DLGTEMPLATE kUnlock = PF_DIALOG_TEMPLATE(kBoxStyle, 192, 46, "ﾃﾞﾓﾝｽﾄﾚｰｼｮﾝ表示の解除", 9,
                                                  "ＭＳ Ｐゴシック", kUnlockItems);

const PF_RESOURCE_ENTRY kLockResources[] = {
    PF_DIALOG_RESOURCE(MAKEINTRESOURCE(10031), kLock),
    PF_DIALOG_RESOURCE(MAKEINTRESOURCE(10032), kUnlock),
};
PF_RESOURCE_TABLE(kLockResources);

// Both ids are loaded for the wrong password message, into buffers of 256 and 64 bytes. In
// Shift-JIS the text takes 28 + 1 + 22 = 51 bytes and the caption 16, each plus a terminator.
const PF_STRING_ENTRY kLockStrings[] = {
    {10025, "パスワードが間違っています。\n入力しなおして下さい。"},
    {10111, "パスワードエラー"},
};
PF_STRING_TABLE(kLockStrings);

}  // namespace
