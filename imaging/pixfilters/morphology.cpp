// Erosion, dilation and their repetitions on 8- and 24-bit masks (a pixel is set when its
// value, or its blue byte, is not 0).
#include <pixcore.h>
#include <vectorcap.h>

#include "filters_internal.h"

using namespace pixfilters;

namespace {

constexpr unsigned kMaskDepths = 1u << 8 | 1u << 24;

int Refuse() {
  DIB_SetLastError(DIBERR_INVALIDPARAM);
  return 0;
}

// One interior row of an 8-bit pass, on 0 / 255 values: c[x] is 255 when all (erode) or any
// (dilate) of the column of three at x (rows above, at and below) is set; the square takes
// c[x - 1], c[x] and c[x + 1] together, the cross takes c[x] with the row's own pixels left and
// right of x. Writes d[1] ... d[w - 2].
template <bool kSquare, bool kErode>
__attribute__((always_inline)) inline void Row8Body(const BYTE* __restrict a,
                                                    const BYTE* __restrict m,
                                                    const BYTE* __restrict b, BYTE* __restrict c,
                                                    BYTE* __restrict own, size_t w,
                                                    BYTE* __restrict d) {
  for (size_t x = 0; x < w; ++x) {
    const bool sa = a[x] != 0, sm = m[x] != 0, sb = b[x] != 0;
    c[x] = (kErode ? (sa & sm & sb) : (sa | sm | sb)) ? 255 : 0;
    if (!kSquare) own[x] = sm ? 255 : 0;
  }
  const BYTE* side = kSquare ? c : own;
  for (size_t x = 1; x + 1 < w; ++x)
    d[x] = kErode ? BYTE(side[x - 1] & c[x] & side[x + 1]) : BYTE(side[x - 1] | c[x] | side[x + 1]);
}

using Row8Fn = void (*)(const BYTE*, const BYTE*, const BYTE*, BYTE*, BYTE*, size_t, BYTE*);

#if defined(__x86_64__)
template <bool kSquare, bool kErode>
__attribute__((target("avx512f,avx512bw"))) void Row8Avx512(const BYTE* a, const BYTE* m,
                                                            const BYTE* b, BYTE* c, BYTE* own,
                                                            size_t w, BYTE* d) {
  Row8Body<kSquare, kErode>(a, m, b, c, own, w, d);
}
template <bool kSquare, bool kErode>
__attribute__((target("avx2"))) void Row8Avx2(const BYTE* a, const BYTE* m, const BYTE* b, BYTE* c,
                                              BYTE* own, size_t w, BYTE* d) {
  Row8Body<kSquare, kErode>(a, m, b, c, own, w, d);
}
#endif
template <bool kSquare, bool kErode>
void Row8Plain(const BYTE* a, const BYTE* m, const BYTE* b, BYTE* c, BYTE* own, size_t w, BYTE* d) {
  Row8Body<kSquare, kErode>(a, m, b, c, own, w, d);
}

template <bool kSquare, bool kErode>
Row8Fn PickRow8() {
#if defined(__x86_64__)
  if (pixvec::Avx512() && __builtin_cpu_supports("avx512bw")) return Row8Avx512<kSquare, kErode>;
  if (pixvec::Avx2()) return Row8Avx2<kSquare, kErode>;
#endif
  return Row8Plain<kSquare, kErode>;
}

Row8Fn PickRow8(bool square, bool erode) {
  if (square) return erode ? PickRow8<true, true>() : PickRow8<true, false>();
  return erode ? PickRow8<false, true>() : PickRow8<false, false>();
}

// One pass from src into dst (distinct images of equal size and depth): the border frame is
// copied, every interior pixel becomes 255 when all (erode) or any (dilate) of the element's
// pixels are set, else 0.
void Pass(const Image& src, const Image& dst, bool square, bool erode) {
  const int w = src.width, h = src.height, step = src.depth / 8;
  const size_t bytes = size_t(w) * step;
  if (step == 1) {
    const Row8Fn row = PickRow8(square, erode);
    std::vector<BYTE> c(w), own(w);
    for (int y = 0; y < h; ++y) {
      const BYTE* s = src.Line(y);
      BYTE* d = dst.Line(y);
      if (y == 0 || y == h - 1 || w < 3) {
        std::memcpy(d, s, bytes);
        continue;
      }
      row(src.Line(y - 1), s, src.Line(y + 1), c.data(), own.data(), size_t(w), d);
      d[0] = s[0];
      d[w - 1] = s[w - 1];
    }
    return;
  }
  // Set flags (0 or 1) of the rows above, at and below the row being written.
  std::vector<BYTE> store(3 * size_t(w)), v(w), out(w);
  BYTE* masks[3] = {&store[0], &store[w], &store[2 * size_t(w)]};
  auto mask = [&](int y, BYTE* m) {
    const BYTE* p = src.Line(y);
    for (int x = 0; x < w; ++x) m[x] = p[size_t(x) * step] != 0;
  };
  if (h >= 3) mask(0, masks[1]), mask(1, masks[2]);
  for (int y = 0; y < h; ++y) {
    const BYTE* s = src.Line(y);
    BYTE* d = dst.Line(y);
    if (y == 0 || y == h - 1 || w < 3) {
      std::memcpy(d, s, bytes);
      continue;
    }
    std::swap(masks[0], masks[1]);
    std::swap(masks[1], masks[2]);
    mask(y + 1, masks[2]);
    const BYTE *a = masks[0], *m = masks[1], *b = masks[2];
    // Erosion is the dilation of the cleared pixels: the same loops on inverted flags.
    const BYTE flip = erode ? 1 : 0;
    if (square) {
      for (int x = 0; x < w; ++x) v[x] = (a[x] ^ flip) | (m[x] ^ flip) | (b[x] ^ flip);
      for (int x = 1; x < w - 1; ++x) out[x] = (v[x - 1] | v[x] | v[x + 1]) ^ flip;
    } else {
      for (int x = 0; x < w; ++x) v[x] = (a[x] ^ flip) | (m[x] ^ flip) | (b[x] ^ flip);
      for (int x = 1; x < w - 1; ++x)
        out[x] = ((m[x - 1] ^ flip) | v[x] | (m[x + 1] ^ flip)) ^ flip;
    }
    // 0 or 1 becomes 0 or 255; the first and last pixels are copied.
    if (step == 1) {
      for (int x = 1; x < w - 1; ++x) d[x] = BYTE(-out[x]);
    } else {
      for (int x = 1; x < w - 1; ++x) d[3 * x] = d[3 * x + 1] = d[3 * x + 2] = BYTE(-out[x]);
    }
    std::memcpy(d, s, step);
    std::memcpy(d + bytes - step, s + bytes - step, step);
  }
}

// Contraction or expansion: into the destination when both its pointers are given, else
// through a temporary image back into the source (whose colour table stays).
int Morph(int element, BITMAPINFOHEADER* srcHeader, BYTE* srcBits, BITMAPINFOHEADER* dstHeader,
          BYTE* dstBits, bool erode) {
  Image src;
  if (!src.Open(srcHeader, srcBits, kMaskDepths)) return Refuse();
  BITMAPINFOHEADER* tmpHeader = nullptr;
  BYTE* tmpBits = nullptr;
  const bool inPlace = dstHeader == nullptr || dstBits == nullptr;
  if (inPlace) {
    BITMAPINFOHEADER t{};
    t.biSize = 40;
    t.biWidth = src.width;
    t.biHeight = src.height;
    t.biPlanes = 1;
    t.biBitCount = WORD(src.depth);
    if (!DIB_Alloc(&t, 0, &tmpHeader, &tmpBits)) {
      DIB_SetLastError(DIBERR_NOMEMORY);
      return -1;
    }
    dstHeader = tmpHeader;
    dstBits = tmpBits;
  }
  Image dst;
  int result = 1;
  if (!dst.Open(dstHeader, dstBits, kMaskDepths) || dst.width != src.width ||
      dst.height != src.height || dst.depth != src.depth) {
    result = Refuse();
  } else {
    Pass(src, dst, element == 1, erode);
    if (inPlace)
      for (int y = 0; y < src.height; ++y) std::memcpy(src.Row(y), dst.Row(y), size_t(src.stride));
  }
  DIB_Free(tmpHeader, tmpBits);
  return result;
}

}  // namespace

