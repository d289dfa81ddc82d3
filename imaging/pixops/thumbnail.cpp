// The zoom of a transparency mask and the thumbnail pipeline.
#include <cstring>

#include "pixfilters.h"
#include "pixgeometry.h"
#include "ditherkit.h"
#include "pixops_internal.h"

using namespace pixops;

namespace {

// Makes thumbnails in place: the picture is turned, zoomed, passed through an effect and reduced
// to the wanted depth, and each step replaces the caller's header and bits. Transparency travels
// beside it as a separate 8-bit mask, taken before the colours are converted and zoomed to the
// same target, then stamped back as a palette index or a colour at the end. That order matters,
// since the conversion to 24 bits drops the palette entry or alpha that the mask is made from. The
// mask zoom is also an entry of its own and ends in a threshold, so its result is pure black and
// white.
constexpr COLORREF kNoColour = static_cast<COLORREF>(-1);

// The mask value of pixel x of a mask row: the blue byte of the pixel or of its palette entry.
BYTE MaskValue(const pixview::View& mask, const BYTE* row, int x) { return mask.Colour(row, x)[0]; }

// Copies the colour table of a palette picture into another of the same depth.
void CopyTable(const BITMAPINFOHEADER* from, BITMAPINFOHEADER* to) {
  int count = 0, entry = 0;
  const BYTE* table = DIB_GetColorTableEx(from, &count, &entry);
  // A true colour target or a source without a table leaves the target as it is.
  if (to->biBitCount <= 8 && table != nullptr)
    DIB_SetColorTable(count, entry, table, 1, to, DIB_GetColorTable(to, nullptr, nullptr));
}

// Sets every entry (8 bits) or pixel (24, 32 bits) of a mask to white or black by whether the
// mean of its blue, green and red reaches the threshold.
void Threshold(const pixview::View& v, int threshold) {
  // The mean is cut to an integer: the bytes 96, 0, 0 give 32 and reach a threshold of 32, while
  // 95, 0, 0 give 31 and do not. The fourth byte of an entry or a 32-bit pixel is set too but does
  // not count in the mean.
  auto apply = [threshold](BYTE* p, int bytes) {
    std::memset(p, (p[0] + p[1] + p[2]) / 3 >= threshold ? 255 : 0, static_cast<size_t>(bytes));
  };
  // Changing the 256 entries recolours an 8-bit mask without touching its pixels, so the indexes
  // keep their old values and must be read through the table.
  if (v.depth == 8) {
    for (int i = 0; i < 256; ++i) apply(v.table + 4 * i, 4);
    return;
  }
  const int bytes = v.depth / 8;
  for (int y = 0; y < v.height; ++y)
    for (int x = 0; x < v.width; ++x) apply(v.Row(y) + static_cast<ptrdiff_t>(x) * bytes, bytes);
}

// The zoomed copy of a mask (8, 24 or 32 bits) at `size`: 1 made, 0 failed, -1 memory.
int ZoomMask(const BITMAPINFOHEADER* mh, const BYTE* mb, const BITMAPINFOHEADER& m, SIZE size,
             Pic& out) {
  const int depth = m.biBitCount;
  // Growing in even one direction takes the plain zoom at the mask's own depth, which needs the
  // same table in the copy.
  if (size.cx > m.biWidth || size.cy > m.biHeight) {
    if (!out.Alloc(m, size.cx, size.cy, depth)) return -1;
    CopyTable(mh, out.h);
    return DIB_Zoom(nullptr, mh, mb, 0, out.h, out.b) ? 1 : 0;
  }
  // The filtered zoom reads 24 bits at most: a 32-bit mask (every byte the alpha) goes as 24.
  Pic in24;
  if (depth == 32 && !DIB_ConvertBitCount1(mh, mb, 24, &in24.h, &in24.b)) return -1;
  Pic z;
  if (!z.Alloc(m, size.cx, size.cy, 24)) return -1;
  // in24 is filled for a 32-bit mask alone; 8-bit and 24-bit masks go to the filter directly.
  if (!DIB_ZoomFilter(nullptr, 0, in24.h ? in24.h : mh, in24.h ? in24.b : mb, z.h, z.b)) return 0;
  if (depth == 24) {
    std::swap(out.h, z.h);
    std::swap(out.b, z.b);
    return 1;
  }
  if (!out.Alloc(m, size.cx, size.cy, depth)) return -1;
  if (depth == 32) return DIB_ConvertBuff(z.h, z.b, out.h, out.b) ? 1 : 0;
  // The table has to be in place first, because the quantizer maps the filtered 24-bit pixels onto
  // the entries it is given.
  CopyTable(mh, out.h);
  BYTE* table = DIB_GetColorTable(out.h, nullptr, nullptr);
  return DIB_Quantizer(z.h, z.b, QUANTIZE_PALETTE_FS, 256, 8, table, out.b) > 0 ? 1 : 0;
}

}  // namespace

