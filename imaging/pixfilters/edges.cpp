// Edge detectors: gradient operators and Laplacians per channel, and on grey levels the Canny
// thinning, the Gaussian-derivative zero crossings and the Marr-Hildreth edges.
#include <pixutil.h>
#include <vectorcap.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "filters_internal.h"

using namespace pixfilters;

namespace {

// Checks of the two edge entries without destination header, in their order; the
// destination is a 24-bit image of the source's size.
bool OpenEdge(Source& s, Image& d, const BITMAPINFOHEADER* h, const BYTE* bits, BYTE* dstBits) {
  if (h == nullptr || h->biBitCount > 31 || !((kAnyDepth >> h->biBitCount) & 1) ||
      h->biHeight <= 0 || h->biWidth <= 0 || bits == nullptr || dstBits == nullptr)
    return false;
  BITMAPINFOHEADER dh = *h;
  dh.biBitCount = 24;
  if (!s.Open(h, bits, kAnyDepth) || !d.View::Open(&dh, dstBits)) return false;
  d.table = nullptr;
  return true;
}

// The scaling shared by the gradient and the Laplacian.
struct EdgeScale {
  double divisor = 1, offset = 0;
  bool absolute;
  EdgeScale(const EdgeScaleParam* p, bool absoluteByDefault) : absolute(absoluteByDefault) {
    if (p == nullptr) return;
    divisor = p->divisor == 0 ? 1.0 : p->divisor / 65536.0;
    offset = p->offset / 65536.0;
    absolute = p->absolute != 0;
  }
  BYTE operator()(double m) const {
    double v = m / divisor + offset;
    v = absolute && v < 0 ? -v : v;
    v = v > 255 ? 255 : v;
    return BYTE(int(v >= 0 ? v : 0));
  }
};

// One row of the gradient, specialised per operator and magnitude so that the loop runs
// without branches: u, m, b are the padded rows above, at and below.
template <int Op, int Norm>
void GradientRow(const BYTE* u, const BYTE* m, const BYTE* b, BYTE* o, int n,
                 const EdgeScale& out) {
  for (int k = 0; k < n; ++k) {
    int dx, dy;
    if constexpr (Op == GRADIENT_ROBERTS) {
      dx = m[k + 3] - b[k + 6];
      dy = m[k + 6] - b[k + 3];
    } else {
      constexpr int w = Op == GRADIENT_SOBEL ? 2 : 1;
      dx = u[k] + w * m[k] + b[k] - u[k + 6] - w * m[k + 6] - b[k + 6];
      dy = u[k] + w * u[k + 3] + u[k + 6] - b[k] - w * b[k + 3] - b[k + 6];
    }
    double mag;
    if constexpr (Norm == GRADIENT_NORM_SUM)
      mag = std::abs(dx) + std::abs(dy);
    else if constexpr (Norm == GRADIENT_NORM_MAX)
      mag = std::max(std::abs(dx), std::abs(dy));
    else
      mag = std::sqrt(double(dx * dx + dy * dy));
    o[k] = out(mag);
  }
}

using RowFn = void (*)(const BYTE*, const BYTE*, const BYTE*, BYTE*, int, const EdgeScale&);

template <int Op>
RowFn GradientFor(int norm) {
  return norm == GRADIENT_NORM_SUM   ? GradientRow<Op, GRADIENT_NORM_SUM>
         : norm == GRADIENT_NORM_MAX ? GradientRow<Op, GRADIENT_NORM_MAX>
                                     : GradientRow<Op, GRADIENT_NORM_EUCLID>;
}

// One row of a Laplacian kernel. Its value is an integer of -2040 .. 2040, so that the scale
// is a table of those values, or, for the plain scale (divisor 1, offset 0, absolute), the
// absolute value limited to 255 (what the scale gives those integers), which vectorises.
constexpr int kLaplacianReach = 2040;

template <int Kernel, bool Plain>
void LaplacianRow(const BYTE* u, const BYTE* m, const BYTE* b, BYTE* o, int n, const BYTE* table) {
  for (int k = 0; k < n; ++k) {
    const int sides = u[k + 3] + m[k] + m[k + 6] + b[k + 3];
    const int corners = u[k] + u[k + 6] + b[k] + b[k + 6];
    const int c = m[k + 3];
    int l;
    if constexpr (Kernel == LAPLACIAN_EIGHT)
      l = sides + corners - 8 * c;
    else if constexpr (Kernel == LAPLACIAN_WEIGHTED)
      l = 2 * sides - corners - 4 * c;
    else
      l = sides - 4 * c;
    if constexpr (Plain) {
      const int a = l < 0 ? -l : l;
      o[k] = BYTE(a > 255 ? 255 : a);
    } else {
      o[k] = table[l + kLaplacianReach];
    }
  }
}

using LaplacianFn = void (*)(const BYTE*, const BYTE*, const BYTE*, BYTE*, int, const BYTE*);

template <int Kernel>
LaplacianFn LaplacianFor(bool plain) {
  return plain ? LaplacianRow<Kernel, true> : LaplacianRow<Kernel, false>;
}

// Grey levels of a 24-bit source, row 0 at the top, in a frame of one pixel that repeats the
// edge (so that the nearest neighbours need no bounds tests).
struct GreyImage {
  int w, h;
  size_t stride;
  std::vector<int> g;
  explicit GreyImage(const Source& s)
      : w(s.width), h(s.height), stride(size_t(w) + 2), g(stride * (size_t(h) + 2)) {
    for (int y = 0; y < h; ++y) {
      const BYTE* p = s.Line(y);
      int* row = &g[stride * (y + 1) + 1];
      for (int x = 0; x < w; ++x, p += 3) row[x] = Grey(p[2], p[1], p[0]);
      row[-1] = row[0], row[w] = row[w - 1];
    }
    std::memcpy(&g[0], &g[stride], stride * sizeof(int));
    std::memcpy(&g[stride * (size_t(h) + 1)], &g[stride * size_t(h)], stride * sizeof(int));
  }
  // Row y (-1 .. h), indexed by column -1 .. w.
  const int* Row(int y) const { return &g[stride * size_t(y + 1) + 1]; }
  // Any position, moved into the picture.
  int operator()(int x, int y) const {
    x = x < 0 ? 0 : x >= w ? w - 1 : x;
    y = y < 0 ? 0 : y >= h ? h - 1 : y;
    return Row(y)[x];
  }
};

// A float matrix with row pointers, as DIB_FmatrixToBuff reads it.
struct FloatMatrix {
  int w, h;
  std::vector<float> v;
  std::vector<float*> rows;
  FloatMatrix(int width, int height) : w(width), h(height), v(size_t(w) * h), rows(h) {
    for (int y = 0; y < h; ++y) rows[y] = &v[size_t(y) * w];
  }
  float& operator()(int x, int y) { return rows[y][x]; }
  // With the border rule.
  float At(int x, int y) const {
    x = x < 0 ? 0 : x >= w ? w - 1 : x;
    y = y < 0 ? 0 : y >= h ? h - 1 : y;
    return rows[y][x];
  }
};

bool Opposite(float a, float b) { return (a > 0 && b < 0) || (a < 0 && b > 0); }

// The zero-crossing test: a positive pixel beside a negative side neighbour, or a zero
// between opposite signs (the side pairs first, then the diagonals).
bool Crossing(const FloatMatrix& m, int x, int y) {
  const float c = m.At(x, y);
  const float up = m.At(x, y - 1), down = m.At(x, y + 1), left = m.At(x - 1, y),
              right = m.At(x + 1, y);
  if (c > 0) return up < 0 || down < 0 || left < 0 || right < 0;
  if (c != 0) return false;
  if (Opposite(up, down) || Opposite(left, right)) return true;
  return Opposite(m.At(x - 1, y + 1), m.At(x + 1, y - 1)) ||
         Opposite(m.At(x + 1, y + 1), m.At(x - 1, y - 1));
}

// The central differences of the grey levels of row y: left minus right, below minus above.
void Differences(const GreyImage& g, int y, int* dx, int* dy) {
  const int *up = g.Row(y - 1), *mid = g.Row(y), *down = g.Row(y + 1);
  for (int x = 0; x < g.w; ++x) {
    dx[x] = mid[x - 1] - mid[x + 1];
    dy[x] = down[x] - up[x];
  }
}

// Half the length of each difference vector.
void HalfLength(const int* dx, const int* dy, int n, float* out) {
  for (int x = 0; x < n; ++x)
    out[x] = float(0.5 * std::sqrt(double(dx[x] * dx[x] + dy[x] * dy[x])));
}

// The two loops of Canny's rows: the grey levels of a row of pixels, and the central
// differences with q = dx^2 + dy^2 (mid indexed -1 .. w). They are plain loops that the
// vectoriser takes when given its full cost model (x86-64-v2 code at -O2 asks only for the
// cheapest vectors), once for AVX2 and once for the baseline.
#define CANNY_VECTORS __attribute__((optimize("tree-vectorize", "vect-cost-model=dynamic")))

__attribute__((always_inline)) inline void GreyBody(const BYTE* __restrict p, int* __restrict row,
                                                    int w) {
  for (int x = 0; x < w; ++x, p += 3) row[x] = Grey(p[2], p[1], p[0]);
}

__attribute__((always_inline)) inline void DiffBody(const int* __restrict up,
                                                    const int* __restrict mid,
                                                    const int* __restrict down, int* __restrict dxs,
                                                    int* __restrict dys, int32_t* __restrict q,
                                                    int w) {
  for (int x = 0; x < w; ++x) {
    const int dx = mid[x - 1] - mid[x + 1], dy = down[x] - up[x];
    dxs[x] = dx, dys[x] = dy;
    q[x] = dx * dx + dy * dy;
  }
}

struct CannyLoops {
  void (*grey)(const BYTE*, int*, int);
  void (*diff)(const int*, const int*, const int*, int*, int*, int32_t*, int);
};

CANNY_VECTORS void GreyPlain(const BYTE* p, int* row, int w) { GreyBody(p, row, w); }
CANNY_VECTORS void DiffPlain(const int* up, const int* mid, const int* down, int* dxs, int* dys,
                             int32_t* q, int w) {
  DiffBody(up, mid, down, dxs, dys, q, w);
}
#if defined(__x86_64__)
__attribute__((target("avx2"))) CANNY_VECTORS void GreyAvx2(const BYTE* p, int* row, int w) {
  GreyBody(p, row, w);
}
__attribute__((target("avx2"))) CANNY_VECTORS void DiffAvx2(const int* up, const int* mid,
                                                            const int* down, int* dxs, int* dys,
                                                            int32_t* q, int w) {
  DiffBody(up, mid, down, dxs, dys, q, w);
}
#endif

CannyLoops PickCannyLoops() {
#if defined(__x86_64__)
  if (pixvec::Avx2()) return {GreyAvx2, DiffAvx2};
#endif
  return {GreyPlain, DiffPlain};
}

// Canny's rows from the top, made as they are needed: grey levels in a frame of one pixel
// that repeats the edge, the central differences of each row (left minus right, below minus
// above) and q = dx^2 + dy^2, whose frame repeats the row's edge values; rows above the top or
// below the bottom are the edge rows. Rows are asked for in rising order, at most three
// neighbours at a time.
class CannyRows {
 public:
  struct Row {
    int key = -1;
    std::vector<int> dx, dy;
    std::vector<int32_t> store;  // q with its frame
    const int32_t* q = nullptr;  // q[-1 .. w]
  };
  explicit CannyRows(const Source& s) : s_(s), w_(s.width), h_(s.height) {
    for (GreyLine& g : grey_) g.store.resize(size_t(w_) + 2);
    for (Row& r : rows_) {
      r.dx.resize(w_), r.dy.resize(w_), r.store.resize(size_t(w_) + 2);
      r.q = r.store.data() + 1;
    }
  }
  const Row& Get(int y) {
    y = Clamp(y);
    Row& r = rows_[y % 3];
    if (r.key == y) return r;
    r.key = y;
    const int *up = GreyRow(y - 1), *mid = GreyRow(y), *down = GreyRow(y + 1);
    int32_t* q = r.store.data() + 1;
    loops_.diff(up, mid, down, r.dx.data(), r.dy.data(), q, w_);
    q[-1] = q[0], q[w_] = q[w_ - 1];
    return r;
  }

