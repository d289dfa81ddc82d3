// Embedding, probing and extraction through the engine: round trips over methods, covers,
// ciphers and passwords, the capacity checks, a failed embedding leaving the picture alone,
// foreign streams, and the oldest payload layout (made by the Python writer).
#include <gtest/gtest.h>
#include <zlib.h>

#include <string>
#include <vector>

#include "dib_images.h"
#include "stego_support.h"
#include "stego_testing.h"

namespace stego_embed_test {  // one unity batch may hold several test files

using stegotest::Item;
using stegotest::List;

namespace {

// A noisy 24-bit picture or an 8-bit one with random indices and colours.
struct Picture {
  // Embedding gets the addresses of these two pointers and may put another picture behind them, as
  // when an 8-bit cover ends up with 24 bits. Always go through the members, and take no copy of
  // either pointer across an embedding.
  BITMAPINFOHEADER* header = nullptr;
  BYTE* bits = nullptr;
  Picture(int width, int height, int bitCount, uint32_t seed = 1) {
    dibtest::AllocDib(width, height, bitCount, &header, &bits);
    // The generator keeps its state in the seed, so the same size, depth and seed give the same
    // picture again. The top byte of each step is used because the low bits of such a generator
    // repeat after short periods.
    auto next = [&] { return BYTE((seed = seed * 1664525u + 1013904223u) >> 24); };
    if (bitCount == 8) {
      RGBQUAD* table = (RGBQUAD*)((BYTE*)header + header->biSize);
      for (int i = 0; i < 256; ++i) table[i] = dibtest::Quad(next(), next(), next());
    }
    for (size_t i = 0; i < Size(); ++i) bits[i] = next();
  }
  // Frees whatever the pointers hold at the end, which after an embedding need not be what the
  // constructor allocated.
  ~Picture() { DIB_Free(header, bits); }
  // The height is taken as positive (a bottom-up picture); a negative one would turn into a huge
  // size here.
  size_t Size() const { return size_t(DIB_GetLineLength(header, 0)) * size_t(header->biHeight); }
  std::string Pixels() const { return std::string((const char*)bits, Size()); }
};

std::string Payload() {
  List list({{6, STEGO_ITEM_TEXT, "memo.txt", "c", "hidden text, hidden text", ""},
             {0, STEGO_ITEM_FILE, "a.bin", "", std::string(300, '\x5C'), "u"},
             {9, STEGO_ITEM_SHORTCUT, "l.lnk", "", "C:\\x.txt", ""}});
  return stegotest::Stream(&list.h);
}

// Parses a plain stream with the engine itself. Expected items made this way have gone through the
// same reader as the extracted ones, so a difference between them comes from hiding or extracting.
std::vector<Item> Items(const std::string& stream) {
  List list;
  EXPECT_EQ(kqStego_GetFileHeader(stream.data(), DWORD(stream.size()), &list.h), 1);
  return list.Items();
}

}  // namespace

TEST(StegoEmbed, RoundTripsOverMethodsCoversCiphersAndPasswords) {
  const std::string payload = Payload();
  const std::vector<Item> expected = Items(payload);
  const struct {
    int method, coverBits, cipher;
    const char* password;
    int resultBits, chosen;  // chosen 0: 2 or 13, whichever holds more
  } cases[] = {
      {STEGO_METHOD_AUTO, 24, 2, "secret", 24, 0},
      {STEGO_METHOD_AUTO, 8, 0, nullptr, 24, 0},
      {2, 24, 1, "pw", 24, 2},
      {2, 8, 0, nullptr, 24, 2},
      {13, 24, 0, nullptr, 24, 13},
      {13, 24, 2, "x", 24, 13},
      {87, 24, 0, nullptr, 8, 87},
      {87, 8, 2, "secret", 8, 87},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "method " << c.method << " cover " << c.coverBits);
    Picture p(160, 120, c.coverBits, 5);
    // The method goes in by address and comes back as the one used, so each case works on its own
    // copy.
    int method = c.method;
    const DWORD passwordLength = c.password ? DWORD(strlen(c.password)) : 0;
    // The rest of the case reads the embedded picture, so a failure here has to end the test.
    ASSERT_EQ(kqStego_Embed(&p.header, &p.bits, payload.data(), DWORD(payload.size()),
                            c.password ? 1 : 0, passwordLength, c.password, c.cipher, &method, 1),
              1);
    EXPECT_TRUE(c.chosen ? method == c.chosen : method == 2 || method == 13) << method;
    EXPECT_EQ(p.header->biBitCount, c.resultBits);
    int flags = 0;
    EXPECT_EQ(kqStego_IsEmbeded(p.header, p.bits, &flags), 1);
    // Value 1 is set for both kinds of stream and value 2 is added by a password: 1 without one, 3
    // with one.
    EXPECT_EQ(flags, c.password ? 3 : 1);
    List list;
    EXPECT_EQ(kqStego_GetFileHeaderFromDIB(p.header, p.bits, passwordLength, c.password, &list.h),
              1);
    EXPECT_EQ(list.Items(), expected);
    if (c.password) {
      List wrong;
      // A wrong password must give an error of its own and leave the list empty, not filled with
      // wrongly deciphered items.
      EXPECT_EQ(kqStego_GetFileHeaderFromDIB(p.header, p.bits, 5, "wrong", &wrong.h), 0);
      EXPECT_EQ(DIB_GetLastError(), DIBERR_BADPASSWORD);
      EXPECT_EQ(wrong.h.count, 0);
    }
  }
}

