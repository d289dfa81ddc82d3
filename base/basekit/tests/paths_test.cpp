// Paths, files and file search on a temporary tree with Shift-JIS names whose trail byte is
// 0x5C, empty folders, a read-only file and symbolic links.
#include "basekit.h"

#include <uikit.h>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "suite_paths.h"

namespace paths_test {  // one unity batch may hold several test files

namespace {

// Creates the file or, through CREATE_ALWAYS, empties an existing one before writing the text
// without a terminator. A failed ASSERT returns from this helper alone, so the calling test goes
// on and only shows the failure.
void PutFile(const std::string& suite, const char* text = "x") {
  HANDLE h = CreateFileA(suite.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE) << suite;
  DWORD n = 0;
  ::WriteFile(h, text, static_cast<DWORD>(std::strlen(text)), &n, nullptr);
  CloseHandle(h);
}

// Builds a fresh tree for each test. base_ holds root_, where the searches and removals run, and
// outside_, whose one file shows whether a walk left the root through a link. Below root_ there
// are ten entries: a.txt, 表, 表\empty, 表\ソ.txt, sub, sub\ro.txt, sub\deep, sub\deep\d.txt, link and
// loop. The counts in the tests depend on this layout.
class Tree : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmp[MAX_PATH];
    ASSERT_GT(GetTempPathA(sizeof tmp, tmp), 0u);
    // The process id separates test processes running at the same time, and the serial separates
    // the tests within one process, so no test sees another one's tree.
    static int serial = 0;
    base_ = std::string(tmp) + "paths" + std::to_string(getpid()) + "_" + std::to_string(serial++);
    root_ = base_ + "\\root";
    outside_ = base_ + "\\outside";
    // base_ and root_ do not exist yet, so these calls depend on kqCreateDirectory making the
    // missing parents as well.
    ASSERT_EQ(kqCreateDirectory(nullptr, (root_ + "\\表\\empty").c_str(), nullptr), 1);
    ASSERT_EQ(kqCreateDirectory(nullptr, (root_ + "\\sub\\deep\\").c_str(), nullptr), 1);
    ASSERT_EQ(kqCreateDirectory(nullptr, outside_.c_str(), nullptr), 1);
    PutFile(root_ + "\\a.txt");
    PutFile(root_ + "\\表\\ソ.txt");
    PutFile(root_ + "\\sub\\ro.txt");
    PutFile(root_ + "\\sub\\deep\\d.txt");
    PutFile(outside_ + "\\o.txt");
    // The attribute is set only after the file has been written, because opening a read-only file
    // for writing would fail.
    ASSERT_TRUE(SetFileAttributesA((root_ + "\\sub\\ro.txt").c_str(), FILE_ATTRIBUTE_READONLY));
    // A link out of the tree and a link back to the tree's own root.
    ASSERT_EQ(symlink(Linux(outside_).c_str(), (Linux(root_) + "/link").c_str()), 0);
    // A walk that followed this link would find the same entries again below itself, so the exact
    // counts in the search tests also prove that it is not followed.
    ASSERT_EQ(symlink(Linux(root_).c_str(), (Linux(root_) + "/loop").c_str()), 0);
  }
  void TearDown() override {
    // The read-only mark must go first, since a recursive removal stops at such a file and would
    // leave the tree behind. The result is ignored because a test may already have removed the
    // file.
    SetFileAttributesA((root_ + "\\sub\\ro.txt").c_str(), FILE_ATTRIBUTE_NORMAL);
    kqRemoveFile(base_.c_str(), 1);
  }
  std::string base_, root_, outside_;
};

// Counts through the user value, which carries the address of an int. Returning 0 lets the search
// go on.
int CountEntries(LPCSTR, WIN32_FIND_DATAA*, LPARAM user) {
  ++*reinterpret_cast<int*>(user);
  return 0;
}

