// The printing templates: 259, the print dialog over the page-setup controls, with the
// bitmaps 290-293 of its buttons, the mouse icon 1000 beside its hint and its context help ids;
// 260, the progress dialog of the printing stage.
#include <windows.h>

#include <commctrl.h>
#include <commdlg.h>

#include "picdialogs.h"
#include "print_icons.h"
#include "printdlg_internal.h"

namespace {

// Holds the dialogs of the printing part as constant tables and ties the print dialog's controls
// to help topics. The style constants feed the item tables, the item tables feed the two
// templates, and templates, bitmaps and icon end up in kResources under the ids they are loaded
// by. The control ids are what everything shares: the page-setup dialog, the handlers in
// printdlg.cpp and the help table find the controls through them. The help functions walk the same
// small table, one by control id and one over a dialog whose controls must already exist.
constexpr DWORD kLabel = SS_LEFT | WS_VISIBLE;
constexpr DWORD kGroup = BS_GROUPBOX | WS_VISIBLE;
// BS_PUSHBUTTON is zero, which is why an item can add BS_DEFPUSHBUTTON or BS_BITMAP to this value
// and get a clean button type.
constexpr DWORD kButton = BS_PUSHBUTTON | WS_TABSTOP | WS_VISIBLE;
// An automatic check box flips itself before its WM_COMMAND goes out, so a handler that reads the
// box sees the new state.
constexpr DWORD kCheck = BS_AUTOCHECKBOX | WS_TABSTOP | WS_VISIBLE;
constexpr DWORD kEdit = ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP | WS_VISIBLE;
// The list allows choosing but no typing, so the selected index is enough to know the entry.
constexpr DWORD kCombo = CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP | WS_VISIBLE;

// The rct, grp, stc, cmb, edt, rad and psh ids are those of the standard page-setup template; the
// common dialog finds its controls by them, so they must stay. The order matters too: rad1 opens
// the radio group that ends at edt4, the next item with WS_GROUP, and the up-down control takes
// the item just before it, the copies edit, as its buddy through UDS_AUTOBUDDY. The height of 160
// on the paper lists includes the dropped-down part. The text "#1000" names the icon resource by
// number.
const PF_DLGITEM kPrintItems[] = {
    {"STATIC", WS_VISIBLE, 0, 8, 8, 150, 150, rct1, nullptr},
    {"STATIC", SS_BLACKRECT | WS_VISIBLE, 0, 158, 12, 4, 150, rct2, nullptr},
    {"STATIC", SS_BLACKRECT | WS_VISIBLE, 0, 12, 158, 150, 4, rct3, nullptr},
    {"BUTTON", kGroup, 0, 8, 168, 160, 46, grp2, "用紙"},
    {"STATIC", kLabel, 0, 14, 182, 40, 8, stc2, "ｻｲｽﾞ(&Z):"},
    {"COMBOBOX", kCombo | WS_GROUP, 0, 56, 180, 106, 160, cmb2, ""},
    {"STATIC", kLabel, 0, 14, 198, 40, 8, stc3, "給紙方法(&S):"},
    {"COMBOBOX", kCombo | WS_GROUP, 0, 56, 196, 106, 160, cmb3, ""},
    {"BUTTON", kGroup, 0, 8, 218, 60, 46, grp1, "印刷の向き"},
    {"BUTTON", BS_AUTORADIOBUTTON | WS_TABSTOP | WS_VISIBLE | WS_GROUP, 0, 14, 230, 50, 10, rad1,
     "縦(&O)"},
    {"BUTTON", BS_AUTORADIOBUTTON | WS_VISIBLE, 0, 14, 246, 50, 10, rad2, "横(&A)"},
    {"BUTTON", kGroup, 0, 72, 218, 96, 46, grp4, "余白 (mm)"},
    {"STATIC", kLabel, 0, 76, 232, 16, 8, stc15, "左:"},
    {"EDIT", kEdit | WS_GROUP, 0, 92, 230, 26, 12, edt4, ""},
    {"STATIC", kLabel, 0, 122, 232, 16, 8, stc17, "右:"},
    {"EDIT", kEdit, 0, 138, 230, 26, 12, edt6, ""},
    {"STATIC", kLabel, 0, 76, 248, 16, 8, stc16, "上:"},
    {"EDIT", kEdit, 0, 92, 246, 26, 12, edt5, ""},
    {"STATIC", kLabel, 0, 122, 248, 16, 8, stc18, "下:"},
    {"EDIT", kEdit, 0, 138, 246, 26, 12, edt7, ""},
    {"BUTTON", kGroup, 0, 176, 4, 176, 176, 401, "ﾌﾟﾘﾝﾄｲﾒｰｼﾞ"},
    {"STATIC", kLabel, 0, 184, 20, 40, 8, 402, "幅(&W):"},
    {"EDIT", kEdit, 0, 228, 18, 56, 12, IDC_PRINT_WIDTH, ""},
    {"COMBOBOX", kCombo, 0, 288, 18, 56, 60, IDC_PRINT_WIDTHUNIT, ""},
    {"STATIC", kLabel, 0, 184, 36, 40, 8, 403, "高さ(&H):"},
    {"EDIT", kEdit, 0, 228, 34, 56, 12, IDC_PRINT_HEIGHT, ""},
    {"COMBOBOX", kCombo, 0, 288, 34, 56, 60, IDC_PRINT_HEIGHTUNIT, ""},
    {"STATIC", kLabel, 0, 184, 52, 160, 8, 404, "左上余白からのﾌﾟﾘﾝﾄ位置"},
    {"STATIC", kLabel, 0, 184, 66, 24, 8, 405, "左(&X):"},
    {"EDIT", kEdit | ES_READONLY, 0, 210, 64, 52, 12, IDC_PRINT_LEFT, ""},
    {"STATIC", kLabel, 0, 266, 66, 24, 8, 406, "上(&Y):"},
    {"EDIT", kEdit | ES_READONLY, 0, 292, 64, 52, 12, IDC_PRINT_TOP, ""},
    {"STATIC", kLabel, 0, 184, 80, 20, 8, 407, "ﾐﾘ"},
    {"STATIC", kLabel, 0, 266, 80, 20, 8, 408, "ﾐﾘ"},
    {"BUTTON", kCheck, 0, 184, 94, 120, 10, IDC_PRINT_KEEPASPECT, "縦横比固定でｽﾞｰﾑ"},
    {"BUTTON", kCheck, 0, 184, 108, 120, 10, IDC_PRINT_HIGHQUALITY, "高品質でﾌﾟﾘﾝﾄ"},
    {"BUTTON", kCheck, 0, 184, 122, 120, 10, IDC_PRINT_SELECTION, "選択範囲をﾌﾟﾘﾝﾄ"},
    {"BUTTON", kButton | BS_BITMAP, 0, 184, 138, 20, 18, IDC_PRINT_TURNLEFT, ""},
    {"BUTTON", kButton | BS_BITMAP, 0, 206, 138, 20, 18, IDC_PRINT_TURNRIGHT, ""},
    {"BUTTON", kButton | BS_BITMAP, 0, 228, 138, 20, 18, IDC_PRINT_MIRRORH, ""},
    {"BUTTON", kButton | BS_BITMAP, 0, 250, 138, 20, 18, IDC_PRINT_MIRRORV, ""},
    {"BUTTON", kButton, 0, 184, 160, 76, 14, IDC_PRINT_PIXELSIZE, "ﾋﾟｸｾﾙ等倍"},
    {"BUTTON", kButton, 0, 264, 160, 76, 14, IDC_PRINT_LARGEST, "最大ｻｲｽﾞ"},
    {"BUTTON", kGroup, 0, 176, 184, 176, 62, 409, "出力"},
    {"STATIC", kLabel, 0, 184, 198, 44, 8, 410, "ﾌﾟﾘﾝﾀ名 :"},
    {"STATIC", kLabel, 0, 230, 198, 116, 8, IDC_PRINT_PRINTERNAME, ""},
    {"BUTTON", kCheck, 0, 184, 212, 100, 10, IDC_PRINT_TOFILE, "ﾌｧｲﾙへ出力(&L)"},
    {"STATIC", kLabel, 0, 184, 228, 44, 8, 411, "印刷部数 :"},
    {"EDIT", kEdit | ES_NUMBER, 0, 230, 226, 30, 12, IDC_PRINT_COPIES, ""},
    {UPDOWN_CLASS, UDS_SETBUDDYINT | UDS_ALIGNRIGHT | UDS_AUTOBUDDY | UDS_ARROWKEYS | WS_VISIBLE, 0,
     260, 226, 10, 12, IDC_PRINT_COPIESUPDOWN, ""},
    {"STATIC", SS_ICON | SS_REALSIZEIMAGE | WS_VISIBLE, 0, 8, 270, 30, 8, 412, "#1000"},
    {"STATIC", kLabel, 0, 40, 270, 220, 8, 413, "ﾏｳｽ操作でﾌﾟﾘﾝﾄｲﾒｰｼﾞの移動、拡大縮小が行えます。"},
    {"BUTTON", kButton | BS_DEFPUSHBUTTON | WS_GROUP, 0, 176, 252, 56, 14, IDOK, "印刷"},
    {"BUTTON", kButton, 0, 236, 252, 56, 14, IDCANCEL, "ｷｬﾝｾﾙ"},
    {"BUTTON", kButton, 0, 296, 252, 56, 14, psh3, "ﾌﾟﾘﾝﾀ(&P)..."},
};

// DS_CONTEXTHELP puts the question mark in the caption; a click with it on a control arrives as
// WM_HELP, which the dialog procedure answers through PrintHelpId. The size is in dialog units:
// the right-hand groups end at 176 + 176 = 352, 8 short of the width.
const PF_DLGTEMPLATE kPrint =
    PF_DIALOG_TEMPLATE(DS_MODALFRAME | WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_CONTEXTHELP, 360,
                       284, "印刷", 9, "ＭＳ Ｐゴシック", kPrintItems);

// An RT_BITMAP resource is a packed DIB without the BITMAPFILEHEADER of a .bmp file, and so are
// the three arrays after this one. SetupHook loads the four with LoadBitmapA and puts them on the
// buttons.
const unsigned char kTurnLeft[] = {
    0x28, 0x00, 0x00, 0x00, 0x10, 0x00, 0x00, 0x00, 0x10, 0x00, 0x00, 0x00, 0x01, 0x00, 0x01, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x40, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x02, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0xC0, 0xC0, 0xC0, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x03, 0xE0, 0x00, 0x00, 0x0E, 0x38, 0x00, 0x00,
    0x08, 0x08, 0x00, 0x00, 0x18, 0x00, 0x00, 0x00, 0x10, 0x00, 0x00, 0x00, 0x10, 0x00, 0x00, 0x00,
    0x10, 0x00, 0x00, 0x00, 0x1A, 0x08, 0x00, 0x00, 0x0E, 0x08, 0x00, 0x00, 0x0E, 0x38, 0x00, 0x00,
    0x1F, 0xE0, 0x00, 0x00, 0x0E, 0x00, 0x00, 0x00, 0x06, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00,
};
const unsigned char kTurnRight[] = {
    0x28, 0x00, 0x00, 0x00, 0x10, 0x00, 0x00, 0x00, 0x10, 0x00, 0x00, 0x00, 0x01, 0x00, 0x01, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x40, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x02, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0xC0, 0xC0, 0xC0, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x07, 0xC0, 0x00, 0x00, 0x1C, 0x70, 0x00, 0x00,
    0x10, 0x10, 0x00, 0x00, 0x00, 0x18, 0x00, 0x00, 0x00, 0x08, 0x00, 0x00, 0x00, 0x08, 0x00, 0x00,
    0x00, 0x08, 0x00, 0x00, 0x10, 0x58, 0x00, 0x00, 0x10, 0x70, 0x00, 0x00, 0x1C, 0x70, 0x00, 0x00,
    0x07, 0xF8, 0x00, 0x00, 0x00, 0x70, 0x00, 0x00, 0x00, 0x60, 0x00, 0x00, 0x00, 0x40, 0x00, 0x00,
};
const unsigned char kMirrorH[] = {
    0x28, 0x00, 0x00, 0x00, 0x10, 0x00, 0x00, 0x00, 0x10, 0x00, 0x00, 0x00, 0x01, 0x00, 0x01, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x40, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x02, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0xC0, 0xC0, 0xC0, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x80, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x04, 0xA0, 0x00, 0x00, 0x0C, 0x30, 0x00, 0x00, 0x1C, 0xB8, 0x00, 0x00, 0x3F, 0xFC, 0x00, 0x00,
    0x1C, 0xB8, 0x00, 0x00, 0x0C, 0x30, 0x00, 0x00, 0x04, 0xA0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x80, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
};
const unsigned char kMirrorV[] = {
    0x28, 0x00, 0x00, 0x00, 0x10, 0x00, 0x00, 0x00, 0x10, 0x00, 0x00, 0x00, 0x01, 0x00, 0x01, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x40, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x02, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0xC0, 0xC0, 0xC0, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x80, 0x00, 0x00, 0x01, 0xC0, 0x00, 0x00,
    0x03, 0xE0, 0x00, 0x00, 0x07, 0xF0, 0x00, 0x00, 0x00, 0x80, 0x00, 0x00, 0x15, 0xD4, 0x00, 0x00,
    0x00, 0x80, 0x00, 0x00, 0x00, 0x80, 0x00, 0x00, 0x07, 0xF0, 0x00, 0x00, 0x03, 0xE0, 0x00, 0x00,
    0x01, 0xC0, 0x00, 0x00, 0x00, 0x80, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
};

// Context help ids of template 259's own controls.
const struct {
  // The topic number handed to WinHelp and set as the context help id of the row's controls.
  DWORD help;
  // Shorter rows are filled up with zeros, which both loops skip. The row of topic 1904 uses all
  // seven places, so an eighth control there needs a larger array.
  int controls[7];
} kHelpIds[] = {
    {1921, {IDC_PRINT_PREVIEW, rct1, rct2, rct3, 412, 413}},
    {1901, {401}},
    {1902, {402, IDC_PRINT_WIDTH, 403, IDC_PRINT_HEIGHT}},
    {1903, {IDC_PRINT_WIDTHUNIT, IDC_PRINT_HEIGHTUNIT}},
    {1904, {404, 405, 406, 407, 408, IDC_PRINT_LEFT, IDC_PRINT_TOP}},
    {1909, {IDC_PRINT_KEEPASPECT}},
    {1910, {IDC_PRINT_HIGHQUALITY}},
    {1911, {IDC_PRINT_SELECTION}},
    {1905, {IDC_PRINT_TURNLEFT}},
    {1906, {IDC_PRINT_TURNRIGHT}},
    {1907, {IDC_PRINT_MIRRORH}},
    {1908, {IDC_PRINT_MIRRORV}},
    {1912, {IDC_PRINT_PIXELSIZE}},
    {1913, {IDC_PRINT_LARGEST}},
    {1914, {409}},
    {1915, {410, IDC_PRINT_PRINTERNAME}},
    {1916, {IDC_PRINT_TOFILE}},
    {1917, {411, IDC_PRINT_COPIES, IDC_PRINT_COPIESUPDOWN}},
    {1918, {IDOK}},
    {1919, {IDCANCEL}},
    {1920, {psh3}},
};

const char* const kFont = "ＭＳ Ｐゴシック";

// Both items are centred in the 190 units of the dialog: 7 + 176 leaves 7 on the right of the bar,
// 67 + 56 leaves 67 beside the button. The bar's window class comes from the common controls
// library and must be registered before the dialog is created, or the creation fails; the same
// holds for the up-down control of the print dialog.
const PF_DLGITEM kProgressItems[] = {
    {PROGRESS_CLASS, WS_BORDER | WS_VISIBLE, 0, 7, 8, 176, 10, IDC_PRINTPROGRESS_BAR, ""},
    {"BUTTON", BS_DEFPUSHBUTTON | WS_TABSTOP | WS_VISIBLE, 0, 67, 25, 56, 14, IDCANCEL, "ｷｬﾝｾﾙ"},
};

// WS_VISIBLE shows the dialog on creation, without a ShowWindow call. There is no WS_SYSMENU, so
// the caption has no close box and the button is what the user cancels with.
const PF_DLGTEMPLATE kProgress =
    PF_DIALOG_TEMPLATE(DS_MODALFRAME | WS_POPUP | WS_CAPTION | WS_VISIBLE, 190, 46,
                       "ﾌﾟﾘﾝﾄｲﾒｰｼﾞの作成中 .  .  .", 9, kFont, kProgressItems);

// The bitmap ids must follow one another in the order turn left, turn right, mirror H, mirror V,
// because SetupHook loads IDB_PRINT_TURNLEFT + i for the button IDC_PRINT_TURNLEFT + i. An icon
// takes two entries: the group 1000 is what the template asks for, and the group's directory names
// its image by id, so 1001 has to agree with the data in kMouseGroup.
const PF_RESOURCE_ENTRY kResources[] = {
    PF_DIALOG_RESOURCE(MAKEINTRESOURCE(IDD_PRINT), kPrint),
    PF_DIALOG_RESOURCE(MAKEINTRESOURCE(IDD_PRINTPROGRESS), kProgress),
    {RT_BITMAP, MAKEINTRESOURCE(IDB_PRINT_TURNLEFT), kTurnLeft, sizeof kTurnLeft},
    {RT_BITMAP, MAKEINTRESOURCE(IDB_PRINT_TURNLEFT + 1), kTurnRight, sizeof kTurnRight},
    {RT_BITMAP, MAKEINTRESOURCE(IDB_PRINT_TURNLEFT + 2), kMirrorH, sizeof kMirrorH},
    {RT_BITMAP, MAKEINTRESOURCE(IDB_PRINT_TURNLEFT + 3), kMirrorV, sizeof kMirrorV},
    {RT_ICON, MAKEINTRESOURCE(1001), kMouse16, sizeof kMouse16},
    {RT_GROUP_ICON, MAKEINTRESOURCE(1000), kMouseGroup, sizeof kMouseGroup},
};

}  // namespace

// Searches the rows in order and returns the topic of the first match. Controls without a row,
// such as cmb2 or edt4, give 0, which the WM_HELP handler takes as no help.
DWORD PrintHelpId(int control) {
  for (const auto& entry : kHelpIds)
    for (int id : entry.controls)
      if (id && id == control) return entry.help;
  // A control id of 0 ends here as well, since the zero filling of the rows is not allowed to
  // match.
  return 0;
}

// Visits the direct children of the dialog by id. A control that is not found is passed over; this
// happens with IDC_PRINT_PREVIEW, which is not in the template and is created later inside the
// sample page.
void SetPrintHelpIds(HWND dialog) {
  for (const auto& entry : kHelpIds)
    for (int id : entry.controls)
      if (HWND control = id ? GetDlgItem(dialog, id) : nullptr)
        SetWindowContextHelpId(control, entry.help);
}

PF_RESOURCE_TABLE(kResources);
