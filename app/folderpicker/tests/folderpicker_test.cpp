// kqFolderBrowse answered through the modal hook as a person would: where the browser starts,
// what OK and Cancel hand back, and OK kept disabled on the root of a drive that went away.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "child_process.h"
#include "folderpicker.h"
#include "suite_paths.h"

namespace folderpicker_test {  // one unity batch may hold several test files

namespace {

struct Answer {
  bool ok = true;          // press OK, else Cancel
  char dropDrive = 0;      // unmapped once the browser is up, then selected
  bool okEnabled = false;  // OK's state just before the answer
};

void CALLBACK Press(HWND frame, int, void* user) {
  auto* a = static_cast<Answer*>(user);
  if (a->dropDrive) {
    PfSetDrive(a->dropDrive, nullptr);
    const char root[] = {a->dropDrive, ':', '\\', '\0'};
    SendMessageA(frame, BFFM_SETSELECTIONA, TRUE, reinterpret_cast<LPARAM>(root));
  }
  a->okEnabled = IsWindowEnabled(GetDlgItem(frame, IDOK)) != FALSE;
  SendDlgItemMessageA(frame, a->ok && a->okEnabled ? IDOK : IDCANCEL, BM_CLICK, 0, 0);
}

int Browse(Answer* answer, const char* initial, char* path) {
  PfSetModalHook(Press, answer);
  const int result = kqFolderBrowse(nullptr, "フォルダの選択", initial, path);
  PfSetModalHook(nullptr, nullptr);
  return result;
}

TEST(FolderBrowse, StartsAtTheGivenFolderAndHandsBackTheChoice) {
  const std::string folder = pftest::TestDataFolder() + "/start";
  mkdir(folder.c_str(), 0700);
  const std::string suite = SuitePath(folder);
  ASSERT_FALSE(suite.empty());
  struct Case {
    const char* what;
    std::string initial;
    std::string chosen;
  } cases[] = {
      {"a folder with a trailing backslash", suite + "\\", suite},
      {"a folder without it", suite, suite},
      {"a bare drive starts at its root", "C:", "C:\\"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Answer answer;
    char path[MAX_PATH] = "x";
    EXPECT_EQ(Browse(&answer, c.initial.c_str(), path), 1);
    EXPECT_STREQ(path, c.chosen.c_str());
  }
}

TEST(FolderBrowse, CancelLeavesAnEmptyPath) {
  Answer answer;
  answer.ok = false;
  char path[MAX_PATH] = "x";
  EXPECT_EQ(Browse(&answer, "C:\\", path), 0);
  EXPECT_STREQ(path, "");
  EXPECT_EQ(kqFolderBrowse(nullptr, "t", nullptr, nullptr), 0);
}

TEST(FolderBrowse, WithoutAFolderStartsAtTheBrowsersOwnStart) {
  Answer answer;
  char path[MAX_PATH] = "";
  EXPECT_EQ(Browse(&answer, nullptr, path), 1);  // the desktop, a file-system folder
  EXPECT_NE(path[0], '\0');
}

TEST(FolderBrowse, KeepsOkDisabledOnAMissingDrive) {
  const std::string folder = pftest::TestDataFolder() + "/drive_q";
  mkdir(folder.c_str(), 0700);
  ASSERT_TRUE(PfSetDrive('Q', folder.c_str()));
  Answer answer;
  answer.dropDrive = 'Q';
  char path[MAX_PATH] = "x";
  EXPECT_EQ(Browse(&answer, "C:\\", path), 0);
  EXPECT_FALSE(answer.okEnabled);
  EXPECT_STREQ(path, "");
}

}  // namespace

}  // namespace folderpicker_test
