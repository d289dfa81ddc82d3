// PfWriteProfileSections: several sections written in one replacement give the file that
// WritePrivateProfileSectionA makes of them one after the other.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "test_folder.h"
#include "windows.h"

namespace profile_sections_test {  // one unity batch may hold several test files

using namespace std::string_literals;

namespace {

// Checks that a batch of section writes made by one PfWriteProfileSections call has the same
// effect as the equivalent single calls. The first test prepares twin files, edits one by batch
// and the other section by section, and compares their bytes. The other two check that one refused
// section stops the whole batch, and that a batch with nothing to change touches no file. Put and
// Bytes both use nullopt for a missing file, so absence can be set up and compared like any
// content.
class ProfileSections : public pftest::FolderTest {
 protected:
  void SetUp() override { MakeFolder("sections"); }

  // The file's bytes, or none when there is no file.
  std::optional<std::string> Bytes(const std::string& name) const {
    std::ifstream in(L(name), std::ios::binary);
    if (!in) return std::nullopt;
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  void Put(const std::string& name, const std::optional<std::string>& bytes) const {
    // Removing first clears what the previous combination left under this name, so a nullopt start
    // really begins without a file.
    std::remove(L(name).c_str());
    if (!bytes) return;
    std::ofstream out(L(name), std::ios::binary | std::ios::trunc);
    out << *bytes;
  }
};

// A section's list as the profile functions take it: each line ended by a NUL, then one more.
std::string List(const std::vector<std::string>& lines) {
  std::string list;
  // The NUL is appended as a character, so it counts in the string's length: {"k=2"} becomes k=2
  // and two NULs, and an empty vector just one NUL.
  for (const std::string& line : lines) list += line + '\0';
  return list + '\0';
}

// An engaged but empty vector is not the same as none: it empties the section, while none becomes
// a null list pointer, which deletes it.
struct Write {
  const char* section;
  std::optional<std::vector<std::string>> lines;  // none: delete the section
};

std::string Utf16(const std::u16string& text) {
  std::string bytes;
  // Low byte first, as UTF-16LE needs: U+FEFF gives FF FE, and U+65E5 gives E5 65.
  for (char16_t c : text) bytes += {char(c & 0xFF), char(c >> 8)};
  return bytes;
}

TEST_F(ProfileSections, WriteTheFileAsTheSectionWritesOneAfterTheOtherDo) {
  // The row with NUL bytes needs its s suffix; as a plain literal it would end at the first NUL
  // and leave only "[A]".
  const std::vector<std::pair<const char*, std::optional<std::string>>> files = {
      {"no file", std::nullopt},
      {"empty", ""},
      {"blank lines only", "\r\n \t\r\n"},
      {"another section", "[OTHER]\r\nkeep=1\r\n"},
      {"comment first, LF", "; head\n\n[OTHER]\nkeep=1\n"},
      {"sections with comments and blanks",
       "[A]\r\n; note\r\nk=1\r\nOld=2\r\n  \t\r\n\r\n[OTHER]\r\nk=1\r\n[B]\r\nx=3\r\n; "
       "gone\r\n\r\n"},
      {"other case, blanks in headers, no last line end", "[ a ]\nk=9\n[b]\nx=1\n[Tail]\nt=1"},
      {"each section twice", "[B]\na=1\n[A]\nb=2\n[b]\nc=3\n[a]\nd=4\n"},
      {"headers without or with more after the bracket", "[A\nx=1\n[ B ] tail\ny=2\n"},
      {"a bracket as a trail byte", "[\x81]A]\nx=1\n[\x93\xFA]\nz=1\n"},
      {"mixed line ends and stray returns", "[C]\r\r\nk=v\n[A]\r\nz=1\r\nlast"},
      {"NUL bytes", "[A]\0junk\nk=1\n\0tail\n[B]\nq=1\n"s},
      {"UTF-8 with a mark",
       "\xEF\xBB\xBF[OTHER]\r\nname=\xE6\x97\xA5\xE6\x9C\xAC\xC3\xA4\r\n[A]\r\nk=1\r\n"},
      {"UTF-16LE with a mark",
       Utf16(u"\uFEFF[B]\r\nk=1\r\n[OTHER]\r\nname=\u65E5\u672C\u00E4\r\n")},
  };
  // Later entries in a list can depend on earlier ones: "new" deletes the section that "NEW" has
  // just made, and "a" replaces the lines just written for "A".
  const std::vector<std::pair<const char*, std::vector<Write>>> edits = {
      {"two sections replaced",
       {{"A", {{"Style=262", "Path=C:\\写真\\", "Splash= 起動画面.BMP"}}},
        {"B", {{"ItemStyle=1", "  spaced = v  ", "flag", "; note"}}}}},
      {"one replaced, one deleted", {{"A", {{"k=2"}}}, {"B", std::nullopt}}},
      {"replaced with nothing, then a missing one deleted",
       {{"A", std::vector<std::string>{}}, {"NONE", std::nullopt}}},
      {"only deletes", {{"C", std::nullopt}, {"NONE", std::nullopt}}},
      {"made, then deleted", {{"NEW", {{"k=1"}}}, {"new", std::nullopt}}},
      {"one section twice", {{"A", {{"first=1"}}}, {"a", {{"second=2"}}}}},
  };
  for (const auto& [fileName, start] : files) {
    for (const auto& [editName, writes] : edits) {
      SCOPED_TRACE(std::string(fileName) + " / " + editName);
      Put("one.ini", start);
      Put("each.ini", start);
      // Owns the text that the entries in sections point into. It is filled completely before any
      // c_str() is taken, because a growing vector may move its strings. Deletions get an empty
      // placeholder so that both indexes stay in step.
      std::vector<std::string> lists;
      for (const Write& w : writes) lists.push_back(w.lines ? List(*w.lines) : "");
      std::vector<PFPROFILESECTION> sections;
      for (size_t i = 0; i < writes.size(); ++i)
        sections.push_back({writes[i].section, writes[i].lines ? lists[i].c_str() : nullptr});
      // A stale error is planted so that the check after the call proves the call itself sets
      // ERROR_SUCCESS.
      SetLastError(ERROR_GEN_FAILURE);
      ASSERT_TRUE(
          PfWriteProfileSections(S("one.ini").c_str(), sections.data(), UINT(sections.size())));
      EXPECT_EQ(GetLastError(), DWORD(ERROR_SUCCESS));
      for (const PFPROFILESECTION& s : sections)
        ASSERT_TRUE(WritePrivateProfileSectionA(s.lpAppName, s.lpString, S("each.ini").c_str()));
      EXPECT_EQ(Bytes("one.ini"), Bytes("each.ini"));
    }
  }
}

TEST_F(ProfileSections, ASectionTheProfileWriteRefusesWritesNothing) {
  const std::string file = S("refused.ini");
  const std::string start = "[A]\r\nk=1\r\n[B]\r\nx=1\r\n";
  const std::string good = List({"k=2"});
  // Each entry is bad in its own way; the second shows that a blank before the bracket does not
  // hide a header.
  const std::vector<std::pair<const char*, PFPROFILESECTION>> refused = {
      {"line break in a line", {"B", "x=a\r\n[A]\0\0"}},
      {"a line that starts a section", {"B", " [A]\0\0"}},
      {"']' in the name", {"B]", "x=2\0\0"}},
      {"no name", {nullptr, "x=2\0\0"}},
  };
  for (const auto& [name, bad] : refused) {
    SCOPED_TRACE(name);
    Put("refused.ini", start);
    // The valid entry comes first, so a batch that wrote as it went would leave k=2 behind and
    // fail the byte comparison.
    const PFPROFILESECTION sections[] = {{"A", good.c_str()}, bad};
    EXPECT_FALSE(WritePrivateProfileSectionA(bad.lpAppName, bad.lpString, file.c_str()));
    // Clears whatever the single write left, so the error checked below comes from the batch call.
    SetLastError(ERROR_SUCCESS);
    EXPECT_FALSE(PfWriteProfileSections(file.c_str(), sections, 2));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
    EXPECT_EQ(Bytes("refused.ini"), start);
  }
  SetLastError(ERROR_SUCCESS);
  // A null array is refused when the count is 1 but accepted when it is 0; the file still holds
  // the last round's start text in both cases.
  EXPECT_FALSE(PfWriteProfileSections(file.c_str(), nullptr, 1));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
  EXPECT_TRUE(PfWriteProfileSections(file.c_str(), nullptr, 0));
  EXPECT_EQ(Bytes("refused.ini"), start);
}

// A write that changes nothing leaves the file alone: not rewritten (its stray returns and line
// ends stay), and a missing one not made.
TEST_F(ProfileSections, AWriteThatChangesNothingLeavesTheFile) {
  // The doubled return and the unterminated last line would probably not survive a rewrite, which
  // makes equal bytes a telling check.
  const std::string start = "[A]\r\r\nk=1\nlast";
  Put("same.ini", start);
  const PFPROFILESECTION deletes[] = {{"NONE", nullptr}, {"OTHER", nullptr}};
  EXPECT_TRUE(PfWriteProfileSections(S("same.ini").c_str(), deletes, 2));
  EXPECT_EQ(Bytes("same.ini"), start);
  EXPECT_TRUE(PfWriteProfileSections(S("missing.ini").c_str(), deletes, 2));
  EXPECT_EQ(Bytes("missing.ini"), std::nullopt);
}

}  // namespace

}  // namespace profile_sections_test
