// Icon objects: icons from module resources, the standard icons, drawing and copying.
#include <windows.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <tuple>
#include <vector>

#include "gdi/dib_format.h"
#include "platform/byteorder.h"
#include "user/icons_internal.h"

using pf::gdi::ReadIndex;
using pf::gdi::WordStride;

namespace {

// ---- icons ----------------------------------------------------------------------------------

struct Icon {
  int width = 0, height = 0, planes = 1, bits = 1;
  bool stock = false;
  bool mono = false;    // black and white only: GetIconInfo gives no colour bitmap
  bool cursor = false;  // a cursor: GetIconInfo gives its hot spot (an icon's is its centre)
  int hotX = 0, hotY = 0;
  std::vector<BYTE> andBits, xorBits;
  // What is drawn: per pixel, top row first, the AND bit (1 = keep the background) and the
  // XOR colour as a 32-bit DIB pixel (blue, green, red, 0).
  std::vector<uint8_t> mask;
  std::vector<uint32_t> colour;
};

std::mutex g_iconLock;
std::map<uintptr_t, Icon>& Icons() {
  static std::map<uintptr_t, Icon> icons;
  return icons;
}
uintptr_t g_nextIcon = 0x60000000;

HICON AddIcon(Icon icon) {
  std::lock_guard<std::mutex> lock(g_iconLock);
  g_nextIcon += 4;
  Icons()[g_nextIcon] = std::move(icon);
  return reinterpret_cast<HICON>(g_nextIcon);
}

uint32_t Bgr(int r, int g, int b) { return uint32_t(b) | uint32_t(g) << 8 | uint32_t(r) << 16; }

// The drawn form of icon bits given as device-dependent rows (WORD-aligned, top row first).
void Expand(Icon& icon) {
  static const uint32_t kVga[16] = {
      Bgr(0, 0, 0),       Bgr(128, 0, 0),   Bgr(0, 128, 0),   Bgr(128, 128, 0),
      Bgr(0, 0, 128),     Bgr(128, 0, 128), Bgr(0, 128, 128), Bgr(192, 192, 192),
      Bgr(128, 128, 128), Bgr(255, 0, 0),   Bgr(0, 255, 0),   Bgr(255, 255, 0),
      Bgr(0, 0, 255),     Bgr(255, 0, 255), Bgr(0, 255, 255), Bgr(255, 255, 255)};
  size_t w = size_t(icon.width), h = size_t(icon.height);
  icon.mono = icon.bits == 1;
  icon.mask.assign(w * h, 0);
  icon.colour.assign(w * h, 0);
  size_t andRow = size_t(WordStride(icon.width, 1));
  size_t xorRow = size_t(WordStride(icon.width, icon.bits));
  for (size_t y = 0; y < h; ++y) {
    const BYTE* a = icon.andBits.data() + y * andRow;
    const BYTE* c = icon.xorBits.data() + y * xorRow;
    for (size_t x = 0; x < w; ++x) {
      icon.mask[y * w + x] = uint8_t(ReadIndex(a, int(x), 1));
      uint32_t v = 0;
      switch (icon.bits) {
        case 1:
          v = ReadIndex(c, int(x), 1) ? 0xFFFFFF : 0;
          break;
        case 4:
          v = kVga[ReadIndex(c, int(x), 4)];
          break;
        case 16: {
          unsigned p = PfReadLE16(c + 2 * x);  // 5-5-5
          v = Bgr(((p >> 10) & 31) * 255 / 31, ((p >> 5) & 31) * 255 / 31, (p & 31) * 255 / 31);
          break;
        }
        case 24:
          v = Bgr(c[3 * x + 2], c[3 * x + 1], c[3 * x]);
          break;
        case 32:
          v = Bgr(c[4 * x + 2], c[4 * x + 1], c[4 * x]);
          break;
        default:
          break;  // other depths draw black where the mask is 0
      }
      icon.colour[y * w + x] = v;
    }
  }
}

// ---- icon images from resource data --------------------------------------------------------

// The largest side an icon image may have.
constexpr int64_t kMaxIconSide = 1024;
constexpr size_t kGroupHeader = 6;  // GRPICONDIR: reserved, type, count (16 bits each)
constexpr size_t kGroupEntry = 14;  // width, height, colours, reserved, planes, bits, size, id

// Decodes one icon image as an RT_ICON resource (or an image of an .ico file) holds it: a
// DIB header whose height counts the colour rows and the mask, the masks and colour table, the
// colour rows (any DIB depth, BI_RGB or BI_BITFIELDS; the alpha byte of 32-bit pixels is not
// used), then the 1-bit AND mask; rows bottom-up, DWORD-aligned. Every part must lie within
// `size`.
bool DecodeIconImage(const BYTE* p, size_t size, Icon& out) {
  pf::gdi::DibFormat f;
  if (!pf::gdi::ReadDib(p, size, DIB_RGB_COLORS, pf::gdi::DibPart::kIcon, f) ||
      f.width > kMaxIconSide || f.height > kMaxIconSide || f.header.biPlanes != 1)
    return false;
  size_t w = size_t(f.width), h = size_t(f.height);
  out = Icon();
  out.width = f.width;
  out.height = f.height;
  out.bits = f.bpp;
  out.mask.assign(w * h, 0);
  out.colour.assign(w * h, 0);
  const std::vector<COLORREF> palette = f.Palette(nullptr);
  const size_t maskStride = size_t(pf::gdi::DibStride(f.width, 1));
  for (size_t row = 0; row < h; ++row) {
    size_t y = h - 1 - row;
    const BYTE* c = f.bits + row * size_t(f.stride);
    const BYTE* a = f.mask + row * maskStride;
    for (size_t x = 0; x < w; ++x) {
      out.mask[y * w + x] = uint8_t(ReadIndex(a, int(x), 1));
      COLORREF v = f.Color(c, int(x), palette);
      out.colour[y * w + x] = Bgr(GetRValue(v), GetGValue(v), GetBValue(v));
    }
  }
  out.mono = f.bpp == 1;
  for (uint32_t v : out.colour) out.mono = out.mono && (v == 0 || v == 0xFFFFFF);
  return true;
}

// The icon's pixels at another size (each target pixel takes the nearest source pixel).
void Resize(Icon& icon, int cx, int cy) {
  if (cx == icon.width && cy == icon.height) return;
  std::vector<uint8_t> mask(size_t(cx) * cy);
  std::vector<uint32_t> colour(size_t(cx) * cy);
  for (int y = 0; y < cy; ++y) {
    size_t sy = size_t(int64_t(y) * icon.height / cy);
    for (int x = 0; x < cx; ++x) {
      size_t sx = size_t(int64_t(x) * icon.width / cx);
      mask[size_t(y) * cx + x] = icon.mask[sy * icon.width + sx];
      colour[size_t(y) * cx + x] = icon.colour[sy * icon.width + sx];
    }
  }
  icon.mask.swap(mask);
  icon.colour.swap(colour);
  icon.width = cx;
  icon.height = cy;
}

// The colour depth an icon is chosen for: the display's (true-colour displays take every
// depth up to 32 bits), one bit with LR_MONOCHROME.
int DisplayIconDepth(UINT flags) {
  if (flags & LR_MONOCHROME) return 1;
  HDC screen = GetDC(nullptr);
  int depth = screen ? GetDeviceCaps(screen, BITSPIXEL) * GetDeviceCaps(screen, PLANES) : 32;
  if (screen) ReleaseDC(nullptr, screen);
  return depth >= 24 || depth <= 0 ? 32 : depth;
}

// The index of the entry of an icon directory (`size` bytes) that fits cx x cy best: the
// closest size (sum of the width and height differences), then the highest colour depth not
// above the display's (else the lowest above it), then the first. -1 for a bad directory.
int PickIconEntry(const BYTE* dir, size_t size, int cx, int cy, UINT flags) {
  if (dir == nullptr || size < kGroupHeader || PfReadLE16(dir) != 0 || PfReadLE16(dir + 2) != 1)
    return -1;
  size_t count = PfReadLE16(dir + 4);
  if (count == 0 || size < kGroupHeader + count * kGroupEntry) return -1;
  int limit = DisplayIconDepth(flags);
  int best = -1;
  int64_t bestSize = 0, bestDepth = 0;
  for (size_t i = 0; i < count; ++i) {
    const BYTE* e = dir + kGroupHeader + i * kGroupEntry;
    int w = e[0] ? e[0] : 256, h = e[1] ? e[1] : 256;
    int64_t depth = int64_t(PfReadLE16(e + 6)) * (PfReadLE16(e + 4) ? PfReadLE16(e + 4) : 1);
    if (PfReadLE16(e + 6) == 0) {  // only the colour count is given
      int64_t n = e[2];
      depth = n == 0 ? 8 : 1;
      while (depth < 8 && (1 << depth) < n) ++depth;
    }
    int64_t sizeScore = std::llabs(int64_t(w) - cx) + std::llabs(int64_t(h) - cy);
    int64_t depthScore = depth <= limit ? limit - depth : 1000 + depth - limit;
    if (best < 0 || sizeScore < bestSize || (sizeScore == bestSize && depthScore < bestDepth)) {
      best = int(i);
      bestSize = sizeScore;
      bestDepth = depthScore;
    }
  }
  return best;
}

// Shared icons of modules: one per module, group resource and size.
std::map<std::tuple<uintptr_t, uintptr_t, int, int>, HICON>& SharedIcons() {
  static std::map<std::tuple<uintptr_t, uintptr_t, int, int>, HICON> shared;
  return shared;
}

// The icon of a module's RT_GROUP_ICON resource at cx x cy (0: the system size with
// LR_DEFAULTSIZE, else the first entry's own size), its picture decoded from the RT_ICON
// resource the directory picks.
HICON LoadIconResource(HINSTANCE module, LPCSTR name, int cx, int cy, UINT flags) {
  HRSRC res = FindResourceA(module, name, RT_GROUP_ICON);
  if (res == nullptr) return nullptr;
  const BYTE* dir = static_cast<const BYTE*>(LockResource(LoadResource(module, res)));
  size_t size = SizeofResource(module, res);
  if (dir == nullptr || size < kGroupHeader + kGroupEntry || PfReadLE16(dir + 4) == 0) {
    SetLastError(ERROR_INVALID_DATA);
    return nullptr;
  }
  if (cx == 0)
    cx = (flags & LR_DEFAULTSIZE) ? GetSystemMetrics(SM_CXICON) : (dir[6] ? dir[6] : 256);
  if (cy == 0)
    cy = (flags & LR_DEFAULTSIZE) ? GetSystemMetrics(SM_CYICON) : (dir[7] ? dir[7] : 256);
  bool shared = (flags & LR_SHARED) != 0;
  auto key = std::make_tuple(reinterpret_cast<uintptr_t>(module), reinterpret_cast<uintptr_t>(res),
                             cx, cy);
  if (shared) {
    std::lock_guard<std::mutex> lock(g_iconLock);
    auto it = SharedIcons().find(key);
    if (it != SharedIcons().end()) return it->second;
  }
  int index = PickIconEntry(dir, size, cx, cy, flags);
  if (index < 0) {
    SetLastError(ERROR_INVALID_DATA);
    return nullptr;
  }
  UINT id = PfReadLE16(dir + kGroupHeader + size_t(index) * kGroupEntry + 12);
  HRSRC image = FindResourceA(module, MAKEINTRESOURCE(id), RT_ICON);
  if (image == nullptr) return nullptr;
  const BYTE* bits = static_cast<const BYTE*>(LockResource(LoadResource(module, image)));
  Icon icon;
  if (!DecodeIconImage(bits, SizeofResource(module, image), icon)) {
    SetLastError(ERROR_INVALID_DATA);
    return nullptr;
  }
  Resize(icon, cx, cy);
  if (!shared) return AddIcon(std::move(icon));
  icon.stock = true;  // kept for the module's other callers: DestroyIcon leaves it
  std::lock_guard<std::mutex> lock(g_iconLock);
  auto it = SharedIcons().find(key);
  if (it != SharedIcons().end()) return it->second;  // another thread was first
  g_nextIcon += 4;
  Icons()[g_nextIcon] = std::move(icon);
  HICON h = reinterpret_cast<HICON>(g_nextIcon);
  SharedIcons()[key] = h;
  return h;
}

// ---- the standard icons, drawn here ---------------------------------------------------------

// 5 x 7 glyphs of the standard icons' signs, one string per row.
const char* const kQuestion[7] = {".###.", "#...#", "....#", "...#.", "..#..", ".....", "..#.."};
const char* const kBang[7] = {"..#..", "..#..", "..#..", "..#..", "..#..", ".....", "..#.."};
const char* const kInfo[7] = {"..#..", ".....", ".##..", "..#..", "..#..", "..#..", ".###."};

struct Canvas {
  Icon icon;
  Canvas() {
    icon.width = icon.height = 32;
    icon.bits = 32;
    icon.stock = true;
    icon.mask.assign(32 * 32, 1);
    icon.colour.assign(32 * 32, 0);
  }
  void Set(int x, int y, uint32_t c) {
    if (x < 0 || y < 0 || x >= 32 || y >= 32) return;
    icon.mask[size_t(y) * 32 + x] = 0;
    icon.colour[size_t(y) * 32 + x] = c;
  }
  // A disc of radius r around the icon's centre with a one-pixel border.
  void Disc(double r, uint32_t fill, uint32_t border) {
    for (int y = 0; y < 32; ++y)
      for (int x = 0; x < 32; ++x) {
        double dx = x + 0.5 - 16, dy = y + 0.5 - 16, d2 = dx * dx + dy * dy;
        if (d2 <= r * r) Set(x, y, d2 >= (r - 1) * (r - 1) ? border : fill);
      }
  }
  // A glyph scaled by `k` with its top-left at (x0, y0).
  void Glyph(const char* const rows[7], int x0, int y0, int k, uint32_t c) {
    for (int gy = 0; gy < 7; ++gy)
      for (int gx = 0; gx < 5; ++gx)
        if (rows[gy][gx] == '#')
          for (int j = 0; j < k; ++j)
            for (int i = 0; i < k; ++i) Set(x0 + gx * k + i, y0 + gy * k + j, c);
  }
};

Icon StandardIcon(int which) {
  const uint32_t white = Bgr(255, 255, 255), black = 0, blue = Bgr(0, 64, 192);
  Canvas cv;
  switch (which) {
    case 1: {  // IDI_HAND: a red circle with a white X
      cv.Disc(15, Bgr(220, 30, 30), Bgr(128, 0, 0));
      for (int t = 9; t <= 22; ++t)
        for (int d = -1; d <= 1; ++d) {
          cv.Set(t + d, t, white);
          cv.Set(31 - t + d, t, white);
        }
      break;
    }
    case 2: {  // IDI_QUESTION: a white speech bubble with a blue "?"
      cv.Disc(13, white, Bgr(96, 96, 96));
      for (int j = 0; j < 5; ++j)
        for (int i = 0; i <= 4 - j; ++i)
          cv.Set(8 + i, 27 + j, j == 4 - i ? Bgr(96, 96, 96) : white);
      cv.Glyph(kQuestion, 11, 9, 2, blue);
      break;
    }
    case 3: {  // IDI_EXCLAMATION: a yellow triangle with a black "!"
      for (int y = 2; y < 30; ++y) {
        int half = (y - 2) / 2 + 1;
        for (int x = 16 - half; x < 16 + half; ++x)
          cv.Set(x, y, (y == 29 || x == 16 - half || x == 15 + half) ? black : Bgr(255, 220, 0));
      }
      cv.Glyph(kBang, 11, 12, 2, black);
      break;
    }
    case 4: {  // IDI_ASTERISK: a white circle with a blue "i"
      cv.Disc(15, white, Bgr(96, 96, 96));
      cv.Glyph(kInfo, 11, 9, 2, blue);
      break;
    }
    default: {  // IDI_APPLICATION, IDI_WINLOGO: a plain window
      for (int y = 3; y < 29; ++y)
        for (int x = 2; x < 30; ++x) {
          bool edge = x == 2 || x == 29 || y == 3 || y == 28;
          cv.Set(x, y, edge ? black : y < 9 ? Bgr(0, 0, 128) : white);
        }
      break;
    }
  }
  return std::move(cv.icon);
}

bool CopyOf(HICON h, Icon& out) {
  std::lock_guard<std::mutex> lock(g_iconLock);
  auto it = Icons().find(reinterpret_cast<uintptr_t>(h));
  if (it == Icons().end()) return false;
  out = it->second;
  return true;
}

// The header of a 32-bit top-down image of w x h pixels.
BITMAPINFO TopDown32(int w, int h) {
  BITMAPINFO bmi{};
  bmi.bmiHeader.biSize = sizeof bmi.bmiHeader;
  bmi.bmiHeader.biWidth = w;
  bmi.bmiHeader.biHeight = -h;
  bmi.bmiHeader.biPlanes = 1;
  bmi.bmiHeader.biBitCount = 32;
  bmi.bmiHeader.biCompression = BI_RGB;
  return bmi;
}

// Draws a 32-bit top-down image of w x h pixels stretched to (x, y, cx, cy).
void DrawPixels(HDC hdc, int x, int y, int cx, int cy, int w, int h, const uint32_t* px,
                DWORD rop) {
  BITMAPINFO bmi = TopDown32(w, h);
  StretchDIBits(hdc, x, y, cx, cy, 0, 0, w, h, px, &bmi, DIB_RGB_COLORS, rop);
}

void DrawIconPixels(HDC hdc, int x, int y, int cx, int cy, const Icon& icon, UINT flags) {
  int old = SetStretchBltMode(hdc, COLORONCOLOR);
  if (flags & DI_MASK) {
    std::vector<uint32_t> m(icon.mask.size());
    for (size_t i = 0; i < m.size(); ++i) m[i] = icon.mask[i] ? 0xFFFFFF : 0;
    DrawPixels(hdc, x, y, cx, cy, icon.width, icon.height, m.data(),
               (flags & DI_IMAGE) ? SRCAND : SRCCOPY);
  }
  if (flags & DI_IMAGE)
    DrawPixels(hdc, x, y, cx, cy, icon.width, icon.height, icon.colour.data(),
               (flags & DI_MASK) ? SRCINVERT : SRCCOPY);
  if (old) SetStretchBltMode(hdc, old);
}

}  // namespace

