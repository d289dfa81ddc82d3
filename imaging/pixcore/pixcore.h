// The image core: the DIB image object (a header with its colour table and a block of
// bottom-up pixel rows), its allocation, header and colour table, bit-depth conversion, the
// line converter and the process-wide last error.
#pragma once

#include <windows.h>

#include "pixview.h"  // DIBALLOC_MAXBYTES, row lengths and palette indices

// An image travels as a pair of pointers: the header (followed by its colour table) and the
// bits. Functions take the two pointers separately, header first; this record only names
// the pair for code that keeps one.
typedef struct DibImage {
  BITMAPINFOHEADER* header;
  BYTE* bits;
} DibImage;

// Flags that choose the bit count and row alignment of a new image from its template
// (tested in the order ATLEAST8, EXPAND4, FORCE24, FORCE32; the first set decides), and the
// line layouts of row readers.
#define DIBALLOC_TOPDOWN 0x01
#define DIBALLOC_BYTEROWS 0x02
#define DIBALLOC_EXPAND4 0x04
#define DIBALLOC_ATLEAST8 0x08
#define DIBALLOC_RGBORDER 0x10
#define DIBALLOC_FORCE24 0x20
#define DIBALLOC_FORCE32 0x40

// The alpha byte value that marks the transparent colour.
#define DIBALPHA_TRANSPARENT 0xFF

// Values of the image core's process-wide last error.
#define DIBERR_NONE 0
#define DIBERR_RESOURCE (-1)
#define DIBERR_FALLBACK (-2)
#define DIBERR_CANCELLED (-9)
#define DIBERR_PASSWORDREQUIRED 1
#define DIBERR_BADPASSWORD 2
#define DIBERR_INVALIDPARAM 3
#define DIBERR_NOMEMORY 6
#define DIBERR_NODATA 7
#define DIBERR_TOOSMALL 8
#define DIBERR_EXTERNAL 9
#define DIBERR_OVERFLOW 10
#define DIBERR_NEWERVERSION 11
#define DIBERR_KEYREQUIRED 12
#define DIBERR_BADKEY 13

// Phases of the line converter.
#define CONVERTBITS_PREPARE 0
#define CONVERTBITS_LINES 1
#define CONVERTBITS_RELEASE 2

// The nearest-colour cache of the line converter (one zeroed allocator block).
#define NEARESTCACHE_MAX 512
typedef struct NearestColorCache {
  WORD count;                         // entries of the sorted list (destination colours)
  WORD remembered;                    // remembered colours, 0..512
  WORD sorted[256];                   // destination indices sorted by colour (b, g, r)
  BYTE colours[NEARESTCACHE_MAX][3];  // remembered colours (b, g, r), sorted
  WORD indices[NEARESTCACHE_MAX];     // the index chosen for each remembered colour
} NearestColorCache;

// The line converter's record: the caller sets the first three fields, prepare the rest.
typedef struct ConvertBitsParam {
  const BITMAPINFOHEADER* srcHeader;  // template header of the source rows (40 or 12 bytes)
  const void* srcColorTable;          // source palette, or null for the header's own
  const BITMAPINFOHEADER* dstHeader;  // header of the destination rows
  NearestColorCache* cache;
  int srcBits, dstBits;
  int srcEntrySize, dstEntrySize;
  int srcColors, dstColors;
  int srcRowBytes, dstRowBytes;
  int width;
  BYTE* dstTable;
} ConvertBitsParam;

PF_BEGIN_DECLS
// Header, allocation and colour table.
int DIB_GetHeader(const BITMAPINFOHEADER* tmpl, BITMAPINFOHEADER* out);
int DIB_SetHeader(const BITMAPINFOHEADER* in, BITMAPINFOHEADER* out);
int DIB_GetLineLength(const BITMAPINFOHEADER* header, int flags);
int DIB_Alloc(const BITMAPINFOHEADER* tmpl, int flags, BITMAPINFOHEADER** header, BYTE** bits);
int DIB_GetAllocLength(const BITMAPINFOHEADER* header, int flags);
void DIB_Free(BITMAPINFOHEADER* header, BYTE* bits);
BYTE* DIB_GetBitsPtr(const BITMAPINFOHEADER* header);
BYTE* DIB_GetBitsPtrEx(const BITMAPINFOHEADER* header);
BYTE* DIB_GetColorTable(const BITMAPINFOHEADER* header, int* count, int* entrySize);
BYTE* DIB_GetColorTableEx(const BITMAPINFOHEADER* header, int* count, int* entrySize);
COLORREF DIB_GetIndexColor(const BITMAPINFOHEADER* header, int index);
int DIB_SetIndexColor(BITMAPINFOHEADER* header, int index, COLORREF colour);
int DIB_SetColorTable(int count, int srcEntrySize, const void* src, int zeroRest,
                      const BITMAPINFOHEADER* header, void* dstTable);
int DIB_CompareColorTable(int count, int entrySizeA, const void* tableA, int entrySizeB,
                          const void* tableB);
int DIB_SetLastError(int value);
int DIB_GetLastError(void);

// Bit-depth conversion.
int DIB_ConvertBuff(const BITMAPINFOHEADER* srcHeader, const BYTE* srcBits,
                    BITMAPINFOHEADER* dstHeader, BYTE* dstBits);
int DIB_ConvertBitCount(BITMAPINFOHEADER** header, BYTE** bits, int bitCount);
int DIB_ConvertBitCount1(const BITMAPINFOHEADER* header, const BYTE* bits, int bitCount,
                         BITMAPINFOHEADER** outHeader, BYTE** outBits);
int DIB_InvertLines(BITMAPINFOHEADER* header, BYTE* bits);
int DIB_GetAdjustBitCount(const BITMAPINFOHEADER* header, const BYTE* bits, int* needed);
int DIB_AdjustBitCount(const BITMAPINFOHEADER* header, const BYTE* bits,
                       BITMAPINFOHEADER** outHeader, BYTE** outBits);

// Line converter with nearest-colour cache.
int DIB_ConvertBits(int phase, ConvertBitsParam* param, int rows, const BYTE* src, BYTE* dst);
PF_END_DECLS

// =============================================================================================
// Images in shareable global memory (moveable, zero-filled, shareable blocks kept locked).
// These blocks are not counted by the allocator and are freed with kqGlobalFree only. When
// memory runs out the user is asked to retry (a task-modal Retry/Cancel box).
// =============================================================================================
PF_BEGIN_DECLS
// Size 0 stores null and succeeds; 0 when the user cancelled (the pointer is then null).
int kqGlobalAlloc(HWND owner, int size, LPVOID ppv);
// 0 when released (or null), non-zero when nothing could be released.
int kqGlobalFree(LPVOID p);
// DIB_Alloc in global memory (flags ATLEAST8, EXPAND4, FORCE24 and BYTEROWS; the template's
// biClrUsed and biClrImportant are kept).
int DIB_GlobalAlloc(const BITMAPINFOHEADER* tmpl, int flags, BITMAPINFOHEADER** header,
                    BYTE** bits);
void DIB_GlobalFree(BITMAPINFOHEADER* header, BYTE* bits);
// Header, colour table and rows in one block (the clipboard's DIB layout); with only a bits
// pointer the block holds only the rows. On failure the out-pointers are left as they were.
int DIB_GlobalAllocClip(const BITMAPINFOHEADER* tmpl, int flags, BITMAPINFOHEADER** header,
                        BYTE** bits);
void DIB_GlobalFreeClip(BITMAPINFOHEADER* header, BYTE* bits);
PF_END_DECLS

#include "pixcore_transfer.h"
