// Global, local and heap memory.
#include <gtest/gtest.h>
#if defined(SUITE_ASAN)
#include <sanitizer/asan_interface.h>
#endif

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "kernel/small_pools.h"
#include "windows.h"

namespace memory_test {  // one unity batch may hold several test files

namespace {

bool Aligned16(const void* p) { return (reinterpret_cast<uintptr_t>(p) & 15) == 0; }

TEST(Memory, FixedBlockIsItsOwnAddress) {
  HGLOBAL h = GlobalAlloc(GMEM_FIXED, 100);
  ASSERT_NE(h, nullptr);
  EXPECT_TRUE(Aligned16(h));
  EXPECT_EQ(GlobalLock(h), h);
  EXPECT_EQ(GlobalHandle(h), h);
  EXPECT_EQ(GlobalSize(h), 100u);
  EXPECT_EQ(GlobalFlags(h), 0u);  // a fixed block has no lock count
  SetLastError(1234);
  EXPECT_FALSE(GlobalUnlock(h));
  EXPECT_EQ(GetLastError(), (DWORD)NO_ERROR);
  memset(h, 0xAB, 100);
  EXPECT_EQ(GlobalFree(h), nullptr);
}

TEST(Memory, MoveableBlockHasAnOpaqueHandleAndALockCount) {
  HGLOBAL h = GlobalAlloc(GHND, 40);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(GlobalFlags(h) & GMEM_LOCKCOUNT, 0u);
  auto* p = static_cast<unsigned char*>(GlobalLock(h));
  ASSERT_NE(p, nullptr);
  EXPECT_NE(static_cast<void*>(p), h);
  EXPECT_TRUE(Aligned16(p));
  for (int i = 0; i < 40; ++i) EXPECT_EQ(p[i], 0) << i;  // GHND zeroes
  EXPECT_EQ(GlobalLock(h), p);
  EXPECT_EQ(GlobalFlags(h) & GMEM_LOCKCOUNT, 2u);
  EXPECT_EQ(GlobalHandle(p), h);  // from the locked address back to the handle
  EXPECT_EQ(GlobalHandle(h), h);
  EXPECT_EQ(GlobalSize(h), 40u);
  EXPECT_TRUE(GlobalUnlock(h));  // still locked once
  SetLastError(1234);
  EXPECT_FALSE(GlobalUnlock(h));
  EXPECT_EQ(GetLastError(), (DWORD)NO_ERROR);
  EXPECT_FALSE(GlobalUnlock(h));  // not locked any more
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_NOT_LOCKED);
  EXPECT_EQ(GlobalFree(h), nullptr);
}

TEST(Memory, ZeroInitInEveryForm) {
  for (UINT flags : {UINT(GPTR), UINT(GHND), UINT(LPTR), UINT(LHND)}) {
    HGLOBAL h = GlobalAlloc(flags, 333);
    ASSERT_NE(h, nullptr) << flags;
    auto* p = static_cast<unsigned char*>(GlobalLock(h));
    std::vector<unsigned char> zero(333, 0);
    EXPECT_EQ(memcmp(p, zero.data(), 333), 0) << flags;
    GlobalUnlock(h);
    EXPECT_EQ(GlobalFree(h), nullptr);
  }
}

TEST(Memory, ZeroByteBlocks) {
  HGLOBAL fixed = GlobalAlloc(GMEM_FIXED, 0);
  ASSERT_NE(fixed, nullptr);
  EXPECT_EQ(GlobalSize(fixed), 0u);
  EXPECT_EQ(GlobalLock(fixed), fixed);
  EXPECT_EQ(GlobalFree(fixed), nullptr);

  // A moveable block of no bytes is created discarded; a resize brings it to life.
  HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, 0);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(GlobalSize(h), 0u);
  EXPECT_EQ(GlobalLock(h), nullptr);
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_DISCARDED);
  EXPECT_TRUE(GlobalFlags(h) & GMEM_DISCARDED);
  EXPECT_EQ(GlobalReAlloc(h, 8, GMEM_MOVEABLE | GMEM_ZEROINIT), h);
  EXPECT_EQ(GlobalSize(h), 8u);
  auto* p = static_cast<unsigned char*>(GlobalLock(h));
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p[7], 0);
  GlobalUnlock(h);
  // ...and GlobalDiscard takes the memory again, keeping the handle.
  EXPECT_EQ(GlobalDiscard(h), h);
  EXPECT_TRUE(GlobalFlags(h) & GMEM_DISCARDED);
  EXPECT_EQ(GlobalSize(h), 0u);
  EXPECT_EQ(GlobalFree(h), nullptr);
}

