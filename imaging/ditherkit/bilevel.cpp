// Argument checks, pixel values and output coding shared by the whole-image functions.
#include "bilevel.h"

#include <colorspace.h>
#include <pixcore.h>

#include <cstring>

namespace ditherkit {
namespace {

// Validates a source and destination bitmap pair, then moves pixels through it one picture row at
// a time. A caller fills a BiLevel through Prepare and, once that returns true, reads each row as
// numbers with Values, decides which pixels are white and hands the flags to Write. These methods
// rely on the sizes, depths and pointers Prepare stored, so none may run before it succeeds. The
// palette is set last, since source and destination may be the same bitmap.
bool SourceDepth(int d) { return d == 4 || d == 8 || d == 24 || d == 32; }
bool DestinationDepth(int d) { return d == 1 || d == 4 || d == 8 || d == 24 || d == 32; }
bool TooLarge(int bits, int w, int h) { return pixview::RowBytes(bits, w) * h > DIBALLOC_MAXBYTES; }

}  // namespace

// Each refusal comes before the first field is stored, so a false result leaves the struct as it
// was. A positive minHeight also shuts out negative heights, which the bottom-up row arithmetic of
// Values and Write can't address.
bool BiLevel::Prepare(const BITMAPINFOHEADER* sh, BYTE* sb, int greyFlag, BITMAPINFOHEADER* dh,
                      BYTE* db, int minWidth, int minHeight) {
  if (sh == nullptr || !SourceDepth(sh->biBitCount)) return false;
  if (sh->biWidth < minWidth || sh->biHeight < minHeight ||
      TooLarge(sh->biBitCount, sh->biWidth, sh->biHeight))
    return false;
  if (sb == nullptr) return false;
  if (dh == nullptr || !DestinationDepth(dh->biBitCount)) return false;
  if (dh->biWidth < minWidth || dh->biHeight < minHeight) return false;
  // Both images are addressed with the source's size.
  if (dh->biWidth != sh->biWidth || dh->biHeight != sh->biHeight) return false;
  // Working in place needs equal depths because a row is written over the bytes it was read from.
  // No 1-bit source is accepted, so 1-bit output needs its own buffer.
  if (db == nullptr) {
    if (dh->biBitCount != sh->biBitCount) return false;
    db = sb;
  }
  src = sh;
  srcBits = sb;
  dst = dh;
  dstBits = db;
  width = sh->biWidth;
  height = sh->biHeight;
  srcDepth = sh->biBitCount;
  dstDepth = dh->biBitCount;
  grey = greyFlag != 0;
  if (!grey) lut = DIB_GetYCbCrLut()->rgbToYcc;
  // Whole bytes without row padding: 10 pixels take (10 + 7) / 8 = 2 bytes at 1 bit and (40 + 7) /
  // 8 = 5 at 4 bits.
  if (dstDepth <= 4) packed.assign(static_cast<size_t>((int64_t{dstDepth} * width + 7) / 8), 0);
  return true;
}

void BiLevel::Values(int y, int* out) const {
  const BYTE* row = srcBits + (height - 1 - y) * pixview::RowBytes(srcDepth, width);
  const BYTE* table = reinterpret_cast<const BYTE*>(src) + 40;
  for (int x = 0; x < width; ++x) {
    const BYTE* c;
    switch (srcDepth) {
      case 4:
        c = table + 4 * pixview::Index(row, x, 4);
        break;
      case 8:
        c = table + 4 * row[x];
        break;
      case 24:
        c = row + 3 * x;
        break;
      default:
        c = row + 4 * x;
        break;
    }
    // With grey set the first byte, blue, stands for the whole pixel, and lut, which Prepare then
    // leaves null, isn't read.
    out[x] = grey ? c[0] : Luminance(lut, c[2], c[1], c[0]);
  }
}

void BiLevel::Write(int y, const BYTE* white) {
  BYTE* row = dstBits + (height - 1 - y) * pixview::RowBytes(dstDepth, width);
  switch (dstDepth) {
    case 1:
      std::memset(packed.data(), 0, packed.size());
      // The leftmost pixel is the highest bit: x = 10 lands in byte 1 with mask 0x80 >> 2 = 0x20.
      for (int x = 0; x < width; ++x)
        if (white[x]) packed[static_cast<size_t>(x >> 3)] |= static_cast<BYTE>(0x80 >> (x & 7));
      std::memcpy(row, packed.data(), packed.size());
      break;
    case 4:
      std::memset(packed.data(), 0, packed.size());
      for (int x = 0; x < width; ++x)
        if (white[x])
          packed[static_cast<size_t>(x >> 1)] |= static_cast<BYTE>((x & 1) ? 0x01 : 0x10);
      std::memcpy(row, packed.data(), packed.size());
      break;
    case 8:
      for (int x = 0; x < width; ++x) row[x] = white[x] ? 1 : 0;
      break;
    case 24:
      for (int x = 0; x < width; ++x) std::memset(row + 3 * x, white[x] ? 255 : 0, 3);
      break;
    default:
      for (int x = 0; x < width; ++x) {
        std::memset(row + 4 * x, white[x] ? 255 : 0, 3);
        row[4 * x + 3] = 0;
      }
      break;
  }
}

void SetBlackAndWhite(BITMAPINFOHEADER* header) {
  int count = 0, size = 0;
  BYTE* table = DIB_GetColorTable(header, &count, &size);
  if (table != nullptr && count >= 2 && size >= 3) {
    std::memset(table, 0, static_cast<size_t>(size));
    std::memset(table + size, 255, 3);
    if (size > 3) table[size + 3] = 0;
  }
}

// Writes eight bytes straight after the 40-byte header, so a palette destination must have room
// for two 4-byte entries there. Later entries keep their colours.
void BiLevel::SetTable() {
  if (dstDepth >= 24) return;
  BYTE* t = reinterpret_cast<BYTE*>(dst) + 40;
  const BYTE entries[8] = {0, 0, 0, 0, 255, 255, 255, 0};
  std::memcpy(t, entries, sizeof entries);
}

}  // namespace ditherkit
