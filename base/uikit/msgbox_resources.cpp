// Resources of the message box: the one-, two- and three-button dialog templates and the
// stop-sign icon.
#include "icon_pictures.h"
#include "msgbox_internal.h"

namespace {

constexpr DWORD kBoxStyle = DS_MODALFRAME | WS_POPUP | WS_CAPTION | WS_SYSMENU;
constexpr DWORD kButton = BS_PUSHBUTTON | WS_TABSTOP | WS_VISIBLE;
constexpr DWORD kText = SS_LEFT | WS_GROUP | WS_VISIBLE;
constexpr DWORD kIcon = SS_ICON | WS_VISIBLE;

const PF_DLGITEM kOneButton[] = {
    {"BUTTON", kButton, 0, 162, 50, 47, 14, 11, ""},
    {"STATIC", kText, 0, 39, 8, 169, 32, KQMB_TEXT_CONTROL, ""},
    {"STATIC", kIcon, 0, 7, 6, 18, 21, KQMB_ICON_CONTROL, ""},
};
const PF_DLGITEM kTwoButtons[] = {
    {"BUTTON", kButton, 0, 110, 50, 47, 14, 11, ""},
    {"BUTTON", kButton, 0, 162, 50, 47, 14, 12, ""},
    {"STATIC", kText, 0, 39, 8, 169, 32, KQMB_TEXT_CONTROL, ""},
    {"STATIC", kIcon, 0, 7, 6, 18, 21, KQMB_ICON_CONTROL, ""},
};
const PF_DLGITEM kThreeButtons[] = {
    {"BUTTON", kButton, 0, 58, 50, 47, 14, 11, ""},
    {"BUTTON", kButton, 0, 110, 50, 47, 14, 12, ""},
    {"BUTTON", kButton, 0, 162, 50, 47, 14, 13, ""},
    {"STATIC", kText, 0, 39, 8, 169, 32, KQMB_TEXT_CONTROL, ""},
    {"STATIC", kIcon, 0, 7, 7, 20, 20, KQMB_ICON_CONTROL, ""},
};

const PF_DLGTEMPLATE kOneTemplate =
    PF_DIALOG_TEMPLATE(kBoxStyle, 215, 70, "Error!", 9, "ＭＳ Ｐゴシック", kOneButton);
const PF_DLGTEMPLATE kTwoTemplate =
    PF_DIALOG_TEMPLATE(kBoxStyle, 215, 70, "Error!", 9, "ＭＳ Ｐゴシック", kTwoButtons);
const PF_DLGTEMPLATE kThreeTemplate =
    PF_DIALOG_TEMPLATE(kBoxStyle, 215, 70, "Error!", 9, "ＭＳ Ｐゴシック", kThreeButtons);

// The stop sign: a 32 x 32, 16-colour picture of a red octagon with a white rim and the word
// STOP.
constexpr bool InOctagon(int x, int y, int inset) {
  // Octagon inscribed in [inset, 31 - inset] with corners cut at 9 pixels.
  int lo = inset, hi = 31 - inset, cut = 9 - inset / 2;
  if (x < lo || x > hi || y < lo || y > hi) return false;
  int dx = x - lo < hi - x ? x - lo : hi - x;
  int dy = y - lo < hi - y ? y - lo : hi - y;
  return dx + dy >= cut;
}

// 3 x 5 glyphs of S, T, O, P (rows top to bottom, bit 2 the left column).
constexpr BYTE kGlyphs[4][5] = {{7, 4, 7, 1, 7}, {7, 2, 2, 2, 2}, {7, 5, 5, 5, 7}, {7, 5, 7, 4, 4}};

constexpr bool InWord(int x, int y) {
  // Letters at x = 8, 12, 16, 20 (3 wide, 1 apart), rows 13 to 17 from the top.
  if (y < 13 || y > 17 || x < 8 || x > 22) return false;
  int letter = (x - 8) / 4, column = (x - 8) % 4;
  if (column == 3) return false;
  return (kGlyphs[letter][y - 13] >> (2 - column)) & 1;
}

constexpr int StopColour(int x, int y) {
  using namespace uikit_icons;
  if (!InOctagon(x, y, 0)) return kClear;
  if (!InOctagon(x, y, 2)) return kWhite;
  return InWord(x, y) ? kWhite : kRed;
}

constexpr auto kStopImage = uikit_icons::MakePicture<32>(StopColour);
constexpr int kStopSides[] = {32};
constexpr auto kStopGroup = uikit_icons::MakeGroup(kStopSides, KQMB_STOP_PICTURE);

const PF_RESOURCE_ENTRY kResources[] = {
    PF_DIALOG_RESOURCE(MAKEINTRESOURCE(KQMB_TEMPLATE_ONE), kOneTemplate),
    PF_DIALOG_RESOURCE(MAKEINTRESOURCE(KQMB_TEMPLATE_TWO), kTwoTemplate),
    PF_DIALOG_RESOURCE(MAKEINTRESOURCE(KQMB_TEMPLATE_THREE), kThreeTemplate),
    {RT_ICON, MAKEINTRESOURCE(KQMB_STOP_PICTURE), kStopImage.data(), DWORD(kStopImage.size())},
    {RT_GROUP_ICON, MAKEINTRESOURCE(KQMB_STOP_ICON), kStopGroup.data(), DWORD(kStopGroup.size())},
};
PF_RESOURCE_TABLE(kResources);

}  // namespace

HMODULE UikitModule() { return PfModuleFromAddress(kResources); }