TEST(Memory, ReAllocKeepsContentsAndZeroesTheGrowth) {
  HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, 10);
  auto* p = static_cast<unsigned char*>(GlobalLock(h));
  for (int i = 0; i < 10; ++i) p[i] = static_cast<unsigned char>(i + 1);
  GlobalUnlock(h);
  // The case the suite's growing buffers use: moveable and zero-init, may move.
  HGLOBAL h2 = GlobalReAlloc(h, 100000, GMEM_MOVEABLE | GMEM_ZEROINIT);
  ASSERT_EQ(h2, h);  // a moveable block keeps its handle
  EXPECT_EQ(GlobalSize(h), 100000u);
  p = static_cast<unsigned char*>(GlobalLock(h));
  for (int i = 0; i < 10; ++i) EXPECT_EQ(p[i], i + 1);
  for (int i = 10; i < 100000; ++i) ASSERT_EQ(p[i], 0) << i;
  GlobalUnlock(h);
  // Shrinking keeps the head.
  ASSERT_EQ(GlobalReAlloc(h, 3, 0), h);
  EXPECT_EQ(GlobalSize(h), 3u);
  p = static_cast<unsigned char*>(GlobalLock(h));
  EXPECT_EQ(p[0], 1);
  EXPECT_EQ(p[2], 3);
  GlobalUnlock(h);
  EXPECT_EQ(GlobalFree(h), nullptr);
}

// A block grown in small steps, as a growing memory file grows it (4096 bytes at a time,
// moveable and zero-init), moves O(log n) times, not once a step; its size is always exactly
// what was asked, every byte that becomes visible reads as zero (also bytes that were
// visible once, shrunk away and grown back), and the bytes past the size are out of bounds
// for AddressSanitizer. Both a moveable handle and a fixed block allowed to move.
TEST(Memory, SmallStepGrowthMovesRarelyAndShowsOnlyZeros) {
  for (UINT kind : {UINT(GMEM_MOVEABLE), UINT(GMEM_FIXED)}) {
    SCOPED_TRACE(kind);
    HGLOBAL h = GlobalAlloc(kind, 100);
    auto* p = static_cast<unsigned char*>(GlobalLock(h));
    memset(p, 0xAB, 100);
    GlobalUnlock(h);
    int moves = 0;
    void* last = nullptr;
    size_t size = 100;
    for (int step = 0; step < 2048; ++step) {
      const size_t grown = size + 4096;
      h = GlobalReAlloc(h, grown, GMEM_MOVEABLE | GMEM_ZEROINIT);
      ASSERT_NE(h, nullptr);
      ASSERT_EQ(GlobalSize(h), grown);
      p = static_cast<unsigned char*>(GlobalLock(h));
      moves += p != last;
      last = p;
      for (size_t i = size; i < grown; i += 61) ASSERT_EQ(p[i], 0) << i;
      ASSERT_EQ(p[grown - 1], 0);
      memset(p + size, 0xCD, grown - size);  // dirty the new bytes for the regrowth below
      GlobalUnlock(h);
      size = grown;
    }
    EXPECT_LE(moves, 40);  // to 8 MiB in 4 KiB steps
    p = static_cast<unsigned char*>(GlobalLock(h));
    EXPECT_EQ(p[99], 0xAB);
#if defined(SUITE_ASAN)
    EXPECT_TRUE(__asan_address_is_poisoned(p + size));
#endif
    GlobalUnlock(h);
    // Shrunk, then grown back within the reserve: the bytes shown again are zero.
    ASSERT_NE(GlobalReAlloc(h, 50, GMEM_MOVEABLE), nullptr);
    EXPECT_EQ(GlobalSize(h), 50u);
    p = static_cast<unsigned char*>(GlobalLock(h));
#if defined(SUITE_ASAN)
    EXPECT_TRUE(__asan_address_is_poisoned(p + 50));
#endif
    GlobalUnlock(h);
    h = GlobalReAlloc(h, size, GMEM_MOVEABLE | GMEM_ZEROINIT);
    ASSERT_NE(h, nullptr);
    p = static_cast<unsigned char*>(GlobalLock(h));
    EXPECT_EQ(p[49], 0xAB);
    for (size_t i = 50; i < size; ++i) ASSERT_EQ(p[i], 0) << i;
    GlobalUnlock(h);
    EXPECT_EQ(GlobalFree(h), nullptr);
  }
}

