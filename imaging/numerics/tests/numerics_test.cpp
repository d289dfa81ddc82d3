// LU decomposition, affine fit and the random generators, against published values.
#include "numerics.h"

#include <pixutil.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <thread>
#include <vector>

namespace numerics_test {  // one unity batch may hold several test files

namespace {

// Checks the generators against known values and statistics, the solver against systems with known
// answers, and the plane fit against points that lie exactly on a plane. Vectors and matrices are
// allocated with index 1 as their first element, so the zero-based test data is shifted by one
// when copied in. The solver overwrites its matrix and right side; a test that uses them again has
// to refill them first.
TEST(Random, Rand0KnownValue) {
  int seed = 1;
  EXPECT_NEAR(kqImgRand0(&seed), 0.2425861, 5e-8);
  int zero = 0;
  double v = kqImgRand0(&zero);  // the mask makes 0 usable
  EXPECT_GT(v, 0.0);
  EXPECT_LT(v, 1.0);
}

// A seed of -1 initialises the table from 1, and the seed handed back is the positive running
// state for the next call.
TEST(Random, Rand1KnownValue) {
  int seed = -1;
  EXPECT_NEAR(kqImgRand1(&seed), 0.4159994, 5e-8);
  EXPECT_GT(seed, 0);
}

TEST(Random, ParkMillerCheckValue) {
  // The published check of the minimal-standard generator: 10,000 steps from 1 give
  // 1,043,618,065. Initialisation makes 40 steps, every call one more.
  int seed = -1;
  for (int i = 0; i < 10000 - 40; ++i) kqImgRand1(&seed);
  EXPECT_EQ(seed, 1043618065);
  // The same by plain 64-bit arithmetic.
  int64_t x = 1;
  for (int i = 0; i < 10000; ++i) x = x * 16807 % 2147483647;
  EXPECT_EQ(x, 1043618065);
}

TEST(Random, Rand1StaysBelowItsCeiling) {
  int seed = -7;
  double top = 0.0;
  for (int i = 0; i < 200000; ++i) {
    double v = kqImgRand1(&seed);
    ASSERT_GT(v, 0.0);
    ASSERT_LE(v, 1.0 - 1.2e-7);
    if (v > top) top = v;
  }
  // Guards against passing the ceiling check with values that merely stay small.
  EXPECT_GT(top, 0.999);
}

TEST(Random, GaussianComesInPairs) {
  int seed = -3;
  double first = kqImgGaussRand(&seed);
  int after = seed;
  double second = kqImgGaussRand(&seed);
  EXPECT_EQ(seed, after);  // the stored value is returned without drawing
  EXPECT_NE(first, second);
  // The mean of the squares estimates the variance, since the expected mean is 0.
  double sum = 0, sq = 0;
  const int n = 200000;
  for (int i = 0; i < n; ++i) {
    double g = kqImgGaussRand(&seed);
    sum += g;
    sq += g * g;
  }
  EXPECT_NEAR(sum / n, 0.0, 0.01);
  EXPECT_NEAR(sq / n, 1.0, 0.02);
}

TEST(Random, EachThreadHasItsOwnState) {
  auto run = [](std::vector<double>* out) {
    int seed = 5;  // a positive seed on a thread's first use initialises from 1
    for (int i = 0; i < 100; ++i) out->push_back(kqImgGaussRand(&seed));
  };
  std::vector<double> a, b, c;
  std::thread ta(run, &a), tb(run, &b);
  ta.join();
  tb.join();
  // Started after the other two have ended, to show that a new thread begins afresh and inherits
  // no state from finished ones.
  std::thread tc(run, &c);
  tc.join();
  EXPECT_EQ(a, b);
  EXPECT_EQ(a, c);
}

TEST(BinaryLog, Values) {
  // Covers both sides of the power-of-two limits: 2 gives 1 but 3 gives 2, and 257 is held at 8.
  const int in[] = {0, 1, 2, 3, 4, 129, 256, 257};
  const int out[] = {0, 1, 1, 2, 2, 8, 8, 8};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(kqImgBinaryLog(in[i]), out[i]);
}

// The zero row is found while the rows are being scaled, so the solver fails before any
// elimination.
TEST(LU, ZeroRowIsSingular) {
  double** a = DIB_DmatrixOff(1, 2, 1, 2);
  double* b = DIB_DvectorOff(1, 2);
  a[1][1] = 1;
  a[1][2] = 2;
  a[2][1] = 0;
  a[2][2] = 0;
  b[1] = b[2] = 1;
  EXPECT_EQ(kqImgLUdecomp(2, a, b), 0);
  DIB_FreeDmatrixOff(a, 1, 2, 1, 2);
  DIB_FreeDvectorOff(b, 1, 2);
}

// The first diagonal element is 0, so the system can only be solved after exchanging the rows; the
// solution is then b with its two elements swapped.
TEST(LU, SwapsRowsAndSolves) {
  double** a = DIB_DmatrixOff(1, 2, 1, 2);
  double* b = DIB_DvectorOff(1, 2);
  a[1][1] = 0;
  a[1][2] = 1;
  a[2][1] = 1;
  a[2][2] = 0;
  b[1] = 3;
  b[2] = 5;
  ASSERT_EQ(kqImgLUdecomp(2, a, b), 1);
  EXPECT_EQ(b[1], 5.0);
  EXPECT_EQ(b[2], 3.0);

  // The decomposition's sign and permutation.
  a[1][1] = 0;
  a[1][2] = 1;
  a[2][1] = 1;
  a[2][2] = 0;
  int32_t* indx = DIB_LvectorOff(1, 2);
  double d = 0;
  ASSERT_EQ(kqImgLU_CroutPPivot(2, a, indx, &d), 1);
  // One exchange turns the sign from 1 to -1, and indx[1] names row 2 as the pivot row.
  EXPECT_EQ(d, -1.0);
  EXPECT_EQ(indx[1], 2);
  DIB_FreeLvectorOff(indx, 1, 2);
  DIB_FreeDmatrixOff(a, 1, 2, 1, 2);
  DIB_FreeDvectorOff(b, 1, 2);
}

TEST(LU, FourByFourAgainstAKnownSolution) {
  const double m[4][4] = {{2, 1, 1, 3}, {4, -6, 0, 1}, {-2, 7, 2, 5}, {1, 1, 1, 1}};
  const double x[4] = {1, -2, 3, 0.5};
  double** a = DIB_DmatrixOff(1, 4, 1, 4);
  double* b = DIB_DvectorOff(1, 4);
  for (int i = 0; i < 4; ++i) {
    b[i + 1] = 0;
    for (int j = 0; j < 4; ++j) {
      a[i + 1][j + 1] = m[i][j];
      // The right side is computed from the chosen solution; its first element is 2 - 2 + 3 + 1.5
      // = 4.5.
      b[i + 1] += m[i][j] * x[j];
    }
  }
  ASSERT_EQ(kqImgLUdecomp(4, a, b), 1);
  for (int i = 0; i < 4; ++i) EXPECT_NEAR(b[i + 1], x[i], 1e-12);
  DIB_FreeDmatrixOff(a, 1, 4, 1, 4);
  DIB_FreeDvectorOff(b, 1, 4);
}

TEST(Affine, FitRecoversAnExactPlane) {
  const int n = 6;
  double* x = DIB_DvectorOff(1, n);
  double* y = DIB_DvectorOff(1, n);
  double* u = DIB_DvectorOff(1, n);
  const double px[n] = {0, 1, 2, 0, 5, 3}, py[n] = {0, 0, 1, 4, 2, 3};
  for (int i = 1; i <= n; ++i) {
    x[i] = px[i - 1];
    y[i] = py[i - 1];
    // The values follow the plane without noise, so the fit must return 2.5, -1.5 and 4 up to
    // rounding.
    u[i] = 2.5 - 1.5 * x[i] + 4.0 * y[i];
  }
  double** a = DIB_DmatrixOff(1, 3, 1, 3);
  double* b = DIB_DvectorOff(1, 3);
  ASSERT_EQ(kqImgAffinePrmA(n, x, y, nullptr, a), 1);
  // The sums are small whole numbers, which doubles hold exactly, so they are compared without
  // tolerance, and before the solver overwrites them.
  EXPECT_EQ(a[1][1], 6.0);
  EXPECT_EQ(a[1][2], 11.0);
  EXPECT_EQ(a[2][1], 11.0);
  EXPECT_EQ(a[3][3], 0 + 0 + 1 + 16 + 4 + 9.0);
  EXPECT_EQ(a[2][3], 0 + 0 + 2 + 0 + 10 + 9.0);
  ASSERT_EQ(kqImgAffinePrmB(n, x, y, u, nullptr, b), 1);
  ASSERT_EQ(kqImgLUdecomp(3, a, b), 1);
  EXPECT_NEAR(b[1], 2.5, 1e-12);
  EXPECT_NEAR(b[2], -1.5, 1e-12);
  EXPECT_NEAR(b[3], 4.0, 1e-12);
  DIB_FreeDmatrixOff(a, 1, 3, 1, 3);
  DIB_FreeDvectorOff(b, 1, 3);
  DIB_FreeDvectorOff(x, 1, n);
  DIB_FreeDvectorOff(y, 1, n);
  DIB_FreeDvectorOff(u, 1, n);
}

}  // namespace

}  // namespace numerics_test
