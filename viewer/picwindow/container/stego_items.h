// The watermark container's item records, its item-list functions (build, copy, measure,
// free, name) and its dialog field writers.
#pragma once

#include "picwindow.h"

// One watermark item (the container's stored 40-byte record in its 32-bit form).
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
void SetDlgItemCountedText(HWND dialog, int id, DWORD length, const void* bytes);
// The name without its last extension into the edit, the extension (or the type's) into the
// label; the label keeps its text when there is no name and the type has no fixed extension.
void SetDlgItemFileName(HWND dialog, int nameId, int extensionId, LPCSTR name, INT type);
// The items' names as list rows, each selected by its item's selected flag (spare); then the
// caret (caret >= 0), the list's notification 0 to the dialog, and the focus to a filled list.
void FillStegoItemList(HWND dialog, int id, INT caret, const StegoFileHeader* list);
// The item file's save dialog, then the stream written in place of the chosen file (Retry
// asked on failure). 1 written, 0 no stream, cancelled or given up.
int SaveEmbFile(HWND dialog, DWORD length, const void* stream);
// The item file's open dialog, then the whole file read: 1 with the bytes (a kqAlloc block),
// 0 cancelled or bad arguments, -1 the read failed (GetLastError tells why). `path` (MAX_PATH
// bytes) receives the chosen name.
int OpenEmbFile(HWND dialog, LPSTR path, BYTE** bytes, DWORD* length);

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
// The extraction names of every item of the list at once (the names kqStego_GetFileName gives
// one by one), made in one pass: a kqAlloc block of the names one after the other, each ended
// by a NUL, freed by the caller. The number of names (0 for an empty list, with *namesOut
// null), 0 for a missing argument, -1 when memory fails.
int kqStego_GetFileNames(const StegoFileHeader* list, LPSTR* namesOut);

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
