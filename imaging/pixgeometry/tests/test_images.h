// Small images for the geometry tests: allocation through the image core, pixel access from
// the top row, a photographic test picture, zoom-while-reading requests, and a test-only BMP
// writer.
#pragma once

#include <windows.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "dib_images.h"
#include "pixcore.h"
#include "pixgeometry.h"

namespace geomtest {

// Sets the process-wide progress range of the format router (a library above this one, loaded
// as a sibling as the zoom functions do); the previous range.
inline SHORT SetProgressRange(SHORT range) {
  using SetRangeProc = SHORT (*)(SHORT);
  static const auto set =
      reinterpret_cast<SetRangeProc>(PfFindSiblingProc("formatrouter", "DIB_SetProgressRange"));
  return set != nullptr ? set(range) : SHORT{0};
}

// An image made by DIB_Alloc, freed with DIB_Free.
class Image {
 public:
  Image(int width, int height, int bitCount) {
    dibtest::AllocDib(width, height, bitCount, &header_, &bits_);
  }
  ~Image() { DIB_Free(header_, bits_); }
  Image(const Image&) = delete;
  Image& operator=(const Image&) = delete;

  BITMAPINFOHEADER* header() const { return header_; }
  BYTE* bits() const { return bits_; }
  int width() const { return header_->biWidth; }
  int height() const { return header_->biHeight; }
  int depth() const { return header_->biBitCount; }
  int stride() const { return ((depth() * width() + 31) / 32) * 4; }
  BYTE* row(int y) const { return bits_ + static_cast<size_t>(height() - 1 - y) * stride(); }
  BYTE* palette() const { return reinterpret_cast<BYTE*>(header_) + 40; }

  void SetEntry(int index, BYTE r, BYTE g, BYTE b) {
    BYTE* e = palette() + 4 * index;
    e[0] = b;
    e[1] = g;
    e[2] = r;
  }
  // A grey ramp colour table (entry i has value i * 255 / (entries - 1)).
  void GreyPalette() {
    const int n = 1 << depth();
    for (int i = 0; i < n; ++i) {
      const BYTE v = static_cast<BYTE>(i * 255 / (n - 1));
      SetEntry(i, v, v, v);
    }
  }
  void SetBGR(int x, int y, BYTE b, BYTE g, BYTE r) {
    BYTE* p = row(y) + 3 * x;
    p[0] = b;
    p[1] = g;
    p[2] = r;
  }
  void SetGrey(int x, int y, BYTE v) { SetBGR(x, y, v, v, v); }
  const BYTE* BGR(int x, int y) const { return row(y) + 3 * x; }
  int Blue(int x, int y) const { return BGR(x, y)[0]; }
  void SetIndex(int x, int y, int index) {
    BYTE* r = row(y);
    switch (depth()) {
      case 8:
        r[x] = static_cast<BYTE>(index);
        break;
      case 4:
        r[x / 2] = (x & 1) ? static_cast<BYTE>((r[x / 2] & 0xF0) | index)
                           : static_cast<BYTE>((r[x / 2] & 0x0F) | (index << 4));
        break;
      default: {
        const BYTE mask = static_cast<BYTE>(0x80 >> (x & 7));
        r[x / 8] = index ? static_cast<BYTE>(r[x / 8] | mask) : static_cast<BYTE>(r[x / 8] & ~mask);
      }
    }
  }
  void Fill(BYTE v) { std::fill(bits_, bits_ + static_cast<size_t>(stride()) * height(), v); }

 private:
  BITMAPINFOHEADER* header_ = nullptr;
  BYTE* bits_ = nullptr;
};

// A smooth, photograph-like 24-bit picture: sky gradient, a lit sphere, soft stripes and a
// fine deterministic grain (+-1.5).
inline void PaintPhoto(Image& img) {
  const int w = img.width(), h = img.height();
  uint32_t seed = 12345;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const double u = (x + 0.5) / w, v = (y + 0.5) / h;
      double r = 90 + 120 * v, g = 140 + 80 * v, b = 230 - 60 * v;
      // A lit sphere with a soft rim.
      const double dx = u - 0.38, dy = v - 0.45, d2 = dx * dx + dy * dy;
      const double m = std::fmin(1.0, std::fmax(0.0, (0.06 - d2) / 0.03));
      const double shade = 0.35 + 0.65 * std::sqrt(std::fmax(0.0, 1.0 - d2 / 0.06));
      r += m * (220 * shade - r);
      g += m * (120 * shade - g);
      b += m * (60 * shade - b);
      // A field of soft waves blending in below the horizon.
      const double f = std::fmin(1.0, std::fmax(0.0, (v - 0.68) / 0.10));
      const double wave = 0.5 + 0.5 * std::sin(u * 20.0 + v * 8.0);
      r += f * (60 + 50 * wave - r);
      g += f * (110 + 60 * wave - g);
      b += f * (40 + 20 * wave - b);
      seed = seed * 1103515245u + 12345u;
      const double grain = static_cast<double>((seed >> 16) & 3) - 1.5;
      auto clamp = [](double c) { return static_cast<BYTE>(c < 0 ? 0 : (c > 255 ? 255 : c)); };
      img.SetBGR(x, y, clamp(b + grain), clamp(g + grain), clamp(r + grain));
    }
  }
}

// A zoom-while-reading request for a w x h output (by default of exactly that size).
inline ZoomReadRequest Request(int w, int h, int mode, int smooth,
                               UINT flags = ZOOMREAD_EXACTSIZE) {
  ZoomReadRequest r{};
  r.width = w;
  r.height = h;
  r.flags = flags;
  r.mode = mode;
  r.smooth = smooth;
  return r;
}

inline void PutLE16(std::vector<BYTE>& out, unsigned v) {
  out.push_back(static_cast<BYTE>(v));
  out.push_back(static_cast<BYTE>(v >> 8));
}
inline void PutLE32(std::vector<BYTE>& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<BYTE>(v >> (8 * i)));
}

// Writes a bottom-up image of any depth as a BMP file (test-only writer).
inline bool WriteBmp(const std::string& path, const Image& img) {
  const int colours = img.depth() <= 8 ? (1 << img.depth()) : 0;
  const uint32_t imageBytes = static_cast<uint32_t>(img.stride()) * img.height();
  const uint32_t offset = 14 + 40 + 4 * colours;
  std::vector<BYTE> out;
  out.push_back('B');
  out.push_back('M');
  PutLE32(out, offset + imageBytes);
  PutLE32(out, 0);
  PutLE32(out, offset);
  PutLE32(out, 40);
  PutLE32(out, static_cast<uint32_t>(img.width()));
  PutLE32(out, static_cast<uint32_t>(img.height()));
  PutLE16(out, 1);
  PutLE16(out, static_cast<unsigned>(img.depth()));
  PutLE32(out, 0);
  PutLE32(out, imageBytes);
  PutLE32(out, 2835);
  PutLE32(out, 2835);
  PutLE32(out, static_cast<uint32_t>(colours));
  PutLE32(out, 0);
  out.insert(out.end(), img.palette(), img.palette() + 4 * colours);
  out.insert(out.end(), img.bits(), img.bits() + imageBytes);
  FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return false;
  const bool ok = std::fwrite(out.data(), 1, out.size(), f) == out.size();
  return std::fclose(f) == 0 && ok;
}

}  // namespace geomtest
