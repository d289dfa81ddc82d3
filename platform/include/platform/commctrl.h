// The common controls: image lists, tooltips, toolbar, status bar, progress bar, track bar,
// up-down, tab control, list view, tree view and the date-time picker. Their classes are global
// and registered when the layer loads; LoadLibraryA("COMCTL32.DLL") gives the layer's own
// module. Every control notifies its parent with WM_NOTIFY (wParam = the control's id, lParam =
// an NMHDR-headed record) and speaks ANSI only (WM_NOTIFYFORMAT answers NFR_ANSI).
#pragma once

#include "platform/types.h"

// ---- Common ground --------------------------------------------------------------------------
typedef struct tagNMHDR {
  HWND hwndFrom;
  UINT_PTR idFrom;
  UINT code;
} NMHDR, *LPNMHDR;

#define NFR_ANSI 1
#define NFR_UNICODE 2
#define NF_QUERY 3
#define NF_REQUERY 4

typedef struct tagINITCOMMONCONTROLSEX {
  DWORD dwSize;
  DWORD dwICC;
} INITCOMMONCONTROLSEX, *LPINITCOMMONCONTROLSEX;

#define ICC_LISTVIEW_CLASSES 0x00000001
#define ICC_TREEVIEW_CLASSES 0x00000002
#define ICC_BAR_CLASSES 0x00000004
#define ICC_TAB_CLASSES 0x00000008
#define ICC_UPDOWN_CLASS 0x00000010
#define ICC_PROGRESS_CLASS 0x00000020
#define ICC_HOTKEY_CLASS 0x00000040
#define ICC_ANIMATE_CLASS 0x00000080
#define ICC_WIN95_CLASSES 0x000000FF
#define ICC_DATE_CLASSES 0x00000100

PF_BEGIN_DECLS
BOOL InitCommonControlsEx(const INITCOMMONCONTROLSEX* init);
void InitCommonControls(void);
PF_END_DECLS

// ---- Image lists, tooltips, toolbar, status bar, progress bar, track bar, up-down -----------
// (section of the bars and image lists)

// ---- end of the bars and image lists ---------------------------------------------------------

// ---- Tab control, list view, tree view, date-time picker ------------------------------------
// (section of the views)

// ---- end of the views ------------------------------------------------------------------------
