// Method 0: the stream in bit 0 of every colour byte of a 24-bit picture, row after row, and
// the animation of a noise line sweeping down the picture.
#include <string.h>
#include <time.h>

#include <algorithm>
#include <new>

#include "pixhide_internal.h"
#include "platform/crt.h"

namespace pixhide {

namespace {

// Row index 0 is the top image row (row order 0) or the bottom one (row order 1); index
// i >= 1 is image row i from the top. In row order 1 the last index would be the bottom row
// again, which holds the stream's start: it takes the top image row instead, so that both
// orders carry the whole picture and the capacity does not depend on the order.
class PlainChannel : public ByteChannel {
 public:
  // Only the 3 * width colour bytes of a row count as carriers, so any padding up to the stride is
  // left alone. Steps of the progress display are skipped when no Progress is passed.
  PlainChannel(const Picture& p, int rowOrder, Progress* progress = nullptr)
      : p_(p), order_(rowOrder), rows_(p.height), rowBytes_(3 * p.width), progress_(progress) {}

  // Bits go in least significant first, one per colour byte, from wherever the previous call
  // stopped. The result counts whole bytes; a byte cut off by the end of the picture is partly
  // written but not counted.
  size_t Write(const BYTE* data, size_t n) override {
    for (size_t done = 0; done < n; ++done) {
      if (!Advance()) return done;
      // With a width of 5 a row has 15 colour bytes: the first data byte fills 0 to 7, the second
      // finds just 7 left and takes the slow loop, its last bit landing in the next row.
      if (rowBytes_ - j_ >= 8) {  // the byte's 8 bits within this row
        BYTE* b = RowStart() + j_;
        for (int bit = 0; bit < 8; ++bit)
          b[bit] = static_cast<BYTE>((b[bit] & 0xFE) | ((data[done] >> bit) & 1));
        j_ += 8;
        continue;
      }
      for (int bit = 0; bit < 8; ++bit, ++j_) {
        if (!Advance()) return done;
        BYTE* b = RowStart() + j_;
        *b = static_cast<BYTE>((*b & 0xFE) | ((data[done] >> bit) & 1));
      }
    }
    return n;
  }

  // The quick loop runs until a byte no longer fits in the current row, then the bit loop finishes
  // the request, across as many rows as needed. The buffer is cleared first because the bit loop
  // ORs its bits in.
  size_t Read(BYTE* out, size_t n) override {
    memset(out, 0, n);
    size_t done = 0;
    for (; done < n && Advance() && rowBytes_ - j_ >= 8; ++done, j_ += 8) {
      const BYTE* b = RowStart() + j_;
      BYTE v = 0;
      for (int bit = 0; bit < 8; ++bit) v |= static_cast<BYTE>((b[bit] & 1) << bit);
      out[done] = v;
    }
    // Testing done < n before Advance keeps the position at the row end once the last byte is
    // complete, so the next call makes the row change.
    for (int bit = 0; done < n && Advance(); ++j_) {
      out[done] |= static_cast<BYTE>((RowStart()[j_] & 1) << bit);
      if (++bit == 8) bit = 0, ++done;
    }
    return done;
  }

  // Counts the whole picture, not what is left after the current position.
  uint64_t CarrierBits() const {
    return rows_ <= 0 ? 0 : static_cast<uint64_t>(rows_) * static_cast<uint64_t>(rowBytes_);
  }

 private:
  // Must run before each access, since j_ may rest at rowBytes_ between calls. The equality test
  // suffices because the callers add 8 only when at least 8 bytes remain, and otherwise 1. False
  // means that all rows are used up.
  bool Advance() {
    if (j_ == rowBytes_) {
      j_ = 0;
      ++i_;
      if (progress_ != nullptr) progress_->Step();
    }
    return i_ < rows_;
  }
  // For a height of 4, row order 1 visits rows 3, 1, 2, 0, and row order 0 visits 0, 1, 2, 3.
  BYTE* RowStart() const {
    if (order_ == 1 && i_ == 0) return p_.Row(p_.height - 1);
    if (order_ == 1 && i_ == p_.height - 1) return p_.Row(0);
    return p_.Row(i_);
  }

