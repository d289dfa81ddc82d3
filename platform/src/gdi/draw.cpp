// Lines and shapes: pens, LineTo/Polyline/Polygon/Rectangle/RoundRect/Ellipse, FillRect,
// FrameRect, InvertRect, DrawFocusRect, DrawEdge, DrawFrameControl and the region painters.
#include <algorithm>
#include <cmath>
#include <map>

#include "gdi/gdi_internal.h"
#include "print/print_internal.h"

namespace pf {
namespace gdi {
namespace {

using Spans = std::vector<std::pair<int, int>>;

// A set of device pixels collected row by row.
struct PixelSet {
  // Sorted by y, so ToRegion can take the top and bottom rows from the two ends. Spans are
  // half-open and may overlap, as neighbouring stamps of a wide pen do.
  std::map<int, Spans> rows;
  void Add(int x, int y) { rows[y].push_back({x, x + 1}); }
  void AddSpan(int y, int x0, int x1) {
    if (x1 > x0) rows[y].push_back({x0, x1});
  }
  Region ToRegion() const {
    // An empty map has no first or last row to read.
    if (rows.empty()) return Region{};
    int top = rows.begin()->first, bottom = rows.rbegin()->first + 1;
    // One slot for each row from top to bottom; rows without pixels keep an empty list. Rows 5 and
    // 8 alone give four slots, the middle two empty.
    std::vector<Spans> v(size_t(bottom - top));
    for (auto& r : rows) v[size_t(r.first - top)] = r.second;
    return Region::FromSpans(top, v);
  }
};

// Takes a raw value as Target::Solid returns it, not a COLORREF, so callers convert the colour
// first.
BrushFill Solid(uint32_t raw) {
  BrushFill f;
  f.null = false;
  f.value = raw;
  return f;
}

// The ternary ROP index that applies a binary ROP with the pattern as the pen.
unsigned Rop2Index(int rop2) {
  // ROP2 codes run from 1 to 16, so rop2 - 1 is a four-bit truth table indexed by pen * 2 +
  // destination. The ternary index has eight bits, numbered by pattern (4), source (2) and
  // destination (1); the source is ignored, so each result appears twice. R2_COPYPEN is 13: table
  // 12 is set where the pen bit is 1, which fills bits 4 to 7 and gives 0xF0.
  unsigned table = unsigned(rop2 - 1) & 15, idx = 0;
  for (int k = 0; k < 8; ++k) {
    int p = (k >> 2) & 1, d = k & 1;
    if (table & (1u << (p * 2 + d))) idx |= 1u << k;
  }
  return idx;
}

struct PenInfo {
  bool null = true;
  int width = 1;
  int dash = PS_SOLID;
  bool inside = false;
  uint32_t raw = 0;
  std::vector<int> pattern;  // on/off lengths
};

// Copies what drawing needs out of the selected pen. A missing or PS_NULL pen returns with null
// still set, which callers must test before painting. A dash pattern is filled in only at width 1,
// so wider pens draw unbroken lines.
PenInfo ResolvePen(DC& dc, Target& t) {
  PenInfo p;
  auto pen = FindAs<Pen>(dc.s.pen, OBJ_PEN);
  if (!pen || pen->Dash() == PS_NULL) return p;
  p.null = false;
  p.width = pen->width;
  p.dash = pen->Dash();
  p.inside = p.dash == PS_INSIDEFRAME;
  // The stock DC_PEN takes its colour from the DC, not from the pen object.
  COLORREF c = dc.s.pen == GetStockObject(DC_PEN) ? dc.s.dcPenColor : pen->color;
  p.raw = t.Solid(c);
  if (p.width == 1) switch (p.dash) {
      case PS_DASH:
        p.pattern = {18, 6};
        break;
      case PS_DOT:
        p.pattern = {3, 3};
        break;
      case PS_DASHDOT:
        p.pattern = {9, 6, 3, 6};
        break;
      case PS_DASHDOTDOT:
        p.pattern = {9, 3, 3, 3, 3, 3};
        break;
      case PS_ALTERNATE:
        p.pattern = {1, 1};
        break;
      case PS_USERSTYLE:
        // Capped at 65536 so that a large DWORD cannot turn negative as an int.
        for (DWORD v : pen->user) p.pattern.push_back(int(std::min<DWORD>(v, 1 << 16)));
        break;
      default:
        break;
    }
  return p;
}

// Stamps a pen of width w centred on (x, y).
void Stamp(PixelSet& s, int x, int y, int w) {
  if (w <= 1) {
    s.Add(x, y);
    return;
  }
  double r = w / 2.0;
  // A wide pen is a disc built from one span per row. Odd widths centre on the pixel itself, even
  // widths on the corner between pixels, hence the half-pixel corrections. Width 4 covers rows -2
  // to 1 with 2, 4, 4 and 2 pixels.
  int lo = -(w / 2), hi = lo + w;
  for (int dy = lo; dy < hi; ++dy) {
    double yc = dy + 0.5 - (w % 2 ? 0.5 : 0.0);
    double half = std::sqrt(std::max(0.0, r * r - yc * yc));
    int x0 = int(std::ceil(-half - 0.5 + (w % 2 ? 0.5 : 0.0))),
        x1 = int(std::floor(half - 0.5 + (w % 2 ? 0.5 : 0.0))) + 1;
    s.AddSpan(y + dy, x + x0, x + x1);
  }
}

// A line from a to b (device coordinates), the end point excluded for thin pens. `phase`
// carries the dash position from segment to segment.
void Line(PixelSet& on, PixelSet& gap, POINT a, POINT b, const PenInfo& pen, int& phase,
          bool last) {
  // Bresenham's algorithm with dy kept negative, so the same two tests serve every direction and
  // one step may move x, y or both. From (0, 0) to (4, 2) it visits (0, 0), (1, 1), (2, 1), (3, 2)
  // and then the end point.
  int dx = std::abs(b.x - a.x), dy = -std::abs(b.y - a.y);
  int sx = a.x < b.x ? 1 : -1, sy = a.y < b.y ? 1 : -1;
  int err = dx + dy;
  int x = a.x, y = a.y;
  int total = 0;
  for (int v : pen.pattern) total += v;
  // Caps one segment at about 16.7 million steps, so extreme coordinates cannot keep the loop
  // running without end.
  for (int guard = 0; guard < (1 << 24); ++guard) {
    bool end = x == b.x && y == b.y;
    // A thin pen leaves b to the next segment, which starts there, so a joint is visited once and
    // advances the dash phase once. Wide pens stamp b as well, which rounds the end.
    if (end && pen.width <= 1 && !last) break;
    bool dashOn = true;
    if (total > 0) {
      // The position within one on/off cycle; even entries draw, odd ones are gaps. With {18, 6},
      // phases 0 to 17 draw, 18 to 23 go to the gap set and 24 starts over.
      int pos = phase % total, acc = 0;
      for (size_t i = 0; i < pen.pattern.size(); ++i) {
        acc += pen.pattern[i];
        if (pos < acc) {
          dashOn = (i % 2) == 0;
          break;
        }
      }
      ++phase;
    }
    if (dashOn)
      Stamp(on, x, y, pen.width);
    else
      gap.Add(x, y);
    if (end) break;
    int e2 = 2 * err;
    if (e2 >= dy) {
      err += dy;
      x += sx;
    }
    if (e2 <= dx) {
      err += dx;
      y += sy;
    }
  }
}

void PaintPenSets(DC& dc, Target& t, const PenInfo& pen, const PixelSet& on, const PixelSet& gap) {
  unsigned idx = Rop2Index(dc.s.rop2);
  // The whole line is painted in one call rather than stamp by stamp: under a ROP such as
  // R2_XORPEN, painting a pixel twice would undo it.
  FillRegionRop(dc, t, on.ToRegion(), Solid(pen.raw), idx);
  // Gaps show the background colour only in OPAQUE mode, under the same ROP; otherwise they are
  // left untouched.
  if (dc.s.bkMode == OPAQUE && !gap.rows.empty())
    FillRegionRop(dc, t, gap.ToRegion(), Solid(t.Solid(dc.s.bkColor)), idx);
}

bool DrawPolyline(HDC hdc, const std::vector<std::vector<POINT>>& lines, bool closed) {
  Lock l(Mutex());
  auto dc = FindDC(hdc);
  if (!dc) return false;
  Target t;
  if (!MakeTarget(*dc, t)) return !dc->printer;  // printers draw only what print.h lists
  PenInfo pen = ResolvePen(*dc, t);
  if (pen.null) return true;
  PixelSet on, gap;
  for (auto& pts : lines) {
    // Restarts for each polyline but runs on through its segments, so dashes continue round the
    // corners.
    int phase = 0;
    size_t n = pts.size();
    // A closed figure has n segments, the last wrapping to point 0 through the modulo; an open one
    // has n - 1. With no points there are no segments, so the modulo never divides by zero.
    size_t segs = closed ? n : (n ? n - 1 : 0);
    for (size_t i = 0; i < segs; ++i) {
      POINT a = ToDevice(*dc, pts[i].x, pts[i].y),
            b = ToDevice(*dc, pts[(i + 1) % n].x, pts[(i + 1) % n].y);
      Line(on, gap, a, b, pen, phase, false);
    }
  }
  PaintPenSets(*dc, t, pen, on, gap);
  return true;
}

// Fills `inner` with the selected brush and paints `outer` minus `inner` with the pen, both
// under ROP2 (device coordinates).
void PaintShape(DC& dc, Target& t, const Region& outer, const Region& inner, const PenInfo& pen) {
  unsigned idx = Rop2Index(dc.s.rop2);
  BrushFill b = RealiseBrush(dc, t, dc.s.brush);
  if (!b.null) FillRegionRop(dc, t, inner, b, idx);
  // The ring excludes the inner region, so no pixel receives both brush and pen, which would
  // combine under ROP2.
  if (!pen.null) FillRegionRop(dc, t, Region::Combine(outer, inner, RGN_DIFF), Solid(pen.raw), idx);
}

// Corners may arrive in either order; DrawShape's insets rely on left <= right and top <= bottom.
RECT Norm(RECT r) {
  if (r.left > r.right) std::swap(r.left, r.right);
  if (r.top > r.bottom) std::swap(r.top, r.bottom);
  return r;
}

// The shape callback builds a region from a device rectangle and an inset. It runs once for the
// outline with inset 0 and once for the interior with the pen width, and PaintShape gives the
// difference to the pen. A 10 x 10 rectangle with a 1-pixel pen has an 8 x 8 interior.
template <class Shape>
bool DrawShape(HDC hdc, int left, int top, int right, int bottom, Shape shape) {
  Lock l(Mutex());
  auto dc = FindDC(hdc);
  if (!dc) return false;
  Target t;
  if (!MakeTarget(*dc, t)) return !dc->printer;  // printers draw only what print.h lists
  PenInfo pen = ResolvePen(*dc, t);
  RECT r = Norm(ToDeviceRect(*dc, RECT{left, top, right, bottom}));
  if (pen.null) {
    // Without a pen the shape is one pixel smaller.
    RECT s{r.left, r.top, r.right - 1, r.bottom - 1};
    Region inner = shape(s, 0);
    PaintShape(*dc, t, inner, inner, pen);
    return true;
  }
  int w = pen.width;
  Region outer = shape(r, 0);
  RECT in{r.left + w, r.top + w, r.right - w, r.bottom - w};
  // A pen too thick for the rectangle leaves no interior, so the pen paints the whole outline
  // region. A width of 6 with a pen of 3 already does.
  Region inner = (in.right > in.left && in.bottom > in.top) ? shape(in, w) : Region{};
  PaintShape(*dc, t, outer, inner, pen);
  return true;
}

// Fills a logical rectangle with a brush under a ternary ROP.
bool FillWith(HDC hdc, const RECT* rc, HBRUSH hbr, unsigned idx, bool frame) {
  Lock l(Mutex());
  auto dc = FindDC(hdc);
  if (!dc || !rc) return false;
  Target t;
  if (!MakeTarget(*dc, t)) return !dc->printer;  // printers draw only what print.h lists
  POINT a = ToDevice(*dc, rc->left, rc->top), b = ToDevice(*dc, rc->right, rc->bottom);
  // The corners are not put in order here: an empty or reversed rectangle paints nothing and still
  // counts as success.
  if (b.x <= a.x || b.y <= a.y) return true;
  Region area = Region::FromRect(RECT{a.x, a.y, b.x, b.y});
  // The frame is one device pixel thick, since the inner rectangle is inset after the conversion.
  if (frame)
    area =
        Region::Combine(area, Region::FromRect(RECT{a.x + 1, a.y + 1, b.x - 1, b.y - 1}), RGN_DIFF);
  // Stays at its defaults when no brush is given. Only InvertRect does that, and its index 0x55
  // does not depend on the pattern.
  BrushFill f;
  if (hbr) {
    f = RealiseBrush(*dc, t, ResolveBrushArg(hbr));
    if (f.null) return true;
  }
  FillRegionRop(*dc, t, area, f, idx);
  return true;
}

// Works in device coordinates under 0xF0, a plain pattern copy, so the DC's ROP2 has no effect on
// edges and control glyphs. Empty rectangles are skipped, so callers may pass slivers unchecked.
void FillDev(DC& dc, Target& t, RECT r, COLORREF c) {
  if (r.right <= r.left || r.bottom <= r.top) return;
  FillRegionRop(dc, t, Region::FromRect(r), Solid(t.Solid(c)), 0xF0);
}

// Draws one-pixel sides and then moves r inward on just the sides drawn, so the next ring nests
// inside. Bottom and right come last and therefore own the corners they share with the top and
// left sides.
void EdgeRing(DC& dc, Target& t, RECT& r, UINT flags, COLORREF tl, COLORREF br) {
  if (flags & BF_TOP) FillDev(dc, t, RECT{r.left, r.top, r.right, r.top + 1}, tl);
  if (flags & BF_LEFT) FillDev(dc, t, RECT{r.left, r.top, r.left + 1, r.bottom}, tl);
  if (flags & BF_BOTTOM) FillDev(dc, t, RECT{r.left, r.bottom - 1, r.right, r.bottom}, br);
  if (flags & BF_RIGHT) FillDev(dc, t, RECT{r.right - 1, r.top, r.right, r.bottom}, br);
  if (flags & BF_TOP) ++r.top;
  if (flags & BF_LEFT) ++r.left;
  if (flags & BF_BOTTOM) --r.bottom;
  if (flags & BF_RIGHT) --r.right;
}

// Chooses top-left and bottom-right colours for two rings, then draws the outer before the inner.
// Each ring shrinks r, so the middle fill covers what is left and the caller gets the remaining
// interior back through the reference.
void DrawEdgeDev(DC& dc, Target& t, RECT& r, UINT edge, UINT flags) {
  COLORREF otl = 0, obr = 0, itl = 0, ibr = 0;
  bool soft = flags & BF_SOFT;
  if (edge & BDR_RAISEDOUTER) {
    otl = SysColor(soft ? COLOR_3DHILIGHT : COLOR_3DLIGHT);
    obr = SysColor(COLOR_3DDKSHADOW);
  } else if (edge & BDR_SUNKENOUTER) {
    otl = SysColor(soft ? COLOR_3DDKSHADOW : COLOR_3DSHADOW);
    obr = SysColor(COLOR_3DHILIGHT);
  }
  if (edge & BDR_RAISEDINNER) {
    itl = SysColor(soft ? COLOR_3DLIGHT : COLOR_3DHILIGHT);
    ibr = SysColor(COLOR_3DSHADOW);
  } else if (edge & BDR_SUNKENINNER) {
    itl = SysColor(soft ? COLOR_3DSHADOW : COLOR_3DDKSHADOW);
    ibr = SysColor(COLOR_3DLIGHT);
  }
  if (flags & BF_FLAT) {
    otl = obr = SysColor(COLOR_3DSHADOW);
    itl = ibr = SysColor(COLOR_3DFACE);
  }
  // Tested after BF_FLAT, so the monochrome colours win when both flags are set.
  if (flags & BF_MONO) {
    otl = obr = SysColor(COLOR_WINDOWFRAME);
    itl = ibr = SysColor(COLOR_WINDOW);
  }
  if (edge & BDR_OUTER) EdgeRing(dc, t, r, flags, otl, obr);
  if (edge & BDR_INNER) EdgeRing(dc, t, r, flags, itl, ibr);
  if (flags & BF_MIDDLE)
    FillDev(dc, t, r, SysColor((flags & BF_MONO) ? COLOR_WINDOW : COLOR_3DFACE));
}

void Triangle(DC& dc, Target& t, RECT r, int dir, COLORREF c) {
  // dir: 0 up, 1 down, 2 left, 3 right
  int w = r.right - r.left, h = r.bottom - r.top;
  // A quarter of the shorter side, but at least one row. A 16 x 16 box gives four rows of 1, 3, 5
  // and 7 pixels, growing from the tip.
  int size = std::max(1, std::min(w, h) / 4);
  int cx = r.left + w / 2, cy = r.top + h / 2;
  for (int i = 0; i < size; ++i) {
    int half = i;
    switch (dir) {
      case 0:
        FillDev(dc, t, RECT{cx - half, cy - size / 2 + i, cx + half + 1, cy - size / 2 + i + 1}, c);
        break;
      case 1:
        FillDev(dc, t, RECT{cx - half, cy + size / 2 - i, cx + half + 1, cy + size / 2 - i + 1}, c);
        break;
      case 2:
        FillDev(dc, t, RECT{cx - size / 2 + i, cy - half, cx - size / 2 + i + 1, cy + half + 1}, c);
        break;
      default:
        FillDev(dc, t, RECT{cx + size / 2 - i, cy - half, cx + size / 2 - i + 1, cy + half + 1}, c);
        break;
    }
  }
}

void CheckMark(DC& dc, Target& t, RECT r, COLORREF c) {
  int w = r.right - r.left, h = r.bottom - r.top;
  int x = r.left + w / 2 - 3, y = r.top + h / 2 - 1;
  for (int i = 0; i < 7; ++i) {
    // Seven columns, each three pixels tall, start at offsets 0, 1, 2, 1, 0, -1 and -2 from y: a
    // short stroke down, then a longer one up.
    int yy = i < 3 ? y + i : y + 4 - i;
    FillDev(dc, t, RECT{x + i, yy, x + i + 1, yy + 3}, c);
  }
}

}  // namespace
}  // namespace gdi
}  // namespace pf

