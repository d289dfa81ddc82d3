// Icon images to pictures (composed over a background, the colour image alone or the mask)
// at a chosen depth, and icon images copied to another bit count.
#include "colorquant.h"
#include "ditherkit.h"
#include "icon_internal.h"

using namespace iconcodec;

namespace {

// A 40-byte header with a full colour table, describing rows that live elsewhere.
struct HeaderOnly {
  BITMAPINFOHEADER h;
  // Follows the 40-byte header directly, where a biSize of 40 places the colour table, so a
  // pointer to h can be passed as a header with its table.
  RGBQUAD table[256];
};

// A picture freed at scope end unless released.
struct Image {
  BITMAPINFOHEADER* header = nullptr;
  BYTE* bits = nullptr;
  // Owns both pointers, so pass an Image by reference: a copy would free the same picture twice.
  // To hand the picture on, set both to null first, as finish in FromIcon does.
  ~Image() { DIB_Free(header, bits); }
  bool Alloc(const BITMAPINFOHEADER& tmpl, int bitCount, int flags = 0) {
    // Changes a copy, so one template can serve pictures of several depths.
    BITMAPINFOHEADER t = tmpl;
    t.biBitCount = WORD(bitCount);
    return DIB_Alloc(&t, flags, &header, &bits) != 0;
  }
};

// Reduces a picture of s bits into a t-bit picture with `colours` colours: 1 done, else 0.
// `ptile` chooses the P-tile threshold for 8 to 1 bit (the depth change of icon blocks).
int Reduce(HWND window, const BITMAPINFOHEADER* sh, BYTE* sb, int s, int t, int colours, bool ptile,
           BITMAPINFOHEADER* dh, BYTE* db) {
  // Picks the method by target depth. The threshold is found from the luminance histogram and then
  // applied to the same picture. FromIcon passes 24-bit sources with ptile false, so its 1-bit
  // results are dithered; ICO_TransformBuff passes true and gets the threshold for 8-bit icons.
  if (t == 1 && s == 8 && ptile) {
    const ChannelFractions half{0, 0x8000, 0x8000, 0x8000, 0x8000};
    ChannelThresholds level{};
    if (DIB_PtileMethod(sh, sb, nullptr, nullptr, &half, HISTCHANNEL_LUMINANCE, &level) <= 0)
      return 0;
    return DIB_Threshold(sh, sb, 0, unsigned(level.luminance), THRESHOLD_GREATER, dh, db) > 0;
  }
  if (t == 1 && s >= 8) return DIB_OrderedDither(sh, sb, 0, 0, dh, db) > 0;
  if (t == 4) return DIB_VGAQuantizer(window, sh, sb, colours, 2, dh, db) > 0;
  if (DIB_TwoPassQuantizer(sh, sb, colours, 2, dh, db) <= 0) return 0;
  // Reached for 1 bit just when the source has fewer than 8 bits. The table gets pure black and
  // white while the pixel indexes stay as the quantizer wrote them.
  if (t == 1) {
    auto* table = reinterpret_cast<RGBQUAD*>(reinterpret_cast<BYTE*>(dh) + 40);
    table[0] = RGBQUAD{0, 0, 0, 0};
    table[1] = RGBQUAD{255, 255, 255, 0};
  }
  return 1;
}

// Halves the icon's stored height for the life of the scope.
class HalfHeight {
 public:
  explicit HalfHeight(BITMAPINFOHEADER* h) : h_(h), stored_(h->biHeight) { h->biHeight /= 2; }
  // Puts back the saved value instead of doubling, so an odd height survives: 65 becomes 32 and
  // then 65 again.
  ~HalfHeight() { h_->biHeight = stored_; }

