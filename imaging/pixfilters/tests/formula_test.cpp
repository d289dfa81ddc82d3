// The Gaussian, the Laplacian, the sharpening mask and Canny against plain evaluations of their
// formulas, pixel by pixel in the filters' own order of operations: the results must agree byte
// for byte (the filters run rows, blocks and vectors; the references one value at a time).
#include <cmath>
#include <functional>

#include <vector_variants.h>

#include "filter_support.h"

namespace formula_test {  // one unity batch may hold several test files

using filtertest::Image;

namespace {

// Blue, green or red (c = 0, 1, 2) of pixel (x, y) from the top, the position moved into the
// picture.
int At(Image& im, int x, int y, int c) {
  x = x < 0 ? 0 : x >= im.W() ? im.W() - 1 : x;
  y = y < 0 ? 0 : y >= im.H() ? im.H() - 1 : y;
  return im.At(x, y)[c];
}

// value x scale + offset from the extremes lo, hi (the Gaussian's stretch and the float
// matrix conversion share it), limited to 0 .. 255 and truncated.
std::function<int(float)> LinearMap(float low, float high) {
  double lo = low, hi = high;
  if (lo > hi) std::swap(lo, hi);
  if (lo == 0 && hi == 0) hi = 255;
  if (lo > 0 && hi > 0) lo = 0;
  if (lo < 0 && hi < 0) hi = 0;
  double scale, offset;
  if (lo < 0 && 0 < hi) {
    offset = 128;
    scale = -lo < hi ? 127 / hi : -127 / lo;
  } else {
    scale = hi == lo ? 1 : 255 / (hi - lo);
    offset = -lo * scale;
  }
  return [=](float v) {
    double r = double(v) * scale + offset;
    if (!(r >= 0)) r = 0;
    if (r > 255) r = 255;
    return int(r);
  };
}

std::string Gaussian(Image& im, double sigma) {
  const int w = im.W(), h = im.H(), r = int(3 * sigma + 0.5);
  std::vector<double> wt;
  double total = 0;
  for (int k = -r; k <= r; ++k) {
    wt.push_back(std::exp(-double(k * k) / (2 * sigma * sigma)));
    total += wt.back();
  }
  for (double& v : wt) v /= total;
  std::vector<double> across(size_t(w) * h * 3);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      for (int c = 0; c < 3; ++c) {
        double sum = 0;
        for (int k = -r; k <= r; ++k) sum += wt[k + r] * At(im, x + k, y, c);
        across[(size_t(y) * w + x) * 3 + c] = sum;
      }
  std::vector<float> value(across.size());
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      for (int c = 0; c < 3; ++c) {
        double sum = 0;
        for (int k = -r; k <= r; ++k) {
          const int yy = std::clamp(y + k, 0, h - 1);
          sum += wt[k + r] * across[(size_t(yy) * w + x) * 3 + c];
        }
        value[(size_t(y) * w + x) * 3 + c] = float(sum);
      }
  const auto [lo, hi] = std::minmax_element(value.begin(), value.end());
  const auto map = LinearMap(*lo, *hi);
  std::string out;
  for (float v : value) out += char(map(v));
  return out;
}

std::string Laplacian(Image& im, int kernel, const EdgeScaleParam* p) {
  const double divisor = p && p->divisor ? p->divisor / 65536.0 : 1.0;
  const double offset = p ? p->offset / 65536.0 : 0;
  const bool absolute = p ? p->absolute != 0 : true;
  std::string out;
  for (int y = 0; y < im.H(); ++y)
    for (int x = 0; x < im.W(); ++x)
      for (int c = 0; c < 3; ++c) {
        auto g = [&](int dx, int dy) { return At(im, x + dx, y + dy, c); };
        const int sides = g(0, -1) + g(-1, 0) + g(1, 0) + g(0, 1);
        const int corners = g(-1, -1) + g(1, -1) + g(-1, 1) + g(1, 1);
        const int l = kernel == LAPLACIAN_EIGHT      ? sides + corners - 8 * g(0, 0)
                      : kernel == LAPLACIAN_WEIGHTED ? 2 * sides - corners - 4 * g(0, 0)
                                                     : sides - 4 * g(0, 0);
        double v = l / divisor + offset;
        if (absolute && v < 0) v = -v;
        out += char(v > 255 ? 255 : v >= 0 ? int(v) : 0);
      }
  return out;
}

std::string Unsharp(Image& im) {
  std::string out;
  for (int y = 0; y < im.H(); ++y)
    for (int x = 0; x < im.W(); ++x)
      for (int c = 0; c < 3; ++c) {
        const int v = 5 * At(im, x, y, c) - At(im, x, y - 1, c) - At(im, x - 1, y, c) -
                      At(im, x + 1, y, c) - At(im, x, y + 1, c);
        out += char(std::clamp(v, 0, 255));
      }
  return out;
}

std::string Canny(Image& im) {
  const int w = im.W(), h = im.H();
  auto grey = [&](int x, int y) {
    return (77 * At(im, x, y, 2) + 150 * At(im, x, y, 1) + 29 * At(im, x, y, 0)) >> 8;
  };
  auto dx = [&](int x, int y) { return grey(x - 1, y) - grey(x + 1, y); };
  auto dy = [&](int x, int y) { return grey(x, y + 1) - grey(x, y - 1); };
  auto a = [&](int x, int y) {
    x = std::clamp(x, 0, w - 1), y = std::clamp(y, 0, h - 1);
    return float(0.5 * std::sqrt(double(dx(x, y) * dx(x, y) + dy(x, y) * dy(x, y))));
  };
  std::vector<float> s;
  double largest = -3.4028234663852886e38, smallest = 3.4028234663852886e38;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const double hx = dx(x, y) / 2.0, hy = dy(x, y) / 2.0;
      double n1, n2;
      if (std::fabs(hx) * 0.4142 > std::fabs(hy))
        n1 = a(x - 1, y), n2 = a(x + 1, y);
      else if (std::fabs(hy) * 0.4142 > std::fabs(hx))
        n1 = a(x, y - 1), n2 = a(x, y + 1);
      else if ((hx > 0 && hy > 0) || (hx < 0 && hy < 0))
        n1 = a(x + 1, y - 1), n2 = a(x - 1, y + 1);
      else
        n1 = a(x - 1, y - 1), n2 = a(x + 1, y + 1);
      const double c = a(x, y);
      s.push_back(c > n1 && c > n2 ? a(x, y) : 0.0f);
      largest = std::max(largest, double(s.back()));
      smallest = std::min(smallest, double(s.back()));
    }
  const auto map = LinearMap(float(smallest), float(largest));
  std::string out;
  for (float v : s) out.append(3, char(map(v)));
  return out;
}

// Pictures: random noise and a picture of flat areas, steps and a ramp (ties and plateaus),
// in odd sizes, one pixel wide or high among them, and wider than the blocks and strips of the
// row loops.
std::vector<Image> Pictures() {
  std::vector<Image> out;
  unsigned seed = 7;
  for (auto [w, h] :
       {std::pair{1, 1}, {2, 3}, {37, 5}, {5, 37}, {70, 9}, {13, 13}, {1, 17}, {601, 4}})
    out.push_back(filtertest::Random(w, h, 24, seed++));
  for (auto [w, h] : {std::pair{41, 11}, {9, 23}}) {
    Image im(w, h, 24);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        const int step = x < w / 3 ? 20 : x < 2 * w / 3 ? 200 : 90;
        im.Set(x, y, step, y < h / 2 ? step : 255, std::min(255, 12 * x + 5 * y));
      }
    out.push_back(std::move(im));
  }
  out.emplace_back(6, 4, 24);  // black
  // Dark, with one white pixel in the first strip of 256 columns and a bright patch in the
  // third: the largest smoothed value lies in the patch, not around the largest byte.
  Image patch = filtertest::Random(600, 7, 24, 99);
  for (int y = 0; y < 7; ++y)
    for (int x = 0; x < 600; ++x) {
      uint8_t* p = patch.At(x, y);
      for (int c = 0; c < 3; ++c) p[c] = uint8_t(x >= 540 && x < 580 ? 200 + p[c] % 40 : p[c] % 50);
    }
  patch.Set(30, 3, 255, 255, 255);
  out.push_back(std::move(patch));
  return out;
}

