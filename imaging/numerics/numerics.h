// Small numerical routines of the image libraries: LU decomposition (Crout, implicit partial
// pivoting) with forward and back substitution, the sums of a least-squares affine fit, a
// bit-count function and three random-number generators. Vectors and matrices are 1-based
// (offset vectors and matrices of pixutil).
#pragma once

#include <windows.h>

#include <stdint.h>

PF_BEGIN_DECLS
int kqImgLUdecomp(int n, double** a, double* b);
int kqImgLU_CroutPPivot(int n, double** a, int32_t* indx, double* d);
int kqImgLU_FrBkSub(int n, double** a, const int32_t* indx, double* b);
int kqImgAffinePrmA(int n, const double* x, const double* y, void* unused, double** out);
int kqImgAffinePrmB(int n, const double* x, const double* y, const double* u, void* unused,
                    double* out);
int kqImgBinaryLog(int value);
// Uniform in (0, 1): the minimal-standard generator with a mask.
double kqImgRand0(int* seed);
// Uniform in (0, 1), at most 1 - 1.2e-7: the minimal-standard generator with a shuffle
// table. A seed of 0 or less re-initialises the table. The table, like the Gaussian
// generator's stored value, belongs to the calling thread.
double kqImgRand1(int* seed);
// Normal deviate (mean 0, variance 1) by the polar Box-Muller method; values come in pairs.
double kqImgGaussRand(int* seed);
PF_END_DECLS
