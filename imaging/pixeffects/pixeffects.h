// Artistic effects on DIBs: emboss and metal colours, shade, spread, oil paint, transparency
// and blending, art frame and canvas, noise, and seven two-picture tests.
//
// The DIB_ dispatchers take whole pictures (a header and separate bits), a type and a
// parameter record (NULL gives every default), check them and call one kqImg worker; the
// workers can also be called directly. The emboss, shade, spread and oil-paint workers take
// row tables (entry 0 at the top picture row, see pixutil.h); the others address the rows of
// the bits themselves. Destinations are 24-bit pictures of the source's size that the caller
// allocates; every destination row gets 3 x width bytes (padding is not written). Palette
// pixels are read through the colour table; an index past the table (biClrUsed entries when
// it is set) reads black. Results: 1 done, 0 refused (nothing written) or memory lacking.
// The first argument is the caller's context, handed to kqAlloc and nothing else.
// Random effects seed the runtime generator (platform/crt.h) of the calling thread with the
// time in seconds at the start of every call: two calls in one second give the same noise.
#pragma once

#include <windows.h>

#include <stdint.h>

// ---- records --------------------------------------------------------------------------------

#define EMBOSS_DIRECTIONAL 0
#define EMBOSS_LIGHT 1
#define EMBOSS_NAMEDCOLOR 2
#define EMBOSS_GOLD 3
#define EMBOSS_SILVER 4
#define EMBOSS_COPPER 5

typedef struct EmbossParam {  // EMBOSS_DIRECTIONAL (defaults 3, 1, 0, 1)
  int32_t direction;          // 0..7, any other value 3
  int32_t gain;
  int32_t absolute;   // non-zero: |v|
  int32_t luminance;  // non-zero: one value from the luminance (24-bit sources)
} EmbossParam;

typedef struct LightEmbossParam {  // EMBOSS_LIGHT
  double azimuth;                  // radians, default 3 pi / 4
  double elevation;                // radians, default pi / 6
  int32_t depth;                   // default 3; 0 or less is 3
  const BYTE* colour;              // blue, green, red, or NULL
  BYTE* texture;  // bits of a 24-bit picture of the source's size, or NULL (dropped with a colour)
} LightEmbossParam;

typedef struct NamedColorParam {  // EMBOSS_NAMEDCOLOR
  const char* name;               // a MetalColorTable name; other names and NULL: "gold4"
} NamedColorParam;

// One named metal colour: its name, a text form (not read) and its colour.
typedef struct MetalColor {
  const char* name;
  const char* text;
  RGBQUAD colour;
} MetalColor;

typedef struct ShadeParam {  // defaults 3 pi / 4, pi / 6, 3 (0 or less is 3)
  double azimuth;
  double elevation;
  int32_t depth;
} ShadeParam;

typedef struct SpreadParam {  // default 2; outside 1..999 is 2
  int32_t amount;
} SpreadParam;

typedef struct OilPaintParam {  // default 3; 0 or above 50 as unsigned is 3
  int32_t radius;
} OilPaintParam;

#define ARTFRAME_MASK 0
#define ARTFRAME_BLEND 1
typedef struct ArtFrameParam {
  RGBQUAD colour;
} ArtFrameParam;

#define CANVAS_NORMAL 0
#define CANVAS_MIRROR 1
#define CANVAS_TRANSPOSE 2
#define CANVAS_TRANSPOSE_MIRROR 3
typedef struct CanvasParam {  // strength 1..50, else 4; callers may append fields
  int32_t strength;
} CanvasParam;

