// Printable encoding and decoding (base64 alphabet, no line breaks).
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "cryptkit.h"

namespace printable_test {  // one unity batch may hold several test files

namespace {

std::string Encode(const std::string& data, int no_padding = 0) {
  const DWORD need = PEM_PrintableEncode(data.data(), DWORD(data.size()), no_padding, nullptr);
  std::string out(need + 4, '#');
  const DWORD n = PEM_PrintableEncode(data.data(), DWORD(data.size()), no_padding, out.data());
  EXPECT_EQ(need, n);                             // the size query matches the real count
  EXPECT_EQ(std::string(4, '#'), out.substr(n));  // nothing beyond it is touched
  out.resize(n);
  return out;
}

std::string Decode(const std::string& text, DWORD* query = nullptr) {
  const DWORD need = PEM_PrintableDecode(text.data(), DWORD(text.size()), nullptr);
  if (query) *query = need;
  std::vector<BYTE> out(need + 4, 0xA5);
  const DWORD n = PEM_PrintableDecode(text.data(), DWORD(text.size()), out.data());
  EXPECT_LE(n, need);
  for (DWORD i = need; i < need + 4; ++i) EXPECT_EQ(0xA5, out[i]);
  return std::string(out.begin(), out.begin() + n);
}

TEST(Printable, Rfc4648Vectors) {
  struct Case {
    const char* in;
    const char* out;
  };
  const Case cases[] = {{"f", "Zg=="},        {"fo", "Zm8="},        {"foo", "Zm9v"},
                        {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"}};
  for (const Case& c : cases) {
    EXPECT_EQ(c.out, Encode(c.in)) << c.in;
    EXPECT_EQ(c.in, Decode(c.out)) << c.out;
  }
}

TEST(Printable, PaddingAndNoPaddingFlag) {
  EXPECT_EQ("AAEC", Encode(std::string("\0\1\2", 3)));
  EXPECT_EQ("AAE=", Encode(std::string("\0\1", 2)));
  EXPECT_EQ("AAE", Encode(std::string("\0\1", 2), 1));
  EXPECT_EQ("/w==", Encode("\xff"));
  EXPECT_EQ("/w", Encode("\xff", 1));
}

TEST(Printable, NullOrEmptyGivesZero) {
  char out[8];
  EXPECT_EQ(0u, PEM_PrintableEncode(nullptr, 3, 0, out));
  EXPECT_EQ(0u, PEM_PrintableEncode("abc", 0, 0, out));
  BYTE b[8];
  EXPECT_EQ(0u, PEM_PrintableDecode(nullptr, 4, b));
  EXPECT_EQ(0u, PEM_PrintableDecode("QUJD", 0, b));
}

TEST(Printable, RoundTripsEveryLength) {
  std::mt19937 rng(1421);
  for (size_t n = 1; n <= 200; ++n) {
    std::string data(n, '\0');
    for (char& c : data) c = char(rng());
    for (int flag = 0; flag < 2; ++flag) {
      const std::string text = Encode(data, flag);
      EXPECT_EQ(data, Decode(text)) << n;
      // Blanks and line breaks anywhere change nothing.
      std::string spaced;
      for (size_t i = 0; i < text.size(); ++i) {
        spaced += text[i];
        if (i % 7 == 3) spaced += "\r\n";
        if (i % 11 == 5) spaced += " \t";
      }
      EXPECT_EQ(data, Decode(spaced)) << n;
    }
  }
}

TEST(Printable, SizeQuery) {
  DWORD q = 0;
  EXPECT_EQ("ABC", Decode("QUJD", &q));
  EXPECT_EQ(3u, q);
  EXPECT_EQ("AB", Decode("QUI=", &q));
  EXPECT_EQ(3u, q);  // the estimate: one more than written
}

TEST(Printable, SizeQueryCoversPaddingAfterFirstCharacter) {
  // "=" right after a group's first character writes that character's bits: four bytes here,
  // more than the plain estimate of 3. The query must cover what the decode writes.
  DWORD q = 0;
  const std::string out = Decode("A=A=A=A=", &q);
  EXPECT_EQ(4u, out.size());
  EXPECT_GE(q, 4u);
  std::mt19937 rng(99);
  const char pool[] = "AZaz09+/=\n ";
  for (int trial = 0; trial < 2000; ++trial) {
    std::string text(rng() % 40 + 1, 'A');
    for (char& c : text) c = pool[rng() % (sizeof pool - 1)];
    DWORD need = 0;
    Decode(text, &need);  // checks written <= query and no byte past it
  }
}

TEST(Printable, JoinedTextsDecodeToJoinedBytes) {
  EXPECT_EQ(
      "fooba"
      "foobar",
      Decode(Encode("fooba") + Encode("foobar")));
  EXPECT_EQ(
      "f"
      "fo"
      "foo",
      Decode(Encode("f") + Encode("fo") + Encode("foo")));
}

TEST(Printable, InvalidBytesAreSkipped) {
  EXPECT_EQ("foobar", Decode("Zm9v\x80Ym\xff"
                             "Fy"));
  EXPECT_EQ("foobar", Decode("Zm9v!Ym-F*y\x01"));
  EXPECT_EQ("", Decode("\x80\x81!!"));
  EXPECT_EQ("fo", Decode("Zm9"));  // a cut group without "=" writes only its whole bytes
  EXPECT_EQ("f", Decode("Zg"));
}

}  // namespace

}  // namespace printable_test
