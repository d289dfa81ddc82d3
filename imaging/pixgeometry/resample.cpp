// Weight tables and the three resampling passes (point, x first, y first) of the filtered
// resampler, and the row readers and writers they share.
//
// Weights are 2.14 fixed point (16384 is 1.0). The filtered passes carry 14 fractional bits
// per direction: x first rounds after the horizontal sum (+128 >> 8) and at the end
// (+0x80000 >> 20); y first truncates after the vertical sum (>> 8) and rounds at the end.
// Sums are kept in 32 bits with wrap-around, so that even absurd weights from caller-given
// supports and blurs stay defined.
#include <algorithm>
#include <cmath>
#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "geometry_internal.h"
#include "uikit.h"

namespace pixgeometry {

void SetWindowEnd(ResampleWindow* w) {
  w->x1 = w->x0 + w->nx - 1;
  w->y1 = w->y0 + w->ny - 1;
}

void SetWindowSize(ResampleWindow* w) {
  w->nx = w->x1 - w->x0 + 1;
  w->ny = w->y1 - w->y0 + 1;
}

void IntersectWindow(const ResampleWindow* a, const ResampleWindow* b, ResampleWindow* out) {
  out->x0 = std::max(a->x0, b->x0);
  out->y0 = std::max(a->y0, b->y0);
  out->x1 = std::min(a->x1, b->x1);
  out->y1 = std::min(a->y1, b->y1);
  SetWindowSize(out);
}

namespace {

// Truncation toward zero of a double into an int, saturating (NaN gives 0).
int TruncSat(double v) {
  if (!(v == v)) return 0;
  if (v >= 2147483647.0) return 2147483647;
  if (v <= -2147483648.0) return -2147483647 - 1;
  return static_cast<int>(v);
}

inline int32_t WrapAdd(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}
inline int32_t WrapMul(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) * static_cast<uint32_t>(b));
}

inline BYTE Clamp255(int32_t v) { return static_cast<BYTE>(v < 0 ? 0 : (v > 255 ? 255 : v)); }

// One source row of 24-bit pixels filtered across into n output pixels of 16-bit
// intermediate values: each output channel is (128 + the sum of weight x sample) >> 8, the
// sum wrapping at 32 bits. Two taps at a time through the processor's multiply-add where
// SSSE3 is there: every product and pair sum fits 32 bits and wrapping sums do not depend on
// their order, so both loops give the same values.
void FilterRowScalar(const BYTE* in, const WeightTable* columns, int n, int16_t* o) {
  for (int k = 0; k < n; ++k, o += 3) {
    const WeightTable& t = columns[k];
    const BYTE* p = in + static_cast<int64_t>(t.first) * 3;
    int32_t s0 = 128, s1 = 128, s2 = 128;
    const int taps = t.end - t.first;
    for (int j = 0; j < taps; ++j, p += 3) {
      const int32_t w = t.weights[j];
      s0 = WrapAdd(s0, w * p[0]);
      s1 = WrapAdd(s1, w * p[1]);
      s2 = WrapAdd(s2, w * p[2]);
    }
    o[0] = static_cast<int16_t>(s0 >> 8);
    o[1] = static_cast<int16_t>(s1 >> 8);
    o[2] = static_cast<int16_t>(s2 >> 8);
  }
}