#define TRANSPARENT_COLOR 0
#define TRANSPARENT_WEIGHTS 1
#define TRANSPARENT_MASK 2
#define TRANSPARENT_IMAGEMASK 3
#define TRANSPARENT_LUMINANCE 4
typedef struct TransparentParam {
  double percentage;  // of the source, 0..100 (other values mix half and half)
  RGBQUAD colour;
} TransparentParam;
typedef struct TransparentWeightsParam {
  RGBQUAD weights;  // blue, green, red bytes: weights / 255
  RGBQUAD colour;
} TransparentWeightsParam;
typedef struct TransparentMaskParam {
  const BYTE* mask;  // bits of an 8-bit mask of the source's size, or NULL
  RGBQUAD colour;
} TransparentMaskParam;
typedef struct TransparentImageParam {
  const BITMAPINFOHEADER* maskHeader;
  const BYTE* maskBits;
  RGBQUAD colour;
} TransparentImageParam;
typedef struct TransparentLumaParam {
  BYTE unused[4];
  RGBQUAD colour;
} TransparentLumaParam;

// The overlay's place in the source: columns from the left, stored rows from the bottom.
typedef struct BlendOffset {
  int32_t x;
  int32_t y;
} BlendOffset;

#define BLEND_ADD 0
#define BLEND_SUBTRACT 1
#define BLEND_MULTIPLY 2
#define BLEND_DIVIDE 3

#define NOISE_UNIFORM 0
#define NOISE_GAUSSIAN 1
#define NOISE_MULTGAUSSIAN 2
#define NOISE_IMPULSE 3
#define NOISE_LAPLACIAN 4
#define NOISE_POISSON 5
// The record of DIB_AddNoise types 6-11: the first value and, at byte 8, the second (a double,
// or the gamma order as a 32-bit integer).
typedef struct NoiseParam {
  double first;
  union {
    double value;
    int32_t order;
  } second;
} NoiseParam;

PF_BEGIN_DECLS

// ---- dispatchers ----------------------------------------------------------------------------
// DIB_Emboss, DIB_Shade, DIB_Spread, DIB_ArtPaint and DIB_ArtFrame refuse a NULL source
// header, a depth other than 1, 4, 8 or 24, a width or height below 1, and NULL bits.
int DIB_Emboss(HWND context, int type, const void* record, const BITMAPINFOHEADER* header,
               const BYTE* bits, BYTE* dstBits);
int DIB_Shade(HWND context, int type, const ShadeParam* record, const BITMAPINFOHEADER* header,
              const BYTE* bits, BYTE* dstBits);
int DIB_Spread(HWND context, int type, const SpreadParam* record, const BITMAPINFOHEADER* header,
               const BYTE* bits, BYTE* dstBits);
int DIB_ArtPaint(HWND context, int type, const OilPaintParam* record,
                 const BITMAPINFOHEADER* header, const BYTE* bits, BYTE* dstBits);
// ARTFRAME_BLEND lays the frame mask unscaled at the lower left (the rest takes the colour,
// magenta by default); any other type scales it to the picture and writes the colour (black
// by default) outside the stroke. The result is the blend's.
int DIB_ArtFrame(HWND context, int type, const ArtFrameParam* record,
                 const BITMAPINFOHEADER* header, const BYTE* bits, BYTE* dstBits);
// Adds the canvas tile (anchored at the top left) times strength / 4 to every channel;
// the destination header must be 24 bits of the source's size.
int DIB_Canvas(HWND context, int orientation, const CanvasParam* record,
               const BITMAPINFOHEADER* header, const BYTE* bits, const BITMAPINFOHEADER* dstHeader,
               BYTE* dstBits);
// Types 6-11: gamma, Gaussian, negative exponential, Rayleigh, speckle, uniform with a
// NoiseParam; every other type is the NOISE_ type of kqImgAddNoise.
int DIB_AddNoise(HWND context, int type, const NoiseParam* record, const BITMAPINFOHEADER* header,
                 const BYTE* bits, BYTE* dstBits);
// TRANSPARENT_ types with their records (above).
int DIB_Transparent(HWND context, int type, const void* record, const BITMAPINFOHEADER* header,
                    const BYTE* bits, BYTE* dstBits);

// ---- emboss and metal colours (row tables; 24-bit sources unless said) ---------------------
// gain x (P - Q) + 128 per channel for the two neighbours of the direction; palette sources
// are read through their table (each channel on its own). Always 1.
int kqImgEmboss(HWND context, int direction, int gain, int absolute, int luminance,
                const BITMAPINFOHEADER* header, BYTE** src, BYTE** dst);
