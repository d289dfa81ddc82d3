// The common dialogs: open and save (GetOpenFileNameA / GetSaveFileNameA, Explorer style),
// colour (ChooseColorA) and page setup (PageSetupDlgA), with CommDlgExtendedError.
//
// Each dialog is a modal "#32770" dialog of the layer's own controls with the platform's
// control ids; the automation hook sees it as PF_MODAL_COMMONDIALOG, and PfGetCommonDialogKind
// tells which one it is. Without a hook a common dialog ends at once as cancelled (recorded).
// A record's size is a version tag: the 32-bit sizes the suite passes (OPENFILENAMEA 76,
// CHOOSECOLORA 36, PAGESETUPDLGA 84) and this build's sizeof are accepted; any other size
// fails with CDERR_STRUCTSIZE. Texts are Shift-JIS.
//
// Open and save (control ids): look-in combo 1137 (cmb2) with its label 1091, toolbar 1184 (ctl1)
// (up one folder), file list 1120 (lst1, a list view), name edit 1152 (edt1) with
// its label 1090, type combo 1136 (cmb1) with its label 1089, read-only box 1040 (chx1), help
// 1038 (pshHelp), OK and Cancel. OK with a typed name: a folder (or "..") is entered, a name
// with '*' or '?' becomes the list's pattern, names in double quotes are a multi-selection;
// otherwise the name (joined to the current folder) is checked by the OFN_* flags, CDN_FILEOK
// asked, and the dialog ends. With OFN_ENABLEHOOK and a template (OFN_ENABLETEMPLATE: the
// hInstance module's lpTemplateName; OFN_ENABLETEMPLATEHANDLE: hInstance is a PF_DLGTEMPLATE*)
// the hook's dialog is a child of the frame made from the template; the frame's controls lie
// in the template's placeholder 1119 (stc32), or above the template's controls without one.
// A hook without a template gets an empty child, a template without a hook a child without a
// procedure. A double click in the list enters a folder or acts as OK on the selected files.
// The hook's WM_INITDIALOG gets the record;
// notifications (OFNOTIFYA) go to the hook dialog, its DWLP_MSGRESULT answering them (FILEOK:
// non-zero keeps the dialog open). CDM_* messages go to the frame (the hook dialog's parent).
//
// Colour: the hook (CC_ENABLEHOOK) sees every message of the dialog before it (WM_INITDIALOG
// with the record; COLOROKSTRING on OK, non-zero refusing it); SETRGBSTRING sets the colour.
// Templates are not used. Page setup: the caller's template (PSD_ENABLEPAGESETUPTEMPLATE /
// ..HANDLE) replaces the whole dialog and keeps the standard ids; the page-setup hook sees
// every message first. The sample page 1080 is drawn to scale in its client area: the paint
// hook gets WM_PSD_PAGESETUPDLG (LOWORD the paper, HIWORD 0x0007 portrait / 0x0003 landscape,
// lParam the record; TRUE skips the drawing), then FULLPAGERECT, MINMARGINRECT, MARGINRECT,
// GREEKTEXTRECT (the margin rectangle), ENVSTAMPRECT (the top right corner) and
// YAFULLPAGERECT (the page again) for every paper, wParam the DC and lParam the rectangle in
// the sample's client coordinates (TRUE skips that part). Margins below the minimum (the
// record's with PSD_MINMARGINS, else the printer's) are raised to it on OK; the default
// margins are 25 mm (1 inch without metric units); neither unit flag means millimetres.
//
// Where the code is (src/commdlg/): frame.cpp the frame and the error; filedlg.cpp open and
// save; colordlg.cpp colour; pagesetup.cpp page setup; printers.cpp the printer table.
#pragma once

#include "platform/commctrl.h"
#include "platform/gdi.h"
#include "platform/types.h"
#include "platform/window.h"

