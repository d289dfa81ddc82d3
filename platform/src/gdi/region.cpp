// Regions: y-banded rectangle lists, their boolean operations and the region functions.
#include <algorithm>
#include <climits>
#include <cmath>
#include <utility>

#include "gdi/gdi_internal.h"

namespace pf {
namespace gdi {

namespace {

using Spans = std::vector<std::pair<int, int>>;

// Sorts the spans by left edge, drops empty or reversed ones and fuses those that overlap or
// touch, so {5,8}, {1,3}, {3,5} becomes the single span {1,8}. Region equality and band merging
// compare spans literally and depend on this one form.
void Normalise(Spans& s) {
  std::sort(s.begin(), s.end());
  Spans out;
  for (auto& p : s) {
    if (p.second <= p.first) continue;
    if (!out.empty() && p.first <= out.back().second)
      out.back().second = std::max(out.back().second, p.second);
    else
      out.push_back(p);
  }
  s.swap(out);
}

// Rows top up to but not including bottom, which share the same spans.
struct Band {
  int top, bottom;
  Spans spans;
};

// Appends a band, merging it with the previous one when they touch and match.
void PushBand(std::vector<Band>& bands, int top, int bottom, Spans&& spans) {
  // Empty rows leave no band. The next band's top then differs from the previous bottom, so equal
  // spans on both sides of a gap stay two bands.
  if (spans.empty() || bottom <= top) return;
  if (!bands.empty() && bands.back().bottom == top && bands.back().spans == spans) {
    bands.back().bottom = bottom;
    return;
  }
  bands.push_back(Band{top, bottom, std::move(spans)});
}

// Writes the rectangles band by band, left to right within a band. Combine and Contains depend on
// that order.
Region FromBands(const std::vector<Band>& bands) {
  Region r;
  for (auto& b : bands)
    for (auto& s : b.spans) r.rects.push_back(RECT{s.first, b.top, s.second, b.bottom});
  return r;
}

// Decides from membership in the two operands whether a point belongs to the result; a and b are
// not interchangeable for RGN_DIFF.
bool Apply(int op, bool a, bool b) {
  switch (op) {
    case RGN_AND:
      return a && b;
    case RGN_OR:
      return a || b;
    case RGN_XOR:
      return a != b;
    case RGN_DIFF:
      return a && !b;
    default:
      return a;
  }
}

}  // namespace

// Accepts the corners in either order. Right and bottom are exclusive, so a rectangle without
// width or height gives an empty region.
Region Region::FromRect(const RECT& r0) {
  RECT r{std::min(r0.left, r0.right), std::min(r0.top, r0.bottom), std::max(r0.left, r0.right),
         std::max(r0.top, r0.bottom)};
  Region g;
  if (r.right > r.left && r.bottom > r.top) g.rects.push_back(r);
  return g;
}

Region Region::Combine(const Region& a, const Region& b, int op) {
  if (op == RGN_COPY) return a;
  // A rectangle cut by a region inside it leaves that region (DCs' clips inside their
  // bitmaps, the common case of every drawing call).
  auto inside = [](const Region& rect, const Region& r) {
    // An empty region is turned away because its Bounds() is all zeros, which says nothing about
    // where it lies; the sweep below handles it.
    if (rect.rects.size() != 1 || r.rects.empty()) return false;
    const RECT& c = rect.rects[0];
    const RECT b = r.Bounds();
    return b.left >= c.left && b.top >= c.top && b.right <= c.right && b.bottom <= c.bottom;
  };
  if (op == RGN_AND && inside(a, b)) return b;
  if (op == RGN_AND && inside(b, a)) return a;
  Region out;
  // One sweep down both banded lists: each operand's band at `y` (or none), the x spans of the
  // two merged in order, and a band equal to the one above and touching it joins it.
  const std::vector<RECT>& ra = a.rects;
  const std::vector<RECT>& rb = b.rects;
  // Returns the index just past the band that starts at i, recognising the band by its shared top.
  // At the end of the list it returns i itself.
  auto bandEnd = [](const std::vector<RECT>& v, size_t i) {
    size_t j = i;
    while (j < v.size() && v[j].top == v[i].top) ++j;
    return j;
  };
  // [ia, ea) and [ib, eb) are the current bands of the two operands. When one is used up, the
  // exchange makes its end the new start and finds the next end.
  size_t ia = 0, ib = 0, ea = bandEnd(ra, 0), eb = bandEnd(rb, 0);
  size_t above = 0;  // first rectangle of the last band written
  // Starts above both operands, so the first pass normally writes nothing and just moves y to the
  // topmost edge.
  int y = INT_MIN;
  while (ia < ra.size() || ib < rb.size()) {
    while (ia < ra.size() && ra[ia].bottom <= y) ia = std::exchange(ea, bandEnd(ra, ea));
    while (ib < rb.size() && rb[ib].bottom <= y) ib = std::exchange(eb, bandEnd(rb, eb));
    const bool doneA = ia >= ra.size(), doneB = ib >= rb.size();
    // Nothing below can add to an AND once either operand has ended, nor to a DIFF once the first
    // has.
    if ((doneA && doneB) || (op == RGN_AND && (doneA || doneB)) || (op == RGN_DIFF && doneA)) break;
    const bool inA = ia < ra.size() && ra[ia].top <= y, inB = ib < rb.size() && rb[ib].top <= y;
    // The strip ends at the nearest edge of either operand, so membership by row is constant
    // inside it. With a on rows 0 to 10 and b on rows 5 to 15, y goes 0, 5, 10, 15: a alone, both,
    // then b alone.
    int y1 = INT_MAX;
    if (ia < ra.size()) y1 = std::min(y1, int(inA ? ra[ia].bottom : ra[ia].top));
    if (ib < rb.size()) y1 = std::min(y1, int(inB ? rb[ib].bottom : rb[ib].top));
    if (inA || inB) {
      const size_t first = out.rects.size();
      if (inA != inB) {
        // One operand alone: its spans as they are, or nothing.
        if (Apply(op, inA, inB))
          for (size_t k = inA ? ia : ib, e = inA ? ea : eb; k < e; ++k)
            out.rects.push_back(RECT{(inA ? ra : rb)[k].left, y, (inA ? ra : rb)[k].right, y1});
      } else {
        // Span edges of each operand in x order: left, right, left, ...
        const size_t na = 2 * (ea - ia), nb = 2 * (eb - ib);
        // Even k is a left edge and odd k a right one, so an odd count of passed edges means x is
        // inside that operand.
        auto edge = [](const std::vector<RECT>& v, size_t first, size_t k) {
          return int(k % 2 ? v[first + k / 2].right : v[first + k / 2].left);
        };
        size_t ka = 0, kb = 0;
        bool in = false;
        int start = 0;
        // Edges of both operands at the same x are consumed before the state is evaluated, which
        // prevents zero-width spans. For XOR of [0,10) and [5,15), the state turns on at 0, off at
        // 5, on at 10 and off at 15, giving [0,5) and [10,15).
        while (ka < na || kb < nb) {
          const int x =
              std::min(ka < na ? edge(ra, ia, ka) : INT_MAX, kb < nb ? edge(rb, ib, kb) : INT_MAX);
          if (ka < na && edge(ra, ia, ka) == x) ++ka;
          if (kb < nb && edge(rb, ib, kb) == x) ++kb;
          const bool now = Apply(op, ka % 2, kb % 2);
          if (now && !in) start = x;
          if (!now && in) out.rects.push_back(RECT{start, y, x, y1});
          in = now;
        }
      }
      const size_t n = out.rects.size() - first;
      // first > above is false until a band has been written, which keeps the first band from
      // being compared with itself. The bottom == y test refuses a join across a gap.
      bool join = n && first > above && out.rects[above].bottom == y && first - above == n;
      for (size_t k = 0; join && k < n; ++k)
        join = out.rects[above + k].left == out.rects[first + k].left &&
               out.rects[above + k].right == out.rects[first + k].right;
      if (join) {
        // The new rectangles repeat the band above, so they are removed and that band is stretched
        // down to y1 instead.
        out.rects.resize(first);
        for (size_t k = above; k < first; ++k) out.rects[k].bottom = y1;
      } else if (n) {
        above = first;
      }
    }
    y = y1;
  }
  return out;
}

// rows[i] holds the spans of scanline top + i, in any order and overlapping if need be. Equal
// neighbouring rows collapse: three rows of {2,6} from top 10 become one rectangle {2,10,6,13}.
Region Region::FromSpans(int top, const std::vector<Spans>& rows) {
  std::vector<Band> bands;
  for (size_t i = 0; i < rows.size(); ++i) {
    Spans s = rows[i];
    Normalise(s);
    PushBand(bands, top + int(i), top + int(i) + 1, std::move(s));
  }
  return FromBands(bands);
}

// An empty region yields all zeros. Every rectangle is visited because left and right edges vary
// from band to band.
RECT Region::Bounds() const {
  if (rects.empty()) return RECT{0, 0, 0, 0};
  RECT b = rects.front();
  for (auto& r : rects) {
    b.left = std::min(b.left, r.left);
    b.top = std::min(b.top, r.top);
    b.right = std::max(b.right, r.right);
    b.bottom = std::max(b.bottom, r.bottom);
  }
  return b;
}

bool Region::Contains(int x, int y) const {
  // Bottoms never decrease along the list, so a binary search can skip the bands that end at or
  // above y. The loop then tests the spans of the one band that may hold y.
  auto it = std::partition_point(rects.begin(), rects.end(),
                                 [&](const RECT& r) { return r.bottom <= y; });
  for (; it != rects.end() && it->top <= y; ++it)
    if (x >= it->left && x < it->right) return true;
  return false;
}

// Moving all edges by the same amount keeps the band order and the merged form, so nothing has to
// be rebuilt.
void Region::Offset(int dx, int dy) {
  for (auto& r : rects) {
    r.left += dx;
    r.right += dx;
    r.top += dy;
    r.bottom += dy;
  }
}

// Comparing the lists one by one amounts to comparing areas because the builders merge touching
// spans and equal touching bands.
bool Region::operator==(const Region& o) const {
  if (rects.size() != o.rects.size()) return false;
  for (size_t i = 0; i < rects.size(); ++i)
    if (rects[i].left != o.rects[i].left || rects[i].top != o.rects[i].top ||
        rects[i].right != o.rects[i].right || rects[i].bottom != o.rects[i].bottom)
      return false;
  return true;
}

// An ellipse is a rounded rectangle whose corner ellipse fills the box. The corners are ordered
// here first because the width and height passed on are computed from them.
Region EllipseRegion(int l, int t, int r, int b) {
  if (l > r) std::swap(l, r);
  if (t > b) std::swap(t, b);
  if (r - l <= 0 || b - t <= 0) return Region{};
  return RoundRectRegion(l, t, r, b, r - l, b - t);
}

Region RoundRectRegion(int l, int t, int r, int b, int w, int h) {
  if (l > r) std::swap(l, r);
  if (t > b) std::swap(t, b);
  if (r - l <= 0 || b - t <= 0) return Region{};
  // w and h are full diameters of the corner ellipse, limited to the box so that opposite corners
  // cannot overlap. Below 2 in either direction the corners stay square.
  w = std::clamp(std::abs(w), 0, r - l);
  h = std::clamp(std::abs(h), 0, b - t);
  if (w < 2 || h < 2) return Region::FromRect(RECT{l, t, r, b});
  double rx = w / 2.0, ry = h / 2.0;
  std::vector<Spans> rows(size_t(b - t));
  for (int y = t; y < b; ++y) {
    double yc = y + 0.5;
    // dy is how far the row's centre lies into a corner, as a fraction of ry. It stays 0 between
    // the corners, where half equals rx and the row runs from l to r.
    double dy = 0;
    if (yc < t + ry)
      dy = (t + ry - yc) / ry;
    else if (yc > b - ry)
      dy = (yc - (b - ry)) / ry;
    if (dy > 1) continue;
    double half = rx * std::sqrt(std::max(0.0, 1 - dy * dy));
    double xl = l + rx - half, xr = r - rx + half;  // pixel centres inside [xl, xr]
    // Keeps pixels whose centres fall within the curve. For a 4 by 4 ellipse at the origin, row 0
    // has dy 0.75 and half about 1.32, so xl is 0.68, xr is 3.32 and the span is [1,3); row 1
    // gives [0,4).
    int x0 = int(std::ceil(xl - 0.5)), x1 = int(std::floor(xr - 0.5)) + 1;
    if (x1 > x0) rows[size_t(y - t)].push_back({x0, x1});
  }
  return Region::FromSpans(t, rows);
}

Region PolygonRegion(const std::vector<std::vector<POINT>>& polys, int mode) {
  long minY = LONG_MAX, maxY = LONG_MIN;
  for (auto& p : polys)
    for (auto& pt : p) {
      minY = std::min<long>(minY, pt.y);
      maxY = std::max<long>(maxY, pt.y);
    }
  // Without points minY stays above maxY, and a flat outline has no rows; both give an empty
  // region. The height limit of 1 << 20 rows bounds the vector allocated next.
  if (minY >= maxY || maxY - minY > 1 << 20) return Region{};
  std::vector<Spans> rows(size_t(maxY - minY));
  for (long y = minY; y < maxY; ++y) {
    double yc = y + 0.5;
    std::vector<std::pair<double, int>> xs;
    for (auto& p : polys) {
      size_t n = p.size();
      for (size_t i = 0; i < n; ++i) {
        // The modulo joins the last point to the first, so outlines need not be closed by the
        // caller.
        POINT a = p[i], c = p[(i + 1) % n];
        if (a.y == c.y) continue;
        int dir = a.y < c.y ? 1 : -1;
        double y0 = std::min(a.y, c.y), y1 = std::max(a.y, c.y);
        // Vertices have whole coordinates and yc ends in .5, so a scanline never runs through a
        // vertex and a crossing is not counted twice.
        if (yc < y0 || yc >= y1) continue;
        double x = a.x + (yc - a.y) * double(c.x - a.x) / double(c.y - a.y);
        xs.push_back({x, dir});
      }
    }
    std::sort(xs.begin(), xs.end());
    Spans& row = rows[size_t(y - minY)];
    int wind = 0;
    for (size_t i = 0; i < xs.size(); ++i) {
      bool inside;
      // WINDING adds edge directions and fills while the sum is not zero; otherwise the gaps after
      // crossings 0, 2, 4 and so on are filled.
      if (mode == WINDING) {
        wind += xs[i].second;
        inside = wind != 0;
      } else {
        inside = (i % 2) == 0;
      }
      if (inside && i + 1 < xs.size()) {
        // Rounding both ends the same way gives shapes that share an edge no common pixel.
        // Crossings at 1.2 and 3.5 give [1,3): centres 1.5 and 2.5 are in, 3.5 is not.
        int x0 = int(std::ceil(xs[i].first - 0.5)), x1 = int(std::ceil(xs[i + 1].first - 0.5));
        if (x1 > x0) row.push_back({x0, x1});
      }
    }
  }
  return Region::FromSpans(int(minY), rows);
}

}  // namespace gdi
}  // namespace pf

