// Image filters: point operations, statistics-based corrections, smoothing, rank and
// robust-mean filters, edge detectors and morphology.
//
// Images are bottom-up DIBs given as a 40-byte header and separate bits (rows padded to 4
// bytes; the colour table follows the 40-byte header). Sources of 1, 4, 8 or 24 bits are read
// through their colour tables: a palette index past the table's entries (biClrUsed when it is
// set and smaller than 2^bits) reads black. The first argument of every entry is the
// caller's context, handed only to the allocator. Results are 1 on success and 0 on refusal
// (-1 only where noted); only the functions noted set the image core's last error.
//
// Source-to-destination entries (context, [parameters,] source header, source bits,
// destination header, destination bits) refuse, with 0 and nothing written: a null pointer,
// a source depth other than 1, 4, 8 or 24 (24 only where noted), a width or height below 1
// (top-down images among them), a destination that is not 24 bits or not of the source's
// width and height. They write 3 x width bytes of every destination row (padding untouched)
// and never change the source. Windows reaching past the image repeat its edge pixels.
//
// In-place entries (context, [mode,] [values,] header, bits) change a 24-bit image through
// its kqImg worker; other depths give 0 with the pixels unchanged. The kqImg workers take a
// row table (DIB_MatrixRow(height) filled by DIB_SetRowPtr: entry 0 the top row) and do not
// check their pointers.
#pragma once

#include <windows.h>

#include <stdint.h>

#include "pixstats.h"  // MinMaxRecord, MomentRecord

// DIB_Normalize's record: the bin count is not read; a null histogram makes the worker count
// the luminance itself.
typedef struct NormalizeParam {
  int32_t count;
  int32_t* histogram;  // 256 luminance counts or null
} NormalizeParam;

// Scale of DIB_Gradient and DIB_Laplacian: 16.16 fixed point divisor (0 counts as 1.0) and
// offset; absolute non-zero folds a negative scaled value to its absolute value.
typedef struct EdgeScaleParam {
  int32_t divisor;
  int32_t offset;
  int32_t absolute;
} EdgeScaleParam;

#define GRADIENT_PREWITT 1
#define GRADIENT_SOBEL 2
#define GRADIENT_ROBERTS 3
#define GRADIENT_NORM_EUCLID 1
#define GRADIENT_NORM_SUM 2
#define GRADIENT_NORM_MAX 3
#define LAPLACIAN_FOUR 1
#define LAPLACIAN_EIGHT 2
#define LAPLACIAN_WEIGHTED 3

PF_BEGIN_DECLS
// ---- Point operations on 24-bit images --------------------------------------------------
// Type 1 negates, type 2 the earth curve, any other solarises the values up to 50 %.
int DIB_ArtColor(HWND context, int type, BITMAPINFOHEADER* header, BYTE* bits);
// Mode 1: linear contrast by the percentage (null 50, clamped to -100..100; 0 or NaN change
// nothing). Other modes: the S-curve, flag non-zero (null 1) for more contrast.
int DIB_Contrast(HWND context, int mode, const void* record, BITMAPINFOHEADER* header, BYTE* bits);
// Adds the percentage (a double; null 50, clamped to -100..100) as levels.
int DIB_Brightness(HWND context, int mode, const double* record, BITMAPINFOHEADER* header,
                   BYTE* bits);
int DIB_BrightConCorrect(HWND context, double brightness, double contrast, BITMAPINFOHEADER* header,
                         BYTE* bits);
// Stretches the luminance range between the 1 % percentiles: the upper bound maps to 254.
int DIB_Normalize(HWND context, int mode, const NormalizeParam* record, BITMAPINFOHEADER* header,
                  BYTE* bits);

int kqImgNegate(HWND context, int greyOnly, const BITMAPINFOHEADER* header, BYTE** rows);
int kqImgSolarize(HWND context, double percent, const BITMAPINFOHEADER* header, BYTE** rows);
int kqImgSolarizeInv(HWND context, double percent, const BITMAPINFOHEADER* header, BYTE** rows);
int kqImgEarth(HWND context, const BITMAPINFOHEADER* header, BYTE** rows);
int kqImgContrast(HWND context, int more, const BITMAPINFOHEADER* header, BYTE** rows);
int kqImgContrastCorrect(HWND context, double percent, const BITMAPINFOHEADER* header, BYTE** rows);
int kqImgBrightnessCorrect(HWND context, double levels, const BITMAPINFOHEADER* header,
                           BYTE** rows);
