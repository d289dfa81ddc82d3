// The watermark item list's record and the dialog field writers of the watermark container
// that the properties dialog uses; with the container's stand-ins for the hidden-data test and
// the item names until the container itself is built.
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

PF_BEGIN_DECLS
void SetDlgItemNumber(HWND dialog, int id, INT value);
void SetDlgItemByteSize(HWND dialog, int id, INT size);
void SetDlgItemItemKind(HWND dialog, int id, LPCSTR name, INT type);
void SetDlgItemCompression(HWND dialog, int id, INT level);
void FillStegoItemCombo(HWND dialog, int id, const StegoFileHeader* list);
int kqStego_GetEmbedSizeFromFileInfo(const StegoFileInfo* info);
int kqStego_GetFileName(INT index, const StegoFileHeader* list, INT* typeOut, LPSTR* nameOut);
int IsEmbeddedInView(HWND view, BITMAPINFOHEADER* header, BYTE* bits, INT* flags);
PF_END_DECLS
