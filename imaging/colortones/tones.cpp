// Grey formulas, cold and warm black, sepia and single-colour toning (24-bit workers) with
// their in-place entries.
#include <algorithm>
#include <cmath>
#include <cstring>

#if defined(__x86_64__)
// GCC 12 takes the AVX-512 intrinsics' deliberately undefined operands for uninitialised values
// ("may be" at -O1, "is" at -Og).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#pragma GCC diagnostic ignored "-Wuninitialized"
#include <immintrin.h>
#pragma GCC diagnostic pop
#endif

#include "colorspace.h"
#include "colortones.h"
#include "fx_pixels.h"
#include "pixfilters.h"
#include "vectorcap.h"
#include "tones_internal.h"

namespace {

// The colour of luminance Y, blue, green, red.
constexpr BYTE kSepia[256][3] = {
    {0, 0, 3},       {0, 0, 5},       {0, 1, 8},       {0, 1, 9},       {0, 1, 12},
    {0, 2, 13},      {0, 1, 19},      {0, 3, 20},      {1, 7, 14},      {0, 4, 25},
    {0, 7, 22},      {0, 6, 26},      {0, 8, 26},      {0, 8, 30},      {0, 9, 31},
    {0, 8, 35},      {0, 9, 36},      {0, 11, 37},     {0, 13, 36},     {0, 12, 40},
    {0, 12, 44},     {2, 16, 38},     {0, 16, 43},     {0, 16, 47},     {0, 16, 50},
    {4, 18, 47},     {0, 19, 51},     {0, 20, 52},     {1, 21, 52},     {2, 22, 53},
    {3, 22, 57},     {0, 25, 57},     {2, 24, 59},     {1, 26, 60},     {2, 27, 61},
    {0, 28, 63},     {1, 29, 64},     {4, 30, 66},     {3, 31, 66},     {1, 33, 68},
    {5, 33, 68},     {9, 34, 68},     {9, 35, 71},     {8, 36, 71},     {9, 37, 72},
    {3, 39, 75},     {11, 39, 74},    {15, 39, 75},    {8, 42, 78},     {7, 43, 79},
    {15, 42, 79},    {16, 44, 79},    {15, 45, 80},    {8, 48, 83},     {15, 46, 85},
    {13, 49, 85},    {18, 48, 89},    {18, 49, 88},    {14, 51, 89},    {15, 52, 90},
    {16, 54, 89},    {18, 54, 94},    {19, 55, 95},    {20, 56, 96},    {21, 57, 97},
    {21, 59, 94},    {23, 59, 97},    {23, 61, 96},    {24, 62, 97},    {22, 64, 99},
    {27, 63, 101},   {27, 64, 102},   {27, 67, 102},   {33, 66, 105},   {28, 67, 105},
    {24, 69, 107},   {29, 71, 106},   {29, 69, 111},   {31, 73, 108},   {26, 73, 111},
    {27, 74, 112},   {32, 74, 116},   {31, 75, 116},   {32, 77, 115},   {29, 78, 118},
    {34, 78, 119},   {33, 79, 120},   {32, 81, 121},   {35, 81, 122},   {38, 82, 123},
    {37, 83, 124},   {46, 86, 121},   {39, 85, 126},   {42, 85, 128},   {38, 88, 130},
    {52, 90, 124},   {42, 91, 129},   {49, 90, 129},   {54, 91, 129},   {53, 92, 130},
    {47, 94, 132},   {50, 97, 129},   {63, 99, 123},   {56, 98, 133},   {51, 100, 132},
    {59, 100, 133},  {58, 101, 134},  {54, 101, 139},  {62, 101, 139},  {59, 104, 138},
    {70, 107, 133},  {63, 107, 138},  {61, 108, 140},  {61, 109, 143},  {68, 109, 142},
    {65, 109, 146},  {68, 112, 143},  {68, 113, 146},  {68, 115, 143},  {66, 114, 150},
    {77, 118, 143},  {71, 117, 148},  {67, 116, 156},  {73, 117, 154},  {78, 117, 155},
    {73, 121, 155},  {90, 126, 142},  {75, 123, 157},  {78, 123, 157},  {76, 124, 160},
    {79, 125, 159},  {81, 126, 160},  {80, 128, 162},  {86, 130, 159},  {92, 133, 155},
    {88, 132, 161},  {85, 132, 163},  {82, 131, 171},  {85, 134, 166},  {86, 135, 167},
    {87, 136, 168},  {88, 137, 169},  {89, 138, 170},  {90, 139, 171},  {91, 140, 172},
    {92, 141, 173},  {93, 142, 174},  {94, 143, 175},  {97, 144, 175},  {98, 145, 176},
    {103, 147, 176}, {100, 147, 178}, {101, 148, 179}, {103, 151, 179}, {107, 151, 180},
    {105, 153, 181}, {106, 154, 182}, {107, 155, 183}, {115, 155, 183}, {108, 155, 186},
    {108, 158, 186}, {112, 159, 186}, {112, 160, 188}, {113, 161, 189}, {117, 161, 190},
    {117, 162, 189}, {118, 162, 193}, {119, 165, 189}, {125, 165, 193}, {122, 166, 195},
    {124, 167, 194}, {123, 169, 193}, {124, 168, 199}, {125, 171, 195}, {131, 172, 197},
    {129, 173, 197}, {139, 173, 196}, {134, 175, 198}, {133, 175, 204}, {135, 177, 200},
    {136, 178, 201}, {137, 179, 202}, {139, 180, 203}, {141, 182, 204}, {141, 182, 205},
    {146, 183, 205}, {144, 185, 207}, {148, 184, 208}, {149, 186, 208}, {143, 188, 209},
    {151, 188, 210}, {148, 189, 212}, {158, 193, 206}, {154, 193, 208}, {157, 193, 211},
    {156, 194, 212}, {157, 195, 213}, {160, 196, 214}, {164, 197, 216}, {165, 198, 217},
    {166, 199, 218}, {170, 200, 217}, {170, 200, 219}, {171, 201, 220}, {173, 203, 220},
    {176, 204, 221}, {179, 205, 221}, {179, 206, 220}, {181, 207, 221}, {182, 208, 224},
    {180, 209, 224}, {184, 210, 224}, {185, 211, 225}, {183, 212, 227}, {186, 213, 227},
    {191, 215, 227}, {188, 215, 229}, {193, 217, 229}, {194, 218, 230}, {193, 219, 231},
    {196, 220, 232}, {197, 221, 233}, {198, 222, 234}, {200, 222, 234}, {205, 223, 234},
    {204, 224, 235}, {207, 225, 236}, {208, 226, 237}, {211, 227, 239}, {210, 229, 237},
    {213, 230, 239}, {212, 231, 239}, {222, 232, 239}, {217, 232, 241}, {224, 234, 241},
    {221, 235, 241}, {226, 236, 243}, {227, 237, 244}, {228, 238, 245}, {229, 239, 246},
    {230, 240, 247}, {229, 241, 247}, {228, 242, 248}, {233, 243, 250}, {234, 244, 251},
    {238, 244, 251}, {237, 245, 252}, {240, 246, 253}, {239, 247, 254}, {242, 248, 255},
    {243, 249, 255}, {248, 251, 255}, {248, 253, 252}, {245, 255, 254}, {255, 255, 252},
    {255, 255, 255},
};

// Runs f(pixel) over every pixel of a 24-bit image; 0 for another depth.
template <typename F>
int ForEachPixel(const BITMAPINFOHEADER* header, BYTE** rows, F&& f) {
  // Rows are reached through their pointers alone, so neither stride nor row order matters here;
  // rows must hold biHeight entries.
  if (header->biBitCount != 24) return 0;
  for (int y = 0; y < header->biHeight; ++y) {
    BYTE* p = rows[y];
    for (int x = 0; x < header->biWidth; ++x, p += 3) f(p);
  }
  return 1;
}

// Every pixel becomes the table colour (blue, green, red) of its luminance.
int MapLuma(const BITMAPINFOHEADER* header, BYTE** rows, const BYTE (*table)[3]) {
  // The luminance is worked out before the copy overwrites the pixel it comes from. The table
  // needs an entry for each of the 256 levels.
  return ForEachPixel(header, rows, [table](BYTE* p) { std::memcpy(p, table[fx::Luma(p)], 3); });
}

// Sixteen pixels of a 24-bit row at a time, in place: each becomes the grey
// (wr R + wg G) + wb B in doubles, truncated and clamped, exactly as the tables of
// WeightedGrey compute it (max(v, 0) gives 0 for NaN, as TruncByte does). Returns how many
// pixels it did: a multiple of 16.
using GreyRun = int (*)(BYTE* p, int count, const double* weights);

#if defined(__x86_64__)
// Byte shuffles of 16 pixels (48 bytes in three registers): channel c into one register,
// and one register of greys out to all three channels of the 16 pixels.
struct GreyShuffles {
  // An index of -1 has its top bit set, and the byte shuffle then writes 0, so the parts taken
  // from the three registers can simply be ORed together.
  alignas(16) signed char take[3][3][16];  // [channel][register][byte]
  alignas(16) signed char spread[3][16];   // [register][byte]
};
constexpr GreyShuffles MakeGreyShuffles() {
  GreyShuffles m{};
  for (int c = 0; c < 3; ++c)
    for (int r = 0; r < 3; ++r)
      for (int j = 0; j < 16; ++j) {
        // Channel c of pixel j is byte 3j + c of the 48; subtracting 16r gives its place in
        // register r. For red (c = 2) of pixel 5 that is byte 17, so register 1, byte 1, and -1 in
        // the other two.
        const int at = 3 * j + c - 16 * r;
        m.take[c][r][j] = static_cast<signed char>(at >= 0 && at < 16 ? at : -1);
      }
  // Output byte 16r + i belongs to pixel (16r + i) / 3, so that grey goes there: the first byte of
  // register 1 is byte 16, part of pixel 5.
  for (int r = 0; r < 3; ++r)
    for (int i = 0; i < 16; ++i) m.spread[r][i] = static_cast<signed char>((16 * r + i) / 3);
  return m;
}
// Built at compile time. The members' 16-byte alignment is required by the aligned loads that
// fetch the masks.
constexpr GreyShuffles kGreyShuffles = MakeGreyShuffles();

__attribute__((target("ssse3"))) inline __m128i GreyChannel(const __m128i (&in)[3], int c) {
  const auto* m = kGreyShuffles.take[c];
  __m128i v = _mm_shuffle_epi8(in[0], _mm_load_si128(reinterpret_cast<const __m128i*>(m[0])));
  v = _mm_or_si128(v,
                   _mm_shuffle_epi8(in[1], _mm_load_si128(reinterpret_cast<const __m128i*>(m[1]))));
  return _mm_or_si128(
      v, _mm_shuffle_epi8(in[2], _mm_load_si128(reinterpret_cast<const __m128i*>(m[2]))));
}

// Stores 48 bytes over the pixels the greys came from, so the three channels must have been
// extracted before this is called.
__attribute__((target("ssse3"))) inline void GreySpread(BYTE* p, __m128i grey) {
  for (int r = 0; r < 3; ++r)
    _mm_storeu_si128(
        reinterpret_cast<__m128i*>(p + 16 * r),
        _mm_shuffle_epi8(
            grey, _mm_load_si128(reinterpret_cast<const __m128i*>(kGreyShuffles.spread[r]))));
}

// Multiplications and additions follow the scalar order, red plus green and then blue. Regrouping
// them, or fusing a product with a sum, would change the rounding and could give another byte than
// the scalar tail.
__attribute__((target("avx512f,avx512bw,avx512vl"))) inline __m256i GreyEight(
    __m256i r, __m256i g, __m256i b, const __m512d (&w)[3]) {
  const __m512d v = _mm512_add_pd(_mm512_add_pd(_mm512_mul_pd(_mm512_cvtepi32_pd(r), w[0]),
                                                _mm512_mul_pd(_mm512_cvtepi32_pd(g), w[1])),
                                  _mm512_mul_pd(_mm512_cvtepi32_pd(b), w[2]));
  // The maximum returns its second operand when the first is NaN, so zero has to stay in second
  // place. Limiting comes before the conversion, which cuts towards zero.
  return _mm512_cvttpd_epi32(
      _mm512_min_pd(_mm512_max_pd(v, _mm512_setzero_pd()), _mm512_set1_pd(255)));
}

__attribute__((target("avx512f,avx512bw,avx512vl"))) int GreyRunAvx512(BYTE* p, int count,
                                                                       const double* weights) {
  const __m512d w[3] = {_mm512_set1_pd(weights[0]), _mm512_set1_pd(weights[1]),
                        _mm512_set1_pd(weights[2])};
  int done = 0;
  // Only whole groups of sixteen are taken, so the 48-byte loads and stores stay within the row's
  // pixels; the caller finishes the rest.
  for (; done + 16 <= count; done += 16, p += 48) {
    const __m128i in[3] = {_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)),
                           _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16)),
                           _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 32))};
    const __m512i b = _mm512_cvtepu8_epi32(GreyChannel(in, 0));
    const __m512i g = _mm512_cvtepu8_epi32(GreyChannel(in, 1));
    const __m512i r = _mm512_cvtepu8_epi32(GreyChannel(in, 2));
    // A register holds eight doubles, so the sixteen pixels go through the formula in two halves.
    const __m256i lo = GreyEight(_mm512_castsi512_si256(r), _mm512_castsi512_si256(g),
                                 _mm512_castsi512_si256(b), w);
    const __m256i hi = GreyEight(_mm512_extracti64x4_epi64(r, 1), _mm512_extracti64x4_epi64(g, 1),
                                 _mm512_extracti64x4_epi64(b, 1), w);
    // The halves are joined in pixel order. Narrowing to bytes merely drops the upper bits, which
    // loses nothing because the values are already within 0 to 255.
    GreySpread(p, _mm512_cvtepi32_epi8(_mm512_inserti64x4(_mm512_castsi256_si512(lo), hi, 1)));
  }
  return done;
}

