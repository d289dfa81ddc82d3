// links: pixeffects colortones pixdraw pixfilters pixgeometry pixutil pixcore colorspace uikit
// platform Small pictures built from the input (any header fields, colour tables as short as
// biClrUsed says, any parameters, NaN and infinities among them) through every entry of the effect,
// tone and drawing libraries: refusals, never a read or write outside the pictures.
#include <windows.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "colortones.h"
#include "pixdraw.h"
#include "pixeffects.h"
#include "pixutil.h"

namespace {

// Reads fields from the input, zeros past its end.
struct Reader {
  const uint8_t* data;
  size_t size, at = 0;
  template <typename T>
  T Get() {
    T v{};
    uint8_t raw[sizeof(T)] = {};
    for (size_t i = 0; i < sizeof(T) && at < size; ++i) raw[i] = data[at++];
    std::memcpy(&v, raw, sizeof(T));
    return v;
  }
};

// A picture whose storage is exactly what its header says: header, the colour-table entries
// it holds, rows.
struct Picture {
  std::vector<uint32_t> head;  // header and table, 4-byte aligned
  std::vector<uint8_t> bits;
  BITMAPINFOHEADER* header() { return reinterpret_cast<BITMAPINFOHEADER*>(head.data()); }
};

int64_t Stride(int bits, int width) { return (int64_t(bits) * width + 31) / 32 * 4; }

Picture Make(Reader& in, int width, int height) {
  BITMAPINFOHEADER h = in.Get<BITMAPINFOHEADER>();
  h.biWidth = width;
  h.biHeight = height;
  const int depth = h.biBitCount;
  int entries = 0;
  if (depth >= 1 && depth <= 8) {
    entries = 1 << depth;
    if (h.biClrUsed != 0 && h.biClrUsed <= DWORD(entries)) entries = int(h.biClrUsed);
  }
  Picture p;
  p.head.resize(10 + size_t(entries));
  std::memcpy(p.head.data(), &h, 40);
  for (int i = 0; i < entries; ++i) p.head[10 + i] = in.Get<uint32_t>();
  const int64_t rows =
      width > 0 && height > 0 && depth > 0 && depth <= 32 ? Stride(depth, width) * height : 0;
  p.bits.resize(size_t(rows) + 1);
  for (auto& b : p.bits) b = in.Get<uint8_t>();
  return p;
}

// A 24-bit picture of the size.
Picture Rgb(int width, int height) {
  Picture p;
  p.head.assign(10, 0);
  BITMAPINFOHEADER h{};
  h.biSize = 40;
  h.biWidth = width;
  h.biHeight = height;
  h.biPlanes = 1;
  h.biBitCount = 24;
  std::memcpy(p.head.data(), &h, 40);
  p.bits.assign(size_t(width > 0 && height > 0 ? Stride(24, width) * height : 0) + 1, 0x5A);
  return p;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Reader in{data, size};
  const int width = in.Get<uint8_t>() % 34 - 1, height = in.Get<uint8_t>() % 34 - 1;
  const int type = in.Get<int8_t>();
  const int32_t a = in.Get<int32_t>(), b = in.Get<int32_t>();
  const double x = in.Get<double>(), y = in.Get<double>();
  Picture src = Make(in, width, height);
  Picture dst = Rgb(width, height), other = Rgb(width, height);
  BITMAPINFOHEADER* h = src.header();
  BYTE* s = src.bits.data();
  BYTE* d = dst.bits.data();
  const RGBQUAD colour{BYTE(a), BYTE(a >> 8), BYTE(a >> 16), 0};

  // Dispatchers with records made of the input.
  const EmbossParam emboss{a, b, a & 1, b & 1};
  const LightEmbossParam light{x, y, a, (a & 3) == 1 ? &colour.rgbBlue : nullptr,
                               (a & 3) == 2 ? other.bits.data() : nullptr};
  const NamedColorParam named{(b & 1) ? "silver" : "bronze"};
  const void* embossRecords[] = {&emboss, &light, &named, nullptr, nullptr, nullptr};
  DIB_Emboss(0, type, (type >= 0 && type < 6) ? embossRecords[type] : &emboss, h, s, d);
  const ShadeParam shade{x, y, b};
  DIB_Shade(0, type, (a & 1) ? &shade : nullptr, h, s, d);
  const SpreadParam spread{a};
  DIB_Spread(0, type, &spread, h, s, d);
  const OilPaintParam oil{int32_t(uint32_t(a) % 8)};
  DIB_ArtPaint(0, type, &oil, h, s, d);
  const ArtFrameParam frame{colour};
  DIB_ArtFrame(0, type & 1, (b & 1) ? &frame : nullptr, h, s, d);
  const CanvasParam canvas{a};
  DIB_Canvas(0, type, &canvas, h, s, dst.header(), d);
  const NoiseParam noise{x, {y}};
  DIB_AddNoise(0, type % 14, (b & 1) ? &noise : nullptr, h, s, d);
  const TransparentParam tp{x, colour};
  const TransparentWeightsParam tw{colour, colour};
  const TransparentMaskParam tm{(b & 2) ? other.bits.data() : nullptr, colour};
  const TransparentImageParam ti{src.header(), s, colour};
  const void* transparent[] = {&tp, &tw, &tm, &ti, &tp};
  DIB_Transparent(0, type % 6, (type % 6 >= 0 && type % 6 < 5) ? transparent[type % 6] : nullptr, h,
                  s, d);
  const BlendOffset offset{a, b};
  kqImgAlphaBlend(0, &x, (b & 4) ? &colour.rgbBlue : nullptr, &offset, dst.header(),
                  other.bits.data(), h, s, d);
  kqImgAlphaBlend2(0, type, nullptr, &offset, dst.header(), other.bits.data(), h, s, d);
  kqImgMasking(0, h, s, dst.header(), other.bits.data(), dst.header(), d);
  kqImgTransparent4(0, h, s, &colour, dst.header(), other.bits.data(), d);

  // The row-table workers on the pictures they accept (24 bits; the directional emboss any).
  BITMAPINFOHEADER* rgb = dst.header();
  if (width > 0 && height > 0) {
    const size_t rows = size_t(height);
    std::vector<BYTE*> ts(rows), td(rows), to(rows);
    DIB_SetRowPtr(width, height, 24, other.bits.data(), ts.data());
    DIB_SetRowPtr(width, height, 24, d, td.data());
    DIB_SetRowPtr(width, height, 24, other.bits.data(), to.data());
    kqImgEmboss2(0, x, y, b, nullptr, rgb, ts.data(), to.data(), td.data());
    kqImgShade(0, x, y, a, rgb, ts.data(), td.data());
    kqImgSpread(0, a, rgb, ts.data(), rgb, td.data());
    kqImgEmbossSilver(0, rgb, ts.data(), td.data());
    kqImgEmboss(0, type, a, b, a, rgb, ts.data(), td.data());
    kqImgUnicolor(0, x, y, double(a), rgb, td.data());
  }

  // Two-picture tests on the 24-bit pictures.
  DIB_Test1(0, 0, rgb, d, rgb, other.bits.data(), rgb, d);
  DIB_Test2(0, rgb, d, rgb, other.bits.data(), rgb, d);
  DIB_Test3(0, rgb, d, rgb, other.bits.data(), rgb, d);
  DIB_Test4(0, rgb, d, rgb, other.bits.data(), rgb, d);
  DIB_Test5(0, rgb, other.bits.data(), rgb, d);
  DIB_Test6(0, 0, rgb, d, rgb, other.bits.data(), rgb, d);
  DIB_Test7(0, rgb, d, rgb, other.bits.data(), rgb, d);

  // Tones: in place on a copy of the picture, and two tones into a picture of any depth.
  Picture copy = src;
  DIB_Gray(0, type, copy.header(), copy.bits.data());
  DIB_MonoTone(0, type % 11, copy.header(), copy.bits.data());
  const UnicolorParam uni{x, y, double(a) / 1e6};
  DIB_Unicolor(0, type & 1, &uni, copy.header(), copy.bits.data());
  Picture target = Make(in, width, height);
  DIB_DoubleTone(0, x, y, double(b), a & 1, h, s, b & 1, target.header(),
                 (a & 2) ? target.bits.data() : nullptr);
  DIB_Sepia(0, (b & 2) ? &colour : nullptr, h, s, 0, dst.header(), d);

  // Drawing on the picture itself.
  DIB_Ellipse(0, h, s, a % 64, b % 64, int8_t(a >> 8), int8_t(b >> 8), uint32_t(a));
  DIB_FloodFill(0, h, s, a % 40, b % 40, uint32_t(b));
  return 0;
}
