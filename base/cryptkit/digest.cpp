// MD5 (RFC 1321) and SHA-1 (FIPS 180-1) over a caller's buffer.
#include <cstring>

#if defined(__x86_64__)
#include <cpuid.h>
#include <immintrin.h>
#endif

#include "cryptkit.h"
#include "digest_internal.h"
#include "platform/byteorder.h"

namespace cryptkit {
namespace {

// Computes MD5 and SHA-1, either step by step through the two classes or in one call through the
// exported functions at the end. Update tops up a partly filled 64-byte buffer, compresses whole
// blocks straight from the caller's memory and keeps the tail in the buffer for the next call. The
// byte count modulo 64 doubles as the fill of that buffer, so the two must change together. Block
// folds 64 bytes into state_; on x86-64, SHA-1 can send a run of blocks to the processor's SHA
// instructions instead. Final pads through Update and then writes out state_ without resetting it,
// so an object gives one digest and takes no data afterwards.
inline uint32_t Rol(uint32_t v, unsigned n) { return (v << n) | (v >> (32 - n)); }

// Works byte by byte, so p needs no alignment and the host's byte order does not matter: 01 02 03
// 04 gives 0x01020304. The casts come before the shifts because a byte of 0x80 or more shifted
// left by 24 would not fit an int.
inline uint32_t LoadBE(const uint8_t* p) {
  return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}

// Shared padding: 0x80, zeros, and the message length in bits as 8 bytes (little-endian for
// MD5, big-endian for SHA-1).
template <class Hash>
void Pad(Hash& h, uint64_t bytes, bool big_endian) {
  // Elements after the first are zero-initialised. 64 bytes are enough, because the longest
  // padding, for 56 bytes in use, is 120 - 56 = 64.
  static const uint8_t kPad[64] = {0x80};
  // Computed from the by-value copy of the count, so the padding that the Update calls below add
  // to the object's own counter does not enter the length. The product wraps modulo 2^64.
  const uint64_t bits = bytes * 8;
  const size_t used = size_t(bytes % 64);
  // Brings the fill to 56, leaving room for the 8 length bytes. With 3 bytes in use it adds 53 (3
  // + 53 + 8 = 64); with 56 in use the 0x80 no longer fits before the length, so it adds 64 and
  // the message ends one block later.
  h.Update(kPad, used < 56 ? 56 - used : 120 - used);
  uint8_t len[8];
  // A 3-byte message has 24 bits: 0x18 is the first length byte for MD5 and the last one for
  // SHA-1.
  for (int i = 0; i < 8; ++i) len[i] = uint8_t(bits >> (big_endian ? 56 - 8 * i : 8 * i));
  // These 8 bytes complete the block exactly, so Update compresses it at once and state_ is final
  // when Pad returns.
  h.Update(len, 8);
}

// Counts the data and first completes a partly filled block buffer from its front, handing
// the buffered block to `block` once full. False when all the data went into the buffer.
template <class BlockFn>
bool FillBuffer(uint8_t* buffer, uint64_t& count, const uint8_t*& p, size_t& length,
                BlockFn block) {
  // The fill must be read before the count grows, as the old count tells where the earlier bytes
  // end.
  size_t used = size_t(count % 64);
  count += length;
  if (used == 0) return true;
  // With 60 bytes buffered and 100 arriving, 4 are taken, the block is compressed and 96 are left
  // to the caller. With 10 buffered and 20 arriving, all 20 are taken and no block runs.
  const size_t take = length < 64 - used ? length : 64 - used;
  std::memcpy(buffer + used, p, take);
  p += take;
  length -= take;
  used += take;
  if (used < 64) return false;
  // The buffered block holds the oldest bytes, so it has to be compressed before the caller goes
  // on to the whole blocks behind p.
  block(buffer);
  return true;
}

#if defined(__x86_64__)
// The processor's SHA extensions (with SSSE3 and SSE4.1) compute the same SHA-1 compression
// function in hardware; they are used where the processor has them.
bool HasShaExtensions() {
  // A function-local static is initialised once, even with several threads calling, so the CPUID
  // queries are not repeated for each Update.
  static const bool has = [] {
    unsigned a, b, c, d;
    // Leaf 1 reports SSSE3 in ECX bit 9 and SSE4.1 in ECX bit 19. Both are needed besides the SHA
    // bit, because the block function also uses a byte shuffle and a lane extract.
    if (!__get_cpuid(1, &a, &b, &c, &d) || !(c & (1u << 9)) || !(c & (1u << 19))) return false;
    // The SHA extensions are EBX bit 29 of leaf 7, subleaf 0. The query returns 0 where the
    // processor has no such leaf, which counts as not supported.
    return __get_cpuid_count(7, 0, &a, &b, &c, &d) && (b & (1u << 29)) != 0;
  }();
  return has;
}

// Message words of group g (4 words each, 20 groups) rotate through m[0..3]: the schedule of
// group g + 3 starts at group g (sha1msg1), takes group g + 1's words (xor) and is finished at
// group g + 2 (sha1msg2).
#define SHA1NI_GROUP(g)                                                                           \
  e = _mm_sha1nexte_epu32(saved, m[(g) % 4]);                                                     \
  saved = abcd;                                                                                   \
  if ((g) >= 3 && (g) <= 18) m[((g) + 1) % 4] = _mm_sha1msg2_epu32(m[((g) + 1) % 4], m[(g) % 4]); \
  abcd = _mm_sha1rnds4_epu32(abcd, e, (g) / 5);                                                   \
  if ((g) >= 1 && (g) <= 16) m[((g) + 3) % 4] = _mm_sha1msg1_epu32(m[((g) + 3) % 4], m[(g) % 4]); \
  if ((g) >= 2 && (g) <= 17) m[((g) + 2) % 4] = _mm_xor_si128(m[((g) + 2) % 4], m[(g) % 4]);

// The target attribute enables these instructions for this function alone, so the rest of the file
// still runs on processors without them. Call it only after HasShaExtensions() has returned true.
// Neither state nor p needs alignment, since the loads and the store are unaligned ones.
__attribute__((target("sha,ssse3,sse4.1"))) void Sha1BlocksNi(uint32_t state[5], const uint8_t* p,
                                                              size_t blocks) {
  // This mask reverses all 16 bytes of a vector. That turns each big-endian message word into a
  // native one and also puts the first word into the top lane, where the SHA instructions expect
  // it.
  const __m128i order = _mm_set_epi64x(0x0001020304050607LL, 0x08090a0b0c0d0e0fLL);
  // state_ has a at the lowest address, but the instructions want a in the top lane; shuffle 0x1B
  // reverses the four lanes.
  __m128i abcd = _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(state)), 0x1B);
  __m128i e0 = _mm_set_epi32(static_cast<int>(state[4]), 0, 0, 0);
  for (; blocks > 0; --blocks, p += 64) {
    const __m128i abcdSave = abcd, eSave = e0;
    __m128i m[4];
    for (int i = 0; i < 4; ++i)
      m[i] = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * i)), order);
    // Group 0 stands apart because e enters it as it is, by plain addition. In later groups
    // sha1nexte derives e from the a of the group before, rotated left by 30.
    __m128i e = _mm_add_epi32(e0, m[0]);
    __m128i saved = abcd;
    abcd = _mm_sha1rnds4_epu32(abcd, e, 0);
    // The groups must run in ascending order, as each reads what earlier ones left in m. For
    // example, groups 1, 2 and 3 turn m[0] from words 0 to 3 into words 16 to 19, just in time for
    // group 4. The bounds in the macro end the schedule at group 19, and g / 5 picks the function
    // and constant for each 20 rounds.
    SHA1NI_GROUP(1)
    SHA1NI_GROUP(2) SHA1NI_GROUP(3) SHA1NI_GROUP(4) SHA1NI_GROUP(5) SHA1NI_GROUP(6) SHA1NI_GROUP(7)
        SHA1NI_GROUP(8) SHA1NI_GROUP(9) SHA1NI_GROUP(10) SHA1NI_GROUP(11) SHA1NI_GROUP(12)
            SHA1NI_GROUP(13) SHA1NI_GROUP(14) SHA1NI_GROUP(15) SHA1NI_GROUP(16) SHA1NI_GROUP(17)
                SHA1NI_GROUP(18) SHA1NI_GROUP(19) e0 = _mm_sha1nexte_epu32(saved, eSave);
    // Adds the state from before the block. For e this has already happened: the last sha1nexte
    // rotates the a held in saved and adds eSave in the same instruction.
    abcd = _mm_add_epi32(abcd, abcdSave);
  }
  _mm_storeu_si128(reinterpret_cast<__m128i*>(state), _mm_shuffle_epi32(abcd, 0x1B));
  // e lives in the top lane only, matching the way e0 was set up at the start.
  state[4] = static_cast<uint32_t>(_mm_extract_epi32(e0, 3));
}

