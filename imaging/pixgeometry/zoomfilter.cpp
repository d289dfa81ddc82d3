// Filtered resampling: DIB_ZoomFilter, DIB_ZoomFilterEx and the set-up that turns sizes and
// options into a mapping, per-axis filters, a clipped destination window and a pass.
#include <cmath>
#include <cstring>

#include "geometry_internal.h"

using namespace pixgeometry;

namespace {

// ceil/floor of a double into an int, saturating (NaN gives 0).
int ToIntSat(double v) {
  // Only NaN differs from itself. It has to be caught first, because NaN fails both range tests
  // below and would reach the cast, which is undefined for it.
  if (!(v == v)) return 0;
  if (v >= 2147483647.0) return 2147483647;
  if (v <= -2147483648.0) return -2147483647 - 1;
  return static_cast<int>(v);
}

// Compares v with its nearest integer, so quotients such as 2.99999999 still count as whole
// despite rounding in the divisions.
bool IsWhole(double v) { return std::fabs(v - std::floor(v + 0.5)) < 1e-7; }

struct AxisSetup {
  const DspFilter* filter;
  ResampleAxis axis;
};

// s is destination size over source size and must be above zero. A reduction stretches the filter
// by 1/s so that it covers all the samples merged into one pixel; an enlargement keeps its natural
// size. With blur 1 and filter support 1, s = 0.25 gives scale 4, support 4 and width 8, while s =
// 2 gives scale 1, support 1 and width 2.
void SetUpAxis(double s, const DspFilter* filter, AxisSetup* out) {
  out->filter = filter;
  const double inverse = 1.0 / s;
  out->axis.scale = filter->blur * (inverse >= 1.0 ? inverse : 1.0);
  out->axis.support = out->axis.scale * filter->support;
  // A narrower filter could fall between two samples and find none. The floor of 0.5 also keeps
  // the width at 1 or more.
  if (out->axis.support < 0.5) out->axis.support = 0.5;
  out->axis.width = ToIntSat(std::ceil(2.0 * out->axis.support));
}

// Filter and axis values have to change together, since the passes receive both.
void CoerceToPoint(AxisSetup* a) {
  a->filter = PointFilter();
  a->axis.scale = 1.0;
  a->axis.support = 0.5;
  a->axis.width = 1;
}

// True when filtering this axis comes down to picking single samples: either the support is at its
// 0.5 minimum, or a cardinal filter is sampled only at whole positions. At s = 1, scale 1 and u =
// 0.5 the three values are 1, 1 and 0, so it coerces; at s = 2 the second is 0.5, so it does not.
bool ShouldCoerce(const AxisSetup& a, double s, double u) {
  if (a.axis.support <= 0.5) return true;
  if (!a.filter->cardinal) return false;
  const double scale = a.axis.scale;
  return IsWhole(1.0 / scale) && IsWhole(1.0 / (scale * s)) && IsWhole((u / s - 0.5) / scale);
}

// Works on copies of both windows but updates ux and uy in the caller's mapping. Returns 1 on
// success, 0 when the request is refused or nothing is left after clipping, and otherwise the
// port's or the pass's own code.
int ResampleContinuous(const ResampleWindow* srcWindow, const ResampleWindow* dstWindow,
                       ResampleMapping* m, const DspFilter* xFilter, const DspFilter* yFilter,
                       RowPort* port, const ResampleOptions* options) {
  // Written as a negated comparison so that a NaN scale is refused too.
  if (!(m->sx > 0.0) || !(m->sy > 0.0)) return 0;
  ResampleWindow a = *srcWindow;
  ResampleWindow b = *dstWindow;
  SetWindowSize(&a);
  SetWindowSize(&b);

  AxisSetup x, y;
  SetUpAxis(m->sx, xFilter, &x);
  SetUpAxis(m->sy, yFilter, &y);
  // The support floor gives a width of at least 1, so only a NaN support or blur ends up here.
  if (x.axis.width <= 0 || y.axis.width <= 0) return 0;

  int srcWidth = 0, srcHeight = 0, dstWidth = 0, dstHeight = 0;
  const int sized = port->SourceSize(&srcWidth, &srcHeight);
  if (sized < 1) return sized;
  port->DestinationSize(&dstWidth, &dstHeight);
  const ResampleWindow srcPicture{0, 0, srcWidth - 1, srcHeight - 1, 0, 0};
  const ResampleWindow dstPicture{0, 0, dstWidth - 1, dstHeight - 1, 0, 0};
  IntersectWindow(&a, &srcPicture, &a);
  IntersectWindow(&b, &dstPicture, &b);

  // The destination pixels whose filters reach at least one source sample.
  ResampleWindow valid;
  // The 1e-7 leaves out pixels whose filter merely touches the edge of the picture. For samples 0
  // to 9 at scale 1, support 1 and offset 0, the range is 0 to 9; without the bias it would be -1
  // to 10.
  valid.x0 = ToIntSat(std::ceil(m->sx * (a.x0 - x.axis.support) + m->tx + 1e-7));
  valid.y0 = ToIntSat(std::ceil(m->sy * (a.y0 - y.axis.support) + m->ty + 1e-7));
  valid.x1 = ToIntSat(std::floor(m->sx * (a.x1 + x.axis.support) + m->tx - 1e-7));
  valid.y1 = ToIntSat(std::floor(m->sy * (a.y1 + y.axis.support) + m->ty - 1e-7));
  if (b.x0 < valid.x0 || b.y0 < valid.y0 || b.x1 > valid.x1 || b.y1 > valid.y1) {
    IntersectWindow(&b, &valid, &b);
  }

  // Computed after clipping, because both window origins may have moved. With an unmoved
  // destination origin and the offsets from ResampleToWindow this gives 0.5.
  m->ux = b.x0 - m->sx * (a.x0 - 0.5) - m->tx;
  m->uy = b.y0 - m->sy * (a.y0 - 0.5) - m->ty;
  if (a.nx <= 0 || a.ny <= 0 || b.nx <= 0 || b.ny <= 0) return 0;

  if (options->coerce == 1) {
    if (ShouldCoerce(x, m->sx, m->ux)) CoerceToPoint(&x);
    if (ShouldCoerce(y, m->sy, m->uy)) CoerceToPoint(&y);
  }

  // The cheaper order by the number of multiplications of each, counted in 64 bits.
  int xFirst;
  if (options->order != RESAMPLE_UNDEFINED) {
    xFirst = options->order;
  } else {
    const int64_t xw = x.axis.width, yw = y.axis.width;
    // Uses the widths left after coercion. Reducing 1000 x 1000 to 100 x 500 with widths 20 and 4
    // costs 100 * (20000 + 2000) = 2200000 with x first and 500 * (2000 + 4000) = 3000000 with y
    // first, so x goes first. A tie goes to y first.
    const int64_t costX = static_cast<int64_t>(b.nx) * (a.ny * xw + b.ny * yw);
    const int64_t costY = static_cast<int64_t>(b.ny) * (b.nx * xw + a.nx * yw);
    xFirst = costX < costY ? 1 : 0;
  }

  int result;
  // Compared by name, since RunZoomFilter passes copies of table entries and their addresses would
  // not match PointFilter().
  if (std::strcmp(x.filter->name, "point") == 0 && std::strcmp(y.filter->name, "point") == 0) {
    result = ResamplePoint(&a, &b, m, port);
  } else if (xFirst) {
    result = ResampleXY(&a, &b, m, x.filter, &x.axis, y.filter, &y.axis, port, options);
  } else {
    result = ResampleYX(&a, &b, m, x.filter, &x.axis, y.filter, &y.axis, port, options);
  }
  return result > 0 ? 1 : result;
}

struct FilterRequest {
  bool square = false;
  bool integerScale = false;
};

// Takes the windows by value because the destination may shrink to suit the request. The scales
// come from the pixel counts, and the offsets then line up the outer edges of both windows.
int ResampleToWindow(ResampleWindow a, ResampleWindow b, const FilterRequest& request,
                     const DspFilter* xFilter, const DspFilter* yFilter, RowPort* port,
                     const ResampleOptions* options) {
  if (b.x0 == RESAMPLE_UNDEFINED) return 0;
  SetWindowSize(&a);
  SetWindowSize(&b);
  if (a.nx <= 0 || a.ny <= 0) return 0;
  ResampleMapping m{};
  m.sx = static_cast<double>(b.nx) / a.nx;
  m.sy = static_cast<double>(b.ny) / a.ny;
  // The smaller scale wins, so the result stays inside the requested window: 100 x 50 into 300 x
  // 100 has scales 3 and 2, uses 2 for both and fills 200 x 100.
  if (request.square) {
    if (m.sx > m.sy) {
      m.sx = m.sy;
      b.nx = ToIntSat(std::ceil(a.nx * m.sx));
    } else {
      m.sy = m.sx;
      b.ny = ToIntSat(std::ceil(a.ny * m.sy));
    }
  }
  // Only enlargements are rounded down, as a scale below 1 would become 0. Running after the
  // square step keeps equal scales equal.
  if (request.integerScale) {
    if (m.sx > 1.0) {
      m.sx = std::floor(m.sx);
      b.nx = ToIntSat(std::ceil(a.nx * m.sx));
    }
    if (m.sy > 1.0) {
      m.sy = std::floor(m.sy);
      b.ny = ToIntSat(std::ceil(a.ny * m.sy));
    }
  }
  // The end coordinates must follow the reduced counts, because ResampleContinuous works the sizes
  // out again from them.
  SetWindowEnd(&b);
  // Maps the source edge a.x0 - 0.5 onto the destination edge b.x0 - 0.5. With both origins 0 and
  // scale 2 the offset is 0.5, so source pixel 0 is centred between destination pixels 0 and 1.
  m.tx = (b.x0 - 0.5) - (a.x0 - 0.5) * m.sx;
  m.ty = (b.y0 - 0.5) - (a.y0 - 0.5) * m.sy;
  const int r = ResampleContinuous(&a, &b, &m, xFilter, yFilter, port, options);
  return r > 0 ? 1 : r;
}

// A call-local filter: a copy of a table entry, or a windowed filter made for the call.
struct CallFilter {
  DspFilter copy{};
  // Owned here and released by the destructor, also on early returns. Copying a CallFilter would
  // release the same filter twice.
  DspFilter* windowed = nullptr;
  ~CallFilter() { FreeWindowedDspFilter(windowed); }
  // The result may point into this object, which therefore has to outlive the pass.
  const DspFilter* Use() const { return windowed != nullptr ? windowed : &copy; }
};

bool CheckImages(const BITMAPINFOHEADER* srcHeader, const BYTE* srcBits,
                 const BITMAPINFOHEADER* dstHeader, const BYTE* dstBits) {
  if (!HeaderOk(srcHeader, {1, 4, 8, 24}) || srcBits == nullptr) return false;
  if (!HeaderOk(dstHeader, {24}) || dstBits == nullptr) return false;
  // Weight tables hold 16-bit indices.
  return srcHeader->biWidth <= ZOOMFILTER_MAXSIDE && srcHeader->biHeight <= ZOOMFILTER_MAXSIDE &&
         dstHeader->biWidth <= ZOOMFILTER_MAXSIDE && dstHeader->biHeight <= ZOOMFILTER_MAXSIDE;
}

// An image in memory as the passes see it.
class ImagePort : public RowPort {
 public:
  ImagePort(const BITMAPINFOHEADER* srcHeader, const BYTE* srcBits,
            const BITMAPINFOHEADER* dstHeader, BYTE* dstBits)
      : srcHeader_(srcHeader), srcBits_(srcBits), dstHeader_(dstHeader), dstBits_(dstBits) {}
  int SourceSize(int* width, int* height) override {
    *width = srcHeader_->biWidth;
    *height = srcHeader_->biHeight;
    return 1;
  }
  void DestinationSize(int* width, int* height) override {
    *width = dstHeader_->biWidth;
    *height = dstHeader_->biHeight;
  }
  // r counts from the top of window a. Callers must read through *data, since for a 24-bit source
  // it points into the picture itself and the buffer stays unfilled.
  int ReadRow(const ResampleWindow& a, int r, BYTE* buffer, const BYTE** data) override {
    if (srcHeader_->biBitCount == 24) {
      // A 24-bit row is read where it lies; other depths are expanded into the buffer.
      const int64_t stride = pixview::RowBytes(24, srcHeader_->biWidth);
      *data = srcBits_ + (static_cast<int64_t>(srcHeader_->biHeight) - 1 - (a.y0 + r)) * stride +
              static_cast<int64_t>(a.x0) * 3;
      return 1;
    }
    GetRowBGR(srcHeader_, srcBits_, a.x0, a.y0 + r, a.nx, buffer);
    *data = buffer;
    return 1;
  }
  int WriteRow(const ResampleWindow& b, int row, const BYTE* bytes) override {
    PutRowBGR(bytes, b.x0, b.y0 + row, b.nx, dstHeader_, dstBits_);
    return 1;
  }