// ---- the automation query -----------------------------------------------------------------
#define PF_COMMONDLG_OPEN 1
#define PF_COMMONDLG_SAVE 2
#define PF_COMMONDLG_COLOR 3
#define PF_COMMONDLG_PAGESETUP 4
#define PF_COMMONDLG_PRINTSETUP 5    // the printer setup of page setup's button 1026
#define PF_COMMONDLG_BROWSEFOLDER 6  // SHBrowseForFolderA

// ---- extended errors ------------------------------------------------------------------------
#define CDERR_DIALOGFAILURE 0xFFFF
#define CDERR_GENERALCODES 0x0000
#define CDERR_STRUCTSIZE 0x0001
#define CDERR_INITIALIZATION 0x0002
#define CDERR_NOTEMPLATE 0x0003
#define CDERR_NOHINSTANCE 0x0004
#define CDERR_LOADSTRFAILURE 0x0005
#define CDERR_FINDRESFAILURE 0x0006
#define CDERR_LOADRESFAILURE 0x0007
#define CDERR_LOCKRESFAILURE 0x0008
#define CDERR_MEMALLOCFAILURE 0x0009
#define CDERR_MEMLOCKFAILURE 0x000A
#define CDERR_NOHOOK 0x000B
#define CDERR_REGISTERMSGFAIL 0x000C
#define PDERR_PRINTERCODES 0x1000
#define PDERR_SETUPFAILURE 0x1001
#define PDERR_PARSEFAILURE 0x1002
#define PDERR_RETDEFFAILURE 0x1003
#define PDERR_LOADDRVFAILURE 0x1004
#define PDERR_GETDEVMODEFAIL 0x1005
#define PDERR_INITFAILURE 0x1006
#define PDERR_NODEVICES 0x1007
#define PDERR_NODEFAULTPRN 0x1008
#define PDERR_DNDMMISMATCH 0x1009
#define PDERR_CREATEICFAILURE 0x100A
#define PDERR_PRINTERNOTFOUND 0x100B
#define PDERR_DEFAULTDIFFERENT 0x100C
#define FNERR_FILENAMECODES 0x3000
#define FNERR_SUBCLASSFAILURE 0x3001
#define FNERR_INVALIDFILENAME 0x3002
#define FNERR_BUFFERTOOSMALL 0x3003
#define CCERR_CHOOSECOLORCODES 0x5000

// ---- standard control ids -------------------------------------------------------------------
#define chx1 0x0410
#define pshHelp 0x040e
#define psh3 0x0402
#define stc1 0x0440
#define stc2 0x0441
#define stc3 0x0442
#define stc4 0x0443
#define stc32 0x045f
#define lst1 0x0460
#define cmb1 0x0470
#define cmb2 0x0471
#define edt1 0x0480
#define ctl1 0x04A0
#define rad1 0x0420
#define rad2 0x0421
#define grp1 0x0430
#define grp2 0x0431
#define grp4 0x0433
#define stc15 0x044e
#define stc16 0x044f
#define stc17 0x0450
#define stc18 0x0451
#define cmb3 0x0472
#define cmb4 0x0473
#define edt4 0x0483
#define edt5 0x0484
#define edt6 0x0485
#define edt7 0x0486
#define rct1 0x0438
#define rct2 0x0439
#define rct3 0x043a
// The colour dialog's controls.
#define COLOR_HUESCROLL 700
#define COLOR_SATSCROLL 701
#define COLOR_LUMSCROLL 702
#define COLOR_HUE 703
#define COLOR_SAT 704
#define COLOR_LUM 705
#define COLOR_RED 706
#define COLOR_GREEN 707
#define COLOR_BLUE 708
#define COLOR_CURRENT 709
#define COLOR_RAINBOW 710
#define COLOR_SAVE 711
#define COLOR_ADD 712
#define COLOR_SOLID 713
#define COLOR_TUNE 714
#define COLOR_SCHEMES 715
#define COLOR_ELEMENT 716
#define COLOR_SAMPLES 717
#define COLOR_PALETTE 718
#define COLOR_MIX 719
#define COLOR_BOX1 720
#define COLOR_CUSTOM1 721

