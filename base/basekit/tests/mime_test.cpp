// MIME bodies in blocks, header words and mail addresses. Header words are checked with
// Python's email.header where python3 is installed.
#include "basekit.h"

#include <uikit.h>

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "python_oracle.h"
#include "test_support.h"

namespace mime_test {  // one unity batch may hold several test files

using basekit_test::Take;

namespace {

// Holds the input text together with the read position, so one callback can serve both the encoder
// and the decoder. Only the address goes into the parameter block, so the Source must outlive the
// calls that pull from it.
struct Source {
  std::string data;
  size_t pos = 0;
};

// Hands over one byte per call and returns 1. At the end it returns 0 and leaves *byte alone. The
// length decides the end, not a zero byte, so binary data with zeros passes through whole.
int ReadSource(void* context, BYTE* byte) {
  auto* s = static_cast<Source*>(context);
  if (s->pos >= s->data.size()) return 0;
  *byte = static_cast<BYTE>(s->data[s->pos++]);
  return 1;
}

// A result of 1 means that another call should follow; any other value ends the run. For the
// encoders 0 is ambiguous: it reports failure, but empty input to the non-base64 encoders ends
// with it too.
struct Block {
  int result;
  std::string bytes;
};

// Pulls blocks until the result is no longer 1 and keeps the closing block as well, so tests can
// look at back().result. The guard stops an encoder that never finishes from hanging the test.
std::vector<Block> EncodeAll(const char* name, int continuous, int blockSize,
                             const std::string& in) {
  Source src{in};
  std::vector<BYTE> buf(static_cast<size_t>(blockSize));
  EncodeParam p;
  EXPECT_EQ(kqCreateEncodeParam(name, continuous, blockSize, buf.data(), ReadSource, &src, &p), 1);
  std::vector<Block> blocks;
  for (int guard = 0; guard < 100000; ++guard) {
    // Starting at -1 means a call that leaves the length unset makes the string construction
    // throw, where 0 would pass for an empty block.
    int len = -1;
    BYTE* out = nullptr;
    int r = kqGetEncodeBuff(&p, &len, &out);
    EXPECT_EQ(out, buf.data());
    blocks.push_back({r, std::string(reinterpret_cast<char*>(out), static_cast<size_t>(len))});
    if (r != 1) break;
  }
  return blocks;
}

// The result codes are lost here, so a test that cares about failure must look at the blocks
// themselves.
std::string Joined(const std::vector<Block>& blocks) {
  std::string s;
  for (const Block& b : blocks) s += b.bytes;
  return s;
}

// Returns the final result with all decoded bytes: 2 for a complete decode, 0 for refused input,
// and -1 if the guard ran out first.
std::pair<int, std::string> DecodeAll(const char* name, int blockSize, const std::string& in) {
  Source src{in};
  std::vector<BYTE> buf(static_cast<size_t>(blockSize));
  DecodeParam p;
  EXPECT_EQ(kqCreateDecodeParam(name, blockSize, buf.data(), ReadSource, &src, &p), 1);
  std::string out;
  for (int guard = 0; guard < 100000; ++guard) {
    int len = 0;
    BYTE* block = nullptr;
    int r = kqGetDecodeBuff(&p, &len, &block);
    // Appending comes before the result is tested, so bytes delivered together with the closing
    // result are kept.
    out.append(reinterpret_cast<char*>(block), static_cast<size_t>(len));
    if (r != 1) return {r, out};
  }
  return {-1, out};
}

TEST(MimeBody, EmptyInputs) {
  for (const char* name : {"Shift-JIS", "quoted-printable", "iso-2022-jp", "EUC"}) {
    auto blocks = EncodeAll(name, 0, 76, "");
    ASSERT_EQ(blocks.size(), 1u);
    EXPECT_EQ(blocks[0].result, 0) << name;
    EXPECT_EQ(blocks[0].bytes, "");
  }
  auto b64 = EncodeAll("BASE64", 0, 76, "");
  EXPECT_EQ(b64[0].result, 2);
  EXPECT_EQ(DecodeAll("base64", 76, "").first, 2);
}

TEST(MimeBody, Base64Lines) {
  // 54 bytes make 18 groups of four, which is 72 characters, and the line break brings the block
  // to 74. A nineteenth group would need 78, more than the 76 allowed.
  auto blocks = EncodeAll("base64", 0, 76, std::string(54, 'a'));
  ASSERT_EQ(blocks.size(), 2u);
  EXPECT_EQ(blocks[0].result, 1);
  EXPECT_EQ(blocks[0].bytes.size(), 74u);
  EXPECT_EQ(blocks[0].bytes.substr(72), "\r\n");
  EXPECT_EQ(blocks[1].result, 2);
  // One byte more than a full line leaves a single 'a' for the second block, padded to YQ==. The
  // end is again reported by a separate call.
  blocks = EncodeAll("base64", 0, 76, std::string(55, 'a'));
  ASSERT_EQ(blocks.size(), 3u);
  EXPECT_EQ(blocks[1].bytes, "YQ==\r\n");
  EXPECT_EQ(blocks[2].result, 2);
  std::string data;
  // The cast keeps the low eight bits, and since 7 is odd the 1000 steps reach all 256 byte
  // values, zeros included. The decoded length n is therefore needed for the comparison.
  for (int i = 0; i < 1000; ++i) data += static_cast<char>(i * 7);
  std::string enc = Joined(EncodeAll("base64", 0, 76, data));
  int n = 0;
  char* dec = kqDecode_BASE64(nullptr, nullptr, enc.c_str(), -1, &n);
  ASSERT_NE(dec, nullptr);
  EXPECT_EQ(std::string(dec, static_cast<size_t>(n)), data);
  kqFree(dec);
  // Ten is not a multiple of the three bytes a group decodes to, so groups and output blocks do
  // not line up.
  EXPECT_EQ(DecodeAll("base64", 10, enc), std::make_pair(2, data));
  // A character outside the alphabet fails even after a complete group, and so does input that
  // stops after three characters of a group.
  EXPECT_EQ(DecodeAll("base64", 64, "QUJD*").first, 0);
  EXPECT_EQ(DecodeAll("base64", 64, "QUJ").first, 0);
}

// The line mixes the cases that need care: an '=' that must be escaped, a blank inside the line,
// and a blank at index 300 right before the line break.
TEST(MimeBody, QuotedPrintableBlocks) {
  std::string line(300, 'x');
  line[100] = '=';
  line[150] = ' ';
  line += " \r\nnext_line\r\n";
  auto blocks = EncodeAll("quoted-printable", 0, 76, line);
  std::string joined;
  for (size_t i = 0; i < blocks.size(); ++i) {
    EXPECT_LE(blocks[i].bytes.size(), 76u);
    joined += blocks[i].bytes;
  }
  EXPECT_EQ(blocks.back().result, 0);
  EXPECT_NE(joined.find("=20\r\n"), std::string::npos);  // the blank before the break
  // Every block of the long line but its last ends in a soft line break.
  EXPECT_EQ(blocks[0].bytes.substr(blocks[0].bytes.size() - 3), "=\r\n");
  EXPECT_EQ(DecodeAll("quoted-printable", 16, joined), std::make_pair(2, line));
  // "_" stays in bodies; "=" LF is a soft line break that loses nothing after it.
  EXPECT_EQ(DecodeAll("quoted-printable", 16, "a_b=\nx=\r\ny=\rz=41"),
            std::make_pair(2, std::string("a_bxyzA")));
}

TEST(MimeBody, JisLinesAreSelfContained) {
  std::string kanji;
  // In blocks of 30 the two escapes take 6 bytes and leave room for 12 two-byte characters, so 40
  // characters need at least four blocks.
  for (int i = 0; i < 40; ++i) kanji += "漢";
  auto blocks = EncodeAll("iso-2022-jp", 0, 30, kanji);
  ASSERT_GT(blocks.size(), 2u);
  // The last block is left out because it may be short or empty, and substr would throw on a block
  // of fewer than three bytes.
  for (size_t i = 0; i + 1 < blocks.size(); ++i) {
    const std::string& b = blocks[i].bytes;
    EXPECT_EQ(b.substr(0, 3), "\x1B$B") << i;
    EXPECT_EQ(b.substr(b.size() - 3), "\x1B(B") << i;
    EXPECT_LE(b.size(), 30u);
  }
  std::string joined = Joined(blocks);
  EXPECT_EQ(DecodeAll("JIS", 7, joined), std::make_pair(2, kanji));
  // Continuous mode closes only after the last character.
  std::string cont = Joined(EncodeAll("iso-2022-jp", 1, 30, "a漢ｶb"));
  // The kanji shifts straight to half-width kana, with no return to ASCII in between. ESC ( B
  // appears once, before the final b.
  EXPECT_EQ(cont, "a\x1B$B\x34\x41\x1B(I\x36\x1B(Bb");
  // A closing escape that does not fit the last block comes in one more block.
  auto tight = EncodeAll("iso-2022-jp", 1, 6, "漢");
  ASSERT_EQ(tight.size(), 2u);
  EXPECT_EQ(tight[0].result, 1);
  EXPECT_EQ(tight[0].bytes, "\x1B$B\x34\x41");
  EXPECT_EQ(tight[1].result, 2);
  EXPECT_EQ(tight[1].bytes, "\x1B(B");
  // ESC $ @ selects the older kanji set and is read like ESC $ B. An unknown set such as ESC $ Z
  // makes the decoder fail.
  EXPECT_EQ(DecodeAll("JIS", 7, "\x1B$@\x34\x41\x1B(B").second, "漢");
  EXPECT_EQ(DecodeAll("JIS", 7, "\x1B$Z").first, 0);
}

TEST(MimeBody, ShiftJisAndEuc) {
  // In Shift-JIS both 表 and ソ have the backslash value 0x5C as their second byte, so code that
  // treats bytes one by one would damage them. The odd block sizes below keep two-byte characters
  // from lining up with block ends.
  std::string text = "表ソ abc ｶﾅ";
  std::string euc = Joined(EncodeAll("euc-jp", 0, 5, text));
  EXPECT_EQ(Take(kqDecode_EUC(euc.data(), static_cast<int>(euc.size()))), text);
  EXPECT_EQ(DecodeAll("EUC", 3, euc), std::make_pair(2, text));
  EXPECT_EQ(Joined(EncodeAll("SJIS", 0, 3, text)), text);
  EXPECT_EQ(EncodeAll("SJIS", 0, 3, "a\x88").back().result, 0);  // trail byte missing
  EXPECT_EQ(DecodeAll("MS932", 3, text), std::make_pair(2, text));
}

TEST(MimeBody, BlocksTooSmallForOneUnit) {
  // With line breaks on, the smallest base64 line is four characters plus CR LF, six bytes, so
  // five cannot hold it. The other cases offer one byte for a two-byte character.
  EXPECT_EQ(EncodeAll("base64", 0, 5, "abc").back().result, 0);
  EXPECT_EQ(EncodeAll("SJIS", 0, 1, "表").back().result, 0);
  EXPECT_EQ(DecodeAll("SJIS", 1, "表").first, 0);
  EXPECT_EQ(DecodeAll("EUC", 1, "\xA4\xA2").first, 0);
}

TEST(MimeBody, MemoryFileCallback) {
  std::string data = "abc";
  BYTE* p = reinterpret_cast<BYTE*>(data.data());
  MemFile* f = kqAllocFileMem(MEMFILE_BUFFER, &p, 3);
  BYTE buf[16];
  EncodeParam e;
  // Continuous mode adds no line break, so the three bytes come out as exactly four characters,
  // and the end is reported by the next call.
  ASSERT_EQ(kqCreateEncodeParam("base64", 1, 16, buf, kqReadFileMemCallBack, f, &e), 1);
  int len = 0;
  BYTE* out = nullptr;
  EXPECT_EQ(kqGetEncodeBuff(&e, &len, &out), 1);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(out), static_cast<size_t>(len)), "YWJj");
  EXPECT_EQ(kqGetEncodeBuff(&e, &len, &out), 2);
  kqFreeFileMem(f);
  EXPECT_EQ(kqCreateEncodeParam(nullptr, 1, 16, buf, kqReadFileMemCallBack, f, &e), 0);
  EXPECT_EQ(kqGetEncodeBuff(nullptr, &len, &out), 0);
}

