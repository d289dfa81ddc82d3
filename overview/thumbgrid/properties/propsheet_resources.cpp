// Resources of the property sheet: the sheet windows (10006, folder mode 10035), the album
// page (10007), the thumbnail page (10008, folder mode 10036), the file page (10009, folder
// mode 10037), the photo page (10046 with a date-time picker, 10010 with edits), the keyword
// page (10011), the link page (10012), and their strings.
#include <windows.h>

#include <commctrl.h>

namespace {

// Declares the dialog templates and strings of the property sheet as constant tables; there is no
// run-time code here. Shared style sets feed the item arrays, each array goes into a template, and
// the two tables at the end bind templates and texts to their resource numbers. Control IDs need
// to be unique only within one dialog, so 10256 is a tab control on the sheet and an edit on the
// album page. Captions left empty are values or lists to be filled at run time.
constexpr DWORD kSheet = DS_MODALFRAME | WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_3DLOOK;
// DS_CONTROL with WS_CHILD makes a page a child dialog whose controls join the Tab order of its
// parent. WS_VISIBLE is left out, so a page stays hidden until code shows it and pages can share
// one tab body.
constexpr DWORD kPage = DS_CONTROL | WS_CHILD | DS_3DLOOK;
constexpr DWORD kButton = BS_PUSHBUTTON | WS_TABSTOP | WS_VISIBLE;
constexpr DWORD kLabel = SS_LEFT | WS_VISIBLE;
constexpr DWORD kValue = SS_LEFT | WS_VISIBLE | SS_SUNKEN;
constexpr DWORD kEdit = ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP | WS_VISIBLE;
// Unlike kEdit this has no WS_VISIBLE: most such edits lie on the same rectangle as an editable
// twin, and ShowEditPair shows one of the two. An edit without a twin must add WS_VISIBLE itself.
constexpr DWORD kReadOnly = ES_AUTOHSCROLL | ES_READONLY | WS_BORDER | WS_TABSTOP;
// The template height of a drop-down combo includes its open list, hence 100 units where the
// closed field takes about one row.
constexpr DWORD kCombo = CBS_DROPDOWN | CBS_AUTOHSCROLL | WS_VSCROLL | WS_TABSTOP | WS_VISIBLE;
constexpr DWORD kTabs = WS_TABSTOP | WS_VISIBLE;
// The full-width letters belong to the face name. A name that is not found gets a substitute font,
// and since dialog units are derived from the font, every layout here would change size with it.
constexpr const char* kFont = "ＭＳ Ｐゴシック";

// The pages are as large as the sheet's tab body; the sub-pages of the thumbnail page (the
// file page's rows end at 130) as large as its tab body, whose height they set.
#define PAGE(items) \
  { kPage, 0, 0, 0, 280, 232, nullptr, nullptr, "", 9, kFont, items, PF_DLGITEM_COUNT(items) }

// The tab control is 258 high and a page 232, which leaves 26 units for the tab row and borders.
const PF_DLGITEM kSheetItems[] = {
    {WC_TABCONTROLA, kTabs, 0, 6, 6, 288, 258, 10256, ""},
    {"BUTTON", kButton | BS_DEFPUSHBUTTON, 0, 96, 270, 60, 14, IDOK, "OK"},
    {"BUTTON", kButton, 0, 162, 270, 60, 14, IDCANCEL, "閉じる"},
    {"BUTTON", kButton, 0, 228, 270, 60, 14, 10010, "更新(&A)"},
};
const PF_DLGTEMPLATE kSheetDialog =
    PF_DIALOG_TEMPLATE(kSheet, 300, 290, "ﾌﾟﾛﾊﾟﾃｨ", 9, kFont, kSheetItems);

// The button reads OK but sends IDCANCEL, so Enter, Esc and the close box all arrive as the same
// command. This sheet has no IDOK and no update button.
const PF_DLGITEM kFolderSheetItems[] = {
    {WC_TABCONTROLA, kTabs, 0, 6, 6, 288, 258, 10256, ""},
    {"BUTTON", kButton | BS_DEFPUSHBUTTON, 0, 234, 270, 60, 14, IDCANCEL, "&OK"},
};
const PF_DLGTEMPLATE kFolderSheetDialog =
    PF_DIALOG_TEMPLATE(kSheet, 300, 290, "ﾌﾟﾛﾊﾟﾃｨ", 9, kFont, kFolderSheetItems);

const PF_DLGITEM kAlbumItems[] = {
    {"STATIC", kLabel, 0, 8, 10, 60, 10, 10400, "ｱﾙﾊﾞﾑ名 :"},
    {"EDIT", kEdit, 0, 72, 8, 200, 12, 10256, ""},
    {"STATIC", kLabel, 0, 8, 26, 60, 10, 10401, "ｻﾑﾈｲﾙ数 :"},
    {"STATIC", kValue, 0, 72, 26, 200, 10, 10257, ""},
    {"STATIC", kLabel, 0, 8, 40, 60, 10, 10403, "ｱﾙﾊﾞﾑｻｲｽﾞ :"},
    {"STATIC", kValue, 0, 72, 40, 200, 10, 10258, ""},
    {"STATIC", kLabel, 0, 8, 58, 60, 10, 10404, "ﾊﾟｽ名 :"},
    {"EDIT", kEdit, 0, 72, 56, 200, 12, 10260, ""},
    {"STATIC", kLabel, 0, 8, 74, 60, 10, 10405, "ﾌｧｲﾙ名 :"},
    {"EDIT", kEdit, 0, 72, 72, 200, 12, 10261, ""},
    {"STATIC", kLabel, 0, 8, 92, 60, 10, 10406, "ﾌｧｲﾙｻｲｽﾞ :"},
    {"STATIC", kValue, 0, 72, 92, 200, 10, 10262, ""},
    {"STATIC", kLabel, 0, 8, 106, 60, 10, 10407, "作成日時 :"},
    {"STATIC", kValue, 0, 72, 106, 200, 10, 10263, ""},
    {"STATIC", kLabel, 0, 8, 120, 60, 10, 10408, "更新日時 :"},
    {"STATIC", kValue, 0, 72, 120, 200, 10, 10264, ""},
    {"STATIC", kLabel, 0, 8, 134, 60, 10, 10409, "ｱｸｾｽ日   :"},
    {"STATIC", kValue, 0, 72, 134, 200, 10, 10265, ""},
};
const PF_DLGTEMPLATE kAlbumPage = PAGE(kAlbumItems);

// The up-down control must directly follow edit 10260, because UDS_AUTOBUDDY takes the preceding
// control as its buddy. UDS_NOTHOUSANDS keeps the number plain: ParseDecimal would read "1,234" as
// 1. The kqImageOverView and common control classes must be registered before the dialog is
// created, or creation fails.
const PF_DLGITEM kThumbItems[] = {
    {"kqImageOverView", WS_VISIBLE | WS_BORDER, 0, 8, 8, 64, 64, 10300, ""},
    {"STATIC", kLabel, 0, 80, 10, 50, 10, 10400, "ｻﾑﾈｲﾙ番号 :"},
    {"EDIT", kEdit | ES_NUMBER, 0, 134, 8, 40, 12, 10260, ""},
    {UPDOWN_CLASSA,
     WS_VISIBLE | UDS_ALIGNRIGHT | UDS_ARROWKEYS | UDS_NOTHOUSANDS | UDS_SETBUDDYINT |
         UDS_AUTOBUDDY,
     0, 174, 8, 10, 12, 10360, ""},
    {"STATIC", kLabel, 0, 80, 28, 50, 10, 10401, "ﾀｲﾄﾙ :"},
    {"COMBOBOX", kCombo, 0, 134, 26, 138, 100, 10261, ""},
    {"EDIT", kReadOnly, 0, 134, 26, 138, 12, 11261, ""},
    {"BUTTON", kButton, 0, 80, 44, 60, 14, 10090, "元に戻す"},
    {"BUTTON", kButton | BS_ICON, 0, 250, 44, 22, 14, 10270, ""},
    {WC_TABCONTROLA, kTabs, 0, 4, 76, 272, 154, 10256, ""},
};
const PF_DLGTEMPLATE kThumbPage = PAGE(kThumbItems);

// Title, its twin and the undo button give way to edit 256, which FolderPathHook fills with the
// item's path.
const PF_DLGITEM kFolderThumbItems[] = {
    {"kqImageOverView", WS_VISIBLE | WS_BORDER, 0, 8, 8, 64, 64, 10300, ""},
    {"STATIC", kLabel, 0, 80, 10, 50, 10, 10400, "ｻﾑﾈｲﾙ番号 :"},
    {"EDIT", kEdit | ES_NUMBER, 0, 134, 8, 40, 12, 10260, ""},
    {UPDOWN_CLASSA,
     WS_VISIBLE | UDS_ALIGNRIGHT | UDS_ARROWKEYS | UDS_NOTHOUSANDS | UDS_SETBUDDYINT |
         UDS_AUTOBUDDY,
     0, 174, 8, 10, 12, 10360, ""},
    {"EDIT", kReadOnly | WS_VISIBLE, 0, 80, 26, 192, 12, 256, ""},
    {"BUTTON", kButton | BS_ICON, 0, 250, 44, 22, 14, 10270, ""},
    {WC_TABCONTROLA, kTabs, 0, 4, 76, 272, 154, 10256, ""},
};
const PF_DLGTEMPLATE kFolderThumbPage = PAGE(kFolderThumbItems);

// Ends without a comma, so the place of use supplies it. Both file pages get these rows with the
// same IDs and positions.
#define FACTS                                                       \
  {"STATIC", kLabel, 0, 4, 4, 50, 10, 10400, "ｲﾒｰｼﾞ形式 :"},        \
      {"STATIC", kValue, 0, 58, 4, 200, 10, 10260, ""},             \
      {"STATIC", kLabel, 0, 4, 16, 50, 10, 10401, "ｲﾒｰｼﾞｻｲｽﾞ :"},   \
      {"STATIC", kValue, 0, 58, 16, 200, 10, 10261, ""},            \
      {"STATIC", kLabel, 0, 4, 28, 50, 10, 10402, "使用色数 :"},    \
      {"STATIC", kValue, 0, 58, 28, 200, 10, 10262, ""},            \
      {"STATIC", kLabel, 0, 4, 40, 50, 10, 10403, "ｻﾑﾈｲﾙｻｲｽﾞ :"}, { \
    "STATIC", kValue, 0, 58, 40, 200, 10, 10263, ""                 \
  }
// The last row ends at 120 + 10 = 130. The sub-page tab control is 154 high, leaving 24 for its
// tab row and borders; a further row below would need a taller one.
#define FILE_TIMES                                                  \
  {"STATIC", kLabel, 0, 4, 96, 50, 10, 10407, "ﾌｧｲﾙｻｲｽﾞ :"},        \
      {"STATIC", kValue, 0, 58, 96, 200, 10, 10273, ""},            \
      {"STATIC", kLabel, 0, 4, 108, 50, 10, 10408, "作成日時 :"},   \
      {"STATIC", kValue, 0, 58, 108, 200, 10, 10274, ""},           \
      {"STATIC", kLabel, 0, 4, 120, 50, 10, 10409, "更新日時 :"}, { \
    "STATIC", kValue, 0, 58, 120, 200, 10, 10275, ""                \
  }

// The read-only twin of combo 10270 is 10276, not the ID plus 1000 as on the title, photo and
// keyword fields.
const PF_DLGITEM kFileItems[] = {
    FACTS,
    {"BUTTON", kButton, 0, 4, 54, 50, 12, 10405, "ﾊﾟｽ名  :"},
    {"COMBOBOX", kCombo, 0, 58, 54, 200, 100, 10270, ""},
    {"EDIT", kReadOnly, 0, 58, 54, 200, 12, 10276, ""},
    {"BUTTON", kButton, 0, 4, 68, 50, 12, 10406, "ﾌｧｲﾙ名 :"},
    {"EDIT", kReadOnly | WS_VISIBLE, 0, 58, 68, 200, 12, 10271, ""},
    {"STATIC", kLabel, 0, 4, 84, 50, 10, 10404, "ｲﾒｰｼﾞ番号 :"},
    {"EDIT", kEdit | ES_NUMBER, 0, 58, 82, 40, 12, 10272, ""},
    FILE_TIMES,
};
const PF_DLGTEMPLATE kFilePage = PAGE(kFileItems);

// Image number 10272 is a static here and an edit in the other file page; the shared ID lets the
// same text call serve both.
const PF_DLGITEM kFolderFileItems[] = {
    FACTS,
    {"STATIC", kLabel, 0, 4, 84, 50, 10, 10404, "ｲﾒｰｼﾞ番号 :"},
    {"STATIC", kValue, 0, 58, 84, 40, 10, 10272, ""},
    FILE_TIMES,
};
const PF_DLGTEMPLATE kFolderFilePage = PAGE(kFolderFileItems);

// The memo has no ES_WANTRETURN, so Enter acts as the default button and Ctrl+Enter starts a new
// line. ES_AUTOHSCROLL comes in through kEdit, so long lines scroll instead of wrapping.
#define PHOTO_TEXTS                                                                                \
  {"STATIC", kLabel, 0, 4, 22, 50, 10, 10405, "撮影者 :"},                                         \
      {"COMBOBOX", kCombo, 0, 58, 20, 200, 100, 10261, ""},                                        \
      {"EDIT", kReadOnly, 0, 58, 20, 200, 12, 11261, ""},                                          \
      {"STATIC", kLabel, 0, 4, 38, 50, 10, 10404, "場所 :"},                                       \
      {"COMBOBOX", kCombo, 0, 58, 36, 200, 100, 10260, ""},                                        \
      {"EDIT", kReadOnly, 0, 58, 36, 200, 12, 11260, ""},                                          \
      {"STATIC", kLabel, 0, 4, 54, 50, 10, 10406, "メモ :"},                                       \
      {"EDIT", kEdit | ES_MULTILINE | ES_AUTOVSCROLL | WS_VSCROLL, 0, 58, 52, 200, 30, 10262, ""}, \
      {"BUTTON", kButton, 0, 58, 86, 60, 14, 10270, "作成日時"}, {                                 \
    "BUTTON", kButton, 0, 122, 86, 60, 14, 10271, "更新日時"                                   \
  }

// Needs the date-time picker class registered, otherwise the dialog cannot be created; the edit
// variant uses standard controls only.
const PF_DLGITEM kPhotoPickerItems[] = {
    {"STATIC", kLabel, 0, 4, 6, 50, 10, 10400, "撮影日 :"},
    {DATETIMEPICK_CLASSA, WS_VISIBLE | WS_TABSTOP, 0, 58, 4, 140, 12, 10256, ""},
    PHOTO_TEXTS,
};
const PF_DLGTEMPLATE kPhotoPickerPage = PAGE(kPhotoPickerItems);

// Hour, minute and second take 10265 to 10267 because PHOTO_TEXTS already uses 10260 to 10262.
// ES_NUMBER restricts typing to digits but not the range: 13 can be typed as a month.
const PF_DLGITEM kPhotoEditItems[] = {
    {"STATIC", kLabel, 0, 4, 6, 50, 10, 10400, "撮影日 :"},
    {"EDIT", kEdit | ES_NUMBER, 0, 58, 4, 24, 12, 10256, ""},
    {"STATIC", kLabel, 0, 84, 6, 8, 10, -1, "年"},
    {"EDIT", kEdit | ES_NUMBER, 0, 94, 4, 14, 12, 10257, ""},
    {"STATIC", kLabel, 0, 110, 6, 8, 10, -1, "月"},
    {"EDIT", kEdit | ES_NUMBER, 0, 120, 4, 14, 12, 10258, ""},
    {"STATIC", kLabel, 0, 136, 6, 8, 10, -1, "日"},
    {"EDIT", kEdit | ES_NUMBER, 0, 148, 4, 14, 12, 10265, ""},
    {"STATIC", kLabel, 0, 164, 6, 8, 10, -1, "時"},
    {"EDIT", kEdit | ES_NUMBER, 0, 174, 4, 14, 12, 10266, ""},
    {"STATIC", kLabel, 0, 190, 6, 8, 10, -1, "分"},
    {"EDIT", kEdit | ES_NUMBER, 0, 200, 4, 14, 12, 10267, ""},
    {"STATIC", kLabel, 0, 216, 6, 8, 10, -1, "秒"},
    PHOTO_TEXTS,
};
const PF_DLGTEMPLATE kPhotoEditPage = PAGE(kPhotoEditItems);

// `n` must be a literal digit, since #n puts it into the caption. KEYWORD(3) gives label 10402 at
// y 38, and combo 10258 with its twin 11258 at y 36.
#define KEYWORD(n)                                                                  \
  {"STATIC", kLabel, 0, 4, 6 + 16 * (n - 1), 50, 10, 10399 + n, "ｷｰﾜｰﾄﾞ " #n " :"}, \
      {"COMBOBOX", kCombo, 0, 58, 4 + 16 * (n - 1), 200, 100, 10255 + n, ""}, {     \
    "EDIT", kReadOnly, 0, 58, 4 + 16 * (n - 1), 200, 12, 11255 + n, ""              \
  }
const PF_DLGITEM kKeywordItems[] = {KEYWORD(1), KEYWORD(2), KEYWORD(3), KEYWORD(4), KEYWORD(5)};
const PF_DLGTEMPLATE kKeywordPage = PAGE(kKeywordItems);

// The twin of combo 10256 is 10258; 10257 between them is the browse button.
const PF_DLGITEM kLinkItems[] = {
    {"STATIC", kLabel, 0, 4, 6, 80, 10, 10400, "ﾘﾝｸ先のｱﾄﾞﾚｽ :"},
    {"COMBOBOX", kCombo, 0, 4, 18, 254, 100, 10256, ""},
    {"EDIT", kReadOnly, 0, 4, 18, 254, 12, 10258, ""},
    {"BUTTON", kButton, 0, 130, 36, 64, 14, 10259, "画像ｿｰｽﾌｧｲﾙ"},
    {"BUTTON", kButton, 0, 198, 36, 60, 14, 10257, "参照(&B)..."},
};
const PF_DLGTEMPLATE kLinkPage = PAGE(kLinkItems);

// Dialog numbers and control IDs are separate: 10010 is the photo page here and the update button
// on the sheet.
const PF_RESOURCE_ENTRY kPropertySheetResources[] = {
    PF_DIALOG_RESOURCE(MAKEINTRESOURCE(10006), kSheetDialog),
    PF_DIALOG_RESOURCE(MAKEINTRESOURCE(10035), kFolderSheetDialog),
    PF_DIALOG_RESOURCE(MAKEINTRESOURCE(10007), kAlbumPage),
    PF_DIALOG_RESOURCE(MAKEINTRESOURCE(10008), kThumbPage),
    PF_DIALOG_RESOURCE(MAKEINTRESOURCE(10036), kFolderThumbPage),
    PF_DIALOG_RESOURCE(MAKEINTRESOURCE(10009), kFilePage),
    PF_DIALOG_RESOURCE(MAKEINTRESOURCE(10037), kFolderFilePage),
    PF_DIALOG_RESOURCE(MAKEINTRESOURCE(10046), kPhotoPickerPage),
    PF_DIALOG_RESOURCE(MAKEINTRESOURCE(10010), kPhotoEditPage),
    PF_DIALOG_RESOURCE(MAKEINTRESOURCE(10011), kKeywordPage),
    PF_DIALOG_RESOURCE(MAKEINTRESOURCE(10012), kLinkPage),
};
PF_RESOURCE_TABLE(kPropertySheetResources);

// In 10200 '|' stands where the open-file dialog expects a NUL, and the closing '|' supplies the
// first of the two final NULs. Keep description and pattern in pairs. Beware of full-width
// katakana such as "ポ", whose second Shift-JIS byte equals '|' and would be hit by a bytewise
// replacement.
const PF_STRING_ENTRY kPropertySheetStrings[] = {
    {10020, "イメージ番号のデータがファイルにありません。\nイメージ数 = "},
    {10200,
     "すべてのﾌｧｲﾙ(*.*)|*.*|HTMLﾌｧｲﾙ(*.HTM)|*.HTM|ﾃｷｽﾄﾌｧｲﾙ(*.TXT)|*.TXT|JPEGﾌｧｲﾙ(*.JPG)|*.JPG|"
     "GIFﾌｧｲﾙ(*.GIF)|*.GIF|"},
};
PF_STRING_TABLE(kPropertySheetStrings);

}  // namespace