// The same formula, order and limits as GreyEight, for four pixels; a change to one must be made
// in the other and in the scalar loop.
__attribute__((target("avx2"))) inline __m128i GreyFour(__m128i r, __m128i g, __m128i b,
                                                        const __m256d (&w)[3]) {
  const __m256d v = _mm256_add_pd(_mm256_add_pd(_mm256_mul_pd(_mm256_cvtepi32_pd(r), w[0]),
                                                _mm256_mul_pd(_mm256_cvtepi32_pd(g), w[1])),
                                  _mm256_mul_pd(_mm256_cvtepi32_pd(b), w[2]));
  return _mm256_cvttpd_epi32(
      _mm256_min_pd(_mm256_max_pd(v, _mm256_setzero_pd()), _mm256_set1_pd(255)));
}

// The greys of the four pixels from byte kFirst of the red, green and blue bytes.
template <int kFirst>
__attribute__((target("avx2"))) inline __m128i GreyQuarter(__m128i r, __m128i g, __m128i b,
                                                           const __m256d (&w)[3]) {
  // The widening reads the lowest four bytes, so the shift first moves the wanted ones down. The
  // shift count must be a compile-time constant, which is why kFirst is a template argument.
  return GreyFour(_mm_cvtepu8_epi32(_mm_srli_si128(r, kFirst)),
                  _mm_cvtepu8_epi32(_mm_srli_si128(g, kFirst)),
                  _mm_cvtepu8_epi32(_mm_srli_si128(b, kFirst)), w);
}

