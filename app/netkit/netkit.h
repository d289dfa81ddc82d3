// netkit: the browser-cache entries of URLs. An entry is the file of the layer's Internet cache
// folder (CSIDL_INTERNET_CACHE) named by the 40 lower-case hexadecimal digits of the SHA-1 of
// the URL's bytes; no browser's own cache is read.
#pragma once

#include <windows.h>

PF_BEGIN_DECLS
// Opens the cache entry of the URL for reading: a handle for the other calls, or -1 when the
// URL has no entry (or is null).
INT_PTR NET_CacheOpen(LPCSTR url);
// Closes an entry's handle; 1, or 0 for -1 or a handle that is not open.
int NET_CacheClose(INT_PTR handle);
// Reads up to `size` bytes from the entry's current position into buffer and stores the count
// (0 at the end): 1, or -1 on failure.
int NET_CacheRead(INT_PTR handle, void* buffer, DWORD size, DWORD* count);
// The entry's size in bytes. With `high` the upper 32 bits go there; without it a size of
// 4 GiB or more cannot be told and gives -1 (0xFFFFFFFF), as does a bad handle.
DWORD NET_CacheSize(INT_PTR handle, DWORD* high);

// The entry's file for the URL into path (MAX_PATH bytes): 1, or 0 when it does not fit.
int NET_CachePath(LPCSTR url, LPSTR path);
PF_END_DECLS
