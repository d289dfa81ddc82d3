// Raster operations: BitBlt, StretchBlt, PatBlt, MaskBlt, StretchDIBits, SetDIBitsToDevice,
// GetPixel and SetPixel, all through one stretching engine.
#include <algorithm>
#include <cstring>
#include <functional>

#include "gdi/gdi_internal.h"
#include "print/print_internal.h"

namespace pf {
namespace gdi {
namespace {

// A source pixel as a raw value of the destination, false when outside the source.
using Source = std::function<bool(int sx, int sy, uint32_t& raw)>;
// The ternary ROP index at a destination pixel (MaskBlt), else the fixed one.
using RopAt = std::function<unsigned(int i, int j)>;

// Rows of 24-bit or plain 32-bit pixels in memory that plain copies into 24- and 32-bit
// targets take a row at a time: source pixel (sx, sy) is pixel sx + dx of row sy, for any
// pixel inside `valid` (the source pixels `Source` answers true for). Row sy starts at
// `top` (row valid.top) plus (sy - valid.top) steps.
struct RowSource {
  // Half-open, in source coordinates; its top is also the origin for Row.
  RECT valid{};
  int bpp = 0;
  // Turns a source x into a column of the memory row, which matters when the source has its own
  // origin inside a bitmap.
  int dx = 0;
  const uint8_t* top = nullptr;
  // Bytes from one image row to the next one down, negative for bottom-up storage.
  ptrdiff_t step = 0;
  // Does no range check, so sy must lie inside `valid`. With valid.top = 10 and a step of -400,
  // row 12 starts 800 bytes before `top`.
  const uint8_t* Row(int sy) const { return top + ptrdiff_t(sy - valid.top) * step; }
};

// A row source over 24-bit and plain 32-bit layouts; false for the other layouts.
bool RowsOf(int bpp, bool plain32, const uint8_t* top, ptrdiff_t step, int dx, RECT valid,
            RowSource& rs) {
  // The per-pixel engine serves the layouts refused here, so false only means that no shortcut
  // exists.
  if (bpp != 24 && !(bpp == 32 && plain32)) return false;
  rs = RowSource{valid, bpp, dx, top, step};
  return true;
}

// Pixels of a run as 4-byte words with the fourth byte cleared; stops before a word would
// reach past the run. Returns the pixels done.
template <int S, int D>
int CopyWords(const uint8_t* s, uint8_t* d, int n) {
  // A 4-byte access at the last 3-byte pixel would touch a byte outside the run, so that pixel is
  // left to the caller. For n = 0 this is -1 and neither loop runs.
  const int words = S == 3 || D == 3 ? n - 1 : n;
  int k = 0;
  if (S == 4 && D == 4) {
    for (; k + 4 <= words; k += 4) {  // four at a time: the compiler keeps them in one register
      uint32_t v[4];
      std::memcpy(v, s + k * 4, sizeof v);
      for (uint32_t& x : v) x &= 0xFFFFFF;
      std::memcpy(d + k * 4, v, sizeof v);
    }
  }
  for (; k < words; ++k) {
    uint32_t v;
    std::memcpy(&v, s + k * S, 4);
    // For a 3-byte source the fourth byte read belongs to the next pixel and must go. For a 3-byte
    // target the zero lands on the next pixel, which is written afterwards, so the loop has to run
    // upwards.
    v &= 0xFFFFFF;
    std::memcpy(d + k * D, &v, 4);
  }
  return k;
}

// Copies n pixels of one row between 24-bit and plain 32-bit layouts; 32-bit results get a
// zero fourth byte. Equal layouts may overlap (a DIB's rows drawn into its own DIB section).
void CopyRun(const uint8_t* s, int sbpp, uint8_t* d, int dbpp, int n) {
  const size_t bytes = size_t(n) * size_t(sbpp / 8);
  // Overlapping runs are moved first, then `s` is set to `d`, so the later pass works in place and
  // only clears the fourth bytes.
  if (sbpp == dbpp && s < d + bytes && d < s + bytes) {
    std::memmove(d, s, bytes);
    s = d;
  }
  if (sbpp == 24 && dbpp == 24) {
    if (s != d) std::memcpy(d, s, bytes);
    return;
  }
  // Equal 24-bit layouts have returned already, so a 24-bit source here means a 32-bit target.
  int k = sbpp == 32 ? (dbpp == 32 ? CopyWords<4, 4>(s, d, n) : CopyWords<4, 3>(s, d, n))
                     : CopyWords<3, 4>(s, d, n);
  const int sstep = sbpp / 8, dstep = dbpp / 8;
  // Finishes what CopyWords left, which is at most the last pixel, byte by byte and so without
  // crossing the end of the run.
  for (; k < n; ++k) {
    const uint8_t* p = s + size_t(k) * size_t(sstep);
    uint8_t* q = d + size_t(k) * size_t(dstep);
    q[0] = p[0];
    q[1] = p[1];
    q[2] = p[2];
    if (dstep == 4) q[3] = 0;
  }
}

// Copies source rows unchanged into a 24- or plain 32-bit target: the common case of blits
// and DIB transfers, kept off the per-pixel engine.
bool CopyRows(Target& t, const Region& area, int x, int y, int sx, int sy, const RowSource& rows) {
  Bitmap& b = *t.bmp;
  // Only targets that store plain colours can take bytes unchanged. False sends the caller to the
  // per-pixel loop, while true means the area is finished, even if no source pixel fell inside it.
  if (t.mode != Target::kDirect || !(b.bpp == 24 || (b.bpp == 32 && !b.bitfields))) return false;
  const int sstep = rows.bpp / 8, dstep = b.bpp / 8;
  for (const RECT& rc : area.rects)
    for (int by = rc.top; by < rc.bottom; ++by) {
      // Bitmap coordinates minus the target origin and the destination corner give the offset in
      // the blit, which is then added to the source corner.
      int srcY = sy + (by - t.oy - y);
      if (srcY < rows.valid.top || srcY >= rows.valid.bottom) continue;
      int a = sx + (rc.left - t.ox - x), e = sx + (rc.right - t.ox - x);
      // Clips the span to the pixels the source has. If it begins at source x -5, copying starts
      // at 0 and the target pointer below moves 5 pixels right, so the uncovered pixels keep their
      // content.
      int from = std::max(a, int(rows.valid.left)), to = std::min(e, int(rows.valid.right));
      if (to <= from) continue;
      const uint8_t* s = rows.Row(srcY) + size_t(from + rows.dx) * size_t(sstep);
      uint8_t* d = b.Row(by) + size_t(rc.left + (from - a)) * size_t(dstep);
      CopyRun(s, rows.bpp, d, b.bpp, to - from);
    }
  return true;
}

// The ranges are worked out once per column and row, so the pixel loop does no division.
struct Axis {
  std::vector<int> a, b;  // source range [a, b) for each destination step
};

// Splits sn source pixels over dn steps, where dn must be positive. Shrinking 5 to 2 gives [0, 2)
// and [2, 5). Enlarging 2 to 5 gives the starts 0, 0, 0, 1, 1. Mirroring hands out the same ranges
// in reverse order.
Axis MapAxis(int s, int sn, int dn, bool mirror) {
  Axis m;
  m.a.resize(size_t(dn));
  m.b.resize(size_t(dn));
  for (int i = 0; i < dn; ++i) {
    int ii = mirror ? dn - 1 - i : i;
    // The product is formed in 64 bits, because two large extents can overflow an int.
    int a = s + int(int64_t(ii) * sn / dn);
    int b = s + int(int64_t(ii + 1) * sn / dn);
    // When enlarging, neighbouring bounds can coincide; each step still needs one pixel to read.
    if (b <= a) b = a + 1;
    m.a[size_t(i)] = a;
    m.b[size_t(i)] = b;
  }
  return m;
}

// Bit n of a ROP index is the result for the input n = P * 4 + S * 2 + D. An operand matters if
// the bits with it set differ from those with it clear. For 0xCC, S compares 0x33 with 0 and is
// used, while P compares 0x0C with 0x0C and is not.
bool UsesS(unsigned idx) { return ((idx >> 2) & 0x33) != (idx & 0x33); }
bool UsesP(unsigned idx) { return ((idx >> 4) & 0x0F) != (idx & 0x0F); }
bool UsesD(unsigned idx) { return ((idx >> 1) & 0x55) != (idx & 0x55); }

// Turns a negative extent into a positive one from the other end, toggling the mirror flag.
void FlipNegative(int& pos, int& len, bool& mirror) {
  if (len >= 0) return;
  // Position 10 with length -4 becomes position 6 with length 4. Negative extents on both source
  // and destination toggle the flag twice and cancel out.
  pos += len;
  len = -len;
  mirror = !mirror;
}

// Draws the source rectangle (sx, sy, sw, sh) into the logical destination rectangle.
bool Stretch(DC& dc, Target& t, int x, int y, int w, int h, int sx, int sy, int sw, int sh,
             const Source& src, DWORD rop, const RopAt* ropAt = nullptr,
             const RowSource* runs = nullptr) {
  bool mirrorX = false, mirrorY = false;
  POINT o = ToDevice(dc, x, y);
  x = o.x;
  y = o.y;
  FlipNegative(x, w, mirrorX);
  FlipNegative(y, h, mirrorY);
  FlipNegative(sx, sw, mirrorX);
  FlipNegative(sy, sh, mirrorY);
  if (w == 0 || h == 0) return true;
  // Up to 2^30 pixels are accepted, for example 32768 x 32768. The product is taken in 64 bits so
  // that the test itself can't overflow.
  if (int64_t(w) * h > (int64_t(1) << 30)) return false;
  // An empty source rectangle draws nothing, but calls without a source pass zeros here and must
  // go on.
  if (src && (sw == 0 || sh == 0)) return true;
  unsigned fixed = (rop >> 16) & 0xFF;
  // Whole rows can be copied only for a plain source copy at equal size, unmirrored and with one
  // ROP for all pixels. If CopyRows declines the target, the general path below takes over.
  if (runs && runs->top && !ropAt && fixed == 0xCC && sw == w && sh == h && !mirrorX && !mirrorY) {
    Region area = Region::FromRect(RECT{x, y, x + w, y + h});
    // The rectangle moves from device to bitmap coordinates, the system the clip region uses.
    area.Offset(t.ox, t.oy);
    area = Region::Combine(area, t.clip, RGN_AND);
    if (CopyRows(t, area, x, y, sx, sy, *runs)) return true;
  }
  // With a ROP chosen per pixel either operand may be needed, so the brush and the source ranges
  // are both prepared in advance.
  bool anyS = ropAt ? true : UsesS(fixed), anyP = ropAt ? true : UsesP(fixed);
  BrushFill brush;
  if (anyP) brush = RealiseBrush(dc, t, dc.s.brush);
  Axis cols, rows;
  if (src && anyS) {
    cols = MapAxis(sx, sw, w, mirrorX);
    rows = MapAxis(sy, sh, h, mirrorY);
  }
  int mode = dc.s.stretchMode;
  // Pixels are merged only when at least one direction shrinks and the mode asks for it. Halftone
  // averages bytes, which makes sense for direct colour values but not for indices, so other
  // targets take the first pixel of each range.
  bool combine = src && anyS && (sw > w || sh > h) && mode != COLORONCOLOR &&
                 !(mode == HALFTONE && t.mode != Target::kDirect);
  Region area = Region::FromRect(RECT{x, y, x + w, y + h});
  area.Offset(t.ox, t.oy);
  area = Region::Combine(area, t.clip, RGN_AND);
  // A pattern copy (0xF0) with a solid brush is a plain fill; if FillSolidRows returns false, the
  // loop below draws it instead.
  if (!ropAt && fixed == 0xF0 && !brush.null && brush.solid && FillSolidRows(t, area, brush.value))
    return true;
  uint32_t mask = t.RawMask();
  for (auto& rc : area.rects)
    for (int by = rc.top; by < rc.bottom; ++by) {
      int j = by - t.oy - y;
      for (int bx = rc.left; bx < rc.right; ++bx) {
        int i = bx - t.ox - x;
        unsigned idx = ropAt ? (*ropAt)(i, j) : fixed;
        uint32_t s = 0, p = 0, d = 0;
        if (src && UsesS(idx)) {
          if (!combine) {
            // A source pixel outside the source leaves the destination pixel as it was.
            if (!src(cols.a[size_t(i)], rows.a[size_t(j)], s)) continue;
          } else {
            int n = 0;
            uint64_t sum[3] = {0, 0, 0};
            // Starts with the neutral value of the merge: all ones for AND, zero for OR.
            uint32_t acc = mode == BLACKONWHITE ? 0xFFFFFFFF : 0;
            // Reads at most 64 x 64 source pixels per destination pixel. This bounds the work at
            // 4,096 reads, and stronger reductions sample only the start of each range.
            int ya = rows.a[size_t(j)], yb = std::min(rows.b[size_t(j)], ya + 64);
            int xa = cols.a[size_t(i)], xb = std::min(cols.b[size_t(i)], xa + 64);
            for (int yy = ya; yy < yb; ++yy)
              for (int xx = xa; xx < xb; ++xx) {
                uint32_t v;
                if (!src(xx, yy, v)) continue;
                ++n;
                if (mode == BLACKONWHITE)
                  acc &= v;
                else if (mode == WHITEONBLACK)
                  acc |= v;
                else {
                  sum[0] += v & 0xFF;
                  sum[1] += (v >> 8) & 0xFF;
                  sum[2] += (v >> 16) & 0xFF;
                }
              }
            // Only pixels that exist were counted, so n is zero when the whole range lies outside;
            // skipping also avoids dividing by it.
            if (!n) continue;
            if (mode == HALFTONE)
              acc = RGB((sum[0] + n / 2) / n, (sum[1] + n / 2) / n, (sum[2] + n / 2) / n);
            s = acc & mask;
          }
        }
        // Brush coordinates are relative to the DC origin and not to the blit, so adjacent fills
        // continue the same pattern.
        if (UsesP(idx) && !brush.At(bx - t.ox, by - t.oy, p)) continue;
        if (UsesD(idx)) d = t.Read(bx, by);
        // Operations that invert can set bits the target format does not hold, and the mask
        // removes them.
        t.Write(bx, by, Rop3(idx, p, s, d) & mask);
      }
    }
  return true;
}

// A source reading another DC's pixels (a snapshot when it is the destination's bitmap).
struct DcSource {
  Target st;
  std::shared_ptr<Bitmap> copy;
  Bitmap* bmp = nullptr;
  uint32_t srcBk = 0;
  uint32_t fg = 0, bg = 0;
  bool monoToColor = false, colorToMono = false, monoToMono = false, same = false;