#undef SHA1NI_GROUP
#endif

}  // namespace

// The starting words are those of RFC 1321. Clearing the buffer does not affect the digest, as its
// bytes are overwritten before Block reads them.
Md5::Md5() : state_{0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476}, buffer_{} {}

// The 64 steps written out, so that every message index, constant and shift is a constant
// of the code and the four words stay in registers.
#define MD5_STEP(F, a, b, c, d, k, s, t) \
  a += F(b, c, d) + x[k] + uint32_t(t);  \
  a = Rol(a, s) + b;
// Picks the bit of c where b is 1 and the bit of d where b is 0: with b = 1, d ^ (c ^ d) leaves c.
// This saves an operation over (b & c) | (~b & d).
#define MD5_F(b, c, d) ((d) ^ ((b) & ((c) ^ (d))))
// The same selection with d as the selector: the bit of b where d is 1, the bit of c where it is
// 0.
#define MD5_G(b, c, d) ((c) ^ ((d) & ((b) ^ (c))))
#define MD5_H(b, c, d) ((b) ^ (c) ^ (d))
#define MD5_I(b, c, d) ((c) ^ ((b) | ~(d)))

// Reads exactly 64 bytes at p, which may be the buffer or the caller's own memory. Each step
// changes only the word named first, and the next step names the words one place further round, so
// no values are moved.
void Md5::Block(const uint8_t* p) {
  uint32_t x[16];
  for (int i = 0; i < 16; ++i) x[i] = PfReadLE32(p + 4 * i);
  uint32_t a = state_[0], b = state_[1], c = state_[2], d = state_[3];
  // There are four rounds of 16 steps, and each round uses every message word once in its own
  // order: 0, 1, 2, 3 in the first, then 1, 6, 11, 0, then 5, 8, 11, 14, then 0, 7, 14, 5.
  // Changing the order of steps changes the digest, since each one uses the result of the step
  // before.
  MD5_STEP(MD5_F, a, b, c, d, 0, 7, 0xd76aa478)
  MD5_STEP(MD5_F, d, a, b, c, 1, 12, 0xe8c7b756) MD5_STEP(
      MD5_F, c, d, a, b, 2, 17, 0x242070db) MD5_STEP(MD5_F, b, c, d, a, 3, 22,
                                                     0xc1bdceee) MD5_STEP(MD5_F, a, b, c, d, 4, 7,
                                                                          0xf57c0faf)
      MD5_STEP(MD5_F, d, a, b, c, 5, 12, 0x4787c62a) MD5_STEP(MD5_F, c, d, a, b, 6, 17, 0xa8304613) MD5_STEP(
          MD5_F, b, c,
          d, a,
          7, 22, 0xfd469501) MD5_STEP(MD5_F, a, b, c, d, 8, 7, 0x698098d8)
          MD5_STEP(MD5_F, d, a, b, c, 9, 12, 0x8b44f7af) MD5_STEP(MD5_F, c, d, a, b, 10, 17, 0xffff5bb1) MD5_STEP(
              MD5_F, b, c,
              d, a, 11, 22, 0x895cd7be) MD5_STEP(MD5_F, a, b, c, d, 12, 7, 0x6b901122)
              MD5_STEP(MD5_F, d, a, b, c, 13, 12, 0xfd987193) MD5_STEP(MD5_F, c, d, a, b, 14, 17, 0xa679438e) MD5_STEP(
                  MD5_F, b, c,
                  d, a, 15, 22, 0x49b40821) MD5_STEP(MD5_G, a, b, c, d, 1, 5, 0xf61e2562)
                  MD5_STEP(MD5_G, d, a, b, c, 6, 9, 0xc040b340) MD5_STEP(MD5_G, c, d, a, b, 11, 14, 0x265e5a51) MD5_STEP(
                      MD5_G, b, c,
                      d, a,
                      0, 20, 0xe9b6c7aa) MD5_STEP(MD5_G, a, b, c, d, 5, 5, 0xd62f105d)
                      MD5_STEP(MD5_G, d, a, b, c, 10, 9, 0x02441453) MD5_STEP(
                          MD5_G, c, d,
                          a, b, 15, 14, 0xd8a1e681) MD5_STEP(MD5_G, b, c, d, a, 4, 20, 0xe7d3fbc8)
                          MD5_STEP(MD5_G, a, b, c, d, 9, 5, 0x21e1cde6) MD5_STEP(
                              MD5_G, d, a,
                              b, c, 14, 9,
                              0xc33707d6) MD5_STEP(MD5_G, c, d, a, b, 3, 14, 0xf4d50d87)
                              MD5_STEP(MD5_G, b, c, d, a, 8, 20, 0x455a14ed) MD5_STEP(
                                  MD5_G, a, b,
                                  c, d, 13, 5,
                                  0xa9e3e905) MD5_STEP(MD5_G, d, a, b, c, 2, 9, 0xfcefa3f8)
                                  MD5_STEP(MD5_G, c, d, a, b, 7, 14, 0x676f02d9) MD5_STEP(
                                      MD5_G, b, c,
                                      d, a, 12, 20,
                                      0x8d2a4c8a) MD5_STEP(MD5_H, a, b, c, d, 5, 4, 0xfffa3942)
                                      MD5_STEP(MD5_H, d, a, b, c, 8, 11, 0x8771f681) MD5_STEP(
                                          MD5_H, c, d,
                                          a, b, 11, 16,
                                          0x6d9d6122) MD5_STEP(MD5_H, b, c, d, a, 14, 23, 0xfde5380c)
                                          MD5_STEP(MD5_H, a, b, c, d, 1, 4, 0xa4beea44) MD5_STEP(
                                              MD5_H, d, a,
                                              b, c, 4,
                                              11,
                                              0x4bdecfa9) MD5_STEP(MD5_H, c, d, a, b, 7, 16, 0xf6bb4b60)
                                              MD5_STEP(MD5_H, b, c, d, a, 10, 23, 0xbebfbc70) MD5_STEP(
                                                  MD5_H, a, b,
                                                  c, d, 13, 4,
                                                  0x289b7ec6) MD5_STEP(MD5_H, d, a, b, c, 0, 11, 0xeaa127fa)
                                                  MD5_STEP(MD5_H, c, d, a, b, 3, 16, 0xd4ef3085) MD5_STEP(
                                                      MD5_H, b, c,
                                                      d, a, 6,
                                                      23,
                                                      0x04881d05) MD5_STEP(MD5_H, a, b, c, d, 9, 4, 0xd9d4d039)
                                                      MD5_STEP(MD5_H, d, a, b, c, 12, 11, 0xe6db99e5) MD5_STEP(
                                                          MD5_H, c, d,
                                                          a, b, 15, 16,
                                                          0x1fa27cf8) MD5_STEP(MD5_H, b, c, d, a, 2, 23, 0xc4ac5665)
                                                          MD5_STEP(MD5_I, a, b, c, d, 0, 6, 0xf4292244) MD5_STEP(
                                                              MD5_I, d, a,
                                                              b, c, 7,
                                                              10,
                                                              0x432aff97) MD5_STEP(MD5_I, c, d, a, b, 14, 15, 0xab9423a7)
                                                              MD5_STEP(MD5_I, b, c, d, a, 5, 21, 0xfc93a039) MD5_STEP(
                                                                  MD5_I, a, b,
                                                                  c, d, 12, 6,
                                                                  0x655b59c3) MD5_STEP(MD5_I, d, a, b, c, 3, 10, 0x8f0ccc92)
                                                                  MD5_STEP(MD5_I, c, d, a, b, 10, 15, 0xffeff47d) MD5_STEP(
                                                                      MD5_I, b, c,
                                                                      d, a,
                                                                      1, 21, 0x85845dd1)
                                                                      MD5_STEP(MD5_I, a, b, c, d, 8, 6, 0x6fa87e4f) MD5_STEP(
                                                                          MD5_I, d, a,
                                                                          b, c, 15, 10, 0xfe2ce6e0)
                                                                          MD5_STEP(
                                                                              MD5_I, c, d,
                                                                              a, b,
                                                                              6, 15, 0xa3014314)
                                                                              MD5_STEP(
                                                                                  MD5_I, b, c,
                                                                                  d, a, 13, 21,
                                                                                  0x4e0811a1)
                                                                                  MD5_STEP(
                                                                                      MD5_I, a, b,
                                                                                      c, d, 4,
                                                                                      6, 0xf7537e82)
                                                                                      MD5_STEP(
                                                                                          MD5_I, d,
                                                                                          a, b,
                                                                                          c, 11, 10,
                                                                                          0xbd3af235)
                                                                                          MD5_STEP(
                                                                                              MD5_I,
                                                                                              c, d,
                                                                                              a, b,
                                                                                              2, 15,
                                                                                              0x2ad7d2bb)
                                                                                              MD5_STEP(
                                                                                                  MD5_I,
                                                                                                  b,
                                                                                                  c,
                                                                                                  d,
                                                                                                  a,
                                                                                                  9,
                                                                                                  21,
                                                                                                  0xeb86d391) state_
                                                                                                  [0] +=
      a;
  // 64 steps are a whole number of four-step turns, so a, b, c and d again stand for the state
  // words they were loaded from.
  state_[1] += b;
  state_[2] += c;
  state_[3] += d;
}

