// Mixing with a flat colour, overlay blends, masking and the empty alpha picture (bits
// addressed in storage order; sources of 1, 4, 8 or 24 bits, 24-bit destinations).
#include <algorithm>
#include <cstring>
#include <type_traits>
#include <vector>

#if defined(__x86_64__)
// GCC 12 takes the AVX-512 intrinsics' deliberately undefined operands for uninitialised values.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include <immintrin.h>
#pragma GCC diagnostic pop
#endif

#include "fx_internal.h"
#include "pixcore.h"
#include "pixeffects.h"
#include "vectorcap.h"

namespace {

using fx::Pic;

// Builds 24-bit pictures by mixing source pixels with a flat colour or with an overlay picture.
// The colour mixes share ForEachPixel, which checks the input and hands pixels to a lambda; they
// differ in where the weight of the source comes from: a percentage, channel weights, a mask or
// the pixel's own brightness. The overlay blends share BlendOverlay, which reads a table of byte
// pairs or, for two 24-bit pictures, calls a vector run chosen by PickAlphaRun. Masking is the
// 8-bit mask mix against black behind size checks, and a separate function allocates an 8-bit grey
// picture.
const BYTE* ColourOrBlack(const RGBQUAD* c) {
  return c != nullptr ? reinterpret_cast<const BYTE*>(c) : fx::kBlack;
}

// s x w + c x (1 - w), truncated and clamped.
BYTE Mix(int s, int c, double w) { return fx::TruncByte(s * w + c * (1 - w)); }

// kqImgAlphaBlend over a run of n channel bytes: d = Mix(s, o, a), eight or sixteen bytes at a
// time in the same double products, sum and clamp as Mix (max(v, 0) gives 0 for NaN, as Mix
// does). PickAlphaRun gives none when the processor lacks the vectors.
using AlphaRun = void (*)(const BYTE* s, const BYTE* o, BYTE* d, int64_t n, double a);

#if defined(__x86_64__)
// Four channel bytes (as 32-bit integers) of each picture blended, as 32-bit integers.
__attribute__((target("avx2"))) inline __m128i AlphaFour(__m128i s, __m128i o, __m256d a,
                                                         __m256d b) {
  const __m256d v = _mm256_add_pd(_mm256_mul_pd(_mm256_cvtepi32_pd(s), a),
                                  _mm256_mul_pd(_mm256_cvtepi32_pd(o), b));
  // The clamp comes before the conversion because a double beyond the int range would convert to
  // 0x80000000. The conversion cuts the fraction off, so 127.5 becomes 127.
  return _mm256_cvttpd_epi32(
      _mm256_min_pd(_mm256_max_pd(v, _mm256_setzero_pd()), _mm256_set1_pd(255)));
}

// Needs a processor with AVX2, which PickAlphaRun checks. Its loads and stores accept unaligned
// addresses, as a run may start at any column.
__attribute__((target("avx2"))) void AlphaRunAvx2(const BYTE* s, const BYTE* o, BYTE* d, int64_t n,
                                                  double a) {
  const __m256d va = _mm256_set1_pd(a), vb = _mm256_set1_pd(1 - a);
  int64_t i = 0;
  // Stops when fewer than eight bytes remain, so no load or store passes the end of the run: 27
  // bytes take three rounds and leave three for the scalar loop.
  for (; i + 8 <= n; i += 8) {
    const __m256i s8 =
        _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(s + i)));
    const __m256i o8 =
        _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(o + i)));
    // A 256-bit vector holds four doubles, so the eight integers go through in two halves.
    const __m128i lo = AlphaFour(_mm256_castsi256_si128(s8), _mm256_castsi256_si128(o8), va, vb);
    const __m128i hi =
        AlphaFour(_mm256_extracti128_si256(s8, 1), _mm256_extracti128_si256(o8, 1), va, vb);
    // Both packs saturate, but the values are already 0 ... 255 and pass unchanged. Bytes 0 to 3
    // come from lo and 4 to 7 from hi; the duplicated upper half is not stored.
    const __m128i words = _mm_packs_epi32(lo, hi);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(d + i), _mm_packus_epi16(words, words));
  }
  for (; i < n; ++i) d[i] = Mix(s[i], o[i], a);
}

