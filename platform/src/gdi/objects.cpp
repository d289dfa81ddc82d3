// The GDI object table, stock objects, SelectObject/DeleteObject/GetObjectA, pens, brushes,
// system colours and the rectangle helpers.
#include <cstring>
#include <unordered_map>

#include "gdi/gdi_internal.h"

namespace pf {
namespace gdi {

// Keeps every GDI object in one handle table and hands callers opaque numeric handles to it.
// Creation functions fill in an object and pass it to Register; later calls turn the handle back
// into a shared pointer with Find, and DeleteObject ends in Unregister. An object that is still
// selected outlives its deletion until MarkSelected brings its count down to zero. The stock
// objects and system brushes are built together on first use and are never removed. The table and
// the system colours share one mutex, which has to be recursive because functions holding it call
// others that lock it again.
std::recursive_mutex& Mutex() {
  static std::recursive_mutex m;
  return m;
}

namespace {

// Maps handle values to objects. The table holds one reference, so a caller that already got a
// pointer from Find can keep using the object after its entry is erased.
struct Table {
  std::unordered_map<uint32_t, std::shared_ptr<Object>> objects;
  // The first handle value. It lies far above 31, so a real handle can't be mistaken for the small
  // colour numbers ResolveBrushArg accepts.
  uint32_t next = 0x01000004;
};
Table& Tab() {
  static Table* t = new Table;  // lives to process exit (stock objects are used by destructors)
  return *t;
}

// Current system colours by index, 0 to 30. SetSysColors changes them in place, so read them under
// the mutex, as SysColor does.
COLORREF g_sysColors[31] = {
    RGB(192, 192, 192), RGB(0, 128, 128),   RGB(0, 0, 128),     RGB(128, 128, 128),
    RGB(192, 192, 192), RGB(255, 255, 255), RGB(0, 0, 0),       RGB(0, 0, 0),
    RGB(0, 0, 0),       RGB(255, 255, 255), RGB(192, 192, 192), RGB(192, 192, 192),
    RGB(128, 128, 128), RGB(0, 0, 128),     RGB(255, 255, 255), RGB(192, 192, 192),
    RGB(128, 128, 128), RGB(128, 128, 128), RGB(0, 0, 0),       RGB(192, 192, 192),
    RGB(255, 255, 255), RGB(0, 0, 0),       RGB(192, 192, 192), RGB(0, 0, 0),
    RGB(255, 255, 225), RGB(180, 180, 180), RGB(0, 0, 128),     RGB(16, 132, 208),
    RGB(181, 181, 181), RGB(0, 0, 128),     RGB(192, 192, 192)};

// Handles of the shared objects. Slot 9 of objects is not filled and stays null; GetStockObject
// refuses that index.
struct Stock {
  HGDIOBJ objects[20] = {};
  HBRUSH sysBrushes[31] = {};
  HBITMAP bitmap = nullptr;
};

// The stock flag makes DeleteObject report success without removing the pen.
HGDIOBJ StockPen(UINT style, COLORREF c) {
  auto p = std::make_shared<Pen>();
  p->type = OBJ_PEN;
  p->style = style;
  p->color = c;
  p->stock = true;
  return Register(p);
}
// A sys value of 0 to 30 ties the brush to that system colour; -1 means the colour given here is
// final.
HGDIOBJ StockBrush(UINT style, COLORREF c, int sys = -1) {
  auto b = std::make_shared<Brush>();
  b->type = OBJ_BRUSH;
  b->style = style;
  b->color = c;
  b->sysIndex = sys;
  b->stock = true;
  return Register(b);
}

// Builds the whole set once, inside the initialiser of a local static, so concurrent first callers
// get the same set.
Stock& Stocks() {
  static Stock* s = [] {
    Lock l(Mutex());
    auto* st = new Stock;
    st->objects[WHITE_BRUSH] = StockBrush(BS_SOLID, RGB(255, 255, 255));
    st->objects[LTGRAY_BRUSH] = StockBrush(BS_SOLID, RGB(192, 192, 192));
    st->objects[GRAY_BRUSH] = StockBrush(BS_SOLID, RGB(128, 128, 128));
    st->objects[DKGRAY_BRUSH] = StockBrush(BS_SOLID, RGB(64, 64, 64));
    st->objects[BLACK_BRUSH] = StockBrush(BS_SOLID, RGB(0, 0, 0));
    st->objects[NULL_BRUSH] = StockBrush(BS_NULL, 0);
    st->objects[WHITE_PEN] = StockPen(PS_SOLID, RGB(255, 255, 255));
    st->objects[BLACK_PEN] = StockPen(PS_SOLID, 0);
    st->objects[NULL_PEN] = StockPen(PS_NULL, 0);
    for (int i : {OEM_FIXED_FONT, ANSI_FIXED_FONT, ANSI_VAR_FONT, SYSTEM_FONT, DEVICE_DEFAULT_FONT,
                  SYSTEM_FIXED_FONT, DEFAULT_GUI_FONT})
      st->objects[i] = StockFont(i);
    // DefaultPalette registers its own object and returns the same handle each time, so this slot
    // shares it instead of making a second palette.
    st->objects[DEFAULT_PALETTE] = DefaultPalette();
    st->objects[DC_BRUSH] = StockBrush(BS_SOLID, RGB(255, 255, 255));
    st->objects[DC_PEN] = StockPen(PS_SOLID, 0);
    // The colour stored here is only the value at creation. The index passed as the last argument
    // lets GetObjectA report the present colour after SetSysColors.
    for (int i = 0; i < 31; ++i)
      st->sysBrushes[i] = static_cast<HBRUSH>(StockBrush(BS_SOLID, g_sysColors[i], i));
    // A 1 by 1 monochrome bitmap, handed out by DefaultBitmap.
    auto bm = NewBitmap(1, 1, 1, false, true);
    bm->stock = true;
    st->bitmap = static_cast<HBITMAP>(Register(bm));
    return st;
  }();
  return *s;
}

// Handles wider than 32 bits become 0, which is not a key in use. Plain truncation would let
// 0x101000004 pass for the object at 0x01000004.
uint32_t Key(HGDIOBJ h) {
  uintptr_t v = reinterpret_cast<uintptr_t>(h);
  return v > 0xFFFFFFFFu ? 0 : uint32_t(v);
}

}  // namespace

// Takes over the object and returns its new handle. Values go up in steps of 4: 0x01000004, then
// 0x01000008.
HGDIOBJ Register(std::shared_ptr<Object> obj) {
  Lock l(Mutex());
  Table& t = Tab();
  uint32_t k = t.next;
  t.next += 4;
  t.objects[k] = std::move(obj);
  return reinterpret_cast<HGDIOBJ>(uintptr_t(k));
}

// Returns null for an unknown or null handle and leaves the last error to the caller. The mutex is
// released on return, so the pointer keeps the object alive but doesn't guard its fields.
std::shared_ptr<Object> Find(HGDIOBJ h) {
  Lock l(Mutex());
  auto& m = Tab().objects;
  auto it = m.find(Key(h));
  if (it == m.end() || !h) return nullptr;
  return it->second;
}

// Drops only the table's reference; an unknown handle has no effect.
void Unregister(HGDIOBJ h) {
  Lock l(Mutex());
  Tab().objects.erase(Key(h));
}

// Adjusts the selection count and completes a postponed deletion. With selected at 1, DeleteObject
// only sets deletePending; a later call with -1 brings the count to 0 and erases the entry.
void MarkSelected(HGDIOBJ h, int delta) {
  auto o = Find(h);
  if (!o) return;
  o->selected += delta;
  if (o->selected <= 0 && o->deletePending) Unregister(h);
}

// An index outside 0 to 30 gives 0, which is black.
COLORREF SysColor(int index) {
  Lock l(Mutex());
  return index >= 0 && index < 31 ? g_sysColors[index] : 0;
}

HBITMAP DefaultBitmap() { return Stocks().bitmap; }

// Accepts a system colour number plus one in place of a brush handle. A value of 6 gives
// sysBrushes[5], whose initial colour is white; anything outside 1 to 31 is returned as it came.
HBRUSH ResolveBrushArg(HBRUSH hbr) {
  uintptr_t v = reinterpret_cast<uintptr_t>(hbr);
  if (v >= 1 && v <= 31) return Stocks().sysBrushes[v - 1];
  return hbr;
}

}  // namespace gdi
}  // namespace pf

