// Fitting a picture size into a box.
#include <cmath>

#include "pixops.h"

namespace {

// trunc(value + 0.5) limited to 1 .. limit (limit > 0), worked out in double so that no
// intermediate value overflows an int.
LONG FitSide(double value, LONG limit) {
  const double t = std::trunc(value + 0.5);
  if (!(t >= 1.0)) return 1;
  if (t > limit) return limit;
  return static_cast<LONG>(t);
}

}  // namespace

int DIB_GetZoomSize(const SIZE* box, UINT flags, SIZE* size) {
  if (box == nullptr || size == nullptr) return 0;
  // Negative sides have no meaning as sizes; they are refused like zero ones.
  if (box->cx <= 0 || box->cy <= 0 || size->cx <= 0 || size->cy <= 0) return 0;
  if ((flags & ZOOMSIZE_KEEPSMALL) != 0 && size->cx <= box->cx && size->cy <= box->cy) return 2;

  const double boxRatio = static_cast<double>(box->cx) / box->cy;
  const double pictureRatio = static_cast<double>(size->cx) / size->cy;
  if (boxRatio > pictureRatio) {
    // Fit by height.
    if (size->cy == box->cy) return 2;
    size->cx = FitSide(static_cast<double>(size->cx) * box->cy / size->cy, box->cx);
    size->cy = box->cy;
    return 1;
  }
  // Fit by width.
  if (size->cx == box->cx) return 2;
  size->cy = FitSide(static_cast<double>(size->cy) * box->cx / size->cx, box->cy);
  size->cx = box->cx;
  return 1;
}