 private:
  struct GreyLine {
    int key = -1;
    std::vector<int> store;
  };
  int Clamp(int y) const { return y < 0 ? 0 : y >= h_ ? h_ - 1 : y; }
  // Grey levels of row y, indexed -1 .. w.
  const int* GreyRow(int y) {
    y = Clamp(y);
    GreyLine& g = grey_[y % 3];
    int* row = g.store.data() + 1;
    if (g.key != y) {
      g.key = y;
      loops_.grey(s_.Line(y), row, w_);
      row[-1] = row[0], row[w_] = row[w_ - 1];
    }
    return row;
  }
  const Source& s_;
  const int w_, h_;
  const CannyLoops loops_ = PickCannyLoops();
  GreyLine grey_[3];
  Row rows_[3];
};

// Non-maximum suppression of one row: kept[x] is q of pixel x when it is strictly above both
// neighbours along the gradient, else 0 (qu, qm, qd: the rows above, at and below, indexed
// -1 .. w). |dx / 2| x 0.4142 > |dy / 2| in doubles is 5000 |dy| < 2071 |dx| for these
// integers (halving is exact, and no |dx| x 0.4142 of 1 .. 255 lies near an integer), the same
// the other way round; both signs alike is dx dy > 0. The row is taken `kLanes` pixels at a
// time (the lanes of V), every neighbour loaded and the choice made by masks; the rest one by
// one.
using Lanes4 = int32_t __attribute__((vector_size(16)));
using Lanes8 = int32_t __attribute__((vector_size(32)));

template <class V>
__attribute__((always_inline)) inline void SuppressBody(
    const int32_t* __restrict qu, const int32_t* __restrict qm, const int32_t* __restrict qd,
    const int* __restrict dxs, const int* __restrict dys, int w, int32_t* __restrict kept) {
  constexpr int kLanes = sizeof(V) / sizeof(int32_t);
  int x = 0;
  for (; x + kLanes <= w; x += kLanes) {
    // Named loads, not arrays: an array of vectors is built on the stack in halves and read
    // back whole, which stalls each load on the stores before it.
    V dx, dy, c, upL, upC, upR, midL, midR, downL, downC, downR;
    std::memcpy(&dx, dxs + x, sizeof dx);
    std::memcpy(&dy, dys + x, sizeof dy);
    std::memcpy(&c, qm + x, sizeof c);
    std::memcpy(&upL, qu + x - 1, sizeof c);
    std::memcpy(&upC, qu + x, sizeof c);
    std::memcpy(&upR, qu + x + 1, sizeof c);
    std::memcpy(&midL, qm + x - 1, sizeof c);
    std::memcpy(&midR, qm + x + 1, sizeof c);
    std::memcpy(&downL, qd + x - 1, sizeof c);
    std::memcpy(&downC, qd + x, sizeof c);
    std::memcpy(&downR, qd + x + 1, sizeof c);
    const V sx = dx >> 31, sy = dy >> 31;
    const V ax = (dx ^ sx) - sx, ay = (dy ^ sy) - sy;
    const V across = 5000 * ay < 2071 * ax, along = 5000 * ax<2071 * ay, rising = dx * dy> 0;
    const V n1 = across ? midL : (along ? upC : (rising ? upR : upL));
    const V n2 = across ? midR : (along ? downC : (rising ? downL : downR));
    const V out = c & ((c > n1) & (c > n2));
    std::memcpy(kept + x, &out, sizeof out);
  }
  for (; x < w; ++x) {
    const int dx = dxs[x], dy = dys[x];
    const int ax = dx < 0 ? -dx : dx, ay = dy < 0 ? -dy : dy;
    const bool across = 5000 * ay < 2071 * ax, along = 5000 * ax < 2071 * ay;
    const bool rising = dx * dy > 0;
    const int32_t n1 = across ? qm[x - 1] : along ? qu[x] : rising ? qu[x + 1] : qu[x - 1];
    const int32_t n2 = across ? qm[x + 1] : along ? qd[x] : rising ? qd[x - 1] : qd[x + 1];
    const int32_t c = qm[x];
    kept[x] = c > n1 && c > n2 ? c : 0;
  }
}

using SuppressFn = void (*)(const int32_t*, const int32_t*, const int32_t*, const int*, const int*,
                            int, int32_t*);

void SuppressPlain(const int32_t* qu, const int32_t* qm, const int32_t* qd, const int* dxs,
                   const int* dys, int w, int32_t* kept) {
  SuppressBody<Lanes4>(qu, qm, qd, dxs, dys, w, kept);
}

#if defined(__x86_64__)
__attribute__((target("avx2"))) void SuppressAvx2(const int32_t* qu, const int32_t* qm,
                                                  const int32_t* qd, const int* dxs, const int* dys,
                                                  int w, int32_t* kept) {
  SuppressBody<Lanes8>(qu, qm, qd, dxs, dys, w, kept);
}
#endif

SuppressFn PickSuppress() {
#if defined(__x86_64__)
  if (pixvec::Avx2()) return SuppressAvx2;
#endif
  return SuppressPlain;
}

// Canny's second pass over one row of w pixels whose three bytes hold the kept q (low byte
// first): each pixel becomes three copies of the table's byte for its q (the table holds three
// bytes a q).
using RemapFn = void (*)(BYTE* o, int w, const BYTE* table);

void RemapPlain(BYTE* o, int w, const BYTE* table) {
  for (int x = 0; x < w; ++x, o += 3) {
    const int q = o[0] | o[1] << 8 | o[2] << 16;
    o[0] = o[1] = o[2] = table[3 * size_t(q)];
  }
}

#if defined(__x86_64__)
// Eight pixels a step: their 24 bytes read as two halves of 16 (from o and o + 12), spread
// to one q a lane, the table's bytes gathered (four bytes at 3q, the low one used), made
// three copies of each and packed back to 24 bytes. A step reads 4 bytes past its pixels, so
// the last pixels are left to the plain loop.
__attribute__((target("avx2"))) void RemapAvx2(BYTE* o, int w, const BYTE* table) {
  const __m256i spread = _mm256_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1, 0,
                                          1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1);
  const __m256i pack = _mm256_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1, 0,
                                        1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1);
  const __m256i join = _mm256_setr_epi32(0, 1, 2, 4, 5, 6, 7, 7);
  const __m256i lowByte = _mm256_set1_epi32(0xff), threeTimes = _mm256_set1_epi32(0x010101);
  int x = 0;
  for (; x + 10 <= w; x += 8, o += 24) {
    const __m256i in = _mm256_inserti128_si256(
        _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(o))),
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(o + 12)), 1);
    const __m256i q = _mm256_shuffle_epi8(in, spread);
    const __m256i at = _mm256_add_epi32(q, _mm256_add_epi32(q, q));
    const __m256i v = _mm256_and_si256(
        _mm256_i32gather_epi32(reinterpret_cast<const int*>(table), at, 1), lowByte);
    const __m256i out = _mm256_permutevar8x32_epi32(
        _mm256_shuffle_epi8(_mm256_mullo_epi32(v, threeTimes), pack), join);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(o), _mm256_castsi256_si128(out));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(o + 16), _mm256_extracti128_si256(out, 1));
  }
  RemapPlain(o, w - x, table);
}
#endif

