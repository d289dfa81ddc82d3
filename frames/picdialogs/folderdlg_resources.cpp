// The templates of the folder-with-thumbnails open dialog: 258, the layout source whose
// controls the folder browser is rebuilt into, and 262, the wildcard's edit dialog.
#include <windows.h>

#include "picdialogs.h"

namespace {

// Holds two dialog boxes as constant data: an item table for each, a template that adds frame,
// size, title and font, and a resource table that pairs each template with its numeric id.
constexpr DWORD kButton = BS_PUSHBUTTON | WS_TABSTOP | WS_VISIBLE;
constexpr DWORD kLabel = SS_LEFT | WS_VISIBLE;
const char* const kFont = "ＭＳ Ｐゴシック";

// The combo box height of 115 covers its dropped-down list, so its rectangle (y 18 to 133) may
// overlap the static that starts at y 35.
const PF_DLGITEM kFolderFileItems[] = {
    {"STATIC", kLabel, 0, 8, 5, 65, 8, 300, "ﾌｧｲﾙのﾌｫﾙﾀﾞ:"},
    {"STATIC", WS_VISIBLE, 0, 7, 18, 143, 255, 14145, ""},
    {"STATIC", kLabel, 0, 161, 5, 79, 8, 14146, "ﾌｧｲﾙを選択して下さい。"},
    {"STATIC", kLabel, 0, 239, 5, 103, 8, 305, "[ﾜｲﾙﾄﾞｶｰﾄﾞ:*.*]"},
    {"COMBOBOX", CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP | WS_VISIBLE, 0, 160, 18, 182, 115, 270,
     ""},
    {"STATIC", WS_VISIBLE, 0, 160, 35, 183, 219, 256, ""},
    {"STATIC", WS_VISIBLE, 0, 160, 254, 183, 18, 257, ""},
    {"BUTTON", BS_AUTOCHECKBOX | WS_TABSTOP | WS_VISIBLE, 0, 12, 283, 134, 10, 265,
     "読み取り専用ﾌｧｲﾙとして開く(&R)"},
    {"BUTTON", BS_DEFPUSHBUTTON | WS_VISIBLE, 0, 160, 279, 60, 15, IDOK, "OK"},
    {"BUTTON", BS_PUSHBUTTON | WS_VISIBLE, 0, 226, 279, 60, 15, IDCANCEL, "ｷｬﾝｾﾙ"},
    {"BUTTON", kButton, 0, 289, 279, 54, 15, 10, "ﾜｲﾙﾄﾞｶｰﾄﾞ..."},
};
// Sizes are in dialog units and so scale with the font; the right column ends at 160 + 183 = 343
// of 351.
const PF_DLGTEMPLATE kFolderFile =
    PF_DIALOG_TEMPLATE(DS_MODALFRAME | WS_POPUP | WS_CAPTION | WS_SYSMENU, 351, 301, "ﾌｧｲﾙの選択",
                       9, kFont, kFolderFileItems);

// Id 256 is the edit field here but a static in kFolderFileItems; ids need to be unique only
// within one dialog.
const PF_DLGITEM kWildcardItems[] = {
    {"STATIC", kLabel, 0, 7, 7, 150, 8, -1, "ﾜｲﾙﾄﾞｶｰﾄﾞを入力して下さい。"},
    {"EDIT", ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP | WS_VISIBLE, 0, 7, 19, 150, 12, 256, ""},
    {"BUTTON", BS_DEFPUSHBUTTON | WS_TABSTOP | WS_VISIBLE, 0, 36, 38, 50, 14, IDOK, "OK"},
    {"BUTTON", kButton, 0, 92, 38, 50, 14, IDCANCEL, "ｷｬﾝｾﾙ"},
};
const PF_DLGTEMPLATE kWildcard =
    PF_DIALOG_TEMPLATE(DS_MODALFRAME | WS_POPUP | WS_CAPTION | WS_SYSMENU, 164, 58,
                       "ﾜｲﾙﾄﾞｶｰﾄﾞの変更", 9, kFont, kWildcardItems);

// MAKEINTRESOURCE carries the number in the pointer value itself, so these names must not be read
// as strings.
const PF_RESOURCE_ENTRY kResources[] = {
    PF_DIALOG_RESOURCE(MAKEINTRESOURCE(IDD_FOLDERFILE), kFolderFile),
    PF_DIALOG_RESOURCE(MAKEINTRESOURCE(IDD_FOLDERWILDCARD), kWildcard),
};

}  // namespace

// kResources has internal linkage, so the table has to be published from this source.
PF_RESOURCE_TABLE(kResources);
