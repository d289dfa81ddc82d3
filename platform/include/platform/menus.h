// Menus, popup menus, owner-drawn menu items and accelerators. Menus are objects of the
// layer's own handle table (HMENU), built at run time or loaded from a module's resource
// tables. A popup menu (TrackPopupMenu) runs a modal loop on the calling thread with a popup
// window of class "#32768" that the automation hook receives (platform/automation.h).
// DefWindowProcA tracks the menu bar the same way (WM_SYSCOMMAND with SC_MOUSEMENU for a click
// on the bar, SC_KEYMENU for Alt or F10 pressed and released alone, for Alt+letter with the
// item's mnemonic and for Alt+Space, the system menu): the bar item is highlighted, its popup
// opens below it, Left/Right and the mouse move along the bar, and a choice is posted as
// WM_COMMAND (WM_SYSCOMMAND from the system menu). The hook receives the window of the bar.
//
// How a library declares a menu and an accelerator table (resources.cpp of the library):
//
//     static const PF_MENU_ITEM kMainMenu[] = {
//         {MF_POPUP, 0, "ファイル(&F)"},
//           {MF_STRING, 100, "開く(&O)...\tCtrl+O"},
//           {MF_SEPARATOR, 0, NULL},
//           {MF_STRING | MF_END, 101, "終了(&X)"},
//         {MF_POPUP | MF_END, 0, "ヘルプ(&H)"},
//           {MF_STRING | MF_GRAYED | MF_END, 200, "バージョン情報(&A)..."},
//     };
//     static const ACCEL kKeys[] = {
//         {FVIRTKEY | FCONTROL, 'O', 100},
//         {FVIRTKEY, VK_F1, 200},
//     };
//     static const PF_RESOURCE_ENTRY kResources[] = {
//         PF_MENU_RESOURCE(MAKEINTRESOURCE(128), kMainMenu),
//         PF_ACCELERATOR_RESOURCE(MAKEINTRESOURCE(128), kKeys),
//     };
//     PF_RESOURCE_TABLE(kResources);
//
// A menu table is a flat list of items in order: an MF_POPUP item opens a submenu made of
// the items that follow it; MF_END marks the last item of each level (as in the platform's
// binary menu template). Flags are the MF_* values of AppendMenuA (MF_POPUP, MF_SEPARATOR,
// MF_GRAYED, MF_CHECKED, MF_MENUBREAK, MF_OWNERDRAW, MF_DEFAULT, MFT_RADIOCHECK...); an
// owner-drawn item gets its `text` pointer as item data. Texts are Shift-JIS at run time.
// An accelerator table is an array of ACCEL.
//
// Inside a popup menu's loop the keyboard (arrows, Enter, Esc, mnemonics) and the mouse (the
// first menu window has the capture; resting on a submenu item opens it beside, a press
// outside every menu dismisses) work as on the platform, each submenu in a "#32768" window of
// its own, with CallMsgFilterA(MSGF_MENU); owner-drawn items are drawn through WM_DRAWITEM
// with hwndItem = the HMENU. TranslateAcceleratorA sends WM_COMMAND with HIWORD 1 and eats a
// command that is disabled in the window's menu.
//
// Where the code is (src/user/): menus.cpp menus and popup menus; accel.cpp accelerators.
#pragma once

#include "platform/types.h"
#include "platform/resources.h"
#include "platform/message.h"
#include "platform/controls.h"  // owner-drawn items

// ---- menu item flags (AppendMenuA / InsertMenuA / ModifyMenuA / GetMenuState) ------------
#define MF_INSERT 0x00000000L
#define MF_CHANGE 0x00000080L
#define MF_APPEND 0x00000100L
#define MF_DELETE 0x00000200L
#define MF_REMOVE 0x00001000L
#define MF_BYCOMMAND 0x00000000L
#define MF_BYPOSITION 0x00000400L
#define MF_SEPARATOR 0x00000800L
#define MF_ENABLED 0x00000000L
#define MF_GRAYED 0x00000001L
#define MF_DISABLED 0x00000002L
#define MF_UNCHECKED 0x00000000L
#define MF_CHECKED 0x00000008L
#define MF_USECHECKBITMAPS 0x00000200L
#define MF_STRING 0x00000000L
#define MF_BITMAP 0x00000004L
#define MF_OWNERDRAW 0x00000100L
#define MF_POPUP 0x00000010L
#define MF_MENUBARBREAK 0x00000020L
#define MF_MENUBREAK 0x00000040L
#define MF_UNHILITE 0x00000000L
#define MF_HILITE 0x00000080L
#define MF_DEFAULT 0x00001000L
#define MF_SYSMENU 0x00002000L
// WM_MENUCHAR answers (in the high word; the low word is the item's position).
#define MNC_IGNORE 0
#define MNC_CLOSE 1
#define MNC_EXECUTE 2
#define MNC_SELECT 3
#define MF_HELP 0x00004000L
#define MF_RIGHTJUSTIFY 0x00004000L
#define MF_MOUSESELECT 0x00008000L
#define MF_END 0x00000080L

