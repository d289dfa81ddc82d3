// Cipher streams over memory files: layout, round trips, and damaged or short input.
#include <gtest/gtest.h>

#include "cryptkit.h"
#include "stream_support.h"

namespace cipher_file_test {  // one unity batch may hold several test files

using namespace cryptkit_test;

namespace {

// The two ciphers take raw keys of different shapes: sixteen bytes for CAST5, eight 16-bit words
// for IDEA. Both helpers below use these constants for both directions, so a test that enciphers
// with one and deciphers with the other needs no password.
const BYTE kRfcKey[16] = {0x01, 0x23, 0x45, 0x67, 0x12, 0x34, 0x56, 0x78,
                          0x23, 0x45, 0x67, 0x89, 0x34, 0x56, 0x78, 0x9A};
const WORD kIdeaKey[8] = {1, 2, 3, 4, 5, 6, 7, 8};

TEST(CipherFile, Cast5KnownBlockLayout) {
  GlobalFile src({0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF});
  GlobalFile dst;
  ASSERT_EQ(1, CAST5_CipherFile(0, src, dst, kRfcKey));
  // The stream opens with the plaintext length as four bytes, low byte first (08 00 00 00 for 8),
  // then holds one 8-byte cipher block, 12 bytes in all.
  EXPECT_EQ(FromHex("08000000238b4fe5847e44b2"), dst.Bytes());
}

TEST(CipherFile, IdeaKnownBlockLayout) {
  // Plaintext byte pairs are words high byte first; ciphertext words are stored low byte first.
  GlobalFile src({0x00, 0x00, 0x00, 0x01, 0x00, 0x02, 0x00, 0x03});
  GlobalFile dst;
  ASSERT_EQ(1, IDEA_CipherFile(0, src, dst, kIdeaKey));
  EXPECT_EQ(FromHex("08000000fb112bed9801e56d"), dst.Bytes());
  GlobalFile back;
  // Writing left the position behind the last block, so the file has to be rewound before its
  // header can be read.
  kqSetFilePosMem(dst, 0);
  ASSERT_EQ(1, IDEA_DecipherFile(0, dst, back, kIdeaKey));
  EXPECT_EQ(FromHex("0000000100020003"), back.Bytes());
}

// Pairs a plaintext length with the number of 8-byte blocks it needs, which is the length divided
// by 8 and rounded up: 13 gives 2, and 4099 gives 513, because 512 blocks hold only 4096 bytes.
struct SizeCase {
  size_t length;
  size_t blocks;
};

class CipherFileSizes : public ::testing::TestWithParam<SizeCase> {};

// Runs the password functions of both ciphers for one length. The stream size must be the 4-byte
// header plus whole blocks, and deciphering must cut the fill off again: 13 bytes travel as 16 but
// come back as 13.
TEST_P(CipherFileSizes, HeaderBlocksAndRoundTrip) {
  const SizeCase c = GetParam();
  const std::vector<BYTE> plain = RandomBytes(c.length, unsigned(c.length) + 1);
  for (int cipher = 0; cipher < 2; ++cipher) {
    GlobalFile src(plain);
    GlobalFile enc;
    // The password length is passed separately, so the 15 in the four calls below has to change
    // together with this text.
    const char* password = "secret password";
    const int r = cipher == 0 ? CAST5_Encrypt(0, src, enc, 15, password)
                              : IDEA_Encrypt(0, src, enc, 15, password);
    ASSERT_EQ(1, r);
    const std::vector<BYTE> bytes = enc.Bytes();
    ASSERT_EQ(4 + 8 * c.blocks, bytes.size());
    // Puts the header together from its low byte up, whatever the byte order of the host: 4099 is
    // stored as 03 10 00 00, which gives 3 + 16 * 256.
    EXPECT_EQ(c.length, size_t(bytes[0] | bytes[1] << 8 | bytes[2] << 16 | bytes[3] << 24));

    kqSetFilePosMem(enc, 0);
    GlobalFile dec;
    const int d = cipher == 0 ? CAST5_Decrypt(0, enc, dec, 15, password)
                              : IDEA_Decrypt(0, enc, dec, 15, password);
    EXPECT_EQ(1, d);
    EXPECT_EQ(plain, dec.Bytes()) << "cipher " << cipher;
  }
}

// The lengths sit on and beside block borders. Length 0 must give a bare 4-byte header that still
// deciphers successfully, and 8 and 16 must not gain an extra block of fill.
INSTANTIATE_TEST_SUITE_P(Lengths, CipherFileSizes,
                         ::testing::Values(SizeCase{0, 0}, SizeCase{1, 1}, SizeCase{7, 1},
                                           SizeCase{8, 1}, SizeCase{13, 2}, SizeCase{16, 2},
                                           SizeCase{17, 3}, SizeCase{1000, 125},
                                           SizeCase{4099, 513}));

// Works out the expected block with the block cipher itself instead of a stored constant, so it
// pins down the fill bytes: zeros, not leftovers of a buffer.
TEST(CipherFile, LastBlockIsZeroFilledBeforeEnciphering) {
  GlobalFile src({'a', 'b', 'c'});
  GlobalFile dst;
  ASSERT_EQ(1, CAST5_CipherFile(0, src, dst, kRfcKey));
  DWORD ks[CAST5_SCHEDULE_WORDS];
  cast5Key(ks, kRfcKey);
  const BYTE padded[8] = {'a', 'b', 'c', 0, 0, 0, 0, 0};
  BYTE expect[8];
  cast5Encrypt(ks, padded, expect);
  const std::vector<BYTE> bytes = dst.Bytes();
  ASSERT_EQ(12u, bytes.size());
  // The comparison starts at offset 4 to skip the length header.
  EXPECT_EQ(0, memcmp(bytes.data() + 4, expect, 8));
}

// Encrypting with a password must equal deriving the key with the GetUserkey function and
// enciphering with that key. If the two routes drifted apart, streams written through one could
// not be read through the other.
TEST(CipherFile, PasswordKeysMatchTheKeyFunctions) {
  const std::vector<BYTE> plain = RandomBytes(50, 3);
  for (int cipher = 0; cipher < 2; ++cipher) {
    // Two equal sources are needed because each call reads its own source onward from the start.
    GlobalFile a(plain), b(plain), ea, eb;
    if (cipher == 0) {
      BYTE key[16];
      CAST5_GetUserkey(6, "abcdef", key);
      ASSERT_EQ(1, CAST5_CipherFile(0, a, ea, key));
      ASSERT_EQ(1, CAST5_Encrypt(0, b, eb, 6, "abcdef"));
    } else {
      WORD key[8];
      IDEA_GetUserkey(6, "abcdef", key);
      ASSERT_EQ(1, IDEA_CipherFile(0, a, ea, key));
      ASSERT_EQ(1, IDEA_Encrypt(0, b, eb, 6, "abcdef"));
    }
    EXPECT_EQ(ea.Bytes(), eb.Bytes());
  }
}

// The same file serves as source in two calls and as destination in the other two. Its position of
// 0 and size of 3 at the end therefore show that it was neither read nor written.
TEST(CipherFile, NullFilesGiveZeroWithoutTouchingEither) {
  GlobalFile src({1, 2, 3});
  EXPECT_EQ(0, CAST5_Encrypt(0, src, nullptr, 3, "abc"));
  EXPECT_EQ(0, CAST5_Decrypt(0, nullptr, src, 3, "abc"));
  EXPECT_EQ(0, IDEA_Encrypt(0, nullptr, src, 3, "abc"));
  EXPECT_EQ(0, IDEA_Decrypt(0, src, nullptr, 3, "abc"));
  EXPECT_EQ(0u, src.Position());
  EXPECT_EQ(3u, src.Bytes().size());
}

// Returns the whole stream, header included, for the raw key of the chosen cipher: 0 is CAST5,
// anything else IDEA. It uses EXPECT because the ASSERT macros of gtest work only in functions
// that return void.
std::vector<BYTE> Enciphered(int cipher, const std::vector<BYTE>& plain) {
  GlobalFile src(plain), dst;
  EXPECT_EQ(1, cipher == 0 ? CAST5_CipherFile(0, src, dst, kRfcKey)
                           : IDEA_CipherFile(0, src, dst, kIdeaKey));
  return dst.Bytes();
}

// Hands back the result code and, whatever that code is, the bytes written so far. The failure
// tests rely on this to check the partial output; earlier content of the vector is replaced.
int Decipher(int cipher, const std::vector<BYTE>& data, std::vector<BYTE>* out) {
  GlobalFile src(data), dst;
  const int r = cipher == 0 ? CAST5_DecipherFile(0, src, dst, kRfcKey)
                            : IDEA_DecipherFile(0, src, dst, kIdeaKey);
  *out = dst.Bytes();
  return r;
}

TEST(CipherFile, InputShorterThanItsHeaderFails) {
  // A header that says 20 with one block behind it: the block is deciphered, nothing is
  // invented for the missing ones, and the call reports the damage.
  const std::vector<BYTE> plain = RandomBytes(8, 9);
  for (int cipher = 0; cipher < 2; ++cipher) {
    std::vector<BYTE> data = Enciphered(cipher, plain);
    // The plaintext had 8 bytes, so the other three header bytes are already zero and changing the
    // lowest one is enough. A length of 20 would need three blocks, and only one is there.
    data[0] = 20;
    std::vector<BYTE> out;
    EXPECT_EQ(0, Decipher(cipher, data, &out)) << cipher;
    EXPECT_EQ(plain, out) << cipher;

    data[0] = data[1] = data[2] = data[3] = 0xFF;  // a 4 GB claim gives 8 bytes, not 4 GB
    EXPECT_EQ(0, Decipher(cipher, data, &out)) << cipher;
    EXPECT_EQ(plain, out) << cipher;
  }
}

TEST(CipherFile, CutBlockFails) {
  const std::vector<BYTE> plain = RandomBytes(20, 10);
  for (int cipher = 0; cipher < 2; ++cipher) {
    const std::vector<BYTE> whole = Enciphered(cipher, plain);
    // 20 bytes need three blocks, so the stream has 4 + 24 = 28 bytes. Keeping 25 leaves the
    // header, two whole blocks and 5 bytes of the third; only the 16 bytes from the whole blocks
    // may come out.
    ASSERT_EQ(28u, whole.size());
    const std::vector<BYTE> cut(whole.begin(), whole.begin() + 25);  // the last block lost 3 bytes
    std::vector<BYTE> out;
    EXPECT_EQ(0, Decipher(cipher, cut, &out)) << cipher;
    EXPECT_EQ(std::vector<BYTE>(plain.begin(), plain.begin() + 16), out) << cipher;
  }
}

TEST(CipherFile, ShortHeaderFails) {
  for (int cipher = 0; cipher < 2; ++cipher) {
    // Zero bytes are the telling case here: a header completed with zeros would read as length 0,
    // which is a valid empty stream. Fewer than four bytes must fail instead.
    for (size_t n = 0; n < 4; ++n) {
      std::vector<BYTE> out;
      EXPECT_EQ(0, Decipher(cipher, std::vector<BYTE>(n, 0), &out)) << cipher << " " << n;
      EXPECT_TRUE(out.empty());
    }
  }
}

TEST(CipherFile, BlocksAfterTheLengthAreDropped) {
  const std::vector<BYTE> plain = RandomBytes(5, 11);
  for (int cipher = 0; cipher < 2; ++cipher) {
    std::vector<BYTE> data = Enciphered(cipher, plain);
    // The 19 extra bytes are 2 * 8 + 3. Unlike a stream that is too short, one that is too long
    // counts as a success, and the header alone decides how much comes out.
    const std::vector<BYTE> extra = RandomBytes(19, 12);  // two more blocks and a stray tail
    data.insert(data.end(), extra.begin(), extra.end());
    std::vector<BYTE> out;
    EXPECT_EQ(1, Decipher(cipher, data, &out)) << cipher;
    EXPECT_EQ(plain, out) << cipher;
  }
}

// Streams longer than the decipherer reads at once (tens of kilobytes): whole, cut inside a
// block past the first run, and followed by blocks beyond the header's length.
TEST(CipherFile, LongStreamsKeepTheRules) {
  // 100003 is 12500 * 8 + 3, so the last of the 12501 blocks is partly fill, and the trimming to
  // the header's length is tested at the end of a long stream too.
  const std::vector<BYTE> plain = RandomBytes(100003, 15);
  for (int cipher = 0; cipher < 2; ++cipher) {
    const std::vector<BYTE> whole = Enciphered(cipher, plain);
    std::vector<BYTE> out;
    EXPECT_EQ(1, Decipher(cipher, whole, &out)) << cipher;
    EXPECT_EQ(plain, out) << cipher;

    // 70000 is exactly 8750 blocks, so the cut leaves 5 bytes of the next one. The blocks before
    // it must all be delivered although the call fails.
    const std::vector<BYTE> cut(whole.begin(), whole.begin() + 4 + 70000 + 5);
    EXPECT_EQ(0, Decipher(cipher, cut, &out)) << cipher;
    EXPECT_EQ(std::vector<BYTE>(plain.begin(), plain.begin() + 70000), out) << cipher;

    std::vector<BYTE> longer = whole;
    const std::vector<BYTE> extra = RandomBytes(50001, 16);
    longer.insert(longer.end(), extra.begin(), extra.end());
    EXPECT_EQ(1, Decipher(cipher, longer, &out)) << cipher;
    EXPECT_EQ(plain, out) << cipher;
  }
}

// The stream carries no check of its content, so a wrong password still returns 1. The length
// comes from the header, which is not enciphered, and so the noise has the right 30 bytes. Callers
// cannot use the result code to test a password.
TEST(CipherFile, WrongPasswordGivesNoiseOfTheSameLength) {
  const std::vector<BYTE> plain = RandomBytes(30, 13);
  GlobalFile src(plain), enc;
  ASSERT_EQ(1, CAST5_Encrypt(0, src, enc, 5, "right"));
  kqSetFilePosMem(enc, 0);
  GlobalFile dec;
  EXPECT_EQ(1, CAST5_Decrypt(0, enc, dec, 5, "wrong"));
  EXPECT_EQ(plain.size(), dec.Bytes().size());
  EXPECT_NE(plain, dec.Bytes());
}

TEST(CipherFile, WriteFailuresPassThrough) {
  const std::vector<BYTE> plain = RandomBytes(16, 14);
  // 64 bytes are more than the 4 + 16 the stream needs, so the failure comes from the file being
  // read-only and not from a lack of room. The code is -1, where damaged input and null files give
  // 0.
  std::vector<BYTE> room(64);
  for (int cipher = 0; cipher < 2; ++cipher) {
    GlobalFile src(plain);
    BufferFile read_only(room);
    const int r = cipher == 0 ? CAST5_CipherFile(0, src, read_only, kRfcKey)
                              : IDEA_CipherFile(0, src, read_only, kIdeaKey);
    EXPECT_EQ(-1, r);
  }
}

TEST(CipherFile, ReadOnlySourceAndMidStreamDestination) {
  const std::vector<BYTE> plain = RandomBytes(21, 15);
  BufferFile src(plain);
  GlobalFile dst({'H', 'D', 'R'});
  kqSetFilePosMem(dst, 3);  // the stream goes where the destination stands
  ASSERT_EQ(1, IDEA_CipherFile(0, src, dst, kIdeaKey));
  std::vector<BYTE> bytes = dst.Bytes();
  // Three bytes stood there before, then come the header and three blocks for 21 bytes. The stream
  // is deciphered below from offset 3, since its header no longer lies at the start of the file.
  ASSERT_EQ(3u + 4 + 24, bytes.size());
  EXPECT_EQ('H', bytes[0]);
  std::vector<BYTE> out;
  EXPECT_EQ(1, Decipher(1, std::vector<BYTE>(bytes.begin() + 3, bytes.end()), &out));
  EXPECT_EQ(plain, out);
}

TEST(CipherFile, InternetSourceIsReadFromItsPosition) {
  // The size of an internet file is found by seeking to its end; the data must still follow
  // the header.
  const std::vector<BYTE> plain = RandomBytes(40, 16);
  for (int cipher = 0; cipher < 2; ++cipher) {
    // The constructor installs the process-wide internet seam and the destructor removes it, so
    // only one of these files may be alive at a time; declaring it inside the loop keeps to that.
    InternetFile src(plain);
    GlobalFile enc;
    ASSERT_EQ(1, cipher == 0 ? CAST5_CipherFile(0, src, enc, kRfcKey)
                             : IDEA_CipherFile(0, src, enc, kIdeaKey));
    std::vector<BYTE> out;
    EXPECT_EQ(1, Decipher(cipher, enc.Bytes(), &out));
    EXPECT_EQ(plain, out) << cipher;
  }
}

}  // namespace

}  // namespace cipher_file_test
