// Zoom while reading: DIB_ZoomRead and DIB_ZoomReadDC zoom a picture that a row source
// delivers row by row, into a 24-bit image or onto a device context one row at a time.
//
// One call runs: register the progress message -> open -> info -> output size -> output ->
// opening message -> rows -> close -> free -> closing message; an early failure jumps to
// close. Four row algorithms serve the modes: box averaging (ZOOMREAD_FAST), the filtered
// resampler (ZOOMREAD_FILTERED), bilinear and nearest-neighbour resampling.

#include <algorithm>
#include <cstring>
#include <mutex>
#include <string>

#include "ditherkit.h"
#include "geometry_internal.h"
#include "pixcore.h"
#include "pixops.h"
#include "uikit.h"

using namespace pixgeometry;

namespace {

enum class Path { kNearest, kBilinear, kFast, kFiltered };

// One call of zoom while reading: the row source, the output (an image, or one-row images
// drawn onto a device) and the progress messages.
class Frame {
 public:
  Frame(HWND hwnd, HDC hdc, const ZoomReadRequest* request, ZoomReadProc proc, ReadProcSource* user,
        BITMAPINFOHEADER** headerIO, BYTE** bitsIO)
      : hwnd_(hwnd),
        hdc_(hdc),
        request_(request),
        proc_(proc),
        user_(user),
        headerIO_(headerIO),
        bitsIO_(bitsIO) {}
  Frame(const Frame&) = delete;
  Frame& operator=(const Frame&) = delete;

  // Runs the whole call along one path; the result as the exports return it before the
  // last-error rule.
  int Run(Path path);

  // ---- used by the paths and the filtered port ----
  int Info(int* width, int* height, int* bitCount);
  // Reads source row `row` (from the top) into `buffer` (one 24-bit row of the source width,
  // zero-filled first).
  int ReadRow(int row, BYTE* buffer);
  // Where output row l (0 = top) is written, blue, green, red from column 0.
  BYTE* RowTarget(int l);
  // Output row l is finished: drawn (device), then the progress message.
  int FinishRow(int l);

  int SourceWidth() const { return w_; }
  int SourceHeight() const { return h_; }
  int OutputWidth() const { return W_; }
  int OutputHeight() const { return H_; }
  int Range() const { return range_; }
  Progress& progress() { return progress_; }
  HWND hwnd() const { return hwnd_; }
  const ZoomReadRequest* request() const { return request_; }

 private:
  int Body(Path path);
  // Counts the output rows and sends the opening message; false when cancelled.
  bool OpenRows() {
    progress_.Count(H_, range_);
    return progress_.SendOpening(progress_.Total());
  }
  int MakeOutput();
  void End(bool success);
  int Nearest();
  int Bilinear();
  int Fast();
  int Filtered();

  HWND hwnd_;
  HDC hdc_;
  const ZoomReadRequest* request_;
  ZoomReadProc proc_;
  ReadProcSource* user_;
  BITMAPINFOHEADER** headerIO_;
  BYTE** bitsIO_;

  Progress progress_;
  int range_ = 50;
  int deviceBits_ = 24;
  int w_ = 0, h_ = 0, bitCount_ = 0;
  int W_ = 0, H_ = 0;

