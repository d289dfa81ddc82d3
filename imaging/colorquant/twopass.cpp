// The two-pass quantizer: a coarse histogram of the image, Heckbert's median cut over it,
// and a second pass that maps every pixel to the chosen palette through a lazily filled
// inverse colour map, with or without Floyd-Steinberg error diffusion. The custom quantizer
// runs the same second pass on a palette that the caller gives.
#include "quant_internal.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace colorquant {
namespace {

// Histogram cells: red >> 3 (32), green >> 2 (64), blue >> 3 (32).
constexpr int kCells = 32 * 64 * 32;
// Five bits of red, six of green and five of blue, each value within its range, give indices 0 to
// 65535. Pure red is cell 31, 0, 0 and index 31 << 11 = 63488.
inline int Cell(int c0, int c1, int c2) { return (c0 << 11) | (c1 << 5) | c2; }
inline int CellOf(int r, int g, int b) { return Cell(r >> 3, g >> 2, b >> 3); }

// Axis weights and cell widths in colour levels.
constexpr int kScale0 = 2, kScale1 = 3, kScale2 = 1;

// A block of histogram cells with inclusive bounds. volume is not a volume but the squared
// weighted diagonal, 0 for a single cell, and colorCount counts occupied cells, not pixels.
struct Box {
  int c0min, c0max, c1min, c1max, c2min, c2max;
  int32_t volume;
  int32_t colorCount;
};

// The histogram and palette of one call, with the second pass's tables.
class Quantizer {
 public:
  explicit Quantizer(int width)
      : hist_(kCells, 0),
        rangeBlock_(1408, 0),
        limitBlock_(511, 0),
        errors_(static_cast<size_t>(width + 2) * 3, 0) {
    // Range limit: 256 zeros, 0..255, 384 x 255, 384 zeros, 0..127; used from offset 256.
    BYTE* p = rangeBlock_.data();
    for (int i = 0; i < 256; ++i) p[256 + i] = static_cast<BYTE>(i);
    std::memset(p + 512, 255, 384);
    for (int i = 0; i < 128; ++i) p[1280 + i] = static_cast<BYTE>(i);
    // The offset makes negative indices valid: MapDither reaches -32 to 287, reading 0 below the
    // byte range and 255 above it.
    range_ = p + 256;
    // Error limit: identity below 16, half slope up to 47, then +-32.
    limit_ = limitBlock_.data() + 255;
    int out = 0;
    for (int in = 0; in < 16; ++in, ++out) limit_[in] = out, limit_[-in] = -out;
    // out grows when in reaches an even number: 20 gives 18, 46 gives 31, and 48 brings 32, which
    // the next loop holds.
    for (int in = 16; in < 48; ++in, out += (in & 1) ? 0 : 1) limit_[in] = out, limit_[-in] = -out;
    for (int in = 48; in <= 255; ++in) limit_[in] = out, limit_[-in] = -out;
    std::memset(cmap_, 0, sizeof cmap_);
    std::memset(used_, 0, sizeof used_);
  }

  void Count(const Mapping& m);
  int MedianCut(int desired);
  // Needs a count of at most 256. The table has four bytes per entry, blue first; the fourth is
  // ignored.
  void SetPalette(const BYTE* table, int count) {
    for (int i = 0; i < count; ++i) {
      cmap_[0][i] = table[4 * i + 2];
      cmap_[1][i] = table[4 * i + 1];
      cmap_[2][i] = table[4 * i + 0];
    }
    colors_ = count;
  }
  void Map(Mapping& m, bool dither);
  int Colors() const { return colors_; }
  const BYTE (*Palette() const)[256] { return cmap_; }
  int UsedCount() const {
    int n = 0;
    for (BYTE u : used_) n += u != 0;
    return n;
  }

 private:
  void UpdateBox(Box& b) const;
  void ComputeColor(const Box& b, int i);
  void FillInverse(int c0, int c1, int c2);
  // Zero marks a cell not worked out yet, so cells hold the palette index plus 1. The first pixel
  // of a region pays for the search, and later ones just read.
  inline int Lookup(int r, int g, int b) {
    int32_t* c = &hist_[static_cast<size_t>(CellOf(r, g, b))];
    if (*c == 0) FillInverse(r >> 3, g >> 2, b >> 3);
    return *c - 1;
  }
  template <int S, int D>
  void MapPlain(Mapping& m);
  template <int S, int D>
  void MapDither(Mapping& m);

