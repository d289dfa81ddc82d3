// The frame of the quantizers that learn their palette from a true-colour picture (NeuQuant
// and the octree): the source brought to 24 bits, the destination to 8 or 24 bits, with row
// tables counted from the top of the picture.
#pragma once

#include "quant_internal.h"

#include <cstdint>
#include <vector>

namespace colorquant {

struct TrueColourJob {
  WorkImage srcWork, dstWork;
  const BYTE* srcBits = nullptr;
  BITMAPINFOHEADER* dst = nullptr;  // working (8 bits for a 4-bit caller) or the caller's
  BYTE* dstBits = nullptr;
  BITMAPINFOHEADER* callerDst = nullptr;
  BYTE* callerDstBits = nullptr;
  int width = 0, height = 0;
  int dstDepth = 0;        // 8 or 24
  int callerDstDepth = 0;  // 4, 8 or 24
  std::vector<const BYTE*> srcRows;  // 24-bit rows, entry i picture row i from the top
  std::vector<BYTE*> dstRows;

  // Checks the arguments (source 1, 4, 8 or 24 bits; destination 4, 8 or 24 bits, at least
  // as wide and as high as the source) and makes the working images and row tables. A
  // palette source is expanded to 24 bits; a 4-bit destination is worked on as 8 bits.
  bool Prepare(const BITMAPINFOHEADER* srcHeader, const BYTE* srcBits,
               BITMAPINFOHEADER* dstHeader, BYTE* dstBits);
  // The most palette entries the caller's destination can index (256 for 24 bits).
  int Capacity() const { return callerDstDepth <= 8 ? 1 << callerDstDepth : 256; }
  // Zeroes the destination's whole colour table and sets entries 0..n-1 (red, green, blue
  // per entry); nothing for a 24-bit destination.
  void SetTable(const BYTE (*rgb)[3], int n);
  // Converts a working destination into the caller's; false when that fails.
  bool Finish();
};

// Remembers the palette index found for recently seen colours (direct-mapped on a hash of
// the colour), so that a picture's repeated colours are searched once.
class ColourCache {
 public:
  ColourCache() : keys_(kEntries, kEmpty), values_(kEntries, 0) {}
  template <typename Search>
  int Find(int r, int g, int b, Search&& search) {
    const uint32_t key = (uint32_t(r) << 16) | (uint32_t(g) << 8) | uint32_t(b);
    const size_t slot = (key * 2654435761u) >> (32 - kBits);
    if (keys_[slot] != key) {
      keys_[slot] = key;
      values_[slot] = static_cast<BYTE>(search(r, g, b));
    }
    return values_[slot];
  }

 private:
  static constexpr int kBits = 16;
  static constexpr size_t kEntries = size_t{1} << kBits;
  static constexpr uint32_t kEmpty = 0xFFFFFFFFu;  // no colour has this key
  std::vector<uint32_t> keys_;
  std::vector<BYTE> values_;
};

}  // namespace colorquant
