// Regions: y-banded rectangle lists, their boolean operations and the region functions.
#include <algorithm>
#include <climits>
#include <cmath>

#include "gdi/gdi_internal.h"

namespace pf {
namespace gdi {

namespace {

using Spans = std::vector<std::pair<int, int>>;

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

struct Band {
  int top, bottom;
  Spans spans;
};

// Appends a band, merging it with the previous one when they touch and match.
void PushBand(std::vector<Band>& bands, int top, int bottom, Spans&& spans) {
  if (spans.empty() || bottom <= top) return;
  if (!bands.empty() && bands.back().bottom == top && bands.back().spans == spans) {
    bands.back().bottom = bottom;
    return;
  }
  bands.push_back(Band{top, bottom, std::move(spans)});
}

Region FromBands(const std::vector<Band>& bands) {
  Region r;
  for (auto& b : bands)
    for (auto& s : b.spans) r.rects.push_back(RECT{s.first, b.top, s.second, b.bottom});
  return r;
}

// Spans of `r` covering the band [y0, y1) (every rect either covers it or misses it).
Spans SpansIn(const Region& r, int y0, int y1) {
  Spans s;
  for (auto& rc : r.rects) {
    if (rc.top > y0) break;
    if (rc.top <= y0 && rc.bottom >= y1) s.push_back({rc.left, rc.right});
  }
  return s;
}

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

Region Region::FromRect(const RECT& r0) {
  RECT r{std::min(r0.left, r0.right), std::min(r0.top, r0.bottom), std::max(r0.left, r0.right),
         std::max(r0.top, r0.bottom)};
  Region g;
  if (r.right > r.left && r.bottom > r.top) g.rects.push_back(r);
  return g;
}

Region Region::Combine(const Region& a, const Region& b, int op) {
  if (op == RGN_COPY) return a;
  std::vector<int> ys;
  for (auto& r : a.rects) ys.insert(ys.end(), {int(r.top), int(r.bottom)});
  for (auto& r : b.rects) ys.insert(ys.end(), {int(r.top), int(r.bottom)});
  std::sort(ys.begin(), ys.end());
  ys.erase(std::unique(ys.begin(), ys.end()), ys.end());
  std::vector<Band> bands;
  for (size_t i = 0; i + 1 < ys.size(); ++i) {
    int y0 = ys[i], y1 = ys[i + 1];
    Spans sa = SpansIn(a, y0, y1), sb = SpansIn(b, y0, y1);
    std::vector<std::pair<int, int>> ev;  // x, +1/-1 for a (kind 0) and b (kind 2)
    for (auto& s : sa) ev.insert(ev.end(), {{s.first, 1}, {s.second, -1}});
    for (auto& s : sb) ev.insert(ev.end(), {{s.first, 2}, {s.second, -2}});
    std::sort(ev.begin(), ev.end());
    Spans out;
    int ca = 0, cb = 0;
    bool in = false;
    int start = 0;
    for (size_t k = 0; k < ev.size();) {
      int x = ev[k].first;
      while (k < ev.size() && ev[k].first == x) {
        int e = ev[k].second;
        if (e == 1)
          ++ca;
        else if (e == -1)
          --ca;
        else if (e == 2)
          ++cb;
        else
          --cb;
        ++k;
      }
      bool now = Apply(op, ca > 0, cb > 0);
      if (now && !in) start = x;
      if (!now && in && x > start) out.push_back({start, x});
      in = now;
    }
    PushBand(bands, y0, y1, std::move(out));
  }
  return FromBands(bands);
}

Region Region::FromSpans(int top, const std::vector<Spans>& rows) {
  std::vector<Band> bands;
  for (size_t i = 0; i < rows.size(); ++i) {
    Spans s = rows[i];
    Normalise(s);
    PushBand(bands, top + int(i), top + int(i) + 1, std::move(s));
  }
  return FromBands(bands);
}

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
  auto it = std::partition_point(rects.begin(), rects.end(),
                                 [&](const RECT& r) { return r.bottom <= y; });
  for (; it != rects.end() && it->top <= y; ++it)
    if (x >= it->left && x < it->right) return true;
  return false;
}

void Region::Offset(int dx, int dy) {
  for (auto& r : rects) {
    r.left += dx;
    r.right += dx;
    r.top += dy;
    r.bottom += dy;
  }
}

bool Region::operator==(const Region& o) const {
  if (rects.size() != o.rects.size()) return false;
  for (size_t i = 0; i < rects.size(); ++i)
    if (rects[i].left != o.rects[i].left || rects[i].top != o.rects[i].top ||
        rects[i].right != o.rects[i].right || rects[i].bottom != o.rects[i].bottom)
      return false;
  return true;
}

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
  w = std::clamp(std::abs(w), 0, r - l);
  h = std::clamp(std::abs(h), 0, b - t);
  if (w < 2 || h < 2) return Region::FromRect(RECT{l, t, r, b});
  double rx = w / 2.0, ry = h / 2.0;
  std::vector<Spans> rows(size_t(b - t));
  for (int y = t; y < b; ++y) {
    double yc = y + 0.5;
    double dy = 0;
    if (yc < t + ry)
      dy = (t + ry - yc) / ry;
    else if (yc > b - ry)
      dy = (yc - (b - ry)) / ry;
    if (dy > 1) continue;
    double half = rx * std::sqrt(std::max(0.0, 1 - dy * dy));
    double xl = l + rx - half, xr = r - rx + half;  // pixel centres inside [xl, xr]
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
  if (minY >= maxY || maxY - minY > 1 << 20) return Region{};
  std::vector<Spans> rows(size_t(maxY - minY));
  for (long y = minY; y < maxY; ++y) {
    double yc = y + 0.5;
    std::vector<std::pair<double, int>> xs;
    for (auto& p : polys) {
      size_t n = p.size();
      for (size_t i = 0; i < n; ++i) {
        POINT a = p[i], c = p[(i + 1) % n];
        if (a.y == c.y) continue;
        int dir = a.y < c.y ? 1 : -1;
        double y0 = std::min(a.y, c.y), y1 = std::max(a.y, c.y);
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
      if (mode == WINDING) {
        wind += xs[i].second;
        inside = wind != 0;
      } else {
        inside = (i % 2) == 0;
      }
      if (inside && i + 1 < xs.size()) {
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
HRGN NewRegion(Region r) {
  auto o = std::make_shared<RegionObject>();
  o->type = OBJ_REGION;
  o->rgn = std::move(r);
  return static_cast<HRGN>(Register(o));
}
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
  r->rgn = Region::FromRect(RECT{left, top, right, bottom});
  return TRUE;
}
PF_BOUNDARY(FALSE)
PF_EXTERN_C PF_API int CombineRgn(HRGN hrgnDst, HRGN hrgnSrc1, HRGN hrgnSrc2, int iMode) try {
  Lock l(Mutex());
  auto d = Rgn(hrgnDst), a = Rgn(hrgnSrc1);
  if (!d || !a || iMode < RGN_AND || iMode > RGN_COPY) return ERROR;
  if (iMode == RGN_COPY) {
    d->rgn = a->rgn;
    return d->rgn.Complexity();
  }
  auto b = Rgn(hrgnSrc2);
  if (!b) return ERROR;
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
  Region i = Region::Combine(r->rgn, Region::FromRect(*lprect), RGN_AND);
  return !i.Empty();
}
PF_BOUNDARY(FALSE)
PF_EXTERN_C PF_API BOOL EqualRgn(HRGN a, HRGN b) try {
  Lock l(Mutex());
  auto ra = Rgn(a), rb = Rgn(b);
  if (!ra || !rb) return ERROR;
  return ra->rgn == rb->rgn;
}
PF_BOUNDARY(FALSE)
