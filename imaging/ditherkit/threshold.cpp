// Thresholding at one level, and the P-tile and Otsu methods that find the level from the
// histograms of an image (or from a caller's histogram record).
#include "bilevel.h"

#include <colorspace.h>
#include <pixstats.h>

#include <cstring>
#include <vector>

using namespace ditherkit;

namespace {

// Makes a two-valued image by comparing each pixel value with one level, and finds such levels per
// channel, either from a wanted share of the pixels or from the split that best separates two
// groups of bins. Both finders take the image when header and bits are given, and otherwise a
// caller's record of 2 to 256 bins. Channel slots run red, green, blue, luminance, the order of
// bits 0 to 3 of the channel mask. A null slot means the channel is skipped and its output field
// keeps its old value.
int32_t* const* Channels(const HistogramRecord* r, int32_t* out[4]) {
  out[0] = r->red;
  out[1] = r->green;
  out[2] = r->blue;
  out[3] = r->luminance;
  return out;
}

// Counts 256 bins per wanted channel (arrays of `wanted` that are non-null) of an image of
// 1, 4, 8, 24 or 32 bits (`allow32` false refuses 32 bits), through the histograms of the
// image core's statistics library.
bool ImageHistogram(const BITMAPINFOHEADER* h, const BYTE* bits, int32_t* wanted[4], bool allow32,
                    int32_t* total) {
  HistogramRecord record{28, 0, 256, wanted[0], wanted[1], wanted[2], wanted[3]};
  // A refused 32-bit image still leaves the wanted arrays zeroed. A null header is not judged here
  // but handed on to DIB_Histogram.
  if (!allow32 && h != nullptr && h->biBitCount == 32) {
    for (int c = 0; c < 4; ++c)
      if (wanted[c]) std::memset(wanted[c], 0, 256 * sizeof(int32_t));
    return false;
  }
  if (!DIB_Histogram(h, bits, &record)) return false;
  *total = record.total;
  return true;
}

bool HasArray(const HistogramRecord* r) {
  return r->red != nullptr || r->green != nullptr || r->blue != nullptr || r->luminance != nullptr;
}

// A mask of 0 stands for all four channels; 5, for example, selects red (bit 0) and blue (bit 2).
int Selected(int channels) { return channels == 0 ? 0x0F : channels; }

}  // namespace

// Works row by row: Prepare must succeed first because it supplies the width and height, then each
// row is read whole, compared and written, and the colour table is set once at the end.
PF_EXTERN_C PF_API int DIB_Threshold(const BITMAPINFOHEADER* srcHeader, BYTE* srcBits, int grey,
                                     unsigned int threshold, int type, BITMAPINFOHEADER* dstHeader,
                                     BYTE* dstBits) try {
  return Guarded([&]() -> int {
    // An unknown comparison type falls back to "greater than", which is also the default branch of
    // the switch below.
    if (type < 0 || type > 3) type = THRESHOLD_GREATER;
    unsigned t = threshold;
    // The level is clamped so that both outcomes stay possible for values 0 to 255. With > or <= a
    // level of 255 would put every value on one side, so the top is 254; with < or >= a level of 0
    // would do the same, so the range is 1 to 255. The parameter is unsigned, so a negative
    // argument arrives as a huge number and ends at the top of the range.
    if (type == THRESHOLD_GREATER || type == THRESHOLD_LESSEQUAL) {
      if (t > 254) t = 254;
    } else {
      if (t > 255) t = 255;
      if (t == 0) t = 1;
    }
    const int level = static_cast<int>(t);
    BiLevel job;
    if (!job.Prepare(srcHeader, srcBits, grey, dstHeader, dstBits, 1, 1)) return 0;
    std::vector<int> values(static_cast<size_t>(job.width));
    std::vector<BYTE> white(static_cast<size_t>(job.width));
    for (int y = 0; y < job.height; ++y) {
      job.Values(y, values.data());
      for (int x = 0; x < job.width; ++x) {
        const int v = values[static_cast<size_t>(x)];
        bool on;
        switch (type) {
          case THRESHOLD_LESS:
            on = v < level;
            break;
          case THRESHOLD_GREATEREQUAL:
            on = v >= level;
            break;
          case THRESHOLD_LESSEQUAL:
            on = v <= level;
            break;
          default:
            on = v > level;
            break;
        }
        white[static_cast<size_t>(x)] = on;
      }
      job.Write(y, white.data());
    }
    job.SetTable();
    return 1;
  });
}
PF_BOUNDARY(0)

