// The resampling filter table: values of the filter functions, lookup by name, windowed
// filters and the table's life time.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "pixgeometry.h"
#include "uikit.h"

namespace dspfilter_test {  // one unity batch may hold several test files

namespace {

// Evaluates a filter with its own entry's clientData, which the Mitchell and Kaiser functions need
// for their parameters. An unknown name records a failure and returns NAN instead of dereferencing
// null; NAN fails every equality or nearness check, so the caller's comparison fails too.
double F(const char* name, double x) {
  const DspFilter* f = FindDspFilter(name);
  EXPECT_NE(f, nullptr) << name;
  return f == nullptr ? NAN : f->function(x, f->clientData);
}

TEST(DspFilterTable, HoldsTheFourteenFiltersInIndexOrder) {
  // Rows must stay in the order of the ZOOMFILTER_ indices. If the count grows without a new row
  // here, the extra row has a null name, its lookup returns null and the test stops there.
  static const struct {
    const char* name;
    double support;
    int windowme, cardinal, unitrange;
  } kRows[ZOOMFILTER_COUNT] = {
      {"point", 0.0, 0, 1, 1},     {"box", 0.5, 0, 1, 1},       {"triangle", 1.0, 0, 1, 1},
      {"quadratic", 1.5, 0, 0, 1}, {"cubic", 2.0, 0, 0, 1},     {"catrom", 2.0, 0, 1, 0},
      {"mitchell", 2.0, 0, 0, 0},  {"gaussian", 1.25, 0, 0, 1}, {"sinc", 4.0, 1, 1, 0},
      {"bessel", 3.2383, 1, 0, 0}, {"hanning", 1.0, 0, 1, 1},   {"hamming", 1.0, 0, 1, 1},
      {"blackman", 1.0, 0, 1, 1},  {"kaiser", 1.0, 0, 1, 1}};
  const DspFilter* first = FindDspFilter("point");
  ASSERT_NE(first, nullptr);
  for (int i = 0; i < ZOOMFILTER_COUNT; ++i) {
    const DspFilter* f = FindDspFilter(kRows[i].name);
    ASSERT_NE(f, nullptr) << kRows[i].name;
    // The pointer difference is the table index, which requires all entries to sit in one array:
    // triangle must be exactly 2 past point.
    EXPECT_EQ(f - first, i) << kRows[i].name;
    EXPECT_STREQ(f->name, kRows[i].name);
    EXPECT_EQ(f->support, kRows[i].support) << kRows[i].name;
    EXPECT_EQ(f->blur, 1.0);
    EXPECT_EQ(f->windowme, kRows[i].windowme) << kRows[i].name;
    EXPECT_EQ(f->cardinal, kRows[i].cardinal) << kRows[i].name;
    EXPECT_EQ(f->unitrange, kRows[i].unitrange) << kRows[i].name;
    // Parameters and the init function come as a pair, and just these two filters have them.
    const bool hasData = i == ZOOMFILTER_MITCHELL || i == ZOOMFILTER_KAISER;
    EXPECT_EQ(f->clientData != nullptr, hasData) << kRows[i].name;
    EXPECT_EQ(f->init != nullptr, hasData) << kRows[i].name;
  }
}

TEST(DspFilterTable, LookupIsExactAndCaseSensitive) {
  EXPECT_EQ(FindDspFilter("Triangle"), nullptr);
  EXPECT_EQ(FindDspFilter("triangle "), nullptr);
  EXPECT_EQ(FindDspFilter("lanczos"), nullptr);
  EXPECT_EQ(FindDspFilter(""), nullptr);
  EXPECT_EQ(FindDspFilter(nullptr), nullptr);
  ASSERT_NE(FindDspFilter("triangle"), nullptr);
  EXPECT_EQ(FindDspFilter("triangle") - FindDspFilter("point"), ZOOMFILTER_TRIANGLE);
}

// Samples centres, edges and negative lobes. Box is half open, 1 at -0.5 but 0 at 0.5, so a sample
// midway between two unit-spaced boxes counts once. Blackman at 0.5 is 0.42 + 0 - 0.08 = 0.34.
TEST(DspFilterFunctions, KnownValues) {
  struct Case {
    const char* name;
    double x, value, tolerance;
  };
  // A tolerance of 0 asks for the exact double. The sinc value at 1 and the bessel value at 0 both
  // fit pi taken as 3.14159265359, about 2.07e-13 too large: that gives -6.6e-14 and
  // 0.7853981633975. A full-precision pi would fail both rows.
  const Case cases[] = {
      {"box", -0.5, 1.0, 0},
      {"box", 0.5, 0.0, 0},
      {"point", 0.0, 1.0, 0},
      {"triangle", 0.0, 1.0, 0},
      {"triangle", -1.0, 0.0, 0},
      {"triangle", 0.5, 0.5, 0},
      {"quadratic", 0.0, 0.75, 0},
      {"quadratic", 0.5, 0.5, 0},
      {"quadratic", 1.5, 0.0, 0},
      {"cubic", 0.0, 2.0 / 3.0, 1e-15},
      {"cubic", 1.0, 1.0 / 6.0, 1e-15},
      {"catrom", 0.0, 1.0, 0},
      {"catrom", 0.5, 0.5625, 0},
      {"catrom", 1.5, -0.0625, 0},
      {"mitchell", 0.0, 8.0 / 9.0, 1e-15},
      {"mitchell", 1.0, 1.0 / 18.0, 1e-15},
      {"mitchell", 0.5, 0.534722, 1e-6},
      {"mitchell", 1.5, -0.034722, 1e-6},
      {"mitchell", -1.5, -0.034722, 1e-6},
      {"mitchell", -0.5, 0.534722, 1e-6},
      {"gaussian", 0.0, 0.797885, 1e-6},
      {"sinc", 0.0, 1.0, 0},
      {"sinc", 1.0, -6.6e-14, 0.5e-14},
      {"bessel", 0.0, 0.7853981633975, 0},
      {"hamming", 1.0, 0.08, 1e-12},
      {"blackman", 1.0, 0.0, 1e-12},
      {"blackman", 0.5, 0.34, 1e-12},
      {"kaiser", 0.0, 1.0, 1e-12},
      {"kaiser", 0.5, 0.451478, 1e-6},
      {"hanning", 0.0, 1.0, 0},
  };
  for (const Case& c : cases) {
    const double v = F(c.name, c.x);
    if (c.tolerance == 0) {
      EXPECT_EQ(v, c.value) << c.name << "(" << c.x << ")";
    } else {
      EXPECT_NEAR(v, c.value, c.tolerance) << c.name << "(" << c.x << ")";
    }
  }
  // The Mitchell coefficients with B = C = 1/3.
  const MitchellCoeffs* m =
      static_cast<const MitchellCoeffs*>(FindDspFilter("mitchell")->clientData);
  // The p cubic serves |x| below 1 and the q cubic from 1 to 2. They meet at 1: 8/9 - 2 + 7/6 =
  // 1/18, and 16/9 - 10/3 + 2 - 7/18 = 1/18.
  EXPECT_NEAR(m->p0, 8.0 / 9.0, 1e-15);
  EXPECT_NEAR(m->p2, -2.0, 1e-15);
  EXPECT_NEAR(m->p3, 7.0 / 6.0, 1e-15);
  EXPECT_NEAR(m->q0, 16.0 / 9.0, 1e-15);
  EXPECT_NEAR(m->q1, -10.0 / 3.0, 1e-15);
  EXPECT_NEAR(m->q2, 2.0, 1e-15);
  EXPECT_NEAR(m->q3, -7.0 / 18.0, 1e-15);
  const KaiserParams* k = static_cast<const KaiserParams*>(FindDspFilter("kaiser")->clientData);
  EXPECT_EQ(k->a, 6.5);
  // The reciprocal of BesselI0(6.5), 1 / 106.292858, which scales the Kaiser window to 1 at its
  // centre.
  EXPECT_NEAR(k->i0a, 0.0094080, 1e-7);
}

TEST(DspFilterFunctions, BesselI0SeriesMatchesTheLibrary) {
  EXPECT_NEAR(BesselI0(6.5), 106.292858, 1e-6);
  EXPECT_EQ(BesselI0(0.0), 1.0);
  for (double x : {0.5, 1.0, 2.5, 4.0, 6.5}) {
    // The tolerance is relative because I0 grows quickly with x.
    EXPECT_NEAR(BesselI0(x), std::cyl_bessel_i(0.0, x), 1e-6 * std::cyl_bessel_i(0.0, x)) << x;
  }
}

TEST(DspFilterWindowed, MitchellUnderBlackman) {
  const int before = kqGetMemoryHandleCount();
  const DspFilter* mitchell = FindDspFilter("mitchell");
  DspFilter* w = CreateWindowedDspFilter(mitchell, "blackman");
  ASSERT_NE(w, nullptr);
  EXPECT_STREQ(w->name, "mitchell*blackman");
  EXPECT_EQ(w->support, 2.0);
  EXPECT_EQ(w->blur, 1.0);
  // Mitchell's own flag; blackman's is 1.
  EXPECT_EQ(w->cardinal, 0);
  EXPECT_EQ(w->init, nullptr);
  const DspFilter* blackman = FindDspFilter("blackman");
  for (double x : {-1.9, -1.0, -0.3, 0.0, 0.5, 1.25, 1.99}) {
    // The window has support 1, so x is divided by Mitchell's support of 2 to make the window
    // reach zero where the filter ends. At x = 0.5 blackman is read at 0.25.
    const double expected = mitchell->function(x, mitchell->clientData) *
                            blackman->function(x / 2.0, blackman->clientData);
    EXPECT_EQ(w->function(x, w->clientData), expected) << x;
  }
  FreeWindowedDspFilter(w);
  // The caller owns a windowed filter, and freeing it must give back every memory handle its
  // creation took.
  EXPECT_EQ(kqGetMemoryHandleCount(), before);
}

TEST(DspFilterWindowed, UnknownWindowGivesNull) {
  // Fails on case alone, since window names go through the same exact match.
  EXPECT_EQ(CreateWindowedDspFilter(FindDspFilter("sinc"), "Blackman"), nullptr);
  EXPECT_EQ(CreateWindowedDspFilter(FindDspFilter("sinc"), nullptr), nullptr);
  EXPECT_EQ(CreateWindowedDspFilter(nullptr, "blackman"), nullptr);
  FreeWindowedDspFilter(nullptr);
}

// The table exists from the first use on and stays; Create and Destroy only count.
TEST(DspFilterTable, CreateAndDestroyAreCountedAndHarmless) {
  EXPECT_EQ(DIB_CreateDspFilter(), 1);
  // The result is a success flag, not the running count, so a second call also gives 1.
  EXPECT_EQ(DIB_CreateDspFilter(), 1);
  const DspFilter* t = FindDspFilter("triangle");
  DIB_DestroyDspFilter();
  DIB_DestroyDspFilter();
  DIB_DestroyDspFilter();  // one more than created: harmless
  // Pointers obtained earlier must stay valid even after unbalanced destroys, so the address is
  // compared and not just the name.
  EXPECT_EQ(FindDspFilter("triangle"), t);
  EXPECT_EQ(DIB_CreateDspFilter(), 1);
  DIB_DestroyDspFilter();
  EXPECT_NE(FindDspFilter("kaiser"), nullptr);
}

}  // namespace

}  // namespace dspfilter_test
