// The emboss family: directional, lighted, colour-ramp (named colour, silver, copper) and the
// diagonal silver; the table of metal colours.
#include <algorithm>
#include <cstring>

#include "colorspace.h"
#include "fx_internal.h"
#include "pixeffects.h"
#include "pixfilters.h"
#include "uikit.h"
#include "vectorcap.h"

namespace {

using fx::LumaWindow;

// Turns differences between neighbouring pixels into relief pictures with 24-bit output. The
// workers take tables of row pointers, and those that need brightness read it through a
// LumaWindow, repeating the edge pixels at the borders. The directional emboss subtracts one
// neighbour from its opposite, the lighted one shades through fx::Light, and the ramp ones use the
// relief value as an index into 256 colours that MakeRamp fills first. The metal colours below
// supply named starting colours for such a ramp. Loops over luminance and grey relief exist in
// plain and vector builds, picked at run time.
const MetalColor kMetalColors[] = {
    {"gold1", "#ffd700", {0, 215, 255, 0}},    {"gold2", "#eec900", {0, 201, 238, 0}},
    {"gold3", "#cdad00", {0, 173, 205, 0}},    {"gold4", "#8b7500", {0, 117, 139, 0}},
    {"silver", "#C0C0C0", {192, 192, 192, 0}},
};

// Reads the header without a null test, so the workers that begin with it need a valid pointer.
bool Is24(const BITMAPINFOHEADER* h) { return h->biBitCount == 24; }

// A 256-entry colour ramp (blue, green, red, 0) from kqAlloc, freed with the object.
class Ramp {
 public:
  // 1024 bytes are 256 entries of four. RampWorker tests get() before it uses them.
  explicit Ramp(HWND context) { kqAlloc(context, 1024, &entries_); }
  ~Ramp() { kqFree(entries_); }
  // A copy would free the same block twice.
  Ramp(const Ramp&) = delete;
  Ramp& operator=(const Ramp&) = delete;
  BYTE* get() const { return entries_; }
  // No range check: i must be 0 ... 255, which RampEmboss ensures by its clamp.
  const BYTE* operator[](int i) const { return entries_ + 4 * i; }

