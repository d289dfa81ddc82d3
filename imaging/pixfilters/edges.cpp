// Edge detectors: gradient operators and Laplacians per channel, and on grey levels the Canny
// thinning, the Gaussian-derivative zero crossings and the Marr-Hildreth edges.
#include <pixutil.h>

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
    if (absolute && v < 0) v = -v;
    return BYTE(TruncByte(v));
  }
};

// Grey levels of a 24-bit source, row 0 at the top.
struct GreyImage {
  int w, h;
  std::vector<int> g;
  explicit GreyImage(const Source& s) : w(s.width), h(s.height), g(size_t(w) * h) {
    for (int y = 0; y < h; ++y) {
      const BYTE* p = s.Line(y);
      for (int x = 0; x < w; ++x, p += 3) g[size_t(y) * w + x] = Grey(p[2], p[1], p[0]);
    }
  }
  int operator()(int x, int y) const {
    x = x < 0 ? 0 : x >= w ? w - 1 : x;
    y = y < 0 ? 0 : y >= h ? h - 1 : y;
    return g[size_t(y) * w + x];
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

// Half the length of the central difference of the grey levels (left minus right, below
// minus above).
double Magnitude(const GreyImage& g, int x, int y, int* dx = nullptr, int* dy = nullptr) {
  const int a = g(x - 1, y) - g(x + 1, y), b = g(x, y + 1) - g(x, y - 1);
  if (dx) *dx = a, *dy = b;
  return 0.5 * std::sqrt(double(a * a + b * b));
}

}  // namespace

PF_EXTERN_C PF_API int DIB_Gradient(const BITMAPINFOHEADER* srcHeader, const BYTE* srcBits, int op,
                                    int norm, const EdgeScaleParam* scale, BYTE* dstBits) try {
  Source s;
  Image d;
  if (!OpenEdge(s, d, srcHeader, srcBits, dstBits)) return 0;
  const EdgeScale out(scale, false);
  const int n = 3 * s.width;
  ForEachWindow(s, 1, [&](const BYTE* const* rows, int y) {
    const BYTE *u = rows[0], *m = rows[1], *b = rows[2];
    BYTE* o = d.Line(y);
    for (int k = 0; k < n; ++k) {
      int dx, dy;
      if (op == GRADIENT_ROBERTS) {
        dx = m[k + 3] - b[k + 6];
        dy = m[k + 6] - b[k + 3];
      } else {
        const int w = op == GRADIENT_SOBEL ? 2 : 1;
        dx = u[k] + w * m[k] + b[k] - u[k + 6] - w * m[k + 6] - b[k + 6];
        dy = u[k] + w * u[k + 3] + u[k + 6] - b[k] - w * b[k + 3] - b[k + 6];
      }
      double mag;
      if (norm == GRADIENT_NORM_SUM)
        mag = std::abs(dx) + std::abs(dy);
      else if (norm == GRADIENT_NORM_MAX)
        mag = std::max(std::abs(dx), std::abs(dy));
      else
        mag = std::sqrt(double(dx * dx + dy * dy));
      o[k] = out(mag);
    }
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
  const int n = 3 * s.width;
  ForEachWindow(s, 1, [&](const BYTE* const* rows, int y) {
    const BYTE *u = rows[0], *m = rows[1], *b = rows[2];
    BYTE* o = d.Line(y);
    for (int k = 0; k < n; ++k) {
      const int sides = u[k + 3] + m[k] + m[k + 6] + b[k + 3];
      const int corners = u[k] + u[k + 6] + b[k] + b[k + 6];
      const int c = m[k + 3];
      int l;
      if (kernel == LAPLACIAN_EIGHT)
        l = sides + corners - 8 * c;
      else if (kernel == LAPLACIAN_WEIGHTED)
        l = 2 * sides - corners - 4 * c;
      else
        l = sides - 4 * c;
      o[k] = out(l);
    }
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
  FloatMatrix a(w, h), sup(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) a(x, y) = float(Magnitude(g, x, y));
  double largest = -3.4028234663852886e38, smallest = 3.4028234663852886e38;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      int dx, dy;
      Magnitude(g, x, y, &dx, &dy);
      const double hx = dx / 2.0, hy = dy / 2.0;
      double n1, n2;
      if (std::fabs(hx) * 0.4142 > std::fabs(hy)) {
        n1 = a.At(x - 1, y), n2 = a.At(x + 1, y);
      } else if (std::fabs(hy) * 0.4142 > std::fabs(hx)) {
        n1 = a.At(x, y - 1), n2 = a.At(x, y + 1);
      } else if ((hx > 0 && hy > 0) || (hx < 0 && hy < 0)) {
        n1 = a.At(x + 1, y - 1), n2 = a.At(x - 1, y + 1);
      } else {
        n1 = a.At(x - 1, y - 1), n2 = a.At(x + 1, y + 1);
      }
      const double c = a(x, y);
      const float v = c > n1 && c > n2 ? a(x, y) : 0.0f;
      sup(x, y) = v;
      if (v > largest) largest = v;
      if (v < smallest) smallest = v;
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
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      lap(x, y) = float(g(x, y - 1) + g(x, y + 1) + g(x - 1, y) + g(x + 1, y) - 4 * g(x, y));
      grad(x, y) = float(Magnitude(g, x, y));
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
