// The property sheet of the overview control: its request, page descriptors, page kinds and
// page protocol, and the functions that open it and talk to its pages.
#pragma once

#include <windows.h>

#define PPM_SHOWITEM 0x6FC0
#define PPM_QUERYMODIFIED 0x6FC2
#define PPM_UPDATEBUTTONS 0x6FC3
#define PPM_CHANGED 0x6FC4
#define PPM_INITDONE 0x6FC5
#define PPM_GETWORKITEM 0x6FC6
#define PPM_GETEDITCOPY 0x6FC7
#define PPM_MAKEEDITCOPY 0x6FC8
#define PPM_DROPEDITCOPY 0x6FC9
#define PPM_TRIMEDITCOPY 0x6FCA
#define PPM_GETPAGERECORD 0x6FCC
#define PPM_GETPAGEINDEX 0x6FCD
#define PPM_GETPAGEWINDOW 0x6FCE
#define PPM_GETPAGES 0x6FCF
#define PPM_GETHOOKDATA 0x6FD0
#define PPM_FILLLISTS 0x6FD1
#define PPM_FOCUSSLOT 0x6FD2
#define PPM_SETCOUNT 0x6FD3

#define PROPPAGE_ALBUM 0
#define PROPPAGE_THUMBNAIL 1
#define PROPPAGE_FILE 10
#define PROPPAGE_PHOTO 11
#define PROPPAGE_KEYWORDS 12
#define PROPPAGE_LINK 13

typedef LRESULT (*PageHookProc)(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

typedef struct PropertyPageDesc {
  INT kind;          // PROPPAGE_*, 100-199 caller's sub-page, 200 and above caller's top page
  LPCSTR tabText;    // null = the kind's default
  HINSTANCE module;  // 0 = the sheet's resource instance
  DWORD templateId;  // 0 = the kind's default
  PageHookProc hook;
  DWORD hookData;
} PropertyPageDesc;

typedef struct PropertySheetRequest {
  DWORD size;
  HWND control;
  HINSTANCE instance;  // 0 = the control's resource instance
  DWORD templateId;    // 0 = 10035 in folder mode, else 10006
  PageHookProc hook;
  INT pageCount;  // 0 = the default list
  PropertyPageDesc* pages;
  INT firstPage;  // below 0 = the page current when the last sheet closed
  DWORD hookData;
} PropertySheetRequest;

PF_BEGIN_DECLS
HWND kqImageOV_OpenProperty(PropertySheetRequest* request);
LRESULT kqImageOverView_PropertyMsg(HWND window, UINT message, WPARAM index, LPARAM lParam);
PF_END_DECLS
