// Helpers shared by the look, display, cache, drawing, painting and thumbnail sources.
#pragma once

#include <windows.h>

#include "appcore.h"
#include "core.h"
#include "paint.h"
#include "pixops.h"
#include "uikit.h"

namespace ovpaint {

char* const kBuiltInPicture = reinterpret_cast<char*>(-1);

inline bool IsFileName(const char* name) { return name && name != kBuiltInPicture; }

// A private message sent to the control through its message procedure.
inline LRESULT Send(HWND hwnd, UINT msg, WPARAM w = 0, LPARAM l = 0) {
  return kqSendMsg(hwnd, msg, w, l);
}
template <typename T>
inline LRESULT Send(HWND hwnd, UINT msg, WPARAM w, T* l) {
  return kqSendMsg(hwnd, msg, w, reinterpret_cast<LPARAM>(l));
}

inline OverviewItem* ItemAt(const OverviewControl* c, WPARAM w) {
  const int i = static_cast<int>(w);
  return i >= 0 && i < c->itemCount && c->items ? c->items[i] : nullptr;
}

// The frame-buffer and then the image mutex, held for a handler that touches the cell cache or
// the item table and may run on a worker; false when either wait failed.
struct CacheAndItemLocks {
  ControlLock frameBuffer;
  ControlLock image;
  explicit CacheAndItemLocks(HWND hwnd)
      : frameBuffer(hwnd, OVMUTEX_FRAMEBUFFER), image(hwnd, OVMUTEX_IMAGE) {}
  explicit operator bool() const { return frameBuffer && image; }
};

// View state valid := 0 and the whole window invalidated with erasing.
void Repaint(OverviewControl* c, HWND hwnd);

// Reads the first picture of a file as a 32-bit image whose transparent pixels lie on
// `background` (the form of frame and back pictures): 1 read, 0 nothing read, -1 the file
// cannot be opened.
int ReadPictureFile(LPCSTR path, COLORREF background, DibImage* out);

// Reads the image stored at `offset` of a stream as a 32-bit image: the reader's result
// (positive on success).
int ReadStoredImage(MemFile* stream, int type, DWORD offset, DibImage* out);
// False when the stored thumbnail of `size` bytes at `offset` claims a side above
// `largestSide` or more pixels than its bytes can fill (the heads of BMP, JPEG and PNG are
// looked into; anything else is left to the reader).
bool StoredThumbFits(MemFile* stream, int type, DWORD offset, DWORD size, int largestSide);

// Frees a picture pair and clears it.
void FreeDib(DibImage* dib);

// An 8-bit copy of `picture` for a palette display (the 216-colour cube, or the control's
// colour table); a null pair when it cannot be made.
DibImage PaletteCopy(const OverviewControl* c, const DibImage& picture);

// The item's filter in force (OVM_GETITEMFILTER with the control's filter as fall-back),
// negative taken as 0.
int FilterInForce(HWND hwnd, int index);

// Deletes the cache's DCs and bitmaps and frees its arrays; the cache is empty after.
void ReleaseCellCache(CellBitmapCache& cache);

// Shows the read error a worker met, on the control's thread.
void ShowPendingReadError(OverviewControl* c, HWND hwnd);

// The fields of OVM_COPYITEMFROM after the item was set from `from`'s description: image
// reference and size, file information, read parameters, flip, rotation and filter, copies of
// the texts, the image extension, the second path and the user data.
void CopyItemFields(OverviewControl* c, HWND hwnd, WPARAM w, const OverviewItem* from);

// Copies a freshly drawn cell to the window (control's thread) or asks for its redraw.
void ShowDrawnCell(OverviewControl* c, HWND hwnd, int index);

}  // namespace ovpaint
