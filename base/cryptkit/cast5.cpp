// CAST-128 (RFC 2144) with a 128-bit key: key schedule, block encryption and decryption, and
// the derivation of a key from a password.
#include <cstring>

#include "cast5_internal.h"
#include "cryptkit.h"

namespace cryptkit {
namespace {

// A rotation by 0..31 (the count taken modulo 32); written so that it compiles to one
// rotate instruction.
inline uint32_t Rol(uint32_t v, unsigned n) {
  // Subkey words arrive here as full 32-bit values, so this mask is what reduces a rotation subkey
  // to its low five bits.
  n &= 31;
  // For n = 0 the right shift becomes (32 - 0) & 31 = 0 and the result is v | v = v; without the
  // second mask it would be a shift by 32, which C++ leaves undefined.
  return (v << n) | (v >> ((32 - n) & 31));
}

// Assembles the word byte by byte, so the result depends neither on host byte order nor on the
// alignment of p: 01 23 45 67 gives 0x01234567.
inline uint32_t Load32(const uint8_t* p) {
  return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
}

inline void Store32(uint8_t* p, uint32_t v) {
  p[0] = uint8_t(v >> 24);
  p[1] = uint8_t(v >> 16);
  p[2] = uint8_t(v >> 8);
  p[3] = uint8_t(v);
}

// The three round-function types of RFC 2144 (section 2.2).
inline uint32_t F1(uint32_t d, uint32_t km, uint32_t kr) {
  // Sums and differences wrap modulo 2^32, as unsigned arithmetic does. Xor and addition do not
  // mix freely, so the parentheses in the return expression fix an order that must stay as it is.
  const uint32_t i = Rol(km + d, kr);
  return ((kCastS1[i >> 24] ^ kCastS2[(i >> 16) & 0xff]) - kCastS3[(i >> 8) & 0xff]) +
         kCastS4[i & 0xff];
}
inline uint32_t F2(uint32_t d, uint32_t km, uint32_t kr) {
  const uint32_t i = Rol(km ^ d, kr);
  return ((kCastS1[i >> 24] - kCastS2[(i >> 16) & 0xff]) + kCastS3[(i >> 8) & 0xff]) ^
         kCastS4[i & 0xff];
}
inline uint32_t F3(uint32_t d, uint32_t km, uint32_t kr) {
  // The operands cannot be swapped here, unlike in F1 and F2: km - d and d - km differ.
  const uint32_t i = Rol(km - d, kr);
  return ((kCastS1[i >> 24] + kCastS2[(i >> 16) & 0xff]) ^ kCastS3[(i >> 8) & 0xff]) -
         kCastS4[i & 0xff];
}

// Byte n (0 = most significant) of the 128-bit working value held as four words.
inline uint32_t Byte(const uint32_t w[4], int n) {
  // n >> 2 picks the word and n & 3 the byte in it: n = 6 reads w[1] shifted right by 8, its third
  // byte.
  return (w[n >> 2] >> (24 - 8 * (n & 3))) & 0xff;
}

// One half of the key schedule (RFC 2144 section 2.4): from the key words x, derive the
// sixteen words k[0..15] and leave x updated for the next half.
void ScheduleHalf(uint32_t x[4], uint32_t k[16]) {
  uint32_t z[4];
// The macros paste a hex digit behind 0x, so X(D) is byte 13 of x, the second byte of x[3]. They
// read the current x and z, so a value depends on which words have been updated by then.
#define X(n) Byte(x, 0x##n)
#define Z(n) Byte(z, 0x##n)
  const uint32_t* S5 = kCastS5;
  const uint32_t* S6 = kCastS6;
  const uint32_t* S7 = kCastS7;
  const uint32_t* S8 = kCastS8;
  for (int pass = 0; pass < 2; ++pass) {
    // Pass 0 fills k[0..7] and pass 1 k[8..15]; in both, the first four words come from z and the
    // last four from the updated x.
    uint32_t* kk = k + 8 * pass;
    // These four lines must stay in order: z[1] reads bytes 0 to 3 of z, which are z[0], z[2]
    // reads those of z[1], and z[3] those of z[2].
    z[0] = x[0] ^ S5[X(D)] ^ S6[X(F)] ^ S7[X(C)] ^ S8[X(E)] ^ S7[X(8)];
    z[1] = x[2] ^ S5[Z(0)] ^ S6[Z(2)] ^ S7[Z(1)] ^ S8[Z(3)] ^ S8[X(A)];
    z[2] = x[3] ^ S5[Z(7)] ^ S6[Z(6)] ^ S7[Z(5)] ^ S8[Z(4)] ^ S5[X(9)];
    z[3] = x[1] ^ S5[Z(A)] ^ S6[Z(9)] ^ S7[Z(B)] ^ S8[Z(8)] ^ S6[X(B)];
    if (pass == 0) {
      kk[0] = S5[Z(8)] ^ S6[Z(9)] ^ S7[Z(7)] ^ S8[Z(6)] ^ S5[Z(2)];
      kk[1] = S5[Z(A)] ^ S6[Z(B)] ^ S7[Z(5)] ^ S8[Z(4)] ^ S6[Z(6)];
      kk[2] = S5[Z(C)] ^ S6[Z(D)] ^ S7[Z(3)] ^ S8[Z(2)] ^ S7[Z(9)];
      kk[3] = S5[Z(E)] ^ S6[Z(F)] ^ S7[Z(1)] ^ S8[Z(0)] ^ S8[Z(C)];
    } else {
      kk[0] = S5[Z(3)] ^ S6[Z(2)] ^ S7[Z(C)] ^ S8[Z(D)] ^ S5[Z(9)];
      kk[1] = S5[Z(1)] ^ S6[Z(0)] ^ S7[Z(E)] ^ S8[Z(F)] ^ S6[Z(C)];
      kk[2] = S5[Z(7)] ^ S6[Z(6)] ^ S7[Z(8)] ^ S8[Z(9)] ^ S7[Z(2)];
      kk[3] = S5[Z(5)] ^ S6[Z(4)] ^ S7[Z(A)] ^ S8[Z(B)] ^ S8[Z(6)];
    }
    // Overwriting x in place works because x[0] needs only z, and each later word reads just the x
    // word renewed before it. The old x is no longer needed once z is complete.
    x[0] = z[2] ^ S5[Z(5)] ^ S6[Z(7)] ^ S7[Z(4)] ^ S8[Z(6)] ^ S7[Z(0)];
    x[1] = z[0] ^ S5[X(0)] ^ S6[X(2)] ^ S7[X(1)] ^ S8[X(3)] ^ S8[Z(2)];
    x[2] = z[1] ^ S5[X(7)] ^ S6[X(6)] ^ S7[X(5)] ^ S8[X(4)] ^ S5[Z(1)];
    x[3] = z[3] ^ S5[X(A)] ^ S6[X(9)] ^ S7[X(B)] ^ S8[X(8)] ^ S6[Z(3)];
    if (pass == 0) {
      kk[4] = S5[X(3)] ^ S6[X(2)] ^ S7[X(C)] ^ S8[X(D)] ^ S5[X(8)];
      kk[5] = S5[X(1)] ^ S6[X(0)] ^ S7[X(E)] ^ S8[X(F)] ^ S6[X(D)];
      kk[6] = S5[X(7)] ^ S6[X(6)] ^ S7[X(8)] ^ S8[X(9)] ^ S7[X(3)];
      kk[7] = S5[X(5)] ^ S6[X(4)] ^ S7[X(A)] ^ S8[X(B)] ^ S8[X(7)];
    } else {
      kk[4] = S5[X(8)] ^ S6[X(9)] ^ S7[X(7)] ^ S8[X(6)] ^ S5[X(3)];
      kk[5] = S5[X(A)] ^ S6[X(B)] ^ S7[X(5)] ^ S8[X(4)] ^ S6[X(7)];
      kk[6] = S5[X(C)] ^ S6[X(D)] ^ S7[X(3)] ^ S8[X(2)] ^ S7[X(8)];
      kk[7] = S5[X(E)] ^ S6[X(F)] ^ S7[X(1)] ^ S8[X(0)] ^ S8[X(D)];
    }
  }
#undef X
#undef Z
}

}  // namespace
}  // namespace cryptkit