 private:
  BYTE* entries_ = nullptr;
};

// Entry i of a ramp as the bytes of an HSV colour (each channel x 255 + extra, truncated);
// false when the conversion refuses the saturation or value.
bool SetEntry(BYTE* entries, int i, double hue, double saturation, double value, double extra = 0) {
  double r, g, b;
  // A refusal returns before the entry is touched.
  if (!DIB_HSVtoRGBCore(hue, saturation, value, &r, &g, &b)) return false;
  BYTE* e = entries + 4 * i;
  // Blue goes first, to match the pixel order. Only three of the four bytes are written.
  e[0] = fx::TruncByte(b * 255 + extra);
  e[1] = fx::TruncByte(g * 255 + extra);
  e[2] = fx::TruncByte(r * 255 + extra);
  return true;
}

// The 3 x 3 relief shared by the ramp embosses: every destination pixel is ramp entry K.
void RampEmboss(const BITMAPINFOHEADER* h, BYTE** src, BYTE** dst, const Ramp& ramp) {
  const int w = h->biWidth, ht = h->biHeight;
  LumaWindow luma(src, w, ht);
  for (int y = 0; y < ht; ++y) {
    const uint8_t* up = luma.Row(luma.Above(y));
    const uint8_t* mid = luma.Row(y);
    const uint8_t* down = luma.Row(luma.Below(y));
    BYTE* out = dst[y];
    for (int x = 0; x < w; ++x, out += 3) {
      // At the left and right edges the pixel's own column stands in for the missing neighbour.
      const int xl = x > 0 ? x - 1 : x, xr = x + 1 < w ? x + 1 : x;
      // The weights sum to zero, so a flat area gives 128, the middle of the ramp. Brightness
      // rising towards the lower right raises k, and the corners on that diagonal count double.
      int k = mid[xr] + 2 * down[xr] + down[x] - 2 * up[xl] - up[x] - mid[xl] + 128;
      // Negative values are folded, not cut: a sum of -200 gives -72 and then entry 72. With the
      // limit below, the index stays in 0 ... 255.
      if (k < 0) k = -k;
      if (k > 255) k = 255;
      std::memcpy(out, ramp[k], 3);
    }
  }
}

// out[x] = Luma(row + 3 x): one loop for every instruction set; vectors change only how many
// pixels are done at once.
__attribute__((always_inline)) inline void LumaBody(const BYTE* __restrict row, size_t n,
                                                    uint8_t* __restrict out) {
  for (size_t x = 0; x < n; ++x) out[x] = uint8_t(fx::Luma(row + 3 * x));
}

using LumaFn = fx::LumaRowFn;

#if defined(__x86_64__)
// The body is forced inline, so it is compiled with this function's target and can use its wider
// vectors.
__attribute__((target("avx512f,avx512bw"))) void LumaAvx512(const BYTE* __restrict row, size_t n,
                                                            uint8_t* __restrict out) {
  LumaBody(row, n, out);
}
__attribute__((target("avx2"))) void LumaAvx2(const BYTE* __restrict row, size_t n,
                                              uint8_t* __restrict out) {
  LumaBody(row, n, out);
}
#endif
void LumaPlain(const BYTE* __restrict row, size_t n, uint8_t* __restrict out) {
  LumaBody(row, n, out);
}

// The fallback makes the result non-null on any processor, so callers need no test.
LumaFn PickLuma() {
#if defined(__x86_64__)
  if (pixvec::Avx512() && __builtin_cpu_supports("avx512bw")) return LumaAvx512;
  if (pixvec::Avx2()) return LumaAvx2;
#endif
  return LumaPlain;
}

// The grey relief of n pixels from the luminance of their two neighbours p[x] and q[x]:
// gain x (p - q) + 128, its magnitude when asked, then 0..255, written to blue, green and red.
// The gain is at most 2^22 in magnitude, so the value stays in an int.
template <bool kAbsolute>
__attribute__((always_inline)) inline void ReliefBody(const uint8_t* __restrict p,
                                                      const uint8_t* __restrict q, int gain,
                                                      size_t n, BYTE* __restrict out) {
  for (size_t x = 0; x < n; ++x) {
    // With gain 2, p = 100 and q = 200 give -72, which ends as 72 in the absolute form and as 0 in
    // the other. At the largest gain the value is about 1.07 x 10^9, within an int.
    int v = gain * (int(p[x]) - int(q[x])) + 128;
    // kAbsolute is fixed at compile time, so the signed form carries no test for it.
    if (kAbsolute && v < 0) v = -v;
    const BYTE b = BYTE(v < 0 ? 0 : v > 255 ? 255 : v);
    out[3 * x] = b;
    out[3 * x + 1] = b;
    out[3 * x + 2] = b;
  }
}

using ReliefFn = void (*)(const uint8_t*, const uint8_t*, int, size_t, BYTE*);

#if defined(__x86_64__)
template <bool kAbsolute>
__attribute__((target("avx512f,avx512bw"))) void ReliefAvx512(const uint8_t* __restrict p,
                                                              const uint8_t* __restrict q, int gain,
                                                              size_t n, BYTE* __restrict out) {
  ReliefBody<kAbsolute>(p, q, gain, n, out);
}
template <bool kAbsolute>
__attribute__((target("avx2"))) void ReliefAvx2(const uint8_t* p, const uint8_t* q, int gain,
                                                size_t n, BYTE* out) {
  ReliefBody<kAbsolute>(p, q, gain, n, out);
}
#endif
template <bool kAbsolute>
void ReliefPlain(const uint8_t* __restrict p, const uint8_t* __restrict q, int gain, size_t n,
                 BYTE* __restrict out) {
  ReliefBody<kAbsolute>(p, q, gain, n, out);
}

// Chosen once per picture, which keeps both the processor test and the absolute flag out of the
// pixel loop.
ReliefFn PickRelief(bool absolute) {
#if defined(__x86_64__)
  if (pixvec::Avx512() && __builtin_cpu_supports("avx512bw"))
    return absolute ? ReliefAvx512<true> : ReliefAvx512<false>;
  if (pixvec::Avx2()) return absolute ? ReliefAvx2<true> : ReliefAvx2<false>;
#endif
  return absolute ? ReliefPlain<true> : ReliefPlain<false>;
}

}  // namespace

