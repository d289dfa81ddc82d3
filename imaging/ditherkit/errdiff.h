// The library's own error-diffusion routines that are not part of its exported interface:
// Jarvis-Judice-Ninke diffusion and Floyd-Steinberg diffusion against an adjustable level,
// both from a 24-bit source into a 24-bit destination. Arguments and results as
// kqImgErrorDiffusion_FS.
#pragma once

#include "ditherkit.h"

namespace ditherkit {

int kqImgErrorDiffusion_JJN(HWND hwnd, int mode, const BITMAPINFOHEADER* srcHeader,
                            const BYTE* srcBits, BITMAPINFOHEADER* dstHeader, BYTE* dstBits);
// `level`: the fraction of full brightness at which a pixel turns white; outside 0..1 (or
// null) it counts as 0.5.
int kqImgErrorDiffusion_Level(HWND hwnd, int mode, const double* level,
                              const BITMAPINFOHEADER* srcHeader, const BYTE* srcBits,
                              BITMAPINFOHEADER* dstHeader, BYTE* dstBits);

}  // namespace ditherkit
