// Dialogs and message boxes: dialog templates (C++ tables), modeless and modal dialogs, the
// dialog class "#32770" and its default procedure, keyboard navigation (IsDialogMessageA),
// the *DlgItem* helpers, MessageBoxA / MessageBoxIndirectA and MessageBeep.
//
// How a library declares a dialog (in its resources source, next to its other tables):
//
//     static const PF_DLGITEM kAboutItems[] = {
//         {"STATIC", SS_LEFT | WS_VISIBLE, 0, 7, 7, 120, 8, IDC_STATIC, "バージョン 1.0"},
//         {"EDIT", ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP | WS_VISIBLE, 0, 7, 20, 120, 12, 1001,
//         ""},
//         {"BUTTON", BS_DEFPUSHBUTTON | WS_TABSTOP | WS_VISIBLE, 0, 20, 40, 50, 14, IDOK, "OK"},
//         {"BUTTON", BS_PUSHBUTTON | WS_TABSTOP | WS_VISIBLE, 0, 75, 40, 50, 14, IDCANCEL,
//         "キャンセル"},
//     };
//     static const PF_DLGTEMPLATE kAbout = PF_DIALOG_TEMPLATE(
//         DS_MODALFRAME | DS_SETFONT | WS_POPUP | WS_CAPTION | WS_SYSMENU, 134, 62,
//         "バージョン情報", 9, "ＭＳ Ｐゴシック", kAboutItems);
//     static const PF_RESOURCE_ENTRY kResources[] = {
//         PF_DIALOG_RESOURCE(MAKEINTRESOURCE(100), kAbout),
//     };
//     PF_RESOURCE_TABLE(kResources);
//
// DialogBoxParamA(hInst, MAKEINTRESOURCE(100), ...) then finds it through FindResourceA, and
// DialogBoxIndirectParamA / CreateDialogIndirectParamA take a PF_DLGTEMPLATE in memory.
// Coordinates are dialog units; the window class of an item is a name or one of the
// predefined atoms (MAKEINTRESOURCE(0x0080) BUTTON .. 0x0085 COMBOBOX). An item's style is
// used as given plus WS_CHILD, as in the platform's binary templates: give WS_VISIBLE (and
// WS_TABSTOP, WS_GROUP) where the control needs them (the resource compiler used to add
// WS_VISIBLE; these tables are written by hand, so it is spelled out).
//
// Dialog units: the dialog font's average character width (the classic measure: the width
// of "A".."Z" "a".."z" / 26, rounded) and its height come from GDI's text metrics of the
// template's font (pointsize at 96 dpi). When the template has no font (no DS_SETFONT) or
// GDI cannot measure, the platform's classic metrics are used: 8 x 16 for the system font
// (GetDialogBaseUnits) and 6 x 13 for an 8-point dialog font.
//
// Modal dialogs, message boxes and the automation hook (platform/automation.h): a modal
// loop runs GetMessageA + CallMsgFilterA(MSGF_DIALOGBOX) + IsDialogMessageA with its owner
// disabled. Once the loop runs, the hook (if any) is called with the dialog window and
// PF_MODAL_DIALOG / PF_MODAL_MESSAGEBOX. With a display and no hook the loop runs until the
// dialog is ended. Without a hook and without a display (headless: DISPLAY unset,
// IMAGESUITE_DISPLAY=none, or a display that could not be opened) a dialog runs its
// WM_INITDIALOG and then ends as if Esc was pressed (WM_COMMAND IDCANCEL), or, when it has no
// IDCANCEL control, as if Enter was pressed (the focused push button, else the default button,
// else IDOK); EndDialog with that id follows when its procedure does not end it. A message box
// returns its default button. Both are recorded (PfGetModalRecords).
//
// Keyboard: IsDialogMessageA does Tab/Shift+Tab, arrows inside a group (checking automatic
// radio buttons), Enter (the focused push button, else DM_GETDEFID, else IDOK) and Esc
// (IDCANCEL), asking each control with WM_GETDLGCODE; mnemonics (&x) work with Alt and, when
// the focused control does not want characters, without it (a button is clicked, a label
// focuses the next tab stop). The children of a visible, enabled WS_EX_CONTROLPARENT child
// (a page) are items of the dialog in that child's place of the tab order (Tab, Shift+Tab,
// GetNextDlgTabItem, WM_NEXTDLGCTL and mnemonics reach them); an arrow group lies among the
// children of one page. Creation sends WM_SETFONT, creates the items in order
// (DS_NOFAILCREATE skips failures), then WM_INITDIALOG (TRUE gives the focus to the first
// WS_TABSTOP control). A message box is a "#32770" dialog: icon area (id 20), text (a static
// with id 0xFFFF) and buttons with the ids they return; MB_DEFBUTTONn picks the default button
// (the first when out of range); Esc answers IDCANCEL when there is a Cancel button, IDOK for
// MB_OK alone, and does nothing otherwise. Nested modals call the hook again.
//
// Where the code is (src/user/): dialogs.cpp dialogs and their helpers; msgbox.cpp message
// boxes.
#pragma once

