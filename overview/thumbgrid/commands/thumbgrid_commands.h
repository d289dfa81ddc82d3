// Commands of the overview control: the command ids, the toolbar window with its messages, the
// demonstration lock, the slide show's settings and background sound, and the print request
// the print command fills.
#pragma once

#include <windows.h>

// ---- Command ids (WM_COMMAND) ---------------------------------------------------------------
#define IDM_OPENALBUM 1001
#define IDM_SAVEALBUM 1002
#define IDM_SAVEALBUMAS 1003
#define IDM_OPENITEM 1004
#define IDM_CLEARALBUM 1005
#define IDM_ADDIMAGEFILES 1006
#define IDM_REPLACEITEM 1007
#define IDM_REFRESHTHUMBS 1008
#define IDM_DELETE 1009
#define IDM_COPYTHUMB 1010
#define IDM_REDO 1011
#define IDM_CHANGEPATH 1012
#define IDM_EXPORTTHUMBS 1013
#define IDM_THUMBSIZE 1014
#define IDM_FIND 1015
#define IDM_FINDNEXT 1016
#define IDM_FINDPREV 1017
#define IDM_SORT 1018
#define IDM_ITEMLIST 1019
#define IDM_EXPLORE 1020
#define IDM_TWAINSELECT 1021
#define IDM_TWAININPUT 1022
#define IDM_SLIDESHOW 1023
#define IDM_VIEWITEM 1024
#define IDM_SLIDESHOWSETTINGS 1025
#define IDM_SCREENSAVER 1026
#define IDM_ALBUM_SHOWVIEW 1027
#define IDM_ADDCAMERAFILES 1028
#define IDM_SHELLFIND 1029
#define IDM_FILTER 1030
#define IDM_ALBUM_PREVSPREAD 1031
#define IDM_ALBUM_NEXTSPREAD 1032
#define IDM_ALBUM_BACK3 1033
#define IDM_ALBUM_FORWARD3 1034
#define IDM_ALBUM_FIRSTSPREAD 1035
#define IDM_ALBUM_LASTSPREAD 1036
#define IDM_ABOUT 1037
#define IDM_VIEWITEMALT 1038
#define IDM_VIEWSLIDES 1039
#define IDM_PRINT 1040
#define IDM_EXTRACTWATERMARK 1042
#define IDM_SELECTALL 1050
#define IDM_PROPERTIES 1051
#define IDM_MOVEHERE 1052
#define IDM_MOVETOEND 1053
#define IDM_MOVETONEXTSPREAD 1054
#define IDM_COPYHERE 1055
#define IDM_COPYTOEND 1056
#define IDM_COPYTONEXTSPREAD 1057
#define IDM_DELETEWITHFILES 1058
#define IDM_DELETEFILES 1059
#define IDM_OPENLINK 1060
#define IDM_WALLPAPER 1061
#define IDM_PASTE 1062
#define IDM_COPYFILES 1063
#define IDM_DEMOLOCK 1064
#define IDM_DEMOUNLOCK 1065
#define IDM_SORTBYNAME 1066
#define IDM_SORTBYSIZE 1067
#define IDM_SORTBYDATE 1068
#define IDM_SORTBYTYPE 1069
#define IDM_REFRESH 1070
#define IDM_DROPADDTOEND 1090
#define IDM_DROPADDHERE 1091
#define IDM_DROPADDTONEXTSPREAD 1092
#define IDM_COPYTOFOLDER 1093
#define IDM_MOVETOFOLDER 1094

#define IMAGEFILEDIALOGREQUEST_SIZE 60  // the size field of ImageFileDialogRequest (commands.h)

// ---- Toolbar window messages ----------------------------------------------------------------
#define OVTB_ATTACH 0x6F50
#define OVTB_UPDATEBUTTONS 0x6F51

// The toolbar window's attach message under its own name (wParam the control).
#define OVTB_SETCONTROL OVTB_ATTACH

