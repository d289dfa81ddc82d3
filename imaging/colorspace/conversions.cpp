// Whole-image colour conversions (grey, YCbCr both ways, PhotoYCC, pseudo colour, channel
// extraction) and the scalar HSV functions of the image libraries.
#include "colorspace.h"

#include <pixview.h>
#include <uikit.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <initializer_list>

namespace {

// Converts whole images pixel by pixel and single colours between RGB and HSV. The image functions
// check their input through a View, take the smaller size where source and destination may differ,
// and mostly accept null destination bits to mean in place, which works because a pixel is read
// completely before it is written. Luminance and YCbCr use the shared tables of DIB_GetYCbCrLut,
// pseudo colour uses ramps built on first use, and PhotoYCC uses a fixed tone table. Refusals come
// before any pixel is touched.
bool PaletteOrRgb(int d) { return d == 1 || d == 4 || d == 8 || d == 24; }

using pixview::View;

// The rounding half is already in the blue column, so a plain shift rounds to nearest. Arguments
// must be 0..255, or the look-up runs into a neighbouring column.
int Luminance(const int32_t* f, int r, int g, int b) {
  return (f[r] + f[256 + g] + f[512 + b]) >> 16;
}

// ---- pseudo-colour ramps --------------------------------------------------------------------

const BYTE kRampA[37] = {7,   14,  21,  28,  34,  41,  48,  55,  62,  69,  76,  83,  90,
                         96,  103, 110, 117, 124, 131, 138, 145, 152, 158, 165, 172, 180,
                         186, 193, 200, 207, 214, 221, 227, 234, 241, 248, 255};
const BYTE kRampB[39] = {0,   7,   13,  20,  27,  34,  40,  47,  54,  60,  67,  74,  81,
                         87,  94,  101, 107, 114, 121, 127, 134, 141, 148, 154, 161, 168,
                         174, 181, 188, 195, 201, 208, 215, 221, 228, 235, 242, 248, 255};
const BYTE kRampC[53] = {5,   9,   14,  19,  24,  28,  33,  38,  42,  47,  52,  57,  61,  66,
                         71,  76,  80,  85,  90,  94,  99,  104, 109, 113, 118, 123, 127, 132,
                         137, 142, 146, 151, 156, 160, 165, 170, 175, 179, 184, 189, 194, 198,
                         203, 208, 212, 217, 222, 227, 231, 236, 241, 248, 255};
const BYTE kRampD[54] = {250, 245, 236, 232, 227, 222, 218, 213, 208, 204, 199, 194, 189, 185,
                         181, 176, 171, 167, 162, 157, 153, 148, 144, 139, 134, 130, 125, 120,
                         116, 111, 106, 102, 97,  93,  88,  83,  79,  74,  69,  65,  60,  56,
                         51,  46,  42,  37,  32,  28,  23,  19,  14,  9,   5,   0};

// Maps a level 0..255 to a colour. The ranges meet without gaps, and each subtracted offset keeps
// the index inside its ramp: green at 202 reads kRampD[53], the last entry, and at 203 kRampC[0].
// Blue falls by reading kRampB backwards, from entry 37 at level 74 to entry 1 at level 110.
struct Ramps {
  BYTE red[256], green[256], blue[256];
  Ramps() {
    for (int i = 0; i < 256; ++i) {
      red[i] = i <= 110 ? 0 : i <= 147 ? kRampA[i - 111] : 255;
      green[i] = i <= 38    ? 0
                 : i <= 75  ? kRampA[i - 39]
                 : i <= 148 ? 255
                 : i <= 202 ? kRampD[i - 149]
                            : kRampC[i - 203];
      blue[i] = i <= 38    ? kRampB[i]
                : i <= 73  ? 255
                : i <= 110 ? kRampB[37 - (i - 74)]
                : i <= 202 ? 0
                           : kRampC[i - 203];
    }
  }
};

// The function-local static is constructed once, even when several threads make the first call
// together.
const Ramps& PseudoRamps() {
  static const Ramps ramps;
  return ramps;
}

// ---- PhotoYCC tone table ----------------------------------------------------------------------

const BYTE kPhotoTone[348] = {
    0,   1,   2,   3,   4,   5,   6,   7,   8,   9,   11,  12,  13,  14,  15,  16,  17,  18,  19,
    20,  21,  22,  23,  24,  25,  26,  27,  28,  29,  30,  31,  32,  33,  34,  35,  36,  37,  38,
    39,  40,  41,  42,  43,  44,  45,  46,  47,  48,  49,  50,  51,  52,  53,  54,  55,  55,  56,
    57,  58,  59,  60,  61,  62,  63,  64,  65,  66,  66,  67,  68,  69,  70,  71,  72,  73,  74,
    75,  76,  76,  77,  78,  79,  80,  81,  82,  83,  84,  84,  85,  86,  87,  88,  89,  90,  91,
    92,  92,  93,  94,  95,  96,  97,  98,  99,  99,  100, 101, 102, 103, 104, 105, 106, 106, 107,
    108, 109, 110, 111, 112, 113, 114, 114, 115, 116, 117, 118, 119, 120, 121, 122, 122, 123, 124,
    125, 126, 127, 128, 129, 129, 130, 131, 132, 133, 134, 135, 136, 136, 137, 138, 139, 140, 141,
    142, 142, 143, 144, 145, 146, 147, 148, 148, 149, 150, 151, 152, 153, 153, 154, 155, 156, 157,
    158, 158, 159, 160, 161, 162, 163, 164, 165, 165, 166, 167, 168, 169, 170, 171, 172, 173, 173,
    174, 175, 176, 177, 178, 178, 179, 180, 181, 182, 182, 183, 184, 185, 186, 186, 187, 188, 189,
    190, 191, 192, 193, 194, 194, 195, 196, 197, 198, 199, 200, 201, 202, 203, 204, 205, 205, 206,
    207, 208, 209, 210, 210, 211, 212, 213, 214, 215, 216, 216, 217, 218, 219, 220, 221, 221, 222,
    223, 224, 225, 225, 226, 227, 228, 228, 229, 230, 230, 231, 232, 233, 233, 234, 235, 235, 236,
    237, 237, 238, 239, 239, 240, 241, 241, 242, 242, 243, 243, 244, 244, 245, 245, 245, 246, 246,
    247, 247, 247, 248, 248, 248, 249, 249, 249, 250, 250, 250, 250, 251, 251, 251, 251, 252, 252,
    252, 252, 252, 252, 253, 253, 253, 253, 253, 253, 253, 253, 253, 253, 254, 254, 254, 254, 254,
    254, 254, 254, 254, 254, 254, 254, 254, 254, 254, 254, 254, 254, 254, 254, 254, 254, 254, 254,
    255, 255, 255, 255, 255, 255};
static_assert(sizeof kPhotoTone == 348, "one entry per linear value 0..347");

// Rounds a sum with 14 fractional bits to a linear value and looks up its tone. Luma alone reaches
// 22256 * 255, which rounds to 346; chroma can push the sum below 0 or beyond 347, so both ends
// are clamped before indexing.
BYTE PhotoTone(int64_t sum) {
  const int64_t k = (sum + 8192) >> 14;
  if (k < 0) return 0;
  if (k > 347) return 255;
  return kPhotoTone[k];
}

}  // namespace

