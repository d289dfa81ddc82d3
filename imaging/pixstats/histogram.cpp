// Histograms of channels, luminance and palette indices, and their running sums.
#include "pixstats.h"
#include "stats_internal.h"

#include <colorspace.h>
#include <pixutil.h>

#include <cstring>

namespace pixstats {

bool ImageView::Open(const BITMAPINFOHEADER* header, const BYTE* data, unsigned depths) {
  if (data == nullptr || !View::Open(header, data)) return false;
  const int d = depth;
  // A depth not listed here, such as 16, maps to 0 and so fails against any mask. The depth is
  // read only after View::Open has accepted the header.
  const unsigned bit = d == 1    ? kDepth1
                       : d == 4  ? kDepth4
                       : d == 8  ? kDepth8
                       : d == 24 ? kDepth24
                       : d == 32 ? kDepth32
                                 : 0;
  return (bit & depths) != 0;
}

}  // namespace pixstats

using namespace pixstats;

namespace {

// Adds one entry from each of three 256-entry tables laid end to end, then drops 16 fraction bits.
// Colours are stored blue, green, red, hence c[2] for red. DIB_Histogram uses the result as a bin
// index without a check, so the tables must keep it within 0 to 255.
int Luminance(const int32_t* f, const BYTE* c) {
  return (f[c[2]] + f[256 + c[1]] + f[512 + c[0]]) >> 16;
}

}  // namespace

PF_EXTERN_C PF_API int DIB_Histogram(const BITMAPINFOHEADER* header, const BYTE* bits,
                                     HistogramRecord* record) {
  if (record == nullptr || record->count != 256) return 0;
  int32_t* bins[4] = {record->red, record->green, record->blue, record->luminance};
  for (int32_t* b : bins)
    if (b != nullptr) std::memset(b, 0, 256 * sizeof(int32_t));
  ImageView v;
  if (!v.Open(header, bits, kDepth1 | kDepth4 | kDepth8 | kDepth24 | kDepth32)) return 0;
  const int32_t* f = DIB_GetYCbCrLut()->rgbToYcc;
  for (int y = 0; y < v.height; ++y) {
    const BYTE* line = v.Line(y);
    for (int x = 0; x < v.width; ++x) {
      const BYTE* c = v.Colour(line, x);
      const int lum = Luminance(f, c);
      if (bins[0]) ++bins[0][c[2]];
      if (bins[1]) ++bins[1][c[1]];
      if (bins[2]) ++bins[2][c[0]];
      if (bins[3]) ++bins[3][lum];
    }
  }
  // Multiplied in 64 bits so that the product cannot overflow before it is narrowed.
  record->total = static_cast<int32_t>(int64_t{v.width} * v.height);
  return 1;
}

// Points hist at either the source's arrays or temporary ones filled by DIB_Histogram, then sums
// both kinds in one loop.
PF_EXTERN_C PF_API int DIB_CumulaHisto(const BITMAPINFOHEADER* header, const BYTE* bits,
                                       const HistogramRecord* source, HistogramRecord* cumulative) {
  if (cumulative == nullptr) return 0;
  int32_t* cum[4] = {cumulative->red, cumulative->green, cumulative->blue, cumulative->luminance};
  const int32_t* hist[4] = {};
  int length = 0;
  int32_t total = 0;
  uint32_t* temp[4] = {};
  // Channels without a temporary array are passed as null, as are all four when the counts come
  // from source.
  auto release = [&temp]() {
    for (uint32_t*& t : temp) {
      DIB_FreeVector(t);
      t = nullptr;
    }
  };
  // One missing pointer is enough to choose source, even if the other was given.
  if (header == nullptr || bits == nullptr) {
    if (source == nullptr) return 0;
    length = source->count;
    total = source->total;
    const int32_t* s[4] = {source->red, source->green, source->blue, source->luminance};
    for (int c = 0; c < 4; ++c) hist[c] = s[c];
  } else {
    ImageView v;
    if (!v.Open(header, bits, kDepth1 | kDepth4 | kDepth8 | kDepth24 | kDepth32)) return 0;
    // The cumulative arrays must hold the 256 sums of an image.
    if (cumulative->count < 256) return 0;
    for (int c = 0; c < 4; ++c) {
      // An unwanted channel keeps a null temp, which DIB_Histogram in turn takes as not wanted.
      if (cum[c] == nullptr) continue;
      temp[c] = DIB_ULvector(256);
      if (temp[c] == nullptr) {
        release();
        return 0;
      }
    }
    // The casts are allowed because int32_t and uint32_t may alias each other. The arrays need no
    // clearing here, as DIB_Histogram does it.
    HistogramRecord h{28,
                      0,
                      256,
                      reinterpret_cast<int32_t*>(temp[0]),
                      reinterpret_cast<int32_t*>(temp[1]),
                      reinterpret_cast<int32_t*>(temp[2]),
                      reinterpret_cast<int32_t*>(temp[3])};
    if (!DIB_Histogram(header, bits, &h)) {
      release();
      return 0;
    }
    // hist now points into temp, so release has to wait until the sums are done.
    for (int c = 0; c < 4; ++c) hist[c] = reinterpret_cast<const int32_t*>(temp[c]);
    length = 256;
    total = h.total;
  }
  // The sums are written into the caller's arrays: they must be long enough.
  if (length > cumulative->count) {
    release();
    return 0;
  }
  for (int c = 0; c < 4; ++c) {
    // A channel missing on either side is skipped and its cumulative array stays untouched.
    if (hist[c] == nullptr || cum[c] == nullptr || length < 1) continue;
    // Sums wrap like the 32-bit counts they are made of.
    uint32_t sum = 0;
    for (int i = 0; i < length; ++i) {
      // Each count is read before the same position is written, so source and cumulative may share
      // an array: 2, 3, 1 becomes 2, 5, 6 in place.
      sum += static_cast<uint32_t>(hist[c][i]);
      cum[c][i] = static_cast<int32_t>(sum);
    }
  }
  cumulative->total = total;
  release();
  return 1;
}

PF_EXTERN_C PF_API int DIB_IndexHisto(const BITMAPINFOHEADER* header, const BYTE* bits,
                                      IndexHistogramRecord* record) {
  if (record == nullptr || header == nullptr) return 0;
  const int d = header->biBitCount;
  if (d != 1 && d != 4 && d != 8) return 0;
  // One entry for each possible index, 16 at 4 bits, lets the loop below count without a range
  // check.
  if (record->count < (1 << d) || record->counts == nullptr) return 0;
  ImageView v;
  if (!v.Open(header, bits, kDepth1 | kDepth4 | kDepth8)) return 0;
  for (int y = 0; y < v.height; ++y) {
    const BYTE* line = v.Line(y);
    for (int x = 0; x < v.width; ++x) ++record->counts[v.Index(line, x)];
  }
  // Set rather than added to: after several calls counts covers all the images, total only the
  // last.
  record->total = static_cast<int32_t>(int64_t{v.width} * v.height);
  return 1;
}
