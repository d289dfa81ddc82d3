// Windows: classes, creation and destruction, styles, window longs, geometry, z-order,
// visibility, focus, activation, capture, properties, enumeration, the virtual screen and
// its system metrics.
//
// Window handles (HWND) are opaque 32-bit values from the window system's table (never
// pointers) and are never reused within a process: a destroyed window's handle fails every
// call (ERROR_INVALID_WINDOW_HANDLE) and IsWindow answers FALSE for it. Windows are
// headless: their state is kept here and painted surfaces come from the GDI area.
// Messages, queues, timers, hooks and input are in message.h.
//
// Handle values are even, from 0x10020 upwards and below 0x80000000, so that they survive a
// round trip through a LONG. One lock guards every window, class, queue, timer and hook;
// window procedures and hooks are never called with it held (a function reads what it needs,
// releases the lock, calls, and looks the window up again afterwards).
//
// Classes and registered messages share one atom table (0xC000 upwards, names compared
// case-insensitively). Global classes (CS_GLOBALCLASS) are found for any instance; a local
// class is found for its own instance first and then, leniently, for any instance.
//
// Child rectangles are kept in the parent's client coordinates, top-level ones in screen
// coordinates; the client rectangle is what WM_NCCALCSIZE leaves of the window rectangle. The
// default non-client frame uses fixed classic metrics (border 1, dialog frame 3, sizing frame
// 4, caption 19, tool caption 15, menu bar 19, client edge 2, scroll bars 16), which
// GetSystemMetrics reports. The virtual screen is 1024 x 768 x 24 bits unless PfSetScreen
// says otherwise (it can also declare a 256-colour palette display for GDI).
//
// Update areas: each window keeps its update area as rectangles (client coordinates) and an
// erase flag. InvalidateRect is ignored for hidden windows and includes the children unless
// the parent has WS_CLIPCHILDREN; BeginPaint sends WM_ERASEBKGND when erasing is pending,
// validates and fills rcPaint with the bounding rectangle; device contexts come from GDI.
// A top-level window's menu is destroyed with it; GetSystemMenu makes the system menu on
// first use (items the styles do not allow are grayed).
//
// Where the code is (src/user/): window_sys.cpp the window table, lookups and atoms;
// window_class.cpp classes; window_create.cpp creation and destruction; window_longs.cpp window
// longs; window.cpp text, identity, menus, relations and properties; window_find.cpp geometry,
// coordinate mapping, finding and enumerating; window_pos.cpp z-order, SetWindowPos, ShowWindow
// and placement; window_focus.cpp focus, activation, capture and enabling; window_metrics.cpp
// frames, system metrics and the screen; window_defproc.cpp DefWindowProcA and hit testing;
// winpaint.cpp update areas and painting.
#pragma once

#include "platform/types.h"

typedef LRESULT(CALLBACK* WNDPROC)(HWND, UINT, WPARAM, LPARAM);
typedef BOOL(CALLBACK* WNDENUMPROC)(HWND, LPARAM);

// ---- class styles ---------------------------------------------------------------------------
#define CS_VREDRAW 0x0001
#define CS_HREDRAW 0x0002
#define CS_DBLCLKS 0x0008
#define CS_OWNDC 0x0020
#define CS_CLASSDC 0x0040
#define CS_PARENTDC 0x0080
#define CS_NOCLOSE 0x0200
#define CS_SAVEBITS 0x0800
#define CS_BYTEALIGNCLIENT 0x1000
#define CS_BYTEALIGNWINDOW 0x2000
#define CS_GLOBALCLASS 0x4000
#define CS_IME 0x00010000
#define CS_DROPSHADOW 0x00020000