 private:
  const BITMAPINFOHEADER* srcHeader_;
  const BYTE* srcBits_;
  const BITMAPINFOHEADER* dstHeader_;
  BYTE* dstBits_;
};

}  // namespace

// Lays the caller's options over the defaults, prepares private copies of the two filters and runs
// the whole source onto the whole destination. The port's codes are passed back, so
// Frame::Filtered can tell a cancelled read from a refusal.
int pixgeometry::RunZoomFilter(const ZoomFilterOptions* options, int srcWidth, int srcHeight,
                               int dstWidth, int dstHeight, RowPort* port) {
  FilterRequest request;
  const char* xName = "triangle";
  const char* yName = nullptr;
  const char* xWindow = nullptr;
  const char* yWindow = nullptr;
  // Negative means not given, so an explicit 0 still counts as a setting.
  double xSupport = -1.0, ySupport = -1.0, xBlur = -1.0, yBlur = -1.0;
  ResampleOptions resample{1, RESAMPLE_UNDEFINED, 1};
  if (options != nullptr) {
    request.square = options->square != 0;
    request.integerScale = options->integerScale != 0;
    if (options->xFilter != nullptr) xName = options->xFilter;
    if (options->yFilter != nullptr) yName = options->yFilter;
    if (options->supportsGiven) {
      if (options->xSupport >= 0.0) xSupport = options->xSupport;
      if (options->ySupport >= 0.0) ySupport = options->ySupport;
    }
    if (options->blursGiven) {
      if (options->xBlur >= 0.0) xBlur = options->xBlur;
      if (options->yBlur >= 0.0) yBlur = options->yBlur;
    }
    if (options->xWindow != nullptr) xWindow = options->xWindow;
    if (options->yWindow != nullptr) yWindow = options->yWindow;
    if (options->order == ZOOMFILTER_ORDER_XFIRST) resample.order = 1;
    if (options->order == ZOOMFILTER_ORDER_YFIRST) resample.order = 0;
    if (options->noCoerce) resample.coerce = 0;
    if (options->noTrim) resample.trim = 0;
  }
  if (yName == nullptr) yName = xName;

  // Unknown names are refused.
  const DspFilter* xEntry = FindDspFilter(xName);
  const DspFilter* yEntry = FindDspFilter(yName);
  if (xEntry == nullptr || yEntry == nullptr) return 0;
  CallFilter x, y;
  // Copied so that the overrides below do not alter the shared table entry.
  x.copy = *xEntry;
  y.copy = *yEntry;

  if (xSupport >= 0.0) x.copy.support = xSupport;
  // The y axis inherits the x setting when it has none of its own; a setting for y alone leaves x
  // unchanged. Blur and window follow the same rule.
  if (xSupport >= 0.0 && ySupport < 0.0) ySupport = xSupport;
  if (ySupport >= 0.0) y.copy.support = ySupport;
  if (xBlur >= 0.0) x.copy.blur = xBlur;
  if (xBlur >= 0.0 && yBlur < 0.0) yBlur = xBlur;
  if (yBlur >= 0.0) y.copy.blur = yBlur;

  if (yWindow == nullptr) yWindow = xWindow;
  // Has to come after the support and blur overrides, because the windowed filter is built from
  // the adjusted copy. Filters marked windowme get a Blackman window when none is named.
  if (xWindow != nullptr || x.copy.windowme) {
    x.windowed = CreateWindowedDspFilter(&x.copy, xWindow != nullptr ? xWindow : "blackman");
    if (x.windowed == nullptr) return 0;
  }
  if (yWindow != nullptr || y.copy.windowme) {
    y.windowed = CreateWindowedDspFilter(&y.copy, yWindow != nullptr ? yWindow : "blackman");
    if (y.windowed == nullptr) return 0;
  }

  const ResampleWindow a{0, 0, srcWidth - 1, srcHeight - 1, 0, 0};
  const ResampleWindow b{0, 0, dstWidth - 1, dstHeight - 1, 0, 0};
  return ResampleToWindow(a, b, request, x.Use(), y.Use(), port, &resample);
}

