// Palettes: logical palettes, the system palette of a palette display with its 20 static
// colours, realisation, nearest colours and WM_PALETTECHANGED.
#include <algorithm>
#include <cstring>

#include "gdi/gdi_internal.h"

namespace pf {
namespace gdi {

namespace {

// Translates logical palette entries into slots of a 256-colour system palette. RealizePalette
// does the main work: it claims slots for a foreground palette, records each entry's slot in
// sysMap and tells top-level windows if the system colours changed. SystemIndexOf reads that map,
// and falls back to explicit indices or the nearest colour while the palette isn't realised.
// Editing or resizing a palette clears realised so that a stale map isn't used. The system state
// is shared by the whole process and is guarded by the GDI mutex in the exported functions.
const PALETTEENTRY kStatic[20] = {
    {0, 0, 0, 0},       {128, 0, 0, 0},     {0, 128, 0, 0},     {128, 128, 0, 0},
    {0, 0, 128, 0},     {128, 0, 128, 0},   {0, 128, 128, 0},   {192, 192, 192, 0},
    {192, 220, 192, 0}, {166, 202, 240, 0}, {255, 251, 240, 0}, {160, 160, 164, 0},
    {128, 128, 128, 0}, {255, 0, 0, 0},     {0, 255, 0, 0},     {255, 255, 0, 0},
    {0, 0, 255, 0},     {255, 0, 255, 0},   {0, 255, 255, 0},   {255, 255, 255, 0}};

// The simulated hardware palette. used runs parallel to entries and marks the slots that hold a
// real colour; the blank ones must not win a nearest-colour search.
struct SystemState {
  std::vector<PALETTEENTRY> entries;
  std::vector<uint8_t> used;
  UINT use = SYSPAL_STATIC;
  SystemState() : entries(256, PALETTEENTRY{0, 0, 0, 0}), used(256, 0) {
    // The static colours are split between both ends: the first ten go to slots 0 to 9, the last
    // ten to 246 to 255.
    for (int i = 0; i < 10; ++i) {
      entries[size_t(i)] = kStatic[i];
      entries[size_t(246 + i)] = kStatic[10 + i];
      used[size_t(i)] = used[size_t(246 + i)] = 1;
    }
  }
};
SystemState& Sys() {
  static SystemState* s = new SystemState;
  return *s;
}

// Null until DefaultPalette has run; its address is how SystemIndexOf recognises the default
// palette.
std::shared_ptr<Palette> g_default;

// Flags are ignored; only the colour counts.
bool Same(const PALETTEENTRY& a, const PALETTEENTRY& b) {
  return a.peRed == b.peRed && a.peGreen == b.peGreen && a.peBlue == b.peBlue;
}

std::shared_ptr<Palette> Pal(HPALETTE h) {
  auto p = FindAs<Palette>(h, OBJ_PAL);
  if (!p) SetLastError(ERROR_INVALID_HANDLE);
  return p;
}

}  // namespace

// Refers to the live entries, so later realisation or animation shows through it.
const std::vector<PALETTEENTRY>& SystemPalette() { return Sys().entries; }

bool PaletteDisplay() {
  PfScreenInfo s{};
  PfGetScreen(&s);
  return s.paletteDisplay != FALSE;
}

// Returns the first entry with the smallest distance, since only a strictly smaller one replaces
// it. An empty list gives 0. With systemPalette set, pal must not exceed 256 entries, because used
// is read at the same index.
int NearestIndex(const std::vector<PALETTEENTRY>& pal, COLORREF c, bool systemPalette) {
  int best = 0;
  uint32_t bd = UINT32_MAX;
  for (size_t i = 0; i < pal.size(); ++i) {
    if (systemPalette && !Sys().used[i]) continue;
    uint32_t d = Dist(c & 0xFFFFFF, RGB(pal[i].peRed, pal[i].peGreen, pal[i].peBlue));
    if (d < bd) {
      bd = d;
      best = int(i);
      if (!d) break;
    }
  }
  return best;
}

int SystemIndexOf(Palette& pal, int i) {
  // The default palette has a fixed mapping: entry 9 is slot 9, entry 10 is slot 246 and entry 19
  // is slot 255.
  if (&pal == g_default.get()) return i < 10 ? i : i + 236;
  if (pal.realised && size_t(i) < pal.sysMap.size()) return pal.sysMap[size_t(i)];
  const PALETTEENTRY& e = pal.entries[size_t(i)];
  // An explicit entry holds a slot number in red and green, not a colour. Red 7 and green 1 make
  // 0x107, cut to slot 7.
  if (e.peFlags & PC_EXPLICIT) return (e.peRed | (e.peGreen << 8)) & 0xFF;
  return NearestIndex(Sys().entries, RGB(e.peRed, e.peGreen, e.peBlue), true);
}

std::shared_ptr<Palette> DefaultPaletteObject() {
  // Called for its side effect: it sets g_default on first use.
  DefaultPalette();
  return g_default;
}

HPALETTE DefaultPalette() {
  static HPALETTE h = [] {
    Lock l(Mutex());
    auto p = std::make_shared<Palette>();
    p->type = OBJ_PAL;
    // As a stock object it survives DeleteObject and is refused by SetPaletteEntries and
    // ResizePalette.
    p->stock = true;
    p->entries.assign(kStatic, kStatic + 20);
    g_default = p;
    return static_cast<HPALETTE>(Register(p));
  }();
  return h;
}

void SendPaletteChanged(HWND from) {
  // Windows of this thread get it at once; others without the sender waiting for them.
  for (HWND h : TopLevelWindows())
    if (IsWindow(h)) SendNotifyMessageA(h, WM_PALETTECHANGED, reinterpret_cast<WPARAM>(from), 0);
}

}  // namespace gdi
}  // namespace pf

