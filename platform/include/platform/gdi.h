// GDI: device contexts, bitmaps and DIBs, raster operations, pens, brushes, shapes, regions,
// palettes, fonts and text, system colours, window device contexts and window capture.
//
// GDI objects (HGDIOBJ, HDC) are opaque 32-bit values from the layer's own table, never
// pointers, and are never reused within a process: a deleted object's handle fails every
// call. All GDI calls are serialised by one lock, so device contexts and bitmaps may be used
// from any thread.
//
// Surfaces are 32 bits per pixel. On a palette display (PfSetScreen with paletteDisplay) every
// drawing into a window or a compatible bitmap is reduced through the palettes: plain RGB
// colours of pens, brushes and text go to the nearest of the 20 static colours,
// PALETTERGB/PALETTEINDEX colours and DIB pixels go through the DC's selected (realised)
// logical palette, and raster operations other than plain copies work on palette indices.
// Only the MM_TEXT mapping mode is supported. Text is rendered in monochrome through
// FreeType with faces chosen by fontconfig, or by a built-in fallback font.
//
// Where the code is (src/gdi/): objects.cpp objects, pens, brushes and system colours; dc.cpp
// device contexts and clipping; region.cpp regions and rectangles; bitmap.cpp bitmaps and DIBs
// (dib_format.cpp reads packed DIBs), loadbitmap.cpp LoadBitmapA; blit.cpp raster operations;
// draw.cpp lines, shapes, edges and frame controls; palette.cpp palettes; font.cpp and text.cpp
// fonts and text; window_dc.cpp window device contexts, scrolling and capture.
#pragma once

#include "platform/types.h"

// ---- object types, stock objects ------------------------------------------------------------
#define OBJ_PEN 1
#define OBJ_BRUSH 2
#define OBJ_DC 3
#define OBJ_METADC 4
#define OBJ_PAL 5
#define OBJ_FONT 6
#define OBJ_BITMAP 7
#define OBJ_REGION 8
#define OBJ_METAFILE 9
#define OBJ_MEMDC 10
#define OBJ_EXTPEN 11
#define OBJ_ENHMETADC 12
#define OBJ_ENHMETAFILE 13

#define WHITE_BRUSH 0
#define LTGRAY_BRUSH 1
#define GRAY_BRUSH 2
#define DKGRAY_BRUSH 3
#define BLACK_BRUSH 4
#define NULL_BRUSH 5
#define HOLLOW_BRUSH NULL_BRUSH
#define WHITE_PEN 6
#define BLACK_PEN 7
#define NULL_PEN 8
#define OEM_FIXED_FONT 10
#define ANSI_FIXED_FONT 11
#define ANSI_VAR_FONT 12
#define SYSTEM_FONT 13
#define DEVICE_DEFAULT_FONT 14
#define DEFAULT_PALETTE 15
#define SYSTEM_FIXED_FONT 16
#define DEFAULT_GUI_FONT 17
#define DC_BRUSH 18
#define DC_PEN 19

#define CLR_INVALID 0xFFFFFFFF
#define GDI_ERROR 0xFFFFFFFFL
#define HGDI_ERROR ((HANDLE)(LONG_PTR)-1)

#define PALETTEINDEX(i) ((COLORREF)(0x01000000 | (DWORD)(WORD)(i)))
#define PALETTERGB(r, g, b) (0x02000000 | RGB(r, g, b))
#define DIBINDEX(n) ((COLORREF)(0x10FF0000 | (DWORD)(WORD)(n)))

// ---- system colours -------------------------------------------------------------------------
#define COLOR_SCROLLBAR 0
#define COLOR_BACKGROUND 1
#define COLOR_DESKTOP COLOR_BACKGROUND
#define COLOR_ACTIVECAPTION 2
#define COLOR_INACTIVECAPTION 3
#define COLOR_MENU 4
#define COLOR_WINDOW 5
#define COLOR_WINDOWFRAME 6
#define COLOR_MENUTEXT 7
#define COLOR_WINDOWTEXT 8
#define COLOR_CAPTIONTEXT 9
#define COLOR_ACTIVEBORDER 10
#define COLOR_INACTIVEBORDER 11
#define COLOR_APPWORKSPACE 12
#define COLOR_HIGHLIGHT 13
#define COLOR_HIGHLIGHTTEXT 14
#define COLOR_BTNFACE 15
#define COLOR_3DFACE COLOR_BTNFACE
#define COLOR_BTNSHADOW 16
#define COLOR_3DSHADOW COLOR_BTNSHADOW
#define COLOR_GRAYTEXT 17
#define COLOR_BTNTEXT 18
#define COLOR_INACTIVECAPTIONTEXT 19
#define COLOR_BTNHIGHLIGHT 20
#define COLOR_BTNHILIGHT COLOR_BTNHIGHLIGHT
#define COLOR_3DHIGHLIGHT COLOR_BTNHIGHLIGHT
#define COLOR_3DHILIGHT COLOR_BTNHIGHLIGHT
#define COLOR_3DDKSHADOW 21
#define COLOR_3DLIGHT 22
#define COLOR_INFOTEXT 23
#define COLOR_INFOBK 24
#define COLOR_HOTLIGHT 26
#define COLOR_GRADIENTACTIVECAPTION 27
#define COLOR_GRADIENTINACTIVECAPTION 28
#define COLOR_MENUHILIGHT 29
#define COLOR_MENUBAR 30

// ---- raster operations ----------------------------------------------------------------------
#define SRCCOPY 0x00CC0020
#define SRCPAINT 0x00EE0086
#define SRCAND 0x008800C6
#define SRCINVERT 0x00660046
#define SRCERASE 0x00440328
#define NOTSRCCOPY 0x00330008
#define NOTSRCERASE 0x001100A6
#define MERGECOPY 0x00C000CA
#define MERGEPAINT 0x00BB0226
#define PATCOPY 0x00F00021
#define PATPAINT 0x00FB0A09
#define PATINVERT 0x005A0049
#define DSTINVERT 0x00550009
#define BLACKNESS 0x00000042
#define WHITENESS 0x00FF0062
#define NOMIRRORBITMAP 0x80000000
#define CAPTUREBLT 0x40000000

