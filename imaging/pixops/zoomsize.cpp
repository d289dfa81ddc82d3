// Size rules, frame rectangles of multi-frame pictures and the canvas resize.
#include <cmath>
#include <cstdint>

#include "pixops_internal.h"

using namespace pixops;

namespace {

// trunc(value + 0.5) limited to 1 .. limit (limit > 0), worked out in double so that no
// intermediate value overflows an int.
LONG FitSide(double value, LONG limit) {
  const double t = std::trunc(value + 0.5);
  // The test is negated so that a NaN also ends at 1. A sliver is held up here too: 1000 x 1
  // fitted into 10 x 10 gives a height of 0.01, truncated to 0, returned as 1.
  if (!(t >= 1.0)) return 1;
  if (t > limit) return limit;
  return static_cast<LONG>(t);
}

// The picture's sides after turning by `angle` (16.16 degrees): false unless a multiple of 90.
bool RotatedSize(LONG w, LONG h, LONG angle, SIZE* out) {
  // The division drops any fraction of a degree. The loop then lifts negative angles: -90 becomes
  // 270, which leaves 90 modulo 180 and so swaps the sides.
  int degrees = angle / 65536;
  while (degrees < 0) degrees += 360;
  if (degrees % 90 != 0) return false;
  *out = degrees % 180 == 0 ? SIZE{w, h} : SIZE{h, w};
  return true;
}

// The target size of a picture whose turned size is `rotated`, by size mode.
int ModeSize(SIZE rotated, int mode, const SIZE* box, SIZE* size) {
  if (mode == ZOOMSIZE_NATURAL) {
    *size = rotated;
    // 2 means that the target equals the turned size, 1 that it differs. This mode returns before
    // the null test, so it needs no box.
    return 2;
  }
  if (box == nullptr) return 0;
  if (mode == ZOOMSIZE_FIT) {
    *size = rotated;
    // Works in place on the turned size. With no flags set, a picture smaller than the box is
    // enlarged to fit it.
    return DIB_GetZoomSize(box, 0, size);
  }
  *size = *box;
  return box->cx == rotated.cx && box->cy == rotated.cy ? 2 : 1;
}

// v x s rounded half away from zero, held within the range of a coordinate.
LONG Scale(int64_t v, double s) {
  double t = v * s;
  t = t < 0 ? t - 0.5 : t + 0.5;
  // Both limits are tested before the cast, because converting an out-of-range double to an
  // integer is undefined.
  if (!(t > -2147483648.0)) return INT32_MIN;
  if (!(t < 2147483647.0)) return INT32_MAX;
  return static_cast<LONG>(t);
}

}  // namespace