#undef MD5_STEP
#undef MD5_F
#undef MD5_G
#undef MD5_H
#undef MD5_I

// How the input is split over calls does not matter. When FillBuffer returns false the data is
// used up; otherwise the buffer is empty and p and length describe what is left.
void Md5::Update(const void* data, size_t length) {
  const auto* p = static_cast<const uint8_t*>(data);
  if (!FillBuffer(buffer_, count_, p, length, [this](const uint8_t* b) { Block(b); })) return;
  for (; length >= 64; p += 64, length -= 64) Block(p);
  // Fewer than 64 bytes remain and the buffer is empty here, so the tail goes to its front. Its
  // length equals count_ % 64, which is how the next call finds the fill again.
  if (length) std::memcpy(buffer_, p, length);
}

// Writes 16 bytes, each state word with its lowest byte first: 0x67452301 would come out as 01 23
// 45 67.
void Md5::Final(uint8_t digest[16]) {
  Pad(*this, count_, false);
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) digest[4 * i + j] = uint8_t(state_[i] >> (8 * j));
}

Sha1::Sha1() : state_{0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476, 0xc3d2e1f0}, buffer_{} {}

// The 80 steps written out over a rolling 16-word schedule; the five words rotate through
// the macro arguments instead of being moved.
#define SHA1_W(i) \
  (w[(i)&15] = Rol(w[((i) + 13) & 15] ^ w[((i) + 8) & 15] ^ w[((i) + 2) & 15] ^ w[(i)&15], 1))
