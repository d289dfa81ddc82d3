// SHFileOperationA (FO_DELETE): the confirmation through the automation hook, deleting for
// good, the freedesktop.org Trash (files/ and info/*.trashinfo under a private
// $XDG_DATA_HOME), wildcards, links, errors.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "child_process.h"
#include "windows.h"
#include "message_boxes.h"
#include "python_oracle.h"

namespace shell_fileop_test {  // one unity batch may hold several test files

namespace fs = std::filesystem;

namespace {

// In C++20 a u8 literal consists of char8_t, which std::string does not take. File names on disk
// are UTF-8, while plain literals here hold the Shift-JIS bytes that the suite's strings use.
std::string U8(const char8_t* s) { return reinterpret_cast<const char*>(s); }

// Turns a Linux path into the suite's form with backslashes and Shift-JIS. A failed conversion
// gives an empty string.
std::string Suite(const fs::path& linux) {
  char buf[4096];
  DWORD n = PfFromLinuxPath(linux.c_str(), buf, sizeof buf);
  return n ? std::string(buf, n) : std::string();
}

void Write(const fs::path& p, const std::string& bytes) {
  std::ofstream(p, std::ios::binary) << bytes;
}
// A missing file reads as an empty string, so comparing with non-empty content also proves that
// the file is there.
std::string Read(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}
// lstat does not follow links, so a link counts as existing even when its target is gone.
bool Exists(const fs::path& p) {
  struct stat st;
  return lstat(p.c_str(), &st) == 0;
}

// path stays percent-escaped as in the file; Unescape decodes it.
struct TrashInfo {
  bool ok = false;
  std::string path, date;
};
// ok needs the exact "[Trash Info]" header on the first line and a non-empty value for both keys.
// Their order does not matter, and other lines are ignored.
TrashInfo ParseInfo(const fs::path& p) {
  TrashInfo r;
  std::ifstream in(p);
  std::string line;
  if (!std::getline(in, line) || line != "[Trash Info]") return r;
  while (std::getline(in, line)) {
    if (line.rfind("Path=", 0) == 0)
      r.path = line.substr(5);
    else if (line.rfind("DeletionDate=", 0) == 0)
      r.date = line.substr(13);
  }
  r.ok = !r.path.empty() && !r.date.empty();
  return r;
}

// The Path= values decoded by python3 (urllib.parse, one run for all), independent of the
// code under test; a plain %XX decode when python3 is missing.
std::vector<std::string> Unescape(const std::vector<std::string>& escaped) {
  // One answer for each input, in the same order; an entry without an answer falls back to the
  // plain decode below.
  std::vector<std::optional<std::string>> answers;
  const bool python = suitetest::PythonTable(
      "import urllib.parse\ndef answer(data): return urllib.parse.unquote_to_bytes(data)", escaped,
      &answers);
  std::vector<std::string> out;
  for (size_t k = 0; k < escaped.size(); ++k) {
    if (python && answers[k]) {
      out.push_back(*answers[k]);
      continue;
    }
    const std::string& e = escaped[k];
    std::string plain;
    for (size_t i = 0; i < e.size(); ++i) {
      // Both digits must lie within the string. For "a%20b" the '%' at index 1 takes "20" as hex,
      // adds a blank and moves on to "b".
      if (e[i] == '%' && i + 2 < e.size()) {
        plain += static_cast<char>(std::stoi(e.substr(i + 1, 2), nullptr, 16));
        i += 2;
      } else {
        plain += e[i];
      }
    }
    out.push_back(plain);
  }
  return out;
}

// YYYY-MM-DDThh:mm:ss with plausible field values.
bool IsDate(const std::string& s) {
  // Each 'd' stands for a digit and the other characters for themselves. This check runs first, so
  // the number conversion below sees digits only.
  const std::string shape = "dddd-dd-ddTdd:dd:dd";
  if (s.size() != shape.size()) return false;
  for (size_t i = 0; i < s.size(); ++i)
    if (shape[i] == 'd' ? !isdigit(static_cast<unsigned char>(s[i])) : s[i] != shape[i])
      return false;
  // Reads two digits at a fixed offset: 5 is the month, 8 the day, 11 the hour, 14 the minute and
  // 17 the second, where 60 allows for a leap second.
  auto num = [&](size_t at) { return std::stoi(s.substr(at, 2)); };
  return num(5) >= 1 && num(5) <= 12 && num(8) >= 1 && num(8) <= 31 && num(11) <= 23 &&
         num(14) <= 59 && num(17) <= 60;
}

// Gives each test a new root with a work folder for the victims and a private XDG_DATA_HOME, both
// under one root so that the trash lies near the items. Tests go through Delete, then look at the
// disk, the trash and the recorded boxes.
class FileOp : public ::testing::Test {
 protected:
  void SetUp() override {
    char data[4096];
    ASSERT_GT(PfGetDataFolder(data, sizeof data), 0u);
    // mkdtemp replaces the X's in place, so tmpl holds the real folder name afterwards.
    std::string tmpl = std::string(data) + "/fileop-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
    root_ = tmpl;
    work_ = root_ / "work";
    xdg_ = root_ / "xdg";
    // Only the path is set; the folder is not created, so the first trashed item has to bring the
    // trash into being.
    trash_ = xdg_ / "Trash";
    fs::create_directories(work_);
    fs::create_directories(xdg_);
    if (const char* old = getenv("XDG_DATA_HOME")) oldXdg_ = old, hadXdg_ = true;
    setenv("XDG_DATA_HOME", xdg_.c_str(), 1);
    // Follows the change of XDG_DATA_HOME, here and in TearDown, so that a value cached earlier is
    // not used further.
    PfResetEnvironmentCache();
    g_boxes.clear();
    g_answers.clear();
    PfGetModalRecords(nullptr, 0);
    PfModalRecord drain[64];
    // Reads until no records are left, because DefaultAnswerIsYes counts exactly one.
    while (PfGetModalRecords(drain, 64) > 0) {
    }
    PfSetModalHook(AnswerBox, nullptr);
  }
  void TearDown() override {
    PfSetModalHook(nullptr, nullptr);
    if (hadXdg_)
      setenv("XDG_DATA_HOME", oldXdg_.c_str(), 1);
    else
      unsetenv("XDG_DATA_HOME");
    PfResetEnvironmentCache();
    std::error_code ec;
    // The overload with an error code does not throw, so a failed clean-up does not disturb
    // TearDown.
    fs::remove_all(root_, ec);
  }

