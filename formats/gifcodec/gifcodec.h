// The GIF codec: reads GIF87a and GIF89a streams block by block (logical screen, extensions,
// image descriptors with their LZW image data), writes them with an LZW encoder, and offers
// the file-level functions the format router finds by name (GIF_ReadDIB, GIF_WriteDIB,
// GIF_GetImageCount), frame-by-frame reading, composing frames on the logical screen and
// writing animated files. It keeps no state between calls and takes no lock.
//
// Colours held as one 32-bit value are colour references (0x00BBGGRR), -1 for none. Colour
// tables inside the records are 4-byte entries blue, green, red, reserved. Every function
// works at the MemFile's current position.
#pragma once

#include <windows.h>

#include "formatrouter.h"

#define GIFBLOCK_COMMENT 1
#define GIFBLOCK_PLAINTEXT 2
#define GIFBLOCK_APPLICATION 3
#define GIFBLOCK_CONTROL 4
#define GIFBLOCK_IMAGE 5

// The stream header: version (0 "87a", 1 "89a", -1 another text), logical screen and global
// colour table. colors is 2^bits with a global table, else 0 (bits are set either way);
// backgroundIndex is -1 without a table or when the index lies outside it.
typedef struct GifScreenInfo {
  INT version;
  INT width, height;
  INT colorResolution;
  INT sort;
  INT bits;
  INT colors;
  INT backgroundIndex;
  LONG backgroundColor;
  INT aspect;
  BYTE table[256 * 4];
} GifScreenInfo;

// Graphic control extension.
typedef struct GifControlInfo {
  INT transparentIndex;   // -1: none
  LONG transparentColor;  // -1: keep the table's colour
  INT delay;              // 1/100 s
  INT userInput;
  INT disposal;
} GifControlInfo;

// Image descriptor; the last three are 0 without a local colour table.
typedef struct GifFrameInfo {
  INT left, top, width, height;
  INT interlace;
  INT sort;
  INT bits;
  INT colors;
} GifFrameInfo;

typedef struct GifPlainText {
  INT left, top, width, height;
  INT foreground, background;
  INT cellWidth, cellHeight;
  char* text;  // kqAlloc, NUL-terminated
} GifPlainText;

// One block: the kind, then its fields. Texts are owned by the record until GIF_FreeBlock.
// application: 256 * first byte + second byte of the extension's last sub-block.
typedef struct GifBlockInfo {
  INT kind;
  union {
    char* comment;
    GifPlainText plainText;
    INT application;
    GifControlInfo control;
    GifFrameInfo frame;
  };
} GifBlockInfo;

// The frame settings that GIF_WriteDIBEx and GIF_WriteDIBMulti take per frame: the fields of
// GifFileParam from `left` to `bitCount`, in the same layout.
typedef struct GifFrameParam {
  SHORT left, top, width, height;
  SHORT interlace;
  SHORT localSort;
  SHORT localBits;
  SHORT localColors;
  SHORT delay;
  SHORT userInput;
  SHORT disposal;
  SHORT transparentIndex;
  LONG transparentColor;
  BYTE alphaFlag;
  BYTE placeFlag;
  WORD bitCount;
} GifFrameParam;

#ifdef __cplusplus
static_assert(sizeof(GifFileParam) <= FILEPARAM_SIZE, "GifFileParam fits FileParam");
static_assert(sizeof(GifFileParam) - offsetof(GifFileParam, left) == sizeof(GifFrameParam),
              "the frame settings are the tail of GifFileParam");
#endif

PF_BEGIN_DECLS
// ---- Records ----------------------------------------------------------------------------------
// Clears the record and stores the kind (control: index and colour -1; application: -1).
// 1 for kinds 1-5; 0 for a null record or another kind.
int GIF_InitBlock(int kind, GifBlockInfo* block);
// Frees a comment's or plain text's text and clears the record; 0 for null.
int GIF_FreeBlock(GifBlockInfo* block);
int GIF_InitImage(DibImage* image);
int GIF_FreeImage(DibImage* image);

// ---- Reading ----------------------------------------------------------------------------------
// 1 read; 0 not a GIF, cut short or a null argument; -1 when the file fails.
int GIF_ReadHeader(HWND window, MemFile* file, GifScreenInfo* screen);
// The next block: 1 read (the record says which), 2 trailer or end of data, 0 an image with
// an unusable minimum code size or a null file or record, -1 read, memory or registration
// failure. With `image` an image descriptor's data is decoded into a new picture (freed
// again unless the result is 1); without it the data is skipped. `control` gives the
// transparency to apply; `alpha` marks the transparent entry's reserved byte with 255.
int GIF_ReadBlock(HWND window, MemFile* file, GifScreenInfo* screen, int flags, int alpha,
                  GifControlInfo* control, GifBlockInfo* block, DibImage* image);
// One data sub-block into a buffer of at least 255 bytes: its length, 0 for the terminator,
// -1 when cut short. *empty is 1 exactly when the length byte was 0.
int GIF_ReadDataBlock(MemFile* file, BYTE* buffer, int* empty);
// Decodes image data (code-size byte and sub-blocks) into a picture of 1, 4, 8, 24 or 32
// bits. 1 when decoding ran (also when bad data stopped it: the rest stays cleared), 0 for a
// minimum code size outside 2..9, -1 when memory fails, the read result when the code-size
// byte cannot be read. Values beyond the table (2^bitCount entries, 256 above 8 bits) are
// stored as 0.
int GIF_ReadImage(HWND window, MemFile* file, int interlace, const BYTE* table, int width,
                  int height, int bitCount, BYTE* bits, UINT message);

