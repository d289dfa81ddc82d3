// Black-and-white reduction: ordered dithering against 4 x 4 matrices, error diffusion over a
// whole image (twelve-weight filter) or line by line (Floyd-Steinberg), and thresholding at a
// fixed level, with the P-tile and Otsu methods to find that level.
#pragma once

#include <windows.h>

#include <stdint.h>

#include "pixstats.h"  // HistogramRecord

// Steps of DIB_FSDitherProc.
#define FSDITHERPROC_BEGIN 0
#define FSDITHERPROC_LINE 1
#define FSDITHERPROC_END 2

// Comparison types of DIB_Threshold (any other value counts as THRESHOLD_GREATER).
#define THRESHOLD_GREATER 0
#define THRESHOLD_LESS 1
#define THRESHOLD_GREATEREQUAL 2
#define THRESHOLD_LESSEQUAL 3

// Channels of the threshold methods; 0 selects all four.
#define HISTCHANNEL_RED 0x1
#define HISTCHANNEL_GREEN 0x2
#define HISTCHANNEL_BLUE 0x4
#define HISTCHANNEL_LUMINANCE 0x8

// The state of one line-by-line dithering run, owned by the library from begin to end.
typedef struct FSDitherState {
  INT lastLine;        // -1 after the begin step
  INT entries;         // entries per error row: source width + 2 (entry 0 is column -1)
  int16_t* current;    // errors of the current line
  int16_t* next;       // errors of the next line
  const int32_t* lut;  // the luminance table (rgbToYcc)
  INT dstLineBytes;    // bytes of one destination line
} FSDitherState;

// Held by the caller of DIB_FSDitherProc for the life of one image.
typedef struct FSDitherContext {
  BITMAPINFOHEADER* srcHeader;  // one source line: its width, 24 bits
  BITMAPINFOHEADER* dstHeader;  // one destination line: 1 or 24 bits (1 bit: table follows)
  FSDitherState* state;         // written by the begin step, null after the end step
} FSDitherContext;

// One line call of DIB_FSDitherProc.
typedef struct FSDitherLine {
  INT line;  // increasing line number, or -1 for unnumbered lines
  const BYTE* src;
  BYTE* dst;
} FSDitherLine;

// Wanted fractions of DIB_PtileMethod in 16.16 fixed point (65536 = 1.0).
typedef struct ChannelFractions {
  int32_t reserved;
  int32_t red, green, blue, luminance;
} ChannelFractions;

// Levels found by the threshold methods.
typedef struct ChannelThresholds {
  int32_t reserved;
  int32_t red, green, blue, luminance;
} ChannelThresholds;

PF_BEGIN_DECLS
int DIB_OrderedDither(const BITMAPINFOHEADER* srcHeader, BYTE* srcBits, int grey, int type,
                      BITMAPINFOHEADER* dstHeader, BYTE* dstBits);
int DIB_FSDither(const BITMAPINFOHEADER* srcHeader, BYTE* srcBits, int grey,
                 BITMAPINFOHEADER* dstHeader, BYTE* dstBits);
int DIB_FSDitherProc(HWND hwnd, int mode, FSDitherContext* context, FSDitherLine* line);
int DIB_Threshold(const BITMAPINFOHEADER* srcHeader, BYTE* srcBits, int grey,
                  unsigned int threshold, int type, BITMAPINFOHEADER* dstHeader, BYTE* dstBits);
int DIB_PtileMethod(const BITMAPINFOHEADER* srcHeader, const BYTE* srcBits,
                    const HistogramRecord* histogram, const HistogramRecord* cumulative,
                    const ChannelFractions* fractions, int channels, ChannelThresholds* thresholds);
int DIB_OtsuMethod(const BITMAPINFOHEADER* srcHeader, const BYTE* srcBits,
                   const HistogramRecord* histogram, int channels, ChannelThresholds* thresholds);
PF_END_DECLS

// ---------------------------------------------------------------------------------------
// Error diffusion of a 24-bit picture into black and white, Floyd-Steinberg, into a 24-bit
// destination (white 255, 255, 255) or an 8-bit one (white index 1; entries 0 and 1 of its
// table become black and white). Scan modes below; any other value is ERRDIFF_RASTER. The
// destination has the source's width and height. Result 1 done, 0 refused, -1 out of
// memory; a result other than 1 is also stored as the image core's last error.
#define ERRDIFF_RASTER 0      // every row left to right
#define ERRDIFF_SERPENTINE 1  // rows alternately left to right and right to left

PF_BEGIN_DECLS
int kqImgErrorDiffusion_FS(HWND hwnd, int mode, const BITMAPINFOHEADER* srcHeader,
                           const BYTE* srcBits, BITMAPINFOHEADER* dstHeader, BYTE* dstBits);
PF_END_DECLS
