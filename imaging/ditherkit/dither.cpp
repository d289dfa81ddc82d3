// Ordered dithering against 4 x 4 matrices, whole-image error diffusion with the twelve-weight
// filter of Jarvis, Judice and Ninke, and line-by-line Floyd-Steinberg diffusion.
#include "bilevel.h"

#include <colorspace.h>
#include <pixcore.h>
#include <uikit.h>

#include <cstring>
#include <vector>

using namespace ditherkit;

namespace {

// OrderedDitherMatrix: [type][y mod 4][x mod 4].
const double kOrderedDitherMatrix[8][4][4] = {
    {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}},
    {{6, 7, 8, 9}, {5, 0, 1, 10}, {4, 3, 2, 11}, {15, 14, 13, 12}},
    {{9, 8, 7, 6}, {10, 1, 0, 5}, {11, 2, 3, 4}, {12, 13, 14, 15}},
    {{15, 4, 8, 12}, {11, 0, 1, 5}, {7, 3, 2, 9}, {14, 10, 6, 13}},
    {{0, 2, 14, 12}, {8, 10, 5, 7}, {15, 13, 1, 3}, {4, 6, 9, 11}},
    {{10, 4, 6, 8}, {12, 0, 2, 14}, {7, 9, 11, 5}, {3, 15, 13, 1}},
    {{12, 4, 8, 14}, {11, 0, 2, 6}, {7, 3, 1, 10}, {15, 9, 5, 13}},
    {{12, 4, 8, 14}, {10, 0, 1, 7}, {6, 3, 2, 11}, {15, 9, 5, 13}}};

}  // namespace

// Compares each value with a matrix tiled over the picture, so a result depends on the pixel's own
// value and position and no error moves between pixels. A type outside 0..7 falls back to matrix
// 0.
PF_EXTERN_C PF_API int DIB_OrderedDither(const BITMAPINFOHEADER* srcHeader, BYTE* srcBits, int grey,
                                         int type, BITMAPINFOHEADER* dstHeader, BYTE* dstBits) try {
  return Guarded([&]() -> int {
    if (type < 0 || type > 7) type = 0;
    BiLevel job;
    if (!job.Prepare(srcHeader, srcBits, grey, dstHeader, dstBits, 1, 1)) return 0;
    std::vector<int> values(static_cast<size_t>(job.width));
    std::vector<BYTE> white(static_cast<size_t>(job.width));
    const auto& m = kOrderedDitherMatrix[type];
    for (int y = 0; y < job.height; ++y) {
      job.Values(y, values.data());
      // The shift brings 0..255 down to 0..15, the range of the matrix entries. A value of 100
      // becomes 6, which beats entries 0 to 5, so an even area of that value gets 6 white pixels
      // in each 4 x 4 tile.
      for (int x = 0; x < job.width; ++x)
        white[static_cast<size_t>(x)] = (values[static_cast<size_t>(x)] >> 4) > m[y & 3][x & 3];
      job.Write(y, white.data());
    }
    // Has to follow the last row: if both headers are the same, Values looks up colours in this
    // table, and changing it earlier would alter pixels still to be read.
    job.SetTable();
    return 1;
  });
}
PF_BOUNDARY(0)

PF_EXTERN_C PF_API int DIB_FSDither(const BITMAPINFOHEADER* srcHeader, BYTE* srcBits, int grey,
                                    BITMAPINFOHEADER* dstHeader, BYTE* dstBits) try {
  return Guarded([&]() -> int {
    BiLevel job;
    if (!job.Prepare(srcHeader, srcBits, grey, dstHeader, dstBits, 4, 3)) return 0;
    const int w = job.width;
    std::vector<int> values(static_cast<size_t>(w));
    std::vector<BYTE> white(static_cast<size_t>(w));
    // Errors of the row two above, the row above and the current row.
    std::vector<int32_t> rowA(static_cast<size_t>(w)), rowB(static_cast<size_t>(w)),
        rowC(static_cast<size_t>(w));
    int32_t* e2 = rowA.data();
    int32_t* e1 = rowB.data();
    int32_t* e0 = rowC.data();
    for (int y = 0; y < job.height; ++y) {
      job.Values(y, values.data());
      // These rows lack two rows above them, so they are cut plainly at 128 and just record their
      // errors for the rows below.
      if (y < 2) {
        int32_t* e = y == 0 ? e2 : e1;  // rows 0 and 1 become the two rows above row 2
        for (int x = 0; x < w; ++x) {
          const int v = values[static_cast<size_t>(x)];
          const bool on = v >= 128;
          white[static_cast<size_t>(x)] = on;
          // The error is the value minus the level drawn: 200 drawn as 255 leaves -55, 100 drawn
          // as 0 leaves 100.
          e[x] = on ? v - 255 : v;
        }
      } else {
        for (int x = 0; x < w; ++x) {
          int32_t v = values[static_cast<size_t>(x)];
          // Gathers the errors of twelve pixels already decided instead of pushing errors forward.
          // The weights add up to 48, so an equal error in all twelve is passed on in full. The
          // column limits keep x - 2 and x + 2 inside the rows; pixels outside them get no
          // correction, though their own errors are still recorded.
          if (x >= 2 && x <= w - 3) {
            const int32_t sum = e2[x - 2] + 3 * e2[x - 1] + 5 * e2[x] + 3 * e2[x + 1] + e2[x + 2] +
                                3 * e1[x - 2] + 5 * e1[x - 1] + 7 * e1[x] + 5 * e1[x + 1] +
                                3 * e1[x + 2] + 5 * e0[x - 2] + 7 * e0[x - 1];
            v += sum / 48;
          }
          const bool on = v >= 128;
          white[static_cast<size_t>(x)] = on;
          e0[x] = on ? v - 255 : v;
        }
        // The oldest buffer is reused for the next row. It needs no clearing, because an entry of
        // e0 is written before a later column reads it.
        int32_t* old = e2;
        e2 = e1;
        e1 = e0;
        e0 = old;
      }
      job.Write(y, white.data());
    }
    job.SetTable();
    return 1;
  });
}
PF_BOUNDARY(0)

