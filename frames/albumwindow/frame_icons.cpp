// Pictures of the frames, drawn at compile time: the class icons of the overview frame (a
// sheet of thumbnails) and the album frame (an open album), and the version dialogs' pictures,
// bitmaps 1000 (overview) and 1001 (album).
#include <array>
#include <cstddef>

#include "albumwindow.h"
#include "icon_pictures.h"

namespace {

using namespace uikit_icons;

enum : int { kMaroon = 1, kNavy = 4, kTeal = 6, kYellow = 11, kBlue = 12 };

// A sheet of 3 x 3 thumbnails in a grey frame.
template <int S>
constexpr int Thumbnails(int x, int y) {
  if (x == 0 || y == 0 || x == S - 1 || y == S - 1) return kBlack;
  const int cell = (S - 2) / 3, cx = (x - 1) % cell, cy = (y - 1) % cell;
  if (x - 1 >= 3 * cell || y - 1 >= 3 * cell) return kSilver;
  if (cx == 0 || cy == 0) return kSilver;
  return ((x - 1) / cell + (y - 1) / cell) % 2 ? kBlue : kTeal;
}

// An open album: two pages with a photograph each, bound in maroon.
template <int S>
constexpr int Album(int x, int y) {
  if (y < S / 8 || y >= S - S / 8) return kClear;
  if (y == S / 8 || y == S - S / 8 - 1 || x == 0 || x == S - 1) return kMaroon;
  if (x == S / 2 || x == S / 2 - 1) return kMaroon;
  const int px = x % (S / 2);
  if (px > S / 8 && px < S / 2 - S / 8 && y > S / 4 && y < S - S / 4) return kYellow;
  return kWhite;
}

constexpr auto kOverview16 = MakePicture<16>(Thumbnails<16>);
constexpr auto kOverview32 = MakePicture<32>(Thumbnails<32>);
constexpr auto kAlbum16 = MakePicture<16>(Album<16>);
constexpr auto kAlbum32 = MakePicture<32>(Album<32>);
constexpr auto kOverviewGroup = MakeGroup({16, 32}, 9201);
constexpr auto kAlbumGroup = MakeGroup({16, 32}, 9203);

// The version dialogs' pictures: the kind's icon drawn large on a navy ground.
constexpr auto kVersionOverview = MakeBitmap<64, 64>([](int x, int y) -> int {
  return x >= 8 && y >= 8 && x < 56 && y < 56 ? Thumbnails<48>(x - 8, y - 8) : int(kNavy);
});
constexpr auto kVersionAlbum = MakeBitmap<64, 64>([](int x, int y) -> int {
  const int c = x >= 8 && y >= 8 && x < 56 && y < 56 ? Album<48>(x - 8, y - 8) : int(kNavy);
  return c == kClear ? int(kNavy) : c;
});

const PF_RESOURCE_ENTRY kPictureResources[] = {
    {RT_ICON, MAKEINTRESOURCE(9201), kOverview16.data(), DWORD(kOverview16.size())},
    {RT_ICON, MAKEINTRESOURCE(9202), kOverview32.data(), DWORD(kOverview32.size())},
    {RT_ICON, MAKEINTRESOURCE(9203), kAlbum16.data(), DWORD(kAlbum16.size())},
    {RT_ICON, MAKEINTRESOURCE(9204), kAlbum32.data(), DWORD(kAlbum32.size())},
    {RT_GROUP_ICON, FRAME_ICON_OVERVIEW, kOverviewGroup.data(), DWORD(kOverviewGroup.size())},
    {RT_GROUP_ICON, FRAME_ICON_ALBUM, kAlbumGroup.data(), DWORD(kAlbumGroup.size())},
    {RT_BITMAP, MAKEINTRESOURCE(1000), kVersionOverview.data(), DWORD(kVersionOverview.size())},
    {RT_BITMAP, MAKEINTRESOURCE(1001), kVersionAlbum.data(), DWORD(kVersionAlbum.size())},
};
PF_RESOURCE_TABLE(kPictureResources);

}  // namespace
