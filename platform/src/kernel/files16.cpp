// The 16-bit file functions (_lopen, _lcreat, _lread, _lwrite, _llseek, _lclose): HFILE
// numbers are the handles of CreateFileA (files.cpp), which does the work.
#include <stdint.h>

#include "platform/files.h"
#include "platform/handles.h"

namespace {
// Widening through intptr_t keeps the sign, so HFILE_ERROR (-1) turns back into
// INVALID_HANDLE_VALUE.
HANDLE FromHfile(HFILE h) { return reinterpret_cast<HANDLE>(static_cast<intptr_t>(h)); }
HFILE ToHfile(HANDLE h) {
  // The cast narrows to the width of HFILE, so a handle survives the round trip through FromHfile
  // only if its value fits there.
  return h == INVALID_HANDLE_VALUE ? HFILE_ERROR
                                   : static_cast<HFILE>(reinterpret_cast<intptr_t>(h));
}
// A read or a write of `bytes` through ReadFile or WriteFile: the count done, or HFILE_ERROR.
template <class Transfer, class Buffer>
UINT Transferred(Transfer transfer, HFILE h, Buffer buffer, UINT bytes) {
  DWORD done = 0;
  // A failed transfer drops any count in `done`; the caller sees -1 as a UINT, 0xFFFFFFFF.
  if (!transfer(FromHfile(h), buffer, bytes, &done, nullptr)) return static_cast<UINT>(HFILE_ERROR);
  return done;
}
}  // namespace

PF_EXTERN_C PF_API HFILE _lopen(LPCSTR lpPathName, int iReadWrite) try {
  // The low two bits pick the access; 0 and the unassigned value 3 both end up as read only.
  DWORD access = (iReadWrite & 3) == OF_WRITE       ? GENERIC_WRITE
                 : (iReadWrite & 3) == OF_READWRITE ? GENERIC_READ | GENERIC_WRITE
                                                    : GENERIC_READ;
  DWORD share;
  // OF_SHARE_ flags say what other openers are denied, FILE_SHARE_ flags what they are allowed,
  // hence the swap. Mode 0x22 is OF_READWRITE with OF_SHARE_DENY_WRITE: read and write access
  // here, FILE_SHARE_READ for others. Compatibility mode (0) and OF_SHARE_DENY_NONE take the
  // default.
  switch (iReadWrite & 0x70) {
    case OF_SHARE_EXCLUSIVE:
      share = 0;
      break;
    case OF_SHARE_DENY_WRITE:
      share = FILE_SHARE_READ;
      break;
    case OF_SHARE_DENY_READ:
      share = FILE_SHARE_WRITE;
      break;
    default:
      share = FILE_SHARE_READ | FILE_SHARE_WRITE;
      break;
  }
  return ToHfile(CreateFileA(lpPathName, access, share, nullptr, OPEN_EXISTING, 0, nullptr));
}
PF_BOUNDARY(HFILE_ERROR)

PF_EXTERN_C PF_API UINT _lread(HFILE hFile, LPVOID lpBuffer, UINT uBytes) try {
  return Transferred(ReadFile, hFile, lpBuffer, uBytes);
}
PF_BOUNDARY(HFILE_ERROR)

PF_EXTERN_C PF_API HFILE _lcreat(LPCSTR lpPathName, int iAttribute) try {
  // Only the read-only bit is passed on; hidden (2) or system (4) alone gives a normal file.
  DWORD attrs = (iAttribute & 1) ? FILE_ATTRIBUTE_READONLY : FILE_ATTRIBUTE_NORMAL;
  // CREATE_ALWAYS empties a file that already exists.
  return ToHfile(CreateFileA(lpPathName, GENERIC_READ | GENERIC_WRITE,
                             FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, CREATE_ALWAYS, attrs,
                             nullptr));
}
PF_BOUNDARY(HFILE_ERROR)

PF_EXTERN_C PF_API UINT _lwrite(HFILE hFile, LPCSTR lpBuffer, UINT uBytes) try {
  return Transferred(WriteFile, hFile, lpBuffer, uBytes);
}
PF_BOUNDARY(HFILE_ERROR)

PF_EXTERN_C PF_API LONG _llseek(HFILE hFile, LONG lOffset, int iOrigin) try {
  DWORD r = SetFilePointer(FromHfile(hFile), lOffset, nullptr, static_cast<DWORD>(iOrigin));
  // 0xFFFFFFFF can also be the low half of a valid position, so the last error decides whether the
  // seek failed.
  if (r == INVALID_SET_FILE_POINTER && GetLastError() != NO_ERROR) return HFILE_ERROR;
  return static_cast<LONG>(r);
}
PF_BOUNDARY(HFILE_ERROR)

PF_EXTERN_C PF_API HFILE _lclose(HFILE hFile) try {
  return CloseHandle(FromHfile(hFile)) ? 0 : HFILE_ERROR;
}
PF_BOUNDARY(HFILE_ERROR)
