// The two-picture tests: chromaticity, hue and value, edges, the closed hue mask, halving,
// the luminance band, and luminance with hue and edges.
#include "pixcore.h"
#include "pixeffects.h"
#include "pixfilters.h"
#include "twoimage.h"

namespace {

// Luminance of the chromaticity of a pixel: each channel x 255 / (blue + green + red).
int ChromaLuma(const BYTE* p) {
  // The sum lies in 0 to 765, and black must leave early because the next step divides by it.
  const int sum = p[0] + p[1] + p[2];
  if (sum == 0) return 0;
  // No channel exceeds the sum, so each quotient fits a byte. Brightness cancels out: greys 100
  // and 200 both give 85 per channel (100 * 255 / 300).
  const BYTE n[3] = {BYTE(p[0] * 255 / sum), BYTE(p[1] * 255 / sum), BYTE(p[2] * 255 / sum)};
  return fx::Luma(n);
}

// Black where the second pixel lies in the hue window of the first and is brighter.
bool HueValueWhite(const BYTE* p1, const BYTE* p2, double window) {
  double h1, v1, h2, v2;
  fx::HueValue(p1, &h1, &v1);
  fx::HueValue(p2, &h2, &v2);
  // The comparison is strict, so equal values come out white. Hues 355.2 and 3.1 are about 7.9
  // degrees apart: inside a window of 10, outside one of 5.
  return !(fx::InHueWindow(h1, h2, window) && v1 < v2);
}

// A 24-bit picture of a header's size with the Marr-Hildreth edges of a picture, freed with
// the object.
class Edges {
 public:
  Edges(HWND context, const BITMAPINFOHEADER* header, const BYTE* bits) {
    BITMAPINFOHEADER t;
    DIB_GetHeader(header, &t);
    t.biBitCount = 24;
    // ok_ turns true only when both the allocation and the edge detection succeed, so callers must
    // check ok() before using At().
    if (DIB_Alloc(&t, 0, &header_, &bits_) && bits_ != nullptr)
      ok_ = DIB_EdgeDetect_MH(context, header, bits, header_, bits_) != 0;
  }
  ~Edges() { DIB_Free(header_, bits_); }
  // A copy would free the same two buffers a second time.
  Edges(const Edges&) = delete;
  Edges& operator=(const Edges&) = delete;
  bool ok() const { return ok_; }
  // The blue byte of pixel x of stored row r.
  int At(int x, int r) const { return bits_[r * pixview::RowBytes(24, header_->biWidth) + 3 * x]; }

 private:
  BITMAPINFOHEADER* header_ = nullptr;
  BYTE* bits_ = nullptr;
  bool ok_ = false;
};

}  // namespace

PF_EXTERN_C PF_API int DIB_Test1(HWND, int, const BITMAPINFOHEADER* h1, const BYTE* b1,
                                 const BITMAPINFOHEADER* h2, const BYTE* b2,
                                 const BITMAPINFOHEADER* oh, BYTE* ob) {
  fx::Pair p;
  if (!p.Open(h1, b1, h2, b2, oh, ob)) return 0;
  // Equal luminances give black, as the test is strict.
  p.Paint([](const BYTE* a, const BYTE* b, int, int) { return ChromaLuma(a) > ChromaLuma(b); });
  return 1;
}

PF_EXTERN_C PF_API int DIB_Test2(HWND, const BITMAPINFOHEADER* h1, const BYTE* b1,
                                 const BITMAPINFOHEADER* h2, const BYTE* b2,
                                 const BITMAPINFOHEADER* oh, BYTE* ob) {
  fx::Pair p;
  if (!p.Open(h1, b1, h2, b2, oh, ob)) return 0;
  p.Paint([](const BYTE* a, const BYTE* b, int, int) { return HueValueWhite(a, b, 10); });
  return 1;
}

PF_EXTERN_C PF_API int DIB_Test3(HWND context, const BITMAPINFOHEADER* h1, const BYTE* b1,
                                 const BITMAPINFOHEADER* h2, const BYTE* b2,
                                 const BITMAPINFOHEADER* oh, BYTE* ob) try {
  fx::Pair p;
  if (!p.Open(h1, b1, h2, b2, oh, ob)) return 0;
  // Open has already matched the two sizes, so one (x, r) addresses the same pixel in both edge
  // pictures.
  const Edges e1(context, h1, b1), e2(context, h2, b2);
  if (!e1.ok() || !e2.ok()) return 0;
  // An edge of equal strength in both pictures stays black; only a stronger one in the second
  // turns white.
  p.Paint([&](const BYTE*, const BYTE*, int x, int r) { return e2.At(x, r) > e1.At(x, r); });
  return 1;
}
PF_BOUNDARY(0)

