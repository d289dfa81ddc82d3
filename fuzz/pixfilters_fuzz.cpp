// links: pixfilters pixstats pixutil pixcore colorspace uikit platform
// Builds a small picture from the input (the 40 header bytes as given, width and height
// reduced to one signed byte each, a colour table of exactly the entries the header claims
// through biClrUsed, pixels and parameters from the rest) and runs every filter entry and
// worker on it. Nothing may read or write outside the picture, its table or the destination.
#include <cstdint>
#include <cstring>
#include <vector>

#include <windows.h>

#include "pixfilters.h"

namespace {

struct Reader {
  const uint8_t* data;
  size_t size, at = 0;
  uint8_t Byte() { return size ? data[at++ % size] : 0; }
  double Double() {
    uint8_t b[8];
    for (uint8_t& x : b) x = Byte();
    double v;
    std::memcpy(&v, b, 8);
    return v;
  }
  int32_t Int() {
    return int32_t(uint32_t(Byte()) | uint32_t(Byte()) << 8 | uint32_t(Byte()) << 16 |
                   uint32_t(Byte()) << 24);
  }
};

// A picture in two blocks: header with exactly its table, and the rows.
struct Picture {
  std::vector<uint8_t> head, bits;
  BITMAPINFOHEADER* h() { return reinterpret_cast<BITMAPINFOHEADER*>(head.data()); }
  BYTE* b() { return bits.empty() ? nullptr : bits.data(); }
};

Picture Make(const BITMAPINFOHEADER& hdr, Reader& in) {
  Picture p;
  int entries = 0;
  if (hdr.biBitCount <= 8) {
    entries = 1 << hdr.biBitCount;
    if (hdr.biClrUsed != 0 && hdr.biClrUsed < DWORD(entries)) entries = int(hdr.biClrUsed);
  }
  p.head.resize(40 + 4 * size_t(entries));
  std::memcpy(p.head.data(), &hdr, 40);
  for (size_t i = 40; i < p.head.size(); ++i) p.head[i] = in.Byte();
  if (hdr.biWidth > 0 && hdr.biHeight > 0 && hdr.biBitCount <= 32) {
    const size_t stride = (size_t(hdr.biBitCount) * hdr.biWidth + 31) / 32 * 4;
    p.bits.resize(stride * hdr.biHeight + (stride == 0));
    for (uint8_t& x : p.bits) x = in.Byte();
  }
  return p;
}

BITMAPINFOHEADER Header24(int w, int h) {
  BITMAPINFOHEADER d{};
  d.biSize = 40;
  d.biWidth = w;
  d.biHeight = h;
  d.biPlanes = 1;
  d.biBitCount = 24;
  return d;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 48) return 0;
  BITMAPINFOHEADER hdr;
  std::memcpy(&hdr, data, 40);
  hdr.biWidth = int8_t(hdr.biWidth);
  hdr.biHeight = int8_t(hdr.biHeight);
  const int w = hdr.biWidth, h = hdr.biHeight;
  Reader in{data + 40, size - 40};
  const double d1 = in.Double(), d2 = in.Double();
  const int32_t i1 = in.Int(), i2 = in.Int();
  const int shrink = in.Byte() & 1;  // a destination one column narrower

  Picture src = Make(hdr, in);
  Picture dst = Make(Header24(w > 0 ? w - shrink : 1, h > 0 ? h : 1), in);
  auto sh = src.h();
  auto sb = src.b();
  auto dh = dst.h();
  auto db = dst.b();
  const int32_t window[2] = {i1, i2};
  const double sigma = d1;
  DIB_LAFSmoothing(0, sh, sb, dh, db);
  DIB_LAFSmoothing2(0, window, sh, sb, dh, db);
  DIB_LWAFSmoothing(0, i1, sh, sb, dh, db);
  DIB_GaussianSmoothing(0, &sigma, sh, sb, dh, db);
  DIB_MedianFilter(0, sh, sb, dh, db);
  DIB_MMedianFilter(0, sh, sb, dh, db);
  DIB_RankFilter(0, i1, sh, sb, dh, db);
  DIB_ModeFilter(0, sh, sb, dh, db);
  DIB_MiddleFilter(0, sh, sb, dh, db);
  DIB_AlphaTrimmedMeanFilter(0, &d1, &d2, sh, sb, dh, db);
  DIB_OptimalEstimationFilter(0, &d1, &d2, sh, sb, dh, db);
  DIB_BlurFilter(0, &d1, sh, sb, dh, db);
  DIB_RangeFilter(0, sh, sb, dh, db);
  DIB_MTrimmedMeanFilter(0, &d2, sh, sb, dh, db);
  DIB_CannyEdgeDetect(0, sh, sb, dh, db);
  DIB_ZeroCrossing(0, &sigma, sh, sb, dh, db);
  DIB_EdgeDetect_MH(0, sh, sb, dh, db);
  DIB_HistEqualize(0, sh, sb, i1, dh, db);
  MinMaxRecord lo{i1, 10, 20, 30, 40}, hi{i1, 200, 100, 50, 250};
  DIB_Linear(0, sh, sb, (i2 & 1) ? &lo : nullptr, (i2 & 2) ? &hi : nullptr, dh, db);
  MomentRecord mean{40, 3, d1, d2, 100, 0}, dev{40, 3, d2, d1, 30, 0};
  DIB_GrayNormal(0, sh, sb, &mean, &dev, dh, db);
  EdgeScaleParam scale{i1, i2, i1 & 1};
  if (!shrink && db) {
    // The edge entries take the caller's word for the destination: only a valid one is given.
    DIB_Gradient(sh, sb, i1, i2, (i2 & 4) ? &scale : nullptr, db);
    DIB_Laplacian(sh, sb, i1, (i2 & 4) ? &scale : nullptr, db);
    if (sb && w > 0 && h > 0 &&
        (hdr.biBitCount == 1 || hdr.biBitCount == 4 || hdr.biBitCount == 8 ||
         hdr.biBitCount == 24)) {
      kqImgMedianFilter2(0, sh, sb, dh, db);
      kqImgUnsharpMasking(0, sh, sb, dh, db);
    }
  }
  // In-place entries and morphology change the source: run them last.
  const NormalizeParam norm{256, nullptr};
  DIB_ArtColor(0, i1, sh, sb);
  DIB_Contrast(0, i2 & 1, &d1, sh, sb);
  DIB_Brightness(0, 0, &d2, sh, sb);
  DIB_BrightConCorrect(0, d1, d2, sh, sb);
  DIB_Normalize(0, 0, &norm, sh, sb);
  if (sb && w > 0 && h > 0 && hdr.biBitCount == 24) {
    std::vector<BYTE*> rows(h);
    const size_t stride = (24 * size_t(w) + 31) / 32 * 4;
    for (int y = 0; y < h; ++y) rows[y] = sb + stride * (h - 1 - y);
    kqImgContrast(0, i1, sh, rows.data());
    kqImgBrightConCorrect(0, d1, d2, sh, rows.data());
    kqImgSolarize(0, d1, sh, rows.data());
  }
  Picture same = Make(hdr, in);
  DIB_Fusion(0, i1, i2, i2 & 3, sh, sb, (i1 & 2) ? same.h() : nullptr, same.b());
  DIB_Contraction(0, i2, sh, sb, nullptr, nullptr);
  DIB_Expansion(0, i1, sh, sb, dh, db);
  return 0;
}
