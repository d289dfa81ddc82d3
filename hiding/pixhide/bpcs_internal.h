// The block machinery of the bit-plane complexity methods (1 and 2): the grid of 8x8 blocks
// of every bit plane of every colour channel, its walk, complexity and conjugation, the
// preamble (header, digest, name, threshold, conjugation map) and the payload blocks.
#pragma once

#include <string.h>

#include <algorithm>

#include "pixhide_internal.h"

namespace pixhide {

using Block = BYTE[64];

// The blocks of a 24-bit picture, in walk order: plane 0..7, channel 0..2 (blue, green, red),
// block rows from the top, block columns from the left. Only whole blocks exist: the last
// width mod 8 columns and height mod 8 rows are never touched.
class BlockGrid {
 public:
  explicit BlockGrid(const Picture& p)
      : p_(p),
        across_(p.width / 8),
        down_(p.height / 8),
        perPlane_(static_cast<int64_t>(across_) * down_),
        positions_(24 * perPlane_) {}
  int across() const { return across_; }
  int down() const { return down_; }
  int64_t positions() const { return positions_; }
  void Locate(int64_t pos, int* plane, int* channel, int64_t* index) const {
    *index = pos % perPlane_;
    *channel = static_cast<int>(pos / perPlane_ % 3);
    *plane = static_cast<int>(pos / perPlane_ / 3);
  }
  int64_t Position(int plane, int channel, int64_t index) const {
    return (plane * 3 + channel) * perPlane_ + index;
  }
  void Read(int plane, int channel, int64_t index, Block out) const;
  void Write(int plane, int channel, int64_t index, const Block in) const;
  void Read(int64_t pos, Block out) const;
  void Write(int64_t pos, const Block in) const;
  // Borders of every plane of one channel of block (row, column), all eight at once.
  void PlaneBorders(int channel, int row, int column, int borders[8]) const;

 private:
  BYTE* Pixel(int64_t index, int r, int c, int channel) const;
  const Picture& p_;
  int across_, down_;
  int64_t perPlane_, positions_;
};

int CountBlockBorders(const Block b);
inline bool IsComplex(int borders, double threshold) {
  return !(borders * (1.0 / 112) < threshold);
}
void ConjugateBlock(Block b);
void EncodeBlockPlain(int n, const BYTE* bytes, Block out);
void DecodeBlockPlain(int n, BYTE* bytes, const Block in);

// Where the preamble readers and writers stand. Writers and version-1 readers go on in walk
// order; a version-0 reader of method 1 restarts its column, row and channel loops at the
// cursor's values in every turn.
class PreambleWalk {
 public:
  // Starts at walk position `start` (the blocks after the header: 3).
  PreambleWalk(const BlockGrid& g, bool legacyOrder, int64_t start = 0)
      : g_(g), legacy_(legacyOrder), pos_(start) {}
  bool Next(int64_t* pos);
  void EndStep();
  // Packs `n` bytes into consecutive blocks, 8 a block (read: unpacks them; bytes beyond the
  // walk read as 0).
  void WriteBytes(const BYTE* bytes, size_t n);
  void ReadBytes(BYTE* bytes, size_t n);
  // One map entry per block byte, 64 a block.
  void WriteMap(const BYTE* map, size_t n);
  void ReadMap(BYTE* map, size_t n);

 private:
  const BlockGrid& g_;
  bool legacy_;
  int64_t pos_;  // walk order
  // Version-0 loops: start plane, channel, row, column and index, and the turn's progress.
  bool started_ = false;
  int sp_ = 0, sc_ = 0, p_ = 0, c_ = 0;
  int64_t sr_ = 0, scol_ = 0, sidx_ = 0, k_ = 0;
};

// The preamble of a stream: header (3 blocks), digest, name, threshold and conjugation map.
void WritePreamble(const BlockGrid& g, const StegoHeader& h, const StegoNameRecord& name,
                   const BYTE* map, size_t mapEntries);
// The threshold block (the double 0.312, lowest byte first) and the conjugation map blocks.
void WriteThresholdAndMap(PreambleWalk* walk, const BYTE* map, size_t mapEntries);
double ReadThreshold(PreambleWalk* walk);
// Reads header and (when asked) the name record; false when the walk has fewer than 3 blocks.
bool ReadBpcsHeader(const BlockGrid& g, StegoHeader* h, PreambleWalk* walk);
void ReadBpcsNameRecord(const StegoHeader& h, StegoNameRecord* name, PreambleWalk* walk);

// First payload position: the preamble's blocks; 0 when the preamble does not fit the walk.
int64_t LocateBpcsPayload(int64_t positions, uint64_t mapEntries, int nameLength, int mode,
                          bool legacy);

// Payload bytes that fit in the complex blocks from `first` on (8 per block).
uint64_t ComplexCapacity(const BYTE* map, int64_t mapSize, int64_t first);

// Writes the stored bytes into the complex blocks (map) from `first` on, at most mapEntries
// blocks, conjugating regular ones and marking them in `conj`. Steps the progress per block
// row of the walk.
void WritePayloadBlocks(const BlockGrid& g, const BYTE* complexity, int64_t first,
                        const BYTE* bytes, size_t n, BYTE* conj, size_t mapEntries,
                        Progress* progress);

// Extraction of method 1 or 2 after the probe found its header.
int ExtractBlocks(const Picture& p, const ExtractRequest& r, int method);

// Reads the payload blocks back: complex blocks (by the picture's threshold) from `first` on,
// conjugated where the map says, 8 bytes each; zeros once the blocks run out.
class BlockPayloadChannel : public ByteChannel {
 public:
  BlockPayloadChannel(const BlockGrid& g, double threshold, const BYTE* conj, size_t entries,
                      int64_t first)
      : g_(g), threshold_(threshold), conj_(conj), entries_(entries), pos_(first) {}
  size_t Write(const BYTE*, size_t) override { return 0; }
  // The bytes found; zeros after them once the blocks run out.
  size_t Read(BYTE* out, size_t n) override {
    for (size_t i = 0; i < n; ++i) {
      if (used_ == 8 && !Fetch()) {
        memset(out + i, 0, n - i);
        return i;
      }
      out[i] = bytes_[used_++];
    }
    return n;
  }

 private:
  bool Fetch() {
    Block b;
    while (pos_ < g_.positions() && block_ < entries_) {
      g_.Read(pos_++, b);
      if (!IsComplex(CountBlockBorders(b), threshold_)) continue;
      if (conj_[block_++]) ConjugateBlock(b);
      DecodeBlockPlain(8, bytes_, b);
      used_ = 0;
      return true;
    }
    return false;
  }
  const BlockGrid& g_;
  double threshold_;
  const BYTE* conj_;
  size_t entries_, block_ = 0;
  int64_t pos_;
  BYTE bytes_[8] = {};
  size_t used_ = 8;
};

// The largest hiding length L in [0, min(hi, 2^32 - 1)] whose capacity count(L) still holds L
// bytes (the capacity falls as L grows).
template <typename Count>
DWORD SearchHidingLength(int64_t hi, Count count) {
  int64_t lo = 0;
  hi = std::min<int64_t>(hi, 0xFFFFFFFF);
  while (lo <= hi) {
    const int64_t mid = lo + (hi - lo) / 2;
    const int64_t cap = static_cast<int64_t>(count(mid));
    if (cap == mid) return static_cast<DWORD>(mid);
    if (cap < mid)
      hi = mid - 1;
    else
      lo = mid + 1;
  }
  return static_cast<DWORD>(std::max<int64_t>(hi, 0));
}

}  // namespace pixhide
