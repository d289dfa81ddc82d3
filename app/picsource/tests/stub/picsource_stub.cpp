// A fake album and movie library for the image source's tests, loaded under its own name.
// Albums: a file starting with "ALBUMSTUB" is an album of three items, each a 2 x 2 24-bit
// picture filled with the item number. Movies (the AVI, QuickTime and MPEG entries): 40 frames
// long; a read gives a 1 x 1 24-bit picture whose blue byte is the frame number.
#include <windows.h>

#include <cstring>

#include "basekit.h"
#include "pixcore.h"

namespace {

int MakePicture(int flags, int value, BITMAPINFOHEADER** header, BYTE** bits) {
  BITMAPINFOHEADER tmpl{};
  tmpl.biSize = sizeof tmpl;
  tmpl.biWidth = 2;
  tmpl.biHeight = 2;
  tmpl.biPlanes = 1;
  tmpl.biBitCount = 24;
  if (DIB_Alloc(&tmpl, flags, header, bits) <= 0) return -1;
  std::memset(*bits, value, static_cast<size_t>(DIB_GetLineLength(*header, 0)) * 2);
  return 1;
}

constexpr int kFrames = 40;
int g_movie = 1;  // the stub's movie handle points here

bool IsStubAlbum(MemFile* file) {
  DWORD position = 0, read = 0;
  char magic[9] = {};
  if (!kqGetFilePosMem(file, &position)) return false;
  bool ok = kqReadFileMem(file, magic, sizeof magic, &read, nullptr) == 1 &&
            std::memcmp(magic, "ALBUMSTUB", sizeof magic) == 0;
  kqSetFilePosMem(file, position);
  return ok;
}

}  // namespace

PF_EXTERN_C PF_API int kqImageOV_CheckFormat(MemFile* file) { return IsStubAlbum(file) ? 7 : 0; }

PF_EXTERN_C PF_API int kqImageOV_GetItemCount(MemFile* file) { return IsStubAlbum(file) ? 3 : 0; }

PF_EXTERN_C PF_API int kqImageOV_ReadItemImage(HWND, MemFile* file, int item, int flags, void*,
                                               BITMAPINFOHEADER** header, BYTE** bits) {
  if (!IsStubAlbum(file) || item < 0 || item >= 3) return -1;
  return MakePicture(flags, item, header, bits);
}

PF_EXTERN_C PF_API int AVI_GetVideoStreamCount(void*) { return 1; }
PF_EXTERN_C PF_API int AVI_GetVideoStreamLength(void*, int stream, int) {
  return stream == 0 ? kFrames : 0;
}
PF_EXTERN_C PF_API int AVI_ReadDIB(HWND, void*, int, int, int frame, int flags, void*, void*,
                                   BITMAPINFOHEADER** header, BYTE** bits) {
  return MakePicture(flags, frame, header, bits);
}
PF_EXTERN_C PF_API int MPEG_GetVideoLength(void*, int, int) { return kFrames; }
PF_EXTERN_C PF_API int MPEG_ReadDIB(HWND, void*, int, int, int frame, int flags, void*, void*,
                                    BITMAPINFOHEADER** header, BYTE** bits) {
  return MakePicture(flags, frame, header, bits);
}
PF_EXTERN_C PF_API int QT_Initialize(void) { return 1; }
PF_EXTERN_C PF_API int QT_IsInitialized(void) { return 1; }
PF_EXTERN_C PF_API int QT_Exit(void) { return 1; }
PF_EXTERN_C PF_API int QT_OpenMovie(int, LPCSTR name, void** movie) {
  *movie = name && std::strstr(name, "movie") ? &g_movie : nullptr;
  return *movie ? 1 : -1;
}
PF_EXTERN_C PF_API int QT_CloseMovie(void*) { return 1; }
PF_EXTERN_C PF_API int QT_GetMovieLength(void*, int, int) { return kFrames; }
PF_EXTERN_C PF_API int QT_ReadDIB(HWND, void*, int, int, int frame, int flags, void*, void*,
                                  BITMAPINFOHEADER** header, BYTE** bits) {
  return MakePicture(flags, frame, header, bits);
}