PF_EXTERN_C PF_API int DIB_RGBtoHSVCore(double red, double green, double blue, double* hue,
                                        double* saturation, double* value) {
  if (hue == nullptr || saturation == nullptr || value == nullptr) return 0;
  for (double x : {red, green, blue})
    if (!(x >= 0.0 && x <= 1.0)) return 0;  // NaN fails too
  const double mx = red > green ? (red > blue ? red : blue) : (green > blue ? green : blue);
  const double mn = red < green ? (red < blue ? red : blue) : (green < blue ? green : blue);
  const double s = mx != 0.0 ? (mx - mn) / mx : 0.0;
  double h = 0.0;
  // Greys, black included, keep hue 0; skipping them also avoids a division by a zero delta.
  if (s != 0.0) {
    const double delta = mx - mn;
    // Each term is a channel's distance from the maximum, in units of delta. For (0.5, 0.25, 1)
    // blue is the maximum and delta is 0.75, so rc = 0.667 and gc = 1; h = 4 + 1 - 0.667 = 4.333,
    // which gives 260 degrees with saturation 0.75.
    const double rc = (mx - red) / delta, gc = (mx - green) / delta, bc = (mx - blue) / delta;
    if (red == mx)
      h = bc - gc;
    else if (green == mx)
      h = 2 + rc - bc;
    else
      h = 4 + gc - rc;
    h *= 60.0;
    // Red as maximum with more blue than green comes out negative: magenta (1, 0, 1) gives -60 and
    // becomes 300.
    if (h < 0.0) h += 360.0;
  }
  *hue = h;
  *saturation = s;
  *value = mx;
  return 1;
}

