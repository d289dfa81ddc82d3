// System parameters, state drawing and icon objects.
#include <windows.h>

#include <cstring>
#include <map>
#include <mutex>
#include <vector>

namespace {

// ---- system parameters ----------------------------------------------------------------------

std::mutex g_paramLock;
UINT g_wheelLines = 3;

void MenuFont(LOGFONTA* lf) {
  std::memset(lf, 0, sizeof *lf);
  lf->lfHeight = -12;
  lf->lfWeight = 400;
  lf->lfCharSet = 128;  // SHIFTJIS_CHARSET
  static const char kFace[] = "ＭＳ Ｐゴシック";
  std::memcpy(lf->lfFaceName, kFace, sizeof kFace < LF_FACESIZE ? sizeof kFace : LF_FACESIZE - 1);
}

// ---- icons ----------------------------------------------------------------------------------

struct Icon {
  int width = 0, height = 0, planes = 1, bits = 1;
  bool stock = false;
  std::vector<BYTE> andBits, xorBits;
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

size_t RowBytes(int width, int bits) { return ((static_cast<size_t>(width) * bits + 15) / 16) * 2; }

// ---- state drawing --------------------------------------------------------------------------

void DrawTextAt(HDC hdc, LPCSTR text, int len, int x, int y, int cx, int cy, bool prefix) {
  RECT r = {x, y, x + cx, y + cy};
  DrawTextA(hdc, text, len, &r, DT_SINGLELINE | (prefix ? 0 : DT_NOPREFIX));
}

}  // namespace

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
      if (m == nullptr || m->cbSize != sizeof(NONCLIENTMETRICSA)) break;
      std::memset(m, 0, sizeof *m);
      m->cbSize = sizeof *m;
      m->iBorderWidth = 1;
      m->iScrollWidth = GetSystemMetrics(SM_CXVSCROLL);
      m->iScrollHeight = GetSystemMetrics(SM_CYHSCROLL);
      m->iCaptionWidth = GetSystemMetrics(SM_CYCAPTION) - 1;
      m->iCaptionHeight = GetSystemMetrics(SM_CYCAPTION) - 1;
      MenuFont(&m->lfCaptionFont);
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
  UINT type = uFlags & 0x000F;
  bool disabled = (uFlags & DSS_DISABLED) != 0;
  if (type == DST_TEXT || type == DST_PREFIXTEXT) {
    LPCSTR text = reinterpret_cast<LPCSTR>(lData);
    if (text == nullptr) return FALSE;
    int len = wData != 0 ? static_cast<int>(wData) : static_cast<int>(std::strlen(text));
    bool prefix = type == DST_PREFIXTEXT;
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
    int mode = SetBkMode(hdc, TRANSPARENT);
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
      for (int pass = 0; pass < 2; ++pass) {
        int d = pass == 0 ? 1 : 0;
        for (int j = 0; j < cy; ++j) {
          for (int i = 0; i < cx; ++i) {
            COLORREF c = GetPixel(mem, i, j);
            if (c == CLR_INVALID || (c & 0xFFFFFF) == 0xFFFFFF) continue;
            SetPixel(hdc, x + i + d, y + j + d, colours[pass]);
          }
        }
      }
    }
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
  size_t andSize = RowBytes(nWidth, 1) * nHeight;
  size_t xorSize = RowBytes(nWidth, cBitsPixel) * cPlanes * nHeight;
  icon.andBits.assign(lpbANDbits, lpbANDbits + andSize);
  icon.xorBits.assign(lpbXORbits, lpbXORbits + xorSize);
  return AddIcon(std::move(icon));
}

extern "C" HICON LoadIconA(HINSTANCE hInstance, LPCSTR name) {
  if (hInstance == nullptr) {
    uintptr_t id = reinterpret_cast<uintptr_t>(name);
    if (id < 32512 || id > 32517) {
      SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
      return nullptr;
    }
    static std::once_flag once;
    static HICON standard[6];
    std::call_once(once, [] {
      for (HICON& h : standard) {
        Icon icon;
        icon.width = icon.height = 32;
        icon.bits = 4;
        icon.stock = true;
        h = AddIcon(std::move(icon));
      }
    });
    return standard[id - 32512];
  }
  HRSRC res = FindResourceA(hInstance, name, RT_GROUP_ICON);
  if (res == nullptr) return nullptr;
  const BYTE* dir = static_cast<const BYTE*>(LockResource(LoadResource(hInstance, res)));
  DWORD size = SizeofResource(hInstance, res);
  Icon icon;
  icon.width = icon.height = 32;
  icon.bits = 4;
  // GRPICONDIR: reserved, type, count (16 bits each), then 14-byte entries: width, height,
  // colour count, reserved, planes, bit count, bytes in resource, id.
  if (dir != nullptr && size >= 6 + 14 && (dir[4] | (dir[5] << 8)) > 0) {
    const BYTE* e = dir + 6;
    icon.width = e[0] != 0 ? e[0] : 256;
    icon.height = e[1] != 0 ? e[1] : 256;
    int bits = e[6] | (e[7] << 8);
    if (bits != 0) icon.bits = bits;
  }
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

extern "C" BOOL PfGetIconSize(HICON hIcon, int* width, int* height, int* bitCount) {
  std::lock_guard<std::mutex> lock(g_iconLock);
  auto it = Icons().find(reinterpret_cast<uintptr_t>(hIcon));
  if (it == Icons().end()) return FALSE;
  if (width) *width = it->second.width;
  if (height) *height = it->second.height;
  if (bitCount) *bitCount = it->second.bits;
  return TRUE;
}
