// albumwindow: the album frame windows. One global window class, kqImageOverViewSDI, whose
// windows are overview frames or (style bit 0x8000) album frames, each hosting one thumbnail
// control; their API messages SDM_* (0x6FD0-0x6FE1, inside the control's 0x6E00-0x6FFF); the
// process-wide design and environment record FrameDesign with its ini reader and writer; the
// frames' design, settings and version dialogs.
//
// Records exchanged with other modules carry a size field that is a version tag (the *_SIZE
// constants), checked by the receiver; on this 64-bit build it is not sizeof. FrameDesign's
// bytes before FRAMEDESIGN_TAIL_OFFSET are byte-exact with the stored layout; the run-time
// tail after them holds native pointers and is never taken from a caller's copy.
#pragma once

#include <windows.h>
#include <commctrl.h>

#include <stddef.h>

#include "addonmenu.h"  // PlugInMenuHost (the library is bound by name)
#include "thumbgrid.h"  // OverviewDesign, SaveOptions, OVM_*

// ---- Window class, resources and tags ----------------------------------------------------------
#define FRAME_CLASS "kqImageOverViewSDI"
#define FRAME_ALBUM_STYLE 0x8000                  // window style bit of an album frame
#define FRAME_MENU_OVERVIEW "KQIMAGEOVERVIEWSDI"  // also the class menu and icon name
#define FRAME_MENU_ALBUM "KQIMAGEALBUMSDI"
#define FRAME_ICON_OVERVIEW "kqImageOverViewSDI"
#define FRAME_ICON_ALBUM "kqImageAlbumSDI"
#define FRAME_LIBRARY "albumwindow"       // the library, loaded by name for its resources
#define FRAME_INI_NAME "albumwindow.INI"  // the ini file in the install folder and in SYS
#define FRAME_INITFILE_DEFAULT "kqOverViewInitFile"  // default name of the hand-over mapping
#define FRAME_BACKPICTURE_NAME "OVBKGND.BMP"         // chosen back picture, stored in SYS
#define FRAME_ITEMBACKPICTURE_NAME "OVITEMBK.BMP"    // chosen thumbnail-frame picture, in SYS
#define FRAME_ALBUMDESIGN_T "albumデザイン(T)"       // the album frame's designs in SYS
#define FRAME_ALBUMDESIGN_Y "albumデザイン(Y)"
#define FRAME_PLUGIN_NUMBER 1400  // host number handed to the plug-in host
#define FRAME_PLUGIN_FIRSTID 10000

// Plug-in host kinds.
#define PLGHOST_ALBUMFRAME 0
#define PLGHOST_EXPLORER 1
#define PLGHOST_VIEWER 3
#define PLGHOST_WATERMARKVIEWER 4

// ---- API messages of the frames
// ------------------------------------------------------------------
#define SDM_SETDESIGN 0x6FD0  // wParam non-zero: also write the ini; lParam FrameDesign*
#define SDM_GETDESIGN 0x6FD1  // wParam 0: copy the live design; else read the ini
#define SDM_NEWWINDOW 0x6FD2  // wParam 0: receiver's mode; else low word of lParam
#define SDM_GETTITLE 0x6FD3   // wParam low word buffer size, lParam buffer or 0
#define SDM_GETCONTROL 0x6FD4
#define SDM_ENUMWINDOWS 0x6FD5  // wParam: low word order, byte 2 skip iconic, byte 3 locked
#define SDM_SETSTATUS 0x6FD6    // wParam: low word string id, byte 2 now, byte 3 part mask
#define SDM_UPDATETOOLBAR 0x6FD7
#define SDM_GETINSTALLPATH 0x6FD8  // wParam registry sub-key, lParam buffer of 261
#define SDM_SETMENUIMAGES 0x6FD9
#define SDM_REGISTERMESSAGES 0x6FDB
#define SDM_GETLASTWINDOW 0x6FDC
#define SDM_GETWINDOWDATA 0x6FDD
#define SDM_GETFOLDERNAMES 0x6FDE  // lParam FrameFolderNames*
#define SDM_GETDESIGNDATA 0x6FDF
#define SDM_SETINITFILENAME 0x6FE0  // lParam name (at most 259 characters)
#define SDM_GETINITFILENAME 0x6FE1  // as SDM_GETTITLE

