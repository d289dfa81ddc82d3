// Composing icon images over a background colour: a new picture from a colour image and its
// mask, composing in place, and classifying single pixels.
#include <vector>

#include "icon_internal.h"

using namespace iconcodec;

namespace {

// Combines a colour image with its mask over a background colour and tells how a single pixel
// would come out. The shared rule is that a pixel with a clear mask keeps its colour, a masked
// black one takes the background, and a masked non-black one gives an inverted or XORed colour.
// Pixels is opened first; it checks depth and size and copies the colour table, and its readers
// work from that state. One entry point allocates a new picture, another overwrites the caller's
// pixels, and the single-pixel queries write nothing.
struct Colour {
  BYTE b, g, r;
  bool Black() const { return (b | g | r) == 0; }
  bool operator==(const Colour& o) const { return b == o.b && g == o.g && r == o.r; }
};

// A COLORREF keeps red in its low byte and blue in its third, so 0x00102030 gives b 0x10, g 0x20
// and r 0x30.
Colour FromRef(COLORREF c) { return {BYTE(c >> 16), BYTE(c >> 8), BYTE(c)}; }
Colour Inverse(Colour c) { return {BYTE(255 - c.b), BYTE(255 - c.g), BYTE(255 - c.r)}; }

// Reads the pixels of one image of 1, 4, 8, 24 or 32 bits through its colour table.
class Pixels {
 public:
  // Must succeed before the readers are used. Heights below 1 are refused, so a top-down picture
  // with a negative height does not get in. The pixels stay the caller's and must outlive this
  // object, while the colour table is copied.
  bool Open(const BITMAPINFOHEADER* h, const BYTE* bits) {
    bits_ = h->biBitCount;
    if (bits_ != 1 && bits_ != 4 && bits_ != 8 && bits_ != 24 && bits_ != 32) return false;
    if (h->biWidth < 1 || h->biHeight < 1 || bits == nullptr) return false;
    if (bits_ <= 8 && !ReadTable(h, table_)) return false;
    data_ = bits;
    height_ = h->biHeight;
    row_ = ColourRowBytes(h->biWidth, bits_);
    return true;
  }
  // y counts from the top of the picture. The pointer is writable although data_ is const, because
  // ICO_OverlapBits stores its result through it.
  BYTE* Row(int y) const { return RowFromTop(data_, row_, height_, y); }
  int Index(const BYTE* row, int x) const { return IndexAt(row, bits_, x); }
  Colour At(const BYTE* row, int x) const {
    if (bits_ <= 8) {
      const RGBQUAD& q = table_[Index(row, x)];
      return {q.rgbBlue, q.rgbGreen, q.rgbRed};
    }
    const BYTE* p = row + x * (bits_ / 8);
    return {p[0], p[1], p[2]};
  }
  int bits_ = 0;
  RGBQUAD table_[256];

 private:
  const BYTE* data_ = nullptr;
  int height_ = 0;
  int64_t row_ = 0;
};

inline bool MaskBit(const BYTE* row, int x) { return (row[x >> 3] >> (7 - (x & 7))) & 1; }

// For 24 or 32 bits; palette depths are written with SetIndexAt instead.
inline void PutColour(BYTE* row, int bits, int x, Colour c) {
  BYTE* p = row + x * (bits / 8);
  p[0] = c.b;
  p[1] = c.g;
  p[2] = c.r;
  if (bits == 32) p[3] = 0;
}

// The first entry of the first `count` entries equal to the colour, or -1.
int Find(const RGBQUAD* table, int count, Colour c) {
  for (int i = 0; i < count; ++i)
    if (table[i].rgbBlue == c.b && table[i].rgbGreen == c.g && table[i].rgbRed == c.r) return i;
  return -1;
}

}  // namespace

