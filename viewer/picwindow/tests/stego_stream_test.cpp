// The watermark item stream: its bytes checked against the Python reader and writer of
// tests/support/stego_formats.py (zlib as the oracle), the reader's edge cases and its
// unpack budget.
#include <gtest/gtest.h>
#include <zlib.h>

#include <string>
#include <vector>

#include "stego_support.h"
#include "stego_testing.h"

namespace stego_stream_test {  // one unity batch may hold several test files

using stegotest::Item;
using stegotest::List;

namespace {

// Reads a stream: the reader's result and the items.
int Read(const std::string& stream, std::vector<Item>* items) {
  List list;
  const int result = kqStego_GetFileHeader(stream.data(), DWORD(stream.size()), &list.h);
  *items = list.Items();
  return result;
}

std::string U32(DWORD v) { return std::string((const char*)&v, 4); }
// Eight bytes open each item: two zeros, the level, a zero, then n, the byte count of what
// follows, which is the packed length when the level is not 0.
std::string Head(int level, DWORD n) {
  return std::string("\0\0", 2) + char(level) + '\0' + U32(n);
}

// Takes 16 bytes plus the data and the name, so "ab" with "n" makes 19, the count the callers give
// Head. The name's length is one byte and a zero, which limits names here to 255 bytes; the six
// zero bytes at the end stand for an empty comment and no user data.
std::string Record(DWORD type, const std::string& data, const std::string& name) {
  return U32(type) + U32(DWORD(data.size())) + data + char(name.size()) + '\0' + name +
         std::string(2, '\0') + U32(0);
}

std::string Deflated(const std::string& bytes, int level = 6) {
  uLongf size = compressBound(uLong(bytes.size()));
  std::string out(size, '\0');
  // size goes in as the room compressBound allows for the worst case and comes back as the length
  // written, so the resize has to follow this call.
  compress2((Bytef*)out.data(), &size, (const Bytef*)bytes.data(), uLong(bytes.size()), level);
  out.resize(size);
  return out;
}

// Varied test items: Shift-JIS names with 0x5C trail bytes, comments, user data.
std::vector<Item> Sample(int level) {
  std::string text;
  for (int i = 0; i < 400; ++i) text += "line " + std::to_string(i) + " 表示\n";
  std::string binary;
  for (int i = 0; i < 3000; ++i) binary += char(i * 7919 >> 3);
  // The last item has all its strings empty and the PNG's user data is three zero bytes, so
  // lengths, not terminators, have to carry the values.
  return {{level, STEGO_ITEM_FILE, "\x95\x5C\x8E\xA6.bin", "コメント\\", binary, "user"},
          {level, STEGO_ITEM_TEXT, "memo.txt", "", text, ""},
          {level, STEGO_ITEM_SHORTCUT, "link.lnk", "", "C:\\Windows\\notepad.exe", ""},
          {level, IMGTYPE_PNG, "p.png", "", "\x89PNG", std::string(3, '\0')},
          {level, STEGO_ITEM_FILE, "", "", "", ""}};
}

}  // namespace

TEST(StegoStream, StreamsMatchTheIndependentReaderAndWriter) {
  std::vector<std::string> requests;
  std::vector<std::vector<Item>> lists;
  for (int level : {0, 1, 6, 9}) {
    lists.push_back(Sample(level));
    List list(lists.back());
    const std::string stream = stegotest::Stream(&list.h);
    EXPECT_EQ(kqStego_GetEmbedSize(&list.h), int(stream.size()));
    EXPECT_EQ(kqStego_GetEmbedSizeFromFileHeader(&list.h), int(stream.size()));
    // Two requests for each list keep the answers in step: list i finds its "P" answer at 2 * i
    // and its "W" answer at 2 * i + 1.
    requests.push_back("P" + stream);
    requests.push_back("W" + stegotest::Lines(lists.back()));
  }
  std::vector<std::optional<std::string>> answers;
  if (!stegotest::AskPython(requests, &answers)) GTEST_SKIP() << "python3 not available";
  for (size_t i = 0; i < lists.size(); ++i) {
    // Ours parsed by Python (every packed record inflates with zlib.decompress).
    ASSERT_TRUE(answers[2 * i]) << i;
    EXPECT_EQ(*answers[2 * i], stegotest::Lines(lists[i])) << i;
    // Python's read back by ours.
    ASSERT_TRUE(answers[2 * i + 1]) << i;
    std::vector<Item> items;
    EXPECT_EQ(Read(*answers[2 * i + 1], &items), 1);
    EXPECT_EQ(items, lists[i]);
  }
}

TEST(StegoStream, WritingEdgeCases) {
  List empty;
  INT count = -1;
  EXPECT_EQ(stegotest::Stream(&empty.h, 0, &count), std::string(8, '\0'));
  std::vector<Item> items;
  EXPECT_EQ(Read(std::string(8, '\0'), &items), 1);
  EXPECT_TRUE(items.empty());

  List one({{0, STEGO_ITEM_FILE, "", "", "abcd", ""}});
  EXPECT_EQ(stegotest::Stream(&one.h),
            Head(0, 20) + U32(0) + U32(4) + "abcd" + std::string(8, '\0'));
  EXPECT_EQ(one.h.items[0].serialisedSize, 16u + 4);

  List two({{0, STEGO_ITEM_FILE, "a", "", "1234", ""}, {0, STEGO_ITEM_FILE, "b", "", "5678", ""}});
  const std::string whole = stegotest::Stream(&two.h);
  // Each record is 16 + 1 + 4 = 21 bytes, 29 with its head, and the whole stream 58. A limit of 57
  // leaves the first item and 28 leaves none: the writer drops a whole item rather than cut it.
  const DWORD first = 8 + two.h.items[0].serialisedSize;
  EXPECT_EQ(stegotest::Stream(&two.h, DWORD(whole.size()) - 1, &count), whole.substr(0, first));
  EXPECT_EQ(count, 1);
  EXPECT_EQ(stegotest::Stream(&two.h, first - 1, &count), "");
  EXPECT_EQ(count, 0);
  BYTE* none = nullptr;
  EXPECT_EQ(kqStego_AddEmbedData(&two.h, 7, 0, &none, nullptr), 0u);

  // Appending behind an existing stream reads back as the items of both.
  BYTE* stream = nullptr;
  const DWORD n = kqStego_AddEmbedData(&one.h, 0, 0, &stream, nullptr);
  // The third argument is the offset to write at, here behind the 28 bytes already there, so the
  // total is 28 + 58 = 86. The buffer is passed by address and freed once, through the pointer
  // this call leaves; count covers this call's two items, not all three.
  const DWORD total = kqStego_AddEmbedData(&two.h, 0, n, &stream, &count);
  EXPECT_EQ(count, 2);
  ASSERT_EQ(total, n + whole.size());
  EXPECT_EQ(Read(std::string((const char*)stream, total), &items), 1);
  EXPECT_EQ(items.size(), 3u);
  kqFree(stream);
}

TEST(StegoStream, ReadingKeepsTheItemsBeforeDamageAndSaysSo) {
  const std::string good = Head(0, 19) + Record(0, "ab", "n");
  const std::string packed = Deflated(Record(0, "xyz", "p"));
  // Result 1 is a stream read to its end, 2 one whose later record is bad while the items before
  // it are kept, and 0 comes with an empty list. Damaged zlib, or five leftover bytes that cannot
  // form a head, give 0 even behind a sound item.
  const struct {
    const char* what;
    std::string stream;
    int result;
    size_t items;
  } cases[] = {
      {"0 bytes", "", 0, 0},
      {"7 bytes", std::string(7, '\0'), 0, 0},
      {"a stray final byte", std::string(9, '\0'), 0, 0},
      {"a head cut after an item", good + std::string(5, '\0'), 0, 0},
      {"whole", good + Head(6, DWORD(packed.size())) + packed, 1, 2},
      {"N passes the end", good + Head(0, 100) + "short", 2, 1},
      {"trailing bytes in a record", good + Head(0, 20) + Record(0, "ab", "n") + "!", 2, 1},
      {"a field passes the record", good + Head(0, 8) + U32(0) + U32(5), 2, 1},
      {"damaged zlib", good + Head(6, 4) + "\x78\x9C\xFF\xFF", 0, 0},
      {"empty items are skipped", Head(0, 0) + good + Head(0, 0), 1, 1},
  };
  for (const auto& c : cases) {
    std::vector<Item> items;
    EXPECT_EQ(Read(c.stream, &items), c.result) << c.what;
    EXPECT_EQ(items.size(), c.items) << c.what;
  }
  EXPECT_EQ(kqStego_GetFileHeader(good.data(), DWORD(good.size()), nullptr), 0);
}

TEST(StegoStream, InflationStopsAtTheBudget) {
  // 8 MiB of zeros packs into a few KiB; with the budget lowered to 1 MiB the record is
  // dropped and the reading reports a partial result.
  std::string zeros = Record(0, std::string(8 << 20, '\0'), "z");
  const std::string packed = Deflated(zeros, 9);
  const std::string small = Deflated(Record(0, "ok", "s"));
  const std::string stream =
      Head(6, DWORD(small.size())) + small + Head(9, DWORD(packed.size())) + packed;
  // The large record inflates to 8,388,608 + 17 bytes against a budget of 1,048,576. The small one
  // stands first so that there is an item to keep.
  StegoTest_SetUnpackBudget(1 << 20);
  std::vector<Item> items;
  EXPECT_EQ(Read(stream, &items), 2);
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].data, "ok");
  // 0 lifts the lowered budget. The same stream then reads whole, which shows that the budget
  // alone dropped the second item.
  StegoTest_SetUnpackBudget(0);
  EXPECT_EQ(Read(stream, &items), 1);
  EXPECT_EQ(items.size(), 2u);
}

}  // namespace stego_stream_test
