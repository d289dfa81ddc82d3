// Resources of the commands: the delete question (dialog 10001) and the duplicate-name
// question (dialog 10005), both shown through the custom form of kqMessageBox (icon control
// 257, text control 256; each button ends the box with its id).
#include <windows.h>

namespace {

constexpr DWORD kBoxStyle = DS_MODALFRAME | WS_POPUP | WS_CAPTION | WS_SYSMENU;
constexpr DWORD kButton = BS_PUSHBUTTON | WS_TABSTOP | WS_VISIBLE;
constexpr DWORD kText = SS_LEFT | WS_GROUP | WS_VISIBLE;
constexpr DWORD kIcon = SS_ICON | WS_VISIBLE;

const PF_DLGITEM kDeleteItems[] = {
    {"BUTTON", kButton | BS_DEFPUSHBUTTON, 0, 20, 50, 72, 14, 10, "サムネイルのみ削除"},
    {"BUTTON", kButton, 0, 96, 50, 72, 14, 11, "画像ファイルも削除"},
    {"BUTTON", kButton, 0, 172, 50, 44, 14, IDCANCEL, "ｷｬﾝｾﾙ"},
    {"STATIC", kText, 0, 39, 8, 177, 32, 256, ""},
    {"STATIC", kIcon, 0, 7, 7, 20, 20, 257, ""},
};
const PF_DLGITEM kDuplicateItems[] = {
    {"BUTTON", kButton | BS_DEFPUSHBUTTON, 0, 8, 50, 50, 14, 10, "はい(&Y)"},
    {"BUTTON", kButton, 0, 62, 50, 56, 14, 11, "すべて追加(&A)"},
    {"BUTTON", kButton, 0, 122, 50, 50, 14, 12, "いいえ(&N)"},
    {"BUTTON", kButton, 0, 176, 50, 44, 14, IDCANCEL, "ｷｬﾝｾﾙ"},
    {"STATIC", kText, 0, 39, 8, 181, 32, 256, ""},
    {"STATIC", kIcon, 0, 7, 7, 20, 20, 257, ""},
};

const PF_DLGTEMPLATE kDelete = PF_DIALOG_TEMPLATE(kBoxStyle, 224, 70, "サムネイル削除の確認", 9,
                                                  "ＭＳ Ｐゴシック", kDeleteItems);
const PF_DLGTEMPLATE kDuplicate = PF_DIALOG_TEMPLATE(kBoxStyle, 228, 70, "ファイル名の重複", 9,
                                                     "ＭＳ Ｐゴシック", kDuplicateItems);

const PF_RESOURCE_ENTRY kCommandResources[] = {
    PF_DIALOG_RESOURCE(MAKEINTRESOURCE(10001), kDelete),
    PF_DIALOG_RESOURCE(MAKEINTRESOURCE(10005), kDuplicate),
};
PF_RESOURCE_TABLE(kCommandResources);

}  // namespace
