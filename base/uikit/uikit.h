// The process-wide allocator of the suite and its memory-handle counts.
//
// Every block is a zero-filled fixed block of the platform's global memory; callers know it
// only by its address. kqAlloc/kqRealloc take the address of the caller's pointer variable
// (any pointer type) and store the block address there.
#pragma once

#include <windows.h>

PF_BEGIN_DECLS
// Allocates `size` zero-filled bytes into *ppv. Size 0 stores null and succeeds.
// 1 done, 0 failed (the pointer variable is null then).
int kqAlloc(HWND hwnd, int size, LPVOID ppv);
// Resizes the block in *ppv (allocates when null, releases when size is 0). Added bytes are
// zero. On failure (0) the pointer variable and the old block stay as they were.
int kqRealloc(HWND hwnd, int size, LPVOID ppv);
// Releases a block; 0 when released or null, non-zero when the platform refused.
int kqFree(LPVOID pv);
// Writes "DEBUG_MEMORYHANDLE.TXT" in the current folder with the two counts; returns 0.
int kqWriteMemoryHandleCount(void);
// The number of live blocks.
int kqGetMemoryHandleCount(void);
PF_END_DECLS

// =============================================================================================
// Deleting files through the shell's delete operation.
//
// The platform has no shell file operation yet: the deletion runs directly on the platform's
// file functions behind a seam (files deleted, folders removed with their contents, links
// removed as links and never followed; there is no recycle bin, so FOF_ALLOWUNDO deletes for
// good; nothing asks the user). A later shell operation can take the seam's place.
// =============================================================================================

#ifndef FOF_SILENT
#define FOF_SILENT 0x0004
#define FOF_NOCONFIRMATION 0x0010
#define FOF_ALLOWUNDO 0x0040
#define FOF_FILESONLY 0x0080
#endif

PF_BEGIN_DECLS
// Deletes count names (an array of strings), one name (count -1) or a ready double-zero list
// (count 0). 1 when the operation succeeded and was not aborted; 0 when it failed, was
// aborted, the names are null, the count is below -1, or the list cannot be built.
int kqSHDeleteFile(HWND window, int count, LPCVOID names, WORD flags);

// The operation behind kqSHDeleteFile: returns 0 on success (else an error code) and sets
// *aborted when the user cancelled. For tests; null restores the direct deletion.
typedef int (*UikitShellDeleteSeam)(HWND window, LPCSTR list, WORD flags, BOOL* aborted);
void UIKIT_SetShellDeleteSeam(UikitShellDeleteSeam seam);
PF_END_DECLS
