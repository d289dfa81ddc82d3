// Bit-plane complexity segmentation: the block machinery shared by methods 1 and 2, and
// method 2 (hiding length L, conjugation map of ceil(L / 8) entries, 16-byte key rule).
#include <string.h>

#include <algorithm>

#include "bpcs_internal.h"

namespace pixhide {

// ---- Blocks -----------------------------------------------------------------------------

BYTE* BlockGrid::Pixel(int64_t index, int r, int c, int channel) const {
  // Blocks are numbered row by row, and the three bytes per pixel assume a 24-bit picture. With 10
  // blocks across, index 23 is block row 2, column 3, so r = 1, c = 2 is picture row 17, pixel 26.
  const int64_t row = index / across_, column = index % across_;
  return p_.Row(static_cast<int>(8 * row + r)) + 3 * (8 * column + c) + channel;
}

// Takes one bit from each of the 64 samples, so out holds 0 or 1 per cell, row after row.
void BlockGrid::Read(int plane, int channel, int64_t index, Block out) const {
  for (int r = 0; r < 8; ++r) {
    const BYTE* px = Pixel(index, r, 0, channel);
    for (int c = 0; c < 8; ++c) out[8 * r + c] = (px[3 * c] >> plane) & 1;
  }
}

// The other seven bits of each sample are kept, so blocks of different planes over the same pixels
// do not disturb each other.
void BlockGrid::Write(int plane, int channel, int64_t index, const Block in) const {
  const BYTE mask = static_cast<BYTE>(1 << plane);
  for (int r = 0; r < 8; ++r) {
    BYTE* px = Pixel(index, r, 0, channel);
    for (int c = 0; c < 8; ++c)
      px[3 * c] = static_cast<BYTE>((px[3 * c] & ~mask) | ((in[8 * r + c] & 1) << plane));
  }
}

void BlockGrid::Read(int64_t pos, Block out) const {
  int plane, channel;
  int64_t index;
  Locate(pos, &plane, &channel, &index);
  Read(plane, channel, index, out);
}

void BlockGrid::Write(int64_t pos, const Block in) const {
  int plane, channel;
  int64_t index;
  Locate(pos, &plane, &channel, &index);
  Write(plane, channel, index, in);
}

namespace {
// Byte p of entry x is bit p of x: 112 entries summed still fit each byte.
struct SpreadTable {
  // Entry 5 (bits 0 and 2) is 0x010001, so adding entries runs eight separate counters inside one
  // integer.
  uint64_t v[256];
  SpreadTable() {
    for (int x = 0; x < 256; ++x) {
      v[x] = 0;
      for (int p = 0; p < 8; ++p) v[x] |= static_cast<uint64_t>((x >> p) & 1) << (8 * p);
    }
  }
};
const SpreadTable kSpread;
}  // namespace

// Counts the borders of eight planes in one pass. The XOR of two neighbours has bit p set exactly
// where plane p changes between them, and the spread table adds that bit to counter p. The result
// equals CountBlockBorders on each plane's block.
void BlockGrid::PlaneBorders(int channel, int row, int column, int borders[8]) const {
  BYTE v[8][8];
  for (int r = 0; r < 8; ++r) {
    const BYTE* px = Pixel(static_cast<int64_t>(row) * across_ + column, r, 0, channel);
    for (int c = 0; c < 8; ++c) v[r][c] = px[3 * c];
  }
  uint64_t sum = 0;
  // Swapping the indices in the second term covers the vertical pairs with the same loops: 8 * 7 *
  // 2 = 112 pairs, below 256, so no counter carries into the next.
  for (int r = 0; r < 8; ++r)
    for (int c = 0; c < 7; ++c)
      sum += kSpread.v[v[r][c] ^ v[r][c + 1]] + kSpread.v[v[c][r] ^ v[c + 1][r]];
  for (int p = 0; p < 8; ++p) borders[p] = static_cast<int>((sum >> (8 * p)) & 0xFF);
}

// Counts the side-by-side and the stacked neighbours that differ: 0 for a flat block, 112 for a
// checkerboard.
int CountBlockBorders(const Block b) {
  int n = 0;
  for (int r = 0; r < 8; ++r)
    for (int c = 0; c < 7; ++c)
      n += (b[8 * r + c] != b[8 * r + c + 1]) + (b[8 * c + r] != b[8 * c + 8 + r]);
  return n;
}

// XORs with a checkerboard whose top left cell is 1. Exactly one cell of each neighbouring pair
// flips, so n borders become 112 - n, and a second call restores the block.
void ConjugateBlock(Block b) {
  for (int k = 0; k < 64; ++k) b[k] ^= ((k / 8 + k % 8) % 2 == 0);
}

// Byte k fills row k, lowest bit first: 0x05 gives 1,0,1,0,0,0,0,0. n must be at most 8; the rows
// after it stay zero.
void EncodeBlockPlain(int n, const BYTE* bytes, Block out) {
  memset(out, 0, 64);
  for (int k = 0; k < n; ++k)
    for (int i = 0; i < 8; ++i) out[8 * k + i] = (bytes[k] >> i) & 1;
}

void DecodeBlockPlain(int n, BYTE* bytes, const Block in) {
  for (int k = 0; k < n; ++k) {
    BYTE v = 0;
    for (int i = 0; i < 8; ++i) v |= static_cast<BYTE>((in[8 * k + i] & 1) << i);
    bytes[k] = v;
  }
}

// ---- Preamble ---------------------------------------------------------------------------

bool PreambleWalk::Next(int64_t* pos) {
  // The newer order simply takes consecutive positions, so EndStep has nothing to do for it.
  if (!legacy_) {
    if (pos_ >= g_.positions()) return false;
    *pos = pos_++;
    return true;
  }
  // The start is worked out at the first call, and EndStep ignores a legacy walk that has not
  // taken a block yet.
  if (!started_) {
    started_ = true;
    if (pos_ >= g_.positions()) return false;
    g_.Locate(pos_, &sp_, &sc_, &sidx_);
    sr_ = sidx_ / g_.across();
    scol_ = sidx_ % g_.across();
    p_ = sp_;
    c_ = sc_;
    k_ = 0;
  }
  for (;;) {
    if (p_ >= 8) return false;
    // The count is the rectangle right of and below the start corner, though the blocks are taken
    // in index order. With 10 across, 5 down and a start at block 23 (row 2, column 3) it is 3 * 7
    // = 21, not the 27 blocks that remain. Reading older streams depends on this count.
    const int64_t count = (g_.down() - sr_) * (g_.across() - scol_);
    if (k_ < count) {
      // The start offset applies just to the plane and channel the step began in; later ones begin
      // at block 0.
      const int64_t index = (p_ == sp_ && c_ == sc_ ? sidx_ : 0) + k_++;
      *pos = g_.Position(p_, c_, index);
      return true;
    }
    k_ = 0;
    if (++c_ == 3) {
      // A new plane resumes at the step's first channel, not at channel 0.
      c_ = sc_;
      ++p_;
    }
  }
}

// Closes a legacy step so that the next one starts its loops where this one stopped. The corner
// advances by the rectangle's width, the index by the plain count: from row 2, column 3, index 23
// with 10 across, 9 blocks lead to row 3, column 5, but index 32. The two must stay separate, as
// the next count uses the corner.
void PreambleWalk::EndStep() {
  if (!legacy_ || !started_ || p_ >= 8) return;
  const int64_t width = g_.across() - scol_;
  const int64_t index = (p_ == sp_ && c_ == sc_ ? sidx_ : 0) + k_;
  sr_ += k_ / width;
  scol_ += k_ % width;
  sidx_ = index;
  sp_ = p_;
  sc_ = c_;
  k_ = 0;
}

// Every call starts on a new block, and a short tail still takes a whole one: 2 bytes use one
// block, 10 bytes two. Writing stops when the walk runs out, so callers check the room with
// LocateBpcsPayload first.
void PreambleWalk::WriteBytes(const BYTE* bytes, size_t n) {
  Block b;
  int64_t pos;
  for (size_t off = 0; off < n && Next(&pos); off += 8) {
    EncodeBlockPlain(static_cast<int>(std::min<size_t>(8, n - off)), bytes + off, b);
    g_.Write(pos, b);
  }
}

// Clearing first makes bytes beyond the end of the walk read as 0.
void PreambleWalk::ReadBytes(BYTE* bytes, size_t n) {
  memset(bytes, 0, n);
  Block b;
  int64_t pos;
  for (size_t off = 0; off < n && Next(&pos); off += 8) {
    g_.Read(pos, b);
    DecodeBlockPlain(static_cast<int>(std::min<size_t>(8, n - off)), bytes + off, b);
  }
}

// Packs one entry per cell, 64 to a block, where WriteBytes packs 8 bytes; just the low bit of an
// entry is stored.
void PreambleWalk::WriteMap(const BYTE* map, size_t n) {
  Block b;
  int64_t pos;
  for (size_t off = 0; off < n && Next(&pos); off += 64) {
    memset(b, 0, sizeof b);
    memcpy(b, map + off, std::min<size_t>(64, n - off));
    g_.Write(pos, b);
  }
}

void PreambleWalk::ReadMap(BYTE* map, size_t n) {
  memset(map, 0, n);
  Block b;
  int64_t pos;
  for (size_t off = 0; off < n && Next(&pos); off += 64) {
    g_.Read(pos, b);
    memcpy(map + off, b, std::min<size_t>(64, n - off));
  }
}

void WritePreamble(const BlockGrid& g, const StegoHeader& h, const StegoNameRecord& name,
                   const BYTE* map, size_t mapEntries) {
  // The field order here must match ReadBpcsHeader, ReadBpcsNameRecord, ReadThreshold and ReadMap,
  // and the block sizes must match the sum in LocateBpcsPayload.
  PreambleWalk walk(g, false);
  BYTE head[kHeaderBytes];
  PackHeader(h, head);
  walk.WriteBytes(head, kHeaderBytes);
  if (h.passwordMode == 1) walk.WriteBytes(name.digest, kDigestBytes);
  const BYTE length[2] = {static_cast<BYTE>(name.nameLength),
                          static_cast<BYTE>(name.nameLength >> 8)};
  walk.WriteBytes(length, 2);
  if (name.nameLength != 0)
    walk.WriteBytes(reinterpret_cast<const BYTE*>(name.name), name.nameLength);
  WriteThresholdAndMap(&walk, map, mapEntries);
}

void WriteThresholdAndMap(PreambleWalk* walk, const BYTE* map, size_t mapEntries) {
  BYTE threshold[8];
  for (int i = 0; i < 8; ++i) threshold[i] = static_cast<BYTE>(kThresholdBits >> (8 * i));
  walk->WriteBytes(threshold, 8);
  walk->WriteMap(map, mapEntries);
}

// Extraction judges blocks by the threshold stored in the picture, not by the built-in constant.
// Building the bits from bytes, lowest first, keeps the stream independent of the machine's byte
// order.
double ReadThreshold(PreambleWalk* walk) {
  BYTE bytes[8];
  walk->ReadBytes(bytes, 8);
  uint64_t bits = 0;
  for (int i = 0; i < 8; ++i) bits |= static_cast<uint64_t>(bytes[i]) << (8 * i);
  double threshold;
  memcpy(&threshold, &bits, sizeof threshold);
  return threshold;
}

// The header is filled in even when the result is false, which means that the picture has fewer
// than the three blocks a header takes.
bool ReadBpcsHeader(const BlockGrid& g, StegoHeader* h, PreambleWalk* walk) {
  BYTE head[kHeaderBytes];
  walk->ReadBytes(head, kHeaderBytes);
  *h = UnpackHeader(head);
  walk->EndStep();
  return g.positions() >= 3;
}

// The caller owns name->name and must free it. Digest, length and name form a single step of the
// legacy walk, so EndStep comes once, after the last of them.
void ReadBpcsNameRecord(const StegoHeader& h, StegoNameRecord* name, PreambleWalk* walk) {
  memset(name, 0, sizeof *name);
  if (h.passwordMode == 1) walk->ReadBytes(name->digest, kDigestBytes);
  BYTE length[2];
  walk->ReadBytes(length, 2);
  name->nameLength = static_cast<WORD>(length[0] | length[1] << 8);
  // The length comes from the picture; an overlong one counts as no name, which also bounds the
  // allocation.
  if (name->nameLength > STEGO_MAX_NAME) name->nameLength = 0;
  if (name->nameLength != 0 && kqAlloc(nullptr, name->nameLength + 1, &name->name))
    walk->ReadBytes(reinterpret_cast<BYTE*>(name->name), name->nameLength);
  walk->EndStep();
}

int64_t LocateBpcsPayload(int64_t positions, uint64_t mapEntries, int nameLength, int mode,
                          bool legacy) {
  // The newer layout reserves the two digest blocks even without a password record, so there the
  // preamble ends two blocks before the payload.
  const int64_t digest = !legacy || mode == 1 ? 2 : 0;
  // Header, digest, name length, name, threshold, map. A 10-byte name and 100 map entries in the
  // newer layout give 3 + 2 + 1 + 2 + 1 + 2 = 11.
  const int64_t p = 3 + digest + 1 + static_cast<int64_t>(CeilDiv8(nameLength)) + 1 +
                    static_cast<int64_t>((mapEntries + 63) / 64);
  // 0 means no room; it cannot be mistaken for a real start, since the header lies there.
  return p < positions ? p : 0;
}

// Map entries are 0 or 1 and a complex block carries 8 bytes. A first of 0, the no-room answer,
// gives no capacity.
uint64_t ComplexCapacity(const BYTE* map, int64_t mapSize, int64_t first) {
  if (first <= 0 || mapSize <= first) return 0;
  uint64_t n = 0;
  for (int64_t i = first; i < mapSize; ++i) n += map[i];
  return 8 * n;
}

void WritePayloadBlocks(const BlockGrid& g, const BYTE* complexity, int64_t first,
                        const BYTE* bytes, size_t n, BYTE* conj, size_t mapEntries,
                        Progress* progress) {
  size_t off = 0, block = 0;
  Block b;
  // Starts at 0 rather than at first so that the progress steps cover every block row passed. conj
  // has one entry per block written, not per position, and must arrive zeroed, as just the ones
  // are set.
  for (int64_t pos = 0; pos < g.positions() && off < n && block < mapEntries; ++pos) {
    if (pos >= first && complexity[pos]) {
      EncodeBlockPlain(static_cast<int>(std::min<size_t>(8, n - off)), bytes + off, b);
      // ExtractBlocks passes on a threshold and the map, not a list of used blocks, so a payload
      // block must look complex once written. A flat block of zeros has 0 borders and becomes a
      // checkerboard with 112.
      if (!IsComplex(CountBlockBorders(b), kComplexityThreshold)) {
        ConjugateBlock(b);
        conj[block] = 1;
      }
      g.Write(pos, b);
      off += 8;
      ++block;
    }
    if (progress != nullptr && pos % g.across() == g.across() - 1) progress->Step();
  }
}

namespace {

// A typed view of the context fields that BuildComplexityMap fills; the map still belongs to the
// context.
struct Method2Context {
  int across, down;
  int64_t mapSize;
  BYTE* map;
};

Method2Context View(const StegoContext* c) {
  return {static_cast<int>(c->field[0]), static_cast<int>(c->field[1]), c->field[2],
          reinterpret_cast<BYTE*>(c->field[3])};
}

// Payload bytes that fit with hiding length L, given the number of complex blocks in the
// whole map.
uint64_t CountBpcsCapacity(const Method2Context& m, uint64_t complexBlocks, uint64_t L,
                           const char* name) {
  // A longer L needs a larger map, which pushes the payload start back. Without a name, L = 8000
  // takes 1000 entries in 16 blocks, so the payload starts at 3 + 2 + 1 + 0 + 1 + 16 = 23.
  const int64_t first = LocateBpcsPayload(m.mapSize, CeilDiv8(L),
                                          static_cast<int>(NameLength(name) & 0xFFFF), 0, false);
  if (first == 0) return 0;
  uint64_t before = 0;
  for (int64_t i = 0; i < first; ++i) before += m.map[i];
  return 8 * (complexBlocks - before);
}

}  // namespace

// Builds the complexity map of the picture into the context's first four fields.
int BuildComplexityMap(const Picture& p, StegoContext* c) {
  memset(c, 0, sizeof *c);
  if (p.bitCount != 24) return 0;
  const BlockGrid g(p);
  if (g.positions() <= 5) {
    DIB_SetLastError(DIBERR_TOOSMALL);
    return 0;
  }
  KqBlock<BYTE> map;
  if (!map.Allocate(nullptr, g.positions())) {
    DIB_SetLastError(DIBERR_NOMEMORY);
    return -1;
  }
  for (int channel = 0; channel < 3; ++channel)
    for (int row = 0; row < g.down(); ++row)
      for (int column = 0; column < g.across(); ++column) {
        int borders[8];
        g.PlaneBorders(channel, row, column, borders);
        for (int plane = 0; plane < 8; ++plane)
          map.get()[g.Position(plane, channel, static_cast<int64_t>(row) * g.across() + column)] =
              IsComplex(borders[plane], kComplexityThreshold);
      }
  c->field[0] = g.across();
  c->field[1] = g.down();
  c->field[2] = g.positions();
  // Ownership passes to the context here, and ExitBpcsContext frees the map; the earlier returns
  // leave the field 0.
  c->field[3] = reinterpret_cast<LONG_PTR>(map.Release());
  return 1;
}

int InitBpcsContext(const Picture& p, StegoContext* c) {
  const int r = BuildComplexityMap(p, c);
  // Set after the build, which clears the whole context. The header must outlive the context,
  // because GetBpcsHidingLength reads it again.
  c->field[4] = reinterpret_cast<LONG_PTR>(p.header);
  return r;
}

// Field 4 is cleared for method 2 alone. The zeroed map pointer makes a second call skip the free.
void ExitBpcsContext(StegoContext* c, int method) {
  if (c->field[3] != 0) kqFree(reinterpret_cast<void*>(c->field[3]));
  memset(c, 0, sizeof(LONG_PTR) * (method == 2 ? 5 : 4));
}

DWORD GetBpcsHidingLength(const char* name, const StegoContext* c) {
  const Method2Context m = View(c);
  BITMAPINFOHEADER h;
  if (m.map == nullptr || !DIB_GetHeader(reinterpret_cast<BITMAPINFOHEADER*>(c->field[4]), &h) ||
      h.biWidth <= 0 || h.biHeight <= 0)
    return 0;
  uint64_t complexBlocks = 0;
  for (int64_t i = 0; i < m.mapSize; ++i) complexBlocks += m.map[i];
  // The hiding length sets the map size, and that in turn changes the capacity, so the length is
  // searched for, up to the picture's number of colour samples.
  return SearchHidingLength(3 * static_cast<int64_t>(h.biWidth) * h.biHeight, [&](int64_t L) {
    return CountBpcsCapacity(m, complexBlocks, static_cast<uint64_t>(L), name);
  });
}

namespace {

// Payload and preamble of a method-2 stream of hiding length L from stored bytes.
int WriteBpcsStream(const StegoHeader& h, const StegoNameRecord& name, const BYTE* stored,
                    size_t storedLength, const BYTE* map, const Picture& p) {
  // Callers must have ruled out a payload start of 0; otherwise the payload would overwrite the
  // preamble's blocks.
  const BlockGrid g(p);
  const uint64_t entries = CeilDiv8(h.auxLength);
  const int64_t first = LocateBpcsPayload(g.positions(), entries, name.nameLength, 0, false);
  KqBlock<BYTE> conj;
  if (!conj.Allocate(nullptr, entries)) return -1;
  // The payload goes first because writing it fills the conjugation map that the preamble then
  // stores.
  WritePayloadBlocks(g, map, first, stored, storedLength, conj.get(), entries, nullptr);
  WritePreamble(g, h, name, conj.get(), entries);
  return 1;
}

}  // namespace

int EmbedBpcs(const EmbedRequest& r, const StegoContext* c, const Picture& p) {
  const Method2Context m = View(c);
  EmbedRequest req = r;
  // The length is filled in on a copy so that ComposeFields sees the real value; a result of 0 is
  // refused below.
  if (req.aux == 0) req.aux = GetBpcsHidingLength(r.name, c);
  const BlockGrid g(p);
  const uint64_t entries = CeilDiv8(req.aux);
  const int64_t first =
      LocateBpcsPayload(g.positions(), entries, static_cast<int>(NameLength(r.name)), 0, false);
  // Refused before the first pixel: no room for the preamble, or the payload beyond the
  // capacity (a given hiding length: beyond its map or the complex blocks after it).
  const uint64_t limit =
      r.aux == 0 ? req.aux
                 : std::min<uint64_t>(8 * entries, ComplexCapacity(m.map, m.mapSize, first));
  if (req.aux == 0 || first == 0 || r.length > limit) {
    DIB_SetLastError(DIBERR_TOOSMALL);
    return 0;
  }
  StegoHeader h;
  StegoNameRecord name;
  ComposeFields(2, req, &h, &name);
  const PayloadCipher cipher(r.cipher, 2, r.passwordLength, r.password);
  const std::vector<BYTE> stored = StoredPayload(cipher, r.payload, r.length);
  if (WriteBpcsStream(h, name, stored.data(), stored.size(), m.map, p) < 0) {
    DIB_SetLastError(DIBERR_NOMEMORY);
    return -1;
  }
  return 1;
}

// Unlike EmbedBpcs, this cuts a payload that is too long: 1000 stored bytes with room for 800
// write 800 and return 2. The header keeps its stated payload length. 1 means stored whole, 0 no
// room, -1 no memory.
int SetBpcsHipBuffer(const HipParts& hip, const StegoContext* c, const Picture& p) {
  const Method2Context m = View(c);
  const DWORD capacity = GetBpcsHidingLength(hip.name.name, c);
  if (capacity == 0) return 0;
  StegoHeader h = hip.header;
  if (h.auxLength == 0) h.auxLength = capacity;
  const BlockGrid g(p);
  const uint64_t entries = CeilDiv8(h.auxLength);
  const int64_t first = LocateBpcsPayload(g.positions(), entries, hip.name.nameLength, 0, false);
  if (first == 0) return 0;
  const uint64_t room = std::min<uint64_t>(ComplexCapacity(m.map, m.mapSize, first), 8 * entries);
  if (room == 0) return 0;
  const size_t n = static_cast<size_t>(std::min<uint64_t>(room, hip.storedLength));
  if (WriteBpcsStream(h, hip.name, hip.stored, n, m.map, p) < 0) return -1;
  return hip.storedLength > room ? 2 : 1;
}

// Extraction of methods 1 and 2: the preamble, then the payload blocks.
int ExtractBlocks(const Picture& p, const ExtractRequest& r, int method) {
  ClearOutputs(r);
  if (p.bitCount != 24) {
    DIB_SetLastError(DIBERR_INVALIDPARAM);
    return 0;
  }
  const BlockGrid g(p);
  StegoHeader h;
  // The header is read in the newer order for both methods, since the version that selects the
  // order is inside it.
  PreambleWalk head(g, false);
  if (!ReadBpcsHeader(g, &h, &head)) {
    DIB_SetLastError(DIBERR_NODATA);
    return 0;
  }
  // A version-0 stream of method 1 runs its later steps in the older loop order.
  PreambleWalk names(g, method == 1 && h.version == 0, 3);
  StegoNameRecord name;
  ReadBpcsNameRecord(h, &name, &names);
  // Holds the name so that the early returns free it; Release hands it back just before
  // ExtractPayload.
  KqBlock<char> ownName(name.name);
  const uint64_t entries = method == 1 ? CeilDiv8(h.payloadLength) : CeilDiv8(h.auxLength);
  const int64_t first =
      LocateBpcsPayload(g.positions(), entries, name.nameLength, h.passwordMode, method == 1);
  // Each map entry needs a block of its own after the preamble. This also bounds the map
  // allocation below by the picture's size.
  if (first == 0 || entries > static_cast<uint64_t>(g.positions() - first)) {
    DIB_SetLastError(DIBERR_NODATA);
    return 0;
  }
  // A request for 0 bytes needs neither threshold nor map, so it gets an empty channel.
  if (*r.length == 0) {
    name.name = ownName.Release();
    BlockPayloadChannel none(g, 0, nullptr, 0, 0);
    return ReportOutcome(ExtractPayload(none, method, h, &name, r));
  }
  if (!VerifyStegoPassword(h.passwordMode, name.digest, r.passwordLength, r.password,
                           ownName.get()))
    return ReportOutcome(Outcome::kBadPassword);
  // The threshold and then the map must be read from the same walk, directly after the name
  // record.
  const double threshold = ReadThreshold(&names);
  KqBlock<BYTE> conj;
  if (!conj.Allocate(nullptr, entries)) return ReportOutcome(Outcome::kNoMemory);
  names.ReadMap(conj.get(), entries);
  BlockPayloadChannel ch(g, threshold, conj.get(), entries, first);
  name.name = ownName.Release();
  return ReportOutcome(ExtractPayload(ch, method, h, &name, r));
}

int ExtractBpcs(const Picture& p, const ExtractRequest& r) { return ExtractBlocks(p, r, 2); }

HeaderState ProbeBpcsHeader(const Picture& p, int method, StegoHeader* h, StegoNameRecord* name) {
  const BlockGrid g(p);
  PreambleWalk walk(g, false);
  if (!ReadBpcsHeader(g, h, &walk) || h->method != method) return HeaderState::kOther;
  HeaderState s = CheckHeader(*h);
  if (s != HeaderState::kValid) return s;
  // The payload (method 2: also the hiding length) must fit the blocks after the fields.
  const uint64_t entries = method == 1 ? CeilDiv8(h->payloadLength) : CeilDiv8(h->auxLength);
  // The name is not read yet, so a length of 0 gives the earliest possible start. The test is
  // therefore looser than the one in ExtractBlocks, which knows the real name length.
  const int64_t first = LocateBpcsPayload(g.positions(), entries, 0, h->passwordMode, method == 1);
  const uint64_t room = first == 0 ? 0 : static_cast<uint64_t>(g.positions() - first);
  if (entries > room || CeilDiv8(h->payloadLength) > room) return HeaderState::kInvalid;
  // The name record is read just on request, and the caller then owns name->name.
  if (name != nullptr) {
    PreambleWalk names(g, method == 1 && h->version == 0, 3);
    ReadBpcsNameRecord(*h, name, &names);
  }
  return s;
}

}  // namespace pixhide