TEST(StegoEmbed, APayloadOfTheReportedCapacityFits) {
  for (int m : {1, 2, 13, 87}) {
    SCOPED_TRACE(m);
    Picture p(m == 1 ? 48 : 96, m == 1 ? 40 : 80, 24, 9);
    int method = m;
    const int capacity = kqStego_GetMaxEmbedSize(p.header, p.bits, 0, &method);
    ASSERT_GT(capacity, 0);
    // Method 2 named explicitly is checked against 8/7 of its reported figure.
    const int fits = m == 2 ? capacity * 8 / 7 : capacity;
    // One repeated letter compresses to very little, so the refusal of a single byte more below
    // shows that the limit goes by the length passed in and not by the packed size.
    const std::string data(size_t(fits), 'q');
    {
      // Same size, depth and seed as p, so the capacity measured on p holds for this picture too,
      // and p itself stays unused for the embedding that must succeed.
      Picture over(p.header->biWidth, p.header->biHeight, 24, 9);
      const std::string more(size_t(fits) + 1, 'q');
      const std::string before = over.Pixels();
      EXPECT_EQ(kqStego_Embed(&over.header, &over.bits, more.data(), DWORD(more.size()), 0, 0,
                              nullptr, 2, &method, 0),
                STEGO_TOO_LARGE);
      EXPECT_EQ(over.Pixels(), before);  // a failed embedding leaves the picture alone
      EXPECT_EQ(over.header->biBitCount, 24);
    }
    EXPECT_EQ(kqStego_Embed(&p.header, &p.bits, data.data(), DWORD(data.size()), 0, 0, nullptr, 2,
                            &method, 1),
              1);
  }
  // For method 11 the capacity follows from the header alone: no pixels are passed, and the figure
  // must equal the one computed directly from 100 by 100.
  Picture none(100, 100, 24);
  int lsb = 11;
  EXPECT_EQ(kqStego_GetMaxEmbedSize(none.header, nullptr, 0, &lsb),
            int(kqImgGetHidingLengthD(0, 2, STEGO_TAG_V3, 1, 100, 100)));
  // With the automatic method the call also writes back which method it settled on.
  int automatic = STEGO_METHOD_AUTO;
  EXPECT_GT(kqStego_GetMaxEmbedSize(none.header, none.bits, 0, &automatic), 0);
  EXPECT_TRUE(automatic == 2 || automatic == 13);
}

TEST(StegoEmbed, StreamsOfOtherNamesAreNotOurs) {
  // Mode 0 hides the stream without a password, mode 1 with the two-byte password "pw".
  for (int mode : {0, 1}) {
    Picture p(96, 80, 24);
    StegoContext context{};
    ASSERT_EQ(DIB_InitializeStego(13, p.header, p.bits, &context), 1);
    // Writes one level below kqStego_Embed, where the caller names the tag. The context has to be
    // initialised for the same method first and released with DIB_ExitStego afterwards.
    ASSERT_EQ(DIB_Steganography(nullptr, 13, 0, 4, (const BYTE*)"data", WORD(mode), mode ? 2 : 0,
                                (const BYTE*)"pw", 0, "OTHER.TAG", &context, p.header, p.bits),
              1);
    DIB_ExitStego(13, &context);
    int flags = 0;
    EXPECT_EQ(kqStego_IsEmbeded(p.header, p.bits, &flags), 0);
    // Value 4 marks a stream under another name, on top of the values for a stream and a password:
    // 1 + 4 = 5, and 1 + 2 + 4 = 7. The probe still returns 0.
    EXPECT_EQ(flags, mode ? 7 : 5);
    // Starts as a non-null pointer to show that a failed extraction clears it.
    BYTE* payload = (BYTE*)1;
    EXPECT_EQ(kqStego_Extract(p.header, p.bits, 2, "pw", &payload), 0);
    EXPECT_EQ(payload, nullptr);
  }
}