// Copy/move dialog: refresh its list (wParam 1 also starts the refresh timer).
#define CMM_REFRESHLIST 0x6FC0

// Frame command ids handled by the frames themselves: the ids below 1000 and two of the control's
// range. Every other id is one of the control's IDM_* commands (thumbgrid_commands.h) and is
// passed to it.
#define FRAMECMD_NEWWINDOW 11
#define FRAMECMD_SAVECLOSE 12
#define FRAMECMD_SAVEALLCLOSE 13
#define FRAMECMD_CLOSE 14
#define FRAMECMD_CLOSEALL 15
#define FRAMECMD_WINDOWFIRST 20  // opens the window commands' range (no menu item of its own)
#define FRAMECMD_CASCADE 21
#define FRAMECMD_TILEVERT 22
#define FRAMECMD_TILEHORZ 23
#define FRAMECMD_MINIMIZEALL 24
#define FRAMECMD_RESTOREALL 25
#define FRAMECMD_NEXTWINDOW 26
#define FRAMECMD_PREVWINDOW 27
#define FRAMECMD_NEWDESIGN 30
#define FRAMECMD_DESIGN 31
#define FRAMECMD_COPYMOVE 32
#define FRAMECMD_HELP 33
#define FRAMECMD_SETTINGS 34
#define FRAMECMD_NEWOVERVIEW 40
#define FRAMECMD_NEWALBUM 41
#define FRAMECMD_ALBUMSHELF 42
#define FRAMECMD_FOLDERGALLERY 43
#define FRAMECMD_RECENTSEP 80  // recent files: 81-90
#define FRAMECMD_WINDOWSEP 91  // window list: 92 on
#define FRAMECMD_EMPTYALBUM 1005
#define FRAMECMD_VERSION 1037

// ---- Records ----------------------------------------------------------------------------------
#define FRAMEDESIGN_SIZE 2604
#define FRAMEDESIGN_TAIL_OFFSET 2520  // SDM_SETDESIGN copies the bytes before this offset
#define DESIGNDIALOGPARAM_SIZE 2628
#define COPYMOVEPARAM_SIZE 24
#define FRAMEFOLDERNAMES_MINSIZE 108
#define FRAME_PATH_SIZE 261
#define FRAME_TYPES_MAX 30

// addonmenu's host functions, bound by name.
typedef int (*PlugInMenu_InitializeProc)(PlugInMenuHost*, int, int, LPCSTR, int);
typedef int (*PlugInMenu_ReleaseProc)(PlugInMenuHost*);
typedef int (*PlugInMenu_AppendMenuProc)(PlugInMenuHost*, int, HMENU, int, UINT, LPCSTR, int);
typedef int (*PlugInMenu_LoadStringProc)(PlugInMenuHost*, int, LPSTR, int);
typedef LRESULT (*PlugInMenu_IsEnabledProc)(PlugInMenuHost*, HWND, int, LPARAM);
typedef LRESULT (*PlugInMenu_ExecuteProc)(PlugInMenuHost*, HWND, int);
#define PLUGINMENU_POPUP 0x10

