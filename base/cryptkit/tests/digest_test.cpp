// MD5 and SHA-1 against the published test suites, libgcrypt on large inputs, and the
// incremental state under arbitrary splits.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "cryptkit.h"
#include "digest_internal.h"
#include "stream_support.h"

#ifdef CRYPTKIT_HAVE_GCRYPT
#include <gcrypt.h>
#endif

namespace digest_test {  // one unity batch may hold several test files

using cryptkit_test::RandomBytes;

namespace {

// Writes two lower-case digits for each byte, high half first, so 0xD4 becomes "d4". The lower
// case matters because the expected digests are compared as text.
std::string Hex(const BYTE* p, size_t n) {
  static const char kHex[] = "0123456789abcdef";
  std::string s;
  for (size_t i = 0; i < n; ++i) s += kHex[p[i] >> 4], s += kHex[p[i] & 15];
  return s;
}

std::string Md5Hex(const std::string& s) {
  BYTE d[16];
  EXPECT_EQ(1, MD5_Hash(s.data(), DWORD(s.size()), d));
  return Hex(d, 16);
}

std::string ShaHex(const std::string& s) {
  BYTE d[20];
  EXPECT_EQ(1, SHA_Hash(s.data(), DWORD(s.size()), d));
  return Hex(d, 20);
}

// The inputs pass through std::string, so the empty one reaches the hash as a valid pointer with
// length 0. A null pointer with length 0 is tested separately below.
TEST(Md5, Rfc1321TestSuite) {
  struct Case {
    const char* in;
    const char* digest;
  };
  const Case cases[] = {
      {"", "d41d8cd98f00b204e9800998ecf8427e"},
      {"a", "0cc175b9c0f1b6a831c399e269772661"},
      {"abc", "900150983cd24fb0d6963f7d28e17f72"},
      {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
      {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
       "d174ab98d277d9f5a5611c2c9f419d9f"},
      {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
       "57edf4a22be3c955ac49da2e2107b67a"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.digest, Md5Hex(c.in)) << '"' << c.in << '"';
}

TEST(Sha1, Fips180TestSuite) {
  EXPECT_EQ("a9993e364706816aba3e25717850c26c9cd0d89d", ShaHex("abc"));
  // This message has 56 bytes. The padding needs at least 9 more, which no longer fit into a
  // 64-byte block, so a second block has to be processed.
  EXPECT_EQ("84983e441c3bd26ebaae4aa1f95129e5e54670f1",
            ShaHex("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq"));
  // A million bytes are exactly 15625 blocks, so the padding forms a block of its own.
  EXPECT_EQ("34aa973cd4c4daa4f61eeb2bdbad27316534016f", ShaHex(std::string(1000000, 'a')));
}

TEST(Md5, OneMillionA) {
  EXPECT_EQ("7707d6ae4e027c70eea2a935c2296f21", Md5Hex(std::string(1000000, 'a')));
}

TEST(Digest, EmptyMessageGivesTheStandardDigest) {
  // A caller hashing an empty password gets a defined digest, never an untouched buffer.
  BYTE d[20];
  // The fill pattern makes a call that returns 1 without writing anything visible.
  memset(d, 0xCC, sizeof d);
  EXPECT_EQ(1, MD5_Hash(nullptr, 0, d));
  EXPECT_EQ("d41d8cd98f00b204e9800998ecf8427e", Hex(d, 16));
  memset(d, 0xCC, sizeof d);
  EXPECT_EQ(1, SHA_Hash("x", 0, d));
  EXPECT_EQ("da39a3ee5e6b4b0d3255bfef95601890afd80709", Hex(d, 20));
}

// A null pointer is refused only together with a length above zero; with length 0 it is a valid
// empty message. All 20 bytes are checked, so a partly written digest would fail as well.
TEST(Digest, NullPointersLeaveTheDigestUntouched) {
  BYTE d[20];
  memset(d, 0xCC, sizeof d);
  EXPECT_EQ(0, MD5_Hash(nullptr, 5, d));
  EXPECT_EQ(0, SHA_Hash(nullptr, 5, d));
  for (BYTE b : d) EXPECT_EQ(0xCC, b);
  EXPECT_EQ(0, MD5_Hash("abc", 3, nullptr));
  EXPECT_EQ(0, SHA_Hash("abc", 3, nullptr));
}

TEST(Digest, SplitUpdatesGiveTheOneShotDigest) {
  // Lengths around the block size and around the 1024- and 16384-byte pieces of the exports.
  const size_t lengths[] = {55, 56, 63, 64, 65, 1023, 1024, 1025, 16383, 16384, 16385, 40000};
  std::mt19937 rng(7);
  for (size_t n : lengths) {
    const std::vector<BYTE> data = RandomBytes(n, unsigned(n));
    BYTE md5_once[16], sha_once[20];
    ASSERT_EQ(1, MD5_Hash(data.data(), DWORD(n), md5_once));
    ASSERT_EQ(1, SHA_Hash(data.data(), DWORD(n), sha_once));
    // The generator runs on between trials, so each trial cuts the same data in other places, and
    // the fixed seed makes a failure repeatable.
    for (int trial = 0; trial < 5; ++trial) {
      cryptkit::Md5 md5;
      cryptkit::Sha1 sha;
      for (size_t pos = 0; pos < n;) {
        // Steps run from 0 to 199 bytes, cut down to what is left. A step of 0 is wanted: an empty
        // update must not change the state. The loop still ends, since later draws move it on.
        const size_t step = std::min<size_t>(n - pos, rng() % 200);
        md5.Update(data.data() + pos, step);
        sha.Update(data.data() + pos, step);
        pos += step;
      }
      BYTE md5_split[16], sha_split[20];
      md5.Final(md5_split);
      sha.Final(sha_split);
      EXPECT_EQ(0, memcmp(md5_once, md5_split, 16)) << n;
      EXPECT_EQ(0, memcmp(sha_once, sha_split, 20)) << n;
    }
  }
}

#ifdef CRYPTKIT_HAVE_GCRYPT
// Checks both hashes against an independent implementation on random data, where no published
// digest exists. It is built only when the build defines the macro for libgcrypt.
TEST(Digest, AgreesWithLibgcryptOnLargeInputs) {
  const size_t lengths[] = {1, 1000, 16384, 16385, 65536 + 17, 300001};
  for (size_t n : lengths) {
    const std::vector<BYTE> data = RandomBytes(n, unsigned(n) * 31);
    // Both buffers have the SHA-1 size and are used again for MD5, which fills only the first 16
    // bytes; that is why the MD5 comparison stops there.
    BYTE ours[20], ref[20];
    ASSERT_EQ(1, MD5_Hash(data.data(), DWORD(n), ours));
    gcry_md_hash_buffer(GCRY_MD_MD5, ref, data.data(), n);
    EXPECT_EQ(Hex(ref, 16), Hex(ours, 16)) << n;
    ASSERT_EQ(1, SHA_Hash(data.data(), DWORD(n), ours));
    gcry_md_hash_buffer(GCRY_MD_SHA1, ref, data.data(), n);
    EXPECT_EQ(Hex(ref, 20), Hex(ours, 20)) << n;
  }
}
#endif

}  // namespace

}  // namespace digest_test