__attribute__((target("avx2"))) int GreyRunAvx2(BYTE* p, int count, const double* weights) {
  const __m256d w[3] = {_mm256_set1_pd(weights[0]), _mm256_set1_pd(weights[1]),
                        _mm256_set1_pd(weights[2])};
  int done = 0;
  for (; done + 16 <= count; done += 16, p += 48) {
    const __m128i in[3] = {_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)),
                           _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16)),
                           _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 32))};
    // Red, green and blue, four pixels at a time, in named values: arrays of vectors indexed
    // in a loop are kept on the stack.
    const __m128i r = GreyChannel(in, 2), g = GreyChannel(in, 1), b = GreyChannel(in, 0);
    const __m128i q0 = GreyQuarter<0>(r, g, b, w), q1 = GreyQuarter<4>(r, g, b, w);
    const __m128i q2 = GreyQuarter<8>(r, g, b, w), q3 = GreyQuarter<12>(r, g, b, w);
    // Packing goes from 32 to 16 to 8 bits. The saturation in these steps has no effect on values
    // of 0 to 255, and the 128-bit forms keep the pixels in order.
    const __m128i words0 = _mm_packs_epi32(q0, q1);
    const __m128i words1 = _mm_packs_epi32(q2, q3);
    GreySpread(p, _mm_packus_epi16(words0, words1));
  }
  return done;
}
#endif

