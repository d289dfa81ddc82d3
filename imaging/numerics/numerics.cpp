// LU decomposition, affine-fit sums, bit counts and random numbers.
#include "numerics.h"

#include <pixutil.h>

#include <cmath>

namespace {

// Solves small linear systems by LU decomposition, builds the sums of a plane fit that such a
// system solves, and draws uniform and normal random numbers. For a fit, the matrix and right side
// come from the two affine functions and go to the solver with n = 3, which overwrites both. The
// random functions advance a seed owned by the caller, while the shuffle table and the spare
// normal value live in per-thread state.
constexpr int kIA = 16807;
constexpr int kIM = 2147483647;
// Quotient and remainder of kIM by kIA: 16807 * 127773 + 2836 = 2147483647.
constexpr int kIQ = 127773;
constexpr int kIR = 2836;
constexpr int kMask = 123459876;
constexpr double kAM = 4.656612875245797e-10;
constexpr int kNTab = 32;
// Comes to 67108864, so a generator value up to kIM - 1 divided by it gives a table index from 0
// to 31.
constexpr int kNDiv = 1 + (kIM - 1) / kNTab;
constexpr double kRNMX = 1.0 - 1.2e-7;

// One step of the minimal-standard generator by Schrage's method.
inline void Step(int* seed) {
  // Splitting the seed keeps the products within 32 bits. Seed 127774 gives k = 1 and 16807 * 1 -
  // 2836 = 13971, the same as the full product modulo kIM. A seed of 0 would stay 0.
  int k = *seed / kIQ;
  *seed = kIA * (*seed - k * kIQ) - kIR * k;
  if (*seed < 0) *seed += kIM;
}

// The shuffling and Gaussian generators' state, one per thread; each thread starts from the
// same initial state (all zero), so a seed gives the same sequence on every thread.
struct RandomState {
  int table[kNTab] = {};
  // Zero means the table is not filled yet; the generator does not produce 0 from a valid seed.
  int last = 0;
  bool stored = false;
  double value = 0.0;
};
thread_local RandomState t_random;

}  // namespace

// Replaces a by its factors, the lower one below the diagonal with its unit diagonal left out.
// indx[j] records the row swapped with row j, and d changes sign with each swap. A row of zeros
// returns 0 before a is modified.
PF_EXTERN_C PF_API int kqImgLU_CroutPPivot(int n, double** a, int32_t* indx, double* d) {
  double* vv = DIB_DvectorOff(1, n);
  if (vv == nullptr) return 0;
  *d = 1.0;
  for (int i = 1; i <= n; ++i) {
    double big = 0.0;
    for (int j = 1; j <= n; ++j) {
      double t = std::fabs(a[i][j]);
      if (t > big) big = t;
    }
    if (big == 0.0) {
      DIB_FreeDvectorOff(vv, 1, n);
      return 0;
    }
    vv[i] = 1.0 / big;
  }
  for (int j = 1; j <= n; ++j) {
    for (int i = 1; i < j; ++i) {
      double sum = a[i][j];
      for (int k = 1; k < i; ++k) sum -= a[i][k] * a[k][j];
      a[i][j] = sum;
    }
    double big = 0.0;
    int imax = j;
    for (int i = j; i <= n; ++i) {
      double sum = a[i][j];
      for (int k = 1; k < j; ++k) sum -= a[i][k] * a[k][j];
      a[i][j] = sum;
      // Pivots are compared relative to the largest element of their row, so scaling an equation
      // does not affect the choice.
      double dum = vv[i] * std::fabs(sum);
      if (dum >= big) {
        big = dum;
        imax = i;
      }
    }
    if (j != imax) {
      for (int k = 1; k <= n; ++k) {
        double dum = a[imax][k];
        a[imax][k] = a[j][k];
        a[j][k] = dum;
      }
      *d = -(*d);
      // Row j now lies at imax and takes its scale along; the scale of row j is not needed again.
      vv[imax] = vv[j];
    }
    indx[j] = imax;
    // A zero pivot becomes a tiny number so the divisions stay defined; a result of 1 therefore
    // does not prove the matrix regular.
    if (a[j][j] == 0.0) a[j][j] = 1.0e-20;
    if (j != n) {
      double dum = 1.0 / a[j][j];
      for (int i = j + 1; i <= n; ++i) a[i][j] *= dum;
    }
  }
  DIB_FreeDvectorOff(vv, 1, n);
  return 1;
}

