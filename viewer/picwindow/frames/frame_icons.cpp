// Icons of the viewer frames, drawn at compile time: the frame classes' picture icons, the
// watermark viewer's icon, the drop dialog's icon (1001) and the watermark status badge
// (1002, 100 x 18).
#include <array>
#include <cstddef>

#include "icon_pictures.h"
#include "picwindow.h"

namespace {

using namespace uikit_icons;

enum : int { kNavy = 4, kTeal = 6, kLime = 10, kYellow = 11, kBlue = 12 };

// A width x height picture of 4 bits per pixel in the RT_ICON form (uikit's layout, any
// rectangle).
constexpr size_t RectBytes(int w, int h) {
  return 40 + 16 * 4 + (Stride(w, 4) + Stride(w, 1)) * size_t(h);
}

template <int W, int H, typename Colour>
constexpr std::array<BYTE, RectBytes(W, H)> MakeRect(Colour colour) {
  std::array<BYTE, RectBytes(W, H)> a{};
  a[0] = 40;
  a[4] = BYTE(W);
  a[8] = BYTE(2 * H);
  a[12] = 1;
  a[14] = 4;
  for (int i = 0; i < 16; ++i) {
    a[40 + i * 4 + 0] = kVga[i][2];
    a[40 + i * 4 + 1] = kVga[i][1];
    a[40 + i * 4 + 2] = kVga[i][0];
  }
  constexpr size_t bits = 40 + 16 * 4, mask = bits + Stride(W, 4) * H;
  for (int row = 0; row < H; ++row) {
    int y = H - 1 - row;
    for (int x = 0; x < W; ++x) {
      int c = colour(x, y);
      if (c == kClear) {
        a[mask + row * Stride(W, 1) + x / 8] |= BYTE(0x80 >> (x % 8));
        c = kBlack;
      }
      a[bits + row * Stride(W, 4) + x / 2] |= BYTE((x & 1) ? c : c << 4);
    }
  }
  return a;
}

// The directory of one picture.
constexpr std::array<BYTE, 20> MakeDirectory(int w, int h, size_t bytes, int id) {
  std::array<BYTE, 20> d{};
  d[2] = 1;
  d[4] = 1;
  d[6] = BYTE(w);
  d[7] = BYTE(h);
  d[8] = 16;
  d[10] = 1;
  d[12] = 4;
  d[14] = BYTE(bytes);
  d[15] = BYTE(bytes >> 8);
  d[18] = BYTE(id);
  d[19] = BYTE(id >> 8);
  return d;
}

// A framed landscape: sky, sun and hill inside a grey mount; `accent` colours the hill.
template <int S>
constexpr int Landscape(int x, int y, int accent) {
  if (x == 0 || y == 0 || x == S - 1 || y == S - 1) return kBlack;
  if (x < S / 8 || y < S / 8 || x >= S - S / 8 || y >= S - S / 8) return kSilver;
  const int dx = x - S * 2 / 3, dy = y - S / 3;
  if (dx * dx + dy * dy <= (S / 8) * (S / 8)) return kYellow;
  const int hill = S * 5 / 8 + (x - S / 2) * (x - S / 2) / S;
  return y >= hill ? accent : kBlue;
}

// The watermark viewer: the landscape crossed by a faint diagonal band of marks.
template <int S>
constexpr int Watermarked(int x, int y) {
  const int base = Landscape<S>(x, y, kTeal);
  if (base == kBlack || base == kSilver) return base;
  return (x + y) % (S / 4) == 0 ? kWhite : base;
}

constexpr auto kViewer16 =
    MakePicture<16>([](int x, int y) -> int { return Landscape<16>(x, y, kLime); });
constexpr auto kViewer32 =
    MakePicture<32>([](int x, int y) -> int { return Landscape<32>(x, y, kLime); });
constexpr auto kSingle16 =
    MakePicture<16>([](int x, int y) -> int { return Landscape<16>(x, y, kGrey); });
constexpr auto kMark16 = MakePicture<16>(Watermarked<16>);
constexpr auto kMark32 = MakePicture<32>(Watermarked<32>);
// The drop dialog: a sheet with an arrow pointing into a frame.
constexpr auto kDrop32 = MakePicture<32>([](int x, int y) -> int {
  if (y >= 18 && y <= 29 && x >= 4 && x <= 27)
    return (y == 18 || y == 29 || x == 4 || x == 27) ? kBlack : kSilver;
  if (x >= 14 && x <= 17 && y >= 2 && y <= 12) return kNavy;
  if (y >= 12 && y <= 17 && x >= 9 + (y - 12) && x <= 22 - (y - 12)) return kNavy;
  return kClear;
});
// The status badge: a row of marks fading from teal to white.
constexpr auto kBadge = MakeRect<100, 18>([](int x, int y) -> int {
  if (y == 0 || y == 17 || x == 0 || x == 99) return kGrey;
  if ((x / 6 + y / 6) % 2 == 0) return x < 50 ? int(kTeal) : int(kSilver);
  return kWhite;
});

constexpr auto kViewerGroup = MakeGroup({16, 32}, 9101);
constexpr auto kSingleGroup = MakeGroup({16}, 9103);
constexpr auto kMarkGroup = MakeGroup({16, 32}, 9104);
constexpr auto kDropGroup = MakeGroup({32}, 9106);
constexpr auto kBadgeGroup = MakeDirectory(100, 18, kBadge.size(), 9107);

const PF_RESOURCE_ENTRY kIconResources[] = {
    {RT_ICON, MAKEINTRESOURCE(9101), kViewer16.data(), DWORD(kViewer16.size())},
    {RT_ICON, MAKEINTRESOURCE(9102), kViewer32.data(), DWORD(kViewer32.size())},
    {RT_ICON, MAKEINTRESOURCE(9103), kSingle16.data(), DWORD(kSingle16.size())},
    {RT_ICON, MAKEINTRESOURCE(9104), kMark16.data(), DWORD(kMark16.size())},
    {RT_ICON, MAKEINTRESOURCE(9105), kMark32.data(), DWORD(kMark32.size())},
    {RT_ICON, MAKEINTRESOURCE(9106), kDrop32.data(), DWORD(kDrop32.size())},
    {RT_ICON, MAKEINTRESOURCE(9107), kBadge.data(), DWORD(kBadge.size())},
    {RT_GROUP_ICON, IMAGEVIEWSDI_CLASS, kViewerGroup.data(), DWORD(kViewerGroup.size())},
    {RT_GROUP_ICON, "kqImageViewSDI_1", kSingleGroup.data(), DWORD(kSingleGroup.size())},
    {RT_GROUP_ICON, WATERMARKVIEWSDI_CLASS, kMarkGroup.data(), DWORD(kMarkGroup.size())},
    {RT_GROUP_ICON, MAKEINTRESOURCE(1001), kDropGroup.data(), DWORD(kDropGroup.size())},
    {RT_GROUP_ICON, MAKEINTRESOURCE(1002), kBadgeGroup.data(), DWORD(kBadgeGroup.size())},
};
PF_RESOURCE_TABLE(kIconResources);

}  // namespace