// Only e and b change. The argument wi must be expanded exactly once, because SHA1_W stores into
// the schedule as it computes. Rol is given counts from 1 to 31 throughout this file; a count of 0
// would shift a 32-bit value by 32, which is undefined.
#define SHA1_STEP(a, b, c, d, e, f, k, wi)   \
  e += Rol(a, 5) + (f) + uint32_t(k) + (wi); \
  b = Rol(b, 30);
#define SHA1_CH(b, c, d) ((d) ^ ((b) & ((c) ^ (d))))
#define SHA1_PAR(b, c, d) ((b) ^ (c) ^ (d))
// Majority: a result bit is 1 when at least two of the three inputs have it set.
#define SHA1_MAJ(b, c, d) (((b) & (c)) | ((d) & ((b) | (c))))
// After five steps each of the five words is back in its first role, so groups can follow one
// another with the same argument names.
#define SHA1_FIVE(i, F, k, W)                       \
  SHA1_STEP(a, b, c, d, e, F(b, c, d), k, W(i))     \
  SHA1_STEP(e, a, b, c, d, F(a, b, c), k, W(i + 1)) \
  SHA1_STEP(d, e, a, b, c, F(e, a, b), k, W(i + 2)) \
  SHA1_STEP(c, d, e, a, b, F(d, e, a), k, W(i + 3)) \
  SHA1_STEP(b, c, d, e, a, F(c, d, e), k, W(i + 4))