#define R2_BLACK 1
#define R2_NOTMERGEPEN 2
#define R2_MASKNOTPEN 3
#define R2_NOTCOPYPEN 4
#define R2_MASKPENNOT 5
#define R2_NOT 6
#define R2_XORPEN 7
#define R2_NOTMASKPEN 8
#define R2_MASKPEN 9
#define R2_NOTXORPEN 10
#define R2_NOP 11
#define R2_MERGENOTPEN 12
#define R2_COPYPEN 13
#define R2_MERGEPENNOT 14
#define R2_MERGEPEN 15
#define R2_WHITE 16

#define BLACKONWHITE 1
#define WHITEONBLACK 2
#define COLORONCOLOR 3
#define HALFTONE 4
#define STRETCH_ANDSCANS BLACKONWHITE
#define STRETCH_ORSCANS WHITEONBLACK
#define STRETCH_DELETESCANS COLORONCOLOR
#define STRETCH_HALFTONE HALFTONE

#define TRANSPARENT 1
#define OPAQUE 2

#define ALTERNATE 1
#define WINDING 2

#define MM_TEXT 1

// ---- DIBs and bitmaps -----------------------------------------------------------------------
#define DIB_RGB_COLORS 0
#define DIB_PAL_COLORS 1
#define CBM_INIT 0x04L

typedef struct tagBITMAP {
  LONG bmType;
  LONG bmWidth;
  LONG bmHeight;
  LONG bmWidthBytes;
  WORD bmPlanes;
  WORD bmBitsPixel;
  LPVOID bmBits;
} BITMAP, *PBITMAP, *LPBITMAP;

typedef struct tagDIBSECTION {
  BITMAP dsBm;
  BITMAPINFOHEADER dsBmih;
  DWORD dsBitfields[3];
  HANDLE dshSection;
  DWORD dsOffset;
} DIBSECTION, *LPDIBSECTION, *PDIBSECTION;

static_assert(sizeof(BITMAP) == 32, "BITMAP on a 64-bit build");
static_assert(sizeof(DIBSECTION) == 104, "DIBSECTION on a 64-bit build");

// ---- pens and brushes -----------------------------------------------------------------------
#define PS_SOLID 0
#define PS_DASH 1
#define PS_DOT 2
#define PS_DASHDOT 3
#define PS_DASHDOTDOT 4
#define PS_NULL 5
#define PS_INSIDEFRAME 6
#define PS_USERSTYLE 7
#define PS_ALTERNATE 8
#define PS_STYLE_MASK 0x0000000F
#define PS_ENDCAP_ROUND 0x00000000
#define PS_ENDCAP_SQUARE 0x00000100
#define PS_ENDCAP_FLAT 0x00000200
#define PS_ENDCAP_MASK 0x00000F00
#define PS_JOIN_ROUND 0x00000000
#define PS_JOIN_BEVEL 0x00001000
#define PS_JOIN_MITER 0x00002000
#define PS_JOIN_MASK 0x0000F000
#define PS_COSMETIC 0x00000000
#define PS_GEOMETRIC 0x00010000
#define PS_TYPE_MASK 0x000F0000

#define BS_SOLID 0
#define BS_NULL 1
#define BS_HOLLOW BS_NULL
#define BS_HATCHED 2
#define BS_PATTERN 3
#define BS_INDEXED 4
#define BS_DIBPATTERN 5
#define BS_DIBPATTERNPT 6
#define BS_PATTERN8X8 7
#define BS_DIBPATTERN8X8 8

#define HS_HORIZONTAL 0
#define HS_VERTICAL 1
#define HS_FDIAGONAL 2
#define HS_BDIAGONAL 3
#define HS_CROSS 4
#define HS_DIAGCROSS 5

typedef struct tagLOGPEN {
  UINT lopnStyle;
  POINT lopnWidth;
  COLORREF lopnColor;
} LOGPEN, *PLOGPEN, *LPLOGPEN;

typedef struct tagLOGBRUSH {
  UINT lbStyle;
  COLORREF lbColor;
  ULONG_PTR lbHatch;
} LOGBRUSH, *PLOGBRUSH, *LPLOGBRUSH;

// ---- regions and clipping -------------------------------------------------------------------
#define ERROR 0
#define NULLREGION 1
#define SIMPLEREGION 2
#define COMPLEXREGION 3
#define RGN_ERROR ERROR

#define RGN_AND 1
#define RGN_OR 2
#define RGN_XOR 3
#define RGN_DIFF 4
#define RGN_COPY 5

// ---- device capabilities --------------------------------------------------------------------
#define DRIVERVERSION 0
#define TECHNOLOGY 2
#define HORZSIZE 4
#define VERTSIZE 6
#define HORZRES 8
#define VERTRES 10
#define BITSPIXEL 12
#define PLANES 14
#define NUMBRUSHES 16
#define NUMPENS 18
#define NUMMARKERS 20
#define NUMFONTS 22
#define NUMCOLORS 24
#define PDEVICESIZE 26
#define CURVECAPS 28
#define LINECAPS 30
#define POLYGONALCAPS 32
#define TEXTCAPS 34
#define CLIPCAPS 36
#define RASTERCAPS 38
#define ASPECTX 40
#define ASPECTY 42
#define ASPECTXY 44
#define LOGPIXELSX 88
#define LOGPIXELSY 90
#define SIZEPALETTE 104
#define NUMRESERVED 106
#define COLORRES 108
#define PHYSICALWIDTH 110
#define PHYSICALHEIGHT 111
#define PHYSICALOFFSETX 112
#define PHYSICALOFFSETY 113
#define VREFRESH 116
#define DESKTOPVERTRES 117
#define DESKTOPHORZRES 118
#define BLTALIGNMENT 119

#define DT_PLOTTER 0
#define DT_RASDISPLAY 1
#define DT_RASPRINTER 2