GreyRun PickGreyRun() {
#if defined(__x86_64__)
  // GreyRunAvx512 is compiled for the byte/word and vector-length extensions too, so both are
  // asked for here; calling it on a processor without them would be an illegal instruction.
  if (pixvec::Avx512() && __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512vl"))
    return GreyRunAvx512;
  if (pixvec::Avx2()) return GreyRunAvx2;
#endif
  // With no vector version WeightedGrey runs its scalar loop over the whole row.
  return nullptr;
}

// The grey of weights wr R + wg G + wb B in reals, truncated and clamped (one table per
// channel keeps the products and their order).
int WeightedGrey(const BITMAPINFOHEADER* header, BYTE** rows, double wr, double wg, double wb) {
  if (header->biBitCount != 24) return 0;
  double r[256], g[256], b[256];
  // The products are the same doubles that the vector code computes directly, so a row's vector
  // part and its tail agree to the byte.
  for (int i = 0; i < 256; ++i) r[i] = wr * i, g[i] = wg * i, b[i] = wb * i;
  const GreyRun vectors = PickGreyRun();
  const double weights[3] = {wr, wg, wb};
  for (int y = 0; y < header->biHeight; ++y) {
    BYTE* p = rows[y];
    // The return value tells where the scalar loop takes over: of 37 pixels a vector version does
    // 32, and the loop starts at x = 32, byte 96.
    const int done = vectors != nullptr ? vectors(p, header->biWidth, weights) : 0;
    p += 3 * done;
    // The sum reads the three channels before the chained assignment overwrites them.
    for (int x = done; x < header->biWidth; ++x, p += 3)
      p[0] = p[1] = p[2] = fx::TruncByte(r[p[2]] + g[p[1]] + b[p[0]]);
  }
  return 1;
}

// Cold (blue) or warm (red) black: that channel through the curve c, the others Y.
int TintedBlack(const BITMAPINFOHEADER* header, BYTE** rows, int channel) {
  // The curve lifts the middle and leaves the ends: 0 stays 0, 100 becomes 113, both 120 and 121
  // give 135, and 255 is reached again at 255.
  BYTE c[256];
  for (int i = 0; i < 256; ++i)
    c[i] = fx::RoundByte(i <= 120 ? 1.125 * i : (i - 121) * 0.8955223880597015 + 135);
  return ForEachPixel(header, rows, [&](BYTE* p) {
    const int y = fx::Luma(p);
    p[0] = p[1] = p[2] = BYTE(y);
    // Has to follow the grey store, which would otherwise wipe out the tinted channel.
    p[channel] = c[y];
  });
}

// The in-place entry: checks, row table, worker(rows).
template <typename F>
int InPlace(const BITMAPINFOHEADER* header, BYTE* bits, F&& worker) {
  // The row table belongs to this call, so a worker may use the pointers only until it returns.
  fx::Pic pic;
  fx::Rows rows;
  // Open has to succeed first, since the row table is made from the size and depth it fills in.
  // The depth a tone needs is checked later, by its worker.
  if (!pic.Open(header, bits) || bits == nullptr ||
      !rows.Make(pic.width, pic.height, pic.depth, bits))
    return 0;
  return worker(rows.get()) != 0;
}

}  // namespace

