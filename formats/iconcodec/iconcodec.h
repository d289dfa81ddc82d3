// The icon codec: ICO and CUR files, animated icons and cursors (RIFF "ACON"), 16-bit icon
// libraries, icons, cursors and bitmaps in program resources, composing icons over a
// background, building icon images from pictures and back, and replacing icon groups in
// programs. The format router loads it by name for IMGTYPE_ICON, _CURSOR, _ANIICON,
// _ANICURSOR, _ICONLIB, _EXE and _DLL; it keeps no state between calls.
//
// Conventions: every reader starts at the memory file's current position and counts the
// file's offsets from there. Results are 1 (or a count, byte size or bit count) for success, 0
// when the data is not of the expected form or an item does not exist, -1 when a position
// cannot be taken or set, IPD_Progress cannot be registered or memory runs out. Functions that
// take a window send it (PROGRESS_OP_READ or _WRITE, total << 16 | step); no window, no
// messages. Work blocks come from kqAlloc and are freed with kqFree.
#pragma once

#include <stdint.h>
#include <windows.h>

#include "formatrouter.h"

#define ICONKIND_ICON 1
#define ICONKIND_CURSOR 2

// The largest image data of one ICO/CUR directory entry.
#define ICON_MAXIMAGEBYTES 268300

// Pixel classes of ICO_GetPixelClrInfo.
#define OVERLAP_OPAQUE 1
#define OVERLAP_TRANSPARENT 2
#define OVERLAP_INVERTED 3

// "anih" flags.
#define ANIFLAG_ICON 0x1
#define ANIFLAG_SEQUENCE 0x2

// One icon or cursor image in its file form: the 40-byte header with the doubled height, the
// colour table, the colour rows and the mask rows in one kqAlloc block that starts at
// `header` (freed with kqFree on it); the two other pointers point into that block.
typedef struct IconImage {
  BITMAPINFOHEADER* header;
  BYTE* colorBits;
  BYTE* maskBits;
} IconImage;

// The images of one ICO/CUR file.
typedef struct IconSet {
  DWORD count;
  IconImage* images;
} IconSet;

// The parameter record of the codec: kind ICONKIND_*, the cursor's hot spot.
typedef struct IconFileParam {
  WORD kind;
  WORD hotSpotX;
  WORD hotSpotY;
  WORD reserved;
} IconFileParam;

// The 36 bytes of an "anih" chunk.
typedef struct AniHeader {
  DWORD size;
  DWORD frames;
  DWORD steps;
  DWORD width;
  DWORD height;
  DWORD bitCount;
  DWORD planes;
  DWORD displayRate;  // 1/60 s per step
  DWORD flags;        // ANIFLAG_*
} AniHeader;

// What ANI_Read takes apart; every pointer is a kqAlloc block or null.
typedef struct AniInfo {
  AniHeader header;
  char* title;
  char* author;
  DWORD rateCount;
  DWORD* rates;
  DWORD sequenceCount;
  DWORD* sequence;
} AniInfo;

// One frame of ANI_Read: the raw bytes of its ICO/CUR file.
typedef struct AniFrame {
  DWORD size;
  BYTE* data;
} AniFrame;

// Optional input of ANI_Write.
typedef struct AniWriteInfo {
  const char* title;
  const char* author;
  DWORD displayRate;  // 0: 10
  DWORD steps;
  const DWORD* rates;     // steps entries or null
  const DWORD* sequence;  // steps entries or null
} AniWriteInfo;

// One frame of ANI_Write.
typedef struct AniWriteFrame {
  DWORD count;
  IconFileParam* hotSpots;  // count entries or null
  IconImage* images;        // count entries
} AniWriteFrame;

// Height filter of RES_ReadDIB: flags 0x1 near 16, 0x2 near 24, 0x4 near `height`.
typedef struct ResourceSizeFilter {
  DWORD flags;
  INT height;
  INT tolerance;
} ResourceSizeFilter;

// One group of ICO_UpdateResource: type 12 or 14; a numeric name (below 0x10000) or the
// address of a text; a group image made by ICO_IcoToRes; a size of 0 or less removes the group.
typedef struct IconGroupReplacement {
  DWORD type;
  uintptr_t name;
  void* data;
  INT size;
} IconGroupReplacement;

// Continue callback of ICO_WriteResourceEx: non-zero goes on, 0 stops.
typedef int (*IconWriteCallback)(void* data);