#define RC_BITBLT 1
#define RC_BANDING 2
#define RC_SCALING 4
#define RC_BITMAP64 8
#define RC_GDI20_OUTPUT 0x0010
#define RC_DI_BITMAP 0x0080
#define RC_PALETTE 0x0100
#define RC_DIBTODEV 0x0200
#define RC_BIGFONT 0x0400
#define RC_STRETCHBLT 0x0800
#define RC_FLOODFILL 0x1000
#define RC_STRETCHDIB 0x2000

// ---- palettes -------------------------------------------------------------------------------
#define PC_RESERVED 0x01
#define PC_EXPLICIT 0x02
#define PC_NOCOLLAPSE 0x04

#define SYSPAL_ERROR 0
#define SYSPAL_STATIC 1
#define SYSPAL_NOSTATIC 2
#define SYSPAL_NOSTATIC256 3

// ---- fonts and text -------------------------------------------------------------------------
#define LF_FACESIZE 32

typedef struct tagLOGFONTA {
  LONG lfHeight;
  LONG lfWidth;
  LONG lfEscapement;
  LONG lfOrientation;
  LONG lfWeight;
  BYTE lfItalic;
  BYTE lfUnderline;
  BYTE lfStrikeOut;
  BYTE lfCharSet;
  BYTE lfOutPrecision;
  BYTE lfClipPrecision;
  BYTE lfQuality;
  BYTE lfPitchAndFamily;
  CHAR lfFaceName[LF_FACESIZE];
} LOGFONTA, *PLOGFONTA, *LPLOGFONTA;
typedef LOGFONTA LOGFONT;
typedef LPLOGFONTA LPLOGFONT;

typedef struct tagTEXTMETRICA {
  LONG tmHeight;
  LONG tmAscent;
  LONG tmDescent;
  LONG tmInternalLeading;
  LONG tmExternalLeading;
  LONG tmAveCharWidth;
  LONG tmMaxCharWidth;
  LONG tmWeight;
  LONG tmOverhang;
  LONG tmDigitizedAspectX;
  LONG tmDigitizedAspectY;
  BYTE tmFirstChar;
  BYTE tmLastChar;
  BYTE tmDefaultChar;
  BYTE tmBreakChar;
  BYTE tmItalic;
  BYTE tmUnderlined;
  BYTE tmStruckOut;
  BYTE tmPitchAndFamily;
  BYTE tmCharSet;
} TEXTMETRICA, *PTEXTMETRICA, *LPTEXTMETRICA;
typedef TEXTMETRICA TEXTMETRIC;
typedef LPTEXTMETRICA LPTEXTMETRIC;

static_assert(sizeof(LOGFONTA) == 60, "LOGFONTA");
static_assert(sizeof(TEXTMETRICA) == 56, "TEXTMETRICA");

#define FW_DONTCARE 0
#define FW_THIN 100
#define FW_EXTRALIGHT 200
#define FW_LIGHT 300
#define FW_NORMAL 400
#define FW_REGULAR 400
#define FW_MEDIUM 500
#define FW_SEMIBOLD 600
#define FW_BOLD 700
#define FW_EXTRABOLD 800
#define FW_HEAVY 900

#define ANSI_CHARSET 0
#define DEFAULT_CHARSET 1
#define SYMBOL_CHARSET 2
#define SHIFTJIS_CHARSET 128
#define OEM_CHARSET 255

#define OUT_DEFAULT_PRECIS 0
#define OUT_STRING_PRECIS 1
#define OUT_CHARACTER_PRECIS 2
#define OUT_STROKE_PRECIS 3
#define OUT_TT_PRECIS 4
#define OUT_DEVICE_PRECIS 5
#define OUT_RASTER_PRECIS 6
#define OUT_TT_ONLY_PRECIS 7
#define OUT_OUTLINE_PRECIS 8
#define CLIP_DEFAULT_PRECIS 0
#define CLIP_CHARACTER_PRECIS 1
#define CLIP_STROKE_PRECIS 2
#define DEFAULT_QUALITY 0
#define DRAFT_QUALITY 1
#define PROOF_QUALITY 2
#define NONANTIALIASED_QUALITY 3
#define ANTIALIASED_QUALITY 4
#define DEFAULT_PITCH 0
#define FIXED_PITCH 1
#define VARIABLE_PITCH 2
#define FF_DONTCARE 0x00
#define FF_ROMAN 0x10
#define FF_SWISS 0x20
#define FF_MODERN 0x30
#define FF_SCRIPT 0x40
#define FF_DECORATIVE 0x50

#define TMPF_FIXED_PITCH 0x01
#define TMPF_VECTOR 0x02
#define TMPF_TRUETYPE 0x04
#define TMPF_DEVICE 0x08

#define TA_NOUPDATECP 0
#define TA_UPDATECP 1
#define TA_LEFT 0
#define TA_RIGHT 2
#define TA_CENTER 6
#define TA_TOP 0
#define TA_BOTTOM 8
#define TA_BASELINE 24

#define ETO_OPAQUE 0x0002
#define ETO_CLIPPED 0x0004

#define DT_TOP 0x00000000
#define DT_LEFT 0x00000000
#define DT_CENTER 0x00000001
#define DT_RIGHT 0x00000002
#define DT_VCENTER 0x00000004
#define DT_BOTTOM 0x00000008
#define DT_WORDBREAK 0x00000010
#define DT_SINGLELINE 0x00000020
#define DT_EXPANDTABS 0x00000040
#define DT_TABSTOP 0x00000080
#define DT_NOCLIP 0x00000100
#define DT_EXTERNALLEADING 0x00000200
#define DT_CALCRECT 0x00000400
#define DT_NOPREFIX 0x00000800
#define DT_INTERNAL 0x00001000
#define DT_EDITCONTROL 0x00002000
#define DT_PATH_ELLIPSIS 0x00004000
#define DT_END_ELLIPSIS 0x00008000
#define DT_MODIFYSTRING 0x00010000
#define DT_RTLREADING 0x00020000
#define DT_WORD_ELLIPSIS 0x00040000
#define DT_NOFULLWIDTHCHARBREAK 0x00080000
#define DT_HIDEPREFIX 0x00100000
#define DT_PREFIXONLY 0x00200000

