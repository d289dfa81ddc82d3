// Shift-JIS text helpers, number formatting and parsing, text splitting.
#include "basekit.h"

#include <uikit.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace text_test {  // one unity batch may hold several test files

namespace {

// A piece has no terminator of its own; it points into the text that was split. The length must be
// used, and that text must still exist when the piece is read.
std::string Piece(const TextList& l, int i) {
  return std::string(l.pieces[i]->text, static_cast<size_t>(l.pieces[i]->length));
}

// Copies the pieces into strings, so that a whole result can be compared at once with the expected
// list.
std::vector<std::string> Pieces(const TextList& l) {
  std::vector<std::string> v;
  for (int i = 0; i < l.count; ++i) v.push_back(Piece(l, i));
  return v;
}

TEST(Dbcs, CheckDbcs) {
  const char t[] = "\x82\xA0\x41";
  // 0x82 0xA0 is one double-byte character and 0x41 a single byte. The results are 1 for a lead
  // byte, 2 for a trail byte, 0 for a single byte and -1 for a negative index.
  EXPECT_EQ(kqCheckDBCS(t, 0), 1);
  EXPECT_EQ(kqCheckDBCS(t, 1), 2);
  EXPECT_EQ(kqCheckDBCS(t, 2), 0);
  EXPECT_EQ(kqCheckDBCS(t, -1), -1);
  // A lone lead byte before the terminator is a single byte; nothing past it is read.
  const char lone[] = "a\x82";
  EXPECT_EQ(kqCheckDBCS(lone, 1), 0);
  EXPECT_EQ(kqCheckDBCS(lone, 2), 0);
}

TEST(Dbcs, HalfToFullWidth) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {"ABC", "\x82\x60\x82\x61\x82\x62"},
      {"\xB6\xDE", "ガ"},
      {"\xB3\xDE", "ヴ"},
      {"\xCA\xDF\xCE\xDE", "パボ"},
      {"\xB1\xDE", "ア"},  // a mark after a kana that takes none vanishes
      {" ", "\x81\x40"},
      {"\t", "\x81\x40"},
      {"a\r\nz", "ａ\r\nｚ"},
      {"09az", "０９ａｚ"},
      {"\xDE", "\x81\x4A"},  // the mark as the first byte is a symbol
      {"\\@~", "\x81\x8F\x81\x97\x81\x50"},
      {"\xA6\xA7\xAF\xDD\xB0", "ヲァッンー"},
      {"表x", "表ｘ"},
      {"\x95", "\x81\x40"},  // a lone lead byte at the end of the count
  };
  for (const Case& c : cases) {
    // Each input byte gives at most two output bytes, plus the terminator. The Z filling means
    // that the zero found after the text must have been written by the call.
    std::vector<char> out(c.in.size() * 2 + 1, 'Z');
    int n = kqSBCStoDBCS(c.in.data(), static_cast<int>(c.in.size()), out.data());
    EXPECT_EQ(std::string(out.data(), static_cast<size_t>(n)), c.out) << c.in;
    EXPECT_EQ(out[static_cast<size_t>(n)], '\0');
  }
  // Every half-width katakana becomes its compatibility (NFKC) full-width form, as Python's
  // unicodedata gives it.
  static const unsigned kFull[] = {0x30F2, 0x30A1, 0x30A3, 0x30A5, 0x30A7, 0x30A9, 0x30E3, 0x30E5,
                                   0x30E7, 0x30C3, 0x30FC, 0x30A2, 0x30A4, 0x30A6, 0x30A8, 0x30AA,
                                   0x30AB, 0x30AD, 0x30AF, 0x30B1, 0x30B3, 0x30B5, 0x30B7, 0x30B9,
                                   0x30BB, 0x30BD, 0x30BF, 0x30C1, 0x30C4, 0x30C6, 0x30C8, 0x30CA,
                                   0x30CB, 0x30CC, 0x30CD, 0x30CE, 0x30CF, 0x30D2, 0x30D5, 0x30D8,
                                   0x30DB, 0x30DE, 0x30DF, 0x30E0, 0x30E1, 0x30E2, 0x30E4, 0x30E6,
                                   0x30E8, 0x30E9, 0x30EA, 0x30EB, 0x30EC, 0x30ED, 0x30EF, 0x30F3};
  // The range holds 56 codes, and kFull lists their expected characters in the same order, so b -
  // 0xA6 is the index. 0xB0, the prolonged sound mark, is covered here too although it is
  // converted as a symbol.
  for (int b = 0xA6; b <= 0xDD; ++b) {
    char in[2] = {static_cast<char>(b), 0}, out[3];
    ASSERT_EQ(kqSBCStoDBCS(in, 1, out), 2);
    WCHAR full[2] = {};
    MultiByteToWideChar(932, 0, out, 2, full, 2);
    EXPECT_EQ(static_cast<unsigned>(full[0]), kFull[b - 0xA6]) << b;
  }
}

