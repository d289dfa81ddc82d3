// The geometry library: zoom by nearest neighbour, bilinear, cubic-convolution, four-point
// cubic-polynomial and maximum interpolation, zoom out by block averages, filtered
// resampling with named filters, zoom while reading into an image or onto a device context,
// rotation, mirrors, cutting out and pasting, and the progress protocol (IPD_Progress) of the
// image libraries.
//
// Images are DIBs given as a header pointer and a bits pointer, the source before the
// destination. The zoom functions take bottom-up images only (positive heights); the colour
// table of a 1-, 4- or 8-bit source is read 40 bytes past the start of its header.
#pragma once

#include <windows.h>

#include "pixutil.h"

// The registered progress message of the image libraries. wParam: the kind of work
// (PROGRESS_OP_*); lParam: the total number of steps in the high word and the steps done in
// the low word. A non-zero answer asks a zoom function of this library to stop.
#define IPD_PROGRESS_NAME "IPD_Progress"
#define PROGRESS_OP_READ 1
#define PROGRESS_OP_WRITE 2
#define PROGRESS_OP_EMBED 13
#define PROGRESS_OP_GEOMETRY 100

// Methods of DIB_Zoom; every value not listed here is nearest neighbour.
#define ZOOMMETHOD_NEAREST 0
#define ZOOMMETHOD_BILINEAR 1
#define ZOOMMETHOD_CUBIC 2
#define ZOOMMETHOD_MAXIMUM 3
#define ZOOMMETHOD_CUBICPOLY 5

// Indices of the resampling filter table.
#define ZOOMFILTER_POINT 0
#define ZOOMFILTER_BOX 1
#define ZOOMFILTER_TRIANGLE 2
#define ZOOMFILTER_QUADRATIC 3
#define ZOOMFILTER_CUBIC 4
#define ZOOMFILTER_CATROM 5
#define ZOOMFILTER_MITCHELL 6
#define ZOOMFILTER_GAUSSIAN 7
#define ZOOMFILTER_SINC 8
#define ZOOMFILTER_BESSEL 9
#define ZOOMFILTER_HANNING 10
#define ZOOMFILTER_HAMMING 11
#define ZOOMFILTER_BLACKMAN 12
#define ZOOMFILTER_KAISER 13
#define ZOOMFILTER_COUNT 14

// Modes of DIB_ZoomFilter: triangle, or Mitchell under a Blackman window (every other value).
#define ZOOMFILTER_MODE_MITCHELL 0
#define ZOOMFILTER_MODE_TRIANGLE 1

// Largest source or destination side that the filtered resampler takes (its weight tables
// hold 16-bit indices).
#define ZOOMFILTER_MAXSIDE 32767

// Values of the `order` field of ZoomFilterOptions.
#define ZOOMFILTER_ORDER_AUTO 0
#define ZOOMFILTER_ORDER_XFIRST 1
#define ZOOMFILTER_ORDER_YFIRST 2

// Modes of DIB_ZoomOut: the block average (every value but ZOOMOUT_MAXIMUM), or the block
// maximum (24-bit sources only; palette sources are averaged).
#define ZOOMOUT_AVERAGE 0
#define ZOOMOUT_MAXIMUM 2

// Zoom while reading (DIB_ZoomRead, DIB_ZoomReadDC).
// Request flags: ZOOMREAD_EXACTSIZE takes width and height as the output size; otherwise the
// source is fitted into them by DIB_GetZoomSize with these flags (its flag 1 keeps a source
// that already fits).
#define ZOOMREAD_EXACTSIZE 2
// Modes: box averaging, the filtered resampler, or (any other value) resampling.
#define ZOOMREAD_FAST 1
#define ZOOMREAD_FILTERED 2
// Smooth: "triangle" when filtered, bilinear when resampling; any other value: "mitchell"
// under a "blackman" window, nearest neighbour.
#define ZOOMREAD_SMOOTH 1

// A colour 0x00RRGGBB (blue in the low byte): the background of rotations, the fill colour
// of DIB_Separate.
typedef DWORD RotationBackground;

PF_BEGIN_DECLS

// One reconstruction filter or window of the resampling filter table.
typedef double (*DspFilterFunction)(double x, void* clientData);
typedef struct DspFilter {
  const char* name;                // the filter's name
  DspFilterFunction function;      // value at distance x from the centre
  double support;                  // radius beyond which the function is zero
  double blur;                     // widening factor (1.0 in every table entry)
  BYTE windowme;                   // 1: multiply by a window before use
  BYTE cardinal;                   // 1: 1 at 0 and 0 at every other integer
  BYTE unitrange;                  // 1: stays within 0 to 1
  void (*init)(void* clientData);  // made the client data (mitchell, kaiser); not called again
  void* clientData;                // handed to the function on every call
} DspFilter;

// Client data of the Mitchell entry and of the Kaiser window.
typedef struct MitchellCoeffs {
  double p0, p2, p3, q0, q1, q2, q3;
} MitchellCoeffs;
typedef struct KaiserParams {
  double a;
  double i0a;  // 1 / I0(a)
} KaiserParams;
// Client data of a windowed filter: the filter and the window it is multiplied by.
typedef struct DspFilterPair {
  const DspFilter* filter;
  const DspFilter* window;
} DspFilterPair;

