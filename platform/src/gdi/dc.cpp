// Device contexts: creation, selection, saved states, origins and attributes, clipping,
// device capabilities, and the drawing target every operation writes through.
#include <algorithm>
#include <cstring>
#include <unordered_map>

#include "gdi/gdi_internal.h"
#include "print/print_internal.h"

namespace pf {
namespace gdi {

// Resolves a handle to a DC. The type test is what makes the static cast sound, because the handle
// table also holds pens, bitmaps, regions and so on. On failure the last error is already set, so
// callers just return their own failure value.
std::shared_ptr<DC> FindDC(HDC hdc) {
  auto o = Find(hdc);
  if (!o || (o->type != OBJ_DC && o->type != OBJ_MEMDC)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  return std::static_pointer_cast<DC>(o);
}

// Fills in the default drawing objects and hands the DC to the handle table. The caller has to set
// `memory` first, since it decides both the object type and whether a default bitmap is selected.
// Each handle stored here is counted as selected once, and ReleaseDCObjects gives that count back.
HDC NewDC(std::shared_ptr<DC> dc) {
  dc->type = dc->memory ? OBJ_MEMDC : OBJ_DC;
  dc->s.pen = GetStockObject(BLACK_PEN);
  dc->s.brush = GetStockObject(WHITE_BRUSH);
  dc->s.font = GetStockObject(SYSTEM_FONT);
  dc->s.palette = static_cast<HPALETTE>(GetStockObject(DEFAULT_PALETTE));
  if (dc->memory) dc->s.bitmap = DefaultBitmap();
  for (HGDIOBJ h : {dc->s.pen, dc->s.brush, dc->s.font, HGDIOBJ(dc->s.palette), dc->s.bitmap})
    if (h) MarkSelected(h, 1);
  return static_cast<HDC>(Register(dc));
}

// Undoes the selection counts held by the DC's current state. The handles are cleared afterwards,
// so a second call finds only nulls and cannot lower a count twice. Levels in `saved` are not
// touched, because they hold no counts.
void ReleaseDCObjects(DC& dc) {
  for (HGDIOBJ h : {dc.s.pen, dc.s.brush, dc.s.font, HGDIOBJ(dc.s.palette), dc.s.bitmap})
    if (h) MarkSelected(h, -1);
  dc.s.pen = dc.s.brush = dc.s.font = dc.s.bitmap = nullptr;
  dc.s.palette = nullptr;
}

// Taking the minimum and maximum puts the corners in order, so a rectangle given as left 50, right
// 10 still comes out running from 10 to 50.
RECT ToDeviceRect(const DC& dc, const RECT& r) {
  POINT a = ToDevice(dc, r.left, r.top), b = ToDevice(dc, r.right, r.bottom);
  return RECT{std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)};
}

// The area that exists to draw on, in the DC's own device coordinates: the whole selected bitmap
// for a memory DC, the visible region otherwise. A bitmap handle that no longer resolves gives an
// empty region.
Region DeviceArea(DC& dc) {
  if (dc.memory) {
    auto b = FindAs<Bitmap>(dc.s.bitmap, OBJ_BITMAP);
    if (!b) return Region{};
    return Region::FromRect(RECT{0, 0, b->width, b->height});
  }
  return dc.visible;
}

// The application's clip can only narrow the device area. Even a clip grown with RGN_OR is cut
// back here each time it is used.
Region EffectiveClip(DC& dc) {
  Region area = DeviceArea(dc);
  if (dc.s.hasClip) area = Region::Combine(area, dc.s.clip, RGN_AND);
  return area;
}

// ---- the target -------------------------------------------------------------------------------

namespace {

// Never returns null: a missing DC or a palette handle that no longer resolves falls back to the
// default palette. The palette may still have no entries, which callers check for.
std::shared_ptr<Palette> DcPalette(DC* dc) {
  std::shared_ptr<Palette> p;
  if (dc) p = FindAs<Palette>(dc->s.palette, OBJ_PAL);
  return p ? p : DefaultPaletteObject();
}

// Raw value of an RGB colour already matched to entry `i` of the DC's logical palette.
uint32_t LogicalToRaw(Target& t, Palette& pal, int i) {
  // `i` is not range-checked here, so callers must pass an index that lies within the palette's
  // entries.
  const PALETTEENTRY& e = pal.entries[size_t(i)];
  COLORREF c = RGB(e.peRed, e.peGreen, e.peBlue);
  switch (t.mode) {
    case Target::kPaletteMapped:
      return uint32_t(SystemIndexOf(pal, i));
    case Target::kIndexed:
      return t.bmp->Nearest(c);
    default:
      return c;
  }
}

}  // namespace

// Prepares the bitmap, offset, clip and pixel mode for one drawing operation. False means there is
// nothing to draw on: an information context, no resolvable bitmap, or no surface. The target
// holds plain pointers to the DC and bitmap, so both must outlive it.
bool MakeTarget(DC& dc, Target& t) {
  if (dc.printer) SetLastError(ERROR_CALL_NOT_IMPLEMENTED);
  if (dc.info) return false;
  t.dc = &dc;
  Region clip = EffectiveClip(dc);
  if (dc.memory) {
    auto b = FindAs<Bitmap>(dc.s.bitmap, OBJ_BITMAP);
    if (!b) return false;
    t.bmp = b.get();
    // A memory DC's coordinates are the bitmap's own, and DeviceArea has already limited the clip
    // to the bitmap, so no offset or further cut is needed.
    t.ox = t.oy = 0;
  } else {
    if (!dc.surface || !dc.surface->bmp) return false;
    t.bmp = dc.surface->bmp.get();
    t.ox = dc.origin.x;
    t.oy = dc.origin.y;
    // The clip moves from DC to surface coordinates before it is cut to the surface bitmap. With
    // the origin at (100, 50), DC pixel (0, 0) becomes surface pixel (100, 50). The cut matters
    // because the fill loops rely on the clip alone to stay inside the bitmap.
    clip.Offset(t.ox, t.oy);
    clip =
        Region::Combine(clip, Region::FromRect(RECT{0, 0, t.bmp->width, t.bmp->height}), RGN_AND);
    // Damage is reported before anything is drawn and covers the bounds of the whole clip, not
    // just the pixels the operation goes on to change.
    dc.surface->Damage(clip.Bounds());
  }
  t.clip = std::move(clip);
  // A 1-bit DIB does not count as mono, because it has its own colours. Pattern brushes depend on
  // this difference.
  t.mono = t.bmp->bpp == 1 && !t.bmp->dib;
  // The indexed test comes first, so a bitmap with its own colour table keeps using it even on a
  // palette display. The system palette applies only to non-indexed bitmaps that are not DIBs.
  if (t.bmp->Indexed()) {
    t.mode = Target::kIndexed;
  } else if (!t.bmp->dib && PaletteDisplay()) {
    t.mode = Target::kPaletteMapped;
    const auto& sys = SystemPalette();
    // The colours are copied once per target, so reads and writes turn an index into a colour
    // without going back to the system palette for each pixel.
    t.sysRgb.resize(256);
    for (int i = 0; i < 256; ++i)
      t.sysRgb[size_t(i)] =
          RGB(sys[size_t(i)].peRed, sys[size_t(i)].peGreen, sys[size_t(i)].peBlue);
  } else {
    t.mode = Target::kDirect;
  }
  return true;
}

// Turns a COLORREF into the raw value stored in this target. The top byte selects the form: 0x01
// is a palette index, 0x02 an RGB matched against the DC's palette, and the rest are treated as
// plain RGB apart from the case handled first.
uint32_t Target::Solid(COLORREF c) {
  DWORD kind = c >> 24;
  // The DIBINDEX form names a colour table index directly, so no matching takes place. On a 4-bit
  // bitmap 0x10FF0013 gives 0x13 & 0x0F = 3.
  if (kind == 0x10 && (c & 0x00FF0000) == 0x00FF0000 && mode == kIndexed)
    return (c & 0xFFFF) & RawMask();
  if (kind == 0x01 || kind == 0x02) {
    auto pal = DcPalette(dc);
    // With no entries to pick from, black is used. The recursion ends at once, because 0 has a
    // zero top byte.
    if (pal->entries.empty()) return Solid(0);
    int i = kind == 0x01 ? int(c & 0xFFFF) : NearestIndex(pal->entries, c & 0xFFFFFF);
    // An index past the end of the palette selects entry 0 instead of failing.
    if (i >= int(pal->entries.size())) i = 0;
    return LogicalToRaw(*this, *pal, i);
  }
  c &= 0xFFFFFF;
  switch (mode) {
    case kPaletteMapped: {
      // Plain colours go to the nearest static colour.
      auto def = DefaultPaletteObject();
      int i = NearestIndex(def->entries, c);
      // The static colours sit at both ends of the 256-entry system palette, the first ten at 0 to
      // 9 and the other ten at 246 to 255. Default entry 12 therefore becomes 12 + 236 = 248.
      return uint32_t(i < 10 ? i : i + 236);
    }
    case kIndexed:
      return bmp->Nearest(c);
    default:
      return c;
  }
}

// Maps an image pixel's colour to a raw value. Unlike Solid, it ignores the top byte and, on a
// palette display, matches against the DC's own palette instead of the static colours.
uint32_t Target::Image(COLORREF c) {
  c &= 0xFFFFFF;
  if (mode == kDirect) return c;
  // Nearest-colour searches are costly per pixel, so results are remembered. The key is the colour
  // alone, so cached values hold only while the target's bitmap and the DC's palette stay the
  // same.
  auto& cache = imageCache;
  // Emptying the cache outright bounds its memory for images with very many colours; the values
  // are simply worked out again.
  if (cache.size() > 65536) cache.clear();
  auto it = cache.find(c);
  if (it != cache.end()) return it->second;
  uint32_t v;
  if (mode == kIndexed) {
    v = bmp->Nearest(c);
  } else {
    auto pal = DcPalette(dc);
    int i = pal->entries.empty() ? 0 : NearestIndex(pal->entries, c);
    v = pal->entries.empty() ? 0 : LogicalToRaw(*this, *pal, i);
  }
  cache[c] = v;
  return v;
}

// Returns the raw value at a bitmap position. In palette-mapped mode the bitmap stores colours, so
// the index has to be recovered from the pixel.
uint32_t Target::Read(int bx, int by) {
  uint32_t v = bmp->Get(bx, by);
  if (mode != kPaletteMapped) return v;
  size_t at = size_t(by) * size_t(bmp->width) + size_t(bx);
  if (at < bmp->indexPlane.size()) {
    uint32_t i = bmp->indexPlane[at];
    // The remembered index counts only if its colour still matches the pixel, since the pixel or
    // the system palette may have changed since. When it matches, it also tells apart system
    // entries that share one colour, which the search below would resolve to the lowest index.
    if (sysRgb[i] == v) return i;
  }
  for (int i = 0; i < 256; ++i)
    if (sysRgb[size_t(i)] == v) return uint32_t(i);
  return uint32_t(NearestIndex(SystemPalette(), v, true));
}

void Target::Write(int bx, int by, uint32_t v) {
  if (mode == kPaletteMapped) {
    // The index plane is created on the first palette-mapped write. Its zeros do not mislead Read
    // about pixels not yet written, because Read checks each index against the pixel's colour.
    if (bmp->indexPlane.empty())
      bmp->indexPlane.assign(size_t(bmp->width) * size_t(bmp->height), 0);
    bmp->indexPlane[size_t(by) * size_t(bmp->width) + size_t(bx)] = uint8_t(v);
    // The bitmap itself receives the colour, not the index, so the two stores are updated
    // together.
    v = sysRgb[v & 0xFF];
  }
  bmp->Put(bx, by, v);
}

COLORREF Target::RawToRgb(uint32_t v) const {
  if (mode == kPaletteMapped) return sysRgb[v & 0xFF];
  return bmp->ToRgb(v);
}

// The bits a raw value may use, for example 15 for a 4-bit bitmap. Raster operations that invert
// set bits above these, so their results are masked before they are written.
uint32_t Target::RawMask() const {
  if (mode == kPaletteMapped) return 0xFF;
  if (mode == kIndexed) return (1u << bmp->bpp) - 1;
  return 0xFFFFFF;
}

// ---- brushes and filling ----------------------------------------------------------------------

BrushFill RealiseBrush(DC& dc, Target& t, HGDIOBJ h) {
  BrushFill f;
  auto b = FindAs<Brush>(h, OBJ_BRUSH);
  if (!b || b->style == BS_NULL) return f;
  f.null = false;
  f.orgX = dc.s.brushOrg.x;
  f.orgY = dc.s.brushOrg.y;
  // A system-colour brush looks its colour up on each use and so follows changes to the system
  // colours. The DC_BRUSH stock object takes its colour from the DC instead.
  COLORREF color = b->sysIndex >= 0 ? SysColor(b->sysIndex) : b->color;
  if (h == GetStockObject(DC_BRUSH)) color = dc.s.dcBrushColor;
  switch (b->style) {
    case BS_HATCHED: {
      f.solid = false;
      f.pw = f.ph = 8;
      f.pattern.assign(64, 0);
      uint32_t fg = t.Solid(color), bg = t.Solid(dc.s.bkColor);
      bool opaque = dc.s.bkMode == OPAQUE;
      // In transparent mode the gaps between hatch lines are marked in `skip`, which is separate
      // from `pattern` because every raw value, including 0, is a real colour.
      if (!opaque) f.skip.assign(64, 0);
      for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) {
          bool on = false;
          switch (b->hatch) {
            case HS_HORIZONTAL:
              on = y == 0;
              break;
            case HS_VERTICAL:
              on = x == 0;
              break;
            case HS_FDIAGONAL:
              on = x == y;
              break;
            case HS_BDIAGONAL:
              on = x + y == 7;
              break;
            case HS_CROSS:
              on = x == 0 || y == 0;
              break;
            default:
              // Everything not listed above, HS_DIAGCROSS included, is drawn as both diagonals.
              on = x == y || x + y == 7;
              break;
          }
          f.pattern[size_t(y * 8 + x)] = on ? fg : bg;
          if (!opaque && !on) f.skip[size_t(y * 8 + x)] = 1;
        }
      return f;
    }
    case BS_PATTERN:
    case BS_DIBPATTERN:
    case BS_DIBPATTERNPT: {
      auto& p = *b->pattern;
      f.solid = false;
      f.pw = p.width;
      f.ph = p.height;
      f.pattern.resize(size_t(p.width) * p.height);
      uint32_t fg = t.Solid(dc.s.textColor), bg = t.Solid(dc.s.bkColor);
      for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x) {
          uint32_t v = p.Get(x, y);
          uint32_t r;
          if (b->monoPattern)
            r = t.mono ? v : (v ? bg : fg);
          else
            r = t.Image(p.ToRgb(v));
          f.pattern[size_t(y) * p.width + x] = r;
        }
      return f;
    }
    default:
      f.value = t.Solid(color);
      return f;
  }
}