// Relief lit from azimuth and elevation (non-finite angles take the defaults, a depth below 1
// is 3), tinted by the colour (blue, green, red) or else by the texture rows.
int kqImgEmboss2(HWND context, double azimuth, double elevation, int depth, const BYTE* colour,
                 const BITMAPINFOHEADER* header, BYTE** src, BYTE** texture, BYTE** dst);
// Relief through a 256-entry ramp around the colour (blue, green, red).
int kqImgColorEmboss(HWND context, const BYTE* colour, const BITMAPINFOHEADER* header, BYTE** src,
                     BYTE** dst);
// Silver ramp, then the luminance stretch of the filter library (its result is this one's).
int kqImgEmbossSilver(HWND context, const BITMAPINFOHEADER* header, BYTE** src, BYTE** dst);
int kqImgEmbossSilver2(HWND context, const BITMAPINFOHEADER* header, BYTE** src, BYTE** dst);
int kqImgEmbossCopper(HWND context, const BITMAPINFOHEADER* header, BYTE** src, BYTE** dst);
// The entry of the five metal colours ("gold1" ... "gold4", "silver") named exactly so.
const MetalColor* FindNamedColor(const char* name);

// ---- shade, spread and oil paint (row tables, 24-bit sources) ------------------------------
int kqImgShade(HWND context, double azimuth, double elevation, int depth,
               const BITMAPINFOHEADER* header, BYTE** src, BYTE** dst);
// Every pixel from a random offset (rand() AND (amount + 1)) - (amount + 1) / 2 each way.
int kqImgSpread(HWND context, int amount, const BITMAPINFOHEADER* srcHeader, BYTE** src,
                const BITMAPINFOHEADER* dstHeader, BYTE** dst);
// Every pixel whose diamond of radius r lies inside becomes the first pixel of the diamond's
// most frequent luminance; the others are copied.
int kqImgOilPaint(HWND context, UINT radius, const BITMAPINFOHEADER* header, BYTE** src,
                  BYTE** dst);

// ---- transparency and blending (bits; sources of 1, 4, 8 or 24 bits) -----------------------
// Colours are RGBQUADs (the blend workers: three bytes blue, green, red); NULL is black.
int kqImgTransparent(HWND context, const double* percentage, const RGBQUAD* colour,
                     const BITMAPINFOHEADER* header, const BYTE* bits, BYTE* dstBits);
int kqImgTransparent2(HWND context, const BYTE* weights, const RGBQUAD* colour,
                      const BITMAPINFOHEADER* header, const BYTE* bits, BYTE* dstBits);
// The mask: bits of an 8-bit picture of the source's size (its table is not read).
int kqImgTransparent3(HWND context, const BYTE* mask, const RGBQUAD* colour,
                      const BITMAPINFOHEADER* header, const BYTE* bits, BYTE* dstBits);
int kqImgTransparent4(HWND context, const BITMAPINFOHEADER* maskHeader, const BYTE* maskBits,
                      const RGBQUAD* colour, const BITMAPINFOHEADER* header, const BYTE* bits,
                      BYTE* dstBits);
int kqImgTransparent5(HWND context, const RGBQUAD* colour, const BITMAPINFOHEADER* header,
                      const BYTE* bits, BYTE* dstBits);
int kqImgTranslucence(HWND context, const RGBQUAD* colour, const BITMAPINFOHEADER* header,
                      const BYTE* bits, BYTE* dstBits);
int kqImgAlphaBlend(HWND context, const double* percentage, const BYTE* colour,
                    const BlendOffset* offset, const BITMAPINFOHEADER* header, const BYTE* bits,
                    const BITMAPINFOHEADER* overlayHeader, const BYTE* overlayBits, BYTE* dstBits);
int kqImgAlphaBlend2(HWND context, int mode, const BYTE* colour, const BlendOffset* offset,
                     const BITMAPINFOHEADER* header, const BYTE* bits,
                     const BITMAPINFOHEADER* overlayHeader, const BYTE* overlayBits, BYTE* dstBits);