PF_EXTERN_C PF_API int DIB_HSVtoRGBCore(double hue, double saturation, double value, double* red,
                                        double* green, double* blue) {
  if (red == nullptr || green == nullptr || blue == nullptr) return 0;
  if (!(saturation >= 0.0 && saturation <= 1.0) || !(value >= 0.0 && value <= 1.0)) return 0;
  // Tested before the hue, so a grey is accepted with any hue, even NaN.
  if (saturation == 0.0) {
    *red = *green = *blue = value;
    return 1;
  }
  // A hue that is not a finite number has no angle: refused.
  if (!std::isfinite(hue)) return 0;
  // fmod keeps the sign of its first argument, so -30 stays -30 here and needs the next line to
  // become 330.
  double hh = std::fmod(hue, 360.0);
  if (hh < 0.0) hh += 360.0;
  if (hh >= 360.0) hh = 0.0;  // a tiny negative hue rounds up to 360
  const double h = hh * (1.0 / 60.0);
  // Splits the angle into a 60-degree sector i and the fraction f within it. Hue 260 with
  // saturation 0.75 and value 1 gives i = 4 and f = 0.333, so p = 0.25 and t = 0.5; case 4 then
  // yields (0.5, 0.25, 1).
  const double i = std::floor(h);
  const double f = h - i;
  const double p = value * (1 - saturation);
  const double q = value * (1 - saturation * f);
  const double t = value * (1 - saturation * (1 - f));
  double r, g, b;
  switch (static_cast<int>(i)) {
    case 0:
      r = value;
      g = t;
      b = p;
      break;
    case 1:
      r = q;
      g = value;
      b = p;
      break;
    case 2:
      r = p;
      g = value;
      b = t;
      break;
    case 3:
      r = p;
      g = q;
      b = value;
      break;
    case 4:
      r = t;
      g = p;
      b = value;
      break;
    // Sector 5, from 300 degrees up; as the default it also leaves r, g and b set on every path.
    default:
      r = value;
      g = p;
      b = q;
      break;
  }
  *red = r;
  *green = g;
  *blue = b;
  return 1;
}

PF_EXTERN_C PF_API int DIB_RGBtoGRAY(const BITMAPINFOHEADER* header, const BYTE* bits,
                                     int dstBitCount, RGBQUAD* dstTable, BYTE* dstBits) {
  View src;
  if (!src.Open(header, bits) || bits == nullptr) return 0;
  if (src.depth != 4 && src.depth != 8 && src.depth != 24) return 0;
  const int dd = dstBitCount & 0xFFFF;
  if (dd != 8 && dd != 24) return 0;
  if (dd == 8 && dstTable == nullptr) return 0;
  // In place needs equal depths, as the rows would otherwise differ in size. A 4-bit source
  // therefore needs its own destination, since the output is 8 or 24 bits.
  if (dd != src.depth && dstBits == nullptr) return 0;
  BYTE* out = dstBits != nullptr ? dstBits : const_cast<BYTE*>(bits);
  const int64_t dstStride = pixview::RowBytes(dd, src.width);
  const int32_t* f = DIB_GetYCbCrLut()->rgbToYcc;
  for (int y = 0; y < src.height; ++y) {
    const BYTE* row = src.Row(y);
    BYTE* o = out + y * dstStride;
    for (int x = 0; x < src.width; ++x) {
      const BYTE* c = src.Colour(row, x);
      const BYTE v = static_cast<BYTE>(Luminance(f, c[2], c[1], c[0]));
      if (dd == 8) {
        o[x] = v;
      } else {
        o[3 * x] = o[3 * x + 1] = o[3 * x + 2] = v;
      }
    }
  }
  // Written after the pixels, so that dstTable may be the source's own colour table: the loop
  // above still needs the original colours.
  if (dd == 8)
    for (int i = 0; i < 256; ++i) {
      dstTable[i].rgbBlue = dstTable[i].rgbGreen = dstTable[i].rgbRed = static_cast<BYTE>(i);
      dstTable[i].rgbReserved = 0;
    }
  return 1;
}

