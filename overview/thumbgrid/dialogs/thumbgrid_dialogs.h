// Dialogs of the overview control: the file pick dialog with thumbnails, the thumbnail export
// settings, the path change, add position and add method dialogs, the thumbnail list, the find
// and sort dialogs, the demonstration lock dialogs, the picture preview window and the
// wallpaper dialog.
#pragma once

#include <windows.h>

#define THUMBEXPORTSETTINGS_SIZE 356
#define THUMBPICKREQUEST_SIZE 76

// The request of the file pick dialog with thumbnails (kqImageOV_GetOpenFileName).
typedef struct ThumbPickRequest {
  DWORD size;  // THUMBPICKREQUEST_SIZE
  HWND owner;
  HINSTANCE instance;
  INT typeCount;
  INT* types;
  INT filterIndex;  // 0 all types, n the n-th; in and out
  DWORD flags;
  INT dialogTemplate;  // 0 = built-in
  LPCSTR pattern;
  LPSTR folder;  // in and out
  INT folderSize;
  INT copyMode;  // -1 add at a position, 0 no copy, 1 copy keeping names, 2 names from dates
  LPSTR copyFolder;
  INT copyFolderSize;
  LPCSTR title;
  INT insertPos;  // in and out; -1 = at the end
  DWORD duplicateOption;
  INT fileCount;
  LPSTR* files;
} ThumbPickRequest;

// The process-wide settings of the thumbnail export (dialog 10020).
typedef struct ThumbExportSettings {
  DWORD size;  // THUMBEXPORTSETTINGS_SIZE
  HWND control;
  CHAR prefix[65];
  CHAR folder[261];  // with a trailing separator after the dialog
  INT serialKind;    // 0 the item's number as shown, 1 the position in the selection
  INT base;
  INT alignment;  // 0 right-aligned with leading zeros, 1 left-aligned
  INT digits;
  INT imageType;
} ThumbExportSettings;

// The record of the path change dialog (template 10019): the caller sets size and control.
#define PATHCHANGEDATA_SIZE 40
typedef struct PathChangeData {
  DWORD size;
  HWND control;
  INT folderCount;
  LPSTR* folders;  // distinct folders with their trailing backslash, sorted
  INT* folderItemCounts;
  BYTE* folderChanged;  // 1: the row has a new folder
  INT currentRow;       // -1 none
  INT updating;         // 1 while the dialog writes its edit fields
  INT selCount;
  INT* selItems;  // -1 once the item was moved
} PathChangeData;
// The record of the add position (10049) and add method (10030) dialogs.
#define ADDITEMSREQUEST_SIZE 32
typedef struct AddItemsRequest {
  DWORD size;
  HWND control;
  INT centre;
  DWORD locked;  // bit 0 method, bit 1 position, bit 2 duplicate choices
  INT method;    // 0 pick files, 1 scan a folder
  INT position;  // insert before this index; -1 at the end
  DWORD duplicateOption;
  INT updating;
} AddItemsRequest;
PF_BEGIN_DECLS
// The dialog procedures of the path change, add position and add method dialogs.
INT_PTR CALLBACK kqImageOverView_ChangePathDlg(HWND dialog, UINT message, WPARAM wParam,
                                               LPARAM lParam);
INT_PTR CALLBACK kqImageOverView_AddPosDlg(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK kqImageOverView_AddMethodDlg(HWND dialog, UINT message, WPARAM wParam,
                                              LPARAM lParam);
// The thumbnail list dialog (template 10023, modeless).
INT_PTR CALLBACK kqImageOverView_ItemListDlg(HWND dialog, UINT message, WPARAM wParam,
                                             LPARAM lParam);
PF_END_DECLS

// Private messages of the find and sort dialogs.
#define OVDLG_REFRESH 0x6FC0  // wParam 1 = the first fill
#define OVDLG_UPDATEBUTTONS 0x6FC4
#define OVDLG_RELOADTYPES 0x6FE2  // the find dialog's file page: the image types afresh

PF_BEGIN_DECLS
INT_PTR kqImageOverView_SortDlg(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR kqImageOverView_FindDlg(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
PF_END_DECLS

// Private message of the file pick dialog: refreshes its status bar (wParam low word the
// message part's string, byte 2 repaint at once, byte 3 the parts; lParam the strings' module).
#define FILEPICK_SETSTATUS 0x6FD4

// The record of the demonstration lock dialog (10031); the unlock dialog (10032) uses the
// first three fields (size 20).
typedef struct DemoLockRequest {
  DWORD size;  // 24, or 20 for the unlock dialog
  HWND control;
  CHAR password[12];
  DWORD options;
} DemoLockRequest;

PF_BEGIN_DECLS
int kqImageOV_GetOpenFileName(ThumbPickRequest* request);
INT_PTR CALLBACK kqImageOV_TempDlgProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK kqImageOverView_DemoLockDlg(HWND window, UINT message, WPARAM wParam,
                                             LPARAM lParam);
INT_PTR CALLBACK kqImageOverView_DemoUnlockDlg(HWND window, UINT message, WPARAM wParam,
                                               LPARAM lParam);
PF_END_DECLS

// WM_USER's lParam for the picture preview window (OVPREVIEW_CLASS): the window keeps a copy.
typedef struct PreviewPictureParam {
  HWND control;  // the overview control whose palette the picture uses
  INT mode;      // 0 centred, 1 tiled, 2 stretched, 3 aligned by `alignment`, else at x, y
  UINT alignment;
  INT x, y;                   // window pixels for the placed mode
  INT enteredX, enteredY;     // as the user entered them; 0 centres that coordinate
  BITMAPINFOHEADER** header;  // the caller's picture; the window may replace it (8-bit copy)
  BYTE** bits;
  HPALETTE palette;  // selected on palette displays; 0 none
} PreviewPictureParam;

// Placements of the wallpaper dialog.
#define WALLPAPER_CENTER 0
#define WALLPAPER_TILE 1
#define WALLPAPER_STRETCH 2
#define WALLPAPER_ALIGNED 3
#define WALLPAPER_POSITION 4

#define WALLPAPERSETTINGS_SIZE 68

// The wallpaper dialog's record (templates 10022 and 10033), one per process.
typedef struct WallpaperSettings {
  DWORD size;  // WALLPAPERSETTINGS_SIZE
  HWND control;
  INT mode;        // WALLPAPER_*
  UINT alignment;  // 5, 9, 6 or 10 for WALLPAPER_ALIGNED
  INT x, y;        // WALLPAPER_POSITION
  INT imageKind;   // 0 collage of the selected thumbnails, 1 the real picture
  INT fullDialog;  // 1 template 10022, 0 template 10033
  HWND previewWindow;
  LPSTR collageFile;  // temporary bitmap files, owned (kqAlloc); null until made
  LPSTR imageFile;
  INT updating;
  INT styleValueExists;
  INT targetItem;
  BITMAPINFOHEADER* previewHeader;  // the preview picture, scaled to the preview window
  BYTE* previewBits;
  INT previewKind;
} WallpaperSettings;

PF_BEGIN_DECLS
LRESULT CALLBACK kqImageOverView_Preview(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK kqImageOverView_WallpaperDlg(HWND dialog, UINT message, WPARAM wParam,
                                              LPARAM lParam);
PF_END_DECLS
