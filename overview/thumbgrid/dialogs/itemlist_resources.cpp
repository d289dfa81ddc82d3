// Resources of the thumbnail list dialog (10023) and its customise dialog (10024).
#include <windows.h>

#include "platform/commctrl.h"

namespace {

// Of these three shared styles only the label lacks WS_TABSTOP, so the Tab key passes over the
// static text.
constexpr DWORD kButton = BS_PUSHBUTTON | WS_TABSTOP | WS_VISIBLE;
constexpr DWORD kLabel = SS_LEFT | WS_VISIBLE;
constexpr DWORD kCheck = BS_AUTOCHECKBOX | WS_TABSTOP | WS_VISIBLE;

// Positions and sizes are in dialog units. The list ends at 7 + 330 = 337, six units before the
// button column at 343, which ends at 403, seven short of the template's 410. SS_NOPREFIX on 300
// keeps an ampersand visible in its text, and LVS_SHOWSELALWAYS keeps the selection drawn while a
// button has the focus.
const PF_DLGITEM kListItems[] = {
    {"STATIC", kLabel, 0, 7, 9, 40, 8, -1, "ｱﾙﾊﾞﾑ名 :"},
    {"STATIC", kLabel | SS_NOPREFIX, 0, 50, 9, 200, 8, 300, ""},
    {"SysListView32", LVS_REPORT | LVS_SHOWSELALWAYS | WS_BORDER | WS_TABSTOP | WS_VISIBLE, 0, 7,
     22, 330, 150, 256, "List1"},
    {"STATIC", kLabel, 0, 7, 179, 50, 8, 301, "ｻﾑﾈｲﾙ番号 :"},
    {"STATIC", kLabel, 0, 60, 179, 40, 8, 302, ""},
    {"STATIC", kLabel, 0, 110, 179, 35, 8, 303, "選択数 :"},
    {"STATIC", kLabel, 0, 148, 179, 40, 8, 304, ""},
    {"BUTTON", kButton, 0, 343, 22, 60, 14, 10, "ｶｽﾀﾏｲｽﾞ..."},
    {"BUTTON", kButton, 0, 343, 40, 60, 14, 11, "ﾌﾟﾛﾊﾟﾃｨ..."},
    {"BUTTON", kButton, 0, 343, 176, 60, 14, IDCANCEL, "閉じる"},
};

// The check box ids 256 to 271 run down two columns of eight, so y is 22 + 12 * ((id - 256) % 8):
// id 267 gives 22 + 36 = 58. WS_GROUP on 256 and on OK keeps the arrow keys within the check
// boxes.
const PF_DLGITEM kCustomiseItems[] = {
    {"STATIC", kLabel, 0, 7, 7, 200, 8, -1, "ﾍｯﾀﾞｰに表示するｻﾌﾞ項目を選択して下さい。"},
    {"BUTTON", kCheck | WS_GROUP, 0, 12, 22, 70, 10, 256, "ﾊﾟｽ名"},
    {"BUTTON", kCheck, 0, 12, 34, 70, 10, 257, "ﾀｲﾄﾙ"},
    {"BUTTON", kCheck, 0, 12, 46, 70, 10, 258, "ﾘﾝｸ"},
    {"BUTTON", kCheck, 0, 12, 58, 70, 10, 259, "ｲﾒｰｼﾞ番号"},
    {"BUTTON", kCheck, 0, 12, 70, 70, 10, 260, "ｲﾒｰｼﾞ形式"},
    {"BUTTON", kCheck, 0, 12, 82, 70, 10, 261, "色数"},
    {"BUTTON", kCheck, 0, 12, 94, 70, 10, 262, "更新日時"},
    {"BUTTON", kCheck, 0, 12, 106, 70, 10, 263, "作成日時"},
    {"BUTTON", kCheck, 0, 90, 22, 70, 10, 264, "撮影者"},
    {"BUTTON", kCheck, 0, 90, 34, 70, 10, 265, "撮影場所"},
    {"BUTTON", kCheck, 0, 90, 46, 70, 10, 266, "撮影日時"},
    {"BUTTON", kCheck, 0, 90, 58, 70, 10, 267, "ｷｰﾜｰﾄﾞ1"},
    {"BUTTON", kCheck, 0, 90, 70, 70, 10, 268, "ｷｰﾜｰﾄﾞ2"},
    {"BUTTON", kCheck, 0, 90, 82, 70, 10, 269, "ｷｰﾜｰﾄﾞ3"},
    {"BUTTON", kCheck, 0, 90, 94, 70, 10, 270, "ｷｰﾜｰﾄﾞ4"},
    {"BUTTON", kCheck, 0, 90, 106, 70, 10, 271, "ｷｰﾜｰﾄﾞ5"},
    {"BUTTON", BS_DEFPUSHBUTTON | WS_TABSTOP | WS_VISIBLE | WS_GROUP, 0, 170, 22, 50, 14, IDOK,
     "OK"},
    {"BUTTON", kButton, 0, 170, 40, 50, 14, IDCANCEL, "ｷｬﾝｾﾙ"},
};

// Dialog units follow the font, so another face or size rescales every control above.
const PF_DLGTEMPLATE kItemList =
    PF_DIALOG_TEMPLATE(WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_VISIBLE, 410, 197,
                       "ｻﾑﾈｲﾙ一覧", 9, "ＭＳ Ｐゴシック", kListItems);
// This frame is fixed and lacks WS_VISIBLE: a modal call shows the dialog anyway, a modeless one
// would need ShowWindow.
const PF_DLGTEMPLATE kCustomise =
    PF_DIALOG_TEMPLATE(DS_MODALFRAME | WS_POPUP | WS_CAPTION | WS_SYSMENU, 227, 123, "ｶｽﾀﾏｲｽﾞ", 9,
                       "ＭＳ Ｐゴシック", kCustomiseItems);

const PF_RESOURCE_ENTRY kItemListResources[] = {
    PF_DIALOG_RESOURCE(MAKEINTRESOURCE(10023), kItemList),
    PF_DIALOG_RESOURCE(MAKEINTRESOURCE(10024), kCustomise),
};
PF_RESOURCE_TABLE(kItemListResources);

}  // namespace