#define MFT_STRING MF_STRING
#define MFT_BITMAP MF_BITMAP
#define MFT_MENUBARBREAK MF_MENUBARBREAK
#define MFT_MENUBREAK MF_MENUBREAK
#define MFT_OWNERDRAW MF_OWNERDRAW
#define MFT_RADIOCHECK 0x00000200L
#define MFT_SEPARATOR MF_SEPARATOR
#define MFT_RIGHTORDER 0x00002000L
#define MFT_RIGHTJUSTIFY MF_RIGHTJUSTIFY

#define MFS_GRAYED 0x00000003L
#define MFS_DISABLED MFS_GRAYED
#define MFS_CHECKED MF_CHECKED
#define MFS_HILITE MF_HILITE
#define MFS_ENABLED MF_ENABLED
#define MFS_UNCHECKED MF_UNCHECKED
#define MFS_UNHILITE MF_UNHILITE
#define MFS_DEFAULT MF_DEFAULT

#define MIIM_STATE 0x00000001
#define MIIM_ID 0x00000002
#define MIIM_SUBMENU 0x00000004
#define MIIM_CHECKMARKS 0x00000008
#define MIIM_TYPE 0x00000010
#define MIIM_DATA 0x00000020
#define MIIM_STRING 0x00000040
#define MIIM_BITMAP 0x00000080
#define MIIM_FTYPE 0x00000100

#ifndef ERROR_MENU_ITEM_NOT_FOUND
#define ERROR_MENU_ITEM_NOT_FOUND 1456L
#endif

#define GMDI_USEDISABLED 0x0001L
#define GMDI_GOINTOPOPUPS 0x0002L

// ---- TrackPopupMenu(Ex) ---------------------------------------------------------------------
#define TPM_LEFTBUTTON 0x0000L
#define TPM_RIGHTBUTTON 0x0002L
#define TPM_LEFTALIGN 0x0000L
#define TPM_CENTERALIGN 0x0004L
#define TPM_RIGHTALIGN 0x0008L
#define TPM_TOPALIGN 0x0000L
#define TPM_VCENTERALIGN 0x0010L
#define TPM_BOTTOMALIGN 0x0020L
#define TPM_HORIZONTAL 0x0000L
#define TPM_VERTICAL 0x0040L
#define TPM_NONOTIFY 0x0080L
#define TPM_RETURNCMD 0x0100L
#define TPM_RECURSE 0x0001L
#define TPM_HORPOSANIMATION 0x0400L
#define TPM_HORNEGANIMATION 0x0800L
#define TPM_VERPOSANIMATION 0x1000L
#define TPM_VERNEGANIMATION 0x2000L
#define TPM_NOANIMATION 0x4000L
#define TPM_LAYOUTRTL 0x8000L

// ---- accelerators -------------------------------------------------------------------------
#define FVIRTKEY 0x01
#define FNOINVERT 0x02
#define FSHIFT 0x04
#define FCONTROL 0x08
#define FALT 0x10

// Owner-drawn items (ODT_*, ODA_*, ODS_*, MEASUREITEMSTRUCT, DRAWITEMSTRUCT) are declared once,
// with the controls that share them (platform/controls.h).

typedef struct tagMENUITEMINFOA {
  UINT cbSize;
  UINT fMask;
  UINT fType;
  UINT fState;
  UINT wID;
  HMENU hSubMenu;
  HBITMAP hbmpChecked;
  HBITMAP hbmpUnchecked;
  ULONG_PTR dwItemData;
  LPSTR dwTypeData;
  UINT cch;
  HBITMAP hbmpItem;
} MENUITEMINFOA, *LPMENUITEMINFOA;
typedef const MENUITEMINFOA* LPCMENUITEMINFOA;
typedef MENUITEMINFOA MENUITEMINFO;
typedef LPMENUITEMINFOA LPMENUITEMINFO;
typedef LPCMENUITEMINFOA LPCMENUITEMINFO;

