// System parameters and state drawing.
#include <windows.h>

#include "sysparams/sysparams_internal.h"
#include "user/winsys.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <tuple>
#include <vector>

namespace {

// ---- system parameters ----------------------------------------------------------------------

std::mutex g_paramLock;
// Shared by the threads of the process, so it is touched only under g_paramLock. The wheel query
// below answers 3 until a set call replaces it.
UINT g_wheelLines = 3;

void MenuFont(LOGFONTA* lf) {
  std::memset(lf, 0, sizeof *lf);
  // A negative height asks GDI for a character height of 12 units, without the internal leading
  // that a positive cell height would include.
  lf->lfHeight = -12;
  lf->lfWeight = 400;
  lf->lfCharSet = 128;  // SHIFTJIS_CHARSET
  static const char kFace[] = "ＭＳ Ｐゴシック";
  // A name too long for the field is cut to LF_FACESIZE - 1 bytes, and the memset above then
  // supplies its terminator.
  std::memcpy(lf->lfFaceName, kFace, sizeof kFace < LF_FACESIZE ? sizeof kFace : LF_FACESIZE - 1);
}

// ---- state drawing --------------------------------------------------------------------------

void DrawTextAt(HDC hdc, LPCSTR text, int len, int x, int y, int cx, int cy, bool prefix) {
  RECT r = {x, y, x + cx, y + cy};
  // Without DT_NOPREFIX an ampersand is not drawn but underlines the character after it.
  DrawTextA(hdc, text, len, &r, DT_SINGLELINE | (prefix ? 0 : DT_NOPREFIX));
}

}  // namespace

PF_EXTERN_C PF_API BOOL SystemParametersInfoA(UINT uiAction, UINT uiParam, PVOID pvParam,
                                              UINT fWinIni) try {
  // r has no initial value and is read only when DesktopParameter returns true, so that function
  // must set it whenever it claims the action.
  if (BOOL r; pf::sys::DesktopParameter(uiAction, uiParam, pvParam, fWinIni, r)) return r;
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
    case SPI_GETWORKAREA:
      if (pvParam == nullptr) break;
      *static_cast<RECT*>(pvParam) = pf::win::WorkArea();
      return TRUE;
    case SPI_GETNONCLIENTMETRICS: {
      auto* m = static_cast<NONCLIENTMETRICSA*>(pvParam);
      // The size is checked before the memset wipes it, which is also why it is written back
      // afterwards. A null pointer or another size ends in the shared error return at the bottom.
      if (m == nullptr || m->cbSize != sizeof(NONCLIENTMETRICSA)) break;
      std::memset(m, 0, sizeof *m);
      m->cbSize = sizeof *m;
      m->iBorderWidth = 1;
      m->iScrollWidth = GetSystemMetrics(SM_CXVSCROLL);
      m->iScrollHeight = GetSystemMetrics(SM_CYHSCROLL);
      m->iCaptionWidth = GetSystemMetrics(SM_CYCAPTION) - 1;
      m->iCaptionHeight = GetSystemMetrics(SM_CYCAPTION) - 1;
      MenuFont(&m->lfCaptionFont);
      // Has to follow MenuFont, which would put the weight back to 400.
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
PF_BOUNDARY(FALSE)

PF_EXTERN_C PF_API BOOL DrawStateA(HDC hdc, HBRUSH, DRAWSTATEPROC proc, LPARAM lData, WPARAM wData,
                                   int x, int y, int cx, int cy, UINT uFlags) try {
  if (hdc == nullptr) return FALSE;
  UINT type = uFlags & 0x000F;
  bool disabled = (uFlags & DSS_DISABLED) != 0;
  if (type == DST_TEXT || type == DST_PREFIXTEXT) {
    LPCSTR text = reinterpret_cast<LPCSTR>(lData);
    if (text == nullptr) return FALSE;
    int len = wData != 0 ? static_cast<int>(wData) : static_cast<int>(std::strlen(text));
    bool prefix = type == DST_PREFIXTEXT;
    // Only a missing dimension is measured. With cx 0, cy 20 and text that measures 48 by 12, the
    // text gets a rectangle of 48 by 20.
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
    // The second text is drawn over the first, one pixel up and left. An opaque background would
    // wipe out the highlight that has to show around it.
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
      // With x and y both 10, a shape pixel at 4,6 gives highlight at 15,17 in pass 0 and shadow
      // at 14,16 in pass 1. Where the shifted highlight falls on another shape pixel, the later
      // shadow covers it.
      for (int pass = 0; pass < 2; ++pass) {
        int d = pass == 0 ? 1 : 0;
        for (int j = 0; j < cy; ++j) {
          for (int i = 0; i < cx; ++i) {
            COLORREF c = GetPixel(mem, i, j);
            // GetPixel returns CLR_INVALID outside the bitmap, so a cx or cy larger than the image
            // adds nothing. White pixels are skipped too and leave the target as it was.
            if (c == CLR_INVALID || (c & 0xFFFFFF) == 0xFFFFFF) continue;
            SetPixel(hdc, x + i + d, y + j + d, colours[pass]);
          }
        }
      }
    }
    // The bitmap belongs to the caller and can't be selected into another DC while this one holds
    // it, so it is taken out before the DC goes.
    SelectObject(mem, old);
    DeleteDC(mem);
    return TRUE;
  }
  if (type == DST_COMPLEX && proc != nullptr) return proc(hdc, lData, wData, cx, cy);
  SetLastError(ERROR_INVALID_PARAMETER);
  return FALSE;
}
PF_BOUNDARY(FALSE)
