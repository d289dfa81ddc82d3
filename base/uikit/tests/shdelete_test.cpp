// Deleting files through the shell operation's stand-in.
#include "uikit.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>

namespace {

std::string Linux(const std::string& suite) {
  char buf[4096];
  DWORD n = PfToLinuxPath(suite.c_str(), buf, sizeof buf);
  return n ? std::string(buf, n) : std::string();
}

bool Exists(const std::string& suite) {
  struct stat st;
  return lstat(Linux(suite).c_str(), &st) == 0;
}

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
    dir_ = std::string(tmp) + "shdel" + std::to_string(getpid());
    ASSERT_TRUE(CreateDirectoryA(dir_.c_str(), nullptr));
    ASSERT_TRUE(CreateDirectoryA((dir_ + "\\sub").c_str(), nullptr));
    ASSERT_TRUE(CreateDirectoryA((dir_ + "\\outside").c_str(), nullptr));
    Touch(dir_ + "\\a.jpg");
    Touch(dir_ + "\\b.jpg");
    Touch(dir_ + "\\表.jpg");
    Touch(dir_ + "\\sub\\c.jpg");
    Touch(dir_ + "\\outside\\keep.txt");
    ASSERT_EQ(symlink(Linux(dir_ + "\\outside").c_str(), (Linux(dir_ + "\\sub") + "/link").c_str()), 0);
  }
  void TearDown() override {
    UIKIT_SetShellDeleteSeam(nullptr);
    kqSHDeleteFile(nullptr, -1, dir_.c_str(), FOF_NOCONFIRMATION);
  }
  std::string dir_;
};

TEST_F(ShDelete, OneNameArrayAndList) {
  std::string a = dir_ + "\\a.jpg";
  EXPECT_EQ(kqSHDeleteFile(nullptr, -1, a.c_str(), FOF_ALLOWUNDO | FOF_FILESONLY), 1);
  EXPECT_FALSE(Exists(a));
  std::string b = dir_ + "\\b.jpg", k = dir_ + "\\表.jpg";
  LPCSTR names[] = {b.c_str(), k.c_str()};
  EXPECT_EQ(kqSHDeleteFile(nullptr, 2, names, 0xC0), 1);
  EXPECT_FALSE(Exists(b));
  EXPECT_FALSE(Exists(k));
  // A missing file makes the operation fail, and the failure is reported.
  EXPECT_EQ(kqSHDeleteFile(nullptr, -1, a.c_str(), 0xC0), 0);
  std::string list = dir_ + "\\sub\\c.jpg" + std::string(1, '\0') + std::string(1, '\0');
  EXPECT_EQ(kqSHDeleteFile(nullptr, 0, list.data(), 0xC0), 1);
  EXPECT_FALSE(Exists(dir_ + "\\sub\\c.jpg"));
  EXPECT_EQ(kqSHDeleteFile(nullptr, 1, nullptr, 0), 0);
  EXPECT_EQ(kqSHDeleteFile(nullptr, -2, a.c_str(), 0), 0);
}

TEST_F(ShDelete, FoldersGoWithContentsButLinksAreNotFollowed) {
  std::string pattern = dir_ + "\\*.*";
  // Files only: the wildcard leaves the folders.
  EXPECT_EQ(kqSHDeleteFile(nullptr, -1, pattern.c_str(), FOF_FILESONLY), 1);
  EXPECT_TRUE(Exists(dir_ + "\\sub\\c.jpg"));
  std::string sub = dir_ + "\\sub";
  EXPECT_EQ(kqSHDeleteFile(nullptr, -1, sub.c_str(), 0), 1);
  EXPECT_FALSE(Exists(sub));
  EXPECT_TRUE(Exists(dir_ + "\\outside\\keep.txt"));
}

int Refuse(HWND, LPCSTR, WORD, BOOL* aborted) {
  *aborted = FALSE;
  return 0x78;
}
int Abort(HWND, LPCSTR, WORD, BOOL* aborted) {
  *aborted = TRUE;
  return 0;
}
std::string g_seen;
int Record(HWND, LPCSTR list, WORD, BOOL* aborted) {
  *aborted = FALSE;
  g_seen.clear();
  for (LPCSTR p = list; *p; p += std::strlen(p) + 1) g_seen += std::string(p) + "|";
  return 0;
}

TEST_F(ShDelete, ResultFollowsTheOperation) {
  UIKIT_SetShellDeleteSeam(Refuse);
  EXPECT_EQ(kqSHDeleteFile(nullptr, -1, "C:\\x", 0xC0), 0);
  UIKIT_SetShellDeleteSeam(Abort);
  EXPECT_EQ(kqSHDeleteFile(nullptr, -1, "C:\\x", 0xC0), 0);
  UIKIT_SetShellDeleteSeam(Record);
  LPCSTR names[] = {"C:\\a", "C:\\bb"};
  const int before = kqGetMemoryHandleCount();
  EXPECT_EQ(kqSHDeleteFile(nullptr, 2, names, 0xC0), 1);
  EXPECT_EQ(g_seen, "C:\\a|C:\\bb|");
  EXPECT_EQ(kqGetMemoryHandleCount(), before);
}

}  // namespace
