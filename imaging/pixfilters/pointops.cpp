// Point operations: each channel byte of a 24-bit image through one curve.
#include <colorspace.h>

#include <cmath>

#include "filters_internal.h"

using namespace pixfilters;

namespace {

// Recolours a 24-bit picture in place. The kqImg functions work on an array of row pointers: most
// turn their setting into a table or small function applied to all three channels alike, while the
// grey-only negative and the sine contrast look at whole pixels. The DIB functions settle absent
// or out-of-range settings, then give InPlace a callback that receives the rows and calls the
// matching kqImg function. A kqImg function returns 1 when done and 0 when it refuses, before any
// byte has changed.
bool Is24(const BITMAPINFOHEADER* h) { return h->biBitCount == 24; }

// Applies fn(channel byte) -> new byte to every byte of every pixel.
template <class Fn>
void EachByte(const BITMAPINFOHEADER* h, BYTE** rows, Fn fn) {
  const int n = 3 * h->biWidth;
  for (int y = 0; y < h->biHeight; ++y)
    for (int k = 0; k < n; ++k) rows[y][k] = static_cast<BYTE>(fn(rows[y][k]));
}

void ApplyTable(const BITMAPINFOHEADER* h, BYTE** rows, const BYTE* table) {
  EachByte(h, rows, [table](int c) { return table[c]; });
}

// The threshold of the solarisations: the low byte of the integer part of percent x 2.56.
int SolarizeThreshold(double percent) { return int(TruncInt(percent * 256 / 100) & 0xFF); }

// The line through (x1, y1) and (x2, y2) at i, or y1 for a falling or flat range, or a step
// at x1 when the input range is empty.
double Line(double i, double x1, double x2, double y1, double y2) {
  // The negated test also sends a NaN range here. At -100 percent contrast both ends are 128, so
  // every entry becomes 128.
  if (!(y2 - y1 > 0)) return y1;
  // Not clamped: outside x1..x2 the line runs on past y1 and y2, and the callers bring it into a
  // byte. With 50 percent contrast the range is 64..192, so 128 gives 127.5 and 0 gives -127.5.
  if (x2 - x1 > 0) return y1 + (y2 - y1) / (x2 - x1) * (i - x1);
  // At 100 percent contrast x1 and x2 are both 128, so 127 becomes 0 and 128 becomes 255.
  return i < x1 ? 0 : 255;
}

// Null means 50, and 250 becomes 100. A NaN fails both comparisons and comes back as it is, so
// callers must test for it themselves.
double Percentage(const double* p) {
  if (p == nullptr) return 50.0;
  return *p > 100 ? 100 : *p < -100 ? -100 : *p;
}

bool ZeroOrNaN(double v) { return v == 0 || v != v; }

}  // namespace

PF_EXTERN_C PF_API int kqImgNegate(HWND, int greyOnly, const BITMAPINFOHEADER* header,
                                   BYTE** rows) {
  if (!Is24(header)) return 0;
  if (!greyOnly) {  // every byte: 255 - c is c with its bits flipped
    const int n = 3 * header->biWidth;
    for (int y = 0; y < header->biHeight; ++y) {
      BYTE* p = rows[y];
      for (int k = 0; k < n; ++k) p[k] = static_cast<BYTE>(~p[k]);
    }
    return 1;
  }
  for (int y = 0; y < header->biHeight; ++y) {
    BYTE* p = rows[y];
    for (int x = 0; x < header->biWidth; ++x, p += 3) {
      if (!(p[0] == p[1] && p[1] == p[2])) continue;
      for (int c = 0; c < 3; ++c) p[c] = static_cast<BYTE>(255 - p[c]);
    }
  }
  return 1;
}

PF_EXTERN_C PF_API int kqImgSolarize(HWND, double percent, const BITMAPINFOHEADER* header,
                                     BYTE** rows) {
  if (!Is24(header)) return 0;
  const int t = SolarizeThreshold(percent);
  EachByte(header, rows, [t](int c) { return c > t ? 255 - c : c; });
  return 1;
}

PF_EXTERN_C PF_API int kqImgSolarizeInv(HWND, double percent, const BITMAPINFOHEADER* header,
                                        BYTE** rows) {
  if (!Is24(header)) return 0;
  const int t = SolarizeThreshold(percent);
  // The opposite test to kqImgSolarize: at 50 percent the threshold is 128, so 100 becomes 155
  // here and 200 stays.
  EachByte(header, rows, [t](int c) { return c <= t ? 255 - c : c; });
  return 1;
}