// ---- edges and frame controls ---------------------------------------------------------------
#define BDR_RAISEDOUTER 0x0001
#define BDR_SUNKENOUTER 0x0002
#define BDR_RAISEDINNER 0x0004
#define BDR_SUNKENINNER 0x0008
#define BDR_OUTER (BDR_RAISEDOUTER | BDR_SUNKENOUTER)
#define BDR_INNER (BDR_RAISEDINNER | BDR_SUNKENINNER)
#define BDR_RAISED (BDR_RAISEDOUTER | BDR_RAISEDINNER)
#define BDR_SUNKEN (BDR_SUNKENOUTER | BDR_SUNKENINNER)
#define EDGE_RAISED (BDR_RAISEDOUTER | BDR_RAISEDINNER)
#define EDGE_SUNKEN (BDR_SUNKENOUTER | BDR_SUNKENINNER)
#define EDGE_ETCHED (BDR_SUNKENOUTER | BDR_RAISEDINNER)
#define EDGE_BUMP (BDR_RAISEDOUTER | BDR_SUNKENINNER)

#define BF_LEFT 0x0001
#define BF_TOP 0x0002
#define BF_RIGHT 0x0004
#define BF_BOTTOM 0x0008
#define BF_TOPLEFT (BF_TOP | BF_LEFT)
#define BF_TOPRIGHT (BF_TOP | BF_RIGHT)
#define BF_BOTTOMLEFT (BF_BOTTOM | BF_LEFT)
#define BF_BOTTOMRIGHT (BF_BOTTOM | BF_RIGHT)
#define BF_RECT (BF_LEFT | BF_TOP | BF_RIGHT | BF_BOTTOM)
#define BF_DIAGONAL 0x0010
#define BF_MIDDLE 0x0800
#define BF_SOFT 0x1000
#define BF_ADJUST 0x2000
#define BF_FLAT 0x4000
#define BF_MONO 0x8000

#define DFC_CAPTION 1
#define DFC_MENU 2
#define DFC_SCROLL 3
#define DFC_BUTTON 4
#define DFCS_CAPTIONCLOSE 0x0000
#define DFCS_CAPTIONMIN 0x0001
#define DFCS_CAPTIONMAX 0x0002
#define DFCS_CAPTIONRESTORE 0x0003
#define DFCS_CAPTIONHELP 0x0004
#define DFCS_MENUARROW 0x0000
#define DFCS_MENUCHECK 0x0001
#define DFCS_MENUBULLET 0x0002
#define DFCS_SCROLLUP 0x0000
#define DFCS_SCROLLDOWN 0x0001
#define DFCS_SCROLLLEFT 0x0002
#define DFCS_SCROLLRIGHT 0x0003
#define DFCS_SCROLLCOMBOBOX 0x0005
#define DFCS_SCROLLSIZEGRIP 0x0008
#define DFCS_BUTTONCHECK 0x0000
#define DFCS_BUTTONRADIOIMAGE 0x0001
#define DFCS_BUTTONRADIOMASK 0x0002
#define DFCS_BUTTONRADIO 0x0004
#define DFCS_BUTTON3STATE 0x0008
#define DFCS_BUTTONPUSH 0x0010
#define DFCS_INACTIVE 0x0100
#define DFCS_PUSHED 0x0200
#define DFCS_CHECKED 0x0400
#define DFCS_TRANSPARENT 0x0800
#define DFCS_HOT 0x1000
#define DFCS_ADJUSTRECT 0x2000
#define DFCS_FLAT 0x4000
#define DFCS_MONO 0x8000

// ---- window device contexts, scrolling --------------------------------------------------------
#define DCX_WINDOW 0x00000001L
#define DCX_CACHE 0x00000002L
#define DCX_NORESETATTRS 0x00000004L
#define DCX_CLIPCHILDREN 0x00000008L
#define DCX_CLIPSIBLINGS 0x00000010L
#define DCX_PARENTCLIP 0x00000020L
#define DCX_EXCLUDERGN 0x00000040L
#define DCX_INTERSECTRGN 0x00000080L
#define DCX_LOCKWINDOWUPDATE 0x00000400L
#define DCX_VALIDATE 0x00200000L

#define SW_SCROLLCHILDREN 0x0001
#define SW_INVALIDATE 0x0002
#define SW_ERASE 0x0004
#define SW_SMOOTHSCROLL 0x0010

#define RDW_INVALIDATE 0x0001
#define RDW_INTERNALPAINT 0x0002
#define RDW_ERASE 0x0004
#define RDW_VALIDATE 0x0008
#define RDW_NOINTERNALPAINT 0x0010
#define RDW_NOERASE 0x0020
#define RDW_NOCHILDREN 0x0040
#define RDW_ALLCHILDREN 0x0080
#define RDW_UPDATENOW 0x0100
#define RDW_ERASENOW 0x0200
#define RDW_FRAME 0x0400
#define RDW_NOFRAME 0x0800

PF_BEGIN_DECLS

// ---- objects --------------------------------------------------------------------------------
PF_API HGDIOBJ
GetStockObject(int i);  // stock objects are never deleted (DeleteObject answers TRUE)
// Selects a pen, brush, font or bitmap (memory DCs only) and returns the previous one; a
// region becomes the clip region (the answer is its complexity). Null on failure.
PF_API HGDIOBJ SelectObject(HDC hdc, HGDIOBJ h);
// An object still selected into a DC is deleted when it is deselected (or its DC deleted);
// stale handles fail.
PF_API BOOL DeleteObject(HGDIOBJ ho);
PF_API int GetObjectA(
    HANDLE h, int c,
    LPVOID pv);  // BITMAP/DIBSECTION, LOGPEN, LOGBRUSH, LOGFONTA, palette entry count
