// netkit: the layer's Internet cache folder, entries named by the SHA-1 of their URL.
#include "netkit.h"

#include <stdio.h>
#include <string.h>

#include "cryptkit.h"

// Maps a URL to a file in the Internet cache folder and gives Win32 access to that file.
// NET_CachePath joins the folder and the digest name, and NET_CacheOpen opens the result only if
// the file already exists. The handle travels as an INT_PTR, with -1 for failure, to the read and
// size calls and last to NET_CacheClose. Between calls only the handle's own file position is
// kept.
PF_EXTERN_C PF_API int NET_CachePath(LPCSTR url, LPSTR path) try {
  if (url == nullptr || path == nullptr) return 0;
  LPITEMIDLIST list = nullptr;
  if (FAILED(SHGetSpecialFolderLocation(nullptr, CSIDL_INTERNET_CACHE, &list))) return 0;
  char folder[MAX_PATH] = {};
  const BOOL found = SHGetPathFromIDListA(list, folder);
  CoTaskMemFree(list);
  if (!found) return 0;
  BYTE digest[SHA_DIGEST_BYTES];
  SHA_Hash(url, static_cast<DWORD>(strlen(url)), digest);
  char name[2 * SHA_DIGEST_BYTES + 1];
  // Each pass writes two digits and a NUL that the next pass overwrites; the last NUL takes the
  // extra place in the array.
  for (int i = 0; i < SHA_DIGEST_BYTES; ++i) snprintf(name + 2 * i, 3, "%02x", digest[i]);
  const size_t length = strlen(folder);
  // The folder's last character, not its last byte: a second byte 0x5C is no separator.
  const char* separator = length > 0 && *CharPrevA(folder, folder + length) == '\\' ? "" : "\\";
  // snprintf returns the length it needed without the NUL, so MAX_PATH or more means the path was
  // cut off.
  return snprintf(path, MAX_PATH, "%s%s%s", folder, separator, name) < MAX_PATH ? 1 : 0;
}
PF_BOUNDARY(0)

PF_EXTERN_C PF_API INT_PTR NET_CacheOpen(LPCSTR url) try {
  char path[MAX_PATH];
  if (!NET_CachePath(url, path)) return -1;
  HANDLE file = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  return file == INVALID_HANDLE_VALUE ? -1 : reinterpret_cast<INT_PTR>(file);
}
PF_BOUNDARY(-1)

PF_EXTERN_C PF_API int NET_CacheClose(INT_PTR handle) {
  return handle != -1 && CloseHandle(reinterpret_cast<HANDLE>(handle)) ? 1 : 0;
}

PF_EXTERN_C PF_API int NET_CacheRead(INT_PTR handle, void* buffer, DWORD size, DWORD* count) {
  DWORD done = 0;
  const BOOL read = handle != -1 && (buffer != nullptr || size == 0) &&
                    ReadFile(reinterpret_cast<HANDLE>(handle), buffer, size, &done, nullptr);
  if (count != nullptr) *count = done;
  return read ? 1 : -1;
}

PF_EXTERN_C PF_API DWORD NET_CacheSize(INT_PTR handle, DWORD* high) {
  if (handle == -1) return INVALID_FILE_SIZE;
  DWORD upper = 0;
  const DWORD low = GetFileSize(reinterpret_cast<HANDLE>(handle), &upper);
  // 0xFFFFFFFF can also be the true low half of a size, so only the last error tells a failure
  // apart.
  if (low == INVALID_FILE_SIZE && GetLastError() != NO_ERROR) return INVALID_FILE_SIZE;
  if (high != nullptr) {
    *high = upper;
    return low;
  }
  // An 8 GiB file has low 0 and upper 2; returning low alone would make it look empty.
  return upper != 0 ? INVALID_FILE_SIZE : low;
}
