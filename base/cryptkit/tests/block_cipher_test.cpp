// CAST-128 and IDEA block functions and the password-to-key derivations, checked against the
// published test vectors and, block by block, against libgcrypt's ECB mode.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "cryptkit.h"

#ifdef CRYPTKIT_HAVE_GCRYPT
#include <gcrypt.h>
#endif

namespace block_cipher_test {  // one unity batch may hold several test files

namespace {

// Exercises the exported CAST-128 and IDEA functions in three ways: fixed vectors, properties of
// the subkeys and password keys, and comparison with libgcrypt on pseudo-random blocks. Each
// cipher test expands a key first and then runs blocks through the schedule. The comparison is
// compiled only with CRYPTKIT_HAVE_GCRYPT; otherwise tests of the same names report themselves as
// skipped. This key serves the CAST-128 vector, maintenance and schedule tests.
const BYTE kRfcKey[16] = {0x01, 0x23, 0x45, 0x67, 0x12, 0x34, 0x56, 0x78,
                          0x23, 0x45, 0x67, 0x89, 0x34, 0x56, 0x78, 0x9A};

// One schedule serves both directions. Encryption is checked with separate buffers and in place,
// because callers may pass the same pointer twice.
TEST(Cast5, Rfc2144SingleBlock) {
  DWORD ks[CAST5_SCHEDULE_WORDS];
  cast5Key(ks, kRfcKey);
  const BYTE plain[8] = {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF};
  const BYTE expect[8] = {0x23, 0x8B, 0x4F, 0xE5, 0x84, 0x7E, 0x44, 0xB2};
  BYTE out[8];
  cast5Encrypt(ks, plain, out);
  EXPECT_EQ(0, memcmp(out, expect, 8));
  cast5Decrypt(ks, out, out);  // in place
  EXPECT_EQ(0, memcmp(out, plain, 8));
  BYTE buf[8];
  memcpy(buf, plain, 8);
  cast5Encrypt(ks, buf, buf);  // in place
  EXPECT_EQ(0, memcmp(buf, expect, 8));
}

// RFC 2144 B.2: a million rounds of enciphering two 128-bit values with each other as keys.
TEST(Cast5, Rfc2144MaintenanceTest) {
  BYTE a[16], b[16];
  memcpy(a, kRfcKey, 16);
  memcpy(b, kRfcKey, 16);
  DWORD ks[CAST5_SCHEDULE_WORDS];
  for (int i = 0; i < 1000000; ++i) {
    // The order matters: a is enciphered under the current b, and b then under the a just
    // produced. The two 8-byte halves of each value are enciphered independently, so an error in
    // any round carries through to the final values.
    cast5Key(ks, b);
    cast5Encrypt(ks, a, a);
    cast5Encrypt(ks, a + 8, a + 8);
    cast5Key(ks, a);
    cast5Encrypt(ks, b, b);
    cast5Encrypt(ks, b + 8, b + 8);
  }
  const BYTE expect_a[16] = {0xEE, 0xA9, 0xD0, 0xA2, 0x49, 0xFD, 0x3B, 0xA6,
                             0xB3, 0x43, 0x6F, 0xB8, 0x9D, 0x6D, 0xCA, 0x92};
  const BYTE expect_b[16] = {0xB2, 0xC9, 0x5E, 0xB0, 0x0C, 0x31, 0xAD, 0x71,
                             0x80, 0xAC, 0x05, 0xB8, 0xE8, 0x3D, 0x69, 0x6E};
  EXPECT_EQ(0, memcmp(a, expect_a, 16));
  EXPECT_EQ(0, memcmp(b, expect_b, 16));
}

TEST(Cast5, ScheduleLayoutIsMaskThenRotation) {
  // Rotation words are only used through their low five bits; the masks are full words. A
  // schedule whose rotation words differ above bit 4 enciphers alike.
  DWORD ks[CAST5_SCHEDULE_WORDS];
  cast5Key(ks, kRfcKey);
  DWORD ks2[CAST5_SCHEDULE_WORDS];
  memcpy(ks2, ks, sizeof ks);
  // The rotation words sit at the odd indexes. The XOR flips bits 5 to 31 and leaves bits 0 to 4,
  // the rotation amount, as they were.
  for (int i = 1; i < CAST5_SCHEDULE_WORDS; i += 2) ks2[i] ^= 0xFFFFFFE0u;
  const BYTE plain[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  BYTE o1[8], o2[8];
  cast5Encrypt(ks, plain, o1);
  cast5Encrypt(ks2, plain, o2);
  EXPECT_EQ(0, memcmp(o1, o2, 8));
  ks2[0] ^= 1;  // a mask word matters
  cast5Encrypt(ks2, plain, o2);
  EXPECT_NE(0, memcmp(o1, o2, 8));
}

TEST(Cast5, GetUserkey) {
  BYTE key[16];
  // The 0xCC fill makes leftover bytes visible: the zeros expected after "hello" must have been
  // written by the call.
  memset(key, 0xCC, sizeof key);
  EXPECT_EQ(5, CAST5_GetUserkey(5, "hello", key));
  EXPECT_EQ(0, memcmp(key, "hello", 5));
  for (int i = 5; i < 16; ++i) EXPECT_EQ(0, key[i]);

  // A longer password is cut to 16 bytes, and the return value is the number of bytes taken, not
  // the length passed.
  EXPECT_EQ(16, CAST5_GetUserkey(20, "0123456789abcdefghij", key));
  EXPECT_EQ(0, memcmp(key, "0123456789abcdef", 16));

  memset(key, 0xCC, sizeof key);
  EXPECT_EQ(0, CAST5_GetUserkey(0, "abc", key));
  for (BYTE k : key) EXPECT_EQ(0, k);
  EXPECT_EQ(0, CAST5_GetUserkey(-4, "abc", key));
  EXPECT_EQ(0, CAST5_GetUserkey(3, nullptr, key));  // no password: an all-zero key
  for (BYTE k : key) EXPECT_EQ(0, k);
}

// The decryption subkeys are derived from the expanded encryption subkeys, not from the user key,
// so en_key_idea has to run first. The same cipher_idea then works in both directions.
TEST(Idea, ReferenceVector) {
  const WORD key[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  WORD ek[IDEA_SUBKEY_WORDS], dk[IDEA_SUBKEY_WORDS];
  en_key_idea(key, ek);
  de_key_idea(ek, dk);
  const WORD plain[4] = {0x0000, 0x0001, 0x0002, 0x0003};
  const WORD expect[4] = {0x11FB, 0xED2B, 0x0198, 0x6DE5};
  WORD out[4];
  cipher_idea(plain, out, ek);
  EXPECT_EQ(0, memcmp(out, expect, sizeof out));
  cipher_idea(out, out, dk);  // in place, back again
  EXPECT_EQ(0, memcmp(out, plain, sizeof out));
}

TEST(Idea, SubkeysAreRotationsOfTheKey) {
  const WORD key[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  WORD ek[IDEA_SUBKEY_WORDS];
  en_key_idea(key, ek);
  for (int i = 0; i < 8; ++i) EXPECT_EQ(key[i], ek[i]);
  // The key rotated left by 25 bits: 0x0400 0x0600 0x0800 0x0a00 0x0c00 0x0e00 0x1000 0x0200.
  const WORD second[8] = {0x0400, 0x0600, 0x0800, 0x0a00, 0x0c00, 0x0e00, 0x1000, 0x0200};
  // Word 8 is (2 << 9) | (3 >> 7) = 0x0400. Words 14 and 15 show the wrap within the group: word
  // 15 is built from words 0 and 1, giving 1 << 9 = 0x0200.
  for (int i = 0; i < 8; ++i) EXPECT_EQ(second[i], ek[8 + i]) << i;
}

TEST(Idea, ZeroAndOneSubkeysRoundTrip) {
  // Keys with zero words exercise 0 standing for 65536 in the multiplication and its inverse.
  const WORD keys[][8] = {
      {0, 0, 0, 0, 0, 0, 0, 0}, {1, 1, 1, 1, 1, 1, 1, 1}, {0xFFFF, 0, 0xFFFF, 0, 1, 0, 0x8000, 0}};
  // Only the round trip is checked, not the ciphertext. With a zero subkey, the word 0 becomes 1
  // (65536 squared is 1 modulo 65537), and multiplying by the inverse, again 0, brings back 0.
  for (const auto& key : keys) {
    WORD ek[IDEA_SUBKEY_WORDS], dk[IDEA_SUBKEY_WORDS];
    en_key_idea(key, ek);
    de_key_idea(ek, dk);
    const WORD plain[4] = {0, 0xFFFF, 1, 0x1234};
    WORD c[4], p[4];
    cipher_idea(plain, c, ek);
    cipher_idea(c, p, dk);
    EXPECT_EQ(0, memcmp(p, plain, sizeof p));
  }
}

TEST(Idea, GetUserkeyOverlapsBytes) {
  WORD key[8];
  memset(key, 0xCC, sizeof key);
  // Word 1 is (0x42 << 8) | 0x41 = 0x4241, so each byte but the last taken appears in two words.
  // 0xC3 would spoil word 2 if it were sign-extended.
  EXPECT_EQ(3, IDEA_GetUserkey(3, "\x41\x42\xC3", key));
  EXPECT_EQ(0x4100, key[0]);
  EXPECT_EQ(0x4241, key[1]);
  EXPECT_EQ(0xC342, key[2]);  // bytes are unsigned
  for (int i = 3; i < 8; ++i) EXPECT_EQ(0, key[i]);

  WORD key8[8], key10[8];
  EXPECT_EQ(8, IDEA_GetUserkey(8, "abcdefgh", key8));
  // One password byte is taken per key word, so characters after the eighth have no effect and
  // both keys are equal.
  EXPECT_EQ(8, IDEA_GetUserkey(10, "abcdefghXY", key10));
  EXPECT_EQ(0, memcmp(key8, key10, sizeof key8));
  EXPECT_EQ(WORD('h' * 256 + 'g'), key8[7]);

  // The return value 0 does not mean the key was left alone: the words set by the first call must
  // now be zero.
  EXPECT_EQ(0, IDEA_GetUserkey(0, "abc", key));
  for (WORD w : key) EXPECT_EQ(0, w);
}

TEST(Idea, GetUserkey128ReadsLittleEndianWords) {
  WORD key[8];
  // An odd length leaves the last word half filled: byte 5 becomes the low byte of word 2 and the
  // high byte stays 0.
  EXPECT_EQ(5, IDEA_GetUserkey128(5, "\x01\x02\x03\x04\x05", key));
  EXPECT_EQ(0x0201, key[0]);
  EXPECT_EQ(0x0403, key[1]);
  EXPECT_EQ(0x0005, key[2]);
  for (int i = 3; i < 8; ++i) EXPECT_EQ(0, key[i]);
  // Here sixteen password bytes count, two to a word, against eight in IDEA_GetUserkey.
  EXPECT_EQ(16, IDEA_GetUserkey128(30, "0123456789abcdefXXXXXXXXXXXXXX", key));
  EXPECT_EQ(WORD('f' * 256 + 'e'), key[7]);
  EXPECT_EQ(0, IDEA_GetUserkey128(-1, "x", key));
}

#ifdef CRYPTKIT_HAVE_GCRYPT

class Gcrypt : public ::testing::Test {
 protected:
  // Runs once before the tests of this suite. libgcrypt wants the version check before other
  // calls, and the finished mark comes after the remaining setup.
  static void SetUpTestSuite() {
    ASSERT_NE(nullptr, gcry_check_version(nullptr));
    gcry_control(GCRYCTL_DISABLE_SECMEM, 0);
    gcry_control(GCRYCTL_INITIALIZATION_FINISHED, 0);
  }
  // Returns a handle the caller must close. The checks are EXPECT rather than ASSERT because a
  // fatal assertion can only be used in a function returning void.
  static gcry_cipher_hd_t Open(int algo, const BYTE* key) {
    gcry_cipher_hd_t h = nullptr;
    EXPECT_EQ(0u, gcry_cipher_open(&h, algo, GCRY_CIPHER_MODE_ECB, 0));
    EXPECT_EQ(0u, gcry_cipher_setkey(h, key, 16));
    return h;
  }
};

TEST_F(Gcrypt, Cast5ThousandRandomBlocks) {
  // The fixed seed makes every run use the same keys and blocks, so a reported block number can be
  // reproduced.
  std::mt19937 rng(2144);
  for (int n = 0; n < 1000; ++n) {
    BYTE key[16], plain[8];
    for (BYTE& b : key) b = BYTE(rng());
    for (BYTE& b : plain) b = BYTE(rng());
    gcry_cipher_hd_t h = Open(GCRY_CIPHER_CAST5, key);
    BYTE ref[8];
    ASSERT_EQ(0u, gcry_cipher_encrypt(h, ref, 8, plain, 8));
    gcry_cipher_close(h);

    DWORD ks[CAST5_SCHEDULE_WORDS];
    cast5Key(ks, key);
    BYTE out[8], back[8];
    cast5Encrypt(ks, plain, out);
    ASSERT_EQ(0, memcmp(out, ref, 8)) << "block " << n;
    cast5Decrypt(ks, out, back);
    ASSERT_EQ(0, memcmp(back, plain, 8)) << "block " << n;
  }
}

TEST_F(Gcrypt, IdeaThousandRandomBlocks) {
  std::mt19937 rng(1991);
  for (int n = 0; n < 1000; ++n) {
    WORD key[8], plain[4];
    for (WORD& w : key) w = WORD(rng());
    for (WORD& w : plain) w = WORD(rng());
    // n = 0, 50, 100 and so on clear words 0, 1, 2 and onwards, starting again at word 0 for n =
    // 400. The first eight subkeys are the key words themselves, so a zero there reaches the
    // cipher directly.
    if (n % 50 == 0) key[n / 50 % 8] = 0;  // zero subkeys now and then
    // libgcrypt takes the key and blocks as big-endian 16-bit words.
    BYTE kb[16], pb[8], rb[8];
    // The word 0x1234 becomes the bytes 0x12, 0x34. The result is joined back the same way before
    // it is compared with out.
    for (int i = 0; i < 8; ++i) kb[2 * i] = BYTE(key[i] >> 8), kb[2 * i + 1] = BYTE(key[i]);
    for (int i = 0; i < 4; ++i) pb[2 * i] = BYTE(plain[i] >> 8), pb[2 * i + 1] = BYTE(plain[i]);
    gcry_cipher_hd_t h = Open(GCRY_CIPHER_IDEA, kb);
    ASSERT_EQ(0u, gcry_cipher_encrypt(h, rb, 8, pb, 8));
    gcry_cipher_close(h);

    WORD ek[IDEA_SUBKEY_WORDS], dk[IDEA_SUBKEY_WORDS];
    en_key_idea(key, ek);
    de_key_idea(ek, dk);
    WORD out[4], back[4];
    cipher_idea(plain, out, ek);
    for (int i = 0; i < 4; ++i)
      ASSERT_EQ(WORD(rb[2 * i] << 8 | rb[2 * i + 1]), out[i]) << "block " << n;
    cipher_idea(out, back, dk);
    ASSERT_EQ(0, memcmp(back, plain, sizeof back)) << "block " << n;
  }
}

#else

// Uses the same suite and test names as the real comparison, so the test list stays the same
// whether or not the library is there.
TEST(Gcrypt, Cast5ThousandRandomBlocks) {
  GTEST_SKIP() << "libgcrypt (libgcrypt20-dev) not installed";
}
TEST(Gcrypt, IdeaThousandRandomBlocks) {
  GTEST_SKIP() << "libgcrypt (libgcrypt20-dev) not installed";
}

#endif

}  // namespace

}  // namespace block_cipher_test
