// Corrections that measure the source first: histogram equalisation, linear stretch and the
// normalisation of mean and deviation.
#include <colorspace.h>
#include <pixcore.h>
#include <pixstats.h>
#include <pixutil.h>
#include <vectorcap.h>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "filters_internal.h"

using namespace pixfilters;

namespace {

// out[k] = table[in[k]] for n bytes (in may be out).
using MapBytes = void (*)(const BYTE* in, BYTE* out, size_t n, const BYTE* table);

void MapBytesPlain(const BYTE* in, BYTE* out, size_t n, const BYTE* table) {
  for (size_t k = 0; k < n; ++k) out[k] = table[in[k]];
}

#if defined(__x86_64__)
// 64 bytes at a time: the low seven bits of each byte choose from both halves of the table,
// the high bit between the two answers.
__attribute__((target("avx512f,avx512bw,avx512vbmi"))) void MapBytesVbmi(const BYTE* in, BYTE* out,
                                                                         size_t n,
                                                                         const BYTE* table) {
  const __m512i t0 = _mm512_loadu_si512(table), t1 = _mm512_loadu_si512(table + 64);
  const __m512i t2 = _mm512_loadu_si512(table + 128), t3 = _mm512_loadu_si512(table + 192);
  size_t k = 0;
  for (; k + 64 <= n; k += 64) {
    const __m512i i = _mm512_loadu_si512(in + k);
    const __m512i low = _mm512_permutex2var_epi8(t0, i, t1);
    const __m512i high = _mm512_permutex2var_epi8(t2, i, t3);
    _mm512_storeu_si512(out + k, _mm512_mask_blend_epi8(_mm512_movepi8_mask(i), low, high));
  }
  MapBytesPlain(in + k, out + k, n - k, table);
}
#endif

MapBytes PickMapBytes() {
#if defined(__x86_64__)
  if (pixvec::Avx512() && __builtin_cpu_supports("avx512bw") &&
      __builtin_cpu_supports("avx512vbmi"))
    return MapBytesVbmi;
#endif
  return MapBytesPlain;
}

int Refuse() {
  DIB_SetLastError(DIBERR_INVALIDPARAM);
  return 0;
}

// The destination rule of DIB_Linear and DIB_GrayNormal: a source and a destination header
// of 1, 4, 8 or 24 bits and the same positive size; null destination bits only for equal
// depths (the source is then changed in place).
bool LookUpPair(const BITMAPINFOHEADER* srcHeader, const BYTE* srcBits,
                const BITMAPINFOHEADER* dstHeader, const BYTE* dstBits) {
  Image src, dst;
  if (!src.Open(srcHeader, srcBits, kAnyDepth) || dstHeader == nullptr) return false;
  if (!dst.Open(dstHeader, dstBits ? dstBits : srcBits, kAnyDepth)) return false;
  if (dstBits == nullptr && dst.depth != src.depth) return false;
  return dst.width == src.width && dst.height == src.height;
}

// A palette header as the measuring and mapping functions of the image core read it: with
// all 2^bits table entries. A table cut short by biClrUsed is copied into a full one whose
// missing entries are black; other headers are used as they are.
class FullTable {
 public:
  explicit FullTable(const BITMAPINFOHEADER* h) : caller_(h) {
    if (h->biBitCount > 8) return;
    const DWORD all = 1u << h->biBitCount;
    entries_ = h->biClrUsed != 0 && h->biClrUsed < all ? h->biClrUsed : all;
    if (entries_ == all) return;
    block_.assign(40 + 4 * size_t(all), 0);
    std::memcpy(block_.data(), h, 40 + 4 * size_t(entries_));
  }
  BITMAPINFOHEADER* get() const {
    return block_.empty() ? const_cast<BITMAPINFOHEADER*>(caller_)
                          : reinterpret_cast<BITMAPINFOHEADER*>(const_cast<BYTE*>(block_.data()));
  }
  // Returns the caller's entries of a copied table (which the mapping may have changed).
  void CopyBack() const {
    if (!block_.empty())
      std::memcpy(reinterpret_cast<BYTE*>(const_cast<BITMAPINFOHEADER*>(caller_)) + 40,
                  block_.data() + 40, 4 * size_t(entries_));
  }

 private:
  const BITMAPINFOHEADER* caller_;
  DWORD entries_ = 0;
  std::vector<BYTE> block_;
};

// Maps red, green and blue through their tables (entries already 0..255).
int Map(HWND context, const BITMAPINFOHEADER* srcHeader, BYTE* srcBits, int channels,
        std::vector<int32_t> (&tables)[3], BITMAPINFOHEADER* dstHeader, BYTE* dstBits) {
  LutRecord request{28,     channels, 256, tables[0].data(), tables[1].data(), tables[2].data(),
                    nullptr};
  const FullTable src(srcHeader), dst(dstHeader);
  const int done = DIB_LutTran(context, src.get(), srcBits, &request, dst.get(), dstBits);
  dst.CopyBack();
  return done;
}

}  // namespace

