// Global and local memory and the process heap over one side table of blocks.
//
// Each block is a 16-byte aligned allocation whose size, capacity, lock count and kind are
// kept in the table, never in front of the data, so a stale handle or pointer is found in
// the table (or not) without touching freed memory. A block that has to move to grow takes
// half as much again as a hidden reserve, so a block grown in small steps moves O(log n)
// times; the bytes past its size are poisoned under AddressSanitizer. Moveable handles are
// addresses inside reserved, inaccessible address ranges: they can never be the address of a
// block, and they are handed out once.
//
// Blocks of 2 MiB and more (pictures, decoded files) are anonymous mappings of their own that
// start on a 2 MiB boundary and are marked for transparent huge pages: the first touch of a
// fresh picture then costs one page fault per 2 MiB instead of one per 4 KiB. Their pages come
// zeroed from the kernel, so they are never cleared by hand; a block remembers from where on
// its pages are still untouched, and only bytes below that are cleared when GMEM_ZEROINIT
// asks. They grow by remapping their pages (never by copying them).
//
// Small blocks (up to 1 KiB) are carved from 2 MiB huge-page chunks too, with a free list per
// capacity: ten thousand item records then touch a few huge pages instead of thousands of
// fresh 4 KiB pages of malloc's heap. Under AddressSanitizer every block stays malloc's, so
// that the sanitizer sees each one (its bounds, its use after free, its leak). Whether the
// build runs under it is the build's word (SUITE_ASAN, set with the sanitizer flags), the same
// for every compiler.
#include <sanitizer/asan_interface.h>
#if defined(SUITE_ASAN)
#include <sanitizer/lsan_interface.h>
#endif
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <unordered_map>

#include "kernel/small_pools.h"
#include "platform/memory.h"

namespace pf {
namespace {

constexpr size_t kMaxBlock = size_t(1) << 40;  // larger requests fail cleanly
constexpr size_t kHandleChunk = size_t(1) << 20;
constexpr uintptr_t kHandleStep = 16;

struct Block {
  unsigned char* data = nullptr;  // null: a discarded moveable block
  size_t size = 0;                // as requested
  size_t capacity = 0;            // allocated bytes (a multiple of 16, at least 16 and size)
  uintptr_t handle = 0;           // moveable handle, 0 for a fixed block
  unsigned locks = 0;
  bool discardable = false;
  bool mapped = false;  // a mapping of its own (a large block)
  bool pooled = false;  // from the small blocks' chunks; neither: from malloc
  size_t fresh = 0;     // mapped: the bytes from here to capacity were never handed out (zero)
};

unsigned char* MapAligned(size_t bytes);

// The table's own records (blocks and the hash tables' nodes) come from 2 MiB chunks of huge
// pages, a free list per record size: a program that makes a million small blocks (a CSV
// table, one block per cell) does not touch a fresh 4 KiB page of malloc's heap for every few
// of them. Chunks are never given back.
template <size_t Size>
class RecordPool {
  static_assert(Size % 16 == 0 && Size >= sizeof(void*));

 public:
  static RecordPool& Get() {
    static RecordPool* pool = new RecordPool;  // lives for the whole process, as the table
    return *pool;
  }
  void* Take() {
    std::lock_guard<std::mutex> g(lock_);
    if (free_) {
      void* p = free_;
      free_ = *static_cast<void**>(p);
      return p;
    }
    if (static_cast<size_t>(end_ - next_) < Size) {
      constexpr size_t kChunk = size_t(2) << 20;
      next_ = MapAligned(kChunk);
      if (!next_) throw std::bad_alloc();
      end_ = next_ + kChunk;
    }
    void* p = next_;
    next_ += Size;
    return p;
  }
  void Give(void* p) {
    std::lock_guard<std::mutex> g(lock_);
    *static_cast<void**>(p) = free_;
    free_ = p;
  }

