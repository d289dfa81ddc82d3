// Resources of the wallpaper dialog: templates 10022 (full) and 10033 (simple) and the monitor
// picture (bitmap 300) whose screen area runs from (17, 18) to (170, 131).
#include <windows.h>

#include <array>

#include "platform/commctrl.h"

namespace {

// Stores the low `bytes` bytes of value, lowest first, the byte order DIB headers use: Put(d, 4,
// 188, 4) writes BC 00 00 00 at offset 4. The caller must keep at + bytes within the array.
template <std::size_t N>
constexpr void Put(std::array<unsigned char, N>& d, int at, unsigned value, int bytes) {
  for (int i = 0; i < bytes; ++i) d[at + i] = static_cast<unsigned char>(value >> (8 * i));
}

// The monitor: 16 colours, a light case with a dark screen area, a neck and a foot.
constexpr auto MonitorPicture() {
  // DIB rows are padded to a multiple of four bytes: 188 pixels of 4 bits need 94 bytes, so stride
  // is 96.
  constexpr int W = 188, H = 164, stride = (W * 4 + 31) / 32 * 4;
  constexpr int kFace = 0, kCase = 1, kEdge = 2, kScreen = 3, kShadow = 4;
  std::array<unsigned char, 40 + 64 + stride * H> d{};
  // A bitmap resource starts directly with the 40-byte info header, without a file header. Fields
  // not written stay zero: compression 0 means uncompressed, and colours used 0 means a full
  // palette of 16 entries, hence the 64 bytes reserved although five are set.
  Put(d, 0, 40, 4);
  Put(d, 4, W, 4);
  Put(d, 8, H, 4);
  Put(d, 12, 1, 2);
  Put(d, 14, 4, 2);
  Put(d, 20, stride * H, 4);
  const unsigned colours[5] = {0xC0C0C0, 0xE8E4DC, 0x404040, 0x008080, 0x909090};
  for (int i = 0; i < 5; ++i) Put(d, 40 + 4 * i, colours[i], 3);  // blue, green, red
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) {
      const bool body = x >= 4 && x < W - 4 && y >= 4 && y < 144;
      const bool bodyEdge = body && (x == 4 || x == W - 5 || y == 4 || y == 143);
      // The right and bottom limits are exclusive; screenEdge below is the one-pixel ring just
      // outside this area.
      const bool screen = x >= 17 && x < 170 && y >= 18 && y < 131;
      const bool screenEdge = !screen && x >= 16 && x <= 170 && y >= 17 && y <= 131;
      const bool neck = x >= 74 && x < 114 && y >= 144 && y < 152;
      const bool foot = x >= 44 && x < 144 && y >= 152 && y < 160;
      // The screen and its edge also lie within body, so they must be tested before it or the case
      // colour would cover them.
      int v = kFace;
      if (screen)
        v = kScreen;
      else if (bodyEdge || screenEdge)
        v = kEdge;
      else if (body)
        v = kCase;
      else if (neck || foot)
        v = kShadow;
      // A positive height means the bottom row is stored first, so y = 0 goes to row 163. Pixels
      // start at 104, after header and palette.
      const int at = 104 + (H - 1 - y) * stride + x / 2;
      // Two pixels share a byte, the even x in the high half. OR keeps the neighbour and relies on
      // the zeroed array.
      d[at] = static_cast<unsigned char>(d[at] | (x % 2 ? v : v << 4));
    }
  return d;
}

constexpr auto kMonitor = MonitorPicture();

constexpr DWORD kBoxStyle = DS_MODALFRAME | WS_POPUP | WS_CAPTION | WS_SYSMENU;
constexpr DWORD kButton = BS_PUSHBUTTON | WS_TABSTOP | WS_VISIBLE;
constexpr DWORD kDefault = BS_DEFPUSHBUTTON | WS_TABSTOP | WS_VISIBLE;
constexpr DWORD kLabel = SS_LEFT | WS_VISIBLE;
constexpr DWORD kEdit = ES_AUTOHSCROLL | ES_NUMBER | WS_BORDER | WS_TABSTOP | WS_VISIBLE;
constexpr DWORD kGroup = BS_GROUPBOX | WS_VISIBLE;
// No WS_TABSTOP here: the first button of each group adds it together with WS_GROUP.
constexpr DWORD kRadio = BS_AUTORADIOBUTTON | WS_VISIBLE;
// UDS_AUTOBUDDY takes the preceding control as buddy, so each up-down must directly follow its
// edit box in the item table.
constexpr DWORD kUpDown =
    UDS_SETBUDDYINT | UDS_ALIGNRIGHT | UDS_AUTOBUDDY | UDS_ARROWKEYS | UDS_NOTHOUSANDS | WS_VISIBLE;
constexpr DWORD kPicture = SS_BITMAP | WS_VISIBLE;

