// The Photo CD codec: reads one picture of an image pack at one of its five resolutions
// (Base/16 to 16Base, the two highest refined by their Huffman-coded residual layers) and
// the small pictures of an overview file, as 24-bit images turned as asked. It writes no
// Photo CD data and keeps no state between calls.
#pragma once

#include <windows.h>

#include "formatrouter.h"

// Resolution levels of PcdFileParam.resolution (any other value reads Base).
#define PCDRES_BASE16 1  // 192 x 128
#define PCDRES_BASE4 2   // 384 x 256
#define PCDRES_BASE 3    // 768 x 512
#define PCDRES_4BASE 4   // 1536 x 1024
#define PCDRES_16BASE 5  // 3072 x 2048

// Orientations of PcdFileParam.orientation (any other value keeps the picture as stored).
#define PCDORIENT_ASSTORED 1
#define PCDORIENT_CLOCKWISE 2      // a quarter turn clockwise
#define PCDORIENT_ANTICLOCKWISE 3  // a quarter turn counter-clockwise
#define PCDORIENT_FROMFILE 4       // as the pack's rotation code asks

// What PCD_ReadDIB hands to PCD_Read. The outs hold the picture on success, else null.
typedef struct PcdReadRequest {
  INT reserved;
  INT resolution;
  INT orientation;
  INT values[2];  // copied from the file parameters, not read
  BITMAPINFOHEADER* header;
  BYTE* bits;
} PcdReadRequest;

// What PCDO_ReadDIB hands to PCDO_Read: orientation 1, 2 or 3 (others count as 1).
typedef struct PcdoReadRequest {
  INT orientation;
  BITMAPINFOHEADER* header;
  BYTE* bits;
} PcdoReadRequest;

PF_BEGIN_DECLS
// Reads the image pack at the file's position: 24 with a new 24-bit image; 0 when the data
// is no image pack or is cut short in its headers or base picture; -1 when the file or
// memory fails. Without parameters: Base, turned as the file asks. On failure the outs are
// null and the position is back at its start.
int PCD_ReadDIB(HWND window, MemFile* file, DibResolution* resolution, PcdFileParam* param,
                BITMAPINFOHEADER** header, BYTE** bits);
// The reader behind PCD_ReadDIB; the picture goes to the request. A null file or request
// gives 0. The position is left where reading stopped.
int PCD_Read(HWND window, MemFile* file, PcdReadRequest* request);
// The number of pictures of an overview file; 0 for another file, the read's result when
// the first sector cannot be read whole. The position is restored.
int PCDO_GetImageCount(MemFile* file);
// Reads picture `image` (0-based) of an overview file as a 192 x 128 24-bit image: 24, 0
// when the number is not below the count or the file is not of this kind, -1 on failure.
// On failure the outs are null and the position is back at its start.
int PCDO_ReadDIB(HWND window, MemFile* file, int image, DibResolution* resolution,
                 BITMAPINFOHEADER** header, BYTE** bits);
// The reader behind PCDO_ReadDIB; orientations 2 and 3 give 128 x 192.
int PCDO_Read(HWND window, MemFile* file, int image, PcdoReadRequest* request);
PF_END_DECLS