PF_EXTERN_C PF_API int kqImgEarth(HWND, const BITMAPINFOHEADER* header, BYTE** rows) {
  if (!Is24(header)) return 0;
  BYTE table[256];
  // Falls from 255 to 3 over 0..63, climbs from 0 to 254 over 64..191, then falls from 255 to 3
  // again, so the values fit a byte without clamping.
  for (int i = 0; i < 256; ++i)
    table[i] = static_cast<BYTE>(i < 64    ? 255 - 4 * i
                                 : i < 192 ? 2 * (i - 64)
                                           : 255 - 4 * (i - 192));
  ApplyTable(header, rows, table);
  return 1;
}

PF_EXTERN_C PF_API int kqImgBrightnessCorrect(HWND, double levels, const BITMAPINFOHEADER* header,
                                              BYTE** rows) {
  // No change counts as success and is answered before the depth test, so a picture of another
  // depth also yields 1.
  if (levels == 0) return 1;
  if (!Is24(header)) return 0;
  BYTE table[256];
  for (int i = 0; i < 256; ++i) table[i] = static_cast<BYTE>(TruncByte(i + levels));
  ApplyTable(header, rows, table);
  return 1;
}

PF_EXTERN_C PF_API int kqImgContrastCorrect(HWND, double percent, const BITMAPINFOHEADER* header,
                                            BYTE** rows) {
  if (percent == 0) return 1;
  if (!Is24(header)) return 0;
  const double d = percent / 100 * 128;
  BYTE table[256];
  for (int i = 0; i < 256; ++i) {
    // More contrast spreads the inputs d..256 - d over the full range; less contrast squeezes the
    // full range into |d|..256 - |d|. At -50 percent, 0 becomes 64 and 255 becomes 192.
    const double v = percent > 0 ? Line(i, d, 256 - d, 0, 255)
                                 : Line(i, 0, 255, std::fabs(d), 256 - std::fabs(d));
    table[i] = static_cast<BYTE>(TruncByte(v));
  }
  ApplyTable(header, rows, table);
  return 1;
}

PF_EXTERN_C PF_API int kqImgBrightConCorrect(HWND, double levels, double percent,
                                             const BITMAPINFOHEADER* header, BYTE** rows) {
  if (levels == 0 && percent == 0) return 1;
  if (!Is24(header)) return 0;
  const double b = levels, d = percent / 100 * 128;
  BYTE table[256];
  for (int i = 0; i < 256; ++i) {
    double v;
    // Brightness alone needs its own case: with d at 0 the last branch would have a slope of
    // 256/255 instead of 1.
    if (percent == 0)
      v = i + b;
    else if (percent > 0)
      v = Line(i, d - b, 256 - d - b, 0, 255);
    else
      v = Line(i, 0, 255, std::fabs(d) + b, 256 - std::fabs(d) + b);
    table[i] = static_cast<BYTE>(ClipByte(v));
  }
  ApplyTable(header, rows, table);
  return 1;
}

PF_EXTERN_C PF_API int kqImgContrast(HWND, int more, const BITMAPINFOHEADER* header, BYTE** rows) {
  if (!Is24(header)) return 0;
  const double s = more ? 1.0 : -1.0;
  for (int y = 0; y < header->biHeight; ++y) {
    BYTE* p = rows[y];
    for (int x = 0; x < header->biWidth; ++x, p += 3) {
      double h = 0, sat = 0, v = 0;
      DIB_RGBtoHSVCore(p[2] / 255.0, p[1] / 255.0, p[0] / 255.0, &h, &sat, &v);
      // Moves v half the way towards an S-shaped sine curve, or equally far away from it when s is
      // -1. The values 0, 0.5 and 1 stay put; 0.75 becomes about 0.80 or 0.70.
      v += ((std::sin((v - 0.5) * 3.14159265359) + 1) * 0.5 - v) * s * 0.5;
      v = v > 1 ? 1 : v >= 0 ? v : 0;
      double r = 0, g = 0, b = 0;
      DIB_HSVtoRGBCore(h, sat, v, &r, &g, &b);
      p[0] = static_cast<BYTE>(TruncByte(b * 255));
      p[1] = static_cast<BYTE>(TruncByte(g * 255));
      p[2] = static_cast<BYTE>(TruncByte(r * 255));
    }
  }
  return 1;
}

