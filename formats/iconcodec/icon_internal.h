// What the icon codec's sources share: little-endian fields, whole transfers, progress, the
// layout of one image's data and its decoding into pictures.
#pragma once

#include <cstdint>
#include <cstring>

#include "file_reader.h"
#include "iconcodec.h"
#include "pixview.h"
#include "platform/byteorder.h"
#include "uikit.h"

namespace iconcodec {

inline BYTE* PutU16(BYTE* p, unsigned v) {
  p[0] = BYTE(v);
  p[1] = BYTE(v >> 8);
  return p + 2;
}
inline BYTE* PutU32(BYTE* p, DWORD v) {
  for (int i = 0; i < 4; ++i) p[i] = BYTE(v >> (8 * i));
  return p + 4;
}

using adapt::FileReader;

// Reads n bytes: 1 all, 0 fewer, -1 when the file fails.
inline int ReadBytes(FileReader* file, void* buffer, DWORD n) { return file->Read(buffer, n); }
inline int WriteBytes(MemFile* file, const void* buffer, DWORD n) {
  DWORD put = 0;
  return kqWriteFileMem(file, buffer, n, &put, nullptr);
}
// Moves to start + offset computed in 64 bits: 1, or -1 when it cannot be set there.
inline int SeekTo(FileReader* file, DWORD start, uint64_t offset) {
  uint64_t at = uint64_t(start) + offset;
  return at <= 0xFFFFFFFEu && file->SetPos(DWORD(at)) ? 1 : -1;
}

inline bool ValidBitCount(int bits) {
  return bits == 1 || bits == 4 || bits == 8 || bits == 16 || bits == 24 || bits == 32;
}
inline int64_t TableBytes(int bits) { return bits <= 8 ? int64_t{4} << bits : 0; }
inline int64_t ColourRowBytes(int64_t width, int bits, int planes = 1) {
  return (planes * width * bits + 31) / 32 * 4;
}
inline int64_t MaskRowBytes(int64_t width) { return (width + 31) / 32 * 4; }
// 40 + table + colour rows + mask rows of an image `height` rows high.
inline int64_t ImageBytes(const BITMAPINFOHEADER* h, int64_t height) {
  return 40 + TableBytes(h->biBitCount) +
         (ColourRowBytes(h->biWidth, h->biBitCount, h->biPlanes) + MaskRowBytes(h->biWidth)) *
             height;
}

// ICO_SetIconImage over a block of `size` bytes whose header must describe data that fits:
// header size 40, planes 1, width >= 1, an even stored height >= 2, a known bit count. 1 or 0.
int SetCheckedImage(BYTE* block, int64_t size, IconImage* icon);

// IPD_Progress of a reader or writer: the opening (R << 16) and closing (R << 16 | R) message.
class Progress {
 public:
  // False when the message cannot be registered.
  bool Begin(HWND window, WPARAM operation);
  void Send(int total, int step) const;
  void End() const {
    if (window_) Send(range_, range_);
  }
  int Range() const { return range_; }

 private:
  HWND window_ = nullptr;
  UINT message_ = 0;
  WPARAM operation_ = 0;
  int range_ = 0;
};

// The resolution of an image header when both pixels-per-metre fields are set.
void FillResolution(const BITMAPINFOHEADER* h, DibResolution* resolution);
// {1, 0, 0} for icons, {2, x, y} for cursors.
void FillParam(IconFileParam* param, int kind, int x, int y);

// The colour image and the mask of a checked icon record: the image's bit count, 0 when a
// conversion is refused, -1 when memory runs out. With maskHeader the mask is a 1-bit image
// allocated with maskFlags (rows converted through a black-and-white table), without it the
// mask rows are copied into a bits-only block. The record's height is halved in the block.
int DecodeImage(const IconImage& icon, int colorFlags, int maskFlags, DibResolution* resolution,
                BITMAPINFOHEADER** colorHeader, BYTE** colorBits, BITMAPINFOHEADER** maskHeader,
                BYTE** maskBits);

// Image `image` (negative: 0) of the ICO/CUR file at `start` read raw into a checked record:
// the entry's byte size (the block is then the caller's), 0 or -1. The position is left
// anywhere.
int ReadIconRaw(FileReader* file, DWORD start, int image, IconFileParam* param, IconImage* icon);
// ICO_GetImageCount over a reader.
int IconCount(FileReader* file);

// A resource name: a number, or a text copy freed with the runtime's free.
struct ResourceName {
  LPCSTR name = nullptr;
  bool text = false;
  ResourceName() = default;
  ~ResourceName();
  ResourceName(const ResourceName&) = delete;
  ResourceName& operator=(const ResourceName&) = delete;
};
// The n-th name (negative: 0) of the type in the module's enumeration order: 1, or 0 when
// there is none.
int GetResourceNameByIndex(HMODULE module, LPCSTR type, int n, ResourceName* out);
// The bytes of a resource: 1, or -1 when it cannot be found, loaded or locked.
int LockedResource(HMODULE module, LPCSTR name, LPCSTR type, const BYTE** data, DWORD* size);
// The bytes of the n-th resource of a numeric type: 1, 0 when there is none (or no module),
// -1 when it cannot be found, loaded or locked.
int ResourceByIndex(HMODULE module, int type, int n, const BYTE** data, DWORD* size);

// A kqAlloc block freed at scope end unless released.
class Block {
 public:
  Block() = default;
  ~Block() { kqFree(p_); }
  Block(const Block&) = delete;
  Block& operator=(const Block&) = delete;
  bool Alloc(int64_t size) {
    return size >= 0 && size <= 0x7FFFFFFF && kqAlloc(nullptr, int(size), &p_) && (p_ || !size);
  }
  BYTE* get() const { return p_; }
  BYTE* release() {
    BYTE* p = p_;
    p_ = nullptr;
    return p;
  }

 private:
  BYTE* p_ = nullptr;
};

// The row of a bottom-up image counted from the top.
inline BYTE* RowFromTop(const BYTE* bits, int64_t rowBytes, int height, int y) {
  return const_cast<BYTE*>(bits) + rowBytes * (height - 1 - y);
}
// Pixel value of a 1-, 4- or 8-bit row.
inline int IndexAt(const BYTE* row, int bits, int x) {
  switch (bits) {
    case 1:
      return (row[x >> 3] >> (7 - (x & 7))) & 1;
    case 4:
      return (x & 1) ? row[x >> 1] & 15 : row[x >> 1] >> 4;
    default:
      return row[x];
  }
}
inline void SetIndexAt(BYTE* row, int bits, int x, int v) {
  switch (bits) {
    case 1: {
      BYTE m = BYTE(0x80 >> (x & 7));
      row[x >> 3] = BYTE(v ? row[x >> 3] | m : row[x >> 3] & ~m);
      break;
    }
    case 4:
      row[x >> 1] = BYTE((x & 1) ? (row[x >> 1] & 0xF0) | (v & 15) : (row[x >> 1] & 15) | v << 4);
      break;
    default:
      row[x] = BYTE(v);
  }
}

// The colour table of a picture of 8 bits or fewer as 256 (blue, green, red, 0) entries, the
// missing ones black; false when the picture has none.
bool ReadTable(const BITMAPINFOHEADER* h, RGBQUAD (&table)[256]);

}  // namespace iconcodec
