// Copying palette images and colour tables through GDI.
#include "imagecopy.h"

#include <cstring>

#include "palettekit.h"
#include "pixcore.h"
#include "uikit.h"

namespace {

// Passes a palette image through a screen-compatible bitmap and back into the caller's own memory,
// then builds an icon from the result; separately, fills a colour table to suit the destination's
// depth. Both work on packed headers whose colour table starts 40 bytes in, and the table pointer
// drops const, so the caller's memory must be writable where a table is filled. The copy
// overwrites its input, so a caller who needs the old pixels must keep them.
RGBQUAD* TableOf(const BITMAPINFOHEADER* header) {
  return reinterpret_cast<RGBQUAD*>(reinterpret_cast<BYTE*>(const_cast<BITMAPINFOHEADER*>(header)) +
                                    40);
}

// Returns the number of entries written, 0 for a null palette. The local buffer limits count to
// 256. Palette entries are stored red first and table entries blue first, hence the reordering;
// the flags go into the reserved byte.
int FromPalette(HPALETTE palette, int count, RGBQUAD* table) {
  PALETTEENTRY entries[256];
  if (palette == nullptr) return 0;
  UINT got = GetPaletteEntries(palette, 0, static_cast<UINT>(count), entries);
  for (UINT i = 0; i < got; ++i) {
    table[i] = RGBQUAD{entries[i].peBlue, entries[i].peGreen, entries[i].peRed, entries[i].peFlags};
  }
  return static_cast<int>(got);
}

}  // namespace

PF_EXTERN_C PF_API HICON GDI_CopyImage(HWND window, BITMAPINFOHEADER* header, BYTE* bits, int, int,
                                       int) {
  if (window == nullptr || header == nullptr || bits == nullptr) return nullptr;
  int depth = header->biBitCount;
  if (depth != 1 && depth != 4 && depth != 8) return nullptr;
  int width = header->biWidth, height = header->biHeight;
  // A negative height, which marks a top-down image, is refused here too.
  if (width <= 0 || height <= 0) return nullptr;

  // A biClrUsed of 0 means a full table: 256 entries at 8 bits.
  int entries = header->biClrUsed != 0 ? static_cast<int>(header->biClrUsed) : 1 << depth;
  HPALETTE palette = GDI_CreatePalette(depth, entries, 4, TableOf(header));
  HDC screen = GetDC(nullptr);
  HDC memory = screen != nullptr ? CreateCompatibleDC(screen) : nullptr;
  // Made from the screen DC, since a new memory DC holds a monochrome bitmap and would yield a
  // monochrome one.
  HBITMAP bitmap = screen != nullptr ? CreateCompatibleBitmap(screen, width, height) : nullptr;
  HICON icon = nullptr;
  if (memory != nullptr && bitmap != nullptr) {
    HGDIOBJ oldBitmap = SelectObject(memory, bitmap);
    HPALETTE oldPalette = nullptr;
    if (palette != nullptr) {
      // The palette has to be selected and realized before drawing, so that colours are matched
      // against it.
      oldPalette = SelectPalette(memory, palette, FALSE);
      RealizePalette(memory);
    }
    SetStretchBltMode(memory, COLORONCOLOR);
    StretchDIBits(memory, 0, 0, width, height, 0, 0, width, height, bits,
                  reinterpret_cast<const BITMAPINFO*>(header), DIB_RGB_COLORS, SRCCOPY);
    SelectObject(memory, oldBitmap);  // a bitmap is read back while no DC holds it
    const size_t stride = static_cast<size_t>(pixview::RowBytes(depth, width));
    int rows = 0;
    for (int y = 0; y < height; ++y) {
      rows += GetDIBits(memory, bitmap, static_cast<UINT>(y), 1, bits + stride * y,
                        reinterpret_cast<BITMAPINFO*>(header), DIB_RGB_COLORS) == 1
                  ? 1
                  : 0;
    }
    // The old palette goes back in first, because a palette still selected into a DC must not be
    // deleted.
    if (palette != nullptr) SelectPalette(memory, oldPalette, FALSE);
    // A single failed row means no icon, though the rows already read stay in the caller's bits.
    if (rows == height) {
      BITMAPINFOHEADER maskTemplate;
      std::memset(&maskTemplate, 0, sizeof maskTemplate);
      maskTemplate.biSize = 40;
      maskTemplate.biWidth = width;
      maskTemplate.biHeight = height;
      maskTemplate.biPlanes = 1;
      maskTemplate.biBitCount = 1;
      BITMAPINFOHEADER* maskHeader = nullptr;
      BYTE* maskBits = nullptr;
      if (DIB_Alloc(&maskTemplate, 0, &maskHeader, &maskBits) && maskBits != nullptr) {
        icon = CreateIcon(kqGetInstance(window), width, height, static_cast<BYTE>(header->biPlanes),
                          static_cast<BYTE>(depth), maskBits, bits);
      }
      if (maskHeader != nullptr) DIB_Free(maskHeader, maskBits);
    }
  }
  if (screen != nullptr) ReleaseDC(nullptr, screen);
  if (memory != nullptr) DeleteDC(memory);
  if (bitmap != nullptr) DeleteObject(bitmap);
  if (palette != nullptr) DeleteObject(palette);
  GdiFlush();
  return icon;
}

PF_EXTERN_C PF_API int GDI_CopyColorTable(const BITMAPINFOHEADER* source,
                                          BITMAPINFOHEADER* destination) {
  if (source == nullptr || destination == nullptr) return 0;
  RGBQUAD* dst = TableOf(destination);
  switch (destination->biBitCount) {
    case 1:
      dst[0] = RGBQUAD{0, 0, 0, 0};
      dst[1] = RGBQUAD{255, 255, 255, 0};
      break;
    case 4:
      if (source->biBitCount == 4) {
        // Copies the full table whatever biClrUsed says, so both must have room for 16 entries;
        // memmove allows source and destination to be the same image.
        std::memmove(dst, TableOf(source), 16 * sizeof(RGBQUAD));
      } else {
        // The default palette is a stock object and needs no deletion, unlike the halftone palette
        // below.
        FromPalette(static_cast<HPALETTE>(GetStockObject(DEFAULT_PALETTE)), 16, dst);
      }
      break;
    case 8:
      if (source->biBitCount == 8) {
        std::memmove(dst, TableOf(source), 256 * sizeof(RGBQUAD));
      } else {
        HDC screen = GetDC(nullptr);
        HPALETTE halftone = CreateHalftonePalette(screen);
        if (screen != nullptr) ReleaseDC(nullptr, screen);
        FromPalette(halftone, 256, dst);
        if (halftone != nullptr) DeleteObject(halftone);
      }
      break;
    // Other depths are left untouched and still count as success.
    default:
      break;
  }
  return 1;
}