PF_EXTERN_C PF_API int DIB_ZoomAlphaChannel(const SIZE* size, int threshold,
                                            BITMAPINFOHEADER* maskHeader, BYTE* maskBits,
                                            BITMAPINFOHEADER** outHeader, BYTE** outBits) try {
  // The outputs are cleared before the checks, so a caller finds null pointers after a refusal.
  if (outHeader != nullptr) *outHeader = nullptr;
  if (outBits != nullptr) *outBits = nullptr;
  BITMAPINFOHEADER m;
  pixview::View check;
  if (outHeader == nullptr || outBits == nullptr || maskBits == nullptr ||
      !DIB_GetHeader(maskHeader, &m) || !check.Open(&m, maskBits))
    return 0;
  if (m.biBitCount != 8 && m.biBitCount != 24 && m.biBitCount != 32) return 0;
  // A negative threshold selects 32. Zero is a real value and turns the whole mask white, as every
  // mean reaches it.
  if (threshold < 0) threshold = 32;
  // The transparent colour is read before the next call overwrites it with white in the caller's
  // mask. The saved colour is put on the result after the threshold, which would otherwise wipe it
  // out.
  const COLORREF transparent = DIB_GetTransparentColor(maskHeader, maskBits);
  DIB_SetTransparentColor(RGB(255, 255, 255), maskHeader, maskBits);

  Pic r;
  // With no size, or the mask's own size, the mask is just copied, but the copy still goes through
  // the threshold.
  if (size != nullptr && (size->cx != m.biWidth || size->cy != m.biHeight)) {
    if (size->cx <= 0 || size->cy <= 0) return 0;
    const int done = ZoomMask(maskHeader, maskBits, m, *size, r);
    if (done != 1) return done;
  } else {
    if (!r.Alloc(m, m.biWidth, m.biHeight, m.biBitCount)) return -1;
    if (!DIB_ConvertBuff(maskHeader, maskBits, r.h, r.b)) return 0;
  }
  pixview::View v;
  v.Open(r.h, r.b);
  Threshold(v, threshold);
  DIB_SetTransparentColor(transparent, r.h, r.b);
  *outHeader = r.h;
  *outBits = r.b;
  // The caller owns the buffers from here on, so r must let go of them.
  r.h = nullptr;
  r.b = nullptr;
  return 1;
}
// Completes the try that starts on the signature, as a function try block must be followed by its
// handler.
PF_BOUNDARY(0)