namespace tones {

// NaN fails both comparisons and gives 0; 150 gives 100 and -5 gives 0.
double LimitPercent(double v) { return v > 100 ? 100 : v >= 0 ? v : 0; }

// Saturation and value are fractions of 1 here, not percentages. The bytes are truncated, so a
// channel of 0.5 (127.5) becomes 127, and on failure out is left as it was.
bool HsvBytes(double hue, double saturation, double value, BYTE* out) {
  double r, g, b;
  if (!DIB_HSVtoRGBCore(hue, saturation, value, &r, &g, &b)) return false;
  out[0] = fx::TruncByte(b * 255);
  out[1] = fx::TruncByte(g * 255);
  out[2] = fx::TruncByte(r * 255);
  return true;
}

}  // namespace tones

PF_EXTERN_C PF_API int kqImgLuminancyLevel1(HWND, const BITMAPINFOHEADER* header, BYTE** rows) {
  return ForEachPixel(header, rows, [](BYTE* p) { p[0] = p[2] = p[1]; });
}

// These weights add up to 1, as do those of the next two functions, so a grey pixel keeps its
// level except for a possible loss of one through truncation.
PF_EXTERN_C PF_API int kqImgLuminancyLevel2(HWND, const BITMAPINFOHEADER* header, BYTE** rows) {
  return WeightedGrey(header, rows, 0.222, 0.707, 0.071);
}

