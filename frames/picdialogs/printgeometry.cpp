// The print dialog's measures between the sample page, millimetres and printer pixels.
#include <math.h>

#include <algorithm>

#include "printdlg_internal.h"

namespace {

int Round(double v) { return static_cast<int>(v + 0.5); }
int RoundAway(double v) { return static_cast<int>(v < 0 ? v - 0.5 : v + 0.5); }

bool Usable(const PrintGeometry& g) {
  return g.paperW > 0 && g.paperH > 0 && g.sampleW > 0 && g.sampleH > 0 && g.dpiX > 0 &&
         g.dpiY > 0 && g.imageW > 0 && g.imageH > 0;
}

// `value`, or `exact` when the preview shows the reference size, or when it is larger than
// it but the value came out below `exact`, or smaller and above.
template <typename T>
T Snap(T value, T exact, int shown, int reference) {
  if (shown == reference || (shown > reference && value < exact) ||
      (shown < reference && value > exact))
    return exact;
  return value;
}

}  // namespace

SIZE FitPicture(SIZE box, int imageW, int imageH) {
  if (box.cx <= 0 || box.cy <= 0 || imageW <= 0 || imageH <= 0) return {0, 0};
  // The side that limits the fit keeps the box's length; the other follows the ratio.
  if (static_cast<long long>(box.cx) * imageH <= static_cast<long long>(box.cy) * imageW)
    return {box.cx, std::max(1, Round(static_cast<double>(box.cx) * imageH / imageW))};
  return {std::max(1, Round(static_cast<double>(box.cy) * imageW / imageH)), box.cy};
}

bool PixelSizePreview(const PrintGeometry& g, SIZE* shown) {
  if (!Usable(g)) return false;
  shown->cx = Round(static_cast<double>(g.imageW) / g.dpiX * g.sampleW / g.paperW);
  shown->cy = Round(static_cast<double>(g.imageH) / g.dpiY * g.sampleH / g.paperH);
  return shown->cx > 0 && shown->cy > 0;
}

bool MeasurePixels(const PrintGeometry& g, PrintPixels* out) {
  SIZE pixelSize;
  if (!PixelSizePreview(g, &pixelSize)) return false;
  // A preview that keeps the ratio shows the pixel-size box's fitted picture: the box's two
  // sides are rounded apart and seldom share the picture's ratio exactly.
  if (g.keepAspect) pixelSize = FitPicture(pixelSize, g.imageW, g.imageH);
  const double W = g.paperW * g.shownW / g.sampleW, H = g.paperH * g.shownH / g.sampleH;
  out->width = Snap(Round(g.dpiX * W), g.imageW, g.shownW, pixelSize.cx);
  out->height = Snap(Round(g.dpiY * H), g.imageH, g.shownH, pixelSize.cy);
  out->x = RoundAway(g.dpiX * g.paperW * g.x / g.sampleW);
  out->y = RoundAway(g.dpiY * g.paperH * g.y / g.sampleH);
  return true;
}

bool MeasureMillimetres(const PrintGeometry& g, PrintMeasure* out) {
  PrintPixels pixels;
  if (!MeasurePixels(g, &pixels)) return false;
  // A side printed at the picture's own pixels measures what those pixels are on paper, not
  // what the preview's few sample pixels stand for.
  const double width =
      pixels.width == g.imageW ? 25.4 * g.imageW / g.dpiX : 25.4 * g.paperW * g.shownW / g.sampleW;
  const double height =
      pixels.height == g.imageH ? 25.4 * g.imageH / g.dpiY : 25.4 * g.paperH * g.shownH / g.sampleH;
  out->width = Snap(width, g.printableMmW, g.shownW, g.marginW);
  out->height = Snap(height, g.printableMmH, g.shownH, g.marginH);
  out->x = 25.4 * g.paperW * g.x / g.sampleW;
  out->y = 25.4 * g.paperH * g.y / g.sampleH;
  return true;
}

bool PlaceFromPixels(const PrintGeometry& g, const PrintPixels& pixels, POINT* place, SIZE* shown) {
  if (!Usable(g)) return false;
  const double kx = g.sampleW / (g.dpiX * g.paperW), ky = g.sampleH / (g.dpiY * g.paperH);
  place->x = RoundAway(pixels.x * kx);
  place->y = RoundAway(pixels.y * ky);
  shown->cx = Round(pixels.width * kx);
  shown->cy = Round(pixels.height * ky);
  return true;
}

RECT PrintAreaOf(int dpiX, int dpiY, POINT paper, RECT margins, int offsetX, int offsetY) {
  auto at = [](int dpi, long long hmm, int offset) {
    return static_cast<LONG>(dpi * hmm / 2540 - offset);
  };
  return {at(dpiX, margins.left, offsetX), at(dpiY, margins.top, offsetY),
          at(dpiX, paper.x - margins.right, offsetX), at(dpiY, paper.y - margins.bottom, offsetY)};
}
