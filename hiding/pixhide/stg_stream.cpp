// The STG_ stream: header layout, keys chained from the caller's records, the payload cipher,
// the random source, hip buffers and the common extraction steps.
#include <string.h>
#include <sys/random.h>

#include <algorithm>
#include <atomic>
#include <initializer_list>

#include "stg_internal.h"

namespace pixhide {

namespace {

// The fixed text whose user key (its first 16 characters) enciphers every verifier.
constexpr char kVerifierText[] = "pixhide stego stream verifier, v1.00";
// sizeof counts the closing NUL, hence the 1 taken off. The text feeds every chained key, so
// altering its first 16 characters would make existing streams unreadable; this check notices a
// change of length only.
static_assert(sizeof kVerifierText - 1 == 36);

void Wipe(void* p, size_t n) {
  // Writing through a volatile pointer keeps the compiler from dropping the stores as dead just
  // before the buffer goes out of scope.
  volatile BYTE* b = static_cast<volatile BYTE*>(p);
  for (size_t i = 0; i < n; ++i) b[i] = 0;
}

// A key source for the chain: up to 16 bytes, zero-padded.
struct ChainKey {
  // The bytes are borrowed, so they must outlive the EncipherValue call that uses them.
  const BYTE* bytes;
  size_t length;
};
ChainKey FromRecord(const StgKeyRecord* r) {
  return HasValue(r) ? ChainKey{r->bytes, r->length} : ChainKey{nullptr, 0};
}

// Enciphers the 16-byte value as two CAST-128 blocks under the user key of `k`.
void EncipherValue(ChainKey k, BYTE v[16]) {
  BYTE key[CAST5_KEY_BYTES] = {};
  // A record longer than the key is cut: of 20 bytes the first 16 count. That holds for records
  // used as chain keys, whereas the record being verified is hashed in full by KeyDigest.
  if (k.bytes != nullptr) memcpy(key, k.bytes, std::min<size_t>(k.length, CAST5_KEY_BYTES));
  DWORD schedule[CAST5_SCHEDULE_WORDS];
  cast5Key(schedule, key);
  cast5Encrypt(schedule, v, v);
  cast5Encrypt(schedule, v + 8, v + 8);
  Wipe(key, sizeof key);
  Wipe(schedule, sizeof schedule);
}

// The record's verifier enciphered under each key in turn; zeros for an empty list.
void ChainVerifier(const StgKeyRecord* record, std::initializer_list<ChainKey> keys, BYTE out[16]) {
  memset(out, 0, 16);
  if (keys.size() == 0) return;
  KeyDigest(record, out);
  EncipherValue({reinterpret_cast<const BYTE*>(kVerifierText), 16}, out);
  // Each pass enciphers the result of the one before, so the order of the list is part of the key.
  // A record without a value is not skipped; it takes its turn as zeros.
  for (const ChainKey& k : keys) EncipherValue(k, out);
}

void HeaderKey(const StgKeyRecord* tag, const StgKeyRecord* identity, const BYTE outer[8],
               const BYTE* salt, BYTE out[16]) {
  // The salt is missing while the first header block is handled, because that block is what
  // carries it. The longer chain is for the rest of the header.
  if (salt == nullptr)
    ChainVerifier(tag, {FromRecord(identity), {outer, 8}}, out);
  else
    ChainVerifier(tag, {FromRecord(identity), {outer, 8}, {salt, 8}}, out);
}

// Blocks are handled independently under one schedule. EncipherStgHeader passes the same address
// for in and out, so the work must remain possible in place.
void BlockCipher(const BYTE key[16], const BYTE* in, BYTE* out, size_t blocks, bool encrypt) {
  DWORD schedule[CAST5_SCHEDULE_WORDS];
  cast5Key(schedule, key);
  for (size_t i = 0; i < blocks; ++i)
    (encrypt ? cast5Encrypt : cast5Decrypt)(schedule, in + 8 * i, out + 8 * i);
  Wipe(schedule, sizeof schedule);
}

void KernelRandom(void*, BYTE* out, size_t n) {
  while (n > 0) {
    // getrandom may return fewer bytes than asked for, so the loop goes on from where the last
    // call stopped.
    const ssize_t got = getrandom(out, n, 0);
    if (got <= 0) continue;  // interrupted; the kernel's pool never runs dry once seeded
    out += got;
    n -= static_cast<size_t>(got);
  }
}

std::atomic<StgRandomSource> gSource{KernelRandom};
std::atomic<void*> gSourceContext{nullptr};

}  // namespace

// Writing field by field at fixed offsets keeps struct padding and host byte order out of the
// stream. The fields before the digests fill 32 bytes and the five digests 80, making 112.
// UnpackStgHeader must mirror each offset, and the salt must stay in the first 8 bytes, since
// DecipherStgHeader takes it from there.
void PackStgHeader(const StgHeader& h, BYTE out[kStgHeaderBytes]) {
  memcpy(out, h.salt, 8);
  out[8] = h.marker;
  out[9] = h.version;
  Put16(out + 10, h.signature);
  Put32(out + 12, h.tailGap);
  Put32(out + 16, h.payloadLength);
  Put16(out + 20, h.method);
  Put16(out + 22, h.cipher);
  Put32(out + 24, h.accessFlags);
  Put32(out + 28, h.userValue);
  memcpy(out + 32, h.tagDigest, 16);
  memcpy(out + 48, h.identityDigest, 16);
  memcpy(out + 64, h.passwordDigest, 16);
  memcpy(out + 80, h.secondKeyDigest, 16);
  memcpy(out + 96, h.payloadDigest, 16);
}

// Nothing is validated: wrong keys give a header of arbitrary values, and callers have to test the
// marker and digests before they use a length from it.
StgHeader UnpackStgHeader(const BYTE in[kStgHeaderBytes]) {
  StgHeader h;
  memcpy(h.salt, in, 8);
  h.marker = in[8];
  h.version = in[9];
  h.signature = PfReadLE16(in + 10);
  h.tailGap = PfReadLE32(in + 12);
  h.payloadLength = PfReadLE32(in + 16);
  h.method = PfReadLE16(in + 20);
  h.cipher = PfReadLE16(in + 22);
  h.accessFlags = PfReadLE32(in + 24);
  h.userValue = PfReadLE32(in + 28);
  memcpy(h.tagDigest, in + 32, 16);
  memcpy(h.identityDigest, in + 48, 16);
  memcpy(h.passwordDigest, in + 64, 16);
  memcpy(h.secondKeyDigest, in + 80, 16);
  memcpy(h.payloadDigest, in + 96, 16);
  return h;
}

DWORD StgHead::leadGap() const { return PfReadLE32(outer + 4); }

bool HasValue(const StgKeyRecord* r) {
  return r != nullptr && r->bytes != nullptr && r->length != 0;
}

void KeyDigest(const StgKeyRecord* r, BYTE out[16]) {
  memset(out, 0, 16);
  if (HasValue(r)) MD5_Hash(r->bytes, r->length, out);
}

bool IsZeroDigest(const BYTE d[16]) {
  static const BYTE zero[16] = {};
  return memcmp(d, zero, 16) == 0;
}

bool CheckOptionalDigest(const StgKeyRecord* r, const BYTE stored[16]) {
  if (IsZeroDigest(stored)) return true;
  BYTE d[16];
  // A missing record yields zeros, which cannot equal the non-zero digest left at this point, so
  // leaving out a required key fails here.
  KeyDigest(r, d);
  return memcmp(d, stored, 16) == 0;
}

void SetStgRandomSource(StgRandomSource source, void* context) {
  // The context is stored before the source, so that a new source is not installed ahead of the
  // pointer it will be called with.
  gSourceContext = context;
  gSource = source != nullptr ? source : KernelRandom;
}

void StgRandomBytes(BYTE* out, size_t n) {
  // A zero length skips the source, which spares it the possibly null data pointer of an empty
  // vector.
  if (n != 0) gSource.load()(gSourceContext.load(), out, n);
}

DWORD StgRandom32() {
  BYTE b[4];
  StgRandomBytes(b, 4);
  // Bits 15 and 31 are always clear: four bytes of 0xFF give 0x7FFF7FFF.
  return (PfReadLE16(b) & 0x7FFFu) | static_cast<DWORD>(PfReadLE16(b + 2) & 0x7FFFu) << 16;
}

std::vector<BYTE> StgRandomBlock(size_t n) {
  std::vector<BYTE> v(n);
  StgRandomBytes(v.data(), n);
  return v;
}

// Stirs the bytes of the draw modulo filler + 1, so r ends at most at filler, and the closing
// remainder caps it at 256, the largest lead gap a reader accepts. A draw of 5 with filler 11
// gives 9; a filler of 0 gives 0. The result is not stored by itself, but the formula fixes how
// the budget is split.
DWORD StgLeadGapLength(DWORD r32, DWORD filler) {
  const uint64_t m = static_cast<uint64_t>(filler) + 1;
  uint64_t r = r32;
  for (int k = 3; k >= 0; --k)
    for (int j = 0; j < 4; ++j)
      r = ((((r32 >> (8 * j)) & 0xFF) + r) % m + ((r32 >> (8 * k)) & 0xFF)) % m;
  return static_cast<DWORD>(r % 257);
}

DWORD StgTailGapLength(DWORD r32, DWORD filler, DWORD leadGap) {
  // leadGap must not exceed filler, which StgLeadGapLength ensures. The result is at most filler -
  // leadGap: draw 5, filler 11 and lead gap 9 make m = 3 and a tail gap of 1, which leaves one
  // filler byte for after the payload.
  const uint64_t m = static_cast<uint64_t>(filler) - leadGap + 1;
  uint64_t r = 0;
  for (int t = 0; t < 4; ++t)
    for (int j = 0; j < 4; ++j)
      r = ((((r32 >> (8 * j)) & 0xFF) + r) % m + ((r32 >> (8 * ((j + 1) % 4))) & 0xFF)) % m;
  return static_cast<DWORD>(r);
}

bool ValidStgRequest(const StgRequest& r) {
  const int cipher = r.cipher & 0xFF;
  return r.length != 0 && r.data != nullptr && (cipher == 1 || cipher == 2) &&
         r.filler <= kStgMaxFiller;
}

StgHead MakeStgHead(int method, const StgRequest& r) {
  StgHead s;
  memset(&s, 0, sizeof s);
  // A single draw feeds both gap formulas, and the lead gap comes first because the tail gap is
  // limited by what it leaves over.
  const DWORD rnd = StgRandom32();
  const DWORD g1 = StgLeadGapLength(rnd, r.filler);
  Put32(s.outer + 4, g1);
  StgHeader& h = s.header;
  StgRandomBytes(h.salt, sizeof h.salt);
  h.marker = STG_MARKER;
  h.version = 0;
  h.signature = STG_SIGNATURE;
  h.tailGap = StgTailGapLength(rnd, r.filler, g1);
  h.payloadLength = r.length;
  h.method = static_cast<WORD>(method);
  // The high byte of the request's cipher is dropped, so the header holds exactly 1 or 2 for a
  // request that passed ValidStgRequest.
  h.cipher = r.cipher & 0xFF;
  h.accessFlags = r.accessFlags;
  h.userValue = r.userValue;
  KeyDigest(r.tag, h.tagDigest);
  KeyDigest(r.identity, h.identityDigest);
  KeyDigest(r.password, h.passwordDigest);
  KeyDigest(r.secondKey, h.secondKeyDigest);
  // The digest covers the plain payload. It serves the check after extraction and is also mixed
  // into the payload key before every block.
  MD5_Hash(r.data, r.length, h.payloadDigest);
  return s;
}

// No caller record enters this key, so a reader can recover the lead gap, and with it the place of
// the header, before it tries any tag or identity.
void EncipherStgOuter(const BYTE plain[8], BYTE out[8]) {
  static const BYTE zero[16] = {};
  BlockCipher(zero, plain, out, 1, true);
}

void DecipherStgOuter(const BYTE in[8], BYTE plain[8]) {
  static const BYTE zero[16] = {};
  BlockCipher(zero, in, plain, 1, false);
}

void EncipherStgHeader(const StgKeyRecord* tag, const StgKeyRecord* identity, const StgHead& head,
                       BYTE out[kStgHeaderBytes]) {
  PackStgHeader(head.header, out);
  BYTE key[16];
  // The first block is enciphered without the salt, since a reader has to decipher it to learn the
  // salt. The other 13 blocks use the salted key: 8 + 13 * 8 = 112.
  HeaderKey(tag, identity, head.outer, nullptr, key);
  BlockCipher(key, out, out, 1, true);
  HeaderKey(tag, identity, head.outer, head.header.salt, key);
  BlockCipher(key, out + 8, out + 8, 13, true);
  Wipe(key, sizeof key);
}

StgHeader DecipherStgHeader(const StgKeyRecord* tag, const StgKeyRecord* identity,
                            const BYTE outer[8], const BYTE in[kStgHeaderBytes]) {
  BYTE plain[kStgHeaderBytes], key[16];
  HeaderKey(tag, identity, outer, nullptr, key);
  BlockCipher(key, in, plain, 1, false);
  // The first 8 bytes of plain are the salt just deciphered, so this call cannot move above the
  // first BlockCipher.
  HeaderKey(tag, identity, outer, plain, key);
  BlockCipher(key, in + 8, plain + 8, 13, false);
  Wipe(key, sizeof key);
  return UnpackStgHeader(plain);
}

StgPayloadCipher::StgPayloadCipher(const StgKeyRecord* password, const StgKeyRecord* tag,
                                   const StgKeyRecord* identity, const StgHead& head)
    : cipher_(head.header.cipher) {
  // The outer record and the salt join the chain, so the same password leads to a different key
  // when the salt differs.
  ChainVerifier(password,
                {FromRecord(tag), FromRecord(identity), {head.outer, 8}, {head.header.salt, 8}},
                key_);
  memcpy(digest_, head.header.payloadDigest, 16);
}

StgPayloadCipher::~StgPayloadCipher() { Wipe(key_, sizeof key_); }

// Each byte takes in its digest byte and the new value of the byte before it, modulo 256. Key
// bytes 1, 2 with digest bytes 3, 4 become 4 and 2 + 4 + 4 = 10. As the key carries over from
// block to block, blocks must be handled in stream order from the first, with a separate object
// for each pass.
void StgPayloadCipher::Mix() {
  key_[0] = static_cast<BYTE>(key_[0] + digest_[0]);
  for (int i = 1; i < 16; ++i) key_[i] = static_cast<BYTE>(key_[i] + digest_[i] + key_[i - 1]);
}

void StgPayloadCipher::Encrypt(const BYTE in[8], BYTE out[8]) {
  Mix();
  if (cipher_ == 2) {
    BlockCipher(key_, in, out, 1, true);
    return;
  }
  // Any other cipher number copies the block; memmove allows in and out to be the same.
  if (cipher_ != 1) {
    memmove(out, in, 8);
    return;
  }
  WORD user[IDEA_KEY_WORDS], sub[IDEA_SUBKEY_WORDS], w[4];
  for (int i = 0; i < 8; ++i) user[i] = PfReadLE16(key_ + 2 * i);
  en_key_idea(user, sub);
  for (int i = 0; i < 4; ++i) w[i] = PfReadLE16(in + 2 * i);
  cipher_idea(w, w, sub);
  for (int i = 0; i < 4; ++i) Put16(out + 2 * i, w[i]);
  Wipe(user, sizeof user);
  Wipe(sub, sizeof sub);
}

void StgPayloadCipher::Decrypt(const BYTE in[8], BYTE out[8]) {
  Mix();
  if (cipher_ == 2) {
    BlockCipher(key_, in, out, 1, false);
    return;
  }
  if (cipher_ != 1) {
    memmove(out, in, 8);
    return;
  }
  WORD user[IDEA_KEY_WORDS], sub[IDEA_SUBKEY_WORDS], inv[IDEA_SUBKEY_WORDS], w[4];
  for (int i = 0; i < 8; ++i) user[i] = PfReadLE16(key_ + 2 * i);
  en_key_idea(user, sub);
  // IDEA runs the same routine both ways, so deciphering differs only in using the inverted
  // subkeys.
  de_key_idea(sub, inv);
  for (int i = 0; i < 4; ++i) w[i] = PfReadLE16(in + 2 * i);
  cipher_idea(w, w, inv);
  for (int i = 0; i < 4; ++i) Put16(out + 2 * i, w[i]);
  Wipe(user, sizeof user);
  Wipe(sub, sizeof sub);
  Wipe(inv, sizeof inv);
}

std::vector<BYTE> EncipherStgPayload(const StgHead& head, const StgRequest& r) {
  std::vector<BYTE> out(CeilDiv8(r.length) * 8);
  StgPayloadCipher cipher(r.password, r.tag, r.identity, head);
  BYTE block[8];
  for (size_t off = 0; off < r.length; off += 8) {
    const size_t n = std::min<size_t>(8, r.length - off);
    // Clearing the block each time pads the last one with zeros instead of leftovers from the
    // block before. For 13 bytes the second block holds 5 bytes and 3 zeros.
    memset(block, 0, 8);
    memcpy(block, r.data + off, n);
    cipher.Encrypt(block, out.data() + off);
  }
  Wipe(block, sizeof block);
  return out;
}

std::vector<BYTE> StgHeadBytes(const BYTE outerEnc[kStgOuterBytes], DWORD leadGap,
                               const BYTE headerEnc[kStgHeaderBytes], DWORD tailGap) {
  std::vector<BYTE> out(outerEnc, outerEnc + kStgOuterBytes);
  const std::vector<BYTE> lead = StgRandomBlock(leadGap);
  out.insert(out.end(), lead.begin(), lead.end());
  out.insert(out.end(), headerEnc, headerEnc + kStgHeaderBytes);
  const std::vector<BYTE> tail = StgRandomBlock(tailGap);
  out.insert(out.end(), tail.begin(), tail.end());
  return out;
}

bool MatchesStgKeys(const StgHeader& h, const StgKeyRecord* tag, const StgKeyRecord* identity) {
  BYTE d[16];
  // Unlike CheckOptionalDigest this asks for equality even when the stored digest is zero, so a
  // stream made without a tag is not matched by a caller who gives one.
  KeyDigest(tag, d);
  if (memcmp(d, h.tagDigest, 16) != 0) return false;
  KeyDigest(identity, d);
  return memcmp(d, h.identityDigest, 16) == 0;
}

int CheckStgAccess(const StgHeader& h, const StgKeyRecord* tag, const StgKeyRecord* identity,
                   const StgKeyRecord* secondKey, const StgKeyRecord* password, DWORD granted) {
  if (!MatchesStgKeys(h, tag, identity)) return DIBERR_NODATA;
  // Every flag the stream asks for must be granted: flags 5 with 1 granted leave 4, and access is
  // refused before the second key and password are compared.
  if ((h.accessFlags & ~granted) != 0) return DIBERR_KEYREQUIRED;
  if (!CheckOptionalDigest(secondKey, h.secondKeyDigest)) return DIBERR_BADKEY;
  if (!CheckOptionalDigest(password, h.passwordDigest)) return DIBERR_BADPASSWORD;
  return 0;
}

int DeliverStgPayload(ByteChannel& stored, bool stopAtEnd, const StgHead& head,
                      const StgKeyRecord* password, const StgKeyRecord* tag,
                      const StgKeyRecord* identity, int* length, BYTE** data, int* digestMatches,
                      int* error) {
  const DWORD total = head.header.payloadLength;
  const bool whole = *length == -1;
  if (*length < -1) {
    *error = DIBERR_INVALIDPARAM;
    return 0;
  }
  // A request for 10 of 13 bytes gives w = 10. Two blocks are then deciphered, and 2 bytes are
  // taken from the second.
  const DWORD w = whole ? total : std::min<DWORD>(static_cast<DWORD>(*length), total);
  KqBlock<BYTE> out;
  if (w != 0 && !out.Allocate(nullptr, w)) {
    *error = DIBERR_NOMEMORY;
    return -1;
  }
  // Zeroing first gives the bytes after an early break a defined value.
  if (w != 0) memset(out.get(), 0, w);
  // With no password digest stored the key is made without one, whatever the caller gave.
  StgPayloadCipher cipher(IsZeroDigest(head.header.passwordDigest) ? nullptr : password, tag,
                          identity, head);
  BYTE in[8], plain[8];
  for (DWORD off = 0; off < w; off += 8) {
    if (stored.Read(in, 8) != 8 && stopAtEnd) break;
    cipher.Decrypt(in, plain);
    memcpy(out.get() + off, plain, std::min<DWORD>(8, w - off));
  }
  Wipe(plain, sizeof plain);
  // The stored digest covers the complete payload, so a partial read cannot be compared. A
  // mismatch is reported here but does not change the result of 1.
  if (digestMatches != nullptr && whole) {
    BYTE d[16];
    MD5_Hash(out.get(), w, d);
    *digestMatches = memcmp(d, head.header.payloadDigest, 16) == 0;
  }
  *length = static_cast<int>(w);
  *data = out.Release();
  return 1;
}

bool ParseStgHipBuffer(DWORD size, const BYTE* buffer, const StgKeyRecord* tag,
                       const StgKeyRecord* identity, StgHip* out) {
  *out = StgHip{};
  if (buffer == nullptr || size < kStgOuterBytes) return false;
  StgHip hip;
  DecipherStgOuter(buffer, hip.head.outer);
  const DWORD g1 = hip.head.leadGap();
  // The sum is made in 64 bits so that it cannot wrap, and it must be checked before the header at
  // that offset is read.
  if (g1 > kStgMaxLeadGap || uint64_t{kStgPreambleBytes} + g1 > size) return false;
  hip.outerEnc = buffer;
  hip.headerEnc = buffer + kStgOuterBytes + g1;
  hip.head.header = DecipherStgHeader(tag, identity, hip.head.outer, hip.headerEnc);
  const StgHeader& h = hip.head.header;
  if (h.marker != STG_MARKER || !MatchesStgKeys(h, tag, identity)) return false;
  const uint64_t start = uint64_t{kStgPreambleBytes} + g1 + h.tailGap;
  // An enciphered payload takes whole blocks. With gaps of 9 and 1 and 13 payload bytes, start is
  // 130 and stored 16, so 146 bytes are needed. STG_CreateHipBuffer makes 147 of them for a filler
  // of 11, and the extra byte is accepted.
  const uint64_t stored = h.cipher != 0 ? CeilDiv8(h.payloadLength) * 8 : h.payloadLength;
  if (start + stored > size) return false;
  // hip points into the caller's buffer and owns nothing, so the buffer must stay alive while hip
  // is used.
  hip.stored = buffer + start;
  hip.storedLength = static_cast<DWORD>(stored);
  *out = hip;
  return true;
}

}  // namespace pixhide
