// The chunk walk of animated icon and cursor files, shared by the step readers (over files
// and over resources wrapped in a memory file) and the whole-file reader.
#pragma once

#include <algorithm>
#include <climits>
#include <vector>

#include "icon_internal.h"
#include "riffchunks.h"

namespace iconcodec {

constexpr DWORD kAcon = riff::FourCC("ACON");
constexpr DWORD kAnih = riff::FourCC("anih");
constexpr DWORD kSeq = riff::FourCC("seq ");
constexpr DWORD kRate = riff::FourCC("rate");
constexpr DWORD kList = riff::FourCC("LIST");
constexpr DWORD kFram = riff::FourCC("fram");
constexpr DWORD kInfo = riff::FourCC("INFO");
constexpr DWORD kIcon = riff::FourCC("icon");
constexpr DWORD kInam = riff::FourCC("INAM");
constexpr DWORD kIart = riff::FourCC("IART");

// The largest frame or step count taken from a file.
constexpr DWORD kMaxAniCount = 65535;
// What a visitor answers to go on with the walk.
constexpr int kGoOn = INT_MIN;
// What the walk answers at the end of the chunks.
constexpr int kEnd = INT_MIN + 1;

inline int64_t Padded(DWORD size) { return (int64_t(size) + 1) & ~int64_t{1}; }

// The "anih" data: 1 read (fields the chunk lacks are 0), else the read's result.
inline int ReadAniHeader(FileReader* file, const riff::RiffChunkHeader& c, AniHeader* out) {
  BYTE b[36] = {};
  int r = riff::ReadChunkDataPart(file, &c, b, 36);
  DWORD* f = &out->size;
  for (int i = 0; i < 9; ++i) f[i] = PfReadLE32(b + 4 * i);
  return r;
}
inline DWORD AniStepCount(const AniHeader& h) {
  return h.flags & ANIFLAG_SEQUENCE ? h.steps : h.frames;
}

// Walks an "ACON" form at the position: visit(list type (0 at the top level), chunk header,
// bytes left in the list after this chunk) for every top-level chunk other than a list and
// for every sub-chunk of every list, with the position at the chunk's data; afterwards the
// walk moves past the chunk itself. The first answer other than kGoOn ends the walk and is its
// result; kEnd at the end of the chunks; 0 or -1 for another form or a failed read.
template <class Visit>
int WalkAcon(FileReader* file, Visit&& visit) {
  const DWORD acon = kAcon;
  int r = riff::ReadFormHeader(file, &acon, nullptr);
  if (r != 1) return r;
  for (;;) {
    riff::RiffChunkHeader c;
    r = riff::ReadChunkHeader(file, &c);
    if (r != 1) return r < 0 ? -1 : kEnd;
    DWORD at;
    if (!file->GetPos(&at)) return -1;
    if (c.id != kList) {
      if ((r = visit(DWORD{0}, c, int64_t{0})) != kGoOn) return r;
      if (SeekTo(file, at, Padded(c.size)) < 0) return kEnd;
      continue;
    }
    BYTE type[4];
    if ((r = ReadBytes(file, type, 4)) != 1) return r < 0 ? -1 : kEnd;
    int64_t left = Padded(c.size) - 4;
    if (PfReadLE32(type) == kFram || PfReadLE32(type) == kInfo) {
      while (left >= 8) {
        riff::RiffChunkHeader s;
        if ((r = riff::ReadChunkHeader(file, &s)) != 1) return r < 0 ? -1 : kEnd;
        DWORD sub;
        if (!file->GetPos(&sub)) return -1;
        left -= 8;
        if ((r = visit(PfReadLE32(type), s, left)) != kGoOn) return r;
        left -= Padded(s.size);
        if (SeekTo(file, sub, Padded(s.size)) < 0) return kEnd;
      }
      if (left > 0 && SeekTo(file, at, Padded(c.size)) < 0) return kEnd;
    } else if (left > 0 && SeekTo(file, at + 4, left) < 0) {
      return kEnd;
    }
  }
}

// The step asked for by the step readers and the frame it shows: the identity until a "seq "
// chunk after "anih" names another frame for it. Only that one step is kept, so a call costs
// the same whatever the header's step count.
class StepTable {
 public:
  explicit StepTable(int step) : step_(step) {}
  // After "anih": 1, or 0 when the header is not usable.
  int Start(const AniHeader& h) {
    if (!(h.flags & ANIFLAG_ICON) || h.frames == 0 || h.steps > kMaxAniCount) return 0;
    steps_ = h.steps;
    step_ = h.steps == 0 ? -1 : std::clamp(step_, 0, int(h.steps) - 1);
    frame_ = step_ < 0 ? -1 : step_;
    count_ = 0;
    started_ = true;
    return 1;
  }
  bool Started() const { return started_; }
  // Takes the asked step's entry from a "seq " chunk (the position at its data) when the chunk
  // holds it. As a read of the chunk's first min(size, 4 x steps) bytes: 1, 0 when they run
  // past the end of the file, -1 when the file cannot be read.
  int ReadSequence(FileReader* file, const riff::RiffChunkHeader& c) {
    const int64_t n = std::min<int64_t>(c.size, int64_t(steps_) * 4);
    DWORD at;
    const DWORD size = file->Size();
    if (!file->GetPos(&at) || size == 0xFFFFFFFF) return -1;
    if (int64_t(size) - at < n) return 0;
    if (step_ >= 0 && int64_t(step_) * 4 + 4 <= n) {
      BYTE b[4];
      if (SeekTo(file, at, uint64_t(step_) * 4) != 1) return -1;
      const int r = ReadBytes(file, b, 4);
      if (r != 1) return r;
      frame_ = PfReadLE32(b);
    }
    return 1;
  }
  // The frame the asked step shows, or -1 when there is no step.
  int64_t Frame() const { return started_ ? frame_ : -1; }
  // Frame i has `count` images: the asked step gets the count when it shows that frame.
  void SetCount(DWORD frame, int count) {
    if (started_ && frame_ == int64_t(frame)) count_ = count;
  }
  int StepImages() const { return started_ && step_ >= 0 ? count_ : 0; }

 private:
  int step_;
  bool started_ = false;
  DWORD steps_ = 0;
  int64_t frame_ = -1;
  int count_ = 0;
};

// The walk of the step readers: `frame(file, table, i)` is called with the position at the
// data of every "icon" chunk i of the "fram" list once the table has started and answers
// kGoOn or the result. At the end of the chunks the result is `atEnd(table)`.
template <class Frame, class AtEnd>
int StepWalk(FileReader* file, StepTable* table, Frame&& frame, AtEnd&& atEnd) {
  DWORD index = 0;
  int r = WalkAcon(file, [&](DWORD list, const riff::RiffChunkHeader& c, int64_t) -> int {
    if (list == 0 && c.id == kAnih) {
      AniHeader h;
      int got = ReadAniHeader(file, c, &h);
      if (got != 1) return got;
      return table->Start(h) == 1 ? kGoOn : 0;
    }
    if (list == 0 && c.id == kSeq && table->Started()) {
      int got = table->ReadSequence(file, c);
      return got == 1 ? kGoOn : got;
    }
    if (list == kFram && c.id == kIcon) {
      const DWORD i = index++;
      if (table->Started()) return frame(file, *table, i);
    }
    return kGoOn;
  });
  return r == kEnd ? atEnd(*table) : r;
}

}  // namespace iconcodec