PF_EXTERN_C PF_API int DIB_RGBtoYCbCr(const BITMAPINFOHEADER* header, const BYTE* bits,
                                      BYTE* dstBits) {
  View src;
  if (!src.Open(header, bits) || bits == nullptr || !PaletteOrRgb(src.depth)) return 0;
  // Output is 24-bit, so palette rows are too short to be converted in place.
  if (src.depth != 24 && dstBits == nullptr) return 0;
  BYTE* out = dstBits != nullptr ? dstBits : const_cast<BYTE*>(bits);
  const int64_t dstStride = pixview::RowBytes(24, src.width);
  const int32_t* f = DIB_GetYCbCrLut()->rgbToYcc;
  for (int y = 0; y < src.height; ++y) {
    const BYTE* row = src.Row(y);
    BYTE* o = out + y * dstStride;
    for (int x = 0; x < src.width; ++x) {
      const BYTE* c = src.Colour(row, x);
      // Copied first because in place c points into the pixel being overwritten. Pure red, r =
      // 255, gives Y = 76, Cb = 85 and Cr = 255; the 1280 column serves blue in Cb and red in Cr.
      const int r = c[2], g = c[1], b = c[0];
      o[3 * x] = static_cast<BYTE>((f[r] + f[256 + g] + f[512 + b]) >> 16);
      o[3 * x + 1] = static_cast<BYTE>((f[768 + r] + f[1024 + g] + f[1280 + b]) >> 16);
      o[3 * x + 2] = static_cast<BYTE>((f[1280 + r] + f[1536 + g] + f[1792 + b]) >> 16);
    }
  }
  return 1;
}

PF_EXTERN_C PF_API int DIB_YCbCrtoRGB(int width, int height, const BYTE* srcBits, BYTE* dstBits) {
  if (width < 1 || height < 1 || srcBits == nullptr) return 0;
  const int64_t stride = pixview::RowBytes(24, width);
  if (stride * height > DIBALLOC_MAXBYTES) return 0;
  BYTE* out = dstBits != nullptr ? dstBits : const_cast<BYTE*>(srcBits);
  const YCbCrLut* t = DIB_GetYCbCrLut();
  const BYTE* lim = t->rangeLimit;
  for (int y = 0; y < height; ++y) {
    const BYTE* s = srcBits + y * stride;
    BYTE* o = out + y * stride;
    for (int x = 0; x < width; ++x) {
      const int Y = s[3 * x], cb = s[3 * x + 1], cr = s[3 * x + 2];
      // Y plus a chroma share can leave 0..255, which rangeLimit absorbs. Y = 76, Cb = 85, Cr =
      // 255 gives blue 76 - 76 = 0, green 76 - 76 = 0 and red 76 + 178 = 254, so pure red comes
      // back one step short from the round trip.
      const BYTE b = lim[Y + t->cbToB[cb]];
      const BYTE g = lim[Y + ((t->cbToG[cb] + t->crToG[cr]) >> 16)];
      const BYTE r = lim[Y + t->crToR[cr]];
      o[3 * x] = b;
      o[3 * x + 1] = g;
      o[3 * x + 2] = r;
    }
  }
  return 1;
}

