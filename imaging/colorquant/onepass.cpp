// The one-pass quantizer: an equal-step colour cube chosen from the colour count alone,
// with ordered dithering (16 x 16 Bayer matrix), Floyd-Steinberg error diffusion or none.
#include "quant_internal.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace colorquant {
namespace {

// 16 x 16 Bayer matrix: the lowest bits of row and column give the top base-4 digit.
int Bayer(int j, int k) {
  // Reversing the bit weights makes neighbouring cells differ strongly: Bayer(0, 1) is 3 << 6 =
  // 192 and Bayer(1, 0) is 2 << 6 = 128. Results span 0 to 255.
  static const int d[2][2] = {{0, 3}, {2, 1}};
  int v = 0;
  for (int b = 0; b < 4; ++b) v += d[(j >> b) & 1][(k >> b) & 1] << (2 * (3 - b));
  return v;
}

// Level counts, red, green, blue.
void ChooseLevels(int maxColors, int levels[3]) {
  // Needs maxColors of at least 8, so that each channel gets two levels or more; Build divides by
  // the level count minus one.
  int root = 1;
  while ((root + 1) * (root + 1) * (root + 1) <= maxColors) ++root;
  levels[0] = levels[1] = levels[2] = root;
  int total = root * root * root;
  static const int order[3] = {1, 0, 2};  // green, red, blue
  bool changed;
  // Channels grow one level at a time until the next in turn no longer fits. For 256 the root is 6
  // (216 entries), green grows to 7 (252), red would need 294, so the cube stays 6 x 7 x 6.
  do {
    changed = false;
    for (int c : order) {
      const int next = total / levels[c] * (levels[c] + 1);
      if (next > maxColors) break;
      ++levels[c];
      total = next;
      changed = true;
    }
  } while (changed);
}

// Tables for one run, usable only after Build. index and range point into the object's own
// storage, so a copy of a built object would still point at the original's.
struct OnePass {
  int levels[3];
  int total = 0;
  std::vector<BYTE> cube[3];       // level values of each entry, red, green, blue
  std::vector<int> indexBlock[3];  // colour-index tables
  int* index[3] = {};              // entry v (0..255, or -255..510 when ordered)
  int odither[3][16][16] = {};
  std::vector<int16_t> errors[3];  // width + 2 entries per component
  BYTE rangeBlock[1408] = {};
  BYTE* range = nullptr;

