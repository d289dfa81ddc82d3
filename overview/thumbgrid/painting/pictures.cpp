// Reading the control's pictures (frame and back pictures, stored item images), their 8-bit
// copies for palette displays, and the small helpers the look, cache and drawing share.
#include <string.h>

#include <algorithm>

#include "geometry.h"
#include "paint_internal.h"
#include "picsource.h"
#include "pixops.h"
#include "platform/byteorder.h"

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
  thumbgrid::SetViewStateValid(c, false);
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

namespace {

uint32_t Be16(const BYTE* p) { return uint32_t{p[0]} << 8 | p[1]; }
uint32_t Be32(const BYTE* p) { return Be16(p) << 16 | Be16(p + 2); }

// The width and height a stored BMP, JPEG or PNG claims, and the fewest stored bytes that can
// fill them (the pixel rows of an uncompressed BMP, two bytes per 255 pixels of a run-length
// one; one bit per 8 x 8 luminance block of a JPEG; the rows of a PNG at deflate's largest
// ratio; 0 when the coding sets no such bound). False when the head does not tell (another
// type, or no picture head: the reader judges those).
bool ClaimedSize(const BYTE* p, size_t n, int type, int64_t* width, int64_t* height,
                 int64_t* fewest) {
  if (type == IMGTYPE_BITMAP) {
    if (n < 26 || p[0] != 'B' || p[1] != 'M') return false;
    const uint32_t size = PfReadLE32(p + 14), offBits = PfReadLE32(p + 10);
    int64_t bits = 0, compression = 0;
    if (size == 12) {
      *width = p[18] | p[19] << 8, *height = p[20] | p[21] << 8, bits = p[24] | p[25] << 8;
    } else {
      if (n < 34) return false;
      *width = static_cast<int32_t>(PfReadLE32(p + 18));
      *height = static_cast<int32_t>(PfReadLE32(p + 22));
      bits = p[28] | p[29] << 8;
      compression = PfReadLE32(p + 30);
    }
    if (*height < 0) *height = -*height;
    if (*width < 0) return false;
    if (compression == BI_RGB || compression == BI_BITFIELDS)
      *fewest = offBits + (bits * *width + 31) / 32 * 4 * *height;
    else if (compression == BI_RLE8 || compression == BI_RLE4)
      *fewest = offBits + *width * *height / 128;
    else
      *fewest = 0;
    return true;
  }
  if (type == IMGTYPE_JPEG) {
    if (n < 4 || p[0] != 0xFF || p[1] != 0xD8) return false;
    for (size_t at = 2; at + 9 < n;) {
      if (p[at] != 0xFF) return false;
      const BYTE m = p[at + 1];
      if (m == 0xFF) {
        ++at;
        continue;
      }
      if (m >= 0xC0 && m <= 0xCF && m != 0xC4 && m != 0xC8 && m != 0xCC) {
        *height = Be16(p + at + 5);
        *width = Be16(p + at + 7);
        *fewest = (*width + 7) / 8 * ((*height + 7) / 8) / 8;
        return true;
      }
      at += 2 + Be16(p + at + 2);
    }
    return false;
  }
  if (type == IMGTYPE_PNG) {
    if (n < 24 || memcmp(p, "\x89PNG", 4) != 0) return false;
    *width = Be32(p + 16);
    *height = Be32(p + 20);
    *fewest = (*width + 1) * *height / 1032;
    return true;
  }
  return false;
}

}  // namespace

bool StoredThumbFits(MemFile* stream, int type, DWORD offset, DWORD size, int largestSide) {
  BYTE head[4096];
  DWORD got = 0;
  int64_t width = 0, height = 0, fewest = 0;
  // A head that cannot be read or told is left to the reader, which reports it.
  if (kqSetFilePosMem(stream, offset) != 1 ||
      !kqReadFileMem(stream, head, std::min<DWORD>(size, sizeof head), &got, nullptr) ||
      !ClaimedSize(head, got, type, &width, &height, &fewest))
    return true;
  return width <= largestSide && height <= largestSide && fewest <= size;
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