PF_BEGIN_DECLS
LRESULT CALLBACK kqImageOV_Toolbar(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
PF_END_DECLS

// Demonstration lock.
typedef struct DemoLockState {
  WORD flags;
  WORD value;
  HWND savedWindow;
  HWND savedOwner;
  DWORD savedStyle, savedExStyle;
  RECT savedRect;
  LPSTR password;
  LPSTR companion;
} DemoLockState;

// Options of the demonstration lock (OVM_SETDEMOLOCK's high word).
#define DEMOLOCK_NODELETE 0x0001
#define DEMOLOCK_NOEDIT 0x00FF
#define DEMOLOCK_NOPOPUP 0x0100
#define DEMOLOCK_NOMENU 0xFF00

// Size fields are version tags: they keep the stored 32-bit values whatever the 64-bit layout.
#define SLIDESHOWSETTINGS_SIZE 168

// The slide-show settings record and its ini section OVCTLSLIDESHOW (OVM_LOADSLIDESHOW fills
// it; the lists, buffers and GDI objects it owns are released by OVM_FREESLIDESHOW).
typedef struct SlideShowSettings {
  DWORD size;    // SLIDESHOWSETTINGS_SIZE
  INT slideCtl;  // SLIDECTL_* in bits 0-1; bit 0 also repeats the sound
  INT showTime;  // milliseconds per picture
  INT showType;
  WORD soundType;  // 0 none, SLIDESOUND_CDAUDIO, SLIDESOUND_FILES
  WORD slideType;  // 1 presentation (arrow keys), 0 timed
  INT trackCount;
  INT* tracks;  // 0-based positions in the disc's track list
  INT soundFileCount;
  LPSTR* soundFiles;  // each a 261-byte buffer
  INT filterOn;
  INT showTimeTo, showTimeFrom;
  INT itemFrom, itemTo;  // -1 first/last item; itemFrom -2 the selected items
  SHORT textType;        // SLIDETEXT_*
  SHORT keyNum;          // keyword 0-4 of SLIDETEXT_KEYWORD
  HFONT font;
  HPEN pen;
  HBRUSH brush;
  COLORREF textColor;
  INT penWidth;
  INT textLayout;
  DWORD textParam;
  SHORT marginX, marginY, marginTextX, marginTextY;
  LOGFONTA logFont;
  BYTE isFrameOutline, isFrameInside;
  COLORREF framePenColor, frameBrushColor;
} SlideShowSettings;

// End conditions in bits 0-1 of SlideShowSettings.slideCtl.
#define SLIDECTL_ENDWITHSOUND 0
#define SLIDECTL_ENDWITHIMAGES 1
#define SLIDECTL_REPEAT 3
// Captions of SlideShowSettings.textType (any negative value: none).
#define SLIDETEXT_NONE (-1)
#define SLIDETEXT_FILENAME 0
#define SLIDETEXT_TITLE 1
#define SLIDETEXT_LINK 2
#define SLIDETEXT_MEMO 3
#define SLIDETEXT_KEYWORD 4
#define SLIDETEXT_PATH 5

#define IMAGEPRINTREQUEST_SIZE 504
#define SLIDESOUND_CDAUDIO 1
#define SLIDESOUND_FILES 2

// The background sound of a slide show (kqImageSlideShow).
typedef struct SlideSound {
  DWORD flags;  // bit 0 repeat
  INT type;     // SLIDESOUND_*, 0 none
  INT count;
  void* items;  // INT track numbers or LPSTR paths
} SlideSound;

// The request of the print dialog (kqImage_PrintDlg).
typedef struct ImagePrintRequest {
  DWORD size;  // IMAGEPRINTREQUEST_SIZE
  HWND owner;
  HGLOBAL devMode, devNames;
  DWORD flags;
  POINT paperSize;
  RECT minMargins;
  RECT margins;  // hundredths of a millimetre
  WORD copies;
  INT mirror, angle;
  LPCSTR fileName;
  INT imageType, readType, imageIndex;
  INT paramCount;
  INT params[3];
  INT filter;
  BY_HANDLE_FILE_INFORMATION fileInfo;
  WORD sourceKind, sourceBitCount;
  void* sourceHeader;
  void* sourceBits;
  const RECT* selection;
  HPALETTE palette;
  CHAR fileFolder[264];
  RECT printArea;
  POINT printPos;
  SIZE imageSize, printSize;
  HDC printerDC;
  POINT clippedPos;
  void* printHeader;  // a picture the dialog may leave behind
  void* printBits;
} ImagePrintRequest;