PF_EXTERN_C PF_API int kqImgNormalize(HWND, int, const int32_t* histogram,
                                      const BITMAPINFOHEADER* header, BYTE** rows) {
  if (!Is24(header)) return 0;
  int64_t counts[256] = {};
  if (histogram != nullptr) {
    for (int i = 0; i < 256; ++i) counts[i] = histogram[i];
  } else {
    for (int y = 0; y < header->biHeight; ++y) {
      const BYTE* p = rows[y];
      for (int x = 0; x < header->biWidth; ++x, p += 3) ++counts[Grey(p[2], p[1], p[0])];
    }
  }
  // Finds the first level from each end at which the running count exceeds cut. The loops leave
  // out 255 and 0 because those are the values already set.
  auto bounds = [&counts](int64_t cut, int* lo, int* hi) {
    int64_t sum = 0;
    *lo = 255;
    for (int i = 0; i < 255; ++i)
      if ((sum += counts[i]) > cut) {
        *lo = i;
        break;
      }
    sum = 0;
    *hi = 0;
    for (int i = 255; i > 0; --i)
      if ((sum += counts[i]) > cut) {
        *hi = i;
        break;
      }
  };
  int lo, hi;
  bounds(int64_t{header->biWidth} * header->biHeight / 100, &lo, &hi);
  // When one level holds nearly the whole picture both ends meet there, so the search is repeated
  // without ignoring any pixels.
  if (lo == hi) bounds(0, &lo, &hi);
  // A picture of one level cannot be stretched: hi - lo would be a zero divisor below.
  if (lo == hi) return 0;
  BYTE table[256];
  // lo maps to 0 and hi to 254, with 255 kept for levels above hi. For 50 and 200, level 125 gives
  // 75 x 254 / 150 = 127.
  for (int i = 0; i < 256; ++i)
    table[i] = static_cast<BYTE>(i < lo   ? 0
                                 : i > hi ? 255
                                          : uint32_t(i - lo) * 254u / uint32_t(hi - lo));
  ApplyTable(header, rows, table);
  return 1;
}

PF_EXTERN_C PF_API int DIB_ArtColor(HWND context, int type, BITMAPINFOHEADER* header,
                                    BYTE* bits) try {
  return InPlace(header, bits, [&](BYTE** rows) {
    if (type == 1) return kqImgNegate(context, 0, header, rows);
    if (type == 2) return kqImgEarth(context, header, rows);
    return kqImgSolarizeInv(context, 50.0, header, rows);
  });
}
PF_BOUNDARY(0)

PF_EXTERN_C PF_API int DIB_Contrast(HWND context, int mode, const void* record,
                                    BITMAPINFOHEADER* header, BYTE* bits) try {
  // The mode decides how record is read: as a double percentage for 1, otherwise as a 32-bit
  // integer flag.
  if (mode == 1) {
    const double p = Percentage(static_cast<const double*>(record));
    if (ZeroOrNaN(p)) return InPlace(header, bits, [](BYTE**) { return 1; });
    return InPlace(header, bits,
                   [&](BYTE** rows) { return kqImgContrastCorrect(context, p, header, rows); });
  }
  const int more = record ? *static_cast<const int32_t*>(record) : 1;
  return InPlace(header, bits,
                 [&](BYTE** rows) { return kqImgContrast(context, more, header, rows); });
}
PF_BOUNDARY(0)

PF_EXTERN_C PF_API int DIB_Brightness(HWND context, int, const double* record,
                                      BITMAPINFOHEADER* header, BYTE* bits) try {
  const double p = Percentage(record);
  if (ZeroOrNaN(p)) return InPlace(header, bits, [](BYTE**) { return 1; });
  return InPlace(header, bits,
                 [&](BYTE** rows) { return kqImgBrightnessCorrect(context, p, header, rows); });
}
PF_BOUNDARY(0)

PF_EXTERN_C PF_API int DIB_BrightConCorrect(HWND context, double brightness, double contrast,
                                            BITMAPINFOHEADER* header, BYTE* bits) try {
  if (ZeroOrNaN(brightness) && ZeroOrNaN(contrast))
    return InPlace(header, bits, [](BYTE**) { return 1; });
  // A NaN gets this far only when the other setting asks for a change. It then counts as -100,
  // since Percentage would pass it on.
  const double b = brightness != brightness ? -100 : Percentage(&brightness);
  const double c = contrast != contrast ? -100 : Percentage(&contrast);
  return InPlace(header, bits,
                 [&](BYTE** rows) { return kqImgBrightConCorrect(context, b, c, header, rows); });
}
PF_BOUNDARY(0)

PF_EXTERN_C PF_API int DIB_Normalize(HWND context, int, const NormalizeParam* record,
                                     BITMAPINFOHEADER* header, BYTE* bits) try {
  const int count = record ? record->count : 0;
  const int32_t* histogram = record ? record->histogram : nullptr;
  return InPlace(header, bits, [&](BYTE** rows) {
    return kqImgNormalize(context, count, histogram, header, rows);
  });
}
PF_BOUNDARY(0)