TEST(StegoEmbed, TheOldestLayoutBecomesAnItemStream) {
  const std::vector<Item> items = {{0, STEGO_ITEM_FILE, "plain.bin", "", "stored bytes", ""},
                                   {6, STEGO_ITEM_TEXT, "memo.txt", "", std::string(500, 'm'), ""}};
  std::vector<std::optional<std::string>> answers;
  // A single request goes out, so there is a single answer to look at. Without Python there is no
  // old payload to test with, and the test is skipped.
  if (!stegotest::AskPython({"O" + stegotest::Lines(items)}, &answers))
    GTEST_SKIP() << "python3 not available";
  ASSERT_TRUE(answers[0]);
  const std::string oldest = *answers[0];

  // Hidden under the oldest tag, it comes out as a current stream of the same items.
  Picture p(120, 100, 24);
  StegoContext context{};
  ASSERT_EQ(DIB_InitializeStego(13, p.header, p.bits, &context), 1);
  ASSERT_EQ(DIB_Steganography(nullptr, 13, 0, DWORD(oldest.size()), (const BYTE*)oldest.data(), 0,
                              0, nullptr, 0, STEGO_TAG_V1, &context, p.header, p.bits),
            1);
  DIB_ExitStego(13, &context);
  List list;
  ASSERT_EQ(kqStego_GetFileHeaderFromDIB(p.header, p.bits, 0, nullptr, &list.h), 1);
  EXPECT_EQ(list.Items(), items);

  // Every field is checked against what holds it.
  auto convert = [](const std::string& bytes) {
    // Only the result code matters to the checks below, so the converted payload is freed at once.
    BYTE* payload = nullptr;
    const int result =
        StegoTest_ConvertOldest((const BYTE*)bytes.data(), DWORD(bytes.size()), &payload);
    kqFree(payload);
    return result;
  };
  // The untouched payload must convert, or the refusals below would prove nothing about the bytes
  // they change.
  EXPECT_GT(convert(oldest), 0);
  std::string headPastEnd = oldest;
  // The payload opens with the packed length of its table, low byte first, so this byte raises
  // that length to at least 240.
  headPastEnd[0] = char(0xF0);
  std::string storedCut = oldest.substr(0, oldest.size() - 1);
  std::string storedLonger = oldest + "!";  // bytes behind the last item are ignored
  EXPECT_EQ(convert(headPastEnd), 0);
  EXPECT_EQ(convert(storedCut), 0);
  EXPECT_GT(convert(storedLonger), 0);
  EXPECT_EQ(convert(""), 0);
  // A table length of 2 followed by just the two bytes of a zlib header: the length fits the
  // buffer, but there is nothing to unpack. The explicit size 6 keeps the NUL bytes in the string.
  EXPECT_EQ(convert(std::string("\x02\0\0\0\x78\x9C", 6)), 0);

  // Tables built here: {count, descriptors {name length, flags, data length, stored length},
  // names} and the stored bytes behind them.
  auto layout = [](WORD count, const std::vector<std::vector<DWORD>>& descriptors,
                   const std::string& names, const std::string& stored) {
    // The table head is 8 bytes with the item count in bytes 2 and 3, low byte first; the others
    // stay zero. Each descriptor adds four DWORDs, 16 bytes, so one item named "n" makes a table
    // of 8 + 16 + 1 = 25 bytes.
    std::string table(8, '\0');
    table[2] = char(count & 0xFF);
    table[3] = char(count >> 8);
    for (const auto& d : descriptors)
      for (DWORD v : d) table += std::string((const char*)&v, 4);
    table += names;
    // compress2 takes the buffer size in this variable and replaces it with the size written, so
    // the string has to be cut to it before its length goes in front.
    uLongf size = compressBound(uLong(table.size()));
    std::string packed(size, '\0');
    compress2((Bytef*)packed.data(), &size, (const Bytef*)table.data(), uLong(table.size()), 6);
    packed.resize(size);
    const DWORD h = DWORD(packed.size());
    return std::string((const char*)&h, 4) + packed + stored;
  };
  // 65536 zero bytes pack into a tiny block that unpacks to far more than a descriptor may admit
  // to.
  std::string zeros(1 << 16, '\0');
  uLongf size = compressBound(uLong(zeros.size()));
  std::string bomb(size, '\0');
  compress2((Bytef*)bomb.data(), &size, (const Bytef*)zeros.data(), uLong(zeros.size()), 9);
  bomb.resize(size);
  // With this flag the data length is the unpacked size and the stored length the packed one;
  // without it the two must be equal.
  const DWORD packedFlag = 1u << 24;
  // The well-formed base case; each refused layout below departs from it.
  EXPECT_GT(convert(layout(1, {{1, 0, 3, 3}}, "n", "abc")), 0);
  // Two descriptors would need 8 + 32 = 40 bytes, but the table has 25.
  EXPECT_EQ(convert(layout(2, {{1, 0, 3, 3}}, "n", "abc")), 0);  // table too short
  EXPECT_EQ(convert(layout(1, {{9, 0, 3, 3}}, "n", "abc")), 0);  // name past the table
  // The name is really there in full, so it is refused for its length alone: 70000 does not fit in
  // 16 bits.
  EXPECT_EQ(convert(layout(1, {{70000, 0, 3, 3}}, std::string(70000, 'n'), "abc")), 0);
  EXPECT_EQ(convert(layout(1, {{1, 0, 4, 3}}, "n", "abc")), 0);  // length differs
  // The block unpacks to 65536 bytes while the descriptor says 100, so it must be refused. The
  // next line gives the true size for the same block and is accepted.
  EXPECT_EQ(convert(layout(1, {{1, packedFlag, 100, DWORD(bomb.size())}}, "n", bomb)), 0);
  EXPECT_GT(convert(layout(1, {{1, packedFlag, 1 << 16, DWORD(bomb.size())}}, "n", bomb)), 0);
}

}  // namespace stego_embed_test
