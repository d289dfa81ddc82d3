// The operations front end of the image libraries: colour counting, colour reduction and
// depth conversion, quarter turns and mirrors, the numbered effects, size rules, canvas
// resizing, the thumbnail pipeline, and the masked blit and index images. Results: 1 (or a
// count) on success, 0 when nothing was done or an argument is refused, -1 when memory fails;
// DIB_Convert alone answers a negative value for failure and a count of 0 or more on success.
#pragma once

#include <windows.h>

// Flag of DIB_GetZoomSize: a picture that already fits the box keeps its size.
#define ZOOMFIT_NOENLARGE 1

// Size modes of DIB_ZoomSize, DIB_ZoomRectGIF and DIB_Thumnail (every other value acts as BOX).
#define ZOOMSIZE_NATURAL 0
#define ZOOMSIZE_FIT 1
#define ZOOMSIZE_BOX 2

// Alignment bits of DIB_ResizeRectGIF and DIB_Resize (the centre bits win).
#define RESIZEALIGN_HCENTER 0x1
#define RESIZEALIGN_RIGHT 0x2
#define RESIZEALIGN_VCENTER 0x4
#define RESIZEALIGN_BOTTOM 0x8

// Zoom choice of DIB_Thumnail.
#define THUMBZOOM_AUTO 0
#define THUMBZOOM_MITCHELL 1
#define THUMBZOOM_TRIANGLE 2

// Operations of DIB_Operation; its rotation angle is in degrees, signed 16.16 fixed point.
#define DIBOP_ROTATE 0
#define DIBOP_MIRROR 1
#define MIRROR_LEFTRIGHT 0x1
#define MIRROR_TOPBOTTOM 0x2

// Colour-reduction methods of DIB_Quantizer and DIB_Convert.
#define QUANTIZE_CUBE_FS 1
#define QUANTIZE_CUBE 2
#define QUANTIZE_CUBE_ORDERED 3
#define QUANTIZE_OPTIMAL_FS 4
#define QUANTIZE_OPTIMAL 5
#define QUANTIZE_PALETTE_FS 6
#define QUANTIZE_PALETTE 7

// Effect codes of DIB_EffectFilter (the gaps do nothing).
#define EFFECT_GRAY 1
#define EFFECT_COLDBLACK 2
#define EFFECT_HOTBLACK 3
#define EFFECT_SEPIA 4
#define EFFECT_TONE_RED 5
#define EFFECT_TONE_GREEN 6
#define EFFECT_TONE_BLUE 7
#define EFFECT_TONE_CYAN 8
#define EFFECT_TONE_MAGENTA 9
#define EFFECT_TONE_YELLOW 10
#define EFFECT_EMBOSS 12
#define EFFECT_EMBOSS_GOLD 13
#define EFFECT_EMBOSS_SILVER 14
#define EFFECT_EMBOSS_COPPER 15
#define EFFECT_SOLARIZE 20
#define EFFECT_NEGATIVE 21
#define EFFECT_EARTH 22
#define EFFECT_CANVAS_FINE 25
#define EFFECT_CANVAS_COARSE 26

// The parameter block handed to the canvas effect: the scale follows the strength directly.
#pragma pack(push, 4)
typedef struct CanvasParams {
  INT strength;
  double scale;
} CanvasParams;
#pragma pack(pop)

PF_BEGIN_DECLS
// ---- Conversions -------------------------------------------------------------------------
// Distinct colours (24 bits; up to `maximum` kept in `colours`, sorted, with `counts`) or used
// palette indices (1, 4, 8 bits; `counts` per index). Above `maximum`: more colours than that.
// 0 for other depths (16 and 32 bits among them).
int DIB_CountColor(const BITMAPINFOHEADER* header, const BYTE* bits, int maximum, RGBQUAD* colours,
                   int* counts);
// Reduces a 1-, 4-, 8-, 24- or 32-bit picture into caller-allocated rows of depth 1, 4 or 8;
// `palette` (entries of 3 bytes for a core-header source, else 4; room for 2^depth) is read for
// QUANTIZE_PALETTE* and receives the produced colours. The quantizer's count, or 0.
int DIB_Quantizer(const BITMAPINFOHEADER* header, const BYTE* bits, int method, int colours,
                  int depth, void* palette, BYTE* outBits);