#define GetObject GetObjectA
PF_API DWORD GetObjectType(HGDIOBJ h);  // 0 for stale or foreign values
PF_API HGDIOBJ GetCurrentObject(HDC hdc, UINT type);
PF_API BOOL UnrealizeObject(HGDIOBJ h);
PF_API BOOL GdiFlush(void);

// ---- pens and brushes -----------------------------------------------------------------------
PF_API HPEN CreatePen(int iStyle, int cWidth, COLORREF color);
PF_API HPEN CreatePenIndirect(const LOGPEN* plpen);
// Cosmetic and geometric pens; PS_USERSTYLE takes the dash lengths; PS_ALTERNATE sets every
// other pixel. Brush-patterned geometric pens draw in the brush's colour.
PF_API HPEN ExtCreatePen(DWORD iPenStyle, DWORD cWidth, const LOGBRUSH* plbrush, DWORD cStyle,
                         const DWORD* pstyle);
PF_API HBRUSH CreateSolidBrush(COLORREF color);
PF_API HBRUSH CreateHatchBrush(int iHatch, COLORREF color);
PF_API HBRUSH
CreatePatternBrush(HBITMAP hbm);  // the bitmap is copied; mono patterns use text/back colours
// A packed DIB (BITMAPINFO, colours, bits) in memory as the pattern.
PF_API HBRUSH CreateDIBPatternBrushPt(const void* lpPackedDIB, UINT iUsage);
PF_API HBRUSH CreateBrushIndirect(const LOGBRUSH* plbrush);
PF_API COLORREF SetDCBrushColor(HDC hdc, COLORREF color);
PF_API COLORREF GetDCBrushColor(HDC hdc);
PF_API COLORREF SetDCPenColor(HDC hdc, COLORREF color);
PF_API COLORREF GetDCPenColor(HDC hdc);
PF_API BOOL SetBrushOrgEx(HDC hdc, int x, int y, LPPOINT lppt);
PF_API BOOL GetBrushOrgEx(HDC hdc, LPPOINT lppt);

// ---- system colours -------------------------------------------------------------------------
PF_API DWORD GetSysColor(int nIndex);        // the classic default scheme; 0 for unknown indices
PF_API HBRUSH GetSysColorBrush(int nIndex);  // shared brushes, never deleted
// Changes system colours for this process (WM_SYSCOLORCHANGE is not sent).
PF_API BOOL SetSysColors(int cElements, const INT* lpaElements, const COLORREF* lpaRgbValues);

// ---- device contexts ------------------------------------------------------------------------
// A memory DC starts with a 1x1 monochrome bitmap, the default pen, brush, font and palette.
PF_API HDC CreateCompatibleDC(HDC hdc);
// "DISPLAY" (or a null driver and device): a DC on the whole virtual screen. "WINSPOOL" with
// a printer of the printer table and a DEVMODEA (or null): a printer DC (print.h); a printer
// that is unknown or cannot be reached fails with ERROR_INVALID_PRINTER_NAME. Other devices fail.
PF_API HDC CreateDCA(LPCSTR pwszDriver, LPCSTR pwszDevice, LPCSTR pszPort, const void* pdm);
PF_API HDC CreateICA(LPCSTR pszDriver, LPCSTR pszDevice, LPCSTR pszPort, const void* pdm);
// A printer DC takes new settings (paper, orientation, copies) between pages; the DC, or null.
PF_API HDC ResetDCA(HDC hdc, const void* lpdm);
PF_API BOOL DeleteDC(HDC hdc);
PF_API int SaveDC(HDC hdc);                    // the new depth of the saved-state stack
PF_API BOOL RestoreDC(HDC hdc, int nSavedDC);  // positive: that state; negative: relative
PF_API int GetDeviceCaps(HDC hdc, int index);
PF_API int SetMapMode(HDC hdc, int iMode);  // only MM_TEXT; others are refused (0)
PF_API int GetMapMode(HDC hdc);
PF_API BOOL SetViewportOrgEx(HDC hdc, int x, int y, LPPOINT lppt);
PF_API BOOL GetViewportOrgEx(HDC hdc, LPPOINT lppoint);
PF_API BOOL OffsetViewportOrgEx(HDC hdc, int x, int y, LPPOINT lppt);
PF_API BOOL SetWindowOrgEx(HDC hdc, int x, int y, LPPOINT lppt);
PF_API BOOL GetWindowOrgEx(HDC hdc, LPPOINT lppoint);
PF_API BOOL OffsetWindowOrgEx(HDC hdc, int x, int y, LPPOINT lppt);
PF_API BOOL LPtoDP(HDC hdc, LPPOINT lppt, int c);
PF_API BOOL DPtoLP(HDC hdc, LPPOINT lppt, int c);
PF_API int SetROP2(HDC hdc, int rop2);
PF_API int GetROP2(HDC hdc);
PF_API int SetBkMode(HDC hdc, int mode);
PF_API int GetBkMode(HDC hdc);
PF_API COLORREF SetBkColor(HDC hdc, COLORREF color);
PF_API COLORREF GetBkColor(HDC hdc);
PF_API COLORREF SetTextColor(HDC hdc, COLORREF color);
PF_API COLORREF GetTextColor(HDC hdc);
PF_API int SetStretchBltMode(HDC hdc, int mode);
PF_API int GetStretchBltMode(HDC hdc);
PF_API int SetPolyFillMode(HDC hdc, int mode);
PF_API int GetPolyFillMode(HDC hdc);
PF_API BOOL MoveToEx(HDC hdc, int x, int y, LPPOINT lppt);
PF_API BOOL GetCurrentPositionEx(HDC hdc, LPPOINT lppt);
PF_API HWND WindowFromDC(HDC hDC);  // null for memory DCs

// ---- clipping (clip regions are in device coordinates) --------------------------------------
PF_API int SelectClipRgn(HDC hdc, HRGN hrgn);  // the region is copied; null removes the clip region
PF_API int ExtSelectClipRgn(HDC hdc, HRGN hrgn, int mode);
PF_API int IntersectClipRect(HDC hdc, int left, int top, int right,
                             int bottom);  // logical coordinates