  // Runs FO_DELETE on the names (suite paths); returns the result, *aborted the flag.
  int Delete(const std::vector<std::string>& names, WORD flags, BOOL* aborted = nullptr) {
    // Builds the list SHFileOperationA expects: each name ends in a NUL and one more NUL closes
    // the list, so two names give "a\0b\0\0". The NUL is added as a one-character string because
    // appending the literal "\0" would add nothing.
    std::string list;
    for (const auto& n : names) list += n + std::string(1, '\0');
    list += '\0';
    SHFILEOPSTRUCTA op{};
    op.hwnd = nullptr;
    op.wFunc = FO_DELETE;
    op.pFrom = list.c_str();
    op.fFlags = flags;
    // Neither TRUE nor FALSE, so a flag the call leaves untouched can be told from one it sets.
    op.fAnyOperationsAborted = 77;
    op.lpszProgressTitle = "ファイルの削除中...";
    int r = SHFileOperationA(&op);
    if (aborted) *aborted = op.fAnyOperationsAborted;
    return r;
  }
  // Sorted names in files/; a trash that does not exist yet counts as empty.
  std::vector<std::string> TrashFiles() {
    std::vector<std::string> out;
    if (!fs::exists(trash_ / "files")) return out;
    for (auto& e : fs::directory_iterator(trash_ / "files"))
      out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
  }