// ---- window styles --------------------------------------------------------------------------
#define WS_OVERLAPPED 0x00000000L
#define WS_POPUP 0x80000000L
#define WS_CHILD 0x40000000L
#define WS_MINIMIZE 0x20000000L
#define WS_VISIBLE 0x10000000L
#define WS_DISABLED 0x08000000L
#define WS_CLIPSIBLINGS 0x04000000L
#define WS_CLIPCHILDREN 0x02000000L
#define WS_MAXIMIZE 0x01000000L
#define WS_CAPTION 0x00C00000L
#define WS_BORDER 0x00800000L
#define WS_DLGFRAME 0x00400000L
#define WS_VSCROLL 0x00200000L
#define WS_HSCROLL 0x00100000L
#define WS_SYSMENU 0x00080000L
#define WS_THICKFRAME 0x00040000L
#define WS_GROUP 0x00020000L
#define WS_TABSTOP 0x00010000L
#define WS_MINIMIZEBOX 0x00020000L
#define WS_MAXIMIZEBOX 0x00010000L
#define WS_TILED WS_OVERLAPPED
#define WS_ICONIC WS_MINIMIZE
#define WS_SIZEBOX WS_THICKFRAME
#define WS_OVERLAPPEDWINDOW \
  (WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX)
#define WS_TILEDWINDOW WS_OVERLAPPEDWINDOW
#define WS_POPUPWINDOW (WS_POPUP | WS_BORDER | WS_SYSMENU)
#define WS_CHILDWINDOW WS_CHILD

#define WS_EX_DLGMODALFRAME 0x00000001L
#define WS_EX_NOPARENTNOTIFY 0x00000004L
#define WS_EX_TOPMOST 0x00000008L
#define WS_EX_ACCEPTFILES 0x00000010L
#define WS_EX_TRANSPARENT 0x00000020L
#define WS_EX_MDICHILD 0x00000040L
#define WS_EX_TOOLWINDOW 0x00000080L
#define WS_EX_WINDOWEDGE 0x00000100L
#define WS_EX_CLIENTEDGE 0x00000200L
#define WS_EX_CONTEXTHELP 0x00000400L
#define WS_EX_RIGHT 0x00001000L
#define WS_EX_LEFT 0x00000000L
#define WS_EX_RTLREADING 0x00002000L
#define WS_EX_LTRREADING 0x00000000L
#define WS_EX_LEFTSCROLLBAR 0x00004000L
#define WS_EX_RIGHTSCROLLBAR 0x00000000L
#define WS_EX_CONTROLPARENT 0x00010000L
#define WS_EX_STATICEDGE 0x00020000L
#define WS_EX_APPWINDOW 0x00040000L
#define WS_EX_LAYERED 0x00080000L
#define WS_EX_NOINHERITLAYOUT 0x00100000L
#define WS_EX_LAYOUTRTL 0x00400000L
#define WS_EX_COMPOSITED 0x02000000L
#define WS_EX_NOACTIVATE 0x08000000L
#define WS_EX_OVERLAPPEDWINDOW (WS_EX_WINDOWEDGE | WS_EX_CLIENTEDGE)
#define WS_EX_PALETTEWINDOW (WS_EX_WINDOWEDGE | WS_EX_TOOLWINDOW | WS_EX_TOPMOST)

#define CW_USEDEFAULT ((int)0x80000000)

// ---- special window handles -----------------------------------------------------------------
#define HWND_DESKTOP ((HWND)0)
#define HWND_BROADCAST ((HWND)0xffff)
#define HWND_TOP ((HWND)0)
#define HWND_BOTTOM ((HWND)1)
#define HWND_TOPMOST ((HWND)-1)
#define HWND_NOTOPMOST ((HWND)-2)
#define HWND_MESSAGE ((HWND)-3)

// ---- window longs and class longs (the 64-bit set: pointer-valued indices are GWLP_*) --------
#define GWL_STYLE (-16)
#define GWL_EXSTYLE (-20)
#define GWL_ID (-12)
#define GWLP_WNDPROC (-4)
#define GWLP_HINSTANCE (-6)
#define GWLP_HWNDPARENT (-8)
#define GWLP_USERDATA (-21)
#define GWLP_ID (-12)

#define GCL_CBWNDEXTRA (-18)
#define GCL_CBCLSEXTRA (-20)
#define GCL_STYLE (-26)
#define GCW_ATOM (-32)
#define GCLP_MENUNAME (-8)
#define GCLP_HBRBACKGROUND (-10)
#define GCLP_HCURSOR (-12)
#define GCLP_HICON (-14)
#define GCLP_HMODULE (-16)
#define GCLP_WNDPROC (-24)
#define GCLP_HICONSM (-34)