PF_API int ExcludeClipRect(HDC hdc, int left, int top, int right, int bottom);
PF_API int OffsetClipRgn(HDC hdc, int x, int y);
PF_API int GetClipBox(HDC hdc, LPRECT lprect);  // logical coordinates of the visible, clipped area
PF_API int GetClipRgn(HDC hdc, HRGN hrgn);  // 1 and a copy, 0 without a clip region, -1 on error
PF_API BOOL PtVisible(HDC hdc, int x, int y);
PF_API BOOL RectVisible(HDC hdc, const RECT* lprect);

// ---- regions --------------------------------------------------------------------------------
PF_API HRGN CreateRectRgn(int x1, int y1, int x2, int y2);
PF_API HRGN CreateRectRgnIndirect(const RECT* lprect);
PF_API HRGN CreateEllipticRgn(int x1, int y1, int x2, int y2);
PF_API HRGN CreateEllipticRgnIndirect(const RECT* lprect);
PF_API HRGN CreateRoundRectRgn(int x1, int y1, int x2, int y2, int w, int h);
PF_API HRGN CreatePolygonRgn(const POINT* pptl, int cPoint, int iMode);
PF_API BOOL SetRectRgn(HRGN hrgn, int left, int top, int right, int bottom);
PF_API int CombineRgn(HRGN hrgnDst, HRGN hrgnSrc1, HRGN hrgnSrc2, int iMode);
PF_API int OffsetRgn(HRGN hrgn, int x, int y);
PF_API int GetRgnBox(HRGN hrgn, LPRECT lprc);
PF_API BOOL PtInRegion(HRGN hrgn, int x, int y);
PF_API BOOL RectInRegion(HRGN hrgn, const RECT* lprect);
PF_API BOOL EqualRgn(HRGN hrgn1, HRGN hrgn2);
PF_API BOOL FillRgn(HDC hdc, HRGN hrgn, HBRUSH hbr);
PF_API BOOL PaintRgn(HDC hdc, HRGN hrgn);  // with the selected brush
PF_API BOOL FrameRgn(HDC hdc, HRGN hrgn, HBRUSH hbr, int w, int h);
PF_API BOOL InvertRgn(HDC hdc, HRGN hrgn);

// ---- rectangles (the user-side helpers) -----------------------------------------------------
PF_API BOOL SetRect(LPRECT lprc, int xLeft, int yTop, int xRight, int yBottom);
PF_API BOOL SetRectEmpty(LPRECT lprc);
PF_API BOOL CopyRect(LPRECT lprcDst, const RECT* lprcSrc);
PF_API BOOL InflateRect(LPRECT lprc, int dx, int dy);
PF_API BOOL OffsetRect(LPRECT lprc, int dx, int dy);
PF_API BOOL IsRectEmpty(const RECT* lprc);
PF_API BOOL EqualRect(const RECT* lprc1, const RECT* lprc2);
PF_API BOOL PtInRect(const RECT* lprc, POINT pt);
PF_API BOOL IntersectRect(LPRECT lprcDst, const RECT* lprcSrc1, const RECT* lprcSrc2);
PF_API BOOL UnionRect(LPRECT lprcDst, const RECT* lprcSrc1, const RECT* lprcSrc2);
PF_API BOOL SubtractRect(LPRECT lprcDst, const RECT* lprcSrc1, const RECT* lprcSrc2);

// ---- bitmaps and DIBs -----------------------------------------------------------------------
// 1, 4, 8, 16, 24 and 32 bits per pixel; lpBits rows are WORD-aligned, top row first.
PF_API HBITMAP CreateBitmap(int nWidth, int nHeight, UINT nPlanes, UINT nBitCount,
                            const void* lpBits);
PF_API HBITMAP CreateBitmapIndirect(const BITMAP* pbm);
// A bitmap in the format of the DC's surface (32 bits), or monochrome when the DC is a
// memory DC holding a monochrome bitmap.
PF_API HBITMAP CreateCompatibleBitmap(HDC hdc, int cx, int cy);
PF_API HBITMAP CreateDIBitmap(HDC hdc, const BITMAPINFOHEADER* pbmih, DWORD flInit,
                              const void* pjBits, const BITMAPINFO* pbmi, UINT iUsage);
// A bitmap from the module's RT_BITMAP resource (a packed DIB), as a DIB section of the
// resource's own depth; null with ERROR_RESOURCE_NAME_NOT_FOUND or ERROR_INVALID_DATA.
PF_API HBITMAP LoadBitmapA(HINSTANCE hInstance, LPCSTR lpBitmapName);
#define LoadBitmap LoadBitmapA
// BI_RGB at 1/4/8/16/24/32 bits and BI_BITFIELDS at 16/32 bits; the bits are zero-filled
// memory of the layer (hSection must be null).
PF_API HBITMAP CreateDIBSection(HDC hdc, const BITMAPINFO* pbmi, UINT usage, void** ppvBits,
                                HANDLE hSection, DWORD offset);
// With lpvBits null: fills the header (and colour table or masks) only.
PF_API int GetDIBits(HDC hdc, HBITMAP hbm, UINT start, UINT cLines, LPVOID lpvBits,
                     LPBITMAPINFO lpbmi, UINT usage);
PF_API int SetDIBits(HDC hdc, HBITMAP hbm, UINT start, UINT cLines, const void* lpBits,
                     const BITMAPINFO* lpbmi, UINT ColorUse);
PF_API LONG GetBitmapBits(HBITMAP hbit, LONG cb, LPVOID lpvBits);
PF_API LONG SetBitmapBits(HBITMAP hbm, DWORD cb, const void* pvBits);
PF_API UINT GetDIBColorTable(HDC hdc, UINT iStart, UINT cEntries, RGBQUAD* prgbq);
PF_API UINT SetDIBColorTable(HDC hdc, UINT iStart, UINT cEntries, const RGBQUAD* prgbq);
PF_API BOOL GetBitmapDimensionEx(HBITMAP hbit, LPSIZE lpsize);

