// Dialog templates of the watermark dialogs: embed (10003), extract (10004), embed report
// (10005), password entry (10010), data source (10012), the item dialogs (10013-10015,
// 10017-10019) and the pick among found items (10016).
#include "picwindow_dialogs.h"
#include "picwindow_watermark.h"

namespace {

// Shared by every dialog here. DS_SETFONT is what makes the system read the font name and size
// from the template; without it kFont would have no effect and the layouts, measured in units of
// that font, would change size. WS_VISIBLE is not needed, as a modal dialog is shown by the system
// once it is initialised.
constexpr DWORD kDialog = DS_MODALFRAME | DS_SETFONT | WS_POPUP | WS_CAPTION | WS_SYSMENU;
constexpr DWORD kButton = BS_PUSHBUTTON | WS_TABSTOP | WS_VISIBLE;
// The button that Enter presses. Each item table holds one, its OK button.
constexpr DWORD kDefault = BS_DEFPUSHBUTTON | WS_TABSTOP | WS_VISIBLE;
// Labels have no tab stop. Those with id -1 are fixed text; a label needs an id of its own before
// code can reach it through GetDlgItem.
constexpr DWORD kLabel = SS_LEFT | WS_VISIBLE;
constexpr DWORD kEdit = ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP | WS_VISIBLE;
// The positions and widths below are dialog units, which scale with this font at size 9. Another
// font or size would resize each dialog and could cut off labels.
constexpr const char* kFont = "ＭＳ Ｐゴシック";

// Each row gives class, style, a zero, then x, y, width, height, id and text. Rows are in tab
// order, so moving one changes how the keyboard walks through the dialog. The buttons fix the
// size: Cancel ends at 202 + 50 = 252, and a margin of 7 gives the width 259; 58 + 14 + 7 gives
// the height 79.
const PF_DLGITEM kPasswordItems[] = {
    {"STATIC", SS_ICON | WS_VISIBLE, 0, 7, 7, 21, 20, -1, "#1001"},
    // Wide enough for each sentence on its own line in the dialog font.
    {"STATIC", kLabel, 0, 36, 7, 216, 24, -1,
     "この画像には、ﾊﾟｽﾜｰﾄﾞ有りで透かしが埋め込まれています。\n"
     "透かしを抽出したり、新しい透かしを埋め込むにはﾊﾟｽﾜｰﾄﾞが必要です。"},
    {"EDIT", kEdit | ES_PASSWORD | WS_GROUP, 0, 36, 38, 216, 12, IDC_STEGO_PASSWORD, ""},
    {"BUTTON", kDefault | WS_GROUP, 0, 146, 58, 50, 14, IDOK, "OK"},
    {"BUTTON", kButton, 0, 202, 58, 50, 14, IDCANCEL, "ｷｬﾝｾﾙ"},
};
const PF_DLGTEMPLATE kPassword =
    PF_DIALOG_TEMPLATE(kDialog, 259, 79, "ﾊﾟｽﾜｰﾄﾞの入力", 9, kFont, kPasswordItems);

// Has no WS_TABSTOP, so the Tab key passes over these display fields, though their text can still
// be selected with the mouse and copied.
constexpr DWORD kReadOnly = ES_AUTOHSCROLL | ES_READONLY | WS_BORDER | WS_VISIBLE;
// Automatic radio buttons clear the others of their group. A group runs from one WS_GROUP control
// to the next, so the first button of a set adds WS_GROUP, and the set has to be followed by
// another control with WS_GROUP. The first also adds WS_TABSTOP; the arrow keys move within the
// set.
constexpr DWORD kRadio = BS_AUTORADIOBUTTON | WS_VISIBLE;
constexpr DWORD kGroup = BS_GROUPBOX | WS_VISIBLE;
// Used with the class kqListBox, which has to be registered before the dialog is created: a dialog
// with an unknown control class is not created at all.
constexpr DWORD kList =
    LBS_MULTIPLESEL | LBS_NOTIFY | WS_VSCROLL | WS_BORDER | WS_TABSTOP | WS_VISIBLE;

// The list (256), its count and size (257, 258), the detail fields (259 to 264) and the selection
// buttons (20, 21) have the same ids in kEmbedItems and kFoundItems, so a change to one of them
// has to be made in all three tables. The action buttons 270 to 272 form one radio group, which
// the WS_GROUP on edit 280 ends.
const PF_DLGITEM kExtractItems[] = {
    {"STATIC", kLabel, 0, 7, 7, 280, 8, -1, "抽出ｱｸｼｮﾝと抽出する透かしﾃﾞｰﾀを選択して下さい。"},
    {"BUTTON", kGroup, 0, 7, 19, 300, 72, -1, "抽出ｱｸｼｮﾝ"},
    {"BUTTON", kRadio | WS_GROUP | WS_TABSTOP, 0, 14, 30, 200, 10, 270, "開く(&O)"},
    {"BUTTON", kRadio, 0, 14, 42, 200, 10, 271, "ファイルに保存する(&S)"},
    {"BUTTON", kRadio, 0, 14, 54, 200, 10, 272, "ファイルに保存してから開く(&P)"},
    {"STATIC", kLabel, 0, 14, 72, 60, 8, 310, "保存先のﾌｫﾙﾀﾞ :"},
    {"EDIT", kEdit | WS_GROUP, 0, 76, 70, 170, 12, 280, ""},
    {"BUTTON", kButton, 0, 250, 69, 50, 14, 30, "参照..."},
    {"BUTTON", kGroup, 0, 7, 95, 300, 170, -1, "透かしﾃﾞｰﾀ"},
    {"kqListBox", kList, 0, 14, 107, 286, 50, 256, ""},
    {"BUTTON", kButton, 0, 14, 160, 60, 14, 20, "すべて選択"},
    {"BUTTON", kButton, 0, 80, 160, 60, 14, 21, "選択全ｸﾘｱ"},
    {"STATIC", kLabel, 0, 14, 180, 50, 8, -1, "ﾃﾞｰﾀ数 :"},
    {"EDIT", kReadOnly, 0, 66, 178, 60, 12, 257, ""},
    {"STATIC", kLabel, 0, 134, 180, 60, 8, -1, "埋め込みｻｲｽﾞ :"},
    {"EDIT", kReadOnly, 0, 196, 178, 104, 12, 258, ""},
    {"STATIC", kLabel, 0, 14, 196, 50, 8, 301, "ｺﾒﾝﾄ :"},
    {"EDIT", kReadOnly, 0, 66, 194, 234, 12, 259, ""},
    {"STATIC", kLabel, 0, 14, 210, 50, 8, 302, "ﾀｲﾌﾟ :"},
    {"EDIT", kReadOnly, 0, 66, 208, 80, 12, 260, ""},
    {"STATIC", kLabel, 0, 150, 210, 44, 8, 303, "ﾌｧｲﾙ名 :"},
    {"EDIT", kReadOnly, 0, 196, 208, 104, 12, 261, ""},
    {"STATIC", kLabel, 0, 14, 224, 50, 8, 304, "ﾌｧｲﾙｻｲｽﾞ :"},
    {"EDIT", kReadOnly, 0, 66, 222, 80, 12, 262, ""},
    {"STATIC", kLabel, 0, 150, 224, 44, 8, 305, "圧縮 :"},
    {"EDIT", kReadOnly, 0, 196, 222, 104, 12, 263, ""},
    {"STATIC", kLabel, 0, 14, 238, 50, 8, 306, "透かしｻｲｽﾞ :"},
    {"EDIT", kReadOnly, 0, 66, 236, 80, 12, 264, ""},
    {"BUTTON", kDefault | WS_GROUP, 0, 200, 272, 50, 14, IDOK, "&OK"},
    {"BUTTON", kButton, 0, 257, 272, 50, 14, IDCANCEL, "ｷｬﾝｾﾙ"},
};
// The boxes end at 7 + 300 = 307 and the buttons at 272 + 14 = 286; a margin of 7 gives 314 by
// 293. New rows at the bottom need the height raised too.
const PF_DLGTEMPLATE kExtract =
    PF_DIALOG_TEMPLATE(kDialog, 314, 293, "透かしﾃﾞｰﾀの抽出", 9, kFont, kExtractItems);

// The height in a combo box row includes the opened list, not just the closed field. That is why
// boxes with heights of 60 and 90 can stand 16 units apart in kEmbedItems without overlapping; a
// height as small as an edit's would leave no room for the list.
constexpr DWORD kDropList = CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP | WS_VISIBLE;
// Masks what is typed on screen only; reading the control's text still gives the plain password.
constexpr DWORD kSecret = kEdit | ES_PASSWORD;

// Two columns: password settings and picture figures on the left, from x 7 to 337, and the items
// to embed on the right, from 344 to 644. The password and its confirmation are 280 and 281, and
// their box and labels have ids 300 to 302. The detail labels therefore start at 303 here, while
// kExtractItems and kFoundItems start them at 301. Code shared between these dialogs can rely on
// the field ids, but not on the label ids.
const PF_DLGITEM kEmbedItems[] = {
    {"BUTTON", kGroup, 0, 7, 4, 330, 214, -1, "錯乱画像"},
    {"STATIC", kLabel, 0, 14, 16, 70, 8, -1, "ﾊﾟｽﾜｰﾄﾞ設定 :"},
    {"COMBOBOX", kDropList, 0, 90, 14, 240, 60, 282, ""},
    {"BUTTON", kGroup, 0, 14, 30, 316, 40, 300, "ﾊﾟｽﾜｰﾄﾞ"},
    {"STATIC", kLabel, 0, 20, 42, 50, 8, 301, "ﾊﾟｽﾜｰﾄﾞ :"},
    {"EDIT", kSecret, 0, 76, 40, 248, 12, 280, ""},
    {"STATIC", kLabel, 0, 20, 56, 50, 8, 302, "確認 :"},
    {"EDIT", kSecret, 0, 76, 54, 248, 12, 281, ""},
    {"STATIC", kLabel, 0, 14, 78, 70, 8, -1, "ｾｷｭﾘﾃｨﾚﾍﾞﾙ :"},
    {"COMBOBOX", kDropList, 0, 90, 76, 240, 60, 283, ""},
    {"STATIC", kLabel, 0, 14, 94, 70, 8, -1, "形式 :"},
    {"COMBOBOX", kDropList, 0, 90, 92, 240, 60, 284, ""},
    {"STATIC", kLabel, 0, 14, 110, 70, 8, -1, "ｱﾙｺﾞﾘｽﾞﾑ :"},
    {"COMBOBOX", kDropList, 0, 90, 108, 240, 90, 285, ""},
    {"STATIC", kLabel, 0, 14, 126, 120, 8, -1, "埋め込み可能な最大透かしｻｲｽﾞ :"},
    {"EDIT", kReadOnly, 0, 140, 124, 190, 12, 270, ""},
    {"STATIC", kLabel, 0, 14, 140, 120, 8, -1, "ｲﾒｰｼﾞｻｲｽﾞ :"},
    {"EDIT", kReadOnly, 0, 140, 138, 190, 12, 271, ""},
    {"STATIC", kLabel, 0, 14, 154, 120, 8, -1, "ﾋﾞｯﾄ数 :"},
    {"EDIT", kReadOnly, 0, 140, 152, 190, 12, 272, ""},
    {"STATIC", kLabel, 0, 14, 168, 120, 8, -1, "ﾋﾞｯﾄﾃﾞｰﾀｻｲｽﾞ :"},
    {"EDIT", kReadOnly, 0, 140, 166, 190, 12, 273, ""},
    {"STATIC", kLabel, 0, 14, 182, 120, 16, -1, "最大埋め込み率(最大透かしｻｲｽﾞ/ﾋﾞｯﾄﾃﾞｰﾀｻｲｽﾞ) :"},
    {"EDIT", kReadOnly, 0, 140, 182, 60, 12, 274, ""},
    {"STATIC", kLabel, 0, 204, 184, 40, 8, -1, "ﾊﾟｰｾﾝﾄ"},
    {"BUTTON", kButton, 0, 250, 198, 80, 14, 30, "埋め込み確認ﾌﾟﾚﾋﾞｭｰ"},
    {"STATIC", kLabel, 0, 344, 8, 200, 40, -1,
     "ここで埋め込んだ透かしﾃﾞｰﾀは、表示ｲﾒｰｼﾞを編集する度に再埋め込みされます。埋め込み後に画像"
     "に編集操作を行うと埋め込み可能ｻｲｽﾞが変わり、透かしﾃﾞｰﾀが埋め込めなくなる場合があります。"},
    {"BUTTON", kGroup, 0, 344, 50, 300, 200, -1, "透かしﾃﾞｰﾀ"},
    {"STATIC", kLabel, 0, 350, 62, 280, 8, -1, "選択された透かしﾃﾞｰﾀが錯乱画像に埋め込まれます。"},
    {"kqListBox", kList, 0, 350, 74, 288, 50, 256, ""},
    {"BUTTON", kButton, 0, 350, 128, 48, 14, 20, "すべて選択"},
    {"BUTTON", kButton, 0, 402, 128, 48, 14, 21, "選択全ｸﾘｱ"},
    {"BUTTON", kButton, 0, 454, 128, 44, 14, 10, "追加(&A)..."},
    {"BUTTON", kButton, 0, 502, 128, 44, 14, 11, "変更(&R)..."},
    {"BUTTON", kButton, 0, 550, 128, 88, 14, 13, "EMBﾌｧｲﾙに保存(&S)..."},
    {"STATIC", kLabel, 0, 350, 148, 40, 8, -1, "選択数 :"},
    {"EDIT", kReadOnly, 0, 392, 146, 60, 12, 257, ""},
    {"STATIC", kLabel, 0, 460, 148, 70, 8, -1, "選択埋め込みｻｲｽﾞ :"},
    {"EDIT", kReadOnly, 0, 532, 146, 106, 12, 258, ""},
    {"STATIC", kLabel, 0, 350, 164, 40, 8, 303, "ｺﾒﾝﾄ :"},
    {"EDIT", kReadOnly, 0, 392, 162, 246, 12, 259, ""},
    {"STATIC", kLabel, 0, 350, 180, 40, 8, 304, "ﾀｲﾌﾟ :"},
    {"EDIT", kReadOnly, 0, 392, 178, 80, 12, 260, ""},
    {"STATIC", kLabel, 0, 480, 180, 40, 8, 305, "ﾌｧｲﾙ名 :"},
    {"EDIT", kReadOnly, 0, 522, 178, 116, 12, 261, ""},
    {"STATIC", kLabel, 0, 350, 196, 40, 8, 306, "ﾌｧｲﾙｻｲｽﾞ :"},
    {"EDIT", kReadOnly, 0, 392, 194, 80, 12, 262, ""},
    {"STATIC", kLabel, 0, 480, 196, 40, 8, 307, "圧縮 :"},
    {"EDIT", kReadOnly, 0, 522, 194, 116, 12, 263, ""},
    {"STATIC", kLabel, 0, 350, 212, 40, 8, 308, "透かしｻｲｽﾞ :"},
    {"EDIT", kReadOnly, 0, 392, 210, 80, 12, 264, ""},
    {"BUTTON", kDefault | WS_GROUP, 0, 534, 256, 50, 14, IDOK, "&OK"},
    {"BUTTON", kButton, 0, 590, 256, 50, 14, IDCANCEL, "ｷｬﾝｾﾙ"},
};
// The right column ends at 644 and the buttons at 256 + 14 = 270, so a margin of 6 gives 650 by
// 276.
const PF_DLGTEMPLATE kEmbed =
    PF_DIALOG_TEMPLATE(kDialog, 650, 276, "透かしﾃﾞｰﾀの埋め込み", 9, kFont, kEmbedItems);

// Ids have their own meaning here: 256 is the result text, not a list, and the detail fields are
// 284 to 288. The combo box 283 takes the place of the list for choosing an item. There is no
// Cancel button, but the close box of the caption still sends IDCANCEL, so the dialog procedure
// has to answer that as well as IDOK.
const PF_DLGITEM kReportItems[] = {
    {"STATIC", kLabel, 0, 7, 9, 60, 8, -1, "埋め込み結果 :"},
    {"STATIC", kLabel, 0, 70, 9, 230, 8, 256, ""},
    {"BUTTON", kGroup, 0, 7, 22, 300, 72, -1, "錯乱画像"},
    {"STATIC", kLabel, 0, 14, 34, 120, 8, -1, "埋め込み可能な最大透かしｻｲｽﾞ :"},
    {"EDIT", kReadOnly, 0, 140, 32, 160, 12, 270, ""},
    {"STATIC", kLabel, 0, 14, 48, 120, 8, -1, "ｲﾒｰｼﾞｻｲｽﾞ :"},
    {"EDIT", kReadOnly, 0, 140, 46, 160, 12, 271, ""},
    {"STATIC", kLabel, 0, 14, 62, 120, 8, -1, "色数 :"},
    {"EDIT", kReadOnly, 0, 140, 60, 160, 12, 272, ""},
    {"STATIC", kLabel, 0, 14, 76, 120, 8, -1, "ﾋﾞｯﾄﾃﾞｰﾀｻｲｽﾞ :"},
    {"EDIT", kReadOnly, 0, 140, 74, 160, 12, 273, ""},
    {"BUTTON", kGroup, 0, 7, 98, 300, 118, -1, "透かしﾃﾞｰﾀ"},
    {"STATIC", kLabel, 0, 14, 110, 60, 8, -1, "埋め込みｻｲｽﾞ :"},
    {"EDIT", kReadOnly, 0, 76, 108, 110, 12, 281, ""},
    {"STATIC", kLabel, 0, 192, 110, 40, 8, -1, "ﾃﾞｰﾀ数 :"},
    {"EDIT", kReadOnly, 0, 234, 108, 66, 12, 282, ""},
    {"STATIC", kLabel, 0, 14, 126, 60, 8, -1, "ﾌｧｲﾙ名 :"},
    {"COMBOBOX", kDropList, 0, 76, 124, 224, 80, 283, ""},
    {"STATIC", kLabel, 0, 14, 142, 60, 8, -1, "ｺﾒﾝﾄ :"},
    {"EDIT", kReadOnly, 0, 76, 140, 224, 12, 284, ""},
    {"STATIC", kLabel, 0, 14, 158, 60, 8, -1, "ﾀｲﾌﾟ :"},
    {"EDIT", kReadOnly, 0, 76, 156, 90, 12, 285, ""},
    {"STATIC", kLabel, 0, 172, 158, 40, 8, -1, "ﾌｧｲﾙｻｲｽﾞ :"},
    {"EDIT", kReadOnly, 0, 214, 156, 86, 12, 286, ""},
    {"STATIC", kLabel, 0, 14, 174, 60, 8, -1, "圧縮 :"},
    {"EDIT", kReadOnly, 0, 76, 172, 90, 12, 287, ""},
    {"STATIC", kLabel, 0, 172, 174, 40, 8, -1, "透かしｻｲｽﾞ :"},
    {"EDIT", kReadOnly, 0, 214, 172, 86, 12, 288, ""},
    {"BUTTON", kDefault | WS_GROUP, 0, 257, 222, 50, 14, IDOK, "OK"},
};
// The size follows from the last button: 257 + 50 + 7 = 314 and 222 + 14 + 7 = 243.
const PF_DLGTEMPLATE kReport =
    PF_DIALOG_TEMPLATE(kDialog, 314, 243, "埋め込み結果のﾚﾎﾟｰﾄ", 9, kFont, kReportItems);

// Two independent radio groups: the source (256 to 261) and the position (270 to 272). The
// WS_GROUP on 270 separates them; without it, choosing a position would clear the chosen source.
// The WS_GROUP on OK ends the second group.
const PF_DLGITEM kSourceItems[] = {
    {"BUTTON", kGroup, 0, 7, 4, 190, 92, -1, "ﾃﾞｰﾀｿｰｽ"},
    {"BUTTON", kRadio | WS_GROUP | WS_TABSTOP, 0, 14, 16, 176, 10, 256, "ﾌｧｲﾙ"},
    {"BUTTON", kRadio, 0, 14, 28, 176, 10, 257, "ﾃｷｽﾄ"},
    {"BUTTON", kRadio, 0, 14, 40, 176, 10, 258, "ｼｮｰﾄｶｯﾄ"},
    {"BUTTON", kRadio, 0, 14, 52, 176, 10, 259, "透かしの抽出(錯乱画像から)"},
    {"BUTTON", kRadio, 0, 14, 64, 176, 10, 260, "透かしの抽出(画像ﾌｧｲﾙから)"},
    {"BUTTON", kRadio, 0, 14, 76, 176, 10, 261, "透かしﾃﾞｰﾀﾌｧｲﾙ(EMBﾌｧｲﾙ)"},
    {"BUTTON", kGroup, 0, 7, 100, 190, 52, -1, "追加位置"},
    {"BUTTON", kRadio | WS_GROUP | WS_TABSTOP, 0, 14, 112, 176, 10, 270, "ﾌｫｰｶｽ位置に挿入"},
    {"BUTTON", kRadio, 0, 14, 124, 176, 10, 271, "先頭に挿入"},
    {"BUTTON", kRadio, 0, 14, 136, 176, 10, 272, "最後尾に追加"},
    {"BUTTON", kDefault | WS_GROUP, 0, 204, 7, 50, 14, IDOK, "OK"},
    {"BUTTON", kButton, 0, 204, 25, 50, 14, IDCANCEL, "ｷｬﾝｾﾙ"},
};

// The item dialogs: the data row (a file button, a text edit or a target edit), then the
// name, comment and compression rows all three share.
#define STEGO_ITEM_ROWS                                                   \
  {"STATIC", kLabel, 0, 7, 100, 80, 8, -1, "抽出時のﾌｧｲﾙ名 :"},           \
      {"EDIT", kEdit, 0, 90, 98, 150, 12, 257, ""},                       \
      {"STATIC", kLabel, 0, 244, 100, 40, 8, 300, ".JPG"},                \
      {"STATIC", kLabel, 0, 7, 116, 80, 8, -1, "ｺﾒﾝﾄ :"},                 \
      {"EDIT", kEdit, 0, 90, 114, 194, 12, 258, ""},                      \
      {"BUTTON", kGroup, 0, 7, 132, 277, 56, -1, "ﾃﾞｰﾀ圧縮"},             \
      {"STATIC", kLabel, 0, 14, 146, 60, 8, -1, "圧縮 :"},                \
      {"COMBOBOX", kDropList, 0, 90, 144, 120, 60, 260, ""},              \
      {"STATIC", kLabel, 0, 14, 160, 60, 8, -1, "ﾌｧｲﾙｻｲｽﾞ :"},            \
      {"EDIT", kReadOnly, 0, 90, 158, 120, 12, 261, ""},                  \
      {"STATIC", kLabel, 0, 14, 174, 60, 8, -1, "透かしｻｲｽﾞ :"},          \
      {"EDIT", kReadOnly, 0, 90, 172, 120, 12, 262, ""},                  \
      {"BUTTON", kDefault | WS_GROUP, 0, 180, 196, 50, 14, IDOK, "OK"}, { \
    "BUTTON", kButton, 0, 234, 196, 50, 14, IDCANCEL, "ｷｬﾝｾﾙ"   \
  }

// The shared rows begin at y 98, so the rows placed above them have to end before that; here the
// note ends at 30 + 16 = 46. A file is picked with button 10, so this table has no control 256,
// which the text and shortcut tables use for their data field. Code serving the three kinds must
// not count on finding it.
const PF_DLGITEM kFileItems[] = {
    {"BUTTON", kButton, 0, 7, 7, 70, 14, 10, "ﾌｧｲﾙ選択..."},
    {"STATIC", kLabel, 0, 7, 30, 277, 16, -1,
     "抽出時のﾌｧｲﾙ名は省略すると、抽出時に自動で命名されます。"},
    STEGO_ITEM_ROWS,
};
// ES_WANTRETURN lets Enter start a new line in the text; without it Enter would press the default
// OK button and close the dialog. With no ES_AUTOHSCROLL, long lines wrap at the edge instead of
// scrolling sideways. The note ends at 82 + 8 = 90, which leaves 8 units before the shared rows.
const PF_DLGITEM kTextItems[] = {
    {"STATIC", kLabel, 0, 7, 7, 80, 8, -1, "ﾃｷｽﾄﾃﾞｰﾀ :"},
    {"EDIT",
     ES_MULTILINE | ES_AUTOVSCROLL | ES_WANTRETURN | WS_VSCROLL | WS_BORDER | WS_TABSTOP |
         WS_VISIBLE,
     0, 7, 18, 277, 60, 256, ""},
    {"STATIC", kLabel, 0, 7, 82, 277, 8, -1,
     "抽出時のﾌｧｲﾙ名は省略すると、抽出時に自動で命名されます。"},
    STEGO_ITEM_ROWS,
};
// The target uses the same id 256 as the text field, but in a single line, so Enter presses OK
// here. The taller note, 24 units, ends at 60, well above the shared rows at 98.
const PF_DLGITEM kShortcutItems[] = {
    {"STATIC", kLabel, 0, 7, 7, 80, 8, -1, "ｼｮｰﾄｶｯﾄ :"},
    {"EDIT", kEdit, 0, 7, 18, 277, 12, 256, ""},
    {"STATIC", kLabel, 0, 7, 36, 277, 24, -1,
     "ｼｮｰﾄｶｯﾄには、ﾌｧｲﾙﾊﾟｽ､ﾈｯﾄﾜｰｸﾊﾟｽ､ｲﾝﾀｰﾈｯﾄｱﾄﾞﾚｽが入力できます。\n抽出時のﾌｧｲﾙ名は省略すると、"
     "抽出時に自動で命名されます。"},
    STEGO_ITEM_ROWS,
};
#undef STEGO_ITEM_ROWS

// Repeats the list, button, field and detail label ids of kExtractItems, but has no action or
// folder controls. The heading is label 300, so its text can be changed by code.
const PF_DLGITEM kFoundItems[] = {
    {"STATIC", kLabel, 0, 7, 7, 280, 8, 300, "追加する透かしﾃﾞｰﾀを選択して下さい。"},
    {"kqListBox", kList, 0, 7, 19, 286, 60, 256, ""},
    {"BUTTON", kButton, 0, 7, 82, 60, 14, 20, "すべて選択"},
    {"BUTTON", kButton, 0, 72, 82, 60, 14, 21, "選択全ｸﾘｱ"},
    {"STATIC", kLabel, 0, 7, 102, 50, 8, -1, "選択数 :"},
    {"EDIT", kReadOnly, 0, 60, 100, 60, 12, 257, ""},
    {"STATIC", kLabel, 0, 126, 102, 70, 8, -1, "選択透かしｻｲｽﾞ :"},
    {"EDIT", kReadOnly, 0, 196, 100, 97, 12, 258, ""},
    {"STATIC", kLabel, 0, 7, 118, 50, 8, 301, "ｺﾒﾝﾄ :"},
    {"EDIT", kReadOnly, 0, 60, 116, 233, 12, 259, ""},
    {"STATIC", kLabel, 0, 7, 132, 50, 8, 302, "ﾀｲﾌﾟ :"},
    {"EDIT", kReadOnly, 0, 60, 130, 80, 12, 260, ""},
    {"STATIC", kLabel, 0, 146, 132, 44, 8, 303, "ﾌｧｲﾙ名 :"},
    {"EDIT", kReadOnly, 0, 196, 130, 97, 12, 261, ""},
    {"STATIC", kLabel, 0, 7, 146, 50, 8, 304, "ﾌｧｲﾙｻｲｽﾞ :"},
    {"EDIT", kReadOnly, 0, 60, 144, 80, 12, 262, ""},
    {"STATIC", kLabel, 0, 146, 146, 44, 8, 305, "圧縮 :"},
    {"EDIT", kReadOnly, 0, 196, 144, 97, 12, 263, ""},
    {"STATIC", kLabel, 0, 7, 160, 50, 8, 306, "透かしｻｲｽﾞ :"},
    {"EDIT", kReadOnly, 0, 60, 158, 80, 12, 264, ""},
    {"BUTTON", kDefault | WS_GROUP, 0, 187, 178, 50, 14, IDOK, "OK"},
    {"BUTTON", kButton, 0, 243, 178, 50, 14, IDCANCEL, "ｷｬﾝｾﾙ"},
};

// Fills the fields that are alike in the dialogs below: style, font and a position of 0, 0. The
// count has to be passed in, because an array handed over as a pointer no longer knows its length.
// The template keeps that pointer rather than a copy of the rows, so the item tables must live as
// long as the template, as these constants do.
constexpr PF_DLGTEMPLATE Template(const char* caption, short width, short height,
                                  const PF_DLGITEM* items, UINT count) {
  return {kDialog, 0, 0, 0, width, height, nullptr, nullptr, caption, 9, kFont, items, count};
}
// The buttons stand to the right of the boxes, so the width is 204 + 50 + 7 = 261; the lower box
// ends at 100 + 52 = 152, giving the height 159.
const PF_DLGTEMPLATE kSource =
    Template("ﾃﾞｰﾀの追加", 261, 159, kSourceItems, PF_DLGITEM_COUNT(kSourceItems));
// Add and change dialogs are built on the same rows and differ in caption alone, so an edit to
// kFileItems shows up in both. The six item dialogs have one size, set by the shared rows: 7 + 277
// + 7 = 291 and 196 + 14 + 7 = 217.
const PF_DLGTEMPLATE kAddFile =
    Template("ﾌｧｲﾙの追加", 291, 217, kFileItems, PF_DLGITEM_COUNT(kFileItems));
const PF_DLGTEMPLATE kChangeFile =
    Template("ﾌｧｲﾙの変更", 291, 217, kFileItems, PF_DLGITEM_COUNT(kFileItems));
// Also one table for two dialogs; anything that differs between adding and changing, such as the
// text shown at the start, has to come from code.
const PF_DLGTEMPLATE kAddText =
    Template("ﾃｷｽﾄの追加", 291, 217, kTextItems, PF_DLGITEM_COUNT(kTextItems));
const PF_DLGTEMPLATE kChangeText =
    Template("ﾃｷｽﾄの変更", 291, 217, kTextItems, PF_DLGITEM_COUNT(kTextItems));
const PF_DLGTEMPLATE kAddShortcut =
    Template("ｼｮｰﾄｶｯﾄの追加", 291, 217, kShortcutItems, PF_DLGITEM_COUNT(kShortcutItems));
const PF_DLGTEMPLATE kChangeShortcut =
    Template("ｼｮｰﾄｶｯﾄの変更", 291, 217, kShortcutItems, PF_DLGITEM_COUNT(kShortcutItems));
// The list ends at 7 + 286 = 293 and the buttons at 178 + 14 = 192; adding 7 to each gives 300 by
// 199.
const PF_DLGTEMPLATE kFound =
    Template("透かしﾃﾞｰﾀの追加", 300, 199, kFoundItems, PF_DLGITEM_COUNT(kFoundItems));

// Ties each dialog id to its template. The callers name the id, not the template: the password
// dialog is opened with IDD_STEGOPASSWORD and the embedding report with IDD_STEGOREPORT. A new
// dialog therefore needs an entry here as well as its template. An entry paired with the wrong
// template would still open, but its procedure would then look for controls that are not there.
const PF_RESOURCE_ENTRY kStegoDialogResources[] = {
    PF_DIALOG_RESOURCE(MAKEINTRESOURCE(IDD_STEGOADDSOURCE), kSource),
    PF_DIALOG_RESOURCE(MAKEINTRESOURCE(IDD_STEGOADDFILE), kAddFile),
    PF_DIALOG_RESOURCE(MAKEINTRESOURCE(IDD_STEGOCHANGEFILE), kChangeFile),
    PF_DIALOG_RESOURCE(MAKEINTRESOURCE(IDD_STEGOADDTEXT), kAddText),
    PF_DIALOG_RESOURCE(MAKEINTRESOURCE(IDD_STEGOCHANGETEXT), kChangeText),
    PF_DIALOG_RESOURCE(MAKEINTRESOURCE(IDD_STEGOADDSHORTCUT), kAddShortcut),
    PF_DIALOG_RESOURCE(MAKEINTRESOURCE(IDD_STEGOCHANGESHORTCUT), kChangeShortcut),
    PF_DIALOG_RESOURCE(MAKEINTRESOURCE(IDD_STEGOADDFOUND), kFound),
    PF_DIALOG_RESOURCE(MAKEINTRESOURCE(IDD_STEGOEMBED), kEmbed),
    PF_DIALOG_RESOURCE(MAKEINTRESOURCE(IDD_STEGOREPORT), kReport),
    PF_DIALOG_RESOURCE(MAKEINTRESOURCE(IDD_STEGOEXTRACT), kExtract),
    PF_DIALOG_RESOURCE(MAKEINTRESOURCE(IDD_STEGOPASSWORD), kPassword),
};
PF_RESOURCE_TABLE(kStegoDialogResources);

}  // namespace
