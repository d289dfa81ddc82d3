// Statistics of the 3 x 3 window, per channel: median, conditional median, ranks, mode,
// mid-range, range, weighted blur and the M-trimmed mean.
#include <algorithm>
#include <vectorcap.h>

#include "filters_internal.h"

using namespace pixfilters;

namespace {

// Writes to each destination byte a statistic of the 3 x 3 source window around it, each channel
// on its own. The entry points settle their parameter, then give Checked a callback that receives
// the opened source and destination. Minimum, median and maximum go through ColumnRank, which
// shares work between neighbouring windows; the other statistics give Filter3x3 a function of
// three row pointers. There, samples of one channel lie three bytes apart, so offsets 0, 3 and 6
// are left, middle and right, and m[3] is the centre.
inline BYTE Min3(BYTE a, BYTE b, BYTE c) { return std::min(a, std::min(b, c)); }
inline BYTE Max3(BYTE a, BYTE b, BYTE c) { return std::max(a, std::max(b, c)); }
// Uses minimum and maximum alone, without branches, which suits the vector loops below. For 7, 2,
// 5 it takes max(2, min(7, 5)) = 5.
inline BYTE Med3(BYTE a, BYTE b, BYTE c) {
  return std::max(std::min(a, b), std::min(std::max(a, b), c));
}

// The nine samples in ascending order.
std::array<int, 9> Sorted(const BYTE* a, const BYTE* m, const BYTE* b) {
  // Held as ints, so callers can add and subtract samples without leaving the range. v[0] is the
  // minimum, v[4] the median and v[8] the maximum.
  std::array<int, 9> v = Samples(a, m, b);
  std::sort(v.begin(), v.end());
  return v;
}

// Minimum, median or maximum of every window from its columns: each column of three is
// sorted once and shared by the three windows that hold it; the median of nine is the median
// of the largest column minimum, the median of the column medians and the smallest column
// maximum.
enum class Order { kMin, kMedian, kMax };

// One row of medians from the padded rows above, at and below (lo, mid, hi: the sorted
// columns, padded bytes each).
__attribute__((always_inline)) inline void MedianRowBody(const BYTE* __restrict a,
                                                         const BYTE* __restrict m,
                                                         const BYTE* __restrict b,
                                                         BYTE* __restrict lo, BYTE* __restrict mid,
                                                         BYTE* __restrict hi, size_t padded,
                                                         BYTE* __restrict out, size_t n) {
  for (size_t k = 0; k < padded; ++k) {
    lo[k] = Min3(a[k], m[k], b[k]);
    mid[k] = Med3(a[k], m[k], b[k]);
    hi[k] = Max3(a[k], m[k], b[k]);
  }
  // Offsets k, k + 3 and k + 6 are the three columns of one window, so lo, mid and hi must be
  // complete first, up to index n + 5. For columns 1 2 3, 4 5 6 and 7 8 9 this is the median of 7,
  // 5 and 3, which is 5.
  for (size_t k = 0; k < n; ++k)
    out[k] = Med3(Max3(lo[k], lo[k + 3], lo[k + 6]), Med3(mid[k], mid[k + 3], mid[k + 6]),
                  Min3(hi[k], hi[k + 3], hi[k + 6]));
}

using MedianRowFn = void (*)(const BYTE*, const BYTE*, const BYTE*, BYTE*, BYTE*, BYTE*, size_t,
                             BYTE*, size_t);

// The same loops with 32-byte vectors where the processor has them.
#if defined(__x86_64__)
__attribute__((target("avx2"))) void MedianRowAvx2(const BYTE* a, const BYTE* m, const BYTE* b,
                                                   BYTE* lo, BYTE* mid, BYTE* hi, size_t padded,
                                                   BYTE* out, size_t n) {
  // The body is forced inline so that it is compiled with this function's AVX2 target; an ordinary
  // call would run code built for the baseline.
  MedianRowBody(a, m, b, lo, mid, hi, padded, out, n);
}
#endif
void MedianRowPlain(const BYTE* a, const BYTE* m, const BYTE* b, BYTE* lo, BYTE* mid, BYTE* hi,
                    size_t padded, BYTE* out, size_t n) {
  MedianRowBody(a, m, b, lo, mid, hi, padded, out, n);
}

MedianRowFn PickMedianRow() {
#if defined(__x86_64__)
  // Must be decided at run time, because a processor without AVX2 would fault on the other
  // variant's instructions. Both give the same bytes.
  if (pixvec::Avx2()) return MedianRowAvx2;
#endif
  return MedianRowPlain;
}

void ColumnRank(const Source& s, const Image& d, Order order) {
  // The padded rows carry one extra pixel on each side, so border pixels need no special case: a
  // width of 100 gives 306 padded bytes and 300 results.
  const size_t padded = 3 * (size_t(s.width) + 2), n = 3 * size_t(s.width);
  const MedianRowFn medianRow = PickMedianRow();
  std::vector<BYTE> lo(padded), mid(padded), hi(padded);
  ForEachWindow(s, 1, [&](const BYTE* const* rows, int y) {
    const BYTE *a = rows[0], *m = rows[1], *b = rows[2];
    BYTE* out = d.Line(y);
    // The extremes need one buffer: the minimum of the column minima is already the minimum of the
    // window, and likewise for the maximum.
    if (order == Order::kMin) {
      for (size_t k = 0; k < padded; ++k) lo[k] = Min3(a[k], m[k], b[k]);
      for (size_t k = 0; k < n; ++k) out[k] = Min3(lo[k], lo[k + 3], lo[k + 6]);
    } else if (order == Order::kMax) {
      for (size_t k = 0; k < padded; ++k) hi[k] = Max3(a[k], m[k], b[k]);
      for (size_t k = 0; k < n; ++k) out[k] = Max3(hi[k], hi[k + 3], hi[k + 6]);
    } else {
      medianRow(a, m, b, lo.data(), mid.data(), hi.data(), padded, out, n);
    }
  });
}

}  // namespace

