// The records the picture dialogs' callers fill: the open and save dialogs' request and the
// file-name list of kqImage_GetFileName. The dialogs sit above the overview control and the
// viewer, which reach them as siblings (PfFindSiblingProc) with these records.
#pragma once

#include <windows.h>

#define IMAGEFILEREQUEST_SIZE 60  // the size tag callers pass (some pass 76; not checked)

#define IMAGEFILE_PREVIEW 0x1       // the templates and the preview control
#define IMAGEFILE_PREVIEWON 0x2     // the "プレビュー" box is ticked (written back)
#define IMAGEFILE_ALBUMPREVIEW 0x4  // with IMAGEFILE_PREVIEW: a strip of slots and the album check

// The caller's request of kqImage_GetOpenFileName / kqImage_GetSaveFileName.
typedef struct ImageFileRequest {
  DWORD size;       // IMAGEFILEREQUEST_SIZE
  HWND owner;       // may be null
  INT typeCount;    // entries of types; 0 makes both functions return 0
  INT* types;       // IMGTYPE_* in filter order; types without names are removed (count lowered)
  INT filterIndex;  // open: 0-based filter entry (0 = all formats with 2+ types); save: 1-based
  LPSTR file;       // initial name in, chosen name(s) out
  DWORD fileSize;
  LPSTR fileTitle;  // or null
  DWORD fileTitleSize;
  LPCSTR initialFolder;  // or null
  LPCSTR title;          // or null
  DWORD flags;           // OFN_* in and out
  WORD fileOffset;       // out
  WORD extensionOffset;  // out
  LPCSTR defaultExtension;
  DWORD ownFlags;  // IMAGEFILE_*, in and out
} ImageFileRequest;

// Modes of kqImage_GetFileName.
#define GETFILENAME_MULTISELECT 0  // folder, NUL, names each NUL-ended, NUL (one string: itself)
#define GETFILENAME_FOLDERSPEC 1   // one name, or names each in double quotes separated by a blank
#define GETFILENAME_COMMANDLINE 2  // a command-line text
#define GETFILENAME_NULLLIST 3     // full names each NUL-ended, then a NUL

// The list kqImage_GetFileName fills. Every name and the array come from kqAlloc.
typedef struct FileNameList {
  INT keepNames;     // in: GETFILENAME_FOLDERSPEC keeps the names as typed, without the folder
  INT prefixLength;  // out: GETFILENAME_FOLDERSPEC's folder part before each name (with its '\')
  INT count;         // out
  char** names;      // out: count names
} FileNameList;
