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
// builder, 2 resumes it. Every documented sleep of the workers waits on the control's
// condition variable, so a stop, pause, resume or new work wakes it at once.
#pragma once

#include "thumbgrid.h"

// Starts the long-command worker for an asynchronous add (OVM_ADDFILESASYNC,
// OVM_ADDFILESEXASYNC, OVM_ADDFILESNOWASYNC or their synchronous numbers): deep-copies the
// request and sends the synchronous form to the control on the new thread. 1 started; 0 when
// the control has no record, a folder thread runs, the copy cannot be made, or an add-copies
// form has a null folder or request.
int StartLongCommandThread(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// Starts the thumbnail builder of a folder-mode control (style 0x40), or of the control that
// shows an album window's pages (albumWindow set). 1 started; 0 when the control has no
// record, is of neither kind, or a builder already runs.
int StartThumbnailThread(HWND window);

// True while the control's folder thread (a folder read or a long command) runs.
bool FolderThreadRuns(HWND window);

// Scale of every sleep of the workers (start delays, pause handshakes, idle and invisible
// item delays): 1 in production, where the documented times hold; tests set 0.
void SetWorkerPacing(double scale);
double WorkerPacing();