TEST(Numbers, LongToChar) {
  char out[64];
  int v7 = 7, big = 12345, neg = -12;
  kqLongToChar(1, &v7, 2, 2, out);
  EXPECT_STREQ(out, "07");
  // In modes 1 and 2 a number wider than its field loses its leading digits: 12345 in three places
  // becomes 345.
  kqLongToChar(1, &big, 1, 3, out);
  EXPECT_STREQ(out, "345");
  kqLongToChar(1, &big, 3, 0, out);
  EXPECT_STREQ(out, "12345");
  // The zeros go in front of the finished text, sign included, so -12 in five places reads 00-12.
  kqLongToChar(1, &neg, 2, 5, out);
  EXPECT_STREQ(out, "00-12");
  int two[] = {1, 22};
  // Fields follow each other without a separator; only the width keeps the numbers apart. In mode
  // 3, tested next, the width is the count of blanks put before each full number.
  kqLongToChar(2, two, 1, 3, out);
  EXPECT_STREQ(out, "  1 22");
  kqLongToChar(2, two, 3, 1, out);
  EXPECT_STREQ(out, " 1 22");
  // An unknown mode places nothing, which leaves an empty string.
  kqLongToChar(1, &v7, 9, 4, out);
  EXPECT_STREQ(out, "");
}

TEST(Numbers, DoubleToChar) {
  // A negative decimals value gives the largest number of places and drops trailing zeros. Modes 1
  // and 2 put blanks where the zeros were: 12.5 with -2 and width 6 turns from "12.50" into "12.5
  // " and is then set to the right as " 12.5 ". The last member is the value expected in the
  // caller's variable after the call.
  struct Case {
    double v;
    int mode, width, decimals;
    const char* text;
    double after;
  } cases[] = {
      {1.5, 3, 0, -2, "1.5", 1.5},
      {2.0, 3, 0, -2, "2", 2.0},
      {0.004, 3, 0, -2, "0", 0.0},
      {-0.004, 3, 0, 2, "0.00", 0.0},
      {-0.05, 3, 0, 2, "-0.05", -0.05},
      {12.5, 3, 0, 2, "12.50", 12.5},
      {12.5, 1, 6, -2, " 12.5 ", 12.5},
      {12.5, 2, 7, -2, "0012.5 ", 12.5},
      {12.0, 3, 0, 0, "12.", 12.0},
      {1e-25, 3, 0, 3, "0.000", 0.0},
      {0.125, 3, 0, 2, "0.13", 0.125},  // an exact tie rounds away from zero
      {-0.125, 3, 0, 2, "-0.13", -0.125},
      {2.675, 3, 0, 2, "2.67", 2.675},  // 2.67499999... in binary
      {9.995, 3, 0, 2, "9.99", 9.995},  // 9.99499999... in binary
      {9.9996, 3, 0, 3, "10.000", 9.9996},
      {0.5, 3, 0, 0, "1.", 0.5},
      {123.456, 1, 5, -1, "123.5", 123.456},
      {-3.0, 3, 2, -3, "  -3", -3.0},
  };
  for (const Case& c : cases) {
    char out[256];
    double v = c.v;
    ASSERT_EQ(kqDoubleToChar(1, &v, c.mode, c.width, c.decimals, out), 1) << c.v;
    EXPECT_STREQ(out, c.text) << c.v << " " << c.decimals;
    EXPECT_EQ(v, c.after);
    // A small negative value that prints as zero must come back as plain zero. Comparing with ==
    // cannot show this, since -0.0 equals 0.0.
    EXPECT_FALSE(std::signbit(v) && v == 0.0);
  }
}