// Options of DIB_ZoomFilterEx.
typedef struct ZoomFilterOptions {
  INT square;           // non-zero: keep the aspect ratio
  INT integerScale;     // non-zero: round enlargements down to whole factors
  const char* xFilter;  // horizontal filter name; null: "triangle"
  const char* yFilter;  // vertical filter name; null: the horizontal one
  INT supportsGiven;    // non-zero: xSupport and ySupport are read
  double xSupport;      // replaces the horizontal filter's support when >= 0
  double ySupport;      // replaces the vertical one when >= 0 (negative: xSupport, if used)
  INT blursGiven;       // non-zero: xBlur and yBlur are read
  double xBlur;
  double yBlur;
  const char* xWindow;  // horizontal window name; null: none unless the filter asks for one
  const char* yWindow;  // vertical window name; null: the horizontal one
  INT order;            // ZOOMFILTER_ORDER_XFIRST, _YFIRST, anything else: cheaper one
  INT noCoerce;         // non-zero: never simplify an axis to point sampling
  INT noTrim;           // non-zero: keep zero weights at the ends of horizontal tables
} ZoomFilterOptions;

// The exported default parameter set (kqImgGetZoomFilterParam): ZoomFilterOptions with the
// names held in the record.
typedef struct ZoomFilterParam {
  INT square;
  INT integerScale;
  char xFilter[MAX_PATH];
  char yFilter[MAX_PATH];
  INT supportsGiven;
  double xSupport;
  double ySupport;
  INT blursGiven;
  double xBlur;
  double yBlur;
  char xWindow[MAX_PATH];
  char yWindow[MAX_PATH];
  INT order;
  INT noCoerce;
  INT noTrim;
} ZoomFilterParam;

// Zoom dispatcher: the destination, allocated by the caller, gives the size and depth.
// 1 done, 0 failed (reason in DIB_GetLastError: DIBERR_NONE, DIBERR_RESOURCE,
// DIBERR_CANCELLED). Progress goes to hwnd (may be null) as IPD_Progress.
int DIB_Zoom(HWND hwnd, const BITMAPINFOHEADER* srcHeader, const BYTE* srcBits, int method,
             const BITMAPINFOHEADER* dstHeader, BYTE* dstBits);
// Kernels: source 1, 4, 8 or 24 bits, destination 24 bits.
int kqImgZoom_NN(HWND hwnd, const BITMAPINFOHEADER* srcHeader, const BYTE* srcBits,
                 const BITMAPINFOHEADER* dstHeader, BYTE* dstBits);
int kqImgZoom_BL(HWND hwnd, const BITMAPINFOHEADER* srcHeader, const BYTE* srcBits,
                 const BITMAPINFOHEADER* dstHeader, BYTE* dstBits);
int kqImgZoom_CC2(HWND hwnd, const BITMAPINFOHEADER* srcHeader, const BYTE* srcBits,
                  const BITMAPINFOHEADER* dstHeader, BYTE* dstBits);
int kqImgZoom_CC(HWND hwnd, const BITMAPINFOHEADER* srcHeader, const BYTE* srcBits,
                 const BITMAPINFOHEADER* dstHeader, BYTE* dstBits);
int kqImgZoom_CU(HWND hwnd, const BITMAPINFOHEADER* srcHeader, const BYTE* srcBits,
                 const BITMAPINFOHEADER* dstHeader, BYTE* dstBits);

// Filtered resampling of a 1-, 4-, 8- or 24-bit source into a 24-bit destination, neither
// with a side above 32767 pixels; no progress messages, no last error. 1 done, 0 failed
// (also for a filter or window name that is not in the table).
int DIB_ZoomFilter(HWND hwnd, int mode, const BITMAPINFOHEADER* srcHeader, const BYTE* srcBits,
                   const BITMAPINFOHEADER* dstHeader, BYTE* dstBits);
int DIB_ZoomFilterEx(HWND hwnd, const ZoomFilterOptions* options, const BITMAPINFOHEADER* srcHeader,
                     const BYTE* srcBits, const BITMAPINFOHEADER* dstHeader, BYTE* dstBits);
// Fills the default parameter set; 0 for a null record.
int kqImgGetZoomFilterParam(ZoomFilterParam* param);

// Zoom out by block averages (or block maxima) into the caller's 24-bit bottom-up bits of
// dstWidth x dstHeight, neither larger than the source; no progress, no last error.
// 1 done, 0 refused or failed.
int DIB_ZoomOut(HWND hwnd, const BITMAPINFOHEADER* srcHeader, const BYTE* srcBits, int mode,
                int unused, int dstWidth, int dstHeight, BYTE* dstBits);

