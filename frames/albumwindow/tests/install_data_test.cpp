// The frames' install folder as a person's programs meet it when the binaries' folder is the
// install folder: the shipped ini file of SYS is read through the install folder's path but
// lives, seeded, in the user's data folder, and what the programs write there (the ini files,
// albums) never reaches the binaries' folder.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>

#include "albumwindow.h"

namespace install_data_test {  // one unity batch may hold several test files

namespace {

std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

bool Exists(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0;
}

struct InstallData : ::testing::Test {
  std::string bin, data, install;
  void SetUp() override {
    char exe[4096] = {};
    ASSERT_GT(readlink("/proc/self/exe", exe, sizeof exe - 1), 0);
    bin = exe;
    bin.resize(bin.rfind('/'));
    char folder[4096] = {};
    ASSERT_GT(PfGetDataFolder(folder, sizeof folder), 0u);
    data = folder;
    char suite[MAX_PATH] = {};
    ASSERT_GT(PfFromLinuxPath(bin.c_str(), suite, sizeof suite), 0u);
    install = suite;
  }
  std::string Linux(const std::string& below) {
    char out[4096] = {};
    EXPECT_GT(PfToLinuxPath((install + "\\" + below).c_str(), out, sizeof out), 0u) << below;
    return out;
  }
};

TEST_F(InstallData, TheShippedIniIsSeededIntoTheUsersSysAndChangedOnlyThere) {
  const std::string shipped = bin + "/SYS/" FRAME_INI_NAME;
  ASSERT_TRUE(Exists(shipped)) << "the frames' delivered data";
  const std::string user = data + "/SYS/" FRAME_INI_NAME;
  EXPECT_EQ(Linux("SYS\\" FRAME_INI_NAME), user);
  ASSERT_EQ(Slurp(user), Slurp(shipped));
  const std::string path = install + "\\SYS\\" FRAME_INI_NAME;
  char value[64] = {};
  GetPrivateProfileStringA("GLOBALPARAMS", "Style", "", value, sizeof value, path.c_str());
  EXPECT_STREQ(value, "262");

  // A change through the install folder's path reaches the user's copy only.
  const std::string before = Slurp(user);
  ASSERT_TRUE(WritePrivateProfileStringA("GLOBALPARAMS", "Style", "263", path.c_str()));
  GetPrivateProfileStringA("GLOBALPARAMS", "Style", "", value, sizeof value, path.c_str());
  EXPECT_STREQ(value, "263");
  EXPECT_NE(Slurp(user).find("Style=263"), std::string::npos);
  EXPECT_EQ(Slurp(shipped).find("Style=263"), std::string::npos);
  std::ofstream(user, std::ios::binary | std::ios::trunc) << before;  // as the next case finds it
}

TEST_F(InstallData, FilesWrittenIntoTheInstallFolderAreTheUsers) {
  const struct {
    const char* below;   // written through the install folder
    const char* folder;  // made first (below the install folder), or null
  } cases[] = {
      {FRAME_INI_NAME, nullptr},
      {"ALBUM\\写真 2024.alf", "ALBUM"},
      {"ITEMIMAGE\\0001.bmp", "ITEMIMAGE"},
      {"DESIGN\\mine.alf", "DESIGN"},
      {"IMAGE\\a.jpg", "IMAGE"},
  };
  for (const auto& c : cases) {
    if (c.folder != nullptr) CreateDirectoryA((install + "\\" + c.folder).c_str(), nullptr);
    const std::string path = install + "\\" + c.below;
    HANDLE h = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE) << c.below;
    DWORD written = 0;
    WriteFile(h, "user", 4, &written, nullptr);
    CloseHandle(h);
    const std::string where = Linux(c.below);
    EXPECT_EQ(where.rfind(data + "/", 0), 0u) << where;
    EXPECT_EQ(Slurp(where), "user") << c.below;
    std::string inBin = c.below;
    for (char& ch : inBin)
      if (ch == '\\') ch = '/';
    EXPECT_FALSE(Exists(bin + "/" + inBin)) << c.below;
    EXPECT_TRUE(DeleteFileA(path.c_str())) << c.below;
    if (c.folder != nullptr) {
      EXPECT_TRUE(RemoveDirectoryA((install + "\\" + c.folder).c_str()));
    }
  }
  // What ships stays where it is.
  EXPECT_EQ(Linux("SYS\\splashkit"), bin + "/SYS/splashkit");
  EXPECT_EQ(Linux("HELP\\VISTRA.html"), bin + "/HELP/VISTRA.html");
}

}  // namespace

}  // namespace install_data_test
