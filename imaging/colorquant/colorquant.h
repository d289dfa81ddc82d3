// Colour reduction: fixed cube and VGA palettes, the nearest-colour search, VGA and colour-map
// services, the two-pass (median cut) and one-pass (colour cube) quantizers and the mapping of
// an image onto a caller's palette.
#pragma once

#include <windows.h>

#include <stdint.h>

// Cube palettes of DIB_CreateCubePalette.
#define CUBEPAL_224 0        // 7 x 8 x 4
#define CUBEPAL_256 1        // 8 x 8 x 4
#define CUBEPAL_256B 2       // the same palette as CUBEPAL_256
#define CUBEPAL_216 3        // 6 x 6 x 6
#define CUBEPAL_125 4        // 5 x 5 x 5
#define CUBEPAL_VGA16 5      // the 16 VGA colours
#define CUBEPAL_SYSTEM236 6  // 20 reserved system colours, then 6 x 6 x 6

// Modes of DIB_IsColorVGA.
#define VGACHECK_EXACT16 0  // (and any value other than 1 and 2)
#define VGACHECK_TABLE 1
#define VGACHECK_PIXELS 2

// Modes of the two-pass and the custom quantizer (any value other than 2 dithers).
#define QUANT2_FSDITHER 1
#define QUANT2_NODITHER 2

// Modes of the one-pass quantizer (any value other than 2 and 3 is Floyd-Steinberg).
#define QUANT1_FSDITHER 1
#define QUANT1_NODITHER 2
#define QUANT1_ORDERED 3

// The image record of the mapping routines: a palette matrix (3 x n, rows red, green, blue)
// for palette images and a table of row pointers, entry i being picture row i from the top.
typedef struct QuantImage {
  INT width;
  INT height;
  INT bitCount;
  BYTE** palette;
  BYTE** rows;
} QuantImage;

// The working state of the two-pass quantizer (and of the custom quantizer's mapping).
typedef struct TwoPassState {
  BYTE* rangeLimit;       // 256 bytes into rangeLimitBlock: clamps -256..1151 to 0..255
  BYTE* rangeLimitBlock;  // 1408 bytes
  INT desiredColors;      // 2..256
  int32_t*** histogram;   // [32][64][32]; in the second pass the inverse-colour-map cache
  INT clearHistogram;     // clear the histogram at the start of the next pass
  int32_t* errors;        // 3 x (width + 2) running errors of the dithered rows
  INT oddRow;             // direction of the next dithered row
  INT* errorLimit;        // points at the middle of errorLimitBlock (-255..255)
  INT* errorLimitBlock;   // 511 entries
  INT ditherMode;         // QUANT2_FSDITHER or QUANT2_NODITHER
  BYTE** colormap;        // 3 x 256 palette being built or given
  INT actualColors;       // number of colours chosen
  QuantImage* source;
  QuantImage* destination;
  BYTE usedFlags[256];  // set for every palette index written
} TwoPassState;

PF_BEGIN_DECLS
// Fixed palettes.
int DIB_CreateCubePalette(unsigned int type, RGBQUAD* table);

// Nearest colour, VGA palette and colour mapping.
int DIB_CalcNearestColor(int red, int green, int blue, int count, const RGBQUAD* palette);
int DIB_IsColorVGA(int mode, const BITMAPINFOHEADER* header, const BYTE* bits);
int DIB_VGAQuantizer(HWND hwnd, const BITMAPINFOHEADER* srcHeader, const BYTE* srcBits, int colors,
                     int mode, BITMAPINFOHEADER* dstHeader, BYTE* dstBits);
int DIB_ColorMapping(HWND hwnd, const BITMAPINFOHEADER* paletteHeader, BITMAPINFOHEADER* srcHeader,
                     BYTE* srcBits, BITMAPINFOHEADER* dstHeader, BYTE* dstBits);
int DIB_CreateWSColormap(HWND hwnd, int count, const int* colors, RGBQUAD** palette,
                         int** indexList);
int DIB_AddColorMapEntry(HWND hwnd, int color, int* count, RGBQUAD* map);

// Quantizers.
int DIB_TwoPassQuantizer(const BITMAPINFOHEADER* srcHeader, const BYTE* srcBits, int colors,
                         int mode, BITMAPINFOHEADER* dstHeader, BYTE* dstBits);
int DIB_OnePassQuantizer(const BITMAPINFOHEADER* srcHeader, const BYTE* srcBits, int colors,
                         int mode, BITMAPINFOHEADER* dstHeader, BYTE* dstBits);
int DIB_CustomQuantizer(const BITMAPINFOHEADER* srcHeader, const BYTE* srcBits, int colors,
                        int mode, BITMAPINFOHEADER* dstHeader, BYTE* dstBits);
PF_END_DECLS

// ---------------------------------------------------------------------------------------
// Quantizers that learn their palette from the picture: NeuQuant (a self-organising
// network trained on a sample of the pixels) and the colour octree. Both map without
// dithering and return the number of palette entries made (0 when refused or failed); every
// index they write is below that number. Sources of 1, 4, 8 or 24 bits; destinations of 4,
// 8 or 24 bits at least as large as the source. The fifth argument is not used.
PF_BEGIN_DECLS
int DIB_NeuQuantizer(const BITMAPINFOHEADER* srcHeader, const BYTE* srcBits, int colors,
                     int sampling, int reserved, BITMAPINFOHEADER* dstHeader, BYTE* dstBits);
int DIB_OctreeQuantizer(const BITMAPINFOHEADER* srcHeader, const BYTE* srcBits, int colors,
                        int depth, int reserved, BITMAPINFOHEADER* dstHeader, BYTE* dstBits);
PF_END_DECLS
