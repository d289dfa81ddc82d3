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
int DIB_CreateYCbCrLut(void);     // 1 when the tables exist, 0 when they cannot be built
void DIB_DestroyYCbCrLut(void);   // counts down only: the tables stay valid
const YCbCrLut* DIB_GetYCbCrLut(void);  // never null; built on first use
int DIB_CreateYIQLut(void);
void DIB_DestroyYIQLut(void);
const YIQLut* DIB_GetYIQLut(void);
PF_END_DECLS