#include "platform/types.h"

#define IDOK 1
#define IDCANCEL 2
#define IDABORT 3
#define IDRETRY 4
#define IDIGNORE 5
#define IDYES 6
#define IDNO 7
#define IDCLOSE 8
#define IDHELP 9
#define IDTRYAGAIN 10
#define IDCONTINUE 11
#ifndef IDC_STATIC
#define IDC_STATIC (-1)
#endif

// ---- dialog styles --------------------------------------------------------------------------
#define DS_ABSALIGN 0x01L
#define DS_SYSMODAL 0x02L
#define DS_3DLOOK 0x04L
#define DS_FIXEDSYS 0x08L
#define DS_NOFAILCREATE 0x10L
#define DS_LOCALEDIT 0x20L
#define DS_SETFONT 0x40L
#define DS_MODALFRAME 0x80L
#define DS_NOIDLEMSG 0x100L
#define DS_SETFOREGROUND 0x200L
#define DS_CONTROL 0x0400L
#define DS_CENTER 0x0800L
#define DS_CENTERMOUSE 0x1000L
#define DS_CONTEXTHELP 0x2000L
#define DS_SHELLFONT (DS_SETFONT | DS_FIXEDSYS)

#define DM_GETDEFID (0x0400 + 0)
#define DM_SETDEFID (0x0400 + 1)
#define DM_REPOSITION (0x0400 + 2)
#define DC_HASDEFID 0x534B

// Window extra bytes of a dialog (a dialog class must reserve DLGWINDOWEXTRA).
#define DWLP_MSGRESULT 0
#define DWLP_DLGPROC 8
#define DWLP_USER 16
#define DLGWINDOWEXTRA 30

// WM_GETDLGCODE answers
#define DLGC_WANTARROWS 0x0001
#define DLGC_WANTTAB 0x0002
#define DLGC_WANTALLKEYS 0x0004
#define DLGC_WANTMESSAGE 0x0004
#define DLGC_HASSETSEL 0x0008
#define DLGC_DEFPUSHBUTTON 0x0010
#define DLGC_UNDEFPUSHBUTTON 0x0020
#define DLGC_RADIOBUTTON 0x0040
#define DLGC_WANTCHARS 0x0080
#define DLGC_STATIC 0x0100
#define DLGC_BUTTON 0x2000

// The platform atom of "#32770": accepted as a template class; CreateWindowExA wants the name.
#define WC_DIALOG ((LPCSTR)(ULONG_PTR)0x8002)

// ---- message boxes --------------------------------------------------------------------------
#define MB_OK 0x00000000L
#define MB_OKCANCEL 0x00000001L
#define MB_ABORTRETRYIGNORE 0x00000002L
#define MB_YESNOCANCEL 0x00000003L
#define MB_YESNO 0x00000004L
#define MB_RETRYCANCEL 0x00000005L
#define MB_CANCELTRYCONTINUE 0x00000006L
#define MB_ICONHAND 0x00000010L
#define MB_ICONQUESTION 0x00000020L
#define MB_ICONEXCLAMATION 0x00000030L
#define MB_ICONASTERISK 0x00000040L
#define MB_USERICON 0x00000080L
#define MB_ICONWARNING MB_ICONEXCLAMATION
#define MB_ICONERROR MB_ICONHAND
#define MB_ICONINFORMATION MB_ICONASTERISK
#define MB_ICONSTOP MB_ICONHAND
#define MB_DEFBUTTON1 0x00000000L
#define MB_DEFBUTTON2 0x00000100L
#define MB_DEFBUTTON3 0x00000200L
#define MB_DEFBUTTON4 0x00000300L
#define MB_APPLMODAL 0x00000000L
#define MB_SYSTEMMODAL 0x00001000L
#define MB_TASKMODAL 0x00002000L
#define MB_HELP 0x00004000L
#define MB_NOFOCUS 0x00008000L
#define MB_SETFOREGROUND 0x00010000L
#define MB_DEFAULT_DESKTOP_ONLY 0x00020000L
#define MB_TOPMOST 0x00040000L
#define MB_RIGHT 0x00080000L
#define MB_RTLREADING 0x00100000L
#define MB_SERVICE_NOTIFICATION 0x00200000L
#define MB_TYPEMASK 0x0000000FL
#define MB_ICONMASK 0x000000F0L
#define MB_DEFMASK 0x00000F00L
#define MB_MODEMASK 0x00003000L
#define MB_MISCMASK 0x0000C000L