PF_EXTERN_C PF_API int DIB_HistEqualize(HWND, const BITMAPINFOHEADER* srcHeader,
                                        const BYTE* srcBits, int grey, BITMAPINFOHEADER* dstHeader,
                                        BYTE* dstBits) try {
  Source src;
  Image dst;
  if (!srcHeader || !srcBits || !dstHeader || !dstBits) return Refuse();
  if (!src.Open(srcHeader, srcBits, kAnyDepth)) return Refuse();
  if (!dst.Open(dstHeader, dstBits, kOnly24) || dst.width != src.width || dst.height != src.height)
    return Refuse();
  if (src.depth == 1) {  // converted, not equalised
    for (int y = 0; y < src.height; ++y) src.Decode(y, dst.Line(y));
    return 1;
  }
  // The rows of a 24-bit source are read where they are; others are decoded into `row`.
  std::vector<BYTE> row(src.depth == 24 ? 0 : 3 * size_t(src.width));
  const auto pixels = [&](int y) -> const BYTE* {
    if (src.depth == 24) return src.Line(y);
    src.Decode(y, row.data());
    return row.data();
  };
  const int32_t* t = DIB_GetYCbCrLut()->rgbToYcc;
  auto luma = [t](const BYTE* p) { return (t[p[2]] + t[p[1] + 256] + t[p[0] + 512]) >> 16; };
  // Four part histograms in turn, so that runs of one value do not wait on one counter.
  int64_t parts[4][256] = {};
  for (int y = 0; y < src.height; ++y) {
    const BYTE* p = pixels(y);
    int x = 0;
    for (; x + 4 <= src.width; x += 4, p += 12) {
      ++parts[0][luma(p)];
      ++parts[1][luma(p + 3)];
      ++parts[2][luma(p + 6)];
      ++parts[3][luma(p + 9)];
    }
    for (; x < src.width; ++x, p += 3) ++parts[0][luma(p)];
  }
  int64_t hist[256];
  for (int i = 0; i < 256; ++i) hist[i] = parts[0][i] + parts[1][i] + parts[2][i] + parts[3][i];
  int64_t cum[256];
  int64_t sum = 0;
  for (int i = 0; i < 256; ++i) cum[i] = sum += hist[i];
  const int64_t spread = cum[255] - cum[0];
  const int64_t divisor = spread <= 1 ? 1 : spread;
  BYTE table[256];
  for (int i = 0; i < 256; ++i) table[i] = BYTE((cum[i] - cum[0]) * 255 / divisor);

  const MapBytes map = PickMapBytes();
  for (int y = 0; y < src.height; ++y) {
    const BYTE* p = pixels(y);
    BYTE* out = dst.Line(y);
    if (grey) {
      for (int x = 0; x < src.width; ++x) std::memset(out + 3 * x, table[luma(p + 3 * x)], 3);
    } else {
      map(p, out, 3 * size_t(src.width), table);
    }
  }
  return 1;
} catch (const std::bad_alloc&) {
  DIB_SetLastError(DIBERR_NOMEMORY);
  return -1;
}

PF_EXTERN_C PF_API int DIB_Linear(HWND context, const BITMAPINFOHEADER* srcHeader, BYTE* srcBits,
                                  MinMaxRecord* minimum, MinMaxRecord* maximum,
                                  BITMAPINFOHEADER* dstHeader, BYTE* dstBits) try {
  if (!LookUpPair(srcHeader, srcBits, dstHeader, dstBits)) return 0;
  MinMaxRecord lo{}, hi{};
  if (minimum && maximum) {
    if (uint32_t(minimum->channels) != uint32_t(maximum->channels) ||
        uint32_t(minimum->channels) > 8)
      return 0;
    lo = *minimum;
    hi = *maximum;
  } else {
    const MinMaxRecord* given = minimum ? minimum : maximum;
    const uint32_t flags = given ? uint32_t(given->channels) : 7u;
    if (flags > 8) return 0;
    lo.channels = hi.channels = int32_t(flags);
    if (minimum) lo = *minimum;
    if (maximum) hi = *maximum;
    if (!DIB_MinMax(context, FullTable(srcHeader).get(), srcBits, minimum ? nullptr : &lo,
                    maximum ? nullptr : &hi))
      return 0;
  }
  const int los[3] = {lo.red, lo.green, lo.blue}, his[3] = {hi.red, hi.green, hi.blue};
  std::vector<int32_t> tables[3];
  for (int c = 0; c < 3; ++c) {
    tables[c].resize(256);
    // 255 (i - min) / (max - min): the maximum itself lands on 255 exactly.
    for (int i = 0; i < 256; ++i)
      tables[c][i] = TruncByte(255.0 * double(i - los[c]) / double(his[c] - los[c]));
  }
  return Map(context, srcHeader, srcBits, lo.channels, tables, dstHeader, dstBits);
}
PF_BOUNDARY(0)

PF_EXTERN_C PF_API int DIB_GrayNormal(HWND context, const BITMAPINFOHEADER* srcHeader,
                                      BYTE* srcBits, const MomentRecord* mean,
                                      const MomentRecord* deviation, BITMAPINFOHEADER* dstHeader,
                                      BYTE* dstBits) try {
  if (mean == nullptr || deviation == nullptr) return 0;
  if (deviation->red == 0 && deviation->green == 0 && deviation->blue == 0) return 1;
  if (!LookUpPair(srcHeader, srcBits, dstHeader, dstBits)) return 0;
  MomentRecord m{40, 3}, s{40, 3};
  if (!DIB_Moment(context, FullTable(srcHeader).get(), srcBits, &m, nullptr, &s, nullptr, nullptr,
                  nullptr))
    return 0;
  if (s.red == 0 && s.green == 0 && s.blue == 0) return 1;
  const double wantMean[3] = {mean->red, mean->green, mean->blue};
  const double wantDev[3] = {deviation->red, deviation->green, deviation->blue};
  const double hasMean[3] = {m.red, m.green, m.blue}, hasDev[3] = {s.red, s.green, s.blue};
  std::vector<int32_t> tables[3];
  for (int c = 0; c < 3; ++c) {
    tables[c].resize(256);
    for (int i = 0; i < 256; ++i)
      tables[c][i] = TruncByte(wantDev[c] / hasDev[c] * (i - hasMean[c]) + wantMean[c]);
  }
  return Map(context, srcHeader, srcBits, 7, tables, dstHeader, dstBits);
}
PF_BOUNDARY(0)
