// Where the readers of files of many pages found the pages of a disk file.
#include "page_places.h"

#include <dirent.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <atomic>

namespace adapt {

namespace {

// The change time (in nanoseconds) of the file of that device and file number, which the
// layer's file information does not give, from a descriptor of this process open on it (the
// caller's handle is one): the descriptor found last is tried first, as a reader opening the
// file anew for each page gets the same one again. A descriptor whose file has that device and
// number is open on that file, whose change time it gives. False when none is found.
bool ChangeTime(uint64_t device, uint64_t index, uint64_t* changed) {
  static std::atomic<int> last{-1};
  auto on = [&](int fd) {
    struct stat st;
    if (fstat(fd, &st) != 0 || DWORD(st.st_dev) != device || uint64_t(st.st_ino) != index)
      return false;
    *changed = uint64_t(st.st_ctim.tv_sec) * 1000000000u + uint64_t(st.st_ctim.tv_nsec);
    return true;
  };
  const int tried = last.load(std::memory_order_relaxed);
  if (tried >= 0 && on(tried)) return true;
  DIR* list = opendir("/proc/self/fd");
  if (list == nullptr) return false;
  bool found = false;
  while (const dirent* entry = readdir(list)) {
    char* end = nullptr;
    const long fd = strtol(entry->d_name, &end, 10);
    if (end == entry->d_name || *end != '\0' || fd == dirfd(list) || fd == tried || !on(int(fd)))
      continue;
    last.store(int(fd), std::memory_order_relaxed);
    found = true;
    break;
  }
  closedir(list);
  return found;
}

}  // namespace

FileStamp StampOf(MemFile* file, DWORD start) {
  FileStamp stamp;
  if (file == nullptr || kqGetFileTypeMem(file) != MEMFILE_HANDLE) return stamp;
  const DWORD saved = GetLastError();
  BY_HANDLE_FILE_INFORMATION info;
  if (GetFileType(kqGetFileHandleMem(file)) == FILE_TYPE_DISK &&
      kqGetFileInformationByHandleMem(file, &info) == 1) {
    stamp.device = info.dwVolumeSerialNumber;
    stamp.index = uint64_t(info.nFileIndexHigh) << 32 | info.nFileIndexLow;
    stamp.valid = ChangeTime(stamp.device, stamp.index, &stamp.changed);
    stamp.size = uint64_t(info.nFileSizeHigh) << 32 | info.nFileSizeLow;
    stamp.written =
        uint64_t(info.ftLastWriteTime.dwHighDateTime) << 32 | info.ftLastWriteTime.dwLowDateTime;
    stamp.start = start;
  }
  SetLastError(saved);
  return stamp;
}

uint64_t HashAt(FileReader* reader, DWORD at, DWORD count) {
  uint64_t hash = 14695981039346656037ull;
  BYTE bytes[256];
  DWORD got = 0;
  if (count > sizeof bytes) count = sizeof bytes;
  if (reader->SetPos(at) != 1 || reader->Read(bytes, count, &got) < 0) return 0;
  for (DWORD i = 0; i < got; ++i) hash = (hash ^ bytes[i]) * 1099511628211ull;
  return (hash ^ got) * 1099511628211ull;
}

}  // namespace adapt