PF_BEGIN_DECLS
// ---- ICO and CUR files ------------------------------------------------------------------------
// The file's image count, or 0 (not an ICO/CUR header) or -1. The position is kept.
int ICO_GetImageCount(MemFile* file);
// Image `image` (negative: 0) as a colour image and a 1-bit mask image (entry 0 black, 1
// white): the image's bit count, 0 or -1. Outs null unless positive; on success the position
// is after the image data, else at the start.
int ICO_ReadDIB(HWND window, MemFile* file, int image, int colorFlags, int maskFlags,
                DibResolution* resolution, IconFileParam* param, BITMAPINFOHEADER** colorHeader,
                BYTE** colorBits, BITMAPINFOHEADER** maskHeader, BYTE** maskBits);
// The image raw: its byte size (the caller owns the block), 0 or -1.
int ICO_ReadICO(HWND window, MemFile* file, int image, IconImage* icon);
// Sets the record over a block laid out as in a file: 1, or 0 for a null argument or a bit
// count other than 1, 4, 8, 16, 24, 32 (the header pointer is set then too).
int ICO_SetIconImage(void* block, IconImage* icon);
// A zeroed block for an image of the template's size (height not doubled): its byte size, 0
// for a null argument, -1 when it cannot be allocated.
int ICO_AllocIconImage(HWND window, const BITMAPINFOHEADER* tmpl, IconImage* icon);
// Writes the set as one ICO (or, with hotSpots[0].kind 2, CUR) file: 1 written, 2 stopped by
// the callback, 0 for a null set, an unwritable image or a short write, -1 on failure.
int ICO_WriteResourceEx(HWND window, MemFile* file, int hotSpotCount, const IconFileParam* hotSpots,
                        const IconSet* set, IconWriteCallback callback, void* callbackData);
int ICO_WriteResource(HWND window, MemFile* file, int hotSpotCount, const IconFileParam* hotSpots,
                      const IconSet* set);

// ---- Composing over a background --------------------------------------------------------------
// A new image of the colour image composed with its 1-bit mask: 1, or 0.
int ICO_OverlapBitsTrue(COLORREF background, const BITMAPINFOHEADER* header, const BYTE* bits,
                        const BYTE* maskBits, int paletteMode, BITMAPINFOHEADER** outHeader,
                        BYTE** outBits);
// Composes in place with a mask of 1, 4, 8, 24 or 32 bits (null header: 1 bit): 1, or 0.
int ICO_OverlapBits(COLORREF background, const BITMAPINFOHEADER* maskHeader, const BYTE* maskBits,
                    BITMAPINFOHEADER* header, BYTE* bits);
// OVERLAP_* of the pixel (x, y from the top left), or 0.
int ICO_GetPixelClrInfo(const BITMAPINFOHEADER* header, const BYTE* bits, const BYTE* maskBits,
                        int x, int y);
// The same on row tables (row 0 the top row); 0 for a pixel outside or a bit count other than
// 1, 4, 8, 24.
int kqImgGetPixelClrInfo(const BITMAPINFOHEADER* header, BYTE** rows, BYTE** maskRows, int x,
                         int y);

// ---- Building icon images from pictures -------------------------------------------------------
// Fills an icon made by ICO_AllocIconImage (same bit count) from a picture centred in it;
// background 0 white, else black. 1, or 0 with the icon untouched.
int ICO_CreateICOFromDIB(const BITMAPINFOHEADER* header, const BYTE* bits, int background,
                         IconImage* icon);
// The same, with the pixels an 8-, 24- or 32-bit mask picture marks (all channels above 128)
// transparent.
int ICO_CreateICOFromDIBEx(const BITMAPINFOHEADER* header, const BYTE* bits, int background,
                           IconImage* icon, const BITMAPINFOHEADER* maskHeader,
                           const BYTE* maskBits);

// ---- Icon images to pictures and depth changes ------------------------------------------------
// Part 0 composed over the background, 1 the colour image, 2 the mask; depth the colours
// wanted, override the output's bit count. 1 with a new image, or 0.
int ICO_CreateDIBFromICO(HWND window, IconImage* icon, int overrideBits, int part, int depth,
                         COLORREF background, BITMAPINFOHEADER** outHeader, BYTE** outBits);