using namespace pf::gdi;

namespace {
// The type set here is the one Rgn() asks for when it looks the handle up again.
HRGN NewRegion(Region r) {
  auto o = std::make_shared<RegionObject>();
  o->type = OBJ_REGION;
  o->rgn = std::move(r);
  return static_cast<HRGN>(Register(o));
}
// Sets the last error when the handle is not a region. The shared pointer keeps the object alive
// while the caller works on it.
std::shared_ptr<RegionObject> Rgn(HRGN h) {
  auto r = FindAs<RegionObject>(h, OBJ_REGION);
  if (!r) SetLastError(ERROR_INVALID_HANDLE);
  return r;
}
}  // namespace

PF_EXTERN_C PF_API HRGN CreateRectRgn(int x1, int y1, int x2, int y2) try {
  Lock l(Mutex());
  return NewRegion(Region::FromRect(RECT{x1, y1, x2, y2}));
}
PF_BOUNDARY(nullptr)
PF_EXTERN_C PF_API HRGN CreateRectRgnIndirect(const RECT* r) try {
  if (!r) return nullptr;
  return CreateRectRgn(r->left, r->top, r->right, r->bottom);
}
PF_BOUNDARY(nullptr)
PF_EXTERN_C PF_API HRGN CreateEllipticRgn(int x1, int y1, int x2, int y2) try {
  Lock l(Mutex());
  return NewRegion(EllipseRegion(x1, y1, x2, y2));
}
PF_BOUNDARY(nullptr)
PF_EXTERN_C PF_API HRGN CreateEllipticRgnIndirect(const RECT* r) try {
  if (!r) return nullptr;
  return CreateEllipticRgn(r->left, r->top, r->right, r->bottom);
}
PF_BOUNDARY(nullptr)
PF_EXTERN_C PF_API HRGN CreateRoundRectRgn(int x1, int y1, int x2, int y2, int w, int h) try {
  Lock l(Mutex());
  return NewRegion(RoundRectRegion(x1, y1, x2, y2, w, h));
}
PF_BOUNDARY(nullptr)
PF_EXTERN_C PF_API HRGN CreatePolygonRgn(const POINT* pptl, int cPoint, int iMode) try {
  // Two points enclose no area, so at least three are required.
  if (!pptl || cPoint < 3 || (iMode != ALTERNATE && iMode != WINDING)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  Lock l(Mutex());
  return NewRegion(PolygonRegion({std::vector<POINT>(pptl, pptl + cPoint)}, iMode));
}
PF_BOUNDARY(nullptr)
PF_EXTERN_C PF_API BOOL SetRectRgn(HRGN hrgn, int left, int top, int right, int bottom) try {
  Lock l(Mutex());
  auto r = Rgn(hrgn);
  if (!r) return FALSE;
  // Replaces the shape inside the existing object, so the handle stays valid.
  r->rgn = Region::FromRect(RECT{left, top, right, bottom});
  return TRUE;
}
PF_BOUNDARY(FALSE)
PF_EXTERN_C PF_API int CombineRgn(HRGN hrgnDst, HRGN hrgnSrc1, HRGN hrgnSrc2, int iMode) try {
  Lock l(Mutex());
  auto d = Rgn(hrgnDst), a = Rgn(hrgnSrc1);
  // The destination must already be a region, as its object is filled rather than created. The
  // range test works because the modes run without gaps from RGN_AND to RGN_COPY.
  if (!d || !a || iMode < RGN_AND || iMode > RGN_COPY) return ERROR;
  // A copy never looks at hrgnSrc2, so that handle may be null here.
  if (iMode == RGN_COPY) {
    d->rgn = a->rgn;
    return d->rgn.Complexity();
  }
  auto b = Rgn(hrgnSrc2);
  if (!b) return ERROR;
  // Combine builds a separate result before the assignment, so the destination may also be one of
  // the sources.
  d->rgn = Region::Combine(a->rgn, b->rgn, iMode);
  return d->rgn.Complexity();
}
PF_BOUNDARY(0)
PF_EXTERN_C PF_API int OffsetRgn(HRGN hrgn, int x, int y) try {
  Lock l(Mutex());
  auto r = Rgn(hrgn);
  if (!r) return ERROR;
  r->rgn.Offset(x, y);
  return r->rgn.Complexity();
}
PF_BOUNDARY(0)
PF_EXTERN_C PF_API int GetRgnBox(HRGN hrgn, LPRECT lprc) try {
  Lock l(Mutex());
  auto r = Rgn(hrgn);
  if (!r || !lprc) return ERROR;
  *lprc = r->rgn.Bounds();
  return r->rgn.Complexity();
}
PF_BOUNDARY(0)
PF_EXTERN_C PF_API BOOL PtInRegion(HRGN hrgn, int x, int y) try {
  Lock l(Mutex());
  auto r = Rgn(hrgn);
  return r && r->rgn.Contains(x, y);
}
PF_BOUNDARY(FALSE)
PF_EXTERN_C PF_API BOOL RectInRegion(HRGN hrgn, const RECT* lprect) try {
  Lock l(Mutex());
  auto r = Rgn(hrgn);
  if (!r || !lprect) return FALSE;
  // FromRect puts the corners in order. Edges are exclusive, so a rectangle that merely touches
  // the region does not count.
  Region i = Region::Combine(r->rgn, Region::FromRect(*lprect), RGN_AND);
  return !i.Empty();
}
PF_BOUNDARY(FALSE)
PF_EXTERN_C PF_API BOOL EqualRgn(HRGN a, HRGN b) try {
  Lock l(Mutex());
  auto ra = Rgn(a), rb = Rgn(b);
  // ERROR is 0, so a BOOL caller reads it as FALSE.
  if (!ra || !rb) return ERROR;
  return ra->rgn == rb->rgn;
}
PF_BOUNDARY(FALSE)