// The flags /proc/self/smaps gives the mapping that holds p ("" when none does).
std::string MappingFlags(const void* p) {
  std::ifstream smaps("/proc/self/smaps");
  const auto at = reinterpret_cast<uintptr_t>(p);
  bool inside = false;
  for (std::string line; std::getline(smaps, line);) {
    unsigned long long from = 0, to = 0;
    if (std::sscanf(line.c_str(), "%llx-%llx ", &from, &to) == 2) {
      inside = at >= from && at < to;
      continue;
    }
    if (inside && line.rfind("VmFlags:", 0) == 0) return line;
  }
  return "";
}

// Large blocks (pictures) are mappings of their own marked for huge pages. Whatever memory
// they reuse, GMEM_ZEROINIT and HEAP_ZERO_MEMORY give zeros, growth keeps the contents and
// shows zeros, and a block that may not move either grows where it is or stays as it was.
TEST(Memory, LargeBlocksAreHugePageMappingsAndKeepTheZeroRules) {
  const size_t big = (size_t(6) << 20) + 5;
  const bool thp = std::ifstream("/sys/kernel/mm/transparent_hugepage/enabled").good();
  for (int round = 0; round < 3; ++round) {  // later rounds may meet the memory freed before
    SCOPED_TRACE(round);
    auto* dirty = static_cast<unsigned char*>(GlobalAlloc(GMEM_FIXED, big));
    ASSERT_NE(dirty, nullptr);
    EXPECT_TRUE(Aligned16(dirty));
    if (thp) {
      EXPECT_NE(MappingFlags(dirty).find(" hg"), std::string::npos) << MappingFlags(dirty);
    }
    memset(dirty, 0xEE, big);
    EXPECT_EQ(GlobalSize(dirty), big);
#if defined(SUITE_ASAN)
    EXPECT_TRUE(__asan_address_is_poisoned(dirty + big));
#endif
    EXPECT_EQ(GlobalFree(dirty), nullptr);

    struct Case {
      const char* what;
      unsigned char* block;
    };
    const Case zeroed[] = {
        {"GlobalAlloc GPTR", static_cast<unsigned char*>(GlobalAlloc(GPTR, big))},
        {"HeapAlloc HEAP_ZERO_MEMORY",
         static_cast<unsigned char*>(HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, big))},
    };
    for (const Case& c : zeroed) {
      SCOPED_TRACE(c.what);
      ASSERT_NE(c.block, nullptr);
      for (size_t i = 0; i < big; i += 4093) ASSERT_EQ(c.block[i], 0) << i;
      ASSERT_EQ(c.block[big - 1], 0);
      memset(c.block, 0x11, big);
    }
    EXPECT_EQ(GlobalFree(zeroed[0].block), nullptr);
    EXPECT_TRUE(HeapFree(GetProcessHeap(), 0, zeroed[1].block));
  }

  // A fixed block without GMEM_MOVEABLE grows in place or not at all.
  HGLOBAL h = GlobalAlloc(GMEM_FIXED, big);
  ASSERT_NE(h, nullptr);
  auto* p = static_cast<unsigned char*>(h);
  memset(p, 0x5A, big);
  HGLOBAL same = GlobalReAlloc(h, 3 * big, GMEM_ZEROINIT);
  if (same == nullptr) {
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_NOT_ENOUGH_MEMORY);
    EXPECT_EQ(GlobalSize(h), big);
  } else {
    EXPECT_EQ(same, h);
    EXPECT_EQ(GlobalSize(h), 3 * big);
    for (size_t i = big; i < 3 * big; i += 4093) ASSERT_EQ(p[i], 0) << i;
    ASSERT_NE(GlobalReAlloc(h, big, 0), nullptr);  // back to the first size, in place
  }
  EXPECT_EQ(p[big - 1], 0x5A);
  // Allowed to move: contents kept, growth zero, also for bytes shown, hidden and shown again.
  ASSERT_NE(GlobalReAlloc(h, 100, 0), nullptr);
  HGLOBAL moved = GlobalReAlloc(h, 5 * big, GMEM_MOVEABLE | GMEM_ZEROINIT);
  ASSERT_NE(moved, nullptr);
  p = static_cast<unsigned char*>(moved);
  EXPECT_EQ(p[99], 0x5A);
  for (size_t i = 100; i < 5 * big; i += 4093) ASSERT_EQ(p[i], 0) << i;
  ASSERT_EQ(p[5 * big - 1], 0);
  if (thp) {
    EXPECT_NE(MappingFlags(p).find(" hg"), std::string::npos);
  }