// ---- ShowWindow, SetWindowPos, GetWindow, GetAncestor, ChildWindowFromPointEx ---------------
#define SW_HIDE 0
#define SW_SHOWNORMAL 1
#define SW_NORMAL 1
#define SW_SHOWMINIMIZED 2
#define SW_SHOWMAXIMIZED 3
#define SW_MAXIMIZE 3
#define SW_SHOWNOACTIVATE 4
#define SW_SHOW 5
#define SW_MINIMIZE 6
#define SW_SHOWMINNOACTIVE 7
#define SW_SHOWNA 8
#define SW_RESTORE 9
#define SW_SHOWDEFAULT 10
#define SW_FORCEMINIMIZE 11
#define SW_MAX 11
// lParam of WM_SHOWWINDOW
#define SW_PARENTCLOSING 1
#define SW_OTHERZOOM 2
#define SW_PARENTOPENING 3
#define SW_OTHERUNZOOM 4

#define SWP_NOSIZE 0x0001
#define SWP_NOMOVE 0x0002
#define SWP_NOZORDER 0x0004
#define SWP_NOREDRAW 0x0008
#define SWP_NOACTIVATE 0x0010
#define SWP_FRAMECHANGED 0x0020
#define SWP_SHOWWINDOW 0x0040
#define SWP_HIDEWINDOW 0x0080
#define SWP_NOCOPYBITS 0x0100
#define SWP_NOOWNERZORDER 0x0200
#define SWP_NOSENDCHANGING 0x0400
#define SWP_DRAWFRAME SWP_FRAMECHANGED
#define SWP_NOREPOSITION SWP_NOOWNERZORDER
#define SWP_DEFERERASE 0x2000
#define SWP_ASYNCWINDOWPOS 0x4000

#define GW_HWNDFIRST 0
#define GW_HWNDLAST 1
#define GW_HWNDNEXT 2
#define GW_HWNDPREV 3
#define GW_OWNER 4
#define GW_CHILD 5
#define GW_ENABLEDPOPUP 6

#define GA_PARENT 1
#define GA_ROOT 2
#define GA_ROOTOWNER 3

#define CWP_ALL 0x0000
#define CWP_SKIPINVISIBLE 0x0001
#define CWP_SKIPDISABLED 0x0002
#define CWP_SKIPTRANSPARENT 0x0004