using namespace cryptkit;

PF_EXTERN_C PF_API int CAST5_GetUserkey(int length, LPCSTR password, BYTE* key) {
  if (key == nullptr) return 0;
  // Clearing comes before the other argument checks, so the key buffer holds defined bytes even
  // when 0 is returned.
  std::memset(key, 0, CAST5_KEY_BYTES);
  if (length <= 0 || password == nullptr) return 0;
  // A length of 5 fills key[0..4] and leaves eleven zero bytes; a length of 20 takes 16. The copy
  // goes by length and does not stop at a terminating zero, so that many bytes must be readable.
  const int taken = length < CAST5_KEY_BYTES ? length : CAST5_KEY_BYTES;
  std::memcpy(key, password, size_t(taken));
  return taken;
}

PF_EXTERN_C PF_API void cast5Key(DWORD* schedule, const BYTE* key) {
  uint32_t x[4] = {Load32(key), Load32(key + 4), Load32(key + 8), Load32(key + 12)};
  uint32_t k[32];
  // The second call continues from the x that the first one leaves behind, so the two cannot be
  // swapped or given fresh copies of the key.
  ScheduleHalf(x, k);       // K1..K16: masking subkeys
  ScheduleHalf(x, k + 16);  // K17..K32: rotation subkeys
  for (int i = 0; i < 16; ++i) {
    // Interleaving puts both subkeys of round i side by side: round 3 reads schedule[6] for
    // masking and schedule[7] for rotation.
    schedule[2 * i] = k[i];
    schedule[2 * i + 1] = k[16 + i];
  }
}