// ---- Writing ----------------------------------------------------------------------------------
// Signature, logical screen and global table; bits and colors are raised to a power of two
// and stored back. 1 done, 0 or -1 from a failed write, 0 for a null argument.
int GIF_WriteHeader(HWND window, MemFile* file, GifScreenInfo* screen);
// One block of any kind; an image block needs the picture. `transparency` is {index, colour}.
int GIF_WriteBlock(HWND window, MemFile* file, GifScreenInfo* screen, const LONG* transparency,
                   GifBlockInfo* block, const DibImage* image);
int GIF_WriteTerminator(HWND window, MemFile* file);
int GIF_Write89aTerminator(HWND window, MemFile* file);
// The LZW image data of a picture of 1, 4 or 8 bits: 1 done, -1 for memory, a failed write
// or a pixel value at or above the clear code (then nothing is written).
int GIF_WriteImage(HWND window, MemFile* file, int interlace, int bits,
                   const BITMAPINFOHEADER* header, const BYTE* pixels);
// 2^bits; with a table the picture's first 2^bits entries, the colour placed at the index
// (when index >= 0 and colour != -1). 0 for a null header, bits above 8 or above the
// picture's bit count.
int GIF_GetColorTable(int bits, const BITMAPINFOHEADER* header, int transparentIndex,
                      LONG transparentColor, BYTE* table);
// A whole single-picture file. 0 for a missing file or picture, or a picture with a pixel
// value of 2^bits or more (nothing written); else the last write step's result.
int GIF_Write87a(HWND window, MemFile* file, GifScreenInfo* screen, GifControlInfo* control,
                 GifFrameInfo* frame, const DibImage* image);
// Version 1, header and looping application block (256 without a value).
int GIF_Write89aHeader(HWND window, MemFile* file, GifScreenInfo* screen, const int* application);
// A graphic control block and an image block; refuses like GIF_Write87a.
int GIF_Write89aImage(HWND window, MemFile* file, GifScreenInfo* screen, GifControlInfo* control,
                      GifFrameInfo* frame, const DibImage* image);

// ---- Files and frames -------------------------------------------------------------------------
// Image descriptors in the stream, 0 when not a GIF, or a negative error; position restored.
int GIF_GetImageCount(MemFile* file);
// One frame into a new picture: the frame's table bits (1-8), 0 when missing or unusable,
// -1 on errors. On failure the outs are null and the position is restored.
int GIF_ReadDIB(HWND window, MemFile* file, int image, int flags, DibResolution* resolution,
                GifFileParam* param, BITMAPINFOHEADER** header, BYTE** bits);
int GIF_ReadFirstImage(HWND window, MemFile* file, int flags, int alpha, LONG transparentColor,
                       GifScreenInfo* screen, int* application, GifControlInfo* control,
                       GifFrameInfo* frame, DibImage* image);
int GIF_ReadNextImage(HWND window, MemFile* file, int flags, int alpha, LONG transparentColor,
                      GifScreenInfo* screen, GifControlInfo* control, GifFrameInfo* frame,
                      DibImage* image);
// Frames 0..image painted in order (disposal methods not applied) on a 24- or 32-bit picture
// of the logical screen: the largest table bits of the frames.
int GIF_ReadOverlappedImage(HWND window, MemFile* file, int image, int bitCount, LONG background,
                            GifControlInfo* control, BITMAPINFOHEADER** header, BYTE** bits);
int GIF_CreateDIB(const GifScreenInfo* screen, int bitCount, const BYTE* table,
                  BITMAPINFOHEADER** header, BYTE** bits);
int GIF_BitBlt(const GifFrameInfo* frame, const BITMAPINFOHEADER* frameHeader,
               const BYTE* frameBits, const BITMAPINFOHEADER* screenHeader, BYTE* screenBits);
int GIF_CutDIB(const GifFrameInfo* frame, const BITMAPINFOHEADER* screenHeader,
               const BYTE* screenBits, int bitCount, BITMAPINFOHEADER** header, BYTE** bits);
// A single-picture file. 1 done; 0 for a missing picture, one above 8 bits or with a pixel
// value of 2^bits or more; -1 when the position cannot be taken; a failed write's result.
int GIF_WriteDIB(HWND window, MemFile* file, const DibResolution* resolution,
                 const GifFileParam* param, const BITMAPINFOHEADER* header, const BYTE* bits);
// Animated file in steps: 0 start with the first frame, 1 add a frame, 2 end.
int GIF_WriteDIBEx(HWND window, MemFile* file, int operation, const GifFileParam* param,
                   const GifFrameParam* frame, GifScreenInfo* state, const BITMAPINFOHEADER* header,
                   const BYTE* bits);
int GIF_WriteDIBMulti(HWND window, MemFile* file, const GifFileParam* param, int count,
                      const GifFrameParam* const* frames, const BITMAPINFOHEADER* const* headers,
                      const BYTE* const* bits);
PF_END_DECLS