// ---- system metrics -------------------------------------------------------------------------
#define SM_CXSCREEN 0
#define SM_CYSCREEN 1
#define SM_CXVSCROLL 2
#define SM_CYHSCROLL 3
#define SM_CYCAPTION 4
#define SM_CXBORDER 5
#define SM_CYBORDER 6
#define SM_CXDLGFRAME 7
#define SM_CYDLGFRAME 8
#define SM_CXFIXEDFRAME SM_CXDLGFRAME
#define SM_CYFIXEDFRAME SM_CYDLGFRAME
#define SM_CYVTHUMB 9
#define SM_CXHTHUMB 10
#define SM_CXICON 11
#define SM_CYICON 12
#define SM_CXCURSOR 13
#define SM_CYCURSOR 14
#define SM_CYMENU 15
#define SM_CXFULLSCREEN 16
#define SM_CYFULLSCREEN 17
#define SM_CYKANJIWINDOW 18
#define SM_MOUSEPRESENT 19
#define SM_CYVSCROLL 20
#define SM_CXHSCROLL 21
#define SM_DEBUG 22
#define SM_SWAPBUTTON 23
#define SM_CXMIN 28
#define SM_CYMIN 29
#define SM_CXSIZE 30
#define SM_CYSIZE 31
#define SM_CXFRAME 32
#define SM_CYFRAME 33
#define SM_CXSIZEFRAME SM_CXFRAME
#define SM_CYSIZEFRAME SM_CYFRAME
#define SM_CXMINTRACK 34
#define SM_CYMINTRACK 35
#define SM_CXDOUBLECLK 36
#define SM_CYDOUBLECLK 37
#define SM_CXICONSPACING 38
#define SM_CYICONSPACING 39
#define SM_MENUDROPALIGNMENT 40
#define SM_PENWINDOWS 41
#define SM_DBCSENABLED 42
#define SM_CMOUSEBUTTONS 43
#define SM_SECURE 44
#define SM_CXEDGE 45
#define SM_CYEDGE 46
#define SM_CXMINSPACING 47
#define SM_CYMINSPACING 48
#define SM_CXSMICON 49
#define SM_CYSMICON 50
#define SM_CYSMCAPTION 51
#define SM_CXSMSIZE 52
#define SM_CYSMSIZE 53
#define SM_CXMENUSIZE 54
#define SM_CYMENUSIZE 55
#define SM_ARRANGE 56
#define SM_CXMINIMIZED 57
#define SM_CYMINIMIZED 58
#define SM_CXMAXTRACK 59
#define SM_CYMAXTRACK 60
#define SM_CXMAXIMIZED 61
#define SM_CYMAXIMIZED 62
#define SM_NETWORK 63
#define SM_CLEANBOOT 67
#define SM_CXDRAG 68
#define SM_CYDRAG 69
#define SM_SHOWSOUNDS 70
#define SM_CXMENUCHECK 71
#define SM_CYMENUCHECK 72
#define SM_SLOWMACHINE 73
#define SM_MIDEASTENABLED 74
#define SM_MOUSEWHEELPRESENT 75
#define SM_XVIRTUALSCREEN 76
#define SM_YVIRTUALSCREEN 77
#define SM_CXVIRTUALSCREEN 78
#define SM_CYVIRTUALSCREEN 79
#define SM_CMONITORS 80
#define SM_SAMEDISPLAYFORMAT 81
#define SM_IMMENABLED 82
#define SM_CXFOCUSBORDER 83
#define SM_CYFOCUSBORDER 84
#define SM_REMOTESESSION 0x1000

// ---- structures -----------------------------------------------------------------------------
typedef struct tagWNDCLASSA {
  UINT style;
  WNDPROC lpfnWndProc;
  int cbClsExtra;
  int cbWndExtra;
  HINSTANCE hInstance;
  HICON hIcon;
  HCURSOR hCursor;
  HBRUSH hbrBackground;
  LPCSTR lpszMenuName;
  LPCSTR lpszClassName;
} WNDCLASSA, *PWNDCLASSA, *LPWNDCLASSA;
typedef struct tagWNDCLASSEXA {
  UINT cbSize;
  UINT style;
  WNDPROC lpfnWndProc;
  int cbClsExtra;
  int cbWndExtra;
  HINSTANCE hInstance;
  HICON hIcon;
  HCURSOR hCursor;
  HBRUSH hbrBackground;
  LPCSTR lpszMenuName;
  LPCSTR lpszClassName;
  HICON hIconSm;
} WNDCLASSEXA, *PWNDCLASSEXA, *LPWNDCLASSEXA;
typedef WNDCLASSA WNDCLASS;
typedef WNDCLASSEXA WNDCLASSEX;

typedef struct tagCREATESTRUCTA {
  LPVOID lpCreateParams;
  HINSTANCE hInstance;
  HMENU hMenu;
  HWND hwndParent;
  int cy;
  int cx;
  int y;
  int x;
  LONG style;
  LPCSTR lpszName;
  LPCSTR lpszClass;
  DWORD dwExStyle;
} CREATESTRUCTA, *LPCREATESTRUCTA;
typedef CREATESTRUCTA CREATESTRUCT;
typedef LPCREATESTRUCTA LPCREATESTRUCT;

typedef struct tagWINDOWPOS {
  HWND hwnd;
  HWND hwndInsertAfter;
  int x;
  int y;
  int cx;
  int cy;
  UINT flags;
} WINDOWPOS, *LPWINDOWPOS, *PWINDOWPOS;

typedef struct tagNCCALCSIZE_PARAMS {
  RECT rgrc[3];
  PWINDOWPOS lppos;
} NCCALCSIZE_PARAMS, *LPNCCALCSIZE_PARAMS;

typedef struct tagMINMAXINFO {
  POINT ptReserved;
  POINT ptMaxSize;
  POINT ptMaxPosition;
  POINT ptMinTrackSize;
  POINT ptMaxTrackSize;
} MINMAXINFO, *PMINMAXINFO, *LPMINMAXINFO;