#if defined(SUITE_ASAN)
  EXPECT_TRUE(__asan_address_is_poisoned(p + 5 * big));
#endif
  EXPECT_EQ(GlobalFree(moved), nullptr);
}

// A table of many small blocks (a CSV table has one per cell): more records than one chunk of
// the table's own record memory holds, each block intact, freed, and made again from the
// records given back.
TEST(Memory, ManySmallBlocksStayIntact) {
  for (int round = 0; round < 2; ++round) {
    std::vector<HGLOBAL> blocks;
    for (int i = 0; i < 150000; ++i) {
      HGLOBAL h = GlobalAlloc(i % 3 == 0 ? GHND : GPTR, 16 + i % 5);
      ASSERT_NE(h, nullptr) << i;
      auto* p = static_cast<int*>(GlobalLock(h));
      ASSERT_EQ(p[0], 0);
      p[0] = i;
      blocks.push_back(h);
    }
    for (int i = 0; i < 150000; ++i) {
      ASSERT_EQ(GlobalSize(blocks[i]), SIZE_T(16 + i % 5)) << i;
      ASSERT_EQ(*static_cast<int*>(GlobalLock(blocks[i])), i) << i;
    }
    for (HGLOBAL h : blocks) ASSERT_EQ(GlobalFree(h), nullptr);
  }
}

// Blocks of every small size, filled, freed in an interleaved order and made again: a block
// made again with zero-init holds only zeros wherever its memory was before, and a block grown
// or shrunk across the small sizes keeps its bytes.
TEST(Memory, SmallBlocksComeBackZeroedAndKeepTheirBytesWhenResized) {
  std::vector<HGLOBAL> blocks;
  for (SIZE_T size = 1; size <= 1100; size += 7) {
    HGLOBAL h = GlobalAlloc(GMEM_FIXED, size);
    ASSERT_NE(h, nullptr) << size;
    memset(h, 0xA5, size);
    blocks.push_back(h);
  }
  for (size_t i = 0; i < blocks.size(); i += 2) ASSERT_EQ(GlobalFree(blocks[i]), nullptr);
  for (size_t i = 1; i < blocks.size(); i += 2) ASSERT_EQ(GlobalFree(blocks[i]), nullptr);
  for (SIZE_T size = 1; size <= 1100; size += 7) {
    for (UINT flags : {UINT(GPTR), UINT(GHND)}) {
      HGLOBAL h = GlobalAlloc(flags, size);
      ASSERT_NE(h, nullptr) << size;
      auto* p = static_cast<unsigned char*>(GlobalLock(h));
      for (SIZE_T k = 0; k < size; ++k) ASSERT_EQ(p[k], 0) << size << " " << k;
      GlobalUnlock(h);
      EXPECT_EQ(GlobalFree(h), nullptr);
    }
  }
  struct Case {
    SIZE_T from, to;
  } const cases[] = {{24, 40},    {100, 1000}, {1000, 1030}, {1030, 3000},
                     {3000, 200}, {900, 16},   {16, 5000},   {500, 2 << 20}};
  for (const Case& c : cases) {
    HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, c.from);
    ASSERT_NE(h, nullptr) << c.from;
    auto* p = static_cast<unsigned char*>(GlobalLock(h));
    for (SIZE_T k = 0; k < c.from; ++k) p[k] = static_cast<unsigned char>(k * 7 + 1);
    GlobalUnlock(h);
    HGLOBAL moved = GlobalReAlloc(h, c.to, GMEM_MOVEABLE | GMEM_ZEROINIT);
    ASSERT_NE(moved, nullptr) << c.from << " -> " << c.to;
    EXPECT_EQ(GlobalSize(moved), c.to);
    p = static_cast<unsigned char*>(GlobalLock(moved));
    for (SIZE_T k = 0; k < c.to; ++k)
      ASSERT_EQ(p[k], k < c.from ? static_cast<unsigned char>(k * 7 + 1) : 0)
          << c.from << " -> " << c.to << " at " << k;
    GlobalUnlock(moved);
    EXPECT_EQ(GlobalFree(moved), nullptr);
  }
}

