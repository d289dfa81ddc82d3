// Turning a scanned frame (SANE's raw lines) into a packed DIB in global memory.
#pragma once

#include <stddef.h>

#include <windows.h>

namespace scankit {

// One frame's layout as the scanner reports it: grey or interleaved RGB samples of `depth`
// bits (1, 8 or 16; 16-bit samples in host order), `bytesPerLine` bytes a line.
struct FrameFormat {
  bool rgb;
  int depth;
  int pixelsPerLine;
  int bytesPerLine;
  int lines;
};

// The largest frame accepted (bytes of raw data and of the DIB).
constexpr size_t kMaxFrameBytes = size_t{256} << 20;

// A GMEM_MOVEABLE block with the packed DIB of the frame: 1 bit with the table white, black
// (SANE's line art marks black with 1), 8 bits with a grey ramp, or 24 bits. 0 when the
// format is not one of these, the sizes are out of range, or `size` is shorter than
// bytesPerLine * lines.
HGLOBAL PackFrame(const FrameFormat& format, const unsigned char* data, size_t size);

}  // namespace scankit