typedef struct tagSTYLESTRUCT {
  DWORD styleOld;
  DWORD styleNew;
} STYLESTRUCT, *LPSTYLESTRUCT;

// hdc is null until the GDI area installs its device-context provider (see README.md).
typedef struct tagPAINTSTRUCT {
  HDC hdc;
  BOOL fErase;
  RECT rcPaint;
  BOOL fRestore;
  BOOL fIncUpdate;
  BYTE rgbReserved[32];
} PAINTSTRUCT, *PPAINTSTRUCT, *LPPAINTSTRUCT;

#define WPF_SETMINPOSITION 0x0001
#define WPF_RESTORETOMAXIMIZED 0x0002
#define WPF_ASYNCWINDOWPLACEMENT 0x0004
typedef struct tagWINDOWPLACEMENT {
  UINT length;
  UINT flags;
  UINT showCmd;
  POINT ptMinPosition;
  POINT ptMaxPosition;
  RECT rcNormalPosition;
} WINDOWPLACEMENT, *PWINDOWPLACEMENT, *LPWINDOWPLACEMENT;

static_assert(sizeof(WINDOWPLACEMENT) == 44, "WINDOWPLACEMENT");
static_assert(sizeof(WNDCLASSEXA) == 80, "WNDCLASSEXA on a 64-bit build");
static_assert(sizeof(CREATESTRUCTA) == 80, "CREATESTRUCTA on a 64-bit build");
static_assert(sizeof(PAINTSTRUCT) == 72, "PAINTSTRUCT on a 64-bit build");
static_assert(sizeof(WINDOWPOS) == 40, "WINDOWPOS on a 64-bit build");

// The virtual screen (functions of the layer itself, no counterpart on the original platform).
typedef struct PfScreenInfo {
  int width;            // pixels
  int height;           // pixels
  int bitsPerPixel;     // 24 by default
  BOOL paletteDisplay;  // TRUE: a 256-colour palette display (GDI reduces through palettes)
} PfScreenInfo;

PF_BEGIN_DECLS

// ---- classes --------------------------------------------------------------------------------
// Registers a class; the atom comes from the table shared with registered messages (0xC000
// upwards). Names compare case-insensitively; CS_GLOBALCLASS classes are found for any
// instance, others first for their own instance and then for any instance.
PF_API ATOM RegisterClassA(const WNDCLASSA* lpWndClass);
PF_API ATOM RegisterClassExA(const WNDCLASSEXA* lpwcx);  // cbSize must be sizeof(WNDCLASSEXA)
// Fails with ERROR_CLASS_HAS_WINDOWS while windows of the class exist.
PF_API BOOL UnregisterClassA(LPCSTR lpClassName, HINSTANCE hInstance);
PF_API BOOL GetClassInfoA(HINSTANCE hInstance, LPCSTR lpClassName, LPWNDCLASSA lpWndClass);
PF_API BOOL GetClassInfoExA(HINSTANCE hInstance, LPCSTR lpszClass, LPWNDCLASSEXA lpwcx);
PF_API int GetClassNameA(HWND hWnd, LPSTR lpClassName, int nMaxCount);
PF_API DWORD GetClassLongA(HWND hWnd, int nIndex);
PF_API DWORD SetClassLongA(HWND hWnd, int nIndex, LONG dwNewLong);
PF_API ULONG_PTR GetClassLongPtrA(HWND hWnd, int nIndex);
PF_API ULONG_PTR SetClassLongPtrA(HWND hWnd, int nIndex, LONG_PTR dwNewLong);

// ---- creation and destruction ---------------------------------------------------------------
// The full creation sequence: WM_GETMINMAXINFO (top-level, sizeable), WM_NCCREATE,
// WM_NCCALCSIZE, WM_CREATE, WM_SIZE, WM_MOVE, WM_PARENTNOTIFY to the ancestors, then for
// WS_VISIBLE the ShowWindow sequence. A child goes to the bottom of its siblings' z-order,
// a top-level window to the top. WM_NCCREATE answering FALSE or WM_CREATE answering -1
// destroys the window and returns null.
PF_API HWND CreateWindowExA(DWORD dwExStyle, LPCSTR lpClassName, LPCSTR lpWindowName, DWORD dwStyle,
                            int X, int Y, int nWidth, int nHeight, HWND hWndParent, HMENU hMenu,
                            HINSTANCE hInstance, LPVOID lpParam);