// The small blocks' pools by themselves (the allocator leaves them out under the sanitizers,
// this test's code is built without them): chunks carved in turn, a freed block handed out
// again only for its own capacity, the rest of a chunk kept for the sizes it still holds.
namespace smallpools {
constexpr size_t kChunk = 4096;
std::vector<std::vector<unsigned char>> chunks;
bool refuse = false;
unsigned char* Map(size_t bytes) {
  if (refuse) return nullptr;
  chunks.emplace_back(bytes + 16);
  auto* p = chunks.back().data();
  return p + (16 - reinterpret_cast<uintptr_t>(p) % 16) % 16;
}
}  // namespace smallpools

TEST(Memory, SmallPoolsCarveChunksAndReuseBlocksOfTheirCapacity) {
  using namespace smallpools;
  chunks.clear();
  chunks.reserve(16);  // the chunks stay where they are
  refuse = false;
  pf::kernel::SmallPools<256, kChunk> pools(Map);
  bool fresh = false;
  std::vector<unsigned char*> taken;
  for (int i = 0; i < 16; ++i) {  // 3,840 bytes of the first chunk
    taken.push_back(pools.Take(240, &fresh));
    ASSERT_NE(taken.back(), nullptr);
    EXPECT_TRUE(fresh);
    memset(taken.back(), i + 1, 240);
  }
  ASSERT_EQ(chunks.size(), 1u);
  for (int i = 1; i < 16; ++i) EXPECT_EQ(taken[i], taken[i - 1] + 240);  // carved in turn
  unsigned char* const tail = pools.Take(64, &fresh);                    // 64 of the 256 bytes left
  EXPECT_EQ(tail, taken[15] + 240);
  EXPECT_TRUE(fresh);

  pools.Give(taken[3], 240);
  unsigned char* const other = pools.Take(224, &fresh);  // 192 bytes left: a second chunk
  EXPECT_NE(other, taken[3]);                            // another capacity does not take it
  EXPECT_TRUE(fresh);
  ASSERT_EQ(chunks.size(), 2u);
  EXPECT_EQ(pools.Take(240, &fresh), taken[3]);  // its own capacity does, not fresh
  EXPECT_FALSE(fresh);
  EXPECT_EQ(pools.Take(192, &fresh), tail + 64);  // the first chunk's rest waited for its size
  EXPECT_FALSE(fresh);
  EXPECT_EQ(pools.Take(240, &fresh), other + 224);
  EXPECT_TRUE(fresh);
  for (int i = 0; i < 16; ++i) {  // the others kept their bytes
    if (i == 3) continue;
    for (int k = 0; k < 240; ++k) ASSERT_EQ(taken[i][k], i + 1) << i << " " << k;
  }

  // No chunk to be had: null once the second chunk's room is gone; what is left still serves.
  refuse = true;
  int more = 0;
  while (pools.Take(240, &fresh) != nullptr) ++more;
  EXPECT_EQ(more, (4096 - 224 - 240) / 240);
  EXPECT_NE(pools.Take(32, &fresh), nullptr);
  EXPECT_EQ(chunks.size(), 2u);
}

