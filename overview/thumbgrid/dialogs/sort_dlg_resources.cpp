// The sort dialog's two forms: every key (10018) and the keys of a folder view (10041).
#include <windows.h>

namespace {

// Lays out the sort dialog twice, once with every key and once with the keys that suit a folder.
// The ids of the radio buttons are the sort keys themselves: the dialog code stores the id of the
// clicked radio as the key, so an id cannot be changed here alone. All key radios form one
// exclusive choice although they sit in several group boxes.
constexpr DWORD kBoxStyle = DS_MODALFRAME | WS_POPUP | WS_CAPTION | WS_SYSMENU;
// The automatic kind clears the other radios of its group on a click.
constexpr DWORD kRadio = BS_AUTORADIOBUTTON | WS_VISIBLE;
// Only the first radio starts a group. The group boxes carry no WS_GROUP, so the group runs
// through them up to the first push button, and a WS_GROUP on a later radio would allow two keys
// to be checked at once.
constexpr DWORD kFirstRadio = kRadio | WS_GROUP | WS_TABSTOP;
constexpr DWORD kGroup = BS_GROUPBOX | WS_VISIBLE;
// WS_GROUP here ends the radio group and makes each button a group of its own.
constexpr DWORD kButton = BS_PUSHBUTTON | WS_TABSTOP | WS_VISIBLE | WS_GROUP;
constexpr DWORD kCombo = CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP | WS_VISIBLE;

// The keyword radio 300 ends at 208 + 36 = 244, where combo 291 begins. The combo has no entries
// here; the dialog code adds them on its first refresh.
const PF_DLGITEM kSortItems[] = {
    {"BUTTON", kGroup, 0, 6, 4, 92, 112, 400, "ﾌｧｲﾙによるｿｰﾄ"},
    {"BUTTON", kFirstRadio, 0, 12, 16, 80, 10, 256, "ﾊﾟｽ+ﾌｧｲﾙ名"},
    {"BUTTON", kRadio, 0, 12, 28, 80, 10, 257, "ﾊﾟｽ名"},
    {"BUTTON", kRadio, 0, 12, 40, 80, 10, 258, "ﾌｧｲﾙ名"},
    {"BUTTON", kRadio, 0, 12, 52, 80, 10, 259, "拡張子"},
    {"BUTTON", kRadio, 0, 12, 64, 80, 10, 260, "ﾄﾞﾗｲﾌﾞ名"},
    {"BUTTON", kRadio, 0, 12, 76, 80, 10, 261, "作成日時"},
    {"BUTTON", kRadio, 0, 12, 88, 80, 10, 262, "更新日時"},
    {"BUTTON", kRadio, 0, 12, 100, 80, 10, 263, "ﾌｧｲﾙｻｲｽﾞ"},
    {"BUTTON", kGroup, 0, 104, 4, 92, 88, 401, "画像によるｿｰﾄ"},
    {"BUTTON", kRadio, 0, 110, 16, 80, 10, 270, "縦 x 横ｻｲｽﾞ"},
    {"BUTTON", kRadio, 0, 110, 28, 80, 10, 271, "縦ｻｲｽﾞ"},
    {"BUTTON", kRadio, 0, 110, 40, 80, 10, 272, "横ｻｲｽﾞ"},
    {"BUTTON", kRadio, 0, 110, 52, 80, 10, 273, "使用色数"},
    {"BUTTON", kRadio, 0, 110, 64, 80, 10, 274, "ｲﾒｰｼﾞ番号"},
    {"BUTTON", kRadio, 0, 110, 76, 80, 10, 275, "ｲﾒｰｼﾞ形式"},
    {"BUTTON", kGroup, 0, 202, 4, 92, 52, 402, "ﾌｫﾄ情報によるｿｰﾄ"},
    {"BUTTON", kRadio, 0, 208, 16, 80, 10, 280, "撮影日"},
    {"BUTTON", kRadio, 0, 208, 28, 80, 10, 281, "撮影者"},
    {"BUTTON", kRadio, 0, 208, 40, 80, 10, 282, "撮影場所"},
    {"BUTTON", kGroup, 0, 202, 60, 92, 56, 403, "その他の項目によるｿｰﾄ"},
    {"BUTTON", kRadio, 0, 208, 72, 80, 10, 290, "ﾀｲﾄﾙ"},
    {"BUTTON", kRadio, 0, 208, 84, 80, 10, 292, "ﾘﾝｸ先"},
    {"BUTTON", kRadio, 0, 208, 98, 36, 10, 300, "ｷｰﾜｰﾄﾞ"},
    {"COMBOBOX", kCombo, 0, 244, 96, 46, 80, 291, ""},
    {"BUTTON", kButton | BS_DEFPUSHBUTTON, 0, 302, 8, 64, 14, 1, "昇順ソート(&A)"},
    {"BUTTON", kButton, 0, 302, 26, 64, 14, 10, "降順ソート(&D)"},
    {"BUTTON", kButton, 0, 302, 102, 64, 14, 2, "閉じる"},
};

// This form has no keyword radio and no combo, so the dialog code has to check that the combo
// exists before using it.
const PF_DLGITEM kFolderSortItems[] = {
    {"BUTTON", kGroup, 0, 6, 4, 92, 76, 400, "ﾌｧｲﾙによるｿｰﾄ"},
    {"BUTTON", kFirstRadio, 0, 12, 16, 80, 10, 258, "ﾌｧｲﾙ名"},
    {"BUTTON", kRadio, 0, 12, 28, 80, 10, 259, "拡張子"},
    {"BUTTON", kRadio, 0, 12, 40, 80, 10, 261, "作成日時"},
    {"BUTTON", kRadio, 0, 12, 52, 80, 10, 262, "更新日時"},
    {"BUTTON", kRadio, 0, 12, 64, 80, 10, 263, "ﾌｧｲﾙｻｲｽﾞ"},
    {"BUTTON", kGroup, 0, 104, 4, 92, 88, 401, "画像によるｿｰﾄ"},
    {"BUTTON", kRadio, 0, 110, 16, 80, 10, 270, "縦 x 横ｻｲｽﾞ"},
    {"BUTTON", kRadio, 0, 110, 28, 80, 10, 271, "縦ｻｲｽﾞ"},
    {"BUTTON", kRadio, 0, 110, 40, 80, 10, 272, "横ｻｲｽﾞ"},
    {"BUTTON", kRadio, 0, 110, 52, 80, 10, 273, "使用色数"},
    {"BUTTON", kRadio, 0, 110, 64, 80, 10, 274, "ｲﾒｰｼﾞ番号"},
    {"BUTTON", kRadio, 0, 110, 76, 80, 10, 275, "ｲﾒｰｼﾞ形式"},
    {"BUTTON", kButton | BS_DEFPUSHBUTTON, 0, 204, 8, 64, 14, 1, "昇順ソート(&A)"},
    {"BUTTON", kButton, 0, 204, 26, 64, 14, 10, "降順ソート(&D)"},
    {"BUTTON", kButton, 0, 204, 78, 64, 14, 2, "閉じる"},
};

// Both forms keep 6 units of margin: here the buttons end at 302 + 64 = 366 of 372, in the folder
// form at 204 + 64 = 268 of 274.
const PF_DLGTEMPLATE kSort =
    PF_DIALOG_TEMPLATE(kBoxStyle, 372, 122, "ｻﾑﾈｲﾙの並び替え", 9, "ＭＳ Ｐゴシック", kSortItems);
const PF_DLGTEMPLATE kFolderSort = PF_DIALOG_TEMPLATE(kBoxStyle, 274, 98, "ｻﾑﾈｲﾙの並び替え", 9,
                                                      "ＭＳ Ｐゴシック", kFolderSortItems);

const PF_RESOURCE_ENTRY kSortResources[] = {
    PF_DIALOG_RESOURCE(MAKEINTRESOURCE(10018), kSort),
    PF_DIALOG_RESOURCE(MAKEINTRESOURCE(10041), kFolderSort),
};
PF_RESOURCE_TABLE(kSortResources);

}  // namespace
