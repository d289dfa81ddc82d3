// The process-wide allocator of the suite and its memory-handle counts.
//
// Every block is a zero-filled fixed block of the platform's global memory; callers know it
// only by its address. kqAlloc/kqRealloc take the address of the caller's pointer variable
// (any pointer type) and store the block address there.
#pragma once

#include <windows.h>

PF_BEGIN_DECLS
// Allocates `size` zero-filled bytes into *ppv. Size 0 stores null and succeeds.
// 1 done, 0 failed (the pointer variable is null then).
int kqAlloc(HWND hwnd, int size, LPVOID ppv);
// Resizes the block in *ppv (allocates when null, releases when size is 0). Added bytes are
// zero. On failure (0) the pointer variable and the old block stay as they were.
int kqRealloc(HWND hwnd, int size, LPVOID ppv);
// Releases a block; 0 when released or null, non-zero when the platform refused.
int kqFree(LPVOID pv);
// Writes "DEBUG_MEMORYHANDLE.TXT" in the current folder with the two counts; returns 0.
int kqWriteMemoryHandleCount(void);
// The number of live blocks.
int kqGetMemoryHandleCount(void);
PF_END_DECLS

// =============================================================================================
// Deleting files through the shell's delete operation.
//
// The platform's SHFileOperationA (FO_DELETE) does the work: it asks the user once (unless
// FOF_NOCONFIRMATION), moves the items to the Trash with FOF_ALLOWUNDO (else deletes them for
// good), removes folders with their contents and links as links (never followed), and reports
// a name it cannot delete in an error box. The FOF_* flags come from the platform's shellapi.h.
// =============================================================================================

PF_BEGIN_DECLS
// Deletes count names (an array of strings), one name (count -1) or a ready double-zero list
// (count 0). 1 when the operation succeeded and was not aborted; 0 when it failed, the user
// aborted it, the names are null, the count is below -1, or the list cannot be built.
int kqSHDeleteFile(HWND window, int count, LPCVOID names, WORD flags);
PF_END_DECLS

// =============================================================================================
// Window helpers.
//
// Default procedures that size the child with identifier -1 to the client area and close a
// window only when it answers WM_QUERYENDSESSION non-zero; rectangles and placement; messages
// to owners and straight to dialog procedures; texts set only when they change; scroll bars in
// one call; a flat progress bar; the cursor refresh; popup menus with the process-wide
// menu-loop flag; the wheel scroll lines (from the system setting, cached).
// =============================================================================================

// Placement flags of kqLayoutWindow.
#define KQLAYOUT_HCENTER 1
#define KQLAYOUT_RIGHT 2
#define KQLAYOUT_VCENTER 4
#define KQLAYOUT_BOTTOM 8

// kqDrawProgress flags.
#define KQPROGRESS_INVALIDATE 1
#define KQPROGRESS_VERTICAL 2