// Every variant of the vector loops the processor can run (the plain code, AVX2, AVX-512), each
// against the same reference.
TEST(Formulas, GaussianByteForByte) {
  for (Image& im : Pictures())
    for (double sigma : {0.2, 1.0, 2.7, 5.5}) {
      const std::string want = Gaussian(im, sigma);
      for (const suitetest::VectorVariant& v : suitetest::VectorVariants()) {
        SCOPED_TRACE(std::to_string(im.W()) + "x" + std::to_string(im.H()) + " sigma " +
                     std::to_string(sigma) + " vectors '" + v.name + "'");
        suitetest::ScopedVectorCap cap(v);
        Image dst(im.W(), im.H(), 24);
        ASSERT_EQ(
            DIB_GaussianSmoothing(0, &sigma, im.header(), im.bits(), dst.header(), dst.bits()), 1);
        EXPECT_EQ(dst.Pixels(), want);
      }
    }
}

TEST(Formulas, InPlace) {
  // The destination may be the source itself: the same bytes as into another picture.
  const double sigma = 2.7;
  const std::function<int(Image&, Image&)> filters[] = {
      [&](Image& s, Image& d) {
        return DIB_GaussianSmoothing(0, &sigma, s.header(), s.bits(), d.header(), d.bits());
      },
      [](Image& s, Image& d) {
        return DIB_CannyEdgeDetect(0, s.header(), s.bits(), d.header(), d.bits());
      },
      [](Image& s, Image& d) {
        return DIB_Laplacian(s.header(), s.bits(), LAPLACIAN_EIGHT, nullptr, d.bits());
      },
      [](Image& s, Image& d) {
        return kqImgUnsharpMasking(0, s.header(), s.bits(), d.header(), d.bits());
      }};
  for (size_t f = 0; f < std::size(filters); ++f)
    for (Image& im : Pictures()) {
      SCOPED_TRACE(std::to_string(f) + ": " + std::to_string(im.W()) + "x" +
                   std::to_string(im.H()));
      Image dst(im.W(), im.H(), 24);
      ASSERT_EQ(filters[f](im, dst), 1);
      ASSERT_EQ(filters[f](im, im), 1);
      EXPECT_EQ(im.Pixels(), dst.Pixels());
    }
}

