// Where the readers of files of many pages found the pages of a disk file.
#include "page_places.h"

namespace adapt {

FileStamp StampOf(MemFile* file, DWORD start) {
  FileStamp stamp;
  if (file == nullptr || kqGetFileTypeMem(file) != MEMFILE_HANDLE) return stamp;
  const DWORD saved = GetLastError();
  BY_HANDLE_FILE_INFORMATION info;
  if (GetFileType(kqGetFileHandleMem(file)) == FILE_TYPE_DISK &&
      kqGetFileInformationByHandleMem(file, &info) == 1) {
    stamp.device = info.dwVolumeSerialNumber;
    stamp.index = uint64_t(info.nFileIndexHigh) << 32 | info.nFileIndexLow;
    ULONGLONG changed = 0;
    stamp.valid = PfGetFileChangeTime(kqGetFileHandleMem(file), &changed) != FALSE;
    stamp.changed = changed;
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
