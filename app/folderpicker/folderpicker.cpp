// kqFolderBrowse: the shell's folder browser, started at the caller's folder; OK stays
// disabled on a folder without a file-system path and on the root of a drive that is gone.
#include "folderpicker.h"

#include <string.h>

#include "basekit.h"
#include "uikit.h"

namespace {

// "X:\" of a drive that GetLogicalDrives does not list.
bool IsMissingDriveRoot(const char* path) {
  const char letter = static_cast<char>(path[0] & ~0x20);
  if (letter < 'A' || letter > 'Z' || path[1] != ':' || path[2] != '\\' || path[3] != '\0')
    return false;
  return !(GetLogicalDrives() >> (letter - 'A') & 1);
}

int CALLBACK BrowseCallback(HWND dialog, UINT message, LPARAM lParam, LPARAM data) {
  if (message == BFFM_INITIALIZED) {
    SendMessageA(dialog, BFFM_SETSELECTIONA, TRUE, data);
  } else if (message == BFFM_SELCHANGED) {
    char path[MAX_PATH];
    if (!SHGetPathFromIDListA(reinterpret_cast<LPCITEMIDLIST>(lParam), path) ||
        IsMissingDriveRoot(path))
      SendMessageA(dialog, BFFM_ENABLEOK, 0, 0);
  }
  return 0;
}

}  // namespace

PF_EXTERN_C PF_API int kqFolderBrowse(HWND owner, LPCSTR title, LPCSTR initialFolder, LPSTR path) {
  if (path == nullptr) return 0;
  LPMALLOC shellAllocator = nullptr;
  if (FAILED(SHGetMalloc(&shellAllocator)) || shellAllocator == nullptr) return 0;
  char* start = nullptr;
  if (initialFolder != nullptr) {
    const int length = static_cast<int>(strlen(initialFolder));
    if (!kqAlloc(owner, length + 2, &start)) {
      shellAllocator->Release();
      return 0;
    }
    memcpy(start, initialFolder, length + 1);
    kqModifyFolder(start, 0);
  }
  BROWSEINFOA info{};
  info.hwndOwner = owner;
  info.lpszTitle = title;
  info.ulFlags = BIF_RETURNONLYFSDIRS;
  if (start != nullptr) {
    info.lpfn = BrowseCallback;
    info.lParam = reinterpret_cast<LPARAM>(start);
  }
  int chosen = 0;
  path[0] = '\0';
  if (LPITEMIDLIST item = SHBrowseForFolderA(&info)) {
    chosen = SHGetPathFromIDListA(item, path) ? 1 : 0;
    shellAllocator->Free(item);
  }
  shellAllocator->Release();
  if (start != nullptr) kqFree(start);
  return chosen;
}
