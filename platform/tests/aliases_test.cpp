// Linux names without a Shift-JIS form reach the suite as aliases: listed by FindFirstFileA
// (also as cAlternateFileName), given out in paths, taken by the file functions and mapped
// back to the real name. Python's cp932 codec confirms that the fixture names have no form.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "kernel/codepage_internal.h"
#include "python_oracle.h"
#include "test_folder.h"
#include "windows.h"

namespace aliases_test {  // one unity batch may hold several test files

namespace fs = std::filesystem;

namespace {

std::string U8(const char8_t* s) { return reinterpret_cast<const char*>(s); }

class Aliases : public pftest::FolderTest {
 protected:
  void SetUp() override {
    MakeFolder("aliases");
    for (const auto& n : names_) std::ofstream(L(n)) << "content of " << n;
    std::ofstream(L("plain.txt")) << "plain";
  }
  // Real name -> what the listing shows for it (cFileName, cAlternateFileName).
  std::map<std::string, std::pair<std::string, std::string>> List(const std::string& pattern) {
    std::map<std::string, std::pair<std::string, std::string>> out;
    WIN32_FIND_DATAA d;
    HANDLE h = FindFirstFileA(S(pattern).c_str(), &d);
    if (h == INVALID_HANDLE_VALUE) return out;
    do {
      std::string shown = d.cFileName, alt = d.cAlternateFileName;
      // Which real file: read it through the shown name.
      std::ifstream in;
      char linux[4096];
      if (PfToLinuxPath(S(shown).c_str(), linux, sizeof linux))
        out[fs::path(linux).filename().string()] = {shown, alt};
    } while (FindNextFileA(h, &d));
    FindClose(h);
    return out;
  }
  std::string ReadThrough(const std::string& suitePath) {
    HANDLE f = CreateFileA(suitePath.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                           0, nullptr);
    if (f == INVALID_HANDLE_VALUE) return "<none>";
    char buf[256];
    DWORD n = 0;
    ReadFile(f, buf, sizeof buf, &n, nullptr);
    CloseHandle(f);
    return std::string(buf, n);
  }

  const std::vector<std::string> names_ = {U8(u8"写真😀.jpg"), U8(u8"😀"), U8(u8"ab😀cd.jpeg"),
                                           U8(u8"Ω한국어.png"), U8(u8"写真😃.jpg")};
};

TEST_F(Aliases, ListedOpenedAndGivenOut) {
  // The fixture names really have no Shift-JIS form (Python's cp932 codec).
  std::vector<std::optional<std::string>> encodable;
  if (suitetest::PythonTable("def answer(data):\n"
                             "  try:\n    data.decode('utf-8').encode('cp932'); return b'yes'\n"
                             "  except UnicodeEncodeError: return b'no'",
                             names_, &encodable)) {
    for (const auto& e : encodable) EXPECT_EQ(e.value_or("?"), "no");
  }

  auto listed = List("*");
  std::set<std::string> shownNames;
  for (const auto& n : names_) {
    SCOPED_TRACE(n);
    ASSERT_EQ(listed.count(n), 1u);
    const auto& [shown, alt] = listed[n];
    EXPECT_EQ(shown, alt);
    EXPECT_EQ(shown.find('?'), std::string::npos);
    EXPECT_LE(shown.size(), 12u);
    EXPECT_NE(shown.find('~'), std::string::npos);
    std::string back;
    EXPECT_TRUE(pf::SjisToUtf8(shown, back));  // a real Shift-JIS name
    shownNames.insert(shown);
    EXPECT_EQ(ReadThrough(S(shown)), "content of " + n);
    // Paths the layer gives out use the alias; short and long names answer it.
    char suite[MAX_PATH];
    ASSERT_GT(PfFromLinuxPath(L(n).c_str(), suite, sizeof suite), 0u);
    EXPECT_EQ(std::string(suite), S(shown));
    char other[MAX_PATH];
    EXPECT_EQ(GetShortPathNameA(suite, other, MAX_PATH), strlen(suite));
    EXPECT_STREQ(other, suite);
    EXPECT_EQ(GetLongPathNameA(suite, other, MAX_PATH), strlen(suite));
    EXPECT_STREQ(other, suite);
  }
  EXPECT_EQ(shownNames.size(), names_.size());
  EXPECT_EQ(listed["plain.txt"], (std::pair<std::string, std::string>{"plain.txt", ""}));
  // The same aliases on every listing; extensions that convert are kept (three bytes).
  EXPECT_EQ(List("*"), listed);
  auto jpgs = List("*.jpg");
  EXPECT_EQ(jpgs.size(), 2u);
  EXPECT_EQ(List("*.jpe").size(), 1u);  // "ab😀cd.jpeg"
  const std::string photo = U8(u8"写真😀.jpg"), smile = U8(u8"😀"), korean = U8(u8"Ω한국어.png");
  EXPECT_EQ(listed[photo].first.substr(0, 2), "写");

  // Other file functions take the alias: attributes, copy, move, delete.
  const std::string alias = S(listed[smile].first);
  EXPECT_NE(GetFileAttributesA(alias.c_str()), INVALID_FILE_ATTRIBUTES);
  EXPECT_TRUE(CopyFileA(alias.c_str(), S("copy.txt").c_str(), TRUE));
  EXPECT_EQ(ReadThrough(S("copy.txt")), "content of " + smile);
  const std::string moved = S(listed[korean].first);
  EXPECT_TRUE(MoveFileA(moved.c_str(), S("moved.png").c_str()));
  EXPECT_TRUE(fs::exists(L("moved.png")));
  EXPECT_TRUE(DeleteFileA(alias.c_str()));
  EXPECT_FALSE(fs::exists(L(smile)));
  // An alias-like name that names nothing stays missing.
  EXPECT_EQ(GetFileAttributesA(S("~00000").c_str()), INVALID_FILE_ATTRIBUTES);
}

// A Linux name that does not exist yet and has no Shift-JIS form has no alias: it is refused,
// so that two such names never reach one file of a lossy spelling ("??a.emb"). Existing names
// keep their aliases, also as folders of a new name that converts.
TEST_F(Aliases, NewNamesWithoutAFormAreRefused) {
  const std::string smile = U8(u8"😀");
  char suite[MAX_PATH];
  for (const std::string& name : {U8(u8"😀a.emb"), U8(u8"🎉a.emb"), U8(u8"missing😀/new.emb")}) {
    SCOPED_TRACE(name);
    SetLastError(0);
    EXPECT_EQ(PfFromLinuxPath(L(name).c_str(), suite, sizeof suite), 0u);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_NAME));
  }
  // An existing folder without a form and a new name that converts: its alias, then the name.
  fs::remove(L(smile));
  fs::create_directory(L(smile));
  ASSERT_GT(PfFromLinuxPath(L(smile + "/new.emb").c_str(), suite, sizeof suite), 0u);
  const std::string inFolder = suite;
  EXPECT_EQ(inFolder.substr(inFolder.size() - 8), "\\new.emb");
  EXPECT_NE(inFolder.find('~'), std::string::npos);
  EXPECT_EQ(inFolder.find('?'), std::string::npos);
  ASSERT_TRUE(PfReplaceFileContents(inFolder.c_str(), "x", 1, TRUE));
  EXPECT_TRUE(fs::exists(L(smile + "/new.emb")));
}

}  // namespace

}  // namespace aliases_test