// Fast path for solid fills of 24-bit and plain 32-bit bitmaps. False means nothing was written
// and the caller must go pixel by pixel. The region must already be clipped to the bitmap, because
// rows are written without bounds checks.
bool FillSolidRows(Target& t, const Region& r, uint32_t raw) {
  Bitmap& b = *t.bmp;
  if (t.mode != Target::kDirect || !(b.bpp == 24 || (b.bpp == 32 && !b.bitfields))) return false;
  const uint8_t bgr[3] = {GetBValue(raw), GetGValue(raw), GetRValue(raw)};
  // Pixels are stored blue first, while a COLORREF has red in its low byte. RGB(1, 2, 3) is
  // 0x030201 and becomes 0x00010203 here, leaving the fourth byte zero.
  const uint32_t quad = uint32_t(bgr[0]) | uint32_t(bgr[1]) << 8 | uint32_t(bgr[2]) << 16;
  for (const RECT& rc : r.rects)
    for (int y = rc.top; y < rc.bottom; ++y) {
      uint8_t* row = b.Row(y);
      if (b.bpp == 32) {
        std::fill_n(reinterpret_cast<uint32_t*>(row) + rc.left, rc.right - rc.left, quad);
      } else {
        for (uint8_t* p = row + 3 * size_t(rc.left); p < row + 3 * size_t(rc.right); p += 3)
          std::memcpy(p, bgr, 3);
      }
    }
  return true;
}

