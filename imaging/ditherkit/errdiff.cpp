// Error diffusion of a 24-bit picture into black and white, raster or serpentine:
// Floyd-Steinberg (24- or 8-bit destination), Jarvis-Judice-Ninke and Floyd-Steinberg
// against an adjustable level (24-bit destinations). Failures are also stored as the image
// core's last error.
#include "errdiff.h"

#include "bilevel.h"

#include <colorspace.h>
#include <pixcore.h>
#include <uikit.h>

#include <climits>
#include <cstdint>
#include <cstring>

namespace ditherkit {
namespace {

// Turns a 24-bit picture into black and white by pushing each pixel's error onto pixels not yet
// visited. Diffuse does the work for all three kinds; the entry points choose the kind, pass a
// level or null, and turn exceptions into -1. Padded error rows rotate after each picture row, and
// ErrorRows frees them when Diffuse returns. Refusals and failed allocations leave through Fail,
// while success ends by setting the two palette entries.
enum class Kind { kFS, kJJN, kLevel };

// Error rows of the allocator, freed on every way out.
struct ErrorRows {
  // Null marks a slot as not allocated, so cleanup also works after a partial set of allocations
  // and for kinds that use two rows.
  int32_t* row[3] = {nullptr, nullptr, nullptr};
  ~ErrorRows() {
    for (int32_t* r : row)
      if (r != nullptr) kqFree(r);
  }
};

int Fail(int result) {
  // A refusal, 0, is stored as DIBERR_NONE, so a caller has to check the returned value to notice
  // it.
  DIB_SetLastError(result < 0 ? DIBERR_RESOURCE : DIBERR_NONE);
  return result;
}

int Diffuse(Kind kind, HWND hwnd, int mode, const double* levelPtr, const BITMAPINFOHEADER* sh,
            const BYTE* sb, BITMAPINFOHEADER* dh, BYTE* db) {
  if (sh == nullptr || dh == nullptr || sb == nullptr || db == nullptr) return Fail(0);
  const int s = sh->biBitCount, d = dh->biBitCount;
  if (s != 4 && s != 8 && s != 24) return Fail(0);
  if (d != 1 && d != 4 && d != 8 && d != 24) return Fail(0);
  // Both images are addressed with the source's size: the destination must have it.
  const int width = sh->biWidth, height = sh->biHeight;
  if (width < 1 || height < 1 || dh->biWidth != width || dh->biHeight != height) return Fail(0);
  const int64_t srcStride = pixview::RowBytes(s, width);
  const int64_t dstStride = pixview::RowBytes(d, width);
  if (srcStride * height > DIBALLOC_MAXBYTES || dstStride * height > DIBALLOC_MAXBYTES)
    return Fail(0);

  const bool serpentine = mode == 1;
  // The margin equals the farthest sideways push, so error sent past a picture edge lands in
  // padding and is dropped. The row count covers the current row plus the rows below that the
  // kernel reaches.
  const int margin = kind == Kind::kJJN ? 2 : 1;
  const int rows = kind == Kind::kJJN ? 3 : 2;
  const int64_t entries = int64_t{width} + 2 * margin;
  // The allocator gets the byte count as an int, so a larger row is reported as out of memory
  // before the cast could cut it.
  if (entries * 4 > INT_MAX) return Fail(-1);
  ErrorRows err;
  for (int i = 0; i < rows; ++i)
    if (!kqAlloc(hwnd, static_cast<int>(entries * 4), &err.row[i])) return Fail(-1);

  const bool converted = s == 24 && (d == 24 || (kind == Kind::kFS && d == 8));
  if (!converted) return Fail(0);

  double level = levelPtr != nullptr ? *levelPtr : 0.5;
  // Phrased as a negated range test so that NaN also falls back to 0.5.
  if (!(level >= 0.0 && level <= 1.0)) level = 0.5;
  const double threshold = level * 1024.0;

  const int32_t* lut = DIB_GetYCbCrLut()->rgbToYcc;
  int32_t* cur = err.row[0] + margin;  // cur[x] belongs to column x
  int32_t* nxt = err.row[1] + margin;
  int32_t* after = rows == 3 ? err.row[2] + margin : nullptr;

  for (int y = 0; y < height; ++y) {
    const BYTE* in = sb + (height - 1 - y) * srcStride;
    BYTE* out = db + (height - 1 - y) * dstStride;
    // In serpentine mode odd rows run right to left. The sideways pushes use dir as well, so error
    // in the current row still goes to pixels not yet decided.
    const int dir = (serpentine && (y & 1)) ? -1 : 1;
    int x = dir > 0 ? 0 : width - 1;
    if (kind == Kind::kLevel) std::memset(nxt - margin, 0, static_cast<size_t>(entries) * 4);
    for (int n = 0; n < width; ++n, x += dir) {
      const BYTE* p = in + 3 * x;
      const int luma = Luminance(lut, p[2], p[1], p[0]);
      bool white;
      int32_t v;
      if (kind == Kind::kLevel) {
        // Counts in 1/1024 of full range. Luminance 200 gives 803; with no carried error and level
        // 0.5 that passes 512, turns white and leaves 803 - 512 - 512 = -221.
        v = (luma * 1024) / 255 + cur[x];
        white = v >= threshold;
        if (white) v = static_cast<int32_t>(v - threshold - 512.0);
      } else {
        v = luma + cur[x];
        v = v < 0 ? 0 : v > 255 ? 255 : v;
        white = v > 128;
        if (white) v -= 255;
      }
      if (d == 8) {
        out[x] = white ? 1 : 0;  // entry 1 of the table is white
      } else {
        std::memset(out + 3 * x, white ? 255 : 0, 3);
      }
      if (kind == Kind::kJJN) {
        // The weights add up to 48. Only the two pushes within the current row need dir, since the
        // weights for the rows below are the same on both sides.
        cur[x + dir] += 7 * v / 48;
        cur[x + 2 * dir] += 5 * v / 48;
        nxt[x - 2] += 3 * v / 48;
        nxt[x - 1] += 5 * v / 48;
        nxt[x] += 7 * v / 48;
        nxt[x + 1] += 5 * v / 48;
        nxt[x + 2] += 3 * v / 48;
        after[x - 2] += v / 48;
        after[x - 1] += 3 * v / 48;
        after[x] += 5 * v / 48;
        after[x + 1] += 3 * v / 48;
        after[x + 2] += v / 48;
      } else {
        // With v = 32 on a leftward row, x - 1 gets 14, and in the row below x + 1 gets 6, x gets
        // 10 and x - 1 gets 2.
        cur[x + dir] += 7 * v / 16;
        nxt[x - dir] += 3 * v / 16;
        nxt[x] += 5 * v / 16;
        nxt[x + dir] += v / 16;
      }
    }
    // The rows move up; the old current row, cleared, becomes the last.
    int32_t* old = cur;
    // Pushes add to what is there, so a reused row must start at zero or old errors would return
    // further down.
    std::memset(old - margin, 0, static_cast<size_t>(entries) * 4);
    if (after != nullptr) {
      cur = nxt;
      nxt = after;
      after = old;
    } else {
      cur = nxt;
      nxt = old;
    }
  }

  // Gives the indices 0 and 1 of an 8-bit destination their colours. Coming after the loop, it
  // leaves the table alone when a call is refused.
  SetBlackAndWhite(dh);
  return 1;
}

}  // namespace

int kqImgErrorDiffusion_JJN(HWND hwnd, int mode, const BITMAPINFOHEADER* srcHeader,
                            const BYTE* srcBits, BITMAPINFOHEADER* dstHeader, BYTE* dstBits) {
  try {
    return Diffuse(Kind::kJJN, hwnd, mode, nullptr, srcHeader, srcBits, dstHeader, dstBits);
  } catch (...) {
    return Fail(-1);
  }
}

// A null level, or one outside 0..1, counts as 0.5.
int kqImgErrorDiffusion_Level(HWND hwnd, int mode, const double* level,
                              const BITMAPINFOHEADER* srcHeader, const BYTE* srcBits,
                              BITMAPINFOHEADER* dstHeader, BYTE* dstBits) {
  try {
    return Diffuse(Kind::kLevel, hwnd, mode, level, srcHeader, srcBits, dstHeader, dstBits);
  } catch (...) {
    return Fail(-1);
  }
}

}  // namespace ditherkit

// The catch keeps C++ exceptions from crossing the C interface.
PF_EXTERN_C PF_API int kqImgErrorDiffusion_FS(HWND hwnd, int mode,
                                              const BITMAPINFOHEADER* srcHeader,
                                              const BYTE* srcBits, BITMAPINFOHEADER* dstHeader,
                                              BYTE* dstBits) {
  try {
    return ditherkit::Diffuse(ditherkit::Kind::kFS, hwnd, mode, nullptr, srcHeader, srcBits,
                              dstHeader, dstBits);
  } catch (...) {
    return ditherkit::Fail(-1);
  }
}