namespace {

// Starts a run: 1 when ready, 0 for refused headers, -1 when an allocation fails, with the
// context's state null in both failing cases. An earlier run on the same context must be ended
// first, since its state pointer is overwritten here.
int Begin(HWND hwnd, FSDitherContext* c) {
  c->state = nullptr;
  const BITMAPINFOHEADER* sh = c->srcHeader;
  const BITMAPINFOHEADER* dh = c->dstHeader;
  if (sh == nullptr || dh == nullptr) return 0;
  if (sh->biBitCount != 4 && sh->biBitCount != 8 && sh->biBitCount != 24) return 0;
  if (dh->biBitCount != 1 && dh->biBitCount != 24) return 0;
  // Every line writes the source's width into the destination line.
  if (sh->biWidth < 0 || dh->biWidth < sh->biWidth || sh->biWidth > 0x10000000) return 0;
  SetBlackAndWhite(c->dstHeader);
  FSDitherState* s = nullptr;
  if (!kqAlloc(hwnd, sizeof(FSDitherState), &s)) return -1;
  s->lastLine = -1;
  // The spare entry at each end takes the error pushed to column -1 and to column width, so Line
  // needs no edge tests.
  s->entries = sh->biWidth + 2;
  s->dstLineBytes = static_cast<INT>(pixview::RowBytes(dh->biBitCount, dh->biWidth));
  if (!kqAlloc(hwnd, s->entries * 2, &s->current) || !kqAlloc(hwnd, s->entries * 2, &s->next)) {
    // The end step finds what to free through the context, so the state must be stored there
    // before the call.
    c->state = s;
    DIB_FSDitherProc(hwnd, FSDITHERPROC_END, c, nullptr);
    return -1;
  }
  s->lut = DIB_GetYCbCrLut()->rgbToYcc;
  c->state = s;
  return 1;
}

int Line(FSDitherContext* c, FSDitherLine* line) {
  FSDitherState* s = c->state;
  if (s == nullptr || line == nullptr) return 0;
  // Numbers must rise but may skip; errors carry over from whichever line was handled last. A line
  // numbered -1 passes and also resets lastLine, so numbering may then restart at 0.
  if (line->line != -1 && line->line <= s->lastLine) return 0;
  if (line->dst == nullptr) return 0;
  // The 1-bit branch below only sets bits, so the line has to start at zero. Columns beyond the
  // source width stay zero too.
  std::memset(line->dst, 0, static_cast<size_t>(s->dstLineBytes));
  if (c->srcHeader->biBitCount != 24 || line->src == nullptr) return 0;
  const int width = s->entries - 2;
  const bool one = c->dstHeader->biBitCount == 1;
  int16_t* cur = s->current + 1;  // cur[x] belongs to column x
  int16_t* nxt = s->next + 1;
  BYTE* out = line->dst;
  BYTE mask = 0x80;
  const BYTE* p = line->src;
  for (int x = 0; x < width; ++x, p += 3) {
    int32_t v = Luminance(s->lut, p[2], p[1], p[0]) + cur[x];
    // Clamping keeps the error within -126..128: a value of 128 stays black and leaves 128, while
    // 129 turns white and leaves -126.
    v = v < 0 ? 0 : v > 255 ? 255 : v;
    const bool on = v > 128;
    if (on) v -= 255;
    if (one) {
      if (on) *out |= mask;
      mask = static_cast<BYTE>(mask >> 1);
      if (mask == 0) {
        mask = 0x80;
        ++out;
      }
    } else {
      std::memset(out, on ? 255 : 0, 3);
      out += 3;
    }
    // Division drops fractions, so a little error is lost: v = 100 hands on 43, 18, 31 and 6,
    // together 98.
    cur[x + 1] = static_cast<int16_t>(cur[x + 1] + 7 * v / 16);
    nxt[x - 1] = static_cast<int16_t>(nxt[x - 1] + 3 * v / 16);
    nxt[x] = static_cast<int16_t>(nxt[x] + 5 * v / 16);
    nxt[x + 1] = static_cast<int16_t>(nxt[x + 1] + v / 16);
  }
  // The row just filled becomes current. The used one is cleared before it serves as next, because
  // errors are added to its entries.
  int16_t* t = s->current;
  s->current = s->next;
  s->next = t;
  std::memset(s->next, 0, static_cast<size_t>(s->entries) * 2);
  s->lastLine = line->line;
  return 1;
}

}  // namespace

// Expects one begin, then the lines, then one end, all with the same context. Ending frees both
// error rows and the state and nulls the pointer, so a repeated end still returns 1 and a late
// line call returns 0.
PF_EXTERN_C PF_API int DIB_FSDitherProc(HWND hwnd, int mode, FSDitherContext* context,
                                        FSDitherLine* line) try {
  if (context == nullptr) return 0;
  switch (mode) {
    case FSDITHERPROC_BEGIN:
      return Begin(hwnd, context);
    case FSDITHERPROC_LINE:
      return Line(context, line);
    case FSDITHERPROC_END:
      if (FSDitherState* s = context->state) {
        if (s->current) kqFree(s->current);
        if (s->next) kqFree(s->next);
        kqFree(s);
        context->state = nullptr;
      }
      return 1;
    default:
      return 0;
  }
}
PF_BOUNDARY(0)
