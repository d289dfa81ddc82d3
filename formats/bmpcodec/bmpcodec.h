// The BMP codec: reads Windows and OS/2 bitmap files and headerless DIB streams into new
// images, writes images as Windows or OS/2 2.x bitmap files (uncompressed or run-length
// compressed), and reads bitmap files line by line for the zoom-while-reading functions.
// The format router loads it by name (IMGTYPE_BITMAP); it keeps no state between calls.
#pragma once

#include <windows.h>

#include "formatrouter.h"

// Operations of the line reader (the reader-callback protocol of the zoom-while-reading
// functions, whose header names them too).
#ifndef READPROC_OPEN
#define READPROC_OPEN 0
#define READPROC_INFO 1
#define READPROC_CLOSE 3
#endif
#define READPROC_LINE 2

// The line reader's block, owned by the caller. flags must be DIBALLOC_FORCE24 at open.
typedef struct LineReaderBlock {
  MemFile* file;
  DWORD unused;
  DWORD flags;
  DibResolution* resolution;  // out, may be null
  BmpFileParam* param;        // out, may be null
  void* context;              // set by open, cleared by close
} LineReaderBlock;

// READPROC_INFO: the picture's size and the file's bit count (16 and 32 stay 16 and 32
// although rows are delivered as 24-bit blue, green, red).
typedef struct LineReaderInfo {
  INT width;
  INT height;
  DWORD bitCount;
} LineReaderInfo;

// READPROC_LINE: row counted from the top; a buffer of at least (width * 24 + 31) / 32 * 4
// bytes.
typedef struct LineRequest {
  INT row;
  BYTE* buffer;
} LineRequest;

PF_BEGIN_DECLS
// Reads the bitmap at the file's position into a new image allocated with the DIBALLOC_*
// flags. The file's bit count (1, 4, 8, 16, 24, 32) on success; 0 when the data is not a
// bitmap this reader takes or is cut short in a header or colour table; -1 when the file
// fails or memory runs out. On failure the outs are null and the position is restored.
int BMP_ReadDIB(HWND window, MemFile* file, int image, int flags, DibResolution* resolution,
                BmpFileParam* param, BITMAPINFOHEADER** header, BYTE** bits);
// Writes a bottom-up image at the file's position with 1, 4, 8 or 24 bits: 1 done, 0 for
// another bit count (nothing written) or a short write, -1 when the file fails or memory
// runs out.
int BMP_WriteDIB(HWND window, MemFile* file, int bitCount, const DibResolution* resolution,
                 const BmpFileParam* param, const BITMAPINFOHEADER* header, const BYTE* bits);
// The line reader: READPROC_OPEN (argument null), _INFO (LineReaderInfo*), _LINE
// (LineRequest*), _CLOSE (argument null). 1 done, 0 refused, -1 when the file fails.
int BMP_ReadProcDIB(HWND window, int operation, LineReaderBlock* block, void* argument);
PF_END_DECLS