// Converts into the caller's destination of depth 1, 4, 8 or 24 (its header is rewritten from
// the source's); `used*` are DIB_CountColor's results on the source (0 and null when not
// counted). A count of 0 or more, negative on failure.
int DIB_Convert(const BITMAPINFOHEADER* header, const BYTE* bits, int method, int colours,
                int forceQuantize, int usedCount, const RGBQUAD* usedColours,
                const int* usedIndexCounts, BITMAPINFOHEADER* outHeader, BYTE* outBits);

// ---- Rotation and mirroring --------------------------------------------------------------
// A new picture (freed with DIB_Free) turned by a multiple of 90 degrees or mirrored: 1 made,
// 0 nothing to do, -1 refused or failed (outputs null unless 1).
int DIB_Operation(int operation, LONG parameter, const BITMAPINFOHEADER* header, const BYTE* bits,
                  BITMAPINFOHEADER** outHeader, BYTE** outBits);

// ---- Effects -----------------------------------------------------------------------------
// Applies effect `code` to the picture by reference. The pair is one DIB_Alloc made (freed with
// DIB_Free) and may be replaced: a picture of another depth is first replaced by a 24-bit copy
// (the old pair freed, the new one stored in *header and *bits), and stays so even when `code`
// is unknown or the effect then fails; the effects that make a new picture (emboss, canvas)
// free the old pair and store theirs. 1 applied; 0 otherwise (a failed conversion leaves the
// picture as it was).
int DIB_EffectFilter(int code, BITMAPINFOHEADER** header, BYTE** bits);

// ---- Sizes, frames, resizing and thumbnails ----------------------------------------------
// Fits a picture size into a box, keeping the aspect ratio. `size` holds the picture's width
// and height on entry and the fitted size on return. 0: a null pointer or a side that is not
// above 0 (nothing changed); 2: the size was left as it was on the fitted side (with
// ZOOMFIT_NOENLARGE: the picture already fits); 1: the size was changed.
int DIB_GetZoomSize(const SIZE* box, UINT flags, SIZE* size);
int DIB_ZoomSize(const BITMAPINFOHEADER* header, LONG angle, int mode, const SIZE* box, SIZE* size);
int DIB_ZoomRectGIF(LONG angle, int mode, const SIZE* box, SIZE* screen, RECT* frame);
int DIB_MirrorRectGIF(int mirror, const SIZE* screen, RECT* frame);
int DIB_ResizeRectGIF(const SIZE* newSize, int align, SIZE* oldSize, RECT* frame);
int DIB_Resize(const SIZE* newSize, int align, COLORREF fillColour, int fillIndex, int alpha,
               BITMAPINFOHEADER** header, BYTE** bits);
int DIB_ZoomAlphaChannel(const SIZE* size, int threshold, BITMAPINFOHEADER* maskHeader,
                         BYTE* maskBits, BITMAPINFOHEADER** outHeader, BYTE** outBits);
// The thumbnail pipeline. The picture is taken by reference: on every return the two pointers
// name the picture the caller frees next. d (1-8 or 24) on success, 0 or -1 on failure.
int DIB_Thumnail(LONG angle, int mode, const SIZE* box, int effect, int zoom, int keepTransparency,
                 COLORREF transparentColour, int depth, int depthOverride, const RGBQUAD* palette,
                 BITMAPINFOHEADER** header, BYTE** bits, BITMAPINFOHEADER** maskHeader,
                 BYTE** maskBits);

// ---- Masked blit and index images --------------------------------------------------------
int DIB_MaskBitBlt(int x, int y, int width, int height, const BITMAPINFOHEADER* dstHeader,
                   BYTE* dstBits, const BITMAPINFOHEADER* srcHeader, const BYTE* srcBits,
                   int keyMode, const DWORD* key, const BITMAPINFOHEADER* maskHeader,
                   const BYTE* maskBits);
int DIB_GetIndexImage(const BITMAPINFOHEADER* header, const BYTE* bits,
                      const BITMAPINFOHEADER* templateHeader, const BYTE* templateBits, int depth,
                      COLORREF transparentColour, BITMAPINFOHEADER** outHeader, BYTE** outBits,
                      int* transparentIndex);
PF_END_DECLS
