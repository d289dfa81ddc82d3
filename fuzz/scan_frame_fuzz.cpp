// links: scankit platform
// A scanned frame as the scanner reports it (layout values and line bytes): any layout is
// packed into a DIB of exactly the size its header gives, or refused.
#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "../app/scankit/scanframe.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // rgb (1 byte), depth (1), pixels per line, bytes per line, lines (2 bytes each), then lines.
  if (size < 8) return 0;
  auto u16 = [&](size_t at) { return static_cast<int>(data[at] | data[at + 1] << 8); };
  scankit::FrameFormat format{(data[0] & 1) != 0, data[1], u16(2), u16(4), u16(6)};
  HGLOBAL block = scankit::PackFrame(format, data + 8, size - 8);
  if (!block) return 0;
  auto* h = static_cast<BITMAPINFOHEADER*>(GlobalLock(block));
  size_t stride = (static_cast<size_t>(h->biWidth) * h->biBitCount + 31) / 32 * 4;
  if (GlobalSize(block) != h->biSize + h->biClrUsed * 4 + stride * h->biHeight) {
    fprintf(stderr, "scan_frame_fuzz: block size differs from its header\n");
    abort();
  }
  GlobalUnlock(block);
  GlobalFree(block);
  return 0;
}
