// The GDI area's shared machinery: the object table, bitmaps and their pixel formats, regions,
// device contexts and the drawing target every operation writes through, palettes and fonts.
// Not part of the layer's public interface.
//
// Locking: every public GDI function takes the one GDI lock (Lock) for its whole run. The
// window system's lock may be taken inside it, never the other way round.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "gdi/dib_format.h"
#include "windows.h"

namespace pf {
namespace print {
struct Device;  // the printer behind a printer DC (print/printdc.cpp)
}
namespace gdi {

std::recursive_mutex& Mutex();
using Lock = std::lock_guard<std::recursive_mutex>;

// ---- objects --------------------------------------------------------------------------------
struct Object {
  virtual ~Object() = default;
  DWORD type = 0;      // OBJ_*
  bool stock = false;  // never deleted
  int selected = 0;    // number of DCs it is selected into
  bool deletePending = false;
};

HGDIOBJ Register(std::shared_ptr<Object> obj);  // a new handle, never reused
std::shared_ptr<Object> Find(HGDIOBJ h);        // null for stale or foreign values
template <class T>
std::shared_ptr<T> FindAs(HGDIOBJ h, DWORD type) {
  auto o = Find(h);
  if (!o || o->type != type) return nullptr;
  return std::static_pointer_cast<T>(o);
}
void Unregister(HGDIOBJ h);
void MarkSelected(HGDIOBJ h, int delta);  // selection counting (deferred deletion)

// ---- colours --------------------------------------------------------------------------------
inline uint32_t Rgb(COLORREF c) { return c & 0xFFFFFF; }  // COLORREF layout: 0x00BBGGRR
inline uint32_t Dist(uint32_t a, uint32_t b) {
  int dr = int(a & 0xFF) - int(b & 0xFF), dg = int((a >> 8) & 0xFF) - int((b >> 8) & 0xFF),
      db = int((a >> 16) & 0xFF) - int((b >> 16) & 0xFF);
  return uint32_t(dr * dr + dg * dg + db * db);
}
inline COLORREF FromQuad(const RGBQUAD& q) { return RGB(q.rgbRed, q.rgbGreen, q.rgbBlue); }
inline RGBQUAD ToQuad(COLORREF c) { return RGBQUAD{GetBValue(c), GetGValue(c), GetRValue(c), 0}; }
COLORREF SysColor(int index);

// ---- bitmaps --------------------------------------------------------------------------------
struct Bitmap : Object {
  int width = 0, height = 0;
  int bpp = 32;                 // 1, 4, 8, 16, 24, 32
  bool dib = false;             // a DIB section (else a device-dependent bitmap)
  bool topDown = true;          // row 0 at the top of the memory (DIB sections may be bottom-up)
  int64_t stride = 0;           // bytes per row
  std::vector<uint8_t> store;   // the pixels of a small bitmap
  std::shared_ptr<void> large;  // the pixels of a larger one: a global block or calloc's
  uint8_t* bits = nullptr;
  std::shared_ptr<void> external;  // pixels in memory owned elsewhere (a display's shared memory)
  std::vector<RGBQUAD> colors;     // colour table of indexed formats
  DWORD masks[3] = {0, 0, 0};      // red, green, blue masks of 16/32-bit formats
  bool bitfields = false;          // created with BI_BITFIELDS
  BITMAPINFOHEADER header{};       // DIB sections: the header as given (with the sizes fixed)
  // Palette-display bitmaps: the system palette index last written at each pixel, so that
  // raster operations on indices are exact even where two entries share a colour.
  std::vector<uint8_t> indexPlane;