using namespace pf::gdi;

PF_EXTERN_C PF_API BOOL LineTo(HDC hdc, int x, int y) try {
  POINT from;
  {
    Lock l(Mutex());
    auto dc = FindDC(hdc);
    if (!dc) return FALSE;
    from = dc->s.pos;
    // The position moves, in logical coordinates, before anything is drawn, so it changes even if
    // the drawing then fails.
    dc->s.pos = POINT{x, y};
  }
  return DrawPolyline(hdc, {{from, POINT{x, y}}}, false);
}
PF_BOUNDARY(FALSE)

PF_EXTERN_C PF_API BOOL Polyline(HDC hdc, const POINT* apt, int cpt) try {
  if (!apt || cpt < 2) return FALSE;
  return DrawPolyline(hdc, {std::vector<POINT>(apt, apt + cpt)}, false);
}
PF_BOUNDARY(FALSE)

PF_EXTERN_C PF_API BOOL PolylineTo(HDC hdc, const POINT* apt, DWORD cpt) try {
  if (!apt || cpt == 0) return FALSE;
  std::vector<POINT> pts;
  {
    Lock l(Mutex());
    auto dc = FindDC(hdc);
    if (!dc) return FALSE;
    // The current position becomes the first point, so a single given point already makes a line.
    pts.push_back(dc->s.pos);
    pts.insert(pts.end(), apt, apt + cpt);
    dc->s.pos = apt[cpt - 1];
  }
  return DrawPolyline(hdc, {pts}, false);
}
PF_BOUNDARY(FALSE)

