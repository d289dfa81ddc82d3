// The design sheets' temporary picture copies: a DIB written as a BMP file named by
// GetTempFileName ("THV") in the temporary folder and kept open read-only until replaced.
#include <string.h>

#include "basekit.h"
#include "design_dialogs.h"
#include "formatrouter.h"
#include "pixcore.h"
#include "thumbgrid.h"
#include "uikit.h"

namespace {

// Takes the handle out of the MemFile before freeing it, as it cannot be asked for afterwards. The
// file and tempName stay; ClearPictureCopy removes those.
void CloseCopy(PreviewPicture* picture) {
  if (!picture->temp) return;
  HANDLE handle = kqGetFileHandleMem(picture->temp);
  kqFreeFileMem(picture->temp);
  picture->temp = nullptr;
  if (handle && handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
}

// Bytes of a packed DIB's header with its colour table, and of its bits.
bool DibSizes(const BITMAPINFOHEADER* header, size_t* headSize, size_t* bitsSize) {
  // A negative height (top-down rows) passes; only zero is refused.
  if (header->biSize < sizeof(BITMAPINFOHEADER) || header->biWidth <= 0 || !header->biHeight)
    return false;
  int count = 0, entrySize = 0;
  DIB_GetColorTable(header, &count, &entrySize);
  if (count < 0 || count > 256) return false;
  // BI_BITFIELDS puts three DWORD masks between header and bits. Without them, a 40-byte header
  // with 256 four-byte colours takes 40 + 0 + 1024 = 1064 bytes.
  size_t masks = header->biCompression == BI_BITFIELDS ? 12 : 0;
  *headSize = header->biSize + masks + static_cast<size_t>(count) * entrySize;
  if (header->biCompression == BI_RGB || header->biCompression == BI_BITFIELDS) {
    // Rows are padded to whole DWORDs: 5 pixels of 24 bits are 120 bits, (120 + 31) / 32 = 4
    // DWORDs, so 16 bytes.
    size_t row = (static_cast<size_t>(header->biWidth) * header->biBitCount + 31) / 32 * 4;
    // Widened before negating, since the lowest LONG has no positive counterpart.
    long long height = header->biHeight < 0 ? -(long long)header->biHeight : header->biHeight;
    *bitsSize = row * static_cast<size_t>(height);
  } else {
    *bitsSize = header->biSizeImage;
  }
  // The 1 GiB ceiling also keeps the size within the int that CopyControlPicture passes to
  // kqAlloc.
  return *bitsSize > 0 && *bitsSize < (1u << 30);
}

}  // namespace

// The handle must be closed first: it was opened without FILE_SHARE_DELETE, so deletion would fail
// while it is open. An empty picture passes through unchanged.
void ClearPictureCopy(PreviewPicture* picture) {
  CloseCopy(picture);
  if (picture->tempName[0]) DeleteFileA(picture->tempName);
  picture->tempName[0] = 0;
}

// Returns 1 once the file is written, even if reopening it fails; temp is then null while tempName
// stays set. The former copy is gone whatever the result.
int WritePictureCopy(PreviewPicture* picture, const BITMAPINFOHEADER* header, const BYTE* bits) {
  ClearPictureCopy(picture);
  char folder[MAX_PATH + 1];
  DWORD length = GetTempPathA(sizeof folder, folder);
  // GetTempPathA returns 0 on failure and the needed size when the buffer is too short.
  if (!length || length >= sizeof folder) return 0;
  // With 0 as the number, GetTempFileNameA creates the file as well, so later failures must delete
  // it.
  if (!GetTempFileNameA(folder, TEMP_PREFIX, 0, picture->tempName)) {
    picture->tempName[0] = 0;
    return 0;
  }
  HANDLE handle = CreateFileA(picture->tempName, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ,
                              nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_TEMPORARY, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    DeleteFileA(picture->tempName);
    picture->tempName[0] = 0;
    return 0;
  }
  MemFile* file = kqAllocFileMem(MEMFILE_HANDLE, handle, 0);
  bool written = file && kqSetFilePosMem(file, 0) && kqSetEndOfFileMem(file) &&
                 DIB_WriteFile(nullptr, file, 1, 0, nullptr, nullptr, header, bits) > 0;
  // The writing handle has to be closed before the reopening below, whose share mode admits no
  // other writer.
  if (file) kqFreeFileMem(file);
  CloseHandle(handle);
  if (written) {
    handle = CreateFileA(picture->tempName, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_ALWAYS,
                         FILE_ATTRIBUTE_TEMPORARY, nullptr);
    if (handle != INVALID_HANDLE_VALUE) {
      picture->temp = kqAllocFileMem(MEMFILE_HANDLE, handle, 0);
      // Without a MemFile to hold it, nothing else would close this handle.
      if (!picture->temp) CloseHandle(handle);
    }
  }
  if (!written) {
    DeleteFileA(picture->tempName);
    picture->tempName[0] = 0;
  }
  return written ? 1 : 0;
}

namespace {

// Holds a control's frame-buffer and item mutexes (in the control's lock order) while alive.
class ControlLocks {
 public:
  // Members are initialised in declaration order, so frame_ is opened before item_ because it is
  // declared first.
  explicit ControlLocks(HWND view)
      : view_(view), frame_(Open(view, OVMUTEX_FRAMEBUFFER)), item_(Open(view, OVMUTEX_ITEM)) {}
  // Releases in reverse order and skips a mutex that was not obtained.
  ~ControlLocks() {
    if (item_) SendMessageA(view_, OVM_CLOSEMUTEX, (WPARAM)item_, 0);
    if (frame_) SendMessageA(view_, OVM_CLOSEMUTEX, (WPARAM)frame_, 0);
  }
  // A copy would close both mutexes twice.
  ControlLocks(const ControlLocks&) = delete;
  ControlLocks& operator=(const ControlLocks&) = delete;

