// Deleting files through the platform's shell delete operation; its message boxes are
// answered through the automation hook, its Trash is a private $XDG_DATA_HOME.
#include "uikit.h"

#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "message_boxes.h"
#include "suite_paths.h"

namespace shdelete_test {  // one unity batch may hold several test files

namespace {

bool Exists(const std::string& suite) {
  // lstat looks at the name itself, so a symbolic link counts as existing even when its target is
  // gone.
  struct stat st;
  return lstat(Linux(suite).c_str(), &st) == 0;
}

// A failed assertion leaves only this function. SetUp goes on, but with the fatal failure recorded
// GoogleTest skips the test body.
void Touch(const std::string& suite) {
  HANDLE h = CreateFileA(suite.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  CloseHandle(h);
}

class ShDelete : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmp[MAX_PATH];
    GetTempPathA(sizeof tmp, tmp);
    // The process id keeps parallel test processes apart. Tests in one process share the name, so
    // TearDown must have removed the folder or the next CreateDirectoryA fails.
    dir_ = std::string(tmp) + "shdel" + std::to_string(getpid());
    ASSERT_TRUE(CreateDirectoryA(dir_.c_str(), nullptr));
    // The Trash lives in the test's own folder, never in the user's.
    xdg_ = Linux(dir_) + "/xdg";
    ASSERT_EQ(mkdir(xdg_.c_str(), 0700), 0);
    // The old value is copied before setenv, which may invalidate getenv's pointer; hadXdg_ tells
    // an unset variable from an empty one.
    if (const char* old = getenv("XDG_DATA_HOME")) oldXdg_ = old, hadXdg_ = true;
    setenv("XDG_DATA_HOME", xdg_.c_str(), 1);
    ASSERT_TRUE(CreateDirectoryA((dir_ + "\\sub").c_str(), nullptr));
    ASSERT_TRUE(CreateDirectoryA((dir_ + "\\outside").c_str(), nullptr));
    Touch(dir_ + "\\a.jpg");
    Touch(dir_ + "\\b.jpg");
    Touch(dir_ + "\\表.jpg");
    Touch(dir_ + "\\sub\\c.jpg");
    Touch(dir_ + "\\outside\\keep.txt");
    // sub\link leads to the sibling folder, so a delete of sub that followed links would take
    // keep.txt with it.
    ASSERT_EQ(symlink(Linux(dir_ + "\\outside").c_str(), (Linux(dir_ + "\\sub") + "/link").c_str()),
              0);
    g_boxes.clear();
    g_answers.clear();
    PfSetModalHook(AnswerBox, nullptr);
  }
  void TearDown() override {
    PfSetModalHook(nullptr, nullptr);
    // Without FOF_ALLOWUNDO the folder is deleted for good instead of being moved into the Trash
    // that lies inside it.
    kqSHDeleteFile(nullptr, -1, dir_.c_str(), FOF_NOCONFIRMATION);
    if (hadXdg_)
      setenv("XDG_DATA_HOME", oldXdg_.c_str(), 1);
    else
      unsetenv("XDG_DATA_HOME");
  }
  // An item counts as trashed when both its file and the matching .trashinfo record are there.
  bool InTrash(const std::string& name) {
    struct stat st;
    return lstat((xdg_ + "/Trash/files/" + name).c_str(), &st) == 0 &&
           lstat((xdg_ + "/Trash/info/" + name + ".trashinfo").c_str(), &st) == 0;
  }
  std::string dir_, xdg_, oldXdg_;
  bool hadXdg_ = false;
};

TEST_F(ShDelete, OneNameArrayAndList) {
  const int before = kqGetMemoryHandleCount();
  std::string a = dir_ + "\\a.jpg";
  EXPECT_EQ(kqSHDeleteFile(nullptr, -1, a.c_str(), FOF_ALLOWUNDO | FOF_FILESONLY), 1);
  EXPECT_FALSE(Exists(a));
  EXPECT_TRUE(InTrash("a.jpg"));
  ASSERT_EQ(g_boxes.size(), 1u);
  EXPECT_EQ(g_boxes[0].caption, "ファイルの削除の確認");
  EXPECT_EQ(g_boxes[0].text, "'a.jpg' をごみ箱に移しますか?");

  std::string b = dir_ + "\\b.jpg", k = dir_ + "\\表.jpg";
  LPCSTR names[] = {b.c_str(), k.c_str()};
  // 0xC0 is FOF_ALLOWUNDO (0x40) with FOF_FILESONLY (0x80), the same flags as above. Two names
  // still give one question, which states their number instead of a name.
  EXPECT_EQ(kqSHDeleteFile(nullptr, 2, names, 0xC0), 1);
  EXPECT_FALSE(Exists(b));
  EXPECT_FALSE(Exists(k));
  ASSERT_EQ(g_boxes.size(), 2u);
  EXPECT_EQ(g_boxes[1].text, "これらの 2 個の項目をごみ箱に移しますか?");
  EXPECT_TRUE(InTrash("b.jpg"));

  // The first null ends the name and the second ends the list. They are appended as counted
  // strings because a "\0" literal would be taken as empty.
  std::string list = dir_ + "\\sub\\c.jpg" + std::string(1, '\0') + std::string(1, '\0');
  EXPECT_EQ(kqSHDeleteFile(nullptr, 0, list.data(), 0xC0), 1);
  EXPECT_FALSE(Exists(dir_ + "\\sub\\c.jpg"));
  EXPECT_TRUE(InTrash("c.jpg"));
  EXPECT_EQ(kqGetMemoryHandleCount(), before);  // the list's block is freed
}

TEST_F(ShDelete, CancelledConfirmationGivesZero) {
  std::string a = dir_ + "\\a.jpg";
  g_answers = {IDNO};
  EXPECT_EQ(kqSHDeleteFile(nullptr, -1, a.c_str(), 0xC0), 0);
  EXPECT_TRUE(Exists(a));
  EXPECT_FALSE(InTrash("a.jpg"));
  // The one box shows that the 0 came from the refusal and not from a failure before the question.
  EXPECT_EQ(g_boxes.size(), 1u);
}

TEST_F(ShDelete, FailuresAndBadArguments) {
  const int before = kqGetMemoryHandleCount();
  // A missing file: the operation shows its error and fails, and the failure is reported.
  std::string none = dir_ + "\\none.jpg";
  EXPECT_EQ(kqSHDeleteFile(nullptr, -1, none.c_str(), 0xC0), 0);
  ASSERT_EQ(g_boxes.size(), 1u);
  EXPECT_EQ(g_boxes[0].caption, "ファイルの削除エラー");
  g_boxes.clear();
  // Null names and counts below -1 start nothing.
  EXPECT_EQ(kqSHDeleteFile(nullptr, 1, nullptr, 0xC0), 0);
  EXPECT_EQ(kqSHDeleteFile(nullptr, -1, nullptr, 0xC0), 0);
  std::string a = dir_ + "\\a.jpg";
  // The name is a valid one here, so the count alone causes the refusal.
  EXPECT_EQ(kqSHDeleteFile(nullptr, -2, a.c_str(), 0xC0), 0);
  EXPECT_TRUE(Exists(a));
  EXPECT_TRUE(g_boxes.empty());
  EXPECT_EQ(kqGetMemoryHandleCount(), before);
}

TEST_F(ShDelete, FoldersGoWithContentsButLinksAreNotFollowed) {
  std::string pattern = dir_ + "\\*.*";
  // Files only: the wildcard leaves the folders.
  EXPECT_EQ(kqSHDeleteFile(nullptr, -1, pattern.c_str(), FOF_FILESONLY), 1);
  EXPECT_FALSE(Exists(dir_ + "\\a.jpg"));
  EXPECT_TRUE(Exists(dir_ + "\\sub\\c.jpg"));
  ASSERT_EQ(g_boxes.size(), 1u);
  // The three are a.jpg, b.jpg and 表.jpg; c.jpg lies a level down and is not matched. Without
  // FOF_ALLOWUNDO the text speaks of deleting, not of the Trash.
  EXPECT_EQ(g_boxes[0].text, "これらの 3 個の項目を削除しますか?");
  std::string sub = dir_ + "\\sub";
  EXPECT_EQ(kqSHDeleteFile(nullptr, -1, sub.c_str(), FOF_NOCONFIRMATION), 1);
  EXPECT_FALSE(Exists(sub));
  EXPECT_TRUE(Exists(dir_ + "\\outside\\keep.txt"));
  // Still the box of the first call: FOF_NOCONFIRMATION added none.
  EXPECT_EQ(g_boxes.size(), 1u);
}

}  // namespace

}  // namespace shdelete_test
