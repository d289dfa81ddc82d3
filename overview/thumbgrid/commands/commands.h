// The control's commands (WM_COMMAND with an IDM_* id in the low word of wParam) and the
// services the command scripts share.
//
// Command registration: each source file registers the commands it carries out with a
// file-scope
//
//   static const OvCommandRegister kCommands{{IDM_X, &RunX}, {IDM_Y, &RunY}};
//
// The WM_COMMAND handler (commands.cpp) looks the id up: a registered id is a handled
// command (it runs, and OVN_COMMAND follows even when the script refused or failed); an id
// nobody registered does nothing and notifies nobody. Registering one id twice stops the
// process at load time with a message naming it.
//
// The frame around every script: a command is refused without a trace while the process-wide
// command lock is set or the control is busy (OVM_GETBUSY). Otherwise the control's error mode
// is cleared for the script and put back afterwards, unless the script destroyed the control.
// Read-only and demonstration-lock refusals are the scripts' own (they still notify).
#pragma once

#include <functional>
#include <initializer_list>
#include <utility>

#include "thumbgrid.h"

// A command script: the control's record (never null), its window, and the WM_COMMAND's
// wParam and lParam. The result is ignored (WM_COMMAND always answers 0).
using OvCommand = LRESULT (*)(OverviewControl*, HWND, WPARAM, LPARAM);

struct OvCommandRegister {
  OvCommandRegister(std::initializer_list<std::pair<UINT, OvCommand>> commands);
};

// The script registered for a command id, or null.
OvCommand FindCommand(UINT id);

// Runs a command synchronously on the control's thread, through the control's own message
// procedure (the frame and OVN_COMMAND included).
void RunCommand(HWND control, UINT id);

// A function of the control's dialogs and services by name (their procedures, the folder
// re-read): whichever loaded module exports it, else null.
void* DialogsProc(const char* name);

// The request of the picture dialogs' open and save dialogs (picdialogs, bound by name).
struct ImageFileDialogRequest {
  DWORD size;  // 60
  HWND owner;
  INT typeCount;
  INT* types;
  INT filterIndex;
  LPSTR file;
  DWORD fileSize;
  LPSTR title;
  DWORD titleSize;
  LPCSTR initialFolder;
  LPCSTR dialogTitle;
  DWORD flags;
  WORD fileOffset;
  WORD extensionOffset;
  LPCSTR defaultExtension;
  DWORD options;
};
using ImageFileDialogProc = int (*)(ImageFileDialogRequest*);
// A function of the picture dialogs (picdialogs) by name, or null while it is absent.
void* PictureDialogsProc(const char* name);

// Copies the source view's item `index` to position `at` of `target` (OVM_COPYITEMFROM). A
// filtered item goes with an unfiltered copy of its thumbnail, put into the source record for
// the copy only; otherwise the thumbnail is loaded first. False for an empty slot or a refusal.
bool CopyItemBetween(HWND source, int index, HWND target, int at);

// The questions of the transfers: dialog 10005 for a duplicate file name and dialog 10044 for
// an occupied cell (number cell + 1); 10, 11, 12 or anything else for Cancel.
int AskDuplicateName(HWND target, LPCSTR name);
int AskReplaceCell(HWND window, int cell);

// ---- The process-wide command lock -----------------------------------------------------------
// Set while a move or copy between two views runs: every overview control of the process then
// refuses every command.
void SetCommandLock(bool set);
bool CommandLockSet();

// ---- Scratch text buffers -----------------------------------------------------------------------
// Scratch buffers 0 and 1 of the control (OVM_GETBUFFER, at least 512 bytes each), handed back
// when the object ends. A command that cannot have both does nothing (operator bool false).
class CommandBuffers {
 public:
  explicit CommandBuffers(HWND control);
  ~CommandBuffers();
  CommandBuffers(const CommandBuffers&) = delete;
  CommandBuffers& operator=(const CommandBuffers&) = delete;
  explicit operator bool() const { return first_ && second_; }
  LPSTR first() const { return first_; }
  LPSTR second() const { return second_; }
  static constexpr int kSize = 512;

 private:
  HWND control_;
  LPSTR first_;
  LPSTR second_;
};

// ---- Windows, boxes and notifications -----------------------------------------------------------
// The album window the control serves (OVM_GETALBUMWINDOW), else the control itself.
HWND CommandAlbumWindow(HWND control);
// A box owned by the control's album window; a null caption takes the window text of that
// window's owner (kqImageOverView_GetOwner). `icon` is a resource id of the library (0: none).
int CommandBox(HWND control, LPCSTR text, LPCSTR caption, UINT style, int icon = 0);
// A box with one of the library's own dialogs (10001 delete question, 10005 duplicate name)
// through the custom form of kqMessageBox (icon control 257, text control 256).
int CommandDialogBox(HWND control, int dialog, LPCSTR text, LPCSTR caption, UINT style, int icon);
// The escape check of the item-walking commands: when `view` reports a cancel request
// (OVM_GETCANCEL) asks whether to stop ("中止の確認", Yes/No) with a box owned by `view`'s
// album window; true means stop.
bool EscapeStops(HWND view);
// IPI_Progress to `view`: kind, state (PROGRESS_BEGIN / STEP / END), item number from 1, total.
void ReportProgress(HWND view, int kind, int state, int current = 0, int total = 0);
// WM_NOTIFY with `code` (header: `from` or else the control, the album window's control id) to
// the album window's owner through kqImageOverView_SendOwner.
void NotifyAlbumOwner(HWND control, UINT code, HWND from = nullptr);
// A found item becomes the focus item, its spread is shown in an album, and it is scrolled
// into view.
void ShowFoundItem(HWND control, int found);
// True while the demonstration lock is active with its "no popup windows" flag (0x100): the
// commands that open windows do nothing then.
bool PopupsLocked(const OverviewControl* control);
// The cursor of the control's cursor set (OVM_GETCURSOR): 10003 busy, 10001 normal.
void ShowCommandCursor(HWND control, int cursor);

// Lets the thumbnail builder go on just before the first visible item, when the visible-item
// list exists.
void ResumeBuilderAtView(OverviewControl* control);

// ---- Ini keys of section OVCTLENV --------------------------------------------------------------
// False without a process ini file (IPI_GetIniFile): nothing is read or written then. A value
// is read into `size` bytes (the fallback is each key's default).
bool ReadCommandKey(LPCSTR key, LPCSTR fallback, LPSTR out, int size);
bool WriteCommandKey(LPCSTR key, LPCSTR value);
// Writes a picture file the user keeps: `write` encodes into a memory file (its answer above 0
// when it wrote the whole file), and only then is `path` replaced with the layer's atomic
// replacement (PfReplaceFileContents, a user file's mode). A failure leaves the file as it was.
// The encoder's answer, or -1 with the last error when the file could not be replaced.
int WriteFileReplacing(LPCSTR path, const std::function<int(MemFile*)>& write);
// The folder part of `path` (cut after the last separator, DBCS-aware) into `out` (MAX_PATH).
void FolderOfPath(LPCSTR path, LPSTR out);
