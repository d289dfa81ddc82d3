// Resources of folder mode and the cell filling: the question before an occupied cell is
// replaced (dialog 10044, shown through the custom form of kqMessageBox: icon control 257,
// text control 256; each button ends the box with its id) and its texts. (The question of the
// Esc key is with the adding of files.)
#include <windows.h>

namespace {

constexpr DWORD kBoxStyle = DS_MODALFRAME | WS_POPUP | WS_CAPTION | WS_SYSMENU;
constexpr DWORD kButton = BS_PUSHBUTTON | WS_TABSTOP | WS_VISIBLE;

const PF_DLGITEM kReplaceItems[] = {
    {"BUTTON", kButton | BS_DEFPUSHBUTTON, 0, 8, 50, 50, 14, 10, "はい(&Y)"},
    {"BUTTON", kButton, 0, 62, 50, 56, 14, 11, "すべて変更(&A)"},
    {"BUTTON", kButton, 0, 122, 50, 50, 14, 12, "いいえ(&N)"},
    {"BUTTON", kButton, 0, 176, 50, 44, 14, IDCANCEL, "ｷｬﾝｾﾙ"},
    {"STATIC", SS_LEFT | WS_GROUP | WS_VISIBLE, 0, 39, 8, 181, 32, 256, ""},
    {"STATIC", SS_ICON | WS_VISIBLE, 0, 7, 7, 20, 20, 257, ""},
};

const PF_DLGTEMPLATE kReplace =
    PF_DIALOG_TEMPLATE(kBoxStyle, 228, 70, "サムネイルの変更", 9, "ＭＳ Ｐゴシック", kReplaceItems);

const PF_RESOURCE_ENTRY kFolderResources[] = {
    PF_DIALOG_RESOURCE(MAKEINTRESOURCE(10044), kReplace),
};
PF_RESOURCE_TABLE(kFolderResources);

const PF_STRING_ENTRY kFolderStrings[] = {
    {10017, "ｻﾑﾈｲﾙ番号"},
    {10018, "には既にサムネイルが存在します。\nサムネイルを置き換えますか？"},
};
PF_STRING_TABLE(kFolderStrings);

}  // namespace
