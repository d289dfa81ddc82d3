// The carriers of the STG_ stream: method 2 in the complex bit-plane blocks of a 24-bit
// picture, methods 11-18 in the k lowest bit planes of a 24- or 32-bit one, methods 41-43 and
// 81-87 in the palette variants of a 4- or 8-bit one.
#include <math.h>
#include <string.h>

#include <algorithm>

#include "bpcs_internal.h"
#include "colormap_channel.h"
#include "lsb_channel.h"
#include "pixops.h"
#include "stg_internal.h"

namespace pixhide {

namespace {

// Rounds up to whole 8-byte blocks: 9 bytes take 2 blocks.
int64_t BlocksFor(uint64_t bytes) { return static_cast<int64_t>(CeilDiv8(bytes)); }

// First payload position of a method-2 stream: outer record, gaps, header, threshold, map.
int64_t StgPayloadPosition(DWORD leadGap, DWORD tailGap, uint64_t mapEntries) {
  // The 16 is one block for the outer record, 14 for the header and one for the threshold. The map
  // takes a bit per payload block, 64 to a block. For 1000 payload bytes and gaps of 10 and 0
  // there are 125 entries, hence 16 + 2 + 0 + 2 = 20. Writer and reader must both use this
  // formula.
  return 16 + BlocksFor(leadGap) + BlocksFor(tailGap) +
         static_cast<int64_t>((mapEntries + 63) / 64);
}

// The complexity map of a method-2 context: one byte per block position, nonzero for a complex
// block. The pointer is borrowed from the context.
struct BpcsView {
  int64_t mapSize;
  const BYTE* map;
};
// A cleared context yields a null map, which the callers test before using it.
BpcsView View(const StegoContext* c) {
  return {c->field[2], reinterpret_cast<const BYTE*>(c->field[3])};
}

// The preamble: outer record, fresh gaps, header, threshold and map, each from a new block.
void WriteStgPreamble(const BlockGrid& g, const BYTE* outerEnc, DWORD leadGap,
                      const BYTE* headerEnc, DWORD tailGap, const BYTE* conj, size_t entries) {
  // ReadStgBpcsHead and ExtractStgBpcs compute block positions from this order, so a change here
  // must be made there too.
  PreambleWalk walk(g, false);
  walk.WriteBytes(outerEnc, kStgOuterBytes);
  // The random block is a temporary that lives until the end of the statement, long enough for the
  // call that reads it.
  walk.WriteBytes(StgRandomBlock(leadGap).data(), leadGap);
  walk.WriteBytes(headerEnc, kStgHeaderBytes);
  walk.WriteBytes(StgRandomBlock(tailGap).data(), tailGap);
  WriteThresholdAndMap(&walk, conj, entries);
}

// Payload blocks from P on and the preamble; 1 when all N blocks found a complex block.
int WriteStgBpcsStream(const BlockGrid& g, const BpcsView& m, const BYTE* outerEnc,
                       const BYTE* headerEnc, const StgHead& head, const BYTE* stored,
                       size_t storedLength) {
  const uint64_t entries = CeilDiv8(head.header.payloadLength);
  const int64_t first = StgPayloadPosition(head.leadGap(), head.header.tailGap, entries);
  KqBlock<BYTE> conj;
  // Asks for at least one byte, so that an empty payload does not lead to a request of size zero.
  if (!conj.Allocate(nullptr, std::max<uint64_t>(entries, 1))) return -1;
  memset(conj.get(), 0, entries);
  // The payload goes first because this call fills the conjugation map, which the preamble written
  // next has to store.
  WritePayloadBlocks(g, m.map, first, stored, storedLength, conj.get(), entries, nullptr);
  WriteStgPreamble(g, outerEnc, head.leadGap(), headerEnc, head.header.tailGap, conj.get(),
                   entries);
  // Complex blocks from the first payload position on are compared with the blocks needed; 2
  // reports that there were too few.
  return ComplexCapacity(m.map, m.mapSize, first) / 8 >= entries ? 1 : 2;
}

// Reads outer record, lead gap, header and tail gap from a sequential carrier of
// `carrierBytes` bytes; true for a deciphered header whose stream fits the carrier.
bool ReadStgSequentialHead(ByteChannel& ch, uint64_t carrierBytes, const StgKeyRecord* tag,
                           const StgKeyRecord* identity, StgHead* out) {
  // On failure the output may hold a partly deciphered head, which is why the detectors clear it
  // when no method matches. On success the channel stands at the first payload byte.
  memset(out, 0, sizeof *out);
  BYTE enc[kStgHeaderBytes];
  if (ch.Read(enc, kStgOuterBytes) != kStgOuterBytes) return false;
  DecipherStgOuter(enc, out->outer);
  const DWORD g1 = out->leadGap();
  BYTE gap[kStgMaxLeadGap];
  // The gap length comes from the picture itself, so it is bounded before it sizes a read into the
  // fixed buffer.
  if (g1 > kStgMaxLeadGap || ch.Read(gap, g1) != g1) return false;
  if (ch.Read(enc, kStgHeaderBytes) != kStgHeaderBytes) return false;
  // The header can be deciphered only once the outer record is known, as that goes into the call.
  out->header = DecipherStgHeader(tag, identity, out->outer, enc);
  const StgHeader& h = out->header;
  if (h.marker != STG_MARKER) return false;
  // The sum is made in 64 bits so that large lengths cannot wrap. Testing it before the skip loop
  // also limits how far a bogus tail gap can make that loop run.
  if (uint64_t{kStgPreambleBytes} + g1 + h.tailGap + CeilDiv8(h.payloadLength) * 8 > carrierBytes)
    return false;
  BYTE skip[4096];
  // The tail gap is read and dropped in pieces: 10000 bytes go as 4096, 4096 and 1808.
  for (DWORD left = h.tailGap; left > 0;) {
    const size_t n = std::min<DWORD>(left, sizeof skip);
    if (ch.Read(skip, n) != n) return false;
    left -= static_cast<DWORD>(n);
  }
  return true;
}

// Three colour bytes per pixel count even at 32 bits. With k = 2, a 100 x 100 picture carries 3 *
// 2 * 10000 / 8 = 7500 bytes.
uint64_t LsbCarrierBytes(const Picture& p, int k) {
  return 3ull * static_cast<uint64_t>(k) * static_cast<uint64_t>(p.width) *
         static_cast<uint64_t>(p.height) / 8;
}

// The result of TakePicture is not passed on; callers look at the bits pointer of the picture
// instead.
Picture ContextPicture(const StegoContext* c) {
  Picture p;
  TakePicture(reinterpret_cast<BITMAPINFOHEADER*>(c->field[1]),
              reinterpret_cast<BYTE*>(c->field[2]), &p);
  return p;
}

// Writes the stream bytes, then random bytes over the rest of the carrier's current part (the
// plane it ends in, or the picture).
template <typename Channel>
void WriteStgSequentialStream(Channel& ch, const std::vector<BYTE>& head, const BYTE* stored,
                              size_t n) {
  // The payload is written only after a complete head, since its place depends on the head's
  // length.
  if (ch.Write(head.data(), head.size()) == head.size() && n != 0) ch.Write(stored, n);
  // Asked after the writes, because the rest depends on where the stream ended.
  const uint64_t rest = ch.RestBytes();
  if (rest != 0) ch.Write(StgRandomBlock(rest).data(), rest);
}

void WriteStgLsbStream(const Picture& p, int k, const std::vector<BYTE>& head, const BYTE* stored,
                       size_t n) {
  // The last two arguments must match those used by DetectStgLsb and ExtractStgLsb, or the bits
  // would be sought elsewhere.
  LsbChannel ch(p, k, 1);
  WriteStgSequentialStream(ch, head, stored, n);
}

// The header tests of the sequential detectors for method m.
bool DetectedAs(const StgHeader& h, int m, const StgKeyRecord* tag, const StgKeyRecord* identity) {
  // The method stored in the header must equal the one being tried, so a head that happens to
  // decipher under another layout is refused.
  return h.signature == STG_SIGNATURE && h.method == m && h.version == 0 &&
         (h.cipher == 1 || h.cipher == 2) && MatchesStgKeys(h, tag, identity);
}

// Extraction from a sequential carrier of `carrierBytes` bytes holding a stream of `method`.
int ExtractStgSequential(ByteChannel& ch, uint64_t carrierBytes, int method, const StgRequest& keys,
                         DWORD granted, DWORD* userValue, int* length, BYTE** data,
                         int* digestMatches, int* error) {
  // Head, access check and payload follow in this order on one channel. The payload is not touched
  // until access is granted, and the user value is set only when delivery returns 1.
  StgHead head;
  if (!ReadStgSequentialHead(ch, carrierBytes, keys.tag, keys.identity, &head) ||
      head.header.method != method) {
    *error = DIBERR_NODATA;
    return 0;
  }
  *error =
      CheckStgAccess(head.header, keys.tag, keys.identity, keys.secondKey, keys.password, granted);
  if (*error != 0) return 0;
  const int r = DeliverStgPayload(ch, false, head, keys.password, keys.tag, keys.identity, length,
                                  data, digestMatches, error);
  if (r == 1 && userValue != nullptr) *userValue = head.header.userValue;
  return r;
}

// The working picture of a colour-map context and the method it carries.
struct StgColorMapView {
  int n;
  Picture work;
  int method;
};
StgColorMapView ColorMapView(const StegoContext* c) {
  StgColorMapView m{static_cast<int>(c->field[0]), ContextPicture(c), 0};
  int bits = 0;
  while ((1 << bits) < m.n) ++bits;
  // Depth times ten plus the bits that index the n colours: 16 colours in an 8-bit picture give
  // 84, two colours in a 4-bit one give 41.
  m.method = m.work.bitCount * 10 + bits;
  return m;
}

// Takes the method number apart again: 84 leaves 8 - 4 = 4 bits per pixel, so 100 x 100 pixels
// carry 5000 bytes.
uint64_t ColorMapCarrierBytes(const Picture& p, int method) {
  return static_cast<uint64_t>(method / 10 - method % 10) * static_cast<uint64_t>(p.width) *
         static_cast<uint64_t>(p.height) / 8;
}

// Writes the stream into the working picture and converts that into the destination: 1, or 0
// when the conversion fails.
int WriteStgColorMapStream(const StgColorMapView& m, const std::vector<BYTE>& head,
                           const BYTE* stored, size_t n, const Picture& dest) {
  // The stream lands in the working picture of the context, which is therefore changed even when
  // the conversion fails.
  ColorMapChannel ch(m.work, m.method);
  WriteStgSequentialStream(ch, head, stored, n);
  return DIB_ConvertBuff(m.work.header, m.work.bits, dest.header, dest.bits) ? 1 : 0;
}

// The smallest-picture search shared by the sequential carriers: `bitsPerPixel` carrier
// bits per pixel, `capacity` of (w, h).
template <typename Capacity>
int SearchMinimumSize(DWORD filler, DWORD length, double bitsPerPixel, const SIZE* aspect,
                      SIZE* size, Capacity capacity) {
  if (size != nullptr) size->cx = size->cy = 0;
  // Without a usable aspect ratio there is nothing to search, and a size that was passed stays 0 x
  // 0.
  if (aspect == nullptr || size == nullptr || aspect->cx <= 0 || aspect->cy <= 0) return 0;
  const double ratio = static_cast<double>(aspect->cy) / aspect->cx;
  const double bits = (static_cast<double>(filler) + 8.0 * CeilDiv8(length) + 120) * 8;
  // First guess from area = bits / bitsPerPixel. A length of 1000 without filler needs (1000 +
  // 120) * 8 = 8960 bits; at 3 bits per pixel and a square aspect that is the root of 2986.7,
  // rounded to 55.
  double w = floor(sqrt(bits / (bitsPerPixel * ratio)) + 0.5);
  double h = 0;
  // Rounding can leave the guess a little short, so the width grows by one pixel until the exact
  // capacity suffices, for at most 1000 tries.
  for (int i = 0; i < 1000; ++i, ++w) {
    h = floor(w * ratio + 0.5);
    // Stops before the casts below, since converting a double beyond the range of int is
    // undefined.
    if (w > 0x7FFFFFFF || h > 0x7FFFFFFF) break;
    if (capacity(static_cast<int>(w), static_cast<int>(h)) >= length) {
      size->cx = static_cast<LONG>(w);
      size->cy = static_cast<LONG>(h);
      return 1;
    }
  }
  // No fitting size was found: the caller gets the point where the search stopped, clamped to the
  // range of LONG, along with 0.
  size->cx = static_cast<LONG>(std::min(w, 2147483647.0));
  size->cy = static_cast<LONG>(std::min(h, 2147483647.0));
  return 0;
}

// A capacity in bytes after the preamble and filler, whole 8-byte blocks, clamped to 32 bits.
DWORD BlockCapacity(int64_t carrierBytes, DWORD filler) {
  // Signed arithmetic lets a carrier smaller than its overhead come out negative and be reported
  // as 0.
  const int64_t v = carrierBytes - filler - kStgPreambleBytes;
  if (v < 1) return 0;
  // Partial blocks are dropped, so 1014 bytes left give 1008. The clamp 0xFFFFFFF8 is the largest
  // multiple of 8 that fits in a DWORD.
  return static_cast<DWORD>(std::min<int64_t>(v - v % 8, 0xFFFFFFF8));
}

}  // namespace

// ---- Method 2 ---------------------------------------------------------------------------

int InitStgBpcs(const Picture& p, StegoContext* c, int* error) {
  // Clearing first means that a context whose setup fails has no map. A picture that is not 24-bit
  // returns 0 without setting an error.
  memset(c, 0, sizeof *c);
  if (p.bitCount != 24) return 0;
  // Each full 8 x 8 tile gives 24 blocks, 3 colours times 8 bit planes. A 16 x 16 picture has 96
  // and is refused, 24 x 16 has 144 and passes. Edges narrower than 8 pixels do not count.
  if (24 * static_cast<int64_t>(p.width / 8) * (p.height / 8) <= 121) {
    *error = DIBERR_TOOSMALL;
    return 0;
  }
  const int r = InitBpcsContext(p, c);
  if (r < 0) *error = DIBERR_NOMEMORY;
  return r;
}

// Finds the payload length by search, because a longer payload needs a longer map, which in turn
// pushes the payload start back and leaves fewer complex blocks.
DWORD GetStgBpcsCapacity(DWORD filler, const StegoContext* c) {
  const BpcsView m = View(c);
  BITMAPINFOHEADER h;
  if (m.map == nullptr || filler > kStgMaxFiller ||
      !DIB_GetHeader(reinterpret_cast<BITMAPINFOHEADER*>(c->field[4]), &h) || h.biWidth <= 0 ||
      h.biHeight <= 0)
    return 0;
  // Complex blocks from each position to the end.
  std::vector<uint32_t> after(static_cast<size_t>(m.mapSize) + 1, 0);
  // Summing from the end lets each probe of the search look up its count directly. The extra last
  // element stays 0 and ends the sum.
  for (int64_t i = m.mapSize - 1; i >= 0; --i) after[i] = after[i + 1] + (m.map[i] != 0);
  // The filler is split into two gaps that round up separately: gaps of 1 and 1 byte take two
  // blocks, though 2 bytes would fit in one. The base leaves room for that whatever the split.
  const int64_t base = 17 + BlocksFor(uint64_t{filler} + 8);
  return SearchHidingLength(3 * static_cast<int64_t>(h.biWidth) * h.biHeight, [&](int64_t L) {
    const int64_t p = base + (BlocksFor(static_cast<uint64_t>(L)) + 63) / 64;
    // The position test also guards the index into the table; otherwise each complex block from p
    // on holds 8 bytes.
    return m.mapSize <= p ? uint64_t{0} : 8ull * after[p];
  });
}

// Returns 1 when all payload blocks found a place, 2 when complex blocks ran out, 0 for bad input
// or too small a picture, and -1 when memory runs out.
int EmbedStgBpcs(const StgRequest& r, const StegoContext* c, const Picture& p, int* error) {
  const BpcsView m = View(c);
  const BlockGrid g(p);
  // The map is indexed by block position, so it is usable only with a picture whose grid has the
  // same number of positions.
  if (m.map == nullptr || p.bitCount != 24 || g.positions() != m.mapSize) {
    *error = DIBERR_INVALIDPARAM;
    return 0;
  }
  const StgHead head = MakeStgHead(2, r);
  // Tested before the picture is changed; at least one position must remain after the preamble.
  if (StgPayloadPosition(head.leadGap(), head.header.tailGap, CeilDiv8(r.length)) >=
      g.positions()) {
    *error = DIBERR_TOOSMALL;
    return 0;
  }
  BYTE outerEnc[kStgOuterBytes], headerEnc[kStgHeaderBytes];
  EncipherStgOuter(head.outer, outerEnc);
  EncipherStgHeader(r.tag, r.identity, head, headerEnc);
  const std::vector<BYTE> stored = EncipherStgPayload(head, r);
  const int result =
      WriteStgBpcsStream(g, m, outerEnc, headerEnc, head, stored.data(), stored.size());
  if (result < 0) *error = DIBERR_NOMEMORY;
  return result;
}

// Writes an already enciphered stream. Outer record and header go in as they are, and just the
// contents of the gaps are made anew, with the lengths that the head records.
int SetStgBpcsHipBuffer(const StgHip& hip, const StegoContext* c, const Picture& p) {
  const BpcsView m = View(c);
  const BlockGrid g(p);
  if (m.map == nullptr || p.bitCount != 24 || g.positions() != m.mapSize) return 0;
  const StgHead& head = hip.head;
  if (GetStgBpcsCapacity(head.leadGap() + head.header.tailGap, c) == 0 ||
      StgPayloadPosition(head.leadGap(), head.header.tailGap,
                         CeilDiv8(head.header.payloadLength)) >= g.positions())
    return 0;
  return WriteStgBpcsStream(g, m, hip.outerEnc, hip.headerEnc, head, hip.stored, hip.storedLength);
}

bool ReadStgBpcsHead(const Picture& p, const StgKeyRecord* tag, const StgKeyRecord* identity,
                     StgHead* out) {
  memset(out, 0, sizeof *out);
  if (p.bitCount != 24) return false;
  const BlockGrid g(p);
  // The outer record, header and threshold alone take 16 blocks.
  if (g.positions() < 16) return false;
  BYTE enc[kStgHeaderBytes];
  PreambleWalk outer(g, false);
  outer.ReadBytes(enc, kStgOuterBytes);
  DecipherStgOuter(enc, out->outer);
  const DWORD g1 = out->leadGap();
  if (g1 > kStgMaxLeadGap) return false;
  // A second walk jumps over the lead gap instead of reading it. A gap of 20 bytes fills 3 blocks,
  // so the header starts at block 4.
  PreambleWalk header(g, false, 1 + BlocksFor(g1));
  header.ReadBytes(enc, kStgHeaderBytes);
  out->header = DecipherStgHeader(tag, identity, out->outer, enc);
  const StgHeader& h = out->header;
  if (h.marker != STG_MARKER) return false;
  // The payload blocks must fit the walk after the preamble.
  const uint64_t entries = CeilDiv8(h.payloadLength);
  const int64_t first = StgPayloadPosition(g1, h.tailGap, entries);
  // The first comparison has to come first: it keeps the difference positive, so that the cast to
  // unsigned is meaningful.
  return first < g.positions() && entries <= static_cast<uint64_t>(g.positions() - first);
}

// length must point to a valid value on entry, and a zero there is refused as a bad parameter.
int ExtractStgBpcs(const Picture& p, const StgRequest& keys, DWORD granted, DWORD* userValue,
                   int* length, BYTE** data, int* digestMatches, int* error) {
  if (p.bitCount != 24 || *length == 0) {
    *error = DIBERR_INVALIDPARAM;
    return 0;
  }
  StgHead head;
  if (!ReadStgBpcsHead(p, keys.tag, keys.identity, &head)) {
    *error = DIBERR_NODATA;
    return 0;
  }
  *error =
      CheckStgAccess(head.header, keys.tag, keys.identity, keys.secondKey, keys.password, granted);
  if (*error != 0) return 0;
  const BlockGrid g(p);
  const uint64_t entries = CeilDiv8(head.header.payloadLength);
  KqBlock<BYTE> conj;
  if (!conj.Allocate(nullptr, entries)) {
    *error = DIBERR_NOMEMORY;
    return -1;
  }
  // Block 15 plus the gaps is the threshold, directly after the tail gap. The map follows it on
  // the same walk, so the threshold must be read first.
  PreambleWalk walk(g, false, 15 + BlocksFor(head.leadGap()) + BlocksFor(head.header.tailGap));
  const double threshold = ReadThreshold(&walk);
  walk.ReadMap(conj.get(), entries);
  // The payload reader needs both the threshold and the map just read, and starts at the position
  // where WriteStgBpcsStream put the first payload block.
  BlockPayloadChannel ch(g, threshold, conj.get(), entries,
                         StgPayloadPosition(head.leadGap(), head.header.tailGap, entries));
  const int r = DeliverStgPayload(ch, true, head, keys.password, keys.tag, keys.identity, length,
                                  data, digestMatches, error);
  if (r == 1 && userValue != nullptr) *userValue = head.header.userValue;
  return r;
}

// ---- Methods 11-18 ------------------------------------------------------------------------

DWORD StgLsbCapacity(DWORD filler, int k, int width, int height) {
  // k is the number of low bit planes, 1 to 8. A 100 x 100 picture at k = 1 has 30000 / 8 = 3750
  // bytes before preamble and filler are taken off.
  if (k < 1 || k > 8 || width <= 0 || height <= 0) return 0;
  return BlockCapacity(static_cast<int64_t>(width) * height * 3 * k / 8, filler);
}

// Works on the picture that the context points to: field 0 holds k, field 1 the header and field 2
// the bits. The stream is written in place.
int EmbedStgLsb(const StgRequest& r, const StegoContext* c, int* error) {
  const int k = static_cast<int>(c->field[0]);
  Picture p;
  if (!TakePicture(reinterpret_cast<BITMAPINFOHEADER*>(c->field[1]),
                   reinterpret_cast<BYTE*>(c->field[2]), &p) ||
      (p.bitCount != 24 && p.bitCount != 32)) {
    *error = DIBERR_INVALIDPARAM;
    return 0;
  }
  const DWORD capacity = StgLsbCapacity(r.filler, k, p.width, p.height);
  if (capacity == 0) {
    *error = DIBERR_TOOSMALL;
    return 0;
  }
  const StgHead head = MakeStgHead(10 + k, r);
  BYTE outerEnc[kStgOuterBytes], headerEnc[kStgHeaderBytes];
  EncipherStgOuter(head.outer, outerEnc);
  EncipherStgHeader(r.tag, r.identity, head, headerEnc);
  const std::vector<BYTE> stored = EncipherStgPayload(head, r);
  WriteStgLsbStream(p, k, StgHeadBytes(outerEnc, head.leadGap(), headerEnc, head.header.tailGap),
                    stored.data(), stored.size());
  // The stored payload was passed on in full; 2 tells the caller that its length exceeds the
  // capacity.
  return r.length > capacity ? 2 : 1;
}

int SetStgLsbHipBuffer(const StgHip& hip, const StegoContext* c) {
  const int k = static_cast<int>(c->field[0]);
  const Picture p = ContextPicture(c);
  if (p.bits == nullptr) return 0;
  const DWORD capacity =
      StgLsbCapacity(hip.head.leadGap() + hip.head.header.tailGap, k, p.width, p.height);
  if (capacity == 0) return 0;
  // The stored payload is cut to the capacity here, and the result 2 below reports the cut.
  WriteStgLsbStream(
      p, k, StgHeadBytes(hip.outerEnc, hip.head.leadGap(), hip.headerEnc, hip.head.header.tailGap),
      hip.stored, std::min(capacity, hip.storedLength));
  return capacity < hip.storedLength ? 2 : 1;
}

int DetectStgLsb(const Picture& p, const StgKeyRecord* tag, const StgKeyRecord* identity,
                 StgHead* out) {
  if (p.bitCount != 24 && p.bitCount != 32) return 0;
  // The number of planes is not known in advance, so each k gets a new channel that starts again
  // at the beginning of the picture.
  for (int k = 1; k <= 8; ++k) {
    LsbChannel ch(p, k, 1);
    if (ReadStgSequentialHead(ch, LsbCarrierBytes(p, k), tag, identity, out) &&
        DetectedAs(out->header, 10 + k, tag, identity))
      return 10 + k;
  }
  // Removes what the last failed attempt left in the output.
  memset(out, 0, sizeof *out);
  return 0;
}

int ExtractStgLsb(const Picture& p, int method, const StgRequest& keys, DWORD granted,
                  DWORD* userValue, int* length, BYTE** data, int* digestMatches, int* error) {
  if (p.bitCount != 24 && p.bitCount != 32) {
    *error = DIBERR_NODATA;
    return 0;
  }
  // Methods 11 to 18 stand for k = 1 to 8.
  LsbChannel ch(p, method - 10, 1);
  return ExtractStgSequential(ch, LsbCarrierBytes(p, method - 10), method, keys, granted, userValue,
                              length, data, digestMatches, error);
}

int GetStgLsbMinimumSize(DWORD filler, DWORD length, int k, const SIZE* aspect, SIZE* size) {
  if (size != nullptr) size->cx = size->cy = 0;
  if (k < 1 || k > 8) return 0;
  // The estimate uses 3k carrier bits per pixel, while the final decision rests on StgLsbCapacity,
  // the formula that embedding applies too.
  return SearchMinimumSize(filler, length, 3.0 * k, aspect, size,
                           [&](int w, int h) { return StgLsbCapacity(filler, k, w, h); });
}

// ---- Methods 41-43 and 81-87 ----------------------------------------------------------------

int EmbedStgColorMap(const StgRequest& r, const StegoContext* c, const Picture& dest, int* error) {
  const StgColorMapView m = ColorMapView(c);
  if (m.work.bits == nullptr) {
    *error = DIBERR_INVALIDPARAM;
    return 0;
  }
  // A capacity of 0 also covers a colour count that is not a power of two or leaves no free bit
  // per pixel.
  const DWORD capacity =
      StgColorMapCapacity(r.filler, m.n, m.work.bitCount, m.work.width, m.work.height);
  if (capacity == 0) {
    *error = DIBERR_TOOSMALL;
    return 0;
  }
  // The working picture is converted into the destination, so both must have the same size in
  // pixels.
  if (dest.width != m.work.width || dest.height != m.work.height) {
    *error = DIBERR_INVALIDPARAM;
    return 0;
  }
  const StgHead head = MakeStgHead(m.method, r);
  BYTE outerEnc[kStgOuterBytes], headerEnc[kStgHeaderBytes];
  EncipherStgOuter(head.outer, outerEnc);
  EncipherStgHeader(r.tag, r.identity, head, headerEnc);
  const std::vector<BYTE> stored = EncipherStgPayload(head, r);
  if (!WriteStgColorMapStream(
          m, StgHeadBytes(outerEnc, head.leadGap(), headerEnc, head.header.tailGap), stored.data(),
          stored.size(), dest))
    return 0;
  return r.length > capacity ? 2 : 1;
}

int SetStgColorMapHipBuffer(const StgHip& hip, const StegoContext* c, const Picture& dest) {
  const StgColorMapView m = ColorMapView(c);
  // The enciphered header is written unchanged, so the method inside it must already be the one
  // this context carries; otherwise detection would reject the result.
  if (m.work.bits == nullptr || hip.head.header.method != m.method || dest.width != m.work.width ||
      dest.height != m.work.height)
    return 0;
  const DWORD capacity = StgColorMapCapacity(hip.head.leadGap() + hip.head.header.tailGap, m.n,
                                             m.work.bitCount, m.work.width, m.work.height);
  if (capacity == 0 ||
      !WriteStgColorMapStream(
          m, StgHeadBytes(hip.outerEnc, hip.head.leadGap(), hip.headerEnc, hip.head.header.tailGap),
          hip.stored, std::min(capacity, hip.storedLength), dest))
    return 0;
  return capacity < hip.storedLength ? 2 : 1;
}

// Tries each palette layout from the start of the picture and returns the first whose header names
// that same method, or 0 with a cleared head.
int DetectStgColorMap(const Picture& p, const StgKeyRecord* tag, const StgKeyRecord* identity,
                      StgHead* out) {
  static const int kMethods[] = {87, 86, 85, 84, 83, 82, 81, 43, 42, 41};
  for (int m : kMethods) {
    ColorMapChannel ch(p, m);
    if (ReadStgSequentialHead(ch, ColorMapCarrierBytes(p, m), tag, identity, out) &&
        DetectedAs(out->header, m, tag, identity))
      return m;
  }
  memset(out, 0, sizeof *out);
  return 0;
}

int ExtractStgColorMap(const Picture& p, int method, const StgRequest& keys, DWORD granted,
                       DWORD* userValue, int* length, BYTE** data, int* digestMatches, int* error) {
  // The method number alone tells the channel and the size formula how each pixel is split between
  // colour index and carrier bits.
  ColorMapChannel ch(p, method);
  return ExtractStgSequential(ch, ColorMapCarrierBytes(p, method), method, keys, granted, userValue,
                              length, data, digestMatches, error);
}

// ---- Colour-map formulas ------------------------------------------------------------------

DWORD StgColorMapCapacity(DWORD filler, int n, int depth, int width, int height) {
  if ((depth != 4 && depth != 8) || n < 1 || width <= 0 || height <= 0) return 0;
  int bits = 0;
  while ((1 << bits) < n) ++bits;
  const int d = depth - bits;
  // The colours must be a power of two and leave at least one bit. At depth 8, 16 colours leave 4
  // bits; 256 leave none, and 5 round up to 8 and fail the equality, so both give 0.
  if (d < 1 || (1 << bits) != n) return 0;
  return BlockCapacity(static_cast<int64_t>(d) * width * height / 8, filler);
}

int GetStgColorMapMinimumSize(DWORD filler, DWORD length, int n, int depth, const SIZE* aspect,
                              SIZE* size) {
  if (size != nullptr) size->cx = size->cy = 0;
  if ((depth != 4 && depth != 8) || n < 1) return 0;
  // The fractional logarithm only steers the first guess. If n is not a power of two,
  // StgColorMapCapacity gives 0 for each size tried, so the search fails for any nonzero length.
  const double d = depth - log(n) / log(2.0);
  if (!(d > 0)) return 0;
  return SearchMinimumSize(filler, length, d, aspect, size, [&](int w, int h) {
    return StgColorMapCapacity(filler, n, depth, w, h);
  });
}

}  // namespace pixhide
