// What the Photo CD codec's sources share: the pack seen from its start, the working planes,
// the 2x enlargement, the residual decoder and the conversion into a turned 24-bit image.
#pragma once

#include <cstdint>
#include <memory>

#include "memfile_window.h"
#include "photocdcodec.h"

namespace photocd {

constexpr DWORD kSector = 2048;

// The pack: the memory file seen from the position it had when the call began, read whole or
// by sectors.
class Pack : public adapt::MemFileWindow {
 public:
  using MemFileWindow::MemFileWindow;
  int ReadSector(uint64_t sector, BYTE* buffer) {
    int r = Seek(sector * kSector);
    return r == 1 ? Read(buffer, kSector) : r;
  }
};

// Three byte planes Y, C1, C2 of stride x rows + 1 bytes each (the spare byte takes the one
// value a residual row may write past its end).
struct Planes {
  int stride = 0;
  std::unique_ptr<BYTE[]> y, c1, c2;
  // False when memory fails.
  bool Make(int stride, int rows);
};

// Reads a stored base picture of w x h (row pairs: two luma rows, then half a row of each
// chroma plane) at the pack's position into the planes: 1, 0 short, -1 failure.
int ReadBase(Pack& pack, int w, int h, Planes& planes);

// Doubles the w x h block at the top-left of the plane (row stride s >= 2w, 2h rows) in
// place: 1, or 0 for a null plane.
int UpsamplePlane(int w, int h, int s, BYTE* plane);

// Adds one residual layer read at the file's position to the planes (row stride `stride`,
// `rows` luma rows): 1 when the layer was read to its end or its data ran out, 0 for a null
// argument, failed memory, a refused table or a row naming plane 1.
int DecodeResiduals(HWND window, MemFile* file, int stride, int rows, BYTE* y, BYTE* c1, BYTE* c2);

// Converts the w x h picture of the planes (chroma at full size) into a new 24-bit image,
// turned by `orientation` (1, 2 clockwise, 3 counter-clockwise), with the progress messages
// `message` to `window`: 24, or -1 when memory fails (outs null).
int ConvertPlanes(HWND window, UINT message, const Planes& planes, int w, int h, int orientation,
                  BITMAPINFOHEADER** header, BYTE** bits);

// The registered progress message for a window (0 without one): false when registering fails.
bool RegisterProgress(HWND window, UINT* message);

}  // namespace photocd
