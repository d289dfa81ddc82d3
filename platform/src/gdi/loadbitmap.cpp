// Bitmaps from a module's resources.
#include <cstring>
#include <string>

#include "windows.h"

PF_EXTERN_C PF_API HBITMAP LoadBitmapA(HINSTANCE hInstance, LPCSTR lpBitmapName) {
  HRSRC res = FindResourceA(hInstance, lpBitmapName, RT_BITMAP);
  if (!res) return nullptr;
  const auto* data = static_cast<const BYTE*>(LockResource(LoadResource(hInstance, res)));
  const DWORD size = SizeofResource(hInstance, res);
  // A packed DIB: a 40-byte (or larger) header, the colour table or masks, then the rows.
  BITMAPINFOHEADER h;
  if (!data || size < sizeof h) {
    SetLastError(ERROR_INVALID_DATA);
    return nullptr;
  }
  memcpy(&h, data, sizeof h);
  const int bits = h.biBitCount;
  const bool known = bits == 1 || bits == 4 || bits == 8 || bits == 16 || bits == 24 || bits == 32;
  if (h.biSize < sizeof h || h.biSize > size || !known || h.biWidth <= 0 || h.biHeight == 0 ||
      h.biWidth > 32767 || h.biHeight > 32767 || h.biHeight < -32767 || h.biPlanes != 1 ||
      (h.biCompression != BI_RGB && h.biCompression != BI_BITFIELDS)) {
    SetLastError(ERROR_INVALID_DATA);
    return nullptr;
  }
  uint64_t colours = bits <= 8 ? (h.biClrUsed && h.biClrUsed < (1u << bits) ? h.biClrUsed : 1u << bits) : 0;
  uint64_t table = colours * 4 + (h.biCompression == BI_BITFIELDS && h.biSize == 40 ? 12 : 0);
  const uint64_t height = h.biHeight < 0 ? -static_cast<int64_t>(h.biHeight) : h.biHeight;
  const uint64_t row = ((static_cast<uint64_t>(h.biWidth) * bits + 31) / 32) * 4;
  const uint64_t offset = h.biSize + table;
  if (offset + row * height > size) {
    SetLastError(ERROR_INVALID_DATA);
    return nullptr;
  }
  // The info block for the section: a 40-byte header, then the table or masks as stored.
  std::string info(sizeof h + table, '\0');
  h.biSize = sizeof h;
  memcpy(info.data(), &h, sizeof h);
  memcpy(info.data() + sizeof h, data + (offset - table), table);
  void* pixels = nullptr;
  HBITMAP bmp = CreateDIBSection(nullptr, reinterpret_cast<const BITMAPINFO*>(info.data()),
                                 DIB_RGB_COLORS, &pixels, nullptr, 0);
  if (!bmp || !pixels) return nullptr;
  memcpy(pixels, data + offset, row * height);
  return bmp;
}
