// Code pages and text helpers, checked against glibc's iconv and the C library's printf.
#include <gtest/gtest.h>
#include <iconv.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "kernel/codepage_internal.h"
#include "windows.h"

namespace codepage_test {  // one unity batch may hold several test files

namespace {

// Shift-JIS bytes of the JIS X 0208 cell (row, cell), both 1..94.
std::string SjisOfJis(int row, int cell) {
  int j1 = row + 0x20, j2 = cell + 0x20;
  int s1 = ((j1 + 1) >> 1) + (j1 <= 0x5E ? 0x70 : 0xB0);
  int s2 = j2 + ((j1 & 1) ? (j2 < 0x60 ? 0x1F : 0x20) : 0x7E);
  return std::string{static_cast<char>(s1), static_cast<char>(s2)};
}

// glibc's conversion of `in` from `from` to `to`; false when it refuses.
bool Iconv(const char* to, const char* from, const std::string& in, std::string& out) {
  iconv_t cd = iconv_open(to, from);
  if (cd == (iconv_t)-1) return false;
  std::vector<char> buf(in.size() * 4 + 16);
  char* ip = const_cast<char*>(in.data());
  char* op = buf.data();
  size_t il = in.size(), ol = buf.size();
  size_t r = iconv(cd, &ip, &il, &op, &ol);
  iconv_close(cd);
  if (r == static_cast<size_t>(-1) || il != 0) return false;
  out.assign(buf.data(), buf.size() - ol);
  return true;
}

std::u16string ToWide(const std::string& utf16le) {
  std::u16string w;
  for (size_t i = 0; i + 1 < utf16le.size(); i += 2)
    w.push_back(static_cast<char16_t>(static_cast<unsigned char>(utf16le[i]) |
                                      (static_cast<unsigned char>(utf16le[i + 1]) << 8)));
  return w;
}

std::u16string MbToWide(UINT cp, const std::string& s, DWORD flags = 0) {
  WCHAR buf[8];
  int n = MultiByteToWideChar(cp, flags, s.data(), static_cast<int>(s.size()), buf, 8);
  return std::u16string(buf, n > 0 ? static_cast<size_t>(n) : 0);
}

std::string WideToMb(UINT cp, const std::u16string& w) {
  char buf[16];
  int n =
      WideCharToMultiByte(cp, 0, w.data(), static_cast<int>(w.size()), buf, 16, nullptr, nullptr);
  return std::string(buf, n > 0 ? static_cast<size_t>(n) : 0);
}

TEST(CodePage, EveryJisX0208CharacterMatchesIconvAndRoundTrips) {
  int checked = 0;
  for (int row = 1; row <= 84; ++row) {
    if (row >= 9 && row <= 15) continue;  // not JIS X 0208 (row 13 holds NEC extensions)
    for (int cell = 1; cell <= 94; ++cell) {
      std::string sjis = SjisOfJis(row, cell);
      std::string ref;
      if (!Iconv("UTF-16LE", "CP932", sjis, ref)) continue;  // an empty cell
      std::u16string expected = ToWide(ref);
      ASSERT_EQ(MbToWide(932, sjis), expected) << "row " << row << " cell " << cell;
      ASSERT_EQ(MbToWide(CP_ACP, sjis, MB_ERR_INVALID_CHARS), expected);
      ASSERT_EQ(WideToMb(932, expected), sjis) << "row " << row << " cell " << cell;
      // UTF-8 both ways, against iconv's UTF-8.
      std::string utf8;
      ASSERT_TRUE(Iconv("UTF-8", "CP932", sjis, utf8));
      ASSERT_EQ(WideToMb(CP_UTF8, expected), utf8);
      ASSERT_EQ(MbToWide(CP_UTF8, utf8), expected);
      ++checked;
    }
  }
  EXPECT_GT(checked, 6800);  // JIS X 0208 has 6879 characters
}

TEST(CodePage, HalfWidthKanaAndAscii) {
  for (int b = 0x01; b <= 0xDF; ++b) {
    if (b >= 0x80 && b < 0xA1) continue;
    std::string s(1, static_cast<char>(b));
    std::string ref;
    ASSERT_TRUE(Iconv("UTF-16LE", "CP932", s, ref)) << b;
    ASSERT_EQ(MbToWide(932, s), ToWide(ref)) << b;
    ASSERT_EQ(WideToMb(932, ToWide(ref)), s) << b;
  }
  EXPECT_EQ(MbToWide(932, "\xA1"), u"\uFF61");
  EXPECT_EQ(MbToWide(932, "\xDF"), u"\uFF9F");
}

TEST(CodePage, BufferRules) {
  const char* text = "a\x95\x5C";  // "a表"
  WCHAR w[8];
  struct Case {
    const char* what;
    int cb, cch;
    DWORD flags;
    int result;
    DWORD error;
  } cases[] = {
      {"size query, explicit length", 3, 0, 0, 2, 0},
      {"size query, NUL-terminated", -1, 0, 0, 3, 0},
      {"exact buffer", 3, 2, 0, 2, 0},
      {"NUL included", -1, 3, 0, 3, 0},
      {"too small", 3, 1, 0, 0, ERROR_INSUFFICIENT_BUFFER},
      {"too small for the NUL", -1, 2, 0, 0, ERROR_INSUFFICIENT_BUFFER},
      {"zero input length", 0, 8, 0, 0, ERROR_INVALID_PARAMETER},
      {"negative output length", 3, -1, 0, 0, ERROR_INVALID_PARAMETER},
      {"bad flags", 3, 8, 0x100, 0, ERROR_INVALID_FLAGS},
      {"composite and precomposed", 3, 8, MB_PRECOMPOSED | MB_COMPOSITE, 0, ERROR_INVALID_FLAGS},
  };
  for (auto& c : cases) {
    SetLastError(0xBEEF);
    int r = MultiByteToWideChar(932, c.flags, text, c.cb, c.cch ? w : nullptr, c.cch);
    EXPECT_EQ(r, c.result) << c.what;
    if (c.error) {
      EXPECT_EQ(GetLastError(), c.error) << c.what;
    }
  }
  ASSERT_EQ(MultiByteToWideChar(932, 0, text, -1, w, 8), 3);
  EXPECT_EQ(std::u16string(w, 3), std::u16string(u"a\u8868\0", 3));

  // Code pages other than 932/UTF-8 are refused; UTF-8 takes no other flags.
  SetLastError(0);
  EXPECT_EQ(MultiByteToWideChar(1252, 0, "a", 1, w, 8), 0);
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_PARAMETER);
  EXPECT_EQ(MultiByteToWideChar(CP_UTF8, MB_PRECOMPOSED, "a", 1, w, 8), 0);
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_FLAGS);