PF_EXTERN_C PF_API HICON CreateIcon(HINSTANCE, int nWidth, int nHeight, BYTE cPlanes,
                                    BYTE cBitsPixel, const BYTE* lpbANDbits,
                                    const BYTE* lpbXORbits) try {
  if (nWidth <= 0 || nHeight <= 0 || nWidth > 4096 || nHeight > 4096 || lpbANDbits == nullptr ||
      lpbXORbits == nullptr || cPlanes == 0 || cBitsPixel == 0 || cBitsPixel > 32) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  Icon icon;
  icon.width = nWidth;
  icon.height = nHeight;
  icon.planes = cPlanes;
  icon.bits = cBitsPixel;
  size_t andSize = size_t(WordStride(nWidth, 1)) * nHeight;
  size_t xorSize = size_t(WordStride(nWidth, cBitsPixel)) * cPlanes * nHeight;
  icon.andBits.assign(lpbANDbits, lpbANDbits + andSize);
  icon.xorBits.assign(lpbXORbits, lpbXORbits + xorSize);
  Expand(icon);
  return AddIcon(std::move(icon));
}
PF_BOUNDARY(nullptr)

namespace {

// The standard icon IDI_* `name` (shared, never destroyed), or null.
HICON StandardIconHandle(LPCSTR name) {
  uintptr_t id = reinterpret_cast<uintptr_t>(name);
  if (id < 32512 || id > 32517) {
    SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    return nullptr;
  }
  static std::once_flag once;
  static HICON standard[6];
  std::call_once(once, [] {
    for (int i = 0; i < 6; ++i) standard[i] = AddIcon(StandardIcon(i));
  });
  return standard[id - 32512];
}

}  // namespace