#define SHA1_W0(i) w[i]

void Sha1::Block(const uint8_t* p) {
  // Sixteen words are enough, as word i depends on none older than i - 16 and may overwrite it.
  // SHA1_W(16) combines w[13], w[8], w[2] and w[0] and stores into w[0]. The steps must therefore
  // run in order.
  uint32_t w[16];
  for (int i = 0; i < 16; ++i) w[i] = LoadBE(p + 4 * i);
  uint32_t a = state_[0], b = state_[1], c = state_[2], d = state_[3], e = state_[4];
  // Steps 0 to 15 read the loaded words, later ones compute theirs. The change falls inside the
  // group 15 to 19, which is why those five steps are spelled out singly.
  SHA1_FIVE(0, SHA1_CH, 0x5a827999, SHA1_W0)
  SHA1_FIVE(5, SHA1_CH, 0x5a827999, SHA1_W0)
  SHA1_FIVE(10, SHA1_CH, 0x5a827999, SHA1_W0)
  SHA1_STEP(a, b, c, d, e, SHA1_CH(b, c, d), 0x5a827999, w[15])
  SHA1_STEP(e, a, b, c, d, SHA1_CH(a, b, c), 0x5a827999, SHA1_W(16))
  SHA1_STEP(d, e, a, b, c, SHA1_CH(e, a, b), 0x5a827999, SHA1_W(17))
  SHA1_STEP(c, d, e, a, b, SHA1_CH(d, e, a), 0x5a827999, SHA1_W(18))
  SHA1_STEP(b, c, d, e, a, SHA1_CH(c, d, e), 0x5a827999, SHA1_W(19))
  SHA1_FIVE(20, SHA1_PAR, 0x6ed9eba1, SHA1_W)
  SHA1_FIVE(25, SHA1_PAR, 0x6ed9eba1, SHA1_W)
  SHA1_FIVE(30, SHA1_PAR, 0x6ed9eba1, SHA1_W)
  SHA1_FIVE(35, SHA1_PAR, 0x6ed9eba1, SHA1_W)
  SHA1_FIVE(40, SHA1_MAJ, 0x8f1bbcdc, SHA1_W)
  SHA1_FIVE(45, SHA1_MAJ, 0x8f1bbcdc, SHA1_W)
  SHA1_FIVE(50, SHA1_MAJ, 0x8f1bbcdc, SHA1_W)
  SHA1_FIVE(55, SHA1_MAJ, 0x8f1bbcdc, SHA1_W)
  SHA1_FIVE(60, SHA1_PAR, 0xca62c1d6, SHA1_W)
  SHA1_FIVE(65, SHA1_PAR, 0xca62c1d6, SHA1_W)
  SHA1_FIVE(70, SHA1_PAR, 0xca62c1d6, SHA1_W)
  SHA1_FIVE(75, SHA1_PAR, 0xca62c1d6, SHA1_W)
  state_[0] += a;
  // 80 is a multiple of 5, so the names match the state words again.
  state_[1] += b;
  state_[2] += c;
  state_[3] += d;
  state_[4] += e;
}