TEST(Memory, BlocksFreedOutOfOrderLeaveTheOthersFound) {
  // Small blocks and large ones (mappings on 2 MiB boundaries) mixed, a third of them freed
  // from the back, then as many made again: every live block keeps its size and contents, and
  // the freed ones are unknown.
  struct Live {
    HGLOBAL h;
    SIZE_T size;
    int mark;
  };
  std::vector<Live> live, freed;
  auto make = [&](int i) {
    const SIZE_T size = i % 2500 == 0 ? (SIZE_T(2) << 20) + 16 * (i % 7) : 16 + i % 37;
    HGLOBAL h = GlobalAlloc(i % 4 == 0 ? GHND : GPTR, size);
    ASSERT_NE(h, nullptr) << i;
    *static_cast<int*>(GlobalLock(h)) = i;
    live.push_back({h, size, i});
  };
  for (int i = 0; i < 60000; ++i) make(i);
  std::vector<Live> kept;
  for (size_t k = live.size(); k-- > 0;) {
    if (k % 3 == 1) {
      ASSERT_EQ(GlobalFree(live[k].h), nullptr) << k;
      if (live[k].mark % 4 != 0) freed.push_back(live[k]);  // fixed: the address was the handle
    } else {
      kept.push_back(live[k]);
    }
  }
  live = kept;
  for (const Live& f : freed) ASSERT_EQ(GlobalSize(f.h), 0u) << f.mark;
  for (int i = 60000; i < 80000; ++i) make(i);
  for (const Live& b : live) {
    ASSERT_EQ(GlobalSize(b.h), b.size) << b.mark;
    void* p = GlobalLock(b.h);
    ASSERT_NE(p, nullptr) << b.mark;
    ASSERT_EQ(*static_cast<int*>(p), b.mark);
    ASSERT_EQ(GlobalHandle(p), b.h) << b.mark;
  }
  for (const Live& b : live) ASSERT_EQ(GlobalFree(b.h), nullptr) << b.mark;
}

TEST(Memory, LockedMoveableBlockMovesOnlyWhenAllowed) {
  HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, 16);
  void* p = GlobalLock(h);
  memset(p, 7, 16);
  EXPECT_EQ(GlobalReAlloc(h, 1 << 20, 0), nullptr);  // locked: in place only
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_NOT_ENOUGH_MEMORY);
  EXPECT_EQ(GlobalSize(h), 16u);
  ASSERT_EQ(GlobalReAlloc(h, 1 << 20, GMEM_MOVEABLE), h);
  auto* q = static_cast<unsigned char*>(GlobalLock(h));
  EXPECT_EQ(q[15], 7);
  EXPECT_EQ(GlobalFlags(h) & GMEM_LOCKCOUNT, 2u);  // the lock count survives the move
  EXPECT_EQ(GlobalFree(h), nullptr);
}

TEST(Memory, FixedBlockMovesOnlyWithMoveableFlag) {
  HGLOBAL h = GlobalAlloc(GMEM_FIXED, 20);
  memset(h, 5, 20);
  // Within the block's capacity it grows in place and keeps its address.
  EXPECT_EQ(GlobalReAlloc(h, 32, GMEM_ZEROINIT), h);
  EXPECT_EQ(static_cast<unsigned char*>(h)[19], 5);
  EXPECT_EQ(static_cast<unsigned char*>(h)[31], 0);
  EXPECT_EQ(GlobalReAlloc(h, 4096, 0), nullptr);
  EXPECT_EQ(GlobalSize(h), 32u);
  HGLOBAL moved = GlobalReAlloc(h, 4096, GMEM_MOVEABLE);
  ASSERT_NE(moved, nullptr);
  EXPECT_EQ(GlobalHandle(moved), moved);  // still a fixed block: handle = address
  EXPECT_EQ(static_cast<unsigned char*>(moved)[0], 5);
  EXPECT_EQ(GlobalSize(moved), 4096u);
  if (moved != h) {
    EXPECT_EQ(GlobalSize(h), 0u);  // the old address is no block any more
  }
  EXPECT_EQ(GlobalFree(moved), nullptr);
}