// ---- raster operations ----------------------------------------------------------------------
PF_API BOOL BitBlt(HDC hdc, int x, int y, int cx, int cy, HDC hdcSrc, int x1, int y1, DWORD rop);
// Negative widths or heights mirror; shrinking combines pixels by the stretch mode.
PF_API BOOL StretchBlt(HDC hdcDest, int xDest, int yDest, int wDest, int hDest, HDC hdcSrc,
                       int xSrc, int ySrc, int wSrc, int hSrc, DWORD rop);
PF_API BOOL PatBlt(HDC hdc, int x, int y, int w, int h, DWORD rop);
PF_API BOOL MaskBlt(HDC hdcDest, int xDest, int yDest, int width, int height, HDC hdcSrc, int xSrc,
                    int ySrc, HBITMAP hbmMask, int xMask, int yMask, DWORD rop);
// The source rectangle is in DIB coordinates: the origin of a bottom-up DIB is its
// lower-left corner. Returns the number of scan lines copied, 0 on failure.
PF_API int StretchDIBits(HDC hdc, int xDest, int yDest, int DestWidth, int DestHeight, int xSrc,
                         int ySrc, int SrcWidth, int SrcHeight, const void* lpBits,
                         const BITMAPINFO* lpbmi, UINT iUsage, DWORD rop);
// lpvBits holds cLines scan lines starting at uStartScan (counted from the bottom of a
// bottom-up DIB); only the part of the source rectangle in those lines is drawn.
PF_API int SetDIBitsToDevice(HDC hdc, int xDest, int yDest, DWORD w, DWORD h, int xSrc, int ySrc,
                             UINT StartScan, UINT cLines, const void* lpvBits,
                             const BITMAPINFO* lpbmi, UINT ColorUse);
PF_API COLORREF GetPixel(HDC hdc, int x, int y);  // CLR_INVALID outside the visible area
PF_API COLORREF SetPixel(HDC hdc, int x, int y, COLORREF color);  // the colour actually set
PF_API BOOL SetPixelV(HDC hdc, int x, int y, COLORREF color);

// ---- lines and shapes -----------------------------------------------------------------------
PF_API BOOL LineTo(HDC hdc, int x, int y);  // the end point is not drawn
PF_API BOOL Polyline(HDC hdc, const POINT* apt, int cpt);
PF_API BOOL PolylineTo(HDC hdc, const POINT* apt, DWORD cpt);
PF_API BOOL PolyPolyline(HDC hdc, const POINT* apt, const DWORD* asz, DWORD csz);
PF_API BOOL Polygon(HDC hdc, const POINT* apt, int cpt);
PF_API BOOL PolyPolygon(HDC hdc, const POINT* apt, const INT* asz, int csz);
PF_API BOOL Rectangle(HDC hdc, int left, int top, int right, int bottom);
PF_API BOOL RoundRect(HDC hdc, int left, int top, int right, int bottom, int width, int height);
PF_API BOOL Ellipse(HDC hdc, int left, int top, int right, int bottom);
PF_API int FillRect(HDC hDC, const RECT* lprc, HBRUSH hbr);  // hbr may be a system colour index + 1
PF_API int FrameRect(HDC hDC, const RECT* lprc, HBRUSH hbr);
PF_API BOOL InvertRect(HDC hDC, const RECT* lprc);
// A dotted rectangle drawn by exclusive-or (pattern pixels in the back colour, the others in
// the text colour), so drawing it twice restores the pixels.
PF_API BOOL DrawFocusRect(HDC hDC, const RECT* lprc);
PF_API BOOL DrawEdge(HDC hdc, LPRECT qrc, UINT edge, UINT grfFlags);
PF_API BOOL DrawFrameControl(HDC hdc, LPRECT lprc, UINT uType, UINT uState);  // plain look

// ---- palettes -------------------------------------------------------------------------------
PF_API HPALETTE CreatePalette(const LOGPALETTE* plpal);
PF_API HPALETTE CreateHalftonePalette(HDC hdc);  // the 6x6x6 cube, greys and the static colours
// On a window DC of a palette display the palette is realised into the system palette
// (foreground unless bForceBkgd); WM_PALETTECHANGED is then sent to the top-level windows.
PF_API HPALETTE SelectPalette(HDC hdc, HPALETTE hPal, BOOL bForceBkgd);
PF_API UINT RealizePalette(HDC hdc);  // entries newly mapped into the system palette
PF_API UINT GetNearestPaletteIndex(HPALETTE h, COLORREF color);
PF_API COLORREF GetNearestColor(HDC hdc, COLORREF color);
PF_API UINT GetPaletteEntries(HPALETTE hpal, UINT iStart, UINT cEntries,
                              LPPALETTEENTRY pPalEntries);
PF_API UINT SetPaletteEntries(HPALETTE hpal, UINT iStart, UINT cEntries,
                              const PALETTEENTRY* pPalEntries);
PF_API BOOL ResizePalette(HPALETTE hpal, UINT n);
// Changes PC_RESERVED entries, in the logical palette and where realised in the system
// palette (pixels already drawn keep their colours).
PF_API BOOL AnimatePalette(HPALETTE hPal, UINT iStartIndex, UINT cEntries, const PALETTEENTRY* ppe);
PF_API UINT GetSystemPaletteEntries(HDC hdc, UINT iStart, UINT cEntries,
                                    LPPALETTEENTRY pPalEntries);
PF_API UINT GetSystemPaletteUse(HDC hdc);
PF_API UINT SetSystemPaletteUse(HDC hdc, UINT use);
PF_API int UpdateColors(HDC hdc);

// ---- fonts and text -------------------------------------------------------------------------
// Face names are Shift-JIS as the suite writes them ("ＭＳ Ｐゴシック", "ＭＳ ゴシック",
// "MS Sans Serif", "System"...) and are matched through fontconfig to installed fonts.
PF_API HFONT CreateFontA(int cHeight, int cWidth, int cEscapement, int cOrientation, int cWeight,
                         DWORD bItalic, DWORD bUnderline, DWORD bStrikeOut, DWORD iCharSet,
                         DWORD iOutPrecision, DWORD iClipPrecision, DWORD iQuality,
                         DWORD iPitchAndFamily, LPCSTR pszFaceName);
