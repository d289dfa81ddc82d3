// The album file reopened for a read-only change and the album picture stream.
#include "core.h"
#include "uikit.h"

namespace {

// Whether two handles are open on one file.
bool SameFile(HANDLE a, HANDLE b) {
  BY_HANDLE_FILE_INFORMATION x{}, y{};
  return GetFileInformationByHandle(a, &x) && GetFileInformationByHandle(b, &y) &&
         x.dwVolumeSerialNumber == y.dwVolumeSerialNumber && x.nFileIndexHigh == y.nFileIndexHigh &&
         x.nFileIndexLow == y.nFileIndexLow;
}

// The file at `path` opened for reading with `share`, when it is the file `held` is open on.
MemFile* OpenShared(LPCSTR path, DWORD share, HANDLE held) {
  HANDLE file = CreateFileA(path, GENERIC_READ, share, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return nullptr;
  if (!SameFile(file, held)) {
    CloseHandle(file);
    return nullptr;
  }
  MemFile* memFile = kqAllocFileMem(MEMFILE_HANDLE, file, 0);
  if (!memFile) CloseHandle(file);
  return memFile;
}

}  // namespace

MemFile* ReopenAlbumFile(LPCSTR path, HANDLE held, bool writable, bool* staysReadOnly) {
  *staysReadOnly = false;
  if (writable) {
    if (MemFile* file = OpenShared(path, FILE_SHARE_READ, held)) return file;
    *staysReadOnly = true;
  }
  return OpenShared(path, FILE_SHARE_READ | FILE_SHARE_WRITE, held);
}

MemFile* AlbumPictureStream(OverviewControl* c) {
  if (c->secondStream) return c->secondStream;
  char folder[MAX_PATH];
  DWORD length = GetTempPathA(sizeof folder, folder);
  if (length == 0 || length >= sizeof folder) return nullptr;
  LPSTR path = nullptr;
  if (!kqAlloc(nullptr, MAX_PATH, &path)) return nullptr;
  HANDLE file = INVALID_HANDLE_VALUE;
  if (GetTempFileNameA(folder, "THA", 0, path))
    file = CreateFileA(path, GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                       FILE_ATTRIBUTE_TEMPORARY, nullptr);
  MemFile* stream =
      file != INVALID_HANDLE_VALUE ? kqAllocFileMem(MEMFILE_HANDLE, file, 0) : nullptr;
  if (!stream) {
    if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
    if (path[0]) DeleteFileA(path);
    kqFree(path);
    return nullptr;
  }
  c->secondStreamPath = path;
  c->secondStream = stream;
  return stream;
}