TEST(Numbers, DoubleToCharRefusesOverlongText) {
  char out[256] = "x";
  double v = 1e300;
  EXPECT_EQ(kqDoubleToChar(1, &v, 3, 0, 2, out), 0);
  EXPECT_STREQ(out, "");
  v = 1.0;
  // Here the 250 decimals alone are too long, although the number itself is small.
  EXPECT_EQ(kqDoubleToChar(1, &v, 3, 0, 250, out), 0);
  // A double cannot hold this integer exactly; the nearest one is 123456789012345680. The text
  // shows the stored value digit for digit.
  double ok = 123456789012345678.0;
  ASSERT_EQ(kqDoubleToChar(1, &ok, 3, 0, 2, out), 1);
  EXPECT_STREQ(out, "123456789012345680.00");
}

TEST(Numbers, CharToLongAndDouble) {
  int r[10] = {};
  // A run of blanks and commas counts as one separator, so ",," does not produce an empty or zero
  // entry.
  EXPECT_EQ(kqCharToLong("1, 2,,3 4", 10, r), 4);
  EXPECT_EQ(r[0], 1);
  EXPECT_EQ(r[1], 2);
  EXPECT_EQ(r[2], 3);
  EXPECT_EQ(r[3], 4);
  EXPECT_EQ(kqCharToLong("1, 2,,3 4", 2, r), 2);
  // The number at the start of an entry is used and the rest is skipped up to the next separator,
  // so "12abc" gives 12 and reading resumes at -5.
  EXPECT_EQ(kqCharToLong("12abc -5", 10, r), 2);
  EXPECT_EQ(r[0], 12);
  EXPECT_EQ(r[1], -5);
  EXPECT_EQ(kqCharToLong("1\t2", 10, r), 1);  // tabs do not separate
  EXPECT_EQ(kqCharToLong("   ", 10, r), 0);
  double d[4] = {};
  EXPECT_EQ(kqCharToDouble("1.5,-2e3 .25", 4, d), 3);
  EXPECT_EQ(d[0], 1.5);
  EXPECT_EQ(d[1], -2000.0);
  EXPECT_EQ(d[2], 0.25);
}

TEST(Numbers, HexCharToLong) {
  // Text made only of digits is decimal, so "10" is 10, while a hexadecimal letter or an x makes
  // all of it hexadecimal, so "1A" is 26. A stray character gives 0, a final L is ignored, and too
  // many digits keep the low 32 bits, which turns 1FFFFFFFF into -1.
  struct Case {
    const char* text;
    LONG value;
  } cases[] = {{"0xFF", 255}, {"ff", 255}, {"1A", 26},        {"10", 10},       {"-5", -5},
               {"1-2", 0},    {"0x1G", 0}, {"0x10L", 16},     {"FFFFFFFF", -1}, {"x40", 0x40},
               {"xzz", 0},    {"x4", 4},   {"1FFFFFFFF", -1}, {"", 0},          {"0X0x7f", 127}};
  for (const Case& c : cases) EXPECT_EQ(kqHexCharToLong(c.text), c.value) << c.text;
}

TEST(Numbers, LongToHexChar) {
  char out[32];
  // Two bytes mean four digits, padded with zeros after the prefix. A size of 0 gives the bare
  // digits with neither prefix nor padding.
  kqLongToHexChar(255, out, 2);
  EXPECT_STREQ(out, "0x00ff");
  kqLongToHexChar(255, out, 0);
  EXPECT_STREQ(out, "ff");
  kqLongToHexChar(-1, out, 0);
  EXPECT_STREQ(out, "ffffffff");
  EXPECT_EQ(kqLongToHexChar(0x12345, out, 2), 0);  // does not fit four digits: refused
  EXPECT_STREQ(out, "");
}

