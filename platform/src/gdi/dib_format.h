// Device-independent bitmap layouts: the known depths, row sizes, colour tables and bit
// masks, one bounded reader of a DIB's header (with its masks, colour table and rows), and the
// pixel indices of 1-, 4- and 8-bit rows. Shared by the GDI and the icon decoder; not part of
// the layer's public interface. Sizes are computed in 64 bits.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "windows.h"

namespace pf {
namespace gdi {

// The most bytes the rows of one bitmap (or one DIB read) may take.
constexpr int64_t kMaxDibBytes = int64_t(1) << 30;

inline bool KnownDepth(int bpp) {
  return bpp == 1 || bpp == 4 || bpp == 8 || bpp == 16 || bpp == 24 || bpp == 32;
}
// Whether `rows` rows of `stride` bytes stay within kMaxDibBytes (rows >= 1).
inline bool FitsDibBytes(int64_t stride, int64_t rows) { return stride <= kMaxDibBytes / rows; }
// Bytes per row of a DIB (rows padded to 4 bytes).
inline int64_t DibStride(int64_t width, int bpp) { return (width * bpp + 31) / 32 * 4; }
// Bytes per row of a device-dependent bitmap's bits and of icon bits and masks given as such
// (rows padded to 2 bytes).
inline int64_t WordStride(int64_t width, int bpp) { return (width * bpp + 15) / 16 * 2; }
// Colour-table entries the header declares: biClrUsed when set (at every depth), else the
// full table of an indexed depth, else none. The masks of BI_BITFIELDS are not counted.
size_t DibColorCount(const BITMAPINFOHEADER& h);

// Index of pixel x in a row of 1, 4 or 8 bits (leftmost pixel in the high bits).
inline uint32_t ReadIndex(const uint8_t* row, int x, int bpp) {
  switch (bpp) {
    case 1:
      return (row[x >> 3] >> (7 - (x & 7))) & 1;
    case 4:
      return (x & 1) ? (row[x >> 1] & 0x0F) : (row[x >> 1] >> 4);
    default:
      return row[x];
  }
}
void WriteIndex(uint8_t* row, int x, int bpp, uint32_t v);

// A colour mask's lowest set bit and the length of its run of set bits from there.
void MaskShift(DWORD mask, int& shift, int& width);
// A field of `width` bits widened to 8 (its high bits repeated below it).
uint8_t ExpandField(uint32_t v, int width);

// What ReadDib may find after the header.
enum class DibPart {
  kInfo,    // header, masks and colour table only: the rows are given apart
  kPacked,  // a packed DIB: the rows follow the colour table
  kIcon,    // an icon image: bottom-up, the height doubled, the rows then a 1-bit AND mask
};

// A DIB as its header describes it.
struct DibFormat {
  BITMAPINFOHEADER header{};  // the first 40 bytes as given
  int width = 0, height = 0;  // height in rows (an icon image: without its mask)
  bool topDown = false;
  int bpp = 0;
  int64_t stride = 0;          // bytes per row
  DWORD masks[3] = {0, 0, 0};  // red, green, blue of 16 and 32 bits (BI_RGB: the defaults)
  int shifts[3] = {0, 0, 0}, widths[3] = {0, 0, 0};
  const uint8_t* table = nullptr;  // colour table: `colors` entries of `entrySize` bytes
  size_t colors = 0, entrySize = 4;
  size_t infoSize = 0;            // header, masks and colour table
  int64_t imageSize = 0;          // bytes of the rows (RLE: biSizeImage)
  const uint8_t* bits = nullptr;  // packed DIBs and icon images: the rows
  const uint8_t* mask = nullptr;  // icon images: the AND mask's rows (DibStride(width, 1))

  // The colour table of an indexed depth as 2^bpp COLORREFs (entries the table lacks are
  // black); DIB_PAL_COLORS entries index `pal`. Empty for the other depths.
  std::vector<COLORREF> Palette(const std::vector<PALETTEENTRY>* pal) const;
  // The colour of pixel x of a row, indexed depths through `palette`.
  COLORREF Color(const uint8_t* row, int x, const std::vector<COLORREF>& palette) const;
};

// Reads a DIB's layout from the `size` bytes at `data` (SIZE_MAX where the caller vouches for
// them): a header of 40 bytes or more (at most 1024), a known depth, BI_RGB, BI_BITFIELDS
// (16 and 32 bits; the masks follow a 40-byte header, else lie in it) or RLE (bottom-up;
// not in icon images), a colour table of `DIB_RGB_COLORS` quads or `DIB_PAL_COLORS` indices
// (at most 256 for indexed depths) and, for `kPacked` and `kIcon`, the rows (and mask) after
// it; at most kMaxDibBytes of rows. False when anything lies past `size` or is not one of these.
bool ReadDib(const void* data, size_t size, UINT usage, DibPart part, DibFormat& f);

}  // namespace gdi
}  // namespace pf