#undef SHA1_W
#undef SHA1_W0
#undef SHA1_STEP
#undef SHA1_CH
#undef SHA1_PAR
#undef SHA1_MAJ
#undef SHA1_FIVE

void Sha1::Update(const void* data, size_t length) {
  const auto* p = static_cast<const uint8_t*>(data);
  if (!FillBuffer(buffer_, count_, p, length, [this](const uint8_t* b) { Block(b); })) return;
#if defined(__x86_64__)
  // The processor is asked only when a whole block is waiting. Both paths leave the same state_,
  // so a block completed in the buffer can go through Block and the rest through the instructions.
  if (length >= 64 && HasShaExtensions()) {
    const size_t blocks = length / 64;
    Sha1BlocksNi(state_, p, blocks);
    p += blocks * 64;
    length -= blocks * 64;
  }
#endif
  // After the hardware path fewer than 64 bytes are left and this loop does nothing; without it,
  // all whole blocks are handled here.
  for (; length >= 64; p += 64, length -= 64) Block(p);
  if (length) std::memcpy(buffer_, p, length);
}

// Writes 20 bytes, each state word with its highest byte first, the reverse of MD5.
void Sha1::Final(uint8_t digest[20]) {
  Pad(*this, count_, true);
  for (int i = 0; i < 5; ++i)
    for (int j = 0; j < 4; ++j) digest[4 * i + j] = uint8_t(state_[i] >> (24 - 8 * j));
}

}  // namespace cryptkit