// ---- header words ------------------------------------------------------------------------

// Python's reading of header texts (email.header), as UTF-8.
const char kPythonDecodeHeader[] =
    "from email.header import decode_header,make_header\n"
    "def answer(data):\n"
    "  parts=decode_header(data.decode('ascii'))\n"
    "  assert all(c for _,c in parts), parts\n"
    "  return str(make_header(parts)).encode('utf-8')\n";

// Each conversion runs twice, first with no buffer to learn the size and then to fill it. Explicit
// lengths keep a terminator out of the count. The test's literals are Shift-JIS while Python
// answers in UTF-8, hence the detour through UTF-16.
std::string SjisToUtf8(const std::string& s) {
  int wn = MultiByteToWideChar(932, 0, s.data(), static_cast<int>(s.size()), nullptr, 0);
  std::u16string w(static_cast<size_t>(wn), u'\0');
  MultiByteToWideChar(932, 0, s.data(), static_cast<int>(s.size()), w.data(), wn);
  int un = WideCharToMultiByte(CP_UTF8, 0, w.data(), wn, nullptr, 0, nullptr, nullptr);
  std::string u(static_cast<size_t>(un), '\0');
  WideCharToMultiByte(CP_UTF8, 0, w.data(), wn, u.data(), un, nullptr, nullptr);
  return u;
}