// ---- registered message names ---------------------------------------------------------------
#define LBSELCHSTRINGA "commdlg_LBSelChangedNotify"
#define SHAREVISTRINGA "commdlg_ShareViolation"
#define FILEOKSTRINGA "commdlg_FileNameOK"
#define COLOROKSTRINGA "commdlg_ColorOK"
#define SETRGBSTRINGA "commdlg_SetRGBColor"
#define HELPMSGSTRINGA "commdlg_help"
#define LBSELCHSTRING LBSELCHSTRINGA
#define SHAREVISTRING SHAREVISTRINGA
#define FILEOKSTRING FILEOKSTRINGA
#define COLOROKSTRING COLOROKSTRINGA
#define SETRGBSTRING SETRGBSTRINGA
#define HELPMSGSTRING HELPMSGSTRINGA

// ---- open and save --------------------------------------------------------------------------
#define OFN_READONLY 0x00000001
#define OFN_OVERWRITEPROMPT 0x00000002
#define OFN_HIDEREADONLY 0x00000004
#define OFN_NOCHANGEDIR 0x00000008
#define OFN_SHOWHELP 0x00000010
#define OFN_ENABLEHOOK 0x00000020
#define OFN_ENABLETEMPLATE 0x00000040
#define OFN_ENABLETEMPLATEHANDLE 0x00000080
#define OFN_NOVALIDATE 0x00000100
#define OFN_ALLOWMULTISELECT 0x00000200
#define OFN_EXTENSIONDIFFERENT 0x00000400
#define OFN_PATHMUSTEXIST 0x00000800
#define OFN_FILEMUSTEXIST 0x00001000
#define OFN_CREATEPROMPT 0x00002000
#define OFN_SHAREAWARE 0x00004000
#define OFN_NOREADONLYRETURN 0x00008000
#define OFN_NOTESTFILECREATE 0x00010000
#define OFN_NONETWORKBUTTON 0x00020000
#define OFN_NOLONGNAMES 0x00040000
#define OFN_EXPLORER 0x00080000
#define OFN_NODEREFERENCELINKS 0x00100000
#define OFN_LONGNAMES 0x00200000
#define OFN_ENABLEINCLUDENOTIFY 0x00400000
#define OFN_ENABLESIZING 0x00800000
#define OFN_DONTADDTORECENT 0x02000000
#define OFN_FORCESHOWHIDDEN 0x10000000

#define CDN_FIRST (0U - 601U)
#define CDN_INITDONE (CDN_FIRST - 0x0000)
#define CDN_SELCHANGE (CDN_FIRST - 0x0001)
#define CDN_FOLDERCHANGE (CDN_FIRST - 0x0002)
#define CDN_SHAREVIOLATION (CDN_FIRST - 0x0003)
#define CDN_HELP (CDN_FIRST - 0x0004)
#define CDN_FILEOK (CDN_FIRST - 0x0005)
#define CDN_TYPECHANGE (CDN_FIRST - 0x0006)
#define CDN_INCLUDEITEM (CDN_FIRST - 0x0007)

#define CDM_FIRST (WM_USER + 100)
#define CDM_GETSPEC (CDM_FIRST + 0x0000)
#define CDM_GETFILEPATH (CDM_FIRST + 0x0001)
#define CDM_GETFOLDERPATH (CDM_FIRST + 0x0002)
#define CDM_GETFOLDERIDLIST (CDM_FIRST + 0x0003)
#define CDM_SETCONTROLTEXT (CDM_FIRST + 0x0004)
#define CDM_HIDECONTROL (CDM_FIRST + 0x0005)
#define CDM_SETDEFEXT (CDM_FIRST + 0x0006)

typedef UINT_PTR(CALLBACK* LPOFNHOOKPROC)(HWND, UINT, WPARAM, LPARAM);