  // Output image (not drawn): the caller's or made here.
  BITMAPINFOHEADER* outHeader_ = nullptr;
  BYTE* outBits_ = nullptr;
  bool madeOutput_ = false;
  // Device rows: the 24-bit row, and for one-bit devices the 1-bit row and the dithering.
  BITMAPINFOHEADER* rowHeader_ = nullptr;
  BYTE* rowBits_ = nullptr;
  BITMAPINFOHEADER* monoHeader_ = nullptr;
  BYTE* monoBits_ = nullptr;
  FSDitherContext dither_{};
  bool dithering_ = false;
};

// pixgeometry and pixops import each other; pixops links pixgeometry (the downward edge).
// The upward call, fitting a size into a box, is resolved by name when first needed: in the
// process already loaded, else from the pixops library beside this one.
using ZoomSizeProc = decltype(&DIB_GetZoomSize);
ZoomSizeProc ZoomSize() {
  static ZoomSizeProc proc =
      reinterpret_cast<ZoomSizeProc>(PfFindSiblingProc("pixops", "DIB_GetZoomSize"));
  return proc;
}

// A new bottom-up image of width x height and `depth` bits, or false.
bool MakeImage(int width, int height, int depth, BITMAPINFOHEADER** header, BYTE** bits) {
  BITMAPINFOHEADER t{};
  t.biSize = 40;
  t.biWidth = width;
  t.biHeight = height;
  t.biPlanes = 1;
  t.biBitCount = static_cast<WORD>(depth);
  *header = nullptr;
  *bits = nullptr;
  if (!DIB_Alloc(&t, 0, header, bits) || *header == nullptr || *bits == nullptr) {
    DIB_Free(*header, *bits);
    *header = nullptr;
    *bits = nullptr;
    return false;
  }
  return true;
}

int Frame::Info(int* width, int* height, int* bitCount) {
  ReadProcRequest r;
  std::memset(&r, 0, sizeof(r));
  const int result = proc_(hwnd_, READPROC_INFO, user_, &r);
  if (result < 1) return result;
  *width = r.info.width;
  *height = r.info.height;
  *bitCount = r.info.bitCount;
  return result;
}

int Frame::ReadRow(int row, BYTE* buffer) {
  std::memset(buffer, 0, static_cast<size_t>(pixview::RowBytes(24, w_)));
  ReadProcRequest r;
  std::memset(&r, 0, sizeof(r));
  r.read.row = row;
  r.read.buffer = buffer;
  const int result = proc_(nullptr, READPROC_READROW, user_, &r);
  return result < 1 ? result : 1;
}

BYTE* Frame::RowTarget(int l) {
  if (hdc_ != nullptr) return rowBits_;
  return outBits_ + (static_cast<int64_t>(H_) - 1 - l) * pixview::RowBytes(24, W_);
}

int Frame::FinishRow(int l) {
  if (hdc_ != nullptr) {
    const BITMAPINFOHEADER* header = rowHeader_;
    const BYTE* bits = rowBits_;
    if (deviceBits_ == 1) {
      FSDitherLine line{l, rowBits_, monoBits_};
      const int dithered = DIB_FSDitherProc(hwnd_, FSDITHERPROC_LINE, &dither_, &line);
      if (dithered < 1) return dithered;
      header = monoHeader_;
      bits = monoBits_;
    }
    // Device rows beyond the coordinate range cannot be drawn.
    const int64_t y = static_cast<int64_t>(request_->y) + l;
    if (y > 0x7FFFFFFF) return DIBERR_RESOURCE;
    if (SetDIBitsToDevice(hdc_, request_->x, static_cast<int>(y), static_cast<DWORD>(W_), 1, 0, 0,
                          0, 1, bits, reinterpret_cast<const BITMAPINFO*>(header),
                          DIB_RGB_COLORS) < 1) {
      return DIBERR_RESOURCE;
    }
  }
  return progress_.Row() ? 1 : DIBERR_CANCELLED;
}

int Frame::MakeOutput() {
  if (hdc_ == nullptr) {
    if (*headerIO_ != nullptr) {
      // The caller's image (checked for depth and size before the call started).
      outHeader_ = *headerIO_;
      outBits_ = *bitsIO_;
      return 1;
    }
    if (!MakeImage(W_, H_, 24, &outHeader_, &outBits_)) return DIBERR_RESOURCE;
    madeOutput_ = true;
    return 1;
  }
  if (!MakeImage(W_, 1, 24, &rowHeader_, &rowBits_)) return DIBERR_RESOURCE;
  if (deviceBits_ == 1) {
    if (!MakeImage(W_, 1, 1, &monoHeader_, &monoBits_)) return DIBERR_RESOURCE;
    dither_.srcHeader = rowHeader_;
    dither_.dstHeader = monoHeader_;
    dither_.state = nullptr;
    dithering_ = true;
    const int begun = DIB_FSDitherProc(hwnd_, FSDITHERPROC_BEGIN, &dither_, nullptr);
    if (begun < 1) return begun;
  }
  return 1;
}

int Frame::Body(Path path) {
  if (!progress_.Register(hwnd_)) return DIBERR_RESOURCE;
  range_ = ProgressRange();
  if (hdc_ != nullptr) deviceBits_ = GetDeviceCaps(hdc_, BITSPIXEL);

  const int opened = proc_(hwnd_, READPROC_OPEN, user_, nullptr);
  if (opened < 1) return opened;
  const int info = Info(&w_, &h_, &bitCount_);
  if (info < 1) return info;
  // A source without rows or columns cannot be zoomed; the bit count is the result of a
  // successful call, so a source must report a positive one.
  if (w_ <= 0 || h_ <= 0 || bitCount_ <= 0) return 0;

  // The output size.
  if ((request_->flags & ZOOMREAD_EXACTSIZE) != 0 || (hdc_ == nullptr && *headerIO_ != nullptr)) {
    W_ = request_->width;
    H_ = request_->height;
    if (W_ <= 0 || H_ <= 0) return 0;
  } else {
    const SIZE box{request_->width, request_->height};
    SIZE size{w_, h_};
    // Without the operations library no size can be fitted: the same result as a failed fit.
    const ZoomSizeProc fit = ZoomSize();
    if (fit == nullptr || fit(&box, request_->flags, &size) == 0) return 0;
    W_ = size.cx;
    H_ = size.cy;
  }

  if (path == Path::kFast) {
    // Box averaging only reduces: an enlargement in either direction falls back to bilinear.
    if (static_cast<double>(w_) / W_ < 1.0 || static_cast<double>(h_) / H_ < 1.0) {
      return DIBERR_FALLBACK;
    }
  }
  if (path == Path::kFiltered) {
    // The resampler's weight tables hold 16-bit indices.
    if (w_ > ZOOMFILTER_MAXSIDE || h_ > ZOOMFILTER_MAXSIDE || W_ > ZOOMFILTER_MAXSIDE ||
        H_ > ZOOMFILTER_MAXSIDE) {
      return 0;
    }
  }

  const int made = MakeOutput();
  if (made < 1) return made;

  int result;
  switch (path) {
    case Path::kNearest:
      result = Nearest();
      break;
    case Path::kBilinear:
      result = Bilinear();
      break;
    case Path::kFast:
      result = Fast();
      break;
    default:
      result = Filtered();
      break;
  }
  if (result < 1) return result;
  if (request_->sizeOut != nullptr) {
    request_->sizeOut[0] = w_;
    request_->sizeOut[1] = h_;
  }
  return bitCount_;
}

void Frame::End(bool success) {
  proc_(hwnd_, READPROC_CLOSE, user_, nullptr);
  if (dithering_) DIB_FSDitherProc(hwnd_, FSDITHERPROC_END, &dither_, nullptr);
  DIB_Free(rowHeader_, rowBits_);
  DIB_Free(monoHeader_, monoBits_);
  rowHeader_ = monoHeader_ = nullptr;
  rowBits_ = monoBits_ = nullptr;
  if (madeOutput_) {
    if (success) {
      *headerIO_ = outHeader_;
      *bitsIO_ = outBits_;
    } else {
      DIB_Free(outHeader_, outBits_);
    }
  }
  outHeader_ = nullptr;
  outBits_ = nullptr;
  progress_.Close();
}

int Frame::Run(Path path) {
  const int result = Body(path);
  End(result > 0);
  return result;
}

// Nearest neighbour: one source row, read only when the mapped row changes.
int Frame::Nearest() {
  Block<BYTE> buffer;
  Block<int> columns;
  if (!AllocArray(hwnd_, pixview::RowBytes(24, w_), &buffer.p) ||
      !AllocArray(hwnd_, W_, &columns.p)) {
    return DIBERR_RESOURCE;
  }
  const double rx = static_cast<double>(w_) / W_;
  const double ry = static_cast<double>(h_) / H_;
  for (int x = 0; x < W_; ++x) columns.p[x] = 3 * NearestIndex(x, rx, w_);
  if (!OpenRows()) return DIBERR_CANCELLED;
  int last = -1;
  for (int l = 0; l < H_; ++l) {
    const int sy = NearestIndex(l, ry, h_);
    if (sy != last) {
      const int read = ReadRow(sy, buffer.p);
      if (read < 1) return read;
      last = sy;
    }
    BYTE* out = RowTarget(l);
    for (int x = 0; x < W_; ++x, out += 3) {
      const BYTE* p = buffer.p + columns.p[x];
      out[0] = p[0];
      out[1] = p[1];
      out[2] = p[2];
    }
    const int finished = FinishRow(l);
    if (finished < 1) return finished;
  }
  return 1;
}

// Bilinear: two row buffers, row y in buffer y mod 2.
int Frame::Bilinear() {
  struct Tap {
    int x0, x1;
    double fx;
  };
  const int64_t stride = pixview::RowBytes(24, w_);
  Block<BYTE> buffers;
  Block<Tap> taps;
  if (!AllocArray(hwnd_, stride * 2, &buffers.p) || !AllocArray(hwnd_, W_, &taps.p)) {
    return DIBERR_RESOURCE;
  }
  for (int x = 0; x < W_; ++x) {
    Tap& t = taps.p[x];
    t.x0 = SourcePosition(static_cast<double>(x) * w_ / W_, w_, &t.fx);
    t.x1 = t.x0 + 1 < w_ ? t.x0 + 1 : t.x0;
  }
  int tags[2] = {-1, -1};
  if (!OpenRows()) return DIBERR_CANCELLED;
  for (int l = 0; l < H_; ++l) {
    double fy = 0.0;
    const int y0 = SourcePosition(static_cast<double>(l) * h_ / H_, h_, &fy);
    const int y1 = y0 + 1 < h_ ? y0 + 1 : y0;
    for (int y : {y0, y1}) {
      if (tags[y % 2] != y) {
        const int read = ReadRow(y, buffers.p + stride * (y % 2));
        if (read < 1) return read;
        tags[y % 2] = y;
      }
    }
    const BYTE* top = buffers.p + stride * (y0 % 2);
    const BYTE* bottom = buffers.p + stride * (y1 % 2);
    BYTE* out = RowTarget(l);
    for (int x = 0; x < W_; ++x, out += 3) {
      const Tap& tap = taps.p[x];
      const BYTE* p00 = top + static_cast<int64_t>(tap.x0) * 3;
      const BYTE* p10 = top + static_cast<int64_t>(tap.x1) * 3;
      const BYTE* p01 = bottom + static_cast<int64_t>(tap.x0) * 3;
      const BYTE* p11 = bottom + static_cast<int64_t>(tap.x1) * 3;
      for (int c = 0; c < 3; ++c) {
        const double upper = p00[c] * (1.0 - tap.fx) + p10[c] * tap.fx;
        const double lower = p01[c] * (1.0 - tap.fx) + p11[c] * tap.fx;
        // A weighted sum of equal samples can land a hair below the integer in double
        // precision; the small bias keeps a flat area at its own value.
        const double v = upper * (1.0 - fy) + lower * fy + 1e-7;
        out[c] = v < 0.0 ? 0 : (v > 255.0 ? 255 : static_cast<BYTE>(static_cast<int>(v)));
      }
    }
    const int finished = FinishRow(l);
    if (finished < 1) return finished;
  }
  return 1;
}

// Box averaging: a ring of `by` row buffers, row y in buffer y mod by; rows and columns
// outside the picture are clamped to its edge, so edge rows and columns count again.
int Frame::Fast() {
  const double rx = static_cast<double>(w_) / W_;
  const double ry = static_cast<double>(h_) / H_;
  const int bx = std::max(2, static_cast<int>(rx + 0.5));
  const int by = std::max(2, static_cast<int>(ry + 0.5));
  const int hx = bx / 2, hy = by / 2;
  const uint64_t area = static_cast<uint64_t>(bx) * static_cast<uint64_t>(by);
  const int64_t stride = pixview::RowBytes(24, w_);
  Block<BYTE> ring;
  Block<int> tags, columns, rows;
  if (!AllocArray(hwnd_, stride * by, &ring.p) || !AllocArray(hwnd_, by, &tags.p) ||
      !AllocArray(hwnd_, static_cast<int64_t>(W_) * bx, &columns.p) ||
      !AllocArray(hwnd_, by, &rows.p)) {
    return DIBERR_RESOURCE;
  }
  std::fill(tags.p, tags.p + by, -1);
  // The byte offsets of every output column's block columns.
  for (int x = 0; x < W_; ++x) {
    const int cx = NearestIndex(x, rx, w_);
    for (int j = 0; j < bx; ++j) {
      const int64_t c = std::clamp<int64_t>(static_cast<int64_t>(cx) - hx + j, 0, w_ - 1);
      columns.p[static_cast<int64_t>(x) * bx + j] = static_cast<int>(c * 3);
    }
  }
  if (!OpenRows()) return DIBERR_CANCELLED;
  for (int l = 0; l < H_; ++l) {
    const int cy = NearestIndex(l, ry, h_);
    for (int k = 0; k < by; ++k) {
      const int r =
          static_cast<int>(std::clamp<int64_t>(static_cast<int64_t>(cy) - hy + k, 0, h_ - 1));
      rows.p[k] = r;
      if (tags.p[r % by] != r) {
        const int read = ReadRow(r, ring.p + stride * (r % by));
        if (read < 1) return read;
        tags.p[r % by] = r;
      }
    }
    BYTE* out = RowTarget(l);
    for (int x = 0; x < W_; ++x, out += 3) {
      const int* cols = columns.p + static_cast<int64_t>(x) * bx;
      uint64_t s0 = 0, s1 = 0, s2 = 0;
      for (int k = 0; k < by; ++k) {
        const BYTE* row = ring.p + stride * (rows.p[k] % by);
        for (int j = 0; j < bx; ++j) {
          const BYTE* p = row + cols[j];
          s0 += p[0];
          s1 += p[1];
          s2 += p[2];
        }
      }
      out[0] = static_cast<BYTE>(s0 / area);
      out[1] = static_cast<BYTE>(s1 / area);
      out[2] = static_cast<BYTE>(s2 / area);
    }
    const int finished = FinishRow(l);
    if (finished < 1) return finished;
  }
  return 1;
}

// The filtered resampler's passes on rows from the row source.
class ReaderPort : public RowPort {
 public:
  explicit ReaderPort(Frame* frame) : frame_(frame) {}
  ~ReaderPort() override { kqFree(row_); }