PF_EXTERN_C PF_API int DIB_PtileMethod(const BITMAPINFOHEADER* srcHeader, const BYTE* srcBits,
                                       const HistogramRecord* histogram,
                                       const HistogramRecord* cumulative,
                                       const ChannelFractions* fractions, int channels,
                                       ChannelThresholds* thresholds) try {
  // Picks, for each channel, the level below which about the requested share of the pixels lies.
  // All three kinds of input are first brought to cumulative counts in cum, so the search at the
  // end is common to them; an image takes precedence over a histogram, and a histogram over
  // cumulative counts.
  return Guarded([&]() -> int {
    if (thresholds == nullptr || fractions == nullptr) return 0;
    double p[4];
    const int32_t raw[4] = {fractions->red, fractions->green, fractions->blue,
                            fractions->luminance};
    for (int c = 0; c < 4; ++c) {
      // Fractions are 16.16 fixed point: 32768 gives 0.5. A value outside 0 to 1 is replaced by
      // one half instead of being refused.
      p[c] = raw[c] / 65536.0;
      if (p[c] < 0 || p[c] > 1) p[c] = 0.5;
    }
    const int sel = Selected(channels);
    std::vector<int32_t> local[4];
    int32_t* cum[4] = {};
    int bins = 256;
    int32_t total = 0;
    if (srcHeader != nullptr && srcBits != nullptr) {
      int32_t* counts[4] = {};
      for (int c = 0; c < 4; ++c)
        if (sel & (1 << c)) {
          local[c].assign(256, 0);
          counts[c] = local[c].data();
        }
      if (!ImageHistogram(srcHeader, srcBits, counts, true, &total)) return 0;
      for (int c = 0; c < 4; ++c) cum[c] = counts[c];
      // Turns the counts into running sums in place: 3, 0, 5 becomes 3, 3, 8.
      for (int c = 0; c < 4; ++c)
        if (cum[c])
          for (int i = 1; i < 256; ++i) cum[c][i] += cum[c][i - 1];
    } else if (histogram != nullptr) {
      if (!HasArray(histogram) || histogram->count < 2 || histogram->count > 256) return 0;
      bins = histogram->count;
      total = histogram->total;
      int32_t* h[4];
      Channels(histogram, h);
      for (int c = 0; c < 4; ++c)
        if ((sel & (1 << c)) && h[c] != nullptr) {
          // The running sums go into a local copy, so the caller's histogram is not changed.
          local[c].assign(static_cast<size_t>(bins), 0);
          cum[c] = local[c].data();
          cum[c][0] = h[c][0];
          for (int i = 1; i < bins; ++i) cum[c][i] = cum[c][i - 1] + h[c][i];
        }
    } else if (cumulative != nullptr) {
      if (!HasArray(cumulative) || cumulative->count < 2 || cumulative->count > 256) return 0;
      bins = cumulative->count;
      total = cumulative->total;
      int32_t* h[4];
      Channels(cumulative, h);
      for (int c = 0; c < 4; ++c)
        if (sel & (1 << c)) cum[c] = h[c];
    } else {
      return 0;
    }
    int32_t* out[4] = {&thresholds->red, &thresholds->green, &thresholds->blue,
                       &thresholds->luminance};
    std::vector<double> fraction(256);
    for (int c = 0; c < 4; ++c) {
      if (cum[c] == nullptr) continue;
      for (int i = 0; i < bins; ++i)
        fraction[static_cast<size_t>(i)] =
            static_cast<double>(static_cast<uint32_t>(cum[c][i])) / static_cast<uint32_t>(total);
      int level = 0;
      // Keeps the last bin whose share is still below the target. With shares 0.2, 0.5, 0.9, 1.0
      // and a target of 0.6 the level is 1. It stays 0 when the first bin already reaches the
      // target, and never passes bins - 2, so at least one bin lies above it.
      for (int i = 0; i < bins - 1 && fraction[static_cast<size_t>(i)] < p[c]; ++i) level = i;
      *out[c] = level;
    }
    return 1;
  });
}
PF_BOUNDARY(0)

