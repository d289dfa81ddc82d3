// GIF streams built byte by byte for the codec's tests: a logical screen, extensions and image
// data from explicit LZW codes, packed least significant bit first.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace giftest {

inline std::string U16(int v) { return std::string{char(v & 0xFF), char((v >> 8) & 0xFF)}; }

// Signature and logical screen; a global table of 2^bits grey entries when bits > 0.
inline std::string Screen(int width, int height, int bits, int background = 0) {
  std::string s = "GIF89a" + U16(width) + U16(height);
  s += char(bits > 0 ? 0x80 | (bits - 1) : 0);
  s += char(background);
  s += '\0';
  for (int i = 0; bits > 0 && i < (1 << bits); ++i)
    s += std::string(3, char(i * 255 / ((1 << bits) - 1)));
  return s;
}

// Bytes as sub-blocks of at most `chunk` bytes, then the terminator.
inline std::string SubBlocks(const std::string& bytes, size_t chunk = 255) {
  std::string s;
  for (size_t at = 0; at < bytes.size(); at += chunk) {
    const size_t n = bytes.size() - at < chunk ? bytes.size() - at : chunk;
    s += char(n);
    s += bytes.substr(at, n);
  }
  return s + '\0';
}

// {code, width} pairs packed into bytes.
inline std::string Pack(const std::vector<std::pair<int, int>>& codes) {
  std::string out;
  uint32_t acc = 0;
  int n = 0;
  for (auto [code, width] : codes) {
    acc |= uint32_t(code) << n;
    n += width;
    while (n >= 8) {
      out += char(acc & 0xFF);
      acc >>= 8;
      n -= 8;
    }
  }
  if (n > 0) out += char(acc & 0xFF);
  return out;
}

// An image descriptor without a local table, its minimum code size and the packed codes.
inline std::string Frame(int left, int top, int width, int height, int codeSize,
                         const std::vector<std::pair<int, int>>& codes, bool interlace = false,
                         size_t chunk = 255) {
  std::string s = "\x2C" + U16(left) + U16(top) + U16(width) + U16(height);
  s += char(interlace ? 0x40 : 0);
  s += char(codeSize);
  return s + SubBlocks(Pack(codes), chunk);
}

// A graphic control extension whose sub-block holds `body`.
inline std::string Control(const std::string& body) { return "\x21\xF9" + SubBlocks(body); }

}  // namespace giftest
