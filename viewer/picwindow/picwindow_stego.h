// The watermark container's functions (kqStego_*, the view helpers) that the view control's
// store, overlays and commands call. They live in this library; until the container itself
// is built, stego_standin.cpp answers for them (see there).
#pragma once

#include "picwindow.h"

// The source of an item added with kqStego_AddFileInfo: {kind 1, file name}.
typedef struct StegoItemSource {
  INT kind;
  LPCSTR name;
} StegoItemSource;

PF_BEGIN_DECLS
int kqStego_Embed(BITMAPINFOHEADER** header, BYTE** bits, const BYTE* payload, DWORD length,
                  int passwordMode, DWORD passwordLength, LPCSTR password, int cipher, int* method,
                  int check);
int kqStego_GetMaxEmbedSize(const BITMAPINFOHEADER* header, const BYTE* bits, int passwordMode,
                            int* method);
DWORD kqStego_AddEmbedData(StegoFileHeader* list, DWORD limit, int zero, BYTE** payload,
                           DWORD* packedCount);
int kqStego_FreeFileHeader(StegoFileHeader* list);
int kqStego_ExtractUI(HWND owner, LPCSTR starter, BITMAPINFOHEADER* header, BYTE* bits, int a,
                      int b, int c, int d);
int kqStego_GetPassWordUI(HWND owner, int mode, BITMAPINFOHEADER* header, BYTE* bits, DWORD* value,
                          LPSTR* text);
int kqStego_EmbedUI(HWND owner, BITMAPINFOHEADER** header, BYTE** bits, DWORD value, LPCSTR text,
                    int zero, BYTE** payload, DWORD* length);
int kqStego_AddFileInfo(int index, int level, LPCSTR name, int a, int b, int c, int d,
                        StegoItemSource* source, StegoFileHeader* list);
int kqStego_GetOpenFileNameUI(HWND owner, LPCSTR folder, int zero, LPSTR* name, int* type);
int kqStego_GetSaveFileNameUI(HWND owner, LPCSTR fileName, int defaultType, int bitCount, int zero,
                              LPSTR* name, int* type);
int IsEmbeddedExInView(HWND view, BITMAPINFOHEADER* header, BYTE* bits, int* flags, int* method,
                       int* passwordMode, DWORD* passwordLength, int* cipher);
int ExtractInView(HWND view, BITMAPINFOHEADER* header, BYTE* bits, LPCSTR password,
                  DWORD passwordLength, BYTE** payload);
int kqStego_Extract(BITMAPINFOHEADER* header, BYTE* bits, DWORD passwordLength, LPCSTR password,
                    BYTE** payload);
int kqStego_GetFileHeader(const BYTE* payload, DWORD length, StegoFileHeader* list);
PF_END_DECLS
