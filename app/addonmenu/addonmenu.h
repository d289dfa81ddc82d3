// The plug-in menu host: loads the libraries of a plug-in folder that export the PLGMENU_*
// functions, merges their commands into a host's menus and passes status texts, enabled
// states and execution to them by command id. Plug-in libraries stay loaded for the rest of
// the process.
#pragma once

#include <windows.h>

// Host kinds and the numbers the hosts pass.
#define PLGHOST_ALBUMFRAME 0
#define PLGHOST_EXPLORER 1
#define PLGHOST_VIEWER 3
#define PLGHOST_WATERMARKVIEWER 4
#define PLUGINMENU_FIRSTID 10000
#define PLUGINMENU_POPUP 0x10  // PlugInMenu_AppendMenu: the items go into one new popup

// One plug-in command.
typedef struct PlugInMenuEntry {
  HMODULE module;
  INT category;          // 0-based category of the plug-in
  INT proc;              // 0-based command within the category
  WORD commandId;        // first id + the entry's index in the table (low 16 bits)
  HIMAGELIST imageList;  // picture of the menu item, or null
  INT imageIndex;
} PlugInMenuEntry;

// A host's table, filled by PlugInMenu_Initialize.
typedef struct PlugInMenuHost {
  INT kind;    // PLGHOST_*, passed to every plug-in function
  INT number;  // the host's number, passed likewise
  UINT count;
  PlugInMenuEntry* entries;  // from kqAlloc
} PlugInMenuHost;

// The plug-in side: exports looked up by these names (kind and number are the host's).
typedef int (*PLGMENU_GetCategoryCountProc)(int kind, int number);            // required
typedef int (*PLGMENU_GetProcCountProc)(int kind, int number, int category);  // required
typedef int (*PLGMENU_GetImageListProc)(int kind, int number, int category, int proc,
                                        HIMAGELIST* list, int* index);
typedef int (*PLGMENU_GetMenuTextProc)(int kind, int number, int category, int proc, int size,
                                       LPSTR buffer);
typedef int (*PLGMENU_LoadStringProc)(int kind, int number, int category, int proc, int size,
                                      LPSTR buffer);
typedef LRESULT (*PLGMENU_IsEnabledProc)(int kind, int number, int category, int proc, HWND host,
                                         LPARAM data);
typedef LRESULT (*PLGMENU_ExecuteProc)(int kind, int number, int category, int proc, HWND host);
typedef int (*PLGMENU_DestroyImageListProc)(HIMAGELIST list);
typedef int (*PLGMENU_ReleaseProc)(int kind, int number);

PF_BEGIN_DECLS
// Fills the record from the "*.dll" libraries of folder (no subfolders, in the file system's
// order). 1, or 0 for a null record or folder.
int PlugInMenu_Initialize(PlugInMenuHost* host, int kind, int number, LPCSTR folder, int firstId);
// Adds the menu texts of one category's commands to menu at position: inserted one before the
// other (so in reverse order), or with PLUGINMENU_POPUP appended to a new popup (accelerators
// "(&A)", "(&B)" ... added to texts without '&') inserted under popupTitle ("ﾌﾟﾗｸﾞｲﾝ(&P)" when
// null), also when empty. Items with a picture, or all with ownerDrawAlways, become
// owner-drawn. The number of items added; with the popup 1 when it was inserted; 0 for an
// empty table.
int PlugInMenu_AppendMenu(PlugInMenuHost* host, int category, HMENU menu, int position, UINT flags,
                          LPCSTR popupTitle, int ownerDrawAlways);
// The command's status text into buffer (zeroed first, all size bytes): its length, 0 when no
// entry has the id or the plug-in has no text.
int PlugInMenu_LoadString(PlugInMenuHost* host, int commandId, LPSTR buffer, int size);
// The plug-in's answers; 0 when no entry has the id or the plug-in lacks the function.
LRESULT PlugInMenu_IsEnabled(PlugInMenuHost* host, HWND hostWindow, int commandId, LPARAM data);
LRESULT PlugInMenu_Execute(PlugInMenuHost* host, HWND hostWindow, int commandId);
// Lets each plug-in destroy its image lists and release, frees the table and clears the
// record. 1 (0 for null). The libraries stay loaded.
int PlugInMenu_Release(PlugInMenuHost* host);
PF_END_DECLS