PF_API HFONT CreateFontIndirectA(const LOGFONTA* lplf);
#define CreateFont CreateFontA
#define CreateFontIndirect CreateFontIndirectA
PF_API BOOL GetTextMetricsA(HDC hdc, LPTEXTMETRICA lptm);
#define GetTextMetrics GetTextMetricsA
PF_API int GetTextFaceA(HDC hdc, int c, LPSTR lpName);
PF_API BOOL GetTextExtentPoint32A(HDC hdc, LPCSTR lpString, int c, LPSIZE psizl);
PF_API BOOL GetTextExtentPointA(HDC hdc, LPCSTR lpString, int c, LPSIZE lpsz);
#define GetTextExtentPoint32 GetTextExtentPoint32A
// lpnFit: characters (bytes) that fit in nMaxExtent; lpnDx: extent after each byte (a
// double-byte character's two bytes share its extent).
PF_API BOOL GetTextExtentExPointA(HDC hdc, LPCSTR lpszString, int cchString, int nMaxExtent,
                                  LPINT lpnFit, LPINT lpnDx, LPSIZE lpSize);
PF_API BOOL GetCharWidth32A(HDC hdc, UINT iFirst, UINT iLast, LPINT lpBuffer);
PF_API BOOL GetCharWidthA(HDC hdc, UINT iFirst, UINT iLast, LPINT lpBuffer);
PF_API UINT SetTextAlign(HDC hdc, UINT align);
PF_API UINT GetTextAlign(HDC hdc);
PF_API int SetTextCharacterExtra(HDC hdc, int extra);
PF_API int GetTextCharacterExtra(HDC hdc);
PF_API BOOL TextOutA(HDC hdc, int x, int y, LPCSTR lpString, int c);
#define TextOut TextOutA
PF_API BOOL ExtTextOutA(HDC hdc, int x, int y, UINT options, const RECT* lprect, LPCSTR lpString,
                        UINT c, const INT* lpDx);
#define ExtTextOut ExtTextOutA
PF_API LONG TabbedTextOutA(HDC hdc, int x, int y, LPCSTR lpString, int chCount, int nTabPositions,
                           const INT* lpnTabStopPositions, int nTabOrigin);
// The height of the drawn text (with DT_VCENTER / DT_BOTTOM: the offset from the top of the
// rectangle to the bottom of the text); 0 on failure. DT_WORDBREAK breaks after spaces and
// between double-byte characters, never inside one.
PF_API int DrawTextA(HDC hdc, LPCSTR lpchText, int cchText, LPRECT lprc, UINT format);
#define DrawText DrawTextA

// ---- window device contexts -----------------------------------------------------------------
// Each top-level window owns a 32-bit surface the size of its window rectangle; a window DC
// draws into it with the client (or, for GetWindowDC, the window) origin, clipped to the
// window and its ancestors, without the children (WS_CLIPCHILDREN) and the siblings above it
// (WS_CLIPSIBLINGS). Any thread may get and release them. GetDC(NULL) draws on the screen.
// Windows of CS_OWNDC and CS_CLASSDC classes keep their DC attributes (all but the clip region)
// from ReleaseDC/EndPaint to the next GetDC/BeginPaint of the same window; each call still
// returns a DC of its own (CS_CLASSDC attributes are kept per window, not shared by the class).
PF_API HDC GetDC(HWND hWnd);
PF_API HDC GetDCEx(HWND hWnd, HRGN hrgnClip, DWORD flags);
PF_API HDC GetWindowDC(HWND hWnd);
PF_API int ReleaseDC(HWND hWnd, HDC hDC);
// Moves the client pixels by (dx, dy) within the scroll and clip rectangles; the uncovered
// area is returned in hrgnUpdate / prcUpdate and, with SW_INVALIDATE, invalidated.
PF_API int ScrollWindowEx(HWND hWnd, int dx, int dy, const RECT* prcScroll, const RECT* prcClip,
                          HRGN hrgnUpdate, LPRECT prcUpdate, UINT flags);
PF_API BOOL ScrollWindow(HWND hWnd, int XAmount, int YAmount, const RECT* lpRect,
                         const RECT* lpClipRect);
PF_API BOOL ScrollDC(HDC hDC, int dx, int dy, const RECT* lprcScroll, const RECT* lprcClip,
                     HRGN hrgnUpdate, LPRECT lprcUpdate);
PF_API BOOL InvalidateRgn(HWND hWnd, HRGN hRgn, BOOL bErase);
PF_API BOOL ValidateRgn(HWND hWnd, HRGN hRgn);
PF_API int GetUpdateRgn(HWND hWnd, HRGN hRgn, BOOL bErase);
PF_API BOOL RedrawWindow(HWND hWnd, const RECT* lprcUpdate, HRGN hrgnUpdate, UINT flags);

// ---- functions of the layer itself ----------------------------------------------------------
// TRUE forces the built-in fallback font for every font (deterministic metrics and glyphs for
// tests); FALSE uses fontconfig and FreeType again. $IMAGESUITE_FONTS=builtin sets it at start.
PF_API void PfUseBuiltinFont(BOOL builtinOnly);
// TRUE when text of this font is rendered by FreeType (a matching font file was found).
PF_API BOOL PfFontIsScalable(HFONT hfont);
// The painted area of a window (its window rectangle, or the client area with clientOnly) as a
// packed 24-bit bottom-up DIB (BITMAPINFOHEADER + pixels) in GMEM_MOVEABLE global memory; the
// caller frees it with GlobalFree. Null for a stale window.
PF_API HGLOBAL PfCaptureWindow(HWND hwnd, BOOL clientOnly);
// Writes a packed DIB (as returned by PfCaptureWindow) as a BMP file; the path is the suite's.
PF_API BOOL PfWriteDibFile(LPCSTR path, HGLOBAL hdib);
// The number of live GDI objects (tests).
PF_API DWORD PfGdiObjectCount(void);

PF_END_DECLS