PF_BEGIN_DECLS
LRESULT kqDefWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT kqDefMDIChildProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
HINSTANCE kqGetInstance(HWND window);
HWND kqGetOwner(HWND window);
int kqGetWindowID(HWND window);
// The window's rectangle on the screen, or in its parent's client coordinates for a child.
int kqGetWindowRect(HWND window, RECT* rect);
// Normalises a rectangle: 1 = left and right exchanged, 2 = top and bottom exchanged.
int kqAdjustWindowRect(RECT* rect);
// Places a window on the reference window (null or the desktop: the full-screen area) by the
// KQLAYOUT_* flags, keeping a top-level window on the screen. Always 1.
int kqLayoutWindow(HWND window, HWND reference, int flags, int activate);
// Keeps the window inside the maximised-window area. Always 1.
int kqAdjustWindowPos(HWND window);
// Sends a message; to a dialog box its dialog procedure is called directly and its own return
// value is the answer.
LRESULT kqSendMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT kqSendOwner(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
BOOL kqPostOwner(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// The nearest window in the parent chain that is not a child window.
HWND kqGetOverlappedWindow(HWND window);
// Sets the text only when it differs (null = empty). 1 when in place, 0 on failure.
int kqSetWindowText(HWND window, LPCSTR text);
// Range, page and position of a bar (SB_HORZ 0 / SB_VERT 1) in one call; 1 when any of them
// changed.
int kqSetScrollBar(HWND window, int bar, int pos, int page, int min, int max, int disableNoScroll);
// A flat bar of `colour` for current of total inside rect (client coordinates). 1 drawn.
int kqDrawProgress(HWND window, const RECT* rect, int current, int total, COLORREF colour,
                   int flags);
BOOL kqAlarm(UINT type);
// Sends the window (null: the one under the cursor) a mouse move at the cursor position.
LRESULT kqResumeCursor(HWND window);
// A popup menu returning the chosen command (0 none); the menu-loop flag is 1 meanwhile.
int kqTrackPopupMenu(HMENU menu, int x, int y, HWND owner);
int kqSetMenuLoop(int flag);
int kqIsMenuLoop(void);
// Lines per wheel notch: useCache 1 answers the cached value once one was read.
int kqGetWheelScrollLines(int useCache);
// The file-system path of a special folder (CSIDL_*) into path (at least MAX_PATH bytes): 1
// written, 0 when the folder has none, a negative status when the folder cannot be found.
int kqSHGetPathFromIDList(HWND window, int csidl, LPSTR path);
// Writes a shortcut file (linkFile, at most MAX_PATH characters) pointing at target (a path or
// a URL). COM must be initialised on the calling thread. The status of the failing step, else
// of the save.
HRESULT kqCoCreateShortCut(LPCSTR target, LPCSTR linkFile);
PF_END_DECLS

// =============================================================================================
// Owner-drawn menus (a picture column beside each command) and owner-drawn list and combo
// boxes with pictures or check boxes.
// =============================================================================================

// One owner-drawn menu item; its address is the item's data. Owned by the item.
typedef struct MenuOwnerDraw {
  HIMAGELIST imageList;  // picture source; null = none
  int imageIndex;
  UINT command;      // identifier written to the item (0 = leave it)
  short imageWidth;  // picture column
  short imageHeight;
  char* text;      // owned copy
  void* reserved;  // owned; freed with the record
  HICON icon;      // owned; drawn instead of the image-list picture
} MenuOwnerDraw;

// A caller's table entry: the command identifier is the key.
typedef struct MenuOwnerDrawDesc {
  HIMAGELIST imageList;
  int imageIndex;
  UINT command;
  LPCSTR text;  // null keeps the item's present text
} MenuOwnerDrawDesc;

// The pictures of an owner-drawn list or combo box: item i shows picture first + i.
typedef struct OwnerDrawImages {
  int size;  // not read (callers put 16 here)
  int first;
  int reserved;  // not read
  HIMAGELIST imageList;
} OwnerDrawImages;

PF_BEGIN_DECLS
MenuOwnerDraw* kqAllocMenuOwnerDraw(HIMAGELIST list, int index, LPCSTR text, const SIZE* size);
int kqFreeMenuOwnerDraw(MenuOwnerDraw* record);
// WM_MEASUREITEM / WM_DRAWITEM of menu items carrying a record. 1 handled.
int kqDrawMenuItem(HWND owner, UINT message, LPARAM lParam);
// Makes every command item of the menu and its submenus owner-drawn, by the table.
int kqSetMenuOwnerDraw(HMENU menu, int count, const MenuOwnerDrawDesc* table, const SIZE* size);
// Releases every record of the menu and its submenus; call just before destroying the menu.
int kqDeleteMenuOwnerDraw(HMENU menu);
// item by position (byPos MF_BYPOSITION, 0x400) or by command identifier (0).
BOOL kqSetMenuItemOwnerDraw(HMENU menu, UINT item, UINT byPos, const MenuOwnerDrawDesc* desc,
                            const SIZE* size);
int kqDeleteMenuItemOwnerDraw(HMENU menu, UINT item, UINT byPos);
// WM_MEASUREITEM / WM_DRAWITEM of owner-drawn list and combo boxes of a dialog. 1 handled.
int kqOwnerDrawItem(HWND dialog, UINT message, LPARAM lParam, const OwnerDrawImages* images);
PF_END_DECLS

// =============================================================================================
// The message box (a dialog of uikit's own templates: Japanese button texts, any icon, a
// height that follows the text, centred on the screen) and the Japanese texts of the
// platform's error codes.
// =============================================================================================

// A caller's own dialog template for kqMessageBox (callers use 257 and 256 for the controls).
typedef struct MessageBoxTemplate {
  HINSTANCE instance;   // module holding the template; null makes kqMessageBox return 0
  LPCSTR templateName;  // resource name or MAKEINTRESOURCE number
  int iconControl;      // 0 = none
  int textControl;      // 0 = none
} MessageBoxTemplate;

// What the box's dialog procedure gets with WM_INITDIALOG (kept in DWLP_USER).
typedef struct MessageBoxParam {
  int buttonCount;
  const LPCSTR* buttonTexts;
  const int* buttonIds;
  int defaultIndex;
  LPCSTR text;
  LPCSTR caption;
  HICON icon;
  int iconControl;
  int textControl;
} MessageBoxParam;

// Forms of kqGetErrorMessage.
#define KQERR_MESSAGE 0
#define KQERR_CAPTION 1
#define KQERR_SHORT 2

PF_BEGIN_DECLS
// The button that ended the box (IDOK..IDNO); 0 for a button set above 5, a template record
// without instance, or when uikit's module cannot be found; -1 when the dialog fails.
int kqMessageBox(HWND owner, LPCSTR text, LPCSTR caption, UINT type, HICON icon,
                 const MessageBoxTemplate* templ);
// The box with the code's caption (when caption is null) and message.
int kqErrorMessageBox(HWND owner, DWORD code, LPCSTR caption, UINT type, HICON icon);
// The code's text in the form into the buffer: its length when it fitted, -1 when it was cut
// to size - 1 bytes (still terminated) or the buffer is null.
int kqGetErrorMessage(DWORD code, int form, int size, LPSTR buffer);
PF_END_DECLS
