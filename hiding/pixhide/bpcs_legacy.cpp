// Method 1, the first bit-plane complexity method: the block machinery of method 2 with a
// conjugation map of one entry per payload block, the digest blocks counted only when
// written, the 8-byte IDEA key with big-endian words, progress per block row, and the
// block-row animation.
#include <string.h>

#include <algorithm>
#include <new>

#include "bpcs_internal.h"

namespace pixhide {

namespace {

// Hides a payload in the complex 8x8 blocks of a 24-bit picture, writes a stream back from its
// separate parts, and plays the masking of complex blocks as an animation. Embedding and writing
// back both borrow the complexity map held by the StegoContext, check the length against it, start
// the progress and then share one writer. Where the payload starts depends on its own length,
// because the conjugation map ahead of it takes one entry per 8 bytes. The size checks and the
// writer must therefore use the same length, mode and name.
struct Method1Context {
  int64_t mapSize;
  BYTE* map;
};

Method1Context View(const StegoContext* c) {
  return {c->field[2], reinterpret_cast<BYTE*>(c->field[3])};
}

// Gives 0 when the preamble does not fit. A length of 1000 needs 125 map entries, which at 64 a
// block fill two blocks ahead of the payload.
int64_t FirstPayload(const Method1Context& m, DWORD length, int mode, size_t nameLength) {
  return LocateBpcsPayload(m.mapSize, CeilDiv8(length), static_cast<int>(nameLength & 0xFFFF), mode,
                           true);
}

// Payload, preamble and progress of a method-1 stream from stored bytes.
int WriteLegacyStream(const StegoHeader& h, const StegoNameRecord& name, const BYTE* stored,
                      size_t n, const Method1Context& m, const Picture& p, Progress* progress) {
  const BlockGrid g(p);
  // Sized by the length in the header, not by n, so a shortened payload still gets the layout that
  // a reader derives from the header.
  const uint64_t entries = CeilDiv8(h.payloadLength);
  KqBlock<BYTE> conj;
  if (!conj.Allocate(nullptr, entries)) return -1;
  // The payload goes first although it lies behind the preamble: this call fills conj, which
  // WritePreamble then stores.
  WritePayloadBlocks(g, m.map, FirstPayload(m, h.payloadLength, h.passwordMode, name.nameLength),
                     stored, n, conj.get(), entries, progress);
  WritePreamble(g, h, name, conj.get(), entries);
  progress->Finish();
  return 1;
}

// Starts the progress over the block rows the stream needs.
bool StartProgress(HWND window, DWORD length, int mode, const char* name, const Picture& p,
                   Progress* progress) {
  // Without a window the range stays 0 and the scan over the picture's blocks is skipped.
  WORD range = 0;
  DWORD count = 0;
  if (window != nullptr) GetBpcsLegacyRange(length, mode, name, p, &range, &count);
  return progress->Start(window, range);
}

}  // namespace

// Answers for one trial length only: a longer trial can push the payload start back and leave
// fewer complex blocks. A length fits when it does not exceed the result for that same length.
DWORD GetBpcsLegacyHidingLength(DWORD trial, int mode, const char* name, const StegoContext* c) {
  const Method1Context m = View(c);
  if (m.map == nullptr) return 0;
  const uint64_t cap =
      ComplexCapacity(m.map, m.mapSize, FirstPayload(m, trial, mode, NameLength(name)));
  return static_cast<DWORD>(std::min<uint64_t>(cap, 0xFFFFFFFF));
}

int EmbedBpcsLegacy(const EmbedRequest& r, const StegoContext* c, const Picture& p) {
  const Method1Context m = View(c);
  const int mode = r.passwordLength != 0 ? r.mode : 0;
  // A start of 0 is tested on its own, because the capacity would then be counted from position 0,
  // as if there were no preamble.
  if (FirstPayload(m, r.length, mode, NameLength(r.name)) == 0 ||
      r.length > GetBpcsLegacyHidingLength(r.length, mode, r.name, c)) {
    DIB_SetLastError(DIBERR_TOOSMALL);
    return 0;
  }
  Progress progress;
  if (!StartProgress(r.window, r.length, mode, r.name, p, &progress)) {
    DIB_SetLastError(DIBERR_EXTERNAL);
    return -1;
  }
  StegoHeader h;
  StegoNameRecord name;
  ComposeFields(1, r, &h, &name);
  const PayloadCipher cipher(r.cipher, 1, r.passwordLength, r.password);
  const std::vector<BYTE> stored = StoredPayload(cipher, r.payload, r.length);
  if (WriteLegacyStream(h, name, stored.data(), stored.size(), m, p, &progress) < 0) {
    DIB_SetLastError(DIBERR_NOMEMORY);
    return -1;
  }
  return 1;
}

// Returns 1 when all stored bytes were written, 2 when they were cut to the capacity, 0 when there
// is no room and -1 on failure. With a capacity of 960 and 1000 stored bytes, 960 are written and
// the result is 2.
int SetBpcsLegacyHipBuffer(HWND window, const HipParts& hip, const StegoContext* c,
                           const Picture& p) {
  const Method1Context m = View(c);
  const StegoHeader& h = hip.header;
  const DWORD capacity =
      GetBpcsLegacyHidingLength(h.payloadLength, h.passwordMode, hip.name.name, c);
  if (capacity == 0) return 0;
  Progress progress;
  if (!StartProgress(window, h.payloadLength, h.passwordMode, hip.name.name, p, &progress))
    return -1;
  const size_t n = std::min<size_t>(capacity, hip.storedLength);
  if (WriteLegacyStream(h, hip.name, hip.stored, n, m, p, &progress) < 0) return -1;
  return hip.storedLength > capacity ? 2 : 1;
}

int ExtractBpcsLegacy(const Picture& p, const ExtractRequest& r) { return ExtractBlocks(p, r, 1); }

int GetBpcsLegacyRange(DWORD length, int mode, const char* name, const Picture& p, WORD* range,
                       DWORD* count) {
  if (range != nullptr) *range = 0;
  if (count != nullptr) *count = 0;
  const BlockGrid g(p);
  const uint64_t entries = CeilDiv8(length);
  const int64_t first = LocateBpcsPayload(g.positions(), entries,
                                          static_cast<int>(NameLength(name) & 0xFFFF), mode, true);
  if (first == 0) {
    DIB_SetLastError(DIBERR_TOOSMALL);
    return 0;
  }
  int64_t pos = first;
  Block b;
  // Stops one past the last complex block needed, or at the end of the walk if there are too few.
  for (uint64_t found = 0; pos < g.positions() && found < entries; ++pos) {
    g.Read(pos, b);
    found += IsComplex(CountBlockBorders(b), kComplexityThreshold);
  }
  // Whole block rows walked: with 100 blocks across, position 2550 gives 25. A picture less than 8
  // pixels wide has no positions and has already returned above, so across() is not 0 here.
  if (range != nullptr) *range = static_cast<WORD>(std::min<int64_t>(pos / g.across(), 0xFFFF));
  if (count != nullptr) *count = static_cast<DWORD>(24 * g.down());
  return 1;
}

// ---- Animation: one block row of the walk per frame ---------------------------------------

namespace {
struct LegacyAnimation : AnimationBase {
  Picture picture;
  int across = 0, down = 0;
  int64_t mapSize = 0;
  BYTE* map = nullptr;
  int channel = 0, plane = 0, row = 0;
  int64_t frame = 0, frames = 0;
};
}  // namespace

int InitBpcsLegacyAnimation(const Picture& p, StegoAnimation** out, BITMAPINFOHEADER** frameHeader,
                            BYTE** frameBits) {
  StegoContext c;
  const int built = BuildComplexityMap(p, &c);
  if (built <= 0) return built;
  void* block = nullptr;
  BITMAPINFOHEADER t;
  DIB_GetHeader(p.header, &t);
  t.biHeight = 8;
  t.biBitCount = 24;
  t.biClrUsed = 0;
  if (!kqAlloc(nullptr, sizeof(LegacyAnimation), &block) ||
      !DIB_Alloc(&t, 0, frameHeader, frameBits)) {
    kqFree(block);
    kqFree(reinterpret_cast<void*>(c.field[3]));
    DIB_SetLastError(DIBERR_NOMEMORY);
    return -1;
  }
  // Built inside kqAlloc memory, so it must be released with kqFree, not delete. From here on the
  // animation owns the map.
  LegacyAnimation* a = new (block) LegacyAnimation();
  a->method = 1;
  a->picture = p;
  a->across = static_cast<int>(c.field[0]);
  a->down = static_cast<int>(c.field[1]);
  a->mapSize = c.field[2];
  a->map = reinterpret_cast<BYTE*>(c.field[3]);
  // Counted in blocks, not in calls: every call moves on by a whole block row.
  a->frames = a->mapSize;
  *out = reinterpret_cast<StegoAnimation*>(a);
  return 1;
}

int NextBpcsLegacyAnimationFrame(StegoAnimation* anim, StegoFramePos* pos, BITMAPINFOHEADER* fh,
                                 BYTE* fb) {
  LegacyAnimation* a = reinterpret_cast<LegacyAnimation*>(anim);
  if (a->frame >= a->frames) {
    DIB_SetLastError(DIBERR_INVALIDPARAM);
    return 0;
  }
  const Picture& p = a->picture;
  // Gives the whole frame a value first, since the loop below writes only 24 bytes per block and
  // leaves the last width mod 8 columns alone.
  memcpy(fb, p.bits, static_cast<size_t>(8 * p.stride));
  const BlockGrid g(p);
  for (int column = 0; column < a->across; ++column) {
    const int64_t index = static_cast<int64_t>(a->row) * a->across + column;
    const bool complex = a->map[g.Position(a->plane, a->channel, index)] != 0;
    for (int t = 0; t < 8; ++t) {
      const BYTE* src = p.Row(8 * a->row + t) + 24 * column;
      // The frame is stored bottom-up, so the top line of the block row goes into its last stored
      // line.
      BYTE* dst = fb + (7 - t) * p.stride + 24 * column;
      for (int x = 0; x < 24; ++x) {
        const int ch = x % 3;
        // Channels already reached in this plane keep bits 0 to plane, the later ones only the
        // bits below it. At plane 2, channel 1, blue and green are masked with 7 and red with 3.
        const int keep = ch <= a->channel ? (2 << a->plane) - 1 : (1 << a->plane) - 1;
        dst[x] = complex ? static_cast<BYTE>(src[x] & keep) : src[x];
      }
    }
  }
  pos->x = 0;
  pos->y = 8 * a->row;
  // Row, then channel, then plane is the walk order of BlockGrid, so the frames follow the order
  // in which blocks are filled.
  if (++a->row == a->down) {
    a->row = 0;
    if (++a->channel == 3) {
      a->channel = 0;
      ++a->plane;
    }
  }
  a->frame += a->across;
  return 1;
}

// The map goes first because its pointer lives in the struct. The frame picture handed out at the
// start is not freed here.
void ExitBpcsLegacyAnimation(StegoAnimation* anim) {
  LegacyAnimation* a = reinterpret_cast<LegacyAnimation*>(anim);
  kqFree(a->map);
  kqFree(a);
}

}  // namespace pixhide
