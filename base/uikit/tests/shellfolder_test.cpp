// Special folders and shortcut files through the platform's shell objects.
#include "uikit.h"

#include <gtest/gtest.h>

#include <stdlib.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <string>

#include "suite_paths.h"

namespace shellfolder_test {  // one unity batch may hold several test files

namespace {

std::string TempFolder(const char* stem) {
  char tmp[MAX_PATH];
  GetTempPathA(sizeof tmp, tmp);
  std::string dir = std::string(tmp) + stem + std::to_string(getpid());
  CreateDirectoryA(dir.c_str(), nullptr);
  return dir;
}

// What an independent reader of link files says about one (empty when it is not installed).
std::string LnkInfo(const std::string& suitePath) {
  if (access("/usr/bin/lnkinfo", X_OK) != 0) return {};
  std::string out;
  FILE* p = popen(("/usr/bin/lnkinfo '" + Linux(suitePath) + "' 2>&1").c_str(), "r");
  if (p == nullptr) return {};
  std::array<char, 512> buf;
  size_t n;
  while ((n = fread(buf.data(), 1, buf.size(), p)) > 0) out.append(buf.data(), n);
  pclose(p);
  return out;
}

class ShellFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    home_ = TempFolder("home");
    const char* old = getenv("HOME");
    oldHome_ = old ? old : "";
    setenv("HOME", Linux(home_).c_str(), 1);
    unsetenv("XDG_CONFIG_HOME");
    PfResetEnvironmentCache();
  }
  void TearDown() override {
    setenv("HOME", oldHome_.c_str(), 1);
    PfResetEnvironmentCache();
  }
  std::string home_, oldHome_;
};

TEST_F(ShellFolder, SpecialFolderPaths) {
  char path[MAX_PATH] = "x";
  // The profile is the home folder; a virtual folder has no path; an unknown one fails.
  EXPECT_EQ(kqSHGetPathFromIDList(nullptr, CSIDL_PROFILE, path), 1);
  EXPECT_EQ(lstrcmpiA(path, home_.c_str()), 0) << path;
  EXPECT_EQ(kqSHGetPathFromIDList(nullptr, CSIDL_DRIVES, path), 0);
  EXPECT_STREQ(path, "");
  EXPECT_LT(kqSHGetPathFromIDList(nullptr, 0x7F, path), 0);
}

TEST_F(ShellFolder, ShortcutNeedsCom) {
  std::string link = home_ + "\\nocom.lnk";
  EXPECT_EQ(kqCoCreateShortCut("C:\\target.bmp", link.c_str()), CO_E_NOTINITIALIZED);
  EXPECT_EQ(GetFileAttributesA(link.c_str()), INVALID_FILE_ATTRIBUTES);
}

TEST_F(ShellFolder, ShortcutsToPathsAndAddresses) {
  ASSERT_EQ(CoInitialize(nullptr), S_OK);
  const std::string target = home_ + "\\画像 表.bmp";
  HANDLE h = CreateFileA(target.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  CloseHandle(h);
  struct Case {
    std::string target;
    std::string link;
    const char8_t* shown;  // what lnkinfo prints for the target (UTF-8)
  } cases[] = {
      {target, home_ + "\\ファイル.lnk", u8"画像 表.bmp"},
      {"http://www.example.com/pic.bmp", home_ + "\\web.lnk", u8"http://www.example.com/pic.bmp"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.target);
    ASSERT_GE(kqCoCreateShortCut(c.target.c_str(), c.link.c_str()), 0);
    // Read back through the platform's own link object.
    IShellLinkA* link = nullptr;
    ASSERT_EQ(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkA,
                               reinterpret_cast<void**>(&link)),
              S_OK);
    IPersistFile* file = nullptr;
    ASSERT_EQ(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file)), S_OK);
    WCHAR wide[MAX_PATH + 1];
    ASSERT_GT(MultiByteToWideChar(CP_ACP, 0, c.link.c_str(), -1, wide, MAX_PATH + 1), 0);
    ASSERT_EQ(file->Load(wide, STGM_READ), S_OK);
    char back[MAX_PATH] = "";
    EXPECT_GE(link->GetPath(back, sizeof back, nullptr, 0), 0);
    EXPECT_STREQ(back, c.target.c_str());
    file->Release();
    link->Release();
    // And through an independent reader.
    std::string info = LnkInfo(c.link);
    if (!info.empty()) {
      EXPECT_NE(info.find(reinterpret_cast<const char*>(c.shown)), std::string::npos) << info;
    }
  }
  CoUninitialize();
}

TEST_F(ShellFolder, ShortcutNameLimits) {
  ASSERT_EQ(CoInitialize(nullptr), S_OK);
  // 260 characters fit; one more is refused without writing a file under a cut name.
  std::string base = home_ + "\\";
  std::string fits = base + std::string(MAX_PATH - base.size() - 4, 'a') + ".lnk";
  std::string tooLong = base + std::string(MAX_PATH + 1 - base.size() - 4, 'b') + ".lnk";
  ASSERT_EQ(fits.size(), static_cast<size_t>(MAX_PATH));
  EXPECT_GE(kqCoCreateShortCut("C:\\t.bmp", fits.c_str()), 0);
  EXPECT_NE(GetFileAttributesA(fits.c_str()), INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(kqCoCreateShortCut("C:\\t.bmp", tooLong.c_str()),
            HRESULT_FROM_WIN32(ERROR_FILENAME_EXCED_RANGE));
  EXPECT_LT(kqCoCreateShortCut(nullptr, (base + "n.lnk").c_str()), 0);
  EXPECT_LT(kqCoCreateShortCut("C:\\t.bmp", nullptr), 0);
  CoUninitialize();
}

}  // namespace

}  // namespace shellfolder_test
