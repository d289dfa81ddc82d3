// CopyImage of icons and cursors: the picture and the mask drawn stretched (DrawIconEx with
// DI_IMAGE and DI_MASK) into new bitmaps that make the copy.
#include "windows.h"

// Copies an icon or cursor at a chosen size by drawing its picture and its mask separately through
// one memory DC. The two bitmaps then go to CreateIconIndirect with a rescaled hot spot. A size of
// zero or less takes the source's own, and the original is destroyed only when the copy succeeded
// and LR_COPYDELETEORG asks for it.
PF_EXTERN_C PF_API HANDLE CopyImage(HANDLE h, UINT type, int cx, int cy, UINT flags) try {
  if (type != IMAGE_ICON && type != IMAGE_CURSOR) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  HICON icon = static_cast<HICON>(h);
  int width, height, bits;
  ICONINFO info;
  if (!PfGetIconSize(icon, &width, &height, &bits) || !GetIconInfo(icon, &info)) return nullptr;
  DeleteObject(info.hbmMask);
  if (info.hbmColor) DeleteObject(info.hbmColor);
  if (cx <= 0) cx = width;
  if (cy <= 0) cy = height;
  BITMAPINFO bi{};
  bi.bmiHeader.biSize = sizeof bi.bmiHeader;
  bi.bmiHeader.biWidth = cx;
  bi.bmiHeader.biHeight = -cy;
  bi.bmiHeader.biPlanes = 1;
  bi.bmiHeader.biBitCount = 32;
  void* pixels = nullptr;
  HDC dc = CreateCompatibleDC(nullptr);
  HBITMAP color = CreateDIBSection(dc, &bi, DIB_RGB_COLORS, &pixels, nullptr, 0);
  HBITMAP mask = CreateBitmap(cx, cy, 1, 1, nullptr);
  HICON copy = nullptr;
  if (dc && color && mask) {
    HGDIOBJ old = SelectObject(dc, color);
    DrawIconEx(dc, 0, 0, icon, cx, cy, 0, nullptr, DI_IMAGE);
    SelectObject(dc, mask);
    DrawIconEx(dc, 0, 0, icon, cx, cy, 0, nullptr, DI_MASK);
    SelectObject(dc, old);
    info.fIcon = type == IMAGE_ICON;
    info.hbmColor = color;
    info.hbmMask = mask;
    // The hot spot scales with the picture: at x 8 of a 32 wide cursor copied to 48 it becomes 8 *
    // 48 / 32 = 12. Multiplying in 64 bits keeps the product from overflowing.
    info.xHotspot = static_cast<DWORD>(static_cast<long long>(info.xHotspot) * cx / width);
    info.yHotspot = static_cast<DWORD>(static_cast<long long>(info.yHotspot) * cy / height);
    copy = CreateIconIndirect(&info);
  }
  if (color) DeleteObject(color);
  if (mask) DeleteObject(mask);
  if (dc) DeleteDC(dc);
  if (copy && (flags & LR_COPYDELETEORG)) DestroyIcon(icon);
  return copy;
}
PF_BOUNDARY(nullptr)
