// Resources of the owner-drawn list boxes: check-box icons 101 to 104 (an empty box, a box
// with a black tick, and both for a disabled item, grey), each with 16 x 16, 32 x 32 and
// 48 x 48 pictures of 16 colours.
#include "icon_pictures.h"
#include "msgbox_internal.h"

namespace {

using namespace uikit_icons;

// A sunken box drawn on a 16 x 16 grid and scaled by side / 16: outer ring grey above and
// left, white below and right; inner ring black and silver; the inside white (silver when
// disabled). The tick runs from (5, 7.5) down to (7, 9.5) and up to (11, 5.5), one unit
// either side of that line.
constexpr double Dist2(double px, double py, double ax, double ay, double bx, double by) {
  double dx = bx - ax, dy = by - ay;
  double t = ((px - ax) * dx + (py - ay) * dy) / (dx * dx + dy * dy);
  t = t < 0 ? 0 : t > 1 ? 1 : t;
  double ex = ax + t * dx - px, ey = ay + t * dy - py;
  return ex * ex + ey * ey;
}

constexpr bool OnTick(double u, double v) {
  return Dist2(u, v, 5, 7.5, 7, 9.5) <= 1.0 || Dist2(u, v, 7, 9.5, 11, 5.5) <= 1.0;
}

template <int Side>
constexpr int BoxColour(int x, int y, bool disabled, bool ticked) {
  constexpr int k = Side / 16;
  if (x < 2 * k || y < 2 * k || x >= 14 * k || y >= 14 * k) return kClear;
  if (x < 3 * k || y < 3 * k) return (x >= 13 * k || y >= 13 * k) ? kWhite : kGrey;
  if (x >= 13 * k || y >= 13 * k) return kWhite;
  if (x < 4 * k || y < 4 * k) return (x >= 12 * k || y >= 12 * k) ? kSilver : kBlack;
  if (x >= 12 * k || y >= 12 * k) return kSilver;
  double u = (x + 0.5) / k, v = (y + 0.5) / k;
  if (ticked && OnTick(u, v)) return disabled ? kGrey : kBlack;
  return disabled ? kSilver : kWhite;
}

template <int Side, bool Disabled, bool Ticked>
constexpr auto Box() {
  return MakePicture<Side>([](int x, int y) { return BoxColour<Side>(x, y, Disabled, Ticked); });
}

// Pictures in id order: for each icon its 16, 32 and 48-pixel pictures.
constexpr auto kEmpty16 = Box<16, false, false>();
constexpr auto kEmpty32 = Box<32, false, false>();
constexpr auto kEmpty48 = Box<48, false, false>();
constexpr auto kTicked16 = Box<16, false, true>();
constexpr auto kTicked32 = Box<32, false, true>();
constexpr auto kTicked48 = Box<48, false, true>();
constexpr auto kEmptyOff16 = Box<16, true, false>();
constexpr auto kEmptyOff32 = Box<32, true, false>();
constexpr auto kEmptyOff48 = Box<48, true, false>();
constexpr auto kTickedOff16 = Box<16, true, true>();
constexpr auto kTickedOff32 = Box<32, true, true>();
constexpr auto kTickedOff48 = Box<48, true, true>();

constexpr int kSides[] = {16, 32, 48};
constexpr int kFirst = KQ_CHECKBOX_FIRST_PICTURE;
constexpr auto kEmptyGroup = MakeGroup(kSides, kFirst);
constexpr auto kTickedGroup = MakeGroup(kSides, kFirst + 3);
constexpr auto kEmptyOffGroup = MakeGroup(kSides, kFirst + 6);
constexpr auto kTickedOffGroup = MakeGroup(kSides, kFirst + 9);

#define PICTURE(id, a) \
  { RT_ICON, MAKEINTRESOURCE(id), (a).data(), DWORD((a).size()) }
#define GROUP(id, a) \
  { RT_GROUP_ICON, MAKEINTRESOURCE(id), (a).data(), DWORD((a).size()) }

const PF_RESOURCE_ENTRY kCheckBoxResources[] = {
    PICTURE(kFirst + 0, kEmpty16),
    PICTURE(kFirst + 1, kEmpty32),
    PICTURE(kFirst + 2, kEmpty48),
    PICTURE(kFirst + 3, kTicked16),
    PICTURE(kFirst + 4, kTicked32),
    PICTURE(kFirst + 5, kTicked48),
    PICTURE(kFirst + 6, kEmptyOff16),
    PICTURE(kFirst + 7, kEmptyOff32),
    PICTURE(kFirst + 8, kEmptyOff48),
    PICTURE(kFirst + 9, kTickedOff16),
    PICTURE(kFirst + 10, kTickedOff32),
    PICTURE(kFirst + 11, kTickedOff48),
    GROUP(KQ_CHECKBOX_ICON + 0, kEmptyGroup),
    GROUP(KQ_CHECKBOX_ICON + 1, kTickedGroup),
    GROUP(KQ_CHECKBOX_ICON + 2, kEmptyOffGroup),
    GROUP(KQ_CHECKBOX_ICON + 3, kTickedOffGroup),
};
PF_RESOURCE_TABLE(kCheckBoxResources);

#undef PICTURE
#undef GROUP

}  // namespace