PF_EXTERN_C PF_API BOOL PolyPolyline(HDC hdc, const POINT* apt, const DWORD* asz, DWORD csz) try {
  if (!apt || !asz) return FALSE;
  std::vector<std::vector<POINT>> lines;
  size_t k = 0;
  for (DWORD i = 0; i < csz; ++i) {
    // Counts are checked while the points are copied, so one short polyline refuses the call
    // before anything is drawn. k is the running offset: counts of 3 and 2 take points 0 to 2,
    // then 3 and 4.
    if (asz[i] < 2) return FALSE;
    lines.emplace_back(apt + k, apt + k + asz[i]);
    k += asz[i];
  }
  return DrawPolyline(hdc, lines, false);
}
PF_BOUNDARY(FALSE)

namespace {
BOOL PolygonImpl(HDC hdc, const std::vector<std::vector<POINT>>& polys) {
  Lock l(Mutex());
  auto dc = FindDC(hdc);
  if (!dc) return FALSE;
  Target t;
  if (!MakeTarget(*dc, t)) return dc->printer ? FALSE : TRUE;
  std::vector<std::vector<POINT>> dev = polys;
  for (auto& p : dev)
    for (auto& pt : p) pt = ToDevice(*dc, pt.x, pt.y);
  // All polygons go in together, because the fill mode decides how overlapping ones combine.
  Region fill = PolygonRegion(dev, dc->s.polyFill);
  PenInfo pen = ResolvePen(*dc, t);
  BrushFill b = RealiseBrush(*dc, t, dc->s.brush);
  unsigned idx = Rop2Index(dc->s.rop2);
  PixelSet on, gap;
  if (!pen.null)
    for (auto& p : dev) {
      int phase = 0;
      for (size_t i = 0; i < p.size(); ++i)
        Line(on, gap, p[i], p[(i + 1) % p.size()], pen, phase, false);
    }
  // Holds only the pixels the pen really draws. The brush leaves those out, so they meet ROP2
  // once, but it does fill under dash gaps; the pen must come second so that OPAQUE gaps are
  // painted over the brush.
  Region outline = on.ToRegion();
  if (!b.null) FillRegionRop(*dc, t, Region::Combine(fill, outline, RGN_DIFF), b, idx);
  if (!pen.null) PaintPenSets(*dc, t, pen, on, gap);
  return TRUE;
}
}  // namespace