 private:
  BITMAPINFOHEADER* h_;
  LONG stored_;
};

// The leftmost pixel is the top bit of its byte: x = 10 is in byte 1, shifted right by 5.
inline bool Masked(const BYTE* maskBits, int64_t maskRow, int height, int x, int y) {
  return (RowFromTop(maskBits, maskRow, height, y)[x >> 3] >> (7 - (x & 7))) & 1;
}

// Masked pixels of the output become black where the 24-bit copy is black, else white (the
// nearest entries for a palette output; the fourth byte of 32-bit pixels 0).
void RestoreMasked(const IconImage& icon, const Image& copy, const Image& out) {
  const BITMAPINFOHEADER* h = out.header;
  const int w = h->biWidth, height = h->biHeight, depth = h->biBitCount;
  int black = 0, white = 1;
  if (depth <= 8) {
    auto* table = reinterpret_cast<const RGBQUAD*>(reinterpret_cast<const BYTE*>(h) + 40);
    // The palette may lack exact black or white, so the nearest entries stand in for them.
    black = DIB_CalcNearestColor(0, 0, 0, 1 << depth, table);
    white = DIB_CalcNearestColor(255, 255, 255, 1 << depth, table);
  }
  const int64_t row = ColourRowBytes(w, depth), copyRow = ColourRowBytes(w, 24),
                maskRow = MaskRowBytes(w);
  for (int y = 0; y < height; ++y) {
    const BYTE* c = RowFromTop(copy.bits, copyRow, height, y);
    BYTE* o = RowFromTop(out.bits, row, height, y);
    for (int x = 0; x < w; ++x) {
      if (!Masked(icon.maskBits, maskRow, height, x, y)) continue;
      // Decided on the copy's colours, not the output's, because the reduction may have moved
      // black to another colour or another colour to black.
      const bool isBlack = (c[3 * x] | c[3 * x + 1] | c[3 * x + 2]) == 0;
      if (depth <= 8) {
        SetIndexAt(o, depth, x, isBlack ? black : white);
      } else {
        BYTE* p = o + x * (depth / 8);
        std::memset(p, isBlack ? 0 : 255, 3);
        if (depth == 32) p[3] = 0;
      }
    }
  }
}

// Both conversions of an icon to a picture; `transparent` is null for the plain form.
int FromIcon(HWND window, IconImage* icon, int overrideBits, int part, int depth,
             COLORREF background, BITMAPINFOHEADER** outHeader, BYTE** outBits, int* transparent,
             bool ex) {
  // Part 1 is the colour image alone, part 2 the mask alone, and every other value means the
  // composed picture.
  if (part != 1 && part != 2) part = 0;
  if (icon == nullptr || icon->header == nullptr || outHeader == nullptr || outBits == nullptr)
    return 0;
  BITMAPINFOHEADER* ih = icon->header;
  // Each part needs just the bits it reads: the colour image does without the mask and the mask
  // without the colour image. The stored height covers both, hence at least 2.
  if ((part != 2 && icon->colorBits == nullptr) || (part != 1 && icon->maskBits == nullptr) ||
      !ValidBitCount(ih->biBitCount) || ih->biWidth < 1 || ih->biHeight < 2)
    return 0;
  const int s = ih->biBitCount;
  // A non-zero override wins. Otherwise a mask comes out as 1 bit and the rest at the asked depth.
  // The override changes the output format alone; the number of colours still follows depth.
  const int outDepth = overrideBits ? overrideBits : part == 2 ? 1 : depth;
  const int colours = depth == 1 || depth == 4 || depth == 8 ? 1 << depth : 0;
  BITMAPINFOHEADER t = *ih;
  t.biSize = 40;
  t.biHeight = ih->biHeight / 2;
  Image out;
  if (!out.Alloc(t, outDepth)) return 0;
  // The converter must see the height of one image, not the doubled one. The icon's own header is
  // changed, so it must not be used elsewhere during the call; the old height returns on every
  // exit from here on.
  HalfHeight half(ih);
  int index = -1, reduceTo = colours;
  if (ex && (outDepth == 4 || outDepth == 8)) {
    // Picks the index that marks transparent pixels. With depth 4 in an 8-bit output the 16
    // colours use 0 to 15 and the index is 16. With depth 8 in 8 bits a reduction is limited to
    // 255 colours, and the index is 255.
    if (depth < outDepth) {
      index = colours;
    } else if (depth == outDepth) {
      index = reduceTo = colours - 1;
    }
  }
  // Every exit below goes through here, so the index is reported on failure too. On success the
  // picture passes to the caller, and clearing the pointers keeps out from freeing it; on failure
  // out still owns and frees it.
  auto finish = [&](int r) {
    if (ex) *transparent = index;
    if (r == 1) {
      *outHeader = out.header;
      *outBits = out.bits;
      out.header = nullptr;
      out.bits = nullptr;
    }
    return r;
  };
  if (part == 1) return finish(DIB_ConvertBuff(ih, icon->colorBits, out.header, out.bits) > 0);
  if (part == 2) {
    // The mask has no header of its own, so it gets a 1-bit one with black and white entries: set
    // bits, the transparent pixels, come out white.
    HeaderOnly bw{t, {{0, 0, 0, 0}, {255, 255, 255, 0}}};
    bw.h.biBitCount = 1;
    return finish(DIB_ConvertBuff(&bw.h, icon->maskBits, out.header, out.bits) > 0);
  }
  // Colours are reduced just when the icon has more bits than asked for: a 24-bit icon at depth 8
  // is reduced, a 4-bit one is converted directly.
  const bool reduce = colours != 0 && s != 1 && s > depth;
  Image copy;
  if ((reduce || ex) && (!copy.Alloc(t, 24, DIBALLOC_FORCE24) ||
                         DIB_ConvertBuff(ih, icon->colorBits, copy.header, copy.bits) <= 0))
    return finish(0);
  if (!reduce) {
    if (DIB_ConvertBuff(ih, icon->colorBits, out.header, out.bits) <= 0) return finish(0);
  } else {
    // Reduced at depth first and then converted to outDepth, since an override can make the two
    // differ: depth 4 with override 8 gives 16 colours in an 8-bit picture.
    Image reduced;
    if (!reduced.Alloc(t, depth) ||
        !Reduce(window, copy.header, copy.bits, 24, depth, reduceTo, false, reduced.header,
                reduced.bits) ||
        DIB_ConvertBuff(reduced.header, reduced.bits, out.header, out.bits) <= 0)
      return finish(0);
  }
  // Masked pixels get the reserved index and the function ends here, so the background colour has
  // no effect on this path.
  if (index >= 0) {
    const int w = t.biWidth, h = t.biHeight;
    const int64_t row = ColourRowBytes(w, outDepth), maskRow = MaskRowBytes(w);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        if (Masked(icon->maskBits, maskRow, h, x, y))
          SetIndexAt(RowFromTop(out.bits, row, h, y), outDepth, x, index);
    return finish(1);
  }
  // Must come before composing: ICO_OverlapBits decides by black or not black, and a masked black
  // pixel that the reduction made dark grey would otherwise miss the background colour.
  if (reduce) RestoreMasked(*icon, copy, out);
  return finish(ICO_OverlapBits(background, nullptr, icon->maskBits, out.header, out.bits));
}

}  // namespace