// ---- the cursors' side of the table (icons_internal.h) ------------------------------------------
HICON pf::icons::FromPixels(int w, int h, std::vector<uint8_t> mask, std::vector<uint32_t> colour,
                            bool cursor, POINT hot, bool stock) {
  Icon icon;
  icon.width = w;
  icon.height = h;
  icon.bits = 32;
  icon.mask = std::move(mask);
  icon.colour = std::move(colour);
  icon.cursor = cursor;
  icon.hotX = hot.x;
  icon.hotY = hot.y;
  icon.stock = stock;
  return AddIcon(std::move(icon));
}

HICON pf::icons::CursorFromResource(const BYTE* p, size_t size, int cx, int cy, bool stock) {
  Icon icon;
  if (p == nullptr || size < 4 || !DecodeIconImage(p + 4, size - 4, icon)) return nullptr;
  if (cx == 0) cx = icon.width;
  if (cy == 0) cy = icon.height;
  icon.cursor = true;
  icon.hotX = int(int64_t(PfReadLE16(p)) * cx / icon.width);
  icon.hotY = int(int64_t(PfReadLE16(p + 2)) * cy / icon.height);
  icon.stock = stock;
  Resize(icon, cx, cy);
  return AddIcon(std::move(icon));
}

PF_EXTERN_C PF_API HICON LoadIconA(HINSTANCE hInstance, LPCSTR name) try {
  if (hInstance == nullptr) return StandardIconHandle(name);
  return LoadIconResource(hInstance, name, 0, 0, LR_DEFAULTSIZE | LR_SHARED);
}
PF_BOUNDARY(nullptr)