PF_EXTERN_C PF_API BOOL Polygon(HDC hdc, const POINT* apt, int cpt) try {
  if (!apt || cpt < 2) return FALSE;
  return PolygonImpl(hdc, {std::vector<POINT>(apt, apt + cpt)});
}
PF_BOUNDARY(FALSE)

PF_EXTERN_C PF_API BOOL PolyPolygon(HDC hdc, const POINT* apt, const INT* asz, int csz) try {
  if (!apt || !asz || csz <= 0) return FALSE;
  std::vector<std::vector<POINT>> polys;
  size_t k = 0;
  for (int i = 0; i < csz; ++i) {
    // As in PolyPolyline, one short entry refuses the whole call; the test also keeps a negative
    // count away from the pointer arithmetic.
    if (asz[i] < 2) return FALSE;
    polys.emplace_back(apt + k, apt + k + asz[i]);
    k += size_t(asz[i]);
  }
  return PolygonImpl(hdc, polys);
}
PF_BOUNDARY(FALSE)

PF_EXTERN_C PF_API BOOL Rectangle(HDC hdc, int left, int top, int right, int bottom) try {
  return DrawShape(hdc, left, top, right, bottom, [](RECT r, int) { return Region::FromRect(r); });
}
PF_BOUNDARY(FALSE)

