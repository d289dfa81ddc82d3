/*
 * Runs the 3 x 3 window filters on small pictures and checks the bytes they write against a Python
 * reference, hand-worked windows and a list of refused calls. The lambdas bring filters with
 * different parameter lists to the one FilterRun signature, so a table of operations can drive
 * them. The reference test makes two passes: the first describes each picture to the Python side,
 * the second builds the same picture again from the same seed and runs the filter on it. Both
 * passes therefore have to derive shape and seed in the same way.
 */
#include "filter_support.h"

namespace rank_test {  // one unity batch may hold several test files

using filtertest::Image;

namespace {

// The window stack runs row by row, so sample 4 is the centre pixel, and edge padding repeats
// border pixels outwards. A mode tie goes to the smallest value, since losers become 999, above
// any byte. A rank outside 1 to 9 counts as 5, the median. For the blur, strength 60 gives centre
// weight int(40 / 2) = 20 and divisor 20 + 12 = 32, and adding half the divisor rounds the
// quotient. The trimmed mean's band includes the median itself, so its divisor is at least 1.
const char* kRank = R"PY(
from scipy import ndimage
import cv2
def window(img):
    p = np.pad(img, ((1, 1), (1, 1), (0, 0)), mode='edge')
    h, w = img.shape[:2]
    return np.stack([p[i:i + h, j:j + w] for i in range(3) for j in range(3)], axis=3)
def per_channel(img, f):
    return np.stack([f(img[:, :, c]) for c in range(3)], axis=2)
def mode(win):
    s = np.sort(win, axis=3)
    counts = (s[..., :, None] == s[..., None, :]).sum(axis=4)
    best = counts.max(axis=3, keepdims=True)
    return np.where(counts == best, s, 999).min(axis=3)
def reference(img, p):
    k = p['kind']
    if k == 'median':
        return per_channel(img, lambda a: ndimage.median_filter(a, size=3, mode='nearest'))
    if k == 'cvmedian':
        return cv2.medianBlur(img.astype(np.uint8), 3)
    if k == 'rank':
        r = p['r'] if 1 <= p['r'] <= 9 else 5
        return per_channel(img, lambda a: ndimage.rank_filter(a, r - 1, size=3, mode='nearest'))
    lo = per_channel(img, lambda a: ndimage.minimum_filter(a, size=3, mode='nearest'))
    hi = per_channel(img, lambda a: ndimage.maximum_filter(a, size=3, mode='nearest'))
    if k == 'middle': return (lo + hi) // 2
    if k == 'range': return hi - lo
    if k == 'blur':
        y = int((100 - p['s']) / 2)
        kern = np.array([[1, 2, 1], [2, y, 2], [1, 2, 1]])
        s = per_channel(img, lambda a: ndimage.correlate(a, kern, mode='nearest'))
        m = y + 12
        return (s + m // 2) // m
    win = window(img)
    if k == 'mode': return mode(win)
    if k == 'mmedian':
        med = np.sort(win, axis=3)[..., 4]
        c = win[..., 4]
        return np.where((c == win.min(axis=3)) | (c == win.max(axis=3)), med, c)
    if k == 'mtrim':
        t = 255 * p['q']
        med = np.sort(win, axis=3)[..., 4:5].astype(float)
        keep = (win >= med - t) & (win <= med + t)
        return (win * keep).sum(axis=3) // keep.sum(axis=3)
)PY";

using FilterRun = int (*)(const BITMAPINFOHEADER*, const BYTE*, const BITMAPINFOHEADER*, BYTE*, int,
                          double);

// The numbers in json and the values in a and s describe the same case twice, once for the script
// and once for the filter, and must agree. With only24 set, the palette shapes are left out for
// that operation.
struct Op {
  std::string json;
  FilterRun run;
  int a = 0;
  double s = 0;
  bool only24 = false;
};

// Pictures of every depth with odd sizes; palette pictures with a short table in half of them.
struct Shape {
  // A used of 0 means a full palette in a BITMAPINFOHEADER, so 16 colours at 4 bits; 5 declares
  // just the first five.
  int w, h, bits, used;
};
// Where a side is 1, both neighbours on that axis are repeats of the edge pixel. A width of 37
// leaves DIB rows with padding: 111 bytes at 24 bits are stored as 112.
const Shape kShapes[] = {{37, 23, 24, 0}, {37, 23, 8, 0}, {37, 23, 8, 60}, {37, 23, 4, 0},
                         {37, 23, 4, 5},  {37, 23, 1, 0}, {1, 1, 24, 0},   {1, 1, 8, 0},
                         {1, 19, 24, 0},  {19, 1, 4, 0},  {2, 2, 1, 1}};

// The pixels are drawn before the table is shortened, and Random is not told of it, so indices are
// not held below used.
Image Picture(const Shape& s, unsigned seed) {
  Image im = filtertest::Random(s.w, s.h, s.bits, seed);
  im.header()->biClrUsed = s.used;
  return im;
}

TEST(RankFilters, MatchScipyOpenCvAndNumpy) {
  std::vector<Op> ops = {
      {R"({"kind":"median"})", [](auto sh, auto sb, auto dh, auto db, int,
                                  double) { return DIB_MedianFilter(0, sh, sb, dh, db); }},
      {R"({"kind":"median"})", [](auto sh, auto sb, auto dh, auto db, int,
                                  double) { return kqImgMedianFilter2(0, sh, sb, dh, db); }},
      {R"({"kind":"cvmedian"})",
       [](auto sh, auto sb, auto dh, auto db, int, double) {
         return DIB_MedianFilter(0, sh, sb, dh, db);
       },
       0, 0, true},
      {R"({"kind":"mmedian"})", [](auto sh, auto sb, auto dh, auto db, int,
                                   double) { return DIB_MMedianFilter(0, sh, sb, dh, db); }},
      {R"({"kind":"mode"})", [](auto sh, auto sb, auto dh, auto db, int,
                                double) { return DIB_ModeFilter(0, sh, sb, dh, db); }},
      {R"({"kind":"middle"})", [](auto sh, auto sb, auto dh, auto db, int,
                                  double) { return DIB_MiddleFilter(0, sh, sb, dh, db); }},
      {R"({"kind":"range"})", [](auto sh, auto sb, auto dh, auto db, int,
                                 double) { return DIB_RangeFilter(0, sh, sb, dh, db); }},
  };
  // The last three ranks lie outside 1 to 9 and are expected to give the median.
  for (int r : {1, 2, 3, 4, 5, 6, 7, 8, 9, 0, 10, -1})
    ops.push_back({"{\"kind\":\"rank\",\"r\":" + std::to_string(r) + "}",
                   [](auto sh, auto sb, auto dh, auto db, int r, double) {
                     return DIB_RankFilter(0, r, sh, sb, dh, db);
                   },
                   r});
  // Strength 61 tests the truncation: 39 / 2 = 19.5 becomes centre weight 19 and divisor 31.
  // Strength 100 leaves the centre weight at 0 and the divisor at 12.
  for (double s : {0.0, 60.0, 61.0, 100.0})
    ops.push_back({"{\"kind\":\"blur\",\"s\":" + std::to_string(s) + "}",
                   [](auto sh, auto sb, auto dh, auto db, int, double s) {
                     return DIB_BlurFilter(0, &s, sh, sb, dh, db);
                   },
                   0, s});
  // A fraction of 0 keeps just the samples equal to the median, and 1 keeps all nine. With 0.1 the
  // band is 25.5 either side, so a difference of 25 is kept and 26 dropped.
  for (double q : {0.0, 0.1, 0.37, 1.0})
    ops.push_back({"{\"kind\":\"mtrim\",\"q\":" + std::to_string(q) + "}",
                   [](auto sh, auto sb, auto dh, auto db, int, double q) {
                     return DIB_MTrimmedMeanFilter(0, &q, sh, sb, dh, db);
                   },
                   0, q});
  std::vector<std::string> inputs;
  // Skipped shapes make the input number useless for working out the pair, so each input records
  // its operation and shape here.
  std::vector<std::pair<size_t, size_t>> index;
  for (size_t o = 0; o < ops.size(); ++o)
    for (size_t s = 0; s < std::size(kShapes); ++s) {
      if (ops[o].only24 && kShapes[s].bits != 24) continue;
      Image im = Picture(kShapes[s], unsigned(s));
      inputs.push_back(filtertest::Case(ops[o].json, im));
      index.push_back({o, s});
    }
  auto answers = filtertest::Oracle(kRank, inputs);
  // No answers at all means that the reference could not run, which skips the test; a single
  // missing answer fails it below.
  if (answers.empty()) GTEST_SKIP() << "python3 with scipy and OpenCV not available";
  for (size_t i = 0; i < index.size(); ++i) {
    const Op& op = ops[index[i].first];
    const Shape& sh = kShapes[index[i].second];
    SCOPED_TRACE(testing::Message() << op.json << " " << sh.w << "x" << sh.h << " bits " << sh.bits
                                    << " used " << sh.used);
    Image im = Picture(sh, unsigned(index[i].second)), dst(sh.w, sh.h, 24);
    ASSERT_EQ(op.run(im.header(), im.bits(), dst.header(), dst.bits(), op.a, op.s), 1);
    ASSERT_TRUE(answers[i].has_value());
    EXPECT_EQ(dst.Pixels(), *answers[i]);
  }
}

// One window per case: the nine samples laid out in a 3 x 3 grey picture, the centre read.
int Centre(FilterRun run, std::array<int, 9> v, int a = 0, double s = 0) {
  Image im(3, 3, 24), dst(3, 3, 24);
  for (int i = 0; i < 9; ++i) im.Set(i % 3, i / 3, v[i], v[i], v[i]);
  // A gtest ASSERT needs a function returning void, so this helper uses EXPECT and still returns a
  // value after a failure.
  EXPECT_EQ(run(im.header(), im.bits(), dst.header(), dst.bits(), a, s), 1);
  return dst.At(1, 1)[0];
}

TEST(RankFilters, PinnedSampleSets) {
  FilterRun median = [](auto sh, auto sb, auto dh, auto db, int, double) {
    return DIB_MedianFilter(0, sh, sb, dh, db);
  };
  FilterRun mmedian = [](auto sh, auto sb, auto dh, auto db, int, double) {
    return DIB_MMedianFilter(0, sh, sb, dh, db);
  };
  FilterRun rank = [](auto sh, auto sb, auto dh, auto db, int r, double) {
    return DIB_RankFilter(0, r, sh, sb, dh, db);
  };
  FilterRun mode = [](auto sh, auto sb, auto dh, auto db, int, double) {
    return DIB_ModeFilter(0, sh, sb, dh, db);
  };
  // A negative strength stands for a null parameter pointer here.
  FilterRun blur = [](auto sh, auto sb, auto dh, auto db, int, double s) {
    return DIB_BlurFilter(0, s < 0 ? nullptr : &s, sh, sb, dh, db);
  };
  FilterRun mtrim = [](auto sh, auto sb, auto dh, auto db, int, double) {
    return DIB_MTrimmedMeanFilter(0, nullptr, sh, sb, dh, db);
  };
  // Five nines against four zeros put 9 in fifth place; the next case has the counts reversed.
  EXPECT_EQ(Centre(median, {0, 0, 9, 0, 9, 9, 0, 9, 9}), 9);
  EXPECT_EQ(Centre(median, {0, 0, 9, 0, 0, 9, 0, 9, 9}), 0);
  EXPECT_EQ(Centre(median, {0, 9, 8, 7, 6, 5, 4, 3, 2}), 5);
  // Ranks count from 1 at the smallest. The samples have no 1, so rank 2 gives 2 where an index
  // from 0 would give 3.
  EXPECT_EQ(Centre(rank, {0, 9, 8, 7, 6, 5, 4, 3, 2}, 2), 2);
  EXPECT_EQ(Centre(rank, {0, 9, 8, 7, 6, 5, 4, 3, 2}, 8), 8);
  // The centre 9 is the maximum, so the median 3 replaces it. In the next window the centre 4 is
  // neither extreme and stays, although the median is 3.
  EXPECT_EQ(Centre(mmedian, {0, 1, 3, 5, 9, 4, 3, 2, 3}), 3);
  EXPECT_EQ(Centre(mmedian, {0, 1, 9, 3, 4, 5, 6, 3, 2}), 4);
  EXPECT_EQ(Centre(mode, {3, 3, 7, 7, 7, 1, 2, 4, 5}), 7);
  EXPECT_EQ(Centre(mode, {1, 1, 8, 8, 2, 3, 4, 5, 6}), 1);
  EXPECT_EQ(Centre(mode, {2, 9, 9, 9, 9, 9, 0, 1, 3}), 9);
  EXPECT_EQ(Centre(mode, {8, 1, 7, 2, 6, 3, 5, 4, 9}), 1);
  // The median is 100 and 630 / 6 = 105, so 110 and 120 are kept while 130, 255 and 0 are dropped.
  EXPECT_EQ(Centre(mtrim, {100, 100, 100, 100, 110, 120, 130, 255, 0}), 105);
  // Strength 61: centre weight 19; null and 150 act as 60 (divisor 32).
  EXPECT_EQ(Centre(blur, {0, 0, 0, 0, 255, 0, 0, 0, 0}, 0, 61), (19 * 255 + 15) / 31);
  // This gives 5116 / 32 = 159, distinct from the 156 of strength 61.
  EXPECT_EQ(Centre(blur, {0, 0, 0, 0, 255, 0, 0, 0, 0}, 0, -1), (20 * 255 + 16) / 32);
  EXPECT_EQ(Centre(blur, {0, 0, 0, 0, 255, 0, 0, 0, 0}, 0, 150), (20 * 255 + 16) / 32);
}

TEST(RankFilters, RefuseWhatTheChecksList) {
  // Each bad picture breaks one condition: an 8-bit destination, a narrower one, a 16-bit source,
  // and a negative height, which marks a top-down DIB.
  Image src(4, 4, 24), d8(4, 4, 8), narrow(3, 4, 24), s16(4, 4, 16), top(4, -4, 24), d24(4, 4, 24);
  const std::vector<uint8_t> before = d24.block;
  struct {
    Image *s, *d;
  } cases[] = {{&src, &d8}, {&src, &narrow}, {&s16, &d24}, {&top, &d24}};
  for (auto& c : cases) {
    auto sh = c.s->header();
    auto sb = c.s->bits();
    auto dh = c.d->header();
    auto db = c.d->bits();
    EXPECT_EQ(DIB_MedianFilter(0, sh, sb, dh, db), 0);
    EXPECT_EQ(DIB_MMedianFilter(0, sh, sb, dh, db), 0);
    EXPECT_EQ(DIB_RankFilter(0, 3, sh, sb, dh, db), 0);
    EXPECT_EQ(DIB_ModeFilter(0, sh, sb, dh, db), 0);
    EXPECT_EQ(DIB_MiddleFilter(0, sh, sb, dh, db), 0);
    EXPECT_EQ(DIB_RangeFilter(0, sh, sb, dh, db), 0);
    EXPECT_EQ(DIB_BlurFilter(0, nullptr, sh, sb, dh, db), 0);
    EXPECT_EQ(DIB_MTrimmedMeanFilter(0, nullptr, sh, sb, dh, db), 0);
  }
  EXPECT_EQ(kqImgMedianFilter2(0, s16.header(), s16.bits(), d24.header(), d24.bits()), 0);
  // A refused call must leave the destination as it was, headers included if the block holds them.
  EXPECT_EQ(d24.block, before);
  EXPECT_EQ(DIB_MedianFilter(0, nullptr, src.bits(), d24.header(), d24.bits()), 0);
  EXPECT_EQ(DIB_MedianFilter(0, src.header(), src.bits(), d24.header(), nullptr), 0);
}

}  // namespace

}  // namespace rank_test
