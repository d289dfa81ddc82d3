// The slide-show settings dialog in its two forms (10026 with OK, 10029 without) and its texts.
#include <windows.h>

#include "platform/commctrl.h"

namespace {

// Holds the static templates and texts of the slide-show settings as tables that the PF_ macros
// register for this module. One macro lists the controls both forms share, so a control added
// there appears in both at the same place. The first form puts an OK button in front of that list;
// beyond this the forms differ only in caption and in the button that Enter presses. The control
// ids are the contract with the dialog code, which finds its controls by these numbers.
constexpr DWORD kBoxStyle = DS_MODALFRAME | WS_POPUP | WS_CAPTION | WS_SYSMENU;
constexpr DWORD kLabel = SS_LEFT | WS_VISIBLE;
constexpr DWORD kGroup = BS_GROUPBOX | WS_VISIBLE;
// The automatic kind toggles itself on a click, so the dialog code only has to read the new state.
constexpr DWORD kCheck = BS_AUTOCHECKBOX | WS_TABSTOP | WS_VISIBLE;
// Unlike kCheck this is not the automatic kind: a click only sends a notification, and the dialog
// code must set the mark and clear the other buttons of the choice itself. The pair 290 and 291
// depends on this, because each of them starts a group of its own and the system would not treat
// them as one choice.
constexpr DWORD kRadio = BS_RADIOBUTTON | WS_VISIBLE;
// WS_GROUP starts a new group, so the arrow keys stay among the radios that follow up to the next
// WS_GROUP control. The tab stop on the first radio lets Tab enter the group.
constexpr DWORD kFirstRadio = kRadio | WS_GROUP | WS_TABSTOP;
// The template height of a drop-down list includes the opened list: the 60 units of combo 260 are
// the room for its entries, not the height of the closed field.
constexpr DWORD kCombo = CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP | WS_VISIBLE | WS_GROUP;
// TBS_AUTOTICKS draws ticks for the range, which the template cannot hold; the dialog code has to
// set it at run time.
constexpr DWORD kBar = TBS_AUTOTICKS | WS_TABSTOP | WS_VISIBLE;
// LBS_NOTIFY makes the list report selection changes and double clicks to the dialog as
// WM_COMMAND.
constexpr DWORD kList = LBS_NOTIFY | WS_VSCROLL | WS_BORDER | WS_TABSTOP | WS_VISIBLE;
constexpr DWORD kButton = BS_PUSHBUTTON | WS_TABSTOP | WS_VISIBLE;
// A dialog should have one default button, the one that Enter presses. That is why the start
// button's style is a parameter of SLIDE_ITEMS.
constexpr DWORD kDefault = BS_DEFPUSHBUTTON | WS_TABSTOP | WS_VISIBLE;

// Each row reads class, style, extended style, x, y, width, height, id, text, with places and
// sizes in dialog units. The rows end without a comma, so the macro can stand as the last or the
// only entry of a table. The kqListBox and track bar classes must be registered before the dialog
// is created, otherwise its creation fails. Row order is also the tab order, and a row moved past
// a WS_GROUP control changes its group.
#define SLIDE_ITEMS(START_STYLE)                                                                                                                            \
  {"BUTTON", kCheck, 0, 8, 6, 120, 10, 250, "プレゼンテーションに使用"},                                                                                    \
      {"BUTTON", kGroup, 0, 6, 20, 120, 40, -1, "対象ｲﾒｰｼﾞ"},                                                                                               \
      {"BUTTON", kFirstRadio, 0, 14, 32, 100, 10, 256, "全ｲﾒｰｼﾞ"},                                                                                          \
      {"BUTTON", kRadio, 0, 14, 44, 100, 10, 257, "選択ｲﾒｰｼﾞ"},                                                                                             \
      {"BUTTON", kGroup, 0, 132, 6, 150, 54, -1, "ｽﾗｲﾄﾞｼｮｰの終了条件"},                                                                                     \
      {"BUTTON", kFirstRadio, 0, 140, 18, 136, 10, 280, "ｲﾒｰｼﾞの表示終了時"},                                                                               \
      {"BUTTON", kRadio, 0, 140, 30, 136, 10, 281, "BGMの再生終了時"},                                                                                      \
      {"BUTTON", kRadio, 0, 140, 42, 136, 10, 282, "ESCｷｰが押されるまでﾘﾋﾟｰﾄ"},                                                                             \
      {"STATIC", kLabel, 0, 8, 68, 60, 10, -1, "表示ﾀｲﾌﾟ :"},                                                                                               \
      {"COMBOBOX", kCombo, 0, 70, 66, 90, 60, 260, ""},                                                                                                     \
      {"STATIC", kLabel, 0, 8, 86, 80, 10, -1, "1ｲﾒｰｼﾞの表示時間 :"},                                                                                       \
      {"STATIC", kLabel, 0, 90, 86, 20, 10, -1, "短く"},                                                                                                    \
      {TRACKBAR_CLASSA, kBar, 0, 110, 82, 140, 18, 270, ""},                                                                                                \
      {"STATIC", kLabel, 0, 254, 86, 20, 10, -1, "長く"},                                                                                                   \
      {"STATIC", kLabel, 0, 8, 106, 60, 10, -1, "ｲﾒｰｼﾞﾌｨﾙﾀｰ :"},                                                                                            \
      {"BUTTON", kCheck, 0, 70, 105, 90, 10, 286, "ﾌｨﾙﾀｰをかける"},                                                                                         \
      {"BUTTON", kGroup, 0, 6, 120, 276, 112, -1, "BGM"},                                                                                                   \
      {"STATIC", kLabel, 0, 14, 134, 60, 10, -1, "ﾊﾞｯｸｸﾞﾗｳﾝﾄﾞ :"},                                                                                          \
      {"BUTTON", kCheck, 0, 76, 133, 90, 10, 285, "BGMを再生する"},                                                                                         \
      {"BUTTON", kFirstRadio, 0, 14, 150, 70, 10, 290, "ｵｰﾃﾞｨｵCD"},                                                                                         \
      {"kqListBox", kList | LBS_EXTENDEDSEL | WS_GROUP, 0, 14, 162, 120, 50, 292, ""},                                                                      \
      {"BUTTON", kButton, 0, 14, 214, 60, 14, 296, "全曲を再生"},                                                                                           \
      {"BUTTON", kRadio | WS_GROUP | WS_TABSTOP, 0, 142, 150, 70, 10, 291, "WAVEﾌｧｲﾙ"},                                                                     \
      {"kqListBox", kList | WS_GROUP, 0, 142, 162, 134, 50, 293, ""},                                                                                       \
      {"BUTTON", kButton, 0, 142, 214, 50, 14, 294, "追加..."},                                                                                             \
      {"BUTTON", kButton, 0, 196, 214, 50, 14, 295, "削除"},                                                                                                \
      {"STATIC",                                                                                                                                            \
       kLabel,                                                                                                                                              \
       0,                                                                                                                                                   \
       8,                                                                                                                                                   \
       238,                                                                                                                                                 \
       274,                                                                                                                                                 \
       30,                                                                                                                                                  \
       -1,                                                                                                                                                  \
       "ｽﾗｲﾄﾞｼｮｰは、ESCｷｰで終了します。\nまた、PAUSEｷーで一時停止、左右矢印ｷーで強制的に前後に"     \
       "移動させることができます。\nﾌﾟﾚｾﾞﾝﾃｰｼｮﾝの場合は、左右矢印ｷｰを押すまで表示は切り替わり" \
       "ません。"},                                                                                                                                         \
      {"BUTTON", START_STYLE, 0, 290, 26, 70, 14, 10, "ｽﾗｲﾄﾞｼｮｰの開始"}, {                                                                                  \
    "BUTTON", kButton, 0, 290, 44, 70, 14, 2, "ｷｬﾝｾﾙ"                                                                                             \
  }

// OK is the default here, so the start button gets the plain style. The right column runs OK at y
// 8, start at 26 and cancel at 44.
const PF_DLGITEM kSettingsItems[] = {
    {"BUTTON", kDefault, 0, 290, 8, 70, 14, 1, "OK"},
    SLIDE_ITEMS(kButton),
};
// Without OK the start button becomes the default. It keeps y 26, so the place at y 8 stays empty
// in this form.
const PF_DLGITEM kShowItems[] = {SLIDE_ITEMS(kDefault)};

// The size leaves a margin of 6 units: the buttons end at 290 + 70 = 360 of 366, and the help text
// ends at 238 + 30 = 268 of 274. Dialog units follow the font, so another font or point size
// rescales the whole layout.
const PF_DLGTEMPLATE kSettings =
    PF_DIALOG_TEMPLATE(kBoxStyle, 366, 274, "ｽﾗｲﾄﾞｼｮｰの設定", 9, "ＭＳ Ｐゴシック", kSettingsItems);
const PF_DLGTEMPLATE kShow =
    PF_DIALOG_TEMPLATE(kBoxStyle, 366, 274, "ｽﾗｲﾄﾞｼｮｰ", 9, "ＭＳ Ｐゴシック", kShowItems);

// The numbers by which the dialogs are opened; each must stay with its own form.
const PF_RESOURCE_ENTRY kSlideResources[] = {
    PF_DIALOG_RESOURCE(MAKEINTRESOURCE(10026), kSettings),
    PF_DIALOG_RESOURCE(MAKEINTRESOURCE(10029), kShow),
};
PF_RESOURCE_TABLE(kSlideResources);

// The file filter in the last entry uses bars where the common file dialog expects null
// characters, because a null would end the text inside this table.
const PF_STRING_ENTRY kSlideStrings[] = {
    {10023,
     "CDプレーヤーがオープンされています。\n演奏リストを表示するには、CDﾌﾟﾚｰﾔｰを閉じて下さい。"},
    {10024,
     "音楽用CDがセットされていません。\n演奏リストを表示するには、音楽用CDをセットして下さい。"},
    {10110, "CDエラー"},
    {10201, "WAVEﾌｧｲﾙ(*.WAV)|*.WAV|"},
};
PF_STRING_TABLE(kSlideStrings);

}  // namespace
