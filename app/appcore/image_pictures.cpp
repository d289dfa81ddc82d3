// The toolbar and menu pictures of the application core: strips of 16 x 16 pictures with 16
// colours, kept as bitmap resources 1000, 1004, 2000, 2002 and 2004, and the image lists and
// mapped bitmaps made from them through the common controls.
#include <array>

#include "appcore.h"

namespace {

constexpr int kSide = 16;

// A packed DIB of `count` pictures side by side, 4 bits per pixel with the VGA colours: each
// picture a framed square of its own colour on light grey (the mask colour).
template <int Count>
constexpr auto Strip() {
  constexpr int width = kSide * Count;
  constexpr int stride = (width * 4 + 31) / 32 * 4;
  std::array<unsigned char, 40 + 64 + stride * kSide> d{};
  auto put = [&d](int at, unsigned value, int bytes) {
    for (int i = 0; i < bytes; ++i) d[at + i] = static_cast<unsigned char>(value >> (8 * i));
  };
  put(0, 40, 4);
  put(4, width, 4);
  put(8, kSide, 4);
  put(12, 1, 2);
  put(14, 4, 2);
  put(20, stride * kSide, 4);
  const unsigned vga[16] = {0x000000, 0x800000, 0x008000, 0x808000, 0x000080, 0x800080,
                            0x008080, 0xC0C0C0, 0x808080, 0xFF0000, 0x00FF00, 0xFFFF00,
                            0x0000FF, 0xFF00FF, 0x00FFFF, 0xFFFFFF};
  for (int i = 0; i < 16; ++i) put(40 + 4 * i, vga[i], 3);  // blue, green, red
  for (int y = 0; y < kSide; ++y)
    for (int x = 0; x < width; ++x) {
      int px = x % kSide, picture = x / kSide;
      bool frame =
          (px == 2 || px == 13 || y == 2 || y == 13) && px >= 2 && px <= 13 && y >= 2 && y <= 13;
      bool inside = px > 2 && px < 13 && y > 2 && y < 13;
      int colour = frame ? 0 : inside ? 1 + picture % 6 + (picture / 6) % 2 * 8 : 7;
      int at = 104 + y * stride + x / 2;
      d[at] = static_cast<unsigned char>(d[at] | (x % 2 ? colour : colour << 4));
    }
  return d;
}

constexpr auto kStrip1000 = Strip<15>();
constexpr auto kStrip1004 = Strip<12>();
constexpr auto kStrip2000 = Strip<47>();
constexpr auto kStrip2002 = Strip<29>();
constexpr auto kStrip2004 = Strip<20>();

const PF_RESOURCE_ENTRY kResources[] = {
    {RT_BITMAP, MAKEINTRESOURCE(1000), kStrip1000.data(), sizeof kStrip1000},
    {RT_BITMAP, MAKEINTRESOURCE(1004), kStrip1004.data(), sizeof kStrip1004},
    {RT_BITMAP, MAKEINTRESOURCE(2000), kStrip2000.data(), sizeof kStrip2000},
    {RT_BITMAP, MAKEINTRESOURCE(2002), kStrip2002.data(), sizeof kStrip2002},
    {RT_BITMAP, MAKEINTRESOURCE(2004), kStrip2004.data(), sizeof kStrip2004},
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
