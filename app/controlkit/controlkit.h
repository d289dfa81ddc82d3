// Window classes registered when this library is loaded (the application core loads it by
// name at start-up and calls nothing in it):
//
// `kqListBox`: the layer's LISTBOX under another name, driven by the standard list-box
//   messages; the dialog template's styles choose single or multiple selection and owner
//   drawing, and strings are always kept (LBS_HASSTRINGS), so owner-drawn rows can be read back
//   with LB_GETTEXT.
// `kqImageProgress`: a progress window shown inside a status bar. Its messages:
//   PRGM_SETBUSY (wParam 0/1)   busy state (bit 1 of the state); answers the previous one.
//   PRGM_SETCOLOR (wParam a COLORREF)   the bar's colour; answers the previous colour.
//   PRGM_RUNTASK (wParam ViewReadTask*)   runs the task's callback once on the calling thread
//       with the task's window, message and parameters, stores its answer in `result` and
//       answers it too; meanwhile the state has bit 2 set and the bar is drawn. No messages
//       are dispatched while it runs (callers guard against re-entry themselves). 0 for a
//       null task.
//   PRGM_GETSTATE   the state bits: 1 busy, 2 a task running.
//   PBM_SETRANGE32 (wParam low, lParam high), PBM_SETPOS (wParam position), PBM_GETPOS,
//   PBM_GETRANGE   as the progress bar's: while busy or running, the bar covers the part of
//       the position in the range (none at the low end); without a range (high <= low, as at
//       creation) it covers the whole width.
#pragma once

#include <windows.h>

#include <commctrl.h>

#define KQLISTBOX_CLASS "kqListBox"
#define KQIMAGEPROGRESS_CLASS "kqImageProgress"

#define PRGM_SETBUSY 0x8001
#define PRGM_SETCOLOR 0x8002
#define PRGM_RUNTASK 0x8006
#define PRGM_GETSTATE 0x8007

#define PRGM_STATE_BUSY 1
#define PRGM_STATE_RUNNING 2

// The callback of a task: (window, message, first parameter, second parameter) -> answer.
typedef int(CALLBACK* ViewReadCallback)(HWND hwnd, UINT msg, void* first, void* second);

typedef struct ViewReadTask {
  DWORD reserved;  // 0
  ViewReadCallback callback;
  HWND window;
  UINT message;
  void* first;
  void* second;
  int result;  // the callback's answer once PRGM_RUNTASK returns; 0 before
} ViewReadTask;