PF_EXTERN_C PF_API int DIB_TransfromRGB(HWND, const BITMAPINFOHEADER* header, BYTE* bits) {
  View v;
  if (!v.Open(header, bits) || bits == nullptr || !PaletteOrRgb(v.depth)) return 0;
  // Palette images count as success although nothing is changed.
  if (v.depth != 24) return 1;
  for (int y = 0; y < v.height; ++y) {
    BYTE* p = v.Row(y);
    for (int x = 0; x < v.width; ++x, p += 3) {
      const int64_t luma = int64_t{22256} * p[0];
      // Chroma is neutral at C1 = 156 and C2 = 137; there all three sums equal luma and the pixel
      // turns grey.
      const int c1 = p[1] - 156, c2 = p[2] - 137;
      const BYTE r = PhotoTone(luma + int64_t{29843} * c2);
      const BYTE g = PhotoTone(luma - int64_t{7050} * c1 - int64_t{15190} * c2);
      const BYTE b = PhotoTone(luma + int64_t{36338} * c1);
      p[0] = b;
      p[1] = g;
      p[2] = r;
    }
  }
  return 1;
}

PF_EXTERN_C PF_API int DIB_PseudoColor(HWND context, int channel, const BITMAPINFOHEADER* srcHeader,
                                       const BYTE* srcBits, BITMAPINFOHEADER* dstHeader,
                                       BYTE* dstBits) {
  if (srcHeader == nullptr || dstHeader == nullptr || srcBits == nullptr) return 0;
  View src, dst;
  if (!src.Open(srcHeader, srcBits) || !dst.Open(dstHeader, dstBits)) return 0;
  if (!PaletteOrRgb(src.depth) || !PaletteOrRgb(dst.depth)) return 0;
  // Widening an index or expanding it to 24 bits is possible; reducing the depth is not offered.
  if (dst.depth < src.depth) return 0;
  if (dst.depth != src.depth && dstBits == nullptr) return 0;
  // Only the pixel geometry is taken from the source below; dst.table still belongs to dstHeader,
  // so the new colours go there.
  const bool inPlace = dstBits == nullptr;
  if (inPlace) {
    // In place the rows are the source's: they are addressed with its own geometry.
    dst.bits = const_cast<BYTE*>(srcBits);
    dst.width = src.width;
    dst.height = src.height;
    dst.stride = src.stride;
  }
  if (channel != 1 && channel != 2 && channel != 4) channel = 8;
  const Ramps& ramps = PseudoRamps();
  const int32_t* f = DIB_GetYCbCrLut()->rgbToYcc;
  auto channelValue = [&](const BYTE* c) -> int {
    switch (channel) {
      case 1:
        return c[2];
      case 2:
        return c[1];
      case 4:
        return c[0];
      default:
        return Luminance(f, c[2], c[1], c[0]);
    }
  };

  RGBQUAD* work = nullptr;
  int workCount = 0;
  // For palette sources the colours are computed once per table entry rather than per pixel. They
  // go into a separate buffer because dst.table may be the same memory as src.table and is cleared
  // below.
  if (src.depth <= 8) {
    workCount = 1 << src.depth;
    if (!kqAlloc(context, workCount * static_cast<int>(sizeof(RGBQUAD)), &work)) return 0;
    for (int e = 0; e < workCount; ++e) {
      const int v = channelValue(src.table + 4 * e);
      work[e].rgbBlue = ramps.blue[v];
      work[e].rgbGreen = ramps.green[v];
      work[e].rgbRed = ramps.red[v];
      work[e].rgbReserved = 0;
    }
  }
  // The source is then a palette image too, with no more entries than the destination. Going from
  // 4 to 8 bits copies 16 colours and leaves the other 240 black.
  if (dst.depth <= 8) {
    const int entries = 1 << dst.depth;
    std::memset(dst.table, 0, static_cast<size_t>(entries) * 4);
    const int n = workCount < entries ? workCount : entries;
    if (n > 0) std::memcpy(dst.table, work, static_cast<size_t>(n) * 4);
  }

  const int w = src.width < dst.width ? src.width : dst.width;
  const int h = src.height < dst.height ? src.height : dst.height;
  // Source depth times 100 plus destination depth, so 824 means 8 to 24 bits. The ten pairs that
  // pass the depth checks each have a case below.
  const int pair = src.depth * 100 + dst.depth;
  // Carried to the end instead of returned from the switch, so that work is freed on every path.
  int result = 1;
  switch (pair) {
    case 2424:
      for (int y = 0; y < h; ++y) {
        const BYTE* s = src.Row(y);
        BYTE* o = dst.Row(y);
        for (int x = 0; x < w; ++x) {
          const int v = channelValue(s + 3 * x);
          o[3 * x] = ramps.blue[v];
          o[3 * x + 1] = ramps.green[v];
          o[3 * x + 2] = ramps.red[v];
        }
      }
      break;
    case 824:
    case 424:
    case 124:
      for (int y = 0; y < h; ++y) {
        const BYTE* s = src.Row(y);
        BYTE* o = dst.Row(y);
        for (int x = 0; x < w; ++x) {
          const RGBQUAD& c = work[src.Index(s, x)];
          o[3 * x] = c.rgbBlue;
          o[3 * x + 1] = c.rgbGreen;
          o[3 * x + 2] = c.rgbRed;
        }
      }
      break;
    case 408:
    case 108:
    case 104:
      for (int y = 0; y < h; ++y) {
        const BYTE* s = src.Row(y);
        BYTE* o = dst.Row(y);
        for (int x = 0; x < w; ++x) pixview::PutIndex(o, x, dst.depth, src.Index(s, x));
      }
      break;
    case 808:
    case 404:
    case 101:
      // With equal depths the indices stay as they are and the new colour table does all the work,
      // so in place there is nothing to move.
      if (!inPlace) {
        if (src.width == dst.width) {
          // Equal width and depth mean equal row layout, so all rows move as one block; memmove
          // allows the buffers to overlap.
          const int64_t bytes = (src.stride < dst.stride ? src.stride : dst.stride) * h;
          std::memmove(dst.bits, src.bits, static_cast<size_t>(bytes));
        } else {
          for (int y = 0; y < h; ++y) {
            const BYTE* s = src.Row(y);
            BYTE* o = dst.Row(y);
            for (int x = 0; x < w; ++x) pixview::PutIndex(o, x, dst.depth, src.Index(s, x));
          }
        }
      }
      break;
    default:
      result = 0;
      break;
  }
  kqFree(work);
  return result;
}