 private:
  static HANDLE Open(HWND view, int kind) {
    return reinterpret_cast<HANDLE>(SendMessageA(view, OVM_OPENMUTEX, kind, 0));
  }
  HWND view_;
  HANDLE frame_, item_;
};

// The control's pointer lies in the window's extra bytes at offset 0; the tag check turns away
// windows of another kind.
OverviewControl* ControlOf(HWND view) {
  auto* control = reinterpret_cast<OverviewControl*>(GetWindowLongPtrA(view, 0));
  return control && control->tag == IPIWND_OVERVIEW ? control : nullptr;
}

}  // namespace

// On 0 the three outputs are left untouched.
int ReadControlFrame(HWND view, INT* width, INT* height, RECT* imageRect) {
  OverviewControl* control = ControlOf(view);
  if (!control) return 0;
  ControlLocks locks(view);
  *width = control->frameWidth;
  *height = control->frameHeight;
  *imageRect = control->frameImageRect;
  return 1;
}

// The control's workers replace its pictures: both are read under the frame-buffer and the
// item mutexes and copied before anything is written.
int CopyControlPicture(HWND view, int which, BITMAPINFOHEADER** header, BYTE** bits, LPSTR name,
                       size_t nameSize) {
  *header = nullptr;
  *bits = nullptr;
  // Written unconditionally, so nameSize must be at least 1.
  name[0] = 0;
  OverviewControl* control = ControlOf(view);
  if (!control) return 0;
  int ok = 0;
  {
    ControlLocks locks(view);
    const OverviewText& text = which ? control->framePictureName : control->backPictureName;
    const DibImage& dib = which ? control->framePicture : control->backPicture;
    // The pointer value -1 is a marker, not an address, and has to be excluded before text[0] is
    // read.
    bool fromFile = text.text && text.text != reinterpret_cast<LPSTR>(-1) && text.text[0];
    size_t headSize = 0, bitsSize = 0;
    // Sizes and name length are checked before allocating; the strict comparison leaves room for
    // the terminating null.
    if (fromFile && dib.header && dib.bits && DibSizes(dib.header, &headSize, &bitsSize) &&
        strlen(text.text) < nameSize && kqAlloc(nullptr, static_cast<int>(headSize), header) &&
        kqAlloc(nullptr, static_cast<int>(bitsSize), bits)) {
      memcpy(*header, dib.header, headSize);
      memcpy(*bits, dib.bits, bitsSize);
      memcpy(name, text.text, strlen(text.text) + 1);
      ok = 1;
    }
  }
  // Runs after the locks are released and also frees the header when only the second allocation
  // failed.
  if (!ok) {
    kqFree(*header);
    kqFree(*bits);
    *header = nullptr;
    *bits = nullptr;
    name[0] = 0;
  }
  return ok;
}