TEST(Memory, ModifyTurnsAFixedBlockMoveable) {
  HGLOBAL fixed = GlobalAlloc(GMEM_FIXED, 24);
  HGLOBAL h = GlobalReAlloc(fixed, 0, GMEM_MODIFY | GMEM_MOVEABLE);
  ASSERT_NE(h, nullptr);
  EXPECT_NE(h, fixed);
  EXPECT_EQ(GlobalLock(h), fixed);  // same memory, now behind a handle
  EXPECT_EQ(GlobalHandle(fixed), h);
  EXPECT_EQ(GlobalSize(h), 24u);
  EXPECT_EQ(GlobalFree(h), nullptr);
}

TEST(Memory, StaleAndForeignHandlesAreRefused) {
  HGLOBAL h = GlobalAlloc(GHND, 8);
  ASSERT_EQ(GlobalFree(h), nullptr);
  HGLOBAL f = GlobalAlloc(GPTR, 8);
  ASSERT_EQ(GlobalFree(f), nullptr);
  int onStack = 0;
  for (HGLOBAL bad : {h, f, static_cast<HGLOBAL>(&onStack)}) {
    SetLastError(0);
    EXPECT_EQ(GlobalLock(bad), nullptr);
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_HANDLE);
    EXPECT_EQ(GlobalSize(bad), 0u);
    EXPECT_EQ(GlobalFlags(bad), (UINT)GMEM_INVALID_HANDLE);
    EXPECT_EQ(GlobalReAlloc(bad, 16, GMEM_MOVEABLE), nullptr);
    EXPECT_EQ(GlobalFree(bad), bad);  // failure returns the handle
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_HANDLE);
    EXPECT_EQ(GlobalHandle(bad), nullptr);
  }
  EXPECT_EQ(GlobalFree(nullptr), nullptr);
  // A handle value is never handed out again.
  HGLOBAL again = GlobalAlloc(GHND, 8);
  EXPECT_NE(again, h);
  GlobalFree(again);
}

TEST(Memory, HugeRequestsFailCleanly) {
  SetLastError(0);
  EXPECT_EQ(GlobalAlloc(GMEM_MOVEABLE, static_cast<SIZE_T>(-1)), nullptr);
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_NOT_ENOUGH_MEMORY);
  EXPECT_EQ(GlobalAlloc(GMEM_FIXED, static_cast<SIZE_T>(-16)), nullptr);
  HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, 4);
  EXPECT_EQ(GlobalReAlloc(h, static_cast<SIZE_T>(-1), GMEM_MOVEABLE), nullptr);
  EXPECT_EQ(GlobalSize(h), 4u);
  GlobalFree(h);
}

TEST(Memory, LocalFamilySharesTheRules) {
  HLOCAL h = LocalAlloc(LHND, 12);
  auto* p = static_cast<char*>(LocalLock(h));
  ASSERT_NE(p, nullptr);
  strcpy(p, "abc");
  EXPECT_EQ(LocalHandle(p), h);
  EXPECT_EQ(LocalFlags(h) & LMEM_LOCKCOUNT, 1u);
  LocalUnlock(h);
  ASSERT_EQ(LocalReAlloc(h, 4000, LMEM_MOVEABLE), h);
  EXPECT_EQ(LocalSize(h), 4000u);
  EXPECT_STREQ(static_cast<char*>(LocalLock(h)), "abc");
  LocalUnlock(h);
  EXPECT_EQ(LocalFree(h), nullptr);
  EXPECT_EQ(LocalFree(h), h);
  EXPECT_EQ(LocalFlags(h), (UINT)LMEM_INVALID_HANDLE);
}