  int SourceSize(int* width, int* height) override {
    const int result = SameInfo();
    if (result < 1) return result;
    *width = frame_->SourceWidth();
    *height = frame_->SourceHeight();
    return 1;
  }
  void DestinationSize(int* width, int* height) override {
    *width = frame_->OutputWidth();
    *height = frame_->OutputHeight();
  }
  int Begin(const ResampleWindow& a, const ResampleWindow& b) override {
    const int result = SameInfo();
    if (result < 1) return result;
    kqFree(row_);
    row_ = nullptr;
    if (!AllocArray(frame_->hwnd(), pixview::RowBytes(24, frame_->SourceWidth()), &row_)) {
      return DIBERR_RESOURCE;
    }
    frame_->progress().Count(b.ny, frame_->Range());
    return 1;
  }
  int ReadRow(const ResampleWindow& a, int r, BYTE* buffer, const BYTE** data) override {
    const int read = frame_->ReadRow(a.y0 + r, row_);
    if (read < 1) return read;
    *data = row_ + static_cast<int64_t>(a.x0) * 3;
    return 1;
  }
  int WriteRow(const ResampleWindow& b, int row, const BYTE* bytes) override {
    const int l = b.y0 + row;
    std::memcpy(frame_->RowTarget(l) + static_cast<int64_t>(b.x0) * 3, bytes,
                static_cast<size_t>(b.nx) * 3);
    return frame_->FinishRow(l);
  }

