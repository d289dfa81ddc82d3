// The album shelf's pictures, drawn at compile time: the class icon kqAlbumShelf (albums on a
// shelf), icon 1000 of the delete question (a waste bin), cursor 100 over the panel's buttons (a
// pointing hand) and the settings dialog's form pictures, bitmaps 100 (upright album) and 101
// (album on its side).
#include <array>

#include "icon_pictures.h"
#include "shelf.h"

namespace {

using namespace uikit_icons;

enum : int { kMaroon = 1, kGreen = 2, kNavy = 4, kTeal = 6, kYellow = 11, kBlue = 12 };

// Three album spines standing on a brown board.
template <int S>
constexpr int Shelf(int x, int y) {
  if (y >= S - S / 4 && y < S - S / 8) return kMaroon;
  if (y < S / 8 || y >= S - S / 4 || x < S / 8 || x >= S - S / 8) return kClear;
  const int spine = (S - S / 4) / 3, at = (x - S / 8) % spine;
  if (at == 0 || at == spine - 1 || y == S / 8) return kBlack;
  constexpr int colours[3] = {kBlue, kGreen, kTeal};
  return y == S / 3 ? int(kYellow) : colours[((x - S / 8) / spine) % 3];
}

// A grey waste bin with its lid.
template <int S>
constexpr int Bin(int x, int y) {
  const int left = S / 4, right = S - S / 4;
  if (y >= S / 8 && y < S / 4) return x >= S / 8 && x < S - S / 8 ? int(kGrey) : int(kClear);
  if (y < S / 4 || y >= S - S / 16 || x < left || x >= right) return kClear;
  if (x == left || x == right - 1 || y == S - S / 16 - 1) return kBlack;
  return (x - left) % (S / 8) == 0 ? int(kGrey) : int(kSilver);
}

// A hand pointing up, its fingertip at (11, 1).
constexpr int Hand(int x, int y) {
  const bool finger = x >= 9 && x <= 13 && y >= 0 && y <= 14;
  const bool palm = x >= 9 && x <= 22 && y >= 12 && y <= 26;
  const bool thumb = x >= 5 && x <= 9 && y >= 16 && y <= 21;
  if (!finger && !palm && !thumb) return kClear;
  const bool inside = (x > 9 && x < 13 && y > 0 && y <= 12) ||
                      (x > 9 && x < 22 && y > 12 && y < 26) || (x > 5 && y > 16 && y < 21);
  return inside ? int(kWhite) : int(kBlack);
}

// An album form: pages with a photograph each, bound in maroon, upright or on its side.
template <int W, int H>
constexpr int Form(int x, int y) {
  if (x < 2 || y < 2 || x >= W - 2 || y >= H - 2) return kNavy;
  if (x == 2 || y == 2 || x == W - 3 || y == H - 3) return kMaroon;
  const bool upright = H > W;
  const int along = upright ? y : x, half = (upright ? H : W) / 2;
  if (along == half || along == half - 1) return kMaroon;
  const int across = upright ? x : y, side = upright ? W : H, page = along % half;
  if (page > half / 4 && page < half - half / 4 && across > side / 4 && across < side - side / 4)
    return kYellow;
  return kWhite;
}

constexpr auto kShelf16 = MakePicture<16>(Shelf<16>);
constexpr auto kShelf32 = MakePicture<32>(Shelf<32>);
constexpr auto kShelfGroup = MakeGroup({16, 32}, 9401);
constexpr auto kBin16 = MakePicture<16>(Bin<16>);
constexpr auto kBin32 = MakePicture<32>(Bin<32>);
constexpr auto kBinGroup = MakeGroup({16, 32}, 9403);
constexpr auto kHand = MakeCursor(11, 1, Hand);
constexpr auto kHandGroup = CursorGroup(9405, kHand.size());
constexpr auto kUpright = MakeBitmap<48, 64>(Form<48, 64>);
constexpr auto kSideways = MakeBitmap<64, 48>(Form<64, 48>);

const PF_RESOURCE_ENTRY kPictures[] = {
    {RT_ICON, MAKEINTRESOURCE(9401), kShelf16.data(), DWORD(kShelf16.size())},
    {RT_ICON, MAKEINTRESOURCE(9402), kShelf32.data(), DWORD(kShelf32.size())},
    {RT_GROUP_ICON, SHELF_CLASS, kShelfGroup.data(), DWORD(kShelfGroup.size())},
    {RT_ICON, MAKEINTRESOURCE(9403), kBin16.data(), DWORD(kBin16.size())},
    {RT_ICON, MAKEINTRESOURCE(9404), kBin32.data(), DWORD(kBin32.size())},
    {RT_GROUP_ICON, MAKEINTRESOURCE(IDI_SHELF_DELETE), kBinGroup.data(), DWORD(kBinGroup.size())},
    {RT_CURSOR, MAKEINTRESOURCE(9405), kHand.data(), DWORD(kHand.size())},
    {RT_GROUP_CURSOR, MAKEINTRESOURCE(IDC_SHELF_HAND), kHandGroup.data(), DWORD(kHandGroup.size())},
    {RT_BITMAP, MAKEINTRESOURCE(100), kUpright.data(), DWORD(kUpright.size())},
    {RT_BITMAP, MAKEINTRESOURCE(101), kSideways.data(), DWORD(kSideways.size())},
};
PF_RESOURCE_TABLE(kPictures);

}  // namespace