// Fits size into box in place, keeping its proportions. Returns 0 on refusal, 2 if size is left as
// it is and 1 if it was changed. A 200 x 50 picture in a 100 x 100 box has ratio 4 against 1, so
// the width decides and the result is 100 x 25.
PF_EXTERN_C PF_API int DIB_GetZoomSize(const SIZE* box, UINT flags, SIZE* size) {
  if (box == nullptr || size == nullptr) return 0;
  // Negative sides have no meaning as sizes; they are refused like zero ones.
  if (box->cx <= 0 || box->cy <= 0 || size->cx <= 0 || size->cy <= 0) return 0;
  if ((flags & ZOOMFIT_NOENLARGE) != 0 && size->cx <= box->cx && size->cy <= box->cy) return 2;

  const double boxRatio = static_cast<double>(box->cx) / box->cy;
  const double pictureRatio = static_cast<double>(size->cx) / size->cy;
  if (boxRatio > pictureRatio) {
    // Fit by height.
    if (size->cy == box->cy) return 2;
    // The new width needs the old height, so cy may only be overwritten afterwards. A 50 x 200
    // picture in a 300 x 100 box becomes 25 x 100.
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

PF_EXTERN_C PF_API int DIB_ZoomSize(const BITMAPINFOHEADER* header, LONG angle, int mode,
                                    const SIZE* box, SIZE* size) {
  BITMAPINFOHEADER h;
  SIZE rotated;
  if (size == nullptr || !DIB_GetHeader(header, &h) ||
      !RotatedSize(h.biWidth, h.biHeight, angle, &rotated))
    return 0;
  return ModeSize(rotated, mode, box, size);
}

// Turns the frame rectangle within the screen, then scales it by the same factors as the screen.
// Both outputs are written only after the angle, mode and box have been accepted.
PF_EXTERN_C PF_API int DIB_ZoomRectGIF(LONG angle, int mode, const SIZE* box, SIZE* screen,
                                       RECT* frame) {
  SIZE rotated;
  if (screen == nullptr || frame == nullptr || screen->cx <= 0 || screen->cy <= 0 ||
      !RotatedSize(screen->cx, screen->cy, angle, &rotated))
    return 0;
  // Kept because *screen is overwritten with the target size before the turn below, which needs
  // the old sides.
  const LONG W = screen->cx, H = screen->cy;
  SIZE target;
  const int result = ModeSize(rotated, mode, box, &target);
  if (result == 0) return 0;
  *screen = target;
  const double sx = static_cast<double>(target.cx) / rotated.cx;
  const double sy = static_cast<double>(target.cy) / rotated.cy;
  int degrees = angle / 65536;
  while (degrees < 0) degrees += 360;
  // Worked out in 64 bits: a caller's coordinates may lie anywhere.
  const int64_t l = frame->left, t = frame->top, r = frame->right, b = frame->bottom;
  int64_t out[4] = {l, t, r, b};
  switch (degrees % 360) {
    case 90:
      // The right edge becomes the top, a counterclockwise turn. On a 100 x 50 screen the frame
      // (10, 5, 40, 25) becomes (5, 60, 25, 90), so its 30 x 20 sides swap.
      out[0] = t, out[1] = W - r, out[2] = b, out[3] = W - l;
      break;
    case 180:
      out[0] = W - r, out[1] = H - b, out[2] = W - l, out[3] = H - t;
      break;
    case 270:
      out[0] = H - b, out[1] = l, out[2] = H - t, out[3] = r;
      break;
    default:
      break;
  }
  *frame = {Scale(out[0], sx), Scale(out[1], sy), Scale(out[2], sx), Scale(out[3], sy)};
  return result;
}

PF_EXTERN_C PF_API int DIB_MirrorRectGIF(int mirror, const SIZE* screen, RECT* frame) {
  if (screen == nullptr || frame == nullptr) return 0;
  if (mirror & MIRROR_LEFTRIGHT) {
    // The width must be taken before left changes. On a screen 100 wide, a frame from 10 to 40
    // moves to 60 to 90.
    const int64_t width = int64_t{frame->right} - frame->left;
    frame->left = static_cast<LONG>(int64_t{screen->cx} - frame->right);
    frame->right = static_cast<LONG>(frame->left + width);
  }
  if (mirror & MIRROR_TOPBOTTOM) {
    const int64_t height = int64_t{frame->bottom} - frame->top;
    frame->top = static_cast<LONG>(int64_t{screen->cy} - frame->bottom);
    frame->bottom = static_cast<LONG>(frame->top + height);
  }
  return 1;
}

// Shifts a frame to its place on the new canvas. It also sets oldSize to newSize, so a caller with
// several frames must pass the old size afresh for each, or the next call sees no difference and
// returns 2.
PF_EXTERN_C PF_API int DIB_ResizeRectGIF(const SIZE* newSize, int align, SIZE* oldSize,
                                         RECT* frame) {
  if (newSize == nullptr || oldSize == nullptr || frame == nullptr) return 0;
  const int64_t dx = int64_t{newSize->cx} - oldSize->cx, dy = int64_t{newSize->cy} - oldSize->cy;
  if (dx == 0 && dy == 0) return 2;
  // Centring wins if both bits are set, and with neither the picture stays at the left. Halving
  // truncates toward zero, so a difference of 5 gives 2 and -5 gives -2.
  const int64_t ox = (align & RESIZEALIGN_HCENTER) ? dx / 2 : (align & RESIZEALIGN_RIGHT) ? dx : 0;
  const int64_t oy = (align & RESIZEALIGN_VCENTER) ? dy / 2 : (align & RESIZEALIGN_BOTTOM) ? dy : 0;
  // Coordinates wrap as 32-bit values do; no intermediate overflows.
  *frame = {static_cast<LONG>(frame->left + ox), static_cast<LONG>(frame->top + oy),
            static_cast<LONG>(frame->right + ox), static_cast<LONG>(frame->bottom + oy)};
  *oldSize = *newSize;
  return 1;
}

PF_EXTERN_C PF_API int DIB_Resize(const SIZE* newSize, int align, COLORREF fillColour,
                                  int fillIndex, int alpha, BITMAPINFOHEADER** header,
                                  BYTE** bits) try {
  BITMAPINFOHEADER h;
  if (newSize == nullptr || header == nullptr || bits == nullptr || *bits == nullptr ||
      !DIB_GetHeader(*header, &h))
    return 0;
  RECT frame{0, 0, h.biWidth, h.biHeight};
  SIZE size{h.biWidth, h.biHeight};
  // An unchanged size counts as success here, with nothing allocated or replaced.
  if (DIB_ResizeRectGIF(newSize, align, &size, &frame) == 2) return 1;
  if (newSize->cx <= 0 || newSize->cy <= 0) return 0;
  Pic p;
  if (!p.Alloc(h, newSize->cx, newSize->cy, h.biBitCount)) return -1;
  int count = 0, entry = 0;
  const BYTE* table = DIB_GetColorTableEx(*header, &count, &entry);
  // The palette is put in place before the fill and the blit, which both work with p.h.
  if (h.biBitCount <= 8 && table != nullptr)
    DIB_SetColorTable(count, entry, table, 1, p.h, DIB_GetColorTable(p.h, nullptr, nullptr));
  if (!DIB_FillColor(fillColour, fillIndex, p.h, p.b)) return 0;
  if (h.biBitCount == 32) DIB_SetAlphaChannel(p.h, p.b, alpha);
  // The offsets are negative when the canvas shrinks: a picture 100 wide centred on 60 starts at
  // -20.
  if (!DIB_BitBlt(p.h, p.b, frame.left, frame.top, h.biWidth, h.biHeight, *header, *bits, 0, 0, 1,
                  0))
    return 0;
  // Comes last, so each earlier return leaves the caller's header and bits pointers as they were.
  Replace(header, bits, p);
  return 1;
}
// Supplies the handler for the function's try block, so it has to follow the body directly.
PF_BOUNDARY(0)
