// kqImage_GetFileName's four modes and kqImage_FreeFileName. "表" is 0x95 0x5C in Shift-JIS:
// its trail byte is the code of '\'.
#include <gtest/gtest.h>
#include <stdio.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "child_process.h"
#include "picdialogs.h"
#include "uikit.h"

namespace filenames_test {  // one unity batch may hold several test files

namespace {

// Checks how text from several sources is split into a list of file names, and that freeing the
// list gives its memory back. Each row of a table holds one input and the expected names; a single
// loop calls the splitter, compares the outcome, frees the list and compares the count of memory
// blocks with the one taken before the loop. A real file with blanks in its path is made first,
// because command-line splitting depends on what exists on disk. A second test covers null
// arguments.
struct Case {
  const char* what;
  int mode;
  const char* folder;
  std::string text;  // may hold NULs
  // With 1 the names stay bare even though a folder is given.
  int keepNames;
  // An empty input is still a success with no names; the unknown mode is the row that expects 0.
  int result;
  std::vector<std::string> names;
  // Bytes of the folder with its closing backslash in front of the folderspec names: "C:\d" gives
  // 5, and "C:\表" gives 6 because the character takes two bytes. It is 0 when no folder is put in
  // front and in the other modes.
  int prefixLength;
};

// Ends each part with a NUL and adds one more to close the list: {"a", "b"} becomes a, NUL, b,
// NUL, NUL. Built with append because a plain literal would stop at the first NUL.
std::string Nul(std::initializer_list<const char*> parts) {
  std::string s;
  for (const char* p : parts) s.append(p).append(1, '\0');
  return s + '\0';
}

// An existing file "<data>/dir with blanks/表示.png", in its suite form.
std::string ExistingFileWithBlanks() {
  const std::string dir = pftest::TestDataFolder() + "/dir with blanks";
  // The result is ignored, since the folder may remain from an earlier run.
  mkdir(dir.c_str(), 0700);
  const std::string file = dir + reinterpret_cast<const char*>(u8"/表示.png");  // Linux: UTF-8
  // The content does not matter; the file just has to exist for the unquoted command-line row to
  // stay in one piece.
  if (FILE* f = fopen(file.c_str(), "wb")) fclose(f);
  char suite[MAX_PATH];
  return PfFromLinuxPath(file.c_str(), suite, sizeof suite) ? suite : "";
}

TEST(GetFileName, SplitsEveryModeByItsRules) {
  const std::string existing = ExistingFileWithBlanks();
  ASSERT_FALSE(existing.empty());
  // Shows that the converted path uses the same encoding as the plain literals in the rows;
  // otherwise the command-line rows would test other bytes.
  ASSERT_NE(existing.find("表示.png"), std::string::npos);
  const Case cases[] = {
      {"multiselect: folder and names",
       0,
       nullptr,
       Nul({"C:\\pics", "a.bmp", "b 2.jpg"}),
       0,
       1,
       {"C:\\pics\\a.bmp", "C:\\pics\\b 2.jpg"},
       0},
      {"multiselect: a folder ending in a trail byte 0x5C gets its '\\'",
       0,
       nullptr,
       Nul({"C:\\表", "a.bmp"}),
       0,
       1,
       {"C:\\表\\a.bmp"},
       0},
      {"multiselect: a root keeps its one '\\'",
       0,
       nullptr,
       Nul({"C:\\", "a.bmp"}),
       0,
       1,
       {"C:\\a.bmp"},
       0},
      {"multiselect: one string is the name",
       0,
       nullptr,
       Nul({"C:\\pics\\a.bmp"}),
       0,
       1,
       {"C:\\pics\\a.bmp"},
       0},
      {"multiselect: empty", 0, nullptr, std::string(2, '\0'), 0, 1, {}, 0},
      {"folderspec: quoted names, folder of four",
       1,
       "C:\\d",
       "\"a.bmp\" \"b c.png\"",
       0,
       1,
       {"C:\\d\\a.bmp", "C:\\d\\b c.png"},
       5},
      {"folderspec: folder ending in '\\'",
       1,
       "C:\\d\\",
       "\"a.bmp\" \"b.png\"",
       0,
       1,
       {"C:\\d\\a.bmp", "C:\\d\\b.png"},
       5},
      {"folderspec: folder ending in a trail byte 0x5C",
       1,
       "C:\\表",
       "\"a.bmp\" \"b.png\"",
       0,
       1,
       {"C:\\表\\a.bmp", "C:\\表\\b.png"},
       6},
      {"folderspec: one unquoted name with blanks",
       1,
       "C:\\d",
       "x y.bmp",
       0,
       1,
       {"C:\\d\\x y.bmp"},
       5},
      {"folderspec: keepNames", 1, "C:\\d", "\"a.bmp\" \"b.png\"", 1, 1, {"a.bmp", "b.png"}, 0},
      {"folderspec: no folder", 1, nullptr, "\"a.bmp\" \"b.png\"", 0, 1, {"a.bmp", "b.png"}, 0},
      {"folderspec: unclosed quote", 1, nullptr, "\"a.bmp", 0, 1, {"a.bmp"}, 0},
      {"folderspec: one quoted name ends at the text", 1, nullptr, "\"a\"", 0, 1, {"a"}, 0},
      {"folderspec: any blanks between names", 1, nullptr, "\"a\"   \"b\"  ", 0, 1, {"a", "b"}, 0},
      {"folderspec: names without a blank", 1, nullptr, "\"a\"\"b\"", 0, 1, {"a", "b"}, 0},
      {"folderspec: second quote unclosed", 1, nullptr, "\"a\" \"b", 0, 1, {"a", "b"}, 0},
      {"folderspec: a bare word after a name", 1, nullptr, "\"a\" b", 0, 1, {"a", "b"}, 0},
      {"folderspec: an over-long name is kept whole",
       1,
       "C:\\d",
       "\"" + std::string(600, 'x') + "\"",
       0,
       1,
       {"C:\\d\\" + std::string(600, 'x')},
       5},
      {"nulllist: an over-long name is kept whole",
       3,
       nullptr,
       Nul({std::string(1000, 'y').c_str()}),
       0,
       1,
       {std::string(1000, 'y')},
       0},
      {"commandline: an existing file with blanks, unquoted",
       2,
       nullptr,
       existing,
       0,
       1,
       {existing},
       0},
      {"commandline: the same quoted, then another",
       2,
       nullptr,
       "\"" + existing + "\" b.png",
       0,
       1,
       {existing, "b.png"},
       0},
      {"commandline: words and runs of blanks",
       2,
       nullptr,
       "  a.bmp   C:\\表 x.png ",
       0,
       1,
       {"a.bmp", "C:\\表", "x.png"},
       0},
      {"commandline: a name missing on disk is split",
       2,
       nullptr,
       "C:\\no such\\file.bmp",
       0,
       1,
       {"C:\\no", "such\\file.bmp"},
       0},
      {"commandline: quotes hold blanks, a quote mid-word toggles",
       2,
       nullptr,
       "\"a b\"c \"d",
       0,
       1,
       {"a bc", "d"},
       0},
      {"commandline: the platform's escapes (\\\" a quote, doubled backslashes before one)",
       2,
       nullptr,
       "\"C:\\sp ace\\q\\\"b.bmp\" \"C:\\sp ace\\\\\" x\\y.bmp \"\"",
       0,
       1,
       {"C:\\sp ace\\q\"b.bmp", "C:\\sp ace\\", "x\\y.bmp"},
       0},
      {"commandline: a trail byte 0x5C before a quote is no backslash",
       2,
       nullptr,
       "\"C:\\表\" y.bmp",
       0,
       1,
       {"C:\\表", "y.bmp"},
       0},
      {"commandline: empty", 2, nullptr, "", 0, 1, {}, 0},
      {"null list of names",
       3,
       "C:\\ignored",
       Nul({"C:\\a.bmp", "D:\\表\\b.png"}),
       0,
       1,
       {"C:\\a.bmp", "D:\\表\\b.png"},
       0},
      {"unknown mode", 4, nullptr, "a.bmp", 0, 0, {}, 0},
  };
  // Taken before the first call, so a block left behind shows up in the row that caused it.
  const int blocks = kqGetMemoryHandleCount();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Count and prefix length start at -1 to show that the call sets them: no row expects a
    // negative prefix, not even the one with the unknown mode.
    FileNameList list{c.keepNames, -1, -1, nullptr};
    EXPECT_EQ(kqImage_GetFileName(c.mode, c.folder, c.text.c_str(), &list), c.result);
    std::vector<std::string> got;
    // Copies the names into strings, as the list is freed before the iteration ends.
    for (int i = 0; i < list.count; ++i) got.emplace_back(list.names[i]);
    EXPECT_EQ(got, c.names);
    EXPECT_EQ(list.prefixLength, c.prefixLength);
    // keepNames is an input and must come back unchanged.
    EXPECT_EQ(list.keepNames, c.keepNames);
    kqImage_FreeFileName(&list);
    EXPECT_EQ(list.count, 0);
    EXPECT_EQ(list.names, nullptr);
    EXPECT_EQ(list.prefixLength, 0);
    EXPECT_EQ(kqGetMemoryHandleCount(), blocks);
  }
}

TEST(GetFileName, NullArgumentsLeaveAnEmptyList) {
  // Starts with stale counts of 3 and no names. A failed call has to reset the count, or a caller
  // looping up to it would read through the null pointer.
  FileNameList list{0, 3, 3, nullptr};
  EXPECT_EQ(kqImage_GetFileName(2, nullptr, nullptr, &list), 0);
  EXPECT_EQ(list.count, 0);
  EXPECT_EQ(list.names, nullptr);
  EXPECT_EQ(kqImage_GetFileName(2, nullptr, "a.bmp", nullptr), 0);
  kqImage_FreeFileName(nullptr);  // nothing to do
}

}  // namespace

}  // namespace filenames_test