TEST(Formulas, LaplacianByteForByte) {
  const EdgeScaleParam scales[] = {{0, 0, 1},          {65536, 0, 1},       {0, 0, 0},
                                   {3 * 65536, 0, 1},  {65536 / 4, 0, 0},   {65536, 128 << 16, 0},
                                   {-2 * 65536, 0, 1}, {70000, -5 << 16, 1}};
  for (Image& im : Pictures())
    for (int kernel : {LAPLACIAN_FOUR, LAPLACIAN_EIGHT, LAPLACIAN_WEIGHTED, 0}) {
      SCOPED_TRACE(std::to_string(im.W()) + "x" + std::to_string(im.H()) + " kernel " +
                   std::to_string(kernel));
      Image dst(im.W(), im.H(), 24);
      ASSERT_EQ(DIB_Laplacian(im.header(), im.bits(), kernel, nullptr, dst.bits()), 1);
      EXPECT_EQ(dst.Pixels(), Laplacian(im, kernel, nullptr));
      for (const EdgeScaleParam& p : scales) {
        ASSERT_EQ(DIB_Laplacian(im.header(), im.bits(), kernel, &p, dst.bits()), 1);
        EXPECT_EQ(dst.Pixels(), Laplacian(im, kernel, &p)) << p.divisor << " " << p.offset;
      }
    }
}

TEST(Formulas, UnsharpAndCannyByteForByte) {
  for (Image& im : Pictures()) {
    SCOPED_TRACE(std::to_string(im.W()) + "x" + std::to_string(im.H()));
    Image dst(im.W(), im.H(), 24);
    ASSERT_EQ(kqImgUnsharpMasking(0, im.header(), im.bits(), dst.header(), dst.bits()), 1);
    EXPECT_EQ(dst.Pixels(), Unsharp(im));
    const std::string canny = Canny(im);
    for (const suitetest::VectorVariant& v : suitetest::VectorVariants()) {
      SCOPED_TRACE(std::string("vectors '") + v.name + "'");
      suitetest::ScopedVectorCap cap(v);
      ASSERT_EQ(DIB_CannyEdgeDetect(0, im.header(), im.bits(), dst.header(), dst.bits()), 1);
      EXPECT_EQ(dst.Pixels(), canny);
    }
  }
}

}  // namespace

}  // namespace formula_test
