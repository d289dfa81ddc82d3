// Process-wide colour-space look-up tables: full-range YCbCr (16.16 fixed point) and YIQ
// (14 fractional bits). The luminance of the whole suite is
//   Y = (F[R] + F[256 + G] + F[512 + B]) >> 16   with F = DIB_GetYCbCrLut()->rgbToYcc.
// The tables are built on first use by any of the functions below and then stay for the life
// of the process; the create and destroy functions keep their interface (the operations
// front end calls them at attach and detach) but only count.
#pragma once

#include <windows.h>

#include <stdint.h>

typedef struct YCbCrLut {
  int32_t* rgbToYcc;  // 2048 entries: eight columns of 256 (Y, Cb, Cr shares of R, G, B)
  int32_t* crToR;     // 256
  int32_t* cbToB;     // 256
  int32_t* crToG;     // 256, unshifted
  int32_t* cbToG;     // 256, unshifted, with the half unit
  BYTE* rangeLimit;   // 256 bytes into a 1408-byte clamp table
} YCbCrLut;

typedef struct YIQLut {
  int32_t* rTable;  // 768: contributions of R to Y, I, Q
  int32_t* gTable;
  int32_t* bTable;
  int32_t* yTable;  // 768: contributions of Y to R, G, B
  int32_t* iTable;
  int32_t* qTable;
  BYTE* clamp;      // start of a 1024-byte clamp table (clamp[x + 256])
  int32_t yOffset;  // 0
  int32_t iOffset;  // 128 << 14
  int32_t qOffset;  // 128 << 14
} YIQLut;

PF_BEGIN_DECLS
int DIB_CreateYCbCrLut(void);           // 1 when the tables exist, 0 when they cannot be built
void DIB_DestroyYCbCrLut(void);         // counts down only: the tables stay valid
const YCbCrLut* DIB_GetYCbCrLut(void);  // never null; built on first use
int DIB_CreateYIQLut(void);
void DIB_DestroyYIQLut(void);
const YIQLut* DIB_GetYIQLut(void);
PF_END_DECLS

// =============================================================================================
// Colour conversions. Images are bottom-up with rows padded to 4 bytes and the colour table
// 40 bytes after the header start; top-down images (negative height) are refused. Results
// are 1 on success and 0 on refusal; no last error is set.
//
// Pixel layouts: RGB blue, green, red; YCbCr as written by DIB_RGBtoYCbCr Y, Cb, Cr; PhotoYCC
// Y, C1, C2 (bytes 0, 1, 2). Channel codes: 1 red, 2 green, 4 blue, 8 luminance.
// =============================================================================================

PF_BEGIN_DECLS
// Hexcone HSV: red, green, blue in 0..1 give hue 0 <= h < 360, saturation and value in 0..1.
int DIB_RGBtoHSVCore(double red, double green, double blue, double* hue, double* saturation,
                     double* value);
// Any finite hue (degrees); saturation and value in 0..1. A non-finite hue with a non-zero
// saturation is refused.
int DIB_HSVtoRGBCore(double hue, double saturation, double value, double* red, double* green,
                     double* blue);
// Luminance of a 4-, 8- or 24-bit image into an 8-bit (with a grey table of 256 entries) or
// 24-bit buffer of the same size; null destination bits convert in place for equal depths.
int DIB_RGBtoGRAY(const BITMAPINFOHEADER* header, const BYTE* bits, int dstBitCount,
                  RGBQUAD* dstTable, BYTE* dstBits);
int DIB_RGBtoYCbCr(const BITMAPINFOHEADER* header, const BYTE* bits, BYTE* dstBits);
int DIB_YCbCrtoRGB(int width, int height, const BYTE* srcBits, BYTE* dstBits);
// Photo CD PhotoYCC to RGB in place (24-bit images; other depths are left alone).
int DIB_TransfromRGB(HWND context, const BITMAPINFOHEADER* header, BYTE* bits);
int DIB_PseudoColor(HWND context, int channel, const BITMAPINFOHEADER* srcHeader,
                    const BYTE* srcBits, BITMAPINFOHEADER* dstHeader, BYTE* dstBits);
int DIB_GetChannelRGB(HWND context, int channel, int separate, const BITMAPINFOHEADER* srcHeader,
                      const BYTE* srcBits, const BITMAPINFOHEADER* dstHeader, BYTE* dstBits);
PF_END_DECLS
