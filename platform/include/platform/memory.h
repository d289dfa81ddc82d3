// Global and local memory, the process heap and the memory-block macros.
//
// Every block is 16-byte aligned and recorded in a side table of the layer, so sizes, flags
// and lock counts are known and a stale handle or pointer is detected (never dereferenced).
// A fixed block's handle is its address; a moveable block's handle is an opaque value that
// is never an address of any block and is never reused within the process. The Local*
// family shares the blocks and rules of the Global* family (the platform's LMEM_* flags
// have the same values as the GMEM_* flags used here). All functions are thread-safe.
#pragma once

#include <string.h>

#include "platform/types.h"

#define GMEM_FIXED 0x0000
#define GMEM_MOVEABLE 0x0002
#define GMEM_NOCOMPACT 0x0010
#define GMEM_NODISCARD 0x0020
#define GMEM_ZEROINIT 0x0040
#define GMEM_MODIFY 0x0080
#define GMEM_DISCARDABLE 0x0100
#define GMEM_NOT_BANKED 0x1000
#define GMEM_SHARE 0x2000
#define GMEM_DDESHARE 0x2000
#define GMEM_NOTIFY 0x4000
#define GMEM_LOWER GMEM_NOT_BANKED
#define GMEM_VALID_FLAGS 0x7F72
#define GMEM_INVALID_HANDLE 0x8000
#define GMEM_DISCARDED 0x4000
#define GMEM_LOCKCOUNT 0x00FF
#define GHND (GMEM_MOVEABLE | GMEM_ZEROINIT)
#define GPTR (GMEM_FIXED | GMEM_ZEROINIT)

#define LMEM_FIXED 0x0000
#define LMEM_MOVEABLE 0x0002
#define LMEM_NOCOMPACT 0x0010
#define LMEM_NODISCARD 0x0020
#define LMEM_ZEROINIT 0x0040
#define LMEM_MODIFY 0x0080
#define LMEM_DISCARDABLE 0x0F00
#define LMEM_VALID_FLAGS 0x0F72
#define LMEM_INVALID_HANDLE 0x8000
#define LMEM_DISCARDED 0x4000
#define LMEM_LOCKCOUNT 0x00FF
#define LHND (LMEM_MOVEABLE | LMEM_ZEROINIT)
#define LPTR (LMEM_FIXED | LMEM_ZEROINIT)
#define NONZEROLHND LMEM_MOVEABLE
#define NONZEROLPTR LMEM_FIXED

#define HEAP_NO_SERIALIZE 0x00000001
#define HEAP_GENERATE_EXCEPTIONS 0x00000004
#define HEAP_ZERO_MEMORY 0x00000008
#define HEAP_REALLOC_IN_PLACE_ONLY 0x00000010

#define ERROR_DISCARDED 157L
#define ERROR_NOT_LOCKED 158L

#define GlobalDiscard(h) GlobalReAlloc((h), 0, GMEM_MOVEABLE)
#define LocalDiscard(h) LocalReAlloc((h), 0, LMEM_MOVEABLE)

#define CopyMemory(dst, src, len) memcpy((dst), (src), (len))
#define MoveMemory(dst, src, len) memmove((dst), (src), (len))
#define FillMemory(dst, len, fill) memset((dst), (BYTE)(fill), (len))
#define ZeroMemory(dst, len) memset((dst), 0, (len))
#define RtlCopyMemory CopyMemory
#define RtlMoveMemory MoveMemory
#define RtlFillMemory FillMemory
#define RtlZeroMemory ZeroMemory

// Sizes are those of the 64-bit platform: MEMORYSTATUS 56 bytes, MEMORYSTATUSEX 64.
typedef struct _MEMORYSTATUS {
  DWORD dwLength;
  DWORD dwMemoryLoad;
  SIZE_T dwTotalPhys;
  SIZE_T dwAvailPhys;
  SIZE_T dwTotalPageFile;
  SIZE_T dwAvailPageFile;
  SIZE_T dwTotalVirtual;
  SIZE_T dwAvailVirtual;
} MEMORYSTATUS, *LPMEMORYSTATUS;