RemapFn PickRemap() {
#if defined(__x86_64__)
  if (pixvec::Avx2()) return RemapAvx2;
#endif
  return RemapPlain;
}

}  // namespace

PF_EXTERN_C PF_API int DIB_Gradient(const BITMAPINFOHEADER* srcHeader, const BYTE* srcBits, int op,
                                    int norm, const EdgeScaleParam* scale, BYTE* dstBits) try {
  Source s;
  Image d;
  if (!OpenEdge(s, d, srcHeader, srcBits, dstBits)) return 0;
  const EdgeScale out(scale, false);
  const RowFn row = op == GRADIENT_SOBEL     ? GradientFor<GRADIENT_SOBEL>(norm)
                    : op == GRADIENT_ROBERTS ? GradientFor<GRADIENT_ROBERTS>(norm)
                                             : GradientFor<GRADIENT_PREWITT>(norm);
  ForEachWindow(s, 1, [&](const BYTE* const* rows, int y) {
    row(rows[0], rows[1], rows[2], d.Line(y), 3 * s.width, out);
  });
  return 1;
}
PF_BOUNDARY(0)

PF_EXTERN_C PF_API int DIB_Laplacian(const BITMAPINFOHEADER* srcHeader, const BYTE* srcBits,
                                     int kernel, const EdgeScaleParam* scale, BYTE* dstBits) try {
  Source s;
  Image d;
  if (!OpenEdge(s, d, srcHeader, srcBits, dstBits)) return 0;
  const EdgeScale out(scale, true);
  std::array<BYTE, 2 * kLaplacianReach + 1> table;
  for (int l = -kLaplacianReach; l <= kLaplacianReach; ++l) table[l + kLaplacianReach] = out(l);
  const bool plain = out.divisor == 1 && out.offset == 0 && out.absolute;
  const LaplacianFn row = kernel == LAPLACIAN_EIGHT      ? LaplacianFor<LAPLACIAN_EIGHT>(plain)
                          : kernel == LAPLACIAN_WEIGHTED ? LaplacianFor<LAPLACIAN_WEIGHTED>(plain)
                                                         : LaplacianFor<LAPLACIAN_FOUR>(plain);
  ForEachWindow(s, 1, [&](const BYTE* const* rows, int y) {
    row(rows[0], rows[1], rows[2], d.Line(y), 3 * s.width, table.data());
  });
  return 1;
}
PF_BOUNDARY(0)

