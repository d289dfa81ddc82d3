// The thumbnail export (10020), thumbnail size (10021) and filter (10025) dialogs and their
// texts.
#include <windows.h>

#include "platform/commctrl.h"

namespace {

// Each dialog is a table of controls, wrapped into a template that adds style, size, title and
// font, and listed with its numeric id in one resource table next to a small string table. The
// styles shared by the controls come first because the item tables are built from them, as the
// templates are built from the items. Dialog code reaches a control by the id in its row, so ids
// must stay in step with that code.
constexpr DWORD kBoxStyle = DS_MODALFRAME | WS_POPUP | WS_CAPTION | WS_SYSMENU;
constexpr DWORD kLabel = SS_LEFT | WS_VISIBLE;
constexpr DWORD kEdit = ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP | WS_VISIBLE;
constexpr DWORD kNumber = kEdit | ES_NUMBER;
// UDS_AUTOBUDDY takes the control created just before as the buddy, so an up-down row must
// directly follow its edit row.
constexpr DWORD kUpDown =
    UDS_SETBUDDYINT | UDS_ALIGNRIGHT | UDS_AUTOBUDDY | UDS_ARROWKEYS | WS_VISIBLE;
// For a drop-down list the height in a row includes the opened list, hence 60 or 120 units.
constexpr DWORD kCombo = CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP | WS_VISIBLE;
constexpr DWORD kGroup = BS_GROUPBOX | WS_VISIBLE;
constexpr DWORD kButton = BS_PUSHBUTTON | WS_TABSTOP | WS_VISIBLE;
constexpr DWORD kDefault = BS_DEFPUSHBUTTON | WS_TABSTOP | WS_VISIBLE;
constexpr DWORD kList = LBS_NOTIFY | WS_VSCROLL | WS_BORDER | WS_TABSTOP | WS_VISIBLE;

// The digit-count label has its own id, 263, while the other labels share -1 and cannot be told
// apart by id.
const PF_DLGITEM kExportItems[] = {
    {"STATIC", kLabel, 0, 8, 6, 240, 10, -1, "保存先ﾌｧｲﾙのﾊﾟｽ､ ﾌﾟﾚﾌｨｯｸｽ を入力して下さい。"},
    {"STATIC", kLabel, 0, 8, 22, 48, 10, -1, "ﾌｧｲﾙﾊﾟｽ :"},
    {"EDIT", kEdit, 0, 58, 20, 170, 12, 256, ""},
    {"BUTTON", kButton, 0, 232, 19, 40, 14, 300, "変更..."},
    {"STATIC", kLabel, 0, 8, 40, 48, 10, -1, "ｲﾒｰｼﾞ形式 :"},
    {"COMBOBOX", kCombo, 0, 58, 38, 120, 120, 258, ""},
    {"BUTTON", kGroup, 0, 6, 56, 268, 88, -1, "ﾌｧｲﾙ名"},
    {"STATIC", kLabel, 0, 14, 70, 44, 10, -1, "ﾌﾟﾚﾌｨｯｸｽ :"},
    {"EDIT", kEdit, 0, 60, 68, 100, 12, 257, ""},
    {"STATIC", kLabel, 0, 14, 86, 44, 10, -1, "ｼﾘｱﾙ№  :"},
    {"COMBOBOX", kCombo, 0, 60, 84, 70, 60, 260, ""},
    {"STATIC", kLabel, 0, 140, 86, 28, 10, -1, "ﾍﾞｰｽ :"},
    {"EDIT", kNumber, 0, 170, 84, 50, 12, 261, ""},
    {"COMBOBOX", kCombo, 0, 60, 102, 90, 60, 262, ""},
    {"STATIC", kLabel, 0, 160, 104, 28, 10, 263, "桁数 :"},
    {"EDIT", kNumber, 0, 190, 102, 24, 12, 264, ""},
    {"msctls_updown32", kUpDown, 0, 214, 102, 10, 12, 364, ""},
    {"STATIC", kLabel, 0, 14, 120, 250, 10, -1, "(ﾌｧｲﾙ名は、ﾌﾟﾚﾌｨｯｸｽ+ｼﾘｱﾙ№になります。)"},
    {"STATIC", kLabel, 0, 8, 150, 266, 20, -1,
     "ｼﾙｱﾙ№は、ﾍﾞｰｽで指定された値から開始します。\n桁数は、ｼﾘｱﾙ№が指定桁数より大きい場合には、"
     "適用されません。"},
    {"BUTTON", kDefault, 0, 160, 176, 54, 14, 1, "保存"},
    {"BUTTON", kButton, 0, 220, 176, 54, 14, 2, "ｷｬﾝｾﾙ"},
};

// Up-down 356 follows edit 256 and 357 follows 257, placed at x 92, the edit's right edge (56 +
// 36).
const PF_DLGITEM kSizeItems[] = {
    {"BUTTON", kGroup, 0, 6, 4, 130, 52, -1, "ｻﾑﾈｲﾙのｲﾒｰｼﾞｻｲｽﾞ"},
    {"STATIC", kLabel, 0, 14, 20, 40, 10, -1, "横ｻｲｽﾞ:"},
    {"EDIT", kNumber, 0, 56, 18, 36, 12, 256, ""},
    {"msctls_updown32", kUpDown, 0, 92, 18, 10, 12, 356, ""},
    {"STATIC", kLabel, 0, 106, 20, 26, 10, -1, "ﾋﾟｸｾﾙ"},
    {"STATIC", kLabel, 0, 14, 38, 40, 10, -1, "縦ｻｲｽﾞ:"},
    {"EDIT", kNumber, 0, 56, 36, 36, 12, 257, ""},
    {"msctls_updown32", kUpDown, 0, 92, 36, 10, 12, 357, ""},
    {"STATIC", kLabel, 0, 106, 38, 26, 10, -1, "ﾋﾟｸｾﾙ"},
    {"BUTTON", kButton, 0, 6, 62, 80, 14, 10, "前景ｻｲｽﾞを適用"},
    {"BUTTON", kDefault, 0, 144, 8, 50, 14, 1, "&OK"},
    {"BUTTON", kButton, 0, 144, 26, 50, 14, 2, "ｷｬﾝｾﾙ"},
};

// The two kq classes must be registered before this dialog is created, or its creation fails.
const PF_DLGITEM kFilterItems[] = {
    {"STATIC", kLabel, 0, 8, 6, 140, 10, -1, "ﾌｨﾙﾀｰ効果を選択して下さい。"},
    {"kqListBox", kList, 0, 8, 20, 100, 120, 256, ""},
    {"kqImageOverView", WS_VISIBLE | WS_BORDER, 0, 116, 20, 100, 100, 300, ""},
    {"STATIC", kLabel, 0, 8, 148, 60, 10, -1, "ﾃﾞﾌｫﾙﾄﾌｨﾙﾀｰ :"},
    {"COMBOBOX", kCombo, 0, 70, 146, 100, 120, 258, ""},
    {"BUTTON", kDefault, 0, 226, 8, 50, 14, 1, "OK"},
    {"BUTTON", kButton, 0, 226, 26, 50, 14, 2, "ｷｬﾝｾﾙ"},
};

// Sizes are dialog units: the lowest buttons end at 176 + 14 = 190, inside the height of 196.
const PF_DLGTEMPLATE kExport =
    PF_DIALOG_TEMPLATE(kBoxStyle, 280, 196, "ｻﾑﾈｲﾙの保存", 9, "ＭＳ Ｐゴシック", kExportItems);
const PF_DLGTEMPLATE kSize =
    PF_DIALOG_TEMPLATE(kBoxStyle, 200, 82, "ｻﾑﾈｲﾙｻｲｽﾞの変更", 9, "ＭＳ Ｐゴシック", kSizeItems);
const PF_DLGTEMPLATE kFilter =
    PF_DIALOG_TEMPLATE(kBoxStyle, 282, 166, "ﾌｨﾙﾀｰ", 9, "ＭＳ Ｐゴシック", kFilterItems);

const PF_RESOURCE_ENTRY kExportResources[] = {
    PF_DIALOG_RESOURCE(MAKEINTRESOURCE(10020), kExport),
    PF_DIALOG_RESOURCE(MAKEINTRESOURCE(10021), kSize),
    PF_DIALOG_RESOURCE(MAKEINTRESOURCE(10025), kFilter),
};
PF_RESOURCE_TABLE(kExportResources);

// CopyFolderReady in filepick.cpp appends the folder's path directly to this text, so the colon
// and blank at its end are needed.
const PF_STRING_ENTRY kExportStrings[] = {{10117, "フォルダ作成エラー: "}};
PF_STRING_TABLE(kExportStrings);

}  // namespace