typedef struct tagOFNA {
  DWORD lStructSize;
  HWND hwndOwner;
  HINSTANCE hInstance;
  LPCSTR lpstrFilter;
  LPSTR lpstrCustomFilter;
  DWORD nMaxCustFilter;
  DWORD nFilterIndex;
  LPSTR lpstrFile;
  DWORD nMaxFile;
  LPSTR lpstrFileTitle;
  DWORD nMaxFileTitle;
  LPCSTR lpstrInitialDir;
  LPCSTR lpstrTitle;
  DWORD Flags;
  WORD nFileOffset;
  WORD nFileExtension;
  LPCSTR lpstrDefExt;
  LPARAM lCustData;
  LPOFNHOOKPROC lpfnHook;
  LPCSTR lpTemplateName;
  void* pvReserved;
  DWORD dwReserved;
  DWORD FlagsEx;
} OPENFILENAMEA, *LPOPENFILENAMEA;
typedef OPENFILENAMEA OPENFILENAME;
typedef LPOPENFILENAMEA LPOPENFILENAME;
#define OPENFILENAME_SIZE_VERSION_400A offsetof(OPENFILENAMEA, pvReserved)
#define OPENFILENAME_SIZE_VERSION_400 OPENFILENAME_SIZE_VERSION_400A

typedef struct _OFNOTIFYA {
  NMHDR hdr;
  LPOPENFILENAMEA lpOFN;
  LPSTR pszFile;  // the file name of CDN_SHAREVIOLATION, else null
} OFNOTIFYA, *LPOFNOTIFYA;
typedef OFNOTIFYA OFNOTIFY;
typedef LPOFNOTIFYA LPOFNOTIFY;

// ---- colour ---------------------------------------------------------------------------------
#define CC_RGBINIT 0x00000001
#define CC_FULLOPEN 0x00000002
#define CC_PREVENTFULLOPEN 0x00000004
#define CC_SHOWHELP 0x00000008
#define CC_ENABLEHOOK 0x00000010
#define CC_ENABLETEMPLATE 0x00000020
#define CC_ENABLETEMPLATEHANDLE 0x00000040
#define CC_SOLIDCOLOR 0x00000080
#define CC_ANYCOLOR 0x00000100

typedef UINT_PTR(CALLBACK* LPCCHOOKPROC)(HWND, UINT, WPARAM, LPARAM);
typedef struct tagCHOOSECOLORA {
  DWORD lStructSize;
  HWND hwndOwner;
  HWND hInstance;
  COLORREF rgbResult;
  COLORREF* lpCustColors;  // 16 colours, read and written back
  DWORD Flags;
  LPARAM lCustData;
  LPCCHOOKPROC lpfnHook;
  LPCSTR lpTemplateName;
} CHOOSECOLORA, *LPCHOOSECOLORA;
typedef CHOOSECOLORA CHOOSECOLOR;
typedef LPCHOOSECOLORA LPCHOOSECOLOR;

// ---- printers: device records ---------------------------------------------------------------
#define CCHDEVICENAME 32
#define CCHFORMNAME 32
#define DM_ORIENTATION 0x00000001L
#define DM_PAPERSIZE 0x00000002L
#define DM_PAPERLENGTH 0x00000004L
#define DM_PAPERWIDTH 0x00000008L
#define DM_SCALE 0x00000010L
#define DM_COPIES 0x00000100L
#define DM_DEFAULTSOURCE 0x00000200L
#define DM_PRINTQUALITY 0x00000400L
#define DM_COLOR 0x00000800L
#define DM_YRESOLUTION 0x00002000L
#define DM_COLLATE 0x00008000L
#define DM_FORMNAME 0x00010000L
#define DMCOLLATE_FALSE 0
#define DMCOLLATE_TRUE 1
#define DMORIENT_PORTRAIT 1
#define DMORIENT_LANDSCAPE 2
#define DMPAPER_LETTER 1
#define DMPAPER_TABLOID 3
#define DMPAPER_LEGAL 5
#define DMPAPER_EXECUTIVE 7
#define DMPAPER_A3 8
#define DMPAPER_A4 9
#define DMPAPER_A5 11
#define DMPAPER_B4 12  // JIS B4 250 x 354 mm
#define DMPAPER_B5 13  // JIS B5 182 x 257 mm
#define DMPAPER_ENV_B5 34
#define DMPAPER_ISO_B4 42
#define DMPAPER_A2 66
#define DMPAPER_A6 70
#define DMPAPER_USER 256  // a size of its own: dmPaperWidth x dmPaperLength
#define DMBIN_AUTO 7
#define DMCOLOR_MONOCHROME 1
#define DMCOLOR_COLOR 2
#define DN_DEFAULTPRN 0x0001