PF_EXTERN_C PF_API int DIB_CannyEdgeDetect(HWND, const BITMAPINFOHEADER* srcHeader,
                                           const BYTE* srcBits, const BITMAPINFOHEADER* dstHeader,
                                           BYTE* dstBits) try {
  Source s;
  Image d;
  if (!OpenPair(s, d, srcHeader, srcBits, dstHeader, dstBits, kOnly24)) return 0;
  const int w = s.width, h = s.height;
  // A magnitude is float(0.5 sqrt(q)) of the integer q = dx^2 + dy^2 (at most 2 x 255^2).
  // Over that range distinct q give distinct floats in the same order (neighbouring roots
  // differ by more than 6e-4, floats near 180 by 2^-16), so the comparisons along the
  // gradient and the extremes are made on q, and a suppressed pixel, 0.0f, is q = 0.
  CannyRows rows(s);
  // Everything is allocated before the first byte is written (untouched pages until used).
  constexpr int kMostQ = 2 * 255 * 255;
  std::unique_ptr<float[]> magnitude(new float[kMostQ + 1]);
  // (One byte more than the row: the gathering second pass reads four bytes at the last q.)
  std::unique_ptr<BYTE[]> table(new BYTE[size_t(pixview::RowBytes(24, kMostQ + 1)) + 1]);
  std::vector<int32_t> kept(w);
  const SuppressFn suppress = PickSuppress();
  int64_t least = INT64_MAX, most = -1;
  // First pass: the kept q of every pixel, held in its destination pixel (three bytes hold
  // 17 bits) until the extremes are known.
  for (int y = 0; y < h; ++y) {
    const CannyRows::Row &up = rows.Get(y - 1), &mid = rows.Get(y), &down = rows.Get(y + 1);
    BYTE* o = d.Line(y);
    int32_t lo = INT32_MAX, hi = -1;
    suppress(up.q, mid.q, down.q, mid.dx.data(), mid.dy.data(), w, kept.data());
    for (int x = 0; x < w; ++x) {
      const int32_t v = kept[x];
      lo = v < lo ? v : lo;
      hi = v > hi ? v : hi;
    }
    for (int x = 0; x < w; ++x) {
      const int32_t v = kept[x];
      o[3 * x] = BYTE(v), o[3 * x + 1] = BYTE(v >> 8), o[3 * x + 2] = BYTE(v >> 16);
    }
    least = std::min<int64_t>(least, lo);
    most = std::max<int64_t>(most, hi);
  }
  // The bytes of every q up to the largest, from the float matrix conversion itself (one row
  // of the magnitudes 0 .. most), then the second pass maps each held q.
  const int n = int(most) + 1;
  for (int q = 0; q < n; ++q) magnitude[q] = float(0.5 * std::sqrt(double(q)));
  BITMAPINFOHEADER th{};
  th.biSize = sizeof th;
  th.biWidth = n;
  th.biHeight = 1;
  th.biPlanes = 1;
  th.biBitCount = 24;
  float* line = magnitude.get();
  if (!DIB_FmatrixToBuff(0, magnitude[least], magnitude[most], &line, &th, table.get())) return 0;
  const RemapFn remap = PickRemap();
  for (int y = 0; y < h; ++y) remap(d.Line(y), w, table.get());
  return 1;
}
PF_BOUNDARY(0)