int ICO_CreateDIBFromICOEx(HWND window, IconImage* icon, int overrideBits, int part, int depth,
                           COLORREF background, BITMAPINFOHEADER** outHeader, BYTE** outBits,
                           int* transparentIndex);
// A new block of the icon at 1, 4, 8, 24 or 32 bits: its byte size, or 0.
int ICO_TransformBuff(HWND window, const IconImage* source, int bitCount, IconImage* out);

// ---- Animated icons and cursors ---------------------------------------------------------------
// File readers: the position is kept.
int ANI_GetStepCount(MemFile* file);
int ANI_GetStepImageCount(MemFile* file, int step);
// The mask comes as 1-bit rows in a block of their own (DIB_Free(nullptr, maskBits)).
int ANI_ReadDIB(HWND window, MemFile* file, int step, int image, int colorFlags,
                DibResolution* resolution, IconFileParam* param, BITMAPINFOHEADER** colorHeader,
                BYTE** colorBits, BYTE** maskBits);
int ANI_ReadICO(HWND window, MemFile* file, int step, int image, IconImage* icon);
// Resource readers: type 22 animated icons, anything else 21; `index` the resource's place in
// the module's enumeration.
int ANI_GetResStepCount(HMODULE module, int type, int index);
int ANI_GetResStepImageCount(HMODULE module, int type, int index, int step);
int ANI_ReadResDIB(HWND window, HMODULE module, int type, int index, int step, int image,
                   int colorFlags, DibResolution* resolution, IconFileParam* param,
                   BITMAPINFOHEADER** colorHeader, BYTE** colorBits, BYTE** maskBits);
int ANI_ReadResICO(HWND window, HMODULE module, int type, int index, int step, int image,
                   IconFileParam* param, IconImage* icon);
// The whole file: the number of "icon" chunks (frames beyond the header's count are counted,
// not kept), 0 or -1. The position is kept.
int ANI_Read(HWND window, MemFile* file, AniInfo* info, AniFrame** frames);
// Writes a whole file: 1, 0 for a null file or a frame that cannot be written (frames without
// images are refused before anything is written), -1 or 0 when a write fails.
int ANI_Write(HWND window, MemFile* file, const AniWriteInfo* info, int count,
              const AniWriteFrame* frames);

// ---- 16-bit icon libraries --------------------------------------------------------------------
// Type 12 group cursors, anything else group icons. The position is kept.
int ICL_GetResourceCount(MemFile* file, int type);
int ICL_GetResImageCount(MemFile* file, int type, int group);
int ICL_ReadResDIB(HWND window, MemFile* file, int type, int group, int image, int colorFlags,
                   DibResolution* resolution, IconFileParam* param, BITMAPINFOHEADER** colorHeader,
                   BYTE** colorBits, BYTE** maskBits);
int ICL_ReadResICO(HWND window, MemFile* file, int type, int group, int image, IconFileParam* param,
                   IconImage* icon);

// ---- Program resources ------------------------------------------------------------------------
// The number of resources of the type, -1 when there are none or the enumeration fails.
int ICO_GetResourceCount(HMODULE module, int type);
int ICO_GetResImageCount(HMODULE module, int groupType, int group);
int ICO_ReadResDIB(HWND window, HMODULE module, int groupType, int group, int image, int colorFlags,
                   int maskFlags, DibResolution* resolution, IconFileParam* param,
                   BITMAPINFOHEADER** colorHeader, BYTE** colorBits, BITMAPINFOHEADER** maskHeader,
                   BYTE** maskBits);
int ICO_ReadResICO(HWND window, HMODULE module, int groupType, int group, int image,
                   IconImage* icon);
int RES_GetImageCount(HMODULE module);
int RES_ReadDIB(HWND window, HMODULE module, int index, int flags, DibResolution* resolution,
                const ResourceSizeFilter* filter, BITMAPINFOHEADER** header, BYTE** bits);

// ---- Replacing icon groups --------------------------------------------------------------------
// The group-resource image of the set: its byte size with the block in *out, 0 or -1.
int ICO_IcoToRes(HWND window, const IconFileParam* hotSpots, const IconSet* set, void** out);
// 1 updated, 0 refused or discarded, -1 when the file cannot be read or the update begun or
// ended.
int ICO_UpdateResource(LPCSTR path, int count, IconGroupReplacement* replacements);
void ICO_UpdateResourceTest(LPCSTR path);
PF_END_DECLS
