// Seeded test pictures and small helpers shared by the engine's tests.
#pragma once

#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>
#include <string.h>

#include <string>
#include <vector>

#include "pixcore.h"
#include "pixhide.h"
#include "uikit.h"
#include "child_process.h"

namespace stegotest {

// A DIB from DIB_Alloc, freed at the end of the scope.
struct Dib {
  BITMAPINFOHEADER* h = nullptr;
  BYTE* b = nullptr;
  Dib() = default;
  Dib(const Dib&) = delete;
  Dib& operator=(const Dib&) = delete;
  Dib(Dib&& o) noexcept : h(o.h), b(o.b) { o.h = nullptr, o.b = nullptr; }
  ~Dib() {
    if (h != nullptr) DIB_Free(h, b);
  }
  int stride() const { return DIB_GetLineLength(h, 0); }
  size_t size() const { return static_cast<size_t>(stride()) * h->biHeight; }
  BYTE* row(int fromTop) const {
    return b + static_cast<size_t>(h->biHeight - 1 - fromTop) * stride();
  }
  std::vector<BYTE> bits() const { return std::vector<BYTE>(b, b + size()); }
  RGBQUAD* table() const {
    return reinterpret_cast<RGBQUAD*>(reinterpret_cast<BYTE*>(h) + h->biSize);
  }
};

inline Dib MakeDib(int width, int height, int bitCount) {
  BITMAPINFOHEADER t = {};
  t.biSize = sizeof t;
  t.biWidth = width;
  t.biHeight = height;
  t.biPlanes = 1;
  t.biBitCount = static_cast<WORD>(bitCount);
  Dib d;
  DIB_Alloc(&t, 0, &d.h, &d.b);
  return d;
}

inline Dib Copy(const Dib& s) {
  Dib d = MakeDib(s.h->biWidth, s.h->biHeight, s.h->biBitCount);
  const int entries = s.h->biBitCount <= 8 ? 1 << s.h->biBitCount : 0;
  memcpy(d.table(), s.table(), sizeof(RGBQUAD) * entries);
  memcpy(d.b, s.b, s.size());
  return d;
}

// A small linear congruential generator: the same bytes on every run.
struct Lcg {
  uint32_t s;
  explicit Lcg(uint32_t seed) : s(seed) {}
  BYTE Next() {
    s = s * 1664525u + 1013904223u;
    return static_cast<BYTE>(s >> 24);
  }
};

inline std::vector<BYTE> RandomBytes(size_t n, uint32_t seed) {
  Lcg g(seed);
  std::vector<BYTE> v(n);
  for (BYTE& b : v) b = g.Next();
  return v;
}

// Every colour byte random.
inline Dib Noise24(int w, int h, uint32_t seed, int bitCount = 24) {
  Dib d = MakeDib(w, h, bitCount);
  Lcg g(seed);
  for (size_t i = 0; i < d.size(); ++i) d.b[i] = g.Next();
  return d;
}

// A photograph-like crop: smooth gradients with a little grain, flat sky at the top.
inline Dib Photo24(int w, int h, uint32_t seed) {
  Dib d = MakeDib(w, h, 24);
  Lcg g(seed);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      BYTE* px = d.row(y) + 3 * x;
      const int grain = y < h / 3 ? 0 : (g.Next() & 7);
      px[0] = static_cast<BYTE>(200 - y + grain);
      px[1] = static_cast<BYTE>(60 + x + y / 2 + grain);
      px[2] = static_cast<BYTE>((x * y) / 40 + grain);
    }
  return d;
}

// A palette picture of 4 or 8 bits with random indices and a random colour table.
inline Dib Palette(int w, int h, int bitCount, uint32_t seed) {
  Dib d = MakeDib(w, h, bitCount);
  Lcg g(seed);
  for (int i = 0; i < (1 << bitCount); ++i) {
    d.table()[i].rgbBlue = g.Next();
    d.table()[i].rgbGreen = g.Next();
    d.table()[i].rgbRed = g.Next();
  }
  for (size_t i = 0; i < d.size(); ++i) d.b[i] = g.Next();
  return d;
}

// The tests' BMP writer: file header, info header, colour table, bottom-up rows.
inline std::string BmpBytes(const Dib& d) {
  const int entries = d.h->biBitCount <= 8 ? 1 << d.h->biBitCount : 0;
  const DWORD offset = 14 + 40 + 4 * entries;
  const DWORD total = offset + static_cast<DWORD>(d.size());
  std::string out = "BM";
  for (DWORD v : {total, 0u, offset})
    for (int i = 0; i < 4; ++i) out += static_cast<char>(v >> (8 * i));
  BITMAPINFOHEADER h = *d.h;
  h.biSize = 40;
  h.biSizeImage = static_cast<DWORD>(d.size());
  h.biClrUsed = 0;
  out.append(reinterpret_cast<const char*>(&h), 40);
  out.append(reinterpret_cast<const char*>(d.table()), 4 * entries);
  out.append(reinterpret_cast<const char*>(d.b), d.size());
  return out;
}

inline std::string WriteBmp(const Dib& d, const std::string& tag) {
  std::string pathPattern = pftest::TempPattern("pixhide-oracle-XXXXXX");
  char* path = pathPattern.data();
  const int fd = mkstemp(path);
  const std::string bytes = BmpBytes(d);
  EXPECT_EQ(static_cast<ssize_t>(bytes.size()), write(fd, bytes.data(), bytes.size()));
  close(fd);
  const std::string named = std::string(path) + tag + ".bmp";
  rename(path, named.c_str());
  return named;
}

// The suite's python3, or the system one when only that has Pillow and numpy.
inline bool PythonWithPillow() {
  if (system("/usr/bin/python3 -c 'import PIL, numpy' >/dev/null 2>&1") == 0) return true;
  if (system("/usr/bin/python3 -c 'import PIL, numpy' >/dev/null 2>&1") != 0) return false;
  setenv("PATH", (std::string("/usr/bin:") + getenv("PATH")).c_str(), 1);
  return true;
}

inline std::string Str(const char* s) { return s != nullptr ? std::string(s) : std::string(); }

}  // namespace stegotest