  fs::path root_, work_, xdg_, trash_;
  std::string oldXdg_;
  bool hadXdg_ = false;
};

TEST_F(FileOp, OneFileToTheTrash) {
  // A space and a '%' in the name so that Path= must escape them.
  const fs::path file = work_ / "a b%.txt";
  Write(file, "picture bytes\n");
  // Starts as TRUE, so the check for FALSE means that Delete handed back a new value.
  BOOL aborted = TRUE;
  EXPECT_EQ(Delete({Suite(file)}, FOF_ALLOWUNDO | FOF_FILESONLY, &aborted), 0);
  EXPECT_FALSE(aborted);
  EXPECT_FALSE(Exists(file));
  ASSERT_EQ(g_boxes.size(), 1u);
  EXPECT_EQ(g_boxes[0].caption, "ファイルの削除の確認");
  EXPECT_EQ(g_boxes[0].text, "'a b%.txt' をごみ箱に移しますか?");
  EXPECT_EQ(Read(trash_ / "files" / "a b%.txt"), "picture bytes\n");
  TrashInfo info = ParseInfo(trash_ / "info" / "a b%.txt.trashinfo");
  ASSERT_TRUE(info.ok);
  EXPECT_EQ(info.path.find(' '), std::string::npos);
  // The blank becomes %20 and the '%' itself %25; without the latter the name could not be decoded
  // unambiguously.
  EXPECT_NE(info.path.find("a%20b%25.txt"), std::string::npos) << info.path;
  EXPECT_EQ(Unescape({info.path})[0], file.string());
  EXPECT_TRUE(IsDate(info.date)) << info.date;
  struct stat st;
  ASSERT_EQ(stat((trash_ / "info" / "a b%.txt.trashinfo").c_str(), &st), 0);
  // The info file tells where the item came from, and only its owner may read it.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(FileOp, SameNameTwiceGetsUniqueTrashNames) {
  fs::create_directories(work_ / "one");
  fs::create_directories(work_ / "two");
  Write(work_ / "one" / "x.jpg", "first");
  Write(work_ / "two" / "x.jpg", "second");
  EXPECT_EQ(Delete({Suite(work_ / "one" / "x.jpg")}, FOF_ALLOWUNDO | FOF_NOCONFIRMATION), 0);
  EXPECT_EQ(Delete({Suite(work_ / "two" / "x.jpg")}, FOF_ALLOWUNDO | FOF_NOCONFIRMATION), 0);
  // The first item keeps its name and sorts first; the second name is left open and must merely
  // differ.
  auto names = TrashFiles();
  ASSERT_EQ(names.size(), 2u);
  EXPECT_EQ(names[0], "x.jpg");
  // Each trashed item has its own info file naming where it came from.
  std::vector<std::string> paths;
  for (const auto& n : names) {
    TrashInfo info = ParseInfo(trash_ / "info" / (n + ".trashinfo"));
    ASSERT_TRUE(info.ok) << n;
    paths.push_back(info.path);
  }
  std::vector<std::string> origins = Unescape(paths);
  for (size_t k = 0; k < names.size(); ++k) {
    // Matches content to origin through the info file, so a pair of swapped info files would be
    // caught.
    EXPECT_EQ(Read(trash_ / "files" / names[k]),
              origins[k] == (work_ / "one" / "x.jpg").string() ? "first" : "second");
  }
  std::sort(origins.begin(), origins.end());
  EXPECT_EQ(origins[0], (work_ / "one" / "x.jpg").string());
  EXPECT_EQ(origins[1], (work_ / "two" / "x.jpg").string());
  EXPECT_TRUE(g_boxes.empty());  // FOF_NOCONFIRMATION asks nothing
}

TEST_F(FileOp, ShiftJisNames) {
  // "表" has the trail byte 0x5C ('\') in Shift-JIS; "ソ" too.
  const fs::path folder = work_ / U8(u8"ソフト");
  fs::create_directories(folder);
  const fs::path file = folder / U8(u8"表.jpg");
  Write(file, "data");
  const std::string suite = Suite(file);
  // A precondition: the converted path must hold the Shift-JIS bytes. Code that took the 0x5C
  // inside "表" for a separator would cut the name at the wrong place.
  ASSERT_NE(suite.find("表.jpg"), std::string::npos);
  EXPECT_EQ(Delete({suite}, FOF_ALLOWUNDO), 0);
  EXPECT_FALSE(Exists(file));
  ASSERT_EQ(g_boxes.size(), 1u);
  EXPECT_EQ(g_boxes[0].text, "'表.jpg' をごみ箱に移しますか?");
  EXPECT_EQ(Read(trash_ / "files" / U8(u8"表.jpg")), "data");
  TrashInfo info = ParseInfo(trash_ / "info" / U8(u8"表.jpg.trashinfo"));
  ASSERT_TRUE(info.ok);
  EXPECT_NE(info.path.find("%E8%A1%A8.jpg"), std::string::npos) << info.path;  // UTF-8, escaped
  EXPECT_EQ(Unescape({info.path})[0], file.string());
  // Deleted for good through a wildcard in a Shift-JIS folder.
  Write(folder / U8(u8"表2.jpg"), "x");
  // The pattern is hard in the same way: the 0x5C byte stands right before the '*'.
  EXPECT_EQ(Delete({Suite(folder) + "\\表*.jpg"}, FOF_NOCONFIRMATION), 0);
  EXPECT_FALSE(Exists(folder / U8(u8"表2.jpg")));
}

// Names too long for info/<name>.trashinfo still go to the trash, under a shorter name that
// keeps the extension and is cut at a character boundary; Path= names the item whole.
TEST_F(FileOp, LongNamesGoToTheTrashUnderShorterNames) {
  // 83 characters of 3 bytes make 249 bytes, and ".jpg" brings the name to 253.
  std::string kanji;
  for (int i = 0; i < 83; ++i) kanji += U8(u8"表");
  const struct {
    std::string name;  // on disk (UTF-8)
    size_t unit;       // bytes of each character before the extension
  } kCases[] = {
      {std::string(246, 'n') + ".jpg", 1},  // 250 bytes
      {std::string(251, 'n') + ".jpg", 1},  // 255 bytes, the same start: a second short name
      {std::string(255, 'm'), 1},           // no extension
      {kanji + ".jpg", 3},                  // 253 bytes; 245 - 6 falls inside a character
  };
  // Holds the trash names seen so far, so that each round can pick out the one it added.
  std::set<std::string> trashed;
  std::vector<std::string> paths, expected;
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name.size());
    const fs::path file = work_ / c.name;
    Write(file, c.name);
    ASSERT_TRUE(Exists(file));
    EXPECT_EQ(Delete({Suite(file)}, FOF_ALLOWUNDO | FOF_NOCONFIRMATION), 0);
    EXPECT_FALSE(Exists(file));
    std::string added;
    // insert reports whether the name was new, which leaves the name of this round's item in
    // added.
    for (const auto& n : TrashFiles())
      if (trashed.insert(n).second) added = n;
    ASSERT_FALSE(added.empty()) << "deleted for good instead";
    const std::string ext = c.name.size() > 4 && c.name[c.name.size() - 4] == '.' ? ".jpg" : "";
    // A file name has at most 255 bytes and ".trashinfo" takes 10 of them, so 245 are left for the
    // name in the trash.
    EXPECT_LE(added.size() + std::string(".trashinfo").size(), 255u);
    const size_t tilde = added.rfind('~');
    ASSERT_NE(tilde, std::string::npos) << added;
    EXPECT_EQ(added.substr(tilde + 2), ext) << added;  // "~<digit>" then the extension
    EXPECT_EQ(tilde % c.unit, 0u) << added;            // whole characters only
    // The part from the tilde on, such as "~1.jpg", has 6 bytes, which leaves 239 for the start.
    // With 3-byte characters 79 fit, so the tilde is at 237, and 237 + 3 is more than 239: one
    // more character would not fit. A shorter cut fails here.
    EXPECT_GT(tilde + c.unit, 245 - (added.size() - tilde)) << added;  // as long as fits
    // What precedes the tilde must be the unchanged start of the original name.
    EXPECT_EQ(c.name.compare(0, tilde, added, 0, tilde), 0) << added;
    EXPECT_EQ(Read(trash_ / "files" / added), c.name);
    TrashInfo info = ParseInfo(trash_ / "info" / (added + ".trashinfo"));
    ASSERT_TRUE(info.ok) << added;
    paths.push_back(info.path);
    expected.push_back(file.string());
  }
  // The first two names agree in their first 239 bytes, so they stay apart only through the digit
  // after the tilde.
  EXPECT_EQ(trashed.size(), std::size(kCases));
  EXPECT_EQ(Unescape(paths), expected);
}

