// Shared pieces of the geometry library: image checks, row tables, the progress protocol, and
// the resampler's windows, weight tables and passes.
#pragma once

#include <windows.h>

#include <cstdint>
#include <initializer_list>

#include "pixgeometry.h"
#include "pixview.h"
#include "uikit.h"

namespace pixgeometry {

// The colour table of a palette image: 40 bytes past the header, whatever biSize says.
inline const BYTE* PaletteOf(const BITMAPINFOHEADER* header) {
  return reinterpret_cast<const BYTE*>(header) + 40;
}

// A zero-filled kqAlloc block of `count` elements of T, its size computed in 64 bits;
// false (and null) when the size does not fit the allocator or memory runs out.
template <typename T>
bool AllocArray(HWND owner, int64_t count, T** out) {
  *out = nullptr;
  const int64_t bytes = count * static_cast<int64_t>(sizeof(T));
  if (count <= 0 || bytes > 0x7FFFFFFF) return false;
  return kqAlloc(owner, static_cast<int>(bytes), out) != 0;
}

// A kqAlloc block (filled by AllocArray through &p) freed on every exit.
template <typename T>
struct Block {
  T* p = nullptr;
  Block() = default;
  Block(const Block&) = delete;
  Block& operator=(const Block&) = delete;
  ~Block() { kqFree(p); }
};

// Header present, one of the given depths, positive width and height (bottom-up only).
bool HeaderOk(const BITMAPINFOHEADER* header, std::initializer_list<int> depths);

// A top-first row-pointer table over an image's bits, freed when it goes out of scope.
class RowTable {
 public:
  RowTable() = default;
  ~RowTable();
  RowTable(const RowTable&) = delete;
  RowTable& operator=(const RowTable&) = delete;
  // false when the table cannot be allocated.
  bool Make(const BITMAPINFOHEADER* header, const BYTE* bits);
  BYTE* operator[](int row) const { return rows_[row]; }

 private:
  BYTE** rows_ = nullptr;
};

// The images the zoom kernels accept: a 1-, 4-, 8- or 24-bit source and a 24-bit
// destination, both with bits.
bool KernelArgsOk(const BITMAPINFOHEADER* srcHeader, const BYTE* srcBits,
                  const BITMAPINFOHEADER* dstHeader, const BYTE* dstBits);

// Nearest source index of destination index i (corners aligned; the rounded index when it
// is inside the source, else the truncated one).
inline int NearestIndex(int i, double ratio, int srcLength) {
  const double s = i * ratio;
  int k = static_cast<int>(s + 0.5);
  if (k >= srcLength) k = static_cast<int>(s);
  if (k >= srcLength) k = srcLength - 1;
  return k;
}

// The source sample at or before position s (truncated) and, in *frac, the fraction past
// it; a position at or past the last sample takes the last one with fraction 0.
inline int SourcePosition(double s, int srcLength, double* frac) {
  int k = static_cast<int>(s);
  *frac = s - k;
  if (k >= srcLength) {
    k = srcLength - 1;
    *frac = 0.0;
  }
  return k;
}

// The process-wide progress range of the image libraries (DIB_GetProgressRange of the format
// router, which sits above this library and is reached as a sibling); the router's default
// when the router cannot be loaded.
SHORT ProgressRange();

// One call's IPD_Progress counters and messages.
class Progress {
 public:
  // Registers the message when a window is given; false when registration fails.
  bool Register(HWND hwnd);
  // Sets up the counters for `rows` destination rows and sends the opening message. false
  // when the window answered non-zero (no closing message follows then).
  bool Open(int rows);
  // Sets up the step and total for `rows` destination rows and the progress range `range`
  // (DIB_GetProgressRange, read once per call) without sending anything.
  void Count(int rows, int range);
  // Sends the opening message with `total` in the high word (no message without a window).
  // false when the window answered non-zero (no closing message follows then).
  bool SendOpening(int total);
  // The number of messages of the current count (T).
  int Total() const { return total_; }
  // After each finished destination row; false when the window asked to stop.
  bool Row();
  // The closing message, when it is still due; called on every exit after Open.
  void Close();
  ~Progress() { Close(); }