typedef struct tagTPMPARAMS {
  UINT cbSize;
  RECT rcExclude;
} TPMPARAMS, *LPTPMPARAMS;

typedef struct tagACCEL {
  BYTE fVirt;
  WORD key;
  WORD cmd;
} ACCEL, *LPACCEL;
static_assert(sizeof(MENUITEMINFOA) == 80, "MENUITEMINFOA on a 64-bit build");
static_assert(sizeof(TPMPARAMS) == 20, "TPMPARAMS");
static_assert(sizeof(ACCEL) == 6, "ACCEL");

// One item of a menu table (see the how-to above).
typedef struct PF_MENU_ITEM {
  UINT flags;
  UINT id;
  LPCSTR text;
} PF_MENU_ITEM;
typedef void MENUTEMPLATEA;
typedef MENUTEMPLATEA* LPMENUTEMPLATEA;
typedef LPMENUTEMPLATEA LPMENUTEMPLATE;

// Entries of a PF_RESOURCE_ENTRY table for a menu table and an accelerator table.
#define PF_MENU_RESOURCE(name, table) \
  { RT_MENU, (name), (table), (DWORD)sizeof(table) }
#define PF_ACCELERATOR_RESOURCE(name, table) \
  { RT_ACCELERATOR, (name), (table), (DWORD)sizeof(table) }

PF_BEGIN_DECLS
// ---- menus --------------------------------------------------------------------------------
PF_API HMENU CreateMenu(void);
PF_API HMENU CreatePopupMenu(void);
// Destroys the menu and its submenus; their handles become stale (ERROR_INVALID_MENU_HANDLE).
PF_API BOOL DestroyMenu(HMENU hMenu);
PF_API BOOL IsMenu(HMENU hMenu);
// The menu table (PF_MENU_ITEM) of type RT_MENU in the module (NULL: the main program).
PF_API HMENU LoadMenuA(HINSTANCE hInstance, LPCSTR lpMenuName);
// A menu from a PF_MENU_ITEM table in memory; the table ends with the MF_END item of its top
// level (the layer's form of the menu template).
PF_API HMENU LoadMenuIndirectA(const MENUTEMPLATEA* lpMenuTemplate);
PF_API BOOL AppendMenuA(HMENU hMenu, UINT uFlags, UINT_PTR uIDNewItem, LPCSTR lpNewItem);
PF_API BOOL InsertMenuA(HMENU hMenu, UINT uPosition, UINT uFlags, UINT_PTR uIDNewItem,
                        LPCSTR lpNewItem);
PF_API BOOL InsertMenuItemA(HMENU hmenu, UINT item, BOOL fByPosition, LPCMENUITEMINFOA lpmi);
PF_API BOOL ModifyMenuA(HMENU hMnu, UINT uPosition, UINT uFlags, UINT_PTR uIDNewItem,
                        LPCSTR lpNewItem);
// Removes the item; a submenu stays alive.
PF_API BOOL RemoveMenu(HMENU hMenu, UINT uPosition, UINT uFlags);
// Removes the item and destroys its submenu.
PF_API BOOL DeleteMenu(HMENU hMenu, UINT uPosition, UINT uFlags);
PF_API HMENU GetSubMenu(HMENU hMenu, int nPos);
PF_API int GetMenuItemCount(HMENU hMenu);  // -1 for a stale handle
// The command id at the position; -1 (as UINT) for a submenu or a bad position.
PF_API UINT GetMenuItemID(HMENU hMenu, int nPos);
PF_API int GetMenuStringA(HMENU hMenu, UINT uIDItem, LPSTR lpString, int cchMax, UINT flags);
PF_API BOOL GetMenuItemInfoA(HMENU hmenu, UINT item, BOOL fByPosition, LPMENUITEMINFOA lpmii);
PF_API BOOL SetMenuItemInfoA(HMENU hmenu, UINT item, BOOL fByPositon, LPCMENUITEMINFOA lpmii);
// MF_* state and type bits; for a submenu the item count in the high byte. -1 when missing.
PF_API UINT GetMenuState(HMENU hMenu, UINT uId, UINT uFlags);
// The previous check state (MF_CHECKED / MF_UNCHECKED), -1 when the item is missing.
PF_API DWORD CheckMenuItem(HMENU hMenu, UINT uIDCheckItem, UINT uCheck);
// Checks `check` with a radio mark and clears the others of the range first..last.
PF_API BOOL CheckMenuRadioItem(HMENU hmenu, UINT first, UINT last, UINT check, UINT flags);
// The previous MF_GRAYED / MF_DISABLED state, -1 when the item is missing.
PF_API BOOL EnableMenuItem(HMENU hMenu, UINT uIDEnableItem, UINT uEnable);
// One default item per menu; (UINT)-1 clears it.
PF_API BOOL SetMenuDefaultItem(HMENU hMenu, UINT uItem, UINT fByPos);
PF_API UINT GetMenuDefaultItem(HMENU hMenu, UINT fByPos, UINT gmdiFlags);
// Headless: no hilite is shown; the state bit is kept.
PF_API BOOL HiliteMenuItem(HWND hWnd, HMENU hMenu, UINT uIDHiliteItem, UINT uHilite);