TEST_F(FileOp, FolderWithContentsGoesToTheTrashWhole) {
  fs::create_directories(work_ / "album" / "sub");
  Write(work_ / "album" / "a.jpg", "a");
  Write(work_ / "album" / "sub" / "b.jpg", "b");
  EXPECT_EQ(Delete({Suite(work_ / "album")}, FOF_ALLOWUNDO), 0);
  EXPECT_FALSE(Exists(work_ / "album"));
  EXPECT_EQ(Read(trash_ / "files" / "album" / "a.jpg"), "a");
  EXPECT_EQ(Read(trash_ / "files" / "album" / "sub" / "b.jpg"), "b");
  // The folder is one item with one info file, under the folder's own name.
  EXPECT_TRUE(ParseInfo(trash_ / "info" / "album.trashinfo").ok);
}

// Wildcards (with and without FOF_FILESONLY), several names, permanent deletion, links.
TEST_F(FileOp, Table) {
  // One row is one Delete call on a fresh tree. The flags and answers go in; the result, the abort
  // flag, the files gone and kept and the box texts are compared afterwards.
  struct Case {
    const char* what;
    std::vector<std::string> names;  // relative to the work folder, '\' separators
    WORD flags;
    // Replies for AnswerBox, in order; in the rows without any, the deletion is expected to go
    // ahead.
    std::vector<int> answers;
    int result;
    // Answering No is no error: those rows expect result 0 with the flag TRUE, while the failing
    // rows expect an error code with FALSE.
    BOOL aborted;
    std::vector<std::string> gone, kept;
    // One entry for each expected box, so an empty list demands that no box appears.
    std::vector<std::string> texts;  // the boxes' texts
  } cases[] = {
      {"wildcard, files only",
       {"d\\*.*"},
       FOF_FILESONLY,
       {},
       0,
       FALSE,
       {"d/a.jpg", "d/b.png"},
       {"d/sub/c.jpg", "d/link", "target/keep.txt"},
       {"これらの 2 個の項目を削除しますか?"}},
      {"wildcard with folders",
       {"d\\*"},
       0,
       {},
       0,
       FALSE,
       {"d/a.jpg", "d/b.png", "d/sub", "d/link"},
       {"d", "target/keep.txt"},
       {"これらの 4 個の項目を削除しますか?"}},
      {"pattern",
       {"d\\*.JPG"},
       FOF_FILESONLY,
       {},
       0,
       FALSE,
       {"d/a.jpg"},
       {"d/b.png"},
       {"'a.jpg' を削除しますか?"}},
      {"two names",
       {"d\\a.jpg", "d\\b.png"},
       FOF_ALLOWUNDO,
       {},
       0,
       FALSE,
       {"d/a.jpg", "d/b.png"},
       {"d/sub"},
       {"これらの 2 個の項目をごみ箱に移しますか?"}},
      {"no deletes nothing",
       {"d\\a.jpg", "d\\sub"},
       0,
       {IDNO},
       0,
       TRUE,
       {},
       {"d/a.jpg", "d/sub/c.jpg"},
       {"これらの 2 個の項目を削除しますか?"}},
      {"no to the trash",
       {"d"},
       FOF_ALLOWUNDO,
       {IDNO},
       0,
       TRUE,
       {},
       {"d/a.jpg"},
       {"'d' をごみ箱に移しますか?"}},
      {"folder for good", {"d"}, FOF_NOCONFIRMATION, {}, 0, FALSE, {"d"}, {"target/keep.txt"}, {}},
      {"link to a folder",
       {"d\\link"},
       0,
       {},
       0,
       FALSE,
       {"d/link"},
       {"target/keep.txt", "target"},
       {"'link' を削除しますか?"}},
      {"link to a folder, trashed",
       {"d\\link"},
       FOF_ALLOWUNDO | FOF_NOCONFIRMATION,
       {},
       0,
       FALSE,
       {"d/link"},
       {"target/keep.txt"},
       {}},
      {"relative name, '/' separators",
       {"d/sub/c.jpg"},
       FOF_NOCONFIRMATION,
       {},
       0,
       FALSE,
       {"d/sub/c.jpg"},
       {"d/sub"},
       {}},
      {"case-insensitive name",
       {"D\\A.JPG"},
       FOF_NOCONFIRMATION,
       {},
       0,
       FALSE,
       {"d/a.jpg"},
       {},
       {}},
      {"missing file",
       {"d\\a.jpg", "d\\none.jpg"},
       0,
       {},
       ERROR_FILE_NOT_FOUND,
       FALSE,
       {},
       {"d/a.jpg"},
       {"'none.jpg' を削除できません。"}},
      {"missing folder",
       {"nowhere\\x.jpg"},
       0,
       {},
       ERROR_PATH_NOT_FOUND,
       FALSE,
       {},
       {},
       {"'x.jpg' を削除できません。"}},
      {"wildcard matching nothing",
       {"d\\*.gif"},
       0,
       {},
       ERROR_FILE_NOT_FOUND,
       FALSE,
       {},
       {"d/a.jpg"},
       {"'*.gif' を削除できません。"}},
      {"missing, no error box",
       {"d\\none.jpg"},
       FOF_NOERRORUI,
       {},
       ERROR_FILE_NOT_FOUND,
       FALSE,
       {},
       {},
       {}},
  };
  // The destructor restores the old folder when the test body ends, also after a failed ASSERT,
  // and so before TearDown deletes the work folder.
  struct InFolder {  // relative names are taken from the work folder
    explicit InFolder(const fs::path& p) : old(fs::current_path()) { fs::current_path(p); }
    ~InFolder() { fs::current_path(old); }
    fs::path old;
  } inWork(work_);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The tree is rebuilt for each row, but the trash is not emptied, so the link trashed in one
    // row is still there for the check after the loop.
    fs::remove_all(work_ / "d");
    fs::remove_all(work_ / "target");
    fs::create_directories(work_ / "d" / "sub");
    fs::create_directories(work_ / "target");
    Write(work_ / "d" / "a.jpg", "a");
    Write(work_ / "d" / "b.png", "b");
    Write(work_ / "d" / "sub" / "c.jpg", "c");
    Write(work_ / "target" / "keep.txt", "keep");
    // The link points out of "d" to a folder with a file in it; a deletion that followed the link
    // would take keep.txt along.
    fs::create_directory_symlink(work_ / "target", work_ / "d" / "link");
    g_boxes.clear();
    g_answers.assign(c.answers.begin(), c.answers.end());
    std::vector<std::string> names;
    // A name starting with "d/" is passed as it stands and found through the current folder. The
    // others get the work folder in front, so "d\a.jpg" becomes a full path.
    for (const auto& n : c.names)
      names.push_back(n[0] == 'd' && n[1] == '/' ? n : Suite(work_) + "\\" + n);
    BOOL aborted = 77;
    EXPECT_EQ(Delete(names, c.flags, &aborted), c.result);
    EXPECT_EQ(aborted, c.aborted);
    for (const auto& g : c.gone) EXPECT_FALSE(Exists(work_ / g)) << g;
    // In the row with a.jpg and none.jpg this shows that one missing name stops the whole call
    // before anything is deleted.
    for (const auto& k : c.kept) EXPECT_TRUE(Exists(work_ / k)) << k;
    ASSERT_EQ(g_boxes.size(), c.texts.size());
    for (size_t i = 0; i < c.texts.size(); ++i) {
      EXPECT_EQ(g_boxes[i].text, c.texts[i]);
      // A failing row shows just the error box, without a confirmation before it, so the expected
      // result decides the caption.
      EXPECT_EQ(g_boxes[i].caption,
                c.result != 0 ? "ファイルの削除エラー" : "ファイルの削除の確認");
    }
  }
  // The trashed link is a link in the trash, its target untouched.
  struct stat st;
  // lstat looks at the link itself; stat would describe the target folder.
  ASSERT_EQ(lstat((trash_ / "files" / "link").c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  EXPECT_EQ(Read(work_ / "target" / "keep.txt"), "keep");
}

// Without FOF_ALLOWUNDO nothing reaches the trash.
TEST_F(FileOp, WithoutAllowUndoDeletedForGood) {
  Write(work_ / "a.jpg", "a");
  EXPECT_EQ(Delete({Suite(work_ / "a.jpg")}, 0), 0);
  EXPECT_FALSE(Exists(work_ / "a.jpg"));
  EXPECT_TRUE(TrashFiles().empty());
  ASSERT_EQ(g_boxes.size(), 1u);
  EXPECT_EQ(g_boxes[0].text, "'a.jpg' を削除しますか?");
}

// Headless without a hook the confirmation takes its default answer, Yes.
TEST_F(FileOp, DefaultAnswerIsYes) {
  // Removes the hook from SetUp, so the box has to take its default answer and can be seen only
  // through the modal records.
  PfSetModalHook(nullptr, nullptr);
  Write(work_ / "a.jpg", "a");
  BOOL aborted = TRUE;
  EXPECT_EQ(Delete({Suite(work_ / "a.jpg")}, FOF_ALLOWUNDO, &aborted), 0);
  EXPECT_FALSE(aborted);
  EXPECT_FALSE(Exists(work_ / "a.jpg"));
  PfModalRecord rec[4];
  ASSERT_EQ(PfGetModalRecords(rec, 4), 1);
  EXPECT_EQ(rec[0].kind, PF_MODAL_MESSAGEBOX);
  EXPECT_EQ(rec[0].result, IDYES);
  EXPECT_STREQ(rec[0].title, "ファイルの削除の確認");
}

// When no trash can take an item (here the home trash is a plain file), it is deleted for
// good only after a second question.
TEST_F(FileOp, NoTrashAsksAgain) {
  // A plain file where the trash folder should be makes it impossible to create files/ and info/
  // below it.
  Write(trash_, "not a folder");
  Write(work_ / "a.jpg", "a");
  BOOL aborted = FALSE;
  // Yes to the trash, then No to deleting for good: the file must stay and the call counts as
  // aborted.
  g_answers = {IDYES, IDNO};
  EXPECT_EQ(Delete({Suite(work_ / "a.jpg")}, FOF_ALLOWUNDO, &aborted), 0);
  EXPECT_TRUE(aborted);
  EXPECT_TRUE(Exists(work_ / "a.jpg"));
  ASSERT_EQ(g_boxes.size(), 2u);
  EXPECT_EQ(g_boxes[1].text, "'a.jpg' はごみ箱に移せません。完全に削除しますか?");
  EXPECT_EQ(g_boxes[1].caption, "ファイルの削除の確認");

  g_boxes.clear();
  g_answers = {IDYES, IDYES};
  EXPECT_EQ(Delete({Suite(work_ / "a.jpg")}, FOF_ALLOWUNDO, &aborted), 0);
  EXPECT_FALSE(aborted);
  EXPECT_FALSE(Exists(work_ / "a.jpg"));
  EXPECT_EQ(g_boxes.size(), 2u);

  g_boxes.clear();
  Write(work_ / "b.jpg", "b");
  // With FOF_NOCONFIRMATION the second question is skipped as well, and the file is deleted for
  // good.
  EXPECT_EQ(Delete({Suite(work_ / "b.jpg")}, FOF_ALLOWUNDO | FOF_NOCONFIRMATION, &aborted), 0);
  EXPECT_FALSE(Exists(work_ / "b.jpg"));
  EXPECT_TRUE(g_boxes.empty());
  EXPECT_EQ(Read(trash_), "not a folder");
}

TEST_F(FileOp, BadArgumentsAndOtherOperations) {
  SHFILEOPSTRUCTA op{};
  op.wFunc = FO_DELETE;
  EXPECT_EQ(SHFileOperationA(&op), ERROR_INVALID_PARAMETER);  // null list
  // The literal has its own NUL plus the closing one, which makes a list that ends before the
  // first name.
  op.pFrom = "\0";
  EXPECT_EQ(SHFileOperationA(&op), ERROR_INVALID_PARAMETER);  // empty list
  EXPECT_EQ(SHFileOperationA(nullptr), ERROR_INVALID_PARAMETER);
  Write(work_ / "a.jpg", "a");
  // Two NULs: one ends the name, the other the list.
  const std::string list = Suite(work_ / "a.jpg") + std::string(2, '\0');
  op.pFrom = list.c_str();
  const std::string to = Suite(work_ / "b.jpg") + std::string(2, '\0');
  op.pTo = to.c_str();
  // Outside the FO_ operations, which run from 1 to 4. Both lists are valid by now, so the error
  // can come only from this value.
  op.wFunc = 9;
  EXPECT_EQ(SHFileOperationA(&op), ERROR_INVALID_PARAMETER);
  EXPECT_TRUE(Exists(work_ / "a.jpg"));
  EXPECT_FALSE(Exists(work_ / "b.jpg"));
  EXPECT_TRUE(g_boxes.empty());
  // A drive's root is never deleted (and should that fail, the question is answered No).
  g_answers = {IDNO};
  // The flags do not turn the confirmation off, so the empty g_boxes shows that the refusal comes
  // before any question.
  EXPECT_EQ(Delete({"C:\\"}, FOF_NOERRORUI), ERROR_ACCESS_DENIED);
  EXPECT_TRUE(g_boxes.empty());
}

// An item on another device than the home trash goes to $topdir/.Trash-$uid, its Path=
// relative to the top folder. Runs where /dev/shm is a separate file system without a trash
// of ours yet (the trash made here is removed again).
TEST_F(FileOp, OtherDeviceUsesTopDirTrash) {
  struct stat shm, home;
  const fs::path top = "/dev/shm";
  const fs::path topTrash = top / (".Trash-" + std::to_string(getuid()));
  // Without a second device there is nothing to test. An existing trash also skips the test, since
  // the clean-up below deletes the whole trash folder and must not take the user's own items.
  if (stat(top.c_str(), &shm) != 0 || stat(xdg_.c_str(), &home) != 0 || shm.st_dev == home.st_dev ||
      Exists(topTrash) || Exists(top / ".Trash") || access(top.c_str(), W_OK) != 0)
    GTEST_SKIP() << "no separate writable file system without a trash";
  char tmpl[] = "/dev/shm/fileop-XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  const fs::path folder = tmpl;
  Write(folder / "far.jpg", "far");
  EXPECT_EQ(Delete({Suite(folder / "far.jpg")}, FOF_ALLOWUNDO | FOF_NOCONFIRMATION), 0);
  EXPECT_FALSE(Exists(folder / "far.jpg"));
  EXPECT_EQ(Read(topTrash / "files" / "far.jpg"), "far");
  TrashInfo info = ParseInfo(topTrash / "info" / "far.jpg.trashinfo");
  EXPECT_TRUE(info.ok);
  // Relative to /dev/shm, so just the temporary folder's name and the file name, without a leading
  // slash.
  EXPECT_EQ(Unescape({info.path})[0], folder.filename().string() + "/far.jpg");
  struct stat st;
  ASSERT_EQ(lstat(topTrash.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  // The home trash must not have received the item instead.
  EXPECT_TRUE(TrashFiles().empty());
  std::error_code ec;
  fs::remove_all(topTrash, ec);
  fs::remove_all(folder, ec);
}

}  // namespace

}  // namespace shell_fileop_test
