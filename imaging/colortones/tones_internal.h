// Helpers shared by the tone conversions.
#pragma once

#include <windows.h>

namespace tones {

// A percentage limited to 0 ... 100 (NaN is 0).
double LimitPercent(double v);
// HSV (hue in degrees, fractions) as blue, green, red bytes (x 255, truncated); false when
// the conversion refuses.
bool HsvBytes(double hue, double saturation, double value, BYTE* out);

}  // namespace tones
