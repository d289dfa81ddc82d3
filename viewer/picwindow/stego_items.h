// The watermark container's item records, its item-list functions (build, copy, measure,
// free, name) and its dialog field writers.
#pragma once

#include "picwindow.h"

// One watermark item (the container's documented 40-byte record in its 32-bit form).
struct StegoFileInfo {
  INT level;  // compression level 0-9
  LPSTR name;
  LPSTR comment;
  DWORD userDataLength;
  void* userData;
  DWORD type;  // STEGO_ITEM_* or an image type
  DWORD dataLength;
  void* data;
  DWORD serialisedSize;
  DWORD spare;
};

#define STEGO_ITEM_FILE 0
#define STEGO_ITEM_TEXT 10000
#define STEGO_ITEM_SHORTCUT 10001
#define STEGO_ITEM_SHORTCUT2 10002
#define STEGO_ITEM_MAIL 10003

// Where an item's data comes from: the file at path when fromFile is non-zero, else length
// bytes at data.
typedef struct StegoItemSource {
  INT fromFile;
  LPCSTR path;
  DWORD length;
  const void* data;
} StegoItemSource;

// The longest name or comment an item may carry (the stream stores 16-bit lengths).
#define STEGO_MAX_TEXT 65535

PF_BEGIN_DECLS
void SetDlgItemNumber(HWND dialog, int id, INT value);
void SetDlgItemByteSize(HWND dialog, int id, INT size);
void SetDlgItemItemKind(HWND dialog, int id, LPCSTR name, INT type);
void SetDlgItemCompression(HWND dialog, int id, INT level);
void FillStegoItemCombo(HWND dialog, int id, const StegoFileHeader* list);

int kqStego_SetFileInfo(INT level, LPCSTR name, DWORD type, LPCSTR comment, DWORD userDataLength,
                        const void* userData, const StegoItemSource* source, StegoFileInfo* out);
int kqStego_AddFileInfo(INT index, INT level, LPCSTR name, DWORD type, LPCSTR comment,
                        DWORD userDataLength, const void* userData, const StegoItemSource* source,
                        StegoFileHeader* list);
int kqStego_AddFileInfo1(INT index, StegoFileInfo* info, StegoFileHeader* list);
int kqStego_DeleteFileInfo(INT index, StegoFileHeader* list);
int kqStego_CopyFileInfo(const StegoFileInfo* src, StegoFileInfo* dst);
int kqStego_CopyFileHeader(const StegoFileHeader* src, StegoFileHeader* dst);
int kqStego_AdjustFileHeader(StegoFileHeader* list);
int kqStego_AdjustFileInfo(StegoFileInfo* info);
int kqStego_GetEmbedSizeFromFileInfo(const StegoFileInfo* info);
int kqStego_GetEmbedSizeFromFileHeader(const StegoFileHeader* list);
int kqStego_GetEmbedSize(StegoFileHeader* list);
int kqStego_FreeFileInfo(StegoFileInfo* info);
int kqStego_FreeFileHeader(StegoFileHeader* list);
// The item's type (a named file item: the image type its name gives) and its extraction
// name: a bare file name (no folder, no reserved characters, at most 255 UTF-8 bytes) that
// differs, without regard to case, from the names of the items before it.
int kqStego_GetFileName(INT index, const StegoFileHeader* list, INT* typeOut, LPSTR* nameOut);

// Whether an item holds executable or script content: a shortcut, a name with a program or
// script extension, or data that starts as a program or script does. Such items are saved
// only, never opened or run.
BOOL kqStego_IsExecutableItem(DWORD type, LPCSTR name, DWORD dataLength, const void* data);

// The item stream (FormatContents).
DWORD kqStego_AddEmbedData(StegoFileHeader* list, DWORD limit, DWORD offset, BYTE** stream,
                           INT* count);
// 1 read whole, 2 read in part (the items before a damaged or oversized record), 0 or below
// failed with an empty list.
int kqStego_GetFileHeader(const void* stream, DWORD length, StegoFileHeader* list);
PF_END_DECLS
