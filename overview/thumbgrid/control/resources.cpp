// Resources of the overview library: the control's icon `kqImageOverView`, the property
// sheet's watermark button icon 1001 and the question boxes' icons 10001-10003 (generated from
// the Tango icons), the four built-in frame pictures (bitmaps 256-259, 24 bits) and the texts
// its messages show.
#include <array>

#include "thumbgrid_icons.h"
#include "windows.h"

namespace {

template <std::size_t N>
constexpr void Put(std::array<unsigned char, N>& d, int at, unsigned value, int bytes) {
  for (int i = 0; i < bytes; ++i) d[at + i] = static_cast<unsigned char>(value >> (8 * i));
}

// A built-in frame picture of W x H pixels whose image area is [L, R) x [T, B): a light face
// with a dark outer ring, a grey ring around the image area and a white image area.
template <int W, int H, int L, int T, int R, int B>
constexpr auto FramePicture() {
  constexpr int stride = (W * 3 + 3) / 4 * 4;
  std::array<unsigned char, 40 + stride * H> d{};
  Put(d, 0, 40, 4);
  Put(d, 4, W, 4);
  Put(d, 8, H, 4);
  Put(d, 12, 1, 2);
  Put(d, 14, 24, 2);
  Put(d, 20, stride * H, 4);
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) {
      const bool outer = x == 0 || y == 0 || x == W - 1 || y == H - 1;
      const bool inside = x >= L && x < R && y >= T && y < B;
      const bool ring = !inside && x >= L - 1 && x <= R && y >= T - 1 && y <= B;
      const unsigned rgb = outer ? 0x606060 : inside ? 0xFFFFFF : ring ? 0xA0A0A0 : 0xE4E0D8;
      Put(d, 40 + (H - 1 - y) * stride + 3 * x, rgb, 3);  // blue, green, red; bottom-up rows
    }
  return d;
}

constexpr auto kFrame256 = FramePicture<96, 120, 3, 15, 93, 105>();
constexpr auto kFrame257 = FramePicture<120, 96, 15, 3, 105, 93>();
constexpr auto kFrame258 = FramePicture<78, 98, 3, 13, 75, 85>();
constexpr auto kFrame259 = FramePicture<98, 78, 13, 3, 85, 75>();

// The control's icon: one 32 x 32 picture of 16 colours, a grid of nine small frames.
constexpr auto IconPicture() {
  constexpr int S = 32, xorStride = 16, andStride = 4;
  std::array<unsigned char, 40 + 64 + (xorStride + andStride) * S> d{};
  Put(d, 0, 40, 4);
  Put(d, 4, S, 4);
  Put(d, 8, 2 * S, 4);  // colour rows and mask rows
  Put(d, 12, 1, 2);
  Put(d, 14, 4, 2);
  const unsigned vga[16] = {0x000000, 0x800000, 0x008000, 0x808000, 0x000080, 0x800080,
                            0x008080, 0xC0C0C0, 0x808080, 0xFF0000, 0x00FF00, 0xFFFF00,
                            0x0000FF, 0xFF00FF, 0x00FFFF, 0xFFFFFF};
  for (int i = 0; i < 16; ++i) Put(d, 40 + 4 * i, vga[i], 3);
  for (int y = 0; y < S; ++y)
    for (int x = 0; x < S; ++x) {
      const int cx = x % 11, cy = y % 11;
      const bool cell = x < 33 && y < 33 && cx < 10 && cy < 10;
      const bool edge = cell && (cx == 0 || cy == 0 || cx == 9 || cy == 9);
      const int v = edge ? 8 : cell ? ((x / 11 + y / 11) % 2 ? 9 : 14) : 15;
      const int at = 104 + y * xorStride + x / 2;
      d[at] = static_cast<unsigned char>(d[at] | (x % 2 ? v : v << 4));
    }
  return d;
}

constexpr auto kIcon = IconPicture();

constexpr auto IconGroup() {
  std::array<unsigned char, 6 + 14> d{};
  Put(d, 2, 1, 2);  // icons
  Put(d, 4, 1, 2);  // one picture
  d[6] = 32;
  d[7] = 32;
  d[8] = 16;
  Put(d, 10, 1, 2);
  Put(d, 12, 4, 2);
  Put(d, 14, static_cast<unsigned>(kIcon.size()), 4);
  Put(d, 18, 1, 2);  // RT_ICON id
  return d;
}

constexpr auto kIconGroup = IconGroup();

const PF_RESOURCE_ENTRY kResources[] = {
    {RT_BITMAP, MAKEINTRESOURCE(256), kFrame256.data(), sizeof kFrame256},
    {RT_BITMAP, MAKEINTRESOURCE(257), kFrame257.data(), sizeof kFrame257},
    {RT_BITMAP, MAKEINTRESOURCE(258), kFrame258.data(), sizeof kFrame258},
    {RT_BITMAP, MAKEINTRESOURCE(259), kFrame259.data(), sizeof kFrame259},
    {RT_ICON, MAKEINTRESOURCE(1), kIcon.data(), sizeof kIcon},
    {RT_GROUP_ICON, "kqImageOverView", kIconGroup.data(), sizeof kIconGroup},
    {RT_ICON, MAKEINTRESOURCE(1001), kExtractIcon16, sizeof kExtractIcon16},
    {RT_GROUP_ICON, MAKEINTRESOURCE(1001), kExtractIconGroup, sizeof kExtractIconGroup},
    {RT_ICON, MAKEINTRESOURCE(10001), kBoxIcon10001, sizeof kBoxIcon10001},
    {RT_GROUP_ICON, MAKEINTRESOURCE(10001), kBoxIconGroup10001, sizeof kBoxIconGroup10001},
    {RT_ICON, MAKEINTRESOURCE(10002), kBoxIcon10002, sizeof kBoxIcon10002},
    {RT_GROUP_ICON, MAKEINTRESOURCE(10002), kBoxIconGroup10002, sizeof kBoxIconGroup10002},
    {RT_ICON, MAKEINTRESOURCE(10003), kBoxIcon10003, sizeof kBoxIcon10003},
    {RT_GROUP_ICON, MAKEINTRESOURCE(10003), kBoxIconGroup10003, sizeof kBoxIconGroup10003},
};
PF_RESOURCE_TABLE(kResources);

const PF_STRING_ENTRY kStrings[] = {
    {10070, "アルバムを開く"},
    {10102, "読み込みエラー: "},
};
PF_STRING_TABLE(kStrings);

}  // namespace
