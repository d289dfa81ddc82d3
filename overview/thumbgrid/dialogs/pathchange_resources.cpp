// Resources of the path change (10019), add method (10030) and add position (10049) dialogs.
#include <windows.h>

#include "platform/commctrl.h"

namespace {

// Lays out three small dialogs as constant data: the style constants feed the item arrays, each
// array feeds one template, and the table at the end ties each template to its resource number.
// The order of the items matters, because it sets the tab order, the radio groups and the edit
// that an up-down control attaches to.
constexpr DWORD kBoxStyle = DS_MODALFRAME | WS_POPUP | WS_CAPTION | WS_SYSMENU;
constexpr DWORD kButton = BS_PUSHBUTTON | WS_TABSTOP | WS_VISIBLE;
constexpr DWORD kDefault = BS_DEFPUSHBUTTON | WS_TABSTOP | WS_VISIBLE;
constexpr DWORD kLabel = SS_LEFT | WS_VISIBLE;
constexpr DWORD kEdit = ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP | WS_VISIBLE;
constexpr DWORD kGroup = BS_GROUPBOX | WS_VISIBLE;
constexpr DWORD kCheck = BS_AUTOCHECKBOX | WS_TABSTOP | WS_VISIBLE;
// WS_TABSTOP is left out here: the first button of each radio group adds it together with
// WS_GROUP, so Tab stops once per group and the arrow keys move inside it.
constexpr DWORD kRadio = BS_AUTORADIOBUTTON | WS_VISIBLE;
// UDS_AUTOBUDDY takes the control just before it as partner, so 263 must stay directly behind the
// edit 262 in both arrays that use it.
constexpr DWORD kUpDown =
    UDS_SETBUDDYINT | UDS_ALIGNRIGHT | UDS_AUTOBUDDY | UDS_ARROWKEYS | UDS_NOTHOUSANDS | WS_VISIBLE;

const PF_DLGITEM kPathItems[] = {
    {"SysListView32",
     LVS_REPORT | LVS_SINGLESEL | LVS_SHOWSELALWAYS | WS_BORDER | WS_TABSTOP | WS_VISIBLE, 0, 7, 7,
     306, 110, 256, "List1"},
    {"STATIC", kLabel, 0, 7, 126, 30, 8, -1, "ﾄﾞﾗｲﾌﾞ"},
    {"EDIT", kEdit | ES_UPPERCASE, 0, 40, 124, 16, 12, 260, ""},
    {"STATIC", kLabel, 0, 64, 126, 40, 8, -1, "ﾃﾞｨﾚｸﾄﾘｰ"},
    {"EDIT", kEdit, 0, 104, 124, 160, 12, 261, ""},
    {"BUTTON", kButton, 0, 268, 123, 45, 14, 262, "参照(&B)..."},
    {"BUTTON", kDefault, 0, 206, 146, 50, 14, IDOK, "OK"},
    {"BUTTON", kButton, 0, 263, 146, 50, 14, IDCANCEL, "ｷｬﾝｾﾙ"},
};

const PF_DLGITEM kPositionItems[] = {
    {"BUTTON", kGroup, 0, 7, 7, 150, 50, 301, "追加位置"},
    {"BUTTON", kCheck, 0, 15, 20, 130, 10, 260, "最後尾に追加する"},
    {"STATIC", kLabel, 0, 15, 38, 70, 8, 261, "ｻﾑﾈｲﾙ追加位置 :"},
    {"EDIT", kEdit, 0, 88, 36, 40, 12, 262, ""},
    {"msctls_updown32", kUpDown, 0, 128, 36, 10, 12, 263, ""},
    {"BUTTON", kDefault, 0, 165, 7, 50, 14, IDOK, "OK"},
    {"BUTTON", kButton, 0, 165, 24, 50, 14, IDCANCEL, "ｷｬﾝｾﾙ"},
};

// A WS_GROUP item opens a group that lasts until the next such item, and checking an automatic
// radio button clears the others in its group. So 256 and 257 exclude each other up to the check
// box 260, 270 to 272 form the second choice, 280 and 281 the third, and WS_GROUP on OK ends that
// one.
const PF_DLGITEM kMethodItems[] = {
    {"BUTTON", kGroup, 0, 7, 7, 150, 36, 300, "追加方法"},
    {"BUTTON", kRadio | WS_GROUP | WS_TABSTOP, 0, 15, 18, 130, 10, 256, "ﾌｧｲﾙを選択する"},
    {"BUTTON", kRadio, 0, 15, 29, 130, 10, 257, "ﾌｫﾙﾀﾞをｽｷｬﾝする"},
    {"BUTTON", kGroup, 0, 7, 47, 150, 50, 301, "追加位置"},
    {"BUTTON", kCheck | WS_GROUP, 0, 15, 60, 130, 10, 260, "最後尾に追加する"},
    {"STATIC", kLabel, 0, 15, 78, 70, 8, 261, "ｻﾑﾈｲﾙ追加位置 :"},
    {"EDIT", kEdit, 0, 88, 76, 40, 12, 262, ""},
    {"msctls_updown32", kUpDown, 0, 128, 76, 10, 12, 263, ""},
    {"BUTTON", kGroup, 0, 7, 101, 150, 47, 302, "重複チェック"},
    {"BUTTON", kRadio | WS_GROUP | WS_TABSTOP, 0, 15, 112, 130, 10, 270, "ﾌｧｲﾙ名"},
    {"BUTTON", kRadio, 0, 15, 123, 130, 10, 271, "ﾊﾟｽ名"},
    {"BUTTON", kRadio, 0, 15, 134, 130, 10, 272, "ﾁｪｯｸしない"},
    {"BUTTON", kGroup, 0, 7, 152, 150, 36, 303, "重複した時"},
    {"BUTTON", kRadio | WS_GROUP | WS_TABSTOP, 0, 15, 163, 130, 10, 280, "確認する"},
    {"BUTTON", kRadio, 0, 15, 174, 130, 10, 281, "確認しない"},
    {"BUTTON", kDefault | WS_GROUP, 0, 165, 7, 50, 14, IDOK, "OK"},
    {"BUTTON", kButton, 0, 165, 24, 50, 14, IDCANCEL, "ｷｬﾝｾﾙ"},
};

// The size keeps a margin of 7 units: the list ends at 7 + 306 = 313 of 320, the OK button at 146
// + 14 = 160 of 167.
const PF_DLGTEMPLATE kPathChange =
    PF_DIALOG_TEMPLATE(kBoxStyle, 320, 167, "ﾊﾟｽの変更", 9, "ＭＳ Ｐゴシック", kPathItems);
const PF_DLGTEMPLATE kAddPosition =
    PF_DIALOG_TEMPLATE(kBoxStyle, 222, 64, "ｻﾑﾈｲﾙの追加", 9, "ＭＳ Ｐゴシック", kPositionItems);
const PF_DLGTEMPLATE kAddMethod =
    PF_DIALOG_TEMPLATE(kBoxStyle, 222, 195, "ｻﾑﾈｲﾙの追加方法", 9, "ＭＳ Ｐゴシック", kMethodItems);

const PF_RESOURCE_ENTRY kPathChangeResources[] = {
    PF_DIALOG_RESOURCE(MAKEINTRESOURCE(10019), kPathChange),
    PF_DIALOG_RESOURCE(MAKEINTRESOURCE(10030), kAddMethod),
    PF_DIALOG_RESOURCE(MAKEINTRESOURCE(10049), kAddPosition),
};
PF_RESOURCE_TABLE(kPathChangeResources);

}  // namespace
