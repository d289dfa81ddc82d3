// Packing scanned frames into DIBs.
#include "scanframe.h"

#include <string.h>

namespace scankit {

namespace {

// The sample's top 8 bits (16-bit samples are in host order).
inline unsigned char Sample(const unsigned char* line, int index, int depth) {
  if (depth == 8) return line[index];
  unsigned short value;
  // memcpy is used because the line need not be aligned for a short. A sample of 0x12AB gives
  // 0x12.
  memcpy(&value, line + 2 * static_cast<size_t>(index), 2);
  return static_cast<unsigned char>(value >> 8);
}

}  // namespace

HGLOBAL PackFrame(const FrameFormat& f, const unsigned char* data, size_t size) {
  const bool lineArt = !f.rgb && f.depth == 1;
  // RGB at depth 1 is refused too, since it does not count as line art.
  if (!data || (!lineArt && f.depth != 8 && f.depth != 16)) return nullptr;
  if (f.pixelsPerLine <= 0 || f.pixelsPerLine > 65535 || f.lines <= 0 || f.lines > 65535)
    return nullptr;
  const size_t samples = static_cast<size_t>(f.pixelsPerLine) * (f.rgb ? 3 : 1);
  const size_t needed = lineArt ? (samples + 7) / 8 : samples * (f.depth / 8);
  // A line may be longer than its samples need, but not shorter: 10 RGB pixels at 16 bits need 60
  // bytes.
  if (f.bytesPerLine < 0 || static_cast<size_t>(f.bytesPerLine) < needed) return nullptr;
  const size_t rawSize = static_cast<size_t>(f.bytesPerLine) * f.lines;
  if (rawSize > kMaxFrameBytes || size < rawSize) return nullptr;

  const int bitCount = lineArt ? 1 : f.rgb ? 24 : 8;
  const int colors = lineArt ? 2 : f.rgb ? 0 : 256;
  // Rows are rounded up to four bytes: 10 pixels of 24 bits are 240 bits, so 32 bytes.
  const size_t stride = (static_cast<size_t>(f.pixelsPerLine) * bitCount + 31) / 32 * 4;
  const size_t imageSize = stride * f.lines;
  const size_t total = sizeof(BITMAPINFOHEADER) + colors * sizeof(RGBQUAD) + imageSize;
  // Padding can make the DIB larger than the raw data: a grey line of one byte becomes four. It
  // therefore needs its own limit check.
  if (imageSize > kMaxFrameBytes) return nullptr;
  // Zeroed memory covers the row padding and the header fields not set below; a biCompression of 0
  // is BI_RGB.
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, total);
  if (!block) return nullptr;
  auto* header = static_cast<BITMAPINFOHEADER*>(GlobalLock(block));
  if (!header) {
    GlobalFree(block);
    return nullptr;
  }
  header->biSize = sizeof(BITMAPINFOHEADER);
  header->biWidth = f.pixelsPerLine;
  header->biHeight = f.lines;
  header->biPlanes = 1;
  header->biBitCount = static_cast<WORD>(bitCount);
  header->biSizeImage = static_cast<DWORD>(imageSize);
  header->biClrUsed = static_cast<DWORD>(colors);
  auto* table = reinterpret_cast<RGBQUAD*>(header + 1);
  for (int i = 0; i < colors; ++i) {
    const BYTE level = lineArt ? static_cast<BYTE>(i ? 0 : 255) : static_cast<BYTE>(i);
    table[i] = RGBQUAD{level, level, level, 0};
  }
  auto* bits = reinterpret_cast<unsigned char*>(table + colors);
  for (int y = 0; y < f.lines; ++y) {
    const unsigned char* line = data + static_cast<size_t>(f.bytesPerLine) * y;
    unsigned char* row = bits + stride * (f.lines - 1 - y);  // DIB rows run bottom-up
    if (lineArt) {
      // Only the bytes holding pixels are copied, as the scanner's line may be longer than the DIB
      // row.
      memcpy(row, line, needed);
    } else if (!f.rgb) {
      for (int x = 0; x < f.pixelsPerLine; ++x) row[x] = Sample(line, x, f.depth);
    } else {
      for (int x = 0; x < f.pixelsPerLine; ++x) {
        // DIB pixels are stored blue, green, red, so the first and third samples change places.
        row[3 * x + 0] = Sample(line, 3 * x + 2, f.depth);
        row[3 * x + 1] = Sample(line, 3 * x + 1, f.depth);
        row[3 * x + 2] = Sample(line, 3 * x + 0, f.depth);
      }
    }
  }
  // The block is returned unlocked, and the caller has to free it.
  GlobalUnlock(block);
  return block;
}

}  // namespace scankit