PF_EXTERN_C PF_API int kqImgLuminancyLevel3(HWND, const BITMAPINFOHEADER* header, BYTE** rows) {
  return WeightedGrey(header, rows, 0.2125, 0.7154, 0.0721);
}

// The fallback of both DIB_Gray and DIB_MonoTone for type numbers they do not list.
PF_EXTERN_C PF_API int kqImgLuminancyLevel4(HWND, const BITMAPINFOHEADER* header, BYTE** rows) {
  return WeightedGrey(header, rows, 0.299, 0.587, 0.114);
}

// The bytes are added as ints, so a sum of up to 765 does not wrap before the division.
PF_EXTERN_C PF_API int kqImgLuminancyLevel5(HWND, const BITMAPINFOHEADER* header, BYTE** rows) {
  return ForEachPixel(header, rows,
                      [](BYTE* p) { p[0] = p[1] = p[2] = BYTE((p[0] + p[1] + p[2]) / 3); });
}

PF_EXTERN_C PF_API int kqImgSepia(HWND, const BITMAPINFOHEADER* header, BYTE** rows) {
  return MapLuma(header, rows, kSepia);
}

// Pixels are stored blue, green, red: channel 0 is blue here, and the warm version below passes 2
// for red.
PF_EXTERN_C PF_API int kqImgColdBlack(HWND, const BITMAPINFOHEADER* header, BYTE** rows) {
  return TintedBlack(header, rows, 0);
}

PF_EXTERN_C PF_API int kqImgHotBlack(HWND, const BITMAPINFOHEADER* header, BYTE** rows) {
  return TintedBlack(header, rows, 2);
}