PF_EXTERN_C PF_API int ICO_OverlapBitsTrue(COLORREF background, const BITMAPINFOHEADER* header,
                                           const BYTE* bits, const BYTE* maskBits, int paletteMode,
                                           BITMAPINFOHEADER** outHeader, BYTE** outBits) try {
  const pixview::InfoHeader normal(header);
  header = normal.get();
  Pixels in;
  if (header == nullptr || maskBits == nullptr || outHeader == nullptr || outBits == nullptr ||
      !in.Open(header, bits))
    return 0;
  const int inBits = header->biBitCount;
  int outDepth = inBits == 32 ? 32 : 24;
  // Two extra colours must fit beside the picture's own, so the palette grows: 1 bit has 2 entries
  // and goes to 4 bits, 4 bits has 16 and goes to 8. An 8-bit picture can already use all 256
  // entries and becomes 24-bit.
  if (paletteMode && inBits <= 4) outDepth = inBits == 1 ? 4 : 8;
  BITMAPINFOHEADER t;
  DIB_GetHeader(header, &t);
  t.biBitCount = WORD(outDepth);
  BITMAPINFOHEADER* oh;
  BYTE* ob;
  if (!DIB_Alloc(&t, 0, &oh, &ob)) return 0;
  const int w = header->biWidth, h = header->biHeight, n = inBits <= 8 ? 1 << inBits : 0;
  const int64_t outRow = ColourRowBytes(w, outDepth), maskRow = MaskRowBytes(w);
  const Colour bg = FromRef(background);
  for (int y = 0; y < h; ++y) {
    const BYTE* src = in.Row(y);
    const BYTE* mask = RowFromTop(maskBits, maskRow, h, y);
    BYTE* dst = RowFromTop(ob, outRow, h, y);
    for (int x = 0; x < w; ++x) {
      const Colour c = in.At(src, x);
      const bool set = MaskBit(mask, x);
      if (outDepth <= 8) {
        // Entry n holds the background and n + 1 its inverse, 16 and 17 for a 4-bit input. A
        // masked non-black pixel takes the inverse whatever its colour, which matches the XOR
        // below for white: 255 ^ 48 = 207 = 255 - 48.
        SetIndexAt(dst, outDepth, x, !set ? in.Index(src, x) : c.Black() ? n : n + 1);
      } else {
        PutColour(dst, outDepth, x,
                  !set        ? c
                  : c.Black() ? bg
                              : Colour{BYTE(c.b ^ bg.b), BYTE(c.g ^ bg.g), BYTE(c.r ^ bg.r)});
      }
    }
  }
  if (outDepth <= 8) {
    auto* table = reinterpret_cast<RGBQUAD*>(reinterpret_cast<BYTE*>(oh) + 40);
    // Clears the whole table first, since just n + 2 entries are filled below.
    std::memset(table, 0, size_t(4) << outDepth);
    std::memcpy(table, in.table_, size_t(4) * n);
    table[n] = RGBQUAD{bg.b, bg.g, bg.r, 0};
    const Colour inv = Inverse(bg);
    table[n + 1] = RGBQUAD{inv.b, inv.g, inv.r, 0};
  }
  *outHeader = oh;
  *outBits = ob;
  return 1;
}
PF_BOUNDARY(0)

