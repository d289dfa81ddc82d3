// Pictures and Python references for the filter tests.
#pragma once

#include <packed_dib.h>
#include <pixfilters.h>
#include <python_oracle.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace filtertest {

struct Image : dibtest::PackedDib {
  using PackedDib::PackedDib;
  int W() { return header()->biWidth; }
  int H() { return header()->biHeight; }
  // Pixel x of line y counted from the top (24 bits).
  uint8_t* At(int x, int y) { return bits() + static_cast<size_t>(H() - 1 - y) * stride + 3 * x; }
  void Set(int x, int y, int r, int g, int b) {
    uint8_t* p = At(x, y);
    p[0] = static_cast<uint8_t>(b);
    p[1] = static_cast<uint8_t>(g);
    p[2] = static_cast<uint8_t>(r);
  }
  void Fill(int r, int g, int b) {
    for (int y = 0; y < H(); ++y)
      for (int x = 0; x < W(); ++x) Set(x, y, r, g, b);
  }
  // Blue, green, red of the 24-bit rows, top row first, without padding.
  std::string Pixels() {
    std::string out;
    for (int y = 0; y < H(); ++y) out.append(reinterpret_cast<char*>(At(0, y)), 3 * W());
    return out;
  }
  std::string Block() {
    return std::string(reinterpret_cast<const char*>(block.data()), block.size());
  }
};

// Random pixels and colour table (a picture of bits bits), seeded.
inline Image Random(int w, int h, int bits, unsigned seed) {
  Image im(w, h, bits);
  std::mt19937 rng(seed);
  for (auto it = im.block.begin() + 40; it != im.block.end(); ++it)
    *it = static_cast<uint8_t>(rng());
  return im;
}

// Decodes a packed picture into a top-down (h, w, 3) int64 array of blue, green, red, palette
// indices through their table (entries past biClrUsed are black), and answers each case
// "json parameters\n<picture block>" with reference(img, params) -> uint8 array.
inline const char* kDecoder = R"PY(
import json, struct
import numpy as np
def decode(blob):
    w, h = struct.unpack_from('<ii', blob, 4)
    bits = struct.unpack_from('<H', blob, 14)[0]
    used = struct.unpack_from('<I', blob, 32)[0]
    stride = (w * bits + 31) // 32 * 4
    ntab = (1 << bits) if bits <= 8 else 0
    data = np.frombuffer(blob, np.uint8, stride * h, 40 + 4 * ntab).reshape(h, stride)[::-1]
    if bits == 24:
        return data[:, :3 * w].reshape(h, w, 3).astype(np.int64)
    if bits == 8:
        idx = data[:, :w]
    elif bits == 4:
        idx = np.stack([data >> 4, data & 15], -1).reshape(h, -1)[:, :w]
    else:
        idx = np.unpackbits(data, axis=1)[:, :w]
    entries = used if 0 < used < ntab else ntab
    pal = np.zeros((256, 3), np.int64)
    pal[:entries] = np.frombuffer(blob, np.uint8, 4 * ntab, 40).reshape(-1, 4)[:entries, :3]
    return pal[idx]
def answer(data):
    head, blob = data.split(b'\n', 1)
    out = reference(decode(blob), json.loads(head))
    return np.ascontiguousarray(out, dtype=np.uint8).tobytes()
)PY";

// Runs reference (Python defining reference(img, params)) on every case; skips the test when
// Python or a module is missing.
inline std::vector<std::optional<std::string>> Oracle(const std::string& reference,
                                                      const std::vector<std::string>& cases) {
  std::vector<std::optional<std::string>> answers;
  if (!suitetest::PythonTable(std::string(kDecoder) + reference, cases, &answers)) return {};
  return answers;
}

inline std::string Case(const std::string& json, Image& im) { return json + "\n" + im.Block(); }

}  // namespace filtertest