// Fills an area given in DC coordinates, combining brush and destination with a ternary raster
// operation. There is no source bitmap here, so the source operand is passed as 0.
void FillRegionRop(DC& dc, Target& t, const Region& area, const BrushFill& b, unsigned rop) {
  Region r = area;
  r.Offset(t.ox, t.oy);
  r = Region::Combine(r, t.clip, RGN_AND);
  if (rop == 0xF0 && !b.null && b.solid && FillSolidRows(t, r, b.value)) return;
  // The rop code is a truth table indexed by pattern, source and destination bits. If the half
  // with P=1 equals the half with P=0, the brush has no effect. For 0x55 both halves are 5, so no
  // brush is needed; for 0xF0 they are 15 and 0, so it is.
  bool needsP = ((rop >> 4) & 0x0F) != (rop & 0x0F);
  // The same test for the destination compares the odd bits with the even ones. 0xF0 gives 0x50 on
  // both sides, so no read is needed; 0x55 gives 0 and 0x55, so each pixel is read first.
  bool needsD = ((rop >> 1) & 0x55) != (rop & 0x55);
  uint32_t mask = t.RawMask();
  if (needsP && b.null) return;  // a null brush draws nothing
  for (auto& rc : r.rects)
    for (int y = rc.top; y < rc.bottom; ++y)
      for (int x = rc.left; x < rc.right; ++x) {
        uint32_t p = 0;
        // The brush is looked up in DC coordinates, so its pattern stays fixed to the DC wherever
        // the DC lies on the surface. Pixels for which it yields no value keep their old contents.
        if (needsP && !b.At(x - t.ox, y - t.oy, p)) continue;
        uint32_t d = needsD ? t.Read(x, y) : 0;
        t.Write(x, y, Rop3(rop, p, 0, d) & mask);
      }
}