#if defined(__x86_64__)
__attribute__((target("ssse3"))) void FilterRowSsse3(const BYTE* in, const WeightTable* columns,
                                                     int n, int16_t* o) {
  // Bytes b0 g0 r0 b1 g1 r1 of two pixels into 16-bit lanes b0 b1 g0 g1 r0 r1 0 0.
  const __m128i pick = _mm_setr_epi8(0, -1, 3, -1, 1, -1, 4, -1, 2, -1, 5, -1, -1, -1, -1, -1);
  for (int k = 0; k < n; ++k, o += 3) {
    const WeightTable& t = columns[k];
    const BYTE* p = in + static_cast<int64_t>(t.first) * 3;
    const int16_t* w = t.weights;
    const int taps = t.end - t.first;
    __m128i acc = _mm_setr_epi32(128, 128, 128, 0);
    int j = 0;
    for (; j + 2 <= taps; j += 2, p += 6) {
      uint32_t first4;
      uint16_t last2;
      std::memcpy(&first4, p, 4);
      std::memcpy(&last2, p + 4, 2);
      const __m128i bytes = _mm_insert_epi16(_mm_cvtsi32_si128(static_cast<int>(first4)), last2, 2);
      const __m128i px = _mm_shuffle_epi8(bytes, pick);
      const uint32_t pair = static_cast<uint16_t>(w[j]) |
                            static_cast<uint32_t>(static_cast<uint16_t>(w[j + 1])) << 16;
      acc = _mm_add_epi32(acc, _mm_madd_epi16(px, _mm_set1_epi32(static_cast<int>(pair))));
    }
    if (j < taps) {
      const uint32_t three =
          p[0] | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16;
      const __m128i px = _mm_shuffle_epi8(_mm_cvtsi32_si128(static_cast<int>(three)), pick);
      const uint32_t single = static_cast<uint16_t>(w[j]);
      acc = _mm_add_epi32(acc, _mm_madd_epi16(px, _mm_set1_epi32(static_cast<int>(single))));
    }
    int32_t s[4];
    _mm_storeu_si128(reinterpret_cast<__m128i*>(s), acc);
    o[0] = static_cast<int16_t>(s[0] >> 8);
    o[1] = static_cast<int16_t>(s[1] >> 8);
    o[2] = static_cast<int16_t>(s[2] >> 8);
  }
}
#endif

void FilterRow(const BYTE* in, const WeightTable* columns, int n, int16_t* o) {
#if defined(__x86_64__)
  static const bool ssse3 = __builtin_cpu_supports("ssse3");
  if (ssse3) {
    FilterRowSsse3(in, columns, n, o);
    return;
  }
#endif
  FilterRowScalar(in, columns, n, o);
}

// The stored row of `row` counted from the top.
inline const BYTE* RowFromTop(const BITMAPINFOHEADER* h, const BYTE* bits, int row) {
  return bits + (int64_t{h->biHeight} - 1 - row) * pixview::RowBytes(h->biBitCount, h->biWidth);
}

// Every block of one pass, released on every exit.
class Blocks {
 public:
  ~Blocks() {
    for (void* p : blocks_) kqFree(p);
  }
  // A zeroed block of `count` elements of T; null when the size cannot be had.
  template <typename T>
  T* Take(int64_t count) {
    T* p = nullptr;
    if (used_ == kMax || !AllocArray(nullptr, count, &p)) return nullptr;
    blocks_[used_++] = p;
    return p;
  }

 private:
  static constexpr int kMax = 8;
  void* blocks_[kMax] = {};
  int used_ = 0;
};

// Room for the weights of one table of an axis over n source samples: its width (never
// more than the n samples a table can cover), and one spare so that a table can never
// outgrow its slot.
inline int64_t TableRoom(const ResampleAxis* axis, int n) {
  return static_cast<int64_t>(std::min(axis->width, n)) + 1;
}

// Ring slots of the vertical pass: as many as the vertical filter has taps, at most one per
// source row. (The tags keep the result right whatever the count.)
inline int RingSlots(const ResampleAxis* axis, int n) {
  return std::max(1, std::min(axis->width, n));
}

// The horizontal tables of every destination column, sharing one block of weights.
bool BuildColumnTables(const ResampleWindow* a, const ResampleWindow* b, const ResampleMapping* m,
                       const DspFilter* filter, const ResampleAxis* axis,
                       const ResampleOptions* options, WeightTable* tables, int16_t* weights) {
  const int64_t room = TableRoom(axis, a->nx);
  for (int k = 0; k < b->nx; ++k) {
    tables[k].first = 0;
    tables[k].end = 0;
    tables[k].weights = weights + room * k;
    MakeWeightTable((k + m->ux) / m->sx, filter, axis, a->nx, options->trim, &tables[k]);
  }
  return true;
}

}  // namespace