PF_EXTERN_C PF_API BOOL RoundRect(HDC hdc, int left, int top, int right, int bottom, int width,
                                  int height) try {
  return DrawShape(hdc, left, top, right, bottom, [=](RECT r, int inset) {
    // The inset comes off both sides of the corner ellipse, so the ring keeps its thickness round
    // the curve: a corner width of 10 with a 2-pixel pen becomes 6 inside.
    return RoundRectRegion(r.left, r.top, r.right, r.bottom, width - 2 * inset, height - 2 * inset);
  });
}
PF_BOUNDARY(FALSE)

PF_EXTERN_C PF_API BOOL Ellipse(HDC hdc, int left, int top, int right, int bottom) try {
  return DrawShape(hdc, left, top, right, bottom,
                   [](RECT r, int) { return EllipseRegion(r.left, r.top, r.right, r.bottom); });
}
PF_BOUNDARY(FALSE)

PF_EXTERN_C PF_API int FillRect(HDC hDC, const RECT* lprc, HBRUSH hbr) try {
  if (!hbr) return FALSE;
  // A negative result means the printer path did not take the call, and the ordinary fill follows.
  if (int r = pf::print::PrinterFillRect(hDC, lprc, hbr); r >= 0) return r;
  return FillWith(hDC, lprc, hbr, 0xF0, false) ? TRUE : FALSE;
}
PF_BOUNDARY(0)

