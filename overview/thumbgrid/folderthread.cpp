// The folder thread: folder reads started by the browse functions, the pending request that
// replaces a running read, and the long-command worker of the threaded adds.
#include "core.h"
#include "folder.h"

int StartLongCommandThread(HWND, UINT, WPARAM, LPARAM) { return 0; }

int StartThumbnailThread(HWND) { return 0; }

bool FolderThreadRuns(HWND window) {
  const OverviewControl* c = LiveControl(window);
  return c && c->workerThread;
}

PF_EXTERN_C PF_API int kqImageOverView_BrowseFolder(HWND, int, LPCSTR, int) { return 0; }

PF_EXTERN_C PF_API int kqImageOverView_BrowseFolderUpdate(HWND, int, INT*, int) { return 0; }