int MakeWeightTable(double centre, const DspFilter* filter, const ResampleAxis* axis, int n,
                    int trim, WeightTable* table) {
  const double support = axis->support;
  const double scale = axis->scale;
  int first = TruncSat(centre - support + 0.5);
  if (first < 0) first = 0;
  int end = TruncSat(centre + support + 0.5);
  if (end > n) end = n;
  if (first >= end) return 0;
  // Never more taps than the table has room for (the set-up never asks for more).
  const int64_t room = TableRoom(axis, n);
  if (end - first > room) end = static_cast<int>(first + room);
  table->first = static_cast<int16_t>(first);
  table->end = static_cast<int16_t>(end);

  double den = 0.0;
  for (int i = first; i < end; ++i)
    den += filter->function((i + 0.5 - centre) / scale, filter->clientData);
  const double sc = (den == 0.0) ? 16384.0 : 16384.0 / den;

  int start = first;
  int lastNonZero = -1;
  int count = 0;
  int32_t sum = 0;
  bool kept = !trim;
  for (int i = first; i < end; ++i) {
    const double v = sc * filter->function((i + 0.5 - centre) / scale, filter->clientData);
    const int t = TruncSat(std::floor(v + 0.5));
    if (!kept && t == 0) {
      start = i + 1;
      continue;
    }
    kept = true;
    table->weights[count++] = static_cast<int16_t>(t);
    sum = WrapAdd(sum, t);
    if (t != 0) lastNonZero = i;
  }

  if (sum == 0) {
    const int mid = (first + end) / 2;
    table->first = static_cast<int16_t>(mid);
    table->end = static_cast<int16_t>(mid + 1);
    table->weights[0] = 16384;
    return 1;
  }
  if (trim) {
    table->first = static_cast<int16_t>(start);
    table->end = static_cast<int16_t>(lastNonZero + 1);
  }
  if (sum != 16384) {
    int at = TruncSat(centre + 0.5);
    at = std::clamp(at, static_cast<int>(table->first), table->end - 1);
    int16_t& w = table->weights[at - table->first];
    w = static_cast<int16_t>(w + static_cast<int16_t>(16384 - sum));
  }
  return 1;
}

int GetRowBGR(const BITMAPINFOHEADER* header, const BYTE* bits, int x, int row, int count,
              BYTE* out) {
  const int depth = header->biBitCount;
  if (depth != 1 && depth != 4 && depth != 8 && depth != 24) return 0;
  const BYTE* src = RowFromTop(header, bits, row);
  if (depth == 24) {
    std::memcpy(out, src + static_cast<int64_t>(x) * 3, static_cast<size_t>(count) * 3);
    return 1;
  }
  const BYTE* palette = PaletteOf(header);
  for (int i = 0; i < count; ++i) {
    const BYTE* entry = palette + 4 * pixview::Index(src, x + i, depth);
    out[0] = entry[0];
    out[1] = entry[1];
    out[2] = entry[2];
    out += 3;
  }
  return 1;
}

int PutRowBGR(const BYTE* bytes, int x, int row, int count, const BITMAPINFOHEADER* header,
              BYTE* bits) {
  if (header->biBitCount != 24) return 0;
  BYTE* dst = const_cast<BYTE*>(RowFromTop(header, bits, row));
  std::memcpy(dst + static_cast<int64_t>(x) * 3, bytes, static_cast<size_t>(count) * 3);
  return 1;
}

