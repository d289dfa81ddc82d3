// The carrier of the low-bit-plane methods: the colour bytes of a 24- or 32-bit picture,
// plane by plane, rows from the top, bytes from the left.
#pragma once

#include <string.h>

#include "pixhide_internal.h"

namespace pixhide {

// The colour bytes in stream order: plane by plane, rows from the top, bytes from the left.
class LsbChannel : public ByteChannel {
 public:
  // version 0 gathers the bits of a byte by the colour byte's place in its row.
  LsbChannel(const Picture& p, int k, int version)
      : p_(p), k_(k), version_(version), rowBytes_(3 * p.width), pixelBytes_(p.bitCount / 8) {}

  size_t Write(const BYTE* data, size_t n) override {
    for (size_t done = 0; done < n; ++done) {
      if (!Advance()) return done;
      if (Contiguous()) {  // the byte's 8 bits in 8 adjacent colour bytes of this row
        BYTE* b = At();
        const BYTE keep = static_cast<BYTE>(~(1 << plane_));
        for (int bit = 0; bit < 8; ++bit)
          b[bit] = static_cast<BYTE>((b[bit] & keep) | ((data[done] >> bit) & 1) << plane_);
        i_ += 8;
        continue;
      }
      for (int bit = 0; bit < 8; ++bit) {
        if (!Advance()) return done;
        BYTE* b = At();
        *b = static_cast<BYTE>((*b & ~(1 << plane_)) | ((data[done] >> bit) & 1) << plane_);
        ++i_;
      }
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
    const BYTE keep = static_cast<BYTE>(~(1 << plane_));
    for (; row_ < p_.height; ++row_, i_ = 0) {
      BYTE* row = p_.Row(row_);
      if (pixelBytes_ == 3) {
        // Eight colour bytes at a time from an even index: bytes 1, 3, 5 and 7 get the 1.
        const uint64_t mask = 0x0101010101010101ull << plane_;
        const uint64_t ones = 0x0100010001000100ull << plane_;
        for (; i_ < rowBytes_ && (i_ % 2 != 0 || rowBytes_ - i_ < 8); ++i_)
          row[i_] = static_cast<BYTE>((row[i_] & keep) | (i_ % 2) << plane_);
        for (; rowBytes_ - i_ >= 8; i_ += 8) {
          uint64_t w;
          memcpy(&w, row + i_, 8);
          w = (w & ~mask) | ones;
          memcpy(row + i_, &w, 8);
        }
        for (; i_ < rowBytes_; ++i_)
          row[i_] = static_cast<BYTE>((row[i_] & keep) | (i_ % 2) << plane_);
      } else {
        for (; i_ < rowBytes_; ++i_) {
          BYTE* b = row + (i_ / 3) * pixelBytes_ + i_ % 3;
          *b = static_cast<BYTE>((*b & keep) | (i_ % 2) << plane_);
        }
      }
    }
    ++plane_;
    i_ = 0;
  }

 private:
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