TEST(Header, PlainAndOneWord) {
  // With no transfer named, plain ASCII stays as it is. Naming base64 forces an encoded word even
  // for ASCII, and a transfer that header words do not have, such as 7bit, gives nullptr.
  EXPECT_EQ(Take(kqEncode_HeaderText("Hello world", -1, 0, "iso-2022-jp", nullptr)), "Hello world");
  std::string w = Take(kqEncode_HeaderText("Hello", -1, 0, "iso-2022-jp", "base64"));
  EXPECT_EQ(w, "=?ISO-2022-JP?B?SGVsbG8=?=");
  EXPECT_EQ(Take(kqDecode_HeaderText(w.c_str(), -1)), "Hello");
  EXPECT_EQ(kqEncode_HeaderText("a", -1, 0, "iso-2022-jp", "7bit"), nullptr);
  EXPECT_EQ(kqEncode_HeaderText(nullptr, -1, 0, "iso-2022-jp", nullptr), nullptr);
}

// A line break inside the text would end the field and start another one, so the whole text is
// refused, for CR LF and for a lone LF, with or without a named transfer.
TEST(Header, CarriageReturnsAndLineFeedsAreRefused) {
  EXPECT_EQ(kqEncode_HeaderText("x\r\nBcc: evil@example.com", -1, 0, "iso-2022-jp", nullptr),
            nullptr);
  EXPECT_EQ(kqEncode_HeaderText("x\nBcc: y", -1, 0, "MS932", "base64"), nullptr);
}

