// CSV texts, wildcard search keys, the version code and system environment variables.
#include "basekit.h"
#include "internet_seam.h"

#include <uikit.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace csv_test {  // one unity batch may hold several test files

namespace {

using Rows = std::vector<std::vector<std::string>>;

// Reads text with the given column count; null cells read as "<null>".
Rows ReadCsv(const std::string& text, int columns, int* result = nullptr) {
  // The cast is harmless because a buffer file refuses writes, so the text is only read.
  BYTE* data = reinterpret_cast<BYTE*>(const_cast<char*>(text.data()));
  MemFile* f = kqAllocFileMem(MEMFILE_BUFFER, &data, static_cast<DWORD>(text.size()));
  // Zeroed first, so that rows is 0 and the loop below does nothing if the read fails before
  // filling it in.
  CSVBuff csv{};
  int r = kqReadCSVFile(f, columns, &csv);
  if (result) *result = r;
  Rows rows;
  for (int i = 0; i < csv.rows; ++i) {
    rows.emplace_back();
    for (int c = 0; c < csv.columns; ++c)
      rows.back().push_back(csv.table[i][c] ? csv.table[i][c] : "<null>");
  }
  // The cells belong to csv; they were copied into strings above, so the table can go now.
  kqFreeCSVBuff(&csv);
  kqFreeFileMem(f);
  return rows;
}

TEST(Csv, WorkedCases) {
  int r = -5;
  EXPECT_EQ(ReadCsv("a,b\r\nc,d\r\n", 2, &r), (Rows{{"a", "b"}, {"c", "d"}}));
  EXPECT_EQ(r, 0);
  EXPECT_EQ(ReadCsv("\"quoted text\",x\r\n", 2), (Rows{{"quoted text", "x"}}));
  EXPECT_EQ(ReadCsv(",,z", 3), (Rows{{"", "", "z"}}));
  // A line ending in a comma and an empty line each add one empty cell.
  EXPECT_EQ(ReadCsv("a,b,\r\n\r\nc,d\r\n", 2), (Rows{{"a", "b"}, {"", ""}, {"c", "d"}}));
  // A tab separates cells like a comma, and blanks at the end of a cell are dropped. A cell that
  // the line does not reach is null, not an empty string, so readers of the table must test for
  // it.
  EXPECT_EQ(ReadCsv("a\tb  \r\nc", 2), (Rows{{"a", "b"}, {"c", "<null>"}}));
  EXPECT_EQ(ReadCsv("", 2), Rows{});
  // Shift-JIS text whose trail bytes look like delimiters or quotes stays whole.
  EXPECT_EQ(ReadCsv("表,ソ\r\n", 2), (Rows{{"表", "ソ"}}));
}

TEST(Csv, LongFieldAndRecordNull) {
  std::string big(1000, 'q');
  EXPECT_EQ(ReadCsv(big + ",x", 2), (Rows{{big, "x"}}));
  // Clearing the error first makes sure that the code checked below comes from this call.
  SetLastError(0);
  EXPECT_EQ(kqReadCSVFile(nullptr, 2, nullptr), -1);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  EXPECT_EQ(kqFreeCSVBuff(nullptr), 0);
}

TEST(Csv, ReadsFromTheCurrentPosition) {
  std::string text = "skip,a,b";
  BYTE* data = reinterpret_cast<BYTE*>(text.data());
  MemFile* f = kqAllocFileMem(MEMFILE_BUFFER, &data, static_cast<DWORD>(text.size()));
  // Position 5 is just past "skip,", so reading must start there and not at the beginning of the
  // file.
  kqSetFilePosMem(f, 5);
  CSVBuff csv{};
  ASSERT_EQ(kqReadCSVFile(f, 2, &csv), 0);
  ASSERT_EQ(csv.rows, 1);
  EXPECT_STREQ(csv.table[0][0], "a");
  EXPECT_STREQ(csv.table[0][1], "b");
  kqFreeCSVBuff(&csv);
  kqFreeFileMem(f);
}

// An internet file whose size query leaves the position at the end, as the platform's
// InternetSetFilePointer(FILE_END) does.
struct FakeNet {
  // The state is static because the seam takes plain functions, and the handle passed to them is a
  // dummy.
  static std::string data;
  static DWORD pos;
  static BOOL Read(HINTERNET, LPVOID buf, DWORD n, LPDWORD got) {
    // The test on pos comes before the subtraction, which is unsigned and would wrap to a huge
    // count past the end.
    DWORD k = pos < data.size() ? std::min<DWORD>(n, DWORD(data.size()) - pos) : 0;
    std::memcpy(buf, data.data() + pos, k);
    pos += k;
    *got = k;
    return TRUE;
  }
  static BOOL Write(HINTERNET, LPCVOID, DWORD, LPDWORD) { return FALSE; }
  static DWORD Seek(HINTERNET, LONG d, PLONG, DWORD method, DWORD_PTR) {
    // Asking for the size by seeking to FILE_END moves pos to 8 for the text below. Unless the
    // reader seeks back afterwards, its first read gets 0 bytes.
    pos = method == FILE_END ? DWORD(data.size()) + d : method == FILE_CURRENT ? pos + d : d;
    return pos;
  }
};
std::string FakeNet::data;
DWORD FakeNet::pos = 0;

TEST(Csv, InternetFileIsReadWhole) {
  InternetSeam seam{FakeNet::Read, FakeNet::Write, FakeNet::Seek};
  BASEKIT_SetInternetSeam(&seam);
  FakeNet::data = "a,b\r\nc,d";
  FakeNet::pos = 0;
  // The fakes ignore the handle; it only has to be non-null, because a null one is refused.
  MemFile* f = kqAllocFileMem(MEMFILE_INTERNET, reinterpret_cast<void*>(1), 0);
  CSVBuff csv{};
  EXPECT_EQ(kqReadCSVFile(f, 2, &csv), 0);
  EXPECT_EQ(csv.rows, 2);
  kqFreeCSVBuff(&csv);
  kqFreeFileMem(f);
  // seam is a local variable, so it has to be removed before the test returns. The checks above
  // use EXPECT so that this line is reached.
  BASEKIT_SetInternetSeam(nullptr);
}

std::string Compile(const char* key) {
  char out[64];
  EXPECT_EQ(kqSearchKeyTransWild(key, out), 1);
  return out;
}

TEST(Wildcard, Compile) {
  // The compiled key marks a star with 02 and a question mark with 01. The literal is split
  // because "\x01c" would be read as one hex escape, c being a hex digit.
  EXPECT_EQ(Compile("a*?c"), std::string("a\x02\x01"
                                         "c"));
  EXPECT_EQ(Compile("**x"), std::string("\x02x"));
  EXPECT_EQ(Compile("a**b"), std::string("a\x02"
                                         "b"));
  EXPECT_EQ(Compile("\\*"), std::string("*"));
  // A backslash with nothing after it is dropped. In the next case the 5C inside the two-byte
  // character is not taken for an escape.
  EXPECT_EQ(Compile("a\\"), std::string("a"));
  EXPECT_EQ(Compile("表?"), std::string("表\x01"));
  char out[8];
  EXPECT_EQ(kqSearchKeyTransWild("", out), 0);
  EXPECT_EQ(kqSearchKeyTransWild(nullptr, out), 0);
}

TEST(Wildcard, Search) {
  struct Case {
    const char *text, *key;
    int flag, result;
  } cases[] = {
      {"abcde", "b?d", 1, 1}, {"abcde", "x", 1, 0},   {"abc", "ABC", 0, 1},  {"abc", "ABC", 1, 0},
      {"abcde", "a*e", 1, 1}, {"abcde", "a*x", 1, 0}, {"abcde", "c*", 1, 1}, {"ab", "ab*", 1, 1},
      {"ab", "abc", 1, 0},    {"x表y", "x?y", 1, 1},  {"表", "?", 1, 1},     {"ソ\\", "\\\\", 1, 1},
      {"aXbXc", "X*X", 1, 1}, {"", "a", 1, 0},        {"abc", "*", 1, 1},    {"a*c", "a\\*c", 1, 1},
      {"abc", "a\\*c", 1, 0},
  };
  for (const Case& c : cases) {
    // The key may match anywhere in the text, and a star also matches nothing: "ab*" is found in
    // "ab". Flag 0 ignores case, flag 1 does not, and '?' takes a whole two-byte character.
    std::string key = Compile(c.key);
    EXPECT_EQ(kqSearch(c.text, key.c_str(), c.flag), c.result) << c.text << " " << c.key;
  }
  // Many stars against a long text stay fast (one backtracking point).
  std::string text(20000, 'a');
  std::string key = Compile("*a*a*a*a*a*a*a*a*a*a*b");
  EXPECT_EQ(kqSearch(text.c_str(), key.c_str(), 1), 0);
}

TEST(System, VersionIsXp) { EXPECT_EQ(kqGetVersion(), (3u << 16) | 13u); }

TEST(System, EnvironmentFromRegistry) {
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE,
                            "SYSTEM\\CurrentControlSet\\Control\\Session Manager\\Environment", 0,
                            nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  const char value[] = "%KQTEST_A%\\bin;%KQTEST_UNSET%x%%y";
  RegSetValueExA(key, "KQPATH", 0, REG_EXPAND_SZ, reinterpret_cast<const BYTE*>(value),
                 sizeof value);
  const char kanji[] = "abcdef表";
  RegSetValueExA(key, "KQKANJI", 0, REG_SZ, reinterpret_cast<const BYTE*>(kanji), sizeof kanji);
  RegCloseKey(key);
  SetEnvironmentVariableA("KQTEST_A", "C:\\tools");
  char buf[64];
  DWORD n = kqGetSystemEnvironmentVariable("KQPATH", buf, sizeof buf);
  // The unset variable and the empty name in "%%" both expand to nothing, which leaves "xy" after
  // the semicolon.
  EXPECT_STREQ(buf, "C:\\tools\\bin;xy");
  EXPECT_EQ(n, std::strlen("C:\\tools\\bin;xy"));
  char small[8];
  // The result is the full length, 15, even when only 7 characters and the terminator fit. A
  // caller sees the cut by comparing the result with its buffer size.
  EXPECT_EQ(kqGetSystemEnvironmentVariable("KQPATH", small, sizeof small), n);
  EXPECT_STREQ(small, "C:\\tool");
  // A cut never leaves half a character.
  EXPECT_EQ(kqGetSystemEnvironmentVariable("KQKANJI", small, 8), 8u);
  EXPECT_STREQ(small, "abcdef");
  EXPECT_EQ(kqGetSystemEnvironmentVariable("KQPATH", nullptr, 0), n);
  EXPECT_EQ(kqGetSystemEnvironmentVariable("KQNONE", buf, sizeof buf), 0u);
  EXPECT_EQ(kqGetSystemEnvironmentVariable("KQPATH", nullptr, 4), 0u);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

}  // namespace

}  // namespace csv_test