  void Build(int maxColors, bool ordered, int width) {
    ChooseLevels(maxColors, levels);
    total = levels[0] * levels[1] * levels[2];
    // Entry number is r * block[0] + g * block[1] + b, so three table lookups add up to an entry.
    // With 6 x 7 x 6 levels the factors are 42, 6 and 1.
    const int block[3] = {levels[1] * levels[2], levels[2], 1};
    for (auto& c : cube) c.assign(static_cast<size_t>(total), 0);
    for (int e = 0; e < total; ++e) {
      const int r = e / block[0], g = (e / block[1]) % levels[1], b = e % levels[2];
      cube[0][static_cast<size_t>(e)] = static_cast<BYTE>(CubeLevel(r, levels[0]));
      cube[1][static_cast<size_t>(e)] = static_cast<BYTE>(CubeLevel(g, levels[1]));
      cube[2][static_cast<size_t>(e)] = static_cast<BYTE>(CubeLevel(b, levels[2]));
    }
    // Ordered offsets reach at most 127 either way (65025 / 512 with two levels), so a padded
    // table takes value plus offset without a clamp.
    const int pad = ordered ? 255 : 0;
    for (int c = 0; c < 3; ++c) {
      const int n = levels[c];
      indexBlock[c].assign(static_cast<size_t>(256 + 2 * pad), 0);
      index[c] = indexBlock[c].data() + pad;
      // j only rises, because the upper limit of each level grows with j. With n = 6 level 0 takes
      // 0 to 26 and level 1 takes 27 to 77.
      int j = 0;
      for (int v = 0; v < 256; ++v) {
        while (v > ((2 * j + 1) * 255 + (n - 1)) / (2 * (n - 1))) ++j;
        index[c][v] = j * block[c];
      }
      for (int v = 1; v <= pad; ++v) {
        index[c][-v] = index[c][0];
        index[c][255 + v] = index[c][255];
      }
      if (ordered) {
        const int den = 512 * (n - 1);
        for (int j2 = 0; j2 < 16; ++j2)
          for (int k = 0; k < 16; ++k) {
            // The offset spans about half a level step either way: with n = 6, den is 2560 and the
            // extremes are -25 and 25.
            const int num = (255 - 2 * Bayer(j2, k)) * 255;
            odither[c][j2][k] = num < 0 ? -((-num) / den) : num / den;
          }
      }
      // One spare entry at each end lets the diffusion write behind the first pixel and read ahead
      // without edge tests.
      errors[c].assign(static_cast<size_t>(width + 2), 0);
    }
    // Makes range[] a clamp by lookup that accepts negative subscripts: range[-10] is 0,
    // range[100] is 100 and range[300] is 255.
    for (int i = 0; i < 256; ++i) rangeBlock[256 + i] = static_cast<BYTE>(i);
    std::memset(rangeBlock + 512, 255, 384);
    for (int i = 0; i < 128; ++i) rangeBlock[1280 + i] = static_cast<BYTE>(i);
    range = rangeBlock + 256;
  }
};

// Gives red, green, blue for either source depth; 24-bit pixels are stored blue first.
inline void Colour(const Mapping& m, const BYTE* row, int x, int v[3]) {
  if (m.srcDepth == 24) {
    const BYTE* p = row + 3 * x;
    v[0] = p[2];
    v[1] = p[1];
    v[2] = p[0];
  } else {
    const BYTE i = row[x];
    v[0] = m.srcPalette[0][i];
    v[1] = m.srcPalette[1][i];
    v[2] = m.srcPalette[2][i];
  }
}

// Palette indexes run opposite to cube entries, so this must stay in step with the colour table
// written by the export: with 252 entries, entry 0 becomes index 251.
inline void Put(const Mapping& m, const OnePass& q, BYTE* row, int x, int e) {
  if (m.dstDepth == 8) {
    row[x] = static_cast<BYTE>(q.total - 1 - e);
  } else {
    BYTE* o = row + 3 * x;
    o[0] = q.cube[2][static_cast<size_t>(e)];
    o[1] = q.cube[1][static_cast<size_t>(e)];
    o[2] = q.cube[0][static_cast<size_t>(e)];
  }
}

}  // namespace
}  // namespace colorquant

using namespace colorquant;