TEST(Header, LongJapaneseSubjectFolds) {
  // The subject contains '_', '?', '=' and blanks, which have a meaning of their own inside
  // encoded words, and ends in two characters whose second byte is 0x5C.
  std::string subject =
      "日本語の件名がとても長い場合には複数の符号化語に分割されて折り返されます。"
      "テスト_テスト? = ソ表";
  std::vector<std::string> headers, labels;  // checked by Python at the end, in one run
  for (const char* cs : {"iso-2022-jp", "EUC", "Shift-JIS", "MS932", "JIS", "euc-jp"}) {
    for (const char* transfer : {"base64", "quoted-printable"}) {
      std::string h = Take(kqEncode_HeaderText(subject.c_str(), -1, 0, cs, transfer));
      ASSERT_NE(h, "<null>") << cs << " " << transfer;
      size_t start = 0;
      int lines = 0;
      // Walks the folded header line by line. The size leaves out the CR LF, and each line after
      // the first must start with a tab, which marks it as a continuation.
      for (;;) {
        size_t end = h.find("\r\n", start);
        std::string line =
            h.substr(start, end == std::string::npos ? std::string::npos : end - start);
        EXPECT_LE(line.size(), 76u) << cs << " " << transfer;
        if (lines > 0) {
          EXPECT_EQ(line[0], '\t');
        }
        ++lines;
        if (end == std::string::npos) break;
        start = end + 2;
      }
      EXPECT_GT(lines, 1);
      EXPECT_EQ(Take(kqDecode_HeaderText(h.c_str(), -1)), subject) << cs << " " << transfer;
      if (std::string(cs) == "iso-2022-jp" && std::string(transfer) == "base64") {
        // Each JIS word starts with ESC $ B when it continues kanji and ends with ESC ( B.
        std::string first = h.substr(0, h.find("\r\n"));
        // The payload starts after "?B?" and stops before the closing "?=", which is why two more
        // characters come off the length.
        size_t q = first.find("?B?") + 3;
        int n = 0;
        char* bytes = kqDecode_BASE64(nullptr, nullptr,
                                      first.substr(q, first.size() - q - 2).c_str(), -1, &n);
        std::string b(bytes, static_cast<size_t>(n));
        kqFree(bytes);
        EXPECT_EQ(b.substr(0, 3), "\x1B$B");
        EXPECT_EQ(b.substr(b.size() - 3), "\x1B(B");
      }
      headers.push_back(h);
      labels.push_back(std::string(cs) + " " + transfer);
    }
  }
  std::vector<std::optional<std::string>> py;
  // This runs last so that the checks above still count where Python is missing.
  if (!suitetest::PythonTable(kPythonDecodeHeader, headers, &py))
    GTEST_SKIP() << "python3 not available";
  for (size_t i = 0; i < headers.size(); ++i) {
    // An empty entry also covers the script's own assert, which fails if any part lies outside an
    // encoded word, for example a fold that was not dropped.
    if (!py[i]) {
      ADD_FAILURE() << "Python refused " << headers[i];
      continue;
    }
    EXPECT_EQ(*py[i], SjisToUtf8(subject)) << labels[i];
  }
}