#define CreateWindowA(cls, name, style, x, y, w, h, parent, menu, inst, param) \
  CreateWindowExA(0, cls, name, style, x, y, w, h, parent, menu, inst, param)
// The full destruction sequence: WM_PARENTNOTIFY to the ancestors, hiding, owned windows
// destroyed first, WM_DESTROY to the window and then to its children, WM_NCDESTROY to the
// children and then to the window; its timers, properties, capture and focus are released.
// Only the window's own thread may destroy it (ERROR_ACCESS_DENIED otherwise).
PF_API BOOL DestroyWindow(HWND hWnd);
PF_API BOOL IsWindow(HWND hWnd);  // FALSE for null, stale and foreign values

// ---- window longs, text, identity -----------------------------------------------------------
// Extra bytes are addressed by byte offset (ERROR_INVALID_INDEX when out of range).
// GWL_STYLE / GWL_EXSTYLE send WM_STYLECHANGING (which may edit the new style) and
// WM_STYLECHANGED. The 32-bit forms fail for the pointer-valued indices, as on 64 bits.
PF_API LONG GetWindowLongA(HWND hWnd, int nIndex);
PF_API LONG SetWindowLongA(HWND hWnd, int nIndex, LONG dwNewLong);
PF_API LONG_PTR GetWindowLongPtrA(HWND hWnd, int nIndex);
PF_API LONG_PTR SetWindowLongPtrA(HWND hWnd, int nIndex, LONG_PTR dwNewLong);
PF_API WORD GetWindowWord(HWND hWnd, int nIndex);
PF_API WORD SetWindowWord(HWND hWnd, int nIndex, WORD wNewWord);
// Calls a window procedure saved by subclassing (null: answers 0).
PF_API LRESULT CallWindowProcA(WNDPROC lpPrevWndFunc, HWND hWnd, UINT Msg, WPARAM wParam,
                               LPARAM lParam);
// The default processing of every message the window core knows.
PF_API LRESULT DefWindowProcA(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam);
// Set/Get send WM_SETTEXT / WM_GETTEXT to a window of the calling thread; a window of
// another thread has its stored text read directly, as on the platform.
PF_API BOOL SetWindowTextA(HWND hWnd, LPCSTR lpString);
PF_API int GetWindowTextA(HWND hWnd, LPSTR lpString, int nMaxCount);
PF_API int GetWindowTextLengthA(HWND hWnd);
PF_API DWORD GetWindowThreadProcessId(HWND hWnd, LPDWORD lpdwProcessId);
PF_API int GetDlgCtrlID(HWND hWnd);
PF_API HWND GetDlgItem(HWND hDlg, int nIDDlgItem);  // the first child with that id
// A top-level window's menu handle (the menu area draws and tracks menus; this core only
// keeps the handle and sizes the menu bar into the non-client frame).
PF_API HMENU GetMenu(HWND hWnd);
PF_API BOOL SetMenu(HWND hWnd, HMENU hMenu);

// ---- relations and z-order ------------------------------------------------------------------
PF_API HWND GetParent(HWND hWnd);  // the parent of a child, the owner of a WS_POPUP window
PF_API HWND SetParent(HWND hWndChild, HWND hWndNewParent);
PF_API HWND GetAncestor(HWND hwnd, UINT gaFlags);
PF_API HWND GetWindow(HWND hWnd, UINT uCmd);
PF_API HWND GetTopWindow(HWND hWnd);
PF_API HWND GetNextWindow(HWND hWnd, UINT wCmd);
PF_API BOOL IsChild(HWND hWndParent, HWND hWnd);
PF_API HWND GetDesktopWindow(void);      // a window covering the virtual screen
PF_API BOOL IsWindowUnicode(HWND hWnd);  // FALSE: every window is ANSI (src/shell/dragdrop.cpp)
PF_API BOOL BringWindowToTop(HWND hWnd);