PF_EXTERN_C PF_API int ICO_CreateDIBFromICO(HWND window, IconImage* icon, int overrideBits,
                                            int part, int depth, COLORREF background,
                                            BITMAPINFOHEADER** outHeader, BYTE** outBits) try {
  // The null pointer is fine because it is written just when ex is true.
  return FromIcon(window, icon, overrideBits, part, depth, background, outHeader, outBits, nullptr,
                  false);
}
PF_BOUNDARY(0)

PF_EXTERN_C PF_API int ICO_CreateDIBFromICOEx(HWND window, IconImage* icon, int overrideBits,
                                              int part, int depth, COLORREF background,
                                              BITMAPINFOHEADER** outHeader, BYTE** outBits,
                                              int* transparentIndex) try {
  // A local index lets the caller pass null for transparentIndex, and gives -1 when FromIcon
  // returns before choosing one.
  int index = -1;
  int r = FromIcon(window, icon, overrideBits, part, depth, background, outHeader, outBits, &index,
                   true);
  if (transparentIndex) *transparentIndex = index;
  return r;
}
PF_BOUNDARY(0)

PF_EXTERN_C PF_API int ICO_TransformBuff(HWND window, const IconImage* source, int bitCount,
                                         IconImage* out) try {
  const int t = bitCount;
  if ((t != 1 && t != 4 && t != 8 && t != 24 && t != 32) || source == nullptr || out == nullptr ||
      source->header == nullptr || source->colorBits == nullptr || source->maskBits == nullptr)
    return 0;
  const BITMAPINFOHEADER* sh = source->header;
  const int s = sh->biBitCount;
  // The source table is found right after the header and the new block is laid out for 40 bytes,
  // so other header sizes are refused.
  if (!ValidBitCount(s) || sh->biSize != 40 || sh->biWidth < 1 || sh->biHeight < 2) return 0;
  const int64_t h = sh->biHeight / 2;
  const int64_t row = ColourRowBytes(sh->biWidth, t, sh->biPlanes),
                maskBytes = MaskRowBytes(int64_t{sh->biWidth} * sh->biPlanes) * h;
  // One block holds header, table, colour rows and mask rows. A 32 x 32 icon with one plane at 8
  // bits takes 40 + 1024 + 1024 + 128 = 2216 bytes.
  const int64_t size = sh->biSize + TableBytes(t) + h * row + maskBytes;
  Block block;
  if (!block.Alloc(size)) return 0;
  std::memcpy(block.get(), sh, sh->biSize);
  auto* nh = reinterpret_cast<BITMAPINFOHEADER*>(block.get());
  // The new bit count must be in the header before ICO_SetIconImage runs, as it places the rows by
  // it, and the height must still be the doubled one.
  nh->biBitCount = WORD(t);
  nh->biSizeImage = DWORD(h * row);
  IconImage made{};
  ICO_SetIconImage(block.get(), &made);
  // The mask is 1 bit at every depth, so its rows are copied unchanged.
  std::memcpy(made.maskBits, source->maskBits, size_t(maskBytes));
  // A private header with the height of one image, so the const source keeps its doubled height.
  HeaderOnly src{*sh, {}};
  src.h.biSize = 40;
  src.h.biHeight = LONG(h);
  if (s <= 8)
    std::memcpy(src.table, reinterpret_cast<const BYTE*>(sh) + sh->biSize, size_t(TableBytes(s)));
  // Halved for the conversion, which fills the colour rows alone, and doubled again once that has
  // succeeded.
  nh->biHeight = LONG(h);
  // 32 to 24 bits is a plain conversion: the reduction rule is for palette targets.
  const bool ok =
      t < s && t <= 8
          ? Reduce(window, &src.h, source->colorBits, s, t, 1 << t, true, nh, made.colorBits) == 1
          : DIB_ConvertBuff(&src.h, source->colorBits, nh, made.colorBits) > 0;
  // The block is still owned here and is freed on return; out is written just on success.
  if (!ok) return 0;
  nh->biHeight = LONG(2 * h);
  *out = made;
  block.release();
  return int(size);
}
PF_BOUNDARY(0)
