// Colour tables from the display system.
#include "palettecube.h"

#include "colorquant.h"

namespace {

// Fills caller-owned colour tables, either by a numbered kind of palette or with twenty fixed
// colours, and returns how many entries were written. System palettes are read through GDI and
// converted from red-first to blue-first order. The table's size is not passed, so the caller must
// provide room for the chosen kind.
struct Rgb {
  BYTE r, g, b;
};

// The twenty reserved colours in the order callers index them.
const Rgb kReserved[20] = {{0, 0, 0},       {128, 0, 0},     {0, 128, 0},     {128, 128, 0},
                           {0, 0, 128},     {128, 0, 128},   {0, 128, 128},   {192, 192, 192},
                           {192, 220, 192}, {166, 202, 240}, {255, 251, 240}, {160, 160, 164},
                           {128, 128, 128}, {255, 0, 0},     {0, 255, 0},     {255, 255, 0},
                           {0, 0, 255},     {255, 0, 255},   {0, 255, 255},   {255, 255, 255}};

int FromPalette(HPALETTE palette, int count, RGBQUAD* table) {
  PALETTEENTRY entries[256];
  if (palette == nullptr) return 0;
  UINT got = GetPaletteEntries(palette, 0, static_cast<UINT>(count), entries);
  for (UINT i = 0; i < got; ++i) {
    table[i].rgbBlue = entries[i].peBlue;
    table[i].rgbGreen = entries[i].peGreen;
    table[i].rgbRed = entries[i].peRed;
    table[i].rgbReserved = entries[i].peFlags;
  }
  return static_cast<int>(got);
}

}  // namespace

// Kinds 0 to 6 are left to DIB_CreateCubePalette, 7 is the halftone palette (room for 256
// entries), 8 the first 16 default colours, 9 black and white. A null table or a higher kind gives
// 0.
PF_EXTERN_C PF_API int GDI_SetCubePalette(unsigned int kind, RGBQUAD* table) {
  if (table == nullptr || kind > 9) return 0;
  if (kind <= 6) return DIB_CreateCubePalette(kind, table);
  if (kind == 7) {
    HDC screen = GetDC(nullptr);
    HPALETTE halftone = CreateHalftonePalette(screen);
    if (screen != nullptr) ReleaseDC(nullptr, screen);
    int n = FromPalette(halftone, 256, table);
    if (halftone != nullptr) DeleteObject(halftone);
    return n;
  }
  if (kind == 8) {
    return FromPalette(static_cast<HPALETTE>(GetStockObject(DEFAULT_PALETTE)), 16, table);
  }
  table[0] = RGBQUAD{0, 0, 0, 0};
  table[1] = RGBQUAD{255, 255, 255, 0};
  return 2;
}

PF_EXTERN_C PF_API int GDI_GetReservationColor(int /*unused*/, RGBQUAD* table) {
  if (table == nullptr) return 0;
  // The reserved byte of each entry is left as the caller had it.
  for (int i = 0; i < 20; ++i) {
    table[i].rgbBlue = kReserved[i].b;
    table[i].rgbGreen = kReserved[i].g;
    table[i].rgbRed = kReserved[i].r;
  }
  return 20;
}
