// Items of the overview control: the item record, a caller's description of an item and the
// answers about one, an item's icon data and alpha picture, reading an item's picture, the item
// image stream with the host's save options, and the requests and duplicate tests of adding
// files.
#pragma once

#include <windows.h>

#include "basekit.h"
#include "formatrouter.h"
#include "pixcore.h"

// Duplicate tests of the adding of files.
#define DUPCHECK_NAME 0x01
#define DUPCHECK_ASK 0x10
#define DUPCHECK_PATH 0x02

// OVM_ADDFILES: wParam bits 16-19 the duplicate test, bit 20 DUPCHECK_ASK, bits 24-31 open albums.
#define DUPCHECK_NONE 0x00
#define ADDFILES_OPENALBUMS 0xFF000000

// ---- OverviewItemInfo mask bits -------------------------------------------------------------
#define ITEMMASK_RESET 0x1
#define ITEMMASK_TEXT 0x2
#define ITEMMASK_PATH 0x4
#define ITEMMASK_IMAGEREF 0x8
#define ITEMMASK_DIB 0x10
#define ITEMMASK_DEFERRED 0x20
#define ITEMMASK_FILEINFO 0x40

// Size fields are version tags: they keep the stored 32-bit values whatever the 64-bit layout.
#define SAVEOPTIONS_SIZE 16
#define ITEMALPHABLOCK_SIZE 24
#define ITEMIMAGEEXT_SIZE 16
#define OVERVIEWITEMINFO_SIZE 112

// The host's save options (the control's host data).
typedef struct SaveOptions {
  DWORD size;  // SAVEOPTIONS_SIZE
  WORD bmpFormat;
  WORD bmpCompression;
  BYTE jpegQuality;
  BYTE jpegSmoothing;
  BYTE jpegOptimize;
  BYTE jpegProgressive;
  INT pngInterlace;
} SaveOptions;

// An icon or cursor item's own data.
typedef struct ItemImageExt {
  DWORD kind;  // 40 icon, 41 cursor, 42 animated icon, 43 animated cursor
  WORD hotX, hotY;
  DWORD dataSize;
  BYTE* data;
} ItemImageExt;

// An item's alpha picture with its GIF frame rectangle.
typedef struct ItemAlphaBlock {
  DWORD size;  // ITEMALPHABLOCK_SIZE
  SHORT screenWidth, screenHeight;
  SHORT left, top, width, height;
  DWORD storedSize;
  BITMAPINFOHEADER* alphaDib;  // one block: header, colour table and bits
} ItemAlphaBlock;

// One item of a control.
typedef struct OverviewItem {
  DWORD tag;  // OVERVIEW_ITEM_TAG
  DWORD userDataSize;
  BYTE* userData;
  DWORD titleLength;  // counts the terminator; 0 = none
  LPSTR title;
  DWORD pathLength;
  LPSTR path;
  DWORD nameOffset;
  LPSTR name;
  WORD imageType;
  WORD containerType;
  WORD imageIndex;
  WORD thumbBits;  // 0 = no stored image
  DWORD storedOffset;
  DWORD storedSize;  // 0 = none
  INT imageWidth, imageHeight;
  WORD photographerLength, placeLength, memoLength;
  WORD keywordLengths[5];
  LPSTR photographer, place, memo;
  LPSTR keywords[5];
  WORD shotYear;
  BYTE shotMonth, shotDay, shotHour, shotMinute, shotSecond, shotHundredths;
  BY_HANDLE_FILE_INFORMATION fileInfo;
  DWORD extSize;
  ItemImageExt* ext;
  DWORD linkLength;
  LPSTR linkPath;
  INT filter;  // 0 = the control's filter
  SHORT rotation;
  SHORT flip;
  DWORD readParamCount;
  INT readParams[3];
  INT backColor;    // -1 = the control's image-area colour
  INT hiddenFlags;  // 0 none, -1 not tested
  ItemAlphaBlock alpha;
  BITMAPINFOHEADER* thumb;  // the thumbnail while it is loaded
  BYTE* thumbBitsPtr;
  BYTE paintFlags[2];  // [0] cell valid, [1] focus shown
  BYTE selected;
  BYTE needsRead;
  BYTE slotPainted;
  BYTE drawState[2];
  BYTE storedInAlbum;
  BYTE drawState2;
  BYTE unused;
  WORD state;
  INT lookupPos;  // -1 = not in the name index
  RECT thumbRect, labelRect, infoRect;
  struct OverviewItem* pendingCopy;
  INT shownIndex;
  DWORD albumOffset, albumSize;
  WORD albumBits;
  WORD thumbFilter;
  HWND itemViewer;
} OverviewItem;

