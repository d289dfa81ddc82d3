// Icon pictures of uikit's resources, made at compile time: 16-colour pictures in the binary
// form of an RT_ICON resource, the RT_GROUP_ICON directories that list them, and 16-colour
// RT_BITMAP pictures.
#pragma once

#include <array>
#include <cstddef>

#include <windows.h>

namespace uikit_icons {

// The 16 standard colours (red, green, blue) in their usual order.
inline constexpr BYTE kVga[16][3] = {
    {0, 0, 0},     {128, 0, 0},     {0, 128, 0},     {128, 128, 0},  {0, 0, 128}, {128, 0, 128},
    {0, 128, 128}, {192, 192, 192}, {128, 128, 128}, {255, 0, 0},    {0, 255, 0}, {255, 255, 0},
    {0, 0, 255},   {255, 0, 255},   {0, 255, 255},   {255, 255, 255}};
enum : int { kBlack = 0, kSilver = 7, kGrey = 8, kRed = 9, kWhite = 15, kClear = -1 };

constexpr size_t Stride(int width, int bits) { return size_t((width * bits + 31) / 32) * 4; }

// Bytes of a side x side picture of 4 bits: header, colour table, colour bits, mask.
constexpr size_t PictureBytes(int side) {
  return 40 + 16 * 4 + (Stride(side, 4) + Stride(side, 1)) * size_t(side);
}

// A side x side picture of 4 bits per pixel; colour(x, y) (y from the top) gives the index of
// a standard colour, or kClear for a transparent pixel.
template <int Side, typename Colour>
constexpr std::array<BYTE, PictureBytes(Side)> MakePicture(Colour colour) {
  std::array<BYTE, PictureBytes(Side)> a{};
  a[0] = 40;
  a[4] = BYTE(Side);
  a[8] = BYTE(2 * Side);          // the colour bits and the mask
  a[12] = 1;                      // planes
  a[14] = 4;                      // bits per pixel
  for (int i = 0; i < 16; ++i) {  // blue, green, red, 0
    a[40 + i * 4 + 0] = kVga[i][2];
    a[40 + i * 4 + 1] = kVga[i][1];
    a[40 + i * 4 + 2] = kVga[i][0];
  }
  constexpr size_t bits = 40 + 16 * 4, mask = bits + Stride(Side, 4) * Side;
  for (int row = 0; row < Side; ++row) {
    int y = Side - 1 - row;  // rows are stored bottom-up
    for (int x = 0; x < Side; ++x) {
      int c = colour(x, y);
      if (c == kClear) {
        a[mask + row * Stride(Side, 1) + x / 8] |= BYTE(0x80 >> (x % 8));
        c = kBlack;
      }
      a[bits + row * Stride(Side, 4) + x / 2] |= BYTE((x & 1) ? c : c << 4);
    }
  }
  return a;
}

// The RT_GROUP_ICON directory of N square 16-colour pictures: sides[i] with RT_ICON id
// firstId + i.
template <size_t N>
constexpr std::array<BYTE, 6 + 14 * N> MakeGroup(const int (&sides)[N], int firstId) {
  std::array<BYTE, 6 + 14 * N> d{};
  d[2] = 1;  // icons
  d[4] = BYTE(N);
  for (size_t i = 0; i < N; ++i) {
    BYTE* e = d.data() + 6 + 14 * i;
    size_t bytes = PictureBytes(sides[i]);
    e[0] = BYTE(sides[i]);
    e[1] = BYTE(sides[i]);
    e[2] = 16;  // colours
    e[4] = 1;   // planes
    e[6] = 4;   // bits per pixel
    e[8] = BYTE(bytes);
    e[9] = BYTE(bytes >> 8);
    e[12] = BYTE(firstId + int(i));
    e[13] = BYTE((firstId + int(i)) >> 8);
  }
  return d;
}

// A W x H bitmap of 4 bits per pixel in the RT_BITMAP form (a packed DIB).
template <int W, int H, typename Colour>
constexpr std::array<BYTE, 40 + 64 + Stride(W, 4) * H> MakeBitmap(Colour colour) {
  std::array<BYTE, 40 + 64 + Stride(W, 4) * H> a{};
  a[0] = 40;
  a[4] = BYTE(W);
  a[5] = BYTE(W >> 8);
  a[8] = BYTE(H);
  a[9] = BYTE(H >> 8);
  a[12] = 1;
  a[14] = 4;
  for (int i = 0; i < 16; ++i) {
    a[40 + i * 4 + 0] = kVga[i][2];
    a[40 + i * 4 + 1] = kVga[i][1];
    a[40 + i * 4 + 2] = kVga[i][0];
  }
  for (int row = 0; row < H; ++row)
    for (int x = 0; x < W; ++x) {
      const int c = colour(x, H - 1 - row);
      a[104 + row * Stride(W, 4) + x / 2] |= BYTE((x & 1) ? c : c << 4);
    }
  return a;
}

// An RT_CURSOR resource: the hot spot, then a 32 x 32 icon picture.
template <typename Colour>
constexpr auto MakeCursor(int hotX, int hotY, Colour colour) {
  const auto picture = MakePicture<32>(colour);
  std::array<BYTE, 4 + picture.size()> c{BYTE(hotX), 0, BYTE(hotY), 0};
  for (size_t i = 0; i < picture.size(); ++i) c[4 + i] = picture[i];
  return c;
}

// The RT_GROUP_CURSOR directory of one 32 x 32 picture of 4 bits.
constexpr std::array<BYTE, 20> CursorGroup(int id, size_t bytes) {
  return {0,  0, 2,           0,
          1,  0, 32,          0,
          64, 0, 1,           0,
          4,  0, BYTE(bytes), BYTE(bytes >> 8),
          0,  0, BYTE(id),    BYTE(id >> 8)};
}

}  // namespace uikit_icons
