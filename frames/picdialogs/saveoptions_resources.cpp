// The save-option templates: 270 (JPEG: quality, sampling, progressive) and 272 (PNG:
// interlace). kqImage_GetFileParam reaches them by loading this library by its own name.
#include <windows.h>

#include <commctrl.h>

#include "picdialogs.h"

namespace {

// Builds the two save-option dialogs as constant tables instead of a resource script. The style
// constants are shared by the item lists, each list goes into a template, and the resource table
// publishes both templates under their ids. Controls that code addresses carry an id, while
// captions and group boxes use -1.
constexpr DWORD kBoxStyle = DS_MODALFRAME | WS_POPUP | WS_CAPTION | WS_SYSMENU;
constexpr DWORD kGroup = BS_GROUPBOX | WS_VISIBLE;
constexpr DWORD kLabel = SS_LEFT | WS_VISIBLE;
constexpr DWORD kCheck = BS_AUTOCHECKBOX | WS_TABSTOP | WS_VISIBLE;
constexpr DWORD kButton = BS_PUSHBUTTON | WS_TABSTOP | WS_VISIBLE;
constexpr DWORD kEdit = ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP | WS_VISIBLE;
// UDS_AUTOBUDDY takes the control just before it in z-order as its partner, and UDS_SETBUDDYINT
// writes the number there. The up-down entry must therefore directly follow the quality edit in
// kJpegItems.
constexpr DWORD kUpDown =
    UDS_SETBUDDYINT | UDS_ALIGNRIGHT | UDS_AUTOBUDDY | UDS_ARROWKEYS | UDS_NOTHOUSANDS | WS_VISIBLE;
constexpr DWORD kTrack = TBS_AUTOTICKS | WS_TABSTOP | WS_VISIBLE;
// Without CBS_SORT the entries keep the order in which they are added.
constexpr DWORD kCombo = CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP | WS_VISIBLE;
const char* const kFont = "ＭＳ Ｐゴシック";

// The order of the entries is also the tab order.
const PF_DLGITEM kJpegItems[] = {
    {"BUTTON", kGroup, 0, 7, 4, 230, 78, -1, "画像ｵﾌﾟｼｮﾝ"},
    {"STATIC", kLabel, 0, 15, 19, 30, 8, -1, "画質 :"},
    {"EDIT", kEdit, 0, 48, 17, 30, 12, IDC_SAVEOPTIONS_QUALITY, ""},
    {UPDOWN_CLASS, kUpDown, 0, 78, 17, 10, 12, IDC_SAVEOPTIONS_UPDOWN, ""},
    {"STATIC", kLabel, 0, 15, 38, 30, 8, -1, "低画質"},
    {TRACKBAR_CLASS, kTrack, 0, 45, 34, 150, 16, IDC_SAVEOPTIONS_TRACK, ""},
    {"STATIC", kLabel, 0, 199, 38, 30, 8, -1, "高画質"},
    {"STATIC", kLabel, 0, 15, 62, 62, 8, -1, "ｻﾝﾌﾟﾘﾝｸﾞﾌｧｸﾀ :"},
    {"COMBOBOX", kCombo, 0, 80, 60, 150, 60, IDC_SAVEOPTIONS_SAMPLING, ""},
    {"BUTTON", kGroup, 0, 7, 86, 230, 30, -1, "形式ｵﾌﾟｼｮﾝ"},
    {"BUTTON", kCheck, 0, 15, 99, 80, 10, IDC_SAVEOPTIONS_PROGRESSIVE, "ﾌﾟﾛｸﾞﾚｯｼﾌﾞ"},
    {"BUTTON", kButton | BS_DEFPUSHBUTTON, 0, 244, 8, 56, 14, IDOK, "OK"},
    {"BUTTON", kButton, 0, 244, 26, 56, 14, IDCANCEL, "ｷｬﾝｾﾙ"},
    {"BUTTON", kButton, 0, 244, 102, 56, 14, IDC_SAVEOPTIONS_DEFAULTS, "初期設定値"},
};

const PF_DLGITEM kPngItems[] = {
    {"BUTTON", kGroup, 0, 7, 4, 110, 30, -1, "形式ｵﾌﾟｼｮﾝ"},
    {"BUTTON", kCheck, 0, 15, 17, 80, 10, IDC_SAVEOPTIONS_INTERLACE, "ｲﾝﾀｰﾚｰｽ"},
    {"BUTTON", kButton | BS_DEFPUSHBUTTON, 0, 124, 8, 56, 14, IDOK, "OK"},
    {"BUTTON", kButton, 0, 124, 26, 56, 14, IDCANCEL, "ｷｬﾝｾﾙ"},
};

// The button column ends at 244 + 56 = 300, so a width of 307 leaves a margin of 7 units; the PNG
// box has the same margin with 124 + 56 + 7 = 187.
const PF_DLGTEMPLATE kJpeg =
    PF_DIALOG_TEMPLATE(kBoxStyle, 307, 122, "JPEG保存ｵﾌﾟｼｮﾝ", 9, kFont, kJpegItems);
const PF_DLGTEMPLATE kPng =
    PF_DIALOG_TEMPLATE(kBoxStyle, 187, 46, "PNG保存ｵﾌﾟｼｮﾝ", 9, kFont, kPngItems);

// These ids must match the ones kqImage_GetFileParam passes to DialogBoxParamA.
const PF_RESOURCE_ENTRY kResources[] = {
    PF_DIALOG_RESOURCE(MAKEINTRESOURCE(IDD_SAVEOPTIONS_JPEG), kJpeg),
    PF_DIALOG_RESOURCE(MAKEINTRESOURCE(IDD_SAVEOPTIONS_PNG), kPng),
};

}  // namespace

PF_RESOURCE_TABLE(kResources);