 private:
  std::mutex lock_;
  void* free_ = nullptr;
  unsigned char* next_ = nullptr;
  unsigned char* end_ = nullptr;
};

constexpr size_t RecordSize(size_t bytes) { return (bytes + 15) & ~size_t(15); }

#if defined(SUITE_ASAN)
constexpr size_t kSmallBlock = 0;  // the sanitizer's allocator keeps every block
#else
constexpr size_t kSmallBlock = 1024;  // capacities up to this come from the small pools
#endif

// A build whose compiler instruments for AddressSanitizer without the build saying so would
// hand pooled blocks to the sanitizer (and clear their poisoned tails): it does not compile.
#if defined(__SANITIZE_ADDRESS__)
#define PF_INSTRUMENTED_FOR_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define PF_INSTRUMENTED_FOR_ASAN 1
#endif
#endif
#if defined(PF_INSTRUMENTED_FOR_ASAN)
static_assert(kSmallBlock == 0, "AddressSanitizer without SUITE_ASAN: the small pools are on");
#endif

// The small blocks' memory: 2 MiB huge-page chunks (unused under the sanitizer).
using Pools = pf::kernel::SmallPools<kSmallBlock == 0 ? 16 : kSmallBlock, size_t(2) << 20>;

Pools& SmallPools() {
  static Pools* pools = new Pools(MapAligned);  // lives for the whole process, as the table
  return *pools;
}

// Small-block memory of `capacity` bytes (zeroed when asked): from the pools, else from
// malloc. *pooled tells which.
unsigned char* SmallData(size_t capacity, bool zero, bool* pooled) {
  *pooled = false;
  if (capacity <= kSmallBlock) {
    bool fresh = false;
    if (unsigned char* p = SmallPools().Take(capacity, &fresh)) {
      if (zero && !fresh) memset(p, 0, capacity);
      *pooled = true;
      return p;
    }
  }
  return static_cast<unsigned char*>(zero ? calloc(1, capacity) : malloc(capacity));
}

void FreeSmall(unsigned char* data, size_t capacity, bool pooled) {
  if (pooled)
    SmallPools().Give(data, capacity);
  else
    free(data);
}

// Single records of the pools, anything else (bucket arrays) from the heap.
template <typename T>
struct RecordAllocator {
  using value_type = T;
  RecordAllocator() = default;
  template <typename U>
  RecordAllocator(const RecordAllocator<U>&) {}
  T* allocate(size_t n) {
    if (n == 1) return static_cast<T*>(RecordPool<RecordSize(sizeof(T))>::Get().Take());
    return std::allocator<T>().allocate(n);
  }
  void deallocate(T* p, size_t n) {
    if (n == 1)
      RecordPool<RecordSize(sizeof(T))>::Get().Give(p);
    else
      std::allocator<T>().deallocate(p, n);
  }
  template <typename U>
  bool operator==(const RecordAllocator<U>&) const {
    return true;
  }
};

using BlockMap = std::unordered_map<uintptr_t, Block*, std::hash<uintptr_t>, std::equal_to<>,
                                    RecordAllocator<std::pair<const uintptr_t, Block*>>>;

Block* NewBlock() { return new (RecordPool<RecordSize(sizeof(Block))>::Get().Take()) Block; }
void DeleteBlock(Block* b) {
  b->~Block();
  RecordPool<RecordSize(sizeof(Block))>::Get().Give(b);
}

struct Table {
  std::mutex lock;
  BlockMap byHandle;   // moveable blocks by handle
  BlockMap byAddress;  // every block that has memory
  uintptr_t nextHandle = 0;
  uintptr_t handleEnd = 0;
};

Table& State() {
  static Table* t = new Table;  // lives for the whole process
  return *t;
}

// A fresh handle value (lock held). Values sit 8 bytes into 16-byte slots of a reserved
// PROT_NONE range, so they are neither block addresses nor 16-byte aligned.
uintptr_t NewMoveableHandle(Table& t) {
  if (t.nextHandle == t.handleEnd) {
    void* range =
        mmap(nullptr, kHandleChunk, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (range == MAP_FAILED) return 0;
    t.nextHandle = reinterpret_cast<uintptr_t>(range);
    t.handleEnd = t.nextHandle + kHandleChunk;
  }
  uintptr_t h = t.nextHandle + 8;
  t.nextHandle += kHandleStep;
  return h;
}

size_t CapacityFor(size_t size) { return std::max<size_t>(16, (size + 15) & ~size_t(15)); }

// Small block memory comes from malloc, whose alignment (that of max_align_t) is 16: realloc
// keeps it and may move a block's pages instead of copying them.
static_assert(alignof(std::max_align_t) >= 16);

constexpr size_t kHugePage = size_t(2) << 20;
constexpr size_t kLargeBlock = kHugePage;  // blocks from this size on are mappings of their own
constexpr size_t kGrowingBlock = kHugePage / 2;  // a block growing past this size moves to one
constexpr size_t kPage = 4096;

size_t MappedCapacityFor(size_t size) { return (size + kPage - 1) & ~(kPage - 1); }
// A growing block's reserve ends on a huge page's end, so its last pages are huge ones too.
size_t GrowingCapacityFor(size_t size) { return (size + kHugePage - 1) & ~(kHugePage - 1); }

// The leak checker looks for pointers in the heap, stacks and globals only: the mappings of
// their own (the records' chunks, large blocks, which hold pointers to other blocks) are
// named to it while they exist.
void NameToLeakChecker(const void* p, size_t bytes, bool live) {
#if defined(SUITE_ASAN)
  if (live)
    __lsan_register_root_region(p, bytes);
  else
    __lsan_unregister_root_region(p, bytes);
#else
  (void)p, (void)bytes, (void)live;
#endif
}

// bytes (a multiple of the page size) of fresh zeroed memory starting on a 2 MiB boundary, or
// null. The slack before and after the boundary is given back at once.
unsigned char* MapAligned(size_t bytes) {
  const size_t span = bytes + kHugePage;
  void* raw = mmap(nullptr, span, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (raw == MAP_FAILED) return nullptr;
  const uintptr_t start = reinterpret_cast<uintptr_t>(raw);
  const uintptr_t aligned = (start + kHugePage - 1) & ~uintptr_t(kHugePage - 1);
  if (aligned > start) munmap(raw, aligned - start);
  const uintptr_t end = start + span;
  if (end > aligned + bytes)
    munmap(reinterpret_cast<void*>(aligned + bytes), end - aligned - bytes);
  auto* p = reinterpret_cast<unsigned char*>(aligned);
  madvise(p, bytes, MADV_HUGEPAGE);  // advice only: without huge pages it still works
  NameToLeakChecker(p, bytes, true);
  return p;
}

void Unmap(unsigned char* data, size_t capacity) {
  ASAN_UNPOISON_MEMORY_REGION(data, capacity);
  NameToLeakChecker(data, capacity, false);
  munmap(data, capacity);
}

// Fresh memory of at least bytes for b (data, capacity, mapped and fresh set), zeroed when
// asked; false when there is none.
bool AllocData(Block* b, size_t bytes, bool zero) {
  if (bytes >= kLargeBlock) {
    const size_t capacity = MappedCapacityFor(bytes);
    if (unsigned char* p = MapAligned(capacity)) {
      b->data = p;
      b->capacity = capacity;
      b->mapped = true;
      b->fresh = 0;
      return true;
    }
  }
  b->capacity = CapacityFor(bytes);
  b->data = SmallData(b->capacity, zero, &b->pooled);
  b->mapped = false;
  b->fresh = 0;
  return b->data != nullptr;
}

void FreeData(Block* b) {
  if (b->mapped)
    Unmap(b->data, b->capacity);
  else
    FreeSmall(b->data, b->capacity, b->pooled);
  b->data = nullptr;
  b->capacity = 0;
  b->mapped = false;
  b->pooled = false;
  b->fresh = 0;
}

// Zeroes bytes [from, to) of b, leaving alone the pages of a mapped block that were never
// handed out (they are zero already).
void ZeroRange(Block* b, size_t from, size_t to) {
  const size_t end = b->mapped ? std::min(to, b->fresh) : to;
  if (end > from) memset(b->data + from, 0, end - from);
}

// The bytes of a block past its size are out of bounds for AddressSanitizer: the tail of new
// memory is marked once, a resize in place marks only the bytes it shows or hides.
void MarkTail(const Block* b) {
  ASAN_POISON_MEMORY_REGION(b->data + b->size, b->capacity - b->size);
}

void SetSize(Block* b, size_t bytes) {
  if (bytes > b->size)
    ASAN_UNPOISON_MEMORY_REGION(b->data + b->size, bytes - b->size);
  else
    ASAN_POISON_MEMORY_REGION(b->data + bytes, b->size - bytes);
  b->size = bytes;
}

// The block a handle names: a moveable handle, or the address of a fixed block; null with
// ERROR_INVALID_HANDLE set when it names neither.
Block* FindByHandle(Table& t, const void* h) {
  uintptr_t v = reinterpret_cast<uintptr_t>(h);
  auto it = t.byHandle.find(v);
  if (it != t.byHandle.end()) return it->second;
  auto at = t.byAddress.find(v);
  if (at != t.byAddress.end() && at->second->handle == 0) return at->second;
  SetLastError(ERROR_INVALID_HANDLE);
  return nullptr;
}

HGLOBAL HandleOf(const Block* b) {
  return reinterpret_cast<HGLOBAL>(b->handle ? b->handle : reinterpret_cast<uintptr_t>(b->data));
}

HGLOBAL Alloc(UINT flags, size_t bytes) {
  if (bytes > kMaxBlock) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  bool moveable = (flags & GMEM_MOVEABLE) != 0;
  Block* b = NewBlock();
  b->discardable = moveable && (flags & GMEM_DISCARDABLE);
  if (!moveable || bytes > 0) {
    if (!AllocData(b, bytes, (flags & GMEM_ZEROINIT) != 0)) {
      DeleteBlock(b);
      SetLastError(ERROR_NOT_ENOUGH_MEMORY);
      return nullptr;
    }
    b->size = b->fresh = bytes;
    MarkTail(b);
  }
  auto& t = State();
  std::lock_guard<std::mutex> g(t.lock);
  if (moveable) {
    b->handle = NewMoveableHandle(t);
    if (!b->handle) {
      if (b->data) FreeData(b);
      DeleteBlock(b);
      SetLastError(ERROR_NOT_ENOUGH_MEMORY);
      return nullptr;
    }
    t.byHandle.emplace(b->handle, b);
  }
  if (b->data) t.byAddress.emplace(reinterpret_cast<uintptr_t>(b->data), b);
  return HandleOf(b);
}

void SetInvalid() { SetLastError(ERROR_INVALID_HANDLE); }

// Grows a mapped block to capacity bytes: in place where the addresses after it are free,
// else (canMove) by moving its pages to a new 2 MiB-aligned range. The new pages are zero.
bool GrowMapped(Block* b, size_t capacity, bool canMove) {
  ASAN_UNPOISON_MEMORY_REGION(b->data, b->capacity);
  NameToLeakChecker(b->data, b->capacity, false);
  bool named = false;  // the new range already named (a fresh mapping the pages moved to)
  void* grown = mremap(b->data, b->capacity, capacity, 0);
  if (grown == MAP_FAILED && canMove) {
    if (unsigned char* target = MapAligned(capacity)) {
      grown = mremap(b->data, b->capacity, capacity, MREMAP_MAYMOVE | MREMAP_FIXED, target);
      if (grown == MAP_FAILED)
        Unmap(target, capacity);
      else
        named = true;
    }
  }
  if (grown == MAP_FAILED) {
    NameToLeakChecker(b->data, b->capacity, true);
    MarkTail(b);
    return false;
  }
  b->data = static_cast<unsigned char*>(grown);
  b->capacity = capacity;
  madvise(b->data, capacity, MADV_HUGEPAGE);
  if (!named) NameToLeakChecker(b->data, capacity, true);
  return true;
}

// Moves a small block into a mapping of its own of the given capacity (a copy of its bytes).
bool MoveToMapping(Block* b, size_t capacity) {
  unsigned char* p = MapAligned(capacity);
  if (!p) return false;
  memcpy(p, b->data, b->size);
  FreeSmall(b->data, b->capacity, b->pooled);
  b->data = p;
  b->capacity = capacity;
  b->mapped = true;
  b->pooled = false;
  b->fresh = b->size;
  return true;
}

// Resizes b (lock held). canMove: the data may go to a new address.
bool Resize(Table& t, Block* b, size_t bytes, bool zero, bool canMove) {
  if (bytes > kMaxBlock) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return false;
  }
  if (!b->data) {  // a discarded block comes back with fresh memory
    if (!AllocData(b, bytes, zero)) {
      b->capacity = 0;
      SetLastError(ERROR_NOT_ENOUGH_MEMORY);
      return false;
    }
    b->size = b->fresh = bytes;
    MarkTail(b);
    t.byAddress.emplace(reinterpret_cast<uintptr_t>(b->data), b);
    return true;
  }
  const size_t old = b->size;
  if (bytes <= b->capacity) {  // the reserve's bytes become visible here
    SetSize(b, bytes);
    if (zero && bytes > old) ZeroRange(b, old, bytes);
    b->fresh = std::max(b->fresh, bytes);
    return true;
  }
  const size_t reserve = std::min(kMaxBlock, bytes + bytes / 2);
  unsigned char* const was = b->data;
  if (b->mapped) {
    if (!GrowMapped(b, GrowingCapacityFor(reserve), canMove) &&
        !GrowMapped(b, MappedCapacityFor(bytes), canMove)) {
      SetLastError(ERROR_NOT_ENOUGH_MEMORY);
      return false;
    }
  } else if (!canMove) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return false;
  } else if (bytes >= kGrowingBlock) {
    if (!MoveToMapping(b, GrowingCapacityFor(reserve)) &&
        !MoveToMapping(b, MappedCapacityFor(bytes))) {
      SetLastError(ERROR_NOT_ENOUGH_MEMORY);
      return false;
    }
  } else if (b->pooled || CapacityFor(reserve) <= kSmallBlock) {
    // To or from the small pools: new memory, the bytes copied.
    size_t capacity = CapacityFor(reserve);
    bool pooled = false;
    unsigned char* moved = SmallData(capacity, false, &pooled);
    if (!moved) {
      capacity = CapacityFor(bytes);
      moved = SmallData(capacity, false, &pooled);
    }
    if (!moved) {
      SetLastError(ERROR_NOT_ENOUGH_MEMORY);
      return false;
    }
    memcpy(moved, b->data, b->size);
    FreeSmall(b->data, b->capacity, b->pooled);
    b->data = moved;
    b->capacity = capacity;
    b->pooled = pooled;
  } else {
    size_t capacity = CapacityFor(reserve);
    void* moved = realloc(b->data, capacity);
    if (!moved) {  // no room for the reserve: the exact size
      capacity = CapacityFor(bytes);
      moved = realloc(b->data, capacity);
    }
    if (!moved) {
      SetLastError(ERROR_NOT_ENOUGH_MEMORY);
      return false;
    }
    b->data = static_cast<unsigned char*>(moved);
    b->capacity = capacity;
  }
  t.byAddress.erase(reinterpret_cast<uintptr_t>(was));
  b->size = bytes;
  MarkTail(b);
  if (zero) ZeroRange(b, old, bytes);
  b->fresh = std::max(b->fresh, bytes);
  t.byAddress.emplace(reinterpret_cast<uintptr_t>(b->data), b);
  return true;
}

void Destroy(Table& t, Block* b) {
  if (b->handle) t.byHandle.erase(b->handle);
  if (b->data) {
    t.byAddress.erase(reinterpret_cast<uintptr_t>(b->data));
    FreeData(b);
  }
  DeleteBlock(b);
}

struct MemInfo {
  unsigned long long total = 0, avail = 0, swapTotal = 0, swapFree = 0;
};

MemInfo ReadMemInfo() {
  MemInfo m;
  if (FILE* f = fopen("/proc/meminfo", "r")) {
    char key[64];
    unsigned long long kb;
    while (fscanf(f, "%63s %llu kB\n", key, &kb) == 2) {
      if (!strcmp(key, "MemTotal:"))
        m.total = kb * 1024;
      else if (!strcmp(key, "MemAvailable:"))
        m.avail = kb * 1024;
      else if (!strcmp(key, "SwapTotal:"))
        m.swapTotal = kb * 1024;
      else if (!strcmp(key, "SwapFree:"))
        m.swapFree = kb * 1024;
    }
    fclose(f);
  }
  if (m.total == 0) {  // no /proc: what sysconf knows
    long pages = sysconf(_SC_PHYS_PAGES), avail = sysconf(_SC_AVPHYS_PAGES);
    long page = sysconf(_SC_PAGESIZE);
    m.total = pages > 0 && page > 0 ? static_cast<unsigned long long>(pages) * page : 0;
    m.avail = avail > 0 && page > 0 ? static_cast<unsigned long long>(avail) * page : 0;
  }
  if (m.avail > m.total) m.avail = m.total;
  return m;
}

constexpr unsigned long long kTotalVirtual = 0x7FFFFFFE0000ULL;  // the 47-bit user space

unsigned long long UsedVirtual() {
  unsigned long long pages = 0;
  if (FILE* f = fopen("/proc/self/statm", "r")) {
    if (fscanf(f, "%llu", &pages) != 1) pages = 0;
    fclose(f);
  }
  return pages * static_cast<unsigned long long>(sysconf(_SC_PAGESIZE));
}

HANDLE ProcessHeap() {
  static HANDLE heap = [] {
    auto& t = State();
    std::lock_guard<std::mutex> g(t.lock);
    return reinterpret_cast<HANDLE>(NewMoveableHandle(t));  // a value no block can have
  }();
  return heap;
}

}  // namespace
}  // namespace pf

