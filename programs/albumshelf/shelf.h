// albumshelf: the album shelf's windows. The main window (kqAlbumShelf) holds the designed
// button panel (kqAlbumShelfMenu) and the album list (kqAlbumShelfOverView); every command
// reaches ShelfCommand as WM_COMMAND to the main window.
#pragma once

#include <windows.h>

#include <string>

#include "albumwindow.h"  // the frames (FRAME_CLASS, FRAMECMD_*, SDM_GETCONTROL), OVM_*
#include "pixcore.h"

#define SHELF_CLASS "kqAlbumShelf"
#define SHELFMENU_CLASS "kqAlbumShelfMenu"
#define SHELFLIST_CLASS "kqAlbumShelfOverView"
#define SHELF_TITLE "あるばむだな"

// Private messages of the main window, the panel and the list (0x5000-0x503F).
#define PSM_SHOWFRAMES 0x5000
#define PSM_SETDESIGNSET 0x5001
#define PSM_GETDESIGNSET 0x5002
#define PSM_SETALBUMTYPE 0x5010
#define PSM_GETALBUMTYPE 0x5011
#define PSM_GETDESIGNSIZE 0x5012
#define PSM_SETPALETTE 0x5013
#define PSM_UPDATESTATE 0x5014
#define PSM_GETPICTURE 0x5015
#define PSM_GETPOINT 0x5016
#define PSM_GETRECT 0x5017
#define PSM_PREPARE 0x5018
#define PSM_LOADPICTURES 0x5019
#define PSM_LOADRECTS 0x501A
#define LoadDesignPicture 0x501B
#define LoadDesignRect 0x501C
#define LoadDesignPoint 0x501D
#define PSM_COMPOSE 0x501E
#define PSM_SETFOLDERS 0x5030
#define PSM_REFRESH 0x5031
#define PSM_GETFOLDERCOUNT 0x5032
#define PSM_GETFOLDER 0x5033
#define PSM_GETSELALBUM 0x5034
#define PSM_SELECTALBUM 0x5035
#define PSM_RELOAD 0x5036

// Command ids of the shelf (WM_COMMAND to the main window).
#define IDC_SHELF_OPEN 256
#define IDC_SHELF_ADDFILES 257
#define IDC_SHELF_ADDCAMERA 258
#define IDC_SHELF_SCREENSAVER 259
#define IDC_SHELF_SLIDESHOW 260
#define IDC_SHELF_FOLDERS 261
#define IDC_SHELF_PASTE 262
#define IDC_SHELF_RELOAD 263
#define IDC_SHELF_DELETE 264
#define IDC_SHELF_SETTINGS 265
#define IDC_SHELF_CLOSEALL 266
#define IDC_SHELF_DROPSELECTED 270
#define IDC_SHELF_DROPNEW 271

// Resources of the program.
#define IDD_SHELF_FOLDERS 256
#define IDD_SHELF_SETTINGS 257
#define IDR_SHELF_LISTMENU 256
#define IDR_SHELF_DROPMENU 257
#define IDC_SHELF_HAND 100
#define IDI_SHELF_DELETE 1000

// The main window's record (window long 0).
typedef struct ShelfWindowData {
  HWND panel;
  HWND list;
  HPALETTE palette;
  INT fixedWidth;
  INT designHeight;
  INT panelWidth;
  INT panelHeight;
} ShelfWindowData;

// The record of the settings dialogs 256 and 257.
#define SHELFSETTINGSPARAM_SIZE 284  // a size tag, whatever the 64-bit layout
typedef struct ShelfSettingsParam {
  DWORD size;
  HWND owner;
  INT count;
  char** folders;
  INT albumForm;
  char designSet[264];
} ShelfSettingsParam;

// Process-wide values set at start-up.
typedef struct ShelfProcess {
  HINSTANCE instance;
  char installFolder[MAX_PATH + 1];  // ends in a backslash
  char iniPath[MAX_PATH + 1];
} ShelfProcess;
extern ShelfProcess g_shelf;

// Window procedures and the command handler.
LRESULT CALLBACK ShelfMainProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT CALLBACK ShelfPanelProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT CALLBACK ShelfListProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT ShelfCommand(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// Commands 261 (folder list, dialog 256) and 265 (environment, dialog 257).
void ShelfSettings(HWND window, bool environment);

// Registers the three window classes; FALSE when one fails.
BOOL ShelfRegisterClasses(HINSTANCE instance);
// Start-up before the message loop: the main window, or null to end the program.
HWND ShelfStart(HINSTANCE instance, LPCSTR commandLine, int showCommand);
// The panel's tool-tip delay for the next pause over a button (ms; back to 300 after use).
void ShelfSetTipDelay(int milliseconds);

// Joins folder and name into out (size bytes); FALSE, with out emptied, when it does not fit.
BOOL ShelfJoinPath(char* out, size_t size, const char* folder, const char* name);
// Whether a design-set library path lies in the install folder or its PLUG folder.
BOOL ShelfDesignSetAllowed(const char* path);
// The composition buffer of a panel (design size; 8 bits with the palette's colour table on a
// display of 8 bits or less, else 24), for checks; null before a paint.
const DibImage* ShelfPanelBuffer(HWND panel);
// One argument of the album program's parameters, double-quoted by the platform's command-line
// rules (a path with blanks stays one argument).
std::string ShelfQuoted(const char* text);
// Frees `count` folder blocks and the array.
void ShelfFreeFolders(int count, char** folders);