// ---- popup menus and menu bars --------------------------------------------------------------
// Runs the popup menu as a modal loop on the calling thread (see platform/automation.h for
// the automation hook; without a hook and without a display it ends at once with no choice
// and is recorded). The owner gets WM_ENTERMENULOOP, WM_INITMENU, WM_INITMENUPOPUP,
// WM_MEASUREITEM / WM_DRAWITEM for owner-drawn items, WM_MENUSELECT, WM_UNINITMENUPOPUP and
// WM_EXITMENULOOP. The chosen command is returned with TPM_RETURNCMD (0: none), else posted
// to the owner as WM_COMMAND (not with TPM_NONOTIFY) and TRUE returned. A second popup menu on
// the same thread while one runs fails unless TPM_RECURSE is given.
PF_API BOOL TrackPopupMenu(HMENU hMenu, UINT uFlags, int x, int y, int nReserved, HWND hWnd,
                           const RECT* prcRect);
PF_API BOOL TrackPopupMenuEx(HMENU hMenu, UINT uFlags, int x, int y, HWND hwnd, LPTPMPARAMS lptpm);
// Ends the popup menu running on the calling thread without a choice.
PF_API BOOL EndMenu(void);
// Redraws the window's menu bar (plainly: the top-level item texts on the menu colour).
PF_API BOOL DrawMenuBar(HWND hWnd);
// The window's system menu (restore, move, size, minimise, maximise, close), made on first
// use; bRevert TRUE drops a changed copy and returns NULL. NULL without WS_SYSMENU.
PF_API HMENU GetSystemMenu(HWND hWnd, BOOL bRevert);

// ---- accelerators -------------------------------------------------------------------------
// The ACCEL table of type RT_ACCELERATOR in the module (NULL: the main program).
PF_API HACCEL LoadAcceleratorsA(HINSTANCE hInstance, LPCSTR lpTableName);
PF_API HACCEL CreateAcceleratorTableA(LPACCEL paccel, int cAccel);
PF_API BOOL DestroyAcceleratorTable(HACCEL hAccel);
// Copies up to cAccelEntries entries; with a null buffer, returns the entry count.
PF_API int CopyAcceleratorTableA(HACCEL hAccelSrc, LPACCEL lpAccelDst, int cAccelEntries);
// For WM_KEYDOWN / WM_SYSKEYDOWN (FVIRTKEY entries, modifiers from GetKeyState) and
// WM_CHAR / WM_SYSCHAR (character entries): sends WM_COMMAND (HIWORD 1) for the matching
// entry to hWnd and returns TRUE. An entry whose command is a disabled or grayed item of the
// window's menu is eaten without a command.
PF_API int TranslateAcceleratorA(HWND hWnd, HACCEL hAccTable, LPMSG lpMsg);
PF_END_DECLS

#define LoadMenu LoadMenuA
#define LoadMenuIndirect LoadMenuIndirectA
#define AppendMenu AppendMenuA
#define InsertMenu InsertMenuA
#define InsertMenuItem InsertMenuItemA
#define ModifyMenu ModifyMenuA
#define GetMenuString GetMenuStringA
#define GetMenuItemInfo GetMenuItemInfoA
#define SetMenuItemInfo SetMenuItemInfoA
#define LoadAccelerators LoadAcceleratorsA
#define CreateAcceleratorTable CreateAcceleratorTableA
#define CopyAcceleratorTable CopyAcceleratorTableA
#define TranslateAccelerator TranslateAcceleratorA