  bool Init(DC& dst, Target& t, DC& srcDc) {
    if (!MakeTarget(srcDc, st)) return false;
    bmp = st.bmp;
    // Without a snapshot, an overlapping blit would read pixels it had already overwritten.
    if (bmp == t.bmp) {
      copy = std::make_shared<Bitmap>(*bmp);
      // Copying the Bitmap object copies only the `bits` pointer, so the pixels are duplicated
      // into the copy's own `store` and `bits` is redirected there.
      copy->store.assign(bmp->bits, bmp->bits + size_t(bmp->stride) * bmp->height);
      copy->bits = copy->store.data();
      bmp = copy.get();
    }
    monoToMono = st.mono && t.mono;
    monoToColor = st.mono && !t.mono;
    colorToMono = !st.mono && t.mono;
    // When both sides use the same kind of raw value, it can pass through without a colour lookup.
    same = st.mode == t.mode && (st.mode == Target::kPaletteMapped || st.mode == Target::kDirect);
    // Text and background colours come from the destination DC: they colour the 0 and 1 bits of a
    // monochrome source.
    fg = t.Solid(dst.s.textColor);
    bg = t.Solid(dst.s.bkColor);
    // Converted to a raw value and back, so that the colour is the one the source can really hold
    // and compares equal to its pixels.
    srcBk = st.RawToRgb(st.Solid(srcDc.s.bkColor));
    return true;
  }
  // Runs of rows where the source's pixels reach the target as they are.
  bool Rows(const Target& t, RowSource& rs) {
    // Needs Init first, since it uses `st` and `bmp`. Monochrome on either side calls for
    // conversion and so rules out row copies.
    if (st.mode != Target::kDirect || t.mode != Target::kDirect || st.mono || t.mono) return false;
    Bitmap* b = bmp;
    int ox = st.ox, oy = st.oy;
    const ptrdiff_t step = b->topDown ? ptrdiff_t(b->stride) : -ptrdiff_t(b->stride);
    // Source coordinates are relative to the DC origin: with ox = 20 and a width of 100, valid x
    // runs from -20 up to but not including 80.
    return RowsOf(b->bpp, !b->bitfields, b->Row(0), step, ox,
                  RECT{-ox, -oy, b->width - ox, b->height - oy}, rs);
  }
  Source Make(Target& t) {
    // The function keeps `this` and a reference to the target, so both must outlive it.
    return [this, &t](int x, int y, uint32_t& raw) {
      int bx = x + st.ox, by = y + st.oy;
      if (bx < 0 || by < 0 || bx >= bmp->width || by >= bmp->height) return false;
      uint32_t v = bmp->Get(bx, by);
      if (st.mode == Target::kPaletteMapped) {
        // Raw values of palette-mapped bitmaps are indices: the one written there, else
        // the first entry of that colour.
        Target& s = st;
        uint32_t idx = 0;
        bool found = false;
        size_t at = size_t(by) * size_t(bmp->width) + size_t(bx);
        // The recorded index counts only while its system colour still equals the stored pixel;
        // otherwise the palette is searched for the colour.
        if (at < bmp->indexPlane.size() && s.sysRgb[bmp->indexPlane[at]] == v) {
          idx = bmp->indexPlane[at];
          found = true;
        }
        for (int k = 0; k < 256 && !found; ++k)
          if (s.sysRgb[size_t(k)] == v) {
            idx = uint32_t(k);
            found = true;
          }
        if (same && found) {
          raw = idx;
          return true;
        }
        raw = t.Image(v);
        return true;
      }
      if (monoToMono)
        raw = v & 1;
      else if (monoToColor)
        raw = (v & 1) ? bg : fg;
      else if (colorToMono)
        raw = (st.RawToRgb(v) == srcBk) ? 1 : 0;
      else if (same)
        raw = v;
      else
        raw = t.Image(st.RawToRgb(v));
      return true;
    };
  }
};

bool Blit(HDC hdcDest, int xDest, int yDest, int wDest, int hDest, HDC hdcSrc, int xSrc, int ySrc,
          int wSrc, int hSrc, DWORD rop, bool stretch) {
  Lock l(Mutex());
  auto dc = FindDC(hdcDest);
  if (!dc) return false;
  Target t;
  // Without a drawable target the call counts as done, except on an information DC, where it
  // fails.
  if (!MakeTarget(*dc, t)) return dc->info ? false : true;
  unsigned idx = (rop >> 16) & 0xFF;
  // ROPs that ignore the source return here, so hdcSrc may be null for them.
  if (!UsesS(idx)) return Stretch(*dc, t, xDest, yDest, wDest, hDest, 0, 0, 0, 0, nullptr, rop);
  auto sdc = FindDC(hdcSrc);
  if (!sdc) return false;
  DcSource ds;
  if (!ds.Init(*dc, t, *sdc)) return false;
  POINT so = ToDevice(*sdc, xSrc, ySrc);
  if (!stretch) {
    // Reusing the destination extents gives a 1:1 mapping. A negative extent is then negative on
    // both sides and causes no mirroring.
    wSrc = wDest;
    hSrc = hDest;
  }
  RowSource rows;
  bool byRows = ds.Rows(t, rows);
  return Stretch(*dc, t, xDest, yDest, wDest, hDest, so.x, so.y, wSrc, hSrc, ds.Make(t), rop,
                 nullptr, byRows ? &rows : nullptr);
}

// Tests for the byte order blue, green, red, so a DIB that spells out exactly these masks also
// qualifies for row copies.
bool IsPlain32(const DibFormat& f) {
  return f.masks[0] == 0xFF0000 && f.masks[1] == 0xFF00 && f.masks[2] == 0xFF;
}

std::vector<PALETTEENTRY> PaletteOf(DC& dc) {
  auto p = FindAs<Palette>(dc.s.palette, OBJ_PAL);
  return p ? p->entries : DefaultPaletteObject()->entries;
}

}  // namespace
}  // namespace gdi
}  // namespace pf