  // Pixel counts during Count and MedianCut, then the inverse colour map during Map. Map clears
  // it, so the palette must be ready before.
  std::vector<int32_t> hist_;
  std::vector<BYTE> rangeBlock_;
  std::vector<int> limitBlock_;
  // Errors for the row below, in sixteenths, three per pixel, with a spare pixel at either end so
  // that the edges need no test.
  std::vector<int32_t> errors_;
  BYTE* range_ = nullptr;
  int* limit_ = nullptr;
  BYTE cmap_[3][256];
  int colors_ = 0;
  BYTE used_[256];
};

inline void SourceColor(const Mapping& m, const BYTE* p, int& r, int& g, int& b) {
  r = m.srcPalette[0][*p];
  g = m.srcPalette[1][*p];
  b = m.srcPalette[2][*p];
}

void Quantizer::Count(const Mapping& m) {
  std::fill(hist_.begin(), hist_.end(), 0);
  for (int y = 0; y < m.height; ++y) {
    const BYTE* p = m.srcRows[static_cast<size_t>(y)];
    // Any depth other than 24 is read as one-byte indices; 24-bit pixels are stored blue first.
    if (m.srcDepth == 24) {
      for (int x = 0; x < m.width; ++x, p += 3)
        ++hist_[static_cast<size_t>(CellOf(p[2], p[1], p[0]))];
    } else {
      for (int x = 0; x < m.width; ++x, ++p) {
        int r, g, b;
        SourceColor(m, p, r, g, b);
        ++hist_[static_cast<size_t>(CellOf(r, g, b))];
      }
    }
  }
}

// Shrinks a box to the non-empty cells it holds and measures it.
void Quantizer::UpdateBox(Box& bx) const {
  int c0min = bx.c0min, c0max = bx.c0max, c1min = bx.c1min, c1max = bx.c1max, c2min = bx.c2min,
      c2max = bx.c2max;
  auto any = [&](int a0, int a1, int b0, int b1, int d0, int d1) {
    for (int c0 = a0; c0 <= a1; ++c0)
      for (int c1 = b0; c1 <= b1; ++c1)
        for (int c2 = d0; c2 <= d1; ++c2)
          if (hist_[static_cast<size_t>(Cell(c0, c1, c2))] != 0) return true;
    return false;
  };
  // Each axis is trimmed within the bounds already found, and an axis one cell wide has nothing to
  // trim. If no cell is occupied, the bounds stay as they were.
  if (c0max > c0min) {
    for (int c = c0min; c <= c0max; ++c)
      if (any(c, c, c1min, c1max, c2min, c2max)) {
        c0min = c;
        break;
      }
    for (int c = c0max; c >= c0min; --c)
      if (any(c, c, c1min, c1max, c2min, c2max)) {
        c0max = c;
        break;
      }
  }
  if (c1max > c1min) {
    for (int c = c1min; c <= c1max; ++c)
      if (any(c0min, c0max, c, c, c2min, c2max)) {
        c1min = c;
        break;
      }
    for (int c = c1max; c >= c1min; --c)
      if (any(c0min, c0max, c, c, c2min, c2max)) {
        c1max = c;
        break;
      }
  }
  if (c2max > c2min) {
    for (int c = c2min; c <= c2max; ++c)
      if (any(c0min, c0max, c1min, c1max, c, c)) {
        c2min = c;
        break;
      }
    for (int c = c2max; c >= c2min; --c)
      if (any(c0min, c0max, c1min, c1max, c, c)) {
        c2max = c;
        break;
      }
  }
  bx.c0min = c0min;
  bx.c0max = c0max;
  bx.c1min = c1min;
  bx.c1max = c1max;
  bx.c2min = c2min;
  bx.c2max = c2max;
  // Cell steps become weighted colour levels. The full cube gives 496, 756 and 248, so the sum of
  // squares is 879056 and fits easily in 32 bits.
  const int32_t d0 = (c0max - c0min) * 8 * kScale0;
  const int32_t d1 = (c1max - c1min) * 4 * kScale1;
  const int32_t d2 = (c2max - c2min) * 8 * kScale2;
  bx.volume = d0 * d0 + d1 * d1 + d2 * d2;
  int32_t n = 0;
  for (int c0 = c0min; c0 <= c0max; ++c0)
    for (int c1 = c1min; c1 <= c1max; ++c1)
      for (int c2 = c2min; c2 <= c2max; ++c2)
        n += hist_[static_cast<size_t>(Cell(c0, c1, c2))] != 0;
  bx.colorCount = n;
}

// The palette colour is the mean of the cell centres weighted by pixels, rounded: three pixels at
// red 12 and one at 20 give (56 + 2) / 4 = 14.
void Quantizer::ComputeColor(const Box& bx, int i) {
  int64_t total = 0, t0 = 0, t1 = 0, t2 = 0;
  for (int c0 = bx.c0min; c0 <= bx.c0max; ++c0)
    for (int c1 = bx.c1min; c1 <= bx.c1max; ++c1)
      for (int c2 = bx.c2min; c2 <= bx.c2max; ++c2) {
        const int64_t n = hist_[static_cast<size_t>(Cell(c0, c1, c2))];
        if (n == 0) continue;
        total += n;
        t0 += n * (8 * c0 + 4);
        t1 += n * (4 * c1 + 2);
        t2 += n * (8 * c2 + 4);
      }
  if (total == 0) total = 1;  // never for a shrunk box of a non-empty image
  cmap_[0][i] = static_cast<BYTE>((t0 + total / 2) / total);
  cmap_[1][i] = static_cast<BYTE>((t1 + total / 2) / total);
  cmap_[2][i] = static_cast<BYTE>((t2 + total / 2) / total);
}

// Count must have run, and desired must be at least 1. The result is lower than desired when the
// image has fewer occupied cells.
int Quantizer::MedianCut(int desired) {
  std::vector<Box> boxes;
  boxes.reserve(static_cast<size_t>(desired));
  boxes.push_back(Box{0, 31, 0, 63, 0, 31, 0, 0});
  UpdateBox(boxes[0]);
  while (static_cast<int>(boxes.size()) < desired) {
    Box* pick = nullptr;
    // About the first half of the splits goes to the box with the most occupied cells, the rest to
    // the one with the longest diagonal: for 256 the switch comes at 129 boxes. A volume of 0
    // rules out single cells, and the earliest box wins a tie.
    if (2 * static_cast<int>(boxes.size()) <= desired) {
      int32_t best = 0;
      for (Box& b : boxes)
        if (b.colorCount > best && b.volume > 0) {
          best = b.colorCount;
          pick = &b;
        }
    } else {
      int32_t best = 0;
      for (Box& b : boxes)
        if (b.volume > best) {
          best = b.volume;
          pick = &b;
        }
    }
    if (pick == nullptr) break;
    Box nb = *pick;
    const int32_t c0 = (pick->c0max - pick->c0min) * 8 * kScale0;
    const int32_t c1 = (pick->c1max - pick->c1min) * 4 * kScale1;
    const int32_t c2 = (pick->c2max - pick->c2min) * 8 * kScale2;
    // Green is tried first and the others must be strictly longer, so ties favour green, then red,
    // then blue.
    int32_t cmax = c1;
    int axis = 1;
    if (c0 > cmax) {
      cmax = c0;
      axis = 0;
    }
    if (c2 > cmax) axis = 2;
    int lb;
    switch (axis) {
      case 0:
        // The lower half keeps the midpoint: 0 to 31 becomes 0 to 15 and 16 to 31. The box was
        // shrunk before, so both of its end faces hold occupied cells and neither half is empty.
        lb = (pick->c0max + pick->c0min) / 2;
        pick->c0max = lb;
        nb.c0min = lb + 1;
        break;
      case 1:
        lb = (pick->c1max + pick->c1min) / 2;
        pick->c1max = lb;
        nb.c1min = lb + 1;
        break;
      default:
        lb = (pick->c2max + pick->c2min) / 2;
        pick->c2max = lb;
        nb.c2min = lb + 1;
        break;
    }
    UpdateBox(*pick);
    UpdateBox(nb);
    boxes.push_back(nb);
  }
  for (size_t i = 0; i < boxes.size(); ++i) ComputeColor(boxes[i], static_cast<int>(i));
  colors_ = static_cast<int>(boxes.size());
  return colors_;
}

// Fills the inverse colour map for the update box (4 x 8 x 4 cells) holding a cell.
void Quantizer::FillInverse(int c0, int c1, int c2) {
  // Cell numbers become region numbers; each region spans 32 levels per axis. Red cell 13 is in
  // region 3, with cell centres 100, 108, 116 and 124.
  c0 >>= 2;
  c1 >>= 3;
  c2 >>= 2;
  const int minc0 = (c0 << 5) + 4, maxc0 = minc0 + 24;
  const int minc1 = (c1 << 5) + 2, maxc1 = minc1 + 28;
  const int minc2 = (c2 << 5) + 4, maxc2 = minc2 + 24;
  const int centre0 = (minc0 + maxc0) >> 1;
  const int centre1 = (minc1 + maxc1) >> 1;
  const int centre2 = (minc2 + maxc2) >> 1;

  // Nearby colours: those whose least distance to the box is within the smallest of the
  // colours' greatest distances.
  int32_t minDist[256];
  int32_t minMax = 0x7FFFFFFF;
  // Gives the squared weighted distance from x to the near and to the far end of one axis. Inside
  // the range the least is taken as 0, and the far end is the one opposite: x = 110 in 100 to 124
  // measures to 124.
  auto axis = [](int x, int lo, int hi, int centre, int w, int32_t& mn, int32_t& mx) {
    int32_t t;
    if (x < lo) {
      t = (x - lo) * w;
      mn = t * t;
      t = (x - hi) * w;
      mx = t * t;
    } else if (x > hi) {
      t = (x - hi) * w;
      mn = t * t;
      t = (x - lo) * w;
      mx = t * t;
    } else {
      mn = 0;
      t = (x <= centre ? x - hi : x - lo) * w;
      mx = t * t;
    }
  };
  for (int i = 0; i < colors_; ++i) {
    int32_t a, b, mn = 0, mx = 0;
    axis(cmap_[0][i], minc0, maxc0, centre0, kScale0, a, b);
    mn += a;
    mx += b;
    axis(cmap_[1][i], minc1, maxc1, centre1, kScale1, a, b);
    mn += a;
    mx += b;
    axis(cmap_[2][i], minc2, maxc2, centre2, kScale2, a, b);
    mn += a;
    mx += b;
    minDist[i] = mn;
    if (mx < minMax) minMax = mx;
  }
  // A colour left out here is farther from each cell of the region than another colour's worst
  // case, so it cannot win. The colour with the smallest greatest distance always stays in.
  // Ascending order keeps the tie rule.
  int list[256];
  int n = 0;
  for (int i = 0; i < colors_; ++i)
    if (minDist[i] <= minMax) list[n++] = i;

  // Best colour of each cell centre; the earlier palette colour wins a tie.
  int32_t best[4][8][4];
  BYTE bestColor[4][8][4] = {};
  for (auto& p : best)
    for (auto& q : p)
      for (auto& v : q) v = 0x7FFFFFFF;
  for (int k = 0; k < n; ++k) {
    const int i = list[k];
    for (int i0 = 0; i0 < 4; ++i0) {
      const int32_t d0 = (minc0 + 8 * i0 - cmap_[0][i]) * kScale0;
      for (int i1 = 0; i1 < 8; ++i1) {
        const int32_t d1 = (minc1 + 4 * i1 - cmap_[1][i]) * kScale1;
        for (int i2 = 0; i2 < 4; ++i2) {
          const int32_t d2 = (minc2 + 8 * i2 - cmap_[2][i]) * kScale2;
          const int32_t d = d0 * d0 + d1 * d1 + d2 * d2;
          if (d < best[i0][i1][i2]) {
            best[i0][i1][i2] = d;
            bestColor[i0][i1][i2] = static_cast<BYTE>(i);
          }
        }
      }
    }
  }
  // All 128 cells are written, even those no pixel has asked for, and the 1 added keeps palette
  // index 0 apart from an unfilled cell.
  for (int i0 = 0; i0 < 4; ++i0)
    for (int i1 = 0; i1 < 8; ++i1)
      for (int i2 = 0; i2 < 4; ++i2)
        hist_[static_cast<size_t>(Cell((c0 << 2) + i0, (c1 << 3) + i1, (c2 << 2) + i2))] =
            bestColor[i0][i1][i2] + 1;
}

template <int S, int D>
void Quantizer::MapPlain(Mapping& m) {
  for (int y = 0; y < m.height; ++y) {
    const BYTE* p = m.srcRows[static_cast<size_t>(y)];
    BYTE* o = m.dstRows[static_cast<size_t>(y)];
    for (int x = 0; x < m.width; ++x) {
      int r, g, b;
      if (S == 24) {
        b = p[0];
        g = p[1];
        r = p[2];
        p += 3;
      } else {
        SourceColor(m, p, r, g, b);
        ++p;
      }
      const int i = Lookup(r, g, b);
      used_[i] = 1;
      if (D == 8) {
        *o++ = static_cast<BYTE>(i);
      } else {
        o[0] = cmap_[2][i];
        o[1] = cmap_[1][i];
        o[2] = cmap_[0][i];
        o += 3;
      }
    }
  }
}

template <int S, int D>
void Quantizer::MapDither(Mapping& m) {
  std::fill(errors_.begin(), errors_.end(), 0);
  bool odd = false;
  const int w = m.width;
  for (int y = 0; y < m.height; ++y) {
    const BYTE* in = m.srcRows[static_cast<size_t>(y)];
    BYTE* out = m.dstRows[static_cast<size_t>(y)];
    int dir, x;
    int32_t* e;
    // Rows alternate in direction. e starts at the spare pixel before the first one in that
    // direction, so e + dir3 is the current pixel's slot and e the one behind it.
    if (odd) {
      dir = -1;
      x = w - 1;
      e = errors_.data() + static_cast<size_t>(w + 1) * 3;
    } else {
      dir = 1;
      x = 0;
      e = errors_.data();
    }
    const int dir3 = dir * 3;
    int32_t cur0 = 0, cur1 = 0, cur2 = 0;
    int32_t below0 = 0, below1 = 0, below2 = 0;
    int32_t prev0 = 0, prev1 = 0, prev2 = 0;
    for (int n = w; n > 0; --n, x += dir, e += dir3) {
      // cur holds 7 shares of the last pixel's error and the slot those from the row above, so
      // adding 8 and shifting by 4 rounds the sixteenths to levels. The shares total 16, so the
      // result stays within -255 to 255, the range of limit_.
      cur0 = (cur0 + e[dir3 + 0] + 8) >> 4;
      cur1 = (cur1 + e[dir3 + 1] + 8) >> 4;
      cur2 = (cur2 + e[dir3 + 2] + 8) >> 4;
      cur0 = limit_[cur0];
      cur1 = limit_[cur1];
      cur2 = limit_[cur2];
      int r, g, b;
      if (S == 24) {
        const BYTE* p = in + 3 * x;
        b = p[0];
        g = p[1];
        r = p[2];
      } else {
        SourceColor(m, in + x, r, g, b);
      }
      // The corrected colour is clamped to 0 to 255; the error below is measured from this value
      // and not from the source.
      cur0 = range_[cur0 + r];
      cur1 = range_[cur1 + g];
      cur2 = range_[cur2 + b];
      const int i = Lookup(cur0, cur1, cur2);
      used_[i] = 1;
      if (D == 8) {
        out[x] = static_cast<BYTE>(i);
      } else {
        BYTE* o = out + 3 * x;
        o[0] = cmap_[2][i];
        o[1] = cmap_[1][i];
        o[2] = cmap_[0][i];
      }
      cur0 -= cmap_[0][i];
      cur1 -= cmap_[1][i];
      cur2 -= cmap_[2][i];
      int32_t next;
      next = cur0;
      // An error of 16 sends 7 * 16 = 112 ahead, 48 to the slot below and behind, 80 straight
      // below and 16 below and ahead, 256 in all. Slot e was read in the step before, so
      // overwriting it with values for the next row loses nothing.
      e[0] = prev0 + cur0 * 3;
      prev0 = below0 + cur0 * 5;
      below0 = next;
      cur0 *= 7;
      next = cur1;
      e[1] = prev1 + cur1 * 3;
      prev1 = below1 + cur1 * 5;
      below1 = next;
      cur1 *= 7;
      next = cur2;
      e[2] = prev2 + cur2 * 3;
      prev2 = below2 + cur2 * 5;
      below2 = next;
      cur2 *= 7;
    }
    // The loop leaves e at the last pixel's slot, whose share is still in prev. Shares that would
    // fall past the edge are dropped.
    e[0] = prev0;
    e[1] = prev1;
    e[2] = prev2;
    odd = !odd;
  }
}

void Quantizer::Map(Mapping& m, bool dither) {
  // Pixel counts left here would be read by Lookup as palette indices.
  std::fill(hist_.begin(), hist_.end(), 0);
  const int key = (m.srcDepth == 24 ? 2 : 0) + (m.dstDepth == 24 ? 1 : 0) + (dither ? 4 : 0);
  switch (key) {
    case 0:
      MapPlain<8, 8>(m);
      break;
    case 1:
      MapPlain<8, 24>(m);
      break;
    case 2:
      MapPlain<24, 8>(m);
      break;
    case 3:
      MapPlain<24, 24>(m);
      break;
    case 4:
      MapDither<8, 8>(m);
      break;
    case 5:
      MapDither<8, 24>(m);
      break;
    case 6:
      MapDither<24, 8>(m);
      break;
    default:
      MapDither<24, 24>(m);
      break;
  }
}

int ClampCount(int colors, int lo, int hi) { return colors < lo ? lo : colors > hi ? hi : colors; }

}  // namespace
}  // namespace colorquant