// The sixteen rounds written out: round i uses type F1, F2, F3 by i % 3 and subkey pair i.
#define CAST5_ROUND(F, i)                                                  \
  {                                                                        \
    const uint32_t t = l ^ F(r, schedule[2 * (i)], schedule[2 * (i) + 1]); \
    l = r;                                                                 \
    r = t;                                                                 \
  }

PF_EXTERN_C PF_API void cast5Encrypt(const DWORD* schedule, const BYTE* in, BYTE* out) {
  // Both halves are in locals before anything is stored, which is what lets out be the same buffer
  // as in.
  uint32_t l = Load32(in), r = Load32(in + 4);
  CAST5_ROUND(F1, 0)
  CAST5_ROUND(F2, 1) CAST5_ROUND(F3, 2) CAST5_ROUND(F1, 3) CAST5_ROUND(F2, 4) CAST5_ROUND(F3, 5)
      CAST5_ROUND(F1, 6) CAST5_ROUND(F2, 7) CAST5_ROUND(F3, 8) CAST5_ROUND(F1, 9)
          CAST5_ROUND(F2, 10) CAST5_ROUND(F3, 11) CAST5_ROUND(F1, 12) CAST5_ROUND(F2, 13)
              CAST5_ROUND(F3, 14) CAST5_ROUND(F1, 15) Store32(out, r);
  // The halves go out swapped, r first. Decryption can then load them the same way and run the
  // same round step with the subkeys in reverse.
  Store32(out + 4, l);
}

// Each round xors the same F value into the same half again and so cancels it; F itself needs no
// inverse. The type follows the subkey index, not the position: 15 % 3 = 0 starts with F1, then 14
// % 3 = 2 takes F3.
PF_EXTERN_C PF_API void cast5Decrypt(const DWORD* schedule, const BYTE* in, BYTE* out) {
  uint32_t l = Load32(in), r = Load32(in + 4);
  CAST5_ROUND(F1, 15)
  CAST5_ROUND(F3, 14) CAST5_ROUND(F2, 13) CAST5_ROUND(F1, 12) CAST5_ROUND(F3, 11)
      CAST5_ROUND(F2, 10) CAST5_ROUND(F1, 9) CAST5_ROUND(F3, 8) CAST5_ROUND(F2, 7)
          CAST5_ROUND(F1, 6) CAST5_ROUND(F3, 5) CAST5_ROUND(F2, 4) CAST5_ROUND(F1, 3)
              CAST5_ROUND(F3, 2) CAST5_ROUND(F2, 1) CAST5_ROUND(F1, 0) Store32(out, r);
  Store32(out + 4, l);
}

#undef CAST5_ROUND

// The rounds of two independent blocks (l, r) and (m, s) side by side.
#define CAST5_ROUND_TWO(F, i)                                          \
  {                                                                    \
    const uint32_t km = schedule[2 * (i)], kr = schedule[2 * (i) + 1]; \
    const uint32_t t = l ^ F(r, km, kr);                               \
    const uint32_t u = m ^ F(s, km, kr);                               \
    l = r;                                                             \
    r = t;                                                             \
    m = s;                                                             \
    s = u;                                                             \
  }

void cryptkit::Cast5DecryptBlocks(const uint32_t* schedule, uint8_t* data, size_t count) {
  // With count = 5, two turns decipher 32 bytes and leave count = 1 for the single-block call
  // below.
  for (; count >= 2; count -= 2, data += 16) {
    uint32_t l = Load32(data), r = Load32(data + 4);
    uint32_t m = Load32(data + 8), s = Load32(data + 12);
    CAST5_ROUND_TWO(F1, 15)
    CAST5_ROUND_TWO(F3, 14)
    CAST5_ROUND_TWO(F2, 13)
    CAST5_ROUND_TWO(F1, 12)
    CAST5_ROUND_TWO(F3, 11)
    CAST5_ROUND_TWO(F2, 10)
    CAST5_ROUND_TWO(F1, 9)
    CAST5_ROUND_TWO(F3, 8)
    CAST5_ROUND_TWO(F2, 7)
    CAST5_ROUND_TWO(F1, 6)
    CAST5_ROUND_TWO(F3, 5)
    CAST5_ROUND_TWO(F2, 4)
    CAST5_ROUND_TWO(F1, 3)
    CAST5_ROUND_TWO(F3, 2)
    CAST5_ROUND_TWO(F2, 1)
    CAST5_ROUND_TWO(F1, 0)
    Store32(data, r);
    Store32(data + 4, l);
    // The second block gets the same final swap as the first: s, then m.
    Store32(data + 8, s);
    Store32(data + 12, m);
  }
  // Here count is 0 or 1, and data already points at the odd block left over.
  if (count != 0) cast5Decrypt(schedule, data, data);
}