PF_EXTERN_C PF_API HANDLE LoadImageA(HINSTANCE hInst, LPCSTR name, UINT type, int cx, int cy,
                                     UINT fuLoad) try {
  if (type == IMAGE_CURSOR && !(fuLoad & LR_LOADFROMFILE))
    return pf::icons::LoadCursorImage(hInst, name, cx, cy, fuLoad);
  if (type != IMAGE_ICON || (fuLoad & LR_LOADFROMFILE)) {
    SetLastError(ERROR_CALL_NOT_IMPLEMENTED);
    return nullptr;
  }
  if (cx < 0 || cy < 0 || cx > kMaxIconSide || cy > kMaxIconSide || name == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  if (hInst == nullptr) return StandardIconHandle(name);
  return LoadIconResource(hInst, name, cx, cy, fuLoad);
}
PF_BOUNDARY(nullptr)

PF_EXTERN_C PF_API int LookupIconIdFromDirectoryEx(PBYTE presbits, BOOL fIcon, int cxDesired,
                                                   int cyDesired, UINT Flags) try {
  if (presbits == nullptr || !fIcon || cxDesired < 0 || cyDesired < 0) {
    SetLastError(presbits != nullptr && !fIcon ? ERROR_CALL_NOT_IMPLEMENTED
                                               : ERROR_INVALID_PARAMETER);
    return 0;
  }
  if (cxDesired == 0) cxDesired = GetSystemMetrics(SM_CXICON);
  if (cyDesired == 0) cyDesired = GetSystemMetrics(SM_CYICON);
  // The directory carries no size of its own: its count tells how far it reaches.
  size_t size = kGroupHeader + PfReadLE16(presbits + 4) * kGroupEntry;
  int index = PickIconEntry(presbits, size, cxDesired, cyDesired, Flags);
  if (index < 0) {
    SetLastError(ERROR_INVALID_DATA);
    return 0;
  }
  return int(PfReadLE16(presbits + kGroupHeader + size_t(index) * kGroupEntry + 12));
}
PF_BOUNDARY(0)

PF_EXTERN_C PF_API int LookupIconIdFromDirectory(PBYTE presbits, BOOL fIcon) try {
  return LookupIconIdFromDirectoryEx(presbits, fIcon, 0, 0, LR_DEFAULTCOLOR);
}
PF_BOUNDARY(0)

PF_EXTERN_C PF_API HICON CreateIconFromResourceEx(PBYTE presbits, DWORD dwResSize, BOOL fIcon,
                                                  DWORD dwVer, int cxDesired, int cyDesired,
                                                  UINT Flags) try {
  if (!fIcon) {
    SetLastError(ERROR_CALL_NOT_IMPLEMENTED);
    return nullptr;
  }
  if (presbits == nullptr || dwVer < 0x00020000 || dwVer > 0x00030000 || cxDesired < 0 ||
      cyDesired < 0 || cxDesired > kMaxIconSide || cyDesired > kMaxIconSide) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  Icon icon;
  if (!DecodeIconImage(presbits, dwResSize, icon)) {
    SetLastError(ERROR_INVALID_DATA);
    return nullptr;
  }
  bool system = (Flags & LR_DEFAULTSIZE) != 0;
  if (cxDesired == 0) cxDesired = system ? GetSystemMetrics(SM_CXICON) : icon.width;
  if (cyDesired == 0) cyDesired = system ? GetSystemMetrics(SM_CYICON) : icon.height;
  Resize(icon, cxDesired, cyDesired);
  return AddIcon(std::move(icon));
}
PF_BOUNDARY(nullptr)

PF_EXTERN_C PF_API HICON CreateIconFromResource(PBYTE presbits, DWORD dwResSize, BOOL fIcon,
                                                DWORD dwVer) try {
  return CreateIconFromResourceEx(presbits, dwResSize, fIcon, dwVer, 0, 0, LR_DEFAULTSIZE);
}
PF_BOUNDARY(nullptr)

PF_EXTERN_C PF_API BOOL DestroyIcon(HICON hIcon) try {
  std::lock_guard<std::mutex> lock(g_iconLock);
  auto it = Icons().find(reinterpret_cast<uintptr_t>(hIcon));
  if (it == Icons().end()) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (!it->second.stock) Icons().erase(it);
  return TRUE;
}
PF_BOUNDARY(FALSE)

PF_EXTERN_C PF_API BOOL PfGetIconSize(HICON hIcon, int* width, int* height, int* bitCount) try {
  std::lock_guard<std::mutex> lock(g_iconLock);
  auto it = Icons().find(reinterpret_cast<uintptr_t>(hIcon));
  if (it == Icons().end()) return FALSE;
  if (width) *width = it->second.width;
  if (height) *height = it->second.height;
  if (bitCount) *bitCount = it->second.bits;
  return TRUE;
}
PF_BOUNDARY(FALSE)

PF_EXTERN_C PF_API BOOL DrawIconEx(HDC hdc, int xLeft, int yTop, HICON hIcon, int cxWidth,
                                   int cyWidth, UINT, HBRUSH hbrFlickerFreeDraw, UINT diFlags) try {
  Icon icon;
  if (hdc == nullptr || !CopyOf(hIcon, icon)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if ((diFlags & DI_NORMAL) == 0 || cxWidth < 0 || cyWidth < 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (cxWidth == 0) cxWidth = (diFlags & DI_DEFAULTSIZE) ? GetSystemMetrics(SM_CXICON) : icon.width;
  if (cyWidth == 0)
    cyWidth = (diFlags & DI_DEFAULTSIZE) ? GetSystemMetrics(SM_CYICON) : icon.height;
  if (hbrFlickerFreeDraw == nullptr) {
    DrawIconPixels(hdc, xLeft, yTop, cxWidth, cyWidth, icon, diFlags);
    return TRUE;
  }
  // Drawn off screen over the brush, then copied in one piece.
  HDC mem = CreateCompatibleDC(hdc);
  HBITMAP bm = mem ? CreateCompatibleBitmap(hdc, cxWidth, cyWidth) : nullptr;
  if (bm == nullptr) {
    if (mem) DeleteDC(mem);
    return FALSE;
  }
  HGDIOBJ old = SelectObject(mem, bm);
  RECT r = {0, 0, cxWidth, cyWidth};
  FillRect(mem, &r, hbrFlickerFreeDraw);
  DrawIconPixels(mem, 0, 0, cxWidth, cyWidth, icon, diFlags);
  BitBlt(hdc, xLeft, yTop, cxWidth, cyWidth, mem, 0, 0, SRCCOPY);
  SelectObject(mem, old);
  DeleteObject(bm);
  DeleteDC(mem);
  return TRUE;
}
PF_BOUNDARY(FALSE)

PF_EXTERN_C PF_API BOOL DrawIcon(HDC hDC, int X, int Y, HICON hIcon) try {
  return DrawIconEx(hDC, X, Y, hIcon, 0, 0, 0, nullptr, DI_NORMAL);
}
PF_BOUNDARY(FALSE)

PF_EXTERN_C PF_API BOOL GetIconInfo(HICON hIcon, PICONINFO piconinfo) try {
  Icon icon;
  if (piconinfo == nullptr || !CopyOf(hIcon, icon)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  int w = icon.width, h = icon.height;
  bool mono = icon.mono;
  // The mask in WORD-aligned monochrome rows; a monochrome icon has its image below it.
  size_t row = size_t(WordStride(w, 1));
  std::vector<BYTE> maskBits(row * size_t(mono ? 2 * h : h), 0);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      size_t i = size_t(y) * w + x;
      if (icon.mask[i]) pf::gdi::WriteIndex(maskBits.data() + size_t(y) * row, x, 1, 1);
      if (mono && icon.colour[i])
        pf::gdi::WriteIndex(maskBits.data() + size_t(y + h) * row, x, 1, 1);
    }
  piconinfo->fIcon = !icon.cursor;
  piconinfo->xHotspot = DWORD(icon.cursor ? icon.hotX : w / 2);
  piconinfo->yHotspot = DWORD(icon.cursor ? icon.hotY : h / 2);
  piconinfo->hbmMask = CreateBitmap(w, mono ? 2 * h : h, 1, 1, maskBits.data());
  piconinfo->hbmColor = mono ? nullptr : CreateBitmap(w, h, 1, 32, icon.colour.data());
  if (piconinfo->hbmMask == nullptr || (!mono && piconinfo->hbmColor == nullptr)) {
    if (piconinfo->hbmMask) DeleteObject(piconinfo->hbmMask);
    if (piconinfo->hbmColor) DeleteObject(piconinfo->hbmColor);
    return FALSE;
  }
  return TRUE;
}
PF_BOUNDARY(FALSE)

PF_EXTERN_C PF_API HICON CreateIconIndirect(PICONINFO piconinfo) try {
  BITMAP mb{};
  if (piconinfo == nullptr || piconinfo->hbmMask == nullptr ||
      GetObjectA(piconinfo->hbmMask, sizeof mb, &mb) == 0 || mb.bmWidth <= 0 || mb.bmHeight <= 0 ||
      mb.bmWidth > 4096 || mb.bmHeight > 4096) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  bool mono = piconinfo->hbmColor == nullptr;
  Icon icon;
  icon.width = mb.bmWidth;
  icon.height = mono ? mb.bmHeight / 2 : mb.bmHeight;
  icon.bits = mono ? 1 : 32;
  icon.mono = mono;
  icon.cursor = !piconinfo->fIcon;
  icon.hotX = int(piconinfo->xHotspot);
  icon.hotY = int(piconinfo->yHotspot);
  if (icon.height <= 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  BITMAP cb{};
  if (!mono && (GetObjectA(piconinfo->hbmColor, sizeof cb, &cb) == 0 || cb.bmWidth != icon.width ||
                cb.bmHeight != icon.height)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  // Both bitmaps read as 32-bit top-down pixels.
  HDC dc = CreateCompatibleDC(nullptr);
  auto read = [dc](HBITMAP bm, int w, int h, std::vector<uint32_t>& px) {
    BITMAPINFO bmi = TopDown32(w, h);
    px.assign(size_t(w) * h, 0);
    return GetDIBits(dc, bm, 0, UINT(h), px.data(), &bmi, DIB_RGB_COLORS) == h;
  };
  std::vector<uint32_t> maskPx, colourPx;
  bool ok = dc != nullptr && read(piconinfo->hbmMask, mb.bmWidth, mb.bmHeight, maskPx) &&
            (mono || read(piconinfo->hbmColor, icon.width, icon.height, colourPx));
  if (dc) DeleteDC(dc);
  if (!ok) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  size_t n = size_t(icon.width) * icon.height;
  icon.mask.resize(n);
  icon.colour.resize(n);
  for (size_t i = 0; i < n; ++i) {
    icon.mask[i] = (maskPx[i] & 0xFFFFFF) != 0 ? 1 : 0;
    icon.colour[i] =
        mono ? ((maskPx[n + i] & 0xFFFFFF) != 0 ? 0xFFFFFF : 0) : (colourPx[i] & 0xFFFFFF);
  }
  return AddIcon(std::move(icon));
}
PF_BOUNDARY(nullptr)

PF_EXTERN_C PF_API HICON CopyIcon(HICON hIcon) try {
  Icon icon;
  if (!CopyOf(hIcon, icon)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  icon.stock = false;
  return AddIcon(std::move(icon));
}
PF_BOUNDARY(nullptr)