PF_EXTERN_C PF_API int kqImgUnicolor2(HWND, double hue, double saturation,
                                      const BITMAPINFOHEADER* header, BYTE** rows) {
  if (header->biBitCount != 24) return 0;
  hue = fx::NormaliseHue(hue);
  const double s = tones::LimitPercent(saturation) / 100;
  BYTE table[256][3];
  // Only the value follows the level, so black stays black but level 255 becomes the full colour
  // and not white; kqImgUnicolor is the version that fades to white.
  for (int i = 0; i < 256; ++i) tones::HsvBytes(hue, s, i / 255.0, table[i]);
  return MapLuma(header, rows, table);
}

PF_EXTERN_C PF_API int kqImgUnicolor(HWND, double hue, double saturation, double brightness,
                                     const BITMAPINFOHEADER* header, BYTE** rows) {
  if (header->biBitCount != 24) return 0;
  hue = fx::NormaliseHue(hue);
  const double s = tones::LimitPercent(saturation);
  // Limits the shift to -100 to 100. NaN fails the three comparisons and ends as 0, which means no
  // shift.
  const double a = brightness > 100     ? 100
                   : brightness >= -100 ? brightness
                   : brightness < 0     ? -100
                                        : 0;
  // The toning curve: dark part 0 ... q at saturation s, light part towards white.
  const int h = int(s);
  // The root is of a perfect square and equals |100 - 2h|, so o is 100 - h up to h = 50 and 3h -
  // 100 above. It lies between 50 and 200 and can safely divide the next line.
  const int o = int(std::sqrt(double((100 - h) * (100 - h) + h * h - 2 * (100 - h) * h))) + h;
  // About half the range: s = 50 gives o = 50 and q = 25 * 255 / 50 = 127, with n = 129. Odd
  // values of o round lower, but q stays within 125 to 127, so q + 1 is a valid index.
  const int q = (o / 2) * 255 / o, n = 256 - q;
  // At saturation 0 the middle value would be 0 and the dark half entirely black, so 50 is used
  // instead.
  const double v0 = s == 0 ? 50 : s;
  double S[256], V[256];
  for (int t = 0; t <= q; ++t) S[t] = s, V[t] = v0 * t / q;
  for (int t = q + 1; t < 256; ++t) {
    // k runs from 2 to n, so level 255 lands exactly on saturation 0 and value 100. For s = 50 the
    // first light level, 128, has value 50 + 50 * 2 / 129, about 50.8.
    const int k = t - q + 1;
    S[t] = s - s * k / n;
    V[t] = v0 + (100 - v0) * k / n;
  }
  if (a > 0) {
    // The shift picks a point w on the curve just built: 30 gives 76 and 60 gives 153.
    int w = std::clamp(int(a / 100 * 255), 0, 255);
    if (a >= 50) {
      // Keeps w in the light part. The whole range is then redrawn from the colour at w to white,
      // so black itself turns into that lighter colour.
      w = std::max(w, q + 1);
      // Copied first, because the loop overwrites the entry at w before later levels have used it.
      const double sw = S[w], vw = V[w];
      for (int t = 0; t < 256; ++t) S[t] = sw - sw * t / 255, V[t] = vw + (100 - vw) * t / 255;
    } else {
      // A smaller shift keeps w in the dark part and only lifts that part: its values now run from
      // V[w] to V[q], while saturation and the light part stay.
      w = std::min(w, q);
      const double vw = V[w], vq = V[q];
      for (int t = 0; t <= q; ++t) V[t] = vw + (vq - vw) * t / q;
    }
  } else if (a < 0) {
    // Here w counts from the -100 end: -30 gives 178 and -60 gives 102.
    int w = std::clamp(int((a + 100) / 100 * 255), 0, 255);
    if (a > -50) {
      // A small negative shift leaves the dark part alone and lets the light part end at the
      // colour of w, so level 255 is no longer white. The four end points are saved before the
      // loop overwrites them.
      w = std::max(w, q + 1);
      const double s1 = S[q + 1], v1 = V[q + 1], s2 = S[w], v2 = V[w];
      for (int t = q + 1; t < 256; ++t) {
        const int k = t - q + 1;
        S[t] = s1 + (s2 - s1) * k / n;
        V[t] = v1 + (v2 - v1) * k / n;
      }
    } else {
      // From -50 down the value climbs only to just under V[w] over the whole range, with the
      // saturations kept. At -100 w is 0 and V[0] is 0, so the picture turns black.
      w = std::min(w, q);
      const double vw = V[w];
      for (int t = 0; t < 256; ++t) V[t] = vw * t / 256;
    }
  }
  BYTE table[256][3];
  // Turns the percentages into fractions; the clamp catches results that rounding has pushed
  // slightly outside 0 to 1.
  for (int t = 0; t < 256; ++t)
    tones::HsvBytes(hue, std::clamp(S[t] / 100, 0.0, 1.0), std::clamp(V[t] / 100, 0.0, 1.0),
                    table[t]);
  return MapLuma(header, rows, table);
}

