// Resources of the find dialog: the dialog (10013, folder mode 10038) and its pages: file
// information (10014, folder mode 10039), photo information (10047 with date pickers, 10015
// with edits), keywords (10016), link (10017), and the folder view's dates (10048 with date
// pickers, 10040 with edits).
#include <windows.h>

#include <commctrl.h>

namespace {

constexpr DWORD kBox = DS_MODALFRAME | WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_3DLOOK;
// DS_CONTROL makes the page a child that tabs along with the dialog around it. Without WS_VISIBLE
// it stays hidden until code shows it.
constexpr DWORD kPage = DS_CONTROL | WS_CHILD | DS_3DLOOK;
constexpr DWORD kButton = BS_PUSHBUTTON | WS_TABSTOP | WS_VISIBLE;
constexpr DWORD kLabel = SS_LEFT | WS_VISIBLE;
constexpr DWORD kEdit = ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP | WS_VISIBLE;
constexpr DWORD kNumber = kEdit | ES_NUMBER;
constexpr DWORD kCombo = CBS_DROPDOWN | CBS_AUTOHSCROLL | WS_VSCROLL | WS_TABSTOP | WS_VISIBLE;
// There is no CBS_SORT here, so rows stay in the order they are added; the date page selects its
// kind by index and depends on that.
constexpr DWORD kList = CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP | WS_VISIBLE;
constexpr DWORD kCheck = BS_AUTOCHECKBOX | WS_TABSTOP | WS_VISIBLE;
constexpr DWORD kRadio = BS_AUTORADIOBUTTON | WS_VISIBLE;
constexpr DWORD kFirstRadio = kRadio | WS_GROUP | WS_TABSTOP;
constexpr DWORD kPicker = WS_TABSTOP | WS_VISIBLE | DTS_SHOWNONE;
// UDS_SETBUDDYINT writes the value into the paired edit. There is no UDS_AUTOBUDDY, so the date
// page has to pair each spin itself with UDM_SETBUDDY.
constexpr DWORD kSpin =
    WS_VISIBLE | UDS_ALIGNRIGHT | UDS_ARROWKEYS | UDS_NOTHOUSANDS | UDS_SETBUDDYINT;
constexpr const char* kFont = "ＭＳ Ｐゴシック";

// Pages share one size, so they can be swapped inside the same tab. The argument has to be the
// array itself, as the count is taken from it.
#define PAGE(items) \
  { kPage, 0, 0, 0, 236, 104, nullptr, nullptr, "", 9, kFont, items, PF_DLGITEM_COUNT(items) }
#define BOX(items, cy) \
  { kBox, 0, 0, 0, 320, cy, nullptr, nullptr, "検索条件", 9, kFont, items, PF_DLGITEM_COUNT(items) }

// Offsets are relative to the given top, so the last button ends at top + 134, which is 140 for a
// top of 6. The expansion ends without a comma, and the list that uses it adds one.
#define BUTTONS(top)                                                             \
  {"BUTTON", kButton | BS_DEFPUSHBUTTON, 0, 252, top, 62, 14, 10, "全検索(&A)"}, \
      {"BUTTON", kButton, 0, 252, top + 18, 62, 14, 11, "頭から検索(&F)"},       \
      {"BUTTON", kButton, 0, 252, top + 36, 62, 14, 12, "次検索(&N)"},           \
      {"BUTTON", kButton, 0, 252, top + 54, 62, 14, 13, "前方検索(&P)"},         \
      {"BUTTON", kButton, 0, 252, top + 78, 62, 14, 20, "新しい条件"},           \
      {"BUTTON", kButton, 0, 252, top + 96, 62, 14, 21, "ﾌﾟﾛﾊﾟﾃｨ..."}, {         \
    "BUTTON", kButton, 0, 252, top + 120, 62, 14, IDCANCEL, "閉じる"          \
  }

// Ids such as 260 and 261 also occur on the pages without a clash, since GetDlgItem looks only
// among the children of the window it is given.
const PF_DLGITEM kFindItems[] = {
    {"STATIC", kLabel, 0, 6, 8, 40, 10, 401, "ﾀｲﾄﾙ :"},
    {"COMBOBOX", kCombo, 0, 48, 6, 196, 100, 260, ""},
    {"BUTTON", kCheck, 0, 48, 22, 150, 10, 261, "大文字小文字を区別する"},
    {WC_TABCONTROLA, WS_TABSTOP | WS_VISIBLE, 0, 6, 36, 240, 124, 300, ""},
    BUTTONS(6),
};
const PF_DLGITEM kFolderFindItems[] = {
    {WC_TABCONTROLA, WS_TABSTOP | WS_VISIBLE, 0, 6, 6, 240, 124, 300, ""},
    BUTTONS(6),
};

// Rows lie 18 units apart below the given top: 42 puts them at 42, 60 and 78, and 24 in folder
// mode at 24, 42 and 60.
#define FILE_FIELDS(top)                                              \
  {"STATIC", kLabel, 0, 6, top + 2, 52, 10, 402, "ﾌｧｲﾙﾀｲﾌﾟ :"},       \
      {"COMBOBOX", kList, 0, 60, top, 110, 100, 260, ""},             \
      {"STATIC", kLabel, 0, 6, top + 20, 52, 10, 403, "ｲﾒｰｼﾞ番号 :"}, \
      {"EDIT", kNumber, 0, 60, top + 18, 30, 12, 261, ""},            \
      {"STATIC", kLabel, 0, 94, top + 20, 10, 10, 404, "～"},         \
      {"EDIT", kNumber, 0, 106, top + 18, 30, 12, 262, ""},           \
      {"STATIC", kLabel, 0, 6, top + 38, 52, 10, 405, "色数 :"}, {    \
    "COMBOBOX", kList, 0, 60, top + 36, 110, 100, 263, ""             \
  }

const PF_DLGITEM kFileItems[] = {
    {"STATIC", kLabel, 0, 6, 8, 52, 10, 400, "ﾌｧｲﾙ名 :"},
    {"COMBOBOX", kCombo, 0, 60, 6, 170, 100, 256, ""},
    {"STATIC", kLabel, 0, 6, 26, 52, 10, 401, "ﾊﾟｽ名 :"},
    {"COMBOBOX", kCombo, 0, 60, 24, 124, 100, 257, ""},
    {"BUTTON", kButton, 0, 188, 23, 42, 14, 258, "参照(&B)"},
    FILE_FIELDS(42),
};
const PF_DLGITEM kFolderFileItems[] = {
    {"STATIC", kLabel, 0, 6, 8, 52, 10, 400, "ﾌｧｲﾙ名 :"},
    {"COMBOBOX", kCombo, 0, 60, 6, 170, 100, 256, ""},
    FILE_FIELDS(24),
};

// TextKey maps 270, 271 and 272 to place, photographer and memo, so both photo pages must keep
// these ids.
#define PHOTO_TEXTS                                          \
  {"STATIC", kLabel, 0, 6, 28, 52, 10, 402, "場所 :"},       \
      {"COMBOBOX", kCombo, 0, 60, 26, 170, 100, 270, ""},    \
      {"STATIC", kLabel, 0, 6, 46, 52, 10, 403, "撮影者 :"}, \
      {"COMBOBOX", kCombo, 0, 60, 44, 170, 100, 271, ""},    \
      {"STATIC", kLabel, 0, 6, 64, 52, 10, 404, "メモ :"}, { \
    "COMBOBOX", kCombo, 0, 60, 62, 170, 100, 272, ""         \
  }

// PhotoCommand works out the half of the range from the id: 256 to 258 is the start and 259 to 261
// the end, each as year, month, day. The order of the items is also the tab order, which the jump
// from a full field follows.
const PF_DLGITEM kPhotoEditItems[] = {
    {"STATIC", kLabel, 0, 6, 8, 40, 10, 400, "撮影日 :"},
    {"EDIT", kNumber, 0, 46, 6, 22, 12, 256, ""},
    {"STATIC", kLabel, 0, 69, 8, 8, 10, 410, "年"},
    {"EDIT", kNumber, 0, 78, 6, 14, 12, 257, ""},
    {"STATIC", kLabel, 0, 93, 8, 8, 10, 411, "月"},
    {"EDIT", kNumber, 0, 102, 6, 14, 12, 258, ""},
    {"STATIC", kLabel, 0, 117, 8, 8, 10, 412, "日"},
    {"STATIC", kLabel, 0, 126, 8, 8, 10, 401, "～"},
    {"EDIT", kNumber, 0, 136, 6, 22, 12, 259, ""},
    {"STATIC", kLabel, 0, 159, 8, 8, 10, 413, "年"},
    {"EDIT", kNumber, 0, 168, 6, 14, 12, 260, ""},
    {"STATIC", kLabel, 0, 183, 8, 8, 10, 414, "月"},
    {"EDIT", kNumber, 0, 192, 6, 14, 12, 261, ""},
    {"STATIC", kLabel, 0, 207, 8, 8, 10, 415, "日"},
    PHOTO_TEXTS,
};
// Each picker takes the id of the year field it replaces, 256 for the start and 259 for the end;
// 257, 258, 260 and 261 do not occur here.
const PF_DLGITEM kPhotoPickerItems[] = {
    {"STATIC", kLabel, 0, 6, 8, 40, 10, 400, "撮影日 :"},
    {DATETIMEPICK_CLASSA, kPicker, 0, 46, 6, 84, 12, 256, ""},
    {"STATIC", kLabel, 0, 134, 8, 8, 10, 401, "～"},
    {DATETIMEPICK_CLASSA, kPicker, 0, 144, 6, 84, 12, 259, ""},
    PHOTO_TEXTS,
};

// The combos must stay at 256 to 260, as TextKey turns the id into an index, and the labels at 400
// to 404, as Relabel rewrites them in a loop.
const PF_DLGITEM kKeywordItems[] = {
    {"STATIC", kLabel, 0, 6, 8, 52, 10, 400, "ｷｰﾜｰﾄﾞ 1 :"},
    {"COMBOBOX", kCombo, 0, 60, 6, 170, 100, 256, ""},
    {"STATIC", kLabel, 0, 6, 24, 52, 10, 401, "ｷｰﾜｰﾄﾞ 2 :"},
    {"COMBOBOX", kCombo, 0, 60, 22, 170, 100, 257, ""},
    {"STATIC", kLabel, 0, 6, 40, 52, 10, 402, "ｷｰﾜｰﾄﾞ 3 :"},
    {"COMBOBOX", kCombo, 0, 60, 38, 170, 100, 258, ""},
    {"STATIC", kLabel, 0, 6, 56, 52, 10, 403, "ｷｰﾜｰﾄﾞ 4 :"},
    {"COMBOBOX", kCombo, 0, 60, 54, 170, 100, 259, ""},
    {"STATIC", kLabel, 0, 6, 72, 52, 10, 404, "ｷｰﾜｰﾄﾞ 5 :"},
    {"COMBOBOX", kCombo, 0, 60, 70, 170, 100, 260, ""},
    {"BUTTON", kCheck, 0, 6, 90, 110, 10, 270, "ｷｰﾜｰﾄﾞ番号に対応して検索"},
    {"BUTTON", kFirstRadio, 0, 122, 90, 50, 10, 271, "AND条件"},
    {"BUTTON", kRadio, 0, 176, 90, 50, 10, 272, "OR条件"},
};

const PF_DLGITEM kLinkItems[] = {
    {"STATIC", kLabel, 0, 6, 8, 40, 10, 400, "ﾘﾝｸ先 :"},
    {"COMBOBOX", kCombo, 0, 48, 6, 182, 100, 256, ""},
    {"BUTTON", kButton, 0, 168, 24, 62, 14, 257, "参照(&B)..."},
};

// The two date fields come in as arguments so that edits and pickers share the rest. The combo's
// WS_GROUP ends the pair 256 and 257, and 258 opens a second set with 259 and 260, so one radio of
// each set can be on. The spins 372 and 373 are the edits' ids plus 100, which the date page
// counts on.
#define DATE_ITEMS(fromField, toField)                                              \
  {"BUTTON", kFirstRadio, 0, 6, 6, 200, 10, 256, "すべてのﾌｧｲﾙ(&A)"},               \
      {"BUTTON", kRadio, 0, 6, 20, 200, 10, 257, "一定期間内の次のﾌｧｲﾙすべて(&N)"}, \
      {"COMBOBOX", kList | WS_GROUP, 0, 130, 32, 96, 60, 280, ""},                  \
      {"BUTTON", kFirstRadio, 0, 18, 50, 56, 10, 258, "日付指定(&B)"}, fromField,   \
      {"STATIC", kLabel, 0, 130, 51, 18, 10, 400, "から"}, toField,                 \
      {"BUTTON", kRadio, 0, 18, 68, 56, 10, 259, "過去(&B)"},                       \
      {"EDIT", kNumber, 0, 76, 66, 30, 12, 272, ""},                                \
      {UPDOWN_CLASSA, kSpin, 0, 106, 66, 10, 12, 372, ""},                          \
      {"STATIC", kLabel, 0, 120, 68, 30, 10, 401, "か月間"},                        \
      {"BUTTON", kRadio, 0, 18, 86, 56, 10, 260, "過去(&D)"},                       \
      {"EDIT", kNumber, 0, 76, 84, 30, 12, 273, ""},                                \
      {UPDOWN_CLASSA, kSpin, 0, 106, 84, 10, 12, 373, ""}, {                        \
    "STATIC", kLabel, 0, 120, 86, 30, 10, 402, "日間"                             \
  }

// The parentheses keep the commas inside the braces from splitting the macro argument.
const PF_DLGITEM kDateEditItems[] = {
    DATE_ITEMS((PF_DLGITEM{"EDIT", kEdit, 0, 76, 48, 52, 12, 270, ""}),
               (PF_DLGITEM{"EDIT", kEdit, 0, 150, 48, 52, 12, 271, ""})),
};
const PF_DLGITEM kDatePickerItems[] = {
    DATE_ITEMS((PF_DLGITEM{DATETIMEPICK_CLASSA, kPicker, 0, 76, 48, 52, 12, 270, ""}),
               (PF_DLGITEM{DATETIMEPICK_CLASSA, kPicker, 0, 150, 48, 52, 12, 271, ""})),
};

// The tab ends at 36 + 124 = 160, which with a margin of 6 gives the height of 166.
const PF_DLGTEMPLATE kFind = BOX(kFindItems, 166);
const PF_DLGTEMPLATE kFolderFind = BOX(kFolderFindItems, 146);  // 閉じる ends at 140
const PF_DLGTEMPLATE kFilePage = PAGE(kFileItems);
const PF_DLGTEMPLATE kFolderFilePage = PAGE(kFolderFileItems);
const PF_DLGTEMPLATE kPhotoEditPage = PAGE(kPhotoEditItems);
const PF_DLGTEMPLATE kPhotoPickerPage = PAGE(kPhotoPickerItems);
const PF_DLGTEMPLATE kKeywordPage = PAGE(kKeywordItems);
const PF_DLGTEMPLATE kLinkPage = PAGE(kLinkItems);
const PF_DLGTEMPLATE kDateEditPage = PAGE(kDateEditItems);
const PF_DLGTEMPLATE kDatePickerPage = PAGE(kDatePickerItems);

// The edit and picker forms of a page have separate numbers. The one created must agree with the
// pickers member of the FindDialogPage passed to it, since the page code chooses between picker
// and edit messages by that member alone.
const PF_RESOURCE_ENTRY kFindResources[] = {
    PF_DIALOG_RESOURCE(MAKEINTRESOURCE(10013), kFind),
    PF_DIALOG_RESOURCE(MAKEINTRESOURCE(10014), kFilePage),
    PF_DIALOG_RESOURCE(MAKEINTRESOURCE(10015), kPhotoEditPage),
    PF_DIALOG_RESOURCE(MAKEINTRESOURCE(10016), kKeywordPage),
    PF_DIALOG_RESOURCE(MAKEINTRESOURCE(10017), kLinkPage),
    PF_DIALOG_RESOURCE(MAKEINTRESOURCE(10038), kFolderFind),
    PF_DIALOG_RESOURCE(MAKEINTRESOURCE(10039), kFolderFilePage),
    PF_DIALOG_RESOURCE(MAKEINTRESOURCE(10040), kDateEditPage),
    PF_DIALOG_RESOURCE(MAKEINTRESOURCE(10047), kPhotoPickerPage),
    PF_DIALOG_RESOURCE(MAKEINTRESOURCE(10048), kDatePickerPage),
};
PF_RESOURCE_TABLE(kFindResources);

}  // namespace
