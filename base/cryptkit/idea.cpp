// IDEA (Lai and Massey): subkey expansion, decryption subkeys and the block function, and the
// derivations of an IDEA key from a password.
#include <cstring>

#include "cryptkit.h"

namespace {

// Multiplication modulo 65537, where the word 0 stands for 65536.
inline uint16_t Mul(uint16_t a, uint16_t b) {
  if (a == 0) return uint16_t(1 - b);
  if (b == 0) return uint16_t(1 - a);
  const uint32_t p = uint32_t(a) * b;
  const uint16_t lo = uint16_t(p), hi = uint16_t(p >> 16);
  return uint16_t(lo - hi + (lo < hi ? 1 : 0));
}

// Multiplicative inverse modulo 65537 (0 and 1 are their own inverses; 0 stands for 65536,
// which is -1 modulo 65537).
uint16_t MulInv(uint16_t x) {
  if (x <= 1) return x;
  // Extended Euclid on 65537 and x.
  int32_t t0 = 0, t1 = 1;
  int32_t r0 = 65537, r1 = x;
  while (r1 != 0) {
    const int32_t q = r0 / r1;
    int32_t t = t0 - q * t1;
    t0 = t1;
    t1 = t;
    t = r0 - q * r1;
    r0 = r1;
    r1 = t;
  }
  if (t0 < 0) t0 += 65537;
  return uint16_t(t0);
}

inline uint16_t AddInv(uint16_t x) { return uint16_t(0x10000 - x); }

}  // namespace

PF_EXTERN_C PF_API int IDEA_GetUserkey(int length, LPCSTR password, WORD* key) {
  if (key == nullptr) return 0;
  for (int i = 0; i < IDEA_KEY_WORDS; ++i) key[i] = 0;
  if (length <= 0 || password == nullptr) return 0;
  const int taken = length < IDEA_KEY_WORDS ? length : IDEA_KEY_WORDS;
  const auto* p = reinterpret_cast<const uint8_t*>(password);
  // Each word takes its own password byte as the high byte and the byte before it as the low
  // byte (the stored key derivation of the format; kept as it is).
  key[0] = WORD(p[0] << 8);
  for (int i = 1; i < taken; ++i) key[i] = WORD((p[i] << 8) | p[i - 1]);
  return taken;
}

PF_EXTERN_C PF_API int IDEA_GetUserkey128(int length, LPCSTR password, WORD* key) {
  if (key == nullptr) return 0;
  uint8_t bytes[16] = {};
  int taken = 0;
  if (length > 0 && password != nullptr) {
    taken = length < 16 ? length : 16;
    std::memcpy(bytes, password, size_t(taken));
  }
  for (int k = 0; k < IDEA_KEY_WORDS; ++k) key[k] = WORD(bytes[2 * k] | (bytes[2 * k + 1] << 8));
  return taken;
}

PF_EXTERN_C PF_API void en_key_idea(const WORD* userkey, WORD* z) {
  for (int i = 0; i < 8; ++i) z[i] = userkey[i];
  // Each further group of eight is the previous 128 bits rotated left by 25 bits: word j of a
  // group takes the low 7 bits of word j+1 and the high 9 of word j+2 of the previous group,
  // wrapping within that group.
  for (int j = 8; j < IDEA_SUBKEY_WORDS; ++j) {
    const int base = (j & ~7) - 8;  // start of the previous group
    const int a = base + ((j + 1) & 7);
    const int b = base + ((j + 2) & 7);
    z[j] = WORD((z[a] << 9) | (z[b] >> 7));
  }
}

PF_EXTERN_C PF_API void de_key_idea(const WORD* z, WORD* dk) {
  WORD t[IDEA_SUBKEY_WORDS];
  // Round r of decryption uses the inverses of the output-side keys of encryption round 8-r.
  for (int r = 0; r <= 8; ++r) {
    const WORD* k = z + 6 * (8 - r);  // multiplicative/additive keys of that stage
    WORD* d = t + 6 * r;
    d[0] = MulInv(k[0]);
    if (r == 0 || r == 8) {
      d[1] = AddInv(k[1]);
      d[2] = AddInv(k[2]);
    } else {
      d[1] = AddInv(k[2]);
      d[2] = AddInv(k[1]);
    }
    d[3] = MulInv(k[3]);
    if (r < 8) {
      d[4] = z[6 * (7 - r) + 4];
      d[5] = z[6 * (7 - r) + 5];
    }
  }
  std::memcpy(dk, t, sizeof t);
}

PF_EXTERN_C PF_API void cipher_idea(const WORD* in, WORD* out, const WORD* z) {
  uint16_t x1 = in[0], x2 = in[1], x3 = in[2], x4 = in[3];
  for (int r = 0; r < 8; ++r, z += 6) {
    x1 = Mul(x1, z[0]);
    x2 = uint16_t(x2 + z[1]);
    x3 = uint16_t(x3 + z[2]);
    x4 = Mul(x4, z[3]);
    uint16_t t0 = Mul(uint16_t(x1 ^ x3), z[4]);
    const uint16_t t1 = Mul(uint16_t(t0 + (x2 ^ x4)), z[5]);
    t0 = uint16_t(t0 + t1);
    x1 ^= t1;
    x4 ^= t0;
    const uint16_t s = uint16_t(x2 ^ t0);
    x2 = uint16_t(x3 ^ t1);
    x3 = s;
  }
  // Output transformation; it undoes the exchange of the middle words of the last round.
  out[0] = Mul(x1, z[0]);
  out[1] = uint16_t(x3 + z[1]);
  out[2] = uint16_t(x2 + z[2]);
  out[3] = Mul(x4, z[3]);
}