using namespace colorquant;

PF_EXTERN_C PF_API int DIB_TwoPassQuantizer(const BITMAPINFOHEADER* srcHeader, const BYTE* srcBits,
                                            int colors, int mode, BITMAPINFOHEADER* dstHeader,
                                            BYTE* dstBits) try {
  return Guarded([&]() -> int {
    Mapping m;
    if (!m.Prepare(srcHeader, srcBits, dstHeader, dstBits)) return 0;
    int desired = ClampCount(colors, 2, 256);
    // A palette destination cannot hold more colours than its depth indexes.
    if (m.callerDstDepth <= 8 && desired > (1 << m.callerDstDepth)) desired = 1 << m.callerDstDepth;
    Quantizer q(m.width);
    q.Count(m);
    q.MedianCut(desired);
    q.Map(m, mode != QUANT2_NODITHER);
    // The whole table is written, so entries past the chosen colours become black. With 24-bit
    // rows there is no table to fill.
    if (m.dstDepth == 8) {
      BYTE* t = m.DstTable();
      const BYTE(*pal)[256] = q.Palette();
      for (int i = 0; i < 256; ++i) {
        t[4 * i + 0] = pal[2][i];
        t[4 * i + 1] = pal[1][i];
        t[4 * i + 2] = pal[0][i];
        t[4 * i + 3] = 0;
      }
    }
    const int used = q.UsedCount();
    return m.Finish() ? used : 0;
  });
}
// Supplies the handler that the try before the function body requires.
PF_BOUNDARY(0)