 private:
  // Asks READPROC_INFO again; a source that now reports another size is refused (its rows
  // would not fit the buffers made for the first answer).
  int SameInfo() {
    int w = 0, h = 0, bits = 0;
    const int result = frame_->Info(&w, &h, &bits);
    if (result < 1) return result;
    if (w != frame_->SourceWidth() || h != frame_->SourceHeight()) return 0;
    return 1;
  }

  Frame* frame_;
  BYTE* row_ = nullptr;
};

int Frame::Filtered() {
  // The opening message carries the unadjusted range; the pass counts the rows again.
  if (!progress_.SendOpening(range_)) return DIBERR_CANCELLED;
  ReaderPort port(this);
  return RunZoomFilter(request_->filterOptions, w_, h_, W_, H_, &port);
}

// The dispatch shared by the two exports; the result before the last-error rule.
int Dispatch(HWND hwnd, HDC hdc, ZoomReadRequest* request, ZoomReadProc proc, ReadProcSource* user,
             BITMAPINFOHEADER** headerIO, BYTE** bitsIO) {
  if (request->mode == ZOOMREAD_FAST) {
    int result;
    {
      Frame frame(hwnd, hdc, request, proc, user, headerIO, bitsIO);
      result = frame.Run(Path::kFast);
    }
    if (result != DIBERR_FALLBACK) return result;
    ZoomReadRequest copy = *request;
    copy.mode = 0;
    copy.smooth = ZOOMREAD_SMOOTH;
    Frame frame(hwnd, hdc, &copy, proc, user, headerIO, bitsIO);
    return frame.Run(Path::kBilinear);
  }
  if (request->mode == ZOOMREAD_FILTERED) {
    request->filterOptions = nullptr;
    ZoomFilterOptions options{};
    options.xFilter = "triangle";
    options.yFilter = "triangle";
    if (request->smooth != ZOOMREAD_SMOOTH) {
      options.xFilter = "mitchell";
      options.yFilter = "mitchell";
      options.xWindow = "blackman";
      options.yWindow = "blackman";
    }
    request->filterOptions = &options;
    int result;
    {
      Frame frame(hwnd, hdc, request, proc, user, headerIO, bitsIO);
      result = frame.Run(Path::kFiltered);
    }
    request->filterOptions = nullptr;
    return result;
  }
  Frame frame(hwnd, hdc, request, proc, user, headerIO, bitsIO);
  return frame.Run(request->smooth == ZOOMREAD_SMOOTH ? Path::kBilinear : Path::kNearest);
}

// The last-error rule of both exports.
int Finish(int result) {
  if (result > 0) return result;
  DIB_SetLastError(result);
  return result == DIBERR_CANCELLED ? 0 : result;
}

}  // namespace

