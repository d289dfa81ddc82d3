// System parameters (SystemParametersInfoA), state drawing (DrawStateA) and icon objects
// (CreateIcon, LoadIconA / LoadImageA for the standard icons and a module's icon resources,
// CreateIconFromResourceEx, DestroyIcon).
//
// Icons are opaque handles of this area's own table. An icon keeps its size, planes, bit
// count and its drawn form (DrawIconEx): per pixel the AND bit and the XOR colour.
//
// Icon resources are declared as the platform stores them: each picture an RT_ICON resource
// (a BITMAPINFOHEADER whose height counts the colour bits and the mask, the masks and colour
// table, colour bits of a DIB depth (1 to 32 bits, BI_RGB or BI_BITFIELDS), the 1-bit AND
// mask; rows bottom-up, DWORD-aligned) with an id of its own, and an RT_GROUP_ICON directory
// (reserved 0, type 1, count, then per picture width, height, colour count, reserved, planes,
// bit count, bytes, RT_ICON id) under the icon's name. The alpha byte of 32-bit pictures is
// not used (the mask decides), and compressed (PNG) pictures are not read.
//
// Where the code is (src/user/): sysparams.cpp system parameters and state drawing; icons.cpp
// icon objects; cursors.cpp the cursors.
#pragma once

#include "platform/types.h"
#include "platform/controls.h"  // IMAGE_* of LoadImageA

// ---- SystemParametersInfoA ------------------------------------------------------------------
#define SPI_GETWORKAREA 0x0030
#define SPI_GETNONCLIENTMETRICS 0x0029
#define SPI_SETNONCLIENTMETRICS 0x002A
#define SPI_GETWHEELSCROLLLINES 0x0068
#define SPI_SETWHEELSCROLLLINES 0x0069
#define SPI_GETSCREENSAVEACTIVE 0x0010
#define SPI_SETSCREENSAVEACTIVE 0x0011
#define SPI_SETDESKWALLPAPER 0x0014
#define SPI_GETDESKWALLPAPER 0x0073
#define SPIF_UPDATEINIFILE 0x0001
#define SPIF_SENDCHANGE 0x0002
#define SPIF_SENDWININICHANGE SPIF_SENDCHANGE
#define WHEEL_DELTA 120
#define WHEEL_PAGESCROLL 0xFFFFFFFFu

#if __has_include("platform/gdi.h")
#include "platform/gdi.h"
typedef struct tagNONCLIENTMETRICSA {
  UINT cbSize;
  int iBorderWidth;
  int iScrollWidth;
  int iScrollHeight;
  int iCaptionWidth;
  int iCaptionHeight;
  LOGFONTA lfCaptionFont;
  int iSmCaptionWidth;
  int iSmCaptionHeight;
  LOGFONTA lfSmCaptionFont;
  int iMenuWidth;
  int iMenuHeight;
  LOGFONTA lfMenuFont;
  LOGFONTA lfStatusFont;
  LOGFONTA lfMessageFont;
} NONCLIENTMETRICSA, *PNONCLIENTMETRICSA, *LPNONCLIENTMETRICSA;
typedef NONCLIENTMETRICSA NONCLIENTMETRICS;
#endif

// ---- DrawStateA -----------------------------------------------------------------------------
#define DST_COMPLEX 0x0000
#define DST_TEXT 0x0001
#define DST_PREFIXTEXT 0x0002
#define DST_ICON 0x0003
#define DST_BITMAP 0x0004
#define DSS_NORMAL 0x0000
#define DSS_UNION 0x0010
#define DSS_DISABLED 0x0020
#define DSS_MONO 0x0080
#define DSS_HIDEPREFIX 0x0200
#define DSS_PREFIXONLY 0x0400
#define DSS_RIGHT 0x8000

typedef BOOL(CALLBACK* DRAWSTATEPROC)(HDC hdc, LPARAM lData, WPARAM wData, int cx, int cy);

// ---- icons ----------------------------------------------------------------------------------
#define IDI_APPLICATION MAKEINTRESOURCE(32512)
#define IDI_HAND MAKEINTRESOURCE(32513)
#define IDI_QUESTION MAKEINTRESOURCE(32514)
#define IDI_EXCLAMATION MAKEINTRESOURCE(32515)
#define IDI_ASTERISK MAKEINTRESOURCE(32516)
#define IDI_WINLOGO MAKEINTRESOURCE(32517)
#define IDI_WARNING IDI_EXCLAMATION
#define IDI_ERROR IDI_HAND
#define IDI_INFORMATION IDI_ASTERISK
// ---- cursors (src/user/cursors.cpp) ----
#define IDC_ARROW MAKEINTRESOURCE(32512)
#define IDC_IBEAM MAKEINTRESOURCE(32513)
#define IDC_WAIT MAKEINTRESOURCE(32514)
#define IDC_SIZEALL MAKEINTRESOURCE(32646)
#define IDC_SIZEWE MAKEINTRESOURCE(32644)
#define IDC_SIZENS MAKEINTRESOURCE(32645)
#define IDC_NO MAKEINTRESOURCE(32648)
#define IDC_HELP MAKEINTRESOURCE(32651)
#define DI_MASK 0x0001
#define DI_IMAGE 0x0002
#define DI_NORMAL 0x0003
#define DI_COMPAT 0x0004
#define DI_DEFAULTSIZE 0x0008
#define DI_NOMIRROR 0x0010