using namespace pf::gdi;

PF_EXTERN_C PF_API BOOL BitBlt(HDC hdc, int x, int y, int cx, int cy, HDC hdcSrc, int x1, int y1,
                               DWORD rop) try {
  return Blit(hdc, x, y, cx, cy, hdcSrc, x1, y1, cx, cy, rop, false) ? TRUE : FALSE;
}
PF_BOUNDARY(FALSE)

PF_EXTERN_C PF_API BOOL StretchBlt(HDC hdcDest, int xDest, int yDest, int wDest, int hDest,
                                   HDC hdcSrc, int xSrc, int ySrc, int wSrc, int hSrc,
                                   DWORD rop) try {
  return Blit(hdcDest, xDest, yDest, wDest, hDest, hdcSrc, xSrc, ySrc, wSrc, hSrc, rop, true)
             ? TRUE
             : FALSE;
}
PF_BOUNDARY(FALSE)

PF_EXTERN_C PF_API BOOL PatBlt(HDC hdc, int x, int y, int w, int h, DWORD rop) try {
  // A result of zero or more is the final answer of the printer path; a negative one means that
  // the call continues here.
  if (int r = pf::print::PrinterPatBlt(hdc, x, y, w, h, rop); r >= 0) return r;
  // There is no source DC to read from, so a ROP that needs one is refused.
  if (UsesS((rop >> 16) & 0xFF)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  return Blit(hdc, x, y, w, h, nullptr, 0, 0, 0, 0, rop, false) ? TRUE : FALSE;
}
PF_BOUNDARY(FALSE)

PF_EXTERN_C PF_API BOOL MaskBlt(HDC hdcDest, int xDest, int yDest, int width, int height,
                                HDC hdcSrc, int xSrc, int ySrc, HBITMAP hbmMask, int xMask,
                                int yMask, DWORD rop) try {
  // Without a mask every pixel uses the foreground operation, so the background index in the top
  // byte is stripped.
  if (!hbmMask)
    return BitBlt(hdcDest, xDest, yDest, width, height, hdcSrc, xSrc, ySrc, rop & 0x00FFFFFF);
  Lock l(Mutex());
  auto dc = FindDC(hdcDest);
  auto maskBmp = FindAs<Bitmap>(hbmMask, OBJ_BITMAP);
  if (!dc || !maskBmp || maskBmp->bpp != 1) return FALSE;
  Target t;
  if (!MakeTarget(*dc, t)) return !dc->info;
  // A combined code of 0xF0CC0020 copies the source where the mask is set (0xCC) and paints the
  // brush elsewhere (0xF0).
  unsigned fore = (rop >> 16) & 0xFF, back = (rop >> 24) & 0xFF;
  Source src;
  DcSource ds;
  if (UsesS(fore) || UsesS(back)) {
    auto sdc = FindDC(hdcSrc);
    if (!sdc || !ds.Init(*dc, t, *sdc)) return FALSE;
    src = ds.Make(t);
  }
  POINT so{xSrc, ySrc};
  if (hdcSrc)
    if (auto sdc = FindDC(hdcSrc)) so = ToDevice(*sdc, xSrc, ySrc);
  Bitmap* m = maskBmp.get();
  RopAt at = [&](int i, int j) -> unsigned {
    int mx = xMask + i, my = yMask + j;
    // Positions outside the mask bitmap count as clear and take the background operation.
    bool on = mx >= 0 && my >= 0 && mx < m->width && my < m->height && (m->Get(mx, my) & 1);
    return on ? fore : back;
  };
  // Passing `at` turns off the row copy and the solid fill, since both assume one operation for
  // all pixels.
  return Stretch(*dc, t, xDest, yDest, width, height, so.x, so.y, width, height, src, rop, &at);
}
PF_BOUNDARY(FALSE)

PF_EXTERN_C PF_API int StretchDIBits(HDC hdc, int xDest, int yDest, int DestWidth, int DestHeight,
                                     int xSrc, int ySrc, int SrcWidth, int SrcHeight,
                                     const void* lpBits, const BITMAPINFO* lpbmi, UINT iUsage,
                                     DWORD rop) try {
  Lock l(Mutex());
  auto dc = FindDC(hdc);
  if (!dc) return 0;
  DibSource dib;
  std::vector<PALETTEENTRY> pal = PaletteOf(*dc);
  if (!dib.Init(lpbmi, lpBits, iUsage, &pal)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  Target t;
  std::shared_ptr<Bitmap> scratch;
  // Printers are drawn through a target from PrinterTarget; when that sets `scratch`, the result
  // must be committed after drawing.
  if (dc->printer) {
    RECT area{xDest, yDest, xDest + DestWidth, yDest + DestHeight};
    if (!PrinterTarget(*dc, ToDeviceRect(*dc, area), t, scratch)) return dib.height;
  } else if (!MakeTarget(*dc, t)) {
    return dc->info ? 0 : dib.height;
  }
  // Source rectangle to top-down image coordinates.
  if (SrcHeight < 0) {
    ySrc += SrcHeight;
    SrcHeight = -SrcHeight;
    DestHeight = -DestHeight;
  }
  // For a bottom-up DIB ySrc counts from the bottom: with height 100, ySrc 10 and 20 rows, the
  // rectangle starts at image row 100 - 10 - 20 = 70.
  int top = dib.topDown ? ySrc : dib.height - ySrc - SrcHeight;
  Source src = [&](int x, int y, uint32_t& raw) {
    if (x < 0 || y < 0 || x >= dib.width || y >= dib.height) return false;
    const uint8_t* row = dib.RowTop(y);
    raw = t.Image(dib.Pixel(row, x));
    return true;
  };
  RowSource rows;
  bool byRows =
      t.mode == Target::kDirect && dib.decoded.empty() &&
      RowsOf(dib.bpp, IsPlain32(dib), dib.RowTop(0), dib.topDown ? dib.stride : -dib.stride, 0,
             RECT{0, 0, dib.width, dib.height}, rows);
  if (!Stretch(*dc, t, xDest, yDest, DestWidth, DestHeight, xSrc, top, SrcWidth, SrcHeight, src,
               rop, nullptr, byRows ? &rows : nullptr))
    return 0;
  if (scratch && !PrinterCommit(*dc, t)) return 0;
  return dib.height;
}
PF_BOUNDARY(0)

PF_EXTERN_C PF_API int SetDIBitsToDevice(HDC hdc, int xDest, int yDest, DWORD w, DWORD h, int xSrc,
                                         int ySrc, UINT StartScan, UINT cLines, const void* lpvBits,
                                         const BITMAPINFO* lpbmi, UINT ColorUse) try {
  Lock l(Mutex());
  auto dc = FindDC(hdc);
  // The extents are unsigned; values above the int range would turn negative in the casts below.
  if (!dc || !lpvBits || !lpbmi || w > 0x7FFFFFFF || h > 0x7FFFFFFF) return 0;
  DibSource dib;
  std::vector<PALETTEENTRY> pal = PaletteOf(*dc);
  if (!dib.Init(lpbmi, lpvBits, ColorUse, &pal)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  bool rle = !dib.decoded.empty();
  if (rle) {
    // Decoding yields the complete image, so the caller's scan range no longer applies.
    StartScan = 0;
    cLines = UINT(dib.height);
  }
  int first = int(StartScan),
      last =
          int(std::min<int64_t>(int64_t(StartScan) + cLines, dib.height));  // scans [first, last)
  if (last <= first) return 0;
  int W = int(w), H = int(h);
  Target t;
  std::shared_ptr<Bitmap> scratch;
  if (dc->printer) {
    if (!PrinterTarget(*dc, ToDeviceRect(*dc, RECT{xDest, yDest, xDest + W, yDest + H}), t,
                       scratch))
      return last - first;
  } else if (!MakeTarget(*dc, t)) {
    return dc->info ? 0 : last - first;
  }
  // Top-down image row of DIB scan `s`, and the buffer row holding it.
  Source src = [&](int x, int yTop, uint32_t& raw) {
    if (x < 0 || x >= dib.width || yTop < 0 || yTop >= dib.height) return false;
    int scan = dib.topDown ? yTop : dib.height - 1 - yTop;
    if (scan < first || scan >= last) return false;
    // The caller's buffer starts at scan `first`, whereas a decoded image holds all rows and is
    // addressed from its top.
    const uint8_t* row = rle ? dib.RowTop(yTop) : dib.bits + size_t(scan - first) * dib.stride;
    raw = t.Image(dib.Pixel(row, x));
    return true;
  };
  int top = dib.topDown ? ySrc : dib.height - ySrc - H;
  // The rows given are image rows [lo, hi) counted from the top.
  int lo = dib.topDown ? first : dib.height - last, hi = dib.topDown ? last : dib.height - first;
  RowSource rows;
  // `top` must be the buffer row of image row lo. For scans [0, 10) of a bottom-up image of height
  // 100, lo is 90 and its scan is 9, the last row in the buffer, from which the rows run
  // backwards.
  bool byRows = t.mode == Target::kDirect && !rle &&
                RowsOf(dib.bpp, IsPlain32(dib),
                       dib.bits + size_t((dib.topDown ? lo : dib.height - 1 - lo) - first) *
                                      size_t(dib.stride),
                       dib.topDown ? dib.stride : -dib.stride, 0, RECT{0, lo, dib.width, hi}, rows);
  // W and H serve as both extents, so this neither scales nor mirrors and can take the row path.
  Stretch(*dc, t, xDest, yDest, W, H, xSrc, top, W, H, src, SRCCOPY, nullptr,
          byRows ? &rows : nullptr);
  if (scratch && !PrinterCommit(*dc, t)) return 0;
  return last - first;
}
PF_BOUNDARY(0)

PF_EXTERN_C PF_API COLORREF GetPixel(HDC hdc, int x, int y) try {
  Lock l(Mutex());
  auto dc = FindDC(hdc);
  if (!dc) return CLR_INVALID;
  Target t;
  if (!MakeTarget(*dc, t)) return CLR_INVALID;
  POINT p = ToDevice(*dc, x, y);
  int bx = p.x + t.ox, by = p.y + t.oy;
  // Clipped pixels and those outside the surface can't be read and give CLR_INVALID.
  if (!t.Visible(bx, by)) return CLR_INVALID;
  return t.RawToRgb(t.Read(bx, by));
}
PF_BOUNDARY(CLR_INVALID)

PF_EXTERN_C PF_API COLORREF SetPixel(HDC hdc, int x, int y, COLORREF color) try {
  Lock l(Mutex());
  auto dc = FindDC(hdc);
  if (!dc) return CLR_INVALID;
  Target t;
  if (!MakeTarget(*dc, t)) return CLR_INVALID;
  POINT p = ToDevice(*dc, x, y);
  int bx = p.x + t.ox, by = p.y + t.oy;
  if (!t.Visible(bx, by)) return CLR_INVALID;
  uint32_t raw = t.Solid(color);
  t.Write(bx, by, raw);
  // Returns the colour actually stored, which can differ from the requested one when the target
  // can't represent it.
  return t.RawToRgb(raw);
}
PF_BOUNDARY(CLR_INVALID)

PF_EXTERN_C PF_API BOOL SetPixelV(HDC hdc, int x, int y, COLORREF color) try {
  // Only success is reported, so a colour changed by the target's format still counts as TRUE.
  return SetPixel(hdc, x, y, color) != CLR_INVALID;
}
PF_BOUNDARY(FALSE)