PF_EXTERN_C PF_API int DIB_MedianFilter(HWND, const BITMAPINFOHEADER* srcHeader,
                                        const BYTE* srcBits, const BITMAPINFOHEADER* dstHeader,
                                        BYTE* dstBits) try {
  return Checked(srcHeader, srcBits, dstHeader, dstBits, kAnyDepth,
                 [](const Source& s, const Image& d) { ColumnRank(s, d, Order::kMedian); });
}
PF_BOUNDARY(0)

PF_EXTERN_C PF_API int kqImgMedianFilter2(HWND context, const BITMAPINFOHEADER* srcHeader,
                                          const BYTE* srcBits, const BITMAPINFOHEADER* dstHeader,
                                          BYTE* dstBits) try {
  const int depth = srcHeader->biBitCount;
  // Narrows what DIB_MedianFilter is asked to do: 16-bit and 32-bit sources are refused here, as
  // is a destination that is not 24-bit.
  if (!(depth == 1 || depth == 4 || depth == 8 || depth == 24) || dstHeader->biBitCount != 24)
    return 0;
  return DIB_MedianFilter(context, srcHeader, srcBits, dstHeader, dstBits);
}
PF_BOUNDARY(0)

PF_EXTERN_C PF_API int DIB_MMedianFilter(HWND, const BITMAPINFOHEADER* srcHeader,
                                         const BYTE* srcBits, const BITMAPINFOHEADER* dstHeader,
                                         BYTE* dstBits) try {
  return Checked(srcHeader, srcBits, dstHeader, dstBits, kAnyDepth,
                 [](const Source& s, const Image& d) {
                   Filter3x3(s, d, [](const BYTE* a, const BYTE* m, const BYTE* b) {
                     const std::array<int, 9> v = Sorted(a, m, b);
                     // The centre is replaced by the median only when it is an extreme of its
                     // window. With a median of 90, a centre of 200 that is the maximum becomes
                     // 90, while one strictly between the extremes keeps its value and so its
                     // detail.
                     return m[3] == v[0] || m[3] == v[8] ? v[4] : m[3];
                   });
                 });
}
PF_BOUNDARY(0)

PF_EXTERN_C PF_API int DIB_RankFilter(HWND, int rank, const BITMAPINFOHEADER* srcHeader,
                                      const BYTE* srcBits, const BITMAPINFOHEADER* dstHeader,
                                      BYTE* dstBits) try {
  const int k = rank >= 1 && rank <= 9 ? rank : 5;
  return Checked(srcHeader, srcBits, dstHeader, dstBits, kAnyDepth,
                 [k](const Source& s, const Image& d) {
                   // These three ranks are the minimum, median and maximum, which the shared
                   // columns give without handling nine samples per window.
                   if (k == 1 || k == 5 || k == 9) {
                     ColumnRank(s, d, k == 1 ? Order::kMin : k == 9 ? Order::kMax : Order::kMedian);
                     return;
                   }
                   Filter3x3(s, d, [k](const BYTE* a, const BYTE* m, const BYTE* b) {
                     std::array<int, 9> v = Samples(a, m, b);
                     // Puts the k-th smallest value at index k - 1 and leaves the rest unsorted,
                     // which is enough here: rank 2 reads index 1.
                     std::nth_element(v.begin(), v.begin() + (k - 1), v.end());
                     return v[k - 1];
                   });
                 });
}
PF_BOUNDARY(0)

