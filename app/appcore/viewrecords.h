// Records that the overview control, the viewers and their frames hand each other: the
// progress record of IPI_Progress and the view control's open request.
#pragma once

#include <windows.h>

#define PROGRESS_BEGIN 0
#define PROGRESS_STEP 1
#define PROGRESS_END 2

// The record IPI_Progress points to.
typedef struct ProgressState {
  INT state;  // PROGRESS_BEGIN, PROGRESS_STEP, PROGRESS_END
  INT current;
  INT total;
} ProgressState;

#define VIEWIMAGEINFO_SIZE 124

// Source kinds of ViewImageInfo.
#define VIEWSOURCE_FILE 0
#define VIEWSOURCE_DIB 1    // source: header, sourceBits: bits
#define VIEWSOURCE_STORE 2  // any other value: source is a MemFile with a zlib-packed DIB

// The open request of IVM_OPENIMAGE and the answer of IVM_GETIMAGEINFO.
typedef struct ViewImageInfo {
  DWORD size;  // VIEWIMAGEINFO_SIZE
  INT imageIndex;
  INT readParamCount;  // 0-3
  INT readParams[3];
  INT fileType;    // IMGTYPE_*; 0 = found when read
  INT readType;    // 0 = the file type
  INT filter;      // display filter, 0 = none
  INT mirror;      // bit 1 left-right, bit 2 top-bottom
  INT angle;       // degrees
  LPSTR fileName;  // may be null; IVM_GETIMAGEINFO: the caller's buffer
  INT listCount;
  INT listPosition;
  BY_HANDLE_FILE_INFORMATION fileInfo;
  INT sourceKind;    // VIEWSOURCE_*
  void* source;      // BITMAPINFOHEADER* or MemFile*
  void* sourceBits;  // BYTE* for VIEWSOURCE_DIB
  INT bitCount;      // reported bit count of a picture given in memory; 0 = the header's
} ViewImageInfo;