PF_EXTERN_C PF_API int FrameRect(HDC hDC, const RECT* lprc, HBRUSH hbr) try {
  if (!hbr) return FALSE;
  return FillWith(hDC, lprc, hbr, 0xF0, true) ? TRUE : FALSE;
}
PF_BOUNDARY(0)

PF_EXTERN_C PF_API BOOL InvertRect(HDC hDC, const RECT* lprc) try {
  // 0x55 inverts the destination whatever the pattern is, so no brush is needed and a second call
  // restores the pixels.
  return FillWith(hDC, lprc, nullptr, 0x55, false) ? TRUE : FALSE;
}
PF_BOUNDARY(FALSE)

PF_EXTERN_C PF_API BOOL DrawFocusRect(HDC hDC, const RECT* lprc) try {
  Lock l(Mutex());
  auto dc = FindDC(hDC);
  if (!dc || !lprc) return FALSE;
  Target t;
  if (!MakeTarget(*dc, t)) return dc->printer ? FALSE : TRUE;
  POINT a = ToDevice(*dc, lprc->left, lprc->top), b = ToDevice(*dc, lprc->right, lprc->bottom);
  if (b.x <= a.x || b.y <= a.y) return TRUE;
  Region frame =
      Region::Combine(Region::FromRect(RECT{a.x, a.y, b.x, b.y}),
                      Region::FromRect(RECT{a.x + 1, a.y + 1, b.x - 1, b.y - 1}), RGN_DIFF);
  BrushFill f;
  f.null = false;
  f.solid = false;
  f.pw = f.ph = 2;
  uint32_t on = t.Solid(dc->s.bkColor), off = t.Solid(dc->s.textColor);
  // A 2 x 2 checkerboard of background and text colours. It is combined by XOR, so drawing the
  // same rectangle again with the same colours removes it.
  f.pattern = {on, off, off, on};
  FillRegionRop(*dc, t, frame, f, 0x5A);  // PATINVERT
  return TRUE;
}
PF_BOUNDARY(FALSE)

PF_EXTERN_C PF_API BOOL DrawEdge(HDC hdc, LPRECT qrc, UINT edge, UINT grfFlags) try {
  Lock l(Mutex());
  auto dc = FindDC(hdc);
  if (!dc || !qrc) return FALSE;
  Target t;
  RECT r = ToDeviceRect(*dc, *qrc);
  if (MakeTarget(*dc, t)) {
    DrawEdgeDev(*dc, t, r, edge, grfFlags);
  } else {
    // With no target the rectangle still shrinks as EdgeRing would shrink it, so BF_ADJUST reports
    // the same interior. An edge with both rings takes 2 pixels off each flagged side.
    int rings = ((edge & BDR_OUTER) ? 1 : 0) + ((edge & BDR_INNER) ? 1 : 0);
    if (grfFlags & BF_TOP) r.top += rings;
    if (grfFlags & BF_LEFT) r.left += rings;
    if (grfFlags & BF_BOTTOM) r.bottom -= rings;
    if (grfFlags & BF_RIGHT) r.right -= rings;
  }
  if (grfFlags & BF_ADJUST) {
    // Goes back to logical coordinates by subtracting the device position of logical (0, 0), which
    // undoes a shift of origin.
    POINT o = ToDevice(*dc, 0, 0);
    *qrc = RECT{r.left - o.x, r.top - o.y, r.right - o.x, r.bottom - o.y};
  }
  return TRUE;
}
PF_BOUNDARY(FALSE)