typedef INT_PTR(CALLBACK* DLGPROC)(HWND, UINT, WPARAM, LPARAM);

typedef struct tagHELPINFO HELPINFO;
typedef void(CALLBACK* MSGBOXCALLBACK)(HELPINFO* lpHelpInfo);
typedef struct tagMSGBOXPARAMSA {
  UINT cbSize;
  HWND hwndOwner;
  HINSTANCE hInstance;
  LPCSTR lpszText;
  LPCSTR lpszCaption;
  DWORD dwStyle;
  LPCSTR lpszIcon;
  DWORD_PTR dwContextHelpId;
  MSGBOXCALLBACK lpfnMsgBoxCallback;
  DWORD dwLanguageId;
} MSGBOXPARAMSA, *PMSGBOXPARAMSA, *LPMSGBOXPARAMSA;
typedef const MSGBOXPARAMSA* LPCMSGBOXPARAMSA;
static_assert(sizeof(MSGBOXPARAMSA) == 80, "MSGBOXPARAMSA on a 64-bit build");

// ---- dialog templates (C++ tables of the layer; see the how-to above) ----------------------
// One control of a dialog template.
typedef struct PF_DLGITEM {
  LPCSTR className;  // "BUTTON", ..., a registered class, or MAKEINTRESOURCE(0x0080..0x0085)
  DWORD style;       // WS_CHILD is added
  DWORD exStyle;
  short x, y, cx, cy;  // dialog units
  int id;
  LPCSTR text;  // window text (may be null)
} PF_DLGITEM;

// A dialog template: the dialog window and its controls.
typedef struct PF_DLGTEMPLATE {
  DWORD style;  // DS_* and WS_*; DS_SETFONT is implied when pointSize is non-zero
  DWORD exStyle;
  short x, y, cx, cy;  // dialog units; cx, cy are the client size
  LPCSTR menu;         // menu resource of the owning module (or null)
  LPCSTR className;    // null: the dialog class "#32770"
  LPCSTR title;
  WORD pointSize;  // the dialog font; 0: the system font
  LPCSTR typeface;
  const PF_DLGITEM* items;
  UINT itemCount;
} PF_DLGTEMPLATE;
typedef PF_DLGTEMPLATE DLGTEMPLATE;
typedef PF_DLGTEMPLATE DLGTEMPLATEA;
typedef const PF_DLGTEMPLATE* LPCDLGTEMPLATEA;
typedef const PF_DLGTEMPLATE* LPCDLGTEMPLATE;

#define PF_DLGITEM_COUNT(items) ((UINT)(sizeof(items) / sizeof((items)[0])))
// The usual template: no extended style, placed by its owner (x, y 0), no menu, the dialog
// class, the font `typeface` at `pointSize` (0 and null: the system font) and every control
// of the array `items`. A template that needs more spells the fields out.
#define PF_DIALOG_TEMPLATE(style, cx, cy, title, pointSize, typeface, items)             \
  {                                                                                      \
    (style), 0, 0, 0, (cx), (cy), NULL, NULL, (title), (pointSize), (typeface), (items), \
        PF_DLGITEM_COUNT(items)                                                          \
  }
// A resource-table entry declaring a dialog template under `name` (an id or a string).
#define PF_DIALOG_RESOURCE(name, tmpl) \
  { RT_DIALOG, (name), &(tmpl), (DWORD)sizeof(PF_DLGTEMPLATE) }

PF_BEGIN_DECLS
// ---- creating and running dialogs -----------------------------------------------------------
// A modeless dialog from the module's template resource (null: ERROR_RESOURCE_NAME_NOT_FOUND).
// Sequence: the dialog window (WM_SETFONT), its controls in template order, WM_INITDIALOG
// (a TRUE answer puts the focus on the first WS_TABSTOP control), shown if WS_VISIBLE.
PF_API HWND CreateDialogParamA(HINSTANCE hInstance, LPCSTR lpTemplateName, HWND hWndParent,
                               DLGPROC lpDialogFunc, LPARAM dwInitParam);
PF_API HWND CreateDialogIndirectParamA(HINSTANCE hInstance, LPCDLGTEMPLATEA lpTemplate,
                                       HWND hWndParent, DLGPROC lpDialogFunc, LPARAM lParamInit);
// A modal dialog: a nested message loop with the owner (the top-level window of hWndParent)
// disabled; returns the EndDialog value (-1 when the dialog cannot be created).
PF_API INT_PTR DialogBoxParamA(HINSTANCE hInstance, LPCSTR lpTemplateName, HWND hWndParent,
                               DLGPROC lpDialogFunc, LPARAM dwInitParam);
PF_API INT_PTR DialogBoxIndirectParamA(HINSTANCE hInstance, LPCDLGTEMPLATEA hDialogTemplate,
                                       HWND hWndParent, DLGPROC lpDialogFunc, LPARAM dwInitParam);
