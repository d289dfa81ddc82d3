// The pictures of the application core: strips of 16 x 16 toolbar and menu pictures with 16
// colours (bitmap resources 1000, 1004, 2000, 2002 and 2004, drawn at build time from the Tango
// icons by data/make_strips.py), icon groups 1-4 (16, 32 and 48 pixels, 16 colours), and the
// image lists and mapped bitmaps made from the strips through the common controls.
#include <array>

#include "appcore.h"
#include "image_strips.h"

namespace {

constexpr int kSide = 16;

// One RT_ICON picture of side S, 16 colours: a square of the group's colour with a black
// frame; the corners are transparent (AND bits set).
template <int S, int Group>
constexpr auto IconPicture() {
  constexpr int xorStride = (S * 4 + 31) / 32 * 4, andStride = (S + 31) / 32 * 4;
  std::array<unsigned char, 40 + 64 + (xorStride + andStride) * S> d{};
  auto put = [&d](int at, unsigned value, int bytes) {
    for (int i = 0; i < bytes; ++i) d[at + i] = static_cast<unsigned char>(value >> (8 * i));
  };
  put(0, 40, 4);
  put(4, S, 4);
  put(8, 2 * S, 4);  // colour rows and mask rows
  put(12, 1, 2);
  put(14, 4, 2);
  const unsigned vga[16] = {0x000000, 0x800000, 0x008000, 0x808000, 0x000080, 0x800080,
                            0x008080, 0xC0C0C0, 0x808080, 0xFF0000, 0x00FF00, 0xFFFF00,
                            0x0000FF, 0xFF00FF, 0x00FFFF, 0xFFFFFF};
  for (int i = 0; i < 16; ++i) put(40 + 4 * i, vga[i], 3);
  const int margin = S / 8, colour = 8 + Group;  // 9 blue, 10 green, 11 cyan, 12 red
  for (int y = 0; y < S; ++y)
    for (int x = 0; x < S; ++x) {
      bool inside = x >= margin && x < S - margin && y >= margin && y < S - margin;
      bool frame =
          inside && (x == margin || x == S - margin - 1 || y == margin || y == S - margin - 1);
      int v = frame ? 0 : inside ? colour : 0;
      int at = 104 + y * xorStride + x / 2;
      d[at] = static_cast<unsigned char>(d[at] | (x % 2 ? v : v << 4));
      if (!inside) {
        int m = 104 + xorStride * S + y * andStride + x / 8;
        d[m] = static_cast<unsigned char>(d[m] | (0x80 >> (x % 8)));
      }
    }
  return d;
}

// The directory of an icon group: its three pictures (16, 32 and 48 pixels), whose RT_ICON
// ids are 10 x group + 1..3.
template <int Group>
constexpr auto IconGroup() {
  std::array<unsigned char, 6 + 3 * 14> d{};
  auto put = [&d](int at, unsigned value, int bytes) {
    for (int i = 0; i < bytes; ++i) d[at + i] = static_cast<unsigned char>(value >> (8 * i));
  };
  put(2, 1, 2);
  put(4, 3, 2);
  const int sides[3] = {16, 32, 48};
  for (int i = 0; i < 3; ++i) {
    const int s = sides[i], at = 6 + 14 * i;
    d[at] = static_cast<unsigned char>(s);
    d[at + 1] = static_cast<unsigned char>(s);
    d[at + 2] = 16;
    put(at + 4, 1, 2);
    put(at + 6, 4, 2);
    put(at + 8, 40 + 64 + ((s * 4 + 31) / 32 * 4 + (s + 31) / 32 * 4) * s, 4);
    put(at + 12, 10 * Group + i + 1, 2);
  }
  return d;
}

#define ICON_GROUP(g)                                  \
  constexpr auto kIcon##g##_16 = IconPicture<16, g>(); \
  constexpr auto kIcon##g##_32 = IconPicture<32, g>(); \
  constexpr auto kIcon##g##_48 = IconPicture<48, g>(); \
  constexpr auto kGroup##g = IconGroup<g>();
ICON_GROUP(1)
ICON_GROUP(2)
ICON_GROUP(3)
ICON_GROUP(4)
#undef ICON_GROUP

const PF_RESOURCE_ENTRY kResources[] = {
    {RT_BITMAP, MAKEINTRESOURCE(1000), kStrip1000, sizeof kStrip1000},
    {RT_BITMAP, MAKEINTRESOURCE(1004), kStrip1004, sizeof kStrip1004},
    {RT_BITMAP, MAKEINTRESOURCE(2000), kStrip2000, sizeof kStrip2000},
    {RT_BITMAP, MAKEINTRESOURCE(2002), kStrip2002, sizeof kStrip2002},
    {RT_BITMAP, MAKEINTRESOURCE(2004), kStrip2004, sizeof kStrip2004},
#define ICON_ENTRIES(g)                                                                   \
  {RT_ICON, MAKEINTRESOURCE(10 * g + 1), kIcon##g##_16.data(), sizeof kIcon##g##_16},     \
      {RT_ICON, MAKEINTRESOURCE(10 * g + 2), kIcon##g##_32.data(), sizeof kIcon##g##_32}, \
      {RT_ICON, MAKEINTRESOURCE(10 * g + 3), kIcon##g##_48.data(), sizeof kIcon##g##_48}, \
      {RT_GROUP_ICON, MAKEINTRESOURCE(g), kGroup##g.data(), sizeof kGroup##g},
    ICON_ENTRIES(1) ICON_ENTRIES(2) ICON_ENTRIES(3) ICON_ENTRIES(4)
#undef ICON_ENTRIES
};
PF_RESOURCE_TABLE(kResources);

// An entry of the layer's COMCTL32 module (null while the common controls are missing).
FARPROC CommonControl(const char* name) {
  HMODULE comctl = LoadLibraryA("COMCTL32.DLL");
  return comctl ? GetProcAddress(comctl, name) : nullptr;
}

// This library's own handle.
HINSTANCE Self() { return LoadLibraryA("appcore"); }

}  // namespace

PF_EXTERN_C PF_API HIMAGELIST kqImage_CreateImageList(int n) {
  using LoadImageList = HIMAGELIST (*)(HINSTANCE, LPCSTR, int, int, COLORREF, UINT, UINT);
  auto load = reinterpret_cast<LoadImageList>(CommonControl("ImageList_LoadImageA"));
  if (load == nullptr) return nullptr;
  return load(Self(), MAKEINTRESOURCE(n + 1000), kSide, 1, RGB(0xC0, 0xC0, 0xC0), IMAGE_BITMAP, 0);
}

PF_EXTERN_C PF_API HBITMAP kqImage_CreateMappedBitmap(int n, DWORD flags, struct _COLORMAP* map,
                                                      int mapCount, int* pictures) {
  using CreateMapped = HBITMAP (*)(HINSTANCE, INT_PTR, UINT, struct _COLORMAP*, int);
  auto create = reinterpret_cast<CreateMapped>(CommonControl("CreateMappedBitmap"));
  if (create == nullptr) return nullptr;
  HBITMAP bitmap = create(Self(), n + 1000, flags, map, mapCount);
  if (bitmap != nullptr && pictures != nullptr) {
    BITMAP bm{};
    *pictures =
        GetObjectA(bitmap, sizeof bm, &bm) && bm.bmHeight > 0 ? bm.bmWidth / bm.bmHeight : 0;
  }
  return bitmap;
}