PF_EXTERN_C PF_API int DIB_ZeroCrossing(HWND, const double* sigmaPtr,
                                        const BITMAPINFOHEADER* srcHeader, const BYTE* srcBits,
                                        const BITMAPINFOHEADER* dstHeader, BYTE* dstBits) try {
  Source s;
  Image d;
  if (!OpenPair(s, d, srcHeader, srcBits, dstHeader, dstBits, kOnly24)) return 0;
  const double sigma = sigmaPtr && *sigmaPtr >= 0.2 && *sigmaPtr <= 30 ? *sigmaPtr : 1.0;
  const int r = int(3 * sigma + 0.5);
  std::vector<double> kernel(2 * r + 1);
  double total = 0;
  for (int t = -r; t <= r; ++t)
    total += kernel[t + r] =
        (t * t - 2 * sigma * sigma) * std::exp(-double(t * t) / (2 * sigma * sigma));
  for (double& k : kernel) k /= total;

  const GreyImage g(s);
  const int w = s.width, h = s.height;
  std::vector<double> rowPass(size_t(w) * h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      double sum = 0;
      for (int t = -r; t <= r; ++t) sum += kernel[t + r] * g(x + t, y);
      rowPass[size_t(y) * w + x] = sum;
    }
  FloatMatrix f(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      double sum = 0;
      for (int t = -r; t <= r; ++t) {
        const int yy = y + t < 0 ? 0 : y + t >= h ? h - 1 : y + t;
        sum += kernel[t + r] * rowPass[size_t(yy) * w + x];
      }
      f(x, y) = float(sum);
    }
  for (int y = 0; y < h; ++y) {
    BYTE* o = d.Line(y);
    for (int x = 0; x < w; ++x) std::memset(o + 3 * x, Crossing(f, x, y) ? 255 : 0, 3);
  }
  return 1;
}
PF_BOUNDARY(0)