TEST(Header, DecodingKeepsBlanksOutsideWords) {
  // Blanks and folds between two neighbouring encoded words belong to the folding and vanish. A
  // blank between plain text and a word, as after "Re:", is kept.
  EXPECT_EQ(Take(kqDecode_HeaderText(
                "=?ISO-2022-JP?B?GyRCJCIbKEI=?=\r\n =?ISO-2022-JP?B?GyRCJCQbKEI=?=", -1)),
            "あい");
  EXPECT_EQ(Take(kqDecode_HeaderText("Re: =?Shift_JIS?B?lVw=?=", -1)), "Re: 表");
  EXPECT_EQ(Take(kqDecode_HeaderText("plain\r\n words", -1)), "plain words");
  EXPECT_EQ(Take(kqDecode_HeaderText("=?euc-jp?B?pKI=?=", -1)), "あ");
  EXPECT_EQ(Take(kqDecode_HeaderText("=?utf-8?q?=E3=81=82_x?=", -1)), "あ x");
  // A word in a character set the decoder does not handle is passed on unchanged, not dropped or
  // half decoded.
  EXPECT_EQ(Take(kqDecode_HeaderText("=?koi8-r?B?wdc=?=", -1)), "=?koi8-r?B?wdc=?=");
  EXPECT_EQ(Take(kqDecode_HeaderText("=?iso-2022-jp?B?GyRAJCIbKEI=?=", -1)), "あ");  // ESC $ @
  EXPECT_EQ(Take(kqDecode_HeaderText("a_b", -1)), "a_b");
}

// The encoder reports the transfer it used through the last argument, and the decoder needs that
// value to undo the text. This matters most when the caller passes nullptr and leaves the choice
// to the encoder.
TEST(Text, WholeTexts) {
  LPCSTR used = nullptr;
  EXPECT_EQ(Take(kqEncode_Text("plain text\r\n", -1, 0, "iso-2022-jp", nullptr, &used)),
            "plain text\r\n");
  EXPECT_STREQ(used, "7bit");
  std::string body = "本文です。\r\nsecond_line\r\n";
  for (const char* cs : {"iso-2022-jp", "EUC", "MS932"}) {
    static const char* const kTransfers[] = {"base64", "quoted-printable", nullptr};
    for (const char* t : kTransfers) {
      std::string enc = Take(kqEncode_Text(body.c_str(), -1, 0, cs, t, &used));
      ASSERT_NE(enc, "<null>");
      EXPECT_EQ(Take(kqDecode_Text(enc.c_str(), -1, cs, used)), body) << cs << " " << used;
    }
  }
  EXPECT_EQ(kqEncode_Text("x", -1, 0, "MS932", "uuencode", &used), nullptr);
  // With no transfer named and no place to report the chosen one, the call is refused.
  EXPECT_EQ(kqEncode_Text("x", -1, 0, "MS932", nullptr, nullptr), nullptr);
}

