// The screen-saver dialog's two forms (10027 creation, 10028 settings) and the texts of the
// creation. The monitor picture (bitmap 300) that holds the preview is the wallpaper dialog's.
#include "platform/commctrl.h"
#include "windows.h"

namespace {

// Lays out one set of controls as two dialog forms and registers them, with two message texts, as
// resources. The style constants feed SAVER_ITEMS, which expands into both item arrays; each array
// goes into a template, and the resource table files the templates under their numbers. Nothing
// runs here: the checking, enabling and filling of the controls is left to the dialog code.
constexpr DWORD kBoxStyle = DS_MODALFRAME | WS_POPUP | WS_CAPTION | WS_SYSMENU;
constexpr DWORD kLabel = SS_LEFT | WS_VISIBLE;
constexpr DWORD kGroup = BS_GROUPBOX | WS_VISIBLE;
constexpr DWORD kCheck = BS_AUTOCHECKBOX | WS_TABSTOP | WS_VISIBLE;
// BS_RADIOBUTTON does not check itself on a click, so the dialog code must check one radio and
// clear the other.
constexpr DWORD kRadio = BS_RADIOBUTTON | WS_VISIBLE | WS_GROUP | WS_TABSTOP;
constexpr DWORD kCombo = CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP | WS_VISIBLE | WS_GROUP;
// TBS_AUTOTICKS is what lets a tick frequency set later with TBM_SETTICFREQ take effect.
constexpr DWORD kBar = TBS_AUTOTICKS | WS_TABSTOP | WS_VISIBLE;
constexpr DWORD kList = LBS_NOTIFY | WS_VSCROLL | WS_BORDER | WS_TABSTOP | WS_VISIBLE;
constexpr DWORD kButton = BS_PUSHBUTTON | WS_TABSTOP | WS_VISIBLE;
constexpr DWORD kDefault = BS_DEFPUSHBUTTON | WS_TABSTOP | WS_VISIBLE;
// Read-only rather than disabled, so that a long path can still be scrolled and copied.
constexpr DWORD kReadOnly = ES_AUTOHSCROLL | ES_READONLY | WS_BORDER | WS_TABSTOP | WS_VISIBLE;

// Both forms share this list, so a control moved or renumbered here changes in both. The class
// kqListBox and the track bar class must be registered before a form is created, or the creation
// fails. List 292 takes LBS_EXTENDEDSEL for several rows at once, while 293 keeps a single
// selection. The combo box's height of 60 includes its dropped list.
#define SAVER_ITEMS(OK_TEXT)                                                           \
  {"STATIC", SS_BITMAP | WS_VISIBLE, 0, 6, 6, 126, 112, 300, ""},                      \
      {"BUTTON", kCheck, 0, 10, 122, 110, 10, 301, "ﾌﾟﾚﾋﾞｭｰを表示"},                   \
      {"BUTTON", kGroup, 0, 138, 4, 226, 110, -1, "ｽﾗｲﾄﾞ"},                            \
      {"STATIC", kLabel, 0, 146, 18, 50, 10, -1, "ｱﾙﾊﾞﾑﾌｧｲﾙ :"},                       \
      {"EDIT", kReadOnly, 0, 198, 16, 160, 12, 256, ""},                               \
      {"BUTTON", kButton, 0, 268, 32, 90, 14, 257, "別のｱﾙﾊﾞﾑを選択..."},              \
      {"STATIC", kLabel, 0, 146, 54, 50, 10, -1, "表示ﾀｲﾌﾟ :"},                        \
      {"COMBOBOX", kCombo, 0, 198, 52, 90, 60, 260, ""},                               \
      {"STATIC", kLabel, 0, 146, 72, 80, 10, -1, "1ｲﾒｰｼﾞの表示時間 :"},                \
      {"STATIC", kLabel, 0, 146, 88, 20, 10, -1, "短く"},                              \
      {TRACKBAR_CLASSA, kBar, 0, 166, 84, 150, 18, 270, ""},                           \
      {"STATIC", kLabel, 0, 318, 88, 20, 10, -1, "長く"},                              \
      {"BUTTON", kCheck, 0, 146, 102, 90, 10, 286, "ﾌｨﾙﾀｰをかける"},                   \
      {"BUTTON", kCheck, 0, 10, 138, 90, 10, 285, "BGMを再生する"},                    \
      {"BUTTON", kGroup, 0, 6, 150, 358, 86, -1, "BGM"},                               \
      {"BUTTON", kRadio, 0, 14, 162, 70, 10, 290, "ｵｰﾃﾞｨｵCD"},                         \
      {"kqListBox", kList | LBS_EXTENDEDSEL | WS_GROUP, 0, 14, 174, 150, 42, 292, ""}, \
      {"BUTTON", kButton, 0, 14, 218, 60, 14, 296, "全曲を再生"},                      \
      {"BUTTON", kRadio, 0, 180, 162, 70, 10, 291, "WAVEﾌｧｲﾙ"},                        \
      {"kqListBox", kList | WS_GROUP, 0, 180, 174, 178, 42, 293, ""},                  \
      {"BUTTON", kButton, 0, 180, 218, 50, 14, 294, "追加..."},                        \
      {"BUTTON", kButton, 0, 234, 218, 50, 14, 295, "削除"},                           \
      {"BUTTON", kDefault, 0, 228, 242, 80, 14, 1, OK_TEXT}, {                         \
    "BUTTON", kButton, 0, 312, 242, 52, 14, 2, "ｷｬﾝｾﾙ"                       \
  }

const PF_DLGITEM kCreateItems[] = {SAVER_ITEMS("ｽｸﾘｰﾝｾｰﾊﾞｰの作成")};
const PF_DLGITEM kSettingsItems[] = {SAVER_ITEMS("OK")};

// The size leaves a margin of 6 units: the lower group ends at 6 + 358 = 364 of 370, the buttons
// at 242 + 14 = 256 of 262.
const PF_DLGTEMPLATE kCreate =
    PF_DIALOG_TEMPLATE(kBoxStyle, 370, 262, "ｽｸﾘｰﾝｾｰﾊﾞｰの作成", 9, "ＭＳ Ｐゴシック", kCreateItems);
const PF_DLGTEMPLATE kSettings = PF_DIALOG_TEMPLATE(kBoxStyle, 370, 262, "ｽﾗｲﾄﾞｼｮｰｽｸﾘｰﾝｾｰﾊﾞｰの設定",
                                                    9, "ＭＳ Ｐゴシック", kSettingsItems);

const PF_RESOURCE_ENTRY kSaverResources[] = {
    PF_DIALOG_RESOURCE(MAKEINTRESOURCE(10027), kCreate),
    PF_DIALOG_RESOURCE(MAKEINTRESOURCE(10028), kSettings),
};
PF_RESOURCE_TABLE(kSaverResources);

// The two texts form one sentence around a name: the first ends with a line break, and the second
// begins with an object particle, so it needs a noun put directly before it.
const PF_STRING_ENTRY kSaverStrings[] = {
    {10030, "ｽｸﾘｰﾝｾｰﾊﾞｰを登録するには、ｺﾝﾄﾛｰﾙﾊﾟﾈﾙの画面のﾌﾟﾛﾊﾟﾃｨで\n"},
    {10031, "をｽｸﾘｰﾝｾｰﾊﾞｰとして選択して下さい。"},
};
PF_STRING_TABLE(kSaverStrings);

}  // namespace
