// Dialog templates of the design and settings dialogs (101-122) and of the version dialogs of
// the overview frame (108) and the album frame (256).
#include <commctrl.h>

#include "design_dialogs.h"

namespace {

// Neither this style nor kPage has WS_VISIBLE. A modal dialog is shown by the dialog manager, but
// a window created modeless stays hidden until it is shown explicitly. DS_SETFONT makes the dialog
// use the face and size stored in the template.
constexpr DWORD kDialog = DS_MODALFRAME | DS_SETFONT | WS_POPUP | WS_CAPTION | WS_SYSMENU;
// A page is a child window without a caption. DS_CONTROL lets it act as a control of its parent
// dialog, so that Tab moves between the parent's controls and those of the page.
constexpr DWORD kPage = DS_CONTROL | DS_SETFONT | WS_CHILD;
constexpr DWORD kButton = BS_PUSHBUTTON | WS_TABSTOP | WS_VISIBLE;
// Marks the button that Enter presses. Each framed dialog below has exactly one, with the id IDOK,
// and the pages have none, since they sit inside a dialog that already has its own.
constexpr DWORD kDefault = BS_DEFPUSHBUTTON | WS_TABSTOP | WS_VISIBLE;
constexpr DWORD kLabel = SS_LEFT | WS_VISIBLE;
// ES_NUMBER only stops other characters from being typed. It sets no range and does not filter
// pasted text, so a value read from such a field still needs checking.
constexpr DWORD kEdit = ES_AUTOHSCROLL | ES_NUMBER | WS_BORDER | WS_TABSTOP | WS_VISIBLE;
// UDS_AUTOBUDDY takes the preceding control as the buddy, so each spin item has to come directly
// after its edit in the item list; anything put between them would become the buddy instead.
// UDS_ALIGNRIGHT attaches the arrows to the buddy's right edge, UDS_SETBUDDYINT writes the
// position into it, and UDS_NOTHOUSANDS makes that 1000 rather than 1,000.
constexpr DWORD kUpDown =
    UDS_SETBUDDYINT | UDS_ALIGNRIGHT | UDS_AUTOBUDDY | UDS_ARROWKEYS | UDS_NOTHOUSANDS | WS_VISIBLE;
constexpr DWORD kCheck = BS_AUTOCHECKBOX | WS_TABSTOP | WS_VISIBLE;
// An auto radio button clears the others of its group when it is clicked. A group runs in item
// order from one WS_GROUP control up to the next, whatever the positions on screen or the group
// boxes drawn around them.
constexpr DWORD kRadio = BS_AUTORADIOBUTTON | WS_VISIBLE;
// Starts a radio group and is its Tab stop; the arrow keys move on from there. The control that
// follows the last radio of a group carries WS_GROUP too where more controls come after it, which
// ends the group.
constexpr DWORD kFirstRadio = kRadio | WS_GROUP | WS_TABSTOP;
constexpr DWORD kGroup = BS_GROUPBOX | WS_VISIBLE;
// For a drop-down list the height in the item is that of the opened list together with the field,
// hence values such as 100 on a row that looks about 12 units high.
constexpr DWORD kDropList = CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP | WS_VISIBLE;
// There is no LBS_SORT, so entries stay in the order in which they are added. LBS_NOTIFY has the
// parent told of selection changes and double clicks.
constexpr DWORD kList = LBS_NOTIFY | WS_VSCROLL | WS_BORDER | WS_TABSTOP | WS_VISIBLE;
// Owner drawing leaves measuring and painting the rows to the parent, while LBS_HASSTRINGS still
// keeps the text in the list, where it can be read back. LBS_EXTENDEDSEL allows Shift and Ctrl
// selections of several rows.
constexpr DWORD kTypeList = LBS_EXTENDEDSEL | LBS_OWNERDRAWFIXED | LBS_HASSTRINGS | LBS_NOTIFY |
                            WS_VSCROLL | WS_BORDER | WS_TABSTOP | WS_VISIBLE;
// Without WS_TABSTOP a preview is passed over by the Tab key.
constexpr DWORD kPreview = WS_BORDER | WS_VISIBLE;
// A bordered label with an empty text: the template gives the frame, and the colour inside has to
// be painted at run time.
constexpr DWORD kSwatch = SS_LEFT | WS_BORDER | WS_VISIBLE;
// TBS_AUTOTICKS draws a tick for each step of the range. The range itself cannot be given in a
// template and has to be set by message.
constexpr DWORD kTrack = TBS_AUTOTICKS | WS_TABSTOP | WS_VISIBLE;
// Dialog units come from the font: a horizontal unit is a quarter of the average character width,
// a vertical one an eighth of the character height. Another face or size therefore rescales every
// position and size in these templates.
const char* const kFont = "ＭＳ Ｐゴシック";

// Fixes the font and its size of 9 for all templates but kStyleTree, which repeats both by hand,
// so a change here must be made there as well. The item array has to be defined before the macro
// is used.
#define DIALOG(name, style, cx, cy, title, items) \
  const PF_DLGTEMPLATE name = PF_DIALOG_TEMPLATE(style, cx, cy, title, 9, kFont, items)

// ---- The design sheets --------------------------------------------------------------------
const PF_DLGITEM kNewDesignItems[] = {
    {WC_TABCONTROL, WS_TABSTOP | WS_VISIBLE, 0, 6, 6, 318, 236, IDC_SHEET_TABS, ""},
    {"BUTTON", kButton, 0, 6, 248, 80, 14, IDC_INSTALLDEFAULTS, "ｲﾝｽﾄｰﾙ時の設定"},
    {"BUTTON", kDefault, 0, 220, 248, 50, 14, IDOK, "OK"},
    {"BUTTON", kButton, 0, 274, 248, 50, 14, IDCANCEL, "ｷｬﾝｾﾙ"},
};
// The tab control is 318 by 236 units and the design, backing sheet and thumbnail pages are 310 by
// 220, which leaves 8 units across and 16 down for the tab row and borders. A larger page would
// need a larger tab control here and in kCurrentDesign.
DIALOG(kNewDesign, kDialog, 330, 268, "新規ｱﾙﾊﾞﾑのﾃﾞｻﾞｲﾝ", kNewDesignItems);

// The same sheet with an additional update button. The three right-hand buttons are 50 wide with
// gaps of 4: 166 to 216, 220 to 270 and 274 to 324, the last in line with the right edge of the
// tab control (6 + 318). The defaults button keeps its id, though its caption and width differ
// from those in kNewDesignItems.
const PF_DLGITEM kCurrentDesignItems[] = {
    {WC_TABCONTROL, WS_TABSTOP | WS_VISIBLE, 0, 6, 6, 318, 236, IDC_SHEET_TABS, ""},
    {"BUTTON", kButton, 0, 6, 248, 60, 14, IDC_INSTALLDEFAULTS, "初期設定値"},
    {"BUTTON", kDefault, 0, 166, 248, 50, 14, IDOK, "OK"},
    {"BUTTON", kButton, 0, 220, 248, 50, 14, IDCANCEL, "ｷｬﾝｾﾙ"},
    {"BUTTON", kButton, 0, 274, 248, 50, 14, IDC_SHEET_APPLY, "更新(&A)"},
};
// Equal in size to kNewDesign, so the same pages fit into both.
DIALOG(kCurrentDesign, kDialog, 330, 268, "ﾃﾞｻﾞｲﾝの変更", kCurrentDesignItems);

// ---- Page 103: design ---------------------------------------------------------------------
const PF_DLGITEM kDesignPageItems[] = {
    {"kqImageOverView", kPreview, 0, 6, 6, 120, 120, IDC_PAGE_PREVIEW, ""},
    {"BUTTON", kButton, 0, 134, 6, 40, 12, IDC_DESIGN_BROWSE, "台紙 :"},
    {"COMBOBOX", kDropList, 0, 178, 6, 126, 100, IDC_PAGE_PICTURE, ""},
    {"BUTTON", kButton, 0, 134, 22, 70, 12, IDC_DESIGN_BACKCOLOR, "台紙の色 ..."},
    {"BUTTON", kButton, 0, 134, 40, 60, 12, IDC_DESIGN_SELCOLOR, "選択ﾗｲﾝ :"},
    {"STATIC", kSwatch, 0, 198, 40, 20, 12, IDC_DESIGN_SELSWATCH, ""},
    {"STATIC", kLabel, 0, 224, 42, 30, 8, -1, "ﾗｲﾝ幅 :"},
    {"EDIT", kEdit, 0, 256, 40, 30, 12, IDC_DESIGN_SELWIDTH, ""},
    {UPDOWN_CLASS, kUpDown, 0, 286, 40, 10, 12, IDC_DESIGN_SELWIDTHSPIN, ""},
    {"BUTTON", kButton, 0, 134, 56, 60, 12, IDC_DESIGN_PROGRESSCOLOR, "進行状況の色 :"},
    {"STATIC", kSwatch, 0, 198, 56, 20, 12, IDC_DESIGN_PROGRESSSWATCH, ""},
    {"BUTTON", kButton, 0, 134, 72, 60, 12, IDC_DESIGN_IMAGEAREACOLOR, "ｲﾒｰｼﾞ透過色 :"},
    {"STATIC", kSwatch, 0, 198, 72, 20, 12, IDC_DESIGN_IMAGEAREASWATCH, ""},
    {"STATIC", kLabel, 0, 6, 132, 80, 8, -1, "ﾃﾞｻﾞｲﾝの選択 :"},
    {"LISTBOX", kList, 0, 6, 142, 170, 70, IDC_DESIGN_FILES, ""},
    {"BUTTON", kButton, 0, 184, 142, 120, 14, IDC_DESIGN_OPENFILE, "ﾃﾞｻﾞｲﾝﾌｧｲﾙの読込み ..."},
    {"BUTTON", kButton, 0, 184, 160, 120, 14, IDC_DESIGN_SAVEFILE, "ﾃﾞｻﾞｲﾝをﾌｧｲﾙに保存 ..."},
    {"STATIC", SS_ICON | WS_VISIBLE, 0, 184, 184, 20, 20, IDC_DESIGN_NOTEICON, "#1000"},
    {"STATIC", kLabel, 0, 208, 186, 100, 20, IDC_DESIGN_NOTE,
     "ﾃﾞｻﾞｲﾝﾌｧｲﾙは、ｽﾀｲﾙには影響しません。"},
};
// IDC_PAGE_PREVIEW and IDC_PAGE_PICTURE occur on this page and on the backing sheet and thumbnail
// pages. Ids need to be unique only within one parent, so code given the page's window can treat
// the three alike. Labels with id -1 cannot be told apart by id. The icon's text "#1000" means the
// icon resource with the number 1000, not a caption.
DIALOG(kDesignPage, kPage, 310, 220, "ﾃﾞｻﾞｲﾝ", kDesignPageItems);

// ---- Page 107: backing sheet --------------------------------------------------------------
const PF_DLGITEM kAlbumPageItems[] = {
    {"kqImageOverView", kPreview, 0, 6, 6, 110, 130, IDC_PAGE_PREVIEW, ""},
    {"STATIC", kLabel, 0, 124, 8, 30, 8, -1, "ｲﾒｰｼﾞ:"},
    {"COMBOBOX", kDropList, 0, 156, 6, 148, 100, IDC_PAGE_PICTURE, ""},
    {"BUTTON", kButton, 0, 156, 22, 50, 12, IDC_ALBUM_COLOR, "ｶﾗｰ..."},
    {"BUTTON", kButton, 0, 210, 22, 50, 12, IDC_ALBUM_BROWSE, "参照..."},
    {"STATIC", kLabel, 0, 124, 42, 40, 8, -1, "左ﾏｰｼﾞﾝ:"},
    {"EDIT", kEdit, 0, 166, 40, 30, 12, IDC_ALBUM_MARGINLEFT, ""},
    {UPDOWN_CLASS, kUpDown, 0, 196, 40, 10, 12, IDC_ALBUM_MARGINLEFTSPIN, ""},
    {"STATIC", kLabel, 0, 214, 42, 40, 8, -1, "右ﾏｰｼﾞﾝ:"},
    {"EDIT", kEdit, 0, 256, 40, 30, 12, IDC_ALBUM_MARGINRIGHT, ""},
    {UPDOWN_CLASS, kUpDown, 0, 286, 40, 10, 12, IDC_ALBUM_MARGINRIGHTSPIN, ""},
    {"STATIC", kLabel, 0, 124, 58, 40, 8, -1, "上ﾏｰｼﾞﾝ:"},
    {"EDIT", kEdit, 0, 166, 56, 30, 12, IDC_ALBUM_MARGINTOP, ""},
    {UPDOWN_CLASS, kUpDown, 0, 196, 56, 10, 12, IDC_ALBUM_MARGINTOPSPIN, ""},
    {"STATIC", kLabel, 0, 214, 58, 40, 8, -1, "下ﾏｰｼﾞﾝ:"},
    {"EDIT", kEdit, 0, 256, 56, 30, 12, IDC_ALBUM_MARGINBOTTOM, ""},
    {UPDOWN_CLASS, kUpDown, 0, 286, 56, 10, 12, IDC_ALBUM_MARGINBOTTOMSPIN, ""},
    {"BUTTON", kFirstRadio, 0, 124, 76, 60, 10, IDC_ALBUM_HORIZONTAL, "横に並べる"},
    {"BUTTON", kRadio, 0, 190, 76, 60, 10, IDC_ALBUM_VERTICAL, "縦に並べる"},
    {"BUTTON", kCheck | WS_GROUP, 0, 124, 90, 170, 10, IDC_ALBUM_AUTOGAPS,
     "ｻﾑﾈｲﾙの間隔を自動補正する"},
    {"BUTTON", kGroup, 0, 124, 104, 180, 44, IDC_ALBUM_PERLINEGROUP, "一行のｻﾑﾈｲﾙ数"},
    {"BUTTON", kCheck, 0, 130, 116, 120, 10, IDC_ALBUM_FITWINDOW, "ｳｨﾝﾄﾞｳｻｲｽﾞに合わせる"},
    {"STATIC", kLabel, 0, 130, 132, 50, 8, IDC_ALBUM_PERLINELABEL, "ｻﾑﾈｲﾙの数:"},
    {"EDIT", kEdit, 0, 184, 130, 36, 12, IDC_ALBUM_PERLINE, ""},
    {UPDOWN_CLASS, kUpDown, 0, 220, 130, 10, 12, IDC_ALBUM_PERLINESPIN, ""},
    {"STATIC", kLabel, 0, 124, 158, 50, 8, -1, "右との間隔:"},
    {"EDIT", kEdit, 0, 176, 156, 30, 12, IDC_ALBUM_GAPX, ""},
    {UPDOWN_CLASS, kUpDown, 0, 206, 156, 10, 12, IDC_ALBUM_GAPXSPIN, ""},
    {"STATIC", kLabel, 0, 124, 174, 50, 8, -1, "下との間隔:"},
    {"EDIT", kEdit, 0, 176, 172, 30, 12, IDC_ALBUM_GAPY, ""},
    {UPDOWN_CLASS, kUpDown, 0, 206, 172, 10, 12, IDC_ALBUM_GAPYSPIN, ""},
};
// Labels are 8 units high and edits 12, so a label sits 2 units lower than its field to share its
// centre line, as with 42 and 40 for the left margin. The WS_GROUP on the automatic gap check box
// ends the radio pair before it. The per-line group box and label have ids of their own, so they
// can be enabled or disabled along with their field.
DIALOG(kAlbumPage, kPage, 310, 220, "台紙ﾃﾞｻﾞｲﾝ", kAlbumPageItems);

// ---- Page 106: thumbnail ------------------------------------------------------------------
const PF_DLGITEM kFilmPageItems[] = {
    {"kqImageOverView", kPreview, 0, 6, 6, 110, 130, IDC_PAGE_PREVIEW, ""},
    {"BUTTON", kGroup, 0, 122, 2, 184, 60, IDC_FILM_BACKGROUP, "ｻﾑﾈｲﾙ背景"},
    {"STATIC", kLabel, 0, 128, 14, 30, 8, -1, "ｲﾒｰｼﾞ:"},
    {"COMBOBOX", kDropList, 0, 160, 12, 140, 100, IDC_PAGE_PICTURE, ""},
    {"BUTTON", kButton, 0, 160, 28, 40, 12, IDC_FILM_COLOR, "ｶﾗｰ..."},
    {"BUTTON", kButton, 0, 204, 28, 40, 12, IDC_FILM_BROWSE, "参照..."},
    {"STATIC", kLabel, 0, 128, 46, 30, 8, -1, "横ｻｲｽﾞ:"},
    {"EDIT", kEdit, 0, 160, 44, 26, 12, IDC_FILM_WIDTH, ""},
    {UPDOWN_CLASS, kUpDown, 0, 186, 44, 10, 12, IDC_FILM_WIDTHSPIN, ""},
    {"STATIC", kLabel, 0, 200, 46, 30, 8, -1, "縦ｻｲｽﾞ:"},
    {"EDIT", kEdit, 0, 230, 44, 26, 12, IDC_FILM_HEIGHT, ""},
    {UPDOWN_CLASS, kUpDown, 0, 256, 44, 10, 12, IDC_FILM_HEIGHTSPIN, ""},
    {"BUTTON", kButton, 0, 248, 28, 54, 12, IDC_FILM_APPLYIMAGESIZE, "ｲﾒｰｼﾞｻｲｽﾞを適用"},
    {"BUTTON", kGroup, 0, 122, 64, 184, 42, IDC_FILM_FOREGROUP, "ｻﾑﾈｲﾙ前景"},
    {"STATIC", kLabel, 0, 128, 76, 36, 8, IDC_FILM_FOREXLABEL, "規準点(X):"},
    {"EDIT", kEdit, 0, 166, 74, 26, 12, IDC_FILM_FOREX, ""},
    {UPDOWN_CLASS, kUpDown, 0, 192, 74, 10, 12, IDC_FILM_FOREXSPIN, ""},
    {"STATIC", kLabel, 0, 206, 76, 36, 8, IDC_FILM_FOREYLABEL, "規準点(Y):"},
    {"EDIT", kEdit, 0, 244, 74, 26, 12, IDC_FILM_FOREY, ""},
    {UPDOWN_CLASS, kUpDown, 0, 270, 74, 10, 12, IDC_FILM_FOREYSPIN, ""},
    {"STATIC", kLabel, 0, 128, 92, 36, 8, IDC_FILM_FOREWIDTHLABEL, "横ｻｲｽﾞ:"},
    {"EDIT", kEdit, 0, 166, 90, 26, 12, IDC_FILM_FOREWIDTH, ""},
    {UPDOWN_CLASS, kUpDown, 0, 192, 90, 10, 12, IDC_FILM_FOREWIDTHSPIN, ""},
    {"STATIC", kLabel, 0, 206, 92, 36, 8, IDC_FILM_FOREHEIGHTLABEL, "縦ｻｲｽﾞ:"},
    {"EDIT", kEdit, 0, 244, 90, 26, 12, IDC_FILM_FOREHEIGHT, ""},
    {UPDOWN_CLASS, kUpDown, 0, 270, 90, 10, 12, IDC_FILM_FOREHEIGHTSPIN, ""},
    {"BUTTON", kGroup, 0, 122, 108, 184, 52, IDC_FILM_IMAGEGROUP, "ｻﾑﾈｲﾙｲﾒｰｼﾞ"},
    {"STATIC", kLabel, 0, 128, 120, 30, 8, -1, "横ｻｲｽﾞ:"},
    {"EDIT", kEdit, 0, 160, 118, 26, 12, IDC_FILM_THUMBWIDTH, ""},
    {UPDOWN_CLASS, kUpDown, 0, 186, 118, 10, 12, IDC_FILM_THUMBWIDTHSPIN, ""},
    {"STATIC", kLabel, 0, 200, 120, 30, 8, -1, "縦ｻｲｽﾞ:"},
    {"EDIT", kEdit, 0, 230, 118, 26, 12, IDC_FILM_THUMBHEIGHT, ""},
    {UPDOWN_CLASS, kUpDown, 0, 256, 118, 10, 12, IDC_FILM_THUMBHEIGHTSPIN, ""},
    {"BUTTON", kButton, 0, 128, 132, 52, 12, IDC_FILM_APPLYFORESIZE, "前景ｻｲｽﾞを適用"},
    {"BUTTON", kFirstRadio, 0, 186, 133, 64, 10, IDC_FILM_NOSTRETCH, "ストレッチしない"},
    {"BUTTON", kRadio, 0, 128, 147, 96, 10, IDC_FILM_KEEPASPECT, "縦横比を保持してストレッチ"},
    {"BUTTON", kRadio, 0, 228, 147, 48, 10, IDC_FILM_STRETCH, "ストレッチ"},
    {"STATIC", kLabel, 0, 6, 142, 56, 8, -1, "ﾃﾞﾌｫﾙﾄﾌｨﾙﾀｰ :"},
    {"COMBOBOX", kDropList | WS_GROUP, 0, 6, 152, 110, 120, IDC_FILM_FILTER, ""},
    {"BUTTON", kGroup, 0, 122, 162, 184, 56, IDC_FILM_DRAWGROUP, "ｻﾑﾈｲﾙ作画ｽﾀｲﾙ"},
    {"BUTTON", kFirstRadio, 0, 128, 172, 40, 10, IDC_FILM_DRAWFLAT, "平面"},
    {"BUTTON", kRadio, 0, 170, 172, 130, 10, IDC_FILM_DRAWRAISEDBACKSUNKENFORE,
     "背景を浮かせ前景を窪ませる"},
    {"BUTTON", kRadio, 0, 170, 182, 130, 10, IDC_FILM_DRAWSUNKENBACKRAISEDFORE,
     "背景を窪ませ前景を浮かせる"},
    {"BUTTON", kRadio, 0, 128, 192, 60, 10, IDC_FILM_DRAWRAISEDBACK, "背景を浮かす"},
    {"BUTTON", kRadio, 0, 190, 192, 60, 10, IDC_FILM_DRAWSUNKENBACK, "背景を窪ます"},
    {"BUTTON", kRadio, 0, 128, 202, 60, 10, IDC_FILM_DRAWRAISEDFORE, "前景を浮かす"},
    {"BUTTON", kRadio, 0, 190, 202, 60, 10, IDC_FILM_DRAWSUNKENFORE, "前景を窪ます"},
    {"BUTTON", kCheck | WS_GROUP, 0, 6, 172, 60, 10, IDC_FILM_BACKEDGE, "背景ｴｯｼﾞ"},
    {"BUTTON", kCheck, 0, 6, 184, 60, 10, IDC_FILM_FOREEDGE, "前景ｴｯｼﾞ"},
};
// Two radio groups share this page. The first, of three, ends at the filter list and the second,
// of seven, at the background edge check box, as both of these carry WS_GROUP; dropping either
// flag would run the group on into later controls. Tab follows the item order, not the layout: the
// button that applies the picture size stands above the size fields at y 28 but is reached after
// them. The lowest group box ends at 162 + 56 = 218, just inside the height of 220.
DIALOG(kFilmPage, kPage, 310, 220, "ｻﾑﾈｲﾙﾃﾞｻﾞｲﾝ", kFilmPageItems);

// ---- Pages 104 and 105 and dialog 110: the flat style page ---------------------------------
#define STYLE_ITEMS                                                                          \
  {"BUTTON", kGroup, 0, 6, 2, 150, 44, -1, "重複ﾁｪｯｸ"},                                      \
      {"BUTTON", kFirstRadio, 0, 12, 12, 140, 10, IDC_DUP_NAME, "ﾌｧｲﾙ名のみでﾁｪｯｸする"},     \
      {"BUTTON", kRadio, 0, 12, 22, 140, 10, IDC_DUP_PATH, "ﾌｧｲﾙﾊﾟｽとﾄﾞﾗｲﾌﾞ名でﾁｪｯｸする"},   \
      {"BUTTON", kRadio, 0, 12, 32, 140, 10, IDC_DUP_NONE, "重複ﾁｪｯｸをしない"},              \
      {"BUTTON", kGroup, 0, 160, 2, 144, 44, IDC_DUP_ACTIONGROUP, "ﾌｧｲﾙ重複時のｱｸｼｮﾝ"},      \
      {"BUTTON", kFirstRadio, 0, 166, 14, 130, 10, IDC_DUP_ASK, "確認ﾒｯｾｰｼﾞを出力する"},     \
      {"BUTTON", kRadio, 0, 166, 26, 130, 10, IDC_DUP_SKIP, "ｻﾑﾈｲﾙを追加しない"},            \
      {"BUTTON",                                                                             \
       kCheck | WS_GROUP,                                                                    \
       0,                                                                                    \
       6,                                                                                    \
       50,                                                                                   \
       298,                                                                                  \
       10,                                                                                   \
       IDC_STYLE_FIRSTIMAGE,                                                                 \
       "ﾏﾙﾁｲﾒｰｼﾞﾌｧｲﾙの場合、最初のｲﾒｰｼﾞのみｻﾑﾈｲﾙを作成する"},                                \
      {"BUTTON",                                                                             \
       kCheck,                                                                               \
       0,                                                                                    \
       6,                                                                                    \
       62,                                                                                   \
       298,                                                                                  \
       10,                                                                                   \
       IDC_STYLE_ACTUALSIZE,                                                                 \
       "ｻﾑﾈｲﾙｻｲｽﾞが実ｲﾒｰｼﾞより大きい場合、実ｲﾒｰｼﾞｻｲｽﾞでｻﾑﾈｲﾙを作成する"},                    \
      {"BUTTON",                                                                             \
       kCheck,                                                                               \
       0,                                                                                    \
       6,                                                                                    \
       74,                                                                                   \
       298,                                                                                  \
       10,                                                                                   \
       IDC_RELATIVEPATHS,                                                                    \
       "ｻﾑﾈｲﾙのﾌｧｲﾙﾊﾟｽをｱﾙﾊﾞﾑﾌｧｲﾙﾊﾟｽからの相対ﾊﾟｽで保存する"},                               \
      {"BUTTON", kCheck, 0, 6, 86, 140, 10, IDC_STYLE_WRAPFOCUS, "折り返し移動をする"},      \
      {"BUTTON", kCheck, 0, 6, 100, 80, 10, IDC_STYLE_FOOTER, "ﾌｯﾀｰを表示する"},             \
      {"BUTTON", kFirstRadio, 0, 12, 112, 40, 10, IDC_STYLE_FOOTERFIRST, "ﾌｧｲﾙ名"},          \
      {"BUTTON", kRadio, 0, 12, 122, 40, 10, IDC_STYLE_FOOTERTITLE, "ﾀｲﾄﾙ"},                 \
      {"BUTTON", kRadio, 0, 12, 132, 40, 10, IDC_STYLE_FOOTERLINK, "ﾘﾝｸ先"},                 \
      {"BUTTON", kRadio, 0, 12, 142, 40, 10, IDC_STYLE_FOOTERMEMO, "ﾒﾓ"},                    \
      {"BUTTON", kRadio, 0, 12, 152, 40, 10, IDC_STYLE_FOOTERLAST, "ｷｰﾜｰﾄﾞ"},                \
      {"BUTTON", kCheck | WS_GROUP, 0, 90, 100, 80, 10, IDC_STYLE_HINT, "ﾂｰﾙﾋﾝﾄを表示する"}, \
      {"BUTTON", kFirstRadio, 0, 96, 112, 40, 10, IDC_STYLE_HINTFIRST, "ﾌｧｲﾙ名"},            \
      {"BUTTON", kRadio, 0, 96, 122, 40, 10, IDC_STYLE_HINTTITLE, "ﾀｲﾄﾙ"},                   \
      {"BUTTON", kRadio, 0, 96, 132, 40, 10, IDC_STYLE_HINTLINK, "ﾘﾝｸ先"},                   \
      {"BUTTON", kRadio, 0, 96, 142, 40, 10, IDC_STYLE_HINTMEMO, "ﾒﾓ"},                      \
      {"BUTTON", kRadio, 0, 96, 152, 40, 10, IDC_STYLE_HINTLAST, "ｷｰﾜｰﾄﾞ"},                  \
      {"STATIC", kLabel, 0, 180, 100, 124, 8, -1, "ﾀﾞﾌﾞﾙｸﾘｯｸに割り当てるｺﾏﾝﾄﾞ"}, {           \
    "kqListBox", kList | WS_GROUP, 0, 180, 110, 124, 52, IDC_DBLCLKCMD, ""                   \
  }
// Like STYLE_ITEMS, this expands to a list of initialisers without a final comma, so the array
// using it must supply the separator. It fills y 166 to 194, directly beneath STYLE_ITEMS, whose
// lowest controls end at 162.
#define ALBUM_LIMIT_ITEMS                                                                   \
  {"BUTTON", kGroup, 0, 6, 166, 298, 28, -1, "開けるｱﾙﾊﾞﾑの数"},                            \
      {"BUTTON", kCheck | WS_GROUP, 0, 12, 178, 60, 10, IDC_ALBUMLIMIT_NONE, "制限しない"}, \
      {"STATIC", kLabel, 0, 90, 178, 60, 8, IDC_ALBUMLIMIT_LABEL, "ｱﾙﾊﾞﾑの最大数:"},        \
      {"EDIT", kEdit, 0, 150, 176, 30, 12, IDC_ALBUMLIMIT, ""}, {                           \
    UPDOWN_CLASS, kUpDown, 0, 180, 176, 10, 12, IDC_ALBUMLIMIT_SPIN, ""                     \
  }

// The album limit group ends at 194, within the page height of 200.
const PF_DLGITEM kStylePageItems[] = {STYLE_ITEMS, ALBUM_LIMIT_ITEMS};
DIALOG(kStylePage, kPage, 310, 200, "ｽﾀｲﾙ", kStylePageItems);

// The limit on open albums is left out here and a note stands in its place. GetDlgItem returns
// null on this page for the IDC_ALBUMLIMIT ids, so code shared with kStylePage must allow for
// that.
const PF_DLGITEM kStylePageInheritedItems[] = {
    STYLE_ITEMS,
    {"STATIC", kLabel, 0, 6, 170, 298, 8, -1,
     "このﾍﾟｰｼﾞの初期値は、環境設定ﾀﾞｲｱﾛｸﾞから引き継がれます。"},
};
// Has the size and title of kStylePage, so that either can take the same place in a sheet.
DIALOG(kStylePageInherited, kPage, 310, 200, "ｽﾀｲﾙ", kStylePageInheritedItems);

// The style page's contents made into a dialog of its own, with the same ids, so code that works
// by id can serve both forms. The buttons begin at 204, below the limit group, and end at 218 in a
// height of 224.
const PF_DLGITEM kParamsItems[] = {
    STYLE_ITEMS,
    ALBUM_LIMIT_ITEMS,
    {"BUTTON", kButton, 0, 6, 204, 80, 14, IDC_INSTALLDEFAULTS, "ｲﾝｽﾄｰﾙ時の設定"},
    {"BUTTON", kDefault, 0, 200, 204, 50, 14, IDOK, "OK"},
    {"BUTTON", kButton, 0, 254, 204, 50, 14, IDCANCEL, "ｷｬﾝｾﾙ"},
};
// Uses kDialog, not kPage: this one is a framed window with its own OK and cancel buttons.
DIALOG(kParams, kDialog, 310, 224, "環境設定", kParamsItems);

// ---- The style tree: pages 111 and 112, dialog 113 ----------------------------------------
#define TREE_ITEMS                                                                                \
  {WC_TREEVIEW,                                                                                   \
   TVS_HASLINES | TVS_HASBUTTONS | TVS_LINESATROOT | TVS_SHOWSELALWAYS | WS_BORDER | WS_TABSTOP | \
       WS_VISIBLE,                                                                                \
   0,                                                                                             \
   6,                                                                                             \
   6,                                                                                             \
   90,                                                                                            \
   190,                                                                                           \
   IDC_TREE,                                                                                      \
   ""},                                                                                           \
  {                                                                                               \
    "STATIC", SS_LEFT, 0, 102, 6, 202, 190, IDC_TREE_PAGEHOLDER, ""                               \
  }
// The tree covers x 6 to 96 and the page holder 102 to 304. The holder has no WS_VISIBLE, so it is
// not drawn; its rectangle of 202 by 190 equals the size of the node pages, except for the labels
// page, which is 200 wide. TVS_SHOWSELALWAYS keeps the chosen node marked while the focus is in a
// page.
const PF_DLGITEM kStyleTreeItems[] = {TREE_ITEMS};
// Written out field by field because DIALOG has no parameter for an extended style.
// WS_EX_CONTROLPARENT makes the dialog manager descend into the child windows of this page when
// Tab is pressed; without it, the controls of a node page nested here would be skipped. The item
// count must be taken from the same array as the items.
const PF_DLGTEMPLATE kStyleTree = {kPage,
                                   WS_EX_CONTROLPARENT,
                                   0,
                                   0,
                                   310,
                                   210,
                                   nullptr,
                                   nullptr,
                                   "ｽﾀｲﾙ",
                                   9,
                                   kFont,
                                   kStyleTreeItems,
                                   PF_DLGITEM_COUNT(kStyleTreeItems)};
// The tree and holder are those of kStyleTree, followed by a row for the icon and buttons. Tree
// and holder end at y 196 and the row starts at 204, so enlarging TREE_ITEMS means moving this row
// and raising the dialog's height as well.
const PF_DLGITEM kSettingsItems[] = {
    TREE_ITEMS,
    {"STATIC", SS_ICON | WS_VISIBLE, 0, 6, 204, 20, 20, IDC_SETTINGS_ICON, "#1000"},
    {"BUTTON", kButton, 0, 30, 206, 80, 14, IDC_INSTALLDEFAULTS, "ｲﾝｽﾄｰﾙ時の設定"},
    {"BUTTON", kDefault, 0, 200, 206, 50, 14, IDOK, "OK"},
    {"BUTTON", kButton, 0, 254, 206, 50, 14, IDCANCEL, "ｷｬﾝｾﾙ"},
};
// Same title, width and button ids as kParams, with the tree in place of the flat page.
DIALOG(kSettings, kDialog, 310, 226, "環境設定", kSettingsItems);

// ---- Node pages ---------------------------------------------------------------------------
const PF_DLGITEM kLabelsNodeItems[] = {
    {"BUTTON", kCheck, 0, 4, 4, 120, 10, IDC_LABELS_FOOTER, "ﾌｯﾀｰを表示する"},
    {"COMBOBOX", kDropList, 0, 14, 18, 110, 100, IDC_LABELS_FOOTERKIND, ""},
    {"BUTTON", kCheck, 0, 130, 20, 60, 10, IDC_LABELS_FOOTERNUMBER, "№を表示"},
    {"BUTTON", kCheck, 0, 4, 44, 120, 10, IDC_LABELS_HINT, "ﾂｰﾙﾋﾝﾄを表示する"},
    {"COMBOBOX", kDropList, 0, 14, 58, 110, 100, IDC_LABELS_HINTKIND, ""},
    {"BUTTON", kCheck, 0, 130, 60, 60, 10, IDC_LABELS_HINTNUMBER, "№を表示"},
};
// Each kind is chosen from a list here, where the flat style page has five radio buttons, and the
// ids differ too, so the two forms need separate code to load and store them. The lists start
// empty, since a template cannot hold list entries.
DIALOG(kLabelsNode, kPage, 200, 190, "ﾌｯﾀｰ､ﾂｰﾙﾋﾝﾄ", kLabelsNodeItems);

// BS_MULTILINE lets the long caption wrap; without it the text would be cut off at the right edge.
// The height of 20 has room for two lines of 8 units.
const PF_DLGITEM kFileTypesNodeItems[] = {
    {"kqListBox", kTypeList, 0, 4, 4, 140, 130, IDC_TYPES_LIST, ""},
    {"BUTTON", kButton, 0, 150, 4, 50, 14, IDC_TYPES_SELECTALL, "すべて選択(&S)"},
    {"BUTTON", kCheck, 0, 4, 140, 196, 10, IDC_TYPES_SUBFOLDERS, "サブフォルダもスキャンする"},
    {"BUTTON", kCheck | BS_MULTILINE, 0, 4, 152, 196, 20, IDC_TYPES_BYEXTENSION,
     "イメージファイル形式の判別を拡張子のみで行う(フォルダ内のファイル検索が速くなります)"},
};
// The title names the page only; as a child without WS_CAPTION it shows no title bar, which holds
// for all templates made with kPage.
DIALOG(kFileTypesNode, kPage, 202, 190, "ｲﾒｰｼﾞﾌｧｲﾙ", kFileTypesNodeItems);

// The first box has the opposite sense to IDC_STYLE_FIRSTIMAGE on the flat style page: that one
// asks for the first image only, this one for all images. A setting that checks one must clear the
// other. The second box has the same caption and sense in both places.
const PF_DLGITEM kThumbsNodeItems[] = {
    {"BUTTON", kCheck | BS_MULTILINE, 0, 4, 4, 196, 20, IDC_THUMBS_ALLIMAGES,
     "マルチイメージ(GIF､ICL等)の場合、すべてのイメージをサムネイルにする"},
    {"BUTTON", kCheck | BS_MULTILINE, 0, 4, 28, 196, 20, IDC_THUMBS_ACTUALSIZE,
     "ｻﾑﾈｲﾙｻｲｽﾞが実ｲﾒｰｼﾞより大きい場合、実ｲﾒｰｼﾞｻｲｽﾞでｻﾑﾈｲﾙを作成する"},
    {"STATIC", kLabel, 0, 4, 56, 100, 8, -1, "イメージの抽出位置 :"},
    {TRACKBAR_CLASS, kTrack, 0, 4, 66, 196, 20, IDC_THUMBS_MOVIEPOS, ""},
};
// The check boxes and the track bar end at y 86, so most of the 190 units below stay empty; the
// height is kept equal to that of the other node pages.
DIALOG(kThumbsNode, kPage, 202, 190, "ｻﾑﾈｲﾙ", kThumbsNodeItems);

// Uses the IDC_DUP ids of the flat style page. The group box between the two radio groups carries
// no WS_GROUP and separates them only to the eye; it is kFirstRadio on the asking button that
// starts the second group. Given plain kRadio, it would clear the chosen kind of check.
const PF_DLGITEM kCheckNodeItems[] = {
    {"BUTTON", kFirstRadio, 0, 4, 4, 160, 10, IDC_DUP_NAME, "ﾌｧｲﾙ名のみでﾁｪｯｸする"},
    {"BUTTON", kRadio, 0, 4, 16, 160, 10, IDC_DUP_PATH, "ﾌｧｲﾙﾊﾟｽとﾄﾞﾗｲﾌﾞ名でﾁｪｯｸする"},
    {"BUTTON", kRadio, 0, 4, 28, 160, 10, IDC_DUP_NONE, "重複ﾁｪｯｸをしない"},
    {"BUTTON", kGroup, 0, 4, 44, 196, 40, IDC_DUP_ACTIONGROUP, "ﾌｧｲﾙ重複時のｱｸｼｮﾝ"},
    {"BUTTON", kFirstRadio, 0, 10, 56, 150, 10, IDC_DUP_ASK, "確認ﾒｯｾｰｼﾞを出力する"},
    {"BUTTON", kRadio, 0, 10, 68, 150, 10, IDC_DUP_SKIP, "ｻﾑﾈｲﾙを追加しない"},
};
DIALOG(kCheckNode, kPage, 202, 190, "ﾁｪｯｸ", kCheckNodeItems);

// The part common to both user interface pages. It ends at 40 + 56 = 96, which leaves the album
// limit group of kUINodeItems to start at 100. The command list has the same id as on the flat
// style page.
#define UI_ITEMS                                                                                    \
  {"BUTTON", kCheck, 0, 4, 4, 196, 10, IDC_UI_WRAPFOCUS, "フォーカスの折り返し移動"},               \
      {"BUTTON", kCheck, 0, 4, 16, 196, 10, IDC_UI_AUTOSCROLL, "サムネイル作成時の自動スクロール"}, \
      {"STATIC", kLabel, 0, 4, 30, 150, 8, -1, "ﾀﾞﾌﾞﾙｸﾘｯｸに割り当てるｺﾏﾝﾄﾞ"}, {                     \
    "kqListBox", kList, 0, 4, 40, 130, 56, IDC_DBLCLKCMD, ""                                        \
  }
// The limit controls repeat the ids of ALBUM_LIMIT_ITEMS but are placed differently, so that macro
// cannot be used here. A new id or caption has to be entered in both places.
const PF_DLGITEM kUINodeItems[] = {
    UI_ITEMS,
    {"BUTTON", kGroup, 0, 4, 100, 196, 30, -1, "開けるｱﾙﾊﾞﾑの数"},
    {"BUTTON", kCheck, 0, 10, 112, 60, 10, IDC_ALBUMLIMIT_NONE, "制限しない"},
    {"STATIC", kLabel, 0, 80, 112, 60, 8, IDC_ALBUMLIMIT_LABEL, "ｱﾙﾊﾞﾑの最大数:"},
    {"EDIT", kEdit, 0, 140, 110, 30, 12, IDC_ALBUMLIMIT, ""},
    {UPDOWN_CLASS, kUpDown, 0, 170, 110, 10, 12, IDC_ALBUMLIMIT_SPIN, ""},
};
DIALOG(kUINode, kPage, 202, 190, "ﾕｰｻﾞｰｲﾝﾀｰﾌｪｲｽ", kUINodeItems);
// Without the album limit; code that serves both pages must expect those controls to be absent.
const PF_DLGITEM kUINodeWindowItems[] = {UI_ITEMS};
// Same size and title as kUINode, so the two look alike in the tree apart from the limit.
DIALOG(kUINodeWindow, kPage, 202, 190, "ﾕｰｻﾞｰｲﾝﾀｰﾌｪｲｽ", kUINodeWindowItems);

// The count field starts a new group, which ends the radio pair before it. Choosing a radio button
// does not enable or disable the field; that has to be done in response to the click.
const PF_DLGITEM kPerformanceNodeItems[] = {
    {"BUTTON", kFirstRadio, 0, 4, 4, 190, 10, IDC_PERF_VISIBLEONLY,
     "画面上のｻﾑﾈｲﾙだけをﾒﾓﾘに保持する"},
    {"BUTTON", kRadio, 0, 4, 18, 100, 10, IDC_PERF_KEEPCOUNT, "保持するｻﾑﾈｲﾙの数 :"},
    {"EDIT", kEdit | WS_GROUP, 0, 110, 16, 40, 12, IDC_PERF_COUNT, ""},
    {UPDOWN_CLASS, kUpDown, 0, 150, 16, 10, 12, IDC_PERF_COUNTSPIN, ""},
};
DIALOG(kPerformanceNode, kPage, 202, 190, "ﾊﾟﾌｫｰﾏﾝｽ", kPerformanceNodeItems);

// The preview spans x 4 to 124 and the buttons begin at 130, so widening the picture beyond 126
// units would run it under them.
const PF_DLGITEM kSplashNodeItems[] = {
    {"BUTTON", kCheck, 0, 4, 4, 196, 10, IDC_SPLASH_HIDE, "起動時にｽﾌﾟﾗｯｼｭを表示しない"},
    {"kqImageOverView", kPreview, 0, 4, 18, 120, 90, IDC_SPLASH_PREVIEW, ""},
    {"BUTTON", kButton, 0, 130, 18, 70, 14, IDC_SPLASH_CHANGE, "ｲﾒｰｼﾞの変更(&I)..."},
    {"BUTTON", kButton, 0, 130, 36, 70, 14, IDC_SPLASH_DEFAULT, "ﾃﾞﾌｫﾙﾄｲﾒｰｼﾞ(&D)"},
};
DIALOG(kSplashNode, kPage, 202, 190, "ｽﾌﾟﾗｯｼｭｲﾒｰｼﾞ", kSplashNodeItems);

// The relative path box has the same id as on the flat style page. The captions under the track
// bar run from low quality and small files at the left to high quality and large files at the
// right, so higher positions must stand for higher quality. The right caption is right-aligned and
// ends at 110 + 84 = 194, level with the end of the bar at 10 + 184.
const PF_DLGITEM kSaveNodeItems[] = {
    {"BUTTON", kCheck, 0, 4, 4, 196, 10, IDC_RELATIVEPATHS,
     "ｻﾑﾈｲﾙのﾌｧｲﾙﾊﾟｽをｱﾙﾊﾞﾑﾌｧｲﾙﾊﾟｽからの相対ﾊﾟｽで保存する"},
    {"BUTTON", kGroup, 0, 4, 18, 196, 60, -1, "JPEG"},
    {TRACKBAR_CLASS, kTrack, 0, 10, 30, 184, 20, IDC_SAVE_JPEGQUALITY, ""},
    {"STATIC", kLabel, 0, 10, 52, 80, 8, -1, "低画質(ﾌｧｲﾙｻｲｽﾞ小)"},
    {"STATIC", SS_RIGHT | WS_VISIBLE, 0, 110, 52, 84, 8, -1, "高画質(ﾌｧｲﾙｻｲｽﾞ大)"},
    {"BUTTON", kCheck, 0, 10, 64, 100, 10, IDC_SAVE_PROGRESSIVE, "プログレッシブ"},
    {"BUTTON", kGroup, 0, 4, 82, 196, 26, -1, "PNG"},
    {"BUTTON", kCheck, 0, 10, 94, 100, 10, IDC_SAVE_INTERLACE, "インターレース"},
};
DIALOG(kSaveNode, kPage, 202, 190, "保存ｵﾌﾟｼｮﾝ", kSaveNodeItems);

// ---- Version (108) and copy/move (109) ------------------------------------------------------
const PF_DLGITEM kVersionItems[] = {
    {"kqImageOverView", kPreview, 0, 7, 7, 64, 64, IDC_VERSION_PICTURE, ""},
    {"STATIC", kLabel, 0, 80, 9, 160, 26, -1,
     "ピクタボ Version 1.500\n\nWindows95/98/Me/NT4.0/2000/XP"},
    {"STATIC", kLabel, 0, 80, 38, 160, 8, -1, "Linux 版 (C) Image Suite の開発者"},
    {"STATIC", kLabel, 0, 80, 52, 20, 8, -1, "URL:"},
    {"BUTTON", kButton, 0, 100, 50, 140, 12, IDC_VERSION_URL, "https://imagesuite.example.org/"},
    {"BUTTON", kDefault | WS_GROUP, 0, 190, 68, 50, 14, IDOK, "OK"},
};
// The address is the caption of a push button, so it reaches the dialog procedure as a command
// with the id IDC_VERSION_URL. The two line breaks in the version text leave a blank line: three
// lines of 8 units need 24 of the label's 26.
DIALOG(kVersion, kDialog, 248, 88, "ﾊﾞｰｼﾞｮﾝ情報", kVersionItems);

// Same layout and ids as kVersionItems, with only the line naming the program changed. The two
// arrays are separate, so a change of version text or address has to be made in both.
const PF_DLGITEM kAlbumVersionItems[] = {
    {"kqImageOverView", kPreview, 0, 7, 7, 64, 64, IDC_VERSION_PICTURE, ""},
    {"STATIC", kLabel, 0, 80, 9, 160, 26, -1,
     "Pictavoｱﾙﾊﾞﾑ Version 1.500\n\nWindows95/98/Me/NT4.0/2000/XP"},
    {"STATIC", kLabel, 0, 80, 38, 160, 8, -1, "Linux 版 (C) Image Suite の開発者"},
    {"STATIC", kLabel, 0, 80, 52, 20, 8, -1, "URL:"},
    {"BUTTON", kButton, 0, 100, 50, 140, 12, IDC_VERSION_URL, "https://imagesuite.example.org/"},
    {"BUTTON", kDefault | WS_GROUP, 0, 190, 68, 50, 14, IDOK, "OK"},
};
DIALOG(kAlbumVersion, kDialog, 248, 88, "ﾊﾞｰｼﾞｮﾝ情報", kAlbumVersionItems);

// Copying is bound to IDOK, and so to Enter, while moving has an id of its own and needs its
// button or its access key. The position field stays in the dialog whether or not adding at the
// end is checked, so the check box has to be consulted before the number is used.
const PF_DLGITEM kCopyMoveItems[] = {
    {"kqListBox", kList, 0, 7, 7, 180, 80, IDC_COPYMOVE_ALBUMS, ""},
    {"BUTTON", kGroup, 0, 7, 92, 180, 46, IDC_COPYMOVE_POSITIONGROUP, "追加位置"},
    {"BUTTON", kCheck, 0, 13, 104, 120, 10, IDC_COPYMOVE_ATEND, "最後尾に追加する"},
    {"STATIC", kLabel, 0, 13, 120, 60, 8, IDC_COPYMOVE_POSITIONLABEL, "ｻﾑﾈｲﾙ追加位置 :"},
    {"EDIT", kEdit, 0, 80, 118, 40, 12, IDC_COPYMOVE_POSITION, ""},
    {UPDOWN_CLASS, kUpDown, 0, 120, 118, 10, 12, IDC_COPYMOVE_POSITIONSPIN, ""},
    {"BUTTON", kDefault | WS_GROUP, 0, 194, 7, 50, 14, IDOK, "複写(&C)"},
    {"BUTTON", kButton, 0, 194, 25, 50, 14, IDC_COPYMOVE_MOVE, "移動(&M)"},
    {"BUTTON", kButton, 0, 194, 43, 50, 14, IDCANCEL, "ｷｬﾝｾﾙ"},
};
// The frame leaves a margin of 7 units on all sides: the list starts at 7, the buttons end at 194
// + 50 = 244 of 251, and the position group ends at 138 of 145.
DIALOG(kCopyMove, kDialog, 251, 145, "ｻﾑﾈｲﾙの複写・移動", kCopyMoveItems);

// The templates have internal linkage, so this table is how they are reached from elsewhere, and a
// new one needs an entry here. kStyleTree is entered under two ids: both give the same window, and
// what differs must be decided by the code that creates it. The two user interface nodes, by
// contrast, have a template each.
const PF_RESOURCE_ENTRY kDesignDialogResources[] = {
    PF_DIALOG_RESOURCE(MAKEINTRESOURCE(IDD_NEWDESIGN), kNewDesign),
    PF_DIALOG_RESOURCE(MAKEINTRESOURCE(IDD_CURRENTDESIGN), kCurrentDesign),
    PF_DIALOG_RESOURCE(MAKEINTRESOURCE(IDD_DESIGNPAGE), kDesignPage),
    PF_DIALOG_RESOURCE(MAKEINTRESOURCE(IDD_STYLEPAGE), kStylePage),
    PF_DIALOG_RESOURCE(MAKEINTRESOURCE(IDD_STYLEPAGE_INHERITED), kStylePageInherited),
    PF_DIALOG_RESOURCE(MAKEINTRESOURCE(IDD_FILMPAGE), kFilmPage),
    PF_DIALOG_RESOURCE(MAKEINTRESOURCE(IDD_ALBUMPAGE), kAlbumPage),
    PF_DIALOG_RESOURCE(MAKEINTRESOURCE(IDD_VERSION), kVersion),
    PF_DIALOG_RESOURCE(MAKEINTRESOURCE(IDD_COPYMOVE), kCopyMove),
    PF_DIALOG_RESOURCE(MAKEINTRESOURCE(IDD_VERSION_ALBUM), kAlbumVersion),
    PF_DIALOG_RESOURCE(MAKEINTRESOURCE(IDD_PARAMS), kParams),
    PF_DIALOG_RESOURCE(MAKEINTRESOURCE(IDD_STYLETREE), kStyleTree),
    PF_DIALOG_RESOURCE(MAKEINTRESOURCE(IDD_STYLETREE_WINDOW), kStyleTree),
    PF_DIALOG_RESOURCE(MAKEINTRESOURCE(IDD_SETTINGS), kSettings),
    PF_DIALOG_RESOURCE(MAKEINTRESOURCE(IDD_NODE_LABELS), kLabelsNode),
    PF_DIALOG_RESOURCE(MAKEINTRESOURCE(IDD_NODE_FILETYPES), kFileTypesNode),
    PF_DIALOG_RESOURCE(MAKEINTRESOURCE(IDD_NODE_THUMBS), kThumbsNode),
    PF_DIALOG_RESOURCE(MAKEINTRESOURCE(IDD_NODE_CHECK), kCheckNode),
    PF_DIALOG_RESOURCE(MAKEINTRESOURCE(IDD_NODE_UI), kUINode),
    PF_DIALOG_RESOURCE(MAKEINTRESOURCE(IDD_NODE_UI_WINDOW), kUINodeWindow),
    PF_DIALOG_RESOURCE(MAKEINTRESOURCE(IDD_NODE_PERFORMANCE), kPerformanceNode),
    PF_DIALOG_RESOURCE(MAKEINTRESOURCE(IDD_NODE_SPLASH), kSplashNode),
    PF_DIALOG_RESOURCE(MAKEINTRESOURCE(IDD_NODE_SAVE), kSaveNode),
};
// Takes the array itself, so it has to stand after the definition above and in the same scope.
PF_RESOURCE_TABLE(kDesignDialogResources);

}  // namespace
