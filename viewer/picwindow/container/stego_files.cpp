// Item files and image files of the watermark container: saving an extracted item as a file
// or shortcut, writing and reading carrier pictures, the image types a carrier may be saved
// in, and watermark item files (.EMB). Every writer replaces its file only after all bytes
// were written, so a failed write leaves the old file as it was.
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

#include <string>

#include "appcore.h"
#include "picsource.h"
#include "picwindow_stego.h"
#include "stego_internal.h"
#include "uikit.h"

namespace {

void Progress(HWND window, int kind, int state) {
  if (!window) return;
  static const UINT message = RegisterWindowMessageA("IPI_Progress");
  ProgressState progress{state, 0, 0};
  SendMessageA(window, message, (WPARAM)kind, (LPARAM)&progress);
}

// The image type from a file's name when `type` is 0.
int TypeFor(LPCSTR fileName, int type) {
  return type != 0 ? type : kqImage_GetFileType(fileName, nullptr, 2, nullptr);
}

// The new file at `path` keeps the mode of the one it replaced, but never an execute bit.
void DropExecuteBits(const char* path) {
  char linuxPath[4096];
  struct stat st {};
  const DWORD n = PfToLinuxPath(path, linuxPath, sizeof linuxPath);
  if (n > 0 && n < sizeof linuxPath && stat(linuxPath, &st) == 0 && (st.st_mode & 0111))
    chmod(linuxPath, st.st_mode & 07666);
}

// A shell link to `target` at `fileName`, written by the shell's link writer, which replaces
// the file as ReplaceFile does (through a final symbolic link, keeping the mode).
int SaveShortcut(const char* fileName, const std::string& target) {
  const HRESULT init = CoInitialize(nullptr);
  const bool made = SUCCEEDED(kqCoCreateShortCut(target.c_str(), fileName));
  if (init == S_OK) CoUninitialize();
  if (!made) return -1;
  DropExecuteBits(fileName);
  return 1;
}

}  // namespace

namespace stego {

int ReplaceFile(const char* path, const void* bytes, size_t length) {
  if (length > 0xFFFFFFFFu || !PfReplaceFileContents(path, bytes, (DWORD)length, TRUE)) return -1;
  DropExecuteBits(path);
  return 1;
}

}  // namespace stego

PF_EXTERN_C PF_API int kqStego_SaveDecodeData(DWORD type, LPCSTR fileName, DWORD length,
                                              const void* data) try {
  if (!fileName || !data) return 0;
  if (type == STEGO_ITEM_SHORTCUT || type == STEGO_ITEM_SHORTCUT2)
    return SaveShortcut(fileName, std::string((const char*)data, length));
  return stego::ReplaceFile(fileName, data, length);
}
PF_BOUNDARY(-1)

PF_EXTERN_C PF_API int kqStego_WriteFile(HWND progressWindow, LPCSTR fileName, int imageType,
                                         const BITMAPINFOHEADER* header, const void* bits,
                                         const FileParam* param) try {
  if (!fileName || !header || !bits) return 0;
  imageType = TypeFor(fileName, imageType);
  if (imageType <= 0) return imageType;
  Progress(progressWindow, PROGRESS_OP_WRITE, PROGRESS_BEGIN);
  BYTE* block = nullptr;
  MemFile* file = kqAllocFileMem(MEMFILE_GLOBAL, &block, 0);
  int result = -1;
  DWORD error = ERROR_NOT_ENOUGH_MEMORY;  // kept for the caller past the clean-up below
  if (file) {
    int bitCount = 0;
    DIB_GetAdjustBitCount(header, (const BYTE*)bits, &bitCount);
    result = DIB_WriteFile(nullptr, file, imageType, bitCount, nullptr, param, header,
                           (const BYTE*)bits);
    // A picture is written through a symbolic link into the file it names, keeping its mode.
    if (result > 0 && stego::ReplaceFile(fileName, block, kqGetFileSizeMem(file, nullptr)) != 1)
      result = -1;
    error = GetLastError();
    kqFreeFileMem(file);
  }
  kqFree(block);
  Progress(progressWindow, PROGRESS_OP_WRITE, PROGRESS_END);
  if (result <= 0) SetLastError(error != ERROR_SUCCESS ? error : DWORD(ERROR_WRITE_FAULT));
  return result;
}
PF_BOUNDARY(-1)

PF_EXTERN_C PF_API int kqStego_ReadFile(HWND progressWindow, LPCSTR fileName, int imageType,
                                        int readType, int imageIndex, BITMAPINFOHEADER** header,
                                        void** bits) try {
  if (header) *header = nullptr;
  if (bits) *bits = nullptr;
  if (!fileName || !header || !bits) return 0;
  imageType = TypeFor(fileName, imageType);
  if (imageType <= 0) return imageType;
  Progress(progressWindow, PROGRESS_OP_READ, PROGRESS_BEGIN);
  void* source = nullptr;
  int result = kqImage_ReadOpen(fileName, imageType, nullptr, &source, nullptr);
  if (result > 0) {
    BITMAPINFOHEADER* h = nullptr;
    BYTE* b = nullptr;
    result = kqImage_ReadFile(nullptr, imageType, readType ? readType : imageType, source,
                              imageIndex, DIBALLOC_ATLEAST8, nullptr, nullptr, 0, &h, &b);
    kqImage_Close(source, readType);
    if (result > 0) {
      *header = h;
      *bits = b;
      result = 1;
    } else {
      DIB_Free(h, b);
    }
  }
  Progress(progressWindow, PROGRESS_OP_READ, PROGRESS_END);
  return result;
}
PF_BOUNDARY(-1)

PF_EXTERN_C PF_API int kqStego_GetSaveImageTypeList(int wantedCount, const int* wanted,
                                                    int bitCount, DWORD kind, int max, int* types) {
  if (kind > STEGO_SAVETYPES_JPEGONLY || !types) return 0;
  int n = kqImage_GetSaveImageTypeList(wantedCount, wanted, 0, bitCount > 8 ? 24 : 0, max, types);
  if (n <= 0) return 0;
  int kept = 0;
  bool removed = false;
  for (int i = 0; i < n; ++i) {
    const bool jpeg = types[i] == IMGTYPE_JPEG;
    const bool drop = kind == STEGO_SAVETYPES_JPEGONLY ? !jpeg
                      : kind == STEGO_SAVETYPES_NOJPEG ? jpeg && !removed
                                                       : false;
    if (drop && jpeg) removed = true;
    if (!drop) types[kept++] = types[i];
  }
  return kept;
}

PF_EXTERN_C PF_API int StegoWriteItemFile(LPCSTR fileName, DWORD length, const void* stream) {
  if (!fileName || !stream) return 0;
  return stego::ReplaceFile(fileName, stream, length);
}

PF_EXTERN_C PF_API int StegoReadItemFile(LPCSTR fileName, BYTE** bytes, DWORD* length) try {
  if (bytes) *bytes = nullptr;
  if (length) *length = 0;
  if (!fileName || !bytes || !length) return 0;
  return stego::ReadWholeFile(fileName, (void**)bytes, length);
}
PF_BOUNDARY(-1)