// ---- geometry -------------------------------------------------------------------------------
// The non-client frame has fixed metrics (caption, borders, edges, menu bar, scroll bars);
// the client rectangle is what WM_NCCALCSIZE leaves.
PF_API BOOL GetWindowRect(HWND hWnd, LPRECT lpRect);  // screen coordinates
PF_API BOOL GetClientRect(HWND hWnd, LPRECT lpRect);  // {0, 0, width, height}
PF_API BOOL ClientToScreen(HWND hWnd, LPPOINT lpPoint);
PF_API BOOL ScreenToClient(HWND hWnd, LPPOINT lpPoint);
PF_API int MapWindowPoints(HWND hWndFrom, HWND hWndTo, LPPOINT lpPoints, UINT cPoints);
PF_API BOOL AdjustWindowRect(LPRECT lpRect, DWORD dwStyle, BOOL bMenu);
PF_API BOOL AdjustWindowRectEx(LPRECT lpRect, DWORD dwStyle, BOOL bMenu, DWORD dwExStyle);
// WM_WINDOWPOSCHANGING, WM_NCCALCSIZE, WM_WINDOWPOSCHANGED (whose default sends WM_MOVE and
// WM_SIZE); newly exposed client areas are invalidated.
PF_API BOOL SetWindowPos(HWND hWnd, HWND hWndInsertAfter, int X, int Y, int cx, int cy,
                         UINT uFlags);
PF_API BOOL MoveWindow(HWND hWnd, int X, int Y, int nWidth, int nHeight, BOOL bRepaint);
// Returns the previous visibility. Showing a top-level window activates it unless the command
// says otherwise; hiding the active window activates another one.
PF_API BOOL ShowWindow(HWND hWnd, int nCmdShow);
// The restored rectangle (parent client or screen coordinates; there is no task bar, so the
// work area is the screen) and the show state: SW_SHOWMINIMIZED, SW_SHOWMAXIMIZED or
// SW_SHOWNORMAL.
PF_API BOOL GetWindowPlacement(HWND hWnd, WINDOWPLACEMENT* lpwndpl);
PF_API BOOL SetWindowPlacement(HWND hWnd, const WINDOWPLACEMENT* lpwndpl);
PF_API BOOL IsWindowVisible(HWND hWnd);  // the window and all its ancestors are visible
PF_API BOOL IsIconic(HWND hWnd);
PF_API BOOL IsZoomed(HWND hWnd);
PF_API BOOL EnableWindow(HWND hWnd,
                         BOOL bEnable);  // sends WM_ENABLE; returns TRUE when it was disabled
PF_API BOOL IsWindowEnabled(HWND hWnd);
// WindowFromPoint: visible, enabled windows only; child windows of the calling thread that
// answer WM_NCHITTEST with HTTRANSPARENT are looked through. ChildWindowFromPoint(Ex) (parent
// client coordinates) pass over group boxes.
PF_API HWND WindowFromPoint(POINT Point);
PF_API HWND ChildWindowFromPoint(HWND hWndParent, POINT Point);
PF_API HWND ChildWindowFromPointEx(HWND hwnd, POINT pt, UINT flags);

// ---- focus, activation, capture -------------------------------------------------------------
// Focus and the active window belong to the calling thread (each thread has its own, as on
// the platform); the capture is process-wide; the foreground window is the desktop session's
// (GetForegroundWindow may answer another process's window; see message.h).
PF_API HWND SetFocus(HWND hWnd);  // WM_KILLFOCUS then WM_SETFOCUS; activates the top-level window
PF_API HWND GetFocus(void);
// WM_NCACTIVATE and WM_ACTIVATE to the old and the new window (WM_ACTIVATEAPP when the
// thread changes); the default WM_ACTIVATE gives the new window the focus.
PF_API HWND SetActiveWindow(HWND hWnd);
PF_API HWND GetActiveWindow(void);
PF_API BOOL SetForegroundWindow(HWND hWnd);
PF_API HWND GetForegroundWindow(void);
PF_API HWND SetCapture(HWND hWnd);  // WM_CAPTURECHANGED to the window losing it
PF_API BOOL ReleaseCapture(void);
PF_API HWND GetCapture(void);  // null when a window of another thread holds the capture