  // Wide to multi-byte: the same rules on the other side.
  char mb[8];
  EXPECT_EQ(WideCharToMultiByte(932, 0, u"a\u8868", -1, nullptr, 0, nullptr, nullptr), 4);
  EXPECT_EQ(WideCharToMultiByte(932, 0, u"a\u8868", 2, nullptr, 0, nullptr, nullptr), 3);
  SetLastError(0);
  EXPECT_EQ(WideCharToMultiByte(932, 0, u"a\u8868", 2, mb, 2, nullptr, nullptr), 0);
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_INSUFFICIENT_BUFFER);
  ASSERT_EQ(WideCharToMultiByte(932, 0, u"a\u8868", -1, mb, 8, nullptr, nullptr), 4);
  EXPECT_STREQ(mb, "a\x95\x5C");
  BOOL used = TRUE;
  EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, u"a", 1, mb, 8, nullptr, &used), 0);
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_PARAMETER);
  EXPECT_EQ(WideCharToMultiByte(932, WC_ERR_INVALID_CHARS, u"a", 1, mb, 8, nullptr, nullptr), 0);
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_FLAGS);
}

TEST(CodePage, InvalidInputAndDefaultCharacters) {
  WCHAR w[8];
  // A lead byte without a trail, and a lead byte followed by an invalid trail.
  SetLastError(0);
  EXPECT_EQ(MultiByteToWideChar(932, MB_ERR_INVALID_CHARS, "a\x95", 2, w, 8), 0);
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_NO_UNICODE_TRANSLATION);
  EXPECT_EQ(MbToWide(932, "a\x95"), u"a\u30FB");
  EXPECT_EQ(MbToWide(932, "\x81\x20x"), u"\u30FB x");
  SetLastError(0);
  EXPECT_EQ(MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, "\xC3(", 2, w, 8), 0);
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_NO_UNICODE_TRANSLATION);
  EXPECT_EQ(MbToWide(CP_UTF8, "\xC3("), u"\uFFFD(");
  EXPECT_EQ(MbToWide(CP_UTF8, "\xED\xA0\x80"), u"\uFFFD\uFFFD\uFFFD");  // encoded surrogate
  EXPECT_EQ(MbToWide(CP_UTF8, "\xF0\x9F\x98\x80"), u"\U0001F600");

  char mb[8];
  BOOL used = FALSE;
  ASSERT_EQ(WideCharToMultiByte(932, 0, u"a\u00E9b", 3, mb, 8, nullptr, &used), 3);
  EXPECT_EQ(std::string(mb, 3), "a?b");
  EXPECT_TRUE(used);
  used = TRUE;
  ASSERT_EQ(WideCharToMultiByte(932, 0, u"ab", 2, mb, 8, nullptr, &used), 2);
  EXPECT_FALSE(used);
  // A double-byte default character ("・", 0x81 0x45).
  ASSERT_EQ(WideCharToMultiByte(932, 0, u"\u00E9", 1, mb, 8, "\x81\x45", &used), 2);
  EXPECT_EQ(std::string(mb, 2), "\x81\x45");
  // Lone surrogates in UTF-8 output.
  EXPECT_EQ(WideToMb(CP_UTF8, u"\xD800z"), "\xEF\xBF\xBDz");
  SetLastError(0);
  const char16_t lone[] = {0xD800, 'z'};
  EXPECT_EQ(WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, lone, 2, mb, 8, nullptr, nullptr),
            0);
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_NO_UNICODE_TRANSLATION);
}