using namespace pf::gdi;

PF_EXTERN_C PF_API HGDIOBJ GetStockObject(int i) try {
  if (i < 0 || i >= 20 || i == 9) return nullptr;
  return Stocks().objects[i];
}
// Supplies the handler for the try on the signature, so it must directly follow the function body.
PF_BOUNDARY(nullptr)

PF_EXTERN_C PF_API DWORD PfGdiObjectCount(void) try {
  // Forces the stock objects into the table first, so the count includes them even when this is
  // the first GDI call.
  Stocks();
  Lock l(Mutex());
  return DWORD(Tab().objects.size());
}
PF_BOUNDARY(0)

PF_EXTERN_C PF_API DWORD GetObjectType(HGDIOBJ h) try {
  auto o = Find(h);
  if (!o) {
    SetLastError(ERROR_INVALID_HANDLE);
    return 0;
  }
  return o->type;
}
PF_BOUNDARY(0)

PF_EXTERN_C PF_API BOOL DeleteObject(HGDIOBJ ho) try {
  // Held across the lookup, the selection test and the removal, so that no other thread holding
  // the mutex can select the object in between.
  Lock l(Mutex());
  auto o = Find(ho);
  // Device contexts live in the same table but can't be deleted through this function.
  if (!o || o->type == OBJ_DC || o->type == OBJ_MEMDC) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (o->stock) return TRUE;
  // Still selected somewhere: the handle stays valid and MarkSelected erases it on the last
  // deselection. The caller sees success at once.
  if (o->selected > 0) {
    o->deletePending = true;
    return TRUE;
  }
  Unregister(ho);
  return TRUE;
}
PF_BOUNDARY(FALSE)