#define LR_DEFAULTCOLOR 0x00000000
#define LR_MONOCHROME 0x00000001
#define LR_COLOR 0x00000002
#define LR_LOADFROMFILE 0x00000010
#define LR_LOADTRANSPARENT 0x00000020
#define LR_DEFAULTSIZE 0x00000040
#define LR_VGACOLOR 0x00000080
#define LR_LOADMAP3DCOLORS 0x00001000
#define LR_CREATEDIBSECTION 0x00002000
#define LR_SHARED 0x00008000

typedef struct _ICONINFO {
  BOOL fIcon;
  DWORD xHotspot;
  DWORD yHotspot;
  HBITMAP hbmMask;
  HBITMAP hbmColor;
} ICONINFO, *PICONINFO;

PF_BEGIN_DECLS
// SPI_GETNONCLIENTMETRICS (pvParam a NONCLIENTMETRICSA whose cbSize is set), the wheel lines
// (SPI_GETWHEELSCROLLLINES into a UINT; SPI_SETWHEELSCROLLLINES from uiParam, a process-wide
// setting, 3 at start), the work area (SPI_GETWORKAREA into a RECT: the screen less the
// display's panels, _NET_WORKAREA). The screen saver (src/sysparams/desktop.cpp):
// SPI_SETSCREENSAVEACTIVE FALSE switches it off while this process lives (with a display the
// server's saver and power saving are suspended for this connection), TRUE back on;
// SPI_GETSCREENSAVEACTIVE (a BOOL) is FALSE while any living process of the session holds it
// off. The desktop picture: SPI_SETDESKWALLPAPER (pvParam a bitmap file's path) composes it at
// the screen size as HKEY_CURRENT_USER "Control Panel\Desktop" says (TileWallpaper "1" tiled;
// WallpaperOriginX/Y placed there; WallpaperStyle "2" or TileWallpaper "2" stretched; else
// centred; the desktop colour around it), keeps it as "wallpaper.bmp" in the data folder and
// applies it: on a GNOME-family desktop (XDG_CURRENT_DESKTOP) with `gsettings`, as
// org.gnome.desktop.background picture-uri(-dark) "stretched"; else as the X root window's
// background; headless it is kept only. A picture that cannot be read or applied answers
// FALSE with the error and changes nothing. SPI_GETDESKWALLPAPER copies the path last set
// (uiParam bytes). SPIF_SENDCHANGE sends WM_SETTINGCHANGE to the session's top-level windows.
// Other actions fail with ERROR_INVALID_PARAMETER.
PF_API BOOL SystemParametersInfoA(UINT uiAction, UINT uiParam, PVOID pvParam, UINT fWinIni);
#define SystemParametersInfo SystemParametersInfoA
// DST_TEXT / DST_PREFIXTEXT (lData the text, wData its length or 0) and DST_BITMAP (lData the
// HBITMAP), normal or DSS_DISABLED (embossed: every pixel that is not the background white,
// or the text, drawn in the 3-D highlight colour one pixel down and right, then in the 3-D
// shadow colour in place). A zero cx/cy is measured. DST_COMPLEX calls the procedure.
PF_API BOOL DrawStateA(HDC hdc, HBRUSH hbrFore, DRAWSTATEPROC qfnCallBack, LPARAM lData,
                       WPARAM wData, int x, int y, int cx, int cy, UINT uFlags);
#define DrawState DrawStateA

PF_API HICON CreateIcon(HINSTANCE hInstance, int nWidth, int nHeight, BYTE cPlanes, BYTE cBitsPixel,
                        const BYTE* lpbANDbits, const BYTE* lpbXORbits);