namespace fx {

// Makes the choice available outside the unnamed namespace.
LumaRowFn PickLumaRow() { return PickLuma(); }

// entries must have room for 1024 bytes. colour is read only for kColour, so the other kinds
// accept null. After false the entries may be partly filled and must not be used.
bool MakeRamp(RampKind kind, const BYTE* colour, BYTE* entries) {
  switch (kind) {
    case RampKind::kColour: {
      double H, S, V;
      // The bytes lie blue, green, red, hence the reversed indices.
      if (!DIB_RGBtoHSVCore(colour[2] / 255.0, colour[1] / 255.0, colour[0] / 255.0, &H, &S, &V))
        return false;
      for (int i = 0; i < 256; ++i) {
        // Two straight lines meet at entry 128, which is the given colour itself: saturation goes
        // from 0.9 through S to 0.5, and value from 0.1 through V to 0.9. As flat areas index 128,
        // they show about that colour, with darker and lighter relief around it.
        const double s = i < 128 ? (S - 0.9) / 128 * i + 0.9 : (i - 128) * ((0.5 - S) / 127) + S;
        const double v = i < 128 ? (V - 0.1) / 128 * i + 0.1 : (i - 128) * ((0.9 - V) / 127) + V;
        if (!SetEntry(entries, i, H, s, v)) return false;
      }
      return true;
    }
    case RampKind::kSilver: {
      double H[3], S[3], V[3];
      const double greys[3] = {0.19225, 0.752941, 0.753674};
      for (int k = 0; k < 3; ++k)
        DIB_RGBtoHSVCore(greys[k], greys[k], greys[k], &H[k], &S[k], &V[k]);
      for (int i = 0; i < 256; ++i) {
        // The three greys are the stops at entries 0, 128 and 255, with straight lines between
        // them.
        const double s =
            i < 128 ? S[0] + i * (S[1] - S[0]) / 128 : S[1] + (i - 128) * (S[2] - S[1]) / 127;
        const double v =
            i < 128 ? V[0] + i * (V[1] - V[0]) / 128 : V[1] + (i - 128) * (V[2] - V[1]) / 127;
        // From entry 203 on a growing highlight is added to all channels: nothing at 203, about
        // 2.46 at 204 and 128 at 255, where the clamp gives full white.
        SetEntry(entries, i, H[1], s, v, i >= 203 ? (i - 203) * 2.4615384615384617 : 0);
      }
      return true;
    }
    case RampKind::kCopper:
      // The first half's saturation ramp passes 1.0 after entry 85; from there it stays at
      // full saturation while hue and value go on.
      for (int i = 0; i < 256; ++i) {
        // Hue climbs from 17 to just under 21 and then stays at 21. In the second half saturation
        // falls from 0.83 to 0.22 while value rises from 0.59 to 0.98, so the highlights turn
        // pale.
        if (i < 128)
          SetEntry(entries, i, 17 + i * 0.03125, std::min(0.8 + i * 0.00234375, 1.0),
                   0.42 + i * 0.001328125);
        else
          SetEntry(entries, i, 21, 0.83 - (i - 128) * 0.004803149606299213,
                   0.59 + (i - 128) * 0.0030708661417322837);
      }
      return true;
  }
  return false;
}

}  // namespace fx

// The match is exact, including case. The result points into the static table, so it stays valid
// and must not be freed; an unknown name gives null.
PF_EXTERN_C PF_API const MetalColor* FindNamedColor(const char* name) {
  if (name == nullptr) return nullptr;
  for (const MetalColor& c : kMetalColors)
    if (std::strcmp(c.name, name) == 0) return &c;
  return nullptr;
}