PF_EXTERN_C PF_API int DIB_EdgeDetect_MH(HWND, const BITMAPINFOHEADER* srcHeader,
                                         const BYTE* srcBits, const BITMAPINFOHEADER* dstHeader,
                                         BYTE* dstBits) try {
  Source s;
  Image d;
  if (!OpenPair(s, d, srcHeader, srcBits, dstHeader, dstBits, kOnly24)) return 0;
  const GreyImage g(s);
  const int w = s.width, h = s.height;
  FloatMatrix lap(w, h), grad(w, h);
  std::vector<int> dx(w), dy(w);
  for (int y = 0; y < h; ++y) {
    const int *up = g.Row(y - 1), *mid = g.Row(y), *down = g.Row(y + 1);
    for (int x = 0; x < w; ++x)
      lap(x, y) = float(up[x] + down[x] + mid[x - 1] + mid[x + 1] - 4 * mid[x]);
    Differences(g, y, dx.data(), dy.data());
    HalfLength(dx.data(), dy.data(), w, grad.rows[y]);
  }
  double largest = 2.2250738585072014e-308, smallest = DBL_MAX;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      if (!Crossing(lap, x, y)) grad(x, y) = 0;
      const double v = grad(x, y);
      if (v > largest) largest = v;
      if (v < smallest) smallest = v;
    }
  // The start of the largest value (below every float) converts to 0.
  return DIB_FmatrixToBuff(0, float(smallest), float(largest), grad.rows.data(), dstHeader, dstBits)
             ? 1
             : 0;
}
PF_BOUNDARY(0)
