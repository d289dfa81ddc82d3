/*
 * Checks the smoothing and sharpening filters against scipy, against window sums computed here,
 * and against cases small enough to work by hand. In the scipy test each operation and size pair
 * gets its own seed, and the second pass restarts the count to draw the same pictures in the same
 * order. Box, weighted and unsharp results must match exactly, while the Gaussian may differ by
 * one per byte. Large box windows use a table of running sums in place of the script. The last
 * test covers calls that must return 0.
 */
#include <algorithm>
#include <cmath>

#include "filter_support.h"

namespace smoothing_test {  // one unity batch may hold several test files

using filtertest::Image;

namespace {

// An even window leans left and up: for n = 4 the padding is 2 on the left and 1 on the right.
// Mask type 1 rounds its quotient, while the others truncate. The Gaussian runs along rows, then
// columns, and its result is stretched to bytes by the least and greatest value over all three
// channels. When both are positive the lower end is taken as 0, so a picture without black is
// scaled by 255 / hi and not shifted.
const char* kSmoothing = R"PY(
from scipy import ndimage
def per_channel(img, f):
    return np.stack([f(img[:, :, c]) for c in range(3)], axis=2)
def box(img, n, m):
    l, u = n // 2, m // 2
    p = np.pad(img, ((u, m - 1 - u), (l, n - 1 - l), (0, 0)), mode='edge')
    h, w = img.shape[:2]
    s = np.zeros(img.shape, np.int64)
    for i in range(m):
        for j in range(n):
            s += p[i:i + h, j:j + w]
    return s // (n * m)
MASKS = [
    (np.array([[1, 1, 1], [1, 2, 1], [1, 1, 1]]), 10),
    (np.array([[1, 2, 1], [2, 4, 2], [1, 2, 1]]), 16),
    (np.array([[0, 1, 0], [1, 1, 1], [0, 1, 0]]), 5),
    (np.array([[1, 1, 1, 1, 1], [1, 2, 2, 2, 1], [1, 2, 3, 2, 1], [1, 2, 2, 2, 1], [1, 1, 1, 1, 1]]), 35),
    (np.array([[0, 0, 1, 0, 0], [0, 1, 1, 1, 0], [1, 1, 1, 1, 1], [0, 1, 1, 1, 0], [0, 0, 1, 0, 0]]), 13)]
def stretch(v, lo, hi):
    lo, hi = float(lo), float(hi)
    if lo > hi: lo, hi = hi, lo
    if lo == 0 and hi == 0: hi = 255.0
    if lo > 0 and hi > 0: lo = 0.0
    if lo < 0 and hi < 0: hi = 0.0
    if lo < 0 < hi:
        off, sc = 128.0, (127 / hi if -lo < hi else -127 / lo)
    else:
        sc = 1.0 if hi == lo else 255 / (hi - lo)
        off = -lo * sc
    return np.floor(np.clip(v * sc + off, 0, 255))
def reference(img, p):
    h, w = img.shape[:2]
    k = p['kind']
    if k == 'laf':
        return box(img, 3, 3)
    if k == 'laf2':
        n = p['n'] if 0 < p['n'] < w // 2 else 3
        m = p['m'] if 0 < p['m'] < h // 2 else 3
        return box(img, n, m)
    if k == 'lwaf':
        t = p['t'] if 1 <= p['t'] <= 4 else 0
        mask, div = MASKS[t]
        s = per_channel(img, lambda a: ndimage.correlate(a, mask, mode='nearest'))
        return (s + 8) // 16 if t == 1 else s // div
    if k == 'unsharp':
        mask = np.array([[0, -1, 0], [-1, 5, -1], [0, -1, 0]])
        return np.clip(per_channel(img, lambda a: ndimage.correlate(a, mask, mode='nearest')), 0, 255)
    if k == 'gauss':
        s = p['s']
        r = int(3 * s + 0.5)
        t = np.arange(-r, r + 1)
        wt = np.exp(-(t * t) / (2 * s * s))
        wt /= wt.sum()
        f = img.astype(np.float64)
        f = ndimage.correlate1d(f, wt, axis=1, mode='nearest')
        f = ndimage.correlate1d(f, wt, axis=0, mode='nearest').astype(np.float32)
        return stretch(f.astype(np.float64), f.min(), f.max())
)PY";

// Operations that leave out the trailing fields get zeros there, so their tolerance is 0 and the
// comparison is exact.
struct Op {
  std::string json;
  int (*run)(const BITMAPINFOHEADER*, const BYTE*, const BITMAPINFOHEADER*, BYTE*, int, int,
             double);
  int a, b;
  double s;
  int tolerance;
};

// The size array holds the width first, then the height. As a named function it also serves the
// large-window test, which needs no Op.
int RunLaf2(const BITMAPINFOHEADER* sh, const BYTE* sb, const BITMAPINFOHEADER* dh, BYTE* db, int n,
            int m, double) {
  const int32_t size[2] = {n, m};
  return DIB_LAFSmoothing2(0, size, sh, sb, dh, db);
}

TEST(Smoothing, MatchesScipy) {
  std::vector<Op> ops = {
      {R"({"kind":"laf"})", [](auto sh, auto sb, auto dh, auto db, int, int,
                               double) { return DIB_LAFSmoothing(0, sh, sb, dh, db); }},
      {R"({"kind":"unsharp"})", [](auto sh, auto sb, auto dh, auto db, int, int,
                                   double) { return kqImgUnsharpMasking(0, sh, sb, dh, db); }},
  };
  // A side is used only when it is above 0 and below half the picture, otherwise it becomes 3. At
  // 37 x 23 the limits are 18 and 11, so 17 x 10 is the largest window accepted and the width 18
  // falls back to 3. At 1 x 1 every size falls back.
  for (auto [n, m] : {std::pair{4, 2}, {7, 5}, {17, 10}, {2, 2}, {1, 1}, {18, 3}})
    ops.push_back(
        {"{\"kind\":\"laf2\",\"n\":" + std::to_string(n) + ",\"m\":" + std::to_string(m) + "}",
         RunLaf2, n, m});
  // Types 7 and -1 lie outside 1 to 4 and are expected to act as type 0.
  for (int t : {0, 1, 2, 3, 4, 7, -1})
    ops.push_back({"{\"kind\":\"lwaf\",\"t\":" + std::to_string(t) + "}",
                   [](auto sh, auto sb, auto dh, auto db, int t, int, double) {
                     return DIB_LWAFSmoothing(0, t, sh, sb, dh, db);
                   },
                   t});
  // The kernel radius is int(3 x sigma + 0.5): 3, 1, 8 and 90 for these values. The last reaches
  // far past every picture, so most of its samples are repeated edge pixels.
  for (double s : {1.0, 0.2, 2.7, 30.0})
    ops.push_back({"{\"kind\":\"gauss\",\"s\":" + std::to_string(s) + "}",
                   [](auto sh, auto sb, auto dh, auto db, int, int, double s) {
                     return DIB_GaussianSmoothing(0, &s, sh, sb, dh, db);
                   },
                   0, 0, s, 1});
  const std::pair<int, int> sizes[] = {{37, 23}, {1, 1}, {1, 19}, {19, 1}};
  std::vector<std::string> inputs;
  unsigned seed = 0;
  for (const Op& op : ops)
    for (auto [w, h] : sizes) {
      Image im = filtertest::Random(w, h, 24, seed++);
      inputs.push_back(filtertest::Case(op.json, im));
    }
  auto answers = filtertest::Oracle(kSmoothing, inputs);
  if (answers.empty()) GTEST_SKIP() << "python3 with scipy not available";
  size_t i = 0;
  // Without this reset the second pass would filter pictures that the script never saw.
  seed = 0;
  for (const Op& op : ops)
    for (auto [w, h] : sizes) {
      SCOPED_TRACE(op.json + " " + std::to_string(w) + "x" + std::to_string(h));
      Image im = filtertest::Random(w, h, 24, seed++), dst(w, h, 24);
      ASSERT_EQ(op.run(im.header(), im.bits(), dst.header(), dst.bits(), op.a, op.b, op.s), 1);
      ASSERT_TRUE(answers[i].has_value());
      // The answer index moves on here, once per pair, so leaving an iteration early would shift
      // all later answers.
      const std::string got = dst.Pixels(), want = *answers[i++];
      ASSERT_EQ(got.size(), want.size());
      // The casts to BYTE matter where char is signed: 127 and 128 would otherwise seem 255 apart.
      for (size_t k = 0; k < got.size(); ++k)
        ASSERT_LE(std::abs(BYTE(got[k]) - BYTE(want[k])), op.tolerance) << k;
    }
}

// Large windows against sums over a summed-area table of the edge-padded picture: both sides
// of 65536 samples, and a window one short of all 255 (the quotient just below an integer).
TEST(Smoothing, LargeWindowsMatchSummedAreas) {
  // The picture is large enough for every window to pass the half-size limit: 264 is below 530 / 2
  // = 265, and 259 is below 520 / 2 = 260.
  const int w = 530, h = 520;
  Image noise = filtertest::Random(w, h, 24, 77), nearFull(w, h, 24);
  nearFull.Fill(255, 255, 255);
  nearFull.Set(300, 200, 254, 253, 254);
  const std::pair<int, int> windows[] = {{255, 257}, {256, 256}, {31, 31}, {264, 2}, {1, 259}};
  for (Image* im : {&noise, &nearFull})
    for (auto [n, m] : windows) {
      SCOPED_TRACE(std::to_string(n) + " x " + std::to_string(m));
      Image dst(w, h, 24);
      ASSERT_EQ(RunLaf2(im->header(), im->bits(), dst.header(), dst.bits(), n, m, 0), 1);
      // table[(y * pw + x) * 3 + c]: the sum of the padded picture's rows above y and columns
      // left of x.
      const int left = n / 2, up = m / 2, pw = w + n, ph = h + m;
      std::vector<int64_t> table(size_t(pw) * ph * 3, 0);
      for (int y = 1; y < ph; ++y)
        for (int x = 1; x < pw; ++x) {
          // Table column x adds padded column x - 1, which is picture column x - 1 - left. With n
          // = 4, x = 1 gives -2, clamped to 0. Row 0 and column 0 of the table stay zero, so the
          // recurrence needs no special case at the border.
          const int sx = std::clamp(x - 1 - left, 0, w - 1), sy = std::clamp(y - 1 - up, 0, h - 1);
          for (int c = 0; c < 3; ++c)
            table[(size_t(y) * pw + x) * 3 + c] = im->At(sx, sy)[c] +
                                                  table[(size_t(y - 1) * pw + x) * 3 + c] +
                                                  table[(size_t(y) * pw + x - 1) * 3 + c] -
                                                  table[(size_t(y - 1) * pw + x - 1) * 3 + c];
        }
      auto at = [&](int x, int y, int c) { return table[(size_t(y) * pw + x) * 3 + c]; };
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
          for (int c = 0; c < 3; ++c) {
            // The four corners leave padded columns x to x + n - 1, which are picture columns x -
            // left to x - left + n - 1.
            const int64_t sum =
                at(x + n, y + m, c) - at(x, y + m, c) - at(x + n, y, c) + at(x, y, c);
            ASSERT_EQ(dst.At(x, y)[c], sum / (int64_t{n} * m)) << x << "," << y << "," << c;
          }
    }
  // The window that holds the one darker pixel comes out one below 255.
  Image dst(w, h, 24);
  ASSERT_EQ(RunLaf2(nearFull.header(), nearFull.bits(), dst.header(), dst.bits(), 255, 257, 0), 1);
  // The middle channel sums to 65535 x 255 - 2, so the truncated quotient is 254. The window at
  // the origin ends at column 127 and row 128, well short of the dark pixel.
  EXPECT_EQ(dst.At(300, 200)[1], 254);
  EXPECT_EQ(dst.At(0, 0)[1], 255);
}

TEST(Smoothing, PinnedCases) {
  // The Gaussian: black stays black; sigma out of range is 1.0; a dim picture is brightened.
  Image black(9, 7, 24), dst(9, 7, 24), ref(9, 7, 24);
  ASSERT_EQ(
      DIB_GaussianSmoothing(0, nullptr, black.header(), black.bits(), dst.header(), dst.bits()), 1);
  EXPECT_EQ(dst.Pixels(), std::string(9 * 7 * 3, '\0'));
  Image im = filtertest::Random(9, 7, 24, 4);
  // The reference test passes 0.2 and 30.0 as valid, so 0.1 and 31.0 fall just outside. NaN
  // compares false with everything and would slip through a check that only looks for values too
  // small or too large.
  for (double s : {0.1, 31.0, std::nan("")}) {
    ASSERT_EQ(DIB_GaussianSmoothing(0, &s, im.header(), im.bits(), dst.header(), dst.bits()), 1);
    ASSERT_EQ(DIB_GaussianSmoothing(0, nullptr, im.header(), im.bits(), ref.header(), ref.bits()),
              1);
    EXPECT_EQ(dst.Pixels(), ref.Pixels());
  }
  Image dim(5, 5, 24);
  dim.Fill(10, 10, 10);
  dim.Set(2, 2, 100, 100, 100);
  ASSERT_EQ(DIB_GaussianSmoothing(0, nullptr, dim.header(), dim.bits(), dst.header(), dst.bits()),
            0);  // destination of another size
  Image d5(5, 5, 24);
  ASSERT_EQ(DIB_GaussianSmoothing(0, nullptr, dim.header(), dim.bits(), d5.header(), d5.bits()), 1);
  // The kernel's centre weight is about 0.159, so the peak is 10 + 90 x 0.159 = 24.3 before
  // stretching. It becomes the top of the range, and 254 leaves room for rounding.
  EXPECT_GE(d5.At(2, 2)[0], 254);
  EXPECT_LT(d5.At(0, 0)[0], 128);  // 10 x 255 / hi, hi about 24
  // Unsharp: a white pixel on black stays white, its side neighbours black.
  Image dot(3, 3, 24), out(3, 3, 24);
  dot.Set(1, 1, 255, 255, 255);
  ASSERT_EQ(kqImgUnsharpMasking(0, dot.header(), dot.bits(), out.header(), out.bits()), 1);
  // The centre computes 5 x 255 = 1275 and is clamped to 255; a side neighbour computes -255 and
  // is clamped to 0.
  EXPECT_EQ(out.At(1, 1)[1], 255);
  EXPECT_EQ(out.At(1, 0)[1], 0);
}

TEST(Smoothing, RefuseWhatTheChecksList) {
  Image eight(5, 5, 8), src(5, 5, 24), small(4, 5, 24), dst8(5, 5, 8);
  const std::vector<uint8_t> before = small.block;
  const int32_t size[2] = {3, 3};
  const double sigma = 1;
  // The 8-bit source gets a destination of the right size and depth, and the 24-bit source gets
  // one that is too narrow, so each call has one reason to be refused.
  for (Image* s : {&eight, &src}) {
    Image* d = s == &eight ? &src : &small;
    EXPECT_EQ(DIB_LAFSmoothing(0, s->header(), s->bits(), d->header(), d->bits()), 0);
    EXPECT_EQ(DIB_LAFSmoothing2(0, size, s->header(), s->bits(), d->header(), d->bits()), 0);
    EXPECT_EQ(DIB_LWAFSmoothing(0, 0, s->header(), s->bits(), d->header(), d->bits()), 0);
    EXPECT_EQ(DIB_GaussianSmoothing(0, &sigma, s->header(), s->bits(), d->header(), d->bits()), 0);
  }
  EXPECT_EQ(DIB_LAFSmoothing(0, src.header(), src.bits(), dst8.header(), dst8.bits()), 0);
  EXPECT_EQ(kqImgUnsharpMasking(0, eight.header(), eight.bits(), src.header(), src.bits()), 0);
  EXPECT_EQ(small.block, before);
}

}  // namespace

}  // namespace smoothing_test
