// Albums: the album file's versions, the reader's answers, the option flags and content modes,
// the in-memory forms of the file's records and the exported album file functions; and the
// album page window (class kqImageAlbum), a control that shows one spread of an album.
#pragma once

#include <windows.h>

#include "items/thumbgrid_items.h"

// Album files: the versions, the reader's answers, the option flags, the content modes and the
// in-memory forms of the file's records (pointers where the file has memory slots).
#define ALBVER_ALF 0x0001
#define ALBVER_MAL 0x1001
#define ALBVER_IAL 0x1111

#define ALBCHK_ACCEPT 0
#define ALBCHK_READONLY 2
#define ALBCHK_FOREIGN 3

#define ALBFLAG_FOLDERPATHS 0x01
#define ALBFLAG_NOITEMFILTERS 0x02
#define ALBFLAG_SUBFOLDERS 0x10
#define ALBFLAG_TYPEEX 0x20

#define OVMODE_ALBUM 900
#define OVMODE_ICONALBUM 901
#define OVMODE_GRIDALBUM 902

// Progress kinds of kqImageOV_Read and kqImageOV_Write.
#define PROGRESS_OP_READ 1
#define PROGRESS_OP_WRITE 2

#define ALBUMFILEHEADER_SIZE 300
#define ALBUMITEMRECORD_SIZE 192
#define ALBUMITEMEXRECORD_SIZE 56

// The album header. frameName is (LPSTR)-1 for the built-in frame picture.
typedef struct AlbumFileHeader {
  CHAR magic[6];  // "ALBHDR"
  WORD version;
  DWORD picture1Type, picture2Type;
  DWORD picture1Offset, picture1Size;
  DWORD picture2Offset, picture2Size;
  DWORD itemImageBase;
  DWORD emptySlots;
  DWORD itemImageType;
  DWORD style;
  DWORD viewFlags;
  DWORD userDataSize;
  BYTE* userData;
  DWORD memoSize;
  BYTE* memo;
  DWORD backNameSize;
  LPSTR backName;
  RECT margins;
  DWORD itemCount;
  OverviewItem** items;
  DWORD frameNameSize;
  LPSTR frameName;
  DWORD layoutKind;
  INT thumbWidth, thumbHeight;
  INT frameWidth, frameHeight;
  RECT frameImageRect;
  INT gapX, gapY;
  INT pictureSourceX, pictureSourceY;
  INT cellsPerLineRow, cellsPerLineCol;
  INT focusItem;
  DWORD colorTableCount;  // entries of 4 bytes
  BYTE* colorTable;
  COLORREF imageAreaColor;
  COLORREF cellColor;
  COLORREF backColor;
  COLORREF attachedColor;
  COLORREF selFrameColor;
  DWORD selFrameWidth;
  DibImage picture1, picture2;
  INT designExtra;
  WORD driveCount;
  BYTE driveTypes[26];
  WORD optionFlags;  // ALBFLAG_*
  WORD folderSize;
  LPSTR folder;
  DWORD filter;
  DWORD firstItemOffset;
  DWORD firstExOffset;  // 0 = no extension records
  BYTE transparent[4];  // picture 1 flag and index, picture 2 flag and index
} AlbumFileHeader;

// An item's extension record (the item record itself is the leading part of OverviewItem,
// from tag, which holds the record size, to flip).
typedef struct AlbumItemExRecord {
  DWORD totalSize;
  DWORD readParamCount;
  INT readParams[3];
  INT backColor;
  INT itemValue;
  DWORD recordSize;
  ItemAlphaBlock alpha;
} AlbumItemExRecord;

PF_BEGIN_DECLS
// Album file pieces over a MemFile: > 0 success, 0 not an album or unusable, -1 file error.
int kqImageOV_CheckFormat(MemFile* file);
// Reads the header at the file's position into *header (whose old contents are overwritten,
// never freed: pass a cleared record). With `load` the header's blocks (user data, memo,
// names, colour table, folder) and its two pictures are read into kqAlloc blocks and DIBs the
// header then owns (FreeAlbumHeader frees them); without it their sizes are read and they are
// skipped. On failure (< 1) whatever was read is freed again and the slots cleared; the file's
// position is then undefined.
int kqImageOV_ReadFileHeader(MemFile* file, int load, AlbumFileHeader* header);
DWORD kqImageOV_GetFileSize(AlbumFileHeader* header);
int kqImageOV_WriteFileHeader(MemFile* file, AlbumFileHeader* header);
// Reads one item record into the record part of *record, which is cleared first without
// freeing (free an earlier record's blocks with FreeAlbumItemRecord before); with `load` its
// texts, user data and image extension become blocks the record owns.
int kqImageOV_ReadItemHeader(MemFile* file, int load, OverviewItem* record);
int kqImageOV_WriteItemHeader(MemFile* file, const OverviewItem* record);
int kqImageOV_ReadItemHeaderEx(MemFile* file, int load, AlbumItemExRecord* record);
int kqImageOV_WriteItemHeaderEx(MemFile* file, AlbumItemExRecord* record);
// Reads the picture stored at `position` as a new DIB in *header/*bits (the old values are
// overwritten, never freed; the caller frees the new picture with DIB_Free), telling the
// progress window `steps` steps from *counter on.
int kqImageOV_Read(HWND progress, WORD steps, DWORD* counter, MemFile* file, int type, int flags,
                   DWORD position, BITMAPINFOHEADER** header, BYTE** bits);
int kqImageOV_Write(HWND progress, WORD steps, DWORD* counter, MemFile* file, int type,
                    int bitCount, DWORD position, const BITMAPINFOHEADER* header, const BYTE* bits);
int kqImageOV_GetItemCount(MemFile* file);
int kqImageOV_ReadItemImage(HWND window, MemFile* file, int index, int flags,
                            DibResolution* resolution, BITMAPINFOHEADER** header, BYTE** bits);
PF_END_DECLS

PF_BEGIN_DECLS
// The album page window's message procedure (class kqImageAlbum).
LRESULT kqImageAlbum(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
PF_END_DECLS