int ResamplePoint(const ResampleWindow* a, const ResampleWindow* b, const ResampleMapping* m,
                  RowPort* port) {
  const int begun = port->Begin(*a, *b);
  if (begun < 1) return begun;
  Blocks blocks;
  BYTE* srcRow = blocks.Take<BYTE>(static_cast<int64_t>(a->nx) * 3);
  BYTE* dstRow = blocks.Take<BYTE>(static_cast<int64_t>(b->nx) * 3);
  int* columns = blocks.Take<int>(b->nx);
  if (srcRow == nullptr || dstRow == nullptr || columns == nullptr) return -1;

  for (int k = 0; k < b->nx; ++k) {
    columns[k] = 3 * std::clamp(TruncSat((k + m->ux) / m->sx), 0, a->nx - 1);
  }
  int last = -1;
  for (int row = 0; row < b->ny; ++row) {
    const int s = std::clamp(TruncSat((row + m->uy) / m->sy), 0, a->ny - 1);
    if (s != last) {
      last = s;
      const BYTE* in = srcRow;
      const int read = port->ReadRow(*a, s, srcRow, &in);
      if (read < 1) return read;
      BYTE* out = dstRow;
      for (int k = 0; k < b->nx; ++k, out += 3) {
        const BYTE* p = in + columns[k];
        out[0] = p[0];
        out[1] = p[1];
        out[2] = p[2];
      }
    }
    const int written = port->WriteRow(*b, row, dstRow);
    if (written < 1) return written;
  }
  return 1;
}

int ResampleXY(const ResampleWindow* a, const ResampleWindow* b, const ResampleMapping* m,
               const DspFilter* xFilter, const ResampleAxis* xAxis, const DspFilter* yFilter,
               const ResampleAxis* yAxis, RowPort* port, const ResampleOptions* options) {
  const int begun = port->Begin(*a, *b);
  if (begun < 1) return begun;
  const int ny = RingSlots(yAxis, a->ny);
  const int64_t outCount = static_cast<int64_t>(b->nx) * 3;
  Blocks blocks;
  BYTE* rowBuffer = blocks.Take<BYTE>(static_cast<int64_t>(std::max(a->nx, b->nx)) * 3);
  int32_t* acc = blocks.Take<int32_t>(outCount);
  int16_t* ring = blocks.Take<int16_t>(outCount * ny);
  int* tags = blocks.Take<int>(ny);
  WeightTable* columns = blocks.Take<WeightTable>(b->nx);
  int16_t* columnWeights = blocks.Take<int16_t>(b->nx * TableRoom(xAxis, a->nx));
  int16_t* rowWeights = blocks.Take<int16_t>(TableRoom(yAxis, a->ny));
  if (rowBuffer == nullptr || acc == nullptr || ring == nullptr || tags == nullptr ||
      columns == nullptr || columnWeights == nullptr || rowWeights == nullptr) {
    return -1;
  }
  std::fill(tags, tags + ny, -1);
  BuildColumnTables(a, b, m, xFilter, xAxis, options, columns, columnWeights);

  WeightTable rows{0, 0, rowWeights};
  for (int out = 0; out < b->ny; ++out) {
    MakeWeightTable((out + m->uy) / m->sy, yFilter, yAxis, a->ny, 0, &rows);
    std::memset(acc, 0, static_cast<size_t>(outCount) * sizeof(int32_t));
    for (int r = rows.first; r < rows.end; ++r) {
      int16_t* slot = ring + static_cast<int64_t>(r % ny) * outCount;
      if (tags[r % ny] != r) {
        tags[r % ny] = r;
        // The port may hand over the row where it lies (24-bit images in memory).
        const BYTE* in = rowBuffer;
        const int read = port->ReadRow(*a, r, rowBuffer, &in);
        if (read < 1) return read;
        FilterRow(in, columns, b->nx, slot);
      }
      const int32_t w = rows.weights[r - rows.first];
      for (int64_t i = 0; i < outCount; ++i) acc[i] = WrapAdd(acc[i], w * slot[i]);
    }
    for (int64_t i = 0; i < outCount; ++i) {
      rowBuffer[i] = Clamp255(WrapAdd(acc[i], 0x80000) >> 20);
    }
    const int written = port->WriteRow(*b, out, rowBuffer);
    if (written < 1) return written;
  }
  return 1;
}