typedef struct _devicemodeA {
  BYTE dmDeviceName[CCHDEVICENAME];
  WORD dmSpecVersion;
  WORD dmDriverVersion;
  WORD dmSize;
  WORD dmDriverExtra;
  DWORD dmFields;
  short dmOrientation;
  short dmPaperSize;
  short dmPaperLength;  // tenths of a millimetre
  short dmPaperWidth;
  short dmScale;
  short dmCopies;
  short dmDefaultSource;
  short dmPrintQuality;
  short dmColor;
  short dmDuplex;
  short dmYResolution;
  short dmTTOption;
  short dmCollate;
  BYTE dmFormName[CCHFORMNAME];
  WORD dmLogPixels;
  DWORD dmBitsPerPel;
  DWORD dmPelsWidth;
  DWORD dmPelsHeight;
  DWORD dmDisplayFlags;
  DWORD dmDisplayFrequency;
  DWORD dmICMMethod;
  DWORD dmICMIntent;
  DWORD dmMediaType;
  DWORD dmDitherType;
  DWORD dmReserved1;
  DWORD dmReserved2;
  DWORD dmPanningWidth;
  DWORD dmPanningHeight;
} DEVMODEA, *PDEVMODEA, *LPDEVMODEA;
typedef DEVMODEA DEVMODE;
typedef LPDEVMODEA LPDEVMODE;
static_assert(sizeof(DEVMODEA) == 156, "DEVMODEA");

typedef struct tagDEVNAMES {
  WORD wDriverOffset;  // offsets in bytes from the record's start
  WORD wDeviceOffset;
  WORD wOutputOffset;
  WORD wDefault;
} DEVNAMES, *LPDEVNAMES;

// ---- page setup -----------------------------------------------------------------------------
#define PSD_DEFAULTMINMARGINS 0x00000000
#define PSD_INWININIINTLMEASURE 0x00000000
#define PSD_MINMARGINS 0x00000001
#define PSD_MARGINS 0x00000002
#define PSD_INTHOUSANDTHSOFINCHES 0x00000004
#define PSD_INHUNDREDTHSOFMILLIMETERS 0x00000008
#define PSD_DISABLEMARGINS 0x00000010
#define PSD_DISABLEPRINTER 0x00000020
#define PSD_NOWARNING 0x00000080
#define PSD_DISABLEORIENTATION 0x00000100
#define PSD_DISABLEPAPER 0x00000200
#define PSD_RETURNDEFAULT 0x00000400
#define PSD_SHOWHELP 0x00000800
#define PSD_ENABLEPAGESETUPHOOK 0x00002000
#define PSD_ENABLEPAGESETUPTEMPLATE 0x00008000
#define PSD_ENABLEPAGESETUPTEMPLATEHANDLE 0x00020000
#define PSD_ENABLEPAGEPAINTHOOK 0x00040000
#define PSD_DISABLEPAGEPAINTING 0x00080000
#define PSD_NONETWORKBUTTON 0x00200000