using namespace pf::gdi;

PF_EXTERN_C PF_API HPALETTE CreatePalette(const LOGPALETTE* plpal) try {
  // Only version 0x300 with 1 to 1024 entries is accepted.
  if (!plpal || plpal->palVersion != 0x300 || plpal->palNumEntries == 0 ||
      plpal->palNumEntries > 1024) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  Lock l(Mutex());
  auto p = std::make_shared<Palette>();
  p->type = OBJ_PAL;
  p->entries.assign(plpal->palPalEntry, plpal->palPalEntry + plpal->palNumEntries);
  return static_cast<HPALETTE>(Register(p));
}
PF_BOUNDARY(nullptr)

PF_EXTERN_C PF_API HPALETTE CreateHalftonePalette(HDC hdc) try {
  Lock l(Mutex());
  auto p = std::make_shared<Palette>();
  p->type = OBJ_PAL;
  // Adds up to 256 entries: 10 static colours, a 6 by 6 by 6 cube (216) in steps of 51, 20 greys
  // from 12 to 242, then the other 10 static colours.
  p->entries.assign(kStatic, kStatic + 10);
  for (int r = 0; r < 6; ++r)
    for (int g = 0; g < 6; ++g)
      for (int b = 0; b < 6; ++b)
        p->entries.push_back(PALETTEENTRY{BYTE(r * 51), BYTE(g * 51), BYTE(b * 51), 0});
  for (int i = 1; i <= 20; ++i) {
    BYTE v = BYTE(i * 255 / 21);
    p->entries.push_back(PALETTEENTRY{v, v, v, 0});
  }
  p->entries.insert(p->entries.end(), kStatic + 10, kStatic + 20);
  return static_cast<HPALETTE>(Register(p));
}
PF_BOUNDARY(nullptr)

PF_EXTERN_C PF_API HPALETTE SelectPalette(HDC hdc, HPALETTE hPal, BOOL bForceBkgd) try {
  Lock l(Mutex());
  auto dc = FindDC(hdc);
  if (!dc || !Pal(hPal)) return nullptr;
  HPALETTE old = dc->s.palette;
  // Selecting the same palette again must not raise its count, but the foreground flag is still
  // updated below.
  if (old != hPal) {
    MarkSelected(hPal, 1);
    dc->s.palette = hPal;
    // May complete a DeleteObject that was postponed while the old palette was selected.
    if (old) MarkSelected(old, -1);
  }
  dc->foregroundPalette = !bForceBkgd;
  return old;
}
PF_BOUNDARY(nullptr)

