// The plug-in's dialogs (the filters 256-259 and 261, the URL command 260) and its menu status
// texts (10000 * (category + 1) + proc).
#include <windows.h>

#include <commctrl.h>

#include "viewerextras.h"

namespace {

constexpr DWORD kBoxStyle = DS_MODALFRAME | WS_POPUP | WS_CAPTION | WS_SYSMENU;
constexpr DWORD kLabel = SS_LEFT | WS_VISIBLE;
// BS_AUTOCHECKBOX flips the tick by itself; the dialog procedures only read the state.
constexpr DWORD kCheck = BS_AUTOCHECKBOX | WS_TABSTOP | WS_VISIBLE;
constexpr DWORD kButton = BS_PUSHBUTTON | WS_TABSTOP | WS_VISIBLE;
// The default button also answers the Enter key.
constexpr DWORD kDefault = BS_DEFPUSHBUTTON | WS_TABSTOP | WS_VISIBLE;
// ES_AUTOHSCROLL lets the user type a URL wider than the edit box.
constexpr DWORD kEdit = ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP | WS_VISIBLE;
// LBS_NOTIFY requests the selection messages that drive the preview and the OK button.
constexpr DWORD kList = LBS_NOTIFY | WS_VSCROLL | WS_BORDER | WS_TABSTOP | WS_VISIBLE;
// TBS_AUTOTICKS is needed for the tick spacing that SetUpTrackBar sets to take effect.
constexpr DWORD kTrack = TBS_AUTOTICKS | WS_TABSTOP | WS_VISIBLE;
const char* const kFont = "ＭＳ Ｐゴシック";

// The four list dialogs share their controls.
const PF_DLGITEM kListItems[] = {
    {"kqListBox", kList, 0, 7, 7, 110, 90, IDC_VIEWEREXTRAS_LIST, ""},
    {"BUTTON", kCheck, 0, 7, 101, 110, 10, IDC_VIEWEREXTRAS_PREVIEW, "ﾌﾟﾚﾋﾞｭｰを表示"},
    {"BUTTON", kDefault, 0, 124, 7, 50, 14, IDOK, "OK"},
    {"BUTTON", kButton, 0, 124, 25, 50, 14, IDCANCEL, "ｷｬﾝｾﾙ"},
};
// Only the title differs between the list dialogs. The size follows from the controls plus a
// margin of 7: width 124 + 50 + 7 = 181, height 101 + 10 + 7 = 118. Moving a control in kListItems
// means adjusting it here.
constexpr PF_DLGTEMPLATE ListDialog(LPCSTR title) {
  return {kBoxStyle,
          0,
          0,
          0,
          181,
          118,
          nullptr,
          nullptr,
          title,
          9,
          kFont,
          kListItems,
          PF_DLGITEM_COUNT(kListItems)};
}
const PF_DLGTEMPLATE kMonotone = ListDialog("ﾓﾉﾄｰﾝ");
const PF_DLGTEMPLATE kArtColor = ListDialog("ｱｰﾄｶﾗｰ");
const PF_DLGTEMPLATE kEmboss = ListDialog("ｴﾝﾎﾞｽ");
const PF_DLGTEMPLATE kCanvas = ListDialog("ｶﾝﾊﾞｽ");

// The end labels repeat the range set in SetUpTrackBar, so change both together. The 0 label
// starts at 83, just left of the bar's middle at 7 + 160 / 2 = 87. Labels have id -1 because no
// code addresses them.
const PF_DLGITEM kBrightConItems[] = {
    {"STATIC", kLabel, 0, 7, 7, 100, 8, -1, "明るさ"},
    {TRACKBAR_CLASS, kTrack, 0, 7, 17, 160, 16, IDC_VIEWEREXTRAS_BRIGHTNESS, ""},
    {"STATIC", kLabel, 0, 7, 35, 20, 8, -1, "-100"},
    {"STATIC", kLabel, 0, 83, 35, 10, 8, -1, "0"},
    {"STATIC", kLabel, 0, 150, 35, 20, 8, -1, "+100"},
    {"STATIC", kLabel, 0, 7, 49, 100, 8, -1, "ｺﾝﾄﾗｽﾄ"},
    {TRACKBAR_CLASS, kTrack, 0, 7, 59, 160, 16, IDC_VIEWEREXTRAS_CONTRAST, ""},
    {"STATIC", kLabel, 0, 7, 77, 20, 8, -1, "-100"},
    {"STATIC", kLabel, 0, 83, 77, 10, 8, -1, "0"},
    {"STATIC", kLabel, 0, 150, 77, 20, 8, -1, "+100"},
    {"BUTTON", kCheck, 0, 7, 93, 110, 10, IDC_VIEWEREXTRAS_PREVIEW, "ﾌﾟﾚﾋﾞｭｰを表示"},
    {"BUTTON", kDefault, 0, 176, 7, 50, 14, IDOK, "OK"},
    {"BUTTON", kButton, 0, 176, 25, 50, 14, IDCANCEL, "ｷｬﾝｾﾙ"},
};
// Width 176 + 50 + 7 = 233, height 93 + 10 + 7 = 110.
const PF_DLGTEMPLATE kBrightCon =
    PF_DIALOG_TEMPLATE(kBoxStyle, 233, 110, "明るさ・コントラスト", 9, kFont, kBrightConItems);

// The edit and the cancel button both end at 230, which with the margin gives the dialog width of
// 237.
const PF_DLGITEM kUrlItems[] = {
    {"STATIC", kLabel, 0, 7, 7, 220, 8, -1, "画像ﾌｧｲﾙをURLで入力して下さい"},
    {"STATIC", kLabel, 0, 7, 23, 20, 8, -1, "URL:"},
    {"EDIT", kEdit, 0, 30, 21, 200, 12, IDC_VIEWEREXTRAS_URL, ""},
    {"BUTTON", kCheck, 0, 30, 39, 120, 10, IDC_VIEWEREXTRAS_NOCACHE, "ｷｬｯｼｭを使用しない"},
    {"BUTTON", kDefault, 0, 124, 55, 50, 14, IDOK, "OK"},
    {"BUTTON", kButton, 0, 180, 55, 50, 14, IDCANCEL, "ｷｬﾝｾﾙ"},
};
const PF_DLGTEMPLATE kUrl =
    PF_DIALOG_TEMPLATE(kBoxStyle, 237, 76, "URLから開く", 9, kFont, kUrlItems);

// Dialogs are requested by number, so an id used in kFilters or OpenFromUrl needs its entry here.
const PF_RESOURCE_ENTRY kResources[] = {
    PF_DIALOG_RESOURCE(MAKEINTRESOURCE(IDD_VIEWEREXTRAS_MONOTONE), kMonotone),
    PF_DIALOG_RESOURCE(MAKEINTRESOURCE(IDD_VIEWEREXTRAS_ARTCOLOR), kArtColor),
    PF_DIALOG_RESOURCE(MAKEINTRESOURCE(IDD_VIEWEREXTRAS_EMBOSS), kEmboss),
    PF_DIALOG_RESOURCE(MAKEINTRESOURCE(IDD_VIEWEREXTRAS_CANVAS), kCanvas),
    PF_DIALOG_RESOURCE(MAKEINTRESOURCE(IDD_VIEWEREXTRAS_URL), kUrl),
    PF_DIALOG_RESOURCE(MAKEINTRESOURCE(IDD_VIEWEREXTRAS_BRIGHTCON), kBrightCon),
};

// 10004 (brightness and contrast) has no text.
const PF_STRING_ENTRY kStrings[] = {
    {10000, "ﾓﾉｸﾛ効果を施します"},       {10001, "ｱｰﾄｶﾗｰ効果を施します"},
    {10002, "ｴﾝﾎﾞｽ効果を施します"},      {10003, "ｶﾝﾊﾞｽ効果ｰを施します"},
    {20000, "URLのｲﾒｰｼﾞﾌｧｲﾙを開きます"},
};

}  // namespace

PF_RESOURCE_TABLE(kResources);
PF_STRING_TABLE(kStrings);