// Like FillRegionRop, but with one raw colour and a binary operation. `raw` must already be in the
// target's format, as Solid returns it.
void PaintRegionRop2(DC& dc, Target& t, const Region& area, uint32_t raw, int rop2) {
  Region r = area;
  r.Offset(t.ox, t.oy);
  r = Region::Combine(r, t.clip, RGN_AND);
  if (rop2 == R2_COPYPEN && FillSolidRows(t, r, raw)) return;
  uint32_t mask = t.RawMask();
  for (auto& rc : r.rects)
    for (int y = rc.top; y < rc.bottom; ++y)
      for (int x = rc.left; x < rc.right; ++x) {
        if (rop2 == R2_COPYPEN) {
          t.Write(x, y, raw);
          continue;
        }
        uint32_t d = t.Read(x, y);
        t.Write(x, y, Rop2(rop2, raw, d) & mask);
      }
}

}  // namespace gdi
}  // namespace pf

using namespace pf::gdi;

namespace {

std::shared_ptr<DC> Dc(HDC h) { return FindDC(h); }

int ClipResult(DC& dc) { return EffectiveClip(dc).Complexity(); }

}  // namespace

// The given DC is only checked for validity and nothing is copied from it. Null is accepted, and
// the new DC starts with the default bitmap selected.
PF_EXTERN_C PF_API HDC CreateCompatibleDC(HDC hdc) try {
  Lock l(Mutex());
  if (hdc && !Dc(hdc)) return nullptr;
  auto dc = std::make_shared<DC>();
  dc->memory = true;
  return NewDC(dc);
}
PF_BOUNDARY(nullptr)

PF_EXTERN_C PF_API BOOL DeleteDC(HDC hdc) try {
  Lock l(Mutex());
  auto dc = Dc(hdc);
  if (!dc) return FALSE;
  ReleaseDCObjects(*dc);
  Unregister(hdc);
  return TRUE;
}
PF_BOUNDARY(FALSE)