PF_EXTERN_C PF_API int DIB_OtsuMethod(const BITMAPINFOHEADER* srcHeader, const BYTE* srcBits,
                                      const HistogramRecord* histogram, int channels,
                                      ChannelThresholds* thresholds) try {
  // Tries every split of the bins into 0..k and k+1..end and keeps the one with the largest
  // between-class variance. Unlike the P-tile method it refuses 32-bit images. The sums are built
  // afresh for each k, so the work grows with the square of the bin count.
  return Guarded([&]() -> int {
    if (thresholds == nullptr) return 0;
    const int sel = Selected(channels);
    std::vector<int32_t> local[4];
    int32_t* h[4] = {};
    int bins = 256;
    int32_t total = 0;
    if (srcHeader != nullptr && srcBits != nullptr) {
      for (int c = 0; c < 4; ++c)
        if (sel & (1 << c)) {
          local[c].assign(256, 0);
          h[c] = local[c].data();
        }
      if (!ImageHistogram(srcHeader, srcBits, h, false, &total)) return 0;
    } else if (histogram != nullptr) {
      if (!HasArray(histogram) || histogram->count < 2 || histogram->count > 256) return 0;
      bins = histogram->count;
      total = histogram->total;
      int32_t* all[4];
      Channels(histogram, all);
      for (int c = 0; c < 4; ++c)
        if (sel & (1 << c)) h[c] = all[c];
    } else {
      return 0;
    }
    int32_t* out[4] = {&thresholds->red, &thresholds->green, &thresholds->blue,
                       &thresholds->luminance};
    const double n = static_cast<double>(total);
    for (int c = 0; c < 4; ++c) {
      if (h[c] == nullptr) continue;
      const int32_t* v = h[c];
      double bestScore = 0;
      int level = 0;
      bool found = false;
      for (int k = 0; k <= bins - 2; ++k) {
        int64_t n0 = 0, n1 = 0;
        double w0 = 0, s0 = 0, s1 = 0;
        for (int i = 0; i <= k; ++i) {
          n0 += v[i];
          w0 += v[i] / n;
          // Bins are weighted from 1, not 0; this shifts both means equally and leaves their
          // difference alone.
          s0 += static_cast<double>(i + 1) * v[i];
        }
        for (int i = k + 1; i < bins; ++i) {
          n1 += v[i];
          s1 += static_cast<double>(i + 1) * v[i];
        }
        // A split with an empty side has no mean there and would divide by zero. If all pixels
        // share one bin, no split qualifies and the level stays 0.
        if (n0 == 0 || n1 == 0) continue;
        const double w1 = 1 - w0;
        // The sums are not divided by n, so both means are n times too large and each score n
        // squared times; the factor is the same for every k and does not move the maximum. Counts
        // 4, 0, 0, 4 at k = 0 give means 8 and 32 and the score 0.25 * 576 = 144.
        const double m0 = s0 / w0, m1 = s1 / w1;
        const double score = w0 * w1 * (m0 - m1) * (m0 - m1);
        // The strict comparison keeps the lowest k among equal scores: in that example k = 0, 1
        // and 2 all score 144 and the level is 0.
        if (!found || score > bestScore) {
          bestScore = score;
          level = k;
          found = true;
        }
      }
      *out[c] = level;
    }
    return 1;
  });
}
PF_BOUNDARY(0)
