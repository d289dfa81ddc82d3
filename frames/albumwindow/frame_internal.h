// The frame library's private interface: the process-wide state of the frames and the entry
// points its sources share.
#pragma once

#include <string>
#include <vector>

#include "albumwindow.h"
#include "picdialogs.h"
#include "thumbgrid_commands.h"    // the control's command ids (IDM_*)
#include "thumbgrid_gridwindow.h"  // the grid window's selection commands

namespace albumwindow {

// Runs one of the library's dialogs (its template in the library's module); its result.
INT_PTR RunDialog(HWND owner, int dialog, DLGPROC proc, LPARAM param);

constexpr int kStatusId = 1, kControlId = 2, kToolbarId = 3;

// Process-wide state of the library (one per process).
struct ProcessState {
  FrameDesign design{};  // the live design; its tail points into this record
  INT frameCount = 0;
  HWND* frameList = nullptr;  // kqAlloc'd, frameCount entries
  DWORD frameExStyle = 0;     // WS_EX_ACCEPTFILES bit of the first frame
  HPALETTE palette = nullptr;
  HIMAGELIST menuImages = nullptr;
  HIMAGELIST menuImages2 = nullptr;
  std::string installFolder;  // ends with a backslash
  std::string iniFile;
  HWND lastWindow = nullptr;  // created last by SDM_NEWWINDOW
  CHAR initFileName[MAX_PATH] = FRAME_INITFILE_DEFAULT;
  UINT msgIsWindow = 0, msgProgress = 0, msgChangeFile = 0, msgMoveFiles = 0, msgDProgress = 0,
       msgGetOLECode = 0, msgWheel = 0;
  HINSTANCE appInstance = nullptr;  // OVM_SETAPPINSTANCE
  // The dialogs' memory between openings (command handler).
  INT page101 = 0, page102 = 0, remembered1 = 0, remembered2 = 0;
};

ProcessState& State();
// Declares the messages other processes may send to frames and controls (once per process).
void AllowCrossProcessMessages();

// The record of one of this library's frames (window long 0), null before WM_CREATE stored it.
FrameWindowData* WindowData(HWND frame);
// The record of the window the API serves (SDM_GETWINDOWDATA), and its design
// (SDM_GETDESIGNDATA).
FrameWindowData* Record(HWND window);
FrameDesign* DesignOf(HWND window);

// The frame list.
bool AddFrame(HWND frame);  // false when the list cannot grow
void RemoveFrame(HWND frame);
bool InFrameList(HWND window);
std::vector<HWND> Frames();  // a copy, in creation order
// SDM_ENUMWINDOWS as a vector.
std::vector<HWND> EnumFrames(WPARAM flags);

// The shared API handler of messages 0x6E00-0x6FFF.
LRESULT ApiHandler(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// The overview frame's procedure (everything but the API messages).
LRESULT OverviewFrameProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// The album frame's procedure (everything but the API messages).
LRESULT AlbumFrameProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// The shared command handler (WM_COMMAND of both kinds of frame).
LRESULT CommandHandler(HWND frame, UINT message, WPARAM wParam, LPARAM lParam);

// The control's linked view, or null.
HWND LinkedView(HWND control);
// Whether the album the control shows is modified. An album frame's control is the album page,
// whose slots are copies of the view's items refilled at every spread: the album is the view's.
bool AlbumModified(HWND control);
// Sets the status text to string `id` (SDM_SETSTATUS, part 0, at once).
void ShowStatus(HWND frame, int id);
// The frame's title (SDM_GETTITLE).
std::string FrameTitle(HWND frame);
// The window text made the title (SDM_GETTITLE) and the title suffix.
void RefreshTitle(HWND frame, const FrameWindowData* data);
// Brings a window up: shown, restored when iconic or maximized, to the foreground.
void BringUp(HWND window);

// The hand-over mapping: writes `text` under the current name (false when it exists already or
// cannot be made; the handle to close after the command in *mapping), and reads and clears it
// into a FileNameList (empty when missing or when the text has no end inside the view).
bool WriteHandOver(LPCSTR name, const std::string& text, HANDLE* mapping);
bool ReadHandOver(LPCSTR name, FileNameList* list);
void FreeFileNames(FileNameList* list);

}  // namespace albumwindow

namespace albumwindow {

// A toolbar entry: picture index (below 1000 the first added strip, from 1000 the second) and
// command id; id 0 is a separator.
struct ToolButton {
  int image;
  int id;
};

// A text of the control library's string table (thumbgrid) that the frames show.
std::string GridText(UINT id);
// The message box of a refused frame (MaxInstance reached).
void ShowLimitMessage(HWND owner, int maxInstance);
// WM_CREATE of both kinds of frame; 0 or -1.
LRESULT CreateFrame(HWND frame, const CREATESTRUCTA* cs, bool album);
// The status bar's part ends for a client width and part height (3 parts, 4 in album mode).
std::vector<int> StatusParts(int width, int h, bool album);
// Asks before a modified album is thrown away; true when it may go (not modified, or Yes).
bool ConfirmDiscard(HWND frame, HWND control);
// The album frame's toolbar for a screen width.
std::vector<ToolButton> AlbumButtons(int screenWidth);
// Opens the album design file in the album frame's control and fits the frame to its back
// picture; false when the design cannot be opened or has no picture size.
bool OpenAlbumDesign(HWND frame, FrameWindowData* data);
// The album frame's zoom (16.16) for a needed window size around a picture on a maximized area.
LONG AlbumZoom(SIZE needed, SIZE picture, int maxWidth, int maxHeight);
// The album frame's largest window size (false without a picture size).
bool AlbumMaxSize(HWND frame, const FrameWindowData* data, SIZE* size);

}  // namespace albumwindow
