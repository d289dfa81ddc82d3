// The two-tone conversion and the sepia built on it.
#include <algorithm>
#include <cstring>

#include "colorspace.h"
#include "colortones.h"
#include "fx_pixels.h"
#include "tones_internal.h"

namespace {

// The converted colour of every level 0 ... 255 (blue, green, red).
struct ToneTable {
  BYTE colour[256][3];
  ToneTable(double hue, double saturation, double value, bool towardsColour) {
    hue = fx::NormaliseHue(hue);
    const double s = tones::LimitPercent(saturation) / 100, v = tones::LimitPercent(value) / 100;
    // Towards the colour, level 0 is black and 255 the full colour; otherwise level 0 is the
    // colour and 255 is white. With s = 1 and v = 0.5, level 51 (l = 0.2) then gets saturation 0.8
    // and value 0.6.
    for (int i = 0; i < 256; ++i) {
      const double l = i / 255.0;
      if (towardsColour)
        tones::HsvBytes(hue, l * s, l * v, colour[i]);
      else
        tones::HsvBytes(hue, (1 - l) * s, v + l * (1 - v), colour[i]);
    }
  }
};

}  // namespace

PF_EXTERN_C PF_API int DIB_DoubleTone(HWND, double hue, double saturation, double value,
                                      int direction, const BITMAPINFOHEADER* srcHeader,
                                      BYTE* srcBits, int grey, const BITMAPINFOHEADER* dstHeader,
                                      BYTE* dstBits) {
  fx::Pic src, dst;
  if (!src.Open(srcHeader, srcBits) || srcBits == nullptr || !dst.Open(dstHeader, dstBits) ||
      dst.depth < src.depth || !dst.SameSize(src))
    return 0;
  const bool inPlace = dstBits == nullptr;
  // Without destination bits the result replaces the source's own pixels or table, which cannot
  // change their size, so both depths must be equal.
  if (inPlace && dst.depth != src.depth) return 0;
  const ToneTable tones(hue, saturation, value, direction != 0);
  // Three sections of 256 entries hold the red, green and blue shares of luminance in 16-bit fixed
  // point, hence the shift by 16; with grey set, the blue byte alone is the level.
  const int32_t* t = DIB_GetYCbCrLut()->rgbToYcc;
  const auto level = [&](const BYTE* p) {
    return grey ? p[0] : (t[p[2]] + t[p[1] + 256] + t[p[0] + 512]) >> 16;
  };
  if (src.depth == 24) {
    BYTE* out = inPlace ? srcBits : dstBits;
    const int64_t stride = src.stride;
    for (int r = 0; r < src.height; ++r) {
      const BYTE* in = src.Row(r);
      BYTE* o = out + r * stride;
      for (int x = 0; x < src.width; ++x)
        std::memcpy(o + 3 * x, tones.colour[level(in + 3 * x)], 3);
    }
    return 1;
  }
  // Palette sources: each entry converted once (entries past a short table are black).
  const int entries = src.Entries();
  BYTE converted[256][4] = {};
  // A missing entry gets the tone of black, which is the chosen colour itself when direction is 0.
  for (int i = 0; i < entries; ++i)
    std::memcpy(converted[i], tones.colour[level(i < src.colours ? src.table + 4 * i : fx::kBlack)],
                3);
  // The pixels keep their indices, so rewriting the entries the table really has converts the
  // whole picture.
  if (inPlace) {
    std::memcpy(src.table, converted, 4 * size_t(src.colours));
    return 1;
  }
  for (int r = 0; r < src.height; ++r) {
    const BYTE* in = src.Row(r);
    BYTE* o = dst.Row(r);
    for (int x = 0; x < src.width; ++x) {
      const int i = src.Index(in, x);
      if (dst.depth == 24)
        std::memcpy(o + 3 * x, converted[i], 3);
      else
        pixview::PutIndex(o, x, dst.depth, i);
    }
  }
  if (dst.depth <= 8) {
    // The destination's table (as many entries as it holds): the converted colours, then 0.
    std::memset(dst.table, 0, 4 * size_t(dst.colours));
    // The smaller count keeps the copy inside a destination table shorter than the source's.
    std::memcpy(dst.table, converted, 4 * size_t(std::min(entries, dst.colours)));
  }
  return 1;
}

PF_EXTERN_C PF_API int DIB_Sepia(HWND context, const RGBQUAD* colour,
                                 const BITMAPINFOHEADER* srcHeader, BYTE* srcBits, int grey,
                                 const BITMAPINFOHEADER* dstHeader, BYTE* dstBits) {
  // RGBQUAD lists blue first, so the default is red 128, green 64, blue 0: hue 30, full
  // saturation, value about 0.5.
  const RGBQUAD c = colour != nullptr ? *colour : RGBQUAD{0, 64, 128, 0};
  double h, s, v;
  if (!DIB_RGBtoHSVCore(c.rgbRed / 255.0, c.rgbGreen / 255.0, c.rgbBlue / 255.0, &h, &s, &v))
    return 0;
  // The saturation and value fractions become the percentages expected there; direction 0 turns
  // black into this colour and leaves white as it is.
  return DIB_DoubleTone(context, h, s * 100, v * 100, 0, srcHeader, srcBits, grey, dstHeader,
                        dstBits);
}