int DIB_ZoomRead(HWND hwnd, ZoomReadRequest* request, ZoomReadProc readProc,
                 ReadProcSource* userData, BITMAPINFOHEADER** header, BYTE** bits) {
  if (request == nullptr || readProc == nullptr || header == nullptr || bits == nullptr) {
    return Finish(0);
  }
  // The caller gives both parts of an image or neither; a given image is written in place
  // and must be a 24-bit bottom-up image of the output size.
  if ((*header == nullptr) != (*bits == nullptr)) return Finish(0);
  if (*header != nullptr) {
    const BITMAPINFOHEADER* h = *header;
    if (h->biBitCount != 24 || h->biWidth != request->width || h->biHeight != request->height ||
        h->biWidth <= 0 || h->biHeight <= 0) {
      return Finish(0);
    }
  }
  return Finish(Dispatch(hwnd, nullptr, request, readProc, userData, header, bits));
}

int DIB_ZoomReadDC(HWND hwnd, HDC hdc, ZoomReadRequest* request, ZoomReadProc readProc,
                   ReadProcSource* userData) {
  if (request == nullptr || readProc == nullptr || hdc == nullptr) return Finish(0);
  BITMAPINFOHEADER* noHeader = nullptr;
  BYTE* noBits = nullptr;
  return Finish(Dispatch(hwnd, hdc, request, readProc, userData, &noHeader, &noBits));
}