PF_EXTERN_C PF_API int DIB_Gray(HWND context, int type, const BITMAPINFOHEADER* header,
                                BYTE* bits) {
  // The type numbers differ from the function numbers: 4 is the plain mean of Level5, while 0 and
  // unlisted types take the weights of Level4.
  return InPlace(header, bits, [&](BYTE** rows) {
    switch (type) {
      case 1:
        return kqImgLuminancyLevel1(context, header, rows);
      case 2:
        return kqImgLuminancyLevel2(context, header, rows);
      case 3:
        return kqImgLuminancyLevel3(context, header, rows);
      case 4:
        return kqImgLuminancyLevel5(context, header, rows);
      default:
        return kqImgLuminancyLevel4(context, header, rows);
    }
  });
}

PF_EXTERN_C PF_API int DIB_MonoTone(HWND context, int type, const BITMAPINFOHEADER* header,
                                    BYTE* bits) {
  // Hue and saturation of the single-colour types 4-9.
  static constexpr double kTones[6][2] = {{0, 50},   {120, 50}, {240, 50},
                                          {180, 50}, {300, 50}, {60, 75}};
  return InPlace(header, bits, [&](BYTE** rows) {
    // Runs before the tone, so the tone sees the stretched levels. Its result is ignored on
    // purpose, and a depth other than 24 is still refused by the tone that follows.
    kqImgNormalize(context, 0, nullptr, header, rows);  // a flat image stays as it is
    switch (type) {
      case 1:
        return kqImgColdBlack(context, header, rows);
      case 2:
        return kqImgHotBlack(context, header, rows);
      case 3:
        return kqImgSepia(context, header, rows);
      case 4:
      case 5:
      case 6:
      case 7:
      case 8:
      case 9:
        // Types 4 to 9 index the six table rows from 0; the shift of 0 keeps the plain curve from
        // black to white.
        return kqImgUnicolor(context, kTones[type - 4][0], kTones[type - 4][1], 0, header, rows);
      default:
        return kqImgLuminancyLevel4(context, header, rows);
    }
  });
}

PF_EXTERN_C PF_API int DIB_Unicolor(HWND context, int mode, const void* record,
                                    const BITMAPINFOHEADER* header, BYTE* bits) {
  // The mode alone decides how the record is read, two fields for 1 and three for anything else,
  // so the caller's structure must match it. Without a record the defaults stand: hue 0,
  // saturation 100 and no shift.
  return InPlace(header, bits, [&](BYTE** rows) {
    if (mode == 1) {
      UnicolorParam2 p{0, 100};
      if (record != nullptr) p = *static_cast<const UnicolorParam2*>(record);
      return kqImgUnicolor2(context, p.hue, p.saturation, header, rows);
    }
    UnicolorParam p{0, 100, 0};
    if (record != nullptr) p = *static_cast<const UnicolorParam*>(record);
    return kqImgUnicolor(context, p.hue, p.saturation, p.brightness, header, rows);
  });
}
