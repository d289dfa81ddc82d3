// The allocator: zero-filled fixed blocks of global memory with two process-wide counts
// (live blocks and refused operations), updated atomically.
#include "uikit.h"
#include "uikit_testing.h"

#include <atomic>
#include <cstdio>

namespace {

// Goes up with each successful kqAlloc of a non-zero size and down with each successful kqFree.
// Relaxed order is enough, as no other data is published through the count.
std::atomic<int> g_liveBlocks{0};
std::atomic<int> g_failures{0};
std::atomic<UikitAllocFaultHook> g_faultHook{nullptr};

// A non-zero answer from the hook makes the operation fail as if memory had run out. Without a
// hook nothing is refused.
bool HookRefuses(int op, int size) {
  UikitAllocFaultHook hook = g_faultHook.load(std::memory_order_acquire);
  return hook != nullptr && hook(op, size) != 0;
}

}  // namespace

PF_EXTERN_C PF_API int kqAlloc(HWND, int size, LPVOID ppv) {
  void** slot = static_cast<void**>(ppv);
  // Size 0 succeeds with a null pointer and is not counted; kqFree accepts that null. A negative
  // size falls through to the failure branch.
  if (size == 0) {
    *slot = nullptr;
    return 1;
  }
  void* block = nullptr;
  if (size > 0 && !HookRefuses(UIKIT_FAULT_ALLOC, size)) {
    HGLOBAL h = GlobalAlloc(GMEM_ZEROINIT, static_cast<SIZE_T>(size));
    if (h != nullptr) block = GlobalLock(h);
  }
  if (block == nullptr) {
    *slot = nullptr;
    g_failures.fetch_add(1, std::memory_order_relaxed);
    return 0;
  }
  *slot = block;
  g_liveBlocks.fetch_add(1, std::memory_order_relaxed);
  return 1;
}

PF_EXTERN_C PF_API int kqRealloc(HWND hwnd, int size, LPVOID ppv) {
  void** slot = static_cast<void**>(ppv);
  if (size == 0) {
    kqFree(*slot);
    *slot = nullptr;
    return 1;
  }
  // A null slot has no block to resize, so kqAlloc does the work and counts the new block.
  if (*slot == nullptr) return kqAlloc(hwnd, size, ppv);
  void* block = nullptr;
  if (size > 0 && !HookRefuses(UIKIT_FAULT_REALLOC, size)) {
    HGLOBAL h = GlobalHandle(*slot);
    if (h != nullptr) {
      // GMEM_MOVEABLE allows the block to change address when it grows, so copies of the old
      // pointer must not be used after success.
      HGLOBAL moved = GlobalReAlloc(h, static_cast<SIZE_T>(size), GMEM_MOVEABLE | GMEM_ZEROINIT);
      if (moved != nullptr) block = GlobalLock(moved);
    }
  }
  // The slot keeps its old pointer here, unlike in kqAlloc. The live count stays the same on both
  // outcomes.
  if (block == nullptr) {
    g_failures.fetch_add(1, std::memory_order_relaxed);
    return 0;
  }
  *slot = block;
  return 1;
}

PF_EXTERN_C PF_API int kqFree(LPVOID pv) {
  if (pv == nullptr) return 0;
  HGLOBAL h = GlobalHandle(pv);
  if (h != nullptr) GlobalUnlock(h);
  // GlobalFree returns null on success. An address without a handle stands in as its own non-null
  // refusal, so both cases end as a failure with result 1.
  HGLOBAL refused = h != nullptr ? GlobalFree(h) : reinterpret_cast<HGLOBAL>(pv);
  if (refused != nullptr) {
    g_failures.fetch_add(1, std::memory_order_relaxed);
    return 1;
  }
  g_liveBlocks.fetch_sub(1, std::memory_order_relaxed);
  return 0;
}

PF_EXTERN_C PF_API int kqGetMemoryHandleCount(void) {
  return g_liveBlocks.load(std::memory_order_relaxed);
}

PF_EXTERN_C PF_API int kqWriteMemoryHandleCount(void) {
  SYSTEMTIME local;
  GetLocalTime(&local);
  // Each call replaces the previous report. Binary mode keeps the written \r\n as it is.
  std::FILE* f = std::fopen("DEBUG_MEMORYHANDLE.TXT", "wb+");
  if (f == nullptr) return 0;
  std::fprintf(f, "%04d/%02d/%02d ", local.wYear, local.wMonth, local.wDay);
  std::fprintf(f, "%02d:%02d:%02d, \r\n", local.wHour, local.wMinute, local.wSecond);
  std::fprintf(f, "メモリーハンドル数＝%d\r\n", g_liveBlocks.load(std::memory_order_relaxed));
  std::fprintf(f, "エラー数＝%d\r\n", g_failures.load(std::memory_order_relaxed));
  std::fclose(f);
  return 0;
}

PF_EXTERN_C PF_API void UIKIT_SetAllocFaultHook(UikitAllocFaultHook hook) {
  // Release pairs with the acquire load in HookRefuses, so what the setter wrote beforehand is
  // visible to a thread that calls the hook. Null removes it.
  g_faultHook.store(hook, std::memory_order_release);
}

PF_EXTERN_C PF_API int UIKIT_GetFailureCount(void) {
  return g_failures.load(std::memory_order_relaxed);
}
