// Edge detectors: gradient operators and Laplacians per channel, and on grey levels the Canny
// thinning, the Gaussian-derivative zero crossings and the Marr-Hildreth edges.
#include <pixutil.h>

#include <algorithm>
#include <cfloat>
#include <cmath>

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

// One row of a Laplacian kernel.
template <int Kernel>
void LaplacianRow(const BYTE* u, const BYTE* m, const BYTE* b, BYTE* o, int n,
                  const EdgeScale& out) {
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
    o[k] = out(l);
  }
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
  const RowFn row = kernel == LAPLACIAN_EIGHT      ? LaplacianRow<LAPLACIAN_EIGHT>
                    : kernel == LAPLACIAN_WEIGHTED ? LaplacianRow<LAPLACIAN_WEIGHTED>
                                                   : LaplacianRow<LAPLACIAN_FOUR>;
  ForEachWindow(s, 1, [&](const BYTE* const* rows, int y) {
    row(rows[0], rows[1], rows[2], d.Line(y), 3 * s.width, out);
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
  const GreyImage g(s);
  const int w = s.width, h = s.height;
  // The magnitude with a frame of one that repeats the edge, so that the neighbours along the
  // gradient are read without bounds tests.
  const size_t pw = size_t(w) + 2;
  std::vector<float> a(pw * (size_t(h) + 2));
  auto at = [&](int x, int y) -> float& { return a[size_t(y + 1) * pw + size_t(x + 1)]; };
  std::vector<int> dx(w), dy(w);
  for (int y = 0; y < h; ++y) {
    Differences(g, y, dx.data(), dy.data());
    HalfLength(dx.data(), dy.data(), w, &at(0, y));
    at(-1, y) = at(0, y), at(w, y) = at(w - 1, y);
  }
  std::memcpy(&a[0], &a[pw], pw * sizeof(float));
  std::memcpy(&a[pw * (size_t(h) + 1)], &a[pw * size_t(h)], pw * sizeof(float));

  FloatMatrix sup(w, h);
  double largest = -3.4028234663852886e38, smallest = 3.4028234663852886e38;
  for (int y = 0; y < h; ++y) {
    const float* up = &at(0, y - 1);
    const float* mid = &at(0, y);
    const float* down = &at(0, y + 1);
    Differences(g, y, dx.data(), dy.data());
    for (int x = 0; x < w; ++x) {
      const double hx = std::fabs(dx[x] / 2.0), hy = std::fabs(dy[x] / 2.0);
      double n1, n2;
      if (hx * 0.4142 > hy) {
        n1 = mid[x - 1], n2 = mid[x + 1];
      } else if (hy * 0.4142 > hx) {
        n1 = up[x], n2 = down[x];
      } else if ((dx[x] > 0 && dy[x] > 0) || (dx[x] < 0 && dy[x] < 0)) {
        n1 = up[x + 1], n2 = down[x - 1];
      } else {
        n1 = up[x - 1], n2 = down[x + 1];
      }
      const double c = mid[x];
      const float v = c > n1 && c > n2 ? mid[x] : 0.0f;
      sup(x, y) = v;
      if (v > largest) largest = v;
      if (v < smallest) smallest = v;
    }
  }
  return DIB_FmatrixToBuff(0, float(smallest), float(largest), sup.rows.data(), dstHeader, dstBits)
             ? 1
             : 0;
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