// The frames' design and environment record (one live copy per process).
typedef struct FrameDesign {
  DWORD size;     // FRAMEDESIGN_SIZE
  INT albumType;  // 900, or 901 for the longer type list
  DWORD Style;
  DWORD DupCheck;
  INT MaxInstance;
  INT typeCount;
  INT types[FRAME_TYPES_MAX];
  CHAR ImagePath[FRAME_PATH_SIZE];
  CHAR ItemImagePath[FRAME_PATH_SIZE];
  CHAR DesignPath[FRAME_PATH_SIZE];
  CHAR sysFolder[FRAME_PATH_SIZE];
  CHAR plugFolder[FRAME_PATH_SIZE];
  CHAR SplashFile[FRAME_PATH_SIZE];
  BYTE unused1[2];
  INT ImageCount;
  INT DblClkCmd;
  INT FooterType;
  INT HintType;
  INT FileMode;
  INT Filter;
  INT MaxDIB;
  INT MoviePos;
  INT UIMode;
  SaveOptions saveOptions;
  BYTE reserved1[40];
  OverviewDesign design;
  BYTE reserved2[96];
  // Run-time tail: native pointers, set by the process's first frame.
  LPSTR installFolder;
  LPSTR iniFile;
  LPSTR backPictureName;
  LPSTR itemBackPictureName;
  DWORD* frameExStyle;
  INT* frameCount;
  HWND** frameList;
  HPALETTE* palette;
  HIMAGELIST* menuImages;
  HIMAGELIST* menuImages2;
  WORD hostKind;
  WORD unused2;
  PlugInMenuHost plugInHost;
  PlugInMenu_InitializeProc PlugInMenu_Initialize;
  PlugInMenu_ReleaseProc PlugInMenu_Release;
  PlugInMenu_AppendMenuProc PlugInMenu_AppendMenu;
  PlugInMenu_LoadStringProc PlugInMenu_LoadString;
  PlugInMenu_IsEnabledProc PlugInMenu_IsEnabled;
  PlugInMenu_ExecuteProc PlugInMenu_Execute;
} FrameDesign;

#ifdef __cplusplus
static_assert(sizeof(OverviewDesign) == OVERVIEWDESIGN_SIZE, "OverviewDesign is 620 bytes");
static_assert(sizeof(SaveOptions) == SAVEOPTIONS_SIZE, "SaveOptions is 16 bytes");
static_assert(offsetof(FrameDesign, types) == 24);
static_assert(offsetof(FrameDesign, ImagePath) == 144);
static_assert(offsetof(FrameDesign, ItemImagePath) == 405);
static_assert(offsetof(FrameDesign, DesignPath) == 666);
static_assert(offsetof(FrameDesign, sysFolder) == 927);
static_assert(offsetof(FrameDesign, plugFolder) == 1188);
static_assert(offsetof(FrameDesign, SplashFile) == 1449);
static_assert(offsetof(FrameDesign, ImageCount) == 1712);
static_assert(offsetof(FrameDesign, UIMode) == 1744);
static_assert(offsetof(FrameDesign, saveOptions) == 1748);
static_assert(offsetof(FrameDesign, design) == 1804);
static_assert(offsetof(FrameDesign, design.frameFile) == 1820);
static_assert(offsetof(FrameDesign, design.frameWidth) == 2080);
static_assert(offsetof(FrameDesign, design.gapX) == 2112);
static_assert(offsetof(FrameDesign, design.imageAreaColor) == 2136);
static_assert(offsetof(FrameDesign, design.backPictureFile) == 2156);
static_assert(offsetof(FrameDesign, design.backColor) == 2420);
static_assert(offsetof(FrameDesign, installFolder) == FRAMEDESIGN_TAIL_OFFSET);
#endif

// The sub-folder names of the install folder (SDM_GETFOLDERNAMES); the last is the splash file.
typedef struct FrameFolderNames {
  DWORD size;  // at least FRAMEFOLDERNAMES_MINSIZE
  CHAR names[8][12];
  BYTE reserved[8];
} FrameFolderNames;

// The record of one frame (window long 0; SDM_GETWINDOWDATA). A host of the API keeps a record
// of this layout for its own window.
typedef struct FrameWindowData {
  DWORD kind;  // IPIWND_ALBUMFRAME
  LPSTR titleSuffix;
  HWND control;
  HWND statusBar;
  HWND tooltips;
  HWND toolbar;
  INT* frameCount;
  HWND** frameList;
  INT progressCurrent;
  INT progressTotal;
  INT helpCommand;
  INT findShown;
  DWORD dupOption;
  HINSTANCE resources;
  LPSTR helpFile;
  WORD fileMenuIndex;
  WORD windowMenuIndex;
  void* buffers[10];
  DWORD bufferSizes[10];
  HWND progressWindow;
  INT progressState;
  INT progressKind;
  INT progressDepth;
} FrameWindowData;

