// Dialog templates of the viewer's dialogs: properties (10000), options (10001, 10002),
// resize (10006), drop (10007) and version (10008).
#include "picwindow_dialogs.h"

namespace {

// Describes the viewer's dialogs as constant data. Each dialog has an array of controls (window
// class, styles, position and size in dialog units, id, text), which a template joins with the
// dialog's style, size, caption and font. The table at the end ties each template to its IDD_
// number, under which callers run it. The dialog procedures find the controls by id alone, so an
// id changed here must change there too; controls with id -1 are not meant to be looked up.
constexpr DWORD kDialog = DS_MODALFRAME | DS_SETFONT | WS_POPUP | WS_CAPTION | WS_SYSMENU;
constexpr DWORD kButton = BS_PUSHBUTTON | WS_TABSTOP | WS_VISIBLE;
constexpr DWORD kDefault = BS_DEFPUSHBUTTON | WS_TABSTOP | WS_VISIBLE;
constexpr DWORD kLabel = SS_LEFT | WS_VISIBLE;
constexpr DWORD kEdit = ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP | WS_VISIBLE;
// There is no WS_TABSTOP here, so Tab passes over fields that only display a value, while
// ES_AUTOHSCROLL still lets a long value be scrolled with the caret.
constexpr DWORD kReadOnly = ES_AUTOHSCROLL | ES_READONLY | WS_BORDER | WS_VISIBLE;
constexpr DWORD kCheck = BS_AUTOCHECKBOX | WS_TABSTOP | WS_VISIBLE;
// WS_TABSTOP is left out on purpose: only the first button of a radio group adds it, so Tab enters
// the group once and the arrow keys move within it.
constexpr DWORD kRadio = BS_AUTORADIOBUTTON | WS_VISIBLE;
constexpr DWORD kGroup = BS_GROUPBOX | WS_VISIBLE;
constexpr DWORD kDropList = CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP | WS_VISIBLE;
constexpr DWORD kThumb = WS_BORDER | WS_VISIBLE;
// A bordered static with no text; its colour comes from the brush the options procedure returns
// for WM_CTLCOLORSTATIC.
constexpr DWORD kSwatch = SS_LEFT | WS_BORDER | WS_VISIBLE;
// Dialog units scale with the font, so another face, or a size other than the 9 passed with it,
// resizes the dialogs and their controls together.
const char* const kFont = "ＭＳ Ｐゴシック";

// Array order is creation order and therefore Tab order. The height of the drop-down list (60)
// includes its opened list, which is why 102 + 60 = 162 may exceed the dialog's height of 124.
const PF_DLGITEM kResizeItems[] = {
    {"STATIC", kLabel, 0, 7, 9, 50, 8, -1, "現在の幅 :"},
    {"STATIC", kLabel, 0, 60, 9, 60, 8, 256, ""},
    {"STATIC", kLabel, 0, 7, 23, 50, 8, -1, "現在の高さ :"},
    {"STATIC", kLabel, 0, 60, 23, 60, 8, 257, ""},
    {"STATIC", kLabel, 0, 7, 41, 50, 8, -1, "新しい幅 :"},
    {"EDIT", kEdit | WS_GROUP, 0, 60, 39, 40, 12, 258, ""},
    {"STATIC", kLabel, 0, 7, 57, 50, 8, -1, "新しい高さ :"},
    {"EDIT", kEdit, 0, 60, 55, 40, 12, 259, ""},
    {"BUTTON", kCheck, 0, 7, 73, 120, 10, 260, "縦横比を固定する"},
    {"STATIC", kLabel, 0, 7, 91, 60, 8, -1, "画像の再ｻﾝﾌﾟﾙ :"},
    {"COMBOBOX", kDropList, 0, 7, 102, 150, 60, 261, ""},
    {"BUTTON", kDefault | WS_GROUP, 0, 165, 7, 50, 14, IDOK, "OK"},
    {"BUTTON", kButton, 0, 165, 25, 50, 14, IDCANCEL, "ｷｬﾝｾﾙ"},
};
const PF_DLGTEMPLATE kResize =
    PF_DIALOG_TEMPLATE(kDialog, 222, 124, "画像ｻｲｽﾞの変更", 9, kFont, kResizeItems);

// The radio ids 256, 257 and 258 stand in the same order as the values 0, 1 and 2 of
// DropChoiceParam::choice. The group runs from the first WS_GROUP to the next one, on OK. For the
// SS_ICON static the text is a resource name, here the number 1001.
const PF_DLGITEM kDropItems[] = {
    {"STATIC", SS_ICON | WS_VISIBLE, 0, 7, 7, 21, 20, -1, "#1001"},
    {"STATIC", kLabel, 0, 36, 10, 150, 8, -1, "ﾄﾞﾛｯﾌﾟされたﾌｧｲﾙをどうしますか？"},
    {"BUTTON", kRadio | WS_GROUP | WS_TABSTOP, 0, 36, 28, 150, 10, 256, "透かしﾃﾞｰﾀとして埋め込む"},
    {"BUTTON", kRadio, 0, 36, 42, 150, 10, 257, "このｳｨﾝﾄﾞｳに表示する"},
    {"BUTTON", kRadio, 0, 36, 56, 150, 10, 258, "ｳｨﾝﾄﾞｳを開いて表示する"},
    {"BUTTON", kDefault | WS_GROUP, 0, 60, 76, 50, 14, IDOK, "OK"},
    {"BUTTON", kButton, 0, 116, 76, 50, 14, IDCANCEL, "ｷｬﾝｾﾙ"},
};
const PF_DLGTEMPLATE kDrop =
    PF_DIALOG_TEMPLATE(kDialog, 196, 97, "ﾄﾞﾗｯｸﾞ&ﾄﾞﾛｯﾌﾟ", 9, kFont, kDropItems);

// The caption of button 11 is also its target: ViewVersionDialogProc reads the text back and opens
// it, so editing the caption changes what is opened. Control 256 starts empty and is filled by the
// same procedure.
const PF_DLGITEM kVersionItems[] = {
    {"kqImageOverView", kThumb, 0, 7, 7, 64, 64, 256, ""},
    {"STATIC", kLabel, 0, 80, 9, 150, 8, -1, "Image Suite ﾋﾞｭｰｱｰ  ﾊﾞｰｼﾞｮﾝ 1.0"},
    {"STATIC", kLabel, 0, 80, 23, 150, 16, -1, "Linux で動作します。\n(C) Image Suite の開発者"},
    {"STATIC", kLabel, 0, 80, 47, 20, 8, -1, "URL:"},
    {"BUTTON", kButton, 0, 100, 45, 130, 12, 11, "https://imagesuite.example.org/"},
    {"BUTTON", kDefault | WS_GROUP, 0, 180, 62, 50, 14, IDOK, "OK"},
};
const PF_DLGTEMPLATE kVersion =
    PF_DIALOG_TEMPLATE(kDialog, 237, 83, "ﾊﾞｰｼﾞｮﾝ情報", 9, kFont, kVersionItems);

// The controls common to both options templates, kept in one macro so that their ids and places
// cannot drift apart. Each colour button lies three ids below its swatch: button 291 has index 1
// and belongs to swatch 294. The procedure relies on that spacing and on both runs being
// consecutive. The last item has no trailing comma, because the arrays using the macro add their
// own.
#define OPTION_ITEMS                                                                               \
  {"BUTTON", kGroup, 0, 7, 4, 150, 62, -1, "拡大表示"},                                            \
      {"BUTTON", kRadio | WS_GROUP | WS_TABSTOP, 0, 14, 16, 138, 10,                               \
       256,      "速度優先で拡大 (最近隣内挿法)"},                                                 \
      {"BUTTON", kRadio, 0, 14, 28, 138, 10, 257, "画質優先で拡大 (共１次内挿法)"},                \
      {"STATIC", kLabel, 0, 14, 44, 56, 8, -1, "水平ﾋﾟｸｾﾙ数 :"},                                   \
      {"EDIT", kEdit | WS_GROUP, 0, 72, 42, 30, 12, 260, ""},                                      \
      {"STATIC", kLabel, 0, 14, 57, 56, 8, -1, "垂直ﾋﾟｸｾﾙ数 :"},                                   \
      {"EDIT", kEdit, 0, 72, 55, 30, 12, 261, ""}, {"BUTTON", kGroup, 0, 7, 70, 150, 24, 301, ""}, \
      {"BUTTON", kCheck, 0, 14, 80, 138, 10, 265, "ｳｨﾝﾄﾞｳに納まるように調整する"},                 \
      {"BUTTON", kButton, 0, 7, 100, 80, 14, 290, "ｲﾒｰｼﾞ透過色  :"},                               \
      {"STATIC", kSwatch, 0, 92, 100, 30, 14, 293, ""},                                            \
      {"BUTTON", kButton, 0, 7, 118, 80, 14, 291, "ｳｨﾝﾄﾞｳ背景色 :"},                               \
      {"STATIC", kSwatch, 0, 92, 118, 30, 14, 294, ""},                                            \
      {"BUTTON", kButton, 0, 7, 136, 80, 14, 292, "進行状況の色 :"},                               \
      {"STATIC", kSwatch, 0, 92, 136, 30, 14, 295, ""},                                            \
      {"BUTTON", kGroup, 0, 7, 154, 150, 24, 300, "ﾌｨﾙﾀｰ"},                                        \
      {"BUTTON", kCheck, 0, 14, 164, 138, 10, 270, "ﾌｨﾙﾀｰをかける"},                               \
      {"BUTTON", kDefault | WS_GROUP, 0, 7, 184, 50, 14, IDOK, "OK"}, {                            \
    "BUTTON", kButton, 0, 62, 184, 50, 14, IDCANCEL, "ｷｬﾝｾﾙ"                             \
  }

// This variant lacks the controls 280 to 284, 310 and 311. The options procedure takes a null
// GetDlgItem result as the sign to skip file types and splash.
const PF_DLGITEM kOptionsItems[] = {OPTION_ITEMS};
const PF_DLGTEMPLATE kOptions =
    PF_DIALOG_TEMPLATE(kDialog, 164, 205, "環境設定", 9, kFont, kOptionsItems);

// Adds a second column at x = 164 to the shared items; 164 + 150 plus a margin of 7 gives the
// template's width of 321. The group 310 and label 311 have real ids because they are disabled
// together with the list. LBS_MULTIPLESEL lets each row be switched on its own.
const PF_DLGITEM kWatermarkOptionsItems[] = {
    OPTION_ITEMS,
    {"BUTTON", kGroup, 0, 164, 4, 150, 86, 310, "ﾌｧｲﾙﾀｲﾌﾟ"},
    {"STATIC", kLabel, 0, 171, 16, 138, 8, 311, "関連付けるﾌｧｲﾙﾀｲﾌﾟを選択して下さい。"},
    {"kqListBox", LBS_MULTIPLESEL | LBS_NOTIFY | WS_VSCROLL | WS_BORDER | WS_TABSTOP | WS_VISIBLE,
     0, 171, 28, 138, 56, 280, ""},
    {"BUTTON", kGroup, 0, 164, 94, 150, 104, -1, "ｽﾌﾟﾗｯｼｭ"},
    {"kqImageOverView", kThumb, 0, 171, 106, 64, 64, 281, ""},
    {"BUTTON", kButton, 0, 240, 106, 70, 14, 283, "ｲﾒｰｼﾞの変更(&I)..."},
    {"BUTTON", kButton, 0, 240, 124, 70, 14, 284, "ﾃﾞﾌｫﾙﾄｲﾒｰｼﾞ(&D)"},
    {"BUTTON", kCheck, 0, 171, 176, 138, 10, 282, "起動時にｽﾌﾟﾗｯｼｭを表示しない"},
};
const PF_DLGTEMPLATE kWatermarkOptions =
    PF_DIALOG_TEMPLATE(kDialog, 321, 205, "環境設定", 9, kFont, kWatermarkOptionsItems);

// The labels carry ids of their own (400 to 428) instead of -1, so they can be reached through
// GetDlgItem like the fields beside them.
const PF_DLGITEM kPropertiesItems[] = {
    {"kqImageOverView", kThumb, 0, 7, 7, 80, 80, 300, ""},
    {"EDIT", kReadOnly, 0, 94, 7, 200, 12, 256, ""},
    {"STATIC", kLabel, 0, 94, 24, 60, 8, 400, "ｲﾒｰｼﾞ形式 :"},
    {"EDIT", kReadOnly, 0, 156, 22, 138, 12, 260, ""},
    {"STATIC", kLabel, 0, 94, 38, 60, 8, 401, "ｲﾒｰｼﾞｻｲｽﾞ :"},
    {"EDIT", kReadOnly, 0, 156, 36, 138, 12, 261, ""},
    {"STATIC", kLabel, 0, 94, 52, 60, 8, 402, "使用色数 :"},
    {"EDIT", kReadOnly, 0, 156, 50, 138, 12, 262, ""},
    {"STATIC", kLabel, 0, 94, 66, 60, 8, 404, "ｲﾒｰｼﾞ番号 :"},
    {"EDIT", kReadOnly, 0, 156, 64, 138, 12, 263, ""},
    {"STATIC", kLabel, 0, 94, 80, 60, 8, 407, "ﾌｧｲﾙｻｲｽﾞ :"},
    {"EDIT", kReadOnly, 0, 156, 78, 138, 12, 270, ""},
    {"STATIC", kLabel, 0, 94, 94, 60, 8, 408, "作成日時 :"},
    {"EDIT", kReadOnly, 0, 156, 92, 138, 12, 271, ""},
    {"STATIC", kLabel, 0, 94, 108, 60, 8, 409, "更新日時 :"},
    {"EDIT", kReadOnly, 0, 156, 106, 138, 12, 272, ""},
    {"STATIC", kLabel, 0, 7, 128, 60, 8, 420, "透かし情報 :"},
    {"EDIT", kReadOnly, 0, 70, 126, 224, 12, 280, ""},
    {"STATIC", kLabel, 0, 7, 142, 60, 8, 421, "埋め込みｻｲｽﾞ :"},
    {"EDIT", kReadOnly, 0, 70, 140, 90, 12, 281, ""},
    {"STATIC", kLabel, 0, 166, 142, 40, 8, 422, "ﾃﾞｰﾀ数 :"},
    {"EDIT", kReadOnly, 0, 206, 140, 88, 12, 282, ""},
    {"STATIC", kLabel, 0, 7, 158, 60, 8, 423, "ﾌｧｲﾙ名 :"},
    {"COMBOBOX", kDropList, 0, 70, 156, 224, 80, 283, ""},
    {"STATIC", kLabel, 0, 7, 174, 60, 8, 424, "ｺﾒﾝﾄ :"},
    {"EDIT", kReadOnly, 0, 70, 172, 224, 12, 284, ""},
    {"STATIC", kLabel, 0, 7, 188, 60, 8, 425, "ﾀｲﾌﾟ :"},
    {"EDIT", kReadOnly, 0, 70, 186, 90, 12, 285, ""},
    {"STATIC", kLabel, 0, 166, 188, 40, 8, 426, "ﾌｧｲﾙｻｲｽﾞ :"},
    {"EDIT", kReadOnly, 0, 206, 186, 88, 12, 286, ""},
    {"STATIC", kLabel, 0, 7, 202, 60, 8, 427, "圧縮 :"},
    {"EDIT", kReadOnly, 0, 70, 200, 90, 12, 287, ""},
    {"STATIC", kLabel, 0, 166, 202, 40, 8, 428, "透かしｻｲｽﾞ :"},
    {"EDIT", kReadOnly, 0, 206, 200, 88, 12, 288, ""},
    {"BUTTON", kButton, 0, 7, 220, 80, 14, 10, "透かしの抽出..."},
    {"BUTTON", kDefault | WS_GROUP, 0, 244, 220, 50, 14, IDOK, "&OK"},
};
// The style is kDialog without DS_MODALFRAME, as this dialog is modeless. It has no WS_VISIBLE
// either, and CreateDialogParam does not show such a window by itself, so the creator has to.
const PF_DLGTEMPLATE kProperties =
    PF_DIALOG_TEMPLATE(DS_SETFONT | WS_POPUP | WS_CAPTION | WS_SYSMENU, 301, 241, "ﾌﾟﾛﾊﾟﾃｨ", 9,
                       kFont, kPropertiesItems);

// A new dialog needs an entry here besides its template, since lookup goes by the number given to
// MAKEINTRESOURCE.
const PF_RESOURCE_ENTRY kDialogResources[] = {
    PF_DIALOG_RESOURCE(MAKEINTRESOURCE(IDD_VIEWPROPERTIES), kProperties),
    PF_DIALOG_RESOURCE(MAKEINTRESOURCE(IDD_VIEWOPTIONS), kOptions),
    PF_DIALOG_RESOURCE(MAKEINTRESOURCE(IDD_WATERMARKOPTIONS), kWatermarkOptions),
    PF_DIALOG_RESOURCE(MAKEINTRESOURCE(IDD_VIEWRESIZE), kResize),
    PF_DIALOG_RESOURCE(MAKEINTRESOURCE(IDD_VIEWDROP), kDrop),
    PF_DIALOG_RESOURCE(MAKEINTRESOURCE(IDD_VIEWVERSION), kVersion),
};
PF_RESOURCE_TABLE(kDialogResources);

}  // namespace