// The same sixteen bytes at a time with 8-lane vectors.
__attribute__((target("avx512f,avx512bw,avx512vl"))) inline __m256i AlphaEight(__m256i s, __m256i o,
                                                                               __m512d a,
                                                                               __m512d b) {
  const __m512d v = _mm512_add_pd(_mm512_mul_pd(_mm512_cvtepi32_pd(s), a),
                                  _mm512_mul_pd(_mm512_cvtepi32_pd(o), b));
  return _mm512_cvttpd_epi32(
      _mm512_min_pd(_mm512_max_pd(v, _mm512_setzero_pd()), _mm512_set1_pd(255)));
}

// Its target names BW and VL besides the foundation set, so the processor must have all three.
__attribute__((target("avx512f,avx512bw,avx512vl"))) void AlphaRunAvx512(const BYTE* s,
                                                                         const BYTE* o, BYTE* d,
                                                                         int64_t n, double a) {
  const __m512d va = _mm512_set1_pd(a), vb = _mm512_set1_pd(1 - a);
  int64_t i = 0;
  for (; i + 16 <= n; i += 16) {
    const __m512i s16 =
        _mm512_cvtepu8_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i)));
    const __m512i o16 =
        _mm512_cvtepu8_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(o + i)));
    const __m256i lo = AlphaEight(_mm512_castsi512_si256(s16), _mm512_castsi512_si256(o16), va, vb);
    const __m256i hi =
        AlphaEight(_mm512_extracti64x4_epi64(s16, 1), _mm512_extracti64x4_epi64(o16, 1), va, vb);
    // The cast leaves the upper half undefined; the insert then fills it with hi, so no undefined
    // lane reaches the store.
    const __m512i all = _mm512_inserti64x4(_mm512_castsi256_si512(lo), hi, 1);
    // Keeps the low byte of each lane without saturating, which is right only because AlphaEight
    // has already clamped to 0 ... 255.
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d + i), _mm512_cvtepi32_epi8(all));
  }
  for (; i < n; ++i) d[i] = Mix(s[i], o[i], a);
}
#endif

