// Resources of the viewer frames: the three menu bars, the frames' command names and help
// texts, the status texts and the icons.
#include <array>

#include "picwindow_frames.h"

namespace {

// The entry macros carry no trailing comma, so each use in a list must supply its own. They exist
// because the same entries recur in the menus below, and a change here shows in every menu that
// uses them.
#define FILE_OPEN \
  { MF_STRING, IVCMD_OPEN, "開く(&O)..." }
// A separator has id 0. OnInitMenuPopup relies on that to pass over it when it asks for the state
// of each item.
#define SEP \
  { MF_SEPARATOR, 0, nullptr }

// The "編集(&E)" popup, shared by the three menus (its last item ends the popup).
#define EDIT_POPUP                                                             \
  {MF_POPUP, 0, "編集(&E)"}, {MF_STRING, IVCMD_SELECTALL, "全領域の選択(&A)"}, \
      {MF_STRING, IVCMD_SELECTNONE, "選択領域の解除(&S)"}, SEP,                \
      {MF_STRING, IVCMD_CROP, "ｲﾒｰｼﾞの切り抜き(&T)"},                          \
      {MF_STRING, IVCMD_RESIZE, "ｲﾒｰｼﾞｻｲｽﾞの変更(&G)..."}, SEP,                \
      {MF_STRING, IVCMD_ROTATELEFT, "90度回転(反時計周り)(&L)"},               \
      {MF_STRING, IVCMD_ROTATERIGHT, "90度回転(時計周り)(&R)"}, SEP,           \
      {MF_STRING, IVCMD_MIRRORHORZ, "ﾐﾗｰ移動(水平方向)(&H)"},                  \
      {MF_STRING, IVCMD_MIRRORVERT, "ﾐﾗｰ移動(垂直方向)(&V)"},                  \
      {MF_STRING, IVCMD_RESETORIENTATION, "回転/ﾐﾗｰをﾘｾｯﾄ(&Z)"}, SEP,          \
      {MF_STRING, IVCMD_COPY, "ｺﾋﾟｰ(&C)"}, SEP, {                              \
    MF_STRING | MF_END, IVCMD_UNDO, "元に戻す(&U)"                         \
  }

// The zoom items of the "表示(&V)" popup, ending with the properties item.
#define ZOOM_ITEMS                                                                           \
  {MF_STRING, IVCMD_ZOOM4, "4倍表示(&4)"}, {MF_STRING, IVCMD_ZOOM3, "3倍表示(&3)"},          \
      {MF_STRING, IVCMD_ZOOM2, "2倍表示(&2)"}, {MF_STRING, IVCMD_ZOOM1, "等倍表示(&1)"},     \
      {MF_STRING, IVCMD_ZOOMHALF, "1/2倍表示"}, {MF_STRING, IVCMD_ZOOMQUARTER, "1/4倍表示"}, \
      {MF_STRING, IVCMD_ZOOMEIGHTH, "1/8倍表示"}, SEP, {                                     \
    MF_STRING | MF_END, IVCMD_PROPERTIES, "ﾌﾟﾛﾊﾟﾃｨ(&P)..."                     \
  }

// The last entry carries MF_END and so closes the popup; a new command must go above it, or the
// flag must move with the end. The list of open windows is not part of this: WindowList appends it
// at run time, after these items, behind a separator of its own with id 150.
#define WINDOW_ITEMS                                                                              \
  {MF_STRING, IVCMD_CASCADE, "重ねて表示(&C)"}, {MF_STRING, IVCMD_STACK, "上下に並べて表示(&V)"}, \
      {MF_STRING, IVCMD_SIDEBYSIDE, "左右に並べて表示(&H)"}, SEP,                                 \
      {MF_STRING, IVCMD_MINIMIZEALL, "すべて最小化(&I)"}, {                                       \
    MF_STRING | MF_END, IVCMD_RESTOREALL, "すべて復元(&R)"                                   \
  }

// The lists are flat: an MF_POPUP entry opens a popup, the entries after it belong to that popup
// up to the one with MF_END, and MF_POPUP with MF_END marks the last popup of the bar. The order
// of the popups matters to OnCreate: here file, edit, view and window stand at 0 to 3, hence its
// windowMenuPos of 3 and the plug-in popup position of 3. Moving a popup means changing those
// numbers too.
const PF_MENU_ITEM kSingleMenu[] = {
    {MF_POPUP, 0, "ﾌｧｲﾙ(&F)"},
    FILE_OPEN,
    {MF_STRING, IVCMD_SAVE, "名前を付けて保存(&A)..."},
    SEP,
    {MF_STRING, IVCMD_EXTRACT, "透かし情報の抽出(&D)..."},
    SEP,
    {MF_STRING, IVCMD_OPTIONS, "ﾋﾞｭｰｱｰ設定(&O)..."},
    SEP,
    {MF_STRING, IVCMD_PRINT, "印刷(&P)..."},
    SEP,
    {MF_STRING, IVCMD_CLOSE, "終了(&X)"},
    {MF_STRING | MF_END, IVCMD_CLOSEALL, "すべて終了(&Q)"},
    EDIT_POPUP,
    {MF_POPUP, 0, "表示(&V)"},
    ZOOM_ITEMS,
    {MF_POPUP | MF_END, 0, "ｳｨﾝﾄﾞｳ(&W)"},
    WINDOW_ITEMS,
};

// This bar has no window popup, which is why OnCreate gives its column a windowMenuPos of -1 and
// no window list is ever filled in. The view popup is therefore the last of the bar and carries
// MF_END. The file popup has no "close all", so there the flag sits on the close item. ZOOM_ITEMS
// must stay at the end of the view popup because it brings the closing MF_END with it.
const PF_MENU_ITEM kMultiMenu[] = {
    {MF_POPUP, 0, "ﾌｧｲﾙ(&F)"},
    FILE_OPEN,
    {MF_STRING, IVCMD_SAVE, "名前を付けて保存(&A)..."},
    SEP,
    {MF_STRING, IVCMD_EXTRACT, "透かし情報の抽出(&D)..."},
    SEP,
    {MF_STRING, IVCMD_OPTIONS, "ﾋﾞｭｰｱｰ設定(&O)..."},
    SEP,
    {MF_STRING, IVCMD_PRINT, "印刷(&P)..."},
    SEP,
    {MF_STRING | MF_END, IVCMD_CLOSE, "終了(&X)"},
    EDIT_POPUP,
    {MF_POPUP | MF_END, 0, "表示(&V)"},
    {MF_STRING, IVCMD_NAV_HOME, "先頭のｲﾒｰｼﾞを表示(Home)"},
    {MF_STRING, IVCMD_NAV_LEFT, "前のｲﾒｰｼﾞを表示(←)"},
    {MF_STRING, IVCMD_NAV_PAGEUP, "前方へｼﾞｬﾝﾌﾟ(PageUp)"},
    SEP,
    {MF_STRING, IVCMD_NAV_PAGEDOWN, "後方へｼﾞｬﾝﾌﾟ(PageDown)"},
    {MF_STRING, IVCMD_NAV_RIGHT, "次のｲﾒｰｼﾞを表示(→)"},
    {MF_STRING, IVCMD_NAV_END, "最後のｲﾒｰｼﾞを表示(End)"},
    SEP,
    ZOOM_ITEMS,
};

// The watermark popup at position 1 and the help popup at the end make six popups, with the window
// popup at 4; OnCreate uses 4 for this column. In the file popup the "new" item comes first and
// "open" second, so the plug-in's position for file items is 2 here, against 1 in the other two
// menus.
const PF_MENU_ITEM kWatermarkMenu[] = {
    {MF_POPUP, 0, "ﾌｧｲﾙ(&F)"},
    {MF_STRING, IVCMD_NEWWINDOW, "新規作成(&N)"},
    FILE_OPEN,
    {MF_STRING, IVCMD_SAVEWATERMARK, "名前を付けて保存(&A)..."},
    SEP,
    {MF_STRING, IVCMD_OPTIONS, "ﾋﾞｭｰｱｰ設定(&O)..."},
    SEP,
    {MF_STRING, IVCMD_PRINT, "印刷(&P)..."},
    SEP,
    {MF_STRING, IVCMD_CLOSE, "終了(&X)"},
    {MF_STRING | MF_END, IVCMD_CLOSEALL, "すべて終了(&Q)"},
    {MF_POPUP, 0, "電子透かし(&S)"},
    {MF_STRING, IVCMD_CREATEWATERMARK, "透かし情報の作成(&C)..."},
    SEP,
    {MF_STRING, IVCMD_EMBED, "透かし情報の埋め込み(&E)..."},
    {MF_STRING, IVCMD_EXTRACT, "透かし情報の抽出(&D)..."},
    {MF_STRING | MF_END, IVCMD_DISCARDEMBED, "透かし情報のｸﾘｱ(&N)"},
    EDIT_POPUP,
    {MF_POPUP, 0, "表示(&V)"},
    ZOOM_ITEMS,
    {MF_POPUP, 0, "ｳｨﾝﾄﾞｳ(&W)"},
    WINDOW_ITEMS,
    {MF_POPUP | MF_END, 0, "ﾍﾙﾌﾟ(&H)"},
    {MF_STRING, IVCMD_HELPINDEX, "索引(&I)"},
    SEP,
    {MF_STRING | MF_END, IVCMD_VERSION, "ﾊﾞｰｼﾞｮﾝ情報..."},
};

// Names and help texts of the frames' own commands, and the frames' status texts (the close
// question, string 331, is the view control's, shared with its open command).
const PF_STRING_ENTRY kFrameStrings[] = {
    {4, "ｳｨﾝﾄﾞｳを閉じる"},
    {5, "すべてのｳｨﾝﾄﾞｳを閉じる"},
    {36, "重ねて表示"},
    {37, "上下に並べて表示"},
    {38, "左右に並べて表示"},
    {39, "すべて最小化"},
    {40, "すべて復元"},
    {41, "次のｳｨﾝﾄﾞｳ"},
    {42, "前のｳｨﾝﾄﾞｳ"},
    {59, "新規ｳｨﾝﾄﾞｳを開く"},
    {71, "ﾍﾙﾌﾟﾌｧｲﾙの索引を表示"},
    {100, "ﾌｨﾙﾀｰ効果の変更"},
    {300, "番号: "},
    {301, "倍率: "},
    {302, "選択: "},
    {2000, "ﾚﾃﾞｨ"},
    {2001, "ｲﾒｰｼﾞﾌｧｲﾙを開きます"},
    {2002, "ｲﾒｰｼﾞをﾌｧｲﾙに保存します"},
    {2003, "透かし情報を埋め込んだｲﾒｰｼﾞをﾌｧｲﾙに保存します"},
    {2004, "このｳｨﾝﾄﾞｳを閉じます"},
    {2005, "すべてのｳｨﾝﾄﾞｳを閉じます"},
    {2010, "ﾏｳｽﾄﾞﾗｯｸﾞでｽｸﾛｰﾙできます"},
    {2011, "ｸﾘｯｸで拡大、右ｸﾘｯｸで縮小します"},
    {2012, "ｸﾘｯｸした位置を拡大します"},
    {2013, "ｸﾘｯｸした位置を縮小します"},
    {2014, "画像を左回りに90度回転します"},
    {2015, "画像を右回りに90度回転します"},
    {2016, "画像を左右に反転します"},
    {2017, "画像を上下に反転します"},
    {2018, "回転と反転を元に戻します"},
    {2019, "画像の情報を表示します"},
    {2020, "ﾏｳｽﾄﾞﾗｯｸﾞで領域を選択できます"},
    {2021, "画像全体を選択します"},
    {2022, "領域の選択を解除します"},
    {2023, "選択領域をｸﾘｯﾌﾟﾎﾞｰﾄﾞへｺﾋﾟｰします"},
    {2026, "1画面上へｽｸﾛｰﾙします"},
    {2027, "1画面下へｽｸﾛｰﾙします"},
    {2028, "画像の先頭へｽｸﾛｰﾙします"},
    {2029, "画像の末尾へｽｸﾛｰﾙします"},
    {2030, "左へｽｸﾛｰﾙします"},
    {2031, "右へｽｸﾛｰﾙします"},
    {2032, "画像を印刷します"},
    {2035, "ﾋﾞｭｰｱｰの設定を変更します"},
    {2036, "ｳｨﾝﾄﾞｳを重ねて表示します"},
    {2037, "ｳｨﾝﾄﾞｳを上下に並べて表示します"},
    {2038, "ｳｨﾝﾄﾞｳを左右に並べて表示します"},
    {2039, "すべてのｳｨﾝﾄﾞｳを最小化します"},
    {2040, "すべてのｳｨﾝﾄﾞｳを元のｻｲｽﾞに戻します"},
    {2041, "次のｳｨﾝﾄﾞｳを表示します"},
    {2042, "前のｳｨﾝﾄﾞｳを表示します"},
    {2043, "等倍で表示します"},
    {2044, "2倍で表示します"},
    {2045, "3倍で表示します"},
    {2046, "4倍で表示します"},
    {2047, "1/2倍で表示します"},
    {2048, "1/4倍で表示します"},
    {2049, "1/8倍で表示します"},
    {2053, "透かしﾃﾞｰﾀを画像に埋め込みます"},
    {2054, "画像から透かしﾃﾞｰﾀを取り出します"},
    {2055, "埋め込んだ透かしﾃﾞｰﾀを破棄します"},
    {2056, "選択領域でｲﾒｰｼﾞを切り抜きます"},
    {2057, "ｲﾒｰｼﾞのｻｲｽﾞを変更します"},
    {2058, "直前の操作を元に戻します"},
    {2059, "新しいｳｨﾝﾄﾞｳを開きます"},
    {2060, "透かしﾃﾞｰﾀを作成します"},
    {2070, "ﾊﾞｰｼﾞｮﾝ情報を表示します"},
    {2071, "ﾍﾙﾌﾟﾌｧｲﾙの索引を表示します"},
    {3000, "ﾃﾞｰﾀが設定されていません"},
    {5001, "ｲﾒｰｼﾞの読み込み中..."},
    {5002, "ｲﾒｰｼﾞの書き込み中..."},
    {5013, "透かし情報の埋め込み中..."},
    {5014, "透かし情報の抽出中..."},
    {5015, "透かし情報ｻｲｽﾞ計算中..."},
};
// The ids follow a scheme the code computes with. A command's own id names it in its tooltip, and
// 2000 plus that id is its help text: 36 and 2036 belong together. 5000 plus an operation number
// is the progress text, so operation 1 shows 5001. 2010 to 2013 and 2020 also serve as idle texts
// for the tools, 3000 is the one for a view without an image, and 300 to 302 are the labels before
// the figures. LoadText reads into 256 bytes, so a longer text is cut.
PF_STRING_TABLE(kFrameStrings);

// OnCreate loads the menus by these names from its own list, kMenus, so a name changed here must
// be changed there as well. The preview frame has a null in that list and no entry here. OnCreate
// also uses two of the names for icons, which are a separate resource type and do not clash.
const PF_RESOURCE_ENTRY kFrameResources[] = {
    PF_MENU_RESOURCE("kqImageViewSDI", kSingleMenu),
    PF_MENU_RESOURCE("kqImageViewSDI_1", kMultiMenu),
    PF_MENU_RESOURCE("kqImageWaterMarkViewSDI", kWatermarkMenu),
};
PF_RESOURCE_TABLE(kFrameResources);

}  // namespace