  uint8_t* Row(int y) { return bits + size_t(topDown ? y : height - 1 - y) * stride; }
  bool Indexed() const { return bpp <= 8; }
  // Raw pixel value: an index for indexed formats, 0x00RRGGBB-ordered COLORREF otherwise.
  uint32_t Get(int x, int y);
  void Put(int x, int y, uint32_t v);
  COLORREF ToRgb(uint32_t v) const;    // raw value to COLORREF
  uint32_t Nearest(COLORREF c) const;  // COLORREF to the nearest raw value
};
std::shared_ptr<Bitmap> NewBitmap(int w, int h, int bpp, bool dib, bool topDown);
// A bitmap's rows as GetBitmapBits gives them (padded to 2 bytes): bytes per row and in all.
// False, with ERROR_ARITHMETIC_OVERFLOW, where they do not fit the API's LONG.
bool WordRows(const Bitmap& b, LONG& stride, LONG& total);
// The default 1x1 monochrome bitmap of memory DCs.
HBITMAP DefaultBitmap();

// A DIB given by the caller (BITMAPINFO + bits), read pixel by pixel as COLORREFs.
struct DibSource : DibFormat {
  std::vector<COLORREF> colors;  // indexed depths: the colour table
  std::vector<uint8_t> decoded;  // RLE input expanded to 8 bits per pixel
  // Reads the header; `pal` is used for DIB_PAL_COLORS (entries of the DC's palette).
  bool Init(const BITMAPINFO* bmi, const void* data, UINT usage,
            const std::vector<PALETTEENTRY>* pal);
  // Row `y` counted from the top of the image.
  const uint8_t* RowTop(int y) const {
    return bits + size_t(topDown ? y : height - 1 - y) * stride;
  }
  COLORREF Pixel(const uint8_t* row, int x) const { return Color(row, x, colors); }
};

// ---- regions --------------------------------------------------------------------------------
// A set of pixels as y-banded, x-sorted, non-overlapping rectangles.
struct Region {
  std::vector<RECT> rects;
  static Region FromRect(const RECT& r);
  static Region Combine(const Region& a, const Region& b, int op);
  // From per-row spans: row y holds [x0, x1) pairs (any order, may overlap).
  static Region FromSpans(int top, const std::vector<std::vector<std::pair<int, int>>>& rows);
  bool Empty() const { return rects.empty(); }
  RECT Bounds() const;
  bool Contains(int x, int y) const;
  void Offset(int dx, int dy);
  int Complexity() const {
    return rects.empty() ? NULLREGION : rects.size() == 1 ? SIMPLEREGION : COMPLEXREGION;
  }
  bool operator==(const Region& o) const;
};
struct RegionObject : Object {
  Region rgn;
};
Region EllipseRegion(int l, int t, int r, int b);
Region RoundRectRegion(int l, int t, int r, int b, int w, int h);
Region PolygonRegion(const std::vector<std::vector<POINT>>& polys, int mode);

// ---- pens, brushes, palettes, fonts ---------------------------------------------------------
struct Pen : Object {
  UINT style = PS_SOLID;  // full style (type, caps, joins, dash style)
  int width = 1;
  COLORREF color = 0;
  std::vector<DWORD> user;  // PS_USERSTYLE dash lengths
  int Dash() const { return int(style & PS_STYLE_MASK); }
};
struct Brush : Object {
  UINT style = BS_SOLID;
  COLORREF color = 0;
  int hatch = 0;
  std::shared_ptr<Bitmap> pattern;  // BS_PATTERN / BS_DIBPATTERN(PT)
  bool monoPattern = false;         // a monochrome DDB pattern: text/back colours
  int sysIndex = -1;                // a system colour brush (follows SetSysColors)
};
struct Palette : Object {
  std::vector<PALETTEENTRY> entries;
  std::vector<uint8_t> sysMap;  // logical entry -> system palette index once realised
  bool realised = false;
};
HPALETTE DefaultPalette();
std::shared_ptr<Palette> DefaultPaletteObject();

struct FontFace;  // the realised font (FreeType or built-in), font.cpp
struct Font : Object {
  LOGFONTA lf{};
  std::shared_ptr<FontFace> face;  // resolved on first use
  int generation = -1;             // of the font settings it was resolved with
};
HFONT StockFont(int which);

// ---- device contexts ------------------------------------------------------------------------
struct DCState {
  HGDIOBJ pen = nullptr, brush = nullptr, font = nullptr, bitmap = nullptr;
  HPALETTE palette = nullptr;
  COLORREF textColor = 0, bkColor = RGB(255, 255, 255);
  COLORREF dcBrushColor = RGB(255, 255, 255), dcPenColor = 0;
  int bkMode = OPAQUE, rop2 = R2_COPYPEN, stretchMode = BLACKONWHITE, polyFill = ALTERNATE;
  UINT textAlign = 0;
  int charExtra = 0;
  POINT pos{0, 0}, vpOrg{0, 0}, winOrg{0, 0}, brushOrg{0, 0};
  bool hasClip = false;
  Region clip;  // device coordinates
};

// A top-level window's pixels (or the screen's): a 32-bit bitmap the size of the window.
struct Surface {
  std::shared_ptr<Bitmap> bmp;
  HWND hwnd = nullptr;
  RECT damage{0, 0, 0, 0};  // drawn since the display last presented it (surface pixels)
  void Damage(const RECT& r);
};
// For the display backend, under the GDI lock: calls `fn` with the pixels of top-level window
// `top` and the part drawn since the last call with `take` (emptied then). False when the
// window has no pixels yet.
bool WithSurface(HWND top, bool take, void (*fn)(Bitmap& pixels, const RECT& damage, void* ctx),
                 void* ctx);
// For the display backend: where the pixels of top-level windows' surfaces live from now on
// (memory the display reads without a copy); null answers from `alloc` keep the heap.
using SurfaceMemory = std::shared_ptr<void> (*)(size_t bytes, uint8_t** bits);
void SetSurfaceMemory(SurfaceMemory alloc);

struct DC : Object {
  bool memory = false;  // memory DC (draws into the selected bitmap)
  bool info = false;    // information context: nothing is drawn
  HWND hwnd = nullptr;  // window DCs
  bool screen = false;  // GetDC(NULL) / CreateDCA("DISPLAY")
  std::shared_ptr<Surface> surface;
  POINT origin{0, 0};  // device (0,0) in surface pixels (window DCs)
  Region visible;      // window DCs: the visible area in device coordinates
  bool foregroundPalette = false;
  bool keepState = false;  // CS_OWNDC / CS_CLASSDC window: attributes outlive ReleaseDC
  DCState s;
  std::vector<DCState> saved;
  std::shared_ptr<print::Device> printer;  // printer DCs (also `info`: only printing draws)
};
std::shared_ptr<DC> FindDC(HDC hdc);  // sets ERROR_INVALID_HANDLE when stale
Region DeviceArea(DC& dc);          // what the DC may draw on, device coordinates (before clipping)
Region EffectiveClip(DC& dc);       // DeviceArea with the clip region applied, device coordinates
HDC NewDC(std::shared_ptr<DC> dc);  // registers it with the default objects selected
void ReleaseDCObjects(DC& dc);      // drops selection counts (deletion)

inline POINT ToDevice(const DC& dc, int x, int y) {
  return POINT{x - dc.s.winOrg.x + dc.s.vpOrg.x, y - dc.s.winOrg.y + dc.s.vpOrg.y};
}
RECT ToDeviceRect(const DC& dc, const RECT& r);  // normalised

// ---- the drawing target ---------------------------------------------------------------------
// What an operation draws into: a bitmap, the offset from device coordinates to its pixels,
// the clip (in bitmap pixels) and how colours become raw values.
struct Target {
  enum Mode { kDirect, kIndexed, kPaletteMapped };
  DC* dc = nullptr;
  Bitmap* bmp = nullptr;
  int ox = 0, oy = 0;  // bitmap pixel = device + (ox, oy)
  Region clip;         // bitmap pixels
  Mode mode = kDirect;
  bool mono = false;             // a monochrome device-dependent bitmap
  std::vector<uint32_t> sysRgb;  // palette-mapped: raw index -> RGB (the system palette)
  std::unordered_map<uint32_t, uint32_t> imageCache;  // Image(): colour -> raw value

