// HipBuffer: its byte layout, validity bits, password check with the older tag's rotated
// digest, deciphering, and a parser that refuses every buffer shorter than its fields. The
// stored blocks are compared with libgcrypt's CAST5 and IDEA in ECB mode, the digests with
// Python's hashlib.
#include <gtest/gtest.h>

#include <string.h>

#include <string>
#include <vector>

#include "python_oracle.h"
#include "stego_fixtures.h"

#ifdef PIXHIDE_HAVE_GCRYPT
#include <gcrypt.h>
#endif

namespace hipbuffer_test {  // one unity batch may hold several test files

using namespace stegotest;

namespace {

std::vector<BYTE> Create(WORD method, const std::vector<BYTE>& payload, WORD mode, const char* pw,
                         WORD cipher, const char* name, DWORD aux = 0) {
  DWORD size = 0;
  BYTE* buffer = nullptr;
  EXPECT_EQ(
      1, kqImgCreateHipBuffer(method, aux, static_cast<DWORD>(payload.size()), payload.data(), mode,
                              pw ? static_cast<DWORD>(strlen(pw)) : 0,
                              reinterpret_cast<const BYTE*>(pw), cipher, name, &size, &buffer));
  std::vector<BYTE> out(buffer, buffer + size);
  kqFree(buffer);
  return out;
}

// Extracts the whole payload (-1); the result code in *result.
std::vector<BYTE> Extract(const std::vector<BYTE>& buf, const char* pw, int* result,
                          DWORD length = 0xFFFFFFFF, std::string* name = nullptr) {
  DWORD aux = 0;
  BYTE* data = nullptr;
  char* n = nullptr;
  *result = kqImgExtractHipBuffer(0, static_cast<DWORD>(buf.size()), buf.data(),
                                  pw ? static_cast<DWORD>(strlen(pw)) : 0,
                                  reinterpret_cast<const BYTE*>(pw), &aux, &length, &data, &n);
  std::vector<BYTE> out;
  if (data != nullptr) out.assign(data, data + length);
  if (name != nullptr) *name = Str(n);
  kqFree(data);
  kqFree(n);
  return out;
}

TEST(HipBuffer, FiveBytesPlainAndEnciphered) {
  const std::vector<BYTE> payload = {1, 2, 3, 4, 5};
  const std::vector<BYTE> plain = Create(0, payload, 0, nullptr, 0, nullptr);
  const std::vector<BYTE> expect = {0x31, 0x4E, 20, 0, 0, 0, 1, 0, 0, 0, 0, 0, 5, 0, 0, 0,
                                    0,    0,    0,  0, 0, 0, 5, 0, 0, 0, 1, 2, 3, 4, 5};
  EXPECT_EQ(expect, plain);

  const std::vector<BYTE> cast = Create(0, payload, 0, nullptr, 2, nullptr);
  ASSERT_EQ(34u, cast.size());
  EXPECT_EQ(5, cast[12]);  // the header keeps the plain length
  EXPECT_EQ(8, cast[22]);  // the stored length is one block
  int r;
  EXPECT_EQ(payload, Extract(cast, nullptr, &r));
  EXPECT_EQ(1, r);
}

TEST(HipBuffer, ValidityBits) {
  const std::vector<BYTE> p = {9};
  std::vector<BYTE> b = Create(1, p, 0, nullptr, 0, nullptr);
  b[6] = 2;  // method 1, version 2
  EXPECT_EQ(4, kqImgIsHipBuffer(static_cast<DWORD>(b.size()), b.data(), nullptr));
  b = Create(2, p, 0, nullptr, 0, nullptr, 0);  // method 2 with auxiliary length 0
  EXPECT_EQ(0, kqImgIsHipBuffer(static_cast<DWORD>(b.size()), b.data(), nullptr));
  b = Create(0, p, 0, nullptr, 2, nullptr);
  EXPECT_EQ(1, kqImgIsHipBuffer(static_cast<DWORD>(b.size()), b.data(), nullptr));
  b[6] = 0;  // method 0, version 0 allows ciphers 0 and 1 only
  EXPECT_EQ(0, kqImgIsHipBuffer(static_cast<DWORD>(b.size()), b.data(), nullptr));
  b = Create(13, p, 1, "pw", 0, "tag");
  char* name = nullptr;
  EXPECT_EQ(3, kqImgIsHipBuffer(static_cast<DWORD>(b.size()), b.data(), &name));
  EXPECT_EQ("tag", Str(name));
  kqFree(name);
}

TEST(HipBuffer, PasswordAndNameOnly) {
  const std::vector<BYTE> p = RandomBytes(21, 3);
  const std::vector<BYTE> b = Create(2, p, 1, "key", 1, "PQ00.00.03", 77);
  int r;
  EXPECT_EQ(p, Extract(b, "key", &r));
  EXPECT_EQ(1, r);
  EXPECT_TRUE(Extract(b, "kez", &r).empty());
  EXPECT_EQ(-1, r);
  std::string name;
  EXPECT_TRUE(Extract(b, "kez", &r, 0, &name).empty());
  EXPECT_EQ(1, r);
  EXPECT_EQ("PQ00.00.03", name);
  // At most the asked length.
  EXPECT_EQ(std::vector<BYTE>(p.begin(), p.begin() + 9), Extract(b, "key", &r, 9));
}

TEST(HipBuffer, OlderTagStoresRotatedDigest) {
  const std::vector<BYTE> p = {1, 2, 3};
  std::vector<BYTE> v2 = Create(0, p, 1, "pass", 0, "PQ00.00.02");
  std::vector<BYTE> v3 = Create(0, p, 1, "pass", 0, "PQ00.00.03");
  // The writer stores the plain digest; the older tag is accepted only with rotated words.
  int r;
  Extract(v2, "pass", &r);
  EXPECT_EQ(-1, r);
  // The check computes b1 b2 b3 b0 from each group b0 b1 b2 b3: store that.
  std::vector<BYTE> want = v2;
  for (int i = 20; i < 36; i += 4) {
    const BYTE b0 = want[i];
    memmove(&want[i], &want[i + 1], 3);
    want[i + 3] = b0;
  }
  EXPECT_EQ(p, Extract(want, "pass", &r));
  EXPECT_EQ(1, r);
  // The same rotated bytes under another name are refused.
  memcpy(&v3[20], &want[20], 16);
  Extract(v3, "pass", &r);
  EXPECT_EQ(-1, r);

  // The stored digest is Python's MD5 of the password.
  std::vector<std::optional<std::string>> answers;
  if (!suitetest::PythonTable("import hashlib\ndef answer(d): return hashlib.md5(d).digest()",
                              {"pass"}, &answers))
    GTEST_SKIP() << "python3 not available";
  const std::vector<BYTE> plain = Create(0, p, 1, "pass", 0, "x");
  ASSERT_TRUE(answers[0].has_value());
  EXPECT_EQ(*answers[0], std::string(plain.begin() + 20, plain.begin() + 36));
}

TEST(HipBuffer, ShortOrInconsistentBuffersAreRefused) {
  const std::vector<BYTE> full = Create(0, RandomBytes(13, 5), 1, "pw", 2, "name");
  const int handles = kqGetMemoryHandleCount();
  for (size_t n = 1; n < full.size(); ++n) {
    SCOPED_TRACE(n);
    StegoHeader h;
    StegoNameRecord rec;
    DWORD stored;
    const BYTE* at;
    EXPECT_EQ(0, kqImgExjectHipBuffer(static_cast<DWORD>(n), full.data(), &h, &rec, &stored, &at));
    EXPECT_EQ(nullptr, rec.name);
    EXPECT_EQ(0, kqImgIsHipBuffer(static_cast<DWORD>(n), full.data(), nullptr));
    int r;
    Extract(std::vector<BYTE>(full.begin(), full.begin() + n), "pw", &r);
    EXPECT_EQ(0, r);
  }
  // A stored length that does not cover the payload length.
  std::vector<BYTE> b = full;
  b[20 + 16 + 2 + 4] = 8;
  b.resize(b.size() - 8);
  int r;
  Extract(b, "pw", &r);
  EXPECT_EQ(0, r);
  EXPECT_EQ(handles, kqGetMemoryHandleCount());
  // Names the readers of pictures would take as absent are not written.
  const std::string longName(STEGO_MAX_NAME + 1, 'n');
  DWORD size = 0;
  BYTE* buffer = nullptr;
  const BYTE one = 1;
  EXPECT_EQ(
      0, kqImgCreateHipBuffer(0, 0, 1, &one, 0, 0, nullptr, 0, longName.c_str(), &size, &buffer));
}

// Stored blocks under each cipher's key rule and word order, against libgcrypt.
TEST(HipBuffer, StoredBlocksMatchLibgcrypt) {
#ifndef PIXHIDE_HAVE_GCRYPT
  GTEST_SKIP() << "libgcrypt not available";
#else
  ASSERT_NE(nullptr, gcry_check_version(nullptr));
  const std::vector<BYTE> p = RandomBytes(24, 17);
  const char pw[] = "a password of 23 bytes";  // longer than both key rules take
  auto ecb = [&](int algo, const BYTE* key, const std::vector<BYTE>& in) {
    gcry_cipher_hd_t hd;
    EXPECT_EQ(0u, gcry_cipher_open(&hd, algo, GCRY_CIPHER_MODE_ECB, 0));
    EXPECT_EQ(0u, gcry_cipher_setkey(hd, key, 16));
    std::vector<BYTE> out(in.size());
    EXPECT_EQ(0u, gcry_cipher_encrypt(hd, out.data(), out.size(), in.data(), in.size()));
    gcry_cipher_close(hd);
    return out;
  };
  auto swapPairs = [](std::vector<BYTE> v) {
    for (size_t i = 0; i + 1 < v.size(); i += 2) std::swap(v[i], v[i + 1]);
    return v;
  };
  auto stored = [&](WORD method, WORD cipher) {
    const std::vector<BYTE> b = Create(method, p, 0, pw, cipher, nullptr);
    return std::vector<BYTE>(b.end() - 24, b.end());
  };
  // CAST-128: the first 16 password bytes, blocks as they are.
  EXPECT_EQ(ecb(GCRY_CIPHER_CAST5, reinterpret_cast<const BYTE*>(pw), p), stored(2, 2));
  // IDEA, 16-byte rule: little-endian key and block words (gcrypt reads them big-endian).
  const std::vector<BYTE> key128 = swapPairs(std::vector<BYTE>(pw, pw + 16));
  EXPECT_EQ(swapPairs(ecb(GCRY_CIPHER_IDEA, key128.data(), swapPairs(p))), stored(2, 1));
  // IDEA, 8-byte rule: word 0 = p0 * 256, word i = p[i] * 256 + p[i - 1].
  std::vector<BYTE> key8(16, 0);
  for (int i = 0; i < 8; ++i) {
    key8[2 * i] = static_cast<BYTE>(pw[i]);
    key8[2 * i + 1] = i == 0 ? 0 : static_cast<BYTE>(pw[i - 1]);
  }
  EXPECT_EQ(swapPairs(ecb(GCRY_CIPHER_IDEA, key8.data(), swapPairs(p))), stored(0, 1));
  // Method 1 takes its block words big-endian, and stores the results little-endian.
  EXPECT_EQ(swapPairs(ecb(GCRY_CIPHER_IDEA, key8.data(), p)), stored(1, 1));
#endif
}

}  // namespace

}  // namespace hipbuffer_test