PF_EXTERN_C PF_API int kqImgEmboss(HWND, int direction, int gain, int absolute, int luminance,
                                   const BITMAPINFOHEADER* header, BYTE** src, BYTE** dst) try {
  // Column and row offsets of P, then Q; row +1 is the row below.
  static const int kPairs[8][4] = {{-1, 0, 1, 0}, {-1, 1, 1, -1}, {0, 1, 0, -1}, {1, 1, -1, -1},
                                   {1, 0, -1, 0}, {1, -1, -1, 1}, {0, -1, 0, 1}, {-1, -1, 1, 1}};
  // Opened without bits because only the header's size, depth and palette are needed; the pixel
  // rows come from src.
  fx::Pic pic;
  if (!pic.Open(header, nullptr)) return 0;
  // A direction outside 0 ... 7 becomes 3, lower right minus upper left.
  const int* o = kPairs[direction >= 0 && direction < 8 ? direction : 3];
  const int w = pic.width, h = pic.height;
  const auto clampX = [w](int x) { return x < 0 ? 0 : x >= w ? w - 1 : x; };
  const auto clampY = [h](int y) { return y < 0 ? 0 : y >= h ? h - 1 : y; };
  // gain x P - gain x Q + 128 depends on P - Q alone (-255 ... 255): one table.
  BYTE relief[511];
  for (int d = -255; d <= 255; ++d) {
    // 64 bits hold the product for any int gain. No difference gives 128, stored at index 255.
    int64_t v = int64_t(gain) * d + 128;
    if (absolute && v < 0) v = -v;
    relief[d + 255] = fx::ClampByte(v);
  }
  // Pictures of other depths take the channel path below even when luminance is asked for.
  if (luminance != 0 && pic.depth == 24) {
    // One value from the luminance of the two neighbours' rows (both within y - 1 ... y + 1);
    // the first and last columns clamp their neighbours, the others need not.
    LumaWindow luma(src, w, h);
    const int px = o[0], qx = o[2];
    // Beyond this gain the int arithmetic of ReliefBody could overflow, so the table, computed in
    // 64 bits, is used instead.
    const bool vector = gain >= -(1 << 22) && gain <= (1 << 22);
    const ReliefFn reliefRow = PickRelief(absolute != 0);
    for (int y = 0; y < h; ++y) {
      const uint8_t* rowP = luma.Row(clampY(y + o[1]));
      const uint8_t* rowQ = luma.Row(clampY(y + o[3]));
      BYTE* out = dst[y];
      const auto at = [&](int x) {
        BYTE* q = out + 3 * x;
        q[0] = q[1] = q[2] = relief[rowP[clampX(x + px)] - rowQ[clampX(x + qx)] + 255];
      };
      // The first column may reach x - 1 and so needs the clamp.
      at(0);
      // The middle w - 2 pixels read columns 0 ... w - 1 at most, since px and qx are -1, 0 or 1.
      // The pointers start at pixel 1 and its output at byte 3.
      if (w > 2) {
        if (vector)
          reliefRow(rowP + 1 + px, rowQ + 1 + qx, gain, size_t(w) - 2, out + 3);
        else
          for (int x = 1; x < w - 1; ++x) {
            BYTE* q = out + 3 * x;
            q[0] = q[1] = q[2] = relief[rowP[x + px] - rowQ[x + qx] + 255];
          }
      }
      // Skipped for a picture one pixel wide, whose only column is already done.
      if (w > 1) at(w - 1);
    }
    return 1;
  }
  for (int y = 0; y < h; ++y) {
    const BYTE* rowP = src[clampY(y + o[1])];
    const BYTE* rowQ = src[clampY(y + o[3])];
    BYTE* out = dst[y];
    for (int x = 0; x < w; ++x, out += 3) {
      const BYTE* p = pic.Colour(rowP, clampX(x + o[0]));
      const BYTE* q = pic.Colour(rowQ, clampX(x + o[2]));
      // The channels are embossed separately, so coloured edges keep a tint; the + 255 moves the
      // difference into the table's range 0 ... 510.
      for (int c = 0; c < 3; ++c) out[c] = relief[p[c] - q[c] + 255];
    }
  }
  return 1;
}
PF_BOUNDARY(0)