TEST(Colours, ShadowThickness) {
  COLORREF a = 0, b = 0;
  kqQueryShadowthickness(RGB(200, 100, 0), 0, &a, &b);
  // Each channel moves by 140 and is held within 0 to 255. For 200, 100 and 0 the light colour is
  // 255, 240, 140 and the dark one 60, 0, 0. Mode 1 swaps the two.
  EXPECT_EQ(a, RGB(255, 240, 140));
  EXPECT_EQ(b, RGB(60, 0, 0));
  kqQueryShadowthickness(RGB(200, 100, 0), 1, &a, &b);
  EXPECT_EQ(a, RGB(60, 0, 0));
  EXPECT_EQ(b, RGB(255, 240, 140));
  kqQueryShadowthickness(0, 0, &a, &b);
  EXPECT_EQ(a, RGB(255, 255, 255));
  // A mode other than 0 and 1 writes only the dark colour to the first output, so the 7 must still
  // be there afterwards.
  b = 7;
  kqQueryShadowthickness(RGB(200, 100, 0), 5, &a, &b);
  EXPECT_EQ(a, RGB(60, 0, 0));
  EXPECT_EQ(b, 7u);
}

TEST(Dbcs, StrChrSkipsTrailBytes) {
  const char* t = "表\\x";  // 0x95 0x5C, then a real backslash
  EXPECT_EQ(kqStrChr(t, '\\'), t + 2);
  // The second byte of ソ is 0x5C, which must not be reported as a backslash.
  EXPECT_EQ(kqStrChr("ソ", '\\'), nullptr);
  EXPECT_EQ(kqStrChr("abc", 'z'), nullptr);
}

TEST(Split, Lines) {
  TextList l{};
  // The pair \r\n ends one line, not two, and a line end at the very end of the text does not open
  // an empty last line.
  ASSERT_EQ(kqText_Line("a\r\nb\rc\n", -1, &l), 1);
  EXPECT_EQ(Pieces(l), (std::vector<std::string>{"a", "b", "c"}));
  kqText_Free(&l);
  ASSERT_EQ(kqText_Line("a\r\n\r\n", -1, &l), 1);
  EXPECT_EQ(Pieces(l), (std::vector<std::string>{"a", ""}));
  kqText_Free(&l);
  ASSERT_EQ(kqText_Line("\nx", -1, &l), 1);
  EXPECT_EQ(Pieces(l), (std::vector<std::string>{"", "x"}));
  kqText_Free(&l);
  ASSERT_EQ(kqText_Line("", -1, &l), 1);
  EXPECT_EQ(l.count, 0);
  kqText_Free(&l);
  ASSERT_EQ(kqText_Line("ab\ncd", 4, &l), 1);  // the length bounds the text
  EXPECT_EQ(Pieces(l), (std::vector<std::string>{"ab", "c"}));
  kqText_Free(&l);
  // Freeing also clears the record, so it can be filled again at once.
  EXPECT_EQ(l.count, 0);
  EXPECT_EQ(l.pieces, nullptr);
  EXPECT_EQ(kqText_Line(nullptr, -1, &l), 0);
}

