// Where the readers of files of many pages (TIFF directories, GIF frames) found the pages of a
// disk file, kept between calls: a caller that reads every page in turn opens the file for
// each page, and reading page n + 1 after page n then starts at page n rather than at the
// first page. Compiled into each codec that keeps places (never exported).
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "basekit.h"
#include "file_reader.h"

namespace adapt {

// The disk file a memory file reads, as it stands: device, file number, size, last write time
// and change time, and the position where the picture starts in it. The write time can be set
// back (a file rewritten in place and given its old time, as `touch -r` does), the change time
// cannot: every write and every setting of the times moves it. Other memory files, and a disk
// file whose change time cannot be read, have no stamp (nothing tells when their bytes
// change), so no place is kept for them.
struct FileStamp {
  bool valid = false;
  uint64_t device = 0, index = 0, size = 0, written = 0, changed = 0;
  DWORD start = 0;
  bool operator==(const FileStamp& o) const {
    return valid && o.valid && device == o.device && index == o.index && size == o.size &&
           written == o.written && changed == o.changed && start == o.start;
  }
};
FileStamp StampOf(MemFile* file, DWORD start);

// FNV-1a of up to `count` bytes at `at` (the bytes there and how many could be read); the
// reader's position is not kept.
uint64_t HashAt(FileReader* reader, DWORD at, DWORD count);

// The places of the few files read last, each a `Place` the codec defines. A caller takes a
// file's place out (no other thread sees it meanwhile, so none waits and none copies it) and
// puts it back when done; places of a file whose stamp changed are never found again. Safe
// across threads.
template <class Place>
class PlaceCache {
 public:
  // The place kept for the stamp, removed from the cache; null when none.
  std::unique_ptr<Place> Take(const FileStamp& stamp) {
    if (!stamp.valid) return nullptr;
    std::lock_guard<std::mutex> lock(mutex_);
    for (Entry& e : entries_)
      if (e.place && e.stamp == stamp) return std::move(e.place);
    return nullptr;
  }
  // Keeps the place for the stamp, in place of the file read longest ago.
  void Keep(const FileStamp& stamp, std::unique_ptr<Place> place) {
    if (!stamp.valid || !place) return;
    std::unique_ptr<Place> dropped;  // freed outside the lock
    std::lock_guard<std::mutex> lock(mutex_);
    Entry* slot = nullptr;
    for (Entry& e : entries_)
      if (e.stamp == stamp || (e.stamp.device == stamp.device && e.stamp.index == stamp.index &&
                               e.stamp.start == stamp.start))
        slot = &e;  // the same file (an older state of it too)
    if (slot == nullptr && entries_.size() < kEntries) slot = &entries_.emplace_back();
    if (slot == nullptr)
      for (Entry& e : entries_)
        if (slot == nullptr || e.used < slot->used) slot = &e;
    dropped = std::move(slot->place);
    slot->stamp = stamp;
    slot->place = std::move(place);
    slot->used = ++clock_;
  }

 private:
  static constexpr size_t kEntries = 4;
  struct Entry {
    FileStamp stamp;
    std::unique_ptr<Place> place;
    uint64_t used = 0;
  };
  std::mutex mutex_;
  std::vector<Entry> entries_;
  uint64_t clock_ = 0;
};

}  // namespace adapt