PF_EXTERN_C PF_API BOOL DrawFrameControl(HDC hdc, LPRECT lprc, UINT uType, UINT uState) try {
  Lock l(Mutex());
  auto dc = FindDC(hdc);
  if (!dc || !lprc) return FALSE;
  Target t;
  if (!MakeTarget(*dc, t)) return dc->printer ? FALSE : TRUE;
  RECT r = ToDeviceRect(*dc, *lprc);
  bool pushed = uState & DFCS_PUSHED, inactive = uState & DFCS_INACTIVE;
  COLORREF ink = SysColor(inactive ? COLOR_3DSHADOW : COLOR_BTNTEXT);
  // The low byte selects the variant of the control; the pushed, inactive and checked flags lie
  // above it.
  UINT kind = uState & 0xFF;
  switch (uType) {
    case DFC_BUTTON:
      if (kind & DFCS_BUTTONPUSH) {
        DrawEdgeDev(*dc, t, r, pushed ? EDGE_SUNKEN : EDGE_RAISED, BF_RECT | BF_MIDDLE | BF_SOFT);
      } else if (kind & (DFCS_BUTTONRADIO | DFCS_BUTTONRADIOIMAGE)) {
        Region outer = EllipseRegion(r.left, r.top, r.right, r.bottom);
        Region inner = EllipseRegion(r.left + 1, r.top + 1, r.right - 1, r.bottom - 1);
        FillRegionRop(*dc, t, Region::Combine(outer, inner, RGN_DIFF),
                      Solid(t.Solid(SysColor(COLOR_3DSHADOW))), 0xF0);
        FillRegionRop(*dc, t, inner,
                      Solid(t.Solid(SysColor(pushed || inactive ? COLOR_3DFACE : COLOR_WINDOW))),
                      0xF0);
        if (uState & DFCS_CHECKED) {
          int cx = (r.left + r.right) / 2, cy = (r.top + r.bottom) / 2;
          FillRegionRop(*dc, t, EllipseRegion(cx - 2, cy - 2, cx + 2, cy + 2), Solid(t.Solid(ink)),
                        0xF0);
        }
      } else {
        // DrawEdgeDev shrinks r past both rings, so the fill and the check mark stay inside the
        // border.
        DrawEdgeDev(*dc, t, r, EDGE_SUNKEN, BF_RECT);
        FillDev(*dc, t, r, SysColor(pushed || inactive ? COLOR_3DFACE : COLOR_WINDOW));
        if (uState & DFCS_CHECKED) CheckMark(*dc, t, r, ink);
      }
      break;
    case DFC_SCROLL: {
      DrawEdgeDev(*dc, t, r, pushed ? EDGE_SUNKEN : EDGE_RAISED,
                  BF_RECT | BF_MIDDLE | (pushed ? BF_FLAT : 0));
      // Any kind other than up, left or right points down. A size grip gets the edge but no arrow.
      int dir = kind == DFCS_SCROLLUP      ? 0
                : kind == DFCS_SCROLLLEFT  ? 2
                : kind == DFCS_SCROLLRIGHT ? 3
                                           : 1;
      if (kind != DFCS_SCROLLSIZEGRIP) Triangle(*dc, t, r, dir, ink);
      break;
    }
    case DFC_MENU:
      if (kind == DFCS_MENUCHECK)
        CheckMark(*dc, t, r, ink);
      else if (kind == DFCS_MENUBULLET) {
        int cx = (r.left + r.right) / 2, cy = (r.top + r.bottom) / 2;
        FillRegionRop(*dc, t, EllipseRegion(cx - 2, cy - 2, cx + 3, cy + 3), Solid(t.Solid(ink)),
                      0xF0);
      } else
        Triangle(*dc, t, r, 3, ink);
      break;
    case DFC_CAPTION: {
      DrawEdgeDev(*dc, t, r, pushed ? EDGE_SUNKEN : EDGE_RAISED, BF_RECT | BF_MIDDLE);
      // Measured after DrawEdgeDev has shrunk r, so the glyph margin m is a quarter of the
      // interior's shorter side.
      int w = r.right - r.left, h = r.bottom - r.top, m = std::min(w, h) / 4;
      if (kind == DFCS_CAPTIONCLOSE) {
        // Each step sets one pixel on both diagonals. A 16 x 16 interior has m = 4, so i runs from
        // 4 to 11.
        for (int i = m; i < std::min(w, h) - m; ++i) {
          FillDev(*dc, t, RECT{r.left + i, r.top + i, r.left + i + 1, r.top + i + 1}, ink);
          FillDev(*dc, t, RECT{r.right - 1 - i, r.top + i, r.right - i, r.top + i + 1}, ink);
        }
      } else if (kind == DFCS_CAPTIONMIN) {
        FillDev(*dc, t, RECT{r.left + m, r.bottom - m - 2, r.right - m, r.bottom - m}, ink);
      } else if (kind == DFCS_CAPTIONHELP) {
        // A question mark, 5 x 7 cells, each cell as large as the button allows.
        static const char* const kMark[7] = {".###.", "#...#", "....#", "...#.",
                                             "..#..", ".....", "..#.."};
        // A shorter side of 30 gives cells of 3 pixels and a mark of 15 x 21, centred by the next
        // line.
        int cell = std::max(1, std::min(w, h) / 10);
        int left = r.left + (w - 5 * cell) / 2, top = r.top + (h - 7 * cell) / 2;
        for (int y = 0; y < 7; ++y)
          for (int x = 0; x < 5; ++x)
            if (kMark[y][x] == '#')
              FillDev(*dc, t,
                      RECT{left + x * cell, top + y * cell, left + (x + 1) * cell,
                           top + (y + 1) * cell},
                      ink);
      } else {
        // The remaining caption kinds share one glyph, a window outline whose top side is two
        // pixels thick and the others one.
        RECT b{r.left + m, r.top + m, r.right - m, r.bottom - m};
        FillRegionRop(
            *dc, t,
            Region::Combine(
                Region::FromRect(b),
                Region::FromRect(RECT{b.left + 1, b.top + 2, b.right - 1, b.bottom - 1}), RGN_DIFF),
            Solid(t.Solid(ink)), 0xF0);
      }
      break;
    }
    // Returns before the adjustment below, so an unknown type leaves the caller's rectangle
    // unchanged.
    default:
      return FALSE;
  }
  if (uState & DFCS_ADJUSTRECT) InflateRect(lprc, -2, -2);
  return TRUE;
}
PF_BOUNDARY(FALSE)

