// MD5 (RFC 1321) and SHA-1 (FIPS 180-1) over a caller's buffer.
#include <cstring>

#include "cryptkit.h"
#include "digest_internal.h"

namespace cryptkit {
namespace {

inline uint32_t Rol(uint32_t v, unsigned n) { return (v << n) | (v >> (32 - n)); }

inline uint32_t LoadLE(const uint8_t* p) {
  return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}
inline uint32_t LoadBE(const uint8_t* p) {
  return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}

// T[i] = floor(2^32 * |sin(i + 1)|)
const uint32_t kMd5T[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391,
};
const uint8_t kMd5Shift[4][4] = {{7, 12, 17, 22}, {5, 9, 14, 20}, {4, 11, 16, 23}, {6, 10, 15, 21}};

// Shared padding: 0x80, zeros, and the message length in bits as 8 bytes (little-endian for
// MD5, big-endian for SHA-1).
template <class Hash>
void Pad(Hash& h, uint64_t bytes, bool big_endian) {
  static const uint8_t kPad[64] = {0x80};
  const uint64_t bits = bytes * 8;
  const size_t used = size_t(bytes % 64);
  h.Update(kPad, used < 56 ? 56 - used : 120 - used);
  uint8_t len[8];
  for (int i = 0; i < 8; ++i) len[i] = uint8_t(bits >> (big_endian ? 56 - 8 * i : 8 * i));
  h.Update(len, 8);
}

}  // namespace

Md5::Md5() : state_{0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476}, buffer_{} {}

void Md5::Block(const uint8_t* p) {
  uint32_t x[16];
  for (int i = 0; i < 16; ++i) x[i] = LoadLE(p + 4 * i);
  uint32_t a = state_[0], b = state_[1], c = state_[2], d = state_[3];
  for (int i = 0; i < 64; ++i) {
    uint32_t f;
    int g;
    const int round = i >> 4;
    switch (round) {
      case 0: f = (b & c) | (~b & d); g = i; break;
      case 1: f = (d & b) | (~d & c); g = (5 * i + 1) & 15; break;
      case 2: f = b ^ c ^ d; g = (3 * i + 5) & 15; break;
      default: f = c ^ (b | ~d); g = (7 * i) & 15; break;
    }
    const uint32_t t = d;
    d = c;
    c = b;
    b = b + Rol(a + f + kMd5T[i] + x[g], kMd5Shift[round][i & 3]);
    a = t;
  }
  state_[0] += a;
  state_[1] += b;
  state_[2] += c;
  state_[3] += d;
}

void Md5::Update(const void* data, size_t length) {
  const auto* p = static_cast<const uint8_t*>(data);
  size_t used = size_t(count_ % 64);
  count_ += length;
  if (used) {
    const size_t take = length < 64 - used ? length : 64 - used;
    std::memcpy(buffer_ + used, p, take);
    p += take;
    length -= take;
    used += take;
    if (used < 64) return;
    Block(buffer_);
  }
  for (; length >= 64; p += 64, length -= 64) Block(p);
  if (length) std::memcpy(buffer_, p, length);
}

void Md5::Final(uint8_t digest[16]) {
  Pad(*this, count_, false);
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) digest[4 * i + j] = uint8_t(state_[i] >> (8 * j));
}

Sha1::Sha1() : state_{0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476, 0xc3d2e1f0}, buffer_{} {}

void Sha1::Block(const uint8_t* p) {
  uint32_t w[80];
  for (int i = 0; i < 16; ++i) w[i] = LoadBE(p + 4 * i);
  for (int i = 16; i < 80; ++i) w[i] = Rol(w[i - 3] ^ w[i - 8] ^ w[i - 14] ^ w[i - 16], 1);
  uint32_t a = state_[0], b = state_[1], c = state_[2], d = state_[3], e = state_[4];
  for (int i = 0; i < 80; ++i) {
    uint32_t f, k;
    if (i < 20) {
      f = (b & c) | (~b & d);
      k = 0x5a827999;
    } else if (i < 40) {
      f = b ^ c ^ d;
      k = 0x6ed9eba1;
    } else if (i < 60) {
      f = (b & c) | (b & d) | (c & d);
      k = 0x8f1bbcdc;
    } else {
      f = b ^ c ^ d;
      k = 0xca62c1d6;
    }
    const uint32_t t = Rol(a, 5) + f + e + k + w[i];
    e = d;
    d = c;
    c = Rol(b, 30);
    b = a;
    a = t;
  }
  state_[0] += a;
  state_[1] += b;
  state_[2] += c;
  state_[3] += d;
  state_[4] += e;
}

void Sha1::Update(const void* data, size_t length) {
  const auto* p = static_cast<const uint8_t*>(data);
  size_t used = size_t(count_ % 64);
  count_ += length;
  if (used) {
    const size_t take = length < 64 - used ? length : 64 - used;
    std::memcpy(buffer_ + used, p, take);
    p += take;
    length -= take;
    used += take;
    if (used < 64) return;
    Block(buffer_);
  }
  for (; length >= 64; p += 64, length -= 64) Block(p);
  if (length) std::memcpy(buffer_, p, length);
}

void Sha1::Final(uint8_t digest[20]) {
  Pad(*this, count_, true);
  for (int i = 0; i < 5; ++i)
    for (int j = 0; j < 4; ++j) digest[4 * i + j] = uint8_t(state_[i] >> (24 - 8 * j));
}

}  // namespace cryptkit

using namespace cryptkit;

namespace {

// Feeds the data in pieces of `piece` bytes, as the original work buffer did (the pieces do
// not change the result).
template <class Hash, size_t kDigest>
int HashAll(const void* data, DWORD length, BYTE* digest, size_t piece) {
  if (digest == nullptr || (data == nullptr && length != 0)) return 0;
  std::memset(digest, 0, kDigest);
  Hash h;
  const auto* p = static_cast<const uint8_t*>(data);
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

extern "C" {

int MD5_Hash(const void* data, DWORD length, BYTE* digest) {
  return HashAll<Md5, MD5_DIGEST_BYTES>(data, length, digest, 1024);
}

int SHA_Hash(const void* data, DWORD length, BYTE* digest) {
  return HashAll<Sha1, SHA_DIGEST_BYTES>(data, length, digest, 16384);
}

}  // extern "C"