PF_EXTERN_C PF_API BOOL UnrealizeObject(HGDIOBJ h) try {
  auto o = Find(h);
  if (!o) return FALSE;
  // Makes SystemIndexOf ignore the stored map until the next RealizePalette. Other object types
  // succeed without any change.
  if (o->type == OBJ_PAL) static_cast<Palette*>(o.get())->realised = false;
  return TRUE;
}
PF_BOUNDARY(FALSE)

PF_EXTERN_C PF_API BOOL GdiFlush(void) { return TRUE; }

PF_EXTERN_C PF_API int GetObjectA(HANDLE h, int c, LPVOID pv) try {
  Lock l(Mutex());
  auto o = Find(h);
  if (!o) {
    SetLastError(ERROR_INVALID_HANDLE);
    return 0;
  }
  // Shared result rule: a null buffer asks for the full size, otherwise at most c bytes are
  // copied. With c = 1, a palette yields one byte of its two-byte count; zero or negative c yields
  // 0.
  auto copy = [&](const void* src, int size) -> int {
    if (!pv) return size;
    int n = std::min(c, size);
    if (n <= 0) return 0;
    std::memcpy(pv, src, size_t(n));
    return n;
  };
  switch (o->type) {
    case OBJ_BITMAP: {
      auto* b = static_cast<Bitmap*>(o.get());
      DIBSECTION ds{};
      LONG wordStride, wordTotal;
      // Only DIB sections report their own stride and bits. Other bitmaps take their row size from
      // WordRows and report a null bmBits.
      if (!b->dib && !WordRows(*b, wordStride, wordTotal)) return 0;
      ds.dsBm.bmType = 0;
      ds.dsBm.bmWidth = b->width;
      ds.dsBm.bmHeight = b->height;
      ds.dsBm.bmWidthBytes = b->dib ? LONG(b->stride) : wordStride;
      ds.dsBm.bmPlanes = 1;
      ds.dsBm.bmBitsPixel = WORD(b->bpp);
      ds.dsBm.bmBits = b->dib ? b->bits : nullptr;
      // A DIB section gives the long structure only if the buffer can hold all of it, or if the
      // size is being asked for. A shorter buffer gets the plain BITMAP part.
      if (b->dib && (!pv || c >= int(sizeof(DIBSECTION)))) {
        ds.dsBmih = b->header;
        for (int i = 0; i < 3; ++i) ds.dsBitfields[i] = b->bitfields ? b->masks[i] : 0;
        return copy(&ds, sizeof(DIBSECTION));
      }
      return copy(&ds.dsBm, sizeof(BITMAP));
    }
    case OBJ_PEN: {
      auto* p = static_cast<Pen*>(o.get());
      // ExtCreatePen keeps type and other flags in style, so they are masked off here. The width
      // goes in x; y is 0.
      LOGPEN lp{p->style & (PS_STYLE_MASK), POINT{p->width, 0}, p->color};
      return copy(&lp, sizeof(LOGPEN));
    }
    case OBJ_BRUSH: {
      auto* b = static_cast<Brush*>(o.get());
      // A system brush reports the colour as it is now, not the one it was created with.
      LOGBRUSH lb{b->style, b->sysIndex >= 0 ? SysColor(b->sysIndex) : b->color,
                  ULONG_PTR(b->style == BS_HATCHED ? b->hatch : 0)};
      return copy(&lb, sizeof(LOGBRUSH));
    }
    case OBJ_FONT: {
      auto* f = static_cast<Font*>(o.get());
      return copy(&f->lf, sizeof(LOGFONTA));
    }
    case OBJ_PAL: {
      // For a palette the result is just the number of entries, as a WORD.
      WORD n = WORD(static_cast<Palette*>(o.get())->entries.size());
      return copy(&n, sizeof(WORD));
    }
    default:
      SetLastError(ERROR_INVALID_HANDLE);
      return 0;
  }
}
PF_BOUNDARY(0)