// Returns the number of cube entries, also for a 24-bit destination, or 0 on failure.
PF_EXTERN_C PF_API int DIB_OnePassQuantizer(const BITMAPINFOHEADER* srcHeader, const BYTE* srcBits,
                                            int colors, int mode, BITMAPINFOHEADER* dstHeader,
                                            BYTE* dstBits) try {
  return Guarded([&]() -> int {
    Mapping m;
    if (!m.Prepare(srcHeader, srcBits, dstHeader, dstBits)) return 0;
    int maxColors = colors < 8 ? 8 : colors > 256 ? 256 : colors;
    // A palette destination must index the whole cube: the count is kept within its depth,
    // and a 1-bit destination (below the smallest cube) is refused.
    if (m.callerDstDepth <= 8) {
      // Uses the caller's depth, since the working destination may be deeper. A 4-bit destination
      // caps the cube at 16 entries, giving 2 x 4 x 2 levels.
      const int cap = 1 << m.callerDstDepth;
      if (cap < 8) return 0;
      if (maxColors > cap) maxColors = cap;
    }
    // Any mode other than the two named ones selects error diffusion.
    const int dither = mode == QUANT1_NODITHER ? 0 : mode == QUANT1_ORDERED ? 1 : 2;
    OnePass q;
    q.Build(maxColors, dither == 1, m.width);

    if (m.dstDepth == 8) {
      BYTE* t = m.DstTable();
      std::memset(t, 0, 256 * 4);
      for (int k = 0; k < q.total; ++k) {
        const size_t e = static_cast<size_t>(q.total - 1 - k);
        t[4 * k + 0] = q.cube[2][e];
        t[4 * k + 1] = q.cube[1][e];
        t[4 * k + 2] = q.cube[0][e];
      }
    }

    const size_t fsWidth = dither == 2 ? static_cast<size_t>(m.width) : 0;
    std::vector<int> codes(fsWidth, 0);
    std::vector<BYTE> values[3] = {std::vector<BYTE>(fsWidth), std::vector<BYTE>(fsWidth),
                                   std::vector<BYTE>(fsWidth)};
    bool odd = false;
    for (int y = 0; y < m.height; ++y) {
      const BYTE* in = m.srcRows[static_cast<size_t>(y)];
      BYTE* out = m.dstRows[static_cast<size_t>(y)];
      if (dither == 0) {
        for (int x = 0; x < m.width; ++x) {
          int v[3];
          Colour(m, in, x, v);
          Put(m, q, out, x, q.index[0][v[0]] + q.index[1][v[1]] + q.index[2][v[2]]);
        }
      } else if (dither == 1) {
        const int row = y & 15;
        for (int x = 0; x < m.width; ++x) {
          int v[3];
          Colour(m, in, x, v);
          const int col = x & 15;
          const int e = q.index[0][v[0] + q.odither[0][row][col]] +
                        q.index[1][v[1] + q.odither[1][row][col]] +
                        q.index[2][v[2] + q.odither[2][row][col]];
          Put(m, q, out, x, e);
        }
      } else {
        // Per component, serpentine rows; errors are kept x16 in 16-bit entries.
        for (int x = 0; x < m.width; ++x) {
          int v[3];
          Colour(m, in, x, v);
          for (int c = 0; c < 3; ++c) values[c][static_cast<size_t>(x)] = static_cast<BYTE>(v[c]);
        }
        // The three components are independent chains; they run side by side.
        const int dir = odd ? -1 : 1;
        // The error entry for pixel x is x + 1. Starting at entry 0, or width + 1 on a reversed
        // row, makes e[dir] the entry of the pixel about to be mapped.
        int x = odd ? m.width - 1 : 0;
        int16_t* e[3];
        const BYTE* val[3];
        const int* index[3];
        const BYTE* level[3];
        int cur[3] = {0, 0, 0}, below[3] = {0, 0, 0}, prev[3] = {0, 0, 0};
        for (int c = 0; c < 3; ++c) {
          e[c] = q.errors[c].data() + (odd ? m.width + 1 : 0);
          val[c] = values[c].data();
          index[c] = q.index[c];
          level[c] = q.cube[c].data();
        }
        for (int n = m.width; n > 0; --n, x += dir) {
          int code = 0;
          for (int c = 0; c < 3; ++c) {
            // cur holds 7/16 of the last pixel's error and e[dir] what the previous row left here;
            // adding 8 rounds the division by 16.
            int v = (cur[c] + e[c][dir] + 8) >> 4;
            v = q.range[v + val[c][x]];
            const int k = index[c][v];
            code += k;
            v -= level[c][k];
            const int delta = v * 2;
            // Stores the finished sum for the pixel behind, whose old entry was already read, so
            // one buffer serves both rows. An error of 10 is split into 30, 50, 10 and 70,
            // together 16 x 10.
            e[c][0] = static_cast<int16_t>(prev[c] + v + delta);  // x3
            prev[c] = below[c] + v + 2 * delta;                   // x5
            below[c] = v;
            cur[c] = v + 3 * delta;  // x7
            e[c] += dir;
          }
          codes[static_cast<size_t>(x)] = code;
        }
        // The last pixel's entry has no successor to store it, so it is written here; otherwise
        // the next row would read a stale value at its first pixel.
        for (int c = 0; c < 3; ++c) e[c][0] = static_cast<int16_t>(prev[c]);
        for (int x = 0; x < m.width; ++x) Put(m, q, out, x, codes[static_cast<size_t>(x)]);
        odd = !odd;
      }
    }
    return m.Finish() ? q.total : 0;
  });
}
PF_BOUNDARY(0)
