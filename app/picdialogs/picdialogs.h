// The common dialogs for pictures: the image open and save dialogs with their thumbnail
// preview, the splitting of the file-name lists that dialogs, command lines and drops deliver
// into one list of names, the JPEG and PNG save options, and printing: the print dialog with
// its live preview and the printing stage behind it.
#pragma once

#include <windows.h>

#include <commdlg.h>

// ---- Open and save dialogs ---------------------------------------------------------------------
#define IMAGEFILEREQUEST_SIZE 60  // the size tag callers pass (some pass 76; not checked)

#define IMAGEFILE_PREVIEW 0x1       // the templates and the preview control
#define IMAGEFILE_PREVIEWON 0x2     // the "プレビュー" box is ticked (written back)
#define IMAGEFILE_ALBUMPREVIEW 0x4  // with IMAGEFILE_PREVIEW: a strip of slots and the album check

// Template ids and their controls.
#define IDD_IMAGEFILE_ONESLOT 256  // one slot right of the file list
#define IDD_IMAGEFILE_STRIP 257    // a strip under the file list
#define IDC_IMAGEFILE_PREVIEW 256  // the kqImageOverView control
#define IDC_IMAGEFILE_PREVIEWON 257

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

// Registered message the save dialog's frame sends its children when OK is pressed.
#define KQMSG_SAVEDLGPROC "kqMsg_SaveDlgProc"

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

PF_BEGIN_DECLS
// The open dialog over the request's types: non-zero when the user chose; 0 when typeCount is
// 0, a buffer cannot be had, or no type of two or more has an every-wildcard text.
int kqImage_GetOpenFileName(ImageFileRequest* request);
// The save dialog with the extension fix: non-zero when the user chose, 0 when typeCount is 0
// or a buffer cannot be had.
int kqImage_GetSaveFileName(ImageFileRequest* request);
// The open dialog's hook procedure (the preview, the extension fix), for other dialogs' reuse.
UINT_PTR CALLBACK kqImage_GetOpenFileNameHook(HWND dialog, UINT message, WPARAM wParam,
                                              LPARAM lParam);

// Splits `text` by `mode` into list (count, names, prefixLength; keepNames is read). Names are
// joined to a folder with a '\' unless the folder already ends in one (DBCS-aware). 1 on
// success (an empty text gives no names); 0 for a null list or text, an unknown mode or no
// memory, with the list empty.
int kqImage_GetFileName(int mode, LPCSTR folder, LPCSTR text, FileNameList* list);
// Frees every name and the array and zeroes prefixLength, count and names; a null list or
// array is left alone.
void kqImage_FreeFileName(FileNameList* list);
PF_END_DECLS

// ---- Save options -------------------------------------------------------------------------------
typedef union FileParam FileParam;  // formatrouter.h

#define IDD_SAVEOPTIONS_JPEG 270
#define IDD_SAVEOPTIONS_PNG 272
// Controls of template 270 (JPEG).
#define IDC_SAVEOPTIONS_QUALITY 256   // edit, at most three characters
#define IDC_SAVEOPTIONS_TRACK 257     // track bar 0-100
#define IDC_SAVEOPTIONS_SAMPLING 258  // combo; item data 0 (4:1:1), 1 (4:2:2), 2 (4:4:4)
#define IDC_SAVEOPTIONS_PROGRESSIVE 260
#define IDC_SAVEOPTIONS_DEFAULTS 10  // 初期設定値
#define IDC_SAVEOPTIONS_UPDOWN 356   // up-down of the quality edit
// Control of template 272 (PNG).
#define IDC_SAVEOPTIONS_INTERLACE 256

PF_BEGIN_DECLS
// Lets the user edit `param` for `imageType`: JPEG opens dialog 270, PNG dialog 272, and the
// record is written back only on OK. initDefaults first fills it with DIB_InitFileParam's
// defaults. 1 when accepted or the type has no options, 0 when cancelled or param is null.
// The owner's top-level window is updated afterwards.
int kqImage_GetFileParam(HWND owner, int imageType, BOOL initDefaults, FileParam* param);
PF_END_DECLS

// ---- Folder-with-thumbnails open dialog ---------------------------------------------------------
#define IDD_FOLDERFILE 258      // the layout source of the dialog
#define IDD_FOLDERWILDCARD 262  // "ﾜｲﾙﾄﾞｶｰﾄﾞの変更"

// The caller's request of kqImage_GetOpenFileNameEx.
typedef struct ImageFolderRequest {
  DWORD size;  // not checked
  HWND owner;
  INT typeCount;
  INT* types;            // IMGTYPE_* offered
  INT typeIndex;         // in and out: 0 all offered types, n types[n - 1]
  LPCSTR initialFolder;  // null or empty: the current directory
  LPSTR file;            // the result
  DWORD fileSize;
  LPCSTR title;     // null: "ﾌｧｲﾙを開く"
  DWORD flags;      // OFN_READONLY (in and out), OFN_HIDEREADONLY, OFN_SHOWHELP,
                    // OFN_ALLOWMULTISELECT
  LPSTR wildcard;   // in and out, or null ("*", the wildcard button disabled)
  DWORD wildcardSize;
} ImageFolderRequest;