typedef struct _MEMORYSTATUSEX {
  DWORD dwLength;
  DWORD dwMemoryLoad;
  ULONGLONG ullTotalPhys;
  ULONGLONG ullAvailPhys;
  ULONGLONG ullTotalPageFile;
  ULONGLONG ullAvailPageFile;
  ULONGLONG ullTotalVirtual;
  ULONGLONG ullAvailVirtual;
  ULONGLONG ullAvailExtendedVirtual;
} MEMORYSTATUSEX, *LPMEMORYSTATUSEX;

#ifdef __cplusplus
static_assert(sizeof(MEMORYSTATUS) == 56, "MEMORYSTATUS is 56 bytes on a 64-bit build");
static_assert(sizeof(MEMORYSTATUSEX) == 64, "MEMORYSTATUSEX is 64 bytes");
#endif

PF_BEGIN_DECLS
// A fixed block (the handle is the 16-byte aligned address) or, with GMEM_MOVEABLE, an opaque
// handle to lock; GMEM_ZEROINIT zeroes it. A moveable block of 0 bytes is created discarded
// (GlobalLock gives null), a fixed one of 0 bytes is a valid address of size 0. Sizes above
// 1 TiB fail with ERROR_NOT_ENOUGH_MEMORY.
PF_API HGLOBAL GlobalAlloc(UINT uFlags, SIZE_T dwBytes);
// The block's address; a moveable block's lock count rises by one (GlobalFlags shows at most 255).
// Null for a stale handle (ERROR_INVALID_HANDLE) or a discarded block (ERROR_DISCARDED).
PF_API LPVOID GlobalLock(HGLOBAL hMem);
// Lowers a moveable block's lock count: TRUE while still locked, FALSE with NO_ERROR once
// unlocked, FALSE with ERROR_NOT_LOCKED when it was not locked. A fixed block is never
// locked: FALSE with NO_ERROR (a case the platform's callers do not rely on).
PF_API BOOL GlobalUnlock(HGLOBAL hMem);
// The handle of the block that starts at pMem (its own address for a fixed block); null
// with ERROR_INVALID_HANDLE for any other address.
PF_API HGLOBAL GlobalHandle(LPCVOID pMem);
// The block's size in bytes as last requested (0 for a discarded block); 0 with
// ERROR_INVALID_HANDLE for a stale handle.
PF_API SIZE_T GlobalSize(HGLOBAL hMem);
// Resizes a block, keeping its contents (GMEM_ZEROINIT zeroes the added bytes). A moveable
// block that is not locked may move; a fixed or locked block moves only with GMEM_MOVEABLE
// and otherwise grows in place or fails (ERROR_NOT_ENOUGH_MEMORY). A fixed block that moves
// gets a new handle (its new address). GMEM_MODIFY only changes attributes: with
// GMEM_MOVEABLE it turns a fixed block into a moveable one and returns its new handle.
// dwBytes 0 with GMEM_MOVEABLE discards an unlocked moveable block. Null on failure, the old
// block then stays valid.
PF_API HGLOBAL GlobalReAlloc(HGLOBAL hMem, SIZE_T dwBytes, UINT uFlags);
// Frees a block (locked or not): null on success, hMem with ERROR_INVALID_HANDLE when the
// handle is stale. A null handle is accepted and gives null.
PF_API HGLOBAL GlobalFree(HGLOBAL hMem);
// Lock count in the low byte, GMEM_DISCARDABLE and GMEM_DISCARDED; GMEM_INVALID_HANDLE for a
// stale handle.
PF_API UINT GlobalFlags(HGLOBAL hMem);
// Memory of this machine from /proc/meminfo and the process's address space. Values above
// 4 GiB are reported as 0xFFFFFFFF here, as the platform did for the suite's 32-bit
// programs, so that 32-bit arithmetic on them stays sound; use GlobalMemoryStatusEx for the
// real figures.
PF_API void GlobalMemoryStatus(LPMEMORYSTATUS lpBuffer);
// The real figures: physical memory, physical memory plus swap as the page file, the 47-bit
// user address space. Fails with ERROR_INVALID_PARAMETER unless dwLength is 64.
PF_API BOOL GlobalMemoryStatusEx(LPMEMORYSTATUSEX lpBuffer);

