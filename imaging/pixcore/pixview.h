// Pixel addressing shared by the image libraries: the length of a stored row, palette indices
// inside packed rows, and a checked view of a bottom-up image given as a 40-byte header and
// its bits. Inline only, so that libraries below the image core can use it without linking it.
#pragma once

#include <windows.h>

#include <cstdint>
#include <cstring>

// Largest image block the image core makes (header, table and rows): requests above it are
// refused, so a size read from a file can never wrap into a short block. (The fuzz flavour
// sets a smaller one.)
#ifndef DIBALLOC_MAXBYTES
#define DIBALLOC_MAXBYTES 0x40000000
#endif

namespace pixview {

// Bytes of one stored row of `width` pixels of `bits` bits (rows end on a 4-byte boundary).
inline int64_t RowBytes(int64_t bits, int64_t width) { return (bits * width + 31) / 32 * 4; }

// Palette index of pixel x of a 1-, 2-, 4- or 8-bit row (most significant bits first).
inline int Index(const BYTE* row, int64_t x, int bits) {
  switch (bits) {
    case 1:
      return (row[x >> 3] >> (7 - (x & 7))) & 1;
    case 2:
      return (row[x >> 2] >> (6 - 2 * (x & 3))) & 3;
    case 4:
      return (x & 1) ? (row[x >> 1] & 0x0F) : (row[x >> 1] >> 4);
    default:
      return row[x];
  }
}

// Writes index v into pixel x of a 1-, 4- or 8-bit row; the other pixels of its byte stay.
inline void PutIndex(BYTE* row, int64_t x, int bits, int v) {
  switch (bits) {
    case 1: {
      const BYTE mask = static_cast<BYTE>(0x80 >> (x & 7));
      row[x >> 3] = static_cast<BYTE>((v & 1) ? (row[x >> 3] | mask) : (row[x >> 3] & ~mask));
      break;
    }
    case 4:
      row[x >> 1] = static_cast<BYTE>((x & 1) ? ((row[x >> 1] & 0xF0) | (v & 0x0F))
                                              : ((row[x >> 1] & 0x0F) | ((v & 0x0F) << 4)));
      break;
    default:
      row[x] = static_cast<BYTE>(v);
      break;
  }
}

// A depth a DIB stores pixels in.
inline bool KnownDepth(int bits) {
  return bits == 1 || bits == 4 || bits == 8 || bits == 16 || bits == 24 || bits == 32;
}

// A caller's header as a 40-byte header followed by a colour table of 4-byte entries. A 12-byte
// core header (BITMAPCOREHEADER, its table of 3-byte entries) is copied into the object and
// only its own 12 bytes and table are read; any other header is used where it is. Functions
// that take a caller's header read it through this before any 40-byte field.
class InfoHeader {
 public:
  explicit InfoHeader(const BITMAPINFOHEADER* h) : h_(h) {
    if (h == nullptr || h->biSize != sizeof(BITMAPCOREHEADER)) return;
    BITMAPCOREHEADER core;
    std::memcpy(&core, h, sizeof core);
    std::memset(&copy_, 0, sizeof(BITMAPINFOHEADER));
    copy_.info.biSize = sizeof(BITMAPINFOHEADER);
    copy_.info.biWidth = core.bcWidth;
    copy_.info.biHeight = core.bcHeight;
    copy_.info.biPlanes = core.bcPlanes;
    copy_.info.biBitCount = core.bcBitCount;
    copy_.info.biSizeImage =
        static_cast<DWORD>(RowBytes(core.bcBitCount, core.bcWidth) * core.bcHeight * core.bcPlanes);
    if (core.bcBitCount <= 8) {
      const BYTE* in = reinterpret_cast<const BYTE*>(h) + sizeof core;
      BYTE* out = copy_.raw + sizeof(BITMAPINFOHEADER);
      for (int i = 0; i < (1 << core.bcBitCount); ++i, in += 3, out += 4) {
        std::memcpy(out, in, 3);
        out[3] = 0;
      }
    }
    h_ = &copy_.info;
  }
  InfoHeader(const InfoHeader&) = delete;
  InfoHeader& operator=(const InfoHeader&) = delete;
  // The header to read: the caller's own, or the copy of a core header; null for null.
  const BITMAPINFOHEADER* get() const { return h_; }
  // True when the caller's header was a core header (the returned one is then the copy).
  bool Copied() const { return h_ == &copy_.info; }

 private:
  const BITMAPINFOHEADER* h_;
  union Block {
    BITMAPINFOHEADER info;
    BYTE raw[sizeof(BITMAPINFOHEADER) + 256 * 4];
  } copy_;
};

// A bottom-up image: its bits, its colour table (40 bytes past the header, whatever biSize
// says) and its geometry.
struct View {
  BYTE* bits = nullptr;
  BYTE* table = nullptr;
  int width = 0, height = 0, depth = 0;
  int64_t stride = 0;

  // False for a null header, a depth a DIB does not store, a width or height below 1 (a
  // top-down image among them) or rows above DIBALLOC_MAXBYTES. The bits may be null.
  bool Open(const BITMAPINFOHEADER* h, const BYTE* data) {
    if (h == nullptr || !KnownDepth(h->biBitCount) || h->biWidth < 1 || h->biHeight < 1)
      return false;
    const int64_t s = RowBytes(h->biBitCount, h->biWidth);
    if (s * h->biHeight > DIBALLOC_MAXBYTES) return false;
    bits = const_cast<BYTE*>(data);
    table = const_cast<BYTE*>(reinterpret_cast<const BYTE*>(h)) + 40;
    width = h->biWidth;
    height = h->biHeight;
    depth = h->biBitCount;
    stride = s;
    return true;
  }
  // Row r in memory order (the bottom line first).
  BYTE* Row(int r) const { return bits + r * stride; }
  // Colour-table entries of a palette image; 0 above 8 bits.
  int Entries() const { return depth <= 8 ? 1 << depth : 0; }
  // Palette index of pixel x of a 1-, 4- or 8-bit row.
  int Index(const BYTE* row, int x) const { return pixview::Index(row, x, depth); }
  // Blue, green, red of pixel x of a row of any depth but 16.
  const BYTE* Colour(const BYTE* row, int x) const {
    switch (depth) {
      case 24:
        return row + 3 * x;
      case 32:
        return row + 4 * x;
      default:
        return table + 4 * Index(row, x);
    }
  }
};

}  // namespace pixview