namespace {

// Folds negative codes into 0, so the image exports return only 1 or 0.
int ZoomImage(const ZoomFilterOptions* options, const BITMAPINFOHEADER* srcHeader,
              const BYTE* srcBits, const BITMAPINFOHEADER* dstHeader, BYTE* dstBits) {
  ImagePort port(srcHeader, srcBits, dstHeader, dstBits);
  const int r = RunZoomFilter(options, srcHeader->biWidth, srcHeader->biHeight, dstHeader->biWidth,
                              dstHeader->biHeight, &port);
  return r > 0 ? 1 : 0;
}

}  // namespace

int DIB_ZoomFilter(HWND hwnd, int mode, const BITMAPINFOHEADER* srcHeader, const BYTE* srcBits,
                   const BITMAPINFOHEADER* dstHeader, BYTE* dstBits) {
  if (!CheckImages(srcHeader, srcBits, dstHeader, dstBits)) return 0;
  ZoomFilterOptions options{};
  if (mode == ZOOMFILTER_MODE_TRIANGLE) {
    options.xFilter = "triangle";
  } else {
    // Every other mode value lands here. Setting x is enough, as RunZoomFilter lets y follow it.
    options.xFilter = "mitchell";
    options.xWindow = "blackman";
  }
  return ZoomImage(&options, srcHeader, srcBits, dstHeader, dstBits);
}

int DIB_ZoomFilterEx(HWND hwnd, const ZoomFilterOptions* options, const BITMAPINFOHEADER* srcHeader,
                     const BYTE* srcBits, const BITMAPINFOHEADER* dstHeader, BYTE* dstBits) {
  // Checked before ZoomImage reads the header sizes. Null options are accepted and give the
  // triangle filter on both axes.
  if (!CheckImages(srcHeader, srcBits, dstHeader, dstBits)) return 0;
  return ZoomImage(options, srcHeader, srcBits, dstHeader, dstBits);
}

int kqImgGetZoomFilterParam(ZoomFilterParam* param) {
  if (param == nullptr) return 0;
  std::memset(param, 0, sizeof(*param));
  std::strcpy(param->xFilter, "triangle");
  std::strcpy(param->yFilter, "triangle");
  // Negative values match RunZoomFilter's own starting values, which leave a filter's built-in
  // support and blur in place.
  param->xSupport = -1.0;
  param->ySupport = -1.0;
  param->xBlur = -1.0;
  param->yBlur = -1.0;
  std::strcpy(param->xWindow, "blackman");
  std::strcpy(param->yWindow, "blackman");
  return 1;
}