PF_EXTERN_C PF_API int DIB_Test4(HWND context, const BITMAPINFOHEADER* h1, const BYTE* b1,
                                 const BITMAPINFOHEADER* h2, const BYTE* b2,
                                 const BITMAPINFOHEADER* oh, BYTE* ob) {
  fx::Pair p;
  if (!p.Open(h1, b1, h2, b2, oh, ob)) return 0;
  BITMAPINFOHEADER* mh;
  BYTE* mb;
  if (kqImgCreateAlpha(context, p.a.width, p.a.height, &mh, &mb) != 1) return 0;
  // Mask rows are padded, so they are addressed by stride and not by width.
  const int64_t stride = pixview::RowBytes(8, p.a.width);
  for (int r = 0; r < p.a.height; ++r) {
    const BYTE* p1 = p.a.Row(r);
    const BYTE* p2 = p.b.Row(r);
    for (int x = 0; x < p.a.width; ++x, p1 += 3, p2 += 3)
      mb[r * stride + x] = HueValueWhite(p1, p2, 5) ? 255 : 0;
  }
  // No destination is passed; the closed mask is read back from mb itself.
  const bool closed = DIB_Fusion(context, 1, 1, 1, mh, mb, nullptr, nullptr) > 0;
  // If the closing fails, the output is left untouched and 0 is returned.
  if (closed)
    p.Paint([&](const BYTE*, const BYTE*, int x, int r) { return mb[r * stride + x] != 0; });
  // Freed on both paths, and only after Paint, whose callback reads mb.
  DIB_Free(mh, mb);
  return closed;
}

PF_EXTERN_C PF_API int DIB_Test5(HWND, const BITMAPINFOHEADER* header, const BYTE* bits,
                                 const BITMAPINFOHEADER* oh, BYTE* ob) {
  fx::Pic src, out;
  // The output may be smaller than half the source but not larger: a 4 x 2 source accepts 2 x 1
  // and refuses 3 x 2.
  if (header == nullptr || bits == nullptr || oh == nullptr || ob == nullptr ||
      !src.Open(header, bits) || !out.Open(oh, ob) || src.depth != 24 || out.depth != 24 ||
      src.width / 2 < out.width || src.height / 2 < out.height)
    return 0;
  // Rows are paired from the last stored one: heights 4 and 2 read rows 3 and 2 into row 1, then 1
  // and 0 into row 0. An odd source height leaves stored row 0 unused.
  for (int k = 0; k < out.height; ++k) {
    const BYTE* top = src.Row(src.height - 1 - 2 * k);
    const BYTE* next = src.Row(src.height - 2 - 2 * k);
    BYTE* o = out.Row(out.height - 1 - k);
    for (int i = 0; i < out.width; ++i, top += 6, next += 6, o += 3)
      for (int c = 0; c < 3; ++c) o[c] = BYTE((top[c] + top[c + 3] + next[c] + next[c + 3]) >> 2);
  }
  return 1;
}

PF_EXTERN_C PF_API int DIB_Test6(HWND, int, const BITMAPINFOHEADER* h1, const BYTE* b1,
                                 const BITMAPINFOHEADER* h2, const BYTE* b2,
                                 const BITMAPINFOHEADER* oh, BYTE* ob) {
  fx::Pair p;
  if (!p.Open(h1, b1, h2, b2, oh, ob)) return 0;
  p.Paint([](const BYTE* a, const BYTE* b, int, int) {
    const int d = fx::Luma(b) - fx::Luma(a);
    // Black covers differences 0 to 19: luminance 100 against 119 is black, against 120 or 99
    // white.
    return d >= 20 || d < 0;
  });
  return 1;
}

PF_EXTERN_C PF_API int DIB_Test7(HWND context, const BITMAPINFOHEADER* h1, const BYTE* b1,
                                 const BITMAPINFOHEADER* h2, const BYTE* b2,
                                 const BITMAPINFOHEADER* oh, BYTE* ob) try {
  fx::Pair p;
  if (!p.Open(h1, b1, h2, b2, oh, ob)) return 0;
  const Edges e(context, h2, b2);
  if (!e.ok()) return 0;
  p.Paint([&](const BYTE* p1, const BYTE* p2, int x, int r) {
    // The sign is the reverse of DIB_Test6: negative means the second pixel is brighter.
    const int d = fx::Luma(p1) - fx::Luma(p2);
    if (d >= 0) return true;
    double hue1, v1, hue2, v2;
    fx::HueValue(p1, &hue1, &v1);
    fx::HueValue(p2, &hue2, &v2);
    // A similar hue settles it as black, whatever the edge or the size of the difference.
    if (fx::InHueWindow(hue1, hue2, 5)) return false;
    // With another hue, a difference of -37 is white at once, while -20 to -1 needs an edge value
    // of at least 5.
    return d < -20 || e.At(x, r) >= 5;
  });
  return 1;
}
PF_BOUNDARY(0)