PF_EXTERN_C PF_API UINT RealizePalette(HDC hdc) try {
  // Declared outside the locked block, because the notification goes out after the mutex is
  // released.
  bool changed = false;
  HWND from = nullptr;
  UINT mapped = 0;
  {
    Lock l(Mutex());
    auto dc = FindDC(hdc);
    if (!dc) return GDI_ERROR;
    auto p = FindAs<Palette>(dc->s.palette, OBJ_PAL);
    // The default palette needs no map; SystemIndexOf computes its slots directly.
    if (!p || p.get() == DefaultPaletteObject().get()) return 0;
    SystemState& sys = Sys();
    p->sysMap.assign(p->entries.size(), 0);
    // Memory contexts never change the system palette.
    bool device = !dc->memory && PaletteDisplay();
    if (device && dc->foregroundPalette && sys.use != SYSPAL_NOSTATIC256) {
      // The foreground palette takes the free part of the system palette.
      std::vector<PALETTEENTRY> before = sys.entries;
      // The range this palette may claim: 10 to 245 beside the static colours, or 1 to 254 when
      // only the first and last slot stay reserved.
      int lo = sys.use == SYSPAL_NOSTATIC ? 1 : 10, hi = sys.use == SYSPAL_NOSTATIC ? 254 : 245;
      for (int i = lo; i <= hi; ++i) {
        sys.used[size_t(i)] = 0;
        if (sys.use == SYSPAL_STATIC || (i >= 10 && i <= 245))
          sys.entries[size_t(i)] = PALETTEENTRY{0, 0, 0, 0};
      }
      int next = lo;
      for (size_t i = 0; i < p->entries.size(); ++i) {
        const PALETTEENTRY& e = p->entries[i];
        if (e.peFlags & PC_EXPLICIT) {
          p->sysMap[i] = uint8_t((e.peRed | (e.peGreen << 8)) & 0xFF);
          continue;
        }
        int found = -1;
        // An entry whose colour is already present shares that slot: white maps to static slot 255
        // and isn't counted in mapped. Reserved entries need a slot of their own, since
        // AnimatePalette overwrites it.
        if (!(e.peFlags & (PC_NOCOLLAPSE | PC_RESERVED)))
          for (int k = 0; k < 256; ++k)
            if (sys.used[size_t(k)] && Same(sys.entries[size_t(k)], e)) {
              found = k;
              break;
            }
        // Free slots are given out in ascending order, so earlier entries take precedence. Once
        // next passes hi, the remaining entries settle for the nearest colour in use.
        if (found < 0 && next <= hi) {
          found = next++;
          sys.entries[size_t(found)] = PALETTEENTRY{e.peRed, e.peGreen, e.peBlue, 0};
          sys.used[size_t(found)] = 1;
          ++mapped;
        }
        if (found < 0) found = NearestIndex(sys.entries, RGB(e.peRed, e.peGreen, e.peBlue), true);
        p->sysMap[i] = uint8_t(found);
      }
      // Compared with the snapshot, so realising the same palette again sends no message.
      for (int i = 0; i < 256; ++i)
        if (!Same(before[size_t(i)], sys.entries[size_t(i)])) changed = true;
      from = dc->hwnd;
    } else {
      // Only matches against colours already there; no slot is claimed, so mapped stays 0 and no
      // message is sent.
      for (size_t i = 0; i < p->entries.size(); ++i) {
        const PALETTEENTRY& e = p->entries[i];
        p->sysMap[i] = uint8_t(NearestIndex(sys.entries, RGB(e.peRed, e.peGreen, e.peBlue), true));
      }
    }
    p->realised = true;
  }
  // Window procedures of this thread run inside this call, so the mutex must not be held here.
  if (changed) SendPaletteChanged(from);
  return mapped;
}
PF_BOUNDARY(GDI_ERROR)

PF_EXTERN_C PF_API UINT GetNearestPaletteIndex(HPALETTE h, COLORREF color) try {
  Lock l(Mutex());
  auto p = Pal(h);
  if (!p || p->entries.empty()) return CLR_INVALID;
  // The result is an index into this logical palette, not a system slot.
  return UINT(NearestIndex(p->entries, color & 0xFFFFFF));
}
PF_BOUNDARY(CLR_INVALID)

PF_EXTERN_C PF_API COLORREF GetNearestColor(HDC hdc, COLORREF color) try {
  Lock l(Mutex());
  auto dc = FindDC(hdc);
  if (!dc) return CLR_INVALID;
  Target t;
  if (!MakeTarget(*dc, t)) return color & 0xFFFFFF;
  // Converts the colour to the target's pixel format and back, which gives the colour it can
  // really show.
  return t.RawToRgb(t.Solid(color));
}
PF_BOUNDARY(CLR_INVALID)