// The parameter of the design and settings dialogs.
typedef struct DesignDialogParam {
  DWORD size;  // DESIGNDIALOGPARAM_SIZE
  INT page;
  INT remembered1;
  INT remembered2;
  HWND owner;
  FrameDesign design;
  DWORD applied;
} DesignDialogParam;

// The parameter of the version dialogs 108 and 256.
typedef struct VersionDialogParam {
  HWND owner;
  HINSTANCE instance;
  LPCSTR bitmap;  // resource name or MAKEINTRESOURCE id
} VersionDialogParam;

// The parameter of the copy/move dialog 109.
typedef struct CopyMoveParam {
  DWORD size;  // COPYMOVEPARAM_SIZE
  HWND source;
  HWND target;
  INT position;  // -1 = after the last thumbnail
  INT count;
  HWND* windows;
} CopyMoveParam;

// ---- Exports ---------------------------------------------------------------------------------
PF_BEGIN_DECLS
// Window procedures: the overview frame (and the API handler for 0x6E00-0x6FFF) and the album
// frame.
LRESULT CALLBACK kqImageOverViewSDI(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT CALLBACK kqImageAlbumSDI(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// Design and settings dialogs (procedures of the library's dialogs 101-122 and 256).
INT_PTR CALLBACK kqImageOverViewSDI_InitDesignDlg(HWND, UINT, WPARAM, LPARAM);     // 101
INT_PTR CALLBACK kqImageOverViewSDI_CurrentDesignDlg(HWND, UINT, WPARAM, LPARAM);  // 102
INT_PTR CALLBACK kqImageOverViewSDI_DesignFileDlg(HWND, UINT, WPARAM, LPARAM);     // 103
INT_PTR CALLBACK kqImageOverViewSDI_AlbumDesignDlg(HWND, UINT, WPARAM, LPARAM);    // 107
INT_PTR CALLBACK kqImageOverViewSDI_FilmDesignDlg(HWND, UINT, WPARAM, LPARAM);     // 106
INT_PTR CALLBACK kqImageOverViewSDI_StyleDlg(HWND, UINT, WPARAM, LPARAM);          // 104, 105
INT_PTR CALLBACK kqImageOverViewSDI_VersionDlg(HWND, UINT, WPARAM, LPARAM);        // 108, 256
INT_PTR CALLBACK kqImageOverViewSDI_InitParamsDlg(HWND, UINT, WPARAM, LPARAM);     // 110
INT_PTR CALLBACK kqImageOverViewSDI_InitParamsDlgEx(HWND, UINT, WPARAM, LPARAM);   // 113
INT_PTR CALLBACK kqImageOverViewSDI_StyleDlgEx(HWND, UINT, WPARAM, LPARAM);        // 111, 112

// Save formats from section GLOBALPARAMS of an ini file (options->size set by the caller): 1, or
// 0 when an argument is null.
int kqImageOV_GetSaveOptIniFile(SaveOptions* options, LPCSTR iniFile);
// A text of the frame's system for plug-ins (type 1 install folder, 2 plug-in folder, 3 ini
// file, 4 help topic): length + 1, or 0 (also when `size` cannot hold it; the buffer's first
// byte is cleared whenever given).
int kqPlug_GetSystemParameters(HWND frame, int type, UINT size, LPSTR buffer);
PF_END_DECLS

#ifdef __cplusplus
namespace albumwindow {
// Reads `design` from the ini file; design->installFolder and hostKind must be set. 1, or 0
// when an argument is null.
int ReadDesign(HWND frame, FrameDesign* design, LPCSTR iniFile);
// Writes `design` to the ini file (sections GLOBALPARAMS and DESIGN) in one replacement of the
// file. 1, or 0 when the record or the path is null or the file cannot be written (the last
// error tells why).
int WriteDesign(HWND frame, const FrameDesign* design, LPCSTR iniFile);
// The library's own module (strings, menus, dialogs, icons, bitmaps).
HINSTANCE Module();
// The procedure of the copy/move dialog 109 (lParam a CopyMoveParam; ends with 1 copy, 10 move
// or 2 cancel); not exported.
INT_PTR CALLBACK CopyMoveDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
}  // namespace albumwindow
#endif
