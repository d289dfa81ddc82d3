// Helpers shared by the quantizers: working images, row tables and the table of VGA colours.
#pragma once

#include "colorquant.h"

#include <pixcore.h>

#include <cstdint>
#include <vector>

namespace colorquant {

extern const BYTE kVgaPalette[16][3];  // red, green, blue
// Level j of a channel with n equal steps.
int CubeLevel(int j, int n);

// True when a 32-bit image of this width and height would pass the image core's limit.
inline bool TooLarge(const BITMAPINFOHEADER* h) {
  return pixview::RowBytes(32, h->biWidth) * h->biHeight > DIBALLOC_MAXBYTES;
}

// An image made for the length of one call, freed with the image core.
struct WorkImage {
  BITMAPINFOHEADER* header = nullptr;
  BYTE* bits = nullptr;
  WorkImage() = default;
  WorkImage(const WorkImage&) = delete;
  WorkImage& operator=(const WorkImage&) = delete;
  ~WorkImage() {
    if (header != nullptr) DIB_Free(header, bits);
  }
};

// Makes `work` an image of `bitCount` with the size of `src`, filled from src's pixels.
bool MakeWorking(const BITMAPINFOHEADER* src, const BYTE* srcBits, int bitCount, WorkImage& work);

// The caller's source and destination of a quantizer and the images it works on (each the
// caller's, or a working copy at the depth the quantizer takes), with their row tables
// (entry i is picture row i from the top; both tables have the source's height, the
// destination's rows taken with its own row length).
struct QuantFrame {
  WorkImage srcWork, dstWork;
  const BITMAPINFOHEADER* src = nullptr;  // working or the caller's
  const BYTE* srcBits = nullptr;
  BITMAPINFOHEADER* dst = nullptr;  // working or the caller's
  BYTE* dstBits = nullptr;
  BITMAPINFOHEADER* callerDst = nullptr;
  BYTE* callerDstBits = nullptr;
  int width = 0, height = 0;
  int dstDepth = 0;
  int callerDstDepth = 0;
  std::vector<const BYTE*> srcRows;
  std::vector<BYTE*> dstRows;
  // Converts a working destination into the caller's; false when that fails.
  bool Finish();

 protected:
  // The size checks of every quantizer (both images bottom-up and not empty, the destination
  // no smaller than the source, whose width x height is written, neither above the image
  // core's limit); then takes the picture's size and the caller's destination.
  bool Begin(const BITMAPINFOHEADER* sh, BITMAPINFOHEADER* dh, BYTE* db);
  // The source (the destination) to work on at `bitCount` bits: the caller's own at its
  // depth, else a working copy; false when the copy cannot be made.
  bool TakeSource(const BITMAPINFOHEADER* sh, const BYTE* sb, int bitCount);
  bool TakeDestination(int bitCount);
  // Fills both row tables.
  void MakeRows();
};

// Source and destination of the two-pass, custom and one-pass quantizers, brought to 8 or
// 24 bits.
struct Mapping : QuantFrame {
  int srcDepth = 0;              // 8 or 24 (dstDepth too)
  BYTE srcPalette[3][256] = {};  // red, green, blue of an 8-bit source
  // Checks the arguments (source 4, 8, 24, 32 bits; destination 1, 4, 8, 24, 32 bits, no
  // smaller than the source, bottom-up) and makes the working images and row tables.
  bool Prepare(const BITMAPINFOHEADER* srcHeader, const BYTE* srcBits, BITMAPINFOHEADER* dstHeader,
               BYTE* dstBits);
  BYTE* DstTable() const { return reinterpret_cast<BYTE*>(dst) + 40; }
};

// A body that may throw std::bad_alloc, run behind an extern "C" export.
template <typename F>
int Guarded(F&& f) {
  try {
    return f();
  } catch (...) {
    return 0;
  }
}

}  // namespace colorquant
