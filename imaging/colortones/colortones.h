// Tone conversions of DIBs: five grey formulas, cold and warm black, sepia, single-colour
// toning with a hue and the two-tone conversion.
//
// The in-place entries take (context, type or mode, [record,] header, bits), accept 1, 4, 8
// and 24 bits and a positive size, build a row table (entry 0 at the top row) and call a
// worker that changes 24-bit images only (1 done, 0 otherwise, the image unchanged). Hues are
// degrees brought into 0 ... 360 (NaN and infinities are 0); saturations and values are
// percentages limited to 0 ... 100 (NaN is 0); brightness shifts are limited to -100 ... 100
// (NaN is 0). The luminance of the workers is Y = (77 R + 150 G + 29 B) >> 8. The context
// goes to the filter library's stretch and nowhere else.
#pragma once

#include <windows.h>

typedef struct UnicolorParam2 {  // DIB_Unicolor mode 1 (defaults 0, 100)
  double hue;
  double saturation;
} UnicolorParam2;

typedef struct UnicolorParam {  // other modes (defaults 0, 100, 0)
  double hue;
  double saturation;
  double brightness;  // shift, -100 ... 100
} UnicolorParam;

PF_BEGIN_DECLS
// type 1 green, 2 0.222/0.707/0.071, 3 0.2125/0.7154/0.0721, 4 (R + G + B) / 3, any other
// 0.299/0.587/0.114.
int DIB_Gray(HWND context, int type, const BITMAPINFOHEADER* header, BYTE* bits);
// The front end's mono tones: the luminance stretch (its result ignored), then type 1 cold
// black, 2 warm black, 3 sepia, 4-9 single colours (hue 0, 120, 240, 180, 300 at saturation
// 50; 60 at 75), any other type grey.
int DIB_MonoTone(HWND context, int type, const BITMAPINFOHEADER* header, BYTE* bits);
// mode 1: kqImgUnicolor2 (UnicolorParam2); any other mode: kqImgUnicolor (UnicolorParam).
int DIB_Unicolor(HWND context, int mode, const void* record, const BITMAPINFOHEADER* header,
                 BYTE* bits);

int kqImgLuminancyLevel1(HWND context, const BITMAPINFOHEADER* header, BYTE** rows);
int kqImgLuminancyLevel2(HWND context, const BITMAPINFOHEADER* header, BYTE** rows);
int kqImgLuminancyLevel3(HWND context, const BITMAPINFOHEADER* header, BYTE** rows);
int kqImgLuminancyLevel4(HWND context, const BITMAPINFOHEADER* header, BYTE** rows);
int kqImgLuminancyLevel5(HWND context, const BITMAPINFOHEADER* header, BYTE** rows);
int kqImgSepia(HWND context, const BITMAPINFOHEADER* header, BYTE** rows);
int kqImgColdBlack(HWND context, const BITMAPINFOHEADER* header, BYTE** rows);
int kqImgHotBlack(HWND context, const BITMAPINFOHEADER* header, BYTE** rows);
// Every pixel becomes HSV(hue, saturation, Y / 255).
int kqImgUnicolor2(HWND context, double hue, double saturation, const BITMAPINFOHEADER* header,
                   BYTE** rows);
// Every pixel becomes the colour of a toning curve at its luminance.
int kqImgUnicolor(HWND context, double hue, double saturation, double brightness,
                  const BITMAPINFOHEADER* header, BYTE** rows);

// Maps luminance (or the blue byte when grey is non-zero) onto the line from the colour to
// white (direction 0) or from black to the colour (direction non-zero). The destination has
// at least the source's depth and its size; NULL destination bits with equal depths convert
// the source in place (palette sources: only their colour table). Palette destinations get
// the indices and a table of the converted source colours.
int DIB_DoubleTone(HWND context, double hue, double saturation, double value, int direction,
                   const BITMAPINFOHEADER* srcHeader, BYTE* srcBits, int grey,
                   const BITMAPINFOHEADER* dstHeader, BYTE* dstBits);
// DIB_DoubleTone from the colour (NULL: red 128, green 64, blue 0), direction 0.
int DIB_Sepia(HWND context, const RGBQUAD* colour, const BITMAPINFOHEADER* srcHeader, BYTE* srcBits,
              int grey, const BITMAPINFOHEADER* dstHeader, BYTE* dstBits);
PF_END_DECLS
