// Bitmaps from a module's resources.
#include <cstring>
#include <string>

#include "gdi/dib_format.h"
#include "windows.h"

using namespace pf::gdi;

PF_EXTERN_C PF_API HBITMAP LoadBitmapA(HINSTANCE hInstance, LPCSTR lpBitmapName) try {
  HRSRC res = FindResourceA(hInstance, lpBitmapName, RT_BITMAP);
  if (!res) return nullptr;
  const auto* data = static_cast<const BYTE*>(LockResource(LoadResource(hInstance, res)));
  // A packed DIB: a 40-byte (or larger) header, the masks and colour table, then the rows.
  DibFormat f;
  if (!ReadDib(data, SizeofResource(hInstance, res), DIB_RGB_COLORS, DibPart::kPacked, f) ||
      f.width > 32767 || f.height > 32767 || f.header.biPlanes != 1 ||
      (f.header.biCompression != BI_RGB && f.header.biCompression != BI_BITFIELDS)) {
    SetLastError(ERROR_INVALID_DATA);
    return nullptr;
  }
  // The info block for the section: a 40-byte header, its masks, then the table as stored.
  const size_t table = f.colors * f.entrySize;
  const size_t masks = f.header.biCompression == BI_BITFIELDS ? sizeof f.masks : 0;
  std::string info(sizeof f.header + masks + table, '\0');
  BITMAPINFOHEADER h = f.header;
  h.biSize = sizeof h;
  memcpy(info.data(), &h, sizeof h);
  memcpy(info.data() + sizeof h, f.masks, masks);
  memcpy(info.data() + sizeof h + masks, f.table, table);
  void* pixels = nullptr;
  HBITMAP bmp = CreateDIBSection(nullptr, reinterpret_cast<const BITMAPINFO*>(info.data()),
                                 DIB_RGB_COLORS, &pixels, nullptr, 0);
  if (!bmp || !pixels) return nullptr;
  memcpy(pixels, f.bits, size_t(f.imageSize));
  return bmp;
}
PF_BOUNDARY(nullptr)