PF_EXTERN_C PF_API HGDIOBJ SelectObject(HDC hdc, HGDIOBJ h) try {
  Lock l(Mutex());
  auto dc = Dc(hdc);
  auto o = Find(h);
  if (!dc || !o) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  HGDIOBJ* slot = nullptr;
  switch (o->type) {
    case OBJ_PEN:
      slot = &dc->s.pen;
      break;
    case OBJ_BRUSH:
      slot = &dc->s.brush;
      break;
    case OBJ_FONT:
      slot = &dc->s.font;
      break;
    case OBJ_BITMAP: {
      if (!dc->memory) return nullptr;
      // A bitmap may be selected into one DC at a time. Selecting it again into the same DC is
      // fine, and stock bitmaps are exempt because memory DCs share the default one.
      if (o->selected > 0 && dc->s.bitmap != h && !o->stock) return nullptr;  // in another DC
      slot = &dc->s.bitmap;
      break;
    }
    case OBJ_REGION:
      // A region yields the clip's complexity code in place of an old handle. SelectClipRgn takes
      // the lock again while it is held here, so the mutex must allow its owner to re-enter.
      return reinterpret_cast<HGDIOBJ>(intptr_t(SelectClipRgn(hdc, static_cast<HRGN>(h))));
    default:
      SetLastError(ERROR_INVALID_PARAMETER);
      return nullptr;
  }
  HGDIOBJ old = *slot;
  // Selecting the current object again must leave its count alone.
  if (old == h) return old;
  MarkSelected(h, 1);
  *slot = h;
  if (old) MarkSelected(old, -1);
  return old;
}
PF_BOUNDARY(nullptr)

PF_EXTERN_C PF_API HGDIOBJ GetCurrentObject(HDC hdc, UINT type) try {
  Lock l(Mutex());
  auto dc = Dc(hdc);
  if (!dc) return nullptr;
  switch (type) {
    case OBJ_PEN:
      return dc->s.pen;
    case OBJ_BRUSH:
      return dc->s.brush;
    case OBJ_FONT:
      return dc->s.font;
    case OBJ_PAL:
      return dc->s.palette;
    case OBJ_BITMAP:
      return dc->s.bitmap;
    default:
      return nullptr;
  }
}
PF_BOUNDARY(nullptr)

PF_EXTERN_C PF_API int SaveDC(HDC hdc) try {
  Lock l(Mutex());
  auto dc = Dc(hdc);
  if (!dc) return 0;
  dc->saved.push_back(dc->s);
  return int(dc->saved.size());
}
PF_BOUNDARY(0)

PF_EXTERN_C PF_API BOOL RestoreDC(HDC hdc, int n) try {
  Lock l(Mutex());
  auto dc = Dc(hdc);
  if (!dc) return FALSE;
  int depth = int(dc->saved.size());
  // A positive n is an absolute level and a negative one counts back from the top. With three
  // saved levels, -1 gives 3 and -3 gives 1.
  int index = n > 0 ? n : depth + n + 1;  // 1-based level to restore
  if (n == 0 || index < 1 || index > depth) return FALSE;
  DCState st = dc->saved[size_t(index - 1)];
  // The restored level is dropped along with those above it. Restoring level 2 of 3 leaves only
  // level 1.
  dc->saved.resize(size_t(index - 1));
  // Objects deleted meanwhile fall back to the stock defaults.
  auto keep = [](HGDIOBJ h, HGDIOBJ def) { return Find(h) ? h : def; };
  st.pen = keep(st.pen, GetStockObject(BLACK_PEN));
  st.brush = keep(st.brush, GetStockObject(WHITE_BRUSH));
  st.font = keep(st.font, GetStockObject(SYSTEM_FONT));
  st.palette = static_cast<HPALETTE>(keep(st.palette, GetStockObject(DEFAULT_PALETTE)));
  if (dc->memory) st.bitmap = keep(st.bitmap, DefaultBitmap());
  // The restored objects are counted before the current ones are released, so an object present in
  // both states does not pass through a count of zero. The release must come before the
  // assignment, because it works on the handles still in the DC.
  for (HGDIOBJ h : {st.pen, st.brush, st.font, HGDIOBJ(st.palette), st.bitmap})
    if (h) MarkSelected(h, 1);
  ReleaseDCObjects(*dc);
  dc->s = st;
  return TRUE;
}
PF_BOUNDARY(FALSE)