// ---- pens -----------------------------------------------------------------------------------

PF_EXTERN_C PF_API HPEN CreatePen(int iStyle, int cWidth, COLORREF color) try {
  if (iStyle < 0 || iStyle > PS_INSIDEFRAME) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto p = std::make_shared<Pen>();
  p->type = OBJ_PEN;
  p->style = UINT(iStyle);
  // Zero and negative widths become 1 before the dash test below: PS_DASH with width 0 stays
  // dashed, with width 3 it turns solid.
  p->width = std::max(1, cWidth);
  // Wide pens are always solid.
  if (p->width > 1 && iStyle >= PS_DASH && iStyle <= PS_DASHDOTDOT) p->style = PS_SOLID;
  p->color = color;
  return static_cast<HPEN>(Register(p));
}
PF_BOUNDARY(nullptr)

PF_EXTERN_C PF_API HPEN CreatePenIndirect(const LOGPEN* plpen) try {
  if (!plpen) return nullptr;
  return CreatePen(int(plpen->lopnStyle), plpen->lopnWidth.x, plpen->lopnColor);
}
PF_BOUNDARY(nullptr)

PF_EXTERN_C PF_API HPEN ExtCreatePen(DWORD iPenStyle, DWORD cWidth, const LOGBRUSH* plbrush,
                                     DWORD cStyle, const DWORD* pstyle) try {
  if (!plbrush) return nullptr;
  DWORD dash = iPenStyle & PS_STYLE_MASK;
  // A user style needs an array of 1 to 16 dash lengths.
  if (dash > PS_ALTERNATE || (dash == PS_USERSTYLE && (!pstyle || cStyle == 0 || cStyle > 16))) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto p = std::make_shared<Pen>();
  p->type = OBJ_PEN;
  p->style = iPenStyle;
  // Only geometric pens keep the requested width; the others are one unit wide.
  p->width = (iPenStyle & PS_TYPE_MASK) == PS_GEOMETRIC ? std::max<int>(1, int(cWidth)) : 1;
  p->color = plbrush->lbStyle == BS_NULL ? 0 : plbrush->lbColor;
  // A null brush makes the pen invisible. Only the style bits are replaced, so the type and
  // remaining flags survive.
  if (plbrush->lbStyle == BS_NULL) p->style = (p->style & ~PS_STYLE_MASK) | PS_NULL;
  // The lengths are copied, so the caller's array need not outlive this call.
  if (dash == PS_USERSTYLE) p->user.assign(pstyle, pstyle + cStyle);
  return static_cast<HPEN>(Register(p));
}
PF_BOUNDARY(nullptr)