using namespace pf;

PF_EXTERN_C PF_API HGLOBAL GlobalAlloc(UINT uFlags, SIZE_T dwBytes) try {
  return Alloc(uFlags, dwBytes);
}
PF_BOUNDARY(nullptr)

PF_EXTERN_C PF_API LPVOID GlobalLock(HGLOBAL hMem) try {
  auto& t = State();
  std::lock_guard<std::mutex> g(t.lock);
  Block* b = FindByHandle(t, hMem);
  if (!b) return nullptr;
  if (!b->data) {
    SetLastError(ERROR_DISCARDED);
    return nullptr;
  }
  if (b->handle) ++b->locks;
  return b->data;
}
PF_BOUNDARY(nullptr)

PF_EXTERN_C PF_API BOOL GlobalUnlock(HGLOBAL hMem) try {
  auto& t = State();
  std::lock_guard<std::mutex> g(t.lock);
  Block* b = FindByHandle(t, hMem);
  if (!b) return FALSE;
  if (!b->handle) {
    SetLastError(NO_ERROR);
    return FALSE;
  }
  if (b->locks == 0) {
    SetLastError(ERROR_NOT_LOCKED);
    return FALSE;
  }
  if (--b->locks > 0) return TRUE;
  SetLastError(NO_ERROR);
  return FALSE;
}
PF_BOUNDARY(FALSE)

