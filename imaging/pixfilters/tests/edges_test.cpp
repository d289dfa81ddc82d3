/*
 * Checks the edge filters: gradient, Laplacian, zero crossing, Canny and Marr-Hildreth. The first
 * test pairs each library call with a JSON description of the same parameters, sends the
 * descriptions and pictures to a Python reference in one batch, then rebuilds each picture from
 * its seed and wants identical bytes. The pinned tests need no Python: they run steps, dots and
 * flat pictures whose results can be worked out by hand. The last test checks that unsuitable
 * pictures and null pointers return 0 and leave the 24-bit destination alone.
 */
#include <cmath>

#include "filter_support.h"

namespace edges_test {  // one unity batch may hold several test files

using filtertest::Image;

namespace {

// The reference picks its branch by kind. Gradient and Laplacian responses go through scale: div
// and off are in 1/65536 units, so 262144 divides by 4 and 8388608 adds 128, and a div of 0 counts
// as 1. Negatives are folded by abs, if set, before the clip to 0..255 and the floor. The grey
// detectors replicate the border, and crossing marks a positive pixel with a negative direct
// neighbour, or a zero between opposite signs. For Canny and Marr-Hildreth, to_bytes stretches the
// strongest response to 255, or returns black if there is none.
const char* kEdges = R"PY(
import cv2
from scipy import ndimage
def per_channel(img, f):
    return np.stack([f(img[:, :, c].astype(np.float64)) for c in range(3)], axis=2)
def conv(img, k):
    return per_channel(img, lambda a: cv2.filter2D(a, cv2.CV_64F, np.array(k, np.float64),
                                                   borderType=cv2.BORDER_REPLICATE))
def scale(m, p):
    d = 1.0 if p['div'] == 0 else p['div'] / 65536.0
    v = m / d + p['off'] / 65536.0
    if p['abs']: v = np.abs(v)
    return np.floor(np.clip(v, 0, 255))
def grey(img):
    return (77 * img[:, :, 2] + 150 * img[:, :, 1] + 29 * img[:, :, 0]) >> 8
def crossing(m):
    p = np.pad(m, 1, mode='edge')
    c = p[1:-1, 1:-1]
    up, down, left, right = p[:-2, 1:-1], p[2:, 1:-1], p[1:-1, :-2], p[1:-1, 2:]
    ul, ur, dl, dr = p[:-2, :-2], p[:-2, 2:], p[2:, :-2], p[2:, 2:]
    opp = lambda a, b: ((a > 0) & (b < 0)) | ((a < 0) & (b > 0))
    pos = (c > 0) & ((up < 0) | (down < 0) | (left < 0) | (right < 0))
    zero = (c == 0) & (opp(up, down) | opp(left, right) | opp(dl, ur) | opp(dr, ul))
    return pos | zero
def to_bytes(g):
    hi = float(g.max())
    if hi <= 0: return np.zeros(g.shape + (3,), np.int64)
    k = 255 / hi
    v = np.floor(np.clip(g.astype(np.float64) * k, 0, 255))
    return np.repeat(v[:, :, None], 3, axis=2)
def reference(img, p):
    k = p['kind']
    if k == 'grad':
        if p['op'] == 2:
            a = per_channel(img, lambda c: cv2.Sobel(c, cv2.CV_64F, 1, 0, ksize=3, borderType=cv2.BORDER_REPLICATE))
            b = per_channel(img, lambda c: cv2.Sobel(c, cv2.CV_64F, 0, 1, ksize=3, borderType=cv2.BORDER_REPLICATE))
        elif p['op'] == 3:
            a = conv(img, [[0, 0, 0], [0, 1, 0], [0, 0, -1]])
            b = conv(img, [[0, 0, 0], [0, 0, 1], [0, -1, 0]])
        else:
            a = conv(img, [[1, 0, -1], [1, 0, -1], [1, 0, -1]])
            b = conv(img, [[1, 1, 1], [0, 0, 0], [-1, -1, -1]])
        n = p['norm']
        m = np.abs(a) + np.abs(b) if n == 2 else np.maximum(np.abs(a), np.abs(b)) if n == 3 else np.sqrt(a * a + b * b)
        return scale(m, p)
    if k == 'lap':
        if p['k'] == 2:
            l = conv(img, [[1, 1, 1], [1, -8, 1], [1, 1, 1]])
        elif p['k'] == 3:
            l = conv(img, [[-1, 2, -1], [2, -4, 2], [-1, 2, -1]])
        else:
            l = per_channel(img, lambda c: cv2.Laplacian(c, cv2.CV_64F, ksize=1, borderType=cv2.BORDER_REPLICATE))
        return scale(l, p)
    g = grey(img)
    if k == 'zc':
        s = p['s']
        r = int(3 * s + 0.5)
        t = np.arange(-r, r + 1, dtype=np.float64)
        w = (t * t - 2 * s * s) * np.exp(-(t * t) / (2 * s * s))
        w /= w.sum()
        f = ndimage.correlate1d(g.astype(np.float64), w, axis=1, mode='nearest')
        f = ndimage.correlate1d(f, w, axis=0, mode='nearest').astype(np.float32)
        return np.repeat(crossing(f)[:, :, None] * 255, 3, axis=2)
    if k == 'canny':
        p = np.pad(g, 1, mode='edge')
        dx = p[1:-1, :-2] - p[1:-1, 2:]
        dy = p[2:, 1:-1] - p[:-2, 1:-1]
        A = (0.5 * np.sqrt((dx * dx + dy * dy).astype(np.float64))).astype(np.float32)
        P = np.pad(A, 1, mode='edge').astype(np.float64)
        hx, hy = np.abs(dx / 2.0), np.abs(dy / 2.0)
        left, right, up, down = P[1:-1, :-2], P[1:-1, 2:], P[:-2, 1:-1], P[2:, 1:-1]
        ur, dl, ul, dr = P[:-2, 2:], P[2:, :-2], P[:-2, :-2], P[2:, 2:]
        same = ((dx > 0) & (dy > 0)) | ((dx < 0) & (dy < 0))
        n1 = np.where(hx * 0.4142 > hy, left, np.where(hy * 0.4142 > hx, up, np.where(same, ur, ul)))
        n2 = np.where(hx * 0.4142 > hy, right, np.where(hy * 0.4142 > hx, down, np.where(same, dl, dr)))
        c = A.astype(np.float64)
        S = np.where((c > n1) & (c > n2), A, np.float32(0))
        return to_bytes(S)
    if k == 'mh':
        p = np.pad(g, 1, mode='edge')
        lap = p[:-2, 1:-1] + p[2:, 1:-1] + p[1:-1, :-2] + p[1:-1, 2:] - 4 * g
        dx = p[1:-1, :-2] - p[1:-1, 2:]
        dy = p[2:, 1:-1] - p[:-2, 1:-1]
        G = (0.5 * np.sqrt((dx * dx + dy * dy).astype(np.float64))).astype(np.float32)
        G[~crossing(lap.astype(np.float32))] = 0
        return to_bytes(G)
)PY";

using EdgeRun = int (*)(Image& src, Image& dst, const std::vector<double>& a);

// One case in two forms: json goes to the reference, run and a go to the library, and both must
// state the same parameters. EdgeRun is a plain function pointer, so the lambdas cannot capture
// anything and read their parameters from a. Cases with only24 set are left out for palette
// pictures.
struct Op {
  std::string json;
  EdgeRun run;
  std::vector<double> a;
  bool only24;
};

// Numbers are written by std::to_string with six decimals, so 0.2 becomes 0.200000. A parameter
// that needs more decimals would reach the reference rounded and no longer match the library call.
std::string Json(const char* kind, std::initializer_list<std::pair<const char*, double>> kv) {
  std::string s = std::string("{\"kind\":\"") + kind + "\"";
  for (auto& [k, v] : kv) s += std::string(",\"") + k + "\":" + std::to_string(v);
  return s + "}";
}

TEST(Edges, MatchOpenCvScipyAndNumpy) {
  std::vector<Op> ops;
  const EdgeScaleParam scales[] = {{0, 0, 0},       {65536, 0, 0},
                                   {262144, 0, 0},  {100000, 8388608, 0},
                                   {-131072, 0, 1}, {65536, -8388608, 1}};
  // Norm 1 is the root of the squares, 2 the sum and 3 the larger of the two absolute responses.
  // Operator 0 has no branch of its own in the reference and must behave like 1.
  for (int op : {1, 2, 3, 0})
    for (int norm : {1, 2, 3})
      for (const EdgeScaleParam& s : scales) {
        // One norm is enough to show that operator 0 falls back to operator 1.
        if (op == 0 && norm != 1) continue;
        ops.push_back(
            {Json("grad", {{"op", op},
                           {"norm", norm},
                           {"div", s.divisor},
                           {"off", s.offset},
                           {"abs", s.absolute}}),
             [](Image& src, Image& dst, const std::vector<double>& a) {
               // The indices follow the order of the value list after the lambda. A double holds
               // every 32-bit integer exactly, so the casts lose nothing.
               const EdgeScaleParam p{int32_t(a[2]), int32_t(a[3]), int32_t(a[4])};
               return DIB_Gradient(src.header(), src.bits(), int(a[0]), int(a[1]), &p, dst.bits());
             },
             {double(op), double(norm), double(s.divisor), double(s.offset), double(s.absolute)},
             false});
      }
  // Kernel 5 has no branch of its own and must give the result of kernel 1.
  for (int k : {1, 2, 3, 5})
    for (const EdgeScaleParam& s : scales)
      ops.push_back(
          {Json("lap", {{"k", k}, {"div", s.divisor}, {"off", s.offset}, {"abs", s.absolute}}),
           [](Image& src, Image& dst, const std::vector<double>& a) {
             const EdgeScaleParam p{int32_t(a[1]), int32_t(a[2]), int32_t(a[3])};
             return DIB_Laplacian(src.header(), src.bits(), int(a[0]), &p, dst.bits());
           },
           {double(k), double(s.divisor), double(s.offset), double(s.absolute)},
           false});
  // Null records: the gradient clamps negatives, the Laplacian folds them.
  ops.push_back({Json("grad", {{"op", 2}, {"norm", 1}, {"div", 0}, {"off", 0}, {"abs", 0}}),
                 [](Image& src, Image& dst, const std::vector<double>&) {
                   return DIB_Gradient(src.header(), src.bits(), 2, 1, nullptr, dst.bits());
                 },
                 {},
                 false});
  ops.push_back({Json("lap", {{"k", 3}, {"div", 0}, {"off", 0}, {"abs", 1}}),
                 [](Image& src, Image& dst, const std::vector<double>&) {
                   return DIB_Laplacian(src.header(), src.bits(), 3, nullptr, dst.bits());
                 },
                 {},
                 false});
  // The kernel radius is int(3 s + 0.5), so these give radius 3, 1 and 8.
  for (double s : {1.0, 0.2, 2.5})
    ops.push_back({Json("zc", {{"s", s}}),
                   [](Image& src, Image& dst, const std::vector<double>& a) {
                     return DIB_ZeroCrossing(0, &a[0], src.header(), src.bits(), dst.header(),
                                             dst.bits());
                   },
                   {s},
                   true});
  // The reference keeps a pixel only if its gradient is strictly larger than both neighbours along
  // the gradient direction. It applies no thresholds and does no edge linking, so weak maxima stay
  // in as darker greys.
  ops.push_back({Json("canny", {}),
                 [](Image& src, Image& dst, const std::vector<double>&) {
                   return DIB_CannyEdgeDetect(0, src.header(), src.bits(), dst.header(),
                                              dst.bits());
                 },
                 {},
                 true});
  // Here the gradient strength is kept only at zero crossings of the four-neighbour Laplacian.
  ops.push_back({Json("mh", {}),
                 [](Image& src, Image& dst, const std::vector<double>&) {
                   return DIB_EdgeDetect_MH(0, src.header(), src.bits(), dst.header(), dst.bits());
                 },
                 {},
                 true});
  struct Shape {
    int w, h, bits, used;
  };
  // The 4-bit picture declares three colours, so indices from 3 up lie past its table. The last
  // three shapes have a single row or column, where the replicated border supplies neighbours on
  // both sides.
  const Shape shapes[] = {{37, 23, 24, 0}, {37, 23, 8, 0}, {37, 23, 4, 3}, {37, 23, 1, 0},
                          {1, 1, 24, 0},   {1, 13, 24, 0}, {13, 1, 8, 0}};
  auto picture = [](const Shape& s, unsigned seed) {
    Image im = filtertest::Random(s.w, s.h, s.bits, seed);
    im.header()->biClrUsed = s.used;
    // Smooth the 24-bit noise a little so that the grey detectors see edges and flat parts.
    if (s.bits == 24)
      for (int y = 0; y < s.h; ++y)
        for (int x = 0; x < s.w; ++x)
          for (int c = 0; c < 3; ++c) im.At(x, y)[c] = BYTE((im.At(x, y)[c] / 64) * 64);
    return im;
  };
  std::vector<std::string> inputs;
  // Skipped combinations leave gaps, so the operation and shape of answer i cannot be computed
  // from i and are recorded here.
  std::vector<std::pair<size_t, size_t>> index;
  for (size_t o = 0; o < ops.size(); ++o)
    for (size_t s = 0; s < std::size(shapes); ++s) {
      if (ops[o].only24 && shapes[s].bits != 24) continue;
      Image im = picture(shapes[s], unsigned(s));
      inputs.push_back(filtertest::Case(ops[o].json, im));
      index.push_back({o, s});
    }
  auto answers = filtertest::Oracle(kEdges, inputs);
  if (answers.empty()) GTEST_SKIP() << "python3 with OpenCV and scipy not available";
  for (size_t i = 0; i < index.size(); ++i) {
    const Op& op = ops[index[i].first];
    const Shape& sh = shapes[index[i].second];
    SCOPED_TRACE(testing::Message()
                 << op.json << " " << sh.w << "x" << sh.h << " bits " << sh.bits);
    // The shape number is the seed again, as when the inputs were built. Gradient and Laplacian
    // get no destination header, so the caller must supply a 24-bit buffer of the source's size,
    // for palette sources too.
    Image im = picture(sh, unsigned(index[i].second)), dst(sh.w, sh.h, 24);
    ASSERT_EQ(op.run(im, dst, op.a), 1);
    ASSERT_TRUE(answers[i].has_value());
    EXPECT_EQ(dst.Pixels(), *answers[i]);
  }
}

// A picture whose columns from `at` on are white.
Image Step(int w, int h, int at) {
  Image im(w, h, 24);
  for (int y = 0; y < h; ++y)
    for (int x = at; x < w; ++x) im.Set(x, y, 255, 255, 255);
  return im;
}

// Returns row y, not a column: the first channel of each pixel from left to right. A space follows
// every number, so expected strings end in one.
std::string Column(Image& im, int y) {
  std::string s;
  for (int x = 0; x < im.W(); ++x) s += std::to_string(im.At(x, y)[0]) + " ";
  return s;
}

TEST(Edges, GradientAndLaplacianPinned) {
  Image step = Step(8, 3, 4), dst(8, 3, 24);
  // Three rows of 255 add up to 765 on each side of the step, clipped to 255. With the divisor of
  // 4 below it is 765 / 4 = 191.25, cut to 191.
  ASSERT_EQ(DIB_Gradient(step.header(), step.bits(), 1, 1, nullptr, dst.bits()), 1);
  EXPECT_EQ(Column(dst, 1), "0 0 0 255 255 0 0 0 ");
  EdgeScaleParam quarter{262144, 0, 0};
  ASSERT_EQ(DIB_Gradient(step.header(), step.bits(), 1, 1, &quarter, dst.bits()), 1);
  EXPECT_EQ(Column(dst, 1), "0 0 0 191 191 0 0 0 ");
  ASSERT_EQ(DIB_Gradient(step.header(), step.bits(), 2, 2, nullptr, dst.bits()), 1);
  EXPECT_EQ(Column(dst, 1), "0 0 0 255 255 0 0 0 ");
  Image flat(4, 4, 24), out(4, 4, 24);
  flat.Fill(90, 90, 90);
  for (auto [offset, absolute, expect] :
       {std::tuple{8388608, 0, 128}, {-8388608, 0, 0}, {-8388608, 1, 128}}) {
    EdgeScaleParam p{0, offset, absolute};
    // A flat picture has no response, so the output is the offset alone: 128, or -128 clipped to 0
    // or folded to 128.
    ASSERT_EQ(DIB_Gradient(flat.header(), flat.bits(), 7, 0, &p, out.bits()), 1);
    EXPECT_EQ(out.At(2, 2)[1], expect);
    ASSERT_EQ(DIB_Laplacian(flat.header(), flat.bits(), 0, &p, out.bits()), 1);
    EXPECT_EQ(out.At(2, 2)[1], expect);
  }
  // A white pixel on black: null record folds negatives, (1.0, 0, 0) clamps them.
  Image dot(5, 5, 24);
  dot.Set(2, 2, 255, 255, 255);
  // Kernel 1 gives 255 at the four direct neighbours and -1020 at the centre, which folds to 255
  // or clamps to 0. Kernel 3 gives 510 at the direct neighbours and -255 at the corners, so its
  // corners are white only without a record.
  struct {
    int kernel;
    bool record;
    const char* row1;
    const char* row2;
  } cases[] = {{1, false, "0 0 255 0 0 ", "0 255 255 255 0 "},
               {2, false, "0 255 255 255 0 ", "0 255 255 255 0 "},
               {3, false, "0 255 255 255 0 ", "0 255 255 255 0 "},
               {1, true, "0 0 255 0 0 ", "0 255 0 255 0 "},
               {3, true, "0 0 255 0 0 ", "0 255 0 255 0 "}};
  for (auto& c : cases) {
    EdgeScaleParam p{65536, 0, 0};
    Image o(5, 5, 24);
    ASSERT_EQ(DIB_Laplacian(dot.header(), dot.bits(), c.kernel, c.record ? &p : nullptr, o.bits()),
              1);
    EXPECT_EQ(Column(o, 1), c.row1) << c.kernel << c.record;
    EXPECT_EQ(Column(o, 2), c.row2) << c.kernel << c.record;
  }
}

TEST(Edges, GreyDetectorsPinned) {
  auto canny = [](Image& src) {
    Image dst(src.W(), src.H(), 24);
    EXPECT_EQ(DIB_CannyEdgeDetect(0, src.header(), src.bits(), dst.header(), dst.bits()), 1);
    return dst;
  };
  Image dot(5, 5, 24);
  dot.Set(2, 2, 255, 255, 255);
  Image c = canny(dot);
  EXPECT_EQ(Column(c, 1), "0 0 255 0 0 ");
  EXPECT_EQ(Column(c, 2), "0 255 0 255 0 ");
  Image step = Step(8, 3, 4);
  c = canny(step);
  EXPECT_EQ(Column(c, 1), "0 0 0 0 0 0 0 0 ");  // equal neighbours suppress each other
  // With a grey column between black and white the strengths at columns 2, 3 and 4 are 64, 127.5
  // and 63.5. Column 3 is now a strict maximum and is stretched to 255.
  Image ramp = Step(7, 3, 4);
  for (int y = 0; y < 3; ++y) ramp.Set(3, y, 128, 128, 128);
  c = canny(ramp);
  EXPECT_EQ(Column(c, 1), "0 0 0 255 0 0 0 ");
  // All neighbours of a single pixel are the pixel itself, so the largest strength is 0 and the
  // stretch must not divide by it.
  Image one(1, 1, 24);
  one.Fill(200, 100, 50);
  EXPECT_EQ(canny(one).Pixels(), std::string(3, '\0'));

  // Zero crossings of a step: only the last black column.
  Image wide = Step(12, 3, 6), z(12, 3, 24);
  ASSERT_EQ(DIB_ZeroCrossing(0, nullptr, wide.header(), wide.bits(), z.header(), z.bits()), 1);
  EXPECT_EQ(Column(z, 1), "0 0 0 0 0 255 0 0 0 0 0 0 ");
  // Too small, too large and not a number: each must give the same picture as a null pointer.
  for (double s : {0.1, 31.0, std::nan("")}) {
    Image o(12, 3, 24);
    ASSERT_EQ(DIB_ZeroCrossing(0, &s, wide.header(), wide.bits(), o.header(), o.bits()), 1);
    EXPECT_EQ(o.Pixels(), z.Pixels());
  }
  // Marr-Hildreth: the four neighbours of a dot; the last black column of a step.
  Image m(5, 5, 24);
  // The dot's direct neighbours have Laplacian 255 beside -1020 at the centre, so they count as
  // crossings. The centre is negative and is not marked, which keeps edges one pixel wide on the
  // dark side.
  ASSERT_EQ(DIB_EdgeDetect_MH(0, dot.header(), dot.bits(), m.header(), m.bits()), 1);
  EXPECT_EQ(Column(m, 1), "0 0 255 0 0 ");
  EXPECT_EQ(Column(m, 2), "0 255 0 255 0 ");
  Image ms(12, 3, 24);
  ASSERT_EQ(DIB_EdgeDetect_MH(0, wide.header(), wide.bits(), ms.header(), ms.bits()), 1);
  EXPECT_EQ(Column(ms, 1), "0 0 0 0 0 255 0 0 0 0 0 0 ");
  Image flat(6, 4, 24), f(6, 4, 24);
  flat.Fill(40, 80, 120);
  ASSERT_EQ(DIB_EdgeDetect_MH(0, flat.header(), flat.bits(), f.header(), f.bits()), 1);
  EXPECT_EQ(f.Pixels(), std::string(72, '\0'));
}

TEST(Edges, Refusals) {
  Image src(4, 4, 24), pal(4, 4, 8), d8(4, 4, 8), d24(4, 4, 24), s16(4, 4, 16), top(4, -4, 24);
  // One copy serves the whole test, as the refused calls below share d24 as destination wherever
  // they have a 24-bit one.
  const std::vector<uint8_t> before = d24.block;
  EXPECT_EQ(DIB_Gradient(nullptr, src.bits(), 1, 1, nullptr, d24.bits()), 0);
  EXPECT_EQ(DIB_Gradient(s16.header(), s16.bits(), 1, 1, nullptr, d24.bits()), 0);
  EXPECT_EQ(DIB_Gradient(top.header(), top.bits(), 1, 1, nullptr, d24.bits()), 0);
  EXPECT_EQ(DIB_Gradient(src.header(), src.bits(), 1, 1, nullptr, nullptr), 0);
  EXPECT_EQ(DIB_Laplacian(src.header(), nullptr, 1, nullptr, d24.bits()), 0);
  EXPECT_EQ(DIB_CannyEdgeDetect(0, pal.header(), pal.bits(), d24.header(), d24.bits()), 0);
  EXPECT_EQ(DIB_ZeroCrossing(0, nullptr, pal.header(), pal.bits(), d24.header(), d24.bits()), 0);
  EXPECT_EQ(DIB_EdgeDetect_MH(0, pal.header(), pal.bits(), d24.header(), d24.bits()), 0);
  EXPECT_EQ(DIB_EdgeDetect_MH(0, src.header(), src.bits(), d8.header(), d8.bits()), 0);
  EXPECT_EQ(d24.block, before);
}

}  // namespace

}  // namespace edges_test
