// Resources of the view control's input: the two popup menus and the tools' cursors (hand,
// enlarge, reduce, select), drawn here as 32 x 32 monochrome pictures.
#include <windows.h>

#include <array>
#include <cstdint>

namespace {

#define SEP \
  { MF_SEPARATOR, 0, nullptr }

const PF_MENU_ITEM kZoomMenu[] = {
    {MF_POPUP | MF_END, 0, "ズーム"},
    {MF_STRING, 35, "ﾋﾞｭｰｱｰ設定(&O)..."},
    SEP,
    {MF_STRING, 46, "4倍表示(&4)"},
    {MF_STRING, 45, "3倍表示(&3)"},
    {MF_STRING, 44, "2倍表示(&2)"},
    {MF_STRING, 43, "等倍表示(&1)"},
    {MF_STRING, 47, "1/2倍表示"},
    {MF_STRING, 48, "1/4倍表示"},
    {MF_STRING, 49, "1/8倍表示"},
    SEP,
    {MF_STRING, 18, "回転/ﾐﾗｰをﾘｾｯﾄ(&R)"},
    SEP,
    {MF_STRING, 23, "ｺﾋﾟｰ(&C)"},
    SEP,
    {MF_STRING, 19, "ﾌﾟﾛﾊﾟﾃｨ(&P)..."},
    SEP,
    {MF_STRING | MF_END, 65535, "ｷｬﾝｾﾙ"},
};

const PF_MENU_ITEM kPreviewMenu[] = {
    {MF_POPUP | MF_END, 0, "プレビュー"},
    {MF_STRING, 50, "最大化(&X)"},
    SEP,
    {MF_STRING, 51, "縦横比固定(&A)"},
    {MF_STRING, 52, "ｳｨﾝﾄﾞｳｻｲｽﾞに合わせる(&W)"},
    SEP,
    {MF_STRING, 18, "回転/ﾐﾗｰをﾘｾｯﾄ(&R)"},
    SEP,
    {MF_STRING, 19, "ﾌﾟﾛﾊﾟﾃｨ(&P)..."},
    SEP,
    {MF_STRING | MF_END, 65535, "ｷｬﾝｾﾙ"},
};

// ---- Cursors ---------------------------------------------------------------------------------
// A cursor picture: hot spot, 40-byte header (height doubled), two colours (black, white),
// the XOR rows then the AND rows, 32 rows of 4 bytes each, bottom-up.
constexpr int kSide = 32;
constexpr size_t kCursorBytes = 4 + 40 + 8 + 2 * kSide * 4;
using CursorPicture = std::array<uint8_t, kCursorBytes>;
using CursorGroup = std::array<uint8_t, 20>;

// Which kind of pixel (x, y) of a cursor is: 0 clear, 1 black outline, 2 white fill.
using Shape = int (*)(int x, int y);

constexpr int Sq(int v) { return v * v; }

// A magnifying glass: a lens of radius 8 around (12, 12) with a handle to the lower right,
// and a plus (enlarge) or a minus (reduce) inside.
constexpr int Glass(int x, int y, bool plus) {
  const int d = Sq(x - 12) + Sq(y - 12);
  const bool sign = (y == 12 && x >= 8 && x <= 16) || (plus && x == 12 && y >= 8 && y <= 16);
  if (sign) return 1;
  if (d <= 49) return 2;
  if (d <= 100) return 1;
  const int along = x - y;  // the handle: a band along the diagonal from (18, 18)
  if (x >= 18 && y >= 18 && x <= 28 && y <= 28 && along >= -2 && along <= 2) return 1;
  return 0;
}
constexpr int Enlarge(int x, int y) { return Glass(x, y, true); }
constexpr int Reduce(int x, int y) { return Glass(x, y, false); }

// The select tool: a cross with a gap at the hot spot (16, 16).
constexpr int Cross(int x, int y) {
  const bool gap = x >= 14 && x <= 18 && y >= 14 && y <= 18;
  if (!gap && ((x == 16 && y >= 4 && y <= 28) || (y == 16 && x >= 4 && x <= 28))) return 1;
  return 0;
}

// The hand: a rounded palm with four fingers up and the thumb to the left.
constexpr int Hand(int x, int y) {
  auto inside = [](int px, int py) {
    const bool palm = px >= 8 && px <= 23 && py >= 14 && py <= 27;
    const bool finger = py >= 4 && py < 14 && px >= 8 && px <= 23 && (px - 8) % 4 != 3;
    const bool thumb = py >= 14 && py <= 21 && px >= 3 && px < 8 && px - 3 >= (21 - py) / 2;
    return palm || finger || thumb;
  };
  if (!inside(x, y)) return 0;
  const bool edge =
      !inside(x - 1, y) || !inside(x + 1, y) || !inside(x, y - 1) || !inside(x, y + 1);
  return edge ? 1 : 2;
}

constexpr void Put16(uint8_t* p, int v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
}
constexpr void Put32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}

