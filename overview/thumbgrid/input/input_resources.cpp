// Resources of the control's input: the context, drag and drop menus (10100-10112) and the
// mouse cursors (10001-10016).
#include <array>

#include "thumbgrid.h"
#include "windows.h"

namespace {

// ---- Menus --------------------------------------------------------------------------------------

#define ITEM(id, text) \
  { MF_STRING, id, text }
// MF_END marks the last entry of a popup, as in a Windows menu template, so a menu needs it on its
// final item and on no earlier one.
#define LAST(id, text) \
  { MF_STRING | MF_END, id, text }
// A separator has neither a command id nor a text.
#define SEPARATOR \
  { MF_SEPARATOR, 0, nullptr }

// Drag menus: dropping onto a control without and with a linked view, and a right-button drag
// in folder mode.
const PF_MENU_ITEM kMenu10100[] = {
    {MF_POPUP | MF_END, 0, "ドラッグ"},
    ITEM(IDM_MOVEHERE, "ここに移動(&M)"),
    ITEM(IDM_MOVETOEND, "最後尾へ移動(&E)"),
    SEPARATOR,
    ITEM(IDM_COPYHERE, "ここにｺﾋﾟｰ(&C)"),
    ITEM(IDM_COPYTOEND, "最後尾へｺﾋﾟｰ(&O)"),
    SEPARATOR,
    LAST(IDM_CANCEL, "ｷｬﾝｾﾙ"),
};
// The items of 10100 plus the two next-spread commands; a change to the shared items has to be
// made in both tables.
const PF_MENU_ITEM kMenu10110[] = {
    {MF_POPUP | MF_END, 0, "ドラッグ"},
    ITEM(IDM_MOVEHERE, "ここに移動(&M)"),
    ITEM(IDM_MOVETONEXTSPREAD, "次ﾍﾟｰｼﾞの先頭に移動(&N)"),
    ITEM(IDM_MOVETOEND, "最後尾へ移動(&E)"),
    SEPARATOR,
    ITEM(IDM_COPYHERE, "ここにｺﾋﾟｰ(&C)"),
    ITEM(IDM_COPYTONEXTSPREAD, "次ﾍﾟｰｼﾞの先頭にｺﾋﾟｰ(&P)"),
    ITEM(IDM_COPYTOEND, "最後尾へｺﾋﾟｰ(&O)"),
    SEPARATOR,
    LAST(IDM_CANCEL, "ｷｬﾝｾﾙ"),
};
// These two commands are the ones kMenu10104 offers for dropped files, so one handler id serves
// both menus.
const PF_MENU_ITEM kMenu10101[] = {
    {MF_POPUP | MF_END, 0, "ドラッグ"},
    ITEM(IDM_MOVETOFOLDER, "このﾌｫﾙﾀﾞに移動(&M)"),
    ITEM(IDM_COPYTOFOLDER, "このﾌｫﾙﾀﾞにｺﾋﾟｰ(&C)"),
    SEPARATOR,
    LAST(IDM_CANCEL, "ｷｬﾝｾﾙ"),
};

// Drop menus of dropped files: the control is its own view, folder mode, an album page.
const PF_MENU_ITEM kMenu10103[] = {
    {MF_POPUP | MF_END, 0, "ドロップファイル"},
    ITEM(IDM_DROPADDHERE, "ここに追加(&A)"),
    ITEM(IDM_DROPADDTOEND, "最後尾へ追加(&L)"),
    SEPARATOR,
    LAST(IDM_CANCEL, "ｷｬﾝｾﾙ"),
};
const PF_MENU_ITEM kMenu10104[] = {
    {MF_POPUP | MF_END, 0, "ドロップファイル"},
    ITEM(IDM_MOVETOFOLDER, "このﾌｫﾙﾀﾞに移動(&M)"),
    ITEM(IDM_COPYTOFOLDER, "このﾌｫﾙﾀﾞにｺﾋﾟｰ(&C)"),
    SEPARATOR,
    LAST(IDM_CANCEL, "ｷｬﾝｾﾙ"),
};
const PF_MENU_ITEM kMenu10112[] = {
    {MF_POPUP | MF_END, 0, "ドロップファイル"},
    ITEM(IDM_DROPADDHERE, "ここに追加(&A)"),
    ITEM(IDM_DROPADDTONEXTSPREAD, "次ﾍﾟｰｼﾞの先頭に追加(&N)"),
    ITEM(IDM_DROPADDTOEND, "最後尾へ追加(&L)"),
    SEPARATOR,
    LAST(IDM_CANCEL, "ｷｬﾝｾﾙ"),
};

// Context menus: an album (10102, and 10111 on an album page), read-only (10105), folder mode
// (10106), read-only folder mode (10107) and link mode (10108).
#define VIEW_GROUP                                                                     \
  ITEM(IDM_VIEWITEM, "ｲﾒｰｼﾞﾋﾞｭｰｱｰ(&I)"), ITEM(IDM_VIEWSLIDES, "ｽﾗｲﾄﾞｲﾒｰｼﾞﾋﾞｭｰｱｰ(&M)"), \
      ITEM(IDM_OPENITEM, "ｲﾒｰｼﾞを開く(&O)"),                                           \
      ITEM(IDM_EXTRACTWATERMARK, "ｲﾒｰｼﾞから透かしを抽出(&W)"), SEPARATOR
// Both this group and VIEW_GROUP end with a separator, so a menu that uses them must not add
// another one after them.
#define FILTER_GROUP \
  ITEM(IDM_FILTER, "ﾌｨﾙﾀｰ(&F)..."), ITEM(IDM_WALLPAPER, "ﾃﾞｽｸﾄｯﾌﾟの壁紙にする(&A)..."), SEPARATOR
// The heading is the single top-level entry, hence MF_POPUP with MF_END, and Properties closes the
// popup. The arguments should end with a separator, as those of each menu below do, so that
// Properties stands apart.
#define CONTEXT_MENU(name, ...) \
  const PF_MENU_ITEM name[] = { \
      {MF_POPUP | MF_END, 0, "ｻﾑﾈｲﾙ"}, __VA_ARGS__, LAST(IDM_PROPERTIES, "ﾌﾟﾛﾊﾟﾃｨ(&Y)")}

// Resource 10111 points at this same table, so an edit here changes both menus.
CONTEXT_MENU(kMenu10102, ITEM(IDM_OPENLINK, "ﾘﾝｸ(&L)"), SEPARATOR, VIEW_GROUP,
             ITEM(IDM_SELECTALL, "すべて選択(&S)"),
             ITEM(IDM_EXPORTTHUMBS, "ｻﾑﾈｲﾙのﾌｧｲﾙ保存(&F)..."),
             ITEM(IDM_DELETE, "ｻﾑﾈｲﾙの削除(&D)..."), ITEM(IDM_REFRESHTHUMBS, "ｻﾑﾈｲﾙの更新(&R)"),
             SEPARATOR, FILTER_GROUP, ITEM(IDM_COPYFILES, "ｺﾋﾟｰ(&C)"),
             ITEM(IDM_PASTE, "貼り付け(&P)..."), ITEM(IDM_COPYTHUMB, "ｻﾑﾈｲﾙのｺﾋﾟｰ(&T)"), SEPARATOR);
// Shared by 10105 and 10107, which differ only in the link item at the top. It leaves out paste,
// delete and refresh, the commands that would change the contents.
#define READONLY_GROUPS                                                                  \
  VIEW_GROUP, ITEM(IDM_SELECTALL, "すべて選択(&S)"),                                     \
      ITEM(IDM_EXPORTTHUMBS, "ｻﾑﾈｲﾙのﾌｧｲﾙ保存(&F)..."), ITEM(IDM_COPYFILES, "ｺﾋﾟｰ(&C)"), \
      ITEM(IDM_COPYTHUMB, "ｻﾑﾈｲﾙのｺﾋﾟｰ(&T)"), SEPARATOR, FILTER_GROUP
CONTEXT_MENU(kMenu10105, ITEM(IDM_OPENLINK, "ﾘﾝｸ(&L)"), SEPARATOR, READONLY_GROUPS);
CONTEXT_MENU(kMenu10106, VIEW_GROUP, ITEM(IDM_SELECTALL, "すべて選択(&S)"),
             ITEM(IDM_EXPORTTHUMBS, "ｻﾑﾈｲﾙのﾌｧｲﾙ保存(&F)..."), ITEM(IDM_DELETEFILES, "削除(&D)..."),
             SEPARATOR, FILTER_GROUP, ITEM(IDM_COPYFILES, "ｺﾋﾟｰ(&C)"),
             ITEM(IDM_PASTE, "貼り付け(&P)..."), ITEM(IDM_COPYTHUMB, "ｻﾑﾈｲﾙのｺﾋﾟｰ(&T)"), SEPARATOR);
CONTEXT_MENU(kMenu10107, READONLY_GROUPS);
CONTEXT_MENU(kMenu10108, ITEM(IDM_OPENLINK, "ﾘﾝｸ(&L)"), SEPARATOR,
             ITEM(IDM_SAVEALBUMAS, "ｱﾙﾊﾞﾑの保存(&W)..."), SEPARATOR);

// ---- Cursors ------------------------------------------------------------------------------------

template <std::size_t N>
constexpr void Put(std::array<unsigned char, N>& d, int at, unsigned value, int bytes) {
  // Writes the low byte first, as resource data needs: the value 308 in two bytes becomes 0x34,
  // 0x01. In the constexpr tables below a write past the end of the array fails to compile.
  for (int i = 0; i < bytes; ++i) d[at + i] = static_cast<unsigned char>(value >> (8 * i));
}

// Width and height of each cursor in pixels. One mask row is 32 bits, thus 4 bytes, which is where
// kMaskStride comes from; change the two together.
constexpr int kSide = 32;
constexpr int kMaskStride = 4;

// The shape of a cursor: a pointer with its tip at the hot spot for the plain cursors, an
// arrow pointing away from its tail at the hot spot for the scrolling ones (dx, dy its
// direction), a ring for the no-drop cursor.
struct Shape {
  // Counted from the top left corner of the picture, with y growing downwards.
  int hotX, hotY;
  int dx, dy;  // scrolling direction, 0 0 for a plain pointer
  bool ring;
};

// Tests one pixel after moving the origin to the hot spot. The ring is checked first, because its
// dx and dy are 0 as well and it would otherwise be drawn as a pointer.
constexpr bool Inside(const Shape& s, int x, int y) {
  const int rx = x - s.hotX, ry = y - s.hotY;
  if (s.ring) {
    // Squared distances avoid a square root: 81 and 144 are radii 9 and 12. The bar runs from
    // upper left to lower right and reaches 8 pixels each way, since 8*8*2 is 128 but 9*9*2 is
    // 162.
    const int d = rx * rx + ry * ry;
    return (d >= 81 && d <= 144) || (rx == ry && d <= 144);
  }
  // A triangle growing by one pixel a row: row 0 has 1 pixel, row 11 has 12, and rows 12 to 15
  // keep those 12.
  if (s.dx == 0 && s.dy == 0) return rx >= 0 && ry >= 0 && rx <= ry && ry < 16 && rx < 12;
  // Along the direction t, across it u (directions are unit or diagonal steps).
  const int t = rx * s.dx + ry * s.dy, u = rx * -s.dy + ry * s.dx;
  // On a diagonal t is rx + ry and grows by 2 for each diagonal pixel step, so a shaft of 10
  // covers 5 such steps.
  const int len = (s.dx && s.dy) ? 10 : 14;
  // The shaft is three units wide; the head starts at |u| <= 4 and narrows to a point at len + 5.
  // For the up cursor with its hot spot at 15, 24 the shaft covers rows 24 to 10 and the head rows
  // 9 to 5.
  return (t >= 0 && t <= len && u >= -1 && u <= 1) ||
         (t > len && t <= len + 5 && u >= t - len - 5 && u <= len + 5 - t);
}

// An RT_CURSOR resource: the hot spot, then the picture (colours and mask rows) of `bits`
// (1 or 4) per pixel; the shape black, everything else transparent.
template <int Bits>
constexpr auto CursorPicture(Shape s) {
  constexpr int colours = 1 << Bits;
  // Rows are padded to whole 32-bit units: 4 bytes at 1 bit per pixel, 16 bytes at 4 bits.
  constexpr int stride = (kSide * Bits + 31) / 32 * 4;
  // The zero fill is relied on: colour 0 stays black and each colour pixel stays index 0. The
  // whole comes to 308 bytes at 1 bit and 748 at 4 bits.
  std::array<unsigned char, 4 + 40 + 4 * colours + (stride + kMaskStride) * kSide> d{};
  Put(d, 0, s.hotX, 2);
  Put(d, 2, s.hotY, 2);
  Put(d, 4, 40, 4);
  Put(d, 8, kSide, 4);
  // The height counts the colour rows and the mask rows together, so it is twice the visible
  // height.
  Put(d, 12, 2 * kSide, 4);
  Put(d, 16, 1, 2);
  Put(d, 18, Bits, 2);
  // Only the last colour is white, at offset 48 for 1 bit and 104 for 4 bits. No pixel uses it;
  // three bytes are written so the reserved fourth stays 0.
  Put(d, 4 + 40 + 4 * (colours - 1), 0xFFFFFF, 3);
  // The mask follows the colour rows directly: at 1 bit the colours start at 52 and the mask at
  // 180.
  const int xorAt = 4 + 40 + 4 * colours, andAt = xorAt + stride * kSide;
  for (int y = 0; y < kSide; ++y)
    for (int x = 0; x < kSide; ++x) {
      const int row = kSide - 1 - y;  // bottom-up rows
      // A set mask bit over colour 0 leaves the screen as it is, a clear one paints black. The
      // leftmost pixel is the high bit, so x = 10 sets 0x20 in byte 1 of its row.
      if (!Inside(s, x, y)) d[andAt + row * kMaskStride + x / 8] |= 0x80 >> (x % 8);
    }
  return d;
}

// Builds the directory that leads from a cursor id to its pictures: a 6-byte header and 14 bytes
// for each entry. N therefore fixes the count, 20 giving one entry and 34 giving two.
template <std::size_t N>
constexpr auto CursorGroup(int bits, int id, std::size_t bytes) {
  std::array<unsigned char, N> d{};
  // Type 2 says cursor; 1 would say icon.
  Put(d, 2, 2, 2);
  Put(d, 4, (N - 6) / 14, 2);
  for (std::size_t k = 0; k < (N - 6) / 14; ++k) {
    const int at = 6 + 14 * static_cast<int>(k);
    // Only the first entry takes the caller's depth; a further one is described as 4 bits per
    // pixel.
    const int b = k == 0 ? bits : 4;
    Put(d, at, kSide, 2);
    Put(d, at + 2, 2 * kSide, 2);
    Put(d, at + 4, 1, 2);
    Put(d, at + 6, b, 2);
    // The size includes the 4 hot spot bytes in front of the picture. Every entry gets the same
    // size, which a group of pictures with different depths has to correct afterwards.
    Put(d, at + 8, static_cast<unsigned>(bytes), 4);
    // Pictures of one group must have consecutive ids, starting at the given one.
    Put(d, at + 12, id + static_cast<int>(k), 2);
  }
  return d;
}

// Index k belongs to cursor 10001 + k. The scrolling arrows have their hot spot off centre,
// towards the tail, so that the whole arrow fits in the 32 pixels: the right one runs from x = 8
// to 27.
constexpr Shape kShapes[16] = {
    {15, 10, 0, 0, false},  {0, 0, 0, 0, false},     {15, 16, 0, 0, true},  {0, 0, 0, 0, false},
    {0, 0, 0, 0, false},    {15, 24, 0, -1, false},  {15, 8, 0, 1, false},  {8, 16, 1, 0, false},
    {23, 15, -1, 0, false}, {22, 22, -1, -1, false}, {9, 22, 1, -1, false}, {22, 9, -1, 1, false},
    {9, 8, 1, 1, false},    {16, 16, 0, 0, true},    {6, 7, 0, 0, false},   {15, 15, 0, 0, false}};

constexpr auto kPlain1 = CursorPicture<1>(kShapes[0]);
constexpr auto kPlain2 = CursorPicture<1>(kShapes[1]);
constexpr auto kWait = CursorPicture<4>(kShapes[2]);
constexpr auto kDrop = CursorPicture<1>(kShapes[3]);
constexpr auto kDropOff = CursorPicture<1>(kShapes[4]);
constexpr auto kUp = CursorPicture<4>(kShapes[5]);
constexpr auto kDown = CursorPicture<4>(kShapes[6]);
constexpr auto kRight = CursorPicture<4>(kShapes[7]);
constexpr auto kLeft = CursorPicture<4>(kShapes[8]);
constexpr auto kUpLeft = CursorPicture<4>(kShapes[9]);
constexpr auto kUpRight = CursorPicture<4>(kShapes[10]);
constexpr auto kDownLeft = CursorPicture<4>(kShapes[11]);
constexpr auto kDownRight = CursorPicture<4>(kShapes[12]);
constexpr auto kNoDrop = CursorPicture<4>(kShapes[13]);
constexpr auto kSpare = CursorPicture<4>(kShapes[14]);
// One shape in two depths, both offered by group 10016 so that the system can choose the one that
// suits the display.
constexpr auto kSpareMono = CursorPicture<1>(kShapes[15]);
constexpr auto kSpareColour = CursorPicture<4>(kShapes[15]);

// Picture ids: the cursor's id less 10000, and 17 for the second picture of 10016.
#define CURSOR(id, picture, bits)                                              \
  {RT_CURSOR, MAKEINTRESOURCE((id)-10000), picture.data(), sizeof picture}, {  \
    RT_GROUP_CURSOR, MAKEINTRESOURCE(id), kGroup##id.data(), sizeof kGroup##id \
  }
// The bits given here must equal the template argument the picture was made with, because only its
// byte size is taken from the picture itself. GROUP has to come before the CURSOR line of the same
// id, which uses the array it defines.
#define GROUP(id, picture, bits) \
  constexpr auto kGroup##id = CursorGroup<20>(bits, (id)-10000, sizeof picture)
GROUP(10001, kPlain1, 1);
GROUP(10002, kPlain2, 1);
GROUP(10003, kWait, 4);
GROUP(10004, kDrop, 1);
GROUP(10005, kDropOff, 1);
GROUP(10006, kUp, 4);
GROUP(10007, kDown, 4);
GROUP(10008, kRight, 4);
GROUP(10009, kLeft, 4);
GROUP(10010, kUpLeft, 4);
GROUP(10011, kUpRight, 4);
GROUP(10012, kDownLeft, 4);
GROUP(10013, kDownRight, 4);
GROUP(10014, kNoDrop, 4);
GROUP(10015, kSpare, 4);
// CursorGroup gives both entries the 308 bytes of the mono picture, so the size field of the
// second, at offset 28, is overwritten with the 748 of the colour one.
constexpr auto MakeGroup10016() {
  auto d = CursorGroup<34>(1, 16, sizeof kSpareMono);
  Put(d, 6 + 14 + 8, static_cast<unsigned>(sizeof kSpareColour), 4);
  return d;
}
constexpr auto kGroup10016 = MakeGroup10016();

// A CURSOR line yields two entries, the picture under its small id and the group under the public
// id. Cursor 10016 is written out because its group refers to two pictures, 16 and 17.
const PF_RESOURCE_ENTRY kInputResources[] = {
    PF_MENU_RESOURCE(MAKEINTRESOURCE(10100), kMenu10100),
    PF_MENU_RESOURCE(MAKEINTRESOURCE(10101), kMenu10101),
    PF_MENU_RESOURCE(MAKEINTRESOURCE(10102), kMenu10102),
    PF_MENU_RESOURCE(MAKEINTRESOURCE(10103), kMenu10103),
    PF_MENU_RESOURCE(MAKEINTRESOURCE(10104), kMenu10104),
    PF_MENU_RESOURCE(MAKEINTRESOURCE(10105), kMenu10105),
    PF_MENU_RESOURCE(MAKEINTRESOURCE(10106), kMenu10106),
    PF_MENU_RESOURCE(MAKEINTRESOURCE(10107), kMenu10107),
    PF_MENU_RESOURCE(MAKEINTRESOURCE(10108), kMenu10108),
    PF_MENU_RESOURCE(MAKEINTRESOURCE(10110), kMenu10110),
    PF_MENU_RESOURCE(MAKEINTRESOURCE(10111), kMenu10102),
    PF_MENU_RESOURCE(MAKEINTRESOURCE(10112), kMenu10112),
    CURSOR(10001, kPlain1, 1),
    CURSOR(10002, kPlain2, 1),
    CURSOR(10003, kWait, 4),
    CURSOR(10004, kDrop, 1),
    CURSOR(10005, kDropOff, 1),
    CURSOR(10006, kUp, 4),
    CURSOR(10007, kDown, 4),
    CURSOR(10008, kRight, 4),
    CURSOR(10009, kLeft, 4),
    CURSOR(10010, kUpLeft, 4),
    CURSOR(10011, kUpRight, 4),
    CURSOR(10012, kDownLeft, 4),
    CURSOR(10013, kDownRight, 4),
    CURSOR(10014, kNoDrop, 4),
    CURSOR(10015, kSpare, 4),
    {RT_CURSOR, MAKEINTRESOURCE(16), kSpareMono.data(), sizeof kSpareMono},
    {RT_CURSOR, MAKEINTRESOURCE(17), kSpareColour.data(), sizeof kSpareColour},
    {RT_GROUP_CURSOR, MAKEINTRESOURCE(10016), kGroup10016.data(), sizeof kGroup10016},
};
PF_RESOURCE_TABLE(kInputResources);

}  // namespace
