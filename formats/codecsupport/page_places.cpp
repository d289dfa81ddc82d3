// Where the readers of files of many pages found the pages of a disk file.
#include "page_places.h"

namespace adapt {

// Identifies a disk file's current state and fingerprints stretches of its bytes, so that
// remembered page places can be matched to it. The stamp stays invalid, and so equals nothing,
// unless the file has a handle whose stamp can be read.
FileStamp StampOf(MemFile* file, DWORD start) {
  FileStamp stamp;
  if (file == nullptr || kqGetFileTypeMem(file) != MEMFILE_HANDLE) return stamp;
  const DWORD saved = GetLastError();
  PFFILESTAMP now;
  if (PfGetFileStamp(kqGetFileHandleMem(file), &now)) {
    stamp.valid = true;
    stamp.device = now.device;
    stamp.index = now.index;
    stamp.size = now.size;
    stamp.written = now.written;
    stamp.changed = now.changed;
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
  // Mixing in the count separates short reads from full ones.
  return (hash ^ got) * 1099511628211ull;
}

}  // namespace adapt