int ResampleYX(const ResampleWindow* a, const ResampleWindow* b, const ResampleMapping* m,
               const DspFilter* xFilter, const ResampleAxis* xAxis, const DspFilter* yFilter,
               const ResampleAxis* yAxis, RowPort* port, const ResampleOptions* options) {
  const int begun = port->Begin(*a, *b);
  if (begun < 1) return begun;
  const int ny = RingSlots(yAxis, a->ny);
  const int64_t inCount = static_cast<int64_t>(a->nx) * 3;
  Blocks blocks;
  BYTE* outRow = blocks.Take<BYTE>(static_cast<int64_t>(b->nx) * 3);
  int32_t* acc = blocks.Take<int32_t>(inCount);
  BYTE* ring = blocks.Take<BYTE>(inCount * ny);
  int* tags = blocks.Take<int>(ny);
  WeightTable* columns = blocks.Take<WeightTable>(b->nx);
  int16_t* columnWeights = blocks.Take<int16_t>(b->nx * TableRoom(xAxis, a->nx));
  int16_t* rowWeights = blocks.Take<int16_t>(TableRoom(yAxis, a->ny));
  if (outRow == nullptr || acc == nullptr || ring == nullptr || tags == nullptr ||
      columns == nullptr || columnWeights == nullptr || rowWeights == nullptr) {
    return -1;
  }
  std::fill(tags, tags + ny, -1);
  BuildColumnTables(a, b, m, xFilter, xAxis, options, columns, columnWeights);

  WeightTable rows{0, 0, rowWeights};
  for (int out = 0; out < b->ny; ++out) {
    MakeWeightTable((out + m->uy) / m->sy, yFilter, yAxis, a->ny, 0, &rows);
    std::memset(acc, 0, static_cast<size_t>(inCount) * sizeof(int32_t));
    for (int r = rows.first; r < rows.end; ++r) {
      BYTE* slot = ring + static_cast<int64_t>(r % ny) * inCount;
      if (tags[r % ny] != r) {
        tags[r % ny] = r;
        const BYTE* in = slot;
        const int read = port->ReadRow(*a, r, slot, &in);
        if (read < 1) return read;
        if (in != slot) std::memcpy(slot, in, static_cast<size_t>(inCount));
      }
      const int32_t w = rows.weights[r - rows.first];
      for (int64_t i = 0; i < inCount; ++i) acc[i] = WrapAdd(acc[i], w * slot[i]);
    }
    BYTE* o = outRow;
    for (int k = 0; k < b->nx; ++k, o += 3) {
      const WeightTable& t = columns[k];
      const int32_t* v = acc + static_cast<int64_t>(t.first) * 3;
      int32_t s0 = 0x80000, s1 = 0x80000, s2 = 0x80000;
      const int taps = t.end - t.first;
      for (int j = 0; j < taps; ++j, v += 3) {
        const int32_t w = t.weights[j];
        s0 = WrapAdd(s0, WrapMul(w, static_cast<int16_t>(v[0] >> 8)));
        s1 = WrapAdd(s1, WrapMul(w, static_cast<int16_t>(v[1] >> 8)));
        s2 = WrapAdd(s2, WrapMul(w, static_cast<int16_t>(v[2] >> 8)));
      }
      o[0] = Clamp255(s0 >> 20);
      o[1] = Clamp255(s1 >> 20);
      o[2] = Clamp255(s2 >> 20);
    }
    const int written = port->WriteRow(*b, out, outRow);
    if (written < 1) return written;
  }
  return 1;
}

}  // namespace pixgeometry
