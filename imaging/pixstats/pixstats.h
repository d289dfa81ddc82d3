// Measuring an image: per-channel and luminance histograms with their running sums, a
// histogram of palette indices, the first four moments of each channel and the per-channel
// extremes. Every function returns 1 on success and 0 on refusal and sets no last error.
//
// Channels: red, green, blue and a fourth value. In histograms and extremes the fourth value
// is the luminance Y = (F[R] + F[256 + G] + F[512 + B]) >> 16 of the colour-space tables; in
// the moments it is the grey level (R + G + B) / 3.
#pragma once

#include <windows.h>

#include <stdint.h>

#ifndef HISTOGRAMRECORD_DEFINED
#define HISTOGRAMRECORD_DEFINED
// Per-channel histogram (plain or cumulative counts); a null array means "not wanted".
typedef struct HistogramRecord {
  int32_t size;   // not read
  int32_t total;  // number of pixels counted
  int32_t count;  // number of bins
  int32_t* red;
  int32_t* green;
  int32_t* blue;
  int32_t* luminance;
} HistogramRecord;
#endif

// Histogram of palette indices: counts has `count` entries (at least 2^bitcount).
typedef struct IndexHistogramRecord {
  int32_t size;   // not read
  int32_t total;  // written: pixels counted
  int32_t count;  // entries of counts
  int32_t* counts;
} IndexHistogramRecord;

// One statistic for the three channels and the grey level.
typedef struct MomentRecord {
  int32_t size;  // not read (callers set 40)
  int32_t kind;  // not read (callers set 3)
  double red;
  double green;
  double blue;
  double grey;
} MomentRecord;
static_assert(sizeof(MomentRecord) == 40, "MomentRecord is 40 bytes");

#define MINMAX_RED 1
#define MINMAX_GREEN 2
#define MINMAX_BLUE 4
#define MINMAX_LUMINANCE 8

// Per-channel extreme; only the low byte of `channels` is read.
typedef struct MinMaxRecord {
  int32_t channels;
  uint8_t red;
  uint8_t green;
  uint8_t blue;
  uint8_t luminance;
} MinMaxRecord;
static_assert(sizeof(MinMaxRecord) == 8, "MinMaxRecord is 8 bytes");

PF_BEGIN_DECLS
// 256 bins per wanted channel of a 1-, 4-, 8-, 24- or 32-bit image; the bins are cleared
// first (also when the image is then refused). `count` must be 256.
int DIB_Histogram(const BITMAPINFOHEADER* header, const BYTE* bits, HistogramRecord* record);
// Running sums of a histogram: of the image when header and bits are given (length 256),
// else of `source` (length source->count). The arrays of `cumulative` must hold at least
// that many entries (its `count` is checked).
int DIB_CumulaHisto(const BITMAPINFOHEADER* header, const BYTE* bits, const HistogramRecord* source,
                    HistogramRecord* cumulative);
// Adds the index of every pixel of a 1-, 4- or 8-bit image to counts (not cleared first).
int DIB_IndexHisto(const BITMAPINFOHEADER* header, const BYTE* bits, IndexHistogramRecord* record);
// Mean, mean absolute deviation, standard deviation, variance, skewness and kurtosis; each
// record may be null (not all six).
int DIB_Moment(HWND context, const BITMAPINFOHEADER* header, const BYTE* bits, MomentRecord* mean,
               MomentRecord* meanDeviation, MomentRecord* standardDeviation, MomentRecord* variance,
               MomentRecord* skewness, MomentRecord* kurtosis);
// Per-channel minimums and maximums of a 1-, 4-, 8- or 24-bit image.
int DIB_MinMax(HWND context, const BITMAPINFOHEADER* header, const BYTE* bits,
               MinMaxRecord* minimum, MinMaxRecord* maximum);
PF_END_DECLS