PF_EXTERN_C PF_API int DIB_GetChannelRGB(HWND, int channel, int separate,
                                         const BITMAPINFOHEADER* srcHeader, const BYTE* srcBits,
                                         const BITMAPINFOHEADER* dstHeader, BYTE* dstBits) {
  if (srcHeader == nullptr || dstHeader == nullptr || srcBits == nullptr || dstBits == nullptr)
    return 0;
  View src, dst;
  if (!src.Open(srcHeader, srcBits) || !PaletteOrRgb(src.depth)) return 0;
  if (!dst.Open(dstHeader, dstBits) || dst.depth != 24) return 0;
  // Grey output needs exactly one of the codes 1, 2 or 4. With separate set, or with a combination
  // such as 5, the chosen channels keep their own colour instead.
  const bool grey = separate == 0 && (channel == 1 || channel == 2 || channel == 4);
  const int w = src.width < dst.width ? src.width : dst.width;
  const int h = src.height < dst.height ? src.height : dst.height;
  for (int y = 0; y < h; ++y) {
    const BYTE* s = src.Row(y);
    BYTE* o = dst.Row(y);
    for (int x = 0; x < w; ++x) {
      const BYTE* c = src.Colour(s, x);
      const BYTE b = c[0], g = c[1], r = c[2];
      BYTE* p = o + 3 * x;
      if (grey) {
        const BYTE v = channel == 1 ? r : channel == 2 ? g : b;
        p[0] = p[1] = p[2] = v;
      } else {
        // Here channel is a bit mask: 5 keeps red and blue and clears green, while 8 has none of
        // the three bits and gives black.
        p[0] = (channel & 4) ? b : 0;
        p[1] = (channel & 2) ? g : 0;
        p[2] = (channel & 1) ? r : 0;
      }
    }
  }
  return 1;
}