AlphaRun PickAlphaRun() {
#if defined(__x86_64__)
  // Widest first. The two extra tests match the target of AlphaRunAvx512; without them a processor
  // lacking BW or VL would meet an illegal instruction.
  if (pixvec::Avx512() && __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512vl"))
    return AlphaRunAvx512;
  if (pixvec::Avx2()) return AlphaRunAvx2;
#endif
  // Sends kqImgAlphaBlend down the table path.
  return nullptr;
}

// Runs mix(source pixel, x, stored row, out) over every pixel of a checked colour mix.
template <typename F>
int ForEachPixel(const BITMAPINFOHEADER* header, const BYTE* bits, BYTE* dstBits, F&& mix) {
  Pic pic;
  // The null tests run before Open, and a refusal returns before anything is written to dstBits.
  if (header == nullptr || bits == nullptr || dstBits == nullptr || !pic.Open(header, bits))
    return 0;
  // Taken from the destination's 24 bits, not the source depth, so the two pictures step through
  // memory with their own strides.
  const int64_t dstStride = pixview::RowBytes(24, pic.width);
  for (int r = 0; r < pic.height; ++r) {
    const BYTE* row = pic.Row(r);
    BYTE* out = dstBits + r * dstStride;
    // The position goes along with the pixel so that a mask can be read at the same place.
    for (int x = 0; x < pic.width; ++x, out += 3) mix(pic.Colour(row, x), x, r, out);
  }
  return 1;
}

// The overlay blends: each channel f(source channel, overlay channel) inside the overlay,
// through a table of every pair made once per call; outside, the colour or the source pixel.
// run(s, o, d, n), when given, does the same as the table over n channel bytes of two 24-bit
// pictures.
template <typename F, typename Run = std::nullptr_t>
int BlendOverlay(const BYTE* colour, const BlendOffset* offset, const BITMAPINFOHEADER* header,
                 const BYTE* bits, const BITMAPINFOHEADER* overlayHeader, const BYTE* overlayBits,
                 BYTE* dstBits, F&& f, Run run = nullptr) {
  Pic src, ov;
  if (header == nullptr || bits == nullptr || dstBits == nullptr || overlayHeader == nullptr ||
      overlayBits == nullptr || !src.Open(header, bits) || !ov.Open(overlayHeader, overlayBits))
    return 0;
  bool byRun = false;
  // The run works on raw channel bytes, so both pictures must hold pixels as plain 24-bit triples;
  // a palette on either side forces the table.
  if constexpr (!std::is_same_v<Run, std::nullptr_t>) byRun = src.depth == 24 && ov.depth == 24;
  // Indexed by source byte x 256 + overlay byte: the pair 2, 3 sits at 515. It stays empty when
  // the run does the work.
  std::vector<BYTE> pairs(byRun ? 0 : 256 * 256);
  if (!byRun)
    for (int s = 0; s < 256; ++s)
      for (int o = 0; o < 256; ++o) pairs[s << 8 | o] = f(s, o);
  // Held in 64 bits so that r - offY and offX + width below cannot overflow for extreme offsets.
  const int64_t offX = offset != nullptr ? offset->x : 0, offY = offset != nullptr ? offset->y : 0;
  const int64_t dstStride = pixview::RowBytes(24, src.width);
  for (int r = 0; r < src.height; ++r) {
    const BYTE* row = src.Row(r);
    BYTE* out = dstBits + r * dstStride;
    // Columns x0 ... x1 - 1 of this row lie on the overlay.
    const int64_t oy = r - offY;
    const bool rowInside = oy >= 0 && oy < ov.height;
    // With a source 10 wide and an overlay 5 wide, offset -2 gives columns 0 ... 2 and offset 8
    // gives 8 and 9; offset 12 makes both bounds 10, an empty span. Using x0 as the lower bound of
    // x1 keeps x1 from falling below it.
    const int x0 = rowInside ? int(std::clamp<int64_t>(offX, 0, src.width)) : 0;
    const int x1 = rowInside ? int(std::clamp<int64_t>(offX + ov.width, x0, src.width)) : 0;
    for (int x = 0; x < src.width; ++x) {
      // The whole overlay span is done at its first column. A non-empty span also implies
      // rowInside, so oy is a valid overlay row.
      if (x == x0 && x1 > x0) {
        const BYTE* orow = ov.Row(int(oy));
        if (src.depth == 24 && ov.depth == 24) {
          const BYTE* s = row + 3 * int64_t(x0);
          // A negative offset starts inside the overlay: offset -2 with x0 = 0 begins at overlay
          // column 2.
          const BYTE* o = orow + 3 * (x0 - offX);
          BYTE* d = out + 3 * int64_t(x0);
          if constexpr (!std::is_same_v<Run, std::nullptr_t>) {
            if (byRun) run(s, o, d, 3 * int64_t(x1 - x0));
          }
          if (!byRun)
            for (int64_t i = 0; i < 3 * int64_t(x1 - x0); ++i) d[i] = pairs[s[i] << 8 | o[i]];
        } else {
          // At least one picture is not 24-bit, so pixels are looked up one by one through Colour.
          for (int i = x0; i < x1; ++i) {
            const BYTE* s = src.Colour(row, i);
            const BYTE* o = ov.Colour(orow, int(i - offX));
            for (int k = 0; k < 3; ++k) out[3 * i + k] = pairs[s[k] << 8 | o[k]];
          }
        }
        // The loop's own ++x then lands on x1, the first column after the overlay.
        x = x1 - 1;
        continue;
      }
      std::memcpy(out + 3 * int64_t(x), colour != nullptr ? colour : src.Colour(row, x), 3);
    }
  }
  return 1;
}

}  // namespace

PF_EXTERN_C PF_API int kqImgTransparent(HWND, const double* percentage, const RGBQUAD* colour,
                                        const BITMAPINFOHEADER* header, const BYTE* bits,
                                        BYTE* dstBits) {
  double w = 0.5;
  // The percentage weighs the source: 25 turns source 200 and colour 100 into 125. A value outside
  // 0 ... 100 leaves one half, and so does NaN, which fails both comparisons.
  if (percentage != nullptr && *percentage >= 0 && *percentage <= 100) w = *percentage / 100;
  const BYTE* c = ColourOrBlack(colour);
  return ForEachPixel(header, bits, dstBits, [&](const BYTE* s, int, int, BYTE* out) {
    for (int k = 0; k < 3; ++k) out[k] = Mix(s[k], c[k], w);
  });
}

PF_EXTERN_C PF_API int kqImgTransparent2(HWND, const BYTE* weights, const RGBQUAD* colour,
                                         const BITMAPINFOHEADER* header, const BYTE* bits,
                                         BYTE* dstBits) {
  double w[3] = {0.75, 0.75, 0.75};
  // One weight per channel in the byte order of the pixels; 51 gives 0.2 and 255 keeps the source
  // channel.
  if (weights != nullptr)
    for (int k = 0; k < 3; ++k) w[k] = weights[k] / 255.0;
  const BYTE* c = ColourOrBlack(colour);
  return ForEachPixel(header, bits, dstBits, [&](const BYTE* s, int, int, BYTE* out) {
    for (int k = 0; k < 3; ++k) out[k] = Mix(s[k], c[k], w[k]);
  });
}