// A caller's description of an item (OVM_SETITEM, OVM_INSERTITEM, OVM_UPDATEITEM).
typedef struct OverviewItemInfo {
  DWORD size;  // OVERVIEWITEMINFO_SIZE
  DWORD mask;  // ITEMMASK_*
  DWORD typeCheck;
  LPSTR title;
  LPSTR path;
  INT imageType;
  INT imageIndex;
  BY_HANDLE_FILE_INFORMATION fileInfo;
  BITMAPINFOHEADER* dibHeader;
  BYTE* dibBits;
  DWORD dibIsPicture;
  DWORD readParamCount;
  INT readParams[3];
  INT hiddenFlags;
} OverviewItemInfo;

// The record of OVM_GETITEM.
typedef struct OverviewItemQuery {
  DWORD size;
  DWORD titleBufferSize;
  LPSTR titleBuffer;
  DWORD pathBufferSize;
  LPSTR pathBuffer;
  DWORD imageType;
  SHORT imageIndex;
  SHORT thumbBits;
  INT imageWidth, imageHeight;
  BY_HANDLE_FILE_INFORMATION fileInfo;
  DWORD readParamCount;
  INT readParams[3];
  INT hiddenFlags;
} OverviewItemQuery;

// lParam of OVM_GETITEMPATH.
typedef struct ItemTextRequest {
  INT index;  // < 0 = the target item
  INT bufferSize;
  LPSTR buffer;
} ItemTextRequest;

// lParam of OVM_READITEMIMAGE.
typedef struct ItemImageRequest {
  MemFile* file;
  INT imageType;
  INT readType;  // 0 = the image type
  INT imageIndex;
  INT* paramCount;
  INT* params;
  INT* thumbSize;  // INT[2], or null for the full image
  DWORD options;
  INT* fullSize;  // INT[2] out, or null
  INT readerOption;
  COLORREF background;  // -1 = the control's image-area colour
  DWORD* extSize;
  ItemImageExt** ext;
  DibImage image;
  INT* hiddenFlags;
  ItemAlphaBlock* alpha;
} ItemImageRequest;

// lParam of OVM_ADDFILESEXASYNC (wParam the destination folder).
typedef struct AddCopyRequest {
  WORD datedName;
  WORD copyMode;
  LPSTR namePart;
  INT count;
  LPSTR* paths;
} AddCopyRequest;

// lParam of OVM_ADDFILESNOW (wParam the destination folder).
typedef struct AddConvertRequest {
  WORD datedName;
  WORD copyMode;
  LPSTR namePart;
  INT imageType;   // 0 = the file's own type
  INT bitCount;    // 0 as read, 24
  INT resizeMode;  // 0 none, 1 scale by 16.16 factors, 2 to a width and height
  INT* resize;     // INT[2]
  INT count;
  LPSTR* paths;
} AddConvertRequest;

// Item pictures: reading an item's picture from an open source (a memory file, or the module
// of types 200 and 201), its icon data and alpha block, and its picture for export.
PF_BEGIN_DECLS
int kqImageOV_GetFileInformationByHandle(LPCSTR path, int imageType, MemFile* file,
                                         BY_HANDLE_FILE_INFORMATION* info);
int kqImageOV_ReadImage(HWND window, void* file, int imageType, int readType, int imageIndex,
                        int readFlags, DibResolution* readerOption, FileParam* fileParam,
                        COLORREF backColor, BITMAPINFOHEADER** outHeader, BYTE** outBits,
                        DWORD* outExtSize, ItemImageExt** outExt);
int kqImageOV_ReadImageEx(HWND window, void* file, int imageType, int readType, int imageIndex,
                          INT* paramCount, INT* params, int readFlags, DibResolution* readerOption,
                          FileParam* fileParam, COLORREF backColor, BITMAPINFOHEADER** outHeader,
                          BYTE** outBits, DWORD* outExtSize, ItemImageExt** outExt);
int kqImageOV_GetItemImage(OverviewItem* item, int targetType, int option,
                           BITMAPINFOHEADER** outHeader, BYTE** outBits, INT* outTransparent);
// Frees an extension block and its data (kqFree) and sets *ext to null: 1, or 0 for a null ext.
int kqImageOverView_FreeImageExt(ItemImageExt** ext);
int kqImageOverView_FreeAlpha(ItemAlphaBlock* block);
int kqImageOverView_OperateAlpha(int mirrorBits, int angle, ItemAlphaBlock* block);
// The block's own alpha picture, lent, not copied: it stays the block's (freed by
// kqImageOverView_FreeAlpha) and is valid until the block changes. Both outs are set, to null
// when there is none (answer 0), else 1.
int kqImageOverView_GetAlphaDIB(ItemAlphaBlock* block, BITMAPINFOHEADER** outDib, BYTE** outBits);
PF_END_DECLS

PF_BEGIN_DECLS
// Item image stream and save parameters.
int WriteItemImageToStream(HWND control, MemFile* stream, int type, int append,
                           BITMAPINFOHEADER* header, BYTE* bits, INT* size, INT* offset);
int kqImageOV_InitFileParam(int type, SaveOptions* options, FileParam* param);
PF_END_DECLS