PF_BEGIN_DECLS
// The folder browser rebuilt into a picture chooser with a thumbnail grid. 1 when the user
// chose: file holds one full path, or the folder (with its backslash), a NUL, each name with its
// NUL and a final NUL. 0 when cancelled, for a null request, without memory or shell allocator,
// and when the choice does not fit file: then its first two bytes hold the size needed.
int kqImage_GetOpenFileNameEx(ImageFolderRequest* request);
PF_END_DECLS

// ---- Printing -----------------------------------------------------------------------------------
#define PRINTREQUEST_SIZE 504  // the size tag callers pass (not checked)

#define PRINTREQ_KEEPASPECT 0x1    // keep the aspect ratio while the preview is resized
#define PRINTREQ_SELECTION 0x2     // print only the selection
#define PRINTREQ_RETURNIMAGE 0x4   // hand the print image and the printer DC back
#define PRINTREQ_TOFILE 0x8        // write the print image to a file of the user's choice
#define PRINTREQ_HIGHQUALITY 0x10  // smooth zooming

#define IDD_PRINTPROGRESS 260        // the progress dialog of the printing stage
#define IDC_PRINTPROGRESS_BAR 256    // its progress bar
#define IDC_PRINTPROGRESS_ZOOM 1000  // its hidden progress window (class CancelZoom)
#define PRINTPROGRESS_DONE 0x8002    // the worker's last word to the progress dialog

// The caller's request of kqImage_PrintDlg: picture, geometry and printer, in and out.
typedef struct PrintRequest {
  DWORD size;        // PRINTREQUEST_SIZE
  HWND owner;        // owner of every dialog
  HGLOBAL devMode;   // DEVMODEA, in and out
  HGLOBAL devNames;  // DEVNAMES, in and out
  DWORD flags;       // PRINTREQ_*, in and out
  POINT paperSize;   // out: hundredths of a millimetre
  RECT minMargins;   // out
  RECT margins;      // in and out: hundredths of a millimetre
  WORD copies;       // 1-99, in and out
  INT mirror;        // 1 left-right, 2 top-bottom, in and out
  INT angle;         // 0, 90, 180, 270, in and out
  LPSTR fileName;    // the picture's file; also the print job's name
  INT imageType;
  INT readType;  // 0: imageType
  INT imageIndex;
  INT paramCount;  // 0-3
  INT params[3];
  INT filter;           // EFFECT_* applied to the print, 0 none
  DWORD fileInfo[13];   // BY_HANDLE_FILE_INFORMATION of the source, for the preview
  WORD sourceKind;      // 0: sourceHeader/sourceBits are a DIB; else a MemFile* of zlib data
  WORD sourceBitCount;  // for the preview
  void* sourceHeader;   // null: the picture is read from fileName
  void* sourceBits;
  RECT* selection;       // in pixels of the unturned picture, or null
  HPALETTE palette;      // for the preview, or null
  char fileFolder[264];  // the folder offered for print to file; updated with the one chosen
  RECT printArea;        // out: printable margin area in printer pixels
  POINT printPos;        // out: top-left of the picture in printer pixels
  SIZE imageSize;        // out: the picture's size in its pixels
  SIZE printSize;        // out: the printed size in printer pixels
  HDC printerDC;         // kept for the caller with PRINTREQ_RETURNIMAGE
  POINT clippedPos;      // out: top-left of the visible part in printer pixels
  BITMAPINFOHEADER* printHeader;  // out: the print image (file or PRINTREQ_RETURNIMAGE)
  BYTE* printBits;
} PrintRequest;

// Template 259 (印刷): the standard page-setup controls and these.
#define IDD_PRINT 259
#define IDC_PRINT_WIDTH 256
#define IDC_PRINT_HEIGHT 257
#define IDC_PRINT_WIDTHUNIT 258  // "pixel", "mm"
#define IDC_PRINT_HEIGHTUNIT 259
#define IDC_PRINT_KEEPASPECT 260
#define IDC_PRINT_SELECTION 261
#define IDC_PRINT_PIXELSIZE 262  // ﾋﾟｸｾﾙ等倍
#define IDC_PRINT_LARGEST 263    // 最大ｻｲｽﾞ
#define IDC_PRINT_HIGHQUALITY 265
#define IDC_PRINT_LEFT 270  // position from the top-left margin corner
#define IDC_PRINT_TOP 271
#define IDC_PRINT_PRINTERNAME 280
#define IDC_PRINT_TOFILE 281
#define IDC_PRINT_COPIES 282
#define IDC_PRINT_COPIESUPDOWN 283
#define IDC_PRINT_TURNLEFT 290  // 290-293 with bitmaps 290-293
#define IDC_PRINT_TURNRIGHT 291
#define IDC_PRINT_MIRRORH 292
#define IDC_PRINT_MIRRORV 293
#define IDC_PRINT_PREVIEW 400  // the margin window in the sample page, and the preview in it
#define IDB_PRINT_TURNLEFT 290

PF_BEGIN_DECLS
// Prints one picture after the page-setup dialog with its live preview: 1 printed (or
// written to a file, or handed back with PRINTREQ_RETURNIMAGE), 0 cancelled or failed. The
// request is updated with the dialog's choices.
int kqImage_PrintDlg(PrintRequest* request);
PF_END_DECLS