// An empty 8-bit grey picture (freed with DIB_Free): 1, or -1 with DIBERR_NOMEMORY.
int kqImgCreateAlpha(HWND context, int width, int height, BITMAPINFOHEADER** header, BYTE** bits);
// Each channel times mask / 255. A given mask header must be 8 bits of the source's size and a
// given destination header 24 bits of it; refusals set DIBERR_INVALIDPARAM.
int kqImgMasking(HWND context, const BITMAPINFOHEADER* maskHeader, const BYTE* maskBits,
                 const BITMAPINFOHEADER* header, const BYTE* bits,
                 const BITMAPINFOHEADER* dstHeader, BYTE* dstBits);

// ---- noise (bits; sources of 1, 4, 8 or 24 bits; the destination may be a 24-bit source) ---
int kqImgAddNoise(HWND context, int type, const BITMAPINFOHEADER* header, const BYTE* bits,
                  BYTE* dstBits);
// The noisy value of the channel value in the low byte (draws from the thread's generator).
int kqImgGenerateNoise(int value, int type);
int kqImgAddGammaNoise(HWND context, const double* variance, const int32_t* order,
                       const BITMAPINFOHEADER* header, const BYTE* bits, BYTE* dstBits);
int kqImgAddGaussianNoise(HWND context, const double* variance, const double* mean,
                          const BITMAPINFOHEADER* header, const BYTE* bits, BYTE* dstBits);
int kqImgAddNegExpNoise(HWND context, const double* variance, const BITMAPINFOHEADER* header,
                        const BYTE* bits, BYTE* dstBits);
int kqImgAddRayleighNoise(HWND context, const double* variance, const BITMAPINFOHEADER* header,
                          const BYTE* bits, BYTE* dstBits);
int kqImgAddSpeckleNoise(HWND context, const double* salt, const double* pepper,
                         const BITMAPINFOHEADER* header, const BYTE* bits, BYTE* dstBits);
int kqImgAddUniformNoise(HWND context, const double* variance, const double* mean,
                         const BITMAPINFOHEADER* header, const BYTE* bits, BYTE* dstBits);

// ---- two-picture tests: 24-bit pictures of equal size, black-and-white output ---------------
int DIB_Test1(HWND context, int unused, const BITMAPINFOHEADER* h1, const BYTE* b1,
              const BITMAPINFOHEADER* h2, const BYTE* b2, const BITMAPINFOHEADER* outHeader,
              BYTE* outBits);
int DIB_Test2(HWND context, const BITMAPINFOHEADER* h1, const BYTE* b1, const BITMAPINFOHEADER* h2,
              const BYTE* b2, const BITMAPINFOHEADER* outHeader, BYTE* outBits);
int DIB_Test3(HWND context, const BITMAPINFOHEADER* h1, const BYTE* b1, const BITMAPINFOHEADER* h2,
              const BYTE* b2, const BITMAPINFOHEADER* outHeader, BYTE* outBits);
int DIB_Test4(HWND context, const BITMAPINFOHEADER* h1, const BYTE* b1, const BITMAPINFOHEADER* h2,
              const BYTE* b2, const BITMAPINFOHEADER* outHeader, BYTE* outBits);
// Halves the source (at least twice the output each way) by 2 x 2 averages.
int DIB_Test5(HWND context, const BITMAPINFOHEADER* header, const BYTE* bits,
              const BITMAPINFOHEADER* outHeader, BYTE* outBits);
int DIB_Test6(HWND context, int unused, const BITMAPINFOHEADER* h1, const BYTE* b1,
              const BITMAPINFOHEADER* h2, const BYTE* b2, const BITMAPINFOHEADER* outHeader,
              BYTE* outBits);
int DIB_Test7(HWND context, const BITMAPINFOHEADER* h1, const BYTE* b1, const BITMAPINFOHEADER* h2,
              const BYTE* b2, const BITMAPINFOHEADER* outHeader, BYTE* outBits);

PF_END_DECLS