TEST(Split, DelimitersAndGrowth) {
  TextList l{};
  LPCSTR d[] = {",", ";"};
  // Two delimiters in a row enclose an empty piece, which is kept.
  ASSERT_EQ(kqText_Split("a,b;;c", -1, 2, d, &l), 1);
  EXPECT_EQ(Pieces(l), (std::vector<std::string>{"a", "b", "", "c"}));
  kqText_Free(&l);
  // A delimiter byte inside a double-byte character does not split it.
  LPCSTR bs[] = {"\\"};
  ASSERT_EQ(kqText_Split("表\\ソ", -1, 1, bs, &l), 1);
  EXPECT_EQ(Pieces(l), (std::vector<std::string>{"表", "ソ"}));
  kqText_Free(&l);
  // An empty delimiter would never advance: refused.
  LPCSTR empty[] = {",", ""};
  EXPECT_EQ(kqText_Split("a,b", -1, 2, empty, &l), 0);
  EXPECT_EQ(l.count, 0);
  // More than 256 pieces grow the array.
  std::string many;
  // The text ends in a comma, and no empty piece follows it, so exactly 600 pieces are expected.
  for (int i = 0; i < 600; ++i) many += "x,";
  const int before = kqGetMemoryHandleCount();
  ASSERT_EQ(kqText_Split(many.c_str(), -1, 1, d, &l), 1);
  EXPECT_EQ(l.count, 600);
  kqText_Free(&l);
  EXPECT_EQ(kqGetMemoryHandleCount(), before);
}

TEST(Split, EncodedWords) {
  TextList l{};
  const char* t = "Re: =?ISO-2022-JP?Q?a?Q=3Db?= tail";
  // The text before and after an encoded word becomes a piece of its own, and the word keeps both
  // of its markers.
  ASSERT_EQ(kqText_Split2(t, -1, "=?", "?=", &l), 1);
  EXPECT_EQ(Pieces(l), (std::vector<std::string>{"Re: ", "=?ISO-2022-JP?Q?a?Q=3Db?=", " tail"}));
  kqText_Free(&l);
  // The first ?= comes right after ?B, where the question mark belongs to the encoding field and
  // the equals sign starts the content. The word must run on to the second ?=.
  ASSERT_EQ(kqText_Split2("=?x?B?=abc?=", -1, "=?", "?=", &l), 1);
  EXPECT_EQ(Pieces(l), (std::vector<std::string>{"=?x?B?=abc?="}));
  kqText_Free(&l);
  // With only a closing marker, each piece ends just after it. With only an opening marker, as in
  // the next call, each marker starts a new piece.
  ASSERT_EQ(kqText_Split2("a]b]c", -1, nullptr, "]", &l), 1);
  EXPECT_EQ(Pieces(l), (std::vector<std::string>{"a]", "b]", "c"}));
  kqText_Free(&l);
  ASSERT_EQ(kqText_Split2("a[b[c", -1, "[", nullptr, &l), 1);
  EXPECT_EQ(Pieces(l), (std::vector<std::string>{"a", "[b", "[c"}));
  kqText_Free(&l);
  ASSERT_EQ(kqText_Split2("abc", -1, nullptr, nullptr, &l), 1);
  EXPECT_EQ(Pieces(l), (std::vector<std::string>{"abc"}));
  kqText_Free(&l);
}

TEST(Split, Trim) {
  TextList l{};
  LPCSTR d[] = {","};
  ASSERT_EQ(kqText_Split("  ab\t,   ,\x81\x40x\x81\x40 ", -1, 1, d, &l), 1);
  ASSERT_EQ(kqText_Trim(&l), 1);
  // Only blanks and tabs are trimmed. The full-width space 0x81 0x40 is text and stays, and a
  // piece that becomes empty keeps its place in the list.
  EXPECT_EQ(Pieces(l), (std::vector<std::string>{"ab", "", "\x81\x40x\x81\x40"}));
  kqText_Free(&l);
  EXPECT_EQ(kqText_Trim(nullptr), 0);
  EXPECT_EQ(kqText_Free(nullptr), 1);
}

TEST(Dbcs, IsAscii) {
  EXPECT_EQ(kqIsAscii(nullptr, -1), 1);
  EXPECT_EQ(kqIsAscii("abc", -1), 1);
  EXPECT_EQ(kqIsAscii("ab表", -1), 0);
  // The length stops the check before 表, so the bytes beyond it do not count.
  EXPECT_EQ(kqIsAscii("ab表", 2), 1);
}

}  // namespace

}  // namespace text_test