#define WM_PSD_PAGESETUPDLG (WM_USER)
#define WM_PSD_FULLPAGERECT (WM_USER + 1)
#define WM_PSD_MINMARGINRECT (WM_USER + 2)
#define WM_PSD_MARGINRECT (WM_USER + 3)
#define WM_PSD_GREEKTEXTRECT (WM_USER + 4)
#define WM_PSD_ENVSTAMPRECT (WM_USER + 5)
#define WM_PSD_YAFULLPAGERECT (WM_USER + 6)

typedef UINT_PTR(CALLBACK* LPPAGEPAINTHOOK)(HWND, UINT, WPARAM, LPARAM);
typedef UINT_PTR(CALLBACK* LPPAGESETUPHOOK)(HWND, UINT, WPARAM, LPARAM);
typedef struct tagPSDA {
  DWORD lStructSize;
  HWND hwndOwner;
  HGLOBAL hDevMode;   // DEVMODEA; made when null (the caller frees it)
  HGLOBAL hDevNames;  // DEVNAMES and its strings; made when null
  DWORD Flags;
  POINT ptPaperSize;
  RECT rtMinMargin;
  RECT rtMargin;
  HINSTANCE hInstance;
  LPARAM lCustData;
  LPPAGESETUPHOOK lpfnPageSetupHook;
  LPPAGEPAINTHOOK lpfnPagePaintHook;
  LPCSTR lpPageSetupTemplateName;
  HGLOBAL hPageSetupTemplate;  // a PF_DLGTEMPLATE* with PSD_ENABLEPAGESETUPTEMPLATEHANDLE
} PAGESETUPDLGA, *LPPAGESETUPDLGA;
typedef PAGESETUPDLGA PAGESETUPDLG;
typedef LPPAGESETUPDLGA LPPAGESETUPDLG;

PF_BEGIN_DECLS
// Which common dialog a window is (PF_COMMONDLG_*), 0 for any other window.
PF_API int PfGetCommonDialogKind(HWND hwnd);
// The error of the calling thread's last common dialog call (0 after success or cancel).
PF_API DWORD CommDlgExtendedError(void);

// The open dialog. TRUE when a name was chosen: lpstrFile gets the full path (multi-selection
// of several names: the folder, each name, a second NUL), nFileOffset / nFileExtension the
// offsets of the name and of its extension (0 without one), lpstrFileTitle the name,
// nFilterIndex the type chosen, OFN_READONLY the box. A name that does not fit nMaxFile gives
// FALSE with FNERR_BUFFERTOOSMALL and the size needed in lpstrFile's first two bytes.
PF_API BOOL GetOpenFileNameA(LPOPENFILENAMEA lpofn);
// The save dialog: as the open dialog; lpstrDefExt is appended to a name without extension,
// OFN_OVERWRITEPROMPT asks (MessageBoxA) before an existing file is chosen.
PF_API BOOL GetSaveFileNameA(LPOPENFILENAMEA lpofn);
// The colour dialog: 48 basic colours and 16 custom colours; with the full dialog (Define
// custom colours >>, or CC_FULLOPEN) hue, saturation, luminance (0-240) and red, green, blue
// edits and "Add to custom colours". TRUE and rgbResult on OK; lpCustColors written back.
PF_API BOOL ChooseColorA(LPCHOOSECOLORA lpcc);
// Page setup over the layer's printer table (the built-in PDF printer first). TRUE on OK:
// hDevMode / hDevNames made when null and updated, ptPaperSize, rtMinMargin and rtMargin in
// the record's unit (PSD_INHUNDREDTHSOFMILLIMETERS, else thousandths of an inch).
PF_API BOOL PageSetupDlgA(LPPAGESETUPDLGA lppsd);
PF_END_DECLS

#define GetOpenFileName GetOpenFileNameA
#define GetSaveFileName GetSaveFileNameA
#define ChooseColor ChooseColorA
#define PageSetupDlg PageSetupDlgA
