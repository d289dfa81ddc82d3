// The parts of a frame that every program hosting the overview control in a frame does the
// same way (the album frames and the folder gallery): the first frame's set-up (temporary
// files, the design, the plug-in host, the viewer's folders, the control's environment), the
// menu's pictures and the frame-wide parameters of a design.
#pragma once

#include <windows.h>

#include <cstddef>
#include <string>
#include <vector>

#include "albumwindow.h"

namespace framehost {

// Deletes the temporary files THV*.TMP that overview controls of processes now gone left in the
// temporary folder (a live control keeps its file open), and the scratch files of other writers
// now gone.
void SweepTemporaryFiles();

// Creates a folder (a trailing backslash is allowed; an empty path does nothing).
void CreateFolder(const std::string& path);

// The first frame's set-up once the host has filled its own fields of `d` (size, album type,
// install folder ending in a backslash, ini file, picture names, the pointers to its counts,
// lists and palette, its kind): the design read from the ini file (SDM_GETDESIGN on `window`),
// the plug-in host bound, the viewer told, the design's picture folders created and the
// control's environment (ini section OVCTLENV) written: InstallPath and HelpPath always,
// OpenFileName, SaveFilePath, AddItemPath, SaveItemPath and Splash only when empty. With
// `helpPathSecond` HelpPath is written right after InstallPath (the gallery), else right
// before Splash (the album frames). False (the first failure's error as the last error) when a
// key of the environment could not be written; the design is loaded all the same.
bool LoadDesign(HWND window, FrameDesign& d, bool helpPathSecond);

// Looks addonmenu's functions up once per process into the design; every call sets the host
// up again (the last frame of the process released it).
void BindPlugIns(FrameDesign& d);

// Gives the viewer library the design's system and plug-in folders.
void TellViewer(const FrameDesign& d);

// The menu pictures of a host's window (WM_INITMENU of both hosts): the rows both hosts share
// (the frame commands and the control's commands of their menus) and the host's own rows, as
// pairs of picture index and command id of the first image list (picture set 1000), then of the
// second (set 0). The process's two menu image lists are made on first use. The second list's
// answer of kqSetMenuOwnerDraw; 0 when the window has no menu.
int SetHostMenuPictures(HWND window, HIMAGELIST& first, const int (*ownFirst)[2], size_t firstCount,
                        HIMAGELIST& second, const int (*ownSecond)[2], size_t secondCount);
template <size_t N, size_t M>
int SetHostMenuPictures(HWND window, HIMAGELIST& first, const int (&ownFirst)[N][2],
                        HIMAGELIST& second, const int (&ownSecond)[M][2]) {
  return SetHostMenuPictures(window, first, ownFirst, N, second, ownSecond, M);
}

// SDM_GETFOLDERNAMES of both hosts: the names of the install's eight folders into the
// FrameFolderNames at `lParam`; 0 for a null or too small one.
LRESULT FolderNames(LPARAM lParam);

// ---- The command rules both hosts share (OVM_QUERYCOMMAND of a frame) ----
// Whether `id` is one of the frame commands that are always enabled in both hosts: new window,
// close, close all, the window commands, the album design, help, settings, the two program
// starts and the version dialog.
bool AlwaysEnabled(int id);
// Whether the view's folder worker runs.
bool FolderThreadRuns(HWND view);
// Whether the view's album can be saved: the view is writable and has an album path or items.
bool Saveable(HWND view);
// The rule of "save all": 0 while a folder worker of any of the views runs, else whether one
// of them can be saved (null views are passed over).
bool AnySaveable(const std::vector<HWND>& views);
// The state of plug-in command `id` (FRAME_PLUGIN_FIRSTID on) from the design's plug-in host:
// 0 without the host or for an id past its commands.
LRESULT PlugInCommandState(const FrameDesign* d, HWND window, HWND view, int id);
// The end of the query of a command the frame's rules answered: a negative answer becomes 1,
// a busy control makes it 0, and with a menu (`menu` non-zero) an answer of 0 or 1 greys or
// enables the command's item.
LRESULT FinishCommandQuery(LRESULT answer, bool busy, WPARAM id, LPARAM menu);

// The frame-wide parameters of `from` into `to` (the look of `to` stays): the duplicate check,
// the instance limit, the image count and types, the double-click command, the hint and footer
// kinds, the file mode, the picture limits, the UI mode, the save options, the splash file and
// the frame-wide bits of the style and the view flags.
void TakeParameters(FrameDesign& to, const FrameDesign& from);

// A design dialog's OK: `design` applied and written to the ini (SDM_SETDESIGN with wParam 1
// to `owner`). When the ini cannot be written the user is told by the write-error box owned by
// `dialog` (caption "書き込みエラー: " and the ini's path, the Windows text of the error,
// Retry/Cancel); Retry tries again. False when the design was not written.
bool SetDesignOrTell(HWND dialog, HWND owner, FrameDesign* design);

}  // namespace framehost
