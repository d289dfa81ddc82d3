// The container: the watermark container's functions (kqStego_*, the view helpers): embedding into,
// probing and extracting from pictures, item and image files, the calls on a view, and the dialogs.
#pragma once

#include "formatrouter.h"  // FileParam
#include "picwindow.h"
#include "pixhide.h"  // StegoInfo, STEGO_METHOD_*
#include "stego_items.h"

// Results of kqStego_Embed besides 1, 0 and the engine's.
#define STEGO_TOO_LARGE (-2)
#define STEGO_VERIFY_FAILED (-3)

// List kinds of kqStego_GetSaveImageTypeList.
#define STEGO_SAVETYPES_ALL 0
#define STEGO_SAVETYPES_NOJPEG 1
#define STEGO_SAVETYPES_JPEGONLY 2

// Ownership: every picture (header and bits) and every block these functions hand out is the
// image core's (DIB_Free for pictures, kqFree for blocks); an output is set only on success
// and is null or untouched on failure, as each says.
PF_BEGIN_DECLS
// Embedding, probing and extraction.
int kqStego_GetMaxEmbedSize(const BITMAPINFOHEADER* header, const BYTE* bits, int passwordMode,
                            int* method);
// Hides `length` bytes of `data` in the picture *header/*bits (in and out). The work is done on
// a copy: on success the copy's pixels are written back into the caller's blocks when the
// picture keeps its depth and palette size, else the caller's picture is freed (DIB_Free) and
// *header/*bits receive the new one; on any failure the caller's picture is untouched. *method
// (in and out) is the method asked for (STEGO_METHOD_AUTO chooses, and *method tells which).
// 1 embedded; 0 bad arguments or a method the picture cannot take; STEGO_TOO_LARGE;
// STEGO_VERIFY_FAILED (verify set and the read-back differs); the engine's negative results.
int kqStego_Embed(BITMAPINFOHEADER** header, BYTE** bits, const void* data, DWORD length,
                  int passwordMode, DWORD passwordLength, LPCSTR password, int cipher, int* method,
                  int verify);
int kqStego_IsEmbededEx(const BITMAPINFOHEADER* header, const BYTE* bits, StegoInfo* info,
                        int* flags);
int kqStego_IsEmbeded(const BITMAPINFOHEADER* header, const BYTE* bits, int* flags);
// Takes the hidden stream out of a picture (read only). *payload is set to null first; on
// success it receives the stream as a kqAlloc block the caller frees with kqFree, and the
// result is its length; 0 when the picture holds no stream of this suite's versions or the
// password is wrong, -1 on an internal failure (nothing is handed out then).
int kqStego_Extract(const BITMAPINFOHEADER* header, const BYTE* bits, DWORD passwordLength,
                    LPCSTR password, BYTE** payload);
int kqStego_GetFileHeaderFromDIB(const BITMAPINFOHEADER* header, const BYTE* bits,
                                 DWORD passwordLength, LPCSTR password, StegoFileHeader* list);

// Item files and image files.
int kqStego_SaveDecodeData(DWORD type, LPCSTR fileName, DWORD length, const void* data);
int kqStego_WriteFile(HWND progressWindow, LPCSTR fileName, int imageType,
                      const BITMAPINFOHEADER* header, const void* bits, const FileParam* param);
// Reads a picture file at 8 bits or more. *header and *bits are set to null first; on success
// (1) they receive a new picture the caller frees with DIB_Free; otherwise nothing is handed
// out (0 bad arguments or an unknown type, negative the reader's error).
int kqStego_ReadFile(HWND progressWindow, LPCSTR fileName, int imageType, int readType,
                     int imageIndex, BITMAPINFOHEADER** header, void** bits);
int kqStego_GetSaveImageTypeList(int wantedCount, const int* wanted, int bitCount, DWORD kind,
                                 int max, int* types);
// A watermark item file (.EMB): writes the stream in place of the file (1, or -1 with the old
// file left as it was); reads the whole file into a kqAlloc block (1, or -1; files of 4 GiB or
// more are refused).
int StegoWriteItemFile(LPCSTR fileName, DWORD length, const void* stream);
int StegoReadItemFile(LPCSTR fileName, BYTE** bytes, DWORD* length);

// The watermark calls on a view (the view's selection frame is taken out of the pixels around
// the work, and its frame window is told of the work).
HWND FindViewControl(HWND window);
int ViewShowsDIB(HWND window, const BITMAPINFOHEADER* header, const void* bits);
int GetMaxEmbedSizeInView(HWND window, const BITMAPINFOHEADER* header, const BYTE* bits,
                          int passwordMode, int* method);
// As kqStego_Embed with verify set; a picture the view shows must already have the method's
// depth (8 bits for the colour maps, else 24), so that the view's picture is never freed under
// it (0 otherwise).
int EmbedInView(HWND window, BITMAPINFOHEADER** header, BYTE** bits, const void* data, DWORD length,
                int passwordMode, DWORD passwordLength, LPCSTR password, int cipher, int* method);
int IsEmbeddedExInView(HWND window, const BITMAPINFOHEADER* header, const BYTE* bits,
                       StegoInfo* info, int* flags);
int IsEmbeddedInView(HWND window, const BITMAPINFOHEADER* header, const BYTE* bits, int* flags);
int ExtractInView(HWND window, const BITMAPINFOHEADER* header, const BYTE* bits,
                  DWORD passwordLength, LPCSTR password, BYTE** payload);
int GetFileHeaderFromDIBInView(HWND window, const BITMAPINFOHEADER* header, const BYTE* bits,
                               DWORD passwordLength, LPCSTR password, StegoFileHeader* list);

// The dialogs.
// Extracts the hidden items (asking for the password when passwordLength is 0), runs the
// extract dialog and opens the chosen items (pictures through `program` when given). 1 the data
// was extracted (the stream handed out when asked for), -1 nothing could be extracted, 2 the
// user stopped after a partial reading, or the password step's result.
int kqStego_ExtractUI(HWND owner, LPCSTR program, BITMAPINFOHEADER* header, void* bits,
                      DWORD passwordLength, LPCSTR password, void** stream, DWORD* streamLength);
// Asks for the password of a picture's protected hidden data (proven before it is handed back).
// 1 go on (a password in the outputs, or none needed); -1 refused or bad arguments (a picture
// without usable hidden data when allowNoData is 0); 2 cancelled.
int kqStego_GetPassWordUI(HWND owner, int allowNoData, BITMAPINFOHEADER* header, BYTE* bits,
                          DWORD* passwordLength, LPSTR* password);
// Runs the embed dialog over the picture's items and the offered stream's, embeds the chosen
// ones and shows the report. 1 embedded (the stream handed out when asked for), -1 failed or bad
// arguments, 2 cancelled.
int kqStego_EmbedUI(HWND owner, BITMAPINFOHEADER** header, BYTE** bits, DWORD passwordLength,
                    LPCSTR password, const StegoInfo* info, BYTE** stream, DWORD* streamLength);
int kqStego_GetOpenFileNameUI(HWND owner, LPCSTR folder, int writableOnly, LPSTR* name, int* type);
int kqStego_GetSaveFileNameUI(HWND owner, LPCSTR fileName, int defaultType, int bitCount, int kind,
                              LPSTR* name, int* type);
PF_END_DECLS