// ---- regions painted on a DC -----------------------------------------------------------------

namespace {
BOOL PaintRgnWith(HDC hdc, HRGN hrgn, HBRUSH hbr, unsigned idx, bool useDcBrush) {
  Lock l(Mutex());
  auto dc = FindDC(hdc);
  auto r = FindAs<RegionObject>(hrgn, OBJ_REGION);
  if (!dc || !r) return FALSE;
  Target t;
  if (!MakeTarget(*dc, t)) return dc->printer ? FALSE : TRUE;
  // A copy, so the offset to device coordinates does not move the region object itself.
  Region area = r->rgn;
  POINT o = ToDevice(*dc, 0, 0);
  area.Offset(o.x, o.y);
  BrushFill f;
  if (useDcBrush)
    f = RealiseBrush(*dc, t, dc->s.brush);
  else if (hbr)
    f = RealiseBrush(*dc, t, ResolveBrushArg(hbr));
  // A null brush paints nothing and succeeds. InvertRgn supplies no brush at all and must pass
  // this test, since 0x55 needs none.
  if (hbr || useDcBrush) {
    if (f.null) return TRUE;
  }
  FillRegionRop(*dc, t, area, f, idx);
  return TRUE;
}
}  // namespace

PF_EXTERN_C PF_API BOOL FillRgn(HDC hdc, HRGN hrgn, HBRUSH hbr) try {
  if (!hbr) return FALSE;
  return PaintRgnWith(hdc, hrgn, hbr, 0xF0, false);
}
PF_BOUNDARY(FALSE)
PF_EXTERN_C PF_API BOOL PaintRgn(HDC hdc, HRGN hrgn) try {
  int rop2;
  {
    Lock l(Mutex());
    auto dc = FindDC(hdc);
    if (!dc) return FALSE;
    rop2 = dc->s.rop2;
  }
  // The DC's own brush is applied under its ROP2, whereas FillRgn copies the given brush with
  // 0xF0.
  return PaintRgnWith(hdc, hrgn, nullptr, Rop2Index(rop2), true);
}
PF_BOUNDARY(FALSE)
PF_EXTERN_C PF_API BOOL InvertRgn(HDC hdc, HRGN hrgn) {
  return PaintRgnWith(hdc, hrgn, nullptr, 0x55, false);
}
PF_EXTERN_C PF_API BOOL FrameRgn(HDC hdc, HRGN hrgn, HBRUSH hbr, int w, int h) try {
  if (!hbr || w <= 0 || h <= 0) return FALSE;
  Lock l(Mutex());
  auto r = FindAs<RegionObject>(hrgn, OBJ_REGION);
  if (!r) return FALSE;
  // The frame is the region minus the region shrunk by (w, h): pixels within w/h of the outside.
  Region shrunk = r->rgn;
  // Intersecting with copies moved by w both ways keeps the pixels that have region pixels w away
  // on either side. A span from 0 to 10 with w = 2 shrinks to 2 to 8. Each copy starts from the
  // original region, so the order of the moves does not matter.
  for (int dx : {-w, w}) {
    Region moved = r->rgn;
    moved.Offset(dx, 0);
    shrunk = Region::Combine(shrunk, moved, RGN_AND);
  }
  for (int dy : {-h, h}) {
    Region moved = r->rgn;
    moved.Offset(0, dy);
    shrunk = Region::Combine(shrunk, moved, RGN_AND);
  }
  // FillRgn takes a handle, so the frame goes into a temporary region object, which is deleted
  // once the fill is done.
  HRGN frame = CreateRectRgn(0, 0, 0, 0);
  FindAs<RegionObject>(frame, OBJ_REGION)->rgn = Region::Combine(r->rgn, shrunk, RGN_DIFF);
  // FillRgn takes the lock again while it is held here, so the lock has to allow nesting on one
  // thread.
  BOOL ok = FillRgn(hdc, frame, hbr);
  DeleteObject(frame);
  return ok;
}
PF_BOUNDARY(FALSE)