PF_EXTERN_C PF_API int DIB_Thumnail(LONG angle, int mode, const SIZE* box, int effect, int zoom,
                                    int keepTransparency, COLORREF transparentColour, int depth,
                                    int depthOverride, const RGBQUAD* palette,
                                    BITMAPINFOHEADER** header, BYTE** bits,
                                    BITMAPINFOHEADER** maskHeader, BYTE** maskBits) try {
  if (maskHeader != nullptr) *maskHeader = nullptr;
  if (maskBits != nullptr) *maskBits = nullptr;
  BITMAPINFOHEADER h;
  if (header == nullptr || bits == nullptr || *bits == nullptr || !DIB_GetHeader(*header, &h))
    return 0;
  // d counts colour bits, not stored bits. One bit asked of a deeper picture becomes 2, the
  // override then replaces that value, and 9 to 24 all mean 24. Depth 1 for a 24-bit picture thus
  // gives four colours, or two if the override is 1.
  int d = depth;
  if (d == 1 && h.biBitCount != 1) d = 2;
  if (depthOverride > 0) d = depthOverride;
  if (d < 1 || d > 24) return 0;
  if (d > 8) d = 24;
  SIZE target;
  // The target is worked out from the picture before it is turned, since the angle is already
  // taken into account here.
  if (!DIB_ZoomSize(*header, angle, mode, box, &target) || target.cx <= 0 || target.cy <= 0)
    return 0;

  // A whole turn (0.5 or 360 degrees) is no rotation.
  if (angle != 0) {
    Pic turned;
    // An answer of 0 leaves the picture as it was and the pipeline goes on; anything other than 0
    // or 1 ends it.
    const int done = DIB_Operation(DIBOP_ROTATE, angle, *header, *bits, &turned.h, &turned.b);
    if (done == 1)
      Replace(header, bits, turned);
    else if (done != 0)
      return 0;
  }

  COLORREF colour = transparentColour;
  int t = -1;
  Pic mask;
  // The mask is taken after the turn, so that it matches the picture, and before any conversion to
  // 24 bits. If no transparency is found the mask is dropped, and the later steps test for that
  // through mask.h.
  if (keepTransparency) {
    DIB_GetHeader(*header, &h);
    if (!mask.Alloc(h, h.biWidth, h.biHeight, 8)) return -1;
    if (DIB_GetAlphaChannel(*header, *bits, mask.h, mask.b) <= 0) {
      mask.Reset();
    } else if (h.biBitCount <= 8) {
      t = DIB_GetAlphaChannelIndex(*header);
      // A colour from the caller wins and is written into the transparent entry. Otherwise the
      // entry's own colour is remembered, so that it can be restored after the conversion.
      if (t >= 0 && colour != kNoColour)
        DIB_SetTransparentColor(colour, *header, *bits);
      else if (t >= 0)
        colour = DIB_GetIndexColor(*header, t);
    }
  }

  int r;
  DIB_GetHeader(*header, &h);
  if (h.biBitCount == 32 && (r = MakeTrueColour(header, bits)) != 1) return r;
  DIB_GetHeader(*header, &h);
  const bool resize = h.biWidth != target.cx || h.biHeight != target.cy;
  // A picture bound for 1 bit is equalised as grey before it shrinks, and this is skipped when the
  // size stays the same.
  if (resize && d == 1 && h.biBitCount > 1) {
    Pic grey;
    if (!grey.Alloc(h, h.biWidth, h.biHeight, 24)) return -1;
    if ((r = DIB_HistEqualize(nullptr, *header, *bits, 1, grey.h, grey.b)) != 1) return r;
    Replace(header, bits, grey);
  }
  if (resize) {
    if ((r = MakeTrueColour(header, bits)) != 1) return r;
    DIB_GetHeader(*header, &h);
    Pic z;
    if (!z.Alloc(h, target.cx, target.cy, 24)) return -1;
    // The two named filters serve whenever a side shrinks. Otherwise block averaging needs both
    // sides to shrink: 300 x 200 to 150 x 100 is averaged, but 300 x 200 to 300 x 100 is
    // interpolated.
    const bool wider = h.biWidth > target.cx, taller = h.biHeight > target.cy;
    int done;
    if ((wider || taller) && (zoom == THUMBZOOM_MITCHELL || zoom == THUMBZOOM_TRIANGLE))
      done = DIB_ZoomFilter(nullptr, zoom == THUMBZOOM_TRIANGLE ? 1 : 0, *header, *bits, z.h, z.b);
    else if (wider && taller)
      done = DIB_ZoomOut(nullptr, *header, *bits, 0, 0, target.cx, target.cy, z.b);
    else
      done = DIB_Zoom(nullptr, *header, *bits, ZOOMMETHOD_BILINEAR, z.h, z.b);
    if (!done) return 0;
    Replace(header, bits, z);
  }
  if (mask.h != nullptr) {
    Pic zoomed;
    // This runs even when the size is unchanged, because the threshold makes every mask value 0 or
    // 255, and the later tests compare with exactly 255.
    if ((r = DIB_ZoomAlphaChannel(&target, 32, mask.h, mask.b, &zoomed.h, &zoomed.b)) <= 0)
      return r;
    std::swap(mask.h, zoomed.h);
    std::swap(mask.b, zoomed.b);
  }
  if (effect != 0) {
    if ((r = MakeTrueColour(header, bits)) != 1) return r;
    // The filter gets the addresses of both pointers, so it may replace the picture; the header is
    // read again afterwards.
    if (!DIB_EffectFilter(effect, header, bits)) return 0;
  }

  pixview::View mv;
  if (mask.h != nullptr) mv.Open(mask.h, mask.b);
  // Calls f(pixel row, x) for every pixel whose mask value is 255.
  auto forMasked = [&](const pixview::View& p, auto f) {
    // The loop keeps to the area that picture and mask share, so neither is read past its end.
    const int rows = p.height < mv.height ? p.height : mv.height;
    const int cols = p.width < mv.width ? p.width : mv.width;
    for (int y = 0; y < rows; ++y)
      for (int x = 0; x < cols; ++x)
        if (MaskValue(mv, mv.Row(y), x) == 255) f(p.Row(y), x);
  };

  DIB_GetHeader(*header, &h);
  if (h.biBitCount != d || palette != nullptr) {
    // Hidden pixels are painted white so that their colours do not take up palette entries that
    // visible pixels need.
    if (mask.h != nullptr && d < 24) {
      if ((r = MakeTrueColour(header, bits)) != 1) return r;
      pixview::View p;
      p.Open(*header, *bits);
      forMasked(p, [](BYTE* row, int x) { std::memset(row + 3 * x, 255, 3); });
    }
    DIB_GetHeader(*header, &h);
    // Depths between the stored ones are rounded up: d = 3 is stored at 4 bits but uses at most 8
    // of the 16 entries.
    const int stored = d == 1 ? 1 : d <= 4 ? 4 : d <= 8 ? 8 : 24;
    Pic n;
    if (!n.Alloc(h, h.biWidth, h.biHeight, stored)) return -1;
    int m = 1 << d;
    if (stored > 1) {
      // One colour is held back for the transparent entry, so 8 bits leave 255 for the picture.
      if (mask.h != nullptr && d < 24) --m;
      if (d == 24 || palette == nullptr) {
        RGBQUAD colours[256];
        int counts[256];
        // The colours are counted only where the arrays of 256 can hold them. A picture with more
        // than m colours passes 0, which means that there is no exact list to keep.
        int count = m <= 256 ? DIB_CountColor(*header, *bits, m, colours, counts) : 0;
        if (count > m) count = 0;
        if (DIB_Convert(*header, *bits, QUANTIZE_OPTIMAL_FS, m, 0, count, colours, counts, n.h,
                        n.b) < 0)
          return 0;
      } else {
        BYTE* table = DIB_GetColorTable(n.h, nullptr, nullptr);
        // The caller's palette must hold as many entries as the stored depth, even if d uses
        // fewer: d = 2 reads 16 entries, or 64 bytes.
        std::memcpy(table, palette, sizeof(RGBQUAD) << stored);
        if (DIB_Quantizer(*header, *bits, QUANTIZE_PALETTE_FS, m, stored, table, n.b) <= 0)
          return 0;
      }
    } else {
      // Pictures narrower than 4 or lower than 3 pixels take the ordered dither instead of error
      // diffusion.
      const bool small = h.biWidth < 4 || h.biHeight < 3;
      r = small ? DIB_OrderedDither(*header, *bits, 0, 0, n.h, n.b)
                : DIB_FSDither(*header, *bits, 0, n.h, n.b);
      if (r <= 0) return 0;
    }
    Replace(header, bits, n);
  }

  if (mask.h != nullptr) {
    DIB_GetHeader(*header, &h);
    // Two entries leave no room for a transparent one, so the picture moves to 4 bits and the
    // function answers 2.
    if (h.biBitCount == 1) {
      Pic four;
      if (!four.Alloc(h, h.biWidth, h.biHeight, 4)) return -1;
      if (!DIB_ConvertBuff(*header, *bits, four.h, four.b)) return 0;
      Replace(header, bits, four);
      d = 2;
    }
    pixview::View p;
    p.Open(*header, *bits);
    if (p.depth <= 8) {
      const int m = 1 << d;
      // Masked pixels are not counted, so an entry that they alone use is still free to become the
      // transparent one.
      int used[256] = {};
      for (int y = 0; y < p.height && y < mv.height; ++y)
        for (int x = 0; x < p.width && x < mv.width; ++x)
          if (MaskValue(mv, mv.Row(y), x) != 255) ++used[p.Index(p.Row(y), x)];
      int index = -1;
      // The original transparent index is preferred if it is still free, then the lowest free one.
      // If all m entries are in use the index stays -1 and the picture gets no transparent entry.
      if (palette == nullptr && t >= 0 && t < m && used[t] == 0) index = t;
      for (int i = 0; index < 0 && i < m; ++i)
        if (used[i] == 0) index = i;
      if (index >= 0) {
        BYTE* entry = p.table + 4 * index;
        // A palette given by the caller keeps its colours; only the reserved byte of the chosen
        // entry changes.
        if (palette == nullptr && colour != kNoColour) {
          entry[0] = GetBValue(colour);
          entry[1] = GetGValue(colour);
          entry[2] = GetRValue(colour);
        }
        entry[3] = DIBALPHA_TRANSPARENT;
        forMasked(p, [&](BYTE* row, int x) { pixview::PutIndex(row, x, p.depth, index); });
      }
    } else if (colour != kNoColour) {
      forMasked(p, [&](BYTE* row, int x) {
        BYTE* px = row + static_cast<ptrdiff_t>(x) * (p.depth / 8);
        px[0] = GetBValue(colour);
        px[1] = GetGValue(colour);
        px[2] = GetRValue(colour);
      });
    }
  }
  // The mask is handed over only when both pointers are there, and they receive null if no
  // transparency was found. Clearing the fields gives up ownership.
  if (maskHeader != nullptr && maskBits != nullptr) {
    *maskHeader = mask.h;
    *maskBits = mask.b;
    mask.h = nullptr;
    mask.b = nullptr;
  }
  // The answer is the number of colour bits, so a 4-bit picture with four colours returns 2.
  return d;
}
PF_BOUNDARY(0)