// ---- brushes --------------------------------------------------------------------------------

PF_EXTERN_C PF_API HBRUSH CreateSolidBrush(COLORREF color) try {
  auto b = std::make_shared<Brush>();
  b->type = OBJ_BRUSH;
  b->color = color;
  return static_cast<HBRUSH>(Register(b));
}
PF_BOUNDARY(nullptr)

PF_EXTERN_C PF_API HBRUSH CreateHatchBrush(int iHatch, COLORREF color) try {
  if (iHatch < HS_HORIZONTAL || iHatch > HS_DIAGCROSS) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto b = std::make_shared<Brush>();
  b->type = OBJ_BRUSH;
  b->style = BS_HATCHED;
  b->hatch = iHatch;
  b->color = color;
  return static_cast<HBRUSH>(Register(b));
}
PF_BOUNDARY(nullptr)

PF_EXTERN_C PF_API HBRUSH CreatePatternBrush(HBITMAP hbm) try {
  Lock l(Mutex());
  auto src = FindAs<Bitmap>(hbm, OBJ_BITMAP);
  if (!src || src->width <= 0 || src->height <= 0) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  // The brush gets its own copy of the pixels, so later drawing into the source or deleting it
  // doesn't affect the pattern.
  auto copy = std::make_shared<Bitmap>(*src);
  // These fields describe the source's table entry and selections. The copy is never registered,
  // so it starts clean.
  copy->selected = 0;
  copy->deletePending = false;
  copy->stock = false;
  // The member-wise copy left bits pointing into the source's memory; it must be moved to the
  // copy's own buffer.
  copy->bits = copy->store.data();
  if (src->bits != src->store.data()) {  // a DIB section's memory lives elsewhere
    copy->store.assign(src->bits, src->bits + size_t(src->stride) * src->height);
    copy->bits = copy->store.data();
  }
  auto b = std::make_shared<Brush>();
  b->type = OBJ_BRUSH;
  b->style = BS_PATTERN;
  b->pattern = copy;
  // Marks patterns made from one-bit bitmaps that aren't DIB sections.
  b->monoPattern = !src->dib && src->bpp == 1;
  return static_cast<HBRUSH>(Register(b));
}
PF_BOUNDARY(nullptr)

PF_EXTERN_C PF_API HBRUSH CreateDIBPatternBrushPt(const void* lpPackedDIB, UINT iUsage) try {
  if (!lpPackedDIB) return nullptr;
  Lock l(Mutex());
  // The caller's packed DIB carries no size of its own.
  DibFormat packed;
  if (!ReadDib(lpPackedDIB, SIZE_MAX, iUsage, DibPart::kPacked, packed)) return nullptr;
  DibSource src;
  // No device context is passed in, so the default palette is the one offered to Init.
  std::vector<PALETTEENTRY> pal = DefaultPaletteObject()->entries;
  if (!src.Init(static_cast<const BITMAPINFO*>(lpPackedDIB), packed.bits, iUsage, &pal))
    return nullptr;
  // Pixels are converted once to a 32-bit bitmap, so the brush no longer depends on the packed
  // data or its format.
  auto bm = NewBitmap(src.width, src.height, 32, false, true);
  for (int y = 0; y < src.height; ++y) {
    const uint8_t* row = src.RowTop(y);
    for (int x = 0; x < src.width; ++x) bm->Put(x, y, src.Pixel(row, x));
  }
  auto b = std::make_shared<Brush>();
  b->type = OBJ_BRUSH;
  b->style = BS_DIBPATTERNPT;
  b->pattern = bm;
  return static_cast<HBRUSH>(Register(b));
}
PF_BOUNDARY(nullptr)

