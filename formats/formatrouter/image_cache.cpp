// The decoded-image cache: images shared by name, counted by reference, kept in a table
// sorted by name without case and guarded by one process-wide lock.
#include <algorithm>
#include <atomic>
#include <mutex>
#include <new>
#include <string>
#include <vector>

#include "formatrouter_internal.h"

namespace {

struct Entry {
  int refs;
  std::string name;
  BITMAPINFOHEADER* header;
  BYTE* bits;
};

struct Cache {
  std::mutex lock;
  std::vector<Entry> entries;
};

// Made on first use; the library's last detach frees it (the library may be unloaded and
// loaded again within one process), and a use after that makes a new one.
std::atomic<Cache*> g_cache{nullptr};
std::mutex g_making;

Cache& State() {
  Cache* cache = g_cache.load(std::memory_order_acquire);
  if (cache == nullptr) {
    std::lock_guard<std::mutex> hold(g_making);
    cache = g_cache.load(std::memory_order_relaxed);
    if (cache == nullptr) {
      cache = new Cache;
      g_cache.store(cache, std::memory_order_release);
    }
  }
  return *cache;
}

BYTE Lower(char c) { return BYTE(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c); }

// Byte-wise comparison of the lower-case names: below, equal to or above 0.
int Compare(const std::string& a, const char* b) {
  size_t i = 0;
  for (; i < a.size() && b[i] != '\0'; ++i)
    if (Lower(a[i]) != Lower(b[i])) return Lower(a[i]) - Lower(b[i]);
  return (i < a.size()) - (b[i] != '\0');
}

// The entry of the name, or the place where it would go.
std::vector<Entry>::iterator Find(std::vector<Entry>& entries, const char* name, bool* found) {
  auto at = std::lower_bound(entries.begin(), entries.end(), name,
                             [](const Entry& e, const char* n) { return Compare(e.name, n) < 0; });
  *found = at != entries.end() && Compare(at->name, name) == 0;
  return at;
}

// Adds under the lock: the entry count, or -1 when memory fails (the image stays the
// caller's).
int Add(Cache& cache, const char* name, BITMAPINFOHEADER* header, BYTE* bits) {
  bool found;
  auto at = Find(cache.entries, name, &found);
  if (found) {
    if (at->header != header) {
      DIB_Free(at->header, at->bits);
      at->header = header;
      at->bits = bits;
    }
    ++at->refs;
    return int(cache.entries.size());
  }
  try {
    cache.entries.insert(at, Entry{1, name, header, bits});
  } catch (const std::bad_alloc&) {
    return -1;
  }
  return int(cache.entries.size());
}

void FreeAll(Cache& cache) {
  for (Entry& e : cache.entries) DIB_Free(e.header, e.bits);
  std::vector<Entry>().swap(cache.entries);
}

}  // namespace

void formatrouter::EmptyImageCache() {
  Cache& cache = State();
  std::lock_guard<std::mutex> hold(cache.lock);
  FreeAll(cache);
}

void formatrouter::ReleaseImageCache() {
  std::lock_guard<std::mutex> making(g_making);
  Cache* cache = g_cache.exchange(nullptr, std::memory_order_acq_rel);
  if (cache == nullptr) return;  // never used: nothing to make only to free it
  {
    std::lock_guard<std::mutex> hold(cache->lock);
    FreeAll(*cache);
  }
  delete cache;
}

PF_EXTERN_C PF_API int DIB_CountImageList(void) {
  Cache& cache = State();
  std::lock_guard<std::mutex> hold(cache.lock);
  return int(cache.entries.size());
}

PF_EXTERN_C PF_API int DIB_GetImageList(LPCSTR name, BITMAPINFOHEADER** header, BYTE** bits) {
  if (header) *header = nullptr;
  if (bits) *bits = nullptr;
  if (name == nullptr) return 0;
  Cache& cache = State();
  std::lock_guard<std::mutex> hold(cache.lock);
  bool found;
  auto at = Find(cache.entries, name, &found);
  if (!found) return 0;
  if (header) *header = at->header;
  if (bits) *bits = at->bits;
  return 1;
}

PF_EXTERN_C PF_API int DIB_AddImageList(LPCSTR name, BITMAPINFOHEADER* header, BYTE* bits) try {
  if (name == nullptr || header == nullptr || bits == nullptr) return 0;
  Cache& cache = State();
  std::lock_guard<std::mutex> hold(cache.lock);
  return Add(cache, name, header, bits);
}
PF_BOUNDARY(-1)

PF_EXTERN_C PF_API int DIB_AddImageListFromFile(LPCSTR path, int type) try {
  if (path == nullptr) return 0;
  Cache& cache = State();
  std::lock_guard<std::mutex> hold(cache.lock);
  bool found;
  auto at = Find(cache.entries, path, &found);
  if (found) {
    ++at->refs;
    return int(cache.entries.size());
  }
  if (type == 0) type = DIB_GetFileType(path);
  if (type <= 0) return 0;
  HANDLE h = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                         OPEN_EXISTING, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) return -1;
  BITMAPINFOHEADER* header = nullptr;
  BYTE* bits = nullptr;
  int r = -1;
  if (MemFile* file = kqAllocFileMem(MEMFILE_HANDLE, h, 0)) {
    r = DIB_ReadFile(nullptr, file, type, 0, 0, nullptr, nullptr, &header, &bits);
    kqFreeFileMem(file);
  }
  CloseHandle(h);
  if (r <= 0) return r;
  r = Add(cache, path, header, bits);
  if (r < 0) DIB_Free(header, bits);
  return r;
}
PF_BOUNDARY(-1)

PF_EXTERN_C PF_API int DIB_DeleteImageList(LPCSTR name) {
  Cache& cache = State();
  std::lock_guard<std::mutex> hold(cache.lock);
  bool found = false;
  auto at = name ? Find(cache.entries, name, &found) : cache.entries.end();
  if (found && --at->refs <= 0) {
    DIB_Free(at->header, at->bits);
    cache.entries.erase(at);
    if (cache.entries.empty()) std::vector<Entry>().swap(cache.entries);
  }
  return int(cache.entries.size());
}

PF_EXTERN_C PF_API int DIB_DeleteAllImageList(void) {
  formatrouter::EmptyImageCache();
  return 0;
}