int kqImgBrightConCorrect(HWND context, double levels, double percent,
                          const BITMAPINFOHEADER* header, BYTE** rows);
// The histogram (256 luminance counts) may be null: the image is then counted. 0 when the
// image has a single luminance level (unchanged).
int kqImgNormalize(HWND context, int count, const int32_t* histogram,
                   const BITMAPINFOHEADER* header, BYTE** rows);

// ---- Statistics-based corrections --------------------------------------------------------
// Equalises through the luminance histogram (grey non-zero writes grey); the destination is
// 24 bits of the source's size. 0 with DIBERR_INVALIDPARAM when refused, -1 with
// DIBERR_NOMEMORY when memory is lacking.
int DIB_HistEqualize(HWND context, const BITMAPINFOHEADER* srcHeader, const BYTE* srcBits, int grey,
                     BITMAPINFOHEADER* dstHeader, BYTE* dstBits);
// Stretches each channel from its minimum and maximum to 0..255. The destination has any
// depth from 1 to 24 and the source's size; null destination bits with equal depths change
// the source in place.
int DIB_Linear(HWND context, const BITMAPINFOHEADER* srcHeader, BYTE* srcBits,
               MinMaxRecord* minimum, MinMaxRecord* maximum, BITMAPINFOHEADER* dstHeader,
               BYTE* dstBits);
// Brings each channel to the wanted mean and standard deviation (destination as DIB_Linear).
int DIB_GrayNormal(HWND context, const BITMAPINFOHEADER* srcHeader, BYTE* srcBits,
                   const MomentRecord* mean, const MomentRecord* deviation,
                   BITMAPINFOHEADER* dstHeader, BYTE* dstBits);

// ---- Smoothing (24-bit sources) ----------------------------------------------------------
int DIB_LAFSmoothing(HWND context, const BITMAPINFOHEADER* srcHeader, const BYTE* srcBits,
                     const BITMAPINFOHEADER* dstHeader, BYTE* dstBits);
// size: window width N then height M (null or out of range: 3).
int DIB_LAFSmoothing2(HWND context, const int32_t* size, const BITMAPINFOHEADER* srcHeader,
                      const BYTE* srcBits, const BITMAPINFOHEADER* dstHeader, BYTE* dstBits);
int DIB_LWAFSmoothing(HWND context, int type, const BITMAPINFOHEADER* srcHeader,
                      const BYTE* srcBits, const BITMAPINFOHEADER* dstHeader, BYTE* dstBits);
// Separable Gaussian (sigma 0.2..30, else 1.0), then stretched to the whole-image extremes.
int DIB_GaussianSmoothing(HWND context, const double* sigma, const BITMAPINFOHEADER* srcHeader,
                          const BYTE* srcBits, const BITMAPINFOHEADER* dstHeader, BYTE* dstBits);
// Checks only that the source has 24 bits: the caller passes a destination of its size.
int kqImgUnsharpMasking(HWND context, const BITMAPINFOHEADER* srcHeader, const BYTE* srcBits,
                        const BITMAPINFOHEADER* dstHeader, BYTE* dstBits);

// ---- Rank filters of the 3 x 3 window ----------------------------------------------------
int DIB_MedianFilter(HWND context, const BITMAPINFOHEADER* srcHeader, const BYTE* srcBits,
                     const BITMAPINFOHEADER* dstHeader, BYTE* dstBits);
// Checks only the depths (source 1, 4, 8 or 24; destination 24): the caller passes valid
// pointers and a destination of the source's size.
int kqImgMedianFilter2(HWND context, const BITMAPINFOHEADER* srcHeader, const BYTE* srcBits,
                       const BITMAPINFOHEADER* dstHeader, BYTE* dstBits);
int DIB_MMedianFilter(HWND context, const BITMAPINFOHEADER* srcHeader, const BYTE* srcBits,
                      const BITMAPINFOHEADER* dstHeader, BYTE* dstBits);
// rank 1 (minimum) .. 9 (maximum); any other value is 5.
int DIB_RankFilter(HWND context, int rank, const BITMAPINFOHEADER* srcHeader, const BYTE* srcBits,
                   const BITMAPINFOHEADER* dstHeader, BYTE* dstBits);