PF_EXTERN_C PF_API int GetDeviceCaps(HDC hdc, int index) try {
  Lock l(Mutex());
  auto dc = Dc(hdc);
  if (!dc) return 0;
  if (dc->printer) return pf::print::DeviceCaps(*dc->printer, index);
  PfScreenInfo scr{};
  PfGetScreen(&scr);
  bool pal = scr.paletteDisplay != FALSE;
  // A palette display reports 8 bits per pixel whatever the screen's own setting says, in line
  // with the palette capabilities reported below.
  int bits = pal ? 8 : scr.bitsPerPixel;
  switch (index) {
    case DRIVERVERSION:
      return 0x4000;
    case TECHNOLOGY:
      return DT_RASDISPLAY;
    case HORZSIZE:
      // Millimetres at 96 dots per inch, that is width * 25.4 / 96 kept in whole numbers: 1920
      // pixels give 508. The division rounds down.
      return scr.width * 254 / 960;
    case VERTSIZE:
      return scr.height * 254 / 960;
    case HORZRES:
    case DESKTOPHORZRES:
      return scr.width;
    case VERTRES:
    case DESKTOPVERTRES:
      return scr.height;
    case BITSPIXEL:
      return bits;
    case PLANES:
      return 1;
    case NUMBRUSHES:
    case NUMPENS:
      return -1;
    case NUMFONTS:
      return 0;
    case NUMCOLORS:
      return pal ? 20 : -1;
    case CURVECAPS:
      return 0xFF;
    case LINECAPS:
      return 0xFE;
    case POLYGONALCAPS:
      return 0xFF;
    case TEXTCAPS:
      return 0x7807;
    case CLIPCAPS:
      return 1;
    case RASTERCAPS:
      return RC_BITBLT | RC_BITMAP64 | RC_GDI20_OUTPUT | RC_DI_BITMAP | RC_DIBTODEV | RC_BIGFONT |
             RC_STRETCHBLT | RC_FLOODFILL | RC_STRETCHDIB | (pal ? RC_PALETTE : 0);
    case ASPECTX:
    case ASPECTY:
      return 36;
    case ASPECTXY:
      // The diagonal of the 36 by 36 aspect above, about 50.9, rounded up.
      return 51;
    case LOGPIXELSX:
    case LOGPIXELSY:
      return 96;
    case SIZEPALETTE:
      return pal ? 256 : 0;
    case NUMRESERVED:
      return pal ? 20 : 0;
    case COLORRES:
      return pal ? 18 : 24;
    case VREFRESH:
      return 60;
    case BLTALIGNMENT:
      return 0;
    default:
      return 0;
  }
}
PF_BOUNDARY(-1)

PF_EXTERN_C PF_API int SetMapMode(HDC hdc, int iMode) try {
  Lock l(Mutex());
  auto dc = Dc(hdc);
  if (!dc || iMode != MM_TEXT) return 0;
  return MM_TEXT;
}
PF_BOUNDARY(0)
PF_EXTERN_C PF_API int GetMapMode(HDC hdc) try {
  Lock l(Mutex());
  return Dc(hdc) ? MM_TEXT : 0;
}
PF_BOUNDARY(0)

#define PF_POINT_ACCESSORS(Name, field)                                    \
  PF_EXTERN_C PF_API BOOL Set##Name(HDC hdc, int x, int y, LPPOINT lppt) { \
    Lock l(Mutex());                                                       \
    auto dc = Dc(hdc);                                                     \
    if (!dc) return FALSE;                                                 \
    if (lppt) *lppt = dc->s.field;                                         \
    dc->s.field = POINT{x, y};                                             \
    return TRUE;                                                           \
  }                                                                        \
  PF_EXTERN_C PF_API BOOL Get##Name(HDC hdc, LPPOINT lppt) {               \
    Lock l(Mutex());                                                       \
    auto dc = Dc(hdc);                                                     \
    if (!dc || !lppt) return FALSE;                                        \
    *lppt = dc->s.field;                                                   \
    return TRUE;                                                           \
  }
PF_POINT_ACCESSORS(ViewportOrgEx, vpOrg)
PF_POINT_ACCESSORS(WindowOrgEx, winOrg)
PF_POINT_ACCESSORS(BrushOrgEx, brushOrg)
#undef PF_POINT_ACCESSORS

namespace {
// Shared body for moving either origin; the member pointer says which. The old value is handed
// back before the change, and the shift adds to the current origin instead of replacing it.
BOOL OffsetOrg(HDC hdc, POINT DCState::*field, int x, int y, LPPOINT lppt) {
  Lock l(Mutex());
  auto dc = Dc(hdc);
  if (!dc) return FALSE;
  POINT& org = dc->s.*field;
  if (lppt) *lppt = org;
  org.x += x;
  org.y += y;
  return TRUE;
}
}  // namespace

PF_EXTERN_C PF_API BOOL OffsetViewportOrgEx(HDC hdc, int x, int y, LPPOINT lppt) try {
  return OffsetOrg(hdc, &DCState::vpOrg, x, y, lppt);
}
PF_BOUNDARY(FALSE)
PF_EXTERN_C PF_API BOOL OffsetWindowOrgEx(HDC hdc, int x, int y, LPPOINT lppt) try {
  return OffsetOrg(hdc, &DCState::winOrg, x, y, lppt);
}
PF_BOUNDARY(FALSE)
PF_EXTERN_C PF_API BOOL LPtoDP(HDC hdc, LPPOINT lppt, int c) try {
  Lock l(Mutex());
  auto dc = Dc(hdc);
  if (!dc || (!lppt && c > 0)) return FALSE;
  for (int i = 0; i < c; ++i) lppt[i] = ToDevice(*dc, lppt[i].x, lppt[i].y);
  return TRUE;
}
PF_BOUNDARY(FALSE)
PF_EXTERN_C PF_API BOOL DPtoLP(HDC hdc, LPPOINT lppt, int c) try {
  Lock l(Mutex());
  auto dc = Dc(hdc);
  if (!dc || (!lppt && c > 0)) return FALSE;
  // Reverses the mapping by subtracting the viewport origin and adding the window origin. With
  // origins 100 and 20, device x 130 becomes logical 50.
  for (int i = 0; i < c; ++i)
    lppt[i] = POINT{lppt[i].x - dc->s.vpOrg.x + dc->s.winOrg.x,
                    lppt[i].y - dc->s.vpOrg.y + dc->s.winOrg.y};
  return TRUE;
}
PF_BOUNDARY(FALSE)

