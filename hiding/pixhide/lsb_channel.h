// The carrier of the low-bit-plane methods: the colour bytes of a 24- or 32-bit picture,
// plane by plane, rows from the top, bytes from the left.
#pragma once

#include <string.h>

#include <algorithm>

#include "pixhide_internal.h"

namespace pixhide {

// The colour bytes in stream order: plane by plane, rows from the top, bytes from the left.
class LsbChannel : public ByteChannel {
 public:
  // version 0 gathers the bits of a byte by the colour byte's place in its row.
  LsbChannel(const Picture& p, int k, int version)
      : p_(p), k_(k), version_(version), rowBytes_(3 * p.width), pixelBytes_(p.bitCount / 8) {}

  size_t Write(const BYTE* data, size_t n) override {
    for (size_t done = 0; done < n;) {
      if (!Advance()) return done;
      if (Contiguous()) {
        // As many whole bytes as this row holds from the cursor: the 8 bits of each in 8
        // adjacent colour bytes, set as one 64-bit word.
        BYTE* b = At();
        const size_t fit = std::min<size_t>((rowBytes_ - i_) / 8, n - done);
        const uint64_t keep = ~(0x0101010101010101ull << plane_);
        for (size_t j = 0; j < fit; ++j, b += 8) {
          uint64_t w;
          memcpy(&w, b, 8);
          w = (w & keep) | SpreadBits(data[done + j]) << plane_;
          memcpy(b, &w, 8);
        }
        i_ += static_cast<int>(8 * fit);
        done += fit;
        continue;
      }
      for (int bit = 0; bit < 8; ++bit) {
        if (!Advance()) return done;
        BYTE* b = At();
        *b = static_cast<BYTE>((*b & ~(1 << plane_)) | ((data[done] >> bit) & 1) << plane_);
        ++i_;
      }
      ++done;
    }
    return n;
  }

  size_t Read(BYTE* out, size_t n) override {
    memset(out, 0, n);
    size_t done = 0;
    if (version_ != 0)
      for (; done < n && Advance() && Contiguous(); ++done, i_ += 8) {
        const BYTE* b = At();
        BYTE v = 0;
        for (int bit = 0; bit < 8; ++bit) v |= static_cast<BYTE>(((b[bit] >> plane_) & 1) << bit);
        out[done] = v;
      }
    for (int c = 0; done < n && Advance(); ++i_) {
      const int bit = (*At() >> plane_) & 1;
      if (version_ == 0) {
        out[done] |= static_cast<BYTE>(bit << (i_ % 8));
        done += (i_ + 1) % 8 == 0;
      } else {
        out[done] |= static_cast<BYTE>(bit << c);
        if (++c == 8) c = 0, ++done;
      }
    }
    return done;
  }

  // Whole bytes left in the plane the cursor stands in (0 once the k planes are used up).
  uint64_t RestBytes() const {
    int row = row_, i = i_;
    if (i == rowBytes_) i = 0, ++row;
    if (plane_ >= k_ || row >= p_.height) return 0;
    return (static_cast<uint64_t>(p_.height - row) * rowBytes_ - i) / 8;
  }

  // The rest of the current plane gets 0, 1, 0, 1 ... in every row.
  void FillPlaneRest() {
    if (plane_ >= k_) return;
    // Each byte's value depends only on its place in its row: the rows are filled from the
    // bottom one up, in the order of their bytes in memory (the DIB is stored bottom-up).
    for (int r = p_.height - 1; r >= row_; --r) FillRow(p_.Row(r), r == row_ ? i_ : 0);
    row_ = p_.height;
    ++plane_;
    i_ = 0;
  }

 private:
  using Bytes16 = BYTE __attribute__((vector_size(16)));

  // Bit i of v in bit 0 of byte i (bytes in memory order).
  static uint64_t SpreadBits(BYTE v) {
    const uint64_t picked = (v * 0x0101010101010101ull) & 0x8040201008040201ull;
    return ((picked + 0x7F7F7F7F7F7F7F7Full) >> 7) & 0x0101010101010101ull;
  }

  // Colour bytes from..rowBytes_ of a row get (their index mod 2) in the current plane.
  void FillRow(BYTE* row, int from) const {
    const BYTE keep = static_cast<BYTE>(~(1 << plane_));
    int i = from;
    if (pixelBytes_ != 3) {
      for (; i < rowBytes_; ++i) {
        BYTE* b = row + (i / 3) * pixelBytes_ + i % 3;
        *b = static_cast<BYTE>((*b & keep) | (i % 2) << plane_);
      }
      return;
    }
    // Sixteen colour bytes at a time from an even index: the odd ones get the 1.
    for (; i < rowBytes_ && i % 2 != 0; ++i)
      row[i] = static_cast<BYTE>((row[i] & keep) | 1 << plane_);
    const BYTE one = static_cast<BYTE>(1 << plane_);
    const Bytes16 keep16 = Bytes16{} + keep;
    const Bytes16 ones = {0, one, 0, one, 0, one, 0, one, 0, one, 0, one, 0, one, 0, one};
    for (; rowBytes_ - i >= 16; i += 16) {
      Bytes16 w;
      memcpy(&w, row + i, 16);
      w = (w & keep16) | ones;
      memcpy(row + i, &w, 16);
    }
    for (; i < rowBytes_; ++i) row[i] = static_cast<BYTE>((row[i] & keep) | (i % 2) << plane_);
  }

  // Moves past a finished row or plane; false when the k planes are used up.
  bool Advance() {
    if (i_ == rowBytes_) i_ = 0, ++row_;
    if (row_ == p_.height) row_ = 0, ++plane_;
    return plane_ < k_;
  }
  BYTE* At() const { return p_.Row(row_) + (i_ / 3) * pixelBytes_ + i_ % 3; }
  bool Contiguous() const { return pixelBytes_ == 3 && rowBytes_ - i_ >= 8; }

  const Picture& p_;
  int k_, version_, rowBytes_, pixelBytes_;
  int row_ = 0, i_ = 0, plane_ = 0;
};

}  // namespace pixhide
