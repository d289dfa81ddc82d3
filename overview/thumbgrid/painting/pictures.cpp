// Reading the control's pictures (frame and back pictures, stored item images), their 8-bit
// copies for palette displays, and the small helpers the look, cache and drawing share.
#include <string.h>

#include <algorithm>

#include "geometry.h"
#include "paint_internal.h"
#include "picsource.h"
#include "pixops.h"

SIZE CellSize(const OverviewControl* c) { return {c->metrics.cellWidth, c->metrics.cellHeight}; }

SIZE CellPitch(const OverviewControl* c) {
  const thumbgrid::OvGrid g = thumbgrid::GridOf(c);
  return {g.pitchX, g.pitchY};
}

SIZE InfoSize(const OverviewControl* c) {
  const INT* info = c->infoArea;
  if (!info[INFO_WIDTH]) return {0, 0};
  const int height =
      info[INFO_HEIGHT] ? info[INFO_HEIGHT] : c->frameHeight - info[INFO_TOP] - info[INFO_BOTTOM];
  return {info[INFO_WIDTH], height};
}

void MarkStale(OverviewItem* item) {
  CellValid(item) = 0;
  FocusShown(item) = 0;
}

bool CacheInUse(const OverviewControl* c) { return c->cellCache.count > 0; }

namespace ovpaint {

void Repaint(OverviewControl* c, HWND hwnd) {
  c->viewStateValid = 0;
  kqImageOV_InvalidateRect(hwnd, nullptr, TRUE);
}

void FreeDib(DibImage* dib) {
  if (dib->header || dib->bits) DIB_Free(dib->header, dib->bits);
  *dib = {};
}

namespace {

// A picture just read, brought to 32 bits per pixel (the readers are asked for the picture as
// it is stored; not every codec widens it itself). False, with the picture freed, on failure.
bool To32(DibImage* dib) {
  if (!dib->header) return false;
  if (dib->header->biBitCount == 32 || DIB_ConvertBitCount(&dib->header, &dib->bits, 32) > 0)
    return true;
  FreeDib(dib);
  return false;
}

}  // namespace

int ReadPictureFile(LPCSTR path, COLORREF background, DibImage* out) {
  *out = {};
  if (!path || !*path) return -1;
  HANDLE handle = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, 0, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return -1;
  int read = 0;
  if (MemFile* file = kqAllocFileMem(MEMFILE_HANDLE, handle, 0)) {
    const int type = kqImageOverView_GetImageType(path, file, 0, nullptr);
    if (type > 0 &&
        kqImage_ReadFile(nullptr, type, 0, file, 0, 0, nullptr, nullptr, background, &out->header,
                         &out->bits) > 0 &&
        To32(out))
      read = 1;
    else
      FreeDib(out);
    kqFreeFileMem(file);
  }
  CloseHandle(handle);
  return read;
}

int ReadStoredImage(MemFile* stream, int type, DWORD offset, DibImage* out) {
  *out = {};
  if (kqSetFilePosMem(stream, offset) != 1) return -1;
  const int r =
      DIB_ReadFile(nullptr, stream, type, 0, 0, nullptr, nullptr, &out->header, &out->bits);
  if (r <= 0) FreeDib(out);
  return r > 0 && !To32(out) ? -1 : r;
}

DibImage PaletteCopy(const OverviewControl* c, const DibImage& picture) {
  BITMAPINFOHEADER h{};
  DibImage copy{};
  if (!DIB_GetHeader(picture.header, &h)) return copy;
  h.biBitCount = 8;
  h.biClrUsed = h.biClrImportant = 0;
  if (DIB_Alloc(&h, 0, &copy.header, &copy.bits) <= 0) return {};
  BYTE* table = DIB_GetColorTable(copy.header, nullptr, nullptr);
  if (c->cubePalette) {
    DIB_Quantizer(picture.header, picture.bits, QUANTIZE_CUBE_FS, 216, 8, table, copy.bits);
  } else {
    if (c->colorTable) memcpy(table, c->colorTable, 1024);
    DIB_Quantizer(picture.header, picture.bits, QUANTIZE_PALETTE_FS, 256, 8, table, copy.bits);
  }
  return copy;
}

int FilterInForce(HWND hwnd, int index) {
  const LRESULT filter = Send(hwnd, OVM_GETITEMFILTER, static_cast<WPARAM>(index), 1);
  return filter < 0 ? 0 : static_cast<int>(filter);
}

}  // namespace ovpaint