 private:
  LRESULT Send(int current);
  HWND hwnd_ = nullptr;
  UINT message_ = 0;
  int step_ = 1;
  int total_ = 0;
  int current_ = 0;
  int rowCounter_ = 0;
  bool opened_ = false;
};

// The start of a zoom kernel that works on row tables: registration, the checks of
// KernelArgsOk, both row tables. false with the last error set (DIBERR_RESOURCE when the
// progress message cannot be registered, else DIBERR_NONE).
bool KernelStart(Progress* progress, HWND hwnd, const BITMAPINFOHEADER* srcHeader,
                 const BYTE* srcBits, const BITMAPINFOHEADER* dstHeader, const BYTE* dstBits,
                 RowTable* src, RowTable* dst);

// The start of a two-pass zoom kernel (a horizontal pass into a work block, then a vertical
// one): registration, the checks of KernelArgsOk and the opening message for the destination's
// rows. false with the last error set (DIBERR_RESOURCE when the progress message cannot be
// registered, DIBERR_CANCELLED when the opening message is answered with a stop, else
// DIBERR_NONE).
bool TwoPassStart(Progress* progress, HWND hwnd, const BITMAPINFOHEADER* srcHeader,
                  const BYTE* srcBits, const BITMAPINFOHEADER* dstHeader, const BYTE* dstBits);

// ---- Resampler -------------------------------------------------------------------------

#define RESAMPLE_UNDEFINED (-239)

struct ResampleWindow {
  int x0, y0, x1, y1;
  int nx, ny;
};
void SetWindowEnd(ResampleWindow* w);
void SetWindowSize(ResampleWindow* w);
void IntersectWindow(const ResampleWindow* a, const ResampleWindow* b, ResampleWindow* out);

struct ResampleMapping {
  double sx, sy;
  double tx, ty;
  double ux, uy;
};

struct ResampleAxis {
  double scale;
  double support;
  int width;
};

struct ResampleOptions {
  int coerce;
  int order;  // 1 x first, 0 y first, or RESAMPLE_UNDEFINED
  int trim;
};

struct WeightTable {
  int16_t first;
  int16_t end;
  int16_t* weights;
};

// Where a resampling pass takes its source rows and leaves its output rows: an image in
// memory (DIB_ZoomFilter), or a row reader and an image or device (zoom while reading).
// Results below 1 from Begin, SourceSize, ReadRow and WriteRow end the pass with that value.
class RowPort {
 public:
  virtual ~RowPort() = default;
  // The size of the source picture that the source window is clipped against.
  virtual int SourceSize(int* width, int* height) = 0;
  // The size of the destination picture that the destination window is clipped against.
  virtual void DestinationSize(int* width, int* height) = 0;
  // Called once at the start of a pass with the final windows.
  virtual int Begin(const ResampleWindow& a, const ResampleWindow& b) { return 1; }
  // Source row a.y0 + r, a.nx pixels blue, green, red from column a.x0. `buffer` has room for
  // a.nx pixels; *data is set to the row's bytes (the buffer, or where the row already lies;
  // valid until the next call).
  virtual int ReadRow(const ResampleWindow& a, int r, BYTE* buffer, const BYTE** data) = 0;
  // Destination row b.y0 + row: b.nx pixels blue, green, red from column b.x0.
  virtual int WriteRow(const ResampleWindow& b, int row, const BYTE* bytes) = 0;
};

int MakeWeightTable(double centre, const DspFilter* filter, const ResampleAxis* axis, int n,
                    int trim, WeightTable* table);
// The passes: 1 done, -1 when a work block cannot be allocated, or the port's result.
int ResamplePoint(const ResampleWindow* a, const ResampleWindow* b, const ResampleMapping* m,
                  RowPort* port);
int ResampleXY(const ResampleWindow* a, const ResampleWindow* b, const ResampleMapping* m,
               const DspFilter* xFilter, const ResampleAxis* xAxis, const DspFilter* yFilter,
               const ResampleAxis* yAxis, RowPort* port, const ResampleOptions* options);
int ResampleYX(const ResampleWindow* a, const ResampleWindow* b, const ResampleMapping* m,
               const DspFilter* xFilter, const ResampleAxis* xAxis, const DspFilter* yFilter,
               const ResampleAxis* yAxis, RowPort* port, const ResampleOptions* options);

// The filtered resampler's set-up and pass for a source of srcWidth x srcHeight into a
// destination of dstWidth x dstHeight, with the options of DIB_ZoomFilterEx (null: the
// defaults). 1 done; 0 for refused options (unknown names), empty windows or a lack of
// memory for the windowed filters; otherwise the pass's result (-1, or the port's).
int RunZoomFilter(const ZoomFilterOptions* options, int srcWidth, int srcHeight, int dstWidth,
                  int dstHeight, RowPort* port);

// Pixels x .. x + count - 1 of a row (counted from the top) as blue, green, red bytes.
int GetRowBGR(const BITMAPINFOHEADER* header, const BYTE* bits, int x, int row, int count,
              BYTE* out);
// count x 3 bytes into a 24-bit row (counted from the top) from column x.
int PutRowBGR(const BYTE* bytes, int x, int row, int count, const BITMAPINFOHEADER* header,
              BYTE* bits);

// The table entry of that name (ensures the table exists).
const DspFilter* PointFilter();

}  // namespace pixgeometry