PF_EXTERN_C PF_API int DIB_Contraction(HWND, int element, BITMAPINFOHEADER* srcHeader,
                                       BYTE* srcBits, BITMAPINFOHEADER* dstHeader,
                                       BYTE* dstBits) try {
  return Morph(element, srcHeader, srcBits, dstHeader, dstBits, true);
}
PF_BOUNDARY(0)

PF_EXTERN_C PF_API int DIB_Expansion(HWND, int element, BITMAPINFOHEADER* srcHeader, BYTE* srcBits,
                                     BITMAPINFOHEADER* dstHeader, BYTE* dstBits) try {
  return Morph(element, srcHeader, srcBits, dstHeader, dstBits, false);
}
PF_BOUNDARY(0)

PF_EXTERN_C PF_API int DIB_Fusion(HWND, int element, int order, int count,
                                  BITMAPINFOHEADER* srcHeader, BYTE* srcBits,
                                  BITMAPINFOHEADER* dstHeader, BYTE* dstBits) try {
  if (count <= 0) count = 1;
  const bool toDst = dstHeader != nullptr && dstBits != nullptr;
  BITMAPINFOHEADER* h = toDst ? dstHeader : srcHeader;
  BYTE* bits = toDst ? dstBits : srcBits;
  bool first = true;
  for (int phase = 0; phase < 2; ++phase) {
    const bool erode = (order == 1) == (phase == 1);
    for (int i = 0; i < count; ++i) {
      const int r = first ? Morph(element, srcHeader, srcBits, dstHeader, dstBits, erode)
                          : Morph(element, h, bits, nullptr, nullptr, erode);
      first = false;
      if (r <= 0) return r;
    }
  }
  return 1;
}
PF_BOUNDARY(0)