// The Local* family: the same blocks and rules as the Global* functions above.
PF_API HLOCAL LocalAlloc(UINT uFlags, SIZE_T uBytes);                 // as GlobalAlloc
PF_API LPVOID LocalLock(HLOCAL hMem);                                 // as GlobalLock
PF_API BOOL LocalUnlock(HLOCAL hMem);                                 // as GlobalUnlock
PF_API HLOCAL LocalHandle(LPCVOID pMem);                              // as GlobalHandle
PF_API SIZE_T LocalSize(HLOCAL hMem);                                 // as GlobalSize
PF_API HLOCAL LocalReAlloc(HLOCAL hMem, SIZE_T uBytes, UINT uFlags);  // as GlobalReAlloc
PF_API HLOCAL LocalFree(HLOCAL hMem);                                 // as GlobalFree
PF_API UINT LocalFlags(HLOCAL hMem);                                  // as GlobalFlags

// The process heap: one pseudo handle; blocks are fixed blocks of the table above.
PF_API HANDLE GetProcessHeap(void);  // the process heap's handle (a constant here)
// A block of the process heap (HEAP_ZERO_MEMORY zeroes it); null with
// ERROR_NOT_ENOUGH_MEMORY. HEAP_GENERATE_EXCEPTIONS raises nothing here.
PF_API LPVOID HeapAlloc(HANDLE hHeap, DWORD dwFlags, SIZE_T dwBytes);
// Resizes a heap block, keeping its contents; it may move unless HEAP_REALLOC_IN_PLACE_ONLY.
PF_API LPVOID HeapReAlloc(HANDLE hHeap, DWORD dwFlags, LPVOID lpMem, SIZE_T dwBytes);
// Frees a heap block; a null pointer is accepted. FALSE (ERROR_INVALID_PARAMETER) for an
// address that is not a live block.
PF_API BOOL HeapFree(HANDLE hHeap, DWORD dwFlags, LPVOID lpMem);
// The size requested for a heap block; (SIZE_T)-1 for an address that is not a live block.
PF_API SIZE_T HeapSize(HANDLE hHeap, DWORD dwFlags, LPCVOID lpMem);
PF_END_DECLS

// ---- virtual memory queries ------------------------------------------------------------------
#define MEM_COMMIT 0x00001000
#define MEM_RESERVE 0x00002000
#define MEM_FREE 0x00010000
#define MEM_PRIVATE 0x00020000
#define MEM_MAPPED 0x00040000
#define MEM_IMAGE 0x01000000

// What VirtualQuery reports of a region (the 64-bit platform's layout, 48 bytes).
typedef struct _MEMORY_BASIC_INFORMATION {
  PVOID BaseAddress;     // the page that holds the address asked about
  PVOID AllocationBase;  // the view's base address
  DWORD AllocationProtect;
  WORD PartitionId;
  SIZE_T RegionSize;  // from BaseAddress to the view's end, in whole pages
  DWORD State;        // MEM_COMMIT
  DWORD Protect;      // PAGE_READONLY, PAGE_READWRITE or PAGE_WRITECOPY
  DWORD Type;         // MEM_MAPPED
} MEMORY_BASIC_INFORMATION, *PMEMORY_BASIC_INFORMATION;
#ifdef __cplusplus
static_assert(sizeof(MEMORY_BASIC_INFORMATION) == 48, "MEMORY_BASIC_INFORMATION is 48 bytes");
#endif

PF_BEGIN_DECLS
// Describes the region of a mapped view (MapViewOfFile) that holds lpAddress: the bytes
// written (sizeof(MEMORY_BASIC_INFORMATION)), or 0 with ERROR_INSUFFICIENT_BUFFER for a smaller
// buffer and ERROR_INVALID_PARAMETER for an address outside every view (other memory is not
// described here). The code is in kernel/mapping.cpp, beside the views.
PF_API SIZE_T VirtualQuery(LPCVOID lpAddress, PMEMORY_BASIC_INFORMATION lpBuffer, SIZE_T dwLength);
PF_END_DECLS