// A DC attribute's setter (returning the old value, or `failed` for a bad DC or a value that
// fails `check`) and getter.
#define PF_DC_ATTR(SetName, GetName, field, T, check, failed) \
  PF_EXTERN_C PF_API T SetName(HDC hdc, T v) {                \
    Lock l(Mutex());                                          \
    auto dc = Dc(hdc);                                        \
    if (!dc || !(check)) return failed;                       \
    T old = T(dc->s.field);                                   \
    dc->s.field = v;                                          \
    return old;                                               \
  }                                                           \
  PF_EXTERN_C PF_API T GetName(HDC hdc) {                     \
    Lock l(Mutex());                                          \
    auto dc = Dc(hdc);                                        \
    return dc ? T(dc->s.field) : failed;                      \
  }
PF_DC_ATTR(SetROP2, GetROP2, rop2, int, v >= R2_BLACK && v <= R2_WHITE, 0)
PF_DC_ATTR(SetBkMode, GetBkMode, bkMode, int, v == TRANSPARENT || v == OPAQUE, 0)
PF_DC_ATTR(SetStretchBltMode, GetStretchBltMode, stretchMode, int,
           v >= BLACKONWHITE && v <= HALFTONE, 0)
PF_DC_ATTR(SetPolyFillMode, GetPolyFillMode, polyFill, int, v == ALTERNATE || v == WINDING, 0)
PF_DC_ATTR(SetTextAlign, GetTextAlign, textAlign, UINT, true, 0)
PF_DC_ATTR(SetTextCharacterExtra, GetTextCharacterExtra, charExtra, int, true, 0)
PF_DC_ATTR(SetBkColor, GetBkColor, bkColor, COLORREF, true, CLR_INVALID)
PF_DC_ATTR(SetTextColor, GetTextColor, textColor, COLORREF, true, CLR_INVALID)
PF_DC_ATTR(SetDCBrushColor, GetDCBrushColor, dcBrushColor, COLORREF, true, CLR_INVALID)
PF_DC_ATTR(SetDCPenColor, GetDCPenColor, dcPenColor, COLORREF, true, CLR_INVALID)
#undef PF_DC_ATTR

PF_EXTERN_C PF_API BOOL MoveToEx(HDC hdc, int x, int y, LPPOINT lppt) try {
  Lock l(Mutex());
  auto dc = Dc(hdc);
  if (!dc) return FALSE;
  if (lppt) *lppt = dc->s.pos;
  dc->s.pos = POINT{x, y};
  return TRUE;
}
PF_BOUNDARY(FALSE)
PF_EXTERN_C PF_API BOOL GetCurrentPositionEx(HDC hdc, LPPOINT lppt) try {
  Lock l(Mutex());
  auto dc = Dc(hdc);
  if (!dc || !lppt) return FALSE;
  *lppt = dc->s.pos;
  return TRUE;
}
PF_BOUNDARY(FALSE)
PF_EXTERN_C PF_API HWND WindowFromDC(HDC hDC) try {
  Lock l(Mutex());
  auto dc = Dc(hDC);
  return dc ? dc->hwnd : nullptr;
}
PF_BOUNDARY(nullptr)

// ---- clipping ---------------------------------------------------------------------------------

PF_EXTERN_C PF_API int ExtSelectClipRgn(HDC hdc, HRGN hrgn, int mode) try {
  Lock l(Mutex());
  auto dc = Dc(hdc);
  if (!dc) return ERROR;
  if (!hrgn) {
    // A null region is valid only with RGN_COPY, where it removes the clip. That differs from an
    // empty clip, which would block all drawing.
    if (mode != RGN_COPY) return ERROR;
    dc->s.hasClip = false;
    dc->s.clip = Region{};
    return ClipResult(*dc);
  }
  auto r = FindAs<RegionObject>(hrgn, OBJ_REGION);
  if (!r || mode < RGN_AND || mode > RGN_COPY) return ERROR;
  if (mode == RGN_COPY) {
    dc->s.clip = r->rgn;
  } else {
    // Without a clip, the starting point is the whole device area, so that a first RGN_DIFF cuts a
    // hole in it instead of working on nothing.
    Region cur = dc->s.hasClip ? dc->s.clip : DeviceArea(*dc);
    dc->s.clip = Region::Combine(cur, r->rgn, mode);
  }
  dc->s.hasClip = true;
  return ClipResult(*dc);
}
PF_BOUNDARY(0)