// hInstance null: the standard icons IDI_* (shared, never destroyed). Otherwise the module's
// RT_GROUP_ICON resource of that name at SM_CXICON x SM_CYICON, shared as with LR_SHARED.
PF_API HICON LoadIconA(HINSTANCE hInstance, LPCSTR lpIconName);
#define LoadIcon LoadIconA
// Cursors are entries of the icon table that keep a hot spot (GetIconInfo gives fIcon FALSE and
// it). Cursor resources are declared as the platform stores them: each picture an RT_CURSOR
// resource (the hot spot x and y as 16-bit words, then an icon picture as above) with an id of
// its own, and an RT_GROUP_CURSOR directory (reserved 0, type 2, count, then per picture width,
// height (twice the picture's), planes, bit count, bytes, RT_CURSOR id) under the cursor's name.
//
// hInstance null: the standard cursors IDC_ARROW, IBEAM, WAIT, SIZEALL, SIZEWE, SIZENS, NO
// (drawn by the layer, 32 x 32, shared, never destroyed; other names fail with
// ERROR_RESOURCE_NAME_NOT_FOUND). Otherwise the module's RT_GROUP_CURSOR resource at
// SM_CXCURSOR x SM_CYCURSOR, shared as with LR_SHARED.
PF_API HCURSOR LoadCursorA(HINSTANCE hInstance, LPCSTR lpCursorName);
#define LoadCursor LoadCursorA
PF_API BOOL DestroyCursor(HCURSOR hCursor);  // as DestroyIcon: shared cursors stay
// Confines the cursor to the rectangle (kept within the screen; a cursor outside is moved in,
// later moves are clipped); null frees it. GetClipCursor gives it, or the screen when free.
PF_API BOOL ClipCursor(const RECT* lpRect);
PF_API BOOL GetClipCursor(LPRECT lpRect);
// IMAGE_ICON and IMAGE_CURSOR (other types, and LR_LOADFROMFILE, fail with
// ERROR_CALL_NOT_IMPLEMENTED): the directory entry that fits cx x cy best, its picture
// stretched to that size (a cursor's hot spot scaled with it). A zero cx/cy is the system size
// with LR_DEFAULTSIZE, else the entry's own size. LR_SHARED: one per module, name and size,
// never destroyed. hInst null: the standard icons or cursors.
PF_API HANDLE LoadImageA(HINSTANCE hInst, LPCSTR name, UINT type, int cx, int cy, UINT fuLoad);
#define LoadImage LoadImageA
// The RT_ICON id of the entry of an icon directory (an RT_GROUP_ICON resource) that fits
// cx x cy best (0: the system size): the closest size, then the highest colour depth not above
// the display's (true colour: 32 bits; LR_MONOCHROME: 1 bit), then the first. 0 for a bad
// directory. Icons only: fIcon FALSE fails with ERROR_CALL_NOT_IMPLEMENTED.
PF_API int LookupIconIdFromDirectoryEx(PBYTE presbits, BOOL fIcon, int cxDesired, int cyDesired,
                                       UINT Flags);
PF_API int LookupIconIdFromDirectory(PBYTE presbits, BOOL fIcon);
// An icon from one picture (an RT_ICON resource, dwResSize bytes, every part checked against
// it; version 0x00020000 to 0x00030000) stretched to cx x cy (0: the system size with
// LR_DEFAULTSIZE, else the picture's own). Null with ERROR_INVALID_DATA for a bad picture.
// Icons only: fIcon FALSE fails with ERROR_CALL_NOT_IMPLEMENTED.
PF_API HICON CreateIconFromResourceEx(PBYTE presbits, DWORD dwResSize, BOOL fIcon, DWORD dwVer,
                                      int cxDesired, int cyDesired, UINT Flags);
// CreateIconFromResourceEx at the system size.
PF_API HICON CreateIconFromResource(PBYTE presbits, DWORD dwResSize, BOOL fIcon, DWORD dwVer);
PF_API BOOL DestroyIcon(HICON hIcon);
// The size and bit count of an icon (the layer's own query). FALSE for an unknown handle.
PF_API BOOL PfGetIconSize(HICON hIcon, int* width, int* height, int* bitCount);
// The icon at its own size: the AND mask, then the XOR image (DrawIconEx with DI_NORMAL).
PF_API BOOL DrawIcon(HDC hDC, int X, int Y, HICON hIcon);
// DI_MASK / DI_IMAGE alone copy that part, both AND then XOR; stretched to a non-zero cx/cy.
PF_API BOOL DrawIconEx(HDC hdc, int xLeft, int yTop, HICON hIcon, int cxWidth, int cyWidth,
                       UINT istepIfAniCur, HBRUSH hbrFlickerFreeDraw, UINT diFlags);
// New bitmaps the caller deletes: the mask (twice as tall, image below, for monochrome icons).
PF_API BOOL GetIconInfo(HICON hIcon, PICONINFO piconinfo);
// An icon from a mask bitmap (1 = background kept) and a colour bitmap (or none: monochrome).
PF_API HICON CreateIconIndirect(PICONINFO piconinfo);
// A new icon with the same size and bits (never a standard one: DestroyIcon removes it).
PF_API HICON CopyIcon(HICON hIcon);
PF_END_DECLS

// ---- copies of icons and cursors (src/user/copyimage.cpp) ---------------------------------
#define LR_COPYRETURNORG 0x00000004
#define LR_COPYDELETEORG 0x00000008
#define LR_COPYFROMRESOURCE 0x00004000
PF_BEGIN_DECLS
// IMAGE_ICON and IMAGE_CURSOR only: a new icon or cursor of cx x cy (0: the original's size;
// pictures and masks stretched, the hot spot scaled); LR_COPYDELETEORG destroys the original
// once the copy is made. Other types: null with ERROR_INVALID_PARAMETER.
PF_API HANDLE CopyImage(HANDLE h, UINT type, int cx, int cy, UINT flags);
PF_END_DECLS