TEST(Memory, ProcessHeap) {
  HANDLE heap = GetProcessHeap();
  ASSERT_NE(heap, nullptr);
  EXPECT_EQ(GetProcessHeap(), heap);
  auto* p = static_cast<unsigned char*>(HeapAlloc(heap, HEAP_ZERO_MEMORY, 50));
  ASSERT_NE(p, nullptr);
  EXPECT_TRUE(Aligned16(p));
  EXPECT_EQ(p[49], 0);
  EXPECT_EQ(HeapSize(heap, 0, p), 50u);
  p[0] = 9;
  EXPECT_EQ(HeapReAlloc(heap, HEAP_REALLOC_IN_PLACE_ONLY, p, 1 << 16), nullptr);
  auto* q = static_cast<unsigned char*>(HeapReAlloc(heap, HEAP_ZERO_MEMORY, p, 1 << 16));
  ASSERT_NE(q, nullptr);
  EXPECT_EQ(q[0], 9);
  EXPECT_EQ(q[(1 << 16) - 1], 0);
  EXPECT_TRUE(HeapFree(heap, 0, q));
  EXPECT_FALSE(HeapFree(heap, 0, q));
  EXPECT_EQ(HeapSize(heap, 0, q), static_cast<SIZE_T>(-1));
  EXPECT_TRUE(HeapFree(heap, 0, nullptr));
  EXPECT_EQ(HeapAlloc(reinterpret_cast<HANDLE>(0x1234), 0, 8), nullptr);
}

TEST(Memory, MemoryMacros) {
  char a[8] = "abcdefg", b[8];
  CopyMemory(b, a, 8);
  EXPECT_STREQ(b, "abcdefg");
  MoveMemory(a + 1, a, 6);
  EXPECT_STREQ(a, "aabcdef");
  FillMemory(a, 3, 'x');
  EXPECT_STREQ(a, "xxxcdef");
  ZeroMemory(a, 8);
  EXPECT_EQ(a[7], 0);
}

TEST(Memory, StatusNumbersArePlausible) {
  MEMORYSTATUSEX ex;
  ex.dwLength = sizeof ex;
  ASSERT_TRUE(GlobalMemoryStatusEx(&ex));
  EXPECT_GT(ex.ullTotalPhys, 16ull << 20);
  EXPECT_LE(ex.ullAvailPhys, ex.ullTotalPhys);
  EXPECT_GE(ex.ullTotalPageFile, ex.ullTotalPhys);
  EXPECT_LE(ex.dwMemoryLoad, 100u);
  EXPECT_LE(ex.ullAvailVirtual, ex.ullTotalVirtual);
  ex.dwLength = 12;
  EXPECT_FALSE(GlobalMemoryStatusEx(&ex));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_PARAMETER);

  MEMORYSTATUS ms;
  GlobalMemoryStatus(&ms);
  EXPECT_EQ(ms.dwLength, sizeof ms);
  EXPECT_GT(ms.dwTotalPhys, 0u);
  EXPECT_LE(ms.dwTotalPhys, 0xFFFFFFFFu);
  EXPECT_LE(ms.dwAvailPhys, ms.dwTotalPhys);
  EXPECT_LE(ms.dwTotalVirtual, 0xFFFFFFFFu);
}

TEST(Memory, ThreadsAllocateAndFreeConcurrently) {
  std::vector<std::thread> threads;
  std::vector<int> failures(4, 0);
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([t, &failures] {
      for (int i = 0; i < 2000; ++i) {
        HGLOBAL h = GlobalAlloc((i & 1) ? GHND : GPTR, static_cast<SIZE_T>(i % 97));
        auto* p = static_cast<unsigned char*>(GlobalLock(h));
        if (i % 97 && !p) ++failures[t];
        if (p && i % 97) p[0] = static_cast<unsigned char>(t);
        GlobalUnlock(h);
        if (GlobalFree(h) != nullptr) ++failures[t];
      }
    });
  }
  for (auto& th : threads) th.join();
  for (int f : failures) EXPECT_EQ(f, 0);
}

}  // namespace

}  // namespace memory_test