PF_EXTERN_C PF_API int DIB_ModeFilter(HWND, const BITMAPINFOHEADER* srcHeader, const BYTE* srcBits,
                                      const BITMAPINFOHEADER* dstHeader, BYTE* dstBits) try {
  return Checked(srcHeader, srcBits, dstHeader, dstBits, kAnyDepth,
                 [](const Source& s, const Image& d) {
                   // The most frequent value; the lowest of those sharing the highest count.
                   Filter3x3(s, d, [](const BYTE* a, const BYTE* m, const BYTE* b) {
                     const std::array<int, 9> v = Sorted(a, m, b);
                     int best = v[0], bestCount = 0;
                     for (int i = 0; i < 9;) {
                       int j = i;
                       while (j < 9 && v[j] == v[i]) ++j;
                       // Sorting has made equal values one run, i..j - 1. The strict comparison
                       // keeps the earlier, lower value on a tie: in 3 3 5 5 7 8 9 10 11 the
                       // result is 3.
                       if (j - i > bestCount) {
                         best = v[i];
                         bestCount = j - i;
                       }
                       i = j;
                     }
                     return best;
                   });
                 });
}
PF_BOUNDARY(0)

PF_EXTERN_C PF_API int DIB_MiddleFilter(HWND, const BITMAPINFOHEADER* srcHeader,
                                        const BYTE* srcBits, const BITMAPINFOHEADER* dstHeader,
                                        BYTE* dstBits) try {
  return Checked(srcHeader, srcBits, dstHeader, dstBits, kAnyDepth,
                 [](const Source& s, const Image& d) {
                   Filter3x3(s, d, [](const BYTE* a, const BYTE* m, const BYTE* b) {
                     const std::array<int, 9> v = Samples(a, m, b);
                     const auto [lo, hi] = std::minmax_element(v.begin(), v.end());
                     return (*lo + *hi) / 2;
                   });
                 });
}
PF_BOUNDARY(0)

PF_EXTERN_C PF_API int DIB_RangeFilter(HWND, const BITMAPINFOHEADER* srcHeader, const BYTE* srcBits,
                                       const BITMAPINFOHEADER* dstHeader, BYTE* dstBits) try {
  return Checked(srcHeader, srcBits, dstHeader, dstBits, kAnyDepth,
                 [](const Source& s, const Image& d) {
                   Filter3x3(s, d, [](const BYTE* a, const BYTE* m, const BYTE* b) {
                     const std::array<int, 9> v = Samples(a, m, b);
                     const auto [lo, hi] = std::minmax_element(v.begin(), v.end());
                     return *hi - *lo;
                   });
                 });
}
PF_BOUNDARY(0)

PF_EXTERN_C PF_API int DIB_BlurFilter(HWND, const double* strength,
                                      const BITMAPINFOHEADER* srcHeader, const BYTE* srcBits,
                                      const BITMAPINFOHEADER* dstHeader, BYTE* dstBits) try {
  const double v = strength && *strength >= 0 && *strength <= 100 ? *strength : 60;
  // The 12 is the weight of the ring: four corners at 1 and four sides at 2. The default 60 gives
  // a centre weight of 20 and a divisor of 32; 100 drops the centre and leaves 12, so the divisor
  // is never zero.
  const unsigned centre = unsigned((100 - v) / 2), divisor = centre + 12;
  return Checked(
      srcHeader, srcBits, dstHeader, dstBits, kAnyDepth, [=](const Source& s, const Image& d) {
        Filter3x3(s, d, [=](const BYTE* a, const BYTE* m, const BYTE* b) {
          const unsigned sum =
              a[0] + a[6] + b[0] + b[6] + 2u * (a[3] + m[0] + m[6] + b[3]) + centre * m[3];
          // Adding half the divisor rounds to nearest. A window full of 255 still gives 255, so
          // the result fits a byte.
          return (sum + divisor / 2) / divisor;
        });
      });
}
PF_BOUNDARY(0)

PF_EXTERN_C PF_API int DIB_MTrimmedMeanFilter(HWND, const double* fraction,
                                              const BITMAPINFOHEADER* srcHeader,
                                              const BYTE* srcBits,
                                              const BITMAPINFOHEADER* dstHeader,
                                              BYTE* dstBits) try {
  // Null, a NaN or a value outside 0..1 selects 0.1, which makes the tolerance t 25.5 levels.
  const double q = fraction && *fraction >= 0 && *fraction <= 1 ? *fraction : 0.1;
  const double t = 255 * q;
  return Checked(srcHeader, srcBits, dstHeader, dstBits, kAnyDepth,
                 [t](const Source& s, const Image& d) {
                   Filter3x3(s, d, [t](const BYTE* a, const BYTE* m, const BYTE* b) {
                     const std::array<int, 9> v = Sorted(a, m, b);
                     const double med = v[4];
                     int sum = 0, count = 0;
                     for (int x : v)
                       if (med - t <= x && x <= med + t) {
                         sum += x;
                         ++count;
                       }
                     return sum / count;
                   });
                 });
}
PF_BOUNDARY(0)