using namespace cryptkit;

namespace {

// Feeds the data in pieces of `piece` bytes, each function's work buffer (1 KiB for MD5, 16 KiB
// for SHA-1); the pieces do not change the result.
template <class Hash, size_t kDigest>
int HashAll(const void* data, DWORD length, BYTE* digest, size_t piece) {
  // Null data is accepted with length 0 and gives the digest of the empty message. A refused call
  // returns 0 and leaves digest untouched.
  if (digest == nullptr || (data == nullptr && length != 0)) return 0;
  // The digest is cleared before any data is read, so it must not overlap the input.
  std::memset(digest, 0, kDigest);
  Hash h;
  const auto* p = static_cast<const uint8_t*>(data);
  // A length of 2500 with 1024-byte pieces is fed as 1024, 1024 and 452. The piece must not be 0,
  // or the loop would not advance. Both sizes in use are multiples of 64, so only the last piece
  // can leave a tail in the buffer.
  for (size_t left = length; left > 0;) {
    const size_t n = left < piece ? left : piece;
    h.Update(p, n);
    p += n;
    left -= n;
  }
  h.Final(digest);
  return 1;
}

}  // namespace

// Needs room for MD5_DIGEST_BYTES at digest; returns 1 on success and 0 for refused pointers.
PF_EXTERN_C PF_API int MD5_Hash(const void* data, DWORD length, BYTE* digest) {
  return HashAll<Md5, MD5_DIGEST_BYTES>(data, length, digest, 1024);
}

PF_EXTERN_C PF_API int SHA_Hash(const void* data, DWORD length, BYTE* digest) {
  return HashAll<Sha1, SHA_DIGEST_BYTES>(data, length, digest, 16384);
}
