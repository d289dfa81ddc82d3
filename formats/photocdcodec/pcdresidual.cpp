// The Huffman-coded residual layers of the two highest resolutions: a sector of code tables,
// then rows, each opened by a synchronisation marker and a header naming plane and row.
#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "pcd_internal.h"

namespace photocd {

namespace {

struct Code {
  int length;
  uint32_t code;  // the two code bytes as the top 16 bits
  int8_t value;
  uint32_t mask;  // the top `length` bits
};

constexpr uint32_t kMarker = 0xFFFFFE;  // 23 one bits and a zero, the window's top 24 bits

// The window of the bit stream: 32 bits, left-aligned, over sectors read on demand.
class BitReader {
 public:
  BitReader(MemFile* file, const BYTE* sector, size_t at) : file_(file), at_(at) {
    std::memcpy(sector_, sector, kSector);
  }
  uint32_t window() const { return window_; }
  // Tops the window up to more than 24 bits: false when the data runs out.
  bool Fill() {
    while (valid_ <= 24) {
      if (at_ == kSector) {
        DWORD got = 0;
        if (kqReadFileMem(file_, sector_, kSector, &got, nullptr) != 1 || got != kSector)
          return false;
        at_ = 0;
      }
      window_ |= uint32_t(sector_[at_++]) << (24 - valid_);
      valid_ += 8;
    }
    return true;
  }
  bool Drop(int n) {
    window_ = n == 32 ? 0 : window_ << n;
    valid_ -= n;
    return Fill();
  }
  // Moves on to the next marker: false when the data runs out.
  bool Sync() {
    while ((window_ >> 12 & 0xFFF) != 0xFFF)
      if (!Drop(8)) return false;
    while (window_ >> 8 != kMarker)
      if (!Drop(1)) return false;
    return true;
  }

 private:
  MemFile* file_;
  BYTE sector_[kSector];
  size_t at_;
  uint32_t window_ = 0;
  int valid_ = 0;
};

// Reads the tables at the sector's start: the offset after them, or 0 when they run past the
// sector or a code length lies outside 1..16.
size_t ReadTables(const BYTE* sector, int count, std::vector<Code> tables[3]) {
  size_t at = 0;
  for (int t = 0; t < count; ++t) {
    if (at >= kSector) return 0;
    const size_t n = size_t(sector[at]) + 1;
    if (at + 1 + 4 * n > kSector) return 0;
    const BYTE* e = sector + at + 1;
    tables[t].resize(n);
    for (size_t i = 0; i < n; ++i, e += 4) {
      const int length = e[0] + 1;
      if (length > 16) return 0;
      tables[t][i] = {length, uint32_t(e[1]) << 24 | uint32_t(e[2]) << 16, int8_t(e[3]),
                      ~uint32_t(0) << (32 - length)};
    }
    at += 1 + 4 * n;
  }
  return at;
}

}  // namespace

int DecodeResiduals(HWND, MemFile* file, int stride, int rows, BYTE* y, BYTE* c1, BYTE* c2) try {
  if (file == nullptr || y == nullptr || c1 == nullptr || c2 == nullptr) return 0;
  std::vector<BYTE> sector(kSector);
  DWORD got = 0;
  if (kqReadFileMem(file, sector.data(), kSector, &got, nullptr) != 1 || got != kSector) return 1;
  std::vector<Code> tables[3];
  const size_t start = ReadTables(sector.data(), stride > 1536 ? 3 : 1, tables);
  if (start == 0) return 0;
  BitReader bits(file, sector.data(), start);
  if (!bits.Fill() || !bits.Sync()) return 1;
  BYTE* target = y;
  int count = 0;
  const std::vector<Code>* table = nullptr;
  for (;;) {
    const uint32_t w = bits.window();
    if (w >> 8 == kMarker) {
      if (!bits.Drop(24)) return 1;
      const uint32_t head = bits.window();
      const int plane = int(head >> 30), row = int(head >> 17 & 0x1FFF);
      if (!bits.Drop(16)) return 1;
      if (row >= rows) return 1;
      if (plane == 1) return 0;
      if (plane == 0) {
        target = y + size_t(row) * stride;
        count = stride;
      } else {
        target = (plane == 2 ? c1 : c2) + size_t(row / 2) * stride;
        count = stride / 2;
      }
      table = &tables[plane == 0 ? 0 : plane - 1];
      continue;
    }
    const Code* match = nullptr;
    if (table != nullptr)
      for (const Code& c : *table)
        if ((w & c.mask) == c.code) {
          match = &c;
          break;
        }
    if (match == nullptr) {
      if (!bits.Sync()) return 1;
      continue;
    }
    if (count >= 0) {
      *target = BYTE(std::clamp(*target + match->value, 0, 255));
      ++target;
    }
    --count;
    if (!bits.Drop(match->length)) return 1;
  }
} catch (const std::bad_alloc&) {
  return 0;
}

}  // namespace photocd