PF_EXTERN_C PF_API HGLOBAL GlobalHandle(LPCVOID pMem) try {
  auto& t = State();
  std::lock_guard<std::mutex> g(t.lock);
  uintptr_t v = reinterpret_cast<uintptr_t>(pMem);
  auto it = t.byAddress.find(v);
  if (it != t.byAddress.end()) return HandleOf(it->second);
  if (t.byHandle.count(v)) return const_cast<LPVOID>(pMem);
  SetInvalid();
  return nullptr;
}
PF_BOUNDARY(nullptr)

PF_EXTERN_C PF_API SIZE_T GlobalSize(HGLOBAL hMem) try {
  auto& t = State();
  std::lock_guard<std::mutex> g(t.lock);
  Block* b = FindByHandle(t, hMem);
  if (!b) return 0;
  return b->data ? b->size : 0;
}
PF_BOUNDARY(0)

PF_EXTERN_C PF_API HGLOBAL GlobalReAlloc(HGLOBAL hMem, SIZE_T dwBytes, UINT uFlags) try {
  auto& t = State();
  std::lock_guard<std::mutex> g(t.lock);
  Block* b = FindByHandle(t, hMem);
  if (!b) return nullptr;
  if (uFlags & GMEM_MODIFY) {
    if (b->handle && (uFlags & GMEM_DISCARDABLE)) b->discardable = true;
    if (!b->handle && (uFlags & GMEM_MOVEABLE)) {
      uintptr_t h = NewMoveableHandle(t);
      if (!h) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
      }
      b->handle = h;
      t.byHandle.emplace(h, b);
    }
    return HandleOf(b);
  }
  if (dwBytes == 0 && b->handle && (uFlags & GMEM_MOVEABLE) && b->locks == 0) {
    if (b->data) {  // discard: the handle stays, the memory goes
      t.byAddress.erase(reinterpret_cast<uintptr_t>(b->data));
      FreeData(b);
      b->size = 0;
    }
    return HandleOf(b);
  }
  bool canMove = (uFlags & GMEM_MOVEABLE) || (b->handle && b->locks == 0);
  if (!Resize(t, b, dwBytes, (uFlags & GMEM_ZEROINIT) != 0, canMove)) return nullptr;
  return HandleOf(b);
}
PF_BOUNDARY(nullptr)