TEST(CodePage, CodePageFacts) {
  EXPECT_EQ(GetACP(), 932u);
  EXPECT_EQ(GetOEMCP(), 932u);
  CPINFO info;
  ASSERT_TRUE(GetCPInfo(CP_ACP, &info));
  EXPECT_EQ(info.MaxCharSize, 2u);
  EXPECT_EQ(info.DefaultChar[0], '?');
  EXPECT_EQ(info.LeadByte[0], 0x81);
  EXPECT_EQ(info.LeadByte[3], 0xFC);
  EXPECT_EQ(info.LeadByte[4], 0);
  for (int b = 0; b < 256; ++b) {
    bool lead = (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
    EXPECT_EQ(!!IsDBCSLeadByte(static_cast<BYTE>(b)), lead) << b;
    EXPECT_EQ(!!IsDBCSLeadByteEx(932, static_cast<BYTE>(b)), lead) << b;
    EXPECT_FALSE(IsDBCSLeadByteEx(CP_UTF8, static_cast<BYTE>(b)));
  }
}

TEST(CodePage, CharNextAndPrevOverTrailBytes) {
  // Every trail byte 0x40..0x7E (0x5C '\' among them) after a lead byte stays in its character.
  for (int trail = 0x40; trail <= 0x7E; ++trail) {
    if (trail == 0x7F) continue;
    char s[] = {'a', '\x95', static_cast<char>(trail), '\x83', static_cast<char>(trail), 'z', 0};
    const char* p = s;
    std::vector<int> starts;
    while (*p) {
      starts.push_back(static_cast<int>(p - s));
      p = CharNextA(p);
    }
    ASSERT_EQ(starts, (std::vector<int>{0, 1, 3, 5})) << trail;
    EXPECT_EQ(CharNextA(p), p);  // stays on the NUL
    // Walking back from the end finds the same starts.
    std::vector<int> back;
    const char* q = s + 6;
    while (q > s) {
      q = CharPrevA(s, q);
      back.insert(back.begin(), static_cast<int>(q - s));
    }
    ASSERT_EQ(back, starts) << trail;
  }
  // A trailing lead byte is a character of its own; CharPrevA never goes before the start.
  const char* t = "\x95\x5C\x95";
  EXPECT_EQ(CharNextA(t + 2), t + 3);
  EXPECT_EQ(CharPrevA(t, t + 3), t + 2);
  EXPECT_EQ(CharPrevA(t, t), t);
  // A '\' after a double-byte character is a separator: the last one is found by walking.
  const char* path = "C:\\\x95\x5C\\x";
  const char* lastSep = nullptr;
  for (const char* p = path; *p; p = CharNextA(p))
    if (*p == '\\') lastSep = p;
  EXPECT_EQ(lastSep, path + 5);
  EXPECT_EQ(CharPrevA(path, path + 5), path + 3);
  EXPECT_EQ(CharNextExA(0, "\x95\x5C", 0), CharNextA("\x95\x5C"));
}

TEST(CodePage, SjisCutNeverEndsInsideACharacter) {
  struct Case {
    std::string text;
    size_t limit, cut;
  } cases[] = {
      {"", 0, 0},
      {"", 5, 0},
      {"abc", 0, 0},
      {"abc", 2, 2},
      {"abc", 9, 3},
      {"a\x95\x5C"
       "b",
       1, 1},  // 表 (its trail byte is '\')
      {"a\x95\x5C"
       "b",
       2, 1},  // the limit inside the pair
      {"a\x95\x5C"
       "b",
       3, 3},
      {"a\x95\x5C"
       "b",
       4, 4},
      {"ab\x95", 3, 2},  // a lead byte without its trail at the end
      {"ab\x95", 9, 2},
      {"\xE0\x40\xFC\x40", 3, 2},      // the first and last lead bytes
      {"\xA1\xB1\xDF", 2, 2},          // half-width katakana are single bytes
      {"\x81\xA1\xDF", 2, 2},          // ... and trail bytes after a lead
      {"\x80\xA0\xFD\xFE\xFF", 4, 4},  // never lead bytes
      {"\x9F\x80\x9F", 3, 2},
  };
  for (const auto& c : cases)
    EXPECT_EQ(pf::SjisCutLength(c.text, c.limit), c.cut) << '"' << c.text << "\" " << c.limit;
}

TEST(CodePage, CaseFoldingIsAsciiOnlyAndSkipsTrailBytes) {
  // 0x83 0x61 is a katakana whose trail byte is 'a'; 0x82 0x60 is a full-width 'A'.
  char s[] = "ab\x83\x61Z\x82\x60";
  EXPECT_EQ(CharUpperA(s), s);
  EXPECT_STREQ(s, "AB\x83\x61Z\x82\x60");
  CharLowerA(s);
  EXPECT_STREQ(s, "ab\x83\x61z\x82\x60");
  char b[] = "xy\x83\x61q";
  EXPECT_EQ(CharUpperBuffA(b, 4), 4u);
  EXPECT_STREQ(b, "XY\x83\x61q");
  EXPECT_EQ(reinterpret_cast<uintptr_t>(CharUpperA(reinterpret_cast<LPSTR>('q'))), (uintptr_t)'Q');
  EXPECT_EQ(reinterpret_cast<uintptr_t>(CharLowerA(reinterpret_cast<LPSTR>('Q'))), (uintptr_t)'q');
  EXPECT_TRUE(IsCharAlphaA('x'));
  EXPECT_TRUE(IsCharAlphaA('\xB1'));  // half-width katakana
  EXPECT_FALSE(IsCharAlphaA('1'));
  EXPECT_TRUE(IsCharAlphaNumericA('1'));
  EXPECT_TRUE(IsCharUpperA('Q'));
  EXPECT_FALSE(IsCharUpperA('\xB1'));
  EXPECT_TRUE(IsCharLowerA('q'));
}

TEST(CodePage, LstrcmpiFolding) {
  struct {
    const char* a;
    const char* b;
    int cmpi;
    int cmp;
  } cases[] = {
      {"abc", "ABC", 0, -1},
      {"ABC", "abc", 0, 1},
      {"abc", "abd", -1, -1},
      {"abc", "ABD", -1, -1},
      {"a", "B", -1, -1},
      {"B", "a", 1, 1},
      {"ab", "a", 1, 1},
      {"", "", 0, 0},
      {"_", "a", -1, -1},  // folded to lower case: '_' (0x5F) sorts before letters
      {"_", "A", -1, -1},
      // The trail byte 0x61 of 0x83 0x61 is no 'a'; 0x83 0x41 is a different character.
      {"\x83\x61", "\x83\x41", 1, 1},
      {"X\x83\x61", "x\x83\x61", 0, 1},
      {"\x95\x5C", "\x95\x5C", 0, 0},
      // A lead byte whose trail is upper case in one string and folded in the other.
      {"\x82\x60", "\x82\x80", -1, -1},
  };
  for (auto& c : cases) {
    EXPECT_EQ(lstrcmpiA(c.a, c.b), c.cmpi) << c.a << " / " << c.b;
    EXPECT_EQ(lstrcmpA(c.a, c.b), c.cmp) << c.a << " / " << c.b;
  }
  EXPECT_EQ(lstrcmpiA(nullptr, "a"), -1);
  EXPECT_EQ(lstrcmpiA(nullptr, nullptr), 0);
}

TEST(CodePage, LstrFamily) {
  char buf[16];
  EXPECT_EQ(lstrlenA(nullptr), 0);
  EXPECT_EQ(lstrlenA("\x95\x5C"), 2);
  EXPECT_EQ(lstrcpyA(buf, "abc"), buf);
  EXPECT_EQ(lstrcatA(buf, "de"), buf);
  EXPECT_STREQ(buf, "abcde");
  EXPECT_EQ(lstrcpynA(buf, "123456", 4), buf);
  EXPECT_STREQ(buf, "123");
  EXPECT_STREQ(lstrcpynA(buf, "12", 8), "12");
  memset(buf, 'x', sizeof buf);
  lstrcpynA(buf, "abc", 1);
  EXPECT_EQ(buf[0], 0);
  memset(buf, 'x', sizeof buf);
  lstrcpynA(buf, "abc", 0);
  EXPECT_EQ(buf[0], 'x');
  EXPECT_EQ(lstrcpyA(nullptr, "a"), nullptr);
}

// The formatter against the C library for the shared subset.
TEST(CodePage, WsprintfMatchesPrintfForTheSubset) {
  struct {
    const char* fmt;
    int v;
  } ints[] = {
      {"%d", 0},     {"%d", -42},    {"%i", 2147483647}, {"%d", -2147483647 - 1},
      {"%5d", 42},   {"%-5d|", 42},  {"%05d", -42},      {"%.3d", 7},
      {"%8.3d", -7}, {"%u", -1},     {"%x", 0xBEEF},     {"%X", 0xBEEF},
      {"%#x", 255},  {"%#X", 255},   {"%#x", 0},         {"%08X", 0x1A},
      {"%c", 'Q'},   {"%3c|", 'Q'},  {"%-3c|", 'Q'},     {"%%%d%%", 5},
      {"%.0d|", 0},  {"%hd", 70000}, {"%hu", 70000},
  };
  for (auto& c : ints) {
    char ours[64], ref[64];
    wsprintfA(ours, c.fmt, c.v);
    snprintf(ref, sizeof ref, c.fmt, c.v);
    EXPECT_STREQ(ours, ref) << c.fmt;
  }
  struct {
    const char* fmt;
    const char* s;
  } strs[] = {
      {"%s", "abc"},     {"[%6s]", "abc"}, {"[%-6s]", "abc"},
      {"[%.2s]", "abc"}, {"%s", ""},       {"\x95\x5C%s", "\x83\x5C"},
  };
  for (auto& c : strs) {
    char ours[64], ref[64];
    wsprintfA(ours, c.fmt, c.s);
    snprintf(ref, sizeof ref, c.fmt, c.s);
    EXPECT_STREQ(ours, ref) << c.fmt;
  }
  char out[64];
  // 'l' is 32 bits, as LONG and DWORD are.
  LONG minus5 = -5;
  DWORD big = 0xFFFFFFFBu;
  wsprintfA(out, "%ld %lu %lx %lX", minus5, big, big, 0xABCDEFu);
  EXPECT_STREQ(out, "-5 4294967291 fffffffb ABCDEF");
  EXPECT_EQ(wsprintfA(out, "%s|%d", static_cast<const char*>(nullptr), 3), 8);
  EXPECT_STREQ(out, "(null)|3");
  EXPECT_EQ(wsprintfA(out, "%ls/%S", u"\u8868", u"x"), 4);
  EXPECT_STREQ(out, "\x95\x5C/x");
}

TEST(CodePage, WsprintfStopsAt1024Bytes) {
  std::string big(3000, 'x');
  std::vector<char> out(4096, '#');
  EXPECT_EQ(wsprintfA(out.data(), "%s%s", big.c_str(), "tail"), 1023);
  EXPECT_EQ(strlen(out.data()), 1023u);
  EXPECT_EQ(out[1024], '#');  // nothing written past the limit
}

}  // namespace

}  // namespace codepage_test