// The request of zoom while reading, filled by the caller.
typedef struct ZoomReadRequest {
  INT width;  // output width (ZOOMREAD_EXACTSIZE), else the width of the box to fit into
  INT height;
  UINT flags;  // ZOOMREAD_EXACTSIZE; the whole value also goes to DIB_GetZoomSize
  INT mode;    // ZOOMREAD_FAST, ZOOMREAD_FILTERED, anything else: resample
  INT smooth;  // ZOOMREAD_SMOOTH or not
  ZoomFilterOptions* filterOptions;  // used inside a ZOOMREAD_FILTERED call only; leave null
  INT* sizeOut;  // null, or two INTs that receive the source width and height on success
  INT x;         // device position of the drawn picture's left edge (DIB_ZoomReadDC)
  INT y;         // device position of its top row (DIB_ZoomReadDC)
} ZoomReadRequest;

// A row source with the arguments and results of BUF_ReadProcDIB: (window or null, request
// code READPROC_*, the caller's user data, request record). Its user data is the pointer
// given to DIB_ZoomRead / DIB_ZoomReadDC.
typedef int (*ZoomReadProc)(HWND hwnd, int code, ReadProcSource* userData,
                            ReadProcRequest* request);

// Zooms a picture delivered row by row into a 24-bit image. *header and *bits both null:
// the image is made (DIB_Alloc) and handed over on success; both set: the caller's 24-bit
// image of the output size is written. Result: the bit count the row source reported (above
// 0) on success; otherwise 0 or a negative DIBERR_* value, also stored as the last error
// (DIBERR_CANCELLED is stored and 0 returned).
int DIB_ZoomRead(HWND hwnd, ZoomReadRequest* request, ZoomReadProc readProc,
                 ReadProcSource* userData, BITMAPINFOHEADER** header, BYTE** bits);
// The same, drawn onto a device context one row at a time (dithered to black and white on a
// device of one bit per pixel), at (request->x, request->y).
int DIB_ZoomReadDC(HWND hwnd, HDC hdc, ZoomReadRequest* request, ZoomReadProc readProc,
                   ReadProcSource* userData);

// Rotation by `angle` radians (counter-clockwise as displayed) into a new image (DIB_Alloc,
// freed with DIB_Free) large enough for the whole turned picture; uncovered pixels get the
// background. Sources of 1, 4, 8 or 24 bits. kqImgRotate: nearest, positions truncated;
// kqImgRotate2: nearest, positions rounded; kqImgRotate3: bilinear, 24-bit result.
// 1 with both out pointers set; 0 with both null.
int kqImgRotate(HWND hwnd, double angle, RotationBackground background,
                const BITMAPINFOHEADER* srcHeader, const BYTE* srcBits,
                BITMAPINFOHEADER** dstHeader, BYTE** dstBits);
int kqImgRotate2(HWND hwnd, double angle, RotationBackground background,
                 const BITMAPINFOHEADER* srcHeader, const BYTE* srcBits,
                 BITMAPINFOHEADER** dstHeader, BYTE** dstBits);
int kqImgRotate3(HWND hwnd, double angle, RotationBackground background,
                 const BITMAPINFOHEADER* srcHeader, const BYTE* srcBits,
                 BITMAPINFOHEADER** dstHeader, BYTE** dstBits);

// Mirrors into a new image: left to right (kqImgMirror1), top to bottom (kqImgMirror2).
// Sources of 1, 4, 8 or 24 bits; 1 with both out pointers set, 0 with both null.
int kqImgMirror1(HWND hwnd, const BITMAPINFOHEADER* srcHeader, const BYTE* srcBits,
                 BITMAPINFOHEADER** dstHeader, BYTE** dstBits);
int kqImgMirror2(HWND hwnd, const BITMAPINFOHEADER* srcHeader, const BYTE* srcBits,
                 BITMAPINFOHEADER** dstHeader, BYTE** dstBits);
// Cuts the destination's size out of the source from memory position (x, y), converting to
// the destination's depth (not below the source's); what lies outside the source gets the
// colour. The destination's colour table becomes the source's. 1 done, 0 refused.
int DIB_Separate(HWND hwnd, int x, int y, RotationBackground colour,
                 const BITMAPINFOHEADER* srcHeader, const BYTE* srcBits,
                 BITMAPINFOHEADER* dstHeader, BYTE* dstBits);
// Pastes the whole source into the destination at memory position (x, y), converting to the
// destination's depth (not below the source's) and dropping what falls outside.
// 1 done, 0 refused.
int DIB_Combine(HWND hwnd, int x, int y, const BITMAPINFOHEADER* srcHeader, const BYTE* srcBits,
                BITMAPINFOHEADER* dstHeader, BYTE* dstBits);

// The resampling filter table. It is built on first use in every process; Create and
// Destroy only count their calls (Create returns 1 once the table exists).
int DIB_CreateDspFilter(void);
void DIB_DestroyDspFilter(void);
// The entry of that exact (case-sensitive) name, or null.
const DspFilter* FindDspFilter(const char* name);
// A copy of `filter` multiplied by the named window (stretched over the filter's support),
// named "<filter>*<window>"; null for an unknown window or when memory runs out. Free it
// with FreeWindowedDspFilter.
DspFilter* CreateWindowedDspFilter(const DspFilter* filter, const char* windowName);
void FreeWindowedDspFilter(DspFilter* filter);
// The modified Bessel function I0 by its power series.
double BesselI0(double x);

PF_END_DECLS