PF_EXTERN_C PF_API HBRUSH CreateBrushIndirect(const LOGBRUSH* plbrush) try {
  if (!plbrush) return nullptr;
  // The meaning of lbHatch depends on the style: a hatch number, a bitmap handle or a pointer to a
  // packed DIB. In the DIB case the low word of lbColor carries the colour usage.
  switch (plbrush->lbStyle) {
    case BS_SOLID:
      return CreateSolidBrush(plbrush->lbColor);
    case BS_NULL:
      // Returns the shared stock brush, not a new object, so deleting it has no effect.
      return static_cast<HBRUSH>(GetStockObject(NULL_BRUSH));
    case BS_HATCHED:
      return CreateHatchBrush(int(plbrush->lbHatch), plbrush->lbColor);
    case BS_PATTERN:
      return CreatePatternBrush(reinterpret_cast<HBITMAP>(plbrush->lbHatch));
    case BS_DIBPATTERNPT:
      return CreateDIBPatternBrushPt(reinterpret_cast<const void*>(plbrush->lbHatch),
                                     UINT(plbrush->lbColor & 0xFFFF));
    default:
      SetLastError(ERROR_INVALID_PARAMETER);
      return nullptr;
  }
}
PF_BOUNDARY(nullptr)

// ---- system colours -------------------------------------------------------------------------

PF_EXTERN_C PF_API DWORD GetSysColor(int nIndex) { return SysColor(nIndex); }

PF_EXTERN_C PF_API HBRUSH GetSysColorBrush(int nIndex) try {
  if (nIndex < 0 || nIndex >= 31) return nullptr;
  // A shared handle that stays the same when the colour changes.
  return Stocks().sysBrushes[nIndex];
}
PF_BOUNDARY(nullptr)

PF_EXTERN_C PF_API BOOL SetSysColors(int cElements, const INT* lpaElements,
                                     const COLORREF* lpaRgbValues) try {
  // A count of 0 is accepted even with null arrays.
  if (cElements < 0 || (cElements > 0 && (!lpaElements || !lpaRgbValues))) return FALSE;
  Lock l(Mutex());
  // Indices outside the table are skipped without failing the call, and the top byte of each
  // colour is dropped.
  for (int i = 0; i < cElements; ++i)
    if (lpaElements[i] >= 0 && lpaElements[i] < 31)
      g_sysColors[lpaElements[i]] = lpaRgbValues[i] & 0xFFFFFF;
  return TRUE;
}
PF_BOUNDARY(FALSE)

// ---- rectangles -----------------------------------------------------------------------------