PF_EXTERN_C PF_API int kqImgEmboss2(HWND, double azimuth, double elevation, int depth,
                                    const BYTE* colour, const BITMAPINFOHEADER* header, BYTE** src,
                                    BYTE** texture, BYTE** dst) try {
  if (!Is24(header)) return 0;
  // Also keeps the division below away from zero. That division is between integers: depth 4 gives
  // 382.
  if (depth <= 0) depth = fx::kDepth;
  const fx::Light light(fx::FiniteOr(azimuth, fx::kAzimuth),
                        fx::FiniteOr(elevation, fx::kElevation), 1530 / depth);
  const int w = header->biWidth, h = header->biHeight;
  LumaWindow luma(src, w, h);
  for (int y = 0; y < h; ++y) {
    const uint8_t* up = luma.Row(luma.Above(y));
    const uint8_t* mid = luma.Row(y);
    const uint8_t* down = luma.Row(luma.Below(y));
    BYTE* out = dst[y];
    const BYTE* tex = texture != nullptr ? texture[y] : nullptr;
    for (int x = 0; x < w; ++x, out += 3) {
      const int shade = light.At(up, mid, down, x > 0 ? x - 1 : x, x, x + 1 < w ? x + 1 : x);
      // The flat colour comes first, then the texture pixel at the same place; with neither, the
      // shade itself is written as grey.
      const BYTE* tint = colour != nullptr ? colour : tex != nullptr ? tex + 3 * x : nullptr;
      // The shift divides by 256, so tint 200 at shade 128 gives 100, and 255 at shade 255 gives
      // 254.
      for (int c = 0; c < 3; ++c) out[c] = BYTE(tint != nullptr ? (tint[c] * shade) >> 8 : shade);
    }
  }
  return 1;
}
PF_BOUNDARY(0)

namespace {

// The ramp emboss workers: a 24-bit source, the ramp, the relief.
int RampWorker(HWND context, fx::RampKind kind, const BYTE* colour, const BITMAPINFOHEADER* header,
               BYTE** src, BYTE** dst) {
  if (!Is24(header)) return 0;
  Ramp ramp(context);
  // The Ramp object frees its block on this return as on the others.
  if (ramp.get() == nullptr || !fx::MakeRamp(kind, colour, ramp.get())) return 0;
  RampEmboss(header, src, dst, ramp);
  return 1;
}

}  // namespace

PF_EXTERN_C PF_API int kqImgColorEmboss(HWND context, const BYTE* colour,
                                        const BITMAPINFOHEADER* header, BYTE** src,
                                        BYTE** dst) try {
  return RampWorker(context, fx::RampKind::kColour, colour, header, src, dst);
}
PF_BOUNDARY(0)

PF_EXTERN_C PF_API int kqImgEmbossSilver(HWND context, const BITMAPINFOHEADER* header, BYTE** src,
                                         BYTE** dst) try {
  // Normalising works in place on dst and runs only after the relief has succeeded. The source
  // header fits dst because RampWorker accepts only 24-bit sources.
  return RampWorker(context, fx::RampKind::kSilver, nullptr, header, src, dst) &&
         kqImgNormalize(context, 0, nullptr, header, dst) != 0;
}
PF_BOUNDARY(0)

PF_EXTERN_C PF_API int kqImgEmbossCopper(HWND context, const BITMAPINFOHEADER* header, BYTE** src,
                                         BYTE** dst) try {
  return RampWorker(context, fx::RampKind::kCopper, nullptr, header, src, dst);
}
PF_BOUNDARY(0)

PF_EXTERN_C PF_API int kqImgEmbossSilver2(HWND context, const BITMAPINFOHEADER* header, BYTE** src,
                                          BYTE** dst) try {
  if (!Is24(header)) return 0;
  BYTE* table = nullptr;
  if (!kqAlloc(context, 256, &table) || table == nullptr) return 0;
  // lo is 31.2 and hi 184.8. The table stretches that span over 0 ... 255: entries up to 31 become
  // 0, those from 185 on 255, and the flat value 128 becomes 161.
  const double lo = 40 / 100.0 * 128 - 20, hi = 256 - 40 / 100.0 * 128 - 20;
  for (int i = 0; i < 256; ++i) table[i] = fx::TruncByte(255 / (hi - lo) * (i - lo) + 0.5);
  const int w = header->biWidth, h = header->biHeight;
  LumaWindow luma(src, w, h);
  for (int y = 0; y < h; ++y) {
    const uint8_t* up = luma.Row(luma.Above(y));
    const uint8_t* down = luma.Row(luma.Below(y));
    BYTE* out = dst[y];
    // Lower right minus upper left plus 128 runs from -127 to 383, so it is clamped before it
    // indexes the 256 entries.
    for (int x = 0; x < w; ++x, out += 3)
      out[0] = out[1] = out[2] =
          table[fx::ClampByte(down[x + 1 < w ? x + 1 : x] - up[x > 0 ? x - 1 : x] + 128)];
  }
  kqFree(table);
  return 1;
}
PF_BOUNDARY(0)
