// The album shelf's resources: the list's context menu, the drop menu and the two settings
// dialogs.
#include <windows.h>

#include "shelf.h"

namespace {

// Lays out the shelf's two context menus and two dialogs as constant tables and passes them to the
// resource macros under the ids of shelf.h. A menu is a flat list in which MF_END closes a level:
// the first row is the only top-level popup and the rows after it are its items. Both dialogs give
// the folder list and its three buttons the same ids (256, 10, 11, 12), so code that finds these
// controls by id fits either one.
const PF_MENU_ITEM kListMenu[] = {
    {MF_POPUP | MF_END, 0, "クリック"},
    {MF_STRING, 1004, "ｱﾙﾊﾞﾑを開く(&O)"},
    {MF_SEPARATOR, 0, nullptr},
    {MF_STRING, IDC_SHELF_FOLDERS, "ｱﾙﾊﾞﾑ一覧のﾊﾟｽを変更(&F)..."},
    {MF_STRING, IDC_SHELF_RELOAD, "ｱﾙﾊﾞﾑ一覧を最新に更新(&U)"},
    {MF_SEPARATOR, 0, nullptr},
    {MF_STRING, IDC_SHELF_PASTE, "ﾌｧｲﾙの貼り付け(&P)"},
    {MF_STRING, IDC_SHELF_DELETE, "ｱﾙﾊﾞﾑの削除(&D)"},
    {MF_SEPARATOR, 0, nullptr},
    {MF_STRING | MF_END, 65535, "ｷｬﾝｾﾙ"},
};

const PF_MENU_ITEM kDropMenu[] = {
    {MF_POPUP | MF_END, 0, "ドラッグ&ドロップ"},
    {MF_STRING, IDC_SHELF_DROPSELECTED, "選択ｱﾙﾊﾞﾑに追加(&S)"},
    {MF_STRING, IDC_SHELF_DROPNEW, "新規ｱﾙﾊﾞﾑに追加(&N)"},
    {MF_SEPARATOR, 0, nullptr},
    {MF_STRING | MF_END, 65535, "ｷｬﾝｾﾙ"},
};

constexpr DWORD kButton = BS_PUSHBUTTON | WS_TABSTOP | WS_VISIBLE;
constexpr DWORD kList = LBS_NOTIFY | WS_VSCROLL | WS_BORDER | WS_TABSTOP | WS_VISIBLE;
// DS_SETFONT makes the dialog manager read a font size and name from the template, so it must stay
// as long as the templates below give a font.
constexpr DWORD kDialog = DS_MODALFRAME | DS_SETFONT | WS_POPUP | WS_CAPTION | WS_SYSMENU;

// Positions are dialog units. The button column ends at 214 + 70 = 284 and the last row at 104 +
// 14 = 118, which leaves a margin of 7 in the 291 by 125 dialog.
const PF_DLGITEM kFolderItems[] = {
    {"kqListBox", kList, 0, 7, 7, 200, 90, 256, ""},
    {"BUTTON", kButton, 0, 214, 7, 70, 14, 10, "ﾘｽﾄに追加..."},
    {"BUTTON", kButton, 0, 214, 25, 70, 14, 11, "ﾘｽﾄから削除"},
    {"BUTTON", kButton, 0, 214, 43, 70, 14, 12, "ﾃﾞﾌｫﾙﾄ"},
    {"BUTTON", kButton | BS_DEFPUSHBUTTON, 0, 160, 104, 60, 14, IDOK, "OK"},
    {"BUTTON", kButton, 0, 224, 104, 60, 14, IDCANCEL, "ｷｬﾝｾﾙ"},
};
const PF_DLGTEMPLATE kFolders =
    PF_DIALOG_TEMPLATE(kDialog, 291, 125, "ﾌｫﾙﾀﾞの一覧", 9, "ＭＳ Ｐゴシック", kFolderItems);

// The kq window classes must be registered before the dialog is created, or its creation fails.
// The group boxes stack at 4-104, 108-192 and 196-280, so a taller one moves all rows below it and
// the height of 307.
const PF_DLGITEM kSettingsItems[] = {
    {"BUTTON", BS_GROUPBOX | WS_VISIBLE, 0, 7, 4, 284, 100, -1, "一覧に表示するｱﾙﾊﾞﾑのﾌｫﾙﾀﾞ"},
    {"kqListBox", kList, 0, 14, 16, 196, 82, 256, ""},
    {"BUTTON", kButton, 0, 216, 16, 70, 14, 10, "ﾘｽﾄに追加..."},
    {"BUTTON", kButton, 0, 216, 34, 70, 14, 11, "ﾘｽﾄから削除"},
    {"BUTTON", kButton, 0, 216, 52, 70, 14, 12, "ﾃﾞﾌｫﾙﾄ"},
    {"BUTTON", BS_GROUPBOX | WS_VISIBLE, 0, 7, 108, 284, 84, -1, "ﾃﾞｻﾞｲﾝﾃｰﾏ"},
    {"kqListBox", kList, 0, 14, 120, 130, 66, 270, ""},
    {"kqImageOverView", WS_BORDER | WS_VISIBLE, 0, 152, 120, 132, 66, 271, ""},
    {"BUTTON", BS_GROUPBOX | WS_VISIBLE, 0, 7, 196, 284, 84, -1, "ｱﾙﾊﾞﾑ形式のﾌｫｰﾑ"},
    {"kqImageOverView", WS_BORDER | WS_VISIBLE | WS_TABSTOP, 0, 14, 208, 270, 66, 260, ""},
    {"BUTTON", kButton | BS_DEFPUSHBUTTON, 0, 166, 286, 60, 14, IDOK, "OK"},
    {"BUTTON", kButton, 0, 231, 286, 60, 14, IDCANCEL, "ｷｬﾝｾﾙ"},
};
const PF_DLGTEMPLATE kSettings =
    PF_DIALOG_TEMPLATE(kDialog, 298, 307, "環境設定", 9, "ＭＳ Ｐゴシック", kSettingsItems);

// Menus and dialogs both use the numbers 256 and 257; the resource type keeps them apart.
const PF_RESOURCE_ENTRY kResources[] = {
    PF_MENU_RESOURCE(MAKEINTRESOURCE(IDR_SHELF_LISTMENU), kListMenu),
    PF_MENU_RESOURCE(MAKEINTRESOURCE(IDR_SHELF_DROPMENU), kDropMenu),
    PF_DIALOG_RESOURCE(MAKEINTRESOURCE(IDD_SHELF_FOLDERS), kFolders),
    PF_DIALOG_RESOURCE(MAKEINTRESOURCE(IDD_SHELF_SETTINGS), kSettings),
};

PF_RESOURCE_TABLE(kResources);

// The name of the screen saver the shelf makes: a copy of the album program, whose name it is.
const PF_STRING_ENTRY kStrings[] = {{1, "Pictavo"}};
PF_STRING_TABLE(kStrings);

}  // namespace
