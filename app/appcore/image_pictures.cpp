// The pictures of the application core: strips of 16 x 16 toolbar and menu pictures with 16
// colours (bitmap resources 1000, 1004, 2000, 2002 and 2004, drawn at build time from the Tango
// icons by data/make_strips.py), icon groups 1-4 (16, 32 and 48 pixels, 16 colours, drawn there
// too), and the image lists and mapped bitmaps made from the strips through the common controls.
#include <array>

#include "appcore.h"
#include "image_strips.h"

namespace {

constexpr int kSide = 16;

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

constexpr auto kGroup1 = IconGroup<1>();
constexpr auto kGroup2 = IconGroup<2>();
constexpr auto kGroup3 = IconGroup<3>();
constexpr auto kGroup4 = IconGroup<4>();

const PF_RESOURCE_ENTRY kResources[] = {
    {RT_BITMAP, MAKEINTRESOURCE(1000), kStrip1000, sizeof kStrip1000},
    {RT_BITMAP, MAKEINTRESOURCE(1004), kStrip1004, sizeof kStrip1004},
    {RT_BITMAP, MAKEINTRESOURCE(2000), kStrip2000, sizeof kStrip2000},
    {RT_BITMAP, MAKEINTRESOURCE(2002), kStrip2002, sizeof kStrip2002},
    {RT_BITMAP, MAKEINTRESOURCE(2004), kStrip2004, sizeof kStrip2004},
#define ICON_ENTRIES(g)                                                            \
  {RT_ICON, MAKEINTRESOURCE(10 * g + 1), kIcon##g##_16, sizeof kIcon##g##_16},     \
      {RT_ICON, MAKEINTRESOURCE(10 * g + 2), kIcon##g##_32, sizeof kIcon##g##_32}, \
      {RT_ICON, MAKEINTRESOURCE(10 * g + 3), kIcon##g##_48, sizeof kIcon##g##_48}, \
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
