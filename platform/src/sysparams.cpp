// System parameters, state drawing and icon objects.
#include <windows.h>

#include <cstring>
#include <map>
#include <mutex>
#include <vector>

namespace {

// ---- system parameters ----------------------------------------------------------------------

std::mutex g_paramLock;
// Guarded by g_paramLock. It stays at 3 until SPI_SETWHEELSCROLLLINES replaces it, and it lives
// only in this process's memory.
UINT g_wheelLines = 3;

// Clears the whole structure first, so a caller that wants another weight or height has to set it
// after this call, as the caption font does.
void MenuFont(LOGFONTA* lf) {
  std::memset(lf, 0, sizeof *lf);
  // A negative height asks for a character height of 12 units, without the internal leading that a
  // positive value would include.
  lf->lfHeight = -12;
  lf->lfWeight = 400;
  lf->lfCharSet = 128;  // SHIFTJIS_CHARSET
  static const char kFace[] = "ＭＳ Ｐゴシック";
  // A name shorter than LF_FACESIZE is copied with its terminator. A longer one is cut to
  // LF_FACESIZE - 1 bytes, and the memset above supplies the final zero.
  std::memcpy(lf->lfFaceName, kFace, sizeof kFace < LF_FACESIZE ? sizeof kFace : LF_FACESIZE - 1);
}

// ---- icons ----------------------------------------------------------------------------------

struct Icon {
  int width = 0, height = 0, planes = 1, bits = 1;
  // DestroyIcon reports success for a stock icon but keeps its entry, so the shared handle stays
  // valid.
  bool stock = false;
  // The caller's rows as passed to CreateIcon, which is the only place that fills them. Expand
  // turns them into mask and colour, and drawing reads only those two.
  std::vector<BYTE> andBits, xorBits;
  // What is drawn: per pixel, top row first, the AND bit (1 = keep the background) and the
  // XOR colour as a 32-bit DIB pixel (blue, green, red, 0).
  std::vector<uint8_t> mask;
  // Has the same length and indexing as mask. Both are empty for an icon loaded from a resource,
  // and DrawIconEx and GetIconInfo test for that before using the pixels.
  std::vector<uint32_t> colour;
};

// Guards the table and g_nextIcon. The mutex is not recursive, so code that holds it must not call
// AddIcon or CopyOf.
std::mutex g_iconLock;
// Call with g_iconLock held, and do not keep a reference to an entry after releasing it, since
// DestroyIcon may erase the entry.
std::map<uintptr_t, Icon>& Icons() {
  static std::map<uintptr_t, Icon> icons;
  return icons;
}
// Handles are plain table keys, not pointers to anything. The counter is raised before use, so the
// first handle is 0x60000004, and a destroyed icon's number is not handed out again.
uintptr_t g_nextIcon = 0x60000000;

HICON AddIcon(Icon icon) {
  std::lock_guard<std::mutex> lock(g_iconLock);
  g_nextIcon += 4;
  Icons()[g_nextIcon] = std::move(icon);
  return reinterpret_cast<HICON>(g_nextIcon);
}

// Rounds the row up to whole 16-bit words. A 17-pixel row at 1 bit gives (17 + 15) / 16 = 2 words,
// or 4 bytes; 5 pixels at 24 bits give 135 / 16 = 8 words, or 16 bytes. The cast widens the
// product before it is multiplied.
size_t RowBytes(int width, int bits) { return ((static_cast<size_t>(width) * bits + 15) / 16) * 2; }

// Blue goes in the lowest byte, the reverse of a COLORREF, so the two must not be mixed. Bgr(0,
// 64, 192) is 0x0040C0. Components must already lie in 0 to 255, as nothing is masked here.
uint32_t Bgr(int r, int g, int b) { return uint32_t(b) | uint32_t(g) << 8 | uint32_t(r) << 16; }

// The drawn form of icon bits given as device-dependent rows (WORD-aligned, top row first).
void Expand(Icon& icon) {
  // Indexed by the 4-bit pixel value, so the order matters: 1 is dark red and 4 is dark blue.
  static const uint32_t kVga[16] = {
      Bgr(0, 0, 0),       Bgr(128, 0, 0),   Bgr(0, 128, 0),   Bgr(128, 128, 0),
      Bgr(0, 0, 128),     Bgr(128, 0, 128), Bgr(0, 128, 128), Bgr(192, 192, 192),
      Bgr(128, 128, 128), Bgr(255, 0, 0),   Bgr(0, 255, 0),   Bgr(255, 255, 0),
      Bgr(0, 0, 255),     Bgr(255, 0, 255), Bgr(0, 255, 255), Bgr(255, 255, 255)};
  size_t w = size_t(icon.width), h = size_t(icon.height);
  icon.mask.assign(w * h, 0);
  icon.colour.assign(w * h, 0);
  // The two row lengths differ whenever the image has more than one bit per pixel, so each set of
  // rows needs its own stride.
  size_t andRow = RowBytes(icon.width, 1), xorRow = RowBytes(icon.width, icon.bits);
  for (size_t y = 0; y < h; ++y) {
    const BYTE* a = icon.andBits.data() + y * andRow;
    const BYTE* c = icon.xorBits.data() + y * xorRow;
    for (size_t x = 0; x < w; ++x) {
      // The leftmost pixel is the highest bit. For x = 10 this reads byte 1 and shifts by 5.
      icon.mask[y * w + x] = (a[x >> 3] >> (7 - (x & 7))) & 1;
      uint32_t v = 0;
      switch (icon.bits) {
        case 1: v = ((c[x >> 3] >> (7 - (x & 7))) & 1) ? 0xFFFFFF : 0; break;
        // Two pixels share a byte, with the even x in the high half.
        case 4: v = kVga[(x & 1) ? (c[x >> 1] & 0x0F) : (c[x >> 1] >> 4)]; break;
        case 16: {
          unsigned p = c[2 * x] | (c[2 * x + 1] << 8);  // 5-5-5
          // Stretches 0..31 to 0..255 so that full intensity stays full: 31 becomes 255 and 16
          // becomes 131.
          v = Bgr(((p >> 10) & 31) * 255 / 31, ((p >> 5) & 31) * 255 / 31, (p & 31) * 255 / 31);
          break;
        }
        case 24: v = Bgr(c[3 * x + 2], c[3 * x + 1], c[3 * x]); break;
        // The fourth byte is dropped, so any alpha in it has no effect on drawing.
        case 32: v = Bgr(c[4 * x + 2], c[4 * x + 1], c[4 * x]); break;
        default: break;  // other depths draw black where the mask is 0
      }
      icon.colour[y * w + x] = v;
    }
  }
}

// ---- the standard icons, drawn here ---------------------------------------------------------

// 5 x 7 glyphs of the standard icons' signs, one string per row.
const char* const kQuestion[7] = {".###.", "#...#", "....#", "...#.", "..#..", ".....", "..#.."};
const char* const kBang[7] = {"..#..", "..#..", "..#..", "..#..", "..#..", ".....", "..#.."};
const char* const kInfo[7] = {"..#..", ".....", ".##..", "..#..", "..#..", "..#..", ".###."};

// A 32 x 32 drawing surface that starts fully transparent: mask 1 with colour 0 leaves the
// background as it is. Pixels become opaque only through Set, and later shapes overwrite earlier
// ones.
struct Canvas {
  Icon icon;
  Canvas() {
    icon.width = icon.height = 32;
    icon.bits = 32;
    icon.stock = true;
    icon.mask.assign(32 * 32, 1);
    icon.colour.assign(32 * 32, 0);
  }
  // Clips to the canvas, so the shapes need no bounds checks of their own. Clearing the mask makes
  // the AND step blacken the background, and the XOR step then yields exactly c.
  void Set(int x, int y, uint32_t c) {
    if (x < 0 || y < 0 || x >= 32 || y >= 32) return;
    icon.mask[size_t(y) * 32 + x] = 0;
    icon.colour[size_t(y) * 32 + x] = c;
  }
  // A disc of radius r around the icon's centre with a one-pixel border.
  void Disc(double r, uint32_t fill, uint32_t border) {
    for (int y = 0; y < 32; ++y)
      for (int x = 0; x < 32; ++x) {
        // Measures from pixel centres to (16, 16), which lies between pixels 15 and 16, so the
        // disc is symmetric. With r = 15 on row 15, x = 0 is outside (240.5 > 225), x = 1 is
        // border (210.5) and x = 2 is fill (182.5 < 196).
        double dx = x + 0.5 - 16, dy = y + 0.5 - 16, d2 = dx * dx + dy * dy;
        if (d2 <= r * r) Set(x, y, d2 >= (r - 1) * (r - 1) ? border : fill);
      }
  }
  // A glyph scaled by `k` with its top-left at (x0, y0).
  void Glyph(const char* const rows[7], int x0, int y0, int k, uint32_t c) {
    // Each '#' becomes a k x k block and other characters leave the canvas untouched. With k = 2
    // the sign is 10 x 14 pixels, so one placed at (11, 9) covers columns 11 to 20 and rows 9 to
    // 22.
    for (int gy = 0; gy < 7; ++gy)
      for (int gx = 0; gx < 5; ++gx)
        if (rows[gy][gx] == '#')
          for (int j = 0; j < k; ++j)
            for (int i = 0; i < k; ++i) Set(x0 + gx * k + i, y0 + gy * k + j, c);
  }
};

// `which` is the icon's resource number minus 32512, as LoadIconA passes it. Values 0 and 5 both
// reach the default case.
Icon StandardIcon(int which) {
  const uint32_t white = Bgr(255, 255, 255), black = 0, blue = Bgr(0, 64, 192);
  Canvas cv;
  switch (which) {
    case 1: {  // IDI_HAND: a red circle with a white X
      cv.Disc(15, Bgr(220, 30, 30), Bgr(128, 0, 0));
      // Two mirrored diagonals, each three pixels wide. Row 9 sets columns 8 to 10 and 21 to 23.
      for (int t = 9; t <= 22; ++t)
        for (int d = -1; d <= 1; ++d) {
          cv.Set(t + d, t, white);
          cv.Set(31 - t + d, t, white);
        }
      break;
    }
    case 2: {  // IDI_QUESTION: a white speech bubble with a blue "?"
      cv.Disc(13, white, Bgr(96, 96, 96));
      // The bubble's tail, drawn after the disc so that it opens the lower border. It narrows from
      // columns 8 to 12 on row 27 to column 8 alone on row 31, and the last pixel of each row is
      // the border.
      for (int j = 0; j < 5; ++j)
        for (int i = 0; i <= 4 - j; ++i) cv.Set(8 + i, 27 + j, j == 4 - i ? Bgr(96, 96, 96) : white);
      cv.Glyph(kQuestion, 11, 9, 2, blue);
      break;
    }
    case 3: {  // IDI_EXCLAMATION: a yellow triangle with a black "!"
      for (int y = 2; y < 30; ++y) {
        // The triangle widens by one pixel on each side every two rows: half is 1 at y = 2
        // (columns 15 and 16) and 14 at y = 29 (columns 2 to 29).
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
  // A member of a local object is not moved implicitly on return, so without the explicit move the
  // pixel vectors would be copied.
  return std::move(cv.icon);
}

// Copies the whole icon under the lock, so callers can run slow GDI calls without holding it and a
// concurrent DestroyIcon cannot free the pixels in use. An unknown handle leaves `out` unchanged.
bool CopyOf(HICON h, Icon& out) {
  std::lock_guard<std::mutex> lock(g_iconLock);
  auto it = Icons().find(reinterpret_cast<uintptr_t>(h));
  if (it == Icons().end()) return false;
  out = it->second;
  return true;
}

// Draws a 32-bit top-down image of w x h pixels stretched to (x, y, cx, cy).
void DrawPixels(HDC hdc, int x, int y, int cx, int cy, int w, int h, const uint32_t* px, DWORD rop) {
  BITMAPINFO bmi{};
  bmi.bmiHeader.biSize = sizeof bmi.bmiHeader;
  bmi.bmiHeader.biWidth = w;
  // A negative height marks the rows as top-down, matching the order of mask and colour. A
  // positive one would draw the icon upside down.
  bmi.bmiHeader.biHeight = -h;
  bmi.bmiHeader.biPlanes = 1;
  bmi.bmiHeader.biBitCount = 32;
  bmi.bmiHeader.biCompression = BI_RGB;
  StretchDIBits(hdc, x, y, cx, cy, 0, 0, w, h, px, &bmi, DIB_RGB_COLORS, rop);
}

// Draws in two passes: AND with the mask, then XOR with the colour. Mask 0 blackens the
// destination so the XOR leaves the colour itself; mask 1 with colour 0 keeps the background, and
// mask 1 with white inverts it. When only one flag is set, that image is copied plainly.
void DrawIconPixels(HDC hdc, int x, int y, int cx, int cy, const Icon& icon, UINT flags) {
  // When shrinking, this mode drops surplus rows and columns instead of combining them. Mask and
  // colour therefore lose the same pixels and still line up.
  int old = SetStretchBltMode(hdc, COLORONCOLOR);
  if (flags & DI_MASK) {
    std::vector<uint32_t> m(icon.mask.size());
    for (size_t i = 0; i < m.size(); ++i) m[i] = icon.mask[i] ? 0xFFFFFF : 0;
    DrawPixels(hdc, x, y, cx, cy, icon.width, icon.height, m.data(), (flags & DI_IMAGE) ? SRCAND : SRCCOPY);
  }
  if (flags & DI_IMAGE)
    DrawPixels(hdc, x, y, cx, cy, icon.width, icon.height, icon.colour.data(),
               (flags & DI_MASK) ? SRCINVERT : SRCCOPY);
  // Zero means the mode could not be set, so there is nothing to restore.
  if (old) SetStretchBltMode(hdc, old);
}

// ---- state drawing --------------------------------------------------------------------------

void DrawTextAt(HDC hdc, LPCSTR text, int len, int x, int y, int cx, int cy, bool prefix) {
  // The rectangle clips as well as places the text. Without DT_NOPREFIX, an ampersand is taken as
  // a mark to underline the next character.
  RECT r = {x, y, x + cx, y + cy};
  DrawTextA(hdc, text, len, &r, DT_SINGLELINE | (prefix ? 0 : DT_NOPREFIX));
}

}  // namespace

// Handles three actions. Any other action, a null pointer where a result is wanted, or a wrong
// structure size leaves the switch and ends in ERROR_INVALID_PARAMETER. The fourth argument is
// ignored.
extern "C" BOOL SystemParametersInfoA(UINT uiAction, UINT uiParam, PVOID pvParam, UINT) {
  switch (uiAction) {
    case SPI_GETWHEELSCROLLLINES: {
      if (pvParam == nullptr) break;
      std::lock_guard<std::mutex> lock(g_paramLock);
      *static_cast<UINT*>(pvParam) = g_wheelLines;
      return TRUE;
    }
    case SPI_SETWHEELSCROLLLINES: {
      std::lock_guard<std::mutex> lock(g_paramLock);
      g_wheelLines = uiParam;
      return TRUE;
    }
    case SPI_GETNONCLIENTMETRICS: {
      auto* m = static_cast<NONCLIENTMETRICSA*>(pvParam);
      // The caller must set cbSize beforehand, and only an exact match is accepted. This keeps the
      // memset below from writing past a smaller structure.
      if (m == nullptr || m->cbSize != sizeof(NONCLIENTMETRICSA)) break;
      std::memset(m, 0, sizeof *m);
      m->cbSize = sizeof *m;
      m->iBorderWidth = 1;
      m->iScrollWidth = GetSystemMetrics(SM_CXVSCROLL);
      m->iScrollHeight = GetSystemMetrics(SM_CYHSCROLL);
      m->iCaptionWidth = GetSystemMetrics(SM_CYCAPTION) - 1;
      m->iCaptionHeight = GetSystemMetrics(SM_CYCAPTION) - 1;
      MenuFont(&m->lfCaptionFont);
      // Has to follow MenuFont, which resets the weight to 400.
      m->lfCaptionFont.lfWeight = 700;
      m->iSmCaptionWidth = 12;
      m->iSmCaptionHeight = 14;
      MenuFont(&m->lfSmCaptionFont);
      m->iMenuWidth = GetSystemMetrics(SM_CYMENU) - 1;
      m->iMenuHeight = GetSystemMetrics(SM_CYMENU) - 1;
      MenuFont(&m->lfMenuFont);
      MenuFont(&m->lfStatusFont);
      MenuFont(&m->lfMessageFont);
      return TRUE;
    }
    default:
      break;
  }
  SetLastError(ERROR_INVALID_PARAMETER);
  return FALSE;
}

extern "C" BOOL DrawStateA(HDC hdc, HBRUSH, DRAWSTATEPROC proc, LPARAM lData, WPARAM wData, int x,
                           int y, int cx, int cy, UINT uFlags) {
  if (hdc == nullptr) return FALSE;
  // The low four bits select the kind of object, and the state flags lie above them.
  UINT type = uFlags & 0x000F;
  bool disabled = (uFlags & DSS_DISABLED) != 0;
  if (type == DST_TEXT || type == DST_PREFIXTEXT) {
    LPCSTR text = reinterpret_cast<LPCSTR>(lData);
    if (text == nullptr) return FALSE;
    // A zero length means the text is null-terminated and is measured here.
    int len = wData != 0 ? static_cast<int>(wData) : static_cast<int>(std::strlen(text));
    bool prefix = type == DST_PREFIXTEXT;
    // A zero width or height means the natural size. Each is filled in separately, so a caller may
    // fix one and leave the other to be measured.
    if (cx == 0 || cy == 0) {
      RECT m = {0, 0, 0, 0};
      DrawTextA(hdc, text, len, &m, DT_SINGLELINE | DT_CALCRECT | (prefix ? 0 : DT_NOPREFIX));
      if (cx == 0) cx = m.right - m.left;
      if (cy == 0) cy = m.bottom - m.top;
    }
    if (!disabled) {
      DrawTextAt(hdc, text, len, x, y, cx, cy, prefix);
      return TRUE;
    }
    COLORREF old = SetTextColor(hdc, GetSysColor(COLOR_3DHILIGHT));
    // With an opaque background, the shadow text drawn second would paint over the highlight
    // beneath it.
    int mode = SetBkMode(hdc, TRANSPARENT);
    // The highlight goes down and right by one pixel and must come first, so that the shadow text
    // lies on top where the two overlap.
    DrawTextAt(hdc, text, len, x + 1, y + 1, cx, cy, prefix);
    SetTextColor(hdc, GetSysColor(COLOR_3DSHADOW));
    DrawTextAt(hdc, text, len, x, y, cx, cy, prefix);
    SetTextColor(hdc, old);
    SetBkMode(hdc, mode);
    return TRUE;
  }
  if (type == DST_BITMAP) {
    HBITMAP bm = reinterpret_cast<HBITMAP>(lData);
    BITMAP info;
    if (bm == nullptr || GetObjectA(bm, sizeof info, &info) == 0) return FALSE;
    if (cx == 0) cx = info.bmWidth;
    if (cy == 0) cy = info.bmHeight;
    HDC mem = CreateCompatibleDC(hdc);
    if (mem == nullptr) return FALSE;
    HGDIOBJ old = SelectObject(mem, bm);
    if (!disabled) {
      BitBlt(hdc, x, y, cx, cy, mem, 0, 0, SRCCOPY);
    } else {
      // Embossed: the shape (everything that is not white) in highlight, offset by one pixel,
      // then in shadow in place.
      const COLORREF colours[2] = {GetSysColor(COLOR_3DHILIGHT), GetSysColor(COLOR_3DSHADOW)};
      // The whole highlight pass finishes before the shadow pass starts. Merging them would let
      // the highlight of one pixel cover the shadow of its neighbour.
      for (int pass = 0; pass < 2; ++pass) {
        int d = pass == 0 ? 1 : 0;
        for (int j = 0; j < cy; ++j) {
          for (int i = 0; i < cx; ++i) {
            COLORREF c = GetPixel(mem, i, j);
            // GetPixel gives CLR_INVALID outside the bitmap, so a cx or cy larger than the image
            // adds no pixels.
            if (c == CLR_INVALID || (c & 0xFFFFFF) == 0xFFFFFF) continue;
            SetPixel(hdc, x + i + d, y + j + d, colours[pass]);
          }
        }
      }
    }
    // The caller's bitmap is taken out of the DC before the DC goes, and it remains the caller's
    // to delete.
    SelectObject(mem, old);
    DeleteDC(mem);
    return TRUE;
  }
  if (type == DST_COMPLEX && proc != nullptr) return proc(hdc, lData, wData, cx, cy);
  SetLastError(ERROR_INVALID_PARAMETER);
  return FALSE;
}

extern "C" HICON CreateIcon(HINSTANCE, int nWidth, int nHeight, BYTE cPlanes, BYTE cBitsPixel,
                            const BYTE* lpbANDbits, const BYTE* lpbXORbits) {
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
  // The caller's buffers must hold at least this many bytes, because their length cannot be
  // checked. A 32 x 32 mask takes 4 * 32 = 128 bytes. The data is copied, so the buffers may be
  // freed afterwards.
  size_t andSize = RowBytes(nWidth, 1) * nHeight;
  size_t xorSize = RowBytes(nWidth, cBitsPixel) * cPlanes * nHeight;
  icon.andBits.assign(lpbANDbits, lpbANDbits + andSize);
  icon.xorBits.assign(lpbXORbits, lpbXORbits + xorSize);
  Expand(icon);
  return AddIcon(std::move(icon));
}

extern "C" HICON LoadIconA(HINSTANCE hInstance, LPCSTR name) {
  if (hInstance == nullptr) {
    uintptr_t id = reinterpret_cast<uintptr_t>(name);
    if (id < 32512 || id > 32517) {
      SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
      return nullptr;
    }
    // All six standard icons are built together on the first request, once even with several
    // threads. Later calls return the same handles.
    static std::once_flag once;
    static HICON standard[6];
    std::call_once(once, [] {
      for (int i = 0; i < 6; ++i) standard[i] = AddIcon(StandardIcon(i));
    });
    return standard[id - 32512];
  }
  HRSRC res = FindResourceA(hInstance, name, RT_GROUP_ICON);
  if (res == nullptr) return nullptr;
  const BYTE* dir = static_cast<const BYTE*>(LockResource(LoadResource(hInstance, res)));
  DWORD size = SizeofResource(hInstance, res);
  Icon icon;
  // Used when the directory is missing, too short or has no entries; the icon is still created,
  // with this size and depth.
  icon.width = icon.height = 32;
  icon.bits = 4;
  // GRPICONDIR: reserved, type, count (16 bits each), then 14-byte entries: width, height,
  // colour count, reserved, planes, bit count, bytes in resource, id.
  if (dir != nullptr && size >= 6 + 14 && (dir[4] | (dir[5] << 8)) > 0) {
    const BYTE* e = dir + 6;
    // The size field is one byte, so 0 stands for 256. Only the first directory entry is looked
    // at, even if the group holds several sizes.
    icon.width = e[0] != 0 ? e[0] : 256;
    icon.height = e[1] != 0 ? e[1] : 256;
    int bits = e[6] | (e[7] << 8);
    if (bits != 0) icon.bits = bits;
  }
  // Only size and depth were read, so mask and colour stay empty. Each call adds a new entry,
  // which remains until DestroyIcon.
  return AddIcon(std::move(icon));
}

extern "C" BOOL DestroyIcon(HICON hIcon) {
  std::lock_guard<std::mutex> lock(g_iconLock);
  auto it = Icons().find(reinterpret_cast<uintptr_t>(hIcon));
  if (it == Icons().end()) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (!it->second.stock) Icons().erase(it);
  return TRUE;
}

// Any of the three output pointers may be null. An unknown handle returns FALSE without setting
// the last error.
extern "C" BOOL PfGetIconSize(HICON hIcon, int* width, int* height, int* bitCount) {
  std::lock_guard<std::mutex> lock(g_iconLock);
  auto it = Icons().find(reinterpret_cast<uintptr_t>(hIcon));
  if (it == Icons().end()) return FALSE;
  if (width) *width = it->second.width;
  if (height) *height = it->second.height;
  if (bitCount) *bitCount = it->second.bits;
  return TRUE;
}

extern "C" BOOL DrawIconEx(HDC hdc, int xLeft, int yTop, HICON hIcon, int cxWidth, int cyWidth,
                           UINT, HBRUSH hbrFlickerFreeDraw, UINT diFlags) {
  Icon icon;
  if (hdc == nullptr || !CopyOf(hIcon, icon)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if ((diFlags & DI_NORMAL) == 0 || cxWidth < 0 || cyWidth < 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // A zero size means the system icon size if DI_DEFAULTSIZE is set, and otherwise the icon's own
  // size. Width and height are decided separately.
  if (cxWidth == 0) cxWidth = (diFlags & DI_DEFAULTSIZE) ? GetSystemMetrics(SM_CXICON) : icon.width;
  if (cyWidth == 0) cyWidth = (diFlags & DI_DEFAULTSIZE) ? GetSystemMetrics(SM_CYICON) : icon.height;
  if (icon.mask.empty()) return TRUE;  // an icon resource whose bits are not kept
  if (hbrFlickerFreeDraw == nullptr) {
    DrawIconPixels(hdc, xLeft, yTop, cxWidth, cyWidth, icon, diFlags);
    return TRUE;
  }
  // Drawn off screen over the brush, then copied in one piece.
  HDC mem = CreateCompatibleDC(hdc);
  // Must be made from hdc, not mem: a new memory DC holds a monochrome bitmap, and a bitmap
  // compatible with it would lose the colours.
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
  // The bitmap has to leave the DC before DeleteObject, which cannot delete one that is still
  // selected.
  SelectObject(mem, old);
  DeleteObject(bm);
  DeleteDC(mem);
  return TRUE;
}

extern "C" BOOL DrawIcon(HDC hDC, int X, int Y, HICON hIcon) {
  // Zero sizes without DI_DEFAULTSIZE draw the icon at its own dimensions.
  return DrawIconEx(hDC, X, Y, hIcon, 0, 0, 0, nullptr, DI_NORMAL);
}

// Builds new bitmaps from the stored pixels on every call, and the caller must delete them. A
// 1-bit icon returns a null hbmColor and a mask of double height.
extern "C" BOOL GetIconInfo(HICON hIcon, PICONINFO piconinfo) {
  Icon icon;
  if (piconinfo == nullptr || !CopyOf(hIcon, icon)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (icon.mask.empty()) {  // not kept: an empty mask and a black image
    icon.mask.assign(size_t(icon.width) * icon.height, 0);
    icon.colour.assign(size_t(icon.width) * icon.height, 0);
  }
  int w = icon.width, h = icon.height;
  bool mono = icon.bits == 1;
  // The mask in WORD-aligned monochrome rows; a monochrome icon has its image below it.
  size_t row = RowBytes(w, 1);
  // Starts at zero, so the loop only has to set bits. A 32 x 32 monochrome icon needs 4 bytes * 64
  // rows = 256 bytes, with the image starting at row 32.
  std::vector<BYTE> maskBits(row * size_t(mono ? 2 * h : h), 0);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      size_t i = size_t(y) * w + x;
      if (icon.mask[i]) maskBits[size_t(y) * row + (x >> 3)] |= BYTE(0x80 >> (x & 7));
      if (mono && icon.colour[i]) maskBits[size_t(y + h) * row + (x >> 3)] |= BYTE(0x80 >> (x & 7));
    }
  piconinfo->fIcon = TRUE;
  piconinfo->xHotspot = DWORD(w / 2);
  piconinfo->yHotspot = DWORD(h / 2);
  piconinfo->hbmMask = CreateBitmap(w, mono ? 2 * h : h, 1, 1, maskBits.data());
  piconinfo->hbmColor = mono ? nullptr : CreateBitmap(w, h, 1, 32, icon.colour.data());
  // Either bitmap may have failed alone, so the one that was made is deleted and a failed call
  // leaks nothing.
  if (piconinfo->hbmMask == nullptr || (!mono && piconinfo->hbmColor == nullptr)) {
    if (piconinfo->hbmMask) DeleteObject(piconinfo->hbmMask);
    if (piconinfo->hbmColor) DeleteObject(piconinfo->hbmColor);
    return FALSE;
  }
  return TRUE;
}

// The reverse of GetIconInfo. Whatever the depth of the bitmaps, the result is stored as 1-bit or
// 32-bit pixels; the caller keeps its bitmaps, and the hotspot and fIcon are not read.
extern "C" HICON CreateIconIndirect(PICONINFO piconinfo) {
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
  // A monochrome mask one row high halves to 0 and is refused here.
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
  // GetDIBits converts from the bitmap's own depth to 32 bits. It returns the number of rows
  // copied, so anything other than h counts as failure.
  auto read = [dc](HBITMAP bm, int w, int h, std::vector<uint32_t>& px) {
    BITMAPINFO bmi{};
    bmi.bmiHeader.biSize = sizeof bmi.bmiHeader;
    bmi.bmiHeader.biWidth = w;
    bmi.bmiHeader.biHeight = -h;
    bmi.bmiHeader.biPlanes = 1;
    bmi.bmiHeader.biBitCount = 32;
    bmi.bmiHeader.biCompression = BI_RGB;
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
    // In the monochrome case the image follows the n mask pixels: a 32 x 64 bitmap has n = 1024,
    // so pixel 0 of the image is maskPx[1024]. Colour pixels lose their top byte to match the
    // stored format.
    icon.colour[i] = mono ? ((maskPx[n + i] & 0xFFFFFF) != 0 ? 0xFFFFFF : 0) : (colourPx[i] & 0xFFFFFF);
  }
  return AddIcon(std::move(icon));
}

extern "C" HICON CopyIcon(HICON hIcon) {
  Icon icon;
  if (!CopyOf(hIcon, icon)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  // A copy of a standard icon belongs to the caller, so DestroyIcon must be able to remove it.
  icon.stock = false;
  return AddIcon(std::move(icon));
}
