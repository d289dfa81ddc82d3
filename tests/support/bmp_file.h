// A 24-bit BMP file written from a colour function, for tests that hand pictures to the suite
// as files.
#pragma once

#include <cstdint>
#include <fstream>
#include <functional>
#include <string>

namespace testbmp {

// Writes a w x h 24-bit BMP whose pixel (x, y from the top) is colour(x, y) as 0xRRGGBB.
inline void WriteBmp24(const std::string& path, int w, int h,
                       const std::function<uint32_t(int, int)>& colour) {
  const int stride = (w * 3 + 3) & ~3;
  std::string bytes(54 + static_cast<size_t>(stride) * h, '\0');
  auto put32 = [&](size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<char>(v >> (8 * i));
  };
  bytes[0] = 'B';
  bytes[1] = 'M';
  put32(2, static_cast<uint32_t>(bytes.size()));
  put32(10, 54);
  put32(14, 40);
  put32(18, static_cast<uint32_t>(w));
  put32(22, static_cast<uint32_t>(h));
  put32(26, 1 | (24 << 16));
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const uint32_t c = colour(x, y);
      char* p = &bytes[54 + static_cast<size_t>(h - 1 - y) * stride + x * 3];
      p[0] = static_cast<char>(c & 0xFF);
      p[1] = static_cast<char>((c >> 8) & 0xFF);
      p[2] = static_cast<char>((c >> 16) & 0xFF);
    }
  std::ofstream(path, std::ios::binary) << bytes;
}

}  // namespace testbmp
