// Small kernel services: error mode, handle count, the tests' time scale and removable media
// from a fixture mount table.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <string_view>

#include "kernel/paths_internal.h"
#include "test_folder.h"
#include "windows.h"

namespace services_test {  // one unity batch may hold several test files

namespace {

TEST(Services, ErrorModeAndHandleCount) {
  UINT first = SetErrorMode(SEM_FAILCRITICALERRORS);
  EXPECT_EQ(SetErrorMode(SEM_NOOPENFILEERRORBOX), UINT(SEM_FAILCRITICALERRORS));
  SetErrorMode(first);
  EXPECT_EQ(SetHandleCount(200), 200u);
}

// The starter's hand-over: 60 retries of Sleep(1000), a 60 s wait on a mutex held
// elsewhere and a 1 s window timer, all within a second at a scale of 1000.
TEST(Services, TimeScaleShortensSleepsWaitsAndTimers) {
  ASSERT_EQ(PfSetTimeScale(1000), 1u);
  ULONGLONG start = GetTickCount64();
  for (int i = 0; i < 60; ++i) Sleep(1000);
  HANDLE ev = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  EXPECT_EQ(WaitForSingleObject(ev, 60000), WAIT_TIMEOUT);
  CloseHandle(ev);
  UINT_PTR timer = SetTimer(nullptr, 0, 1000, nullptr);
  MSG msg;
  // (Messages that earlier cases of the process left in the thread's queue come first.)
  do ASSERT_TRUE(GetMessageA(&msg, nullptr, 0, 0));
  while (msg.message != WM_TIMER && GetTickCount64() - start < 1000);
  EXPECT_EQ(msg.message, UINT(WM_TIMER));
  KillTimer(nullptr, timer);
  EXPECT_LT(GetTickCount64() - start, 1000u);
  EXPECT_EQ(PfSetTimeScale(1), 1000u);
}

TEST(Services, MountTableParsing) {
  struct Case {
    const char* table;
    std::vector<std::pair<std::string, bool>> media;  // folder, disc
  } cases[] = {
      {"/dev/sdb1 /media/ann/CARD vfat rw 0 0\n", {{"/media/ann/CARD", false}}},
      {"/dev/sr0 /run/media/ann/DISC iso9660 ro 0 0\n/dev/sr1 /media/ann/BD udf ro 0 0",
       {{"/run/media/ann/DISC", true}, {"/media/ann/BD", true}}},
      {"/dev/sdc1 /media/ann/MY\\040CARD exfat rw 0 0\n", {{"/media/ann/MY CARD", false}}},
      // other users, nested folders, the user folder itself, bad escapes, short lines
      {"/dev/a /media/bob/X vfat rw\n/dev/b /media/ann/X/Y vfat rw\n/dev/c /media/ann/ vfat\n"
       "/dev/d /media/ann/B\\09 vfat rw\n/dev/e /media/ann/E\\\n/dev/f /media/ann/F\n\n"
       "/dev/g /media/ann/\\000x vfat\n/dev/h /media/ann/.. vfat\n",
       {}},
      {"/dev/a /media/ann/X vfat rw\n/dev/a /media/ann/X vfat rw\n", {{"/media/ann/X", false}}},
  };
  for (const Case& c : cases) {
    std::vector<pf::Medium> got = pf::ParseMounts(c.table, "ann");
    ASSERT_EQ(got.size(), c.media.size()) << c.table;
    for (size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(got[i].folder, c.media[i].first) << c.table;
      EXPECT_EQ(got[i].cdrom, c.media[i].second) << c.table;
    }
  }
  EXPECT_TRUE(pf::ParseMounts("/dev/a /media/ann/X vfat rw\n", "").empty());
  // A zero byte in the mount point itself is refused as an escaped one is.
  using namespace std::literals;
  EXPECT_TRUE(pf::ParseMounts("/dev/g /media/ann/A\0B vfat rw 0 0\n"sv, "ann").empty());
}

class RemovableDrives : public pftest::FolderTest {
 protected:
  void SetUp() override {
    MakeFolder("mounts");
    const char* user = getenv("USER");
    savedUser_ = user ? user : "";
    hadUser_ = user != nullptr;
    setenv("USER", "ann", 1);
  }
  void TearDown() override {
    PfSetMountTable(nullptr);
    PfSetDrive('E', nullptr);
    if (hadUser_)
      setenv("USER", savedUser_.c_str(), 1);
    else
      unsetenv("USER");
  }
  void Table(const std::string& text) {
    std::ofstream(L("mounts")) << text;
    PfSetMountTable(L("mounts").c_str());
  }
  std::string savedUser_;
  bool hadUser_ = false;
};

TEST_F(RemovableDrives, TakeLettersAfterTheDriveTable) {
  ASSERT_TRUE(PfSetDrive('E', linux_.c_str()));
  Table(
      "proc /proc proc rw 0 0\n/dev/sdb1 /media/ann/CARD vfat rw 0 0\n"
      "/dev/sr0 /run/media/ann/DISC iso9660 ro 0 0\n");
  DWORD drives = GetLogicalDrives();
  EXPECT_EQ(drives & 0x7Cu, (1u << 2) | (1u << 4) | (1u << 5) | (1u << 6));  // C E F G
  EXPECT_EQ(GetDriveTypeA("E:\\"), UINT(DRIVE_FIXED));
  EXPECT_EQ(GetDriveTypeA("F:\\"), UINT(DRIVE_REMOVABLE));
  EXPECT_EQ(GetDriveTypeA("g:"), UINT(DRIVE_CDROM));
  EXPECT_EQ(GetDriveTypeA("H:\\"), UINT(DRIVE_NO_ROOT_DIR));
  char path[MAX_PATH];
  ASSERT_GT(PfToLinuxPath("F:\\DCIM\\a.jpg", path, sizeof path), 0u);
  EXPECT_STREQ(path, "/media/ann/CARD/DCIM/a.jpg");
  char suite[MAX_PATH];
  ASSERT_GT(PfFromLinuxPath("/run/media/ann/DISC/x", suite, sizeof suite), 0u);
  EXPECT_STREQ(suite, "G:\\x");

  Table("");  // the media were taken out
  EXPECT_EQ(GetLogicalDrives() & 0x60u, 0u);
  EXPECT_EQ(GetDriveTypeA("F:\\"), UINT(DRIVE_NO_ROOT_DIR));
}

}  // namespace

}  // namespace services_test
