// Zoom out by area averaging: DIB_ZoomOut.
#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "geometry_internal.h"

using namespace pixgeometry;

namespace {

// Indices of one block along an axis: the block around `centre`, an index outside the
// picture replaced by the centre itself (the centre repeats; it is not clamped to the edge).
void BlockIndices(int centre, int half, int size, int length, int* out) {
  for (int k = 0; k < size; ++k) {
    const int64_t i = static_cast<int64_t>(centre) - half + k;
    out[k] = (i < 0 || i >= length) ? centre : static_cast<int>(i);
  }
}

// acc[k] += row[k] for the n bytes of a row, sixteen at a time where SSE2 is there; the
// sums are 16 bits wide (up to 257 rows) or 32 bits wide.
void AddRow(const BYTE* row, int64_t n, uint16_t* acc) {
  int64_t k = 0;
#if defined(__SSE2__)
  const __m128i zero = _mm_setzero_si128();
  for (; k + 16 <= n; k += 16) {
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + k));
    __m128i* a = reinterpret_cast<__m128i*>(acc + k);
    _mm_storeu_si128(a, _mm_add_epi16(_mm_loadu_si128(a), _mm_unpacklo_epi8(b, zero)));
    _mm_storeu_si128(a + 1, _mm_add_epi16(_mm_loadu_si128(a + 1), _mm_unpackhi_epi8(b, zero)));
  }
#endif
  for (; k < n; ++k) acc[k] = static_cast<uint16_t>(acc[k] + row[k]);
}

void AddRow(const BYTE* row, int64_t n, uint32_t* acc) {
  int64_t k = 0;
#if defined(__SSE2__)
  const __m128i zero = _mm_setzero_si128();
  for (; k + 16 <= n; k += 16) {
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + k));
    const __m128i lo = _mm_unpacklo_epi8(b, zero), hi = _mm_unpackhi_epi8(b, zero);
    __m128i* a = reinterpret_cast<__m128i*>(acc + k);
    _mm_storeu_si128(a, _mm_add_epi32(_mm_loadu_si128(a), _mm_unpacklo_epi16(lo, zero)));
    _mm_storeu_si128(a + 1, _mm_add_epi32(_mm_loadu_si128(a + 1), _mm_unpackhi_epi16(lo, zero)));
    _mm_storeu_si128(a + 2, _mm_add_epi32(_mm_loadu_si128(a + 2), _mm_unpacklo_epi16(hi, zero)));
    _mm_storeu_si128(a + 3, _mm_add_epi32(_mm_loadu_si128(a + 3), _mm_unpackhi_epi16(hi, zero)));
  }
#endif
  for (; k < n; ++k) acc[k] += row[k];
}

// acc[k] += the sum of the count rows' bytes k, for the n bytes of a row. With 16-bit sums
// four rows are added together before each pass over the sums, so that the sums are read and
// written once for every four rows; integer sums do not depend on their order.
void AddRows(const BYTE* const* rows, int count, int64_t n, uint16_t* acc) {
  for (; count >= 4; count -= 4, rows += 4) {
    const BYTE *r0 = rows[0], *r1 = rows[1], *r2 = rows[2], *r3 = rows[3];
    int64_t k = 0;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    for (; k + 16 <= n; k += 16) {
      __m128i lo = zero, hi = zero;
      for (const BYTE* r : {r0, r1, r2, r3}) {
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(r + k));
        lo = _mm_add_epi16(lo, _mm_unpacklo_epi8(b, zero));
        hi = _mm_add_epi16(hi, _mm_unpackhi_epi8(b, zero));
      }
      __m128i* a = reinterpret_cast<__m128i*>(acc + k);
      _mm_storeu_si128(a, _mm_add_epi16(_mm_loadu_si128(a), lo));
      _mm_storeu_si128(a + 1, _mm_add_epi16(_mm_loadu_si128(a + 1), hi));
    }
#endif
    for (; k < n; ++k) acc[k] = static_cast<uint16_t>(acc[k] + r0[k] + r1[k] + r2[k] + r3[k]);
  }
  for (; count > 0; --count, ++rows) AddRow(*rows, n, acc);
}

void AddRows(const BYTE* const* rows, int count, int64_t n, uint32_t* acc) {
  for (; count > 0; --count, ++rows) AddRow(*rows, n, acc);
}

}  // namespace

