// Workers and folder mode: the progress kinds that long operations report and the messages of
// the attached progress window, the state shared by the control's thread, the folder thread
// and the thumbnail builder, and the folder browse functions of a folder-mode control.
#pragma once

#include <windows.h>

#include <atomic>

// Progress messages (IPI_Progress: wParam a kind, lParam a ProgressState*).
#define PROGRESS_OP_READALBUM 100
#define PROGRESS_OP_WRITEALBUM 101
#define PROGRESS_OP_ADDTHUMBS 102
#define PROGRESS_OP_COPYTHUMBS 103
#define PROGRESS_OP_MOVETHUMBS 104
#define PROGRESS_OP_UPDATETHUMBS 105
#define PROGRESS_OP_FILTER 106
#define PROGRESS_OP_SORT 110
#define PROGRESS_OP_FIND 111
#define PROGRESS_OP_CREATEIMAGE 120

// ---- Messages of the attached progress window -----------------------------------------------
#define PRGM_SETBUSY 0x8001
#define PRGM_SETCOLOR 0x8002
#define PRGM_RUNTASK 0x8006
#define PRGM_GETSTATE 0x8007

// Folder mode and the two workers: the stop, pause and position values are read and written
// by the workers and the control's thread at once.
typedef struct WorkerState {
  LPSTR folder;
  std::atomic<INT> folderStop;
  std::atomic<INT> folderRestart;
  std::atomic<INT> folderWaiting;
  std::atomic<INT> builderStop;
  std::atomic<INT> builderPause;  // 0 run, 1 pause asked, 2 paused
  std::atomic<INT> builderPosition;
  std::atomic<INT> builderIdle;
  std::atomic<INT> rebuildPending;  // OVM_REBUILDTHUMBNAILS refused during a thumbnail operation
  LPSTR pattern;
  INT lastDropCommand;
  LPSTR strings[2];
} WorkerState;

// The folder thread of a folder-mode control: read a folder afresh (value: bits of the
// OVM_ADDFOLDER wParam, option its follow flag) or bring the listing up to date, with a new
// list of accepted image types when count is not 0.
PF_BEGIN_DECLS
int kqImageOverView_BrowseFolder(HWND window, int value, LPCSTR folder, int option);
int kqImageOverView_BrowseFolderUpdate(HWND window, int count, INT* types, int value);
PF_END_DECLS
