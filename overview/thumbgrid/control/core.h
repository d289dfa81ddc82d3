// Services of the control's core that every part of the library uses: finding a record,
// the control's thread, its named mutexes with the lock-order check, and the registered
// message numbers.
#pragma once

#include <vector>

#include "thumbgrid.h"

// The record of a live control (also kept in its window long 0) for any window, found in the
// library's own table of live records, never by reading another window's memory; null for
// every other window.
OverviewControl* LiveControl(HWND window);
// The windows of the live controls in creation order (a copy of the control list).
std::vector<HWND> LiveControlWindows();
// True on the thread that created the control.
bool OnControlThread(const OverviewControl* control);

// The library's own module.
HINSTANCE ThumbgridModule();

// Registered window messages, numbered at the first creation of a control.
enum RegisteredMessage {
  RM_ISWINDOW,     // "IPI_IsWindow"
  RM_PROGRESS,     // "IPI_Progress"
  RM_CHANGEFILE,   // "IPI_ChangeFile"
  RM_MOVEFILES,    // "IPI_MoveFiles"
  RM_IPDPROGRESS,  // "IPD_Progress"
  RM_GETOLECODE,   // "IPI_GetOLECode"
  RM_WHEEL,        // "MSWHEEL_ROLLMSG"
  RM_COUNT
};
UINT RegisteredMessageId(RegisteredMessage which);

// The process-wide look, host data and label font (valid while a control lives).
OverviewSettings* ProcessSettings();
const SaveOptions* ProcessHostData();
HFONT ProcessLabelFont();

// Holds one of the control's mutexes for a scope: OVM_OPENMUTEX on entry (the control's own
// handle on its thread, a handle opened by name elsewhere; the wait lasts at most 60 s) and
// OVM_CLOSEMUTEX on exit. It is held only when the wait succeeded: a handler that cannot take
// its mutex answers its failure value and touches nothing. After the workers were stopped
// (the mutexes are closed and no worker is left) the control's thread holds it without a
// mutex.
// What they guard: the item table, the items' fields and their stored places (offset, size,
// album or stream) change only under the frame-buffer mutex, the image mutex or both; every
// seek and read or write of the album file and the stream holds the image mutex. A reader
// that holds both sees one state of the items: the album writer holds both from its header to
// its last stored image, and the album save until the control has taken the new places.
//
// The lock order (a thread takes a mutex only after those that come before it; one it holds
// already it may take again):
//   1. an album page's mutexes before any mutex of its linked view: the page's thread paints
//      slots from the view (OVM_GETITEMFULLIMAGE goes on to the view under the page's frame
//      buffer and image mutexes), and a worker of the view that fills a slot (CopySlot) takes
//      the page's mutexes first, then the view's;
//   2. within one control: album (5), frame buffer (4), item (2), image (1).
//   The process mutex (3) is outside the order. Controls that are not linked (two albums, the
//   gallery's folder view and its list, a dialog's preview) share no mutex: a thread holds the
//   mutexes of one of them at a time, or of a page and its view.
// Sending while holding one: a thread that holds a control mutex calls the controls of its
// pair directly (kqSendMsg runs their handlers on the calling thread) and only posts to other
// threads (kqImageOV_InvalidateRect, DestroyChildWindow); a send to a window of another thread
// would wait on a thread that may wait for the same mutex.
// The debug build checks all three: an inverted order, within a control or across a page and
// its view, or a send to another thread while holding a mutex stops the process naming both
// mutexes, and so does a wait that lasted its whole 60-s limit (in use none comes near it).
// Every wait that reaches its limit is counted (LimitedControlWaits) and reported on the
// standard error.
class ControlLock {
 public:
  ControlLock(HWND window, int kind);
  ~ControlLock();
  ControlLock(const ControlLock&) = delete;
  ControlLock& operator=(const ControlLock&) = delete;
  explicit operator bool() const { return held_; }

 private:
  HWND window_;
  HANDLE handle_ = nullptr;
  bool held_ = false;
};

// Lock-order bookkeeping of the calling thread (the control mutexes it holds). A send to
// another thread while holding one (a worker waiting on the control's thread that may wait
// for the same mutex) fails the debug check too.
void NoteMutexReleased(HANDLE handle);
int HeldControlMutexes();
// Waits on a control mutex in this process that reached their limit.
int LimitedControlWaits();
void CheckNoMutexHeldForSend(HWND target);

// The standard and registered messages nobody registered a handler for: the registered
// messages of the control, else DefWindowProcA.
LRESULT HandleDefaultMessages(OverviewControl* control, HWND window, UINT message, WPARAM wParam,
                              LPARAM lParam);

// The core state a record points at (created with the record, released after the join).
bool AttachCore(OverviewControl* control);
void ReleaseCore(OverviewControl* control);

// For the workers: sleeps up to `milliseconds`, waking at once when the workers are told to
// stop; false when they must stop.
bool WorkerSleep(OverviewControl* control, DWORD milliseconds);
// For the thumbnail builder between items: when a pause was asked (pause flag 1) it reports
// the pause (2) and sleeps until it is resumed or stopped; false when it must stop.
bool BuilderPausePoint(OverviewControl* control);
// True while OVM_STOPWORKERS (0) is stopping the workers (OVM_GETCANCEL answers 2).
bool WorkersStopping(const OverviewControl* control);
// The number of album files being written in the process (the pump dispatches nothing then).
std::atomic<int>& AlbumsWriting();

// The album file `held` is open on, opened again at `path` when the read-only style changes;
// it is never created. Made writable, it is opened for reading without sharing writes (so no
// other process writes it); when that fails it is opened shared and *staysReadOnly is set.
// Null when every open fails or the name no longer names the held file (another program put
// a file of its own there): the caller keeps `held` then.
MemFile* ReopenAlbumFile(LPCSTR path, HANDLE held, bool writable, bool* staysReadOnly);
// The album picture stream (the record's second stream): the pictures album pages show at
// album size, kept in a temporary file of their own (never in the user's album file). Made
// at the first use; null when it cannot be made. Callers hold the image mutex.
MemFile* AlbumPictureStream(OverviewControl* control);

// Writes the slide-show settings into section OVCTLSLIDESHOW of `ini` as OVM_SAVESLIDESHOW
// does (the screen-saver preview's own ini): 1 written, 0 out of memory or not written (the
// last error tells why).
LRESULT SaveSlideShowSettings(LPCSTR ini, const SlideShowSettings* settings);
