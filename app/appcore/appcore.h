// The application core: the process state every program and library of the suite shares
// (initialisation count, ini file, install folder, main window, process mutex, critical
// section, shared palette, modeless dialogs, help topic) and the image type table with its
// names, filters, extensions and lists.
#pragma once

#include <windows.h>

#include "formatrouter.h"

// ---- Process state ------------------------------------------------------------------------------
#define IPI_INIT_ALL 0
#define IPI_INIT_OVERVIEW 0x1  // also load "thumbgrid" and "piccontrols"
#define IPI_INIT_WINDOWS 0x2   // also load "albumwindow", "splashkit" and "picwindow"
#define IPI_MUTEX_TIMEOUT 60000
// Longest ini path and help topic kept (without the terminating zero).
#define IPI_MAX_TEXT 263

// ---- Image types --------------------------------------------------------------------------------
#define IMGTYPE_NAME_SHORT 0
#define IMGTYPE_NAME_FILTER 1
#define IMGTYPE_NAME_EXT 2
#define IMGTYPE_NAME_WILDCARD 3
#define IMGTYPE_NAME_FILTERALL 17
#define IMGTYPE_NAME_EXTALL 18
#define IMGTYPE_NAME_WILDCARDALL 19

#define SAVETYPE_ICONS 0x1      // admits icons and cursors
#define SAVETYPE_ICONSONLY 0x2  // leaves out every other type
#define IMGTYPELIST_RASTER 0x10

// A type's extension list split at its ";": count texts, each and the array from kqAlloc.
typedef struct ExpandedImageType {
  INT count;
  LPSTR* texts;
} ExpandedImageType;

struct _COLORMAP;

PF_BEGIN_DECLS
// ---- Process state ------------------------------------------------------------------------------
// Counts a user, starts the common controls on the first start and loads the companion
// libraries: 1 when they loaded, else 0 ("controlkit" does not count).
int IPI_Initialize(DWORD flags);
// Ends a user; the last one deletes the critical section and ends the AVI and QuickTime
// services.
void IPI_Exit(void);
// "IMG_IPD" and the process id in lower-case hexadecimal; null unless the argument is 0.
LPCSTR IPI_GetMutexName(int zero);
HANDLE IPI_CreateMutex(int zero);
// Null before the name exists in this process.
HANDLE IPI_OpenMutex(int zero);
// Waits at most IPI_MUTEX_TIMEOUT; 0 for a null handle.
DWORD IPI_WaitForSingleObject(HANDLE handle);
void IPI_EnterCriticalSection(void);
void IPI_LeaveCriticalSection(void);
HINSTANCE IPI_SetAppInstance(HINSTANCE instance);
HINSTANCE IPI_GetAppInstance(void);
HWND IPI_SetMainWindow(HWND window);
HWND IPI_GetMainWindow(void);
// 1, or 0 for a null or too long text (IPI_MAX_TEXT); the getters give null while empty.
int IPI_SetIniFile(LPCSTR path);
LPCSTR IPI_GetIniFile(void);
int IPI_SetHelpTopic(LPCSTR text);
LPCSTR IPI_GetHelpTopic(void);
// The install folder of the executable with a trailing backslash (its App Paths "Path", else
// the current folder): the length, or 0 when an argument is null or 0 or nothing fits.
int IPI_GetInstallPath(LPCSTR exeName, int size, LPSTR out);
// Writes the App Paths entry: a Windows error code (0 done).
LONG IPI_RegInstallPath(LPCSTR exeName, LPCSTR path);
// The number of listed modeless dialogs after adding (a null window only counts).
int IPI_AddModelessDialog(HWND window);
int IPI_DeleteModelessDialog(HWND window);
BOOL IPI_IsDialogMessage(MSG* msg);
// The shared 216-colour palette (a reference counted), or null.
HPALETTE IPI_GetPalette(void);
int IPI_ReleasePalette(void);

// ---- Image types --------------------------------------------------------------------------------
LPCSTR kqImage_GetImageTypeName(int type, int selector);
LPCSTR kqImage_GetImageTypeNameEx(int type, int sourceType, int kind, int selector);
int kqImage_GetImageTypeList(int count, int* buffer);
int kqImage_GetImageTypeListEx(int flags, int count, int* buffer);
HMODULE kqImage_LoadLibrary(int type);
int kqImage_GetSaveImageTypeList(int wantedCount, const int* wanted, DWORD flags, int bitCount,
                                 int capacity, int* out);
int kqImage_ExpandImageType(int type, int all, ExpandedImageType* out);
int kqImage_FreeExpandImageType(ExpandedImageType* expanded);
int kqImage_RegFileType(LPCSTR key, LPCSTR newValue, LPSTR oldValue, DWORD* oldSize);
int kqImage_AddImageTypeComboBox(HWND window, int type, int selector);
int kqImage_AddImageTypeListBox(HWND window, int type, int selector);
int kqImage_GetImageTypeComboBox(HWND window, int index);
int kqImage_GetImageTypeListBox(HWND window, int index);
int kqImage_SetCurSelImageTypeComboBox(HWND window, int type);
int kqImage_SetCurSelImageTypeListBox(HWND window, int type);
int kqImage_SetSelImageTypeListBox(HWND window, int type, BOOL select);
// Image lists and bitmaps of the strips 1000 + n of this library (16 x 16 pictures).
HIMAGELIST kqImage_CreateImageList(int n);
HBITMAP kqImage_CreateMappedBitmap(int n, DWORD flags, struct _COLORMAP* map, int mapCount,
                                   int* pictures);
// ---- Image operations ---------------------------------------------------------------------------
// DIB_Operation of pixops under the application core's name: same arguments and results.
int kqImage_Operation(int operation, LONG parameter, const BITMAPINFOHEADER* header,
                      const BYTE* bits, BITMAPINFOHEADER** outHeader, BYTE** outBits);
// DIB_EffectFilter of pixops (its contract on the pair: pixops.h); the leading value is not
// used.
int kqImage_Filter(int value, int effect, BITMAPINFOHEADER** header, BYTE** bits);
PF_END_DECLS