PF_EXTERN_C PF_API int kqImgTransparent3(HWND, const BYTE* mask, const RGBQUAD* colour,
                                         const BITMAPINFOHEADER* header, const BYTE* bits,
                                         BYTE* dstBits) {
  // The header is tested here as well as in ForEachPixel because biWidth is read first.
  if (mask == nullptr || header == nullptr) return 0;
  // The mask must have the picture's width and height, one byte per pixel, with its rows in the
  // same storage order as the source.
  const int64_t maskStride = pixview::RowBytes(8, header->biWidth);
  const BYTE* c = ColourOrBlack(colour);
  return ForEachPixel(header, bits, dstBits, [&](const BYTE* s, int x, int r, BYTE* out) {
    const double w = mask[r * maskStride + x] / 255.0;
    for (int k = 0; k < 3; ++k) out[k] = Mix(s[k], c[k], w);
  });
}

PF_EXTERN_C PF_API int kqImgTransparent4(HWND, const BITMAPINFOHEADER* maskHeader,
                                         const BYTE* maskBits, const RGBQUAD* colour,
                                         const BITMAPINFOHEADER* header, const BYTE* bits,
                                         BYTE* dstBits) {
  Pic src, mask;
  if (header == nullptr || !src.Open(header, bits)) return 0;
  // The tests run left to right, so SameSize sees only an opened mask. A missing, refused or
  // differently sized mask is not an error: the picture then serves as its own mask.
  const bool ownMask = maskHeader == nullptr || maskBits == nullptr ||
                       !mask.Open(maskHeader, maskBits) || !mask.SameSize(src);
  if (ownMask) mask = src;
  const BYTE* c = ColourOrBlack(colour);
  return ForEachPixel(header, bits, dstBits, [&](const BYTE* s, int x, int r, BYTE* out) {
    const BYTE* m = mask.Colour(mask.Row(r), x);
    // The mask weighs channels separately. With the picture as its own mask over black, channel 51
    // becomes 51 x 0.2, cut to 10.
    for (int k = 0; k < 3; ++k) out[k] = Mix(s[k], c[k], m[k] / 255.0);
  });
}

PF_EXTERN_C PF_API int kqImgTransparent5(HWND, const RGBQUAD* colour,
                                         const BITMAPINFOHEADER* header, const BYTE* bits,
                                         BYTE* dstBits) {
  const BYTE* c = ColourOrBlack(colour);
  return ForEachPixel(header, bits, dstBits, [&](const BYTE* s, int, int, BYTE* out) {
    // Bright pixels keep more of themselves, while dark ones move towards the colour.
    const double w = fx::Luma(s) / 255.0;
    for (int k = 0; k < 3; ++k) out[k] = Mix(s[k], c[k], w);
  });
}

PF_EXTERN_C PF_API int kqImgTranslucence(HWND, const RGBQUAD* colour,
                                         const BITMAPINFOHEADER* header, const BYTE* bits,
                                         BYTE* dstBits) {
  const BYTE* c = ColourOrBlack(colour);
  return ForEachPixel(header, bits, dstBits, [&](const BYTE* s, int, int, BYTE* out) {
    // The sum is an int, so 255 + 255 does not wrap; the shift rounds down, and 255 with 0 gives
    // 127.
    for (int k = 0; k < 3; ++k) out[k] = BYTE((s[k] + c[k]) >> 1);
  });
}

PF_EXTERN_C PF_API int kqImgAlphaBlend(HWND, const double* percentage, const BYTE* colour,
                                       const BlendOffset* offset, const BITMAPINFOHEADER* header,
                                       const BYTE* bits, const BITMAPINFOHEADER* overlayHeader,
                                       const BYTE* overlayBits, BYTE* dstBits) try {
  // Only non-finite values are replaced. Others may lie outside 0 ... 100 and extrapolate: at 150,
  // source 200 over overlay 50 gives 275, which the clamp brings to 255.
  const double a = percentage != nullptr && std::isfinite(*percentage) ? *percentage / 100 : 0.75;
  const auto mix = [a](int s, int o) { return Mix(s, o, a); };
  const AlphaRun vectors = PickAlphaRun();
  // Leaving out the run argument compiles BlendOverlay without the vector branch, so the table
  // serves all depths.
  if (vectors == nullptr)
    return BlendOverlay(colour, offset, header, bits, overlayHeader, overlayBits, dstBits, mix);
  return BlendOverlay(
      colour, offset, header, bits, overlayHeader, overlayBits, dstBits, mix,
      [a, vectors](const BYTE* s, const BYTE* o, BYTE* d, int64_t n) { vectors(s, o, d, n, a); });
}
PF_BOUNDARY(0)

