// Resources of the gallery: its menu, string table (command names and tooltips at the command
// id, status help at id + 2000, running work at 5000 + the kind), its icon, the splitter's
// cursor and the version dialog's picture. The design and settings dialogs come from
// albumwindow's template source, built into the program (their pages are made from the host's
// resources).
#include <array>

#include "gallery.h"
#include "icon_pictures.h"

namespace {

// It carries no MF_END, so a popup can't end with a separator: the entry that closes a popup has
// to be a real command.
#define SEP \
  { MF_SEPARATOR, 0, nullptr }

// The tree is written flat: a MF_POPUP entry opens a submenu, the entries after it belong to it,
// and the one with MF_END closes it. The help popup carries MF_END itself because it is the last
// on the menu bar. When a command is added at the end of a popup, MF_END has to move to it.
const PF_MENU_ITEM kMenu[] = {
    {MF_POPUP, 0, "ﾌｧｲﾙ(&F)"},
    {MF_STRING, IDM_OPENALBUM, "ｱﾙﾊﾞﾑを開く(&O)..."},
    {MF_STRING, IDM_SAVEALBUMAS, "ｱﾙﾊﾞﾑとして保存(&A)..."},
    SEP,
    {MF_STRING, IDM_OPENITEM, "ｲﾒｰｼﾞを開く(&I)"},
    {MF_STRING, IDM_PRINT, "印刷(&P)..."},
    SEP,
    {MF_STRING, FRAMECMD_SETTINGS, "環境設定(&P)..."},
    {MF_STRING, FRAMECMD_NEWDESIGN, "ﾃﾞｻﾞｲﾝの変更(&D)..."},
    SEP,
    {MF_STRING, FRAMECMD_ALBUMSHELF, "ｱﾙﾊﾞﾑﾀﾞﾅ(&B)"},
    {MF_STRING, FRAMECMD_FOLDERGALLERY, "Pictavoｴｸｽﾌﾟﾛｰﾗｰ(&E)"},
    SEP,
    {MF_STRING | MF_END, FRAMECMD_CLOSE, "閉じる(&C)"},
    {MF_POPUP, 0, "編集(&E)"},
    {MF_STRING, IDM_COPYFILES, "ｺﾋﾟｰ(&C)"},
    {MF_STRING, IDM_PASTE, "貼り付け(&P)..."},
    SEP,
    {MF_STRING, IDM_DELETE, "ｻﾑﾈｲﾙの削除(&D)..."},
    {MF_STRING, IDM_DELETEFILES, "ﾌｧｲﾙの削除(&L)..."},
    {MF_STRING, IDM_REFRESHTHUMBS, "ｻﾑﾈｲﾙの更新(&R)"},
    SEP,
    {MF_STRING | MF_END, IDM_SELECTALL, "すべて選択(&S)"},
    {MF_POPUP, 0, "表示(&V)"},
    {MF_STRING, IDM_VIEWITEM, "ｲﾒｰｼﾞﾋﾞｭｰｱｰ(&I)"},
    {MF_STRING, IDM_VIEWSLIDES, "ｽﾗｲﾄﾞｲﾒｰｼﾞﾋﾞｭｰｱｰ(&M)"},
    {MF_STRING, IDM_EXTRACTWATERMARK, "ｲﾒｰｼﾞから透かしを抽出(&W)"},
    SEP,
    {MF_STRING, IDM_FILTER, "ﾌｨﾙﾀｰ(&F)..."},
    SEP,
    {MF_STRING, IDM_SLIDESHOWSETTINGS, "ｽﾗｲﾄﾞｼｮｰの設定(&T)..."},
    {MF_STRING, IDM_SLIDESHOW, "ｽﾗｲﾄﾞｼｮｰ(&S)"},
    {MF_STRING, IDM_WALLPAPER, "ﾃﾞｽｸﾄｯﾌﾟの壁紙にする(&A)..."},
    {MF_STRING, IDM_DEMOLOCK, "ﾃﾞﾓﾝｽﾄﾚｰｼｮﾝ表示(&L)..."},
    SEP,
    {MF_STRING, GALLERYCMD_REBUILDTREE, "最新の情報に更新(&R)"},
    SEP,
    {MF_STRING | MF_END, IDM_PROPERTIES, "ﾌﾟﾛﾊﾟﾃｨ(&P)"},
    {MF_POPUP, 0, "検索(&S)"},
    {MF_STRING, IDM_FIND, "検索(&F)..."},
    {MF_STRING, IDM_FINDNEXT, "後方検索(&N)"},
    {MF_STRING, IDM_FINDPREV, "前方検索(&P)"},
    SEP,
    {MF_STRING | MF_END, IDM_SHELLFIND, "ﾌｧｲﾙの検索(&S)..."},
    {MF_POPUP | MF_END, 0, "ﾍﾙﾌﾟ(&H)"},
    {MF_STRING, FRAMECMD_HELP, "索引(&I)"},
    SEP,
    {MF_STRING | MF_END, FRAMECMD_VERSION, "ﾊﾞｰｼﾞｮﾝ情報..."},
};

// CommandHandler picks status texts from here by arithmetic, so a new command needs its help text
// at the matching id. The tree rebuild, command 50, has its name at 50 and shows 2050 while it
// runs. With no command under way the sum is 0 + 2000, the ready text, and work of kind 102 shows
// 5102.
const PF_STRING_ENTRY kStrings[] = {
    {2, "PictavoExplorer.BMP"},  // the desktop wallpaper's file in the Windows folder
    {14, "閉じる"},
    {30, "ﾃﾞｻﾞｲﾝの変更"},
    {33, "ﾍﾙﾌﾟﾌｧｲﾙの索引を表示"},
    {34, "環境設定"},
    {42, "ｱﾙﾊﾞﾑﾀﾞﾅ"},
    {43, "Pictavoｴｸｽﾌﾟﾛｰﾗｰ"},
    {50, "最新の情報に更新"},
    {51, "ﾌｫﾙﾀﾞ"},
    {52, "ﾌｨﾙﾀｰ"},
    {102, "ｲﾒｰｼﾞ数:"},
    {103, "選択数:"},
    {104, "個のﾌｧｲﾙが検索されました"},
    {1001, "ｱﾙﾊﾞﾑを開く"},
    {1003, "ｱﾙﾊﾞﾑとして保存"},
    {1004, "ｲﾒｰｼﾞを開く"},
    {1008, "ｻﾑﾈｲﾙの更新"},
    {1009, "ｻﾑﾈｲﾙの削除"},
    {1015, "検索"},
    {1016, "後方検索"},
    {1017, "前方検索"},
    {1020, "ｴｸｽﾌﾟﾛｰﾗ"},
    {1023, "ｽﾗｲﾄﾞｼｮｰ"},
    {1024, "ｲﾒｰｼﾞﾋﾞｭｰｱｰ"},
    {1025, "ｽﾗｲﾄﾞｼｮｰの設定"},
    {1029, "ﾌｧｲﾙの検索"},
    {1030, "ﾌｨﾙﾀｰ"},
    {1037, "ﾊﾞｰｼﾞｮﾝ情報"},
    {1039, "ｽﾗｲﾄﾞｲﾒｰｼﾞﾋﾞｭｰｱｰ"},
    {1040, "印刷"},
    {1042, "ｲﾒｰｼﾞから透かしを抽出"},
    {1050, "すべて選択"},
    {1051, "ﾌﾟﾛﾊﾟﾃｨ"},
    {1059, "ﾌｧｲﾙの削除"},
    {1061, "ﾃﾞｽｸﾄｯﾌﾟの壁紙にする"},
    {1062, "貼り付け"},
    {1063, "ｺﾋﾟｰ"},
    {1064, "ﾃﾞﾓﾝｽﾄﾚｰｼｮﾝ表示"},
    {1066, "ｻﾑﾈｲﾙを小さく"},
    {1067, "ｻﾑﾈｲﾙを大きく"},
    {1068, "ｻﾑﾈｲﾙを縦に並べる"},
    {1069, "ｻﾑﾈｲﾙを横に並べる"},
    {1999, "ﾚﾃﾞｨ"},
    {2000, "ﾚﾃﾞｨ"},
    {2014, "ｳｨﾝﾄﾞｳを閉じます"},
    {2030, "ｻﾑﾈｲﾙのﾃﾞｻﾞｲﾝを変更します"},
    {2033, "ﾍﾙﾌﾟﾌｧｲﾙの索引を表示します"},
    {2034, "環境を設定します"},
    {2042, "ｱﾙﾊﾞﾑﾀﾞﾅを開きます"},
    {2043, "Pictavoｴｸｽﾌﾟﾛｰﾗｰをもうひとつ開きます"},
    {2050, "ﾌｫﾙﾀﾞの一覧を最新の情報に更新します"},
    {2051, "表示するﾌｫﾙﾀﾞを選択します"},
    {2052, "ｻﾑﾈｲﾙにかけるﾌｨﾙﾀｰを選択します"},
    {3001, "ｱﾙﾊﾞﾑを開きます"},
    {3003, "ﾌｫﾙﾀﾞのｻﾑﾈｲﾙをｱﾙﾊﾞﾑとして保存します"},
    {3004, "ｲﾒｰｼﾞを関連付けられたﾌﾟﾛｸﾞﾗﾑで開きます"},
    {3008, "選択したｻﾑﾈｲﾙをｲﾒｰｼﾞﾌｧｲﾙから更新します"},
    {3009, "選択したｻﾑﾈｲﾙを削除します"},
    {3015, "ｻﾑﾈｲﾙを検索します"},
    {3016, "次のｻﾑﾈｲﾙを検索します"},
    {3017, "前のｻﾑﾈｲﾙを検索します"},
    {3020, "ｴｸｽﾌﾟﾛｰﾗを開きます"},
    {3023, "ｽﾗｲﾄﾞｼｮｰを開始します"},
    {3024, "ｲﾒｰｼﾞﾋﾞｭｰｱｰで表示します"},
    {3025, "ｽﾗｲﾄﾞｼｮｰを設定します"},
    {3029, "ﾌｧｲﾙを検索します"},
    {3030, "選択したｻﾑﾈｲﾙにﾌｨﾙﾀｰをかけます"},
    {3037, "ﾊﾞｰｼﾞｮﾝ情報を表示します"},
    {3039, "ｽﾗｲﾄﾞｲﾒｰｼﾞﾋﾞｭｰｱｰで表示します"},
    {3040, "ｲﾒｰｼﾞを印刷します"},
    {3042, "ｲﾒｰｼﾞから透かしを抽出します"},
    {3050, "すべてのｻﾑﾈｲﾙを選択します"},
    {3051, "ﾌﾟﾛﾊﾟﾃｨを表示します"},
    {3059, "選択したﾌｧｲﾙを削除します"},
    {3061, "ｲﾒｰｼﾞをﾃﾞｽｸﾄｯﾌﾟの壁紙にします"},
    {3062, "ｸﾘｯﾌﾟﾎﾞｰﾄﾞのﾌｧｲﾙを貼り付けます"},
    {3063, "選択したﾌｧｲﾙをｸﾘｯﾌﾟﾎﾞｰﾄﾞにｺﾋﾟｰします"},
    {3064, "ﾃﾞﾓﾝｽﾄﾚｰｼｮﾝ表示にします"},
    {3066, "ｻﾑﾈｲﾙを小さくします"},
    {3067, "ｻﾑﾈｲﾙを大きくします"},
    {3068, "ｻﾑﾈｲﾙを縦に並べます"},
    {3069, "ｻﾑﾈｲﾙを横に並べます"},
    {5002, "ｻﾑﾈｲﾙの保存中... (ESCｷｰで中止)"},
    {5100, "ﾌｫﾙﾀﾞの読み込み中..."},
    {5101, "ｱﾙﾊﾞﾑの書き込み中..."},
    {5102, "ｻﾑﾈｲﾙの作成中... (ESCｷｰで中止)"},
    {5105, "ｻﾑﾈｲﾙの更新中... (ESCｷｰで中止)"},
    {5106, "ﾌｨﾙﾀｰ処理中..."},
    {5111, "ｻﾑﾈｲﾙの検索中..."},
    {5120, "ｲﾒｰｼﾞの作成中..."},
};
PF_STRING_TABLE(kStrings);

using namespace uikit_icons;
enum : int { kOlive = 3, kNavy = 4, kTeal = 6, kYellow = 11, kBlue = 12 };

// A yellow folder with a sheet of two thumbnails on it.
template <int S>
constexpr int Folder(int x, int y) {
  // The measures are fractions of S, so one function draws all sizes; S should be a multiple of 8.
  // For S = 16 the tab fills columns 1 to 7 of rows 2 and 3, and the body spans rows 4 to 13.
  const int tab = S / 4;
  if (y < S / 8 || y >= S - S / 8) return kClear;
  if (y < S / 4) return x < tab * 2 && x > 0 ? int(kOlive) : int(kClear);
  if (x == 0 || x == S - 1 || y == S / 4 || y == S - S / 8 - 1) return kOlive;
  const int inner = S / 8;
  if (x > inner && x < S - inner && y > S / 4 + inner && y < S - S / 4) {
    // Splits the sheet into two halves by integer division. For S = 16, inner is 2 and half is 6:
    // columns 3 to 7 give 0 (teal), columns 8 to 13 give 1 (blue). The open left bound of the
    // sheet keeps the quotient from reaching 2.
    const int half = (S - 2 * inner) / 2;
    return (x - inner) / half ? kBlue : kTeal;
  }
  return kYellow;
}

// The splitter's cursor: two upright bars with an arrow pointing away from each side, drawn in
// black with a white outline; the hot spot lies between the bars.
constexpr bool SplitterShape(int x, int y) {
  // Splitter asks for the neighbours of border pixels too, so -1 and 32 do arrive here and must
  // count as empty.
  if (x < 0 || y < 0 || x > 31 || y > 31) return false;
  if ((x == 13 || x == 14 || x == 17 || x == 18) && y >= 7 && y <= 24) return true;
  // Rows 15 and 16 both give 0, rows 14 and 17 give 1, which makes the shape symmetric about the
  // line between the middle rows.
  const int dy = y < 16 ? 15 - y : y - 16;  // 0 on the middle two rows
  // Counts columns from the nearer side edge, so x = 3 and x = 28 both give 3 and one set of tests
  // draws both arrows.
  const int out = x < 16 ? x : 31 - x;      // the same for both arrows
  // The shaft stops at 11, that is at columns 11 and 20, which leaves columns 12 and 19 free for
  // the white outline beside the bars.
  if (dy == 0 && out >= 4 && out <= 11) return true;
  // The head widens by one row each way per column: at 3 only rows 15 and 16 are set, at 8 dy may
  // reach 5, which gives rows 10 to 21.
  return out >= 3 && out <= 8 && dy <= out - 3;  // the head, its tip at 3
}

// Black wins over white, and only the four direct neighbours make an outline, not the diagonal
// ones. Columns 15 and 16 between the bars each touch a bar and so turn white along its length.
constexpr int Splitter(int x, int y) {
  if (SplitterShape(x, y)) return kBlack;
  const bool edge = SplitterShape(x - 1, y) || SplitterShape(x + 1, y) || SplitterShape(x, y - 1) ||
                    SplitterShape(x, y + 1);
  return edge ? int(kWhite) : int(kClear);
}

constexpr auto kFolder16 = MakePicture<16>(Folder<16>);
constexpr auto kFolder32 = MakePicture<32>(Folder<32>);
// The sizes stand in the order of the icon ids 9301 and 9302 in kResources; the table and this
// call must change together.
constexpr auto kFolderGroup = MakeGroup({16, 32}, 9301);
constexpr auto kSplitter = MakeCursor(15, 15, Splitter);
constexpr auto kSplitterGroup = CursorGroup(9303, kSplitter.size());
// The version dialog's picture: the gallery's icon drawn large on a navy ground.
constexpr auto kVersion = MakeBitmap<64, 64>([](int x, int y) -> int {
  // The 48 pixel icon sits at offset 8, which leaves a border of 8 on each side of the 64 pixel
  // picture. Pixels outside it never reach Folder.
  const int c = x >= 8 && y >= 8 && x < 56 && y < 56 ? Folder<48>(x - 8, y - 8) : int(kNavy);
  // The clear pixels inside the icon's square take the ground colour as well, so that no clear
  // pixel is left in the bitmap.
  return c == kClear ? int(kNavy) : c;
});

// The menu and the icon group share the name "kqImageBrowser"; their resource types keep them
// apart. Code loads icons and cursors by the group's name or id, and the group leads to the single
// pictures, so the numbers 9301 to 9303 matter only inside this source.
const PF_RESOURCE_ENTRY kResources[] = {
    PF_MENU_RESOURCE(GALLERY_MENU, kMenu),
    {RT_ICON, MAKEINTRESOURCE(9301), kFolder16.data(), DWORD(kFolder16.size())},
    {RT_ICON, MAKEINTRESOURCE(9302), kFolder32.data(), DWORD(kFolder32.size())},
    {RT_GROUP_ICON, GALLERY_ICON, kFolderGroup.data(), DWORD(kFolderGroup.size())},
    {RT_CURSOR, MAKEINTRESOURCE(9303), kSplitter.data(), DWORD(kSplitter.size())},
    {RT_GROUP_CURSOR, MAKEINTRESOURCE(GALLERY_CURSOR_SEPARATOR), kSplitterGroup.data(),
     DWORD(kSplitterGroup.size())},
    {RT_BITMAP, MAKEINTRESOURCE(GALLERY_BITMAP_VERSION), kVersion.data(), DWORD(kVersion.size())},
};
PF_RESOURCE_TABLE(kResources);

}  // namespace