PF_EXTERN_C PF_API int ICO_OverlapBits(COLORREF background, const BITMAPINFOHEADER* maskHeader,
                                       const BYTE* maskBits, BITMAPINFOHEADER* callerHeader,
                                       BYTE* bits) try {
  // Only the pixels change: the header is read through its normal form.
  const pixview::InfoHeader normal(callerHeader), normalMask(maskHeader);
  const BITMAPINFOHEADER* header = normal.get();
  maskHeader = normalMask.get();
  Pixels in;
  if (header == nullptr || maskBits == nullptr || !in.Open(header, bits)) return 0;
  const int w = header->biWidth, h = header->biHeight;
  Pixels mask;
  int maskDepth = 1;
  if (maskHeader) {
    if (!mask.Open(maskHeader, maskBits) || maskHeader->biWidth < w || maskHeader->biHeight < h)
      return 0;
    maskDepth = maskHeader->biBitCount;
  }
  const int64_t maskRow = ColourRowBytes(w, maskDepth);
  const Colour bg = FromRef(background), inv = Inverse(bg);
  const int depth = header->biBitCount;
  int colourIndex = -1, inverseIndex = -1;
  if (depth <= 8) {
    colourIndex = Find(in.table_, 1 << depth, bg);
    inverseIndex = Find(in.table_, 1 << depth, inv);
    if (depth == 1 && colourIndex < 0) {
      // In a two-colour table without the background colour, entry 0 stands in for the background
      // if it is white, otherwise entry 1 does, and the other entry serves as the inverse. For
      // black then white this gives colourIndex 1 and inverseIndex 0.
      const bool whiteFirst = Find(in.table_, 1, Colour{255, 255, 255}) == 0;
      colourIndex = whiteFirst ? 0 : 1;
      inverseIndex = whiteFirst ? 1 : 0;
    }
  }
  for (int y = 0; y < h; ++y) {
    BYTE* row = in.Row(y);
    const BYTE* m = RowFromTop(maskBits, maskRow, h, y);
    for (int x = 0; x < w; ++x) {
      bool set;
      // A 1-bit mask is tested by its raw bit; its colour table plays no part.
      if (maskDepth == 1) {
        set = MaskBit(m, x);
      } else {
        const Colour c = mask.At(m, x);
        // A deeper mask marks a pixel when all three channels are non-zero, so pure red does not
        // count.
        set = c.b && c.g && c.r;
      }
      if (!set) continue;
      // Read before the write below, as source and result are the same pixel.
      const Colour c = in.At(row, x);
      if (depth > 8) {
        PutColour(row, depth, x,
                  c.Black()        ? bg
                  : maskDepth != 1 ? inv
                                   : Colour{BYTE(c.b ^ bg.b), BYTE(c.g ^ bg.g), BYTE(c.r ^ bg.r)});
      } else {
        const int index = c.Black() ? colourIndex : inverseIndex;
        // A palette without the wanted colour leaves -1 here and the pixel stays as it is; the
        // call still returns 1.
        if (index >= 0) SetIndexAt(row, depth, x, index);
      }
    }
  }
  return 1;
}
PF_BOUNDARY(0)

PF_EXTERN_C PF_API int kqImgGetPixelClrInfo(const BITMAPINFOHEADER* header, BYTE** rows,
                                            BYTE** maskRows, int x, int y) {
  const pixview::InfoHeader normal(header);
  header = normal.get();
  Pixels in;
  // rows[0] just meets Open's need for a non-null pointer. The pixel itself comes from rows[y],
  // with no row arithmetic.
  if (header == nullptr || rows == nullptr || maskRows == nullptr || header->biBitCount == 32 ||
      x < 0 || y < 0 || x >= header->biWidth || y >= header->biHeight || !in.Open(header, rows[0]))
    return 0;
  if (!MaskBit(maskRows[y], x)) return OVERLAP_OPAQUE;
  return in.At(rows[y], x).Black() ? OVERLAP_TRANSPARENT : OVERLAP_INVERTED;
}

PF_EXTERN_C PF_API int ICO_GetPixelClrInfo(const BITMAPINFOHEADER* header, const BYTE* bits,
                                           const BYTE* maskBits, int x, int y) try {
  const pixview::InfoHeader normal(header);
  header = normal.get();
  // A height below 1 has to be refused before h sets the length of the vectors.
  if (header == nullptr || bits == nullptr || maskBits == nullptr || header->biBitCount == 32 ||
      header->biWidth < 1 || header->biHeight < 1 || x < 0 || y < 0 || x >= header->biWidth ||
      y >= header->biHeight)
    return 0;
  const int h = header->biHeight;
  std::vector<BYTE*> rows(h), maskRows(h);
  const int64_t row = ColourRowBytes(header->biWidth, header->biBitCount),
                maskRow = MaskRowBytes(header->biWidth);
  // Index 0 is the top row in both arrays, so y means the same here as in the call below.
  for (int i = 0; i < h; ++i) {
    rows[i] = RowFromTop(bits, row, h, i);
    maskRows[i] = RowFromTop(maskBits, maskRow, h, i);
  }
  return kqImgGetPixelClrInfo(header, rows.data(), maskRows.data(), x, y);
}
PF_BOUNDARY(0)