PF_EXTERN_C PF_API int kqImgAlphaBlend2(HWND, int mode, const BYTE* colour,
                                        const BlendOffset* offset, const BITMAPINFOHEADER* header,
                                        const BYTE* bits, const BITMAPINFOHEADER* overlayHeader,
                                        const BYTE* overlayBits, BYTE* dstBits) try {
  // BlendOverlay calls this only while it fills the table, so the switch costs 65536 evaluations
  // per call however large the picture is.
  const auto combine = [mode](int s, int o) -> BYTE {
    switch (mode) {
      case BLEND_SUBTRACT:
        return s > o ? s - o : 0;
      case BLEND_MULTIPLY:
        return s * o < 255 ? s * o : 255;
      case BLEND_DIVIDE:
        // The zero test must come first, as it guards the division; a zero overlay channel gives
        // 255. Otherwise the quotient is cut: 200 / 3 is 66.
        return o == 0 || s / o > 255 ? 255 : s / o;
      default:
        // Addition is also the result for an unknown mode.
        return s + o < 255 ? s + o : 255;
    }
  };
  return BlendOverlay(colour, offset, header, bits, overlayHeader, overlayBits, dstBits, combine);
}
PF_BOUNDARY(0)

PF_EXTERN_C PF_API int kqImgCreateAlpha(HWND, int width, int height, BITMAPINFOHEADER** header,
                                        BYTE** bits) {
  // Cleared before anything can fail, so a failed call leaves null in whichever outputs were
  // given.
  if (header != nullptr) *header = nullptr;
  if (bits != nullptr) *bits = nullptr;
  BITMAPINFOHEADER t{};
  t.biSize = 40;
  t.biWidth = width;
  t.biHeight = height;
  t.biPlanes = 1;
  t.biBitCount = 8;
  BITMAPINFOHEADER* h = nullptr;
  BYTE* b = nullptr;
  // The output pointers are tested first, so nothing is allocated when there is nowhere to return
  // it.
  if (header == nullptr || bits == nullptr || !DIB_Alloc(&t, 0, &h, &b) || h == nullptr ||
      b == nullptr) {
    DIB_Free(h, b);
    DIB_SetLastError(DIBERR_NOMEMORY);
    return -1;
  }
  // The colour table of an 8-bit picture follows its 40-byte header directly.
  RGBQUAD* table = reinterpret_cast<RGBQUAD*>(reinterpret_cast<BYTE*>(h) + 40);
  // An identity grey ramp: pixel value 128 shows as grey 128. The pixel bytes stay as DIB_Alloc
  // returned them.
  for (int i = 0; i < 256; ++i) table[i] = RGBQUAD{BYTE(i), BYTE(i), BYTE(i), 0};
  *header = h;
  *bits = b;
  return 1;
}

PF_EXTERN_C PF_API int kqImgMasking(HWND context, const BITMAPINFOHEADER* maskHeader,
                                    const BYTE* maskBits, const BITMAPINFOHEADER* header,
                                    const BYTE* bits, const BITMAPINFOHEADER* dstHeader,
                                    BYTE* dstBits) {
  // A null header skips its check. A given one must match depth, width and height, and heights
  // compare with their sign, so 100 and -100 do not match.
  const auto sized = [header](const BITMAPINFOHEADER* h, int depth) {
    return h == nullptr || (header != nullptr && h->biBitCount == depth &&
                            h->biWidth == header->biWidth && h->biHeight == header->biHeight);
  };
  // The null colour means black: mask 255 keeps the pixel and mask 0 blackens it. A null maskBits
  // is refused inside kqImgTransparent3, so it ends in the same error.
  if (!sized(maskHeader, 8) || !sized(dstHeader, 24) ||
      !kqImgTransparent3(context, maskBits, nullptr, header, bits, dstBits)) {
    DIB_SetLastError(DIBERR_INVALIDPARAM);
    return 0;
  }
  return 1;
}
