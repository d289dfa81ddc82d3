// Resources of the in-place editor and the cell question: the rename boxes' texts and dialog
// 10044 (is an occupied cell to be replaced?), shown through the custom form of kqMessageBox
// (icon control 257, text control 256; each button ends the box with its id).
#include <windows.h>

namespace {

constexpr DWORD kBoxStyle = DS_MODALFRAME | WS_POPUP | WS_CAPTION | WS_SYSMENU;
constexpr DWORD kButton = BS_PUSHBUTTON | WS_TABSTOP | WS_VISIBLE;

const PF_DLGITEM kReplaceCellItems[] = {
    {"BUTTON", kButton | BS_DEFPUSHBUTTON, 0, 8, 50, 50, 14, 10, "はい(&Y)"},
    {"BUTTON", kButton, 0, 62, 50, 56, 14, 11, "すべて変更(&A)"},
    {"BUTTON", kButton, 0, 122, 50, 50, 14, 12, "いいえ(&N)"},
    {"BUTTON", kButton, 0, 176, 50, 44, 14, IDCANCEL, "ｷｬﾝｾﾙ"},
    {"STATIC", SS_LEFT | WS_GROUP | WS_VISIBLE, 0, 39, 8, 181, 32, 256, ""},
    {"STATIC", SS_ICON | WS_VISIBLE, 0, 7, 7, 20, 20, 257, ""},
};

const PF_DLGTEMPLATE kReplaceCell = {kBoxStyle,
                                     0,
                                     0,
                                     0,
                                     228,
                                     70,
                                     nullptr,
                                     nullptr,
                                     "サムネイルの変更",
                                     9,
                                     "ＭＳ Ｐゴシック",
                                     kReplaceCellItems,
                                     PF_DLGITEM_COUNT(kReplaceCellItems)};

const PF_RESOURCE_ENTRY kEditorResources[] = {
    PF_DIALOG_RESOURCE(MAKEINTRESOURCE(10044), kReplaceCell),
};
PF_RESOURCE_TABLE(kEditorResources);

const PF_STRING_ENTRY kEditorStrings[] = {
    {10033, "ファイル名が未入力です。"},
    {10034, "ファイル名が大き過ぎます。"},
    {10115, "ファイル名の変更"},
};
PF_STRING_TABLE(kEditorStrings);

}  // namespace