int DIB_ModeFilter(HWND context, const BITMAPINFOHEADER* srcHeader, const BYTE* srcBits,
                   const BITMAPINFOHEADER* dstHeader, BYTE* dstBits);
int DIB_MiddleFilter(HWND context, const BITMAPINFOHEADER* srcHeader, const BYTE* srcBits,
                     const BITMAPINFOHEADER* dstHeader, BYTE* dstBits);

// ---- Robust means ------------------------------------------------------------------------
// alpha 0..0.5 (0.4), spacing 0.333..1.0 (0.6); null, NaN or out of range: the default.
int DIB_AlphaTrimmedMeanFilter(HWND context, const double* alpha, const double* spacing,
                               const BITMAPINFOHEADER* srcHeader, const BYTE* srcBits,
                               const BITMAPINFOHEADER* dstHeader, BYTE* dstBits);
// noise 1.0..2.0 (1.2), spacing 0.333..1.0 (1.0).
int DIB_OptimalEstimationFilter(HWND context, const double* noise, const double* spacing,
                                const BITMAPINFOHEADER* srcHeader, const BYTE* srcBits,
                                const BITMAPINFOHEADER* dstHeader, BYTE* dstBits);
// strength 0..100 (60).
int DIB_BlurFilter(HWND context, const double* strength, const BITMAPINFOHEADER* srcHeader,
                   const BYTE* srcBits, const BITMAPINFOHEADER* dstHeader, BYTE* dstBits);
int DIB_RangeFilter(HWND context, const BITMAPINFOHEADER* srcHeader, const BYTE* srcBits,
                    const BITMAPINFOHEADER* dstHeader, BYTE* dstBits);
// threshold fraction 0..1 (0.1) of 255 around the median.
int DIB_MTrimmedMeanFilter(HWND context, const double* fraction, const BITMAPINFOHEADER* srcHeader,
                           const BYTE* srcBits, const BITMAPINFOHEADER* dstHeader, BYTE* dstBits);

// ---- Edge detectors ----------------------------------------------------------------------
// dstBits: a 24-bit image of the source's width and height, which the caller guarantees (no
// destination header is passed).
int DIB_Gradient(const BITMAPINFOHEADER* srcHeader, const BYTE* srcBits, int op, int norm,
                 const EdgeScaleParam* scale, BYTE* dstBits);
int DIB_Laplacian(const BITMAPINFOHEADER* srcHeader, const BYTE* srcBits, int kernel,
                  const EdgeScaleParam* scale, BYTE* dstBits);
// 24-bit sources only.
int DIB_CannyEdgeDetect(HWND context, const BITMAPINFOHEADER* srcHeader, const BYTE* srcBits,
                        const BITMAPINFOHEADER* dstHeader, BYTE* dstBits);
int DIB_ZeroCrossing(HWND context, const double* sigma, const BITMAPINFOHEADER* srcHeader,
                     const BYTE* srcBits, const BITMAPINFOHEADER* dstHeader, BYTE* dstBits);
int DIB_EdgeDetect_MH(HWND context, const BITMAPINFOHEADER* srcHeader, const BYTE* srcBits,
                      const BITMAPINFOHEADER* dstHeader, BYTE* dstBits);

// ---- Morphology of 8- and 24-bit images --------------------------------------------------
// element 1: the 3 x 3 square, else the cross. A pixel is set when its value (24 bits: its
// blue byte) is not 0; results are 0 or 255, the border frame is copied. With either
// destination pointer null the result replaces the source (an 8-bit source keeps its colour
// table). 1; 0 with DIBERR_INVALIDPARAM when refused; -1 with DIBERR_NOMEMORY.
int DIB_Contraction(HWND context, int element, BITMAPINFOHEADER* srcHeader, BYTE* srcBits,
                    BITMAPINFOHEADER* dstHeader, BYTE* dstBits);
int DIB_Expansion(HWND context, int element, BITMAPINFOHEADER* srcHeader, BYTE* srcBits,
                  BITMAPINFOHEADER* dstHeader, BYTE* dstBits);
// order 1: count expansions then count contractions (closing); else the opening. count <= 0
// is 1. The first result not above 0 ends the sequence and is returned.
int DIB_Fusion(HWND context, int element, int order, int count, BITMAPINFOHEADER* srcHeader,
               BYTE* srcBits, BITMAPINFOHEADER* dstHeader, BYTE* dstBits);
PF_END_DECLS