int DIB_ZoomOut(HWND hwnd, const BITMAPINFOHEADER* srcHeader, const BYTE* srcBits, int mode,
                int unused, int dstWidth, int dstHeight, BYTE* dstBits) {
  if (!HeaderOk(srcHeader, {1, 4, 8, 24}) || srcBits == nullptr) return 0;
  if (dstWidth <= 0 || dstHeight <= 0 || dstBits == nullptr) return 0;
  const int sw = srcHeader->biWidth, sh = srcHeader->biHeight;
  const int depth = srcHeader->biBitCount;
  RowTable src;
  if (!src.Make(srcHeader, srcBits)) return 0;

  const double rx = static_cast<double>(sw) / dstWidth;
  const double ry = static_cast<double>(sh) / dstHeight;
  // An enlargement in either direction is refused.
  if (rx < 1.0 || ry < 1.0) return 0;
  const int bw = std::max(2, static_cast<int>(rx + 0.5));
  const int bh = std::max(2, static_cast<int>(ry + 0.5));
  const int hx = bw / 2, hy = bh / 2;
  // Sums of up to bw * bh values of 255 each: 64 bits hold every block a picture can have.
  const uint64_t n = static_cast<uint64_t>(bw) * static_cast<uint64_t>(bh);

  // The block's columns of every destination column, and one block's rows.
  Block<int> columns, rows;
  if (!AllocArray(hwnd, static_cast<int64_t>(dstWidth) * bw, &columns.p) ||
      !AllocArray(hwnd, bh, &rows.p)) {
    return 0;
  }
  for (int x = 0; x < dstWidth; ++x) {
    BlockIndices(NearestIndex(x, rx, sw), hx, bw, sw, columns.p + static_cast<int64_t>(x) * bw);
  }

  const bool maximum = mode == ZOOMOUT_MAXIMUM && depth == 24;
  const BYTE* palette = PaletteOf(srcHeader);
  const int64_t dstStride = pixview::RowBytes(24, dstWidth);

  // 24-bit average: the block's rows are first added up byte by byte into one row of column
  // sums (a loop the compiler vectorises), then each destination pixel adds the sums of its
  // block's columns. Integer sums do not depend on their order: the result is the same as
  // adding every pixel of the block. A repeated row or column is counted as often as it
  // repeats, as before. Without the memory for the sums the pixel-by-pixel loop below runs.
  // Column sums of bh values of at most 255 each: 16 bits hold them up to 257 rows, 32 bits
  // while bh stays below 2^16.
  if (depth == 24 && !maximum && bh < 65536) {
    const int64_t rowBytes = static_cast<int64_t>(sw) * 3;
    std::unique_ptr<const BYTE*[]> blockRows(new (std::nothrow) const BYTE*[size_t(bh)]);
    auto average = [&](auto* acc) {
      for (int y = 0; y < dstHeight; ++y) {
        BlockIndices(NearestIndex(y, ry, sh), hy, bh, sh, rows.p);
        std::memset(acc, 0, static_cast<size_t>(rowBytes) * sizeof(*acc));
        for (int j = 0; j < bh; ++j) blockRows[j] = src[rows.p[j]];
        AddRows(blockRows.get(), bh, rowBytes, acc);
        BYTE* out = dstBits + (static_cast<int64_t>(dstHeight) - 1 - y) * dstStride;
        for (int x = 0; x < dstWidth; ++x, out += 3) {
          const int* cols = columns.p + static_cast<int64_t>(x) * bw;
          uint64_t s0 = 0, s1 = 0, s2 = 0;
          for (int i = 0; i < bw; ++i) {
            const auto* p = acc + static_cast<int64_t>(cols[i]) * 3;
            s0 += p[0];
            s1 += p[1];
            s2 += p[2];
          }
          out[0] = static_cast<BYTE>(s0 / n);
          out[1] = static_cast<BYTE>(s1 / n);
          out[2] = static_cast<BYTE>(s2 / n);
        }
      }
    };
    if (bh <= 257) {
      std::unique_ptr<uint16_t[]> sums(new (std::nothrow) uint16_t[static_cast<size_t>(rowBytes)]);
      if (sums && blockRows) {
        average(sums.get());
        return 1;
      }
    } else {
      std::unique_ptr<uint32_t[]> sums(new (std::nothrow) uint32_t[static_cast<size_t>(rowBytes)]);
      if (sums && blockRows) {
        average(sums.get());
        return 1;
      }
    }
  }
  for (int y = 0; y < dstHeight; ++y) {
    BlockIndices(NearestIndex(y, ry, sh), hy, bh, sh, rows.p);
    BYTE* out = dstBits + (static_cast<int64_t>(dstHeight) - 1 - y) * dstStride;
    for (int x = 0; x < dstWidth; ++x, out += 3) {
      const int* cols = columns.p + static_cast<int64_t>(x) * bw;
      if (maximum) {
        BYTE m0 = 0, m1 = 0, m2 = 0;
        for (int j = 0; j < bh; ++j) {
          const BYTE* row = src[rows.p[j]];
          for (int i = 0; i < bw; ++i) {
            const BYTE* p = row + static_cast<int64_t>(cols[i]) * 3;
            m0 = std::max(m0, p[0]);
            m1 = std::max(m1, p[1]);
            m2 = std::max(m2, p[2]);
          }
        }
        out[0] = m0;
        out[1] = m1;
        out[2] = m2;
        continue;
      }
      uint64_t s0 = 0, s1 = 0, s2 = 0;
      for (int j = 0; j < bh; ++j) {
        const BYTE* row = src[rows.p[j]];
        if (depth == 24) {
          for (int i = 0; i < bw; ++i) {
            const BYTE* p = row + static_cast<int64_t>(cols[i]) * 3;
            s0 += p[0];
            s1 += p[1];
            s2 += p[2];
          }
        } else {
          for (int i = 0; i < bw; ++i) {
            const BYTE* p = palette + 4 * pixview::Index(row, cols[i], depth);
            s0 += p[0];
            s1 += p[1];
            s2 += p[2];
          }
        }
      }
      out[0] = static_cast<BYTE>(s0 / n);
      out[1] = static_cast<BYTE>(s1 / n);
      out[2] = static_cast<BYTE>(s2 / n);
    }
  }
  return 1;
}
