// Ellipse outlines (midpoint algorithm in exact 128-bit arithmetic) and the span flood fill.
#include "pixdraw.h"

#include <cstdint>
#include <cstring>
#include <vector>

#include "pixutil.h"
#include "pixview.h"

namespace {

constexpr BYTE kBlack[4] = {};

// An image opened for drawing: its row table (row 0 at the top) and the drawing colour.
class Canvas {
 public:
  ~Canvas() { DIB_FreeMatrixRow(rows_); }

  // False when the image is refused or the row table cannot be had.
  bool Open(const BITMAPINFOHEADER* header, BYTE* bits) {
    if (!view_.Open(header, bits) || bits == nullptr) return false;
    if (view_.depth != 1 && view_.depth != 4 && view_.depth != 8 && view_.depth != 24) return false;
    if (view_.depth <= 8) {
      const DWORD used = header->biClrUsed;
      entries_ = used != 0 && used <= DWORD(view_.Entries()) ? int(used) : view_.Entries();
    }
    rows_ = reinterpret_cast<BYTE**>(DIB_MatrixRow(view_.height));
    if (rows_ == nullptr) return false;
    DIB_SetRowPtr(view_.width, view_.height, view_.depth, bits, rows_);
    return true;
  }

  // Chooses the drawing colour; false when a palette image has no entry of it.
  bool SetColour(DWORD colour) {
    ink_[0] = BYTE(colour);
    ink_[1] = BYTE(colour >> 8);
    ink_[2] = BYTE(colour >> 16);
    if (view_.depth == 24) return true;
    for (index_ = 0; index_ < entries_; ++index_)
      if (std::memcmp(view_.table + 4 * index_, ink_, 3) == 0) return true;
    return false;
  }

  int Width() const { return view_.width; }
  int Depth() const { return view_.depth; }
  BYTE* const* Rows() const { return rows_; }
  int Height() const { return view_.height; }
  const BYTE* Ink() const { return ink_; }

  // Blue, green, red of pixel (x, y); a palette index past the table reads black.
  const BYTE* Colour(int x, int y) const {
    if (view_.depth == 24) return rows_[y] + 3 * int64_t(x);
    const int i = view_.Index(rows_[y], x);
    return i < entries_ ? view_.table + 4 * i : kBlack;
  }

  void Paint(int x, int y) {
    if (view_.depth == 24)
      std::memcpy(rows_[y] + 3 * int64_t(x), ink_, 3);
    else
      pixview::PutIndex(rows_[y], x, view_.depth, index_);
  }

  // Paints (x, y) when it lies inside the image.
  void Plot(int64_t x, int64_t y) {
    if (x >= 0 && y >= 0 && x < view_.width && y < view_.height) Paint(int(x), int(y));
  }

 private:
  pixview::View view_;
  BYTE** rows_ = nullptr;
  int entries_ = 0;
  int index_ = 0;
  BYTE ink_[3] = {};
};

bool Same(const BYTE* a, const BYTE* b) { return a[0] == b[0] && a[1] == b[1] && a[2] == b[2]; }

}  // namespace

PF_EXTERN_C PF_API int DIB_Ellipse(HWND, const BITMAPINFOHEADER* header, BYTE* bits, int cx, int cy,
                                   int a, int b, DWORD colour) {
  Canvas c;
  if (a == 0 || b == 0 || !c.Open(header, bits) || !c.SetColour(colour)) return 0;
  using i128 = __int128;
  const i128 a2 = i128(a) * a, b2 = i128(b) * b;
  int64_t x = 0, y = b;
  const auto plot4 = [&] {
    c.Plot(cx + x, cy + y);
    c.Plot(cx - x, cy + y);
    c.Plot(cx + x, cy - y);
    c.Plot(cx - x, cy - y);
  };
  plot4();
  // Region 1, while the slope is above -1: b2 (x + 1) < a2 (y - 1/2), doubled to stay whole.
  i128 p = b2 - a2 * b + a2 / 4;
  while (2 * b2 * (x + 1) < a2 * (2 * y - 1)) {
    if (p < 0) {
      p += b2 * (2 * x + 3);
    } else {
      p += b2 * (2 * x + 3) + a2 * (2 - 2 * y);
      --y;
    }
    ++x;
    plot4();
  }
  // Region 2, with four times the decision value: b2 (2x + 1)^2 + 4 a2 (y - 1)^2 - 4 a2 b2.
  i128 q = b2 * (2 * x + 1) * (2 * x + 1) + 4 * a2 * (y - 1) * (y - 1) - 4 * a2 * b2;
  while (y > 0) {
    if (q < 0) {
      q += 4 * (b2 * (2 * x + 2) + a2 * (3 - 2 * y));
      ++x;
    } else {
      q += 4 * a2 * (3 - 2 * y);
    }
    --y;
    plot4();
  }
  return 1;
}

namespace {

// The span fill from (x, y) over the pixels for which inside(x, y) holds (the target colour).
template <typename Inside>
void Fill(Canvas& c, int x, int y, Inside inside) {
  const int w = c.Width(), h = c.Height();
  // Pending seeds: the first pixel of each run of the target colour met above or below a
  // painted span.
  std::vector<std::pair<int, int>> work{{x, y}};
  while (!work.empty()) {
    const auto [sx, sy] = work.back();
    work.pop_back();
    if (!inside(sx, sy)) continue;
    int left = sx, right = sx;
    while (left > 0 && inside(left - 1, sy)) --left;
    while (right + 1 < w && inside(right + 1, sy)) ++right;
    for (int i = left; i <= right; ++i) c.Paint(i, sy);
    for (int ny : {sy - 1, sy + 1}) {
      if (ny < 0 || ny >= h) continue;
      bool inRun = false;
      for (int i = left; i <= right; ++i) {
        const bool in = inside(i, ny);
        if (in && !inRun) work.emplace_back(i, ny);
        inRun = in;
      }
    }
  }
}

}  // namespace

PF_EXTERN_C PF_API int DIB_FloodFill(HWND, const BITMAPINFOHEADER* header, BYTE* bits, int x, int y,
                                     DWORD colour) try {
  Canvas c;
  if (!c.Open(header, bits) || !c.SetColour(colour)) return 0;
  if (x < 0 || y < 0 || x >= c.Width() || y >= c.Height()) return 1;
  BYTE t[3];
  std::memcpy(t, c.Colour(x, y), 3);
  if (Same(t, c.Ink())) return 1;
  if (c.Depth() == 24) {
    BYTE* const* rows = c.Rows();
    Fill(c, x, y, [rows, t](int px, int py) {
      const BYTE* p = rows[py] + 3 * int64_t(px);
      return p[0] == t[0] && p[1] == t[1] && p[2] == t[2];
    });
  } else {
    Fill(c, x, y, [&c, &t](int px, int py) { return Same(c.Colour(px, py), t); });
  }
  return 1;
}
PF_BOUNDARY(0)