PF_EXTERN_C PF_API int SelectClipRgn(HDC hdc, HRGN hrgn) {
  return ExtSelectClipRgn(hdc, hrgn, RGN_COPY);
}

namespace {
// Shared by the intersect and exclude calls. The rectangle is in logical units and is converted
// before it is combined, and the result is a clip of its own even if there was none before.
int ClipRect(HDC hdc, int left, int top, int right, int bottom, int op) {
  Lock l(Mutex());
  auto dc = Dc(hdc);
  if (!dc) return ERROR;
  Region rect = Region::FromRect(ToDeviceRect(*dc, RECT{left, top, right, bottom}));
  Region cur = dc->s.hasClip ? dc->s.clip : DeviceArea(*dc);
  dc->s.clip = Region::Combine(cur, rect, op);
  dc->s.hasClip = true;
  return ClipResult(*dc);
}
}  // namespace

PF_EXTERN_C PF_API int IntersectClipRect(HDC hdc, int left, int top, int right, int bottom) try {
  return ClipRect(hdc, left, top, right, bottom, RGN_AND);
}
PF_BOUNDARY(0)
PF_EXTERN_C PF_API int ExcludeClipRect(HDC hdc, int left, int top, int right, int bottom) try {
  return ClipRect(hdc, left, top, right, bottom, RGN_DIFF);
}
PF_BOUNDARY(0)
PF_EXTERN_C PF_API int OffsetClipRgn(HDC hdc, int x, int y) try {
  Lock l(Mutex());
  auto dc = Dc(hdc);
  if (!dc) return ERROR;
  // The offset is in device units, as the clip is. Without a clip there is nothing to move, and
  // the call just reports the complexity of the device area.
  if (dc->s.hasClip) dc->s.clip.Offset(x, y);
  return ClipResult(*dc);
}
PF_BOUNDARY(0)
PF_EXTERN_C PF_API int GetClipBox(HDC hdc, LPRECT lprect) try {
  Lock l(Mutex());
  auto dc = Dc(hdc);
  if (!dc || !lprect) return ERROR;
  Region r = EffectiveClip(*dc);
  RECT b = r.Bounds();
  // Only the corner is converted to logical units; width and height carry over unchanged because
  // the mapping does not scale.
  POINT a{b.left - dc->s.vpOrg.x + dc->s.winOrg.x, b.top - dc->s.vpOrg.y + dc->s.winOrg.y};
  *lprect = RECT{a.x, a.y, a.x + (b.right - b.left), a.y + (b.bottom - b.top)};
  return r.Complexity();
}
PF_BOUNDARY(0)
PF_EXTERN_C PF_API int GetClipRgn(HDC hdc, HRGN hrgn) try {
  Lock l(Mutex());
  auto dc = Dc(hdc);
  auto r = FindAs<RegionObject>(hrgn, OBJ_REGION);
  if (!dc || !r) return -1;
  // Returns 0 and leaves the caller's region as it was when no clip is set, 1 when the clip was
  // stored in it, and -1 for a bad handle. Only the application's clip is reported, not the
  // visible region.
  if (!dc->s.hasClip) return 0;
  r->rgn = dc->s.clip;
  return 1;
}
PF_BOUNDARY(-1)
PF_EXTERN_C PF_API BOOL PtVisible(HDC hdc, int x, int y) try {
  Lock l(Mutex());
  auto dc = Dc(hdc);
  if (!dc) return FALSE;
  POINT p = ToDevice(*dc, x, y);
  return EffectiveClip(*dc).Contains(p.x, p.y);
}
PF_BOUNDARY(FALSE)
PF_EXTERN_C PF_API BOOL RectVisible(HDC hdc, const RECT* lprect) try {
  Lock l(Mutex());
  auto dc = Dc(hdc);
  if (!dc || !lprect) return FALSE;
  // Any overlap counts, so a rectangle that is only partly inside the clip is still visible.
  Region r =
      Region::Combine(EffectiveClip(*dc), Region::FromRect(ToDeviceRect(*dc, *lprect)), RGN_AND);
  return !r.Empty();
}
PF_BOUNDARY(FALSE)

PF_EXTERN_C PF_API HDC CreateDCA(LPCSTR driver, LPCSTR device, LPCSTR port, const void* pdm);
PF_EXTERN_C PF_API HDC CreateICA(LPCSTR pszDriver, LPCSTR pszDevice, LPCSTR pszPort,
                                 const void* pdm) try {
  HDC h = CreateDCA(pszDriver, pszDevice, pszPort, pdm);
  if (h) {
    Lock l(Mutex());
    if (auto dc = Dc(h)) {
      // An information context is an ordinary DC with this flag set: attributes and capabilities
      // can be queried, but MakeTarget refuses to draw on it. A printer DC must be told
      // separately, as it keeps its own state.
      dc->info = true;
      if (dc->printer) pf::print::SetInformationOnly(*dc->printer);
    }
  }
  return h;
}
PF_BOUNDARY(nullptr)
