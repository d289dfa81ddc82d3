// The four-point cubic-polynomial zoom against a plain reference built on the numeric
// library's exported LU routines: the same pictures must come out byte for byte.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "numerics.h"
#include "pixgeometry.h"
#include "pixutil.h"
#include "test_images.h"

namespace cubicpoly_reference_test {  // one unity batch may hold several test files

using geomtest::Image;

namespace {

// One axis of the reference: four sample indices and the fraction of every output index.
struct Tap {
  int index[4];
  double t;
};

std::vector<Tap> Taps(int n, int N) {
  std::vector<Tap> taps(static_cast<size_t>(N));
  for (int i = 0; i < N; ++i) {
    const double s = i * (static_cast<double>(n) / N);
    const int k = static_cast<int>(s);
    Tap& tap = taps[static_cast<size_t>(i)];
    tap.t = s - k;
    tap.index[1] = k;
    tap.index[2] = k + 1 < n ? k + 1 : tap.index[1];
    tap.index[3] = k + 2 < n ? k + 2 : tap.index[2];
    tap.index[0] = k - 1 >= 0 ? k - 1 : tap.index[1];
  }
  return taps;
}

class Reference {
 public:
  Reference() {
    a_ = DIB_DmatrixOff(1, 4, 1, 4);
    indx_ = DIB_LvectorOff(1, 4);
    b_ = DIB_DvectorOff(1, 4);
    const double m[4][4] = {{-1, 1, -1, 1}, {0, 0, 0, 1}, {1, 1, 1, 1}, {8, 4, 2, 1}};
    for (int r = 0; r < 4; ++r) {
      for (int c = 0; c < 4; ++c) a_[r + 1][c + 1] = m[r][c];
    }
    double d = 0;
    ok_ = kqImgLU_CroutPPivot(4, a_, indx_, &d) == 1;
  }
  ~Reference() {
    DIB_FreeDvectorOff(b_, 1, 4);
    DIB_FreeLvectorOff(indx_, 1, 4);
    DIB_FreeDmatrixOff(a_, 1, 4, 1, 4);
  }
  bool ok() const { return ok_; }

  BYTE Sample(const BYTE p[4], double t) {
    for (int i = 0; i < 4; ++i) b_[i + 1] = p[i];
    kqImgLU_FrBkSub(4, a_, indx_, b_);
    const double t2 = t * t, t3 = t2 * t;
    const double v = b_[1] * t3 + b_[2] * t2 + b_[3] * t + b_[4];
    return v < 0.0 ? 0 : (v > 255.0 ? 255 : static_cast<BYTE>(static_cast<int>(v)));
  }

  // Horizontal pass then vertical pass over a 24-bit picture.
  void Zoom(const Image& src, Image& dst) {
    const int sw = src.width(), sh = src.height(), dw = dst.width(), dh = dst.height();
    std::vector<BYTE> mid(static_cast<size_t>(dw) * sh * 3);
    const std::vector<Tap> cols = Taps(sw, dw), rows = Taps(sh, dh);
    for (int y = 0; y < sh; ++y) {
      for (int x = 0; x < dw; ++x) {
        for (int c = 0; c < 3; ++c) {
          BYTE p[4];
          for (int k = 0; k < 4; ++k) p[k] = src.BGR(cols[static_cast<size_t>(x)].index[k], y)[c];
          mid[(static_cast<size_t>(y) * dw + x) * 3 + c] =
              Sample(p, cols[static_cast<size_t>(x)].t);
        }
      }
    }
    for (int y = 0; y < dh; ++y) {
      for (int x = 0; x < dw; ++x) {
        for (int c = 0; c < 3; ++c) {
          BYTE p[4];
          for (int k = 0; k < 4; ++k) {
            p[k] =
                mid[(static_cast<size_t>(rows[static_cast<size_t>(y)].index[k]) * dw + x) * 3 + c];
          }
          dst.row(y)[x * 3 + c] = Sample(p, rows[static_cast<size_t>(y)].t);
        }
      }
    }
  }

 private:
  double** a_ = nullptr;
  int32_t* indx_ = nullptr;
  double* b_ = nullptr;
  bool ok_ = false;
};

TEST(ZoomCubicPolynomial, MatchesTheReferenceByteForByte) {
  Reference ref;
  ASSERT_TRUE(ref.ok());
  Image photo(61, 47, 24);
  geomtest::PaintPhoto(photo);
  // Hard edges and zeros as well, so that the substitution's zero skipping is exercised.
  for (int y = 0; y < 47; ++y) {
    for (int x = 0; x < 61; x += 7) photo.SetBGR(x, y, 0, static_cast<BYTE>(y * 5), 255);
  }
  for (int y = 20; y < 24; ++y) {
    for (int x = 0; x < 61; ++x) photo.SetGrey(x, y, static_cast<BYTE>((x % 3) ? 0 : 255));
  }
  // Noise with many zeros: every pattern of leading zeros in the four samples occurs.
  Image noise(40, 40, 24);
  uint32_t seed = 7;
  for (int y = 0; y < 40; ++y) {
    for (int x = 0; x < 40 * 3; ++x) {
      seed = seed * 1664525u + 1013904223u;
      noise.row(y)[x] = (seed >> 29) < 3 ? 0 : static_cast<BYTE>(seed >> 21);
    }
  }
  struct Size {
    int w, h;
  };
  for (const Image* src : {&photo, &noise}) {
    for (Size s : {Size{17, 13}, Size{61, 47}, Size{150, 99}, Size{5, 90}}) {
      Image expected(s.w, s.h, 24), actual(s.w, s.h, 24);
      ref.Zoom(*src, expected);
      ASSERT_EQ(kqImgZoom_CU(nullptr, src->header(), src->bits(), actual.header(), actual.bits()),
                1);
      for (int y = 0; y < s.h; ++y) {
        ASSERT_EQ(0, std::memcmp(expected.row(y), actual.row(y), static_cast<size_t>(s.w) * 3))
            << s.w << "x" << s.h << " row " << y;
      }
    }
  }
}

}  // namespace

}  // namespace cubicpoly_reference_test