  // COLORREF of a pen/brush/text colour (PALETTEINDEX/PALETTERGB resolved) to a raw value.
  uint32_t Solid(COLORREF c);
  // The colour of a DIB pixel (matched through the DC's palette) to a raw value.
  uint32_t Image(COLORREF c);
  uint32_t Read(int bx, int by);           // raw value at bitmap pixel
  void Write(int bx, int by, uint32_t v);  // raw value
  COLORREF RawToRgb(uint32_t v) const;
  uint32_t RawMask() const;
  bool Visible(int bx, int by) const { return clip.Contains(bx, by); }
};
// False (nothing to draw, e.g. an information context or no bitmap) or a ready target.
bool MakeTarget(DC& dc, Target& t);
// Printer DCs (print/printdc.cpp): a target on a white scratch picture of the device
// rectangle (cut to the printable area; false when nothing of it is left), and the
// picture drawn there put onto the page.
bool PrinterTarget(DC& dc, const RECT& device, Target& t, std::shared_ptr<Bitmap>& scratch);
bool PrinterCommit(DC& dc, const Target& t);

// Applies a binary raster operation (R2_*) or a ternary one (ROP index byte) on raw values.
inline uint32_t Rop2(int rop2, uint32_t pen, uint32_t dst) {
  uint32_t r = 0;
  unsigned table = unsigned(rop2 - 1) & 15;
  if (table & 1) r |= ~pen & ~dst;
  if (table & 2) r |= ~pen & dst;
  if (table & 4) r |= pen & ~dst;
  if (table & 8) r |= pen & dst;
  return r;
}
inline uint32_t Rop3(unsigned index, uint32_t p, uint32_t s, uint32_t d) {
  switch (index) {
    case 0xCC:
      return s;
    case 0xF0:
      return p;
    case 0xAA:
      return d;
    case 0x00:
      return 0;
    case 0xFF:
      return 0xFFFFFFFF;
    default:
      break;
  }
  uint32_t r = 0;
  for (int k = 0; k < 8; ++k)
    if (index & (1u << k)) r |= ((k & 4) ? p : ~p) & ((k & 2) ? s : ~s) & ((k & 1) ? d : ~d);
  return r;
}

// A brush realised for a target: raw value per device pixel (nullopt-like: `transparent`).
struct BrushFill {
  bool null = true;
  bool solid = true;
  uint32_t value = 0;
  int pw = 0, ph = 0;             // pattern size
  std::vector<uint32_t> pattern;  // raw values, pw*ph
  std::vector<uint8_t> skip;      // pattern pixels left alone (hatch background, transparent)
  int orgX = 0, orgY = 0;         // device coordinates of the pattern origin
  // Raw value at device pixel (x, y); false when the pixel is left alone.
  bool At(int x, int y, uint32_t& v) const {
    if (null) return false;
    if (solid) {
      v = value;
      return true;
    }
    int px = ((x - orgX) % pw + pw) % pw, py = ((y - orgY) % ph + ph) % ph;
    size_t i = size_t(py) * pw + px;
    if (!skip.empty() && skip[i]) return false;
    v = pattern[i];
    return true;
  }
};
BrushFill RealiseBrush(DC& dc, Target& t, HGDIOBJ brush);
HBRUSH ResolveBrushArg(HBRUSH hbr);  // system colour index + 1 -> that colour's brush

// Fills a region (device coordinates) with the brush under a ternary ROP (index byte).
// Writes one raw value over a region of bitmap pixels of a 24- or plain 32-bit direct target;
// false (nothing written) for the other targets.
bool FillSolidRows(Target& t, const Region& r, uint32_t raw);
void FillRegionRop(DC& dc, Target& t, const Region& area, const BrushFill& b, unsigned ropIndex);
// Paints a set of device pixels with a solid raw value under the DC's ROP2.
void PaintRegionRop2(DC& dc, Target& t, const Region& area, uint32_t raw, int rop2);

// ---- windows (window_dc.cpp) ----------------------------------------------------------------
std::vector<HWND> TopLevelWindows();  // as EnumWindows lists them

// ---- palettes (palette.cpp) -----------------------------------------------------------------
// The system palette (256 entries, the 20 static colours at 0-9 and 246-255).
const std::vector<PALETTEENTRY>& SystemPalette();
bool PaletteDisplay();
// Index of the nearest entry (entries flagged as free in the system palette are skipped).
int NearestIndex(const std::vector<PALETTEENTRY>& pal, COLORREF c, bool systemPalette = false);
// The system palette index for entry `i` of `pal` on the target device.
int SystemIndexOf(Palette& pal, int i);
void SendPaletteChanged(HWND from);  // WM_PALETTECHANGED to every top-level window

// ---- fonts (font.cpp) -----------------------------------------------------------------------
struct GlyphBits {
  int width = 0, height = 0;  // bitmap size
  int left = 0, top = 0;  // from the pen position to the bitmap's top-left (top above the baseline)
  int advance = 0;
  std::vector<uint8_t> mask;  // width*height, 1 where the glyph is set
};
struct FontFace {
  virtual ~FontFace() = default;
  int ascent = 0, descent = 0, internalLeading = 0, externalLeading = 0;
  int aveWidth = 0, maxWidth = 0, weight = FW_NORMAL;
  bool fixedPitch = false, scalable = false, synthBold = false;
  std::string familyUtf8;  // the face actually used
  virtual const GlyphBits& Glyph(uint32_t codepoint) = 0;
};
std::shared_ptr<FontFace> ResolveFont(Font& f);
Font* SelectedFont(DC& dc);
// A character of Shift-JIS text: its bytes and Unicode code point.
struct Char {
  int offset = 0, length = 1;
  uint32_t code = 0;
};
std::vector<Char> SplitText(const char* s, int n);

}  // namespace gdi
}  // namespace pf
