// The file pick dialog's templates: adding thumbnails with an insert position (10042),
// changing thumbnails (10043) and loading camera files with copy options (10034); the
// wildcard dialog (10045) and the status bar's texts.
#include <windows.h>

#include "platform/commctrl.h"

namespace {

// There is no WS_VISIBLE here, so a dialog created modeless from these templates stays unseen
// until something shows it; a modal one is shown by the dialog manager anyway.
constexpr DWORD kBoxStyle = DS_MODALFRAME | WS_POPUP | WS_CAPTION | WS_SYSMENU;
constexpr DWORD kText = SS_LEFT | WS_VISIBLE;
// The same bits as kText; the separate name marks the empty statics 14145, 257 and 256, which
// carry only a place, a size and an id.
constexpr DWORD kPlaceholder = SS_LEFT | WS_VISIBLE;
constexpr DWORD kCombo = CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP | WS_VISIBLE;
constexpr DWORD kButton = BS_PUSHBUTTON | WS_TABSTOP | WS_VISIBLE;
constexpr DWORD kCheck = BS_AUTOCHECKBOX | WS_TABSTOP | WS_VISIBLE;
constexpr DWORD kGroup = BS_GROUPBOX | WS_VISIBLE;
constexpr DWORD kEdit = ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP | WS_VISIBLE;
// UDS_AUTOBUDDY takes the window just before the up-down in z-order as its buddy, so its row must
// directly follow the edit field's. UDS_SETBUDDYINT writes the position into that field, and
// UDS_NOTHOUSANDS keeps it pure digits: 1000, not 1,000.
constexpr DWORD kUpDown =
    UDS_SETBUDDYINT | UDS_ALIGNRIGHT | UDS_AUTOBUDDY | UDS_ARROWKEYS | UDS_NOTHOUSANDS | WS_VISIBLE;
// WS_GROUP and WS_TABSTOP are left out because only the first button of a radio group carries
// them.
constexpr DWORD kRadio = BS_AUTORADIOBUTTON | WS_VISIBLE;
constexpr char kFont[] = "ＭＳ Ｐゴシック";

// The parts every template has: the folder tree, the grid with its toolbar, the type list,
// the wildcard and the buttons. `folderLabel` names the tree.
#define FILEPICK_COMMON_ITEMS(folderLabel)                                       \
  {"STATIC", kText, 0, 6, 4, 120, 8, 300, folderLabel},                          \
      {"STATIC", kPlaceholder, 0, 6, 14, 120, 166, 14145, ""},                   \
      {"STATIC", kText, 0, 132, 4, 200, 8, 14146, "ﾌｧｲﾙを選択して下さい。"},     \
      {"STATIC", kPlaceholder, 0, 132, 14, 262, 14, 257, ""},                    \
      {"STATIC", kPlaceholder, 0, 132, 30, 262, 150, 256, ""},                   \
      {"COMBOBOX", kCombo, 0, 6, 186, 120, 12, 270, ""},                         \
      {"STATIC", kText, 0, 132, 188, 150, 8, 305, "[ﾜｲﾙﾄﾞｶｰﾄﾞ:*.*]"}, {          \
    "BUTTON", kButton, 0, 334, 185, 60, 14, 10, "ﾜｲﾙﾄﾞｶｰﾄﾞ..." \
  }

// Row order is both tab order and z-order. Up-down 283 has to stay right after edit 282, and its x
// of 124 is the edit's right edge, 84 + 40.
const PF_DLGITEM kAddItems[] = {
    FILEPICK_COMMON_ITEMS("ﾌｧｲﾙのﾌｫﾙﾀﾞ:"),
    {"BUTTON", kGroup, 0, 6, 204, 200, 38, 310, "ｻﾑﾈｲﾙの登録位置"},
    {"BUTTON", kCheck, 0, 12, 215, 120, 10, 280, "最後尾に追加登録する"},
    {"STATIC", kText, 0, 12, 228, 70, 8, 281, "ｻﾑﾈｲﾙ登録位置 :"},
    {"EDIT", kEdit | ES_NUMBER, 0, 84, 226, 40, 12, 282, ""},
    {UPDOWN_CLASSA, kUpDown, 0, 124, 226, 10, 12, 283, ""},
    {"BUTTON", kButton | BS_DEFPUSHBUTTON | WS_GROUP, 0, 290, 224, 50, 14, 1, "OK"},
    {"BUTTON", kButton, 0, 344, 224, 50, 14, 2, "ｷｬﾝｾﾙ"},
};

// With no extra options the buttons sit at y 206 instead of 224, and the template is lower by the
// same 18 units: 244 against 262.
const PF_DLGITEM kChangeItems[] = {
    FILEPICK_COMMON_ITEMS("ﾌｧｲﾙのﾌｫﾙﾀﾞ:"),
    {"BUTTON", kButton | BS_DEFPUSHBUTTON | WS_GROUP, 0, 290, 206, 50, 14, 1, "OK"},
    {"BUTTON", kButton, 0, 344, 206, 50, 14, 2, "ｷｬﾝｾﾙ"},
};

// WS_GROUP on radio 263 opens the group and the one on OK closes it, so 263 and 264 clear each
// other. Icon static 303 has a null text and so names no icon; it shows one only once it is set at
// run time.
const PF_DLGITEM kCameraItems[] = {
    FILEPICK_COMMON_ITEMS("ﾃﾞｼﾞｶﾒﾌｧｲﾙのﾌｫﾙﾀﾞ:"),
    {"BUTTON", kCheck, 0, 6, 204, 250, 10, 260, "ﾌｧｲﾙをﾃﾞｨｽｸにｺﾋﾟｰしてからｻﾑﾈｲﾙ登録する"},
    {"STATIC", kText, 0, 12, 218, 80, 8, 301, "ﾌｧｲﾙのｺﾋﾟｰ先のﾌｫﾙﾀﾞ:"},
    {"EDIT", kEdit, 0, 94, 216, 150, 12, 261, ""},
    {"BUTTON", kButton, 0, 248, 215, 46, 14, 262, "参照(&B)..."},
    {"BUTTON", kGroup, 0, 12, 232, 190, 34, 302, "ｺﾋﾟｰ先のﾌｧｲﾙ名 :"},
    {"BUTTON", kRadio | WS_GROUP | WS_TABSTOP, 0, 18, 242, 180, 10, 263,
     "ﾌｧｲﾙの作成日時から自動的に作成"},
    {"BUTTON", kRadio, 0, 18, 254, 180, 10, 264, "ｵﾘｼﾞﾅﾙと同じﾌｧｲﾙ名にする"},
    {"STATIC", SS_ICON | WS_VISIBLE, 0, 208, 234, 20, 20, 303, nullptr},
    {"STATIC", kText, 0, 230, 234, 164, 28, 304,
     "ｽﾏｰﾄﾒﾃﾞｨｱ等のﾒﾓﾘｰｶｰﾄﾞの場合は、ﾃﾞｨｽｸにｺﾋﾟｰしてからｻﾑﾈｲﾙ追加することをお勧めします。"},
    {"BUTTON", kButton | BS_DEFPUSHBUTTON | WS_GROUP, 0, 290, 270, 50, 14, 1, "OK"},
    {"BUTTON", kButton, 0, 344, 270, 50, 14, 2, "ｷｬﾝｾﾙ"},
};

#undef FILEPICK_COMMON_ITEMS

// Ids count only within one dialog: 256 is the edit field here but a static in the pick templates.
// The label has id -1 because it needs no lookup.
const PF_DLGITEM kWildcardItems[] = {
    {"STATIC", kText, 0, 8, 8, 160, 8, -1, "ﾜｲﾙﾄﾞｶｰﾄﾞを入力して下さい。"},
    {"EDIT", kEdit, 0, 8, 20, 160, 12, 256, ""},
    {"BUTTON", kButton | BS_DEFPUSHBUTTON | WS_GROUP, 0, 176, 6, 50, 14, 1, "OK"},
    {"BUTTON", kButton, 0, 176, 24, 50, 14, 2, "ｷｬﾝｾﾙ"},
};

// The pick templates are hidden: their controls are copied into the folder browser.
const PF_DLGTEMPLATE kAdd =
    PF_DIALOG_TEMPLATE(kBoxStyle, 400, 262, "ｻﾑﾈｲﾙの追加", 9, kFont, kAddItems);
const PF_DLGTEMPLATE kChange =
    PF_DIALOG_TEMPLATE(kBoxStyle, 400, 244, "ｻﾑﾈｲﾙの変更", 9, kFont, kChangeItems);
const PF_DLGTEMPLATE kCamera =
    PF_DIALOG_TEMPLATE(kBoxStyle, 400, 306, "ﾃﾞｼﾞｶﾒﾌｧｲﾙの読み込み", 9, kFont, kCameraItems);
// The width follows from the buttons: 176 + 50 leaves a margin of 8 in 234, equal to the left
// margin.
const PF_DLGTEMPLATE kWildcard =
    PF_DIALOG_TEMPLATE(kBoxStyle, 234, 44, "ﾜｲﾙﾄﾞｶｰﾄﾞの変更", 9, kFont, kWildcardItems);

const PF_RESOURCE_ENTRY kFilePickResources[] = {
    PF_DIALOG_RESOURCE(MAKEINTRESOURCE(10042), kAdd),
    PF_DIALOG_RESOURCE(MAKEINTRESOURCE(10043), kChange),
    PF_DIALOG_RESOURCE(MAKEINTRESOURCE(10034), kCamera),
    PF_DIALOG_RESOURCE(MAKEINTRESOURCE(10045), kWildcard),
};
PF_RESOURCE_TABLE(kFilePickResources);

// Several texts are fragments to be joined with a value: 10077, 10078 and 10117 end in a colon and
// go before it, while 10079 is worded to follow a number. A new wording must keep that side.
const PF_STRING_ENTRY kFilePickStrings[] = {
    {10075, "ﾚﾃﾞｨ"},    {10076, "ｻﾑﾈｲﾙの作成中..."},         {10077, "ﾌｧｲﾙ数:"},
    {10078, "選択数:"}, {10079, "個のﾌｧｲﾙが検索されました"}, {10117, "フォルダ作成エラー: "},
};
PF_STRING_TABLE(kFilePickStrings);

}  // namespace