PF_EXTERN_C PF_API BOOL SetRect(LPRECT lprc, int xLeft, int yTop, int xRight, int yBottom) try {
  if (!lprc) return FALSE;
  *lprc = RECT{xLeft, yTop, xRight, yBottom};
  return TRUE;
}
PF_BOUNDARY(FALSE)
PF_EXTERN_C PF_API BOOL SetRectEmpty(LPRECT lprc) { return SetRect(lprc, 0, 0, 0, 0); }
PF_EXTERN_C PF_API BOOL CopyRect(LPRECT lprcDst, const RECT* lprcSrc) try {
  if (!lprcDst || !lprcSrc) return FALSE;
  *lprcDst = *lprcSrc;
  return TRUE;
}
PF_BOUNDARY(FALSE)
PF_EXTERN_C PF_API BOOL InflateRect(LPRECT lprc, int dx, int dy) try {
  // Negative amounts shrink the rectangle and may turn it inside out: 0 to 4 inflated by -3
  // becomes 3 to 1, which IsRectEmpty treats as empty.
  if (!lprc) return FALSE;
  lprc->left -= dx;
  lprc->right += dx;
  lprc->top -= dy;
  lprc->bottom += dy;
  return TRUE;
}
PF_BOUNDARY(FALSE)
PF_EXTERN_C PF_API BOOL OffsetRect(LPRECT lprc, int dx, int dy) try {
  if (!lprc) return FALSE;
  lprc->left += dx;
  lprc->right += dx;
  lprc->top += dy;
  lprc->bottom += dy;
  return TRUE;
}
PF_BOUNDARY(FALSE)
PF_EXTERN_C PF_API BOOL IsRectEmpty(const RECT* lprc) try {
  // A null pointer counts as empty, as do reversed edges.
  return !lprc || lprc->right <= lprc->left || lprc->bottom <= lprc->top;
}
PF_BOUNDARY(FALSE)
PF_EXTERN_C PF_API BOOL EqualRect(const RECT* a, const RECT* b) try {
  if (!a || !b) return FALSE;
  // Compares coordinates only, so two empty rectangles at different places are not equal.
  return a->left == b->left && a->top == b->top && a->right == b->right && a->bottom == b->bottom;
}
PF_BOUNDARY(FALSE)
PF_EXTERN_C PF_API BOOL PtInRect(const RECT* lprc, POINT pt) try {
  // The right and bottom edges are outside: from 0 to 10, x = 9 is in and x = 10 is not.
  return lprc && pt.x >= lprc->left && pt.x < lprc->right && pt.y >= lprc->top &&
         pt.y < lprc->bottom;
}
PF_BOUNDARY(FALSE)
PF_EXTERN_C PF_API BOOL IntersectRect(LPRECT dst, const RECT* a, const RECT* b) try {
  if (!dst || !a || !b) return FALSE;
  // Built in a local first, so dst may be the same rectangle as a or b. Spans 0 to 10 and 5 to 15
  // give 5 to 10; 0 to 10 and 10 to 20 only touch, which counts as no overlap.
  RECT r{std::max(a->left, b->left), std::max(a->top, b->top), std::min(a->right, b->right),
         std::min(a->bottom, b->bottom)};
  if (r.right <= r.left || r.bottom <= r.top) {
    *dst = RECT{0, 0, 0, 0};
    return FALSE;
  }
  *dst = r;
  return TRUE;
}
PF_BOUNDARY(FALSE)
PF_EXTERN_C PF_API BOOL UnionRect(LPRECT dst, const RECT* a, const RECT* b) try {
  if (!dst || !a || !b) return FALSE;
  // Empty inputs are left out, so an empty rectangle at 50,50 doesn't stretch the result.
  bool ea = IsRectEmpty(a), eb = IsRectEmpty(b);
  if (ea && eb) {
    *dst = RECT{0, 0, 0, 0};
    return FALSE;
  }
  if (ea)
    *dst = *b;
  else if (eb)
    *dst = *a;
  else
    *dst = RECT{std::min(a->left, b->left), std::min(a->top, b->top), std::max(a->right, b->right),
                std::max(a->bottom, b->bottom)};
  return TRUE;
}
PF_BOUNDARY(FALSE)
PF_EXTERN_C PF_API BOOL SubtractRect(LPRECT dst, const RECT* a, const RECT* b) try {
  if (!dst || !a || !b) return FALSE;
  // Cuts b away only where the rest is still one rectangle, which needs an overlap spanning the
  // full height or width and touching an edge. Taking 6,0,20,10 from 0,0,10,10 leaves 0,0,6,10; a
  // hole or a corner leaves a unchanged.
  RECT r = *a, i;
  if (IntersectRect(&i, a, b)) {
    if (i.top == r.top && i.bottom == r.bottom) {
      if (i.left == r.left)
        r.left = i.right;
      else if (i.right == r.right)
        r.right = i.left;
    } else if (i.left == r.left && i.right == r.right) {
      if (i.top == r.top)
        r.top = i.bottom;
      else if (i.bottom == r.bottom)
        r.bottom = i.top;
    }
  }
  *dst = r;
  // Reached when b covers a completely, or when a was empty to begin with.
  if (IsRectEmpty(&r)) {
    *dst = RECT{0, 0, 0, 0};
    return FALSE;
  }
  return TRUE;
}
PF_BOUNDARY(FALSE)