constexpr CursorPicture MakeCursor(Shape shape, int hotX, int hotY) {
  CursorPicture c{};
  Put16(&c[0], hotX);
  Put16(&c[2], hotY);
  uint8_t* h = &c[4];
  Put32(h, 40);
  Put32(h + 4, kSide);
  Put32(h + 8, 2 * kSide);
  Put16(h + 12, 1);
  Put16(h + 14, 1);
  Put32(h + 20, 2 * kSide * 4);
  uint8_t* table = h + 40;  // entry 0 black, entry 1 white
  table[4] = table[5] = table[6] = 0xFF;
  uint8_t* xorRows = table + 8;
  uint8_t* andRows = xorRows + kSide * 4;
  for (int y = 0; y < kSide; ++y) {
    const int row = (kSide - 1 - y) * 4;
    for (int x = 0; x < kSide; ++x) {
      const int kind = shape(x, y);
      const uint8_t bit = uint8_t(0x80 >> (x & 7));
      if (kind == 0) andRows[row + x / 8] |= bit;  // clear: the screen shows through
      if (kind == 2) xorRows[row + x / 8] |= bit;  // white fill; black outline stays 0
    }
  }
  return c;
}

constexpr CursorGroup MakeGroup(int pictureId) {
  CursorGroup g{};
  Put16(&g[2], 2);
  Put16(&g[4], 1);
  Put16(&g[6], kSide);
  Put16(&g[8], 2 * kSide);
  Put16(&g[10], 1);
  Put16(&g[12], 1);
  Put32(&g[14], kCursorBytes);
  Put16(&g[18], pictureId);
  return g;
}

// The pictures carry ids of their own (10101...), the groups the tools' cursor names.
constexpr CursorPicture kHand = MakeCursor(Hand, 15, 15);
constexpr CursorPicture kEnlarge = MakeCursor(Enlarge, 12, 12);
constexpr CursorPicture kReduce = MakeCursor(Reduce, 12, 12);
constexpr CursorPicture kSelect = MakeCursor(Cross, 16, 16);
constexpr CursorGroup kHandGroup = MakeGroup(10101);
constexpr CursorGroup kEnlargeGroup = MakeGroup(10103);
constexpr CursorGroup kReduceGroup = MakeGroup(10104);
constexpr CursorGroup kSelectGroup = MakeGroup(10105);

#define CURSOR(id, picture, group)                                                  \
  {RT_CURSOR, MAKEINTRESOURCEA(id + 100), picture.data(), DWORD(picture.size())}, { \
    RT_GROUP_CURSOR, MAKEINTRESOURCEA(id), group.data(), DWORD(group.size())        \
  }

const PF_RESOURCE_ENTRY kInputResources[] = {
    PF_MENU_RESOURCE(MAKEINTRESOURCEA(10000), kZoomMenu),
    PF_MENU_RESOURCE(MAKEINTRESOURCEA(10001), kPreviewMenu),
    CURSOR(10001, kHand, kHandGroup),
    CURSOR(10003, kEnlarge, kEnlargeGroup),
    CURSOR(10004, kReduce, kReduceGroup),
    CURSOR(10005, kSelect, kSelectGroup),
};
PF_RESOURCE_TABLE(kInputResources);

}  // namespace