TEST_F(Tree, SearchDepths) {
  const std::string pattern = root_ + "\\*.*";
  // Depth 0 sees the five entries directly in root_. Depth 1 adds empty, ソ.txt, ro.txt and deep,
  // which makes 9. Depth 2 adds d.txt for 10, and -1, which sets no limit, finds the same 10.
  struct Case {
    int depth, count;
  } cases[] = {{0, 5}, {1, 9}, {-1, 10}, {2, 10}};
  for (const Case& c : cases) {
    int n = 0;
    EXPECT_EQ(kqSearchFile(pattern.c_str(), c.depth, CountEntries, reinterpret_cast<LPARAM>(&n)),
              1);
    EXPECT_EQ(n, c.count) << "depth " << c.depth;
  }
  int n = 0;
  // A valid pattern that matches nothing gives -1, which keeps it apart from the 0 of a refused
  // argument.
  EXPECT_EQ(
      kqSearchFile((root_ + "\\*.none").c_str(), -1, CountEntries, reinterpret_cast<LPARAM>(&n)),
      -1);
  // The user value is 0 here, so a single call of CountEntries would write through a null pointer.
  // The null pattern has to be refused before any callback.
  EXPECT_EQ(kqSearchFile(nullptr, 0, CountEntries, 0), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

TEST_F(Tree, SearchPathsLevelsAndStop) {
  struct Seen {
    std::set<std::string> paths;
    int maxLevel = 0;
  } seen;
  // A lambda without captures converts to the plain function pointer the search takes, so the
  // record travels through the user value instead.
  auto proc = [](LPCSTR path, WIN32_FIND_DATAA*, int level, LPARAM user) -> int {
    auto* s = reinterpret_cast<Seen*>(user);
    s->paths.insert(path);
    if (level > s->maxLevel) s->maxLevel = level;
    return 0;
  };
  EXPECT_EQ(kqSearchFileEx((root_ + "\\*.*").c_str(), -1, 5, proc, reinterpret_cast<LPARAM>(&seen)),
            1);
  // Levels count up from the starting value passed in: entries of root_ get 5, those of sub get 6,
  // and sub\deep\d.txt gets 7.
  EXPECT_EQ(seen.maxLevel, 7);
  EXPECT_TRUE(seen.paths.count(root_ + "\\表\\ソ.txt"));
  EXPECT_TRUE(seen.paths.count(root_ + "\\表\\empty"));
  EXPECT_TRUE(seen.paths.count(root_ + "\\link"));
  EXPECT_FALSE(seen.paths.count(root_ + "\\link\\o.txt"));
  auto stop = [](LPCSTR, WIN32_FIND_DATAA*, LPARAM) -> int { return 1; };
  // A nonzero return from the callback ends the search with 2, as against 1 for a search that ran
  // to its end.
  EXPECT_EQ(kqSearchFile((root_ + "\\*.*").c_str(), -1, stop, 0), 2);
}

TEST_F(Tree, FileNameBuffListsFilesOnly) {
  FileNameBuff names{};
  // A maximum of 0 sets no limit. The set compares names without regard to the order in which the
  // search finds them; folders and both links must be missing from it.
  EXPECT_EQ(kqCreateFileNameBuff((root_ + "\\*.*").c_str(), 0, &names), 1);
  std::set<std::string> got(names.names, names.names + names.count);
  EXPECT_EQ(got, (std::set<std::string>{root_ + "\\a.txt", root_ + "\\表\\ソ.txt",
                                        root_ + "\\sub\\ro.txt", root_ + "\\sub\\deep\\d.txt"}));
  // A further call appends; the maximum counts every name of the record.
  EXPECT_EQ(kqCreateFileNameBuff((outside_ + "\\*.*").c_str(), 5, &names), 1);
  // Four names from the first call and one from this call reach the maximum of 5 exactly, which
  // still counts as success. The next call has no room left, so it returns 2 and keeps the five
  // names.
  EXPECT_EQ(names.count, 5);
  EXPECT_EQ(kqCreateFileNameBuff((root_ + "\\*.*").c_str(), 5, &names), 2);
  EXPECT_EQ(names.count, 5);
  const int before = kqGetMemoryHandleCount();
  EXPECT_EQ(kqFreeFileNameBuff(&names), 1);
  // Six handles are released for five names, which fits one block for each name and one for the
  // array that holds them.
  EXPECT_EQ(kqGetMemoryHandleCount(), before - 6);
  EXPECT_EQ(names.count, 0);
  EXPECT_EQ(kqFreeFileNameBuff(nullptr), 0);
}

TEST_F(Tree, RecursiveRemovalNeverFollowsLinks) {
  // The read-only file cannot be deleted: the walk stops with -1 and leaves it.
  EXPECT_EQ(kqRemoveFile(root_.c_str(), 1), -1);
  EXPECT_EQ(access(Linux(root_ + "\\sub\\ro.txt").c_str(), F_OK), 0);
  ASSERT_TRUE(SetFileAttributesA((root_ + "\\sub\\ro.txt").c_str(), FILE_ATTRIBUTE_NORMAL));
  EXPECT_EQ(kqRemoveFile(root_.c_str(), 1), 1);
  struct stat st;
  EXPECT_NE(lstat(Linux(base_).c_str(), &st), -1);
  EXPECT_EQ(lstat((Linux(base_) + "/root").c_str(), &st), -1);
  // What the links pointed to is untouched.
  EXPECT_EQ(access((Linux(outside_) + "/o.txt").c_str(), F_OK), 0);
  // The root is gone by now, and removing a path that does not exist gives -1.
  EXPECT_EQ(kqRemoveFile(root_.c_str(), 1), -1);
}

TEST_F(Tree, RemovalByPatternWithoutRecursion) {
  PutFile(root_ + "\\x.tmp");
  ASSERT_EQ(kqCreateDirectory(nullptr, (root_ + "\\dir.tmp").c_str(), nullptr), 1);
  // The pattern matches both the file x.tmp and the folder dir.tmp. Without recursion only the
  // file goes, and the skipped folder does not turn the result into a failure.
  EXPECT_EQ(kqRemoveFile((root_ + "\\*.tmp").c_str(), 0), 1);
  EXPECT_EQ(kqFileExist(const_cast<char*>((root_ + "\\x.tmp").c_str())), 0);
  std::string dir = root_ + "\\dir.tmp";
  EXPECT_EQ(kqFileExist(dir.data()), 2);
  // Without recursion a link to a folder is left alone too.
  EXPECT_EQ(kqRemoveFile((root_ + "\\link").c_str(), 0), 1);
  struct stat st;
  // lstat looks at the link itself, whereas stat would follow it and report on the folder behind
  // it.
  EXPECT_EQ(lstat((Linux(root_) + "/link").c_str(), &st), 0);
  // With recursion a pattern naming the link removes the link, not its target.
  EXPECT_EQ(kqRemoveFile((root_ + "\\link").c_str(), 1), 1);
  EXPECT_EQ(lstat((Linux(root_) + "/link").c_str(), &st), -1);
  EXPECT_EQ(access((Linux(outside_) + "/o.txt").c_str(), F_OK), 0);
}

TEST_F(Tree, FileExistRestoresTheString) {
  char buf[600];
  // The text ends in the trail byte 0x5C of 表 followed by a real backslash. Only the last byte is
  // a separator, and the call must leave the buffer exactly as it was.
  std::snprintf(buf, sizeof buf, "%s\\表\\", root_.c_str());
  const std::string before = buf;
  EXPECT_EQ(kqFileExist(buf), 2);
  EXPECT_EQ(before, buf);
  std::snprintf(buf, sizeof buf, "%s\\a.txt", root_.c_str());
  EXPECT_EQ(kqFileExist(buf), 1);
  std::snprintf(buf, sizeof buf, "%s\\none", root_.c_str());
  EXPECT_EQ(kqFileExist(buf), 0);
  // Without its backslash a drive root would read "C:", which means the current folder of that
  // drive, so this path needs care of its own.
  char rootDrive[8] = "C:\\";
  EXPECT_EQ(kqFileExist(rootDrive), 2);
  EXPECT_STREQ(rootDrive, "C:\\");
}

TEST_F(Tree, CreateDirectoryMakesEveryLevel) {
  const std::string p = root_ + "\\n1\\n2\\n3\\";
  EXPECT_EQ(kqCreateDirectory(nullptr, p.c_str(), nullptr), 1);
  std::string check = root_ + "\\n1\\n2\\n3";
  EXPECT_EQ(kqFileExist(check.data()), 2);
  // Creating folders that already exist counts as success, so a caller need not check first.
  EXPECT_EQ(kqCreateDirectory(nullptr, p.c_str(), nullptr), 1);
  // Far more than 32 levels.
  std::string deep = root_;
  for (int i = 0; i < 150; ++i) deep += "\\l";  // past 270 bytes and 32 separators
  EXPECT_EQ(kqCreateDirectory(nullptr, deep.c_str(), nullptr), 1);
  EXPECT_EQ(kqFileExist(deep.data()), 2);
  int n = 0;
  // The name "l" is matched at each level of the descent, so the 150 nested folders give 150 hits,
  // while link and loop do not match it.
  EXPECT_EQ(kqSearchFile((root_ + "\\l").c_str(), -1, CountEntries, reinterpret_cast<LPARAM>(&n)),
            1);
  EXPECT_EQ(n, 150);
  // A file in the way.
  EXPECT_EQ(kqCreateDirectory(nullptr, (root_ + "\\a.txt\\x").c_str(), nullptr), -1);
  // A null path gives 0, while a path that cannot be created, such as one below a file, gives -1.
  EXPECT_EQ(kqCreateDirectory(nullptr, nullptr, nullptr), 0);
}

TEST_F(Tree, LongPathNameTakesTheNamesOnDisk) {
  char out[600];
  // Only the part below root_ is in the wrong case. The result must show the spelling stored on
  // disk, not the one passed in.
  std::string upper = root_ + "\\SUB\\DEEP\\D.TXT";
  DWORD n = kqGetLongPathName(upper.c_str(), out, sizeof out);
  EXPECT_EQ(std::string(out, n), root_ + "\\sub\\deep\\d.txt");
  std::string sjis = root_ + "\\表\\ソ.txt";
  n = kqGetLongPathName(sjis.c_str(), out, sizeof out);
  EXPECT_EQ(std::string(out, n), sjis);
  std::strcpy(out, "unchanged");
  // Five bytes cannot hold the path. The call returns 0 and must not leave a partial name in the
  // buffer.
  EXPECT_EQ(kqGetLongPathName(sjis.c_str(), out, 5), 0u);
  EXPECT_STREQ(out, "unchanged");
  EXPECT_EQ(kqGetLongPathName((root_ + "\\nothing").c_str(), out, sizeof out), 0u);
  EXPECT_EQ(kqGetLongPathName("\\\\server\\share", out, sizeof out), 0u);
  // The buffer may be the path itself.
  std::strcpy(out, upper.c_str());
  n = kqGetLongPathName(out, out, sizeof out);
  EXPECT_EQ(std::string(out, n), root_ + "\\sub\\deep\\d.txt");
}

TEST_F(Tree, CopyOverReadOnlyAndTimes) {
  std::string target = root_ + "\\sub\\ro.txt";
  PutFile(root_ + "\\new.txt", "new content");
  // The target still carries the read-only attribute from SetUp, and the copy must replace its
  // content all the same.
  EXPECT_EQ(kqCopyFile((root_ + "\\new.txt").c_str(), target.data()), 1);
  std::ifstream in(Linux(target));
  std::string got((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(got, "new content");
  SetFileAttributesA(target.c_str(), FILE_ATTRIBUTE_READONLY);
  FILETIME when{0x12345600u, 0x01D00000u};
  // A null pointer stands for a time that is not to be set. The attribute checked next must
  // survive, even though the file has to be changed while it is read-only.
  EXPECT_EQ(kqSetFileTime(target.c_str(), nullptr, nullptr, &when), 1);
  EXPECT_TRUE(GetFileAttributesA(target.c_str()) & FILE_ATTRIBUTE_READONLY);
  FILETIME back{};
  EXPECT_EQ(kqGetFileTime(target.c_str(), nullptr, nullptr, &back), 1);
  EXPECT_EQ(back.dwHighDateTime, when.dwHighDateTime);
  // FILETIME counts units of 100 nanoseconds. Dividing by 10 compares whole microseconds, so a
  // loss below that is accepted.
  EXPECT_EQ(back.dwLowDateTime / 10, when.dwLowDateTime / 10);
  EXPECT_EQ(kqGetFileTime((root_ + "\\none").c_str(), nullptr, nullptr, &back), 0);
  EXPECT_EQ(kqSetFileTime((root_ + "\\none").c_str(), nullptr, nullptr, &when), 0);
}

TEST(Paths, FullPathNamePart) {
  LPSTR part = nullptr;
  const char* p = "C:\\a\\b.txt";
  // With no buffer the call returns 0 but still sets the name part, which points into the caller's
  // own string: the last backslash of p is at index 4, so the name starts at 5.
  EXPECT_EQ(kqGetFullPathName(p, nullptr, 0, nullptr, &part), 0u);
  EXPECT_EQ(part, p + 5);
  const char* q = "C:b.txt";
  kqGetFullPathName(q, nullptr, 0, nullptr, &part);
  // A drive colon ends the folder part just as a backslash does.
  EXPECT_EQ(part, q + 2);
  const char* r = "abc";
  kqGetFullPathName(r, nullptr, 0, nullptr, &part);
  EXPECT_EQ(part, r);
  const char* s = "C:\\表";  // the trail byte 0x5C is no separator
  kqGetFullPathName(s, nullptr, 0, nullptr, &part);
  EXPECT_EQ(part, s + 3);
  const char* name = "x.jpg";
  kqGetFullPathName(p, name, 0, nullptr, &part);
  // When a separate file name is passed, the part points to that name and not into the path.
  EXPECT_EQ(part, name);
  // Clearing the last error first proves that the code read below comes from this call. With
  // neither a buffer nor a place for the name part, there is nothing to deliver.
  SetLastError(0);
  EXPECT_EQ(kqGetFullPathName(p, nullptr, 0, nullptr, nullptr), 0u);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

TEST(Paths, FullPathJoinsWithOneBackslash) {
  char buf[MAX_PATH];
  LPSTR part = nullptr;
  DWORD n = kqGetFullPathName("C:\\dir\\", "x.jpg", sizeof buf, buf, &part);
  EXPECT_EQ(std::string(buf, n), "C:\\dir\\x.jpg");
  EXPECT_STREQ(part, "x.jpg");
  n = kqGetFullPathName("C:\\dir", "x.jpg", sizeof buf, buf, &part);
  EXPECT_EQ(std::string(buf, n), "C:\\dir\\x.jpg");
  // The folder's last byte is 0x5C but belongs to 表, so a backslash still has to be inserted
  // before the name.
  n = kqGetFullPathName("C:\\表", "x", sizeof buf, buf, &part);
  EXPECT_EQ(std::string(buf, n), "C:\\表\\x");
  // Buffer and path may be the same string.
  std::strcpy(buf, "C:\\a\\..\\b");
  n = kqGetFullPathName(buf, nullptr, sizeof buf, buf, nullptr);
  EXPECT_EQ(std::string(buf, n), "C:\\b");
}

TEST(Paths, ModifyFolder) {
  // Mode 0 removes a trailing backslash but gives a bare drive one and leaves a drive root alone.
  // Mode 1 adds a missing backslash, mode 2 removes one, and mode 3 changes nothing. The result is
  // 1 when the text changed and 0 when it did not.
  struct Case {
    const char* in;
    int mode;
    const char* out;
    int result;
  } cases[] = {
      {"C:", 0, "C:\\", 1},
      {"C:\\", 0, "C:\\", 0},
      {"C:\\dir\\", 0, "C:\\dir", 1},
      {"C:\\dir", 1, "C:\\dir\\", 1},
      {"C:\\dir\\", 1, "C:\\dir\\", 0},
      {"C:\\dir\\", 2, "C:\\dir", 1},
      {"C:\\表", 2, "C:\\表", 0},
      {"C:\\ソ", 0, "C:\\ソ", 0},
      {"C:\\ソ", 1, "C:\\ソ\\", 1},
      {"x", 3, "x", 0},
  };
  for (const Case& c : cases) {
    char buf[32];
    std::strcpy(buf, c.in);
    EXPECT_EQ(kqModifyFolder(buf, c.mode), c.result) << c.in << " " << c.mode;
    EXPECT_STREQ(buf, c.out);
  }
}

TEST(Paths, ShortPathName) {
  // The buffer starts with text so that the check for an empty string proves that the failed call
  // cleared it.
  char buf[64] = "zzz";
  EXPECT_EQ(kqGetShortPathName("C:\\no\\such\\file", buf, sizeof buf), 0u);
  EXPECT_STREQ(buf, "");
  EXPECT_EQ(kqGetShortPathName(nullptr, buf, sizeof buf), 0u);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

}  // namespace

}  // namespace paths_test
