// Folder mode and the background workers of a control: the folder thread (one folder read,
// or one threaded add as the long-command worker; they share the record's workerThread) and
// the thumbnail builder (builderThread).
//
// A folder thread runs one request at a time. A browse call that arrives while it runs stores
// its request in the control's single pending slot (under a mutex, replacing an older one)
// and raises the restart flag; the running read sees the flag through OVM_GETCANCEL and ends
// early, and the thread posts OVM_BROWSEFOLDER so that the control's thread starts the
// pending request. No thread is ever suspended.
//
// Stopping is OVM_STOPWORKERS: 0 tells both workers to stop and, on the control's thread,
// joins them and closes their handles (the record outlives its workers); 1 pauses the
// builder, 2 resumes it. Every fixed sleep of the workers waits on the control's
// condition variable, so a stop, pause, resume or new work wakes it at once.
#pragma once

#include <mutex>
#include <optional>
#include <functional>
#include <string>
#include <vector>

#include "thumbgrid.h"

// Starts the long-command worker for an asynchronous add (OVM_ADDFILESASYNC or
// OVM_ADDFILESEXASYNC, or their synchronous numbers): deep-copies the request (empty paths
// left out) and sends the synchronous form to the control on the new thread. 1 started; 0 when
// the control has no record, a folder thread runs, the copy cannot be made, an add-copies
// form has a null folder or request, or the message is another (the converted-copy form,
// OVM_ADDFILESNOWASYNC, is not started yet).
int StartLongCommandThread(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// Starts the thumbnail builder of a folder-mode control (style 0x40), or of the control that
// shows an album window's pages (albumWindow set). 1 started; 0 when the control has no
// record, is of neither kind, or a builder already runs.
int StartThumbnailThread(HWND window);

// On the long-command worker, in the add it runs for the control: true, with the insert
// position the control had when the add started in `position`. False elsewhere.
bool LongCommandInsertPos(const OverviewControl* c, int* position);

// True while the control's folder thread (a folder read or a long command) runs.
bool FolderThreadRuns(HWND window);

// Scale of every sleep of the workers (start delays, pause handshakes, idle and invisible
// item delays): 1 in production, where the fixed times hold; tests set 0.
void SetWorkerPacing(double scale);
double WorkerPacing();

// Wakes the workers' sleeps: new work for an idle builder (call it after the change).
void WakeWorkers(OverviewControl* control);

// ---- Inside the library ------------------------------------------------------------------
// A browse request: a folder (path, empty for none; value and option) or an update of the
// listing (accepted image types, empty to keep them; value).
struct FolderRequest {
  bool isFolder = false;
  std::string path;
  std::vector<INT> types;
  int value = 0;
  int option = 0;
};

// Folder-mode state of a control, kept by its core.
struct FolderState {
  std::mutex lock;                       // guards pending and finished
  std::optional<FolderRequest> pending;  // the newest request that waits for the thread
  HANDLE finished = nullptr;             // a folder thread that has done its work
  WORD listedPerFile = 0;                // images-per-file setting of the last listing
  WORD mostImages = 0;                   // largest image count met since the last fresh one
  std::vector<INT> listedTypes;          // accepted types of the last listing
};
FolderState& FolderStateOf(OverviewControl* control);

// The number of wake-ups for new work so far (WakeWorkers counts them).
unsigned long long WorkGeneration(OverviewControl* control);
// The builder's idle wait: up to `milliseconds` (scaled by the pacing; with pacing 0 without
// limit), ended early by a stop, a pause request or new work since `generation` was read.
// False when it must stop.
bool WorkerIdleSleep(OverviewControl* control, DWORD milliseconds, unsigned long long generation);
// True when the workers were told to stop.
bool WorkerStopAsked(const OverviewControl* control);
// On the control's thread: joins and closes a folder thread that has finished its work and
// clears the record's handle.
void ReapFolderThread(OverviewControl* control);
// Joins a thread while answering the messages sent to the calling thread.
void JoinWorkerThread(HANDLE thread);

// ---- Shared by the listing and the cell filling ------------------------------------------
// The cancel poll (OVM_GETCANCEL) of a file walk: 2 always stops; another request asks
// whether to stop ("中止の確認") with kAsk; with kFolderOrAsk and kIgnore it stops at once
// while the folder thread runs, and otherwise asks, respectively goes on.
enum class CancelRule { kAsk, kFolderOrAsk, kIgnore };
bool CancelStops(HWND window, CancelRule rule);
// The image type of a file by `message` (OVM_GETFILEIMAGETYPE or ...EX) with the read-error
// box (retry, ignore, abort; quiet mode skips): > 0 the type, 0 skip the file, -1 stop.
int FileTypeAsked(OverviewControl* control, HWND window, LPCSTR path, UINT message);
// The image count of a file opened through the image source (0 when it cannot be opened),
// and its file information when `info` is given.
int OpenImageCount(HWND window, LPCSTR path, int type, BY_HANDLE_FILE_INFORMATION* info);
// At most `limit` images of `count` (a limit of 0 takes them all).
int LimitImages(int count, int limit);

// Makes the thumbnails again when a rebuild was refused during a thumbnail operation (the end
// of an add or a folder listing).
void RebuildIfPostponed(HWND window);

// Icon resource files (types 200, 201 and 44): their images are walked group by group.
bool IsIconResource(int type);
// Calls `image` with the item type (icon, cursor, animated icon or cursor) and the two or three
// read parameters of every image of an icon resource file, group icons first, then group
// cursors, then a module's animated icons and cursors, at most `limit` images (0: all). False
// when `image` stopped the walk; a file that cannot be opened has no images.
using IconImageVisitor = std::function<bool(int itemType, int paramCount, const int* params)>;
bool WalkIconImages(LPCSTR path, int type, int limit, const IconImageVisitor& image);
