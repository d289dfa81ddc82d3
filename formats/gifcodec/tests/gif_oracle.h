// The GIF fixture script of this folder as a python oracle, and pictures to write.
#pragma once

#include <cstdint>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "dib_images.h"
#include "python_oracle.h"

namespace giftest {

// Answers of gif_fixtures.py for a table of cases; false when python3 or a tool is missing.
inline bool Oracle(const std::vector<std::string>& cases, std::vector<std::string>* out) {
  std::ifstream in(GIF_FIXTURE_SCRIPT);
  std::stringstream code;
  code << in.rdbuf();
  std::vector<std::optional<std::string>> answers;
  if (!suitetest::PythonTable(code.str(), cases, &answers)) return false;
  out->clear();
  for (auto& a : answers) {
    if (!a) return false;
    out->push_back(*a);
  }
  return true;
}

// A fixture answer: the GIF and each frame's red, green, blue pixels with its size.
struct Fixture {
  std::string gif;
  struct Frame {
    int width, height;
    std::string rgb;
  };
  std::vector<Frame> frames;
  explicit Fixture(const std::string& a) {
    size_t at = 0;
    auto u = [&](int n) {
      uint32_t v = 0;
      for (int i = 0; i < n; ++i) v |= uint32_t(uint8_t(a[at + i])) << (8 * i);
      at += n;
      return v;
    };
    gif = a.substr(4, u(4));
    at += gif.size();
    for (uint32_t n = u(4); n > 0; --n) {
      Frame f;
      f.width = int(u(2));
      f.height = int(u(2));
      f.rgb = a.substr(at, size_t(3 * f.width * f.height));
      at += f.rgb.size();
      frames.push_back(f);
    }
  }
};

// A picture's pixels as red, green, blue from the top row down.
inline std::string Rgb(const BITMAPINFOHEADER* h, const BYTE* bits) {
  std::string out;
  const int d = h->biBitCount;
  const int64_t stride = (int64_t{d} * h->biWidth + 31) / 32 * 4;
  const BYTE* table = reinterpret_cast<const BYTE*>(h) + 40;
  for (int y = 0; y < h->biHeight; ++y) {
    const BYTE* row = bits + (h->biHeight - 1 - y) * stride;
    for (int x = 0; x < h->biWidth; ++x) {
      const BYTE* p = d >= 24
                          ? row + x * (d / 8)
                          : table + 4 * (d == 8   ? row[x]
                                         : d == 4 ? ((x & 1) ? row[x / 2] & 15 : row[x / 2] >> 4)
                                                  : (row[x / 8] >> (7 - x % 8)) & 1);
      out += {char(p[2]), char(p[1]), char(p[0])};
    }
  }
  return out;
}

// A palette picture of random indices below `values` and a random table.
inline void Noise(const dibtest::Dib& d, int values, uint32_t seed) {
  RGBQUAD* t = d.Table();
  for (int i = 0; i < (1 << d.Depth()); ++i) {
    seed = seed * 1664525u + 1013904223u;
    t[i] = dibtest::Quad(seed >> 24, (seed >> 16) & 255, (seed >> 8) & 255);
  }
  for (int y = 0; y < d.H(); ++y)
    for (int x = 0; x < d.W(); ++x) {
      seed = seed * 1664525u + 1013904223u;
      d.SetIndex(x, y, int((seed >> 16) % uint32_t(values)));
    }
}

}  // namespace giftest