PF_EXTERN_C PF_API UINT GetPaletteEntries(HPALETTE hpal, UINT iStart, UINT cEntries,
                                          LPPALETTEENTRY pe) try {
  Lock l(Mutex());
  auto p = Pal(hpal);
  if (!p) return 0;
  if (!pe) return UINT(p->entries.size());
  // Must come before the subtraction below, which would wrap for a larger start. With 20 entries,
  // start 15 and a count of 10, five are copied.
  if (iStart >= p->entries.size()) return 0;
  UINT n = std::min<UINT>(cEntries, UINT(p->entries.size()) - iStart);
  std::memcpy(pe, p->entries.data() + iStart, n * sizeof(PALETTEENTRY));
  return n;
}
PF_BOUNDARY(0)

PF_EXTERN_C PF_API UINT SetPaletteEntries(HPALETTE hpal, UINT iStart, UINT cEntries,
                                          const PALETTEENTRY* pe) try {
  Lock l(Mutex());
  auto p = Pal(hpal);
  if (!p || !pe || p->stock || iStart >= p->entries.size()) return 0;
  UINT n = std::min<UINT>(cEntries, UINT(p->entries.size()) - iStart);
  std::memcpy(p->entries.data() + iStart, pe, n * sizeof(PALETTEENTRY));
  p->realised = false;
  return n;
}
PF_BOUNDARY(0)

PF_EXTERN_C PF_API BOOL ResizePalette(HPALETTE hpal, UINT n) try {
  Lock l(Mutex());
  auto p = Pal(hpal);
  if (!p || p->stock || n == 0 || n > 1024) return FALSE;
  // Added entries are black; shrinking drops the tail.
  p->entries.resize(n, PALETTEENTRY{0, 0, 0, 0});
  p->realised = false;
  return TRUE;
}
PF_BOUNDARY(FALSE)

PF_EXTERN_C PF_API BOOL AnimatePalette(HPALETTE hPal, UINT iStartIndex, UINT cEntries,
                                       const PALETTEENTRY* ppe) try {
  Lock l(Mutex());
  auto p = Pal(hPal);
  if (!p || !ppe || iStartIndex >= p->entries.size()) return FALSE;
  UINT n = std::min<UINT>(cEntries, UINT(p->entries.size()) - iStartIndex);
  for (UINT k = 0; k < n; ++k) {
    size_t i = iStartIndex + k;
    // Only entries created with PC_RESERVED can be animated; the others are passed over without an
    // error.
    if (!(p->entries[i].peFlags & PC_RESERVED)) continue;
    p->entries[i] = ppe[k];
    // The new value may lack the flag, so it is put back to keep the entry animatable.
    p->entries[i].peFlags |= PC_RESERVED;
    if (p->realised && PaletteDisplay() && i < p->sysMap.size()) {
      // Writes straight into the slot recorded at realisation, so the palette stays realised and
      // needs no new mapping.
      PALETTEENTRY& s = Sys().entries[p->sysMap[i]];
      s = PALETTEENTRY{ppe[k].peRed, ppe[k].peGreen, ppe[k].peBlue, 0};
    }
  }
  return TRUE;
}
PF_BOUNDARY(FALSE)

PF_EXTERN_C PF_API UINT GetSystemPaletteEntries(HDC hdc, UINT iStart, UINT cEntries,
                                                LPPALETTEENTRY pe) try {
  Lock l(Mutex());
  // A null context is accepted; a non-null one must be valid.
  if (hdc && !FindDC(hdc)) return 0;
  if (!PaletteDisplay()) return 0;
  if (!pe) return 256;
  if (iStart >= 256) return 0;
  UINT n = std::min<UINT>(cEntries, 256 - iStart);
  std::memcpy(pe, Sys().entries.data() + iStart, n * sizeof(PALETTEENTRY));
  return n;
}
PF_BOUNDARY(0)

PF_EXTERN_C PF_API UINT GetSystemPaletteUse(HDC hdc) try {
  Lock l(Mutex());
  return Sys().use;
}
PF_BOUNDARY(0)

PF_EXTERN_C PF_API UINT SetSystemPaletteUse(HDC hdc, UINT use) try {
  Lock l(Mutex());
  if (use < SYSPAL_STATIC || use > SYSPAL_NOSTATIC256 || !PaletteDisplay()) return SYSPAL_ERROR;
  UINT old = Sys().use;
  // Only stores the mode. Slots are reassigned by the next RealizePalette that claims the
  // foreground range.
  Sys().use = use;
  return old;
}
PF_BOUNDARY(0)

PF_EXTERN_C PF_API int UpdateColors(HDC hdc) try {
  Lock l(Mutex());
  return FindDC(hdc) ? TRUE : FALSE;
}
PF_BOUNDARY(0)