// ---- finding and enumerating ----------------------------------------------------------------
// Class names and titles compare case-insensitively (ASCII); a class may be given as an atom.
PF_API HWND FindWindowA(LPCSTR lpClassName, LPCSTR lpWindowName);
PF_API HWND FindWindowExA(HWND hWndParent, HWND hWndChildAfter, LPCSTR lpszClass,
                          LPCSTR lpszWindow);
PF_API BOOL EnumWindows(WNDENUMPROC lpEnumFunc, LPARAM lParam);  // top-level, in z-order
PF_API BOOL EnumChildWindows(HWND hWndParent, WNDENUMPROC lpEnumFunc, LPARAM lParam);
PF_API BOOL EnumThreadWindows(DWORD dwThreadId, WNDENUMPROC lpfn, LPARAM lParam);

// ---- properties -----------------------------------------------------------------------------
// Names compare case-insensitively; an integer atom (MAKEINTATOM) is its own key.
PF_API BOOL SetPropA(HWND hWnd, LPCSTR lpString, HANDLE hData);
PF_API HANDLE GetPropA(HWND hWnd, LPCSTR lpString);
PF_API HANDLE RemovePropA(HWND hWnd, LPCSTR lpString);

// ---- invalid regions and painting (the bookkeeping; drawing is the GDI area's) -------------
// Invalidation of a hidden window is ignored. Without WS_CLIPCHILDREN the children under the
// rectangle are invalidated too. The update area is kept as a list of rectangles.
PF_API BOOL InvalidateRect(HWND hWnd, const RECT* lpRect, BOOL bErase);
PF_API BOOL ValidateRect(HWND hWnd, const RECT* lpRect);
PF_API BOOL GetUpdateRect(HWND hWnd, LPRECT lpRect, BOOL bErase);
PF_API BOOL UpdateWindow(HWND hWnd);  // WM_PAINT now to the window and then its children
// Sends WM_ERASEBKGND when erasing is pending, validates the window and fills the
// PAINTSTRUCT (rcPaint is the bounding rectangle of the update area).
PF_API HDC BeginPaint(HWND hWnd, LPPAINTSTRUCT lpPaint);
PF_API BOOL EndPaint(HWND hWnd, const PAINTSTRUCT* lpPaint);

// ---- metrics and the virtual screen ---------------------------------------------------------
PF_API int GetSystemMetrics(int nIndex);  // from the virtual screen and fixed frame metrics
// Sets the virtual screen (default 1024 x 768, 24 bits, no palette). Top-level windows keep
// their places; the desktop window takes the new size.
PF_API BOOL PfSetScreen(int width, int height, int bitsPerPixel, BOOL paletteDisplay);
PF_API void PfGetScreen(PfScreenInfo* info);

PF_END_DECLS

// The generic names of the ANSI build.
#define RegisterClass RegisterClassA
#define RegisterClassEx RegisterClassExA
#define UnregisterClass UnregisterClassA
#define GetClassInfo GetClassInfoA
#define GetClassInfoEx GetClassInfoExA
#define GetClassName GetClassNameA
#define GetClassLong GetClassLongA
#define SetClassLong SetClassLongA
#define GetClassLongPtr GetClassLongPtrA
#define SetClassLongPtr SetClassLongPtrA
#define CreateWindowEx CreateWindowExA
#define CreateWindow CreateWindowA
#define GetWindowLong GetWindowLongA
#define SetWindowLong SetWindowLongA
#define GetWindowLongPtr GetWindowLongPtrA
#define SetWindowLongPtr SetWindowLongPtrA
#define CallWindowProc CallWindowProcA
#define DefWindowProc DefWindowProcA
#define SetWindowText SetWindowTextA
#define GetWindowText GetWindowTextA
#define GetWindowTextLength GetWindowTextLengthA
#define FindWindow FindWindowA
#define FindWindowEx FindWindowExA
#define SetProp SetPropA
#define GetProp GetPropA
#define RemoveProp RemovePropA
