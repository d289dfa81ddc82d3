// Resources of the grid window: the deletion questions of rows (10100), columns (10101) and
// cells (10102), shown through the custom form of kqMessageBox (icon control 257, text control
// 256; each button ends the box with its id), the size dialogs (10103-10105), the insert
// dialogs (10106, 10107) and the texts of its commands.
#include <windows.h>

#include "platform/commctrl.h"

namespace {

// Holds the dialog templates and texts of the grid commands as constant tables, without logic of
// its own. Control arrays are combined with a caption and a size into templates, and templates and
// strings are then listed under the numbers by which the commands ask for them. The control ids,
// and even the absence of a control, are a contract with the dialog procedures in griddialogs.cpp;
// the ids are written out in both places, so they have to be changed together.
constexpr DWORD kBoxStyle = DS_MODALFRAME | WS_POPUP | WS_CAPTION | WS_SYSMENU;
constexpr DWORD kButton = BS_PUSHBUTTON | WS_TABSTOP | WS_VISIBLE;
constexpr DWORD kDefault = BS_DEFPUSHBUTTON | WS_TABSTOP | WS_VISIBLE;
// WS_GROUP ends the group of buttons listed before the text, so the arrow keys move among the
// buttons only.
constexpr DWORD kText = SS_LEFT | WS_GROUP | WS_VISIBLE;
constexpr DWORD kIcon = SS_ICON | WS_VISIBLE;
constexpr DWORD kLabel = SS_LEFT | WS_VISIBLE;
// Without ES_NUMBER the edits accept any character; TypedNumber sorts out what is not a digit.
constexpr DWORD kEdit = ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP | WS_VISIBLE;
constexpr DWORD kCheck = BS_AUTOCHECKBOX | WS_TABSTOP | WS_VISIBLE;
// UDS_AUTOBUDDY pairs a spin control with the control created just before it, so each one must
// directly follow its edit in the arrays. UDS_SETBUDDYINT writes the number into that edit, whose
// change notification updates the request. UDS_NOTHOUSANDS matters because TypedNumber stops at a
// separator and would read "1,000" as 1.
constexpr DWORD kUpDown =
    UDS_SETBUDDYINT | UDS_ALIGNRIGHT | UDS_AUTOBUDDY | UDS_ARROWKEYS | UDS_NOTHOUSANDS | WS_VISIBLE;

// The deletion question: 10 thumbnails only, 11 thumbnails and image files.
const PF_DLGITEM kDeleteItems[] = {
    {"BUTTON", kDefault, 0, 20, 50, 72, 14, 10, "サムネイルのみ削除"},
    {"BUTTON", kButton, 0, 96, 50, 72, 14, 11, "画像ファイルも削除"},
    {"BUTTON", kButton, 0, 172, 50, 44, 14, IDCANCEL, "ｷｬﾝｾﾙ"},
    {"STATIC", kText, 0, 39, 8, 177, 32, 256, ""},
    {"STATIC", kIcon, 0, 7, 7, 20, 20, 257, ""},
};

// The spin controls lie at the right edge of their edits: 52 + 36 = 88. The last label tells the
// user that 0 means the current count, which EnableSizeOk treats as no change.
const PF_DLGITEM kSizeItems[] = {
    {"STATIC", kLabel, 0, 10, 12, 40, 8, -1, "行数 :"},
    {"EDIT", kEdit, 0, 52, 10, 36, 12, 256, ""},
    {"msctls_updown32", kUpDown, 0, 88, 10, 10, 12, 260, ""},
    {"STATIC", kLabel, 0, 10, 30, 40, 8, -1, "列数 :"},
    {"EDIT", kEdit, 0, 52, 28, 36, 12, 257, ""},
    {"msctls_updown32", kUpDown, 0, 88, 28, 10, 12, 261, ""},
    {"STATIC", kLabel, 0, 10, 48, 150, 8, -1, "0は、現在の行数(列数)を意味します"},
    {"BUTTON", kDefault, 0, 170, 7, 50, 14, IDOK, "OK"},
    {"BUTTON", kButton, 0, 170, 24, 50, 14, IDCANCEL, "ｷｬﾝｾﾙ"},
};
// There is no control 257 here, which is how InitSize knows that only the rows are being edited.
const PF_DLGITEM kRowsItems[] = {
    {"STATIC", kLabel, 0, 10, 12, 40, 8, -1, "行数 :"},
    {"EDIT", kEdit, 0, 52, 10, 36, 12, 256, ""},
    {"msctls_updown32", kUpDown, 0, 88, 10, 10, 12, 260, ""},
    {"STATIC", kLabel, 0, 10, 30, 150, 8, -1, "0は、現在の行数を意味します"},
    {"BUTTON", kDefault, 0, 170, 7, 50, 14, IDOK, "OK"},
    {"BUTTON", kButton, 0, 170, 24, 50, 14, IDCANCEL, "ｷｬﾝｾﾙ"},
};
// The edit keeps id 257 although it is the only one; with 256 the procedure would store the number
// as rows.
const PF_DLGITEM kColumnsItems[] = {
    {"STATIC", kLabel, 0, 10, 12, 40, 8, -1, "列数 :"},
    {"EDIT", kEdit, 0, 52, 10, 36, 12, 257, ""},
    {"msctls_updown32", kUpDown, 0, 88, 10, 10, 12, 261, ""},
    {"STATIC", kLabel, 0, 10, 30, 150, 8, -1, "0は、現在の列数を意味します"},
    {"BUTTON", kDefault, 0, 170, 7, 50, 14, IDOK, "OK"},
    {"BUTTON", kButton, 0, 170, 24, 50, 14, IDCANCEL, "ｷｬﾝｾﾙ"},
};

// Rows and columns differ in two texts only, so one macro lays out both. Controls 271 to 273 are
// the ones that AtEndClicked disables while check box 270 is set.
#define INSERT_ITEMS(name, countLabel, atEndLabel)                \
  const PF_DLGITEM name[] = {                                     \
      {"STATIC", kLabel, 0, 10, 12, 60, 8, -1, countLabel},       \
      {"EDIT", kEdit, 0, 72, 10, 36, 12, 256, ""},                \
      {"msctls_updown32", kUpDown, 0, 108, 10, 10, 12, 260, ""},  \
      {"BUTTON", kCheck, 0, 10, 30, 120, 10, 270, atEndLabel},    \
      {"STATIC", kLabel, 0, 10, 48, 60, 8, 271, "追加位置 :"},    \
      {"EDIT", kEdit, 0, 72, 46, 36, 12, 272, ""},                \
      {"msctls_updown32", kUpDown, 0, 108, 46, 10, 12, 273, ""},  \
      {"BUTTON", kDefault, 0, 150, 7, 50, 14, IDOK, "OK"},        \
      {"BUTTON", kButton, 0, 150, 24, 50, 14, IDCANCEL, "ｷｬﾝｾﾙ"}, \
  }
INSERT_ITEMS(kInsertRowsItems, "追加する行数 :", "最後の行に追加する");
INSERT_ITEMS(kInsertColumnsItems, "追加する列数 :", "最後の列に追加する");
#undef INSERT_ITEMS

// The three deletion questions share their controls and differ only in the caption. Their buttons
// 10 and 11 are the answers that Ask in gridcommands.cpp tests for; anything else declines.
const PF_DLGTEMPLATE kDeleteRows =
    PF_DIALOG_TEMPLATE(kBoxStyle, 224, 70, "行削除の確認", 9, "ＭＳ Ｐゴシック", kDeleteItems);
const PF_DLGTEMPLATE kDeleteColumns =
    PF_DIALOG_TEMPLATE(kBoxStyle, 224, 70, "列削除の確認", 9, "ＭＳ Ｐゴシック", kDeleteItems);
const PF_DLGTEMPLATE kDeleteCells = PF_DIALOG_TEMPLATE(kBoxStyle, 224, 70, "サムネイル削除の確認",
                                                       9, "ＭＳ Ｐゴシック", kDeleteItems);
const PF_DLGTEMPLATE kSize =
    PF_DIALOG_TEMPLATE(kBoxStyle, 228, 66, "ｻｲｽﾞの変更", 9, "ＭＳ Ｐゴシック", kSizeItems);
// 18 units lower than the dialog with both edits, as its second line of controls is left out and
// the hint moves up from 48 to 30.
const PF_DLGTEMPLATE kRows =
    PF_DIALOG_TEMPLATE(kBoxStyle, 228, 48, "行数の変更", 9, "ＭＳ Ｐゴシック", kRowsItems);
const PF_DLGTEMPLATE kColumns =
    PF_DIALOG_TEMPLATE(kBoxStyle, 228, 48, "列数の変更", 9, "ＭＳ Ｐゴシック", kColumnsItems);
// Uses the same procedure as the column form; the request's kind, not the template, tells the two
// apart there.
const PF_DLGTEMPLATE kInsertRows =
    PF_DIALOG_TEMPLATE(kBoxStyle, 208, 66, "行の挿入", 9, "ＭＳ Ｐゴシック", kInsertRowsItems);
const PF_DLGTEMPLATE kInsertColumns =
    PF_DIALOG_TEMPLATE(kBoxStyle, 208, 66, "列の挿入", 9, "ＭＳ Ｐゴシック", kInsertColumnsItems);

// 10103 to 10105 must stay in the order both, rows, columns, because RunSizeCommand adds the
// command's offset to 10103.
const PF_RESOURCE_ENTRY kGridResources[] = {
    PF_DIALOG_RESOURCE(MAKEINTRESOURCE(10100), kDeleteRows),
    PF_DIALOG_RESOURCE(MAKEINTRESOURCE(10101), kDeleteColumns),
    PF_DIALOG_RESOURCE(MAKEINTRESOURCE(10102), kDeleteCells),
    PF_DIALOG_RESOURCE(MAKEINTRESOURCE(10103), kSize),
    PF_DIALOG_RESOURCE(MAKEINTRESOURCE(10104), kRows),
    PF_DIALOG_RESOURCE(MAKEINTRESOURCE(10105), kColumns),
    PF_DIALOG_RESOURCE(MAKEINTRESOURCE(10106), kInsertRows),
    PF_DIALOG_RESOURCE(MAKEINTRESOURCE(10107), kInsertColumns),
};
PF_RESOURCE_TABLE(kGridResources);

// Ask joins a question from a lead text, the count and a tail, so the leads end in a space and the
// tails start with the counter word: 10500, 3 and 10503 make the question for three rows. The
// tails pass through a buffer of 256 bytes. String 10100 is the caption of the message boxes and
// is independent of dialog 10100, as strings and dialogs are numbered separately.
const PF_STRING_ENTRY kGridStrings[] = {
    {10100, "サムネイル削除の確認"},
    {10500, "選択されている "},
    {10501, "選択されている "},
    {10502, "選択されている "},
    {10503, "個の行を削除します。\nよろしいですか？"},
    {10504, "個の列を削除します。\nよろしいですか？"},
    {10505, "個のサムネイルを削除します。\nよろしいですか？"},
    {10506, "個の行と画像ファイルを削除します。\nよろしいですか？"},
    {10507, "個の列と画像ファイルを削除します。\nよろしいですか？"},
    {10508, "個のサムネイルと画像ファイルを削除します。\nよろしいですか？"},
    {10509, "実行すると削除される行または列があります。\nよろしいですか？"},
    {10550, "行列数変更の確認"},
};
PF_STRING_TABLE(kGridStrings);

}  // namespace