TEST(Addresses, EncodeAndDecode) {
  MailAddressList list{};
  // Both commas and semicolons separate addresses, and blanks around them are trimmed. Encoding
  // writes commas only, one address per line, with a tab before each one after the first.
  ASSERT_EQ(kqDecode_MailAddress(" a@example.com , b@example.com;  c@example.com ", -1, &list), 1);
  ASSERT_EQ(list.count, 3);
  EXPECT_STREQ(list.addresses[0], "a@example.com");
  EXPECT_STREQ(list.addresses[1], "b@example.com");
  EXPECT_STREQ(list.addresses[2], "c@example.com");
  std::string enc = Take(kqEncode_MailAddress(&list, "iso-2022-jp", nullptr));
  EXPECT_EQ(enc, "a@example.com,\r\n\tb@example.com,\r\n\tc@example.com\r\n");
  kqFree_MailAddress(&list);
  EXPECT_EQ(list.count, 0);
  char name[] = "山田 <yamada@example.jp>";
  char bad[] = "x\r\nBcc: z@example.com";
  char* two[] = {name, bad};
  // This list borrows the local arrays, so it must not go to kqFree_MailAddress, unlike the lists
  // filled by kqDecode_MailAddress.
  MailAddressList l2{2, two};
  EXPECT_EQ(kqEncode_MailAddress(&l2, "iso-2022-jp", nullptr), nullptr);  // nobody dropped
  // Shortening the count hides the refused entry, so the same list now encodes.
  l2.count = 1;
  std::string one = Take(kqEncode_MailAddress(&l2, "iso-2022-jp", nullptr));
  EXPECT_EQ(one.substr(0, 16), "=?ISO-2022-JP?B?");
  MailAddressList back{};
  ASSERT_EQ(kqDecode_MailAddress(one.c_str(), -1, &back), 1);
  ASSERT_EQ(back.count, 1);
  EXPECT_STREQ(back.addresses[0], name);
  kqFree_MailAddress(&back);
  // A null text of length 0 counts as an empty list and succeeds, while a null text with a length
  // is an error.
  EXPECT_EQ(kqDecode_MailAddress(nullptr, 0, &back), 1);
  EXPECT_EQ(kqDecode_MailAddress(nullptr, 5, &back), 0);
}

TEST(Header, RowEncoder) {
  std::string jis = Take(kqEncode_JIS("漢字漢字漢字", -1, nullptr));
  LPCSTR src = jis.c_str();
  // A length of -1 means up to the terminator. The calls move src, left and mode forward, so the
  // same three variables must be passed for each row.
  int left = -1, mode = 0;
  std::vector<char> row(30 + 3);
  int rows = 0;
  std::string all;
  // The wrapper takes 18 characters of each row, leaving 12 for base64, or nine bytes. The six
  // kanji alone need twelve, so one row cannot hold them.
  while (kqEncodeRow_HeaderText("base64", "iso-2022-jp", &src, &left, 30, row.data(), &mode)) {
    std::string r = row.data();
    EXPECT_LE(r.size(), 32u);
    all += r;
    ++rows;
  }
  EXPECT_GT(rows, 1);
  // The loop also stops when a row fails, so a zero remainder is what proves that the whole text
  // was used up.
  EXPECT_EQ(left, 0);
  EXPECT_EQ(kqEncodeRow_HeaderText("base64", "koi8-r", &src, &left, 30, row.data(), &mode), 0);
  EXPECT_EQ(kqEncodeRow_HeaderText("base64", "JIS", &src, &left, 10, row.data(), &mode), 0);
}

}  // namespace

}  // namespace mime_test
