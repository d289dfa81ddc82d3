// Device-independent bitmap layouts: colour tables, masks, the bounded header reader.
#include "gdi/dib_format.h"
#include "platform/byteorder.h"

#include <cstring>

namespace pf {
namespace gdi {

namespace {

// Turns the raw bytes of a DIB into a checked DibFormat and then into colours. ReadDib copies the
// header, then works out row size, masks and table position in turn, and stores pointers into the
// caller's buffer, so that buffer must outlive the DibFormat. Palette reads the colour table
// through those pointers; Color decodes one pixel with that palette or with the shifts and widths
// MaskShift derived.
constexpr uint32_t kMaxHeaderSize = 1024;
constexpr uint32_t kMaskedHeaderSize = 52;  // a 40-byte header and three masks

}  // namespace

size_t DibColorCount(const BITMAPINFOHEADER& h) {
  if (h.biClrUsed) return h.biClrUsed;
  return h.biBitCount <= 8 ? size_t(1) << h.biBitCount : 0;
}

// Changes only the bits of pixel x and keeps its neighbours in the byte, so pixels may be written
// in any order. At 4 bits, x = 5 lands in the low half of row[2].
void WriteIndex(uint8_t* row, int x, int bpp, uint32_t v) {
  switch (bpp) {
    case 1: {
      uint8_t m = uint8_t(0x80 >> (x & 7));
      if (v & 1)
        row[x >> 3] |= m;
      else
        row[x >> 3] &= uint8_t(~m);
      break;
    }
    case 4:
      if (x & 1)
        row[x >> 1] = uint8_t((row[x >> 1] & 0xF0) | (v & 0x0F));
      else
        row[x >> 1] = uint8_t((row[x >> 1] & 0x0F) | ((v & 0x0F) << 4));
      break;
    default:
      row[x] = uint8_t(v);
      break;
  }
}

void MaskShift(DWORD mask, int& shift, int& width) {
  shift = 0;
  width = 0;
  // A zero mask has no lowest bit, so the loop below would never end. Width 0 later makes
  // ExpandField return 0.
  if (!mask) return;
  while (!(mask & 1)) {
    mask >>= 1;
    ++shift;
  }
  while (mask & 1) {
    mask >>= 1;
    ++width;
  }
}

uint8_t ExpandField(uint32_t v, int width) {
  if (width <= 0) return 0;
  if (width >= 8) return uint8_t(v >> (width - 8));
  uint32_t r = v << (8 - width);
  // Width 3 and v = 5 start as 0xA0, become 0xB4 and end as 0xB6, the bits 101 repeated; a full
  // field reaches 255.
  for (int w = width; w < 8; w += width) r |= r >> width;  // replicate the high bits
  return uint8_t(r & 0xFF);
}

bool ReadDib(const void* data, size_t size, UINT usage, DibPart part, DibFormat& f) {
  const auto* p = static_cast<const uint8_t*>(data);
  if (!p || size < sizeof(BITMAPINFOHEADER)) return false;
  f = DibFormat();
  BITMAPINFOHEADER& h = f.header;
  std::memcpy(&h, p, sizeof h);
  // INT32_MIN is refused because negating it for a top-down height would overflow.
  if (h.biSize < sizeof h || h.biSize > kMaxHeaderSize || h.biSize > size || h.biWidth <= 0 ||
      h.biHeight == 0 || h.biHeight == INT32_MIN || !KnownDepth(h.biBitCount))
    return false;
  f.width = h.biWidth;
  f.bpp = h.biBitCount;
  f.topDown = h.biHeight < 0;
  f.height = f.topDown ? -h.biHeight : h.biHeight;
  if (part == DibPart::kIcon) {
    if (f.topDown || f.height < 2) return false;
    f.height /= 2;
  }
  f.stride = DibStride(f.width, f.bpp);
  // Checked before the product is formed, so imageSize stays bounded.
  if (!FitsDibBytes(f.stride, f.height)) return false;
  f.imageSize = f.stride * f.height;

  size_t tableAt = h.biSize;
  switch (h.biCompression) {
    case BI_RGB:
      if (f.bpp == 16) {
        f.masks[0] = 0x7C00;
        f.masks[1] = 0x03E0;
        f.masks[2] = 0x001F;
      } else if (f.bpp == 32) {
        f.masks[0] = 0xFF0000;
        f.masks[1] = 0xFF00;
        f.masks[2] = 0xFF;
      }
      break;
    case BI_BITFIELDS:
      if ((f.bpp != 16 && f.bpp != 32) || size < kMaskedHeaderSize) return false;
      for (int i = 0; i < 3; ++i) f.masks[i] = PfReadLE32(p + 40 + 4 * i);
      // With a 40-byte header the masks lie between header and table, so the table starts at 52; a
      // header of 52 bytes or more already contains them.
      if (tableAt < kMaskedHeaderSize) tableAt = kMaskedHeaderSize;
      break;
    case BI_RLE8:
    case BI_RLE4:
      if (f.bpp != (h.biCompression == BI_RLE8 ? 8 : 4) || f.topDown || h.biSizeImage == 0 ||
          part == DibPart::kIcon)
        return false;
      // RLE rows have no fixed length, so the declared size replaces stride times height.
      f.imageSize = h.biSizeImage;
      break;
    default:
      return false;
  }
  for (int i = 0; i < 3; ++i) MaskShift(f.masks[i], f.shifts[i], f.widths[i]);

  f.colors = DibColorCount(h);
  if (f.bpp <= 8 && f.colors > 256) return false;
  f.entrySize = usage == DIB_PAL_COLORS ? 2 : 4;
  // Summed in 64 bits, so a huge biClrUsed cannot wrap past the size check.
  uint64_t info = uint64_t(tableAt) + uint64_t(f.colors) * f.entrySize;
  if (info > size) return false;
  f.table = p + tableAt;
  f.infoSize = size_t(info);
  if (part == DibPart::kInfo) return true;

  uint64_t rest = size - info;
  uint64_t maskSize = part == DibPart::kIcon ? uint64_t(DibStride(f.width, 1)) * f.height : 0;
  // The first test must come first: it keeps the subtraction in the second from wrapping.
  if (uint64_t(f.imageSize) > rest || maskSize > rest - uint64_t(f.imageSize)) return false;
  f.bits = p + f.infoSize;
  if (part == DibPart::kIcon) f.mask = f.bits + f.imageSize;
  return true;
}

std::vector<COLORREF> DibFormat::Palette(const std::vector<PALETTEENTRY>* pal) const {
  std::vector<COLORREF> out;
  if (bpp > 8) return out;
  out.assign(size_t(1) << bpp, RGB(0, 0, 0));
  // Surplus entries are ignored and missing ones stay black.
  for (size_t i = 0; i < colors && i < out.size(); ++i) {
    const uint8_t* e = table + i * entrySize;
    if (entrySize == 2) {
      size_t index = size_t(e[0] | e[1] << 8);
      if (pal && index < pal->size()) {
        const PALETTEENTRY& pe = (*pal)[index];
        out[i] = RGB(pe.peRed, pe.peGreen, pe.peBlue);
      }
    } else {
      out[i] = RGB(e[2], e[1], e[0]);
    }
  }
  return out;
}

COLORREF DibFormat::Color(const uint8_t* r, int x, const std::vector<COLORREF>& palette) const {
  uint32_t p;
  switch (bpp) {
    case 1:
    case 4:
    case 8: {
      uint32_t i = ReadIndex(r, x, bpp);
      return i < palette.size() ? palette[i] : 0;
    }
    case 16:
      p = uint32_t(r[2 * x]) | uint32_t(r[2 * x + 1]) << 8;
      break;
    case 24:
      return RGB(r[3 * x + 2], r[3 * x + 1], r[3 * x]);
    default: {
      const uint8_t* q = r + 4 * size_t(x);
      if (masks[0] == 0xFF0000 && masks[1] == 0xFF00 && masks[2] == 0xFF)
        return RGB(q[2], q[1], q[0]);
      p = PfReadLE32(q);
      break;
    }
  }
  return RGB(ExpandField((p & masks[0]) >> shifts[0], widths[0]),
             ExpandField((p & masks[1]) >> shifts[1], widths[1]),
             ExpandField((p & masks[2]) >> shifts[2], widths[2]));
}

}  // namespace gdi
}  // namespace pf