PF_EXTERN_C PF_API int DIB_CustomQuantizer(const BITMAPINFOHEADER* srcHeader, const BYTE* srcBits,
                                           int colors, int mode, BITMAPINFOHEADER* dstHeader,
                                           BYTE* dstBits) try {
  return Guarded([&]() -> int {
    Mapping m;
    if (!m.Prepare(srcHeader, srcBits, dstHeader, dstBits)) return 0;
    int count = ClampCount(colors, 2, 256);
    // The palette comes from the caller's colour table: 2^bits entries of a palette image;
    // a true-colour destination gives it as the biClrUsed entries behind its header.
    int capacity;
    if (m.callerDstDepth <= 8) {
      capacity = 1 << m.callerDstDepth;
    } else {
      // Zero or more than 256 entries means no usable table, and the call is refused.
      capacity = dstHeader->biClrUsed <= 256 ? static_cast<int>(dstHeader->biClrUsed) : 0;
      if (capacity == 0) return 0;
    }
    if (count > capacity) count = capacity;
    Quantizer q(m.width);
    // The table begins right behind the 40-byte header. Its entries are copied before Map starts
    // writing pixels.
    q.SetPalette(reinterpret_cast<const BYTE*>(dstHeader) + 40, count);
    q.Map(m, mode != QUANT2_NODITHER);
    const int used = q.UsedCount();
    return m.Finish() ? used : 0;
  });
}
PF_BOUNDARY(0)