PF_EXTERN_C PF_API HGLOBAL GlobalFree(HGLOBAL hMem) try {
  if (!hMem) return nullptr;
  auto& t = State();
  std::lock_guard<std::mutex> g(t.lock);
  Block* b = FindByHandle(t, hMem);
  if (!b) return hMem;
  Destroy(t, b);
  return nullptr;
}
PF_BOUNDARY(nullptr)

PF_EXTERN_C PF_API UINT GlobalFlags(HGLOBAL hMem) try {
  auto& t = State();
  std::lock_guard<std::mutex> g(t.lock);
  Block* b = FindByHandle(t, hMem);
  if (!b) return GMEM_INVALID_HANDLE;
  if (!b->handle) return 0;
  UINT flags = std::min<unsigned>(b->locks, GMEM_LOCKCOUNT);
  if (b->discardable) flags |= GMEM_DISCARDABLE;
  if (!b->data) flags |= GMEM_DISCARDED;
  return flags;
}
PF_BOUNDARY(0)

PF_EXTERN_C PF_API BOOL GlobalMemoryStatusEx(LPMEMORYSTATUSEX lpBuffer) try {
  if (!lpBuffer || lpBuffer->dwLength != sizeof(MEMORYSTATUSEX)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  MemInfo m = ReadMemInfo();
  lpBuffer->dwMemoryLoad = m.total ? static_cast<DWORD>((m.total - m.avail) * 100 / m.total) : 0;
  lpBuffer->ullTotalPhys = m.total;
  lpBuffer->ullAvailPhys = m.avail;
  lpBuffer->ullTotalPageFile = m.total + m.swapTotal;
  lpBuffer->ullAvailPageFile = m.avail + std::min(m.swapFree, m.swapTotal);
  unsigned long long used = std::min(UsedVirtual(), kTotalVirtual);
  lpBuffer->ullTotalVirtual = kTotalVirtual;
  lpBuffer->ullAvailVirtual = kTotalVirtual - used;
  lpBuffer->ullAvailExtendedVirtual = 0;
  return TRUE;
}
PF_BOUNDARY(FALSE)

PF_EXTERN_C PF_API void GlobalMemoryStatus(LPMEMORYSTATUS lpBuffer) try {
  if (!lpBuffer) return;
  MEMORYSTATUSEX ex;
  ex.dwLength = sizeof ex;
  GlobalMemoryStatusEx(&ex);
  auto clamp = [](ULONGLONG v) {
    return static_cast<SIZE_T>(std::min<ULONGLONG>(v, 0xFFFFFFFFULL));
  };
  lpBuffer->dwLength = sizeof(MEMORYSTATUS);
  lpBuffer->dwMemoryLoad = ex.dwMemoryLoad;
  lpBuffer->dwTotalPhys = clamp(ex.ullTotalPhys);
  lpBuffer->dwAvailPhys = clamp(ex.ullAvailPhys);
  lpBuffer->dwTotalPageFile = clamp(ex.ullTotalPageFile);
  lpBuffer->dwAvailPageFile = clamp(ex.ullAvailPageFile);
  lpBuffer->dwTotalVirtual = clamp(ex.ullTotalVirtual);
  lpBuffer->dwAvailVirtual = clamp(ex.ullAvailVirtual);
}
PF_BOUNDARY_VOID

PF_EXTERN_C PF_API HLOCAL LocalAlloc(UINT uFlags, SIZE_T uBytes) {
  return GlobalAlloc(uFlags, uBytes);
}
PF_EXTERN_C PF_API LPVOID LocalLock(HLOCAL hMem) { return GlobalLock(hMem); }
PF_EXTERN_C PF_API BOOL LocalUnlock(HLOCAL hMem) { return GlobalUnlock(hMem); }
PF_EXTERN_C PF_API HLOCAL LocalHandle(LPCVOID pMem) { return GlobalHandle(pMem); }
PF_EXTERN_C PF_API SIZE_T LocalSize(HLOCAL hMem) { return GlobalSize(hMem); }
PF_EXTERN_C PF_API HLOCAL LocalReAlloc(HLOCAL hMem, SIZE_T uBytes, UINT uFlags) try {
  return GlobalReAlloc(hMem, uBytes, uFlags);
}
PF_BOUNDARY(nullptr)
PF_EXTERN_C PF_API HLOCAL LocalFree(HLOCAL hMem) { return GlobalFree(hMem); }
PF_EXTERN_C PF_API UINT LocalFlags(HLOCAL hMem) try {
  UINT f = GlobalFlags(hMem);
  return f == GMEM_INVALID_HANDLE
             ? LMEM_INVALID_HANDLE
             : (f & ~UINT(GMEM_DISCARDABLE)) | ((f & GMEM_DISCARDABLE) ? LMEM_DISCARDABLE : 0);
}
PF_BOUNDARY(0)

PF_EXTERN_C PF_API HANDLE GetProcessHeap(void) { return ProcessHeap(); }

static bool IsProcessHeap(HANDLE h) {
  if (h == ProcessHeap()) return true;
  SetInvalid();
  return false;
}

PF_EXTERN_C PF_API LPVOID HeapAlloc(HANDLE hHeap, DWORD dwFlags, SIZE_T dwBytes) try {
  if (!IsProcessHeap(hHeap)) return nullptr;
  return GlobalAlloc((dwFlags & HEAP_ZERO_MEMORY) ? GMEM_ZEROINIT : 0, dwBytes);
}
PF_BOUNDARY(nullptr)

PF_EXTERN_C PF_API LPVOID HeapReAlloc(HANDLE hHeap, DWORD dwFlags, LPVOID lpMem,
                                      SIZE_T dwBytes) try {
  if (!IsProcessHeap(hHeap)) return nullptr;
  auto& t = State();
  std::lock_guard<std::mutex> g(t.lock);
  auto it = t.byAddress.find(reinterpret_cast<uintptr_t>(lpMem));
  if (!lpMem || it == t.byAddress.end() || it->second->handle) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  Block* b = it->second;
  if (!Resize(t, b, dwBytes, (dwFlags & HEAP_ZERO_MEMORY) != 0,
              !(dwFlags & HEAP_REALLOC_IN_PLACE_ONLY)))
    return nullptr;
  return b->data;
}
PF_BOUNDARY(nullptr)

PF_EXTERN_C PF_API BOOL HeapFree(HANDLE hHeap, DWORD dwFlags, LPVOID lpMem) try {
  if (!IsProcessHeap(hHeap)) return FALSE;
  if (!lpMem) return TRUE;
  auto& t = State();
  std::lock_guard<std::mutex> g(t.lock);
  auto it = t.byAddress.find(reinterpret_cast<uintptr_t>(lpMem));
  if (it == t.byAddress.end() || it->second->handle) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  Destroy(t, it->second);
  return TRUE;
}
PF_BOUNDARY(FALSE)

PF_EXTERN_C PF_API SIZE_T HeapSize(HANDLE hHeap, DWORD dwFlags, LPCVOID lpMem) try {
  if (!IsProcessHeap(hHeap)) return static_cast<SIZE_T>(-1);
  auto& t = State();
  std::lock_guard<std::mutex> g(t.lock);
  auto it = t.byAddress.find(reinterpret_cast<uintptr_t>(lpMem));
  if (it == t.byAddress.end() || it->second->handle) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return static_cast<SIZE_T>(-1);
  }
  return it->second->size;
}
PF_BOUNDARY(-1)