  // Held by reference: the picture must outlive the channel.
  const Picture& p_;
  int order_, rows_, rowBytes_;
  Progress* progress_;
  int i_ = 0, j_ = 0;
};

uint64_t PlainBits(const Picture& p) {
  return 3ull * static_cast<uint64_t>(p.width) * static_cast<uint64_t>(p.height);
}

}  // namespace

DWORD GetPlainHidingLength(int mode, int cipher, const char* name, const Picture& p) {
  return SequentialCapacity(PlainBits(p), mode, cipher, name);
}

// Gives the rows the stream touches, for the progress display, and the number of animation frames.
// Both outputs are zeroed first, so they stay 0 when the stream does not fit.
int GetPlainRange(DWORD length, int mode, const char* name, const Picture& p, WORD* range,
                  DWORD* count) {
  if (range != nullptr) *range = 0;
  if (count != nullptr) *count = 0;
  const uint64_t bits = (length + FieldBytes(mode) + NameLength(name)) * 8;
  if (bits > PlainBits(p)) {
    DIB_SetLastError(DIBERR_TOOSMALL);
    return 0;
  }
  // At a width of 100 a row carries 300 bits, so a stream of 1000 bits gives 1000 / 300 + 1 = 4
  // rows.
  if (range != nullptr)
    *range = static_cast<WORD>(std::min<uint64_t>(bits / (3ull * p.width) + 1, 0xFFFF));
  if (count != nullptr) *count = static_cast<DWORD>(p.height) + 1;
  return 1;
}

// Returns 1 on success, 0 when the payload does not fit and -1 when the progress display cannot
// start. The picture is untouched in both failure cases, as writing begins after these checks.
int EmbedPlain(const EmbedRequest& r, const Picture& p) {
  const int mode = r.passwordLength != 0 ? r.mode : 0;
  const DWORD capacity = GetPlainHidingLength(mode, r.cipher, r.name, p);
  if (capacity == 0 || r.length > capacity) {
    DIB_SetLastError(DIBERR_TOOSMALL);
    return 0;
  }
  Progress progress;
  WORD range = 0;
  GetPlainRange(r.length, mode, r.name, p, &range, nullptr);
  if (!progress.Start(r.window, range)) {
    DIB_SetLastError(DIBERR_EXTERNAL);
    return -1;
  }
  StegoHeader h;
  StegoNameRecord name;
  ComposeFields(0, r, &h, &name);
  const PayloadCipher cipher(r.cipher, 0, r.passwordLength, r.password);
  const std::vector<BYTE> head = StreamHead(h, name);
  const std::vector<BYTE> stored = StoredPayload(cipher, r.payload, r.length);
  // One channel serves both writes, so the payload starts at the bit right after the head.
  PlainChannel ch(p, 0, &progress);
  ch.Write(head.data(), head.size());
  ch.Write(stored.data(), stored.size());
  progress.Finish();
  return 1;
}

// Writes ready-made parts in row order 1, with the payload already in stored form. Returns 2 when
// that payload had to be cut to the capacity, 1 when it went in whole.
int SetPlainHipBuffer(HWND window, const HipParts& hip, const Picture& p) {
  Progress progress;
  PlainChannel ch(p, 1, &progress);
  const DWORD capacity = SequentialCapacity(ch.CarrierBits(), hip.header.passwordMode,
                                            hip.header.cipher, hip.name.name);
  if (capacity == 0) return 0;
  WORD range = 0;
  if (window != nullptr)
    GetPlainRange(hip.header.payloadLength, hip.header.passwordMode, hip.name.name, p, &range,
                  nullptr);
  if (!progress.Start(window, range)) return -1;
  const std::vector<BYTE> head = StreamHead(hip.header, hip.name);
  ch.Write(head.data(), head.size());
  if (hip.storedLength != 0) ch.Write(hip.stored, std::min<size_t>(capacity, hip.storedLength));
  progress.Finish();
  return hip.storedLength > capacity ? 2 : 1;
}

int ExtractPlain(const Picture& p, const ExtractRequest& r, int rowOrder) {
  ClearOutputs(r);
  if (p.bitCount != 24) {
    DIB_SetLastError(DIBERR_INVALIDPARAM);
    return 0;
  }
  // Header, name record and payload are read through the same channel, each continuing where the
  // last one ended, so this order is fixed.
  PlainChannel ch(p, rowOrder);
  StegoHeader h;
  ReadHeader(ch, &h);
  StegoNameRecord name;
  ReadNameRecord(ch, h, &name);
  return ReportOutcome(ExtractPayload(ch, 0, h, &name, r));
}

// Cheap tests come first: a missing header or another method gives kOther, a bad header its own
// state, and a payload longer than the carrier kInvalid. The name is read last, and only on
// request.
HeaderState ProbePlain(const Picture& p, int rowOrder, StegoHeader* h, StegoNameRecord* name) {
  PlainChannel ch(p, rowOrder);
  if (!ReadHeader(ch, h) || h->method != 0) return HeaderState::kOther;
  const HeaderState s = CheckHeader(*h);
  if (s != HeaderState::kValid) return s;
  if (!PayloadFits(*h, ch.CarrierBits() / 8)) return HeaderState::kInvalid;
  if (name != nullptr) ReadNameRecord(ch, *h, name);
  return s;
}

// ---- Animation ----------------------------------------------------------------------------

namespace {

// The state behind the opaque handle. frame is the next one to draw; frames stays 0 if the stream
// does not fit, which makes the first request for a frame fail.
struct PlainAnimation : AnimationBase {
  Picture picture;
  DWORD frame = 0, frames = 0;
};

double RandomUnit() { return rand() * (1.0 / 32767); }

// Each colour byte 0 or 255: every pixel one of the eight corners of the colour cube.
void NoiseRow(BYTE* row, int bytes) {
  memset(row, 0, static_cast<size_t>(bytes));
  // Values from 128 of 255 up turn white, so slightly fewer than half of the bytes become 255.
  for (int i = 0; i < bytes; ++i)
    if (static_cast<int>(RandomUnit() * 255.0) >= 128) row[i] = 255;
}

}  // namespace

int InitPlainAnimation(const EmbedRequest& r, const Picture& p, StegoAnimation** out,
                       BITMAPINFOHEADER** frameHeader, BYTE** frameBits) {
  void* block = nullptr;
  BITMAPINFOHEADER t;
  DIB_GetHeader(p.header, &t);
  // A frame is a 24-bit strip two rows high that keeps the width of the picture.
  t.biHeight = 2;
  t.biBitCount = 24;
  t.biClrUsed = 0;
  if (!kqAlloc(nullptr, sizeof(PlainAnimation), &block) ||
      !DIB_Alloc(&t, 0, frameHeader, frameBits)) {
    kqFree(block);
    DIB_SetLastError(DIBERR_NOMEMORY);
    return -1;
  }
  PlainAnimation* a = new (block) PlainAnimation();
  a->method = 0;
  a->picture = p;
  GetPlainRange(r.length, r.passwordLength != 0 ? r.mode : 0, r.name, p, nullptr, &a->frames);
  srand(static_cast<unsigned>(time(nullptr)));
  *out = reinterpret_cast<StegoAnimation*>(a);
  return 1;
}

// With a height of 4 there are 5 frames: noise on row 0, then on rows 1, 2 and 3, and a last one
// that shows rows 2 and 3 restored. Each frame from the second on also repaints the row that the
// noise covered before.
int NextPlainAnimationFrame(StegoAnimation* anim, StegoFramePos* pos, BITMAPINFOHEADER*, BYTE* fb) {
  PlainAnimation* a = reinterpret_cast<PlainAnimation*>(anim);
  if (a->frame >= a->frames) {
    DIB_SetLastError(DIBERR_INVALIDPARAM);
    return 0;
  }
  const Picture& p = a->picture;
  const int k = static_cast<int>(a->frame), h = p.height, bytes = 3 * p.width;
  BYTE* upper = fb + p.stride;  // the frame is bottom-up: memory row 1 is its upper row
  BYTE* lower = fb;
  pos->x = 0;
  if (k == 0) {
    pos->y = 0;
    NoiseRow(upper, bytes);
    memcpy(lower, p.Row(1), static_cast<size_t>(bytes));
  } else if (k < h) {
    pos->y = k - 1;
    memcpy(upper, p.Row(k - 1), static_cast<size_t>(bytes));
    NoiseRow(lower, bytes);
  } else {
    pos->y = h - 2;
    memcpy(upper, p.Row(h - 2), static_cast<size_t>(bytes));
    memcpy(lower, p.Row(h - 1), static_cast<size_t>(bytes));
  }
  ++a->frame;
  return 1;
}

// The frame header and bits given out by InitPlainAnimation are not kept in the handle, so they
// are not released here.
void ExitPlainAnimation(StegoAnimation* anim) { kqFree(anim); }

}  // namespace pixhide