PF_EXTERN_C PF_API int kqImgLU_FrBkSub(int n, double** a, const int32_t* indx, double* b) {
  // Index of the first nonzero element of b; until it is found the inner sums would be zero and
  // are skipped.
  int ii = 0;
  for (int i = 1; i <= n; ++i) {
    int ip = indx[i];
    double sum = b[ip];
    b[ip] = b[i];
    if (ii) {
      for (int j = ii; j <= i - 1; ++j) sum -= a[i][j] * b[j];
    } else if (sum != 0.0) {
      ii = i;
    }
    b[i] = sum;
  }
  for (int i = n; i >= 1; --i) {
    double sum = b[i];
    for (int j = i + 1; j <= n; ++j) sum -= a[i][j] * b[j];
    b[i] = sum / a[i][i];
  }
  return 1;
}

PF_EXTERN_C PF_API int kqImgLUdecomp(int n, double** a, double* b) {
  int32_t* indx = DIB_LvectorOff(1, n);
  if (indx == nullptr) return 0;
  double d = 0.0;
  int ok = kqImgLU_CroutPPivot(n, a, indx, &d);
  if (ok) ok = kqImgLU_FrBkSub(n, a, indx, b);
  DIB_FreeLvectorOff(indx, 1, n);
  return ok ? 1 : 0;
}

PF_EXTERN_C PF_API int kqImgAffinePrmA(int n, const double* x, const double* y, void*,
                                       double** out) {
  double sx = 0, sy = 0, sxx = 0, syy = 0, sxy = 0;
  for (int i = 1; i <= n; ++i) {
    sx += x[i];
    sy += y[i];
    sxx += x[i] * x[i];
    syy += y[i] * y[i];
    sxy += x[i] * y[i];
  }
  out[1][1] = n;
  out[1][2] = sx;
  out[1][3] = sy;
  out[2][1] = sx;
  out[2][2] = sxx;
  out[2][3] = sxy;
  out[3][1] = sy;
  out[3][2] = sxy;
  out[3][3] = syy;
  return 1;
}

PF_EXTERN_C PF_API int kqImgAffinePrmB(int n, const double* x, const double* y, const double* u,
                                       void*, double* out) {
  double su = 0, sux = 0, suy = 0;
  for (int i = 1; i <= n; ++i) {
    su += u[i];
    sux += u[i] * x[i];
    suy += u[i] * y[i];
  }
  out[1] = su;
  out[2] = sux;
  out[3] = suy;
  return 1;
}

// Smallest i from 1 to 8 with value <= 2^i: 17 gives 5. Larger values give 8 and negative ones 1.
PF_EXTERN_C PF_API int kqImgBinaryLog(int value) {
  if (value == 0) return 0;
  for (int i = 1; i <= 8; ++i) {
    if (value <= (1 << i)) return i;
  }
  return 8;
}

PF_EXTERN_C PF_API double kqImgRand0(int* seed) {
  *seed ^= kMask;
  Step(seed);
  double result = kAM * *seed;
  *seed ^= kMask;
  return result;
}

PF_EXTERN_C PF_API double kqImgRand1(int* seed) {
  RandomState& s = t_random;
  if (*seed <= 0 || s.last == 0) {
    *seed = *seed < 0 ? -*seed : 1;
    // Makes 40 steps: the first 8 are dropped, the other 32 fill the table from the top down.
    for (int j = kNTab + 7; j >= 0; --j) {
      Step(seed);
      if (j < kNTab) s.table[j] = *seed;
    }
    s.last = s.table[0];
  }
  Step(seed);
  // The previous output chooses the slot to deliver, and the new seed refills it, which breaks up
  // the serial order.
  int j = s.last / kNDiv;
  s.last = s.table[j];
  s.table[j] = *seed;
  double result = kAM * s.last;
  return result > kRNMX ? kRNMX : result;
}

PF_EXTERN_C PF_API double kqImgGaussRand(int* seed) {
  RandomState& s = t_random;
  // The spare value is returned whatever seed is passed, and the seed is not advanced.
  if (s.stored) {
    s.stored = false;
    return s.value;
  }
  double a, b, r;
  do {
    a = 2.0 * kqImgRand1(seed) - 1.0;
    b = 2.0 * kqImgRand1(seed) - 1.0;
    r = a * a + b * b;
  } while (r >= 1.0 || r == 0.0);
  double f = std::sqrt(-2.0 * std::log(r) / r);
  s.value = a * f;
  s.stored = true;
  return b * f;
}