// Ends a modal dialog (its loop returns nResult after handling the current message); a
// modeless dialog is only hidden.
PF_API BOOL EndDialog(HWND hDlg, INT_PTR nResult);
// The default procedure of dialogs: calls the DLGPROC and does the dialog defaults.
PF_API LRESULT DefDlgProcA(HWND hDlg, UINT Msg, WPARAM wParam, LPARAM lParam);
// Keyboard navigation for the dialog: Tab / Shift+Tab, arrows within a group, Enter (the
// focused push button or the default button), Esc (IDCANCEL). TRUE when the message was for
// the dialog (it has been handled or dispatched).
PF_API BOOL IsDialogMessageA(HWND hDlg, LPMSG lpMsg);
PF_API HWND GetNextDlgTabItem(HWND hDlg, HWND hCtl, BOOL bPrevious);
PF_API HWND GetNextDlgGroupItem(HWND hDlg, HWND hCtl, BOOL bPrevious);

// ---- dialog items ---------------------------------------------------------------------------
PF_API BOOL SetDlgItemTextA(HWND hDlg, int nIDDlgItem, LPCSTR lpString);
PF_API UINT GetDlgItemTextA(HWND hDlg, int nIDDlgItem, LPSTR lpString, int cchMax);
PF_API BOOL SetDlgItemInt(HWND hDlg, int nIDDlgItem, UINT uValue, BOOL bSigned);
// The item's text as a decimal number (leading blanks allowed); *lpTranslated FALSE when the
// text is not a number or out of range.
PF_API UINT GetDlgItemInt(HWND hDlg, int nIDDlgItem, BOOL* lpTranslated, BOOL bSigned);
PF_API BOOL CheckDlgButton(HWND hDlg, int nIDButton, UINT uCheck);
PF_API UINT IsDlgButtonChecked(HWND hDlg, int nIDButton);
PF_API BOOL CheckRadioButton(HWND hDlg, int nIDFirstButton, int nIDLastButton, int nIDCheckButton);
PF_API LRESULT SendDlgItemMessageA(HWND hDlg, int nIDDlgItem, UINT Msg, WPARAM wParam,
                                   LPARAM lParam);

// ---- dialog units ---------------------------------------------------------------------------
// Dialog units to pixels with the dialog's font (x * baseX / 4, y * baseY / 8).
PF_API BOOL MapDialogRect(HWND hDlg, LPRECT lpRect);
// The system font's base units: MAKELONG(8, 16).
PF_API LONG GetDialogBaseUnits(void);

// ---- message boxes --------------------------------------------------------------------------
// A modal message box (a dialog of class "#32770": icon, text, buttons); returns the id of
// the button chosen (IDOK..IDNO), 0 when it cannot be created. A null caption is "エラー".
PF_API int MessageBoxA(HWND hWnd, LPCSTR lpText, LPCSTR lpCaption, UINT uType);
PF_API int MessageBoxExA(HWND hWnd, LPCSTR lpText, LPCSTR lpCaption, UINT uType, WORD wLanguageId);
PF_API int MessageBoxIndirectA(LPCMSGBOXPARAMSA lpmbp);
// No sound device: succeeds silently.
PF_API BOOL MessageBeep(UINT uType);
PF_END_DECLS

#define CreateDialogA(inst, name, parent, proc) CreateDialogParamA(inst, name, parent, proc, 0)
#define CreateDialogIndirectA(inst, tmpl, parent, proc) \
  CreateDialogIndirectParamA(inst, tmpl, parent, proc, 0)
#define DialogBoxA(inst, name, parent, proc) DialogBoxParamA(inst, name, parent, proc, 0)
#define DialogBoxIndirectA(inst, tmpl, parent, proc) \
  DialogBoxIndirectParamA(inst, tmpl, parent, proc, 0)
#define CreateDialog CreateDialogA
#define CreateDialogParam CreateDialogParamA
#define CreateDialogIndirect CreateDialogIndirectA
#define CreateDialogIndirectParam CreateDialogIndirectParamA
#define DialogBox DialogBoxA
#define DialogBoxParam DialogBoxParamA
#define DialogBoxIndirect DialogBoxIndirectA
#define DialogBoxIndirectParam DialogBoxIndirectParamA
#define DefDlgProc DefDlgProcA
#define IsDialogMessage IsDialogMessageA
#define SetDlgItemText SetDlgItemTextA
#define GetDlgItemText GetDlgItemTextA
#define SendDlgItemMessage SendDlgItemMessageA
#define MessageBox MessageBoxA
#define MessageBoxEx MessageBoxExA
#define MessageBoxIndirect MessageBoxIndirectA
#define MSGBOXPARAMS MSGBOXPARAMSA
