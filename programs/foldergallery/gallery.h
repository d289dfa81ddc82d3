// foldergallery: a folder tree beside the thumbnails of the chosen folder. The shell's folder
// browse dialog is opened by a hidden start window and rebuilt, from its callback, into the
// gallery window (menu, toolbar with a folder and a filter combo, status bar, splitter and an
// overview control in folder mode). The window answers the album frames' API messages itself or
// through albumwindow's exported handler.
#pragma once

#include <windows.h>

#include "albumwindow.h"

#define GALLERY_CLASS "kqImageBrowser"  // the hidden start window
#define GALLERY_SEPARATOR_CLASS "kqImageBrowser_Separator"
#define GALLERY_MENU "kqImageBrowser"
#define GALLERY_ICON "kqImageBrowser"
#define GALLERY_INI_NAME "foldergallery.INI"
#define GALLERY_HELP_FILE "VISTRA.HLP"
#define GALLERY_TITLE "Pictavoｴｸｽﾌﾟﾛｰﾗ :"
#define GALLERY_CURSOR_SEPARATOR 256  // the splitter's cursor
#define GALLERY_BITMAP_VERSION 1000   // the version dialog's picture
#define GALLERY_STARTPARAM_SIZE 24  // a version tag, not sizeof
#define GALLERY_TREE_WIDTH 200
#define GALLERY_SPLITTER_WIDTH 3

// Child ids of the gallery window.
#define GALLERY_ID_TOOLBAR 3
#define GALLERY_ID_STATUS 5
#define GALLERY_ID_FOLDERCOMBO 51
#define GALLERY_ID_FILTERCOMBO 52
#define GALLERY_ID_CONTROL 256
#define GALLERY_ID_SPLITTER 300
#define GALLERY_ID_TREE 14145

// Gallery commands besides the frames' (albumwindow.h).
#define GALLERYCMD_OPEN 100  // to the hidden window: opens the gallery
#define GALLERYCMD_REBUILDTREE 50

// The browse request handed through SHBrowseForFolder to the gallery window.
typedef struct GalleryStartParam {
  DWORD size;  // GALLERY_STARTPARAM_SIZE
  INT flags;   // 1
  INT* types;  // points to the value 3
  INT reserved;
  LPCSTR startFolder;  // shown when the ini names none
  LPCSTR title;        // null: GALLERY_TITLE
} GalleryStartParam;

// The record of the gallery window; its first fields have the FrameWindowData layout.
typedef struct FolderGalleryData {
  FrameWindowData frame;
  GalleryStartParam* startParam;
  HWND tree;
  HWND folderCombo;
  HWND filterCombo;
  HWND splitter;
  DLGPROC dialogProc;
  INT folderComboIndex;
  INT filterComboIndex;
  INT treeState;  // 0 normal, 1 being rebuilt, 2 rebuilt and the selection not yet restored
  CHAR folder[264];
  INT shown;
  INT treeWidth;
  INT splitterWidth;
  POINT dragStart, dragNow, dragDrawn;
} FolderGalleryData;

namespace gallery {

// Process-wide state of the program.
struct Process {
  HINSTANCE instance = nullptr;
  FolderGalleryData* record = nullptr;  // the open gallery window's, or null
  FrameDesign design{};
  INT galleryCount = 0;
  HWND* frameList = nullptr;  // kqAlloc'd
  DWORD frameExStyle = WS_EX_ACCEPTFILES;
  HPALETTE palette = nullptr;
  HIMAGELIST menuImages = nullptr, menuImages2 = nullptr, filterImages = nullptr;
  CHAR installFolder[MAX_PATH] = {};  // ends with a backslash
  CHAR iniFile[MAX_PATH] = {};
  UINT msgIsWindow = 0, msgProgress = 0, msgChangeFile = 0, msgWheel = 0, msgMoveFiles = 0;
  HINSTANCE appInstance = nullptr;  // OVM_SETAPPINSTANCE
  INT page101 = 0, page113 = 0, remembered = 0;
  CHAR treeClass[51] = {};
  WNDPROC treeClassProc = nullptr;
  HWND window = nullptr;  // the gallery window
};
Process& State();

// The start-up of the program (the application object calls it): the hidden start window, or
// null.
HWND StartUp(HINSTANCE instance, HINSTANCE previous, LPSTR commandLine, int showCommand);
// The folder shown first: the command line's folder, else the ini's BrowseFolder, else the
// user's pictures folder. At most size - 1 bytes; false (and "") when none fits.
bool FirstFolder(LPCSTR commandLine, LPCSTR iniFile, LPSTR out, size_t size);

// The design host's ending: the back and thumbnail-frame pictures the pages chose become the
// design's own files in the SYS folder (backPictureName, itemBackPictureName), which the sheet's
// ending copies them to; a loaded design file's pictures are never written over.
void HomePictures(FrameDesign& d);

// The browse callback and the replaced dialog procedure of the gallery window.
int CALLBACK BrowseCallback(HWND window, UINT message, LPARAM lParam, LPARAM data);
INT_PTR CALLBACK GalleryDialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT CALLBACK SeparatorProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// The handler of messages 0x6E00-0x6FFF of the gallery window.
LRESULT ApiHandler(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// The gallery's commands (WM_COMMAND of the gallery window).
LRESULT CommandHandler(HWND window, WPARAM wParam, LPARAM lParam);

// The control's linked view (asked through the window), or null.
HWND LinkedView(HWND window);
// A folder path the gallery reads: not empty, and a drive root only of a drive that exists.
bool ValidPath(const char* path);
// The title: suffix + " [" + folder or "無効なﾌｫﾙﾀﾞ" + "]".
void UpdateTitle(HWND window, FolderGalleryData* data);
// The layout of the children for the current client size.
void Layout(HWND window, FolderGalleryData* data);
// The tree width kept between SM_CXMINTRACK / 2 and client width - SM_CXMINTRACK / 2.
int ClampTreeWidth(int width, int clientWidth);
// The filter combo's entry of a filter number, or 0.
int FilterEntry(int filter);
// The folder combo rebuilt from the tree's selection.
void RebuildFolderCombo(FolderGalleryData* data);
// The status text of string id (part 0, at once).
void ShowStatus(HWND window, int id);

}  // namespace gallery