// Order matters: the radio group runs from 256 to the WS_GROUP on edit 262, so 260 still belongs
// to it although the combo box stands between. WS_GROUP on IDOK likewise closes the pair 290 and
// 291.
const PF_DLGITEM kFullItems[] = {
    {"STATIC", kPicture, 0, 7, 7, 126, 110, 300, ""},
    {"BUTTON", kRadio | WS_GROUP | WS_TABSTOP, 0, 140, 9, 80, 10, 256, "全体（&T)"},
    {"BUTTON", kRadio, 0, 140, 21, 80, 10, 257, "中央（&C)"},
    {"BUTTON", kRadio, 0, 140, 33, 80, 10, 258, "拡大（&S)"},
    {"BUTTON", kRadio, 0, 140, 45, 60, 10, 259, "その他（&E)"},
    {"COMBOBOX", CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP | WS_VISIBLE, 0, 200, 44, 70, 60, 270,
     ""},
    {"BUTTON", kRadio, 0, 140, 57, 80, 10, 260, "好みの位置（&F)"},
    {"STATIC", kLabel, 0, 150, 72, 30, 8, 261, "X座標 :"},
    {"EDIT", kEdit | WS_GROUP, 0, 182, 70, 34, 12, 262, ""},
    {"msctls_updown32", kUpDown, 0, 216, 70, 10, 12, 280, ""},
    {"STATIC", kLabel, 0, 150, 88, 30, 8, 263, "Y座標 :"},
    {"EDIT", kEdit, 0, 182, 86, 34, 12, 264, ""},
    {"msctls_updown32", kUpDown, 0, 216, 86, 10, 12, 281, ""},
    {"STATIC", kLabel, 0, 140, 103, 135, 8, -1, "座標値の 0 は、センタリングを意味します。"},
    {"BUTTON", kGroup, 0, 7, 120, 126, 26, -1, "ｲﾒｰｼﾞ種別"},
    {"BUTTON", kRadio | WS_GROUP | WS_TABSTOP, 0, 15, 131, 50, 10, 290, "ｻﾑﾈｲﾙ"},
    {"BUTTON", kRadio, 0, 70, 131, 55, 10, 291, "実ｲﾒｰｼﾞ"},
    {"BUTTON", kDefault | WS_GROUP, 0, 170, 132, 50, 14, IDOK, "&OK"},
    {"BUTTON", kButton, 0, 225, 132, 50, 14, IDCANCEL, "ｷｬﾝｾﾙ"},
};

// Controls shared with the full table keep their ids; 259, 260, the combo box and the coordinate
// fields are absent.
const PF_DLGITEM kSimpleItems[] = {
    {"STATIC", kPicture, 0, 7, 7, 126, 110, 300, ""},
    {"BUTTON", kRadio | WS_GROUP | WS_TABSTOP, 0, 140, 9, 70, 10, 256, "全体（&T)"},
    {"BUTTON", kRadio, 0, 140, 21, 70, 10, 257, "中央（&C)"},
    {"BUTTON", kRadio, 0, 140, 33, 70, 10, 258, "拡大（&S)"},
    {"STATIC", kLabel, 0, 7, 122, 45, 8, -1, "ｲﾒｰｼﾞ種別 :"},
    {"BUTTON", kRadio | WS_GROUP | WS_TABSTOP, 0, 55, 121, 40, 10, 290, "ｻﾑﾈｲﾙ"},
    {"BUTTON", kRadio, 0, 95, 121, 45, 10, 291, "実ｲﾒｰｼﾞ"},
    {"BUTTON", kDefault | WS_GROUP, 0, 140, 100, 50, 14, IDOK, "&OK"},
    {"BUTTON", kButton, 0, 140, 117, 50, 14, IDCANCEL, "ｷｬﾝｾﾙ"},
};

const PF_DLGTEMPLATE kFull =
    PF_DIALOG_TEMPLATE(kBoxStyle, 282, 153, "壁紙の設定", 9, "ＭＳ Ｐゴシック", kFullItems);
const PF_DLGTEMPLATE kSimple =
    PF_DIALOG_TEMPLATE(kBoxStyle, 197, 137, "壁紙の設定", 9, "ＭＳ Ｐゴシック", kSimpleItems);

// The bitmap entry points into kMonitor, which therefore needs static storage.
const PF_RESOURCE_ENTRY kResources[] = {
    {RT_BITMAP, MAKEINTRESOURCE(300), kMonitor.data(), sizeof kMonitor},
    PF_DIALOG_RESOURCE(MAKEINTRESOURCE(10022), kFull),
    PF_DIALOG_RESOURCE(MAKEINTRESOURCE(10033), kSimple),
};

}  // namespace

PF_RESOURCE_TABLE(kResources);
